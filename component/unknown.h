// Building blocks for implementing IUnknown: reference counting and interface look-up.
#pragma once

#include <unknwn.h>

#include <atomic>
#include <initializer_list>

#include "common/host_process.h"

namespace vosdk::vocom {

// Inherited beside an object's interfaces, which keeps the virtual destructor out of their tables.
class CUnknownImp {
public:
    CUnknownImp() = default;
    CUnknownImp(const CUnknownImp&) = delete;
    CUnknownImp& operator=(const CUnknownImp&) = delete;
    virtual ~CUnknownImp() = default;

protected:
    ULONG AddReference() noexcept { return ++m_references; }

    ULONG ReleaseReference() noexcept {
        // The count is never read again: by then another thread may have freed the object.
        const ULONG remaining = --m_references;
        // At process exit a destructor could wait for ever on what a dead thread holds.
        if (remaining == 0 && !IsProcessExiting()) delete this;
        return remaining;
    }

private:
    std::atomic<ULONG> m_references{0};
};

struct InterfaceEntry {
    REFIID iid;
    IUnknown* part;
};

// The body of a QueryInterface. Unlike COM's, it leaves `out` as it was when it fails.
inline HRESULT FindInterface(std::initializer_list<InterfaceEntry> entries, REFIID iid,
                             void** out) noexcept {
    for (const InterfaceEntry& entry : entries) {
        if (entry.iid != iid) continue;
        *out = entry.part;
        entry.part->AddRef();
        return S_OK;
    }
    return E_NOINTERFACE;
}

// The body of the default AttachHost and DetachHost: no object here is ever aggregated.
inline HRESULT RefuseOuter(const IUnknown* outer) noexcept {
    return outer ? E_INVALIDARG : S_OK;
}

inline constexpr CLSID CLSID_NullObject = {
    0xE9678781, 0xA3CB, 0x46FB, {0x91, 0x21, 0x3E, 0xD2, 0x2C, 0x24, 0xCF, 0xAD}};

// An object with an identity and nothing else. The spelling is the component model's.
class CNullObjcetUnkown final : public IUnknown, private CUnknownImp {
public:
    HRESULT QueryInterface(REFIID iid, void** out) noexcept override {
        return FindInterface({{IID_IUnknown, this}}, iid, out);
    }
    ULONG AddRef() noexcept override { return AddReference(); }
    ULONG Release() noexcept override { return ReleaseReference(); }

    virtual HRESULT AttachHost(IUnknown*, IUnknown* outer) noexcept { return RefuseOuter(outer); }
    virtual HRESULT DetachHost(IUnknown* outer) noexcept { return RefuseOuter(outer); }
};

}  // namespace vosdk::vocom
