// The orders of a result page: the thirteen group comparisons with their
// tie-break, a strict weak order on groups with and without metadata, the
// Order entries, keys and marks, the end-of-scan setters, and a user
// ordering the results of an identical-files search through its page.

#include <algorithm>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <QAction>
#include <QCollator>
#include <QContextMenuEvent>
#include <QDir>
#include <QFrame>
#include <QLocale>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include "common/EventWait.h"
#include "common/ScanFakes.h"
#include "common/TestUtil.h"
#include "widgets/PopupMenu.h"
#include "platform/FileNameCodec.h"
#include "results/IdenticalFilesSearch.h"
#include "results/ScanGridFixture.h"
#include "results/ScanGridMenu.h"
#include "results/ScanGridOrder.h"
#include "results/ScanPage.h"
#include "scan/ScanContext.h"

namespace scantest {
namespace {

// Every order here is read in one locale, whatever the machine's.
class LocaleScope
{
public:
    LocaleScope() : saved_(QLocale()) { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    ~LocaleScope() { QLocale::setDefault(saved_); }
    LocaleScope(const LocaleScope&) = delete;
    LocaleScope& operator=(const LocaleScope&) = delete;

private:
    QLocale saved_;
};

sItemMetadata& Meta(TScanItem* item)
{
    if (item->Metadata() == nullptr)
        item->SetMetadata(std::make_unique<sItemMetadata>());
    return *item->Metadata();
}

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
        std::vector<TScanItem*> made;
        for (std::size_t i = 0; i < sizes.size(); ++i)
            made.push_back(Item(kind, sizes[i], false, i < std::size_t(names.size()) ? names[int(i)] : QString()));
        TGroupItems* group = Pool(kind)->NewGroup(made[0], made[1]);
        for (std::size_t i = 2; i < made.size(); ++i)
            group->AddItem(made[i]);
        return group;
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
    QAction* A(const char* name) const { return grid->Menu->Find(name); }
    void Run(const char* name) const { grid->Menu->Run(name); }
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

TEST_F(ScanGridOrderTest, EachGroupOrderComparesItsKeyInItsDirection)
{
    constexpr std::uint64_t kHuge = std::uint64_t(1) << 63;
    struct sCase
    {
        const char* name;
        std::int32_t order;
        std::function<std::pair<TGroupItems*, TGroupItems*>()> make;
        int expected; // the sign of A against B
    };
    const auto titled = [this](const QString& a, const QString& b) {
        TGroupItems* x = G(3, {10, 10});
        TGroupItems* y = G(3, {10, 10});
        Meta(x->items[0]).title = a;
        Meta(y->items[0]).title = b;
        return std::make_pair(x, y);
    };
    const auto dated = [this](std::int32_t a, std::int32_t b) {
        TGroupItems* x = G(1, {10, 10});
        TGroupItems* y = G(1, {10, 10});
        Meta(x->items[0]).date = a;
        Meta(y->items[0]).date = b;
        return std::make_pair(x, y);
    };
    const auto devices = [this] {
        TGroupItems* x = G(1, {10, 10});
        TGroupItems* y = G(1, {10, 10});
        Meta(x->items[0]).model = QStringLiteral("Cam");
        Meta(x->items[0]).serial = QStringLiteral("9");
        Meta(y->items[0]).model = QStringLiteral("Cam1");
        return std::make_pair(x, y);
    };
    const auto pictures = [this](int kindA, int widthA, int kindB, int widthB) {
        TGroupItems* x = G(kindA, {10, 10});
        TGroupItems* y = G(kindB, {10, 10});
        x->items[0]->EditFacts().width = std::uint16_t(widthA);
        x->items[0]->EditFacts().height = 10;
        y->items[0]->EditFacts().width = std::uint16_t(widthB);
        y->items[0]->EditFacts().height = 10;
        return std::make_pair(x, y);
    };
    const sCase cases[] = {
        {"2 files before 5, ascending", 1, [&] { return std::make_pair(G(0, {1, 1}), G(0, {1, 1, 1, 1, 1})); }, -1},
        {"5 files before 2, descending", -1, [&] { return std::make_pair(G(0, {1, 1}), G(0, {1, 1, 1, 1, 1})); }, 1},
        {"volumes above 2^63 without overflow", 2,
         [&] { return std::make_pair(G(0, {1, kHuge + 5}), G(0, {1, 7})); }, 1},
        {"master sizes above 2^63 without overflow", 3,
         [&] { return std::make_pair(G(0, {kHuge + 1, 1}), G(0, {5, 5})); }, 1},
        {"media type: the group kind first", 4,
         [&] {
             TGroupItems* x = G(3, {1, 1});
             x->Kind = 1;
             return std::make_pair(x, G(0, {1, 1}));
         },
         1},
        {"media type: videos before images when ascending", 4, [&] { return std::make_pair(G(1, {1, 1}), G(2, {1, 1})); },
         1},
        {"master name, locale order", 5,
         [&] {
             return std::make_pair(G(0, {1, 1}, {QStringLiteral("\u00e9t\u00e9")}), G(0, {1, 1}, {QStringLiteral("zoo")}));
         },
         -1},
        {"master name, case-sensitive", 5,
         [&] { return std::make_pair(G(0, {1, 1}, {QStringLiteral("B")}), G(0, {1, 1}, {QStringLiteral("b")})); }, 1},
        {"master name, an empty one first", 5,
         [&] {
             auto pair = std::make_pair(G(0, {1, 1}, {QStringLiteral("a")}), G(0, {1, 1}, {QStringLiteral("b")}));
             pair.second->items[0]->SetItemFilename(QString());
             return pair;
         },
         1},
        {"dimensions of two images", 6, [&] { return pictures(1, 20, 1, 30); }, -1},
        {"dimensions of two images, descending", -6, [&] { return pictures(1, 20, 1, 30); }, 1},
        {"dimensions: an image after a larger video's kind", 6, [&] { return pictures(1, 5, 2, 90); }, 1},
        {"the later date first when ascending", 7, [&] { return dated(100, 200); }, 1},
        {"the later date last when descending", -7, [&] { return dated(100, 200); }, -1},
        {"title Z before A when ascending", 8, [&] { return titled(QStringLiteral("Zebra"), QStringLiteral("apple")); },
         -1},
        {"title A before Z when descending", -8, [&] { return titled(QStringLiteral("Zebra"), QStringLiteral("apple")); },
         1},
        {"the greater year first when ascending", 12,
         [&] {
             auto pair = titled(QString(), QString());
             Meta(pair.first->items[0]).year = 1999;
             Meta(pair.second->items[0]).year = 2001;
             return pair;
         },
         1},
        {"model and serial joined", 13, devices, -1},
        {"a master without a record last, ascending", 7,
         [&] {
             auto pair = dated(100, 200);
             pair.first->items[0]->SetMetadata(nullptr);
             return pair;
         },
         1},
        {"a master without a record last, descending", -7,
         [&] {
             auto pair = dated(100, 200);
             pair.first->items[0]->SetMetadata(nullptr);
             return pair;
         },
         1},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [a, b] = c.make();
        a->GroupId = 1;
        b->GroupId = 2;
        const TGroupOrder order(c.order);
        const int got = order.Compare(a, b);
        EXPECT_EQ(got < 0 ? -1 : got > 0 ? 1 : 0, c.expected);
        EXPECT_EQ(order.Compare(b, a) < 0 ? -1 : 1, -c.expected);
    }
}

TEST_F(ScanGridOrderTest, EqualKeysFallToTheGroupKeyThenTheIdInBothDirections)
{
    TGroupItems* a = G(0, {5, 5});
    TGroupItems* b = G(0, {5, 5});
    a->items[0]->row.keyLo = 0xF0;
    a->items[1]->row.keyLo = 0x01; // group key 0xF1
    b->items[0]->row.keyLo = 0x0F;
    b->items[1]->row.keyLo = 0x80; // 0x8F
    a->GroupId = 1;
    b->GroupId = 2;
    // Unsigned: a key with its top bit set comes after.
    TGroupItems* c = G(0, {5, 5});
    c->items[0]->row.keyLo = std::uint64_t(1) << 63;
    c->items[1]->row.keyLo = 0;
    c->GroupId = 0;
    for (std::int32_t order : {1, -1, 3, -3, 6, -6, 7, -7, 13, -13}) {
        SCOPED_TRACE(order);
        const TGroupOrder by(order);
        EXPECT_GT(by.Compare(a, b), 0);
        EXPECT_LT(by.Compare(b, a), 0);
        EXPECT_GT(by.Compare(c, a), 0);
        // The same group key: the smaller id first.
        b->items[1]->row.keyLo = 0xFE; // 0xF1 as a's
        EXPECT_LT(by.Compare(a, b), 0);
        b->GroupId = 0;
        EXPECT_GT(by.Compare(a, b), 0);
        b->GroupId = 2;
        b->items[1]->row.keyLo = 0x80;
    }
    EXPECT_EQ(TGroupOrder(0).Compare(a, b), 0);
    EXPECT_EQ(TGroupOrder(14).Compare(a, b), 0);
}

// Groups with and without metadata records, of every media kind: each
// order sorts them into a list that its comparison finds in order.
TEST_F(ScanGridOrderTest, GroupsWithMissingRecordsAndMixedKindsSortIntoOrder)
{
    std::mt19937 random(20261213);
    std::vector<TGroupItems*> groups;
    const QString titles[] = {QStringLiteral("Alpha"), QStringLiteral("beta"), QString(), QStringLiteral("Zulu")};
    for (int i = 0; i < 10000; ++i) {
        const int kind = int(random() % 4);
        TGroupItems* group = G(kind, {1 + random() % 50, 1 + random() % 50});
        group->GroupId = i;
        TScanItem* master = group->items[0];
        master->EditFacts().width = std::uint16_t(random() % 4);
        master->EditFacts().height = 3;
        master->EditFacts().rate = std::uint32_t(random() % 3);
        if (random() % 3 != 0) {
            sItemMetadata& m = Meta(master);
            m.date = std::int32_t(random() % 5) - 2;
            m.year = std::int16_t(random() % 3);
            m.title = titles[random() % 4];
            m.album = m.artist = m.genre = m.model = titles[random() % 4];
        }
        groups.push_back(group);
    }
    for (std::int32_t code = 1; code <= 13; ++code)
        for (std::int32_t order : {code, -code}) {
            SCOPED_TRACE(order);
            std::vector<TGroupItems*> sorted = groups;
            std::shuffle(sorted.begin(), sorted.end(), random);
            const TGroupOrder by(order);
            const std::vector<std::size_t> moved = by.Sort(sorted);
            ASSERT_EQ(moved.size(), sorted.size());
            int outOfOrder = 0;
            for (std::size_t i = 1; i < sorted.size(); ++i)
                outOfOrder += by.Compare(sorted[i - 1], sorted[i]) > 0 ? 1 : 0;
            EXPECT_EQ(outOfOrder, 0);
            if (code >= 7) {
                // The groups without a record close the list.
                const auto firstMissing = std::find_if(sorted.begin(), sorted.end(), [](const TGroupItems* g) {
                    return g->items[0]->Metadata() == nullptr;
                });
                EXPECT_TRUE(std::all_of(firstMissing, sorted.end(),
                                        [](const TGroupItems* g) { return g->items[0]->Metadata() == nullptr; }));
            }
        }
}

TEST_F(ScanGridOrderTest, GroupEntriesSortTheShownGroupsAndMoveTheirMarkOnceFinished)
{
    TGroupItems* two = G(0, {30, 30});
    TGroupItems* five = G(0, {10, 10, 10, 10, 10});
    TGroupItems* three = G(0, {20, 20, 20});
    Hand(0, {two, five, three});
    Show(1000, 600);
    TGroupItems* hidden = G(0, {1, 1, 1, 1});
    grid->Results.HiddenGroups->push_back(hidden);
    const std::vector<TGroupItems*> hiddenBefore = *grid->Results.HiddenGroups;
    // Arrival order until a sort.
    EXPECT_EQ(Rows(), (std::vector<TGroupItems*>{two, five, three}));

    // While the search runs the groups sort, the marks stay.
    Run("miOrderGroupsByCount");
    EXPECT_EQ(scan->GroupOrder(), -1);
    EXPECT_EQ(Rows(), (std::vector<TGroupItems*>{five, three, two}));
    EXPECT_EQ(Checked("miOrderGroups"), std::vector<std::string>{"miOrderGroupsDescending"});
    // A click checks the entry before its command runs: the mark goes back.
    A("miOrderGroupsByMasterSize")->trigger();
    EXPECT_EQ(scan->GroupOrder(), -3);
    EXPECT_EQ(Rows(), (std::vector<TGroupItems*>{two, three, five}));
    EXPECT_EQ(Checked("miOrderGroups"), std::vector<std::string>{"miOrderGroupsDescending"});
    // The direction moves its mark in any case.
    Run("miOrderGroupsAscending");
    EXPECT_EQ(scan->GroupOrder(), 3);
    EXPECT_EQ(Rows(), (std::vector<TGroupItems*>{five, three, two}));
    EXPECT_EQ(Checked("miOrderGroups"), std::vector<std::string>{"miOrderGroupsAscending"});

    Finish();
    A("miOrderGroupsByCount")->trigger();
    EXPECT_EQ(scan->GroupOrder(), 1);
    EXPECT_EQ(Rows(), (std::vector<TGroupItems*>{two, three, five}));
    EXPECT_EQ(Checked("miOrderGroups"), (std::vector<std::string>{"miOrderGroupsByCount", "miOrderGroupsAscending"}));
    Run("miOrderGroupsByDevice");
    EXPECT_EQ(scan->GroupOrder(), 13);
    Run("miOrderGroupsDescending");
    EXPECT_EQ(scan->GroupOrder(), -13);
    EXPECT_EQ(Checked("miOrderGroups"), (std::vector<std::string>{"miOrderGroupsByDevice", "miOrderGroupsDescending"}));
    EXPECT_EQ(*grid->Results.HiddenGroups, hiddenBefore);

    // A code outside the table sorts nothing.
    const std::vector<TGroupItems*> before = Rows();
    scan->SetGroupOrder(14);
    grid->Results.SortGroups();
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
    scan->SetGroupOrder(-3);
    grid->Results.SortGroups();
    EXPECT_EQ(Rows(), (std::vector<TGroupItems*>{images, files}));
    EXPECT_EQ(grid->RowHeight(1), imageHeight);
    EXPECT_EQ(grid->RowHeight(2), fileHeight);
    grid->Results.ReverseGroupList();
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
        EXPECT_EQ(scan->ItemOrder(), 0);
        EXPECT_EQ(Checked("miOrderItems"), std::vector<std::string>{direction});
        EXPECT_EQ(Cards(1), arrived[0]);
        EXPECT_EQ(Page()->counterRefreshes, refreshes);
    }

    // By size, ascending: the masters change, and the volume follows.
    Run("miOrderItemsBySize");
    EXPECT_EQ(scan->ItemOrder(), 4);
    EXPECT_EQ(Cards(1), (std::vector<TScanItem*>{arrived[0][1], arrived[0][2], arrived[0][0]}));
    EXPECT_EQ(Cards(2), (std::vector<TScanItem*>{arrived[1][0], arrived[1][2], arrived[1][1]}));
    EXPECT_EQ(grid->MasterVolume(), volume - 300 + 100);
    EXPECT_GT(Page()->counterRefreshes, refreshes);
    EXPECT_EQ(Checked("miOrderItems"), (std::vector<std::string>{"miOrderItemsBySize", "miOrderItemsAscending"}));

    // By name, descending, ignoring case.
    Run("miOrderItemsDescending");
    Run("miOrderItemsByName");
    EXPECT_EQ(scan->ItemOrder(), -2);
    EXPECT_EQ(Cards(1), (std::vector<TScanItem*>{arrived[0][1], arrived[0][0], arrived[0][2]}));
    EXPECT_EQ(Cards(2), (std::vector<TScanItem*>{arrived[1][2], arrived[1][0], arrived[1][1]}));
    const std::vector<TScanItem*> byName[2] = {Cards(1), Cards(2)};
    const std::uint64_t byNameVolume = grid->MasterVolume();

    // Reverse order twice: the rows, the volume, no item order, no mark.
    Run("miOrderItemsReverse");
    EXPECT_EQ(scan->ItemOrder(), 0);
    EXPECT_EQ(Cards(1), (std::vector<TScanItem*>(byName[0].rbegin(), byName[0].rend())));
    EXPECT_EQ(Checked("miOrderItems"), std::vector<std::string>{"miOrderItemsDescending"});
    Run("miOrderItemsReverse");
    EXPECT_EQ(Cards(1), byName[0]);
    EXPECT_EQ(Cards(2), byName[1]);
    EXPECT_EQ(grid->MasterVolume(), byNameVolume);
    EXPECT_EQ(scan->ItemOrder(), 0);
    EXPECT_EQ(Checked("miOrderItems"), std::vector<std::string>{"miOrderItemsDescending"});
    // The direction keeps 0.
    Run("miOrderItemsAscending");
    EXPECT_EQ(scan->ItemOrder(), 0);
    EXPECT_EQ(Cards(1), byName[0]);
}

TEST_F(ScanGridOrderTest, TheEndOfScanSettersSortWithoutMovingMarks)
{
    TGroupItems* group = G(0, {300, 100, 200}, {QStringLiteral("b.txt"), QStringLiteral("c.doc"), QStringLiteral("a.bin")});
    Hand(0, {group});
    const std::vector<TScanItem*> files = Cards(1);
    IResultsCommands& automation = grid->Results;
    struct sCase
    {
        void (IResultsCommands::*setter)(bool);
        std::int32_t code;
        bool ascending;
        std::vector<int> order; // indexes into files
        std::vector<std::string> checked;
    };
    const std::vector<std::string> none = {"miOrderItemsDescending"};
    const sCase cases[] = {
        {&IResultsCommands::OrderItemsByFileSize, 4, true, {1, 2, 0}, none},
        {&IResultsCommands::OrderItemsByFileSize, 4, false, {0, 2, 1}, none},
        {&IResultsCommands::OrderItemsByExtension, 5, true, {2, 1, 0}, none},
        {&IResultsCommands::OrderItemsByPathAndFilename, 1, false, {1, 0, 2}, none},
        {&IResultsCommands::OrderItemsByFilename, 2, true, {2, 0, 1}, {"miOrderItemsByName", "miOrderItemsDescending"}},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.code * (c.ascending ? 1 : -1));
        grid->ClearItemOrder();
        (automation.*c.setter)(c.ascending);
        EXPECT_EQ(scan->ItemOrder(), c.ascending ? c.code : -c.code);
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
    EXPECT_EQ(scan->ItemOrder(), -10);
}

TEST_F(ScanGridOrderTest, NewGroupsArriveInTheItemOrderAndStayInArrivalOrder)
{
    Hand(0, {G(0, {10, 10})});
    Run("miOrderItemsAscending");
    Run("miOrderItemsBySize");
    Run("miOrderGroupsByCount");
    TGroupItems* big = G(0, {900, 50, 400, 7});
    TGroupItems* small = G(0, {20, 10});
    Hand(0, {big, small});
    ASSERT_EQ(Rows().size(), 3u);
    EXPECT_EQ(Rows()[1], big);
    EXPECT_EQ(Rows()[2], small);
    std::vector<std::uint64_t> sizes;
    for (const TScanItem* item : Cards(2))
        sizes.push_back(item->size);
    EXPECT_EQ(sizes, (std::vector<std::uint64_t>{7, 50, 400, 900}));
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
    EXPECT_EQ(scan->ItemOrder(), 0);
    EXPECT_EQ(scan->GroupOrder(), -4);
    EXPECT_EQ(Rows(), (std::vector<TGroupItems*>{a, b}));
    // A group key while it runs sorts, the mark stays.
    key(Qt::Key_S, ctrl | shift);
    EXPECT_EQ(scan->GroupOrder(), -3);
    EXPECT_EQ(Rows(), (std::vector<TGroupItems*>{b, a}));
    EXPECT_EQ(Checked("miOrderGroups"), std::vector<std::string>{"miOrderGroupsDescending"});
    key(Qt::Key_X, ctrl | shift);
    EXPECT_EQ(Rows(), (std::vector<TGroupItems*>{a, b}));

    Finish();
    key(Qt::Key_Plus, ctrl | Qt::KeypadModifier);
    key(Qt::Key_Y, ctrl | shift);
    EXPECT_EQ(scan->ItemOrder(), 4);
    EXPECT_EQ(scan->GroupOrder(), -3);
    EXPECT_EQ(Rows(), (std::vector<TGroupItems*>{b, a}));
    EXPECT_EQ(Cards(2)[0]->size, 10u);
    EXPECT_EQ(Checked("miOrderItems"), (std::vector<std::string>{"miOrderItemsBySize", "miOrderItemsAscending"}));
    EXPECT_EQ(Checked("miOrderGroups"),
              (std::vector<std::string>{"miOrderGroupsByMasterSize", "miOrderGroupsDescending"}));
    key(Qt::Key_Minus, ctrl | Qt::KeypadModifier);
    EXPECT_EQ(scan->ItemOrder(), -4);
    EXPECT_EQ(Cards(2)[0]->size, 90u);
    key(Qt::Key_X, ctrl);
    EXPECT_EQ(scan->ItemOrder(), 0);
    EXPECT_EQ(Cards(2)[0]->size, 10u);
    key(Qt::Key_K, ctrl);
    EXPECT_EQ(scan->ItemOrder(), -2);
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
    TScanGridMenu& menu = *page->Menu;

    // The group with the largest master first: descending by default.
    QTest::keyClick(page, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(masters(), (std::vector<std::uint64_t>{6000, 5000, 4000, 3000, 2000}));
    EXPECT_TRUE(menu.Find("miOrderGroupsByMasterSize")->isChecked());
    QTest::keyClick(page, Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier | Qt::KeypadModifier);
    EXPECT_EQ(masters(), (std::vector<std::uint64_t>{2000, 3000, 4000, 5000, 6000}));
    EXPECT_TRUE(menu.Find("miOrderGroupsAscending")->isChecked());
    EXPECT_FALSE(menu.Find("miOrderGroupsDescending")->isChecked());

    // A right-click on a file, then Order > Duplicates > "By file name".
    const QPoint at = page->CellRect(2, 3).center();
    QTest::mouseClick(page->viewport(), Qt::RightButton, {}, at);
    QContextMenuEvent context(QContextMenuEvent::Mouse, at, page->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(page->viewport(), &context);
    Pump();
    ASSERT_TRUE(page->pmGrid->isVisible());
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
    choose(page->pmGrid, "miOrder");
    ASSERT_TRUE(testutil::ProcessEventsUntil([&] { return order->isVisible(); }, 5000));
    choose(order, "miOrderItems");
    ASSERT_TRUE(testutil::ProcessEventsUntil([&] { return items->isVisible(); }, 5000));
    choose(items, "miOrderItemsByName");
    EXPECT_FALSE(page->pmGrid->isVisible());
    EXPECT_EQ(search->ItemOrder(), -2);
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
    EXPECT_EQ(search->ItemOrder(), 0);
    EXPECT_NE(all(), byName);
    QTest::keyClick(page, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(all(), byName);
    EXPECT_FALSE(menu.Find("miOrderItemsByName")->isChecked());
}

} // namespace
} // namespace scantest
