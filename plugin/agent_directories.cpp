#include "plugin/agent_directories.h"

#include <windows.h>

#include <array>

#include "common/files.h"
#include "common/host_process.h"
#include "common/owner.h"
#include "common/text.h"
#include "plugin/tarn_watch.h"

namespace {

constexpr wchar_t kUninstallKey[] = LR"(SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\vrn)";

std::string OrDefaultDirectory(const std::string& directory) {
    return directory.empty() ? R"(C:\Program Files\vrn)" : directory;
}

}  // namespace

std::string GetAgentRootDir() {
    const std::string root = ToUtf8(ReadEnvironment(kAgentRootVariable).value_or(L""));
    return root.empty() ? OrDefaultDirectory(ReadInstallPathFromRegistry()) : root;
}

std::string ReadInstallPathFromRegistry() {
    HKEY opened = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kUninstallKey, 0, KEY_READ, &opened) != ERROR_SUCCESS) {
        return {};
    }
    const Owner<HKEY, RegCloseKey> key(opened);

    std::array<wchar_t, MAX_PATH> value{};
    DWORD type = REG_NONE;
    DWORD bytes = sizeof value;
    if (RegQueryValueExW(key.get(), L"InstallPath", nullptr, &type,
                         reinterpret_cast<BYTE*>(value.data()), &bytes) != ERROR_SUCCESS) {
        return {};
    }

    // The registry stores whatever bytes it was given, whichever type they claim to be.
    if (type != REG_SZ && type != REG_EXPAND_SZ) return {};
    if (bytes == 0 || bytes % sizeof(wchar_t) != 0) return {};
    if (value[bytes / sizeof(wchar_t) - 1] != L'\0') return {};
    return ToUtf8(TextIn(value));
}

std::string GetPolicyFilePath(const char* name) {
    return GetAgentRootDir() + "/policy/" + name;
}

std::string TarnWatch::GetInstallDir() {
    const std::string path = GetHostExePath(/*fullPath=*/false) + "/../../conf/agent.cfg";
    const JsonDocument config = JsonDocument::Parse(ReadWholeFile(path.c_str()));
    return OrDefaultDirectory(GetJsonString(config.Root(), "installdir"));
}
