// Loading the DLL and driving the plugin, by the same calls as the agent.
#pragma once

#include <objbase.h>

#include <filesystem>

#include "component/interface_ptr.h"
#include "tools/agent/agent_folder.h"
#include "tools/agent/services.h"

class PluginLibrary {
public:
    explicit PluginLibrary(const std::filesystem::path& dll);

    template <class Function>
    Function Export(const char* name) const {
        return reinterpret_cast<Function>(FindExport(name));
    }

    LPFNGETCLASSOBJECT EntryPoint() const {
        return Export<LPFNGETCLASSOBJECT>("DllGetClassObject");
    }

private:
    void* FindExport(const char* name) const;

    Owner<HMODULE, FreeLibrary> m_module;
};

// One plugin object, released when this is destroyed. A step that fails throws.
class HostedPlugin {
public:
    HostedPlugin(LPFNGETCLASSOBJECT entryPoint, StandInAgent& agent, PluginLog& log);

    // Starts the plugin, and waits until it has read its files and applied the stored policy.
    void StartAndSettle();

    // Delivers a policy and waits until it has been handled.
    void Apply(const std::string& policy);

    // Waits until every message delivered so far has been handled.
    void Settle();

    TInterfacePtr<vosdk::vocom::IVoPlugin> plugin;
    TInterfacePtr<vosdk::vocom::IVoPluginRun> run;
    TInterfacePtr<IOssery> ossery;

private:
    StandInAgent& m_agent;
    PluginLog& m_log;
};

// Loads the DLL that lies beside the executable, lets `use` work with a started plugin, and takes
// it all down again in order. Throws if the plugin has broken the agent's contract.
void WithRunningPlugin(const std::function<void(StandInAgent&, HostedPlugin&)>& use);

// Throws, naming `what`, unless `result` is S_OK.
void RequireOk(HRESULT result, const std::string& what);
