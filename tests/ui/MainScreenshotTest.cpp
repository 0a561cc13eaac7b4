#include "ui/Main.h"

#include <gtest/gtest.h>

#include <set>

#include <QDir>
#include <QImage>
#include <QTabBar>
#include <QTemporaryDir>

#include "common/UserFolders.h"
#include "lib/PageControl.h"
#include "platform/Registry.h"
#include "startup/Settings.h"
#include "ui/FormMurvo.h"

namespace {

const auto* kUserFolders = ::testing::AddGlobalTestEnvironment(new testutil::TUserFoldersEnvironment);

QRect InWindow(const QWidget& control, const QWidget& window)
{
    return QRect(control.mapTo(&window, QPoint(0, 0)), control.size());
}

} // namespace

// The window as it is painted offscreen: layout facts, not pixels. The
// picture is kept beside the test's outputs for a person to look at.
TEST(MainScreenshotTest, LayoutOfTheFirstPaint)
{
    QTemporaryDir dir;
    TRegistry::SetStoreFile(dir.filePath(QStringLiteral("Registry.db")));
    if (fFormMurvo == nullptr)
        fFormMurvo = new TfFormMurvo();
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

        // The pages fill the window under the hidden ribbon.
        EXPECT_FALSE(main.pRibbon->isVisible());
        EXPECT_EQ(InWindow(*main.pcMain, main), main.rect());
        // Five tabs left to right in the top 40 pixels.
        const QTabBar* bar = main.pcMain->tabBar();
        int right = -1;
        int shown = 0;
        for (int i = 0; i < bar->count(); ++i) {
            if (!bar->isTabVisible(i))
                continue;
            const QRect tab(bar->mapTo(&main, bar->tabRect(i).topLeft()), bar->tabRect(i).size());
            EXPECT_GE(tab.top(), 0);
            EXPECT_LE(tab.bottom(), 39);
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
    TRegistry::SetStoreFile(QString());
}
