// tarnWatch.json and the stored policy, as read at the start.
#include "common/host_process.h"
#include "tests/support/deep_json.h"
#include "tests/support/plugin_fixture.h"

namespace {

using namespace testing;

class LocalConfig : public PluginFixture {
protected:
    // Returns what is logged after the file's path.
    std::vector<std::string> LaunchWith(const std::optional<std::string>& content) {
        if (content) WriteBytes(m_localConfig.Path(), *content);
        const std::vector<std::string> lines = Launch();
        EXPECT_EQ(lines.at(0), "OnAfterStart");
        EXPECT_EQ(lines.at(1),
                  "configure path:[" + GetHostExePath(false) + "/../threat/tarnWatch.json]");
        return {lines.begin() + 2, lines.end()};
    }

    std::string LastRules() { return m_agent.driver.rules.Take().back().document; }
};

TEST_F(LocalConfig, EachSectionIsLoadedOrSaysWhyNot) {
    const std::string noMonitor = "cannot load local config.";
    const std::string noList = "cannot load local whitelist.";
    const std::string noBackup = "cannot load backup zone config.";
    const Matcher<std::string> typeError = StartsWith("occur abnormal:[[json.exception.type_error");

    const std::pair<std::optional<std::string>, std::vector<Matcher<std::string>>> cases[] = {
        {std::nullopt, {"cannot open tarnWatch.json, cause:[No such file or directory]"}},
        {"", {"tarnWatch.json json parse failed!"}},
        {"{} // comment", {"tarnWatch.json json parse failed!"}},
        {"\xEF\xBB\xBF{}", {noMonitor, noList, noBackup}},
        {DeepArray(), {noMonitor, noList, noBackup}},
        {R"({"localWebDirMon": {"isOpen": true}, "backupConf": {"totalSize": 1}})",
         {noMonitor, noList, noBackup}},
        {R"({"localWebDirMon": {"isOpen": true, "monitorPaths":
                 ["D:\\www", "D:\\www\\", "/var/www", "", "\\\\server", "1site", "é"]},
             "localWhiteListExecPath": ["C:\\Tools", "C:\\Tools\\", "c:\\tools", "C:/", "", "é"],
             "backupConf": {"totalSize": 2048, "singleFileSize": 1.9}})",
         {"local web dir monitor isOpen:[true], path rule count:[2]",
          "local whitelist path rule count:[3]",
          "local backup zone configure, total size: 2048 MB single size: 1 MB"}},
        {R"({"localWebDirMon": {"isOpen": "yes", "monitorPaths": []}})", {typeError}},
        {R"({"localWhiteListExecPath": ["C:\\a", 1]})", {noMonitor, typeError}},
        {R"({"localWhiteListExecPath": )" + DeepArray() + "}", {noMonitor, typeError}},
        {R"({"backupConf": {"totalSize": 1, "singleFileSize": "10"}})",
         {noMonitor, noList, typeError}},
        {R"({"backupConf": {"totalSize": true, "singleFileSize": 10}})",
         {noMonitor, noList, typeError}},
        {R"({"backupConf": {"totalSize": 1e300, "singleFileSize": 4294967296}})",
         {_, _, EndsWith("total size: 2147483647 MB single size: 2147483647 MB")}},
        {R"({"backupConf": {"totalSize": -1e300, "singleFileSize": 18446744073709551615}})",
         {_, _, EndsWith("total size: -2147483648 MB single size: 2147483647 MB")}},
    };
    for (const auto& [content, lines] : cases) {
        EXPECT_THAT(LaunchWith(content), ElementsAreArray(lines))
            << content.value_or("no file").substr(0, 80);
    }
}

TEST_F(LocalConfig, LocalMonitoringReplacesTheDirectoriesOfEveryPolicy) {
    const std::pair<std::string, Matcher<std::string>> cases[] = {
        {R"("isOpen": true, "monitorPaths": ["D:/local"])",
         AllOf(HasSubstr("local"), Not(HasSubstr("central")))},
        {R"("isOpen": false, "monitorPaths": ["D:/local"])",
         AllOf(HasSubstr("central"), Not(HasSubstr("local")))},
        {R"("isOpen": true, "monitorPaths": "D:/not a list")", HasSubstr(R"("webDir":[])")},
    };
    const ThreatPolicy policy{true, "2", {"D:/central"}};
    WriteBytes(m_storedPolicy.Path(), policy.Document());
    for (const auto& [members, rules] : cases) {
        LaunchWith(R"({"localWebDirMon": {)" + members + "}}");
        EXPECT_THAT(LastRules(), rules);
        Apply(policy);
        EXPECT_THAT(LastRules(), rules);
    }
}

TEST_F(LocalConfig, TheStoredPolicyIsInForceFromTheStart) {
    Launch();
    EXPECT_THAT(Ask(), IsOnlyReported());

    WriteBytes(m_storedPolicy.Path(), ThreatPolicy().Document());
    Launch();
    EXPECT_THAT(Ask(), IsBlocked());
}

TEST_F(LocalConfig, AStoredPolicyThatIsUnusableHoldsNothingUp) {
    WriteBytes(m_storedPolicy.Path(), UnclosedDeepArray());
    Launch();
    EXPECT_THAT(Apply(ThreatPolicy()), Not(Contains(StartsWith("wait until"))));
    EXPECT_THAT(Ask(), IsBlocked());
}

}  // namespace
