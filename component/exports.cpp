#include <objbase.h>
#include <olectl.h>

#include "component/class_object_map.h"

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
    const auto* entry = vosdk::vocom::FindClass(rclsid, /*firstRow=*/0);
    return entry ? entry->createClassObject(riid, ppv) : E_INVALIDARG;
}

// Live objects are not counted: the agent knows whether it still holds one.
STDAPI DllCanUnloadNow() {
    return S_OK;
}

STDAPI DllRegisterServer() {
    return S_OK;
}

STDAPI DllUnregisterServer() {
    return S_OK;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, void*) {
    return TRUE;
}
