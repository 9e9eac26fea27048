// Fails each allocation of an operation in turn. The plugin's code is linked into this program,
// because a DLL's operator new cannot be replaced from outside.
#include "kelp/public/kelpger.h"
#include "tests/support/failing_allocator.h"
#include "tests/support/plugin_fixture.h"

namespace {

using namespace testing;
using namespace vosdk::vocom;

// Repeats `attempt`, which arms and disarms the failure itself, until it meets none.
void ForEachAllocation(const std::function<void()>& attempt) {
    for (const bool stayExhausted : {false, true}) {
        g_allocator.stayExhausted = stayExhausted;
        int nth = 0;
        do {
            SCOPED_TRACE(++nth);
            g_allocator.countdown = nth;
            g_allocator.hasFailed = false;
            attempt();
        } while (g_allocator.hasFailed && !Test::HasFailure());
        EXPECT_GT(nth, 1);
    }
}

class AllocationFailure : public PluginFixture {
protected:
    ~AllocationFailure() override { g_allocator.sparedThread = 0; }

    void Create() { m_hosted.emplace(DllGetClassObject, m_agent, m_log); }

    const std::string m_policy =
        ThreatPolicy{true, "2", {"D:\\www"}, {"C:\\white"}, {"D:\\file"}, {"D:\\folder"}}
            .Document();
};

TEST_F(AllocationFailure, CreationFailsCleanly) {
    ForEachAllocation([this] {
        const long blocks = g_allocator.liveBlocks;
        TInterfacePtr<IVOClassFactory> factory;
        TInterfacePtr<IVoPlugin> plugin;

        g_allocator.armed = true;
        HRESULT result = DllGetClassObject(CLSID_TarnWatch, IID_IVOClassFactory, factory.Put());
        if (factory) {
            result =
                factory->CreateInstanceWithHost(&m_agent, nullptr, IID_IVoPlugin, plugin.Put());
        }
        g_allocator.armed = false;

        EXPECT_EQ(result, g_allocator.hasFailed ? E_UNEXPECTED : S_OK);
        EXPECT_EQ(m_agent.References(), g_allocator.hasFailed ? 0 : 1);
        plugin.Reset();
        factory.Reset();
        EXPECT_EQ(g_allocator.liveBlocks, blocks);
    });
}

TEST_F(AllocationFailure, ARecordIsAnsweredWithTheVerdictSoFar) {
    Create();
    m_hosted->StartAndSettle();
    m_hosted->Apply(m_policy);

    g_allocator.sparedThread = GetCurrentThreadId();
    std::atomic<bool> published{false};
    m_agent.Intercept([&](Call call) {
        if (call == Call::DecodeEvent) g_allocator.armed = true;
        if (call == Call::Publish) published = true;
        if (call == Call::SendEvent) g_allocator.armed = false;
        return true;
    });
    const FileEvent event = EventOf();
    int blockedWithoutReport = 0;
    ForEachAllocation([&] {
        published = false;
        m_agent.driver.Post(event);
        const std::int32_t verdict = m_agent.driver.AwaitAnswers(1).front().verdict;
        m_agent.driver.AwaitIdleReceiver();

        EXPECT_THAT(verdict, AnyOf(1, published || !g_allocator.hasFailed ? 1 : 0));
        if (m_agent.bus.reports.Take().empty()) blockedWithoutReport += verdict;
    });
    m_agent.Fail({});
    EXPECT_GT(blockedWithoutReport, 0);
}

TEST_F(AllocationFailure, InitStartAndStopEndCleanly) {
    WriteBytes(m_storedPolicy.Path(), m_policy);
    WriteBytes(m_localConfig.Path(),
               R"({"localWhiteListExecPath": ["C:\\Tools"], "a": [[1], {}]})");
    KelpT(L"tarnWatch", KelpLevel::Info, L"the logger is made");
    m_agent.Fail({Call::ConnectEvent});  // No monitor, so no wait for it at each stop.

    Printed printed;
    ForEachAllocation([this] {
        Create();
        g_allocator.armed = true;
        m_hosted->plugin->Init();
        m_hosted->ossery->AddGuardPath("D:\\a path that needs a block");
        m_hosted->ossery->RemoveGuardPath("D:\\a path that needs a block");
        const HRESULT started = m_hosted->run->Start();
        m_agent.bus.Deliver("another topic", m_policy.c_str());
        const HRESULT stopped = m_hosted->run->Stop();
        m_hosted.reset();
        g_allocator.armed = false;

        EXPECT_THAT(started, AnyOf(S_OK, g_allocator.hasFailed ? E_FAIL : S_OK));
        EXPECT_EQ(stopped, S_OK);
        EXPECT_THAT(m_agent.FinalComplaints(), IsEmpty());
    });
    printed.Take();
    EXPECT_THAT(m_agent.driver.rules.Take().back().document, HasSubstr("www"));
}

}  // namespace
