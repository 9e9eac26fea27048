/*
 * Plays the agent's side of the plugin's calls and audits how they are made. The plugin gets the
 * proxy from QueryInterface and the other services from QueryService, each with a counted
 * reference. A breach of the contract is not refused but noted in the Oversight that the services
 * share, where Admit also finds the interceptor that can block or fail a call. Messages reach the
 * plugin through Deliver, processes are set up with Add, and FinalComplaints is for when the
 * plugin has gone.
 */
#include "tools/agent/services.h"

#include <algorithm>
#include <cstring>

#include "common/ascii.h"

namespace {

constexpr std::wstring_view kVolumePrefix = L"\\Device\\HarddiskVolume";

std::wstring DosPathOf(std::wstring_view driverPath) {
    if (driverPath.size() <= kVolumePrefix.size() || !StartsWithNoCase(driverPath, kVolumePrefix)) {
        return {};
    }
    const auto letter = static_cast<wchar_t>(L'A' + driverPath[kVolumePrefix.size()] - L'1');
    return std::wstring{letter, L':'}.append(driverPath.substr(kVolumePrefix.size() + 1));
}

}  // namespace

bool MessageBus::Deliver(const char* topic, const char* payload) {
    // The count goes up before the sink is read, while Unsubscribe clears the sink before it reads
    // the count. So a delivery either finds no sink or is waited for; in another order the sink
    // could be called after Unsubscribe has returned.
    ++m_deliveries;
    IAgentProxyMsgCall* const sink = m_sink;
    if (sink) Expect(sink->OnAgentProxyMessage(topic, payload) == 0, "the sink did not return 0");
    --m_deliveries;
    return sink != nullptr;
}

void MessageBus::Audit() {
    Service::Audit();
    Expect(m_sink == nullptr, "a subscription is outstanding");
}

std::uint32_t MessageBus::Subscribe(const char* topic, int code, IAgentProxyMsgCall* sink) {
    Expect(std::strcmp(topic, "threat") == 0 && code == 20400, "wrong arguments to Subscribe");
    // The sink is in place before Admit, so messages can arrive while an interceptor still holds
    // Subscribe. The first id returned is 701.
    Expect(m_sink.exchange(sink) == nullptr, "subscribed twice");
    Admit(Call::Subscribe);
    return ++m_subscription;
}

void MessageBus::Unsubscribe(std::uint32_t id, IAgentProxyMsgCall* sink) {
    Admit(Call::Unsubscribe);
    Expect(m_sink.exchange(nullptr) == sink && id == m_subscription, "no such subscription");
    // A sink must not unsubscribe from within OnAgentProxyMessage: its own delivery would be
    // counted, and this would wait until it throws.
    WaitUntil("deliveries to end", [this] { return m_deliveries == 0; });
}

void MessageBus::Publish(std::uint32_t id, const char* topic, const char* text, int length) {
    Expect(id == m_subscription && std::strcmp(topic, "Transfer/Hips") == 0 &&
               std::strlen(text) == static_cast<std::size_t>(length),
           "wrong arguments to Publish");
    if (Admit(Call::Publish)) reports.Add(text);
}

std::uint64_t ProcessTable::Add(Process process) {
    const std::lock_guard lock(m_lock);
    const std::uint64_t id = 0x100000000 + m_processes.size();  // All 64 bits must arrive.
    m_processes.emplace(id, std::move(process));
    return id;
}

void ProcessTable::Audit() {
    Service::Audit();
    const std::lock_guard lock(m_lock);
    Expect(m_lent.empty(), "a process record is outstanding");
}

void ProcessTable::FreeProcessInfo(AgentProcessInfo* record) {
    Admit(Call::FreeProcessInfo);
    const std::lock_guard lock(m_lock);
    Expect(m_lent.erase(record) == 1, "a record was given back that is not on loan");
}

bool ProcessTable::GetProcessInfo(std::uint64_t processId, AgentProcessInfo** record, int query) {
    Expect(*record == nullptr && query == 4096, "wrong arguments to GetProcessInfo");
    if (!Admit(Call::GetProcessInfo)) return false;

    const std::lock_guard lock(m_lock);
    const auto entry = m_processes.find(processId);
    if (entry == m_processes.end()) return false;

    const Process& process = entry->second;
    // Having a record and being found are separate: a record may be lent although the call returns
    // false, and must still be given back. Its path points into the map's own string, which stays
    // put as processes are added.
    if (process.hasRecord) {
        auto loan = std::make_unique<AgentProcessInfo>();
        loan->imagePath = process.imagePath ? process.imagePath->c_str() : nullptr;
        AgentProcessInfo* const lent = loan.get();
        m_lent.emplace(lent, std::move(loan));
        *record = lent;
    }
    return process.found;
}

std::wstring DriverPathOf(std::wstring_view dosPath) {
    if (dosPath.size() < 2 || dosPath[1] != L':') return {};
    const auto volume = static_cast<wchar_t>(L'1' + FoldAscii(dosPath[0]) - L'a');
    return (std::wstring(kVolumePrefix) + volume).append(dosPath.substr(2));
}

void PathConverter::ToDosPath(int reserved, const wchar_t* driverPath, wchar_t* out, int capacity) {
    Expect(reserved == 0, "wrong arguments to ToDosPath");
    if (Admit(Call::ToDosPath)) Give(DosPathOf(driverPath), out, capacity);
}

void PathConverter::ToDriverPath(int reserved, const wchar_t* dosPath, wchar_t* out, int capacity,
                                 int reserved2) {
    Expect(reserved == 0 && reserved2 == 0, "wrong arguments to ToDriverPath");
    if (Admit(Call::ToDriverPath)) Give(DriverPathOf(dosPath), out, capacity);
}

void PathConverter::Give(const std::wstring& result, wchar_t* out, int capacity) {
    Expect(capacity == MAX_PATH && std::count(out, out + capacity, L'\0') == capacity,
           "the buffer is not 260 zeros");
    // No terminator is copied; the zeros already in the buffer end the string. Thus 259 characters
    // fit, and 260 or more are given only when cut.
    if (result.size() < MAX_PATH || cutLongPaths) result.copy(out, MAX_PATH);
}

// Oversight is the first base, so it exists before the services that keep a reference to it.
StandInAgent::StandInAgent(WaitKind eventWait)
    : Service(*this, "proxy"),
      bus(*this),
      driver(*this, eventWait),
      decoder(*this),
      processes(*this),
      paths(*this) {}

void StandInAgent::Intercept(Interceptor replacement) {
    // Declared before the lock, so the old interceptor, swapped into it, is destroyed after the
    // lock is released. A call that has already copied the old one still runs it.
    auto shared = std::make_shared<const Interceptor>(std::move(replacement));
    const std::lock_guard lock(interceptorLock);
    interceptor.swap(shared);
}

void StandInAgent::Fail(std::set<Call> calls) {
    Intercept([calls = std::move(calls)](Call call) { return calls.count(call) == 0; });
}

std::vector<std::string> StandInAgent::FinalComplaints() {
    Audit();
    bus.Audit();
    driver.Audit();
    decoder.Audit();
    processes.Audit();
    paths.Audit();
    return complaints.Take();
}

HRESULT StandInAgent::QueryInterface(REFIID iid, void** out) {
    return iid == IID_IAgentProxy ? HandOut(Call::QueryProxy, *this, out) : E_NOINTERFACE;
}

HRESULT StandInAgent::QueryService(REFGUID service, REFIID iid, void** out) {
    const auto asksFor = [&](const auto& candidate) {
        return service == candidate.kServiceId && iid == candidate.kInterfaceId;
    };
    if (asksFor(bus)) return HandOut(Call::QueryMsgBus, bus, out);
    if (asksFor(driver)) return HandOut(Call::QueryCommPort, driver, out);
    if (asksFor(decoder)) return HandOut(Call::QueryMsgDecoder, decoder, out);
    if (asksFor(processes)) return HandOut(Call::QueryProcessInfo, processes, out);
    if (asksFor(paths)) return HandOut(Call::QueryPathConvert, paths, out);
    return E_NOINTERFACE;
}

HRESULT StandInAgent::HandOut(Call call, IUnknown& object, void** out) {
    if (!Admit(call)) return E_NOINTERFACE;
    object.AddRef();
    *out = &object;
    return S_OK;
}
