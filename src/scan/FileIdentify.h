#pragma once

// File identification, the first stage of every search: the chosen folders,
// portable-device paths and files are handed to one thread per physical
// device, which walks them (folders, portable devices, archives), passes
// every file through the admission filters and adds the accepted ones as
// items to the device pools of the search's pools. TFileIdentification is
// the search's identification: it distributes the sources, starts, pauses
// and stops the threads, adds up what they report and tells its search how
// identification ended. The identification window only shows what the
// search publishes of it.
//
// Thread-safety: TFileIdentification lives on the main thread; its threads
// reach it only through work queued to the main thread, and never wait
// there. A TDevicePathsTh writes only its own counters (atomic) and position
// (under its lock); the set of walked folders is shared by the threads of
// one identification under its own lock.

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
#include "scan/ScanContext.h"
#include "scan/ScanItem.h"
#include "scan/ScanSources.h"

class TDosWidecards;
class TDosWidecardsPath;
class TDuplicateFolders;
class TFileIdentification;
class TGroupPool;
class TScanItem;
struct sArchiveSource;
struct sFoundFile;
struct SFolder;

namespace eIdentifyState {
enum : std::int32_t { Running = 0, StartedEarly = 1, Cancelled = 2, Nothing = 3 };
}

// Why identification left a file (or a folder) out.
namespace eLeftOut {
enum : int {
    SystemFolder = 0, // a file of a system folder, which the search does not walk
    Hidden,           // a hidden file
    HiddenFolder,     // a hidden folder, not walked
    SizeLimits,       // outside the size filter or the media kind's limits
    Filters,          // refused by the name, path or date filters
    NotRegular,       // a FIFO, socket or device node
    Unreadable,       // a file, folder or link target that could not be read
    Excluded,         // a file that crashed a search, or excluded by its card
    OtherKind,        // a file of a media kind the search does not compare
    AlreadyReached,   // the file or folder was reached through another path
    ArchiveName,      // an archive member whose name climbs out, names two members or another's folder,
                      // or that the tool knows by no name the listing gives
    ArchiveCap,       // an archive member past the members an archive or a search takes
    ArchiveSize,      // an archive member at or above the archive member size limit
    ArchiveDamaged,   // an archive the tool could not list (not a file: the archive)
    Count
};
}
using TLeftOutCounts = std::array<std::int32_t, eLeftOut::Count>;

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

class TFolderPrefetch;

// The identification thread of one physical device.
class TDevicePathsTh : public TThreadPause, public TWpdWalker
{
public:
    TDevicePathsTh(std::int32_t deviceIndex, TScanContext* scan, TFileIdentification* window);
    ~TDevicePathsTh() override;

    // Folders and portable-device paths of this device; single files.
    QStringList paths;
    QStringList files;
    std::int32_t deviceIndex;
    bool first = false;

    // Thread side of the progress: keeps the position and queues a report to
    // the main thread when the last one is 20 ms old and was taken.
    void ReportFileInProgress(const QString& folder, const QString& name) override;

    // The walks and the filters; public for the identification's tests,
    // which run them on the calling thread.
    void Run();
    // record: where the folder's record of the fast duplicate-folder search
    // goes (null when it has none or was removed empty). False when the
    // walk left out anything of the folder (the folder itself, a hidden
    // sub-folder not walked, one that cannot be listed or was reached
    // already, one of the thread's paths met below another, which its own
    // walk takes as named, a mounted volume not entered), so that the record
    // above it is known to be incomplete. A root (a path the user named) is
    // walked whatever its name: hidden, it is walked as named; the hidden
    // folders below it follow the parameters.
    bool ProcessPath(const QString& folder, WIN32_FIND_DATAW& entry, bool root, std::int16_t level,
                     SFolder** record = nullptr);
    void ProcessWPD(const QString& path);
    void ProcessArchive(const QString& folder, const QString& name);
    void ProcessFile(const QString& folder, const WIN32_FIND_DATAW& data, TWpdObject* object,
                     std::int16_t archiveLength, std::uint8_t searchFiles);

    // What the walks left out so far, by reason.
    TLeftOutCounts LeftOut() const;
    std::int32_t FilesSeen() const { return filesSeen_.load(std::memory_order_relaxed); }
    std::int32_t FoldersWalked() const { return foldersWalked_.load(std::memory_order_relaxed); }
    std::int32_t ItemsAdded() const { return itemsAdded_.load(std::memory_order_relaxed); }
    const QString& VisibleNames() const { return visibleNames_; }

    // TWpdWalker.
    bool WalkTerminated() const override { return Terminated(); }
    void WalkPausePoint() override { PausePoint(); }
    bool WalkVerbose() const override;
    void WalkFile(const QString& folder, const WIN32_FIND_DATAW& entry, TWpdObject* object) override;
    void WalkFolder(const QString& folder) override;
    bool WalkEnters(const QString& folder) const override;
    bool WalkRecordsFolders() const override;
    SFolder* WalkAddFolder(const QString& path, std::int16_t depth) override;
    void WalkAddSubFolder(SFolder* parent, SFolder* child) override;
    void WalkAddFile(SFolder* folder, const WIN32_FIND_DATAW& entry, WpdObjectRef* source) override;
    bool WalkRemoveFolderIfEmpty(SFolder* folder) override;

protected:
    void Execute() override;

private:
    friend class TFileIdentification;

    void PausePoint();
    // The walk goes into what the user named next.
    void Named(const QString& named);
    // Whether the folder of that device and inode is another of the
    // thread's paths, which its own walk takes as named.
    bool IsNamedFolder(std::uint64_t volumeId, std::uint64_t fileId) const;
    // The same for a folder met by a walk, known by its entry (or, for a
    // link or an entry without its inode, by the folder it leads to).
    bool NamedItself(const QString& folder, const WIN32_FIND_DATAW& entry) const;
    void IdentifyListedFiles(const QStringList& list, std::uint8_t searchFiles);
    void AddIdentifiedItem(std::int32_t poolIndex, sFoundFile& found);
    // Counts the file left out for the reason and logs it.
    void Reject(const QString& fullPath, const QString& description, int level, int reason,
                const QString& extra = QString());
    void CountLeftOut(int reason) { leftOut_[std::size_t(reason)].fetch_add(1, std::memory_order_relaxed); }
    bool IsInSearchFiles(const QString& fullPath) const;
    // Queues a report of this thread to the main thread; ended: its last.
    void QueueReport(bool ended);

    TScanContext* scan_;
    TFileIdentification* window_;
    std::unique_ptr<TDosWidecards> nameWildcards_;
    std::unique_ptr<TDosWidecards> pathMatcher_;
    // Only when the criteria read media information during identification.
    std::unique_ptr<TItemInfoReader> infoReader_;
    QString visibleNames_;
    std::atomic<std::int32_t> filesSeen_{0};
    std::atomic<std::int32_t> foldersWalked_{0};
    std::atomic<std::int32_t> itemsAdded_{0};
    std::array<std::atomic<std::int32_t>, eLeftOut::Count> leftOut_{};
    // The folder or file the user named that the walk is in: system folders
    // count only below it.
    QString named_;
    QString systemFolder_;
    bool inSystemFolder_ = false;
    // The device and inode of each of the thread's paths, when it has more
    // than one (during Run only): a walk leaves such a folder below it to
    // the path's own walk, so the folder is searched as named (with the
    // system and hidden folders that hold it), in whatever order the paths
    // were given.
    std::unordered_set<std::pair<std::uint64_t, std::uint64_t>, sFolderIdentityHash> namedFolders_;
    // The position of the last report, read on the main thread.
    std::mutex positionLock_;
    QString currentFolder_;
    QString currentName_;
    // A report is queued and not yet taken: the thread queues no other.
    std::atomic<bool> reportQueued_{false};
    std::uint64_t reportDeadline_ = 0;
    // The walk's reused buffers.
    WIN32_FIND_DATAW archiveEntry_;
    // What the listing of the archive walked now told (null outside one).
    const sArchiveSource* archiveSource_ = nullptr;
    // The folders the walk enters next, read ahead while it makes the items
    // of the one before (during Run only).
    std::unique_ptr<TFolderPrefetch> prefetch_;
};

// The identification of a search.
class TFileIdentification
{
public:
    // pools: the search's four pools by kind (null where a kind has none);
    // devices: the device list (null: the search's).
    TFileIdentification(TScanContext* scan, const sScanParams& params, const sCriteria& criteria,
                        sIdentifySources sources, std::array<TGroupPool*, 4> pools,
                        const TDeviceList* devices = nullptr);
    // Stops the threads and waits for them; nothing is reported after.
    ~TFileIdentification();
    TFileIdentification(const TFileIdentification&) = delete;
    TFileIdentification& operator=(const TFileIdentification&) = delete;

    // One thread per device; true when a path or file went to a thread, else
    // the state becomes 3.
    bool CreateDevicesPath();
    // State 3: queues the end to the main thread. Else starts every thread
    // with work; false when one was started.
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
    const sIdentifyProgress& Totals() const { return totals_; }
    // What was left out, by reason: the threads' counts and the files that
    // were reached again through links.
    TLeftOutCounts LeftOut() const;
    const QStringList& Folders() const { return sources_.checkedPaths; }
    // A folder the user left out of the ticked one it lies in; read by the
    // walking threads.
    bool IsLeftOut(const QString& folder) const;

    // Main thread: new totals with the position of the thread that reported
    // (no position at a thread's last report).
    std::function<void(const sIdentifyProgress& progress)> onProgress;
    // Main thread, once: the last thread ended, or there was nothing to
    // identify; the state (eIdentifyState) and the folders walked.
    std::function<void(std::int32_t state, std::int32_t folders)> onFinished;

    // Read by the threads (constant once they run).
    TScanContext* scan;
    sScanParams params;
    sCriteria criteria;
    std::array<TGroupPool*, 4> pools;
    std::unique_ptr<sPathWildcards> pathWildcards;
    // The threads' media information readers; without one nothing is read.
    TItemInfoReaderFactory infoReaderFactory;
    sIdentifySources sources_;
    // A folder's first arrival: false when the device and inode were walked
    // already in this identification.
    bool MarkFolderWalked(std::uint64_t volumeId, std::uint64_t fileId);
    // A network name whose share no mount shows: the search's service
    // (mountShare) has it mounted, once a share an identification; a thread
    // that asks while another mounts waits for that mount. stop: the asking
    // thread's flag, which ends the mount early.
    void MountShareOf(const QString& path, const std::atomic<bool>* stop);
    // Takes an archive member for the search: false once the search has
    // taken kZipMaxMembers of them, its threads together.
    bool TakeArchiveMember();
    // The duplicate-folder search in fast mode, which the folder walks fill
    // as they go; null otherwise. Set before the threads start.
    TDuplicateFolders* folderSearch = nullptr;

private:
    friend class TDevicePathsTh;

    // Main thread: a thread's report; ended: its last.
    void OnThreadReport(TDevicePathsTh* thread, bool ended);
    void Finish();
    // A file reached by its own path and through links is the item of its
    // own path; one reached only through links, the item of the first link.
    // The other items of the file go.
    void DropLinkDuplicates();
    void StopThreads();
    // The "Search for files" list as a set, exact and case-folded.
    void PrepareSearchFiles();

    const TDeviceList* devices_;
    std::int32_t state_ = eIdentifyState::Running;
    std::vector<TThread::Ptr<TDevicePathsTh>> threads_;
    std::int32_t threadsWithWork_ = 0;
    std::int32_t runningThreads_ = 0;
    sIdentifyProgress totals_;
    bool stopping_ = false;
    bool finished_ = false;
    std::int32_t linksDropped_ = 0;
    // The archive members the threads have taken.
    std::atomic<std::int32_t> archiveMembers_{0};
    QSet<QString> searchFilesExact_;
    // sources_.leftOutPaths without a final separator; set before the
    // threads start.
    QSet<QString> leftOutFolders_;
    QSet<QString> searchFilesFolded_;
    // The shares asked to be mounted, "server/share" case-folded; the lock
    // is held while one is mounted.
    std::mutex mountLock_;
    QSet<QString> sharesMounted_;
    std::mutex walkedLock_;
    std::unordered_set<std::pair<std::uint64_t, std::uint64_t>, sFolderIdentityHash> walked_;
    // Expires with the engine: the reports queued to the main thread check it.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
