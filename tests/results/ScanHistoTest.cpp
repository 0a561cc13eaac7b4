// The bar chart of file types: the tally, the bars (limit, rest bar, heights,
// colours, captions and hints), its text and its painting.

#include <QCoreApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolTip>

#include <gtest/gtest.h>

#include "lib/LibGenSizeTexts.h"
#include "results/ScanGridFixture.h"
#include "results/ScanHisto.h"
#include "themes/Themes.h"

namespace scantest {
namespace {

constexpr TColor kBarColours[6] = {Rgb(200, 0, 0),   Rgb(0, 200, 0),   Rgb(0, 0, 200),
                                   Rgb(200, 200, 0), Rgb(0, 200, 200), Rgb(200, 0, 200)};

class ScanHistoTest : public ScanGridFixture
{
protected:
    void SetUp() override
    {
        ScanGridFixture::SetUp();
        UseTexts();
        TColor* theme[6] = {&gTheme.ColorStatsHistoA, &gTheme.ColorStatsHistoB, &gTheme.ColorStatsHistoC,
                            &gTheme.ColorStatsHistoD, &gTheme.ColorStatsHistoE, &gTheme.ColorStatsHistoF};
        for (int i = 0; i < 6; ++i) {
            saved[i] = *theme[i];
            *theme[i] = kBarColours[i];
        }
        box = std::make_unique<QScrollArea>();
        box->resize(300, 250);
    }
    void TearDown() override
    {
        chart.reset();
        box.reset();
        TColor* theme[6] = {&gTheme.ColorStatsHistoA, &gTheme.ColorStatsHistoB, &gTheme.ColorStatsHistoC,
                            &gTheme.ColorStatsHistoD, &gTheme.ColorStatsHistoE, &gTheme.ColorStatsHistoF};
        for (int i = 0; i < 6; ++i)
            *theme[i] = saved[i];
        ScanGridFixture::TearDown();
    }

    // One group of the grid holding a file of each (name, size).
    void Files(const std::vector<std::pair<QString, std::uint64_t>>& files)
    {
        TGroupItems* group = Pool(0)->NewGroup(Item(0, files[0].second, false, files[0].first),
                                               Item(0, files[1].second, false, files[1].first));
        for (std::size_t i = 2; i < files.size(); ++i)
            group->AddItem(Item(0, files[i].second, false, files[i].first));
        Hand(0, {group});
    }
    // count files with distinct extensions ".E0", ".E1" ... of size(i) bytes.
    template <typename Size>
    void Distinct(int count, Size size)
    {
        std::vector<std::pair<QString, std::uint64_t>> files;
        for (int i = 0; i < count; ++i)
            files.emplace_back(QStringLiteral("f.E%1").arg(i, 2, 10, QChar(u'0')), size(i));
        Files(files);
    }
    TScanHisto& Chart(std::int32_t mode = 2)
    {
        chart = std::make_unique<TScanHisto>(scan.get(), grid.get(), box.get(), mode);
        return *chart;
    }

    std::unique_ptr<QScrollArea> box;
    std::unique_ptr<TScanHisto> chart;
    TColor saved[6]{};
};

TEST_F(ScanHistoTest, TheTallySumsByKeyAndListsLargestFirst)
{
    THistoTally tally;
    tally.Finish();
    EXPECT_TRUE(tally.Entries.empty());
    EXPECT_EQ(tally.Max, 0);
    tally.Add(QStringLiteral(".A"), 5);
    tally.Add(QStringLiteral(".B"), 7);
    tally.Add(QStringLiteral(".A"), 4);
    tally.Add(QString(), 1);
    tally.Finish();
    EXPECT_EQ(tally.KeyCount, 3);
    EXPECT_EQ(tally.Max, 9);
    EXPECT_EQ(tally.Total, 17);
    ASSERT_EQ(tally.Entries.size(), 3U);
    EXPECT_EQ(tally.Entries[0].key, QStringLiteral(".A"));
    EXPECT_EQ(tally.Entries[1].key, QStringLiteral(".B"));
    EXPECT_EQ(tally.Entries[2].key, QString());
    tally.Clear();
    EXPECT_EQ(tally.KeyCount, 0);
    EXPECT_TRUE(tally.Map.empty());
    EXPECT_TRUE(tally.Entries.empty());
}

TEST_F(ScanHistoTest, WithoutFilesThereIsNoBarAndNoText)
{
    TScanHisto& histo = Chart();
    histo.Refresh(50, true, true);
    EXPECT_TRUE(histo.Bars().empty());
    QString text = QStringLiteral("kept");
    histo.AsText(text);
    EXPECT_EQ(text, QStringLiteral("kept"));
}

TEST_F(ScanHistoTest, KeysAreUpperCasedExtensionsAndLongOnesHaveAHint)
{
    Files({{QStringLiteral("IMG.jpeg"), 40},
           {QStringLiteral("b.JPEG"), 40},
           {QStringLiteral("a.b.tar"), 30},
           {QStringLiteral("film.mpeg4"), 20},
           {QStringLiteral("README"), 10},
           // Bytes that are no UTF-8 read as U+FFFD.
           {QStringLiteral("raw.") + QChar(0xDCE9) + QStringLiteral("z"), 5}});
    TScanHisto& histo = Chart();
    histo.Refresh(50, true, false);
    ASSERT_EQ(histo.Bars().size(), 5U);
    EXPECT_EQ(histo.Tally().Map.at(QStringLiteral(".JPEG")), 2);
    // Counts: .JPEG 2 first, then the three keys of one file each.
    std::map<QString, QString> hints;
    for (const sHistoBar& bar : histo.Bars())
        hints[bar.extCaption] = bar.extHint;
    EXPECT_EQ(histo.Bars()[0].extCaption, QStringLiteral("JPEG"));
    EXPECT_EQ(histo.Bars()[0].valueCaption, QStringLiteral("2"));
    const std::map<QString, QString> expected{{QStringLiteral("JPEG"), QString()},
                                              {QStringLiteral("TAR"), QString()},
                                              {QStringLiteral("MPEG"), QStringLiteral("\r\nMPEG4\r\n")},
                                              {QString(QChar(0xFFFD)) + QStringLiteral("Z"), QString()},
                                              {QString(), QString()}};
    EXPECT_EQ(hints, expected);
}

TEST_F(ScanHistoTest, BarsBeyondTheLimitAreLumpedIntoTheRestBar)
{
    struct sCase
    {
        const char* what;
        int extensions;
        bool emptyTail; // the ten smallest are empty files
        std::size_t bars;
        bool rest;
    };
    const sCase cases[] = {
        {"sixty", 60, false, 51, true},
        {"fifty", 50, false, 50, false},
        {"sixty, ten of them empty", 60, true, 50, false},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        Make(sCriteria());
        // 1000 bytes for the first, then 100 down to 41 bytes.
        Distinct(c.extensions, [&c](int i) -> std::uint64_t {
            if (i == 0)
                return 1000;
            return c.emptyTail && i >= 50 ? 0 : std::uint64_t(101 - i);
        });
        TScanHisto& histo = Chart();
        histo.Refresh(50, true, true);
        ASSERT_EQ(histo.Bars().size(), c.bars);
        const sHistoBar& last = histo.Bars().back();
        EXPECT_EQ(last.extCaption == QString(QChar(0x03A3)), c.rest);
        if (!c.rest)
            continue;
        // The ten smallest, 51 down to 42 bytes, make 465; the tallest bar
        // is 1000 bytes and takes the whole height.
        EXPECT_EQ(last.valueCaption, QStringLiteral("465B"));
        EXPECT_EQ(histo.Bars()[0].shape, QRect(10, 25, 21, 168));
        EXPECT_EQ(last.shape.height(), int(465.0 / 1000.0 * 168));
        EXPECT_EQ(last.shape.bottom(), 25 + 168 - 1);
        EXPECT_EQ(last.shape.left(), 10 + 50 * 38);
        // The text holds every extension, the lumped ones too.
        QString text;
        histo.AsText(text);
        EXPECT_EQ(text.split(QStringLiteral("\r\n")).size(), 60);
        EXPECT_TRUE(text.startsWith(QStringLiteral(".E00\t1000\r\n.E01\t100\r\n")));
        EXPECT_TRUE(text.endsWith(QStringLiteral("\r\n.E59\t42")));
    }
    // The rest can be the tallest bar.
    Make(sCriteria());
    Distinct(60, [](int) { return std::uint64_t(10); });
    TScanHisto& histo = Chart();
    histo.Refresh(50, true, true);
    EXPECT_EQ(histo.Bars().back().shape.height(), 168);
    EXPECT_EQ(histo.Bars().front().shape.height(), 168 / 10);
}

TEST_F(ScanHistoTest, ValueCaptionsAndHintsOfVolumesAndCounts)
{
    Files({{QStringLiteral("a.big"), 1023ULL << 20}, {QStringLiteral("b.kib"), 1024}, {QStringLiteral("c.b"), 1023}});
    TScanHisto& histo = Chart();
    histo.Refresh(50, true, true);
    ASSERT_EQ(histo.Bars().size(), 3U);
    const sHistoBar& big = histo.Bars()[0];
    const sHistoBar& kib = histo.Bars()[1];
    const sHistoBar& bytes = histo.Bars()[2];
    // Six characters or more sit 2 pixels lower in a font one smaller.
    EXPECT_EQ(big.valueCaption, QStringLiteral("1023MB"));
    EXPECT_EQ(big.valueRect, QRect(1 + 0 * 38, 212, 38, 13));
    EXPECT_EQ(big.valueFont.pixelSize(), 10);
    EXPECT_EQ(kib.valueCaption, QStringLiteral("1KB"));
    EXPECT_EQ(bytes.valueCaption, QStringLiteral("1023B"));
    EXPECT_EQ(bytes.valueRect, QRect(1 + 2 * 38, 210, 38, 13));
    EXPECT_EQ(bytes.valueFont.pixelSize(), 11);
    const double total = double(1023ULL << 20) + 1024 + 1023;
    EXPECT_EQ(kib.valueHint, QStringLiteral("\r\n1.00KB\r\n(") + QString::number(1024 * 100.0 / total, 'f', 2)
                                 + QStringLiteral("%)\r\n"));
    histo.Refresh(50, true, false);
    EXPECT_EQ(histo.Bars()[0].valueCaption, QStringLiteral("1"));
    EXPECT_EQ(histo.Bars()[0].valueHint, QStringLiteral("\r\n(33.33%)\r\n"));
}

TEST_F(ScanHistoTest, ColoursGoUpAndDownTheSixOfTheTheme)
{
    Distinct(12, [](int i) { return std::uint64_t(100 - i); });
    TScanHisto& histo = Chart();
    histo.Refresh(50, true, true);
    ASSERT_EQ(histo.Bars().size(), 12U);
    const int order[12] = {0, 1, 2, 3, 4, 5, 4, 3, 2, 1, 0, 1};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(histo.Bars()[std::size_t(i)].colour, kBarColours[order[i]]) << i;
    // A new theme recolours the bars as they are.
    const TColor savedA = gTheme.ColorStatsHistoA;
    gTheme.ColorStatsHistoA = Rgb(1, 2, 3);
    histo.ApplyColours();
    EXPECT_EQ(histo.Bars()[10].colour, Rgb(1, 2, 3));
    gTheme.ColorStatsHistoA = savedA;
}

TEST_F(ScanHistoTest, TheLabelsFollowTheirTemplates)
{
    QWidget templates;
    auto* ext = new QLabel(&templates);
    ext->setObjectName(QStringLiteral("lHistoExtRef"));
    ext->setGeometry(2, 150, 30, 12);
    auto* value = new QLabel(&templates);
    value->setObjectName(QStringLiteral("lHistoValRef"));
    const auto ink = [](QLabel* label, const QColor& colour) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, colour);
        label->setPalette(palette);
    };
    ink(ext, Qt::red);
    ink(value, Qt::blue);
    Distinct(2, [](int i) { return std::uint64_t(10 - i); });
    chart = std::make_unique<TScanHisto>(scan.get(), grid.get(), box.get(), 2, &templates);
    chart->Refresh(50, true, true);
    EXPECT_EQ(chart->Bars()[1].extRect, QRect(2 + 38, 150, 30, 12));
    // A new theme: the extensions take their colour at once, the values at
    // the next refresh.
    ink(ext, Qt::green);
    ink(value, Qt::yellow);
    chart->ApplyColours();
    EXPECT_EQ(chart->Layout().extColour, QColor(Qt::green));
    EXPECT_EQ(chart->Layout().valueColour, QColor(Qt::blue));
    chart->Refresh(50, true, true);
    EXPECT_EQ(chart->Layout().valueColour, QColor(Qt::yellow));
}

TEST_F(ScanHistoTest, TheSearchsFilesAreCollectedOnce)
{
    Files({{QStringLiteral("a.x"), 1}, {QStringLiteral("b.x"), 1}});
    Item(0, 1, false, QStringLiteral("alone.y"));
    TScanHisto& histo = Chart(1);
    histo.Refresh(50, true, false);
    EXPECT_EQ(histo.Tally().Map.at(QStringLiteral(".X")), 2);
    EXPECT_EQ(histo.Tally().Map.at(QStringLiteral(".Y")), 1);
    Item(0, 1, false, QStringLiteral("later.y"));
    histo.Refresh(50, true, false);
    EXPECT_EQ(histo.Tally().Map.at(QStringLiteral(".Y")), 1);
}

TEST_F(ScanHistoTest, TheBarsArePaintedInTheScrollBox)
{
    Distinct(12, [](int i) { return std::uint64_t(100 - 5 * i); });
    TScanHisto& histo = Chart();
    histo.Refresh(50, true, true);
    QWidget* painted = histo.Chart();
    ASSERT_NE(painted, nullptr);
    EXPECT_EQ(box->widget(), painted);
    // Wider than the box: it scrolls.
    EXPECT_GT(painted->width(), 10 + 11 * 38 + 21);
    const QImage shot = painted->grab().toImage();
    for (int i = 0; i < 12; ++i) {
        const sHistoBar& bar = histo.Bars()[std::size_t(i)];
        EXPECT_TRUE(Near(shot.pixel(bar.shape.center()), bar.colour)) << i;
        // Above the bar the background.
        EXPECT_FALSE(Near(shot.pixel(bar.shape.center().x(), bar.shape.top() - 2), bar.colour)) << i;
    }
    // The extension's glyphs under the first bar.
    EXPECT_GT(CountColour(shot, histo.Bars()[0].extRect, Rgb(0, 0, 0), 90), 0);
    // The value's hint over its label, on lines of their own.
    const sHistoBar& first = histo.Bars()[0];
    QHelpEvent help(QEvent::ToolTip, first.valueRect.center(), painted->mapToGlobal(first.valueRect.center()));
    QCoreApplication::sendEvent(painted, &help);
    EXPECT_EQ(QToolTip::text(), first.valueHint.trimmed().replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    EXPECT_TRUE(QToolTip::text().contains(u'\n'));
    QToolTip::hideText();
}

} // namespace
} // namespace scantest
