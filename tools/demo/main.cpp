// Shows the DLL at work in the stand-in agent. scripts/demo lays out the folder that this runs in.
#include <stdexcept>

#include "common/files.h"
#include "common/text.h"
#include "tools/agent/hosted_plugin.h"
#include "tools/agent/policies.h"
#include "tools/agent/tool_main.h"

namespace {

// `isThreat` is the expected outcome: verdict 1 and one report if true, verdict 0 and no report if
// not.
struct Scene {
    const char* title;
    const char* process;
    const wchar_t* path;
    const wchar_t* newPath;  // for a rename, else null
    bool isThreat;
};

constexpr char kWebServer[] = R"(C:\php\php-cgi.exe)";

// The outcomes depend on the white lists in the folder's policy files, so a change there may need
// one here.
constexpr Scene kScenes[] = {
    {"The web server drops a web shell", kWebServer, LR"(D:\www\shell.php)", nullptr, true},
    {"A visitor uploads into a white directory", kWebServer, LR"(D:\www\uploads\cat.jpg)", nullptr,
     false},
    {"A white-listed process publishes a page", R"(C:\deploy\publish.exe)", LR"(D:\www\index.php)",
     nullptr, false},
    {"A tool on the local white list edits it", R"(C:\Tools\edit.exe)", LR"(D:\www\index.php)",
     nullptr, false},
    {"The upload is renamed into a script", kWebServer, LR"(D:\www\uploads\cat.jpg)",
     LR"(D:\www\cat.php)", true},
};

void Require(bool condition, const char* complaint) {
    if (!condition) throw std::runtime_error(complaint);
}

void ShowPolicy(StandInAgent& agent, HostedPlugin& hosted) {
    const std::string value = ReadWholeFile((AgentRoot() / "threat-value.json").u8string().c_str());
    std::printf("The agent delivers a policy:\n%s\n", value.c_str());
    hosted.Apply(PolicyDocument("threat", value));

    // Exactly one message is expected, so this must be the first policy applied. Take empties the
    // inbox.
    const std::vector<RuleMessage> rules = agent.driver.rules.Take();
    Require(rules.size() == 1 && rules.front().kind == RuleUpdate, "the driver got no update");
    std::printf("The driver has been told what to watch:\n%s\n", rules.front().document.c_str());
}

void ShowEvent(StandInAgent& agent, const Scene& scene) {
    FileEvent event{agent.processes.Add({scene.process}), DriverPathOf(scene.path)};
    std::string paths = ToUtf8(scene.path);
    // A rename needs both the two-path code and the second path; otherwise the event keeps its
    // default code.
    if (scene.newPath) {
        event.eventCode = DriverEvent::kTwoPathCode;
        event.secondPath = DriverPathOf(scene.newPath);
        paths += " -> " + ToUtf8(scene.newPath);
    }
    agent.driver.Post(event);
    // Waiting for the answer comes first, as the report of a threat is expected to be there by
    // then.
    const std::int32_t verdict = agent.driver.AwaitAnswers(1).front().verdict;
    const std::vector<std::string> reports = agent.bus.reports.Take();

    // Printed before the checks, so that a scene that fails them can still be seen.
    std::printf("\n%s\n  event    %s: %s\n  verdict  %d\n  report   %s\n", scene.title,
                scene.process, paths.c_str(), verdict,
                reports.empty() ? "none" : reports.front().c_str());
    Require(verdict == (scene.isThreat ? 1 : 0), "that is the wrong verdict");
    Require(reports.size() == (scene.isThreat ? 1U : 0U), "that is the wrong number of reports");
}

}  // namespace

int main() {
    return RunTool([] {
        WithRunningPlugin([](StandInAgent& agent, HostedPlugin& hosted) {
            ShowPolicy(agent, hosted);
            // One event at a time: each is answered before the next is posted, so a report belongs
            // to the scene being shown.
            for (const Scene& scene : kScenes) ShowEvent(agent, scene);
        });
        // Reached only if WithRunningPlugin returns without throwing; otherwise RunTool prints the
        // error and returns 1.
        std::printf("\nThe plugin has stopped and given everything back.\n");
    });
}
