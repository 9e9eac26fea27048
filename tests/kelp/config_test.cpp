#include "kelp/config.h"

#include <gmock/gmock.h>

#include "tests/support/scratch.h"

namespace {

TEST(KelpIni, SettingsOfTheModuleAreReadInOrder) {
    constexpr std::int32_t kMiB = 1024 * 1024;
    const struct {
        const char* name;
        const char* content;
        KelpConfig expected;
    } cases[] = {
        {"nothing gives the defaults", "", {KelpLevel::Info, 100 * kMiB, 1}},
        {"all settings",
         "mod=level:debug maxFileSize:10 maxBackupIndex:5",
         {KelpLevel::Debug, 10 * kMiB, 5}},
        {"runs of separators count as one", "\n\n mod = level::warn ", {KelpLevel::Warn}},
        {"the last line wins",
         "mod=level:debug\nx=level:trace\nmod=level:fatal",
         {KelpLevel::Fatal}},
        {"CRLF line ends", "\r\nmod=level:error\r\nx=level:trace\r\n", {KelpLevel::Error}},
        {"an unknown level is info", "mod=level:debug level:DEBUG", {KelpLevel::Info}},
        {"the name must match exactly", "Mod=level:warn\nmod2=level:warn\nmod\tlevel:warn", {}},
        {"a byte-order mark hides the first line", "\xEF\xBB\xBFmod=level:warn", {}},
        {"malformed settings", "mod=level:debug:x level Level:warn maxFileSize:", {}},
        {"numbers end at the first other character",
         "mod=maxFileSize:+2MB maxBackupIndex:many",
         {KelpLevel::Info, 2 * kMiB, 0}},
        {"2048 MiB saturates", "mod=maxFileSize:2048", {KelpLevel::Info, INT32_MAX}},
        {"2^32 MiB saturates", "mod=maxFileSize:4294967296", {KelpLevel::Info, INT32_MAX}},
        {"a negative size never wraps", "mod=maxFileSize:-4095", {KelpLevel::Info, INT32_MIN}},
    };
    const ScratchPath ini(ExeFolder() / "kelp.ini");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(ini.Path(), c.content);

        KelpConfig config{KelpLevel::Trace, -1, -1};
        KelpReadConfig("mod", config);
        EXPECT_EQ(config.level, c.expected.level);
        EXPECT_EQ(config.maxFileSize, c.expected.maxFileSize);
        EXPECT_EQ(config.maxBackupIndex, c.expected.maxBackupIndex);
    }
}

}  // namespace
