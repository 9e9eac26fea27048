// JSON nested deeply enough to overflow the stack of anything that recurses over it.
#pragma once

#include <string>

inline constexpr std::size_t kJsonDepth = 200'000;

inline std::string UnclosedDeepArray() {
    std::string text(kJsonDepth, '[');
    return text;
}

inline std::string DeepArray() {
    return UnclosedDeepArray() + std::string(kJsonDepth, ']');
}

inline std::string DeepObject() {
    std::string text;
    for (std::size_t i = 0; i < kJsonDepth; ++i) text += R"({"a":)";
    return text + "0" + std::string(kJsonDepth, '}');
}
