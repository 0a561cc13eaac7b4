#include "common/ScanFakes.h"

#include <algorithm>

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include "app/Lang.h"
#include "common/EventWait.h"
#include "results/ScanResults.h"
#include "scan/GroupItems.h"

namespace scantest {

namespace {

bool OnMain()
{
    return QThread::currentThread() == QCoreApplication::instance()->thread();
}

} // namespace

void RecordingSink::Add(const QString&, int, const QString& function, const QString& description, int level,
                        const QString& details, int, bool)
{
    std::lock_guard<std::mutex> guard(lock);
    entries.push_back(function + u'|' + description + u'|' + QString::number(level) + u'|' + details);
}

void RecordingSink::AddFromThread(const QString& s, int l, const QString& f, const QString& d, int level,
                                  const QString& det, int c, bool defer, int)
{
    Add(s, l, f, d, level, det, c, defer);
}

std::vector<QString> RecordingSink::Of(const QString& function) const
{
    std::vector<QString> out;
    std::lock_guard<std::mutex> guard(lock);
    for (const QString& e : entries)
        if (e.startsWith(function + u'|'))
            out.push_back(e);
    return out;
}

void GatedSink::Add(const QString& s, int l, const QString& function, const QString& description, int level,
                    const QString& details, int c, bool defer)
{
    RecordingSink::Add(s, l, function, description, level, details, c, defer);
    if (description != gated)
        return;
    std::unique_lock<std::mutex> guard(gateLock_);
    if (arrived_)
        return;
    arrived_ = true;
    changed_.notify_all();
    changed_.wait(guard, [this] { return open_; });
}

bool GatedSink::Arrived()
{
    std::lock_guard<std::mutex> guard(gateLock_);
    return arrived_;
}

void GatedSink::Open()
{
    std::lock_guard<std::mutex> guard(gateLock_);
    open_ = true;
    changed_.notify_all();
}

std::vector<std::int32_t> ReportedPoolStatuses(const RecordingSink& sink)
{
    std::vector<std::int32_t> out;
    const QString key = QStringLiteral("GroupPoolSStatus=");
    for (const QString& e : sink.Of(QStringLiteral("OnGroupPoolChangeStatus"))) {
        const qsizetype at = e.indexOf(key);
        if (at < 0)
            continue;
        const QString name = e.mid(at + key.size()).section(u' ', 0, 0);
        for (std::int32_t s = 0; s < 8; ++s)
            if (GroupPoolStatusText(s) == name)
                out.push_back(s);
    }
    return out;
}

TGroupItems* FiledGroup(TWorkerPool& pool, TScanItem* first, TScanItem* second)
{
    sFiling filing;
    pool.filed.Make(first, second, filing);
    const std::unique_ptr<sNewGroups> made(pool.ApplyFiling(filing));
    return made != nullptr && made->groups.size() == 1 ? made->groups[0] : nullptr;
}

bool ClickFoldersButton(TScan& scan, bool buttonDown, TScanResults* results)
{
    scan.StartFolderSearch();
    const IDuplicateFolders* folders = scan.DuplicateFolders();
    const bool hide = !buttonDown && folders != nullptr && folders->HasRun();
    if (results != nullptr)
        results->FilterGroupsByKind(0, hide, 1);
    return hide;
}

TGroupPaths SortedGroupPaths(const TScan& scan, std::int32_t kind, const QString& prefix)
{
    TGroupPaths out;
    for (const TGroupItems* group : scan.Pools()[0]->foundGroups->groups) {
        if (group->Kind != kind)
            continue;
        std::vector<std::string> paths;
        for (const TScanItem* item : group->items) {
            QString path = item->GetItemPathFilename();
            if (path.startsWith(prefix))
                path = path.mid(prefix.size());
            paths.push_back(path.toStdString());
        }
        std::sort(paths.begin(), paths.end());
        out.push_back(paths);
    }
    std::sort(out.begin(), out.end());
    return out;
}

sScanServices TestServices()
{
    sScanServices services;
    services.caseFolding = [](const QString&) { return false; };
    services.text = [](std::int32_t id) { return GetLangText(id); };
    return services;
}

TDeviceList LocalDeviceOf(const QString& folder)
{
    TDeviceList devices;
    auto local = std::make_unique<TDevice>();
    local->kind = 0;
    local->AddPath(local->GetPathRoot(folder));
    devices.push_back(std::move(local));
    return devices;
}

// --- The recording observer -----------------------------------------------------------

void RecordingObserver::Note(TScan& scan, std::string event)
{
    if (!OnMain())
        offMainThread = true;
    events.push_back(event);
    if (then)
        then(scan, event);
}

void RecordingObserver::OnIdentifyProgress(TScan& scan, const sIdentifyProgress& progress)
{
    lastProgress = progress;
    Note(scan, "progress");
}

void RecordingObserver::OnFilesIdentified(TScan& scan, std::int32_t state)
{
    Note(scan, "identified " + std::to_string(state));
}

void RecordingObserver::OnScanStarted(TScan& scan)
{
    Note(scan, "started");
}

void RecordingObserver::OnScanStatus(TScan& scan, std::int32_t oldStatus, std::int32_t status)
{
    Note(scan, "status " + GroupPoolStatusText(oldStatus).toStdString() + "=>" + GroupPoolStatusText(status).toStdString());
}

void RecordingObserver::OnPausingProgress(TScan& scan, std::int32_t workers, std::int32_t paused)
{
    Note(scan, "pausing " + std::to_string(workers) + "/" + std::to_string(paused));
}

void RecordingObserver::OnNewGroups(TScan& scan, const sNewGroups& groups)
{
    groupsHanded += groups.groups.size();
    Note(scan, "groups " + std::to_string(groups.groups.size()));
}

void RecordingObserver::OnToggleFoldersView(TScan& scan)
{
    Note(scan, "toggle");
}

void RecordingObserver::OnRecoveredVolume(TScan& scan)
{
    Note(scan, "volume");
}

void RecordingObserver::OnCloseRequest(TScan& scan)
{
    Note(scan, "close");
}

void RecordingObserver::OnThreadCrash(TScan& scan, const QString& description)
{
    crashes.push_back(description);
    Note(scan, "crash " + description.toStdString());
}

void RecordingObserver::OnScanDeleted(TScan& scan)
{
    Note(scan, "deleted");
}

std::vector<std::string> RecordingObserver::Of(const std::string& prefix) const
{
    std::vector<std::string> out;
    for (const std::string& e : events)
        if (e.rfind(prefix, 0) == 0)
            out.push_back(e);
    return out;
}

// --- The page -------------------------------------------------------------------------

void FakePage::OnScanStatus(TScan&, std::int32_t, std::int32_t status)
{
    statuses.push_back(status);
}

void FakePage::OnNewGroups(TScan&, const sNewGroups& groups)
{
    added.emplace_back(groups.groups.size(), OnMain());
}

void FakePage::OnPausingProgress(TScan&, std::int32_t workers, std::int32_t paused)
{
    pausingWorkers = workers;
    pausingPaused = paused;
}

// --- The pools ------------------------------------------------------------------------

FakePool::FakePool(TScanContext* scan, std::int32_t kind, std::vector<std::string>* journal, std::int32_t files)
    : TGroupPool(scan, kind)
    , journal_(journal)
{
    filesToScan = files;
}

void FakePool::Note(const char* what)
{
    if (journal_ != nullptr)
        journal_->push_back(std::string(what) + ' ' + std::to_string(mediaKind));
}

void FakePool::StartScan()
{
    Note("start");
    status = eSStatus::Run;
}

void FakePool::Stop()
{
    Note("stop");
    if (status != eSStatus::Run && status != eSStatus::Pause)
        return;
    status = eSStatus::Aborting;
    if (endOnStop)
        // The workers notice the stop and the last one ends the run.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [this] { OnGroupPoolTerminated(); }, Qt::QueuedConnection);
}

void FakePool::Pause()
{
    // The workers pause one by one; the last one calls SetPaused.
    Note("pause");
}

void FakePool::Resume()
{
    Note("resume");
    status = eSStatus::Run;
}

TGroupPoolFactory FakePoolFactory(std::vector<std::string>* journal, std::array<std::int32_t, 4> files)
{
    return [journal, files](TScanContext* scan, std::int32_t kind, bool) -> std::unique_ptr<TGroupPool> {
        return std::make_unique<FakePool>(scan, kind, journal, files[std::size_t(kind)]);
    };
}

bool WaitForObservedEnd(TScan& scan, int timeoutMs)
{
    struct sEndWatch : IScanObserver
    {
        bool ended = false;
        void OnScanStatus(TScan&, std::int32_t, std::int32_t status) override
        {
            ended = ended || status == eSStatus::Ended || status == eSStatus::Aboarted;
        }
    } watch;
    scan.AddObserver(&watch);
    if (scan.Status() == eSStatus::Ended || scan.Status() == eSStatus::Aboarted) {
        // Ended before the watch joined: what was published before the end
        // is delivered by the queued calls still waiting.
        QCoreApplication::sendPostedEvents();
        scan.RemoveObserver(&watch);
        return true;
    }
    const bool ended = testutil::ProcessEventsUntil([&watch] { return watch.ended; }, timeoutMs);
    scan.RemoveObserver(&watch);
    return ended;
}

} // namespace scantest
