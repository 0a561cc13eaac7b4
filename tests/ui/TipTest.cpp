// The tip window and when each of the five tips shows: the window's design
// and fitting, what closing it writes, the main window's countdowns on
// posted requests, and the user's path from the strip to switching the tip
// off.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QEnterEvent>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include "app/Lang.h"
#include "app/MsgDlg.h"
#include "common/MainWindowTest.h"
#include "common/MsgBoxThemeScope.h"
#include "common/UserFolders.h"
#include "lib/LibGenSysMessages.h"
#include "platform/Font.h"
#include "platform/WinMessages.h"
#include "scan/ScanMessages.h"
#include "startup/CommandLine.h"
#include "startup/Settings.h"
#include "themes/ThemeValues.h"
#include "ui/Main.h"
#include "ui/Tip.h"

namespace {

const auto* kUserFolders = ::testing::AddGlobalTestEnvironment(new testutil::TUserFoldersEnvironment);

// The tip windows open now.
std::vector<TfTip*> OpenTips()
{
    std::vector<TfTip*> tips;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* tip = dynamic_cast<TfTip*>(w); tip != nullptr && tip->isVisible())
            tips.push_back(tip);
    }
    return tips;
}

void CloseTips()
{
    for (TfTip* tip : OpenTips())
        tip->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

std::atomic<std::int32_t>* const kCounters[] = {&gSettings.TipOnStarting1, &gSettings.TipOn1stDoublon,
                                                &gSettings.TipMinMaxPanels, nullptr, &gSettings.TipClicTabSearch,
                                                &gSettings.TipMoveCell};

// The pages of the page controls above the control come forward.
void ShowPagesOf(QWidget* control)
{
    for (QWidget* w = control; w != nullptr; w = w->parentWidget()) {
        QWidget* stack = w->parentWidget();
        if (auto* tabs = stack != nullptr ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr)
            tabs->setCurrentWidget(w);
    }
}

class TipTest : public testutil::TMainWindowTest
{
protected:
    void SetUp() override
    {
        gCommandLineParams = TCommandLineParams();
        gSettings.NumMaxThreadsX32 = 24;
        RecordMessages();
        gLang = new TLang(dir.path(), QStringLiteral("<Quenlowe>"));
        gLang->SetLangSource(TLang::kLocalIfNotInDll);
        ResetTipCounters(true);
    }
    void TearDown() override
    {
        CloseTips();
        // Dormant again, as the other tests of the program find them.
        for (std::atomic<std::int32_t>* counter : kCounters) {
            if (counter != nullptr)
                *counter = 0;
        }
        delete gLang;
        gLang = nullptr;
    }

    // The main window on the test's delayed posts.
    std::unique_ptr<TfMain> Window()
    {
        auto m = std::make_unique<TfMain>();
        m->DelayedPost = [this](HWND, unsigned msg, WPARAM w, LPARAM, int delay) {
            posts.push_back({msg, int(w), delay});
        };
        m->cbShowHint->setChecked(true);
        m->pcMain->setCurrentWidget(m->tsScanConfig);
        return m;
    }

    // A request as the senders post it, delivered.
    static void Ask(TfMain& m, int tip)
    {
        PostMessage(m.Handle(), WM_ShowTip, WPARAM(tip), 0);
        QCoreApplication::sendPostedEvents();
    }

    struct sPost
    {
        unsigned msg;
        int tip;
        int delay;
    };
    std::vector<sPost> posts;
};

// The window as designed: places, texts, theme, the picture, the boxes of
// the targets given; a grab is kept beside the test's outputs.
TEST_F(TipTest, TheWindowAsDesigned)
{
    testutil::TMsgBoxThemeScope scope;
    gTheme.ColorMsgBoxTopBack = 0x0000C0;    // red (B G R)
    gTheme.ColorMsgBoxBottomBack = 0xC00000; // blue
    gTheme.ColorMsgBoxTopFont = 0x00FF00;
    gTheme.DefaultFont = ParseThemeFont(QStringLiteral("(Tahoma, 9, 0x00, 0x000000)"));
    struct sCase
    {
        int picture;
        bool counter;
        bool box;
    };
    const sCase cases[] = {{2, true, true}, {-1, true, false}, {0, false, true}, {-1, false, false}};
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.picture * 100 + c.counter * 10 + c.box);
        std::atomic<std::int32_t> counter{3};
        QCheckBox box;
        auto* tip = new TfTip(nullptr, 0, c.picture, c.box ? &box : nullptr, c.counter ? &counter : nullptr,
                              QStringLiteral("\tDid you know?\n\nA short tip."));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(tip));
        EXPECT_EQ(tip->objectName(), QStringLiteral("fTip"));
        EXPECT_TRUE(tip->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        EXPECT_FALSE(tip->isModal());
        EXPECT_EQ(tip->size(), QSize(623, 251));
        EXPECT_EQ(tip->pTop->geometry(), QRect(0, 0, 623, 185));
        EXPECT_EQ(tip->imIconTip->geometry(), QRect(5, 5, 47, 47));
        EXPECT_FALSE(tip->imIconTip->pixmap().isNull());
        EXPECT_EQ(tip->lInfo->pos(), QPoint(20, 37));
        EXPECT_TRUE(tip->lInfo->wordWrap());
        EXPECT_EQ(tip->lInfo->text(), QStringLiteral("\tDid you know?\n\nA short tip."));
        EXPECT_EQ(tip->imTip->isVisible(), c.picture != -1);
        EXPECT_EQ(tip->imTip->size(), QSize(160, 160));
        EXPECT_EQ(tip->imTip->x(), 432);
        EXPECT_EQ(tip->bOk->geometry(), QRect(16, 204, 97, 33));
        EXPECT_TRUE(tip->bOk->isDefault());
        EXPECT_EQ(tip->cbDoNotShowThisTipAgain->geometry(), QRect(127, 201, 378, 20));
        EXPECT_EQ(tip->cbShowDoNotShowAnyHintAgain->geometry(), QRect(127, 221, 378, 20));
        EXPECT_EQ(tip->cbDoNotShowThisTipAgain->isVisible(), c.counter);
        EXPECT_EQ(tip->cbShowDoNotShowAnyHintAgain->isVisible(), c.box);
        EXPECT_EQ(tip->windowTitle(), QStringLiteral("Tips"));
        EXPECT_EQ(tip->cbDoNotShowThisTipAgain->text(), QStringLiteral("Hide the tooltips"));
        EXPECT_EQ(tip->cbShowDoNotShowAnyHintAgain->text(), QStringLiteral("Hide all tooltips and advice"));
        EXPECT_EQ(tip->bOk->text(), QStringLiteral("OK"));
        EXPECT_EQ(tip->font().family(), QStringLiteral("Tahoma"));
        EXPECT_EQ(tip->lInfo->palette().color(QPalette::WindowText), ColorToQColor(0x00FF00));
        const QImage shot = tip->grab().toImage();
        EXPECT_EQ(shot.pixelColor(300, 180), ColorToQColor(0x0000C0)); // the panel, below the text
        EXPECT_EQ(shot.pixelColor(5, 245), ColorToQColor(0xC00000));   // the form, below OK
        if (c.picture != -1) {
            // The picture is drawn, centred in the panel's height.
            EXPECT_EQ(tip->imTip->y(), (185 - 160) / 2);
            EXPECT_NE(shot.pixelColor(tip->imTip->geometry().center()), ColorToQColor(0x0000C0));
        }
        if (c.picture == 2 && c.counter && c.box) {
            const QString outputs = QStringLiteral(QUENLOWE_BUILD_DIR) + QStringLiteral("/test-outputs");
            QDir().mkpath(outputs);
            shot.save(outputs + QStringLiteral("/tip-window.png"));
        }
        tip->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The text takes the width left of the picture, or of the form; the panel
// and the form grow so that 20 pixels stay below the text, and what sits at
// the bottom goes down with them.
TEST_F(TipTest, TheTextFitsThePanel)
{
    bool grew = false;
    bool kept = false;
    for (const int picture : {-1, 1}) {
        for (int lines = 1; lines <= 14; lines += 2) {
            SCOPED_TRACE(QStringLiteral("picture %1, %2 lines").arg(picture).arg(lines).toStdString());
            QStringList text;
            for (int i = 0; i < lines; ++i)
                text << QStringLiteral("A line of the tip.");
            auto* tip = new TfTip(nullptr, 0, picture, nullptr, nullptr, text.join(u'\n'));
            ASSERT_TRUE(QTest::qWaitForWindowExposed(tip));
            EXPECT_EQ(tip->lInfo->width(), (picture == -1 ? 623 : 432) - 20 - 15);
            EXPECT_GE(tip->lInfo->height(), tip->lInfo->heightForWidth(tip->lInfo->width()));
            const int below = tip->pTop->height() - tip->lInfo->y() - tip->lInfo->height();
            if (tip->pTop->height() == 185) {
                EXPECT_GE(below, 20);
                kept = true;
            } else {
                EXPECT_EQ(below, 20);
                grew = true;
            }
            EXPECT_EQ(tip->height() - tip->pTop->height(), 251 - 185);
            EXPECT_EQ(tip->bOk->y() - tip->pTop->height(), 204 - 185);
            EXPECT_EQ(tip->cbShowDoNotShowAnyHintAgain->y() - tip->pTop->height(), 221 - 185);
            EXPECT_EQ(tip->imTip->y(), (tip->pTop->height() - 160) / 2);
            tip->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    EXPECT_TRUE(grew);
    EXPECT_TRUE(kept);
}

// Closing by OK, Enter or the close box: this tip's box writes -1, the other
// box sets the main window's option to its opposite; without targets no
// setting changes.
TEST_F(TipTest, ClosingWritesWhatTheBoxesSay)
{
    enum eWay { kOk, kEnter, kCloseBox };
    struct sCase
    {
        eWay way;
        bool targets;
        bool notAgain;
        bool noHint;
        int counter;
        bool hints;
    };
    const sCase cases[] = {
        {kOk, true, true, false, -1, true},   {kEnter, true, false, false, 3, true},
        {kCloseBox, true, false, true, 3, false}, {kOk, true, true, true, -1, false},
        {kOk, false, true, true, 3, true},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(int(c.way) * 1000 + c.targets * 100 + c.notAgain * 10 + c.noHint);
        std::atomic<std::int32_t> counter{3};
        QCheckBox hints;
        hints.setChecked(true);
        auto* tip = new TfTip(nullptr, 0, -1, c.targets ? &hints : nullptr, c.targets ? &counter : nullptr,
                              QStringLiteral("Tip"));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(tip));
        tip->cbDoNotShowThisTipAgain->setChecked(c.notAgain);
        tip->cbShowDoNotShowAnyHintAgain->setChecked(c.noHint);
        if (c.way == kOk) {
            QTest::mouseClick(tip->bOk, Qt::LeftButton);
        } else if (c.way == kEnter) {
            tip->bOk->setFocus();
            QTest::keyClick(tip, Qt::Key_Return);
        } else {
            tip->close();
        }
        EXPECT_FALSE(tip->isVisible());
        EXPECT_EQ(counter.load(), c.counter);
        EXPECT_EQ(hints.isChecked(), c.hints);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The main window's countdowns, on requests posted as the senders post
// them.
TEST_F(TipTest, WhenATipShows)
{
    struct sCase
    {
        const char* name;
        int tip;
        int counter; // before
        bool hints;
        bool searchPage;
        int after;
        bool shown;
        int retries; // posts of itself again after 5000 ms
    };
    const sCase cases[] = {
        {"hints off change nothing", 2, 1, false, true, 1, false, 0},
        {"dormant", 1, 0, true, true, 0, false, 0},
        {"switched off", 4, -1, true, true, -1, false, 0},
        {"counting down", 5, 3, true, true, 2, false, 0},
        {"the last occasion shows it", 1, 1, true, true, 10, true, 0},
        {"tip 0 on the search page", 0, 1, true, true, 10, true, 0},
        {"tip 0 elsewhere waits", 0, 1, true, false, 1, false, 1},
        {"tip 0 elsewhere, switched off", 0, -1, true, false, -1, false, 0},
        {"tip 3 is none", 3, 1, true, true, 1, false, 0},
        {"tip 6 is none", 6, 1, true, true, 1, false, 0},
        {"tip 100 is none", 100, 1, true, true, 1, false, 0},
    };
    const int texts[] = {11910, 11911, 11912, 0, 11914, 11915};
    auto m = Window();
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        posts.clear();
        std::atomic<std::int32_t> spare{0};
        std::atomic<std::int32_t>& counter = c.tip <= 5 && kCounters[c.tip] != nullptr ? *kCounters[c.tip] : spare;
        // Tips 3, 6 and 100 borrow the counter of tip 2 to show that nothing moves.
        std::atomic<std::int32_t>& watched = &counter == &spare ? gSettings.TipMinMaxPanels : counter;
        watched = c.counter;
        m->cbShowHint->setChecked(c.hints);
        m->pcMain->setCurrentWidget(c.searchPage ? m->tsScanConfig : m->tsScanResult);
        Ask(*m, c.tip);
        EXPECT_EQ(watched.load(), c.after);
        const std::vector<TfTip*> tips = OpenTips();
        ASSERT_EQ(tips.size(), c.shown ? 1u : 0u);
        if (c.shown) {
            EXPECT_EQ(tips[0]->lInfo->text(), GetLangText(texts[c.tip]));
            EXPECT_TRUE(tips[0]->imTip->isVisible());
            EXPECT_TRUE(tips[0]->cbDoNotShowThisTipAgain->isVisible());
            EXPECT_TRUE(tips[0]->cbShowDoNotShowAnyHintAgain->isVisible());
        }
        ASSERT_EQ(posts.size(), std::size_t(c.retries));
        if (c.retries > 0) {
            EXPECT_EQ(posts[0].msg, WM_ShowTip);
            EXPECT_EQ(posts[0].tip, 0);
            EXPECT_EQ(posts[0].delay, 5000);
        }
        CloseTips();
        gSettings.TipMinMaxPanels = 7;
    }

    // Tip 4 names a result tab: "Result " with its blank.
    gSettings.TipClicTabSearch = 1;
    m->pcMain->setCurrentWidget(m->tsScanConfig);
    Ask(*m, 4);
    ASSERT_EQ(OpenTips().size(), 1u);
    EXPECT_TRUE(OpenTips()[0]->lInfo->text().contains(QStringLiteral("(Result ...)")));
    CloseTips();

    // Tip 0 waiting on the results page shows once the search page is in
    // front, at the request's next round.
    gSettings.TipOnStarting1 = 1;
    m->pcMain->setCurrentWidget(m->tsScanResult);
    posts.clear();
    Ask(*m, 0);
    Ask(*m, 0);
    EXPECT_EQ(posts.size(), 2u);
    EXPECT_TRUE(OpenTips().empty());
    m->pcMain->setCurrentWidget(m->tsScanConfig);
    Ask(*m, 0);
    EXPECT_EQ(OpenTips().size(), 1u);
    EXPECT_EQ(gSettings.TipOnStarting1.load(), 10);
}

// From the initial counts: tips 0 and 1 on their first occasion, tip 2 on
// the 7th, tip 4 on the 10th, tip 5 on the 15th, then every 10th; a tip
// switched off stays off until the user ticks the hints box with the mouse.
TEST_F(TipTest, TheOccasionsOnWhichEachTipShows)
{
    auto m = Window();
    ResetTipCounters(true);
    std::vector<int> shownAt[6];
    for (int occasion = 1; occasion <= 30; ++occasion) {
        for (const int tip : {0, 1, 2, 4, 5}) {
            Ask(*m, tip);
            if (!OpenTips().empty())
                shownAt[tip].push_back(occasion);
            CloseTips();
        }
    }
    EXPECT_EQ(shownAt[0], (std::vector<int>{1, 11, 21}));
    EXPECT_EQ(shownAt[1], (std::vector<int>{1, 11, 21}));
    EXPECT_EQ(shownAt[2], (std::vector<int>{7, 17, 27}));
    EXPECT_EQ(shownAt[4], (std::vector<int>{10, 20, 30}));
    EXPECT_EQ(shownAt[5], (std::vector<int>{15, 25}));

    gSettings.TipMinMaxPanels = -1;
    for (int occasion = 0; occasion < 12; ++occasion)
        Ask(*m, 2);
    EXPECT_EQ(gSettings.TipMinMaxPanels.load(), -1);
    EXPECT_TRUE(OpenTips().empty());

    // The user ticks the box again with the mouse: every counter starts over.
    m->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m.get()));
    ShowPagesOf(m->cbShowHint);
    m->cbShowHint->setChecked(false);
    QTest::mouseClick(m->cbShowHint, Qt::LeftButton, Qt::NoModifier, QPoint(8, m->cbShowHint->height() / 2));
    QCoreApplication::processEvents();
    ASSERT_TRUE(m->cbShowHint->isChecked());
    EXPECT_EQ(gSettings.TipMinMaxPanels.load(), 7);
}

// The user's path on the real window with fresh settings: the pointer
// enters the strip twice and tip 0 opens; "Hide the tooltips" and OK switch
// it off; a third entry shows nothing.
TEST_F(TipTest, TheStartingTipFromTheStripToOff)
{
    auto m = Window();
    m->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m.get()));
    const auto enter = [&] {
        QEnterEvent event(QPointF(10, 2), QPointF(10, 2), QPointF(10, 2));
        QApplication::sendEvent(m->pbTipOnStarting1, &event);
        // The delayed post, delivered.
        for (const sPost& p : posts)
            Ask(*m, p.tip);
        posts.clear();
    };
    enter();
    EXPECT_TRUE(OpenTips().empty());
    enter();
    ASSERT_EQ(OpenTips().size(), 1u);
    TfTip* tip = OpenTips()[0];
    EXPECT_EQ(tip->lInfo->text(), GetLangText(11910));
    QTest::mouseClick(tip->cbDoNotShowThisTipAgain, Qt::LeftButton, Qt::NoModifier,
                      QPoint(8, tip->cbDoNotShowThisTipAgain->height() / 2));
    ASSERT_TRUE(tip->cbDoNotShowThisTipAgain->isChecked());
    QTest::mouseClick(tip->bOk, Qt::LeftButton);
    EXPECT_EQ(gSettings.TipOnStarting1.load(), -1);
    EXPECT_TRUE(m->cbShowHint->isChecked());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    enter();
    Ask(*m, 0);
    EXPECT_TRUE(OpenTips().empty());
}

// A tip outlives the main window: closed afterwards, it writes its counter
// and leaves the gone window's box alone.
TEST_F(TipTest, ATipClosedAfterTheMainWindowTouchesNothingOfIt)
{
    auto m = Window();
    gSettings.TipOn1stDoublon = 1;
    Ask(*m, 1);
    ASSERT_EQ(OpenTips().size(), 1u);
    TfTip* tip = OpenTips()[0];
    m.reset();
    tip->cbDoNotShowThisTipAgain->setChecked(true);
    tip->cbShowDoNotShowAnyHintAgain->setChecked(true);
    QTest::mouseClick(tip->bOk, Qt::LeftButton);
    EXPECT_EQ(gSettings.TipOn1stDoublon.load(), -1);
    // The window freed the language manager.
    gLang = new TLang(dir.path(), QStringLiteral("<Quenlowe>"));
}

} // namespace
