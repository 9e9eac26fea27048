// A thin layer over SQLite. Every failure is thrown as a CSqliteException; text is UTF-8 and never
// null. A result set must not outlive its statement, nor a statement its connection.
#pragma once

#include <sqlite3.h>

#include <cstdint>

#include "common/owner.h"

using SqliteText = Owner<char*, sqlite3_free>;

class CSqliteException {
public:
    static constexpr int kWrapperError = 1000;

    // The message reads "NAME[code]: detail". With `takeOwnership`, `detail` is SQLite's to free.
    CSqliteException(int resultCode, const char* detail, bool takeOwnership = false) noexcept;
    CSqliteException(const CSqliteException& other) noexcept;
    CSqliteException& operator=(const CSqliteException&) = delete;
    virtual ~CSqliteException() = default;

    const char* messageOrEmpty() const noexcept { return message ? message.get() : ""; }

    int code;
    SqliteText message;  // null if there was no memory for it
};

// The rows of a query, standing on one of them. Text and blobs are valid until the next advance().
class CSqliteQuery {
public:
    CSqliteQuery(const CSqliteQuery&) = delete;
    CSqliteQuery& operator=(const CSqliteQuery&) = delete;
    virtual ~CSqliteQuery();

    bool atEnd() const;
    void advance();

    int columnType(int index) const;
    std::int32_t intColumn(int index, std::int32_t nullValue) const;
    std::int64_t int64Column(int index, std::int64_t nullValue) const;
    const char* textColumn(int index, const char* nullValue) const;
    const void* blobColumn(int index, int& byteCount) const;

    // Finalizes the statement, if it is this result set's own.
    void releaseStatement();

private:
    friend class CSqliteDB;
    friend class CSqliteStatement;

    // Steps to the first row.
    CSqliteQuery(sqlite3* connection, sqlite3_stmt* statement, bool owns);

    void requireColumn(int index) const;

    sqlite3* db;
    sqlite3_stmt* stmt;
    bool endReached = false;
    int columnCount = 0;
    bool ownsStatement;
};

class CSqliteStatement {
public:
    virtual ~CSqliteStatement() = default;

    // Parameters count from 1.
    void bindInt(int index, std::int32_t value);
    void bindInt64(int index, std::int64_t value);

    CSqliteQuery runQuery();

private:
    friend class CSqliteDB;

    CSqliteStatement(sqlite3* connection, sqlite3_stmt* statement)
        : db(connection), stmt(statement) {}

    sqlite3* db;
    Owner<sqlite3_stmt*, sqlite3_finalize> stmt;  // null if the SQL held no statement
};

class CSqliteDB {
public:
    virtual ~CSqliteDB() = default;

    // Opens or creates the file, after closing the one that was open.
    void openFile(const char* path);

    // Returns the number of changed rows.
    int execDML(const char* sql);

    // The first statement of `sql` for the caller to finalize, or null if there is none.
    sqlite3_stmt* prepareSql(const char* sql);
    CSqliteStatement makeStatement(const char* sql);

    // The first column of the first row.
    std::int32_t queryInt(const char* sql, std::int32_t nullValue);

    // Whether there is a table of that name, in any letter case.
    bool hasTable(const char* name);

private:
    void close();

    Owner<sqlite3*, sqlite3_close> handle;
    int busyTimeout = 60'000;  // milliseconds
};
