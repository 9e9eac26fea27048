// kelp.ini, which lies beside the host executable and has lines such as
//
//     tarnWatch=level:debug maxFileSize:10 maxBackupIndex:5
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kelp/public/kelpger.h"

struct KelpConfig {
    KelpLevel level = KelpLevel::Info;
    std::int32_t maxFileSize = 100 * 1024 * 1024;
    std::int32_t maxBackupIndex = 1;
};

// Fills `config` with the defaults and then with the file's settings for `name`, which is in the
// log's code page and may be null.
void KelpReadConfig(const char* name, KelpConfig& config);

struct HostExeNameAndDir {
    std::wstring name;       // with its extension
    std::wstring directory;  // without a trailing backslash
};

HostExeNameAndDir GetHostExeNameAndDir();

// The non-empty pieces of `text` between any of the `delimiters`, as views into `text`.
std::vector<std::string_view> SplitAnyOf(std::string_view text, std::string_view delimiters);

// The bytes of a file; empty if it cannot be opened or read.
std::string ReadWholeFileW(const std::wstring& path);
