#pragma once

// The copies of one archive's members that one run of a search reads, made
// by one queue: the members in the order the run reads them, extracted
// ahead of their readers by the queue's own runs of the archive tool into a
// window of bytes that their reading empties, and kept in the cache until
// each is read.
//
// The queue's rules, which are its alone:
// - One lock guards it. No tool runs and no file is touched under it.
// - The window holds the members of the run in flight and the members made
//   and not yet asked for. A member asked for leaves it: its copy stays,
//   kept until the member is read (Read), but it holds the queue up no
//   more, so that a reader holding copies never stops the queue.
// - One run at a time fills the window, with the waiting members from the
//   first in the queue's order, as many as the window has room for beside
//   what it holds: the reader of a waiting member runs it when no run is
//   in flight. While room held elsewhere in the process may come free, a
//   run asks the cache's cap for half the window at least (or all it
//   plans). The cache's room takes or refuses and never waits on this
//   process; the members it does not take wait for a later run, tried
//   once a member was read or room came free.
// - A reader waits only for its own member: while a run is in flight (it
//   ends within the tool's time limit), or while the window is full of
//   members not yet asked for (the queue waits only for reads). A run then
//   waits until three quarters of the window are free (or all that is
//   left fits), so that the window reads empty rather than refills a
//   member at a time. Readers in the queue's order always go on: the
//   reader of the first waiting member waits only for members made before
//   it, whose readers wait for nothing; without them it runs what fits, or
//   goes alone. A reader out of the order may wait on itself: a queue
//   where nothing is read for the stall time (sZipQueueSetup::stallMs)
//   lets it go alone, as does a refused run with nothing held to wait for.
// - A member read out of the queue's order is extracted alone by its
//   reader (Get answers kZipNotTried), and the queue never takes it again:
//   one far beyond the first member waiting, one larger than the window,
//   one asked for again once read, one the queue's run could not take.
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
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include <QString>

#include "devices/Zip.h"

// What a queue needs from outside.
struct sZipQueueSetup
{
    // The copies' folder: member i's copy is folder + "/" + its inner path.
    QString folder;
    // The archive object of one of the queue's runs (or of a member
    // extracted alone), its archive's stamp and totals set; null: the queue
    // runs nothing, and every member is extracted alone.
    std::function<std::unique_ptr<TZip>()> makeZip;
    // Whether member i's copy is there already as listed (asked outside the
    // lock): such a copy is kept rather than made again.
    std::function<bool(std::size_t)> current;
    // Told of each copy a run of the queue made for member i, before its
    // reader may have it (outside the lock).
    std::function<void(std::size_t)> made;
    // The bytes of the window; 0: the archive object's BatchBytes.
    std::uint64_t window = 0;
    // How long a window full of members nobody asks for holds a reader.
    int stallMs = 2000;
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
    // The archive object for the member extracted alone, its copy kept for
    // the queue; null when the setup makes none.
    std::unique_ptr<TZip> ZipAlone();
    // Member index was read, or will not be: its copy is kept no more, and
    // asked for again it is extracted alone.
    void Read(std::size_t index);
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
        eSlot state = eSlot::Waiting;
        bool dropped = false; // read while its run made it
    };

    // Under the lock: what member index's reader does next. True with the
    // members of a run to make (plan) when it runs the tool; false when it
    // waits.
    bool Plan(std::size_t index, std::vector<std::size_t>& plan);
    // Runs the tool for the planned members, outside the lock, and gives
    // each its state under it.
    void Run(std::unique_lock<std::mutex>& lock, const std::vector<std::size_t>& plan,
             const std::atomic<bool>* cancel);

    std::vector<sZipMember> members_;
    sZipQueueSetup setup_;
    TZipCopyKeep keep_;

    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::vector<sSlot> slots_;
    // The bytes before each member, of every member: how far a member is
    // from the first one waiting.
    std::vector<std::uint64_t> before_;
    std::size_t first_ = 0;     // no member before it waits
    std::uint64_t window_ = 0;
    std::uint64_t held_ = 0;    // the window's bytes: running, and ready
    std::uint64_t progress_ = 0; // a member asked for or read, or a run ended
    // The progress at which a run's room was refused: until more progress,
    // no run is tried again.
    std::uint64_t noRoomAt_ = ~std::uint64_t(0);
    std::uint64_t noRoomFreed_ = 0; // the rooms freed (CopyRoomsFreed) before that run
    std::chrono::steady_clock::time_point noRoomUntil_; // no run is tried again before
    std::set<std::size_t> ready_; // the members made and not asked for
    bool running_ = false;
    bool ended_ = false;
    int runs_ = 0;
};
