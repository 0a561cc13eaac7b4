#include "scan/OptionTable.h"

#include <algorithm>
#include <limits>

#include "platform/RtlText.h"

namespace {

using K = eOptionKind;
using S = eOptionStore;
using D = eOptionDefault;

// The largest position of the up-downs of tolerances and durations.
constexpr std::int32_t kUpDownMax = 99999999;

template <auto Member>
TOptionRef Field(sSearchOptions& o)
{
    return &(o.*Member);
}

template <auto Row, auto Part>
TOptionRef RowField(sSearchOptions& o)
{
    return &((o.*Row).*Part);
}

// name, kind, store, control, minimum, maximum, default number, default
// text, computed default, field, needs. cbMaxThreads lists 0 up to the
// logical processors' count, at most the settings' own bound.
const sOptionRow kRows[] = {
    // "Controls", in the order of the load.
    {"DateFormat", K::Index, S::Controls, "cbDateFormat", 0, 2, 0, nullptr, D::None, Field<&sSearchOptions::DateFormat>, "tsMinMaxFileDate"},
    {"Trash", K::Text, S::Controls, "eTrash", 0, 0, 0, "", D::StorageFolder, nullptr, nullptr},
    {"NumMaxThreads", K::Index, S::Controls, "cbMaxThreads", 0, 1024, 0, nullptr, D::None, Field<&sSearchOptions::MaxThreadsIndex>, nullptr},
    {"IdentifySubGroupsSameContentFileX", K::Flag, S::Controls, "cbIdentifySubGroupsSameContentFileX", 0, 1, 0, nullptr, D::None, Field<&sSearchOptions::IdentifySubGroupsSameContentFileX>, nullptr},
    {"IdentifySubGroupsSameContentImage", K::Flag, S::Controls, "cbIdentifySubGroupsSameContentImage", 0, 1, 0, nullptr, D::None, Field<&sSearchOptions::IdentifySubGroupsSameContentImage>, nullptr},
    {"IdentifySubGroupsSameContentVideo", K::Flag, S::Controls, "cbIdentifySubGroupsSameContentVideo", 0, 1, 0, nullptr, D::None, Field<&sSearchOptions::IdentifySubGroupsSameContentVideo>, nullptr},
    {"IdentifySubGroupsSameContentAudio", K::Flag, S::Controls, "cbIdentifySubGroupsSameContentAudio", 0, 1, 0, nullptr, D::None, Field<&sSearchOptions::IdentifySubGroupsSameContentAudio>, nullptr},
    {"CompareDurationVideo", K::Flag, S::Controls, "cbCompareDurationVideo", 0, 1, 0, nullptr, D::None, Field<&sSearchOptions::CompareDurationVideo>, nullptr},
    {"CompareDurationAudio", K::Flag, S::Controls, "cbCompareDurationAudio", 0, 1, 0, nullptr, D::None, Field<&sSearchOptions::CompareDurationAudio>, nullptr},
    {"ShowHint", K::Flag, S::Controls, "cbShowHint", 0, 1, 1, nullptr, D::None, nullptr, nullptr},
    {"NoSoundEffects", K::Flag, S::Controls, "cbNoSoundEffects", 0, 1, 0, nullptr, D::None, nullptr, nullptr},
    {"ShowCellHint", K::Flag, S::Controls, "cbShowCellHint", 0, 1, 1, nullptr, D::None, nullptr, nullptr},
    {"RibbonVisible", K::Flag, S::Controls, "cbRibbonVisible", 0, 1, 1, nullptr, D::None, nullptr, nullptr},
    {"KeepSystemAwake", K::Flag, S::Controls, "cbKeepSystemAwake", 0, 1, 1, nullptr, D::None, nullptr, nullptr},
    {"SleepModeThresholdDuration", K::Number, S::Controls, "leSleepModeThresholdDuration", 0, 0, 0, nullptr, D::None, nullptr, nullptr},
    {"IgnoreReadOnly", K::Flag, S::Controls, "cbIgnoreReadOnly", 0, 1, 1, nullptr, D::None, nullptr, nullptr},
    {"AutoHideEmptyGroups", K::Flag, S::Controls, "cbAutoHideEmptyGroups", 0, 1, 0, nullptr, D::None, nullptr, nullptr},
    {"CheckNewVersion", K::Flag, S::Controls, "cbCheckNewVersion", 0, 1, 1, nullptr, D::None, nullptr, nullptr},
    {"ScanHiddenFolders", K::Flag, S::Controls, "cbScanHiddenFolders", 0, 1, 0, nullptr, D::None, Field<&sSearchOptions::ScanHiddenFolders>, nullptr},
    {"ScanHiddenFiles", K::Flag, S::Controls, "cbScanHiddenFiles", 0, 1, 0, nullptr, D::None, Field<&sSearchOptions::ScanHiddenFiles>, nullptr},
    {"ScanSystemFolders", K::Flag, S::Controls, "cbScanSystemFolders", 0, 1, 0, nullptr, D::None, Field<&sSearchOptions::ScanSystemFolders>, nullptr},
    {"ScanArchives", K::Flag, S::Controls, "cbScanArchives", 0, 1, 0, nullptr, D::None, Field<&sSearchOptions::ScanArchives>, nullptr},
    {"FollowJunctionPoints", K::Flag, S::Controls, "cbFollowJunctionPoints", 0, 1, 0, nullptr, D::None, Field<&sSearchOptions::FollowJunctionPoints>, nullptr},
    {"LogLevel3", K::Flag, S::Controls, "cbLogLevel3", 0, 1, 0, nullptr, D::None, nullptr, nullptr},
    {"DebugMode", K::Flag, S::Controls, "cbDebugMode", 0, 1, 0, nullptr, D::None, nullptr, nullptr},
    {"SpeedVsAccuracy", K::Flag, S::Controls, "cbSpeedVsAccuracy", 0, 1, 0, nullptr, D::None, Field<&sSearchOptions::SpeedVsAccuracy>, nullptr},
    {"DisplayGroupsWith1Item", K::Flag, S::Controls, "cbDisplayGroupsWith1Item", 0, 1, 0, nullptr, D::None, Field<&sSearchOptions::DisplayGroupsWith1Item>, nullptr},
    {"CsvDelimiter", K::Text, S::Controls, "leCsvSeparator", 0, 0, 0, ",", D::None, nullptr, nullptr},
    // "ParamsExpert", in the order of the load.
    {"ItemDateType", K::Index, S::ParamsExpert, "cbItemDateType", 0, 2, 0, nullptr, D::None, Field<&sSearchOptions::ItemDateType>, nullptr},
    {"ProcessExcludedFiles", K::Flag, S::ParamsExpert, "cbProcessExcludedFiles", 0, 1, 0, nullptr, D::None, Field<&sSearchOptions::ProcessExcludedFiles>, nullptr},
    {"ShowExif", K::Flag, S::ParamsExpert, "cbShowExif", 0, 1, 1, nullptr, D::None, nullptr, nullptr},
    {"ShowHiddenShares", K::Flag, S::ParamsExpert, "cbShowHiddenShares", 0, 1, 1, nullptr, D::None, nullptr, nullptr},
    {"AlsoDeleteEmptySystemDirs", K::Flag, S::ParamsExpert, "cbAlsoDeleteEmptySystemDirs", 0, 1, 0, nullptr, D::None, nullptr, nullptr},
    {"DuplFoldersFastMode", K::Flag, S::ParamsExpert, "cbDuplFoldersFastMode", 0, 1, 0, nullptr, D::None, Field<&sSearchOptions::DuplicateFoldersFastMode>, nullptr},
    {"ConfimationQuitWhenResults", K::Flag, S::ParamsExpert, "cbConfimationQuitWhenResults", 0, 1, 1, nullptr, D::None, nullptr, nullptr},
    {"ConfirmRemoveDupl", K::Index, S::ParamsExpert, "cbConfirmRemoveDupl", 0, 1, 0, nullptr, D::None, nullptr, nullptr},
    {"ConfirmRemoveAllDupl", K::Index, S::ParamsExpert, "cbConfirmRemoveAllDupl", 0, 1, 0, nullptr, D::None, nullptr, nullptr},
    {"ConfirmRemoveSystemFiles", K::Index, S::ParamsExpert, "cbConfirmRemoveSystemFiles", 0, 1, 0, nullptr, D::None, nullptr, nullptr},
    {"ConfirmMasterFileReplacement", K::Index, S::ParamsExpert, "cbConfirmMasterFileReplacement", 0, 2, 0, nullptr, D::None, nullptr, nullptr},
    {"ConfirmMove2StorageFolder", K::Index, S::ParamsExpert, "cbConfirmMove2StorageFolder", 0, 1, 0, nullptr, D::None, nullptr, nullptr},
    {"ImageMargin100Value", K::Number, S::ParamsExpert, "leImageMargin100Value", 0, 0, 0, nullptr, D::None, Field<&sSearchOptions::ImageMargin100Value>, nullptr},
    {"ImageMargin100Mode", K::Index, S::ParamsExpert, "cbImageMargin100Mode", 0, 2, 0, nullptr, D::None, Field<&sSearchOptions::ImageMargin100Mode>, nullptr},
    {"VideoAnalysisMode", K::Index, S::ParamsExpert, "cbVideoAnalysisMode", 0, 1, 0, nullptr, D::None, Field<&sSearchOptions::VideoAnalysisMode>, nullptr},
    {"RegroupEmptyMetadata", K::Flag, S::ParamsExpert, "cbRegroupEmptyMetadata", 0, 1, 0, nullptr, D::None, Field<&sSearchOptions::RegroupEmptyMetadata>, nullptr},
    {"SelectionOpenMaxFiles", K::Number, S::ParamsExpert, "leSelectionOpenMaxFiles", 0, 0, 20, nullptr, D::None, nullptr, nullptr},
    {"ArchivesSizeMax", K::Number, S::ParamsExpert, "leArchivesSizeMax", 0, 9999, 0, nullptr, D::None, Field<&sSearchOptions::ArchivesSizeMax>, nullptr},
    {"ArchivesSizeMaxUnit", K::Index, S::ParamsExpert, "cbArchivesSizeMax", 0, 3, 0, nullptr, D::None, Field<&sSearchOptions::ArchivesSizeMaxUnit>, nullptr},
    {"ArchivesFileSizeMax", K::Number, S::ParamsExpert, "leArchivesFileSizeMax", 0, 9999, 0, nullptr, D::None, Field<&sSearchOptions::ArchivesFileSizeMax>, nullptr},
    {"ArchivesFileSizeMaxUnit", K::Index, S::ParamsExpert, "cbArchivesFileSizeMax", 0, 3, 0, nullptr, D::None, Field<&sSearchOptions::ArchivesFileSizeMaxUnit>, nullptr},
    {"AutoPurgeCacheFileSize", K::Number, S::ParamsExpert, "leAutoPurgeCacheFileSize", 0, 0, 100, nullptr, D::None, nullptr, nullptr},
    {"AutoPurgeCacheFileSizeUnit", K::Index, S::ParamsExpert, "cbAutoPurgeCacheFileSize", 0, 3, 1, nullptr, D::None, nullptr, nullptr},
    {"AutoPurgeCacheFileDays", K::Number, S::ParamsExpert, "leAutoPurgeCacheFileDays", 0, 0, 30, nullptr, D::None, nullptr, nullptr},
    {"ArchivesScanArchivesUnalterable", K::Flag, S::ParamsExpert, "cbArchivesScanArchivesUnalterable", 0, 1, 0, nullptr, D::None, Field<&sSearchOptions::ScanArchivesUnalterable>, nullptr},
    {"ArchivesLikeFolder", K::Flag, S::ParamsExpert, "cbArchivesLikeFolder", 0, 1, 0, nullptr, D::None, Field<&sSearchOptions::ArchivesLikeFolder>, nullptr},
    // A profile's values, in the order a save writes them.
    {"ScanMode", K::ScanMode, S::Profile, "ScanMode", 0, 2, 0, nullptr, D::None, Field<&sSearchOptions::Mode>, nullptr},
    {"sbImages", K::Flag, S::Profile, "sbImages", 0, 1, 0, nullptr, D::None, Field<&sSearchOptions::Images>, nullptr},
    {"sbVideos", K::Flag, S::Profile, "sbVideos", 0, 1, 0, nullptr, D::None, Field<&sSearchOptions::Videos>, nullptr},
    {"sbAudios", K::Flag, S::Profile, "sbAudios", 0, 1, 0, nullptr, D::None, Field<&sSearchOptions::Audios>, nullptr},
    {"tbSensibility", K::Sensibility, S::Profile, "tbSensibility", 0, 6, 0, nullptr, D::None, Field<&sSearchOptions::Sensibility>, nullptr},
    {"tsFilenameWildcards", K::Flag, S::Profile, "tsFilenameWildcards", 0, 1, 0, nullptr, D::None, Field<&sSearchOptions::FileNameFilter>, nullptr},
    {"cobFilenameWildcards", K::Text, S::Profile, "cobFilenameWildcards", 0, 0, 0, nullptr, D::FilenamePresets, Field<&sSearchOptions::FileNameMasks>, "tsFilenameWildcards"},
    {"cbFilenameWildcardsInv", K::Flag, S::Profile, "cbFilenameWildcardsInv", 0, 1, 0, nullptr, D::None, Field<&sSearchOptions::FileNameFilterInverse>, "tsFilenameWildcards"},
    {"tsPathWildcards", K::Flag, S::Profile, "tsPathWildcards", 0, 1, 0, nullptr, D::None, Field<&sSearchOptions::PathFilter>, nullptr},
    {"mPathWildcards", K::Text, S::Profile, "mPathWildcards", 0, 0, 0, nullptr, D::None, Field<&sSearchOptions::PathMasks>, nullptr},
    {"cbPathWildcardsInv", K::Flag, S::Profile, "cbPathWildcardsInv", 0, 1, 0, nullptr, D::None, Field<&sSearchOptions::PathFilterInverse>, "tsPathWildcards"},
    {"cbPathWildcardsKeepTreeStruct", K::Flag, S::Profile, "cbPathWildcardsKeepTreeStruct", 0, 1, 0, nullptr, D::None, Field<&sSearchOptions::PathWildcardsKeepTreeStruct>, nullptr},
    {"tsMinMaxFileDate", K::Flag, S::Profile, "tsMinMaxFileDate", 0, 1, 0, nullptr, D::None, Field<&sSearchOptions::FileDateFilter>, nullptr},
    {"leDateFrom", K::Text, S::Profile, "leDateFrom", 0, 0, 0, nullptr, D::Today, Field<&sSearchOptions::DateFrom>, "tsMinMaxFileDate"},
    {"leDateTo", K::Text, S::Profile, "leDateTo", 0, 0, 0, nullptr, D::Today, Field<&sSearchOptions::DateTo>, "tsMinMaxFileDate"},
    {"cbMinMaxFileDateInv", K::Flag, S::Profile, "cbMinMaxFileDateInv", 0, 1, 0, nullptr, D::None, Field<&sSearchOptions::FileDateFilterInverse>, "tsMinMaxFileDate"},
    {"tsMinMaxFileSize", K::Flag, S::Profile, "tsMinMaxFileSize", 0, 1, 0, nullptr, D::None, Field<&sSearchOptions::FileSizeFilter>, nullptr},
    {"lFileSizeMin", K::Text, S::Profile, "lFileSizeMin", 0, 0, 0, nullptr, D::None, Field<&sSearchOptions::SizeMin>, "tsMinMaxFileSize"},
    {"cbFileSizeMinUnit", K::Index, S::Profile, "cbFileSizeMinUnit", 0, 3, 0, nullptr, D::None, Field<&sSearchOptions::SizeMinUnit>, "lFileSizeMin"},
    {"lFileSizeMax", K::Text, S::Profile, "lFileSizeMax", 0, 0, 0, nullptr, D::None, Field<&sSearchOptions::SizeMax>, "tsMinMaxFileSize"},
    {"cbFileSizeMaxUnit", K::Index, S::Profile, "cbFileSizeMaxUnit", 0, 3, 0, nullptr, D::None, Field<&sSearchOptions::SizeMaxUnit>, "lFileSizeMax"},
    {"cbMinMaxFileSizeInv", K::Flag, S::Profile, "cbMinMaxFileSizeInv", 0, 1, 0, nullptr, D::None, Field<&sSearchOptions::FileSizeFilterInverse>, "tsMinMaxFileSize"},
    {"cbFileName", K::Flag, S::Profile, "cbFileName", 0, 1, 0, nullptr, D::None, RowField<&sSearchOptions::FileName, &sCriterionRow::On>, nullptr},
    {"eFileName", K::UpDown, S::Profile, "eFileName", 0, 10, 0, nullptr, D::None, RowField<&sSearchOptions::FileName, &sCriterionRow::Value>, "cbFileName"},
    {"cbFileExt", K::Flag, S::Profile, "cbFileExt", 0, 1, 0, nullptr, D::None, RowField<&sSearchOptions::FileExt, &sCriterionRow::On>, nullptr},
    {"eFileExt", K::UpDown, S::Profile, "eFileExt", 0, 10, 0, nullptr, D::None, RowField<&sSearchOptions::FileExt, &sCriterionRow::Value>, "cbFileExt"},
    {"cbFilePath", K::Flag, S::Profile, "cbFilePath", 0, 1, 0, nullptr, D::None, RowField<&sSearchOptions::FilePath, &sCriterionRow::On>, nullptr},
    {"eFilePath", K::UpDown, S::Profile, "eFilePath", 0, 10, 0, nullptr, D::None, RowField<&sSearchOptions::FilePath, &sCriterionRow::Value>, "cbFilePath"},
    {"cbFileDay", K::Flag, S::Profile, "cbFileDay", 0, 1, 0, nullptr, D::None, RowField<&sSearchOptions::FileDay, &sCriterionRow::On>, nullptr},
    {"eFileDay", K::UpDown, S::Profile, "eFileDay", 0, kUpDownMax, 0, nullptr, D::None, RowField<&sSearchOptions::FileDay, &sCriterionRow::Value>, "cbFileDay"},
    {"cbFileDateTime", K::Flag, S::Profile, "cbFileDateTime", 0, 1, 0, nullptr, D::None, RowField<&sSearchOptions::FileDateTime, &sCriterionRow::On>, nullptr},
    {"eFileDateTime", K::UpDown, S::Profile, "eFileDateTime", 0, kUpDownMax, 0, nullptr, D::None, RowField<&sSearchOptions::FileDateTime, &sCriterionRow::Value>, "cbFileDateTime"},
    {"cmbFileDateTime", K::Index, S::Profile, "cmbFileDateTime", 0, 3, 0, nullptr, D::None, RowField<&sSearchOptions::FileDateTime, &sCriterionRow::Unit>, "eFileDateTime"},
    {"cbFileSize", K::Flag, S::Profile, "cbFileSize", 0, 1, 0, nullptr, D::None, RowField<&sSearchOptions::FileSize, &sCriterionRow::On>, nullptr},
    {"eFileSize", K::UpDown, S::Profile, "eFileSize", 0, kUpDownMax, 0, nullptr, D::None, RowField<&sSearchOptions::FileSize, &sCriterionRow::Value>, "cbFileSize"},
    {"cmbFileSize", K::Index, S::Profile, "cmbFileSize", 0, 3, 0, nullptr, D::None, RowField<&sSearchOptions::FileSize, &sCriterionRow::Unit>, "eFileSize"},
    {"cbAllFilesCRC", K::Flag, S::Profile, "cbAllFilesCRC", 0, 1, 0, nullptr, D::None, Field<&sSearchOptions::SameContent>, nullptr},
    {"cbImageRotSym", K::Flag, S::Profile, "cbImageRotSym", 0, 1, 0, nullptr, D::None, Field<&sSearchOptions::ImageRotSym>, nullptr},
    {"cbImageNegative", K::Flag, S::Profile, "cbImageNegative", 0, 1, 0, nullptr, D::None, Field<&sSearchOptions::ImageNegative>, nullptr},
    {"cbImageProportion", K::Flag, S::Profile, "cbImageProportion", 0, 1, 0, nullptr, D::None, RowField<&sSearchOptions::ImageProportion, &sCriterionRow::On>, nullptr},
    {"eImageProportion", K::UpDown, S::Profile, "eImageProportion", 0, 100, 0, nullptr, D::None, RowField<&sSearchOptions::ImageProportion, &sCriterionRow::Value>, "cbImageProportion"},
    {"cbImageDimension", K::Flag, S::Profile, "cbImageDimension", 0, 1, 0, nullptr, D::None, RowField<&sSearchOptions::ImageDimension, &sCriterionRow::On>, nullptr},
    {"eImageDimension", K::UpDown, S::Profile, "eImageDimension", 0, kUpDownMax, 0, nullptr, D::None, RowField<&sSearchOptions::ImageDimension, &sCriterionRow::Value>, "cbImageDimension"},
    {"cmbImageDimension", K::Index, S::Profile, "cmbImageDimension", 0, 1, 0, nullptr, D::None, RowField<&sSearchOptions::ImageDimension, &sCriterionRow::Unit>, "eImageDimension"},
    {"cbImageOrientation", K::Flag, S::Profile, "cbImageOrientation", 0, 1, 0, nullptr, D::None, RowField<&sSearchOptions::ImageOrientation, &sCriterionRow::On>, nullptr},
    {"cmbImageOrientation", K::Index, S::Profile, "cmbImageOrientation", 0, 10, 0, nullptr, D::None, RowField<&sSearchOptions::ImageOrientation, &sCriterionRow::Unit>, "cbImageOrientation"},
    {"cbImageMetadataDeviceName", K::Flag, S::Profile, "cbImageMetadataDeviceName", 0, 1, 0, nullptr, D::None, RowField<&sSearchOptions::ImageMetadataDeviceName, &sCriterionRow::On>, nullptr},
    {"eImageMetadataDeviceName", K::UpDown, S::Profile, "eImageMetadataDeviceName", 0, 10, 0, nullptr, D::None, RowField<&sSearchOptions::ImageMetadataDeviceName, &sCriterionRow::Value>, "cbImageMetadataDeviceName"},
    {"cbImageMetadataDay", K::Flag, S::Profile, "cbImageMetadataDay", 0, 1, 0, nullptr, D::None, RowField<&sSearchOptions::ImageMetadataDay, &sCriterionRow::On>, nullptr},
    {"eImageMetadataDay", K::UpDown, S::Profile, "eImageMetadataDay", 0, kUpDownMax, 0, nullptr, D::None, RowField<&sSearchOptions::ImageMetadataDay, &sCriterionRow::Value>, "cbImageMetadataDay"},
    {"cbImageMetadataDateTime", K::Flag, S::Profile, "cbImageMetadataDateTime", 0, 1, 0, nullptr, D::None, RowField<&sSearchOptions::ImageMetadataDateTime, &sCriterionRow::On>, nullptr},
    {"eImageMetadataDateTime", K::UpDown, S::Profile, "eImageMetadataDateTime", 0, kUpDownMax, 0, nullptr, D::None, RowField<&sSearchOptions::ImageMetadataDateTime, &sCriterionRow::Value>, "cbImageMetadataDateTime"},
    {"cmbImageMetadataDateTime", K::Index, S::Profile, "cmbImageMetadataDateTime", 0, 2, 0, nullptr, D::None, RowField<&sSearchOptions::ImageMetadataDateTime, &sCriterionRow::Unit>, "eImageMetadataDateTime"},
    {"cbImageMetadataGPS", K::Flag, S::Profile, "cbImageMetadataGPS", 0, 1, 0, nullptr, D::None, RowField<&sSearchOptions::ImageMetadataGPS, &sCriterionRow::On>, nullptr},
    {"eImageMetadataGPS", K::UpDown, S::Profile, "eImageMetadataGPS", 0, kUpDownMax, 0, nullptr, D::None, RowField<&sSearchOptions::ImageMetadataGPS, &sCriterionRow::Value>, "cbImageMetadataGPS"},
    {"cmbImageMetadataGPS", K::Index, S::Profile, "cmbImageMetadataGPS", 0, 1, 0, nullptr, D::None, RowField<&sSearchOptions::ImageMetadataGPS, &sCriterionRow::Unit>, "eImageMetadataGPS"},
    {"cbVideoProportion", K::Flag, S::Profile, "cbVideoProportion", 0, 1, 0, nullptr, D::None, RowField<&sSearchOptions::VideoProportion, &sCriterionRow::On>, nullptr},
    {"eVideoProportion", K::UpDown, S::Profile, "eVideoProportion", 0, 100, 0, nullptr, D::None, RowField<&sSearchOptions::VideoProportion, &sCriterionRow::Value>, "cbVideoProportion"},
    {"cbVideoDimension", K::Flag, S::Profile, "cbVideoDimension", 0, 1, 0, nullptr, D::None, RowField<&sSearchOptions::VideoDimension, &sCriterionRow::On>, nullptr},
    {"eVideoDimension", K::UpDown, S::Profile, "eVideoDimension", 0, kUpDownMax, 0, nullptr, D::None, RowField<&sSearchOptions::VideoDimension, &sCriterionRow::Value>, "cbVideoDimension"},
    {"cmbVideoDimension", K::Index, S::Profile, "cmbVideoDimension", 0, 1, 0, nullptr, D::None, RowField<&sSearchOptions::VideoDimension, &sCriterionRow::Unit>, "eVideoDimension"},
    {"cbVideoFPS", K::Flag, S::Profile, "cbVideoFPS", 0, 1, 0, nullptr, D::None, RowField<&sSearchOptions::VideoFPS, &sCriterionRow::On>, nullptr},
    {"eVideoFPS", K::UpDown, S::Profile, "eVideoFPS", 0, 100, 0, nullptr, D::None, RowField<&sSearchOptions::VideoFPS, &sCriterionRow::Value>, "cbVideoFPS"},
    {"cbVideoBitrate", K::Flag, S::Profile, "cbVideoBitrate", 0, 1, 0, nullptr, D::None, RowField<&sSearchOptions::VideoBitrate, &sCriterionRow::On>, nullptr},
    {"eVideoBitrate", K::UpDown, S::Profile, "eVideoBitrate", 0, 100, 0, nullptr, D::None, RowField<&sSearchOptions::VideoBitrate, &sCriterionRow::Value>, "cbVideoBitrate"},
    {"cbVideoOrientation", K::Flag, S::Profile, "cbVideoOrientation", 0, 1, 0, nullptr, D::None, RowField<&sSearchOptions::VideoOrientation, &sCriterionRow::On>, nullptr},
    {"cmbVideoOrientation", K::Index, S::Profile, "cmbVideoOrientation", 0, 10, 0, nullptr, D::None, RowField<&sSearchOptions::VideoOrientation, &sCriterionRow::Unit>, "cbVideoOrientation"},
    {"cbVideoDuration", K::Flag, S::Profile, "cbVideoDuration", 0, 1, 0, nullptr, D::None, RowField<&sSearchOptions::VideoDuration, &sCriterionRow::On>, nullptr},
    {"cbVideoCodec", K::Flag, S::Profile, "cbVideoCodec", 0, 1, 0, nullptr, D::None, Field<&sSearchOptions::VideoCodec>, nullptr},
    {"eVideoDuration", K::EditNumber, S::Profile, "eVideoDuration", 0, kUpDownMax, 0, nullptr, D::None, RowField<&sSearchOptions::VideoDuration, &sCriterionRow::Value>, "cbVideoDuration"},
    {"cmbVideoDuration", K::Index, S::Profile, "cmbVideoDuration", 0, 4, 0, nullptr, D::None, RowField<&sSearchOptions::VideoDuration, &sCriterionRow::Unit>, "eVideoDuration"},
    {"cbAudioMetadataTitle", K::Flag, S::Profile, "cbAudioMetadataTitle", 0, 1, 0, nullptr, D::None, RowField<&sSearchOptions::AudioMetadataTitle, &sCriterionRow::On>, nullptr},
    {"eAudioMetadataTitle", K::EditNumber, S::Profile, "eAudioMetadataTitle", 0, 10, 0, nullptr, D::None, RowField<&sSearchOptions::AudioMetadataTitle, &sCriterionRow::Value>, "cbAudioMetadataTitle"},
    {"cbAudioMetadataAlbum", K::Flag, S::Profile, "cbAudioMetadataAlbum", 0, 1, 0, nullptr, D::None, RowField<&sSearchOptions::AudioMetadataAlbum, &sCriterionRow::On>, nullptr},
    {"eAudioMetadataAlbum", K::EditNumber, S::Profile, "eAudioMetadataAlbum", 0, 10, 0, nullptr, D::None, RowField<&sSearchOptions::AudioMetadataAlbum, &sCriterionRow::Value>, "cbAudioMetadataAlbum"},
    {"cbAudioMetadataArtist", K::Flag, S::Profile, "cbAudioMetadataArtist", 0, 1, 0, nullptr, D::None, RowField<&sSearchOptions::AudioMetadataArtist, &sCriterionRow::On>, nullptr},
    {"eAudioMetadataArtist", K::EditNumber, S::Profile, "eAudioMetadataArtist", 0, 10, 0, nullptr, D::None, RowField<&sSearchOptions::AudioMetadataArtist, &sCriterionRow::Value>, "cbAudioMetadataArtist"},
    {"cbAudioMetadataGenre", K::Flag, S::Profile, "cbAudioMetadataGenre", 0, 1, 0, nullptr, D::None, RowField<&sSearchOptions::AudioMetadataGenre, &sCriterionRow::On>, nullptr},
    {"eAudioMetadataGenre", K::EditNumber, S::Profile, "eAudioMetadataGenre", 0, 10, 0, nullptr, D::None, RowField<&sSearchOptions::AudioMetadataGenre, &sCriterionRow::Value>, "cbAudioMetadataGenre"},
    {"cbAudioMetadataComment", K::Flag, S::Profile, "cbAudioMetadataComment", 0, 1, 0, nullptr, D::None, RowField<&sSearchOptions::AudioMetadataComment, &sCriterionRow::On>, nullptr},
    {"eAudioMetadataComment", K::EditNumber, S::Profile, "eAudioMetadataComment", 0, 10, 0, nullptr, D::None, RowField<&sSearchOptions::AudioMetadataComment, &sCriterionRow::Value>, "cbAudioMetadataComment"},
    {"cbAudioMetadataYear", K::Flag, S::Profile, "cbAudioMetadataYear", 0, 1, 0, nullptr, D::None, RowField<&sSearchOptions::AudioMetadataYear, &sCriterionRow::On>, nullptr},
    {"eAudioMetadataYear", K::UpDown, S::Profile, "eAudioMetadataYear", 0, 10, 0, nullptr, D::None, RowField<&sSearchOptions::AudioMetadataYear, &sCriterionRow::Value>, "cbAudioMetadataYear"},
    {"cbAudioSampleRate", K::Flag, S::Profile, "cbAudioSampleRate", 0, 1, 0, nullptr, D::None, RowField<&sSearchOptions::AudioSampleRate, &sCriterionRow::On>, nullptr},
    {"eAudioSampleRate", K::EditNumber, S::Profile, "eAudioSampleRate", 0, 100, 0, nullptr, D::None, RowField<&sSearchOptions::AudioSampleRate, &sCriterionRow::Value>, "cbAudioSampleRate"},
    {"cbAudioBitrate", K::Flag, S::Profile, "cbAudioBitrate", 0, 1, 0, nullptr, D::None, RowField<&sSearchOptions::AudioBitrate, &sCriterionRow::On>, nullptr},
    {"eAudioBitrate", K::EditNumber, S::Profile, "eAudioBitrate", 0, 100, 0, nullptr, D::None, RowField<&sSearchOptions::AudioBitrate, &sCriterionRow::Value>, "cbAudioBitrate"},
    {"cbAudioDuration", K::Flag, S::Profile, "cbAudioDuration", 0, 1, 0, nullptr, D::None, RowField<&sSearchOptions::AudioDuration, &sCriterionRow::On>, nullptr},
    {"cbAudioCodec", K::Flag, S::Profile, "cbAudioCodec", 0, 1, 0, nullptr, D::None, Field<&sSearchOptions::AudioCodec>, nullptr},
    {"eAudioDuration", K::EditNumber, S::Profile, "eAudioDuration", 0, kUpDownMax, 0, nullptr, D::None, RowField<&sSearchOptions::AudioDuration, &sCriterionRow::Value>, "cbAudioDuration"},
    {"cmbAudioDuration", K::Index, S::Profile, "cmbAudioDuration", 0, 4, 0, nullptr, D::None, RowField<&sSearchOptions::AudioDuration, &sCriterionRow::Unit>, "eAudioDuration"},
    {"LoadPathsList", K::Folders, S::Profile, nullptr, 0, 0, 0, nullptr, D::None, nullptr, nullptr},
    // Derived by the window from elsewhere: the debug mode, the source tree, the settings record.
    {"DebugMode", K::Flag, S::None, nullptr, 0, 1, 0, nullptr, D::None, Field<&sSearchOptions::DebugMode>, nullptr},
    {"SearchFilesMode", K::Flag, S::None, nullptr, 0, 1, 0, nullptr, D::None, Field<&sSearchOptions::SearchFilesMode>, nullptr},
    {"CompareFilesMode", K::Flag, S::None, nullptr, 0, 1, 0, nullptr, D::None, Field<&sSearchOptions::CompareFilesMode>, nullptr},
    {"SkipHiddenDir", K::Flag, S::None, nullptr, 0, 1, 0, nullptr, D::None, Field<&sSearchOptions::SkipHiddenDir>, nullptr},
    {"FileSizeSlowMin", K::Number, S::None, nullptr, 0, 0, 0, nullptr, D::None, Field<&sSearchOptions::FileSizeSlowMin>, nullptr},
    {"FileSizeSlowMax", K::Number, S::None, nullptr, 0, 0, 0, nullptr, D::None, Field<&sSearchOptions::FileSizeSlowMax>, nullptr},
    {"NoIdentifySubGroupsIfMNSC", K::Flag, S::None, nullptr, 0, 1, 0, nullptr, D::None, Field<&sSearchOptions::NoIdentifySubGroupsIfMNSC>, "ScanMode"},
};

QString Decimal(std::int32_t n)
{
    return QString::number(n);
}

} // namespace

std::span<const sOptionRow> OptionRows()
{
    return kRows;
}

const sOptionRow* FindOptionRow(eOptionStore store, QStringView name)
{
    const auto it = std::find_if(std::begin(kRows), std::end(kRows), [&](const sOptionRow& row) {
        return row.store == store && name == QLatin1StringView(row.name);
    });
    return it != std::end(kRows) ? &*it : nullptr;
}

sSearchOptions DefaultSearchOptions()
{
    return sSearchOptions{};
}

sOptionValue OptionValue(const sOptionRow& row, const sSearchOptions& options)
{
    if (row.field == nullptr)
        return DefaultOptionValue(row);
    sSearchOptions read = options;
    const TOptionRef ref = row.field(read);
    sOptionValue v;
    if (const bool* const* flag = std::get_if<bool*>(&ref)) {
        v.number = **flag ? 1 : 0;
    } else if (std::int32_t* const* number = std::get_if<std::int32_t*>(&ref)) {
        v.number = row.kind == K::Sensibility ? kSensibilityTicks - 1 - **number : **number;
    } else {
        const QString& text = *std::get<QString*>(ref);
        if (row.kind == K::Number)
            v.number = StrToInt(text);
        else {
            v.isText = true;
            v.text = text;
        }
    }
    return v;
}

sOptionValue DefaultOptionValue(const sOptionRow& row)
{
    if (row.field != nullptr)
        return OptionValue(row, DefaultSearchOptions());
    sOptionValue v;
    v.isText = row.kind == K::Text || row.kind == K::Folders;
    v.number = row.defaultNumber;
    if (row.defaultText != nullptr)
        v.text = QString::fromLatin1(row.defaultText);
    return v;
}

bool SetOptionValue(const sOptionRow& row, const sOptionValue& value, sSearchOptions& options, QString* reason)
{
    const auto refuse = [reason](const QString& why) {
        if (reason != nullptr)
            *reason = why;
        return false;
    };
    const bool textKind = row.kind == K::Text || row.kind == K::Folders;
    if (value.isText != textKind)
        return refuse(textKind ? QStringLiteral("a text expected") : QStringLiteral("an integer expected"));
    if (row.field == nullptr)
        return true;
    std::int32_t n = value.number;
    switch (row.kind) {
    case K::ScanMode:
        if (n < row.minimum || n > row.maximum)
            return refuse(QStringLiteral("no scan mode ") + Decimal(n));
        break;
    case K::Index:
        if (n < row.minimum || n > row.maximum)
            return refuse(QStringLiteral("no item ") + Decimal(n) + QStringLiteral(" in a list of ")
                          + Decimal(row.maximum + 1));
        break;
    case K::UpDown:
    case K::EditNumber:
        n = std::clamp(n, row.minimum, row.maximum);
        break;
    case K::Sensibility:
        if (n < 0 || n >= kSensibilityTicks)
            return true;
        n = kSensibilityTicks - 1 - n;
        break;
    default:
        break;
    }
    const TOptionRef ref = row.field(options);
    if (bool* const* flag = std::get_if<bool*>(&ref))
        **flag = n != 0;
    else if (std::int32_t* const* number = std::get_if<std::int32_t*>(&ref))
        **number = n;
    else
        *std::get<QString*>(ref) = textKind ? value.text : Decimal(n);
    return true;
}
