#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

constexpr std::int32_t SaturateToInt32(std::int64_t value) {
    using Limits = std::numeric_limits<std::int32_t>;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, Limits::min(), Limits::max()));
}

constexpr std::int64_t MebibytesToBytes(std::int32_t mebibytes) {
    return std::int64_t{mebibytes} * 1024 * 1024;
}
