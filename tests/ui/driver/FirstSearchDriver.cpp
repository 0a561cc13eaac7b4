// Plays a user's first search in the program: the program's entry function
// runs as the program file runs it, and once the main window is made a script
// works it with the mouse and the keyboard, finding the widgets by their
// object names, and answers the message dialogs. The pool workers are held at
// their pause point (the worker frame's test seam) until the script lets them
// through.
//
//   FirstSearchDriver
//
// QUENLOWE_SCRIPT: "first" (the search, steps 1 to 10) or "second" (a later
// start: prints the date format shown and closes). QUENLOWE_TREE: the folder
// that holds A, B and C (the user's Desktop). QUENLOWE_EXPECTED: the groups
// the search must find, one absolute path a line, a blank line between
// groups. QUENLOWE_SHOT: where the picture of the first page goes (PNG).
//
// Standard output: "ok <step>" for each step that passed, "FAIL <step>:
// <what>" for each check that did not, "deleted <path>" for the file sent to
// the Trash, "dateformat <index>", "MsgDlg <kind> <text>" for each message
// (CR and LF written as \r and \n), and "end" when the script ran to its end.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <set>
#include <stdexcept>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStatusBar>
#include <QTabBar>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "app/Lang.h"
#include "app/MsgDlg.h"
#include "common/EventWait.h"
#include "common/WorkerGate.h"
#include "dblite/DBLiteDesc.h"
#include "lib/LibClassColorHSL.h"
#include "lib/LibGenSizeTexts.h"
#include "lib/LibSpec.h"
#include "widgets/PageControl.h"
#include "widgets/PopupMenu.h"
#include "widgets/Shape.h"
#include "platform/WinMessages.h"
#include "results/ImageControl.h"
#include "results/ScanGrid.h"
#include "results/ScanGridMenu.h"
#include "results/ScanPage.h"
#include "results/ScanTab.h"
#include "scan/GroupItems.h"
#include "scan/GroupPool.h"
#include "scan/ScanItem.h"
#include "scan/ScanMessages.h"
#include "scan/ScansManager.h"
#include "themes/Themes.h"
#include "ui/DiskView.h"
#include "ui/Main.h"
#include "ui/Quenlowe.h"
#include "ui/TreeEx.h"

namespace {

testutil::TWorkerGate gGate;
int gFailures = 0;
// Added to the window's clock: the script waits as a user would without
// waiting.
std::uint64_t gClockOffset = 0;
// The answers the script gives to the next messages; Yes when none is queued.
std::vector<int> gAnswers;
QStringList gMessages;

// A check that makes the rest of the script pointless.
struct sAbort : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

void Print(const QString& line)
{
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

bool Check(const char* step, bool ok, const QString& what)
{
    if (!ok) {
        ++gFailures;
        Print(QStringLiteral("FAIL ") + QLatin1String(step) + QStringLiteral(": ") + what);
    }
    return ok;
}

void Require(const char* step, bool ok, const QString& what)
{
    if (!Check(step, ok, what))
        throw sAbort(step);
}

// Runs the events until done, for at most ms.
bool Wait(const std::function<bool()>& done, int ms = 30000)
{
    return testutil::ProcessEventsUntil(done, ms);
}

void Pump()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

template <class T>
T* Find(QObject* parent, const char* name)
{
    T* found = parent->findChild<T*>(QLatin1String(name));
    if (found == nullptr)
        throw sAbort(std::string("no widget ") + name);
    return found;
}

QPoint Center(const TTeRect& r)
{
    return QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
}

// Clicks a part of a node's row in the folder panel, scrolled into view.
void ClickNode(const TTeRect& part)
{
    QWidget* box = Find<QWidget>(fMain, "pbDirs");
    auto* area = Find<QScrollArea>(fMain, "sbDirs");
    const QPoint at = Center(part);
    area->ensureVisible(at.x(), at.y());
    Pump();
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, at);
    Pump();
}

TScanPage* PageOf(TScan* scan)
{
    return scan != nullptr ? dynamic_cast<TScanPage*>(scan->Page()) : nullptr;
}

double Percent(const QString& text)
{
    QString number = text;
    number.remove(QLatin1Char('%'));
    number.replace(QLatin1Char(','), QLatin1Char('.'));
    return number.toDouble();
}

void PostTick()
{
    PostMessage(fMain->Handle(), WM_ProgressTick, 0, 0);
    Pump();
}

// Lets count passes through and waits until the workers took them (or the
// search left the gate for good).
void LetThrough(TScan* scan, std::int64_t count)
{
    gGate.Let(count);
    Wait([&] { return gGate.Permits() == 0 || scan->IsFinished(false); });
    Pump();
}

std::vector<std::set<QString>> ReadExpected(const QString& path)
{
    std::vector<std::set<QString>> groups;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw sAbort("no expected groups");
    std::set<QString> group;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty()) {
            if (!group.empty())
                groups.push_back(group);
            group.clear();
        } else {
            group.insert(line);
        }
    }
    if (!group.empty())
        groups.push_back(group);
    return groups;
}

// Opens the tab's menu as a right click on the caption does.
void OpenTabMenu(TScanTab* tab)
{
    const QPoint at(2, 2);
    QTest::mouseClick(tab->lTab, Qt::RightButton, {}, at);
    QContextMenuEvent context(QContextMenuEvent::Mouse, tab->lTab->mapTo(tab, at), tab->lTab->mapToGlobal(at));
    QCoreApplication::sendEvent(tab, &context);
    Pump();
}

void ClickMenuItem(QMenu* menu, QAction* action)
{
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
    Pump();
}

void ShowMainTab(QWidget* page)
{
    auto* pc = Find<TPageControl>(fMain, "pcMain");
    const int index = pc->indexOf(page);
    QTest::mouseClick(pc->tabBar(), Qt::LeftButton, {}, pc->tabBar()->tabRect(index).center());
    Pump();
}

// --- The first search ------------------------------------------------------------------

void FirstScript()
{
    const QString tree = qEnvironmentVariable("QUENLOWE_TREE");
    const std::vector<std::set<QString>> expected = ReadExpected(qEnvironmentVariable("QUENLOWE_EXPECTED"));
    Require("0", Wait([] { return fMain->isVisible(); }), QStringLiteral("window not shown"));
    // The cache database opens in the background; a user waits for it.
    Require("0", Wait([] { return gDBLiteDesc != nullptr && gDBLiteDesc->GetOpenState() == 0; }, 60000),
            QStringLiteral("cache database not ready"));

    // 1. The identical-files mode.
    QLabel* fileX = Find<QLabel>(fMain, "imModeFileX");
    if (fileX->property("Tag").toInt() != 1)
        QTest::mouseClick(fileX, Qt::LeftButton);
    Pump();
    Check("1", fMain->GetScanMode() == 0, QStringLiteral("mode %1").arg(fMain->GetScanMode()));
    Check("1", fileX->property("Tag").toInt() == 1, QStringLiteral("identical-files mode not shown chosen"));
    for (const char* name : {"imModeMediaSimilairContent", "imModeMediaNotSimilairContent"})
        Check("1", Find<QLabel>(fMain, name)->property("Tag").toInt() == 0,
              QLatin1String(name) + QStringLiteral(" chosen"));
    Print(QStringLiteral("info media modes enabled ")
          + QString::number(Find<QLabel>(fMain, "imModeMediaSimilairContent")->isEnabled()) + QLatin1Char(' ')
          + QString::number(Find<QLabel>(fMain, "imModeMediaNotSimilairContent")->isEnabled()));
    Print(QStringLiteral("ok 1"));

    // 2. Quick access, Desktop, A and B ticked; A's files in the grid.
    TTeDir* quick = DiskView->LibrariesNode;
    Require("2", quick != nullptr, QStringLiteral("no Quick access"));
    if (quick->Layout.Expanded == 0)
        ClickNode(quick->Layout.ArrowRect);
    Require("2", quick->Layout.Expanded != 0, QStringLiteral("Quick access not expanded"));
    TTeDir* desktop = DiskView->Desktop;
    Require("2", desktop != nullptr && desktop->GetFullPath() == tree,
            QStringLiteral("Desktop node ") + (desktop != nullptr ? desktop->GetFullPath() : QString()));
    ClickNode(desktop->Layout.ArrowRect);
    Require("2", desktop->Layout.Expanded != 0, QStringLiteral("Desktop not expanded"));
    TTeDir* a = desktop->FindChildByPath(QStringLiteral("A"));
    TTeDir* b = desktop->FindChildByPath(QStringLiteral("B"));
    TTeDir* c = desktop->FindChildByPath(QStringLiteral("C"));
    Require("2", a != nullptr && b != nullptr && c != nullptr, QStringLiteral("A, B or C not listed"));
    ClickNode(a->Layout.CheckRect);
    ClickNode(b->Layout.CheckRect);
    Check("2", a->Layout.Check == 1 && b->Layout.Check == 1 && c->Layout.Check == 0,
          QStringLiteral("checks %1 %2 %3").arg(a->Layout.Check).arg(b->Layout.Check).arg(c->Layout.Check));
    ClickNode(a->Layout.CaptionRect);
    Check("2", fMain->TreeEx->GetSelected() == a, QStringLiteral("A not selected"));
    auto* files = Find<QTableWidget>(fMain, "sgFiles");
    QStringList listed;
    for (int row = 1; row < files->rowCount(); ++row)
        if (const QTableWidgetItem* item = files->item(row, 0))
            listed << item->text();
    QStringList inA = QDir(tree + QStringLiteral("/A")).entryList(QDir::Files, QDir::Name);
    listed.sort();
    inA.sort();
    Check("2", listed == inA && !inA.isEmpty(),
          QStringLiteral("grid lists %1 files, A holds %2").arg(listed.size()).arg(inA.size()));
    const int inAB = int(inA.size() + QDir(tree + QStringLiteral("/B")).entryList(QDir::Files).size());
    Print(QStringLiteral("ok 2"));

    // 3. Start, twice as a double click does: one search.
    auto* start = Find<QPushButton>(fMain, "bStart");
    Require("3", start->isEnabled(), QStringLiteral("Start disabled"));
    QTest::mouseClick(start, Qt::LeftButton);
    QTest::mouseClick(start, Qt::LeftButton);
    Pump();
    Require("3", ScansManager != nullptr && ScansManager->GetScanCount(true) == 1,
            QStringLiteral("%1 searches").arg(ScansManager != nullptr ? ScansManager->GetScanCount(true) : -1));
    TScan* scan = ScansManager->GetScan(0);
    Require("3", Wait([&] { return scan->PageBuilt() && PageOf(scan) != nullptr; }), QStringLiteral("no page"));
    TScanPage* page = PageOf(scan);
    Require("3", Wait([&] { return !scan->IsIdentifying() && gGate.Held() > 0; }),
            QStringLiteral("workers not held after the identification"));
    Pump();
    Check("3", Find<TPageControl>(fMain, "pcMain")->currentWidget() == Find<QWidget>(fMain, "tsScanResult"),
          QStringLiteral("results tab not forward"));
    TScanTab* tab = page->ScanTab;
    Require("3", tab != nullptr, QStringLiteral("no tab"));
    Check("3", tab->Selected && tab->lTab->text() == QStringLiteral("Result  [1]"),
          QStringLiteral("tab '") + tab->lTab->text() + QStringLiteral("' selected ") + QString::number(tab->Selected));
    Check("3", page->pScanResult->isVisible(), QStringLiteral("page not shown"));
    Check("3", page->lNumFiles2Scan->text() == QStringLiteral("Files to analyze"),
          QStringLiteral("files caption '") + page->lNumFiles2Scan->text() + QLatin1Char('\''));
    const QString filesValue = InsertThousandSeparators(QString::number(inAB), QStringLiteral(" "));
    Check("3", page->lNumFiles2ScanValue->text() == filesValue,
          QStringLiteral("files to analyze '") + page->lNumFiles2ScanValue->text() + QStringLiteral("', want ")
              + filesValue);
    Print(QStringLiteral("info files ") + page->lNumFiles2Scan->text() + QStringLiteral(" = ")
          + page->lNumFiles2ScanValue->text());
    Print(QStringLiteral("ok 3"));

    // 4. Progress while held, then as passes are let through.
    PostTick();
    Check("4", page->lProgress->text() == QStringLiteral("0.0%"),
          QStringLiteral("held: '") + page->lProgress->text() + QLatin1Char('\''));
    double last = 0.0;
    int lastTab = 0;
    int lastBar = page->imProgress->width();
    int rises = 0;
    for (int round = 0; round < 400 && rises < 2 && !scan->IsFinished(false); ++round) {
        LetThrough(scan, 5);
        if (scan->IsFinished(false))
            break;
        PostTick();
        const double now = Percent(page->lProgress->text());
        Check("4", now >= last, QStringLiteral("fell from %1 to %2").arg(last).arg(now));
        Check("4", now <= 99.9, QStringLiteral("running at %1").arg(now));
        Check("4", tab->Percent >= lastTab, QStringLiteral("tab bar fell"));
        Check("4", page->imProgress->width() >= lastBar, QStringLiteral("page bar fell"));
        if (now > last) {
            ++rises;
            // The label rounds to a tenth and the tab bar truncates: at 34.96 % the
            // label reads 35.0 and the tab 34.
            Check("4", tab->Percent <= int(now) && tab->Percent >= int(std::floor(now - 0.05)),
                  QStringLiteral("tab %1 for %2").arg(tab->Percent).arg(now));
            Check("4", tab->sTabProgress->width() > 0, QStringLiteral("tab bar empty at %1").arg(now));
        }
        last = now;
        lastTab = tab->Percent;
        lastBar = page->imProgress->width();
    }
    Require("4", !scan->IsFinished(false), QStringLiteral("the search ended while let through in steps"));
    Check("4", rises >= 1, QStringLiteral("the percentage never rose"));
    Print(QStringLiteral("info progress ") + page->lProgress->text());
    Print(QStringLiteral("ok 4"));

    // 5. Pause and continue on the page, then the end.
    QToolButton* pause = page->sbPauseContinue;
    Require("5", pause->isVisible() && pause->isEnabled(), QStringLiteral("pause button not usable"));
    QTest::mouseClick(pause, Qt::LeftButton);
    Require("5", Wait([&] { return scan->Status() == eSStatus::Pause; }), QStringLiteral("no pause"));
    const QString held = page->lProgress->text();
    gGate.Let(50); // a paused search takes none
    PostTick();
    Check("5", page->lProgress->text() == held, QStringLiteral("paused: '") + page->lProgress->text()
                                                      + QStringLiteral("' after '") + held + QLatin1Char('\''));
    Check("5", gGate.Permits() == 50, QStringLiteral("paused workers went on"));
    gGate.Close();
    QTest::mouseClick(pause, Qt::LeftButton);
    Require("5", Wait([&] { return scan->Status() == eSStatus::Run; }), QStringLiteral("no continue"));
    Require("5", Wait([&] { return gGate.Held() > 0; }), QStringLiteral("not held again after continue"));
    gGate.Open();
    Require("5", Wait([&] { return scan->Status() == eSStatus::Ended; }, 120000), QStringLiteral("no end"));
    gGate.Close();
    Pump();
    PostTick();
    Check("5", page->lProgress->text() == QStringLiteral("100%"),
          QStringLiteral("end: '") + page->lProgress->text() + QLatin1Char('\''));
    const int usable = page->pProgress->width() - 2 * page->pProgress->frameWidth();
    Check("5", page->imProgress->width() == usable,
          QStringLiteral("page bar %1 of %2").arg(page->imProgress->width()).arg(usable));
    Check("5", tab->Percent == 100, QStringLiteral("tab at %1").arg(tab->Percent));
    Print(QStringLiteral("ok 5"));

    // 6. The groups of the grid against the ground truth.
    TScanDrawGrid* grid = page->dgScan;
    std::vector<std::set<QString>> shown;
    for (int row = 1; row <= grid->GetGroupRowCount(); ++row) {
        std::set<QString> group;
        for (int col = 1; TScanItem* item = grid->GetItemAt(col, row); ++col)
            group.insert(item->GetItemPathFilename());
        shown.push_back(group);
    }
    std::vector<std::set<QString>> want = expected;
    std::sort(shown.begin(), shown.end());
    std::sort(want.begin(), want.end());
    Check("6", shown == want, QStringLiteral("%1 groups shown, %2 expected").arg(shown.size()).arg(want.size()));
    for (const auto& group : shown)
        if (std::find(want.begin(), want.end(), group) == want.end())
            Check("6", false, QStringLiteral("unexpected group of ") + *group.begin());
    for (const auto& group : want)
        if (std::find(shown.begin(), shown.end(), group) == shown.end())
            Check("6", false, QStringLiteral("missing group of ") + *group.begin());
    const QString groupsValue = InsertThousandSeparators(QString::number(want.size()), QStringLiteral(" "));
    Check("6", page->lNumGroupsFilesValue->text() == groupsValue,
          QStringLiteral("groups counter '") + page->lNumGroupsFilesValue->text() + QStringLiteral("'"));
    Print(QStringLiteral("ok 6"));

    // 7. The copy in column 2 of the first group to the Trash, from the menu.
    TScanItem* copy = grid->GetItemAt(2, 1);
    Require("7", copy != nullptr, QStringLiteral("no copy in column 2"));
    const QString copyPath = copy->GetItemPathFilename();
    const std::uint64_t copySize = std::uint64_t(copy->size);
    const QPoint at = grid->CellRect(2, 1).center();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
    Pump();
    Check("7", grid->Results().SelectedItems().size() == 1 && grid->Results().States().Read(copy).selected != 0,
          QStringLiteral("not selected alone"));
    QTest::mouseClick(grid->viewport(), Qt::RightButton, {}, at);
    QContextMenuEvent context(QContextMenuEvent::Mouse, at, grid->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(grid->viewport(), &context);
    Require("7", Wait([&] { return grid->Controller().PopupMenu()->isVisible(); }), QStringLiteral("no menu"));
    auto* selection = Find<QMenu>(grid, "miSelection");
    ClickMenuItem(grid->Controller().PopupMenu(), selection->menuAction());
    Require("7", Wait([&] { return selection->isVisible(); }), QStringLiteral("no Selection menu"));
    auto* remove = Find<QMenu>(grid, "miSelDelete");
    ClickMenuItem(selection, remove->menuAction());
    Require("7", Wait([&] { return remove->isVisible(); }), QStringLiteral("no Delete menu"));
    QAction* files2trash = grid->Controller().Menu().Find("miSelDeleteFiles");
    Require("7", files2trash->isVisible() && files2trash->isEnabled(), QStringLiteral("entry not usable"));
    Check("7", files2trash->text().startsWith(QStringLiteral("The selected duplicates")),
          QStringLiteral("entry '") + files2trash->text() + QLatin1Char('\''));
    const qsizetype asked = gMessages.size();
    gAnswers = {mrYes};
    ClickMenuItem(remove, files2trash);
    Require("7", Wait([&] { return grid->Results().States().Read(copy).fileState == 3 && !grid->Results().IsJobRunning(); }),
            QStringLiteral("the copy was not deleted"));
    Pump();
    Check("7", gMessages.size() > asked, QStringLiteral("no confirmation asked"));
    Check("7", GetLangText(11285) == QStringLiteral("Duplicate\r\ndeleted "), QStringLiteral("card text"));
    Check("7", !QFile::exists(copyPath), QStringLiteral("the copy is still there"));
    Check("7", scan->RecoveredVolume() == copySize,
          QStringLiteral("recovered %1 of %2").arg(scan->RecoveredVolume()).arg(copySize));
    const QString recovered = ByteSizeToStr(std::int64_t(copySize), 2, QStringLiteral(" "));
    Check("7", page->lVolumeRecovValue->text().startsWith(recovered),
          QStringLiteral("recovered volume shown '") + page->lVolumeRecovValue->text() + QLatin1Char('\''));
    Print(QStringLiteral("deleted ") + copyPath);
    Print(QStringLiteral("ok 7"));

    // 8. A second search, stopped from its tab while held, then closed.
    ShowMainTab(Find<QWidget>(fMain, "tsScanConfig"));
    gClockOffset += 1500; // the time a user takes
    QTest::mouseClick(start, Qt::LeftButton);
    Pump();
    Require("8", ScansManager->GetScanCount(true) == 2, QStringLiteral("no second search"));
    TScan* second = ScansManager->GetScan(1);
    Require("8", Wait([&] { return second->PageBuilt() && PageOf(second) != nullptr; }), QStringLiteral("no page"));
    TScanPage* secondPage = PageOf(second);
    Require("8", Wait([&] { return !second->IsIdentifying() && gGate.Held() > 0; }), QStringLiteral("not held"));
    TScanTab* secondTab = secondPage->ScanTab;
    Check("8", secondTab != nullptr && secondTab->lTab->text() == QStringLiteral("Result  [2]") && secondTab->Selected,
          QStringLiteral("second tab"));
    // Some of its work done, so that the stop shows a true percentage.
    for (int round = 0; round < 400 && !second->IsFinished(false); ++round) {
        std::int32_t done = 0;
        std::int32_t total = 0;
        second->Pools()[0]->AddProgress(done, total);
        if (done > 0)
            break;
        LetThrough(second, 5);
    }
    OpenTabMenu(secondTab);
    Require("8", secondTab->pmTab->isVisible(), QStringLiteral("no tab menu"));
    Check("8", secondTab->miTabStop->isVisible() && !secondTab->miTabClose->isVisible(),
          QStringLiteral("running search's menu"));
    gAnswers = {mrYes};
    ClickMenuItem(secondTab->pmTab, secondTab->miTabStop);
    Require("8", Wait([&] { return second->Status() == eSStatus::Aboarted; }), QStringLiteral("not stopped"));
    Pump();
    std::int32_t done = 0;
    std::int32_t total = 0;
    second->Pools()[0]->AddProgress(done, total);
    const double truePercent = total != 0 ? double(std::uint32_t(done)) * 100.0 / double(std::uint32_t(total)) : 0.0;
    const QString trueText = QString::number(truePercent, 'f', 1) + QLatin1Char('%');
    Check("8", secondPage->lProgress->text() == trueText && truePercent < 100.0,
          QStringLiteral("stopped at '") + secondPage->lProgress->text() + QStringLiteral("', true ") + trueText);
    Print(QStringLiteral("info stopped ") + secondPage->lProgress->text());
    OpenTabMenu(secondTab);
    Check("8", secondTab->miTabClose->isVisible() && !secondTab->miTabStop->isVisible(),
          QStringLiteral("stopped search's menu"));
    secondTab->pmTab->close();
    Pump();
    // What was on its way to the search as its tab closes reaches nothing.
    PostMessage(fMain->Handle(), WM_ProgressTick, 0, 0);
    second->PostToDispatcher(WM_ScanChangeStatus, 0, eSStatus::Ended);
    {
        auto batch = std::make_unique<sNewGroups>();
        batch->Init(0);
        second->QueueNewGroups(std::move(batch));
    }
    QPointer<TScanTab> closing = secondTab;
    QTest::mouseClick(secondTab->imTabClose, Qt::LeftButton, {}, QPoint(9, 9));
    Require("8", Wait([&] { return ScansManager->GetScanCount(true) == 1 && closing.isNull(); }),
            QStringLiteral("the second search did not close"));
    Pump();
    Check("8", tab->Selected && page->pScanResult->isVisible(), QStringLiteral("first page not back"));
    Check("8", ScansManager->GetScan(0) == scan, QStringLiteral("first search gone"));
    Print(QStringLiteral("ok 8"));

    // 9. The first page's picture and layout.
    const QImage shot = page->pScanResult->grab().toImage();
    shot.save(qEnvironmentVariable("QUENLOWE_SHOT"));
    QWidget* sheet = Find<QWidget>(fMain, "tsScanResult");
    Check("9",
          page->pScanResult->mapTo(sheet, QPoint(0, 0)).x() == 0 && !Find<QWidget>(fMain, "pScanEmptyLeft")->isVisible(),
          QStringLiteral("page at %1 on its sheet").arg(page->pScanResult->mapTo(sheet, QPoint(0, 0)).x()));
    Check("9", page->pLeft->x() == 0 && page->pLeft->width() == 202,
          QStringLiteral("left panel %1 %2").arg(page->pLeft->x()).arg(page->pLeft->width()));
    for (QWidget* control : std::initializer_list<QWidget*>{page->pProgress, page->sbPauseContinue, page->sbStop}) {
        const QWidget* ref = fMain->findChild<QWidget*>(control->objectName() + QStringLiteral("Ref"));
        Check("9", ref != nullptr && ref->geometry() == control->geometry(),
              control->objectName() + QStringLiteral(" not at its template's place"));
    }
    Check("9", page->sbFilterFiles->isVisible() && page->sbFilterFolders->isVisible(),
          QStringLiteral("files and folders buttons hidden"));
    Check("9", !page->sbFilterFTimage->isVisible() && !page->sbFilterFTvideo->isVisible()
                   && !page->sbFilterFTaudio->isVisible(),
          QStringLiteral("media buttons shown"));
    const QRect gridRect(grid->mapTo(page->pScanResult, QPoint(0, 0)), grid->size());
    const QRect bar(page->sb->mapTo(page->pScanResult, QPoint(0, 0)), page->sb->size());
    Check("9", gridRect.left() == 202 && gridRect.right() == page->pScanResult->width() - 1,
          QStringLiteral("grid from %1 to %2").arg(gridRect.left()).arg(gridRect.right()));
    Check("9", bar.height() == 20 && bar.bottom() == page->pScanResult->height() - 1 && gridRect.bottom() < bar.top(),
          QStringLiteral("status bar %1 high at %2").arg(bar.height()).arg(bar.top()));
    // Level 2 gives a group of identical files 120 pixels; the cards' icons
    // then grow the row by what their picture area lacks of 48 pixels.
    const sCellLayout& layout = grid->CellLayout()[2];
    const int iconArea = CellSizeTable[2].Height[0] - 2 * layout.Margin - 2 * layout.InnerPad
                         - grid->TextAreaHeight(2, CellLines[2][0].Count);
    const int rowHeight = 120 + std::max(0, 48 - iconArea);
    Check("9", grid->ZoomLevel() == 2 && CellSizeTable[2].Height[0] == 120,
          QStringLiteral("level %1").arg(grid->ZoomLevel()));
    for (int row = 1; row <= std::min(3, grid->GetGroupRowCount()); ++row)
        Check("9", grid->RowHeight(row) == rowHeight,
              QStringLiteral("group row %1 high, want %2").arg(grid->RowHeight(row)).arg(rowHeight));
    Check("9", tab->imTabClose->x() > tab->lTab->x() + tab->lTab->width()
                   && tab->width() == tab->lTab->width() + tab->imTabClose->width() + 22,
          QStringLiteral("tab %1 wide").arg(tab->width()));
    Check("9", tab->sTabProgress->width() == tab->width() && tab->sTabProgress->BrushColor() == gTheme.ColorProgressTab,
          QStringLiteral("tab bar %1 wide").arg(tab->sTabProgress->width()));
    int visiblePages = 0;
    for (int i = 0; i < ScansManager->GetScanCount(true); ++i)
        visiblePages += PageOf(ScansManager->GetScan(i))->pScanResult->isVisible() ? 1 : 0;
    Check("9", visiblePages == 1, QStringLiteral("%1 pages visible").arg(visiblePages));
    Print(QStringLiteral("ok 9"));

    // 10. The date format changed, then the window closed: No keeps it.
    ShowMainTab(Find<QWidget>(fMain, "tsScanConfig"));
    auto* config = Find<TPageControl>(fMain, "pcConfig");
    const int filters = config->indexOf(Find<QWidget>(fMain, "tsFilters"));
    QTest::mouseClick(config->tabBar(), Qt::LeftButton, {}, config->tabBar()->tabRect(filters).center());
    Pump();
    auto* dateFormat = Find<QComboBox>(fMain, "cbDateFormat");
    const int before = dateFormat->currentIndex();
    dateFormat->setFocus();
    QTest::keyClick(dateFormat, before + 1 < dateFormat->count() ? Qt::Key_Down : Qt::Key_Up);
    Pump();
    Check("10", dateFormat->currentIndex() != before, QStringLiteral("date format unchanged"));
    Print(QStringLiteral("dateformat ") + QString::number(dateFormat->currentIndex()));
    const qsizetype beforeClose = gMessages.size();
    gAnswers = {mrNo};
    fMain->close();
    Pump();
    Check("10", fMain->isVisible(), QStringLiteral("No closed the window"));
    Check("10", gMessages.size() == beforeClose + 1
                    && gMessages.back()
                           == QString::number(int(eMsgDlgKind::Confirmation)) + QLatin1Char(' ')
                                  + GetLangText1(10121, QStringLiteral("Quenlowe")),
          QStringLiteral("close question: ") + gMessages.mid(beforeClose).join(QLatin1Char('|')));
    gAnswers = {mrYes};
    Print(QStringLiteral("ok 10"));
    Print(QStringLiteral("end"));
    fMain->close();
}

void SecondScript()
{
    Wait([] { return fMain->isVisible(); });
    Print(QStringLiteral("dateformat ") + QString::number(Find<QComboBox>(fMain, "cbDateFormat")->currentIndex()));
    fMain->close();
}

void RunScript(const QString& name)
{
    try {
        if (name == QLatin1String("second"))
            SecondScript();
        else
            FirstScript();
    } catch (const sAbort& e) {
        Print(QStringLiteral("ABORT ") + QString::fromUtf8(e.what()));
        gGate.Open();
        gAnswers = {mrYes, mrYes, mrYes};
        fMain->close();
    }
}

} // namespace

int main(int argc, char** argv)
{
    const QString script = qEnvironmentVariable("QUENLOWE_SCRIPT");
    // The program file's folder holds the data packs; the driver lives elsewhere.
    SetInstallFolder(QStringLiteral(QUENLOWE_PACKS_DIR));
    SetPausePointGate(&gGate);
    SetMsgDlgHandler([](const QString& text, int kind, int, int, QObject*) {
        QString escaped = text;
        escaped.replace(QStringLiteral("\r"), QStringLiteral("\\r"))
            .replace(QStringLiteral("\n"), QStringLiteral("\\n"));
        Print(QStringLiteral("MsgDlg ") + QString::number(kind) + QLatin1Char(' ') + escaped);
        gMessages << QString::number(kind) + QLatin1Char(' ') + text;
        if (gAnswers.empty())
            return mrYes;
        const int answer = gAnswers.front();
        gAnswers.erase(gAnswers.begin());
        return answer;
    });
    const int code = wWinMain(argc, argv, [&](eEntryStep at) {
        if (at != eEntryStep::MainWindow)
            return;
        fMain->TickClock = [] { return TickCount64() + gClockOffset; };
        QTimer::singleShot(0, fMain, [script] { RunScript(script); });
    });
    SetPausePointGate(nullptr);
    Print(QStringLiteral("failures ") + QString::number(gFailures));
    return code;
}
