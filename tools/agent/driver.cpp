/*
 * Plays the driver's side of the event and command channels. Post queues events, GiveEvent passes
 * them to Recv one by one with their paths encoded, and EventDecoder sets the path pointers. Send
 * then brings the record to TakeAnswer, which checks it against the copy in m_inFlight, so an
 * event has to be answered before the next is received. On the command channel, each rule buffer
 * sent must be followed by a Recv of its answer before the next Send.
 */
#include "tools/agent/driver.h"

#include <cstring>

#include "common/text.h"

namespace {

// Both handles need more than 32 bits and have the same low half, so one cut to 32 bits would
// become 1 and match neither.
constexpr std::uint64_t kEventHandle = 0xE000000001;
constexpr std::uint64_t kCommandHandle = 0xC000000001;

// The stand-in's own encoding of the paths, kept in the bytes that the plugin does not read.
struct EncodedPaths {
    struct Path {
        bool present;
        wchar_t text[1024];
    };
    Path first;
    Path second;
};
static_assert(sizeof(EncodedPaths) <= sizeof(DriverEvent::unread128));

EncodedPaths& PathsIn(DriverEvent& record) {
    return *reinterpret_cast<EncodedPaths*>(record.unread128);
}

void Encode(const std::optional<std::wstring>& path, EncodedPaths::Path& encoded) {
    encoded.present = path.has_value();
    // copy returns the number of characters written, at most 1023, so the terminator stays within
    // the array and a longer path is cut.
    if (path) encoded.text[path->copy(encoded.text, std::size(encoded.text) - 1)] = L'\0';
}

void Encode(const FileEvent& event, std::uint64_t messageId, DriverEvent& record) {
    // Junk, so that a verdict left unset shows, and a path followed before decoding faults.
    std::memset(&record, 0xA5, sizeof record);
    record.messageId = messageId;
    record.processId = event.processId;
    record.eventClass = event.eventClass;
    record.eventCode = event.eventCode;
    Encode(event.firstPath, PathsIn(record).first);
    Encode(event.secondPath, PathsIn(record).second);
}

}  // namespace

// `copies` must be at least 1, because GiveEvent counts down before it compares with zero.
std::uint64_t DriverPort::Post(const FileEvent& event, std::size_t copies) {
    const std::lock_guard lock(m_lock);
    m_queue.push_back({event, m_nextId, copies});
    // Clearing the flag here makes several posts ring only once for one blocked receiver.
    if (std::exchange(m_receiverIdle, false)) m_doorbell.Ring();
    // The whole batch reserves its ids at once: with m_nextId at 5, three copies get 5 to 7, 5 is
    // returned, and the next batch starts at 8.
    return std::exchange(m_nextId, m_nextId + copies);
}

std::vector<EventAnswer> DriverPort::AwaitAnswers(std::size_t count) {
    WaitUntil("the answers to events", [&] { return answers.Size() >= count; });
    return answers.Take();
}

void DriverPort::AwaitIdleReceiver() {
    WaitUntil("the monitor to block", [this] {
        const std::lock_guard lock(m_lock);
        return m_receiverIdle;
    });
}

std::uint64_t DriverPort::Connect(REFCLSID client, CommChannel channel, int reserved) {
    Expect(client == CLSID_TarnWatch && reserved == 0, "wrong arguments to Connect");
    if (channel == CommChannel::Event) return Admit(Call::ConnectEvent) ? kEventHandle : 0;
    return Admit(Call::ConnectCommand) ? kCommandHandle : 0;
}

int DriverPort::Send(std::uint64_t handle, const void* data, int length, int reserved) {
    if (handle == kEventHandle) {
        Expect(length == DriverEvent::kAnswerSize && reserved == 0, "wrong arguments to Send");
        // A call that is refused fails before the answer is looked at, so none is recorded.
        if (!Admit(Call::SendEvent)) return kFailed;
        TakeAnswer(data);
    } else {
        Expect(handle == kCommandHandle && reserved == 0, "wrong arguments to Send");
        if (!Admit(Call::SendCommand)) return kFailed;
        TakeRules(*static_cast<const RuleBuffer*>(data), length);
    }
    return length;
}

int DriverPort::Recv(std::uint64_t handle, void* buffer, int capacity, int reserved) {
    if (handle == kEventHandle) {
        Expect(capacity == DriverEvent::kSize && reserved == 0, "wrong arguments to Recv");
        return Admit(Call::RecvEvent) ? GiveEvent(*static_cast<DriverEvent*>(buffer)) : kFailed;
    }

    Expect(handle == kCommandHandle && capacity == 4 && reserved == 0, "wrong arguments to Recv");
    Expect(m_owesRuleAnswer.exchange(false), "Recv on the command channel without a Send");
    if (!Admit(Call::RecvCommand)) return kFailed;
    *static_cast<std::int32_t*>(buffer) = ruleAnswer;
    return capacity;
}

int DriverPort::GiveEvent(DriverEvent& record) {
    std::unique_lock lock(m_lock);
    while (m_queue.empty()) {
        m_receiverIdle = true;
        // Post needs the lock to queue an event, so it cannot be held during the wait. The loop
        // then looks at the queue again.
        lock.unlock();
        const bool rung = m_doorbell.Wait();
        lock.lock();
        m_receiverIdle = false;
        if (!rung) return kFailed;
    }

    Batch& batch = m_queue.front();
    // Taken now because pop_front may destroy the batch before the return.
    const int length = batch.event.length;
    Encode(batch.event, batch.nextId++, m_inFlight);
    if (--batch.remaining == 0) m_queue.pop_front();

    record = m_inFlight;
    m_inFlightSince = Clock::now();
    return length;
}

void DriverPort::TakeAnswer(const void* data) {
    // Read before locking, so that a wait for the lock does not count as the plugin's time.
    const auto now = Clock::now();
    const auto& answer = *static_cast<const DriverEvent*>(data);

    const std::lock_guard lock(m_lock);
    // The verdict and the two path pointers may differ from what was sent. Copying them over first
    // leaves memcmp to find a change in anything else up to kAnswerSize.
    m_inFlight.verdict = answer.verdict;
    m_inFlight.firstPath = answer.firstPath;
    m_inFlight.secondPath = answer.secondPath;
    Expect(std::memcmp(data, &m_inFlight, DriverEvent::kAnswerSize) == 0,
           "the answer is not the record that was received");
    answers.Add({answer.messageId, answer.verdict, m_inFlightSince, now});
}

void DriverPort::TakeRules(const RuleBuffer& message, int length) {
    // Sizes are in bytes and must agree: a two-character document has a payload of 4, and the
    // message size is the payload's offset plus 4. The address must point into this same buffer.
    Expect(message.messageSize == static_cast<std::uint32_t>(length) &&
               message.messageSize == offsetof(RuleBuffer, payload) + message.payloadSize &&
               message.reserved == 0 && message.payloadAddress == message.payload,
           "the header of a rule buffer is wrong");
    const std::wstring_view document(message.payloadAddress, message.payloadSize / sizeof(wchar_t));
    rules.Add({message.kind, ToUtf8(document)});
    Expect(!m_owesRuleAnswer.exchange(true), "Send on the command channel before the last answer");
}

void EventDecoder::DecodeEvent(DriverEvent* record, int reserved) {
    Expect(reserved == 0, "wrong arguments to DecodeEvent");
    Admit(Call::DecodeEvent);
    const EncodedPaths& paths = PathsIn(*record);
    // The pointers lead into the record itself, so they hold only while it stays where it is.
    record->firstPath = paths.first.present ? paths.first.text : nullptr;
    record->secondPath = paths.second.present ? paths.second.text : nullptr;
}
