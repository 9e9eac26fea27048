#pragma once

#include "common/barrier.h"
#include "component/class_object_map.h"
#include "component/interface_ptr.h"
#include "component/interfaces.h"
#include "component/unknown.h"

namespace vosdk::vocom {

// Makes a T, lets `attach` prepare it, and hands out its interface `iid`. The reference held here
// is the only one until that succeeds, so every failure destroys the object.
template <class T, class Attach>
HRESULT CreateObject(IUnknown* outer, REFIID iid, void** out, Attach attach) noexcept {
    *out = nullptr;
    if (outer && iid != IID_IUnknown) return E_INVALIDARG;

    return Guarded(E_UNEXPECTED, [&] {
        const TInterfacePtr<T> object(new T);
        const HRESULT attached = attach(*object.Get());
        return FAILED(attached) ? attached : object->QueryInterface(iid, out);
    });
}

// The operations of IUnknown and IClassFactory for a factory of T.
template <class T, class Interface>
class TClsFactory : public Interface, public CUnknownImp {
public:
    HRESULT QueryInterface(REFIID iid, void** out) noexcept override {
        return FindInterface(
            {{IID_IUnknown, this}, {IID_IVOClassFactory, this}, {IID_IClassFactory, this}}, iid,
            out);
    }
    ULONG AddRef() noexcept override { return AddReference(); }
    ULONG Release() noexcept override { return ReleaseReference(); }

    HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) noexcept override {
        return CreateObject<T>(outer, iid, out, [](T&) { return S_OK; });
    }

    HRESULT LockServer(BOOL) noexcept override { return S_OK; }

    // Declared here so that they follow the interface in the table, ahead of the destructor.
    virtual HRESULT AttachHost(IUnknown*, IUnknown* outer) noexcept { return RefuseOuter(outer); }
    virtual HRESULT DetachHost(IUnknown* outer) noexcept { return RefuseOuter(outer); }
};

// Adds creation with a host, and the enumeration of the library's plugin classes.
template <class T, class Interface>
class TStdClsFactory final : public TClsFactory<T, Interface> {
public:
    HRESULT CreateInstanceWithHost(IUnknown* host, IUnknown* outer, REFIID iid,
                                   void** out) noexcept override {
        return CreateObject<T>(outer, iid, out,
                               [=](T& object) { return object.AttachHost(host, outer); });
    }

    CLSID* GetClsidByIndex(CLSID* result, std::int32_t index) noexcept override {
        const bool known = index >= 0 && index < GetClassCount();
        *result = known ? ClassObjectMap[kFirstPluginRow + static_cast<std::size_t>(index)].clsid
                        : CLSID{};
        return result;
    }

    std::int32_t GetClassCount() noexcept override {
        return static_cast<std::int32_t>(ClassObjectMap.size() - kFirstPluginRow);
    }

    const wchar_t* GetClassNameByClsid(REFCLSID clsid) noexcept override {
        const ClassObjectEntry* entry = FindClass(clsid, kFirstPluginRow);
        return entry ? entry->name : L"";
    }
};

// Hands out a new factory of T.
template <class T>
HRESULT CreateClassObject(REFIID iid, void** out) noexcept {
    using Factory = TStdClsFactory<T, IVOClassFactory>;
    return CreateObject<Factory>(
        nullptr, iid, out, [](Factory& factory) { return factory.AttachHost(nullptr, nullptr); });
}

}  // namespace vosdk::vocom
