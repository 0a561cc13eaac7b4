// The result page of a search the main window watches: built from the
// window's templates when the search's files are identified, shown, and
// following the window's language and theme.

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <set>

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <QAbstractButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QStyle>
#include <QTabBar>
#include <QSlider>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "app/Lang.h"
#include "app/MsgDlg.h"
#include "common/EventWait.h"
#include "common/FakeMediaPlayer.h"
#include "common/MainWindowTest.h"
#include "common/ScanFakes.h"
#include "common/UserFolders.h"
#include "BuildTheme.h"
#include "lib/LibClassColorHSL.h"
#include "widgets/PopupMenu.h"
#include "media/MediaInfo.h"
#include "widgets/LibClassMediaPlayer.h"
#include "widgets/Shape.h"
#include "platform/Color.h"
#include "platform/Font.h"
#include "platform/Registry.h"
#include "results/ExifStringGrid.h"
#include "results/ScanGrid2.h"
#include "results/ImageControl.h"
#include "results/ScanGrid.h"
#include "results/ScanPage.h"
#include "results/ScanTab.h"
#include "scan/GroupItems.h"
#include "scan/GroupPool.h"
#include "scan/ScanItem.h"
#include "scan/ScansManager.h"
#include "themes/ThemeValues.h"
#include "themes/Themes.h"
#include "ui/DeferredMediaPlayer.h"
#include "ui/FormMurvo.h"
#include "ui/Main.h"
#include "ui/MainControls.h"

namespace {

const auto* kUserFolders = ::testing::AddGlobalTestEnvironment(new testutil::TUserFoldersEnvironment);


class MainScanPageTest : public testutil::TMainWindowTest
{
protected:
    void SetUp() override
    {
        // The built libraries and the one with larger captions, side by side.
        ASSERT_TRUE(QDir().mkpath(langDir()));
        for (const auto& [from, name] :
             {std::pair{QStringLiteral(QUENLOWE_LANG_LIBRARIES), QStringLiteral("LangFRx32.dll")},
              std::pair{QStringLiteral(QUENLOWE_LANG_LIBRARIES), QStringLiteral("LangENx32.dll")},
              std::pair{QStringLiteral(QUENLOWE_UI_LANG_FIXTURES), QStringLiteral("LangLargerCaptionsx32.dll")}})
            ASSERT_TRUE(QFile::copy(from + QLatin1Char('/') + name, langDir() + QLatin1Char('/') + name));
        // The window frees the language manager with itself.
        lang = new TLang(langDir(), QStringLiteral("<Quenlowe>"));
        gLang = lang;
        ASSERT_TRUE(lang->SetLangSource(TLang::kLocalIfNotInDll));
        QFile file(dir.filePath(QStringLiteral("a.txt")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        devices = scantest::LocalDeviceOf(dir.path());
    }
    void TearDown() override
    {
        if (gLang == lang) {
            delete lang;
            gLang = nullptr;
        }
        gTheme.VclStyle.clear();
    }
    QString langDir() const { return dir.filePath(QStringLiteral("Lang")); }
    void Use(const char* library)
    {
        ASSERT_GE(lang->LoadDllByFileName(QString::fromLatin1(library)), 0) << library;
        ASSERT_TRUE(lang->SetLangSource(TLang::kLocalIfNotInDll));
    }

    // A search of the window past its identification, comparing three images.
    TScan* Started(TfMain& m)
    {
        sScanServices services = scantest::TestServices();
        services.devices = &devices;
        services.poolFactory = scantest::FakePoolFactory(&journal, {0, 3, 0, 0});
        sIdentifySources sources;
        sources.checkedPaths = {dir.path()};
        sCriteria criteria;
        criteria.Mode = 1;
        criteria.bImages = true;
        criteria.CalculateConstants();
        TScan* scan = ScansManager->CreateScan(services, sources, sScanParams(), criteria, false);
        m.ScanPages->Watch(scan);
        for (const auto& pool : scan->Pools())
            static_cast<scantest::FakePool*>(pool.get())->endOnStop = true;
        // The windows hear of the search's events through its dispatcher.
        EXPECT_TRUE(testutil::ProcessEventsUntil(
            [&] { return scan->Status() == eSStatus::Run && scan->PageBuilt(); }, 20000));
        for (int i = 0; i < 6; ++i)
            QCoreApplication::processEvents();
        return scan;
    }

    template <typename T = QLabel>
    static T* Find(const TfMain& m, const char* name)
    {
        T* found = m.pScanResultRight->findChild<T*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    TLang* lang = nullptr;
    TDeviceList devices;
    std::vector<std::string> journal;
};

TEST_F(MainScanPageTest, ASearchOfTheWindowGetsAPageCopiedFromItsTemplates)
{
    TfMain m;
    m.resize(900, 640);
    m.show();
    TScan* scan = Started(m);
    ASSERT_TRUE(scan->PageBuilt());
    auto* page = dynamic_cast<TScanPage*>(scan->Page());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->pScanResult->parentWidget(), m.pScanResultRight);
    EXPECT_FALSE(page->pScanResult->isHidden());
    EXPECT_EQ(m.pcMain->currentWidget(), m.tsScanResult);
    EXPECT_EQ(page->PopupMenuImages(), &fFormMurvo->ilPopupMenuGrid);

    // The window's texts reached the templates and through them the page;
    // the comparison's files are counted once it has begun.
    EXPECT_EQ(Find(m, "lNumFiles2Scan")->text(), QStringLiteral("Files to analyze"));
    EXPECT_EQ(Find(m, "lNumFiles2ScanValue")->text(), QStringLiteral("3"));
    EXPECT_EQ(Find(m, "lNumFiles2ScanValue")->toolTip(), QStringLiteral("Number of files to analyze"));
    EXPECT_EQ(Find(m, "lNumFolders2Scan")->text(), QStringLiteral("Folders to analyze"));
    EXPECT_EQ(Find(m, "lJobRunning")->text(), QStringLiteral("Task running"));
    EXPECT_EQ(Find(m, "lNumFilesDupl")->text(), QStringLiteral("Duplicated files"));
    EXPECT_EQ(Find<QToolButton>(m, "sbPauseContinue")->toolTip(), QStringLiteral("Pause / Continue"));
    EXPECT_EQ(page->miLeftPanel->text(), QStringLiteral("Reduce the panel"));

    // The templates' places, fonts and colours.
    struct sPlace
    {
        const char* name;
        QRect rect;
    };
    const sPlace places[] = {
        {"lNumFiles2ScanValue", {48, 3, 146, 22}}, {"lVolumeRecovValue", {45, 163, 146, 22}},
        {"imNumFiles2Scan", {10, 4, 23, 30}},      {"lCellHintFilename", {29, 4, 140, 17}},
        {"lCellHintTime", {177, 40, 100, 17}},     {"imCellHintZip", {105, 65, 16, 16}},
        {"imCellHint", {2, 0, 250, 60}},
    };
    for (const sPlace& p : places) {
        EXPECT_EQ(Find(m, p.name)->geometry(), p.rect) << p.name;
        EXPECT_FALSE(Find(m, p.name)->isHidden()) << p.name;
    }
    // The captions at their templates' places and heights, as wide as
    // their texts.
    const sPlace captions[] = {
        {"lNumFiles2Scan", {48, 21, 146, 18}},
        {"lDurationFiles", {48, 221, 146, 18}},
        {"lDurationFolders", {48, 221, 146, 18}},
    };
    for (const sPlace& p : captions) {
        QLabel* caption = Find(m, p.name);
        EXPECT_EQ(caption->pos(), p.rect.topLeft()) << p.name;
        EXPECT_EQ(caption->height(), p.rect.height()) << p.name;
        EXPECT_LE(caption->sizeHint().width(), caption->width()) << p.name;
        EXPECT_FALSE(caption->isHidden()) << p.name;
    }
    // The statistics wear the theme's fonts, which the window gave the templates.
    EXPECT_EQ(Find(m, "lNumFiles2ScanValue")->palette().color(QPalette::WindowText),
              ColorToQColor(gTheme.StatsValuesFont.Color));
    EXPECT_EQ(Find(m, "lNumFiles2ScanValue")->font().bold(), (gTheme.StatsValuesFont.Style & kThemeFontBold) != 0);
    EXPECT_EQ(Find(m, "lNumGroupsFolders")->font().family(), gTheme.StatsDescFont.Name);
    EXPECT_EQ(Find(m, "lNumGroupsFolders")->palette().color(QPalette::WindowText),
              ColorToQColor(gTheme.StatsDescFont.Color));
    EXPECT_EQ(Find<QFrame>(m, "sCellHintSeparator2")->geometry(), QRect(5, 86, 268, 50));
    EXPECT_EQ(Find<QFrame>(m, "pCellHint")->size(), QSize(281, 143));
    EXPECT_EQ(m.pCellHintRef->findChild<QObject*>(QStringLiteral("lCellHintTitleRef")), nullptr);
    EXPECT_EQ(page->tbCellsSize->maximum(), 4);
    EXPECT_EQ(page->tbCellsSize->value(), 2);

    // The properties grid took every setting of its template (a copy stops
    // at the first one refused) and was fitted to its width.
    auto* exif = Find<TExifStringGrid>(m, "sgExif");
    EXPECT_TRUE(exif->isHidden());
    EXPECT_EQ(exif->ColCount(), 2);
    EXPECT_EQ(exif->FixedCols(), 0);
    EXPECT_EQ(exif->FixedRows(), 1);
    EXPECT_EQ(exif->DefaultRowHeight(), 18);
    EXPECT_FALSE(exif->DefaultDrawing());
    EXPECT_EQ(exif->Options(), eGridOption::FixedVertLine | eGridOption::FixedHorzLine | eGridOption::VertLine
                                   | eGridOption::ColSizing);
    EXPECT_EQ(exif->frameShape(), QFrame::NoFrame);
    EXPECT_EQ(exif->font().family(), QStringLiteral("Arial"));
    EXPECT_EQ(exif->geometry(), QRect(2, 426, 196, 70));
    EXPECT_TRUE(exif->Fitted);
    EXPECT_EQ(exif->ColumnsWidth, exif->width() - 1);
    EXPECT_EQ(exif->HalfWidth, exif->ColumnsWidth / 2);

    // Docked as the templates are: the page fills the area under the tab
    // strip, the grid the right panel above its status bar.
    EXPECT_EQ(page->pScanResult->geometry(),
              QRect(0, m.pScanResultTabs->height(), m.pScanResultRight->width(),
                    m.pScanResultRight->height() - m.pScanResultTabs->height()));
    EXPECT_EQ(page->pLeft->height(), page->pScanResult->height());
    EXPECT_EQ(page->dgScan->geometry().bottom() + 1, page->sb->geometry().top());
    EXPECT_EQ(page->pRight->geometry().right(), page->pScanResult->width() - 1);
}

// A page built while a theme is loaded wears it: the files counter's
// picture, the statistics tabs' pictures and the chart in the theme's
// colours.
TEST_F(MainScanPageTest, APageBuiltInAThemeShowsItsPicturesAndChartColours)
{
    const testutil::TBuildThemeScope fixture(QStringLiteral("VRX Blue"), QStringLiteral("Fixture"),
                                             {{"ColorStatsHistoBack", "0xF0E0D0"}, {"ColorStatsHistoFont", "0x8020A0"}});
    ASSERT_TRUE(fixture.Installed());
    Use("LangENx32.dll");
    TfMain m;
    ASSERT_EQ(gTheme.ColorStatsHistoBack, TColor(0xD0E0F0)) << "0xRRGGBB read as the system's colour";
    m.resize(900, 640);
    m.show();
    TScan* scan = Started(m);
    auto* page = dynamic_cast<TScanPage*>(scan->Page());
    ASSERT_NE(page, nullptr);
    m.grab().save(QDir::current().filePath(QStringLiteral("MainScanPage_Fixture.png")));

    EXPECT_FALSE(Find(m, "imNumFiles2Scan")->pixmap().isNull());
    auto* stats = Find<QTabWidget>(m, "pcStats");
    ASSERT_NE(stats, nullptr);
    for (int i = 0; i < stats->count(); ++i)
        EXPECT_FALSE(stats->tabIcon(i).isNull()) << stats->widget(i)->objectName().toStdString();
    // The chart's box in the theme's colour; its bars copy the templates the
    // layout coloured (the fake search files nothing for them here).
    auto* chart = Find<QWidget>(m, "sbStatsHisto");
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(QColorToColor(chart->palette().color(QPalette::Window)), gTheme.ColorStatsHistoBack);
    EXPECT_EQ(QColorToColor(m.lHistoExtRef->palette().color(QPalette::WindowText)), gTheme.ColorStatsHistoFont);
    EXPECT_EQ(QColorToColor(m.lHistoValRef->palette().color(QPalette::WindowText)),
              ShiftColorHSL(gTheme.ColorStatsHistoFont, -0.05f, 0.0f, -0.04f));
}

TEST_F(MainScanPageTest, ThePropertiesPanelShowsEachNameBesideItsValue)
{
    TfMain m;
    m.show();
    TScan* scan = Started(m);
    auto* page = dynamic_cast<TScanPage*>(scan->Page());
    ASSERT_NE(page, nullptr);
    // The rows of a picture and of a sound, as the grid gives them.
    const QStringList labels{QStringLiteral("Orientation"), QStringLiteral("Codec"), QStringLiteral("Color depth"),
                             QStringLiteral("Sample rate"), QStringLiteral("Channels")};
    const QStringList values{QString::fromUtf8("0\u00b0"), QStringLiteral("MJPEG"), QStringLiteral("24"),
                             QStringLiteral("44100 Hz"), QStringLiteral("2")};
    page->ShowExif(&labels, &values);
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
    // Cells in colours of their own while the test runs.
    const TColor saved[] = {gTheme.ColorExifBack, gTheme.ColorExifFont, gTheme.ColorExifFixedBack};
    const auto restore = qScopeGuard([&] {
        gTheme.ColorExifBack = saved[0];
        gTheme.ColorExifFont = saved[1];
        gTheme.ColorExifFixedBack = saved[2];
    });
    gTheme.ColorExifBack = 0xF0F0F0;
    gTheme.ColorExifFont = 0x202020;
    gTheme.ColorExifFixedBack = 0xC0E0E0;
    TExifStringGrid* exif = page->sgExif;
    ASSERT_TRUE(exif->isVisible());
    // Both columns in view, the names first; no bar takes room from them.
    EXPECT_EQ(exif->LeftCol(), 0);
    EXPECT_FALSE(exif->verticalScrollBar()->isVisible());
    EXPECT_EQ(exif->viewport()->width(), exif->width());
    const QImage shot = exif->viewport()->grab().toImage();
    const QColor back = ColorToQColor(gTheme.ColorExifBack);
    for (int row = 1; row < exif->RowCount(); ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(exif->Cell(0, row), labels[row - 1]);
        for (const int col : {0, 1}) {
            const QRect cell = exif->CellRect(col, row);
            ASSERT_FALSE(cell.isNull()) << col;
            EXPECT_GE(cell.left(), 0);
            EXPECT_LE(cell.right(), exif->viewport()->width() - 1);
            // The cell holds written text, not only its background.
            int ink = 0;
            for (int y = cell.top(); y <= cell.bottom(); ++y)
                for (int x = cell.left(); x <= cell.right(); ++x)
                    ink += QColor(shot.pixel(x, y)) != back ? 1 : 0;
            EXPECT_GT(ink, 10) << col;
        }
    }
}

TEST_F(MainScanPageTest, ThePageAndItsTabsFollowTheWindowsSize)
{
    TfMain m;
    m.show();
    // The theme's small pictures of the statistics tabs.
    const auto noTabPictures = qScopeGuard([] { gTheme.ilStatsTabs.Clear(); });
    gTheme.ilStatsTabs.Clear();
    for (int i = 0; i < 4; ++i) {
        QImage picture(9, 8, QImage::Format_ARGB32);
        picture.fill(QColor(30, 60, 200));
        gTheme.ilStatsTabs.Add(picture);
    }
    // Enough searches for two rows of tabs at the window's first width.
    std::vector<TScan*> scans;
    int used = 0;
    while (used <= m.pScanResultTabs->width()) {
        scans.push_back(Started(m));
        used += dynamic_cast<TScanTab*>(scans.back()->Page()->Tab())->width() + 3;
    }
    auto* page = dynamic_cast<TScanPage*>(scans.back()->Page());
    ASSERT_NE(page, nullptr);
    const auto rows = [&] {
        std::set<int> tops;
        for (TScan* scan : scans)
            tops.insert(dynamic_cast<TScanTab*>(scan->Page()->Tab())->y());
        return tops.size();
    };
    const auto fills = [&] {
        // The page takes the sheet under the strip, whatever the size.
        return page->pScanResult->geometry()
               == QRect(0, m.pScanResultTabs->height(), m.pScanResultRight->width(),
                        m.pScanResultRight->height() - m.pScanResultTabs->height());
    };
    EXPECT_EQ(rows(), 2u);
    EXPECT_TRUE(fills());

    // Wider: one row at once, no tab clicked.
    m.resize(m.pScanResultTabs->width() + used + 200, m.height() + 100);
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(rows(), 1u);
    EXPECT_EQ(m.pScanResultTabs->height(), m.pScanResultTabs->minimumHeight());
    EXPECT_TRUE(fills());
    // Narrower again while another sheet shows: the page and its tabs as
    // the sheet comes back.
    m.pcMain->setCurrentWidget(m.tsScanConfig);
    m.resize(m.minimumSize());
    m.pcMain->setCurrentWidget(m.tsScanResult);
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(rows(), 2u);
    EXPECT_TRUE(fills());
    EXPECT_EQ(page->pRight->geometry().right(), page->pScanResult->width() - 1);
    EXPECT_EQ(page->sb->geometry().bottom(), page->pRight->height() - 1);

    // The statistics tabs show their pictures whole, and their pages keep
    // room for the last counter.
    QTabBar* tabs = page->pcStats->tabBar();
    const int shift = tabs->style()->pixelMetric(QStyle::PM_TabBarTabShiftVertical, nullptr, tabs);
    for (int i = 0; i < tabs->count(); ++i) {
        if (!tabs->isTabVisible(i))
            continue;
        const QSize icon = tabs->tabIcon(i).actualSize(tabs->iconSize());
        EXPECT_GE(tabs->tabRect(i).height(), icon.height() + 2 * shift + 2) << i;
    }
    EXPECT_LE(page->lDurationFiles->geometry().bottom(), page->tsStatsFiles->height() - 1);
}

// The statistics in every language of the program and in its own theme:
// each caption of both tabs is as wide as its text, in every mode of the
// switchable values, and lies within its panel; the tabs under them show
// their pictures whole (every pixel of each, counted on the drawn bar).
TEST_F(MainScanPageTest, TheStatisticsShowWholeWordsAndWholePicturesInEveryLanguage)
{
    const QString libraries = QStringLiteral(QUENLOWE_LANG_LIBRARIES);
    for (const QString& name : QDir(libraries).entryList({QStringLiteral("*.dll")}, QDir::Files)) {
        if (!QFile::exists(langDir() + QLatin1Char('/') + name)) {
            ASSERT_TRUE(QFile::copy(libraries + QLatin1Char('/') + name, langDir() + QLatin1Char('/') + name));
        }
    }
    // A language manager that sees them all.
    delete lang;
    lang = new TLang(langDir(), QStringLiteral("<Quenlowe>"));
    gLang = lang;
    const testutil::TBuildThemeScope theme;
    ASSERT_TRUE(theme.Installed());
    Use("LangENx32.dll");
    TfMain m;
    m.resize(1100, 700);
    m.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m));
    // The tabs' pictures in a colour of their own, every pixel opaque.
    const auto noTabPictures = qScopeGuard([] { gTheme.ilStatsTabs.Clear(); });
    const QColor ink(200, 10, 30);
    gTheme.ilStatsTabs.Clear();
    for (int i = 0; i < 4; ++i) {
        QImage picture(9, 8, QImage::Format_ARGB32);
        picture.fill(ink);
        gTheme.ilStatsTabs.Add(picture);
    }
    TScan* scan = Started(m);
    auto* page = dynamic_cast<TScanPage*>(scan->Page());
    ASSERT_NE(page, nullptr);
    m.pcMain->setCurrentWidget(m.tsScanResult);
    page->pcStats->setTabVisible(page->pcStats->indexOf(page->tsStatsFolders), true);
    const auto settle = [] {
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
    };
    const std::pair<QWidget*, std::vector<QLabel*>> tabs[] = {
        {page->tsStatsFiles,
         {page->lNumFiles2Scan, page->lNumGroupsFiles, page->lNumFilesDupl, page->lVolumeFilesDupl,
          page->lVolumeRecov, page->lDurationFiles}},
        {page->tsStatsFolders,
         {page->lNumFolders2Scan, page->lNumGroupsFolders, page->lNumFoldersDupl, page->lVolumeFoldersDupl,
          page->lDurationFolders}},
    };
    for (const char* code : {"EN", "DE", "ES", "FR", "IT", "JP", "KO", "NL", "PL", "PT", "RU"}) {
        SCOPED_TRACE(code);
        const QByteArray file = "Lang" + QByteArray(code) + "x32.dll";
        Use(file.constData());
        m.ApplyTexts();
        // Both modes of each of the three switchable values.
        for (int mode = 0; mode < 2; ++mode) {
            for (const auto& [tab, captions] : tabs) {
                page->pcStats->setCurrentWidget(tab);
                settle();
                for (QLabel* caption : captions) {
                    const QString text = caption->text();
                    const int needs = QFontMetrics(caption->font()).horizontalAdvance(text);
                    EXPECT_LE(needs, caption->contentsRect().width())
                        << caption->objectName().toStdString() << " cuts " << text.toStdString();
                    EXPECT_TRUE(caption->parentWidget()->rect().contains(caption->geometry()))
                        << caption->objectName().toStdString() << " leaves its panel";
                }
            }
            page->pcStats->setCurrentWidget(page->tsStatsFiles);
            settle();
            for (QLabel* value : {page->lNumFilesDuplValue, page->lVolumeFilesDuplValue, page->lDurationFilesValue})
                QTest::mouseClick(value, Qt::LeftButton);
        }
    }
    EXPECT_EQ(page->lNumFilesDupl->text(), QStringLiteral("Дубликаты файлов"));

    QTabBar* bar = page->pcStats->tabBar();
    const QImage drawn = bar->grab().toImage();
    for (int i = 0; i < bar->count(); ++i) {
        if (!bar->isTabVisible(i))
            continue;
        const QRect rect = bar->tabRect(i);
        int inked = 0;
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x)
                inked += drawn.pixelColor(x, y) == ink ? 1 : 0;
        EXPECT_EQ(inked, 9 * 8) << "tab " << i;
    }
    // The tabs lie within the page's left panel, below nothing.
    const QRect barInPanel(bar->mapTo(page->pLeft, QPoint(0, 0)), bar->size());
    EXPECT_TRUE(page->pLeft->rect().contains(barInPanel));
}

// A page of five groups, more than its grid shows at once: the scroll
// bar's handle, in a colour of its own against its groove, sits at the top
// while the first group is at the top and at the bottom when the last is.
TEST_F(MainScanPageTest, TheScrollHandleSitsWhereTheViewIs)
{
    const testutil::TBuildThemeScope theme;
    ASSERT_TRUE(theme.Installed());
    Use("LangENx32.dll");
    TfMain m;
    m.resize(1000, 620);
    m.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m));
    TScan* scan = Started(m);
    TGroupPool* pool = scan->Pools()[1].get();
    TGroopPoolDevice* device = pool->AddDevicePool(QStringLiteral("d"), 1, false);
    std::vector<std::unique_ptr<WIN32_FIND_DATAW>> data;
    const auto item = [&](const QString& name) {
        data.push_back(std::make_unique<WIN32_FIND_DATAW>());
        std::memcpy(data.back()->cFileName, name.utf16(), std::size_t(name.size()) * 2);
        data.back()->nFileSizeLow = 1000;
        sFoundFile found;
        found.folder = dir.path();
        found.findData = data.back().get();
        return device->AddNewItem(found, true);
    };
    auto record = std::make_unique<sNewGroups>();
    record->Init(1);
    for (int i = 0; i < 5; ++i)
        record->AddGroup(pool->NewGroup(item(QStringLiteral("a%1.jpg").arg(i)), item(QStringLiteral("b%1.jpg").arg(i))));
    scan->QueueNewGroups(std::move(record));
    auto* page = dynamic_cast<TScanPage*>(scan->Page());
    ASSERT_NE(page, nullptr);
    TScanDrawGrid& grid = *page->dgScan;
    ASSERT_TRUE(testutil::ProcessEventsUntil([&grid] { return grid.Results().Groups().size() == 5; }, 5000));
    m.pcMain->setCurrentWidget(m.tsScanResult);
    for (int i = 0; i < 6; ++i)
        QCoreApplication::processEvents();
    QScrollBar* bar = grid.verticalScrollBar();
    ASSERT_TRUE(bar->isVisible());
    ASSERT_GT(bar->maximum(), 0);

    const QColor handle = ColorToQColor(gTheme.ColorProgressTab);
    // The first and last rows of the handle's colour down the bar's middle.
    const auto span = [bar, &handle] {
        const QImage drawn = bar->grab().toImage();
        int first = -1;
        int last = -1;
        for (int y = 0; y < drawn.height(); ++y)
            if (drawn.pixelColor(drawn.width() / 2, y) == handle) {
                first = first < 0 ? y : first;
                last = y;
            }
        return std::pair{first, last};
    };
    grid.SetTopRow(1);
    const auto [topFirst, topLast] = span();
    EXPECT_GE(topFirst, 0);
    EXPECT_LE(topFirst, 4);
    EXPECT_LT(topLast, bar->height() - 5);
    grid.SetTopRow(grid.RowCount());
    ASSERT_EQ(bar->value(), bar->maximum());
    const auto [bottomFirst, bottomLast] = span();
    EXPECT_GT(bottomFirst, 4);
    EXPECT_GE(bottomLast, bar->height() - 5);
    // The groove beside it is clearly another colour.
    const QColor groove = bar->grab().toImage().pixelColor(bar->width() / 2, 1);
    EXPECT_GT(std::abs(groove.lightness() - handle.lightness()), 40);
}

TEST_F(MainScanPageTest, TheWindowKeepsStartTheTabsAndTheTreeWithinReach)
{
    TfMain m;
    m.show();
    const QSize least = m.minimumSize();
    // At its least size every tab, Start and a strip of the tree show.
    m.resize(least);
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
    const QRect window = m.rect();
    const QRect start(m.bStart->mapTo(&m, QPoint(0, 0)), m.bStart->size());
    EXPECT_TRUE(window.contains(start)) << start.x() << "," << start.y();
    for (QTabWidget* control : {static_cast<QTabWidget*>(m.pcMain), static_cast<QTabWidget*>(m.pcConfig)}) {
        const QTabBar* bar = control->tabBar();
        for (int i = 0; i < bar->count(); ++i) {
            const QRect tab = bar->tabRect(i);
            if (bar->isTabVisible(i)) {
                EXPECT_TRUE(window.contains(QRect(bar->mapTo(&m, tab.topLeft()), tab.size())))
                    << qPrintable(control->objectName()) << " " << i;
            }
        }
    }
    EXPECT_GE(m.width() - m.pScanConfigRight->mapTo(&m, QPoint(0, 0)).x(), 100);

}

TEST_F(MainScanPageTest, EachSearchHasItsHeaderInTheTabStrip)
{
    TfMain m;
    m.resize(900, 640);
    m.show();
    TScan* a = Started(m);
    TScan* b = Started(m);
    auto* tabA = dynamic_cast<TScanTab*>(a->Page()->Tab());
    auto* tabB = dynamic_cast<TScanTab*>(b->Page()->Tab());
    ASSERT_NE(tabA, nullptr);
    ASSERT_NE(tabB, nullptr);
    EXPECT_EQ(tabA->parentWidget(), m.pScanResultTabs);
    EXPECT_EQ(tabA->GetCaption(), QStringLiteral("Result  [0]"));
    EXPECT_FALSE(tabA->lTab->text().isEmpty());
    // One row under the strip's top edge; the strip keeps its height.
    EXPECT_EQ(m.pScanResultTabs->height(), 40);
    EXPECT_EQ(tabA->height(), 40);
    EXPECT_EQ(tabA->pos(), QPoint(0, 1));
    EXPECT_EQ(tabB->pos(), QPoint(tabA->width() + 3, 1));
    EXPECT_TRUE(tabA->isVisible());
    // The newest search is shown.
    EXPECT_TRUE(tabB->Selected);
    EXPECT_FALSE(tabA->Selected);

    // A click on a header shows its page.
    QTest::mouseClick(tabA->lTab, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(m.ScanPages->GetSelectedScan(), a);
    EXPECT_TRUE(tabA->Selected);
    EXPECT_FALSE(tabB->Selected);

    // Its close button asks before it stops a running search.
    std::vector<QString> asked;
    SetMsgDlgHandler([&](const QString& text, int, int, int, QObject*) {
        asked.push_back(text);
        return mrNo;
    });
    QTest::mouseClick(tabA->imTabClose, Qt::LeftButton, {}, QPoint(3, 3));
    SetMsgDlgHandler({});
    EXPECT_EQ(asked, std::vector<QString>{QStringLiteral("Do you really want to stop searching?")});
    EXPECT_EQ(a->Status(), eSStatus::Run);
    EXPECT_FALSE(a->CloseRequested());
}

TEST_F(MainScanPageTest, ThePageFollowsTheLanguageAndTheTheme)
{
    Use("LangENx32.dll");
    TfMain m;
    TScan* scan = Started(m);
    auto* page = dynamic_cast<TScanPage*>(scan->Page());
    ASSERT_NE(page, nullptr);
    // In pixels or in points, whichever the font is given in.
    const auto size = [](const QFont& font) { return font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF(); };
    const double captionSize = size(m.lNumFiles2ScanRef->font());
    const double valueSize = size(m.lNumFiles2ScanValueRef->font());

    // The search's buttons keep what its status gave them.
    page->SetButtonEnabled(eScanButton::Stop, false);
    page->SetButtonDown(eScanButton::PauseContinue, true);

    Use("LangFRx32.dll");
    m.ApplyResultTemplateTexts();
    EXPECT_EQ(Find(m, "lNumFiles2Scan")->text(), QStringLiteral("Fichiers à analyser"));
    EXPECT_EQ(Find(m, "lDurationFiles")->text(), QStringLiteral("Durée de la recherche"));
    EXPECT_EQ(Find(m, "lNumFilesDupl")->text(), QStringLiteral("Fichiers en double"));
    EXPECT_EQ(Find(m, "lNumFilesDuplValue")->toolTip(), QStringLiteral("Nombre de fichiers en double"));
    EXPECT_EQ(Find(m, "lJobRunning")->text(), QStringLiteral("Tâche en cours"));
    EXPECT_EQ(page->miLeftPanel->text(), QStringLiteral("Réduire le panneau"));
    EXPECT_FALSE(page->IsButtonEnabled(eScanButton::Stop));
    EXPECT_TRUE(page->IsButtonDown(eScanButton::PauseContinue));

    // A language moves the eleven captions' size by its text 18000, from the
    // template each time; a text that is not a number moves nothing.
    const char* const captions[] = {"lNumFiles2Scan",   "lNumGroupsFiles",   "lNumFilesDupl",   "lVolumeFilesDupl",
                                    "lVolumeRecov",     "lDurationFiles",    "lNumFolders2Scan", "lNumGroupsFolders",
                                    "lNumFoldersDupl",  "lVolumeFoldersDupl", "lDurationFolders"};
    struct sCase
    {
        const char* library; // null: the texts are their ids
        double delta;
    };
    for (const sCase& c : {sCase{"LangLargerCaptionsx32.dll", 3.0}, sCase{"LangLargerCaptionsx32.dll", 3.0},
                           sCase{nullptr, 0.0}, sCase{"LangFRx32.dll", 0.0}}) {
        if (c.library != nullptr)
            Use(c.library);
        else
            ASSERT_TRUE(lang->SetLangSource(TLang::kOnlyMsgId));
        m.ApplyResultTemplateTexts();
        for (const char* name : captions)
            EXPECT_DOUBLE_EQ(size(Find(m, name)->font()), captionSize + c.delta) << name;
        EXPECT_DOUBLE_EQ(size(Find(m, "lNumFiles2ScanValue")->font()), valueSize);
    }
    EXPECT_EQ(Find(m, "lNumFiles2Scan")->text(), QStringLiteral("Fichiers à analyser"));

    // The chart titles: each a shade of the one before, the same after every
    // re-texting.
    const TColor base = QColorToColor(m.lHistoTitleRef->palette().color(QPalette::WindowText));
    const TColor first = ShiftColorHSL(base, -0.05F, -0.1F, 0.02F);
    for (int pass = 0; pass < 2; ++pass) {
        m.ScanPages->RefreshAllPageTexts();
        EXPECT_EQ(QColorToColor(Find(m, "lHistoTitle")->palette().color(QPalette::WindowText)), first);
        EXPECT_EQ(QColorToColor(Find(m, "lHistoTitle2")->palette().color(QPalette::WindowText)),
                  ShiftColorHSL(first, -0.05F, -0.1F, 0.02F));
    }
    EXPECT_EQ(Find(m, "lHistoTitle")->text(), QStringLiteral("Types de fichiers analysés"));
    EXPECT_EQ(Find(m, "lHistoTitle2")->text(), QStringLiteral("Types de doublons"));

    // A collapsed left panel offers to enlarge it.
    page->pLeft->resize(10, page->pLeft->height());
    page->RefreshPage();
    EXPECT_TRUE(page->IsLeftPanelReduced());
    EXPECT_EQ(page->miLeftPanel->text(), QStringLiteral("Agrandir le panneau"));

    // A theme that names a visual style leaves the page's menus to it.
    for (const bool styled : {true, false, true}) {
        gTheme.VclStyle = styled ? QStringLiteral("Windows") : QString();
        m.ScanPages->RefreshAllPageTexts();
        EXPECT_EQ(page->pmLeft->OwnerDraw, !styled);
        EXPECT_EQ(HasDrawItemHandler(*page->miLeftPanel), !styled);
        for (const char* name : {"pmStatsHisto", "pmStatsHisto2"})
            EXPECT_EQ(HasDrawItemHandler(*Find<QMenu>(m, name)->actions().constFirst()), !styled) << name;
    }
    // The progress bar takes the theme's colour, the panels their templates'.
    const TColor themeColor = gTheme.ColorExifFixedBack;
    gTheme.ColorExifFixedBack = 0x123456;
    QPalette palette = m.pRightRef->palette();
    palette.setColor(QPalette::Window, QColor(10, 20, 30));
    m.pRightRef->setPalette(palette);
    m.ScanPages->RefreshAllPageTexts();
    EXPECT_EQ(page->sProgress->BrushColor(), 0x123456);
    gTheme.ColorExifFixedBack = themeColor;
    EXPECT_EQ(page->pRight->palette().color(QPalette::Window), QColor(10, 20, 30));
    const std::vector<QMenu*> menus = page->PageMenus();
    EXPECT_NE(std::find(menus.begin(), menus.end(), static_cast<QMenu*>(page->pmLeft)), menus.end());
}

// Every text a page shows or offers: captions, hints, the status bar, the
// properties panel's cells, the tab header and the entries of the grid's and
// the left panel's menus (the chart and tab menus take theirs as they open).
QStringList PageTexts(TScan& scan)
{
    auto* page = dynamic_cast<TScanPage*>(scan.Page());
    QStringList texts;
    if (page == nullptr)
        return texts;
    QList<QWidget*> widgets = page->pScanResult->findChildren<QWidget*>();
    widgets.append(page->pScanResult);
    if (auto* tab = dynamic_cast<TScanTab*>(page->Tab())) {
        widgets.append(tab);
        widgets.append(tab->findChildren<QWidget*>());
    }
    for (const QWidget* widget : widgets) {
        texts << widget->toolTip();
        if (const auto* label = qobject_cast<const QLabel*>(widget))
            texts << label->text();
        if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
            texts << button->text();
    }
    for (int row = 0; row < page->sgExif->RowCount(); ++row)
        for (int col = 0; col < page->sgExif->ColCount(); ++col)
            texts << page->sgExif->Cell(col, row);
    std::function<void(const QMenu&)> walk = [&](const QMenu& menu) {
        for (const QAction* action : menu.actions()) {
            texts << action->text();
            if (action->menu() != nullptr)
                walk(*action->menu());
        }
    };
    walk(*page->dgScan->Controller().PopupMenu());
    walk(*page->pmLeft);
    texts.removeAll(QString());
    // The form description's placeholders of controls that show no caption
    // (their templates' names) are no texts of a language.
    static const QRegularExpression kPlaceholder(QStringLiteral("^[A-Za-z0-9]+Ref$"));
    texts.removeIf([](const QString& text) { return kPlaceholder.match(text).hasMatch(); });
    return texts;
}

TEST_F(MainScanPageTest, ALanguageSwitchRewritesEveryOpenPage)
{
    Use("LangENx32.dll");
    // The English texts, to find any that a switch left behind.
    QStringList english;
    for (int id = 1; id < 20000; ++id) {
        const QString text = lang->GetText(id).trimmed();
        if (text.size() >= 4 && text.contains(QRegularExpression(QStringLiteral("[A-Za-z]{3}"))))
            english << text;
    }
    ASSERT_GT(english.size(), 100);
    TfMain m;
    m.show();
    m.cbShowExif->setChecked(true);
    TScan* before = Started(m);
    // One file of a group selected, its properties shown.
    TGroupPool* pool = before->Pools()[1].get();
    TGroopPoolDevice* device = pool->AddDevicePool(QStringLiteral("d"), 1, false);
    std::vector<std::unique_ptr<WIN32_FIND_DATAW>> data;
    const auto item = [&](const char* name) {
        data.push_back(std::make_unique<WIN32_FIND_DATAW>());
        const QString given = QLatin1String(name);
        std::memcpy(data.back()->cFileName, given.utf16(), std::size_t(given.size()) * 2);
        data.back()->nFileSizeLow = 1000;
        sFoundFile found;
        found.folder = dir.path();
        found.findData = data.back().get();
        return device->AddNewItem(found, true);
    };
    TScanItem* shown = item("a.jpg");
    auto record = std::make_unique<sNewGroups>();
    record->Init(1);
    record->AddGroup(pool->NewGroup(shown, item("b.jpg")));
    before->QueueNewGroups(std::move(record));
    ASSERT_TRUE(testutil::ProcessEventsUntil([&] { return shown->display != nullptr; }, 5000));
    auto info = std::make_unique<TCellMediaInfo>();
    info->Info.FoundMask = miCameraModel;
    info->Info.CameraModel = QStringLiteral("X100");
    auto* page = dynamic_cast<TScanPage*>(before->Page());
    ASSERT_NE(page, nullptr);
    page->dgScan->Results().GiveCache(shown).mediaInfo.reset(std::move(info));
    page->dgScan->Results().SelectItem(shown);
    page->dgScan->ShowItemProperties(shown);
    ASSERT_EQ(page->sgExif->Cell(0, 1), QStringLiteral("Model"));

    // Each text its id: the page made before the switch and one made after.
    ASSERT_TRUE(lang->SetLangSource(TLang::kOnlyMsgId));
    m.ApplyTexts();
    TScan* after = Started(m);
    for (TScan* scan : {before, after}) {
        const QStringList texts = PageTexts(*scan);
        for (const QString& text : texts)
            for (const QString& left : english)
                EXPECT_FALSE(text.contains(left)) << (scan == before ? "before: " : "after: ") << qPrintable(text);
        // Among them the cell-size hint and the entries of the grid's menu.
        auto* shownPage = dynamic_cast<TScanPage*>(scan->Page());
        EXPECT_EQ(shownPage->tbCellsSize->toolTip(), QStringLiteral("<11460>"));
        EXPECT_TRUE(shownPage->dgScan->Controller().PopupMenu()->actions().constFirst()->text().startsWith(QStringLiteral("<11200>")));
    }
    EXPECT_EQ(page->sgExif->Cell(0, 1), QStringLiteral("<15905>"));

    // And back: no id is left on either page.
    Use("LangENx32.dll");
    m.ApplyTexts();
    const QRegularExpression id(QStringLiteral("<\\d+>"));
    for (TScan* scan : {before, after})
        for (const QString& text : PageTexts(*scan))
            EXPECT_FALSE(text.contains(id)) << qPrintable(text);
    EXPECT_EQ(dynamic_cast<TScanPage*>(after->Page())->tbCellsSize->toolTip(), QStringLiteral("Size of the thumbnails"));
    EXPECT_EQ(page->sgExif->Cell(0, 1), QStringLiteral("Model"));
}

TEST_F(MainScanPageTest, FullScreenFromTheGridStepsThroughTheWindowsStates)
{
    TfMain m;
    m.resize(900, 640);
    m.showNormal();
    TScan* scan = Started(m);
    auto* page = dynamic_cast<TScanPage*>(scan->Page());
    ASSERT_NE(page, nullptr);
    TScanDrawGrid* grid = page->dgScan;
    const int wide = grid->ColWidth(0);
    ASSERT_NE(wide, 10);
    const auto f11 = [grid] { QTest::keyClick(grid, Qt::Key_F11); };
    for (const bool ribbon : {true, false}) {
        SCOPED_TRACE(ribbon);
        // The option first: unticking it hides the ribbon at once.
        m.cbRibbonVisible->setChecked(ribbon);
        m.pRibbon->setVisible(true);
        f11();
        EXPECT_EQ(m.windowState(), Qt::WindowMaximized);
        EXPECT_FALSE(m.pRibbon->isHidden());
        f11();
        EXPECT_EQ(m.windowState(), Qt::WindowMaximized);
        EXPECT_TRUE(m.pRibbon->isHidden());
        EXPECT_EQ(grid->ColWidth(0), 10);
        EXPECT_TRUE(page->IsLeftPanelReduced());
        f11();
        EXPECT_TRUE(m.windowState().testFlag(Qt::WindowFullScreen));
        EXPECT_TRUE(m.pRibbon->isHidden());
        f11();
        EXPECT_EQ(m.windowState(), Qt::WindowNoState);
        EXPECT_EQ(m.pRibbon->isHidden(), !ribbon);
        EXPECT_EQ(grid->ColWidth(0), wide);
        EXPECT_FALSE(page->IsLeftPanelReduced());
    }
    // Maximized with the column and the panel collapsed already: full
    // screen at once.
    m.showMaximized();
    grid->Controller().CollapseGroupColumn();
    page->ReduceLeftPanel();
    f11();
    EXPECT_TRUE(m.windowState().testFlag(Qt::WindowFullScreen));
    f11();
    EXPECT_EQ(m.windowState(), Qt::WindowNoState);
}

// The window hands the program's player to the grids it makes: the grid's
// Escape stops the sound playing on it.
TEST_F(MainScanPageTest, TheGridsPlayOnTheProgramsPlayer)
{
    TfMain m;
    delete MediaPlayer;
    auto fake = std::make_unique<testutil::TFakeMediaPlayer>();
    testutil::TFakeMediaPlayer* player = fake.get();
    MediaPlayer = new TMediaPlayerEx(std::move(fake));
    TScan* scan = Started(m);
    auto* page = dynamic_cast<TScanPage*>(scan->Page());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->dgScan->MediaPlayer(), MediaPlayer);
    player->mode = mpPlaying;
    QTest::keyClick(page->dgScan, Qt::Key_Escape);
    EXPECT_EQ(player->stops, 1);
    EXPECT_FALSE(IsMediaPlaying(MediaPlayer));
}

} // namespace

namespace {

// The window's handlers of its size, its main pages and the hiding of
// emptied groups reach the searches' pages, and do nothing without them.
// Brings the control's page forward in every page control above it, so
// that the user can reach it.
void Reveal(QWidget* control)
{
    for (QWidget* child = control; child->parentWidget() != nullptr; child = child->parentWidget())
        if (auto* stack = qobject_cast<QStackedWidget*>(child->parentWidget()))
            stack->setCurrentWidget(child);
}

// The options stored by an earlier run reach the results of a search, and
// each control the user changes afterwards reaches them at once; a question
// whose answer the user keeps does too, and a search opened later takes the
// record as it stands.
TEST_F(MainScanPageTest, AnOpenSearchsResultsFollowTheOptionControls)
{
    {
        TfMain first;
        first.cbDateFormat->setCurrentIndex(2);
        first.cbShowExif->setChecked(false);
        first.leCsvSeparator->setText(QStringLiteral("tab"));
        first.cbConfirmMove2StorageFolder->setCurrentIndex(1);
        RegistrySaveStep2(first);
    }
    TfMain m;
    m.resize(900, 640);
    m.show();
    EXPECT_EQ(m.ResultsOptions().DateFormat, 2);
    EXPECT_FALSE(m.ResultsOptions().ShowExif);
    EXPECT_EQ(m.ResultsOptions().CsvSeparatorText, QStringLiteral("tab"));
    EXPECT_EQ(m.ResultsOptions().ConfirmMove2StorageFolder, 1);
    // The tab's caption without the theme's blanks around it.
    EXPECT_EQ(m.ResultsOptions().StorageFolderTabCaption,
              m.pcParams->tabText(m.pcParams->indexOf(m.tsParamsAdvanced)).trimmed());
    TScan* scan = Started(m);
    auto* page = dynamic_cast<TScanPage*>(scan->Page());
    ASSERT_NE(page, nullptr);
    const sResultsOptions& seen = page->dgScan->Results().Options();
    EXPECT_EQ(seen, m.ResultsOptions());

    // A box clicked, a list stepped with the keyboard, a text typed.
    Reveal(m.cbShowExif);
    // On the box itself: a wide check box takes clicks on its box and text only.
    QTest::mouseClick(m.cbShowExif, Qt::LeftButton, {}, QPoint(6, m.cbShowExif->height() / 2));
    EXPECT_TRUE(seen.ShowExif);
    Reveal(m.cbIgnoreReadOnly);
    const bool readOnly = m.cbIgnoreReadOnly->isChecked();
    QTest::mouseClick(m.cbIgnoreReadOnly, Qt::LeftButton, {}, QPoint(6, m.cbIgnoreReadOnly->height() / 2));
    EXPECT_EQ(seen.IgnoreReadOnly, !readOnly);
    Reveal(m.cbDateFormat);
    m.cbDateFormat->setFocus();
    QTest::keyClick(m.cbDateFormat, Qt::Key_Up);
    EXPECT_EQ(seen.DateFormat, 1);
    Reveal(m.leCsvSeparator);
    m.leCsvSeparator->setFocus();
    m.leCsvSeparator->selectAll();
    QTest::keyClicks(m.leCsvSeparator, QStringLiteral(";"));
    EXPECT_EQ(seen.CsvSeparatorText, QStringLiteral(";"));
    Reveal(m.eTrash);
    m.eTrash->setFocus();
    m.eTrash->selectAll();
    QTest::keyClicks(m.eTrash, QStringLiteral("/tmp/kept"));
    EXPECT_EQ(seen.StorageFolder, QStringLiteral("/tmp/kept"));

    // The user keeps Yes in the question: the option's list and the results.
    std::vector<QString> asked;
    SetMsgDlgHandler([&](const QString& text, int, int, int, QObject* answer) {
        auto* combo = qobject_cast<QComboBox*>(answer);
        asked.push_back(text);
        EXPECT_EQ(combo, m.cbConfirmRemoveDupl);
        combo->setCurrentIndex(1);
        return mrYes;
    });
    const auto restore = qScopeGuard([] { SetMsgDlgHandler({}); });
    EXPECT_EQ(m.AskKeptAnswer(eKeptAnswer::RemoveDupl, QStringLiteral("Delete?")), mrYes);
    EXPECT_EQ(m.AskKeptAnswer(eKeptAnswer::RemoveDupl, QStringLiteral("Delete again?")), mrYes);
    EXPECT_EQ(asked, std::vector<QString>{QStringLiteral("Delete?")});
    EXPECT_EQ(seen.ConfirmRemoveDupl, 1);
    EXPECT_EQ(seen, m.ResultsOptions());

    // A search opened now takes the record as it stands.
    TScan* second = Started(m);
    auto* secondPage = dynamic_cast<TScanPage*>(second->Page());
    ASSERT_NE(secondPage, nullptr);
    EXPECT_EQ(secondPage->dgScan->Results().Options(), m.ResultsOptions());
    EXPECT_EQ(secondPage->dgScan->Results().Options().CsvSeparatorText, QStringLiteral(";"));
}

TEST_F(MainScanPageTest, WindowHandlersReachThePages)
{
    {
        // No search: the results page shows nothing more, nothing breaks.
        TfMain m;
        m.show();
        m.pcMain->setCurrentWidget(m.tsScanResult);
        m.resize(900, 640);
        EXPECT_EQ(m.ScanPages->GetSelectedScan(), nullptr);
        // No pages at all: nothing happens but the mirror.
        TScanPages* const pages = m.ScanPages;
        m.ScanPages = nullptr;
        m.pcMain->setCurrentWidget(m.tsScanConfig);
        m.pcMain->setCurrentWidget(m.tsScanResult);
        m.resize(950, 640);
        m.cbAutoHideEmptyGroups->setChecked(!m.cbAutoHideEmptyGroups->isChecked());
        EXPECT_EQ(m.AutoHideEmptyGroups.load(), m.cbAutoHideEmptyGroups->isChecked());
        m.ScanPages = pages;
    }
    TfMain m;
    m.resize(900, 640);
    m.show();
    TScan* scan = Started(m);
    auto* tab = dynamic_cast<TScanTab*>(scan->Page()->Tab());
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(tab->pos(), QPoint(0, 1));

    // A resize lays the tab headers out again.
    tab->move(40, 9);
    m.resize(920, 640);
    QCoreApplication::processEvents();
    EXPECT_EQ(tab->pos(), QPoint(0, 1));

    // Back on the results page, the shown search's page is shown again.
    m.pcMain->setCurrentWidget(m.tsScanConfig);
    tab->Unselect();
    EXPECT_FALSE(tab->Selected);
    m.pcMain->setCurrentWidget(m.tsScanResult);
    EXPECT_TRUE(tab->Selected);

    // The box's state goes to the mirror the grids read, both ways.
    for (const bool hide : {true, false}) {
        m.cbAutoHideEmptyGroups->setChecked(hide);
        EXPECT_EQ(m.AutoHideEmptyGroups.load(), hide);
    }
}

} // namespace
