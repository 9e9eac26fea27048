#pragma once

#include <cstdint>
#include <optional>
#include <thread>

#include "common/slim_lock.h"
#include "component/interface_ptr.h"
#include "plugin/interfaces.h"

// Lets a stop end the monitor thread, which may be waiting in a port that has no cancel operation.
//
// The monitor and the plugin object share one of these, so it and its reference to the port last as
// long as either needs them.
class MonitorHandover {
public:
    explicit MonitorHandover(IAgentCommPort* port) : m_port(port) {}

    // For the monitor: the result of the port's Recv, or nothing if the thread was left behind
    // meanwhile. It must then end without touching the plugin object or the log.
    std::optional<int> Receive(std::uint64_t channel, void* buffer, int capacity) noexcept;
    bool IsLeftBehind() noexcept;

    // For the stop, once it has told the monitor to end after its next receive. Cancels that
    // receive and joins the thread. If the receive cannot be cancelled, detaches the thread after
    // two seconds and pins the DLL in memory, so that there is still code for it to return to.
    void JoinOrLeaveBehind(std::thread& monitor);

private:
    enum class State { Working, Receiving, LeftBehind };

    // False if the monitor has been left behind, which is final.
    bool Enter(State state) noexcept;

    const TInterfacePtr<IAgentCommPort> m_port;
    SlimLock m_lock;
    State m_state = State::Working;
};
