#include "lib/StorageFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "common/TestUtil.h"
#include "platform/FileNameCodec.h"

namespace {

class StorageFolderTest : public ::testing::Test
{
protected:
    ~StorageFolderTest() override { testutil::RemoveBytesTree(QFile::encodeName(dir.path())); }

    // A file of the given bytes' name below the test's folder; its path.
    QString File(const QByteArray& relative)
    {
        const QByteArray bytes = QFile::encodeName(dir.path()) + '/' + relative;
        EXPECT_TRUE(QDir().mkpath(QString::fromLatin1(bytes.left(bytes.lastIndexOf('/')))));
        EXPECT_TRUE(testutil::WriteBytes(bytes, "x"));
        return DecodeFileName(bytes);
    }
    QString Path(const QString& relative) const { return dir.path() + u'/' + relative; }
    void WriteMarker(const QString& folder, const QByteArray& text)
    {
        ASSERT_TRUE(testutil::WriteBytes(QFile::encodeName(folder + u'/' + StorageMarkerName()), text));
    }

    QTemporaryDir dir;
};

// What the program moved there goes, names that are not UTF-8 or hold a
// line break included; the user's files, what a link leads to and what is
// no longer a file stay; the folders left empty go.
TEST_F(StorageFolderTest, OnlyTheRecordedFilesGo)
{
    const QString storage = Path(QStringLiteral("Storage"));
    const QStringList moved = {File("Storage/home/u/a.jpg"), File("Storage/home/u/caf\xE9.jpg"),
                               File("Storage/media/two\nlines.jpg")};
    const QString users = File("Storage/home/u/mine.jpg");
    const QString outside = File("outside/keep.jpg");
    ASSERT_TRUE(QFile::link(Path(QStringLiteral("outside")), storage + QStringLiteral("/via")));
    const QString becameFolder = File("Storage/later/b.jpg");
    EXPECT_FALSE(IsStorageFolderMarked(storage));
    ASSERT_TRUE(RecordStorageFiles(storage + u'/', moved + QStringList{storage + QStringLiteral("/via/keep.jpg"),
                                                                       becameFolder, outside}));
    ASSERT_TRUE(QFile::remove(becameFolder));
    ASSERT_TRUE(QDir().mkpath(becameFolder));
    EXPECT_TRUE(IsStorageFolderMarked(storage));
    // Recorded once, however often the same file comes.
    ASSERT_TRUE(RecordStorageFiles(storage, {moved[0]}));
    EXPECT_EQ(CountStorageFiles(storage), 3);

    EXPECT_FALSE(EmptyStorageFolder(storage));
    for (const QString& file : moved)
        EXPECT_FALSE(QFileInfo::exists(file)) << FileNameForLog(file).toStdString();
    EXPECT_TRUE(QFileInfo::exists(users));
    EXPECT_TRUE(QFileInfo::exists(outside));
    EXPECT_TRUE(QFileInfo(becameFolder).isDir());
    EXPECT_FALSE(QFileInfo::exists(storage + QStringLiteral("/media")));
    EXPECT_TRUE(QFileInfo::exists(storage + QStringLiteral("/home/u")));
    EXPECT_TRUE(IsStorageFolderMarked(storage));
    EXPECT_EQ(CountStorageFiles(storage), 0);
}

// A marker the program did not write makes no record: another first line,
// a link in its place, or names that would leave the folder.
TEST_F(StorageFolderTest, AMarkerNotOfTheProgramsDeletesNothing)
{
    const QString storage = Path(QStringLiteral("Storage"));
    const QString file = File("Storage/a.jpg");
    const QString above = File("above.jpg");
    const struct
    {
        const char* name;
        QByteArray marker; // null: a link to a marker elsewhere
        bool marked;
    } cases[] = {
        {"another first line", "Storage folder\na.jpg\n", false},
        {"empty", "", false},
        {"a link to a marker", QByteArray(), false},
        {"names leaving the folder", "Quenlowe storage folder\n../above.jpg\n/above.jpg\n.\n%2E%2E/above.jpg\n",
         true},
        // Written before the facts of each copy were kept: its names are
        // known, not whose files stand there.
        {"names without the facts of their copies", "Quenlowe storage folder\na.jpg\n", true},
        {"facts that cannot be read", "Quenlowe storage folder\na.jpg\t1\tx\t1\t1\na.jpg\t1\t2\t3\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(storage + u'/' + StorageMarkerName());
        if (c.marker.isNull()) {
            WriteMarker(dir.path(), "Quenlowe storage folder\na.jpg\nStorage/a.jpg\n");
            ASSERT_TRUE(QFile::link(Path(StorageMarkerName()), storage + u'/' + StorageMarkerName()));
        } else {
            WriteMarker(storage, c.marker);
        }
        EXPECT_EQ(IsStorageFolderMarked(storage), c.marked);
        EXPECT_EQ(CountStorageFiles(storage), 0);
        EmptyStorageFolder(storage);
        EXPECT_TRUE(QFileInfo::exists(file));
        EXPECT_TRUE(QFileInfo::exists(above));
    }
}

// Only the copies the program moved there go. A storage folder copied
// elsewhere with its record, times and sizes kept, holds none of them; in
// the folder itself, a file changed since, one put under a recorded name
// by the user, and files reached through a folder swapped for a link to
// where they went (the very same files) all stay, and are counted as
// staying.
TEST_F(StorageFolderTest, OnlyTheCopiesTheProgramMovedGo)
{
    const QString storage = Path(QStringLiteral("Storage"));
    const QStringList moved = {File("Storage/changed.jpg"), File("Storage/replaced.jpg"), File("Storage/sub/b.jpg"),
                               File("Storage/sub/c.jpg"), File("Storage/kept/d.jpg")};
    ASSERT_TRUE(RecordStorageFiles(storage, moved));
    qsizetype staying = -1;
    EXPECT_EQ(CountStorageFiles(storage, &staying), 5);
    EXPECT_EQ(staying, 0);

    const QString copy = Path(QStringLiteral("Copy"));
    ASSERT_EQ(QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), storage, copy}), 0);
    EXPECT_EQ(CountStorageFiles(copy, &staying), 0);
    EXPECT_EQ(staying, 5);
    EXPECT_FALSE(EmptyStorageFolder(copy));
    for (const QString& file : moved)
        EXPECT_TRUE(QFileInfo::exists(copy + file.mid(storage.size()))) << file.toStdString();

    ASSERT_TRUE(testutil::WriteBytes(QFile::encodeName(moved[0]), "changed"));
    ASSERT_TRUE(QFile::remove(moved[1]));
    File("Storage/replaced.jpg");
    ASSERT_TRUE(QDir().rename(storage + QStringLiteral("/sub"), Path(QStringLiteral("elsewhere"))));
    ASSERT_TRUE(QFile::link(Path(QStringLiteral("elsewhere")), storage + QStringLiteral("/sub")));
    EXPECT_EQ(CountStorageFiles(storage, &staying), 1);
    EXPECT_EQ(staying, 2);
    EXPECT_FALSE(EmptyStorageFolder(storage));
    EXPECT_TRUE(QFileInfo::exists(moved[0]));
    EXPECT_TRUE(QFileInfo::exists(moved[1]));
    EXPECT_TRUE(QFileInfo::exists(Path(QStringLiteral("elsewhere/b.jpg"))));
    EXPECT_TRUE(QFileInfo::exists(Path(QStringLiteral("elsewhere/c.jpg"))));
    EXPECT_FALSE(QFileInfo::exists(moved[4]));
    EXPECT_FALSE(QFileInfo::exists(storage + QStringLiteral("/kept")));
    // What stayed is no longer the program's, and still stays.
    EXPECT_EQ(CountStorageFiles(storage, &staying), 0);
    EXPECT_EQ(staying, 2);
}

// In a folder that other accounts may write, one of them could write a
// record naming the user's files with the very facts the system shows of
// them. Only a record the user owns, that neither its group nor others may
// write, deletes anything; another is not taken into the record the next
// move writes. A record whose lines end in CR LF reads as the same lines.
TEST_F(StorageFolderTest, OnlyARecordOfTheUsersOwnDeletesAnything)
{
    // An account that is not the user's (nobody).
    constexpr uid_t kOther = 65534;
    const struct
    {
        const char* name;
        bool other; // owned by the other account (needs root to make)
        mode_t mode;
        bool crlf;
        eStorageRecord whose;
    } cases[] = {
        {"the user's, private", false, 0600, false, eStorageRecord::Own},
        {"the user's, read by all", false, 0644, false, eStorageRecord::Own},
        {"the user's, lines ending in CR LF", false, 0600, true, eStorageRecord::Own},
        {"the user's, written by its group", false, 0660, false, eStorageRecord::WritableByOthers},
        {"the user's, written by others", false, 0602, false, eStorageRecord::WritableByOthers},
        {"the user's, written by all, CR LF", false, 0666, true, eStorageRecord::WritableByOthers},
        {"another account's, private", true, 0600, false, eStorageRecord::OtherOwner},
        {"another account's, read by all", true, 0644, false, eStorageRecord::OtherOwner},
        {"another account's, CR LF", true, 0600, true, eStorageRecord::OtherOwner},
    };
    bool skipped = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only root gives a file to another account.
        if (c.other && ::geteuid() != 0) {
            skipped = true;
            continue;
        }
        const QByteArray folder(c.name);
        const QString storage = Path(QString::fromUtf8(c.name));
        const QStringList files = {File(folder + "/a.jpg"), File(folder + "/sub/b.jpg")};
        // The record as the program writes it: the files' own facts.
        ASSERT_TRUE(RecordStorageFiles(storage, files));
        const QByteArray marker = QFile::encodeName(storage + u'/' + StorageMarkerName());
        if (c.crlf) {
            QByteArray text = testutil::ReadBytes(marker);
            text.replace("\n", "\r\n");
            ASSERT_TRUE(testutil::WriteBytes(marker, text));
        }
        ASSERT_EQ(::chmod(marker.constData(), c.mode), 0);
        if (c.other) {
            ASSERT_EQ(::chown(marker.constData(), kOther, kOther), 0);
        }

        const bool own = c.whose == eStorageRecord::Own;
        EXPECT_EQ(StorageRecordOf(storage), c.whose);
        EXPECT_TRUE(IsStorageFolderMarked(storage));
        qsizetype staying = -1;
        EXPECT_EQ(CountStorageFiles(storage, &staying), own ? 2 : 0);
        EXPECT_EQ(staying, own ? 0 : 2);
        // What the record names is the program's all the same.
        qsizetype others = -1;
        EXPECT_EQ(CountRecordedStorageFiles(storage, &others), 2);
        EXPECT_EQ(others, 0);
        if (own)
            continue;
        // Nothing goes, and the record stays as it was.
        EXPECT_TRUE(EmptyStorageFolder(storage));
        for (const QString& file : files)
            EXPECT_TRUE(QFileInfo::exists(file)) << file.toStdString();
        EXPECT_EQ(StorageRecordOf(storage), c.whose);

        // The next move records its file alone, in a record of the user's.
        const QString moved = File(folder + "/moved.jpg");
        ASSERT_TRUE(RecordStorageFiles(storage, {moved}));
        EXPECT_EQ(StorageRecordOf(storage), eStorageRecord::Own);
        EXPECT_EQ(CountStorageFiles(storage, &staying), 1);
        EXPECT_EQ(staying, 2);
        EXPECT_FALSE(EmptyStorageFolder(storage));
        EXPECT_FALSE(QFileInfo::exists(moved));
        for (const QString& file : files)
            EXPECT_TRUE(QFileInfo::exists(file)) << file.toStdString();
    }
    if (skipped)
        GTEST_SKIP() << "the records of another account need root to make";
}

// The folders a user may give as the storage folder, chosen or typed.
TEST_F(StorageFolderTest, AcceptableStorageFolders)
{
    File("full/a.jpg");
    QDir().mkpath(Path(QStringLiteral("empty")));
    ASSERT_TRUE(RecordStorageFiles(Path(QStringLiteral("marked")), {File("marked/home/x.jpg")}));
    QFile::link(Path(QStringLiteral("empty")), Path(QStringLiteral("to-empty")));
    QFile::link(Path(QStringLiteral("gone")), Path(QStringLiteral("dangling")));
    File("plain.txt");
    const struct
    {
        QString folder;
        bool accepted;
    } cases[] = {
        {Path(QStringLiteral("missing")), true},         {Path(QStringLiteral("missing/deeper")), true},
        {Path(QStringLiteral("empty")), true},           {Path(QStringLiteral("to-empty")), true},
        {Path(QStringLiteral("marked")), true},          {Path(QStringLiteral("full")), false},
        {Path(QStringLiteral("plain.txt")), false},      {Path(QStringLiteral("dangling")), false},
        {QStringLiteral("relative"), false},             {QString(), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsAcceptableStorageFolder(c.folder), c.accepted) << c.folder.toStdString();
}

// A record that cannot be written says so; the files stay unrecorded.
TEST_F(StorageFolderTest, ARecordThatCannotBeWritten)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes whatever the permissions say";
    const QString storage = Path(QStringLiteral("Storage"));
    const QString file = File("Storage/a.jpg");
    ASSERT_TRUE(QFile::setPermissions(storage, QFile::ReadOwner | QFile::ExeOwner));
    EXPECT_FALSE(RecordStorageFiles(storage, {file}));
    QFile::setPermissions(storage, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_FALSE(IsStorageFolderMarked(storage));
}

} // namespace
