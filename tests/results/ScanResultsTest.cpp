// The results of a search without any widget: the groups a search hands
// over, the selection commands with hidden, deleted and faulty files about,
// the orders the end-of-scan automation sets, and the exports, all on a real
// search over fake pools that the results observe.

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "common/FileCheckWait.h"
#include "common/ScanFakes.h"
#include "media/IdCards.h"
#include "results/ScanResults.h"
#include "scan/GroupItems.h"
#include "scan/GroupPool.h"
#include "scan/Scan.h"
#include "scan/ScanItem.h"

namespace scantest {
namespace {

// A file by its group's place (from 1) and its index in the group's list.
using Id = std::pair<int, int>;
using Ids = std::vector<Id>;

// Three groups of identical files handed to a search that the results
// observe: group 1 four files (the second in subgroup 3), group 2 three
// with its master hidden, group 3 four with the second deleted and the
// third in fault. Every file's cache row records a size of its own beyond
// 32 bits; the files of group 3 lie in /e/sub.
class ScanResultsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        sCriteria criteria;
        criteria.Mode = 0;
        criteria.bSameContent = true;
        criteria.CalculateConstants();
        sScanServices services = TestServices();
        services.poolFactory = FakePoolFactory(&journal, {5, 5, 0, 0});
        scan = std::make_unique<TScan>(services, sScanParams(), criteria, QStringList(), false);
        results = std::make_unique<TScanResults>(scan.get());
        scan->AddObserver(results.get());
        // As the page and the driver do: the search numbers by their filters.
        scan->SetResults(results.get());
        Hand({Group(4, QStringLiteral("/d")), Group(3, QStringLiteral("/d")), Group(4, QStringLiteral("/e/sub"))});
        for (int g = 1; g <= 3; ++g)
            for (int i = 0; i < GroupAt(g)->Count(); ++i)
                File({g, i})->SetRowTimes(std::int64_t(Size({g, i})), File({g, i})->RowWriteTime());
        StateOf(File({1, 1})).highlightSubgroup = 3;
        StateOf(File({2, 0})).hidden = 1;
        StateOf(File({3, 1})).fileState = 3;
        StateOf(File({3, 2})).fileState = 1;
    }

    TGroupItems* Group(int count, const QString& folder)
    {
        TGroupPool* pool = scan->Pools()[0].get();
        if (device == nullptr)
            device = pool->AddDevicePool(QStringLiteral("d"), 1, false);
        TGroupItems* group = pool->NewGroup(Item(folder), Item(folder));
        for (int i = 2; i < count; ++i)
            group->AddItem(Item(folder));
        return group;
    }
    TScanItem* Item(const QString& folder)
    {
        data.push_back(std::make_unique<WIN32_FIND_DATAW>());
        data.back()->nFileSizeLow = 100;
        const QString name = QStringLiteral("f%1").arg(data.size());
        std::memcpy(data.back()->cFileName, name.utf16(), std::size_t(name.size()) * 2);
        sFoundFile found;
        found.folder = folder;
        found.findData = data.back().get();
        return device->AddNewItem(found, true);
    }
    void Hand(const std::vector<TGroupItems*>& groups)
    {
        auto record = std::make_unique<sNewGroups>();
        record->Init(0);
        for (TGroupItems* group : groups)
            record->AddGroup(group);
        scan->QueueNewGroups(std::move(record));
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
    }
    // The state the results keep of the item (given now when none).
    sItemState& StateOf(const TScanItem* item) const { return results->GiveState(const_cast<TScanItem*>(item)); }
    const TItemStates& States() const { return results->States(); }
    TGroupItems* GroupAt(int g) const { return results->Groups()[std::size_t(g - 1)]; }
    TScanItem* File(Id id) const { return (*GroupAt(id.first))[id.second]; }
    static std::uint64_t Size(Id id)
    {
        return 3'000'000'000ULL * std::uint64_t(id.first) + 7ULL * std::uint64_t(id.second + 1);
    }
    Ids Selected() const
    {
        Ids ids;
        for (TScanItem* item : results->SelectedItems()) {
            const auto* group = static_cast<const TGroupItems*>(item->display->group);
            const auto g = std::find(results->Groups().begin(), results->Groups().end(), group) - results->Groups().begin();
            const auto i = std::find(group->items.begin(), group->items.end(), item) - group->items.begin();
            ids.emplace_back(int(g) + 1, int(i));
        }
        return ids;
    }
    std::uint64_t SizeOf(const Ids& ids) const
    {
        std::uint64_t size = 0;
        for (const Id& id : ids)
            size += Size(id);
        return size;
    }

    std::vector<std::string> journal;
    std::unique_ptr<TScan> scan;
    std::unique_ptr<TScanResults> results;
    TGroopPoolDevice* device = nullptr;
    std::vector<std::unique_ptr<WIN32_FIND_DATAW>> data;
};

TEST_F(ScanResultsTest, TheSearchsGroupsAreListedAndNumbered)
{
    ASSERT_EQ(results->Groups().size(), 3u);
    EXPECT_TRUE(results->HiddenGroups().empty());
    for (int g = 1; g <= 3; ++g)
        EXPECT_EQ(GroupAt(g)->GroupId, g - 1);
}

// The view filters by media kind: which kinds of group each filter value
// hides (the plain files' bits apart, any bit for a media kind), and only
// the groups of its own kind.
TEST_F(ScanResultsTest, EachKindsFilterHidesItsGroupsByTheirKind)
{
    struct sFilterCase
    {
        const char* name;
        std::int32_t mediaKind; // of the filter set and of the group's pool
        std::int32_t filter;
        std::int32_t groupKind; // 0 groups of a search, 1 single items, 2 duplicate folders
        bool filtered;
    };
    const sFilterCase cases[] = {
        {"files: the folders' bit leaves the files shown", 0, 2, 0, false},
        {"files: the folders' bit hides the folders", 0, 2, 2, true},
        {"files: the folders' bit leaves the single items", 0, 2, 1, false},
        {"files: the files' bit hides the files", 0, 1, 0, true},
        {"files: the files' bit leaves the folders", 0, 1, 2, false},
        {"files: both bits hide both", 0, 3, 0, true},
        {"files: both bits leave the single items", 0, 3, 1, false},
        {"images: any bit hides single items too", 1, 3, 1, true},
        {"videos: bit 1 hides their groups", 2, 1, 0, true},
        {"audio: bit 2 hides their groups", 3, 2, 0, true},
        {"audio: no filter", 3, 0, 0, false},
    };
    for (const sFilterCase& c : cases) {
        SCOPED_TRACE(c.name);
        TScanResults view(nullptr);
        view.SetDisplayFilter(c.mediaKind, c.filter);
        const TGroupItems group(scan->Pools()[std::size_t(c.mediaKind)].get(), c.groupKind);
        EXPECT_EQ(view.IsFilteredOut(group), c.filtered);
        EXPECT_EQ(view.IsHidden(group), c.filtered);
        // Another kind's filter leaves the group alone.
        TScanResults other(nullptr);
        other.SetDisplayFilter((c.mediaKind + 1) % 4, 3);
        EXPECT_FALSE(other.IsFilteredOut(group));
    }
    // A group of no pool is never filtered; one the user hid is hidden.
    TScanResults all(nullptr);
    for (int kind = 0; kind < 4; ++kind)
        all.SetDisplayFilter(kind, 3);
    TGroupItems loose(nullptr, 0);
    EXPECT_FALSE(all.IsFilteredOut(loose));
    loose.Hidden = true;
    EXPECT_TRUE(all.IsHidden(loose));
}

// A group its kind's filter hides when the search places it is counted but
// not numbered; it takes the next number when its kind comes back, and the
// groups shown before keep theirs. What counts is the filter at placement:
// a group placed shown keeps its number though it arrives filtered.
TEST_F(ScanResultsTest, AGroupPlacedFilteredIsNumberedWhenItIsShown)
{
    // Without a group order the groups that come back take their places.
    results->SetGroupOrder(0);
    ASSERT_EQ(scan->Results(), results.get());
    ASSERT_EQ(scan->Counts().NextGroupId, 3);
    results->FilterGroupsByKind(0, true, 0);
    EXPECT_EQ(results->DisplayFilter(0), 1);
    EXPECT_TRUE(results->Groups().empty());
    ASSERT_EQ(results->HiddenGroups().size(), 3u);

    TGroupItems* late = Group(2, QStringLiteral("/f"));
    Hand({late});
    EXPECT_EQ(late->GroupId, -1);
    EXPECT_TRUE(late->Placed);
    EXPECT_EQ(scan->Counts().GroupCount, 4);
    EXPECT_EQ(scan->Counts().NextGroupId, 3);
    EXPECT_EQ(results->HiddenGroups().back(), late);

    EXPECT_TRUE(results->FilterGroupsByKind(0, false, 0));
    EXPECT_EQ(results->DisplayFilter(0), 0);
    ASSERT_EQ(results->Groups().size(), 4u);
    EXPECT_EQ(results->Groups().back(), late);
    std::vector<std::int32_t> ids;
    for (const TGroupItems* group : results->Groups())
        ids.push_back(group->GroupId);
    EXPECT_EQ(ids, (std::vector<std::int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(scan->Counts().NextGroupId, 4);

    // Placed shown, filtered before the results hear of it: numbered, listed hidden.
    auto record = std::make_unique<sNewGroups>();
    record->Init(0);
    TGroupItems* early = Group(2, QStringLiteral("/g"));
    record->AddGroup(early);
    scan->QueueNewGroups(std::move(record));
    results->SetDisplayFilter(0, 1);
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(early->GroupId, 4);
    EXPECT_EQ(results->HiddenGroups().back(), early);

    // Results that go are no longer asked.
    results.reset();
    EXPECT_EQ(scan->Results(), nullptr);
}

// A file takes its record when the view first needs it, not when listed;
// each record is its own, found from the item alone, and stays where it is
// while thousands more are given (the grid's threads hold them meanwhile); a
// file given a record by results of another table reads as unlisted rather
// than as another file.
TEST_F(ScanResultsTest, EachFileKeepsOneRecordThatNeverMoves)
{
    // Listing gave no record: only the four files whose state was written
    // (a subgroup, a hiding, a deletion, a fault) hold one.
    const std::set<const TScanItem*> written = {File({1, 1}), File({2, 0}), File({3, 1}), File({3, 2})};
    EXPECT_EQ(results->States().Count(), 4u);
    std::vector<std::pair<TScanItem*, sItemState*>> before;
    for (int g = 1; g <= 3; ++g)
        for (TScanItem* item : GroupAt(g)->items) {
            EXPECT_EQ(results->States().Find(item) != nullptr, written.contains(item));
            sItemState* state = &results->GiveState(item);
            EXPECT_EQ(state->item, item);
            EXPECT_EQ(&results->GiveState(item), state);
            before.emplace_back(item, state);
        }
    EXPECT_EQ(results->States().Count(), 11u);

    // No paint cache until one is asked for; then the caches of its chunk
    // (the first 1,024 slots) all at once.
    EXPECT_EQ(results->States().FindCache(File({1, 0})), nullptr);
    sItemCache& cache = results->GiveCache(File({1, 0}));
    EXPECT_EQ(results->States().FindCache(File({1, 0})), &cache);
    EXPECT_EQ(&results->GiveCache(File({1, 0})), &cache);
    EXPECT_NE(results->States().FindCache(File({3, 2})), nullptr);

    // Past the first chunks (1,024 and 2,048 records): every slot its own.
    // A file whose card has no thumbnail starts its cache with the thumbnail
    // judged, whether its slot is given into a chunk of caches made already
    // (the first of the large group) or its chunk's caches are made later
    // (the last).
    ExtIdCard noThumbnail{};
    noThumbnail.CodecThumb = ccNoThumbnail;
    TScanItem* loose = Item(QStringLiteral("/f"));
    loose->SetCard(&noThumbnail);
    TGroupItems* large = Group(4000, QStringLiteral("/f"));
    large->items.front()->SetCard(&noThumbnail);
    large->AddItem(loose);
    Hand({large});
    EXPECT_EQ(results->States().Count(), 11u);
    for (TScanItem* item : large->items)
        results->GiveState(item);
    ASSERT_EQ(results->States().Count(), 11u + 4001u);
    std::set<const sItemState*> seen;
    for (const auto& [item, state] : before) {
        EXPECT_EQ(results->States().Find(item), state);
        seen.insert(state);
    }
    for (std::size_t i = 0; i < large->items.size(); ++i) {
        TScanItem* item = large->items[i];
        const sItemState* state = results->States().Find(item);
        ASSERT_NE(state, nullptr);
        EXPECT_EQ(state->item, item);
        // Slots 12 to 1,024 lie in the chunk whose caches exist.
        EXPECT_EQ(results->States().FindCache(item) != nullptr, i + 12 <= 1024) << i;
        seen.insert(state);
    }
    EXPECT_EQ(seen.size(), 11u + 4001u);
    EXPECT_EQ(results->GiveCache(loose).thumbState, 3);
    EXPECT_EQ(results->States().FindCache(large->items.front())->thumbState, 3);
    EXPECT_EQ(results->States().FindCache(large->items[1])->thumbState, 0);
    EXPECT_EQ(results->States().FindCache(large->items[large->items.size() - 2])->thumbState, 0);
    EXPECT_EQ(results->States().FindCache(large->items[2000]), nullptr); // slot 2,012: the second chunk

    // Results made later over the same files.
    TScanResults later(scan.get());
    EXPECT_EQ(later.States().Find(File({1, 0})), nullptr);
    sItemState& taken = later.GiveState(File({1, 0}));
    EXPECT_EQ(taken.item, File({1, 0}));
    EXPECT_EQ(later.States().Find(File({1, 0})), &taken);
    const sItemState* former = results->States().Find(File({1, 0}));
    EXPECT_TRUE(former == nullptr || former->item == File({1, 0}));
}

TEST_F(ScanResultsTest, OnlyAWrittenStateGivesAFileItsRecord)
{
    // Reads of every kind leave the files without a state as they are:
    // their group's figures, whether it is hidden, its selected files, the
    // marks a highlight clears.
    for (int g = 1; g <= 3; ++g) {
        EXPECT_EQ(results->States().GetStats(*GroupAt(g)).Items, GroupAt(g)->Count());
        EXPECT_FALSE(results->IsHidden(*GroupAt(g)));
        EXPECT_EQ(results->States().NextSelectedIndex(*GroupAt(g), 0), -1);
    }
    results->Highlight(0, 0);
    EXPECT_EQ(results->States().Highlight(File({1, 1})), 0x7FFF);
    EXPECT_EQ(results->States().Count(), 4u);
    // The selection gives a record to each file it takes that had none
    // (1.1 and 3.2 had theirs); clearing it keeps them, fresh again.
    results->SelectAllExceptMaster();
    EXPECT_EQ(Selected(), (Ids{{1, 1}, {1, 2}, {1, 3}, {2, 2}, {3, 2}, {3, 3}}));
    EXPECT_EQ(results->States().Count(), 8u);
    results->UnselectAll();
    EXPECT_EQ(results->States().Count(), 8u);
    for (int g = 1; g <= 3; ++g)
        for (const TScanItem* item : GroupAt(g)->items)
            EXPECT_FALSE(results->States().IsSelected(item));
}

struct sCommandCase
{
    const char* name;
    Ids before;
    std::function<void(TScanResults&)> command;
    Ids selected;
};

TEST_F(ScanResultsTest, EachSelectionCommandKeepsFlagsListAndSizeTogether)
{
    const sCommandCase cases[] = {
        {"All: present and faulty visible files",
         {{1, 1}},
         [](TScanResults& r) { r.SelectAll(); },
         {{1, 0}, {1, 1}, {1, 2}, {1, 3}, {2, 1}, {2, 2}, {3, 0}, {3, 2}, {3, 3}}},
        {"All but the first visible file of each group: a hidden master leaves its follower out",
         {},
         [](TScanResults& r) { r.SelectAllExceptMaster(); },
         {{1, 1}, {1, 2}, {1, 3}, {2, 2}, {3, 2}, {3, 3}}},
        {"Entire groups of the selected files", {{2, 2}}, [](TScanResults& r) { r.SelectEntireGroups(); },
         {{2, 2}, {2, 1}}},
        {"In fault", {{1, 1}}, [](TScanResults& r) { r.SelectInFault(); }, {{3, 2}}},
        {"Colour 3 joins", {{3, 3}}, [](TScanResults& r) { r.SelectHighlighted(3); }, {{3, 3}, {1, 1}}},
        {"A colour outside the palette: nothing", {}, [](TScanResults& r) { r.SelectHighlighted(12); }, {}},
        {"Column 2 toggled: the deleted file is not selected", {{1, 1}},
         [](TScanResults& r) { r.ReverseColumn(1); }, {{2, 2}}},
        {"Everything toggled", {{1, 1}, {3, 0}}, [](TScanResults& r) { r.ReverseSelection(); },
         {{1, 0}, {1, 2}, {1, 3}, {2, 1}, {2, 2}, {3, 2}, {3, 3}}},
        {"A folder without its subfolders", {}, [](TScanResults& r) { r.SelectItemsInFolder(QStringLiteral("/e/"), false); },
         {}},
        {"A folder with its subfolders", {}, [](TScanResults& r) { r.SelectItemsInFolder(QStringLiteral("/e/"), true); },
         {{3, 0}, {3, 2}, {3, 3}}},
        {"An empty folder text names none", {}, [](TScanResults& r) { r.SelectItemsInFolder(QString(), true); }, {}},
        {"Unselect all", {{1, 1}, {3, 2}}, [](TScanResults& r) { r.UnselectAll(); }, {}},
    };
    for (const sCommandCase& c : cases) {
        SCOPED_TRACE(c.name);
        results->UnselectAll();
        for (const Id& id : c.before)
            results->SelectItem(File(id));
        c.command(*results);
        EXPECT_EQ(Selected(), c.selected);
        EXPECT_EQ(results->SelectedSize(), SizeOf(c.selected));
        for (int g = 1; g <= 3; ++g)
            for (int i = 0; i < GroupAt(g)->Count(); ++i) {
                const bool in = std::find(c.selected.begin(), c.selected.end(), Id{g, i}) != c.selected.end();
                EXPECT_EQ(StateOf(File({g, i})).selected != 0, in) << g << "." << i;
            }
    }
}

TEST_F(ScanResultsTest, ClearingTheSelectionTellsTheViewAndForgetsTheNavigationItem)
{
    struct CountingView : IResultsView
    {
        void OnSelectionChanged() override { ++told; }
        int told = 0;
    } view;
    results->AddView(&view);
    int& told = view.told;
    results->SelectItem(File({1, 0}));
    results->Commit();
    told = 0;
    results->SetNavItem(File({1, 0}));
    results->SelectAllExceptMaster();
    EXPECT_EQ(told, 1);
    EXPECT_EQ(results->NavItem(), nullptr);
    EXPECT_EQ(Selected(), (Ids{{1, 1}, {1, 2}, {1, 3}, {2, 2}, {3, 2}, {3, 3}}));
}

TEST_F(ScanResultsTest, AnItemOrderSortsTheFilesAndMovesTheMastersVolume)
{
    // By size, descending: the largest cache row of each group comes first.
    for (int g = 1; g <= 3; ++g)
        for (int i = 0; i < GroupAt(g)->Count(); ++i)
            File({g, i})->size = Size({g, i});
    const std::uint64_t before = scan->Counts().MasterVolume;
    TScanItem* last = File({1, 3});
    ASSERT_TRUE(results->SetItemOrderAndSort(4, false));
    EXPECT_EQ(results->ItemOrderCode(), -4);
    EXPECT_EQ(File({1, 0}), last);
    EXPECT_EQ(scan->Counts().MasterVolume - before, (Size({1, 3}) - Size({1, 0})) + (Size({2, 2}) - Size({2, 0}))
                                                        + (Size({3, 3}) - Size({3, 0})));
    // Without an order nothing is sorted.
    results->SetItemOrder(0);
    EXPECT_FALSE(results->SortItemsOfGroups());
}

TEST_F(ScanResultsTest, ExportsTheSelectionWithoutAnyWindow)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    results->SelectItem(File({1, 1}));
    results->SelectItem(File({3, 2}));
    sResultsOptions separated = results->Options();
    separated.CsvSeparatorText = QStringLiteral(";");
    results->SetOptions(separated);
    const QString path = dir.filePath(QStringLiteral("out.csv"));
    ASSERT_TRUE(results->ExportSelection(eExportFormat::CSV, path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2),
                                            (bytes.size() - 2) / 2);
    // The header, then one line for each selected file, the separator as typed.
    EXPECT_EQ(text.count(QStringLiteral("\r\n")), 3) << text.toStdString();
    EXPECT_TRUE(text.contains(u';' + File({1, 1})->name.ToString() + u';')) << text.toStdString();
    EXPECT_TRUE(text.contains(u';' + File({3, 2})->name.ToString() + u';')) << text.toStdString();
    EXPECT_FALSE(text.contains(u';' + File({1, 0})->name.ToString() + u';'));
    // A folder that does not exist: false, nothing written.
    EXPECT_FALSE(results->ExportSelection(eExportFormat::JSON, dir.filePath(QStringLiteral("no/out.json"))));
}

// The selection assistant's rules over the three groups (the master of
// group 2 hidden, the second file of group 3 deleted, its third in fault).
// A group never loses its last unselected present file: the first of them
// in its order stays, and the hidden master counts among them.
struct sRulesCase
{
    const char* name;
    Ids before;
    std::function<void(sSelectionRules&)> set;
    bool select;
    bool add;
    Ids selected;
};

TEST_F(ScanResultsTest, TheAssistantsRulesSelectAndUnselectTheFilesThatMeetThem)
{
    // Masks of the names of the files.
    const auto names = [this](Ids ids) {
        return [this, ids](sSelectionRules& r) {
            r.name = true;
            QStringList masks;
            for (const Id& id : ids)
                masks.push_back(File(id)->name.ToString());
            r.nameMasks = masks.join(u'|');
        };
    };
    const auto folder = [](const char* text, bool subfolders, bool reverse, bool keepTree = false) {
        return [=](sSelectionRules& r) {
            r.folder = true;
            r.folderText = QString::fromLatin1(text);
            r.includeSubDirs = subfolders;
            r.folderInv = reverse;
            r.keepTree = keepTree;
        };
    };
    const sRulesCase cases[] = {
        {"Name masks", {}, names({{1, 1}, {1, 2}}), true, false, {{1, 1}, {1, 2}}},
        {"A whole group's files: its first stays", {}, folder("/d/", false, false), true, false,
         {{1, 1}, {1, 2}, {1, 3}, {2, 1}, {2, 2}}},
        {"A hidden file is never picked", {}, names({{2, 0}, {2, 1}}), true, false, {{2, 1}}},
        {"A deleted file is never picked; one in fault is", {}, names({{3, 1}, {3, 2}}), true, false, {{3, 2}}},
        {"The folder reversed", {}, folder("/d", false, true), true, false, {{3, 2}, {3, 3}}},
        {"A folder without its subfolders", {}, folder("/e", false, false), true, false, {}},
        {"A folder with its subfolders", {}, folder("/e", true, false), true, false, {{3, 2}, {3, 3}}},
        {"Folder masks level by level", {}, folder("/e/s*", false, false, true), true, false, {{3, 2}, {3, 3}}},
        {"No criterion picks nothing", {{1, 1}}, [](sSelectionRules&) {}, true, false, {}},
        {"Adding keeps the selection", {{1, 1}}, names({{2, 1}}), true, true, {{1, 1}, {2, 1}}},
        {"Selecting anew empties it first", {{1, 1}}, names({{2, 1}}), true, false, {{2, 1}}},
        {"Unselect takes the files out", {{1, 1}, {1, 2}, {2, 1}}, names({{1, 1}, {1, 2}}), false, false, {{2, 1}}},
        {"The size reversed", {}, [](sSelectionRules& r) {
             r.size = true;
             r.minSize = 0;
             r.maxSize = 99;
             r.sizeInv = true;
         },
         true, false, {{1, 1}, {1, 2}, {1, 3}, {2, 1}, {2, 2}, {3, 2}, {3, 3}}},
    };
    for (const sRulesCase& c : cases) {
        SCOPED_TRACE(c.name);
        results->UnselectAll();
        for (const Id& id : c.before)
            results->SelectItem(File(id));
        sSelectionRules rules;
        c.set(rules);
        results->ApplySelectionRules(rules, c.select, c.add);
        EXPECT_EQ(Selected(), c.selected);
        EXPECT_EQ(results->SelectedSize(), SizeOf(c.selected));
    }
}

TEST_F(ScanResultsTest, LocateFindsAShownFileByItsPath)
{
    const QString path = File({1, 2})->GetItemPathFilename();
    EXPECT_EQ(results->LocateItem(path, path), File({1, 2}));
    // One trailing "/" goes; the text as typed, then trimmed.
    EXPECT_EQ(results->LocateItem(u' ' + path + u'/', path), File({1, 2}));
    // A hidden file is found but not shown.
    const QString hidden = File({2, 0})->GetItemPathFilename();
    EXPECT_EQ(results->FindItemByPath(hidden), File({2, 0}));
    EXPECT_EQ(results->LocateItem(hidden, hidden), nullptr);
    EXPECT_EQ(results->LocateItem(QStringLiteral("/d/f"), QStringLiteral("/d/f")), nullptr);
    EXPECT_EQ(results->LocateItem(QString(), QString()), nullptr);
}

TEST_F(ScanResultsTest, TheSelectionsColourComesOffItsOneFileAgain)
{
    EXPECT_EQ(results->Highlight(13, 3), TScanResults::eHighlight::Nothing);
    EXPECT_EQ(results->HighlightMode(), 0);
    results->SelectItem(File({1, 0}));
    // A criterion's subgroups first: the colour then replaces them.
    EXPECT_EQ(results->Highlight(4, 0), TScanResults::eHighlight::Applied);
    EXPECT_EQ(results->HighlightMode(), 4);
    EXPECT_EQ(results->Highlight(13, 3), TScanResults::eHighlight::Applied);
    EXPECT_EQ(results->HighlightMode(), 13);
    EXPECT_EQ(StateOf(File({1, 0})).highlightSubgroup, 3);
    EXPECT_EQ(results->Highlight(13, 3), TScanResults::eHighlight::ColourRemoved);
    EXPECT_EQ(StateOf(File({1, 0})).highlightSubgroup, 0x7FFF);
    EXPECT_EQ(results->HighlightMode(), 13);
    // Cleared: the colours are no longer shown, so the same colour is given again.
    EXPECT_EQ(results->Highlight(0, 0), TScanResults::eHighlight::Applied);
    EXPECT_EQ(results->HighlightMode(), 0);
    EXPECT_EQ(results->Highlight(13, 3), TScanResults::eHighlight::Applied);
    EXPECT_EQ(StateOf(File({1, 0})).highlightSubgroup, 3);
}

// What the results tell a view, one line an event.
class RecordingView : public IResultsView
{
public:
    void OnGroupsAdded(const sGroupsAdded& added) override
    {
        static const char* const why[] = {"batch", "inserted", "came back"};
        told.push_back(std::string("added ") + why[int(added.why)] + " " + std::to_string(added.first) + "+"
                       + std::to_string(added.count));
    }
    void OnGroupsRemoved() override { told.emplace_back("removed"); }
    void OnGroupsMoved(const std::vector<std::size_t>& from) override
    {
        std::string line = "moved";
        for (std::size_t place : from)
            line += " " + std::to_string(place);
        told.push_back(line);
    }
    void OnGroupsChanged(std::uint32_t what) override { told.push_back("changed " + std::to_string(what)); }
    void OnSelectionChanged() override
    {
        told.emplace_back("selection");
        if (onSelection)
            onSelection();
    }
    void OnViewSwitched(bool singles) override { told.push_back(singles ? "singles" : "duplicates"); }

    std::vector<std::string> told;
    std::function<void()> onSelection;
};

// Each command tells what it changed once it is done: groups added (why,
// where, how many), removed, moved (each new place's former one), the
// files' changes as one set of bits, the selection once and last; a
// command that changes nothing tells nothing.
TEST_F(ScanResultsTest, EachCommandTellsItsViewsWhatItChanged)
{
    using Lines = std::vector<std::string>;
    struct sCase
    {
        const char* name;
        std::function<void()> before;
        std::function<void()> command;
        Lines expected;
    };
    const auto selectFirstGroup = [this] {
        for (TScanItem* item : GroupAt(1)->items)
            results->SelectItem(item);
    };
    const sCase cases[] = {
        {"select all", {}, [this] { results->SelectAll(); }, {"selection"}},
        {"unselect all", selectFirstGroup, [this] { results->UnselectAll(); }, {"selection"}},
        {"every file but the masters", {}, [this] { results->SelectAllExceptMaster(); }, {"selection"}},
        {"reverse the selection", {}, [this] { results->ReverseSelection(); }, {"selection"}},
        {"the files of a folder", {}, [this] { results->SelectItemsInFolder(QStringLiteral("/e"), true); },
         {"selection"}},
        {"building blocks outside a change wait for Commit", {},
         [this] {
             results->SelectItem(File({1, 0}));
             results->SelectItem(File({1, 1}));
             results->UnselectItem(File({1, 0}));
         },
         {}},
        {"Commit tells them once", {},
         [this] {
             results->SelectItem(File({1, 0}));
             results->SelectItem(File({1, 1}));
             results->Commit();
         },
         {"selection"}},
        {"the assistant's rules", {},
         [this] {
             sSelectionRules rules;
             rules.folder = true;
             rules.folderText = QStringLiteral("/e/sub");
             results->ApplySelectionRules(rules, true, false);
         },
         {"selection"}},
        {"the group order", [this] { results->SetGroupOrder(-1); }, [this] { results->SortGroups(); },
         {"moved 0 2 1"}},
        {"a group order chosen", {}, [this] { results->OrderGroupsBy(1); }, {"moved 0 2 1", "changed 64"}},
        {"the group list reversed", {}, [this] { results->ReverseGroupList(); }, {"moved 2 1 0", "changed 64"}},
        {"a direction without a group order", {}, [this] { results->SetGroupOrderDirection(true); },
         {"moved 2 1 0", "changed 64"}},
        {"the direction already shown", {}, [this] { results->SetGroupOrderDirection(false); }, {"changed 64"}},
        {"an item order", {}, [this] { results->SetItemOrderAndSort(4, false); }, {"changed 72"}},
        {"the files of the groups reversed", {}, [this] { results->ReverseItemsOfGroups(); }, {"changed 72"}},
        {"subgroups", {}, [this] { results->Highlight(1, 0); }, {"changed 4"}},
        {"a colour without a selection", {}, [this] { results->Highlight(13, 2); }, {}},
        {"faults cleared", {}, [this] { results->ClearFaults(); }, {"changed 16"}},
        {"a filter hides", {}, [this] { results->FilterGroupsByKind(0, true, 0); },
         {"removed", "changed 1", "selection"}},
        {"a filter shows, in the group order",
         [this] {
             results->SetGroupOrder(-4);
             results->SortGroups();
             results->FilterGroupsByKind(0, true, 0);
         },
         [this] { results->FilterGroupsByKind(0, false, 0); },
         {"added came back 0+3", "moved 0 1 2", "changed 1", "selection"}},
        {"a filter shows, no order chosen: each group in its place",
         [this] { results->FilterGroupsByKind(0, true, 0); }, [this] { results->FilterGroupsByKind(0, false, 0); },
         {"added came back 0+3", "changed 1", "selection"}},
        {"a filter of another kind", {}, [this] { results->FilterGroupsByKind(2, true, 0); }, {"selection"}},
        {"the groups with a selection hidden", selectFirstGroup, [this] { results->HideGroupsWithSelection(); },
         {"removed", "changed 1", "selection"}},
        {"selected files hidden", [this] { results->SelectItem(File({1, 1})); },
         [this] { results->HideSelectedDuplicates(); }, {"changed 1", "selection"}},
        {"every hidden file shown, in the group order",
         [this] {
             results->SetGroupOrder(-4);
             results->SortGroups();
         },
         [this] { results->ShowAllHidden(); },
         {"added came back 0+0", "moved 0 1 2", "changed 1"}},
        {"nothing hidden to show", [this] { results->ShowAllHidden(); }, [this] { results->ShowAllHidden(); }, {}},
        {"no completed group", {}, [this] { results->HideCompletedGroups(true); }, {}},
        {"completed groups back, in the group order",
         [this] {
             results->SetGroupOrder(-4);
             results->SortGroups();
             for (TScanItem* item : GroupAt(1)->items)
                 StateOf(item).fileState = 3;
             results->HideCompletedGroups(true);
         },
         [this] { results->HideCompletedGroups(false); }, {"added came back 0+1", "moved 0 1 2", "changed 1"}},
        {"the files looked for, none counted as deleted", {}, [this] { testutil::CheckFilesAndWait(*results, 1); }, {}},
        {"missing files counted as deleted", {}, [this] { testutil::CheckFilesAndWait(*results, 3); }, {"changed 2"}},
        {"the unique files", {}, [this] { results->ShowSingleItems(true); }, {"singles"}},
        {"a batch", {},
         [this] { Hand({Group(2, QStringLiteral("/f"))}); }, {"added batch 3+1"}},
        {"the duplicate folders", {},
         [this] { results->InsertGroups({Group(2, QStringLiteral("/f")), Group(2, QStringLiteral("/g"))}); },
         {"added inserted 0+2"}},
        {"commands inside one change", {},
         [this] {
             TScanResults::TChange change(*results);
             results->SelectAll();
             results->ReverseGroupList();
             results->ClearFaults();
             results->SetItemOrderAndSort(2, true);
             results->SelectInFault();
         },
         {"moved 2 1 0", "changed 88", "selection"}},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        results.reset();
        scan.reset();
        device = nullptr;
        SetUp();
        RecordingView view;
        results->AddView(&view);
        if (c.before)
            c.before();
        results->Commit();
        view.told.clear();
        c.command();
        EXPECT_EQ(view.told, c.expected);
    }
}

// A view's handler that runs a command is told its events after the current
// one reached every view; a view that leaves, or goes, is told nothing more,
// and results that go first leave their views free.
TEST_F(ScanResultsTest, ViewsAreToldInTurnAndMayLeaveOrGo)
{
    RecordingView first;
    RecordingView second;
    results->AddView(&first);
    results->AddView(&second);
    first.onSelection = [&] {
        first.onSelection = nullptr;
        results->ClearFaults();
    };
    results->SelectAll();
    EXPECT_EQ(second.told, (std::vector<std::string>{"selection", "changed 16"}));

    second.told.clear();
    first.onSelection = [&] { results->RemoveView(&second); };
    results->SelectAll();
    EXPECT_EQ(first.told.back(), "selection");
    EXPECT_TRUE(second.told.empty());
    {
        RecordingView gone;
        results->AddView(&gone);
    }
    first.onSelection = nullptr;
    first.told.clear();
    results->ReverseGroupList();
    EXPECT_EQ(first.told, (std::vector<std::string>{"moved 2 1 0", "changed 64"}));

    auto other = std::make_unique<RecordingView>();
    results->AddView(other.get());
    results.reset();
    other.reset();
}

} // namespace
} // namespace scantest
