#include "tests/support/scratch.h"

#include <windows.h>

#include <fstream>
#include <iterator>

#include "common/host_process.h"

namespace fs = std::filesystem;

fs::path ExeFolder() {
    return fs::path(GetHostExePathW()).parent_path();
}

void WriteBytes(const fs::path& path, std::string_view bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream file(path, std::ios::binary);
    file.exceptions(std::ios::failbit | std::ios::badbit);
    file << bytes;
}

std::string ReadBytes(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

ScratchPath::ScratchPath(fs::path path) : m_path(std::move(path)) {
    fs::remove_all(m_path);
}

ScratchPath::~ScratchPath() {
    std::error_code ignored;
    fs::remove_all(m_path, ignored);
}

ScratchFolder::ScratchFolder() : ScratchPath(ExeFolder() / L"scratch-données-目录") {
    fs::create_directories(Path());
}

ScopedVariable::ScopedVariable(const wchar_t* name, const wchar_t* value)
    : m_name(name), m_previous(ReadEnvironment(name)) {
    SetEnvironmentVariableW(name, value);
}

ScopedVariable::~ScopedVariable() {
    SetEnvironmentVariableW(m_name, m_previous ? m_previous->c_str() : nullptr);
}
