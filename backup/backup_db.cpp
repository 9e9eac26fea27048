#include "backup/backup_db.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <string_view>

#include "common/print.h"

namespace {

constexpr std::int64_t kRecentSeconds = std::int64_t{30} * 24 * 60 * 60;
constexpr std::int32_t kMaxRecentRecords = 100;

constexpr char kCreateFileBase[] =
    "create table fileBase(id INTEGER PRIMARY KEY, fileID text, path text, time INTEGER)";
constexpr char kCreateFileAttr[] = "create table fileAttr(id INTEGER, key text, value blob)";

constexpr char kSelectRecords[] =
    "select * from fileBase where time > ? order by time desc LIMIT ?";
constexpr char kSelectAttributes[] =
    "select * from fileAttr where id in "
    "(select id from fileBase where time > ? order by time desc LIMIT ?)";

template <class Visit>
void ForEachRecentRow(CSqliteDB& connection, const char* sql, std::int64_t cutOff, Visit visit) {
    CSqliteStatement statement = connection.makeStatement(sql);
    statement.bindInt64(1, cutOff);
    statement.bindInt(2, kMaxRecentRecords);
    for (CSqliteQuery row = statement.runQuery(); !row.atEnd(); row.advance()) visit(row);
}

BackupRecord ReadRecord(const CSqliteQuery& row) {
    BackupRecord record;
    record.id = row.int64Column(0, 0);
    record.fileID = row.textColumn(1, "");
    record.path = row.textColumn(2, "");
    record.time = row.int64Column(3, 0);
    return record;
}

std::string_view ReadBytes(const CSqliteQuery& row, int column) {
    int count = 0;
    const auto* bytes = static_cast<const char*>(row.blobColumn(column, count));
    return {bytes, bytes ? static_cast<std::size_t>(count) : 0};
}

// A size is four little-endian bytes; anything else counts as 0.
std::int32_t DecodeSize(std::string_view bytes) {
    std::int32_t size = 0;
    if (bytes.size() == sizeof size) std::memcpy(&size, bytes.data(), sizeof size);
    return size;
}

}  // namespace

bool BackupDb::OpenBackupDb(const char* directory) noexcept {
    try {
        m_connection.openFile((std::string(directory) + "/vrnossery.db").c_str());
        if (!m_connection.hasTable("fileBase")) ExecDml(kCreateFileBase, /*throwOnError=*/true);
        if (!m_connection.hasTable("fileAttr")) ExecDml(kCreateFileAttr, /*throwOnError=*/true);
        LoadRecentBackups();
        return true;
    } catch (const CSqliteException& error) {
        PrintNow("%s", error.messageOrEmpty());
        return false;
    } catch (...) {
        return false;
    }
}

bool BackupDb::ExecDml(const char* sql, bool throwOnError) {
    try {
        m_connection.execDML(sql);
        return true;
    } catch (const CSqliteException& error) {
        if (throwOnError) throw;
        PrintNow("execDML(%s) CSqliteException code(%d) %s", sql, error.code,
                 error.messageOrEmpty());
        return false;
    } catch (...) {
        if (throwOnError) throw CSqliteException(-1, "execDML throw unknown exception");
        return false;
    }
}

void BackupDb::LoadRecentBackups() {
    const std::int64_t cutOff = std::time(nullptr) - kRecentSeconds;
    ForEachRecentRow(m_connection, kSelectRecords, cutOff,
                     [this](const CSqliteQuery& row) { m_records.push_back(ReadRecord(row)); });
    if (m_records.empty()) return;

    ForEachRecentRow(m_connection, kSelectAttributes, cutOff,
                     [this](const CSqliteQuery& row) { LoadAttribute(row); });
}

void BackupDb::LoadAttribute(const CSqliteQuery& row) {
    const std::int64_t id = row.int64Column(0, 0);
    const std::string_view key = row.textColumn(1, "");
    const std::string_view value = ReadBytes(row, 2);

    const auto record = std::find_if(m_records.begin(), m_records.end(),
                                     [id](const BackupRecord& other) { return other.id == id; });
    if (record == m_records.end()) return;

    if (key == "srcMD5") {
        record->srcMD5 = value;
    } else if (key == "dstMD5") {
        record->dstMD5 = value;
    } else if (key == "size") {
        record->size = DecodeSize(value);
    }
}
