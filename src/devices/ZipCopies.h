#pragma once

// The archive tool's copies in the cache folder's "ZIP", as the extractions
// of Zip.h make them: the room the copies take together, the private work
// folders a run writes into, and the check of what a run left against the
// listing. Only the units of Zip.h and ZipQueue.h use it.
//
// The room of a folder is one count in two measures: the bytes of the
// copies it holds plus the rooms taken and not given back, so that runs in
// flight count against the cap and against the volume's free space as much
// as the copies kept. The cap counts bytes; the volume counts blocks, as it
// fills: a copy takes its size rounded up to the volume's block, at least
// one block, however small it is. The rooms in flight on a volume are
// shared with the other processes that write copies there: the margin is
// kept beyond theirs as well.
// A copy a search keeps until its member is read (TZipCopyKeep) is never
// deleted to make room while another way is left, and one in its reader's
// hands never.
//
// Thread safety: any thread; every folder's room is counted under one lock.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

#include <QString>
#include <QStringList>

class TZipCopyKeep;
struct sCopyFolderRoom;

// The prefix of a run's private work folder, followed by six characters.
extern const QString kZipWorkFolderPrefix;

// A room's size in both its measures: bytes under the cap, the bytes of
// its blocks on the volume.
struct sCopySize
{
    std::uint64_t bytes = 0;
    std::uint64_t onVolume = 0;
    sCopySize& operator+=(const sCopySize& other)
    {
        bytes += other.bytes;
        onVolume += other.onVolume;
        return *this;
    }
};

// What a room asks for, and within what.
struct sCopyRoomAsk
{
    std::uint64_t least = 0; // below this the room is refused
    std::uint64_t most = 0;  // a batch takes what is free up to this; otherwise least
    // The same on the volume, in blocks (CopyBlockBytes).
    std::uint64_t leastOnVolume = 0;
    std::uint64_t mostOnVolume = 0;
    std::uint64_t block = 1; // the bytes of a block of the folder's volume
    // The room of copies a search keeps until they are read: all such
    // rooms and copies together hold at most half of what the copies may,
    // so that one member's room alone can always be had beside them.
    bool batch = false;
    std::uint64_t cap = 0;   // the bytes the copies may hold together
    std::int64_t margin = 0; // the bytes the volume keeps free beyond every room
    // Free bytes of the folder's volume, -1 when unknown (counted as enough).
    std::function<std::int64_t()> freeSpace;
    // The file of the rooms in flight that the processes on the folder's
    // volume share (SharedClaims.h), which its margin keeps free beyond all
    // of them; empty: this process's alone.
    QString shared;
    // The search whose copies the room's are, kept until read (may be null).
    TZipCopyKeep* keep = nullptr;
    // The copies placed are in the calling reader's hands at once
    // (TZipCopyKeep::Hand): a member extracted alone for its reader.
    bool hand = false;
    const std::atomic<bool>* cancel = nullptr; // ends a wait (may be null)
    int waitMs = -1;                           // the longest wait; negative: no limit
};

// Why a room was not taken.
namespace eCopyRoom {
enum : int {
    Taken = 0,
    Full,     // the cap: the copies kept for reading and the rooms in flight leave too little
    LowSpace, // the volume keeps too little free beyond the rooms in flight
    Stopped,  // the cancel flag was set while it waited
    TimedOut, // the wait asked for passed
    Others,   // the other processes' rooms in flight keep the volume short
};
}

// What a room is decided from: the counts of its folder and its volume at
// one moment, and what was done for it already.
struct sCopyRoomCounts
{
    sCopySize copies; // the copies in the folder
    sCopySize taken;  // the rooms taken and not given back
    sCopySize kept;   // the copies kept until read
    std::int64_t free = -1;   // the volume's free bytes, -1 when unknown (counted as enough)
    std::uint64_t others = 0; // the other processes' rooms in flight on the volume
    bool removable = true;    // copies not kept may be there to delete
    // Already deleted for this room: the oldest copies not kept, the kept ones.
    bool removedLoose = false;
    bool removedKept = false;
    // A room alone may take the place of the copies kept for reading: its
    // last try.
    bool fromKept = false;
};

// What a room does: takes take; or first deletes the oldest copies (not
// kept, or kept too) until the copies and the rooms held are within within,
// and then is decided again; or is refused, state saying why.
struct sCopyRoomPlan
{
    int state = eCopyRoom::Full; // Taken, Full, LowSpace or Others
    sCopySize take;
    bool remove = false;
    bool removeKept = false;
    sCopySize within;
};

// The room's decision from the counts alone. The room fits when the
// copies, the rooms held and it stay within the cap, and the volume keeps
// the margin free beyond the rooms in flight (the others' too) and it. When
// it does not, the oldest copies not kept go first, until three quarters of
// what the copies may hold hold the room too; a batch holds, with the kept
// copies and the rooms held, at most half of it, and shrinks to what is
// free down to least; a room alone, on its last try, has the copies kept
// for reading go until it fits. Refused, it says which limit refused: the
// cap (Full), the volume (LowSpace), or the other processes' rooms, without
// which it would fit (Others).
sCopyRoomPlan DecideCopyRoom(const sCopyRoomAsk& ask, const sCopyRoomCounts& counts);

// Room in the copies' folder for what a run may keep, taken before the run
// writes. The room fits when the copies, the rooms in flight and it stay
// within the cap, and the volume keeps the margin free beyond the rooms in
// flight and it. Otherwise the oldest copies (by the time each was made)
// not kept for reading go, until three quarters of the room the copies may
// have hold it too. While it still does not fit, a batch shrinks to what is
// free, and a room alone takes the place of the oldest copies kept for
// reading (their members are extracted again when read); else it is
// refused. It never waits for this process's rooms or readers: only for
// another process's rooms that keep the volume short, half a minute at
// most. The rooms' counts are decided under one lock (DecideCopyRoom);
// the copies are listed, deleted and moved, and the other processes' file
// read, outside it. A folder is listed to count its copies only while none
// of them is placed or deleted.
class TCopyRoom
{
public:
    TCopyRoom(const QString& folder, const sCopyRoomAsk& ask);
    // Gives back the room not used by the copies placed.
    ~TCopyRoom();
    TCopyRoom(const TCopyRoom&) = delete;
    TCopyRoom& operator=(const TCopyRoom&) = delete;

    bool Taken() const { return state_ == eCopyRoom::Taken; }
    // eCopyRoom.
    int State() const { return state_; }
    // The bytes taken, and the bytes of the blocks taken on the volume.
    std::uint64_t Bytes() const { return bytes_; }
    std::uint64_t OnVolume() const { return onVolume_; }
    // The copies deleted to make the room, counted once.
    int TakeRemoved()
    {
        const int removed = removed_;
        removed_ = 0;
        return removed;
    }
    // Moves the run's file at from to the copy at to (a copy there before is
    // replaced), counted as a copy of size bytes, out of the room (beyond it
    // when larger). With the room's keep, the copy is kept for keptBytes
    // until its member is read. False, with the system's error, when it could
    // not be moved.
    bool Place(const QString& from, const QString& to, std::uint64_t size, std::uint64_t keptBytes);

    // The count of the folder: the bytes of its copies plus the rooms taken
    // and not given back (counted from the folder when first asked).
    static std::uint64_t Count(const QString& folder);
    // Keeps the copy at path, below folder, for keep until its member is
    // read (for bytes); false when no file is there.
    static bool KeepIfThere(const QString& folder, TZipCopyKeep& keep, const QString& path, std::uint64_t bytes);

private:
    // Under the lock: the copy at path, below folder, kept for keep.
    static void Keep(TZipCopyKeep& keep, sCopyFolderRoom& room, const QString& folder, const QString& path,
                     std::uint64_t bytes, bool hand);

    const QString folder_;
    TZipCopyKeep* const keep_;
    const bool hand_;
    QString shared_; // the volume's shared claims file; empty: none
    std::uint64_t bytes_ = 0;
    std::uint64_t onVolume_ = 0;
    std::uint64_t left_ = 0; // the room not used yet
    std::uint64_t leftOnVolume_ = 0;
    std::uint64_t block_ = 1;
    int removed_ = 0;
    int state_ = eCopyRoom::Full;
};

// Grows each time a room is given back or a kept copy let go, in any
// folder: room may have come free since it was last read.
std::uint64_t CopyRoomsFreed();
// Some room is taken, or some copy kept, in any folder: room may still come
// free without another process.
bool CopyRoomsHeld();
// Room will come free in some folder without the calling thread: a room is
// taken by a run in flight (given back within its time limit), or a copy is
// in the hands of a reader (TZipCopyKeep::Hand) that does not wait for room
// (CopyRoomWaiter).
bool CopyRoomsComing();
// While it lives, the calling thread waits for room: the copies in its
// hands are not counted as coming free. Made, it tells the other waiters.
class TCopyRoomWaiter
{
public:
    TCopyRoomWaiter();
    ~TCopyRoomWaiter();
    TCopyRoomWaiter(const TCopyRoomWaiter&) = delete;
    TCopyRoomWaiter& operator=(const TCopyRoomWaiter&) = delete;
};
// The room of a copy made alone (ask), into room. One that fits the cap
// (fits), refused while room will come free in this process
// (CopyRoomsComing), waits until some does and is asked again; it is
// refused once none will. The calling thread counts as a waiter only while
// it waits: from the moment its room is taken, the copy it makes and then
// reads is room to come for the others. False when ask.cancel was set while
// it waited (room left empty); onWait is called each time it is about to
// wait.
bool TakeCopyRoomAlone(const QString& folder, const sCopyRoomAsk& ask, bool fits, std::optional<TCopyRoom>& room,
                       const std::function<void()>& onWait = {});
// Waits until CopyRoomsFreed differs from seen: true; false once cancel
// (may be null; looked at now and then, as it rings no bell) is set or
// waitMs (negative: no bound) passed.
bool WaitCopyRoomsFreed(std::uint64_t seen, const std::atomic<bool>* cancel, int waitMs = -1);

// Rings while it lives each time room comes free (CopyRoomsFreed grows):
// the waiter's lock is taken and its condition told, so that a waiter that
// looked at CopyRoomsFreed under that lock misses no ring. Whoever holds
// the lock must not give back room or let a copy go meanwhile.
class TCopyRoomsFreedBell
{
public:
    TCopyRoomsFreedBell(std::mutex& lock, std::condition_variable& changed);
    ~TCopyRoomsFreedBell();
    TCopyRoomsFreedBell(const TCopyRoomsFreedBell&) = delete;
    TCopyRoomsFreedBell& operator=(const TCopyRoomsFreedBell&) = delete;
    // Takes the lock and tells the condition.
    void Ring();

private:
    std::mutex& lock_;
    std::condition_variable& changed_;
};

// The bytes a file of size takes on a volume of blocks of block bytes: its
// size rounded up to a block, at least one.
std::uint64_t CopyBlockBytes(std::uint64_t size, std::uint64_t block);

// What a run left at a path, against the size the listing gave the member.
namespace eCopyCheck {
enum : int {
    Whole = 0,  // a regular file of the listed size (any size when none was listed)
    Missing,    // nothing there: the tool knows no member by that path
    NotRegular, // a folder, a link or a special file
    TooLarge,   // more than listed: stopped at its limit, or damaged
    OtherSize,  // less than listed
};
}
// The check of the copy at path; its size, when there is a file, in size.
int CheckCopy(const QString& path, std::uint64_t listedSize, std::uint64_t& size);

// What a run wrote below its work folder: every entry that is not a folder
// (a link to a file included, not followed), by its path relative to the
// folder.
QStringList ListRunOutput(const QString& folder);
