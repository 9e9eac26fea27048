#include "common/print.h"

#include <cstdarg>
#include <cstdio>

void PrintNow(const char* format, ...) noexcept {
    std::va_list arguments;
    va_start(arguments, format);
    std::vprintf(format, arguments);
    va_end(arguments);
    std::fflush(stdout);
}
