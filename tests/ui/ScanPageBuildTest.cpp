// A search's result page built from the main window's own templates: the
// templates' design values, the rows in their order, the filter rule, the
// page's own settings, scaling, the progress display, showing the page, a
// build that fails half-way, and a picture of the page checked for its
// layout.

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QSlider>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "app/Lang.h"
#include "common/ScanFakes.h"
#include "widgets/PageControl.h"
#include "widgets/Shape.h"
#include "platform/DpiScale.h"
#include "platform/FormatSettings.h"
#include "platform/ImageList.h"
#include "results/ExifStringGrid.h"
#include "results/ScanGrid.h"
#include "results/ScanPage.h"
#include "results/ScanPageHisto.h"
#include "results/ScanTab.h"
#include "scan/GroupPool.h"
#include "scan/Scan.h"
#include "startup/Settings.h"
#include "ui/Main.h"

namespace {

// The folder search's progress as the page reads it.
class FakeFolderSearch : public IDuplicateFolders
{
public:
    bool HasRun() const override { return hasRun; }
    void GetProgress(std::int32_t& done, std::int32_t& total) const override
    {
        done = 1;
        total = 4;
    }
    bool hasRun = false;
};

sCriteria IdenticalFiles(bool sameContent = false)
{
    sCriteria criteria;
    criteria.bSameContent = sameContent;
    criteria.CalculateConstants();
    return criteria;
}

sCriteria ImagesOnly()
{
    sCriteria criteria;
    criteria.Mode = 1;
    criteria.bImages = true;
    criteria.CalculateConstants();
    return criteria;
}

class ScanPageBuildTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(langDir.isValid());
        lang = std::make_unique<TLang>(langDir.path(), QStringLiteral("<Quenlowe>"));
        ASSERT_TRUE(lang->SetLangSource(TLang::kLocalIfNotInDll));
        gLang = lang.get();
        form = std::make_unique<TfMainForm>();
        parent = std::make_unique<QWidget>();
        parent->resize(900, 600);
        strip = std::make_unique<QWidget>();
        strip->resize(600, 40);
    }
    void TearDown() override
    {
        gOnScanPageRow = nullptr;
        scans.clear();
        gSettings.DbgCode = 0;
        gSettings.ModeNFDV = 0;
        gSettings.ModeVFDV = 0;
        gSettings.ModeDFV = 0;
        DpiScaleFactor = 1.0F;
        gLang = nullptr;
    }

    TScan& NewScan(const sCriteria& criteria, std::array<std::int32_t, 4> files = {3, 0, 0, 0})
    {
        sScanServices services = scantest::TestServices();
        services.poolFactory = scantest::FakePoolFactory(&journal, files);
        scans.push_back(std::make_unique<TScan>(services, sScanParams(), criteria, QStringList(), false));
        return *scans.back();
    }
    TScanPage* Build(TScan& scan, const TImageList* menuImages = nullptr)
    {
        return BuildScanPage(scan, *form->pScanResultRef, parent.get(), nullptr, nullptr, menuImages, strip.get(),
                             nullptr);
    }
    TScanPage* Build(const sCriteria& criteria, std::array<std::int32_t, 4> files = {3, 0, 0, 0})
    {
        return Build(NewScan(criteria, files));
    }
    // Files done of a pool's files.
    static void Progress(TScan& scan, int kind, std::int32_t done)
    {
        TGroupPool& pool = *scan.Pools()[std::size_t(kind)];
        if (pool.devicePools.empty())
            pool.AddDevicePool(QStringLiteral("d"), 1, false);
        pool.devicePools[0]->done = done;
    }
    static void Pump()
    {
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
    }

    QTemporaryDir langDir;
    std::unique_ptr<TLang> lang;
    std::unique_ptr<TfMainForm> form;
    std::unique_ptr<QWidget> parent;
    std::unique_ptr<QWidget> strip;
    std::vector<std::string> journal;
    std::vector<std::unique_ptr<TScan>> scans;
};

TEST_F(ScanPageBuildTest, TheTemplatesHoldTheirDesignValues)
{
    struct sFont
    {
        const char* name;
        const char* family;
        int pixels;
        bool bold;
    };
    const sFont fonts[] = {
        {"pLeftRef", "Arial", 13, false},           {"lProgressRef", "Arial", 12, true},
        {"lNumThreadsRef", "Arial", 11, false},     {"lDebugRef", "Arial", 11, false},
        {"dgScanRef", "Consolas", 12, false},       {"lJobRunningRef", "Trebuchet MS", 13, false},
        {"lCellHintTimeRef", "Trebuchet MS", 12, false}, {"lNumFiles2ScanValueRef", "Arial", 20, true},
        {"lDurationFoldersRef", "Trebuchet MS", 11, false}, {"lHistoTitleRef", "Arial", 11, false},
        {"sbStatsHistoRef", "Lucida Console", 13, false},
    };
    for (const sFont& f : fonts) {
        SCOPED_TRACE(f.name);
        const auto* control = form->pScanResultRef->findChild<QWidget*>(QLatin1String(f.name));
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->font().family(), QLatin1String(f.family));
        EXPECT_EQ(control->font().pixelSize(), f.pixels);
        EXPECT_EQ(control->font().bold(), f.bold);
    }
    // Every template of the page lies in the hidden page template.
    for (const char* name : {"lProgressRef", "lNumThreadsRef", "lDebugRef", "lHistoTitleRef", "lNumFolders2ScanRef",
                             "lNumFolders2ScanValueRef", "lNumGroupsFoldersRef", "lNumGroupsFoldersValueRef",
                             "lNumFoldersDuplRef", "lNumFoldersDuplValueRef", "lVolumeFoldersDuplRef",
                             "lVolumeFoldersDuplValueRef", "lDurationFoldersRef", "lDurationFoldersValueRef"})
        EXPECT_NE(form->pScanResultRef->findChild<QWidget*>(QLatin1String(name)), nullptr) << name;
    EXPECT_EQ(form->pScanResultRef->geometry(), QRect(0, 40, 641, 422));
    EXPECT_EQ(form->pLeftRef->size(), QSize(202, 422));
    EXPECT_EQ(form->lDebugRef->geometry(), QRect(133, 400, 50, 14));
    EXPECT_EQ(form->lNumThreadsRef->geometry(), QRect(10, 400, 80, 14));
    EXPECT_EQ(form->sbRef->height(), 20);
    EXPECT_EQ(form->lVolumeRecovValueRef->x(), 45);
    EXPECT_EQ(form->pcStatsRef->property("TabHeight").toInt(), 12);
    EXPECT_EQ(form->pcStatsRef->property("TabWidth").toInt(), 25);
    EXPECT_TRUE(form->pbPausingRef->isHidden());
    EXPECT_TRUE(form->lNumThreadsRef->isHidden());
    for (const QToolButton* button : {form->sbFilterFTimageRef, form->sbFilterFTvideoRef, form->sbFilterFTaudioRef,
                                      form->sbFilterFilesRef, form->sbFilterFoldersRef})
        EXPECT_TRUE(button->isChecked()) << button->objectName().toStdString();
}

TEST_F(ScanPageBuildTest, RowsComeInTheirOrderAndTheSearchTakesTheFinishedPage)
{
    TScan& scan = NewScan(IdenticalFiles());
    std::vector<int> rows;
    bool handedEarly = false;
    gOnScanPageRow = [&](int row) {
        rows.push_back(row);
        handedEarly = handedEarly || scan.PageBuilt() || scan.Page() != nullptr;
    };
    TScanPage* page = Build(scan);
    EXPECT_FALSE(handedEarly);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.front(), 1);
    EXPECT_EQ(rows.back(), 54);
    EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end()));
    EXPECT_TRUE(scan.PageBuilt());
    EXPECT_EQ(scan.Page(), page);
    // The left panel's background lies under its buttons and labels.
    const QObjectList children = page->pLeft->children();
    EXPECT_LT(children.indexOf(page->imLeft), children.indexOf(page->sbStop));
    EXPECT_LT(children.indexOf(page->imLeft), children.indexOf(page->lDebug));
    // The overlays lie over the grid.
    const QObjectList right = page->pRight->children();
    EXPECT_GT(right.indexOf(page->pJobRunning), right.indexOf(page->dgScan));
    EXPECT_GT(right.indexOf(page->pCellHint), right.indexOf(page->dgScan));
}

TEST_F(ScanPageBuildTest, TheFilterButtonsFollowTheSearchsKind)
{
    struct sCase
    {
        const char* name;
        sCriteria criteria;
        // image, video, audio, files, folders
        std::array<bool, 5> enabled;
        std::array<bool, 5> visible;
    };
    const sCase cases[] = {
        {"identical files", IdenticalFiles(), {false, false, false, true, false}, {false, false, false, true, true}},
        {"images only", ImagesOnly(), {true, false, false, true, false}, {true, true, true, false, false}},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::array<bool, 5> down{};
        gOnScanPageRow = [&](int row) {
            if (row != 54)
                return;
            auto* page = parent->findChildren<QFrame*>(QStringLiteral("pScanResult")).last();
            int i = 0;
            for (const char* name :
                 {"sbFilterFTimage", "sbFilterFTvideo", "sbFilterFTaudio", "sbFilterFiles", "sbFilterFolders"})
                down[std::size_t(i++)] = page->findChild<QToolButton*>(QLatin1String(name))->isChecked();
        };
        TScanPage* page = Build(c.criteria);
        const QToolButton* buttons[] = {page->sbFilterFTimage, page->sbFilterFTvideo, page->sbFilterFTaudio,
                                        page->sbFilterFiles, page->sbFilterFolders};
        for (std::size_t i = 0; i < 5; ++i) {
            SCOPED_TRACE(buttons[i]->objectName().toStdString());
            EXPECT_EQ(buttons[i]->isEnabled(), c.enabled[i]);
            EXPECT_EQ(!buttons[i]->isHidden(), c.visible[i]);
            // Down as their templates, but the folders button: no folder
            // group shows before its first press.
            EXPECT_EQ(down[i], buttons[i] != page->sbFilterFolders);
        }
    }
    // Each button toggles alone.
    TScanPage* page = Build(IdenticalFiles());
    parent->show();
    page->ShowPage();
    QTest::mouseClick(page->sbFilterFiles, Qt::LeftButton);
    EXPECT_FALSE(page->sbFilterFiles->isChecked());
    EXPECT_TRUE(page->sbFilterFTimage->isChecked());
    EXPECT_TRUE(page->sbFilterFTvideo->isChecked());
}

TEST_F(ScanPageBuildTest, ControlsTakeTheirOwnSettings)
{
    gSettings.ModeNFDV = 1;
    gSettings.ModeDFV = 1;
    TImageList images(16, 16, dsTransparent);
    for (int i = 0; i < 60; ++i) {
        QImage image(16, 16, QImage::Format_ARGB32);
        image.fill(Qt::red);
        images.Add(image);
    }
    TScan& scan = NewScan(IdenticalFiles());
    TScanPage* page = Build(scan, &images);

    EXPECT_EQ(page->tbCellsSize->minimum(), 0);
    EXPECT_EQ(page->tbCellsSize->maximum(), 4);
    EXPECT_EQ(page->tbCellsSize->value(), 2);
    EXPECT_TRUE(page->lNumThreads->text().isEmpty());
    EXPECT_EQ(page->lNumThreads->y(), 22);
    EXPECT_TRUE(page->lNumThreads->isHidden());
    // A visible template gives a visible copy, in a page that is not shown yet.
    EXPECT_FALSE(page->lDebug->isHidden());
    EXPECT_TRUE(page->lDebug->text().isEmpty());
    EXPECT_TRUE(page->pJobRunning->isHidden());
    EXPECT_TRUE(page->pCellHint->isHidden());
    EXPECT_TRUE(page->pbPausing->isHidden());
    EXPECT_EQ(page->imProgress->width(), 0);
    EXPECT_EQ(page->sProgress->width(), 0);
    EXPECT_EQ(page->sProgress->height(), 15);
    EXPECT_EQ(page->sProgress->PenColor(), clNone);
    EXPECT_EQ(page->sbStop->text(), form->sbStopRef->text());
    EXPECT_TRUE(page->pScanResult->isHidden());

    // The value labels start in the modes of the settings.
    EXPECT_EQ(page->lNumFilesDuplValue->property("Tag").toInt(), 1);
    EXPECT_EQ(page->lVolumeFilesDuplValue->property("Tag").toInt(), 0);
    EXPECT_EQ(page->lDurationFilesValue->property("Tag").toInt(), 1);

    // The statistics open on the files; the folders' tab waits hidden; no
    // chart is made before its tab shows.
    EXPECT_EQ(page->pcStats->currentWidget(), page->tsStatsFiles);
    const int folders = page->pcStats->indexOf(page->tsStatsFolders);
    ASSERT_EQ(folders, 3);
    EXPECT_FALSE(page->pcStats->isTabVisible(folders));
    EXPECT_EQ(page->pStatsFiles->parentWidget(), page->tsStatsFiles);
    EXPECT_EQ(page->lNumFiles2ScanValue->parentWidget(), page->pStatsFiles);
    for (const auto& tab : page->HistoTabs) {
        ASSERT_NE(tab, nullptr);
        EXPECT_EQ(tab->Histo(), nullptr);
        const QList<QAction*> items = tab->pmStatsHisto->actions();
        ASSERT_EQ(items.size(), 4);
        EXPECT_EQ(items, (QList<QAction*>{tab->miStatsHistoVolume, tab->miStatsHistoCount, tab->miStatsHistoSep,
                                          tab->miStatsHistoCopy}));
        EXPECT_TRUE(tab->miStatsHistoVolume->isChecked());
        EXPECT_FALSE(tab->miStatsHistoCount->isChecked());
        EXPECT_TRUE(tab->miStatsHistoSep->isSeparator());
    }
    EXPECT_NE(page->HistoTabs[0]->miStatsHistoSep, page->HistoTabs[1]->miStatsHistoSep);

    // The left panel's menu, with its picture, is the background's menu.
    ASSERT_EQ(page->pmLeft->actions(), QList<QAction*>{page->miLeftPanel});
    EXPECT_EQ(page->miLeftPanel->property("ImageIndex").toInt(), 54);
    EXPECT_FALSE(page->miLeftPanel->icon().isNull());
    EXPECT_EQ(page->miLeftPanel->text(), GetLangText(11350));
    parent->show();
    page->ShowPage();
    QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(5, 5), page->imLeft->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(page->imLeft, &menu);
    EXPECT_TRUE(page->pmLeft->isVisible());
    page->pmLeft->close();

    // The five menus in their order; the list owns none of them.
    ASSERT_EQ(page->PopupMenus.size(), 5U);
    EXPECT_EQ(page->PopupMenus[0], page->HistoTabs[0]->pmStatsHisto);
    EXPECT_EQ(page->PopupMenus[1], page->HistoTabs[1]->pmStatsHisto);
    EXPECT_EQ(page->PopupMenus[2], page->pmLeft);
    EXPECT_EQ(page->PopupMenus[3], page->dgScan->Controller().PopupMenu());
    EXPECT_EQ(page->PopupMenus[4], page->ScanTab->pmTab);
}

TEST_F(ScanPageBuildTest, TheGridsDefaultCellsAreWrittenToTheTemplateFirst)
{
    const auto cells = [this](const QWidget* grid) {
        return QSize(grid->property("DefaultColWidth").toInt(), grid->property("DefaultRowHeight").toInt());
    };
    TScanPage* same = Build(IdenticalFiles(true));
    EXPECT_EQ(cells(form->dgScanRef), QSize(180, 120));
    EXPECT_EQ(cells(same->dgScan), QSize(180, 120));
    TScanPage* media = Build(ImagesOnly());
    EXPECT_EQ(cells(form->dgScanRef), QSize(174, 187));
    EXPECT_EQ(cells(media->dgScan), QSize(174, 187));
    // The earlier page's grid keeps its own.
    EXPECT_EQ(cells(same->dgScan), QSize(180, 120));
    Build(IdenticalFiles(true));
    EXPECT_EQ(cells(form->dgScanRef), QSize(180, 120));
}

TEST_F(ScanPageBuildTest, ScaledSizesAreDividedAndTruncated)
{
    EXPECT_EQ(DivideByDpiScale(253, 1.25F), 202);
    EXPECT_EQ(DivideByDpiScale(252, 1.25F), 201);
    EXPECT_EQ(MultiplyByDpiScale(426, 1.25F), 532);
    EXPECT_EQ(DivideByDpiScale(253, 1.0F), 253);

    TScanPage* plain = Build(IdenticalFiles());
    EXPECT_EQ(plain->pLeft->width(), 202);
    EXPECT_EQ(plain->imLeft->width(), 200);
    EXPECT_EQ(plain->sgExif->y(), 426);
    EXPECT_EQ(plain->sgExif->width(), 196);
    EXPECT_EQ(plain->tbCellsSize->geometry(), QRect(7, 371, 187, 22));

    DpiScaleFactor = 1.25F;
    TScanPage* scaled = Build(IdenticalFiles());
    EXPECT_EQ(scaled->pLeft->width(), 161);
    EXPECT_EQ(scaled->imLeft->width(), 160);
    // 426 scaled to 532 first, then divided.
    EXPECT_EQ(scaled->sgExif->y(), 425);
    EXPECT_EQ(scaled->sgExif->width(), 156);
    EXPECT_EQ(scaled->tbCellsSize->geometry(), QRect(7, 296, 149, 22));
}

TEST_F(ScanPageBuildTest, TheProgressFollowsTheComparedPools)
{
    struct sCase
    {
        const char* name;
        sCriteria criteria;
        std::array<std::int32_t, 4> files;
        std::array<std::int32_t, 4> done;
        std::int32_t status;
        bool forced;
        bool folderSearch;
        const char* text;
        int bar;
        float last;
    };
    const sCase cases[] = {
        {"nothing to compare", IdenticalFiles(), {0, 0, 0, 0}, {0, 0, 0, 0}, eSStatus::Run, false, false, "0.0%", 0, 0.0F},
        {"999 of 1000", IdenticalFiles(), {1000, 0, 0, 0}, {999, 0, 0, 0}, eSStatus::Run, false, false, "99.9%", 180, 99.9F},
        {"all done while running", IdenticalFiles(), {1000, 0, 0, 0}, {1000, 0, 0, 0}, eSStatus::Run, false, false,
         "99.9%", 180, 99.9F},
        {"the end", IdenticalFiles(), {1000, 0, 0, 0}, {1000, 0, 0, 0}, eSStatus::Ended, true, false, "100%", 181, 100.0F},
        {"a third", IdenticalFiles(), {3, 0, 0, 0}, {1, 0, 0, 0}, eSStatus::Run, false, false, "33.3%", 60,
         float(100.0 / 3.0)},
        {"aborted", IdenticalFiles(), {100, 0, 0, 0}, {37, 0, 0, 0}, eSStatus::Aboarted, false, false, "37.0%", 66, 37.0F},
        {"media pools only", ImagesOnly(), {10, 4, 0, 0}, {10, 1, 0, 0}, eSStatus::Run, false, false, "25.0%", 45, 25.0F},
        {"identical files only", IdenticalFiles(), {4, 10, 0, 0}, {1, 10, 0, 0}, eSStatus::Run, false, false, "25.0%",
         45, 25.0F},
        {"the folder search", IdenticalFiles(), {4, 0, 0, 0}, {4, 0, 0, 0}, eSStatus::Run, false, true, "25.0%", 45,
         25.0F},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        TScan& scan = NewScan(c.criteria, c.files);
        TScanPage* page = Build(scan);
        for (int kind = 0; kind < 4; ++kind)
            Progress(scan, kind, c.done[std::size_t(kind)]);
        if (c.folderSearch) {
            scan.SetDuplicateFolders(std::make_unique<FakeFolderSearch>());
            scan.DuplicateFoldersMode = true;
        }
        scan.SetScanStatus(c.status);
        Pump();
        page->RefreshProgress(c.forced);
        EXPECT_EQ(page->lProgress->text(), QLatin1String(c.text));
        EXPECT_EQ(page->imProgress->width(), c.bar);
        EXPECT_FLOAT_EQ(scan.LastProgress, c.last);
        EXPECT_EQ(page->ScanTab->Percent, std::int32_t(c.last));
        scan.DuplicateFoldersMode = false;
    }
}

TEST_F(ScanPageBuildTest, BeforeTheComparisonTheProgressLeavesThePoolsUncounted)
{
    // A pool keeps the first count of its files: counted while the
    // identification still fills it, the comparison would see too few.
    TScan& scan = NewScan(IdenticalFiles(), {-1, 0, 0, 0});
    TScanPage* page = Build(scan);
    Progress(scan, 0, 0);
    ASSERT_EQ(scan.Status(), eSStatus::WaitingRun);
    page->RefreshProgress(false);
    EXPECT_EQ(page->lProgress->text(), QLatin1String("0.0%"));
    EXPECT_EQ(scan.Pools()[0]->filesToScan, -1);
}

TEST_F(ScanPageBuildTest, APauseChangesOnlyTheDebugLineAndTheSeparatorIsTheLocales)
{
    const TFormatSettings saved = GetFormatSettings();
    TFormatSettings comma = saved;
    comma.DecimalSeparator = QStringLiteral(",");
    SetFormatSettings(comma);
    TScan& scan = NewScan(IdenticalFiles(), {3, 0, 0, 0});
    TScanPage* page = Build(scan);
    Progress(scan, 0, 1);
    scan.SetScanStatus(eSStatus::Run);
    Pump();
    page->RefreshProgress(false);
    EXPECT_EQ(page->lProgress->text(), QStringLiteral("33,3%"));
    SetFormatSettings(saved);

    Progress(scan, 0, 2);
    gSettings.DbgCode = kDeveloperCode;
    scan.SetScanStatus(eSStatus::Pause);
    Pump();
    page->RefreshProgress(false);
    EXPECT_EQ(page->lProgress->text(), QStringLiteral("33,3%"));
    EXPECT_EQ(page->imProgress->width(), 60);
    EXPECT_FALSE(page->lNumThreads->isHidden());
    EXPECT_EQ(page->lNumThreads->text(), QStringLiteral("GP-     # Threads: 0"));

    // Without the developer code the line stays as it was.
    gSettings.DbgCode = 0;
    TScanPage* other = Build(IdenticalFiles());
    other->RefreshProgress(false);
    EXPECT_TRUE(other->lNumThreads->isHidden());
    EXPECT_TRUE(other->lNumThreads->text().isEmpty());
}

TEST_F(ScanPageBuildTest, TheSearchsButtonsReachTheSearch)
{
    TScan& scan = NewScan(IdenticalFiles(), {3, 0, 0, 0});
    TScanPage* page = Build(scan);
    parent->show();
    page->ShowPage();
    scan.Start(false);
    Pump();
    ASSERT_EQ(scan.Status(), eSStatus::Run);
    ASSERT_TRUE(page->sbPauseContinue->isEnabled());
    Progress(scan, 0, 1);
    QTest::mouseClick(page->sbPauseContinue, Qt::LeftButton);
    EXPECT_EQ(scan.Status(), eSStatus::Pausing);
    // The progress is shown again at the press.
    EXPECT_EQ(page->lProgress->text(), QStringLiteral("33.3%"));
    Pump();
    ASSERT_TRUE(page->sbStop->isEnabled());
    QTest::mouseClick(page->sbStop, Qt::LeftButton);
    EXPECT_EQ(scan.Status(), eSStatus::Aborting);
    EXPECT_NE(std::find(journal.begin(), journal.end(), "stop 0"), journal.end());

    // Once the folder search has run, raising its button hides its groups.
    TScan& ended = NewScan(IdenticalFiles(), {3, 0, 0, 0});
    TScanPage* other = Build(ended);
    auto folders = std::make_unique<FakeFolderSearch>();
    folders->hasRun = true;
    ended.SetDuplicateFolders(std::move(folders));
    ended.SetScanStatus(eSStatus::Ended);
    Pump();
    other->ShowPage();
    other->sbFilterFolders->setChecked(true);
    ASSERT_TRUE(other->sbFilterFolders->isEnabled());
    QTest::mouseClick(other->sbFilterFolders, Qt::LeftButton);
    EXPECT_FALSE(other->sbFilterFolders->isChecked());
    EXPECT_EQ(other->dgScan->Results().DisplayFilter(0) & 2, 2);
}

TEST_F(ScanPageBuildTest, ShowPageShowsTheHeaderSelectedAndFocusesTheGrid)
{
    TScanPage* page = Build(IdenticalFiles());
    EXPECT_TRUE(page->pScanResult->isHidden());
    EXPECT_FALSE(page->ScanTab->Selected);
    parent->show();
    parent->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(parent.get()));
    scans.back()->ShowPage();
    EXPECT_FALSE(page->pScanResult->isHidden());
    EXPECT_TRUE(page->ScanTab->Selected);
    Pump();
    EXPECT_TRUE(page->dgScan->hasFocus());
}

TEST_F(ScanPageBuildTest, AlignmentsAndAnchorsHoldOnResize)
{
    TScanPage* page = Build(IdenticalFiles());
    parent->show();
    page->ShowPage();
    const auto check = [page](int width, int height) {
        page->pScanResult->resize(width, height);
        EXPECT_EQ(page->pLeft->geometry(), QRect(0, 0, 202, height));
        EXPECT_EQ(page->pRight->geometry(), QRect(202, 0, width - 202, height));
        EXPECT_EQ(page->sb->geometry(), QRect(0, height - 20, width - 202, 20));
        EXPECT_EQ(page->dgScan->geometry(), QRect(0, 0, width - 202, height - 20));
    };
    check(800, 500);
    const int gap = page->pLeft->height() - page->lDebug->y();
    const int threadsGap = page->pLeft->height() - page->lNumThreads->y();
    check(1000, 700);
    EXPECT_EQ(page->pLeft->height() - page->lDebug->y(), gap);
    EXPECT_EQ(page->pLeft->height() - page->lNumThreads->y(), threadsGap);
    EXPECT_EQ(page->lDebug->x(), form->lDebugRef->x());
    // Buttons keep their place at the top.
    EXPECT_EQ(page->sbStop->pos(), QPoint(23, 297));
}

TEST_F(ScanPageBuildTest, AFailingRowFreesTheHalfBuiltPageWhole)
{
    for (const int failing : {1, 3, 8, 16, 23, 30, 45, 49, 54}) {
        SCOPED_TRACE(failing);
        TScan& scan = NewScan(IdenticalFiles());
        gOnScanPageRow = [failing](int row) {
            if (row == failing)
                throw std::runtime_error("no window");
        };
        EXPECT_THROW(Build(scan), std::runtime_error);
        EXPECT_FALSE(scan.PageBuilt());
        EXPECT_EQ(scan.Page(), nullptr);
        // The page's results went with it: the search no longer asks them.
        EXPECT_EQ(scan.Results(), nullptr);
        EXPECT_EQ(parent->findChild<QWidget*>(QStringLiteral("pScanResult")), nullptr);
        EXPECT_EQ(strip->findChild<TScanTab*>(), nullptr);
        scans.pop_back();
    }
    gOnScanPageRow = nullptr;
    // The templates are as good as before.
    TScanPage* page = Build(IdenticalFiles());
    EXPECT_TRUE(scans.back()->PageBuilt());
    EXPECT_EQ(scans.back()->Results(), &page->Results());
    EXPECT_EQ(page->pLeft->width(), 202);
}

TEST_F(ScanPageBuildTest, TheSearchFreesItsPageOnceWithItsHeaderAndPictures)
{
    TScan& scan = NewScan(IdenticalFiles());
    TScanPage* page = Build(scan);
    // A frame of a hinted video's strip, as the hint makes them.
    auto* frame = new QLabel(page->pCellHint);
    page->CellHintImages.push_back(frame);
    QPointer<QLabel> guarded = frame;
    QPointer<QMenu> gridMenu = page->dgScan->Controller().PopupMenu();
    QPointer<TScanTab> header = page->ScanTab.data();
    scans.clear();
    EXPECT_TRUE(guarded.isNull());
    EXPECT_TRUE(gridMenu.isNull());
    EXPECT_TRUE(header.isNull());
    EXPECT_EQ(parent->findChild<QWidget*>(QStringLiteral("pScanResult")), nullptr);
}

TEST_F(ScanPageBuildTest, APictureOfAnIdenticalFilesPageAThirdDone)
{
    TScan& scan = NewScan(IdenticalFiles(), {3, 0, 0, 0});
    TScanPage* page = Build(scan);
    parent->show();
    scan.ShowPage();
    Progress(scan, 0, 1);
    scan.SetScanStatus(eSStatus::Run);
    Pump();
    page->RefreshProgress(false);
    page->pScanResult->resize(900, 560);
    Pump();
    const QImage shot = page->pScanResult->grab().toImage();
    shot.save(QDir::current().filePath(QStringLiteral("ResultPage.png")));
    const int height = page->pScanResult->height();
    const int width = page->pScanResult->width();

    EXPECT_EQ(page->pLeft->geometry(), QRect(0, 0, 202, height));
    EXPECT_EQ(page->pProgress->geometry(), QRect(9, 275, 183, 16));
    EXPECT_EQ(page->imProgress->width(), 60);
    EXPECT_EQ(page->lProgress->text(), QStringLiteral("33.3%"));
    EXPECT_EQ(page->sbStop->pos(), QPoint(23, 297));
    EXPECT_EQ(page->sbPauseContinue->pos(), QPoint(114, 297));
    EXPECT_TRUE(page->sbFilterFiles->isVisible());
    EXPECT_TRUE(page->sbFilterFolders->isVisible());
    EXPECT_EQ(page->sbFilterFiles->pos(), QPoint(40, 345));
    EXPECT_EQ(page->sbFilterFolders->pos(), QPoint(120, 345));
    for (const QToolButton* media : {page->sbFilterFTimage, page->sbFilterFTvideo, page->sbFilterFTaudio})
        EXPECT_FALSE(media->isVisible());
    EXPECT_EQ(page->tbCellsSize->pos(), QPoint(7, 371));
    const QRect grid(page->dgScan->mapTo(page->pScanResult, QPoint(0, 0)), page->dgScan->size());
    EXPECT_EQ(grid.left(), 202);
    EXPECT_EQ(grid.right(), width - 1);
    EXPECT_EQ(grid.top(), 0);
    const QRect bar(page->sb->mapTo(page->pScanResult, QPoint(0, 0)), page->sb->size());
    EXPECT_EQ(bar.height(), 20);
    EXPECT_EQ(bar.bottom(), height - 1);
    EXPECT_EQ(grid.bottom() + 1, bar.top());
    // The header's bar is a third full.
    EXPECT_EQ(page->ScanTab->Percent, 33);
    EXPECT_EQ(page->ScanTab->sTabProgress->width(), 33 * page->ScanTab->pTabProgress->width() / 100);
}

} // namespace
