// The profiles window as the user works it: its design, the profile it opens
// on, picking a profile, and the create, update, delete and OK commands,
// none of which may lose a stored profile.

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include <sqlite3.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include "app/Lang.h"
#include "app/MsgDlg.h"
#include "common/EventWait.h"
#include "common/MainWindowTest.h"
#include "common/MsgBoxThemeScope.h"
#include "common/UserFolders.h"
#include "platform/Registry.h"
#include "startup/CommandLine.h"
#include "startup/Settings.h"
#include "platform/Font.h"
#include "themes/ThemeValues.h"
#include "ui/Main.h"
#include "ui/MsgDlgForm.h"
#include "ui/Profiles.h"
#include "ui/ProfilesForm.h"

namespace {

const auto* kUserFolders = ::testing::AddGlobalTestEnvironment(new testutil::TUserFoldersEnvironment);

QString Key(const QString& profile)
{
    return ProfilesKeyPath() + QLatin1Char('\\') + profile;
}

QStringList Profiles()
{
    QStringList names;
    ListProfiles(names);
    return names;
}

QStringList Captions(const QMenu& menu)
{
    QStringList captions;
    for (const QAction* item : menu.actions())
        captions << item->text();
    return captions;
}

QStringList ListItems(const QComboBox& list)
{
    QStringList items;
    for (int i = 0; i < list.count(); ++i)
        items << list.itemText(i);
    return items;
}

// Each profile's file-name tolerance and "LoadDirs" ("-" when missing), and
// the default.
std::map<QString, QString> Stored()
{
    std::map<QString, QString> stored;
    for (const QString& name : Profiles()) {
        TRegistry reg;
        EXPECT_TRUE(reg.OpenKeyReadOnly(Key(name)));
        const auto number = [&](const char* value) {
            const QString n = QString::fromLatin1(value);
            return reg.GetValueKind(n) == REG_DWORD ? QString::number(reg.ReadInteger(n)) : QStringLiteral("-");
        };
        stored[name] = number("eFileName") + QLatin1Char('/') + number("LoadDirs");
    }
    stored[QStringLiteral("(default)")] = GetDefaultProfile(false);
    return stored;
}

class ProfilesFormTest : public testutil::TMainWindowTest
{
protected:
    void SetUp() override
    {
        gCommandLineParams = TCommandLineParams();
        gSettings.NumMaxThreadsX32 = 24;
        RecordMessages();
        answer = mrYes;
    }
    void TearDown() override
    {
        delete fProfiles;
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

    // Alpha (file-name tolerance 3, folders kept), beta (5) and Profile 0
    // (0, the default); nothing checked in the menu.
    static void ThreeProfiles(TfMain& m)
    {
        TRegistry reg;
        reg.DeleteKey(ProfilesKeyPath());
        m.udFileName->setValue(3);
        SaveProfile(m, QStringLiteral("Alpha"), 1);
        m.udFileName->setValue(5);
        SaveProfile(m, QStringLiteral("beta"), 0);
        m.udFileName->setValue(0);
        SaveProfile(m, QStringLiteral("Profile 0"), 0);
        SetDefaultProfile(QStringLiteral("Profile 0"));
        m.RebuildProfilesMenu();
    }

    TfProfiles* Open(TfMain& m)
    {
        EXPECT_FALSE(ShowProfilesForm(m));
        EXPECT_NE(fProfiles, nullptr);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(fProfiles));
        return fProfiles;
    }

    // Picks the name in the closed list with the arrow keys, as the user
    // steps through it.
    static void Pick(TfProfiles& w, const QString& name)
    {
        const int index = w.cbxProfiles->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
        ASSERT_GE(index, 0) << name.toStdString();
        w.cbxProfiles->setFocus();
        while (w.cbxProfiles->currentIndex() < index)
            QTest::keyClick(w.cbxProfiles, Qt::Key_Down);
        while (w.cbxProfiles->currentIndex() > index)
            QTest::keyClick(w.cbxProfiles, Qt::Key_Up);
        ASSERT_EQ(w.cbxProfiles->currentText(), name);
    }

    // Types the name into the list's edit, replacing its text.
    static void Type(TfProfiles& w, const QString& name)
    {
        w.cbxProfiles->setFocus();
        w.cbxProfiles->lineEdit()->selectAll();
        QTest::keyClick(w.cbxProfiles, Qt::Key_Backspace);
        bool printable = true;
        for (const QChar c : name)
            printable &= c.isPrint();
        if (printable)
            QTest::keyClicks(w.cbxProfiles, name);
        else
            w.cbxProfiles->setEditText(name); // a control character cannot be typed
        ASSERT_EQ(w.cbxProfiles->currentText(), name);
    }

    QStringList Texts() const
    {
        QStringList texts;
        for (const auto& m : shown)
            texts << m.text;
        return texts;
    }
};

// The window as designed, its texts, the theme's font and colours, one
// window at a time; a grab is kept beside the test's outputs.
TEST_F(ProfilesFormTest, TheWindowAsDesigned)
{
    struct sCase
    {
        const char* font;
        bool texts;
        int loadDirsY;
    };
    const sCase cases[] = {
        {"(Tahoma, 9, 0x00, 0x000000)", true, 80},
        {"(Segoe Print, 9, 0x00, 0x000000)", true, 83},
        {"(Tahoma, 9, 0x00, 0x000000)", false, 80}, // a language without text 12014
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.font + std::string(c.texts ? "" : " without texts"));
        OwnTexts();
        TfMain m;
        m.setGeometry(100, 80, 1000, 700);
        m.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m));
        testutil::TMsgBoxThemeScope scope;
        gTheme.ColorMsgBoxTopBack = 0x0000C0;    // red (B G R)
        gTheme.ColorMsgBoxBottomBack = 0xC00000; // blue
        gTheme.DefaultFont = ParseThemeFont(QString::fromLatin1(c.font));
        m.HintsShown = !c.texts;

        TLang* const texts = gLang;
        if (!c.texts)
            gLang = nullptr;
        TfProfiles* w = Open(m);
        gLang = texts;
        EXPECT_TRUE(ShowProfilesForm(m)); // already open: nothing more
        EXPECT_EQ(m.findChildren<TfProfiles*>().size(), 1);
        EXPECT_FALSE(w->isModal());

        EXPECT_EQ(w->objectName(), QStringLiteral("fProfiles"));
        EXPECT_EQ(w->size(), QSize(539, 261));
        EXPECT_EQ(w->minimumSize(), w->maximumSize());
        EXPECT_LE((w->geometry().center() - m.geometry().center()).manhattanLength(), 1);
        EXPECT_EQ(w->pTop->geometry(), QRect(0, 0, 539, 201));
        // The three commands in one row inside the panel, OK below it.
        const QRect create = w->bCreateNewProfile->geometry();
        for (QPushButton* b : {w->bCreateNewProfile, w->bUpdateProfile, w->bDeleteProfile}) {
            EXPECT_EQ(b->parentWidget(), w->pTop);
            EXPECT_EQ(b->size(), QSize(129, 35));
            EXPECT_EQ(b->y(), create.y());
            EXPECT_LE(b->geometry().bottom(), 200);
        }
        EXPECT_LT(create.right(), w->bUpdateProfile->x());
        EXPECT_LT(w->bUpdateProfile->geometry().right(), w->bDeleteProfile->x());
        EXPECT_EQ(w->bOk->parentWidget(), w);
        EXPECT_GE(w->bOk->y(), 201);
        EXPECT_TRUE(w->bOk->isDefault());
        EXPECT_EQ(w->imProfiles->size(), QSize(100, 100));
        EXPECT_FALSE(w->imProfiles->pixmap().isNull());
        EXPECT_GT(w->imProfiles->x(), w->cbxProfiles->geometry().right());
        EXPECT_LE(w->imProfiles->geometry().right(), 538);
        EXPECT_TRUE(w->cbxProfiles->isEditable());
        EXPECT_EQ(w->cbxProfiles->maxVisibleItems(), 15);
        EXPECT_EQ(w->cbLoadDirs->y(), c.loadDirsY);
        EXPECT_EQ(w->cbLoadDirs->isVisible(), c.texts);
        EXPECT_EQ(w->property("ShowHint").toBool(), !c.texts);
        EXPECT_EQ(w->font().family(), ParseThemeFont(QString::fromLatin1(c.font)).Name);
        const QImage shot = w->grab().toImage();
        EXPECT_EQ(shot.size(), QSize(539, 261));
        EXPECT_EQ(shot.pixelColor(5, 195), ColorToQColor(0x0000C0)); // the panel, below the buttons
        EXPECT_EQ(shot.pixelColor(5, 250), ColorToQColor(0xC00000)); // the form, left of OK
        EXPECT_NE(shot.pixelColor(w->imProfiles->geometry().center()), ColorToQColor(0x0000C0)); // the picture
        if (c.texts) {
            EXPECT_EQ(w->windowTitle(), QStringLiteral("Manage profiles"));
            EXPECT_EQ(w->lProfiles->text(), QStringLiteral("Profiles:"));
            EXPECT_EQ(w->cbLoadDirs->text(), QStringLiteral("Also load the selection of folders to analyze"));
            EXPECT_EQ(w->cbDefaultProfile->text(), QStringLiteral("Default profile"));
            EXPECT_EQ(w->bCreateNewProfile->text(), QStringLiteral("Create"));
            EXPECT_EQ(w->bUpdateProfile->text(), QStringLiteral("Update"));
            EXPECT_EQ(w->bDeleteProfile->text(), QStringLiteral("Delete"));
            EXPECT_EQ(w->bOk->text(), QStringLiteral("OK"));
            EXPECT_EQ(ListItems(*w->cbxProfiles), QStringList{"Profile 0"});
            const QString outputs = QStringLiteral(QUENLOWE_BUILD_DIR) + QStringLiteral("/test-outputs");
            QDir().mkpath(outputs);
            shot.save(outputs + (c.loadDirsY == 80 ? QStringLiteral("/profiles-window.png")
                                                   : QStringLiteral("/profiles-window-segoe-print.png")));
        }

        // Closed, it is gone; the next opening makes a new one.
        w->close();
        EXPECT_EQ(fProfiles, nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(m.findChildren<TfProfiles*>().isEmpty());
        EXPECT_FALSE(ShowProfilesForm(m));
        delete fProfiles;
        EXPECT_EQ(fProfiles, nullptr);
    }
    EXPECT_TRUE(shown.empty());
}

// The window opens on the checked profile, else on the default one; its two
// boxes follow the profile selected; a pick loads the profile at once and
// leaves the menu's check, and a damaged one is told.
TEST_F(ProfilesFormTest, ItOpensOnTheProfileInUseAndAPickLoadsAtOnce)
{
    OwnTexts();
    TfMain m;
    ThreeProfiles(m);
    {
        TfProfiles* w = Open(m);
        EXPECT_EQ(ListItems(*w->cbxProfiles), (QStringList{"Alpha", "beta", "Profile 0"}));
        EXPECT_EQ(w->cbxProfiles->currentText(), QStringLiteral("Profile 0"));
        EXPECT_EQ(w->SelectedProfile, QStringLiteral("Profile 0"));
        EXPECT_TRUE(w->cbDefaultProfile->isChecked());
        EXPECT_FALSE(w->cbLoadDirs->isChecked());
        w->close();
    }
    ASSERT_FALSE(m.LoadProfile(QStringLiteral("Alpha")));
    m.udFileName->setValue(9);
    TfProfiles* w = Open(m);
    EXPECT_EQ(w->cbxProfiles->currentText(), QStringLiteral("Alpha"));
    EXPECT_FALSE(w->cbDefaultProfile->isChecked());
    EXPECT_TRUE(w->cbLoadDirs->isChecked());
    EXPECT_EQ(m.udFileName->value(), 9); // opening loads nothing

    Pick(*w, QStringLiteral("beta"));
    EXPECT_EQ(m.udFileName->value(), 5);
    EXPECT_EQ(w->SelectedProfile, QStringLiteral("beta"));
    EXPECT_FALSE(w->cbLoadDirs->isChecked());
    EXPECT_FALSE(w->cbDefaultProfile->isChecked());
    EXPECT_EQ(GetCheckedProfileName(*m.miProfilesLoad), QStringLiteral("Alpha"));
    Pick(*w, QStringLiteral("Profile 0"));
    EXPECT_EQ(m.udFileName->value(), 0);
    EXPECT_TRUE(w->cbDefaultProfile->isChecked());
    EXPECT_TRUE(shown.empty());

    // A damaged profile: every other value it holds is applied, and the
    // user is told which value was damaged, what it holds and what was
    // expected. The window holds no profile as saved: no entry of the menu
    // stays checked for an update to write over.
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(Key(QStringLiteral("beta")), false));
        reg.WriteString(QStringLiteral("cbFileExt"), QStringLiteral("1"));
    }
    Pick(*w, QStringLiteral("beta"));
    EXPECT_EQ(m.udFileName->value(), 5);
    EXPECT_EQ(Texts(), QStringList{"The profile \"beta\" could not be loaded: its value \"Same extension\" is damaged. It holds "
                                   "the text \"1\" where a whole number from 0 to 1 is expected."});
    EXPECT_EQ(GetCheckedProfileMenuItem(*m.miProfilesLoad), nullptr);
}

// Create: a name taken in any letter case writes nothing; a new one holds
// the main window's configuration and the box's "LoadDirs", is listed and
// selected; names that cannot be a profile's are refused.
TEST_F(ProfilesFormTest, Create)
{
    const QString refused = QStringLiteral("A profile name must not be empty and must not contain \\ or control characters.");
    struct sCase
    {
        const char* name;
        bool loadDirs;
        QString message;
        bool written;
    };
    const sCase cases[] = {
        {"beta", true, QStringLiteral("This profile already exists."), false},
        {"BETA", true, QStringLiteral("This profile already exists."), false}, // the store folds case
        {"Gamma", true, QStringLiteral("The profile has been created."), true},
        {"delta", false, QStringLiteral("The profile has been created."), true},
        {"", true, refused, false},
        {"   ", true, refused, false},
        {"a\\b", true, refused, false}, // "a" would list as a profile of its own
        {"tab\there", true, refused, false},
    };
    OwnTexts();
    TfMain m;
    for (const sCase& c : cases) {
        const QString name = QString::fromLatin1(c.name);
        SCOPED_TRACE(c.name);
        ThreeProfiles(m);
        const auto before = Stored();
        shown.clear();
        TfProfiles* w = Open(m);
        m.udFileName->setValue(8);
        Type(*w, name);
        w->cbLoadDirs->setChecked(c.loadDirs);
        QTest::mouseClick(w->bCreateNewProfile, Qt::LeftButton);

        EXPECT_EQ(Texts(), QStringList{c.message});
        auto expected = before;
        if (c.written)
            expected[name] = c.loadDirs ? QStringLiteral("8/1") : QStringLiteral("8/0");
        EXPECT_EQ(Stored(), expected);
        if (c.written) {
            EXPECT_EQ(ListItems(*w->cbxProfiles), Profiles());
            EXPECT_EQ(w->cbxProfiles->currentText(), name);
            EXPECT_EQ(w->SelectedProfile, name);
        }
        if (c.message != refused) {
            // The menu lists the store again, and OK takes the focus.
            EXPECT_EQ(Captions(*m.miProfilesLoad).size(), Profiles().size());
            EXPECT_EQ(QApplication::focusWidget(), w->bOk);
        }
        w->close();
    }
}

// Update: the new profile is written whole first, the old one goes only
// when it is another key; a failed save keeps the old one; the default
// follows the box, and an unticked box never clears it.
TEST_F(ProfilesFormTest, Update)
{
    struct sCase
    {
        const char* name;
        const char* picked;
        const char* typed;
        bool defaultBox;
        int answer;
        bool emptyEdit; // the save fails on an edit without a number
        std::map<QString, QString> after;
        QStringList messages;
    };
    const QStringList asked{"Do you really want to update this profile?"};
    const QStringList updated{"Do you really want to update this profile?", "The profile has been updated."};
    const QString def = QStringLiteral("(default)");
    const sCase cases[] = {
        {"No changes nothing", "Alpha", "Alpha", false, mrNo, false,
         {{"Alpha", "3/1"}, {"beta", "5/0"}, {"Profile 0", "0/0"}, {def, "Profile 0"}}, asked},
        {"the same name takes the window", "Alpha", "Alpha", false, mrYes, false,
         {{"Alpha", "8/0"}, {"beta", "5/0"}, {"Profile 0", "0/0"}, {def, "Profile 0"}}, updated},
        {"a new name renames", "Alpha", "Gamma", false, mrYes, false,
         {{"Gamma", "8/0"}, {"beta", "5/0"}, {"Profile 0", "0/0"}, {def, "Profile 0"}}, updated},
        {"another letter case is the same profile", "Alpha", "ALPHA", false, mrYes, false,
         {{"Alpha", "8/0"}, {"beta", "5/0"}, {"Profile 0", "0/0"}, {def, "Profile 0"}}, updated},
        {"another profile's name replaces it", "Alpha", "beta", false, mrYes, false,
         {{"beta", "8/0"}, {"Profile 0", "0/0"}, {def, "Profile 0"}}, updated},
        {"a ticked box makes it the default", "beta", "beta", true, mrYes, false,
         {{"Alpha", "3/1"}, {"beta", "8/0"}, {"Profile 0", "0/0"}, {def, "beta"}}, updated},
        {"an unticked box keeps the default", "Profile 0", "Profile 0", false, mrYes, false,
         {{"Alpha", "3/1"}, {"beta", "5/0"}, {"Profile 0", "8/0"}, {def, "Profile 0"}}, updated},
        {"the renamed default stays the default", "Profile 0", "Main", false, mrYes, false,
         {{"Alpha", "3/1"}, {"beta", "5/0"}, {"Main", "8/0"}, {def, "Main"}}, updated},
        {"a failed save keeps the old profile", "Alpha", "Gamma", false, mrYes, true,
         {{"Alpha", "3/1"}, {"beta", "5/0"}, {"Profile 0", "0/0"}, {def, "Profile 0"}}, {}},
        {"an empty name is refused", "Alpha", "", false, mrYes, false,
         {{"Alpha", "3/1"}, {"beta", "5/0"}, {"Profile 0", "0/0"}, {def, "Profile 0"}},
         {"A profile name must not be empty and must not contain \\ or control characters."}},
    };
    OwnTexts();
    TfMain m;
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        ThreeProfiles(m);
        shown.clear();
        answer = c.answer;
        TfProfiles* w = Open(m);
        Pick(*w, QString::fromLatin1(c.picked));
        m.udFileName->setValue(8);
        if (c.emptyEdit)
            m.eVideoDuration->setText(QString());
        Type(*w, QString::fromLatin1(c.typed));
        w->cbLoadDirs->setChecked(false);
        w->cbDefaultProfile->setChecked(c.defaultBox);
        QTest::mouseClick(w->bUpdateProfile, Qt::LeftButton);

        std::map<QString, QString> after;
        for (const auto& [k, v] : c.after)
            after[k] = v;
        EXPECT_EQ(Stored(), after);
        if (c.emptyEdit) {
            // The conversion error is shown, no success.
            ASSERT_EQ(shown.size(), 2u);
            EXPECT_EQ(shown[0].text, asked[0]);
            EXPECT_EQ(shown[1].kind, eMsgDlgKind::Error);
            EXPECT_EQ(ListItems(*w->cbxProfiles), (QStringList{"Alpha", "beta", "Profile 0"}));
            m.eVideoDuration->setText(QStringLiteral("0"));
        } else {
            EXPECT_EQ(Texts(), c.messages);
        }
        if (c.messages == updated) {
            EXPECT_EQ(ListItems(*w->cbxProfiles), Profiles());
            EXPECT_TRUE(SameProfileName(w->cbxProfiles->currentText(), QString::fromLatin1(c.typed)));
            EXPECT_EQ(QApplication::focusWidget(), w->bOk);
        }
        w->close();
    }
}

// Delete: refused with one profile left or for no such profile; asked
// first; a deleted default passes to the first profile left; a store that
// refuses the deletion gives the error.
TEST_F(ProfilesFormTest, Delete)
{
    enum eFixture { kThree, kOne, kRefusing };
    struct sCase
    {
        const char* name;
        eFixture fixture;
        const char* typed;
        int answer;
        QStringList profiles;
        const char* defaultAfter;
        QStringList messages;
    };
    const QString sure = QStringLiteral("Do you really want to delete this profile?");
    const QStringList all{"Alpha", "beta", "Profile 0"};
    const sCase cases[] = {
        {"one profile left, even for a name of none", kOne, "nothing", mrYes, {"Profile 0"}, "Profile 0",
         {"At least one profile must remain."}},
        {"no such profile", kThree, "nothing", mrYes, all, "Profile 0", {"This profile does not exist."}},
        {"a name in another letter case is none", kThree, "ALPHA", mrYes, all, "Profile 0",
         {"This profile does not exist."}},
        {"No changes nothing", kThree, "beta", mrNo, all, "Profile 0", {sure}},
        {"a profile that is not the default", kThree, "beta", mrYes, {"Alpha", "Profile 0"}, "Profile 0",
         {sure, "The profile has been deleted."}},
        {"the default passes to the first profile left", kThree, "Profile 0", mrYes, {"Alpha", "beta"}, "Alpha",
         {sure, "The profile has been deleted."}},
        {"the store refuses", kRefusing, "beta", mrYes, all, "Profile 0", {sure, "Error"}},
    };
    OwnTexts();
    TfMain m;
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        ThreeProfiles(m);
        if (c.fixture == kOne) {
            DeleteProfile(QStringLiteral("Alpha"));
            DeleteProfile(QStringLiteral("beta"));
        }
        sqlite3* other = nullptr;
        if (c.fixture == kRefusing) {
            // Another connection to the store forbids deleting keys.
            ASSERT_EQ(sqlite3_open(QFile::encodeName(TRegistry::StoreFile()).constData(), &other), SQLITE_OK);
            ASSERT_EQ(sqlite3_exec(other,
                                   "CREATE TRIGGER refuse BEFORE DELETE ON keys BEGIN SELECT RAISE(ABORT, 'no'); END;",
                                   nullptr, nullptr, nullptr),
                      SQLITE_OK);
        }
        shown.clear();
        answer = c.answer;
        TfProfiles* w = Open(m);
        Type(*w, QString::fromLatin1(c.typed));
        QTest::mouseClick(w->bDeleteProfile, Qt::LeftButton);

        EXPECT_EQ(Profiles(), c.profiles);
        EXPECT_EQ(GetDefaultProfile(false), QString::fromLatin1(c.defaultAfter));
        EXPECT_EQ(Texts(), c.messages);
        if (c.messages.size() == 2) {
            EXPECT_EQ(ListItems(*w->cbxProfiles), c.profiles);
            EXPECT_EQ(w->cbxProfiles->currentText(), QString());
            EXPECT_EQ(Captions(*m.miProfilesLoad).size(), c.profiles.size());
            EXPECT_EQ(QApplication::focusWidget(), w->bOk);
        }
        if (other != nullptr) {
            sqlite3_exec(other, "DROP TRIGGER refuse;", nullptr, nullptr, nullptr);
            sqlite3_close(other);
        }
        w->close();
    }
}

// OK loads an exact name and checks its entry; a name in another letter
// case closes without loading. The menu's entries open the window and save
// the checked profile.
TEST_F(ProfilesFormTest, OkAndTheMenuEntries)
{
    struct sCase
    {
        const char* typed;
        int fileName;
        const char* checked;
    };
    const sCase cases[] = {{"beta", 5, "beta"}, {"BETA", 9, ""}, {"nothing", 9, ""}};
    OwnTexts();
    TfMain m;
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.typed);
        ThreeProfiles(m);
        m.udFileName->setValue(9);
        m.miProfilesManage->trigger();
        ASSERT_NE(fProfiles, nullptr);
        TfProfiles* w = fProfiles;
        Type(*w, QString::fromLatin1(c.typed));
        QTest::mouseClick(w->bOk, Qt::LeftButton);
        EXPECT_EQ(fProfiles, nullptr);
        EXPECT_FALSE(w->isVisible());
        EXPECT_EQ(m.udFileName->value(), c.fileName);
        EXPECT_EQ(GetCheckedProfileName(*m.miProfilesLoad), QString::fromLatin1(c.checked));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_TRUE(shown.empty());

    // The menu's update saves the checked profile after its question.
    ASSERT_FALSE(m.LoadProfile(QStringLiteral("Alpha")));
    m.udFileName->setValue(7);
    m.miProfileCurrentUpdate->trigger();
    EXPECT_EQ(Texts(), QStringList{"Do you confirm this operation?"});
    EXPECT_EQ(Stored()[QStringLiteral("Alpha")], QStringLiteral("7/1"));
}

// The program's own message window answers each message of the window:
// afterwards the keyboard is the profiles window's again, so Escape closes
// it, as before the message.
TEST_F(ProfilesFormTest, ItKeepsTheKeyboardAfterItsMessages)
{
    struct sCase
    {
        const char* what;
        const char* typed; // else picked
        const char* name;
        QPushButton* TfProfiles::*button;
        QStringList messages;
    };
    const sCase cases[] = {
        {"create", "Gamma", "Gamma", &TfProfiles::bCreateNewProfile, {"The profile has been created."}},
        {"refused", "beta", "beta", &TfProfiles::bCreateNewProfile, {"This profile already exists."}},
        {"update", nullptr, "beta", &TfProfiles::bUpdateProfile,
         {"Do you really want to update this profile?", "The profile has been updated."}},
        {"delete", "Gamma", "Gamma", &TfProfiles::bDeleteProfile,
         {"Do you really want to delete this profile?", "The profile has been deleted."}},
    };
    OwnTexts();
    TfMain m;
    ThreeProfiles(m);
    m.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m));
    SetMsgDlgHandler({});
    InstallMsgDlgWindow();
    // Answers each message as the user does: Yes to a question, else OK.
    QStringList answered;
    QTimer answerer;
    answerer.setInterval(0);
    QObject::connect(&answerer, &QTimer::timeout, [&answered] {
        auto* dialog = dynamic_cast<TfMsgDlg*>(QApplication::activeModalWidget());
        if (dialog == nullptr || !dialog->isVisible())
            return;
        answered << dialog->lMessage->text();
        QTest::mouseClick(dialog->bYes->isVisible() ? dialog->bYes : dialog->bOk, Qt::LeftButton);
    });
    answerer.start();
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        answered.clear();
        TfProfiles* w = Open(m);
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
        if (c.typed != nullptr)
            Type(*w, QString::fromLatin1(c.typed));
        else
            Pick(*w, QString::fromLatin1(c.name));
        QTest::mouseClick(w->*c.button, Qt::LeftButton);
        EXPECT_EQ(answered, c.messages);

        // The window system's activations arrive as events.
        testutil::ProcessEventsUntil([w] { return QApplication::activeWindow() == w; }, 1000);
        EXPECT_EQ(QApplication::activeWindow(), w);
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        EXPECT_EQ(QApplication::focusWidget()->window(), w);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        EXPECT_EQ(fProfiles, nullptr);
        EXPECT_FALSE(w->isVisible());
        if (fProfiles != nullptr)
            fProfiles->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    answerer.stop();
    SetMsgDlgWindow({});
    EXPECT_EQ(Profiles(), (QStringList{"Alpha", "beta", "Profile 0"}));
}

} // namespace
