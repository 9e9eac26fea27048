#include <gmock/gmock.h>

#include "common/files.h"
#include "plugin/agent_directories.h"
#include "plugin/directory_tree.h"
#include "plugin/tarn_watch.h"
#include "tests/support/deep_json.h"
#include "tests/support/scratch.h"

namespace {

namespace fs = std::filesystem;

constexpr char kDefault[] = R"(C:\Program Files\vrn)";
constexpr wchar_t kUninstallKey[] = LR"(SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\vrn)";

TEST(AgentRoot, TheVariableComesBeforeTheRegistryUnlessItIsEmpty) {
    ScratchMachineKey registry;
    const ScopedVariable empty(L"AGENT_ROOT_DIR", L"");
    EXPECT_EQ(GetAgentRootDir(), kDefault);

    registry.Set(kUninstallKey, L"InstallPath", REG_SZ, L"E:", 6);
    EXPECT_EQ(GetAgentRootDir(), "E:");

    const ScopedVariable root(L"AGENT_ROOT_DIR", L"D:\\代理\\");
    EXPECT_EQ(GetPolicyFilePath("threat"), "D:\\代理\\/policy/threat");
}

TEST(AgentRoot, OnlyASoundStringCountsAsTheInstallPath) {
    const struct {
        const char* name;
        DWORD type;
        std::wstring text;
        std::size_t bytes;
        std::string expected;
    } cases[] = {
        {"not ASCII", REG_SZ, L"D:\\代理", 12, "D:\\代理"},
        {"not expanded", REG_EXPAND_SZ, L"%OS%", 10, "%OS%"},
        {"the longest", REG_SZ, std::wstring(259, L'a'), 520, std::string(259, 'a')},
        {"too long", REG_SZ, std::wstring(260, L'a'), 522, ""},
        {"not terminated", REG_SZ, L"abc", 6, ""},
        {"an odd size", REG_SZ, std::wstring(L"abc\0", 4), 9, ""},
        {"no data", REG_SZ, L"", 0, ""},
        {"another type", REG_DWORD, L"a", 4, ""},
    };
    ScratchMachineKey registry;
    for (const auto& c : cases) {
        registry.Set(kUninstallKey, L"InstallPath", c.type, c.text, c.bytes);
        EXPECT_EQ(ReadInstallPathFromRegistry(), c.expected) << c.name;
    }
}

TEST(InstallDir, AnythingButAStringInOneObjectGivesTheDefault) {
    const ScratchPath config(AgentRoot() / "conf/agent.cfg");
    EXPECT_EQ(TarnWatch::GetInstallDir(), kDefault);

    WriteBytes(config.Path(), R"({"other": 1, "installdir": "D:\\代理"} )");
    EXPECT_EQ(TarnWatch::GetInstallDir(), "D:\\代理");

    const std::string unusable[] = {
        "",
        R"({"installdir": ""})",
        R"({"installdir": 5})",
        R"({"installDir": "D:"})",
        R"(["installdir"])",
        R"({"installdir": "D:"} {})",
        R"({"installdir": "D:" /* comment */})",
        R"({"installdir": )" + DeepArray() + "}",
    };
    for (const std::string& text : unusable) {
        WriteBytes(config.Path(), text);
        EXPECT_EQ(TarnWatch::GetInstallDir(), kDefault) << text.substr(0, 50);
    }
}

TEST(DirectoryTree, MissingLevelsAreMadeAndFilesInTheWayGo) {
    const ScratchFolder folder;
    const fs::path file = folder.Path() / "b";
    WriteBytes(file, "in the way");
    SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY);

    const fs::path tree = file / "c" / "d";
    EXPECT_TRUE(CreateDirectoryTree((tree.native() + L"\\").c_str(), nullptr));
    EXPECT_TRUE(fs::is_directory(tree));
    EXPECT_TRUE(CreateDirectoryTree(tree.c_str(), nullptr));
}

TEST(DirectoryTree, AFileThatWillNotGoIsAFailure) {
    const ScratchFolder folder;
    const fs::path file = folder.Path() / "held";
    const UniqueFile held = OpenFileUtf8(file.u8string(), true, false);

    EXPECT_FALSE(CreateDirectoryTree(file.c_str(), nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
}

TEST(DirectoryTree, PathsUpTo260CharactersAreTakenWhole) {
    EXPECT_FALSE(CreateDirectoryTree(nullptr, nullptr));
    EXPECT_FALSE(CreateDirectoryTree(L"", nullptr));

    const ScratchFolder folder;
    std::wstring path = (folder.Path() / "level" / "").native();
    for (const std::size_t length : {259U, 260U}) {
        path.resize(length, L'x');
        EXPECT_TRUE(CreateDirectoryTree(path.c_str(), nullptr));
        EXPECT_TRUE(RemoveDirectoryW(path.c_str())) << length;
    }

    path.resize(261, L'x');
    EXPECT_FALSE(CreateDirectoryTree(path.c_str(), nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BUFFER_OVERFLOW));
}

}  // namespace
