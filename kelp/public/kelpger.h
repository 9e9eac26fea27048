// kelp: levelled logging to one size-rolled file for each module, configured by kelp.ini.
//
// Any thread may log at any time; a module's first record sets its logger up. No call throws or
// reports a failure: a record that cannot be written is lost.
#pragma once

#include <cstdint>

// A record at any other value is not written.
enum class KelpLevel : std::int32_t {
    Trace = 100,
    Debug = 200,
    Info = 300,
    Warn = 400,
    Error = 500,
    Fatal = 600,
};

// Writes one record. The module's name ends before its last dot; a null module stands for the
// host executable, and an empty one logs nothing.
void KelpT(const wchar_t* module, KelpLevel level, const wchar_t* text) noexcept;

// Formats and writes one record, in UTF-8. Here an empty module counts as null. A message of more
// than about two million characters is dropped whole.
[[gnu::format(printf, 3, 4)]] void KelpPrintfA(const char* module, KelpLevel level,
                                               const char* format, ...) noexcept;

// The same in UTF-16, where "%s" takes a wide string.
void KelpPrintfW(const wchar_t* module, KelpLevel level, const wchar_t* format, ...) noexcept;

// Closes every log file. A module that has logged before writes nothing from now on.
void KelpShutdown() noexcept;
