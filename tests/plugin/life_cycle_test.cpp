// Starting, stopping and releasing, in and out of order.
#include <future>

#include "tests/support/plugin_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace testing;

// Holds one of the plugin's threads in cancellable I/O, the next time it makes a given call.
class Hold {
public:
    Hold(StandInAgent& agent, Call call) : m_agent(agent) {
        agent.Intercept([state = m_state, call](Call made) {
            if (made == Call::Unsubscribe) state->unsubscribed = true;
            if (made == call && !state->reached.exchange(true)) {
                state->cancelled = !state->doorbell.Wait();
            }
            return true;
        });
    }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    ~Hold() {
        m_agent.Fail({});
        Release();
    }

    void AwaitReached() const {
        WaitUntil("the call to be made", [this] { return m_state->reached.load(); });
    }
    void AwaitUnsubscribe() const {
        WaitUntil("the stop to get going", [this] { return m_state->unsubscribed.load(); });
    }
    void Release() const { m_state->doorbell.Ring(); }
    bool WasCancelled() const { return m_state->cancelled; }

private:
    struct State {
        Doorbell doorbell{WaitKind::Cancellable};
        std::atomic<bool> reached{false};
        std::atomic<bool> cancelled{false};
        std::atomic<bool> unsubscribed{false};
    };

    StandInAgent& m_agent;
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

bool HasEnded(const UniqueHandle& thread) {
    return WaitForSingleObject(thread.get(), 0) == WAIT_OBJECT_0;
}

class LifeCycle : public PluginFixture {
protected:
    using PluginFixture::PluginFixture;

    std::future<HRESULT> StopInBackground() {
        return std::async(std::launch::async, [this] { return m_hosted->run->Stop(); });
    }

    // Leaves the monitor blocked in the port.
    UniqueHandle FindIdleMonitor() {
        m_agent.driver.Post({});
        const DWORD id = m_log.Await("reply drv id");
        m_agent.driver.AwaitIdleReceiver();
        m_agent.driver.answers.Take();
        m_log.Take();
        return UniqueHandle(OpenThread(SYNCHRONIZE, FALSE, id));
    }

    std::vector<long> ServiceReferences() const {
        return {m_agent.bus.References(), m_agent.driver.References(), m_agent.decoder.References(),
                m_agent.processes.References(), m_agent.paths.References()};
    }
};

TEST_F(LifeCycle, StartAndStopMakeTheirCallsInOrderAndOnlyOnce) {
    Load();
    RecordCalls();
    EXPECT_EQ(m_hosted->run->Stop(), S_OK);
    m_hosted->StartAndSettle();
    EXPECT_EQ(m_hosted->run->Start(), E_FAIL);
    EXPECT_THAT(m_calls.Take(),
                ElementsAre(Call::QueryMsgBus, Call::QueryCommPort, Call::QueryMsgDecoder,
                            Call::QueryProcessInfo, Call::QueryPathConvert, Call::Subscribe));
    EXPECT_TRUE(fs::exists(m_appData.Path() / "vrn/wbk/vrnossery.db"));
    EXPECT_THAT(Ask(), IsOnlyReported());

    const UniqueHandle monitor = FindIdleMonitor();
    m_calls.Take();
    EXPECT_EQ(m_hosted->run->Stop(), S_OK);
    EXPECT_TRUE(HasEnded(monitor));
    EXPECT_EQ(m_hosted->run->Stop(), S_OK);
    EXPECT_THAT(m_calls.Take(), ElementsAre(Call::Unsubscribe, Call::Shutdown));
    EXPECT_THAT(m_log.Take(), ElementsAre("OnBeforeStop", "OnBeforeStop"));
    EXPECT_THAT(ServiceReferences(), ElementsAre(0, 0, 0, 1, 1));
}

TEST_F(LifeCycle, WithoutAUsableApplicationDataFolderNothingStarts) {
    std::wstring tooLong = (m_appData.Path() / "").native();
    tooLong.resize(MAX_PATH - std::wcslen(L"\\vrn\\wbk"), L'x');
    fs::create_directory(tooLong);

    Load();
    RecordCalls();
    for (const fs::path& folder : {m_appData.Path() / "missing", fs::path(tooLong)}) {
        m_registry.SetCommonAppData(folder);
        EXPECT_EQ(m_hosted->run->Start(), E_FAIL);
        EXPECT_FALSE(fs::exists(folder / "vrn"));
    }
    EXPECT_FALSE(fs::exists("\\vrn"));
    EXPECT_THAT(m_calls.Take(), IsEmpty());
}

TEST_F(LifeCycle, ReleaseWithoutStopUnsubscribesAndEndsTheThreads) {
    Launch();
    const UniqueHandle monitor = FindIdleMonitor();
    RecordCalls();
    m_hosted.reset();

    EXPECT_TRUE(HasEnded(monitor));
    EXPECT_THAT(m_calls.Take(), ElementsAre(Call::Unsubscribe));
    EXPECT_THAT(m_log.Take(), IsEmpty());
}

TEST_F(LifeCycle, DeliveredPoliciesWaitForTheStoredOneAlsoAfterARestart) {
    WriteBytes(m_storedPolicy.Path(), ThreatPolicy{true, "1", {"D:/stored"}}.Document());
    Launch();
    m_hosted->run->Stop();
    m_agent.driver.rules.Take();

    const Hold initThread(m_agent, Call::ConnectCommand);
    ASSERT_EQ(m_hosted->run->Start(), S_OK);
    m_agent.bus.DeliverPolicy(ThreatPolicy{true, "2", {"D:/delivered"}}.Document());
    m_log.Await("wait until for init finish ......");
    m_log.Await("wait until for init finish ......");
    initThread.Release();
    m_hosted->Settle();

    EXPECT_THAT(m_agent.driver.rules.Take(),
                ElementsAre(FieldsAre(RuleDelete, HasSubstr("stored")),
                            FieldsAre(RuleUpdate, HasSubstr("stored")),
                            FieldsAre(RuleDelete, HasSubstr("stored")),
                            FieldsAre(RuleUpdate, HasSubstr("delivered"))));
    EXPECT_THAT(Ask(), IsBlocked());
}

TEST_F(LifeCycle, StopEndsTheWaitForInitAtOnceAndQueuedMessagesAreNeverHandled) {
    WriteBytes(m_storedPolicy.Path(), ThreatPolicy{true, "1"}.Document());
    Load();
    const Hold initThread(m_agent, Call::RecvCommand);
    ASSERT_EQ(m_hosted->run->Start(), S_OK);
    m_agent.bus.DeliverPolicy(ThreatPolicy().Document());
    m_agent.bus.DeliverPolicy(ThreatPolicy().Document());
    const UniqueHandle messageThread(OpenThread(SYNCHRONIZE, FALSE, m_log.Await("wait until")));

    auto stop = StopInBackground();
    EXPECT_EQ(WaitForSingleObject(messageThread.get(), 1500), WAIT_OBJECT_0);
    initThread.Release();
    EXPECT_EQ(stop.get(), S_OK);
    EXPECT_FALSE(initThread.WasCancelled());

    m_log.Take();
    m_hosted->StartAndSettle();
    m_hosted->Settle();
    EXPECT_THAT(Ask(), IsOnlyReported());
}

TEST_F(LifeCycle, StopWaitsForTheRecordInHandAndCancelsOnlyTheReceiveAfterIt) {
    Launch();
    const UniqueHandle monitor = FindIdleMonitor();
    const Hold answer(m_agent, Call::SendEvent);
    m_agent.driver.Post(EventOf());
    answer.AwaitReached();

    // For longer than a port that cannot be cancelled is given.
    auto stop = StopInBackground();
    EXPECT_EQ(stop.wait_for(2300ms), std::future_status::timeout);
    answer.Release();
    EXPECT_EQ(stop.get(), S_OK);

    EXPECT_FALSE(answer.WasCancelled());
    EXPECT_THAT(m_agent.driver.answers.Take(), SizeIs(1));
    EXPECT_TRUE(HasEnded(monitor));
}

TEST_F(LifeCycle, ARecordThatArrivesAfterTheStopIsNotAnswered) {
    Load();
    const Hold connect(m_agent, Call::ConnectEvent);
    m_hosted->StartAndSettle();
    m_agent.driver.Post(EventOf());

    auto stop = StopInBackground();
    connect.AwaitUnsubscribe();
    connect.Release();
    EXPECT_EQ(stop.get(), S_OK);
    EXPECT_THAT(m_agent.driver.answers.Take(), IsEmpty());
}

// Each test pins a copy of the DLL, for as long as the process lasts.
class UncancellablePort : public LifeCycle {
protected:
    UncancellablePort() : LifeCycle(WaitKind::Uncancellable) {
        fs::remove(m_dll);
        fs::copy_file(BuiltDll(), m_dll);
        Load(m_dll);
        m_hosted->StartAndSettle();
        m_monitor = FindIdleMonitor();
    }

    // The pinned copy would keep the log open.
    ~UncancellablePort() override {
        const PluginLibrary library(m_dll);
        HostedPlugin(library.EntryPoint(), m_agent, m_log).plugin->Uninit();
    }

    // Lets the abandoned receive return, with the plugin object and the agent's hold on the DLL
    // gone.
    void ExpectTheMonitorToEndQuietly() {
        m_library.reset();
        EXPECT_NE(GetModuleHandleW(m_dll.c_str()), nullptr);
        EXPECT_FALSE(HasEnded(m_monitor));
        EXPECT_THAT(ServiceReferences(), ElementsAre(0, 1, 0, 0, 0));

        m_log.Take();
        RecordCalls();
        m_agent.driver.Post(EventOf());
        WaitUntil("the monitor to end", [this] { return HasEnded(m_monitor); });
        EXPECT_THAT(m_calls.Take(), IsEmpty());
        EXPECT_THAT(m_log.Take(), IsEmpty());
    }

    const fs::path m_dll =
        ExeFolder() / (std::string(UnitTest::GetInstance()->current_test_info()->name()) + ".dll");
    UniqueHandle m_monitor;
};

TEST_F(UncancellablePort, StopLeavesTheMonitorBehindAfterTwoSeconds) {
    const auto begin = Clock::now();
    EXPECT_EQ(m_hosted->run->Stop(), S_OK);
    EXPECT_THAT(Clock::now() - begin, AllOf(Ge(1900ms), Lt(10s)));

    m_hosted.reset();
    ExpectTheMonitorToEndQuietly();
}

TEST_F(UncancellablePort, AMonitorThatWasLeftBehindTakesNoPartInTheNextRun) {
    m_hosted->run->Stop();
    const Hold newMonitor(m_agent, Call::ConnectEvent);
    m_hosted->StartAndSettle();

    m_agent.driver.Post(EventOf());
    WaitUntil("the old monitor to end", [this] { return HasEnded(m_monitor); });
    EXPECT_THAT(m_agent.driver.answers.Take(), IsEmpty());

    newMonitor.Release();
    EXPECT_THAT(Ask(), IsOnlyReported());
    m_hosted.reset();
    m_agent.driver.Post({});
    WaitUntil("the new monitor to end", [this] { return m_agent.driver.References() == 0; });
}

TEST_F(UncancellablePort, ReleaseLeavesTheMonitorBehindToo) {
    m_hosted.reset();
    ExpectTheMonitorToEndQuietly();
}

}  // namespace
