#include "backup/sqlite_wrapper.h"

#include <gmock/gmock.h>

#include <functional>

#include "tests/support/scratch.h"

namespace {

std::string MessageThrownBy(const std::function<void()>& action) {
    try {
        action();
    } catch (const CSqliteException& error) {
        return error.messageOrEmpty();
    }
    return "nothing was thrown";
}

TEST(SqliteException, TheMessageNamesTheCodeAndSurvivesACopy) {
    const struct {
        int code;
        const char* detail;
        const char* message;
    } cases[] = {
        {0, "a", "SQLITE_OK[0]: a"},         {14, "100%s", "SQLITE_CANTOPEN[14]: 100%s"},
        {25, nullptr, "SQLITE_RANGE[25]: "}, {26, "a", "UNKNOWN_ERROR[26]: a"},
        {100, "a", "SQLITE_ROW[100]: a"},    {101, "a", "SQLITE_DONE[101]: a"},
        {266, "a", "UNKNOWN_ERROR[266]: a"}, {-1, "a", "UNKNOWN_ERROR[-1]: a"},
    };
    for (const auto& c : cases) {
        auto original = std::make_unique<CSqliteException>(c.code, c.detail);
        const CSqliteException copy = *original;
        original.reset();
        EXPECT_EQ(copy.code, c.code);
        EXPECT_STREQ(copy.message.get(), c.message);
    }
}

class Sqlite : public testing::Test {
protected:
    Sqlite() {
        m_db.openFile(m_path.c_str());
        m_db.execDML("create table Things(n, t)");
    }

    const ScratchFolder m_folder;
    const std::string m_path = (m_folder.Path() / "test.db").u8string();
    CSqliteDB m_db;
};

TEST_F(Sqlite, BoundQueriesReadTypedColumnsAndNulls) {
    EXPECT_EQ(m_db.execDML("insert into Things values(5000000000, x'610062'), (7, null), (1, 1)"),
              3);

    CSqliteStatement statement = m_db.makeStatement("select * from Things where n between ? and ?");
    statement.bindInt(1, 2);
    statement.bindInt64(2, 5'000'000'000);
    CSqliteQuery row = statement.runQuery();

    int count = -1;
    const auto* bytes = static_cast<const char*>(row.blobColumn(1, count));
    EXPECT_EQ(std::string(bytes, static_cast<std::size_t>(count)), std::string("a\0b", 3));
    EXPECT_EQ(row.int64Column(0, -1), 5'000'000'000);

    row.advance();
    EXPECT_STREQ(row.textColumn(0, "none"), "7");
    EXPECT_EQ(row.intColumn(1, -1), -1);
    EXPECT_EQ(row.int64Column(1, -2), -2);
    EXPECT_STREQ(row.textColumn(1, "none"), "none");
    EXPECT_EQ(row.blobColumn(1, count), nullptr);
    EXPECT_EQ(count, 0);

    row.advance();
    EXPECT_TRUE(row.atEnd());
}

TEST_F(Sqlite, ScalarsComeFromTheFirstRowAndTableNamesIgnoreCase) {
    EXPECT_EQ(m_db.queryInt("values (3), (4)", -1), 3);
    EXPECT_EQ(m_db.queryInt("select null", -1), -1);
    EXPECT_TRUE(m_db.hasTable("THINGS"));
    EXPECT_FALSE(m_db.hasTable("x') or ('a'='a"));
}

TEST_F(Sqlite, EachFailureThrowsItsMessageAndLeavesNoStatementBehind) {
    const std::string notOpen = "WRAPPER_ERROR[1000]: Database not open";
    const std::string noStatement = "WRAPPER_ERROR[1000]: Null Virtual Machine pointer";
    const std::string badIndex = "WRAPPER_ERROR[1000]: Invalid field index requested";
    const std::string badBind = "SQLITE_RANGE[25]: Error binding int param";
    const std::string overflow = "SQLITE_ERROR[1]: integer overflow";
    constexpr char kFailsAtOnce[] = "select abs(-9223372036854775808)";
    constexpr char kFailsLater[] = "select 1 union all select abs(-9223372036854775808)";

    const std::pair<std::function<void()>, std::string> cases[] = {
        {[] { CSqliteDB().execDML("select 1"); }, notOpen},
        {[] { CSqliteDB().hasTable("a"); }, notOpen},
        {[] { CSqliteDB().openFile("Q:/no/such.db"); },
         "SQLITE_CANTOPEN[14]: unable to open database file"},
        {[&] { m_db.execDML("drop table a"); }, "SQLITE_ERROR[1]: no such table: a"},
        {[&] { m_db.makeStatement("select * from b"); }, "SQLITE_ERROR[1]: no such table: b"},
        {[&] { m_db.makeStatement("-- nothing").bindInt(1, 1); }, noStatement},
        {[&] { m_db.makeStatement("-- nothing").runQuery(); }, noStatement},
        {[&] { m_db.makeStatement("select ?").bindInt(0, 1); }, badBind},
        {[&] { m_db.makeStatement("select ?").bindInt64(2, 1); }, badBind},
        {[&] { m_db.makeStatement("select 1").runQuery().columnType(-1); }, badIndex},
        {[&] { m_db.makeStatement("select 1").runQuery().textColumn(1, ""); }, badIndex},
        {[&] { m_db.queryInt("select * from Things", 0); },
         "WRAPPER_ERROR[1000]: Invalid scalar query"},
        {[&] { m_db.queryInt(kFailsAtOnce, 0); }, overflow},
        {[&] { m_db.makeStatement(kFailsAtOnce).runQuery(); }, overflow},
        {[&] { m_db.makeStatement(kFailsLater).runQuery().advance(); }, overflow},
    };
    for (const auto& [action, message] : cases) EXPECT_EQ(MessageThrownBy(action), message);

    // Closing would fail if a statement were left.
    EXPECT_NO_THROW(m_db.openFile(":memory:"));
}

TEST_F(Sqlite, OpeningAgainClosesTheOldFileUnlessItIsStillInUse) {
    {
        const CSqliteStatement alive = m_db.makeStatement("select 1");
        EXPECT_EQ(MessageThrownBy([&] { m_db.openFile(":memory:"); }),
                  "WRAPPER_ERROR[1000]: Unable to close database");
    }
    m_db.openFile(":memory:");
    EXPECT_TRUE(std::filesystem::remove(std::filesystem::u8path(m_path)));
}

}  // namespace
