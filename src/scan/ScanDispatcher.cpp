#include "scan/ScanDispatcher.h"

#include <algorithm>

#include "scan/GroupPool.h"
#include "scan/Scan.h"
#include "scan/ScanMessages.h"

TWM_Dispatcher::TWM_Dispatcher(TScan* scan)
    : scan_(scan)
    , window_(this)
{
}

void TWM_Dispatcher::customEvent(QEvent* event)
{
    auto* message = dynamic_cast<TWinMessageEvent*>(event);
    if (message == nullptr) {
        QObject::customEvent(event);
        return;
    }
    IScanPage* page = scan_->Page.get();
    switch (message->Msg()) {
    case WM_ToggleFoldersView:
        if (scan_->Criteria.Mode == 0 && page != nullptr && page->IsButtonEnabled(eScanButton::FilterFolders)) {
            page->SetButtonDown(eScanButton::FilterFolders, !page->IsButtonDown(eScanButton::FilterFolders));
            scan_->FilterFoldersClick();
        }
        break;
    case WM_StartGroupPool: {
        // Only a pool of this search: the number means nothing else here.
        auto* pool = reinterpret_cast<TGroupPool*>(message->WParam());
        const auto& pools = scan_->Pools;
        if (std::any_of(pools.begin(), pools.end(), [pool](const auto& p) { return p.get() == pool; }))
            pool->StartScan();
        break;
    }
    case WM_ScanThreadsProgress: {
        if (page == nullptr)
            break;
        const int workers = int(message->WParam());
        const int paused = int(message->LParam());
        if (paused == 1)
            page->SetPausingBarVisible(true);
        if (workers == paused) {
            page->SetPausingBarVisible(false);
        } else {
            page->SetPausingBarMaximum(workers);
            page->SetPausingBarPosition(paused);
        }
        break;
    }
    default:
        QObject::customEvent(event);
        break;
    }
}
