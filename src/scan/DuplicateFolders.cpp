#include "scan/DuplicateFolders.h"

#include <algorithm>
#include <exception>
#include <unordered_map>

#include <xxhash.h>

#include "lib/LibGenPaths.h"
#include "lib/LibSpec.h"
#include "platform/ExceptionEx.h"
#include "platform/LogLevels.h"
#include "platform/WinError.h"
#include "platform/WinHeap.h"
#include "scan/ContentHash.h"
#include "scan/GroupItems.h"
#include "scan/GroupPool.h"
#include "scan/ScanContext.h"

namespace {

const QString kUnit = QStringLiteral("Scan2");
constexpr std::size_t kFirstHashCapacity = 1024;
constexpr qsizetype kMaxEntryName = MAX_PATH;

// The folder that holds the path, "" for a folder of the root (so that
// folder + "/" + name gives the path back).
QString ParentOf(const QString& path)
{
    const qsizetype separator = path.lastIndexOf(u'/');
    return separator <= 0 ? QString() : path.left(separator);
}

void CopyEntry(sEntryInfo& target, const WIN32_FIND_DATAW& entry)
{
    target.size = FindDataSize(entry);
    target.creationTime = entry.ftCreationTime;
    target.lastAccessTime = entry.ftLastAccessTime;
    target.lastWriteTime = entry.ftLastWriteTime;
    target.attributes = entry.dwFileAttributes;
}

template <typename T>
T* At(const TPtrArray& array, std::int32_t index)
{
    return static_cast<T*>(array.items[index]);
}

} // namespace

TDuplicateFolders::TDuplicateFolders(TScanContext* scan, IFolderSearchOwner* owner, bool fastMode)
    : scan_(scan)
    , owner_(owner)
    , fastMode_(fastMode)
    , heap_(std::make_unique<TPrivateHeap>())
    , hashBuffer_(kFirstHashCapacity)
    , prepared_(fastMode)
{
}

TDuplicateFolders::~TDuplicateFolders()
{
    // Groups never handed over belong to nobody else.
    for (TGroupItems* group : results_)
        delete group;
    results_.clear();
    Clear();
}

void TDuplicateFolders::Log(int line, const QString& function, const QString& description, int level,
                            const QString& details, int code) const
{
    ScanLog(scan_, kUnit, line, function, description, level, details, code);
}

bool TDuplicateFolders::Cancelled() const
{
    return cancel_ != nullptr && cancel_->load(std::memory_order_relaxed);
}

// --- Recording --------------------------------------------------------------------------

SFolder* TDuplicateFolders::AddFolder(const QString& path, const WIN32_FIND_DATAW& entry, std::int16_t level,
                                      bool wpd)
{
    auto* folder = new SFolder;
    CopyEntry(folder->entry, entry);
    // The folder's name is the last component of its path, taken when its
    // item is made.
    folder->entry.size = 0;
    folder->path = path;
    folder->level = level;
    folder->flags = wpd ? eFolderFlag::Wpd : 0;
    std::lock_guard<std::mutex> guard(lock_);
    folders_.push_back(folder);
    return folder;
}

bool TDuplicateFolders::Append(TPtrArray& array, void* pointer)
{
    const std::int32_t capacity = TPtrArray::NextCapacity(array.count + 1);
    if (capacity < 0 || (capacity > 0 && !array.Reserve(heap_.get(), capacity)))
        return false;
    array.items[array.count++] = pointer;
    return true;
}

void TDuplicateFolders::AddSubFolder(SFolder* parent, SFolder* child)
{
    std::lock_guard<std::mutex> guard(lock_);
    // A sub-folder that cannot be listed would leave the parent's content
    // short: the parent never counts as a duplicate then.
    if (!Append(parent->subFolders, child)) {
        parent->flags |= eFolderFlag::Failed;
        return;
    }
    parent->flags |= child->flags & eFolderFlag::Incomplete;
    parent->entry.size += child->entry.size;
}

void TDuplicateFolders::MarkIncomplete(SFolder* folder)
{
    std::lock_guard<std::mutex> guard(lock_);
    folder->flags |= eFolderFlag::Incomplete;
}

void TDuplicateFolders::AddFile(SFolder* folder, const WIN32_FIND_DATAW& entry, WpdObjectRef* wpdSource)
{
    std::lock_guard<std::mutex> guard(lock_);
    AddFileLocked(folder, entry, wpdSource);
}

void TDuplicateFolders::AddFileLocked(SFolder* folder, const WIN32_FIND_DATAW& entry, WpdObjectRef* wpdSource)
{
    const std::uint64_t size = FindDataSize(entry);
    // Empty files are no content; links, FIFOs and devices list as empty.
    if (size == 0) {
        delete wpdSource;
        return;
    }
    auto* file = new sFolderFile;
    CopyEntry(file->entry, entry);
    file->entry.name = FindDataName(entry);
    file->wpdSource = wpdSource;
    if (!Append(folder->files, file)) {
        delete file->wpdSource;
        delete file;
        folder->flags |= eFolderFlag::Failed;
        return;
    }
    folder->entry.size += size;
}

bool TDuplicateFolders::RemoveFolderIfEmpty(SFolder* folder)
{
    if (folder == nullptr)
        return false;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (folder->subFolders.count != 0 || folder->files.count != 0)
            return false;
        // The record is usually the last one made.
        const auto found = std::find(folders_.rbegin(), folders_.rend(), folder);
        if (found != folders_.rend())
            folders_.erase(std::next(found).base());
    }
    FreeFolder(folder);
    return true;
}

void TDuplicateFolders::FreeFolder(SFolder* folder)
{
    // The arrays' blocks go with the private heap.
    for (std::int32_t i = 0; i < folder->files.count; ++i) {
        sFolderFile* file = At<sFolderFile>(folder->files, i);
        delete file->item;
        delete file->wpdSource;
        delete file;
    }
    delete folder;
}

// --- The normal-mode walk ---------------------------------------------------------------

void TDuplicateFolders::ScanFolders(const QStringList& folders, const std::atomic<bool>* cancel)
{
    cancel_ = cancel;
    startTick_ = scan_->Now();
    walked_.clear();
    WIN32_FIND_DATAW entry;
    for (const QString& given : folders) {
        if (Cancelled())
            return;
        if (IsWpdPath(given))
            continue;
        const QString path = WithoutFinalDelimiter(given);
        WIN32_FILE_ATTRIBUTE_DATA attributes;
        if (!GetFileAttributesExW(path, attributes))
            attributes = WIN32_FILE_ATTRIBUTE_DATA();
        attributes.nFileSizeHigh = 0;
        attributes.nFileSizeLow = 0;
        const QString name = ExtractLastPathName(path);
        MakeFindData(entry, attributes, reinterpret_cast<const char16_t*>(name.utf16()));
        bool whole = true;
        MakeSFolders(path, entry, 0, whole);
    }
    // The walked folders are needed no more.
    walked_ = {};
    prepared_ = !Cancelled();
}

SFolder* TDuplicateFolders::MakeSFolders(const QString& path, const WIN32_FIND_DATAW& entry, std::int16_t level,
                                         bool& whole)
{
    ++foldersEnumerated_;
    // What the walk leaves out is not part of the parent's content.
    whole = false;
    if (IsSkippedFolder(path) || (level > 0 && owner_->LeftOutFolders().contains(path)))
        return nullptr;
    // A folder is walked once, known by its device and inode: a link loop or
    // a bind mount would walk it again, and a loop would never end.
    std::uint64_t volumeId = entry.volumeId;
    std::uint64_t fileId = entry.fileId;
    if (level == 0 || fileId == 0 || (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        if (!GetFileIdentity(path, volumeId, fileId)) {
            volumeId = 0;
            fileId = 0;
        }
    }
    if (fileId != 0 && !walked_.emplace(volumeId, fileId).second)
        return nullptr;

    TFindFile find;
    WIN32_FIND_DATAW child;
    if (!find.First(JoinWithSeparator(path, QStringLiteral("*"), PathDelim), child)) {
        const int error = GetLastError();
        // An empty folder lists nothing; that is no failure.
        if (error != ERROR_FILE_NOT_FOUND) {
            Log(__LINE__, QStringLiteral("MakeSFolders"), QStringLiteral("FindFirstFileEx Failed!"), eLogLevel::Warning,
                path, error);
            return nullptr;
        }
        whole = true;
        return nullptr;
    }
    SFolder* own = AddFolder(path, entry, level, false);
    const bool followJunctions = scan_->Params.FollowJunctionPoints;
    do {
        if ((child.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            // A folder on another volume is a mount point: a junction. Its
            // content is the folder's own, unlike a link's.
            const bool mounted = child.volumeId != volumeId && fileId != 0 && child.fileId != 0
                                 && (child.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
            if (mounted)
                child.dwFileAttributes |= FILE_ATTRIBUTE_REPARSE_POINT;
            if (followJunctions || (child.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
                const QString name = FindDataName(child);
                bool subWhole = true;
                if (SFolder* sub = MakeSFolders(JoinWithSeparator(path, name, PathDelim), child,
                                                std::int16_t(level + 1), subWhole))
                    AddSubFolder(own, sub);
                if (!subWhole)
                    MarkIncomplete(own);
            } else if (mounted) {
                MarkIncomplete(own);
            }
        } else {
            AddFile(own, child);
        }
        if (Cancelled()) {
            find.Close();
            return nullptr;
        }
    } while (find.Next(child));
    find.Close();
    whole = (own->flags & eFolderFlag::Incomplete) == 0;
    return RemoveFolderIfEmpty(own) ? nullptr : own;
}

// --- Hashes of the listings -------------------------------------------------------------

std::uint64_t TDuplicateFolders::HashListing(const SFolder* folder, eListing kind)
{
    const std::int32_t subFolders = folder->subFolders.count;
    const std::size_t n = std::size_t(subFolders) + std::size_t(folder->files.count);
    if (n > hashBuffer_.size())
        hashBuffer_.assign(n + n / 2, 0);
    std::uint64_t* values = hashBuffer_.data();
    for (std::int32_t i = 0; i < subFolders; ++i) {
        const SFolder* sub = At<SFolder>(folder->subFolders, i);
        values[i] = kind == eListing::Sizes ? sub->sizeHash : kind == eListing::Crc1 ? sub->crc1 : sub->crc2;
    }
    for (std::int32_t i = 0; i < folder->files.count; ++i) {
        const sFolderFile* file = At<sFolderFile>(folder->files, i);
        std::uint64_t value = 0;
        if (kind == eListing::Sizes)
            value = file->entry.size;
        else if (file->item != nullptr)
            value = std::uint64_t(kind == eListing::Crc1 ? file->item->row.hash1 : file->item->row.hash2);
        values[std::size_t(subFolders) + std::size_t(i)] = value;
    }
    std::sort(values, values + n);
    return XXH3_64bits(values, n * sizeof(std::uint64_t));
}

void TDuplicateFolders::CalculateCRC1(SFolder* folder)
{
    CalculateCRC(folder, 1);
}

void TDuplicateFolders::CalculateCRC2(SFolder* folder)
{
    CalculateCRC(folder, 2);
}

void TDuplicateFolders::CalculateCRC(SFolder* folder, int level)
{
    const std::uint8_t done = level == 1 ? eFolderFlag::Crc1 : eFolderFlag::Crc2;
    if (level == 2 && (folder->flags & eFolderFlag::Failed) != 0)
        return;
    const QString function = level == 1 ? QStringLiteral("CalculateCRC1") : QStringLiteral("CalculateCRC2");
    for (std::int32_t i = 0; i < folder->subFolders.count; ++i) {
        SFolder* sub = At<SFolder>(folder->subFolders, i);
        if ((sub->flags & done) == 0)
            CalculateCRC(sub, level);
        // Also when the sub-folder was computed earlier, by itself: its
        // listing holds no value for the file that failed.
        if ((sub->flags & eFolderFlag::Failed) != 0)
            folder->flags |= eFolderFlag::Failed;
    }
    for (std::int32_t i = 0; i < folder->files.count; ++i) {
        sFolderFile* file = At<sFolderFile>(folder->files, i);
        try {
            if (file->item == nullptr) {
                sFolderEntry entry;
                entry.folder = folder->path;
                entry.entry = &file->entry;
                entry.wpdSource = file->wpdSource;
                file->wpdSource = nullptr; // the item takes it over
                file->item = new TScanItem(devicePool_, pool_, entry);
            }
            if (!ContentLevelKnown(file->item, level, 100))
                RetreiveData(file->item, level, 100, cancel_);
            // A level that was not made (cancelled) is no value to list.
            if (!ContentLevelKnown(file->item, level, 100))
                folder->flags |= eFolderFlag::Failed;
        } catch (const ExceptionEx& e) {
            scan_->Log(e);
            folder->flags |= eFolderFlag::Failed;
        } catch (const std::exception& e) {
            scan_->Log(kUnit, __LINE__, function, e, eLogLevel::Error);
            folder->flags |= eFolderFlag::Failed;
        } catch (...) {
            Log(__LINE__, function, QStringLiteral("Exception ..."), eLogLevel::Error);
            folder->flags |= eFolderFlag::Failed;
        }
    }
    if (level == 1)
        folder->crc1 = HashListing(folder, eListing::Crc1);
    else
        folder->crc2 = HashListing(folder, eListing::Crc2);
    folder->flags |= done;
}

// --- The search ---------------------------------------------------------------------------

void TDuplicateFolders::BuildIndex()
{
    notWalkedWhole_ = 0;
    // From the last record to the first: every sub-folder comes before its
    // parent, whose sizes listing holds the sub-folder's hash.
    for (auto it = folders_.rbegin(); it != folders_.rend(); ++it) {
        SFolder* folder = *it;
        folder->sizeHash = HashListing(folder, eListing::Sizes);
        // A folder the walk did not take whole is no one's duplicate.
        if ((folder->flags & eFolderFlag::Incomplete) != 0) {
            ++notWalkedWhole_;
            continue;
        }
        if (folder->entry.size == 0)
            continue;
        TPtrArray& entry = sizeIndex_.try_emplace(folder->sizeHash, TPtrArray{0, nullptr}).first->second;
        // Without memory for it, the folder is left out of the comparison.
        Append(entry, folder);
    }
    indexed_ = true;
    indexEntries_ = std::int32_t(std::min<std::size_t>(sizeIndex_.size(), 0x7FFFFFFF));
}

void TDuplicateFolders::Search(TGroupPool* pool, std::function<void()> pausePoint, const std::atomic<bool>* cancel)
{
    pool_ = pool;
    pausePoint_ = std::move(pausePoint);
    cancel_ = cancel;
    if (pool->devicePools.empty())
        pool->AddDevicePool(QString(), 1, false);
    devicePool_ = pool->devicePools.front().get();
    if (startTick_ == 0)
        startTick_ = scan_->Now();
    if (!indexed_)
        BuildIndex();

    const auto crc1 = [this](SFolder* folder) {
        if ((folder->flags & eFolderFlag::Crc1) == 0)
            CalculateCRC1(folder);
        return (folder->flags & eFolderFlag::Failed) == 0;
    };
    const auto crc2 = [this](SFolder* folder) {
        if ((folder->flags & eFolderFlag::Crc2) == 0)
            CalculateCRC2(folder);
        return (folder->flags & eFolderFlag::Failed) == 0;
    };
    const auto grouped = [](const SFolder* folder) { return (folder->flags & eFolderFlag::Grouped) != 0; };

    // The sets of duplicates; the folders' items are made for the sets that
    // remain once the nested ones are gone.
    std::vector<std::vector<SFolder*>> sets;
    for (auto& [hash, entry] : sizeIndex_) {
        (void)hash;
        if (Cancelled())
            break;
        ++setsExamined_;
        if (entry.count < 2)
            continue;
        if (pausePoint_)
            pausePoint_();
        for (std::int32_t i = 0; i + 1 < entry.count && !Cancelled(); ++i) {
            SFolder* a = At<SFolder>(entry, i);
            if (grouped(a) || !crc1(a))
                continue;
            std::vector<SFolder*>* current = nullptr;
            for (std::int32_t j = i + 1; j < entry.count; ++j) {
                if (Cancelled())
                    break;
                SFolder* b = At<SFolder>(entry, j);
                if (grouped(b) || !crc1(b) || a->crc1 != b->crc1)
                    continue;
                if (!crc2(a))
                    break;
                if (!crc2(b) || a->crc2 != b->crc2)
                    continue;
                if (current == nullptr) {
                    a->flags |= eFolderFlag::Grouped;
                    current = &sets.emplace_back(std::vector<SFolder*>{a});
                }
                b->flags |= eFolderFlag::Grouped;
                current->push_back(b);
            }
        }
    }
    if (!Cancelled())
        RemoveNestedGroups(sets);

    std::uint64_t duplicates = 0;
    std::uint64_t volume = 0;
    if (!Cancelled()) {
        for (const std::vector<SFolder*>& set : sets) {
            std::vector<TScanItem*> items;
            for (SFolder* folder : set)
                items.push_back(folder->item != nullptr ? folder->item : CreateFolderItem(folder));
            auto* group = new TGroupItems(pool_, 2, items[1], items[0]);
            for (std::size_t k = 2; k < items.size(); ++k)
                group->AddItem(items[k]);
            results_.push_back(group);
            duplicates += std::uint64_t(group->Count() - 1);
            // Every folder of a group just made is shown: the volume of its
            // duplicates is that of every folder but the first.
            for (std::size_t k = 1; k < items.size(); ++k)
                volume += items[k]->size;
        }
    }
    endTick_ = scan_->Now();
    // Say so: a pair of folders left out this way may be a real pair of
    // duplicates.
    Log(__LINE__, QStringLiteral("Search"), QStringLiteral("Folders left out"), eLogLevel::Info,
        QStringLiteral("Not walked whole (a hidden sub-folder not walked, one that could not be listed, a mounted "
                       "volume not entered): ") +
            QString::number(notWalkedWhole_));
    std::lock_guard<std::mutex> guard(statsLock_);
    stats_.notWalkedWhole = notWalkedWhole_;
    stats_.folders = folders_.size();
    stats_.groups = results_.size();
    stats_.duplicateFolders = duplicates;
    stats_.volume = volume;
    stats_.duration = endTick_ > startTick_ ? endTick_ - startTick_ : 0;
}

void TDuplicateFolders::RemoveNestedGroups(std::vector<std::vector<SFolder*>>& sets)
{
    // A set goes when every folder of it lies strictly inside a folder of one
    // other set that stays. Each folder is in one set at most.
    struct sPlace
    {
        std::size_t set;
        std::int16_t level;
    };
    std::unordered_map<QString, sPlace> where;
    for (std::size_t s = 0; s < sets.size(); ++s)
        for (const SFolder* folder : sets[s])
            where.emplace(folder->path, sPlace{s, folder->level});
    std::vector<char> removed(sets.size(), 0);
    // Whether the folder lies strictly inside a folder of the set; the
    // separator is "/" and the comparison exact.
    const auto inside = [&](const SFolder* folder, std::size_t set) {
        QString path = folder->path;
        for (;;) {
            const qsizetype separator = path.lastIndexOf(u'/');
            if (separator < 0 || path == u"/")
                return false;
            path = separator == 0 ? QStringLiteral("/") : path.left(separator);
            const auto found = where.find(path);
            if (found != where.end() && found->second.set == set && found->second.level < folder->level)
                return true;
        }
    };
    for (std::size_t x = 0; x < sets.size(); ++x) {
        if (Cancelled())
            return;
        const SFolder* first = sets[x].front();
        // The candidates: the sets that hold a folder above the first one.
        QString path = first->path;
        for (;;) {
            const qsizetype separator = path.lastIndexOf(u'/');
            if (separator < 0 || path == u"/")
                break;
            path = separator == 0 ? QStringLiteral("/") : path.left(separator);
            const auto found = where.find(path);
            if (found == where.end())
                continue;
            const std::size_t y = found->second.set;
            if (y == x || removed[y] || found->second.level >= first->level)
                continue;
            if (std::all_of(sets[x].begin() + 1, sets[x].end(), [&](const SFolder* f) { return inside(f, y); })) {
                removed[x] = 1;
                break;
            }
        }
    }
    std::size_t kept = 0;
    for (std::size_t s = 0; s < sets.size(); ++s) {
        if (removed[s])
            continue;
        if (kept != s)
            sets[kept] = std::move(sets[s]);
        ++kept;
    }
    sets.resize(kept);
}

TScanItem* TDuplicateFolders::CreateFolderItem(SFolder* folder)
{
    WIN32_FILE_ATTRIBUTE_DATA attributes;
    attributes.dwFileAttributes = folder->entry.attributes;
    attributes.ftCreationTime = folder->entry.creationTime;
    attributes.ftLastAccessTime = folder->entry.lastAccessTime;
    attributes.ftLastWriteTime = folder->entry.lastWriteTime;
    const std::uint64_t size =
        (folder->entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? 0 : folder->entry.size;
    attributes.nFileSizeHigh = std::uint32_t(size >> 32);
    attributes.nFileSizeLow = std::uint32_t(size);
    WIN32_FIND_DATAW data;
    const QString name = ExtractLastPathName(folder->path).left(kMaxEntryName);
    MakeFindData(data, attributes, reinterpret_cast<const char16_t*>(name.utf16()));
    sFoundFile found;
    found.folder = ParentOf(folder->path);
    found.findData = &data;
    found.noCardFlag = 1;
    // A device folder's item is the folder object behind its path.
    if ((folder->flags & eFolderFlag::Wpd) != 0) {
        TWpd* wpd = scan_->Wpd();
        TWpdDevice* device = wpd != nullptr ? wpd->FindDevice(ExtractWpdDeviceName(folder->path)) : nullptr;
        if (device != nullptr && device->Open() == 0) {
            auto source = std::make_unique<WpdObjectRef>();
            device->DetermineWpdObject(*source, folder->path);
            if (!source->objectId.isEmpty())
                found.wpdSource = source.release();
        }
    }
    std::lock_guard<std::mutex> guard(devicePool_->lock);
    folder->item = devicePool_->AddNewItem(found, false);
    return folder->item;
}

void TDuplicateFolders::Run(TGroupPool& pool, const std::atomic<bool>* cancel, std::function<void()> pausePoint)
{
    cancel_ = cancel;
    if (!prepared_)
        ScanFolders(owner_->Folders(), cancel);
    if (!Cancelled())
        Search(&pool, std::move(pausePoint), cancel);
    std::vector<TGroupItems*> results = std::move(results_);
    results_.clear();
    if (!Cancelled()) {
        // The worker goes on at once: the main thread takes the groups when
        // it comes to them.
        scan_->QueueToMainThread([this, results] { DeliverResults(results); });
    } else {
        // Groups made just before a stop are not shown; their items forget them.
        for (TGroupItems* group : results) {
            for (TScanItem* item : group->items)
                item->display.reset();
            delete group;
        }
    }
    Clear();
}

void TDuplicateFolders::DeliverResults(const std::vector<TGroupItems*>& results)
{
    delivered_ = true;
    owner_->AddFolderGroups(results);
}

void TDuplicateFolders::Clear()
{
    std::lock_guard<std::mutex> guard(lock_);
    sizeIndex_.clear();
    for (SFolder* folder : folders_)
        FreeFolder(folder);
    folders_.clear();
    folders_.shrink_to_fit();
    walked_.clear();
    hashBuffer_.clear();
    hashBuffer_.shrink_to_fit();
    hashBuffer_.resize(kFirstHashCapacity);
    heap_ = std::make_unique<TPrivateHeap>();
    results_.clear();
    indexed_ = false;
    // Whatever was recorded is gone: a search that runs again (after a
    // stop) walks the folders itself.
    prepared_ = false;
    startTick_ = 0;
    indexEntries_ = 0;
    setsExamined_ = 0;
    foldersEnumerated_ = 0;
}

// --- What the windows read ----------------------------------------------------------------

void TDuplicateFolders::GetProgress(std::int32_t& done, std::int32_t& total) const
{
    if (fastMode_) {
        total = indexEntries_;
        done = setsExamined_;
    } else {
        total = 2 * owner_->FoldersFound();
        const std::int32_t examined = setsExamined_;
        done = examined != 0 ? examined + total - indexEntries_ : std::int32_t(foldersEnumerated_);
    }
    if (std::uint32_t(done) > std::uint32_t(total))
        done = total;
}

sDuplicateFoldersStats TDuplicateFolders::Stats() const
{
    std::lock_guard<std::mutex> guard(statsLock_);
    return stats_;
}
