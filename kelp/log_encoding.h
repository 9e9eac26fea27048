#pragma once

#include <locale>

// Log files, and module names in kelp.ini, are in simplified Chinese (GBK).
inline constexpr unsigned kLogCodePage = 936;

// A locale whose streams write in that code page, with a question mark for what it lacks. It
// stands in for "chs", which libstdc++ does not have.
std::locale MakeLogLocale();
