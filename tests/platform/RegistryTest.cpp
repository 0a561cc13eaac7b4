#include "platform/Registry.h"

#include <atomic>
#include <climits>
#include <csignal>
#include <functional>
#include <thread>
#include <vector>

#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "common/LogCapture.h"
#include "common/UserFolders.h"

namespace {

const auto* kUserFolders = ::testing::AddGlobalTestEnvironment(new testutil::TUserFoldersEnvironment);

class RegistryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        file = dir.path() + QStringLiteral("/store/Registry.db");
        TRegistry::SetStoreFile(file);
    }
    void TearDown() override { TRegistry::SetStoreFile(QString()); }

    QTemporaryDir dir;
    QString file;
};

TEST_F(RegistryTest, TypedValuesRoundTrip)
{
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("Software\\Quenlowe\\Test"), true));
    reg.WriteInteger(QStringLiteral("Int"), INT_MIN);
    reg.WriteInt64(QStringLiteral("Int64"), 0x123456789ABCDEF0LL);
    reg.WriteString(QStringLiteral("Text"), QStringLiteral("Größe 🙂"));
    reg.WriteExpandString(QStringLiteral("Expand"), QStringLiteral("$HOME/x"));
    reg.WriteBinaryData(QStringLiteral("Bin"), QByteArray("\x00\x01\xFF", 3));
    reg.WriteBinaryData(QStringLiteral("Empty"), QByteArray());
    reg.WriteString(QStringLiteral("Zero"), QStringLiteral("ab") + QChar(0) + QStringLiteral("cd"));

    EXPECT_EQ(reg.ReadInteger(QStringLiteral("Int")), INT_MIN);
    EXPECT_EQ(reg.ReadInt64(QStringLiteral("Int64")), 0x123456789ABCDEF0LL);
    EXPECT_EQ(reg.ReadString(QStringLiteral("Text")), QStringLiteral("Größe 🙂"));
    EXPECT_EQ(reg.ReadString(QStringLiteral("Expand")), QStringLiteral("$HOME/x"));
    EXPECT_EQ(reg.ReadBinaryData(QStringLiteral("Bin")), QByteArray("\x00\x01\xFF", 3));
    EXPECT_EQ(reg.ReadString(QStringLiteral("Zero")), QStringLiteral("ab")); // up to the first zero

    struct Row { const char* name; TRegDataType type; std::uint32_t kind; int size; };
    const Row rows[] = {
        {"Int", rdInteger, REG_DWORD, 4},      {"Int64", rdInt64, REG_QWORD, 8},
        {"Text", rdString, REG_SZ, 2 * 9},     {"Expand", rdExpandString, REG_EXPAND_SZ, 2 * 8},
        {"Bin", rdBinary, REG_BINARY, 3},      {"Empty", rdBinary, REG_BINARY, 0},
        {"Missing", rdUnknown, REG_NONE, -1},
    };
    for (const Row& row : rows) {
        const QString name = QString::fromLatin1(row.name);
        EXPECT_EQ(reg.GetDataType(name), row.type) << row.name;
        EXPECT_EQ(reg.GetValueKind(name), row.kind) << row.name;
        EXPECT_EQ(reg.GetDataSize(name), row.size) << row.name;
        EXPECT_EQ(reg.ValueExists(name), row.size >= 0) << row.name;
    }

    char buffer[4] = {};
    EXPECT_EQ(reg.ReadBinaryData(QStringLiteral("Bin"), buffer, 4), 3);
    EXPECT_EQ(buffer[2], '\xFF');
    EXPECT_THROW(reg.ReadBinaryData(QStringLiteral("Bin"), buffer, 2), ERegistryException);
    EXPECT_EQ(reg.ReadBinaryData(QStringLiteral("Missing"), buffer, 4), 0);
}

TEST_F(RegistryTest, WrongTypeAndMissingValues)
{
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("Software\\Types"), true));
    reg.WriteInteger(QStringLiteral("Port"), 8080);
    reg.WriteString(QStringLiteral("Theme"), QStringLiteral("Blue"));
    reg.WriteInt64(QStringLiteral("Big"), 5);
    reg.WriteBinaryData(QStringLiteral("NoData"), QByteArray());

    const std::vector<std::pair<const char*, std::function<void()>>> throwing = {
        {"string as integer", [&] { reg.ReadInteger(QStringLiteral("Theme")); }},
        {"int64 as integer", [&] { reg.ReadInteger(QStringLiteral("Big")); }},
        {"missing integer", [&] { reg.ReadInteger(QStringLiteral("Nothing")); }},
        {"integer as int64", [&] { reg.ReadInt64(QStringLiteral("Port")); }},
        {"integer as string", [&] { reg.ReadString(QStringLiteral("Port")); }},
        {"string as binary", [&] { reg.ReadBinaryData(QStringLiteral("Theme")); }},
    };
    for (const auto& [what, call] : throwing)
        EXPECT_THROW(call(), ERegistryException) << what;

    try {
        reg.ReadInteger(QStringLiteral("Theme"));
    } catch (const ERegistryException& e) {
        EXPECT_EQ(e.Message, QStringLiteral("Invalid data type for 'Theme'"));
    }
    // Missing texts and values without data read as the empty text.
    EXPECT_EQ(reg.ReadString(QStringLiteral("Nothing")), QString());
    EXPECT_EQ(reg.ReadString(QStringLiteral("NoData")), QString());
    EXPECT_TRUE(reg.ReadBinaryData(QStringLiteral("Nothing")).isEmpty());

    // With no key open every value is missing and nothing can be written.
    TRegistry none;
    EXPECT_EQ(none.ReadString(QStringLiteral("Theme")), QString());
    EXPECT_THROW(none.ReadInteger(QStringLiteral("Port")), ERegistryException);
    EXPECT_THROW(none.WriteInteger(QStringLiteral("Port"), 1), ERegistryException);
    EXPECT_FALSE(none.DeleteValue(QStringLiteral("Port")));
}

TEST_F(RegistryTest, NamesIgnoreCaseKeepSpellingAndOrder)
{
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("Software\\Names"), true));
    const QString crashPath = QStringLiteral("/home/ann/Vidéos/a\\b c.mkv\tSize=12");
    const QString odd = QStringLiteral("nul") + QChar(0) + QStringLiteral("inside") + QChar(0xD800);
    const QStringList written = {QStringLiteral("Zeta"), QStringLiteral("Ärger"), crashPath, odd,
                                 QStringLiteral("alpha"), QStringLiteral("ΣΟΦΙΑ"), QString()};
    for (int i = 0; i < written.size(); ++i)
        reg.WriteInteger(written[i], i);
    EXPECT_EQ(reg.GetValueNames(), written); // order written, not sorted

    // Other capitals (Unicode-aware) name the same value; the first spelling
    // and place stay.
    reg.WriteInteger(QStringLiteral("ZETA"), 100);
    reg.WriteInteger(QStringLiteral("äRGER"), 101);
    reg.WriteInteger(QStringLiteral("σοφια"), 102);
    EXPECT_EQ(reg.GetValueNames(), written);
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("zeta")), 100);
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("ÄRGER")), 101);
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("ΣΟΦΙΑ")), 102);
    EXPECT_EQ(reg.ReadInteger(crashPath), 2);
    EXPECT_EQ(reg.ReadInteger(odd), 3);
    EXPECT_EQ(reg.ReadInteger(QString()), 6);
    EXPECT_FALSE(reg.ValueExists(QStringLiteral("/home/ann/vidéos/a\\b c.mkv\tSize=1")));

    // A deleted value written again goes to the end.
    EXPECT_TRUE(reg.DeleteValue(QStringLiteral("ZETA")));
    EXPECT_FALSE(reg.DeleteValue(QStringLiteral("Zeta")));
    reg.WriteString(QStringLiteral("zeta"), QStringLiteral("again"));
    EXPECT_EQ(reg.GetValueNames().last(), QStringLiteral("zeta"));

    for (const char* sub : {"Misc", "CRC3", "Scan", "DBLite"})
        ASSERT_TRUE(reg.CreateKey(QString::fromLatin1(sub)));
    ASSERT_TRUE(reg.CreateKey(QStringLiteral("scan\\Video")));
    EXPECT_EQ(reg.GetKeyNames(), (QStringList{"Misc", "CRC3", "Scan", "DBLite"}));
    EXPECT_TRUE(reg.KeyExists(QStringLiteral("SCAN\\video")));
}

TEST_F(RegistryTest, KeyPathsOpenCreateAndDelete)
{
    TRegistry reg;
    EXPECT_FALSE(reg.OpenKey(QStringLiteral("Software\\Missing"), false));
    EXPECT_FALSE(reg.HasCurrentKey());
    EXPECT_FALSE(reg.OpenKey(QStringLiteral("Software\\\\Double"), true));
    EXPECT_FALSE(reg.KeyExists(QStringLiteral("Software")));

    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software\\Prog\\"), true));
    EXPECT_EQ(reg.CurrentPath(), QStringLiteral("Software\\Prog"));
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("Stats"), true)); // relative to the open key
    EXPECT_EQ(reg.CurrentPath(), QStringLiteral("Software\\Prog\\Stats"));
    reg.WriteInteger(QStringLiteral("NumAppliCr"), 3);
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software\\Prog\\Crash\\CrashFiles"), true));
    reg.WriteInteger(QStringLiteral("/a.jpg"), 1);
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\software\\PROG"), false));
    EXPECT_EQ(reg.GetKeyNames(), (QStringList{"Stats", "Crash"}));
    EXPECT_TRUE(reg.HasSubKeys());
    reg.CloseKey();

    TRegistry other;
    ASSERT_TRUE(other.OpenKey(QStringLiteral("Software\\Prog\\Crash\\CrashFiles"), false));
    EXPECT_TRUE(reg.DeleteKey(QStringLiteral("Software\\Prog\\Crash")));
    EXPECT_FALSE(reg.KeyExists(QStringLiteral("Software\\Prog\\Crash")));
    EXPECT_FALSE(reg.KeyExists(QStringLiteral("Software\\Prog\\Crash\\CrashFiles")));
    EXPECT_TRUE(reg.KeyExists(QStringLiteral("Software\\Prog\\Stats")));
    EXPECT_FALSE(reg.DeleteKey(QStringLiteral("Software\\Prog\\Crash")));
    EXPECT_FALSE(reg.DeleteKey(QString())); // never the root

    // A key deleted under an open object: its values are gone and a write
    // fails instead of landing elsewhere, also after the key is made again.
    EXPECT_FALSE(other.ValueExists(QStringLiteral("/a.jpg")));
    EXPECT_THROW(other.WriteInteger(QStringLiteral("/b.jpg"), 1), ERegistryException);
    ASSERT_TRUE(reg.CreateKey(QStringLiteral("Software\\Prog\\Crash\\CrashFiles")));
    EXPECT_THROW(other.WriteInteger(QStringLiteral("/b.jpg"), 1), ERegistryException);
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("Software\\Prog\\Crash\\CrashFiles"), false));
    EXPECT_TRUE(reg.GetValueNames().isEmpty());

    // Read-only opening refuses writes and deletions.
    TRegistry reader(KEY_READ);
    ASSERT_TRUE(reader.OpenKey(QStringLiteral("Software\\Prog\\Stats"), false));
    EXPECT_EQ(reader.ReadInteger(QStringLiteral("NumAppliCr")), 3);
    EXPECT_THROW(reader.WriteInteger(QStringLiteral("NumAppliCr"), 4), ERegistryException);
    EXPECT_FALSE(reader.DeleteValue(QStringLiteral("NumAppliCr")));
    TRegistry full;
    ASSERT_TRUE(full.OpenKeyReadOnly(QStringLiteral("Software\\Prog\\Stats")));
    EXPECT_THROW(full.WriteInteger(QStringLiteral("NumAppliCr"), 4), ERegistryException);
    EXPECT_EQ(full.ReadInteger(QStringLiteral("NumAppliCr")), 3);
}

TEST_F(RegistryTest, StoreIsPrivateAndSurvivesReopening)
{
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(QStringLiteral("Software\\Keep"), true));
        reg.WriteString(QStringLiteral("LastDestPath"), QStringLiteral("/media/usb"));
    }
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(QFile::encodeName(dir.path() + QStringLiteral("/store")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    TRegistry::SetStoreFile(file); // a new connection to the same file
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("software\\keep"), false));
    EXPECT_EQ(reg.ReadString(QStringLiteral("lastdestpath")), QStringLiteral("/media/usb"));
}

TEST_F(RegistryTest, DamagedStoreIsSetAsideAndStartsOver)
{
    QDir().mkpath(dir.path() + QStringLiteral("/store"));
    QFile bad(file);
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write(QByteArray(8192, 'x'));
    bad.close();

    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("Software\\Fresh"), true));
    reg.WriteInteger(QStringLiteral("Version"), 1);
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("Version")), 1);
    const QStringList aside = QDir(dir.path() + QStringLiteral("/store"))
                                  .entryList({QStringLiteral("Registry.db.damaged-*")}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(QFileInfo(dir.path() + QStringLiteral("/store/") + aside[0]).size(), 8192);
}

// The pages of one b-tree of a closed store file, in page order, with the
// number of cells each holds.
std::vector<std::pair<int, int>> PagesOf(const QString& file, const char* name, const char* type)
{
    std::vector<std::pair<int, int>> pages;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT pageno, ncell FROM dbstat WHERE name = ?1 AND pagetype = ?2 ORDER BY pageno",
                               -1, &st, nullptr) == SQLITE_OK) {
            sqlite3_bind_text(st, 1, name, -1, SQLITE_STATIC);
            sqlite3_bind_text(st, 2, type, -1, SQLITE_STATIC);
            while (sqlite3_step(st) == SQLITE_ROW)
                pages.emplace_back(sqlite3_column_int(st, 0), sqlite3_column_int(st, 1));
        }
        sqlite3_finalize(st);
    }
    sqlite3_close_v2(db);
    return pages;
}

// A store of 300 profile values with one page damaged: the new store that
// takes its place keeps every value outside that page, and the log tells
// how many were kept and lost.
TEST_F(RegistryTest, DamagedStoreKeepsTheValuesOutsideTheDamagedPage)
{
    const QString key = QStringLiteral("Software\\Quenlowe\\Profiles\\Mine");
    const auto text = [](int i) { return QStringLiteral("/home/ann/Pictures/%1/holiday photos of the year").arg(i); };
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(key, true));
        reg.WriteInteger(QStringLiteral("Version"), 3);
        for (int i = 0; i < 300; ++i)
            reg.WriteString(QStringLiteral("Folder%1").arg(i), text(i));
    }
    TRegistry::SetStoreFile(dir.path() + QStringLiteral("/other.db")); // closed: the journal goes into the file
    const auto leaves = PagesOf(file, "vals", "leaf");
    const auto indexPages = PagesOf(file, "vals_name", "leaf");
    ASSERT_GE(leaves.size(), 4u);
    ASSERT_GE(indexPages.size(), 2u);
    QFile bytes(file);
    ASSERT_TRUE(bytes.open(QIODevice::ReadOnly));
    const QByteArray good = bytes.readAll();
    bytes.close();

    struct sCase
    {
        const char* what;
        int page;  // 1-based
        int lost;  // values on it
    };
    const sCase cases[] = {
        {"a leaf of the values in the middle", leaves[leaves.size() / 2].first, leaves[leaves.size() / 2].second},
        {"the last leaf of the values", leaves.back().first, leaves.back().second},
        {"a page of the name index", indexPages.front().first, 0},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray damaged = good;
        const qsizetype at = qsizetype(c.page - 1) * 4096;
        damaged.replace(at, 4096, QByteArray(4096, char(0xA5)));
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(damaged);
        out.close();

        testutil::TLogCapture log;
        TRegistry::SetStoreFile(file);
        TRegistry reg(KEY_READ);
        ASSERT_TRUE(reg.OpenKeyReadOnly(key));
        EXPECT_EQ(reg.ReadInteger(QStringLiteral("Version")), 3);
        // The values kept are whole; the lost ones stood side by side.
        int kept = 0;
        int firstLost = -1;
        int lastLost = -1;
        for (int i = 0; i < 300; ++i) {
            const QString name = QStringLiteral("Folder%1").arg(i);
            if (reg.ValueExists(name)) {
                EXPECT_EQ(reg.ReadString(name), text(i));
                ++kept;
            } else {
                firstLost = firstLost < 0 ? i : firstLost;
                lastLost = i;
            }
        }
        EXPECT_EQ(kept, 300 - c.lost);
        if (c.lost > 0) {
            EXPECT_EQ(lastLost - firstLost + 1, 300 - kept);
        }
        const auto entries = log.EntriesOf(QStringLiteral("Registry"));
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_TRUE(entries[0].second.contains(QStringLiteral("Values kept: %1, lost: %2").arg(kept + 1).arg(300 - kept)))
            << entries[0].second.toStdString();
        // The new store is sound and takes writes.
        TRegistry writer;
        ASSERT_TRUE(writer.OpenKey(key, false));
        writer.WriteString(QStringLiteral("After"), QStringLiteral("x"));
        EXPECT_EQ(writer.ReadString(QStringLiteral("After")), QStringLiteral("x"));
        TRegistry::SetStoreFile(dir.path() + QStringLiteral("/other.db"));
    }
}

// A store cut short anywhere: the pages it still holds whole are read (a
// page cut inside would read as zeros past the cut), every value kept is the
// one written, and a longer file never keeps fewer.
TEST_F(RegistryTest, AStoreCutShortKeepsWhatItsWholePagesHold)
{
    const QString key = QStringLiteral("Software\\Quenlowe\\Profiles\\Mine");
    const auto text = [](int i) { return QStringLiteral("/home/ann/Pictures/%1/holiday photos").arg(i); };
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(key, true));
        for (int i = 0; i < 300; ++i)
            reg.WriteString(QStringLiteral("Folder%1").arg(i), text(i));
    }
    TRegistry::SetStoreFile(dir.path() + QStringLiteral("/other.db"));
    QFile bytes(file);
    ASSERT_TRUE(bytes.open(QIODevice::ReadOnly));
    const QByteArray good = bytes.readAll();
    bytes.close();
    const auto leaves = PagesOf(file, "vals", "leaf");
    ASSERT_GE(leaves.size(), 4u);
    int previous = 0;
    for (qsizetype cut = 4096; cut < good.size(); cut += 1536) {
        SCOPED_TRACE(cut);
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(good.left(cut));
        out.close();
        TRegistry::SetStoreFile(file);
        TRegistry reg(KEY_READ);
        int kept = 0;
        if (reg.OpenKeyReadOnly(key))
            for (int i = 0; i < 300; ++i) {
                const QString name = QStringLiteral("Folder%1").arg(i);
                if (reg.ValueExists(name)) {
                    EXPECT_EQ(reg.ReadString(name), text(i));
                    ++kept;
                }
            }
        EXPECT_GE(kept, previous);
        previous = kept;
        TRegistry::SetStoreFile(dir.path() + QStringLiteral("/other.db"));
    }
    // Cut inside the last page: every value of the pages before it is kept.
    EXPECT_GE(previous, 300 - leaves.back().second);
}

// Damage that the opening's check cannot see yet: another connection moves
// everything into the file, the file is damaged under the open store, and a
// change by that connection makes the store read the file again. The store
// starts over at the first damaged answer; keys opened before then are looked
// up again by their paths, never taken for new keys with the same ids.
TEST_F(RegistryTest, DamageFoundLaterStartsTheStoreOverAndOpenKeysFollow)
{
    // The reader's key gets the id that the writer's second name gets in the
    // new store.
    TRegistry reader;
    ASSERT_TRUE(reader.OpenKey(QStringLiteral("Software\\Other"), true));
    TRegistry writer;
    ASSERT_TRUE(writer.OpenKey(QStringLiteral("Software\\Later\\Deep"), true));
    reader.WriteString(QStringLiteral("kept"), QStringLiteral("old"));
    for (int i = 0; i < 400; ++i)
        writer.WriteString(QStringLiteral("value %1").arg(i), QString(40, QLatin1Char('v')));

    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(file).constData(), &other, SQLITE_OPEN_READWRITE, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr), SQLITE_OK);
    {
        QFile bytes(file);
        ASSERT_TRUE(bytes.open(QIODevice::ReadWrite));
        ASSERT_GT(bytes.size(), 4 * 4096);
        ASSERT_TRUE(bytes.seek(4096)); // the header page stays: the other connection still writes
        bytes.write(QByteArray(bytes.size() - 4096, char(0xFF)));
    }
    ASSERT_EQ(sqlite3_exec(other, "PRAGMA user_version = 7", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close_v2(other);

    EXPECT_THROW(writer.ReadInteger(QStringLiteral("value 1")), ERegistryException); // damaged: missing now
    const QStringList aside = QDir(dir.path() + QStringLiteral("/store"))
                                  .entryList({QStringLiteral("Registry.db.damaged-*")}, QDir::Files);
    EXPECT_EQ(aside.size(), 1);

    // The open key goes on in the new store, made again by the first write.
    writer.WriteInteger(QStringLiteral("after"), 5);
    EXPECT_EQ(writer.ReadInteger(QStringLiteral("after")), 5);
    EXPECT_EQ(writer.GetValueNames(), QStringList{QStringLiteral("after")});
    // A key missing from the new store reads as empty, whatever id the new
    // keys got, and its relative paths start from its own path.
    EXPECT_TRUE(reader.GetValueNames().isEmpty());
    EXPECT_TRUE(reader.GetKeyNames().isEmpty());
    EXPECT_EQ(reader.ReadString(QStringLiteral("kept")), QString());
    EXPECT_FALSE(reader.KeyExists(QStringLiteral("Sub")));
    reader.WriteString(QStringLiteral("kept"), QStringLiteral("new"));
    TRegistry check;
    ASSERT_TRUE(check.OpenKey(QStringLiteral("Software\\Other"), false));
    EXPECT_EQ(check.ReadString(QStringLiteral("kept")), QStringLiteral("new"));
    ASSERT_TRUE(check.OpenKey(QStringLiteral("\\Software"), false));
    EXPECT_EQ(check.GetKeyNames(), (QStringList{QStringLiteral("Later"), QStringLiteral("Other")}));
}

TEST_F(RegistryTest, SharedObjectAndStoreFromManyThreads)
{
    TRegistry shared;
    ASSERT_TRUE(shared.OpenKey(QStringLiteral("Software\\Crash\\ProcessingFiles"), true));
    constexpr int kThreads = 8;
    constexpr int kPerThread = 200;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            try {
                TRegistry own;
                if (!own.OpenKey(QStringLiteral("Software\\Thread%1").arg(t), true))
                    ++failures;
                for (int i = 0; i < kPerThread; ++i) {
                    const QString name = QStringLiteral("/t%1/file%2").arg(t).arg(i);
                    shared.WriteInteger(name, i);
                    own.WriteString(QStringLiteral("v%1").arg(i), name);
                    if (shared.ReadInteger(name) != i)
                        ++failures;
                    if (i % 2 == 0 && !shared.DeleteValue(name))
                        ++failures;
                }
            } catch (const ERegistryException&) {
                ++failures;
            }
        });
    }
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(shared.GetValueNames().size(), kThreads * kPerThread / 2);
    TRegistry check;
    ASSERT_TRUE(check.OpenKey(QStringLiteral("Software\\Thread5"), false));
    EXPECT_EQ(check.GetValueNames().size(), kPerThread);
    EXPECT_EQ(check.ReadString(QStringLiteral("v199")), QStringLiteral("/t5/file199"));
}

// A child process writes values one after another and reports each write
// once the call has returned; it is killed in the middle. Every reported
// value must be in the store afterwards, and the store must still open.
TEST_F(RegistryTest, ValueWrittenSurvivesKilledProcess)
{
    {
        TRegistry before;
        ASSERT_TRUE(before.OpenKey(QStringLiteral("Software\\Kill"), true));
        before.WriteInteger(QStringLiteral("before"), 1);
    }
    // SQLite connections must not cross a fork: the parent closes its own
    // first, and the child opens one of its own.
    TRegistry::SetStoreFile(file);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::close(fds[0]);
        try {
            TRegistry reg;
            if (!reg.OpenKey(QStringLiteral("Software\\Kill"), true))
                ::_exit(2);
            for (int i = 0;; ++i) {
                reg.WriteInteger(QStringLiteral("v%1").arg(i), i * 7);
                if (::write(fds[1], &i, sizeof i) != sizeof i)
                    ::_exit(3);
            }
        } catch (...) {
            ::_exit(4);
        }
    }
    ::close(fds[1]);
    int last = -1;
    int value = 0;
    while (last < 300 && ::read(fds[0], &value, sizeof value) == sizeof value)
        last = value;
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status)) << "child ended by itself with " << WEXITSTATUS(status);
    while (::read(fds[0], &value, sizeof value) == sizeof value)
        last = value; // reported just before the kill
    ::close(fds[0]);
    ASSERT_GE(last, 300);

    TRegistry::SetStoreFile(file);
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("Software\\Kill"), false));
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("before")), 1);
    for (int i = 0; i <= last; ++i)
        ASSERT_EQ(reg.ReadInteger(QStringLiteral("v%1").arg(i)), i * 7) << i;
    reg.WriteInteger(QStringLiteral("after"), 2); // still writable
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("after")), 2);
}

TEST(RegistryStore, DefaultPlaceIsInTheUsersConfigurationFolder)
{
    const QString home = testutil::IsolateUserFolders();
    TRegistry::SetStoreFile(QString());
    EXPECT_EQ(TRegistry::StoreFile(), home + QStringLiteral("/config/Quenlowe/Registry.db"));
}

} // namespace
