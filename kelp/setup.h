#pragma once

#include <log4cplus/logger.h>

#include <cstdint>
#include <optional>
#include <string>

// Makes the logger of a module unless it exists. Returns 0 if it exists afterwards, and 1 if the
// name or the path is empty. A null name stands for the host executable, and a null path for the
// module's file in the log folder. The caller keeps other threads out of the set-up.
std::int32_t KelpSetup(const wchar_t* name, const wchar_t* logPath);

// The logger of a module, set up on first use. Safe to call from any thread.
std::optional<log4cplus::Logger> AcquireLogger(const std::wstring& name);
