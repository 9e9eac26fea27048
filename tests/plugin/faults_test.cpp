// The built DLL under a failing agent, under load and under bad input.
#include <nlohmann/json.hpp>

#include <bitset>
#include <future>
#include <random>

#include "tests/support/plugin_fixture.h"
#include "tools/agent/process_usage.h"

namespace {

using namespace testing;
using nlohmann::json;

using Faults = PluginFixture;

TEST_F(Faults, EachSetOfWithheldServicesCostsOnlyWhatDependsOnIt) {
    constexpr Call kQueries[] = {Call::QueryMsgBus, Call::QueryCommPort, Call::QueryMsgDecoder,
                                 Call::QueryProcessInfo, Call::QueryPathConvert};
    WriteBytes(m_storedPolicy.Path(), ThreatPolicy{true, "2", {"D:\\www"}}.Document());

    for (unsigned mask = 0; mask < 32; ++mask) {
        const std::bitset<5> withheld(mask);
        SCOPED_TRACE(withheld.to_string());
        std::set<Call> failing;
        for (std::size_t i = 0; i < withheld.size(); ++i) {
            if (withheld[i]) failing.insert(kQueries[i]);
        }
        const auto has = [&](Call query) { return failing.count(query) == 0; };
        m_agent.Fail(failing);

        Printed printed;
        Launch();
        if (!has(Call::QueryCommPort)) {
            Unload();
            EXPECT_THAT(printed.Take(), AllOf(HasSubstr("connect to center Comm_Event failed\n"),
                                              HasSubstr("connect to center Comm_Cmd failed\n")));
            continue;
        }

        const char* path = has(Call::QueryPathConvert) ? "www" : R"("path":"")";
        EXPECT_THAT(m_agent.driver.rules.Take(),
                    ElementsAre(FieldsAre(RuleUpdate, HasSubstr(path))));

        const bool decides = has(Call::QueryMsgDecoder) && has(Call::QueryProcessInfo) &&
                             has(Call::QueryPathConvert);
        const Outcome outcome = Ask();
        EXPECT_EQ(outcome.verdict, decides ? 1 : 0);
        EXPECT_THAT(outcome.log, Contains(StartsWith("report msg")).Times(decides ? 1 : 0));
        EXPECT_THAT(outcome.reports, SizeIs(decides && has(Call::QueryMsgBus) ? 1 : 0));
    }
}

TEST_F(Faults, ACorruptIndexIsToldOfByTheTimeStartReturns) {
    WriteBytes(m_appData.Path() / "vrn/wbk/vrnossery.db", std::string(5000, '%'));
    Load();
    Printed printed;
    EXPECT_EQ(m_hosted->run->Start(), S_OK);
    EXPECT_EQ(printed.Take(), "UNKNOWN_ERROR[26]: file is not a database");
}

// The failures of the command channel are among the tests of the driver's rules.
TEST_F(Faults, AFailingEventChannelEndsTheMonitorAndNothingElse) {
    const std::pair<Call, const char*> cases[] = {{Call::ConnectEvent, nullptr},
                                                  {Call::RecvEvent, "mon_thread recv failed"},
                                                  {Call::SendEvent, "mon_thread send failed"}};
    m_agent.driver.Post(EventOf(), 2);
    for (const auto& [call, line] : cases) {
        m_agent.Fail({call});
        Printed printed;
        Load();
        m_hosted->StartAndSettle();
        if (line) m_log.Await(line);
        m_hosted->Apply(ThreatPolicy().Document());
        m_hosted->run->Stop();

        EXPECT_THAT(m_log.Take(), Contains(StartsWith("mon_thread")).Times(line ? 1 : 0));
        EXPECT_EQ(printed.Take().find("Comm_Event failed") != std::string::npos, !line);
        EXPECT_THAT(m_agent.driver.rules.Take(), SizeIs(1));
        EXPECT_THAT(m_agent.driver.answers.Take(), IsEmpty());
    }
}

TEST_F(Faults, UnderLoadEachEventIsAnsweredOnceAndEachMessageHandledOnceInOrder) {
    constexpr int kSenders = 4;
    constexpr int kPolicies = 100;
    constexpr std::size_t kEventsPerPolicy = 20;
    const auto tag = [](int sender) { return "sender" + std::to_string(sender) + "-"; };

    Launch();
    Apply(ThreatPolicy{true, "2", {}, {"C:\\white"}, {}, {"D:\\white"}});
    m_agent.driver.rules.Take();

    // Every policy covers the same events, so a list that is seen half filled shows in a verdict.
    const FileEvent events[] = {EventOf(), EventOf("C:\\white.exe"),
                                EventOf(kWorker, L"D:\\white\\a")};
    Inbox<std::uint64_t> blockedBatches;
    const auto send = [&](int sender) {
        for (int i = 0; i < kPolicies; ++i) {
            const std::string name = "D:\\" + tag(sender) + std::to_string(i);
            m_agent.bus.DeliverPolicy(
                ThreatPolicy{true, "2", {name}, {name, "C:\\white"}, {name}, {"D:\\white"}}
                    .Document());
            m_hosted->ossery->AddGuardPath(name.c_str());
            const std::uint64_t first = m_agent.driver.Post(events[i % 3], kEventsPerPolicy);
            if (i % 3 == 0) blockedBatches.Add(first);
            m_hosted->ossery->RemoveGuardPath(name.c_str());
        }
    };
    Printed printed;
    std::array<std::future<void>, kSenders> senders;
    for (int i = 0; i < kSenders; ++i) {
        senders.at(static_cast<std::size_t>(i)) = std::async(std::launch::async, send, i);
    }
    for (auto& sender : senders) sender.get();
    m_hosted->Settle();
    printed.Take();

    constexpr std::size_t kEvents = kEventsPerPolicy * kSenders * kPolicies;
    std::vector<std::int32_t> verdicts(kEvents, 0);
    for (const std::uint64_t first : blockedBatches.Take()) {
        std::fill_n(&verdicts.at(first - 1), kEventsPerPolicy, 1);
    }
    const std::vector<EventAnswer> answers = m_agent.driver.AwaitAnswers(kEvents);
    ASSERT_EQ(answers.size(), kEvents);
    for (std::size_t i = 0; i < kEvents; ++i) {
        ASSERT_THAT(answers[i], FieldsAre(i + 1, verdicts[i], _, _));
    }

    const std::vector<RuleMessage> rules = m_agent.driver.rules.Take();
    for (int sender = 0; sender < kSenders; ++sender) {
        int next = 0;
        for (const RuleMessage& message : rules) {
            const std::size_t at = message.document.find(tag(sender));
            if (message.kind != RuleUpdate || at == std::string::npos) continue;
            ASSERT_EQ(std::stoi(message.document.substr(at + tag(sender).size())), next++);
        }
        EXPECT_EQ(next, kPolicies);
    }
}

TEST_F(Faults, StopAndReleaseAreSafeInMidTraffic) {
    const std::string policy = ThreatPolicy{true, "2", {"D:\\www"}}.Document();
    std::mt19937 random(1);
    std::uint64_t nextId = m_agent.driver.Post(EventOf(), 100'000'000);

    Printed printed;
    for (int round = 0; round < 20; ++round) {
        Launch();
        auto deliveries = std::async(std::launch::async, [&] {
            for (int i = 0; i < 100'000 && m_agent.bus.DeliverPolicy(policy); ++i) SwitchToThread();
        });
        const std::size_t enough = 1 + random() % 200;
        WaitUntil("some traffic", [&] { return m_agent.driver.answers.Size() >= enough; });

        if (round % 2 == 0) m_hosted.reset();
        Unload();
        deliveries.get();

        for (const EventAnswer& answer : m_agent.driver.answers.Take()) {
            ASSERT_EQ(answer.messageId, nextId++);
        }
        ++nextId;  // The record on which the monitor saw the stop.
    }
    printed.Take();
}

int FreeTlsIndexCount() {
    std::vector<DWORD> taken;
    for (DWORD index = 0; (index = TlsAlloc()) != TLS_OUT_OF_INDEXES;) taken.push_back(index);
    for (const DWORD index : taken) TlsFree(index);
    return static_cast<int>(taken.size());
}

class Rounds : public PluginFixture {
protected:
    static constexpr int kRounds = 100;

    struct Growth {
        std::int64_t heapBytes;
        int handles;
        int tlsIndexes;
    };

    Rounds() { WriteBytes(m_storedPolicy.Path(), ThreatPolicy{true, "2", {"D:\\www"}}.Document()); }

    // What `round`, which starts the plugin once, leaves behind over all the rounds.
    Growth GrowthOver(const std::function<void()>& round) {
        const auto repeat = [&](int times) {
            for (int i = 0; i < times; ++i) {
                round();
                ASSERT_THAT(m_agent.driver.rules.Take(), SizeIs(1));
            }
        };
        Printed printed;
        repeat(3);
        const int freeIndexes = FreeTlsIndexCount();
        const int handles = OpenHandleCount();
        const std::int64_t heap = HeapBytesInUse();
        repeat(kRounds);
        const Growth growth = {HeapBytesInUse() - heap, OpenHandleCount() - handles,
                               freeIndexes - FreeTlsIndexCount()};
        printed.Take();
        return growth;
    }
};

TEST_F(Rounds, CreatingStartingAndStoppingAtOnceLeavesNothingBehind) {
    Load();
    const Growth growth = GrowthOver([this] {
        const HostedPlugin hosted(m_library->EntryPoint(), m_agent, m_log);
        EXPECT_EQ(hosted.run->Start(), S_OK);
        EXPECT_EQ(hosted.run->Stop(), S_OK);
    });
    // A global lock gets a handle when it is first contended, which may be in any round.
    EXPECT_THAT(growth, FieldsAre(Lt(kRounds * 8), Lt(kRounds / 5), 0));
}

TEST_F(Rounds, ReloadingTheDllLeavesOnlyWhatWinpthreadsCannotGiveBack) {
    const Growth growth = GrowthOver([this] {
        Load();
        EXPECT_EQ(m_hosted->run->Start(), S_OK);
        Unload();
        EXPECT_EQ(GetModuleHandleW(L"tarnWatch.dll"), nullptr);
    });
    // Its records of threads and its own locks: four handles, and one for each lock contended.
    EXPECT_THAT(growth, FieldsAre(Lt(kRounds * 6 * 1024), Lt(kRounds * 10), 0));
}

class Mutator {
public:
    std::string Next() {
        const bool isThreat = Below(4) != 0;
        const std::string type = isThreat ? "threat" : "baseline";
        const std::string value = isThreat ? m_threat : R"(["C:\\a", "C:\\b"])";
        switch (Below(4)) {
        case 0: return DamageBytes(PolicyDocument(type, value));
        case 1: return PolicyDocument(type, DamageBytes(value));
        case 2: return ReplaceANode(PolicyDocument(type, value));
        default: return PolicyDocument(type, ReplaceANode(ReplaceANode(value)));
        }
    }

private:
    std::size_t Below(std::size_t limit) { return m_random() % limit; }

    std::string DamageBytes(std::string text) {
        constexpr std::string_view kBytes = "{}[]\",:\\/%0a \xC3\xFF";
        for (std::size_t edits = 1 + Below(3); edits > 0 && !text.empty(); --edits) {
            const std::size_t at = Below(text.size());
            const std::size_t removed = Below(3);
            const std::size_t inserted = Below(3);
            text.replace(at, removed, inserted, kBytes[Below(kBytes.size())]);
        }
        return text;
    }

    std::string ReplaceANode(const std::string& text) {
        json root = json::parse(text);
        json* node = &root;
        while (node->is_structured() && !node->empty() && Below(6) != 0) {
            node = &*std::next(node->begin(), static_cast<std::ptrdiff_t>(Below(node->size())));
        }
        *node = m_oddValues[Below(m_oddValues.size())];
        return root.dump();
    }

    std::mt19937 m_random{2};
    const std::string m_threat =
        ThreatPolicy{true, "2", {"D:\\a", "D:/b/"}, {"C:\\p", "C:\\q"}, {"D:\\f"}, {"D:\\d"}}
            .Value();
    const json m_oddValues = json::parse(
        R"([null, false, -1, 1e300, "", "%s%n", "a\u0000b", "C:", "c//../.", [], {}, [[]], [null], {"": 1}])");
};

TEST_F(Faults, AfterThousandsOfMutatedPoliciesAGoodOneTakesEffect) {
    Launch();
    Mutator mutator;
    Printed printed;
    for (int i = 0; i < 5'000; ++i) m_agent.bus.DeliverPolicy(mutator.Next());
    m_hosted->Settle();
    printed.Take();
    EXPECT_GT(m_agent.driver.rules.Take().size(), 100U) << "too few mutants get past the parser";

    Apply(BaselineDocument({}));
    Apply(ThreatPolicy{true, "2", {"D:\\good"}, {"C:\\white"}});
    EXPECT_THAT(m_agent.driver.rules.Take().back(), FieldsAre(RuleUpdate, HasSubstr("good")));
    EXPECT_THAT(Ask(), IsBlocked());
    EXPECT_THAT(Ask(EventOf("C:\\white.exe")), IsLetThrough());
}

}  // namespace
