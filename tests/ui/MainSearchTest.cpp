// A search for identical files from the main window, in process: a folder
// ticked in the source tree, Start pressed, the search followed to its end
// and its page closed, with the launcher entry on a private bus.

#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "app/MsgDlg.h"
#include "common/EventWait.h"
#include "common/FakeLogind.h"
#include "common/LauncherListener.h"
#include "common/LogCapture.h"
#include "common/MainWindowTest.h"
#include "common/OwnTexts.h"
#include "common/PrivateBus.h"
#include "common/RecordingOpener.h"
#include "common/TestUtil.h"
#include "common/UserFolders.h"
#include "lib/LibSpec.h"
#include "lib/StorageFolder.h"
#include "lib/TimerEx.h"
#include "platform/Color.h"
#include "platform/Logind.h"
#include "platform/Registry.h"
#include "results/ScanGrid.h"
#include "results/ScanGridController.h"
#include "results/ImageControl.h"
#include "results/ScanGridExport.h"
#include "results/ScanGridMenu.h"
#include "results/ScanPage.h"
#include "results/ScanTab.h"
#include "results/SelectItemsForm.h"
#include "widgets/PopupMenu.h"
#include "scan/GroupItems.h"
#include "scan/ScanItem.h"
#include "startup/CommandLine.h"
#include "scan/ScansManager.h"
#include "startup/Settings.h"
#include "themes/Themes.h"
#include "ui/FormMurvo.h"
#include "ui/Main.h"
#include "ui/MsgDlgForm.h"
#include "ui/TreeEx.h"

namespace {

const auto* kUserFolders = ::testing::AddGlobalTestEnvironment(new testutil::TUserFoldersEnvironment);

using MainSearchTest = testutil::TMainWindowTest;

bool ScanRunningStored()
{
    TRegistry reg(KEY_READ);
    reg.SetRootKey(HKEY_CURRENT_USER);
    return reg.OpenKeyReadOnly(GetRegistryKeyPath() + QStringLiteral("\\Crash"))
           && reg.ReadInteger(QStringLiteral("ScanRunning")) != 0;
}

// What the window shows at each step of the search, seen right after the
// window has heard of it (the window watches the search first).
class StepRecorder : public IScanObserver
{
public:
    explicit StepRecorder(TfMain& main) : main_(main) {}

    void OnScanStarted(TScan&) override { steps.push_back(Step("started")); }
    void OnScanStatus(TScan&, std::int32_t oldStatus, std::int32_t status) override
    {
        if (status == eSStatus::Ended && oldStatus != status)
            steps.push_back(Step("ended"));
    }

    std::vector<std::string> steps;

private:
    std::string Step(const char* name) const
    {
        const bool locked = !main_.bClearCacheAll->isEnabled() && !main_.bClearExcludedFiles->isEnabled()
                            && !main_.cbThemes->isEnabled();
        return std::string(name) + (locked ? " locked" : " unlocked")
               + (main_.ProgressTimer->Running() ? " timer" : "") + (ScanRunningStored() ? " running" : "");
    }
    TfMain& main_;
};

TEST_F(MainSearchTest, AnIdenticalFilesSearchFromStartToClose)
{
    gSettings.NumMaxThreadsX32 = 24;
    SetMsgDlgHandler([](const QString& text, int, int, int, QObject*) {
        ADD_FAILURE() << text.toStdString();
        return mrOk;
    });
    const QString folder = dir.filePath(QStringLiteral("photos"));
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const auto& [name, bytes] : {std::pair{"a.jpg", QByteArray(5000, 'x')}, std::pair{"b.jpg", QByteArray(5000, 'x')},
                                      std::pair{"c.jpg", QByteArray(5000, 'y')}}) {
        QFile file(folder + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    testutil::TPrivateBus bus;
    testutil::TFakeLogind logind(bus.Address());
    testutil::TLauncherListener listener(bus.Address());
    ASSERT_TRUE(listener.Listening());
    testutil::TLogCapture log;
    {
        TfMain m;
        m.DbOpenState = [] { return 0; };
        m.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m));
        m.SetScanMode(0);
        m.UpdateScanConfig();
        ASSERT_NE(m.TreeEx->CheckPath(folder), nullptr);
        // The system kept awake as a long search would have it.
        ASSERT_TRUE(logind.Registered());
        KeepSystemAwake(QStringLiteral("Searching"));
        ASSERT_TRUE(testutil::ProcessEventsUntil([] { return SystemAwakeHeld(); }, 10000));
        QTest::mouseClick(m.bStart, Qt::LeftButton);
        ASSERT_EQ(ScansManager->GetScanCount(true), 1);
        TScan* scan = ScansManager->GetScan(0);
        StepRecorder recorder(m);
        scan->AddObserver(&recorder);
        ASSERT_TRUE(testutil::ProcessEventsUntil([&] { return scan->IsFinished(true); }, 60000));
        for (int i = 0; i < 6; ++i)
            QCoreApplication::processEvents();
        EXPECT_EQ(recorder.steps, (std::vector<std::string>{"started locked timer running", "ended unlocked"}));
        // The last end let the lock go.
        EXPECT_FALSE(SystemAwakeHeld());
        EXPECT_TRUE(testutil::ProcessEventsUntil([&] { return logind.LockReleased(0); }, 10000));
        EXPECT_EQ(scan->Counts().GroupCount, 1);
        EXPECT_EQ(m.pcMain->currentWidget(), m.tsScanResult);
        // With a search the placeholder beside the results goes: the page
        // starts at the sheet's left edge. Its statistics wear the theme's
        // fonts, through the templates.
        EXPECT_FALSE(m.pScanEmptyLeft->isVisible());
        auto* page = dynamic_cast<TScanPage*>(scan->Page());
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->pScanResult->mapTo(m.tsScanResult, QPoint(0, 0)).x(), 0);
        for (const auto& [label, themeFont] : {std::pair{page->lNumFiles2ScanValue, &gTheme.StatsValuesFont},
                                               std::pair{page->lNumFiles2Scan, &gTheme.StatsDescFont},
                                               std::pair{page->lDurationFilesValue, &gTheme.StatsValuesFont}}) {
            EXPECT_EQ(label->palette().color(QPalette::WindowText), ColorToQColor(themeFont->Color))
                << label->objectName().toStdString();
            EXPECT_EQ(label->font().family(), themeFont->Name) << label->objectName().toStdString();
        }

        // The page's close: the taskbar back to 0.
        scan->RequestClose();
        ASSERT_TRUE(testutil::ProcessEventsUntil([] { return ScansManager->GetScanCount(true) == 0; }, 10000));
        EXPECT_EQ(m.pcMain->currentWidget(), m.tsScanConfig);
        // Without searches the results sheet shows its placeholder again.
        m.pcMain->setCurrentWidget(m.tsScanResult);
        EXPECT_TRUE(m.pScanEmptyLeft->isVisible());
    }
    ASSERT_TRUE(listener.Flush());

    // The log, in order: the start, the status, the end's banner.
    // (the banners' second line, the status's details).
    std::vector<QString> steps;
    for (const auto& [e, text] : log.EntriesOf(QStringLiteral("Main"))) {
        const QString details = testutil::DumpOf(text);
        if (e.description == QLatin1String("Starting new scan") || e.description == QLatin1String("Scan completed"))
            steps.push_back(e.description + QLatin1Char(' ') + details.section(QStringLiteral("\r\n"), 2, 2));
        else if (e.description == QLatin1String("Scan Change Status"))
            steps.push_back(e.description + QLatin1Char(' ') + details);
    }
    EXPECT_EQ(steps, (std::vector<QString>{"Starting new scan |\t         STARTING   SCAN   (1)            |",
                                           "Scan Change Status ScanId=1 eSStatus=6",
                                           "Scan completed |\t         SCAN   COMPLETED  (1)            |"}));

    // The launcher entry: hidden at the start, full at the end, hidden when
    // the page closed.
    std::vector<std::pair<bool, double>> bars;
    for (const auto& update : listener.Updates())
        bars.emplace_back(update.properties.value(QStringLiteral("progress-visible")).toBool(),
                          update.properties.value(QStringLiteral("progress")).toDouble());
    ASSERT_GE(bars.size(), 4u);
    EXPECT_FALSE(bars.front().first);
    EXPECT_EQ(bars[bars.size() - 3], std::pair(true, 1.0));
    EXPECT_FALSE(bars[bars.size() - 2].first);
    EXPECT_FALSE(bars.back().first); // the window's end
}

// A tree with two folders of the same content, "one" and "two" (a file and
// a subfolder's file each, under other names), and a file of its own.
void MakeTwinFolders(const QString& tree)
{
    for (const auto& [name, bytes] : {std::pair{"one/x", testutil::PseudoRandomBytes(6000, 7)},
                                      std::pair{"one/sub/y", testutil::PseudoRandomBytes(3000, 8)},
                                      std::pair{"two/renamed", testutil::PseudoRandomBytes(6000, 7)},
                                      std::pair{"two/s/other", testutil::PseudoRandomBytes(3000, 8)},
                                      std::pair{"lone", testutil::PseudoRandomBytes(100, 9)}}) {
        const QString path = tree + QLatin1Char('/') + QLatin1String(name);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
}

// The window shown, set to search for identical files.
void ShowForIdenticalFiles(TfMain& m)
{
    gSettings.NumMaxThreadsX32 = 24;
    m.DbOpenState = [] { return 0; };
    m.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&m));
    m.SetScanMode(0);
    m.UpdateScanConfig();
}

// A search of what the source tree has ticked, started from the window and
// followed to its end; its page, on the results sheet (null when a step
// failed, each step's failure reported).
TScanPage* SearchOfTheTicks(TfMain& m);

// The window shown, and a search for identical files of the tree started
// from it and followed to its end, as SearchOfTheTicks.
TScanPage* SearchOfTheTree(TfMain& m, const QString& tree)
{
    ShowForIdenticalFiles(m);
    EXPECT_NE(m.TreeEx->CheckPath(tree), nullptr);
    return SearchOfTheTicks(m);
}

TScanPage* SearchOfTheTicks(TfMain& m)
{
    const int before = ScansManager->GetScanCount(true);
    QTest::mouseClick(m.bStart, Qt::LeftButton);
    EXPECT_EQ(ScansManager->GetScanCount(true), before + 1);
    TScan* scan = ScansManager->GetScanCount(true) == before + 1 ? ScansManager->GetScan(before) : nullptr;
    if (scan == nullptr)
        return nullptr;
    // The status turns on the search's own thread before the window hears
    // of it. The end reaches every observer in one delivery, after every
    // batch before it: once this observer has heard it, so has the page.
    struct sEndHeard : IScanObserver
    {
        bool heard = false;
        void OnScanStatus(TScan&, std::int32_t, std::int32_t status) override
        {
            heard = heard || status == eSStatus::Ended;
        }
    } end;
    scan->AddObserver(&end);
    const bool ended = testutil::ProcessEventsUntil(
        [scan, &end] { return end.heard && scan->Status() == eSStatus::Ended && scan->Page() != nullptr; }, 60000);
    scan->RemoveObserver(&end);
    EXPECT_TRUE(ended);
    m.pcMain->setCurrentWidget(m.tsScanResult);
    return ended ? dynamic_cast<TScanPage*>(scan->Page()) : nullptr;
}

// A tree of two folders, each with a pair of identical files of its own.
void MakePairs(const QString& tree)
{
    for (const char* folder : {"/a", "/b"}) {
        ASSERT_TRUE(QDir().mkpath(tree + QLatin1String(folder)));
        const QByteArray bytes = testutil::PseudoRandomBytes(3000, folder[1]);
        for (const char* name : {"/one", "/two"}) {
            QFile file(tree + QLatin1String(folder) + QLatin1String(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        }
    }
}

// Every search's page closed.
void CloseSearches()
{
    for (int i = ScansManager->GetScanCount(true) - 1; i >= 0; --i)
        ScansManager->GetScan(i)->RequestClose();
    EXPECT_TRUE(testutil::ProcessEventsUntil([] { return ScansManager->GetScanCount(true) == 0; }, 10000));
}

// What is searched is what the source tree shows ticked, whichever folders
// are open: a folder ticked open is searched whole, its own files with it;
// a folder whose only subfolder alone is ticked shows a partial tick and,
// closed, gives that subfolder alone; a subfolder unticked in a ticked
// folder leaves the folder's own files and its other subfolders in, and
// ticked again gives the folder whole. Each folder of the tree holds a pair
// of identical files of its own.
TEST_F(MainSearchTest, ATickedFolderIsSearchedWholeOpenOrClosed)
{
    RecordMessages();
    const QString desktop = dir.filePath(QStringLiteral("Desktop"));
    int seed = 20;
    for (const char* folder : {"", "/Beta_backup", "/Kappa", "/Kappa/inner"}) {
        const QString path = desktop + QLatin1String(folder);
        ASSERT_TRUE(QDir().mkpath(path));
        const QByteArray bytes = testutil::PseudoRandomBytes(4000, ++seed);
        for (const char* name : {"/one", "/two"}) {
            QFile file(path + QLatin1String(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        }
    }
    const auto click = [](TfMain& m, const TTeRect& part) {
        const QPoint at((part.Left + part.Right) / 2, (part.Top + part.Bottom) / 2);
        m.sbDirs->ensureVisible(at.x(), at.y());
        QTest::mouseClick(m.pbDirs, Qt::LeftButton, Qt::NoModifier, at);
    };
    struct sCase
    {
        const char* what;
        const char* ticked;  // ticked with its check box, the way to it opened
        bool parent;         // its parent, not itself, then opened or closed with its arrow
        bool open;
        int state;           // the tick the folder shows
        int groups;
        const char* unticked = nullptr; // then unticked with its box
        bool again = false;             // and ticked again
    };
    const sCase cases[] = {
        {"Desktop ticked, closed", "", false, false, 1, 4},
        {"Desktop ticked, open", "", false, true, 1, 4},
        {"inner ticked alone, Kappa closed", "/Kappa/inner", true, false, 2, 1},
        {"Desktop ticked but Kappa", "", false, true, 2, 2, "/Kappa"},
        {"Desktop ticked, Kappa unticked and ticked again", "", false, true, 1, 4, "/Kappa", true},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        TfMain m;
        ShowForIdenticalFiles(m);
        // The way opened as a drop opens it, then the box clicked.
        TTeDir* node = m.TreeEx->CheckPath(desktop + QLatin1String(c.ticked));
        ASSERT_NE(node, nullptr);
        TTeDir* unticked = c.unticked != nullptr ? m.TreeEx->CheckPath(desktop + QLatin1String(c.unticked)) : nullptr;
        m.TreeEx->UncheckAll();
        m.TreeEx->Refresh(true);
        ASSERT_EQ(node->Layout.Check, 0);
        click(m, node->Layout.CheckRect);
        ASSERT_EQ(node->Layout.Check, 1);
        if (unticked != nullptr) {
            m.TreeEx->Refresh(true);
            click(m, unticked->Layout.CheckRect);
            ASSERT_EQ(unticked->Layout.Check, 0);
            if (c.again) {
                m.TreeEx->Refresh(true);
                click(m, unticked->Layout.CheckRect);
            }
        }
        TTeDir* folder = c.parent ? node->Parent : node;
        if ((folder->Layout.Expanded != 0) != c.open) {
            m.TreeEx->Refresh(true);
            click(m, folder->Layout.ArrowRect);
        }
        ASSERT_EQ(folder->Layout.Expanded != 0, c.open);
        EXPECT_EQ(folder->Layout.Check, c.state);

        TScanPage* page = SearchOfTheTicks(m);
        ASSERT_NE(page, nullptr);
        const TScan* scan = ScansManager->GetScan(0);
        EXPECT_EQ(scan->Counts().GroupCount, c.groups);
        EXPECT_EQ(scan->Counts().ItemCount, 2 * c.groups);
        CloseSearches();
    }
    EXPECT_TRUE(shown.empty());
}

// From the source tree, the keyboard reaches the results: Tab goes on to the
// results grid, which shows that it has the focus with a frame along its
// edge, and whose arrows start at the first card while no card is chosen,
// then go from card to card.
TEST_F(MainSearchTest, TabReachesTheGridWhoseArrowsStartAtTheFirstCard)
{
    RecordMessages();
    const QString tree = dir.filePath(QStringLiteral("Pairs"));
    MakePairs(tree);
    TfMain m;
    TScanPage* page = SearchOfTheTree(m, tree);
    ASSERT_NE(page, nullptr);
    TScanDrawGrid& grid = *page->dgScan;
    ASSERT_EQ(grid.Results().Groups().size(), 2u);
    QApplication::setActiveWindow(&m);
    m.sbDirs->setFocus(Qt::TabFocusReason);
    // The results sheet in front: the focus goes on from the tree's place.
    m.pcMain->setCurrentWidget(m.tsScanResult);
    for (int tab = 0; tab < 60 && QApplication::focusWidget() != &grid; ++tab) {
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus != nullptr ? focus : &m, Qt::Key_Tab);
    }
    ASSERT_EQ(QApplication::focusWidget(), &grid);
    // The dotted line two pixels inside the grid's edge, with the focus and
    // after a click elsewhere took it away.
    const auto edge = [&grid] {
        const QImage image = grid.grab().toImage();
        QList<QRgb> line;
        for (int x = 2; x < image.width() - 2; ++x)
            line << image.pixel(x, 2) << image.pixel(x, image.height() - 3);
        for (int y = 2; y < image.height() - 2; ++y)
            line << image.pixel(2, y) << image.pixel(image.width() - 3, y);
        return line;
    };
    const QList<QRgb> focused = edge();
    m.pcMain->tabBar()->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    const QList<QRgb> unfocused = edge();
    ASSERT_EQ(focused.size(), unfocused.size());
    qsizetype marked = 0;
    for (qsizetype i = 0; i < focused.size(); ++i)
        marked += focused[i] != unfocused[i] ? 1 : 0;
    // One pixel in three of the dotted frame.
    EXPECT_GT(marked, focused.size() / 4);
    grid.setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    ASSERT_TRUE(grid.Results().SelectedItems().empty());
    const auto chosen = [&grid] {
        const auto& selected = grid.Results().SelectedItems();
        return selected.size() == 1 ? selected.front() : nullptr;
    };
    const TScanItem* first = grid.Results().Groups().front()->items[0];
    QTest::keyClick(&grid, Qt::Key_Down);
    EXPECT_EQ(chosen(), first);
    QTest::keyClick(&grid, Qt::Key_Right);
    EXPECT_EQ(chosen(), grid.Results().Groups().front()->items[1]);
    QTest::keyClick(&grid, Qt::Key_Down);
    EXPECT_EQ(chosen(), grid.Results().Groups()[1]->items[1]);
    CloseSearches();
    EXPECT_TRUE(shown.empty());
}

// The window with two searches of a tree of pairs made at tree, the
// second's page shown, and no tips after them; their pages (null when a step
// failed).
std::pair<TScanPage*, TScanPage*> TwoSearchesOfPairs(TfMain& m, const QString& tree)
{
    MakePairs(tree);
    // No tip window comes to take the keys.
    m.cbShowHint->setChecked(false);
    TScanPage* first = SearchOfTheTree(m, tree);
    // A second press of Start is taken at once.
    m.LastStartTick = 0;
    TScanPage* second = first != nullptr ? SearchOfTheTicks(m) : nullptr;
    QApplication::setActiveWindow(&m);
    QApplication::processEvents();
    return {first, second};
}

// From start round the window's Tab stops back to it: each stop once, in
// order.
std::vector<QWidget*> TabRound(QWidget& start)
{
    start.setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    std::vector<QWidget*> stops;
    for (int i = 0; i < 400 && QApplication::focusWidget() != nullptr; ++i) {
        stops.push_back(QApplication::focusWidget());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QApplication::processEvents();
        if (QApplication::focusWidget() == &start)
            break;
    }
    return stops;
}

// True when the window shows that the control has the focus: what it shows
// with the focus there differs from what it shows with no focus, and the
// differences reach the control or a few pixels around it (a frame around a
// row that the control stands for holds the control).
bool ShowsFocusAt(QWidget& window, QWidget& control)
{
    control.setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    const QImage focused = window.grab().toImage();
    control.clearFocus();
    QApplication::processEvents();
    const QImage unfocused = window.grab().toImage().convertToFormat(focused.format());
    control.setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    if (focused.size() != unfocused.size())
        return false;
    // Row by row; within a row that differs, the pixels that do.
    QRect changed;
    const qsizetype rowBytes = qsizetype(focused.width()) * focused.depth() / 8;
    for (int y = 0; y < focused.height(); ++y) {
        if (std::memcmp(focused.constScanLine(y), unfocused.constScanLine(y), std::size_t(rowBytes)) == 0)
            continue;
        for (int x = 0; x < focused.width(); ++x)
            if (focused.pixel(x, y) != unfocused.pixel(x, y))
                changed |= QRect(x, y, 1, 1);
    }
    constexpr int kAround = 8;
    return changed.intersects(QRect(control.mapTo(&window, QPoint(0, 0)), control.size())
                                  .adjusted(-kAround, -kAround, kAround, kAround));
}

// A stop as a failure names it.
std::string StopName(const QWidget* stop)
{
    return stop->objectName().toStdString() + " (" + stop->metaObject()->className() + ")";
}

// The result pages' headers and their close buttons come after the main
// tabs, in the strip's order, each showing the focus: Left, Right, Home and
// End go from header to header choosing nothing, Space, Return or Enter
// shows a header's page (whose grid then takes the focus) and closes the
// search on its close button; the Menu key opens the header's menu below
// it. Ctrl+Tab and Ctrl+Shift+Tab go round the result pages from the page
// shown, as the other page controls of the window do round their pages;
// with one page left they go on to the main pages.
TEST_F(MainSearchTest, TheResultTabsAndTheirCloseButtonsAnswerTheKeyboard)
{
    RecordMessages();
    TfMain m;
    const auto [first, second] = TwoSearchesOfPairs(m, dir.filePath(QStringLiteral("Pairs")));
    ASSERT_NE(second, nullptr);
    TScanTab* const tab1 = first->ScanTab;
    TScanTab* const tab2 = second->ScanTab;
    const auto shownPage = [&m] { return m.ScanPages->GetSelectedScan(); };
    TScan* const scan1 = ScansManager->GetScan(0);
    TScan* const scan2 = ScansManager->GetScan(1);
    ASSERT_EQ(shownPage(), scan2);
    const auto key = [](Qt::Key k, Qt::KeyboardModifiers held = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), k, held);
        QApplication::processEvents();
    };

    // The main tabs, the strip, then the page shown.
    const std::vector<QWidget*> stops = TabRound(*m.pcMain->tabBar());
    ASSERT_GE(stops.size(), 6u);
    EXPECT_EQ(std::vector<QWidget*>(stops.begin(), stops.begin() + 5),
              (std::vector<QWidget*>{m.pcMain->tabBar(), tab1, tab1->imTabClose, tab2, tab2->imTabClose}));
    EXPECT_TRUE(second->pScanResult->isAncestorOf(stops[5])) << StopName(stops[5]);
    for (QWidget* stop : std::initializer_list<QWidget*>{tab1, tab1->imTabClose, tab2, tab2->imTabClose})
        EXPECT_TRUE(ShowsFocusAt(m, *stop)) << StopName(stop);

    // From header to header.
    tab1->setFocus(Qt::TabFocusReason);
    const std::pair<Qt::Key, QWidget*> moves[] = {
        {Qt::Key_Right, tab2}, {Qt::Key_Right, tab2}, {Qt::Key_Left, tab1},
        {Qt::Key_Left, tab1},  {Qt::Key_End, tab2},   {Qt::Key_Home, tab1},
    };
    for (const auto& [k, to] : moves) {
        key(k);
        EXPECT_EQ(QApplication::focusWidget(), to) << k;
    }
    EXPECT_EQ(shownPage(), scan2);
    // The keys that choose, each from the header that has the focus.
    const std::pair<Qt::Key, TScanTab*> choices[] = {
        {Qt::Key_Space, tab1}, {Qt::Key_Return, tab2}, {Qt::Key_Enter, tab1}};
    for (const auto& [k, tab] : choices) {
        tab->setFocus(Qt::TabFocusReason);
        key(k);
        EXPECT_EQ(shownPage(), tab->OwnerScan) << k;
        EXPECT_TRUE(tab->Selected);
        ASSERT_TRUE(testutil::ProcessEventsUntil(
            [&] { return QApplication::focusWidget() == dynamic_cast<TScanPage*>(tab->OwnerScan->Page())->dgScan; },
            5000));
    }

    // Ctrl+Tab round the pages, from the grid; the main pages stay.
    const std::pair<Qt::KeyboardModifiers, TScan*> rounds[] = {
        {Qt::ControlModifier, scan2},
        {Qt::ControlModifier, scan1},
        {Qt::ControlModifier | Qt::ShiftModifier, scan2},
        {Qt::ControlModifier | Qt::ShiftModifier, scan1},
    };
    for (const auto& [held, to] : rounds) {
        key(held.testFlag(Qt::ShiftModifier) ? Qt::Key_Backtab : Qt::Key_Tab, held);
        EXPECT_EQ(shownPage(), to);
        EXPECT_EQ(m.pcMain->currentWidget(), m.tsScanResult);
    }

    // The Menu key's menu, below the header.
    QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(0, 0), tab2->mapToGlobal(QPoint(0, 0)));
    QApplication::sendEvent(tab2, &menuKey);
    ASSERT_TRUE(tab2->pmTab->isVisible());
    EXPECT_EQ(tab2->pmTab->pos(), tab2->mapToGlobal(QPoint(0, tab2->height())));
    tab2->pmTab->close();
    QApplication::processEvents();
    QApplication::setActiveWindow(&m);

    // The close buttons: the first search goes, its neighbour's page shows.
    tab1->imTabClose->setFocus(Qt::TabFocusReason);
    key(Qt::Key_Space);
    ASSERT_TRUE(testutil::ProcessEventsUntil([] { return ScansManager->GetScanCount(true) == 1; }, 5000));
    EXPECT_EQ(shownPage(), scan2);
    // One page: Ctrl+Tab is the main pages' again.
    ASSERT_TRUE(testutil::ProcessEventsUntil([&] { return QApplication::focusWidget() == second->dgScan; }, 5000));
    key(Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_NE(m.pcMain->currentWidget(), m.tsScanResult);
    m.pcMain->setCurrentWidget(m.tsScanResult);
    tab2->imTabClose->setFocus(Qt::TabFocusReason);
    key(Qt::Key_Return);
    ASSERT_TRUE(testutil::ProcessEventsUntil([] { return ScansManager->GetScanCount(true) == 0; }, 5000));
    EXPECT_EQ(m.pcMain->currentWidget(), m.tsScanConfig);
    EXPECT_TRUE(shown.empty());
}

// The window's keyboard table: on each sheet of the main window, with two
// searches' pages open, and on both pages of the selection assistant, Tab
// goes round the controls that take the focus, and each shows that it has
// it.
TEST_F(MainSearchTest, EveryTabStopShowsItsFocus)
{
    RecordMessages();
    TfMain m;
    m.resize(1000, 720);
    const auto [first, second] = TwoSearchesOfPairs(m, dir.filePath(QStringLiteral("Pairs")));
    ASSERT_NE(second, nullptr);
    m.cbShowParamsExpert->setChecked(true);
    std::vector<std::string> blind;
    std::set<QWidget*> seen;
    // Round the stops from the tab bar given; each seen once.
    const auto check = [&](QWidget& window, QWidget& start) {
        for (QWidget* stop : TabRound(start)) {
            if (!seen.insert(stop).second)
                continue;
            if (!ShowsFocusAt(window, *stop))
                blind.push_back(StopName(stop));
        }
    };
    // Each sheet of a page control in turn, then what holds it.
    const std::function<void(QTabWidget&)> sheets = [&](QTabWidget& tabs) {
        for (int i = 0; i < tabs.count(); ++i) {
            if (!tabs.isTabVisible(i))
                continue;
            tabs.setCurrentIndex(i);
            QApplication::processEvents();
            for (auto* inner : tabs.widget(i)->findChildren<QTabWidget*>())
                if (inner->isVisible())
                    sheets(*inner);
            check(m, *m.pcMain->tabBar());
        }
    };
    sheets(*m.pcMain);
    // The search page's sheets again in the other kind of modes, whose
    // criteria sheets differ.
    m.SetScanMode(1);
    m.UpdateScanConfig();
    m.pcMain->setCurrentWidget(m.tsScanConfig);
    sheets(*m.pcConfig);
    // Every part of the strip was seen, and the grid of the page shown.
    for (QWidget* stop : std::initializer_list<QWidget*>{first->ScanTab.data(), first->ScanTab->imTabClose,
                                                         second->ScanTab.data(), second->ScanTab->imTabClose,
                                                         second->dgScan})
        EXPECT_TRUE(seen.count(stop) == 1) << StopName(stop);
    // The selection assistant, from the grid's key.
    m.pcMain->setCurrentWidget(m.tsScanResult);
    second->dgScan->setFocus(Qt::TabFocusReason);
    QTest::keyClick(second->dgScan, Qt::Key_S, Qt::ShiftModifier);
    QApplication::processEvents();
    TfSelectItems* assistant = second->dgScan->Controller().SelectItemsForm();
    ASSERT_NE(assistant, nullptr);
    QApplication::setActiveWindow(assistant);
    QApplication::processEvents();
    // A switch clicked in the window just shown shows its focus.
    QTest::mouseClick(assistant->tsSelectFilename, Qt::LeftButton);
    EXPECT_EQ(QApplication::focusWidget(), assistant->tsSelectFilename);
    EXPECT_TRUE(ShowsFocusAt(*assistant, *assistant->tsSelectFilename));
    for (int i = 0; i < assistant->pcSelect->count(); ++i) {
        assistant->pcSelect->setCurrentIndex(i);
        QApplication::processEvents();
        check(*assistant, *assistant->pcSelect->tabBar());
    }
    for (QWidget* stop : std::initializer_list<QWidget*>{assistant->tsSelectFilename, assistant->tsSelectInDir,
                                                         assistant->tsSelectSize})
        EXPECT_TRUE(seen.count(stop) == 1) << StopName(stop);
    assistant->close();
    EXPECT_TRUE(blind.empty()) << ::testing::PrintToString(blind);
    CloseSearches();
}

// Duplicate folders reach the page's grid and the automation's export. A
// search started with a profile asks for the folder search: the page
// presses its folders button, the folder group comes to the top of the grid
// with its statistics, and Export0 holds its folders beside the files.
// The user's button then hides the group and shows it again.
TEST_F(MainSearchTest, DuplicateFoldersReachTheGridAndTheExport)
{
    gSettings.NumMaxThreadsX32 = 24;
    SetMsgDlgHandler([](const QString& text, int, int, int, QObject*) {
        ADD_FAILURE() << text.toStdString();
        return mrOk;
    });
    const QString tree = dir.filePath(QStringLiteral("tree"));
    ASSERT_NO_FATAL_FAILURE(MakeTwinFolders(tree));
    const QString csv = dir.filePath(QStringLiteral("all.csv"));
    gCommandLineParams = TCommandLineParams();
    // The first start's own profile, which loads.
    gCommandLineParams.Profile = QStringLiteral("Profile 0");
    gCommandLineParams.SearchDuplFolders = true;
    gCommandLineParams.Export0 = csv;
    {
        TfMain m;
        m.DbOpenState = [] { return 0; };
        m.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m));
        m.SetScanMode(0);
        m.UpdateScanConfig();
        ASSERT_NE(m.TreeEx->CheckPath(tree), nullptr);
        QTest::mouseClick(m.bStart, Qt::LeftButton);
        ASSERT_EQ(ScansManager->GetScanCount(true), 1);
        TScan* scan = ScansManager->GetScan(0);
        ASSERT_TRUE(testutil::ProcessEventsUntil([] { return gCommandLineParams.AutomationDone; }, 60000));
        auto* page = dynamic_cast<TScanPage*>(scan->Page());
        ASSERT_NE(page, nullptr);
        // The automation's press turned the button, up at first, down.
        EXPECT_TRUE(page->sbFilterFolders->isChecked());
        EXPECT_EQ(gCommandLineParams.RunFailure, 0);

        // The folder group first, its two folders, then the two file groups.
        const auto kinds = [page] {
            std::vector<int> out;
            for (const TGroupItems* group : page->dgScan->Results().Groups())
                out.push_back(group->Kind);
            return out;
        };
        ASSERT_EQ(kinds(), (std::vector<int>{2, 0, 0}));
        QStringList folders;
        for (const TScanItem* item : page->dgScan->Results().Groups().front()->items)
            folders << item->GetItemPathFilename();
        folders.sort();
        EXPECT_EQ(folders, (QStringList{tree + QStringLiteral("/one"), tree + QStringLiteral("/two")}));
        EXPECT_EQ(page->dgScan->RowCount(), 4);
        EXPECT_TRUE(page->pcStats->isTabVisible(page->pcStats->indexOf(page->tsStatsFolders)));
        EXPECT_EQ(page->lNumGroupsFoldersValue->text(), QStringLiteral("1"));

        // Export0: every visible item, the folders in group 1.
        QFile file(csv);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        ASSERT_TRUE(bytes.startsWith("\xFF\xFE"));
        const QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2),
                                                (bytes.size() - 2) / 2);
        const QString separator = CsvSeparatorFromText(m.ResultsOptions().CsvSeparatorText);
        std::map<QString, QString> groupOf; // path below the tree -> group number
        for (const QString& line : text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts).mid(1)) {
            const QStringList fields = line.split(separator);
            ASSERT_GE(fields.size(), 3) << line.toStdString();
            groupOf[fields[1].mid(tree.size()) + u'/' + fields[2]] = fields[0];
        }
        ASSERT_EQ(groupOf.size(), 6u);
        EXPECT_EQ(groupOf["/one"], QStringLiteral("1"));
        EXPECT_EQ(groupOf["/two"], QStringLiteral("1"));
        EXPECT_EQ(groupOf["/one/x"], groupOf["/two/renamed"]);
        EXPECT_EQ(groupOf["/one/sub/y"], groupOf["/two/s/other"]);
        EXPECT_EQ((std::set<QString>{groupOf["/one/x"], groupOf["/one/sub/y"]}),
                  (std::set<QString>{QStringLiteral("2"), QStringLiteral("3")}));

        // The user's button from now on: down shows the folder group, up
        // hides it.
        for (const bool down : {false, true, false}) {
            QTest::mouseClick(page->sbFilterFolders, Qt::LeftButton);
            EXPECT_EQ(page->sbFilterFolders->isChecked(), down);
            EXPECT_EQ(kinds(), (down ? std::vector<int>{2, 0, 0} : std::vector<int>{0, 0}));
        }
    }
    gCommandLineParams = TCommandLineParams();
    SetMsgDlgHandler({});
}

// The user's own search of a tree with duplicate folders: the folders button
// starts up with no folder group shown or counted; each press turns it and
// the grid and the counters follow at once (the first press searches the
// folders). With the files hidden too, the grid shows no empty group row.
TEST_F(MainSearchTest, TheFoldersButtonAndTheGridAgreeAtEveryPress)
{
    SetMsgDlgHandler([](const QString& text, int, int, int, QObject*) {
        ADD_FAILURE() << text.toStdString();
        return mrOk;
    });
    const QString tree = dir.filePath(QStringLiteral("tree"));
    ASSERT_NO_FATAL_FAILURE(MakeTwinFolders(tree));
    gCommandLineParams = TCommandLineParams();
    TfMain m;
    TScanPage* page = SearchOfTheTree(m, tree);
    ASSERT_NE(page, nullptr);
    TScan* scan = ScansManager->GetScan(0);
    const auto idle = [scan, page, &m] {
        return scan->Status() == eSStatus::Ended && page->sbFilterFolders->isEnabled() && m.isEnabled();
    };
    const auto kinds = [page] {
        std::vector<int> out;
        for (const TGroupItems* group : page->dgScan->Results().Groups())
            out.push_back(group->Kind);
        return out;
    };
    const auto counters = [page] {
        return page->lNumGroupsFilesValue->text() + u'/' + page->lNumFilesDuplValue->text() + u'/'
               + page->lVolumeFilesDuplValue->text();
    };
    EXPECT_FALSE(page->sbFilterFolders->isChecked());
    EXPECT_EQ(kinds(), (std::vector<int>{0, 0}));
    const QString filesOnly = counters();
    EXPECT_TRUE(filesOnly.startsWith(QStringLiteral("2/"))) << filesOnly.toStdString();

    QString withFolders;
    for (const bool down : {true, false, true}) {
        SCOPED_TRACE(down ? "down" : "up");
        QTest::mouseClick(page->sbFilterFolders, Qt::LeftButton);
        ASSERT_TRUE(testutil::ProcessEventsUntil(idle, 60000));
        EXPECT_EQ(page->sbFilterFolders->isChecked(), down);
        EXPECT_EQ(kinds(), (down ? std::vector<int>{2, 0, 0} : std::vector<int>{0, 0}));
        if (!down) {
            EXPECT_EQ(counters(), filesOnly);
        } else if (withFolders.isEmpty()) {
            withFolders = counters();
            EXPECT_TRUE(withFolders.startsWith(QStringLiteral("3/"))) << withFolders.toStdString();
        } else {
            EXPECT_EQ(counters(), withFolders);
        }
    }

    // The files hidden, then the folders: no group, and the one row the
    // grid keeps is drawn as the grid's background, lines and all.
    QTest::mouseClick(page->sbFilterFiles, Qt::LeftButton);
    EXPECT_EQ(kinds(), (std::vector<int>{2}));
    QTest::mouseClick(page->sbFilterFolders, Qt::LeftButton);
    EXPECT_TRUE(kinds().empty());
    TScanDrawGrid& grid = *page->dgScan;
    grid.resize(600, 400);
    const QImage shown = grid.viewport()->grab().toImage();
    // The row and its lines; under the group column's header its line too.
    const int line = grid.GridLineWidth();
    const QRect row(0, grid.RowHeight(0) + line, shown.width(), grid.RowHeight(1) + line);
    const QRect underHeader(0, grid.RowHeight(0), grid.ColWidth(0), line);
    const QColor background = grid.Color();
    int others = 0;
    for (const QRect& area : {row, underHeader})
        for (int y = area.top(); y <= area.bottom() && y < shown.height(); ++y)
            for (int x = area.left(); x <= area.right() && x < shown.width(); ++x)
                others += shown.pixelColor(x, y).rgb() != background.rgb() ? 1 : 0;
    EXPECT_EQ(others, 0);

    CloseSearches();
    SetMsgDlgHandler({});
}

// A card that nothing on the desktop opens: the double click, "Open" and
// the selection's "Open" each tell the user, naming the file (the
// selection's once, for its first such file).
TEST_F(MainSearchTest, ACardThatNothingOpensSaysSo)
{
    const QString tree = dir.filePath(QStringLiteral("tree"));
    ASSERT_NO_FATAL_FAILURE(MakeTwinFolders(tree));
    gCommandLineParams = TCommandLineParams();
    testutil::TRecordingOpener opener;
    opener.succeed = false;
    SetShellOpener(&opener);
    TfMain m;
    // After the window, which frees the language manager with itself.
    testutil::TOwnTexts texts;
    TScanPage* page = SearchOfTheTree(m, tree);
    ASSERT_NE(page, nullptr);
    TScanDrawGrid& grid = *page->dgScan;
    grid.resize(800, 500);
    RecordMessages();
    const QPoint card = grid.CellRect(1, 1).center();
    TScanItem* item = grid.GetItemAt(1, 1);
    ASSERT_NE(item, nullptr);
    const QString said = QStringLiteral("No program is set to open \"%1\".").arg(item->GetDisplayPath());

    QTest::mousePress(grid.viewport(), Qt::LeftButton, {}, card);
    QTest::mouseRelease(grid.viewport(), Qt::LeftButton, {}, card);
    QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, card);
    QTest::mouseRelease(grid.viewport(), Qt::LeftButton, {}, card);
    grid.Controller().Menu().Find("miOpen")->trigger();
    grid.Results().UnselectAll();
    grid.Results().SelectItem(grid.GetItemAt(1, 1));
    grid.Results().SelectItem(grid.GetItemAt(2, 1));
    grid.Controller().Menu().Find("miSelOpen")->trigger();
    EXPECT_EQ(opener.documents.size(), 4);
    ASSERT_EQ(shown.size(), 3u);
    for (const testutil::sShownMessage& message : shown) {
        EXPECT_EQ(message.text, said);
        EXPECT_EQ(message.kind, int(eMsgDlgKind::Warning));
    }
    SetShellOpener(nullptr);
    CloseSearches();
}

// The delete question says where the files go: the Trash for the grid's
// Delete key and menu entry, "permanently" without the Trash; answered No,
// nothing goes. Its dialog labels the list of the remembered answer.
TEST_F(MainSearchTest, TheDeleteQuestionSaysWhereTheFilesGo)
{
    const QString tree = dir.filePath(QStringLiteral("tree"));
    ASSERT_NO_FATAL_FAILURE(MakeTwinFolders(tree));
    gCommandLineParams = TCommandLineParams();
    TfMain m;
    // After the window, which frees the language manager with itself.
    testutil::TOwnTexts texts;
    TScanPage* page = SearchOfTheTree(m, tree);
    ASSERT_NE(page, nullptr);
    TScanDrawGrid& grid = *page->dgScan;
    RecordMessages();
    answer = mrNo;
    struct sCase
    {
        const char* name;
        std::function<void()> ask;
        const char* question;
    };
    const sCase cases[] = {
        {"the Delete key", [&grid] { QTest::keyClick(&grid, Qt::Key_Delete); },
         "Do you really want to move the selected files to the Trash?"},
        {"the menu entry", [&grid] { grid.Controller().Menu().Find("miSelDeleteFiles")->trigger(); },
         "Do you really want to move the selected files to the Trash?"},
        {"without the Trash", [&grid] { grid.Controller().DeleteSelectedItems(false, false); },
         "Do you really want to delete the selected files permanently?"},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        shown.clear();
        grid.Results().UnselectAll();
        TScanItem* item = grid.GetItemAt(2, 1);
        ASSERT_NE(item, nullptr);
        grid.Results().SelectItem(item);
        grid.setFocus();
        c.ask();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].text, QString::fromUtf8(c.question));
        EXPECT_TRUE(QFile::exists(item->GetItemPathFilename()));
    }

    // The dialog that asks it: the list of the remembered answer has its
    // label before it, whole, on its line.
    TfMsgDlg asked(&m, shown[0].text, eMsgDlgKind::Confirmation, -1, -1, m.cbConfirmRemoveDupl);
    QLabel* label = asked.lQuestionAlways;
    ASSERT_TRUE(label->isVisibleTo(&asked));
    EXPECT_EQ(label->text(), QStringLiteral("For this question:"));
    EXPECT_EQ(label->buddy(), asked.cbQuestionAlways);
    EXPECT_LE(label->sizeHint().width(), label->width());
    EXPECT_LE(label->geometry().right(), asked.cbQuestionAlways->x());
    EXPECT_GE(label->geometry().bottom(), asked.cbQuestionAlways->y());
    EXPECT_LE(label->y(), asked.cbQuestionAlways->geometry().bottom());
    EXPECT_TRUE(asked.rect().contains(asked.cbQuestionAlways->geometry()));

    CloseSearches();
}

// On a fresh account the program's own storage folder does not exist yet:
// the first move to it makes it, marked as the program's, and moves the
// file there. A folder of the user's that is missing is said to be missing,
// in the tab's caption without the blanks around it, and is never made.
TEST_F(MainSearchTest, TheFirstMoveToTheStorageFolderMakesIt)
{
    const QString tree = dir.filePath(QStringLiteral("tree"));
    ASSERT_NO_FATAL_FAILURE(MakeTwinFolders(tree));
    gCommandLineParams = TCommandLineParams();
    const QString storage = GetStorageDir();
    ASSERT_TRUE(QDir(storage).removeRecursively());
    TfMain m;
    testutil::TOwnTexts texts;
    // The captions in the program's own texts, the tabs' among them.
    m.ApplyTexts();
    ASSERT_EQ(m.eTrash->text(), storage);
    TScanPage* page = SearchOfTheTree(m, tree);
    ASSERT_NE(page, nullptr);
    TScanDrawGrid& grid = *page->dgScan;
    RecordMessages();
    answer = mrYes;
    TScanItem* item = grid.GetItemAt(2, 1);
    ASSERT_NE(item, nullptr);
    const QString moved = item->GetItemPathFilename();
    grid.Results().UnselectAll();
    grid.Results().SelectItem(item);
    grid.setFocus();
    QTest::keyClick(&grid, Qt::Key_M, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(testutil::ProcessEventsUntil([&] { return !grid.Results().IsJobRunning(); }, 20000));
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].text, QStringLiteral("Do you really want to move the selected files to the storage folder?"));
    EXPECT_EQ(shown[1].text, QStringLiteral("Operation successfully terminated."));
    EXPECT_TRUE(IsStorageFolderMarked(storage));
    EXPECT_FALSE(QFile::exists(moved));
    EXPECT_TRUE(QFile::exists(storage + moved));
    EXPECT_EQ(CountStorageFiles(storage), 1);

    // A folder the user typed, missing.
    const QString gone = dir.filePath(QStringLiteral("gone"));
    m.pcMain->setCurrentWidget(m.tsParams);
    m.pcParams->setCurrentWidget(m.tsParamsAdvanced);
    m.eTrash->setFocus();
    m.eTrash->selectAll();
    QTest::keyClicks(m.eTrash, gone);
    QTest::keyClick(m.eTrash, Qt::Key_Return);
    ASSERT_EQ(m.eTrash->text(), gone);
    m.pcMain->setCurrentWidget(m.tsScanResult);
    shown.clear();
    TScanItem* other = grid.GetItemAt(2, 2) != nullptr ? grid.GetItemAt(2, 2) : grid.GetItemAt(1, 1);
    ASSERT_NE(other, nullptr);
    grid.Results().UnselectAll();
    grid.Results().SelectItem(other);
    grid.setFocus();
    QTest::keyClick(&grid, Qt::Key_M, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].text.toStdString(),
              "Impossible to find the storage folder.\r\n\r\nCheck its location in the tab Advanced.");
    EXPECT_EQ(shown[1].kind, int(eMsgDlgKind::Warning));
    EXPECT_FALSE(QFileInfo::exists(gone));
    EXPECT_TRUE(QFile::exists(other->GetItemPathFilename()));
    CloseSearches();
}

// A tree of twin folders (see MakeTwinFolders) and three more pairs of
// identical files beside them, of different sizes.
void MakeTwinFoldersAndPairs(const QString& tree)
{
    MakeTwinFolders(tree);
    for (int pair = 1; pair <= 3; ++pair)
        for (const char* side : {"a", "b"}) {
            QFile file(tree + QStringLiteral("/pair%1%2").arg(pair).arg(QLatin1String(side)));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(testutil::PseudoRandomBytes(std::size_t(1000 * pair), std::uint64_t(20 + pair)));
        }
}

// The shown groups by their masters' paths below the tree.
std::vector<QString> GroupsOf(const TScanPage& page, const QString& tree)
{
    std::vector<QString> masters;
    for (const TGroupItems* group : page.dgScan->Results().Groups())
        masters.push_back(group->items[0]->GetItemPathFilename().mid(tree.size()));
    return masters;
}

// The user's card clicked: the file at the cell selected alone.
void ClickCard(TScanDrawGrid& grid, int col, int row)
{
    const QPoint card = grid.CellRect(col, row).center();
    QTest::mousePress(grid.viewport(), Qt::LeftButton, {}, card);
    QTest::mouseRelease(grid.viewport(), Qt::LeftButton, {}, card);
}

// The page's buttons and the grid's hide and show keys leave every group
// where it stood, with no group order chosen and with one: the duplicate
// folders on top and the files below them as the search found them.
TEST_F(MainSearchTest, TheGroupsKeepTheirPlacesThroughTheButtonsAndTheKeys)
{
    SetMsgDlgHandler([](const QString& text, int, int, int, QObject*) {
        ADD_FAILURE() << text.toStdString();
        return mrOk;
    });
    const QString tree = dir.filePath(QStringLiteral("tree"));
    ASSERT_NO_FATAL_FAILURE(MakeTwinFoldersAndPairs(tree));
    gCommandLineParams = TCommandLineParams();
    TfMain m;
    TScanPage* page = SearchOfTheTree(m, tree);
    ASSERT_NE(page, nullptr);
    TScan* scan = ScansManager->GetScan(0);
    auto* files = page->sbFilterFiles;
    auto* folders = page->sbFilterFolders;
    ASSERT_NE(files, nullptr);
    ASSERT_NE(folders, nullptr);
    const auto idle = [scan, folders, &m] {
        return scan->Status() == eSStatus::Ended && folders->isEnabled() && m.isEnabled();
    };
    // The first press searches the folders.
    QTest::mouseClick(folders, Qt::LeftButton);
    ASSERT_TRUE(testutil::ProcessEventsUntil(idle, 60000));
    TScanDrawGrid& grid = *page->dgScan;
    grid.resize(900, 600);
    const auto press = [](QToolButton* button) {
        QTest::mouseClick(button, Qt::LeftButton);
        QTest::mouseClick(button, Qt::LeftButton);
    };
    const auto hideAndShow = [&grid](int row) {
        ClickCard(grid, 1, row);
        ASSERT_FALSE(grid.Results().SelectedItems().empty());
        QTest::keyClick(&grid, Qt::Key_H, Qt::ControlModifier | Qt::ShiftModifier);
        ASSERT_TRUE(grid.Results().SelectedItems().empty());
        QTest::keyClick(&grid, Qt::Key_F4);
    };

    for (const bool byVolume : {false, true}) {
        SCOPED_TRACE(byVolume ? "by volume" : "no order chosen");
        if (byVolume)
            QTest::keyClick(&grid, Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
        const std::vector<QString> before = GroupsOf(*page, tree);
        ASSERT_EQ(before.size(), 6u);
        if (!byVolume) {
            EXPECT_EQ(page->dgScan->Results().Groups().front()->Kind, 2);
        }
        press(files);
        EXPECT_EQ(GroupsOf(*page, tree), before) << "files";
        press(files);
        EXPECT_EQ(GroupsOf(*page, tree), before) << "files again";
        press(folders);
        EXPECT_EQ(GroupsOf(*page, tree), before) << "folders";
        hideAndShow(2);
        EXPECT_EQ(GroupsOf(*page, tree), before) << "a group hidden and shown";
        hideAndShow(1);
        EXPECT_EQ(GroupsOf(*page, tree), before) << "the first group hidden and shown";
    }
    CloseSearches();
    SetMsgDlgHandler({});
}

// The counters and the status bar say what the grid shows after each press
// of the files' and the folders' buttons: the groups shown, their files, and
// no selection, as the press cleared it.
TEST_F(MainSearchTest, TheCountersAndTheStatusBarFollowEveryButton)
{
    SetMsgDlgHandler([](const QString& text, int, int, int, QObject*) {
        ADD_FAILURE() << text.toStdString();
        return mrOk;
    });
    const QString tree = dir.filePath(QStringLiteral("tree"));
    ASSERT_NO_FATAL_FAILURE(MakeTwinFoldersAndPairs(tree));
    gCommandLineParams = TCommandLineParams();
    TfMain m;
    TScanPage* page = SearchOfTheTree(m, tree);
    ASSERT_NE(page, nullptr);
    TScan* scan = ScansManager->GetScan(0);
    auto* files = page->sbFilterFiles;
    auto* folders = page->sbFilterFolders;
    auto* groupsValue = page->lNumGroupsFilesValue;
    auto* filesValue = page->lNumFilesDuplValue;
    auto* volumeValue = page->lVolumeFilesDuplValue;
    auto* selection = page->pScanResult->findChild<QLabel*>(QStringLiteral("sbPanel0"));
    for (QWidget* widget : std::initializer_list<QWidget*>{files, folders, groupsValue, filesValue, volumeValue,
                                                           selection})
        ASSERT_NE(widget, nullptr);
    const auto idle = [scan, folders, &m] {
        return scan->Status() == eSStatus::Ended && folders->isEnabled() && m.isEnabled();
    };
    TScanDrawGrid& grid = *page->dgScan;
    grid.resize(900, 600);
    // The files counter counts every file or the duplicates beside each
    // group's first, as its mode says; five groups of two files at first.
    const TGroupList& shown = grid.Results().Groups();
    ASSERT_EQ(shown.size(), 5u);
    const bool everyFile = filesValue->text() == QStringLiteral("10");
    ASSERT_TRUE(everyFile || filesValue->text() == QStringLiteral("5")) << filesValue->text().toStdString();
    const auto agrees = [&] {
        std::uint64_t items = 0;
        for (const TGroupItems* group : shown)
            items += std::uint64_t(group->Count());
        EXPECT_EQ(groupsValue->text(), QString::number(shown.size()));
        EXPECT_EQ(filesValue->text(), QString::number(everyFile ? items : items - shown.size()));
        EXPECT_TRUE(selection->text().isEmpty()) << selection->text().toStdString();
    };
    const QString filesVolume = volumeValue->text();
    // The first press searches the folders.
    QTest::mouseClick(folders, Qt::LeftButton);
    ASSERT_TRUE(testutil::ProcessEventsUntil(idle, 60000));
    ASSERT_EQ(shown.size(), 6u);
    agrees();
    const QString allVolume = volumeValue->text();
    EXPECT_NE(allVolume, filesVolume);

    struct sPress
    {
        const char* name;
        QToolButton* button;
        std::size_t groups;
        QString volume; // empty: another volume than those known
    };
    const sPress presses[] = {
        {"files up", files, 1, {}},
        {"folders up: nothing shown", folders, 0, {}},
        {"files down", files, 5, filesVolume},
        {"folders down", folders, 6, allVolume},
        {"folders up", folders, 5, filesVolume},
        {"files up: nothing shown", files, 0, {}},
        {"folders down", folders, 1, {}},
        {"files down", files, 6, allVolume},
    };
    QString emptyVolume;
    for (const sPress& p : presses) {
        SCOPED_TRACE(p.name);
        // A card selected beforehand, when the grid shows one.
        if (!shown.empty()) {
            ClickCard(grid, 2, 1);
            ASSERT_FALSE(selection->text().isEmpty());
        }
        QTest::mouseClick(p.button, Qt::LeftButton);
        ASSERT_EQ(shown.size(), p.groups);
        agrees();
        if (!p.volume.isEmpty())
            EXPECT_EQ(volumeValue->text(), p.volume);
        else
            EXPECT_TRUE(volumeValue->text() != filesVolume && volumeValue->text() != allVolume);
        if (p.groups == 0) {
            if (emptyVolume.isEmpty())
                emptyVolume = volumeValue->text();
            EXPECT_EQ(volumeValue->text(), emptyVolume);
        }
    }
    CloseSearches();
    SetMsgDlgHandler({});
}

// A file moved to the Trash from the grid leaves the selection: the status
// bar counts nothing and its card is no longer selected.
TEST_F(MainSearchTest, AFileMovedToTheTrashIsNoLongerSelected)
{
    const QString tree = dir.filePath(QStringLiteral("tree"));
    ASSERT_NO_FATAL_FAILURE(MakeTwinFoldersAndPairs(tree));
    gCommandLineParams = TCommandLineParams();
    TfMain m;
    testutil::TOwnTexts texts;
    TScanPage* page = SearchOfTheTree(m, tree);
    ASSERT_NE(page, nullptr);
    TScanDrawGrid& grid = *page->dgScan;
    grid.resize(900, 600);
    auto* selection = page->pScanResult->findChild<QLabel*>(QStringLiteral("sbPanel0"));
    ASSERT_NE(selection, nullptr);
    RecordMessages();
    answer = mrYes;
    TScanItem* item = grid.GetItemAt(2, 1);
    ASSERT_NE(item, nullptr);
    const QString path = item->GetItemPathFilename();
    ClickCard(grid, 2, 1);
    ASSERT_TRUE(grid.Results().States().IsSelected(item));
    EXPECT_TRUE(selection->text().endsWith(QStringLiteral("(1)"))) << selection->text().toStdString();
    grid.setFocus();
    QTest::keyClick(&grid, Qt::Key_Delete);
    ASSERT_TRUE(testutil::ProcessEventsUntil([&grid] { return !grid.Results().IsJobRunning(); }, 20000));
    ASSERT_FALSE(QFile::exists(path));
    EXPECT_EQ(int(grid.Results().States().Read(item).fileState), 3);
    EXPECT_FALSE(grid.Results().States().IsSelected(item));
    EXPECT_TRUE(grid.Results().SelectedItems().empty());
    EXPECT_EQ(grid.Results().SelectedSize(), 0u);
    EXPECT_TRUE(selection->text().isEmpty()) << selection->text().toStdString();
    CloseSearches();
}

} // namespace
