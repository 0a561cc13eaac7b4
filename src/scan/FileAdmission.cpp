// The admission filters of file identification: every file met by a walk,
// an archive listing, a portable device or a source list passes them in a
// fixed order before it becomes an item of the search.

#include <algorithm>
#include <exception>
#include <utility>

#include "devices/Zip.h"
#include "lib/LibClassPackedDate.h"
#include "lib/LibClassWildcards.h"
#include "lib/LibGenPaths.h"
#include "lib/LibGenSystemFolders.h"
#include "media/IdCards.h"
#include "platform/ExceptionEx.h"
#include "platform/LogLevels.h"
#include "platform/RtlText.h"
#include "platform/WinError.h"
#include "scan/FileIdentify.h"
#include "scan/GroupPool.h"
#include "scan/ScanItem.h"
#include "startup/CrashFiles.h"

namespace {

const QString kUnit = QStringLiteral("PrepareGroupPool");
constexpr std::uint64_t kNoSize = ~std::uint64_t(0);
constexpr std::uint64_t kMediaSizeMin = 10240; // audio and video
constexpr std::uint64_t kImageSizeMin = 128;

QString JoinPath(const QString& folder, const QString& name)
{
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

// The lower-cased extension of the name with its dot; empty without one.
QString ExtensionOf(const char16_t* name)
{
    qsizetype length = 0;
    qsizetype dot = -1;
    for (; name[length] != 0; ++length)
        if (name[length] == u'.')
            dot = length;
    if (dot < 0)
        return QString();
    return QString::fromUtf16(name + dot, length - dot).toLower();
}

} // namespace

// --- Path masks ------------------------------------------------------------------------

sPathWildcards::sPathWildcards() = default;
sPathWildcards::~sPathWildcards() = default;

void BuildPathWildcards(sPathWildcards& target, const QString& masks, bool keepTreeStruct)
{
    target.entries.clear();
    // Split at the line ends themselves: a mask that names a folder whose
    // name is not UTF-8 holds lone surrogates, in which no regular
    // expression matches.
    for (const QString& line : SplitLines(masks)) {
        if (line.isEmpty())
            continue;
        sPathWildcard entry;
        entry.maskText = line;
        entry.keepTreeStruct = keepTreeStruct;
        entry.folderMask = line.endsWith(u'/') && line.size() > 1 ? 1 : 0;
        if (entry.folderMask != 0)
            entry.maskText.chop(1);
        entry.componentMasks = std::make_unique<TDosWidecardsPath>();
        entry.componentMasks->SetPath(entry.maskText);
        target.entries.push_back(std::move(entry));
    }
}

void FreePathWildcards(sPathWildcards& target)
{
    target.entries.clear();
}

bool MatchPathWildcards(const sPathWildcards& wildcards, TDosWidecards& single, const QString& folder)
{
    for (const sPathWildcard& entry : wildcards.entries) {
        const bool hasMasks = entry.componentMasks && entry.componentMasks->HasMasks();
        if (!entry.keepTreeStruct && hasMasks) {
            single.SetMasks(entry.maskText, QString());
            if (single.Match(folder))
                return true;
        } else if (hasMasks) {
            if (entry.componentMasks->Match(folder, entry.folderMask != 0))
                return true;
        } else if (IsPathInFolder(entry.maskText, folder, entry.folderMask != 0 ? 1 : 0, false)) {
            return true;
        }
    }
    return false;
}

// --- The filters -----------------------------------------------------------------------

void TDevicePathsTh::Reject(const QString& fullPath, const QString& description, int level, int reason,
                            const QString& extra)
{
    CountLeftOut(reason);
    // Texts of level Verbose are built only when the log keeps them.
    if (level == eLogLevel::Verbose && !WalkVerbose())
        return;
    ScanLog(scan_, kUnit, __LINE__, QStringLiteral("ProcessFile"), description, level,
            QStringLiteral("Filename=") + fullPath + extra);
}

bool TDevicePathsTh::IsInSearchFiles(const QString& fullPath) const
{
    const TFileIdentification& w = *window_;
    if (w.searchFilesExact_.contains(fullPath))
        return true;
    // Names that differ only in case are one file only where the volume folds case.
    if (w.searchFilesFolded_.isEmpty() || !w.searchFilesFolded_.contains(fullPath.toLower()))
        return false;
    return scan_ != nullptr && scan_->IsCaseFoldingPath(fullPath);
}

void TDevicePathsTh::ProcessFile(const QString& folder, const WIN32_FIND_DATAW& data, TWpdObject* object,
                                 std::int16_t archiveLength, std::uint8_t searchFiles)
{
    const sScanParams& params = window_->params;
    const sCriteria& criteria = window_->criteria;
    if (!params.ScanSystemFolders && archiveLength == 0 && object == nullptr) {
        // Files come folder by folder: the folder's answer is kept. A system
        // folder that holds what the user named counts for nothing.
        if (folder != systemFolder_) {
            systemFolder_ = folder;
            inSystemFolder_ = IsSystemFolder(folder, named_);
        }
        if (inSystemFolder_) {
            CountLeftOut(eLeftOut::SystemFolder);
            return;
        }
    }
    const QString name = FindDataName(data);
    const QString fullPath = JoinPath(folder, name);

    // FIFOs, sockets and device nodes are no files to compare: reading one
    // would block or never end.
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_SYSTEM) != 0 && object == nullptr && archiveLength == 0) {
        Reject(fullPath, QStringLiteral("Rejected file: not a regular file!"), eLogLevel::Verbose,
               eLeftOut::NotRegular);
        return;
    }
    if (params.SearchFilesMode && searchFiles == 0 && IsInSearchFiles(fullPath))
        return;

    const FILETIME& dateTime = params.ItemDateType == 0   ? data.ftCreationTime
                               : params.ItemDateType == 1 ? data.ftLastAccessTime
                                                          : data.ftLastWriteTime;
    TPackedDate date;
    date.FromFileTime(dateTime);
    const std::uint64_t size = FindDataSize(data);

    if (params.FilterFileSize != 0 && size != kNoSize) {
        const bool inside = size >= params.SizeMin && size <= params.SizeMax;
        if ((params.FilterFileSize < 0) == inside) {
            Reject(fullPath, QStringLiteral("Rejected file: bad size!"), eLogLevel::Verbose, eLeftOut::SizeLimits,
                   QStringLiteral(" FileSize=") + QString::number(size));
            return;
        }
    }
    if (params.FilterFileDate != 0) {
        const bool inside = date.Value >= params.DateFrom && date.Value <= params.DateTo;
        if ((params.FilterFileDate < 0) == inside) {
            Reject(fullPath, QStringLiteral("Rejected file: bad date!"), eLogLevel::Verbose, eLeftOut::Filters);
            return;
        }
    }
    if (params.FilterFileName != 0) {
        const bool match = nameWildcards_->Match(name);
        if ((params.FilterFileName == 1) != match) {
            Reject(fullPath, QStringLiteral("Rejected file: bad filename!"), eLogLevel::Verbose, eLeftOut::Filters);
            return;
        }
    }
    if (params.FilterPath != 0 && window_->pathWildcards) {
        const bool match = MatchPathWildcards(*window_->pathWildcards, *pathMatcher_, folder);
        if ((params.FilterPath == 1) != match) {
            Reject(fullPath, QStringLiteral("Rejected file: bad path!"), eLogLevel::Verbose, eLeftOut::Filters);
            return;
        }
    }
    if (object != nullptr && (size < params.SlowSizeMin || size > params.SlowSizeMax)) {
        Reject(fullPath, QStringLiteral("Rejected file: rejected file size for WPD!"), eLogLevel::Verbose,
               eLeftOut::SizeLimits, QStringLiteral(" FileSize=") + QString::number(size));
        return;
    }
    if (!params.ScanHiddenFiles && (data.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) != 0) {
        Reject(fullPath, QStringLiteral("Rejected file: hidden!"), eLogLevel::Verbose, eLeftOut::Hidden);
        return;
    }
    const sScanServices* services = scan_ != nullptr ? &scan_->Services : nullptr;
    const bool processExcluded = services != nullptr && services->processExcludedFiles != nullptr
                                 && services->processExcludedFiles->load();
    const TCrashFiles* crashFiles = services != nullptr ? services->crashFiles : nullptr;
    if (!processExcluded && crashFiles != nullptr && crashFiles->IsListed(fullPath)) {
        Reject(fullPath, QStringLiteral("Rejected file: blacklisted!"), eLogLevel::Info, eLeftOut::Excluded);
        return;
    }
    const TIdCardsExt* cards = services != nullptr ? services->cards : nullptr;
    const ExtIdCard* card = cards != nullptr ? &cards->GetCard(ExtensionOf(data.cFileName)) : nullptr;
    if (card != nullptr && (card->Excluded & (criteria.Mode == 0 ? 2 : 1)) != 0) {
        Reject(fullPath, QStringLiteral("Rejected file: Excluded from IdCard!"), eLogLevel::Info, eLeftOut::Excluded);
        return;
    }

    sFoundFile found;
    found.folder = folder;
    found.findData = &data;
    found.archiveLength = archiveLength;
    if (archiveLength != 0) {
        found.archiveByte = std::uint8_t(GetArchiveType(folder.left(archiveLength)));
        found.archiveSource = archiveSource_;
    }
    found.folderSet = searchFiles;
    std::unique_ptr<WpdObjectRef> wpdSource;
    if (object != nullptr) {
        wpdSource = std::make_unique<WpdObjectRef>();
        wpdSource->deviceName = object->GetDeviceName();
        wpdSource->objectId = object->usObjectID;
        wpdSource->objectPath = object->usPath;
    }

    std::uint64_t contentSize = size;
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && object == nullptr && archiveLength == 0) {
        QString target;
        BY_HANDLE_FILE_INFORMATION info;
        if (!GetFinalPathName(fullPath, target) || !GetFileInformationByPath(fullPath, info)) {
            const int error = GetLastError();
            CountLeftOut(eLeftOut::Unreadable);
            if (WalkVerbose())
                ScanLog(scan_, kUnit, __LINE__, QStringLiteral("ProcessFile"),
                        QStringLiteral("Symbolic link target analysis failed!"), eLogLevel::Verbose,
                        QStringLiteral("Filename=") + fullPath, error);
            return;
        }
        if ((info.dwFileAttributes & FILE_ATTRIBUTE_SYSTEM) != 0) {
            Reject(fullPath, QStringLiteral("Rejected file: not a regular file!"), eLogLevel::Verbose,
                   eLeftOut::NotRegular);
            return;
        }
        contentSize = (std::uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
        found.linkSize = contentSize;
        found.linkPath = target;
    } else {
        found.linkSize = size;
    }

    if (params.ScanArchives && archiveLength == 0 && object == nullptr && !IsWpdPath(fullPath)) {
        const int kind = GetArchiveType(name);
        if (kind == 1 || (kind == 2 && params.ScanArchivesUnalterable)) {
            if (size <= params.ArchivesSizeMax)
                ProcessArchive(folder, name);
            if (params.ArchivesLikeFolder)
                return;
        }
    }

    if (criteria.IsPoolEnabled(eMediaKind::FileX)) {
        ++filesSeen_;
        found.wpdSource = wpdSource.release();
        AddIdentifiedItem(eMediaKind::FileX, found);
        return;
    }
    if (contentSize == 0) {
        CountLeftOut(eLeftOut::SizeLimits);
        return;
    }
    const std::int32_t kind = card != nullptr ? std::int32_t(card->FT) : 0;
    if (kind < eMediaKind::Image || kind > eMediaKind::Audio || !criteria.IsPoolEnabled(kind)) {
        ++filesSeen_;
        CountLeftOut(eLeftOut::OtherKind);
        return;
    }
    if (contentSize != kNoSize) {
        if (kind == eMediaKind::Audio || kind == eMediaKind::Video) {
            if (contentSize < kMediaSizeMin) {
                Reject(fullPath, QStringLiteral("Rejected file: size too small!"), eLogLevel::Verbose,
                       eLeftOut::SizeLimits,
                       QStringLiteral("  Filesize=") + QString::number(contentSize)
                           + QStringLiteral(" bytes.  Threshold=10240 bytes."));
                return;
            }
        } else if (contentSize < kImageSizeMin) {
            Reject(fullPath, QStringLiteral("Rejected file: file size too small!"), eLogLevel::Verbose,
                   eLeftOut::SizeLimits,
                   QStringLiteral("  Filesize=") + QString::number(contentSize)
                       + QStringLiteral(" bytes.  Threshold=128 bytes."));
            return;
        } else {
            const std::int32_t setting = services != nullptr ? services->settings.ImageFileSizeMax : 0;
            const std::uint64_t maximum = std::uint64_t(std::max(0, setting));
            if (contentSize > maximum) {
                Reject(fullPath, QStringLiteral("Rejected file: size too big!"), eLogLevel::Verbose,
                       eLeftOut::SizeLimits,
                       QStringLiteral("  Filesize=") + QString::number(contentSize) + QStringLiteral(" bytes.  Threshold=")
                           + QString::number(maximum) + QStringLiteral(" bytes."));
                return;
            }
        }
    }
    ++filesSeen_;
    found.wpdSource = wpdSource.release();
    AddIdentifiedItem(kind, found);
}

void TDevicePathsTh::AddIdentifiedItem(std::int32_t poolIndex, sFoundFile& found)
{
    // The record's portable-device source passes to the item, which clears
    // the record's pointer as soon as it holds it; whatever no item took is
    // freed here.
    struct sFreeSource
    {
        sFoundFile& found;
        ~sFreeSource() { delete std::exchange(found.wpdSource, nullptr); }
    } freeSource{found};
    TGroupPool* pool = poolIndex >= 0 && poolIndex < 4 ? window_->pools[std::size_t(poolIndex)] : nullptr;
    if (pool == nullptr)
        return;
    try {
        TScanItem* item = pool->AddNewItem(deviceIndex, found, false);
        if (item == nullptr)
            return;
        if (infoReader_)
            infoReader_->RetrieveInfo(*item);
        ++itemsAdded_;
    } catch (const ExceptionEx& e) {
        ScanLog(scan_, e);
    } catch (const std::exception& e) {
        ScanLog(scan_, kUnit, __LINE__, QStringLiteral("AddIdentifiedItem"), e, eLogLevel::Error,
                QStringLiteral("Filename=") + JoinPath(found.folder, FindDataName(*found.findData)));
    } catch (...) {
        ScanLog(scan_, kUnit, __LINE__, QStringLiteral("AddIdentifiedItem"), QStringLiteral("Unknown exception"),
                eLogLevel::Error,
                QStringLiteral("Filename=") + JoinPath(found.folder, FindDataName(*found.findData)));
    }
}
