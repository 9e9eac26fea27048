// tarnWatch.json, the settings of the machine's administrator. Read on the init thread.
#include <cerrno>
#include <cstring>
#include <limits>

#include "common/ascii.h"
#include "common/files.h"
#include "common/host_process.h"
#include "common/saturate.h"
#include "plugin/log.h"
#include "plugin/tarn_watch.h"

namespace {

// The member `key` if it has both of the given members itself, else null.
const Json* FindSection(const Json& document, const char* key, const char* first,
                        const char* second) {
    const Json* section = FindMember(document, key);
    return section && section->contains(first) && section->contains(second) ? section : nullptr;
}

// A fraction is cut off and a number out of range saturates; anything else is a type error.
std::int64_t ReadSize(const Json& value) {
    using Limits = std::numeric_limits<std::int64_t>;
    const auto approximate = value.get<double>();
    if (approximate >= static_cast<double>(Limits::max())) return Limits::max();
    if (approximate <= static_cast<double>(Limits::min())) return Limits::min();
    return value.get<std::int64_t>();
}

}  // namespace

void TarnWatch::LoadLocalConfig() {
    const std::string path = GetHostExePath(/*fullPath=*/false) + "/../threat/tarnWatch.json";
    LOG_INFO("configure path:[%s]", path.c_str());

    const UniqueFile file = OpenFileUtf8(path, /*write=*/false, /*append=*/false);
    if (!file) {
        LOG_INFO("cannot open tarnWatch.json, cause:[%s]", std::strerror(errno));
        return;
    }

    const JsonDocument document = JsonDocument::Parse(ReadToEnd(file.get()));
    if (!document.IsValid()) {
        LOG_INFO("tarnWatch.json json parse failed!");
        return;
    }

    ReadLoggingErrors([&] {
        LoadLocalWebDirMon(document.Root());
        LoadLocalWhitelist(document.Root());
        LoadBackupConf(document.Root());
    });
}

void TarnWatch::LoadLocalWebDirMon(const Json& document) {
    const Json* section = FindSection(document, "localWebDirMon", "isOpen", "monitorPaths");
    if (!section) {
        LOG_INFO("cannot load local config.");
        return;
    }

    m_localMonitorOn = section->at("isOpen").get<bool>();
    for (const std::string& path : section->at("monitorPaths").get<StringSet>()) {
        if (StartsWithLetter(path)) m_localMonitorPaths.insert(path);
    }
    LOG_INFO("local web dir monitor isOpen:[%s], path rule count:[%d]", TextOf(m_localMonitorOn),
             CountOf(m_localMonitorPaths));
}

void TarnWatch::LoadLocalWhitelist(const Json& document) {
    const Json* member = FindMember(document, "localWhiteListExecPath");
    if (!member) {
        LOG_INFO("cannot load local whitelist.");
        return;
    }

    const auto directories = member->get<StringSet>();
    const std::lock_guard lock(m_localProcessWhitelistMutex);
    for (const std::string& directory : directories) {
        if (!StartsWithLetter(directory)) continue;
        m_localProcessWhitelist.insert(directory.back() == '\\' ? directory : directory + '\\');
    }
    LOG_INFO("local whitelist path rule count:[%d]", CountOf(m_localProcessWhitelist));
}

void TarnWatch::LoadBackupConf(const Json& document) {
    const Json* section = FindSection(document, "backupConf", "totalSize", "singleFileSize");
    if (!section) {
        LOG_INFO("cannot load backup zone config.");
        return;
    }

    m_backupTotalMB = ReadSize(section->at("totalSize"));
    m_backupSingleMB = ReadSize(section->at("singleFileSize"));
    LOG_INFO("local backup zone configure, total size: %d MB single size: %d MB",
             SaturateToInt32(m_backupTotalMB), SaturateToInt32(m_backupSingleMB));
}
