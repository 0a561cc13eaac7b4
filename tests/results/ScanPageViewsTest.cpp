// A result page's grid worked as the user works it: the images filter
// button up and down, hiding groups and showing them again, the unique
// files, a highlight colour, going to the next selected file, a refresh
// after a file was deleted, and locating a right-clicked file.

#include <algorithm>

#include <QApplication>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include "app/MsgDlg.h"
#include "common/FileCheckWait.h"
#include "common/ScanHistoFake.h"
#include "platform/FileSystem.h"
#include "platform/WinTime.h"
#include "results/LocateItem.h"
#include "results/ScanGridFixture.h"
#include "results/ScanGridMenu.h"
#include "results/ScanPage.h"
#include "scan/GroupPool.h"
#include "startup/Settings.h"

namespace scantest {
namespace {

class ScanPageViewsTest : public ScanGridFixture
{
protected:
    void SetUp() override
    {
        UseTexts();
        savedRefresh = gSettings.SDGRefresh;
        SetMsgDlgHandler([this](const QString& text, int, int, int, QObject*) {
            messages.push_back(text);
            return mrOk;
        });
        templates = std::make_unique<QFrame>();
        templates->setObjectName(QStringLiteral("pScanResultRef"));
        auto* left = new QFrame(templates.get());
        left->setObjectName(QStringLiteral("pLeftRef"));
        left->resize(200, 500);
        auto* box = new QScrollArea(templates.get());
        box->setObjectName(QStringLiteral("sbStatsHistoRef"));
        box->setGeometry(0, 20, 300, 250);

        sCriteria criteria;
        criteria.CalculateConstants();
        sScanServices services = TestServices();
        services.poolFactory = FakePoolFactory(&journal, {5, 5, 0, 0});
        services.thumbnailFolder = thumbnails.path();
        scan = std::make_unique<TScan>(services, sScanParams(), criteria, QStringList(), false);
        parent = std::make_unique<QWidget>();
        page = BuildScanPage(*scan, *templates, parent.get(), &main);
        page->SetHistoFactory([this](QScrollArea&, std::int32_t mode) -> std::unique_ptr<IScanHisto> {
            auto chart = std::make_unique<FakeScanHisto>();
            charts[std::size_t(mode - 1)] = chart.get();
            return chart;
        });
        parent->resize(1200, 1300);
        page->SetVisible(true);
        parent->show();
        page->pRight->resize(1000, 1200);
        page->dgScan->resize(1000, 1150);
        Pump();
        // The first paint sets the fixed sizes.
        page->dgScan->viewport()->grab();
        device = nullptr;
    }
    void TearDown() override
    {
        ScanGridFixture::TearDown();
        gSettings.SDGRefresh = savedRefresh;
    }

    // A file of the temporary folder whose cache row matches it.
    TScanItem* File(int kind, const QString& name)
    {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("0123456789");
        file.close();
        TScanItem* item = Item(kind, 10, false, name, dir.path());
        FILETIME creation{};
        FILETIME access{};
        FILETIME write{};
        EXPECT_TRUE(GetFileTimes(item->GetItemPathFilename(), creation, access, write));
        item->SetRowTimes(item->RowSize(), std::int64_t(FileTimeToUInt64(write)));
        return item;
    }
    TGroupItems* FileGroup(int kind, const QString& prefix, int count)
    {
        TGroupItems* group = Pool(kind)->NewGroup(File(kind, prefix + u'1'), File(kind, prefix + u'0'));
        for (int i = 2; i < count; ++i)
            group->AddItem(File(kind, prefix + QString::number(i)));
        return group;
    }
    void Key(int key, Qt::KeyboardModifiers modifiers = {}) { QTest::keyClick(page->dgScan, Qt::Key(key), modifiers); }
    int Rows() const { return page->dgScan->GetGroupRowCount(); }
    QString SelectionText() const { return page->sbPanels[0]->text(); }
    QString PathText() const { return page->sbPanels[1]->text(); }

    QTemporaryDir dir;
    std::unique_ptr<QFrame> templates;
    std::unique_ptr<QWidget> parent;
    TScanPage* page = nullptr;
    std::array<FakeScanHisto*, 2> charts{};
    std::vector<QString> messages;
    std::int32_t savedRefresh = 0;
};

TEST_F(ScanPageViewsTest, TheUserFiltersHidesViewsHighlightsGoesRefreshesAndLocates)
{
    TScanDrawGrid& grid = *page->dgScan;
    Hand(0, {FileGroup(0, QStringLiteral("doc"), 3)});
    Hand(1, {FileGroup(1, QStringLiteral("img"), 2), FileGroup(1, QStringLiteral("pic"), 4)});
    Hand(3, {FileGroup(3, QStringLiteral("song"), 2)});
    TScanItem* unique = File(1, QStringLiteral("alone.jpg"));
    ASSERT_EQ(Rows(), 4);
    TGroupItems* audio = grid.Results().Groups().back();

    // The images button up: their rows leave, the selection with them.
    const TGroupList before = grid.Results().Groups();
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.CellRect(1, 2).center());
    EXPECT_EQ(grid.Results().SelectedItems().size(), 1U);
    page->sbFilterFTimage->setEnabled(true);
    page->sbFilterFTimage->setChecked(true);
    QTest::mouseClick(page->sbFilterFTimage, Qt::LeftButton);
    EXPECT_EQ(Rows(), 2);
    EXPECT_TRUE(grid.Results().SelectedItems().empty());
    // And down: back where they stood; no group order was chosen, the
    // search's own (by media type) stays unapplied.
    QTest::mouseClick(page->sbFilterFTimage, Qt::LeftButton);
    EXPECT_EQ(Rows(), 4);
    EXPECT_EQ(grid.Results().Groups(), before);

    // Ctrl+Shift+H on the audio group's file, then F4.
    int col = 0;
    int row = 0;
    grid.GetCellOfItem(audio->items[0], col, row);
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.CellRect(col, row).center());
    EXPECT_EQ(SelectionText().isEmpty(), false);
    Key(Qt::Key_H, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(Rows(), 3);
    EXPECT_TRUE(audio->Hidden);
    Key(Qt::Key_F4);
    EXPECT_EQ(Rows(), 4);
    EXPECT_FALSE(audio->Hidden);

    // F3 twice on the finished search: the unique image, then the groups;
    // the chart of duplicate types follows each time.
    page->pcStats->setCurrentWidget(parent->findChild<QWidget*>(QStringLiteral("tsStatsHisto2")));
    Pump();
    ASSERT_NE(charts[1], nullptr);
    scan->SetScanStatus(eSStatus::Ended);
    Pump();
    const std::size_t refreshes = charts[1]->refreshes.size();
    Key(Qt::Key_F3);
    EXPECT_EQ(Rows(), 1);
    EXPECT_EQ(grid.GetItemAt(1, 1), unique);
    EXPECT_EQ(charts[1]->refreshes.size(), refreshes + 1);
    Key(Qt::Key_F3);
    EXPECT_EQ(Rows(), 4);
    EXPECT_EQ(charts[1]->refreshes.size(), refreshes + 2);

    // Colour 3 twice on one selected file: on, then off.
    TScanItem* marked = grid.GetItemAt(2, 2);
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.CellRect(2, 2).center());
    Key(Qt::Key_3);
    EXPECT_EQ(page->dgScan->Results().States().Read(marked).highlightSubgroup, 3);
    Key(Qt::Key_3);
    EXPECT_EQ(page->dgScan->Results().States().Read(marked).highlightSubgroup, 0x7FFF);

    // Ctrl+N with two selected files: the first, then the second.
    TScanItem* second = grid.GetItemAt(1, 4);
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::ControlModifier, grid.CellRect(1, 4).center());
    Key(Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(grid.Results().NavItem(), marked);
    EXPECT_EQ(PathText(), marked->GetItemPathFilename());
    Key(Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(grid.Results().NavItem(), second);
    EXPECT_EQ(PathText(), second->GetItemPathFilename());

    // F5 after a file was deleted: only that one shows deleted.
    gSettings.SDGRefresh = 7;
    const auto largest = std::max_element(grid.Results().Groups().begin(), grid.Results().Groups().end(),
                                          [](const TGroupItems* a, const TGroupItems* b) { return a->Count() < b->Count(); });
    TScanItem* gone = (*largest)->items[2];
    ASSERT_TRUE(QFile::remove(gone->GetItemPathFilename()));
    Key(Qt::Key_F5);
    // The results' thread looks; the file it finds gone is marked at its end.
    EXPECT_EQ(testutil::WaitForFileCheck(grid.Results()), 1);
    int deleted = 0;
    for (const TGroupItems* group : grid.Results().Groups())
        for (const TScanItem* item : group->items)
            deleted += page->dgScan->Results().States().Read(item).fileState == 3 ? 1 : 0;
    EXPECT_EQ(page->dgScan->Results().States().Read(gone).fileState, 3);
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(Rows(), 4);

    // Ctrl+F on a right-clicked file, and Enter in the dialog.
    TScanItem* target = grid.GetItemAt(2, 3);
    QTest::mouseClick(grid.viewport(), Qt::RightButton, {}, grid.CellRect(2, 3).center());
    grid.Results().SetNavItem(nullptr);
    QString seen;
    QTimer::singleShot(0, [&seen] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr)
            return;
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("lePathFilename"));
        seen = edit->text();
        QTest::keyClick(edit, Qt::Key_Return);
    });
    Key(Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(seen, target->GetItemPathFilename());
    EXPECT_EQ(grid.Results().NavItem(), target);
    EXPECT_EQ(PathText(), target->GetItemPathFilename());
    EXPECT_TRUE(messages.empty());
}

TEST_F(ScanPageViewsTest, ThePanelEntryCollapsesTheGroupColumnAndNamesWhatItWillDo)
{
    TScanDrawGrid& grid = *page->dgScan;
    Hand(0, {FileGroup(0, QStringLiteral("doc"), 2)});
    const int wide = grid.ColWidth(0);
    QAction* entry = grid.Controller().Menu().Find("miPanel");
    grid.Controller().Menu().Run("miPanel");
    EXPECT_EQ(grid.ColWidth(0), 10);
    EXPECT_EQ(entry->text(), QStringLiteral("Enlarge the panel"));
    grid.Controller().Menu().Run("miPanel");
    EXPECT_EQ(grid.ColWidth(0), wide);
    EXPECT_EQ(entry->text(), QStringLiteral("Reduce the panel"));
}

} // namespace
} // namespace scantest
