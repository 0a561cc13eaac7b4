// The main window's start of a search: the cache database's readiness, the
// controls turned into the scan parameters and the criteria, the search made
// through the scans manager with its identification window, and the
// unattended start of the command line.

#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>

#include "app/Lang.h"
#include "app/MsgDlg.h"
#include "dblite/DBLiteDesc.h"
#include "devices/SysInfo.h"
#include "devices/SysInfoVolumes.h"
#include "lib/LibClassPackedDate.h"
#include "lib/LibGenControls.h"
#include "lib/LibGenProgramHelpers.h"
#include "lib/LibGenSystemFolders.h"
#include "lib/LibSpec.h"
#include "platform/ExceptionEx.h"
#include "platform/LogLevels.h"
#include "platform/LogSink.h"
#include "platform/RtlText.h"
#include "platform/ToggleSwitch.h"
#include "scan/ScanContext.h"
#include "scan/ScansManager.h"
#include "startup/CommandLine.h"
#include "startup/InitExe.h"
#include "startup/Settings.h"
#include "ui/DiskView.h"
#include "ui/Main.h"
#include "ui/PrepareGroupPool.h"
#include "ui/SensibilitySlider.h"
#include "ui/TaskbarProgress.h"
#include "ui/TreeEx.h"

namespace {

const QString kUnit = QStringLiteral("Main");
const QString kProgramName = QStringLiteral("Quenlowe");

constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();

// A product of an up-down's position and a unit factor, kept in 32 bits.
std::int32_t Saturated(std::int64_t value)
{
    return value > kInt32Max ? std::int32_t(kInt32Max) : std::int32_t(value);
}

sCriterionValue Off()
{
    return {-1, 0, 0, 0};
}

sCriterionValue Same(std::int32_t value, std::int32_t unit)
{
    return {value, unit, value, unit};
}

// A criterion is taken only when its box is ticked (and, for enabledToo,
// enabled).
bool Ticked(const QCheckBox* box, bool enabledToo)
{
    return box->isChecked() && (!enabledToo || box->isEnabled());
}

std::int32_t Position(const QCheckBox* box, const QSpinBox* upDown, bool enabledToo)
{
    return Ticked(box, enabledToo) ? upDown->value() : -1;
}

// A duration by unit index: 0 "%", 1 "ms", 2 "s", 3 "min", 4 "h"; the time
// units compare in milliseconds.
sCriterionValue Duration(std::int32_t v, int unitIndex)
{
    static constexpr std::int64_t kMs[] = {0, 1, 1000, 60000, 3600000};
    if (unitIndex == 0)
        return Same(v, uPercent);
    if (unitIndex < 1 || unitIndex > 4)
        return {};
    return {v, uMillisecond, Saturated(v * kMs[unitIndex]), uMillisecond};
}

bool HeadingMode(const TTeDir* heading, const TFilesList& files)
{
    return heading != nullptr && heading->Layout.Enabled != 0 && heading->Layout.Check == 1
           && !files.Paths().isEmpty();
}

} // namespace

bool TfMain::VerifyDbLiteReady(bool silent)
{
    std::int32_t state = 2;
    if (DbOpenState)
        state = DbOpenState();
    else if (gDBLiteDesc != nullptr)
        state = gDBLiteDesc->GetOpenState();
    if (state == 0)
        return true;
    const int id = state == 1 ? 10146 : 10137;
    LogAdd(kUnit, __LINE__, QStringLiteral("VerifyDbLiteReady"), QStringLiteral("DB lite"),
           state == 1 ? eLogLevel::Warning : eLogLevel::Error, GetLangText(id));
    if (!silent)
        ShowMsgDlg(GetLangText1(id, kProgramName), eMsgDlgKind::Warning);
    return false;
}

void TfMain::MakeScanRecords(std::int32_t searchId, std::int32_t threadOverride, sScanParams& p, sCriteria& c)
{
    c.Clear();

    // Criteria.
    if (imModeFileX->property("Tag").toInt() == 1)
        c.Mode = 0;
    else if (imModeMediaSimilairContent->property("Tag").toInt() == 1)
        c.Mode = 1;
    else
        c.Mode = 2;
    c.Sensibility = SensibilitySlider != nullptr ? SensibilitySlider->Level() : 3;
    c.bSameContent = Ticked(cbAllFilesCRC, true);
    c.FileName = Position(cbFileName, udFileName, true);
    c.FileExt = Position(cbFileExt, udFileExt, true);
    c.FilePath = Position(cbFilePath, udFilePath, true);
    c.FileDay = Position(cbFileDay, udFileDay, true);
    c.FileDateTime = Off();
    if (Ticked(cbFileDateTime, true)) {
        const std::int64_t v = udFileDateTime->value();
        static constexpr std::int64_t kMs[] = {1, 1000, 60000, 3600000};
        const int unit = cmbFileDateTime->currentIndex();
        c.FileDateTime = unit >= 0 && unit < 4
                             ? sCriterionValue{std::int32_t(v), uMillisecond + unit, Saturated(v * kMs[unit]),
                                               uMillisecond}
                             : sCriterionValue{};
    }
    c.FileSize = {-1, 0, 0, 0};
    if (Ticked(cbFileSize, true)) {
        const std::int64_t v = udFileSize->value();
        switch (cmbFileSize->currentIndex()) {
        case 0: c.FileSize = {v, uPercent, v, uPercent}; break;
        case 1: c.FileSize = {v, uByte, v, uByte}; break;
        case 2: c.FileSize = {v, uKiloByte, v * 1024, uByte}; break;
        case 3: c.FileSize = {v, uMegaByte, v * 1048576, uByte}; break;
        default: c.FileSize = {}; break;
        }
    }

    c.bImages = lImages->isEnabled() && sbImages->isChecked();
    c.ImageProportion = cbImageProportion->isChecked() ? Same(udImageProportion->value(), uPercent) : Off();
    c.ImageDimension = Off();
    if (cbImageDimension->isChecked()) {
        const int unit = cmbImageDimension->currentIndex();
        c.ImageDimension = unit == 0 || unit == 1 ? Same(udImageDimension->value(), unit == 0 ? uPercent : uPixel)
                                                   : sCriterionValue{};
    }
    c.bImageRotSym = cbImageRotSym->isChecked();
    c.bImageNegative = cbImageNegative->isChecked();
    c.ImageOrientation = cbImageOrientation->isChecked() ? cmbImageOrientation->currentIndex() : -1;
    c.ImageMetadataDeviceName = Position(cbImageMetadataDeviceName, udImageMetadataDeviceName, false);
    c.ImageMetadataDay = Position(cbImageMetadataDay, udImageMetadataDay, false);
    c.ImageMetadataDateTime = Off();
    if (cbImageMetadataDateTime->isChecked()) {
        const std::int64_t v = udImageMetadataDateTime->value();
        static constexpr std::int64_t kSeconds[] = {1, 60, 3600};
        const int unit = cmbImageMetadataDateTime->currentIndex();
        c.ImageMetadataDateTime = unit >= 0 && unit < 3 ? sCriterionValue{std::int32_t(v), uSecond + unit,
                                                                          Saturated(v * kSeconds[unit]), uSecond}
                                                        : sCriterionValue{};
    }
    c.ImageMetadataGPS = Off();
    if (cbImageMetadataGPS->isChecked()) {
        const std::int64_t v = udImageMetadataGPS->value();
        const int unit = cmbImageMetadataGPS->currentIndex();
        c.ImageMetadataGPS = unit == 0 || unit == 1
                                 ? sCriterionValue{std::int32_t(v), unit == 0 ? uMetre : uKilometre,
                                                   Saturated(v * (unit == 0 ? 1000 : 1000000)), uMillimetre}
                                 : sCriterionValue{};
    }

    c.bVideos = lVideos->isEnabled() && sbVideos->isChecked();
    c.VideoProportion = cbVideoProportion->isChecked() ? Same(udVideoProportion->value(), uPercent) : Off();
    c.VideoDimension = Off();
    if (cbVideoDimension->isChecked()) {
        const int unit = cmbVideoDimension->currentIndex();
        c.VideoDimension = unit == 0 || unit == 1 ? Same(udVideoDimension->value(), unit == 0 ? uPercent : uPixel)
                                                   : sCriterionValue{};
    }
    c.VideoOrientation = cbVideoOrientation->isChecked() ? cmbVideoOrientation->currentIndex() : -1;
    c.VideoFPS = Position(cbVideoFPS, udVideoFPS, false);
    c.VideoBitrate = Position(cbVideoBitrate, udVideoBitrate, false);
    c.VideoDuration =
        cbVideoDuration->isChecked() ? Duration(udVideoDuration->value(), cmbVideoDuration->currentIndex()) : Off();
    c.bVideoCodec = cbVideoCodec->isChecked();

    c.bAudios = sbAudios->isEnabled() && sbAudios->isChecked();
    c.AudioSampleRate = Position(cbAudioSampleRate, udAudioSampleRate, false);
    c.AudioBitrate = Position(cbAudioBitrate, udAudioBitrate, false);
    c.AudioDuration =
        cbAudioDuration->isChecked() ? Duration(udAudioDuration->value(), cmbAudioDuration->currentIndex()) : Off();
    c.bAudioCodec = cbAudioCodec->isChecked();
    c.AudioMetadataYear = Position(cbAudioMetadataYear, udAudioMetadataYear, false);
    c.AudioMetadataTitle = Position(cbAudioMetadataTitle, udAudioMetadataTitle, false);
    c.AudioMetadataAlbum = Position(cbAudioMetadataAlbum, udAudioMetadataAlbum, false);
    c.AudioMetadataArtist = Position(cbAudioMetadataArtist, udAudioMetadataArtist, false);
    c.AudioMetadataGenre = Position(cbAudioMetadataGenre, udAudioMetadataGenre, false);
    c.AudioMetadataComment = Position(cbAudioMetadataComment, udAudioMetadataComment, false);
    c.CalculateConstants();

    // Scan parameters, in the record's order.
    p.SearchId = searchId;
    if (DebugModeOn)
        p.NumMaxThread = 1;
    else if (threadOverride != 0)
        p.NumMaxThread = threadOverride;
    else if (cbMaxThreads->currentIndex() > 0)
        p.NumMaxThread = cbMaxThreads->currentIndex();
    else
        p.NumMaxThread = GetNumLogicalProcessors();
    p.IdentifySubGroupsSameContentFileX = cbIdentifySubGroupsSameContentFileX->isChecked();
    p.IdentifySubGroupsSameContentImage = cbIdentifySubGroupsSameContentImage->isChecked();
    p.IdentifySubGroupsSameContentVideo = cbIdentifySubGroupsSameContentVideo->isChecked();
    p.IdentifySubGroupsSameContentAudio = cbIdentifySubGroupsSameContentAudio->isChecked();
    p.CompareDurationVideo = cbCompareDurationVideo->isChecked();
    p.CompareDurationAudio = cbCompareDurationAudio->isChecked();
    p.SearchFilesMode = DiskView != nullptr && HeadingMode(DiskView->SearchHeading, DiskView->SearchFiles);
    p.CompareFilesMode = DiskView != nullptr && HeadingMode(DiskView->CompareHeading, DiskView->CompareFiles);
    p.ScanHiddenFolders = cbScanHiddenFolders->isChecked() && gSettings.SkipHiddenDir.load() == 0;
    p.ScanHiddenFiles = cbScanHiddenFiles->isChecked();
    p.ScanSystemFolders = cbScanSystemFolders->isChecked();
    p.FollowJunctionPoints = cbFollowJunctionPoints->isChecked();
    p.ProcessExcludedFiles = cbProcessExcludedFiles->isChecked();
    p.ScanArchives = cbScanArchives->isChecked();
    p.ScanArchivesUnalterable = cbArchivesScanArchivesUnalterable->isChecked();
    p.ArchivesLikeFolder = cbArchivesLikeFolder->isChecked();
    p.ItemDateType = cbItemDateType->currentIndex();
    p.ImageMargin100Value = StrToInt(leImageMargin100Value->text());
    p.ImageMargin100Mode = cbImageMargin100Mode->currentIndex();
    p.VideoAnalysisMode = cbVideoAnalysisMode->currentIndex();
    p.DuplicateFoldersFastMode = cbDuplFoldersFastMode->isChecked();
    p.FilterFileName = std::int8_t(MakeTriState(tsFilenameWildcards->isChecked(), cbFilenameWildcardsInv->isChecked()));
    p.FileNameMasks = tsFilenameWildcards->isChecked() ? cobFilenameWildcards->currentText() : QStringLiteral("*.*");
    p.FilterPath = std::int8_t(MakeTriState(tsPathWildcards->isChecked(), cbPathWildcardsInv->isChecked()));
    p.PathMasks = mPathWildcards->toPlainText();
    p.PathWildcardsKeepTreeStruct = cbPathWildcardsKeepTreeStruct->isChecked();
    const bool dates = tsMinMaxFileDate->isChecked();
    p.FilterFileDate = std::int8_t(MakeTriState(dates, cbMinMaxFileDateInv->isChecked()));
    p.DateFrom = dates ? TPackedDate::Parse(leDateFrom->text(), cbDateFormat->currentIndex())
                       : TPackedDate::MinDate().Value;
    p.DateTo = dates ? TPackedDate::Parse(leDateTo->text(), cbDateFormat->currentIndex())
                     : TPackedDate::MaxDate().Value;
    const bool sizes = tsMinMaxFileSize->isChecked();
    p.FilterFileSize = std::int8_t(MakeTriState(sizes, cbMinMaxFileSizeInv->isChecked()));
    // Both edits are read whatever the switch says.
    const std::uint64_t sizeMin = SizeFieldBytes(*lFileSizeMin, *cbFileSizeMinUnit);
    const std::uint64_t sizeMax = SizeFieldBytes(*lFileSizeMax, *cbFileSizeMaxUnit);
    p.SizeMin = sizes ? sizeMin : 0;
    p.SizeMax = sizes ? sizeMax : std::uint64_t(std::numeric_limits<std::int64_t>::max());
    p.SlowSizeMin = std::uint64_t(std::int64_t(gSettings.FileSizeSlowMin.load()));
    const std::int32_t slowMax = gSettings.FileSizeSlowMax.load();
    p.SlowSizeMax = slowMax == 0 ? std::uint64_t(std::numeric_limits<std::int64_t>::max())
                                 : std::uint64_t(std::int64_t(slowMax));
    p.ArchivesSizeMax = SizeFieldBytes(*leArchivesSizeMax, *cbArchivesSizeMax);
    p.ArchivesFileSizeMax = SizeFieldBytes(*leArchivesFileSizeMax, *cbArchivesFileSizeMax);
    p.SpeedVsAccuracy = cbSpeedVsAccuracy->isChecked();
    p.DisplayGroupsWith1Item = cbDisplayGroupsWith1Item->isChecked();
    p.RegroupEmptyMetadata = cbRegroupEmptyMetadata->isChecked();

    // Media Not Similar Content: a media kind's sub-groups of same content
    // are not identified when no criterion could tell its items apart.
    if (c.Mode == 2 && gSettings.NoIdentifySubGroupsIfMNSC.load() != 0) {
        const bool properties = c.FileName == -1 && c.FileExt == -1 && c.FilePath == -1 && c.FileDay == -1
                                && !c.FileDateTime.IsOn() && !c.FileSize.IsOn();
        const bool images = !c.bImages
                            || (!c.ImageProportion.IsOn() && !c.ImageDimension.IsOn() && c.ImageOrientation == -1
                                && c.ImageMetadataDeviceName == -1 && c.ImageMetadataDay == -1
                                && !c.ImageMetadataDateTime.IsOn() && !c.ImageMetadataGPS.IsOn());
        const bool videos = !c.bVideos
                            || (c.VideoFPS == -1 && c.VideoBitrate == -1 && !c.VideoProportion.IsOn()
                                && !c.VideoDimension.IsOn() && c.VideoOrientation == -1 && !c.VideoDuration.IsOn()
                                && !c.bVideoCodec);
        const bool audios = !c.bAudios
                            || (c.AudioSampleRate == -1 && c.AudioBitrate == -1 && c.AudioMetadataArtist == -1
                                && c.AudioMetadataGenre == -1 && c.AudioMetadataTitle == -1
                                && c.AudioMetadataAlbum == -1 && !c.AudioDuration.IsOn()
                                && c.AudioMetadataYear == -1 && c.AudioMetadataComment == -1 && !c.bAudioCodec);
        if (properties && images)
            p.IdentifySubGroupsSameContentImage = false;
        if (properties && videos)
            p.IdentifySubGroupsSameContentVideo = false;
        if (properties && audios)
            p.IdentifySubGroupsSameContentAudio = false;
    }
}

void TfMain::StartScan(std::int32_t threadOverride, bool unattended)
{
    const QString function = QStringLiteral("StartScan");
    CreateAllCacheDirectories();
    ForceDirectoriesErr(GetTempDir());
    if (gTaskbarProgress != nullptr)
        gTaskbarProgress->SetValue(0);

    sScanParams params;
    sCriteria criteria;
    const std::int32_t searchId = ++NumScansStarted;
    MakeScanRecords(searchId, threadOverride, params, criteria);

    const QString rule = QStringLiteral("|-------------------------------------------|\r\n");
    const QString banner = QStringLiteral("\r\n") + rule + QStringLiteral("|\t         STARTING   SCAN   (")
                           + QString::number(searchId) + QStringLiteral(")            |\r\n") + rule
                           + QStringLiteral("sScanParams:\r\n===========\r\n") + ScanParamsToText(params, false)
                           + QStringLiteral("\r\nsCriteria:\r\n=========\r\n") + criteria.ToText(false);
    LogAdd(kUnit, __LINE__, function, QStringLiteral("Starting new scan"), eLogLevel::Info, banner);
    LogAdd(kUnit, __LINE__, function, QStringLiteral("Memory Snapshot"), eLogLevel::Info, GetMemorySnapshot());

    if (ScansManager == nullptr || TreeEx == nullptr)
        return;
    const QStringList none;
    sIdentifySources sources = SourcesFromTree(*TreeEx, DiskView != nullptr ? DiskView->SearchFiles.Paths() : none,
                                               DiskView != nullptr ? DiskView->CompareFiles.Paths() : none);
    sCriteria copy;
    copy.CopyFrom(criteria);
    TScan* scan = ScansManager->CreateScan(ProgramScanServices(this), std::move(sources), params, copy, unattended);
    if (ScanPages != nullptr)
        ScanPages->Watch(scan);
    new TfPrepareGroopPool(nullptr, scan, cbShowHint->isChecked());
}

void TfMain::CmdLineAutoStart()
{
    const TCommandLineParams& line = gCommandLineParams;
    if (line.Profile.isEmpty() || !line.AutoStart)
        return;
    // The run was meant to search by itself: a start that cannot happen ends it.
    if (line.ProfileFailed != 0) {
        EndUnattendedRun(eRunExit::SearchFailed);
        return;
    }
    const QString function = QStringLiteral("CmdLineAutoStart");
    const std::uint64_t start = Now();
    if (!VerifyDbLiteReady(true)) {
        for (int loop = 1;; ++loop) {
            const QString details = QStringLiteral("LoopId=") + QString::number(loop);
            if (Now() - start > 10000) {
                LogAdd(kUnit, __LINE__, function, QStringLiteral("Waitting for DbLite Ready. TimeOut!"),
                       eLogLevel::Error, details);
                EndUnattendedRun(eRunExit::SearchFailed);
                return;
            }
            LogAdd(kUnit, __LINE__, function, QStringLiteral("Waitting for DbLite Ready"), eLogLevel::Warning,
                   details);
            if (SleepMs)
                SleepMs(200);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            if (VerifyDbLiteReady(true))
                break;
        }
    }
    // A control that does not convert must not end the program at start-up:
    // the window stays idle, as after a time-out.
    try {
        StartScan(0, true);
    } catch (const ExceptionEx& e) {
        LogAdd(e);
        EndUnattendedRun(eRunExit::SearchFailed);
    } catch (const std::exception& e) {
        LogAdd(kUnit, __LINE__, function, e, eLogLevel::Error);
        EndUnattendedRun(eRunExit::SearchFailed);
    }
}
