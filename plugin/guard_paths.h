#pragma once

#include <mutex>
#include <string>
#include <vector>

// Two lists of directories that the plugin keeps for the agent. No verdict depends on them.
// Paths are given in UTF-8, and a null one is ignored.
class GuardPathLists {
public:
    // Appends the install directory, two system folders and each user's temporary folder.
    void BuildBasePathList(const char* installDir);

    // Safe to call from any thread. Paths that differ only in ASCII case count as the same.
    void AddGuardPath(const char* path);
    void RemoveGuardPath(const char* path);

    const std::vector<std::wstring>& BasePaths() const { return m_basePaths; }
    std::vector<std::wstring> AddedPaths() const;

private:
    std::vector<std::wstring> m_basePaths;
    mutable std::mutex m_pathsMutex;
    std::vector<std::wstring> m_addedPaths;  // guarded by m_pathsMutex
};
