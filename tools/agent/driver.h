// The driver's end of both channels, and the decoder of its records.
#pragma once

#include <deque>
#include <optional>

#include "plugin/driver_protocol.h"
#include "plugin/interfaces.h"
#include "tools/agent/service.h"
#include "tools/agent/waiting.h"

struct FileEvent {
    std::uint64_t processId = 0;
    std::optional<std::wstring> firstPath{};  // in the driver's form
    std::optional<std::wstring> secondPath{};
    std::int32_t eventCode = 1;
    std::int32_t eventClass = DriverEvent::kFileEventClass;
    int length = DriverEvent::kSize;  // what Recv returns
};

struct EventAnswer {
    std::uint64_t messageId;
    std::int32_t verdict;
    Clock::time_point received;  // when Recv returned the event
    Clock::time_point answered;  // when Send was called with it
};

struct RuleMessage {
    RuleKind kind;
    std::string document;
};

class DriverPort final : public Service<IAgentCommPort> {
public:
    DriverPort(Oversight& oversight, WaitKind kind)
        : Service(oversight, "port"), m_doorbell(kind) {}

    // Queues copies of an event, with message ids that count up from 1. Returns the first id.
    std::uint64_t Post(const FileEvent& event, std::size_t copies = 1);

    // Waits for at least `count` answers, and takes all there are.
    std::vector<EventAnswer> AwaitAnswers(std::size_t count);

    // Waits until the plugin has found the event channel empty and is blocking on it.
    void AwaitIdleReceiver();

    Inbox<EventAnswer> answers;
    Inbox<RuleMessage> rules;
    std::atomic<std::int32_t> ruleAnswer{0};

private:
    struct Batch {
        FileEvent event;
        std::uint64_t nextId;
        std::size_t remaining;
    };

    std::uint64_t Connect(REFCLSID client, CommChannel channel, int reserved) override;
    int Send(std::uint64_t handle, const void* data, int length, int reserved) override;
    int Recv(std::uint64_t handle, void* buffer, int capacity, int reserved) override;

    int GiveEvent(DriverEvent& record);
    void TakeAnswer(const void* data);
    void TakeRules(const RuleBuffer& message, int length);

    Doorbell m_doorbell;
    std::atomic<bool> m_owesRuleAnswer{false};

    SlimLock m_lock;  // guards what follows
    std::deque<Batch> m_queue;
    std::uint64_t m_nextId = 1;
    bool m_receiverIdle = false;
    DriverEvent m_inFlight{};
    Clock::time_point m_inFlightSince;
};

class EventDecoder final : public Service<IAgentMsgDecoder> {
public:
    explicit EventDecoder(Oversight& oversight) : Service(oversight, "decoder") {}

private:
    void Unused3() override { Forbid(); }
    void Unused4() override { Forbid(); }
    void DecodeEvent(DriverEvent* record, int reserved) override;
};
