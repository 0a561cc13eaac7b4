#pragma once

// The room of the archive tool's copies in the cache folder's "ZIP", as the
// extractions of Zip.h make them: the room the copies take together, and
// what holds each copy (a search that keeps it until read, a reader that
// has it in hand). Only the units of Zip.h and ZipQueue.h use it, and the
// search to delete the copies it no longer wants.
//
// The room of a folder is one count in two measures: the bytes of the
// copies it holds plus the rooms taken and not given back, so that runs in
// flight count against the cap and against the volume's free space as much
// as the copies kept. The cap counts bytes; the volume counts blocks, as it
// fills: a copy takes its size rounded up to the volume's block, at least
// one block, however small it is. The rooms in flight on a volume are
// shared with the other processes that write copies there: the margin is
// kept beyond theirs as well (ZipCopyClaims.h).
// A copy a search keeps until its member is read (TZipCopyKeep) is never
// deleted to make room while another way is left, and one in its reader's
// hands never.
//
// Each decision (take, delete the oldest first, wait, refuse) is made from
// one reading of the counts (DecideCopyRoom), under the rooms' lock, and
// every change of the counts (a room taken or given back, a copy placed,
// deleted, kept, handed or let go, a reader that starts to wait) is counted
// in the same hold of that lock: whoever decided to wait is woken by the
// next change, and no change slips between a decision and the wait.
//
// Thread safety: any thread.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

#include <QString>

#include "devices/ZipCopyDecision.h"
#include "devices/ZipCopyFiles.h"

class TZipCopyKeep;
struct sCopyFolderRoom;

// Room in the copies' folder for what a run may keep, taken before the run
// writes, as DecideCopyRoom decides: at once, or once the oldest copies
// went; a batch never waits on this process's rooms or readers (its queue
// does); a member alone that fits the cap waits while room of this process
// is coming (ask.waitForRoom); both wait a while, half a minute at most,
// for other processes' rooms that keep the volume short. The copies are
// listed, deleted and moved, and the other processes' file read, outside
// the rooms' lock.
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
    // Refused: whether room was held elsewhere in the process (taken by a
    // run in flight, or kept for reading) when it was, which may come free;
    // and the count of rooms freed (CopyRoomsFreed) it was decided at.
    bool HeldWhenRefused() const { return heldWhenRefused_; }
    std::uint64_t FreedWhenDecided() const { return freedSeen_; }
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
    // read (for bytes); false when no file is there, or it is being deleted.
    static bool KeepIfThere(const QString& folder, TZipCopyKeep& keep, const QString& path, std::uint64_t bytes);
    // Deletes the copy at path, or every copy below the folder tree, below
    // folder, counted out of its room; a copy kept or in hand stays.
    static void Remove(const QString& folder, const QString& path);
    static void RemoveTree(const QString& folder, const QString& tree);

private:
    // Under the rooms' lock: the copy at path, below folder, kept for keep.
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
    std::uint64_t freedSeen_ = 0;
    int removed_ = 0;
    int state_ = eCopyRoom::Full;
    bool heldWhenRefused_ = false;
};

// Grows with each change of the rooms that may free room, in any folder:
// room may have come free since it was last read.
std::uint64_t CopyRoomsFreed();
// Some room is taken, or some copy kept, in any folder: room may still come
// free without another process.
bool CopyRoomsHeld();
// The room of a copy made alone (ask) into room, waiting while room of this
// process is coming when it fits the cap (fits), onWait called each time it
// is about to wait. The calling thread counts as a waiter only while it
// waits: from the moment its room is taken, the copy it makes and then
// reads is room to come for the others. False when ask.cancel was set
// while it waited (room left empty).
bool TakeCopyRoomAlone(const QString& folder, const sCopyRoomAsk& ask, bool fits, std::optional<TCopyRoom>& room,
                       const std::function<void()>& onWait = {});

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
