#include "backup/backup_controller.h"

#include "common/ascii.h"
#include "common/text.h"

bool CFileBackupControllerImpl::SetBackupDir(const std::string& folder) {
    m_backupDir = folder;
    if (folder.empty()) return false;

    if (!EndsWithSeparator(folder)) m_backupDir += '/';
    m_backupDb.OpenBackupDb(folder.c_str());
    return true;
}

void CFileBackupControllerImpl::SetBackupLimits(std::int32_t totalMiB, std::int32_t singleFileMiB) {
    if (totalMiB != 0) m_totalSize = MebibytesToBytes(totalMiB);
    if (singleFileMiB != 0) m_singleFileSize = SaturateToInt32(MebibytesToBytes(singleFileMiB));
}

bool CFileBackupController::SetBackupDir(const wchar_t* folder) {
    m_backupDirW = folder;
    return m_impl->SetBackupDir(ToUtf8(m_backupDirW));
}
