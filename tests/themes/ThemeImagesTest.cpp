// The image step of a theme load: image lists, theme pictures, the main
// window's image controls and glyphs, the scrambled ribbon and the
// progress-cell frames with their pack.

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QStandardPaths>
#include <QToolButton>
#include <QWidget>

#include <gtest/gtest.h>

#include "ThemeFixture.h"
#include "common/LogCapture.h"
#include "lib/CharCrypt.h"
#include "lib/LibSpec.h"

using namespace themetest;

namespace {

const QString kTheme = QStringLiteral("T");

// Plain widgets standing in for the main window's controls.
struct TFakeWindow
{
    TFakeWindow()
    {
        QLabel** labels[] = {&t.imgRibbon, &t.imScanConfig, &t.imScanResultLeft, &t.imParamsLeft, &t.imAboutLeft,
                             &t.imHelpLeft, &t.imLeftRef, &t.imProgressRef, &t.imStatsFilesRef, &t.imStatsFoldersRef};
        for (QLabel** label : labels)
            *label = new QLabel(&root);
        QAbstractButton** buttons[] = {&t.sbImages, &t.sbVideos, &t.sbAudios, &t.sbPauseContinueRef, &t.sbStopRef,
                                       &t.sbFilterFTimageRef, &t.sbFilterFTvideoRef, &t.sbFilterFTaudioRef,
                                       &t.sbFilterFilesRef, &t.sbFilterFoldersRef};
        for (QAbstractButton** button : buttons)
            *button = new QToolButton(&root);
        t.pRightRef = new QWidget(&root);
        t.dgScanRef = new QWidget(&root);
    }
    std::vector<QLabel*> Labels() const
    {
        return {t.imgRibbon, t.imScanConfig, t.imScanResultLeft, t.imParamsLeft, t.imAboutLeft,
                t.imHelpLeft, t.imLeftRef, t.imProgressRef, t.imStatsFilesRef, t.imStatsFoldersRef};
    }
    std::vector<QAbstractButton*> Buttons() const
    {
        return {t.sbImages, t.sbVideos, t.sbAudios, t.sbPauseContinueRef, t.sbStopRef,
                t.sbFilterFTimageRef, t.sbFilterFTvideoRef, t.sbFilterFTaudioRef, t.sbFilterFilesRef,
                t.sbFilterFoldersRef};
    }
    QWidget root;
    TThemeTargets t;
};

// Every file of the image table, with the size its target uses.
struct sImageFile
{
    const char* path;
    int width;
    int height;
};
const sImageFile kImageFiles[] = {
    {"Common/imFond.png", 40, 20},
    {"Common/imFondGrey.png", 40, 20},
    {"Common/ModeChecked.png", 16, 16},
    {"Common/ModeUnchecked.png", 16, 16},
    {"Common/imScanConfig.png", 30, 30},
    {"Common/imXxxLeft.png", 30, 60},
    {"Common/SelectGP/Photos.bmp", 64, 16},
    {"Common/SelectGP/Videos.bmp", 64, 16},
    {"Common/SelectGP/Audios.bmp", 64, 16},
    {"Common/Start/0-Disabled.png", 140, 47},
    {"Common/Start/1-RollOver.png", 140, 47},
    {"Common/Start/2-Default.png", 140, 47},
    {"Common/Start/3-Down.png", 140, 47},
    {"Common/MainTabs/0.png", 24, 24},
    {"Common/MainTabs/1.png", 24, 24},
    {"Common/MainTabs/2.png", 24, 24},
    {"Common/MainTabs/3.png", 24, 24},
    {"Common/MainTabs/4.png", 24, 24},
    {"Common/MainTabs/5.png", 24, 24},
    {"Common/MainTabs/6.png", 24, 24},
    {"Common/MainTabs/7.png", 24, 24},
    {"Common/MainTabs/8.png", 24, 24},
    {"Common/TreeExCheckBox/0.png", 15, 15},
    {"Common/TreeExCheckBox/1.png", 15, 15},
    {"Common/TreeExCheckBox/2.png", 15, 15},
    {"Common/TreeExCheckBox/3.png", 15, 15},
    {"Common/TreeExCheckBox/4.png", 15, 15},
    {"Common/TreeExCheckBox/5.png", 15, 15},
    {"Scan/imLeft/imLeft.png", 30, 60},
    {"Scan/Progress/0-Normal.png", 60, 10},
    {"Scan/ilColumn0/00-GroupId.png", 18, 20},
    {"Scan/ilColumn0/01-NumFiles.png", 18, 20},
    {"Scan/ilColumn0/02-VolDupl.png", 18, 20},
    {"Scan/Stats/Sheets/imStatsFiles.png", 40, 20},
    {"Scan/Stats/ilTabs/0-imFiles.png", 9, 8},
    {"Scan/Stats/ilTabs/1-imHisto.png", 9, 8},
    {"Scan/Stats/ilTabs/2-imHisto.png", 9, 8},
    {"Scan/Stats/ilTabs/3-imFolders.png", 9, 8},
    {"Scan/Stats/Sheets/imStatsFolders.png", 40, 20},
    {"Scan/ilTab/0-Default.png", 200, 40},
    {"Scan/ilTab/1-Selected.png", 200, 40},
    {"Scan/ilTab/2-Rollover.png", 200, 40},
    {"Scan/ilTabClose/0-Default.png", 18, 18},
    {"Scan/ilTabClose/1-Rollover.png", 18, 18},
    {"Scan/ilTabClose/2-Down.png", 18, 18},
    {"Scan/ilIconGP/Normal/0-FileX.png", 48, 60},
    {"Scan/ilIconGP/Normal/1-Image.png", 48, 60},
    {"Scan/ilIconGP/Normal/2-Video.png", 48, 60},
    {"Scan/ilIconGP/Normal/3-Audio.png", 48, 60},
    {"Scan/ilIconGP/Small/0-FileX.png", 24, 30},
    {"Scan/ilIconGP/Small/1-Image.png", 24, 30},
    {"Scan/ilIconGP/Small/2-Video.png", 24, 30},
    {"Scan/ilIconGP/Small/3-Audio.png", 24, 30},
    {"Scan/IconCells/0-Anomaly.png", 16, 16},
    {"Scan/PauseStop/Pause.bmp", 96, 24},
    {"Scan/PauseStop/Stop.bmp", 96, 24},
    {"Scan/ilFilterGP/FilterImage.bmp", 96, 24},
    {"Scan/ilFilterGP/FiltersVideo.bmp", 96, 24},
    {"Scan/ilFilterGP/FiltersAudio.bmp", 96, 24},
    {"Scan/ilFilterFileX/FilterFiles.bmp", 96, 24},
    {"Scan/ilFilterFileX/FilterFolders.bmp", 96, 24},
};

// The colour of image i: its index shows in the red channel.
QColor ColourOf(int i)
{
    return QColor(i, 100, 200);
}

// A theme with every image of the table, each in its own colour, the ribbon
// and three plain frames.
void PutFullTheme(const TThemesFolder& f, const QString& theme, int skip = -1)
{
    f.Put(theme, QStringLiteral("Theme.ini"), "[Common]\n[Scan]\nColorCellBack=0x102030\n");
    int i = 0;
    for (const sImageFile& file : kImageFiles) {
        const QString path = QLatin1String(file.path);
        if (i != skip)
            f.Put(theme, path,
                  path.endsWith(QLatin1String(".bmp")) ? BmpBytes(file.width, file.height, ColourOf(i))
                                                       : PngBytes(file.width, file.height, ColourOf(i)));
        ++i;
    }
    f.Put(theme, QStringLiteral("Common/Ribbon/Ribbon.pngx"), PngxBytes(100, 10, Qt::blue));
    for (int n = 0; n < 3; ++n)
        f.Put(theme, QStringLiteral("Scan/ProgressCell/Anim/00%1.png").arg(n), PngBytes(66, 66, ColourOf(n)));
}

int IndexOf(const char* path)
{
    for (int i = 0; i < int(std::size(kImageFiles)); ++i)
        if (QLatin1String(kImageFiles[i].path) == QLatin1String(path))
            return i;
    return -1;
}

int RedAt(const TImageList& list, int index)
{
    return list.Image(index).pixelColor(1, 1).red();
}

} // namespace

TEST(ThemeImages, FullThemeFillsEveryTarget)
{
    TThemesFolder f;
    TFakeWindow w;
    f.manager->Targets = w.t;
    PutFullTheme(f, kTheme);
    testutil::TLogCapture log;
    f.manager->LoadTheme(kTheme);
    const TTheme& t = *f.theme;
    EXPECT_EQ(t.ilStart.Count(), 4);
    EXPECT_EQ(t.ilMainTabs.Count(), 9);
    EXPECT_EQ(t.ilTreeExCheckBox.Count(), 6);
    EXPECT_EQ(t.ilColumn0.Count(), 3);
    EXPECT_EQ(t.ilStatsTabs.Count(), 4);
    EXPECT_EQ(t.ilProgressCell.Count(), 3);
    EXPECT_EQ(t.ilTab.Count(), 3);
    EXPECT_EQ(t.ilTabClose.Count(), 3);
    EXPECT_EQ(t.ilIconGPNormal.Count(), 4);
    EXPECT_EQ(t.ilIconGPSmall.Count(), 4);
    EXPECT_EQ(t.ilIconCells.Count(), 1);
    // Indexes follow the table's order.
    EXPECT_EQ(RedAt(t.ilMainTabs, 8), IndexOf("Common/MainTabs/8.png"));
    EXPECT_EQ(RedAt(t.ilStatsTabs, 2), IndexOf("Scan/Stats/ilTabs/2-imHisto.png"));
    ASSERT_TRUE(t.imFond && t.imFondGrey && t.ModeChecked && t.ModeUnchecked);
    EXPECT_EQ(t.imFondGrey->pixelColor(0, 0).red(), IndexOf("Common/imFondGrey.png"));
    for (QLabel* label : w.Labels())
        EXPECT_FALSE(label->pixmap().isNull()) << label;
    for (QAbstractButton* button : w.Buttons()) {
        EXPECT_FALSE(button->icon().isNull());
        // One state of the four: a quarter of the glyph's width.
        const bool media = button == w.t.sbImages || button == w.t.sbVideos || button == w.t.sbAudios;
        EXPECT_EQ(button->iconSize().width() * 4, media ? 64 : 96);
    }
    EXPECT_EQ(w.t.pRightRef->palette().color(w.t.pRightRef->backgroundRole()), QColor(0x10, 0x20, 0x30));
    EXPECT_EQ(w.t.dgScanRef->palette().color(w.t.dgScanRef->backgroundRole()), QColor(0x10, 0x20, 0x30));
    EXPECT_EQ(w.t.imgRibbon->pixmap().width(), 100);
    EXPECT_TRUE(log.DescriptionsOf(QStringLiteral("Themes")).empty());
}

TEST(ThemeImages, OnlyThemeIniClearsEverythingAndCompletes)
{
    TThemesFolder f;
    TFakeWindow w;
    f.manager->Targets = w.t;
    PutFullTheme(f, QStringLiteral("Full"));
    f.manager->LoadTheme(QStringLiteral("Full"));
    f.Put(kTheme, QStringLiteral("Theme.ini"), "[Common]\n");
    f.manager->LoadTheme(kTheme);
    const TTheme& t = *f.theme;
    for (const TImageList* list : {&t.ilStart, &t.ilMainTabs, &t.ilTreeExCheckBox, &t.ilStatsTabs, &t.ilProgressCell,
                                   &t.ilColumn0, &t.ilIconGPNormal, &t.ilIconGPSmall, &t.ilTab, &t.ilTabClose,
                                   &t.ilIconCells})
        EXPECT_EQ(list->Count(), 0);
    EXPECT_FALSE(t.imFond || t.imFondGrey || t.ModeChecked || t.ModeUnchecked);
    for (QLabel* label : w.Labels())
        EXPECT_TRUE(label->pixmap().isNull());
    for (QAbstractButton* button : w.Buttons())
        EXPECT_TRUE(button->icon().isNull());
}

TEST(ThemeImages, MissingFilesShiftIndexesOrEmptyTheirTargets)
{
    {   // Without the hot picture the Start list holds three.
        TThemesFolder f;
        PutFullTheme(f, kTheme, IndexOf("Common/Start/1-RollOver.png"));
        f.manager->LoadTheme(kTheme);
        ASSERT_EQ(f.theme->ilStart.Count(), 3);
        EXPECT_EQ(RedAt(f.theme->ilStart, 1), IndexOf("Common/Start/2-Default.png"));
        EXPECT_EQ(RedAt(f.theme->ilStart, 2), IndexOf("Common/Start/3-Down.png"));
    }
    {   // One media glyph missing empties all three; Stop only its own.
        TThemesFolder f;
        TFakeWindow w;
        f.manager->Targets = w.t;
        PutFullTheme(f, kTheme, IndexOf("Common/SelectGP/Videos.bmp"));
        f.Put(kTheme, QStringLiteral("Scan/PauseStop/Stop.bmp"), "no bitmap");
        f.manager->LoadTheme(kTheme);
        EXPECT_TRUE(w.t.sbImages->icon().isNull());
        EXPECT_TRUE(w.t.sbVideos->icon().isNull());
        EXPECT_TRUE(w.t.sbAudios->icon().isNull());
        EXPECT_TRUE(w.t.sbStopRef->icon().isNull());
        EXPECT_FALSE(w.t.sbPauseContinueRef->icon().isNull());
        EXPECT_FALSE(w.t.sbFilterFoldersRef->icon().isNull());
    }
    {   // imFondGrey falls back to its own copy of imFond.
        TThemesFolder f;
        PutFullTheme(f, kTheme, IndexOf("Common/imFondGrey.png"));
        f.manager->LoadTheme(kTheme);
        ASSERT_TRUE(f.theme->imFond && f.theme->imFondGrey);
        EXPECT_NE(f.theme->imFond.get(), f.theme->imFondGrey.get());
        EXPECT_EQ(f.theme->imFondGrey->pixelColor(0, 0).red(), IndexOf("Common/imFond.png"));
    }
}

// As written, an image that exists but does not decode ended the load and
// left the later lists with the previous theme's images; it is now logged
// and skipped like a missing one.
TEST(ThemeImages, UndecodableImageIsLoggedAndSkipped)
{
    TThemesFolder f;
    TFakeWindow w;
    f.manager->Targets = w.t;
    PutFullTheme(f, kTheme);
    f.Put(kTheme, QStringLiteral("Scan/ilColumn0/01-NumFiles.png"), "not a png");
    f.Put(kTheme, QStringLiteral("Common/imFond.png"), "not a png");
    f.Put(kTheme, QStringLiteral("Scan/imLeft/imLeft.png"), QByteArray());
    testutil::TLogCapture log;
    f.manager->LoadTheme(kTheme);
    EXPECT_EQ(f.theme->ilColumn0.Count(), 2);
    EXPECT_EQ(RedAt(f.theme->ilColumn0, 1), IndexOf("Scan/ilColumn0/02-VolDupl.png"));
    EXPECT_EQ(f.theme->ilStatsTabs.Count(), 4);
    EXPECT_EQ(f.theme->ilIconCells.Count(), 1);
    EXPECT_FALSE(f.theme->imFond);
    EXPECT_TRUE(w.t.imLeftRef->pixmap().isNull());
    EXPECT_EQ(log.DescriptionsOf(QStringLiteral("Themes")).size(), 3u);
}

TEST(ThemeImages, ReloadDoesNotDoubleAndHoldersSeeNewImages)
{
    TThemesFolder f;
    PutFullTheme(f, QStringLiteral("A"));
    f.Put(QStringLiteral("B"), QStringLiteral("Theme.ini"), "[Common]\n");
    for (int i = 0; i < 9; ++i)
        f.Put(QStringLiteral("B"), QStringLiteral("Common/MainTabs/%1.png").arg(i), PngBytes(24, 24, QColor(250, 0, 0)));
    f.manager->LoadTheme(QStringLiteral("A"));
    f.manager->LoadTheme(QStringLiteral("A"));
    EXPECT_EQ(f.theme->ilMainTabs.Count(), 9);
    EXPECT_EQ(f.theme->ilProgressCell.Count(), 3);
    const TImageList* held = &f.theme->ilMainTabs; // what a tab control keeps
    f.manager->LoadTheme(QStringLiteral("B"));
    EXPECT_EQ(held->Count(), 9);
    EXPECT_EQ(RedAt(*held, 0), 250);
}

TEST(ThemeImages, ScrambledRibbon)
{
    struct Case
    {
        const char* name;
        QByteArray bytes;
        bool shown;
    };
    const Case cases[] = {
        {"scrambled", PngxBytes(30, 5, Qt::green), true},
        {"plain png", PngBytes(30, 5, Qt::green), false},
        {"empty", QByteArray(), false},
    };
    for (const Case& c : cases) {
        TThemesFolder f;
        f.Put(kTheme, QStringLiteral("Common/Ribbon/Ribbon.pngx"), c.bytes);
        QLabel ribbon;
        ribbon.setPixmap(QPixmap(4, 4));
        LoadPngxPicture(f.Dir(kTheme) + QStringLiteral("/Common/Ribbon/Ribbon.pngx"), &ribbon);
        EXPECT_EQ(!ribbon.pixmap().isNull(), c.shown) << c.name;
    }
}

TEST(ThemeImages, ProgressFrames)
{
    const auto frame = [](const QString& name) { return QStringLiteral("Scan/ProgressCell/Anim/") + name; };
    {   // 12 plain then 6 scrambled, in that order.
        TThemesFolder f;
        for (int n = 0; n < 12; ++n)
            f.Put(kTheme, frame(QStringLiteral("%1.png").arg(n, 3, 10, QLatin1Char('0'))), PngBytes(66, 66, ColourOf(n)));
        for (int n = 0; n < 6; ++n)
            f.Put(kTheme, frame(QStringLiteral("%1.pngx").arg(n, 3, 10, QLatin1Char('0'))),
                  PngxBytes(66, 66, ColourOf(100 + n)));
        // A scrambled frame that does not decode is skipped, the next still loads.
        f.Put(kTheme, frame(QStringLiteral("006.pngx")), "garbage");
        f.Put(kTheme, frame(QStringLiteral("007.pngx")), PngxBytes(66, 66, ColourOf(107)));
        LoadProgressCellFrames(f.Dir(kTheme), f.theme->ilProgressCell);
        ASSERT_EQ(f.theme->ilProgressCell.Count(), 19);
        EXPECT_EQ(RedAt(f.theme->ilProgressCell, 11), 11);
        EXPECT_EQ(RedAt(f.theme->ilProgressCell, 12), 100);
        EXPECT_EQ(RedAt(f.theme->ilProgressCell, 17), 105);
        EXPECT_EQ(RedAt(f.theme->ilProgressCell, 18), 107);
    }
    {   // A gap ends the sequence; 001 without 000 loads none.
        TThemesFolder f;
        for (const char* name : {"000.png", "001.png", "003.png", "001.pngx"})
            f.Put(kTheme, frame(QLatin1String(name)), PngBytes(66, 66, Qt::red));
        LoadProgressCellFrames(f.Dir(kTheme), f.theme->ilProgressCell);
        EXPECT_EQ(f.theme->ilProgressCell.Count(), 2);
    }
    {   // Frame 1000 is written in full.
        TThemesFolder f;
        const QByteArray png = PngBytes(66, 66, Qt::red);
        for (int n = 0; n <= 1000; ++n)
            f.Put(kTheme, frame(QStringLiteral("%1.png").arg(n, 3, 10, QLatin1Char('0'))), png);
        LoadProgressCellFrames(f.Dir(kTheme), f.theme->ilProgressCell);
        EXPECT_EQ(f.theme->ilProgressCell.Count(), 1001);
    }
}

TEST(ThemeImages, ProgressCellPackIsInstalledOnlyWithoutFrameZero)
{
    if (Get7zExePath().isEmpty())
        GTEST_SKIP() << "no archive tool";
    TThemesFolder f;
    const QString cell = f.Dir(kTheme) + QStringLiteral("/Scan/ProgressCell");
    // The pack: an archive of Anim/000.png and Anim/001.png with the data
    // packs' password, scrambled with their key.
    QTemporaryDir work;
    PutFile(work.path(), QStringLiteral("Anim/000.png"), PngBytes(66, 66, Qt::red));
    PutFile(work.path(), QStringLiteral("Anim/001.png"), PngBytes(66, 66, Qt::green));
    QProcess zip;
    zip.setWorkingDirectory(work.path());
    zip.start(Get7zExePath(), {QStringLiteral("a"), QStringLiteral("-p") + GetDataPackPassword(),
                               work.path() + QStringLiteral("/pack.7z"), QStringLiteral("Anim")});
    ASSERT_TRUE(zip.waitForFinished(60000));
    ASSERT_EQ(zip.exitCode(), 0);
    QDir().mkpath(cell);
    ASSERT_TRUE(QFile::copy(work.path() + QStringLiteral("/pack.7z"), cell + QStringLiteral("/ProgressCell.lib")));
    ByteBuffer buffer;
    buffer.Init();
    ASSERT_EQ(XorFile(buffer, cell + QStringLiteral("/ProgressCell.lib"), GetDataPackKey()), 0);

    testutil::TLogCapture log;
    LoadProgressCellFrames(f.Dir(kTheme), f.theme->ilProgressCell);
    EXPECT_EQ(f.theme->ilProgressCell.Count(), 2);
    EXPECT_EQ(log.DescriptionsOf(QStringLiteral("Themes")),
              std::vector<QString>{QStringLiteral("ProgressCell.lib installation succeed")});
    // The next load finds frame 000 and neither unpacks nor logs.
    LoadProgressCellFrames(f.Dir(kTheme), f.theme->ilProgressCell);
    EXPECT_EQ(f.theme->ilProgressCell.Count(), 2);
    EXPECT_EQ(log.DescriptionsOf(QStringLiteral("Themes")).size(), 1u);

    // A pack that is not one: the failure is logged and the load goes on.
    TThemesFolder g;
    g.Put(kTheme, QStringLiteral("Scan/ProgressCell/ProgressCell.lib"), "not a pack");
    g.Put(kTheme, QStringLiteral("Scan/ProgressCell/Anim/000.pngx"), PngxBytes(66, 66, Qt::red));
    LoadProgressCellFrames(g.Dir(kTheme), g.theme->ilProgressCell);
    EXPECT_EQ(g.theme->ilProgressCell.Count(), 1);
    EXPECT_EQ(InstallProgressCellLib(g.Dir(kTheme) + QStringLiteral("/Scan/ProgressCell")), 0);
    g.Put(kTheme, QStringLiteral("Scan/ProgressCell/Anim/000.pngx"), QByteArray());
    QFile::remove(g.Dir(kTheme) + QStringLiteral("/Scan/ProgressCell/Anim/000.pngx"));
    EXPECT_EQ(InstallProgressCellLib(g.Dir(kTheme) + QStringLiteral("/Scan/ProgressCell")), 1);
    EXPECT_EQ(log.DescriptionsOf(QStringLiteral("Themes")).back(),
              QStringLiteral("ProgressCell.lib installation failed!"));
}
