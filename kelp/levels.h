#pragma once

#include <log4cplus/loglevel.h>

#include <optional>
#include <string_view>

#include "kelp/public/kelpger.h"

struct LevelRow {
    std::string_view name;  // in kelp.ini
    KelpLevel level;
    log4cplus::LogLevel backEndLevel;
};

inline constexpr LevelRow kLevels[] = {
    {"trace", KelpLevel::Trace, log4cplus::TRACE_LOG_LEVEL},
    {"debug", KelpLevel::Debug, log4cplus::DEBUG_LOG_LEVEL},
    {"info", KelpLevel::Info, log4cplus::INFO_LOG_LEVEL},
    {"warn", KelpLevel::Warn, log4cplus::WARN_LOG_LEVEL},
    {"error", KelpLevel::Error, log4cplus::ERROR_LOG_LEVEL},
    {"fatal", KelpLevel::Fatal, log4cplus::FATAL_LOG_LEVEL},
};

inline std::optional<log4cplus::LogLevel> ToBackEndLevel(KelpLevel level) {
    for (const LevelRow& row : kLevels) {
        if (row.level == level) return row.backEndLevel;
    }
    return std::nullopt;
}
