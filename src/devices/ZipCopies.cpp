#include "devices/ZipCopies.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>

#include <QHash>

#include <QStringList>

#include "devices/Zip.h"
#include "lib/LibGenFileSystem.h"
#include "platform/FileSystem.h"
#include "platform/WinError.h"
#include "platform/WinTime.h"

const QString kZipWorkFolderPrefix = QStringLiteral(".zip-");

// The room of one copies' folder.
struct sCopyFolderRoom
{
    std::uint64_t copies = 0; // the bytes of the copies, as last listed and counted since
    std::uint64_t taken = 0;  // the rooms not given back
    std::uint64_t kept = 0;   // the bytes of the copies kept until read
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
std::map<QString, sCopyFolderRoom> gRooms;

// The reader of a keep the calling thread is.
thread_local TZipCopyKeep* tReading = nullptr;
// The bytes of the rooms the calling thread holds, which no wait of its own
// can see given back.
thread_local std::uint64_t tHeld = 0;

std::uint64_t ListedBytes(const std::vector<sCopyFile>& copies)
{
    std::uint64_t total = 0;
    for (const sCopyFile& copy : copies)
        total += copy.size;
    return total;
}

// The room of the folder, its copies counted when first asked for.
sCopyFolderRoom& RoomOf(const QString& folder)
{
    const auto [at, added] = gRooms.try_emplace(folder);
    if (added) {
        std::vector<sCopyFile> copies;
        ListCopies(folder, copies);
        at->second.copies = ListedBytes(copies);
    }
    return at->second;
}

// The copy at path, kept for bytes, kept no more by one search.
void LetGo(sCopyFolderRoom& room, const QString& path, std::uint64_t bytes)
{
    room.kept -= std::min(room.kept, bytes);
    room.removable = true;
    const auto counted = room.keptCopies.find(path);
    if (counted != room.keptCopies.end() && --counted.value() <= 0)
        room.keptCopies.erase(counted);
}

// What the limits leave to a room under the lock: capacity is what the
// copies may hold together now (the cap, or less on a volume short of
// space), the other two what a room may have beside what is held.
struct sFree
{
    std::int64_t free = -1;
    std::uint64_t capacity = 0;
    std::uint64_t forCap = 0;    // within the cap
    std::uint64_t forVolume = 0; // within the volume's margin
};

sFree FreeOf(const sCopyFolderRoom& room, const sCopyRoomAsk& ask)
{
    sFree f;
    f.free = ask.freeSpace ? ask.freeSpace() : -1;
    const std::uint64_t held = room.copies + room.taken;
    f.forCap = ask.cap > held ? ask.cap - held : 0;
    f.capacity = ask.cap;
    f.forVolume = ~std::uint64_t(0);
    if (f.free >= 0) {
        const std::int64_t beyond = f.free - ask.margin;
        f.forVolume = beyond > std::int64_t(room.taken) ? std::uint64_t(beyond) - room.taken : 0;
        const std::int64_t ours = beyond + std::int64_t(room.copies);
        const std::uint64_t volume = ours > 0 ? std::uint64_t(ours) : 0;
        f.capacity = std::min(f.capacity, volume);
    }
    return f;
}

// Deletes the oldest copies, those kept until read only when kept is set,
// until held (the copies and the rooms) is at most target; the copies counted
// again from the folder first.
int RemoveOldest(const QString& folder, sCopyFolderRoom& room, std::uint64_t target, bool kept)
{
    if (!room.removable && !kept)
        return 0;
    std::vector<sCopyFile> copies;
    ListCopies(folder, copies);
    room.copies = ListedBytes(copies);
    int removed = 0;
    if (room.copies + room.taken <= target)
        return removed;
    std::sort(copies.begin(), copies.end(), [](const sCopyFile& a, const sCopyFile& b) { return a.made < b.made; });
    for (const sCopyFile& copy : copies) {
        if (room.copies + room.taken <= target)
            return removed;
        if (!kept && room.keptCopies.contains(copy.path))
            continue;
        if (DeleteFileW(copy.path)) {
            room.copies -= std::min(room.copies, copy.size);
            ++removed;
        }
    }
    // Short of the target: the copies left are kept ones (or cannot go).
    room.removable = false;
    return removed;
}

} // namespace

TCopyRoom::TCopyRoom(const QString& folder, const sCopyRoomAsk& ask) : folder_(folder), keep_(ask.keep)
{
    if (ask.least > ask.cap) {
        state_ = eCopyRoom::Full;
        return;
    }
    using TClock = std::chrono::steady_clock;
    const auto deadline =
        ask.waitMs >= 0 ? TClock::now() + std::chrono::milliseconds(ask.waitMs) : TClock::time_point::max();
    const bool reader = keep_ != nullptr && tReading == keep_;
    bool waiting = false;
    std::unique_lock<std::mutex> guard(gLock);
    sCopyFolderRoom& room = RoomOf(folder);
    // Takes the room when it fits: all of it, or what is free from least
    // (shrink), the copies kept for reading taking its place (fromKept).
    const auto take = [&](bool shrink, bool fromKept) {
        sFree f = FreeOf(room, ask);
        std::uint64_t most = ask.batch ? ask.most : ask.least;
        if (ask.batch) {
            // Half of what the copies may hold, for the copies kept and the
            // rooms in flight together.
            const std::uint64_t held = room.kept + room.taken;
            const std::uint64_t half = f.capacity / 2 > held ? f.capacity / 2 - held : 0;
            if (half < (shrink ? ask.least : most)) {
                state_ = eCopyRoom::Full;
                return false;
            }
            most = std::min(most, half);
        }
        const std::uint64_t least = shrink ? ask.least : most;
        if (std::min(f.forCap, f.forVolume) < most) {
            const std::uint64_t quarter = f.capacity / 4 * 3;
            removed_ += RemoveOldest(folder, room, quarter > most ? quarter - most : 0, false);
            f = FreeOf(room, ask);
            if (fromKept && std::min(f.forCap, f.forVolume) < least) {
                removed_ += RemoveOldest(folder, room, f.capacity > least ? f.capacity - least : 0, true);
                f = FreeOf(room, ask);
            }
        }
        const std::uint64_t free = std::min(f.forCap, f.forVolume);
        if (free < least) {
            state_ = f.forVolume < least ? eCopyRoom::LowSpace : eCopyRoom::Full;
            return false;
        }
        bytes_ = std::min(most, free);
        return true;
    };
    for (;;) {
        if ((ask.least == 0 && ask.most == 0) || take(false, false)) {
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
        if (reader && !waiting) {
            waiting = true;
            ++keep_->waiting_;
            gChanged.notify_all(); // the others may no longer wait for this one
        }
        // A room in flight is given back, or a reader of the search not
        // waiting itself reads a copy kept: either frees room in time.
        const bool ends = room.taken > tHeld || (reader && keep_->waiting_ < keep_->readers_);
        if (!ends) {
            // No wait can end: a batch takes what is free, a member alone
            // the place of copies kept for reading.
            if (take(true, !ask.batch))
                state_ = eCopyRoom::Taken;
            break;
        }
        // The flag rings no bell: it is looked at now and then.
        if (ask.cancel != nullptr || ask.waitMs >= 0)
            gChanged.wait_until(guard, std::min(deadline, now + std::chrono::milliseconds(20)));
        else
            gChanged.wait(guard);
    }
    if (waiting)
        --keep_->waiting_;
    if (state_ == eCopyRoom::Taken) {
        room.taken += bytes_;
        left_ = bytes_;
        tHeld += bytes_;
    } else {
        bytes_ = 0;
    }
}

TCopyRoom::~TCopyRoom()
{
    if (left_ == 0)
        return;
    tHeld -= std::min(tHeld, left_);
    {
        std::lock_guard<std::mutex> guard(gLock);
        sCopyFolderRoom& room = gRooms[folder_];
        room.taken -= std::min(room.taken, left_);
    }
    gChanged.notify_all();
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
    const std::uint64_t used = std::min(size, left_);
    left_ -= used;
    tHeld -= std::min(tHeld, used);
    room.taken -= std::min(room.taken, used);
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
    }
    record.bytes = bytes;
    room.kept += bytes;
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
    gChanged.notify_all();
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
    gChanged.notify_all();
}

TZipCopyKeep::TReader::TReader(TZipCopyKeep& keep) : outer_(tReading)
{
    if (tReading == &keep)
        return;
    keep_ = &keep;
    tReading = &keep;
    std::lock_guard<std::mutex> guard(gLock);
    ++keep.readers_;
}

TZipCopyKeep::TReader::~TReader()
{
    if (keep_ == nullptr)
        return;
    tReading = outer_;
    {
        std::lock_guard<std::mutex> guard(gLock);
        --keep_->readers_;
    }
    // The rooms waiting for this reader wait no longer.
    gChanged.notify_all();
}

TZipCopyKeep::TNotReading::TNotReading() : keep_(tReading)
{
    if (keep_ == nullptr)
        return;
    tReading = nullptr;
    {
        std::lock_guard<std::mutex> guard(gLock);
        --keep_->readers_;
    }
    gChanged.notify_all();
}

TZipCopyKeep::TNotReading::~TNotReading()
{
    if (keep_ == nullptr)
        return;
    tReading = keep_;
    std::lock_guard<std::mutex> guard(gLock);
    ++keep_->readers_;
}

// --- Checks of what a run left ----------------------------------------------------------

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
