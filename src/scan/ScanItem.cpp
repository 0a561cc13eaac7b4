#include "scan/ScanItem.h"

#include <algorithm>
#include <atomic>

#include <chrono>
#include <thread>

#include <xxhash.h>

#include "dblite/DBLite.h"
#include "devices/ZipListings.h"
#include "lib/LibClassPackedDate.h"
#include "lib/LibClassStringsBank.h"
#include "lib/LibGenDateTexts.h"
#include "lib/LibGenFileSystem.h"
#include "lib/LibGenSystemFolders.h"
#include "lib/LibGenTextNormalize.h"
#include "media/IdCards.h"
#include "platform/ExceptionEx.h"
#include "platform/LogLevels.h"
#include "scan/ArchiveBatches.h"
#include "scan/GroupPool.h"
#include "scan/ScanContext.h"

// A test seam (ScanItem.h).
std::function<void(int)> gScanItemSleep = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };

namespace {

const QString kUnit = QStringLiteral("ScanItem");
constexpr std::int32_t kNormalizeCompare = kNormalizeRemoveSpaces | kNormalizeLowerCase; // 5

std::uint64_t FileTimeValue(const FILETIME& ft)
{
    return (std::uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

// The extension of a name, from its last dot, lower-cased; empty without one.
QString ExtensionOf(QStringView name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.mid(dot).toString().toLower();
}

QString WithoutExtension(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? name : name.left(dot);
}

// Where an item keeps its names: its search's bank, or one of its own for
// items made without a search.
TStringsBank& Strings(const TScanContext* scan)
{
    if (scan != nullptr)
        return scan->Strings();
    static TStringsBank loose(true);
    return loose;
}

} // namespace

// --- Construction ----------------------------------------------------------------------

TScanItem::TScanItem(sFoundFile& found, TGroopPoolDevice* devicePool, TPoolContext* pool, bool copy)
{
    KeepPool(devicePool, pool);
    if (!copy) {
        Init(devicePool, found);
        return;
    }
    WIN32_FIND_DATAW data = found.findData != nullptr ? *found.findData : WIN32_FIND_DATAW();
    sFoundFile own = found;
    own.findData = &data;
    found.wpdSource = nullptr; // passed on through the copy
    Init(devicePool, own);
}

TScanItem::TScanItem(TGroopPoolDevice* devicePool, TPoolContext* pool, const sFolderEntry& entry)
{
    KeepPool(devicePool, pool);
    InitFromEntry(devicePool, entry);
}

void TScanItem::InitFromEntry(TGroopPoolDevice* devicePool, const sFolderEntry& entry)
{
    WIN32_FIND_DATAW data{};
    sFoundFile found;
    found.folder = entry.folder;
    found.wpdSource = entry.wpdSource;
    if (entry.entry != nullptr) {
        WIN32_FILE_ATTRIBUTE_DATA attributes;
        attributes.dwFileAttributes = entry.entry->attributes;
        attributes.ftCreationTime = entry.entry->creationTime;
        attributes.ftLastAccessTime = entry.entry->lastAccessTime;
        attributes.ftLastWriteTime = entry.entry->lastWriteTime;
        attributes.nFileSizeHigh = std::uint32_t(entry.entry->size >> 32);
        attributes.nFileSizeLow = std::uint32_t(entry.entry->size);
        MakeFindData(data, attributes, reinterpret_cast<const char16_t*>(entry.entry->name.utf16()));
    }
    found.findData = &data;
    Init(devicePool, found);
}

TScanItem::~TScanItem()
{
    // The order of release: sub-hashes, display state, portable-device and
    // archive records, metadata, link, compare texts.
    sItemRare* rare = rare_.exchange(nullptr);
    if (rare != nullptr)
        rare->subHashes.reset();
    display.reset();
    if (rare != nullptr) {
        rare->wpdSource.reset();
        rare->archive.reset();
        rare->metadata.reset();
        rare->link.reset();
        rare->compareTexts.reset();
        delete rare;
    }
}

sItemRare& TScanItem::RareBlock()
{
    sItemRare* block = rare_.load(std::memory_order_acquire);
    if (block != nullptr)
        return *block;
    auto made = std::make_unique<sItemRare>();
    if (rare_.compare_exchange_strong(block, made.get(), std::memory_order_acq_rel))
        return *made.release();
    return *block; // another thread made it first
}

void TScanItem::Init(TGroopPoolDevice* pool, sFoundFile& found)
{
    devicePool = pool;
    const TScanContext* scan = Scan();
    // An item of no search (a test's) is the first of its own.
    sequence = scan != nullptr ? scan->NextItemSequence() : 1;
    SetWpdSource(std::unique_ptr<WpdObjectRef>(found.wpdSource));
    found.wpdSource = nullptr;
    if (found.archiveLength != 0) {
        auto archive = std::make_unique<sArchiveRef>();
        archive->archiveLength = found.archiveLength;
        archive->archiveKind = found.archiveByte;
        archive->source = found.archiveSource;
        SetArchive(std::move(archive));
    }
    folderSet = found.folderSet;
    SetNamesAndKey(found);
    // The card is found again from the name when it is asked for. Items
    // without one (folders) keep theirs; so do the items of the media
    // searches, which read it for every file and keep a block of rare
    // records anyway.
    if (scan != nullptr && scan->Services.cards != nullptr
        && (found.noCardFlag != 0 || PoolKind() != 0 || rare_.load(std::memory_order_acquire) != nullptr))
        SetCard(&scan->Services.cards->GetCard(found.noCardFlag != 0 ? QString() : GetExtension()));
    LoadRow(true);

    const TPoolContext* groupPool = Pool();
    if (groupPool != nullptr && scan != nullptr && groupPool->HasMetadataExtensionSet()
        && scan->Criteria.bModeMediaInModeFileX) {
        if (rowOffset == 0 && !InsertRow(false, false))
            LoadRow(true);
        // The metadata record is loaded by the metadata code once it exists.
    }
}

void TScanItem::SetNamesAndKey(const sFoundFile& found)
{
    const TScanContext* scan = Scan();
    if (scan != nullptr && scan->Criteria.bCompareTexts)
        SetCompareTexts(std::make_unique<sItemCompareTexts>());
    sItemCompareTexts* compareTexts = CompareTexts();
    folder = Strings(scan).Intern(found.folder);
    static const WIN32_FIND_DATAW kEmpty{};
    const WIN32_FIND_DATAW& data = found.findData != nullptr ? *found.findData : kEmpty;
    SetItemFilename(FindDataName(data));
    if (compareTexts)
        compareTexts->texts[sItemCompareTexts::Folder] = NormalizeString(folder.ToString(), kNormalizeCompare);
    attributes = std::uint16_t(data.dwFileAttributes);
    size = (std::uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    const bool plainFile = !Archive() && !WpdSource();
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        auto link = std::make_unique<sItemLink>();
        link->targetSize = found.linkSize;
        link->targetPath = found.linkPath;
        SetLink(std::move(link));
    }
    sItemLink* link = Link();
    writeTime = FileTimeValue(data.ftLastWriteTime);

    const std::int32_t dateType = scan != nullptr ? scan->Params.ItemDateType : 2;
    const FILETIME& date = dateType == 0   ? data.ftCreationTime
                           : dateType == 1 ? data.ftLastAccessTime
                                           : data.ftLastWriteTime;
    SetCriteriaDate(std::int64_t(FileTimeValue(date)));
    TPackedDate packed;
    FileTimeToLocalDate(date, nullptr, &packed, 0);
    day = packed.Value;

    ComputeKey();

    // The identity: a link's is its target's, read through the link.
    if (plainFile && link) {
        BY_HANDLE_FILE_INFORMATION info;
        if (GetFileInformationByPath(GetItemPathFilename(), info)) {
            SetIdentity({(std::uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow, info.dwVolumeSerialNumber, true});
            link->targetWriteTime = FileTimeValue(info.ftLastWriteTime);
        }
    } else if (plainFile && data.fileId != 0) {
        SetIdentity({data.fileId, FoldDeviceId(data.volumeId), true});
    }
}

void TScanItem::ComputeKey()
{
    QString text = GetItemPathFilename();
    // Names that differ only in case are one file only where the volume
    // compares names without case; an archive member follows its archive.
    const TScanContext* scan = Scan();
    const QString volumePath = Archive() ? GetArchivePath() : text;
    if (scan != nullptr && !WpdSource() && scan->IsCaseFoldingPath(volumePath))
        text = text.toLower();
    // A member's cache row belongs to the state of the archive it was read
    // from: the listing gives no content check, so a member of a rewritten
    // or restored archive (its size and listed time alike) is read again
    // rather than taken for what the earlier archive held.
    const sArchiveRef* archive = Archive();
    const XXH128_hash_t hash =
        archive != nullptr && archive->source != nullptr
            ? XXH3_128bits_withSeed(text.utf16(), std::size_t(text.size()) * 2, ArchiveStateHash(archive->source->stamp))
            : XXH3_128bits(text.utf16(), std::size_t(text.size()) * 2);
    row.keyLo = hash.low64;
    row.keyHi = hash.high64;
}

void TScanItem::KeepPool(const TGroopPoolDevice* devicePool, TPoolContext* pool)
{
    const TPoolContext* shown = devicePool != nullptr ? devicePool->pool : nullptr;
    if (pool == shown)
        return;
    RareBlock().pool = pool;
    own_.fetch_or(kOwnPool, std::memory_order_release);
}

TPoolContext* TScanItem::Pool() const
{
    if ((own_.load(std::memory_order_acquire) & kOwnPool) != 0)
        return rare_.load(std::memory_order_acquire)->pool;
    return devicePool != nullptr ? devicePool->pool : nullptr;
}

TScanContext* TScanItem::Scan() const
{
    const TPoolContext* pool = Pool();
    return pool != nullptr ? pool->scan : nullptr;
}

const TIdCardsExt* TScanItem::ExtCards() const
{
    const TScanContext* scan = Scan();
    return scan != nullptr ? scan->Services.cards : nullptr;
}

const ExtIdCard* TScanItem::Card() const
{
    if ((own_.load(std::memory_order_acquire) & kOwnCard) != 0)
        return rare_.load(std::memory_order_acquire)->card.load(std::memory_order_acquire);
    const TIdCardsExt* cards = ExtCards();
    return cards != nullptr ? &cards->GetCard(GetExtension()) : nullptr;
}

void TScanItem::SetCard(const ExtIdCard* card)
{
    RareBlock().card.store(card, std::memory_order_release);
    own_.fetch_or(kOwnCard, std::memory_order_release);
}

std::int64_t TScanItem::CriteriaDate() const
{
    if ((own_.load(std::memory_order_acquire) & kOwnCriteriaDate) != 0)
        return rare_.load(std::memory_order_acquire)->criteriaDate;
    return std::int64_t(writeTime);
}

void TScanItem::SetCriteriaDate(std::int64_t date)
{
    if ((own_.load(std::memory_order_acquire) & kOwnCriteriaDate) == 0 && date == std::int64_t(writeTime))
        return;
    RareBlock().criteriaDate = date;
    own_.fetch_or(kOwnCriteriaDate, std::memory_order_release);
}

std::int64_t TScanItem::Hash3() const
{
    const sItemRare* block = rare_.load(std::memory_order_acquire);
    return block != nullptr ? block->hash3 : 0;
}

void TScanItem::SetHash3(std::int64_t hash)
{
    if (hash == 0 && rare_.load(std::memory_order_acquire) == nullptr)
        return;
    RareBlock().hash3 = hash;
}

TDBLiteDesc* TScanItem::Database() const
{
    const TScanContext* scan = Scan();
    return scan != nullptr ? scan->Database() : nullptr;
}

// --- Names and paths -------------------------------------------------------------------

QString TScanItem::GetItemPathFilename() const
{
    if (name.IsEmpty())
        return folder.ToString();
    QString path;
    path.reserve(folder.Size() + 1 + name.Size());
    path.append(folder.View()).append(u'/').append(name.View());
    return path;
}

void TScanItem::SetItemFilename(QString newName)
{
    // A renamed item keeps the card its first name gave it.
    if (!name.IsNull() && (own_.load(std::memory_order_acquire) & kOwnCard) == 0 && GetExtension() != ExtensionOf(newName))
        SetCard(Card());
    name = Strings(Scan()).Intern(newName);
    if (CompareTexts()) {
        CompareTexts()->texts[sItemCompareTexts::Name] = NormalizeString(newName, kNormalizeCompare);
        CompareTexts()->texts[sItemCompareTexts::NameNoExt] =
            NormalizeString(WithoutExtension(newName), kNormalizeCompare);
        const qsizetype dot = newName.lastIndexOf(u'.');
        CompareTexts()->texts[sItemCompareTexts::Ext] =
            NormalizeString(dot < 0 ? QString() : newName.mid(dot), kNormalizeCompare);
    }
}

QString TScanItem::GetExtension() const
{
    return ExtensionOf(name.View());
}

QString TScanItem::GetSafeFileName() const
{
    return ReplaceInvalidFileNameChars(name.ToString(), u'%', false);
}

QString TScanItem::ToText(int form) const
{
    const QString path = GetItemPathFilename();
    switch (form) {
    case 1:
        return path + QStringLiteral("\tSize=") + QString::number(qulonglong(size));
    case 2:
        return QStringLiteral("[Filename=\"") + path + QStringLiteral("\"\tHash=0x") + GetKeyHex()
               + QStringLiteral("\tSize=") + QString::number(qulonglong(size)) + u']';
    default:
        return path;
    }
}

QString TScanItem::GetKeyHex() const
{
    return UInt128ToHex(&row.keyLo);
}

QString TScanItem::GetArchivePath() const
{
    if (!Archive() || folder.IsNull())
        return QString();
    return folder.View().left(Archive()->archiveLength).toString();
}

QString TScanItem::GetPathInArchive() const
{
    const QString n = name.ToString();
    if (!Archive() || folder.IsNull())
        return n;
    const QString inner = folder.View().mid(Archive()->archiveLength + 1).toString();
    return inner.isEmpty() ? n : inner + u'/' + n;
}

QString TScanItem::GetDisplayPath() const
{
    if (!WpdSource())
        return GetItemPathFilename();
    TWpdDevice* device = FindWpdDevice();
    return device != nullptr ? device->GetWpdDisplayPath(GetItemPathFilename()) : QString();
}

// --- Predicates ------------------------------------------------------------------------

TWpdDevice* TScanItem::FindWpdDevice() const
{
    const TScanContext* scan = Scan();
    TWpd* wpd = WpdSource() && scan != nullptr ? scan->Wpd() : nullptr;
    return wpd != nullptr ? wpd->FindDevice(WpdSource()->deviceName) : nullptr;
}

std::int64_t TScanItem::KnownWriteTime() const
{
    return row.times != 0 ? RowWriteTime() : ContentWriteTime();
}

sFileLook TScanItem::FileLook() const
{
    sFileLook look;
    look.path = GetItemPathFilename();
    if (const WpdObjectRef* source = WpdSource()) {
        look.portable = true;
        look.object = *source;
        look.device = FindWpdDevice();
    } else if (Archive() != nullptr) {
        look.member = true;
        look.archivePath = GetArchivePath();
        look.innerPath = GetPathInArchive();
    }
    look.link = Link() != nullptr;
    look.writeTime = KnownWriteTime();
    return look;
}

bool TScanItem::FileExists(const sFileLook& look, TZipListings& listings)
{
    if (look.portable) {
        TWpdDevice* device = look.device;
        if (device == nullptr)
            return false;
        if (device->Open() < 0)
            throw ExceptionEx(kUnit, __LINE__, QStringLiteral("FileExists"), QStringLiteral("WPD open error"),
                              eLogLevel::Error, QStringLiteral("Device=") + look.object.deviceName, -1);
        TWpdObject object(device, look.object.objectId, look.object.objectPath);
        const int opened = object.Open(nullptr);
        if (opened < 0)
            throw ExceptionEx(kUnit, __LINE__, QStringLiteral("FileExists"), QStringLiteral("WPD open error"),
                              eLogLevel::Error, QStringLiteral("Device=") + look.object.deviceName, opened);
        return object.iObjectSize != -1;
    }
    if (look.member)
        return listings.FindEntry(look.archivePath, look.innerPath) != nullptr;
    BY_HANDLE_FILE_INFORMATION info;
    return GetFileInformationByPath(look.path, info);
}

bool TScanItem::IsUnmodified(const sFileLook& look, TZipListings& listings)
{
    if (look.portable) {
        TWpdDevice* device = look.device;
        if (device == nullptr || device->Open() < 0)
            return false;
        TWpdObject object(device, look.object.objectId, look.object.objectPath);
        if (object.Open(nullptr) < 0)
            return false;
        return std::int64_t(object.ftDateModified) == look.writeTime;
    }
    if (look.member) {
        const TZipEntry* entry = listings.FindEntry(look.archivePath, look.innerPath);
        if (entry == nullptr)
            return false;
        return entry->modified == 0 || std::int64_t(entry->modified) == look.writeTime;
    }
    // A link's row describes its target: its time is read through the link.
    if (look.link) {
        BY_HANDLE_FILE_INFORMATION info;
        if (!GetFileInformationByPath(look.path, info))
            return false;
        return std::int64_t(FileTimeValue(info.ftLastWriteTime)) == look.writeTime;
    }
    FILETIME lastWrite;
    if (GetFileInfos(look.path, nullptr, nullptr, nullptr, &lastWrite, nullptr, nullptr) < 0)
        return false;
    return std::int64_t(FileTimeValue(lastWrite)) == look.writeTime;
}

TZipListings TScanItem::OwnListings() const
{
    const TScanContext* scan = Scan();
    return TZipListings(scan != nullptr ? scan->Services.zipFactory : TZipFactory());
}

bool TScanItem::FileExists() const
{
    TZipListings listings = OwnListings();
    return FileExists(FileLook(), listings);
}

bool TScanItem::IsUnmodified() const
{
    TZipListings listings = OwnListings();
    return IsUnmodified(FileLook(), listings);
}

void TScanItem::SetLinkTarget(const QString& targetPath)
{
    // The row still describes the file it was made for.
    const std::int64_t rowSize = RowSize();
    const std::int64_t rowWriteTime = RowWriteTime();
    attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
    size = 0;
    if (!Link())
        SetLink(std::make_unique<sItemLink>());
    Link()->targetPath = targetPath;
    FILETIME lastWrite;
    const std::int64_t targetSize = GetFileInfos(targetPath, nullptr, nullptr, nullptr, &lastWrite, nullptr, nullptr);
    Link()->targetSize = std::uint64_t(targetSize);
    Link()->targetWriteTime = targetSize >= 0 ? FileTimeValue(lastWrite) : 0;
    SetRowTimes(rowSize, rowWriteTime);
}

bool TScanItem::IsSystem() const
{
    if ((attributes & FILE_ATTRIBUTE_SYSTEM) != 0)
        return true;
    return !folder.IsNull() && IsSystemFolder(folder.ToString());
}

sItemDisplay* TScanItem::CreateDisplay(bool compare)
{
    display = MakeDisplay(compare);
    return display.get();
}

std::unique_ptr<sItemDisplay> TScanItem::MakeDisplay(bool compare) const
{
    auto made = std::make_unique<sItemDisplay>();
    made->comparePercent = std::uint8_t(compare ? ComparePercent() : 100);
    return made;
}

std::int32_t TScanItem::ComparePercent() const
{
    const TPoolContext* pool = Pool();
    if (pool == nullptr)
        return 100;
    const std::int64_t s = std::int64_t(size);
    std::int32_t percent = 100;
    if (s >= std::int64_t(pool->fileSizeThreshold2))
        percent = pool->coverage2;
    else if (s >= std::int64_t(pool->fileSizeThreshold1))
        percent = pool->coverage1;
    if (percent != 100) {
        const QString& list = pool->coverageExtensions;
        const QString ext = GetExtension();
        const bool listed = !ext.isEmpty() && list.contains(ext);
        if (list.startsWith(u'-'))
            percent = listed ? 100 : percent;
        else if (list.startsWith(u'+'))
            percent = listed ? percent : 100;
        else
            percent = 100;
    }
    return std::clamp(percent, 1, 100);
}

std::int64_t TScanItem::ContentSize() const
{
    const sItemLink* link = Link();
    return link ? std::int64_t(link->targetSize) : std::int64_t(size);
}

std::int64_t TScanItem::ContentWriteTime() const
{
    const sItemLink* link = Link();
    return link && link->targetWriteTime != 0 ? std::int64_t(link->targetWriteTime) : std::int64_t(writeTime);
}
