// The files an item keeps in the program's cache folders: the analysis
// copies of portable-device files and archive members, its thumbnail and
// video stripe in the thumbnail cache, and the item operations the decoders
// are handed.

#include <algorithm>
#include <memory>
#include <mutex>
#include <unordered_map>

#include <xxhash.h>

#include <QHash>

#include "decode/AVcodec.h"
#include "devices/ZipCopies.h"
#include "lib/LibGenFileSystem.h"
#include "lib/LibGenProgramHelpers.h"
#include "lib/LibSpec.h"
#include "media/IdCards.h"
#include "mediabase/BitmapEx.h"
#include "platform/ExceptionEx.h"
#include "platform/FileAccess.h"
#include "platform/FileCopy.h"
#include "platform/FileNameCodec.h"
#include "platform/FileSystem.h"
#include "platform/LogLevels.h"
#include "platform/SystemPath.h"
#include "platform/WinError.h"
#include "platform/WinTime.h"
#include "scan/ArchiveBatches.h"
#include "scan/GroupPool.h"
#include "scan/ItemSubHashes.h"
#include "scan/ScanContext.h"
#include "scan/ScanItem.h"
#include "scan/ScanShared.h"

namespace {

const QString kUnit = QStringLiteral("ScanItem");

// The checkerboard behind the transparent parts of a thumbnail: 20-pixel
// cells of $F5F6C8 and $DDDDDD (blue, green, red).
constexpr std::uint32_t kCheckerLight = 0xF5F6C8;
constexpr std::uint32_t kCheckerDark = 0xDDDDDD;
constexpr std::int32_t kCheckerCell = 20;
constexpr std::int32_t kJpegQuality = 80;

QString CacheRoot(const TScanContext* scan)
{
    if (scan != nullptr && !scan->Services.cacheFolder.isEmpty())
        return scan->Services.cacheFolder;
    return GetCacheDir();
}

QString ThumbnailRoot(const TScanContext* scan)
{
    if (scan != nullptr && !scan->Services.thumbnailFolder.isEmpty())
        return scan->Services.thumbnailFolder;
    return CacheRoot(scan) + QStringLiteral("/THUMB");
}

int ItemThumbnailWriter(TScanItem* item, TBitmapEx* bitmap, std::int32_t rotation, std::int32_t maxWidth,
                        std::int32_t maxHeight)
{
    return item != nullptr ? MakeVrxCacheThumbnail(item, bitmap, rotation, maxWidth, maxHeight) : 1;
}

QString ItemLogText(TScanItem* item)
{
    return item != nullptr ? item->ToText(2) : QString();
}

QString ItemAnalysisPath(TScanItem* item, const std::atomic<bool>* stop)
{
    return CacheFile4Analysis(item, true, stop);
}

std::uint16_t ItemFormatCode(TScanItem* item)
{
    return item != nullptr && item->Card() != nullptr ? item->Card()->FF : 0;
}

int ItemStripeWriter(TScanItem* item, TBitmapEx* bitmap, std::int32_t n, std::int32_t rotation)
{
    return MakeVrxCacheVideoStripe(item, bitmap, n, rotation);
}

QString ItemStripePath(TScanItem* item)
{
    return item != nullptr ? item->GetStripePath() : QString();
}

TVideoSubHashes* VideoHolder(TScanItem* item)
{
    return item != nullptr ? HolderOf<TVideoSubHashes>(item->SubHashes()) : nullptr;
}

void ItemInsertVideoFrame(TScanItem* item, std::int32_t window, std::uint32_t ms, const sVideoFrameEntry& entry)
{
    if (TVideoSubHashes* video = VideoHolder(item))
        video->InsertFrame(window, ms, entry.Hash, entry.KeyFrame, entry.Added);
}

void ItemVideoFrames(TScanItem* item, std::int32_t window, TVideoFrameList& list)
{
    list.clear();
    TVideoSubHashes* video = VideoHolder(item);
    if (video == nullptr || (window != 0 && window != 1))
        return;
    list.reserve(video->frames[window].size());
    for (const sVideoFrame& f : video->frames[window]) {
        sVideoFrameEntry entry;
        entry.Hash = f.hash;
        entry.KeyFrame = f.flagA;
        entry.Added = f.flagB;
        // A packed field is read by value: a reference to it may be misaligned.
        const std::uint32_t key = f.key;
        list.emplace_back(key, entry);
    }
}

std::int32_t ItemCountVideoFrameFlags(TScanItem* item, std::int32_t window)
{
    return TScanItem::CountVideoFrameFlags(VideoHolder(item), window);
}

std::uint32_t* ItemAudioSubHashes(TScanItem* item)
{
    auto* audio = item != nullptr ? HolderOf<TAudioSubHashes>(item->SubHashes()) : nullptr;
    return audio != nullptr ? audio->words.get() : nullptr;
}

} // namespace

QString TScanItem::GetThumbnailFolder(const QString& keyHex) const
{
    QString kind;
    switch (const ExtIdCard* card = Card(); card != nullptr ? card->FT : MediaKind::None) {
    case MediaKind::Image:
        kind = QStringLiteral("/Image/");
        break;
    case MediaKind::Video:
        kind = QStringLiteral("/Video/");
        break;
    case MediaKind::Audio:
        kind = QStringLiteral("/Audio/");
        break;
    default:
        // No caller asks for other kinds; they share one folder.
        kind = QStringLiteral("/Other/");
        break;
    }
    // The two levels overlap in the key's second digit.
    return ThumbnailRoot(Scan()) + kind + keyHex.left(2) + u'/' + keyHex.mid(1, 16);
}

QString TScanItem::GetThumbnailPath() const
{
    return GetThumbnailFolder(GetKeyHex()) + QStringLiteral("/Thumbnail.jpg");
}

QString TScanItem::GetStripePath() const
{
    return GetStripePathForKey(GetKeyHex());
}

QString TScanItem::GetStripePathForKey(const QString& keyHex) const
{
    return GetThumbnailFolder(keyHex) + QStringLiteral("/Stripe");
}

bool TScanItem::HasCachedThumbnail() const
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    return GetFileAttributesExW(GetThumbnailPath(), data) && (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool TScanItem::UsesThumbnailCache() const
{
    const TScanContext* scan = Scan();
    const sScanSettings defaults;
    const sScanSettings& settings = scan != nullptr ? scan->Services.settings : defaults;
    std::int32_t setting = 0;
    switch (const ExtIdCard* card = Card(); card != nullptr ? card->FT : MediaKind::None) {
    case MediaKind::Image:
        setting = settings.ThumbCachePhoto;
        break;
    case MediaKind::Video:
        setting = settings.ThumbCacheVideo;
        break;
    case MediaKind::Audio:
        setting = settings.ThumbCacheAudio;
        break;
    default:
        return false;
    }
    if (setting == 3)
        return true;
    return setting == 2 && devicePool != nullptr && devicePool->removableOrRemote;
}

QString TScanItem::GetAnalysisPath(bool copy)
{
    if (const sItemLink* link = Link())
        return link->targetPath;
    return CacheFile4Analysis(this, copy, nullptr);
}

namespace {

// The copy locks of the search's searches; a copy for no search locks a
// table of its own.
TPathLocks& CopyLocksOf(const TScanContext* scan, TPathLocks& alone)
{
    return scan != nullptr ? scan->Shared().copyLocks : alone;
}

QString ParentOf(const QString& path)
{
    return path.left(path.lastIndexOf(u'/'));
}

// A fresh name beside the path for the copy being made.
QString TemporaryBeside(const QString& path)
{
    QByteArray bytes;
    if (!EncodePath(path, bytes))
        return path + QStringLiteral(".tmp");
    return DecodeFileName(TemporaryNameBeside(bytes));
}

// An archive's inner path that stays inside the copy folder: relative, no
// empty, "." or ".." part.
bool IsSafeInnerPath(const QString& inner)
{
    if (inner.isEmpty() || inner.startsWith(u'/'))
        return false;
    const QStringList parts = inner.split(u'/');
    for (const QString& part : parts)
        if (part.isEmpty() || part == QStringLiteral(".") || part == QStringLiteral(".."))
            return false;
    return true;
}

std::int64_t CurrentSize(const QString& path)
{
    return GetFileInfos(path, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}

[[noreturn]] void WpdCopyFailed(TScanItem* item, WpdObjectRef* source, int line, const QString& message,
                                const QString& details)
{
    ScanLog(item->Scan(), kUnit, line, QStringLiteral("CacheFile4Analysis"), message, eLogLevel::Error, details);
    source->flag = 255;
    item->SetState(3);
    throw ExceptionEx(kUnit, line, QStringLiteral("CacheFile4Analysis"), QStringLiteral("WPD Copy to cache failed!"),
                      eLogLevel::Error, QString(), -1);
}

QString WpdCopy(TScanItem* item, bool copy, const std::atomic<bool>* cancel)
{
    WpdObjectRef* source = item->WpdSource();
    const QString folderText = item->folder.ToString();
    const QString name = item->name.ToString();
    const QString path = CacheRoot(item->Scan()) + QStringLiteral("/WPD/")
                         + HashTextHex(folderText + source->objectId, false) + u'/' + name;
    if (!copy || source->flag != 0)
        return path;
    TPathLocks alone;
    const TPathLocks::TGuard guard(CopyLocksOf(item->Scan(), alone), path, cancel);
    if (!guard.Held())
        return path; // stopped while another thread made the copy
    const std::int64_t size = CurrentSize(path);
    if (size == std::int64_t(item->size)) {
        source->flag = 1;
        return path;
    }
    if (size != -1)
        DeleteFileW(path);
    const QString folder = ParentOf(path);
    if (CreateFolderPath(folder, kFolderModeUser) != 0)
        WpdCopyFailed(item, source, __LINE__, QStringLiteral("Wpd file copy failed! Folder creation failed!"),
                      QStringLiteral("Folder=") + folder + QStringLiteral(" File=") + item->ToText(2));
    const TScanContext* scan = item->Scan();
    TWpd* devices = scan != nullptr ? scan->Wpd() : nullptr;
    TWpdDevice* device = devices != nullptr ? devices->FindDevice(source->deviceName) : nullptr;
    // A device that is not connected: the path, without a copy.
    if (device == nullptr || device->Open() != 0)
        return path;
    TWpdObject object(device, source->objectId, source->objectPath);
    if (object.Open(cancel) != 0)
        WpdCopyFailed(item, source, __LINE__, QStringLiteral("Wpd file copy failed!"), item->ToText(2));
    const QString temporary = TemporaryBeside(path);
    if (object.Copy(temporary, cancel) != 0 || !MoveFileExW(temporary, path, MOVEFILE_REPLACE_EXISTING)) {
        DeleteFileW(temporary);
        WpdCopyFailed(item, source, __LINE__, QStringLiteral("Wpd file copy failed!"), item->ToText(2));
    }
    source->flag = 1;
    return path;
}

// The stamp of the item's archive from its listing; the archive's stamp now
// for an item no listing made.
sFileStamp ArchiveStampOf(TScanItem* item)
{
    const sArchiveSource* source = item->Archive()->source;
    return source != nullptr ? source->stamp : GetFileStamp(item->GetArchivePath());
}

// The folder of the copies of the item's archive's members: its listing's,
// worked out once for all its members.
QString ArchiveCopyBase(TScanItem* item)
{
    if (const sArchiveSource* source = item->Archive()->source; source != nullptr && !source->copies.isEmpty())
        return source->copies;
    return ArchiveCopyFolderOf(item->Scan(), item->GetArchivePath(), ArchiveStampOf(item));
}

// The archive object of the item's archive, told the stamp the copies are
// made from; null when the search makes none.
std::unique_ptr<TZip> ZipOf(TScanItem* item)
{
    const TScanContext* scan = item->Scan();
    std::unique_ptr<TZip> zip;
    if (scan != nullptr && scan->Services.zipFactory)
        zip = scan->Services.zipFactory(item->GetArchivePath());
    if (zip != nullptr)
        zip->SetArchiveStamp(ArchiveStampOf(item));
    return zip;
}

// The archive object that extracts the member alone: its queue's, which
// keeps the copy for the queue; else, while a pool's run is under way, one
// whose copy is kept for the run until read.
std::unique_ptr<TZip> ZipAloneOf(TScanItem* item, TZipQueue* queue, std::size_t index)
{
    if (queue != nullptr)
        return queue->ZipAlone(index);
    std::unique_ptr<TZip> zip = ZipOf(item);
    if (zip != nullptr && item->Scan()->ArchiveBatches().Keeps())
        zip->SetCopyKeep(&item->Scan()->ArchiveBatches().Strays());
    return zip;
}

// The bytes a member's copy is kept for: its listed size, none when it has
// none.
std::uint64_t KeptBytes(const TScanItem* item)
{
    return item->size == ~std::uint64_t(0) ? 0 : item->size;
}

// Extracts the member alone into its copy's folder; the archive object makes
// the copy appear whole or not at all. 0 or the error.
int ExtractMember(TScanItem* item, TZip& zip, const QString& inner, const QString& folder,
                  const std::atomic<bool>* cancel, int slotWaitMs)
{
    if (CreateFolderPath(folder, kFolderModeUser) != 0)
        return int(GetLastError());
    zip.SetCancel(cancel);
    zip.SetListedSize(item->size);
    zip.SetSlotWait(slotWaitMs);
    return zip.ExtractTo(inner, folder);
}

// A copy of the member as listed: its size (any, when none was listed), and
// the member's listed time as its last write.
bool CopyIsCurrent(const QString& copy, const TScanItem* item)
{
    FILETIME written;
    const std::int64_t size = GetFileInfos(copy, nullptr, nullptr, nullptr, &written, nullptr, nullptr);
    return size != -1 && (item->size == ~std::uint64_t(0) || std::uint64_t(size) == item->size)
           && std::int64_t(FileTimeToUInt64(written)) == item->ContentWriteTime();
}

// Gives the copy the member's listed time as its last write, which tells
// that it was made from that member.
void MarkCopyMade(const QString& path, const TScanItem* item)
{
    const FILETIME time = UInt64ToFileTime(std::uint64_t(item->ContentWriteTime()));
    SetFileTimes(path, nullptr, nullptr, &time);
}

// The folder of the copies' room: the cache's "ZIP", as the archive tool's
// objects of the search name it.
QString CopiesRoomOf(const TScanContext* scan)
{
    return CacheRoot(scan) + QStringLiteral("/ZIP");
}

// The copies of the archive's other states go, counted out of the room:
// they are no longer its members'.
void RemoveOtherStates(const TScanContext* scan, const QString& base)
{
    QStringList files;
    QStringList folders;
    ListDirTree(base.left(base.lastIndexOf(u'/')), &files, &folders, 0, QStringLiteral("*"));
    const QString room = CopiesRoomOf(scan);
    for (const QString& folder : folders)
        if (folder != base)
            TCopyRoom::RemoveTree(room, folder);
    for (const QString& file : files)
        TCopyRoom::Remove(room, file);
}

// A member whose copy the tool could not make, as it knows no member by the
// name the listing gave it, is left out for its name.
void CountIfNameUnknown(TScanItem* item, int code)
{
    if (code == eZipResult::NotStarted && item->Scan() != nullptr)
        item->Scan()->ArchiveBatches().CountNameLeftOut();
}

// What became of a member's copy asked for.
enum class eCopyAsk {
    Made,    // the copy is there, current
    AsWas,   // stopped, or no slot came free for a window: the member is as it was
    Failed,  // the code says why
};

// The member's copy made alone, under the lock of its path: one found
// current is kept (for the queue, or the run) rather than made again.
eCopyAsk MakeAlone(TScanItem* item, TZipQueue* queue, std::size_t index, const QString& inner, const QString& base,
                   const QString& path, const std::atomic<bool>* cancel, int slotWaitMs, int& code)
{
    TPathLocks alone;
    const TPathLocks::TGuard guard(CopyLocksOf(item->Scan(), alone), path, cancel);
    if (!guard.Held())
        return eCopyAsk::AsWas; // stopped while another thread made the copy
    std::unique_ptr<TZip> zip = ZipAloneOf(item, queue, index);
    if (zip == nullptr) {
        code = ERROR_NOT_SUPPORTED;
        return eCopyAsk::Failed;
    }
    // A copy found current is in its reader's hands from now: looked at
    // again, as it may have gone before.
    if (CopyIsCurrent(path, item) && zip->KeepCopy(path, KeptBytes(item))
        && (zip->CopyKeep() == nullptr || zip->CopyKeep()->Hand(path)) && CopyIsCurrent(path, item))
        return eCopyAsk::Made;
    TCopyRoom::Remove(CopiesRoomOf(item->Scan()), path);
    // A queue removed them when the run began.
    if (queue == nullptr)
        RemoveOtherStates(item->Scan(), base);
    const qsizetype slash = inner.lastIndexOf(u'/');
    const QString folder = slash < 0 ? base : base + u'/' + inner.left(slash);
    code = ExtractMember(item, *zip, inner, folder, cancel, slotWaitMs);
    if (code == ERROR_CANCELLED || code == eZipResult::NoSlot)
        return eCopyAsk::AsWas;
    if (code != 0)
        return eCopyAsk::Failed;
    MarkCopyMade(path, item);
    return eCopyAsk::Made;
}

// The member's copy: from its archive's queue when the run under way has
// one for it, else made alone.
eCopyAsk MakeCopy(TScanItem* item, const QString& inner, const QString& base, const QString& path,
                  const std::atomic<bool>* cancel, int slotWaitMs, int& code)
{
    std::size_t index = 0;
    const std::shared_ptr<TZipQueue> queue =
        item->Scan() != nullptr ? item->Scan()->ArchiveBatches().QueueOf(item, index) : nullptr;
    if (queue != nullptr) {
        code = queue->Get(index, cancel);
        if (code == ERROR_CANCELLED)
            return eCopyAsk::AsWas;
        if (code == 0) {
            if (CopyIsCurrent(path, item))
                return eCopyAsk::Made;
            // Gone, or changed, since it was made: made again alone.
            queue->Read(index);
            code = kZipNotTried;
        }
        if (code != kZipNotTried)
            return eCopyAsk::Failed;
        code = 0;
    }
    return MakeAlone(item, queue.get(), index, inner, base, path, cancel, slotWaitMs, code);
}

QString ArchiveCopy(TScanItem* item, bool copy, const std::atomic<bool>* cancel, int slotWaitMs)
{
    sArchiveRef* archive = item->Archive();
    const QString inner = item->GetPathInArchive();
    const QString base = ArchiveCopyBase(item);
    const QString path = base + u'/' + inner;
    // A copy gone since it was made is made again (and kept anew).
    if (copy && archive->extractionState == 1 && CurrentSize(path) == -1) {
        ArchiveCopyRead(item);
        archive->extractionState = 0;
    }
    if (!copy || archive->extractionState != 0)
        return path;
    int code = 0;
    if (!IsSafeInnerPath(inner)) {
        // A member named to climb out of its folder gets no copy.
        code = ERROR_INVALID_NAME;
    } else {
        switch (MakeCopy(item, inner, base, path, cancel, slotWaitMs, code)) {
        case eCopyAsk::Made:
            archive->extractionState = 1;
            return path;
        case eCopyAsk::AsWas:
            return path;
        case eCopyAsk::Failed:
            break;
        }
        CountIfNameUnknown(item, code);
    }
    archive->extractionState = code == eZipResult::LowSpace     ? sArchiveRef::kCopyNoRoom
                               : code == ERROR_DISK_FULL        ? sArchiveRef::kCopyOverCap
                               : code == eZipResult::OthersHold ? sArchiveRef::kCopyOthersHold
                               : code == eZipResult::NotStarted ? sArchiveRef::kCopyNameUnknown
                                                                : std::uint8_t(255);
    item->SetState(3);
    ScanLog(item->Scan(), kUnit, __LINE__, QStringLiteral("CacheFile4Analysis"), QStringLiteral("Zip file extract failed!"),
            eLogLevel::Error, item->ToText(2) + QStringLiteral(" => ") + path + QStringLiteral(" Error=")
                                  + QString::number(code));
    return path;
}

} // namespace

void ArchiveCopyRead(TScanItem* item)
{
    if (item == nullptr || item->Archive() == nullptr || item->Scan() == nullptr)
        return;
    TArchiveBatches& batches = item->Scan()->ArchiveBatches();
    std::size_t index = 0;
    if (const std::shared_ptr<TZipQueue> queue = batches.QueueOf(item, index))
        queue->Read(index);
    else if (batches.Strays().Count() > 0)
        batches.Strays().Read(ArchiveCopyBase(item) + u'/' + item->GetPathInArchive());
}

std::shared_ptr<TZipQueue> MakeArchiveQueue(const std::vector<TScanItem*>& members, int readers)
{
    if (members.empty())
        return nullptr;
    const TScanContext* scan = members.front()->Scan();
    if (scan == nullptr || !scan->Services.zipFactory)
        return nullptr;
    const TZipFactory factory = scan->Services.zipFactory;
    const auto items = std::make_shared<const std::vector<TScanItem*>>(members);
    std::vector<sZipMember> inner;
    inner.reserve(members.size());
    sZipQueueSetup setup;
    setup.readers = readers;
    setup.archiveOf.reserve(members.size());
    // Each archive's copies, by its path, in the order its first member
    // comes.
    QHash<QString, std::uint32_t> archives;
    for (TScanItem* item : members) {
        inner.push_back({item->GetPathInArchive(), item->size});
        const QString archivePath = item->GetArchivePath();
        const auto found = archives.constFind(archivePath);
        if (found != archives.cend()) {
            setup.archiveOf.push_back(found.value());
            continue;
        }
        const std::uint32_t at = std::uint32_t(setup.archives.size());
        archives.insert(archivePath, at);
        setup.archiveOf.push_back(at);
        sZipQueueArchive archive;
        archive.folder = ArchiveCopyBase(item);
        // The copies of the archive's other states go before its first run.
        RemoveOtherStates(scan, archive.folder);
        const sFileStamp stamp = ArchiveStampOf(item);
        const sArchiveSource* source = item->Archive()->source;
        const sZipTotals totals = source != nullptr ? source->totals : sZipTotals();
        archive.makeZip = [factory, archivePath, stamp, totals] {
            std::unique_ptr<TZip> zip = factory(archivePath);
            if (zip != nullptr) {
                zip->SetArchiveStamp(stamp);
                zip->SetArchiveTotals(totals);
            }
            return zip;
        };
        const QString folder = archive.folder;
        archive.current = [items, folder](std::size_t i) {
            const TScanItem* member = (*items)[i];
            return CopyIsCurrent(folder + u'/' + member->GetPathInArchive(), member);
        };
        archive.made = [items, folder](std::size_t i) {
            const TScanItem* member = (*items)[i];
            MarkCopyMade(folder + u'/' + member->GetPathInArchive(), member);
        };
        setup.archives.push_back(std::move(archive));
    }
    return std::make_shared<TZipQueue>(std::move(inner), std::move(setup));
}

int ArchiveCopyRefusal(const TScanItem* item)
{
    if (item == nullptr || item->Archive() == nullptr)
        return eCopyRefusal::None;
    switch (item->Archive()->extractionState) {
    case sArchiveRef::kCopyNoRoom:
        return eCopyRefusal::Volume;
    case sArchiveRef::kCopyOverCap:
        return eCopyRefusal::Cap;
    case sArchiveRef::kCopyOthersHold:
        return eCopyRefusal::Others;
    default:
        return eCopyRefusal::None;
    }
}

bool ArchiveCopyNameUnknown(const TScanItem* item)
{
    return item != nullptr && item->Archive() != nullptr
           && item->Archive()->extractionState == sArchiveRef::kCopyNameUnknown;
}

QString ArchiveCopyFolder(const QString& cacheFolder, const QString& archivePath, const sFileStamp& stamp)
{
    return cacheFolder + QStringLiteral("/ZIP/") + HashTextHex(archivePath, false) + u'/'
           + QStringLiteral("%1").arg(ArchiveStateHash(stamp), 16, 16, QLatin1Char('0')).toUpper();
}

QString ArchiveCopyFolderOf(const TScanContext* scan, const QString& archivePath, const sFileStamp& stamp)
{
    return ArchiveCopyFolder(CacheRoot(scan), archivePath, stamp);
}

QString HashTextHex(const QString& text, bool full)
{
    const XXH128_hash_t hash = XXH3_128bits(text.utf16(), std::size_t(text.size()) * 2);
    QString hex = QStringLiteral("%1").arg(hash.low64, 16, 16, QLatin1Char('0')).toUpper();
    if (full)
        hex += QStringLiteral("%1").arg(hash.high64, 16, 16, QLatin1Char('0')).toUpper();
    return hex;
}

QString CacheFile4Analysis(TScanItem* item, bool copy, const std::atomic<bool>* cancel, int slotWaitMs)
{
    if (item == nullptr)
        return QString();
    if (item->WpdSource() != nullptr)
        return WpdCopy(item, copy, cancel);
    if (item->Archive() != nullptr)
        return ArchiveCopy(item, copy, cancel, slotWaitMs);
    return item->GetItemPathFilename();
}

bool HasAnalysisCopy(const TScanItem* item)
{
    if (const sArchiveRef* archive = item->Archive())
        return archive->extractionState == 1;
    if (const WpdObjectRef* source = item->WpdSource())
        return source->flag == 1;
    return true;
}

bool AnalysisCopyPending(TScanItem* item)
{
    if (item == nullptr || item->Link() != nullptr)
        return false;
    if (const WpdObjectRef* source = item->WpdSource())
        return source->flag == 0;
    if (const sArchiveRef* archive = item->Archive())
        return archive->extractionState == 0
               || (archive->extractionState == 1 && CurrentSize(ArchiveCopyBase(item) + u'/' + item->GetPathInArchive()) == -1);
    return false;
}

void TScanItem::CopyThumbnailFolder(const QString& otherKeyHex) const
{
    const QString own = GetThumbnailFolder(GetKeyHex());
    const QString other = GetThumbnailFolder(otherKeyHex);
    if (own == other)
        return;
    TPathLocks alone;
    const TPathLocks::TGuard guard(CopyLocksOf(Scan(), alone), own);
    if (GetFileAttributesW(own) != INVALID_FILE_ATTRIBUTES)
        DeleteDirContent(own, true, true);
    CreateFolderPath(other, kFolderModeUser);
    CreateFolderPath(own, kFolderModeUser);
    QStringList files;
    QStringList folders;
    ListDirTree(other, &files, &folders, -1, QStringLiteral("*"));
    for (const QString& folder : folders)
        CreateFolderPath(own + folder.mid(other.size()), kFolderModeUser);
    // Each file is copied whole under a temporary name and renamed.
    for (const QString& file : files)
        CopyFileW(file, own + file.mid(other.size()), false);
}

int MakeVrxCacheVideoStripe(TScanItem* item, TBitmapEx* bitmap, std::int32_t n, std::int32_t rotation)
{
    if (item == nullptr || bitmap == nullptr)
        return 1;
    const QString path = item->GetStripePath() + QStringLiteral("/S")
                         + QStringLiteral("%1").arg(std::uint32_t(n), 8, 16, QLatin1Char('0')).toUpper()
                         + QStringLiteral(".jpg");
    if (rotation != 0) {
        TBitmapEx turned;
        turned.RotateFrom(*bitmap, rotation);
        if (turned.Width() > 0) {
            SaveBitmapAsJpeg(turned, path, kJpegQuality);
            return 0;
        }
    }
    SaveBitmapAsJpeg(*bitmap, path, kJpegQuality);
    return 0;
}

int MakeVrxCacheThumbnail(TScanItem* item, TBitmapEx* bitmap, std::int32_t rotation, std::int32_t maxWidth,
                          std::int32_t maxHeight)
{
    if (item == nullptr || bitmap == nullptr)
        return 1;
    const QString path = item->GetThumbnailPath();
    CreateFolderPath(path.left(path.lastIndexOf(u'/')), kFolderModeUser);
    const TBitmapEx* current = bitmap;
    std::unique_ptr<TBitmapEx> resized;
    const std::int32_t width = bitmap->Width();
    const std::int32_t height = bitmap->Height();
    if (maxWidth != 0 && maxHeight > 0 && (width > maxWidth || height > maxHeight)) {
        const double rw = double(width) / maxWidth;
        const double rh = double(height) / maxHeight;
        const std::int32_t w = rw > rh ? maxWidth : std::max(1, std::int32_t(width / rh));
        const std::int32_t h = rw > rh ? std::max(1, std::int32_t(height / rw)) : maxHeight;
        resized = std::make_unique<TBitmapEx>();
        StretchBitmap(*resized, *current, w, h, false);
        current = resized.get();
    }
    std::unique_ptr<TBitmapEx> turned;
    if (rotation != 0) {
        turned = std::make_unique<TBitmapEx>();
        turned->RotateFrom(*current, rotation);
        if (turned->Width() > 0)
            current = turned.get();
    }
    std::unique_ptr<TBitmapEx> checkered;
    if (item->Card() != nullptr && item->Card()->Transparent != 0 && current->bytesPerPixel == 4) {
        checkered = std::make_unique<TBitmapEx>();
        checkered->SetPixelFormat(pf32bit);
        checkered->SetAlphaFormat(afDefined);
        checkered->SetSize(current->Width(), current->Height());
        checkered->FillCheckerboard(kCheckerLight, kCheckerDark, kCheckerCell);
        AlphaBlendBitmap(*checkered, *current, -1, 0, 0, 0, -1, 0, 0, 0);
        current = checkered.get();
    }
    SaveBitmapAsJpeg(*current, path, kJpegQuality);
    return 0;
}

void InstallThumbnailWriters()
{
    sThumbnailWriters writers;
    writers.MakeThumbnail = ItemThumbnailWriter;
    writers.ItemLogText = ItemLogText;
    writers.AnalysisPath = ItemAnalysisPath;
    writers.FormatCode = ItemFormatCode;
    writers.MakeStripe = ItemStripeWriter;
    writers.StripePath = ItemStripePath;
    writers.InsertVideoFrame = ItemInsertVideoFrame;
    writers.VideoFrames = ItemVideoFrames;
    writers.CountVideoFrameFlags = ItemCountVideoFrameFlags;
    writers.AudioSubHashes = ItemAudioSubHashes;
    SetThumbnailWriters(writers);
}
