#pragma once

// File jobs on the results of a search: deleting files or their folders,
// moving and copying them (into subfolders too), replacing duplicates by
// links, removing empty folders. The results make a job, which takes its
// snapshot of the items on the main thread, works on a thread of its own
// (or in place for the command line's automation) and hands its completion
// back to the main thread, where the results take it and their view
// follows. Nothing here knows a widget: a view shows its own progress
// window and panel.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QStringList>

#include "lib/LibGenFileSystem.h"
#include "platform/FileActions.h"
#include "platform/RtlThread.h"

class TGroupItems;
class TItemStates;
class TScanItem;
class TSelectedItems;
struct sItemCache;
struct sItemState;

// Kinds of file jobs; any other value is accepted and does nothing.
namespace eJobKind {
enum : std::int32_t { DeleteFiles = 1, DeleteDirItem = 2, DeleteEmptyDir = 3, Move = 4, Copy = 5, ReplaceByLinks = 6 };
}

// A file a job left as it was because it is no longer the file the search
// read: changed since, or another file in its place. Now holds what stands
// at its path now (its size -1 when that could not be read).
struct sChangedFile
{
    TScanItem* Item = nullptr;
    QString Path;
    sExpectedFacts Now;
};

// What a file job reached: bytes freed, folders removed, the job's own
// files it left with a fault (counted by the job when its work ends) and,
// in job order, those of them found changed since the search.
struct sJobResult
{
    std::uint64_t Bytes = 0;
    std::int32_t Count = 0;
    std::int32_t Faults = 0;
    std::vector<sChangedFile> Changed;
};

// What a file job is asked to do; the starting action fills it and keeps it.
// The job copies what it needs at once, so the record and the lists it
// points to may change or go as soon as the job has been made.
struct sJobParams
{
    // The items to act on, in selection order (may be null); ItemArray's
    // follow them.
    const TSelectedItems* Items = nullptr;
    const std::vector<TScanItem*>* ItemArray = nullptr;
    // The folders whose empty subfolders go (DeleteEmptyDir).
    const QStringList* SourceDirs = nullptr;
    // The subfolder of each group for copying or moving into subfolders.
    const std::map<const TGroupItems*, QString>* SubDirs = nullptr;
    QString DestDir;
    bool ToRecycleBin = false;
    bool AlsoSystemDirs = false;
    // Moving to the storage folder: each file keeps its folder path below
    // DestDir, and the files moved join the folder's record
    // (lib/StorageFolder.h).
    bool KeepTree = false;
    eLinkKind LinkKind = eLinkKind::SymbolicLink;
};

// What a job reads of the results it works on when it is made; a job made
// without it (null) checks no kept file and looks at no other file.
struct sJobSource
{
    // The search compares contents: a file of a group of identical files
    // goes only while it still equals its group's kept file.
    bool CompareContent = false;
    // Read-only files are moved and replaced by links all the same.
    bool IgnoreReadOnly = false;
    // The group lists whose present files a folder deletion looks at again.
    std::vector<const std::vector<TGroupItems*>*> Lists;
    // The results' states of the files, which the job reads and marks.
    TItemStates* States = nullptr;
};

// The facts the search recorded of the item's file, as the checked actions
// on users' files compare them.
sExpectedFacts RecordedFacts(const TScanItem* item);

// One item as the job saw it on the main thread when it was made. The job's
// thread reads these copies only; of the item it writes nothing but the file
// state and error code of its state in the results (relaxed atomics the view
// reads while painting), given on the main thread when the job was made.
struct sJobEntry
{
    TScanItem* Item = nullptr;
    sItemState* State = nullptr;
    // Where the job leaves the file's error code.
    sItemCache* Cache = nullptr;
    QString Path;
    sExpectedFacts Facts;
    // Where a copy or move goes; for a group without its subfolder line,
    // empty with TargetError set.
    QString Target;
    int TargetError = 0;
    QString LogText;
    std::uint64_t Size = 0;
    std::uint8_t FileState = 0;
    bool Device = false;  // a portable-device file
    bool Archive = false; // an archive member
    bool Folder = false;
    // The folder a folder deletion takes (an archive member's: its
    // archive's), and the group's present files it is weighed against.
    QString Dir;
    int GroupFiles = -1;
    // The group's kept file: the first visible item of the group, and its state.
    TScanItem* Master = nullptr;
    sItemState* MasterState = nullptr;
    QString MasterPath;
    sExpectedFacts MasterFacts;
    // Of a group of identical files: the file that stays, which the file
    // must still equal byte for byte before it goes (empty: no check).
    QString KeptPath;
    std::int64_t KeptSize = -1;
    // Left as it was because it is no longer the file the search read, and
    // what stands at its path now.
    bool Changed = false;
    sExpectedFacts Now;
};

// A file job on a thread of its own, attached to its results until its
// completion has run on the main thread; or run in place (the command
// line's automation) with no panel, completion or message.
class TJobTh : public TThread
{
public:
    // Copies the parameters and takes the snapshot of the items (main
    // thread); what it needs of the results is read now (may be null).
    void SetJob(std::int32_t kind, const sJobParams& params, const sJobSource* source);
    // Runs the job's step (exceptions are logged), then counts the job's
    // files it left with a fault into Result.
    void RunJob();
    // Runs the job on the calling thread and makes its changes to the items
    // at once (the command line's automation): no completion follows.
    void RunInPlace();
    // The results go while their job runs (main thread): the job is cancelled,
    // waited for until its last file is done, its item changes are applied
    // now, and its completion goes nowhere.
    void Detach();
    // The full paths of the job's items, each followed by "\r\n".
    QString GetItemsText() const;
    // Where an item goes (Move, Copy), in the POSIX form; empty for other kinds.
    QString GetTargetDir(const TScanItem* item, const TGroupItems* group, int& error) const;
    QString GetTargetPath(const TScanItem* item, const TGroupItems* group, int& error) const;

    std::int32_t Kind = 0;
    std::atomic<bool> Cancelled{false};
    sJobResult Result;
    std::vector<sJobEntry> Entries;
    QStringList SourceDirs;
    std::map<const TGroupItems*, QString> SubDirs;
    bool HasSubDirs = false;
    QString DestDir;
    bool ToRecycleBin = false;
    bool AlsoSystemDirs = false;
    bool KeepTree = false;
    eLinkKind LinkKind = eLinkKind::SymbolicLink;
    bool IgnoreReadOnly = false;
    // Handed to the completion: symbolic links made (entry index, target)
    // and items found gone after folder deletions.
    std::vector<std::pair<std::size_t, QString>> LinkTargets;
    std::vector<TScanItem*> GoneItems;
    // Folder deletions: the present files of each group of the job's items,
    // and the results' present files looked at again once the folders went.
    std::vector<QStringList> GroupFiles;
    std::vector<std::pair<TScanItem*, QString>> Watched;
    // Reports files done (and bytes for copies) to the progress window;
    // called on the job's thread. May be empty.
    std::function<void(int done, std::uint64_t bytes)> OnProgress;
    // The completion, on the main thread once the work has ended and the
    // job's changes are in the items; not called for a detached job.
    std::function<void(TJobTh& job)> OnDone;
    // The view's progress window of the job, closed as its completion
    // starts (main thread).
    QPointer<QObject> ProgressWindow;
    // A test seam: called on the job's thread before each file (index in
    // Entries); tests hold the job there.
    static std::function<void(std::size_t index)> BeforeEachFile;

protected:
    explicit TJobTh(bool createSuspended) : TThread(createSuspended) {}
    friend class TThread;
    void Execute() override;

private:
    void SyncJobDone();
    // Set once the job's work has ended, before its completion is handed to
    // the main thread.
    std::mutex workLock_;
    std::condition_variable workEnded_;
    bool workDone_ = false;
    // A Begin entry's dump: "Num items:" + N + details, an empty line, the
    // heading and the items text.
    QString ItemsDump(const QString& details, const QString& heading) const;
    // The link targets and gone items into the items (main thread).
    void ApplyItemChanges();
    void Log(int line, const QString& function, const QString& description, int level, const QString& dump,
             int code) const;
    // File state 1 with the error, and a Warning entry (the item's log text
    // and the suffix) unless log is false. A file refused as altered is
    // looked at: when it is no longer the file the search read, the entry
    // is marked changed.
    void Fail(sJobEntry& entry, const QString& function, const QString& description, int error,
              const QString& suffix = QString(), bool log = true) const;
    // Marks the entry changed, with what stands at its path now, when its
    // own file is no longer the one the search read; true when so.
    bool NoteIfChanged(sJobEntry& entry) const;
    // The file state, without error.
    void Done(sJobEntry& entry, std::uint8_t state) const;
    void Progress(std::uint64_t bytes);
    // The entries in fault once the work is done, less those found gone
    // (the completion marks them deleted).
    std::int32_t CountFaults() const;
    // Folder deletions: the snapshot of the groups and of the results' files.
    void SnapshotFolders(const sJobSource* source);
    // Whether deleting the entry's folder would take every present file of
    // its group, given the folders the job deletes (taken).
    bool TakesWholeGroup(const sJobEntry& entry, const QStringList& taken) const;
    // The kept files of the identical-files groups (main thread).
    void SnapshotKeptFiles(const sJobSource* source);
    // False, with the entry marked and the reason logged, when the file no
    // longer equals its group's kept file (or cannot be compared).
    bool SameAsKept(sJobEntry& entry, const QString& function);
    void DeleteFiles();
    void DeleteDirItem();
    void DeleteEmptyDir();
    void Move();
    void Copy();
    void ReplaceByLinks();
    bool Skipped(const sJobEntry& entry) const;
    // Whether the file is read-only now; error set when it cannot be looked at.
    bool IsReadOnly(const sJobEntry& entry, int& error) const;
    // The copy control of a step: the job's cancel flag, the bytes added up.
    sCopyControl CopyControl(std::uint64_t& bytes);
    // Whether the job goes on with the entry (not cancelled).
    bool Proceed(std::size_t index);
    int done_ = 0;
    // The states the job reads and marks: the results', or its own for a job
    // made without them.
    TItemStates* states_ = nullptr;
    std::unique_ptr<TItemStates> ownStates_;
};
