// Files, environment variables and registry values that last as long as one test.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/owner.h"
#include "tools/agent/agent_folder.h"

// Writes a file, making its folders as needed.
void WriteBytes(const std::filesystem::path& path, std::string_view bytes);
std::string ReadBytes(const std::filesystem::path& path);

// A path at which there is nothing when this is made, nor after it is destroyed.
class ScratchPath {
public:
    explicit ScratchPath(std::filesystem::path path);
    ScratchPath(const ScratchPath&) = delete;
    ScratchPath& operator=(const ScratchPath&) = delete;
    ~ScratchPath();

    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// An empty folder with non-ASCII characters in its name.
class ScratchFolder : public ScratchPath {
public:
    ScratchFolder();
};

// Sets an environment variable, or removes it if `value` is null.
class ScopedVariable {
public:
    ScopedVariable(const wchar_t* name, const wchar_t* value);
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;
    ~ScopedVariable();

private:
    const wchar_t* m_name;
    std::optional<std::wstring> m_previous;
};

// Shows this process an empty HKEY_LOCAL_MACHINE in place of the machine's.
class ScratchMachineKey {
public:
    ScratchMachineKey();
    ScratchMachineKey(const ScratchMachineKey&) = delete;
    ScratchMachineKey& operator=(const ScratchMachineKey&) = delete;
    ~ScratchMachineKey();

    // Stores the first `bytes` bytes of `text` and its terminator.
    void Set(const wchar_t* key, const wchar_t* name, DWORD type, const std::wstring& text,
             std::size_t bytes);

    // Moves the common application-data folder. Wine looks that up anew each time.
    void SetCommonAppData(const std::filesystem::path& folder);

private:
    std::wstring m_name;
    Owner<HKEY, RegCloseKey> m_key;
};
