// The selection commands of a search's results without any widget: what each
// selects, unselects or toggles among the visible files, with hidden,
// deleted, moved and faulty files about; the selection of a folder; the
// selection's building blocks; and the list of selected files itself.

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "results/ResultsFixture.h"

namespace scantest {
namespace {

// Files in "/data", "/data/x", "/data/x/y", "/database", "/Data" and the
// root; a hidden and a deleted file in "/data".
class ResultsSelectFolderTest : public ResultsFixture
{
protected:
    void Build()
    {
        sCriteria criteria;
        criteria.Mode = 0;
        criteria.bSameContent = true;
        Make(criteria);
        const auto in = [this](const char* folder) {
            return Item(0, 10, false, QString(), QString::fromLatin1(folder));
        };
        data = in("/data");
        sub = in("/data/x");
        subSub = in("/data/x/y");
        database = in("/database");
        upper = in("/Data");
        root = in("");
        hidden = in("/data");
        deleted = in("/data");
        TGroupItems* first = Pool(0)->NewGroup(data, sub);
        first->AddItem(database);
        first->AddItem(hidden);
        TGroupItems* second = Pool(0)->NewGroup(upper, root);
        second->AddItem(subSub);
        second->AddItem(deleted);
        Hand(0, {first, second});
        StateOf(hidden).hidden = 1;
        StateOf(deleted).fileState = 3;
    }
    // The selection, in no particular order.
    std::vector<TScanItem*> Selected() const
    {
        std::vector<TScanItem*> items(results->SelectedItems.begin(), results->SelectedItems.end());
        std::sort(items.begin(), items.end());
        return items;
    }
    static std::vector<TScanItem*> Sorted(std::vector<TScanItem*> items)
    {
        std::sort(items.begin(), items.end());
        return items;
    }

    TScanItem* data = nullptr;
    TScanItem* sub = nullptr;
    TScanItem* subSub = nullptr;
    TScanItem* database = nullptr;
    TScanItem* upper = nullptr;
    TScanItem* root = nullptr;
    TScanItem* hidden = nullptr;
    TScanItem* deleted = nullptr;
};

TEST_F(ResultsSelectFolderTest, WholeComponentsWithCaseOnlyWhereTheVolumeKeepsIt)
{
    Build();
    struct sCase
    {
        const char* folder;
        bool withSubfolders;
        std::vector<TScanItem*> selected;
    };
    const sCase cases[] = {
        {"/data", true, {data, sub, subSub}},
        {"/data", false, {data}},
        {"/data/", true, {data, sub, subSub}},
        {"/data/", false, {data}},
        {"/data/x/", false, {sub}},
        {"/dat", true, {}},
        {"/Data", true, {upper}},
        {"/DATA", true, {}},
        {"/", false, {root}},
        {"/", true, {data, sub, database, upper, root, subSub}},
        {"", true, {}},
        {"", false, {}},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(std::string(c.folder) + (c.withSubfolders ? " with subfolders" : ""));
        results->UnselectAll();
        results->SelectItemsInFolder(QString::fromLatin1(c.folder), c.withSubfolders);
        EXPECT_EQ(Selected(), Sorted(c.selected));
        EXPECT_EQ(view.selections.back().first, std::int32_t(c.selected.size()));
    }
    // What was selected stays.
    results->UnselectAll();
    results->SelectItem(database);
    results->SelectItemsInFolder(QStringLiteral("/data"), false);
    EXPECT_EQ(std::vector<TScanItem*>(results->SelectedItems.begin(), results->SelectedItems.end()),
              (std::vector<TScanItem*>{database, data}));
}

TEST_F(ResultsSelectFolderTest, AVolumeThatFoldsNamesComparesWithoutCase)
{
    caseFolding = [](const QString& path) {
        return path.startsWith(QStringLiteral("/Data")) || path == QStringLiteral("/data");
    };
    Build();
    results->SelectItemsInFolder(QStringLiteral("/DATA"), true);
    // "/data/x" and below lie on a volume that keeps case.
    EXPECT_EQ(Selected(), Sorted({data, upper}));
}

} // namespace
} // namespace scantest
