// Stands for one of the agent's own DLLs: it runs a function of the test's in its
// DLL_PROCESS_DETACH, whether that comes from FreeLibrary or from the end of the process.
#include <windows.h>

namespace {

void (*g_function)() = nullptr;

}  // namespace

extern "C" __declspec(dllexport) void RunAtDetach(void (*function)()) {
    g_function = function;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, void*) {
    if (reason == DLL_PROCESS_DETACH && g_function) g_function();
    return TRUE;
}
