#include "ui/Main.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include <QCalendarWidget>
#include <QDir>
#include <QGroupBox>
#include <QImage>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "common/MainWindowTest.h"
#include "common/UserFolders.h"
#include "BuildTheme.h"
#include "widgets/PageControl.h"
#include "platform/Registry.h"
#include "widgets/ToggleSwitch.h"
#include "startup/Settings.h"
#include "ui/FormMurvo.h"
#include "ui/SensibilitySlider.h"

namespace {

const auto* kUserFolders = ::testing::AddGlobalTestEnvironment(new testutil::TUserFoldersEnvironment);

using MainScreenshotTest = testutil::TMainWindowTest;

QRect InWindow(const QWidget& control, const QWidget& window)
{
    return QRect(control.mapTo(&window, QPoint(0, 0)), control.size());
}

} // namespace

// The window as it is painted offscreen: layout facts, not pixels. The
// picture is kept beside the test's outputs for a person to look at.
TEST_F(MainScreenshotTest, LayoutOfTheFirstPaint)
{
    gSettings.NumMaxThreadsX32 = 24;
    gSettings.AppliTop = gSettings.AppliLeft = gSettings.AppliWidth = gSettings.AppliHeight = -1;
    {
        TfMain main;
        main.show();
        const QImage picture = main.grab().toImage();
        picture.save(QDir::current().filePath(QStringLiteral("MainWindow.png")));
        EXPECT_EQ(picture.size(), main.size() * main.devicePixelRatioF());
        EXPECT_EQ(main.size(), QSize(798, 568));
        std::set<QRgb> colours;
        for (int y = 0; y < picture.height() && colours.size() < 2; y += 7)
            for (int x = 0; x < picture.width() && colours.size() < 2; x += 7)
                colours.insert(picture.pixel(x, y));
        EXPECT_GT(colours.size(), 1u);

        // The ribbon across the top, the pages under it.
        EXPECT_TRUE(main.pRibbon->isVisible());
        EXPECT_EQ(InWindow(*main.pRibbon, main), QRect(0, 0, 798, 56));
        EXPECT_EQ(InWindow(*main.pcMain, main), main.rect().adjusted(0, 56, 0, 0));
        // Five tabs left to right in the 40 pixels under the ribbon.
        const QTabBar* bar = main.pcMain->tabBar();
        int right = -1;
        int shown = 0;
        for (int i = 0; i < bar->count(); ++i) {
            if (!bar->isTabVisible(i))
                continue;
            const QRect tab(bar->mapTo(&main, bar->tabRect(i).topLeft()), bar->tabRect(i).size());
            EXPECT_GE(tab.top(), 56);
            EXPECT_LE(tab.bottom(), 56 + 39);
            EXPECT_GT(tab.left(), right - 1);
            right = tab.right();
            ++shown;
        }
        EXPECT_EQ(shown, 5);
        // The search page: its left panel at the left, the sources to the
        // right edge, the file grid at their bottom.
        const QRect left = InWindow(*main.pScanConfigLeft, main);
        const QRect sources = InWindow(*main.pScanConfigRight, main);
        const QRect page = InWindow(*main.tsScanConfig, main);
        EXPECT_EQ(left.left(), page.left());
        EXPECT_GE(left.top(), 40);
        EXPECT_EQ(sources.left(), left.right() + 1);
        EXPECT_EQ(sources.right(), page.right());
        EXPECT_EQ(sources.bottom(), page.bottom());
        const QRect files = InWindow(*main.sgFiles, main);
        EXPECT_EQ(files.bottom(), sources.bottom());
        EXPECT_EQ(files.left(), sources.left());
        EXPECT_EQ(files.right(), sources.right());
        EXPECT_TRUE(main.sgFiles->isVisible());
        // The results page shows its area, never the result-page model.
        main.pcMain->setCurrentWidget(main.tsScanResult);
        main.grab();
        EXPECT_TRUE(main.pScanResultRight->isVisible());
        EXPECT_FALSE(main.pScanResultRef->isVisible());
    }
}

// The search configuration's left panel as it is painted: the criteria tabs
// of each mode, each criterion row on one line, the mode panel's rows and
// the slider. The pictures are kept beside the test's outputs.
TEST_F(MainScreenshotTest, LayoutOfTheSearchConfiguration)
{
    gSettings.NumMaxThreadsX32 = 24;
    gSettings.AppliTop = gSettings.AppliLeft = gSettings.AppliWidth = gSettings.AppliHeight = -1;
    {
        TfMain main;
        main.show();

        // The mode panel: three rows from top to bottom, the background
        // filling it, the ticks on the bar.
        main.grab().save(QDir::current().filePath(QStringLiteral("MainModePanel.png")));
        const QRect panel = InWindow(*main.pMode, main);
        EXPECT_EQ(InWindow(*main.imFond, main), panel);
        int bottom = panel.top() - 1;
        for (QWidget* row : {static_cast<QWidget*>(main.imModeFileX), static_cast<QWidget*>(main.imModeMediaSimilairContent),
                             static_cast<QWidget*>(main.imModeMediaNotSimilairContent)}) {
            const QRect r = InWindow(*row, main);
            EXPECT_GT(r.top(), bottom) << row->objectName().toStdString();
            EXPECT_TRUE(panel.contains(r)) << row->objectName().toStdString();
            bottom = r.bottom();
        }
        const QRect bar = main.sSensibilityVert->geometry();
        ASSERT_NE(main.SensibilitySlider, nullptr);
        for (const std::int32_t tick : main.SensibilitySlider->TickTops) {
            EXPECT_GE(tick, bar.top());
            EXPECT_LE(tick, bar.bottom());
        }

        // The criteria tabs of each mode, left to right.
        main.pcConfig->setCurrentWidget(main.tsCriteria);
        const auto shownTabs = [&] {
            QStringList names;
            const QTabBar* tabs = main.pcCriteria->tabBar();
            int right = -1;
            for (int i = 0; i < tabs->count(); ++i) {
                if (!tabs->isTabVisible(i))
                    continue;
                const QRect tab = tabs->tabRect(i);
                EXPECT_GT(tab.left(), right);
                right = tab.right();
                names << main.pcCriteria->widget(i)->objectName();
            }
            return names;
        };
        main.SetScanMode(0);
        main.UpdateScanConfig();
        main.grab().save(QDir::current().filePath(QStringLiteral("MainCriteriaMode0.png")));
        EXPECT_EQ(shownTabs(), QStringList({"tsProperties", "tsFileX"}));
        main.SetScanMode(1);
        main.UpdateScanConfig();
        EXPECT_EQ(shownTabs(), QStringList({"tsProperties", "tsImage", "tsVideo", "tsAudio"}));

        // Each row on one line: box, label, edit, up-down, then the unit or
        // the second label, left to right inside the page.
        struct sRow
        {
            QWidget* tab;
            std::vector<QWidget*> controls;
        };
        const sRow rows[] = {
            {main.tsProperties, {main.cbFileName, main.lFileName, main.eFileName, main.udFileName}},
            {main.tsProperties, {main.cbFileDay, main.lFileDay, main.eFileDay, main.udFileDay, main.lFileDateDays}},
            {main.tsProperties,
             {main.cbFileDateTime, main.lFileDateTime, main.eFileDateTime, main.udFileDateTime, main.cmbFileDateTime}},
            {main.tsProperties, {main.cbFileSize, main.lFileSize, main.eFileSize, main.udFileSize, main.cmbFileSize}},
            {main.tsImage,
             {main.cbImageDimension, main.lImageDimension, main.eImageDimension, main.udImageDimension,
              main.cmbImageDimension}},
            {main.tsImage, {main.cbImageOrientation, main.cmbImageOrientation}},
            {main.tsImage,
             {main.cbImageMetadataGPS, main.lImageMetadataGPS, main.eImageMetadataGPS, main.udImageMetadataGPS,
              main.cmbImageMetadataGPS}},
            {main.tsVideo,
             {main.cbVideoDuration, main.lVideoDuration, main.eVideoDuration, main.udVideoDuration,
              main.cmbVideoDuration}},
            {main.tsAudio,
             {main.cbAudioMetadataYear, main.lAudioMetadataYear, main.eAudioMetadataYear, main.udAudioMetadataYear,
              main.lAudioMetadataYear2}},
            {main.tsAudio,
             {main.cbAudioDuration, main.lAudioDuration, main.eAudioDuration, main.udAudioDuration,
              main.cmbAudioDuration}},
        };
        for (QWidget* tab : {main.tsProperties, main.tsImage, main.tsVideo, main.tsAudio}) {
            main.pcCriteria->setCurrentWidget(tab);
            main.grab().save(QDir::current().filePath(QStringLiteral("MainCriteria_") + tab->objectName() +
                                                      QStringLiteral(".png")));
            const QRect page = InWindow(*tab, main);
            for (const sRow& row : rows) {
                if (row.tab != tab)
                    continue;
                SCOPED_TRACE(row.controls.front()->objectName().toStdString());
                int right = page.left() - 1;
                const int middle = InWindow(*row.controls.front(), main).center().y();
                for (QWidget* control : row.controls) {
                    const QRect r = InWindow(*control, main);
                    EXPECT_TRUE(control->isVisible()) << control->objectName().toStdString();
                    EXPECT_GT(r.left(), right) << control->objectName().toStdString();
                    EXPECT_LE(r.right(), page.right()) << control->objectName().toStdString();
                    EXPECT_NEAR(r.center().y(), middle, 1) << control->objectName().toStdString();
                    right = r.right();
                }
                // Below the title of the group box the row lies in.
                if (auto* group = qobject_cast<QGroupBox*>(row.controls.front()->parentWidget())) {
                    EXPECT_GE(InWindow(*row.controls.front(), main).top(),
                              InWindow(*group, main).top() + group->fontMetrics().height());
                }
            }
        }
    }
}

// The two filter tabs as they are painted: each switch left of its row, on
// its line inside the group, and the calendar beside the date it serves.
// The pictures are kept beside the test's outputs.
TEST_F(MainScreenshotTest, LayoutOfTheFilters)
{
    const testutil::TBuildThemeScope theme;
    ASSERT_TRUE(theme.Installed());
    gSettings.NumMaxThreadsX32 = 24;
    gSettings.AppliTop = gSettings.AppliLeft = gSettings.AppliWidth = gSettings.AppliHeight = -1;
    {
        TfMain main;
        main.show();
        main.pcConfig->setCurrentWidget(main.tsFilters);
        // Two tabs, left to right.
        const QTabBar* tabs = main.pcFilters->tabBar();
        ASSERT_EQ(tabs->count(), 2);
        EXPECT_LT(tabs->tabRect(0).right(), tabs->tabRect(1).left());

        struct sRow
        {
            QWidget* tab;
            std::vector<QWidget*> controls;
        };
        const sRow rows[] = {
            {main.tfFilters01,
             {main.tsMinMaxFileSize, main.lFileSizeMin, main.cbFileSizeMinUnit, main.lFileSizeMax,
              main.cbFileSizeMaxUnit}},
            {main.tfFilters01, {main.cbMinMaxFileSizeInv, main.lMinMaxFileSizeInv}},
            {main.tfFilters01,
             {main.tsMinMaxFileDate, main.leDateFrom, main.bbDateFrom, main.leDateTo, main.bbDateTo}},
            {main.tfFilters01, {main.cbMinMaxFileDateInv, main.lMinMaxFileDateInv}},
            {main.tfFilters02, {main.tsFilenameWildcards, main.cobFilenameWildcards}},
            {main.tfFilters02, {main.cbFilenameWildcardsInv, main.lFilenameWildcardsInv}},
            {main.tfFilters02, {main.tsPathWildcards, main.mPathWildcards}},
            {main.tfFilters02, {main.cbPathWildcardsInv, main.lPathWildcardsInv}},
        };
        for (QWidget* tab : {main.tfFilters01, main.tfFilters02}) {
            main.pcFilters->setCurrentWidget(tab);
            main.grab().save(QDir::current().filePath(QStringLiteral("MainFilters_") + tab->objectName() +
                                                      QStringLiteral(".png")));
            const QRect page = InWindow(*tab, main);
            for (const sRow& row : rows) {
                if (row.tab != tab)
                    continue;
                SCOPED_TRACE(row.controls.front()->objectName().toStdString());
                int right = page.left() - 1;
                const int top = InWindow(*row.controls.front(), main).top();
                for (QWidget* control : row.controls) {
                    const QRect r = InWindow(*control, main);
                    EXPECT_TRUE(control->isVisible()) << control->objectName().toStdString();
                    EXPECT_GT(r.left(), right) << control->objectName().toStdString();
                    EXPECT_LE(r.right(), page.right()) << control->objectName().toStdString();
                    EXPECT_EQ(r.top(), top) << control->objectName().toStdString();
                    right = r.right();
                }
                auto* group = qobject_cast<QGroupBox*>(row.controls.front()->parentWidget());
                ASSERT_NE(group, nullptr);
                EXPECT_GE(InWindow(*row.controls.front(), main).top(),
                          InWindow(*group, main).top() + group->fontMetrics().height());
            }
        }

        // The calendar beside each button, inside its group, over the
        // controls it covers.
        main.pcFilters->setCurrentWidget(main.tfFilters01);
        main.tsMinMaxFileDate->setChecked(true);
        for (QToolButton* button : {main.bbDateFrom, main.bbDateTo}) {
            SCOPED_TRACE(button->objectName().toStdString());
            QTest::mouseClick(button, Qt::LeftButton);
            const QCalendarWidget& calendar = *main.mcMinMaxFileDate;
            ASSERT_TRUE(calendar.isVisible());
            main.grab().save(QDir::current().filePath(QStringLiteral("MainFilters_calendar_") + button->objectName() +
                                                      QStringLiteral(".png")));
            const QRect shown = InWindow(calendar, main);
            EXPECT_TRUE(InWindow(*main.gbFilters01, main).contains(shown));
            EXPECT_EQ(shown.top(), InWindow(*main.leDateFrom, main).top() - calendar.height() / 2 - 5);
            if (button == main.bbDateFrom)
                EXPECT_EQ(shown.left(), InWindow(*button, main).right() + 1 + 5);
            else
                EXPECT_EQ(shown.right() + 1 + 5, InWindow(*main.leDateTo, main).left());
            // Its days are not cut: the whole month grid shows.
            EXPECT_GE(calendar.width(), calendar.minimumSizeHint().width());
            EXPECT_GE(calendar.height(), calendar.minimumSizeHint().height());
            const QPoint middle = shown.center();
            QWidget* top = main.childAt(middle);
            EXPECT_TRUE(top == &calendar || calendar.isAncestorOf(top));
            QTest::mouseClick(button, Qt::LeftButton);
            EXPECT_FALSE(calendar.isVisible());
        }
    }
}
