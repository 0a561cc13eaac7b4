#include "scan/ScanContext.h"

#include <algorithm>
#include <chrono>

#include <QCoreApplication>
#include <QMetaObject>

#include "decode/AVcodec.h"
#include "devices/SysInfo.h"
#include "devices/SysInfoVolumes.h"
#include "lib/LibClassStringsBank.h"
#include "platform/ExceptionEx.h"
#include "platform/LogSink.h"
#include "scan/ArchiveBatches.h"
#include "scan/ScanShared.h"
#include "startup/Settings.h"

QString GroupPoolStatusText(std::int32_t status)
{
    switch (status) {
    case eSStatus::WaitingRun: return QStringLiteral("WaitingRun");
    case eSStatus::Run: return QStringLiteral("Run");
    case eSStatus::Pausing: return QStringLiteral("Pausing");
    case eSStatus::Pause: return QStringLiteral("Pause");
    case eSStatus::Aborting: return QStringLiteral("Aborting");
    case eSStatus::Aboarted: return QStringLiteral("Aboarted");
    case eSStatus::Ending: return QStringLiteral("Ending");
    case eSStatus::Ended: return QStringLiteral("Ended");
    default: return QStringLiteral("Unexpected case");
    }
}

std::uint64_t TickCount64()
{
    return std::uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now().time_since_epoch())
                             .count());
}

std::int8_t HashAlgoCode(std::int32_t hashAlgoSetting)
{
    return hashAlgoSetting >= 1 && hashAlgoSetting <= 3 ? std::int8_t(hashAlgoSetting) : std::int8_t(4);
}

sScanSettings ScanSettingsFrom(const TSettings& settings)
{
    sScanSettings s;
    s.HashAlgo = settings.HashAlgo.load();
    s.STP = settings.STP.load();
    s.ImageFileSizeMax = settings.ImageFileSizeMax.load();
    s.FileSizeThreshold_1 = settings.FileSizeThreshold_1.load();
    s.Coverage100_1 = settings.Coverage100_1.load();
    s.FileSizeThreshold_2 = settings.FileSizeThreshold_2.load();
    s.Coverage100_2 = settings.Coverage100_2.load();
    s.ListExtFileX = settings.ListExtFileX.Get();
    s.ListExtImage = settings.ListExtImage.Get();
    s.ListExtVideo = settings.ListExtVideo.Get();
    s.ListExtAudio = settings.ListExtAudio.Get();
    s.ThumbCachePhoto = settings.ThumbCachePhoto.load();
    s.ThumbCacheVideo = settings.ThumbCacheVideo.load();
    s.ThumbCacheAudio = settings.ThumbCacheAudio.load();
    s.VideoTutoForce = settings.VideoTutoForce.load() == kDeveloperCode;
    s.ETDMM = settings.ETDMM.Get();
    s.ET_Jpeg = settings.ET_Jpeg.load() != 0;
    s.ET_Tiff = settings.ET_Tiff.load() != 0;
    s.JpegAlt = settings.JpegAlt.load() != 0;
    s.Crc2Recopy = settings.Crc2Recopy.load() != 0;
    s.ImageSizeMin = settings.ImageSizeMin.load();
    s.ImageResolutionMax = settings.ImageResolutionMax.load();
    s.ET_Raw = settings.ET_Raw.load();
    return s;
}

// --- The search as its parts see it ----------------------------------------------------

TScanContext::TScanContext(const sCriteria& criteria, const sScanParams& params, const sScanServices& services)
    : Criteria(criteria)
    , Params(params)
    , Services(services)
    , HashAlgo(HashAlgoCode(services.settings.HashAlgo))
    , caseFolding_(services.caseFolding)
    , shared_(services.shared ? services.shared : std::make_shared<sScanShared>())
    , archiveBatches_(std::make_unique<TArchiveBatches>())
{
    if (!caseFolding_) {
        TCaseFoldingVolumes volumes;
        caseFolding_ = [volumes](const QString& path) { return volumes.IsCaseFolding(path); };
    }
    if (services.stringsBank == nullptr)
        ownStrings_ = std::make_unique<TStringsBank>(true);
}

TScanContext::~TScanContext() = default;

TWpd* TScanContext::Wpd() const
{
    std::call_once(wpdMade_, [this] {
        if (Services.wpd)
            wpd_ = Services.wpd();
    });
    return wpd_.get();
}

std::int32_t TScanContext::GetNumThreads() const
{
    return Params.NumMaxThread != 0 ? Params.NumMaxThread : GetNumLogicalProcessors();
}

bool TScanContext::IsCaseFoldingPath(const QString& path) const
{
    return caseFolding_(path);
}

bool TScanContext::AutoHideEmptyGroups() const
{
    return Services.autoHideEmptyGroups != nullptr && Services.autoHideEmptyGroups->load();
}

std::uint64_t TScanContext::Now() const
{
    return Services.clock ? Services.clock() : TickCount64();
}

void TScanContext::HandToDecoder(TAVcodec* decoder) const
{
    if (decoder == nullptr)
        return;
    decoder->Settings = Services.settings.Decoder;
    decoder->CodecCards = Services.codecCards;
}

QString TScanContext::Text(std::int32_t id) const
{
    return Services.text ? Services.text(id) : QString();
}

TStringsBank& TScanContext::Strings() const
{
    return Services.stringsBank != nullptr ? *Services.stringsBank : *ownStrings_;
}

bool TScanContext::LogWants(int level) const
{
    return Services.log != nullptr ? Services.log->Wants(level) : ::LogWants(level);
}

void TScanContext::Log(const QString& unit, int line, const QString& function, const QString& description, int level,
                       const QString& details, int errorCode) const
{
    if (Services.log != nullptr)
        Services.log->Add(unit, line, function, description, level, details, errorCode, false);
    else
        LogAdd(unit, line, function, description, level, details, errorCode);
}

void TScanContext::Log(const ExceptionEx& e) const
{
    Log(e.SourceFile, e.Line, e.Function, e.Message, e.Level, e.Details, e.Code);
}

void TScanContext::Log(const QString& unit, int line, const QString& function, const std::exception& e, int level,
                       const QString& details) const
{
    Log(unit, line, function, QString::fromUtf8(e.what()), level, details);
}

void TScanContext::OnGroupPoolChangeStatus(std::int32_t) {}

void TScanContext::PostThreadsProgress(std::int32_t, std::int32_t) {}

void TScanContext::ReportThreadCrash(const QString&) {}

void TScanContext::QueueToMainThread(std::function<void()> work)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) {
        work();
        return;
    }
    QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
}

void ScanLog(const TScanContext* scan, const QString& unit, int line, const QString& function,
             const QString& description, int level, const QString& details, int errorCode)
{
    if (scan != nullptr)
        scan->Log(unit, line, function, description, level, details, errorCode);
    else
        LogAdd(unit, line, function, description, level, details, errorCode);
}

void ScanLog(const TScanContext* scan, const ExceptionEx& e)
{
    if (scan != nullptr)
        scan->Log(e);
    else
        LogAdd(e);
}

void ScanLog(const TScanContext* scan, const QString& unit, int line, const QString& function, const std::exception& e,
             int level, const QString& details)
{
    if (scan != nullptr)
        scan->Log(unit, line, function, e, level, details);
    else
        LogAdd(unit, line, function, e, level, details);
}

// --- What a pool's items read of it ----------------------------------------------------

TPoolContext::TPoolContext(TScanContext* scan, std::int32_t mediaKind)
    : scan(scan)
    , mediaKind(mediaKind)
{
    if (scan == nullptr)
        return;
    const sCriteria& criteria = scan->Criteria;
    if (const QString* set = criteria.GetMetadataExtensions(mediaKind))
        metadataExtensions = *set;
    sortKey = criteria.GetSortKey(mediaKind);
    toleranceCriteria = criteria.HasToleranceCriteria(mediaKind);
    const sScanParams& params = scan->Params;
    switch (mediaKind) {
    case 0: sameContentSubgroups = params.IdentifySubGroupsSameContentFileX; break;
    case 1: sameContentSubgroups = params.IdentifySubGroupsSameContentImage; break;
    case 2: sameContentSubgroups = params.IdentifySubGroupsSameContentVideo; break;
    case 3: sameContentSubgroups = params.IdentifySubGroupsSameContentAudio; break;
    default: break;
    }
}

bool TPoolContext::HasMetadataExtension(const QString& extension) const
{
    if (metadataExtensions.isEmpty() || extension.isEmpty())
        return false;
    // Members are each followed by "|": match whole members only.
    return (u'|' + metadataExtensions).contains(u'|' + extension + u'|');
}
