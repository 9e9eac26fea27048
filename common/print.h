#pragma once

// Prints to standard output and flushes it. An agent on another C runtime cannot flush our buffer,
// and whatever is left there is lost if the process is ended.
[[gnu::format(printf, 1, 2)]] void PrintNow(const char* format, ...) noexcept;
