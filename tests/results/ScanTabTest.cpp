// The tab header of a search in a tab strip: its parts, caption and width,
// the progress bar, the selection and mouse looks, the theme's fonts, the
// popup menu on real searches of a scans manager, and its life with the page.

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "common/EventWait.h"
#include "common/OwnTexts.h"
#include "common/ScanFakes.h"
#include "common/ScanPageFakes.h"
#include "widgets/Align.h"
#include "widgets/PopupMenu.h"
#include "widgets/Shape.h"
#include "platform/DpiScale.h"
#include "platform/Font.h"
#include "results/ImageControl.h"
#include "results/ScanGridFixture.h"
#include "results/ScanPage.h"
#include "results/ScanTab.h"
#include "scan/ScansManager.h"
#include "themes/ThemeFonts.h"
#include "themes/Themes.h"

namespace scantest {
namespace {

// The test theme's pictures and colours.
constexpr TColor kTabDefault = Rgb(40, 40, 160);
constexpr TColor kTabSelected = Rgb(40, 160, 40);
constexpr TColor kTabRollover = Rgb(160, 40, 40);
constexpr TColor kCloseIcons[3] = {Rgb(250, 250, 0), Rgb(0, 250, 250), Rgb(250, 0, 250)};
constexpr TColor kSelectedFont = Rgb(255, 255, 255);
constexpr TColor kNotSelectedFont = Rgb(10, 10, 10);
constexpr TColor kProgress = Rgb(255, 128, 0);
constexpr TColor kStripBack = Rgb(120, 120, 120);

QString Hex(TColor color)
{
    // Written red first, as in "Theme.ini".
    const QColor c = ColorToQColor(color);
    return QStringLiteral("0x%1").arg((c.red() << 16) | (c.green() << 8) | c.blue(), 6, 16, QLatin1Char('0'));
}

QImage Solid(int width, int height, TColor color)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(ColorToQColor(color));
    return image;
}

// What the header asks of the searches: shows and close requests are
// written down (a close request also goes to the search), the completed
// searches are counted and closed by the real manager.
class RecordingTabManager : public IScanTabManager
{
public:
    explicit RecordingTabManager(TScansManager& manager) : manager_(manager) {}
    void SelectScan(TScan* scan) override { selected.push_back(scan); }
    void RequestClose(TScan* scan) override
    {
        closeRequests.push_back(scan);
        scan->RequestClose();
    }
    void CloseScans(bool stop) override
    {
        closeScans.push_back(stop);
        manager_.CloseScans(stop);
    }
    int CountCompletedScans() const override { return manager_.CountCompletedScans(); }

    std::vector<TScan*> selected;
    std::vector<TScan*> closeRequests;
    std::vector<bool> closeScans;

private:
    TScansManager& manager_;
};

// A recording page with a real header, which it deletes as the result page
// does.
class HeaderPage : public FakePageView
{
public:
    ~HeaderPage() override { delete header.data(); }
    TScanTabView* Tab() override { return header.data(); }
    QPointer<TScanTab> header;
    // The search's results as the search asks them.
    FakeResults results;
};

class ScanTabTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        QFile file(root.filePath(QStringLiteral("a.txt")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        devices = LocalDeviceOf(root.path());
        LoadTheme(QStringLiteral("(Arial, +0, 0x00, 0x000000)"), QStringLiteral("(Arial, 9, 0x00, 0x000000)"));

        window.resize(700, 300);
        strip = new QFrame(&window);
        strip->setObjectName(QStringLiteral("pScanResultTabs"));
        strip->setGeometry(0, 0, 640, 40);
        strip->setAutoFillBackground(true);
        QPalette back = strip->palette();
        back.setColor(QPalette::Window, ColorToQColor(kStripBack));
        strip->setPalette(back);
        pages = new QWidget(&window);
        pages->setGeometry(0, 40, 640, 260);
        templates.setObjectName(QStringLiteral("pScanResultRef"));
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    void TearDown() override
    {
        manager.reset();
        DpiScaleFactor = 1.0F;
    }

    // Writes a theme with the test's pictures and colours and the two fonts,
    // and makes it the program's.
    void LoadTheme(const QString& tabFont, const QString& defaultFont)
    {
        const QString dir = themes.filePath(QStringLiteral("T"));
        ASSERT_TRUE(QDir().mkpath(dir + QStringLiteral("/Scan/ilTab")));
        ASSERT_TRUE(QDir().mkpath(dir + QStringLiteral("/Scan/ilTabClose")));
        QFile ini(dir + QStringLiteral("/Theme.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write(QStringLiteral("[Common]\nColorTabSelectedFont=%1\nColorTabNotSelectedFont=%2\n"
                                 "DefaultFont=%3\nTabFont=%4\n[Scan]\nColorProgressTab=%5\n")
                      .arg(Hex(kSelectedFont), Hex(kNotSelectedFont), defaultFont, tabFont, Hex(kProgress))
                      .toUtf8());
        ini.close();
        const char* const tabs[] = {"0-Default", "1-Selected", "2-Rollover"};
        const TColor tabColours[] = {kTabDefault, kTabSelected, kTabRollover};
        const char* const closes[] = {"0-Default", "1-Rollover", "2-Down"};
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(Solid(200, 40, tabColours[i])
                            .save(dir + QStringLiteral("/Scan/ilTab/%1.png").arg(QLatin1String(tabs[i]))));
            ASSERT_TRUE(Solid(18, 18, kCloseIcons[i])
                            .save(dir + QStringLiteral("/Scan/ilTabClose/%1.png").arg(QLatin1String(closes[i]))));
        }
        TThemeFonts fonts(themes.path(), gTheme);
        fonts.LoadTheme(QStringLiteral("T"));
        ASSERT_EQ(gTheme.ilTab.Count(), 3);
        ASSERT_EQ(gTheme.ilTabClose.Count(), 3);
    }

    sScanServices Services()
    {
        sScanServices services = TestServices();
        services.devices = &devices;
        services.poolFactory = FakePoolFactory(&journal, {0, 3, 0, 0});
        return services;
    }

    // A search of the manager past its identification, comparing, number id.
    TScan* Comparing(std::int32_t id)
    {
        sIdentifySources sources;
        sources.checkedPaths = {root.path()};
        sCriteria criteria;
        criteria.Mode = 1;
        criteria.bImages = true;
        criteria.CalculateConstants();
        sScanParams params;
        params.SearchId = id;
        TScan* scan = manager->CreateScan(Services(), sources, params, criteria, false);
        for (const auto& pool : scan->Pools())
            static_cast<FakePool*>(pool.get())->endOnStop = true;
        EXPECT_TRUE(testutil::ProcessEventsUntil([&] { return scan->Status() == eSStatus::Run; }, 20000));
        return scan;
    }
    // With a result page built as the main window builds it.
    TScan* WithResultPage(std::int32_t id)
    {
        TScan* scan = Comparing(id);
        BuildScanPage(*scan, templates, pages, &main, nullptr, nullptr, strip, &tabs);
        Pump();
        return scan;
    }
    // With a recording page and a real header.
    TScan* WithHeaderPage(std::int32_t id)
    {
        TScan* scan = Comparing(id);
        auto page = std::make_unique<HeaderPage>();
        page->header = new TScanTab(scan, id, strip, &tabs);
        page->header->ApplyTheme();
        page->header->RefreshCaption();
        headerPages[scan] = page.get();
        scan->SetResults(&page->results);
        scan->BuildPage(std::move(page));
        Pump();
        return scan;
    }
    static void End(TScan* scan)
    {
        scan->Pools()[1]->OnGroupPoolTerminated();
        Pump();
    }
    static TScanTab* Header(const TScan* scan) { return dynamic_cast<TScanTab*>(scan->Page()->Tab()); }
    static void Pump()
    {
        for (int i = 0; i < 6; ++i)
            QCoreApplication::processEvents();
    }
    // The menu as it opens: the visible items' texts, in order.
    static QStringList OpenMenu(TScanTab& tab)
    {
        tab.pmTab->popup(tab.mapToGlobal(QPoint(5, 5)));
        QStringList shown;
        for (QAction* item : tab.pmTab->actions())
            if (item->isVisible())
                shown << item->text();
        tab.pmTab->hide();
        return shown;
    }
    static QColor Caption(const TScanTab& tab) { return tab.lTab->palette().color(QPalette::WindowText); }

    QTemporaryDir root;
    QTemporaryDir themes;
    TDeviceList devices;
    testutil::TOwnTexts texts;
    std::vector<std::string> journal;
    QWidget window;
    QFrame* strip = nullptr;
    QWidget* pages = nullptr;
    QFrame templates;
    FakeResultsWindow main;
    std::unique_ptr<TScansManager> manager = std::make_unique<TScansManager>();
    RecordingTabManager tabs{*manager};
    std::map<TScan*, HeaderPage*> headerPages;
};

TEST_F(ScanTabTest, TheHeaderIsAChildOfTheStripWithItsPartsInPlace)
{
    TScan* scan = WithResultPage(3);
    auto* page = dynamic_cast<TScanPage*>(scan->Page());
    ASSERT_NE(page, nullptr);
    TScanTab* tab = page->ScanTab;
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(page->Tab(), tab);
    EXPECT_EQ(tab->parentWidget(), strip);
    EXPECT_EQ(tab->OwnerScan, scan);
    EXPECT_EQ(tab->SearchNumber, 3);
    EXPECT_TRUE(tab->isVisible());
    EXPECT_EQ(tab->height(), 40);
    EXPECT_FALSE(tab->Selected);
    EXPECT_EQ(tab->Percent, 0);

    // The caption (text 10220) names the search: its own blank and the
    // argument's both stay.
    EXPECT_EQ(tab->GetCaption(), QStringLiteral("Result  [3]"));
    EXPECT_EQ(tab->lTab->text(), QStringLiteral("Result  [3]"));
    EXPECT_EQ(scan->Caption(), QStringLiteral("Result  [3]"));
    EXPECT_EQ(tab->lTab->pos(), QPoint(10, 4));
    EXPECT_EQ(tab->lTab->font().pointSize(), 11);
    EXPECT_EQ(tab->imTab->geometry(), QRect(0, 0, tab->width(), 38));
    EXPECT_EQ(tab->imTabClose->y(), 5);
    EXPECT_EQ(tab->imTabClose->size(), QSize(18, 18));
    EXPECT_EQ(tab->imTabClose->Picture(), gTheme.ilTabClose.Image(0));
    EXPECT_EQ(tab->pTabProgress->geometry(), QRect(0, 38, tab->width(), 2));
    EXPECT_EQ(tab->sTabProgress->width(), 0);
    EXPECT_EQ(tab->sTabProgress->height(), 2);
    EXPECT_EQ(tab->sTabProgress->BrushColor(), kProgress);
    EXPECT_EQ(tab->sTabProgress->PenColor(), kProgress);

    // The menu's four items in their order; the page styles it with its own.
    const QList<QAction*> items = tab->pmTab->actions();
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items, (QList<QAction*>{tab->miTabClose, tab->miTabStop, tab->miTabCloseCompleted, tab->miTabPause}));
    EXPECT_EQ(items[0]->objectName(), QStringLiteral("miTabClose"));
    EXPECT_EQ(items[3]->objectName(), QStringLiteral("miTabPause"));
    const std::vector<QMenu*> menus = page->PageMenus();
    EXPECT_EQ(menus.back(), tab->pmTab);
    EXPECT_EQ(tab->pmTab->OwnerDraw, gTheme.VclStyle.isEmpty());

    // Sizes the header sets itself are in the program's own pixels.
    DpiScaleFactor = 2.0F;
    TScanTab scaled(scan, 4, strip, nullptr);
    EXPECT_EQ(scaled.height(), 20);
    EXPECT_EQ(scaled.imTabClose->y(), 10);
    EXPECT_EQ(scaled.imTabClose->size(), QSize(18, 18));
    // Without a caption yet, only the margins and the close image.
    EXPECT_TRUE(scaled.lTab->text().isEmpty());
    EXPECT_EQ(scaled.width(), scaled.lTab->width() + 18 + 22);
}

TEST_F(ScanTabTest, TheHeaderIsTwentyTwoPixelsWiderThanCaptionAndCloseImage)
{
    TScan* three = WithResultPage(3);
    TScan* ten = WithResultPage(10);
    const TScanTab* a = Header(three);
    const TScanTab* b = Header(ten);
    for (const TScanTab* tab : {a, b}) {
        EXPECT_EQ(tab->imTabClose->x(), tab->lTab->x() + tab->lTab->width() + 10);
        EXPECT_EQ(tab->width(), tab->imTabClose->x() + tab->imTabClose->width() + 2);
        EXPECT_EQ(tab->width(), tab->lTab->width() + tab->imTabClose->width() + 22);
        EXPECT_EQ(tab->pTabProgress->width(), tab->width());
    }
    EXPECT_EQ(b->lTab->text(), QStringLiteral("Result  [10]"));
    // One more digit, one digit wider.
    const int digit = QFontMetrics(a->lTab->font()).horizontalAdvance(QLatin1Char('0'));
    EXPECT_EQ(b->width() - a->width(), digit);
    EXPECT_EQ(b->lTab->width() - a->lTab->width(), digit);
}

TEST_F(ScanTabTest, TheBarCoversThePercentageOfTheStripTruncated)
{
    TScanTab* tab = Header(WithResultPage(1));
    struct sCase
    {
        int width;
        int percent;
        int bar;
    };
    const sCase cases[] = {{100, 0, 0}, {100, 100, 100}, {100, 33, 33}, {150, 99, 148}, {150, 100, 150}, {150, 1, 1}};
    for (const sCase& c : cases) {
        tab->resize(c.width, tab->height());
        ASSERT_EQ(tab->pTabProgress->width(), c.width);
        tab->SetProgress(c.percent);
        EXPECT_EQ(tab->Percent, c.percent);
        EXPECT_EQ(tab->sTabProgress->width(), c.bar) << c.width << " " << c.percent;
        EXPECT_EQ(tab->sTabProgress->x(), 0);
    }

    // The caption sizes the header again and the bar follows the percentage.
    tab->SetProgress(50);
    tab->RefreshCaption();
    EXPECT_EQ(tab->sTabProgress->width(), tab->pTabProgress->width() * 50 / 100);
    EXPECT_GT(tab->sTabProgress->width(), 0);
}

TEST_F(ScanTabTest, TheBackgroundAndCaptionColourTellTheSelection)
{
    TScanTab* tab = Header(WithResultPage(1));
    EXPECT_EQ(tab->imTab->Picture(), gTheme.ilTab.Image(0));
    EXPECT_EQ(QColorToColor(Caption(*tab)), kNotSelectedFont);
    tab->Select();
    EXPECT_TRUE(tab->Selected);
    EXPECT_EQ(tab->imTab->Picture(), gTheme.ilTab.Image(1));
    EXPECT_EQ(QColorToColor(Caption(*tab)), kSelectedFont);

    // The search's status changes nothing on the header.
    const QRect geometry = tab->geometry();
    tab->OnScanRun();
    tab->OnScanStopped();
    tab->OnScanEnded();
    EXPECT_TRUE(tab->Selected);
    EXPECT_EQ(tab->imTab->Picture(), gTheme.ilTab.Image(1));
    EXPECT_EQ(QColorToColor(Caption(*tab)), kSelectedFont);
    EXPECT_EQ(tab->geometry(), geometry);
    EXPECT_EQ(tab->imTabClose->Picture(), gTheme.ilTabClose.Image(0));

    tab->Unselect();
    EXPECT_FALSE(tab->Selected);
    EXPECT_EQ(tab->imTab->Picture(), gTheme.ilTab.Image(0));
    EXPECT_EQ(QColorToColor(Caption(*tab)), kNotSelectedFont);
    // The theme again keeps the selection's look.
    tab->Select();
    tab->ApplyTheme();
    EXPECT_EQ(tab->imTab->Picture(), gTheme.ilTab.Image(1));
    EXPECT_EQ(QColorToColor(Caption(*tab)), kSelectedFont);
}

TEST_F(ScanTabTest, TheThemesFontsSizeAndPlaceTheCaption)
{
    struct sCase
    {
        const char* tabFont;
        const char* defaultFont;
        int top;
        int size;
        const char* family;
        bool bold;
    };
    const sCase cases[] = {
        {"(Arial, +0, 0x00, 0x000000)", "(Arial, 9, 0x00, 0x000000)", 4, 11, "Arial", false},
        {"(Segoe Print, +0, 0x00, 0x000000)", "(Comic Sans MS, 9, 0x00, 0x000000)", 1, 11, "Segoe Print", false},
        {"(Arial, +2, 0x01, 0x000000)", "(Comic Sans MS, 9, 0x00, 0x000000)", 3, 13, "Arial", true},
        {"(Arial, -1, 0x00, 0x000000)", "(Monotype Corsiva, 9, 0x00, 0x000000)", 3, 10, "Arial", false},
        {"(Arial, 9, 0x00, 0x000000)", "(comic sans ms, 9, 0x00, 0x000000)", 4, 9, "Arial", false},
        {"(segoe print, +0, 0x00, 0x000000)", "(Arial, 9, 0x00, 0x000000)", 4, 11, "segoe print", false},
    };
    // A theme font without a name keeps the one the header inherits.
    QFont inherited = strip->font();
    inherited.setFamily(QStringLiteral("Courier New"));
    strip->setFont(inherited);
    LoadTheme(QStringLiteral("(, +1, 0x00, 0x000000)"), QStringLiteral("(Arial, 9, 0x00, 0x000000)"));
    TScanTab* tab = Header(WithResultPage(1));
    EXPECT_EQ(tab->lTab->font().family(), inherited.family());
    EXPECT_EQ(tab->lTab->font().pointSize(), 12);
    EXPECT_EQ(tab->lTab->y(), 4);

    for (const sCase& c : cases) {
        LoadTheme(QLatin1String(c.tabFont), QLatin1String(c.defaultFont));
        // Twice: a relative size counts from the base size each time.
        tab->ApplyTheme();
        tab->ApplyTheme();
        tab->RefreshCaption();
        EXPECT_EQ(tab->lTab->y(), c.top) << c.tabFont << " " << c.defaultFont;
        EXPECT_EQ(tab->lTab->x(), 10);
        EXPECT_EQ(tab->lTab->font().pointSize(), c.size) << c.tabFont;
        EXPECT_EQ(tab->lTab->font().family(), QLatin1String(c.family)) << c.tabFont;
        EXPECT_EQ(tab->lTab->font().bold(), c.bold) << c.tabFont;
        EXPECT_EQ(QColorToColor(Caption(*tab)), kNotSelectedFont);
        EXPECT_EQ(tab->width(), tab->lTab->width() + tab->imTabClose->width() + 22);
    }
}

TEST_F(ScanTabTest, TheMouseLightsTheHeaderAndItsCloseButton)
{
    TScan* scan = WithResultPage(1);
    TScanTab* tab = Header(scan);
    tab->SetPosition(0, 0);
    tab->Select();
    const QPoint background(3, 20);
    const QPoint caption = tab->lTab->geometry().center();
    const QPoint close = tab->imTabClose->geometry().center();
    const QPoint outside(tab->width() + 20, 20);
    const auto look = [&] {
        const QImage tabImage = tab->imTab->Picture();
        const QImage closeImage = tab->imTabClose->Picture();
        int background = -1;
        for (int i = 0; i < 3; ++i)
            if (tabImage == gTheme.ilTab.Image(i))
                background = i;
        int icon = -1;
        for (int i = 0; i < 3; ++i)
            if (closeImage == gTheme.ilTabClose.Image(i))
                icon = i;
        return std::pair(background, icon);
    };

    QTest::mouseMove(strip, outside);
    Pump();
    EXPECT_EQ(look(), std::pair(1, 0));
    QTest::mouseMove(tab, background);
    Pump();
    EXPECT_EQ(look(), std::pair(2, 0)) << "rollover on the background";
    // From the background onto the close image: the rollover stays.
    QTest::mouseMove(tab, close);
    Pump();
    EXPECT_EQ(look(), std::pair(2, 1));
    QTest::mousePress(tab->imTabClose, Qt::LeftButton, {}, QPoint(9, 9));
    EXPECT_EQ(look(), std::pair(2, 2)) << "down";
    QTest::mouseRelease(tab->imTabClose, Qt::LeftButton, {}, QPoint(9, 9));
    EXPECT_EQ(look(), std::pair(1, 1)) << "released: the selection's background";
    ASSERT_EQ(tabs.closeRequests.size(), 1u);
    EXPECT_EQ(tabs.closeRequests[0], scan);
    // Leaving the close image for outside restores the selection's bitmap.
    QTest::mouseMove(tab, close);
    Pump();
    QTest::mouseMove(strip, outside);
    Pump();
    EXPECT_EQ(look(), std::pair(1, 0));
    // The caption lights the background too.
    QTest::mouseMove(tab, caption);
    Pump();
    EXPECT_EQ(look(), std::pair(2, 0));
    QTest::mouseMove(strip, outside);
    Pump();
    tab->Unselect();
    EXPECT_EQ(look(), std::pair(0, 0));

    // A click on the background or the caption shows the search; the right
    // button and a release elsewhere do not.
    QTest::mouseClick(tab->imTab, Qt::LeftButton, {}, background);
    QTest::mouseClick(tab->lTab, Qt::LeftButton, {}, QPoint(2, 2));
    QTest::mouseClick(tab->lTab, Qt::RightButton, {}, QPoint(2, 2));
    QTest::mousePress(tab->imTab, Qt::LeftButton, {}, background);
    QTest::mouseRelease(tab->imTab, Qt::LeftButton, {}, QPoint(-30, -30));
    EXPECT_EQ(tabs.selected, (std::vector<TScan*>{scan, scan}));
    EXPECT_EQ(tabs.closeRequests.size(), 1u);

    // The right button on the caption opens the header's menu.
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(2, 2), tab->lTab->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(tab->lTab, &menuEvent);
    EXPECT_TRUE(tab->pmTab->isVisible());
    EXPECT_EQ(tab->miTabStop->text(), QStringLiteral("Stop the search"));
    tab->pmTab->hide();
}

TEST_F(ScanTabTest, TheMenuFollowsTheSearchesState)
{
    const QString close = QStringLiteral("Close");
    const QString stop = QStringLiteral("Stop the search");
    const QString closeCompleted = QStringLiteral("Close all the completed searches");
    const QString pause = QStringLiteral("Pause the search");
    const QString restart = QStringLiteral("Restart the search");

    TScan* a = WithHeaderPage(1);
    TScanTab& tabA = *Header(a);
    EXPECT_EQ(OpenMenu(tabA), (QStringList{stop, pause}));

    // Pause, then the menu restarts it.
    tabA.miTabPause->trigger();
    EXPECT_EQ(a->Status(), eSStatus::Pausing);
    a->Pools()[1]->SetPaused();
    Pump();
    ASSERT_EQ(a->Status(), eSStatus::Pause);
    EXPECT_EQ(OpenMenu(tabA), (QStringList{stop, restart}));
    tabA.miTabPause->trigger();
    Pump();
    EXPECT_EQ(a->Status(), eSStatus::Run);

    // Ended while its grid runs a file job: no Close until the job is over,
    // and the search is not completed yet.
    headerPages[a]->results.jobRunning = true;
    End(a);
    ASSERT_EQ(a->Status(), eSStatus::Ended);
    EXPECT_EQ(OpenMenu(tabA), QStringList());
    headerPages[a]->results.jobRunning = false;
    EXPECT_EQ(OpenMenu(tabA), (QStringList{close}));

    // One completed search: its own menu hides the closing of completed
    // searches, every other shows it.
    TScan* b = WithHeaderPage(2);
    TScanTab& tabB = *Header(b);
    EXPECT_EQ(OpenMenu(tabB), (QStringList{stop, closeCompleted, pause}));
    EXPECT_EQ(OpenMenu(tabA), (QStringList{close}));
    // Two: each shows it.
    tabB.miTabStop->trigger();
    Pump();
    ASSERT_EQ(b->Status(), eSStatus::Aboarted);
    EXPECT_FALSE(b->CloseRequested()) << "the page stays open after the stop";
    EXPECT_EQ(OpenMenu(tabA), (QStringList{close, closeCompleted}));
    EXPECT_EQ(OpenMenu(tabB), (QStringList{close, closeCompleted}));

    // The captions come from the texts at each opening.
    EXPECT_EQ(tabB.miTabStop->text(), stop);
    EXPECT_EQ(tabB.miTabPause->text(), pause);

    tabA.miTabClose->trigger();
    EXPECT_EQ(tabs.closeRequests, (std::vector<TScan*>{a}));
    // Closing the completed searches waits for the menu's event to end.
    tabB.miTabCloseCompleted->trigger();
    EXPECT_TRUE(tabs.closeScans.empty());
    EXPECT_EQ(manager->GetScanCount(true), 2);
    Pump();
    EXPECT_EQ(tabs.closeScans, std::vector<bool>{false});
    EXPECT_EQ(manager->GetScanCount(true), 0);
}

// Picked from the menu of one of two completed searches, the command deletes
// both headers, the menu's own among them; the menu's event must be over by
// then (the AddressSanitizer build sees a return into a freed menu).
TEST_F(ScanTabTest, ClosingTheCompletedSearchesFromTheMenuOfOneOfThem)
{
    TScan* a = WithResultPage(1);
    TScan* b = WithResultPage(2);
    End(a);
    End(b);
    TScanTab* tab = Header(b);
    const QPointer<TScanTab> headers[] = {Header(a), tab};
    const QPointer<QMenu> menu = tab->pmTab;
    tab->pmTab->popup(tab->mapToGlobal(QPoint(5, 5)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    ASSERT_TRUE(tab->miTabCloseCompleted->isVisible());
    const QPoint at = menu->actionGeometry(tab->miTabCloseCompleted).center();
    QTest::mouseClick(menu, Qt::LeftButton, {}, at);
    EXPECT_TRUE(testutil::ProcessEventsUntil([&] { return manager->GetScanCount(true) == 0; }, 5000));
    EXPECT_EQ(tabs.closeScans, std::vector<bool>{false});
    for (const QPointer<TScanTab>& header : headers)
        EXPECT_TRUE(header.isNull());
    EXPECT_TRUE(menu.isNull());
    EXPECT_TRUE(strip->findChildren<TScanTab*>().isEmpty());
}

TEST_F(ScanTabTest, ThePageDeletesItsHeaderAfterItsPanelOnce)
{
    TScan* scan = WithResultPage(1);
    auto* page = dynamic_cast<TScanPage*>(scan->Page());
    std::vector<QString> gone;
    for (QObject* part : {static_cast<QObject*>(page->pScanResult), static_cast<QObject*>(page->ScanTab.data())}) {
        const QString name = part->objectName();
        QObject::connect(part, &QObject::destroyed, [&gone, name] { gone.push_back(name); });
    }
    manager->DeleteScan(scan);
    EXPECT_EQ(gone, (std::vector<QString>{QStringLiteral("pScanResult"), QStringLiteral("ScanTab")}));
    EXPECT_TRUE(strip->findChildren<TScanTab*>().isEmpty());

    // A strip that goes first takes the header with it: the page has no tab
    // then, and deletes nothing twice.
    TScan* other = WithResultPage(2);
    delete strip;
    strip = nullptr;
    EXPECT_EQ(other->Page()->Tab(), nullptr);
    EXPECT_EQ(other->Caption(), QString());
    manager->DeleteScan(other);
    EXPECT_EQ(manager->GetScanCount(true), 0);
}

// Two headers in a strip, the first selected at 50 %: the backgrounds at
// chosen points and the bar over the left half of the first header's
// bottom two rows.
TEST_F(ScanTabTest, ScreenshotOfTwoHeaders)
{
    strip->resize(strip->width(), 42);
    TScanTab* first = Header(WithResultPage(1));
    TScanTab* second = Header(WithResultPage(2));
    first->SetPosition(0, 0);
    second->SetPosition(first->width() + 3, 0);
    first->Select();
    first->SetProgress(50);
    Pump();
    const QImage shot = strip->grab().toImage();
    const QString saved = QDir::temp().filePath(QStringLiteral("ScanTabTest-TwoHeaders.png"));
    shot.save(saved);

    const int h = first->height();
    ASSERT_EQ(h, 42);
    for (const auto& [tab, colour] : {std::pair{first, kTabSelected}, std::pair{second, kTabDefault}}) {
        const int x = tab->x();
        const int w = tab->width();
        // Left of the caption, under it, and right of the close image.
        for (const QPoint p : {QPoint(x + 3, h / 2), QPoint(x + 20, h - 4), QPoint(x + w - 1, 2)})
            EXPECT_TRUE(Near(shot.pixelColor(p), colour)) << p.x() << "," << p.y() << " in " << saved.toStdString();
        // The close button's default icon.
        EXPECT_TRUE(Near(shot.pixelColor(tab->mapTo(strip, tab->imTabClose->geometry().center())), kCloseIcons[0]));
    }
    const int half = first->width() * 50 / 100;
    for (int y : {h - 2, h - 1}) {
        for (int x = 0; x < first->width(); ++x)
            EXPECT_EQ(Near(shot.pixelColor(x, y), kProgress), x < half) << x << "," << y;
        for (int x = second->x(); x < second->x() + second->width(); ++x)
            ASSERT_FALSE(Near(shot.pixelColor(x, y), kProgress)) << x << "," << y;
    }
    // Above the bar the background goes on.
    EXPECT_TRUE(Near(shot.pixelColor(1, h - 3), kTabSelected));
}

} // namespace
} // namespace scantest
