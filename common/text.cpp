#include "common/text.h"

#include <windows.h>

#include <climits>

namespace {

int Transcode(unsigned codePage, const wchar_t* text, int length, char* out, int capacity) {
    return WideCharToMultiByte(codePage, 0, text, length, out, capacity, nullptr, nullptr);
}

int Transcode(unsigned codePage, const char* text, int length, wchar_t* out, int capacity) {
    return MultiByteToWideChar(codePage, 0, text, length, out, capacity);
}

template <class To, class From>
std::basic_string<To> Convert(std::basic_string_view<From> text, unsigned codePage) {
    if (text.empty() || text.size() > INT_MAX) return {};

    const int length = static_cast<int>(text.size());
    const int needed = Transcode(codePage, text.data(), length, nullptr, 0);
    if (needed <= 0) return {};

    std::basic_string<To> result(static_cast<std::size_t>(needed), To{});
    if (Transcode(codePage, text.data(), length, result.data(), needed) != needed) return {};
    return result;
}

}  // namespace

std::string WideToNarrow(const wchar_t* text, unsigned codePage) {
    return text ? Convert<char, wchar_t>(text, codePage) : std::string();
}

std::wstring NarrowToWide(const char* text, unsigned codePage) {
    return text ? Convert<wchar_t, char>(text, codePage) : std::wstring();
}

std::string ToUtf8(std::wstring_view text) {
    return Convert<char>(text, CP_UTF8);
}

std::wstring FromUtf8(std::string_view text) {
    return Convert<wchar_t>(text, CP_UTF8);
}
