/*
 * Takes readings of the process's memory and handles.
 */
#include "tools/agent/process_usage.h"

#include <windows.h>

#include <psapi.h>

#include <algorithm>
#include <array>

std::int64_t HeapBytesInUse() {
    std::array<HANDLE, 64> heaps{};
    const std::size_t count = GetProcessHeaps(heaps.size(), heaps.data());

    std::int64_t bytes = 0;
    // The count covers all heaps and may exceed the array's 64 entries.
    for (std::size_t i = 0; i < std::min(count, heaps.size()); ++i) {
        // Keeps other threads from changing the heap during the walk.
        HeapLock(heaps[i]);
        for (PROCESS_HEAP_ENTRY entry{}; HeapWalk(heaps[i], &entry);) {
            if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) bytes += entry.cbData;
        }
        HeapUnlock(heaps[i]);
    }
    return bytes;
}

std::int64_t ResidentBytes() {
    PROCESS_MEMORY_COUNTERS counters{};
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return static_cast<std::int64_t>(counters.WorkingSetSize);
}

// Wine's GetProcessHandleCount always says 0, so the low handle values are tried one by one.
int OpenHandleCount() {
    int count = 0;
    // Handle values are multiples of 4, so this tries 4 to 16380, which is 4095 values; handles
    // above that are not counted.
    for (unsigned long value = 4; value < 16384; value += 4) {
        DWORD flags = 0;
        if (GetHandleInformation(ULongToHandle(value), &flags)) ++count;
    }
    return count;
}
