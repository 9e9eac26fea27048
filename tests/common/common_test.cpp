#include <windows.h>

#include <gmock/gmock.h>

#include "common/ascii.h"
#include "common/files.h"
#include "common/host_process.h"
#include "common/text.h"
#include "tests/support/scratch.h"

namespace {

using namespace testing;

TEST(Text, ConvertsBothWaysInTheGivenCodePage) {
    const struct {
        const wchar_t* wide;
        const char* narrow;
        unsigned codePage;
    } cases[] = {
        {L"", "", CP_UTF8},
        {L"é目\xD83D\xDE00", "\xC3\xA9\xE7\x9B\xAE\xF0\x9F\x98\x80", CP_UTF8},
        {L"a中文", "a\xD6\xD0\xCE\xC4", 936},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WideToNarrow(c.wide, c.codePage), c.narrow);
        EXPECT_EQ(NarrowToWide(c.narrow, c.codePage), c.wide);
    }
}

TEST(Text, NullTextAndAnUnknownCodePageGiveNothing) {
    EXPECT_EQ(WideToNarrow(nullptr, CP_UTF8), "");
    EXPECT_EQ(NarrowToWide(nullptr, CP_UTF8), L"");
    EXPECT_EQ(WideToNarrow(L"a", 12345), "");
    EXPECT_EQ(NarrowToWide("a", 12345), L"");
}

TEST(Ascii, PrefixesMatchAsTheCRuntimeComparesThemInTheCLocale) {
    // Pairs that differ only in the case bit, of which just the first are letters.
    constexpr std::string_view kBytes = "aAzZ@`[{\\|\xC3\xE3";
    for (std::size_t at = 0; at < 19; ++at) {
        for (const char inText : kBytes) {
            for (const char inPrefix : kBytes) {
                std::string text = "c:/windows/system32/a.exe";
                std::string prefix = "C:/WINDOWS/System32";
                text[at] = inText;
                prefix[at] = inPrefix;
                const bool expected = _strnicmp(text.c_str(), prefix.c_str(), prefix.size()) == 0;
                ASSERT_EQ(StartsWithNoCase<char>(text, prefix), expected) << text << ' ' << prefix;
            }
        }
    }
    EXPECT_TRUE(EqualsNoCase<wchar_t>(L"C:/目录/A", L"c:/目录/a"));
    EXPECT_FALSE(EqualsNoCase<wchar_t>(L"C:/目录/A", L"c:/目录/\x2041"));
}

TEST(Files, EveryByteIsReadWhateverTheSize) {
    const ScratchFolder folder;
    const auto path = folder.Path() / "data";
    for (const std::size_t size : {0U, 1U, 1024U, 2500U}) {
        std::string bytes;
        while (bytes.size() < size) bytes += "a\r\n\0\x1A"[bytes.size() % 5];
        WriteBytes(path, bytes);
        EXPECT_EQ(ReadWholeFile(path.u8string().c_str()), bytes) << size;
    }
}

TEST(Files, WhatCannotBeReadGivesNothing) {
    const ScratchFolder folder;
    EXPECT_EQ(ReadWholeFile(""), "");
    EXPECT_EQ(ReadWholeFile((folder.Path() / "missing").u8string().c_str()), "");
    EXPECT_EQ(ReadWholeFile(folder.Path().u8string().c_str()), "");

    const UniqueFile writeOnly = OpenFileUtf8((folder.Path() / "out").u8string(), true, false);
    EXPECT_EQ(ReadToEnd(writeOnly.get()), "");
}

TEST(Files, WritersTruncateOrAppendAndShutOutOnlyOtherWriters) {
    const ScratchFolder folder;
    const std::string path = (folder.Path() / "data").u8string();
    WriteBytes(folder.Path() / "data", "old");

    const UniqueFile reader = OpenFileUtf8(path, false, false);
    std::fputs("one\n", OpenFileUtf8(path, true, false).get());
    std::fputs("two", OpenFileUtf8(path, true, true).get());

    const UniqueFile writer = OpenFileUtf8(path, true, true);
    EXPECT_EQ(OpenFileUtf8(path, true, true), nullptr);
    EXPECT_EQ(ReadWholeFile(path.c_str()), "one\ntwo");
}

TEST(HostProcess, ThePathHasForwardSlashesAndTheDirectoryNoTrailingOne) {
    EXPECT_THAT(GetHostExePath(false), EndsWith("/common_tests-代理/app/bin"));
    EXPECT_EQ(GetHostExePath(true), GetHostExePath(false) + "/common_tests.exe");
}

TEST(HostProcess, AVariableMayBeUnsetEmptyOrLong) {
    EXPECT_EQ(ReadEnvironment(L"TARNWATCH_TEST"), std::nullopt);
    for (const std::size_t length : {0U, 259U, 260U, 5000U}) {
        const std::wstring value(length, L'目');
        const ScopedVariable variable(L"TARNWATCH_TEST", value.c_str());
        EXPECT_EQ(ReadEnvironment(L"TARNWATCH_TEST"), value);
    }
}

}  // namespace
