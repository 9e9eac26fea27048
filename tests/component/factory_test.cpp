// The built DLL, from its exports to the plugin object.
#include <thread>

#include "component/unknown.h"
#include "tests/support/plugin_fixture.h"

// In msvc_caller.cpp. Returns null, or the expectation that failed.
extern "C" const char* RunMsvcCaller(LPFNGETCLASSOBJECT entryPoint, void (*pause)());

namespace {

using namespace testing;
using namespace vosdk::vocom;

ULONG CountOf(IUnknown* object) {
    object->AddRef();
    return object->Release();
}

class Factory : public PluginFixture {
protected:
    Factory() {
        m_library.emplace(BuiltDll());
        RequireOk(GetClassObject(CLSID_TarnWatch, IID_IVOClassFactory, m_plugins.Put()), "plugins");
        RequireOk(GetClassObject(CLSID_NullObject, IID_IVOClassFactory, m_nulls.Put()), "nulls");
    }

    HRESULT GetClassObject(REFCLSID clsid, REFIID iid, void** out) {
        return m_library->EntryPoint()(clsid, iid, out);
    }

    TInterfacePtr<IVOClassFactory> m_plugins;
    TInterfacePtr<IVOClassFactory> m_nulls;
};

TEST_F(Factory, EachRequestGivesANewFactoryWithOneReference) {
    for (const IID& iid : {IID_IUnknown, IID_IClassFactory, IID_IVOClassFactory}) {
        TInterfacePtr<IUnknown> factory;
        ASSERT_EQ(GetClassObject(CLSID_TarnWatch, iid, factory.Put()), S_OK);
        EXPECT_NE(factory.Get(), m_plugins.Get());
        EXPECT_EQ(CountOf(factory.Get()), 1U);
    }
}

TEST_F(Factory, TheOtherExportsDoNothingAndSucceed) {
    for (const char* name : {"DllCanUnloadNow", "DllRegisterServer", "DllUnregisterServer"}) {
        EXPECT_EQ(m_library->Export<HRESULT (*)()>(name)(), S_OK) << name;
    }
}

TEST_F(Factory, AFailedCreationLeavesNullAndNoObject) {
    IUnknown* const outer = m_nulls.Get();
    IUnknown* const noAgent = m_nulls.Get();
    const auto withHost = [](const auto& factory, IUnknown* host, IUnknown* aggregate, REFIID iid) {
        return [&factory, host, aggregate, &iid](void** out) {
            return factory->CreateInstanceWithHost(host, aggregate, iid, out);
        };
    };
    const struct {
        const char* name;
        std::function<HRESULT(void**)> create;
        HRESULT result;
    } cases[] = {
        {"a factory is no plugin",
         [&](void** out) { return GetClassObject(CLSID_TarnWatch, IID_IVoPlugin, out); },
         E_NOINTERFACE},
        {"aggregation",
         [&](void** out) { return m_plugins->CreateInstance(outer, IID_IVoPluginRun, out); },
         E_INVALIDARG},
        {"no host", withHost(m_plugins, nullptr, nullptr, IID_IVoPlugin), E_INVALIDARG},
        {"a host that is no agent", withHost(m_plugins, noAgent, nullptr, IID_IVoPlugin),
         E_NOINTERFACE},
        {"an interface that the plugin lacks",
         withHost(m_plugins, &m_agent, nullptr, IID_IAgentProxy), E_NOINTERFACE},
        {"the null object refuses any outer", withHost(m_nulls, &m_agent, outer, IID_IUnknown),
         E_INVALIDARG},
        {"the null object has only an identity",
         withHost(m_nulls, &m_agent, nullptr, IID_IClassFactory), E_NOINTERFACE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        void* out = this;
        EXPECT_EQ(c.create(&out), c.result);
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(m_agent.References(), 0);
    }
}

TEST_F(Factory, AFailedLookUpLeavesTheOutPointerAlone) {
    TInterfacePtr<IUnknown> object;
    ASSERT_EQ(m_nulls->CreateInstance(nullptr, IID_IUnknown, object.Put()), S_OK);

    void* out = this;
    EXPECT_EQ(GetClassObject(IID_IVoPlugin, IID_IUnknown, &out), E_INVALIDARG);
    EXPECT_EQ(object->QueryInterface(IID_IClassFactory, &out), E_NOINTERFACE);
    EXPECT_EQ(out, this);
    EXPECT_EQ(CountOf(object.Get()), 1U);
}

TEST_F(Factory, OnlyThePluginClassIsEnumerated) {
    for (const std::int32_t index : {INT32_MIN, -1, 0, 1, INT32_MAX}) {
        CLSID clsid = CLSID_NullObject;
        m_nulls->GetClsidByIndex(&clsid, index);
        EXPECT_EQ(clsid, index == 0 ? CLSID_TarnWatch : CLSID{}) << index;
    }
    EXPECT_STREQ(m_nulls->GetClassNameByClsid(CLSID_TarnWatch), L"tarnwatch");
    EXPECT_STREQ(m_nulls->GetClassNameByClsid(CLSID_NullObject), L"");
}

TEST_F(Factory, ThePluginsPartsShareOneIdentityAndOneCountAcrossThreads) {
    const HostedPlugin hosted(m_library->EntryPoint(), m_agent, m_log);
    const std::vector<IUnknown*> parts = {hosted.plugin.Get(), hosted.run.Get(),
                                          hosted.ossery.Get()};
    std::vector<std::thread> threads(parts.size());
    for (std::size_t i = 0; i < parts.size(); ++i) {
        threads[i] = std::thread([&, part = parts[i]] {
            for (int round = 0; round < 100'000; ++round) {
                TInterfacePtr<IUnknown> identity;
                part->QueryInterface(IID_IUnknown, identity.Put());
                ASSERT_EQ(identity.Get(), parts.front());
            }
        });
    }
    for (std::thread& thread : threads) thread.join();

    EXPECT_EQ(CountOf(hosted.run.Get()), 3U);
    EXPECT_EQ(m_agent.References(), 1);
}

TEST_F(Factory, APluginWithoutAHostCannotStart) {
    TInterfacePtr<IVoPluginRun> run;
    ASSERT_EQ(m_plugins->CreateInstance(nullptr, IID_IVoPluginRun, run.Put()), S_OK);
    EXPECT_EQ(run->Start(), E_FAIL);
    EXPECT_EQ(run->Stop(), S_OK);
}

using Dll = PluginFixture;

TEST_F(Dll, NothingIsWrittenBeforeTheStartAndTheDllUnloads) {
    Load();
    m_hosted->ossery->AddGuardPath("D:\\www");
    EXPECT_EQ(m_hosted->plugin->Uninit(), S_OK);
    m_hosted.reset();
    m_library.reset();

    EXPECT_EQ(GetModuleHandleW(L"tarnWatch.dll"), nullptr);
    EXPECT_FALSE(std::filesystem::exists(LogFile()));
    EXPECT_TRUE(std::filesystem::is_empty(m_appData.Path()));
}

TEST_F(Dll, EveryTableSuitsAnAgentBuiltWithMicrosoftsAbi) {
    m_library.emplace(BuiltDll());
    EXPECT_STREQ(RunMsvcCaller(m_library->EntryPoint(), [] { Sleep(1); }), nullptr);
}

}  // namespace
