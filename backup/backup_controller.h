#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "backup/backup_db.h"
#include "common/saturate.h"

// The backup store: its folder, its index and its size limits. Nothing is backed up into it yet.
class CFileBackupControllerImpl : public std::enable_shared_from_this<CFileBackupControllerImpl> {
public:
    bool SetBackupDir(const std::string& folder);
    void SetBackupLimits(std::int32_t totalMiB, std::int32_t singleFileMiB);

    const std::string& BackupDir() const { return m_backupDir; }
    std::int32_t SingleFileSize() const { return m_singleFileSize; }
    std::int64_t TotalSize() const { return m_totalSize; }

private:
    BackupDb m_backupDb;
    std::string m_backupDir;  // UTF-8; ends with a separator unless it is empty
    std::int32_t m_singleFileSize = SaturateToInt32(MebibytesToBytes(20));
    std::int64_t m_totalSize = MebibytesToBytes(50);
};

// The plugin's hold on its backup store.
class CFileBackupController {
public:
    CFileBackupController() = default;
    CFileBackupController(const CFileBackupController&) = delete;
    CFileBackupController& operator=(const CFileBackupController&) = delete;

    // Opens the index in `folder`. False only for an empty name: an index that cannot be opened
    // is no reason to leave the web directories unguarded.
    bool SetBackupDir(const wchar_t* folder);

    // A size of 0 keeps that limit as it is.
    void SetBackupLimits(std::int32_t totalMiB, std::int32_t singleFileMiB) {
        m_impl->SetBackupLimits(totalMiB, singleFileMiB);
    }

    const CFileBackupControllerImpl& Store() const { return *m_impl; }

private:
    std::wstring m_backupDirW;
    const std::shared_ptr<CFileBackupControllerImpl> m_impl =
        std::make_shared<CFileBackupControllerImpl>();
};
