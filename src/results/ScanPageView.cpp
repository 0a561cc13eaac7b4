#include "results/ScanPageView.h"
#include "results/ScanAutomation.h"
#include "scan/GroupPool.h"
#include "scan/Scan.h"
#include "scan/ScanMessages.h"

void TScanPageView::OnScanStatus(TScan& scan, std::int32_t oldStatus, std::int32_t status)
{
    TScanTabView* tab = Tab();
    TScanGridView* grid = Grid();
    // -1 leaves a state as it is.
    const auto buttons = [this](int stop, int stopDown, int pause, int pauseDown, int folders) {
        if (stop >= 0)
            SetButtonEnabled(eScanButton::Stop, stop != 0);
        if (stopDown >= 0)
            SetButtonDown(eScanButton::Stop, stopDown != 0);
        if (pause >= 0)
            SetButtonEnabled(eScanButton::PauseContinue, pause != 0);
        if (pauseDown >= 0)
            SetButtonDown(eScanButton::PauseContinue, pauseDown != 0);
        if (folders >= 0)
            SetButtonEnabled(eScanButton::FilterFolders, folders != 0);
    };
    switch (status) {
    case eSStatus::WaitingRun:
        SetBusyCursor(false);
        buttons(0, 0, 0, 0, 0);
        SetButtonDown(eScanButton::FilterFolders, false);
        break;
    case eSStatus::Run:
        if (tab != nullptr)
            tab->OnScanRun();
        if (grid != nullptr && scan.Counts().NextGroupId == 0)
            grid->StartAnimation();
        SetBusyCursor(false);
        buttons(1, 0, 1, 0, 0);
        // Continued from a pause.
        if (oldStatus == eSStatus::Pause)
            RefreshProgress(false);
        break;
    case eSStatus::Pausing:
        SetBusyCursor(true);
        buttons(1, -1, 0, 1, 0);
        SetPausingBarVisible(true);
        SetPausingBarPosition(0);
        RefreshProgress(false);
        break;
    case eSStatus::Pause:
        if (tab != nullptr)
            tab->OnScanStopped();
        if (grid != nullptr)
            grid->StopAnimation();
        RefreshProgress(false);
        if (grid != nullptr)
            grid->UpdateSelectionInfo(true);
        SetBusyCursor(false);
        buttons(1, -1, 1, 1, 0);
        SetPausingBarVisible(false);
        break;
    case eSStatus::Aborting:
        SetBusyCursor(true);
        buttons(0, -1, 0, 0, 0);
        SetPausingBarVisible(false);
        break;
    case eSStatus::Aboarted:
        if (tab != nullptr)
            tab->OnScanStopped();
        if (grid != nullptr) {
            grid->StopAnimation();
            grid->UpdateSelectionInfo(true);
        }
        SetBusyCursor(false);
        buttons(0, -1, 0, 0, 0);
        RefreshProgress(false);
        break;
    case eSStatus::Ended:
        if (tab != nullptr)
            tab->OnScanEnded();
        if (grid != nullptr) {
            grid->StopAnimation();
            grid->UpdateSelectionInfo(true);
        }
        SetBusyCursor(false);
        // The folder search needs every folder of the sources walked.
        buttons(0, -1, 0, 0, !scan.Params.CompareFilesMode && !scan.StartedEarly() ? 1 : 0);
        RefreshProgress(true);
        break;
    default:
        break;
    }
}

void TScanPageView::ShowPage()
{
    SetVisible(true);
    if (TScanTabView* tab = Tab())
        tab->Select();
    if (TScanGridView* grid = Grid()) {
        grid->ShowSelectItemsForm();
        PostMessage(grid->Handle(), WM_GridSetFocus, 0, 0);
    }
}

void TScanPageView::OnPausingProgress(TScan&, std::int32_t workers, std::int32_t paused)
{
    if (paused == 1)
        SetPausingBarVisible(true);
    if (workers == paused) {
        SetPausingBarVisible(false);
    } else {
        SetPausingBarMaximum(workers);
        SetPausingBarPosition(paused);
    }
}

void TScanPageView::OnNewGroups(TScan&, const sNewGroups& groups)
{
    AddNewGroups(groups);
}

void TScanPageView::OnRecoveredVolume(TScan&)
{
    RefreshRecoveredVolume();
}

void TScanPageView::OnToggleFoldersView(TScan& scan)
{
    if (scan.Criteria.Mode != 0 || !IsButtonEnabled(eScanButton::FilterFolders))
        return;
    SetButtonDown(eScanButton::FilterFolders, !IsButtonDown(eScanButton::FilterFolders));
    FilterFoldersClick(scan);
}

void TScanPageView::FilterFoldersClick(TScan& scan)
{
    scan.StartFolderSearch();
    // The folder groups hide only once the folder search has delivered them.
    const IDuplicateFolders* folders = scan.DuplicateFolders();
    const bool hide = !IsButtonDown(eScanButton::FilterFolders) && folders != nullptr && folders->HasRun();
    Results().FilterGroupsByKind(0, hide, 1);
    RefreshCounters();
}

void TScanPageView::FilterFilesClick(TScan&)
{
    // The results' filter of the plain files takes or loses the files' bit
    // (1); the duplicate folders' bit (2) stays.
    const bool up = !IsButtonDown(eScanButton::FilterFiles);
    Results().FilterGroupsByKind(0, up, 0);
    RefreshCounters();
}

void TScanPageView::ToggleFilesView(TScan& scan)
{
    if (!IsButtonEnabled(eScanButton::FilterFiles))
        return;
    SetButtonDown(eScanButton::FilterFiles, !IsButtonDown(eScanButton::FilterFiles));
    FilterFilesClick(scan);
}

void TScanPageView::OnFolderGroups(TScan& scan, const std::vector<TGroupItems*>& groups)
{
    InsertFolderGroups(groups);
    RefreshFoldersStats(scan);
}

void TScanPageView::RunEndOfScanAutomation(TScan& scan)
{
    // The results the driver's automation runs on too; the grid shows each
    // step as the results tell it.
    sAutomationTarget target;
    target.commands = &Results();
    target.results = &Results();
    target.toggleFilesView = [this, &scan] { ToggleFilesView(scan); };
    RunCommandLineActions(scan, target);
}

void TScanPageView::OnGroupsChanged(std::uint32_t what)
{
    // The masters may have changed, and the volume of the duplicates with them.
    if ((what & ItemOrder) != 0)
        RefreshCounters();
}

void TScanPageView::OnViewSwitched(bool)
{
    RefreshHisto();
}

void TScanPageView::OnJobStarted(TJobTh&)
{
    ShowJobRunning(true);
}

void TScanPageView::OnJobEnded(TJobTh&, const sJobCompletion&)
{
    ShowJobRunning(false);
}
