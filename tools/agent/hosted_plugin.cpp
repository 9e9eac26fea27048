/*
 * Loads the plugin DLL, creates the plugin through its class factory and drives it. The calls go
 * Init, Start, Stop, Uninit; HostedPlugin itself makes only the Start call, and its user makes the
 * others. Waiting works through the PluginLog that the user passes in and shares, so a Take by the
 * user also removes lines that a later wait might look for.
 */
#include "tools/agent/hosted_plugin.h"

#include <stdexcept>

using namespace vosdk::vocom;

void RequireOk(HRESULT result, const std::string& what) {
    if (result != S_OK) throw std::runtime_error(what + " returned " + std::to_string(result));
}

PluginLibrary::PluginLibrary(const std::filesystem::path& dll)
    : m_module(LoadLibraryW(std::filesystem::absolute(dll).c_str())) {
    if (!m_module) throw std::runtime_error("cannot load " + dll.u8string());
}

void* PluginLibrary::FindExport(const char* name) const {
    const FARPROC address = GetProcAddress(m_module.get(), name);
    if (!address) throw std::runtime_error(std::string("the DLL does not export ") + name);
    return reinterpret_cast<void*>(address);
}

HostedPlugin::HostedPlugin(LPFNGETCLASSOBJECT entryPoint, StandInAgent& agent, PluginLog& log)
    : m_agent(agent), m_log(log) {
    // The factory is needed only to create the object, and is released when the constructor ends.
    TInterfacePtr<IVOClassFactory> factory;
    RequireOk(entryPoint(CLSID_TarnWatch, IID_IVOClassFactory, factory.Put()), "DllGetClassObject");
    RequireOk(factory->CreateInstanceWithHost(&agent, nullptr, IID_IVoPlugin, plugin.Put()),
              "CreateInstanceWithHost");
    RequireOk(plugin->QueryInterface(IID_IVoPluginRun, run.Put()), "QueryInterface");
    RequireOk(plugin->QueryInterface(IID_IOssery, ossery.Put()), "QueryInterface");
}

// The plugin does not tell the agent how far it has got, so these two go by its log.

void HostedPlugin::StartAndSettle() {
    RequireOk(run->Start(), "Start");

    const DWORD initThreadId = m_log.Await("configure path:");
    const UniqueHandle initThread(OpenThread(SYNCHRONIZE, FALSE, initThreadId));
    WaitUntil("the init thread to end",
              [&] { return WaitForSingleObject(initThread.get(), 0) != WAIT_TIMEOUT; });
}

void HostedPlugin::Apply(const std::string& policy) {
    if (!m_agent.bus.DeliverPolicy(policy)) throw std::runtime_error("nobody is subscribed");
    Settle();
}

// Messages are handled in order, and a policy that is not JSON is only logged.
void HostedPlugin::Settle() {
    const std::string marker = "(marker)";
    m_agent.bus.DeliverPolicy(marker);
    // Once the marker is logged, what was delivered before it has been handled. Dropping the line
    // keeps it out of a later Take.
    m_log.AwaitAndDrop("Plugin.Policy:" + marker);
}

void WithRunningPlugin(const std::function<void(StandInAgent&, HostedPlugin&)>& use) {
    PrepareAgentRoot();
    StandInAgent agent;
    {
        // Destruction runs backwards, so the plugin is released before its DLL is unloaded. The
        // agent outlives both and can then say what is outstanding.
        const PluginLibrary library(ExeFolder() / "tarnWatch.dll");
        PluginLog log;
        HostedPlugin hosted(library.EntryPoint(), agent, log);
        RequireOk(hosted.plugin->Init(), "Init");
        hosted.StartAndSettle();
        use(agent, hosted);
        RequireOk(hosted.run->Stop(), "Stop");
        RequireOk(hosted.plugin->Uninit(), "Uninit");
    }
    const std::vector<std::string> complaints = agent.FinalComplaints();
    if (!complaints.empty()) throw std::runtime_error(complaints.front());
}
