// Table files as a whole: the layout of a new file, the growth schedule, the
// header check, clearing, deleting, and a file held by another process.

#include <cstring>
#include <functional>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "DBLiteFixture.h"
#include "dblite/DBLite.h"

namespace {

using namespace dbltest;

class DBLiteFileTest : public ::testing::Test
{
protected:
    QString Folder() const { return dir.path(); }
    QString PathOf(const QString& name) const { return dir.filePath(name + QStringLiteral(".dbl")); }

    QTemporaryDir dir;
};

std::uint16_t U16(const QByteArray& bytes, int at)
{
    std::uint16_t v = 0;
    std::memcpy(&v, bytes.constData() + at, 2);
    return v;
}

std::uint64_t U64(const QByteArray& bytes, int at)
{
    std::uint64_t v = 0;
    std::memcpy(&v, bytes.constData() + at, 8);
    return v;
}

TEST_F(DBLiteFileTest, NewFileHasThePrefixAndHeaderByteForByte)
{
    struct sCase
    {
        const DBLiteFieldDesc* fields;
        int count;
        std::uint16_t minRow;
    };
    for (const sCase& c : {sCase{kFixed300, 2, 300}, sCase{kVariable300, 2, 25}}) {
        TDBLiteTable table(Folder(), QStringLiteral("TF"), c.fields, c.count, 9, 0);
        ASSERT_EQ(table.CreateTable(true), eDBLiteResult::Ok);
        EXPECT_EQ(table.State(), eDBLiteState::Closed);
        EXPECT_EQ(table.GetFileName(), Folder() + QStringLiteral("/TF.dbl"));

        const QByteArray file = ReadAll(table.GetFileName());
        ASSERT_EQ(file.size(), 300000) << "1000 rows of the largest size";
        EXPECT_EQ(file.left(6), QByteArray("DBLT\x03T"));
        EXPECT_EQ(file.mid(6, 18), QByteArray(18, 'X'));
        QByteArray name(520, '\0');
        name[0] = 'T';
        name[2] = 'F';
        EXPECT_EQ(file.mid(24, 520), name);
        EXPECT_EQ(U64(file, 544), 0u);                                 // rows
        EXPECT_EQ(file.mid(552, 4), QByteArray("R\0\0\0", 4));         // at rest
        EXPECT_EQ(U16(file, 556), 9);                                  // schema
        EXPECT_EQ(U16(file, 558), 2);                                  // fields
        EXPECT_EQ(U16(file, 560), c.minRow);
        EXPECT_EQ(U16(file, 562), 300);                                // absolute value
        EXPECT_EQ(file.mid(564, 36), QByteArray(36, '\0'));            // counters, first, last, search
        EXPECT_EQ(file.mid(600, 8), QByteArray("<=DATA=>"));
        EXPECT_EQ(file.mid(608).count('\0'), 300000 - 608) << "the row area is zero";
    }
}

TEST_F(DBLiteFileTest, SizesFollowTheGrowthSchedule)
{
    TDBLiteTable table(Folder(), QStringLiteral("TG"), kVariable300, 2, 1, 0);
    EXPECT_EQ(table.NextFileSize(), 300000) << "no file open: the first size";
    ASSERT_EQ(table.CreateTable(false), eDBLiteResult::Ok);

    struct sStep
    {
        std::uint64_t size;
        int extendId;
        std::int64_t next;
    };
    const sStep steps[] = {
        {300000, 1, 450000},   {450000, 2, 675000},   {675000, 3, 1012500},
        {1012500, 4, 1518750}, {1518750, 5, 2278125},
        {520000, 3, 1012500}, // a file cut at closing: the first size at least 1.5 times larger
        {1000, 1, 450000},     {608, 1, 450000},
    };
    for (const sStep& s : steps) {
        ASSERT_EQ(table.OpenTable(1, s.size), eDBLiteResult::Ok) << s.size;
        EXPECT_EQ(table.Map().MappedSize(), s.size);
        EXPECT_EQ(table.ExtendId(std::int64_t(s.size)), s.extendId) << s.size;
        EXPECT_EQ(table.NextFileSize(), s.next) << s.size;
        ASSERT_EQ(table.CloseTable(), eDBLiteResult::Ok);
    }
}

TEST_F(DBLiteFileTest, LongNamesAreCutAt260Characters)
{
    // A file name cannot hold 260 characters here; folders in the name can.
    for (const int length : {260, 300}) {
        QString name;
        for (int k = 0; k < length; ++k)
            name += (k % 100 == 99) ? QChar(u'/') : QChar(u'a' + k % 26);
        QDir(Folder()).mkpath(QFileInfo(Folder() + u'/' + name).path());
        TDBLiteTable table(Folder(), name, kFixed300, 2, 1, 0);
        ASSERT_EQ(table.CreateTable(false), eDBLiteResult::Ok) << length;
        const QByteArray file = ReadAll(table.GetFileName());
        for (int k = 0; k < 260; ++k)
            ASSERT_EQ(U16(file, 24 + 2 * k), name.at(k).unicode()) << length << " " << k;
        EXPECT_EQ(file.mid(544, 8), QByteArray(8, '\0')) << "no terminating zero";
    }
}

TEST_F(DBLiteFileTest, HeaderCheckGivesTheFirstDifference)
{
    struct sCase
    {
        const char* what;
        std::function<void(const QString&)> damage;
        int code;
    };
    const sCase cases[] = {
        {"magic", [](const QString& p) { WriteAt(p, 0, "DBLX"); }, eDBLiteResult::BadMagic},
        {"version", [](const QString& p) { WriteAt(p, 4, "\x04"); }, eDBLiteResult::BadVersion},
        {"letter", [](const QString& p) { WriteAt(p, 5, "U"); }, eDBLiteResult::BadLetter},
        {"version before letter", [](const QString& p) { WriteAt(p, 4, "\x04U"); }, eDBLiteResult::BadVersion},
        {"schema", [](const QString& p) { Write16(p, 556, 8); }, eDBLiteResult::BadVersion},
        {"field count", [](const QString& p) { Write16(p, 558, 3); }, eDBLiteResult::BadLayout},
        {"minimum row", [](const QString& p) { Write16(p, 560, 299); }, eDBLiteResult::BadLayout},
        {"maximum row", [](const QString& p) { Write16(p, 562, 301); }, eDBLiteResult::BadLayout},
        {"header cut short", [](const QString& p) { QFile::resize(p, 570); }, eDBLiteResult::BadLayout},
        {"not a table", [](const QString& p) { QFile::resize(p, 0); WriteAt(p, 0, QByteArray(100, 'z')); },
         eDBLiteResult::BadMagic},
        {"filler, name and marker play no part",
         [](const QString& p) {
             WriteAt(p, 6, "YY");
             WriteAt(p, 24, QByteArray("Q\0", 2));
             WriteAt(p, 600, "<=NOPE=>");
         },
         eDBLiteResult::Ok},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        TLogCapture log;
        TDBLiteTable table(Folder(), QStringLiteral("TH"), kFixed300, 2, 9, 0);
        ASSERT_EQ(table.CreateTable(true), eDBLiteResult::Ok);
        c.damage(table.GetFileName());
        const QByteArray before = ReadAll(table.GetFileName());

        EXPECT_EQ(table.OpenTable(2), c.code);
        EXPECT_EQ(table.LastResult(), c.code);
        if (c.code == eDBLiteResult::Ok) {
            EXPECT_EQ(table.State(), eDBLiteState::Level2);
            EXPECT_TRUE(log.Entries().empty());
            continue;
        }
        EXPECT_EQ(table.State(), eDBLiteState::Closed);
        EXPECT_EQ(ReadAll(table.GetFileName()), before) << "a refused file is not changed";
        const std::vector<sLogged> entries = log.Entries();
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].level, QStringLiteral("Error"));
        EXPECT_EQ(entries[0].function, QStringLiteral("CheckTable"));
        EXPECT_EQ(entries[0].description, QStringLiteral("DBLite: Header error"));
        EXPECT_EQ(entries[0].details, QStringLiteral("Table = TH"));
    }
}

TEST_F(DBLiteFileTest, EmptyFileCountsAsMissing)
{
    TDBLiteTable table(Folder(), QStringLiteral("TE"), kFixed300, 2, 1, 0);
    const QString path = table.GetFileName();
    MakeFile(path, QByteArray());
    EXPECT_FALSE(table.TableFileExists());
    EXPECT_EQ(table.OpenTable(2), eDBLiteResult::Missing);
    EXPECT_EQ(table.State(), eDBLiteState::Closed);
    EXPECT_TRUE(table.DeleteObject());
    EXPECT_TRUE(QFile::exists(path)) << "a 0-byte file is left where it is";

    EXPECT_EQ(table.CreateTable(false), eDBLiteResult::Ok) << "created over the empty file";
    EXPECT_EQ(FileSize(path), 300000);
    EXPECT_TRUE(table.TableFileExists());

    QFile::remove(path);
    EXPECT_EQ(table.OpenTable(1), eDBLiteResult::Missing);
    EXPECT_TRUE(table.DeleteObject()) << "nothing to delete";
}

TEST_F(DBLiteFileTest, CreateRefusesAnOpenTableAndAnExistingFile)
{
    TDBLiteTable table(Folder(), QStringLiteral("TC"), kFixed300, 2, 1, 0);
    ASSERT_EQ(table.CreateTable(false), eDBLiteResult::Ok);
    ASSERT_EQ(table.OpenTable(2), eDBLiteResult::Ok);
    ASSERT_NE(PlaceRow(table, 284), 0u);
    EXPECT_EQ(table.CreateTable(true), eDBLiteResult::WrongState);
    EXPECT_EQ(table.State(), eDBLiteState::Level2);
    ASSERT_EQ(table.CloseTable(), eDBLiteResult::Ok);
    const QByteArray withRow = ReadAll(table.GetFileName());

    EXPECT_EQ(table.CreateTable(false), eDBLiteResult::FileExists);
    EXPECT_EQ(ReadAll(table.GetFileName()), withRow);

    EXPECT_EQ(table.CreateTable(true), eDBLiteResult::Ok);
    EXPECT_EQ(FileSize(table.GetFileName()), 300000);
    EXPECT_EQ(Read64(table.GetFileName(), 544), 0u) << "the overwritten table has no row";
}

TEST_F(DBLiteFileTest, ClearEmptiesTheHeaderAndKeepsTheSize)
{
    TDBLiteTable table(Folder(), QStringLiteral("TCL"), kFixed300, 2, 4, 0);
    ASSERT_EQ(table.CreateTable(false), eDBLiteResult::Ok);
    ASSERT_EQ(table.OpenTable(1), eDBLiteResult::Ok);
    EXPECT_EQ(table.ClearTable(), eDBLiteResult::Missing) << "only at level 2";
    ASSERT_EQ(table.OpenTable(2), eDBLiteResult::Ok);
    for (int k = 0; k < 2500; ++k) // into a second window, with growth
        ASSERT_NE(PlaceRow(table, 284), 0u);
    table.Header()->autoInc32 = 41;
    table.Header()->autoInc64 = 42;
    const std::uint64_t size = table.Map().MappedSize();
    ASSERT_GT(size, 655360u);

    EXPECT_EQ(table.ClearTable(), eDBLiteResult::Ok);
    EXPECT_EQ(table.State(), eDBLiteState::Level2);
    EXPECT_TRUE(table.HasIndexes());
    const sDBLiteTableHeader* h = table.Header();
    EXPECT_EQ(h->iRowCount, 0u);
    EXPECT_EQ(h->tFirstRowID, 0u);
    EXPECT_EQ(h->tLastRowID, 0u);
    EXPECT_EQ(h->searchRow, 0u);
    EXPECT_EQ(h->autoInc32, 0u);
    EXPECT_EQ(h->autoInc64, 0u);
    EXPECT_EQ(h->readWrite, 'R');
    EXPECT_EQ(FileSize(table.GetFileName()), std::int64_t(size));

    EXPECT_EQ(PlaceRow(table, 284), 608u) << "rows start again at the beginning";
}

TEST_F(DBLiteFileTest, DeleteRemovesTheFile)
{
    TDBLiteTable table(Folder(), QStringLiteral("TD"), kFixed300, 2, 1, 0);
    ASSERT_EQ(table.CreateTable(false), eDBLiteResult::Ok);
    EXPECT_TRUE(table.DeleteObject());
    EXPECT_FALSE(QFile::exists(table.GetFileName()));
    EXPECT_TRUE(table.DeleteObject());
}

TEST_F(DBLiteFileTest, FileHeldByAnotherProcessIsInUse)
{
    TLogCapture log;
    TDBLiteTable table(Folder(), QStringLiteral("TU"), kFixed300, 2, 1, 0);
    ASSERT_EQ(table.CreateTable(false), eDBLiteResult::Ok);
    const QString path = table.GetFileName();
    const QByteArray before = ReadAll(path);
    {
        THolder other(path);
        ASSERT_TRUE(other.Holding());

        EXPECT_EQ(table.OpenTable(2), eDBLiteResult::InUse);
        EXPECT_EQ(table.State(), eDBLiteState::Closed);
        EXPECT_EQ(table.CreateTable(true), eDBLiteResult::InUse);
        EXPECT_EQ(table.State(), eDBLiteState::Closed);
        EXPECT_FALSE(table.DeleteObject());
        EXPECT_EQ(ReadAll(path), before) << "neither truncated nor deleted";

        const std::vector<sLogged> entries = log.Entries();
        ASSERT_EQ(entries.size(), 3u);
        EXPECT_EQ(entries[0].function, QStringLiteral("OpenTableMap"));
        EXPECT_EQ(entries[0].description, QStringLiteral("DBlite error: Cannot open DB file."));
        EXPECT_EQ(entries[0].details, path);
        EXPECT_EQ(entries[1].function, QStringLiteral("CreateTableMap"));
        EXPECT_EQ(entries[1].description, QStringLiteral("Error creating table (CreateFile)"));
        EXPECT_EQ(entries[2].function, QStringLiteral("DeleteObject"));
        EXPECT_EQ(entries[2].description, QStringLiteral("DbLite Failed! Cannot delete DBLite file!"));
        EXPECT_EQ(entries[2].details, QStringLiteral("32"));
    }
    EXPECT_EQ(table.OpenTable(2), eDBLiteResult::Ok) << "free again once the other process let go";

    // A second opener in this process is refused the same way.
    TDBLiteTable twin(Folder(), QStringLiteral("TU"), kFixed300, 2, 1, 0);
    EXPECT_EQ(twin.OpenTable(1), eDBLiteResult::InUse);
    EXPECT_FALSE(twin.DeleteObject());
    EXPECT_EQ(table.CloseTable(), eDBLiteResult::Ok);
    EXPECT_EQ(twin.OpenTable(1), eDBLiteResult::Ok);
}

} // namespace
