#pragma once

#include <windows.h>

// Creates a directory of up to MAX_PATH characters and those above it, deleting any file that
// stands where one of them belongs. A failure of the system leaves its code as the last error.
BOOL CreateDirectoryTree(const wchar_t* path, SECURITY_ATTRIBUTES* security) noexcept;
