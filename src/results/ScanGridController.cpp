// The results grid's controller: made with its view, it builds the popup
// menu and the key handler on the view's widget and keeps the hover's timer.
// Its handlers are spread by subject: the mouse (ScanGridMouse.cpp), the
// selection and the assistant (ScanGridSelection.cpp), the item actions, the
// file actions, the menu's marks (ScanGridSorts.cpp), the exports, the
// views, and the menu's commands (ScanGridCommands.cpp).

#include "results/ScanGridController.h"

#include <QAction>
#include <QTimer>

#include "results/ScanGridMenu.h"
#include "results/ScanResults.h"
#include "results/SelectItemsForm.h"
#include "scan/Scan.h"
#include "widgets/DrawGrid.h"
#include "widgets/PopupMenu.h"

TScanGridController::TScanGridController(IScanGridViewPort& view)
    : view_(view)
    , results_(view.Results())
    , hover_(std::make_unique<sGridHover>())
    , hoverTimer_(std::make_unique<QTimer>())
{
    hoverTimer_->setSingleShot(true);
    hover_->tHover = hoverTimer_.get();
    QObject::connect(hoverTimer_.get(), &QTimer::timeout, hoverTimer_.get(), [this] { HoverTimerTick(); });

    OnOpenItem = [this](TScanItem* item, bool association) { OpenItemOrTell(item, association); };
    showDegree_ = new QAction(&view.GridWidget());
    showDegree_->setCheckable(true);
    // The popup menu and the keys; its captions also set the view's colour
    // and line heights.
    menu_ = new TScanGridMenu(*this);
    menu_->ZoomCells = [this](int step) {
        if (TScan* scan = view_.Search())
            scan->ZoomCells(step);
    };
    menu_->IsPairNeverSimilar = [this](const TScanItem* a, const TScanItem* b) {
        return results_.IsNeverSimilar(a, b);
    };
    SetMenuCommands();
    // The menu takes the mouse: the hint goes with the hover, which starts
    // again once the mouse moves over the cells after the menu.
    QObject::connect(popup_, &QMenu::aboutToShow, menu_, [this] { GridMouseLeave(); });
    // The menu's marks show the results' orders and highlights, and follow
    // them as the results tell.
    ShowMarks();
    results_.AddView(this);
}

TScanGridController::~TScanGridController()
{
    results_.RemoveView(this);
    delete selectItemsForm_.data();
    // The key handler leaves the widget's events; the popup menu stays the
    // widget's child.
    delete menu_;
}

TfSelectItems* TScanGridController::SelectItemsForm() const
{
    return selectItemsForm_.data();
}

bool TScanGridController::ShowDegree() const
{
    return showDegree_ != nullptr && showDegree_->isChecked();
}
