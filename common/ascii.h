// Tests on paths, in UTF-8 or UTF-16. Case is ignored for the ASCII letters only, whatever locale
// the host has set.
#pragma once

#include <cstddef>
#include <string_view>

template <class Char>
constexpr Char FoldAscii(Char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<Char>(c - 'A' + 'a') : c;
}

template <class Char>
bool StartsWithNoCase(std::basic_string_view<Char> text, std::basic_string_view<Char> prefix) {
    if (prefix.size() > text.size()) return false;

    // Backwards, because paths share their beginnings and differ towards their ends.
    for (std::size_t i = prefix.size(); i-- > 0;) {
        if (FoldAscii(text[i]) != FoldAscii(prefix[i])) return false;
    }
    return true;
}

template <class Char>
bool EqualsNoCase(std::basic_string_view<Char> left, std::basic_string_view<Char> right) {
    return left.size() == right.size() && StartsWithNoCase(left, right);
}

// True of a drive-letter path.
constexpr bool StartsWithLetter(std::string_view path) {
    return !path.empty() && FoldAscii(path.front()) >= 'a' && FoldAscii(path.front()) <= 'z';
}

constexpr bool EndsWithSeparator(std::string_view path) {
    return !path.empty() && (path.back() == '\\' || path.back() == '/');
}
