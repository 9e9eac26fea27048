// A stand-in for the agent: the host object and its five services. The tests, the demo and the
// benchmark all reach the plugin through it.
#pragma once

#include <map>
#include <optional>
#include <set>

#include "plugin/interfaces.h"
#include "tools/agent/driver.h"
#include "tools/agent/service.h"

class MessageBus final : public Service<IAgentMsgBus> {
public:
    explicit MessageBus(Oversight& oversight) : Service(oversight, "bus") {}

    // Any thread may deliver. False if nobody is subscribed.
    bool Deliver(const char* topic, const char* payload);
    bool DeliverPolicy(const std::string& text) { return Deliver("Plugin.Policy", text.c_str()); }

    void Audit() override;

    Inbox<std::string> reports;

private:
    std::uint32_t Subscribe(const char* topic, int code, IAgentProxyMsgCall* sink) override;
    void Unsubscribe(std::uint32_t id, IAgentProxyMsgCall* sink) override;
    void Publish(std::uint32_t id, const char* topic, const char* text, int length) override;

    std::atomic<std::uint32_t> m_subscription{700};
    std::atomic<IAgentProxyMsgCall*> m_sink{nullptr};
    std::atomic<int> m_deliveries{0};
};

struct Process {
    std::optional<std::string> imagePath{};
    bool found = true;      // what GetProcessInfo returns
    bool hasRecord = true;  // whether it hands out a record
};

class ProcessTable final : public Service<IAgentProcessInfo> {
public:
    explicit ProcessTable(Oversight& oversight) : Service(oversight, "processes") {}

    // Returns the new process's id.
    std::uint64_t Add(Process process);

    void Audit() override;

private:
    void Unused3() override { Forbid(); }
    void Shutdown() override { Admit(Call::Shutdown); }
    void Unused5() override { Forbid(); }
    void Unused6() override { Forbid(); }
    void Unused7() override { Forbid(); }
    void Unused8() override { Forbid(); }
    void FreeProcessInfo(AgentProcessInfo* record) override;
    void Unused10() override { Forbid(); }
    bool GetProcessInfo(std::uint64_t processId, AgentProcessInfo** record, int query) override;

    SlimLock m_lock;  // guards what follows
    std::map<std::uint64_t, Process> m_processes;
    std::map<AgentProcessInfo*, std::unique_ptr<AgentProcessInfo>> m_lent;
};

// C:\www is \Device\HarddiskVolume3\www to the driver. Empty for a path without a drive letter.
std::wstring DriverPathOf(std::wstring_view dosPath);

class PathConverter final : public Service<IAgentPathConvert> {
public:
    explicit PathConverter(Oversight& oversight) : Service(oversight, "paths") {}

    // A result that does not fit is normally not given. With this it is cut, without a terminator.
    std::atomic<bool> cutLongPaths{false};

private:
    void ToDosPath(int reserved, const wchar_t* driverPath, wchar_t* out, int capacity) override;
    void ToDriverPath(int reserved, const wchar_t* dosPath, wchar_t* out, int capacity,
                      int reserved2) override;
    void Give(const std::wstring& result, wchar_t* out, int capacity);
};

class StandInAgent final : private Oversight, public Service<IAgentProxy> {
public:
    explicit StandInAgent(WaitKind eventWait = WaitKind::Cancellable);

    void Intercept(Interceptor replacement);

    // From now on these calls fail and all others succeed. A failed query withholds its service.
    void Fail(std::set<Call> calls);

    // Once the plugin is gone: how it has broken the contract, and what it has not given back.
    std::vector<std::string> FinalComplaints();

    MessageBus bus;
    DriverPort driver;
    EventDecoder decoder;
    ProcessTable processes;
    PathConverter paths;

private:
    HRESULT QueryInterface(REFIID iid, void** out) override;
    void Unused3() override { Forbid(); }
    void Unused4() override { Forbid(); }
    void Unused5() override { Forbid(); }
    HRESULT QueryService(REFGUID service, REFIID iid, void** out) override;

    HRESULT HandOut(Call call, IUnknown& object, void** out);
};
