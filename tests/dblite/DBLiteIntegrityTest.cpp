// The integrity check at opening: damaged files built by the test are refused
// with their message and left unchanged, rows left locked are freed, and a
// process killed while writing leaves a file the next opening refuses.

#include <csignal>
#include <functional>

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "DBLiteFixture.h"
#include "dblite/DBLite.h"

namespace {

using namespace dbltest;

// Five rows of 300 bytes at 608, 908, 1208, 1508 and 1808; the file is cut
// behind the last at 2,108 bytes.
class DBLiteIntegrityTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TDBLiteTable table(dir.path(), QStringLiteral("TI"), kFixed300, 2, 1, 0);
        ASSERT_EQ(table.CreateTable(false), eDBLiteResult::Ok);
        ASSERT_EQ(table.OpenTable(2), eDBLiteResult::Ok);
        for (int k = 0; k < 5; ++k)
            ASSERT_EQ(PlaceRow(table, 284), RowId(608 + 300 * k));
        ASSERT_EQ(table.CloseTable(), eDBLiteResult::Ok);
        path = table.GetFileName();
        ASSERT_EQ(FileSize(path), 2108);
    }

    QTemporaryDir dir;
    QString path;
};

constexpr std::uint64_t kCount = 544;
constexpr std::uint64_t kFlag = 552;
constexpr std::uint64_t kFirst = 576;
constexpr std::uint64_t kLast = 584;
constexpr std::uint64_t kSearch = 592;

TEST_F(DBLiteIntegrityTest, DamagedFilesAreRefusedWithTheirMessage)
{
    const QString rowError = QStringLiteral("DBLite integrity error: row integrity error.");
    struct sCase
    {
        const char* what;
        std::function<void(const QString&)> damage;
        QString message;
    };
    const sCase cases[] = {
        {"last before first", [](const QString& p) { Write64(p, kLast, 300); },
         QStringLiteral("DBLite integrity error: First row > Last row.")},
        {"first past the end",
         [](const QString& p) {
             Write64(p, kFirst, 3000);
             Write64(p, kLast, 3000);
         },
         QStringLiteral("DBLite integrity error: First row out of DB file.")},
        {"first not at the start of the rows", [](const QString& p) { Write64(p, kFirst, 908); },
         QStringLiteral("DBLite integrity error: First row out of DB file.")},
        {"first inside the header", [](const QString& p) { Write64(p, kFirst, 16); },
         QStringLiteral("DBLite integrity error: First row out of DB file.")},
        {"last past the end", [](const QString& p) { Write64(p, kLast, 5000); },
         QStringLiteral("DBLite integrity error: Last row out of DB file.")},
        {"search row past the last", [](const QString& p) { Write64(p, kSearch, 2000); },
         QStringLiteral("DBLite integrity error: Search row > Last row.")},
        {"left while writing", [](const QString& p) { WriteAt(p, kFlag, "W"); },
         QStringLiteral("DBLite integrity error: ReadWrite flag set to Write! Expected Read.")},
        {"first row with a back distance", [](const QString& p) { Write16(p, 608 + 8, 300); },
         QStringLiteral("DBLite integrity error: uiPrevRowOff should de 0 for 1st row.")},
        {"status flipped", [](const QString& p) { WriteAt(p, 1208 + 1, "X"); }, rowError},
        {"deleted row in the chain", [](const QString& p) { WriteAt(p, 1208 + 1, "D"); }, rowError},
        {"next distance shorter than the row", [](const QString& p) { Write16(p, 908 + 10, 200); }, rowError},
        {"next distance into its own header", [](const QString& p) { Write16(p, 908 + 10, 4); }, rowError},
        {"next distance past the window", [](const QString& p) { Write16(p, 908 + 10, 65000); }, rowError},
        {"last row's data past the end", [](const QString& p) { Write16(p, 1808 + 12, 400); }, rowError},
        {"row size beyond 16 bits with its header", [](const QString& p) { Write16(p, 1508 + 12, 65530); }, rowError},
        {"last row not on the chain",
         [](const QString& p) {
             Write64(p, kLast, 1000);
             Write64(p, kSearch, 608);
         },
         rowError},
        {"last row before the chain's end",
         [](const QString& p) {
             Write64(p, kLast, 1508);
             Write64(p, kSearch, 1508);
         },
         rowError},
        {"search row not on the chain", [](const QString& p) { Write64(p, kSearch, 1000); }, rowError},
        {"a last row but no first row",
         [](const QString& p) {
             Write64(p, kFirst, 0);
             Write64(p, kSearch, 0);
             Write64(p, kCount, 0);
         },
         rowError},
        {"file cut inside the last row", [](const QString& p) { QFile::resize(p, 1900); }, rowError},
        {"file cut before the last row", [](const QString& p) { QFile::resize(p, 1700); },
         QStringLiteral("DBLite integrity error: Last row out of DB file.")},
        {"wrong back distance", [](const QString& p) { Write16(p, 1208 + 8, 296); },
         QStringLiteral("DBLite integrity error: back link error.")},
        {"missing back distance", [](const QString& p) { Write16(p, 1208 + 8, 0); },
         QStringLiteral("DBLite integrity error: back link error.")},
        {"row data below the fixed columns", [](const QString& p) { Write16(p, 908 + 12, 283); },
         QStringLiteral("DBLite integrity error: row data shorter than its fields.")},
        {"row data size zero", [](const QString& p) { Write16(p, 1808 + 12, 0); },
         QStringLiteral("DBLite integrity error: row data shorter than its fields.")},
        {"one row too few counted", [](const QString& p) { Write64(p, kCount, 4); },
         QStringLiteral("DBLite integrity error: mismatch row count.")},
        {"one row too many counted", [](const QString& p) { Write64(p, kCount, 6); },
         QStringLiteral("DBLite integrity error: mismatch row count.")},
        {"empty table that counts rows",
         [](const QString& p) {
             Write64(p, kFirst, 0);
             Write64(p, kLast, 0);
             Write64(p, kSearch, 0);
             Write64(p, kCount, 3);
         },
         QStringLiteral("DBLite integrity error: mismatch row count.")},
    };
    const QByteArray good = ReadAll(path);
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        MakeFile(path, good);
        c.damage(path);
        const QByteArray damaged = ReadAll(path);
        TLogCapture log;
        TDBLiteTable table(dir.path(), QStringLiteral("TI"), kFixed300, 2, 1, 0);
        EXPECT_EQ(table.OpenTable(1), eDBLiteResult::BadLayout);
        EXPECT_EQ(table.State(), eDBLiteState::Closed);
        EXPECT_EQ(ReadAll(path), damaged) << "nothing is repaired";
        const std::vector<sLogged> entries = log.Entries();
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].level, QStringLiteral("Error"));
        EXPECT_EQ(entries[0].function, QStringLiteral("CheckTableIntegrity"));
        EXPECT_EQ(entries[0].description, c.message);
        EXPECT_EQ(entries[0].details, QStringLiteral("Table: TI"));
    }
}

TEST_F(DBLiteIntegrityTest, SoundFilesPass)
{
    struct sCase
    {
        const char* what;
        std::function<void(const QString&)> change;
        std::uint64_t rows;
    };
    const sCase cases[] = {
        {"rows packed with no free place between", [](const QString&) {}, 5},
        {"the last row a link row, walked but not counted",
         [](const QString& p) {
             WriteAt(p, 1808 + 1, "L");
             Write64(p, kCount, 4);
         },
         4},
        {"an empty table",
         [](const QString& p) {
             for (const std::uint64_t at : {kCount, kFirst, kLast, kSearch})
                 Write64(p, at, 0);
         },
         0},
        {"a link row shorter than the columns, not counted",
         [](const QString& p) {
             WriteAt(p, 908 + 1, "L");
             Write16(p, 908 + 12, 0);
             Write64(p, kCount, 4);
         },
         4},
    };
    const QByteArray good = ReadAll(path);
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        MakeFile(path, good);
        c.change(path);
        TLogCapture log;
        TDBLiteTable table(dir.path(), QStringLiteral("TI"), kFixed300, 2, 1, 0);
        EXPECT_EQ(table.OpenTable(2), eDBLiteResult::Ok);
        EXPECT_EQ(table.Header()->iRowCount, c.rows);
        EXPECT_TRUE(log.Entries().empty());
    }
}

TEST_F(DBLiteIntegrityTest, RowsLeftLockedAreFreed)
{
    Write32(path, 908 + 4, 0x1234);
    Write32(path, 1508 + 4, 0xABCDEF);
    TLogCapture log;
    TDBLiteTable table(dir.path(), QStringLiteral("TI"), kFixed300, 2, 1, 0);
    EXPECT_EQ(table.OpenTable(1), eDBLiteResult::Ok);
    const std::vector<sLogged> entries = log.Entries();
    ASSERT_EQ(entries.size(), 2u);
    for (const sLogged& e : entries) {
        EXPECT_EQ(e.level, QStringLiteral("Warning"));
        EXPECT_EQ(e.function, QStringLiteral("CheckTableIntegrity"));
        EXPECT_EQ(e.description, QStringLiteral("Row unlocked opening table."));
    }
    EXPECT_EQ(entries[0].details, QStringLiteral("Table: TIRowId=0x38C"));
    EXPECT_EQ(entries[1].details, QStringLiteral("Table: TIRowId=0x5E4"));
    ASSERT_EQ(table.CloseTable(), eDBLiteResult::Ok);
    const QByteArray file = ReadAll(path);
    EXPECT_EQ(file.mid(908 + 4, 4), QByteArray(4, '\0'));
    EXPECT_EQ(file.mid(1508 + 4, 4), QByteArray(4, '\0'));
}

TEST_F(DBLiteIntegrityTest, LocksAreFreedEvenWhenTheCheckFailsLater)
{
    Write32(path, 908 + 4, 0x77);
    Write64(path, kCount, 9);
    TLogCapture log;
    TDBLiteTable table(dir.path(), QStringLiteral("TI"), kFixed300, 2, 1, 0);
    EXPECT_EQ(table.OpenTable(1), eDBLiteResult::BadLayout);
    EXPECT_EQ(log.Descriptions(), (std::vector<QString>{QStringLiteral("Row unlocked opening table."),
                                                        QStringLiteral("DBLite integrity error: mismatch row count.")}));
    EXPECT_EQ(ReadAll(path).mid(908 + 4, 4), QByteArray(4, '\0'));
}

// A counter below the number a row holds would hand that number out again.
TEST(DBLiteCounterTest, CounterBelowTheLargestRowNumberIsRefused)
{
    QTemporaryDir dir;
    const DBLiteFieldDesc fields[2] = {Field(0x1204, 4, 1, 4), Field(0x1208, 8, 1, 8)};
    QString path;
    {
        TDBLiteTable table(dir.path(), QStringLiteral("TC"), fields, 2, 1, 0);
        ASSERT_EQ(table.CreateTable(false), eDBLiteResult::Ok);
        ASSERT_EQ(table.OpenTable(2), eDBLiteResult::Ok);
        std::vector<std::uint8_t*> rows;
        {
            TDBLiteWriteGuard writer(table);
            for (int k = 0; k < 4; ++k)
                rows.push_back(table.InsertRow(nullptr, 0, false));
            table.DeleteRow(rows[3]); // the counters stay above the rows left
        }
        ASSERT_EQ(table.CloseTable(), eDBLiteResult::Ok);
        path = table.GetFileName();
    }
    constexpr std::uint64_t kCounter32 = 564;
    constexpr std::uint64_t kCounter64 = 568;
    ASSERT_EQ(Read64(path, kCounter64), 4u);
    struct sCase
    {
        const char* what;
        std::uint64_t at;
        std::uint64_t value;
        int result;
    };
    const sCase cases[] = {
        {"both counters above the rows", kCounter64, 4, eDBLiteResult::Ok},
        {"32-bit counter at the largest row", kCounter32, 3, eDBLiteResult::Ok},
        {"32-bit counter one below", kCounter32, 2, eDBLiteResult::BadLayout},
        {"64-bit counter one below", kCounter64, 2, eDBLiteResult::BadLayout},
        {"64-bit counter zeroed", kCounter64, 0, eDBLiteResult::BadLayout},
    };
    const QByteArray good = ReadAll(path);
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        MakeFile(path, good);
        if (c.at == kCounter32)
            Write32(path, c.at, static_cast<std::uint32_t>(c.value));
        else
            Write64(path, c.at, c.value);
        TLogCapture log;
        TDBLiteTable table(dir.path(), QStringLiteral("TC"), fields, 2, 1, 0);
        EXPECT_EQ(table.OpenTable(1), c.result);
        EXPECT_EQ(log.Descriptions(),
                  c.result == eDBLiteResult::Ok
                      ? std::vector<QString>{}
                      : std::vector<QString>{QStringLiteral("DBLite integrity error: autoincrement below a row's number.")});
    }
}

// A child process works on the table and is killed; the parent opens the file.
class DBLiteCrashTest : public ::testing::Test
{
protected:
    enum class eKill { WhileWriting, BetweenWrites };

    void RunAndKill(eKill when)
    {
        int up[2];
        ASSERT_EQ(pipe(up), 0);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(up[0]);
            TDBLiteTable table(dir.path(), QStringLiteral("TK"), kFixed300, 2, 1, 0);
            if (table.CreateTable(false) != 0 || table.OpenTable(2) != 0)
                _exit(1);
            for (int k = 0; k < 10; ++k)
                PlaceRow(table, 284);
            if (when == eKill::WhileWriting) {
                TDBLiteWriteGuard writer(table);
                table.Header()->iRowCount += 1; // half-way through a change
                if (write(up[1], "w", 1) != 1)
                    _exit(2);
                pause();
            }
            if (write(up[1], "r", 1) != 1)
                _exit(2);
            pause();
            _exit(0);
        }
        ::close(up[1]);
        char c = 0;
        ASSERT_EQ(read(up[0], &c, 1), 1);
        ::close(up[0]);
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));
    }

    QTemporaryDir dir;
};

TEST_F(DBLiteCrashTest, KilledWhileWritingIsRefused)
{
    RunAndKill(eKill::WhileWriting);
    TLogCapture log;
    TDBLiteTable table(dir.path(), QStringLiteral("TK"), kFixed300, 2, 1, 0);
    EXPECT_EQ(table.OpenTable(2), eDBLiteResult::BadLayout);
    EXPECT_EQ(log.Descriptions(),
              std::vector<QString>{QStringLiteral("DBLite integrity error: ReadWrite flag set to Write! Expected Read.")});
}

TEST_F(DBLiteCrashTest, KilledBetweenWritesKeepsEveryRow)
{
    RunAndKill(eKill::BetweenWrites);
    TDBLiteTable table(dir.path(), QStringLiteral("TK"), kFixed300, 2, 1, 0);
    EXPECT_EQ(FileSize(table.GetFileName()), 300000) << "never closed, so never cut";
    ASSERT_EQ(table.OpenTable(2), eDBLiteResult::Ok);
    EXPECT_EQ(table.Header()->iRowCount, 10u);
    EXPECT_EQ(Chain(table).size(), 10u);
}

} // namespace
