// The orders of a result page: the Order entries, keys and marks, the rows'
// heights, the end-of-scan setters, and a user ordering the results of an
// identical-files search through its page.

#include <algorithm>
#include <string>
#include <vector>

#include <QAction>
#include <QCollator>
#include <QContextMenuEvent>
#include <QDir>
#include <QFrame>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include "common/EventWait.h"
#include "common/ResultsTestAccess.h"
#include "common/ScanFakes.h"
#include "common/TestUtil.h"
#include "platform/FileNameCodec.h"
#include "results/IdenticalFilesSearch.h"
#include "results/OrderGroups.h"
#include "results/ScanGridFixture.h"
#include "results/ScanGridMenu.h"
#include "results/ScanPage.h"
#include "scan/ScanContext.h"
#include "widgets/PopupMenu.h"

namespace scantest {
namespace {

class ScanGridOrderTest : public ScanGridFixture
{
protected:
    void SetUp() override
    {
        UseTexts();
        ScanGridFixture::SetUp();
    }
    // A group of the pool's kind: its files of these sizes (the first the
    // master), named as given (f<n> for the others).
    TGroupItems* G(int kind, const std::vector<std::uint64_t>& sizes, const QStringList& names = {})
    {
        return SizedGroup(*Pool(kind), sizes, names,
                          [this, kind](std::uint64_t size, const QString& name) { return Item(kind, size, false, name); });
    }
    // The groups of the rows, from the grid.
    std::vector<TGroupItems*> Rows() const
    {
        std::vector<TGroupItems*> rows;
        for (int row = 1; grid->GetGroupOfRow(row) != nullptr; ++row)
            rows.push_back(grid->GetGroupOfRow(row));
        return rows;
    }
    // The files of a row, from the grid's cells.
    std::vector<TScanItem*> Cards(int row) const
    {
        std::vector<TScanItem*> cards;
        for (int col = 1; grid->GetItemAt(col, row) != nullptr; ++col)
            cards.push_back(grid->GetItemAt(col, row));
        return cards;
    }
    QAction* A(const char* name) const { return grid->Controller().Menu().Find(name); }
    TScanResults& R() const { return grid->Results(); }
    void Run(const char* name) const { grid->Controller().Menu().Run(name); }
    // The checked entries of Order > Duplicates or Order > Groups, by name.
    std::vector<std::string> Checked(const char* submenu) const
    {
        std::vector<std::string> names;
        for (QAction* action : grid->findChild<QMenu*>(QLatin1String(submenu))->actions())
            if (action->isChecked())
                names.push_back(action->objectName().toStdString());
        return names;
    }
    void Finish()
    {
        scan->SetScanStatus(eSStatus::Ended);
        Pump();
    }

    LocaleScope locale;
};




TEST_F(ScanGridOrderTest, GroupEntriesSortTheShownGroupsAndMoveTheirMarkOnceFinished)
{
    TGroupItems* two = G(0, {30, 30});
    TGroupItems* five = G(0, {10, 10, 10, 10, 10});
    TGroupItems* three = G(0, {20, 20, 20});
    Hand(0, {two, five, three});
    Show(1000, 600);
    TGroupItems* hidden = G(0, {1, 1, 1, 1});
    TScanResultsTestAccess::Hidden(grid->Results()).push_back(hidden);
    const std::vector<TGroupItems*> hiddenBefore = grid->Results().HiddenGroups();
    // Arrival order until a sort.
    EXPECT_EQ(Rows(), (std::vector<TGroupItems*>{two, five, three}));

    // While the search runs the groups sort, the marks stay.
    Run("miOrderGroupsByCount");
    EXPECT_EQ(R().GroupOrderCode(), 0);
    EXPECT_EQ(Rows(), (std::vector<TGroupItems*>{five, three, two}));
    EXPECT_EQ(Checked("miOrderGroups"), std::vector<std::string>{"miOrderGroupsDescending"});
    // A click checks the entry before its command runs: the mark goes back.
    A("miOrderGroupsByMasterSize")->trigger();
    EXPECT_EQ(R().GroupOrderCode(), 0);
    EXPECT_EQ(Rows(), (std::vector<TGroupItems*>{two, three, five}));
    EXPECT_EQ(Checked("miOrderGroups"), std::vector<std::string>{"miOrderGroupsDescending"});
    // The direction moves its mark in any case; with no order shown it
    // turns the groups around.
    Run("miOrderGroupsAscending");
    EXPECT_EQ(R().GroupOrderCode(), 0);
    EXPECT_TRUE(R().GroupOrderAscending());
    EXPECT_EQ(Rows(), (std::vector<TGroupItems*>{five, three, two}));
    EXPECT_EQ(Checked("miOrderGroups"), std::vector<std::string>{"miOrderGroupsAscending"});

    Finish();
    A("miOrderGroupsByCount")->trigger();
    EXPECT_EQ(R().GroupOrderCode(), 1);
    EXPECT_EQ(Rows(), (std::vector<TGroupItems*>{two, three, five}));
    EXPECT_EQ(Checked("miOrderGroups"), (std::vector<std::string>{"miOrderGroupsByCount", "miOrderGroupsAscending"}));
    Run("miOrderGroupsByDevice");
    EXPECT_EQ(R().GroupOrderCode(), 13);
    Run("miOrderGroupsDescending");
    EXPECT_EQ(R().GroupOrderCode(), -13);
    EXPECT_EQ(Checked("miOrderGroups"), (std::vector<std::string>{"miOrderGroupsByDevice", "miOrderGroupsDescending"}));
    EXPECT_EQ(grid->Results().HiddenGroups(), hiddenBefore);

    // A code outside the table sorts nothing.
    const std::vector<TGroupItems*> before = Rows();
    R().SetGroupOrder(14);
    R().SortGroups();
    EXPECT_EQ(Rows(), before);
}

TEST_F(ScanGridOrderTest, RowsKeepTheHeightsOfTheirGroups)
{
    TGroupItems* files = G(0, {10, 10});
    Hand(0, {files});
    TGroupItems* images = G(1, {50, 50});
    Hand(1, {images});
    Show(1000, 600);
    const int fileHeight = grid->RowHeight(1);
    const int imageHeight = grid->RowHeight(2);
    ASSERT_NE(fileHeight, imageHeight);
    R().SetGroupOrder(-3);
    R().SortGroups();
    EXPECT_EQ(Rows(), (std::vector<TGroupItems*>{images, files}));
    EXPECT_EQ(grid->RowHeight(1), imageHeight);
    EXPECT_EQ(grid->RowHeight(2), fileHeight);
    grid->Results().ReverseGroupList();
    EXPECT_EQ(Rows(), (std::vector<TGroupItems*>{files, images}));
    EXPECT_EQ(grid->RowHeight(1), fileHeight);
    EXPECT_EQ(grid->RowHeight(2), imageHeight);
}

TEST_F(ScanGridOrderTest, ItemEntriesDirectionsAndReverseOrder)
{
    TGroupItems* first = G(0, {300, 100, 200}, {QStringLiteral("b"), QStringLiteral("C"), QStringLiteral("a")});
    TGroupItems* second = G(0, {5, 50, 7}, {QStringLiteral("y"), QStringLiteral("x"), QStringLiteral("Z")});
    Hand(0, {first, second});
    Show(1000, 600);
    const std::vector<TScanItem*> arrived[2] = {Cards(1), Cards(2)};
    const std::uint64_t volume = grid->MasterVolume();
    const int refreshes = Page()->counterRefreshes;

    // A direction without an item order: its mark, nothing sorted.
    for (const char* direction : {"miOrderItemsDescending", "miOrderItemsAscending"}) {
        Run(direction);
        EXPECT_EQ(R().ItemOrderCode(), 0);
        EXPECT_EQ(Checked("miOrderItems"), std::vector<std::string>{direction});
        EXPECT_EQ(Cards(1), arrived[0]);
        EXPECT_EQ(Page()->counterRefreshes, refreshes);
    }

    // By size, ascending: the masters change, and the volume follows.
    Run("miOrderItemsBySize");
    EXPECT_EQ(R().ItemOrderCode(), 4);
    EXPECT_EQ(Cards(1), (std::vector<TScanItem*>{arrived[0][1], arrived[0][2], arrived[0][0]}));
    EXPECT_EQ(Cards(2), (std::vector<TScanItem*>{arrived[1][0], arrived[1][2], arrived[1][1]}));
    EXPECT_EQ(grid->MasterVolume(), volume - 300 + 100);
    EXPECT_GT(Page()->counterRefreshes, refreshes);
    EXPECT_EQ(Checked("miOrderItems"), (std::vector<std::string>{"miOrderItemsBySize", "miOrderItemsAscending"}));

    // By name, descending, ignoring case.
    Run("miOrderItemsDescending");
    Run("miOrderItemsByName");
    EXPECT_EQ(R().ItemOrderCode(), -2);
    EXPECT_EQ(Cards(1), (std::vector<TScanItem*>{arrived[0][1], arrived[0][0], arrived[0][2]}));
    EXPECT_EQ(Cards(2), (std::vector<TScanItem*>{arrived[1][2], arrived[1][0], arrived[1][1]}));
    const std::vector<TScanItem*> byName[2] = {Cards(1), Cards(2)};
    const std::uint64_t byNameVolume = grid->MasterVolume();

    // Reverse order twice: the rows, the volume, no item order, no mark.
    Run("miOrderItemsReverse");
    EXPECT_EQ(R().ItemOrderCode(), 0);
    EXPECT_EQ(Cards(1), (std::vector<TScanItem*>(byName[0].rbegin(), byName[0].rend())));
    EXPECT_EQ(Checked("miOrderItems"), std::vector<std::string>{"miOrderItemsDescending"});
    Run("miOrderItemsReverse");
    EXPECT_EQ(Cards(1), byName[0]);
    EXPECT_EQ(Cards(2), byName[1]);
    EXPECT_EQ(grid->MasterVolume(), byNameVolume);
    EXPECT_EQ(R().ItemOrderCode(), 0);
    EXPECT_EQ(Checked("miOrderItems"), std::vector<std::string>{"miOrderItemsDescending"});
    // The direction keeps 0.
    Run("miOrderItemsAscending");
    EXPECT_EQ(R().ItemOrderCode(), 0);
    EXPECT_EQ(Cards(1), byName[0]);
}

TEST_F(ScanGridOrderTest, TheEndOfScanSettersSortAndTheMarksFollow)
{
    TGroupItems* group = G(0, {300, 100, 200}, {QStringLiteral("b.txt"), QStringLiteral("c.doc"), QStringLiteral("a.bin")});
    Hand(0, {group});
    const std::vector<TScanItem*> files = Cards(1);
    IResultsCommands& automation = grid->Results();
    struct sCase
    {
        void (IResultsCommands::*setter)(bool);
        std::int32_t code;
        bool ascending;
        std::vector<int> order; // indexes into files
        std::vector<std::string> checked;
    };
    const sCase cases[] = {
        {&IResultsCommands::OrderItemsByFileSize, 4, true, {1, 2, 0}, {"miOrderItemsBySize", "miOrderItemsAscending"}},
        {&IResultsCommands::OrderItemsByFileSize, 4, false, {0, 2, 1}, {"miOrderItemsBySize", "miOrderItemsDescending"}},
        {&IResultsCommands::OrderItemsByExtension, 5, true, {2, 1, 0}, {"miOrderItemsByExt", "miOrderItemsAscending"}},
        {&IResultsCommands::OrderItemsByPathAndFilename, 1, false, {1, 0, 2},
         {"miOrderItemsByPathName", "miOrderItemsDescending"}},
        {&IResultsCommands::OrderItemsByFilename, 2, true, {2, 0, 1}, {"miOrderItemsByName", "miOrderItemsAscending"}},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.code * (c.ascending ? 1 : -1));
        R().SetItemOrder(0);
        (automation.*c.setter)(c.ascending);
        EXPECT_EQ(R().ItemOrderCode(), c.ascending ? c.code : -c.code);
        std::vector<TScanItem*> expected;
        for (int i : c.order)
            expected.push_back(files[std::size_t(i)]);
        EXPECT_EQ(Cards(1), expected);
        EXPECT_EQ(Checked("miOrderItems"), c.checked);
    }
    for (auto setter : {&IResultsCommands::OrderItemsByFileDate, &IResultsCommands::OrderItemsByQuality,
                        &IResultsCommands::OrderItemsByDimensions, &IResultsCommands::OrderItemsByBitrate,
                        &IResultsCommands::OrderItemsByFrameRate, &IResultsCommands::OrderItemsByDuration})
        (automation.*setter)(false);
    EXPECT_EQ(R().ItemOrderCode(), -10);
}


TEST_F(ScanGridOrderTest, OrderKeys)
{
    TGroupItems* a = G(0, {50, 10, 90});
    TGroupItems* b = G(0, {70, 70});
    Hand(0, {a, b});
    Show(1000, 600);
    const auto key = [this](Qt::Key k, Qt::KeyboardModifiers mods) { QTest::keyClick(grid.get(), k, mods); };
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    const Qt::KeyboardModifiers shift = Qt::ShiftModifier;

    // The order by size does nothing at all while the search runs.
    key(Qt::Key_Y, ctrl | shift);
    EXPECT_EQ(R().ItemOrderCode(), 0);
    EXPECT_EQ(R().GroupOrderCode(), 0);
    EXPECT_EQ(Rows(), (std::vector<TGroupItems*>{a, b}));
    // A group key while it runs sorts; the order and its mark stay.
    key(Qt::Key_S, ctrl | shift);
    EXPECT_EQ(R().GroupOrderCode(), 0);
    EXPECT_EQ(Rows(), (std::vector<TGroupItems*>{b, a}));
    EXPECT_EQ(Checked("miOrderGroups"), std::vector<std::string>{"miOrderGroupsDescending"});
    // Turned around: the direction's mark with them; the minus turns them
    // back, no order being shown.
    key(Qt::Key_X, ctrl | shift);
    EXPECT_EQ(Rows(), (std::vector<TGroupItems*>{a, b}));
    EXPECT_EQ(Checked("miOrderGroups"), std::vector<std::string>{"miOrderGroupsAscending"});
    key(Qt::Key_Minus, ctrl | shift | Qt::KeypadModifier);
    EXPECT_EQ(Rows(), (std::vector<TGroupItems*>{b, a}));
    EXPECT_EQ(Checked("miOrderGroups"), std::vector<std::string>{"miOrderGroupsDescending"});

    Finish();
    key(Qt::Key_Plus, ctrl | Qt::KeypadModifier);
    key(Qt::Key_Y, ctrl | shift);
    EXPECT_EQ(R().ItemOrderCode(), 4);
    EXPECT_EQ(R().GroupOrderCode(), -3);
    EXPECT_EQ(Rows(), (std::vector<TGroupItems*>{b, a}));
    EXPECT_EQ(Cards(2)[0]->size, 10u);
    EXPECT_EQ(Checked("miOrderItems"), (std::vector<std::string>{"miOrderItemsBySize", "miOrderItemsAscending"}));
    EXPECT_EQ(Checked("miOrderGroups"),
              (std::vector<std::string>{"miOrderGroupsByMasterSize", "miOrderGroupsDescending"}));
    key(Qt::Key_Minus, ctrl | Qt::KeypadModifier);
    EXPECT_EQ(R().ItemOrderCode(), -4);
    EXPECT_EQ(Cards(2)[0]->size, 90u);
    key(Qt::Key_X, ctrl);
    EXPECT_EQ(R().ItemOrderCode(), 0);
    EXPECT_EQ(Cards(2)[0]->size, 10u);
    key(Qt::Key_K, ctrl);
    EXPECT_EQ(R().ItemOrderCode(), -2);
    EXPECT_EQ(Checked("miOrderItems"), (std::vector<std::string>{"miOrderItemsByName", "miOrderItemsDescending"}));
}

// The user orders the results of an identical-files search on a scratch
// tree through the page's grid: groups of 2 to 6 files, each group its own
// size, names that are not UTF-8 among them.
TEST_F(ScanGridOrderTest, AUserOrdersTheResultsOfASearchFromItsPage)
{
    QTemporaryDir scratch;
    const QString root = scratch.path();
    QByteArray base;
    ASSERT_TRUE(EncodeFileName(root, base));
    // Qt's removal of the folder would lose the names that are not UTF-8.
    struct sRemove
    {
        ~sRemove() { testutil::RemoveBytesTree(tree); }
        QByteArray tree;
    } remove{base + "/tree"};
    // The page's widgets outlive the search, which owns the page.
    QFrame templates;
    QWidget window;
    TIdenticalFilesSearch searchFiles(root);
    const char* const names[] = {"Oak", "birch", "Cedar\xe9", "elm", "Fir", "ash"};
    for (int count = 2; count <= 6; ++count) {
        const QByteArray content = testutil::PseudoRandomBytes(std::size_t(1000 * count), std::uint64_t(count));
        for (int i = 0; i < count; ++i)
            ASSERT_TRUE(searchFiles.Write(QByteArray("g") + QByteArray::number(count) + '/' + names[(i + count) % 6], content));
    }
    TScan* search = searchFiles.Create(thumbnails.path());
    ASSERT_NE(search, nullptr);
    window.resize(1400, 900);
    BuildScanPage(*search, templates, &window, &main);
    window.show();
    ASSERT_TRUE(WaitForObservedEnd(*search, 20000));
    Pump();
    auto* page = window.findChild<TScanDrawGrid*>(QStringLiteral("dgScan"));
    ASSERT_NE(page, nullptr);
    // The page shows as the main window shows the selected one.
    dynamic_cast<TScanPageView*>(search->Page())->SetVisible(true);
    page->resize(1300, 800);
    page->setFocus();
    // The last batch of groups may still be on its way to the page.
    ASSERT_TRUE(testutil::ProcessEventsUntil([&] { return page->GetGroupRowCount() == 5; }, 20000))
        << "groups shown: " << page->GetGroupRowCount() << ", found: " << search->Counts().GroupCount;
    const auto masters = [&] {
        std::vector<std::uint64_t> sizes;
        for (int row = 1; row <= page->GetGroupRowCount(); ++row)
            sizes.push_back(page->GetItemAt(1, row)->size);
        return sizes;
    };
    const auto cards = [&](int row) {
        std::vector<TScanItem*> files;
        for (int col = 1; page->GetItemAt(col, row) != nullptr; ++col)
            files.push_back(page->GetItemAt(col, row));
        return files;
    };
    const auto all = [&] {
        std::vector<std::vector<TScanItem*>> rows;
        for (int row = 1; row <= page->GetGroupRowCount(); ++row)
            rows.push_back(cards(row));
        return rows;
    };
    TScanGridMenu& menu = page->Controller().Menu();
    const auto checked = [&](const char* submenu) {
        std::vector<std::string> names;
        for (QAction* action : page->findChild<QMenu*>(QLatin1String(submenu))->actions())
            if (action->isChecked())
                names.push_back(action->objectName().toStdString());
        return names;
    };

    // No order chosen: a direction turns the groups around as they came,
    // every group tying on the media type; the minus turns them back.
    const std::vector<std::uint64_t> arrived = masters();
    QTest::keyClick(page, Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier | Qt::KeypadModifier);
    EXPECT_EQ(masters(), std::vector<std::uint64_t>(arrived.rbegin(), arrived.rend()));
    EXPECT_EQ(checked("miOrderGroups"), std::vector<std::string>{"miOrderGroupsAscending"});
    QTest::keyClick(page, Qt::Key_Minus, Qt::ControlModifier | Qt::ShiftModifier | Qt::KeypadModifier);
    EXPECT_EQ(masters(), arrived);
    EXPECT_EQ(checked("miOrderGroups"), std::vector<std::string>{"miOrderGroupsDescending"});

    // The group with the largest master first: descending by default.
    QTest::keyClick(page, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(masters(), (std::vector<std::uint64_t>{6000, 5000, 4000, 3000, 2000}));
    EXPECT_TRUE(menu.Find("miOrderGroupsByMasterSize")->isChecked());
    QTest::keyClick(page, Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier | Qt::KeypadModifier);
    EXPECT_EQ(masters(), (std::vector<std::uint64_t>{2000, 3000, 4000, 5000, 6000}));
    EXPECT_TRUE(menu.Find("miOrderGroupsAscending")->isChecked());
    EXPECT_FALSE(menu.Find("miOrderGroupsDescending")->isChecked());

    // The same keys on the main keyboard, as a US and a German layout give
    // them: the direction keys the menus print.
    struct sMainRowKey
    {
        const char* what;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        std::vector<std::uint64_t> masters;
    };
    const Qt::KeyboardModifiers ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    const sMainRowKey mainRow[] = {
        {"Ctrl+Shift+-, US and German", Qt::Key_Underscore, ctrlShift, {6000, 5000, 4000, 3000, 2000}},
        {"Ctrl+Shift+=, US", Qt::Key_Plus, ctrlShift, {2000, 3000, 4000, 5000, 6000}},
        {"Ctrl+Shift+- again", Qt::Key_Underscore, ctrlShift, {6000, 5000, 4000, 3000, 2000}},
        {"Ctrl+Shift++, German", Qt::Key_Asterisk, ctrlShift, {2000, 3000, 4000, 5000, 6000}},
    };
    for (const sMainRowKey& k : mainRow) {
        SCOPED_TRACE(k.what);
        QTest::keyClick(page, k.key, k.mods);
        EXPECT_EQ(masters(), k.masters);
        const bool ascending = k.masters.front() == 2000;
        EXPECT_EQ(menu.Find("miOrderGroupsAscending")->isChecked(), ascending);
        EXPECT_EQ(menu.Find("miOrderGroupsDescending")->isChecked(), !ascending);
    }

    // A right-click on a file, then Order > Duplicates > "By file name".
    const QPoint at = page->CellRect(2, 3).center();
    QTest::mouseClick(page->viewport(), Qt::RightButton, {}, at);
    QContextMenuEvent context(QContextMenuEvent::Mouse, at, page->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(page->viewport(), &context);
    Pump();
    ASSERT_TRUE(page->Controller().PopupMenu()->isVisible());
    const auto choose = [](QMenu* in, const char* name) {
        QAction* action = nullptr;
        for (QAction* a : in->actions())
            if (a->objectName() == QLatin1String(name) || (a->menu() != nullptr && a->menu()->objectName() == QLatin1String(name)))
                action = a;
        ASSERT_NE(action, nullptr) << name;
        ASSERT_TRUE(action->isVisible() && action->isEnabled()) << name;
        QTest::mouseClick(in, Qt::LeftButton, {}, in->actionGeometry(action).center());
        Pump();
    };
    auto* order = page->findChild<QMenu*>(QStringLiteral("miOrder"));
    auto* items = page->findChild<QMenu*>(QStringLiteral("miOrderItems"));
    // A submenu opens a moment after the click on its entry.
    choose(page->Controller().PopupMenu(), "miOrder");
    ASSERT_TRUE(testutil::ProcessEventsUntil([&] { return order->isVisible(); }, 5000));
    choose(order, "miOrderItems");
    ASSERT_TRUE(testutil::ProcessEventsUntil([&] { return items->isVisible(); }, 5000));
    choose(items, "miOrderItemsByName");
    EXPECT_FALSE(page->Controller().PopupMenu()->isVisible());
    EXPECT_EQ(page->Results().ItemOrderCode(), -2);
    EXPECT_TRUE(menu.Find("miOrderItemsByName")->isChecked());
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    const std::vector<std::vector<TScanItem*>> byName = all();
    for (const auto& row : byName) {
        ASSERT_GE(row.size(), 2u);
        for (std::size_t i = 1; i < row.size(); ++i)
            EXPECT_GT(collator.compare(row[i - 1]->name.ToString(), row[i]->name.ToString()), 0)
                << DisplayFileName(row[i - 1]->name.ToString()).toStdString() << " / "
                << DisplayFileName(row[i]->name.ToString()).toStdString();
    }
    EXPECT_EQ(masters(), (std::vector<std::uint64_t>{2000, 3000, 4000, 5000, 6000}));

    // Ctrl+X twice gives them back.
    QTest::keyClick(page, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(page->Results().ItemOrderCode(), 0);
    EXPECT_NE(all(), byName);
    QTest::keyClick(page, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(all(), byName);
    EXPECT_FALSE(menu.Find("miOrderItemsByName")->isChecked());
}

} // namespace
} // namespace scantest
