// Replaces operator new in a program that links this, so that a chosen allocation fails.
#pragma once

#include <windows.h>

#include <atomic>

struct FailingAllocator {
    // Allocations count only while this is set, and not those of the spared thread.
    std::atomic<bool> armed{false};
    std::atomic<DWORD> sparedThread{0};

    std::atomic<int> countdown{0};           // the allocation that takes it to zero fails
    std::atomic<bool> stayExhausted{false};  // whether all after that one fail too
    std::atomic<bool> hasFailed{false};

    std::atomic<long> liveBlocks{0};
};

inline FailingAllocator g_allocator;
