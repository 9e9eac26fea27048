#pragma once

#include <cstdint>
#include <list>
#include <string>

#include "backup/sqlite_wrapper.h"

// One backed-up file: a row of fileBase with its attributes from fileAttr.
struct BackupRecord {
    std::string fileID;
    std::string path;
    std::string srcMD5;
    std::string dstMD5;
    std::int64_t time = 0;  // seconds since 1970
    std::int64_t id = 0;
    std::int32_t size = 0;
};

// The index of backed-up files. Database errors go to standard output, not to the log.
class BackupDb {
public:
    BackupDb() = default;
    BackupDb(const BackupDb&) = delete;
    BackupDb& operator=(const BackupDb&) = delete;
    ~BackupDb() { CloseBackupDb(); }

    // Opens or creates the index in a folder (UTF-8) and appends its recent records, newest first.
    // What was done before a failure stays.
    bool OpenBackupDb(const char* directory) noexcept;

    // Runs SQL. A failure is thrown as a CSqliteException if `throwOnError`, else it gives false.
    bool ExecDml(const char* sql, bool throwOnError);

    const std::list<BackupRecord>& Records() const { return m_records; }

private:
    void LoadRecentBackups();
    void LoadAttribute(const CSqliteQuery& row);

    // The connection closes itself right after this.
    void CloseBackupDb() noexcept { m_records.clear(); }

    CSqliteDB m_connection;
    std::list<BackupRecord> m_records;
};
