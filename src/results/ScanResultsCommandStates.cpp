// The rules of the grid's commands at a menu's opening: the entries shown
// for the cell and the search's criteria, and those that may run on the
// clicked file and the selection.

#include "results/ScanResultsCommandStates.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>

#include "mediabase/FileFormatCode.h"
#include "media/IdCards.h"
#include "results/ScanResults.h"
#include "scan/GroupItems.h"
#include "scan/Scan.h"
#include "scan/ScanItem.h"

namespace {

bool IsFolder(const TScanItem* item)
{
    return item->Card() != nullptr && item->Card()->FF == ffFolder;
}

bool IsAudio(const TScanItem* item)
{
    return item != nullptr && item->Card() != nullptr && item->Card()->FT == MediaKind::Audio;
}

bool Present(const TItemStates& states, const TScanItem* item)
{
    return item->display && states.Read(item).fileState < 2;
}

bool On(std::int32_t v)
{
    return v != -1;
}

// The search sets a criterion on a media property of a switched-on kind.
bool MediaPropertyCriterion(const sCriteria& c)
{
    if (c.bImages
        && (c.ImageProportion.IsOn() || c.ImageDimension.IsOn() || On(c.ImageOrientation)
            || On(c.ImageMetadataDeviceName) || On(c.ImageMetadataDay) || c.ImageMetadataDateTime.IsOn()
            || c.ImageMetadataGPS.IsOn()))
        return true;
    if (c.bVideos
        && (On(c.VideoFPS) || On(c.VideoBitrate) || c.VideoProportion.IsOn() || c.VideoDimension.IsOn()
            || On(c.VideoOrientation) || c.VideoDuration.IsOn() || c.bVideoCodec))
        return true;
    return c.bAudios
           && (On(c.AudioSampleRate) || On(c.AudioBitrate) || c.AudioDuration.IsOn() || On(c.AudioMetadataYear)
               || On(c.AudioMetadataTitle) || On(c.AudioMetadataAlbum) || On(c.AudioMetadataArtist)
               || On(c.AudioMetadataGenre) || On(c.AudioMetadataComment) || c.bAudioCodec);
}

std::optional<bool> Lookup(const std::vector<sGridCommandState>& states, std::string_view name)
{
    for (const sGridCommandState& state : states)
        if (name == state.Name)
            return state.On;
    return std::nullopt;
}

} // namespace

std::optional<bool> sGridCommandStates::IsVisible(std::string_view name) const
{
    return Lookup(Visible, name);
}

std::optional<bool> sGridCommandStates::IsEnabled(std::string_view name) const
{
    return Lookup(Enabled, name);
}

sGridCommandStates GridCommandStates(const TScanResults& results, const TScan* search, int col, int row,
                                     const TNeverSimilarCheck& isPairNeverSimilar)
{
    sGridCommandStates out;
    const TGroupList& groups = results.Groups();
    if (col > 0 && row > 0 && row <= int(groups.size())) {
        const TGroupItems* group = groups[std::size_t(row - 1)];
        if (col <= group->Count())
            out.Item = results.States().GetVisibleItem(*group, col - 1);
    }
    const TScanItem* const item = out.Item;
    const bool data = col != 0 && row != 0;
    const sCriteria none;
    const sCriteria& c = search != nullptr ? search->Criteria : none;
    const bool searchFiles = search != nullptr && search->Params.SearchFilesMode;
    const bool singles = search != nullptr && search->Params.DisplayGroupsWith1Item;
    const int mode = c.Mode;

    // Visibility.
    const auto visible = [&out](std::initializer_list<const char*> names, bool on) {
        for (const char* name : names)
            out.Visible.push_back({name, on});
    };
    visible({"miOpen", "miExplorer", "miShowProperties", "miSeparatorItem", "miRename", "miLocate",
             "miDeleteEmptyDirs", "miSeparatorSelection", "miSelection", "miSelect", "miHighlightSubgroups",
             "miOrder", "miSeparatorView", "miShowHidden", "miSelDelete", "miSelCopyTo", "miOrderGroupsByCount"},
            data);
    visible({"miViewer", "miSimilarity", "miCancelForceAsNotSimilar", "miOrderItemsByQuality",
             "miOrderGroupsByMediaType"},
            data && mode != 0);
    visible({"miShowDegree", "miForceAsNotSimilar"}, data && mode == 1);
    visible({"miInternalPlayer"}, IsAudio(item));
    visible({"miSetMaster", "miOrderGroupsByVolume", "miOrderGroupsByMasterSize"}, data && c.bCompareContent);
    visible({"miSelectSearchedFiles"}, data && searchFiles);
    visible({"miShowSingleItems"}, data && !(mode == 2 && singles));
    visible({"miHlSameDimension", "miOrderItemsByDimensions", "miOrderGroupsByDimensions"},
            data && (c.bImages || c.bVideos));
    visible({"miHlSameDuration", "miHlSameCodec", "miHlSameRate", "miHlSameBitrate", "miOrderItemsByBitrate",
             "miOrderItemsByRate", "miOrderItemsByDuration"},
            data && (c.bVideos || c.bAudios));
    const bool imageMeta = c.bImages
                           && (On(c.ImageMetadataDeviceName) || On(c.ImageMetadataDay)
                               || c.ImageMetadataDateTime.IsOn() || c.ImageMetadataGPS.IsOn());
    visible({"miOrderItemsByMetaDate", "miOrderItemsByDevice", "miOrderGroupsByDevice"}, data && imageMeta);
    visible({"miOrderGroupsByMetaDate"}, data && (On(c.ImageMetadataDay) || c.ImageMetadataDateTime.IsOn()));
    const bool audioMeta = c.bAudios
                           && (On(c.AudioMetadataYear) || On(c.AudioMetadataTitle) || On(c.AudioMetadataAlbum)
                               || On(c.AudioMetadataArtist) || On(c.AudioMetadataGenre)
                               || On(c.AudioMetadataComment));
    visible({"miOrderItemsByTitle", "miOrderItemsByAlbum", "miOrderItemsByArtist", "miOrderItemsByGenre",
             "miOrderItemsByYear", "miOrderGroupsByTitle", "miOrderGroupsByAlbum", "miOrderGroupsByArtist",
             "miOrderGroupsByGenre", "miOrderGroupsByYear"},
            data && audioMeta);
    visible({"miPanel"}, col == 0 && row != 0);

    // The enabled states: on a data cell only.
    out.DataCell = data;
    if (!data)
        return out;
    const auto enabled = [&out](std::initializer_list<const char*> names, bool on) {
        for (const char* name : names)
            out.Enabled.push_back({name, on});
    };
    // A file deleted or moved is no longer where its card says: nothing
    // opens, shows or renames it.
    const bool present = item != nullptr && Present(results.States(), item);
    enabled({"miOpen"}, present && !IsFolder(item));
    enabled({"miViewer"}, item != nullptr);
    enabled({"miExplorer", "miShowProperties", "miRename"}, present);
    enabled({"miSetMaster"}, present && col > 1);
    const TSelectedItems& selectedItems = results.SelectedItems();
    const bool selection = !selectedItems.empty();
    enabled({"miSelection", "miHlSelection"}, selection);
    bool sameContent = false;
    if (mode == 0)
        sameContent = !c.bSameContent;
    else if (mode == 1)
        sameContent = true;
    else if (mode == 2)
        sameContent = MediaPropertyCriterion(c);
    enabled({"miHlSameContent"}, sameContent);
    // The command's own rule: no shown group with exactly one selected file.
    enabled({"miForceAsNotSimilar"}, results.CanForceNotSimilar());
    bool pair = false;
    if (selectedItems.size() == 2 && isPairNeverSimilar) {
        auto it = selectedItems.begin();
        const TScanItem* first = *it;
        const TScanItem* second = *++it;
        pair = isPairNeverSimilar(first, second);
    }
    enabled({"miCancelForceAsNotSimilar"}, pair);
    enabled({"miShowSingleItems"}, results.IsSearchSettled());
    // A shown group's first file (its master) selected.
    const bool masterSelected = std::any_of(groups.begin(), groups.end(), [&selectedItems](const TGroupItems* group) {
        return group->Count() > 0 && selectedItems.Contains(group->items[0]);
    });
    bool replace = !masterSelected;
    bool hardLinks = true;
    for (const TScanItem* selected : selectedItems) {
        if (!Present(results.States(), selected))
            continue;
        if (selected->WpdSource() || selected->Archive())
            replace = false;
        if (IsFolder(selected))
            hardLinks = false;
    }
    enabled({"miSelReplace"}, replace);
    enabled({"miReplaceByHardLinks"}, hardLinks);
    return out;
}
