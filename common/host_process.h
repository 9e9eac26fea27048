// Facts about the process that has loaded this library.
#pragma once

#include <optional>
#include <string>

inline constexpr wchar_t kAgentRootVariable[] = L"AGENT_ROOT_DIR";

// The path of the process's executable as Windows gives it; empty if it gives none.
std::wstring GetHostExePathW();

// The same path, or only its directory, in UTF-8 with forward slashes and no trailing one.
std::string GetHostExePath(bool fullPath);

// The value of an environment variable. One that is set to nothing gives an empty string.
std::optional<std::wstring> ReadEnvironment(const wchar_t* name);

// True once Windows has killed the other threads and is detaching the DLLs, in whatever order; not
// during a FreeLibrary. A lock that one of those threads held will never be free again, so the
// caller must not lock, log, join, destroy or call the agent.
bool IsProcessExiting() noexcept;
