// The results grid's commands on what it shows and how the user moves
// through it: the view of unique files, the highlights of subgroups, the
// refresh of the files' states from the disk, the full-screen states with
// the collapsible group column, and locating a file by its path. The
// controller runs them; the view lays itself out as the results tell it.

#include <QAction>
#include <QWidget>

#include "app/Lang.h"
#include "app/MsgDlg.h"
#include "platform/LogLevels.h"
#include "platform/LogSink.h"
#include "results/LocateItem.h"
#include "results/ResultsMainWindow.h"
#include "results/ScanGridController.h"
#include "results/ScanGridMenu.h"
#include "results/ScanGridPage.h"
#include "results/ScanResults.h"
#include "scan/ScanItem.h"
#include "startup/Settings.h"
#include "widgets/DrawGrid.h"

namespace {

const QString kUnit = QStringLiteral("ScanGrid");

} // namespace

// --- Unique files ----------------------------------------------------------------------------

void TScanGridController::miShowSingleItemsClick()
{
    LogAdd(kUnit, __LINE__, QStringLiteral("miShowSingleItemsClick"), QStringLiteral("Show Single items"),
           eLogLevel::Info, QString(), -1);
    QAction* entry = menu_ != nullptr ? menu_->Find("miShowSingleItems") : nullptr;
    const bool singles = !results_.IsSingleItemsView();
    if (!results_.CanShowSingleItems()) {
        // A click on the entry has turned its mark already.
        if (entry != nullptr)
            entry->setChecked(!singles);
        return;
    }
    if (entry != nullptr)
        entry->setChecked(singles);
    results_.ShowSingleItems(singles);
}

// --- Highlights ------------------------------------------------------------------------------

void TScanGridController::ApplyHighlight(std::int32_t criterion, std::int32_t colour)
{
    // 1 to 4: the results; the marks follow what they tell.
    if (results_.Highlight(criterion, colour) == TScanResults::eHighlight::Nothing)
        return;
    // 5
    view_.SelectionRefresh();
}

// --- Refresh ---------------------------------------------------------------------------------

void TScanGridController::miRefreshDisplayClick()
{
    LogAdd(kUnit, __LINE__, QStringLiteral("miRefreshDisplayClick"), QStringLiteral("Refresh display"),
           eLogLevel::Info, QString(), -1);
    view_.SetRedraw(false);
    view_.ForgetThumbnails();
    // The files on the disk, looked for by the results' thread: the files
    // it finds gone are told when it has ended.
    results_.CheckFilesOnDisk(gSettings.SDGRefresh);
    view_.SetRedraw(true);
    view_.SelectionRefresh();
}

// --- Full screen and the group column --------------------------------------------------------

void TScanGridController::CollapseGroupColumn()
{
    view_.SetGroupColumnCollapsed(true);
    if (menu_ != nullptr)
        menu_->Find("miPanel")->setText(GetLangText(11352));
}

void TScanGridController::RestoreGroupColumn()
{
    view_.SetGroupColumnCollapsed(false);
    if (menu_ != nullptr)
        menu_->Find("miPanel")->setText(GetLangText(11350));
}

void TScanGridController::miPanelClick()
{
    if (view_.IsGroupColumnCollapsed())
        RestoreGroupColumn();
    else
        CollapseGroupColumn();
}

void TScanGridController::miFullScreenClick()
{
    IResultsMainWindow* mainWindow = view_.MainWindow();
    QWidget* form = mainWindow != nullptr ? mainWindow->MainForm() : nullptr;
    if (form == nullptr)
        return;
    IScanGridPage* page = GridPage();
    const Qt::WindowStates state = form->windowState();
    const bool maximized = state.testFlag(Qt::WindowMaximized) && !state.testFlag(Qt::WindowFullScreen)
                           && !state.testFlag(Qt::WindowMinimized);
    const bool normal = !state.testFlag(Qt::WindowMaximized) && !state.testFlag(Qt::WindowFullScreen)
                        && !state.testFlag(Qt::WindowMinimized);
    const auto collapse = [this, page, mainWindow] {
        mainWindow->SetRibbonVisible(false);
        CollapseGroupColumn();
        if (page != nullptr)
            page->ReduceLeftPanel();
    };
    if (normal) {
        // 1
        form->showMaximized();
    } else if (maximized && (!view_.IsGroupColumnCollapsed() || (page != nullptr && !page->IsLeftPanelReduced()))) {
        // 2
        collapse();
    } else if (maximized) {
        // 3
        form->showFullScreen();
        collapse();
    } else {
        // 4
        form->showNormal();
        mainWindow->SetRibbonVisible(results_.Options().RibbonVisible);
        RestoreGroupColumn();
        if (page != nullptr)
            page->EnlargeLeftPanel();
    }
}

// --- Locate ----------------------------------------------------------------------------------

void TScanGridController::miLocateClick()
{
    // 1
    const TScanItem* clicked = GetItemAt(ClickCol, ClickRow);
    QString text = clicked != nullptr ? clicked->GetItemPathFilename() : QString();
    QString trimmed;
    // 2
    const bool hints = results_.Options().ShowHint;
    const int result = LocateDialog ? LocateDialog(hints, text, trimmed)
                                    : ExecuteLocateItem(GridWidget().window(), hints, text, trimmed, FolderChooser.get());
    // 3
    if (result != 1)
        return;
    // 4: the text as typed, then trimmed; 5
    if (TScanItem* found = results_.LocateItem(text, trimmed))
        GotoItem(found, true);
    else
        ShowMsgDlg(GetLangText(11740), eMsgDlgKind::Warning);
    // 6
    view_.Repaint();
}
