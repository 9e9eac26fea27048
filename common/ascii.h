// Tests on paths, in UTF-8 or UTF-16. Case is ignored for the ASCII letters only, whatever locale
// the host has set.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

template <class Char>
constexpr Char FoldAscii(Char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<Char>(c - 'A' + 'a') : c;
}

// A quick way to rule out two texts of one length: true if they differ in more than the bit that
// tells a letter's two cases apart. It takes eight bytes at a time, and goes backwards because
// paths share their beginnings.
template <class Char>
bool DifferBeyondCase(const Char* left, const Char* right, std::size_t length) {
    constexpr std::uint64_t kCaseBits = 0x2020'2020'2020'2020;
    constexpr std::size_t kStep = sizeof kCaseBits / sizeof(Char);
    for (std::size_t end = length; end >= kStep; end -= kStep) {
        std::uint64_t leftBytes = 0;
        std::uint64_t rightBytes = 0;
        std::memcpy(&leftBytes, &left[end - kStep], sizeof leftBytes);
        std::memcpy(&rightBytes, &right[end - kStep], sizeof rightBytes);
        if ((leftBytes | kCaseBits) != (rightBytes | kCaseBits)) return true;
    }
    return false;
}

// Runs for every entry of every white list while a file operation waits.
template <class Char>
bool StartsWithNoCase(std::basic_string_view<Char> text, std::basic_string_view<Char> prefix) {
    return prefix.size() <= text.size() &&
           !DifferBeyondCase(prefix.data(), text.data(), prefix.size()) &&
           std::equal(prefix.begin(), prefix.end(), text.begin(),
                      [](Char left, Char right) { return FoldAscii(left) == FoldAscii(right); });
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
