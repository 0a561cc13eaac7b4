#include "ui/Main.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QImageWriter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTabBar>

#include "BuildTheme.h"
#include "common/MainWindowTest.h"
#include "common/UserFolders.h"
#include "lib/LibClassColorHSL.h"
#include "lib/LibSpec.h"
#include "widgets/PageControl.h"
#include "platform/DpiScale.h"
#include "platform/ExceptionEx.h"
#include "platform/Font.h"
#include "startup/Settings.h"
#include "themes/ThemeValues.h"
#include "themes/Themes.h"
#include "ui/DiskView.h"
#include "ui/TreeEx.h"

namespace {

const auto* kUserFolders = ::testing::AddGlobalTestEnvironment(new testutil::TUserFoldersEnvironment);

using MainLayoutTest = testutil::TMainWindowTest;

QRect InWindow(const QWidget& control, const QWidget& window)
{
    return QRect(control.mapTo(&window, QPoint(0, 0)), control.size());
}

// The share of the panel's pixels, painted in the window with its page shown,
// that are of the colour.
double ShareOf(TfMain& main, QWidget& panel, const QColor& colour)
{
    for (int i = 0; i < main.pcMain->count(); ++i)
        if (main.pcMain->widget(i)->isAncestorOf(&panel))
            main.pcMain->setCurrentIndex(i);
    const QImage picture = main.grab().toImage();
    const QRect area = InWindow(panel, main);
    int same = 0;
    int all = 0;
    for (int y = area.top(); y <= area.bottom(); y += 2)
        for (int x = area.left(); x <= area.right(); x += 2) {
            ++all;
            same += picture.pixelColor(QPoint(x, y) * picture.devicePixelRatio()) == colour ? 1 : 0;
        }
    main.pcMain->setCurrentIndex(0);
    return all == 0 ? 0.0 : double(same) / all;
}

void Switch(TfMain& main, const QString& theme)
{
    main.cbThemes->setCurrentText(theme);
    ASSERT_EQ(main.cbThemes->currentText(), theme);
    main.cbThemesChange();
}

// A theme of distinct colours and places on a decorative font, made from the
// program's own so that its pictures are there.
const QMap<QString, QString> kFixture = {
    {"DefaultFont", "(Segoe Print, 9, 0x00, 0x102030)"},
    {"TabFont", "(DejaVu Sans, +2, 0x01, 0x203040)"},
    {"PcMainTabHeight", "46"},
    {"PcSelectParamsTabHeight", "33"},
    {"ColorPanelMainLeftBack", "0x40C060"},
    {"ColorPanelLeftBack", "0xC06040"},
    {"ColorPanelRightBack", "0xE0D0A0"},
    {"ModeFileXRollover", "(10, 12, 300, 40, 0xFF00FF)"},
    {"ModeMediaSimilarContentRollover", "(11, 64, 301, 41, 0xFF00FF)"},
    {"ModeMediaNotSimilarContentRollover", "(12, 116, 302, 42, 0xFF00FF)"},
    {"ImagesRollover", "(14, 172, 120, 40, 0x00FFFF)"},
    {"VideosRollover", "(146, 173, 121, 41, 0x00FFFF)"},
    {"AudiosRollover", "(278, 174, 122, 42, 0x00FFFF)"},
    {"SensibilityRollover", "(9, 228, 390, 140, 0xFFFF00)"},
    {"ColorStatsHistoBack", "0xF0E0D0"},
    {"ColorStatsHistoFont", "0x8020A0"},
};

struct sThemeFacts
{
    const char* name;
    int tabHeight;
    int tabFontOverDesign; // -1: the theme's own size
    int tabFontSize;
    int labelOffset;
    QColor leftBack;
    QColor rightBack;
    QColor leftTitleBack;
};

// Each switch lays the window out whole from the theme, never from what the
// theme before left: the tab strip's height, the tab fonts from their design
// size, the filter labels from their design tops, the panels' colours, the
// seven frames and the chart's template. The pictures are kept beside the
// test's outputs.
TEST_F(MainLayoutTest, EverySwitchLaysTheWindowOutWholeFromTheTheme)
{
    const testutil::TBuildThemeScope vrx;
    const testutil::TBuildThemeScope fixture(QStringLiteral("VRX Blue"), QStringLiteral("Fixture"), kFixture);
    ASSERT_TRUE(vrx.Installed() && fixture.Installed());
    gSettings.AppliTop = gSettings.AppliLeft = gSettings.AppliWidth = gSettings.AppliHeight = -1;

    // The places and sizes of the form as designed.
    const TfMainForm design;
    const int designTabSize = design.pcMain->tabBar()->font().pointSize();
    QLabel* const designLabels[] = {design.lFilenameWildcards, design.lMinMaxFileDate, design.lMinMaxFileSize};

    const sThemeFacts fixtureFacts{"Fixture", 46, 2, 0, -4, QColor(0x40, 0xC0, 0x60), QColor(0xE0, 0xD0, 0xA0),
                                   QColor(0xC0, 0x60, 0x40)};
    const sThemeFacts vrxFacts{"VRX Blue", 40, -1, 10, 0, QColor(0xE3, 0xEC, 0xF6), QColor(0xF6, 0xF9, 0xFC),
                               QColor(0xE3, 0xEC, 0xF6)};
    gSettings.Theme.Set(QStringLiteral("Fixture"));
    TfMain main;
    // The panels' shares of their colours are taken on the whole height.
    main.cbRibbonVisible->setChecked(false);
    main.show();
    // Rows enough for the source tree to scroll.
    TTeDir* quickAccess = DiskView->LibrariesNode;
    quickAccess->ToggleExpand();
    for (int i = 0; i < 60; ++i)
        main.TreeEx->AddNode(quickAccess, tenDir, QStringLiteral("row %1").arg(i), QStringLiteral("row%1").arg(i),
                             QString(), nullptr);
    main.TreeEx->Refresh(true);
    int pass = 0;
    for (const sThemeFacts* facts : {&fixtureFacts, &vrxFacts, &fixtureFacts, &vrxFacts, &fixtureFacts, &vrxFacts}) {
        SCOPED_TRACE(std::string(facts->name) + " pass " + std::to_string(pass));
        if (pass++ > 0)
            Switch(main, QString::fromLatin1(facts->name));
        const QImage picture = main.grab().toImage();
        if (pass <= 2)
            picture.save(QDir::current().filePath(QStringLiteral("MainLayout_%1.png").arg(QString::fromLatin1(facts->name))));

        // The main tabs are as high as the theme says, in its tab font.
        const QTabBar& strip = *main.pcMain->tabBar();
        for (int i = 0; i < strip.count(); ++i)
            if (strip.isTabVisible(i)) {
                EXPECT_EQ(strip.tabRect(i).height(), facts->tabHeight);
            }
        const int tabSize = facts->tabFontOverDesign >= 0 ? designTabSize + facts->tabFontOverDesign : facts->tabFontSize;
        for (TPageControl* control : {main.pcMain, main.pcConfig, main.pcCriteria, main.pcParams, main.pcParamsExpert,
                                      main.pcFilters})
            EXPECT_EQ(control->tabBar()->font().pointSize(), tabSize) << control->objectName().toStdString();
        EXPECT_TRUE(main.pcMain->tabBar()->font().bold());
        EXPECT_FALSE(main.pcMain->tabIcon(0).isNull());

        // The filter labels: 4 pixels up on Segoe Print, at home otherwise.
        QLabel* const labels[] = {main.lFilenameWildcards, main.lMinMaxFileDate, main.lMinMaxFileSize};
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(labels[i]->y(), designLabels[i]->y() + facts->labelOffset) << labels[i]->objectName().toStdString();

        // The panels in their colours, as painted.
        EXPECT_GT(ShareOf(main, *main.pScanConfigLeft, facts->leftBack), 0.3);
        EXPECT_GT(ShareOf(main, *main.pParams, facts->rightBack), 0.3);
        EXPECT_GT(ShareOf(main, *main.pAbout, facts->rightBack), 0.3);
        // The left panels take the theme's colour; their pictures cover it.
        EXPECT_EQ(main.pParamsLeft->palette().color(QPalette::Window), facts->leftTitleBack);
        EXPECT_LT(ShareOf(main, *main.pParamsLeft, facts->leftTitleBack), 0.02);

        // The seven frames at their rectangles; the mode frames keep the
        // width the texts gave them.
        const std::pair<QLabel*, const TThemeRect*> frames[] = {
            {main.lModeFileXRollover, &gTheme.ModeFileXRollover},
            {main.lModeMediaSimilarContentRollover, &gTheme.ModeMediaSimilarContentRollover},
            {main.lModeMediaNotSimilarContentRollover, &gTheme.ModeMediaNotSimilarContentRollover},
            {main.lImagesRollover, &gTheme.ImagesRollover},
            {main.lVideosRollover, &gTheme.VideosRollover},
            {main.lAudiosRollover, &gTheme.AudiosRollover},
            {main.lSensibilityRollover, &gTheme.SensibilityRollover}};
        for (const auto& [frame, rect] : frames) {
            SCOPED_TRACE(frame->objectName().toStdString());
            const bool media = frame == main.lModeFileXRollover || frame == main.lModeMediaSimilarContentRollover
                               || frame == main.lModeMediaNotSimilarContentRollover;
            EXPECT_EQ(frame->x(), rect->Left);
            EXPECT_EQ(frame->y(), rect->Top);
            EXPECT_EQ(frame->height(), rect->Height);
            if (!media) {
                EXPECT_EQ(frame->width(), rect->Width);
            }
            EXPECT_EQ(QColorToColor(frame->palette().color(QPalette::Window)), rect->Color);
        }

        // The source tree's scroll bar: its handle in the theme's colour
        // stands out from the groove in the theme's other one.
        QScrollBar& bar = *main.sbDirs->verticalScrollBar();
        ASSERT_TRUE(bar.isVisible());
        const QImage shot = bar.grab().toImage();
        int handle = 0;
        int groove = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                const TColor colour = QColorToColor(shot.pixelColor(x, y));
                handle += colour == gTheme.ColorProgressTab ? 1 : 0;
                groove += colour == gTheme.ColorCellFixedBack ? 1 : 0;
            }
        const int pixels = shot.width() * shot.height();
        EXPECT_GT(handle, pixels / 10);
        EXPECT_GT(groove, pixels / 10);

        // The chart's template and the statistics tabs' pictures.
        EXPECT_EQ(QColorToColor(main.lHistoExtRef->palette().color(QPalette::WindowText)), gTheme.ColorStatsHistoFont);
        EXPECT_EQ(QColorToColor(main.lHistoValRef->palette().color(QPalette::WindowText)),
                  ShiftColorHSL(gTheme.ColorStatsHistoFont, -0.05f, 0.0f, -0.04f));
        EXPECT_NE(QColorToColor(main.lHistoValRef->palette().color(QPalette::WindowText)), gTheme.ColorStatsHistoFont);
        EXPECT_EQ(QColorToColor(main.sbStatsHistoRef->palette().color(QPalette::Window)), gTheme.ColorStatsHistoBack);
        for (int i = 0; i < main.pcStatsRef->count(); ++i)
            EXPECT_FALSE(main.pcStatsRef->tabIcon(i).isNull()) << i;
    }
}

// The ribbon and the left panels' pictures span the window at every size,
// wider and higher than the pictures themselves: the ribbon's picture goes
// on in its last column, a left picture fills its panel. The shots are kept
// beside the test's outputs.
TEST_F(MainLayoutTest, TheRibbonAndTheLeftPanelsFollowTheWindow)
{
    const testutil::TBuildThemeScope vrx;
    ASSERT_TRUE(vrx.Installed());
    gSettings.Theme.Set(QStringLiteral("VRX Blue"));
    gSettings.AppliTop = gSettings.AppliLeft = gSettings.AppliWidth = gSettings.AppliHeight = -1;
    TfMain main;
    main.cbRibbonVisible->setChecked(true);
    main.show();
    const QImage ribbon = main.imgRibbon->pixmap().toImage();
    ASSERT_FALSE(ribbon.isNull());
    ASSERT_LT(ribbon.width(), 1366);
    const QColor ribbonEnd = ribbon.pixelColor(ribbon.width() - 1, 30);
    ASSERT_NE(ribbonEnd, main.pRibbon->palette().color(QPalette::Window)); // else no fault could show
    QLabel* const pictures[] = {main.imScanResultLeft, main.imParamsLeft, main.imAboutLeft, main.imHelpLeft};
    main.pcMain->setCurrentWidget(main.tsParams);
    for (const QSize size : {QSize(898, 628), QSize(1366, 740), QSize(1920, 1040), QSize(798, 568)}) {
        const std::string name = std::to_string(size.width()) + "x" + std::to_string(size.height());
        SCOPED_TRACE(name);
        main.resize(size);
        QCoreApplication::processEvents();
        const QImage shot = main.grab().toImage();
        shot.save(QDir::current().filePath(QStringLiteral("MainLayout_Follow_%1.png").arg(QString::fromStdString(name))));
        const auto at = [&shot](const QPoint& point) { return shot.pixelColor(point * shot.devicePixelRatio()); };

        const QRect ribbonArea = InWindow(*main.imgRibbon, main);
        EXPECT_EQ(ribbonArea.width(), main.width());
        const int x = ribbonArea.width() - 2;
        EXPECT_EQ(at(QPoint(ribbonArea.left() + x, ribbonArea.top() + 30)),
                  x < ribbon.width() ? ribbon.pixelColor(x, 30) : ribbonEnd);
        for (QLabel* picture : pictures)
            EXPECT_EQ(picture->geometry(), picture->parentWidget()->rect()) << picture->objectName().toStdString();
        // The Configuration page's left panel: its picture from top to bottom.
        const QRect left = InWindow(*main.pParamsLeft, main);
        EXPECT_EQ(left.bottom(), InWindow(*main.pParams, main).bottom());
        for (const int y : {left.top() + 2, left.center().y(), left.bottom() - 2})
            EXPECT_NE(at(QPoint(left.left() + 4, y)), main.pParamsLeft->palette().color(QPalette::Window)) << y;
    }
}

// The decorative families move the filter labels by their own amount, from
// the design tops however often and in whatever order they come; a relative
// tab font size is added to the design size, never to the last run's.
TEST_F(MainLayoutTest, OffsetsAndRelativeSizesNeverAddUp)
{
    const testutil::TBuildThemeScope vrx;
    struct sCase
    {
        const char* family;
        int offset;
    };
    const sCase cases[] = {{"Segoe Print", -4},      {"Comic Sans MS", -2}, {"Monotype Corsiva", -2},
                           {"segoe print", 0},       {"DejaVu Sans", 0},    {"Segoe Print", -4},
                           {"Segoe Print", -4},      {"Arial", 0}};
    const TfMainForm design;
    const int designTabSize = design.pcMain->tabBar()->font().pointSize();
    TfMain main;
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.family);
        gTheme.DefaultFont.Name = QString::fromLatin1(c.family);
        gTheme.TabFont = ParseThemeFont(QStringLiteral("(DejaVu Sans, +2, 0x00, 0x000000)"));
        main.ApplyThemeLayout();
        EXPECT_EQ(main.lFilenameWildcards->y(), design.lFilenameWildcards->y() + c.offset);
        EXPECT_EQ(main.lMinMaxFileDate->y(), design.lMinMaxFileDate->y() + c.offset);
        EXPECT_EQ(main.lMinMaxFileSize->y(), design.lMinMaxFileSize->y() + c.offset);
        EXPECT_EQ(main.pcMain->tabBar()->font().pointSize(), designTabSize + 2);
        EXPECT_EQ(main.pcFilters->tabBar()->font().pointSize(), designTabSize + 2);
        // The pages keep their own fonts under the tabs.
        EXPECT_EQ(main.tsProperties->font().family(), QString::fromLatin1(c.family));
    }
}

// On a high-dpi screen the main, configuration and criteria tabs take 0.9 of
// the size scaled down as the theme's fonts are; at a scale of 1 the factor
// changes nothing.
TEST_F(MainLayoutTest, TabFontsFollowTheScreenScale)
{
    const testutil::TBuildThemeScope vrx;
    TfMain main;
    const float saved = DpiScaleFactor;
    for (const float scale : {1.5f, 1.0f}) {
        SCOPED_TRACE(scale);
        DpiScaleFactor = scale;
        gTheme.TabFont = ParseThemeFont(QStringLiteral("(DejaVu Sans, 10, 0x00, 0x000000)"));
        main.ApplyThemeLayout();
        TFont reduced{QFont(QStringLiteral("DejaVu Sans"), 12), 0};
        ApplyThemeFont(reduced, gTheme.TabFont, kThemeFontAll, 0.9f);
        if (scale == 1.0f)
            EXPECT_EQ(reduced.Font.pointSize(), 10);
        else
            EXPECT_EQ(reduced.Font.pointSize(), 9) << "10 x 0.9 x 0.95 = 8.55, rounded";
        for (TPageControl* control : {main.pcMain, main.pcConfig, main.pcCriteria})
            EXPECT_EQ(control->tabBar()->font().pointSize(), reduced.Font.pointSize())
                << control->objectName().toStdString();
        for (TPageControl* control : {main.pcParams, main.pcParamsExpert, main.pcFilters})
            EXPECT_EQ(control->tabBar()->font().pointSize(), 10) << control->objectName().toStdString();
    }
    DpiScaleFactor = saved;
}

// A tab height is kept in one byte: more is the most it holds, never the low
// bits of it (256 would hide the tabs).
TEST_F(MainLayoutTest, TabHeightsBeyondOneByteAreClamped)
{
    const testutil::TBuildThemeScope vrx;
    TfMain main;
    const std::pair<int, int> cases[] = {{256, 255}, {300, 255}, {255, 255}, {40, 40}, {0, 0}, {-3, 0}};
    for (const auto& [height, kept] : cases) {
        SCOPED_TRACE(height);
        gTheme.PcMainTabHeight = height;
        gTheme.PcSelectParamsTabHeight = height;
        main.ApplyThemeLayout();
        EXPECT_EQ(main.pcMain->TabHeight(), kept);
        EXPECT_EQ(main.pcConfig->TabHeight(), kept);
    }
}

// The window shows hints after a theme exactly while cbShowHint is ticked.
TEST_F(MainLayoutTest, HintsFollowTheBoxAfterEveryTheme)
{
    const testutil::TBuildThemeScope vrx;
    TfMain main;
    for (const bool ticked : {false, true, false}) {
        SCOPED_TRACE(ticked);
        {
            const QSignalBlocker quiet(main.cbShowHint);
            main.cbShowHint->setChecked(ticked);
        }
        main.ShowHint = !ticked;
        main.HintsShown = !ticked;
        main.ApplyTheme(true);
        EXPECT_EQ(main.ShowHint.load(), ticked);
        EXPECT_EQ(main.HintsShown, ticked);
    }
}

// The window's icon comes from "IconForm.ico" beside the build's own files;
// a missing, cut or foreign file leaves the icon it has and raises nothing.
TEST_F(MainLayoutTest, TheIconIsTakenOnlyFromAWholeFile)
{
    const testutil::TBuildThemeScope vrx;
    const QString folder = GetMisc1Dir() + QLatin1Char('/') + GetBuildFolderName();
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/IconForm.ico");
    QImage square(32, 32, QImage::Format_ARGB32);
    square.fill(QColor(200, 30, 40));
    {
        QImageWriter writer(path, "ico");
        ASSERT_TRUE(writer.write(square)) << writer.errorString().toStdString();
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray whole = file.readAll();
    file.close();

    TfMain main;
    struct sCase
    {
        const char* what;
        QByteArray bytes; // empty: no file
        bool taken;
    };
    const sCase cases[] = {{"missing", {}, false},
                           {"cut in the header", whole.left(10), false},
                           {"cut in the picture", whole.left(whole.size() / 2), false},
                           {"not an icon", QByteArray("plain text, not a picture"), false},
                           {"whole", whole, true}};
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(path);
        if (!c.bytes.isEmpty()) {
            QFile out(path);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(c.bytes);
        }
        QPixmap before(8, 8);
        before.fill(Qt::green);
        main.setWindowIcon(QIcon(before));
        const qint64 key = main.windowIcon().cacheKey();
        EXPECT_NO_THROW(main.ApplyThemeLayout());
        if (c.taken) {
            EXPECT_NE(main.windowIcon().cacheKey(), key);
            const QImage shown = main.windowIcon().pixmap(32, 32).toImage();
            EXPECT_EQ(shown.pixelColor(16, 16), QColor(200, 30, 40));
        } else {
            EXPECT_EQ(main.windowIcon().cacheKey(), key);
        }
    }
    QFile::remove(path);
}

// A step of the theme that fails is logged and shown once; what it set
// before stays and the window goes on.
TEST_F(MainLayoutTest, AFailingThemeStepIsShownOnceAndWhatItSetStays)
{
    const testutil::TBuildThemeScope vrx;
    TfMain main;
    RecordMessages();
    struct sCase
    {
        const char* what;
        std::function<void()> fail;
        QString message;
    };
    const sCase cases[] = {
        {"a program error", [] { throw ExceptionEx(QStringLiteral("Test"), 1, QStringLiteral("Step"), QStringLiteral("No layout"), 0, QString(), -1); },
         QStringLiteral("No layout")},
        {"a library error", [] { throw std::runtime_error("out of range"); }, QStringLiteral("out of range")},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        shown.clear();
        main.ThemeLayoutStep = [&main, &c] {
            main.pcMain->SetTabHeight(77);
            c.fail();
        };
        EXPECT_NO_THROW(main.ApplyTheme(true));
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_TRUE(shown[0].text.contains(c.message)) << shown[0].text.toStdString();
        EXPECT_EQ(main.pcMain->TabHeight(), 77);
    }
    main.ThemeLayoutStep = nullptr;
    main.ApplyTheme(true);
    EXPECT_EQ(main.pcMain->TabHeight(), gTheme.PcMainTabHeight);
}

} // namespace
