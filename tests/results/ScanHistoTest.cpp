// The bar chart of file types: the tally, the bars (limit, rest bar, heights,
// colours, captions and hints), their controls and who frees them, its text
// and its picture.

#include <QCoreApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolTip>
#include <QWidget>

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
    TScanHisto& Chart(std::int32_t mode = 2, const QWidget* templates = nullptr)
    {
        chart = std::make_unique<TScanHisto>(scan.get(), grid.get(), box.get(), mode, templates);
        return *chart;
    }
    static QString Text(const TScanHisto& histo)
    {
        QString text;
        histo.AsText(text);
        return text;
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

    // Equal values keep the order of their keys, however many there are.
    std::vector<QString> expected;
    for (int i = 0; i < 40; ++i) {
        const QString key = QStringLiteral(".K%1").arg(i, 2, 10, QChar(u'0'));
        tally.Add(key, i % 2 == 0 ? 3 : 8);
    }
    for (int value : {8, 3})
        for (int i = 0; i < 40; ++i)
            if ((i % 2 == 0 ? 3 : 8) == value)
                expected.push_back(QStringLiteral(".K%1").arg(i, 2, 10, QChar(u'0')));
    tally.Finish();
    std::vector<QString> keys;
    for (const sHistoEntry& entry : tally.Entries)
        keys.push_back(entry.key);
    EXPECT_EQ(keys, expected);
}

TEST_F(ScanHistoTest, WithoutFilesThereIsNoBarAndNoText)
{
    TScanHisto& histo = Chart();
    histo.Refresh(50, true, true);
    EXPECT_TRUE(histo.Bars().empty());
    EXPECT_TRUE(histo.ExtLabels().empty());
    EXPECT_TRUE(histo.ValueLabels().empty());
    QString text = QStringLiteral("kept");
    histo.AsText(text);
    EXPECT_EQ(text, QStringLiteral("kept"));
}

TEST_F(ScanHistoTest, KeysAreUpperCasedExtensionsAndLongOnesHaveAHint)
{
    // Bytes that are no UTF-8 are kept in the key: two such names differ;
    // what the user reads shows U+FFFD.
    const QString raw1 = QStringLiteral("raw.") + QChar(0xDCE9) + QStringLiteral("z");
    const QString raw2 = QStringLiteral("raw.") + QChar(0xDCE8) + QStringLiteral("z");
    Files({{QStringLiteral("IMG.jpeg"), 40},
           {QStringLiteral("b.JPEG"), 40},
           {QStringLiteral("a.b.tar"), 30},
           {QStringLiteral("film.mpeg4"), 20},
           {QStringLiteral("README"), 10},
           {raw1, 5},
           {raw2, 5},
           {raw2, 5}});
    TScanHisto& histo = Chart();
    histo.Refresh(50, true, false);
    ASSERT_EQ(histo.Bars().size(), 6U);
    EXPECT_EQ(histo.Tally().Map.at(QStringLiteral(".JPEG")), 2);
    EXPECT_EQ(histo.Tally().Map.at(QStringLiteral(".TAR")), 1);
    EXPECT_EQ(histo.Tally().Map.at(QString()), 1);
    EXPECT_EQ(histo.Tally().Map.at(QStringLiteral(".") + QChar(0xDCE9) + QStringLiteral("Z")), 1);
    EXPECT_EQ(histo.Tally().Map.at(QStringLiteral(".") + QChar(0xDCE8) + QStringLiteral("Z")), 2);
    EXPECT_EQ(histo.ExtLabels()[0]->text(), QStringLiteral("JPEG"));
    EXPECT_EQ(histo.ValueLabels()[0]->text(), QStringLiteral("2"));
    std::multimap<QString, QString> hints;
    for (const QPointer<QLabel>& ext : histo.ExtLabels())
        hints.emplace(ext->text(), ext->toolTip());
    const QString replaced = QString(QChar(0xFFFD)) + QStringLiteral("Z");
    const std::multimap<QString, QString> expected{{QStringLiteral("JPEG"), QString()},
                                                   {QStringLiteral("TAR"), QString()},
                                                   {QStringLiteral("MPEG"), QStringLiteral("\r\nMPEG4\r\n")},
                                                   {replaced, QString()},
                                                   {replaced, QString()},
                                                   {QString(), QString()}};
    EXPECT_EQ(hints, expected);
    // Equal values keep their keys' order: the empty key first, the kept
    // bytes after the letters.
    EXPECT_EQ(Text(histo), QStringLiteral(".JPEG\t2\r\n.") + replaced + QStringLiteral("\t2\r\n\t1\r\n.MPEG4\t1\r\n.TAR\t1\r\n.")
                               + replaced + QStringLiteral("\t1"));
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
        ASSERT_EQ(histo.ExtLabels().size(), c.bars);
        ASSERT_EQ(histo.ValueLabels().size(), c.bars);
        EXPECT_EQ(histo.ExtLabels().back()->text() == QString(QChar(0x03A3)), c.rest);
        if (!c.rest)
            continue;
        // The ten smallest, 51 down to 42 bytes, make 465; the tallest bar
        // is 1000 bytes and takes the whole height.
        const TShape& last = *histo.Bars().back();
        EXPECT_EQ(histo.ValueLabels().back()->text(), QStringLiteral("465B"));
        EXPECT_EQ(histo.Bars()[0]->geometry(), QRect(10, 25, 21, 168));
        EXPECT_EQ(last.height(), int(465.0 / 1000.0 * 168));
        EXPECT_EQ(last.geometry().bottom(), 25 + 168 - 1);
        EXPECT_EQ(last.x(), 10 + 50 * 38);
        // The text holds every extension, the lumped ones too.
        const QString text = Text(histo);
        EXPECT_EQ(text.split(QStringLiteral("\r\n")).size(), 60);
        EXPECT_TRUE(text.startsWith(QStringLiteral(".E00\t1000\r\n.E01\t100\r\n")));
        EXPECT_TRUE(text.endsWith(QStringLiteral("\r\n.E59\t42")));
    }
    // The rest can be the tallest bar.
    Make(sCriteria());
    Distinct(60, [](int) { return std::uint64_t(10); });
    TScanHisto& histo = Chart();
    histo.Refresh(50, true, true);
    EXPECT_EQ(histo.Bars().back()->height(), 168);
    EXPECT_EQ(histo.Bars().front()->height(), 168 / 10);
    // Without the rest bar the chart stops at the limit.
    histo.Refresh(50, false, true);
    EXPECT_EQ(histo.Bars().size(), 50U);
    EXPECT_EQ(histo.Bars().front()->height(), 168);
}

TEST_F(ScanHistoTest, ValueCaptionsAndHintsOfVolumesAndCounts)
{
    Files({{QStringLiteral("a.big"), 1023ULL << 20}, {QStringLiteral("b.kib"), 1024}, {QStringLiteral("c.b"), 1023}});
    TScanHisto& histo = Chart();
    histo.Refresh(50, true, true);
    ASSERT_EQ(histo.Bars().size(), 3U);
    const QLabel& big = *histo.ValueLabels()[0];
    const QLabel& kib = *histo.ValueLabels()[1];
    const QLabel& bytes = *histo.ValueLabels()[2];
    // Six characters or more sit 2 pixels lower in a font one smaller.
    EXPECT_EQ(big.text(), QStringLiteral("1023MB"));
    EXPECT_EQ(big.geometry(), QRect(1 + 0 * 38, 212, 38, 13));
    EXPECT_EQ(big.font().pixelSize(), 10);
    EXPECT_EQ(kib.text(), QStringLiteral("1KB"));
    EXPECT_EQ(bytes.text(), QStringLiteral("1023B"));
    EXPECT_EQ(bytes.geometry(), QRect(1 + 2 * 38, 210, 38, 13));
    EXPECT_EQ(bytes.font().pixelSize(), 11);
    const double total = double(1023ULL << 20) + 1024 + 1023;
    EXPECT_EQ(kib.toolTip(), QStringLiteral("\r\n1.00KB\r\n(") + QString::number(1024 * 100.0 / total, 'f', 2)
                                 + QStringLiteral("%)\r\n"));
    histo.Refresh(50, true, false);
    EXPECT_EQ(histo.ValueLabels()[0]->text(), QStringLiteral("1"));
    EXPECT_EQ(histo.ValueLabels()[0]->toolTip(), QStringLiteral("\r\n(33.33%)\r\n"));
    // A long caption placed again with a short one is back in its place.
    EXPECT_EQ(histo.ValueLabels()[0]->geometry(), QRect(1, 210, 38, 13));
    EXPECT_EQ(histo.ValueLabels()[0]->font().pixelSize(), 11);
}

TEST_F(ScanHistoTest, ColoursGoUpAndDownTheSixOfTheTheme)
{
    Distinct(12, [](int i) { return std::uint64_t(100 - i); });
    TScanHisto& histo = Chart();
    histo.Refresh(50, true, true);
    ASSERT_EQ(histo.Bars().size(), 12U);
    const int order[12] = {0, 1, 2, 3, 4, 5, 4, 3, 2, 1, 0, 1};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(histo.Bars()[std::size_t(i)]->BrushColor(), kBarColours[order[i]]) << i;
    // A new theme recolours the bars as they are.
    const TColor savedA = gTheme.ColorStatsHistoA;
    gTheme.ColorStatsHistoA = Rgb(1, 2, 3);
    histo.ApplyColours();
    EXPECT_EQ(histo.Bars()[10]->BrushColor(), Rgb(1, 2, 3));
    gTheme.ColorStatsHistoA = savedA;
}

TEST_F(ScanHistoTest, TheControlsCopyTheirTemplates)
{
    QWidget templates;
    auto* shape = new QWidget(&templates);
    shape->setObjectName(QStringLiteral("sHistoRef"));
    shape->setGeometry(5, 30, 15, 100);
    shape->setToolTip(QStringLiteral("template"));
    auto* ext = new QLabel(&templates);
    ext->setObjectName(QStringLiteral("lHistoExtRef"));
    ext->setGeometry(2, 150, 30, 12);
    ext->setAlignment(Qt::AlignRight);
    auto* value = new QLabel(&templates);
    value->setObjectName(QStringLiteral("lHistoValRef"));
    const auto ink = [](QLabel* label, const QColor& colour) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, colour);
        label->setPalette(palette);
    };
    const auto inkOf = [](const QLabel* label) { return label->palette().color(QPalette::WindowText); };
    ink(ext, Qt::red);
    ink(value, Qt::blue);
    Distinct(2, [](int i) { return std::uint64_t(10 - 5 * i); });
    TScanHisto& histo = Chart(2, &templates);
    histo.Refresh(50, true, true);
    // The shape's place and height, the labels' places and what they carry.
    EXPECT_EQ(histo.Bars()[0]->geometry(), QRect(5, 30, 15, 100));
    EXPECT_EQ(histo.Bars()[1]->geometry(), QRect(5 + 38, 30 + 50, 15, 50));
    EXPECT_EQ(histo.Bars()[1]->toolTip(), QStringLiteral("template"));
    EXPECT_EQ(histo.ExtLabels()[1]->geometry(), QRect(2 + 38, 150, 30, 12));
    EXPECT_EQ(histo.ExtLabels()[1]->alignment(), Qt::AlignRight);
    EXPECT_EQ(inkOf(histo.ExtLabels()[1]), QColor(Qt::red));
    // A new theme: the extensions take their colour at once, the values at
    // the next refresh.
    ink(ext, Qt::green);
    ink(value, Qt::yellow);
    histo.ApplyColours();
    EXPECT_EQ(inkOf(histo.ExtLabels()[0]), QColor(Qt::green));
    EXPECT_EQ(inkOf(histo.ValueLabels()[0]), QColor(Qt::blue));
    histo.Refresh(50, true, true);
    EXPECT_EQ(inkOf(histo.ValueLabels()[0]), QColor(Qt::yellow));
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

TEST_F(ScanHistoTest, ARefreshMakesOrFreesOnlyTheDifferenceOfControls)
{
    Distinct(12, [](int i) { return std::uint64_t(100 - i); });
    TScanHisto& histo = Chart();
    histo.Refresh(50, true, true);
    const std::vector<QPointer<TShape>> first = histo.Bars();
    const std::vector<QPointer<QLabel>> firstValues = histo.ValueLabels();
    // Five bars: the first five controls stay, the others are freed.
    histo.Refresh(5, false, true);
    ASSERT_EQ(histo.Bars().size(), 5U);
    for (std::size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(first[i].isNull(), i >= 5) << i;
        EXPECT_EQ(firstValues[i].isNull(), i >= 5) << i;
    }
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_EQ(histo.Bars()[i], first[i]);
    histo.Refresh(50, true, true);
    ASSERT_EQ(histo.Bars().size(), 12U);
    EXPECT_EQ(histo.Bars()[4], first[4]);
    // Three controls a bar, nothing left over.
    EXPECT_EQ(histo.Chart()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size(), 36);
}

TEST_F(ScanHistoTest, EachControlIsFreedOnceWhicheverGoesFirst)
{
    Distinct(3, [](int i) { return std::uint64_t(10 - i); });
    // The chart first: its controls go, the box stays.
    TScanHisto& histo = Chart();
    histo.Refresh(50, true, true);
    const QPointer<TShape> bar = histo.Bars()[0];
    const QPointer<QLabel> ext = histo.ExtLabels()[2];
    chart.reset();
    EXPECT_TRUE(bar.isNull());
    EXPECT_TRUE(ext.isNull());
    EXPECT_EQ(box->widget(), nullptr);
    // The box first: the chart is left with empty watches and frees nothing
    // twice, and a refresh of it only counts.
    TScanHisto& again = Chart();
    again.Refresh(50, true, true);
    box.reset();
    EXPECT_TRUE(again.Bars()[0].isNull());
    again.Refresh(50, true, false);
    EXPECT_EQ(again.Tally().KeyCount, 3);
    chart.reset();
}

TEST_F(ScanHistoTest, TheBarsStandOnOneBaseLineAndFollowTheScroll)
{
    // Three extensions of 400, 200 and 100 bytes.
    Files({{QStringLiteral("a.jpg"), 400}, {QStringLiteral("b.png"), 200}, {QStringLiteral("c.gif"), 100}});
    box->resize(100, 250);
    box->show();
    TScanHisto& histo = Chart();
    histo.Refresh(50, true, true);
    Pump();
    const auto check = [&](int scroll) {
        SCOPED_TRACE(scroll);
        const QImage shot = box->viewport()->grab().toImage();
        const int heights[3] = {168, 84, 42};
        const char* captions[3] = {"JPG", "PNG", "GIF"};
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            const TShape& shape = *histo.Bars()[std::size_t(i)];
            const QRect onScreen(shape.mapTo(box->viewport(), QPoint(0, 0)), shape.size());
            EXPECT_EQ(onScreen.left(), 10 + i * 38 - scroll);
            EXPECT_EQ(shape.height(), heights[i]);
            EXPECT_EQ(onScreen.bottom(), 25 + 168 - 1);
            EXPECT_EQ(histo.ExtLabels()[std::size_t(i)]->text(), QLatin1String(captions[i]));
            const QRect seen = onScreen.intersected(shot.rect());
            // Each bar shows at least in part.
            ASSERT_GE(seen.width(), 3);
            // The colour fills the bar and stops at its top; the caption's
            // glyphs lie under it.
            EXPECT_EQ(ColourBounds(shot, seen.adjusted(0, -20, 0, 0), kBarColours[i]), seen);
            const QLabel& ext = *histo.ExtLabels()[std::size_t(i)];
            const QRect under(ext.mapTo(box->viewport(), QPoint(0, 0)), ext.size());
            EXPECT_GT(CountColour(shot, under.intersected(shot.rect()), Rgb(0, 0, 0), 90), 0);
        }
    };
    check(0);
    box->horizontalScrollBar()->setValue(20);
    Pump();
    ASSERT_EQ(box->horizontalScrollBar()->value(), 20);
    check(20);
    // A refresh while scrolled keeps the bars where the scroll shows them.
    histo.Refresh(50, true, true);
    Pump();
    check(box->horizontalScrollBar()->value());
}

TEST_F(ScanHistoTest, ScrolledAHundredPixelsTheFirstBarIsAHundredLeftOfItsTemplate)
{
    Distinct(12, [](int i) { return std::uint64_t(100 - i); });
    box->resize(200, 250);
    box->show();
    TScanHisto& histo = Chart();
    histo.Refresh(50, true, true);
    Pump();
    box->horizontalScrollBar()->setValue(100);
    histo.Refresh(50, true, true);
    Pump();
    EXPECT_EQ(histo.Bars()[0]->mapTo(box->viewport(), QPoint(0, 0)).x(), 10 - 100);
    EXPECT_EQ(histo.ValueLabels()[0]->mapTo(box->viewport(), QPoint(0, 0)).x(), 1 - 100);
}

TEST_F(ScanHistoTest, AHintShowsOnLinesOfItsOwn)
{
    Files({{QStringLiteral("a.mpeg4"), 300}, {QStringLiteral("b.x"), 100}});
    box->show();
    TScanHisto& histo = Chart();
    histo.Refresh(50, true, true);
    Pump();
    const auto hover = [](QWidget* control) {
        const QPoint centre = control->rect().center();
        QHelpEvent help(QEvent::ToolTip, centre, control->mapToGlobal(centre));
        QCoreApplication::sendEvent(control, &help);
        return QToolTip::text();
    };
    EXPECT_EQ(hover(histo.ValueLabels()[0]), QStringLiteral("300B\n(75.00%)"));
    EXPECT_EQ(hover(histo.ExtLabels()[0]), QStringLiteral("MPEG4"));
    QToolTip::hideText();
}

} // namespace
} // namespace scantest
