// Reading policy documents, good and bad, and the queue that they arrive through.
#include <nlohmann/json.hpp>

#include "tests/support/deep_json.h"
#include "tests/support/plugin_fixture.h"

namespace {

using namespace testing;
using Lines = std::vector<Matcher<std::string>>;

std::string Wrapped(const std::string& document) {
    return nlohmann::json::array({document, "ignored"}).dump();
}

std::string Threat(const std::string& value) {
    return PolicyDocument("threat", value);
}

std::string WebShell(const std::string& members) {
    return Threat(R"({"webShell":{)" + members + "}}");
}

class Policy : public PluginFixture {
protected:
    static constexpr char kWhiteProcess[] = "C:\\white.exe";
    static constexpr wchar_t kWhiteFile[] = L"D:\\white.php";

    Policy() { Launch(); }

    // Blocks everything but one process and one file.
    void ApplyKnownPolicy() {
        Apply(ThreatPolicy{true, "2", {"D:\\www"}, {kWhiteProcess}, {"D:\\white.php"}});
        m_agent.driver.rules.Take();
    }
};

TEST_F(Policy, AThreatDocumentMayComeAsTextInAnArray) {
    const std::string document =
        ThreatPolicy{true, "2", {"D:\\a", "D:\\a", "d:\\A", ""}}.Document();
    for (const std::string& text : {document + " \t", Wrapped(document)}) {
        EXPECT_THAT(Apply(text),
                    Contains("tarnWatch is open:[true], webDir size:[3] disposeMode:[2]"));
        EXPECT_THAT(Ask(), IsBlocked());
        Apply(ThreatPolicy{false});
    }
}

TEST_F(Policy, AnUnusableDocumentChangesNothingAndLogsOnlyItsText) {
    const std::string off = ThreatPolicy{false}.Document();
    const std::string unusable[] = {
        "",
        "not JSON",
        off + " {}",
        "/* comment */" + off,
        "[]",
        "[" + off + "]",
        Wrapped(Wrapped(off)),
        Wrapped("{"),
        R"({"value": "{}"})",
        R"({"type": 7, "value": "{}"})",
        PolicyDocument("Threat", "{}"),
        R"({"type": "threat"})",
        R"({"type": "threat", "value": {}})",
        Threat(""),
        Threat("[]"),
        Threat("{} {}"),
        DeepArray(),
        DeepObject(),
        UnclosedDeepArray(),
        R"({"type": "threat", "value": )" + DeepArray() + "}",
        Threat(DeepArray()),
    };
    ApplyKnownPolicy();
    for (const std::string& text : unusable) {
        m_hosted->Apply(text);
        EXPECT_TRUE(m_log.Take() == std::vector{"Plugin.Policy:" + text}) << text.substr(0, 80);
    }
    EXPECT_THAT(m_agent.driver.rules.Take(), IsEmpty());
    EXPECT_THAT(Ask(), IsBlocked());
    EXPECT_THAT(Ask(EventOf(kWhiteProcess)), IsLetThrough());
}

TEST_F(Policy, ProtectionIsOffUnlessTheDocumentSwitchesItOn) {
    for (const std::string& text :
         {Threat("{}"), Threat(R"({"webShell": 5})"), WebShell(R"("tarnWa": [true])"),
          Threat(R"({"other": )" + DeepObject() + "}")}) {
        ApplyKnownPolicy();
        EXPECT_THAT(Apply(text),
                    ElementsAre("tarnWatch is open:[false], webDir size:[0] disposeMode:[]",
                                StartsWith("delete rule buffer")));
        EXPECT_THAT(Ask(), IsLetThrough());
    }
}

TEST_F(Policy, AListIsReplacedOnlyByADocumentThatHasItsSection) {
    ApplyKnownPolicy();
    Apply(WebShell(R"("tarnWa": {"isOpen": true, "disposeMode": "2"})"));
    EXPECT_THAT(Ask(EventOf(kWhiteProcess)), IsLetThrough());
    EXPECT_THAT(Ask(EventOf(kWorker, kWhiteFile)), IsBlocked());
}

TEST_F(Policy, ATypeErrorSendsNoRulesButWhatWasReplacedStaysSo) {
    const std::string wrong[] = {
        R"("webDir": "D:/www")",
        R"("webDir": ["D:/www", 1])",
        R"("webDir": )" + DeepArray(),
        R"("tarnWa": {"isOpen": "false"})",
        R"("tarnWa": {"isOpen": 0})",
        R"("tarnWa": {"disposeMode": 1})",
        R"("whitePaths": [])",
        R"("whitePaths": null)",
        R"("whitePaths": {"filePaths": "D:/white.php", "dirPaths": []})",
        R"("whitePaths": {"filePaths": ["D:/white.php"], "dirPaths": )" + DeepArray() + "}",
    };
    for (const std::string& members : wrong) {
        SCOPED_TRACE(members.substr(0, 80));
        ApplyKnownPolicy();
        EXPECT_THAT(Apply(Threat(R"({"whiteProcess": [], "webShell": {)" + members + "}}")),
                    ElementsAre("process whitelist size:[0]"));
        EXPECT_THAT(m_agent.driver.rules.Take(), IsEmpty());
        EXPECT_THAT(Ask(EventOf(kWhiteProcess, kWhiteFile)), IsBlocked());
    }
}

TEST_F(Policy, WhitePathsMayHaveOnlyOneOfTheirLists) {
    EXPECT_THAT(Apply(WebShell(R"("whitePaths": {"filePaths": ["D:/a"]})")),
                Contains("real filePaths size:[1] real dirPaths size:[0]"));
    EXPECT_THAT(Apply(WebShell(R"("whitePaths": {"dirPaths": ["D:/a"]})")),
                Contains("real filePaths size:[0] real dirPaths size:[1]"));
}

TEST_F(Policy, WhiteProcessesAreTakenUpToTheFirstBadEntry) {
    const std::string a = R"({"threatenType": "tarn_watch", "processFile": "a"})";
    const std::string b = R"({"threatenType": "tarn_watch", "processFile": "b"})";
    const struct {
        std::string member;
        bool fails;
        int size;
    } cases[] = {
        {"[" + a + "," + a + "," + b + "]", false, 2},
        {"null", false, 0},
        {R"({"x":)" + a + R"(,"y":)" + b + "}", false, 2},
        {R"([{"threatenType": "Tarn_watch"}, {"threatenType": "tarn_watch "},)" + a + "]", false,
         1},
        {R"("text")", true, 0},
        {"[" + a + ", null," + b + "]", true, 1},
        {"[" + a + R"(, {"processFile": "c"},)" + b + "]", true, 1},
        {"[" + a + R"(, {"threatenType": "tarn_watch"},)" + b + "]", true, 1},
        {DeepArray(), true, 0},
        {R"([{"threatenType":)" + DeepObject() + "}]", true, 0},
    };
    for (const auto& c : cases) {
        Lines expected = {"process whitelist size:[" + std::to_string(c.size) + "]",
                          StartsWith("tarnWatch is open")};
        if (c.fails) {
            expected.insert(expected.begin(), StartsWith("occur abnormal:[[json.exception.type_"));
        }
        EXPECT_THAT(Apply(Threat(R"({"whiteProcess":)" + c.member + "}")),
                    ElementsAreArray(expected))
            << c.member.substr(0, 80);
    }
}

TEST_F(Policy, ABaselineReplacesItsListWholeOrNotAtAllAndSendsNoRules) {
    ApplyKnownPolicy();
    EXPECT_THAT(Apply(BaselineDocument({"C:\\Windows", "C:\\Windows", "c:\\windows"})),
                ElementsAre("baseLineData size:[2]"));

    const std::pair<std::string, const char*> bad[] = {
        {R"({"type": "baseline"})", "abnormal:[[json.exception.type_error"},
        {R"({"type": "baseline", "value": []})", "abnormal:[[json.exception.type_error"},
        {PolicyDocument("baseline", "{}"), "abnormal:[[json.exception.type_error"},
        {PolicyDocument("baseline", R"(["a", 1])"), "abnormal:[[json.exception.type_error"},
        {PolicyDocument("baseline", DeepArray()), "abnormal:[[json.exception.type_error"},
        {PolicyDocument("baseline", ""), "baseLine json parse failed!"},
        {PolicyDocument("baseline", "[] []"), "baseLine json parse failed!"},
    };
    for (const auto& [text, line] : bad) EXPECT_THAT(Apply(text), ElementsAre(StartsWith(line)));
    EXPECT_THAT(Ask(), IsLetThrough());

    EXPECT_THAT(Apply(BaselineDocument({})), ElementsAre("baseLineData size:[0]"));
    EXPECT_THAT(Ask(), IsBlocked());
    EXPECT_THAT(m_agent.driver.rules.Take(), IsEmpty());
}

TEST_F(Policy, AtTheErrorLevelOnlyAFailedBaselineIsLogged) {
    const ScratchPath ini(ExeFolder() / "kelp.ini");
    WriteBytes(ini.Path(), "tarnWatch=level:error\r\n");
    Load();
    ASSERT_EQ(m_hosted->run->Start(), S_OK);

    m_agent.bus.DeliverPolicy(Threat(R"({"whiteProcess": 1})"));
    m_agent.bus.DeliverPolicy(PolicyDocument("baseline", "1"));
    m_agent.bus.DeliverPolicy(PolicyDocument("baseline", "["));
    m_log.AwaitAndDrop("baseLine json parse failed!");
    EXPECT_THAT(m_log.Take(), ElementsAre(StartsWith("abnormal:[")));
}

TEST_F(Policy, OnlyThePolicyTopicIsHandled) {
    const std::string document = ThreatPolicy().Document();
    m_agent.bus.Deliver("threat", document.c_str());
    m_agent.bus.Deliver("plugin.policy", document.c_str());
    m_agent.bus.Deliver(nullptr, document.c_str());
    m_agent.bus.Deliver("Plugin.Policy", nullptr);
    m_hosted->Settle();
    EXPECT_THAT(m_log.Take(), ElementsAre("Plugin.Policy:"));
}

}  // namespace
