/*
 * Lets one thread wait for another, by polling a condition or by blocking on a Doorbell, whose
 * rings are bytes in a pipe or counts of a semaphore.
 */
#include "tools/agent/waiting.h"

#include <stdexcept>

void WaitUntil(const std::string& what, const std::function<bool()>& condition) {
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (!condition()) {
        // Looked at only after the condition has failed, so a condition that holds late still
        // counts as met.
        if (Clock::now() > deadline) throw std::runtime_error("gave up waiting for " + what);
        Sleep(1);
    }
}

// Makes either the semaphore or the pipe; Ring and Wait then choose by whether m_semaphore is set.
Doorbell::Doorbell(WaitKind kind) {
    HANDLE in = nullptr;
    HANDLE out = nullptr;
    if (kind == WaitKind::Uncancellable) {
        m_semaphore.reset(CreateSemaphoreW(nullptr, 0, MAXLONG, nullptr));
    } else if (CreatePipe(&in, &out, nullptr, 0)) {
        m_pipeIn.reset(in);
        m_pipeOut.reset(out);
    }
    if (!m_semaphore && !m_pipeIn) throw std::runtime_error("cannot make a doorbell");
}

void Doorbell::Ring() {
    DWORD written = 0;
    if (m_semaphore) {
        ReleaseSemaphore(m_semaphore.get(), 1, nullptr);
    } else {
        WriteFile(m_pipeOut.get(), "!", 1, &written, nullptr);
    }
}

bool Doorbell::Wait() {
    if (m_semaphore) return WaitForSingleObject(m_semaphore.get(), INFINITE) == WAIT_OBJECT_0;

    char ring = 0;
    DWORD read = 0;
    return ReadFile(m_pipeIn.get(), &ring, 1, &read, nullptr);
}
