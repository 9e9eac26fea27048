#include "tests/support/plugin_fixture.h"

#include <io.h>

namespace fs = std::filesystem;
using namespace testing;

fs::path BuiltDll() {
    return AgentRoot().parent_path().parent_path() / "tarnWatch.dll";
}

std::string Printed::Take() {
    m_taken = true;
    // The length before and after the flush differs by what was still buffered: 100 bytes in the
    // file and 120 after it mean 20 held back.
    const long written = _filelength(_fileno(stdout));
    std::fflush(stdout);
    const long heldBack = _filelength(_fileno(stdout)) - written;

    std::string text = internal::GetCapturedStdout();
    EXPECT_EQ(heldBack, 0) << "bytes were printed but not flushed";
    return text;
}

PluginFixture::PluginFixture(WaitKind eventWait) : m_agent(eventWait) {
    PrepareAgentRoot();
    fs::create_directory(m_appData.Path());
    m_registry.SetCommonAppData(m_appData.Path());
}

PluginFixture::~PluginFixture() {
    Unload();
}

void PluginFixture::Load(const fs::path& dll) {
    Unload();
    PrepareAgentRoot();
    // The log has just been deleted, so the old reader's offset no longer fits.
    m_log = PluginLog();

    m_library.emplace(dll);
    m_hosted.emplace(m_library->EntryPoint(), m_agent, m_log);
    RequireOk(m_hosted->plugin->Init(), "Init");
}

std::vector<std::string> PluginFixture::Launch() {
    Load();
    m_hosted->StartAndSettle();
    return m_log.Take();
}

void PluginFixture::Unload() {
    if (m_hosted) {
        EXPECT_EQ(m_hosted->run->Stop(), S_OK);
        EXPECT_EQ(m_hosted->plugin->Uninit(), S_OK);
    }
    // The plugin's own code runs when it is released, so the DLL must go after it.
    m_hosted.reset();
    m_library.reset();
    EXPECT_THAT(m_agent.FinalComplaints(), IsEmpty());
}

std::vector<std::string> PluginFixture::Apply(const std::string& policy) {
    m_log.Take();
    m_hosted->Apply(policy);
    std::vector<std::string> lines = m_log.Take();
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    if (!lines.empty() && lines.front().rfind("Plugin.Policy:", 0) == 0) lines.erase(lines.begin());
    return lines;
}

FileEvent PluginFixture::EventOf(const std::string& imagePath, std::wstring_view dosPath) {
    return {m_agent.processes.Add({imagePath}), DriverPathOf(dosPath)};
}

Outcome PluginFixture::Ask(const FileEvent& event) {
    m_log.Take();
    const std::uint64_t id = m_agent.driver.Post(event);
    const std::vector<EventAnswer> answers = m_agent.driver.AwaitAnswers(1);
    EXPECT_THAT(answers, ElementsAre(Field(&EventAnswer::messageId, id)));

    m_log.AwaitAndDrop("reply drv id:[" + std::to_string(id) + "]");
    m_log.AwaitAndDrop("recv id:[" + std::to_string(id) + "]");
    return {answers.front().verdict, m_agent.bus.reports.Take(), m_log.Take()};
}

void PluginFixture::RecordCalls() {
    m_agent.Intercept([this](Call call) {
        if (call != Call::ConnectEvent && call != Call::RecvEvent) m_calls.Add(call);
        return true;
    });
}
