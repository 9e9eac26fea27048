// The check is the end of this program: if the DLL hangs it, CTest reports a time-out.
#include "tests/support/plugin_fixture.h"

namespace {

TEST(ProcessExit, AnAgentCanExitInMidTrafficWithoutStoppingThePlugin) {
    struct Running {
        StandInAgent agent;
        PluginLog log;
        PluginLibrary library{BuiltDll()};
        HostedPlugin hosted{library.EntryPoint(), agent, log};
    };
    PrepareAgentRoot();
    static auto* const neverDestroyed = new Running;

    neverDestroyed->hosted.StartAndSettle();
    neverDestroyed->agent.driver.Post({}, 1'000'000);
    neverDestroyed->agent.driver.AwaitAnswers(100);
}

}  // namespace
