// Files and directory trees that the policy exempts.
#include <algorithm>

#include "common/ascii.h"
#include "common/text.h"
#include "plugin/log.h"
#include "plugin/tarn_watch.h"

namespace {

using boost::filesystem::path;

// Boost would convert narrow text in the ANSI code page, so it only ever gets wide text.
path ToStoredForm(std::string_view utf8) {
    path stored(FromUtf8(utf8));
    stored.make_preferred();
    return stored;
}

// A list that is missing is empty.
StringSet ReadList(const Json::object_t& whitePaths, const char* key) {
    const auto list = whitePaths.find(key);
    return list == whitePaths.end() ? StringSet() : list->second.get<StringSet>();
}

void InsertEntry(std::set<path>& paths, const std::string& entry) {
    if (!StartsWithLetter(entry)) return;
    try {
        paths.insert(ToStoredForm(entry));
    } catch (const std::exception& error) {
        LOG_ERROR("the whitePaths path insert failed, cause[%s] path:[%s]", error.what(),
                  entry.c_str());
    }
}

}  // namespace

// The lock is held throughout, so that the monitor never sees half of a policy's paths.
void TarnWatch::LoadWhitePaths(const Json& webShell) {
    const std::lock_guard lock(m_whitePathsMutex);
    m_whiteDirPaths.clear();
    m_whiteFilePaths.clear();

    const Json* member = FindMember(webShell, "whitePaths");
    if (!member) return;

    const auto& whitePaths = member->get_ref<const Json::object_t&>();
    const StringSet files = ReadList(whitePaths, "filePaths");
    const StringSet directories = ReadList(whitePaths, "dirPaths");
    for (const std::string& file : files) InsertEntry(m_whiteFilePaths, file);
    for (const std::string& directory : directories) {
        InsertEntry(m_whiteDirPaths, EndsWithSeparator(directory) ? directory : directory + '\\');
    }
    LOG_INFO("real filePaths size:[%d] real dirPaths size:[%d]", CountOf(m_whiteFilePaths),
             CountOf(m_whiteDirPaths));
}

bool TarnWatch::MatchPathsWhitelist(const path& eventPath) {
    // Entries have come through UTF-8. Once the event's path has too, comparing UTF-16 gives the
    // same answers as comparing UTF-8 would, and no entry needs converting.
    const path stored = ToStoredForm(ToUtf8(eventPath.native()));
    const std::wstring_view text = stored.native();
    const auto isAbove = [text](const path& directory) {
        return StartsWithNoCase<wchar_t>(text, directory.native());
    };
    const auto isSame = [text](const path& file) {
        return EqualsNoCase<wchar_t>(text, file.native());
    };

    const std::lock_guard lock(m_whitePathsMutex);
    return std::any_of(m_whiteDirPaths.begin(), m_whiteDirPaths.end(), isAbove) ||
           std::any_of(m_whiteFilePaths.begin(), m_whiteFilePaths.end(), isSame);
}
