// The cache database: its six tables and their columns, registering worker
// threads, emptying the cache, and the start procedure with its log: a clean
// start and its backup, damaged tables restored from the backup or recreated,
// TA of another data version or damaged restored from its backup or the whole
// database set aside, what is not a table file in a table's place, a file
// held by another program, the opening state,
// and destroying the database while its opening threads run.

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <shared_mutex>
#include <thread>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>
#include <QFile>
#include <QTemporaryDir>

#include "DBLiteFixture.h"
#include "SyncRecorder.h"
#include "common/DBLiteWait.h"
#include "dblite/DBLiteDesc.h"
#include "lib/CharCrypt.h"
#include "platform/ThreadId.h"

namespace {

using namespace dbltest;

const char* const kDataTables[5] = {"TF", "TISH", "TVSH", "TASH", "TM"};

using testutil::WaitOpened;

// Polls cond until it holds, at most 20 s: a gate on what the opening
// threads have reached.
template <class Cond>
bool WaitUntil(Cond cond)
{
    for (int k = 0; k < 10000; ++k) {
        if (cond())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return cond();
}

RowId InsertFile(TDBLiteDesc& db, std::uint64_t key)
{
    TDBLiteWriteGuard writer(*db.TF);
    std::uint8_t data[96] = {};
    std::memcpy(data, &key, 8);
    std::uint8_t* row = db.TF->InsertRow(data, 0, false);
    return row != nullptr ? db.TF->Map().RowIdOf(row) : 0;
}

void InsertHash(TDBLiteDesc& db, std::int32_t file, std::int64_t hash)
{
    TDBLiteWriteGuard writer(*db.TISH);
    std::uint8_t data[16] = {};
    std::memcpy(data, &file, 4);
    std::memcpy(data + 8, &hash, 8);
    ASSERT_NE(db.TISH->InsertRow(data, 0, false), nullptr);
}

// Threads registered with a table once the opening threads, which give up
// their views after the procedure has ended, are through (at most 5 s).
std::size_t SettledThreadCount(TDBLiteTable& table)
{
    std::size_t count = 0;
    for (int k = 0; k < 2500; ++k) {
        {
            std::shared_lock<TSrwLock> reader(table.RowLock());
            count = table.Map().ThreadCount();
        }
        if (count == 1)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return count;
}

std::uint64_t Rows(const TDBLiteTable* table)
{
    return table->Header() != nullptr ? table->Header()->iRowCount : ~0ull;
}

std::vector<sLogged> WithDescription(const std::vector<sLogged>& entries, const QString& description)
{
    std::vector<sLogged> out;
    for (const sLogged& e : entries)
        if (e.description == description)
            out.push_back(e);
    return out;
}

std::size_t IndexOf(const std::vector<sLogged>& entries, const QString& description, std::size_t from = 0)
{
    for (std::size_t k = from; k < entries.size(); ++k)
        if (entries[k].description == description)
            return k;
    return entries.size();
}

class DBLiteDescTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDir(root.path()).mkdir(QStringLiteral("DB")));
        ASSERT_TRUE(QDir(root.path()).mkdir(QStringLiteral("DB_BCK")));
    }

    QString Db() const { return root.filePath(QStringLiteral("DB")); }
    QString File(const char* table) const { return Db() + u'/' + QString::fromLatin1(table) + QStringLiteral(".dbl"); }
    QString Backup(const char* table) const
    {
        return root.filePath(QStringLiteral("DB_BCK/")) + QString::fromLatin1(table) + QStringLiteral(".dbl");
    }

    std::unique_ptr<TDBLiteDesc> Started()
    {
        auto db = std::make_unique<TDBLiteDesc>(Db(), 7);
        EXPECT_EQ(db->Open(0, false), eDBLiteResult::Ok);
        EXPECT_EQ(WaitOpened(*db), 0);
        return db;
    }

    // A database made afresh, one file's row in TF, and a second start
    // that backs it up.
    void StartAfreshWithOneFileBackedUp()
    {
        for (const QString& name : QDir(root.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            QDir(root.filePath(name)).removeRecursively();
        QDir(root.path()).mkdir(QStringLiteral("DB"));
        QDir(root.path()).mkdir(QStringLiteral("DB_BCK"));
        {
            std::unique_ptr<TDBLiteDesc> db = Started();
            ASSERT_NE(InsertFile(*db, 1), 0u);
        }
        Started().reset(); // the row of TF is in the backup too
    }

    QTemporaryDir root;
};

TEST_F(DBLiteDescTest, SixTablesWithTheirColumns)
{
    TDBLiteDesc db(Db(), 7);
    struct sCase
    {
        TDBLiteTable* table;
        const char* name;
        std::uint16_t schema;
        std::uint8_t search;
        int fields;
        std::int32_t minRow;
        std::int32_t maxRow;
        std::int32_t data;
    };
    const sCase cases[] = {
        {db.TA, "TA", 11, 1, 15, 124, 124, 108},   {db.TF, "TF", 9, 0, 25, 112, 112, 96},
        {db.TISH, "TISH", 2, 0, 3, 32, 32, 16},    {db.TVSH, "TVSH", 4, 0, 6, 32, 32, 16},
        {db.TASH, "TASH", 2, 0, 2, 24, 24, 8},     {db.TM, "TM", 4, 0, 15, 47, -747, -731},
    };
    ASSERT_EQ(db.Tables().size(), 6u);
    for (std::size_t k = 0; k < 6; ++k) {
        const sCase& c = cases[k];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(db.Tables()[k].get(), c.table) << "list order";
        EXPECT_EQ(c.table->Name(), QString::fromLatin1(c.name));
        EXPECT_EQ(c.table->GetFileName(), File(c.name));
        EXPECT_EQ(c.table->Schema(), c.schema);
        EXPECT_EQ(c.table->SearchFlag(), c.search);
        EXPECT_EQ(c.table->FieldCount(), c.fields);
        EXPECT_EQ(c.table->MinRowSize(), c.minRow);
        EXPECT_EQ(c.table->MaxRowSize(), c.maxRow);
        EXPECT_EQ(c.table->MaxDataSize(), c.data);
        EXPECT_EQ(c.table->State(), eDBLiteState::Closed);
    }
    EXPECT_FALSE(QFile::exists(File("TA"))) << "construction touches no file";

    const std::int32_t tf[25] = {0, 16, 24, 32, 40, 48, 56, 57, 58, 59, 60, 61, 62,
                                 63, 64, 66, 67, 68, 70, 72, 76, 80, 84, 88, 92};
    for (int i = 0; i < 25; ++i)
        EXPECT_EQ(db.TF->FieldOffset(i), 16 + tf[i]) << i;
    const std::int32_t tm[9] = {0, 4, 8, 12, 16, 18, 20, 22, 24};
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(db.TM->FieldOffset(i), i < 9 ? 16 + tm[i] : -1) << i;
    EXPECT_EQ(db.TA->FieldOffset(13), 16 + 104);
    EXPECT_EQ(db.TA->Fields()[13].type, 0x1202u);
    EXPECT_EQ(db.TA->Fields()[14].type, 0x1202u);

    // Index kinds and the autoincrement.
    struct sKey
    {
        TDBLiteTable* table;
        int field;
        std::uint32_t kind;
    };
    const sKey keys[] = {{db.TF, 0, 1}, {db.TF, 4, 3}, {db.TISH, 0, 2}, {db.TVSH, 0, 2}, {db.TASH, 0, 2}, {db.TM, 0, 1}};
    int indexed = 0;
    for (const auto& table : db.Tables())
        for (int i = 0; i < table->FieldCount(); ++i)
            indexed += table->Fields()[i].indexKind != 0 ? 1 : 0;
    EXPECT_EQ(indexed, 6) << "TA has no index";
    for (const sKey& k : keys)
        EXPECT_EQ(k.table->Fields()[k.field].indexKind, k.kind) << k.table->Name().toStdString() << k.field;
    EXPECT_EQ(db.TF->Fields()[0].type, 0x1410u);
    EXPECT_EQ(db.TF->Fields()[24].autoIncrement, 4u);

    // Columns that hold the same thing share their name.
    auto name = [](const TDBLiteTable* t, int i) { return CharCrypt::DecodeStr(t->Fields()[i].name); };
    EXPECT_EQ(name(db.TF, 0), QByteArray("ItemKey"));
    for (TDBLiteTable* t : {db.TISH, db.TVSH, db.TASH, db.TM})
        EXPECT_EQ(name(t, 0), name(db.TF, 24));
    EXPECT_EQ(name(db.TISH, 1), name(db.TF, 15));
    EXPECT_EQ(name(db.TVSH, 1), name(db.TF, 15));
    EXPECT_EQ(name(db.TM, 5), name(db.TF, 15));
    EXPECT_EQ(name(db.TISH, 2), name(db.TVSH, 5));
    EXPECT_EQ(name(db.TASH, 1), name(db.TVSH, 5));
    EXPECT_NE(name(db.TF, 1), name(db.TF, 2));
}

TEST_F(DBLiteDescTest, BackupPathsReplaceTheDatabaseFolder)
{
    struct sCase
    {
        QString folder;
        QString backup;
    };
    const QString base = root.path();
    const sCase cases[] = {
        {base + QStringLiteral("/DB"), base + QStringLiteral("/DB_BCK/TF.dbl")},
        {base + QStringLiteral("/DB/work/DB"), base + QStringLiteral("/DB/work/DB_BCK/TF.dbl")},
        {base + QStringLiteral("/db"), base + QStringLiteral("/db/TF.dbl")}, // case-sensitive: no backup folder
    };
    for (const sCase& c : cases) {
        TDBLiteDesc db(c.folder, 7);
        EXPECT_EQ(db.GetBackupFileName(*db.TF), c.backup);
    }
}

// A first start has nothing to restore: the data tables are created empty,
// then opened and backed up as a clean start does, and nothing in the log
// reads as a fault.
TEST_F(DBLiteDescTest, FirstStartCreatesEveryTableAndBacksItUp)
{
    TLogCapture log;
    std::unique_ptr<TDBLiteDesc> db = Started();
    for (const auto& table : db->Tables()) {
        SCOPED_TRACE(table->Name().toStdString());
        EXPECT_EQ(table->State(), eDBLiteState::Level2);
        EXPECT_TRUE(QFile::exists(db->GetBackupFileName(*table)));
    }
    EXPECT_EQ(Rows(db->TA), 1u) << "the admin row";
    EXPECT_EQ(Rows(db->TF), 0u);
    db.reset(); // the opening threads have written their last entries

    const std::vector<sLogged> entries = log.Entries(QStringLiteral("DBLiteDesc"));
    for (const sLogged& e : entries)
        EXPECT_TRUE(e.level == QStringLiteral("Init") || e.level == QStringLiteral("Info"))
            << e.level.toStdString() << ": " << e.description.toStdString();
    EXPECT_TRUE(WithDescription(entries, QStringLiteral("DbLite: Start DB Backup Recovery")).empty());
    const std::size_t created = IndexOf(entries, QStringLiteral("DbLite: New DB, empty tables created"));
    ASSERT_LT(created, entries.size());
    EXPECT_EQ(entries[created].details, QStringLiteral("TF TISH TVSH TASH TM"));
    const std::size_t backup = IndexOf(entries, QStringLiteral("DbLite: Start DB backup"), created);
    const std::size_t level2 = IndexOf(entries, QStringLiteral("DbLite: Open Level 2"), backup);
    const std::size_t finished = IndexOf(entries, QStringLiteral("DBLite:DBLite starting procedure finished"), level2);
    ASSERT_LT(finished, entries.size());
    EXPECT_EQ(entries[finished].details, QStringLiteral("Error=0"));
    // The first batch finds no file; a second one opens the new tables.
    EXPECT_EQ(WithDescription(entries, QStringLiteral("DbLite: Open Level 1")).size(), 2u);
    for (const char* name : kDataTables)
    {
        const QString info = QStringLiteral("DB ") + QString::fromLatin1(name) + QStringLiteral(" info");
        EXPECT_LT(IndexOf(entries, info, level2), entries.size()) << name;
    }
}

// Data tables that are gone while their backups are there are a loss, not a
// first start: they come back from the backup.
TEST_F(DBLiteDescTest, MissingDataTablesComeBackFromTheBackup)
{
    {
        std::unique_ptr<TDBLiteDesc> db = Started();
        ASSERT_NE(InsertFile(*db, 1), 0u);
    }
    Started().reset(); // backs up the row
    for (const char* name : kDataTables)
        ASSERT_TRUE(QFile::remove(File(name)));

    TLogCapture log;
    std::unique_ptr<TDBLiteDesc> db = Started();
    EXPECT_EQ(Rows(db->TF), 1u);
    db.reset();
    const std::vector<sLogged> entries = log.Entries(QStringLiteral("DBLiteDesc"));
    EXPECT_EQ(WithDescription(entries, QStringLiteral("DbLite: DB Backup Recovery succeed!")).size(), 1u);
    EXPECT_TRUE(WithDescription(entries, QStringLiteral("DbLite: New DB, empty tables created")).empty());
}

// Each backup copy is on the disk before it replaces the previous backup,
// and the folder after the rename: a power cut leaves the old copy or the
// whole new one, never an empty file.
TEST_F(DBLiteDescTest, BackupCopiesAreSyncedBeforeTheyReplaceTheOldOnes)
{
    Started().reset();
    // Backups older than their tables.
    for (const char* name : {"TA", "TF", "TISH", "TVSH", "TASH", "TM"}) {
        QFile old(Backup(name));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly | QIODevice::Append));
        ASSERT_EQ(old.write("old", 3), 3);
    }
    TSyncRecorder sync;
    Started().reset();
    const QStringList calls = sync.Calls();
    const QString folder = QDir(root.filePath(QStringLiteral("DB_BCK"))).canonicalPath();
    for (const char* name : {"TA", "TF", "TISH", "TVSH", "TASH", "TM"}) {
        SCOPED_TRACE(name);
        const QString copy = Backup(name) + QStringLiteral(".tmp");
        const qsizetype renamed = calls.indexOf(QStringLiteral("rename ") + copy + u' ' + Backup(name));
        ASSERT_GE(renamed, 0);
        const qsizetype synced = calls.lastIndexOf(QStringLiteral("fsync ") + folder + u'/' + QLatin1String(name)
                                                       + QStringLiteral(".dbl.tmp"),
                                                   renamed);
        EXPECT_GE(synced, 0) << "the copy is synced before the rename";
        EXPECT_GE(calls.indexOf(QStringLiteral("fsync ") + folder, renamed), 0) << "the folder after it";
    }
}

// A backup that holds its table's bytes already is left as it is: a start
// after a start that changed nothing copies and syncs nothing. A table that
// changed, or whose backup is missing, is copied again.
TEST_F(DBLiteDescTest, BackupsEqualToTheirTablesAreNotCopiedAgain)
{
    // The first start makes the tables, the second backs them up as they
    // stay.
    Started().reset();
    Started().reset();
    {
        TSyncRecorder sync;
        Started().reset();
        EXPECT_EQ(sync.Calls(), QStringList()) << "nothing changed, nothing copied";
    }
    {
        std::unique_ptr<TDBLiteDesc> db = Started();
        ASSERT_NE(InsertFile(*db, 77), 0u);
    }
    ASSERT_TRUE(QFile::remove(Backup("TM")));
    TSyncRecorder sync;
    Started().reset();
    const QStringList calls = sync.Calls();
    for (const char* name : {"TF", "TM"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(calls.contains(QStringLiteral("rename ") + Backup(name) + QStringLiteral(".tmp ") + Backup(name)));
        QFile table(File(name));
        QFile backup(Backup(name));
        ASSERT_TRUE(table.open(QIODevice::ReadOnly));
        ASSERT_TRUE(backup.open(QIODevice::ReadOnly));
        EXPECT_EQ(backup.readAll(), table.readAll());
    }
    for (const char* name : {"TA", "TISH", "TVSH", "TASH"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(calls.join(u'\n').contains(Backup(name) + QStringLiteral(".tmp")));
    }
    const qsizetype folderSyncs = std::count_if(calls.begin(), calls.end(), [](const QString& call) {
        return call.startsWith(QStringLiteral("fsync ")) && !call.endsWith(QStringLiteral(".tmp"));
    });
    EXPECT_EQ(folderSyncs, 1) << "one sync of the folder for both renames";
}

// A database that the start makes empty has nothing its backups could lose:
// they are copied, whole tables, but not synced. As soon as one table
// was there before (TA of an earlier start, or rows written since), every
// copy is synced before its rename and the folder after them.
TEST_F(DBLiteDescTest, OnlyTheBackupsOfADatabaseMadeNowAreLeftUnsynced)
{
    struct sCase
    {
        const char* what;
        bool taKept;   // TA and its backup stay from a first start
        bool rowAdded; // the first start wrote a row to TF
        bool synced;
    };
    const sCase cases[] = {
        {"a first start", false, false, false},
        {"data tables lost with their backups, TA kept", true, false, true},
        {"a start after rows were written", true, true, true},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(Db()).removeRecursively();
        QDir(root.filePath(QStringLiteral("DB_BCK"))).removeRecursively();
        ASSERT_TRUE(QDir(root.path()).mkdir(QStringLiteral("DB")));
        ASSERT_TRUE(QDir(root.path()).mkdir(QStringLiteral("DB_BCK")));
        if (c.taKept) {
            {
                std::unique_ptr<TDBLiteDesc> db = Started();
                if (c.rowAdded) {
                    ASSERT_NE(InsertFile(*db, 5), 0u);
                }
            }
            if (!c.rowAdded)
                for (const char* name : kDataTables) {
                    ASSERT_TRUE(QFile::remove(File(name)));
                    ASSERT_TRUE(QFile::remove(Backup(name)));
                }
        }
        TSyncRecorder sync;
        std::unique_ptr<TDBLiteDesc> db = Started();
        const QStringList calls = sync.Calls();
        // Every backup is a whole table that a recovery would take back.
        const QString backups = root.filePath(QStringLiteral("DB_BCK"));
        for (const auto& table : db->Tables()) {
            SCOPED_TRACE(table->Name().toStdString());
            TDBLiteTable copy(backups, table->Name(), table->Fields(), table->FieldCount(), table->Schema(), 0);
            EXPECT_EQ(copy.OpenTable(1), eDBLiteResult::Ok);
            copy.CloseTable();
        }
        db.reset();
        const qsizetype syncs = std::count_if(calls.begin(), calls.end(),
                                              [](const QString& call) { return call.startsWith(QStringLiteral("fsync ")); });
        if (c.synced)
            EXPECT_GE(syncs, 2) << calls.join(u'\n').toStdString() << ": a copy and the folder";
        else
            EXPECT_EQ(syncs, 0) << calls.join(u'\n').toStdString();
    }
}

TEST_F(DBLiteDescTest, CleanStartBacksUpAndRaisesTheTablesToLevelTwo)
{
    Started().reset();
    TLogCapture log;
    std::unique_ptr<TDBLiteDesc> db = Started();
    for (const auto& table : db->Tables()) {
        SCOPED_TRACE(table->Name().toStdString());
        EXPECT_TRUE(QFile::exists(db->GetBackupFileName(*table))) << "every table, TA included, is backed up";
        EXPECT_EQ(table->State(), eDBLiteState::Level2);
        EXPECT_NO_THROW(table->Map().ThreadView(0)) << "the main thread can use the rows";
        EXPECT_EQ(SettledThreadCount(*table), 1u) << "the opening threads gave up their views";
    }
    db.reset();

    const std::vector<sLogged> all = log.Entries(QStringLiteral("DBLiteDesc"));
    std::vector<sLogged> entries;
    for (const sLogged& e : all)
        if (e.level == QStringLiteral("Init") || e.level == QStringLiteral("Error"))
            entries.push_back(e);
    const std::size_t level1 = IndexOf(entries, QStringLiteral("DbLite: Open Level 1"));
    const std::size_t backup = IndexOf(entries, QStringLiteral("DbLite: Start DB backup"));
    const std::size_t backupEnd = IndexOf(entries, QStringLiteral("DbLite: End DB backup"));
    const std::size_t level2 = IndexOf(entries, QStringLiteral("DbLite: Open Level 2"));
    const std::size_t finished = IndexOf(entries, QStringLiteral("DBLite:DBLite starting procedure finished"));
    ASSERT_EQ(level1, 0u);
    ASSERT_LT(backup, backupEnd);
    ASSERT_EQ(backupEnd + 1, level2);
    ASSERT_LT(level2, finished);
    ASSERT_LT(finished, entries.size());
    EXPECT_EQ(entries[backup].details, QStringLiteral("DB->DB_BCK"));
    EXPECT_EQ(entries[finished].details, QStringLiteral("Error=0"));
    // Two levels, five begin and end entries at level 1, the backup, five
    // begin, info and end entries at level 2, the end of the procedure.
    EXPECT_EQ(entries.size(), 2u + 10u + 2u + 15u + 1u);

    for (const char* name : kDataTables) {
        SCOPED_TRACE(name);
        const QString table = QStringLiteral("Table=") + QString::fromLatin1(name);
        std::vector<std::size_t> begins;
        std::vector<std::size_t> ends;
        for (std::size_t k = 0; k < entries.size(); ++k) {
            if (entries[k].description == QStringLiteral("Begin thread open DbLite")
                && entries[k].details.startsWith(table + u' '))
                begins.push_back(k);
            if (entries[k].description == QStringLiteral("End thread open DbLite") && entries[k].details == table)
                ends.push_back(k);
        }
        ASSERT_EQ(begins.size(), 2u);
        ASSERT_EQ(ends.size(), 2u);
        EXPECT_EQ(entries[begins[0]].details, table + QStringLiteral(" Level 1"));
        EXPECT_EQ(entries[begins[1]].details, table + QStringLiteral(" Level 2"));
        EXPECT_LT(begins[0], backup);
        EXPECT_GT(begins[1], level2);
        const std::size_t info = IndexOf(entries, QStringLiteral("DB ") + QString::fromLatin1(name) + QStringLiteral(" info"));
        ASSERT_LT(info, entries.size());
        EXPECT_GT(info, begins[1]);
        EXPECT_LT(info, ends[1]);
        const QStringList lines = entries[info].details.split(QStringLiteral("\r\n"));
        ASSERT_EQ(lines.size(), 12) << "eleven lines, each ended by CR LF";
        EXPECT_EQ(lines[0], QStringLiteral("Table opened Level 2"));
        EXPECT_EQ(lines[2], QStringLiteral("# Row normal (Header/Count): 0/0"));
        EXPECT_EQ(lines[10], QStringLiteral("# LR=0"));
    }
    EXPECT_EQ(WithDescription(entries, QStringLiteral("Begin thread open DbLite")).size(), 10u);
}

TEST_F(DBLiteDescTest, OpeningStateIsOneUntilTheLastTableIsReady)
{
    Started().reset();
    TDBLiteDesc db(Db(), 7);
    EXPECT_EQ(db.GetOpenState(), 2) << "never opened";
    // TF's opening thread cannot give up its view while TF's lock is held
    // here, so the first level never ends. The procedure goes as far as it
    // can, every table at level 1; asked then, and while holding TF's lock,
    // the state is still 1.
    db.TF->RowLock().lock();
    EXPECT_EQ(db.Open(0, false), eDBLiteResult::Ok);
    EXPECT_TRUE(WaitUntil([&] {
        return db.TF->State() == eDBLiteState::Level1 && db.TISH->State() == eDBLiteState::Level1
               && db.TVSH->State() == eDBLiteState::Level1 && db.TASH->State() == eDBLiteState::Level1
               && db.TM->State() == eDBLiteState::Level1;
    }));
    EXPECT_EQ(db.GetOpenState(), 1);
    db.TF->RowLock().unlock();
    EXPECT_EQ(WaitOpened(db), 0);
}

TEST_F(DBLiteDescTest, DestroyingWaitsForTheOpeningThreads)
{
    Started().reset();
    auto db = std::make_unique<TDBLiteDesc>(Db(), 7);
    TDBLiteTable* tf = db->TF;
    tf->RowLock().lock();
    ASSERT_EQ(db->Open(0, false), eDBLiteResult::Ok);
    // TF's opening thread cannot end while its lock is held here (it gives up
    // its view under that lock): once the destructor has raised the stop
    // flags (its first step), it is waiting.
    EXPECT_TRUE(WaitUntil([&] { return tf->State() == eDBLiteState::Level1; }));
    std::future<void> destroyed = std::async(std::launch::async, [&] { db.reset(); });
    EXPECT_TRUE(WaitUntil([&] { return tf->Stopped(); })) << "the stop flags are raised first";
    EXPECT_EQ(destroyed.wait_for(std::chrono::seconds(0)), std::future_status::timeout)
        << "an opening thread still runs";
    tf->RowLock().unlock();
    EXPECT_EQ(destroyed.wait_for(std::chrono::seconds(20)), std::future_status::ready);

    // Destroying a database that never opened, or one that has, does not wait.
    TDBLiteDesc never(Db(), 7);
    Started().reset();
}

TEST_F(DBLiteDescTest, OpeningTAOnly)
{
    Started().reset();
    TLogCapture log;
    TDBLiteDesc db(Db(), 7);
    EXPECT_EQ(db.Open(0, true), eDBLiteResult::Ok);
    EXPECT_EQ(db.TA->State(), eDBLiteState::Level2);
    // No opening thread was started, so nothing can end the procedure.
    EXPECT_EQ(db.GetOpenState(), 1) << "the procedure never ends";
    EXPECT_EQ(db.TF->State(), eDBLiteState::Closed);
    EXPECT_TRUE(log.Entries(QStringLiteral("DBLiteDesc")).empty());
}

// The folders beside "DB" and "DB_BCK" that a start set aside.
QStringList SetAside(const QString& root)
{
    return QDir(root).entryList(QStringList{QStringLiteral("DB_*")}, QDir::Dirs | QDir::NoDotAndDotDot)
        .filter(QRegularExpression(QStringLiteral("^DB(_BCK)?_\\d{8}-\\d{9}$")));
}

std::uint64_t DataVersion(TDBLiteDesc& db)
{
    std::shared_lock<TSrwLock> reader(db.TA->RowLock());
    return db.TA->GetFieldInt(db.TA->FindNextRowScan(13, 32, nullptr), 14);
}

TEST_F(DBLiteDescTest, FlippedDataVersionIsRestoredFromTheBackup)
{
    std::uint64_t versionAt = 0;
    {
        std::unique_ptr<TDBLiteDesc> db = Started();
        ASSERT_NE(InsertFile(*db, 1), 0u);
        versionAt = 608 + static_cast<std::uint64_t>(db->TA->FieldOffset(14));
    }
    Started().reset(); // backs up TA and the row of TF
    ASSERT_EQ(ReadAll(File("TA")).at(static_cast<qsizetype>(versionAt)), 7);
    WriteAt(File("TA"), versionAt, QByteArray(1, 6));

    TLogCapture log;
    auto db = std::make_unique<TDBLiteDesc>(Db(), 7);
    EXPECT_EQ(db->Open(0, false), eDBLiteResult::Ok) << "the start goes on";
    EXPECT_EQ(WaitOpened(*db), 0);
    EXPECT_EQ(DataVersion(*db), 7u);
    EXPECT_EQ(Rows(db->TF), 1u) << "the data tables are kept";
    EXPECT_TRUE(SetAside(root.path()).isEmpty());
    const std::vector<sLogged> entries = log.Entries(QStringLiteral("DBLiteDesc"));
    const std::size_t bad = IndexOf(entries, QStringLiteral("DBLite failed! Bad Version DB Data"));
    ASSERT_LT(bad, entries.size());
    EXPECT_EQ(entries[bad].details, QStringLiteral("Version=6 Expected=7"));
    EXPECT_LT(bad, IndexOf(entries, QStringLiteral("DBLite: TA restored from backup")));
}

TEST_F(DBLiteDescTest, AdministrationTableWithoutAGoodBackupSetsTheDatabaseAside)
{
    struct sCase
    {
        const char* what;
        std::function<void()> damage;
        QString reason;
    };
    const auto futureVersion = [this] {
        {
            std::unique_ptr<TDBLiteDesc> db = Started();
            TDBLiteWriteGuard writer(*db->TA);
            ASSERT_TRUE(db->TA->SetFieldInt(db->TA->FindNextRowScan(13, 32, nullptr), 14, 8));
        }
        // Its own backup, as a start of that version made it.
        MakeFile(Backup("TA"), ReadAll(File("TA")));
    };
    const auto bothDamaged = [this] {
        WriteAt(File("TA"), 0, QByteArrayLiteral("XXXX"));
        WriteAt(Backup("TA"), 0, QByteArrayLiteral("XXXX"));
    };
    const sCase cases[] = {
        {"TA and its backup damaged", bothDamaged, QStringLiteral("TA failed its check, error 3")},
        {"written by a future data version", futureVersion, QStringLiteral("Another data version")},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(StartAfreshWithOneFileBackedUp());
        c.damage();

        TLogCapture log;
        auto db = std::make_unique<TDBLiteDesc>(Db(), 7);
        EXPECT_EQ(db->Open(0, false), eDBLiteResult::Ok) << "the start goes on";
        EXPECT_EQ(WaitOpened(*db), 0);
        EXPECT_EQ(DataVersion(*db), 7u);
        for (const auto& table : db->Tables())
            EXPECT_EQ(Rows(table.get()), table.get() == db->TA ? 1u : 0u) << table->Name().toStdString();
        db.reset();

        // Both folders went aside whole, with one time stamp.
        const QStringList aside = SetAside(root.path());
        ASSERT_EQ(aside.size(), 2);
        EXPECT_EQ(aside[0].mid(2), aside[1].mid(6));
        for (const QString& folder : aside)
            EXPECT_TRUE(QFile::exists(root.filePath(folder) + QStringLiteral("/TF.dbl"))) << folder.toStdString();
        const std::vector<sLogged> set =
            WithDescription(log.Entries(QStringLiteral("DBLiteDesc")),
                            QStringLiteral("DBLite: cache database set aside and created empty"));
        ASSERT_EQ(set.size(), 1u);
        EXPECT_EQ(set[0].level, QStringLiteral("Error"));
        EXPECT_TRUE(set[0].details.startsWith(c.reason + QStringLiteral(". Moved to ") + Db() + u'_'))
            << set[0].details.toStdString();
    }
}

TEST_F(DBLiteDescTest, DamagedAdministrationTableIsReplaced)
{
    struct sCase
    {
        const char* what;
        std::uint64_t offset;
        QByteArray bytes;
    };
    const std::uint16_t otherSchema = 12;
    const sCase cases[] = {
        {"another schema number", 556, QByteArray(reinterpret_cast<const char*>(&otherSchema), 2)},
        {"not a table file", 0, QByteArrayLiteral("XXXX")},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        Started().reset();
        WriteAt(File("TA"), c.offset, c.bytes);
        std::unique_ptr<TDBLiteDesc> db = Started();
        EXPECT_EQ(Rows(db->TA), 1u) << "an empty table with a new admin row";
        std::shared_lock<TSrwLock> reader(db->TA->RowLock());
        EXPECT_EQ(db->TA->GetFieldInt(db->TA->FindNextRowScan(13, 32, nullptr), 14), 7u);
    }
}

TEST_F(DBLiteDescTest, DamagedTableIsRestoredFromTheBackup)
{
    {
        std::unique_ptr<TDBLiteDesc> db = Started();
        for (std::uint64_t key = 1; key <= 3; ++key)
            ASSERT_NE(InsertFile(*db, key), 0u);
    }
    {
        // This start backs up the three rows; what follows is lost.
        std::unique_ptr<TDBLiteDesc> db = Started();
        ASSERT_NE(InsertFile(*db, 4), 0u);
        InsertHash(*db, 4, 99);
    }
    WriteAt(File("TF"), 0, QByteArrayLiteral("XXXX"));

    TLogCapture log;
    std::unique_ptr<TDBLiteDesc> db = Started();
    EXPECT_EQ(Rows(db->TF), 3u);
    EXPECT_EQ(Rows(db->TISH), 0u) << "every data table comes back from the backup";
    {
        std::shared_lock<TSrwLock> reader(db->TF->RowLock());
        sDBLiteKey128 key;
        key.lo = 2;
        EXPECT_NE(db->TF->FindRow128(0, key), nullptr) << "indexed on the recovering thread";
    }
    ASSERT_NE(InsertFile(*db, 5), 0u);
    for (const auto& table : db->Tables())
        EXPECT_EQ(SettledThreadCount(*table), 1u) << "the recovering thread gave up its views";
    db.reset();

    const std::vector<sLogged> entries = log.Entries(QStringLiteral("DBLiteDesc"));
    EXPECT_EQ(IndexOf(entries, QStringLiteral("DbLite: Start DB backup")), entries.size());
    const std::size_t start = IndexOf(entries, QStringLiteral("DbLite: Start DB Backup Recovery"));
    ASSERT_LT(start, entries.size());
    EXPECT_EQ(entries[start].details, QStringLiteral("DB_BCK->DB"));
    EXPECT_LT(start, IndexOf(entries, QStringLiteral("DbLite: DB Backup Recovery succeed!")));
    EXPECT_EQ(IndexOf(entries, QStringLiteral("DbLite: Open Level 2")), entries.size());
    for (const sLogged& e : entries)
        EXPECT_FALSE(e.description.startsWith(QStringLiteral("DB T"))) << "no statistics of restored tables";
    const std::vector<sLogged> failed = WithDescription(entries, QStringLiteral("DbLite Failed!"));
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].details, QStringLiteral("Table=TF eObjectError=3"));
    EXPECT_EQ(WithDescription(entries, QStringLiteral("DBLite:DBLite starting procedure finished"))[0].details,
              QStringLiteral("Error=0"));
    EXPECT_EQ(log.Descriptions().front(), QStringLiteral("DBLite: Header error"));
}

TEST_F(DBLiteDescTest, LoweredFileCounterIsRestoredAndGivesNoNumberTwice)
{
    {
        std::unique_ptr<TDBLiteDesc> db = Started();
        for (std::uint64_t key = 1; key <= 3; ++key)
            ASSERT_NE(InsertFile(*db, key), 0u);
    }
    Started().reset(); // backs up the three rows
    constexpr std::uint64_t kFileCounter = 564;
    WriteAt(File("TF"), kFileCounter, QByteArray("\x02\x00\x00\x00", 4)); // 3 lowered by one

    TLogCapture log;
    std::unique_ptr<TDBLiteDesc> db = Started();
    const RowId added = InsertFile(*db, 4);
    ASSERT_NE(added, 0u);
    {
        std::shared_lock<TSrwLock> reader(db->TF->RowLock());
        EXPECT_EQ(db->TF->GetFieldInt(db->TF->Map().RowAddress(added), 24), 4u)
            << "a number no other file owns";
    }
    EXPECT_EQ(Rows(db->TF), 4u);
    EXPECT_EQ(log.Descriptions().front(), QStringLiteral("DBLite integrity error: autoincrement below a row's number."));
}

TEST_F(DBLiteDescTest, DamagedTableWithoutAGoodBackupIsRecreatedEmpty)
{
    struct sCase
    {
        const char* what;
        bool backup;
        QString detailsOf; // the failure entry of the recovery
    };
    const sCase cases[] = {
        {"no backup", false, QStringLiteral("Missing file ") + Backup("TF")},
        {"a damaged backup", true, QStringLiteral("OjectError=3 ") + Backup("TF")},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(Db()).removeRecursively();
        QDir(root.filePath(QStringLiteral("DB_BCK"))).removeRecursively();
        QDir(root.path()).mkdir(QStringLiteral("DB"));
        QDir(root.path()).mkdir(QStringLiteral("DB_BCK"));
        {
            std::unique_ptr<TDBLiteDesc> db = Started();
            ASSERT_NE(InsertFile(*db, 1), 0u);
        }
        if (c.backup) {
            Started().reset();
            WriteAt(Backup("TF"), 0, QByteArrayLiteral("XXXX"));
        } else {
            ASSERT_TRUE(QFile::remove(Backup("TF"))); // the first start's
        }
        WriteAt(File("TF"), 0, QByteArrayLiteral("XXXX"));

        TLogCapture log;
        std::unique_ptr<TDBLiteDesc> db = Started();
        for (const auto& table : db->Tables())
            EXPECT_EQ(Rows(table.get()), table.get() == db->TA ? 1u : 0u) << table->Name().toStdString();
        db.reset();
        const std::vector<sLogged> entries = log.Entries(QStringLiteral("DBLiteDesc"));
        const std::vector<sLogged> failed = WithDescription(entries, QStringLiteral("DbLite: DB Backup Recovery failed!"));
        ASSERT_EQ(failed.size(), 1u);
        EXPECT_EQ(failed[0].details, c.detailsOf);
        EXPECT_EQ(failed[0].level, QStringLiteral("Init"));
        const std::size_t recreate =
            IndexOf(entries, QStringLiteral("DBLite. TFILES TISH TVSH TASH TMETA will be recreated."));
        ASSERT_LT(recreate, entries.size());
        EXPECT_EQ(entries[recreate].level, QStringLiteral("Warning"));
        EXPECT_LT(recreate, IndexOf(entries, QStringLiteral("DBLite. TFILES TISH TVSH TASH TMETA have been opened "
                                                             "on the second try.")));
    }
}

// What stands in a table file's place and is not a file (a fifo that would
// never answer, a link to a device that never ends, a folder) is never
// opened: the table counts as damaged and is set aside as a damaged one is,
// restored from its backup or made anew, and the start goes on. A folder
// is moved aside with what it holds; a device behind a link is not touched.
TEST_F(DBLiteDescTest, WhatIsNotATableFileIsSetAsideAsADamagedTable)
{
    struct sCase
    {
        const char* table;
        const char* what;
        std::function<bool(const QString&)> make;
        std::uint64_t rowsOfTF; // the backup's row, or none once recreated
    };
    const auto fifo = [](const QString& path) { return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0; };
    const auto linkToZero = [](const QString& path) { return QFile::link(QStringLiteral("/dev/zero"), path); };
    const auto folder = [](const QString& path) {
        if (!QDir().mkpath(path + QStringLiteral("/inside")))
            return false;
        MakeFile(path + QStringLiteral("/kept"), "x");
        return true;
    };
    const sCase cases[] = {
        {"TA", "a fifo", fifo, 1},
        {"TA", "a device", linkToZero, 1},
        {"TA", "a folder", folder, 0},
        {"TF", "a fifo", fifo, 1},
        {"TF", "a device", linkToZero, 1},
        {"TF", "a folder", folder, 0},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(std::string(c.table) + " as " + c.what);
        ASSERT_NO_FATAL_FAILURE(StartAfreshWithOneFileBackedUp());
        const QString path = File(c.table);
        ASSERT_TRUE(QFile::remove(path));
        ASSERT_TRUE(c.make(path));

        TLogCapture log;
        auto db = std::make_unique<TDBLiteDesc>(Db(), 7);
        ASSERT_EQ(db->Open(0, false), eDBLiteResult::Ok) << "the start goes on";
        ASSERT_EQ(WaitOpened(*db), 0);
        EXPECT_EQ(Rows(db->TF), c.rowsOfTF);
        EXPECT_EQ(DataVersion(*db), 7u);
        db.reset();
        EXPECT_TRUE(QFileInfo(File(c.table)).isFile() && !QFileInfo(File(c.table)).isSymLink());
        EXPECT_TRUE(QFileInfo(QStringLiteral("/dev/zero")).exists());
        const std::vector<sLogged> refused =
            WithDescription(log.Entries(), QStringLiteral("DBLite: table file is not a file"));
        ASSERT_FALSE(refused.empty());
        EXPECT_EQ(refused[0].details, path + QStringLiteral(" (") + QLatin1String(c.what) + u')');
        // A folder keeps what it holds, set aside beside the table or with
        // the whole database.
        if (QLatin1String(c.what) == QLatin1String("a folder")) {
            int kept = 0;
            for (QDirIterator it(root.path(), QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
                kept += QFileInfo(it.next()).fileName() == QStringLiteral("kept") ? 1 : 0;
            EXPECT_EQ(kept, 1);
        }
    }
}

TEST_F(DBLiteDescTest, TableHeldByAnotherProgramEndsTheStart)
{
    {
        std::unique_ptr<TDBLiteDesc> db = Started();
        ASSERT_NE(InsertFile(*db, 1), 0u);
    }
    THolder other(File("TF"));
    ASSERT_TRUE(other.Holding());
    TLogCapture log;
    TDBLiteDesc db(Db(), 7);
    ASSERT_EQ(db.Open(0, false), eDBLiteResult::Ok);
    EXPECT_EQ(WaitOpened(db), 2);
    EXPECT_EQ(db.TF->State(), eDBLiteState::Closed);
    EXPECT_EQ(db.TISH->State(), eDBLiteState::Level1) << "nothing is closed or restored";
    // Both entries come before the procedure ends.
    const std::vector<sLogged> entries = log.Entries(QStringLiteral("DBLiteDesc"));
    const std::vector<sLogged> failed = WithDescription(entries, QStringLiteral("DbLite Failed!"));
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].level, QStringLiteral("Error"));
    EXPECT_EQ(failed[0].details, QStringLiteral("Table=TF eObjectError=2"));
    EXPECT_EQ(WithDescription(entries, QStringLiteral("DBLite:DBLite starting procedure finished"))[0].details,
              QStringLiteral("Error=2"));
    EXPECT_EQ(IndexOf(entries, QStringLiteral("DbLite: Start DB Backup Recovery")), entries.size());
    other.Release();
    EXPECT_EQ(Rows(db.TISH), 0u);
}

// The version table held: the opening call itself fails, and with no
// opening thread to end the procedure it ends there, so that a caller
// waiting for the state is not kept waiting; nothing is set aside.
TEST_F(DBLiteDescTest, VersionTableHeldByAnotherProgramEndsTheOpeningAtOnce)
{
    {
        std::unique_ptr<TDBLiteDesc> db = Started();
        ASSERT_NE(InsertFile(*db, 1), 0u);
    }
    THolder other(File("TA"));
    ASSERT_TRUE(other.Holding());
    TLogCapture log;
    TDBLiteDesc db(Db(), 7);
    EXPECT_EQ(db.Open(0, false), eDBLiteResult::InUse);
    EXPECT_EQ(db.GetOpenState(), 2);
    EXPECT_EQ(db.TF->State(), eDBLiteState::Closed) << "no opening thread started";
    const std::vector<sLogged> entries = log.Entries(QStringLiteral("DBLiteDesc"));
    EXPECT_EQ(WithDescription(entries, QStringLiteral("DBLite:DBLite starting procedure finished"))[0].details,
              QStringLiteral("Error=2"));
    EXPECT_TRUE(WithDescription(entries, QStringLiteral("DBLite: cache database set aside and created empty")).empty());
    other.Release();
    EXPECT_EQ(db.Open(0, false), eDBLiteResult::Ok) << "free again once the other program let go";
    EXPECT_EQ(WaitOpened(db), 0);
    EXPECT_EQ(Rows(db.TF), 1u);
}

TEST_F(DBLiteDescTest, WorkerThreadsRegisterWithTheFiveDataTables)
{
    std::unique_ptr<TDBLiteDesc> db = Started();
    for (TDBLiteTable* t : {db->TF, db->TISH, db->TVSH, db->TASH, db->TM})
        ASSERT_EQ(SettledThreadCount(*t), 1u);
    std::uint32_t worker = 0;
    std::promise<void> registered;
    std::promise<void> done;
    std::shared_future<void> doneSignal = done.get_future().share();
    std::thread thread([&] {
        worker = GetCurrentThreadId();
        db->RegisterThread(0);
        registered.set_value();
        doneSignal.wait();
        db->UnregisterThread(0);
    });
    registered.get_future().wait();
    EXPECT_THROW(db->TA->Map().ThreadView(worker), std::out_of_range);
    for (TDBLiteTable* t : {db->TF, db->TISH, db->TVSH, db->TASH, db->TM}) {
        EXPECT_NO_THROW(t->Map().ThreadView(worker));
        EXPECT_EQ(t->Map().ThreadCount(), 2u);
    }
    done.set_value();
    thread.join();
    for (TDBLiteTable* t : {db->TF, db->TISH, db->TVSH, db->TASH, db->TM})
        EXPECT_EQ(t->Map().ThreadCount(), 1u);
}

TEST_F(DBLiteDescTest, ClearCacheEmptiesTheDataTablesAndKeepsTA)
{
    std::unique_ptr<TDBLiteDesc> db = Started();
    for (std::uint64_t key = 1; key <= 3; ++key)
        ASSERT_NE(InsertFile(*db, key), 0u);
    InsertHash(*db, 1, 5);
    EXPECT_EQ(db->TF->Header()->autoInc32, 3u);
    const QByteArray ta = ReadAll(File("TA"));

    db->ClearCache();
    for (TDBLiteTable* t : {db->TF, db->TISH, db->TVSH, db->TASH, db->TM}) {
        EXPECT_EQ(Rows(t), 0u);
        EXPECT_EQ(t->State(), eDBLiteState::Level2);
    }
    EXPECT_EQ(Rows(db->TA), 1u);
    EXPECT_EQ(ReadAll(File("TA")), ta);
    EXPECT_EQ(db->GetOpenState(), 0);

    const RowId row = InsertFile(*db, 2);
    ASSERT_NE(row, 0u);
    std::shared_lock<TSrwLock> reader(db->TF->RowLock());
    EXPECT_EQ(db->TF->GetFieldInt(db->TF->Map().RowAddress(row), 24), 1u) << "the counter starts again";
}

} // namespace
