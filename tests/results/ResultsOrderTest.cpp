// The orders of a search's results without a widget: the thirteen group
// comparisons with ties keeping their places, a strict weak order on groups
// with and without metadata, groups that arrive in the item order and stay
// in their arrival order, and the directions and choices of the orders.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "results/OrderGroups.h"
#include "results/ResultsFixture.h"
#include "results/ScanGridOrder.h"

namespace scantest {
namespace {

class ResultsOrderTest : public ResultsFixture
{
protected:
    void SetUp() override
    {
        UseTexts();
        ResultsFixture::SetUp();
    }
    // A group of the pool's kind: its files of these sizes (the first the
    // master), named as given (f<n> for the others).
    TGroupItems* G(int kind, const std::vector<std::uint64_t>& sizes, const QStringList& names = {})
    {
        return SizedGroup(*Pool(kind), sizes, names,
                          [this, kind](std::uint64_t size, const QString& name) { return Item(kind, size, false, name); });
    }

    LocaleScope locale;
};

TEST_F(ResultsOrderTest, EachGroupOrderComparesItsKeyInItsDirection)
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

TEST_F(ResultsOrderTest, EqualKeysKeepTheirPlacesInBothDirections)
{
    // Equal keys under every order below, whatever the files' keys and ids.
    TGroupItems* a = G(0, {5, 5});
    TGroupItems* b = G(0, {5, 5});
    TGroupItems* c = G(0, {5, 5});
    a->items[0]->row.keyLo = 0xF0;
    b->items[0]->row.keyLo = 0x0F;
    c->items[0]->row.keyLo = std::uint64_t(1) << 63;
    a->GroupId = 2;
    b->GroupId = 0;
    c->GroupId = 1;
    a->Place = -3;
    b->Place = 0;
    c->Place = 7;
    for (std::int32_t order : {1, -1, 3, -3, 6, -6, 7, -7, 13, -13}) {
        SCOPED_TRACE(order);
        const TGroupOrder by(order);
        EXPECT_LT(by.Compare(a, b), 0);
        EXPECT_LT(by.Compare(b, c), 0);
        EXPECT_GT(by.Compare(c, a), 0);
        std::vector<TGroupItems*> list{c, a, b};
        EXPECT_EQ(by.Sort(list), (std::vector<std::size_t>{1, 2, 0}));
        EXPECT_EQ(list, (std::vector<TGroupItems*>{a, b, c}));
    }
    EXPECT_EQ(TGroupOrder(0).Compare(a, b), 0);
    EXPECT_EQ(TGroupOrder(14).Compare(a, b), 0);
}

// Groups with and without metadata records, of every media kind: each
// order sorts them into a list that its comparison finds in order.
TEST_F(ResultsOrderTest, GroupsWithMissingRecordsAndMixedKindsSortIntoOrder)
{
    std::mt19937 random(20261213);
    std::vector<TGroupItems*> groups;
    const QString titles[] = {QStringLiteral("Alpha"), QStringLiteral("beta"), QString(), QStringLiteral("Zulu")};
    for (int i = 0; i < 10000; ++i) {
        const int kind = int(random() % 4);
        TGroupItems* group = G(kind, {1 + random() % 50, 1 + random() % 50});
        group->GroupId = i;
        group->Place = i;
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

TEST_F(ResultsOrderTest, NewGroupsArriveInTheItemOrderAndStayInArrivalOrder)
{
    Hand(0, {G(0, {10, 10})});
    // Files by size, ascending; groups by count, descending: each sorts at once.
    results->SetItemOrder(4);
    results->SortItemsOfGroups();
    results->SetGroupOrder(-1);
    results->SortGroups();
    TGroupItems* big = G(0, {900, 50, 400, 7});
    TGroupItems* small = G(0, {20, 10});
    Hand(0, {big, small});
    ASSERT_EQ(results->Groups().size(), 3u);
    EXPECT_EQ(GroupAt(2), big);
    EXPECT_EQ(GroupAt(3), small);
    std::vector<std::uint64_t> sizes;
    for (const TScanItem* item : big->items)
        sizes.push_back(item->size);
    EXPECT_EQ(sizes, (std::vector<std::uint64_t>{7, 50, 400, 900}));
}

// The user's commands on the group order, step by step on four groups of
// identical files that came by volume (20, 10, 4, 3 bytes): every group
// ties on the media type. A direction turns the order seen around while no
// key is chosen, sorts by the key once one is; ties keep their places; a
// choice while the search runs sorts without becoming the order.
TEST_F(ResultsOrderTest, ADirectionAppliesToTheOrderTheGroupsAreSeenIn)
{
    TGroupItems* a = G(0, {20, 20});
    TGroupItems* b = G(0, {10, 5, 5});
    TGroupItems* c = G(0, {4, 4});
    TGroupItems* d = G(0, {3, 1, 1, 1});
    Hand(0, {a, b, c, d});
    using TRows = std::vector<TGroupItems*>;
    struct sStep
    {
        const char* name;
        std::function<void()> command;
        TRows rows;
        std::int32_t code; // the group order shown, its sign the direction
        bool ascending;
    };
    const sStep steps[] = {
        {"as they came", [] {}, {a, b, c, d}, 0, false},
        {"by count while the search runs", [this] { results->OrderGroupsBy(1); }, {d, b, a, c}, 0, false},
        {"ascending, no key shown: turned around", [this] { results->SetGroupOrderDirection(true); }, {c, a, b, d}, 0,
         true},
        {"ascending again: nothing", [this] { results->SetGroupOrderDirection(true); }, {c, a, b, d}, 0, true},
        {"descending: back", [this] { results->SetGroupOrderDirection(false); }, {d, b, a, c}, 0, false},
        {"the search ends", [this] { scan->SetScanStatus(eSStatus::Ended); }, {d, b, a, c}, 0, false},
        {"by media type: every group ties", [this] { results->OrderGroupsBy(4); }, {d, b, a, c}, -4, false},
        {"ascending by media type: ties stay", [this] { results->SetGroupOrderDirection(true); }, {d, b, a, c}, 4,
         true},
        {"by volume, ascending", [this] { results->OrderGroupsBy(2); }, {d, c, b, a}, 2, true},
        {"turned around, then by count: descending now, a before c as they stood",
         [this] {
             results->ReverseGroupList();
             results->OrderGroupsBy(1);
         },
         {d, b, a, c}, -1, false},
        {"ascending: ties keep their places", [this] { results->SetGroupOrderDirection(true); }, {a, c, b, d}, 1,
         true},
        {"turned around: the direction with it", [this] { results->ReverseGroupList(); }, {d, b, c, a}, -1, false},
        {"descending again: as it stands", [this] { results->SetGroupOrderDirection(false); }, {d, b, c, a}, -1,
         false},
    };
    for (const sStep& step : steps) {
        SCOPED_TRACE(step.name);
        step.command();
        EXPECT_EQ(results->Groups(), step.rows);
        EXPECT_EQ(results->GroupOrderCode(), step.code);
        EXPECT_EQ(results->GroupOrderAscending(), step.ascending);
    }
}

// A hidden group comes back where the order puts it, its ties by place.
TEST_F(ResultsOrderTest, GroupsShownAgainTakeTheirPlacesInTheOrder)
{
    TGroupItems* a = G(0, {5, 5});
    TGroupItems* b = G(0, {7, 7, 7});
    TGroupItems* c = G(1, {6, 6});
    TGroupItems* d = G(0, {8, 8});
    Hand(0, {a, b});
    Hand(1, {c});
    Hand(0, {d});
    scan->SetScanStatus(eSStatus::Ended);
    results->OrderGroupsBy(1);
    ASSERT_EQ(results->Groups(), (std::vector<TGroupItems*>{b, a, c, d}));
    results->FilterGroupsByKind(1, true, 0);
    results->ReverseGroupList();
    EXPECT_EQ(results->Groups(), (std::vector<TGroupItems*>{d, a, b}));
    results->FilterGroupsByKind(1, false, 0);
    EXPECT_EQ(results->Groups(), (std::vector<TGroupItems*>{d, c, a, b}));
    EXPECT_EQ(results->GroupOrderCode(), 1);
}

} // namespace
} // namespace scantest
