// The search page's keys as the user presses them: one table over page,
// key, modifiers, key code and focused control, what each does, and what the
// desktop and a focused text control keep for themselves; the full-screen
// cycle; the starting tip's strip.

#include <gtest/gtest.h>

#include <vector>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

#include "app/Lang.h"
#include "app/MsgDlg.h"
#include "common/LogCapture.h"
#include "common/MainWindowTest.h"
#include "common/UserFolders.h"
#include "lib/LibGenInput.h"
#include "platform/Registry.h"
#include "scan/ScanMessages.h"
#include "scan/ScansManager.h"
#include "startup/CommandLine.h"
#include "startup/Settings.h"
#include "ui/Main.h"
#include "ui/Profiles.h"
#include "ui/ProfilesForm.h"

namespace {

const auto* kUserFolders = ::testing::AddGlobalTestEnvironment(new testutil::TUserFoldersEnvironment);

int StoredFileName(const QString& profile)
{
    TRegistry reg;
    EXPECT_TRUE(reg.OpenKeyReadOnly(ProfilesKeyPath() + QLatin1Char('\\') + profile));
    return reg.ReadInteger(QStringLiteral("eFileName"));
}

bool Bound(QKeySequence::StandardKey key, QKeyCombination combination)
{
    return QKeySequence::keyBindings(key).contains(QKeySequence(combination));
}

// The pages of the page controls above the control come forward.
void ShowPagesOf(QWidget* control)
{
    for (QWidget* w = control; w != nullptr; w = w->parentWidget()) {
        QWidget* stack = w->parentWidget();
        if (auto* tabs = stack != nullptr ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr)
            tabs->setCurrentWidget(w);
    }
}

struct sDelayedPost
{
    unsigned msg;
    WPARAM wParam;
    LPARAM lParam;
    int delayMs;
};

class MainKeysTest : public testutil::TMainWindowTest
{
protected:
    void SetUp() override
    {
        gCommandLineParams = TCommandLineParams();
        gSettings.NumMaxThreadsX32 = 24;
        RecordMessages();
        answer = mrYes;
        gLang = new TLang(dir.path(), QStringLiteral("<Quenlowe>"));
        gLang->SetLangSource(TLang::kLocalIfNotInDll);
    }
    void TearDown() override
    {
        delete gLang;
        gLang = nullptr;
    }

    // The window shown and active, on the test's clock, beep, held keys and
    // delayed posts, with Alpha (file-name tolerance 3), beta (5) and
    // Profile 0 (0) in the menu.
    void Prepare(TfMain& m)
    {
        m.TickClock = [this] { return clock; };
        m.Beep = [this] { ++beeps; };
        m.KeyDown = [this](int vk) { return vk == held; };
        m.DelayedPost = [this](HWND, unsigned msg, WPARAM w, LPARAM l, int delay) {
            posts.push_back({msg, w, l, delay});
        };
        m.DbOpenState = [this] { return dbState; };
        m.udFileName->setValue(3);
        SaveProfile(m, QStringLiteral("Alpha"), 0);
        m.udFileName->setValue(5);
        SaveProfile(m, QStringLiteral("beta"), 0);
        m.udFileName->setValue(0);
        SaveProfile(m, QStringLiteral("Profile 0"), 0);
        m.RebuildProfilesMenu();
        m.setGeometry(50, 50, 1100, 700);
        m.show();
        QApplication::setActiveWindow(&m);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m));
    }

    // A press and release of the key at the control with the focus, as the
    // window system delivers them; with a code, as xkb gives it.
    static void Press(TfMain& m, int key, Qt::KeyboardModifiers shift, quint32 code = 0, const QString& text = {})
    {
        QWidget* target = m.focusWidget() != nullptr ? m.focusWidget() : &m;
        QKeyEvent press(QEvent::KeyPress, key, shift, code, 0, 0, text);
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, key, shift, code, 0, 0, text);
        QApplication::sendEvent(target, &release);
    }

    // "profiles" when the profiles window opened, "saved" when Profile 0
    // was saved with the file-name tolerance 7; each put back as it was.
    static QStringList ProfileOutcome(TfMain& m)
    {
        QStringList outcome;
        if (fProfiles != nullptr) {
            outcome << QStringLiteral("profiles");
            delete fProfiles;
        }
        if (StoredFileName(QStringLiteral("Profile 0")) == 7) {
            outcome << QStringLiteral("saved");
            m.udFileName->setValue(0);
            SaveProfile(m, QStringLiteral("Profile 0"));
        }
        return outcome;
    }

    std::uint64_t clock = 100000;
    int beeps = 0;
    int held = 0;
    std::int32_t dbState = 0;
    std::vector<sDelayedPost> posts;
};

TEST_F(MainKeysTest, EachKeyOnTheSearchPage)
{
    enum ePage { kSearch, kResults, kConfig, kAbout, kHelp };
    enum eSetup { kNone, kMuted, kCacheButtonOff, kDbNotReady, kNothingChecked, kCtrlHeld };
    struct sCase
    {
        const char* name;
        int key;
        Qt::KeyboardModifiers shift;
        quint32 code = 0;   // the xkb code, with xkb codes on
        const char* focus = "cbFileName";
        ePage page = kSearch;
        eSetup setup = kNone;
        int presses = 1;    // 1000 ms apart
        QString outcome;    // what happened, in a fixed order
    };
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    // Ctrl+U edits in a text control where the desktop binds it so.
    const bool ctrlUEdits = Bound(QKeySequence::DeleteCompleteLine, Qt::CTRL | Qt::Key_U);
    const sCase cases[] = {
        {"Ctrl+0 loads the first entry", Qt::Key_0, ctrl, 0, "cbFileName", kSearch, kNone, 1, "load Alpha"},
        {"Ctrl+1 of the keypad", Qt::Key_1, ctrl | Qt::KeypadModifier, 0, "cbFileName", kSearch, kNone, 1, "load beta"},
        {"Ctrl+Shift+1 acts as Ctrl+1", Qt::Key_1, ctrl | Qt::ShiftModifier, 0, "cbFileName", kSearch, kNone, 1, "load beta"},
        {"Shift+1 alone does nothing", Qt::Key_Exclam, Qt::ShiftModifier, 0, "cbFileName", kSearch, kNone, 1, ""},
        {"Ctrl+3 beyond the last entry", Qt::Key_3, ctrl, 0, "cbFileName", kSearch, kNone, 1, ""},
        {"xkb: Ctrl+Shift+1 on a US layout is '!'", Qt::Key_Exclam, ctrl | Qt::ShiftModifier, 10, "cbFileName", kSearch,
         kNone, 1, "load beta"},
        {"xkb: Ctrl+1 on a French layout is '&'", Qt::Key_Ampersand, ctrl, 10, "cbFileName", kSearch, kNone, 1,
         "load beta"},
        {"xkb: the top row's last key is 0", Qt::Key_Agrave, ctrl, 19, "cbFileName", kSearch, kNone, 1, "load Alpha"},
        {"xkb: a digit elsewhere is not the top row", Qt::Key_1, ctrl, 24, "cbFileName", kSearch, kNone, 1, ""},
        {"Ctrl+Alt+1 is the desktop's", Qt::Key_1, ctrl | Qt::AltModifier, 0, "cbFileName", kSearch, kNone, 1, ""},
        {"Ctrl+Super+1 is the desktop's", Qt::Key_1, ctrl | Qt::MetaModifier, 0, "cbFileName", kSearch, kNone, 1, ""},
        {"F3 starts with one worker a pool", Qt::Key_F3, none, 0, "cbFileName", kSearch, kNone, 1, "start single"},
        {"F4 starts as the button", Qt::Key_F4, none, 0, "cbFileName", kSearch, kNone, 1, "start"},
        {"F4 twice within 1500 ms starts one", Qt::Key_F4, none, 0, "cbFileName", kSearch, kNone, 2, "start"},
        {"F3 with Ctrl held starts nothing", Qt::Key_F3, ctrl, 0, "cbFileName", kSearch, kCtrlHeld, 1, ""},
        {"Ctrl+Del clears every cache", Qt::Key_Delete, ctrl, 0, "cbFileName", kSearch, kNone, 1,
         "beep cleared database pairs excluded"},
        {"Ctrl+Del without sound effects", Qt::Key_Delete, ctrl, 0, "cbFileName", kSearch, kMuted, 1,
         "cleared database pairs excluded"},
        {"Ctrl+Del while the button is disabled", Qt::Key_Delete, ctrl, 0, "cbFileName", kSearch, kCacheButtonOff, 1, ""},
        {"Ctrl+Del with the database not ready", Qt::Key_Delete, ctrl, 0, "cbFileName", kSearch, kDbNotReady, 1,
         "beep message cleared pairs excluded"},
        {"Del alone", Qt::Key_Delete, none, 0, "cbFileName", kSearch, kNone, 1, ""},
        {"Ctrl+P opens the profiles window", Qt::Key_P, ctrl, 0, "cbFileName", kSearch, kNone, 1, "profiles"},
        {"Ctrl+U saves the checked profile", Qt::Key_U, ctrl, 0, "cbFileName", kSearch, kNone, 1, "beep saved"},
        {"Ctrl+U with none checked saves nothing and says why", Qt::Key_U, ctrl, 0, "cbFileName", kSearch,
         kNothingChecked, 1, "beep message"},
        {"F5 reloads the tree", Qt::Key_F5, none, 0, "cbFileName", kSearch, kNone, 1, "reloaded"},
        {"Shift+F5 too", Qt::Key_F5, Qt::ShiftModifier, 0, "cbFileName", kSearch, kNone, 1, "reloaded"},
        {"F11, once however many controls pass it on", Qt::Key_F11, none, 0, "cbFileName", kSearch, kNone, 1,
         "maximized"},
        // A focused text control keeps its editing keys; the others act.
        {"Ctrl+Del in the path list edits only", Qt::Key_Delete, ctrl, 0, "mPathWildcards", kSearch, kNone, 1,
         "edited"},
        {"Ctrl+U in the mask list", Qt::Key_U, ctrl, 0, "cobFilenameWildcards", kSearch, kNone, 1,
         ctrlUEdits ? "edited" : "beep saved"},
        {"Ctrl+P in the path list", Qt::Key_P, ctrl, 0, "mPathWildcards", kSearch, kNone, 1, "profiles"},
        {"F5 in a number edit", Qt::Key_F5, none, 0, "eFileName", kSearch, kNone, 1, "reloaded"},
        {"Ctrl+0 in the date edit", Qt::Key_0, ctrl, 0, "leDateFrom", kSearch, kNone, 1, "load Alpha"},
        // Only on the search page.
        {"results page", Qt::Key_0, ctrl, 0, "cbFileName", kResults, kNone, 1, ""},
        {"configuration page", Qt::Key_F4, none, 0, "cbFileName", kConfig, kNone, 1, ""},
        {"about page", Qt::Key_F11, none, 0, "cbFileName", kAbout, kNone, 1, ""},
        {"help page", Qt::Key_P, ctrl, 0, "cbFileName", kHelp, kNone, 1, ""},
    };
    ASSERT_TRUE(Bound(QKeySequence::DeleteEndOfWord, Qt::CTRL | Qt::Key_Delete));

    TfMain m;
    Prepare(m);
    QWidget* const pages[] = {m.tsScanConfig, m.tsScanResult, m.tsParams, m.tsAbout, m.tsHelp};
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The start: Profile 0 checked, the page shown, the path list and the
        // mask list holding a word, three rows in the file grid.
        ASSERT_FALSE(m.LoadProfile(QStringLiteral("Profile 0")));
        m.mPathWildcards->setPlainText(QStringLiteral("*/keep/"));
        m.cobFilenameWildcards->setEditText(QStringLiteral("*.jpg"));
        m.leDateFrom->setText(QStringLiteral("02/01/2024"));
        m.leDateTo->setText(QStringLiteral("03/02/2024"));
        // Far from the last start request.
        clock += 10000;
        m.sgFiles->setRowCount(3);
        m.udFileName->setValue(7);
        // The rows of the edits in use.
        for (QAbstractButton* row : {static_cast<QAbstractButton*>(m.tsFilenameWildcards),
                                     static_cast<QAbstractButton*>(m.tsPathWildcards),
                                     static_cast<QAbstractButton*>(m.tsMinMaxFileDate),
                                     static_cast<QAbstractButton*>(m.cbFileName)})
            row->setChecked(true);
        m.XkbKeyCodes = c.code != 0;
        m.cbNoSoundEffects->setChecked(c.setup == kMuted);
        m.bClearCacheAll->setEnabled(c.setup != kCacheButtonOff);
        dbState = c.setup == kDbNotReady ? 1 : 0;
        held = c.setup == kCtrlHeld ? VK_CONTROL : 0;
        if (c.setup == kNothingChecked)
            m.miScanConfigDefault->trigger();
        const QString checkedBefore = GetCheckedProfileName(*m.miProfilesLoad);
        m.udFileName->setValue(7);
        QWidget* focus = m.findChild<QWidget*>(QString::fromLatin1(c.focus));
        ASSERT_NE(focus, nullptr);
        ShowPagesOf(focus);
        focus->setFocus();
        ASSERT_EQ(m.focusWidget(), focus);
        m.pcMain->setCurrentWidget(pages[c.page]);
        if (auto* memo = qobject_cast<QPlainTextEdit*>(focus))
            memo->moveCursor(QTextCursor::Start);
        const QString memoBefore = m.mPathWildcards->toPlainText();
        const QString masksBefore = m.cobFilenameWildcards->currentText();
        const int started = m.NumScansStarted;
        beeps = 0;
        shown.clear();
        testutil::TLogCapture log;

        for (int i = 0; i < c.presses; ++i) {
            clock += 1000;
            Press(m, c.key, c.shift, c.code);
        }

        QStringList outcome;
        const QString checked = GetCheckedProfileName(*m.miProfilesLoad);
        if (checked != checkedBefore)
            outcome << QStringLiteral("load ") + checked;
        // Each start logs its parameters, the number of workers among them.
        QStringList starts;
        for (const auto& [e, text] : log.EntriesOf(QStringLiteral("Main"))) {
            if (e.description == QLatin1String("Starting new scan"))
                starts << (text.contains(QRegularExpression(QStringLiteral("NumMaxThread:1(?!\\d)"))) ? QStringLiteral("start single")
                                                                            : QStringLiteral("start"));
        }
        EXPECT_EQ(starts.size(), m.NumScansStarted - started);
        outcome << starts;
        if (ScansManager->GetScanCount(true) > 0)
            ScansManager->CloseAll();
        if (beeps > 0)
            outcome << QStringLiteral("beep");
        if (!shown.empty())
            outcome << QStringLiteral("message");
        QStringList cleared;
        for (const auto& [e, text] : log.EntriesOf(QStringLiteral("Main"))) {
            if (e.description.contains(QLatin1String("erased")))
                cleared << (e.function == QLatin1String("ClearCacheDbLite")          ? QStringLiteral("database")
                            : e.function == QLatin1String("ClearCacheForceSimilarity") ? QStringLiteral("pairs")
                                                                                        : QStringLiteral("excluded"));
        }
        if (!cleared.isEmpty())
            outcome << QStringLiteral("cleared ") + cleared.join(u' ');
        outcome << ProfileOutcome(m);
        if (m.sgFiles->rowCount() == 1)
            outcome << QStringLiteral("reloaded");
        if (m.windowState() != Qt::WindowNoState) {
            outcome << (m.windowState() == Qt::WindowMaximized ? QStringLiteral("maximized") : QStringLiteral("other state"));
            m.showNormal();
        }
        if (m.mPathWildcards->toPlainText() != memoBefore || m.cobFilenameWildcards->currentText() != masksBefore) {
            // A profile loaded sets the lists' texts itself.
            if (checked == checkedBefore)
                outcome << QStringLiteral("edited");
        }
        EXPECT_EQ(outcome.join(u' ').toStdString(), c.outcome.toStdString());
    }
}

// A tap as the window system delivers it: Ctrl down, the key down, then
// the two up in either order within a few milliseconds. The key counts with
// the modifiers held when it went down, whichever comes up first; a key
// pressed before Ctrl is no shortcut. The profiles window that Ctrl+P opens
// closes with Escape from any of its controls.
TEST_F(MainKeysTest, AQuickTapCountsAsTheKeyWithCtrl)
{
    enum eOrder { kCtrlUpFirst, kKeyUpFirst, kKeyBeforeCtrl, kKeyClick };
    struct sCase
    {
        const char* name;
        int key;
        eOrder order;
        quint32 code;      // the xkb code, with xkb codes on
        const char* outcome;
    };
    const sCase cases[] = {
        {"Ctrl+P, Ctrl up first", Qt::Key_P, kCtrlUpFirst, 0, "profiles"},
        {"Ctrl+P, P up first", Qt::Key_P, kKeyUpFirst, 0, "profiles"},
        {"Ctrl+P by QTest's click", Qt::Key_P, kKeyClick, 0, "profiles"},
        {"Ctrl+1, Ctrl up first", Qt::Key_1, kCtrlUpFirst, 0, "load beta"},
        {"xkb: Ctrl+1, Ctrl up first", Qt::Key_1, kCtrlUpFirst, 10, "load beta"},
        {"Ctrl+0 by QTest's click", Qt::Key_0, kKeyClick, 0, "load Alpha"},
        {"Ctrl+U, Ctrl up first", Qt::Key_U, kCtrlUpFirst, 0, "saved"},
        {"P, then Ctrl while P is down", Qt::Key_P, kKeyBeforeCtrl, 0, ""},
    };
    TfMain m;
    Prepare(m);
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(m.LoadProfile(QStringLiteral("Profile 0")));
        m.udFileName->setValue(7);
        m.XkbKeyCodes = c.code != 0;
        m.cbFileName->setFocus();
        QWidget* focus = m.focusWidget();
        ASSERT_NE(focus, nullptr);
        const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
        const auto send = [&](QEvent::Type type, int key, Qt::KeyboardModifiers shift) {
            QKeyEvent event(type, key, shift, key == Qt::Key_Control ? 37 : c.code, 0, 0);
            QApplication::sendEvent(focus, &event);
        };
        switch (c.order) {
        case kCtrlUpFirst:
        case kKeyUpFirst:
            send(QEvent::KeyPress, Qt::Key_Control, ctrl);
            send(QEvent::KeyPress, c.key, ctrl);
            if (c.order == kCtrlUpFirst) {
                send(QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier);
                send(QEvent::KeyRelease, c.key, Qt::NoModifier);
            } else {
                send(QEvent::KeyRelease, c.key, ctrl);
                send(QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier);
            }
            break;
        case kKeyBeforeCtrl:
            send(QEvent::KeyPress, c.key, Qt::NoModifier);
            send(QEvent::KeyPress, Qt::Key_Control, ctrl);
            send(QEvent::KeyRelease, c.key, ctrl);
            send(QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier);
            break;
        case kKeyClick:
            QTest::keyClick(focus, Qt::Key(c.key), ctrl);
            break;
        }
        QStringList outcome;
        if (GetCheckedProfileName(*m.miProfilesLoad) != QLatin1String("Profile 0"))
            outcome << QStringLiteral("load ") + GetCheckedProfileName(*m.miProfilesLoad);
        outcome << ProfileOutcome(m);
        EXPECT_EQ(outcome.join(u' ').toStdString(), c.outcome);
    }

    // Escape closes the profiles window, whichever control has the focus.
    m.XkbKeyCodes = false;
    for (const char* control : {"cbxProfiles", "cbLoadDirs", "cbDefaultProfile", "bCreateNewProfile", "bOk"}) {
        SCOPED_TRACE(control);
        m.cbFileName->setFocus();
        QTest::keyClick(m.focusWidget(), Qt::Key_P, Qt::ControlModifier);
        ASSERT_NE(fProfiles, nullptr);
        QPointer<TfProfiles> form = fProfiles;
        QApplication::setActiveWindow(form);
        auto* target = form->findChild<QWidget*>(QLatin1String(control));
        ASSERT_NE(target, nullptr);
        target->setFocus();
        QTest::keyClick(target, Qt::Key_Escape);
        QApplication::processEvents();
        EXPECT_EQ(fProfiles, nullptr);
        EXPECT_TRUE(form.isNull() || !form->isVisible());
        delete form.data();
    }
}

// F11 cycles normal, maximised, full screen and normal; the ribbon hides
// and comes back as its option says.
TEST_F(MainKeysTest, F11CyclesThroughFullScreen)
{
    TfMain m;
    Prepare(m);
    for (const bool ribbon : {true, false}) {
        SCOPED_TRACE(ribbon ? "ribbon shown" : "ribbon hidden");
        m.cbRibbonVisible->setChecked(ribbon);
        m.SetRibbonVisible(ribbon);
        m.bStart->setFocus();
        const Qt::WindowStates states[] = {Qt::WindowMaximized, Qt::WindowFullScreen, Qt::WindowNoState};
        const bool ribbons[] = {false, false, ribbon};
        for (int i = 0; i < 3; ++i) {
            Press(m, Qt::Key_F11, Qt::NoModifier);
            EXPECT_EQ(m.windowState(), states[i]) << i;
            EXPECT_EQ(!m.pRibbon->isHidden(), ribbons[i]) << i;
        }
    }
}

// The starting tip is asked for after the pointer's second entry into its
// strip, and only then.
TEST_F(MainKeysTest, TheSecondEntryIntoTheStripAsksForTheStartingTip)
{
    TfMain m;
    Prepare(m);
    EXPECT_EQ(m.pbTipOnStarting1->size(), QSize(421, 4));
    const std::size_t expected[] = {0, 1, 1, 1};
    for (std::size_t entry = 0; entry < 4; ++entry) {
        QEnterEvent enter(QPointF(10, 2), QPointF(10, 2), QPointF(10, 2));
        QApplication::sendEvent(m.pbTipOnStarting1, &enter);
        EXPECT_EQ(posts.size(), expected[entry]) << entry;
    }
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].msg, WM_ShowTip);
    EXPECT_EQ(posts[0].wParam, 0u);
    EXPECT_EQ(posts[0].lParam, 0);
    EXPECT_EQ(posts[0].delayMs, 1000);
}

} // namespace
