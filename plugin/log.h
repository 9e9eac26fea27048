#pragma once

#include <exception>

#include "kelp/public/kelpger.h"

// Macros, so that the compiler checks the narrow formats against their arguments.
#define LOG_INFO(...) KelpPrintfA("tarnWatch", KelpLevel::Info, __VA_ARGS__)
#define LOG_ERROR(...) KelpPrintfA("tarnWatch", KelpLevel::Error, __VA_ARGS__)
#define LOG_INFO_W(...) KelpPrintfW(L"tarnWatch", KelpLevel::Info, __VA_ARGS__)

// For "%d".
template <class Container>
int CountOf(const Container& container) {
    return static_cast<int>(container.size());
}

inline const char* TextOf(bool value) {
    return value ? "true" : "false";
}

// Runs a reader of JSON and logs what it throws. What it changed before that stays changed.
template <class Reader>
void ReadLoggingErrors(Reader read) noexcept {
    try {
        read();
    } catch (const std::exception& error) {
        LOG_INFO("occur abnormal:[%s]", error.what());
    } catch (...) {
        LOG_INFO("unknow abnormal.");
    }
}
