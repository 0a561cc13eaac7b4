#pragma once

// What the pools, the items and the groups of a search read of it, and the
// reports they make to it. TScanContext is a search as its parts see it: its
// criteria, parameters and services, the lock its workers share, its log,
// its clock, and where the pools report a status change, pausing progress,
// new groups, a worker's crash and work for the main thread. The search
// (TScan) is one; a search record without a status machine (TScanRecord),
// on which the parts can work alone, is another. TPoolContext is what the
// items and the groups of one pool read of it.
//
// Thread-safety: the fields are set at construction and only read after,
// from any thread, but for CS (the workers' lock), DuplicateFoldersMode and
// the items' sequence numbers (atomic). The report
// operations may be called from any thread and never wait for the main
// thread.

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include <QSet>
#include <QString>
#include <QStringList>

#include "scan/ScanCriteria.h"
#include "scan/ScanParams.h"
#include "scan/ScanServices.h"

class ExceptionEx;
class TArchiveBatches;
class TAVcodec;
class TDuplicateFolders;
class TForceSimilarity;
class TGroupItems;
class TScanItem;
class TStringsBank;
struct sNewGroups;

// The status of a pool, and of a search.
namespace eSStatus {
enum : std::int32_t { WaitingRun = 0, Run = 1, Pausing = 2, Pause = 3, Aborting = 4, Aboarted = 5, Ending = 6, Ended = 7 };
}
QString GroupPoolStatusText(std::int32_t status);

// A monotonic millisecond count, 64 bits (never wraps).
std::uint64_t TickCount64();

// The content-hash algorithm code stored with a file's hash levels: 1 CRC-32,
// 2 CRC-64, 3 MurmurHash3, 4 xxHash for any other setting value.
std::int8_t HashAlgoCode(std::int32_t hashAlgoSetting);

class TScanContext
{
public:
    TScanContext(const sCriteria& criteria, const sScanParams& params, const sScanServices& services);
    virtual ~TScanContext();
    TScanContext(const TScanContext&) = delete;
    TScanContext& operator=(const TScanContext&) = delete;

    const sCriteria Criteria;
    const sScanParams Params;
    const sScanServices Services;
    // The code of the search's content-hash algorithm (HashAlgoCode).
    const std::int8_t HashAlgo;
    // The search's lock: its pools' worker lists, paused counts and the
    // status changes their workers make; held across nested calls.
    std::recursive_mutex CS;
    // The duplicate-folder search runs (pool 0 starts it instead of the
    // comparison).
    std::atomic<bool> DuplicateFoldersMode{false};

    // NumMaxThread, or the number of logical processors when it is 0.
    std::int32_t GetNumThreads() const;
    // Whether the volume that holds the path compares names without case.
    bool IsCaseFoldingPath(const QString& path) const;
    // The main window's choice to hide groups whose files are all hidden or gone.
    bool AutoHideEmptyGroups() const;
    // The search's clock, in milliseconds.
    std::uint64_t Now() const;
    // The program's text of id (Services.text), empty without one.
    QString Text(std::int32_t id) const;
    // Where the search's names are kept.
    TStringsBank& Strings() const;
    // What the search shares with the other searches (Services.shared, else
    // its own).
    sScanShared& Shared() const { return *shared_; }
    // The sequence number of the search's next item, from 1 on; any thread.
    std::uint32_t NextItemSequence() const { return nextItemSequence_.fetch_add(1, std::memory_order_relaxed); }
    TDBLiteDesc* Database() const { return Services.database; }
    // The decoder (null: nothing) takes the search's decoders' settings and
    // codec catalogue.
    void HandToDecoder(TAVcodec* decoder) const;
    // The search's portable devices, made by the first caller (any thread)
    // and freed with the search; null when the services make none.
    TWpd* Wpd() const;
    // The archive members the running pool will read, by archive.
    TArchiveBatches& ArchiveBatches() const { return *archiveBatches_; }

    // The search's log (Services.log, else the program's sink).
    bool LogWants(int level) const;
    void Log(const QString& unit, int line, const QString& function, const QString& description, int level,
             const QString& details = QString(), int errorCode = -1) const;
    void Log(const ExceptionEx& e) const;
    void Log(const QString& unit, int line, const QString& function, const std::exception& e, int level,
             const QString& details = QString()) const;

    // --- Reports of the pools (any thread; none waits) ---------------------------------

    // A pool's workers have all paused (Pause), or its run has ended (Ended).
    // Called inside CS. A record ignores it.
    virtual void OnGroupPoolChangeStatus(std::int32_t poolStatus);
    // Workers of the running pool, and how many reached their pause point.
    virtual void PostThreadsProgress(std::int32_t workers, std::int32_t paused);
    // A worker crashed on a file (its text).
    virtual void ReportThreadCrash(const QString& text);
    // Runs work on the main thread after everything queued before it; the
    // work is dropped when the search goes first. A record queues it to the
    // application (at once when there is none).
    virtual void QueueToMainThread(std::function<void()> work);
    // New and grown groups for the main thread, where they are counted and
    // handed to the windows.
    virtual void QueueNewGroups(std::unique_ptr<sNewGroups> groups) = 0;
    // The search's duplicate-folder search, run by the identical-files
    // pool's duplicate-folder worker; null when it has none (a record).
    virtual TDuplicateFolders* FolderSearch() const { return nullptr; }
    // The pairs never reported similar that the final pair tests consult;
    // null when the search keeps none (a record).
    virtual const TForceSimilarity* NeverSimilar() const { return nullptr; }

private:
    std::function<bool(const QString&)> caseFolding_;
    mutable std::once_flag wpdMade_;
    mutable std::unique_ptr<TWpd> wpd_;
    // The names of a search that was handed no bank.
    std::unique_ptr<TStringsBank> ownStrings_;
    std::shared_ptr<sScanShared> shared_;
    std::unique_ptr<TArchiveBatches> archiveBatches_;
    mutable std::atomic<std::uint32_t> nextItemSequence_{1};
};

// What the duplicate-folder search reads of the search that owns it beyond
// its context: the folders it walks in normal mode, how many folders the
// identification found, and where its groups go. The search (TScan) is one.
class IFolderSearchOwner
{
public:
    // The search's folders, which the normal mode walks, and the folders
    // inside them left out of it.
    virtual const QStringList& Folders() const = 0;
    virtual const QSet<QString>& LeftOutFolders() const = 0;
    // The folders the identification found (the normal mode's progress).
    virtual std::int32_t FoldersFound() const = 0;
    // Main thread: the groups found; the owner takes them.
    virtual void AddFolderGroups(const std::vector<TGroupItems*>& groups) = 0;

protected:
    ~IFolderSearchOwner() = default;
};

// The log of a search, or the program's sink without one.
void ScanLog(const TScanContext* scan, const QString& unit, int line, const QString& function,
             const QString& description, int level, const QString& details = QString(), int errorCode = -1);
void ScanLog(const TScanContext* scan, const ExceptionEx& e);
void ScanLog(const TScanContext* scan, const QString& unit, int line, const QString& function, const std::exception& e,
             int level, const QString& details = QString());

// How a pool compares items: sort keys for the run cut and the merge, and
// the same-content test of the groups. A pool starts with the items' own
// (TScanItem::SameSortKey, CompareSortKey, IsSameContent).
struct sItemComparers
{
    std::function<bool(const TScanItem*, const TScanItem*)> SameSortKey;
    // Sign of A against B by the pool's sort key.
    std::function<int(const TScanItem*, const TScanItem*)> CompareSortKey;
    std::function<bool(const TScanItem*, const TScanItem*, int percent)> IsSameContent;
};

// What the items and groups of one pool read of it: its kind, sort key and
// options from the search's criteria and parameters, the coverage of its
// content samples and its comparers.
class TPoolContext
{
public:
    // Takes the kind's sort key, tolerance flag, metadata extension set and
    // same-content switch from the search (the pool sets the comparers).
    TPoolContext(TScanContext* scan, std::int32_t mediaKind);
    virtual ~TPoolContext() = default;
    TPoolContext(const TPoolContext&) = delete;
    TPoolContext& operator=(const TPoolContext&) = delete;

    // The lower-cased extension (with its dot) belongs to the pool's metadata
    // extension set; false when the pool has none.
    bool HasMetadataExtension(const QString& extension) const;
    bool HasMetadataExtensionSet() const { return !metadataExtensions.isEmpty(); }

    TScanContext* scan;
    std::int32_t mediaKind; // 0 identical files, 1 image, 2 video, 3 audio
    std::int32_t sortKey = 0;
    bool toleranceCriteria = false;
    QString metadataExtensions;
    bool sameContentSubgroups = false;
    // The settings FileSizeThreshold_1, Coverage100_1, FileSizeThreshold_2,
    // Coverage100_2 and the kind's extension list, where the pool samples
    // large files.
    std::int32_t fileSizeThreshold1 = 0;
    std::int32_t coverage1 = 100;
    std::int32_t fileSizeThreshold2 = 0;
    std::int32_t coverage2 = 100;
    QString coverageExtensions;
    sItemComparers comparers;
};
