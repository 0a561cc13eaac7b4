#include "platform/StoreJournal.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "common/JournalBytes.h"

namespace {

using testutil::JournalFramesOf;
using testutil::JournalHeaderOf;
using testutil::MakeJournal;
using testutil::sJournalFrame;
using testutil::sJournalHeader;

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// A store written by SQLite in WAL mode, its journal copied into the file
// only when the test asks: the bytes of its file and journal at each step.
class TWriter
{
public:
    TWriter(const QString& path, int pageSize) : path_(path)
    {
        EXPECT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db_), SQLITE_OK);
        Exec("PRAGMA page_size=" + QByteArray::number(pageSize)
             + "; PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;");
    }
    ~TWriter() { sqlite3_close(db_); }
    TWriter(const TWriter&) = delete;
    TWriter& operator=(const TWriter&) = delete;

    void Exec(const QByteArray& sql)
    {
        EXPECT_EQ(sqlite3_exec(db_, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK)
            << sql.constData() << ": " << sqlite3_errmsg(db_);
    }
    QByteArray File() const { return ReadAll(path_); }
    QByteArray Journal() const { return ReadAll(path_ + QStringLiteral("-wal")); }

private:
    QString path_;
    sqlite3* db_ = nullptr;
};

// How a store reads: the rows of its table t ("k=v", by k), no table at
// all, or refused or found damaged by the reader.
struct sOutcome
{
    enum eKind { Rows, NoTable, CannotOpen, Damaged } kind = Damaged;
    QStringList rows;
    bool operator==(const sOutcome&) const = default;
};

std::ostream& operator<<(std::ostream& out, const sOutcome& o)
{
    static const char* const kinds[] = {"rows", "no table", "cannot open", "damaged"};
    out << kinds[o.kind];
    if (o.kind == sOutcome::Rows)
        out << " (" << o.rows.size() << "): " << o.rows.mid(0, 3).join(u' ').toStdString() << " ... "
            << o.rows.mid(std::max<qsizetype>(0, o.rows.size() - 2)).join(u' ').toStdString();
    return out;
}

sOutcome Refusal(int rc, sqlite3* db)
{
    switch (rc & 0xFF) {
    case SQLITE_CANTOPEN: return {sOutcome::CannotOpen, {}};
    case SQLITE_ERROR:
        if (QByteArray(sqlite3_errmsg(db)).startsWith("no such table"))
            return {sOutcome::NoTable, {}};
        return {sOutcome::Damaged, {}};
    default: return {sOutcome::Damaged, {}};
    }
}

// The connection's whole check, then its rows.
sOutcome OutcomeOf(sqlite3* db)
{
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &st, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_step(st);
    const bool sound = rc == SQLITE_ROW && QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))) == "ok";
    sqlite3_finalize(st);
    if (rc != SQLITE_ROW)
        return Refusal(rc, db);
    if (!sound)
        return {sOutcome::Damaged, {}};
    sOutcome outcome{sOutcome::Rows, {}};
    rc = sqlite3_prepare_v2(db, "SELECT k, v FROM t ORDER BY k", -1, &st, nullptr);
    if (rc != SQLITE_OK)
        return Refusal(rc, db);
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
        outcome.rows << QStringLiteral("%1=%2").arg(sqlite3_column_int64(st, 0)).arg(
                            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 1))));
    sqlite3_finalize(st);
    return rc == SQLITE_DONE ? outcome : Refusal(rc, db);
}

// SQLite's own reading of a private copy of the file and its journal (none
// when not given).
sOutcome ReadBySqlite(const QByteArray& file, const std::optional<QByteArray>& journal)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("copy.db"));
    WriteAll(path, file);
    if (journal)
        WriteAll(path + QStringLiteral("-wal"), *journal);
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    const sOutcome outcome = OutcomeOf(db);
    sqlite3_close(db);
    return outcome;
}

// The store opened from memory as the store's reader opens it.
sOutcome OpenImage(const QByteArray& image)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE, nullptr);
    auto* bytes = static_cast<unsigned char*>(sqlite3_malloc64(sqlite3_uint64(image.size())));
    std::memcpy(bytes, image.constData(), std::size_t(image.size()));
    const int rc = sqlite3_deserialize(db, "main", bytes, image.size(), image.size(),
                                       SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_READONLY);
    const sOutcome outcome = rc == SQLITE_OK ? OutcomeOf(db) : Refusal(rc, db);
    sqlite3_close(db);
    return outcome;
}

sOutcome ReadByReader(const QByteArray& file, const std::optional<QByteArray>& journal)
{
    QByteArray image;
    switch (StoreImage(file, journal.value_or(QByteArray()), image)) {
    case eStoreImage::Image: return OpenImage(image);
    case eStoreImage::Empty: return {sOutcome::NoTable, {}};
    case eStoreImage::OtherVersion: return {sOutcome::CannotOpen, {}};
    case eStoreImage::TooLarge: break;
    }
    return {sOutcome::Damaged, {}};
}

QByteArray Flipped(QByteArray bytes, qsizetype at)
{
    bytes[at] = char(bytes[at] ^ 0x01);
    return bytes;
}

// Crafted files and journals, each read by the store's reader and by SQLite
// from a private copy: the same rows, or the same refusal, and the state
// the case stands for. A store SQLite reads whole is never found damaged.
TEST(StoreJournal, ReadAsSqliteReadsIt)
{
    QTemporaryDir dir;
    TWriter writer(dir.filePath(QStringLiteral("s.db")), 4096);
    writer.Exec("CREATE TABLE t(k INTEGER PRIMARY KEY, v);"
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100)"
                " INSERT INTO t SELECT i, printf('first %d %.80c', i, 'x') FROM n;"
                "PRAGMA wal_checkpoint(TRUNCATE);");
    const QByteArray file = writer.File();
    // Commit A changes the schema (page 1 goes into the journal), B rows only.
    writer.Exec("BEGIN; UPDATE t SET v = 'second ' || k WHERE k % 2 = 0; CREATE TABLE u(x); COMMIT;");
    const QByteArray journalA = writer.Journal();
    writer.Exec("UPDATE t SET v = 'third ' || k WHERE k > 50;");
    const QByteArray journal = writer.Journal();
    ASSERT_GT(journal.size(), journalA.size());
    const std::vector<sJournalFrame> frames = JournalFramesOf(journal);
    const sJournalHeader header = JournalHeaderOf(journal);
    ASSERT_TRUE(std::any_of(frames.begin(), frames.end(), [](const sJournalFrame& f) { return f.page == 1; }));

    // A store of 8192-byte pages whose journal holds every page of it.
    TWriter wide(dir.filePath(QStringLiteral("w.db")), 8192);
    wide.Exec("CREATE TABLE t(k INTEGER PRIMARY KEY, v);"
              "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 60)"
              " INSERT INTO t SELECT i, printf('wide %d %.200c', i, 'y') FROM n;");
    const QByteArray wideJournal = wide.Journal();
    // A commit that makes the store shorter than the file.
    QByteArray shortJournal;
    {
        WriteAll(dir.filePath(QStringLiteral("short.db")), file);
        TWriter shorter(dir.filePath(QStringLiteral("short.db")), 4096);
        shorter.Exec("DELETE FROM t WHERE k > 10; VACUUM;");
        shortJournal = shorter.Journal();
    }

    const sOutcome before = ReadBySqlite(file, std::nullopt);
    const sOutcome afterA = ReadBySqlite(file, journalA);
    const sOutcome afterB = ReadBySqlite(file, journal);
    ASSERT_EQ(before.kind, sOutcome::Rows);
    ASSERT_EQ(before.rows.size(), 100);
    ASSERT_NE(afterA, before);
    ASSERT_NE(afterB, afterA);

    sJournalHeader otherVersion = header;
    otherVersion.version = 3007001;
    sJournalHeader bigEndian = header;
    bigEndian.bigEndian = true;
    sJournalHeader widePages = header;
    widePages.pageSize = 8192;
    sJournalHeader oddPages = header;
    oddPages.pageSize = 3000;
    std::vector<sJournalFrame> uncommitted(frames.begin(), frames.end() - 1);
    QByteArray headerPageSizeLost = file;
    headerPageSizeLost[16] = 0;
    headerPageSizeLost[17] = 3;
    QByteArray markedWithout = file;
    markedWithout[18] = 1;
    markedWithout[19] = 1;
    const qsizetype frameSize = 24 + 4096;

    struct sCase
    {
        const char* what;
        QByteArray file;
        std::optional<QByteArray> journal;
        sOutcome expected;
    };
    const sOutcome noTable{sOutcome::NoTable, {}};
    const sOutcome cannotOpen{sOutcome::CannotOpen, {}};
    const sCase cases[] = {
        {"the file alone", file, std::nullopt, before},
        {"the file and its journal", file, journal, afterB},
        {"an empty journal", file, QByteArray(), before},
        {"a journal of its header alone", file, journal.left(32), before},
        {"a journal of another format version", file, MakeJournal(otherVersion, frames), cannotOpen},
        {"a journal whose header checksum fails", file, Flipped(journal, 25), before},
        {"a journal of another magic number", file, Flipped(journal, 2), before},
        {"a journal whose page size is none", file, MakeJournal(oddPages, frames), before},
        {"an empty file beside a journal", QByteArray(), journal, noTable},
        {"a journal whose checksums add big-endian words", file, MakeJournal(bigEndian, frames), afterB},
        {"a journal of 8192-byte frames beside a file of 4096", file, MakeJournal(widePages, frames, 'Z'), afterB},
        {"a journal of a store of 8192-byte pages beside a file of 4096", file, wideJournal,
         ReadBySqlite(wide.File(), wideJournal)},
        {"the last frame's checksum fails", file, Flipped(journal, journal.size() - 100), afterA},
        {"a journal cut inside its last frame", file, journal.left(journal.size() - 10), afterA},
        {"frames after the last commit", file, MakeJournal(header, uncommitted), afterA},
        {"a transaction without its commit frame", file, journalA + journal.mid(journalA.size(), frameSize), afterA},
        {"a file header without its page size", headerPageSizeLost, journal, afterB},
        {"a file marked as one without a journal", markedWithout, journal, afterB},
        {"a commit that makes the store shorter than the file", file, shortJournal,
         {sOutcome::Rows, before.rows.mid(0, 10)}},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        const sOutcome sqlite = ReadBySqlite(c.file, c.journal);
        EXPECT_EQ(ReadByReader(c.file, c.journal), sqlite);
        EXPECT_EQ(sqlite, c.expected);
    }
    EXPECT_EQ(ReadBySqlite(wide.File(), wideJournal).rows.size(), 60);
}

// A journal the reader cannot take is refused by name, as an unreadable
// file is; an empty file is no store, whatever lies beside it.
TEST(StoreJournal, AJournalThatCannotBeTakenIsRefusedByName)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("s.db"));
    QByteArray file;
    QByteArray journal;
    {
        TWriter writer(path, 4096);
        writer.Exec("CREATE TABLE t(k INTEGER PRIMARY KEY, v); PRAGMA wal_checkpoint(TRUNCATE);"
                    "INSERT INTO t VALUES(1, 'one');");
        file = writer.File();
        journal = writer.Journal();
    }
    std::vector<sJournalFrame> frames = JournalFramesOf(journal);
    sJournalHeader header = JournalHeaderOf(journal);
    std::vector<sJournalFrame> huge = frames;
    huge.back().dbPages = 0x7FFFFFFF;
    sJournalHeader otherVersion = header;
    otherVersion.version = 3008000;
    const QString named = QStringLiteral("its journal ") + path + QStringLiteral("-wal: ");
    struct sCase
    {
        const char* what;
        QByteArray file;
        QByteArray journal;
        eStoreFiles state;
        QString why;
    } const cases[] = {
        {"a journal of another format version", file, MakeJournal(otherVersion, frames), eStoreFiles::Refused,
         named + QStringLiteral("of another format version (3008000)")},
        {"a commit that makes the store larger than a settings store", file, MakeJournal(header, huge),
         eStoreFiles::Refused, named + QStringLiteral("makes the store larger than 64 MiB, more than a settings store holds")},
        {"an empty file beside a sound journal", QByteArray(), journal, eStoreFiles::Absent, QString()},
        {"the store", file, journal, eStoreFiles::Read, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteAll(path, c.file);
        WriteAll(path + QStringLiteral("-wal"), c.journal);
        sStoreBytes bytes;
        QByteArray image;
        QString why;
        EXPECT_EQ(ReadStoreImage(path, bytes, image, why), c.state);
        EXPECT_EQ(why, c.why);
        EXPECT_EQ(image.isEmpty(), c.state != eStoreFiles::Read);
    }
}

// A store whose every commit sets every row to the commit's number, rows
// on many pages: the commit a store's image holds, or -1 when its rows are
// of more than one commit or it does not read.
int CommitOf(const QByteArray& image)
{
    const sOutcome outcome = OpenImage(image);
    if (outcome.kind != sOutcome::Rows)
        return -1;
    std::set<QString> commits;
    for (const QString& row : outcome.rows)
        commits.insert(row.section(u'=', 1).section(u' ', 0, 0));
    return outcome.kind == sOutcome::Rows && commits.size() == 1 ? commits.begin()->toInt() : -1;
}

QByteArray Commit(int i)
{
    return "UPDATE t SET v = printf('%d %.100c', " + QByteArray::number(i) + ", 'v');";
}

// A file torn by a copy of the journal into it: its first pages of one
// state, the rest of another.
QByteArray Torn(const QByteArray& copied, const QByteArray& before, qsizetype pages)
{
    return copied.left(pages * 4096) + before.mid(pages * 4096);
}

// A writer's steps between the reader's, replayed from the bytes SQLite
// wrote: each reading stands only as one commit's state, never older than
// the state the store was in when the reading began; a reading that the
// writer tore is read again.
TEST(StoreJournal, AReadingIsOneCommitsState)
{
    QTemporaryDir dir;
    const QString scratch = dir.filePath(QStringLiteral("w.db"));
    TWriter writer(scratch, 4096);
    writer.Exec("CREATE TABLE t(k INTEGER PRIMARY KEY, v);"
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200)"
                " INSERT INTO t SELECT i, printf('0 %.100c', 'v') FROM n;"
                "PRAGMA wal_checkpoint(TRUNCATE);");
    const QByteArray file0 = writer.File();
    // Commits 1 to 3 in one journal, then 4 and 5 after it.
    std::vector<qsizetype> ends{32};
    for (int i = 1; i <= 5; ++i) {
        writer.Exec(Commit(i));
        ends.push_back(writer.Journal().size());
    }
    const QByteArray journal5 = writer.Journal();
    const QByteArray journal3 = journal5.left(ends[3]);
    writer.Exec("PRAGMA wal_checkpoint(PASSIVE);");
    const QByteArray file5 = writer.File();
    // The journal started anew: a commit of many more rows (more frames than
    // the old journal held) written over it from its start.
    writer.Exec("PRAGMA wal_checkpoint(RESTART);");
    writer.Exec("WITH RECURSIVE n(i) AS (SELECT 201 UNION ALL SELECT i + 1 FROM n WHERE i < 900)"
                " INSERT INTO t SELECT i, 'x' FROM n;" + Commit(6));
    const QByteArray journal6 = writer.Journal();
    ASSERT_GT(journal6.size(), journal5.size());
    ASSERT_NE(journal6.left(32), journal5.left(32));
    writer.Exec("PRAGMA wal_checkpoint(TRUNCATE);");
    const QByteArray file6 = writer.File();
    const auto commitOfFile = [](const QByteArray& file) {
        QByteArray image;
        StoreImage(file, QByteArray(), image);
        return CommitOf(image);
    };
    ASSERT_EQ(commitOfFile(file0), 0);
    ASSERT_EQ(commitOfFile(file5), 5);
    ASSERT_EQ(commitOfFile(file6), 6);

    const QString path = dir.filePath(QStringLiteral("s.db"));
    const QString journalPath = path + QStringLiteral("-wal");
    const auto put = [&](const QByteArray& file, const std::optional<QByteArray>& journal) {
        if (!file.isNull())
            WriteAll(path, file);
        if (journal)
            WriteAll(journalPath, *journal);
    };
    // What the writer does after each step of the reader's first reading.
    using TSteps = std::map<eStoreReadStep, std::function<void()>>;
    struct sCase
    {
        const char* what;
        QByteArray file;
        QByteArray journal;
        TSteps steps;
        int earliest; // the state the store was in when the reading began
        int latest;
    } const cases[] = {
        {"commits appended and copied into the file while it was read", file0, journal3,
         TSteps{{eStoreReadStep::Journal, [&] { put(Torn(file5, file0, 5), journal5); }}}, 3, 5},
        {"a commit copied into the file while it was read, its journal truncated", file5, QByteArray(),
         TSteps{{eStoreReadStep::Journal, [&] { put(Torn(file6, file5, 4), journal6); }},
                {eStoreReadStep::File, [&] { put(file6, QByteArray()); }}},
         5, 6},
        {"a journal started anew while read, its header read before it was", file0, journal3,
         TSteps{{eStoreReadStep::Journal, [&] { put(file5, std::nullopt); }},
                {eStoreReadStep::File, [&] { put({}, journal5.left(ends[2]) + journal6.mid(ends[2])); }},
                {eStoreReadStep::JournalAgain, [&] { put({}, journal6); }}},
         3, 6},
        {"a journal truncated after the file was read", file0, journal5,
         TSteps{{eStoreReadStep::File, [&] { put(file5, QByteArray()); }}}, 5, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(journalPath);
        put(c.file, c.journal);
        int readings = 0;
        const auto hook = [&](eStoreReadStep step) {
            readings += step == eStoreReadStep::Journal ? 1 : 0;
            const auto it = c.steps.find(step);
            if (readings == 1 && it != c.steps.end())
                it->second();
        };
        sStoreBytes bytes;
        QByteArray image;
        QString why;
        ASSERT_EQ(ReadStoreImage(path, bytes, image, why, hook), eStoreFiles::Read) << why.toStdString();
        const int commit = CommitOf(image);
        EXPECT_GE(commit, c.earliest);
        EXPECT_LE(commit, c.latest);
    }
}

// A store that never holds still between two readings is refused, never
// taken as it was read.
TEST(StoreJournal, AStoreThatKeepsChangingIsRefused)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("s.db"));
    {
        TWriter writer(path, 4096);
        writer.Exec("CREATE TABLE t(k INTEGER PRIMARY KEY, v); INSERT INTO t VALUES(1, 'one');");
    }
    int readings = 0;
    const auto hook = [&](eStoreReadStep step) {
        if (step != eStoreReadStep::File)
            return;
        ++readings;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write(QByteArray(1, char(readings)));
    };
    sStoreBytes bytes;
    QString why;
    EXPECT_EQ(ReadStoreFiles(path, bytes, why, hook), eStoreFiles::Refused);
    EXPECT_EQ(why, QStringLiteral("it kept changing while it was read"));
    EXPECT_EQ(readings, kStoreReadings);
    EXPECT_TRUE(bytes.file.isEmpty());
}

} // namespace
