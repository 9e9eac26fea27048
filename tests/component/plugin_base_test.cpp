#include <gmock/gmock.h>

#include <stdexcept>

#include "component/comm_proxy_base.h"
#include "tests/support/scratch.h"

namespace {

using namespace testing;

class BarePlugin : public CommProxyBase<BarePlugin> {
public:
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
};

class FailingPlugin : public BarePlugin {
    HRESULT OnInit() override { return E_ABORT; }
    HRESULT OnUninit() override { return E_HANDLE; }
    HRESULT OnAfterStart() override { return E_PENDING; }
    HRESULT OnBeforeStop() override { throw std::runtime_error("must not reach the agent"); }
};

TEST(PluginBase, HooksSucceedByDefault) {
    BarePlugin plugin;
    EXPECT_THAT((std::array{plugin.Init(), plugin.Start(), plugin.Stop(), plugin.Uninit()}),
                Each(S_OK));
}

TEST(PluginBase, EachCallGivesItsHooksResultAndUninitAlwaysEndsTheLogging) {
    PrepareAgentRoot();
    FailingPlugin plugin;
    EXPECT_EQ(plugin.Init(), E_ABORT);
    EXPECT_EQ(plugin.Start(), E_PENDING);
    EXPECT_EQ(plugin.Stop(), E_FAIL);

    KelpT(L"tarnWatch", KelpLevel::Info, L"before");
    EXPECT_EQ(plugin.Uninit(), E_HANDLE);
    KelpT(L"tarnWatch", KelpLevel::Info, L"after");
    EXPECT_THAT(PluginLog().Take(), ElementsAre("before"));
}

}  // namespace
