#pragma once

// What a room of the archive tool's copies does, decided from counts alone:
// the counts of its folder, its volume and the process read at one moment,
// and what was done for the room already. No file is touched here and no
// lock taken: the rooms (ZipCopies.h) read the counts under their lock and
// act on the plan.
//
// Thread safety: pure functions.

#include <atomic>
#include <cstdint>
#include <functional>

#include <QString>

class TZipCopyKeep;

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

// The bytes a file of size takes on a volume of blocks of block bytes: its
// size rounded up to a block, at least one.
std::uint64_t CopyBlockBytes(std::uint64_t size, std::uint64_t block);

// What a room asks for, and within what.
struct sCopyRoomAsk
{
    std::uint64_t least = 0; // below this the room is refused
    std::uint64_t most = 0;  // a batch takes what is free up to this; otherwise least
    // The same on the volume, in blocks (CopyBlockBytes).
    std::uint64_t leastOnVolume = 0;
    std::uint64_t mostOnVolume = 0;
    // A batch's least while room is held elsewhere in the process (taken
    // by a run in flight, or kept for reading), which may come free: it
    // asks for more than one member then, rather than a member or two at a
    // time; 0: least alone.
    std::uint64_t leastWhileHeld = 0;
    std::uint64_t block = 1; // the bytes of a block of the folder's volume
    // The room of copies a search keeps until they are read: all such
    // rooms and copies together hold at most half of what the copies may,
    // so that one member's room alone can always be had beside them.
    bool batch = false;
    // A member alone that fits the cap: while room will come free in this
    // process without the calling thread (a run in flight, a copy in
    // another reader's hands), it waits for it rather than be refused.
    bool waitForRoom = false;
    std::uint64_t cap = 0;   // the bytes the copies may hold together
    std::int64_t margin = 0; // the bytes the volume keeps free beyond every room
    // Free bytes of the folder's volume, -1 when unknown (counted as enough).
    std::function<std::int64_t()> freeSpace;
    // All the bytes of the folder's volume, -1 when unknown: no claim of
    // another process is believed beyond them.
    std::int64_t volume = -1;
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
    // Called, outside every lock, each time the room is about to wait for
    // this process's room to come free (may be empty).
    std::function<void()> onWait;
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

// What a room is decided from: the counts of its folder, its volume and
// the process at one moment, and what was done for it already.
struct sCopyRoomCounts
{
    sCopySize copies; // the copies in the folder
    sCopySize taken;  // the rooms taken and not given back
    sCopySize kept;   // the copies kept until read
    sCopySize handed; // of those, the ones in their readers' hands
    std::int64_t free = -1;   // the volume's free bytes, -1 when unknown (counted as enough)
    std::uint64_t others = 0; // the other processes' rooms in flight on the volume
    bool removable = true;    // copies not kept may be there to delete
    // Room is held elsewhere in the process (taken, or kept for reading).
    bool held = false;
    // Room will come free in the process without the calling thread: a
    // room taken by a run in flight, or a copy in the hands of a reader
    // that does not wait for room itself.
    bool coming = false;
    // The wait for the other processes' rooms is over.
    bool othersOver = false;
    // Already deleted for this room since the counts last changed: the
    // oldest copies not kept, the kept ones.
    bool removedLoose = false;
    bool removedKept = false;
};

// What a room does: takes take; or first deletes the oldest copies (not
// kept, or kept too) until the copies and the rooms held are within within,
// and then is decided again; or waits (for this process's room to come
// free, or for the other processes'), and then is decided again; or is
// refused, state saying why.
struct sCopyRoomPlan
{
    enum class eWait : std::uint8_t {
        None,
        Coming, // until the counts change
        Others, // a while, the other processes ringing no bell
    };
    int state = eCopyRoom::Full; // Taken, Full, LowSpace or Others
    sCopySize take;
    bool remove = false;
    bool removeKept = false;
    sCopySize within;
    eWait wait = eWait::None;
};

// The room's decision from the counts alone. The room fits when the
// copies, the rooms held and it stay within the cap, and the volume keeps
// the margin free beyond the rooms in flight (the others' too) and it. When
// it does not, the oldest copies not kept go first, until three quarters of
// what the copies may hold hold the room too; a batch holds, with the kept
// copies in no reader's hands and the rooms held, at most half of it, and
// shrinks to what is
// free down to least (leastWhileHeld while room is held). Short of the
// other processes' rooms, it waits for them a while. A member alone that
// fits the cap waits while room of this process is coming; with none
// coming, the copies kept for reading (those in no reader's hands) go until
// it fits. Refused, it says which limit refused: the cap (Full), the volume
// (LowSpace), or the other processes' rooms, without which it would fit
// (Others).
sCopyRoomPlan DecideCopyRoom(const sCopyRoomAsk& ask, const sCopyRoomCounts& counts);
