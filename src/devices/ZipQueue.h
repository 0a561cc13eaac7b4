#pragma once

// The copies of the archive members that one run of a search reads, made
// by one queue across all their archives: the members in the order the run
// reads them, each slot naming its archive, extracted ahead of their
// readers by the queue's own runs of the archive tool (each run of one
// archive) into one window of bytes that their reading empties, and kept in
// the cache until each is read.
//
// The queue's rules, which are its alone:
// - One lock guards it. No tool runs and no file is touched under it. It
//   takes the rooms' lock (ZipCopies.h) under its own, never the reverse:
//   the rooms ring it (TCopyRoomsFreedBell) outside their lock.
// - The window holds the members of the run in flight and the members made
//   and not yet asked for. A member asked for leaves it: its copy stays,
//   kept until the member is read (Read), but it holds the queue up no
//   more, so that a reader holding copies never stops the queue.
// - Each reader reads from where it stands, forward (or back, once it asks
//   for a member just before its last): its front. Readers far apart in the
//   queue's order, as the workers of a search reading batches of their
//   own, each have one; a reader within a window after another shares its
//   front. One run at a time fills the window, from the fronts: the
//   waiting members from the asking reader's front first, then from each
//   other front whose reader reads that archive's members next, each its
//   share of the room the window has free; those of the run's archive are
//   taken by the run and those of the other archives between them left room
//   for their own archive's run. While room held elsewhere in the process
//   may come free, a run asks the cache's cap for half the window at least
//   (or all it plans). The cache's room takes or refuses and never waits on
//   this process; the members it does not take wait for a later run, tried
//   once a member was read or room came free anywhere (CopyRoomsFreed rings
//   the queue).
// - A reader waits only for its own member: while a run is in flight (it
//   ends within the tool's time limit), or while the window is full of
//   members made and not yet asked for, which other readers read. A run
//   then waits until three quarters of the window are free (or all that is
//   left fits), so that the window reads empty rather than refills a member
//   at a time. The one reader of the run, at the first waiting member, runs
//   at once what the window has room for.
// - When every other reader of the run (sZipQueueSetup::readers, and those
//   met in Get) left (Leave) or waits for a member not made yet after its
//   own, no other read is coming: rather than wait, the reader lets go of
//   the members made behind it, then of those it needs the room of, and
//   runs the waiting members of every front. The stall time
//   (sZipQueueSetup::stallMs) only bounds a wait on a reader busy
//   elsewhere, or gone without Leave. A reader that leaves and later asks
//   again (a new reader on a thread of the same id) is met anew.
// - A run that failed as a whole, or before some members, and named no
//   fault of them gives them back to runs of half as many members; a member
//   the tool's errors named is tried in one more run, and then fails with
//   the tool's error; none is made alone for that.
// - Some members are extracted alone by their readers (Get answers
//   kZipNotTried), and the queue never takes them again: one larger than
//   the window, one asked for by a reader that jumps from member to member
//   (more than a window from its last, twice in a row), one asked for again
//   once read, one the queue's runs could not take.
// - A copy is kept from the cache's room (the queue's TZipCopyKeep) from
//   when it is made, or found made, until its member is read or the queue
//   ends. The queue ends with its run (End, or its destruction): every
//   waiting reader returns, no run is left in flight and no copy is kept.
//
// Thread safety: any thread.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_set>
#include <vector>

#include <QString>

#include "devices/Zip.h"

class TCopyRoomsFreedBell;

// One archive of a queue.
struct sZipQueueArchive
{
    // The copies' folder: a member's copy is folder + "/" + its inner path.
    QString folder;
    // The archive object of one of the queue's runs (or of a member
    // extracted alone), its archive's stamp and totals set; null: the queue
    // runs nothing for the archive, and each of its members is extracted
    // alone.
    std::function<std::unique_ptr<TZip>()> makeZip;
    // Whether member i's copy (i: the member's index in the queue) is there
    // already as listed (asked outside the lock): such a copy is kept
    // rather than made again.
    std::function<bool(std::size_t)> current;
    // Told of each copy a run of the queue made for member i, before its
    // reader may have it (outside the lock).
    std::function<void(std::size_t)> made;
};

// What a queue needs from outside.
struct sZipQueueSetup
{
    std::vector<sZipQueueArchive> archives;
    // Member i's archive, an index of archives; empty: all the first's.
    std::vector<std::uint32_t> archiveOf;
    // The bytes of the window; 0: the first archive object's BatchBytes.
    std::uint64_t window = 0;
    // The longest a reader waits on reads while a reader outside the queue
    // may still come to read.
    int stallMs = 2000;
    // The readers of the run, when known (0: those met in Get).
    int readers = 0;
    // Told under the queue's lock, each time a reader starts to wait (may
    // be empty; it must not call the queue).
    std::function<void()> onWait;
};

class TZipQueue
{
public:
    // members: in the order the run reads them.
    TZipQueue(std::vector<sZipMember> members, sZipQueueSetup setup);
    // End().
    ~TZipQueue();
    TZipQueue(const TZipQueue&) = delete;
    TZipQueue& operator=(const TZipQueue&) = delete;

    std::size_t Size() const { return slots_.size(); }
    // Member index's copy, for a reader whose stop is cancel (may be null):
    // 0 once it is at its path, kept until Read; kZipNotTried for a member
    // its reader extracts alone (ZipAlone makes its archive object, which
    // keeps the copy for the queue); ERROR_CANCELLED once cancel is set or
    // the queue ended; otherwise the failure the queue's run gave it (once:
    // asked for again, it is extracted alone).
    int Get(std::size_t index, const std::atomic<bool>* cancel);
    // The archive object for member index extracted alone, its copy kept
    // for the queue; null when the setup makes none.
    std::unique_ptr<TZip> ZipAlone(std::size_t index);
    // Member index was read, or will not be: its copy is kept no more, and
    // asked for again it is extracted alone.
    void Read(std::size_t index);
    // The calling reader asks for no member any more: the others wait for
    // its reads no longer.
    void Leave();
    // The run ended: waiting readers return ERROR_CANCELLED, the run in
    // flight is waited for (it ends within the tool's time limit; the
    // readers' stop ends it sooner), and every copy is let go.
    void End();

    // The runs of the tool the queue made, and the copies it keeps now.
    int Runs() const;
    std::size_t KeptCopies() const { return keep_.Count(); }

private:
    enum class eSlot : std::uint8_t {
        Waiting, // not made yet
        Running, // in the run in flight
        Ready,   // made by the queue, not asked for yet: in the window
        Handed,  // asked for: kept until read
        Failed,  // the queue's run gave it code, not asked for yet
        Alone,   // read, or out of the queue's order: its reader extracts it
    };
    struct sSlot
    {
        std::uint64_t bytes = 0; // its share of the window
        int code = 0;
        std::uint32_t archive = 0;
        // The most members a run that takes it may hold: halved by each
        // run that failed without naming its fault.
        std::uint32_t most = ~std::uint32_t(0);
        eSlot state = eSlot::Waiting;
        bool dropped = false; // read while its run made it
        bool blamed = false;  // the tool's errors named it once
    };

    // Under the lock: no reader is left to read a member made before the
    // reader of member index asks again: every other reader of the run
    // left, or waits for a member not made yet that comes after index.
    bool Stuck(std::size_t index) const;

    // Under the lock: what member index's reader does next (stuck: no
    // reader will read a member made before this one asks again). True
    // with the members of a run to make (plan) when it runs the tool; false
    // when it goes alone (its state), lets go of members made (letGo,
    // already back to waiting), or waits.
    bool Plan(std::size_t index, bool stuck, std::vector<std::size_t>& plan, std::vector<std::size_t>& letGo);
    // Under the lock: the waiting members from start on (then, with back,
    // from start back to the first waiting), of start's archive, that the
    // budget has room for beside the others' between them.
    void Walk(std::size_t start, std::uint64_t budget, bool back, std::vector<std::size_t>& plan) const;
    // Under the lock: the first member at or after at that a run of the
    // queue may make (waiting, within the window, of an archive it runs).
    std::size_t FirstWaitingFrom(std::size_t at) const;
    // Under the lock: adds to plan the waiting members of archive from
    // start, forward or back, within budget (the other archives' members
    // counted too), up to another front (stops, sorted) or most members;
    // the bytes walked.
    std::uint64_t WalkFrom(std::size_t start, bool back, std::uint64_t budget, std::uint32_t archive,
                           const std::vector<std::size_t>& stops, std::uint32_t& most,
                           std::vector<std::size_t>& plan, std::unordered_set<std::size_t>& planned) const;
    // Under the lock: the waiting members of index's archive for a run,
    // from where each reader reads (index's own first, then, with others,
    // the other readers'), each front its share of the budget, index's
    // member at least.
    void WalkFronts(std::size_t index, std::uint64_t budget, bool others, std::vector<std::size_t>& plan) const;
    // Under the lock: members made and not asked for after index, the
    // farthest first (with any and none after it, those before it), back to
    // waiting until the window has need bytes free.
    void LetGoReady(std::size_t index, std::uint64_t need, bool any, std::vector<std::size_t>& letGo);
    // Under the lock: member i, made and not asked for, back to waiting (its
    // ready entry the caller's to erase), into letGo.
    void LetGo(std::size_t i, std::vector<std::size_t>& letGo);
    // Under the lock: the members made and not asked for behind the reader
    // of member index (before it; after it for one that reads back), back
    // to waiting.
    void LetGoBehind(std::size_t index, bool back, std::vector<std::size_t>& letGo);
    // Lets the copies of the members go, outside the lock.
    void Release(std::unique_lock<std::mutex>& lock, const std::vector<std::size_t>& members);
    // Runs the tool for the planned members, outside the lock, and gives
    // each its state under it.
    void Run(std::unique_lock<std::mutex>& lock, const std::vector<std::size_t>& plan,
             const std::atomic<bool>* cancel);
    const sZipQueueArchive& ArchiveOf(std::size_t index) const { return setup_.archives[slots_[index].archive]; }
    QString CopyPath(std::size_t index) const { return ArchiveOf(index).folder + u'/' + members_[index].innerPath; }

    std::vector<sZipMember> members_;
    sZipQueueSetup setup_;
    TZipCopyKeep keep_;

    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::vector<sSlot> slots_;
    // The bytes before each member, of every member: how far a member is
    // from the first one waiting.
    std::vector<std::uint64_t> before_;
    std::size_t first_ = 0;     // no member before it waits for a run of the queue
    std::uint64_t window_ = 0;
    std::uint64_t held_ = 0;    // the window's bytes: running, and ready
    std::uint64_t progress_ = 0; // a member asked for or read, or a run ended
    // The progress at which a run's room was refused: until more progress,
    // or room freed, no run is tried again.
    std::uint64_t noRoomAt_ = ~std::uint64_t(0);
    std::uint64_t noRoomFreed_ = 0; // the rooms freed (CopyRoomsFreed) that refusal was decided at
    bool noRoomHeld_ = false;       // room was held elsewhere in the process then
    std::set<std::size_t> ready_; // the members made and not asked for
    // The members the readers waiting now wait for, one a reader.
    std::vector<std::size_t> waitingFor_;
    // The readers met in Get that did not leave.
    std::set<std::thread::id> met_;
    // Where each reader met reads: the member it asked for last, and
    // whether it reads back (that one before the one it asked for before).
    struct sReaderAt
    {
        std::size_t at = 0;
        bool back = false;
        int jumps = 0; // the asks in a row more than a window from the one before
    };
    std::map<std::thread::id, sReaderAt> at_;
    std::size_t left_ = 0; // the readers that left
    bool running_ = false;
    bool ended_ = false;
    int runs_ = 0;
    // Rings changed_ when room comes free anywhere; last, so that it goes first.
    std::unique_ptr<TCopyRoomsFreedBell> bell_;
};
