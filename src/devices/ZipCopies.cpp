#include "devices/ZipCopies.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <thread>
#include <vector>

#include <QHash>
#include <QSet>

#include <QStringList>

#include "devices/Zip.h"
#include "lib/LibGenFileSystem.h"
#include "platform/FileSystem.h"
#include "platform/SharedClaims.h"
#include "platform/WinError.h"
#include "platform/WinTime.h"

const QString kZipWorkFolderPrefix = QStringLiteral(".zip-");

// The room of one copies' folder.
struct sCopyFolderRoom
{
    std::uint64_t copies = 0; // the bytes of the copies, as last listed and counted since
    std::uint64_t taken = 0;  // the rooms not given back
    std::uint64_t kept = 0;   // the bytes of the copies kept until read
    // The same in the blocks of the folder's volume.
    std::uint64_t copiesOnVolume = 0;
    std::uint64_t takenOnVolume = 0;
    std::uint64_t keptOnVolume = 0;
    std::uint64_t block = 1;
    QString shared; // the claims file of the volume's rooms in flight; empty: none
    // Copies not kept may be there to delete: none since a deletion found
    // only kept ones, until a copy is made or let go unkept.
    bool removable = true;
    // The copies kept until read, each with how many searches keep it.
    QHash<QString, int> keptCopies;
    // The copies in their readers' hands, each with how many hold it.
    QHash<QString, int> handCopies;
    // The copies being deleted or put in place, outside the lock.
    QSet<QString> busy;
    bool counted = false; // the copies were counted from the folder
    // Held alone while the folder is listed and its copies counted from the
    // listing, or the oldest deleted; shared while a copy is moved into
    // place. Taken before the rooms' lock: a count from a listing misses no
    // copy placed or deleted beside it, nor counts one twice.
    std::shared_mutex files;
};

namespace {

struct sCopyFile
{
    std::uint64_t made = 0; // FILETIME
    std::uint64_t size = 0;
    QString path;
};

bool IsWorkFolderName(const QString& name)
{
    return name.startsWith(kZipWorkFolderPrefix) && name.size() == kZipWorkFolderPrefix.size() + 6;
}

// The copies below folder (links not entered), without the work folders of
// extractions running now. A copy keeps its member's time as its last
// write: its age is the time it was made (its birth, where the file system
// keeps one).
void ListCopies(const QString& folder, std::vector<sCopyFile>& copies)
{
    TFindFile find;
    WIN32_FIND_DATAW data;
    if (!find.First(folder + QStringLiteral("/*"), data))
        return;
    do {
        const QString name = FindDataName(data);
        const QString path = folder + u'/' + name;
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
            copies.push_back({FileTimeToUInt64(data.ftCreationTime), FindDataSize(data), path});
        else if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 && !IsWorkFolderName(name))
            ListCopies(path, copies);
    } while (find.Next(data));
}

void RemoveWorkFoldersBelow(const QString& folder)
{
    TFindFile find;
    WIN32_FIND_DATAW data;
    if (!find.First(folder + QStringLiteral("/*"), data))
        return;
    QStringList below;
    do {
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0
            || (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
            continue;
        const QString name = FindDataName(data);
        if (IsWorkFolderName(name))
            DeleteDirTree(folder + u'/' + name, false);
        else
            below.append(folder + u'/' + name);
    } while (find.Next(data));
    find.Close();
    for (const QString& sub : below)
        RemoveWorkFoldersBelow(sub);
}

// Every folder's room, under one lock; a change of a room or of what is
// kept wakes the rooms that wait.
std::mutex gLock;
std::condition_variable gChanged;
// Counts the rooms given back and the copies let go.
std::atomic<std::uint64_t> gFreed{0};
// The bells rung when room comes free, and the plain waiters' condition.
std::mutex gBellsLock;
std::vector<TCopyRoomsFreedBell*> gBells;
std::mutex gFreedLock;
std::condition_variable gFreedChanged;
// How often a wait for room looks at its stop flag.
constexpr auto kStopLook = std::chrono::milliseconds(50);

// Under the room's lock, with the change of counts that frees room: counted,
// so that whoever reads the counts under the lock and CopyRoomsFreed after
// it sees both or neither.
void CountFreed()
{
    gFreed.fetch_add(1, std::memory_order_release);
}
// Room came free (called outside the room's lock, after CountFreed): told to
// every waiter.
void RoomFreed();

// The longest a room waits for other processes' rooms on its volume.
constexpr int kOthersWaitSeconds = 30;
// The most times the oldest copies are deleted for one room.
constexpr int kMostRemovals = 4;
std::map<QString, sCopyFolderRoom> gRooms;

// The copies listed counted into the room, in bytes and in blocks.
void CountListed(sCopyFolderRoom& room, const std::vector<sCopyFile>& copies)
{
    room.copies = 0;
    room.copiesOnVolume = 0;
    for (const sCopyFile& copy : copies) {
        room.copies += copy.size;
        room.copiesOnVolume += CopyBlockBytes(copy.size, room.block);
    }
}

// The room of the folder, its copies counted when first asked for, and
// again when its volume's block is first known (block 0: not known here):
// the folder is listed outside the lock, which guard holds again on return.
sCopyFolderRoom& RoomOf(std::unique_lock<std::mutex>& guard, const QString& folder, std::uint64_t block = 0)
{
    const auto due = [&](const sCopyFolderRoom& room) {
        return !room.counted || (block > 1 && block != room.block);
    };
    sCopyFolderRoom& room = gRooms[folder];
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

// The bytes of the copies in each reader's hands, and the threads that
// wait for room (TCopyRoomWaiter), under the rooms' lock.
std::map<std::thread::id, std::uint64_t> gHands;
std::map<std::thread::id, int> gWaiters;

// Under the lock: the copy at path, kept by record, in its reader's hands
// no more.
void Unhand(sCopyFolderRoom& room, const QString& path, TZipCopyKeep::sKept& record)
{
    if (!record.hand)
        return;
    record.hand = false;
    const auto counted = room.handCopies.find(path);
    if (counted != room.handCopies.end() && --counted.value() <= 0)
        room.handCopies.erase(counted);
    const auto hands = gHands.find(record.by);
    if (hands != gHands.end()) {
        hands->second -= std::min(hands->second, std::max<std::uint64_t>(record.bytes, 1));
        if (hands->second == 0)
            gHands.erase(hands);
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
    ++room.handCopies[path];
    gHands[record.by] += std::max<std::uint64_t>(record.bytes, 1);
}

// The copy at path, kept for bytes, kept no more by one search.
void LetGo(sCopyFolderRoom& room, const QString& path, std::uint64_t bytes)
{
    room.kept -= std::min(room.kept, bytes);
    const std::uint64_t onVolume = CopyBlockBytes(bytes, room.block);
    room.keptOnVolume -= std::min(room.keptOnVolume, onVolume);
    room.removable = true;
    const auto counted = room.keptCopies.find(path);
    if (counted != room.keptCopies.end() && --counted.value() <= 0)
        room.keptCopies.erase(counted);
}

// What the limits leave to a room: capacity is what the copies may hold
// together in bytes (the cap), capacityOnVolume what they may hold on the
// volume in blocks (beyond its margin), the other two what a room may have
// beside what is held.
struct sFree
{
    std::uint64_t capacity = 0;
    std::uint64_t capacityOnVolume = ~std::uint64_t(0);
    std::uint64_t forCap = 0;                    // within the cap, in bytes
    std::uint64_t forVolume = ~std::uint64_t(0); // within the volume's margin, in blocks
};

// others: the rooms in flight of the other processes on the volume.
sFree FreeOf(const sCopyRoomCounts& c, const sCopyRoomAsk& ask, std::uint64_t others)
{
    sFree f;
    const std::uint64_t held = c.copies.bytes + c.taken.bytes;
    f.forCap = ask.cap > held ? ask.cap - held : 0;
    f.capacity = ask.cap;
    if (c.free >= 0) {
        const std::int64_t beyond = c.free - ask.margin - std::int64_t(std::min<std::uint64_t>(others, 1ULL << 62));
        f.forVolume = beyond > std::int64_t(c.taken.onVolume) ? std::uint64_t(beyond) - c.taken.onVolume : 0;
        const std::int64_t ours = beyond + std::int64_t(std::min<std::uint64_t>(c.copies.onVolume, 1ULL << 62));
        f.capacityOnVolume = ours > 0 ? std::uint64_t(ours) : 0;
    }
    return f;
}

// Below part, or 0.
std::uint64_t Less(std::uint64_t whole, std::uint64_t part)
{
    return whole > part ? whole - part : 0;
}

// One way of taking the room: all of it, or what is free from least
// (shrink), the copies kept for reading taking its place (fromKept).
sCopyRoomPlan Way(const sCopyRoomAsk& ask, const sCopyRoomCounts& c, bool shrink, bool fromKept)
{
    sCopyRoomPlan plan;
    const sFree f = FreeOf(c, ask, c.others);
    std::uint64_t most = ask.batch ? ask.most : ask.least;
    std::uint64_t mostOnVolume = ask.batch ? ask.mostOnVolume : ask.leastOnVolume;
    if (ask.batch) {
        // Half of what the copies may hold, for the copies kept and the
        // rooms in flight together.
        const std::uint64_t half = Less(f.capacity / 2, c.kept.bytes + c.taken.bytes);
        const std::uint64_t halfOnVolume = Less(f.capacityOnVolume / 2, c.kept.onVolume + c.taken.onVolume);
        if (half < (shrink ? ask.least : most) || halfOnVolume < (shrink ? ask.leastOnVolume : mostOnVolume))
            return plan;
        most = std::min(most, half);
        mostOnVolume = std::min(mostOnVolume, halfOnVolume);
    }
    const std::uint64_t least = shrink ? ask.least : most;
    const std::uint64_t leastOnVolume = shrink ? ask.leastOnVolume : mostOnVolume;
    const bool copies = c.copies.bytes > 0 || c.copies.onVolume > 0;
    if (copies && (f.forCap < most || f.forVolume < mostOnVolume)) {
        if (c.removable && !c.removedLoose) {
            plan.remove = true;
            plan.within = {Less(f.capacity / 4 * 3, most), Less(f.capacityOnVolume / 4 * 3, mostOnVolume)};
            return plan;
        }
        if (fromKept && !c.removedKept && (f.forCap < least || f.forVolume < leastOnVolume)) {
            plan.remove = true;
            plan.removeKept = true;
            plan.within = {Less(f.capacity, least), Less(f.capacityOnVolume, leastOnVolume)};
            return plan;
        }
    }
    if (f.forVolume < leastOnVolume) {
        // Others: this process's own would fit, within the cap too.
        plan.state = c.others > 0 && f.forCap >= least && FreeOf(c, ask, 0).forVolume >= leastOnVolume
                         ? eCopyRoom::Others
                         : eCopyRoom::LowSpace;
        return plan;
    }
    if (f.forCap < least)
        return plan;
    plan.state = eCopyRoom::Taken;
    plan.take = {std::min(most, f.forCap), std::min(mostOnVolume, f.forVolume)};
    return plan;
}

// Deletes the oldest copies, those kept until read only when kept is set,
// until held (the copies and the rooms) is within within in bytes and in
// blocks; the copies counted again from the folder first. The folder is
// listed and the copies deleted outside the rooms' lock, no copy placed
// beside them: the copies chosen are busy meanwhile, neither kept nor
// replaced.
int RemoveOldest(const QString& folder, const sCopySize& within, bool kept)
{
    sCopyFolderRoom* of = nullptr;
    {
        std::lock_guard<std::mutex> guard(gLock);
        of = &gRooms[folder];
        if (!of->removable && !kept)
            return 0;
    }
    const std::unique_lock<std::shared_mutex> listing(of->files);
    std::vector<sCopyFile> copies;
    ListCopies(folder, copies);
    std::sort(copies.begin(), copies.end(), [](const sCopyFile& a, const sCopyFile& b) { return a.made < b.made; });
    std::vector<const sCopyFile*> chosen;
    {
        std::lock_guard<std::mutex> guard(gLock);
        sCopyFolderRoom& room = *of;
        CountListed(room, copies);
        const auto inside = [&] {
            return room.copies + room.taken <= within.bytes
                   && room.copiesOnVolume + room.takenOnVolume <= within.onVolume;
        };
        for (const sCopyFile& copy : copies) {
            if (inside())
                break;
            // A copy in its reader's hands is never deleted.
            if ((!kept && room.keptCopies.contains(copy.path)) || room.busy.contains(copy.path)
                || room.handCopies.contains(copy.path))
                continue;
            room.busy.insert(copy.path);
            room.copies -= std::min(room.copies, copy.size);
            room.copiesOnVolume -= std::min(room.copiesOnVolume, CopyBlockBytes(copy.size, room.block));
            chosen.push_back(&copy);
        }
        // Short of the target: the copies left are kept ones (or cannot go).
        if (!inside())
            room.removable = false;
    }
    if (chosen.empty())
        return 0;
    std::vector<bool> deleted(chosen.size());
    for (std::size_t i = 0; i < chosen.size(); ++i)
        deleted[i] = DeleteFileW(chosen[i]->path);
    int removed = 0;
    {
        std::lock_guard<std::mutex> guard(gLock);
        sCopyFolderRoom& room = *of;
        for (std::size_t i = 0; i < chosen.size(); ++i) {
            room.busy.remove(chosen[i]->path);
            if (deleted[i]) {
                ++removed;
                continue;
            }
            // Still there: counted again.
            room.copies += chosen[i]->size;
            room.copiesOnVolume += CopyBlockBytes(chosen[i]->size, room.block);
        }
    }
    gChanged.notify_all();
    return removed;
}

sCopyRoomCounts CountsOf(const sCopyFolderRoom& room)
{
    sCopyRoomCounts c;
    c.copies = {room.copies, room.copiesOnVolume};
    c.taken = {room.taken, room.takenOnVolume};
    c.kept = {room.kept, room.keptOnVolume};
    c.removable = room.removable;
    return c;
}

} // namespace

sCopyRoomPlan DecideCopyRoom(const sCopyRoomAsk& ask, const sCopyRoomCounts& counts)
{
    if (ask.least > ask.cap)
        return sCopyRoomPlan();
    if (ask.least == 0 && ask.most == 0 && ask.leastOnVolume == 0 && ask.mostOnVolume == 0) {
        sCopyRoomPlan nothing;
        nothing.state = eCopyRoom::Taken;
        return nothing;
    }
    sCopyRoomPlan plan = Way(ask, counts, false, false);
    if (plan.remove || plan.state == eCopyRoom::Taken)
        return plan;
    if (ask.batch)
        return Way(ask, counts, true, false);
    if (counts.fromKept)
        return Way(ask, counts, true, true);
    return plan;
}

TCopyRoom::TCopyRoom(const QString& folder, const sCopyRoomAsk& ask)
    : folder_(folder), keep_(ask.keep), hand_(ask.hand), block_(std::max<std::uint64_t>(1, ask.block))
{
    if (ask.least > ask.cap) {
        state_ = eCopyRoom::Full;
        return;
    }
    using TClock = std::chrono::steady_clock;
    const auto deadline =
        ask.waitMs >= 0 ? TClock::now() + std::chrono::milliseconds(ask.waitMs) : TClock::time_point::max();
    // Other processes' rooms on the volume, given back as their runs end,
    // are waited for a while at most.
    const auto othersUntil = TClock::now() + std::chrono::seconds(kOthersWaitSeconds);
    {
        std::unique_lock<std::mutex> guard(gLock);
        sCopyFolderRoom& room = RoomOf(guard, folder, block_);
        if (!ask.shared.isEmpty())
            room.shared = ask.shared;
        shared_ = room.shared;
    }
    sCopyRoomCounts done; // what was deleted for the room, and whether it is the last try
    int removals = 0;
    // The room is taken or refused at once: no wait on this process's own
    // rooms or readers, so that none waits on another. Only another
    // process's rooms, given back as their runs end, are waited for, and for
    // half a minute at most.
    for (;;) {
        // The other processes' rooms on the volume, read and added to under
        // the one lock of their file, which is taken before the rooms' lock.
        std::optional<TSharedClaims> claims;
        if (!shared_.isEmpty())
            claims.emplace(shared_);
        const std::uint64_t others = claims ? claims->Others(folder) : 0;
        const std::int64_t free = ask.freeSpace ? ask.freeSpace() : -1;
        std::unique_lock<std::mutex> guard(gLock);
        sCopyFolderRoom& room = gRooms[folder];
        sCopyRoomCounts counts = CountsOf(room);
        counts.free = free;
        counts.others = others;
        counts.removedLoose = done.removedLoose;
        counts.removedKept = done.removedKept;
        counts.fromKept = done.fromKept;
        const sCopyRoomPlan plan = DecideCopyRoom(ask, counts);
        if (plan.remove) {
            guard.unlock();
            claims.reset();
            const int removed = RemoveOldest(folder, plan.within, plan.removeKept);
            removed_ += removed;
            // Another room may have taken what was freed meanwhile: the
            // oldest go again while some do, a few times at most.
            if (removed == 0 || ++removals >= kMostRemovals)
                (plan.removeKept ? done.removedKept : done.removedLoose) = true;
            continue;
        }
        state_ = plan.state;
        if (state_ == eCopyRoom::Taken) {
            bytes_ = plan.take.bytes;
            onVolume_ = plan.take.onVolume;
            room.taken += bytes_;
            room.takenOnVolume += onVolume_;
            left_ = bytes_;
            leftOnVolume_ = onVolume_;
            const std::uint64_t claimed = room.takenOnVolume;
            guard.unlock();
            if (claims && onVolume_ > 0)
                claims->Set(folder, claimed);
            return;
        }
        if (done.fromKept)
            break;
        if (ask.cancel != nullptr && ask.cancel->load(std::memory_order_relaxed)) {
            state_ = eCopyRoom::Stopped;
            break;
        }
        const auto now = TClock::now();
        if (now >= deadline) {
            state_ = eCopyRoom::TimedOut;
            break;
        }
        if (state_ != eCopyRoom::Others || now >= othersUntil) {
            // A member alone takes the place of copies kept for reading.
            if (ask.batch)
                break;
            done.fromKept = true;
            continue;
        }
        // The other processes ring no bell: they are looked at now and then,
        // their file's lock let go meanwhile.
        guard.unlock();
        claims.reset();
        guard.lock();
        gChanged.wait_until(guard, std::min(deadline, now + std::chrono::milliseconds(20)));
    }
    bytes_ = 0;
    onVolume_ = 0;
}

TCopyRoom::~TCopyRoom()
{
    // A room of the volume's shared count is given back there too, used or not.
    if (left_ == 0 && leftOnVolume_ == 0 && onVolume_ == 0)
        return;
    {
        std::optional<TSharedClaims> claims;
        if (!shared_.isEmpty())
            claims.emplace(shared_);
        std::unique_lock<std::mutex> guard(gLock);
        sCopyFolderRoom& room = gRooms[folder_];
        room.taken -= std::min(room.taken, left_);
        room.takenOnVolume -= std::min(room.takenOnVolume, leftOnVolume_);
        CountFreed();
        const std::uint64_t claimed = room.takenOnVolume;
        guard.unlock();
        if (claims)
            claims->Set(folder_, claimed);
    }
    RoomFreed();
}

bool TCopyRoom::Place(const QString& from, const QString& to, std::uint64_t size, std::uint64_t keptBytes)
{
    sCopyFolderRoom* of = nullptr;
    {
        // The copy's place is busy while a copy there is deleted or replaced.
        std::unique_lock<std::mutex> guard(gLock);
        of = &gRooms[folder_];
        gChanged.wait(guard, [&] { return !of->busy.contains(to); });
        of->busy.insert(to);
    }
    // Moved and counted before the folder is listed again.
    std::shared_lock<std::shared_mutex> placing(of->files);
    // A copy replaced leaves the count with its bytes; most copies replace
    // none.
    std::uint64_t replaced = 0;
    bool moved = MoveFileExW(from, to, 0);
    if (!moved) {
        const int error = int(GetLastError());
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) {
            if (GetFileAttributesExW(to, data) && (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
                replaced = (std::uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
            moved = MoveFileExW(from, to, MOVEFILE_REPLACE_EXISTING);
        } else {
            SetLastError(error);
        }
    }
    const int error = int(GetLastError());
    {
        std::lock_guard<std::mutex> guard(gLock);
        sCopyFolderRoom& room = *of;
        room.busy.remove(to);
        if (moved) {
            room.copies = room.copies - std::min(room.copies, replaced) + size;
            const std::uint64_t blocks = CopyBlockBytes(size, room.block);
            if (replaced > 0)
                room.copiesOnVolume -= std::min(room.copiesOnVolume, CopyBlockBytes(replaced, room.block));
            room.copiesOnVolume += blocks;
            const std::uint64_t used = std::min(size, left_);
            const std::uint64_t usedOnVolume = std::min(blocks, leftOnVolume_);
            left_ -= used;
            leftOnVolume_ -= usedOnVolume;
            room.taken -= std::min(room.taken, used);
            room.takenOnVolume -= std::min(room.takenOnVolume, usedOnVolume);
            if (keep_ != nullptr)
                Keep(*keep_, room, folder_, to, keptBytes, hand_);
            else
                room.removable = true;
        }
    }
    placing.unlock();
    // No room in flight may be left to wait for; the place is free again.
    gChanged.notify_all();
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
        ++room.keptCopies[path];
    } else {
        // Kept again (made anew): for its new bytes.
        Unhand(room, path, record);
        room.kept -= std::min(room.kept, record.bytes);
        room.keptOnVolume -= std::min(room.keptOnVolume, CopyBlockBytes(record.bytes, room.block));
    }
    record.bytes = bytes;
    room.kept += bytes;
    room.keptOnVolume += CopyBlockBytes(bytes, room.block);
    if (hand)
        HandTo(room, path, record);
}

std::uint64_t TCopyRoom::Count(const QString& folder)
{
    std::unique_lock<std::mutex> guard(gLock);
    const sCopyFolderRoom& room = RoomOf(guard, folder);
    return room.copies + room.taken;
}

bool TCopyRoom::KeepIfThere(const QString& folder, TZipCopyKeep& keep, const QString& path, std::uint64_t bytes)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path, data))
        return false;
    std::unique_lock<std::mutex> guard(gLock);
    sCopyFolderRoom& room = RoomOf(guard, folder);
    // A copy being deleted is as good as gone.
    if (room.busy.contains(path))
        return false;
    Keep(keep, room, folder, path, bytes, false);
    return true;
}

// --- The copies a search keeps ----------------------------------------------------------

TZipCopyKeep::~TZipCopyKeep()
{
    ReleaseAll();
}

bool TZipCopyKeep::Hand(const QString& path)
{
    std::lock_guard<std::mutex> guard(gLock);
    const auto found = kept_.find(path);
    if (found == kept_.end())
        return false;
    const auto room = gRooms.find(found->second.room);
    if (room == gRooms.end())
        return false;
    HandTo(room->second, path, found->second);
    return true;
}

void TZipCopyKeep::Read(const QString& path)
{
    {
        std::lock_guard<std::mutex> guard(gLock);
        const auto found = kept_.find(path);
        if (found == kept_.end())
            return;
        const auto room = gRooms.find(found->second.room);
        if (room != gRooms.end()) {
            Unhand(room->second, path, found->second);
            LetGo(room->second, path, found->second.bytes);
        }
        kept_.erase(found);
        CountFreed();
    }
    RoomFreed();
}

void TZipCopyKeep::ReleaseAll()
{
    {
        std::lock_guard<std::mutex> guard(gLock);
        for (auto& [path, kept] : kept_) {
            const auto room = gRooms.find(kept.room);
            if (room != gRooms.end()) {
                Unhand(room->second, path, kept);
                LetGo(room->second, path, kept.bytes);
            }
        }
        kept_.clear();
        CountFreed();
    }
    RoomFreed();
}

std::uint64_t CopyRoomsFreed()
{
    return gFreed.load(std::memory_order_acquire);
}

bool CopyRoomsComing()
{
    std::lock_guard<std::mutex> guard(gLock);
    if (std::any_of(gRooms.begin(), gRooms.end(), [](const auto& room) { return room.second.taken > 0; }))
        return true;
    // A copy in the hands of a reader that reads on: not the caller's, not
    // one that waits for room as the caller does.
    const std::thread::id me = std::this_thread::get_id();
    return std::any_of(gHands.begin(), gHands.end(), [&](const auto& hands) {
        return hands.first != me && hands.second > 0 && gWaiters.count(hands.first) == 0;
    });
}

TCopyRoomWaiter::TCopyRoomWaiter()
{
    {
        std::lock_guard<std::mutex> guard(gLock);
        ++gWaiters[std::this_thread::get_id()];
        CountFreed();
    }
    // The other waiters count on this thread's copies no more.
    RoomFreed();
}

TCopyRoomWaiter::~TCopyRoomWaiter()
{
    std::lock_guard<std::mutex> guard(gLock);
    const auto found = gWaiters.find(std::this_thread::get_id());
    if (found != gWaiters.end() && --found->second <= 0)
        gWaiters.erase(found);
}

bool WaitCopyRoomsFreed(std::uint64_t seen, const std::atomic<bool>* cancel, int waitMs)
{
    using TClock = std::chrono::steady_clock;
    const auto until = waitMs >= 0 ? TClock::now() + std::chrono::milliseconds(waitMs) : TClock::time_point::max();
    std::unique_lock<std::mutex> guard(gFreedLock);
    for (;;) {
        if (CopyRoomsFreed() != seen)
            return true;
        if (cancel != nullptr && cancel->load(std::memory_order_relaxed))
            return false;
        const auto now = TClock::now();
        if (now >= until)
            return false;
        auto bound = until;
        if (cancel != nullptr)
            bound = std::min(bound, now + kStopLook);
        if (bound == TClock::time_point::max())
            gFreedChanged.wait(guard);
        else
            gFreedChanged.wait_until(guard, bound);
    }
}

bool TakeCopyRoomAlone(const QString& folder, const sCopyRoomAsk& ask, bool fits, std::optional<TCopyRoom>& room,
                       const std::function<void()>& onWait)
{
    // Ends as the room is handed back taken (or refused): a reader counted
    // as waiting while it holds its copy would have the others refused
    // while it reads.
    std::optional<TCopyRoomWaiter> waiter;
    for (;;) {
        const std::uint64_t freed = CopyRoomsFreed();
        room.emplace(folder, ask);
        const int state = room->State();
        if ((state != eCopyRoom::Full && state != eCopyRoom::LowSpace && state != eCopyRoom::Others) || !fits)
            return true;
        // Waiting, the copies in this reader's hands come free no sooner:
        // the other waiters are told, and the room asked for again.
        if (!waiter) {
            room.reset();
            waiter.emplace();
            continue;
        }
        // None will come: refused, unless some came free since it was
        // asked (counted with the change CopyRoomsComing looks at).
        if (!CopyRoomsComing()) {
            if (CopyRoomsFreed() == freed)
                return true;
            room.reset();
            continue;
        }
        room.reset();
        if (onWait)
            onWait();
        if (!WaitCopyRoomsFreed(freed, ask.cancel, ask.waitMs)) {
            if (ask.cancel != nullptr && ask.cancel->load(std::memory_order_relaxed))
                return false;
            room.emplace(folder, ask);
            return true;
        }
    }
}

TCopyRoomsFreedBell::TCopyRoomsFreedBell(std::mutex& lock, std::condition_variable& changed)
    : lock_(lock), changed_(changed)
{
    std::lock_guard<std::mutex> guard(gBellsLock);
    gBells.push_back(this);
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
    std::lock_guard<std::mutex> guard(gBellsLock);
    gBells.erase(std::remove(gBells.begin(), gBells.end(), this), gBells.end());
}

namespace {

void RoomFreed()
{
    gChanged.notify_all();
    {
        // Taken so that a waiter between its look and its wait hears it.
        std::lock_guard<std::mutex> guard(gFreedLock);
    }
    gFreedChanged.notify_all();
    std::lock_guard<std::mutex> guard(gBellsLock);
    for (TCopyRoomsFreedBell* bell : gBells)
        bell->Ring();
}

} // namespace

bool CopyRoomsHeld()
{
    std::lock_guard<std::mutex> guard(gLock);
    return std::any_of(gRooms.begin(), gRooms.end(),
                       [](const auto& room) { return room.second.taken > 0 || room.second.kept > 0; });
}

std::size_t TZipCopyKeep::Count() const
{
    std::lock_guard<std::mutex> guard(gLock);
    return kept_.size();
}

// --- Checks of what a run left ----------------------------------------------------------

std::uint64_t CopyBlockBytes(std::uint64_t size, std::uint64_t block)
{
    if (block <= 1)
        return size;
    const std::uint64_t blocks = size / block + (size % block != 0 ? 1 : 0);
    return std::max<std::uint64_t>(1, blocks) * block;
}

int CheckCopy(const QString& path, std::uint64_t listedSize, std::uint64_t& size)
{
    size = 0;
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path, data))
        return eCopyCheck::Missing;
    size = (std::uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    if ((data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_SYSTEM)) != 0)
        return eCopyCheck::NotRegular;
    if (listedSize == ~std::uint64_t(0))
        return eCopyCheck::Whole;
    if (size > listedSize)
        return eCopyCheck::TooLarge;
    return size == listedSize ? eCopyCheck::Whole : eCopyCheck::OtherSize;
}

QStringList ListRunOutput(const QString& folder)
{
    QStringList files;
    ListDirTree(folder, &files, nullptr, -1, QStringLiteral("*"));
    for (QString& file : files)
        file.remove(0, folder.size() + 1);
    return files;
}

void RemoveStaleZipWorkFolders(const QString& folder)
{
    if (!folder.isEmpty())
        RemoveWorkFoldersBelow(folder);
}
