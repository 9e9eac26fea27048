#pragma once

#include <utility>

// Owns one reference to an interface, or nothing.
template <class Interface>
class TInterfacePtr {
public:
    TInterfacePtr() = default;

    // Takes a reference of its own.
    explicit TInterfacePtr(Interface* pointer) : m_pointer(pointer) {
        if (m_pointer) m_pointer->AddRef();
    }

    TInterfacePtr(const TInterfacePtr&) = delete;
    TInterfacePtr& operator=(const TInterfacePtr&) = delete;
    ~TInterfacePtr() { Reset(); }

    void Reset() {
        if (Interface* held = std::exchange(m_pointer, nullptr)) held->Release();
    }

    // Gives up what it holds, and returns the place for an operation to put a new reference.
    void** Put() {
        Reset();
        return reinterpret_cast<void**>(&m_pointer);
    }

    Interface* Get() const { return m_pointer; }
    Interface* operator->() const { return m_pointer; }
    explicit operator bool() const { return m_pointer != nullptr; }

private:
    Interface* m_pointer = nullptr;
};
