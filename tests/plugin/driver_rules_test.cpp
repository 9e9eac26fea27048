// What the driver is told on the command channel.
#include "tests/support/plugin_fixture.h"

namespace {

using namespace testing;

std::string RulesFor(const std::vector<std::string>& escapedPaths) {
    std::string group;
    for (const std::string& path : escapedPaths) {
        group += group.empty() ? "" : ",";
        group += R"({"path":")" + path + R"(","path_use_rex":true})";
    }
    return R"({"file_groups":{"webDir":[)" + group +
           R"(]},"rules":{"default":[{"client_id":"{64A26D6E-957D-4AD2-A23E-B89E1B23D581}",)"
           R"("file_black":"webDir","id":21000,"type":2,"verdict_masks":[{"at":7,"av":2},)"
           R"({"at":5,"av":2},{"at":0,"av":2}]}]}})";
}

auto Message(std::uint32_t kind, const std::string& folder) {
    return FieldsAre(kind, RulesFor({R"(\\Device\\HarddiskVolume4\\)" + folder + R"(\\*)"}));
}

auto Update(const std::string& folder) {
    return Message(4, folder);
}

auto Withdrawal(const std::string& folder) {
    return Message(5, folder);
}

class DriverRules : public PluginFixture {
protected:
    // Returns the messages that reached the driver.
    std::vector<RuleMessage> Watch(const std::string& folder, const char* mode = "2") {
        Apply(ThreatPolicy{true, mode, {"D:\\" + folder}});
        return m_agent.driver.rules.Take();
    }

    std::vector<RuleMessage> Disable() {
        Apply(ThreatPolicy{false});
        return m_agent.driver.rules.Take();
    }
};

TEST_F(DriverRules, EachDirectoryBecomesAPatternInTheDriversForm) {
    const std::string www = R"(\\Device\\HarddiskVolume4\\www\\*)";
    const std::pair<std::vector<std::string>, std::vector<std::string>> cases[] = {
        {{}, {}},
        {{""}, {}},
        {{"D:\\www", "D:\\www", "D:\\www\\", "D:/www/"}, {www, www, www}},
        {{"E:/网站/a", "\\\\server\\share", "D:\\www"},
         {www, R"(\\Device\\HarddiskVolume5\\网站\\a\\*)", ""}},
    };
    Launch();
    for (const auto& [directories, patterns] : cases) {
        EXPECT_THAT(Apply(ThreatPolicy{true, "2", directories}),
                    Contains("update rule buffer: " + RulesFor(patterns)));
        EXPECT_THAT(m_agent.driver.rules.Take().back(), FieldsAre(RuleUpdate, RulesFor(patterns)));
    }

    m_agent.paths.cutLongPaths = true;
    EXPECT_THAT(Watch(std::string(400, 'x')).back().document,
                RulesFor({R"(\\Device\\HarddiskVolume4\\)" + std::string(236, 'x')}));
}

TEST_F(DriverRules, TheLastRulesAreWithdrawnBeforeAnyChange) {
    Launch();
    RecordCalls();
    EXPECT_THAT(Disable(), IsEmpty());
    EXPECT_THAT(m_calls.Take(), ElementsAre(Call::ConnectCommand));

    EXPECT_THAT(Watch("a"), ElementsAre(Update("a")));
    EXPECT_THAT(Watch("a"), ElementsAre(Withdrawal("a"), Update("a")));
    EXPECT_THAT(Watch("b"), ElementsAre(Withdrawal("a"), Update("b")));
    EXPECT_THAT(Apply(ThreatPolicy{false}), Contains(StartsWith("delete rule buffer: {")));
    EXPECT_THAT(m_agent.driver.rules.Take(), ElementsAre(Withdrawal("b")));
    EXPECT_THAT(Disable(), IsEmpty());
    EXPECT_THAT(Watch("c"), ElementsAre(Update("c")));
    EXPECT_THAT(m_calls.Take(), Not(Contains(Call::ConnectCommand)));
}

TEST_F(DriverRules, TheAnswerToAnUpdateIsPrintedAndNotJudged) {
    Launch();
    m_agent.driver.ruleAnswer = -5;
    Printed printed;
    Watch("a", "1");
    Watch("a", "2");
    EXPECT_EQ(printed.Take(), "send config return -5\nsend config return -5\n");
    EXPECT_THAT(Ask(), IsBlocked());
}

TEST_F(DriverRules, AFailedConnectRecordsNothingAndIsTriedAgain) {
    Launch();
    m_agent.Fail({Call::ConnectCommand});
    Printed printed;
    EXPECT_THAT(Watch("a"), IsEmpty());
    EXPECT_EQ(printed.Take(), "connect to center Comm_Cmd failed\n");
    EXPECT_THAT(Ask(), IsOnlyReported());

    m_agent.Fail({});
    EXPECT_THAT(Watch("b"), ElementsAre(Update("b")));
}

TEST_F(DriverRules, AFailedExchangeLeavesTheOldStateInForceAndToBeWithdrawnAgain) {
    const struct {
        Call call;
        int occurrence;  // the first is the withdrawal's, the second the update's
        std::size_t messages;
        const char* printed;
    } cases[] = {
        {Call::SendCommand, 1, 0, "send to center failed\n"},
        {Call::RecvCommand, 1, 1, "recv from center failed\n"},
        {Call::SendCommand, 2, 1, "send to center failed\n"},
        {Call::RecvCommand, 2, 2, "recv from center failed\n"},
    };
    Launch();
    Watch("old");
    for (const auto& c : cases) {
        int seen = 0;
        m_agent.Intercept([&](Call call) { return call != c.call || ++seen != c.occurrence; });
        Printed printed;
        EXPECT_THAT(Watch("new", "1"), SizeIs(c.messages));
        EXPECT_EQ(printed.Take(), c.printed);

        m_agent.Fail({});
        EXPECT_THAT(Ask(), IsBlocked());
        EXPECT_THAT(Watch("old"), ElementsAre(Withdrawal("old"), Update("old")));
    }
}

TEST_F(DriverRules, DisablingTakesEffectEvenIfTheDriverCannotBeTold) {
    Launch();
    Watch("a");
    m_agent.Fail({Call::SendCommand});
    Disable();
    EXPECT_THAT(Ask(), IsLetThrough());

    m_agent.Fail({});
    EXPECT_THAT(Disable(), ElementsAre(Withdrawal("a")));
}

}  // namespace
