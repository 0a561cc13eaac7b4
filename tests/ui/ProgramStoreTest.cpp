// A settings store edited behind the program's back with SQLite, as any
// tool edits it, then read by the real program (offscreen, closed by
// SIGTERM, or a run that ends by itself when the profile it starts with
// fails) and by the headless driver with that profile. A value outside its
// row's range takes its own default, named by one Warning in the log and one
// line on the driver's standard error; a thread count within the range that
// this machine's list lacks is kept; a value cut short or stored twice costs
// only itself and the program starts. The driver leaves the store as it is
// and gives the same answer at each run. Every other value comes back.

#include <map>
#include <vector>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QtEndian>

#include "common/ProgramUser.h"
#include "common/StoredProfiles.h"
#include "lib/LibSpec.h"
#include "platform/Registry.h"

namespace {

const QString kProfileKey = QStringLiteral("Profiles\\Profile 0");

// A name as the store keeps it, its UTF-16 units, in SQL's form of bytes.
QString Bytes(const QString& text)
{
    const QByteArray units(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    return QStringLiteral("X'") + QString::fromLatin1(units.toHex()) + QLatin1Char('\'');
}

// The rows of the values named so in the key named so (its last name).
QString ValueRows(const QString& key, const QString& name)
{
    return QStringLiteral("folded = %1 AND key IN (SELECT id FROM keys WHERE folded = %2)")
        .arg(Bytes(name.toCaseFolded()), Bytes(key.section(u'\\', -1).toCaseFolded()));
}

// The statement that sets the integer values named so in the key named so.
QString SetInteger(const char* key, const char* name, std::int32_t value)
{
    QByteArray data(4, Qt::Uninitialized);
    qToLittleEndian(value, data.data());
    return QStringLiteral("UPDATE vals SET data = X'%1' WHERE %2;")
        .arg(QString::fromLatin1(data.toHex()), ValueRows(QLatin1String(key), QLatin1String(name)));
}

// Runs the statements on the store file; empty when they ran.
QString Edit(const QString& file, const QString& sql)
{
    sqlite3* db = nullptr;
    QString error;
    if (sqlite3_open(QFile::encodeName(file).constData(), &db) == SQLITE_OK) {
        char* message = nullptr;
        if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &message) != SQLITE_OK)
            error = QString::fromUtf8(message != nullptr ? message : "failed");
        sqlite3_free(message);
    } else {
        error = QStringLiteral("not opened");
    }
    sqlite3_close(db);
    return error;
}

QByteArray FileBytes(const QString& file)
{
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

void WriteFileBytes(const QString& file, const QByteArray& bytes)
{
    for (const char* journal : {"-wal", "-shm"})
        QFile::remove(file + QLatin1String(journal));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(out.write(bytes), bytes.size());
}

// Every value of the window's two keys and of the start-up profile,
// "Key\Name" to its value as text, read without changing the store.
std::map<QString, QString> StoredValues(const QString& file)
{
    const testutil::TStoreFileFor store(file, eStoreAccess::ReadOnly);
    std::map<QString, QString> values;
    {
        TRegistry reg(KEY_READ);
        for (const QString& key : {QStringLiteral("Controls"), QStringLiteral("ParamsExpert"), kProfileKey}) {
            if (!reg.OpenKeyReadOnly(GetRegistryKeyPath() + QLatin1Char('\\') + key))
                continue;
            for (const QString& name : reg.GetValueNames())
                values[key + QLatin1Char('\\') + name] =
                    reg.GetValueKind(name) == REG_DWORD ? QString::number(reg.ReadInteger(name)) : reg.ReadString(name);
            reg.CloseKey();
        }
    }
    return values;
}

class ProgramStoreTest : public ::testing::Test, protected testutil::TProgramUser
{
protected:
    // The store's damaged copies set aside beside it.
    int SetAsideCopies() const
    {
        return int(QDir(QFileInfo(StoreFile()).path())
                       .entryList({QStringLiteral("Registry.db.damaged-*")}, QDir::Files)
                       .size());
    }
    // The driver's lines on the store and the profile, and its exit code.
    std::pair<int, QStringList> RunDriver() const
    {
        const testutil::sChildRun run = testutil::RunChild(
            QStringLiteral(FIND_IDENTICAL_PATH),
            {Folder("home") + QStringLiteral("/empty"), QStringLiteral("--"), QStringLiteral("Profile=Profile 0")},
            env);
        QStringList said;
        for (const QString& line : run.err.split(u'\n', Qt::SkipEmptyParts))
            if (line.startsWith(QStringLiteral("settings store:")) || line.startsWith(QStringLiteral("profile ")))
                said << line;
        return {run.exitCode, said};
    }
};

TEST_F(ProgramStoreTest, AValueEditedBehindTheProgramsBackCostsOnlyItself)
{
    ASSERT_TRUE(QDir().mkpath(Folder("home") + QStringLiteral("/empty")));
    // The first start writes the window's keys and "Profile 0"; some values
    // are then moved off their defaults, and a start and a close keep them.
    ASSERT_EQ(RunProgramAndTerminate(QStringLiteral(QUENLOWE_PROGRAM)), 0);
    const auto set = SetInteger;
    ASSERT_EQ(Edit(StoreFile(), set("Controls", "DateFormat", 2) + set("Controls", "NumMaxThreads", 1)
                                    + set("Controls", "ShowHint", 0) + set("ParamsExpert", "ImageMargin100Value", 5)
                                    + set("Profile 0", "cbFileName", 1) + set("Profile 0", "eFileName", 3)
                                    + set("Profile 0", "tbSensibility", 2)),
              QString());
    ASSERT_EQ(RunProgramAndTerminate(QStringLiteral(QUENLOWE_PROGRAM)), 0);
    const std::map<QString, QString> kept = StoredValues(StoreFile());
    ASSERT_EQ(kept.at(QStringLiteral("Controls\\DateFormat")), QStringLiteral("2"));
    ASSERT_EQ(kept.at(kProfileKey + QStringLiteral("\\eFileName")), QStringLiteral("3"));
    ASSERT_GT(kept.size(), 100u);
    ASSERT_EQ(Edit(StoreFile(), QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE);")), QString());
    const QByteArray pristine = FileBytes(StoreFile());
    ASSERT_FALSE(pristine.isEmpty());

    struct sCase
    {
        const char* what;
        QString sql;
        const char* value;     // "Key\Name" of the value edited; null: none
        const char* after;     // what the store holds for it after the program's run; null: nothing
        const char* named;     // the Warning's details that name it; null: no Warning
        int programCode;       // 0: an attended run closed by SIGTERM; else the code of a run that ends itself
        int driverCode;
        QStringList driverSaid; // its lines on the store and the profile
        bool setAside = false;  // the program sets the store aside, and the driver says it is damaged
    };
    const QString damaged = QStringLiteral("settings store: damaged; what could be read of it was read, the file "
                                           "left as it is");
    const sCase cases[] = {
        {"nothing edited", QString(), nullptr, nullptr, nullptr, 0, 0, {}},
        // Within its row's range, past this machine's list of counts.
        {"a thread count of a larger machine", set("Controls", "NumMaxThreads", 30), "Controls\\NumMaxThreads", "30",
         nullptr, 0, 0, {}},
        // Outside their rows' ranges, each kind.
        {"a list index past its list", set("Controls", "DateFormat", 3), "Controls\\DateFormat", "0",
         "Controls\\DateFormat: no item 3 in a list of 3, its default taken", 0, 0,
         {"settings store: Controls\\DateFormat: no item 3 in a list of 3, its default taken"}},
        {"a thread count past its range", set("Controls", "NumMaxThreads", 1025) , "Controls\\NumMaxThreads", "0",
         "Controls\\NumMaxThreads: no item 1025 in a list of 1025, its default taken", 0, 0,
         {"settings store: Controls\\NumMaxThreads: no item 1025 in a list of 1025, its default taken"}},
        {"a box neither on nor off", set("Controls", "ShowHint", 7), "Controls\\ShowHint", "1",
         "Controls\\ShowHint: a whole number from 0 to 1 expected, 7 found, its default taken", 0, 0,
         {"settings store: Controls\\ShowHint: a whole number from 0 to 1 expected, 7 found, its default taken"}},
        {"a number past its range", set("ParamsExpert", "ImageMargin100Value", 26), "ParamsExpert\\ImageMargin100Value",
         "0", "ParamsExpert\\ImageMargin100Value: a whole number from 0 to 25 expected, 26 found, its default taken",
         0, 0,
         {"settings store: ParamsExpert\\ImageMargin100Value: a whole number from 0 to 25 expected, 26 found, its "
          "default taken"}},
        // A profile's: its load fails, as the program started with it would
        // not search by itself; the window does not write the profile.
        {"an up-down past its range", set("Profile 0", "eFileName", 11), "Profiles\\Profile 0\\eFileName", "11",
         "Profiles\\Profile 0\\eFileName: a whole number from 0 to 10 expected, 11 found, its default taken", 4, 1,
         {"profile Profile 0: its value eFileName is damaged (a whole number from 0 to 10 expected, 11 found); "
          "nothing searched"}},
        {"a tick the slider lacks", set("Profile 0", "tbSensibility", 9), "Profiles\\Profile 0\\tbSensibility", "9",
         "Profiles\\Profile 0\\tbSensibility: a whole number from 0 to 6 expected, 9 found, its default taken", 4, 1,
         {"profile Profile 0: its value tbSensibility is damaged (a whole number from 0 to 6 expected, 9 found); "
          "nothing searched"}},
        // Damage SQLite does not see: the program sets the store aside with
        // every other value; the driver reads it as it is, each time alike.
        {"a value cut short",
         QStringLiteral("UPDATE vals SET data = substr(data, 1, 2) WHERE %1;")
             .arg(ValueRows(kProfileKey, QStringLiteral("cbFileName"))),
         "Profiles\\Profile 0\\cbFileName", nullptr, "Profiles\\Profile 0\\cbFileName: unreadable, its default taken",
         4, 1, {"profile Profile 0: its value cbFileName is damaged (unreadable); nothing searched"}, true},
        // The unique name indexes gone and a row stored twice.
        {"a value stored twice",
         QStringLiteral("DROP INDEX vals_name; INSERT INTO vals(key, name, folded, type, data)"
                        " SELECT key, name, folded, type, data FROM vals WHERE %1;")
             .arg(ValueRows(GetRegistryKeyPath(), QStringLiteral("Version"))),
         nullptr, nullptr, nullptr, 0, 0, {damaged}, true},
        {"a key stored twice",
         QStringLiteral("DROP INDEX keys_child; INSERT INTO keys(parent, name, folded)"
                        " SELECT parent, name, folded FROM keys WHERE folded = %1;")
             .arg(Bytes(QStringLiteral("profile 0"))),
         nullptr, nullptr, nullptr, 0, 0, {damaged}, true},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFileBytes(StoreFile(), pristine);
        if (!c.sql.isEmpty()) {
            ASSERT_EQ(Edit(StoreFile(), c.sql), QString());
        }
        const QByteArray edited = FileBytes(StoreFile());
        const int copies = SetAsideCopies();

        // The program, from the edited store, starts and closes.
        if (c.programCode == 0) {
            ASSERT_EQ(RunProgramAndTerminate(QStringLiteral(QUENLOWE_PROGRAM)), 0);
        } else {
            const testutil::sChildRun run =
                testutil::RunChild(QStringLiteral(QUENLOWE_PROGRAM),
                                   {QStringLiteral("Profile=Profile 0"), QStringLiteral("AutoStart=yes")}, env);
            ASSERT_EQ(run.exitCode, c.programCode) << run.err.toStdString();
        }
        std::map<QString, QString> expected = kept;
        if (c.value != nullptr) {
            expected.erase(QLatin1String(c.value));
            if (c.after != nullptr)
                expected[QLatin1String(c.value)] = QLatin1String(c.after);
        }
        EXPECT_EQ(StoredValues(StoreFile()), expected);
        EXPECT_EQ(SetAsideCopies(), copies + (c.setAside ? 1 : 0));
        int warnings = 0;
        int storeDamaged = 0;
        for (const auto& [entry, text] : ZippedLog()) {
            warnings += entry.description == QLatin1String("Stored value not read, default taken") ? 1 : 0;
            storeDamaged +=
                entry.description == QLatin1String("Settings store damaged: set aside, a new one is started") ? 1 : 0;
            if (c.named != nullptr && entry.description == QLatin1String("Stored value not read, default taken")) {
                EXPECT_TRUE(text.contains(QLatin1String(c.named))) << text.toStdString();
            }
        }
        EXPECT_EQ(warnings, c.named != nullptr ? 1 : 0);
        EXPECT_EQ(storeDamaged, c.setAside ? 1 : 0);

        // The driver, twice on the edited store: the same answer, and the
        // store as it was.
        WriteFileBytes(StoreFile(), edited);
        const int before = SetAsideCopies();
        for (int run = 1; run <= 2; ++run) {
            SCOPED_TRACE(run);
            const auto [code, said] = RunDriver();
            EXPECT_EQ(code, c.driverCode);
            EXPECT_EQ(said, c.driverSaid);
            EXPECT_TRUE(FileBytes(StoreFile()) == edited);
            EXPECT_EQ(SetAsideCopies(), before);
        }
    }
}

// A profile that fails to load is saved over no other: the program loads
// a damaged "nightly" with Ctrl+0, shows what is damaged, and Ctrl+U then
// saves nothing and says why; "Profile 0", loaded at the start, is as it
// was.
TEST_F(ProgramStoreTest, AFailedProfileLoadIsSavedOverNoOtherProfile)
{
    const QString folder = Folder("home") + QStringLiteral("/nightly");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_EQ(RunProgramAndTerminate(QStringLiteral(QUENLOWE_PROGRAM)), 0);
    // "nightly": the first start's profile with other values, its folder,
    // and one value past its range.
    const QString list = folder + QStringLiteral("\r\n") + QChar(0);
    const QByteArray units(reinterpret_cast<const char*>(list.utf16()), list.size() * 2);
    const QString nightly = Bytes(QStringLiteral("nightly"));
    const QString profile0 = Bytes(QStringLiteral("profile 0"));
    ASSERT_EQ(Edit(StoreFile(),
                   QStringLiteral("INSERT INTO keys(parent, name, folded) SELECT parent, %1, %1 FROM keys WHERE folded = %2;"
                                  "INSERT INTO vals(key, name, folded, type, data) SELECT (SELECT id FROM keys WHERE "
                                  "folded = %1), name, folded, type, data FROM vals WHERE key = (SELECT id FROM keys "
                                  "WHERE folded = %2);"
                                  "UPDATE vals SET data = X'%3' WHERE %4;")
                           .arg(nightly, profile0, QString::fromLatin1(units.toHex()),
                                ValueRows(QStringLiteral("nightly"), QStringLiteral("LoadPathsList")))
                       + SetInteger("nightly", "LoadDirs", 1) + SetInteger("nightly", "ScanMode", 0)
                       + SetInteger("nightly", "cbFileName", 1) + SetInteger("nightly", "eFileName", 11)),
              QString());
    const auto profile = [this] {
        std::map<QString, QString> values;
        for (const auto& [name, value] : StoredValues(StoreFile()))
            if (name.startsWith(kProfileKey + QLatin1Char('\\')))
                values[name] = value;
        return values;
    };
    const std::map<QString, QString> before = profile();
    ASSERT_EQ(before.at(kProfileKey + QStringLiteral("\\ScanMode")), QStringLiteral("1"));
    ASSERT_EQ(before.at(kProfileKey + QStringLiteral("\\LoadPathsList")), QString());

    QProcessEnvironment e = env;
    e.insert(QStringLiteral("QUENLOWE_KEYS"), QStringLiteral("Ctrl+0 Ctrl+U"));
    const testutil::sChildRun run = testutil::RunChild(QStringLiteral(QUENLOWE_ENTRY_DRIVER), {}, e);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out.split(u'\n', Qt::SkipEmptyParts),
              (QStringList{"window",
                           "MsgDlg 1 The profile \"nightly\" could not be loaded: its value \"Same name\" is damaged. It "
                           "holds 11 where a whole number from 0 to 10 is expected.",
                           "key Ctrl+0",
                           "MsgDlg 2 No profile is in use: nothing has been saved. Load a profile from the profiles "
                           "menu first, or create one in the profiles window (Ctrl+P).",
                           "key Ctrl+U"}));
    EXPECT_EQ(profile(), before);
}

} // namespace
