// A tiny agent that clang compiles for Microsoft's C++ ABI. It includes nothing, and declares every
// interface, identifier and offset for itself, as an agent's author would.

namespace {

using Result = long;
using Handle = unsigned long long;

struct Guid {
    unsigned long data1;
    unsigned short data2;
    unsigned short data3;
    unsigned char data4[8];
};

bool operator==(const Guid& left, const Guid& right) {
    return __builtin_memcmp(&left, &right, sizeof left) == 0;
}

// clang-format off
constexpr Guid kClass =       {0x64A26D6E, 0x957D, 0x4AD2, {0xA2, 0x3E, 0xB8, 0x9E, 0x1B, 0x23, 0xD5, 0x81}};
constexpr Guid kNullClass =   {0xE9678781, 0xA3CB, 0x46FB, {0x91, 0x21, 0x3E, 0xD2, 0x2C, 0x24, 0xCF, 0xAD}};
constexpr Guid kFactory =     {0x6966E385, 0xDBFA, 0x4131, {0xA2, 0x9E, 0xD0, 0xE9, 0x46, 0x4F, 0x3F, 0x53}};
constexpr Guid kPlugin =      {0x74252668, 0x870B, 0x4C27, {0xB6, 0x9D, 0xC6, 0xE1, 0x99, 0xC6, 0xD3, 0xD5}};
constexpr Guid kRun =         {0x24AE3325, 0x4FE1, 0x4C03, {0x87, 0x65, 0x6C, 0x3C, 0x96, 0x7D, 0x9D, 0x44}};
constexpr Guid kOssery =      {0x4B9A1B6D, 0xDDA7, 0x49D2, {0x90, 0xE1, 0xF5, 0xBB, 0x35, 0x2D, 0x28, 0x24}};
constexpr Guid kProxy =       {0x50EAFCD5, 0xFF5B, 0x4744, {0x9C, 0x3C, 0x98, 0x0A, 0x52, 0x1A, 0x5D, 0xF3}};
constexpr Guid kServices[5][2] = {
    {{0x9C990E65, 0xF33F, 0x491F, {0x8C, 0x59, 0x5A, 0x96, 0xC5, 0xF1, 0x6B, 0x0D}},
     {0x1CB19D51, 0x376D, 0x43C8, {0xBD, 0x4B, 0x1D, 0xB8, 0x5E, 0x36, 0xEC, 0x8B}}},
    {{0xCF3B5952, 0xF8EC, 0x4682, {0xAF, 0xC6, 0xBA, 0xC9, 0x8A, 0xE8, 0xE0, 0x9B}},
     {0x59E559AA, 0x7306, 0x4978, {0x8B, 0x75, 0x78, 0x79, 0x93, 0x9D, 0x93, 0xA9}}},
    {{0x99DC8D5D, 0x0BBC, 0x482B, {0x8D, 0x7E, 0x8C, 0x77, 0x5A, 0x78, 0x80, 0xEE}},
     {0x513D8D23, 0xDC26, 0x4327, {0xAA, 0xE8, 0x34, 0x8C, 0xCC, 0xFF, 0x86, 0x30}}},
    {{0x6FBF2B18, 0x9932, 0x413A, {0x85, 0xBD, 0x58, 0xE9, 0xF9, 0xC8, 0xB6, 0x6E}},
     {0xAB68D3E1, 0xED0F, 0x45F3, {0x86, 0xFA, 0xA5, 0x7D, 0x62, 0xFB, 0x35, 0x16}}},
    {{0x96BD857B, 0x5FB7, 0x4391, {0xBD, 0xBD, 0xC3, 0xC4, 0x3E, 0x4F, 0xDC, 0x59}},
     {0xA45471C6, 0xAE96, 0x4A50, {0x94, 0x11, 0x15, 0x7E, 0x05, 0x6C, 0xE4, 0xD6}}}};
// clang-format on

constexpr Result kInvalidArgument = static_cast<Result>(0x80070057);

struct Unknown {
    virtual Result QueryInterface(const Guid& iid, void** out) = 0;
    virtual unsigned long AddRef() = 0;
    virtual unsigned long Release() = 0;
};

struct Factory : Unknown {
    virtual Result CreateInstance(Unknown* outer, const Guid& iid, void** out) = 0;
    virtual Result LockServer(int lock) = 0;
    virtual Result CreateInstanceWithHost(Unknown* host, Unknown* outer, const Guid& iid,
                                          void** out) = 0;
    virtual Guid GetClsidByIndex(int index) = 0;
    virtual int GetClassCount() = 0;
    virtual const wchar_t* GetClassNameByClsid(const Guid& clsid) = 0;
    virtual Result AttachHost(Unknown* host, Unknown* outer) = 0;
    virtual Result DetachHost(Unknown* outer) = 0;
};

struct Plugin : Unknown {
    virtual Result Init() = 0;
    virtual Result Uninit() = 0;
};

struct Run : Unknown {
    virtual Result Start() = 0;
    virtual Result Stop() = 0;
};

struct Ossery : Unknown {
    virtual int AddGuardPath(const char* path) = 0;
    virtual int RemoveGuardPath(const char* path) = 0;
};

struct Sink {
    virtual int OnAgentProxyMessage(const char* topic, const char* payload) = 0;
};

// What the plugin has done to this agent, from any of its threads.
volatile int g_references;
volatile int g_ruleMessages;
volatile int g_ruleAnswers;
volatile int g_events;
volatile int g_reports;
volatile int g_recordsFreed;
volatile int g_shutdowns;
volatile int g_verdict = -1;
Sink* volatile g_sink;
void (*g_pause)();

int Add(volatile int& counter, int amount = 1) {
    return __atomic_add_fetch(&counter, amount, __ATOMIC_SEQ_CST);
}

bool AwaitAtLeast(const volatile int& value, int least) {
    for (int i = 0; i < 20'000 && value < least; ++i) g_pause();
    return value >= least;
}

template <class Field>
Field& At(void* record, int offset) {
    return *reinterpret_cast<Field*>(static_cast<char*>(record) + offset);
}

struct Counted : Unknown {
    Result QueryInterface(const Guid& iid, void** out) override {
        return iid == kProxy ? HandOut(out) : -1;
    }
    unsigned long AddRef() override { return static_cast<unsigned>(Add(g_references)); }
    unsigned long Release() override { return static_cast<unsigned>(Add(g_references, -1)); }

    Result HandOut(void** out) {
        AddRef();
        *out = this;
        return 0;
    }
};

#define NEVER_CALLED(name) \
    virtual void name() {  \
        __builtin_trap();  \
    }

struct Bus : Counted {
    virtual unsigned Subscribe(const char*, int, Sink* sink) {
        g_sink = sink;
        return 7;
    }
    virtual void Unsubscribe(unsigned id, Sink* sink) {
        if (id == 7 && sink == g_sink) g_sink = nullptr;
    }
    virtual void Publish(unsigned id, const char*, const char* text, int length) {
        if (id == 7 && text[length - 1] == '}') Add(g_reports);
    }
};

struct Port : Counted {
    static constexpr Handle kCommand = 100;

    virtual Handle Connect(const Guid& client, int channel, int) {
        return client == kClass ? kCommand + static_cast<Handle>(channel) : 0;
    }
    virtual int Send(Handle handle, void* data, int length, int) {
        if (handle != kCommand && length == 5160) g_verdict = At<int>(data, 88);
        if (handle == kCommand && At<int>(data, 4) == length) Add(g_ruleMessages);
        return length;
    }
    virtual int Recv(Handle handle, void* buffer, int capacity, int) {
        if (handle == kCommand) {
            Add(g_ruleAnswers);
            return capacity;
        }

        // One event, once the second policy shows that the first is in force.
        if (Add(g_events) > 1 || !AwaitAtLeast(g_ruleMessages, 2)) return -1;
        At<Handle>(buffer, 32) = 42;
        At<int>(buffer, 56) = 2;
        return capacity;
    }
};

struct Decoder : Counted {
    NEVER_CALLED(First)
    NEVER_CALLED(Second)
    virtual bool DecodeEvent(void* record, int) {
        At<const wchar_t*>(record, 104) = L"x";
        return true;
    }
};

struct Processes : Counted {
    NEVER_CALLED(First)
    virtual void Shutdown() { Add(g_shutdowns); }
    NEVER_CALLED(Third)
    NEVER_CALLED(Fourth)
    NEVER_CALLED(Fifth)
    NEVER_CALLED(Sixth)
    virtual void FreeProcessInfo(void* freed) { Add(g_recordsFreed, freed == record ? 1 : -1); }
    NEVER_CALLED(Eighth)
    virtual bool GetProcessInfo(Handle processId, void** out, int) {
        *out = record;
        return processId == 42;
    }

    const char* record[5] = {nullptr, nullptr, nullptr, nullptr, "C:\\php.exe"};
};

struct Paths : Counted {
    virtual void ToDosPath(int, const wchar_t* path, wchar_t* out, int capacity) {
        if (path[0] == L'x' && capacity == 260) out[0] = L'D';
    }
    virtual void ToDriverPath(int, const wchar_t*, wchar_t* out, int, int) {
        converted = true;
        out[0] = L'V';
    }

    volatile bool converted = false;
};

struct Proxy : Counted {
    NEVER_CALLED(First)
    NEVER_CALLED(Second)
    NEVER_CALLED(Third)
    virtual Result QueryService(const Guid& service, const Guid& iid, void** out) {
        Counted* const services[] = {&bus, &port, &decoder, &processes, &paths};
        for (int i = 0; i < 5; ++i) {
            if (service == kServices[i][0] && iid == kServices[i][1]) {
                return services[i]->HandOut(out);
            }
        }
        return -1;
    }

    Bus bus;
    Port port;
    Decoder decoder;
    Processes processes;
    Paths paths;
};

template <class Interface>
void** Out(Interface*& pointer) {
    return reinterpret_cast<void**>(&pointer);
}

constexpr char kPolicy[] = R"({"type":"threat","value":"{\"webShell\":{\"webDir\":[\"D:/www\"],)"
                           R"(\"tarnWa\":{\"isOpen\":true,\"disposeMode\":\"2\"}}}"})";

}  // namespace

#define EXPECT(condition) \
    if (!(condition)) return #condition

extern "C" const char* RunMsvcCaller(Result (*entryPoint)(const Guid&, const Guid&, void**),
                                     void (*pause)()) {
    g_pause = pause;
    Proxy host;

    Factory* factory = nullptr;
    EXPECT(entryPoint(kNullClass, kFactory, Out(factory)) == 0 && factory->Release() == 0);
    EXPECT(entryPoint(kClass, kFactory, Out(factory)) == 0);
    EXPECT(factory->GetClsidByIndex(0) == kClass);
    EXPECT(factory->GetClassCount() == 1);
    EXPECT(factory->GetClassNameByClsid(kClass)[0] == L't');
    EXPECT(factory->LockServer(1) == 0);
    EXPECT(factory->AttachHost(&host, nullptr) == 0);
    EXPECT(factory->AttachHost(nullptr, &host) == kInvalidArgument);
    EXPECT(factory->DetachHost(nullptr) == 0 && factory->DetachHost(&host) == kInvalidArgument);

    Plugin* plugin = nullptr;
    EXPECT(factory->CreateInstance(nullptr, kPlugin, Out(plugin)) == 0 && plugin->Release() == 0);
    EXPECT(factory->CreateInstanceWithHost(&host, nullptr, kPlugin, Out(plugin)) == 0);
    EXPECT(factory->AddRef() == 2 && factory->Release() == 1 && factory->Release() == 0);

    Ossery* ossery = nullptr;
    Run* run = nullptr;
    EXPECT(plugin->QueryInterface(kOssery, Out(ossery)) == 0);
    EXPECT(ossery->QueryInterface(kRun, Out(run)) == 0);
    EXPECT(ossery->AddGuardPath("D:\\www") == 0 && ossery->RemoveGuardPath("D:\\www") == 0);

    EXPECT(plugin->Init() == 0 && run->Start() == 0 && g_sink != nullptr);
    EXPECT(g_sink->OnAgentProxyMessage("Plugin.Policy", kPolicy) == 0);
    EXPECT(g_sink->OnAgentProxyMessage("Plugin.Policy", kPolicy) == 0);
    EXPECT(AwaitAtLeast(g_verdict, 0) && AwaitAtLeast(g_ruleAnswers, 3));
    EXPECT(run->Stop() == 0 && plugin->Uninit() == 0);
    EXPECT(run->Release() == 2 && ossery->Release() == 1 && plugin->Release() == 0);

    EXPECT(g_verdict == 1 && g_reports == 1 && g_recordsFreed == 1 && host.paths.converted);
    EXPECT(g_shutdowns == 1 && g_sink == nullptr && g_references == 0);
    return nullptr;
}
