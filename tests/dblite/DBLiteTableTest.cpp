// The table object: column offsets and row sizes, locating fields behind
// variable-size ones, the opening levels and their states, closing, the
// read-write flag around the exclusive lock, thread registrations, and the
// database object.

#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "DBLiteFixture.h"
#include "dblite/DBLite.h"
#include "platform/ThreadId.h"

namespace {

using namespace dbltest;

class DBLiteTableTest : public ::testing::Test
{
protected:
    std::unique_ptr<TDBLiteTable> Make(const QString& name, const DBLiteFieldDesc* fields = kFixed300,
                                       int count = 2)
    {
        auto table = std::make_unique<TDBLiteTable>(dir.path(), name, fields, count, 3, 0);
        EXPECT_EQ(table->CreateTable(false), eDBLiteResult::Ok);
        return table;
    }

    char FlagOnDisk(const TDBLiteTable& table) const { return ReadAll(table.GetFileName()).at(552); }

    QTemporaryDir dir;
};

TEST_F(DBLiteTableTest, ColumnOffsetsAndRowSizes)
{
    struct sCase
    {
        const char* what;
        const DBLiteFieldDesc* fields;
        int count;
        std::int32_t minRow;
        std::int32_t maxRow;
        std::int32_t maxData;
        int firstVar;
        std::vector<std::int32_t> offsets;
    };
    const DBLiteFieldDesc odd[3] = {Field(0x1204, 4), Field(0x3000, 50), Field(0x1102, 2)};
    const sCase cases[] = {
        {"fixed", kFixed300, 2, 300, 300, 284, -1, {16, 32}},
        {"metadata: fixed columns, then seven texts", kMeta, 9, 47, -747, -731, 2,
         {16, 32, 40, -1, -1, -1, -1, -1, -1}},
        {"variable", kVariable300, 2, 25, -300, -284, 1, {16, 24}},
        {"a type outside the defined classes takes no room", odd, 3, 22, 22, 6, -1, {16, 20, 20}},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        TDBLiteTable table(dir.path(), QStringLiteral("TO"), c.fields, c.count, 1, 0);
        EXPECT_EQ(table.MinRowSize(), c.minRow);
        EXPECT_EQ(table.MaxRowSize(), c.maxRow);
        EXPECT_EQ(table.MaxDataSize(), c.maxData);
        EXPECT_EQ(table.FirstVarField(), c.firstVar);
        EXPECT_EQ(table.BeginRows(), 608u);
        for (int i = 0; i < c.count; ++i)
            EXPECT_EQ(table.FieldOffset(i), c.offsets[std::size_t(i)]) << i;
    }
}

TEST_F(DBLiteTableTest, FieldsBehindTextsAreFoundByTheirPrefixes)
{
    const DBLiteFieldDesc fields[5] = {Field(0x1208, 8), Field(0x4201, 100), Field(0x4502, 600), Field(0x1204, 4),
                                       Field(0x4201, 100)};
    TDBLiteTable table(dir.path(), QStringLiteral("TL"), fields, 5, 1, 0);
    std::uint8_t row[1024] = {};
    row[24] = 10;                 // 1-byte prefix: 10 bytes follow
    dblrow::Set16(row, 35, 300); // 2-byte prefix: 300 bytes follow
    EXPECT_EQ(table.LocateField(row, 0), row + 16);
    EXPECT_EQ(table.LocateField(row, 1), row + 24);
    EXPECT_EQ(table.LocateField(row, 2), row + 35);
    EXPECT_EQ(table.LocateField(row, 3), row + 337);
    EXPECT_EQ(table.LocateField(row, 4), row + 341);
}

TEST_F(DBLiteTableTest, OpeningLevelsFollowTheStates)
{
    auto table = Make(QStringLiteral("TS"));
    EXPECT_EQ(table->State(), eDBLiteState::Closed);
    EXPECT_FALSE(table->HasIndexes());

    EXPECT_EQ(table->OpenTable(1), eDBLiteResult::Ok);
    EXPECT_EQ(table->State(), eDBLiteState::Level1);
    EXPECT_FALSE(table->HasIndexes()) << "level 1 builds no index";
    EXPECT_EQ(table->Map().ThreadCount(), 1u) << "the opener is registered";
    EXPECT_EQ(table->OpenTable(1), eDBLiteResult::WrongState);
    EXPECT_EQ(table->State(), eDBLiteState::Level1);
    EXPECT_EQ(table->OpenTable(3), eDBLiteResult::WrongState);

    // Level 2 from level 1 does not check the header again.
    WriteAt(table->GetFileName(), 0, "XXXX");
    EXPECT_EQ(table->OpenTable(2), eDBLiteResult::Ok);
    EXPECT_EQ(table->State(), eDBLiteState::Level2);
    EXPECT_TRUE(table->HasIndexes());
    EXPECT_EQ(table->OpenTable(2), eDBLiteResult::WrongState);
    EXPECT_EQ(table->OpenTable(1), eDBLiteResult::WrongState);
    EXPECT_EQ(table->LastResult(), eDBLiteResult::WrongState);

    // The state test comes before the file test.
    QFile::remove(table->GetFileName());
    EXPECT_EQ(table->OpenTable(2), eDBLiteResult::WrongState);

    EXPECT_EQ(table->CloseTable(), eDBLiteResult::Ok);
    EXPECT_EQ(table->State(), eDBLiteState::Closed);
    EXPECT_FALSE(table->HasIndexes());
    EXPECT_EQ(table->CloseTable(), eDBLiteResult::Missing);
    EXPECT_EQ(table->OpenTable(2), eDBLiteResult::Missing) << "the file is gone";
    EXPECT_EQ(table->State(), eDBLiteState::Closed);
}

TEST_F(DBLiteTableTest, OpeningAtLevel2DoesBothLevelsInOneCall)
{
    auto table = Make(QStringLiteral("T2"));
    EXPECT_EQ(table->OpenTable(2), eDBLiteResult::Ok);
    EXPECT_EQ(table->State(), eDBLiteState::Level2);
    EXPECT_TRUE(table->HasIndexes());
    EXPECT_NO_THROW(table->Map().ThreadView());
    EXPECT_EQ(FlagOnDisk(*table), 'R');
}

TEST_F(DBLiteTableTest, ClosingCutsTheFileBehindItsLastRow)
{
    auto table = Make(QStringLiteral("TX"));
    ASSERT_EQ(table->OpenTable(2), eDBLiteResult::Ok);
    ASSERT_EQ(table->CloseTable(), eDBLiteResult::Ok);
    EXPECT_EQ(FileSize(table->GetFileName()), 608) << "no rows: the bare prefix and header";

    ASSERT_EQ(table->OpenTable(2), eDBLiteResult::Ok);
    RowId last = 0;
    for (int k = 0; k < 2190; ++k)
        last = PlaceRow(*table, 284);
    ASSERT_GT(last, 655360u);
    const RowId lastOne = PlaceRow(*table, 284);
    ASSERT_EQ(lastOne, last + 300);
    ASSERT_EQ(table->CloseTable(), eDBLiteResult::Ok);
    EXPECT_EQ(FileSize(table->GetFileName()), std::int64_t(lastOne + 300));

    ASSERT_EQ(table->OpenTable(2), eDBLiteResult::Ok);
    EXPECT_EQ(table->Header()->iRowCount, 2191u);
    EXPECT_EQ(table->NextFileSize(), 1012500) << "back on the schedule";
}

TEST_F(DBLiteTableTest, StopKeepsTheIndexesAtClosing)
{
    auto table = Make(QStringLiteral("TP"));
    ASSERT_EQ(table->OpenTable(2), eDBLiteResult::Ok);
    table->SetStop();
    EXPECT_TRUE(table->Stopped());
    ASSERT_EQ(table->CloseTable(), eDBLiteResult::Ok);
    EXPECT_TRUE(table->HasIndexes()) << "left for the destructor";
}

TEST_F(DBLiteTableTest, TablesOfOneRunShareTheDayNumber)
{
    TDBLiteTable a(dir.path(), QStringLiteral("TA"), kFixed300, 2, 1, 0);
    TDBLiteTable b(dir.path(), QStringLiteral("TB"), kMeta, 9, 1, 0);
    EXPECT_EQ(a.DayNumber(), b.DayNumber());
    const auto today = std::chrono::duration_cast<std::chrono::hours>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count()
                       / 24;
    EXPECT_LE(a.DayNumber(), std::uint16_t(today));
    EXPECT_GE(a.DayNumber() + 1, std::uint16_t(today)) << "the day the first table of the run was built";

    ASSERT_EQ(a.CreateTable(false), eDBLiteResult::Ok);
    ASSERT_EQ(a.OpenTable(2), eDBLiteResult::Ok);
    const RowId row = PlaceRow(a, 10);
    EXPECT_EQ(dblrow::Day(reinterpret_cast<const std::uint8_t*>(RowHeader(a, row).constData())), a.DayNumber());
}

TEST_F(DBLiteTableTest, TheFlagReadsWriteOnlyWhileAWriterHoldsTheTable)
{
    auto table = Make(QStringLiteral("TW"));
    ASSERT_EQ(table->OpenTable(2), eDBLiteResult::Ok);
    {
        TDBLiteWriteGuard writer(*table);
        EXPECT_EQ(FlagOnDisk(*table), 'W');
    }
    EXPECT_EQ(FlagOnDisk(*table), 'R');

    // Every way out puts it back, also an exception.
    try {
        TDBLiteWriteGuard writer(*table);
        throw std::runtime_error("failed half-way");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(FlagOnDisk(*table), 'R');
    EXPECT_TRUE(table->RowLock().try_lock()) << "and the lock is free";
    table->RowLock().unlock();

    // A writer that grows the file meanwhile writes 'R' into the new mapping.
    {
        TDBLiteWriteGuard writer(*table);
        table->ExtendFile();
        EXPECT_EQ(FlagOnDisk(*table), 'W');
    }
    EXPECT_EQ(FlagOnDisk(*table), 'R');
    EXPECT_EQ(table->Map().MappedSize(), 450000u);
}

TEST_F(DBLiteTableTest, RegistrationsOutliveClosingAndWindowsAreMappedAgain)
{
    auto table = Make(QStringLiteral("TG"));
    ASSERT_EQ(table->OpenTable(2), eDBLiteResult::Ok);
    PlaceRow(*table, 284);

    std::promise<std::uint32_t> registered;
    std::promise<void> reopened;
    std::uint8_t seen = 0;
    std::thread worker([&] {
        table->RegisterThread();
        {
            std::shared_lock<TSrwLock> reader(table->RowLock());
            table->Map().RowAddress(608);
        }
        registered.set_value(GetCurrentThreadId());
        reopened.get_future().wait();
        std::shared_lock<TSrwLock> reader(table->RowLock());
        seen = table->Map().RowAddress(608)[16];
    });
    const std::uint32_t workerId = registered.get_future().get();
    EXPECT_EQ(table->Map().ThreadCount(), 2u);
    EXPECT_NE(table->Map().ThreadView(workerId)->base, nullptr);

    ASSERT_EQ(table->CloseTable(), eDBLiteResult::Ok);
    EXPECT_EQ(table->Map().ThreadCount(), 2u);
    EXPECT_EQ(table->Map().ThreadView(workerId)->base, nullptr);
    ASSERT_EQ(table->OpenTable(2), eDBLiteResult::Ok);
    EXPECT_EQ(table->Map().ThreadCount(), 2u);
    reopened.set_value();
    worker.join();
    EXPECT_EQ(seen, 0xA5) << "the worker's window was mapped again";

    EXPECT_EQ(table->UnregisterThread(workerId), 0);
    EXPECT_EQ(table->UnregisterThread(workerId), 1);
    EXPECT_EQ(table->Map().ThreadCount(), 1u);
}

TEST_F(DBLiteTableTest, TheDatabaseOwnsItsTablesAndClosesThem)
{
    QString files[2];
    {
        TDBLite db(dir.path());
        EXPECT_EQ(db.Folder(), dir.path());
        TDBLiteTable* first = db.AddTable(dir.path(), QStringLiteral("TA"), kFixed300, 2, 11, 1);
        TDBLiteTable* second = db.AddTable(dir.path(), QStringLiteral("TF"), kMeta, 9, 9, 0);
        ASSERT_EQ(db.Tables().size(), 2u);
        EXPECT_EQ(db.Tables()[0].get(), first);
        EXPECT_EQ(db.Tables()[1].get(), second);
        EXPECT_EQ(first->SearchFlag(), 1);
        EXPECT_EQ(second->Schema(), 9);
        for (TDBLiteTable* t : {first, second}) {
            ASSERT_EQ(t->CreateTable(false), eDBLiteResult::Ok);
            ASSERT_EQ(t->OpenTable(2), eDBLiteResult::Ok);
        }
        files[0] = first->GetFileName();
        files[1] = second->GetFileName();
    }
    EXPECT_EQ(FileSize(files[0]), 608) << "closed, and cut, by the database's end";
    EXPECT_EQ(FileSize(files[1]), 608);
}

} // namespace
