// The results grid's selection commands: everything but the masters, whole
// groups, the searched files, the files in fault, the files of a highlight
// colour or of a folder, the reversals of a column, a row or everything,
// and the selection assistant. Each command is one walk over the visible
// files of the shown groups, linear in their number: membership is the
// file's selected flag and leaving the list costs O(1) (TSelectedItems).
//
// A file job may mark files while a command walks them; the command reads
// each file's state once and decides on that value. The job itself works on
// its own copy of the files it was started with.

#include <algorithm>
#include <array>
#include <cstdint>

#include <QString>

#include "lib/LibGenSystemFolders.h"
#include "results/ScanGrid.h"
#include "results/SelectedItems.h"
#include "scan/GroupItems.h"
#include "scan/Scan.h"
#include "scan/ScanItem.h"

namespace {

// The state of a file without a display state: never selected.
constexpr std::uint8_t kNoState = 0xFF;
// The highlight subgroup of a file in no subgroup.
constexpr std::int16_t kNoSubgroup = 0x7FFF;
constexpr int kColours = 12;

// Calls visit(item, state, position) for each visible file of the group in
// order: position counts the visible files from 0 (the column less one),
// state is the file state as read once here.
template <class F>
void ForEachShownFile(const TGroupItems& group, F visit)
{
    const bool autoHide = group.AutoHide();
    int position = 0;
    for (TScanItem* item : group.items) {
        const sItemDisplay* display = item->display.get();
        std::uint8_t state = kNoState;
        if (display != nullptr) {
            state = display->fileState.load();
            if (TScanItem::IsHiddenOrGone(*display, autoHide, state))
                continue;
        }
        visit(item, state, position++);
    }
}

// The size the item's cache row records, added and taken away with the
// wrap of 64-bit unsigned numbers.
std::uint64_t RowSize(const TScanItem* item)
{
    return std::uint64_t(item->row.size);
}

// The selection's building blocks on a state already read.
void SelectFile(TScanDrawGrid& grid, TScanItem* item, std::uint8_t state)
{
    if (state <= 1 && grid.SelectedItems.Append(item))
        grid.SelectedSize += RowSize(item);
}

void UnselectFile(TScanDrawGrid& grid, TScanItem* item)
{
    if (grid.SelectedItems.Remove(item))
        grid.SelectedSize -= RowSize(item);
}

// A selected file leaves whatever its state; another one is selected when
// it may be.
void ToggleFile(TScanDrawGrid& grid, TScanItem* item, std::uint8_t state)
{
    if (TSelectedItems::Contains(item))
        UnselectFile(grid, item);
    else
        SelectFile(grid, item, state);
}

// The palette colour a highlight subgroup is painted in.
int ColourOf(std::int16_t subgroup)
{
    return ((subgroup % kColours) + kColours) % kColours;
}

bool HasSelectedFile(const TGroupItems& group)
{
    return std::any_of(group.items.begin(), group.items.end(),
                       [](const TScanItem* item) { return TSelectedItems::Contains(item); });
}

} // namespace

void TScanDrawGrid::miSelectAllItemsClick()
{
    SelectAll();
    UpdateSelectionInfo(false);
}

void TScanDrawGrid::miUnselectAllItemsClick()
{
    UnselectAll();
    UpdateSelectionInfo(false);
}

void TScanDrawGrid::SelectAllExceptMaster()
{
    UnselectAll();
    for (const TGroupItems* group : *Groups)
        if (group != nullptr)
            ForEachShownFile(*group, [this](TScanItem* item, std::uint8_t state, int position) {
                if (position > 0)
                    SelectFile(*this, item, state);
            });
    UpdateSelectionInfo(false);
}

void TScanDrawGrid::miSelectEntireGroupsClick()
{
    for (const TGroupItems* group : *Groups)
        if (group != nullptr && HasSelectedFile(*group))
            ForEachShownFile(*group,
                             [this](TScanItem* item, std::uint8_t state, int) { SelectFile(*this, item, state); });
    UpdateSelectionInfo(false);
}

void TScanDrawGrid::miSelectSearchedFilesClick()
{
    UnselectAll();
    // The folder-set flag tells the searched files apart only when the
    // search looked for a list of files.
    if (Scan != nullptr && Scan->Params.SearchFilesMode)
        for (const TGroupItems* group : *Groups)
            if (group != nullptr)
                ForEachShownFile(*group, [this](TScanItem* item, std::uint8_t state, int) {
                    if (item->folderSet != 0)
                        SelectFile(*this, item, state);
                });
    UpdateSelectionInfo(false);
}

void TScanDrawGrid::miSelectInFaultClick()
{
    UnselectAll();
    for (const TGroupItems* group : *Groups)
        if (group != nullptr)
            ForEachShownFile(*group, [this](TScanItem* item, std::uint8_t state, int) {
                if (state == 1)
                    SelectFile(*this, item, state);
            });
    UpdateSelectionInfo(false);
}

void TScanDrawGrid::SelectHighlighted(int colour)
{
    if (colour >= -1 && colour < kColours)
        for (const TGroupItems* group : *Groups)
            if (group != nullptr)
                ForEachShownFile(*group, [this, colour](TScanItem* item, std::uint8_t state, int) {
                    const std::int16_t subgroup = item->display ? item->display->highlightSubgroup : kNoSubgroup;
                    if (subgroup != kNoSubgroup && (colour < 0 || ColourOf(subgroup) == colour))
                        SelectFile(*this, item, state);
                });
    UpdateSelectionInfo(false);
}

void TScanDrawGrid::miReverseColumnClick()
{
    const int target = ClickCol - 1;
    if (target >= 0)
        for (const TGroupItems* group : *Groups)
            if (group != nullptr && group->Count() > target)
                ForEachShownFile(*group, [this, target](TScanItem* item, std::uint8_t state, int position) {
                    if (position == target)
                        ToggleFile(*this, item, state);
                });
    UpdateSelectionInfo(false);
}

void TScanDrawGrid::miReverseLineClick()
{
    if (const TGroupItems* group = GetGroupOfRow(ClickRow))
        ForEachShownFile(*group, [this](TScanItem* item, std::uint8_t state, int) { ToggleFile(*this, item, state); });
    UpdateSelectionInfo(false);
}

void TScanDrawGrid::ReverseSelection()
{
    for (const TGroupItems* group : *Groups)
        if (group != nullptr)
            ForEachShownFile(*group,
                             [this](TScanItem* item, std::uint8_t state, int) { ToggleFile(*this, item, state); });
    UpdateSelectionInfo(false);
}

void TScanDrawGrid::SelectItemsInFolder(const QString& folder, bool withSubfolders)
{
    // "/data/" names "/data"; "/" stays the root, which holds every folder.
    QString base = folder;
    if (base.size() > 1 && base.endsWith(u'/'))
        base.chop(1);
    // An empty text names no folder (inside it would be every path).
    if (!base.isEmpty()) {
        const int mode = withSubfolders ? 1 : 0;
        // The answer for each folder text, by the pooled text it is: the
        // files of a folder share one.
        struct sSlot
        {
            const void* key = nullptr;
            bool known = false;
            bool match = false;
        };
        std::array<sSlot, 64> answers{};
        const auto matches = [&](const TScanItem* item) {
            const QStringView text = item->folder.View();
            const void* key = text.data();
            sSlot& slot = answers[(reinterpret_cast<std::uintptr_t>(key) >> 2) % answers.size()];
            if (!slot.known || slot.key != key) {
                // A file of the root has an empty folder text.
                const QString path = text.isEmpty() ? QStringLiteral("/") : text.toString();
                const bool caseSensitive = Scan == nullptr || !Scan->IsCaseFoldingPath(path);
                slot = {key, true, IsPathInFolder(base, path, mode, caseSensitive)};
            }
            return slot.match;
        };
        for (const TGroupItems* group : *Groups)
            if (group != nullptr)
                ForEachShownFile(*group, [&](TScanItem* item, std::uint8_t state, int) {
                    if (state <= 1 && matches(item))
                        SelectFile(*this, item, state);
                });
    }
    UpdateSelectionInfo(false);
}

void TScanDrawGrid::miSelectAssistantClick()
{
    OpenSelectItemsForm();
}
