#pragma once

// Recording stand-ins around a search: the log, an observer that writes down
// every event it gets, a result page with its tab and grid, pools that
// record their starts, stops, pauses and resumes, and the services of a
// search of the tests.

#include <array>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <QString>

#include "devices/SysInfoVolumes.h"
#include "platform/LogSink.h"
#include "scan/FileIdentify.h"
#include "scan/GroupPool.h"
#include "scan/PoolWorkers.h"
#include "scan/Scan.h"

class TScanResults;

namespace scantest {

// Entries as "function|description|level|details". Worker threads may log
// at once; read entries directly once they have ended.
struct RecordingSink : TLogSink
{
    void Add(const QString&, int, const QString& function, const QString& description, int level,
             const QString& details, int, bool) override;
    void AddFromThread(const QString& s, int l, const QString& f, const QString& d, int level, const QString& det,
                       int c, bool defer, int) override;
    // The entries of one function.
    std::vector<QString> Of(const QString& function) const;
    std::vector<QString> entries;
    mutable std::mutex lock;
};

// A log that holds the first thread to log a given description at a gate
// until the test opens it; the test learns when a thread has arrived.
class GatedSink : public RecordingSink
{
public:
    void Add(const QString& s, int l, const QString& function, const QString& description, int level,
             const QString& details, int c, bool defer) override;
    bool Arrived();
    void Open();

    QString gated;

private:
    std::mutex gateLock_;
    std::condition_variable changed_;
    bool arrived_ = false;
    bool open_ = false;
};

// The statuses reported to a search, read from its log.
std::vector<std::int32_t> ReportedPoolStatuses(const RecordingSink& sink);

// Services of a search of the tests: no cache, no device, names never fold
// case.
sScanServices TestServices();
// One local device, the one that holds the folder.
TDeviceList LocalDeviceOf(const QString& folder);
// A group of first (its master) and second as a media pool's filing makes
// one, so that the pool's later filings see the two grouped.
TGroupItems* FiledGroup(TWorkerPool& pool, TScanItem* first, TScanItem* second);

// Writes down each event, in the order they arrive, as a short text:
// "progress", "identified 0", "started", "status Run=>Pause", "pausing 3/1",
// "groups 2", "toggle", "volume", "close", "crash <text>", "deleted".
// Checks that each arrives on the main thread.
class RecordingObserver : public IScanObserver
{
public:
    void OnIdentifyProgress(TScan& scan, const sIdentifyProgress& progress) override;
    void OnFilesIdentified(TScan& scan, std::int32_t state) override;
    void OnScanStarted(TScan& scan) override;
    void OnScanStatus(TScan& scan, std::int32_t oldStatus, std::int32_t status) override;
    void OnPausingProgress(TScan& scan, std::int32_t workers, std::int32_t paused) override;
    void OnNewGroups(TScan& scan, const sNewGroups& groups) override;
    void OnToggleFoldersView(TScan& scan) override;
    void OnRecoveredVolume(TScan& scan) override;
    void OnCloseRequest(TScan& scan) override;
    void OnThreadCrash(TScan& scan, const QString& description) override;
    void OnScanDeleted(TScan& scan) override;

    // The events whose text starts with the prefix.
    std::vector<std::string> Of(const std::string& prefix) const;
    std::size_t Count(const std::string& prefix) const { return Of(prefix).size(); }
    // The groups handed over, in all.
    std::size_t GroupsHanded() const { return groupsHanded; }

    std::vector<std::string> events;
    std::vector<QString> crashes;
    sIdentifyProgress lastProgress;
    std::size_t groupsHanded = 0;
    bool offMainThread = false;
    // Runs after each event is written down.
    std::function<void(TScan&, const std::string&)> then;

private:
    void Note(TScan& scan, std::string event);
};

// Runs the event loop until the search's observers have been told that it
// ended or was aborted, or timeoutMs has passed. The observers learn the end
// after every group published before it; Status() changes earlier, while the
// last groups may still be on their way to the page.
bool WaitForObservedEnd(TScan& scan, int timeoutMs);
// The folders-view button clicked, as the page handles it: the folder
// search starts when it has not run, then the folder groups are hidden when
// the button is up and the folder search has run (true) or shown, by the
// results' filter when results are given.
bool ClickFoldersButton(TScan& scan, bool buttonDown, TScanResults* results = nullptr);
// The first pool's groups of a kind (0 files, 2 folders) as paths: each
// group's paths with the prefix cut from those that start with it, sorted,
// and the groups sorted, so a search's result compares whatever its order.
using TGroupPaths = std::vector<std::vector<std::string>>;
TGroupPaths SortedGroupPaths(const TScan& scan, std::int32_t kind, const QString& prefix);

// The results of a page as its search asks them: no view filter, a file
// job while the test says so, and the item order the test gives.
class FakeResults : public IScanResults
{
public:
    bool IsFilteredOut(const TGroupItems&) const override { return false; }
    bool IsJobRunning() const override { return jobRunning; }
    std::int32_t ItemOrderCode() const override { return itemOrder; }
    bool jobRunning = false;
    std::int32_t itemOrder = 0;
};

class FakeTab : public IScanTab
{
public:
    QString GetCaption() const override { return caption; }
    QString caption = QStringLiteral("Result [1]");
};

// A page that records what reaches it, with its results (registered by
// the test with TScan::SetResults).
class FakePage : public IScanPage
{
public:
    IScanTab* Tab() override { return &tab; }
    void OnScanStatus(TScan& scan, std::int32_t oldStatus, std::int32_t status) override;
    void OnNewGroups(TScan& scan, const sNewGroups& groups) override;
    void OnPausingProgress(TScan& scan, std::int32_t workers, std::int32_t paused) override;

    FakeTab tab;
    FakeResults results;
    std::vector<std::int32_t> statuses;
    // Groups handed over: the count and whether on the main thread.
    std::vector<std::pair<std::size_t, bool>> added;
    std::int32_t pausingWorkers = 0;
    std::int32_t pausingPaused = 0;
};

// A duplicate-folder search that has run once the test says so.
class FakeFolderSearch : public IDuplicateFolders
{
public:
    explicit FakeFolderSearch(bool* hasRun) : hasRun_(hasRun) {}
    bool HasRun() const override { return *hasRun_; }

private:
    bool* hasRun_;
};

// A pool that records what it is asked to do in the journal ("start 1",
// "pause 3" ...) and holds a given number of files.
class FakePool : public TGroupPool
{
public:
    FakePool(TScanContext* scan, std::int32_t kind, std::vector<std::string>* journal, std::int32_t files);
    void StartScan() override;
    void Stop() override;
    void Pause() override;
    void Resume() override;

    // A stop ends the run through the event loop, as the workers would.
    bool endOnStop = false;

private:
    void Note(const char* what);
    std::vector<std::string>* journal_;
};

// Makes FakePools with files[kind] files each, journaled in journal.
TGroupPoolFactory FakePoolFactory(std::vector<std::string>* journal, std::array<std::int32_t, 4> files);

} // namespace scantest
