#include "devices/ZipCopies.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <shared_mutex>
#include <thread>
#include <vector>

#include <QHash>

#include "devices/Zip.h"
#include "devices/ZipCopyClaims.h"
#include "lib/LibGenFileSystem.h"
#include "platform/FileSystem.h"
#include "platform/WinError.h"

// What holds one copy, by its path, in its folder's room: the searches that
// keep it until read, the readers that have it in hand, and whether it is
// being deleted or put in place (busy) outside the rooms' lock. A copy no
// one holds has no marks.
struct sCopyMarks
{
    int keeps = 0;
    int hands = 0;
    bool busy = false;
    bool Empty() const { return keeps == 0 && hands == 0 && !busy; }
};

// The room of one copies' folder.
struct sCopyFolderRoom
{
    sCopySize copies; // the copies, as last listed and counted since
    sCopySize taken;  // the rooms not given back
    sCopySize kept;   // the copies kept until read
    sCopySize handed; // of those, the ones in their readers' hands
    std::uint64_t block = 1;
    QString shared; // the claims file of the volume's rooms in flight; empty: none
    // Copies not kept may be there to delete: none since a deletion found
    // only kept ones, until a copy is made or let go unkept.
    bool removable = true;
    bool counted = false; // the copies were counted from the folder
    QHash<QString, sCopyMarks> marks;
    // Held alone while the folder is listed and its copies counted from the
    // listing, or the oldest deleted; shared while a copy is moved into
    // place or deleted for the search. Taken before the rooms' lock, never
    // under it, and never with a claims file's lock: a count from a listing
    // misses no copy placed or deleted beside it, nor counts one twice.
    std::shared_mutex files;
};

namespace {

// A thread that holds copies in hand, or waits for room.
struct sCopyReader
{
    std::uint64_t hands = 0; // the bytes of the copies in its hands
    int waits = 0;           // it waits for room: its copies come free no sooner
};

// Every folder's room and every reader of the process: one record under
// one lock, taken last: after a folder's files lock or a volume's claims
// file, never before them, and after a queue's lock (ZipQueue.h), never
// before it. A change of the counts grows freed in the same hold and wakes
// the rooms that wait (changed).
struct sCopyRoomsOfProcess
{
    std::mutex lock;
    std::condition_variable changed;
    std::map<QString, sCopyFolderRoom> folders;
    std::map<std::thread::id, sCopyReader> readers;
    std::atomic<std::uint64_t> freed{0};
};
sCopyRoomsOfProcess gRooms;

// The bells rung when room comes free, under their own lock, which is taken
// outside the rooms' lock and before a queue's.
struct sCopyRoomBells
{
    std::mutex lock;
    std::vector<TCopyRoomsFreedBell*> list;
};
sCopyRoomBells gBells;

// How often a wait for room looks at its stop flag, which rings no bell.
constexpr auto kStopLook = std::chrono::milliseconds(50);
// How often the other processes' rooms are looked at again: they ring no bell.
constexpr auto kOthersLook = std::chrono::milliseconds(20);
// The longest a room waits for other processes' rooms on its volume.
constexpr int kOthersWaitSeconds = 30;
// The most times the oldest copies are deleted for one room.
constexpr int kMostRemovals = 4;

// Under the rooms' lock, with a change of the counts: counted, so that a
// decision that read the counts before it sees the count move.
void CountChange()
{
    gRooms.freed.fetch_add(1, std::memory_order_release);
}

// After a change, outside the rooms' lock: the rooms that wait are told,
// and the bells when room may have come free for a batch (not for a copy
// placed and kept, which only turns room taken into a copy kept).
void TellChange(bool bells = true)
{
    gRooms.changed.notify_all();
    if (!bells)
        return;
    std::lock_guard<std::mutex> guard(gBells.lock);
    for (TCopyRoomsFreedBell* bell : gBells.list)
        bell->Ring();
}

std::uint64_t SizeOnVolume(std::uint64_t size, const sCopyFolderRoom& room)
{
    return CopyBlockBytes(size, room.block);
}

void Add(sCopySize& to, std::uint64_t bytes, std::uint64_t onVolume)
{
    to.bytes += bytes;
    to.onVolume += onVolume;
}

void Take(sCopySize& from, std::uint64_t bytes, std::uint64_t onVolume)
{
    from.bytes -= std::min(from.bytes, bytes);
    from.onVolume -= std::min(from.onVolume, onVolume);
}

// Under the lock: the marks of the copy at path, dropped when empty.
void Unmark(sCopyFolderRoom& room, const QString& path, const std::function<void(sCopyMarks&)>& change)
{
    const auto found = room.marks.find(path);
    if (found == room.marks.end())
        return;
    change(found.value());
    if (found->Empty())
        room.marks.erase(found);
}

// The copies listed counted into the room, in bytes and in blocks.
void CountListed(sCopyFolderRoom& room, const std::vector<sCopyFile>& copies)
{
    room.copies = sCopySize();
    for (const sCopyFile& copy : copies)
        Add(room.copies, copy.size, SizeOnVolume(copy.size, room));
}

// The room of the folder, its copies counted when first asked for, and
// again when its volume's block is first known (block 0: not known here):
// the folder is listed outside the lock, which guard holds again on return.
sCopyFolderRoom& RoomOf(std::unique_lock<std::mutex>& guard, const QString& folder, std::uint64_t block = 0)
{
    const auto due = [&](const sCopyFolderRoom& room) {
        return !room.counted || (block > 1 && block != room.block);
    };
    sCopyFolderRoom& room = gRooms.folders[folder];
    if (!due(room))
        return room;
    guard.unlock();
    // No copy is placed or deleted while the folder is listed and counted.
    const std::unique_lock<std::shared_mutex> listing(room.files);
    std::vector<sCopyFile> copies;
    ListCopies(folder, copies);
    guard.lock();
    if (!due(room))
        return room;
    if (block > 1)
        room.block = block;
    CountListed(room, copies);
    room.counted = true;
    return room;
}

// Under the lock: the bytes a copy in hand counts for, at least one.
std::uint64_t HandBytes(const TZipCopyKeep::sKept& record)
{
    return std::max<std::uint64_t>(record.bytes, 1);
}

// Under the lock: the copy at path, kept by record, in its reader's hands
// no more.
void Unhand(sCopyFolderRoom& room, const QString& path, TZipCopyKeep::sKept& record)
{
    if (!record.hand)
        return;
    record.hand = false;
    Take(room.handed, record.bytes, SizeOnVolume(record.bytes, room));
    Unmark(room, path, [](sCopyMarks& marks) { marks.hands = std::max(0, marks.hands - 1); });
    const auto reader = gRooms.readers.find(record.by);
    if (reader != gRooms.readers.end()) {
        reader->second.hands -= std::min(reader->second.hands, HandBytes(record));
        if (reader->second.hands == 0 && reader->second.waits == 0)
            gRooms.readers.erase(reader);
    }
}

// Under the lock: the copy at path, kept by record, in the calling thread's
// hands.
void HandTo(sCopyFolderRoom& room, const QString& path, TZipCopyKeep::sKept& record)
{
    if (record.hand)
        return;
    record.hand = true;
    record.by = std::this_thread::get_id();
    Add(room.handed, record.bytes, SizeOnVolume(record.bytes, room));
    ++room.marks[path].hands;
    gRooms.readers[record.by].hands += HandBytes(record);
}

// Under the lock: the copy at path, kept for bytes, kept no more by one
// search.
void LetGo(sCopyFolderRoom& room, const QString& path, std::uint64_t bytes)
{
    Take(room.kept, bytes, SizeOnVolume(bytes, room));
    room.removable = true;
    Unmark(room, path, [](sCopyMarks& marks) { marks.keeps = std::max(0, marks.keeps - 1); });
}

// Under the lock: room is held somewhere in the process, taken or kept.
bool AnyHeld()
{
    return std::any_of(gRooms.folders.begin(), gRooms.folders.end(), [](const auto& room) {
        return room.second.taken.bytes > 0 || room.second.taken.onVolume > 0 || room.second.kept.bytes > 0;
    });
}

// Under the lock: room will come free without the thread me: a room taken
// by a run in flight (given back within its time limit), or a copy in the
// hands of a reader that reads on, one that does not wait for room.
bool Coming(std::thread::id me)
{
    if (std::any_of(gRooms.folders.begin(), gRooms.folders.end(),
                    [](const auto& room) { return room.second.taken.bytes > 0 || room.second.taken.onVolume > 0; }))
        return true;
    return std::any_of(gRooms.readers.begin(), gRooms.readers.end(), [&](const auto& reader) {
        return reader.first != me && reader.second.hands > 0 && reader.second.waits == 0;
    });
}

// Under the lock: the counts a decision reads, at one moment.
sCopyRoomCounts CountsOf(const sCopyFolderRoom& room)
{
    sCopyRoomCounts c;
    c.copies = room.copies;
    c.taken = room.taken;
    c.kept = room.kept;
    c.handed = room.handed;
    c.removable = room.removable;
    c.held = AnyHeld();
    c.coming = Coming(std::this_thread::get_id());
    return c;
}

// Deletes the oldest copies, those kept until read only when kept is set,
// until held (the copies and the rooms) is within within in bytes and in
// blocks; the copies counted again from the folder first. A copy in its
// reader's hands is never deleted. The folder is listed and the copies
// deleted outside the rooms' lock, no copy placed beside them; each copy
// deleted leaves the count in the hold that finds it gone. The count of
// changes once it is done in doneAt.
int RemoveOldest(const QString& folder, const sCopySize& within, bool kept, std::uint64_t& doneAt)
{
    sCopyFolderRoom* of = nullptr;
    {
        std::lock_guard<std::mutex> guard(gRooms.lock);
        of = &gRooms.folders[folder];
        doneAt = gRooms.freed.load(std::memory_order_acquire);
        if (!of->removable && !kept)
            return 0;
    }
    const std::unique_lock<std::shared_mutex> listing(of->files);
    std::vector<sCopyFile> copies;
    ListCopies(folder, copies);
    std::sort(copies.begin(), copies.end(), [](const sCopyFile& a, const sCopyFile& b) { return a.made < b.made; });
    std::vector<const sCopyFile*> chosen;
    bool changed = false;
    {
        std::lock_guard<std::mutex> guard(gRooms.lock);
        sCopyFolderRoom& room = *of;
        const std::uint64_t before = room.copies.bytes;
        CountListed(room, copies);
        room.counted = true;
        // Copies gone meanwhile (another process's deletions) freed room.
        if (room.copies.bytes < before) {
            CountChange();
            changed = true;
        }
        sCopySize left = room.copies;
        const auto inside = [&] {
            return left.bytes + room.taken.bytes <= within.bytes
                   && left.onVolume + room.taken.onVolume <= within.onVolume;
        };
        for (const sCopyFile& copy : copies) {
            if (inside())
                break;
            const sCopyMarks marks = room.marks.value(copy.path);
            if ((!kept && marks.keeps > 0) || marks.busy || marks.hands > 0)
                continue;
            room.marks[copy.path].busy = true;
            Take(left, copy.size, SizeOnVolume(copy.size, room));
            chosen.push_back(&copy);
        }
        // Short of the target: the copies left are kept ones (or cannot go).
        if (!inside())
            room.removable = false;
        doneAt = gRooms.freed.load(std::memory_order_acquire);
    }
    std::vector<bool> deleted(chosen.size());
    for (std::size_t i = 0; i < chosen.size(); ++i)
        deleted[i] = DeleteCopyFile(chosen[i]->path);
    int removed = 0;
    if (!chosen.empty()) {
        std::lock_guard<std::mutex> guard(gRooms.lock);
        sCopyFolderRoom& room = *of;
        for (std::size_t i = 0; i < chosen.size(); ++i) {
            Unmark(room, chosen[i]->path, [](sCopyMarks& marks) { marks.busy = false; });
            if (!deleted[i])
                continue;
            ++removed;
            Take(room.copies, chosen[i]->size, SizeOnVolume(chosen[i]->size, room));
        }
        if (removed > 0) {
            CountChange();
            changed = true;
        }
        doneAt = gRooms.freed.load(std::memory_order_acquire);
    }
    if (changed || !chosen.empty())
        TellChange();
    return removed;
}

// Deletes the copies at paths below folder for the search, each counted out
// of the room as it goes. Beside the copies placed and deleted for the
// search, never while the folder is listed.
void RemoveCopies(const QString& folder, const QStringList& paths)
{
    if (paths.isEmpty())
        return;
    sCopyFolderRoom* of = nullptr;
    {
        std::lock_guard<std::mutex> guard(gRooms.lock);
        of = &gRooms.folders[folder];
    }
    const std::shared_lock<std::shared_mutex> deleting(of->files);
    bool changed = false;
    for (const QString& path : paths) {
        {
            // A copy being put in place is its placer's.
            std::unique_lock<std::mutex> guard(gRooms.lock);
            gRooms.changed.wait(guard, [&] { return !of->marks.value(path).busy; });
            of->marks[path].busy = true;
        }
        WIN32_FILE_ATTRIBUTE_DATA data;
        const bool there = GetFileAttributesExW(path, data) && (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
        const std::uint64_t size = there ? (std::uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow : 0;
        const bool deleted = there && DeleteFileW(path);
        std::lock_guard<std::mutex> guard(gRooms.lock);
        sCopyFolderRoom& room = *of;
        Unmark(room, path, [](sCopyMarks& marks) { marks.busy = false; });
        // Not counted yet: the first count lists the folder after this.
        if (deleted && room.counted) {
            Take(room.copies, size, SizeOnVolume(size, room));
            CountChange();
            changed = true;
        }
    }
    if (changed)
        TellChange();
}

// The calling thread waits for room while it lives: the copies in its hands
// are not counted as coming free. Made, it tells the others, which may have
// counted on them.
class TWaiting
{
public:
    // Under the lock.
    void Begin()
    {
        if (waits_)
            return;
        waits_ = true;
        ++gRooms.readers[std::this_thread::get_id()].waits;
        CountChange();
        told_ = false;
    }
    // Outside the lock, once begun.
    void Tell()
    {
        if (!told_) {
            told_ = true;
            TellChange();
        }
    }
    ~TWaiting()
    {
        if (!waits_)
            return;
        std::lock_guard<std::mutex> guard(gRooms.lock);
        const auto reader = gRooms.readers.find(std::this_thread::get_id());
        if (reader == gRooms.readers.end())
            return;
        reader->second.waits = std::max(0, reader->second.waits - 1);
        if (reader->second.hands == 0 && reader->second.waits == 0)
            gRooms.readers.erase(reader);
    }

private:
    bool waits_ = false;
    bool told_ = true;
};

} // namespace

TCopyRoom::TCopyRoom(const QString& folder, const sCopyRoomAsk& ask)
    : folder_(folder), keep_(ask.keep), hand_(ask.hand), block_(std::max<std::uint64_t>(1, ask.block))
{
    freedSeen_ = CopyRoomsFreed();
    if (ask.least > ask.cap) {
        state_ = eCopyRoom::Full;
        return;
    }
    using TClock = std::chrono::steady_clock;
    const auto deadline =
        ask.waitMs >= 0 ? TClock::now() + std::chrono::milliseconds(ask.waitMs) : TClock::time_point::max();
    const auto othersUntil = TClock::now() + std::chrono::seconds(kOthersWaitSeconds);
    {
        std::unique_lock<std::mutex> guard(gRooms.lock);
        sCopyFolderRoom& room = RoomOf(guard, folder, block_);
        if (!ask.shared.isEmpty())
            room.shared = ask.shared;
        shared_ = room.shared;
    }
    // What was deleted for the room, at the count of changes it was tried
    // at: once the counts changed, copies may be there to delete again.
    bool removedLoose = false;
    bool removedKept = false;
    int removals = 0;
    std::uint64_t removedAt = 0;
    TWaiting waiting;
    for (;;) {
        // The other processes' rooms on the volume, read and added to under
        // the lock of their file, taken before the rooms' lock.
        TCopyClaims claims(shared_);
        const std::uint64_t others = claims.Others(folder, ask.volume);
        const std::int64_t free = ask.freeSpace ? ask.freeSpace() : -1;
        std::unique_lock<std::mutex> guard(gRooms.lock);
        freedSeen_ = gRooms.freed.load(std::memory_order_acquire);
        if (freedSeen_ != removedAt) {
            removedLoose = false;
            removedKept = false;
            removals = 0;
        }
        sCopyFolderRoom& room = gRooms.folders[folder];
        sCopyRoomCounts counts = CountsOf(room);
        counts.free = free;
        counts.others = others;
        counts.othersOver = TClock::now() >= othersUntil;
        counts.removedLoose = removedLoose;
        counts.removedKept = removedKept;
        const sCopyRoomPlan plan = DecideCopyRoom(ask, counts);
        if (plan.remove) {
            guard.unlock();
            claims.Close();
            const int removed = RemoveOldest(folder, plan.within, plan.removeKept, removedAt);
            removed_ += removed;
            // Another room may have taken what was freed meanwhile: the
            // oldest go again while some do, a few times at most.
            if (removed == 0 || ++removals >= kMostRemovals)
                (plan.removeKept ? removedKept : removedLoose) = true;
            continue;
        }
        if (plan.state == eCopyRoom::Taken) {
            state_ = eCopyRoom::Taken;
            bytes_ = plan.take.bytes;
            onVolume_ = plan.take.onVolume;
            Add(room.taken, bytes_, onVolume_);
            left_ = bytes_;
            leftOnVolume_ = onVolume_;
            const std::uint64_t claimed = room.taken.onVolume;
            guard.unlock();
            if (onVolume_ > 0)
                claims.Set(folder, claimed);
            return;
        }
        if (plan.wait == sCopyRoomPlan::eWait::None) {
            state_ = plan.state;
            heldWhenRefused_ = counts.held;
            return;
        }
        if (ask.cancel != nullptr && ask.cancel->load(std::memory_order_relaxed)) {
            state_ = eCopyRoom::Stopped;
            return;
        }
        const auto now = TClock::now();
        if (now >= deadline) {
            state_ = eCopyRoom::TimedOut;
            return;
        }
        if (plan.wait == sCopyRoomPlan::eWait::Coming) {
            // Waiting, the copies in this reader's hands come free no sooner:
            // counted as a change, which the others see.
            waiting.Begin();
            const std::uint64_t seen = gRooms.freed.load(std::memory_order_acquire);
            guard.unlock();
            claims.Close();
            waiting.Tell();
            if (ask.onWait)
                ask.onWait();
            guard.lock();
            // Until the counts change: every change is counted under this lock.
            while (gRooms.freed.load(std::memory_order_acquire) == seen) {
                if (ask.cancel != nullptr && ask.cancel->load(std::memory_order_relaxed))
                    break;
                const auto at = TClock::now();
                if (at >= deadline)
                    break;
                auto bound = deadline;
                if (ask.cancel != nullptr)
                    bound = std::min(bound, at + kStopLook);
                if (bound == TClock::time_point::max())
                    gRooms.changed.wait(guard);
                else
                    gRooms.changed.wait_until(guard, bound);
            }
        } else {
            // The other processes ring no bell: they are looked at now and
            // then, their file's lock let go meanwhile.
            guard.unlock();
            claims.Close();
            guard.lock();
            gRooms.changed.wait_until(guard, std::min(deadline, now + kOthersLook));
        }
    }
}

TCopyRoom::~TCopyRoom()
{
    // A room of the volume's shared count is given back there too, used or not.
    if (left_ == 0 && leftOnVolume_ == 0 && onVolume_ == 0)
        return;
    {
        TCopyClaims claims(shared_);
        std::unique_lock<std::mutex> guard(gRooms.lock);
        sCopyFolderRoom& room = gRooms.folders[folder_];
        Take(room.taken, left_, leftOnVolume_);
        CountChange();
        const std::uint64_t claimed = room.taken.onVolume;
        guard.unlock();
        claims.Set(folder_, claimed);
    }
    TellChange();
}

bool TCopyRoom::Place(const QString& from, const QString& to, std::uint64_t size, std::uint64_t keptBytes)
{
    sCopyFolderRoom* of = nullptr;
    {
        // The copy's place is busy while a copy there is deleted or replaced.
        std::unique_lock<std::mutex> guard(gRooms.lock);
        of = &gRooms.folders[folder_];
        gRooms.changed.wait(guard, [&] { return !of->marks.value(to).busy; });
        of->marks[to].busy = true;
    }
    // Moved and counted before the folder is listed again.
    std::shared_lock<std::shared_mutex> placing(of->files);
    bool replaced = false;
    std::uint64_t replacedSize = 0;
    const bool moved = MoveCopyInPlace(from, to, replaced, replacedSize);
    const int error = GetLastError();
    {
        std::lock_guard<std::mutex> guard(gRooms.lock);
        sCopyFolderRoom& room = *of;
        Unmark(room, to, [](sCopyMarks& marks) { marks.busy = false; });
        if (moved) {
            // The room taken turns into a copy: a change the others count,
            // as what is not kept for reading may now go.
            if (replaced)
                Take(room.copies, replacedSize, SizeOnVolume(replacedSize, room));
            const std::uint64_t blocks = SizeOnVolume(size, room);
            Add(room.copies, size, blocks);
            const std::uint64_t used = std::min(size, left_);
            const std::uint64_t usedOnVolume = std::min(blocks, leftOnVolume_);
            left_ -= used;
            leftOnVolume_ -= usedOnVolume;
            Take(room.taken, used, usedOnVolume);
            if (keep_ != nullptr)
                Keep(*keep_, room, folder_, to, keptBytes, hand_);
            else
                room.removable = true;
        }
        CountChange();
    }
    placing.unlock();
    TellChange(keep_ == nullptr);
    SetLastError(error);
    return moved;
}

void TCopyRoom::Keep(TZipCopyKeep& keep, sCopyFolderRoom& room, const QString& folder, const QString& path,
                     std::uint64_t bytes, bool hand)
{
    const auto [at, added] = keep.kept_.try_emplace(path);
    TZipCopyKeep::sKept& record = at->second;
    if (added) {
        record.room = folder;
        ++room.marks[path].keeps;
    } else {
        // Kept again (made anew): for its new bytes.
        Unhand(room, path, record);
        Take(room.kept, record.bytes, SizeOnVolume(record.bytes, room));
    }
    record.bytes = bytes;
    Add(room.kept, bytes, SizeOnVolume(bytes, room));
    if (hand)
        HandTo(room, path, record);
}

std::uint64_t TCopyRoom::Count(const QString& folder)
{
    std::unique_lock<std::mutex> guard(gRooms.lock);
    const sCopyFolderRoom& room = RoomOf(guard, folder);
    return room.copies.bytes + room.taken.bytes;
}

bool TCopyRoom::KeepIfThere(const QString& folder, TZipCopyKeep& keep, const QString& path, std::uint64_t bytes)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path, data))
        return false;
    std::unique_lock<std::mutex> guard(gRooms.lock);
    sCopyFolderRoom& room = RoomOf(guard, folder);
    // A copy being deleted is as good as gone.
    if (room.marks.value(path).busy)
        return false;
    Keep(keep, room, folder, path, bytes, false);
    return true;
}

void TCopyRoom::Remove(const QString& folder, const QString& path)
{
    RemoveCopies(folder, {path});
}

void TCopyRoom::RemoveTree(const QString& folder, const QString& tree)
{
    QStringList files;
    ListDirTree(tree, &files, nullptr, -1, QStringLiteral("*"));
    RemoveCopies(folder, files);
    DeleteDirTree(tree, false);
}

// --- The copies a search keeps ----------------------------------------------------------

TZipCopyKeep::~TZipCopyKeep()
{
    ReleaseAll();
}

bool TZipCopyKeep::Hand(const QString& path)
{
    std::lock_guard<std::mutex> guard(gRooms.lock);
    const auto found = kept_.find(path);
    if (found == kept_.end())
        return false;
    const auto room = gRooms.folders.find(found->second.room);
    // One being deleted is as good as gone.
    if (room == gRooms.folders.end() || room->second.marks.value(path).busy)
        return false;
    HandTo(room->second, path, found->second);
    return true;
}

void TZipCopyKeep::Read(const QString& path)
{
    {
        std::lock_guard<std::mutex> guard(gRooms.lock);
        const auto found = kept_.find(path);
        if (found == kept_.end())
            return;
        const auto room = gRooms.folders.find(found->second.room);
        if (room != gRooms.folders.end()) {
            Unhand(room->second, path, found->second);
            LetGo(room->second, path, found->second.bytes);
        }
        kept_.erase(found);
        CountChange();
    }
    TellChange();
}

void TZipCopyKeep::ReleaseAll()
{
    {
        std::lock_guard<std::mutex> guard(gRooms.lock);
        if (kept_.empty())
            return;
        for (auto& [path, kept] : kept_) {
            const auto room = gRooms.folders.find(kept.room);
            if (room != gRooms.folders.end()) {
                Unhand(room->second, path, kept);
                LetGo(room->second, path, kept.bytes);
            }
        }
        kept_.clear();
        CountChange();
    }
    TellChange();
}

std::size_t TZipCopyKeep::Count() const
{
    std::lock_guard<std::mutex> guard(gRooms.lock);
    return kept_.size();
}

// --- What the process holds ---------------------------------------------------------------

std::uint64_t CopyRoomsFreed()
{
    return gRooms.freed.load(std::memory_order_acquire);
}

bool CopyRoomsHeld()
{
    std::lock_guard<std::mutex> guard(gRooms.lock);
    return AnyHeld();
}

bool TakeCopyRoomAlone(const QString& folder, const sCopyRoomAsk& ask, bool fits, std::optional<TCopyRoom>& room,
                       const std::function<void()>& onWait)
{
    sCopyRoomAsk alone = ask;
    alone.waitForRoom = fits;
    alone.onWait = onWait;
    room.emplace(folder, alone);
    if (room->State() != eCopyRoom::Stopped)
        return true;
    room.reset();
    return false;
}

TCopyRoomsFreedBell::TCopyRoomsFreedBell(std::mutex& lock, std::condition_variable& changed)
    : lock_(lock), changed_(changed)
{
    std::lock_guard<std::mutex> guard(gBells.lock);
    gBells.list.push_back(this);
}

void TCopyRoomsFreedBell::Ring()
{
    {
        std::lock_guard<std::mutex> waiter(lock_);
    }
    changed_.notify_all();
}

TCopyRoomsFreedBell::~TCopyRoomsFreedBell()
{
    std::lock_guard<std::mutex> guard(gBells.lock);
    gBells.list.erase(std::remove(gBells.list.begin(), gBells.list.end(), this), gBells.list.end());
}

void RemoveStaleZipWorkFolders(const QString& folder)
{
    if (!folder.isEmpty())
        RemoveZipWorkFolders(folder);
}
