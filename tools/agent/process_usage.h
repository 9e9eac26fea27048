// What this process holds, for finding leaks.
#pragma once

#include <cstdint>

std::int64_t HeapBytesInUse();
std::int64_t ResidentBytes();
int OpenHandleCount();
