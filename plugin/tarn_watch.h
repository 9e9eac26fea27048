#pragma once

#include <boost/filesystem/path.hpp>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <queue>
#include <set>
#include <string>
#include <thread>

#include "backup/backup_controller.h"
#include "common/owner.h"
#include "component/comm_proxy_base.h"
#include "plugin/driver_protocol.h"
#include "plugin/guard_paths.h"
#include "plugin/interfaces.h"
#include "plugin/json.h"
#include "plugin/policy_state.h"

class MonitorHandover;

// A file event that no white list covers.
struct EventReport {
    std::string filePath;
    std::string processPath;
};

// The plugin object, which holds all of the plugin's state. Between Start and Stop it runs three
// threads:
//
//  - the monitor thread answers the driver's events;
//  - the init thread reads the local configuration and the stored policy, and ends;
//  - the message thread applies the policies that the agent delivers, once the init thread is done.
//
// So there is one writer of the policy at a time, and one reader. No code holds two of the mutexes
// at once, or calls the agent while it holds one. Any service may be missing, and is then null.
class TarnWatch final : public CommProxyBase<TarnWatch>, public IAgentProxyMsgCall, public IOssery {
public:
    // tarn_watch.cpp
    ~TarnWatch() override;
    HRESULT QueryInterface(REFIID iid, void** out) noexcept override;
    ULONG AddRef() noexcept override;
    ULONG Release() noexcept override;
    std::int32_t AddGuardPath(const char* path) noexcept override;
    std::int32_t RemoveGuardPath(const char* path) noexcept override;

    // message_queue.cpp
    std::int32_t OnAgentProxyMessage(const char* topic, const char* payload) noexcept override;

    // agent_directories.cpp: the install directory that agent.cfg names, or the default one.
    static std::string GetInstallDir();

private:
    struct HostMessage {
        std::string topic;
        std::string payload;
    };
    using PathSet = std::set<boost::filesystem::path>;
    using UniqueRuleBuffer = Owner<RuleBuffer*, std::free>;

    // life_cycle.cpp
    HRESULT OnInit() override;
    HRESULT OnAfterStart() override;
    HRESULT OnBeforeStop() override;
    bool OpenBackupStore();
    void QueryServices();
    void StartWorkers();
    void StopWorkers();
    void MonitorThreadProc(MonitorHandover& handover);
    void InitThreadProc();

    // monitor.cpp
    void mon_thread(MonitorHandover& handover);
    bool Answer(std::uint64_t channel, const DriverEvent& received);
    bool Decode(DriverEvent& event);
    void Examine(DriverEvent& event);
    std::wstring ToDosPath(const std::wstring& driverPath);
    std::int32_t VerdictForUncoveredEvent();

    // report.cpp
    void ReportEvent(const EventReport& report);

    // white_paths.cpp
    void LoadWhitePaths(const Json& webShell);
    bool MatchPathsWhitelist(const boost::filesystem::path& eventPath);

    // process_lists.cpp
    void ApplyBaseline(const Json& document);
    void LoadWhiteProcess(const Json& threat);
    bool IsWhiteProcess(const char* imagePath);

    // policy.cpp
    void EnforcePolicy(const std::string& text);
    bool ApplyPolicy(const char* text, PolicyState& state) noexcept;
    bool ApplyThreat(const Json& threat, PolicyState& state);
    static std::string GetJsonString(const Json& value, const char* key);

    // driver_rules.cpp
    void SendConfig(PolicyState state);
    std::optional<std::int32_t> ExchangeRules(const PolicyState& state, bool isUpdate);
    UniqueRuleBuffer BuildRuleBuffer(const PolicyState& state, bool isUpdate);
    std::string ToDriverPattern(std::string directory);

    // message_queue.cpp
    void MessageThreadProc();
    std::optional<HostMessage> TakeMessage();
    void HandleMessage(const HostMessage& message);
    bool WaitForInit();
    void WakeMessageThread();
    void DropQueuedMessages();

    // local_config.cpp
    void LoadLocalConfig();
    void LoadLocalWebDirMon(const Json& document);
    void LoadLocalWhitelist(const Json& document);
    void LoadBackupConf(const Json& document);

    // The services and the subscription change only while no worker runs.
    TInterfacePtr<IAgentMsgBus> m_msgBus;
    TInterfacePtr<IAgentCommPort> m_commPort;
    TInterfacePtr<IAgentMsgDecoder> m_msgDecoder;
    TInterfacePtr<IAgentPathConvert> m_pathConvert;
    std::uint32_t m_subscriptionId = 0;
    bool m_subscribed = false;
    bool m_started = false;  // a Start has got as far as the services, and no Stop has followed

    std::shared_ptr<MonitorHandover> m_monitorHandover;
    std::shared_ptr<std::thread> m_monitorThread;
    std::uint64_t m_cmdHandle = 0;
    std::atomic<bool> m_disabled{false};
    std::atomic<bool> m_stopRequested{true};
    std::atomic<bool> m_monitorRunning{false};

    GuardPathLists m_pathLists;
    CFileBackupController m_backupController;

    std::mutex m_policyMutex;
    PolicyState m_policyState;  // while m_rulesSent, the state whose rules the driver took last
    std::atomic<bool> m_rulesSent{false};

    TInterfacePtr<IAgentProcessInfo> m_processInfo;

    // Written by the init thread, and published to the message thread by m_initDone.
    bool m_localMonitorOn = false;
    StringSet m_localMonitorPaths;

    // The three process white lists: prefixes of image paths.
    StringSet m_baselineList;
    std::mutex m_baselineMutex;
    StringSet m_processWhitelist;
    std::mutex m_processWhitelistMutex;
    std::mutex m_localProcessWhitelistMutex;
    StringSet m_localProcessWhitelist;

    std::int64_t m_backupTotalMB = 0;
    std::int64_t m_backupSingleMB = 0;

    PathSet m_whiteFilePaths;
    PathSet m_whiteDirPaths;  // each ends with a backslash
    std::mutex m_whitePathsMutex;

    std::shared_ptr<std::thread> m_initThread;
    std::shared_ptr<std::thread> m_msgThread;

    std::queue<HostMessage> m_msgQueue;
    std::condition_variable m_msgQueueCv;  // signals a new message, and the stop
    std::mutex m_msgQueueMutex;
    std::atomic<bool> m_initDone{false};
};
