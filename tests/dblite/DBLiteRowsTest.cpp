// Placing rows: behind the last row, on link rows, in the next window, in a
// grown file; deleting rows with their space folded or left as link rows;
// rows that cannot be placed; a growth that the file system refuses.

#include <csignal>
#include <cstdio>
#include <cstring>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "DBLiteFixture.h"
#include "app/Logs.h"
#include "dblite/DBLite.h"
#include "platform/ExceptionEx.h"
#include "platform/WinError.h"

namespace {

using namespace dbltest;

constexpr std::uint32_t kView = 655360;

struct sRow
{
    std::uint8_t status;
    std::uint16_t prev;
    std::uint16_t next;
    std::uint16_t size;
};

sRow ReadRow(TDBLiteTable& table, RowId id)
{
    const QByteArray h = RowHeader(table, id);
    const auto* p = reinterpret_cast<const std::uint8_t*>(h.constData());
    return {dblrow::Status(p), dblrow::PrevOff(p), dblrow::NextOff(p), dblrow::FieldsSize(p)};
}

class DBLiteRowsTest : public ::testing::Test
{
protected:
    TDBLiteTable& Open(std::uint8_t searchFlag = 0, std::uint64_t size = 0)
    {
        table = std::make_unique<TDBLiteTable>(dir.path(), QStringLiteral("TT"), kFixed300, 2, 1, searchFlag);
        EXPECT_EQ(table->CreateTable(false), eDBLiteResult::Ok);
        EXPECT_EQ(table->OpenTable(2, size), eDBLiteResult::Ok);
        return *table;
    }

    // Rows of 300 bytes from 608 on: count of them.
    std::vector<RowId> Fill(int count)
    {
        std::vector<RowId> rows;
        for (int k = 0; k < count; ++k)
            rows.push_back(PlaceRow(*table, 284));
        return rows;
    }

    const sDBLiteTableHeader& H() const { return *table->Header(); }

    QTemporaryDir dir;
    std::unique_ptr<TDBLiteTable> table;
};

TEST_F(DBLiteRowsTest, RowsGoBehindTheLastRow)
{
    TDBLiteTable& t = Open();
    const RowId a = PlaceRow(t, 284);
    EXPECT_EQ(a, 608u);
    EXPECT_EQ(H().tFirstRowID, 608u);
    EXPECT_EQ(H().tLastRowID, 608u);
    EXPECT_EQ(H().searchRow, 608u);
    EXPECT_EQ(H().iRowCount, 1u);
    const sRow first = ReadRow(t, a);
    EXPECT_EQ(first.status, 'C');
    EXPECT_EQ(first.prev, 0);
    EXPECT_EQ(first.next, 0);
    EXPECT_EQ(first.size, 284);

    const RowId b = PlaceRow(t, 100);
    EXPECT_EQ(b, 908u);
    EXPECT_EQ(ReadRow(t, a).next, 300);
    EXPECT_EQ(ReadRow(t, b).prev, 300);
    EXPECT_EQ(ReadRow(t, b).next, 0);
    EXPECT_EQ(PlaceRow(t, 284), 908u + 116u) << "right behind the smaller row";
    EXPECT_EQ(H().tLastRowID, 1024u);
    EXPECT_EQ(H().iRowCount, 3u);
}

TEST_F(DBLiteRowsTest, FullWindowsContinueInTheNextAndTheFileGrows)
{
    TLogCapture log;
    TDBLiteTable& t = Open();
    const std::vector<RowId> rows = Fill(2183);
    // 2,182 rows of 300 bytes fit behind the header in the first window.
    EXPECT_EQ(rows[2181], 608u + 300u * 2181u);
    EXPECT_EQ(rows[2182], kView) << "the next row starts the next window";
    EXPECT_EQ(ReadRow(t, rows[2181]).next, 0) << "the window's last row keeps no next distance";
    EXPECT_EQ(ReadRow(t, rows[2182]).prev, 0);
    EXPECT_EQ(H().tLastRowID, kView);
    EXPECT_EQ(H().iRowCount, 2183u);
    EXPECT_EQ(t.Map().MappedSize(), 675000u);
    EXPECT_EQ(Chain(t), rows);

    const std::vector<sLogged> entries = log.Entries();
    ASSERT_EQ(entries.size(), 4u);
    const char* expected[4][2] = {
        {"Extending table Begin", "Table=TT.  Prev file size=300000 bytes.  PrevExtendId=1"},
        {"Extending table End", "Table=TT.  New file size=450000 bytes.  NewExtendId=2"},
        {"Extending table Begin", "Table=TT.  Prev file size=450000 bytes.  PrevExtendId=2"},
        {"Extending table End", "Table=TT.  New file size=675000 bytes.  NewExtendId=3"},
    };
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(entries[std::size_t(k)].level, QStringLiteral("Info"));
        EXPECT_EQ(entries[std::size_t(k)].function, QStringLiteral("ExtendFile"));
        EXPECT_EQ(entries[std::size_t(k)].description, QString::fromLatin1(expected[k][0]));
        EXPECT_EQ(entries[std::size_t(k)].details, QString::fromLatin1(expected[k][1]));
    }
    EXPECT_EQ(ReadAll(t.GetFileName()).at(552), 'R') << "the writers all let go";
}

TEST_F(DBLiteRowsTest, ANextWindowTooShortForTheRowIsGrownFirst)
{
    // The second window holds 100 bytes: a row of 300 must not be put there.
    TDBLiteTable& t = Open(0, kView + 100);
    const std::vector<RowId> rows = Fill(2183);
    EXPECT_EQ(rows.back(), kView);
    EXPECT_EQ(t.Map().MappedSize(), 1012500u);
    ASSERT_EQ(t.CloseTable(), eDBLiteResult::Ok);
    EXPECT_EQ(FileSize(t.GetFileName()), std::int64_t(kView) + 300);
    EXPECT_EQ(t.OpenTable(2), eDBLiteResult::Ok);
    EXPECT_EQ(H().iRowCount, 2183u);
}

TEST_F(DBLiteRowsTest, DeletingTheOnlyNormalRowEmptiesTheTable)
{
    TDBLiteTable& t = Open();
    const std::vector<RowId> rows = Fill(2183);
    RemoveRow(t, rows.back()); // alone in its window: a link row stays there
    EXPECT_EQ(ReadRow(t, kView).status, 'L');
    EXPECT_EQ(H().tLastRowID, kView);
    for (std::size_t k = rows.size() - 1; k-- > 0;)
        RemoveRow(t, rows[k]);
    EXPECT_EQ(H().iRowCount, 0u);
    EXPECT_EQ(H().tFirstRowID, 0u);
    EXPECT_EQ(H().tLastRowID, 0u);
    EXPECT_EQ(H().searchRow, 0u);
    EXPECT_EQ(PlaceRow(t, 284), 608u);
    EXPECT_EQ(H().tLastRowID, 608u);
    EXPECT_EQ(Chain(t), std::vector<RowId>{608u});
}

TEST_F(DBLiteRowsTest, AMiddleRowFoldsIntoTheRowBeforeIt)
{
    for (const std::uint8_t search : {0, 1}) {
        SCOPED_TRACE(int(search));
        TDBLiteTable& t = Open(search);
        const std::vector<RowId> rows = Fill(3); // 608, 908, 1208
        RemoveRow(t, rows[1]);
        EXPECT_EQ(ReadRow(t, rows[1]).status, 'D');
        EXPECT_EQ(ReadRow(t, rows[0]).next, 600);
        EXPECT_EQ(ReadRow(t, rows[2]).prev, 600);
        EXPECT_EQ(H().iRowCount, 2u);
        EXPECT_EQ(H().searchRow, 608u) << "moved back to the row before";
        EXPECT_EQ(Chain(t), (std::vector<RowId>{608, 1208}));

        // With the search flag the freed place is found again; without it only
        // the last row is looked at.
        const RowId again = PlaceRow(t, 284);
        EXPECT_EQ(again, search != 0 ? 908u : 1508u);
        EXPECT_EQ(H().iRowCount, 3u);
        if (search != 0) {
            EXPECT_EQ(ReadRow(t, 608).next, 300);
            EXPECT_EQ(ReadRow(t, 908).next, 300);
            EXPECT_EQ(ReadRow(t, 1208).prev, 300);
        }
        table.reset();
        QFile::remove(dir.filePath(QStringLiteral("TT.dbl")));
    }
}

TEST_F(DBLiteRowsTest, TheLastRowOfAWindowGivesItsPlaceToTheRowBefore)
{
    TDBLiteTable& t = Open();
    const std::vector<RowId> rows = Fill(3);
    RemoveRow(t, rows[2]);
    EXPECT_EQ(ReadRow(t, rows[2]).status, 'D');
    EXPECT_EQ(ReadRow(t, rows[1]).next, 0);
    EXPECT_EQ(H().tLastRowID, rows[1]);
    EXPECT_EQ(H().iRowCount, 2u);
    EXPECT_EQ(PlaceRow(t, 284), rows[2]) << "the free place runs to the end of the window again";
}

TEST_F(DBLiteRowsTest, TheFirstRowOfAWindowStaysAsALinkRowAndIsReused)
{
    TDBLiteTable& t = Open(1);
    const std::vector<RowId> rows = Fill(3);
    RemoveRow(t, rows[0]);
    const sRow link = ReadRow(t, 608);
    EXPECT_EQ(link.status, 'L');
    EXPECT_EQ(link.size, 0);
    EXPECT_EQ(link.next, 300) << "its distance is kept";
    EXPECT_EQ(H().iRowCount, 2u);
    EXPECT_EQ(H().searchRow, 608u);
    EXPECT_EQ(H().tFirstRowID, 608u);

    EXPECT_EQ(PlaceRow(t, 200), 608u) << "a smaller row takes the link row's place";
    EXPECT_EQ(H().iRowCount, 3u);
    const sRow reused = ReadRow(t, 608);
    EXPECT_EQ(reused.status, 'C');
    EXPECT_EQ(reused.next, 300);
    EXPECT_EQ(reused.size, 200);
}

TEST_F(DBLiteRowsTest, DeletingTheTableLastRowAtAWindowStartLeavesTheLastRowThere)
{
    TDBLiteTable& t = Open();
    const std::vector<RowId> rows = Fill(2183);
    RemoveRow(t, kView);
    EXPECT_EQ(ReadRow(t, kView).status, 'L');
    EXPECT_EQ(H().tLastRowID, kView);
    EXPECT_EQ(H().iRowCount, 2182u);
    EXPECT_EQ(PlaceRow(t, 284), kView) << "the link row at the end is taken again";
    EXPECT_EQ(H().iRowCount, 2183u);
}

TEST_F(DBLiteRowsTest, MergedDistancesMustStayBelow65536)
{
    struct sCase
    {
        std::uint32_t extentB; // bytes from the deleted row to the next
        std::uint8_t status;   // left behind
    };
    for (const sCase c : {sCase{32768, 'L'}, sCase{32767, 'D'}}) {
        SCOPED_TRACE(c.extentB);
        TDBLiteTable& t = Open(1);
        const RowId a = PlaceRow(t, 32768 - 16);
        const RowId b = PlaceRow(t, c.extentB - 16);
        const RowId next = PlaceRow(t, 8);
        ASSERT_EQ(b, a + 32768);
        RemoveRow(t, b);
        const sRow left = ReadRow(t, b);
        EXPECT_EQ(left.status, c.status);
        EXPECT_EQ(H().iRowCount, 2u);
        if (c.status == 'L') {
            EXPECT_EQ(left.size, c.extentB - 16) << "a link row keeps its size";
            EXPECT_EQ(ReadRow(t, a).next, 32768);
            EXPECT_EQ(Chain(t), (std::vector<RowId>{a, b, next}));
        } else {
            EXPECT_EQ(ReadRow(t, a).next, 65535);
            EXPECT_EQ(ReadRow(t, next).prev, 65535);
            EXPECT_EQ(Chain(t), (std::vector<RowId>{a, next}));
        }
        table.reset();
        QFile::remove(dir.filePath(QStringLiteral("TT.dbl")));
    }
}

TEST_F(DBLiteRowsTest, ANewRowRightBeforeALinkRowFoldsIt)
{
    TDBLiteTable& t = Open(1);
    const RowId a = PlaceRow(t, 284);        // 608, 300 bytes
    const RowId x = PlaceRow(t, 32468 - 16); // 908
    const RowId b = PlaceRow(t, 32768 - 16); // 33376
    const RowId c = PlaceRow(t, 8);          // 66144
    RemoveRow(t, x);                         // folded: a's next is 32768
    RemoveRow(t, b);                         // 32768 + 32768: left as a link row
    ASSERT_EQ(ReadRow(t, b).status, 'L');
    ASSERT_EQ(ReadRow(t, a).next, 32768);

    const RowId r = PlaceRow(t, 284);
    EXPECT_EQ(r, x);
    EXPECT_EQ(ReadRow(t, b).status, 'D') << "32468 + 32768 fits: the link row goes";
    EXPECT_EQ(ReadRow(t, r).next, 65236);
    EXPECT_EQ(ReadRow(t, c).prev, 65236);
    EXPECT_EQ(Chain(t), (std::vector<RowId>{a, r, c}));
    EXPECT_EQ(H().iRowCount, 3u);
}

TEST_F(DBLiteRowsTest, RowsThatCannotBePlacedAreRefused)
{
    TDBLiteTable& t = Open();
    Fill(2);
    const QByteArray before = ReadAll(t.GetFileName());
    struct sCase
    {
        std::uint32_t needed;
        int code;
    };
    const sCase cases[] = {
        {65536, eDBLiteResult::RowTooLarge}, // its distances would not fit 16 bits
        {700000, eDBLiteResult::RowTooLarge}, // wider than a window
        {0xFFFFFFFF, eDBLiteResult::RowTooLarge},
        {15, eDBLiteResult::RowTooLarge},    // smaller than its own header
        {65535, eDBLiteResult::Ok},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.needed);
        TDBLiteWriteGuard writer(t);
        std::uint8_t* previous = nullptr;
        std::uint8_t* place = nullptr;
        char kind = 0;
        EXPECT_EQ(t.FindPlace(previous, place, kind, c.needed), c.code);
        if (c.code != eDBLiteResult::Ok) {
            EXPECT_EQ(place, nullptr);
            EXPECT_EQ(H().iRowCount, 2u);
        }
    }
    EXPECT_EQ(ReadAll(t.GetFileName()).left(1208), before.left(1208)) << "a refused row changes nothing";
    EXPECT_NE(PlaceRow(t, 65535 - 16), 0u);
}

TEST_F(DBLiteRowsTest, ARefusedGrowthLeavesTheTableAsItWas)
{
    TLogCapture log;
    TDBLiteTable& t = Open();
    Fill(997); // the first 300,000 bytes are full
    ASSERT_EQ(t.Map().MappedSize(), 300000u);

    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    small.rlim_cur = 400000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    int code = 0;
    try {
        PlaceRow(t, 284);
    } catch (const ExceptionEx& e) {
        code = e.Code;
    }
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_EQ(code, ERROR_FILE_TOO_LARGE);
    EXPECT_EQ(FileSize(t.GetFileName()), 300000);
    EXPECT_EQ(t.Map().MappedSize(), 300000u);
    EXPECT_EQ(H().iRowCount, 997u);
    EXPECT_EQ(H().readWrite, 'R');
    EXPECT_EQ(log.Descriptions(), std::vector<QString>{QStringLiteral("Extending table Begin")});

    EXPECT_EQ(PlaceRow(t, 284), 608u + 997u * 300u) << "the table goes on once the file may grow";
    EXPECT_EQ(FileSize(t.GetFileName()), 450000);
    ASSERT_EQ(t.CloseTable(), eDBLiteResult::Ok);
    EXPECT_EQ(t.OpenTable(2), eDBLiteResult::Ok);
    EXPECT_EQ(H().iRowCount, 998u);
}

// The file grows, but the larger file cannot be mapped (the address space is
// used up): the table keeps its header and rows, and still closes. Run in a
// child process, whose address space may be cut short.
TEST_F(DBLiteRowsTest, AGrowthThatCannotBeMappedLeavesTheTableAsItWas)
{
    const QString path = dir.filePath(QStringLiteral("TT.dbl"));
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        gLogs = nullptr; // the parent's logger is not the child's
        TDBLiteTable t(dir.path(), QStringLiteral("TT"), kFixed300, 2, 1, 0);
        if (t.CreateTable(false) != eDBLiteResult::Ok || t.OpenTable(2) != eDBLiteResult::Ok)
            _exit(2);
        for (int k = 0; k < 3; ++k)
            PlaceRow(t, 284);
        long pages = 0;
        if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%ld", &pages) != 1)
                pages = 0;
            std::fclose(statm);
        }
        if (pages <= 0)
            _exit(2);
        rlimit old{};
        getrlimit(RLIMIT_AS, &old);
        rlimit small = old;
        small.rlim_cur = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + 6 * 1024 * 1024;
        if (setrlimit(RLIMIT_AS, &small) != 0)
            _exit(2);
        bool refused = false;
        for (int k = 0; k < 40 && !refused; ++k) {
            try {
                TDBLiteWriteGuard writer(t);
                t.ExtendFile();
            } catch (const ExceptionEx&) {
                refused = true;
            }
        }
        setrlimit(RLIMIT_AS, &old);
        if (!refused)
            _exit(3);
        const bool kept = t.Header() != nullptr && Chain(t).size() == 3 && t.Header()->iRowCount == 3;
        const bool closed = t.CloseTable() == eDBLiteResult::Ok;
        _exit(kept && closed ? 0 : 4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_FALSE(WIFSIGNALED(status)) << "killed by signal " << WTERMSIG(status);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(FileSize(path), 608 + 3 * 300) << "cut behind its last row as usual";
}

} // namespace
