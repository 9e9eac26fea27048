// The process white lists. An entry is a plain prefix of an image path, so an empty one covers
// every process. The third list comes from the local configuration.
#include <algorithm>

#include "common/ascii.h"
#include "plugin/log.h"
#include "plugin/tarn_watch.h"

namespace {

bool Covers(const StringSet& list, std::mutex& mutex, std::string_view imagePath) {
    const std::lock_guard lock(mutex);
    return std::any_of(list.begin(), list.end(), [imagePath](std::string_view entry) {
        return StartsWithNoCase(imagePath, entry);
    });
}

}  // namespace

void TarnWatch::ApplyBaseline(const Json& document) {
    try {
        const JsonDocument value = JsonDocument::Parse(RequireString(document, "value"));
        if (!value.IsValid()) {
            LOG_ERROR("baseLine json parse failed!");
            return;
        }

        auto entries = value.Root().get<StringSet>();
        const std::lock_guard lock(m_baselineMutex);
        m_baselineList.swap(entries);
        LOG_INFO("baseLineData size:[%d]", CountOf(m_baselineList));
    } catch (const std::exception& error) {
        LOG_ERROR("abnormal:[%s]", error.what());
    }
}

void TarnWatch::LoadWhiteProcess(const Json& threat) {
    const Json* whiteProcess = FindMember(threat, "whiteProcess");
    if (!whiteProcess) return;

    ReadLoggingErrors([&] {
        const std::lock_guard lock(m_processWhitelistMutex);
        m_processWhitelist.clear();
        for (const Json& entry : *whiteProcess) {
            if (RequireString(entry, "threatenType") != "tarn_watch") continue;
            m_processWhitelist.insert(RequireString(entry, "processFile"));
        }
    });
    // No lock: this thread is the list's only writer.
    LOG_INFO("process whitelist size:[%d]", CountOf(m_processWhitelist));
}

bool TarnWatch::IsWhiteProcess(const char* imagePath) {
    if (Covers(m_baselineList, m_baselineMutex, imagePath)) {
        LOG_INFO("Match base whitelist, path:[%s]", imagePath);
        return true;
    }
    if (Covers(m_processWhitelist, m_processWhitelistMutex, imagePath)) {
        LOG_INFO("Match process whitelist, path:[%s]", imagePath);
        return true;
    }
    if (Covers(m_localProcessWhitelist, m_localProcessWhitelistMutex, imagePath)) {
        LOG_INFO("Match local process whitelist, path:[%s]", imagePath);
        return true;
    }
    return false;
}
