// The window's tabs and menus as the theme paints them, through every switch
// of theme made on the configuration page: the main window's, a result
// page's grid menu and its selection assistant's tabs, and a menu of another
// window drawn through the same hook.

#include "ui/Main.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTemporaryDir>

#include "BuildTheme.h"
#include "common/EventWait.h"
#include "common/MainWindowTest.h"
#include "common/ScanFakes.h"
#include "common/UserFolders.h"
#include "lib/LibClassColorHSL.h"
#include "widgets/PageControl.h"
#include "widgets/PopupMenu.h"
#include "platform/Font.h"
#include "platform/ImageList.h"
#include "results/ScanGrid.h"
#include "results/ScanPage.h"
#include "results/SelectItemsForm.h"
#include "scan/ScansManager.h"
#include "startup/Settings.h"
#include "themes/ThemeDraw.h"
#include "themes/ThemeFonts.h"
#include "themes/Themes.h"
#include "ui/FormMurvo.h"
#include "ui/ScanPages.h"

namespace {

const auto* kUserFolders = ::testing::AddGlobalTestEnvironment(new testutil::TUserFoldersEnvironment);

using MainThemedDrawTest = testutil::TMainWindowTest;

// Distinct tab and menu colours.
const QMap<QString, QString> kFixture = {
    {"ColorTabSelectedMainBack", "0x30A050"},  {"ColorTabNotSelectedBack", "0xD0B090"},
    {"ColorTabSelectedParamsBack", "0x2080C0"},
    {"ColorTabSelectedFont", "0x500010"},      {"ColorTabNotSelectedFont", "0x001050"},
    {"MenuColorBack", "0xE8D8C8"},             {"MenuColorSelectedBack", "0xA04080"},
    {"MenuColorSelectedFont", "0xF0F0A0"},     {"MenuLeftBorder", "1"},
};

QColor Colour(TColor color)
{
    return ColorToQColor(color);
}

// Picks the theme in the box with the keyboard, as a user does: the box's
// page brought to the front first, wherever the window was.
void Pick(TfMain& main, const QString& theme)
{
    const int target = main.cbThemes->findText(theme);
    ASSERT_GE(target, 0) << theme.toStdString();
    for (QWidget* page = main.cbThemes; page != nullptr; page = page->parentWidget()) {
        QWidget* stack = page->parentWidget();
        auto* tabs = stack != nullptr ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
        if (tabs != nullptr && tabs->indexOf(page) >= 0)
            tabs->setCurrentWidget(page);
    }
    main.activateWindow();
    main.cbThemes->setFocus();
    for (int keys = main.cbThemes->count(); keys > 0 && main.cbThemes->currentIndex() != target; --keys)
        QTest::keyClick(main.cbThemes, main.cbThemes->currentIndex() < target ? Qt::Key_Down : Qt::Key_Up);
    ASSERT_EQ(main.cbThemes->currentIndex(), target);
    ASSERT_EQ(gSettings.Theme.Get(), theme);
}

// The first opaque pixel of the image, as a place and a colour.
std::pair<QPoint, QColor> OpaquePixel(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) == 255)
                return {QPoint(x, y), image.pixelColor(x, y)};
    return {QPoint(-1, -1), QColor()};
}

// pcMain's tab bar as painted: the tabs in the theme's colours and each
// tab's picture at its place by state.
void CheckMainTabs(TfMain& main, const char* shot)
{
    QTabBar& bar = *main.pcMain->tabBar();
    const QImage picture = bar.grab().toImage();
    if (shot != nullptr)
        picture.save(QDir::current().filePath(QString::fromLatin1(shot)));
    const qreal ratio = picture.devicePixelRatio();
    const TImageList& images = gTheme.ilMainTabs;
    for (int i = 0; i < bar.count(); ++i) {
        if (!bar.isTabVisible(i))
            continue;
        SCOPED_TRACE(i);
        const QRect tab = bar.tabRect(i);
        const bool selected = i == main.pcMain->currentIndex();
        EXPECT_EQ(picture.pixelColor(QPoint(tab.right() - 2, tab.top() + 2) * ratio),
                  Colour(selected ? gTheme.ColorTabSelectedMainBack : gTheme.ColorTabNotSelectedBack));
        const QVariant index = main.pcMain->widget(i)->property("ImageIndex");
        if (!index.isValid() || index.toInt() >= images.Count())
            continue;
        const auto [at, colour] = OpaquePixel(images.Image(index.toInt()));
        ASSERT_GE(at.x(), 0);
        const QPoint origin(tab.left() + (selected ? 10 : 6), tab.top() + (selected ? 0 : 1) + (tab.height() - images.Height()) / 2);
        EXPECT_EQ(picture.pixelColor((origin + at) * ratio), colour);
        // The picture shows: part of it stands out from the tab's fill.
        const QColor back = Colour(selected ? gTheme.ColorTabSelectedMainBack : gTheme.ColorTabNotSelectedBack);
        int standingOut = 0;
        for (int y = 0; y < images.Height(); ++y)
            for (int x = 0; x < images.Width(); ++x) {
                const QColor c = picture.pixelColor((origin + QPoint(x, y)) * ratio);
                if (std::abs(c.red() - back.red()) + std::abs(c.green() - back.green()) + std::abs(c.blue() - back.blue()) > 120)
                    ++standingOut;
            }
        EXPECT_GE(standingOut, 20);
    }
}

// A menu opened with its first item highlighted: that item in the highlight
// colours, the next one in the menu's, the strip at the left, and each shown
// item with a picture showing it from pictures at (3, 3).
void CheckMenu(QMenu& menu, bool themed, const char* shot, const TImageList* pictures = nullptr)
{
    menu.popup(QPoint(10, 10));
    QCoreApplication::processEvents();
    menu.resize(menu.sizeHint());
    QAction* first = nullptr;
    QAction* second = nullptr;
    for (QAction* item : menu.actions()) {
        if (item->isSeparator() || menu.actionGeometry(item).isEmpty() || !item->isEnabled())
            continue;
        (first == nullptr ? first : second) = item;
        if (second != nullptr)
            break;
    }
    ASSERT_NE(second, nullptr);
    menu.setActiveAction(first);
    const QImage picture = menu.grab().toImage();
    menu.hide();
    if (shot != nullptr)
        picture.save(QDir::current().filePath(QString::fromLatin1(shot)));
    const qreal ratio = picture.devicePixelRatio();
    const QRect lit = menu.actionGeometry(first);
    const QRect plain = menu.actionGeometry(second);
    const QColor litBack = picture.pixelColor(QPoint(lit.right() - 3, lit.center().y()) * ratio);
    const QColor plainBack = picture.pixelColor(QPoint(plain.right() - 3, plain.center().y()) * ratio);
    // Left of the place of an item's picture.
    const QColor strip = picture.pixelColor(QPoint(plain.left() + 1, plain.center().y()) * ratio);
    EXPECT_EQ(litBack == Colour(gTheme.MenuColorSelectedBack), themed);
    EXPECT_EQ(plainBack == Colour(gTheme.MenuColorBack), themed)
        << lit.y() << "+" << lit.height() << " " << plain.y() << "+" << plain.height() << " " << picture.height();
    if (themed && gTheme.MenuLeftBorder) {
        EXPECT_EQ(strip, Colour(ShiftColorHSL(gTheme.MenuColorBack, -0.05f, 0.0f, 0.0f)));
    }
    if (!themed || pictures == nullptr)
        return;
    int shown = 0;
    for (QAction* item : menu.actions()) {
        const QRect place = menu.actionGeometry(item);
        const int image = item->property("ImageIndex").isValid() ? item->property("ImageIndex").toInt() : -1;
        if (place.isEmpty() || !item->isVisible() || image < 0 || image >= pictures->Count())
            continue;
        SCOPED_TRACE(item->objectName().toStdString());
        const auto [at, colour] = OpaquePixel(pictures->Image(image));
        ASSERT_GE(at.x(), 0);
        EXPECT_EQ(picture.pixelColor((place.topLeft() + QPoint(3, 3) + at) * ratio), colour);
        ++shown;
    }
    EXPECT_GT(shown, 0);
}

// The selection assistant's tab bar: the current tab in the parameters'
// selected colour, the other in the colour of tabs not selected.
void CheckSelectTabs(TfSelectItems& form, const char* shot)
{
    QTabBar& bar = *form.pcSelect->tabBar();
    const QImage picture = bar.grab().toImage();
    if (shot != nullptr)
        picture.save(QDir::current().filePath(QString::fromLatin1(shot)));
    const qreal ratio = picture.devicePixelRatio();
    ASSERT_EQ(bar.count(), 2);
    for (int i = 0; i < bar.count(); ++i) {
        SCOPED_TRACE(i);
        const QRect tab = bar.tabRect(i);
        EXPECT_EQ(picture.pixelColor(QPoint(tab.right() - 2, tab.top() + 2) * ratio),
                  Colour(i == form.pcSelect->currentIndex() ? gTheme.ColorTabSelectedParamsBack
                                                             : gTheme.ColorTabNotSelectedBack));
    }
}

// A search of the window that has ended with its page: the themes box is
// locked while a search runs.
TScan* EndedSearch(TfMain& main, const QString& folder, TDeviceList& devices, std::vector<std::string>& journal)
{
    sScanServices services = scantest::TestServices();
    services.devices = &devices;
    services.poolFactory = scantest::FakePoolFactory(&journal, {0, 3, 0, 0});
    sIdentifySources sources;
    sources.checkedPaths = {folder};
    sCriteria criteria;
    criteria.Mode = 1;
    criteria.bImages = true;
    criteria.CalculateConstants();
    TScan* scan = ScansManager->CreateScan(services, sources, sScanParams(), criteria, false);
    main.ScanPages->Watch(scan);
    for (const auto& pool : scan->Pools())
        static_cast<scantest::FakePool*>(pool.get())->endOnStop = true;
    EXPECT_TRUE(
        testutil::ProcessEventsUntil([&] { return scan->Status() == eSStatus::Run && scan->PageBuilt(); }, 20000));
    scan->Pools()[1]->OnGroupPoolTerminated();
    EXPECT_TRUE(testutil::ProcessEventsUntil([&] { return scan->IsFinished(true); }, 20000));
    for (int i = 0; i < 6; ++i)
        QCoreApplication::processEvents();
    EXPECT_TRUE(main.cbThemes->isEnabled());
    return scan;
}

TEST_F(MainThemedDrawTest, TabsAndMenusTakeEveryThemePickedOnTheConfigurationPage)
{
    const testutil::TBuildThemeScope vrx;
    const testutil::TBuildThemeScope fixture(QStringLiteral("VRX Blue"), QStringLiteral("Fixture"), kFixture);
    const testutil::TBuildThemeScope styled(QStringLiteral("VRX Blue"), QStringLiteral("Styled"),
                                            {{"VclStyle", "Glow.vsf"}, {"MenuOwnerDraw", "0"}});
    const testutil::TBuildThemeScope noMenus(QStringLiteral("VRX Blue"), QStringLiteral("Platform menus"),
                                             {{"MenuOwnerDraw", "0"}});
    ASSERT_TRUE(vrx.Installed() && fixture.Installed() && styled.Installed() && noMenus.Installed());
    gSettings.Theme.Set(QStringLiteral("Fixture"));
    // The search's devices and journal outlive the window, which stops it.
    TDeviceList devices = scantest::LocalDeviceOf(dir.path());
    std::vector<std::string> journal;
    TfMain main;
    main.show();
    ASSERT_NE(fFormMurvo, nullptr);

    // A result page with its grid's selection assistant open.
    TScan* scan = EndedSearch(main, dir.path(), devices, journal);
    auto* page = dynamic_cast<TScanPage*>(scan->Page());
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->dgScan, nullptr);
    page->dgScan->Controller().OpenSelectItemsForm();
    QCoreApplication::processEvents();
    const QPointer<TfSelectItems> assistant = page->dgScan->Controller().SelectItemsForm();
    ASSERT_NE(assistant, nullptr);
    ASSERT_TRUE(assistant->pcSelect->DrawsTabsItself());

    // A result page's menus follow the visual style alone, not MenuOwnerDraw.
    struct sStep
    {
        const char* theme;
        bool tabsThemed;
        bool menusThemed;
        bool pageMenusThemed;
        const char* tabsShot;
        const char* menuShot;
        const char* gridMenuShot;
        const char* selectTabsShot;
    };
    const sStep steps[] = {
        {"Fixture", true, true, true, "ThemedTabs_Fixture.png", "ThemedMenu_Fixture.png", "ThemedGridMenu_Fixture.png",
         "ThemedSelectTabs_Fixture.png"},
        {"VRX Blue", true, true, true, "ThemedTabs_VRX Blue.png", "ThemedMenu_VRX Blue.png",
         "ThemedGridMenu_VRX Blue.png", "ThemedSelectTabs_VRX Blue.png"},
        {"Styled", false, false, false, nullptr, nullptr, nullptr, nullptr},
        {"Fixture", true, true, true, nullptr, nullptr, nullptr, nullptr},
        {"Platform menus", true, false, true, nullptr, nullptr, nullptr, nullptr},
        {"Fixture", true, true, true, nullptr, nullptr, nullptr, nullptr},
    };
    bool first = true;
    for (const sStep& step : steps) {
        SCOPED_TRACE(step.theme);
        if (!first) {
            ASSERT_NO_FATAL_FAILURE(Pick(main, QString::fromLatin1(step.theme)));
        }
        first = false;
        EXPECT_EQ(gThemeFonts->Styled, !step.tabsThemed);
        for (TPageControl* control : main.ThemedPageControls())
            EXPECT_EQ(control->OnDrawTab != nullptr, step.tabsThemed) << control->objectName().toStdString();
        for (TPageControl* control : main.ThemedPageControls())
            EXPECT_EQ(control->DrawsTabsItself(), step.tabsThemed) << control->objectName().toStdString();
        if (step.tabsThemed)
            CheckMainTabs(main, step.tabsShot);
        for (TPopupMenu* menu : main.PopupMenus)
            for (QAction* item : menu->actions())
                EXPECT_EQ(HasDrawItemHandler(*item), step.menusThemed) << menu->objectName().toStdString();
        CheckMenu(*main.pmSelectParams, step.menusThemed, step.menuShot, &fFormMurvo->ilPopupSelectParams);
        {
            SCOPED_TRACE("grid menu");
            CheckMenu(*page->dgScan->Controller().PopupMenu(), step.pageMenusThemed, step.gridMenuShot, &fFormMurvo->ilPopupMenuGrid);
        }
        // The assistant chose its painter when it opened; the theme's colours
        // it reads at each paint. Under a visual style it is not looked at.
        if (step.tabsThemed) {
            SCOPED_TRACE("selection assistant");
            ASSERT_NE(assistant, nullptr);
            CheckSelectTabs(*assistant, step.selectTabsShot);
        }

        // A menu of another window goes through the same hook.
        QMenu other;
        other.addAction(QStringLiteral("One"));
        other.addAction(QStringLiteral("Two"));
        SetMenuOwnerDraw(other, true);
        CheckMenu(other, true, nullptr);
    }
}

// A hidden criteria page keeps its index in the tab bar: every tab shows the
// caption of its own page, whatever the mode hides.
TEST_F(MainThemedDrawTest, EachCriteriaTabShowsItsOwnPageInEveryMode)
{
    const testutil::TBuildThemeScope fixture(QStringLiteral("VRX Blue"), QStringLiteral("Fixture"), kFixture);
    ASSERT_TRUE(fixture.Installed());
    gSettings.Theme.Set(QStringLiteral("Fixture"));
    TfMain main;
    main.show();
    TPageControl& criteria = *main.pcCriteria;
    ASSERT_TRUE(criteria.DrawsTabsItself());
    for (const int mode : {1, 0}) {
        SCOPED_TRACE(mode);
        main.SetScanMode(mode);
        main.UpdateScanConfig();
        QTabBar& bar = *criteria.tabBar();
        std::vector<int> visible;
        for (int i = 0; i < bar.count(); ++i)
            if (bar.isTabVisible(i))
                visible.push_back(i);
        ASSERT_GE(visible.size(), 2u);
        const int second = visible[1];
        EXPECT_EQ(criteria.widget(second)->objectName(), mode == 0 ? QStringLiteral("tsFileX") : QStringLiteral("tsImage"));
        // The second visible tab as painted is that page's caption painted
        // alone.
        const QImage picture = bar.grab().toImage();
        const QRect tab = bar.tabRect(second);
        QImage alone(picture.size(), picture.format());
        alone.setDevicePixelRatio(picture.devicePixelRatio());
        alone.fill(Qt::black);
        {
            QPainter canvas(&alone);
            canvas.setFont(bar.font());
            TThemeTabParams params;
            params.SelectedBack = gTheme.ColorTabSelectedCriteriaBack;
            params.Caption = criteria.tabText(second);
            DrawThemedTab(criteria, canvas, second, tab, params);
        }
        const qreal ratio = picture.devicePixelRatio();
        EXPECT_EQ(picture.copy(QRect(tab.topLeft() * ratio, tab.size() * ratio)),
                  alone.copy(QRect(tab.topLeft() * ratio, tab.size() * ratio)));
    }
}

} // namespace
