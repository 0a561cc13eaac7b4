#include "devices/ZipCopies.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include <QHash>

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

// Room came free (called outside the room's lock): counted, and told to
// every waiter.
void RoomFreed();

// The longest a room waits for other processes' rooms on its volume.
constexpr int kOthersWaitSeconds = 30;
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
// again when its volume's block is first known (block 0: not known here).
sCopyFolderRoom& RoomOf(const QString& folder, std::uint64_t block = 0)
{
    const auto [at, added] = gRooms.try_emplace(folder);
    sCopyFolderRoom& room = at->second;
    if (added || (block > 1 && block != room.block)) {
        if (block > 1)
            room.block = block;
        std::vector<sCopyFile> copies;
        ListCopies(folder, copies);
        CountListed(room, copies);
    }
    return room;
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

// What the limits leave to a room under the lock: capacity is what the
// copies may hold together in bytes (the cap), capacityOnVolume what they
// may hold on the volume in blocks (beyond its margin), the other two what
// a room may have beside what is held.
struct sFree
{
    std::uint64_t capacity = 0;
    std::uint64_t capacityOnVolume = ~std::uint64_t(0);
    std::uint64_t forCap = 0;                    // within the cap, in bytes
    std::uint64_t forVolume = ~std::uint64_t(0); // within the volume's margin, in blocks
};

// others: the rooms in flight of the other processes on the volume.
sFree FreeOf(const sCopyFolderRoom& room, const sCopyRoomAsk& ask, std::uint64_t others)
{
    sFree f;
    const std::int64_t free = ask.freeSpace ? ask.freeSpace() : -1;
    const std::uint64_t held = room.copies + room.taken;
    f.forCap = ask.cap > held ? ask.cap - held : 0;
    f.capacity = ask.cap;
    if (free >= 0) {
        const std::int64_t beyond = free - ask.margin - std::int64_t(std::min<std::uint64_t>(others, 1ULL << 62));
        f.forVolume = beyond > std::int64_t(room.takenOnVolume) ? std::uint64_t(beyond) - room.takenOnVolume : 0;
        const std::int64_t ours = beyond + std::int64_t(room.copiesOnVolume);
        f.capacityOnVolume = ours > 0 ? std::uint64_t(ours) : 0;
    }
    return f;
}

// Below part, or 0.
std::uint64_t Less(std::uint64_t whole, std::uint64_t part)
{
    return whole > part ? whole - part : 0;
}

// Deletes the oldest copies, those kept until read only when kept is set,
// until held (the copies and the rooms) is at most target in bytes and
// targetOnVolume in blocks; the copies counted again from the folder first.
int RemoveOldest(const QString& folder, sCopyFolderRoom& room, std::uint64_t target, std::uint64_t targetOnVolume,
                 bool kept)
{
    if (!room.removable && !kept)
        return 0;
    std::vector<sCopyFile> copies;
    ListCopies(folder, copies);
    CountListed(room, copies);
    const auto within = [&] {
        return room.copies + room.taken <= target && room.copiesOnVolume + room.takenOnVolume <= targetOnVolume;
    };
    int removed = 0;
    if (within())
        return removed;
    std::sort(copies.begin(), copies.end(), [](const sCopyFile& a, const sCopyFile& b) { return a.made < b.made; });
    for (const sCopyFile& copy : copies) {
        if (within())
            return removed;
        if (!kept && room.keptCopies.contains(copy.path))
            continue;
        if (DeleteFileW(copy.path)) {
            room.copies -= std::min(room.copies, copy.size);
            room.copiesOnVolume -= std::min(room.copiesOnVolume, CopyBlockBytes(copy.size, room.block));
            ++removed;
        }
    }
    // Short of the target: the copies left are kept ones (or cannot go).
    room.removable = false;
    return removed;
}

} // namespace

TCopyRoom::TCopyRoom(const QString& folder, const sCopyRoomAsk& ask)
    : folder_(folder), keep_(ask.keep), block_(std::max<std::uint64_t>(1, ask.block))
{
    if (ask.least > ask.cap) {
        state_ = eCopyRoom::Full;
        return;
    }
    using TClock = std::chrono::steady_clock;
    const auto deadline =
        ask.waitMs >= 0 ? TClock::now() + std::chrono::milliseconds(ask.waitMs) : TClock::time_point::max();
    std::unique_lock<std::mutex> guard(gLock);
    sCopyFolderRoom& room = RoomOf(folder, block_);
    // Takes the room when it fits, in bytes under the cap and in blocks on
    // the volume: all of it, or what is free from least (shrink), the copies
    // kept for reading taking its place (fromKept).
    if (!ask.shared.isEmpty())
        room.shared = ask.shared;
    // Other processes' rooms on the volume, given back as their runs end,
    // are waited for a while at most.
    bool othersHold = false;
    const auto othersUntil = TClock::now() + std::chrono::seconds(kOthersWaitSeconds);
    const auto take = [&](bool shrink, bool fromKept) {
        // The other processes' rooms on the volume, read and added to under
        // the one lock of their file.
        std::optional<TSharedClaims> claims;
        if (!room.shared.isEmpty())
            claims.emplace(room.shared);
        const std::uint64_t others = claims ? claims->Others(folder) : 0;
        othersHold = others > 0;
        sFree f = FreeOf(room, ask, others);
        std::uint64_t most = ask.batch ? ask.most : ask.least;
        std::uint64_t mostOnVolume = ask.batch ? ask.mostOnVolume : ask.leastOnVolume;
        if (ask.batch) {
            // Half of what the copies may hold, for the copies kept and the
            // rooms in flight together.
            const std::uint64_t half = Less(f.capacity / 2, room.kept + room.taken);
            const std::uint64_t halfOnVolume = Less(f.capacityOnVolume / 2, room.keptOnVolume + room.takenOnVolume);
            if (half < (shrink ? ask.least : most) || halfOnVolume < (shrink ? ask.leastOnVolume : mostOnVolume)) {
                state_ = eCopyRoom::Full;
                return false;
            }
            most = std::min(most, half);
            mostOnVolume = std::min(mostOnVolume, halfOnVolume);
        }
        const std::uint64_t least = shrink ? ask.least : most;
        const std::uint64_t leastOnVolume = shrink ? ask.leastOnVolume : mostOnVolume;
        if (f.forCap < most || f.forVolume < mostOnVolume) {
            removed_ += RemoveOldest(folder, room, Less(f.capacity / 4 * 3, most),
                                     Less(f.capacityOnVolume / 4 * 3, mostOnVolume), false);
            f = FreeOf(room, ask, others);
            if (fromKept && (f.forCap < least || f.forVolume < leastOnVolume)) {
                removed_ += RemoveOldest(folder, room, Less(f.capacity, least),
                                         Less(f.capacityOnVolume, leastOnVolume), true);
                f = FreeOf(room, ask, others);
            }
        }
        if (f.forCap < least || f.forVolume < leastOnVolume) {
            state_ = f.forVolume < leastOnVolume ? eCopyRoom::LowSpace : eCopyRoom::Full;
            return false;
        }
        bytes_ = std::min(most, f.forCap);
        onVolume_ = std::min(mostOnVolume, f.forVolume);
        if (claims && onVolume_ > 0)
            claims->Set(folder, room.takenOnVolume + onVolume_);
        return true;
    };
    // The room is taken or refused at once: no wait on this process's own
    // rooms or readers, so that none waits on another. Only another
    // process's rooms, given back as its runs end, are waited for, and for
    // half a minute at most.
    for (;;) {
        if ((ask.least == 0 && ask.most == 0 && ask.leastOnVolume == 0 && ask.mostOnVolume == 0) || take(false, false)
            || (ask.batch && take(true, false))) {
            state_ = eCopyRoom::Taken;
            break;
        }
        if (ask.cancel != nullptr && ask.cancel->load(std::memory_order_relaxed)) {
            state_ = eCopyRoom::Stopped;
            break;
        }
        const auto now = TClock::now();
        if (now >= deadline) {
            state_ = eCopyRoom::TimedOut;
            break;
        }
        if (!(state_ == eCopyRoom::LowSpace && othersHold && now < othersUntil)) {
            // A member alone takes the place of copies kept for reading.
            if (!ask.batch && take(true, true))
                state_ = eCopyRoom::Taken;
            break;
        }
        // The other processes ring no bell: they are looked at now and then.
        gChanged.wait_until(guard, std::min(deadline, now + std::chrono::milliseconds(20)));
    }
    if (state_ == eCopyRoom::Taken) {
        room.taken += bytes_;
        room.takenOnVolume += onVolume_;
        left_ = bytes_;
        leftOnVolume_ = onVolume_;
    } else {
        bytes_ = 0;
        onVolume_ = 0;
    }
}

TCopyRoom::~TCopyRoom()
{
    // A room of the volume's shared count is given back there too, used or not.
    if (left_ == 0 && leftOnVolume_ == 0 && onVolume_ == 0)
        return;
    {
        std::lock_guard<std::mutex> guard(gLock);
        sCopyFolderRoom& room = gRooms[folder_];
        room.taken -= std::min(room.taken, left_);
        room.takenOnVolume -= std::min(room.takenOnVolume, leftOnVolume_);
        if (!room.shared.isEmpty())
            ClaimShared(room.shared, folder_, room.takenOnVolume);
    }
    RoomFreed();
}

bool TCopyRoom::Place(const QString& from, const QString& to, std::uint64_t size, std::uint64_t keptBytes)
{
    std::unique_lock<std::mutex> guard(gLock);
    sCopyFolderRoom& room = gRooms[folder_];
    // A copy replaced leaves the count with its bytes; most copies replace
    // none.
    std::uint64_t replaced = 0;
    if (!MoveFileExW(from, to, 0)) {
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (GetLastError() != ERROR_ALREADY_EXISTS && GetLastError() != ERROR_FILE_EXISTS)
            return false;
        if (GetFileAttributesExW(to, data) && (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
            replaced = (std::uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
        if (!MoveFileExW(from, to, MOVEFILE_REPLACE_EXISTING))
            return false;
    }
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
        Keep(*keep_, room, folder_, to, keptBytes);
    else
        room.removable = true;
    guard.unlock();
    // No room in flight may be left to wait for.
    gChanged.notify_all();
    return true;
}

void TCopyRoom::Keep(TZipCopyKeep& keep, sCopyFolderRoom& room, const QString& folder, const QString& path,
                     std::uint64_t bytes)
{
    const auto [at, added] = keep.kept_.try_emplace(path);
    TZipCopyKeep::sKept& record = at->second;
    if (added) {
        record.room = folder;
        ++room.keptCopies[path];
    } else {
        // Kept again (made anew): for its new bytes.
        room.kept -= std::min(room.kept, record.bytes);
        room.keptOnVolume -= std::min(room.keptOnVolume, CopyBlockBytes(record.bytes, room.block));
    }
    record.bytes = bytes;
    room.kept += bytes;
    room.keptOnVolume += CopyBlockBytes(bytes, room.block);
}

std::uint64_t TCopyRoom::Count(const QString& folder)
{
    std::lock_guard<std::mutex> guard(gLock);
    const sCopyFolderRoom& room = RoomOf(folder);
    return room.copies + room.taken;
}

bool TCopyRoom::KeepIfThere(const QString& folder, TZipCopyKeep& keep, const QString& path, std::uint64_t bytes)
{
    std::lock_guard<std::mutex> guard(gLock);
    sCopyFolderRoom& room = RoomOf(folder);
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path, data))
        return false;
    Keep(keep, room, folder, path, bytes);
    return true;
}

// --- The copies a search keeps ----------------------------------------------------------

TZipCopyKeep::~TZipCopyKeep()
{
    ReleaseAll();
}

void TZipCopyKeep::Read(const QString& path)
{
    {
        std::lock_guard<std::mutex> guard(gLock);
        const auto found = kept_.find(path);
        if (found == kept_.end())
            return;
        const auto room = gRooms.find(found->second.room);
        if (room != gRooms.end())
            LetGo(room->second, path, found->second.bytes);
        kept_.erase(found);
    }
    RoomFreed();
}

void TZipCopyKeep::ReleaseAll()
{
    {
        std::lock_guard<std::mutex> guard(gLock);
        for (const auto& [path, kept] : kept_) {
            const auto room = gRooms.find(kept.room);
            if (room != gRooms.end())
                LetGo(room->second, path, kept.bytes);
        }
        kept_.clear();
    }
    RoomFreed();
}

std::uint64_t CopyRoomsFreed()
{
    return gFreed.load(std::memory_order_acquire);
}

bool CopyRoomsInFlight()
{
    std::lock_guard<std::mutex> guard(gLock);
    return std::any_of(gRooms.begin(), gRooms.end(), [](const auto& room) { return room.second.taken > 0; });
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
    gFreed.fetch_add(1, std::memory_order_release);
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
