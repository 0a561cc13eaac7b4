// The selection assistant's rules applied to the groups of a search's
// results, the highlights of subgroups and the locate command.

#include <memory>
#include <vector>

#include "lib/LibClassStringsBank.h"
#include "lib/LibClassWildcards.h"
#include "lib/LibGenSystemFolders.h"
#include "results/ScanResults.h"
#include "scan/GroupItems.h"
#include "scan/Scan.h"
#include "scan/ScanItem.h"

namespace {

// A present file (or one in fault) that the user has not selected.
bool UnselectedPresent(const TItemStates& states, const TScanItem* item)
{
    if (item->display == nullptr)
        return false;
    const sItemState& state = states.Read(item);
    return state.fileState <= 1 && state.selected == 0;
}

// The rules with their masks built: one per command, so that the folder
// verdicts it remembers hold for its walk only.
class TRulesJudge
{
public:
    TRulesJudge(const sSelectionRules& rules, const TScan* scan)
        : rules_(rules)
        , scan_(scan)
        , names_(TDosWidecards::CreateMatchAll())
        , paths_(TDosWidecards::CreateMatchAll())
    {
        names_->SetMasks(rules.nameMasks, QStringLiteral("|"));
        paths_->SetMasks(rules.folderText, QStringLiteral("|"));
        components_.SetPath(HasDosWildcards(rules.folderText) ? rules.folderText : QString());
        // One trailing "/" goes, but the root stays itself.
        if (rules_.folderText.size() > 1 && rules_.folderText.endsWith(u'/'))
            rules_.folderText.chop(1);
    }

    bool MeetsFolder(const TScanItem* item)
    {
        const TPooledText folder = item->folder;
        bool match = false;
        if (!folder.IsNull() && folder == lastFolder_) {
            match = lastFolderMatch_;
        } else {
            const QString itemFolder = folder.ToString();
            if (components_.HasMasks()) {
                match = rules_.keepTree ? components_.Match(itemFolder, rules_.includeSubDirs)
                                        : paths_->Match(itemFolder);
            } else {
                // Names are compared as the item's volume compares them.
                const bool caseSensitive = scan_ == nullptr || !scan_->IsCaseFoldingPath(itemFolder);
                match = IsPathInFolder(rules_.folderText, itemFolder, rules_.includeSubDirs ? 1 : 0, caseSensitive);
            }
            lastFolder_ = folder;
            lastFolderMatch_ = match;
        }
        if (match && !rules_.duplicateFolder.isEmpty()) {
            const auto* group = item->display ? static_cast<const TGroupItems*>(item->display->group) : nullptr;
            match = group != nullptr && group->HasItemInFolder(rules_.duplicateFolder, !rules_.duplicateSubDirs);
        }
        return match != rules_.folderInv;
    }

    // Whether the item (not hidden or gone) of the file state qualifies;
    // first: the group's first shown file.
    bool Qualifies(const TScanItem* item, std::uint8_t state, const TScanItem* first)
    {
        if (item->display != nullptr && state > 1)
            return false;
        if (rules_.name && names_->Match(item->name.ToString()) == rules_.nameInv)
            return false;
        if (rules_.folder && !MeetsFolder(item))
            return false;
        if (rules_.size) {
            const bool inRange = rules_.minSize <= item->size && item->size <= rules_.maxSize;
            if (inRange == rules_.sizeInv)
                return false;
        }
        if (rules_.date) {
            const bool inRange = rules_.minDay <= item->day && item->day <= rules_.maxDay;
            if (inRange == rules_.dateInv)
                return false;
        }
        if (rules_.degree && item != first) {
            const std::int32_t degree = item->GetDegreeOfSimilarity(first);
            const bool inRange = rules_.minDegree <= degree && degree <= rules_.maxDegree;
            return inRange != rules_.degreeInv;
        }
        return rules_.name || rules_.folder || rules_.size || rules_.date;
    }

private:
    sSelectionRules rules_;
    const TScan* scan_;
    std::unique_ptr<TDosWidecards> names_;
    std::unique_ptr<TDosWidecards> paths_;
    TDosWidecardsPath components_;
    // The folder text last judged and its verdict (before the duplicate
    // folder and the reverse box): the files of a folder share its text.
    TPooledText lastFolder_;
    bool lastFolderMatch_ = false;
};

} // namespace

// --- The selection assistant's rules ------------------------------------------------------

void TScanResults::ApplySelectionRules(const sSelectionRules& rules, bool select, bool addToSelection)
{
    // The masks first: one that cannot be used stops the command before
    // anything changes.
    TRulesJudge judge(rules, scan_);
    TChange change(*this);
    MarkSelectionChanged();
    if (select && !addToSelection)
        UnselectAll();
    std::vector<TScanItem*> picked;
    for (TGroupItems* group : *groups_) {
        if (group == nullptr)
            continue;
        picked.clear();
        const bool autoHide = group->AutoHide();
        const TScanItem* first = nullptr;
        int unselected = 0;
        int pickedUnselected = 0;
        for (TScanItem* item : group->items) {
            const bool free = UnselectedPresent(states_, item);
            unselected += free ? 1 : 0;
            if (states_.IsHiddenOrGone(item, autoHide))
                continue;
            if (first == nullptr)
                first = item;
            if (judge.Qualifies(item, states_.Read(item).fileState, first)) {
                picked.push_back(item);
                pickedUnselected += free ? 1 : 0;
            }
        }
        if (!select) {
            for (TScanItem* item : picked)
                UnselectItem(item);
            continue;
        }
        // The last unselected present file of a group stays so: the first
        // of them in the group's order (normally the master).
        const TScanItem* keep = nullptr;
        if (unselected > 0 && pickedUnselected == unselected)
            for (const TScanItem* item : group->items)
                if (UnselectedPresent(states_, item)) {
                    keep = item;
                    break;
                }
        for (TScanItem* item : picked)
            if (item != keep)
                SelectItem(item);
    }
}

bool TScanResults::MeetsFolderRule(const sSelectionRules& rules, const TScanItem* item) const
{
    TRulesJudge judge(rules, scan_);
    return judge.MeetsFolder(item);
}

// --- Highlights and locate ----------------------------------------------------------------

TScanResults::eHighlight TScanResults::Highlight(std::int32_t criterion, std::int32_t colour)
{
    if (criterion == 13 && selectedItems_.empty())
        return eHighlight::Nothing;
    TChange change(*this);
    RaiseChanged(Highlights);
    // The same colour again on the one selected file takes its mark off.
    TScanItem* only = selectedItems_.size() == 1 ? selectedItems_.front() : nullptr;
    if (criterion == 13 && only != nullptr && only->display && highlightMode_ == 13
        && states_.Highlight(only) == colour) {
        states_.Give(only).highlightSubgroup = sItemState::kNoSubgroup;
        return eHighlight::ColourRemoved;
    }
    for (TGroupItems* group : *groups_)
        states_.HighlightSubgroups(*group, criterion, std::int16_t(colour));
    highlightMode_ = criterion >= 0 && criterion <= 13 ? criterion : 0;
    return eHighlight::Applied;
}

void TScanResults::SortBySubgroups()
{
    TChange change(*this);
    RaiseChanged(ItemOrder);
    for (TGroupItems* group : *groups_)
        states_.SortBySubgroup(*group);
}

TScanItem* TScanResults::FindItemByPath(const QString& path) const
{
    if (path.isEmpty())
        return nullptr;
    // Within a group the first file counts, and the last group that holds
    // one wins. A name compares exactly, or without case on a volume that
    // folds names.
    TScanItem* found = nullptr;
    for (const TGroupItems* group : *groups_)
        for (TScanItem* item : group->items) {
            const QString full = item->GetItemPathFilename();
            if (full.size() != path.size())
                continue;
            if (full == path
                || (full.compare(path, Qt::CaseInsensitive) == 0 && scan_ != nullptr && scan_->IsCaseFoldingPath(full))) {
                found = item;
                break;
            }
        }
    return found;
}

TScanItem* TScanResults::LocateItem(QString text, QString trimmed) const
{
    const auto dropSlash = [](QString& path) {
        if (path.size() > 1 && path.endsWith(u'/'))
            path.chop(1);
    };
    dropSlash(text);
    dropSlash(trimmed);
    TScanItem* found = FindItemByPath(text);
    if (found == nullptr && trimmed != text)
        found = FindItemByPath(trimmed);
    if (found != nullptr && !states_.IsHiddenOrGone(found, true))
        return found;
    return nullptr;
}
