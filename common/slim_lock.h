#pragma once

#include <windows.h>

// A mutex that, unlike this toolchain's std::mutex, cannot fail and needs neither construction nor
// destruction: a global one adds no code to loading or unloading the DLL.
class SlimLock {
public:
    constexpr SlimLock() = default;
    SlimLock(const SlimLock&) = delete;
    SlimLock& operator=(const SlimLock&) = delete;

    void lock() noexcept { AcquireSRWLockExclusive(&m_lock); }
    void unlock() noexcept { ReleaseSRWLockExclusive(&m_lock); }

private:
    SRWLOCK m_lock = SRWLOCK_INIT;
};
