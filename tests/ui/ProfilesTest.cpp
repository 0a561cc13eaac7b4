// Named search profiles: saved whole and loaded back, listed in the profiles
// menu, damaged keys that stop a load without reaching a control, the
// start-up profile, the update of the checked profile and a save killed at
// any moment.

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <random>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include "app/Lang.h"
#include "app/MsgDlg.h"
#include "common/LogCapture.h"
#include "common/MainWindowTest.h"
#include "common/PointerKeeper.h"
#include "common/UserFolders.h"
#include "lib/LibSpec.h"
#include "widgets/PopupMenu.h"
#include "platform/FileNameCodec.h"
#include "platform/LogLevels.h"
#include "platform/Registry.h"
#include "platform/RtlExceptions.h"
#include "scan/OptionTable.h"
#include "startup/CommandLine.h"
#include "startup/Settings.h"
#include "ui/Main.h"
#include "ui/Profiles.h"
#include "ui/SensibilitySlider.h"
#include "ui/TreeEx.h"

namespace {

const auto* kUserFolders = ::testing::AddGlobalTestEnvironment(new testutil::TUserFoldersEnvironment);

QString Key(const QString& profile)
{
    return ProfilesKeyPath() + QLatin1Char('\\') + profile;
}

QStringList Captions(const QMenu& menu)
{
    QStringList captions;
    for (const QAction* item : menu.actions())
        captions << item->text();
    return captions;
}

// The profile values as one comparable text each.
QStringList Flat(const TProfileValues& values)
{
    QStringList flat;
    for (const sProfileValue& v : values)
        flat << v.name + QLatin1Char('=') + (v.isText ? QLatin1Char('"') + v.text + QLatin1Char('"') : QString::number(v.number));
    return flat;
}

class ProfilesTest : public testutil::TMainWindowTest
{
protected:
    void SetUp() override
    {
        gCommandLineParams = TCommandLineParams();
        gSettings.NumMaxThreadsX32 = 24;
        gSettings.EnumNet = 0;
        gSettings.EnumIpScan = 0;
        RecordMessages();
    }
    void TearDown() override
    {
        gCommandLineParams = TCommandLineParams();
        delete gLang;
        gLang = nullptr;
    }

    // The program's own English texts for the next window, which frees them
    // with itself.
    void OwnTexts()
    {
        if (gLang == nullptr) {
            gLang = new TLang(dir.path(), QStringLiteral("<Quenlowe>"));
            gLang->SetLangSource(TLang::kLocalIfNotInDll);
        }
    }

    QString Folder(const QString& relative)
    {
        const QString path = dir.path() + QLatin1Char('/') + relative;
        EXPECT_TRUE(QDir().mkpath(path));
        return path;
    }

    static QStringList Ticked(const TfMain& m)
    {
        QStringList paths;
        m.TreeEx->GetCheckedPaths(paths);
        return paths;
    }

    // Every control of a profile away from the reset's value: boxes and
    // buttons flipped, lists on another item, up-downs and edits on other
    // numbers, other texts, the other mode and another tick.
    static void SetAwayFromDefaults(TfMain& m)
    {
        m.SetScanMode(0);
        m.SensibilitySlider->SetPosition(5);
        for (const sProfileValue& v : ReadProfileControls(m)) {
            QWidget* control = m.findChild<QWidget*>(v.name);
            if (auto* button = qobject_cast<QAbstractButton*>(control)) {
                button->setChecked(!button->isChecked());
            } else if (auto* list = qobject_cast<QComboBox*>(control); list != nullptr && !list->isEditable()) {
                list->setCurrentIndex((list->currentIndex() + 1) % list->count());
            } else if (auto* edit = qobject_cast<QLineEdit*>(control); edit != nullptr && v.name.startsWith(u'e')) {
                auto* upDown = m.findChild<QSpinBox*>(QStringLiteral("ud") + v.name.mid(1));
                edit->setText(QString::number(std::min(upDown->maximum(), 7)));
            }
        }
        m.cobFilenameWildcards->setEditText(QStringLiteral("*.abc|*.d"));
        m.mPathWildcards->setPlainText(QStringLiteral("*/a/\n*/b c/"));
        m.leDateFrom->setText(QStringLiteral("2024/01/02"));
        m.leDateTo->setText(QStringLiteral("2024/02/03"));
        m.lFileSizeMin->setText(QStringLiteral("5"));
        m.lFileSizeMax->setText(QStringLiteral("7"));
        m.UpdateScanConfig();
    }

    // A stored profile's values edited by hand.
    static void Edit(const QString& profile, const std::function<void(TRegistry&)>& edit)
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(Key(profile), false));
        edit(reg);
    }
};

// Everything a profile holds comes back: every control, and the folders as
// "LoadDirs" says.
TEST_F(ProfilesTest, EveryControlComesBackAndTheFoldersAsLoadDirsSays)
{
    OwnTexts();
    TfMain m;
    const QString a = Folder(QStringLiteral("src/a"));
    const QString b = Folder(QStringLiteral("src/b"));
    const QStringList defaults = Flat(ReadProfileControls(m));

    // A folder named with the byte 0xE9, which is not UTF-8, ticked beside
    // another, and a mask that names it among others.
    const QByteArray latinBytes = QFile::encodeName(Folder(QStringLiteral("src"))) + "/caf\xE9";
    ASSERT_EQ(::mkdir(latinBytes.constData(), 0700), 0);
    const QString latin = DecodeFileName(latinBytes);
    const QString masks = QStringLiteral("*/a/\n") + latin + QStringLiteral("/\n*/b c/");

    SetAwayFromDefaults(m);
    m.mPathWildcards->setPlainText(masks);
    m.TreeEx->CheckPaths({a, latin});
    ASSERT_EQ(Ticked(m), (QStringList{a, latin}));
    const TProfileValues saved = ReadProfileControls(m);
    const QStringList away = Flat(saved);
    ASSERT_EQ(away.size(), defaults.size());
    for (qsizetype i = 0; i < away.size(); ++i)
        EXPECT_NE(away[i], defaults[i]) << "not moved from its default: " << away[i].toStdString();
    SaveProfile(m, QStringLiteral("All"), 1);

    // How the key holds them: integers and texts in the table's order, the
    // memo's lines joined by CR LF, the folders one a line.
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKeyReadOnly(Key(QStringLiteral("All"))));
        QStringList names;
        for (const sProfileValue& v : saved)
            names << v.name;
        EXPECT_EQ(reg.GetValueNames(), names + QStringList{"LoadDirs"});
        EXPECT_EQ(reg.GetValueKind(QStringLiteral("ScanMode")), REG_DWORD);
        EXPECT_EQ(reg.GetValueKind(QStringLiteral("eVideoDuration")), REG_DWORD);
        EXPECT_EQ(reg.ReadString(QStringLiteral("mPathWildcards")), QString(masks).replace(u'\n', QStringLiteral("\r\n")));
        EXPECT_EQ(reg.ReadString(QStringLiteral("LoadPathsList")), a + QStringLiteral("\r\n") + latin + QStringLiteral("\r\n"));
    }

    m.miScanConfigDefaultClick(nullptr);
    m.TreeEx->UncheckAll();
    m.TreeEx->CheckPaths({b});
    ASSERT_EQ(Flat(ReadProfileControls(m)).mid(0, 4), defaults.mid(0, 4));

    sProfileLoadFailure why;
    EXPECT_FALSE(LoadProfile(m, QStringLiteral("All"), &why)) << why.value.toStdString() << ": " << why.reason.toStdString();
    EXPECT_EQ(Flat(ReadProfileControls(m)), away);
    EXPECT_EQ(Ticked(m), (QStringList{a, latin}));
    EXPECT_EQ(m.mPathWildcards->toPlainText(), masks);
    EXPECT_EQ(m.eVideoDuration->text(), QStringLiteral("7"));

    // LoadDirs 0: the ticks stay as they are.
    Edit(QStringLiteral("All"), [](TRegistry& reg) { reg.WriteInteger(QStringLiteral("LoadDirs"), 0); });
    m.TreeEx->UncheckAll();
    m.TreeEx->CheckPaths({b});
    EXPECT_FALSE(LoadProfile(m, QStringLiteral("All")));
    EXPECT_EQ(Ticked(m), QStringList{b});

    // LoadDirs 1 with no folder listed: nothing stays ticked.
    Edit(QStringLiteral("All"), [](TRegistry& reg) {
        reg.WriteInteger(QStringLiteral("LoadDirs"), 1);
        reg.WriteString(QStringLiteral("LoadPathsList"), QString());
    });
    EXPECT_FALSE(LoadProfile(m, QStringLiteral("All")));
    EXPECT_TRUE(Ticked(m).isEmpty());

    // A save keeps the key's LoadDirs, which only the profiles window writes.
    SaveProfile(m, QStringLiteral("All"));
    Edit(QStringLiteral("All"), [](TRegistry& reg) { EXPECT_EQ(reg.ReadInteger(QStringLiteral("LoadDirs")), 1); });
    // Qt's removal of the test's folder would miss a name that is not UTF-8.
    ::rmdir(latinBytes.constData());
}

// A profile saved before the newest rows lacks them: the window gives their
// controls the reset's defaults and loads the rest, the folders too, with no
// warning. (It used to stop at the first of them, the folders lost.)
TEST_F(ProfilesTest, AProfileSavedBeforeItsNewestRowsLoadsWhole)
{
    OwnTexts();
    TfMain m;
    const QString a = Folder(QStringLiteral("src/a"));
    const QString b = Folder(QStringLiteral("src/b"));
    SetAwayFromDefaults(m);
    m.TreeEx->CheckPaths({a});
    const QStringList away = Flat(ReadProfileControls(m));
    SaveProfile(m, QStringLiteral("Old"), 1);
    m.miScanConfigDefaultClick(nullptr);
    const QStringList defaults = Flat(ReadProfileControls(m));
    Edit(QStringLiteral("Old"), [](TRegistry& reg) {
        reg.DeleteValue(QStringLiteral("cmbAudioDuration"));
        reg.DeleteValue(QStringLiteral("eAudioDuration"));
    });

    // The newest rows away from their defaults before the load.
    m.cmbAudioDuration->setCurrentIndex(4);
    m.udAudioDuration->setValue(9);
    m.TreeEx->UncheckAll();
    m.TreeEx->CheckPaths({b});
    testutil::TLogCapture log;
    sProfileLoadFailure why;
    EXPECT_FALSE(LoadProfile(m, QStringLiteral("Old"), &why)) << why.value.toStdString();
    for (const auto& [e, text] : log.EntriesOf(QStringLiteral("Profiles")))
        EXPECT_NE(e.level, QStringLiteral("Warning")) << text.toStdString();
    EXPECT_EQ(Ticked(m), QStringList{a});
    const QStringList loaded = Flat(ReadProfileControls(m));
    ASSERT_EQ(loaded.size(), away.size());
    for (qsizetype i = 0; i < loaded.size(); ++i) {
        const bool newest = loaded[i].startsWith(QStringLiteral("cmbAudioDuration="))
                            || loaded[i].startsWith(QStringLiteral("eAudioDuration="));
        EXPECT_EQ(loaded[i], newest ? defaults[i] : away[i]);
    }
}

// Sorted without regard to case, the first ten with their shortcut, radio
// entries of which none is checked after a rebuild.
TEST_F(ProfilesTest, TheMenuListsTheProfilesInOrderWithTheirShortcuts)
{
    OwnTexts();
    TfMain m;
    DeleteProfile(QStringLiteral("Profile 0"));
    SaveProfile(m, QStringLiteral("beta"), 0);
    SaveProfile(m, QStringLiteral("Alpha"), 0);
    m.RebuildProfilesMenu();
    EXPECT_EQ(Captions(*m.miProfilesLoad), (QStringList{"Alpha   [Ctrl+0]", "beta   [Ctrl+1]"}));

    SaveProfile(m, QStringLiteral("Aardvark"), 0);
    m.RebuildProfilesMenu();
    EXPECT_EQ(Captions(*m.miProfilesLoad),
              (QStringList{"Aardvark   [Ctrl+0]", "Alpha   [Ctrl+1]", "beta   [Ctrl+2]"}));

    for (const char* name : {"c", "D", "e", "f", "g", "h", "i", "j"})
        SaveProfile(m, QString::fromLatin1(name), 0);
    ASSERT_FALSE(LoadProfile(m, QStringLiteral("j")));
    m.RebuildProfilesMenu();
    const QStringList captions = Captions(*m.miProfilesLoad);
    ASSERT_EQ(captions.size(), 11);
    EXPECT_EQ(captions[3], QStringLiteral("c   [Ctrl+3]"));
    EXPECT_EQ(captions[9], QStringLiteral("i   [Ctrl+9]"));
    EXPECT_EQ(captions[10], QStringLiteral("j"));
    for (const QAction* item : m.miProfilesLoad->actions()) {
        EXPECT_TRUE(item->isCheckable());
        EXPECT_FALSE(item->isChecked());
        ASSERT_NE(item->actionGroup(), nullptr);
        EXPECT_TRUE(item->actionGroup()->isExclusive());
    }
    EXPECT_EQ(GetProfileMenuItem(*m.miProfilesLoad, 10), m.miProfilesLoad->actions().at(10));
    EXPECT_EQ(GetProfileMenuItem(*m.miProfilesLoad, 11), nullptr);
    EXPECT_EQ(GetFirstProfile(), QStringLiteral("Aardvark"));
    EXPECT_TRUE(ProfileExists(QStringLiteral("D")));
    EXPECT_FALSE(ProfileExists(QStringLiteral("d")));
}

// An entry loads the profile of exactly its name, whatever its caption
// holds; a caption handed in gives the name before its suffix.
TEST_F(ProfilesTest, AnEntryLoadsItsOwnProfileWhateverItsName)
{
    OwnTexts();
    TfMain m;
    const char* const names[] = {"a", "a [Ctrl+1] b", "trail ", "trail"};
    int value = 1;
    for (const char* name : names) {
        m.udFileName->setValue(value++);
        SaveProfile(m, QString::fromLatin1(name), 0);
    }
    m.RebuildProfilesMenu();
    value = 1;
    for (const char* name : names) {
        SCOPED_TRACE(name);
        m.udFileName->setValue(0);
        QAction* item = FindProfileMenuItem(*m.miProfilesLoad, QString::fromLatin1(name));
        ASSERT_NE(item, nullptr);
        item->trigger();
        EXPECT_EQ(m.udFileName->value(), value++);
        EXPECT_EQ(GetCheckedProfileName(*m.miProfilesLoad), QString::fromLatin1(name));
    }
    EXPECT_TRUE(shown.empty());

    struct sCaption
    {
        const char* caption;
        const char* name;
    };
    const sCaption captions[] = {
        {"Alpha   [Ctrl+0]", "Alpha"}, {"Alpha", "Alpha"},        {"a [Ctrl+1] b   [Ctrl+1]", "a"},
        {"x\t [Ctrl+2]", "x"},         {"[Ctrl+3]", ""},          {" lead   [Ctrl+4]", " lead"},
    };
    for (const sCaption& c : captions)
        EXPECT_EQ(ExtractProfileName(QString::fromLatin1(c.caption)), QString::fromLatin1(c.name)) << c.caption;

    // The window's load by caption: the fourth entry's caption loads "trail".
    m.udFileName->setValue(0);
    EXPECT_FALSE(m.LoadProfile(QStringLiteral("trail   [Ctrl+3]")));
    EXPECT_EQ(m.udFileName->value(), 4);
    EXPECT_EQ(GetCheckedProfileName(*m.miProfilesLoad), QStringLiteral("trail"));
}

// A value the load cannot take costs only its own control, which shows its
// default; every other value is applied, before it and after it. A damaged
// one fails the load, says which and why, with one Warning naming it; one
// missing does not.
TEST_F(ProfilesTest, ADamagedValueCostsOnlyItsOwnControl)
{
    OwnTexts();
    TfMain m;
    m.cbFileName->setChecked(true);
    m.tsMinMaxFileDate->setChecked(true);
    m.cbFileSizeMinUnit->setCurrentIndex(2);
    m.cbVideoDuration->setChecked(true);
    m.udVideoDuration->setValue(12);
    m.cbVideoCodec->setChecked(true);
    m.cmbVideoDuration->setCurrentIndex(3);
    m.cbAudioDuration->setChecked(true);
    m.SetScanMode(1);
    const TProfileValues good = ReadProfileControls(m);
    // The profile's values away from the defaults, each but the one named.
    const auto appliedBut = [](TfMain& w, const char* bad) {
        const auto is = [bad](const char* name) { return qstrcmp(bad, name) == 0; };
        EXPECT_EQ(w.cbFileName->isChecked(), !is("cbFileName"));
        EXPECT_TRUE(w.tsMinMaxFileDate->isChecked());
        EXPECT_EQ(w.cbFileSizeMinUnit->currentIndex(), is("cbFileSizeMinUnit") ? 0 : 2);
        EXPECT_EQ(w.udVideoDuration->value(), 12);
        EXPECT_EQ(w.cbVideoCodec->isChecked(), !is("cbVideoCodec"));
        EXPECT_EQ(w.cmbVideoDuration->currentIndex(), is("cmbVideoDuration") ? 2 : 3);
        EXPECT_TRUE(w.cbAudioDuration->isChecked());
        EXPECT_EQ(w.leDateFrom->text() == QStringLiteral("x"), false);
        EXPECT_EQ(w.GetScanMode(), 1);
    };

    struct sCase
    {
        const char* what;
        std::function<void(TRegistry&)> edit;
        const char* value;  // the value not taken; empty: every value taken
        const char* reason;
        bool damaged;       // the load fails
    };
    const sCase cases[] = {
        {"an integer missing", [](TRegistry& r) { r.DeleteValue(QStringLiteral("cbFileExt")); }, "cbFileExt", "missing",
         false},
        {"an integer stored as a text",
         [](TRegistry& r) { r.WriteString(QStringLiteral("cbFileName"), QStringLiteral("1")); }, "cbFileName",
         "an integer expected, a text found", true},
        {"a text stored as an integer", [](TRegistry& r) { r.WriteInteger(QStringLiteral("leDateFrom"), 5); },
         "leDateFrom", "a text expected, an integer found", true},
        {"no cbVideoCodec", [](TRegistry& r) { r.DeleteValue(QStringLiteral("cbVideoCodec")); }, "cbVideoCodec",
         "missing", false},
        {"no such scan mode", [](TRegistry& r) { r.WriteInteger(QStringLiteral("ScanMode"), 7); }, "ScanMode",
         "no scan mode 7", true},
        {"a negative index", [](TRegistry& r) { r.WriteInteger(QStringLiteral("cbFileSizeMinUnit"), -1); },
         "cbFileSizeMinUnit", "no item -1 in a list of 4", true},
        {"an index beyond its list", [](TRegistry& r) { r.WriteInteger(QStringLiteral("cmbVideoDuration"), 5); },
         "cmbVideoDuration", "no item 5 in a list of 5", true},
        {"LoadDirs missing", [](TRegistry& r) { r.DeleteValue(QStringLiteral("LoadDirs")); }, "LoadDirs", "missing",
         false},
        // Outside its row's range, as a script's value is refused: neither
        // ignored nor kept within the control's range.
        {"a tick the slider lacks", [](TRegistry& r) { r.WriteInteger(QStringLiteral("tbSensibility"), 99); },
         "tbSensibility", "a whole number from 0 to 6 expected, 99 found", true},
        {"a box neither on nor off", [](TRegistry& r) { r.WriteInteger(QStringLiteral("cbVideoCodec"), -1); },
         "cbVideoCodec", "a whole number from 0 to 1 expected, -1 found", true},
        {"an up-down beyond its range", [](TRegistry& r) { r.WriteInteger(QStringLiteral("eFileName"), 1000); },
         "eFileName", "a whole number from 0 to 10 expected, 1000 found", true},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        WriteProfileValues(QStringLiteral("Bad"), good, 0);
        Edit(QStringLiteral("Bad"), c.edit);
        m.miScanConfigDefaultClick(nullptr);
        m.SetScanMode(0);
        m.leDateFrom->setText(QStringLiteral("x"));
        testutil::TLogCapture log;
        sProfileLoadFailure why;
        const bool failed = LoadProfile(m, QStringLiteral("Bad"), &why);
        EXPECT_EQ(failed, c.damaged) << why.value.toStdString() << ": " << why.reason.toStdString();
        EXPECT_FALSE(why.keyMissing);
        EXPECT_EQ(why.value, QString::fromLatin1(c.damaged ? c.value : ""));
        EXPECT_EQ(why.reason, QString::fromLatin1(c.damaged ? c.reason : ""));
        appliedBut(m, c.value);
        if (qstrcmp(c.value, "ScanMode") == 0) {
            EXPECT_EQ(m.GetScanMode(), DefaultSearchOptions().Mode);
        }
        // One entry names the value: a Warning for one damaged.
        const QString named = QStringLiteral("Profiles\\Bad\\") + c.value;
        std::vector<QString> warnings;
        bool told = *c.value == 0;
        for (const auto& [e, text] : log.EntriesOf(QStringLiteral("Profiles"))) {
            if (e.level == QLatin1String("Warning"))
                warnings.push_back(testutil::DumpOf(text));
            told = told || text.contains(named);
        }
        EXPECT_TRUE(told);
        if (c.damaged) {
            ASSERT_EQ(warnings.size(), 1u);
            EXPECT_EQ(warnings[0], named + QStringLiteral(": ") + c.reason + QStringLiteral(", its default taken"));
        } else {
            EXPECT_TRUE(warnings.empty());
        }
    }
    // At their defaults.
    EXPECT_EQ(m.udFileName->value(), 0);
    EXPECT_EQ(m.SensibilitySlider->Position, 3);

    sProfileLoadFailure why;
    EXPECT_TRUE(LoadProfile(m, QStringLiteral("Nope"), &why));
    EXPECT_TRUE(why.keyMissing);
    EXPECT_TRUE(LoadProfile(m, QStringLiteral("Bad\\Deeper"), &why)); // no key name
    EXPECT_TRUE(why.keyMissing);
    // Whatever happened, the configuration was refreshed: the criteria rows
    // follow their boxes.
    m.cbFileName->setChecked(false);
    EXPECT_TRUE(LoadProfile(m, QStringLiteral("Nope")));
    EXPECT_FALSE(m.eFileName->isEnabled());
    EXPECT_TRUE(shown.empty()); // the loader itself tells nobody
}

// Picked from the menu, a profile that fails is told, with what its damaged
// value holds and what was expected. One that is not there changed nothing:
// the check stays where it was. One whose other values were applied leaves
// no entry checked, so no update writes them over a profile the user did
// not choose.
TEST_F(ProfilesTest, AFailedLoadFromTheMenuIsToldAndChecksNoOtherProfile)
{
    OwnTexts();
    TfMain m;
    SaveProfile(m, QStringLiteral("Damaged"), 0);
    SaveProfile(m, QStringLiteral("Gone"), 0);
    SaveProfile(m, QStringLiteral("Past"), 0);
    SaveProfile(m, QStringLiteral("Unreadable"), 0);
    SaveProfile(m, QStringLiteral("Slider"), 0);
    Edit(QStringLiteral("Slider"), [](TRegistry& r) { r.WriteInteger(QStringLiteral("tbSensibility"), 99); });
    Edit(QStringLiteral("Damaged"), [](TRegistry& r) { r.WriteString(QStringLiteral("sbVideos"), QStringLiteral("1")); });
    Edit(QStringLiteral("Past"), [](TRegistry& r) { r.WriteInteger(QStringLiteral("cmbVideoDuration"), 7); });
    Edit(QStringLiteral("Unreadable"),
         [](TRegistry& r) { r.WriteBinaryData(QStringLiteral("mPathWildcards"), QByteArray("\x01\x02", 2)); });
    m.RebuildProfilesMenu();
    DeleteProfile(QStringLiteral("Gone"));

    struct sCase
    {
        const char* name;
        QString message;
        bool checkKept;
    };
    const sCase cases[] = {
        {"Damaged",
         QStringLiteral("The profile \"Damaged\" could not be loaded: its value \"Video files\" is damaged. It holds the text "
                        "\"1\" where a whole number from 0 to 1 is expected."),
         false},
        {"Past",
         QStringLiteral("The profile \"Past\" could not be loaded: its value \"Same duration\" is damaged. It holds 7 "
                        "where a whole number from 0 to 4 is expected."),
         false},
        {"Unreadable",
         QStringLiteral("The profile \"Unreadable\" could not be loaded: its value \"in the folder\" is damaged. It holds "
                        "data of another kind where a text is expected."),
         false},
        // Named as the window labels the slider.
        {"Slider",
         QStringLiteral("The profile \"Slider\" could not be loaded: its value \"Level of sensitivity\" is damaged. It "
                        "holds 99 where a whole number from 0 to 6 is expected."),
         false},
        {"Gone", QStringLiteral("This profile does not exist."), true},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(m.LoadProfile(QStringLiteral("Profile 0")));
        QAction* profile0 = FindProfileMenuItem(*m.miProfilesLoad, QStringLiteral("Profile 0"));
        ASSERT_TRUE(profile0->isChecked());
        shown.clear();
        QAction* item = FindProfileMenuItem(*m.miProfilesLoad, QString::fromLatin1(c.name));
        ASSERT_NE(item, nullptr);
        // The pointer rests on the entry, then clicks it.
        Q_EMIT m.miProfilesLoad->hovered(item);
        item->trigger();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].text, c.message) << shown[0].text.toStdString();
        EXPECT_EQ(shown[0].kind, eMsgDlgKind::Error);
        EXPECT_EQ(GetCheckedProfileMenuItem(*m.miProfilesLoad), c.checkKept ? profile0 : nullptr);
    }
}

// The default profile found without regard to case, or the first one when
// it is gone.
TEST_F(ProfilesTest, TheDefaultProfileAtStart)
{
    {
        OwnTexts();
        TfMain first;
        first.udFileName->setValue(3);
        SaveProfile(first, QStringLiteral("Alpha"), 0);
        first.udFileName->setValue(5);
        SaveProfile(first, QStringLiteral("beta"), 0);
    }
    struct sCase
    {
        const char* stored;
        const char* found;
        int fileName;
        const char* checked;
    };
    const sCase cases[] = {
        {"beta", "beta", 5, "beta"},
        {"ALPHA", "ALPHA", 3, ""}, // loads, but no entry is exactly that name
        {"deleted", "Alpha", 3, "Alpha"},
        {"", "Alpha", 3, "Alpha"},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.stored);
        SetDefaultProfile(QString::fromLatin1(c.stored));
        EXPECT_EQ(GetDefaultProfile(false), QString::fromLatin1(c.stored));
        EXPECT_EQ(GetDefaultProfile(true), QString::fromLatin1(c.found));
        OwnTexts();
        TfMain m;
        EXPECT_EQ(m.udFileName->value(), c.fileName);
        EXPECT_EQ(GetCheckedProfileName(*m.miProfilesLoad), QString::fromLatin1(c.checked));
    }
    EXPECT_TRUE(shown.empty());
}

// The first start makes "Profile 0" of the defaults; a command line naming
// no profile, or a damaged one (whose other values are applied), is told,
// keeps the start going and stops the automatic search.
TEST_F(ProfilesTest, TheStartUpProfile)
{
    {
        OwnTexts();
        TfMain m;
        EXPECT_EQ(Captions(*m.miProfilesLoad), QStringList{"Profile 0   [Ctrl+0]"});
        EXPECT_EQ(GetCheckedProfileName(*m.miProfilesLoad), QStringLiteral("Profile 0"));
        EXPECT_EQ(GetDefaultProfile(false), QStringLiteral("Profile 0"));
        Edit(QStringLiteral("Profile 0"), [](TRegistry& r) {
            EXPECT_EQ(r.ReadInteger(QStringLiteral("LoadDirs")), 0);
            EXPECT_EQ(r.ReadInteger(QStringLiteral("ScanMode")), 1);
            EXPECT_EQ(r.ReadInteger(QStringLiteral("cbAllFilesCRC")), 1);
        });
        m.cbFileName->setChecked(true);
        SaveProfile(m, QStringLiteral("Damaged"), 0);
        Edit(QStringLiteral("Damaged"),
             [](TRegistry& r) { r.WriteString(QStringLiteral("cbFileExt"), QStringLiteral("1")); });
        SaveProfile(m, QStringLiteral("Slider"), 0);
        Edit(QStringLiteral("Slider"), [](TRegistry& r) { r.WriteInteger(QStringLiteral("tbSensibility"), 99); });
    }
    EXPECT_TRUE(shown.empty());

    struct sCase
    {
        const char* profile;
        QString message;
        bool fileName; // a value of the damaged profile beside the bad one
    };
    const sCase cases[] = {
        {"Missing", QStringLiteral("This profile does not exist."), false},
        // Each value named by its control's label, as a load from the menu
        // names it, though the start loads the profile before the controls
        // have their texts.
        {"Damaged",
         QStringLiteral("The profile \"Damaged\" could not be loaded: its value \"Same extension\" is damaged. It holds the "
                        "text \"1\" where a whole number from 0 to 1 is expected."),
         true},
        {"Slider",
         QStringLiteral("The profile \"Slider\" could not be loaded: its value \"Level of sensitivity\" is damaged. It "
                        "holds 99 where a whole number from 0 to 6 is expected."),
         true},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.profile);
        shown.clear();
        gCommandLineParams = TCommandLineParams();
        gCommandLineParams.Profile = QString::fromLatin1(c.profile);
        gCommandLineParams.AutoStart = true;
        int searches = 0;
        OwnTexts();
        TfMain m;
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].text, c.message) << shown[0].text.toStdString();
        EXPECT_EQ(gCommandLineParams.ProfileFailed, 1);
        EXPECT_EQ(GetCheckedProfileMenuItem(*m.miProfilesLoad), nullptr);
        EXPECT_EQ(m.cbFileName->isChecked(), c.fileName);
        EXPECT_EQ(m.GetScanMode(), 1);
        EXPECT_EQ(m.NumScansStarted, searches);
    }

    // A save cut short left its staging key: the next start drops it.
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(ProfileStagingKeyPath(), true));
        reg.WriteInteger(QStringLiteral("ScanMode"), 2);
    }
    gCommandLineParams = TCommandLineParams();
    OwnTexts();
    TfMain m;
    TRegistry reg;
    EXPECT_FALSE(reg.KeyExists(ProfileStagingKeyPath()));
    QStringList names;
    ListProfiles(names);
    EXPECT_EQ(names, (QStringList{"Damaged", "Profile 0", "Slider"}));
}

// The update asks first; it writes the checked profile only on Yes, and
// nothing at all when an edit holds no number.
TEST_F(ProfilesTest, UpdatingTheCheckedProfile)
{
    OwnTexts();
    TfMain m;
    const auto stored = [] {
        TRegistry reg;
        EXPECT_TRUE(reg.OpenKeyReadOnly(Key(QStringLiteral("Profile 0"))));
        return reg.ReadInteger(QStringLiteral("eFileName"));
    };
    m.udFileName->setValue(4);

    answer = mrNo;
    m.UpdateCurrentProfile(true);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, QStringLiteral("Do you confirm this operation?"));
    EXPECT_EQ(shown[0].kind, eMsgDlgKind::Confirmation);
    EXPECT_EQ(stored(), 0);

    answer = mrYes;
    m.UpdateCurrentProfile(true);
    EXPECT_EQ(stored(), 4);

    // An empty edit: the error goes to the caller, the profile stays whole.
    m.udFileName->setValue(6);
    m.eVideoDuration->setText(QString());
    EXPECT_THROW(m.UpdateCurrentProfile(false), EConvertError);
    EXPECT_EQ(stored(), 4);
    m.eVideoDuration->setText(QStringLiteral("0"));

    // No entry checked: nothing is written, nothing is asked first, and
    // the user is told why.
    m.miScanConfigDefault->trigger();
    ASSERT_EQ(GetCheckedProfileMenuItem(*m.miProfilesLoad), nullptr);
    m.udFileName->setValue(8);
    for (const bool ask : {true, false}) {
        shown.clear();
        m.UpdateCurrentProfile(ask);
        EXPECT_EQ(stored(), 4);
        ASSERT_EQ(shown.size(), 1u) << "no question before";
        EXPECT_EQ(shown.back().text, QStringLiteral("No profile is in use: nothing has been saved. Load a profile "
                                                    "from the profiles menu first, or create one in the profiles "
                                                    "window (Ctrl+P)."));
        EXPECT_EQ(shown.back().kind, eMsgDlgKind::Information);
    }
}

// The user opens the search page's menu, its profiles submenu and the list
// of profiles: three entries with their shortcuts and the mark on the one
// loaded; a click on another loads it and moves the mark.
TEST_F(ProfilesTest, TheProfilesMenuAsTheUserSeesIt)
{
    const testutil::TPointerKeeper pointer;
    OwnTexts();
    TfMain m;
    m.udFileName->setValue(2);
    SaveProfile(m, QStringLiteral("Holidays"), 0);
    m.udFileName->setValue(5);
    SaveProfile(m, QStringLiteral("Music"), 0);
    m.RebuildProfilesMenu();
    ASSERT_FALSE(m.LoadProfile(QStringLiteral("Holidays")));
    m.resize(1000, 700);
    m.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m));

    const auto openSubmenu = [](QMenu& menu, QAction* entry) {
        QTest::mouseMove(&menu, menu.actionGeometry(entry).center());
        QTest::keyClick(&menu, Qt::Key_Right);
        QMenu* sub = entry->menu();
        EXPECT_TRUE(QTest::qWaitFor([&] { return sub->isVisible(); }));
    };
    m.pmSelectParams->popup(m.mapToGlobal(QPoint(100, 100)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m.pmSelectParams));
    openSubmenu(*m.pmSelectParams, m.miProfiles->menuAction());
    openSubmenu(*m.miProfiles, m.miProfilesLoad->menuAction());

    EXPECT_EQ(Captions(*m.miProfilesLoad),
              (QStringList{"Holidays   [Ctrl+0]", "Music   [Ctrl+1]", "Profile 0   [Ctrl+2]"}));
    EXPECT_EQ(GetCheckedProfileName(*m.miProfilesLoad), QStringLiteral("Holidays"));
    m.pmSelectParams->grab().save(QDir::current().filePath(QStringLiteral("ProfilesMenu_pmSelectParams.png")));
    m.miProfiles->grab().save(QDir::current().filePath(QStringLiteral("ProfilesMenu_miProfiles.png")));
    m.miProfilesLoad->grab().save(QDir::current().filePath(QStringLiteral("ProfilesMenu_miProfilesLoad.png")));

    QAction* music = FindProfileMenuItem(*m.miProfilesLoad, QStringLiteral("Music"));
    const QPoint at = m.miProfilesLoad->actionGeometry(music).center();
    QTest::mouseMove(m.miProfilesLoad, at);
    QTest::mouseClick(m.miProfilesLoad, Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_EQ(m.udFileName->value(), 5);
    EXPECT_EQ(GetCheckedProfileName(*m.miProfilesLoad), QStringLiteral("Music"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !m.pmSelectParams->isVisible(); }));
    m.pmSelectParams->popup(m.mapToGlobal(QPoint(100, 100)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m.pmSelectParams));
    openSubmenu(*m.pmSelectParams, m.miProfiles->menuAction());
    openSubmenu(*m.miProfiles, m.miProfilesLoad->menuAction());
    m.miProfilesLoad->grab().save(QDir::current().filePath(QStringLiteral("ProfilesMenu_afterClick.png")));
    EXPECT_TRUE(FindProfileMenuItem(*m.miProfilesLoad, QStringLiteral("Music"))->isChecked());
    m.pmSelectParams->close();
    EXPECT_TRUE(shown.empty());
}

// A save killed at any moment: the next start finds the profile whole, as
// it was before or after that save, and nothing of the save left over.
TEST_F(ProfilesTest, ASaveKilledAtAnyMomentLeavesTheProfileWhole)
{
    const auto set = [](std::int32_t n, const QString& text) {
        TProfileValues values;
        for (int i = 0; i < 90; ++i)
            values.push_back({QStringLiteral("v%1").arg(i), false, n + i, QString()});
        values.push_back({QStringLiteral("t"), true, 0, text});
        return values;
    };
    const TProfileValues oldValues = set(1000, QStringLiteral("old"));
    const TProfileValues newValues = set(2000, QStringLiteral("new"));
    const QString name = QStringLiteral("P");
    WriteProfileValues(name, oldValues, 1);
    const QStringList oldFlat = Flat(oldValues);
    const QStringList newFlat = Flat(newValues);

    std::mt19937 seeded(122);
    int wereNew = 0;
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        // SQLite connections must not cross a fork: each side opens its own.
        TRegistry::SetStoreFile(dir.filePath(QStringLiteral("Registry.db")));
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(fds[0]);
            try {
                for (int i = 0;; ++i) {
                    const char tick = 1;
                    if (::write(fds[1], &tick, 1) != 1)
                        ::_exit(3);
                    WriteProfileValues(name, i % 2 == 0 ? newValues : oldValues);
                }
            } catch (...) {
                ::_exit(4);
            }
        }
        ::close(fds[1]);
        // The kill lands inside one of the first saves, at a seeded point.
        const int saves = std::uniform_int_distribution<int>(1, 4)(seeded);
        char tick = 0;
        for (int i = 0; i < saves; ++i)
            ASSERT_EQ(::read(fds[0], &tick, 1), 1);
        volatile std::uint64_t spin = 0;
        const std::uint64_t spins = std::uniform_int_distribution<std::uint64_t>(0, 400000)(seeded);
        while (spin < spins)
            spin = spin + 1;
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ::close(fds[0]);
        EXPECT_TRUE(WIFSIGNALED(status)) << "child ended by itself with " << WEXITSTATUS(status);

        TRegistry::SetStoreFile(dir.filePath(QStringLiteral("Registry.db")));
        DeleteUnfinishedProfileSave();
        TRegistry reg;
        EXPECT_FALSE(reg.KeyExists(ProfileStagingKeyPath()));
        ASSERT_TRUE(reg.OpenKeyReadOnly(Key(name)));
        TProfileValues read;
        for (const sProfileValue& v : oldValues) {
            sProfileValue r = v;
            if (v.isText)
                r.text = reg.ReadString(v.name);
            else
                r.number = reg.ValueExists(v.name) ? reg.ReadInteger(v.name) : -1;
            read.push_back(r);
        }
        const QStringList flat = Flat(read);
        EXPECT_TRUE(flat == oldFlat || flat == newFlat) << flat.join(u' ').toStdString();
        wereNew += flat == newFlat ? 1 : 0;
        EXPECT_EQ(reg.ReadInteger(QStringLiteral("LoadDirs")), 1);
        EXPECT_EQ(reg.GetValueNames().size(), qsizetype(oldValues.size() + 1));
    }
    // The kills found both states.
    EXPECT_GT(wereNew, 0);
    EXPECT_LT(wereNew, 12);
}

} // namespace
