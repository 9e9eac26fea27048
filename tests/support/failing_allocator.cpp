/*
 * Counts armed allocations down, fails the one that reaches zero, and keeps a tally of live
 * blocks.
 */
#include "tests/support/failing_allocator.h"

#include <cstdlib>
#include <new>

namespace {

bool ShouldFail() {
    if (!g_allocator.armed || g_allocator.sparedThread == GetCurrentThreadId()) return false;
    // With a countdown of 3, two calls pass and the third fails; later calls go below zero and
    // fail only under stayExhausted.
    if (--g_allocator.countdown != 0) return g_allocator.hasFailed && g_allocator.stayExhausted;
    g_allocator.hasFailed = true;
    return true;
}

}  // namespace

void* operator new(std::size_t size) {
    void* block = ShouldFail() ? nullptr : std::malloc(size == 0 ? 1 : size);
    if (!block) throw std::bad_alloc();
    ++g_allocator.liveBlocks;
    return block;
}

void operator delete(void* block) noexcept {
    if (block) --g_allocator.liveBlocks;
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept {
    operator delete(block);
}
