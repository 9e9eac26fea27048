#pragma once

#include <windows.h>

#include <chrono>
#include <functional>
#include <string>

#include "common/owner.h"

using Clock = std::chrono::steady_clock;
using UniqueHandle = Owner<HANDLE, CloseHandle>;

// Polls until `condition` holds. Throws, naming `what`, if half a minute is not enough.
void WaitUntil(const std::string& what, const std::function<bool()>& condition);

enum class WaitKind {
    Cancellable,    // synchronous I/O, which CancelSynchronousIo ends
    Uncancellable,  // a wait on an object, which it does not
};

// Blocks one thread until another rings. A ring with nobody waiting is kept for the next wait.
class Doorbell {
public:
    explicit Doorbell(WaitKind kind);

    void Ring();
    bool Wait();  // false if the wait was cancelled

private:
    UniqueHandle m_pipeIn;
    UniqueHandle m_pipeOut;
    UniqueHandle m_semaphore;
};
