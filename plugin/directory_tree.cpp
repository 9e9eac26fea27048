#include "plugin/directory_tree.h"

#include <shlwapi.h>

#include <array>
#include <string_view>

namespace {

constexpr int kDeleteRetries = 3;
constexpr DWORD kDeleteRetryPauseMs = 10;

bool IsDirectory(DWORD attributes) {
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

void DeleteFileInTheWay(const wchar_t* path) {
    SetFileAttributesW(path, FILE_ATTRIBUTE_NORMAL);
    for (int retries = 0; !DeleteFileW(path) && retries < kDeleteRetries; ++retries) {
        Sleep(kDeleteRetryPauseMs);
    }
}

// Returns a Win32 error code.
DWORD EnsureDirectory(std::wstring_view level, SECURITY_ATTRIBUTES* security) {
    std::array<wchar_t, MAX_PATH + 1> buffer{};
    level.copy(buffer.data(), MAX_PATH);
    const wchar_t* const path = buffer.data();

    const DWORD attributes = GetFileAttributesW(path);
    if (IsDirectory(attributes)) return ERROR_SUCCESS;
    if (attributes != INVALID_FILE_ATTRIBUTES) DeleteFileInTheWay(path);
    if (CreateDirectoryW(path, security)) return ERROR_SUCCESS;

    // What exists already is either someone else's new directory or a file that would not go.
    const DWORD error = GetLastError();
    const bool madeByOthers =
        error == ERROR_ALREADY_EXISTS && IsDirectory(GetFileAttributesW(path));
    return madeByOthers ? ERROR_SUCCESS : error;
}

}  // namespace

BOOL CreateDirectoryTree(const wchar_t* path, SECURITY_ATTRIBUTES* security) noexcept {
    if (!path || !*path) return FALSE;

    const std::wstring_view whole = path;
    if (whole.size() > MAX_PATH) {
        SetLastError(ERROR_BUFFER_OVERFLOW);
        return FALSE;
    }

    // A path without a root is created in one step.
    const wchar_t* const afterRoot = PathSkipRootW(path);
    const std::size_t first = afterRoot ? static_cast<std::size_t>(afterRoot - path) : whole.size();

    DWORD failure = ERROR_SUCCESS;
    for (std::size_t end = first; end <= whole.size(); ++end) {
        if (end < whole.size() && whole[end] != L'\\') continue;
        const DWORD error = EnsureDirectory(whole.substr(0, end), security);
        if (error != ERROR_SUCCESS) failure = error;
    }
    if (failure == ERROR_SUCCESS) return TRUE;

    SetLastError(failure);
    return FALSE;
}
