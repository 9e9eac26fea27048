// Conversion between UTF-16 and a Windows code page. Text that cannot be converted at all gives
// an empty string; single characters that cannot are replaced.
#pragma once

#include <string>
#include <string_view>

// `text` is null-terminated, or null.
std::string WideToNarrow(const wchar_t* text, unsigned codePage);
std::wstring NarrowToWide(const char* text, unsigned codePage);

// These convert the whole view, null characters included.
std::string ToUtf8(std::wstring_view text);
std::wstring FromUtf8(std::string_view text);

// The text in a fixed buffer that someone else has filled, whether or not they terminated it.
template <class Buffer>
std::wstring_view TextIn(const Buffer& buffer) {
    const std::wstring_view whole(std::data(buffer), std::size(buffer));
    return whole.substr(0, whole.find(L'\0'));
}
