// The main window's start of a search: the cache database's readiness, the
// controls read into the search's options in one place (the scan parameters
// and the criteria are made of those values), the search made through the
// scans manager with its identification window, and the unattended start of
// the command line.

#include <chrono>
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
#include "lib/LibGenSystemFolders.h"
#include "lib/LibSpec.h"
#include "platform/ExceptionEx.h"
#include "platform/LogLevels.h"
#include "platform/LogSink.h"
#include "widgets/ToggleSwitch.h"
#include "scan/ScanContext.h"
#include "scan/ScansManager.h"
#include "startup/CommandLine.h"
#include "startup/InitExe.h"
#include "startup/Settings.h"
#include "ui/DiskView.h"
#include "ui/Main.h"
#include "ui/PrepareGroupPool.h"
#include "ui/SearchOptions.h"
#include "ui/SensibilitySlider.h"
#include "ui/TaskbarProgress.h"
#include "ui/TreeEx.h"

namespace {

const QString kUnit = QStringLiteral("Main");
const QString kProgramName = QStringLiteral("Quenlowe");

// A criterion is taken only when its box is ticked (and, for enabledToo,
// enabled).
bool Ticked(const QCheckBox* box, bool enabledToo)
{
    return box->isChecked() && (!enabledToo || box->isEnabled());
}

// A criterion's row: its box, its up-down and its unit list (either may be
// missing).
sCriterionRow Row(const QCheckBox* box, const QSpinBox* upDown, const QComboBox* unit, bool enabledToo)
{
    return {Ticked(box, enabledToo), upDown != nullptr ? upDown->value() : 0,
            unit != nullptr ? unit->currentIndex() : 0};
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

sSearchOptions TfMain::SearchOptionsFromControls() const
{
    sSearchOptions o;
    // Criteria.
    o.Mode = ScanMode;
    o.Sensibility = SensibilitySlider != nullptr ? SensibilitySlider->Level() : 3;
    o.SameContent = Ticked(cbAllFilesCRC, true);
    o.FileName = Row(cbFileName, udFileName, nullptr, true);
    o.FileExt = Row(cbFileExt, udFileExt, nullptr, true);
    o.FilePath = Row(cbFilePath, udFilePath, nullptr, true);
    o.FileDay = Row(cbFileDay, udFileDay, nullptr, true);
    o.FileDateTime = Row(cbFileDateTime, udFileDateTime, cmbFileDateTime, true);
    o.FileSize = Row(cbFileSize, udFileSize, cmbFileSize, true);

    o.Images = lImages->isEnabled() && sbImages->isChecked();
    o.ImageProportion = Row(cbImageProportion, udImageProportion, nullptr, false);
    o.ImageDimension = Row(cbImageDimension, udImageDimension, cmbImageDimension, false);
    o.ImageRotSym = cbImageRotSym->isChecked();
    o.ImageNegative = cbImageNegative->isChecked();
    o.ImageOrientation = Row(cbImageOrientation, nullptr, cmbImageOrientation, false);
    o.ImageMetadataDeviceName = Row(cbImageMetadataDeviceName, udImageMetadataDeviceName, nullptr, false);
    o.ImageMetadataDay = Row(cbImageMetadataDay, udImageMetadataDay, nullptr, false);
    o.ImageMetadataDateTime = Row(cbImageMetadataDateTime, udImageMetadataDateTime, cmbImageMetadataDateTime, false);
    o.ImageMetadataGPS = Row(cbImageMetadataGPS, udImageMetadataGPS, cmbImageMetadataGPS, false);

    o.Videos = lVideos->isEnabled() && sbVideos->isChecked();
    o.VideoProportion = Row(cbVideoProportion, udVideoProportion, nullptr, false);
    o.VideoDimension = Row(cbVideoDimension, udVideoDimension, cmbVideoDimension, false);
    o.VideoOrientation = Row(cbVideoOrientation, nullptr, cmbVideoOrientation, false);
    o.VideoFPS = Row(cbVideoFPS, udVideoFPS, nullptr, false);
    o.VideoBitrate = Row(cbVideoBitrate, udVideoBitrate, nullptr, false);
    o.VideoDuration = Row(cbVideoDuration, udVideoDuration, cmbVideoDuration, false);
    o.VideoCodec = cbVideoCodec->isChecked();

    o.Audios = sbAudios->isEnabled() && sbAudios->isChecked();
    o.AudioSampleRate = Row(cbAudioSampleRate, udAudioSampleRate, nullptr, false);
    o.AudioBitrate = Row(cbAudioBitrate, udAudioBitrate, nullptr, false);
    o.AudioDuration = Row(cbAudioDuration, udAudioDuration, cmbAudioDuration, false);
    o.AudioCodec = cbAudioCodec->isChecked();
    o.AudioMetadataYear = Row(cbAudioMetadataYear, udAudioMetadataYear, nullptr, false);
    o.AudioMetadataTitle = Row(cbAudioMetadataTitle, udAudioMetadataTitle, nullptr, false);
    o.AudioMetadataAlbum = Row(cbAudioMetadataAlbum, udAudioMetadataAlbum, nullptr, false);
    o.AudioMetadataArtist = Row(cbAudioMetadataArtist, udAudioMetadataArtist, nullptr, false);
    o.AudioMetadataGenre = Row(cbAudioMetadataGenre, udAudioMetadataGenre, nullptr, false);
    o.AudioMetadataComment = Row(cbAudioMetadataComment, udAudioMetadataComment, nullptr, false);

    // Scan parameters.
    o.DebugMode = DebugModeOn;
    o.MaxThreadsIndex = cbMaxThreads->currentIndex();
    o.IdentifySubGroupsSameContentFileX = cbIdentifySubGroupsSameContentFileX->isChecked();
    o.IdentifySubGroupsSameContentImage = cbIdentifySubGroupsSameContentImage->isChecked();
    o.IdentifySubGroupsSameContentVideo = cbIdentifySubGroupsSameContentVideo->isChecked();
    o.IdentifySubGroupsSameContentAudio = cbIdentifySubGroupsSameContentAudio->isChecked();
    o.CompareDurationVideo = cbCompareDurationVideo->isChecked();
    o.CompareDurationAudio = cbCompareDurationAudio->isChecked();
    o.SearchFilesMode = DiskView != nullptr && HeadingMode(DiskView->SearchHeading, DiskView->SearchFiles);
    o.CompareFilesMode = DiskView != nullptr && HeadingMode(DiskView->CompareHeading, DiskView->CompareFiles);
    o.ScanHiddenFolders = cbScanHiddenFolders->isChecked();
    o.ScanHiddenFiles = cbScanHiddenFiles->isChecked();
    o.ScanSystemFolders = cbScanSystemFolders->isChecked();
    o.FollowJunctionPoints = cbFollowJunctionPoints->isChecked();
    o.ProcessExcludedFiles = cbProcessExcludedFiles->isChecked();
    o.ScanArchives = cbScanArchives->isChecked();
    o.ScanArchivesUnalterable = cbArchivesScanArchivesUnalterable->isChecked();
    o.ArchivesLikeFolder = cbArchivesLikeFolder->isChecked();
    o.ItemDateType = cbItemDateType->currentIndex();
    o.ImageMargin100Value = leImageMargin100Value->text();
    o.ImageMargin100Mode = cbImageMargin100Mode->currentIndex();
    o.VideoAnalysisMode = cbVideoAnalysisMode->currentIndex();
    o.DuplicateFoldersFastMode = cbDuplFoldersFastMode->isChecked();
    o.FileNameFilter = tsFilenameWildcards->isChecked();
    o.FileNameFilterInverse = cbFilenameWildcardsInv->isChecked();
    o.FileNameMasks = cobFilenameWildcards->currentText();
    o.PathFilter = tsPathWildcards->isChecked();
    o.PathFilterInverse = cbPathWildcardsInv->isChecked();
    o.PathMasks = mPathWildcards->toPlainText();
    o.PathWildcardsKeepTreeStruct = cbPathWildcardsKeepTreeStruct->isChecked();
    o.FileDateFilter = tsMinMaxFileDate->isChecked();
    o.FileDateFilterInverse = cbMinMaxFileDateInv->isChecked();
    o.DateFrom = leDateFrom->text();
    o.DateTo = leDateTo->text();
    o.DateFormat = cbDateFormat->currentIndex();
    o.FileSizeFilter = tsMinMaxFileSize->isChecked();
    o.FileSizeFilterInverse = cbMinMaxFileSizeInv->isChecked();
    o.SizeMin = lFileSizeMin->text();
    o.SizeMinUnit = cbFileSizeMinUnit->currentIndex();
    o.SizeMax = lFileSizeMax->text();
    o.SizeMaxUnit = cbFileSizeMaxUnit->currentIndex();
    o.ArchivesSizeMax = leArchivesSizeMax->text();
    o.ArchivesSizeMaxUnit = cbArchivesSizeMax->currentIndex();
    o.ArchivesFileSizeMax = leArchivesFileSizeMax->text();
    o.ArchivesFileSizeMaxUnit = cbArchivesFileSizeMax->currentIndex();
    o.SpeedVsAccuracy = cbSpeedVsAccuracy->isChecked();
    o.DisplayGroupsWith1Item = cbDisplayGroupsWith1Item->isChecked();
    o.RegroupEmptyMetadata = cbRegroupEmptyMetadata->isChecked();

    // Settings.
    o.SkipHiddenDir = gSettings.SkipHiddenDir.load() != 0;
    o.FileSizeSlowMin = gSettings.FileSizeSlowMin.load();
    o.FileSizeSlowMax = gSettings.FileSizeSlowMax.load();
    o.NoIdentifySubGroupsIfMNSC = gSettings.NoIdentifySubGroupsIfMNSC.load() != 0;
    return o;
}

void TfMain::MakeScanRecords(std::int32_t searchId, std::int32_t threadOverride, sScanParams& p, sCriteria& c)
{
    ::MakeScanRecords(SearchOptionsFromControls(), searchId, threadOverride, p, c);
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
