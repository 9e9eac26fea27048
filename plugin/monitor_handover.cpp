#include "plugin/monitor_handover.h"

#include <pthread.h>

#include <chrono>
#include <mutex>

#include "common/barrier.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::seconds kPatience(2);
constexpr DWORD kCancelIntervalMs = 1;

void PinThisModule() {
    static constexpr wchar_t kInThisModule = 0;
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                       &kInThisModule, &module);
}

}  // namespace

std::optional<int> MonitorHandover::Receive(std::uint64_t channel, void* buffer,
                                            int capacity) noexcept {
    Enter(State::Receiving);
    const int length = Guarded(IAgentCommPort::kFailed,
                               [&] { return m_port->Recv(channel, buffer, capacity, 0); });
    if (!Enter(State::Working)) return std::nullopt;
    return length;
}

bool MonitorHandover::IsLeftBehind() noexcept {
    const std::lock_guard lock(m_lock);
    return m_state == State::LeftBehind;
}

void MonitorHandover::JoinOrLeaveBehind(std::thread& monitor) {
    HANDLE thread = pthread_gethandle(monitor.native_handle());
    std::optional<Clock::time_point> deadline;

    // A cancellation reaches only I/O that is already pending, so it is repeated.
    while (WaitForSingleObject(thread, kCancelIntervalMs) == WAIT_TIMEOUT) {
        // The lock keeps the monitor from moving on, so nothing but its receive is cancelled: not
        // an answer to the driver, nor a write to the log.
        const std::lock_guard lock(m_lock);
        if (m_state != State::Receiving) continue;

        // The time spent on a last record does not count against the port.
        if (!deadline) deadline = Clock::now() + kPatience;
        if (Clock::now() >= *deadline) {
            PinThisModule();
            monitor.detach();
            m_state = State::LeftBehind;
            return;
        }
        CancelSynchronousIo(thread);
    }
    monitor.join();
}

bool MonitorHandover::Enter(State state) noexcept {
    const std::lock_guard lock(m_lock);
    if (m_state == State::LeftBehind) return false;
    m_state = state;
    return true;
}
