// A result page's chart tabs (made at the first show, refreshed by volume or
// by count, copied to the clipboard), the video strip and colours of its cell
// hint, and its properties grid.

#include <QAction>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QTabWidget>

#include <gtest/gtest.h>

#include "app/Lang.h"
#include "common/ScanHistoFake.h"
#include "media/IdCards.h"
#include "platform/Font.h"
#include "results/ExifStringGrid.h"
#include "results/ScanGridFixture.h"
#include "results/ScanPage.h"
#include "startup/Settings.h"
#include "themes/Themes.h"

namespace scantest {
namespace {

QByteArray Jpeg(int width, int height, QRgb colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes;
}

class ScanPageHintChartTest : public ScanGridFixture
{
protected:
    void SetUp() override
    {
        UseTexts();
        savedStretch = gSettings.VideoStripeHorizStretch.load();
        savedTheme = {gTheme.ColorCellHintBack, gTheme.ColorCellHintFont, gTheme.ColorDataBack};
        gTheme.ColorCellHintBack = Rgb(250, 240, 200);
        gTheme.ColorCellHintFont = Rgb(20, 20, 120);
        gTheme.ColorDataBack = Rgb(40, 40, 40);
        BuildTemplates();
        MakePage();
    }
    void TearDown() override
    {
        ScanGridFixture::TearDown();
        gSettings.VideoStripeHorizStretch = savedStretch;
        gTheme.ColorCellHintBack = savedTheme[0];
        gTheme.ColorCellHintFont = savedTheme[1];
        gTheme.ColorDataBack = savedTheme[2];
    }

    // The main window's templates of the hint panel and the chart tab.
    void BuildTemplates()
    {
        templates = std::make_unique<QFrame>();
        templates->setObjectName(QStringLiteral("pScanResultRef"));
        auto* hint = new QFrame(templates.get());
        hint->setObjectName(QStringLiteral("pCellHintRef"));
        const auto place = [hint](QWidget* control, const char* name, QRect geometry) {
            control->setParent(hint);
            control->setObjectName(QLatin1String(name));
            control->setGeometry(geometry);
        };
        place(new QLabel, "pbCellHintIconRef", {4, 4, 16, 16});
        place(new QLabel, "lCellHintFilenameRef", {24, 4, 100, 16});
        place(new QLabel, "lCellHintFolderRef", {24, 20, 100, 16});
        place(new QLabel, "lCellHintSizeRef", {24, 36, 100, 16});
        place(new QLabel, "lCellHintTimeRef", {24, 52, 100, 16});
        place(new QFrame, "sCellHintSeparator2Ref", {4, 72, 100, 2});
        // The metadata grid waits hidden for a file with metadata.
        auto* exif = new QFrame(templates.get());
        exif->setObjectName(QStringLiteral("sgExifRef"));
        exif->setVisible(false);
        auto* box = new QScrollArea(templates.get());
        box->setObjectName(QStringLiteral("sbStatsHistoRef"));
        box->setGeometry(0, 20, 300, 250);
    }

    void MakePage()
    {
        grid.reset();
        results.reset();
        scan.reset();
        sCriteria criteria;
        criteria.CalculateConstants();
        sScanServices services = TestServices();
        services.poolFactory = FakePoolFactory(&journal, {5, 5, 0, 0});
        services.thumbnailFolder = thumbnails.path();
        scan = std::make_unique<TScan>(services, sScanParams(), criteria, QStringList(), false);
        parent = std::make_unique<QWidget>();
        page = BuildScanPage(*scan, *templates, parent.get(), &main);
        page->pRight->resize(600, 400);
        page->dgScan->resize(600, 380);
        Pump();
        device = nullptr;
    }

    // Makes the charts of both tabs fakes that the test keeps.
    void RecordCharts()
    {
        page->SetHistoFactory([this](QScrollArea& box, std::int32_t mode) -> std::unique_ptr<IScanHisto> {
            EXPECT_EQ(&box, page->HistoTabs[std::size_t(mode - 1)]->sbStatsHisto);
            auto chart = std::make_unique<FakeScanHisto>();
            charts[std::size_t(mode - 1)] = chart.get();
            ++made[std::size_t(mode - 1)];
            return chart;
        });
    }

    // A video item whose strip folder holds the given files.
    TScanItem* Video(const std::vector<std::pair<QString, QByteArray>>& frames)
    {
        TScanItem* item = Item(0, 5000, false, QStringLiteral("clip%1.mp4").arg(++videos), QStringLiteral("/nowhere"));
        item->SetCard(&videoCard);
        const QString folder = item->GetStripePath();
        EXPECT_TRUE(QDir().mkpath(folder));
        for (const auto& [name, bytes] : frames) {
            QFile file(folder + u'/' + name);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        }
        return item;
    }

    std::unique_ptr<QFrame> templates;
    std::unique_ptr<QWidget> parent;
    TScanPage* page = nullptr;
    std::array<FakeScanHisto*, 2> charts{};
    std::array<int, 2> made{};
    ExtIdCard videoCard{MediaKind::Video, FileFormatCode(0), 0, 0, 0, CodecChoice(0), CodecChoice(0), CodecChoice(0),
                        CodecChoice(0)};
    int videos = 0;
    std::int32_t savedStretch = 0;
    std::array<TColor, 3> savedTheme{};
};

TEST_F(ScanPageHintChartTest, AChartIsMadeAtTheFirstShowOfItsTabAndRefreshedAtEach)
{
    RecordCharts();
    QTabWidget* tabs = page->pcStats;
    auto* first = parent->findChild<QWidget*>(QStringLiteral("tsStatsHisto"));
    auto* second = parent->findChild<QWidget*>(QStringLiteral("tsStatsHisto2"));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Files, the two charts, then the folders.
    EXPECT_EQ(tabs->indexOf(first), 1);
    EXPECT_EQ(tabs->indexOf(second), 2);
    EXPECT_EQ(tabs->indexOf(page->tsStatsFolders), 3);
    EXPECT_EQ(parent->findChild<QLabel*>(QStringLiteral("lHistoTitle"))->text(), GetLangText(11308));
    EXPECT_EQ(parent->findChild<QLabel*>(QStringLiteral("lHistoTitle2"))->text(), GetLangText(11310));

    // Nothing is made or refreshed before a tab shows; the page refreshes
    // no chart that does not exist.
    page->RefreshHisto();
    page->ApplyHistoColours();
    EXPECT_EQ(made, (std::array<int, 2>{0, 0}));

    tabs->setCurrentWidget(first);
    ASSERT_EQ(made, (std::array<int, 2>{1, 0}));
    EXPECT_EQ(charts[0]->refreshes, (std::vector<FakeScanHisto::sRefresh>{{50, true, true}}));
    tabs->setCurrentIndex(0);
    tabs->setCurrentWidget(first);
    EXPECT_EQ(made[0], 1);
    EXPECT_EQ(charts[0]->refreshes.size(), 2U);

    // The page's refresh of the duplicate types reaches the second chart only.
    tabs->setCurrentWidget(second);
    ASSERT_EQ(made[1], 1);
    page->RefreshHisto();
    EXPECT_EQ(charts[0]->refreshes.size(), 2U);
    EXPECT_EQ(charts[1]->refreshes.size(), 2U);
    page->ApplyHistoColours();
    EXPECT_EQ(charts[0]->colourApplications, 1);
    EXPECT_EQ(charts[1]->colourApplications, 1);
}

TEST_F(ScanPageHintChartTest, TheMenuChoosesVolumeOrCountAndCopiesTheTally)
{
    RecordCharts();
    TStatsHistoTab& tab = *page->HistoTabs[1];
    auto* volume = parent->findChild<QAction*>(QStringLiteral("miStatsHisto2Volume"));
    auto* count = parent->findChild<QAction*>(QStringLiteral("miStatsHisto2Count"));
    auto* copy = parent->findChild<QAction*>(QStringLiteral("miStatsHisto2Copy"));
    ASSERT_NE(volume, nullptr);
    ASSERT_NE(count, nullptr);
    ASSERT_NE(copy, nullptr);
    tab.pmStatsHistoPopup();
    EXPECT_EQ(volume->text(), QStringLiteral("Duplicated Volume"));
    EXPECT_EQ(count->text(), QStringLiteral("Number of files"));
    EXPECT_EQ(copy->text(), QStringLiteral("Copy to clipboard"));
    EXPECT_TRUE(volume->isChecked());

    // Before the chart exists a choice only moves the check mark.
    count->trigger();
    EXPECT_TRUE(count->isChecked());
    EXPECT_FALSE(volume->isChecked());
    EXPECT_EQ(made[1], 0);
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    copy->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));

    page->pcStats->setCurrentWidget(tab.tsStatsHisto);
    ASSERT_EQ(made[1], 1);
    volume->trigger();
    EXPECT_TRUE(volume->isChecked());
    EXPECT_FALSE(count->isChecked());
    count->trigger();
    EXPECT_EQ(charts[1]->refreshes, (std::vector<FakeScanHisto::sRefresh>{
                                        {50, true, false}, {50, true, true}, {50, true, false}}));

    charts[1]->tally = QStringLiteral(".JPG\t3\r\n.PNG\t1");
    copy->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral(".JPG\t3\r\n.PNG\t1"));
}

TEST_F(ScanPageHintChartTest, TheProgressRedrawsTheDuplicateTypesOnlyWhileTheirTabShows)
{
    RecordCharts();
    QTabWidget* tabs = page->pcStats;
    TStatsHistoTab& analysed = *page->HistoTabs[0];
    TStatsHistoTab& duplicates = *page->HistoTabs[1];
    page->RefreshProgress(false);
    EXPECT_EQ(made, (std::array<int, 2>{0, 0}));

    tabs->setCurrentWidget(analysed.tsStatsHisto);
    tabs->setCurrentWidget(duplicates.tsStatsHisto);
    ASSERT_EQ(made, (std::array<int, 2>{1, 1}));
    page->RefreshProgress(false);
    EXPECT_EQ(charts[0]->refreshes.size(), 1U);
    EXPECT_EQ(charts[1]->refreshes.size(), 2U);
    // By the menu's measure.
    duplicates.miStatsHistoCount->trigger();
    page->RefreshProgress(false);
    EXPECT_EQ(charts[1]->refreshes.back(), (FakeScanHisto::sRefresh{50, true, false}));
    const std::size_t before = charts[1]->refreshes.size();
    // Another tab shows: neither chart.
    tabs->setCurrentWidget(analysed.tsStatsHisto);
    const std::size_t analysedBefore = charts[0]->refreshes.size();
    page->RefreshProgress(false);
    EXPECT_EQ(charts[0]->refreshes.size(), analysedBefore);
    EXPECT_EQ(charts[1]->refreshes.size(), before);
    // A pause redraws nothing.
    tabs->setCurrentWidget(duplicates.tsStatsHisto);
    const std::size_t shown = charts[1]->refreshes.size();
    scan->SetScanStatus(eSStatus::Pause);
    page->RefreshProgress(false);
    EXPECT_EQ(charts[1]->refreshes.size(), shown);
}

TEST_F(ScanPageHintChartTest, TheRealChartCountsTheGridsGroups)
{
    // The page's own chart of the duplicate types, through its tab.
    TScanItem* a = Item(0, 300, false, QStringLiteral("a.jpg"));
    TScanItem* b = Item(0, 100, false, QStringLiteral("b.JPG"));
    TScanItem* c = Item(0, 50, false, QStringLiteral("c.png"));
    TGroupItems* group = Pool(0)->NewGroup(a, b);
    group->AddItem(c);
    Hand(0, {group});
    page->pcStats->setCurrentWidget(page->HistoTabs[1]->tsStatsHisto);
    auto* chart = dynamic_cast<TScanHisto*>(page->HistoTabs[1]->Histo());
    ASSERT_NE(chart, nullptr);
    ASSERT_EQ(chart->Bars().size(), 2U);
    EXPECT_EQ(chart->ExtLabels()[0]->text(), QStringLiteral("JPG"));
    EXPECT_EQ(chart->ValueLabels()[0]->text(), QStringLiteral("400B"));
    EXPECT_EQ(chart->Chart()->parentWidget(), page->HistoTabs[1]->sbStatsHisto->viewport());
    EXPECT_EQ(chart->Bars()[0]->parentWidget(), chart->Chart());
    page->HistoTabs[1]->miStatsHistoCount->trigger();
    EXPECT_EQ(chart->ValueLabels()[0]->text(), QStringLiteral("2"));
}

TEST_F(ScanPageHintChartTest, TheSearchFreesItsPageWithBothChartsShownOnce)
{
    TScanItem* a = Item(0, 300, false, QStringLiteral("a.jpg"));
    TScanItem* b = Item(0, 100, false, QStringLiteral("b.png"));
    Hand(0, {Pool(0)->NewGroup(a, b)});
    std::vector<QPointer<QWidget>> controls;
    for (const auto& tab : page->HistoTabs) {
        page->pcStats->setCurrentWidget(tab->tsStatsHisto);
        auto* chart = dynamic_cast<TScanHisto*>(tab->Histo());
        ASSERT_NE(chart, nullptr);
        ASSERT_FALSE(chart->Bars().empty());
        controls.emplace_back(chart->Bars()[0].data());
        controls.emplace_back(chart->ValueLabels()[0].data());
    }
    // The page's tree goes before its charts: each control is freed once.
    scan.reset();
    for (const QPointer<QWidget>& control : controls)
        EXPECT_TRUE(control.isNull());
}

TEST_F(ScanPageHintChartTest, AVideosStripShowsItsFramesByNameAndSkipsTheBrokenOnes)
{
    const QRect gridRect(0, 0, 600, 380);
    const QRect zone(10, 10, 100, 40);
    struct sCase
    {
        std::int32_t stretch;
        int wideWidth; // the 160 x 90 frame
    };
    for (const sCase& c : {sCase{75, 120}, sCase{100, 160}}) {
        SCOPED_TRACE(c.stretch);
        gSettings.VideoStripeHorizStretch = c.stretch;
        // Written out of order: the strip follows the names. The broken
        // frame and the file that is no frame are left out.
        TScanItem* item = Video({{QStringLiteral("S00000002.jpg"), Jpeg(60, 90, qRgb(0, 200, 0))},
                                 {QStringLiteral("S00000001.jpg"), QByteArray("not a picture")},
                                 {QStringLiteral("S00000000.jpg"), Jpeg(160, 90, qRgb(200, 0, 0))},
                                 {QStringLiteral("notes.txt"), QByteArray("text")}});
        page->ShowCellHint(gridRect, zone, 1, 0, item);
        ASSERT_EQ(page->CellHintImages.size(), 2U);
        const QLabel* wide = page->CellHintImages[0];
        const QLabel* tall = page->CellHintImages[1];
        EXPECT_EQ(wide->parentWidget(), page->pCellHint);
        // From 3 pixels inside the separator, 4 apart.
        EXPECT_EQ(wide->geometry(), QRect(4 + 3, 72 + 3, c.wideWidth, 90));
        EXPECT_EQ(tall->geometry(), QRect(4 + 3 + c.wideWidth + 4, 72 + 3, 60, 90));
        EXPECT_EQ(wide->pixmap().toImage().pixel(5, 5), qRgb(200, 0, 0));
        const int stripWidth = 3 + c.wideWidth + 4 + 60 + 4;
        EXPECT_EQ(page->sCellHintSeparator2->geometry(), QRect(4, 72, stripWidth, 90 + 7));
        EXPECT_EQ(page->pCellHint->height(), 72 + 90 + 7 + 4);
        EXPECT_EQ(page->pCellHint->width(), 4 + 4 + stripWidth);
        EXPECT_EQ(page->sCellHintSeparator2->palette().color(QPalette::Window), ColorToQColor(Rgb(40, 40, 40)));
    }

    // A file that is not a video, and a video whose frames all fail, end at
    // the separator with no frame left from before.
    page->ShowCellHint(gridRect, zone, 1, 0, Item(0, 5, false, QStringLiteral("a.txt"), QStringLiteral("/nowhere")));
    EXPECT_TRUE(page->CellHintImages.empty());
    EXPECT_EQ(page->pCellHint->height(), 72);
    EXPECT_TRUE(page->pCellHint->findChildren<QLabel*>(QStringLiteral("CellHintStripe0")).isEmpty());
    page->ShowCellHint(gridRect, zone, 1, 0, Video({{QStringLiteral("S00000000.jpg"), QByteArray()}}));
    EXPECT_TRUE(page->CellHintImages.empty());
    EXPECT_EQ(page->pCellHint->height(), 72);
    // A video without a strip folder.
    TScanItem* bare = Item(0, 5, false, QStringLiteral("bare.mp4"), QStringLiteral("/nowhere"));
    bare->SetCard(&videoCard);
    page->ShowCellHint(gridRect, zone, 1, 0, bare);
    EXPECT_EQ(page->pCellHint->height(), 72);
}

TEST_F(ScanPageHintChartTest, TheHintTakesTheThemesColours)
{
    page->ShowCellHint(QRect(0, 0, 600, 380), QRect(10, 10, 100, 40), 1, 0,
                       Item(0, 5, false, QStringLiteral("a.txt"), QStringLiteral("/nowhere")));
    const QColor back = ColorToQColor(Rgb(250, 240, 200));
    const QColor ink = ColorToQColor(Rgb(20, 20, 120));
    EXPECT_EQ(page->pCellHint->palette().color(QPalette::Window), back);
    EXPECT_TRUE(page->pCellHint->autoFillBackground());
    for (const QLabel* label :
         {page->lCellHintFilename, page->lCellHintFolder, page->lCellHintSize, page->lCellHintTime}) {
        SCOPED_TRACE(label->objectName().toStdString());
        EXPECT_EQ(label->palette().color(QPalette::WindowText), ink);
    }
    EXPECT_TRUE(page->lCellHintTime->autoFillBackground());
    EXPECT_EQ(page->lCellHintTime->palette().color(QPalette::Window), back);
    const QImage shot = page->pCellHint->grab().toImage();
    EXPECT_EQ(QColor(shot.pixel(shot.width() - 3, shot.height() / 2)), back);
    // The name is written in the hint's ink.
    EXPECT_GT(CountInk(shot, page->lCellHintFilename->geometry(), Rgb(20, 20, 120), Rgb(250, 240, 200)), 10);
}

// The hint gives the size the search recorded, and the size a file has now
// once a job found it changed since the search.
TEST_F(ScanPageHintChartTest, TheHintOfAFileChangedSinceTheSearchGivesItsSizeNow)
{
    const QString folder = thumbnails.path() + QStringLiteral("/files");
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile file(folder + QStringLiteral("/photo.jpg"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(23, 'n'));
    file.close();
    TScanItem* item = Item(0, 146482, false, QStringLiteral("photo.jpg"), folder);
    const QRect gridRect(0, 0, 600, 380);
    const QRect zone(10, 10, 100, 40);
    page->ShowCellHint(gridRect, zone, 1, 1, item);
    EXPECT_EQ(page->lCellHintSize->text(), QStringLiteral("146 482 bytes"));

    page->Results().GiveState(item).fileState = 1;
    sJobResult result;
    sChangedFile changed;
    changed.Item = item;
    changed.Now.size = 23;
    result.Changed.push_back(changed);
    page->Results().CompleteJob(eJobKind::DeleteFiles, result);
    page->ShowCellHint(gridRect, zone, 1, 1, item);
    EXPECT_EQ(page->lCellHintSize->text(), QStringLiteral("23 bytes"));
    // Gone since as well: the size the job found.
    ASSERT_TRUE(QFile::remove(file.fileName()));
    page->ShowCellHint(gridRect, zone, 1, 1, item);
    EXPECT_EQ(page->lCellHintSize->text(), QStringLiteral("23 bytes"));
    // The status bar over it says what its card says.
    page->ShowItemInStatusBar(item);
    EXPECT_EQ(page->sbPanels[1]->text(), folder + QStringLiteral("/photo.jpg  Duplicate changed"))
        << page->sbPanels[1]->text().toStdString();
}

TEST_F(ScanPageHintChartTest, ThePropertiesGridShowsRowsOrHides)
{
    auto* exif = parent->findChild<TExifStringGrid*>(QStringLiteral("sgExif"));
    ASSERT_EQ(exif, page->sgExif);
    EXPECT_TRUE(exif->isHidden());
    const QStringList labels{QStringLiteral("Camera"), QStringLiteral("Exposure")};
    const QStringList values{QStringLiteral("X1"), QStringLiteral("1/250")};
    page->ShowExif(&labels, &values);
    EXPECT_FALSE(exif->isHidden());
    // Under the header row.
    ASSERT_EQ(exif->RowCount(), 3);
    EXPECT_EQ(exif->Cell(0, 2), QStringLiteral("Exposure"));
    EXPECT_EQ(exif->Cell(1, 2), QStringLiteral("1/250"));
    page->HideExif();
    EXPECT_TRUE(exif->isHidden());
    // No label hides the grid, position or not.
    page->ShowExif(&labels, &values);
    const QStringList none;
    page->ShowExif(&none, &none, QStringLiteral("48.85"), QStringLiteral("2.35"), QStringLiteral("35"));
    EXPECT_TRUE(exif->isHidden());
    page->ShowExif(&labels, &values);
    page->ShowExif(nullptr, nullptr);
    EXPECT_TRUE(exif->isHidden());
}

} // namespace
} // namespace scantest
