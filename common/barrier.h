// The exception barrier. It stands wherever an exception of ours would otherwise reach the agent or
// end the process: at exports, interface operations and thread entries.
//
// It catches only what GCC-built code throws. An exception from a Microsoft-built agent passes
// through it, so the agent's operations must not throw.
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
