#pragma once

// File identification, the first stage of every search: the chosen folders,
// portable-device paths and files are handed to one thread per physical
// device, which walks them (folders, portable devices, archives), passes
// every file through the admission filters and adds the accepted ones as
// items to the device pools of the search's pools. TFileIdentification is
// the identification window's engine: it distributes the sources, starts,
// pauses and stops the threads, adds up what they report and tells the main
// window how identification ended (WM_FilesIdentified). The window itself
// only shows what the engine hands it.
//
// Thread-safety: TFileIdentification lives on the main thread; its threads
// reach it only through TThread::Synchronize. A TDevicePathsTh writes only
// its own counters and position; the set of walked folders is shared by the
// threads of one identification under its own lock.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_set>
#include <utility>
#include <vector>

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include "devices/SysInfoVolumes.h"
#include "lib/ThreadPause.h"
#include "platform/FileSystem.h"
#include "platform/WinMessages.h"
#include "scan/ScanMessages.h"
#include "scan/ScanCriteria.h"
#include "scan/ScanParams.h"
#include "scan/ScanSources.h"

class TDosWidecards;
class TDosWidecardsPath;
class TFileIdentification;
class TGroupPool;
class TScan;
class TScanItem;
struct sFoundFile;

namespace eIdentifyState {
enum : std::int32_t { Running = 0, StartedEarly = 1, Cancelled = 2, Nothing = 3 };
}

// One line of the path masks.
struct sPathWildcard
{
    QString maskText; // without its final "/"
    std::unique_ptr<TDosWidecardsPath> componentMasks; // only when the mask holds a wildcard
    std::uint32_t folderMask = 0; // the line ended with "/": deeper paths match too
    bool keepTreeStruct = false;
};

// The path masks of one identification, read by all its threads; each
// thread tests them with a matcher of its own.
struct sPathWildcards
{
    sPathWildcards();
    ~sPathWildcards();
    std::vector<sPathWildcard> entries;
};

// masks: one per line.
void BuildPathWildcards(sPathWildcards& target, const QString& masks, bool keepTreeStruct);
void FreePathWildcards(sPathWildcards& target);
// True when any entry matches the folder. single: the calling thread's
// reusable one-expression matcher.
bool MatchPathWildcards(const sPathWildcards& wildcards, TDosWidecards& single, const QString& folder);

// What identification takes from the source tree and the main window, read
// on the main thread when the identification starts.
struct sIdentifySources
{
    QStringList checkedPaths;  // ticked paths, none covered by a ticked parent
    QStringList searchFiles;   // the "Search for files" list
    QStringList compareFiles;  // the "Compare files" list
    // The object id of each portable-device path's node under "External
    // devices" (paths with a "/" after the device name); a missing path has
    // no node.
    QHash<QString, QString> wpdObjectIds;
};

// What the threads reach of the main window, safe on any thread.
struct sIdentifyHost
{
    HWND mainWindow{};
    // The main window's "process excluded files" box, mirrored.
    const std::atomic<bool>* processExcludedFiles = nullptr;
    // The main window has agreed to close: the end posts nothing.
    const std::atomic<bool>* closeAccepted = nullptr;
    // Keeps the system awake (force flag); thread-safe.
    std::function<void(bool)> preventSystemSleep;
};

// The media information reader of one identification thread (its decoder
// and audio reader): reads an admitted item's media facts at once. May throw;
// the item then counts as not added.
class TItemInfoReader
{
public:
    virtual ~TItemInfoReader() = default;
    virtual void RetrieveInfo(TScanItem& item) = 0;
};
// Makes a thread's reader; cancelled() tells that the thread is asked to end.
using TItemInfoReaderFactory = std::function<std::unique_ptr<TItemInfoReader>(std::function<bool()> cancelled)>;

// The counters a thread hands to the window at a report.
struct sIdentifyCounts
{
    std::int32_t files = 0;
    std::int32_t folders = 0;
    std::int32_t items = 0;
};

// The identification thread of one physical device.
class TDevicePathsTh : public TThreadPause, public TWpdWalker
{
public:
    TDevicePathsTh(std::int32_t deviceIndex, TScan* scan, TFileIdentification* window);
    ~TDevicePathsTh() override;

    // Folders and portable-device paths of this device; single files.
    QStringList paths;
    QStringList files;
    std::int32_t deviceIndex;
    bool first = false;

    // Thread side of the progress: hands the position and the counts to the
    // window when the last report is 20 ms old.
    void ReportFileInProgress(const QString& folder, const QString& name) override;

    // The walks and the filters; public for the identification's tests,
    // which run them on the calling thread.
    void Run();
    void ProcessPath(const QString& folder, WIN32_FIND_DATAW& entry, bool root, std::int16_t level);
    void ProcessWPD(const QString& path);
    void ProcessArchive(const QString& folder, const QString& name);
    void ProcessFile(const QString& folder, const WIN32_FIND_DATAW& data, TWpdObject* object,
                     std::int16_t archiveLength, std::uint8_t searchFiles);

    std::int32_t FilesSeen() const { return filesSeen_; }
    std::int32_t FoldersWalked() const { return foldersWalked_; }
    std::int32_t ItemsAdded() const { return itemsAdded_; }
    const QString& VisibleNames() const { return visibleNames_; }

    // TWpdWalker.
    bool WalkTerminated() const override { return Terminated(); }
    void WalkPausePoint() override { PausePoint(); }
    bool WalkVerbose() const override;
    void WalkFile(const QString& folder, const WIN32_FIND_DATAW& entry, TWpdObject* object) override;
    void WalkFolder(const QString& folder) override;

protected:
    void Execute() override;

private:
    friend class TFileIdentification;

    void PausePoint();
    void IdentifyListedFiles(const QStringList& list, std::uint8_t searchFiles);
    void AddIdentifiedItem(std::int32_t poolIndex, sFoundFile& found);
    void Reject(const QString& fullPath, const QString& description, int level, const QString& extra = QString());
    bool IsInSearchFiles(const QString& fullPath) const;
    // Hands the counts since the last report to the window (main thread).
    void HandOver();

    TScan* scan_;
    TFileIdentification* window_;
    std::unique_ptr<TDosWidecards> nameWildcards_;
    std::unique_ptr<TDosWidecards> pathMatcher_;
    // Only when the criteria read media information during identification.
    std::unique_ptr<TItemInfoReader> infoReader_;
    QString visibleNames_;
    std::int32_t filesSeen_ = 0;
    std::int32_t foldersWalked_ = 0;
    std::int32_t itemsAdded_ = 0;
    QString systemFolder_;
    bool inSystemFolder_ = false;
    QString currentFolder_;
    QString currentName_;
    sIdentifyCounts reported_;
    std::uint64_t reportDeadline_ = 0;
    // The walk's reused buffers.
    WIN32_FIND_DATAW archiveEntry_;
};

// The identification window's engine.
class TFileIdentification
{
public:
    // pools: the search's four pools by kind (null where a kind has none);
    // devices: the device list (null: the program's).
    TFileIdentification(TScan* scan, const sScanParams& params, const sCriteria& criteria, sIdentifySources sources,
                        sIdentifyHost host, std::array<TGroupPool*, 4> pools, const TDeviceList* devices = nullptr);
    // Stops the threads, still serving their calls to the main thread.
    ~TFileIdentification();
    TFileIdentification(const TFileIdentification&) = delete;
    TFileIdentification& operator=(const TFileIdentification&) = delete;

    // One thread per device; true when a path or file went to a thread, else
    // the state becomes 3.
    bool CreateDevicesPath();
    // State 3: posts WM_FilesIdentified at once and reports the end. Else
    // starts every thread with work; false when one was started.
    bool StartDevicePathsThreads();
    // The buttons.
    void Cancel();
    void StartEarly();
    // True when the threads now run again.
    bool TogglePause();

    std::int32_t State() const { return state_; }
    const std::vector<TThread::Ptr<TDevicePathsTh>>& Threads() const { return threads_; }
    std::int32_t ThreadsWithWork() const { return threadsWithWork_; }
    std::int32_t RunningThreads() const { return runningThreads_; }
    const sIdentifyCounts& Totals() const { return totals_; }
    const QStringList& Folders() const { return sources_.checkedPaths; }

    // The window's side: characters that fit the position label; the
    // identity posted as wParam.
    std::int32_t labelCapacity = 80;
    WPARAM windowId = 0;
    // Main thread: new totals (texts with blank thousands separators) and
    // the position text shortened to the label.
    std::function<void(const QString& files, const QString& items, const QString& position)> onProgress;
    // Main thread: the last thread ended (or nothing to identify): the
    // window stops its timer and closes.
    std::function<void()> onFinished;
    // Main thread: the folders total, when the last thread has ended.
    std::function<void(std::int32_t)> onFoldersFound;

    // The position text for a label of capacity characters.
    static QString PositionText(const QString& folder, const QString& name, std::int32_t capacity);

    // Read by the threads (constant once they run).
    TScan* scan;
    sScanParams params;
    sCriteria criteria;
    std::array<TGroupPool*, 4> pools;
    std::unique_ptr<sPathWildcards> pathWildcards;
    // The threads' media information readers; without one nothing is read.
    TItemInfoReaderFactory infoReaderFactory;
    sIdentifySources sources_;
    sIdentifyHost host;
    // A folder's first arrival: false when the device and inode were walked
    // already in this identification.
    bool MarkFolderWalked(std::uint64_t volumeId, std::uint64_t fileId);

private:
    friend class TDevicePathsTh;

    struct sIdentityHash
    {
        std::size_t operator()(const std::pair<std::uint64_t, std::uint64_t>& id) const
        {
            return std::hash<std::uint64_t>()(id.first * 0x9E3779B97F4A7C15ull ^ id.second);
        }
    };

    void OnThreadReport(TDevicePathsTh* thread, bool last);
    void OnThreadEnded();
    void StopThreads();
    // The "Search for files" list as a set, exact and case-folded.
    void PrepareSearchFiles();

    const TDeviceList* devices_;
    std::int32_t state_ = eIdentifyState::Running;
    std::vector<TThread::Ptr<TDevicePathsTh>> threads_;
    std::int32_t threadsWithWork_ = 0;
    std::int32_t runningThreads_ = 0;
    sIdentifyCounts totals_;
    bool stopping_ = false;
    QSet<QString> searchFilesExact_;
    QSet<QString> searchFilesFolded_;
    std::mutex walkedLock_;
    std::unordered_set<std::pair<std::uint64_t, std::uint64_t>, sIdentityHash> walked_;
};
