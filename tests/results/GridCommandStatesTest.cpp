// Which grid commands apply when the menu opens on a cell, decided by the
// results without a widget: the entries the search's mode and criteria
// show, the clicked file and what may run on it, the selection commands,
// the pairs never similar and the unique files' switch.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "devices/Wpd.h"
#include "media/IdCards.h"
#include "mediabase/FileFormatCode.h"
#include "results/ResultsFixture.h"
#include "results/ScanResultsCommandStates.h"

namespace scantest {
namespace {

using TExpected = std::map<std::string, std::optional<bool>>;

const ExtIdCard* FolderCard()
{
    static ExtIdCard card = [] {
        ExtIdCard c{};
        c.FF = ffFolder;
        return c;
    }();
    return &card;
}

const ExtIdCard* AudioCard()
{
    static ExtIdCard card = [] {
        ExtIdCard c{};
        c.FT = MediaKind::Audio;
        return c;
    }();
    return &card;
}

class GridCommandStatesTest : public ResultsFixture
{
protected:
    sGridCommandStates At(int col, int row, const TNeverSimilarCheck& neverSimilar = nullptr) const
    {
        return GridCommandStates(*results, scan.get(), col, row, neverSimilar);
    }
    static void ExpectVisible(const sGridCommandStates& states, const TExpected& expected)
    {
        for (const auto& [name, on] : expected)
            EXPECT_EQ(states.IsVisible(name), on) << "visible " << name;
    }
    static void ExpectEnabled(const sGridCommandStates& states, const TExpected& expected)
    {
        for (const auto& [name, on] : expected)
            EXPECT_EQ(states.IsEnabled(name), on) << "enabled " << name;
    }
};

TEST_F(GridCommandStatesTest, TheModeTheCriteriaAndTheCellDecideWhatIsShown)
{
    struct sCase
    {
        const char* name;
        std::function<void(sCriteria&, sScanParams&)> set;
        int col;
        int row;
        bool dataCell;
        TExpected visible;
    };
    const std::optional<bool> left;
    const sCase cases[] = {
        {"Identical files on a file", [](sCriteria&, sScanParams&) {}, 2, 1, true,
         {{"miOpen", true}, {"miSelection", true}, {"miViewer", false}, {"miSimilarity", false},
          {"miShowDegree", false}, {"miForceAsNotSimilar", false}, {"miCancelForceAsNotSimilar", false},
          {"miSetMaster", false}, {"miSelectSearchedFiles", false}, {"miShowSingleItems", true},
          {"miPanel", false}, {"miHlSameDimension", false}, {"miHlSameDuration", false},
          {"miOrderItemsByTitle", false}, {"miRefreshDisplay", left}, {"miSelReplace", left}}},
        {"Similar files comparing the content",
         [](sCriteria& c, sScanParams&) {
             c.Mode = 1;
             c.bCompareContent = true;
         },
         2, 1, true,
         {{"miViewer", true}, {"miSimilarity", true}, {"miShowDegree", true}, {"miForceAsNotSimilar", true},
          {"miCancelForceAsNotSimilar", true}, {"miSetMaster", true}, {"miOrderGroupsByVolume", true},
          {"miOrderGroupsByMasterSize", true}, {"miOrderItemsByQuality", true}}},
        {"Similar media", [](sCriteria& c, sScanParams&) { c.Mode = 2; }, 2, 1, true,
         {{"miViewer", true}, {"miSimilarity", true}, {"miShowDegree", false}, {"miForceAsNotSimilar", false},
          {"miCancelForceAsNotSimilar", true}, {"miSetMaster", false}, {"miShowSingleItems", true}}},
        {"Similar media showing its groups of one file",
         [](sCriteria& c, sScanParams& p) {
             c.Mode = 2;
             p.DisplayGroupsWith1Item = true;
         },
         2, 1, true, {{"miShowSingleItems", false}}},
        {"Identical files showing groups of one file",
         [](sCriteria&, sScanParams& p) { p.DisplayGroupsWith1Item = true; }, 2, 1, true,
         {{"miShowSingleItems", true}}},
        {"A list of files to search for", [](sCriteria&, sScanParams& p) { p.SearchFilesMode = true; }, 2, 1,
         true, {{"miSelectSearchedFiles", true}}},
        {"Images with metadata criteria", [](sCriteria& c, sScanParams&) { c.bImages = true; }, 2, 1, true,
         {{"miHlSameDimension", true}, {"miOrderItemsByDimensions", true}, {"miOrderItemsByMetaDate", true},
          {"miOrderGroupsByDevice", true}, {"miOrderGroupsByMetaDate", true}, {"miHlSameDuration", false},
          {"miOrderItemsByTitle", false}}},
        {"Images without metadata criteria",
         [](sCriteria& c, sScanParams&) {
             c.bImages = true;
             c.ImageMetadataDeviceName = -1;
             c.ImageMetadataDay = -1;
             c.ImageMetadataDateTime.Value = -1;
             c.ImageMetadataGPS.Value = -1;
         },
         2, 1, true,
         {{"miHlSameDimension", true}, {"miOrderItemsByMetaDate", false}, {"miOrderItemsByDevice", false},
          {"miOrderGroupsByDevice", false}, {"miOrderGroupsByMetaDate", false}}},
        {"Audio with metadata criteria", [](sCriteria& c, sScanParams&) { c.bAudios = true; }, 2, 1, true,
         {{"miHlSameDimension", false}, {"miHlSameDuration", true}, {"miHlSameBitrate", true},
          {"miOrderItemsByTitle", true}, {"miOrderGroupsByYear", true}}},
        {"Audio without metadata criteria",
         [](sCriteria& c, sScanParams&) {
             c.bAudios = true;
             c.AudioMetadataYear = c.AudioMetadataTitle = c.AudioMetadataAlbum = -1;
             c.AudioMetadataArtist = c.AudioMetadataGenre = c.AudioMetadataComment = -1;
         },
         2, 1, true, {{"miHlSameDuration", true}, {"miOrderItemsByTitle", false}, {"miOrderGroupsByYear", false}}},
        {"The group column", [](sCriteria& c, sScanParams&) { c.Mode = 1; }, 0, 1, false,
         {{"miPanel", true}, {"miOpen", false}, {"miSelection", false}, {"miViewer", false},
          {"miShowDegree", false}, {"miShowSingleItems", false}}},
        {"The corner", [](sCriteria&, sScanParams&) {}, 0, 0, false, {{"miPanel", false}, {"miOpen", false}}},
        {"The header row", [](sCriteria& c, sScanParams&) { c.Mode = 1; }, 2, 0, false,
         {{"miPanel", false}, {"miOpen", false}, {"miShowHidden", false}, {"miRefreshDisplay", left}}},
        {"From the keyboard: no cell", [](sCriteria& c, sScanParams&) { c.Mode = 1; }, -1, -1, true,
         {{"miPanel", false}, {"miOpen", true}, {"miShowDegree", true}, {"miInternalPlayer", false}}},
    };
    for (const sCase& k : cases) {
        SCOPED_TRACE(k.name);
        sCriteria criteria;
        sScanParams params;
        k.set(criteria, params);
        Make(criteria, params);
        Hand(0, {Group(0, 3), Group(0, 2)});
        const sGridCommandStates states = At(k.col, k.row);
        EXPECT_EQ(states.DataCell, k.dataCell);
        // Outside the data cells the enabled states are left as they are.
        EXPECT_EQ(states.Enabled.empty(), !k.dataCell);
        ExpectVisible(states, k.visible);
    }
}

TEST_F(GridCommandStatesTest, TheClickedFileDecidesItsCommands)
{
    sCriteria criteria;
    criteria.Mode = 1;
    criteria.bCompareContent = true;
    Make(criteria);
    TGroupItems* first = Group(0, 3);
    TGroupItems* second = Group(0, 4);
    TGroupItems* third = Group(0, 2);
    Hand(0, {first, second, third});
    const auto f = first->items;
    const auto s = second->items;
    const auto t = third->items;
    // The second file of the first group is hidden: column 2 shows the third.
    StateOf(f[1]).hidden = 1;
    s[0]->SetCard(AudioCard());
    s[1]->SetCard(FolderCard());
    StateOf(s[2]).fileState = 3;
    StateOf(t[1]).fileState = 4;
    struct sCase
    {
        const char* name;
        int col;
        int row;
        TScanItem* item;
        TExpected enabled;
        bool player;
    };
    const sCase cases[] = {
        {"The master: never set as master", 1, 1, f[0],
         {{"miOpen", true}, {"miViewer", true}, {"miRename", true}, {"miSetMaster", false}}, false},
        {"Column 2 past a hidden file", 2, 1, f[2], {{"miOpen", true}, {"miSetMaster", true}}, false},
        {"Past the visible files", 3, 1, nullptr,
         {{"miOpen", false}, {"miViewer", false}, {"miExplorer", false}, {"miShowProperties", false},
          {"miRename", false}, {"miSetMaster", false}},
         false},
        {"An audio master", 1, 2, s[0], {{"miOpen", true}, {"miSetMaster", false}}, true},
        {"A folder", 2, 2, s[1], {{"miOpen", false}, {"miViewer", true}, {"miSetMaster", true}}, false},
        // A file gone from its place offers nothing that needs it there.
        {"A deleted file", 3, 2, s[2],
         {{"miOpen", false}, {"miViewer", true}, {"miExplorer", false}, {"miShowProperties", false},
          {"miRename", false}, {"miSetMaster", false}},
         false},
        {"A present file after the deleted one", 4, 2, s[3],
         {{"miOpen", true}, {"miExplorer", true}, {"miShowProperties", true}, {"miRename", true},
          {"miSetMaster", true}},
         false},
        {"A moved file", 2, 3, t[1],
         {{"miOpen", false}, {"miExplorer", false}, {"miShowProperties", false}, {"miRename", false},
          {"miSetMaster", false}},
         false},
        {"Below the last group", 1, 4, nullptr, {{"miOpen", false}, {"miSetMaster", false}}, false},
        {"From the keyboard", -1, -1, nullptr, {{"miOpen", false}, {"miSetMaster", false}}, false},
    };
    for (const sCase& k : cases) {
        SCOPED_TRACE(k.name);
        const sGridCommandStates states = At(k.col, k.row);
        EXPECT_EQ(states.Item, k.item);
        EXPECT_EQ(states.IsVisible("miInternalPlayer"), k.player);
        ExpectEnabled(states, k.enabled);
    }
}

TEST_F(GridCommandStatesTest, TheSelectionDecidesTheSelectionCommands)
{
    sCriteria criteria;
    criteria.Mode = 1;
    Make(criteria);
    TGroupItems* first = Group(0, 3);
    TGroupItems* second = Group(0, 3);
    TGroupItems* third = Group(0, 3);
    Hand(0, {first, second, third});
    const auto f = first->items;
    const auto s = second->items;
    const auto t = third->items;
    // The pair recorded never similar: the first group's second and third.
    int asked = 0;
    const TNeverSimilarCheck neverSimilar = [&](const TScanItem* a, const TScanItem* b) {
        ++asked;
        return (a == f[1] && b == f[2]) || (a == f[2] && b == f[1]);
    };
    struct sStep
    {
        const char* name;
        std::function<void()> change;
        TExpected enabled;
    };
    const sStep steps[] = {
        {"Nothing selected", [] {},
         {{"miSelection", false}, {"miHlSelection", false}, {"miForceAsNotSimilar", true},
          {"miCancelForceAsNotSimilar", false}, {"miSelReplace", true}, {"miReplaceByHardLinks", true}}},
        {"Two files of a group, a recorded pair",
         [&] {
             results->SelectItem(f[1]);
             results->SelectItem(f[2]);
         },
         {{"miSelection", true}, {"miHlSelection", true}, {"miForceAsNotSimilar", true},
          {"miCancelForceAsNotSimilar", true}, {"miSelReplace", true}}},
        {"A file alone in its group", [&] { results->SelectItem(s[1]); },
         {{"miForceAsNotSimilar", false}, {"miCancelForceAsNotSimilar", false}, {"miSelReplace", true}}},
        {"Its master joins it", [&] { results->SelectItem(s[0]); },
         {{"miForceAsNotSimilar", true}, {"miSelReplace", false}, {"miReplaceByHardLinks", true}}},
        {"The master leaves, an archive member joins",
         [&] {
             results->UnselectItem(s[0]);
             s[2]->SetArchive(std::make_unique<sArchiveRef>());
             results->SelectItem(s[2]);
         },
         {{"miForceAsNotSimilar", true}, {"miSelReplace", false}, {"miReplaceByHardLinks", true}}},
        {"The archive member is gone from the disk", [&] { StateOf(s[2]).fileState = 2; },
         {{"miSelReplace", true}}},
        {"Two files of a portable device",
         [&] {
             t[1]->SetWpdSource(std::make_unique<WpdObjectRef>());
             results->SelectItem(t[1]);
             results->SelectItem(t[2]);
         },
         {{"miForceAsNotSimilar", true}, {"miSelReplace", false}, {"miReplaceByHardLinks", true}}},
        {"A folder alone",
         [&] {
             results->UnselectAll();
             f[1]->SetCard(FolderCard());
             results->SelectItem(f[1]);
         },
         {{"miSelection", true}, {"miForceAsNotSimilar", false}, {"miSelReplace", true},
          {"miReplaceByHardLinks", false}}},
        {"The folder is gone from the disk", [&] { StateOf(f[1]).fileState = 3; },
         {{"miReplaceByHardLinks", true}}},
    };
    for (const sStep& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        ExpectEnabled(At(2, 1, neverSimilar), step.enabled);
    }
    // Only two selected files are asked about.
    EXPECT_EQ(asked, 1);

    // The recorded pair with no way to ask: never.
    results->UnselectAll();
    StateOf(f[1]).fileState = 0;
    results->SelectItem(f[2]);
    results->SelectItem(f[1]);
    EXPECT_EQ(At(2, 1, neverSimilar).IsEnabled("miCancelForceAsNotSimilar"), true);
    EXPECT_EQ(At(2, 1).IsEnabled("miCancelForceAsNotSimilar"), false);
}

TEST_F(GridCommandStatesTest, TheUniqueFilesWaitForTheSearchAndSameContentFollowsTheMode)
{
    // The unique files' switch: enabled once the search has ended.
    Make(sCriteria());
    Hand(0, {Group(0, 2)});
    EXPECT_EQ(At(1, 1).IsEnabled("miShowSingleItems"), false);
    scan->SetScanStatus(eSStatus::Ended);
    EXPECT_EQ(At(1, 1).IsEnabled("miShowSingleItems"), true);

    // Results of no search: the criteria are all off and nothing settles.
    TScanResults none(nullptr);
    const sGridCommandStates alone = GridCommandStates(none, nullptr, 1, 1, nullptr);
    EXPECT_EQ(alone.Item, nullptr);
    EXPECT_EQ(alone.IsVisible("miOpen"), true);
    EXPECT_EQ(alone.IsVisible("miViewer"), false);
    EXPECT_EQ(alone.IsEnabled("miShowSingleItems"), false);
    EXPECT_EQ(alone.IsEnabled("miHlSameContent"), true);

    struct sCase
    {
        const char* name;
        std::function<void(sCriteria&)> set;
        bool sameContent;
    };
    const sCase cases[] = {
        {"Identical files", [](sCriteria&) {}, true},
        {"Identical files of the same content", [](sCriteria& c) { c.bSameContent = true; }, false},
        {"Similar files", [](sCriteria& c) { c.Mode = 1; }, true},
        {"Similar media of no kind", [](sCriteria& c) { c.Mode = 2; }, false},
        {"Similar images by orientation",
         [](sCriteria& c) {
             c.Mode = 2;
             c.bImages = true;
         },
         true},
        {"Similar images with no property criterion",
         [](sCriteria& c) {
             c.Mode = 2;
             c.bImages = true;
             c.ImageProportion.Value = c.ImageDimension.Value = -1;
             c.ImageOrientation = c.ImageMetadataDeviceName = c.ImageMetadataDay = -1;
             c.ImageMetadataDateTime.Value = c.ImageMetadataGPS.Value = -1;
         },
         false},
        {"Similar audio by codec",
         [](sCriteria& c) {
             c.Mode = 2;
             c.bAudios = true;
             c.AudioSampleRate = c.AudioBitrate = c.AudioDuration.Value = -1;
             c.AudioMetadataYear = c.AudioMetadataTitle = c.AudioMetadataAlbum = -1;
             c.AudioMetadataArtist = c.AudioMetadataGenre = c.AudioMetadataComment = -1;
             c.bAudioCodec = true;
         },
         true},
    };
    for (const sCase& k : cases) {
        SCOPED_TRACE(k.name);
        sCriteria criteria;
        k.set(criteria);
        Make(criteria);
        Hand(0, {Group(0, 2)});
        EXPECT_EQ(At(1, 1).IsEnabled("miHlSameContent"), k.sameContent);
    }
}

} // namespace
} // namespace scantest
