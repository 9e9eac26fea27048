// What the stand-in's services share: counting references, and one place to watch or fail calls.
#pragma once

#include <unknwn.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "common/slim_lock.h"

// Every call that the plugin can make on the agent.
enum class Call {
    QueryProxy,
    QueryMsgBus,
    QueryCommPort,
    QueryMsgDecoder,
    QueryProcessInfo,
    QueryPathConvert,
    Subscribe,
    Unsubscribe,
    Publish,
    ConnectEvent,
    RecvEvent,
    SendEvent,
    ConnectCommand,
    SendCommand,
    RecvCommand,
    DecodeEvent,
    GetProcessInfo,
    FreeProcessInfo,
    Shutdown,
    ToDosPath,
    ToDriverPath,
};

// Runs on the plugin's thread as a call begins, and may block it. Returning false fails the call,
// if it is one that can fail.
using Interceptor = std::function<bool(Call)>;

// A list that any thread may add to.
template <class Item>
class Inbox {
public:
    void Add(Item item) {
        const std::lock_guard lock(m_lock);
        m_items.push_back(std::move(item));
    }

    std::size_t Size() {
        const std::lock_guard lock(m_lock);
        return m_items.size();
    }

    std::vector<Item> Take() {
        const std::lock_guard lock(m_lock);
        return std::exchange(m_items, {});
    }

private:
    SlimLock m_lock;
    std::vector<Item> m_items;
};

struct Oversight {
    // Not std::atomic_load: its mutexes are static, and `exit` frees them under a running plugin.
    SlimLock interceptorLock;
    std::shared_ptr<const Interceptor> interceptor;  // may be null
    Inbox<std::string> complaints;                   // each breach of the agent's contract
};

// A service is a member of the agent, so its count decides nothing: it is only audited.
template <class Interface>
class Service : public Interface {
public:
    Service(Oversight& oversight, const char* name) : m_oversight(oversight), m_name(name) {}

    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return static_cast<ULONG>(++m_references); }
    ULONG Release() override {
        const long remaining = --m_references;
        Expect(remaining >= 0, "released too often");
        return static_cast<ULONG>(remaining);
    }

    long References() const { return m_references; }

    // Complains of whatever the plugin has not given back.
    virtual void Audit() { Expect(m_references == 0, "a reference is outstanding"); }

protected:
    // Whether the call is to succeed.
    bool Admit(Call call) {
        Expect(call == Call::QueryProxy || m_references > 0, "used without a reference");
        std::unique_lock lock(m_oversight.interceptorLock);
        const auto interceptor = m_oversight.interceptor;
        lock.unlock();
        return !interceptor || (*interceptor)(call);
    }

    void Expect(bool condition, const char* complaint) {
        if (!condition) m_oversight.complaints.Add(std::string(m_name) + ": " + complaint);
    }

    void Forbid() { Expect(false, "an operation that is not the plugin's to use was called"); }

private:
    Oversight& m_oversight;
    const char* m_name;
    std::atomic<long> m_references{0};
};
