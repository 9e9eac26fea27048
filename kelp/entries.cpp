#include <windows.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <optional>
#include <string>

#include "common/barrier.h"
#include "common/text.h"
#include "kelp/config.h"
#include "kelp/levels.h"
#include "kelp/public/kelpger.h"
#include "kelp/setup.h"

namespace {

constexpr std::size_t kFirstBufferSize = 512;
constexpr std::size_t kMaxBufferSize = 0x200000;

// Microsoft's formatters: MinGW's own would take "%s" in a wide format for a narrow string.
int FormatInto(char* buffer, std::size_t count, const char* format, va_list arguments) {
    return _vsnprintf(buffer, count, format, arguments);
}

int FormatInto(wchar_t* buffer, std::size_t count, const wchar_t* format, va_list arguments) {
    return _vsnwprintf(buffer, count, format, arguments);
}

// Gives nothing for a message that is too long or cannot be formatted; the formatters do not tell
// the two apart.
template <class Char>
std::optional<std::basic_string<Char>> Format(const Char* format, va_list arguments) {
    const std::size_t formatLength = std::char_traits<Char>::length(format);
    std::size_t size = std::max(kFirstBufferSize, formatLength + formatLength / 2 + 1);
    std::basic_string<Char> message;
    do {
        message.assign(size, Char{});

        va_list copy;
        va_copy(copy, arguments);
        const int length = FormatInto(message.data(), size - 1, format, copy);
        va_end(copy);

        if (length >= 0 && static_cast<std::size_t>(length) < size - 1) {
            message.resize(static_cast<std::size_t>(length));
            return message;
        }
        size *= 2;
    } while (size <= kMaxBufferSize);
    return std::nullopt;
}

std::wstring RecordText(const wchar_t* text) {
    const std::string prefix = "[P:" + std::to_string(static_cast<int>(GetCurrentProcessId())) +
                               "][T:" + std::to_string(static_cast<int>(GetCurrentThreadId())) +
                               "]";
    return std::wstring(prefix.begin(), prefix.end()) + (text ? text : L"");
}

}  // namespace

void KelpT(const wchar_t* module, KelpLevel level, const wchar_t* text) noexcept {
    Guarded([&] {
        const std::wstring name = module ? module : GetHostExeNameAndDir().name;
        if (name.empty()) return;

        const auto logger = AcquireLogger(name.substr(0, name.rfind(L'.')));
        const auto backEndLevel = ToBackEndLevel(level);
        if (!logger || !backEndLevel || !logger->isEnabledFor(*backEndLevel)) return;

        logger->forcedLog(*backEndLevel, RecordText(text), __FILE__, __LINE__, "KelpT");
    });
}

void KelpPrintfA(const char* module, KelpLevel level, const char* format, ...) noexcept {
    va_list arguments;
    va_start(arguments, format);
    Guarded([&] {
        const auto message = Format(format, arguments);
        if (!message) return;

        const std::wstring wideModule = NarrowToWide(module, CP_UTF8);
        KelpT(wideModule.empty() ? nullptr : wideModule.c_str(), level,
              NarrowToWide(message->c_str(), CP_UTF8).c_str());
    });
    va_end(arguments);
}

void KelpPrintfW(const wchar_t* module, KelpLevel level, const wchar_t* format, ...) noexcept {
    va_list arguments;
    va_start(arguments, format);
    Guarded([&] {
        if (const auto message = Format(format, arguments)) KelpT(module, level, message->c_str());
    });
    va_end(arguments);
}
