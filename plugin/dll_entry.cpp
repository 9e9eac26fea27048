// The DLL's entry point, wrapped around the C++ runtime's. That runtime is linked into the DLL but
// was made for programs, and left to itself does harm in both ways that a DLL can end.
//
// When the process exits, it destroys static objects although the other threads have been killed,
// perhaps holding a lock of the log. The agent would never finish exiting.
//
// When the DLL is unloaded, it keeps 73 KiB that libstdc++ reserves for exceptions, and the
// thread-local storage index of winpthreads. A process has 1088 such indexes, and winpthreads
// aborts when it cannot get one. It does not tell which it has, so the linker (--wrap) routes its
// one call of TlsAlloc through here.
#include <windows.h>

extern "C" BOOL WINAPI DllMainCRTStartup(HINSTANCE module, DWORD reason, void* reserved);

// No header declares these: the names are libstdc++'s and the linker's.
void FreeExceptionReserve() noexcept __asm__("_ZN9__gnu_cxx9__freeresEv");
extern DWORD (*const kRealTlsAlloc)() __asm__("__real___imp_TlsAlloc");
extern DWORD (*const kWrappedTlsAlloc)() __asm__("__wrap___imp_TlsAlloc");

namespace {

DWORD g_tlsIndex = TLS_OUT_OF_INDEXES;

DWORD AllocateAndRememberTlsIndex() {
    g_tlsIndex = kRealTlsAlloc();
    return g_tlsIndex;
}

}  // namespace

DWORD (*const kWrappedTlsAlloc)() = AllocateAndRememberTlsIndex;

extern "C" BOOL WINAPI DllEntry(HINSTANCE module, DWORD reason, void* reserved) {
    if (reason != DLL_PROCESS_DETACH) return DllMainCRTStartup(module, reason, reserved);

    const bool processIsExiting = reserved != nullptr;
    if (processIsExiting) return TRUE;  // Nothing is lost: the log is flushed after each record.

    DllMainCRTStartup(module, reason, reserved);
    FreeExceptionReserve();
    if (g_tlsIndex != TLS_OUT_OF_INDEXES) TlsFree(g_tlsIndex);
    return TRUE;
}
