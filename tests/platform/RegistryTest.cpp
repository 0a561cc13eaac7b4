#include "platform/Registry.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <csignal>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <set>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtEndian>

#include "common/LogCapture.h"
#include "common/TestUtil.h"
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

// A key moved into another's place: the old one goes with its subkeys and
// values, the moved one keeps its own; refused moves change nothing.
TEST_F(RegistryTest, MoveKeyReplacesTheTargetWhole)
{
    TRegistry reg;
    const auto write = [&](const char* key, const char* value, std::int32_t n) {
        ASSERT_TRUE(reg.OpenKey(QString::fromLatin1(key), true));
        reg.WriteInteger(QString::fromLatin1(value), n);
        reg.CloseKey();
    };
    write("App\\Profiles\\Alpha", "Old", 1);
    write("App\\Profiles\\Alpha\\Below", "Deep", 2);
    write("App\\Profiles\\beta", "Beta", 3);
    write("App\\Saving", "New", 4);
    write("App\\Saving\\Sub", "Kept", 5);

    // Another spelling of the target: the stored spelling stays.
    ASSERT_TRUE(reg.MoveKey(QStringLiteral("App\\Saving"), QStringLiteral("App\\Profiles\\ALPHA")));
    EXPECT_FALSE(reg.KeyExists(QStringLiteral("App\\Saving")));
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("App\\Profiles"), false));
    EXPECT_EQ(reg.GetKeyNames(), (QStringList{"beta", "Alpha"}));
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("Alpha"), false));
    EXPECT_EQ(reg.GetValueNames(), QStringList{"New"});
    EXPECT_EQ(reg.GetKeyNames(), QStringList{"Sub"});
    EXPECT_FALSE(reg.KeyExists(QStringLiteral("\\App\\Profiles\\Alpha\\Below")));
    reg.CloseKey();

    // A new name is taken as given.
    write("App\\Saving", "Other", 6);
    ASSERT_TRUE(reg.MoveKey(QStringLiteral("App\\Saving"), QStringLiteral("App\\Profiles\\Gamma ")));
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("App\\Profiles"), false));
    EXPECT_EQ(reg.GetKeyNames(), (QStringList{"beta", "Alpha", "Gamma "}));
    reg.CloseKey();

    struct sRefused
    {
        const char* what;
        const char* source;
        const char* target;
    };
    const sRefused refused[] = {
        {"missing source", "App\\Missing", "App\\Profiles\\beta"},
        {"missing parent", "App\\Profiles\\beta", "App\\Nowhere\\beta"},
        {"below itself", "App\\Profiles", "App\\Profiles\\beta\\Profiles"},
        {"the root", "", "App\\Root"},
    };
    for (const sRefused& r : refused) {
        SCOPED_TRACE(r.what);
        EXPECT_FALSE(reg.MoveKey(QString::fromLatin1(r.source), QString::fromLatin1(r.target)));
    }
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("App\\Profiles\\beta"), false));
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("Beta")), 3);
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

QByteArray Units(const QString& text)
{
    return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

QByteArray ReadBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// The store file, alone in its folder, holding the bytes once damaged.
void WriteDamaged(const QString& file, QByteArray bytes, const std::function<void(QByteArray&)>& damage)
{
    const QString folder = QFileInfo(file).path();
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    damage(bytes);
    WriteBytes(file, bytes);
}

// The damaged stores set aside beside the store file.
qsizetype SetAsideCount(const QString& file)
{
    return QDir(QFileInfo(file).path())
        .entryList({QFileInfo(file).fileName() + QStringLiteral(".damaged-*")}, QDir::Files)
        .size();
}

// A value as the damage tests write it and find it again.
struct sWritten
{
    QString key;
    QString name;
    std::uint32_t kind = REG_NONE;
    qint64 number = 0;
    QString text;
    QByteArray bytes;

    void Write(TRegistry& reg) const
    {
        switch (kind) {
        case REG_DWORD: reg.WriteInteger(name, std::int32_t(number)); break;
        case REG_QWORD: reg.WriteInt64(name, number); break;
        case REG_SZ: reg.WriteString(name, text); break;
        case REG_EXPAND_SZ: reg.WriteExpandString(name, text); break;
        default: reg.WriteBinaryData(name, bytes); break;
        }
    }
    bool ReadsBack(TRegistry& reg) const
    {
        if (reg.GetValueKind(name) != kind)
            return false;
        switch (kind) {
        case REG_DWORD: return reg.ReadInteger(name) == number;
        case REG_QWORD: return reg.ReadInt64(name) == number;
        case REG_SZ:
        case REG_EXPAND_SZ: return reg.ReadString(name) == text;
        default: return reg.ReadBinaryData(name) == bytes;
        }
    }
    // Bytes that stand in the file once, in the value's row: its name beside
    // its folded form, or the text of the value without a name.
    QByteArray Needle() const { return name.isEmpty() ? Units(text) : Units(name) + Units(name.toCaseFolded()); }
};

// 300 profile values of the key, texts of some 50 characters.
void AddProfileValues(std::vector<sWritten>& written, const QString& key)
{
    for (int i = 0; i < 300; ++i)
        written.push_back({key, QStringLiteral("Folder%1").arg(i), REG_SZ, 0,
                           QStringLiteral("/home/ann/Pictures/%1/holiday photos of the year").arg(i), {}});
}

// Writes the values through the store's own calls into the store file and
// closes it by moving to another (its journal goes into the file): the
// file's bytes.
QByteArray StoreOf(const std::vector<sWritten>& written, const QString& file, const QString& other)
{
    for (const sWritten& w : written) {
        TRegistry reg;
        EXPECT_TRUE(reg.OpenKey(w.key, true));
        w.Write(reg);
    }
    TRegistry::SetStoreFile(other);
    return ReadBytes(file);
}

// Every key and value of the store below path: key paths as stored, each
// with its value names.
void ListStore(const QString& path, std::map<QString, QStringList>& out)
{
    TRegistry reg(KEY_READ);
    if (!reg.OpenKeyReadOnly(QLatin1Char('\\') + path))
        return;
    out[path] = reg.GetValueNames();
    for (const QString& child : reg.GetKeyNames())
        ListStore(path.isEmpty() ? child : path + QLatin1Char('\\') + child, out);
}

// A store of five settings (one of them the value without a name), 300
// profile values and one value large enough to fill overflow pages, damaged
// in one place at a time. The new store that takes its place holds exactly
// the values whose pages are untouched, each as written, and nothing else;
// the log tells how many were kept and lost.
TEST_F(RegistryTest, DamagedStoreKeepsTheValuesOutsideTheDamagedPages)
{
    const QString settings = QStringLiteral("Software\\Quenlowe\\Settings");
    const QString mine = QStringLiteral("Software\\Quenlowe\\Profiles\\Mine");
    const QString layouts = QStringLiteral("Software\\Quenlowe\\Layouts");
    std::vector<sWritten> written = {
        {settings, QString(), REG_SZ, 0, QStringLiteral("the default value of the settings"), {}},
        {settings, QStringLiteral("Version"), REG_DWORD, 3, {}, {}},
        {settings, QStringLiteral("LastRun"), REG_QWORD, 0x0123456789ABLL, {}, {}},
        {settings, QStringLiteral("Cache"), REG_EXPAND_SZ, 0, QStringLiteral("$HOME/.cache/quenlowe"), {}},
        {settings, QStringLiteral("Window"), REG_BINARY, 0, {}, QByteArray("\x01\x00\x02\x00\xFF\x7F", 6)},
    };
    QByteArray grid;
    for (int i = 0; i < 20000; ++i)
        grid.append(char(i * 7 % 251));
    written.push_back({layouts, QStringLiteral("Grid"), REG_BINARY, 0, {}, grid});
    AddProfileValues(written, mine);
    const QByteArray good = StoreOf(written, file, dir.path() + QStringLiteral("/other.db"));
    const int pageCount = int(good.size() / 4096);
    ASSERT_EQ(good.size() % 4096, 0);

    // The pages each value stands on.
    std::set<int> gridPages;
    for (const auto& [page, cells] : PagesOf(file, "vals", "overflow"))
        gridPages.insert(page);
    ASSERT_GE(gridPages.size(), 4u);
    std::vector<std::set<int>> pagesOf;
    for (const sWritten& w : written) {
        const qsizetype at = good.indexOf(w.Needle());
        ASSERT_GE(at, 0) << w.name.toStdString();
        ASSERT_EQ(good.indexOf(w.Needle(), at + 1), -1) << w.name.toStdString();
        pagesOf.push_back({int(at / 4096) + 1});
        if (w.name == QStringLiteral("Grid"))
            pagesOf.back().insert(gridPages.begin(), gridPages.end());
    }
    const auto leaves = PagesOf(file, "vals", "leaf");
    const auto interior = PagesOf(file, "vals", "internal");
    const auto keyPages = PagesOf(file, "keys", "leaf");
    const auto keyIndex = PagesOf(file, "keys_child", "leaf");
    const auto nameIndex = PagesOf(file, "vals_name", "leaf");
    ASSERT_GE(leaves.size(), 4u);
    ASSERT_EQ(interior.size(), 1u);
    ASSERT_EQ(keyPages.size(), 1u);
    ASSERT_EQ(keyIndex.size(), 1u);
    ASSERT_GE(nameIndex.size(), 2u);
    std::set<int> nameIndexPages;
    for (const auto& [page, cells] : nameIndex)
        nameIndexPages.insert(page);

    const auto fill = [](int page, char with) {
        return [page, with](QByteArray& b) { b.replace(qsizetype(page - 1) * 4096, 4096, QByteArray(4096, with)); };
    };
    const int middle = leaves[leaves.size() / 2].first;
    const int half = pageCount / 2;
    std::set<int> pastHalf;
    for (int page = half + 1; page <= pageCount; ++page)
        pastHalf.insert(page);
    struct sCase
    {
        const char* what;
        std::function<void(QByteArray&)> damage;
        std::set<int> lost; // pages whose values are lost
        bool foldedKeys;    // the keys come back from the name index, names folded
    };
    const sCase cases[] = {
        {"the header's first bytes zeroed", [](QByteArray& b) { b.replace(0, 16, QByteArray(16, '\0')); }, {}, false},
        {"the header's page size changed", [](QByteArray& b) { b[16] = 0x02; b[17] = 0x00; }, {}, false},
        {"the whole header overwritten", [](QByteArray& b) { b.replace(0, 100, QByteArray(100, char(0xA5))); }, {},
         false},
        {"the first page overwritten", fill(1, char(0xA5)), {1}, false},
        {"the keys' page overwritten", fill(keyPages[0].first, char(0xA5)), {keyPages[0].first}, true},
        {"the first page and the keys' page overwritten",
         [&](QByteArray& b) {
             fill(1, char(0xA5))(b);
             fill(keyPages[0].first, char(0xA5))(b);
         },
         {1, keyPages[0].first}, true},
        {"the keys' name index zeroed", fill(keyIndex[0].first, '\0'), {keyIndex[0].first}, false},
        {"the root of the values zeroed", fill(interior[0].first, '\0'), {interior[0].first}, false},
        {"a leaf of the values in the middle", fill(middle, char(0xA5)), {middle}, false},
        {"the last leaf of the values", fill(leaves.back().first, char(0xA5)), {leaves.back().first}, false},
        {"a page of the name index", fill(nameIndex[0].first, char(0xA5)), {nameIndex[0].first}, false},
        {"an overflow page of the large value", fill(*std::next(gridPages.begin()), '\0'),
         {*std::next(gridPages.begin())}, false},
        {"the last page zeroed", fill(pageCount, '\0'), {pageCount}, false},
        {"the first page swapped with a leaf of the values",
         [&](QByteArray& b) {
             b.replace(0, 4096, good.mid(qsizetype(middle - 1) * 4096, 4096));
             b.replace(qsizetype(middle - 1) * 4096, 4096, good.left(4096));
         },
         {}, false},
        // (A cut among the cells keeps those before it: see the next test.)
        {"cut inside the last page's cell pointers", [](QByteArray& b) { b.chop(4096 - 20); }, {pageCount}, false},
        {"cut after half its pages", [&](QByteArray& b) { b.truncate(qsizetype(half) * 4096); }, pastHalf, false},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        WriteDamaged(file, good, c.damage);

        testutil::TLogCapture log;
        TRegistry::SetStoreFile(file);
        std::map<QString, QStringList> listed;
        ListStore(QString(), listed);
        EXPECT_EQ(SetAsideCount(file), 1);

        // Exactly the values on untouched pages, each as written.
        std::map<QString, QStringList> expected;
        int kept = 0;
        for (std::size_t i = 0; i < written.size(); ++i) {
            const sWritten& w = written[i];
            std::vector<int> common;
            std::set_intersection(pagesOf[i].begin(), pagesOf[i].end(), c.lost.begin(), c.lost.end(),
                                  std::back_inserter(common));
            if (!common.empty())
                continue;
            ++kept;
            TRegistry reg(KEY_READ);
            EXPECT_TRUE(reg.OpenKeyReadOnly(w.key) && w.ReadsBack(reg)) << w.name.toStdString();
            expected[c.foldedKeys ? w.key.toCaseFolded() : w.key].append(w.name);
        }
        for (const auto& [path, names] : listed) {
            if (!names.isEmpty()) {
                EXPECT_EQ(names, expected[path]) << path.toStdString(); // nothing unnamed, nothing unwritten
            }
        }
        for (const auto& [path, names] : expected)
            EXPECT_TRUE(listed.count(path)) << path.toStdString();
        TRegistry parent(KEY_READ);
        parent.OpenKeyReadOnly(QStringLiteral("Software\\Quenlowe"));
        const QStringList children = {QStringLiteral("Settings"), QStringLiteral("Layouts"), QStringLiteral("Profiles")};
        EXPECT_EQ(parent.GetKeyNames(), c.foldedKeys ? QStringList{children.join('|').toCaseFolded().split('|')}
                                                      : children);

        // The count of values lost is exact while the name index that
        // counts them is whole.
        const auto entries = log.EntriesOf(QStringLiteral("Registry"));
        EXPECT_EQ(entries.size(), 1u);
        const QRegularExpression counts(QStringLiteral("Values kept: (\\d+), lost: (\\d+)"));
        const QRegularExpressionMatch match = counts.match(entries.empty() ? QString() : entries[0].second);
        EXPECT_TRUE(match.hasMatch());
        EXPECT_EQ(match.captured(1).toInt(), kept);
        std::vector<int> indexLost;
        std::set_intersection(nameIndexPages.begin(), nameIndexPages.end(), c.lost.begin(), c.lost.end(),
                              std::back_inserter(indexLost));
        if (indexLost.empty()) {
            EXPECT_EQ(match.captured(2).toInt(), int(written.size()) - kept);
        } else {
            EXPECT_LE(match.captured(2).toInt(), int(written.size()) - kept);
        }

        // The new store is sound and takes writes.
        TRegistry writer;
        EXPECT_TRUE(writer.OpenKey(mine, true));
        writer.WriteString(QStringLiteral("After"), QStringLiteral("x"));
        EXPECT_EQ(writer.ReadString(QStringLiteral("After")), QStringLiteral("x"));
        TRegistry::SetStoreFile(dir.path() + QStringLiteral("/other.db"));
    }
}

// Rows that the store's writers never make, in a file whose tables have the
// store's columns without its constraints: none of them comes back after a
// salvage (the name missing or not beside its folded form, a type or data
// no writer stores, a key that is not one), each is counted as lost, and the
// sound rows come back in the order of their ids, to the end of their range.
TEST_F(RegistryTest, RowsNotInTheStoresFormAreLeftOut)
{
    QDir().mkpath(dir.path() + QStringLiteral("/store"));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(file).constData(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TABLE keys(id INTEGER PRIMARY KEY, parent, name, folded);"
                           "CREATE INDEX keys_child ON keys(parent, folded);"
                           "CREATE TABLE vals(id INTEGER PRIMARY KEY, key, name, folded, type, data);"
                           "CREATE INDEX vals_name ON vals(key, folded);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    struct sColumn
    {
        enum { Null, Integer, Blob, Text } kind;
        qint64 number = 0;
        QByteArray bytes;
    };
    const auto null = sColumn{sColumn::Null, 0, {}};
    const auto integer = [](qint64 n) { return sColumn{sColumn::Integer, n, {}}; };
    const auto blob = [](const QByteArray& b) { return sColumn{sColumn::Blob, 0, b}; };
    const auto name = [&](const char* text) { return blob(Units(QString::fromUtf8(text))); };
    const auto insert = [&](const char* sql, qint64 id, const std::vector<sColumn>& columns) {
        sqlite3_stmt* st = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, sql, -1, &st, nullptr), SQLITE_OK);
        sqlite3_bind_int64(st, 1, id);
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const sColumn& c = columns[i];
            const int at = int(i) + 2;
            if (c.kind == sColumn::Integer)
                sqlite3_bind_int64(st, at, c.number);
            else if (c.kind == sColumn::Blob)
                sqlite3_bind_blob(st, at, c.bytes.constData(), int(c.bytes.size()), SQLITE_TRANSIENT);
            else if (c.kind == sColumn::Text)
                sqlite3_bind_text(st, at, c.bytes.constData(), int(c.bytes.size()), SQLITE_TRANSIENT);
        }
        ASSERT_EQ(sqlite3_step(st), SQLITE_DONE);
        sqlite3_finalize(st);
    };
    const char* key = "INSERT INTO keys VALUES(?1, ?2, ?3, ?4)";
    const char* value = "INSERT INTO vals VALUES(?1, ?2, ?3, ?4, ?5, ?6)";
    insert(key, 1, {null, blob(""), blob("")});
    insert(key, 2, {integer(1), name("Software"), name("software")});
    insert(key, 3, {integer(2), name("Good"), name("good")});
    // Keys that are not keys: their values are lost with them.
    insert(key, 4, {integer(2), blob(""), blob("")});
    insert(key, 5, {integer(2), name("a\\b"), name("a\\b")});
    insert(key, 6, {integer(2), name("Mixed"), name("Mixed")});
    insert(key, 7, {null, name("Orphan"), name("orphan")});
    insert(key, 8, {integer(8), name("Self"), name("self")});
    for (qint64 k = 4; k <= 8; ++k)
        insert(value, 100 + k, {integer(k), name("Lost"), name("lost"), integer(REG_DWORD), blob("\1\0\0\0")});

    // The sound values, their ids far apart up to the last one there is.
    const QByteArray blue = Units(QStringLiteral("Blue")) + QByteArray(2, '\0');
    insert(value, 5, {integer(3), name("Port"), name("port"), integer(REG_DWORD), blob(QByteArray("\x90\x1F\0\0", 4))});
    insert(value, qint64(1) << 56, {integer(3), blob(""), blob(""), integer(REG_SZ), blob(blue)});
    insert(value, std::numeric_limits<qint64>::max(),
           {integer(3), name("Theme"), name("theme"), integer(REG_SZ), blob(blue)});
    struct sBad
    {
        const char* what;
        std::vector<sColumn> columns;
    };
    const std::vector<sBad> bad = {
        {"no name", {integer(3), null, null, integer(REG_SZ), blob(blue)}},
        {"no name beside an empty folded one", {integer(3), null, blob(""), integer(REG_SZ), blob(blue)}},
        {"a name as text", {integer(3), sColumn{sColumn::Text, 0, "Text"}, name("text"), integer(REG_SZ), blob(blue)}},
        {"a folded name of another", {integer(3), name("Width"), name("height"), integer(REG_DWORD), blob("\1\0\0\0")}},
        {"a folded name not folded", {integer(3), name("Height"), name("Height"), integer(REG_DWORD), blob("\1\0\0\0")}},
        {"a name of an odd length", {integer(3), blob("A"), blob("a"), integer(REG_DWORD), blob("\1\0\0\0")}},
        {"a type no writer stores", {integer(3), name("Multi"), name("multi"), integer(7), blob(blue)}},
        {"a 32-bit integer of three bytes", {integer(3), name("Three"), name("three"), integer(REG_DWORD), blob("\1\0\0")}},
        {"a 64-bit integer of four bytes", {integer(3), name("Four"), name("four"), integer(REG_QWORD), blob("\1\0\0\0")}},
        {"a text of an odd length", {integer(3), name("Odd"), name("odd"), integer(REG_SZ), blob("abc")}},
        {"data missing", {integer(3), name("Nodata"), name("nodata"), integer(REG_BINARY), null}},
        {"data as a number", {integer(3), name("Number"), name("number"), integer(REG_BINARY), integer(5)}},
        {"a key as a name", {name("Good"), name("Where"), name("where"), integer(REG_BINARY), blob("x")}},
        {"in a key that is missing", {integer(99), name("Astray"), name("astray"), integer(REG_BINARY), blob("x")}},
    };
    for (std::size_t i = 0; i < bad.size(); ++i)
        insert(value, 10 + qint64(i), bad[i].columns);
    sqlite3_close(db);
    QByteArray bytes = ReadBytes(file);
    bytes.replace(0, 16, QByteArray(16, '\0'));
    WriteBytes(file, bytes);

    testutil::TLogCapture log;
    TRegistry::SetStoreFile(file);
    TRegistry reg(KEY_READ);
    ASSERT_TRUE(reg.OpenKeyReadOnly(QStringLiteral("Software\\Good")));
    EXPECT_EQ(reg.GetValueNames(), (QStringList{QStringLiteral("Port"), QString(), QStringLiteral("Theme")}));
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("Port")), 8080);
    EXPECT_EQ(reg.ReadString(QString()), QStringLiteral("Blue"));
    EXPECT_EQ(reg.ReadString(QStringLiteral("Theme")), QStringLiteral("Blue"));
    ASSERT_TRUE(reg.OpenKeyReadOnly(QStringLiteral("\\Software")));
    EXPECT_EQ(reg.GetKeyNames(), QStringList{QStringLiteral("Good")});
    ASSERT_TRUE(reg.OpenKeyReadOnly(QStringLiteral("\\")));
    EXPECT_EQ(reg.GetKeyNames(), QStringList{QStringLiteral("Software")});
    const auto entries = log.EntriesOf(QStringLiteral("Registry"));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_TRUE(entries[0].second.contains(QStringLiteral("Values kept: 3, lost: %1").arg(bad.size() + 5)))
        << entries[0].second.toStdString();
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

// A store of 60 settings and 300 profile values made through the store's own
// calls, damaged one way at a time, and every value read back. What comes
// back is counted: each value whose record is whole, and no other, even
// where the page's cell pointers are lost or the file's end cuts the page
// (its whole cells are found by scanning it); a record that SQLite cannot
// tell from a sound one but the store can (a name not beside its folded
// form, a text without its closing zero, a value moved to another key) is
// found when it is read, and left out.
TEST_F(RegistryTest, DamagedStoreGivesBackEveryWholeValue)
{
    const QString settings = QStringLiteral("Software\\Quenlowe\\Settings");
    const QString mine = QStringLiteral("Software\\Quenlowe\\Profiles\\Mine");
    std::vector<sWritten> written;
    for (int i = 0; i < 40; ++i)
        written.push_back({settings, QStringLiteral("Number%1").arg(i), REG_DWORD, 70000 + i, {}, {}});
    for (int i = 0; i < 20; ++i)
        written.push_back({settings, QStringLiteral("Text%1").arg(i), REG_SZ, 0, QStringLiteral("setting %1").arg(i), {}});
    AddProfileValues(written, mine);
    const QByteArray good = StoreOf(written, file, dir.path() + QStringLiteral("/other.db"));
    constexpr qsizetype kPage = 4096;
    ASSERT_EQ(good.size() % kPage, 0);

    // Where each record stands in the file: from its name to the end of its
    // data, on one page.
    struct sPlace
    {
        qsizetype name = 0;
        qsizetype end = 0;
        int page = 0;
    };
    std::vector<sPlace> places;
    for (const sWritten& w : written) {
        QByteArray data;
        if (w.kind == REG_DWORD) {
            data = QByteArray(4, '\0');
            for (int b = 0; b < 4; ++b)
                data[b] = char(w.number >> (8 * b));
        } else {
            data = Units(w.text) + QByteArray(2, '\0');
        }
        const qsizetype name = good.indexOf(w.Needle());
        ASSERT_GE(name, 0) << w.name.toStdString();
        ASSERT_EQ(good.indexOf(w.Needle(), name + 1), -1) << w.name.toStdString();
        const qsizetype at = good.indexOf(data, name + w.Needle().size());
        ASSERT_TRUE(at >= 0 && at <= name + w.Needle().size() + 1) << w.name.toStdString();
        places.push_back({name, at + data.size(), int(name / kPage) + 1});
        ASSERT_EQ((places.back().end - 1) / kPage + 1, places.back().page);
    }
    const auto leaves = PagesOf(file, "vals", "leaf");
    ASSERT_GE(leaves.size(), 6u);
    const int middle = leaves[leaves.size() / 2].first;
    const int last = leaves.back().first;
    const auto onPage = [&](int page) {
        return [&places, page](std::size_t i) { return places[i].page == page; };
    };
    const auto pastCut = [&](qsizetype cut) { return [&places, cut](std::size_t i) { return places[i].end > cut; }; };
    // A profile value in the middle, and the key byte of a setting's record.
    const std::size_t victim = 60 + 150;
    const qsizetype victimName = places[victim].name;
    const char settingsKey = good[places[0].name - 1];
    ASSERT_NE(good[victimName - 1], settingsKey);

    const auto pointers = [](int page, char with) {
        return [page, with](QByteArray& b) {
            const qsizetype at = qsizetype(page - 1) * kPage;
            const int cells = (std::uint8_t(b[at + 3]) << 8) | std::uint8_t(b[at + 4]);
            b.replace(at + 8, 2 * cells, QByteArray(2 * cells, with));
        };
    };
    struct sCase
    {
        const char* what;
        std::function<void(QByteArray&)> damage;
        std::function<bool(std::size_t)> lost; // the values whose records are not whole
        bool indexWhole;                       // the lost count is then exact
    };
    // The cut inside the last leaf's cells: at the end of the middle one of
    // its records, so half of them stay whole.
    std::vector<qsizetype> lastEnds;
    for (const sPlace& place : places)
        if (place.page == last)
            lastEnds.push_back(place.end);
    ASSERT_GE(lastEnds.size(), 2u);
    std::sort(lastEnds.begin(), lastEnds.end());
    const qsizetype cutInCells = lastEnds[lastEnds.size() / 2];
    const qsizetype cutInPointers = qsizetype(last - 1) * kPage + 20;
    const sCase cases[] = {
        {"a leaf zeroed", [&](QByteArray& b) { b.replace(qsizetype(middle - 1) * kPage, kPage, QByteArray(kPage, '\0')); },
         onPage(middle), true},
        {"a bit of a leaf's page type flipped", [&](QByteArray& b) { b[qsizetype(middle - 1) * kPage] ^= 0x02; },
         onPage(middle), true},
        {"a leaf's cell pointers overwritten", pointers(middle, char(0xA5)), [](std::size_t) { return false; }, true},
        {"a leaf's cell pointers zeroed", pointers(middle, '\0'), [](std::size_t) { return false; }, true},
        {"the last leaf cut inside its cells", [&](QByteArray& b) { b.truncate(cutInCells); }, pastCut(cutInCells),
         false},
        {"the last leaf cut inside its pointers", [&](QByteArray& b) { b.truncate(cutInPointers); },
         pastCut(cutInPointers), false},
        {"a bit of a value's folded name flipped",
         [&](QByteArray& b) { b[victimName + written[victim].name.size() * 2] ^= 0x01; },
         [&](std::size_t i) { return i == victim; }, true},
        {"a text's closing zero changed", [&](QByteArray& b) { b[places[victim].end - 2] = 0x01; },
         [&](std::size_t i) { return i == victim; }, true},
        {"a value moved to another key", [&](QByteArray& b) { b[victimName - 1] = settingsKey; },
         [&](std::size_t i) { return i == victim; }, true},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        WriteDamaged(file, good, c.damage);

        testutil::TLogCapture log;
        TRegistry::SetStoreFile(file);
        int expectedKept = 0;
        std::map<QString, QStringList> expected;
        for (std::size_t i = 0; i < written.size(); ++i) {
            const sWritten& w = written[i];
            TRegistry reg(KEY_READ);
            const bool open = reg.OpenKeyReadOnly(w.key);
            if (c.lost(i)) {
                EXPECT_FALSE(open && reg.ValueExists(w.name)) << w.name.toStdString();
                continue;
            }
            ++expectedKept;
            expected[w.key].append(w.name);
            EXPECT_TRUE(open && w.ReadsBack(reg)) << w.name.toStdString();
        }
        // Nothing else, and nothing in a key it was not written in.
        std::map<QString, QStringList> listed;
        ListStore(QString(), listed);
        for (const auto& [path, names] : listed) {
            if (!names.isEmpty()) {
                EXPECT_EQ(names.join(u' ').toStdString(), expected[path].join(u' ').toStdString()) << path.toStdString();
            }
        }
        EXPECT_EQ(SetAsideCount(file), 1);
        const auto entries = log.EntriesOf(QStringLiteral("Registry"));
        ASSERT_EQ(entries.size(), 1u);
        const QRegularExpressionMatch match =
            QRegularExpression(QStringLiteral("Values kept: (\\d+), lost: (\\d+)")).match(entries[0].second);
        ASSERT_TRUE(match.hasMatch());
        EXPECT_EQ(match.captured(1).toInt(), expectedKept);
        if (c.indexWhole) {
            EXPECT_EQ(match.captured(2).toInt(), int(written.size()) - expectedKept);
        }
        TRegistry::SetStoreFile(dir.path() + QStringLiteral("/other.db"));
    }
}

// The store and the damaged copies set aside beside it are the owner's alone
// at every opening, whatever rights they had; copies set aside more than
// four weeks ago are removed then. Other files stay as they were.
TEST_F(RegistryTest, StoreAndSetAsideCopiesArePrivateAndOldCopiesGo)
{
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(QStringLiteral("Software\\Keep"), true));
        reg.WriteString(QStringLiteral("ProxyPassword"), QStringLiteral("secret"));
    }
    TRegistry::SetStoreFile(dir.path() + QStringLiteral("/other.db"));
    const QString folder = dir.path() + QStringLiteral("/store/");
    const qint64 day = qint64(24) * 3600 * 1000;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const QString recent = QStringLiteral("Registry.db.damaged-%1").arg(now - 2 * day);
    const QString old = QStringLiteral("Registry.db.damaged-%1").arg(now - 35 * day);
    struct sFile
    {
        QString name;
        bool stays;
        mode_t mode; // afterwards
    };
    const sFile files[] = {
        {QStringLiteral("Registry.db"), true, 0600},
        {recent, true, 0600},
        {recent + QStringLiteral("-wal"), true, 0600},
        {old, false, 0},
        {old + QStringLiteral("-wal"), false, 0},
        {QStringLiteral("Registry.db.damaged-x"), true, 0600},
        {QStringLiteral("Other.db.damaged-%1").arg(now - 35 * day), true, 0644},
        {QStringLiteral("notes.txt"), true, 0644},
    };
    for (const sFile& f : files) {
        const QByteArray path = QFile::encodeName(folder + f.name);
        if (f.name != QLatin1String("Registry.db"))
            WriteBytes(folder + f.name, "copy");
        ASSERT_EQ(::chmod(path.constData(), 0644), 0);
    }

    TRegistry::SetStoreFile(file);
    TRegistry reg(KEY_READ);
    ASSERT_TRUE(reg.OpenKeyReadOnly(QStringLiteral("Software\\Keep")));
    EXPECT_EQ(reg.ReadString(QStringLiteral("ProxyPassword")), QStringLiteral("secret"));
    for (const sFile& f : files) {
        struct stat st {};
        const bool there = ::stat(QFile::encodeName(folder + f.name).constData(), &st) == 0;
        EXPECT_EQ(there, f.stays) << f.name.toStdString();
        if (there) {
            EXPECT_EQ(st.st_mode & 0777, f.mode) << f.name.toStdString();
        }
    }
}

// A store set aside while no log is open (the start-up reads the store
// before it opens its log): the entry waits, and the store's first call once
// a log is open writes it, once.
TEST_F(RegistryTest, DamageFoundBeforeTheLogOpensIsLoggedOnceItDoes)
{
    QDir().mkpath(dir.path() + QStringLiteral("/store"));
    WriteBytes(file, QByteArray(8192, 'x'));
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(QStringLiteral("Software\\Fresh"), true));
    }
    ASSERT_EQ(QDir(dir.path() + QStringLiteral("/store"))
                  .entryList({QStringLiteral("Registry.db.damaged-*")}, QDir::Files)
                  .size(),
              1);

    testutil::TLogCapture log;
    EXPECT_TRUE(log.EntriesOf(QStringLiteral("Registry")).empty());
    TRegistry reg(KEY_READ);
    EXPECT_TRUE(reg.KeyExists(QStringLiteral("Software\\Fresh")));
    EXPECT_TRUE(reg.KeyExists(QStringLiteral("Software")));
    const auto entries = log.EntriesOf(QStringLiteral("Registry"));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].first.description, QStringLiteral("Settings store damaged: set aside, a new one is started"));
    EXPECT_TRUE(entries[0].second.contains(QStringLiteral("Values kept: 0, lost: 0")));
    EXPECT_TRUE(entries[0].second.contains(QStringLiteral("Set aside before the log was open")));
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

// A name stored twice, its unique index gone (dropped and the row added
// again with SQLite), and a value cut short: a store written to is set
// aside with every value, the two keys of one name becoming one; a store
// only read is left as it is, byte for byte, reads what could be read of it
// the same way each time, makes nothing and writes nothing.
TEST_F(RegistryTest, NamesStoredTwiceAndAStoreOnlyRead)
{
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(QStringLiteral("Software\\App"), true));
        reg.WriteInteger(QStringLiteral("Version"), 4);
        reg.WriteString(QStringLiteral("Theme"), QStringLiteral("Blue"));
        ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software\\App\\Profile"), true));
        reg.WriteInteger(QStringLiteral("Mode"), 2);
    }
    TRegistry::SetStoreFile(dir.path() + QStringLiteral("/other.db")); // closed: the journal goes into the file
    const QByteArray sound = ReadBytes(file);
    const auto edited = [&](const char* sql) {
        WriteBytes(file, sound);
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open(QFile::encodeName(file).constData(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
        return ReadBytes(file);
    };
    // Version stored twice; the profile's key stored twice, its values in the
    // second; Mode's data cut to two bytes.
    const QByteArray valueTwice =
        edited("DROP INDEX vals_name; INSERT INTO vals(key, name, folded, type, data)"
               " SELECT key, name, folded, type, data FROM vals WHERE folded = X'760065007200730069006f006e00';");
    const QByteArray keyTwice =
        edited("DROP INDEX keys_child; INSERT INTO keys(parent, name, folded) SELECT parent, name, folded FROM keys"
               " WHERE folded = X'700072006f00660069006c006500';"
               " UPDATE vals SET key = (SELECT max(id) FROM keys) WHERE key = (SELECT min(id) FROM keys"
               " WHERE folded = X'700072006f00660069006c006500');");
    const QByteArray cutShort = edited("UPDATE vals SET data = substr(data, 1, 2) WHERE folded = X'6d006f0064006500';");
    const QString folder = dir.path() + QStringLiteral("/store");
    const auto copies = [&folder] {
        return QDir(folder).entryList({QStringLiteral("Registry.db.damaged-*")}, QDir::Files).size();
    };
    struct sCase
    {
        const char* what;
        QByteArray bytes;
        bool modeRead; // Mode reads back
    };
    const sCase cases[] = {
        {"sound", sound, true},
        {"a value stored twice", valueTwice, true},
        {"a key stored twice", keyTwice, true},
        {"a value cut short", cutShort, false},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        const bool damaged = c.bytes != sound;
        // Only read, twice: the same answer, the file as it was.
        for (int run = 1; run <= 2; ++run) {
            WriteBytes(file, c.bytes);
            for (const char* journal : {"-wal", "-shm"})
                QFile::remove(file + QLatin1String(journal));
            TRegistry::SetStoreFile(file, eStoreAccess::ReadOnly);
            const auto before = copies();
            {
                TRegistry reg(KEY_ALL_ACCESS);
                ASSERT_TRUE(reg.OpenKey(QStringLiteral("Software\\App"), true));
                EXPECT_EQ(reg.ReadInteger(QStringLiteral("Version")), 4);
                EXPECT_EQ(reg.ReadString(QStringLiteral("Theme")), QStringLiteral("Blue"));
                EXPECT_THROW(reg.WriteInteger(QStringLiteral("Version"), 5), ERegistryException);
                EXPECT_FALSE(reg.DeleteValue(QStringLiteral("Theme")));
                EXPECT_FALSE(reg.OpenKey(QStringLiteral("\\Software\\New"), true));
                ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software\\App\\Profile"), false));
                EXPECT_EQ(reg.ValueExists(QStringLiteral("Mode")), c.modeRead);
                if (c.modeRead) {
                    EXPECT_EQ(reg.ReadInteger(QStringLiteral("Mode")), 2);
                }
                EXPECT_FALSE(reg.DeleteKey(QStringLiteral("\\Software\\App")));
            }
            EXPECT_EQ(TRegistry::StoreStartedOver(), damaged);
            TRegistry::SetStoreFile(file);
            EXPECT_TRUE(ReadBytes(file) == c.bytes);
            EXPECT_EQ(copies(), before);
        }
        // Written to: a damaged store is set aside, every value it held
        // whole kept.
        WriteBytes(file, c.bytes);
        for (const char* journal : {"-wal", "-shm"})
            QFile::remove(file + QLatin1String(journal));
        TRegistry::SetStoreFile(file);
        const auto before = copies();
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(QStringLiteral("Software\\App"), false));
        reg.WriteInteger(QStringLiteral("Written"), 1);
        EXPECT_EQ(reg.ReadInteger(QStringLiteral("Version")), 4);
        EXPECT_EQ(reg.GetKeyNames(), QStringList{QStringLiteral("Profile")});
        ASSERT_TRUE(reg.OpenKey(QStringLiteral("Profile"), false));
        EXPECT_EQ(reg.ValueExists(QStringLiteral("Mode")), c.modeRead);
        EXPECT_EQ(copies(), before + (damaged ? 1 : 0));
        TRegistry::SetStoreFile(dir.path() + QStringLiteral("/other.db"));
    }
}

// A folder as a listing shows it, names, sizes and times.
QStringList Listing(const QString& folder)
{
    return testutil::FolderListing(QFile::encodeName(folder));
}

// A store only read leaves its folder as it was (no journal or index made,
// no time changed) and reads every value a writer committed: those in the
// file of a store closed, and those a writer holding the store open has so
// far only in its journal, a deletion among them.
TEST_F(RegistryTest, AStoreOnlyReadMakesNothingAndReadsEveryCommit)
{
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(QStringLiteral("Software\\App"), true));
        reg.WriteInteger(QStringLiteral("Version"), 4);
        reg.WriteString(QStringLiteral("Theme"), QStringLiteral("Blue"));
    }
    TRegistry::SetStoreFile(dir.path() + QStringLiteral("/other.db")); // closed: the journal goes into the file
    const QString folder = QFileInfo(file).path();
    const auto read = [this](std::int32_t& version, bool& theme) {
        TRegistry::SetStoreFile(file, eStoreAccess::ReadOnly);
        TRegistry reg(KEY_READ);
        ASSERT_TRUE(reg.OpenKeyReadOnly(QStringLiteral("Software\\App")));
        version = reg.ReadInteger(QStringLiteral("Version"));
        theme = reg.ValueExists(QStringLiteral("Theme"));
        EXPECT_FALSE(TRegistry::StoreStartedOver());
        TRegistry::SetStoreFile(dir.path() + QStringLiteral("/other.db"));
    };

    QStringList before = Listing(folder);
    ASSERT_EQ(before.size(), 2) << before.join(u'|').toStdString(); // the folder itself and the file
    std::int32_t version = 0;
    bool theme = false;
    read(version, theme);
    EXPECT_EQ(version, 4);
    EXPECT_TRUE(theme);
    EXPECT_EQ(Listing(folder), before);

    // A writer commits and keeps its commits in the journal.
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(file).constData(), &writer), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(writer,
                           "PRAGMA wal_autocheckpoint=0;"
                           " UPDATE vals SET data = X'05000000' WHERE folded = X'760065007200730069006f006e00';"
                           " DELETE FROM vals WHERE folded = X'7400680065006d006500';",
                           nullptr, nullptr, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(writer);
    before = Listing(folder);
    EXPECT_EQ(before.filter(QStringLiteral("Registry.db-wal")).size(), 1) << before.join(u'|').toStdString();
    read(version, theme);
    EXPECT_EQ(version, 5);
    EXPECT_FALSE(theme);
    EXPECT_EQ(Listing(folder), before);
    sqlite3_close(writer);
}

// A writer in another process commits, and moves its journal into the file
// in every way SQLite does (by itself after a commit once the journal holds
// 16 pages, and when asked: passive, full, restarting and truncating),
// while this process reads the store again and again: each reading is the
// state of one commit (every value of it written in the same commit, on
// pages of their own), never an earlier one than the reading before, and
// never found damaged.
TEST_F(RegistryTest, AStoreOnlyReadFindsWholeCommitsOfAWriterAtWork)
{
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(QStringLiteral("Software\\App"), true));
        reg.WriteInteger(QStringLiteral("One"), 0);
        // Pages of values between the two: a copy of the journal into the
        // file writes them one page after the other.
        for (int k = 0; k < 100; ++k)
            reg.WriteBinaryData(QStringLiteral("Filler%1").arg(k), QByteArray(2000, '\0'));
        reg.WriteInteger(QStringLiteral("Two"), 0);
    }
    TRegistry::SetStoreFile(dir.path() + QStringLiteral("/other.db"));
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::close(fds[0]);
        sqlite3* writer = nullptr;
        if (sqlite3_open(QFile::encodeName(file).constData(), &writer) != SQLITE_OK
            || sqlite3_exec(writer, "PRAGMA wal_autocheckpoint=16;", nullptr, nullptr, nullptr) != SQLITE_OK)
            ::_exit(2);
        // Every commit fills more of the journal than starts a checkpoint
        // by itself; every other one asks for one besides.
        static const char* const checkpoints[] = {"", "PRAGMA wal_checkpoint(PASSIVE);", "",
                                                  "PRAGMA wal_checkpoint(FULL);", "",
                                                  "PRAGMA wal_checkpoint(RESTART);", "",
                                                  "PRAGMA wal_checkpoint(TRUNCATE);"};
        for (std::uint32_t i = 1;; ++i) {
            // Little-endian, as the store keeps an integer; each filler
            // begins with it too.
            QByteArray le(4, '\0');
            qToLittleEndian(i, le.data());
            const QByteArray hex = le.toHex();
            const QByteArray sql = "BEGIN; UPDATE vals SET data = X'" + hex + "' WHERE type = 4;"
                                   " UPDATE vals SET data = X'" + hex + QByteArray(3992, '0') + "' WHERE type = 3;"
                                   " COMMIT;" + checkpoints[i % 8];
            if (sqlite3_exec(writer, sql.constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
                ::_exit(3);
            if (::write(fds[1], &i, sizeof i) != sizeof i)
                ::_exit(0); // the reader has gone
        }
    }
    ::close(fds[1]);
    std::uint32_t commits = 0;
    const auto commitsSoFar = [&] {
        ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
        std::uint32_t value = 0;
        while (::read(fds[0], &value, sizeof value) == sizeof value)
            commits = value;
        return commits;
    };
    std::int32_t last = 0;
    for (int reading = 0; reading < 300 || commitsSoFar() < 100; ++reading) {
        ASSERT_LT(reading, 20000) << "the writer did not get on";
        TRegistry::SetStoreFile(file, eStoreAccess::ReadOnly);
        {
            TRegistry reg(KEY_READ);
            ASSERT_TRUE(reg.OpenKeyReadOnly(QStringLiteral("Software\\App"))) << TRegistry::StoreFile().toStdString();
            const std::int32_t one = reg.ReadInteger(QStringLiteral("One"));
            EXPECT_EQ(reg.ReadInteger(QStringLiteral("Two")), one);
            QByteArray expected(4, '\0');
            qToLittleEndian(one, expected.data());
            expected += QByteArray(1996, '\0');
            int fillers = 0;
            for (int k = 0; k < 100; ++k)
                fillers += reg.ReadBinaryData(QStringLiteral("Filler%1").arg(k)) == expected ? 1 : 0;
            EXPECT_EQ(fillers, 100) << "commit " << one;
            EXPECT_GE(one, last);
            last = one;
        }
        EXPECT_FALSE(TRegistry::StoreStartedOver());
        TRegistry::SetStoreFile(dir.path() + QStringLiteral("/other.db"));
        if (HasFailure())
            break;
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    ::close(fds[0]);
    EXPECT_GT(last, 0);
}

// Whether the store opens, only read: a file that is not there is a store
// holding nothing; what is there and cannot be read as a store's file, or
// its journal's, is named.
TEST_F(RegistryTest, AStoreOnlyReadThatCannotBeOpenedSaysWhy)
{
    const QString folder = QFileInfo(file).path();
    ASSERT_TRUE(QDir().mkpath(folder));
    const auto fifo = [](const QString& path) { return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0; };
    const auto folderAt = [](const QString& path) { return QDir().mkpath(path); };
    const auto empty = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::WriteOnly);
    };
    const struct
    {
        const char* what;
        const char* name; // made beside the store
        std::function<bool(const QString&)> make;
        bool opens;
        QString why;
    } cases[] = {
        {"no file", nullptr, nullptr, true, QString()},
        {"an empty file", "Registry.db", empty, true, QString()},
        {"a folder", "Registry.db", folderAt, false, QStringLiteral("a folder, not a file")},
        {"a fifo", "Registry.db", fifo, false, QStringLiteral("not a regular file")},
        {"a journal that is a folder", "Registry.db-wal", folderAt, false,
         QStringLiteral("its journal ") + file + QStringLiteral("-wal: a folder, not a file")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(folder).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(folder));
        if (c.name != nullptr && QLatin1String(c.name) == QLatin1String("Registry.db-wal")) {
            ASSERT_TRUE(empty(file)) << "a store's file beside it";
        }
        if (c.make) {
            ASSERT_TRUE(c.make(folder + u'/' + QLatin1String(c.name)));
        }
        const QStringList before = Listing(folder);
        TRegistry::SetStoreFile(file, eStoreAccess::ReadOnly);
        QString why;
        EXPECT_EQ(TRegistry::StoreOpens(&why), c.opens);
        EXPECT_EQ(why, c.why);
        TRegistry reg(KEY_READ);
        EXPECT_FALSE(reg.OpenKeyReadOnly(QStringLiteral("Software")));
        EXPECT_EQ(Listing(folder), before);
        TRegistry::SetStoreFile(file);
    }
}

TEST(RegistryStore, DefaultPlaceIsInTheUsersConfigurationFolder)
{
    const QString home = testutil::IsolateUserFolders();
    TRegistry::SetStoreFile(QString());
    EXPECT_EQ(TRegistry::StoreFile(), home + QStringLiteral("/config/Quenlowe/Registry.db"));
}

} // namespace
