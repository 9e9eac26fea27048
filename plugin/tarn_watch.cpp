// The plugin as an object: its interfaces, its count and its end.
#include "plugin/tarn_watch.h"

#include "common/barrier.h"

using namespace vosdk::vocom;

// If the agent has not called Stop, the workers and the message bus still use this object.
TarnWatch::~TarnWatch() {
    if (m_started) Guarded([this] { StopWorkers(); });
}

HRESULT TarnWatch::QueryInterface(REFIID iid, void** out) noexcept {
    IVoPlugin* const identity = this;
    return FindInterface({{IID_IUnknown, identity},
                          {IID_IVoPlugin, identity},
                          {IID_IVoPluginRun, static_cast<IVoPluginRun*>(this)},
                          {IID_IOssery, static_cast<IOssery*>(this)}},
                         iid, out);
}

ULONG TarnWatch::AddRef() noexcept {
    return AddReference();
}

ULONG TarnWatch::Release() noexcept {
    return ReleaseReference();
}

std::int32_t TarnWatch::AddGuardPath(const char* path) noexcept {
    Guarded([&] { m_pathLists.AddGuardPath(path); });
    return 0;
}

std::int32_t TarnWatch::RemoveGuardPath(const char* path) noexcept {
    Guarded([&] { m_pathLists.RemoveGuardPath(path); });
    return 0;
}
