#pragma once

// The duplicate-folder search of a search for identical files: folders whose
// whole content is the same, the same multiset of non-empty files by
// content, recursively through their sub-folders, names aside. The folder
// tree comes from the identification's walks while they run (fast mode), or
// from a walk of the search's folders when the search starts (normal mode).
// The search indexes the folders by a hash of their sizes listing, compares
// the folders of one index entry by a hash of their first-block listing
// (CRC1), then of their whole-content listing (CRC2), keeps the outermost of
// nested duplicates and makes one group of kind 2 per set of duplicates, the
// folder recorded last first.
//
// Thread-safety: the walks of several identification threads record folders
// and files at once; every change of the tree and every allocation from the
// private heap happens under the search's lock (AddFolder, AddSubFolder,
// AddFile and RemoveFolderIfEmpty take it). The search runs on the one
// duplicate-folder worker; DeliverResults runs on the main thread, queued by
// the worker, which never waits for it. GetProgress, Stats and HasRun may be
// read from the main thread at any time.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_set>
#include <utility>
#include <vector>

#include <QString>
#include <QStringList>

#include "lib/LibClassPtrArray.h"
#include "platform/FileSystem.h"
#include "scan/ScanContext.h"
#include "scan/ScanItem.h"
#include "scan/ScanWindows.h"

class TGroopPoolDevice;
class TGroupItems;
class TGroupPool;
class TPrivateHeap;
class TScanContext;

// A copy of a directory entry: size, times, attributes and name.
using sEntryInfo = sFolderEntryFile;

// One listed file of a folder: its entry, its portable-device source and the
// scan item its hashes are read through (made by the first-block hash).
// Owns all three.
struct sFolderFile
{
    sEntryInfo entry;
    WpdObjectRef* wpdSource = nullptr;
    TScanItem* item = nullptr;
};

// One folder of the tree.
struct SFolder
{
    // The folder's own entry, without its name (the path's last component);
    // its size is the folder's running total: its listed files' sizes and
    // its sub-folders' totals.
    sEntryInfo entry;
    QString path;
    // Of SFolder*, and of sFolderFile*; blocks from the private heap.
    TPtrArray subFolders{0, nullptr};
    TPtrArray files{0, nullptr};
    std::uint64_t sizeHash = 0;
    // The folder's scan item, made when the folder joins a result group.
    TScanItem* item = nullptr;
    std::uint64_t crc1 = 0;
    std::uint64_t crc2 = 0;
    // Depth below the chosen root (0 for a root).
    std::int16_t level = 0;
    // eFolderFlag bits.
    std::uint8_t flags = 0;
};

namespace eFolderFlag {
enum : std::uint8_t {
    Crc1 = 1,       // CRC1 computed
    Crc2 = 2,       // CRC2 computed
    Failed = 4,     // a file in the folder or below it could not be hashed
    Wpd = 8,        // a portable-device folder
    Grouped = 16,   // the folder joined a set of duplicates
    // The walk left something out of the folder or below it (a hidden
    // sub-folder not walked, a sub-folder that could not be listed or was
    // reached already, a mounted volume not entered): its recorded content
    // is not its whole content, so it is never offered as a duplicate.
    Incomplete = 32,
};
}

class TDuplicateFolders final : public IDuplicateFolders
{
public:
    // fastMode: the identification's walks record the tree. The search is
    // usually the owner as well.
    TDuplicateFolders(TScanContext* scan, IFolderSearchOwner* owner, bool fastMode);
    ~TDuplicateFolders() override;
    TDuplicateFolders(const TDuplicateFolders&) = delete;
    TDuplicateFolders& operator=(const TDuplicateFolders&) = delete;

    bool FastMode() const { return fastMode_; }

    // --- Recording (walking threads) ---------------------------------------------------

    // A new folder record, appended to the folders list: its entry with size
    // 0.
    SFolder* AddFolder(const QString& path, const WIN32_FIND_DATAW& entry, std::int16_t level, bool wpd);
    // Links a walked sub-folder to its parent and adds its total to the
    // parent's; an incomplete sub-folder makes the parent incomplete.
    void AddSubFolder(SFolder* parent, SFolder* child);
    // The walk left something out of the folder (eFolderFlag::Incomplete).
    void MarkIncomplete(SFolder* folder);
    // A file of the folder; an empty one is not listed (its portable-device
    // source is freed). The source passes to the search.
    void AddFile(SFolder* folder, const WIN32_FIND_DATAW& entry, WpdObjectRef* wpdSource = nullptr);
    // Frees a record with neither sub-folders nor files and takes it out of
    // the folders list: true. False for null or a record with content.
    bool RemoveFolderIfEmpty(SFolder* folder);

    // --- The search (the duplicate-folder worker) --------------------------------------------

    // The worker's whole run: the tree (walked unless recorded), the search,
    // the results queued to the main thread, the working data freed. cancel
    // is the worker's stop flag, pausePoint its pause point.
    void Run(TGroupPool& pool, const std::atomic<bool>* cancel, std::function<void()> pausePoint);
    // The normal-mode walk of the folders: every path but portable-device
    // ones, in order, until cancel is raised.
    void ScanFolders(const QStringList& folders, const std::atomic<bool>* cancel);
    // Indexes the tree, compares, and makes the result groups in the pool;
    // pausePoint (may be empty) is the worker's pause point.
    void Search(TGroupPool* pool, std::function<void()> pausePoint, const std::atomic<bool>* cancel);
    // Main thread: hands the groups to the windows and the identical-files
    // pool's found groups.
    void DeliverResults(const std::vector<TGroupItems*>& results);
    // Frees the working data: the tree, the index, the file items, the
    // private heap. Statistics and the delivered flag stay.
    void Clear();

    // The hashes of a folder's content listing, each computed once; a file
    // that cannot be hashed marks the folder failed, and a failed sub-folder
    // marks its parent, whoever computed it.
    void CalculateCRC1(SFolder* folder);
    void CalculateCRC2(SFolder* folder);

    // --- What the windows read ------------------------------------------------------------

    bool HasRun() const override { return delivered_.load(); }
    void GetProgress(std::int32_t& done, std::int32_t& total) const override;
    sDuplicateFoldersStats Stats() const override;

    // The tree as recorded, in order of creation (tests, benchmarks).
    const std::vector<SFolder*>& Folders() const { return folders_; }
    // The groups the last search made, before they are delivered.
    const std::vector<TGroupItems*>& Results() const { return results_; }

private:
    enum class eListing { Sizes, Crc1, Crc2 };

    // The folder's record, null when it is empty or was left out; whole is
    // false when anything of it was left out.
    SFolder* MakeSFolders(const QString& path, const WIN32_FIND_DATAW& entry, std::int16_t level, bool& whole);
    void AddFileLocked(SFolder* folder, const WIN32_FIND_DATAW& entry, WpdObjectRef* wpdSource);
    bool Append(TPtrArray& array, void* pointer);
    void FreeFolder(SFolder* folder);
    std::uint64_t HashListing(const SFolder* folder, eListing kind);
    // Both hashes: level 1 (CRC1) or 2 (CRC2).
    void CalculateCRC(SFolder* folder, int level);
    bool Cancelled() const;
    void BuildIndex();
    void RemoveNestedGroups(std::vector<std::vector<SFolder*>>& groups);
    TScanItem* CreateFolderItem(SFolder* folder);
    void Log(int line, const QString& function, const QString& description, int level,
             const QString& details = QString(), int code = -1) const;

    TScanContext* scan_;
    IFolderSearchOwner* owner_;
    const bool fastMode_;
    // Held by every change of the tree: the walks of several threads record
    // at once, in both modes (portable-device walks record in normal mode too).
    std::mutex lock_;
    std::unique_ptr<TPrivateHeap> heap_;
    std::vector<std::uint64_t> hashBuffer_;
    TGroupPool* pool_ = nullptr;
    TGroopPoolDevice* devicePool_ = nullptr;
    std::function<void()> pausePoint_;
    const std::atomic<bool>* cancel_ = nullptr;
    std::vector<SFolder*> folders_;
    // Size hash -> folders having it, in the reverse of their recording.
    std::map<std::uint64_t, TPtrArray> sizeIndex_;
    std::vector<TGroupItems*> results_;
    // The normal-mode walk's folders, by device and inode: a link loop or a
    // bind mount ends at a folder walked already.
    std::unordered_set<std::pair<std::uint64_t, std::uint64_t>, sFolderIdentityHash> walked_;
    bool prepared_;
    bool indexed_ = false;
    std::uint64_t notWalkedWhole_ = 0; // folders left out of the index: not walked whole
    std::atomic<bool> delivered_{false};
    std::atomic<std::int32_t> foldersEnumerated_{0};
    std::atomic<std::int32_t> setsExamined_{0};
    std::atomic<std::int32_t> indexEntries_{0};
    std::uint64_t startTick_ = 0;
    std::uint64_t endTick_ = 0;
    mutable std::mutex statsLock_;
    sDuplicateFoldersStats stats_;
};
