#include "common/files.h"

#include <share.h>

#include <array>
#include <cerrno>

#include "common/text.h"

UniqueFile OpenFileUtf8(const std::string& path, bool write, bool append) {
    const std::wstring widePath = FromUtf8(path);
    if (widePath.empty()) {
        errno = ENOENT;
        return nullptr;
    }
    if (!write) return UniqueFile(_wfsopen(widePath.c_str(), L"rb", _SH_DENYNO));
    return UniqueFile(_wfsopen(widePath.c_str(), append ? L"ab" : L"wb", _SH_DENYWR));
}

std::string ReadToEnd(std::FILE* file) {
    if (!file) return {};

    std::string content;
    std::array<char, 1024> chunk{};
    while (const std::size_t count = std::fread(chunk.data(), 1, chunk.size(), file)) {
        content.append(chunk.data(), count);
    }
    if (std::ferror(file)) return {};
    return content;
}

std::string ReadWholeFile(const char* path) {
    return ReadToEnd(OpenFileUtf8(path, /*write=*/false, /*append=*/false).get());
}
