/*
 * Prepares files, environment variables and registry keys for a test, and undoes them in the
 * destructor of the object that made them. ScratchPath clears its path at both ends, so leftovers
 * of a run that was cut short do not reach the next one.
 */
#include "tests/support/scratch.h"

#include <windows.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "common/host_process.h"

namespace fs = std::filesystem;

namespace {

Owner<HKEY, RegCloseKey> CreateVolatileKey(HKEY parent, const wchar_t* name) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(parent, name, 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr,
                        &key, nullptr) != ERROR_SUCCESS) {
        throw std::runtime_error("cannot create a registry key");
    }
    return Owner<HKEY, RegCloseKey>(key);
}

}  // namespace

void WriteBytes(const fs::path& path, std::string_view bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream file(path, std::ios::binary);
    // Setting the mask throws at once if the open has already failed.
    file.exceptions(std::ios::failbit | std::ios::badbit);
    file << bytes;
}

std::string ReadBytes(const fs::path& path) {
    // A file that cannot be opened reads as an empty string.
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

ScratchPath::ScratchPath(fs::path path) : m_path(std::move(path)) {
    fs::remove_all(m_path);
}

ScratchPath::~ScratchPath() {
    // With an error code remove_all reports failure without throwing, which a destructor must not
    // do.
    std::error_code ignored;
    fs::remove_all(m_path, ignored);
}

ScratchFolder::ScratchFolder() : ScratchPath(ExeFolder() / L"scratch-données-目录") {
    fs::create_directories(Path());
}

// Only the pointer to the name is kept, so the name must outlive this object.
ScopedVariable::ScopedVariable(const wchar_t* name, const wchar_t* value)
    : m_name(name), m_previous(ReadEnvironment(name)) {
    SetEnvironmentVariableW(name, value);
}

ScopedVariable::~ScopedVariable() {
    SetEnvironmentVariableW(m_name, m_previous ? m_previous->c_str() : nullptr);
}

ScratchMachineKey::ScratchMachineKey()
    : m_name(L"Software\\TarnWatchTest" + std::to_wstring(GetCurrentProcessId())),
      m_key(CreateVolatileKey(HKEY_CURRENT_USER, m_name.c_str())) {
    RegOverridePredefKey(HKEY_LOCAL_MACHINE, m_key.get());
}

ScratchMachineKey::~ScratchMachineKey() {
    // The real hive comes back before the tree that stood in for it is deleted.
    RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
    RegDeleteTreeW(HKEY_CURRENT_USER, m_name.c_str());
}

// The size is in bytes, so a test can leave the terminator out: for "ab", 6 bytes include it and 4
// do not.
void ScratchMachineKey::Set(const wchar_t* key, const wchar_t* name, DWORD type,
                            const std::wstring& text, std::size_t bytes) {
    // The junk keeps the system from finding a terminator beyond `bytes` and storing that too.
    std::string data(reinterpret_cast<const char*>(text.c_str()), bytes);
    data += "junk";
    RegSetValueExW(CreateVolatileKey(m_key.get(), key).get(), name, 0, type,
                   reinterpret_cast<const BYTE*>(data.data()), static_cast<DWORD>(bytes));
}

void ScratchMachineKey::SetCommonAppData(const fs::path& folder) {
    for (const std::wstring key : {L"User Shell Folders", L"Shell Folders"}) {
        Set((LR"(Software\Microsoft\Windows\CurrentVersion\Explorer\)" + key).c_str(),
            L"Common AppData", REG_SZ, folder, (folder.native().size() + 1) * sizeof(wchar_t));
    }
}
