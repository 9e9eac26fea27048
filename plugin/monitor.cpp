// The monitor thread's loop. A file operation is waiting for everything that happens here.
#include <array>

#include "common/barrier.h"
#include "common/print.h"
#include "common/text.h"
#include "plugin/log.h"
#include "plugin/monitor_handover.h"
#include "plugin/tarn_watch.h"

namespace {

// Borrows the agent's record of a process.
class ProcessRecord {
public:
    ProcessRecord(IAgentProcessInfo* service, std::uint64_t processId) : m_service(service) {
        constexpr int kQuery = 4096;
        m_found = service && Guarded(false, [&] {
                      return service->GetProcessInfo(processId, &m_record, kQuery);
                  });
    }
    ProcessRecord(const ProcessRecord&) = delete;
    ProcessRecord& operator=(const ProcessRecord&) = delete;
    ~ProcessRecord() {
        if (m_record) Guarded([this] { m_service->FreeProcessInfo(m_record); });
    }

    explicit operator bool() const { return m_found && m_record; }

    // Null if the agent does not know it.
    const char* ImagePath() const { return m_record->imagePath; }

private:
    IAgentProcessInfo* m_service;
    AgentProcessInfo* m_record = nullptr;
    bool m_found = false;
};

std::wstring PathOf(const DriverEvent& event) {
    if (event.eventCode == DriverEvent::kTwoPathCode && event.secondPath) return event.secondPath;
    return event.firstPath ? event.firstPath : L"";
}

}  // namespace

void TarnWatch::mon_thread(MonitorHandover& handover) {
    const std::uint64_t channel =
        m_commPort ? m_commPort->Connect(CLSID_TarnWatch, CommChannel::Event, 0) : 0;
    if (channel == 0) {
        PrintNow("connect to center Comm_Event failed\n");
        return;
    }

    DriverEvent received{};
    for (;;) {
        const std::optional<int> length = handover.Receive(channel, &received, DriverEvent::kSize);
        if (!length) return;  // Left behind: `this` may be gone.
        if (m_stopRequested) return;

        if (*length == IAgentCommPort::kFailed) {
            LOG_INFO("mon_thread recv failed");
            return;
        }
        if (*length != DriverEvent::kSize) {
            LOG_INFO("mon_thread recv length mismatch %d(%d)", *length, DriverEvent::kSize);
            continue;
        }
        if (!Answer(channel, received)) {
            LOG_INFO("mon_thread send failed");
            return;
        }
    }
}

// If our own code throws on the way, the driver still gets the verdict decided so far.
bool TarnWatch::Answer(std::uint64_t channel, const DriverEvent& received) {
    DriverEvent event = received;
    const bool decoded = Guarded(false, [&] { return Decode(event); });
    const auto id = static_cast<std::int32_t>(event.messageId);
    LOG_INFO_W(L"recv id:[%d]", id);

    event.verdict = 0;
    if (decoded && !m_disabled && event.eventClass == DriverEvent::kFileEventClass) {
        Guarded([&] { Examine(event); });
    }

    const int sent = Guarded(IAgentCommPort::kFailed, [&] {
        return m_commPort->Send(channel, &event, DriverEvent::kAnswerSize, 0);
    });
    if (sent == IAgentCommPort::kFailed) return false;

    LOG_INFO_W(L"reply drv id:[%d]", id);
    return true;
}

bool TarnWatch::Decode(DriverEvent& event) {
    if (!m_msgDecoder) return false;
    m_msgDecoder->DecodeEvent(&event, 0);
    return true;
}

void TarnWatch::Examine(DriverEvent& event) {
    const std::wstring driverPath = PathOf(event);
    const ProcessRecord process(m_processInfo.Get(), event.processId);
    if (!process) return;

    LOG_INFO_W(L"Event_File evid:[%d] filePath:[%s]", event.eventCode, driverPath.c_str());
    const char* const imagePath = process.ImagePath();
    if (imagePath && IsWhiteProcess(imagePath)) return;

    const std::wstring dosPath = ToDosPath(driverPath);
    if (dosPath.empty()) return;

    if (MatchPathsWhitelist(dosPath)) {
        LOG_INFO("Match paths whitelist, path:[%s]", ToUtf8(dosPath).c_str());
        return;
    }

    event.verdict = VerdictForUncoveredEvent();
    ReportEvent({ToUtf8(dosPath), imagePath ? imagePath : ""});
}

std::wstring TarnWatch::ToDosPath(const std::wstring& driverPath) {
    std::array<wchar_t, MAX_PATH> converted{};
    if (m_pathConvert) m_pathConvert->ToDosPath(0, driverPath.c_str(), converted.data(), MAX_PATH);
    return std::wstring(TextIn(converted));
}

std::int32_t TarnWatch::VerdictForUncoveredEvent() {
    const std::lock_guard lock(m_policyMutex);
    return m_policyState.disposeMode == "2" ? 1 : 0;
}
