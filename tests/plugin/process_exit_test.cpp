// An agent that ends, or unloads a DLL of its own, while it still holds the plugin.
#include "common/files.h"
#include "common/host_process.h"
#include "common/print.h"
#include "common/text.h"
#include "tests/support/plugin_fixture.h"

namespace {

using namespace testing;

class DetachHook : PluginLibrary {
public:
    DetachHook() : PluginLibrary(AgentRoot().parent_path() / "detach_hook.dll") {}

    void Set(void (*function)()) const { Export<void (*)(void (*)())>("RunAtDetach")(function); }
};

enum class Activity { Idle, Traffic, Stopped };
enum LastCalls { None = 0, Stop = 1, Uninit = 2, Release = 4 };
enum Detached { BeforeThePlugin, AfterThePlugin };

struct ExitCase {
    const char* name;
    Activity activity;
    int lastCalls;
    Detached caller;
};

constexpr ExitCase kExitCases[] = {
    {"InTrafficWithNoCall", Activity::Traffic, None, AfterThePlugin},
    {"IdleReleasedBeforeItsDetach", Activity::Idle, Release, BeforeThePlugin},
    {"IdleReleasedAfterItsDetach", Activity::Idle, Release, AfterThePlugin},
    {"IdleShutDownBeforeItsDetach", Activity::Idle, Stop | Uninit | Release, BeforeThePlugin},
    {"IdleShutDownAfterItsDetach", Activity::Idle, Stop | Uninit | Release, AfterThePlugin},
    {"InTrafficReleasedBeforeItsDetach", Activity::Traffic, Release, BeforeThePlugin},
    {"InTrafficReleasedAfterItsDetach", Activity::Traffic, Release, AfterThePlugin},
    {"InTrafficStoppedBeforeItsDetach", Activity::Traffic, Stop | Release, BeforeThePlugin},
    {"InTrafficShutDownAfterItsDetach", Activity::Traffic, Stop | Uninit | Release, AfterThePlugin},
    {"StoppedInTimeAndReleasedAtExit", Activity::Stopped, Uninit | Release, AfterThePlugin},
};

void PrintTo(const ExitCase& c, std::ostream* out) {
    *out << c.name;
}

// The child process's side. It is never destroyed.
class ExitingAgent {
public:
    explicit ExitingAgent(const ExitCase& c) : m_case(c) {
        // DLLs are detached in the reverse order of their loading.
        if (c.caller == AfterThePlugin) m_hook.emplace();
        m_library.emplace(BuiltDll());
        if (c.caller == BeforeThePlugin) m_hook.emplace();

        m_hosted.emplace(m_library->EntryPoint(), m_agent, m_log);
        m_hosted->StartAndSettle();
        m_hosted->Settle();
        m_agent.Intercept([this](Call) {
            ++m_calls;
            return true;
        });

        m_agent.driver.AwaitIdleReceiver();
        if (c.activity == Activity::Stopped) m_hosted->run->Stop();
        if (c.activity == Activity::Traffic) {
            m_agent.driver.Post({}, 1'000'000);
            m_agent.driver.AwaitAnswers(100);
        }
    }

    void AtDetach(void (*function)()) const { m_hook->Set(function); }

    void MakeLastCalls() {
        m_calls = 0;
        bool succeeded = true;
        if (m_case.lastCalls & Stop) succeeded &= m_hosted->run->Stop() == S_OK;
        if (m_case.lastCalls & Uninit) succeeded &= m_hosted->plugin->Uninit() == S_OK;
        if (m_case.lastCalls & Release) m_hosted.reset();

        // Opening a file needs the heap, which a monitor killed in mid-event may have left locked.
        const bool logClosed = m_case.activity != Activity::Traffic && IsLogClosed();
        PrintNow("succeeded %d, calls on the agent %d, destroyed %d, log closed %d\n", succeeded,
                 m_calls.load(), m_agent.References() == 0, logClosed);
    }

private:
    // Opening for writing fails while there is another writer.
    static bool IsLogClosed() {
        return OpenFileUtf8(LogFile().u8string(), /*write=*/true, /*append=*/true) != nullptr;
    }

    const ExitCase m_case;
    std::atomic<int> m_calls{0};
    StandInAgent m_agent;
    PluginLog m_log;
    std::optional<DetachHook> m_hook;
    std::optional<PluginLibrary> m_library;
    std::optional<HostedPlugin> m_hosted;
};

constexpr wchar_t kIsChild[] = L"TARNWATCH_TEST_CHILD";

// Runs the current test again in a child process, which shares our standard output. Gives its exit
// code, or nothing if it hangs. GoogleTest's death tests can neither time out nor start a program
// from a path like ours.
std::optional<DWORD> RunInChild() {
    constexpr DWORD kPatienceMs = 30'000;
    const TestInfo& test = *UnitTest::GetInstance()->current_test_info();
    std::wstring command =
        FromUtf8(std::string("agent --gtest_filter=") + test.test_suite_name() + "." + test.name());

    const ScopedVariable isChild(kIsChild, L"1");
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = startup.hStdError = GetStdHandle(STD_OUTPUT_HANDLE);
    PROCESS_INFORMATION child{};
    if (!CreateProcessW(GetHostExePathW().c_str(), command.data(), nullptr, nullptr,
                        /*bInheritHandles=*/TRUE, 0, nullptr, nullptr, &startup, &child)) {
        throw std::runtime_error("cannot start the child process");
    }
    const UniqueHandle process(child.hProcess);
    const UniqueHandle thread(child.hThread);

    if (WaitForSingleObject(process.get(), kPatienceMs) == WAIT_TIMEOUT) {
        TerminateProcess(process.get(), 1);
        return std::nullopt;
    }
    DWORD exitCode = 1;
    GetExitCodeProcess(process.get(), &exitCode);
    return exitCode;
}

using ProcessExit = TestWithParam<ExitCase>;

TEST_P(ProcessExit, TheAgentEndsAndItsLastCallsDoNothing) {
    if (ReadEnvironment(kIsChild)) {
        static auto* const agent = new ExitingAgent(GetParam());
        agent->AtDetach([] { agent->MakeLastCalls(); });
        return;
    }

    PrepareAgentRoot();
    Printed printed;
    EXPECT_THAT(RunInChild(), Optional(0U));
    EXPECT_THAT(printed.Take(),
                HasSubstr("succeeded 1, calls on the agent 0, destroyed 0, log closed 0\n"));
    EXPECT_THAT(PluginLog().Take(),
                Contains("OnBeforeStop").Times(GetParam().activity == Activity::Stopped ? 1 : 0));
}

INSTANTIATE_TEST_SUITE_P(Plugin, ProcessExit, ValuesIn(kExitCases));

using AgentDll = PluginFixture;

TEST_F(AgentDll, BeingUnloadedIsNotTakenForTheEndOfTheProcess) {
    Launch();
    m_hosted->run->Stop();  // No thread can be joined under the loader lock.
    m_log.Take();

    static std::optional<HostedPlugin>* hosted;
    hosted = &m_hosted;
    DetachHook().Set([] {
        (*hosted)->run->Stop();
        hosted->reset();
    });
    EXPECT_THAT(m_log.Take(), ElementsAre("OnBeforeStop"));
    EXPECT_EQ(m_agent.References(), 0);
}

}  // namespace
