// Init, Start and Stop, and the beginning and end of the worker threads.
#include <shlobj.h>

#include <array>
#include <utility>

#include "common/barrier.h"
#include "common/files.h"
#include "common/saturate.h"
#include "common/text.h"
#include "plugin/agent_directories.h"
#include "plugin/directory_tree.h"
#include "plugin/log.h"
#include "plugin/monitor_handover.h"
#include "plugin/tarn_watch.h"

namespace {

constexpr char kSubscriptionTopic[] = "threat";
constexpr int kSubscriptionCode = 20400;
constexpr int kMonitorPolls = 20;

std::optional<std::wstring> GetBackupFolder() {
    std::array<wchar_t, MAX_PATH> appData{};
    if (!SHGetSpecialFolderPathW(nullptr, appData.data(), CSIDL_COMMON_APPDATA, FALSE) ||
        TextIn(appData).empty()) {
        return std::nullopt;
    }

    std::wstring folder = std::wstring(TextIn(appData)) + L"\\vrn\\wbk";
    if (folder.size() >= MAX_PATH) return std::nullopt;
    return folder;
}

template <class Service>
void QueryService(IAgentProxy& host, TInterfacePtr<Service>& service) {
    host.QueryService(Service::kServiceId, Service::kInterfaceId, service.Put());
}

template <class Body>
std::shared_ptr<std::thread> StartThread(Body body) {
    return std::make_shared<std::thread>([body = std::move(body)] { Guarded(body); });
}

void Join(std::shared_ptr<std::thread>& thread) {
    if (thread) thread->join();
    thread.reset();
}

}  // namespace

HRESULT TarnWatch::OnInit() {
    m_pathLists.BuildBasePathList(GetInstallDir().c_str());
    return S_OK;
}

// A thread that cannot be created throws, which fails the start. What is running by then is ended
// by Stop or by the destructor.
HRESULT TarnWatch::OnAfterStart() {
    LOG_INFO("OnAfterStart");
    if (m_started) return E_FAIL;

    m_stopRequested = false;
    m_monitorRunning = false;
    if (!OpenBackupStore() || !m_host) return E_FAIL;

    // What an earlier run has left must not let a policy overtake the stored one.
    DropQueuedMessages();
    m_initDone = false;

    m_started = true;
    QueryServices();
    if (m_msgBus) {
        m_subscriptionId = m_msgBus->Subscribe(kSubscriptionTopic, kSubscriptionCode, this);
        m_subscribed = true;
    }
    StartWorkers();
    return S_OK;
}

HRESULT TarnWatch::OnBeforeStop() {
    LOG_INFO("OnBeforeStop");
    m_stopRequested = true;
    if (!m_started) return S_OK;

    StopWorkers();
    m_started = false;
    m_cmdHandle = 0;  // It belongs to this port, and the next start may be given another.

    if (m_processInfo) m_processInfo->Shutdown();
    m_msgBus.Reset();
    m_commPort.Reset();
    m_msgDecoder.Reset();
    return S_OK;
}

bool TarnWatch::OpenBackupStore() {
    const auto folder = GetBackupFolder();
    if (!folder) return false;

    CreateDirectoryTree(folder->c_str(), nullptr);
    return m_backupController.SetBackupDir(folder->c_str());
}

void TarnWatch::QueryServices() {
    // These two outlive a Stop.
    m_processInfo.Reset();
    m_pathConvert.Reset();

    IAgentProxy& host = *m_host.Get();
    QueryService(host, m_msgBus);
    QueryService(host, m_commPort);
    QueryService(host, m_msgDecoder);
    QueryService(host, m_processInfo);
    QueryService(host, m_pathConvert);
}

void TarnWatch::StartWorkers() {
    m_monitorHandover = std::make_shared<MonitorHandover>(m_commPort.Get());
    m_monitorThread =
        StartThread([this, handover = m_monitorHandover] { MonitorThreadProc(*handover); });
    m_initThread = StartThread([this] { InitThreadProc(); });
    m_msgThread = StartThread([this] { MessageThreadProc(); });
}

// After this, neither a worker nor the message bus touches the object.
void TarnWatch::StopWorkers() {
    m_stopRequested = true;
    WakeMessageThread();
    for (int poll = 0; poll < kMonitorPolls && m_monitorRunning; ++poll) Sleep(1);

    if (std::exchange(m_subscribed, false)) {
        Guarded([this] { m_msgBus->Unsubscribe(m_subscriptionId, this); });
    }

    if (m_monitorThread) m_monitorHandover->JoinOrLeaveBehind(*m_monitorThread);
    m_monitorThread.reset();
    m_monitorHandover.reset();
    m_monitorRunning = false;

    Join(m_initThread);
    Join(m_msgThread);
}

void TarnWatch::MonitorThreadProc(MonitorHandover& handover) {
    m_monitorRunning = true;
    Guarded([&] { mon_thread(handover); });
    // Once the monitor has been left behind, `this` may be gone.
    if (!handover.IsLeftBehind()) m_monitorRunning = false;
}

// Each step has its own barrier: a failure costs neither the stored policy nor the later ones.
void TarnWatch::InitThreadProc() {
    Guarded([this] { LoadLocalConfig(); });
    m_backupController.SetBackupLimits(SaturateToInt32(m_backupTotalMB),
                                       SaturateToInt32(m_backupSingleMB));
    Guarded([this] {
        const std::string path = GetPolicyFilePath("threat") + "//threat";
        EnforcePolicy(ReadWholeFile(path.c_str()));
    });
    m_initDone.store(true, std::memory_order_release);
}
