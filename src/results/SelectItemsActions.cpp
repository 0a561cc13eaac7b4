// What the selection assistant's buttons and keys do: the criteria read from
// the fields and handed to the results, which judge each file and change
// the selection; the Go to commands.

#include <cstdint>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include "app/MsgDlg.h"
#include "lib/LibClassPackedDate.h"
#include "widgets/LibGenControls.h"
#include "platform/RtlExceptions.h"
#include "platform/RtlText.h"
#include "widgets/ToggleSwitch.h"
#include "results/ScanResults.h"
#include "results/SelectItemsForm.h"
#include "results/SelectionView.h"
#include "scan/GroupItems.h"
#include "scan/Scan.h"
#include "scan/ScanItem.h"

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

} // namespace

// --- Reading the criteria
// ------------------------------------------------------------------

void TfSelectItems::ReadRules(sSelectionRules& rules)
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

    rules.nameMasks = eFilename->text();
    rules.folderText = ePath->text();
    rules.includeSubDirs = cbIncludeSubDirs->isChecked() && cbIncludeSubDirs->isEnabled();
    rules.keepTree = cbWildcardsKeepTreeStruct->isChecked() && cbWildcardsKeepTreeStruct->isEnabled();
    rules.duplicateFolder = leHavingDuplicateInDir->text();
    rules.duplicateSubDirs = cbHavingDuplicateInDirIncludeSubDirs->isChecked();
}

// --- Judging a file
// ------------------------------------------------------------------------

bool TfSelectItems::MatchInDir(const TScanItem* item)
{
    sSelectionRules rules;
    ReadRules(rules);
    return results_.MeetsFolderRule(rules, item);
}

// --- The buttons
// ---------------------------------------------------------------------------

void TfSelectItems::ChangeSelection(bool select)
{
    try {
        sSelectionRules rules;
        ReadRules(rules);
        results_.ApplySelectionRules(rules, select, cbAddToCurrentSelection->isChecked());
    } catch (const Exception& e) {
        ShowMsgDlg(e.Message, eMsgDlgKind::Error);
        return;
    }
    view_.UpdateSelectionInfo(false);
    UpdateNumSelected();
    view_.FocusView();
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
    results_.UnselectAll();
    view_.RepaintSelection();
    UpdateNumSelected();
}

// --- Going to selected files
// ---------------------------------------------------------------

void TfSelectItems::sbSearchSelectedItemPrevClick()
{
    view_.GotoPreviousSelectedItem();
}

void TfSelectItems::sbSearchSelectedItemNextClick()
{
    view_.GotoNextSelectedItem();
}

void TfSelectItems::sbSearchSelectedGroupPrevClick()
{
    view_.GotoPreviousSelectedGroup();
}

void TfSelectItems::sbSearchSelectedGroupNextClick()
{
    view_.GotoNextSelectedGroup();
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
