#pragma once

// Archives through the archive tool (7-Zip's console program, "7zz" or
// "7z"): what the program knows of archive files by their names, the listing
// of an archive's members and the extraction of its members, one alone or
// many in one run. The program never reads an archive format itself: each
// listing and each extraction runs the tool. The tool gets its arguments
// byte for byte (a vector through the file-name codec, never a shell line),
// "-spd" so that no name counts as a wildcard, "--" before the names so that
// none counts as a switch, and the null device as its input, so that it
// never waits for an answer.
//
// What the tool may cost is bounded. A listing's output may hold at most
// kZipListingMaxBytes (the tool cannot write more: over it, the archive is
// logged as damaged and gives no entries); it is read one line at a time,
// and at most kZipMaxMembers members of one archive are taken (the first
// ones; the others are counted and logged as left out). Members the tool
// could not be asked for alone (named as another, or the folder of
// another) or named to climb out take no place under that cap. What an
// extraction may cost is bounded by what the listing admitted: a member
// is extracted with a file-size limit of its listed size (one byte more
// tells a member that writes more: it is damaged, and its copy goes), a run
// may write no more than the bytes of the members it names and a small
// margin (ZipWriteBound: the tool is watched, and ended once it passes
// them), each run has a time limit that grows with the bytes it reads and
// writes, and the copies in the cache folder's "ZIP", with the room each run
// still writing has taken, hold at most kZipCacheCapBytes together and leave
// the volume 50,000,000 bytes free, counted in its blocks and beyond the
// rooms of every process writing copies there (the oldest copies make room
// for a new one, but not those a search keeps until its members read them:
// TZipCopyKeep). No run writes a member it was not asked for: a run of the
// whole archive names the others in an exclusion list.
//
// A member's copy holds its member's bytes and no other's: a run writes into
// an empty folder of its own keeping the members' folders, only the file at
// exactly a member's path is taken, and a run that wrote anything it was not
// asked for gives none of its members (what it wrote is deleted and
// counted). Given the archive's stamp from its listing, a run takes nothing
// from an archive that changed since.
//
// TZip is what a search uses of one archive; TZipTool runs the tool, and a
// search's stand-ins derive from TZip. A search is handed a TZipFactory.
//
// Thread safety: a TZip belongs to the thread that made it. The extraction
// slots and the counter of output files are shared by every thread.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "platform/FileAccess.h"
#include "platform/FileSystem.h"
#include "platform/RtlThread.h"

class TLogSink;

// 1 for an archive the tool can also write (".7z", ".tar", ".xz", ".wim",
// ".zip", ".cb7", ".cbt", ".cbz"), 2 for one it only reads (".ar", ".arj",
// ".gz", ".bz2", ".cab", ".dmg", ".iso", ".lzh", ".lzma", ".msi", ".rar",
// ".cbr"), else 0. The extension is the text from the name's last "." (no
// "/" after it), compared in lower case.
int GetArchiveType(const QString& fileName);

// One member of an archive listing.
struct TZipEntry
{
    // FILETIME of the listed date and time taken as they stand (no time-zone
    // conversion); a member the listing gives no time takes the archive's
    // own last-write time.
    std::uint64_t modified = 0;
    std::uint64_t size = 0; // uncompressed
    QString folder;         // inside the archive, "/"-separated, no trailing "/"; empty at the top
    QString name;
    // Another entry of the listing has the same folder and name: the tool,
    // asked for that path, would give either (or, for a name it printed
    // with "_" for a line break, never this one).
    bool ambiguous = false;
    // The path is the folder of another entry of the listing (of one named
    // to climb out, too): asked for it, the tool would write that one as
    // well, or write it in its place.
    bool folderOfOther = false;
};

// A member whose path the search may take as it stands: its folder and name
// hold no empty, "." or ".." part and no NUL, and it does not start at the
// root. A backslash is a character of a name, as the tool reads it here.
bool IsSafeArchiveMember(const TZipEntry& entry);
// A member left out for its name: unsafe, or a path the tool cannot be
// asked for alone.
inline bool IsLeftOutForName(const TZipEntry& entry)
{
    return entry.ambiguous || entry.folderOfOther || !IsSafeArchiveMember(entry);
}

// A member path the tool's list of names gives back as it stands: safe,
// valid UTF-8 once encoded, no line break, no blank or quotation mark at its
// ends (the tool trims a line). The list's first line is empty, so that a
// name that begins with a byte-order mark keeps it.
bool IsListableMemberPath(const QString& path);

// What a listing tells of the whole archive, which extracting all of it
// writes.
struct sZipTotals
{
    std::uint64_t files = 0;   // the entries that are not folders, every one listed
    std::uint64_t bytes = 0;   // their listed sizes
    std::uint64_t largest = 0; // the largest of them
    // Every entry was read and none is left out for its name: each lands at
    // its own path.
    bool plain = false;
    // The paths of the entries kept that are not folders, in the listing's
    // order, one a line in UTF-8: a run of the whole archive names those it
    // must not write. Empty when one of them cannot be named in a list
    // (IsListableMemberPath).
    QByteArray paths;
};

// A member to extract: its path inside the archive and its listed size.
struct sZipMember
{
    QString innerPath;
    std::uint64_t size = 0;
};
// A member that ExtractMembersTo did not take.
constexpr int kZipNotTried = -1;
// A member that ExtractMembersTo left for a later batch: the cache had no
// room for it beside the copies kept until read, or its run failed short of
// room on the volume.
constexpr int kZipNoRoom = -2;
// A member that ExtractMembersTo left for a later batch of fewer members:
// its run failed as a whole, or ended before it, and named no fault of it.
constexpr int kZipAgain = -3;
// A member that the tool's errors named in its run (its data, or what it
// writes, is not what the listing says): tried once more in a batch, it
// fails with the tool's error (kZipBlamedError) if named again.
constexpr int kZipBlamed = -4;
constexpr int kZipBlamedError = 2;

// The copies one search's members will read, kept in the cache from when
// they are made (or found made) until each is read: the room of other copies
// does not take their place while another way is left. A keep only counts:
// what waits for what is its queue's (ZipQueue.h).
//
// Thread safety: any thread.
class TZipCopyKeep
{
public:
    TZipCopyKeep() = default;
    // Lets every copy go.
    ~TZipCopyKeep();
    TZipCopyKeep(const TZipCopyKeep&) = delete;
    TZipCopyKeep& operator=(const TZipCopyKeep&) = delete;

    // The copy at path is in its reader's hands, the calling thread's,
    // until Read: it is not deleted for any room, and a member that waits
    // for room counts on it coming free. False when it is not kept.
    bool Hand(const QString& path);
    // The copy at path was read: it is no longer kept for it.
    void Read(const QString& path);
    // Every copy let go: the search's run ended.
    void ReleaseAll();
    // How many copies are kept.
    std::size_t Count() const;

    // A copy kept, and the bytes it is kept for (the rooms' own).
    struct sKept
    {
        QString room; // the copies' folder whose room counts them
        std::uint64_t bytes = 0;
        bool hand = false;    // in its reader's hands
        std::thread::id by{}; // that reader
    };

private:
    friend class TCopyRoom;
    // Under the room's lock: by the copy's path.
    std::map<QString, sKept> kept_;
};

// Where the tool's output goes during a run.
namespace eZipOutput {
enum : int {
    Pipe = 0, // read from a pipe by a thread of the run
    File = 1, // written into a temporary file, read when the tool has ended
    None = 2, // not captured
};
}

// Results beyond the tool's own exit codes.
namespace eZipResult {
enum : int {
    LowSpace = 8,     // the cache folder's volume is short of space: nothing was run
    NotStarted = 257, // the tool did not start, or its output cannot confirm the run
    Busy = 258,       // the system could not start the tool now (no process or memory to spare)
    NoSlot = 259,     // no extraction slot came free within the wait asked for: nothing was run
    Changed = 260,    // the archive is no longer the one listed: nothing was taken from it
    OthersHold = 261, // the other processes' copies being made keep the volume short: nothing was run
};
}

class TZip
{
public:
    virtual ~TZip() = default;

    // Lists the archive's members: 0 with the entries of the listing,
    // NotStarted for the mode None, ERROR_FILE_TOO_LARGE for a listing past
    // kZipListingMaxBytes, otherwise the tool's exit code and no entries.
    virtual int List(int mode) = 0;
    // The entries of the last listing, in its order; 0 before any.
    virtual int GetNumEntries() const { return 0; }
    // The members the last listing left out past kZipMaxMembers.
    virtual int MembersPastCap() const { return 0; }
    // The members left out for their names (IsLeftOutForName) that the last
    // listing counted without keeping them among its entries: past
    // kZipMaxMembers of their own.
    virtual int MembersLeftOutForNames() const { return 0; }
    // What the last listing told of the whole archive.
    virtual sZipTotals Totals() const { return sZipTotals(); }
    // The entry at index; an index outside the entries raises ExceptionEx.
    virtual const TZipEntry& GetEntry(int index) const;
    // The entry at the inner path ("/"-separated): its folder and name equal
    // the path's, an exact match first, else the first that differs only in
    // the case of ASCII letters. Null when none does or nothing was listed.
    virtual const TZipEntry* FindEntry(const QString& innerPath) const;

    // Extracts the member at the inner path, with its folders, into the
    // destination folder. 0, LowSpace, NotStarted, Changed, or the tool's
    // exit code. An archive object that cannot extract answers
    // ERROR_NOT_SUPPORTED.
    virtual int Extract(const QString& innerPath, const QString& destination, int mode);
    // Extract, tried again while it gives Busy: after 200 ms, then after
    // 400 ms; the third Busy is the result. Anything else, the tool's 2 for
    // a damaged member among them, is the result at once.
    virtual int ExtractRetry(const QString& innerPath, const QString& destination, int mode);
    // Extracts the member into the destination folder as folder + "/" + its
    // name: 0 once the file is there, else the error. By default
    // ERROR_NOT_SUPPORTED.
    virtual int ExtractTo(const QString& innerPath, const QString& destination);

    // Extracts the members (inner paths, "/"-separated, with their listed
    // sizes) into destination, each as destination + "/" + its inner path,
    // in as few runs of the tool as the cache's room allows, in one room
    // taken for them all (see TCopyRoom: a batch's): the whole archive in one
    // run when its totals (SetArchiveTotals) are admitted, naming every
    // other file of the archive in an exclusion list costs less than naming
    // the members in lists as they run, and the members' room is free now;
    // otherwise lists of at most kZipListNames names, as many members in
    // their order as the room holds. No run writes a file of the archive
    // that is not among the members. results[i]
    // is member i's: 0 made, whole and of its listed size; kZipNoRoom when
    // the room held it not; kZipAgain when its run failed as a whole, or
    // before it, naming no fault of it; kZipBlamed when the tool's errors
    // named it; kZipNotTried when this way cannot take it (its name cannot
    // go into the tool's list of names, or its path is another member's
    // folder) or its run of it alone failed, so that ExtractTo may try it
    // alone; ERROR_FILE_TOO_LARGE when it wrote more than listed;
    // ERROR_CANCELLED; otherwise its error. By default every member is
    // kZipNotTried.
    virtual void ExtractMembersTo(const std::vector<sZipMember>& members, const QString& destination,
                                  std::vector<int>& results);
    // The most bytes of members one call of ExtractMembersTo should be
    // given: half of what the cache's copies may hold. By default no bound.
    virtual std::uint64_t BatchBytes() const { return ~std::uint64_t(0); }

    // The flag of the thread that uses the object (may be null): once set, a
    // running tool is ended and reaped, waits end, and the call fails with
    // ERROR_CANCELLED.
    void SetCancel(const std::atomic<bool>* cancel) { cancel_ = cancel; }
    // The size the listing gave the member about to be extracted (~0:
    // unknown): the tool may write no more, a copy of another size is
    // damaged, and the run's time limit grows with it.
    void SetListedSize(std::uint64_t size) { listedSize_ = size; }
    // The longest wait for an extraction slot, in milliseconds (negative:
    // no limit, the default): a window's request fails with NoSlot rather
    // than wait behind a search.
    void SetSlotWait(int milliseconds) { slotWaitMs_ = milliseconds; }
    // The archive's stamp when it was listed: an extraction takes nothing
    // unless the archive still has it, before and after its run (Changed).
    // By default none is asked for.
    void SetArchiveStamp(const sFileStamp& stamp) { archiveStamp_ = stamp; }
    // What the listing told of the whole archive, which ExtractMembersTo
    // weighs against naming its members. By default nothing.
    void SetArchiveTotals(const sZipTotals& totals) { archiveTotals_ = totals; }
    // The least bytes of members ExtractMembersTo's room may shrink to (the
    // first member's at least, all of them at most) while room is held
    // elsewhere in the process, which may come free: below it the room is
    // refused, and every member waits for a later batch. By default 0.
    void SetBatchLeast(std::uint64_t bytes) { batchLeast_ = bytes; }
    // When ExtractMembersTo's room was last refused: whether room was held
    // elsewhere in the process then, and the count of rooms freed
    // (CopyRoomsFreed) the refusal was decided at.
    bool RoomHeldWhenRefused() const { return refusedHeld_; }
    std::uint64_t RoomFreedWhenRefused() const { return refusedFreed_; }
    // The search whose members read the copies the object makes (may be
    // null): each is kept from the cache's room until its member is read.
    void SetCopyKeep(TZipCopyKeep* keep) { keep_ = keep; }
    TZipCopyKeep* CopyKeep() const { return keep_; }
    // Keeps the copy at path for the search's keep until its member is read
    // (for bytes), if it is there: false when it is not. Without a keep, or
    // by default, true.
    virtual bool KeepCopy(const QString& path, std::uint64_t bytes);
    // The files runs wrote that they were not asked for, deleted.
    std::uint64_t ExtraFiles() const { return extraFiles_; }

protected:
    bool Cancelled() const { return cancel_ != nullptr && cancel_->load(std::memory_order_relaxed); }
    // Sleeps the milliseconds, or less when the flag is set meanwhile.
    void SleepUnlessCancelled(int milliseconds) const;

    const std::atomic<bool>* cancel_ = nullptr;
    std::uint64_t listedSize_ = ~std::uint64_t(0);
    int slotWaitMs_ = -1;
    sFileStamp archiveStamp_;
    sZipTotals archiveTotals_;
    std::uint64_t batchLeast_ = 0;
    bool refusedHeld_ = false;
    std::uint64_t refusedFreed_ = 0;
    TZipCopyKeep* keep_ = nullptr;
    std::uint64_t extraFiles_ = 0;
};

// Makes the archive object of one archive path.
using TZipFactory = std::function<std::unique_ptr<TZip>(const QString& archivePath)>;

// How many extractions run at once: min(max(1, physical cores - 1), 12),
// so one for one or two cores, at most 12.
int ZipExtractSlotCount(int physicalCores);

// A counting semaphore of extractions: the tool extracts only inside a slot;
// listings take none.
class TZipExtractSlots
{
public:
    explicit TZipExtractSlots(int count);
    // Takes a slot, waiting while none is free. False, without a slot, when
    // cancel (may be null) is set first, or when timeoutMs (not negative)
    // passes first.
    bool Acquire(const std::atomic<bool>* cancel, int timeoutMs = -1);
    void Release();
    int Count() const { return count_; }

private:
    const int count_;
    int free_;
    std::mutex lock_;
    std::condition_variable freed_;
};

// The process's extraction slots, counted from its physical cores when first used.
TZipExtractSlots& ProcessZipExtractSlots();

// The bytes the copies of archive members in the cache folder's "ZIP" hold
// at most together.
constexpr std::int64_t kZipCacheCapBytes = std::int64_t(8) << 30;
// The largest output of a listing, in bytes.
constexpr std::int64_t kZipListingMaxBytes = std::int64_t(64) << 20;
// The most members taken from one archive's listing.
constexpr int kZipMaxMembers = 100000;
// The time limit of a run of the tool: this floor, plus a millisecond for
// each kilobyte (1,024 bytes) it reads or writes, about 1 MB/s.
constexpr int kZipTimeFloorMs = 30000;

// A run that extracts many members has this much more time for each, as
// each is a file to make.
constexpr int kZipMemberTimeMs = 10;
// The most names one list of a run gives the tool: it matches every member
// of the archive against every name.
constexpr std::size_t kZipListNames = 4096;

// What a run of the tool that extracts members of these bytes in all may
// write: the bytes, a sixteenth more, 4 MiB and a kilobyte a member for
// what it prints.
std::uint64_t ZipWriteBound(std::uint64_t bytes, std::uint64_t members);

// The time limit of a run that reads and writes this many bytes, in
// milliseconds (floorMs 0: kZipTimeFloorMs).
int ZipTimeLimitMs(std::uint64_t bytes, int floorMs = 0);

// Removes the private folders (".zip-" and six characters) of extractions
// that a killed program left directly in folder (the cache folder's "ZIP"),
// where the runs make them. Only while no extraction of ours runs there: at
// start-up.
void RemoveStaleZipWorkFolders(const QString& folder);

// What a TZipTool needs from outside; empty fields take the program's own.
struct sZipSetup
{
    QString toolPath;      // the archive tool; empty: Get7zExePath()
    QString tempFolder;    // for the output files; empty: the working folder's "Temp"
    QString workingFolder; // ExtractTo writes only below it; empty: the program's working folder
    QString cacheFolder;   // whose volume must keep 50,000,000 bytes free; empty: its "Cache"
    // Free bytes of the volume of a folder, -1 when unknown (counted as
    // enough: the tool then reports a failed write); empty: the file system's.
    std::function<std::int64_t(const QString& folder)> freeSpace;
    TZipExtractSlots* slots = nullptr; // null: the process's
    TLogSink* log = nullptr;           // null: the program's sink
    std::int64_t cacheCap = 0; // bytes the copies in cacheFolder's "ZIP" may hold; 0 or less: kZipCacheCapBytes
    int timeFloorMs = 0;               // the floor of the time limits; 0: kZipTimeFloorMs
};

class TZipReadPipeTh;
class TChildProcess;
class TWinEvent;
class TCopyRoom;
struct sCopyRoomAsk;
struct sCopySize;

// One archive, handled by running the archive tool.
class TZipTool : public TZip
{
public:
    explicit TZipTool(const QString& archivePath, const sZipSetup& setup = sZipSetup());
    ~TZipTool() override;
    TZipTool(const TZipTool&) = delete;
    TZipTool& operator=(const TZipTool&) = delete;

    // The members left out for their names are marked as such, found by
    // reading the listing three times (its paths, the paths that are the
    // folders of others, its entries); at most kZipMaxMembers of them are
    // kept among the entries, beside at most kZipMaxMembers others.
    int List(int mode) override;
    int GetNumEntries() const override { return int(entries_.size()); }
    int MembersPastCap() const override { return membersPastCap_; }
    int MembersLeftOutForNames() const override { return namesLeftOut_; }
    sZipTotals Totals() const override { return totals_; }
    const TZipEntry& GetEntry(int index) const override;
    int Extract(const QString& innerPath, const QString& destination, int mode) override;
    // Refuses an inner path that is not safe (ERROR_INVALID_NAME) and a
    // destination outside the working folder; the member is extracted with
    // its folders into a fresh private folder inside the destination, taken
    // only when exactly its path holds a regular file (anything else is
    // deleted and the call fails) of its listed size (ERROR_FILE_TOO_LARGE
    // for one that wrote more, ERROR_FILE_INVALID for another size) and the
    // run wrote nothing else (ERROR_FILE_INVALID), and renamed into place,
    // so that nothing is written elsewhere, no link is followed and no
    // reader meets a half-written copy. Its room in the cache is taken first
    // (see TCopyRoom: ERROR_DISK_FULL past the cap, LowSpace past the
    // volume's margin, NoSlot when the wait asked for passed). A tool that
    // ends well without making the file knows no member by that name (a
    // name the listing printed otherwise): NotStarted at once.
    int ExtractTo(const QString& innerPath, const QString& destination) override;
    // The members are named to the tool in list files, or the whole archive
    // is extracted; each comes out of the run's private folder as
    // ExtractTo's member does, checked the same way, with its folders. A
    // whole run that wrote other files than the listing gives, or wrote
    // them over each other, gives no member: they are named in lists.
    void ExtractMembersTo(const std::vector<sZipMember>& members, const QString& destination,
                          std::vector<int>& results) override;
    std::uint64_t BatchBytes() const override;
    bool KeepCopy(const QString& path, std::uint64_t bytes) override;

    // The last run's command line as the log shows it, and what the tool
    // printed (mode Pipe; mode File too, except for a listing, which is
    // parsed as it is read and not kept).
    const QString& CommandLine() const { return commandLine_; }
    const QString& OutputText() const { return outputText_; }

private:
    // Starts the tool with the arguments in the mode, in the folder (empty:
    // ours), the files it writes bounded by fileSizeLimit (negative: none);
    // false when it did not start.
    bool Begin(int mode, const QStringList& arguments, const QString& folder, std::int64_t fileSizeLimit = -1);
    // Waits for the run to end, at most timeLimitMs, its writes at most
    // writeLimit (negative: not watched): the exit code (or the failure),
    // logged when not 0; ERROR_TIMEOUT or ERROR_DISK_QUOTA_EXCEEDED, logged,
    // for a tool ended at its limit; the output file's content when it
    // cannot be read fails the run.
    int End(int mode, int timeLimitMs, std::int64_t writeLimit = -1);
    // An extraction's run in folder, inside a slot: Changed, logged, when the
    // archive no longer has the stamp asked for, before or after the run;
    // Busy when the system could not start the tool now; NoSlot or
    // ERROR_CANCELLED when no slot came; else End's result.
    int RunExtraction(int mode, const QStringList& arguments, const QString& folder, std::int64_t fileSizeLimit,
                      std::int64_t writeLimit, int timeLimitMs, const QString& function, const QString& what);
    // The archive has the stamp asked for (or none was asked for); logged
    // otherwise.
    bool ArchiveUnchanged(const QString& function) const;
    // The size of the archive's file; 0 when unknown.
    std::uint64_t ArchiveSize() const;
    // Calls piece with the listing's bytes in order: the pipe's (mode Pipe),
    // or the output file's read in pieces. False, logged, when the file
    // cannot be read.
    bool ReadListing(int mode, const std::function<void(const char*, qsizetype)>& piece);
    // The three readings of a listing, its entries and counts made. False
    // when it could not be read.
    bool ParseListing(int mode);
    bool LoadOutputFile();
    QString MakeOutputFileName() const;
    // bytes: what the run will write (~0: the listed size given, if any).
    bool IsCacheDriveLow(std::uint64_t bytes = ~std::uint64_t(0)) const;
    // The free bytes of the cache folder's volume; -1 when unknown.
    std::int64_t FreeBytes() const;
    // The cache folder's volume keeps less free than its margin now.
    bool VolumeShort() const;
    // The folder of the copies, whose room the runs take.
    QString CopiesFolder() const;
    // What a run's room asks for: from least to most bytes, a batch's or one
    // member's, within the cap and the volume's margin, for the keep, with
    // the object's stop and wait.
    sCopyRoomAsk RoomAsk(const sCopySize& least, const sCopySize& most, bool batch) const;
    // The room a member of this listed size takes: none when its size is
    // not known (its copy is counted once made); on the volume, its blocks.
    sCopySize RoomOf(std::uint64_t size) const;
    // The bytes of a block of the cache folder's volume, asked once with the
    // file of the rooms the processes writing there share; 1 when unknown.
    std::uint64_t VolumeBlock() const;
    // A run's setup: its room, a refusal of it logged and given as the code
    // the run ends with (LowSpace, ERROR_DISK_FULL, NoSlot, ERROR_CANCELLED),
    // the copies deleted to make it logged, and a fresh work folder in
    // folder. 0, or that code.
    int SetUpRun(const QString& function, const QString& what, TCopyRoom& room, const QString& folder,
                 QString& fresh) const;
    // A member's code from its run's result and the check of what the run
    // left at its path (CheckCopy: its size, against the listed one): 0 when
    // the copy may be taken. Each failure said in the log with function.
    int CopyCode(int result, int check, std::uint64_t listed, std::uint64_t size, const QString& function,
                 const QString& where) const;
    // Moves the copy the run left at extracted to target, into the room: 0
    // or the error.
    int PlaceCopy(TCopyRoom& room, const QString& extracted, const QString& target, std::uint64_t size,
                  std::uint64_t listed);
    // The destination as a clean path below the working folder, made, with
    // no link leading out of it; false, logged, otherwise.
    bool DestinationInside(const QString& destination, const QString& function, QString& folder) const;
    // Whether the whole archive is extracted for the members rather than
    // named in lists: a whole run writes no file but the members', naming
    // the archive's others in an exclusion list (excluded, one path a line;
    // empty when the members are all its files), and must cost the tool less
    // than the lists. files: how many files it writes.
    bool ExtractsWhole(const std::vector<sZipMember>& members, const std::vector<std::size_t>& indexes,
                       QByteArray& excluded, std::uint64_t& files) const;
    // One run of the tool over the members at indexes (a list of them, or,
    // with whole, the whole archive but the files excluded, writing files
    // files) into a fresh folder of folder, its copies placed in room; false
    // when a whole run gave none of them.
    bool ExtractMembersRun(const std::vector<sZipMember>& members, const std::vector<std::size_t>& indexes,
                           const QByteArray* whole, std::uint64_t files, const QString& folder, TCopyRoom& room,
                           std::vector<int>& results);
    // Writes the names, one a line in UTF-8 after an empty line, into a
    // fresh file of the temporary folder: its path, empty (logged) when it
    // could not be written.
    QString WriteNameList(const QByteArray& lines, const QString& function);
    // What a run wrote beyond the files it was asked for: counted, logged.
    void CountExtraFiles(const QString& function, std::uint64_t files);
    // A table line of the listing's third reading.
    void ListingLine(const QByteArray& bytes, bool cut, const std::vector<std::uint64_t>& paths,
                     const std::vector<std::uint64_t>& folders);
    // A table line's entry; false, with a warning, for one that cannot be read.
    bool ParseEntryLine(const QString& line, TZipEntry& entry);
    // What the listing left out, logged.
    void EndListing();
    // Tells the pipe reader that the tool is gone and waits for it.
    void StopPipeReader();
    void Log(int line, const QString& function, const QString& description, int level, const QString& details,
             int errorCode = -1) const;

    const QString archivePath_;
    sZipSetup setup_;
    QString commandLine_;
    QString operationTag_; // "LIST_" or "EXTRACT_"
    QString outputFileName_;
    TFileHandle outputFile_; // mode File, during a run
    QByteArray outputBytes_;
    QString outputText_;
    std::unique_ptr<TChildProcess> process_;
    TThread::Ptr<TZipReadPipeTh> pipeReader_;
    std::unique_ptr<TWinEvent> readerEnded_; // tells the reader the tool is gone
    // A deque: a listing of 100,000 members grows without copying itself.
    std::deque<TZipEntry> entries_;
    int membersPastCap_ = 0;
    int namesLeftOut_ = 0;
    sZipTotals totals_;
    std::uint64_t archiveTime_ = 0; // read once a listing needs it
    mutable std::uint64_t volumeBlock_ = 0; // 0 until asked
    mutable QString volumeClaims_;          // the volume's shared rooms, with its block
    mutable std::int64_t volumeBytes_ = -1; // all the volume's bytes, with its block; -1: unknown
    // The parse of a listing under way.
    struct sListing
    {
        bool active = false;   // the run is a listing
        int taken = 0;         // entries kept that are not left out for their names
        int leftOutKept = 0;   // entries kept that are
        qsizetype skipped = 0; // unreadable lines
        QString lastFolder;    // shared by the entries of one folder
    } listing_;
};

// Makes TZipTool objects with the setup.
TZipFactory ZipToolFactory(const sZipSetup& setup = sZipSetup());
