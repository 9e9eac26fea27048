#include "kelp/setup.h"

#include <log4cplus/fileappender.h>
#include <log4cplus/layout.h>

#include <memory>
#include <mutex>

#include "common/barrier.h"
#include "common/host_process.h"
#include "common/slim_lock.h"
#include "common/text.h"
#include "kelp/config.h"
#include "kelp/levels.h"
#include "kelp/log_encoding.h"

namespace {

SlimLock g_setupLock;
bool g_initialised = false;  // guarded by g_setupLock

std::wstring HostModuleName() {
    constexpr std::size_t kExtensionLength = 4;  // ".exe"
    std::wstring name = GetHostExeNameAndDir().name;
    if (name.size() >= kExtensionLength) name.resize(name.size() - kExtensionLength);
    return name;
}

std::wstring DefaultLogPath(const std::wstring& module, bool besideHost) {
    const auto root = besideHost ? std::nullopt : ReadEnvironment(kAgentRootVariable);
    const std::wstring folder = root ? *root + L"\\log" : GetHostExeNameAndDir().directory;
    return folder + L"\\" + module + L".log";
}

void CreateLogger(const std::wstring& module, const std::wstring& path) {
    KelpConfig config;
    KelpReadConfig(WideToNarrow(module.c_str(), kLogCodePage).c_str(), config);

    const log4cplus::helpers::SharedObjectPtr<log4cplus::RollingFileAppender> appender(
        new log4cplus::RollingFileAppender(path, config.maxFileSize, config.maxBackupIndex,
                                           /*immediateFlush=*/true, /*createDirs=*/false));
    appender->imbue(MakeLogLocale());
    appender->setName(module);
    appender->setLayout(std::make_unique<log4cplus::PatternLayout>(L"%D{%Y%m%d %H:%M:%S} %m %n"));

    log4cplus::Logger logger = log4cplus::Logger::getInstance(module);
    logger.addAppender(log4cplus::SharedAppenderPtr(appender.get()));
    logger.setLogLevel(ToBackEndLevel(config.level).value());
    // To log4cplus "a.b" is a child of "a", and its records would land in both files.
    logger.setAdditivity(false);
}

}  // namespace

std::int32_t KelpSetup(const wchar_t* name, const wchar_t* logPath) {
    if (!g_initialised) {
        log4cplus::initialize();
        g_initialised = true;
    }

    const std::wstring module = name ? name : HostModuleName();
    const std::wstring path = logPath ? logPath : DefaultLogPath(module, /*besideHost=*/!name);
    if (module.empty() || path.empty()) return 1;

    if (!log4cplus::Logger::exists(module)) CreateLogger(module, path);
    return 0;
}

std::optional<log4cplus::Logger> AcquireLogger(const std::wstring& name) {
    {
        const std::lock_guard lock(g_setupLock);
        // To log4cplus the empty name is the root logger, which always exists.
        const bool exists = g_initialised && !name.empty() && log4cplus::Logger::exists(name);
        if (!exists && KelpSetup(name.c_str(), nullptr) != 0) return std::nullopt;
    }
    return log4cplus::Logger::getInstance(name);
}

void KelpShutdown() noexcept {
    Guarded([] {
        const std::lock_guard lock(g_setupLock);
        if (!g_initialised) return;
        log4cplus::threadCleanup();
        log4cplus::deinitialize();
    });
}
