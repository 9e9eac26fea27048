#include <ctime>

#include "backup/backup_controller.h"
#include "tests/support/plugin_fixture.h"

namespace {

using namespace testing;

class BackupStore : public Test {
protected:
    void Execute(const std::string& sql) const {
        CSqliteDB db;
        db.openFile(m_index.u8string().c_str());
        db.execDML(sql.c_str());
    }

    // The tables' names differ from ours in case, and must be used all the same.
    void CreateIndexWith(const std::string& rows) const {
        Execute(
            "create table FILEBASE(id INTEGER PRIMARY KEY, fileID text, path text, time INTEGER);"
            "create table fileattr(id INTEGER, key text, value blob);" +
            rows);
    }

    std::string DaysAgo(double days) const {
        return std::to_string(m_now - static_cast<std::time_t>(days * 86400));
    }

    const std::time_t m_now = std::time(nullptr);
    const ScratchFolder m_folder;
    const std::string m_directory = m_folder.Path().u8string();
    const std::filesystem::path m_index = m_folder.Path() / "vrnossery.db";
    BackupDb m_db;
};

TEST_F(BackupStore, ANewIndexGetsBothTables) {
    EXPECT_TRUE(m_db.OpenBackupDb(m_directory.c_str()));
    EXPECT_THAT(m_db.Records(), IsEmpty());
    EXPECT_THAT(
        ReadBytes(m_index),
        AllOf(HasSubstr("fileBase(id INTEGER PRIMARY KEY, fileID text, path text, time INTEGER)"),
              HasSubstr("fileAttr(id INTEGER, key text, value blob)")));
}

TEST_F(BackupStore, RecordsOfTheLastThirtyDaysAreLoadedWithTheirAttributes) {
    CreateIndexWith("insert into fileBase values (1, null, null, " + DaysAgo(29.99) +
                    "), (2, 'two', 'D:\\é', " + DaysAgo(0) + "), (3, '', '', " + DaysAgo(30) +
                    "), (4, '', '', null), (5, '', '', " + DaysAgo(1) +
                    ");"
                    "insert into fileAttr values (3, 'size', x'01000000'), (2, 'srcMD5', 'old'),"
                    "(2, 'srcMD5', x'610062'), (2, 'dstMD5', 'dst'), (2, 'size', x'10000000'),"
                    "(1, 'SRCMD5', 'x'), (1, 'dstMD5', null), (1, 'size', x'1000000000000000'),"
                    "(5, 'size', 1234)");

    ASSERT_TRUE(m_db.OpenBackupDb(m_directory.c_str()));
    EXPECT_THAT(m_db.Records(),
                ElementsAre(FieldsAre("two", "D:\\é", std::string("a\0b", 3), "dst", m_now, 2, 16),
                            FieldsAre("", "", "", "", _, 5, 875770417),
                            FieldsAre("", "", "", "", _, 1, 0)));
}

TEST_F(BackupStore, EachLoadAppendsTheHundredNewest) {
    CreateIndexWith(
        "with recursive n(i) as (select 1 union all select i + 1 from n where i < 150) "
        "insert into fileBase select i, '', '', i + " +
        DaysAgo(1) + " from n");

    ASSERT_TRUE(m_db.OpenBackupDb(m_directory.c_str()));
    ASSERT_THAT(m_db.Records(), SizeIs(100));
    EXPECT_EQ(m_db.Records().front().id, 150);
    EXPECT_EQ(m_db.Records().back().id, 51);

    ASSERT_TRUE(m_db.OpenBackupDb(m_directory.c_str()));
    EXPECT_THAT(m_db.Records(), SizeIs(200));
}

TEST_F(BackupStore, ATableWithTooFewColumnsFailsTheLoad) {
    Execute("create table fileBase(id, time); insert into fileBase values(1, " + DaysAgo(0) + ")");
    Printed printed;
    EXPECT_FALSE(m_db.OpenBackupDb(m_directory.c_str()));
    EXPECT_EQ(printed.Take(), "WRAPPER_ERROR[1000]: Invalid field index requested");
}

TEST_F(BackupStore, FailingSqlIsThrownOrPrinted) {
    ASSERT_TRUE(m_db.OpenBackupDb(m_directory.c_str()));
    Printed printed;
    EXPECT_THROW(m_db.ExecDml("drop table a", true), CSqliteException);
    EXPECT_FALSE(m_db.ExecDml("drop table a", false));
    EXPECT_EQ(printed.Take(),
              "execDML(drop table a) CSqliteException code(1) SQLITE_ERROR[1]: no such table: a");
}

TEST_F(BackupStore, ABadIndexIsPrintedAndLeftAloneAndIsNoFailure) {
    const std::string junk(5000, '%');
    WriteBytes(m_index, junk);

    Printed printed;
    EXPECT_TRUE(CFileBackupController().SetBackupDir(m_folder.Path().c_str()));
    EXPECT_TRUE(CFileBackupController().SetBackupDir((m_folder.Path() / "missing").c_str()));
    EXPECT_EQ(printed.Take(),
              "UNKNOWN_ERROR[26]: file is not a database"
              "SQLITE_CANTOPEN[14]: unable to open database file");
    EXPECT_EQ(ReadBytes(m_index), junk);
}

TEST_F(BackupStore, TheFolderEndsWithOneSeparatorAndTheIndexClosesWithTheController) {
    {
        CFileBackupController controller;
        EXPECT_FALSE(controller.SetBackupDir(L""));
        EXPECT_TRUE(controller.SetBackupDir(m_folder.Path().c_str()));
        EXPECT_EQ(controller.Store().BackupDir(), m_directory + "/");
        EXPECT_TRUE(controller.SetBackupDir((m_folder.Path().native() + L"\\").c_str()));
        EXPECT_EQ(controller.Store().BackupDir(), m_directory + "\\");
    }
    EXPECT_TRUE(std::filesystem::remove(m_index));
}

TEST(BackupLimits, ZeroKeepsALimitAndNothingWraps) {
    const struct {
        std::int32_t totalMiB;
        std::int32_t singleMiB;
        std::int64_t total;
        std::int32_t single;
    } cases[] = {
        {0, 0, 52428800, 20971520},      {100, 10, 104857600, 10485760},
        {-1, -1, -1048576, -1048576},    {4096, 2047, 4294967296, 2146435072},
        {0, 2048, 52428800, INT32_MAX},  {0, 4096, 52428800, INT32_MAX},
        {0, -4096, 52428800, INT32_MIN},
    };
    for (const auto& c : cases) {
        CFileBackupController controller;
        controller.SetBackupLimits(c.totalMiB, c.singleMiB);
        EXPECT_EQ(controller.Store().TotalSize(), c.total);
        EXPECT_EQ(controller.Store().SingleFileSize(), c.single);
    }
}

}  // namespace
