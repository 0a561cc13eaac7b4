#include "scan/ScansManager.h"

#include <algorithm>
#include <thread>

#include <QCoreApplication>
#include <QMetaObject>

#include "scan/FileIdentify.h"

TScansManager::TScansManager() = default;

TScansManager::~TScansManager()
{
    CloseAll();
}

TScan* TScansManager::CreateScan(const sScanServices& services, sIdentifySources sources, const sScanParams& params,
                                 const sCriteria& criteria, bool automaticStart)
{
    // The manager's searches share one budget of descriptors and one table
    // of copy locks.
    sScanServices own = services;
    if (!own.shared)
        own.shared = shared_;
    scans_.push_back(std::make_unique<TScan>(own, params, criteria, sources.checkedPaths, automaticStart));
    TScan* scan = scans_.back().get();
    scan->SetLeftOutFolders(sources.leftOutPaths);
    preparations_.push_back(scan);
    // The manager hears of the identification's end before the windows.
    scan->AddObserver(this);
    scan->Identify(std::move(sources));
    return scan;
}

void TScansManager::OnFilesIdentified(TScan& scan, std::int32_t state)
{
    RemovePreparation(&scan);
    if (state != eIdentifyState::Cancelled && state != eIdentifyState::Nothing)
        return;
    // The search goes once every window has been told how it ended.
    std::weak_ptr<int> alive = alive_;
    TScan* gone = &scan;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [this, alive, gone] {
            if (!alive.expired())
                DeleteScan(gone);
        },
        Qt::QueuedConnection);
}

int TScansManager::RemoveScan(TScan* scan)
{
    const auto it = std::find_if(scans_.begin(), scans_.end(), [scan](const auto& s) { return s.get() == scan; });
    if (it == scans_.end())
        return -1;
    const int index = int(it - scans_.begin());
    // Out of the lists first: whatever its destruction runs sees the lists
    // without it.
    std::unique_ptr<TScan> owned = std::move(*it);
    scans_.erase(it);
    preparations_.erase(std::remove(preparations_.begin(), preparations_.end(), scan), preparations_.end());
    owned.reset();
    return index;
}

void TScansManager::DeletePreparation(TScan* scan)
{
    if (!IsPreparation(scan))
        return;
    scan->CancelIdentification();
    RemoveScan(scan);
}

void TScansManager::RemovePreparation(TScan* scan)
{
    preparations_.erase(std::remove(preparations_.begin(), preparations_.end(), scan), preparations_.end());
}

int TScansManager::DeleteScan(TScan* scan)
{
    // A second close request of one search finds it gone.
    return RemoveScan(scan);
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
            continue;
        }
        if (!stop)
            continue;
        scan->Stop(false);
        // A search that never started has nothing to stop: nothing would
        // ever finish it.
        while (HasScan(scan) && scan->Status() != eSStatus::WaitingRun) {
            // Also a search that was pausing once it has paused: otherwise
            // it would never finish.
            const std::int32_t status = scan->Status();
            if (status == eSStatus::Run || status == eSStatus::Pause)
                scan->StopClick();
            QCoreApplication::processEvents();
            if (!HasScan(scan) || scan->IsFinished(true))
                break;
            std::this_thread::sleep_for(pollInterval);
        }
        RemoveScan(scan);
    }
}

void TScansManager::CloseAll()
{
    while (!preparations_.empty())
        DeletePreparation(preparations_.front());
    CloseScans(true);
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

bool TScansManager::IsPreparation(const TScan* scan) const
{
    return std::find(preparations_.begin(), preparations_.end(), scan) != preparations_.end();
}
