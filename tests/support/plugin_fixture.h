#pragma once

#include <gmock/gmock.h>

#include <optional>

#include "tests/support/scratch.h"
#include "tools/agent/hosted_plugin.h"
#include "tools/agent/policies.h"

std::filesystem::path BuiltDll();

// What became of one event.
struct Outcome {
    std::int32_t verdict;
    std::vector<std::string> reports;
    std::vector<std::string> log;  // the lines between "recv id" and "reply drv id"
};

MATCHER_P2(HasVerdictAndReports, verdict, reportCount, "") {
    *result_listener << "verdict " << arg.verdict << ", " << arg.reports.size() << " reports";
    return arg.verdict == verdict && arg.reports.size() == reportCount;
}

inline auto IsBlocked() {
    return HasVerdictAndReports(1, 1U);
}

inline auto IsOnlyReported() {
    return HasVerdictAndReports(0, 1U);
}

inline auto IsLetThrough() {
    return HasVerdictAndReports(0, 0U);
}

// Collects what the process, and so the DLL, prints. Text that is still in the C runtime's buffer
// when it is taken fails the test: a real agent has another runtime, and could not flush it.
class Printed {
public:
    Printed() { testing::internal::CaptureStdout(); }
    Printed(const Printed&) = delete;
    Printed& operator=(const Printed&) = delete;
    ~Printed() { std::printf("%s", m_taken ? "" : Take().c_str()); }

    std::string Take();

private:
    bool m_taken = false;
};

// An empty agent folder and a stand-in agent. A test fails if, at its end, the plugin has broken
// the agent's contract or kept anything of the agent's.
class PluginFixture : public testing::Test {
protected:
    static constexpr char kWorker[] = R"(C:\Windows\System32\inetsrv\w3wp.exe)";
    static constexpr wchar_t kShell[] = LR"(D:\www\shell.php)";

    explicit PluginFixture(WaitKind eventWait = WaitKind::Cancellable);
    ~PluginFixture() override;

    // Loads a fresh DLL, with an empty log, and creates and initialises the plugin.
    void Load(const std::filesystem::path& dll = BuiltDll());

    // Load, Start, and the wait for the init thread. Returns what has been logged.
    std::vector<std::string> Launch();

    // Stop, Uninit, Release and FreeLibrary, and the check that nothing is outstanding.
    void Unload();

    // Returns what the policy made the plugin log, apart from the echo of its text.
    std::vector<std::string> Apply(const std::string& policy);
    std::vector<std::string> Apply(const ThreatPolicy& policy) { return Apply(policy.Document()); }

    FileEvent EventOf(const std::string& imagePath = kWorker, std::wstring_view dosPath = kShell);
    Outcome Ask(const FileEvent& event);
    Outcome Ask() { return Ask(EventOf()); }

    // From now on the agent's calls are added to m_calls, except the monitor's waits.
    void RecordCalls();

    const ScratchPath m_localConfig{ExeFolder() / "../threat/tarnWatch.json"};
    const ScratchPath m_storedPolicy{AgentRoot() / "policy/threat/threat"};
    const ScratchPath m_appData{AgentRoot() / "ProgramData"};
    ScratchMachineKey m_registry;

    Inbox<Call> m_calls;
    StandInAgent m_agent;
    PluginLog m_log;
    std::optional<PluginLibrary> m_library;
    std::optional<HostedPlugin> m_hosted;
};
