// A result page built from templates: its controls, counters, duration and
// time left, the job-running overlay, the zoom track bar, the status bar, and
// its switches: kind filters, left panel, switchable values and the hint of
// the files to scan.

#include <QAction>
#include <QEnterEvent>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QSlider>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>

#include <unistd.h>

#include <QTest>

#include <gtest/gtest.h>

#include "lib/LibClassPackedDate.h"
#include "lib/LibGenSizeTexts.h"
#include "platform/DpiScale.h"
#include "results/ScanGridFixture.h"
#include "results/ScanPage.h"
#include "scan/GroupPool.h"
#include "scan/ScanMessages.h"
#include "startup/Settings.h"
#include "themes/Themes.h"

namespace scantest {
namespace {

class ScanPageTest : public ScanGridFixture
{
protected:
    void SetUp() override
    {
        UseTexts();
        InstallLogSink(&sink);
        BuildTemplates();
        MakePage(sCriteria());
    }
    void TearDown() override
    {
        ScanGridFixture::TearDown();
        RemoveLogSink(&sink);
        gSettings.ModeNFDV = 0;
        gSettings.ModeVFDV = 0;
        gSettings.ModeDFV = 0;
    }

    // A small copy of the main window's page template: a few controls with
    // the texts the main window gives them.
    void BuildTemplates()
    {
        templates = std::make_unique<QFrame>();
        templates->setObjectName(QStringLiteral("pScanResultRef"));
        auto* left = new QFrame(templates.get());
        left->setObjectName(QStringLiteral("pLeftRef"));
        left->resize(200, 500);
        auto* files2Scan = new QLabel(QStringLiteral("Files to analyze"), left);
        files2Scan->setObjectName(QStringLiteral("lNumFiles2ScanRef"));
        auto* slider = new QSlider(left);
        slider->setObjectName(QStringLiteral("tbCellsSizeRef"));
        slider->setRange(0, 4);
        slider->setValue(2);
        auto* right = new QFrame(templates.get());
        right->setObjectName(QStringLiteral("pRightRef"));
        auto* job = new QFrame(right);
        job->setObjectName(QStringLiteral("pJobRunningRef"));
        job->resize(100, 30);
        auto* jobText = new QLabel(QStringLiteral("A job runs"), job);
        jobText->setObjectName(QStringLiteral("lJobRunningRef"));
    }

    void MakePage(sCriteria criteria, const sScanParams& params = sScanParams(), const QStringList& folders = {})
    {
        grid.reset();
        results.reset();
        scan.reset();
        page = nullptr;
        criteria.CalculateConstants();
        sScanServices services = TestServices();
        services.poolFactory = FakePoolFactory(&journal, {5, 5, 0, 0});
        services.thumbnailFolder = thumbnails.path();
        services.clock = [this] { return now; };
        scan = std::make_unique<TScan>(services, params, criteria, folders, false);
        parent = std::make_unique<QWidget>();
        page = BuildScanPage(*scan, *templates, parent.get(), &main);
        page->dgScan->resize(400, 300);
        Pump();
        device = nullptr;
    }

    QString Value(const char* name) const { return parent->findChild<QLabel*>(QLatin1String(name))->text(); }

    RecordingSink sink;
    std::unique_ptr<QFrame> templates;
    std::unique_ptr<QWidget> parent;
    TScanPage* page = nullptr;
    std::uint64_t now = 1000;
};

TEST_F(ScanPageTest, TheBuilderCopiesTheTemplatesAndHandsThePageToItsSearch)
{
    EXPECT_EQ(scan->Page(), page);
    EXPECT_EQ(page->Tab(), nullptr);
    EXPECT_EQ(page->Grid(), page->dgScan);
    EXPECT_NE(dynamic_cast<IScanGridPage*>(scan->Page()), nullptr);
    // Named as the templates without "Ref", with what they carry.
    EXPECT_EQ(Value("lNumFiles2Scan"), QStringLiteral("Files to analyze"));
    EXPECT_EQ(Value("lJobRunning"), QStringLiteral("A job runs"));
    EXPECT_EQ(parent->findChild<QSlider*>(QStringLiteral("tbCellsSize"))->maximum(), 4);
    EXPECT_NE(parent->findChild<QStatusBar*>(QStringLiteral("sb")), nullptr);
    // Made plain where the main window has no template.
    EXPECT_NE(parent->findChild<QLabel*>(QStringLiteral("lDurationFilesValue")), nullptr);
    EXPECT_NE(parent->findChild<QToolButton*>(QStringLiteral("sbStop")), nullptr);
    // The page's controls go with it.
    QPointer<QWidget> top = page->pScanResult;
    scan.reset();
    EXPECT_TRUE(top.isNull());
}

TEST_F(ScanPageTest, CountsAreGroupedByThreesAndVolumesHaveTheirUnit)
{
    EXPECT_EQ(Value("lNumFiles2ScanValue"), QStringLiteral("0"));
    EXPECT_EQ(Value("lVolumeRecovValue"), ByteSizeToStr(0, 2, QStringLiteral(" ")) + QStringLiteral("B"));
    scan->AddRecoveredVolume(1234567);
    Pump();
    EXPECT_EQ(Value("lVolumeRecovValue"), ByteSizeToStr(1234567, 2, QStringLiteral(" ")) + QStringLiteral("B"));
    std::vector<TGroupItems*> groups;
    for (int i = 0; i < 1234; ++i)
        groups.push_back(Group(0, 2));
    Hand(0, groups);
    EXPECT_EQ(Value("lNumGroupsFilesValue"), QStringLiteral("1 234"));
}

TEST_F(ScanPageTest, DuplicateFilesAndVolumeFollowTheModesOnlyWhenContentIsCompared)
{
    struct sCase
    {
        bool content;
        int tag;
        const char* files;
        std::uint64_t volume;
        const char* caption;
    };
    // Three groups of 2, 3 and 3 files: masters of 1000 bytes, copies of 100.
    const sCase cases[] = {
        {true, 0, "5", 500, "Duplicated files"},
        {true, 1, "8", 3500, "Files"},
        {false, 0, "8", 3500, "Files"},
        {false, 1, "8", 3500, "Files"},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.content << " " << c.tag);
        gSettings.ModeNFDV = c.tag;
        gSettings.ModeVFDV = c.tag;
        sCriteria criteria;
        criteria.bSameContent = c.content;
        MakePage(criteria);
        Hand(0, {Group(0, 2), Group(0, 3), Group(0, 3)});
        EXPECT_EQ(Value("lNumGroupsFilesValue"), QStringLiteral("3"));
        EXPECT_EQ(Value("lNumFilesDuplValue"), QLatin1String(c.files));
        EXPECT_EQ(Value("lVolumeFilesDuplValue"),
                  ByteSizeToStr(std::int64_t(c.volume), 2, QStringLiteral(" ")) + QStringLiteral("B"));
        EXPECT_EQ(Value("lNumFilesDupl"), QLatin1String(c.caption));
    }
}

TEST_F(ScanPageTest, DurationToStrPicksItsFormByLength)
{
    const std::int32_t saved = gTheme.StatsDurationFormat;
    gTheme.StatsDurationFormat = 0;
    EXPECT_EQ(DurationToStr(0), QStringLiteral("0 ms"));
    EXPECT_EQ(DurationToStr(999), QStringLiteral("999 ms"));
    EXPECT_EQ(DurationToStr(1000), QStringLiteral("0 min  01 s"));
    EXPECT_EQ(DurationToStr(5999999), QStringLiteral("99 min  59 s"));
    EXPECT_EQ(DurationToStr(6000000), QStringLiteral("1h 40m 00s"));
    gTheme.StatsDurationFormat = 1;
    EXPECT_EQ(DurationToStr(61000), QStringLiteral("1:01"));
    EXPECT_EQ(DurationToStr(6000000), QStringLiteral("1:40:00"));
    gTheme.StatsDurationFormat = saved;
}

TEST_F(ScanPageTest, TheRemainingTimeShowsAfterFiveEstimatesAndTheDurationAtTheEnd)
{
    const QString waiting = QStringLiteral("       ") + QChar(0x23F3);
    scan->Start(false);
    Pump();
    now += 60000;
    page->SetDurationMode(false);
    EXPECT_EQ(Value("lDurationFiles"), QStringLiteral("Remaining time"));
    // A change of language or theme keeps the mode.
    page->RefreshPageTexts();
    EXPECT_EQ(Value("lDurationFiles"), QStringLiteral("Remaining time"));
    page->RefreshDuration(0.0F);
    EXPECT_EQ(Value("lDurationFilesValue"), waiting);
    for (int i = 0; i < 4; ++i) {
        page->RefreshDuration(50.0F);
        EXPECT_EQ(Value("lDurationFilesValue"), waiting) << i;
    }
    // Every estimate says a minute is left.
    page->RefreshDuration(50.0F);
    EXPECT_EQ(Value("lDurationFilesValue"), QStringLiteral("-1 min  00 s"));
    // 10 s later at 75 %: the five older estimates aged to 50 s, the newest
    // (23.3 s) weighs 6, the older ones 5 down to 1.
    now += 10000;
    page->RefreshDuration(75.0F);
    const std::int64_t newest = 70000 * 100 / 75 - 70000;
    const std::int64_t mean = (6 * newest + (5 + 4 + 3 + 2 + 1) * 50000) / 21;
    EXPECT_EQ(Value("lDurationFilesValue"), QStringLiteral("-") + DurationToStr(mean));
    // A tiny percentage cannot overflow the estimate.
    page->RefreshDuration(1e-30F);
    EXPECT_TRUE(Value("lDurationFilesValue").startsWith(QStringLiteral("-")));
    page->RefreshDuration(100.0F);
    EXPECT_EQ(Value("lDurationFilesValue"), QStringLiteral("1 min  10 s"));
    EXPECT_EQ(Value("lDurationFiles"), QStringLiteral("Search duration"));
}

class FakeFolderSearch : public IDuplicateFolders
{
public:
    bool HasRun() const override { return run; }
    sDuplicateFoldersStats Stats() const override { return {12345, 3, 4, 0, 999}; }
    bool run = false;
};

TEST_F(ScanPageTest, TheFoldersTabShowsOnceTheFolderSearchHasRun)
{
    QTabWidget* tabs = page->pcStats;
    const int index = tabs->indexOf(page->tsStatsFolders);
    page->RefreshFoldersStats(*scan);
    EXPECT_FALSE(tabs->isTabVisible(index));
    auto search = std::make_unique<FakeFolderSearch>();
    FakeFolderSearch* folders = search.get();
    scan->SetDuplicateFolders(std::move(search));
    page->RefreshFoldersStats(*scan);
    EXPECT_FALSE(tabs->isTabVisible(index));
    folders->run = true;
    page->RefreshFoldersStats(*scan);
    EXPECT_TRUE(tabs->isTabVisible(index));
    EXPECT_EQ(Value("lNumFolders2ScanValue"), QStringLiteral("12 345"));
    EXPECT_EQ(Value("lNumFoldersDuplValue"), QStringLiteral("4"));
    EXPECT_EQ(Value("lVolumeFoldersDuplValue"), ByteSizeToStr(0, 2, QStringLiteral(" ")) + QStringLiteral("B"));
    EXPECT_EQ(Value("lDurationFoldersValue"), QStringLiteral("999 ms"));
}

TEST_F(ScanPageTest, JobOverlayZoomAndStatusBar)
{
    page->ShowJobRunning(true);
    EXPECT_FALSE(page->pJobRunning->isHidden());
    EXPECT_EQ(page->pJobRunning->pos(), QPoint((400 - 100) / 2, (300 - 30) / 2));
    page->ShowJobRunning(false);
    EXPECT_TRUE(page->pJobRunning->isHidden());

    page->tbCellsSize->setValue(4);
    EXPECT_EQ(page->dgScan->ZoomLevel(), 4);
    EXPECT_EQ(sink.Of(QStringLiteral("tbCellsSizeChange")),
              std::vector<QString>{QStringLiteral("tbCellsSizeChange|Zoom level has changed|1|New level:4")});
    // The search's zoom steps stay inside the levels; 0 is the default.
    struct Step
    {
        int step;
        int level;
    };
    for (const Step& s : {Step{1, 4}, Step{-1, 3}, Step{-1, 2}, Step{-1, 1}, Step{-1, 0}, Step{-1, 0}, Step{0, 2},
                          Step{0, 2}, Step{1, 3}}) {
        scan->ZoomCells(s.step);
        EXPECT_EQ(page->dgScan->ZoomLevel(), s.level) << s.step;
    }

    page->ShowSelectionInStatusBar(3, 1536);
    EXPECT_EQ(page->sbPanels[0]->text(), ByteSizeToStr(1536, 2, QStringLiteral(" ")) + QStringLiteral("B (3)"));
    page->ShowSelectionInStatusBar(0, 0);
    EXPECT_TRUE(page->sbPanels[0]->text().isEmpty());
    TScanItem* item = Item(0, 10, false, QStringLiteral("a.txt"), QStringLiteral("/d"));
    page->ShowItemInStatusBar(item);
    EXPECT_EQ(page->sbPanels[1]->text(), QStringLiteral("/d/a.txt"));
    item->SetLinkTarget(QStringLiteral("/t/b.txt"));
    page->ShowItemInStatusBar(item);
    EXPECT_EQ(page->sbPanels[1]->text(), QStringLiteral("/d/a.txt -> /t/b.txt"));
    // The last job on it failed with a system error.
    item->CreateDisplay(false);
    sItemState& state = page->dgScan->Results().GiveState(item);
    state.fileState = 1;
    page->dgScan->Results().GiveCache(item).errorCode = 2;
    page->ShowItemInStatusBar(item);
    const QString text = page->sbPanels[1]->text();
    EXPECT_TRUE(text.startsWith(QStringLiteral("/d/a.txt -> /t/b.txt  Err=\""))) << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral("\""))) << text.toStdString();
    EXPECT_GT(text.size(), QStringLiteral("/d/a.txt -> /t/b.txt  Err=\"\"").size());
    page->ShowItemInStatusBar(nullptr);
    EXPECT_TRUE(page->sbPanels[1]->text().isEmpty());
}

TEST_F(ScanPageTest, AKindsFilterButtonHidesItsGroupsWhileUp)
{
    for (int kind = 0; kind < 4; ++kind)
        Hand(kind, {Group(kind, 2)});
    ASSERT_EQ(page->dgScan->Results().Groups().size(), 4U);
    const auto shown = [this](int kind) {
        return std::count_if(page->dgScan->Results().Groups().begin(), page->dgScan->Results().Groups().end(),
                             [kind](const TGroupItems* group) { return group->Pool->mediaKind == kind; });
    };
    QToolButton* const buttons[4] = {page->sbFilterFiles, page->sbFilterFTimage, page->sbFilterFTvideo,
                                     page->sbFilterFTaudio};
    for (int kind = 0; kind < 4; ++kind) {
        SCOPED_TRACE(kind);
        QToolButton* button = buttons[kind];
        button->setEnabled(true);
        button->setChecked(true);
        // The plain files' pool keeps the bit of its duplicate folders.
        const auto filter = [this, kind] { return page->dgScan->Results().DisplayFilter(kind); };
        page->dgScan->Results().SetDisplayFilter(kind, kind == 0 ? 2 : 0);
        button->click();
        EXPECT_EQ(filter(), kind == 0 ? 3 : 1);
        EXPECT_EQ(shown(kind), 0);
        EXPECT_EQ(page->dgScan->Results().Groups().size(), 3U);
        EXPECT_EQ(page->dgScan->Results().HiddenGroups().size(), 1U);
        button->click();
        EXPECT_EQ(filter(), kind == 0 ? 2 : 0);
        EXPECT_EQ(shown(kind), 1);
        EXPECT_EQ(page->dgScan->Results().Groups().size(), 4U);
    }
    // A group the user hid stays hidden when its kind comes back.
    page->sbFilterFTimage->click();
    TGroupItems* hidden = page->dgScan->Results().HiddenGroups().front();
    hidden->Hidden = true;
    page->sbFilterFTimage->click();
    EXPECT_EQ(shown(1), 0);
    EXPECT_EQ(page->dgScan->Results().HiddenGroups().size(), 1U);
}

TEST_F(ScanPageTest, TheLeftPanelCollapsesAndComesBackAsWideAsItsTemplate)
{
    const float scale = DpiScaleFactor;
    DpiScaleFactor = 1.25F;
    templates->findChild<QWidget*>(QStringLiteral("pLeftRef"))->resize(250, 500);
    QTest::mouseDClick(page->imLeft, Qt::LeftButton);
    EXPECT_EQ(page->pLeft->width(), 10);
    EXPECT_EQ(page->miLeftPanel->text(), QStringLiteral("Enlarge the panel"));
    page->RefreshPage();
    EXPECT_EQ(page->miLeftPanel->text(), QStringLiteral("Enlarge the panel"));
    // Back at the template's width as it is, not divided by the scale.
    QTest::mouseDClick(page->imLeft, Qt::LeftButton);
    EXPECT_EQ(page->pLeft->width(), 250);
    EXPECT_EQ(page->miLeftPanel->text(), QStringLiteral("Reduce the panel"));
    page->miLeftPanel->trigger();
    EXPECT_EQ(page->pLeft->width(), 10);
    // Collapsed is 10 pixels, whoever made them.
    page->pLeft->resize(11, page->pLeft->height());
    page->TogglePanel();
    EXPECT_EQ(page->pLeft->width(), 10);
    DpiScaleFactor = scale;
}

TEST_F(ScanPageTest, TheTwoCountersSwitchOnlyWhenContentIsComparedAndTheNextPageStartsSo)
{
    for (const bool content : {false, true}) {
        SCOPED_TRACE(content);
        gSettings.ModeNFDV = 0;
        gSettings.ModeVFDV = 0;
        sCriteria criteria;
        criteria.bSameContent = content;
        MakePage(criteria);
        // One group: a master of 1000 bytes and two copies of 100.
        Hand(0, {Group(0, 3)});
        const QString files = Value("lNumFilesDupl");
        const QString volume = Value("lVolumeFilesDupl");
        QTest::mouseClick(page->lNumFilesDuplValue, Qt::LeftButton);
        QTest::mouseClick(page->lVolumeFilesDuplValue, Qt::LeftButton);
        if (!content) {
            EXPECT_EQ(Value("lNumFilesDupl"), files);
            EXPECT_EQ(Value("lVolumeFilesDupl"), volume);
            EXPECT_EQ(gSettings.ModeNFDV.load(), 0);
            EXPECT_EQ(gSettings.ModeVFDV.load(), 0);
            continue;
        }
        EXPECT_EQ(files, QStringLiteral("Duplicated files"));
        EXPECT_EQ(Value("lNumFilesDupl"), QStringLiteral("Files"));
        EXPECT_EQ(Value("lVolumeFilesDupl"), QStringLiteral("Volume"));
        EXPECT_EQ(Value("lNumFilesDuplValue"), QStringLiteral("3"));
        EXPECT_EQ(Value("lVolumeFilesDuplValue"), ByteSizeToStr(1200, 2, QStringLiteral(" ")) + QStringLiteral("B"));
        EXPECT_EQ(gSettings.ModeNFDV.load(), 1);
        EXPECT_EQ(gSettings.ModeVFDV.load(), 1);
        // The next page starts where this one was left.
        MakePage(criteria);
        EXPECT_EQ(Value("lNumFilesDupl"), QStringLiteral("Files"));
        QTest::mouseClick(page->lNumFilesDuplValue, Qt::LeftButton);
        EXPECT_EQ(Value("lNumFilesDupl"), QStringLiteral("Duplicated files"));
        EXPECT_EQ(gSettings.ModeNFDV.load(), 0);
    }
}

TEST_F(ScanPageTest, TheDurationSwitchesWhileTheSearchRuns)
{
    scan->Start(false);
    Pump();
    QTest::mouseClick(page->lDurationFilesValue, Qt::LeftButton);
    EXPECT_EQ(Value("lDurationFiles"), QStringLiteral("Remaining time"));
    EXPECT_EQ(gSettings.ModeDFV.load(), 1);
    QTest::mouseClick(page->lDurationFilesValue, Qt::LeftButton);
    EXPECT_EQ(Value("lDurationFiles"), QStringLiteral("Search duration"));
    EXPECT_EQ(gSettings.ModeDFV.load(), 0);
    // Over, without a file job: nothing changes.
    scan->SetScanStatus(eSStatus::Ended);
    QTest::mouseClick(page->lDurationFilesValue, Qt::LeftButton);
    EXPECT_EQ(Value("lDurationFiles"), QStringLiteral("Search duration"));
    EXPECT_EQ(gSettings.ModeDFV.load(), 0);
}

TEST_F(ScanPageTest, TheImageBesideTheFilesToScanHintsTheSearchsDescription)
{
    struct sShow
    {
        QString text;
        QRect clamp;
        int offsetY, delay, display;
        bool fade;
    };
    std::vector<sShow> shows;
    int cancels = 0;
    page->HintShow = [&shows](const QString& text, const QRect& clamp, int offsetY, int delay, int display,
                              bool fade) { shows.push_back({text, clamp, offsetY, delay, display, fade}); };
    page->HintCancel = [&cancels] { ++cancels; };
    page->searchDescription = QStringLiteral("Identical files in /d");
    parent->setGeometry(100, 50, 800, 600);
    const QRect window = parent->frameGeometry();

    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QCoreApplication::sendEvent(page->imNumFiles2Scan, &enter);
    ASSERT_EQ(shows.size(), 1U);
    EXPECT_EQ(shows[0].text, QStringLiteral("Identical files in /d"));
    EXPECT_EQ(shows[0].clamp, QRect(window.left() + 15, window.top(), window.width() - 30, window.height()));
    EXPECT_EQ(shows[0].offsetY, -35);
    EXPECT_EQ(shows[0].delay, 1000);
    EXPECT_EQ(shows[0].display, 20000);
    EXPECT_TRUE(shows[0].fade);
    EXPECT_EQ(cancels, 0);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(page->imNumFiles2Scan, &leave);
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(shows.size(), 1U);
}

TEST_F(ScanPageTest, TheCellHintShowsTheFilesFactsAndMarks)
{
    QTemporaryDir dir;
    const QString folder = dir.path();
    const auto write = [&folder](const QString& name) {
        QFile file(folder + QStringLiteral("/") + name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("data");
    };
    write(QStringLiteral("one"));
    write(QStringLiteral("two"));
    ASSERT_EQ(::link(QFile::encodeName(folder + QStringLiteral("/two")).constData(),
                     QFile::encodeName(folder + QStringLiteral("/two-b")).constData()),
              0);
    write(QStringLiteral("many"));
    for (int i = 0; i < 11; ++i)
        ASSERT_EQ(::link(QFile::encodeName(folder + QStringLiteral("/many")).constData(),
                         QFile::encodeName(folder + QStringLiteral("/many%1").arg(i)).constData()),
                  0);
    ASSERT_TRUE(QFile::link(folder + QStringLiteral("/one"), folder + QStringLiteral("/soft")));
    const QRect gridRect(0, 0, 400, 300);
    const QRect zone(10, 10, 100, 40);
    struct sCase
    {
        const char* name;
        int link; // -1 hidden
    };
    const sCase cases[] = {{"one", 6}, {"two", 7}, {"many", 14}, {"soft", 5}};
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        TScanItem* item = Item(0, 1234567, false, QLatin1String(c.name), folder);
        page->ShowCellHint(gridRect, zone, 1, 0, item);
        EXPECT_FALSE(page->pCellHint->isHidden());
        EXPECT_EQ(page->CellHintItem, item);
        EXPECT_EQ(page->lCellHintFilename->text(), QLatin1String(c.name));
        EXPECT_EQ(page->lCellHintFolder->text(), folder);
        EXPECT_EQ(page->lCellHintSize->text(), QStringLiteral("1 234 567 bytes"));
        EXPECT_FALSE(page->lCellHintTime->text().isEmpty());
        EXPECT_FALSE(page->imCellHintLink->isHidden());
        EXPECT_EQ(page->imCellHintLink->property("ImageIndex").toInt(), c.link);
        EXPECT_EQ(page->imCellHintVisible->property("ImageIndex").toInt(), 1);
        EXPECT_FALSE(page->imCellHintZip->isVisibleTo(page->pCellHint));
    }
    // A file gone keeps its name, folder and size, and loses its time and marks.
    TScanItem* gone = Item(0, 5, false, QStringLiteral("gone"), folder);
    page->ShowCellHint(gridRect, zone, 1, 0, gone);
    EXPECT_EQ(page->lCellHintFilename->text(), QStringLiteral("gone"));
    EXPECT_EQ(page->lCellHintSize->text(), QStringLiteral("5 bytes"));
    EXPECT_TRUE(page->lCellHintTime->text().isEmpty());
    EXPECT_TRUE(page->imCellHintLink->isHidden());
    EXPECT_TRUE(page->imCellHintVisible->isHidden());
    EXPECT_TRUE(page->imCellHintReadOnly->isHidden());
    page->HideCellHint();
    EXPECT_TRUE(page->pCellHint->isHidden());
}

TEST_F(ScanPageTest, TheCellHintStaysInsideTheGrid)
{
    TScanItem* item = Item(0, 5, false, QStringLiteral("name"), QStringLiteral("/nowhere"));
    // A narrow grid: the hint starts at its left edge, never before.
    page->ShowCellHint(QRect(0, 0, 50, 300), QRect(10, 10, 40, 40), 0, 0, item);
    EXPECT_EQ(page->pCellHint->x(), 0);
    EXPECT_EQ(page->pCellHint->y(), 50 + 8);
    // Near the bottom it opens above the zone.
    page->ShowCellHint(QRect(0, 0, 50, 300), QRect(10, 280, 40, 20), 0, 0, item);
    EXPECT_EQ(page->pCellHint->y(), 280 - page->pCellHint->height() - 5);
}

TEST_F(ScanPageTest, TheFilesToScanPictureDescribesTheSearchInTheCurrentLanguageAndDateFormat)
{
    sCriteria criteria;
    criteria.Mode = 1;
    criteria.Sensibility = 3;
    criteria.bImages = true;
    criteria.bImageRotSym = true;
    criteria.ImageProportion.Value = 5;
    criteria.ImageProportion.Unit = uPercent;
    sScanParams params;
    params.FilterPath = 1;
    params.PathMasks = QStringLiteral("/home/*\n/mnt/a\n/mnt/b");
    params.FilterFileDate = 1;
    params.DateFrom = std::uint16_t(TPackedDate::Pack(2020, 1, 2));
    params.DateTo = std::uint16_t(TPackedDate::Pack(2021, 3, 4));
    MakePage(criteria, params, {QStringLiteral("/home/u"), QStringLiteral("/mnt/caf") + QChar(0xDCE9)});

    const QString line = QStringLiteral("\r\n         \u2611 ");
    // The mouse entering the files-to-scan picture hands the description to
    // the hint window.
    QString shown;
    page->HintShow = [&shown](const QString& t, const QRect&, int, int, int, bool) { shown = t; };
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QCoreApplication::sendEvent(page->imNumFiles2Scan, &enter);
    const QString text = page->searchDescription;
    EXPECT_EQ(shown, text);
    EXPECT_TRUE(text.startsWith(QStringLiteral("\u25BC  Search for similar media  \u25BC")));
    EXPECT_TRUE(text.contains(QStringLiteral("Sensitivity = 0 (Default)")));
    EXPECT_TRUE(text.contains(QStringLiteral("Image files") + line + QStringLiteral("Include rotations and symmetries")
                              + line + QStringLiteral("Same aspect ratio (\u2206=5 %)")));
    EXPECT_TRUE(text.contains(line + QStringLiteral("/home/* | /mnt/a | /mnt/b") + line
                              + QStringLiteral("2020/01/02 < Date < 2021/03/04")));
    // A hint holds text: the byte that is not UTF-8 shows as U+FFFD.
    EXPECT_TRUE(text.endsWith(QStringLiteral("Folders analyzed  ") + line + QStringLiteral("/home/u") + line
                              + QStringLiteral("/mnt/caf\uFFFD")));

    // Another date format and another language show at the next full refresh.
    main.Set(&sResultsOptions::DateFormat, 2);
    lang->SetLangSource(TLang::kOnlyMsgId);
    EXPECT_EQ(page->searchDescription, text);
    page->RefreshPage();
    EXPECT_TRUE(page->searchDescription.startsWith(QStringLiteral("\u25BC  <10504>  \u25BC")));
    EXPECT_TRUE(page->searchDescription.contains(QStringLiteral("01/02/2020 < <15906> < 03/04/2021")));
    lang->SetLangSource(TLang::kLocalIfNotInDll);
}

} // namespace
} // namespace scantest
