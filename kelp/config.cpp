#include "kelp/config.h"

#include <cstdlib>

#include "common/files.h"
#include "common/host_process.h"
#include "common/saturate.h"
#include "kelp/levels.h"

namespace {

KelpLevel ParseLevel(std::string_view name) {
    for (const LevelRow& row : kLevels) {
        if (row.name == name) return row.level;
    }
    return KelpLevel::Info;
}

// Reads like atoi, except that a number out of range saturates.
std::int32_t ParseNumber(std::string_view text) {
    return SaturateToInt32(std::strtoll(std::string(text).c_str(), nullptr, 10));
}

void ApplySetting(std::string_view setting, KelpConfig& config) {
    const auto pieces = SplitAnyOf(setting, ":");
    if (pieces.size() != 2) return;

    const std::string_view key = pieces[0];
    const std::string_view value = pieces[1];
    if (key == "level") {
        config.level = ParseLevel(value);
    } else if (key == "maxFileSize") {
        config.maxFileSize = SaturateToInt32(MebibytesToBytes(ParseNumber(value)));
    } else if (key == "maxBackupIndex") {
        config.maxBackupIndex = ParseNumber(value);
    }
}

}  // namespace

void KelpReadConfig(const char* name, KelpConfig& config) {
    config = KelpConfig();
    if (!name || !*name) return;

    const std::string content = ReadWholeFileW(GetHostExeNameAndDir().directory + L"\\kelp.ini");
    for (std::string_view line : SplitAnyOf(content, "\n")) {
        if (line.back() == '\r') line.remove_suffix(1);

        const auto tokens = SplitAnyOf(line, "= ");
        if (tokens.empty() || tokens.front() != name) continue;
        for (std::size_t i = 1; i < tokens.size(); ++i) ApplySetting(tokens[i], config);
    }
}

HostExeNameAndDir GetHostExeNameAndDir() {
    const std::wstring path = GetHostExePathW();
    const std::size_t separator = path.rfind(L'\\');
    if (separator == std::wstring::npos) return {path, path};
    return {path.substr(separator + 1), path.substr(0, separator)};
}

std::vector<std::string_view> SplitAnyOf(std::string_view text, std::string_view delimiters) {
    std::vector<std::string_view> tokens;
    std::size_t begin = text.find_first_not_of(delimiters);
    while (begin != std::string_view::npos) {
        const std::size_t end = text.find_first_of(delimiters, begin);
        tokens.push_back(text.substr(begin, end - begin));
        begin = text.find_first_not_of(delimiters, end);
    }
    return tokens;
}

std::string ReadWholeFileW(const std::wstring& path) {
    std::FILE* stream = nullptr;
    if (_wfopen_s(&stream, path.c_str(), L"rb") != 0) return {};
    const UniqueFile file(stream);
    return ReadToEnd(file.get());
}
