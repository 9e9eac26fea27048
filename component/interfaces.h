// The interfaces through which the agent creates and drives a plugin.
//
// Agents are built with Microsoft's C++ ABI and this library with GCC's. The two lay out a table of
// virtual functions alike only while it has no destructor, no overloaded name and no structure
// returned by value. That goes for every interface that crosses to the agent.
#pragma once

#include <unknwn.h>

#include <cstdint>

namespace vosdk::vocom {

inline constexpr IID IID_IVOClassFactory = {
    0x6966E385, 0xDBFA, 0x4131, {0xA2, 0x9E, 0xD0, 0xE9, 0x46, 0x4F, 0x3F, 0x53}};

struct IVOClassFactory : IClassFactory {
    virtual HRESULT CreateInstanceWithHost(IUnknown* host, IUnknown* outer, REFIID iid,
                                           void** out) = 0;

    // The agent declares this as `CLSID GetClsidByIndex(int)`. Its compiler passes the address of
    // the result after `this` and expects it back; GCC would look for it before `this`.
    virtual CLSID* GetClsidByIndex(CLSID* result, std::int32_t index) = 0;

    virtual std::int32_t GetClassCount() = 0;
    virtual const wchar_t* GetClassNameByClsid(REFCLSID clsid) = 0;
};

inline constexpr IID IID_IVoPlugin = {
    0x74252668, 0x870B, 0x4C27, {0xB6, 0x9D, 0xC6, 0xE1, 0x99, 0xC6, 0xD3, 0xD5}};

struct IVoPlugin : IUnknown {
    virtual HRESULT Init() = 0;
    virtual HRESULT Uninit() = 0;
};

inline constexpr IID IID_IVoPluginRun = {
    0x24AE3325, 0x4FE1, 0x4C03, {0x87, 0x65, 0x6C, 0x3C, 0x96, 0x7D, 0x9D, 0x44}};

struct IVoPluginRun : IUnknown {
    virtual HRESULT Start() = 0;
    virtual HRESULT Stop() = 0;
};

}  // namespace vosdk::vocom

inline constexpr IID IID_IAgentProxy = {
    0x50EAFCD5, 0xFF5B, 0x4744, {0x9C, 0x3C, 0x98, 0x0A, 0x52, 0x1A, 0x5D, 0xF3}};

// The agent's side. `UnusedN` holds the place of an operation, in slot N, that is never called.
struct IAgentProxy : IUnknown {
    virtual void Unused3() = 0;
    virtual void Unused4() = 0;
    virtual void Unused5() = 0;
    virtual HRESULT QueryService(REFGUID service, REFIID iid, void** out) = 0;
};
