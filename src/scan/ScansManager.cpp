#include "scan/ScansManager.h"

#include <algorithm>
#include <thread>

#include <QCoreApplication>
#include <QObject>

#include "scan/GroupPool.h"
#include "scan/ScanMessages.h"
#include "startup/Settings.h"

TScansManager::TScansManager(QObject* pageHost, IScanTabStrip* tabStrip, IScanMainWindow* mainWindow,
                             TGroupPoolFactory poolFactory)
    : pageHost_(pageHost)
    , tabStrip_(tabStrip)
    , mainWindow_(mainWindow)
    , poolFactory_(std::move(poolFactory))
{
}

TScansManager::~TScansManager()
{
    while (!preparations_.empty())
        DeletePreparation(preparations_.front().window);
    CloseScans(true);
}

TScan* TScansManager::CreateScan(QObject* preparation, const sScanParams& params, const sCriteria& criteria,
                                 const QStringList& folders, bool automaticStart)
{
    sScanServices services;
    services.mainWindow = mainWindow_;
    services.tabStrip = tabStrip_;
    services.pageHost = pageHost_;
    services.poolFactory = poolFactory_;
    services.hashAlgoSetting = gSettings.HashAlgo.load();
    scans_.push_back(std::make_unique<TScan>(services, params, criteria, folders, automaticStart));
    TScan* scan = scans_.back().get();
    preparations_.push_back({preparation, scan});
    LayoutTabs();
    return scan;
}

bool TScansManager::RemoveScan(TScan* scan)
{
    const auto it = std::find_if(scans_.begin(), scans_.end(), [scan](const auto& s) { return s.get() == scan; });
    if (it == scans_.end())
        return false;
    // Out of the list first: whatever its destruction runs sees the list
    // without it.
    std::unique_ptr<TScan> owned = std::move(*it);
    scans_.erase(it);
    owned.reset();
    return true;
}

void TScansManager::DeletePreparation(QObject* preparation)
{
    TScan* scan = nullptr;
    const auto it = std::find_if(preparations_.begin(), preparations_.end(),
                                 [preparation](const sPreparation& p) { return p.window == preparation; });
    if (it != preparations_.end()) {
        scan = it->scan;
        preparations_.erase(it);
    }
    // The window may delete its search itself as it goes.
    delete preparation;
    if (scan != nullptr)
        RemoveScan(scan);
    LayoutTabs();
}

void TScansManager::RemovePreparation(QObject* preparation)
{
    const auto it = std::find_if(preparations_.begin(), preparations_.end(),
                                 [preparation](const sPreparation& p) { return p.window == preparation; });
    if (it != preparations_.end())
        preparations_.erase(it);
}

void TScansManager::DeleteScan(TScan* scan, bool selectNeighbour)
{
    const auto it = std::find_if(scans_.begin(), scans_.end(), [scan](const auto& s) { return s.get() == scan; });
    // A second close request of one search finds it gone.
    if (it == scans_.end())
        return;
    const std::size_t index = std::size_t(it - scans_.begin());
    RemoveScan(scan);
    if (selectNeighbour) {
        if (scans_.size() == preparations_.size()) {
            if (mainWindow_ != nullptr)
                mainWindow_->ShowScanConfigPage();
        } else {
            SelectScan(scans_[index > 0 ? index - 1 : 0].get());
        }
    }
    LayoutTabs();
}

void TScansManager::SelectScan(TScan* scan)
{
    if (scan == nullptr)
        return;
    for (const auto& s : scans_) {
        if (!s->PageBuilt || !s->Page || !s->Page->IsVisible())
            continue;
        // Only the first visible page is looked at.
        if (s.get() != scan) {
            s->Page->SetVisible(false);
            if (IScanTab* tab = s->Tab())
                tab->Unselect();
            if (IScanGrid* grid = s->Grid())
                grid->HideSelectItemsForm();
        }
        break;
    }
    if (scan->Page) {
        scan->Page->SetVisible(true);
        if (IScanTab* tab = scan->Tab())
            tab->Select();
    }
    if (IScanGrid* grid = scan->Grid()) {
        grid->ShowSelectItemsForm();
        PostMessage(grid->Handle(), WM_GridSetFocus, 0, 0);
    }
    LayoutTabs();
    if (mainWindow_ != nullptr)
        mainWindow_->ShowScanResultPage();
}

TScan* TScansManager::GetSelectedScan() const
{
    for (const auto& s : scans_)
        if (s->PageBuilt && s->Page && s->Page->IsVisible())
            return s.get();
    return nullptr;
}

void TScansManager::CloseScans(bool stop)
{
    // From the last to the first; the list may change while a search is
    // awaited (a close request of another search handled meanwhile).
    std::vector<TScan*> order;
    for (const auto& s : scans_)
        order.push_back(s.get());
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        TScan* scan = *it;
        if (!HasScan(scan))
            continue;
        if (scan->IsFinished(true)) {
            RemoveScan(scan);
            LayoutTabs();
            continue;
        }
        if (!stop)
            continue;
        scan->CloseRequested = false;
        // A search that never started has nothing to stop: nothing would
        // ever finish it.
        for (; scan->Status != eSStatus::WaitingRun;) {
            // Also a search that was pausing once it has paused: otherwise
            // it would never finish.
            const std::int32_t status = scan->Status.load();
            if (status == eSStatus::Run || status == eSStatus::Pause)
                scan->StopClick();
            QCoreApplication::processEvents();
            if (!HasScan(scan) || scan->IsFinished(true))
                break;
            std::this_thread::sleep_for(pollInterval);
        }
        if (RemoveScan(scan))
            LayoutTabs();
    }
    if (!scans_.empty()) {
        if (GetSelectedScan() == nullptr)
            SelectScan(scans_.front().get());
    } else if (mainWindow_ != nullptr) {
        mainWindow_->ShowScanConfigPage();
    }
}

void TScansManager::CloseAll()
{
    while (!preparations_.empty())
        DeletePreparation(preparations_.front().window);
    CloseScans(true);
}

void TScansManager::LayoutTabs()
{
    if (tabStrip_ == nullptr)
        return;
    const int width = tabStrip_->Width();
    int height = tabStrip_->MinHeight();
    int x = 0;
    int y = 0;
    for (const auto& s : scans_) {
        IScanTab* tab = s->Tab();
        if (tab == nullptr)
            continue;
        if (x + tab->Width() > width) {
            y += tab->Height() + 2;
            height += tab->Height() + 2;
            x = 0;
        }
        tab->SetPosition(x, y + 1);
        x += tab->Width() + 3;
    }
    tabStrip_->SetHeight(height);
}

int TScansManager::GetScanCount(bool all) const
{
    return all ? int(scans_.size()) : int(scans_.size()) - int(preparations_.size());
}

int TScansManager::CountRunningScans() const
{
    return int(std::count_if(scans_.begin(), scans_.end(), [](const auto& s) { return !s->IsFinished(true); }));
}

int TScansManager::CountCompletedScans() const
{
    return int(std::count_if(scans_.begin(), scans_.end(), [](const auto& s) { return s->IsFinished(true); }));
}

TScan* TScansManager::GetScan(int index) const
{
    return index >= 0 && index < int(scans_.size()) ? scans_[std::size_t(index)].get() : nullptr;
}

bool TScansManager::HasScan(const TScan* scan) const
{
    return std::any_of(scans_.begin(), scans_.end(), [scan](const auto& s) { return s.get() == scan; });
}

void TScansManager::RefreshAllPageTexts()
{
    for (const auto& s : scans_)
        if (s->Page)
            s->Page->RefreshPageTexts();
}

void TScansManager::RefreshAllPages()
{
    for (const auto& s : scans_)
        if (s->Page)
            s->Page->RefreshPage();
    LayoutTabs();
}

void TScansManager::AutoHideEmptyGroups(bool hide)
{
    for (const auto& s : scans_)
        if (IScanGrid* grid = s->Grid())
            grid->HideCompletedGroups(hide);
}
