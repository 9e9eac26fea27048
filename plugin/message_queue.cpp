// Host messages: queued on the agent's threads, and handled in order on the message thread.
#include <chrono>

#include "common/barrier.h"
#include "plugin/log.h"
#include "plugin/tarn_watch.h"

namespace {

constexpr char kPolicyTopic[] = "Plugin.Policy";
constexpr std::chrono::seconds kInitPause(2);

}  // namespace

std::int32_t TarnWatch::OnAgentProxyMessage(const char* topic, const char* payload) noexcept {
    Guarded([&] {
        HostMessage message{topic ? topic : "", payload ? payload : ""};
        {
            const std::lock_guard lock(m_msgQueueMutex);
            m_msgQueue.push(std::move(message));
        }
        m_msgQueueCv.notify_one();
    });
    return 0;
}

void TarnWatch::MessageThreadProc() {
    while (const std::optional<HostMessage> message = TakeMessage()) {
        Guarded([&] { HandleMessage(*message); });
    }
}

// Waits for the next message. Gives nothing once a stop is requested, whatever is still queued.
std::optional<TarnWatch::HostMessage> TarnWatch::TakeMessage() {
    std::unique_lock lock(m_msgQueueMutex);
    m_msgQueueCv.wait(lock, [this] { return m_stopRequested || !m_msgQueue.empty(); });
    if (m_stopRequested) return std::nullopt;

    HostMessage message = std::move(m_msgQueue.front());
    m_msgQueue.pop();
    return message;
}

void TarnWatch::HandleMessage(const HostMessage& message) {
    if (message.topic != kPolicyTopic) return;

    LOG_INFO("Plugin.Policy:%s", message.payload.c_str());
    if (WaitForInit()) EnforcePolicy(message.payload);
}

// Keeps a delivered policy from overtaking the stored one. False if a stop comes first.
bool TarnWatch::WaitForInit() {
    while (!m_initDone.load(std::memory_order_acquire)) {
        LOG_INFO("wait until for init finish ......");
        std::unique_lock lock(m_msgQueueMutex);
        if (m_msgQueueCv.wait_for(lock, kInitPause, [this] { return m_stopRequested.load(); })) {
            return false;
        }
    }
    return true;
}

void TarnWatch::WakeMessageThread() {
    // The stop flag is set outside the mutex. Without this empty critical section the notification
    // could fall between the waiter's test of the flag and its sleep, and be lost.
    { const std::lock_guard lock(m_msgQueueMutex); }
    m_msgQueueCv.notify_all();
}

void TarnWatch::DropQueuedMessages() {
    const std::lock_guard lock(m_msgQueueMutex);
    while (!m_msgQueue.empty()) m_msgQueue.pop();
}
