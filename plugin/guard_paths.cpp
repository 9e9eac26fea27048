#include "plugin/guard_paths.h"

#include <windows.h>

#include <algorithm>

#include "common/ascii.h"
#include "common/owner.h"
#include "common/text.h"

namespace {

void AppendUserTempFolders(std::vector<std::wstring>& paths) {
    WIN32_FIND_DATAW entry{};
    HANDLE first = FindFirstFileW(L"C:\\Users\\*.*", &entry);
    if (first == INVALID_HANDLE_VALUE) return;

    const Owner<HANDLE, FindClose> search(first);
    do {
        const std::wstring name(TextIn(entry.cFileName));
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && name != L"." && name != L"..") {
            paths.push_back(L"C:\\Users\\" + name + L"\\AppData\\Local\\Temp");
        }
    } while (FindNextFileW(search.get(), &entry));
}

// An empty path is never found, not even among empty entries.
auto FindPath(const std::vector<std::wstring>& paths, std::wstring_view path) {
    if (path.empty()) return paths.end();
    return std::find_if(paths.begin(), paths.end(),
                        [path](std::wstring_view entry) { return EqualsNoCase(entry, path); });
}

}  // namespace

void GuardPathLists::BuildBasePathList(const char* installDir) {
    if (!installDir) return;

    m_basePaths.push_back(FromUtf8(installDir));
    m_basePaths.emplace_back(L"C:\\ProgramData\\vrn\\fbk");
    m_basePaths.emplace_back(L"C:\\Windows\\Temp");
    AppendUserTempFolders(m_basePaths);
}

void GuardPathLists::AddGuardPath(const char* path) {
    if (!path) return;

    std::wstring wide = FromUtf8(path);
    const std::lock_guard lock(m_pathsMutex);
    if (FindPath(m_addedPaths, wide) == m_addedPaths.end()) m_addedPaths.push_back(std::move(wide));
}

void GuardPathLists::RemoveGuardPath(const char* path) {
    if (!path) return;

    const std::wstring wide = FromUtf8(path);
    const std::lock_guard lock(m_pathsMutex);
    const auto found = FindPath(m_addedPaths, wide);
    if (found != m_addedPaths.end()) m_addedPaths.erase(found);
}

std::vector<std::wstring> GuardPathLists::AddedPaths() const {
    const std::lock_guard lock(m_pathsMutex);
    return m_addedPaths;
}
