// What the selection assistant's buttons and keys do: the criteria read from
// the fields, each file judged against them, the grid's selection changed,
// and the Go to commands.

#include <cstdint>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include "app/MsgDlg.h"
#include "lib/LibClassPackedDate.h"
#include "lib/LibClassWildcards.h"
#include "lib/LibGenControls.h"
#include "lib/LibGenSystemFolders.h"
#include "platform/RtlExceptions.h"
#include "platform/RtlText.h"
#include "platform/ToggleSwitch.h"
#include "results/ScanGrid.h"
#include "results/SelectItemsForm.h"
#include "scan/GroupItems.h"
#include "scan/Scan.h"
#include "scan/ScanItem.h"

struct TfSelectItems::sRules
{
    bool name = false;
    bool folder = false;
    bool size = false;
    bool date = false;
    bool degree = false;
    bool nameInv = false;
    bool folderInv = false;
    bool sizeInv = false;
    bool dateInv = false;
    bool degreeInv = false;
    QString folderText;
    bool includeSubDirs = false;
    bool keepTree = false;
    QString duplicateFolder;
    bool duplicateSubDirs = false;
    std::uint64_t minSize = 0;
    std::uint64_t maxSize = 0;
    std::uint16_t minDay = 0;
    std::uint16_t maxDay = 0xFFFF;
    std::int32_t minDegree = 0;
    std::int32_t maxDegree = 0;
};

namespace {

// The virtual keys of the Go to commands.
constexpr int kKeyN = 78;
constexpr int kKeyP = 80;

// A date field's day; an unreadable text gives the open bound.
std::uint16_t DayField(const QLineEdit& edit, std::int32_t format, std::uint16_t open)
{
    try {
        return TPackedDate::Parse(edit.text(), format);
    } catch (const Exception&) {
        return open;
    }
}

// A present file (or one in fault) that the user has not selected.
bool UnselectedPresent(const TScanItem* item)
{
    const sItemDisplay* display = item->display.get();
    return display != nullptr && display->fileState <= 1 && display->selected == 0;
}

} // namespace

// --- Reading the criteria
// ------------------------------------------------------------------

void TfSelectItems::ReadRules(sRules& rules)
{
    rules.name = tsSelectFilename->State() == tssOn;
    rules.folder = tsSelectInDir->State() == tssOn;
    rules.size = tsSelectSize->State() == tssOn;
    rules.date = tsSelectDate->State() == tssOn;
    rules.degree = tsSelectDegSim->State() == tssOn;
    rules.nameInv = cbSelectFilenameInv->isChecked();
    rules.folderInv = cbSelectDirInv->isChecked();
    rules.sizeInv = cbSelectSizeInv->isChecked();
    rules.dateInv = cbSelectDateInv->isChecked();
    rules.degreeInv = cbSelectDegSimInv->isChecked();

    // The numbers first: a field that does not convert stops the action
    // before anything changes.
    if (rules.size) {
        rules.minSize = SizeFieldBytes(*leSizeFrom, *cbSizeFrom);
        rules.maxSize = SizeFieldBytes(*leSizeTo, *cbSizeTo);
    }
    if (rules.degree) {
        rules.minDegree = StrToInt(leSelectDegSimFrom->text());
        rules.maxDegree = StrToInt(leSelectDegSimTo->text());
    }
    rules.minDay = DayField(*leDateFrom, dateFormat_, 0);
    rules.maxDay = DayField(*leDateTo, dateFormat_, 0xFFFF);

    filenameMasks_->SetMasks(eFilename->text(), QStringLiteral("|"));

    // One trailing "/" goes, but the root stays itself.
    rules.folderText = ePath->text();
    pathMasks_->SetMasks(rules.folderText, QStringLiteral("|"));
    pathComponentMasks_->SetPath(HasDosWildcards(rules.folderText) ? rules.folderText : QString());
    if (rules.folderText.size() > 1 && rules.folderText.endsWith(u'/'))
        rules.folderText.chop(1);
    rules.includeSubDirs = cbIncludeSubDirs->isChecked() && cbIncludeSubDirs->isEnabled();
    rules.keepTree = cbWildcardsKeepTreeStruct->isChecked() && cbWildcardsKeepTreeStruct->isEnabled();
    rules.duplicateFolder = leHavingDuplicateInDir->text();
    rules.duplicateSubDirs = cbHavingDuplicateInDirIncludeSubDirs->isChecked();
    lastFolder_ = TPooledText();
}

// --- Judging a file
// ------------------------------------------------------------------------

bool TfSelectItems::MatchInDir(const TScanItem* item)
{
    sRules rules;
    ReadRules(rules);
    return MatchInDir(item, rules);
}

bool TfSelectItems::MatchInDir(const TScanItem* item, const sRules& rules)
{
    const TPooledText folder = item->folder;
    bool match = false;
    if (!folder.IsNull() && folder == lastFolder_) {
        match = lastFolderMatch_;
    } else {
        const QString itemFolder = folder.ToString();
        if (pathComponentMasks_->HasMasks()) {
            match = rules.keepTree ? pathComponentMasks_->Match(itemFolder, rules.includeSubDirs)
                                   : pathMasks_->Match(itemFolder);
        } else {
            // Names are compared as the item's volume compares them.
            const bool caseSensitive = scan_ == nullptr || !scan_->IsCaseFoldingPath(itemFolder);
            match = IsPathInFolder(rules.folderText, itemFolder, rules.includeSubDirs ? 1 : 0, caseSensitive);
        }
        lastFolder_ = folder;
        lastFolderMatch_ = match;
    }
    if (match && !rules.duplicateFolder.isEmpty()) {
        const auto* group = item->display ? static_cast<const TGroupItems*>(item->display->group) : nullptr;
        match = group != nullptr && group->HasItemInFolder(rules.duplicateFolder, !rules.duplicateSubDirs);
    }
    return match != rules.folderInv;
}

bool TfSelectItems::Qualifies(const TScanItem* item, const TScanItem* first, const sRules& rules)
{
    const sItemDisplay* display = item->display.get();
    if (display != nullptr && display->fileState > 1)
        return false;
    if (rules.name && filenameMasks_->Match(item->name.ToString()) == rules.nameInv)
        return false;
    if (rules.folder && !MatchInDir(item, rules))
        return false;
    if (rules.size) {
        const bool inRange = rules.minSize <= item->size && item->size <= rules.maxSize;
        if (inRange == rules.sizeInv)
            return false;
    }
    if (rules.date) {
        const bool inRange = rules.minDay <= item->day && item->day <= rules.maxDay;
        if (inRange == rules.dateInv)
            return false;
    }
    if (rules.degree && item != first) {
        const std::int32_t degree = item->GetDegreeOfSimilarity(first);
        const bool inRange = rules.minDegree <= degree && degree <= rules.maxDegree;
        return inRange != rules.degreeInv;
    }
    return rules.name || rules.folder || rules.size || rules.date;
}

// --- The buttons
// ---------------------------------------------------------------------------

void TfSelectItems::ChangeSelection(bool select)
{
    if (grid_ == nullptr || groupList_ == nullptr)
        return;
    sRules rules;
    try {
        ReadRules(rules);
    } catch (const Exception& e) {
        ShowMsgDlg(e.Message, eMsgDlgKind::Error);
        return;
    }
    if (select && !cbAddToCurrentSelection->isChecked())
        grid_->UnselectAll();

    std::vector<TScanItem*> picked;
    for (TGroupItems* group : *groupList_) {
        if (group == nullptr)
            continue;
        picked.clear();
        const bool autoHide = group->AutoHide();
        const TScanItem* first = nullptr;
        int unselected = 0;
        int pickedUnselected = 0;
        for (TScanItem* item : group->items) {
            const bool free = UnselectedPresent(item);
            unselected += free ? 1 : 0;
            if (TScanItem::IsHiddenOrGone(item->display.get(), autoHide))
                continue;
            if (first == nullptr)
                first = item;
            if (Qualifies(item, first, rules)) {
                picked.push_back(item);
                pickedUnselected += free ? 1 : 0;
            }
        }
        if (!select) {
            for (TScanItem* item : picked)
                grid_->UnselectItem(item);
            continue;
        }
        // The last unselected present file of a group stays so: the first
        // of them in the group's order (normally the master).
        const TScanItem* keep = nullptr;
        if (unselected > 0 && pickedUnselected == unselected)
            for (const TScanItem* item : group->items)
                if (UnselectedPresent(item)) {
                    keep = item;
                    break;
                }
        for (TScanItem* item : picked)
            if (item != keep)
                grid_->SelectItem(item);
    }

    grid_->UpdateSelectionInfo(false);
    UpdateNumSelected();
    // A grid that cannot take the focus keeps the window's.
    grid_->setFocus();
}

void TfSelectItems::bSelectClick()
{
    ChangeSelection(true);
}

void TfSelectItems::bUnselectClick()
{
    ChangeSelection(false);
}

void TfSelectItems::bUnselectAllClick()
{
    if (grid_ == nullptr)
        return;
    grid_->UnselectAll();
    grid_->InvalidateGrid();
    UpdateNumSelected();
}

// --- Going to selected files
// ---------------------------------------------------------------

void TfSelectItems::sbSearchSelectedItemPrevClick()
{
    if (grid_ != nullptr)
        grid_->GotoPreviousSelectedItem();
}

void TfSelectItems::sbSearchSelectedItemNextClick()
{
    if (grid_ != nullptr)
        grid_->GotoNextSelectedItem();
}

void TfSelectItems::sbSearchSelectedGroupPrevClick()
{
    if (grid_ != nullptr)
        grid_->GotoPreviousSelectedGroup();
}

void TfSelectItems::sbSearchSelectedGroupNextClick()
{
    if (grid_ != nullptr)
        grid_->GotoNextSelectedGroup();
}

void TfSelectItems::FormKeyDown(int key, Qt::KeyboardModifiers shift)
{
    if (!shift.testFlag(Qt::ControlModifier) || (key != kKeyP && key != kKeyN))
        return;
    const bool group = shift.testFlag(Qt::ShiftModifier);
    if (key == kKeyP)
        group ? sbSearchSelectedGroupPrevClick() : sbSearchSelectedItemPrevClick();
    else
        group ? sbSearchSelectedGroupNextClick() : sbSearchSelectedItemNextClick();
}
