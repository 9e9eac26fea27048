#include "backup/sqlite_wrapper.h"

#include <iterator>
#include <utility>

#include "common/barrier.h"

namespace {

const char* CodeName(int code) {
    static constexpr const char* kPrimaryCodes[] = {
        "SQLITE_OK",       "SQLITE_ERROR",     "SQLITE_INTERNAL", "SQLITE_PERM",
        "SQLITE_ABORT",    "SQLITE_BUSY",      "SQLITE_LOCKED",   "SQLITE_NOMEM",
        "SQLITE_READONLY", "SQLITE_INTERRUPT", "SQLITE_IOERR",    "SQLITE_CORRUPT",
        "SQLITE_NOTFOUND", "SQLITE_FULL",      "SQLITE_CANTOPEN", "SQLITE_PROTOCOL",
        "SQLITE_EMPTY",    "SQLITE_SCHEMA",    "SQLITE_TOOBIG",   "SQLITE_CONSTRAINT",
        "SQLITE_MISMATCH", "SQLITE_MISUSE",    "SQLITE_NOLFS",    "SQLITE_AUTH",
        "SQLITE_FORMAT",   "SQLITE_RANGE"};
    static_assert(std::size(kPrimaryCodes) == SQLITE_RANGE + 1);

    if (code >= SQLITE_OK && code <= SQLITE_RANGE) return kPrimaryCodes[code];
    switch (code) {
    case SQLITE_ROW: return "SQLITE_ROW";
    case SQLITE_DONE: return "SQLITE_DONE";
    case CSqliteException::kWrapperError: return "WRAPPER_ERROR";
    default: return "UNKNOWN_ERROR";
    }
}

void Require(bool condition, const char* complaint) {
    if (!condition) throw CSqliteException(CSqliteException::kWrapperError, complaint);
}

void RequireOpen(const sqlite3* db) {
    Require(db != nullptr, "Database not open");
}

void RequireStatement(const sqlite3_stmt* stmt) {
    Require(stmt != nullptr, "Null Virtual Machine pointer");
}

void Check(int result, sqlite3* db) {
    if (result != SQLITE_OK) throw CSqliteException(result, sqlite3_errmsg(db));
}

void CheckBind(int result) {
    if (result != SQLITE_OK) throw CSqliteException(result, "Error binding int param");
}

}  // namespace

CSqliteException::CSqliteException(int resultCode, const char* detail, bool takeOwnership) noexcept
    : code(resultCode),
      message(sqlite3_mprintf("%s[%d]: %s", CodeName(code), code, detail ? detail : "")) {
    if (takeOwnership) sqlite3_free(const_cast<char*>(detail));
}

CSqliteException::CSqliteException(const CSqliteException& other) noexcept
    : code(other.code),
      message(other.message ? sqlite3_mprintf("%s", other.message.get()) : nullptr) {}

CSqliteQuery::CSqliteQuery(sqlite3* connection, sqlite3_stmt* statement, bool owns)
    : db(connection), stmt(statement), ownsStatement(owns) {
    advance();  // When this throws it has let go of the statement, so no destructor is missed.
    columnCount = sqlite3_column_count(stmt);
}

CSqliteQuery::~CSqliteQuery() {
    Guarded([this] { releaseStatement(); });
}

bool CSqliteQuery::atEnd() const {
    RequireStatement(stmt);
    return endReached;
}

void CSqliteQuery::advance() {
    RequireStatement(stmt);
    const int step = sqlite3_step(stmt);
    if (step == SQLITE_DONE) endReached = true;
    if (step == SQLITE_DONE || step == SQLITE_ROW) return;

    sqlite3_stmt* failed = std::exchange(stmt, nullptr);
    const int result = ownsStatement ? sqlite3_finalize(failed) : sqlite3_reset(failed);
    throw CSqliteException(result, sqlite3_errmsg(db));
}

void CSqliteQuery::requireColumn(int index) const {
    RequireStatement(stmt);
    Require(index >= 0 && index < columnCount, "Invalid field index requested");
}

int CSqliteQuery::columnType(int index) const {
    requireColumn(index);
    return sqlite3_column_type(stmt, index);
}

std::int32_t CSqliteQuery::intColumn(int index, std::int32_t nullValue) const {
    return columnType(index) == SQLITE_NULL ? nullValue : sqlite3_column_int(stmt, index);
}

std::int64_t CSqliteQuery::int64Column(int index, std::int64_t nullValue) const {
    return columnType(index) == SQLITE_NULL ? nullValue : sqlite3_column_int64(stmt, index);
}

const char* CSqliteQuery::textColumn(int index, const char* nullValue) const {
    requireColumn(index);
    // Null for a NULL, and also when SQLite has no memory to convert the value.
    const unsigned char* text = sqlite3_column_text(stmt, index);
    return text ? reinterpret_cast<const char*>(text) : nullValue;
}

const void* CSqliteQuery::blobColumn(int index, int& byteCount) const {
    requireColumn(index);
    byteCount = sqlite3_column_bytes(stmt, index);
    return sqlite3_column_blob(stmt, index);
}

void CSqliteQuery::releaseStatement() {
    if (stmt && ownsStatement) Check(sqlite3_finalize(std::exchange(stmt, nullptr)), db);
}

void CSqliteStatement::bindInt(int index, std::int32_t value) {
    RequireStatement(stmt.get());
    CheckBind(sqlite3_bind_int(stmt.get(), index, value));
}

void CSqliteStatement::bindInt64(int index, std::int64_t value) {
    RequireStatement(stmt.get());
    CheckBind(sqlite3_bind_int64(stmt.get(), index, value));
}

CSqliteQuery CSqliteStatement::runQuery() {
    RequireOpen(db);
    return {db, stmt.get(), /*owns=*/false};
}

void CSqliteDB::openFile(const char* path) {
    close();

    sqlite3* opened = nullptr;
    const int result = sqlite3_open(path, &opened);
    handle.reset(opened);  // Even a failed open gives a handle that must be closed.
    Check(result, opened);
    sqlite3_busy_timeout(opened, busyTimeout);
}

// A connection that still has statements stays open, and stays ours.
void CSqliteDB::close() {
    Require(sqlite3_close(handle.get()) == SQLITE_OK, "Unable to close database");
    static_cast<void>(handle.release());
}

int CSqliteDB::execDML(const char* sql) {
    RequireOpen(handle.get());
    char* error = nullptr;
    const int result = sqlite3_exec(handle.get(), sql, nullptr, nullptr, &error);
    if (result != SQLITE_OK) throw CSqliteException(result, error, /*takeOwnership=*/true);
    return sqlite3_changes(handle.get());
}

sqlite3_stmt* CSqliteDB::prepareSql(const char* sql) {
    RequireOpen(handle.get());
    sqlite3_stmt* statement = nullptr;
    Check(sqlite3_prepare_v2(handle.get(), sql, -1, &statement, nullptr), handle.get());
    return statement;
}

CSqliteStatement CSqliteDB::makeStatement(const char* sql) {
    return {handle.get(), prepareSql(sql)};
}

std::int32_t CSqliteDB::queryInt(const char* sql, std::int32_t nullValue) {
    const CSqliteQuery query(handle.get(), prepareSql(sql), /*owns=*/true);
    Require(!query.atEnd() && query.columnCount >= 1, "Invalid scalar query");
    return query.intColumn(0, nullValue);
}

bool CSqliteDB::hasTable(const char* name) {
    const SqliteText sql(sqlite3_mprintf(
        "select count(*) from sqlite_master where type='table' and lower(name)=lower('%q')", name));
    if (!sql) throw CSqliteException(SQLITE_NOMEM, nullptr);
    return queryInt(sql.get(), 0) > 0;
}
