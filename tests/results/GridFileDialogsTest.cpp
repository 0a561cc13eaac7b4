// What the user does with the rename and subfolder dialogs on an
// identical-files search's page, offscreen: the popup menu of a file, the
// dialogs worked with mouse and keys, the files on the disk and the cards.

#include <algorithm>
#include <functional>
#include <map>
#include <memory>

#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDeadlineTimer>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "common/EventWait.h"
#include "widgets/PopupMenu.h"
#include "common/TestUtil.h"
#include "platform/FileNameCodec.h"
#include "results/CM2SubFolders.h"
#include "results/IdenticalFilesSearch.h"
#include "results/Rename1Item.h"
#include "results/ScanGridJobFixture.h"
#include "startup/Settings.h"

namespace scantest {
namespace {

// Runs act on the modal dialog of the type once the event loop shows it.
template <class TDialog>
void WhenShown(std::function<void(TDialog&)> act, QDeadlineTimer deadline = QDeadlineTimer(20000))
{
    QTimer::singleShot(0, [act, deadline] {
        if (auto* dialog = dynamic_cast<TDialog*>(QApplication::activeModalWidget()))
            act(*dialog);
        else if (!deadline.hasExpired())
            WhenShown<TDialog>(act, deadline);
        else
            ADD_FAILURE() << "the dialog did not show";
    });
}

class GridFileDialogsTest : public ScanGridJobFixture
{
protected:
    void SetUp() override
    {
        ScanGridJobFixture::SetUp();
        saved = {gSettings.LastDestPath.Get(), gSettings.SubFolderPrefix.Get(), gSettings.SubFolderDelimiter.Get()};
        gSettings.SubFolderPrefix = QStringLiteral("Group_");
        gSettings.SubFolderDelimiter = QStringLiteral("{}");
    }
    void TearDown() override
    {
        gSettings.LastDestPath = saved[0];
        gSettings.SubFolderPrefix = saved[1];
        gSettings.SubFolderDelimiter = saved[2];
        ScanGridJobFixture::TearDown();
    }
    // A right-click on the cell, and a click on each entry of the path
    // through the menu and its submenus.
    void MenuPath(TScanDrawGrid& on, int col, int row, const std::vector<const char*>& path)
    {
        const QPoint at = on.CellRect(col, row).center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, on.viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(on.viewport(), &event);
        QMenu* menu = on.Controller().PopupMenu();
        for (const char* name : path) {
            ASSERT_TRUE(menu->isVisible()) << name;
            QAction* action = menu->findChild<QAction*>(QLatin1String(name));
            if (action == nullptr) {
                // A submenu's entry is its menu's action.
                auto* sub = menu->findChild<QMenu*>(QLatin1String(name));
                ASSERT_NE(sub, nullptr) << name;
                action = sub->menuAction();
            }
            ASSERT_TRUE(action->isEnabled()) << name;
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
            if (action->menu() != nullptr) {
                // A submenu opens once the click's events have gone by.
                menu = action->menu();
                ASSERT_TRUE(testutil::ProcessEventsUntil([menu] { return menu->isVisible(); }, 5000)) << name;
            }
        }
    }
    void Click(QWidget* widget, Qt::KeyboardModifiers modifiers = {}, QPoint at = QPoint(4, 4))
    {
        QTest::mouseClick(widget, Qt::LeftButton, modifiers, at);
    }

    std::vector<QString> saved;
};

TEST_F(GridFileDialogsTest, RenameThenCopyAndMoveIntoFoldersPerGroup)
{
    TIdenticalFilesSearch files(root);
    const QByteArray one = testutil::PseudoRandomBytes(9000, 1);
    const QByteArray two = testutil::PseudoRandomBytes(5000, 2);
    for (const char* name : {"a/holiday.photo.jpg", "b/one.jpg", "c/one.jpg"})
        ASSERT_TRUE(files.Write(name, one));
    for (const char* name : {"a/two.txt", "b/two.txt"})
        ASSERT_TRUE(files.Write(name, two));
    const QString out = root + QStringLiteral("/out");
    const QString moved = root + QStringLiteral("/moved");
    ASSERT_TRUE(QDir().mkpath(out));
    ASSERT_TRUE(QDir().mkpath(moved));
    TScan* search = files.Create(thumbnails.path());
    ASSERT_NE(search, nullptr);
    auto page = std::make_unique<GridPage>();
    GridPage* const shownPage = page.get();
    TScanResults pageResults(search);
    pageResults.ObserveSearch();
    pageResults.AddView(page.get());
    auto pageGrid = std::make_unique<TScanDrawGrid>(search, nullptr, &main, pageResults);
    pageGrid->SetGridPage(page.get());
    page->grid = pageGrid.get();
    search->BuildPage(std::move(page));
    ASSERT_TRUE(WaitForObservedEnd(*search, 20000));
    TScanDrawGrid& g = *pageGrid;
    g.resize(1000, 700);
    g.show();
    ASSERT_EQ(g.Results().Groups().size(), 2u);
    const auto wait = [&] {
        while (g.Results().AttachedJob() != nullptr)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    };

    // Rename the file of column 2 of the first row: the stem is selected,
    // the user types over it and presses Enter.
    TScanItem* renamed = g.GetItemAt(2, 1);
    ASSERT_NE(renamed, nullptr);
    const QString oldPath = renamed->GetItemPathFilename();
    const QString ext = renamed->name.ToString().mid(renamed->name.ToString().lastIndexOf(u'.'));
    WhenShown<TfRename1Item>([](TfRename1Item& dialog) {
        QTest::keyClicks(dialog.eFilename, QStringLiteral("renamed"));
        QTest::keyClick(dialog.eFilename, Qt::Key_Return);
    });
    MenuPath(g, 2, 1, {"miRename"});
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(renamed->name.ToString(), QStringLiteral("renamed") + ext);
    EXPECT_EQ(g.GetItemAt(2, 1), renamed);
    EXPECT_FALSE(QFileInfo::exists(oldPath));
    EXPECT_TRUE(QFileInfo(renamed->GetItemPathFilename()).isFile());

    // The duplicates of both groups (Ctrl and a click on each) copied into
    // folders named by size, then group.
    std::vector<TScanItem*> duplicates;
    for (int row = 1; row <= 2; ++row)
        for (int col = 2; col <= g.Results().States().GetVisibleCount(*g.Results().Groups().at(std::size_t(row - 1))); ++col) {
            duplicates.push_back(g.GetItemAt(col, row));
            Click(g.viewport(), Qt::ControlModifier, g.CellRect(col, row).center());
        }
    ASSERT_EQ(duplicates.size(), 3u);
    ASSERT_EQ(g.Results().SelectedItems().size(), 3u);
    gSettings.LastDestPath = out;
    QString preview;
    WhenShown<TfCM2SubFolders>([&](TfCM2SubFolders& dialog) {
        QCheckBox* size = nullptr;
        for (QCheckBox* box : dialog.CriteriaBoxes)
            if (box->text() == GetLangText(16106))
                size = box;
        ASSERT_NE(size, nullptr);
        Click(size);
        // ↑ from the box's own menu, as the user picks it.
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(4, 4), size->mapToGlobal(QPoint(4, 4)));
        QCoreApplication::sendEvent(size, &event);
        ASSERT_TRUE(dialog.pmCriteria->isVisible());
        Click(dialog.pmCriteria, {}, dialog.pmCriteria->actionGeometry(dialog.miUp).center());
        preview = dialog.lDestSubFolders->text();
        Click(dialog.bOk);
    });
    MenuPath(g, 2, 1, {"miSelection", "miSelCopyTo", "miSelCopyToSubDirs"});
    wait();
    EXPECT_EQ(preview, QStringLiteral("Group_{<File size>}{<Group Id>}"));
    for (int row = 1; row <= 2; ++row) {
        const TGroupItems* group = g.Results().Groups().at(std::size_t(row - 1));
        const QString folder = out
                               + QStringLiteral("/Group_{%1}{%2}")
                                     .arg(g.Results().States().GetVisibleItem(*group, 0)->size)
                                     .arg(row, 6, 10, QLatin1Char('0'));
        for (int n = 1; n < g.Results().States().GetVisibleCount(*group); ++n) {
            const TScanItem* item = g.Results().States().GetVisibleItem(*group, n);
            EXPECT_TRUE(QFileInfo(folder + u'/' + item->name.ToString()).isFile()) << folder.toStdString();
            EXPECT_EQ(g.Results().States().Read(item).fileState, 0);
        }
    }
    EXPECT_EQ(shown, std::vector<QString>{GetLangText(11495)});

    // The same as a move, with the dialog's defaults: the cards say the
    // duplicates moved.
    gSettings.LastDestPath = moved;
    WhenShown<TfCM2SubFolders>([](TfCM2SubFolders& dialog) { QTest::mouseClick(dialog.bOk, Qt::LeftButton); });
    MenuPath(g, 2, 1, {"miSelection", "miSelMoveTo", "miSelMoveToSubDirs"});
    wait();
    for (const TScanItem* item : duplicates) {
        EXPECT_EQ(g.Results().States().Read(item).fileState, 4);
        const auto group = std::find(g.Results().Groups().begin(), g.Results().Groups().end(), item->display->group);
        const int row = int(group - g.Results().Groups().begin()) + 1;
        EXPECT_TRUE(QFileInfo(moved + QStringLiteral("/Group_{%1}/").arg(row, 6, 10, QLatin1Char('0'))
                              + item->name.ToString())
                        .isFile());
    }
    shownPage->grid = nullptr;
    pageGrid.reset();
}

} // namespace
} // namespace scantest
