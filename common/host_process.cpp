#include "common/host_process.h"

#include <windows.h>

#include <algorithm>
#include <array>

#include "common/text.h"

// No header declares this. It is imported, because looking it up would take the loader's locks.
extern "C" __declspec(dllimport) BOOLEAN NTAPI RtlDllShutdownInProgress();

std::wstring GetHostExePathW() {
    std::array<wchar_t, MAX_PATH> path{};
    GetModuleFileNameW(nullptr, path.data(), MAX_PATH);
    return std::wstring(TextIn(path));
}

std::string GetHostExePath(bool fullPath) {
    std::string path = ToUtf8(GetHostExePathW());
    std::replace(path.begin(), path.end(), '\\', '/');
    return fullPath ? path : path.substr(0, path.rfind('/'));
}

// Not _wgetenv: that reads our C runtime's copy of the environment, which misses whatever an agent
// with another runtime has set since the process began.
std::optional<std::wstring> ReadEnvironment(const wchar_t* name) {
    std::wstring value(MAX_PATH, L'\0');
    for (;;) {
        SetLastError(ERROR_SUCCESS);
        const auto capacity = static_cast<DWORD>(value.size());
        const DWORD length = GetEnvironmentVariableW(name, value.data(), capacity);
        if (length == 0 && GetLastError() != ERROR_SUCCESS) return std::nullopt;

        value.resize(length);
        if (length < capacity) return value;
    }
}

bool IsProcessExiting() noexcept {
    return RtlDllShutdownInProgress() != FALSE;
}
