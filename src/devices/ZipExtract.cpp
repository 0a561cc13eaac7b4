// Extractions through the archive tool: one member alone, or many in runs
// that name them in lists or extract the whole archive; each run writes into
// a private work folder, bounded by what the listing admitted, and only the
// file at exactly a member's path is taken.

#include "devices/Zip.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <optional>

#include <QSet>

#include "devices/ZipCopies.h"
#include "lib/LibGenFileSystem.h"
#include "lib/LibSpec.h"
#include "platform/FileAccess.h"
#include "platform/FileSystem.h"
#include "platform/LogLevels.h"
#include "platform/SharedClaims.h"
#include "platform/VolumeQuery.h"
#include "platform/WinError.h"

namespace {

// The cache folder's volume keeps at least this many bytes free (not 50 MiB).
constexpr std::int64_t kLowSpaceBytes = 50000000;

// Rough costs of the tool's work, in nanoseconds, as 7-Zip 23 to 26 shows
// them: each run starts a process and reads the archive's directory, an
// entry at a time; a list of names to take, or to leave, makes it match
// every member of the archive against every name. What it writes is the
// members' alone either way.
constexpr double kRunNs = 5e6;
constexpr double kEntryNs = 4000;
constexpr double kListPairNs = 12;

// The first existing folder of the path and its parents; empty when none.
QString ExistingFolder(QString folder)
{
    while (!folder.isEmpty() && !DirectoryExists(folder)) {
        const qsizetype slash = folder.lastIndexOf(u'/');
        folder = slash > 0 ? folder.left(slash) : slash == 0 && folder.size() > 1 ? QStringLiteral("/") : QString();
    }
    return folder;
}

std::int64_t VolumeFreeBytes(const QString& folder)
{
    const QString existing = ExistingFolder(folder);
    sVolumeSpace space;
    if (existing.isEmpty() || StatVolume(QString(), existing, space) != 0)
        return -1;
    return std::int64_t(space.availableBlocks * space.fragmentSize);
}

// An absolute path without empty, "." or ".." parts, trailing "/" removed.
bool CleanAbsolutePath(QString path, QString& clean)
{
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    if (!path.startsWith(u'/'))
        return false;
    const QStringList parts = path.mid(1).split(u'/');
    for (const QString& part : parts)
        if (part.isEmpty() || part == u"." || part == u"..")
            return false;
    clean = path;
    return true;
}

bool IsAtOrBelow(const QString& path, const QString& folder)
{
    return path == folder || path.startsWith(folder.endsWith(u'/') ? folder : folder + u'/');
}

// The inner path as a listing's entry.
TZipEntry EntryOf(const QString& innerPath)
{
    TZipEntry entry;
    const qsizetype slash = innerPath.lastIndexOf(u'/');
    entry.name = innerPath.mid(slash + 1);
    entry.folder = slash < 0 ? QString() : innerPath.left(slash);
    return entry;
}

} // namespace

bool IsListableMemberPath(const QString& path)
{
    if (!IsSafeArchiveMember(EntryOf(path)) || !path.isValidUtf16() || path.front().isSpace() || path.back().isSpace()
        || path.front() == u'"')
        return false;
    for (const QChar c : path)
        if (c == u'\n' || c == u'\r')
            return false;
    return true;
}

namespace {

// The members the tool's errors name: its lines "ERROR: <what> : <member>"
// (perhaps followed by " : <more>"). True when every error line names one of
// the members and their count is the count of failed items the tool gives.
bool BlamedMembers(const QString& output, const std::vector<sZipMember>& members,
                   const std::vector<std::size_t>& indexes, QSet<QString>& blamed)
{
    QSet<QString> named;
    for (const std::size_t i : indexes)
        named.insert(members[i].innerPath);
    const QString separator = QStringLiteral(" : ");
    qsizetype errors = 0;
    qsizetype failedItems = -1;
    for (QStringView line : QStringView(output).split(u'\n')) {
        while (line.endsWith(u'\r'))
            line.chop(1);
        if (line.startsWith(u"Sub items Errors: ")) {
            failedItems = std::max(failedItems, line.mid(18).toString().toLongLong());
            continue;
        }
        if (!line.startsWith(u"ERROR: "))
            continue;
        ++errors;
        bool found = false;
        for (qsizetype at = line.indexOf(separator); at >= 0 && !found; at = line.indexOf(separator, at + 1)) {
            const QStringView rest = line.mid(at + separator.size());
            for (qsizetype end = rest.size(); end >= 0 && !found; end = rest.lastIndexOf(separator, end - 1)) {
                const QString path = rest.left(end).toString();
                if (named.contains(path)) {
                    blamed.insert(path);
                    found = true;
                }
                if (end == 0)
                    break;
            }
        }
        if (!found)
            return false;
    }
    return errors > 0 && errors == failedItems;
}

} // namespace

std::uint64_t TZipTool::BatchBytes() const
{
    return std::uint64_t(setup_.cacheCap) / 2;
}

bool TZipTool::VolumeShort() const
{
    const std::int64_t free = FreeBytes();
    return free >= 0 && free < kLowSpaceBytes;
}

std::int64_t TZipTool::FreeBytes() const
{
    return setup_.freeSpace ? setup_.freeSpace(setup_.cacheFolder) : VolumeFreeBytes(setup_.cacheFolder);
}

bool TZipTool::IsCacheDriveLow(std::uint64_t bytes) const
{
    const std::int64_t free = FreeBytes();
    if (bytes == ~std::uint64_t(0))
        bytes = listedSize_ != ~std::uint64_t(0) ? listedSize_ : 0;
    // What the run writes on top of the margin.
    const std::uint64_t needed = std::uint64_t(kLowSpaceBytes) + bytes;
    return free >= 0 && std::uint64_t(free) < needed;
}

sCopySize TZipTool::RoomOf(std::uint64_t size) const
{
    if (size == ~std::uint64_t(0))
        return sCopySize();
    return {size, CopyBlockBytes(size, VolumeBlock())};
}

std::uint64_t TZipTool::VolumeBlock() const
{
    if (volumeBlock_ == 0) {
        const QString existing = ExistingFolder(setup_.cacheFolder);
        sVolumeSpace space;
        const bool stated = !existing.isEmpty() && StatVolume(QString(), existing, space) == 0 && space.fragmentSize > 0;
        volumeBlock_ = stated ? space.fragmentSize : 1;
        volumeBytes_ = stated && space.blocks <= std::uint64_t(std::numeric_limits<std::int64_t>::max()) / space.fragmentSize
                           ? std::int64_t(space.blocks * space.fragmentSize)
                           : -1;
        // The rooms in flight on the volume are shared with the other
        // processes writing there, by the volume's device.
        const sFileStamp stamp = existing.isEmpty() ? sFileStamp() : GetFileStamp(existing);
        const QString folder = stamp.exists ? SharedClaimsFolder() : QString();
        if (!folder.isEmpty())
            volumeClaims_ = folder + QStringLiteral("/copies-volume-") + QString::number(stamp.device, 16);
    }
    return volumeBlock_;
}

sCopyRoomAsk TZipTool::RoomAsk(const sCopySize& least, const sCopySize& most, bool batch) const
{
    sCopyRoomAsk ask;
    ask.least = least.bytes;
    ask.most = most.bytes;
    ask.leastOnVolume = least.onVolume;
    ask.mostOnVolume = most.onVolume;
    ask.block = VolumeBlock();
    // Only a volume whose free space is the file system's own.
    if (!setup_.freeSpace) {
        ask.shared = volumeClaims_;
        ask.volume = volumeBytes_;
    }
    ask.batch = batch;
    ask.cap = std::uint64_t(setup_.cacheCap);
    ask.margin = kLowSpaceBytes;
    ask.freeSpace = [this] { return FreeBytes(); };
    ask.keep = keep_;
    ask.cancel = cancel_;
    ask.waitMs = slotWaitMs_;
    return ask;
}

QString TZipTool::CopiesFolder() const
{
    return setup_.cacheFolder + QStringLiteral("/ZIP");
}

bool TZipTool::KeepCopy(const QString& path, std::uint64_t bytes)
{
    return keep_ == nullptr || TCopyRoom::KeepIfThere(CopiesFolder(), *keep_, path, bytes);
}

int TZipTool::SetUpRun(const QString& function, const QString& what, TCopyRoom& room, const QString& folder,
                       QString& fresh) const
{
    switch (room.State()) {
    case eCopyRoom::Taken:
        break;
    case eCopyRoom::Stopped:
        return ERROR_CANCELLED;
    case eCopyRoom::TimedOut:
        Log(__LINE__, function, QStringLiteral("TZip::Extract failed! No room in the cache in time!"),
            eLogLevel::Warning, what);
        return eZipResult::NoSlot;
    case eCopyRoom::LowSpace:
        Log(__LINE__, function, QStringLiteral("TZip::Extract failed! NotEnoughMemory!"), eLogLevel::Warning, what);
        return eZipResult::LowSpace;
    case eCopyRoom::Others:
        Log(__LINE__, function, QStringLiteral("TZip::Extract failed! Other processes' copies keep the volume short!"),
            eLogLevel::Warning, what);
        return eZipResult::OthersHold;
    default:
        Log(__LINE__, function, QStringLiteral("TZip::ExtractTo failed! Cache full!"), eLogLevel::Warning, what);
        return ERROR_DISK_FULL;
    }
    if (const int removed = room.TakeRemoved(); removed > 0)
        Log(__LINE__, function, QStringLiteral("Oldest archive copies deleted: the cache is full"), eLogLevel::Info,
            CopiesFolder() + QStringLiteral(" Files=") + QString::number(removed));
    // Directly in the copies' folder, where no member's copy can be, when
    // the copies go there.
    QString copies;
    fresh = MakeZipWorkFolder(CleanAbsolutePath(CopiesFolder(), copies) && IsAtOrBelow(folder, copies) ? copies
                                                                                                         : folder);
    return fresh.isEmpty() ? int(GetLastError()) : 0;
}

int TZipTool::CopyCode(int result, int check, std::uint64_t listed, std::uint64_t size, const QString& function,
                       const QString& where) const
{
    if (result == ERROR_CANCELLED || result == eZipResult::Changed)
        return result;
    const bool say = !function.isEmpty();
    // Stopped at its limit, or ended well past its listing: damaged.
    if (check == eCopyCheck::TooLarge) {
        if (say)
            Log(__LINE__, function, QStringLiteral("TZip::ExtractTo failed! Member larger than its listing!"),
                eLogLevel::Warning, where + QStringLiteral(" Listed=") + QString::number(listed));
        return ERROR_FILE_TOO_LARGE;
    }
    if (result != 0)
        return result;
    switch (check) {
    case eCopyCheck::Missing:
        // The tool knows no member by that name: trying again changes nothing.
        if (say)
            Log(__LINE__, function, QStringLiteral("TZip::ExtractTo failed! File not found!"), eLogLevel::Warning,
                where);
        return eZipResult::NotStarted;
    case eCopyCheck::NotRegular:
        if (say)
            Log(__LINE__, function, QStringLiteral("TZip::ExtractTo failed! Not a regular file!"), eLogLevel::Warning,
                where);
        return ERROR_FILE_INVALID;
    case eCopyCheck::OtherSize:
        if (say)
            Log(__LINE__, function, QStringLiteral("TZip::ExtractTo failed! Member smaller than its listing!"),
                eLogLevel::Warning,
                where + QStringLiteral(" Listed=") + QString::number(listed) + QStringLiteral(" Size=")
                    + QString::number(size));
        return ERROR_FILE_INVALID;
    default:
        return 0;
    }
}

int TZipTool::PlaceCopy(TCopyRoom& room, const QString& extracted, const QString& target, std::uint64_t size,
                        std::uint64_t listed)
{
    const int folderMade = CreateFolderPath(target.left(target.lastIndexOf(u'/')), kFolderModeUser);
    if (folderMade != 0)
        return folderMade;
    // A member of no listed size is kept for no bytes of the room's kept ones.
    return room.Place(extracted, target, size, listed != ~std::uint64_t(0) ? listed : 0) ? 0 : int(GetLastError());
}

int TZipTool::RunExtraction(int mode, const QStringList& arguments, const QString& folder, std::int64_t fileSizeLimit,
                            std::int64_t writeLimit, int timeLimitMs, const QString& function, const QString& what)
{
    if (!ArchiveUnchanged(function))
        return eZipResult::Changed;
    TZipExtractSlots& slots = setup_.slots != nullptr ? *setup_.slots : ProcessZipExtractSlots();
    if (!slots.Acquire(cancel_, slotWaitMs_)) {
        if (Cancelled())
            return ERROR_CANCELLED;
        Log(__LINE__, function, QStringLiteral("TZip::Extract failed! No extraction slot in time!"), eLogLevel::Warning,
            what);
        return eZipResult::NoSlot;
    }
    int result = eZipResult::NotStarted;
    if (Begin(mode, arguments, folder, fileSizeLimit))
        result = End(mode, timeLimitMs, writeLimit);
    else if (GetLastError() == ERROR_SHARING_VIOLATION || GetLastError() == ERROR_NOT_ENOUGH_MEMORY)
        result = eZipResult::Busy; // EAGAIN or ENOMEM: no process could be made just now
    slots.Release();
    // Changed during the run: what it wrote may be of either.
    if (result == 0 && !ArchiveUnchanged(function))
        result = eZipResult::Changed;
    return result;
}

bool TZipTool::ArchiveUnchanged(const QString& function) const
{
    if (!archiveStamp_.exists || GetFileStamp(archivePath_) == archiveStamp_)
        return true;
    Log(__LINE__, function, QStringLiteral("TZip::Extract failed! Archive changed since it was listed!"),
        eLogLevel::Warning, archivePath_);
    return false;
}

void TZipTool::CountExtraFiles(const QString& function, std::uint64_t files)
{
    extraFiles_ += files;
    Log(__LINE__, function, QStringLiteral("Zip.exe wrote files it was not asked for!"), eLogLevel::Warning,
        archivePath_ + QStringLiteral(" Files=") + QString::number(files));
}

int TZipTool::Extract(const QString& innerPath, const QString& destination, int mode)
{
    outputText_.clear();
    Log(__LINE__, QStringLiteral("Extract"), QStringLiteral("TZip::Extract enter"), eLogLevel::Verbose, innerPath);
    if (IsCacheDriveLow()) {
        Log(__LINE__, QStringLiteral("Extract"), QStringLiteral("TZip::Extract failed! NotEnoughMemory!"),
            eLogLevel::Warning, innerPath);
        return eZipResult::LowSpace;
    }
    commandLine_ = setup_.toolPath + QStringLiteral(" x \"") + archivePath_ + QStringLiteral("\" \"") + innerPath
                   + QStringLiteral("\" -y");
    if (!destination.isEmpty())
        commandLine_ += QStringLiteral(" -o\"") + destination + u'"';
    commandLine_ += QStringLiteral(" -bd");
    operationTag_ = QStringLiteral("EXTRACT_");
    // The member keeps its folders: asked for a path that is also a folder,
    // the tool writes what lies below it there, never over the member. The
    // destination is the tool's current folder rather than its -o switch,
    // where a "*" would stand for the archive's name.
    const QStringList arguments{QStringLiteral("x"),  QStringLiteral("-y"),   QStringLiteral("-bd"),
                                QStringLiteral("-p"), QStringLiteral("-spd"), QStringLiteral("--"),
                                archivePath_,         innerPath};
    const bool listed = listedSize_ != ~std::uint64_t(0);
    // A byte more than listed tells a member that writes more; a member of
    // no listed size is bounded by the cache's cap.
    const std::uint64_t cap = std::uint64_t(setup_.cacheCap);
    const std::uint64_t bytes = listed ? std::min(listedSize_, cap) : cap;
    int result = eZipResult::NotStarted;
    // The tool makes a missing destination, as with its -o switch.
    if (destination.isEmpty() || CreateFolderPath(destination, kFolderModeUser) == 0) {
        // A solid archive may be read whole for one member.
        result = RunExtraction(mode, arguments, destination, std::int64_t(bytes) + (listed ? 1 : 0),
                               std::int64_t(ZipWriteBound(bytes, 1)),
                               ZipTimeLimitMs(ArchiveSize() + (listed ? listedSize_ : 0), setup_.timeFloorMs),
                               QStringLiteral("Extract"), innerPath);
        if (result == 0 && mode != eZipOutput::None) {
            if (outputText_.contains(QStringLiteral("No files to process")))
                result = eZipResult::NotStarted;
            else if (!outputText_.contains(QStringLiteral("Everything is Ok")))
                result = eZipResult::NotStarted;
        }
    }
    Log(__LINE__, QStringLiteral("Extract"), QStringLiteral("TZip::Extract exit"), eLogLevel::Verbose, innerPath);
    return result;
}

bool TZipTool::DestinationInside(const QString& destination, const QString& function, QString& folder) const
{
    // Only below the working folder, links resolved: a destination that
    // climbs out, or a link in the cache that points elsewhere, is refused
    // before any folder of it is made.
    QString working;
    QString finalWorking;
    const auto resolvesInside = [&](const QString& path) {
        QString resolved;
        return GetFinalPathName(path, resolved) && IsAtOrBelow(resolved, finalWorking);
    };
    const bool inside = CleanAbsolutePath(destination, folder) && CleanAbsolutePath(setup_.workingFolder, working)
                        && IsAtOrBelow(folder, working) && CreateFolderPath(working, kFolderModePrivate) == 0
                        && GetFinalPathName(working, finalWorking) && resolvesInside(ExistingFolder(folder))
                        && CreateFolderPath(folder, kFolderModeUser) == 0 && resolvesInside(folder);
    if (!inside)
        Log(__LINE__, function, QStringLiteral("TZip::ExtractTo failed! Destination outside the working folder!"),
            eLogLevel::Error, QStringLiteral("Destination=") + destination + QStringLiteral(" Working=")
                                  + setup_.workingFolder);
    return inside;
}

int TZipTool::ExtractTo(const QString& innerPath, const QString& destination)
{
    const QString function = QStringLiteral("ExtractTo");
    // Only a path that stays inside the run's folder can be taken exactly.
    if (!IsSafeArchiveMember(EntryOf(innerPath)))
        return ERROR_INVALID_NAME;
    const QString name = innerPath.mid(innerPath.lastIndexOf(u'/') + 1);
    QString folder;
    if (!DestinationInside(destination, function, folder))
        return ERROR_ACCESS_DENIED;
    const QString where = archivePath_ + u'|' + innerPath;
    // The copy's room in the cache is taken before it is made; a member
    // that fits the cap alone waits for room this process will free.
    const sCopySize copy = RoomOf(listedSize_);
    const std::uint64_t bytes = copy.bytes;
    // The copy is for its reader now: in its hands from when it is placed.
    sCopyRoomAsk ask = RoomAsk(copy, copy, false);
    ask.hand = true;
    std::optional<TCopyRoom> asked;
    if (!TakeCopyRoomAlone(CopiesFolder(), ask, bytes <= std::uint64_t(setup_.cacheCap), asked))
        return ERROR_CANCELLED;
    TCopyRoom& room = *asked;
    QString fresh;
    const int setUp =
        SetUpRun(function, where + QStringLiteral(" Size=") + QString::number(bytes), room, folder, fresh);
    if (setUp != 0)
        return setUp;
    const int result = ExtractRetry(innerPath, fresh, eZipOutput::None);
    const QString extracted = fresh + u'/' + innerPath;
    std::uint64_t size = 0;
    const int check = CheckCopy(extracted, listedSize_, size);
    // Whatever else the run wrote, the tool took the path for more than the
    // member: its copy cannot be vouched for.
    const QStringList written = ListRunOutput(fresh);
    const auto extra = std::count_if(written.begin(), written.end(), [&](const QString& file) { return file != innerPath; });
    if (extra > 0)
        CountExtraFiles(function, std::uint64_t(extra));
    int code = result == 0 && extra > 0 ? int(ERROR_FILE_INVALID)
                                        : CopyCode(result, check, listedSize_, size, function, where);
    if (code == 0)
        code = PlaceCopy(room, extracted, folder + u'/' + name, size, listedSize_);
    DeleteDirTree(fresh, false);
    return code;
}

bool TZipTool::ExtractsWhole(const std::vector<sZipMember>& members, const std::vector<std::size_t>& indexes,
                             QByteArray& excluded, std::uint64_t& files) const
{
    const sZipTotals& totals = archiveTotals_;
    excluded.clear();
    files = 0;
    // Only an archive whose every entry lands at its own path, and whose
    // other files can be named.
    if (!totals.plain || indexes.empty() || totals.files < indexes.size())
        return false;
    const double named = double(indexes.size());
    const double all = double(totals.files);
    const double others = all - named;
    if (others > 0 && totals.paths.isEmpty())
        return false;
    // Both read the archive's directory and match its files against the
    // names they are given: the lists the members, in as many runs as they
    // take, the whole run the others, once.
    const double runs = std::ceil(named / double(kZipListNames));
    const double lists = runs * (kRunNs + all * kEntryNs) + named * all * kListPairNs;
    if (kRunNs + all * kEntryNs + others * all * kListPairNs > lists)
        return false;
    if (others == 0) {
        files = totals.files;
        return true;
    }
    std::uint64_t left = 0;
    QSet<QByteArray> asked;
    asked.reserve(qsizetype(indexes.size()));
    for (const std::size_t i : indexes)
        asked.insert(members[i].innerPath.toUtf8());
    for (qsizetype at = 0; at < totals.paths.size();) {
        qsizetype end = totals.paths.indexOf('\n', at);
        if (end < 0)
            end = totals.paths.size();
        const QByteArray path = QByteArray::fromRawData(totals.paths.constData() + at, end - at);
        if (!asked.contains(path)) {
            excluded += path;
            excluded += '\n';
            ++left;
        }
        at = end + 1;
    }
    // Every file the listing gives but those left: a run that wrote another
    // count is not vouched for.
    files = totals.files - std::min(totals.files, left);
    return true;
}

void TZipTool::ExtractMembersTo(const std::vector<sZipMember>& members, const QString& destination,
                                std::vector<int>& results)
{
    results.assign(members.size(), kZipNotTried);
    if (members.empty())
        return;
    // A run that fails short of room on the volume leaves its members to
    // wait as a refused room does: for room freed after its start.
    refusedHeld_ = CopyRoomsHeld();
    refusedFreed_ = CopyRoomsFreed();
    QString folder;
    if (!DestinationInside(destination, QStringLiteral("ExtractMembersTo"), folder)) {
        results.assign(members.size(), ERROR_ACCESS_DENIED);
        return;
    }
    // A member whose path is another member's folder is left out: it might
    // come out as a link, and the other be written through it.
    QSet<QString> folders;
    for (const sZipMember& member : members)
        for (qsizetype slash = member.innerPath.indexOf(u'/'); slash > 0;
             slash = member.innerPath.indexOf(u'/', slash + 1))
            folders.insert(member.innerPath.left(slash));
    // A path named twice is taken once, at its first member: in the order
    // of the paths, the first of equal ones has the lowest index.
    std::vector<std::size_t> order(members.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return members[a].innerPath < members[b].innerPath; });
    std::vector<bool> repeated(members.size(), false);
    for (std::size_t k = 1; k < order.size(); ++k)
        if (members[order[k]].innerPath == members[order[k - 1]].innerPath)
            repeated[order[k]] = true;
    order = std::vector<std::size_t>();
    std::vector<std::size_t> taken;
    taken.reserve(members.size());
    for (std::size_t i = 0; i < members.size(); ++i) {
        const QString& path = members[i].innerPath;
        if (!repeated[i] && IsSafeArchiveMember(EntryOf(path)) && !folders.contains(path))
            taken.push_back(i);
    }
    folders.clear();
    const auto cancel = [&](const std::vector<std::size_t>& indexes) {
        for (const std::size_t i : indexes)
            results[i] = ERROR_CANCELLED;
    };
    if (Cancelled())
        return cancel(taken);
    // The whole archive but its other files in one run, when the room for
    // the members is free now; lists may fit where it does not.
    QByteArray excluded;
    std::uint64_t files = 0;
    if (ExtractsWhole(members, taken, excluded, files)) {
        sCopySize size;
        for (const std::size_t i : taken)
            size += RoomOf(members[i].size);
        sCopyRoomAsk ask = RoomAsk(size, size, true);
        ask.waitMs = 0;
        TCopyRoom room(CopiesFolder(), ask);
        if (room.Taken() && ExtractMembersRun(members, taken, &excluded, files, folder, room, results))
            return;
    }
    excluded = QByteArray();
    // Lists of at most kZipListNames names, in one room for all of them, so
    // that their copies stay until read: what is free up to their bytes, at
    // least the first one's. The members past it wait for a later batch.
    std::vector<std::size_t> listed;
    sCopySize size;
    for (const std::size_t i : taken) {
        if (!IsListableMemberPath(members[i].innerPath))
            continue;
        listed.push_back(i);
        size += RoomOf(members[i].size);
    }
    taken = std::vector<std::size_t>();
    if (listed.empty())
        return;
    // The least the room may shrink to: the first member's; while room is
    // held elsewhere, which may come free, the first members' up to the
    // least asked for against the cap. On the volume it is the first
    // member's: a volume short of room gives what it has.
    const sCopySize least = RoomOf(members[listed.front()].size);
    std::uint64_t leastWhileHeld = 0;
    for (const std::size_t i : listed) {
        leastWhileHeld += RoomOf(members[i].size).bytes;
        if (leastWhileHeld >= batchLeast_)
            break;
    }
    sCopyRoomAsk ask = RoomAsk(least, size, true);
    ask.leastWhileHeld = leastWhileHeld;
    TCopyRoom room(CopiesFolder(), ask);
    if (!room.Taken()) {
        if (room.State() == eCopyRoom::Stopped)
            return cancel(listed);
        refusedHeld_ = room.HeldWhenRefused();
        refusedFreed_ = room.FreedWhenDecided();
        for (const std::size_t i : listed)
            results[i] = kZipNoRoom;
        return;
    }
    std::vector<std::size_t> run;
    const auto flush = [&] {
        if (run.empty())
            return;
        if (Cancelled())
            cancel(run);
        else
            ExtractMembersRun(members, run, nullptr, 0, folder, room, results);
        run.clear();
    };
    sCopySize held;
    const auto fits = [&](const sCopySize& member) {
        return held.bytes <= room.Bytes() && member.bytes <= room.Bytes() - held.bytes
               && held.onVolume <= room.OnVolume() && member.onVolume <= room.OnVolume() - held.onVolume;
    };
    bool full = false;
    for (const std::size_t i : listed) {
        const sCopySize member = RoomOf(members[i].size);
        // Once one does not fit, the later members wait too, in their order.
        full = full || !fits(member);
        if (full) {
            results[i] = kZipNoRoom;
            continue;
        }
        if (run.size() >= kZipListNames)
            flush();
        run.push_back(i);
        held += member;
    }
    flush();
}

QString TZipTool::WriteNameList(const QByteArray& lines, const QString& function)
{
    // The tool drops a byte-order mark that begins the list: after an empty
    // line, the first name keeps its own.
    operationTag_ = QStringLiteral("NAMES_");
    const QString names = MakeOutputFileName();
    CreateFolderPath(setup_.tempFolder, kFolderModePrivate);
    TFileHandle file(OpenFileEx(names, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, CREATE_ALWAYS));
    if (file.IsOpen() && WriteAll(file.Get(), "\n", 1)
        && WriteAll(file.Get(), lines.constData(), std::size_t(lines.size())) && file.Close())
        return names;
    Log(__LINE__, function, QStringLiteral("Create output zip file failed!"), eLogLevel::Error, names, GetLastError());
    file.Reset();
    DeleteFileW(names);
    return QString();
}

bool TZipTool::ExtractMembersRun(const std::vector<sZipMember>& members, const std::vector<std::size_t>& indexes,
                                 const QByteArray* whole, std::uint64_t files, const QString& folder, TCopyRoom& room,
                                 std::vector<int>& results)
{
    const QString function = QStringLiteral("ExtractMembersTo");
    std::uint64_t bytes = 0;
    std::uint64_t largest = 0;
    for (const std::size_t i : indexes) {
        bytes += members[i].size;
        largest = std::max(largest, members[i].size);
    }
    // A whole run writes the files not excluded, the members' bytes.
    if (whole == nullptr)
        files = indexes.size();
    const QString what = archivePath_ + QStringLiteral(" Members=") + QString::number(indexes.size());
    Log(__LINE__, function, QStringLiteral("TZip::Extract enter"), eLogLevel::Verbose, what);
    QString fresh;
    if (SetUpRun(function, what + QStringLiteral(" Size=") + QString::number(bytes), room, folder, fresh) != 0)
        return whole == nullptr;
    const std::uint64_t cap = std::uint64_t(setup_.cacheCap);
    QStringList arguments{QStringLiteral("x"), QStringLiteral("-y"), QStringLiteral("-bd"), QStringLiteral("-p"),
                          QStringLiteral("-spd")};
    commandLine_ = setup_.toolPath + QStringLiteral(" x \"") + archivePath_ + u'"';
    QString names;
    bool written = true;
    QByteArray list;
    if (whole == nullptr) {
        for (const std::size_t i : indexes)
            list += members[i].innerPath.toUtf8() + '\n';
    } else {
        list = *whole;
    }
    if (!list.isEmpty()) {
        names = WriteNameList(list, function);
        list = QByteArray();
        written = !names.isEmpty();
        const QString option = whole == nullptr ? QStringLiteral("-i@") : QStringLiteral("-x@");
        arguments << QStringLiteral("-scsUTF-8") << option + names;
        commandLine_ += u' ' + option + u'"' + names + u'"';
    }
    commandLine_ += QStringLiteral(" -y -bd");
    operationTag_ = QStringLiteral("EXTRACT_");
    arguments << QStringLiteral("--") << archivePath_;
    int result = eZipResult::NotStarted;
    if (written) {
        // A byte more than the largest member tells one that writes more.
        result = RunExtraction(eZipOutput::Pipe, arguments, fresh, std::int64_t(std::min(largest, cap)) + 1,
                               std::int64_t(ZipWriteBound(bytes, files)),
                               ZipTimeLimitMs(ArchiveSize() + bytes + files * kZipMemberTimeMs * 1024, setup_.timeFloorMs),
                               function, what);
    }
    if (!names.isEmpty())
        DeleteFileW(names);
    // What the run wrote: a list's run, only the members it named; a whole
    // run, each member listed once. Anything else leaves the run's copies
    // unvouched for.
    QStringList output = ListRunOutput(fresh);
    const std::uint64_t count = std::uint64_t(output.size());
    bool vouched = true;
    if (whole != nullptr) {
        vouched = count == files;
        if (count > files)
            CountExtraFiles(function, count - files);
        else if (!vouched && result == 0)
            Log(__LINE__, function, QStringLiteral("Zip.exe wrote members over each other!"), eLogLevel::Warning,
                archivePath_ + QStringLiteral(" Files=") + QString::number(count) + QStringLiteral(" Listed=")
                    + QString::number(files));
    } else {
        QSet<QString> named;
        for (const std::size_t i : indexes)
            named.insert(members[i].innerPath);
        const auto extra =
            std::count_if(output.begin(), output.end(), [&](const QString& file) { return !named.contains(file); });
        if (extra > 0)
            CountExtraFiles(function, std::uint64_t(extra));
        vouched = extra == 0;
    }
    output = QStringList();
    // A run that ends with errors, each of them said of a member it named,
    // made the other members as well: only the members blamed are left to
    // a run of their own.
    QSet<QString> blamed;
    const bool errorsOfMembers = result == 2 && BlamedMembers(outputText_, members, indexes, blamed);
    outputText_.clear();
    // A whole run that gives nothing leaves its members to lists.
    if (whole != nullptr && result != ERROR_CANCELLED && result != eZipResult::Changed
        && (!vouched || (result != 0 && !errorsOfMembers))) {
        DeleteDirTree(fresh, false);
        return false;
    }
    // A list's run that failed short of room on the volume (another
    // program's files, or the system's own) leaves its members to a later
    // batch, rather than each to a run of its own.
    const bool noRoom = whole == nullptr && result != 0 && result != ERROR_CANCELLED && result != eZipResult::Changed
                        && VolumeShort();
    // A run that failed leaves the members it named no fault of to a later
    // batch of fewer members; one member alone tells its own fault.
    const int again = indexes.size() > 1 ? kZipAgain : kZipNotTried;
    int failed = 0;
    for (const std::size_t i : indexes) {
        const sZipMember& member = members[i];
        const QString extracted = fresh + u'/' + member.innerPath;
        std::uint64_t size = 0;
        const int check = CheckCopy(extracted, member.size, size);
        int code = 0;
        if (result == ERROR_CANCELLED || result == eZipResult::Changed)
            code = result;
        else if (!vouched)
            code = kZipNotTried; // alone, the member tells whether it is the tool's only match
        else if (check == eCopyCheck::TooLarge)
            code = CopyCode(0, check, member.size, size, function, archivePath_ + u'|' + member.innerPath);
        else if (errorsOfMembers && blamed.contains(member.innerPath))
            code = kZipBlamed; // the tool said its fault
        else if (result != 0 && (check != eCopyCheck::Whole || !errorsOfMembers))
            code = again; // the run failed as a whole, or before it
        else
            code = CopyCode(0, check, member.size, size, QString(), QString());
        if ((code == kZipNotTried || code == kZipAgain) && noRoom)
            code = kZipNoRoom;
        if (code == 0)
            code = PlaceCopy(room, extracted, folder + u'/' + member.innerPath, size, member.size);
        if (code != 0 && code != kZipNotTried && code != kZipNoRoom && code != kZipAgain && code != ERROR_CANCELLED)
            ++failed;
        results[i] = code;
    }
    if (failed > 0)
        Log(__LINE__, function, QStringLiteral("TZip::ExtractTo failed! Members not made as listed!"),
            eLogLevel::Warning, archivePath_ + QStringLiteral(" Members=") + QString::number(failed));
    DeleteDirTree(fresh, false);
    Log(__LINE__, function, QStringLiteral("TZip::Extract exit"), eLogLevel::Verbose, what);
    return true;
}
