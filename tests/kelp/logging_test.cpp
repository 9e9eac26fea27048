// A logger lasts as long as the process, so each test has module names of its own.
#include <windows.h>

#include <gmock/gmock.h>

#include <future>
#include <regex>
#include <thread>

#include "kelp/config.h"
#include "kelp/public/kelpger.h"
#include "kelp/setup.h"
#include "tests/support/scratch.h"

namespace {

namespace fs = std::filesystem;
using namespace testing;

// What stands in each line between the prefix and the closing blank.
std::vector<std::string> MessagesIn(const fs::path& file) {
    const std::string content = ReadBytes(file);
    std::vector<std::string> messages;
    for (const std::string_view line : SplitAnyOf(content, "\r\n")) {
        const std::size_t begin = line.find(']', line.find("[T:")) + 1;
        messages.emplace_back(line.substr(begin, line.size() - begin - 1));
    }
    return messages;
}

class Logging : public Test {
protected:
    Logging() { fs::create_directory(m_logs); }
    ~Logging() override { KelpShutdown(); }

    std::vector<std::string> Messages(const fs::path& file) const {
        return MessagesIn(m_logs / file);
    }

    const ScratchFolder m_root;
    const fs::path m_logs = m_root.Path() / "log";
    const ScopedVariable m_rootVariable{L"AGENT_ROOT_DIR", m_root.Path().c_str()};
    const ScratchPath m_ini{ExeFolder() / "kelp.ini"};
};

TEST_F(Logging, ARecordHasAWholeTimestampTheIdentifiersAndTheMessage) {
    WriteBytes(m_logs / "layout.log", "earlier\r\n");
    KelpPrintfA("layout", KelpLevel::Info, "size:[%d] %s", 5, "text");

    const std::string identifiers = "\\[P:" + std::to_string(GetCurrentProcessId()) +
                                    "\\]\\[T:" + std::to_string(GetCurrentThreadId()) + "\\]";
    const std::regex expected(R"(earlier\r\n\d{8} \d\d:\d\d:\d\d )" + identifiers +
                              R"(size:\[5\] text \r\n)");
    const std::string content = ReadBytes(m_logs / "layout.log");
    EXPECT_TRUE(std::regex_match(content, expected)) << content;
}

TEST_F(Logging, WideFormatsTakeWideStringsAndEmptyMessagesLeaveThePrefix) {
    KelpPrintfW(L"wide", KelpLevel::Info, L"evid:[%d] path:[%s]", -9, L"C:\\www");
    KelpPrintfA("wide", KelpLevel::Info, "%s", "");
    KelpT(L"wide", KelpLevel::Info, nullptr);
    EXPECT_THAT(Messages("wide.log"), ElementsAre("evid:[-9] path:[C:\\www]", "", ""));
}

TEST_F(Logging, OnlyKnownLevelsFromTheConfiguredOneUpAreWritten) {
    WriteBytes(m_ini.Path(), "\xD6\xD0=level:warn");  // U+4E2D in code page 936
    KelpT(L"中", static_cast<KelpLevel>(450), L"unknown");
    EXPECT_TRUE(fs::exists(m_logs / L"中.log"));

    for (int level = 100; level <= 700; level += 100) {
        KelpPrintfA("中", static_cast<KelpLevel>(level), "%d", level);
    }
    EXPECT_THAT(Messages(L"中.log"), ElementsAre("400", "500", "600"));
}

TEST_F(Logging, TheModuleNamesTheFile) {
    KelpT(L"a", KelpLevel::Info, L"plain");
    KelpT(L"a.b.c", KelpLevel::Info, L"dotted");
    KelpT(L".hidden", KelpLevel::Info, L"lost");
    KelpPrintfW(L"", KelpLevel::Info, L"lost");
    KelpPrintfA("", KelpLevel::Info, "empty");
    KelpPrintfW(nullptr, KelpLevel::Info, L"null");

    EXPECT_THAT(Messages("a.log"), ElementsAre("plain"));
    EXPECT_THAT(Messages("a.b.log"), ElementsAre("dotted"));
    EXPECT_THAT(Messages("kelp_tests.log"), ElementsAre("empty", "null"));
    EXPECT_EQ(std::distance(fs::directory_iterator(m_logs), {}), 3);
}

TEST_F(Logging, WithoutTheRootVariableTheFileLiesBesideTheHost) {
    const ScopedVariable unset(L"AGENT_ROOT_DIR", nullptr);
    const ScratchPath file(ExeFolder() / "beside.log");
    KelpT(L"beside", KelpLevel::Info, L"here");
    KelpShutdown();
    EXPECT_THAT(MessagesIn(file.Path()), ElementsAre("here"));
}

TEST_F(Logging, AMissingFolderIsNotMade) {
    fs::remove(m_logs);
    EXPECT_EQ(KelpSetup(L"homeless", nullptr), 0);
    KelpT(L"homeless", KelpLevel::Info, L"lost");
    EXPECT_FALSE(fs::exists(m_logs));
}

TEST_F(Logging, SetUpRefusesEmptyArgumentsAndKeepsTheFirstFile) {
    EXPECT_EQ(KelpSetup(L"", nullptr), 1);
    EXPECT_EQ(KelpSetup(L"explicit", L""), 1);
    EXPECT_EQ(KelpSetup(L"explicit", (m_logs / "first.txt").c_str()), 0);
    EXPECT_EQ(KelpSetup(L"explicit", (m_logs / "second.txt").c_str()), 0);

    KelpT(L"explicit", KelpLevel::Info, L"once");
    EXPECT_THAT(Messages("first.txt"), ElementsAre("once"));
    EXPECT_FALSE(fs::exists(m_logs / "second.txt"));
}

TEST_F(Logging, AMessageIsWrittenWholeOrNotAtAll) {
    for (const std::size_t length : {510U, 511U, 512U, 2097150U, 2097151U}) {
        KelpPrintfA("long", KelpLevel::Info, "%s", std::string(length, 'a').c_str());
        KelpPrintfW(L"long", KelpLevel::Info, L"%s", std::wstring(length, L'w').c_str());
    }
    std::vector<std::size_t> lengths;
    for (const std::string& message : Messages("long.log")) lengths.push_back(message.size());
    EXPECT_THAT(lengths, ElementsAre(510, 510, 511, 511, 512, 512, 2097150, 2097150));
}

TEST_F(Logging, TextIsInCodePage936AndWhatThatLacksIsReplacedAlsoAfterARoll) {
    WriteBytes(m_ini.Path(), "rolled=maxFileSize:0 maxBackupIndex:2");
    const std::wstring filler(110'000, L'中');  // Two bytes each: more than the smallest limit.
    std::string encodedFiller;
    for (std::size_t i = 0; i < filler.size(); ++i) encodedFiller += "\xD6\xD0";

    for (int round = 0; round < 4; ++round) {
        if (round > 0) KelpT(L"rolled", KelpLevel::Info, filler.c_str());
        KelpPrintfA("rolled", KelpLevel::Info, "%d 中文 한", round);
        KelpT(L"rolled", KelpLevel::Info, L"<\xD800>");
    }

    EXPECT_THAT(Messages("rolled.log"), ElementsAre("3 \xD6\xD0\xCE\xC4 ?", "<?>"));
    EXPECT_THAT(Messages("rolled.log.1"), ElementsAre(StartsWith("2 "), "<?>", encodedFiller));
    EXPECT_THAT(Messages("rolled.log.2"), ElementsAre(StartsWith("1 "), "<?>", encodedFiller));
    EXPECT_FALSE(fs::exists(m_logs / "rolled.log.3"));
}

TEST_F(Logging, ThreadsRacingOnTheFirstRecordShareOneAppender) {
    for (int round = 0; round < 20; ++round) {
        const std::string module = "race" + std::to_string(round);
        std::promise<void> go;
        std::vector<std::thread> threads(4);
        const std::shared_future<void> started = go.get_future();
        for (std::size_t i = 0; i < threads.size(); ++i) {
            threads[i] = std::thread([&module, started, i] {
                started.wait();
                KelpPrintfA(module.c_str(), KelpLevel::Info, "%d", static_cast<int>(i));
            });
        }
        go.set_value();
        for (std::thread& thread : threads) thread.join();

        EXPECT_THAT(Messages(module + ".log"), UnorderedElementsAre("0", "1", "2", "3"));
    }
}

TEST_F(Logging, AfterShutdownOnlyNewModulesWrite) {
    KelpT(L"old", KelpLevel::Info, L"before");
    KelpShutdown();
    KelpT(L"old", KelpLevel::Info, L"after");
    KelpT(L"new", KelpLevel::Info, L"after");

    EXPECT_THAT(Messages("old.log"), ElementsAre("before"));
    EXPECT_THAT(Messages("new.log"), ElementsAre("after"));
}

}  // namespace
