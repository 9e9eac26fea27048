#include "plugin/guard_paths.h"

#include <gmock/gmock.h>

#include "tests/support/scratch.h"

namespace {

using namespace testing;

TEST(GuardPaths, AddedPathsAreUniqueRegardlessOfAsciiCaseAndKeepTheirOrder) {
    GuardPathLists lists;
    for (const char* path : {"A", "C:\\Web", "c:\\WEB", "é", "É", "", ""}) lists.AddGuardPath(path);
    lists.AddGuardPath(nullptr);
    EXPECT_THAT(lists.AddedPaths(), ElementsAre(L"A", L"C:\\Web", L"é", L"É", L"", L""));

    for (const char* path : {"c:\\web", "É", "never added", ""}) lists.RemoveGuardPath(path);
    lists.RemoveGuardPath(nullptr);
    EXPECT_THAT(lists.AddedPaths(), ElementsAre(L"A", L"é", L"", L""));
}

TEST(GuardPaths, EachBuildAppendsTheFixedFoldersAndOneForEachUser) {
    const ScratchPath user(L"C:\\Users\\TarnWatch测试");
    const ScratchPath file(L"C:\\Users\\TarnWatchTest.ini");
    std::filesystem::create_directory(user.Path());
    WriteBytes(file.Path(), "");

    GuardPathLists lists;
    lists.BuildBasePathList(nullptr);
    lists.BuildBasePathList("D:\\代理");
    const std::vector<std::wstring> once = lists.BasePaths();
    ASSERT_GE(once.size(), 4U);
    EXPECT_THAT(std::vector(once.begin(), once.begin() + 3),
                ElementsAre(L"D:\\代理", L"C:\\ProgramData\\vrn\\fbk", L"C:\\Windows\\Temp"));

    const auto tempOf = [](const std::wstring& home) { return home + L"\\AppData\\Local\\Temp"; };
    EXPECT_THAT(once, Contains(tempOf(user.Path())));
    EXPECT_THAT(
        once,
        Each(Not(AnyOf(tempOf(file.Path()), tempOf(L"C:\\Users\\."), tempOf(L"C:\\Users\\..")))));

    lists.BuildBasePathList("D:\\代理");
    EXPECT_THAT(lists.BasePaths(), SizeIs(2 * once.size()));
}

}  // namespace
