// From an event to its verdict and its report.
#include <ctime>
#include <regex>
#include <stdexcept>

#include "common/text.h"
#include "tests/support/plugin_fixture.h"

namespace {

using namespace testing;

class Monitor : public PluginFixture {
protected:
    Monitor() {
        WriteBytes(m_localConfig.Path(), R"({"localWhiteListExecPath": ["C:\\Tools"]})");
        Launch();
        Apply(ThreatPolicy());
    }
};

TEST_F(Monitor, AnUncoveredEventIsReportedBeforeItIsAnswered) {
    RecordCalls();
    const std::time_t before = std::time(nullptr);
    const Outcome outcome = Ask(EventOf("C:\\a \"b\"\t.exe", L"D:\\网站\\shell.php"));
    ASSERT_THAT(outcome, IsBlocked());

    std::smatch match;
    const std::string& report = outcome.reports.front();
    ASSERT_TRUE(std::regex_search(report, match, std::regex(R"(:(\d+),)")));
    EXPECT_THAT(std::stoll(match[1]), AllOf(Ge(before), Le(std::time(nullptr))));
    EXPECT_EQ(report, R"({"filePath":"D:\\网站\\shell.php","processPath":"C:\\a \"b\"\t.exe",)"
                      R"("timestamp":)" +
                          match.str(1) + R"(,"type":"tarn_watch"})");

    EXPECT_THAT(
        outcome.log,
        ElementsAre(R"(Event_File evid:[1] filePath:[\Device\HarddiskVolume4\网站\shell.php])",
                    "report msg: " + report));
    EXPECT_THAT(m_calls.Take(),
                ElementsAre(Call::DecodeEvent, Call::GetProcessInfo, Call::ToDosPath, Call::Publish,
                            Call::FreeProcessInfo, Call::SendEvent));
}

TEST_F(Monitor, OnlyDisposeModeTwoBlocks) {
    for (const char* mode : {"", "1", "02", "2 ", "22"}) {
        Apply(ThreatPolicy{true, mode});
        EXPECT_THAT(Ask(), IsOnlyReported()) << mode;
    }
}

TEST_F(Monitor, OtherClassesAndADisabledPluginSkipTheLookUp) {
    RecordCalls();
    FileEvent other = EventOf();
    other.eventClass = 3;
    EXPECT_THAT(Ask(other), IsLetThrough());
    Apply(ThreatPolicy{false});
    EXPECT_THAT(Ask(), IsLetThrough());
    EXPECT_THAT(m_calls.Take(), Not(Contains(Call::GetProcessInfo)));
}

TEST_F(Monitor, TheSecondPathCountsOnlyForCodeNine) {
    const struct {
        std::int32_t code;
        bool hasSecond;
        const char* reported;
    } cases[] = {{9, true, "second.php"}, {9, false, "shell.php"}, {8, true, "shell.php"}};
    for (const auto& c : cases) {
        FileEvent event = EventOf();
        event.eventCode = c.code;
        if (c.hasSecond) event.secondPath = DriverPathOf(L"D:\\second.php");
        EXPECT_THAT(Ask(event).reports, ElementsAre(HasSubstr(c.reported)));
    }
}

TEST_F(Monitor, AnEventWithoutAProcessOrADriveLetterIsLetThrough) {
    const std::uint64_t known = m_agent.processes.Add({kWorker});
    const std::wstring path = DriverPathOf(kShell);
    const struct {
        const char* name;
        FileEvent event;
        std::size_t logLines;
    } cases[] = {
        {"an unknown process", {1, path}, 0},
        {"false with a record", {m_agent.processes.Add({kWorker, false, true}), path}, 0},
        {"true without a record", {m_agent.processes.Add({kWorker, true, false}), path}, 0},
        {"no path", {known}, 1},
        {"a network path", {known, L"\\Device\\Mup\\server\\a.php"}, 1},
        {"too long to convert", {known, path + std::wstring(260, L'x')}, 1},
    };
    for (const auto& c : cases) {
        const Outcome outcome = Ask(c.event);
        EXPECT_THAT(outcome, IsLetThrough()) << c.name;
        EXPECT_THAT(outcome.log, SizeIs(c.logLines)) << c.name;
    }
}

TEST_F(Monitor, ProcessEntriesArePrefixesAndTheFirstListThatMatchesIsLogged) {
    ThreatPolicy policy;
    policy.whiteProcesses = {"C:\\Windows\\System32\\", "C:\\php", "C:\\é", "C:\\[",
                             "C:\\Tools\\a"};
    Apply(policy);
    Apply(BaselineDocument({"c:\\windows\\"}));

    const struct {
        std::string image;
        const char* list;  // null if none matches
    } cases[] = {
        {kWorker, "base"},
        {"C:\\Windows", nullptr},
        {"C:\\php", "process"},
        {"c:\\PHP7\\php-cgi.exe", "process"},
        {"D:\\php\\php-cgi.exe", nullptr},
        {"C:\\é.exe", "process"},
        {"C:\\É.exe", nullptr},
        {"C:\\{.exe", nullptr},
        {"C:\\Tools\\a.exe", "process"},
        {"C:\\tools\\b.exe", "local process"},
        {"C:\\Tools2\\b.exe", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.image);
        const Outcome outcome = Ask(EventOf(c.image));
        if (!c.list) {
            EXPECT_THAT(outcome, IsBlocked());
            continue;
        }
        EXPECT_THAT(outcome, IsLetThrough());
        EXPECT_THAT(outcome.log, ElementsAre(_, std::string("Match ") + c.list +
                                                    " whitelist, path:[" + c.image + "]"));
    }
}

TEST_F(Monitor, AnEmptyEntryCoversEveryProcessWhoseImageIsKnown) {
    Apply(BaselineDocument({""}));
    EXPECT_THAT(Ask(), IsLetThrough());

    const Outcome nameless = Ask({m_agent.processes.Add({}), DriverPathOf(kShell)});
    EXPECT_THAT(nameless, IsBlocked());
    EXPECT_THAT(nameless.reports, ElementsAre(HasSubstr(R"("processPath":"")")));
}

TEST_F(Monitor, WhiteDirectoriesCoverWhatIsBelowThemAndWhiteFilesThemselves) {
    ThreatPolicy policy;
    policy.whiteDirs = {"C:/web/upload", "C:\\cache/",  "C:\\cache\\",
                        "C:\\Cache",     "D:\\Données", "",
                        "\\\\server",    "1:\\",        "é:\\"};
    policy.whiteFiles = {"C:/web/index.php", "/web/a.php", std::string("C:\\nul.php\0x", 12)};
    EXPECT_THAT(Apply(policy), Contains("real filePaths size:[2] real dirPaths size:[4]"));

    for (const wchar_t* path : {L"C:\\web\\upload\\a.php", L"C:\\WEB\\Upload\\b\\c.jsp",
                                L"C:/cache/a.php", L"D:\\données\\a.php", L"C:\\web\\INDEX.php"}) {
        const Outcome outcome = Ask(EventOf(kWorker, path));
        EXPECT_THAT(outcome, IsLetThrough()) << ToUtf8(path);
        EXPECT_THAT(outcome.log,
                    ElementsAre(_, "Match paths whitelist, path:[" + ToUtf8(path) + "]"));
    }
    for (const wchar_t* path :
         {L"C:\\web\\upload", L"C:\\web\\uploads\\x.php", L"D:\\web\\upload\\a.php",
          L"D:\\DONNÉES\\a.php", L"C:\\web\\index.php.bak", L"C:\\web\\index.ph", L"C:\\nul.php"}) {
        EXPECT_THAT(Ask(EventOf(kWorker, path)), IsBlocked()) << ToUtf8(path);
    }
}

TEST_F(Monitor, BrokenTextIsNoWayAroundTheGuard) {
    const Outcome outcome = Ask(EventOf("C:\\\xFF.exe", L"D:\\\xD800.php"));
    EXPECT_THAT(outcome, IsBlocked());
    EXPECT_THAT(outcome.reports,
                ElementsAre(AllOf(HasSubstr("C:\\\\\uFFFD.exe"), HasSubstr("D:\\\\\uFFFD.php"))));
}

TEST_F(Monitor, AConversionThatFillsItsBufferIsNotReadBeyondIt) {
    m_agent.paths.cutLongPaths = true;
    EXPECT_THAT(Ask(EventOf(kWorker, L"D:" + std::wstring(400, L'x'))).reports,
                ElementsAre(HasSubstr("\"D:" + std::string(258, 'x') + '"')));
}

TEST_F(Monitor, ARecordOfAnotherLengthIsSkipped) {
    FileEvent event = EventOf();
    for (const int length : {5191, 0, -2}) {
        event.length = length;
        m_agent.driver.Post(event);
        m_log.Await("mon_thread recv length mismatch " + std::to_string(length) + "(5192)");
    }
    EXPECT_THAT(Ask(), IsBlocked());
}

// The stand-in shares our compiler, so what it throws stands for a failure of our own there.
TEST_F(Monitor, AfterAnExceptionOfOursTheVerdictSoFarIsSentAndTheRecordGivenBack) {
    const std::pair<Call, std::int32_t> cases[] = {{Call::DecodeEvent, 0},
                                                   {Call::GetProcessInfo, 0},
                                                   {Call::ToDosPath, 0},
                                                   {Call::Publish, 1}};
    for (const auto& c : cases) {
        m_agent.Intercept([&](Call call) {
            if (call == c.first) throw std::runtime_error("thrown by GCC-built code");
            return true;
        });
        EXPECT_EQ(Ask().verdict, c.second);
        m_agent.Fail({});
    }
    EXPECT_THAT(Ask(), IsBlocked());
}

}  // namespace
