// The C++ runtime that is linked into the DLL expects to end with the process, not to be unloaded.
// This gives back the two things that would otherwise add up in an agent that reloads the plugin:
//
//  - 73 KiB that libstdc++ reserves for throwing exceptions when memory is short;
//  - the thread-local storage index of winpthreads. A process has 1088 of them, and winpthreads
//    aborts when it cannot get one. It does not tell which it has, so the linker (--wrap) routes
//    its one call of TlsAlloc through here.
#include <windows.h>

#include <cstdlib>

// The names are libstdc++'s and the linker's.
void FreeExceptionReserve() noexcept __asm__("_ZN9__gnu_cxx9__freeresEv");
extern DWORD (*const kRealTlsAlloc)() __asm__("__real___imp_TlsAlloc");
extern DWORD (*const kWrappedTlsAlloc)() __asm__("__wrap___imp_TlsAlloc");

namespace {

DWORD g_tlsIndex = TLS_OUT_OF_INDEXES;

DWORD AllocateAndRememberTlsIndex() {
    g_tlsIndex = kRealTlsAlloc();
    return g_tlsIndex;
}

void CleanUpRuntime() {
    FreeExceptionReserve();
    if (g_tlsIndex != TLS_OUT_OF_INDEXES) TlsFree(g_tlsIndex);
}

// Registered before any static object is constructed, and so run after the last is destroyed.
[[gnu::constructor(101)]] void RegisterCleanUp() {
    std::atexit(CleanUpRuntime);
}

}  // namespace

DWORD (*const kWrappedTlsAlloc)() = AllocateAndRememberTlsIndex;
