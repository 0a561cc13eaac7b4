// A damaged settings store at the start: the program starts, with its
// defaults if need be, and the start after it finds what the first one saved.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <utility>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "StartupTestUtil.h"
#include "app/Logs.h"
#include "common/TestUtil.h"
#include "lib/LibSpec.h"
#include "platform/Registry.h"
#include "startup/InitExe.h"
#include "startup/Settings.h"

namespace {

constexpr qsizetype kPage = 4096;

// "ok" from SQLite's own quick check of the file.
QString QuickCheck(const QString& file)
{
    sqlite3* db = nullptr;
    QString answer = QStringLiteral("cannot open");
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &st, nullptr) == SQLITE_OK) {
            const int rc = sqlite3_step(st);
            answer = rc == SQLITE_ROW ? QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)))
                                      : QString::fromUtf8(sqlite3_errmsg(db));
        } else {
            answer = QString::fromUtf8(sqlite3_errmsg(db));
        }
        sqlite3_finalize(st);
    }
    sqlite3_close_v2(db);
    return answer;
}

class StoreDamage : public startuptest::TStartupTest
{
protected:
    // The bytes of a store as a few runs leave it: every setting, a profile
    // and a list of files in process, over several pages.
    QByteArray GoodStore()
    {
        const QString file = dir.path() + QStringLiteral("/good.db");
        TRegistry::SetStoreFile(file);
        RegistryLoadStep1();
        {
            TRegistry reg;
            EXPECT_TRUE(reg.OpenKey(GetRegistryKeyPath() + QStringLiteral("\\Profiles\\Mine"), true));
            for (int i = 0; i < 60; ++i)
                reg.WriteString(QStringLiteral("Folder%1").arg(i), QStringLiteral("/home/ann/Pictures/%1").arg(i));
            EXPECT_TRUE(reg.OpenKey(GetRegistryKeyPath() + QStringLiteral("\\Crash\\ProcessingFiles"), true));
            for (int i = 0; i < 300; ++i)
                reg.WriteInteger(QStringLiteral("/home/ann/Videos/2021/holiday clip %1.mp4").arg(i), i);
        }
        TRegistry::SetStoreFile(dir.path() + QStringLiteral("/other.db")); // closed: the journal goes into the file
        QFile in(file);
        EXPECT_TRUE(in.open(QIODevice::ReadOnly));
        const QByteArray bytes = in.readAll();
        EXPECT_EQ(QFile(file + QStringLiteral("-wal")).exists(), false);
        return bytes;
    }

    // Two starts on the damaged bytes, each with a connection of its own:
    // both succeed, the store passes the quick check after each, and the
    // second start reads what the first one saved. False on the first
    // failure, with the reason in why.
    bool TwoStarts(const QByteArray& damaged, const QString& name, QString& why)
    {
        const QString file = dir.path() + QLatin1Char('/') + name + QStringLiteral(".db");
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(damaged) != damaged.size())
            return why = QStringLiteral("fixture not written"), false;
        out.close();
        for (int start = 1; start <= 2; ++start) {
            TRegistry::SetStoreFile(file);
            gSettings.DefaultsApplied = false;
            gSettings.ProxyHost = QString();
            try {
                RegistryLoadStep1();
                if (start == 1) {
                    gSettings.ProxyHost = QStringLiteral("proxy.lan");
                    gSettings.NumStarts = 4321;
                    RegistrySaveStep1();
                }
            } catch (const std::exception& e) {
                return why = QStringLiteral("start %1 raised: ").arg(start) + QString::fromUtf8(e.what()), false;
            }
            const QString check = QuickCheck(file);
            if (check != QLatin1String("ok"))
                return why = QStringLiteral("after start %1 the store fails its check: ").arg(start) + check, false;
        }
        if (gSettings.DefaultsApplied || gSettings.ProxyHost.Get() != QLatin1String("proxy.lan")
            || gSettings.NumStarts != 4321)
            return why = QStringLiteral("the second start lost what the first saved"), false;
        return true;
    }
};

QByteArray Flipped(QByteArray bytes, qsizetype at, int bit)
{
    bytes[at] = char(bytes[at] ^ (1 << bit));
    return bytes;
}

QByteArray Overwritten(QByteArray bytes, qsizetype at, qsizetype length, char with)
{
    for (qsizetype i = at; i < at + length && i < bytes.size(); ++i)
        bytes[i] = with;
    return bytes;
}

QByteArray PagesSwapped(QByteArray bytes, qsizetype a, qsizetype b)
{
    const QByteArray first = bytes.mid(a * kPage, kPage);
    bytes.replace(a * kPage, kPage, bytes.mid(b * kPage, kPage));
    bytes.replace(b * kPage, kPage, first);
    return bytes;
}

TEST_F(StoreDamage, TwoStartsInARowSucceedAndTheSecondKeepsWhatTheFirstSaved)
{
    const QByteArray good = GoodStore();
    const qsizetype pages = good.size() / kPage;
    ASSERT_GE(pages, 8);
    const std::pair<const char*, QByteArray> cases[] = {
        {"intact", good},
        {"header page zeroed", Overwritten(good, 0, kPage, 0)},
        {"schema page body zeroed", Overwritten(good, 100, kPage - 100, 0)},
        {"second page zeroed", Overwritten(good, kPage, kPage, 0)},
        {"last page zeroed", Overwritten(good, (pages - 1) * kPage, kPage, 0)},
        {"pages 2 and 3 swapped", PagesSwapped(good, 1, 2)},
        {"pages 3 and 6 swapped", PagesSwapped(good, 2, 5)},
        {"cut to 100 bytes", good.left(100)},
        {"cut inside the second page", good.left(kPage + 1000)},
        {"cut to half", good.left(pages / 2 * kPage)},
        {"write version 3: read-only", Flipped(good, 18, 0)},
        {"read version 3", Flipped(good, 19, 0)},
        {"schema format 5: unsupported file format", Flipped(good, 44, 0)},
        {"page size", Flipped(good, 16, 3)},
        {"page type of page 2", Flipped(good, kPage, 4)},
        {"cell count of page 2", Flipped(good, kPage + 3, 6)},
        {"schema text", Overwritten(good, kPage - 300, 40, 'x')},
        {"run of 0xFF in page 4", Overwritten(good, 3 * kPage + 8, 200, char(0xFF))},
        {"run of 0xFF across pages 5 and 6", Overwritten(good, 5 * kPage - 100, 200, char(0xFF))},
    };
    for (const auto& [name, bytes] : cases) {
        QString why;
        EXPECT_TRUE(TwoStarts(bytes, QString::fromLatin1(name), why)) << name << ": " << why.toStdString();
    }
    // Each damaged store that was started over is kept beside the new one.
    EXPECT_FALSE(QDir(dir.path()).entryList({QStringLiteral("*.db.damaged-*")}, QDir::Files).isEmpty());
}

QByteArray Units(const QString& text)
{
    return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

// The page (from 1) of the file where the value's name stands beside its
// folded form; 0 when it is not there once.
int PageOfValue(const QByteArray& bytes, const QString& name)
{
    const QByteArray needle = Units(name) + Units(name.toCaseFolded());
    const qsizetype at = bytes.indexOf(needle);
    return at < 0 || bytes.indexOf(needle, at + 1) >= 0 ? 0 : int(at / kPage) + 1;
}

// Five settings away from their defaults, and damage on one page that holds
// some of them: every setting still readable comes back, those of the
// damaged page take their defaults (the log names them) and are written
// back at once, so the next start reads them all without a reset.
TEST_F(StoreDamage, EachSettingStillReadableComesBack)
{
    const QString file = dir.path() + QStringLiteral("/settings.db");
    TRegistry::SetStoreFile(file);
    RegistryLoadStep1();
    gSettings.Theme = QStringLiteral("Dark Night");
    gSettings.ProxyHost = QStringLiteral("proxy.lan");
    gSettings.ImageSizeMin = 42;
    gSettings.NumStarts = 777;
    gSettings.EnumManualHostNames.SetText(QStringLiteral("nas\r\nprinter"));
    RegistrySaveStep1();
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(GetRegistryKeyPath() + QStringLiteral("\\Profiles\\Mine"), true));
        for (int i = 0; i < 300; ++i)
            reg.WriteString(QStringLiteral("Folder%1").arg(i), QStringLiteral("/home/ann/Pictures/%1").arg(i));
    }
    TRegistry::SetStoreFile(dir.path() + QStringLiteral("/other.db"));
    QFile in(file);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray good = in.readAll();
    in.close();

    // Each of the five: whether it reads as set, from the record.
    struct sSetting
    {
        const char* name;
        std::function<bool()> asSet;
        std::function<bool()> atDefault;
        int page = 0;
    };
    std::vector<sSetting> five = {
        {"Theme", [] { return gSettings.Theme.Get() == QLatin1String("Dark Night"); },
         [] { return gSettings.Theme.Get() == QLatin1String("VRX Blue"); }},
        {"ProxyHost", [] { return gSettings.ProxyHost.Get() == QLatin1String("proxy.lan"); },
         [] { return gSettings.ProxyHost.Get().isEmpty(); }},
        {"ImageSizeMin", [] { return gSettings.ImageSizeMin == 42; }, [] { return gSettings.ImageSizeMin == 8; }},
        {"NumStarts", [] { return gSettings.NumStarts == 777; }, [] { return gSettings.NumStarts == 0; }},
        {"EnumManualHostNames", [] { return gSettings.EnumManualHostNames.Count() == 2; },
         [] { return gSettings.EnumManualHostNames.Count() == 0; }},
    };
    for (sSetting& setting : five) {
        setting.page = PageOfValue(good, QString::fromLatin1(setting.name));
        ASSERT_GT(setting.page, 0) << setting.name;
    }
    const int page = five[0].page; // Theme's, with some of the others or none
    ASSERT_TRUE(std::any_of(five.begin(), five.end(), [&](const sSetting& s) { return s.page != page; }));
    const qsizetype at = qsizetype(page - 1) * kPage;

    struct sCase
    {
        const char* what;
        QByteArray bytes;
        bool pageLost; // the settings of the page take their defaults
    };
    QByteArray pointers = good;
    const int cells = (std::uint8_t(good[at + 3]) << 8) | std::uint8_t(good[at + 4]);
    pointers.replace(at + 8, 2 * cells, QByteArray(2 * cells, char(0xA5)));
    // Theme's entry in the values' name index (its folded name, not beside
    // its name as in its row): a bit of it flipped, the store still passes
    // the check at opening, and Theme is missed until the store checks itself
    // whole.
    const QByteArray folded = Units(QStringLiteral("theme"));
    qsizetype entry = -1;
    for (qsizetype i = good.indexOf(folded); i >= 0; i = good.indexOf(folded, i + 1))
        if (good.mid(i - 10, 10) != Units(QStringLiteral("Theme")))
            entry = i;
    ASSERT_GT(entry, 0);
    const sCase cases[] = {
        {"the page zeroed", Overwritten(good, at, kPage, 0), true},
        {"a bit of the page's type flipped", Flipped(good, at, 1), true},
        {"the page's cell pointers overwritten", pointers, false},
        {"a bit of an index entry flipped", Flipped(good, entry, 0), false},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        const QString damaged = dir.path() + QLatin1Char('/') + QLatin1String(c.what) + QStringLiteral(".db");
        QFile out(damaged);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(c.bytes);
        out.close();
        for (int start = 1; start <= 2; ++start) {
            SCOPED_TRACE(start);
            TRegistry::SetStoreFile(damaged);
            gSettings.DefaultsApplied = false;
            gSettings.Theme = QString();
            gSettings.ImageSizeMin = -1;
            gSettings.NumStarts = -1;
            RegistryLoadStep1();
            EXPECT_FALSE(gSettings.DefaultsApplied.load()); // no reset
            QStringList defaulted;
            for (const startuptest::sEntry& e : Entries())
                if (e.head.description == QLatin1String("Settings store damaged: settings at their defaults"))
                    defaulted += e.details.split(QStringLiteral("\r\n"));
            // The second start finds what the first stored again: the
            // settings the damage took at their defaults.
            for (const sSetting& setting : five) {
                const bool lost = c.pageLost && setting.page == page;
                EXPECT_TRUE(lost ? setting.atDefault() : setting.asSet()) << setting.name;
                EXPECT_EQ(std::any_of(defaulted.begin(), defaulted.end(),
                                      [&](const QString& path) { return path.endsWith(QLatin1String(setting.name)); }),
                          lost && start == 1)
                    << setting.name;
            }
            TRegistry::SetStoreFile(dir.path() + QStringLiteral("/other.db"));
            delete gLogs;
            gLogs = new TLogs(3, false, LogFolder() + QStringLiteral("/") + QLatin1String(c.what) +
                                            QString::number(start));
        }
    }
}

// A thousand damaged copies, each with one kind of damage at a random place
// (a long run).
class StoreDamageLong : public StoreDamage
{
};

TEST_F(StoreDamageLong, ManyRandomDamages)
{
    const QByteArray good = GoodStore();
    const qsizetype pages = good.size() / kPage;
    std::mt19937 random(20240519);
    const auto below = [&](qsizetype n) { return qsizetype(std::uniform_int_distribution<qint64>(0, n - 1)(random)); };
    int failures = 0;
    for (int trial = 0; trial < 1000; ++trial) {
        QByteArray bytes = good;
        switch (trial % 5) {
        case 0:
            for (int n = 1 + int(below(8)); n > 0; --n)
                bytes = Flipped(bytes, below(bytes.size()), int(below(8)));
            break;
        case 1: {
            const qsizetype at = below(bytes.size());
            const qsizetype length = 1 + below(512);
            for (qsizetype i = at; i < at + length && i < bytes.size(); ++i)
                bytes[i] = char(below(256));
            break;
        }
        case 2: bytes.truncate(below(bytes.size())); break;
        case 3: bytes = Overwritten(bytes, below(pages) * kPage, kPage, 0); break;
        case 4: bytes = PagesSwapped(bytes, below(pages), below(pages)); break;
        }
        QString why;
        if (!TwoStarts(bytes, QStringLiteral("trial%1").arg(trial), why)) {
            ++failures;
            ADD_FAILURE() << "trial " << trial << ": " << why.toStdString();
        }
        if (trial % 50 == 49) // the damaged copies add up
            for (const QString& name : QDir(dir.path()).entryList({QStringLiteral("trial*")}, QDir::Files))
                QFile::remove(dir.filePath(name));
    }
    EXPECT_EQ(failures, 0);
}

} // namespace
