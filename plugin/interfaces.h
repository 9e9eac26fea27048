// What the plugin offers the agent beyond its life cycle, and the agent's services that it uses.
// The rules for tables in component/interfaces.h hold here too. Text is null-terminated: UTF-8
// where it is narrow, UTF-16 where it is wide.
#pragma once

#include <cstddef>
#include <cstdint>

#include "component/interfaces.h"

// The plugin's class, and its identity towards the communication port.
inline constexpr CLSID CLSID_TarnWatch = {
    0x64A26D6E, 0x957D, 0x4AD2, {0xA2, 0x3E, 0xB8, 0x9E, 0x1B, 0x23, 0xD5, 0x81}};

inline constexpr IID IID_IOssery = {
    0x4B9A1B6D, 0xDDA7, 0x49D2, {0x90, 0xE1, 0xF5, 0xBB, 0x35, 0x2D, 0x28, 0x24}};

// Both operations accept null and always return 0.
struct IOssery : IUnknown {
    virtual std::int32_t AddGuardPath(const char* path) = 0;
    virtual std::int32_t RemoveGuardPath(const char* path) = 0;
};

// The message bus calls this from Subscribe until Unsubscribe. It is not reference counted.
struct IAgentProxyMsgCall {
    virtual std::int32_t OnAgentProxyMessage(const char* topic, const char* payload) = 0;
};

// Each service names the two identifiers by which IAgentProxy::QueryService finds it.

struct IAgentMsgBus : IUnknown {
    static constexpr GUID kServiceId = {
        0x9C990E65, 0xF33F, 0x491F, {0x8C, 0x59, 0x5A, 0x96, 0xC5, 0xF1, 0x6B, 0x0D}};
    static constexpr IID kInterfaceId = {
        0x1CB19D51, 0x376D, 0x43C8, {0xBD, 0x4B, 0x1D, 0xB8, 0x5E, 0x36, 0xEC, 0x8B}};

    virtual std::uint32_t Subscribe(const char* topic, int code, IAgentProxyMsgCall* sink) = 0;
    virtual void Unsubscribe(std::uint32_t id, IAgentProxyMsgCall* sink) = 0;
    virtual void Publish(std::uint32_t id, const char* topic, const char* text, int length) = 0;
};

enum class CommChannel : int {
    Command = 0,  // "Comm_Cmd"
    Event = 1,    // "Comm_Event"
};

struct IAgentCommPort : IUnknown {
    static constexpr GUID kServiceId = {
        0xCF3B5952, 0xF8EC, 0x4682, {0xAF, 0xC6, 0xBA, 0xC9, 0x8A, 0xE8, 0xE0, 0x9B}};
    static constexpr IID kInterfaceId = {
        0x59E559AA, 0x7306, 0x4978, {0x8B, 0x75, 0x78, 0x79, 0x93, 0x9D, 0x93, 0xA9}};

    static constexpr int kFailed = -1;  // from Send and Recv

    // Returns a handle, or 0. There is no way to close one.
    virtual std::uint64_t Connect(REFCLSID client, CommChannel channel, int reserved) = 0;
    virtual int Send(std::uint64_t handle, const void* data, int length, int reserved) = 0;
    // Waits for one message and returns its length.
    virtual int Recv(std::uint64_t handle, void* buffer, int capacity, int reserved) = 0;
};

struct DriverEvent;

struct IAgentMsgDecoder : IUnknown {
    static constexpr GUID kServiceId = {
        0x99DC8D5D, 0x0BBC, 0x482B, {0x8D, 0x7E, 0x8C, 0x77, 0x5A, 0x78, 0x80, 0xEE}};
    static constexpr IID kInterfaceId = {
        0x513D8D23, 0xDC26, 0x4327, {0xAA, 0xE8, 0x34, 0x8C, 0xCC, 0xFF, 0x86, 0x30}};

    virtual void Unused3() = 0;
    virtual void Unused4() = 0;
    // Makes the record's path fields usable. They may point into the record itself.
    virtual void DecodeEvent(DriverEvent* record, int reserved) = 0;
};

// The beginning of the agent's record of a process.
struct AgentProcessInfo {
    std::byte unread[32];
    const char* imagePath;  // may be null
};
static_assert(offsetof(AgentProcessInfo, imagePath) == 32);

struct IAgentProcessInfo : IUnknown {
    static constexpr GUID kServiceId = {
        0x6FBF2B18, 0x9932, 0x413A, {0x85, 0xBD, 0x58, 0xE9, 0xF9, 0xC8, 0xB6, 0x6E}};
    static constexpr IID kInterfaceId = {
        0xAB68D3E1, 0xED0F, 0x45F3, {0x86, 0xFA, 0xA5, 0x7D, 0x62, 0xFB, 0x35, 0x16}};

    virtual void Unused3() = 0;
    virtual void Shutdown() = 0;
    virtual void Unused5() = 0;
    virtual void Unused6() = 0;
    virtual void Unused7() = 0;
    virtual void Unused8() = 0;
    virtual void FreeProcessInfo(AgentProcessInfo* record) = 0;
    virtual void Unused10() = 0;
    // May hand out a record even when it returns false.
    virtual bool GetProcessInfo(std::uint64_t processId, AgentProcessInfo** record, int query) = 0;
};

// A path that cannot be converted leaves `out` as it was.
struct IAgentPathConvert : IUnknown {
    static constexpr GUID kServiceId = {
        0x96BD857B, 0x5FB7, 0x4391, {0xBD, 0xBD, 0xC3, 0xC4, 0x3E, 0x4F, 0xDC, 0x59}};
    static constexpr IID kInterfaceId = {
        0xA45471C6, 0xAE96, 0x4A50, {0x94, 0x11, 0x15, 0x7E, 0x05, 0x6C, 0xE4, 0xD6}};

    virtual void ToDosPath(int reserved, const wchar_t* driverPath, wchar_t* out, int capacity) = 0;
    virtual void ToDriverPath(int reserved, const wchar_t* dosPath, wchar_t* out, int capacity,
                              int reserved2) = 0;
};
