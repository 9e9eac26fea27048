// The exception barrier. It stands wherever an exception would otherwise reach the agent or end
// the process: at exports, interface operations and thread entries.
#pragma once

#include <utility>

// Returns what `body` returns, or `fallback` if it throws.
template <class Result, class Body>
Result Guarded(Result fallback, Body&& body) noexcept {
    try {
        return std::forward<Body>(body)();
    } catch (...) {
        return fallback;
    }
}

// Runs `body` and discards whatever it throws.
template <class Body>
void Guarded(Body&& body) noexcept {
    Guarded(false, [&body] {
        std::forward<Body>(body)();
        return true;
    });
}
