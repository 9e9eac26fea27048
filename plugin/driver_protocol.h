// The messages that pass between the plugin and the agent's file-system driver.
#pragma once

#include <cstddef>
#include <cstdint>

// One operation, received on the event channel. The driver holds it up until the record comes back.
struct DriverEvent {
    static constexpr int kSize = 5192;
    static constexpr int kAnswerSize = 5160;

    static constexpr std::int32_t kFileEventClass = 2;
    static constexpr std::int32_t kTwoPathCode = 9;  // the second path counts, as in a rename

    std::byte unread0[16];
    std::uint64_t messageId;
    std::byte unread24[8];
    std::uint64_t processId;
    std::byte unread40[16];
    std::int32_t eventClass;
    std::int32_t eventCode;
    std::byte unread64[24];
    std::int32_t verdict;
    std::byte unread92[12];
    const wchar_t* firstPath;  // null or a driver path, but only once the record is decoded
    std::byte unread112[8];
    const wchar_t* secondPath;  // likewise
    std::byte unread128[5032];
    std::byte notSentBack[32];
};
static_assert(offsetof(DriverEvent, messageId) == 16);
static_assert(offsetof(DriverEvent, processId) == 32);
static_assert(offsetof(DriverEvent, eventClass) == 56);
static_assert(offsetof(DriverEvent, eventCode) == 60);
static_assert(offsetof(DriverEvent, verdict) == 88);
static_assert(offsetof(DriverEvent, firstPath) == 104);
static_assert(offsetof(DriverEvent, secondPath) == 120);
static_assert(offsetof(DriverEvent, notSentBack) == DriverEvent::kAnswerSize);
static_assert(sizeof(DriverEvent) == DriverEvent::kSize);

enum RuleKind : std::uint32_t {
    RuleUpdate = 4,
    RuleDelete = 5,
};

// Rules to install or withdraw, sent on the command channel; the driver answers with 32 bits.
// It holds its own address, so it is sent from where it was built.
struct RuleBuffer {
    RuleKind kind;
    std::uint32_t messageSize;  // bytes, header included
    std::uint32_t payloadSize;  // bytes
    std::uint32_t reserved;
    const wchar_t* payloadAddress;
    wchar_t payload[1];  // JSON without a terminator, running on to the end of the message
};
static_assert(offsetof(RuleBuffer, messageSize) == 4);
static_assert(offsetof(RuleBuffer, payloadSize) == 8);
static_assert(offsetof(RuleBuffer, reserved) == 12);
static_assert(offsetof(RuleBuffer, payloadAddress) == 16);
static_assert(offsetof(RuleBuffer, payload) == 24);
