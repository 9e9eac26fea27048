#pragma once

#include "common/barrier.h"
#include "common/host_process.h"
#include "component/interface_ptr.h"
#include "component/interfaces.h"
#include "component/unknown.h"
#include "kelp/public/kelpger.h"

// The base of the plugin class T. It routes the agent's life-cycle calls to four hooks and holds
// the agent's proxy; the operations of IUnknown are left to T. A hook that throws gives E_FAIL.
//
// One of the agent's DLLs may call Stop and Uninit as it is detached at process exit. The workers
// are dead by then, perhaps with a lock in hand, so both do nothing.
template <class T>
class CommProxyBase : public vosdk::vocom::IVoPlugin,
                      public vosdk::vocom::IVoPluginRun,
                      public vosdk::vocom::CUnknownImp {
public:
    // The order of declaration is the order of the primary table.
    HRESULT Init() noexcept override { return RunHook(&CommProxyBase::OnInit); }

    HRESULT Uninit() noexcept override {
        if (IsProcessExiting()) return S_OK;

        const HRESULT result = RunHook(&CommProxyBase::OnUninit);
        KelpShutdown();
        return result;
    }

    virtual HRESULT OnInit() { return S_OK; }
    virtual HRESULT OnUninit() { return S_OK; }
    virtual HRESULT OnAfterStart() { return S_OK; }
    virtual HRESULT OnBeforeStop() { return S_OK; }

    virtual HRESULT AttachHost(IUnknown* host, IUnknown* /*outer*/) noexcept {
        if (!host) return E_INVALIDARG;
        return Guarded(E_FAIL, [&] { return host->QueryInterface(IID_IAgentProxy, m_host.Put()); });
    }

    HRESULT Start() noexcept override { return RunHook(&CommProxyBase::OnAfterStart); }
    HRESULT Stop() noexcept override {
        return IsProcessExiting() ? S_OK : RunHook(&CommProxyBase::OnBeforeStop);
    }

protected:
    TInterfacePtr<IAgentProxy> m_host;  // null in an object that was created without a host

private:
    HRESULT RunHook(HRESULT (CommProxyBase::*hook)()) noexcept {
        return Guarded(E_FAIL, [&] { return (this->*hook)(); });
    }
};
