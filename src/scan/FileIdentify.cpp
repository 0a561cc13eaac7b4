#include "scan/FileIdentify.h"

#include <exception>

#include "dblite/DBLiteDesc.h"
#include "lib/LibClassWildcards.h"
#include "lib/LibGenFileSystem.h"
#include "lib/LibGenPaths.h"
#include "lib/LibGenSizeTexts.h"
#include "lib/LibGenSystemFolders.h"
#include "lib/LibSpec.h"
#include "platform/ExceptionEx.h"
#include "platform/FileSystem.h"
#include "platform/FolderFacts.h"
#include "platform/LogLevels.h"
#include "platform/LogSink.h"
#include "platform/ShareMounts.h"
#include "platform/ThreadPriority.h"
#include "platform/WinError.h"
#include "scan/ArchiveBatches.h"
#include "scan/DuplicateFolders.h"
#include "scan/FolderPrefetch.h"
#include "scan/GroupPool.h"
#include "scan/ScanItem.h"

namespace {

const QString kUnit = QStringLiteral("PrepareGroupPool");
constexpr std::uint64_t kReportInterval = 20; // ms between two position reports of a thread
constexpr qsizetype kMaxEntryName = MAX_PATH - 1;
// The folders read ahead of the walk: two helpers, folders of at most 4,096
// entries, read and not yet walked up to what 16 such folders hold (under
// ten megabytes in all), which a tree of small folders fills with hundreds.
// A folder the walk reads itself is read whole up to 16,384 entries, a
// larger one entry by entry.
constexpr int kPrefetchHelpers = 2;
constexpr std::size_t kPrefetchWindow = 16;
constexpr std::size_t kPrefetchEntries = 4096;
constexpr std::size_t kWalkEntries = 16384;

QString JoinPath(const QString& folder, const QString& name)
{
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

bool IsVerboseLogged(const TScanContext* scan)
{
    return scan != nullptr ? scan->LogWants(eLogLevel::Verbose) : LogWants(eLogLevel::Verbose);
}

// The sub-folders of a folder read whole that its walk enters for sure, in
// its order, with the paths it gives them: no link, no mounted volume, no
// hidden folder left out, no folder skipped.
std::vector<QString> SubFoldersWalked(const QString& folder, const std::vector<sFolderEntryFacts>& entries,
                                      std::uint64_t volumeId, std::uint64_t fileId, bool hiddenFolders)
{
    std::vector<QString> folders;
    for (const sFolderEntryFacts& entry : entries) {
        const std::uint32_t attributes = entry.attributes.dwFileAttributes;
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
            continue;
        if (fileId == 0 || entry.fileId == 0 || entry.volumeId != volumeId)
            continue;
        if (!hiddenFolders && (attributes & FILE_ATTRIBUTE_HIDDEN) != 0)
            continue;
        QString path = JoinPath(folder, entry.name);
        if (!IsSkippedFolder(path))
            folders.push_back(std::move(path));
    }
    return folders;
}

} // namespace

// --- The thread ------------------------------------------------------------------------

TDevicePathsTh::TDevicePathsTh(std::int32_t deviceIndex, TScanContext* scan, TFileIdentification* window)
    : TThreadPause(true, true)
    , deviceIndex(deviceIndex)
    , scan_(scan)
    , window_(window)
{
    const sScanParams& params = window_->params;
    nameWildcards_ = std::make_unique<TDosWidecards>(
        params.FilterFileName != 0 ? params.FileNameMasks : QStringLiteral("*.*"), QStringLiteral("|"));
    pathMatcher_ = TDosWidecards::CreateMatchAll();
}

TDevicePathsTh::~TDevicePathsTh() = default;

TLeftOutCounts TDevicePathsTh::LeftOut() const
{
    TLeftOutCounts counts{};
    for (std::size_t i = 0; i < counts.size(); ++i)
        counts[i] = leftOut_[i].load(std::memory_order_relaxed);
    return counts;
}

bool TDevicePathsTh::WalkVerbose() const
{
    return IsVerboseLogged(scan_);
}

void TDevicePathsTh::PausePoint()
{
    if (state_.load() == 1) {
        state_.store(2);
        PauseManual();
    }
}

void TDevicePathsTh::Execute()
{
    SetCurrentThreadPriority(eThreadPriority::Lowest);
    reportDeadline_ = TickCount64() + kReportInterval;
    const std::uint64_t start = TickCount64();
    try {
        Run();
    } catch (const ExceptionEx& e) {
        ScanLog(scan_, e);
    } catch (const std::exception& e) {
        ScanLog(scan_, kUnit, __LINE__, QStringLiteral("Execute"), e, eLogLevel::Error);
    }
    const std::uint64_t seconds = (TickCount64() - start) / 1000;
    QString details = QString::number(FilesSeen()) + QStringLiteral(" files found.") + QString::number(FoldersWalked())
                      + QStringLiteral(" files found. Analysis duration: ") + QString::number(seconds)
                      + QStringLiteral(" seconds.\r\nPaths to scan:\r\n");
    for (const QString& path : paths)
        details += path + QStringLiteral("\r\n");
    ScanLog(scan_, kUnit, __LINE__, QStringLiteral("Execute"), QStringLiteral("Files identification finished"),
            eLogLevel::Info, details);
    QueueReport(true);
}

void TDevicePathsTh::QueueReport(bool ended)
{
    // One report in the queue at a time: the main thread reads the counters
    // as they are when it takes it. The last report always goes.
    if (!ended && reportQueued_.exchange(true))
        return;
    TFileIdentification* window = window_;
    std::weak_ptr<int> alive = window->alive_;
    const auto report = [window, alive, ended, thread = this] {
        if (!alive.expired())
            window->OnThreadReport(thread, ended);
    };
    if (scan_ != nullptr)
        scan_->QueueToMainThread(report);
}

void TDevicePathsTh::Run()
{
    TDBLiteDesc* db = scan_ != nullptr ? scan_->Database() : nullptr;
    if (db != nullptr)
        db->RegisterThread(0);
    struct sUnregister
    {
        TDBLiteDesc* db;
        ~sUnregister()
        {
            if (db != nullptr)
                db->UnregisterThread(0);
        }
    } unregister{db};

    const sScanParams& params = window_->params;
    const sCriteria& criteria = window_->criteria;
    if (criteria.bRetrieveInfo && criteria.bModeMediaInModeFileX && window_->infoReaderFactory && !infoReader_)
        infoReader_ = window_->infoReaderFactory([this] { return Terminated(); });
    if (params.SearchFilesMode && first)
        IdentifyListedFiles(window_->sources_.searchFiles, 1);
    // The helpers end with the walk, whatever ends it.
    struct sEndPrefetch
    {
        std::unique_ptr<TFolderPrefetch>& prefetch;
        ~sEndPrefetch() { prefetch.reset(); }
    } endPrefetch{prefetch_};
    if (!paths.isEmpty())
        prefetch_ = std::make_unique<TFolderPrefetch>(kPrefetchHelpers, kPrefetchWindow, kPrefetchEntries);
    namedFolders_.clear();
    if (paths.size() > 1) {
        for (const QString& path : paths) {
            std::uint64_t volumeId = 0;
            std::uint64_t fileId = 0;
            if (!IsWpdPath(path) && GetFileIdentity(WithoutFinalDelimiter(path), volumeId, fileId) && fileId != 0)
                namedFolders_.emplace(volumeId, fileId);
        }
    }
    WIN32_FIND_DATAW entry;
    for (const QString& path : paths) {
        if (Terminated())
            break;
        if (IsWpdPath(path)) {
            ProcessWPD(path);
            continue;
        }
        // A share searched is read through its mount.
        window_->MountShareOf(path, TerminatedFlag());
        const QString folder = WithoutFinalDelimiter(path);
        WIN32_FILE_ATTRIBUTE_DATA attributes;
        if (!GetFileAttributesExW(folder, attributes)) {
            // Nothing to walk: a root that cannot be read is left out.
            CountLeftOut(eLeftOut::Unreadable);
            ScanLog(scan_, kUnit, __LINE__, QStringLiteral("Run"), QStringLiteral("GetFileAttributesEx Failed!"),
                    eLogLevel::Warning, folder, GetLastError());
            continue;
        }
        attributes.nFileSizeHigh = 0;
        attributes.nFileSizeLow = 0;
        MakeFindData(entry, attributes, nullptr);
        Named(folder);
        ProcessPath(folder, entry, true, 0);
    }
    IdentifyListedFiles(files, 0);

    if (!visibleNames_.isEmpty())
        ScanLog(scan_, kUnit, __LINE__, QStringLiteral("Run"), QStringLiteral("Device visible filenames"),
                eLogLevel::Info, QStringLiteral("\r\n") + visibleNames_);
}

void TDevicePathsTh::IdentifyListedFiles(const QStringList& list, std::uint8_t searchFiles)
{
    WIN32_FIND_DATAW entry;
    for (const QString& path : list) {
        if (Terminated())
            break;
        window_->MountShareOf(path, TerminatedFlag());
        WIN32_FILE_ATTRIBUTE_DATA attributes;
        BY_HANDLE_FILE_INFORMATION info;
        int error = 0;
        if (GetFileInfos(path, &attributes, &info, nullptr, nullptr, nullptr, &error) < 0) {
            CountLeftOut(eLeftOut::Unreadable);
            ScanLog(scan_, kUnit, __LINE__, QStringLiteral("Run"), QStringLiteral("GetFileAttributesEx Failed!"),
                    eLogLevel::Warning, path, error);
            continue;
        }
        const QString folder = ExtractParentDir(path, 1);
        const QString name = path.mid(folder.size() + 1);
        MakeFindData(entry, attributes, reinterpret_cast<const char16_t*>(name.utf16()));
        entry.volumeId = info.dwVolumeSerialNumber;
        entry.fileId = (std::uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
        entry.numberOfLinks = info.nNumberOfLinks;
        Named(path);
        ProcessFile(folder.isEmpty() ? QStringLiteral("/") : folder, entry, nullptr, 0, searchFiles);
        ReportFileInProgress(folder, QString());
    }
}

void TDevicePathsTh::Named(const QString& named)
{
    named_ = named;
    systemFolder_.clear();
    inSystemFolder_ = false;
}

void TDevicePathsTh::ReportFileInProgress(const QString& folder, const QString& name)
{
    const std::uint64_t now = TickCount64();
    if (now < reportDeadline_)
        return;
    {
        std::lock_guard<std::mutex> guard(positionLock_);
        currentFolder_ = folder;
        currentName_ = name;
    }
    QueueReport(false);
    reportDeadline_ = now + kReportInterval;
    if (scan_ != nullptr && scan_->Services.preventSystemSleep)
        scan_->Services.preventSystemSleep(true);
}

// --- Walks -----------------------------------------------------------------------------

bool TDevicePathsTh::IsNamedFolder(std::uint64_t volumeId, std::uint64_t fileId) const
{
    return fileId != 0 && !namedFolders_.empty() && namedFolders_.contains({volumeId, fileId});
}

bool TDevicePathsTh::NamedItself(const QString& folder, const WIN32_FIND_DATAW& entry) const
{
    if (namedFolders_.empty())
        return false;
    std::uint64_t volumeId = entry.volumeId;
    std::uint64_t fileId = entry.fileId;
    if ((fileId == 0 || (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
        && !GetFileIdentity(folder, volumeId, fileId))
        return false;
    return IsNamedFolder(volumeId, fileId);
}

bool TDevicePathsTh::ProcessPath(const QString& folder, WIN32_FIND_DATAW& entry, bool root, std::int16_t level,
                                 SFolder** record)
{
    if (record != nullptr)
        *record = nullptr;
    if (IsSkippedFolder(folder) || (!root && window_->IsLeftOut(folder)))
        return false;
    const sScanParams& params = window_->params;
    // A folder the user named is searched, hidden or not: met by the walk
    // of another, it is left to its own walk, not left out.
    if (!root && !params.ScanHiddenFolders && (entry.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) != 0) {
        if (!NamedItself(folder, entry))
            CountLeftOut(eLeftOut::HiddenFolder);
        return false;
    }
    // A link to a folder is no content of its own (the normal-mode walk
    // leaves it out too).
    if (!params.FollowJunctionPoints && !root && (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
        return true;

    // A folder is walked once per search, known by its device and inode: a
    // second arrival (link, bind mount, overlapping roots) would walk it
    // again, and a loop would never end.
    std::uint64_t volumeId = entry.volumeId;
    std::uint64_t fileId = entry.fileId;
    if (root || fileId == 0 || (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        if (!GetFileIdentity(folder, volumeId, fileId)) {
            volumeId = 0;
            fileId = 0;
        }
    }
    // Another path the user named: its own walk takes it as named.
    if (!root && IsNamedFolder(volumeId, fileId)) {
        if (IsVerboseLogged(scan_))
            ScanLog(scan_, kUnit, __LINE__, QStringLiteral("ProcessPath"),
                    QStringLiteral("Folder named itself, walked as named"), eLogLevel::Verbose,
                    QStringLiteral("Filename=") + folder);
        return false;
    }
    if (fileId != 0 && !window_->MarkFolderWalked(volumeId, fileId)) {
        CountLeftOut(eLeftOut::AlreadyReached);
        if (IsVerboseLogged(scan_))
            ScanLog(scan_, kUnit, __LINE__, QStringLiteral("ProcessPath"), QStringLiteral("Folder already walked"),
                    eLogLevel::Verbose, QStringLiteral("Filename=") + folder);
        return false;
    }

    // The fast duplicate-folder search records the tree as it is walked.
    TDuplicateFolders* folders = window_->folderSearch;
    SFolder* own = folders != nullptr ? folders->AddFolder(folder, entry, level, false) : nullptr;

    const bool verbose = IsVerboseLogged(scan_);
    TFindFile find;
    WIN32_FIND_DATAW child;
    bool whole = true;
    // Read whole (ahead by the prefetch, or here), the folder tells which
    // sub-folders to read ahead; read entry by entry, it is listed again
    // and any failure reported from there.
    std::vector<QString> asked;
    std::vector<sFolderEntryFacts> facts;
    std::size_t nextFact = 0;
    const bool readWhole =
        prefetch_ && (prefetch_->Take(folder, facts) || ReadFolderFacts(folder, kWalkEntries, facts));
    if (readWhole) {
        asked = SubFoldersWalked(folder, facts, volumeId, fileId, params.ScanHiddenFolders);
        std::erase_if(asked, [this](const QString& path) { return window_->IsLeftOut(path); });
        prefetch_->Want(asked);
    }
    const auto next = [&] {
        if (!readWhole)
            return find.Next(child);
        if (nextFact == facts.size())
            return false;
        MakeFindDataOf(facts[nextFact++], child);
        return true;
    };
    if (!(readWhole ? next() : find.First(JoinPath(folder, QStringLiteral("*")), child))) {
        const int error = readWhole ? ERROR_FILE_NOT_FOUND : GetLastError();
        // An empty folder lists nothing; that is no failure.
        if (error != ERROR_FILE_NOT_FOUND) {
            whole = false;
            CountLeftOut(eLeftOut::Unreadable);
            ScanLog(scan_, kUnit, __LINE__, QStringLiteral("ProcessPath"), QStringLiteral("FindFirstFileEx Failed!"),
                    eLogLevel::Warning, folder, error);
        }
    } else {
        do {
            if ((child.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
                ReportFileInProgress(folder, QString());
                // A folder on another volume is a mount point: a junction,
                // whose content, unlike a link's, is the folder's own.
                const bool mounted = child.volumeId != volumeId && fileId != 0 && child.fileId != 0
                                     && (child.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
                if (mounted)
                    child.dwFileAttributes |= FILE_ATTRIBUTE_REPARSE_POINT;
                const QString name = FindDataName(child);
                SFolder* sub = nullptr;
                if (!ProcessPath(JoinPath(folder, name), child, false, std::int16_t(level + 1),
                                 own != nullptr ? &sub : nullptr)
                    || (mounted && !params.FollowJunctionPoints))
                    whole = false;
                if (sub != nullptr)
                    folders->AddSubFolder(own, sub);
            } else {
                const QString name = FindDataName(child);
                ReportFileInProgress(folder, name);
                if (verbose)
                    visibleNames_ += JoinPath(folder, name) + QStringLiteral("\r\n");
                ProcessFile(folder, child, nullptr, 0, 0);
                if (own != nullptr)
                    folders->AddFile(own, child);
            }
            PausePoint();
        } while (!Terminated() && next());
    }
    find.Close();
    if (prefetch_)
        prefetch_->Drop(asked);
    // The record holds only what was walked: the search must not offer it.
    if (own != nullptr && !whole)
        folders->MarkIncomplete(own);
    if (own != nullptr && (own->flags & eFolderFlag::Incomplete) != 0)
        whole = false;
    if (own != nullptr && folders->RemoveFolderIfEmpty(own))
        own = nullptr;
    if (record != nullptr)
        *record = own;
    ++foldersWalked_;
    return whole;
}

void TDevicePathsTh::ProcessWPD(const QString& path)
{
    const qsizetype separator = path.indexOf(u'/');
    QString deviceName;
    QString objectId;
    if (separator >= 0) {
        deviceName = path.mid(1, separator - 1);
        const auto found = window_->sources_.wpdObjectIds.constFind(path);
        if (found == window_->sources_.wpdObjectIds.constEnd()) {
            ScanLog(scan_, kUnit, __LINE__, QStringLiteral("ProcessWPD"), QStringLiteral("Node not found in TreeEx"),
                    eLogLevel::Warning, path);
            return;
        }
        objectId = found.value();
    } else {
        deviceName = path.mid(1);
        objectId = QStringLiteral("DEVICE");
    }
    TWpd* wpd = scan_ != nullptr ? scan_->Wpd() : nullptr;
    TWpdDevice* device = wpd != nullptr ? wpd->FindDevice(deviceName) : nullptr;
    if (device != nullptr && device->Open() == 0)
        device->EnumerateAllContent(*this, objectId, path);
}

void TDevicePathsTh::WalkFile(const QString& folder, const WIN32_FIND_DATAW& entry, TWpdObject* object)
{
    ProcessFile(folder, entry, object, 0, 0);
}

bool TDevicePathsTh::WalkEnters(const QString& folder) const
{
    return !window_->IsLeftOut(folder);
}

void TDevicePathsTh::WalkFolder(const QString& folder)
{
    (void)folder;
    ++foldersWalked_;
}

// A device's folders are recorded for the duplicate-folder search in both
// modes: the search's own walk of the sources reaches no device.
bool TDevicePathsTh::WalkRecordsFolders() const
{
    return scan_ != nullptr && scan_->FolderSearch() != nullptr;
}

SFolder* TDevicePathsTh::WalkAddFolder(const QString& path, std::int16_t depth)
{
    WIN32_FIND_DATAW entry;
    MakeFindData(entry, WIN32_FILE_ATTRIBUTE_DATA(), nullptr);
    return scan_->FolderSearch()->AddFolder(path, entry, depth, true);
}

void TDevicePathsTh::WalkAddSubFolder(SFolder* parent, SFolder* child)
{
    scan_->FolderSearch()->AddSubFolder(parent, child);
}

void TDevicePathsTh::WalkAddFile(SFolder* folder, const WIN32_FIND_DATAW& entry, WpdObjectRef* source)
{
    scan_->FolderSearch()->AddFile(folder, entry, source);
}

bool TDevicePathsTh::WalkRemoveFolderIfEmpty(SFolder* folder)
{
    return scan_->FolderSearch()->RemoveFolderIfEmpty(folder);
}

void TDevicePathsTh::ProcessArchive(const QString& folder, const QString& name)
{
    const QString archivePath = JoinPath(folder, name);
    if (scan_ == nullptr || !scan_->Services.zipFactory)
        return;
    std::unique_ptr<TZip> zip = scan_->Services.zipFactory(archivePath);
    if (!zip)
        return;
    zip->SetCancel(TerminatedFlag());
    // The stamp before the listing: an archive that changes from now on is
    // no longer the one its members' copies may be made from.
    const sFileStamp stamp = GetFileStamp(archivePath);
    const int listed = zip->List(eZipOutput::File);
    // An archive the tool ran on and could not list (damaged, or locked)
    // gives no member: it is said, not searched.
    if (listed != 0 && listed != ERROR_CANCELLED && listed != eZipResult::NotStarted && !Terminated()) {
        ScanLog(scan_, kUnit, __LINE__, QStringLiteral("ProcessArchive"),
                QStringLiteral("Archive skipped: the archive tool could not list it!"), eLogLevel::Warning,
                QStringLiteral("Filename=") + archivePath + QStringLiteral(" Result=") + QString::number(listed));
        CountLeftOut(eLeftOut::ArchiveDamaged);
    }
    const sScanParams& params = window_->params;
    const bool verbose = IsVerboseLogged(scan_);
    const int count = zip->GetNumEntries();
    // The members an archive's listing left out past its cap, and those left
    // out for their names that it only counted.
    leftOut_[std::size_t(eLeftOut::ArchiveCap)].fetch_add(zip->MembersPastCap(), std::memory_order_relaxed);
    leftOut_[std::size_t(eLeftOut::ArchiveName)].fetch_add(zip->MembersLeftOutForNames(), std::memory_order_relaxed);
    archiveSource_ = count > 0 ? scan_->ArchiveBatches().AddSource(
                                     {stamp, zip->Totals(), ArchiveCopyFolderOf(scan_, archivePath, stamp)})
                               : nullptr;
    for (int i = 0; i < count && !Terminated(); ++i) {
        const TZipEntry& member = zip->GetEntry(i);
        // A path the listing gives two members, or that is another's
        // folder, can be extracted as neither: the tool would give the other
        // one's content, or write it over this one's.
        if (IsLeftOutForName(member)) {
            ScanLog(scan_, kUnit, __LINE__, QStringLiteral("ProcessArchive"),
                    !IsSafeArchiveMember(member) ? QStringLiteral("Unsafe archive entry skipped!")
                    : member.ambiguous           ? QStringLiteral("Ambiguous archive entry skipped!")
                                                 : QStringLiteral("Archive entry that is another's folder skipped!"),
                    eLogLevel::Warning,
                    QStringLiteral("Filename=") + archivePath + QStringLiteral(" Entry=") + member.folder
                        + QStringLiteral("|") + member.name);
            CountLeftOut(eLeftOut::ArchiveName);
            continue;
        }
        WIN32_FILE_ATTRIBUTE_DATA attributes;
        attributes.dwFileAttributes = FILE_ATTRIBUTE_NORMAL;
        const FILETIME time = UInt64ToFileTime(member.modified);
        attributes.ftCreationTime = time;
        attributes.ftLastAccessTime = time;
        attributes.ftLastWriteTime = time;
        attributes.nFileSizeHigh = std::uint32_t(member.size >> 32);
        attributes.nFileSizeLow = std::uint32_t(member.size);
        const QString entryName = member.name.left(kMaxEntryName);
        MakeFindData(archiveEntry_, attributes, reinterpret_cast<const char16_t*>(entryName.utf16()));
        if (member.size != ~std::uint64_t(0) && member.size >= params.ArchivesFileSizeMax) {
            Reject(archivePath + u'/' + (member.folder.isEmpty() ? member.name : member.folder + u'/' + member.name),
                   QStringLiteral("Archive entry at or above the size limit skipped!"), eLogLevel::Warning,
                   eLeftOut::ArchiveSize,
                   QStringLiteral(" FileSize=") + QString::number(member.size) + QStringLiteral(" Limit=")
                       + QString::number(params.ArchivesFileSizeMax));
            continue;
        }
        // Only the members taken count against the search's cap.
        if (!window_->TakeArchiveMember()) {
            // The search's members reached their cap: the rest are said, not
            // taken, but for those left out for their names.
            int past = 0;
            int names = 0;
            int large = 0;
            for (int k = i; k < count; ++k) {
                const TZipEntry& rest = zip->GetEntry(k);
                if (IsLeftOutForName(rest))
                    ++names;
                else if (rest.size == ~std::uint64_t(0) || rest.size < params.ArchivesFileSizeMax)
                    ++past;
                else
                    ++large;
            }
            leftOut_[std::size_t(eLeftOut::ArchiveCap)].fetch_add(past, std::memory_order_relaxed);
            leftOut_[std::size_t(eLeftOut::ArchiveName)].fetch_add(names, std::memory_order_relaxed);
            leftOut_[std::size_t(eLeftOut::ArchiveSize)].fetch_add(large, std::memory_order_relaxed);
            ScanLog(scan_, kUnit, __LINE__, QStringLiteral("ProcessArchive"),
                    QStringLiteral("Archive members past the search's cap left out!"), eLogLevel::Warning,
                    QStringLiteral("Filename=") + archivePath + QStringLiteral(" Members=")
                        + QString::number(past) + QStringLiteral(" Cap=") + QString::number(kZipMaxMembers));
            break;
        }
        // The member's path as the listing gives it: a backslash is a
        // character of its name.
        QString entryFolder = archivePath;
        if (!member.folder.isEmpty())
            entryFolder += u'/' + member.folder;
        if (verbose)
            visibleNames_ += JoinPath(entryFolder, entryName) + QStringLiteral("\r\n");
        ProcessFile(entryFolder, archiveEntry_, nullptr, std::int16_t(std::min<qsizetype>(archivePath.size(), 0x7FFF)),
                    0);
    }
    archiveSource_ = nullptr;
}

// --- The engine ------------------------------------------------------------------------

TFileIdentification::TFileIdentification(TScanContext* scan, const sScanParams& params, const sCriteria& criteria,
                                         sIdentifySources sources, std::array<TGroupPool*, 4> pools,
                                         const TDeviceList* devices)
    : scan(scan)
    , params(params)
    , criteria(criteria)
    , pools(pools)
    , sources_(std::move(sources))
    , devices_(devices != nullptr ? devices : scan != nullptr ? scan->Services.devices : nullptr)
{
    if (scan != nullptr)
        infoReaderFactory = scan->Services.infoReaderFactory;
    if (!infoReaderFactory)
        infoReaderFactory = ItemFactsReaderFactory();
    if (params.FilterPath != 0) {
        pathWildcards = std::make_unique<sPathWildcards>();
        BuildPathWildcards(*pathWildcards, params.PathMasks, params.PathWildcardsKeepTreeStruct);
    }
    PrepareSearchFiles();
    for (const QString& folder : sources_.leftOutPaths)
        leftOutFolders_.insert(WithoutFinalDelimiter(folder));
}

TFileIdentification::~TFileIdentification()
{
    // Reports still queued to the main thread find the engine gone.
    alive_.reset();
    StopThreads();
}

bool TFileIdentification::IsLeftOut(const QString& folder) const
{
    return !leftOutFolders_.isEmpty() && leftOutFolders_.contains(folder);
}

void TFileIdentification::PrepareSearchFiles()
{
    for (const QString& path : sources_.searchFiles) {
        searchFilesExact_.insert(path);
        searchFilesFolded_.insert(path.toLower());
    }
}

void TFileIdentification::MountShareOf(const QString& path, const std::atomic<bool>* stop)
{
    QString server;
    QString share;
    if (scan == nullptr || !scan->Services.mountShare || !ShareOfNetworkName(path, server, share))
        return;
    const std::lock_guard<std::mutex> guard(mountLock_);
    const QString key = server.toCaseFolded() + u'/' + share.toCaseFolded();
    if (sharesMounted_.contains(key))
        return;
    sharesMounted_.insert(key);
    QString local;
    if (!ResolveNetworkName(path, local))
        scan->Services.mountShare(server, share, stop);
}

bool TFileIdentification::TakeArchiveMember()
{
    // Past the cap the count stops growing.
    std::int32_t taken = archiveMembers_.load(std::memory_order_relaxed);
    while (taken < kZipMaxMembers)
        if (archiveMembers_.compare_exchange_weak(taken, taken + 1, std::memory_order_relaxed))
            return true;
    return false;
}

bool TFileIdentification::MarkFolderWalked(std::uint64_t volumeId, std::uint64_t fileId)
{
    std::lock_guard<std::mutex> guard(walkedLock_);
    return walked_.emplace(volumeId, fileId).second;
}

bool TFileIdentification::CreateDevicesPath()
{
    threads_.clear();
    const std::int32_t count = devices_ != nullptr ? std::int32_t(devices_->size()) : 0;
    for (std::int32_t i = 0; i < count; ++i)
        threads_.push_back(TThread::Create<TDevicePathsTh>(i, scan, this));
    const auto distribute = [&](const QStringList& list, bool asFiles, const QString& warning) {
        bool any = false;
        for (const QString& path : list) {
            const std::int32_t index = devices_ != nullptr ? FindDeviceIndexByPath(*devices_, path) : -1;
            if (index < 0 || index >= std::int32_t(threads_.size())) {
                ScanLog(scan, kUnit, __LINE__, QStringLiteral("CreateDevicesPath"), warning, eLogLevel::Warning, path);
                continue;
            }
            (asFiles ? threads_[std::size_t(index)]->files : threads_[std::size_t(index)]->paths).append(path);
            any = true;
        }
        return any;
    };
    const bool any = params.CompareFilesMode
                         ? distribute(sources_.compareFiles, true, QStringLiteral("No TDevice found for this file to scan"))
                         : distribute(sources_.checkedPaths, false, QStringLiteral("No TDevice found for this path to scan"));
    if (!any)
        state_ = eIdentifyState::Nothing;
    return any;
}

bool TFileIdentification::StartDevicePathsThreads()
{
    if (state_ == eIdentifyState::Nothing) {
        // Reported as the threads' end is: from the main thread's queue.
        std::weak_ptr<int> alive = alive_;
        const auto finish = [this, alive] {
            if (!alive.expired())
                Finish();
        };
        if (scan != nullptr)
            scan->QueueToMainThread(finish);
        else
            Finish();
        return true;
    }
    threadsWithWork_ = 0;
    for (const auto& thread : threads_)
        if (!thread->paths.isEmpty() || !thread->files.isEmpty())
            ++threadsWithWork_;
    runningThreads_ = threadsWithWork_;
    if (threadsWithWork_ == 0)
        return true;
    bool first = true;
    for (const auto& thread : threads_) {
        if (thread->paths.isEmpty() && thread->files.isEmpty())
            continue;
        thread->first = first;
        first = false;
        thread->Start();
    }
    return false;
}

void TFileIdentification::Cancel()
{
    ScanLog(scan, kUnit, __LINE__, QStringLiteral("bCancelClick"),
            QStringLiteral("User has canceled file identification."), eLogLevel::Info);
    state_ = eIdentifyState::Cancelled;
    for (const auto& thread : threads_)
        thread->Stop();
}

void TFileIdentification::StartEarly()
{
    ScanLog(scan, kUnit, __LINE__, QStringLiteral("bScanClick"),
            QStringLiteral("User has started before the end of the file identification."), eLogLevel::Info);
    state_ = eIdentifyState::StartedEarly;
    for (const auto& thread : threads_)
        thread->Stop();
}

bool TFileIdentification::TogglePause()
{
    bool resumed = false;
    for (const auto& thread : threads_) {
        const std::int32_t pause = thread->PauseState();
        if (pause == 1 || pause == 2) {
            thread->Resume();
            resumed = true;
        } else {
            thread->Pause();
        }
    }
    return resumed;
}

void TFileIdentification::OnThreadReport(TDevicePathsTh* thread, bool ended)
{
    // The totals as the counters stand now: reports may be dropped while one
    // is queued, never counts.
    sIdentifyProgress progress;
    for (const auto& t : threads_) {
        progress.files += t->FilesSeen();
        progress.folders += t->FoldersWalked();
        progress.items += t->ItemsAdded();
    }
    totals_ = progress;
    if (!ended) {
        std::lock_guard<std::mutex> guard(thread->positionLock_);
        progress.folder = thread->currentFolder_;
        progress.name = thread->currentName_;
        thread->reportQueued_ = false;
    }
    if (!stopping_ && onProgress)
        onProgress(progress);
    if (ended && --runningThreads_ == 0)
        Finish();
}

TLeftOutCounts TFileIdentification::LeftOut() const
{
    TLeftOutCounts counts{};
    for (const auto& thread : threads_) {
        const TLeftOutCounts own = thread->LeftOut();
        for (std::size_t i = 0; i < counts.size(); ++i)
            counts[i] += own[i];
    }
    counts[eLeftOut::AlreadyReached] += linksDropped_;
    return counts;
}

void TFileIdentification::DropLinkDuplicates()
{
    struct sIdentityHash
    {
        std::size_t operator()(const sFileIdentity& id) const
        {
            return std::hash<std::uint64_t>()(id.inode * 0x9E3779B97F4A7C15ull ^ id.device);
        }
    };
    struct sIdentityEqual
    {
        bool operator()(const sFileIdentity& a, const sFileIdentity& b) const
        {
            return a.device == b.device && a.inode == b.inode;
        }
    };
    // Per file reached through a link: whether it was also reached by its
    // own path, and the first link to reach it.
    struct sReached
    {
        bool ownPath = false;
        const TScanItem* firstLink = nullptr;
    };
    std::unordered_map<sFileIdentity, sReached, sIdentityHash, sIdentityEqual> linked;
    const auto forEachList = [this](const auto& visit) {
        for (TGroupPool* pool : pools)
            if (pool != nullptr)
                for (const auto& device : pool->devicePools)
                    visit(device->items);
    };
    forEachList([&](TItemList& items) {
        for (const auto& item : items) {
            if (!item->IsLink() || !item->Identity().known)
                continue;
            sReached& reached = linked[item->Identity()];
            if (reached.firstLink == nullptr || TScanItem::MadeBefore(item.get(), reached.firstLink))
                reached.firstLink = item.get();
        }
    });
    // Without links, nothing else is looked at.
    if (linked.empty())
        return;
    forEachList([&](TItemList& items) {
        for (const auto& item : items) {
            if (item->IsLink() || !item->Identity().known)
                continue;
            const auto found = linked.find(item->Identity());
            if (found != linked.end())
                found->second.ownPath = true;
        }
    });
    forEachList([&](TItemList& items) {
        const auto redundant = [&](const std::unique_ptr<TScanItem>& item) {
            if (!item->IsLink() || !item->Identity().known)
                return false;
            const sReached& reached = linked.at(item->Identity());
            return reached.ownPath || reached.firstLink != item.get();
        };
        const auto kept = std::remove_if(items.begin(), items.end(), redundant);
        linksDropped_ += std::int32_t(items.end() - kept);
        items.erase(kept, items.end());
    });
    // A count of the pools' files taken before is out of date.
    for (TGroupPool* pool : pools)
        if (pool != nullptr)
            pool->filesToScan = -1;
}

void TFileIdentification::Finish()
{
    if (finished_ || stopping_)
        return;
    finished_ = true;
    if (state_ == eIdentifyState::Running || state_ == eIdentifyState::StartedEarly)
        DropLinkDuplicates();
    if (onFinished)
        onFinished(state_, totals_.folders);
}

void TFileIdentification::StopThreads()
{
    stopping_ = true;
    for (const auto& thread : threads_)
        thread->Stop();
    // The threads never wait for the main thread: each ends at its next
    // pause point or entry.
    for (const auto& thread : threads_)
        if (thread->Started())
            thread->WaitFor();
    threads_.clear();
}
