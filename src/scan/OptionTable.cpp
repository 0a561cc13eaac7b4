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
TOptionRef MemberRef(sSearchOptions& o)
{
    return &(o.*Member);
}

template <auto Member>
const void* MemberPlace(const sSearchOptions& o)
{
    return &(o.*Member);
}

template <auto Row, auto Part>
TOptionRef PartRef(sSearchOptions& o)
{
    return &((o.*Row).*Part);
}

// A member of the record, and a part of a criterion's row.
template <auto Member>
constexpr sOptionField Field{&MemberRef<Member>, &MemberPlace<Member>};
template <auto Row, auto Part>
constexpr sOptionField RowField{&PartRef<Row, Part>, &MemberPlace<Row>};

// name, kind, store, control, enabled by, minimum, maximum, default
// number, default text, computed default, field, needs. cbMaxThreads lists 0 up to the
// logical processors' count, at most the settings' own bound.
const sOptionRow kRows[] = {
    // "Controls", in the order of the load.
    {"DateFormat", K::Index, S::Controls, "cbDateFormat", nullptr, 0, 2, 0, nullptr, D::None, &Field<&sSearchOptions::DateFormat>, "tsMinMaxFileDate"},
    {"Trash", K::Text, S::Controls, "eTrash", nullptr, 0, 0, 0, "", D::StorageFolder, nullptr, nullptr},
    {"NumMaxThreads", K::Index, S::Controls, "cbMaxThreads", nullptr, 0, 1024, 0, nullptr, D::None, &Field<&sSearchOptions::MaxThreadsIndex>, nullptr},
    {"IdentifySubGroupsSameContentFileX", K::Flag, S::Controls, "cbIdentifySubGroupsSameContentFileX", nullptr, 0, 1, 0, nullptr, D::None, &Field<&sSearchOptions::IdentifySubGroupsSameContentFileX>, nullptr},
    {"IdentifySubGroupsSameContentImage", K::Flag, S::Controls, "cbIdentifySubGroupsSameContentImage", nullptr, 0, 1, 0, nullptr, D::None, &Field<&sSearchOptions::IdentifySubGroupsSameContentImage>, nullptr},
    {"IdentifySubGroupsSameContentVideo", K::Flag, S::Controls, "cbIdentifySubGroupsSameContentVideo", nullptr, 0, 1, 0, nullptr, D::None, &Field<&sSearchOptions::IdentifySubGroupsSameContentVideo>, nullptr},
    {"IdentifySubGroupsSameContentAudio", K::Flag, S::Controls, "cbIdentifySubGroupsSameContentAudio", nullptr, 0, 1, 0, nullptr, D::None, &Field<&sSearchOptions::IdentifySubGroupsSameContentAudio>, nullptr},
    {"CompareDurationVideo", K::Flag, S::Controls, "cbCompareDurationVideo", nullptr, 0, 1, 0, nullptr, D::None, &Field<&sSearchOptions::CompareDurationVideo>, nullptr},
    {"CompareDurationAudio", K::Flag, S::Controls, "cbCompareDurationAudio", nullptr, 0, 1, 0, nullptr, D::None, &Field<&sSearchOptions::CompareDurationAudio>, nullptr},
    {"ShowHint", K::Flag, S::Controls, "cbShowHint", nullptr, 0, 1, 1, nullptr, D::None, nullptr, nullptr},
    {"NoSoundEffects", K::Flag, S::Controls, "cbNoSoundEffects", nullptr, 0, 1, 0, nullptr, D::None, nullptr, nullptr},
    {"ShowCellHint", K::Flag, S::Controls, "cbShowCellHint", nullptr, 0, 1, 1, nullptr, D::None, nullptr, nullptr},
    {"RibbonVisible", K::Flag, S::Controls, "cbRibbonVisible", nullptr, 0, 1, 1, nullptr, D::None, nullptr, nullptr},
    {"KeepSystemAwake", K::Flag, S::Controls, "cbKeepSystemAwake", nullptr, 0, 1, 1, nullptr, D::None, nullptr, nullptr},
    {"SleepModeThresholdDuration", K::Number, S::Controls, "leSleepModeThresholdDuration", nullptr, 0, 0, 0, nullptr, D::None, nullptr, nullptr},
    {"IgnoreReadOnly", K::Flag, S::Controls, "cbIgnoreReadOnly", nullptr, 0, 1, 1, nullptr, D::None, nullptr, nullptr},
    {"AutoHideEmptyGroups", K::Flag, S::Controls, "cbAutoHideEmptyGroups", nullptr, 0, 1, 0, nullptr, D::None, nullptr, nullptr},
    {"CheckNewVersion", K::Flag, S::Controls, "cbCheckNewVersion", nullptr, 0, 1, 1, nullptr, D::None, nullptr, nullptr},
    {"ScanHiddenFolders", K::Flag, S::Controls, "cbScanHiddenFolders", nullptr, 0, 1, 0, nullptr, D::None, &Field<&sSearchOptions::ScanHiddenFolders>, nullptr},
    {"ScanHiddenFiles", K::Flag, S::Controls, "cbScanHiddenFiles", nullptr, 0, 1, 0, nullptr, D::None, &Field<&sSearchOptions::ScanHiddenFiles>, nullptr},
    {"ScanSystemFolders", K::Flag, S::Controls, "cbScanSystemFolders", nullptr, 0, 1, 0, nullptr, D::None, &Field<&sSearchOptions::ScanSystemFolders>, nullptr},
    {"ScanArchives", K::Flag, S::Controls, "cbScanArchives", nullptr, 0, 1, 0, nullptr, D::None, &Field<&sSearchOptions::ScanArchives>, nullptr},
    {"FollowJunctionPoints", K::Flag, S::Controls, "cbFollowJunctionPoints", nullptr, 0, 1, 0, nullptr, D::None, &Field<&sSearchOptions::FollowJunctionPoints>, nullptr},
    {"LogLevel3", K::Flag, S::Controls, "cbLogLevel3", nullptr, 0, 1, 0, nullptr, D::None, nullptr, nullptr},
    {"DebugMode", K::Flag, S::Controls, "cbDebugMode", nullptr, 0, 1, 0, nullptr, D::None, nullptr, nullptr},
    {"SpeedVsAccuracy", K::Flag, S::Controls, "cbSpeedVsAccuracy", nullptr, 0, 1, 0, nullptr, D::None, &Field<&sSearchOptions::SpeedVsAccuracy>, nullptr},
    {"DisplayGroupsWith1Item", K::Flag, S::Controls, "cbDisplayGroupsWith1Item", nullptr, 0, 1, 0, nullptr, D::None, &Field<&sSearchOptions::DisplayGroupsWith1Item>, nullptr},
    {"CsvDelimiter", K::Text, S::Controls, "leCsvSeparator", nullptr, 0, 0, 0, ",", D::None, nullptr, nullptr},
    // "ParamsExpert", in the order of the load.
    {"ItemDateType", K::Index, S::ParamsExpert, "cbItemDateType", nullptr, 0, 2, 0, nullptr, D::None, &Field<&sSearchOptions::ItemDateType>, nullptr},
    {"ProcessExcludedFiles", K::Flag, S::ParamsExpert, "cbProcessExcludedFiles", nullptr, 0, 1, 0, nullptr, D::None, &Field<&sSearchOptions::ProcessExcludedFiles>, nullptr},
    {"ShowExif", K::Flag, S::ParamsExpert, "cbShowExif", nullptr, 0, 1, 1, nullptr, D::None, nullptr, nullptr},
    {"ShowHiddenShares", K::Flag, S::ParamsExpert, "cbShowHiddenShares", nullptr, 0, 1, 1, nullptr, D::None, nullptr, nullptr},
    {"AlsoDeleteEmptySystemDirs", K::Flag, S::ParamsExpert, "cbAlsoDeleteEmptySystemDirs", nullptr, 0, 1, 0, nullptr, D::None, nullptr, nullptr},
    {"DuplFoldersFastMode", K::Flag, S::ParamsExpert, "cbDuplFoldersFastMode", nullptr, 0, 1, 0, nullptr, D::None, &Field<&sSearchOptions::DuplicateFoldersFastMode>, nullptr},
    {"ConfimationQuitWhenResults", K::Flag, S::ParamsExpert, "cbConfimationQuitWhenResults", nullptr, 0, 1, 1, nullptr, D::None, nullptr, nullptr},
    {"ConfirmRemoveDupl", K::Index, S::ParamsExpert, "cbConfirmRemoveDupl", nullptr, 0, 1, 0, nullptr, D::None, nullptr, nullptr},
    {"ConfirmRemoveAllDupl", K::Index, S::ParamsExpert, "cbConfirmRemoveAllDupl", nullptr, 0, 1, 0, nullptr, D::None, nullptr, nullptr},
    {"ConfirmRemoveSystemFiles", K::Index, S::ParamsExpert, "cbConfirmRemoveSystemFiles", nullptr, 0, 1, 0, nullptr, D::None, nullptr, nullptr},
    {"ConfirmMasterFileReplacement", K::Index, S::ParamsExpert, "cbConfirmMasterFileReplacement", nullptr, 0, 2, 0, nullptr, D::None, nullptr, nullptr},
    {"ConfirmMove2StorageFolder", K::Index, S::ParamsExpert, "cbConfirmMove2StorageFolder", nullptr, 0, 1, 0, nullptr, D::None, nullptr, nullptr},
    {"ImageMargin100Value", K::Number, S::ParamsExpert, "leImageMargin100Value", nullptr, 0, 0, 0, nullptr, D::None, &Field<&sSearchOptions::ImageMargin100Value>, nullptr},
    {"ImageMargin100Mode", K::Index, S::ParamsExpert, "cbImageMargin100Mode", nullptr, 0, 2, 0, nullptr, D::None, &Field<&sSearchOptions::ImageMargin100Mode>, nullptr},
    {"VideoAnalysisMode", K::Index, S::ParamsExpert, "cbVideoAnalysisMode", nullptr, 0, 1, 0, nullptr, D::None, &Field<&sSearchOptions::VideoAnalysisMode>, nullptr},
    {"RegroupEmptyMetadata", K::Flag, S::ParamsExpert, "cbRegroupEmptyMetadata", nullptr, 0, 1, 0, nullptr, D::None, &Field<&sSearchOptions::RegroupEmptyMetadata>, nullptr},
    {"SelectionOpenMaxFiles", K::Number, S::ParamsExpert, "leSelectionOpenMaxFiles", nullptr, 0, 0, 20, nullptr, D::None, nullptr, nullptr},
    {"ArchivesSizeMax", K::Number, S::ParamsExpert, "leArchivesSizeMax", nullptr, 0, 9999, 0, nullptr, D::None, &Field<&sSearchOptions::ArchivesSizeMax>, nullptr},
    {"ArchivesSizeMaxUnit", K::Index, S::ParamsExpert, "cbArchivesSizeMax", nullptr, 0, 3, 0, nullptr, D::None, &Field<&sSearchOptions::ArchivesSizeMaxUnit>, nullptr},
    {"ArchivesFileSizeMax", K::Number, S::ParamsExpert, "leArchivesFileSizeMax", nullptr, 0, 9999, 0, nullptr, D::None, &Field<&sSearchOptions::ArchivesFileSizeMax>, nullptr},
    {"ArchivesFileSizeMaxUnit", K::Index, S::ParamsExpert, "cbArchivesFileSizeMax", nullptr, 0, 3, 0, nullptr, D::None, &Field<&sSearchOptions::ArchivesFileSizeMaxUnit>, nullptr},
    {"AutoPurgeCacheFileSize", K::Number, S::ParamsExpert, "leAutoPurgeCacheFileSize", nullptr, 0, 0, 100, nullptr, D::None, nullptr, nullptr},
    {"AutoPurgeCacheFileSizeUnit", K::Index, S::ParamsExpert, "cbAutoPurgeCacheFileSize", nullptr, 0, 3, 1, nullptr, D::None, nullptr, nullptr},
    {"AutoPurgeCacheFileDays", K::Number, S::ParamsExpert, "leAutoPurgeCacheFileDays", nullptr, 0, 0, 30, nullptr, D::None, nullptr, nullptr},
    {"ArchivesScanArchivesUnalterable", K::Flag, S::ParamsExpert, "cbArchivesScanArchivesUnalterable", nullptr, 0, 1, 0, nullptr, D::None, &Field<&sSearchOptions::ScanArchivesUnalterable>, nullptr},
    {"ArchivesLikeFolder", K::Flag, S::ParamsExpert, "cbArchivesLikeFolder", nullptr, 0, 1, 0, nullptr, D::None, &Field<&sSearchOptions::ArchivesLikeFolder>, nullptr},
    // A profile's values, in the order a save writes them.
    {"ScanMode", K::ScanMode, S::Profile, nullptr, nullptr, 0, 2, 0, nullptr, D::None, &Field<&sSearchOptions::Mode>, nullptr},
    {"sbImages", K::Flag, S::Profile, "sbImages", "lImages", 0, 1, 0, nullptr, D::None, &Field<&sSearchOptions::Images>, nullptr},
    {"sbVideos", K::Flag, S::Profile, "sbVideos", "lVideos", 0, 1, 0, nullptr, D::None, &Field<&sSearchOptions::Videos>, nullptr},
    {"sbAudios", K::Flag, S::Profile, "sbAudios", "sbAudios", 0, 1, 0, nullptr, D::None, &Field<&sSearchOptions::Audios>, nullptr},
    {"tbSensibility", K::Sensibility, S::Profile, nullptr, nullptr, 0, 6, 0, nullptr, D::None, &Field<&sSearchOptions::Sensibility>, nullptr},
    {"tsFilenameWildcards", K::Flag, S::Profile, "tsFilenameWildcards", nullptr, 0, 1, 0, nullptr, D::None, &Field<&sSearchOptions::FileNameFilter>, nullptr},
    {"cobFilenameWildcards", K::Text, S::Profile, "cobFilenameWildcards", nullptr, 0, 0, 0, nullptr, D::FilenamePresets, &Field<&sSearchOptions::FileNameMasks>, "tsFilenameWildcards"},
    {"cbFilenameWildcardsInv", K::Flag, S::Profile, "cbFilenameWildcardsInv", nullptr, 0, 1, 0, nullptr, D::None, &Field<&sSearchOptions::FileNameFilterInverse>, "tsFilenameWildcards"},
    {"tsPathWildcards", K::Flag, S::Profile, "tsPathWildcards", nullptr, 0, 1, 0, nullptr, D::None, &Field<&sSearchOptions::PathFilter>, nullptr},
    {"mPathWildcards", K::Text, S::Profile, "mPathWildcards", nullptr, 0, 0, 0, nullptr, D::None, &Field<&sSearchOptions::PathMasks>, nullptr},
    {"cbPathWildcardsInv", K::Flag, S::Profile, "cbPathWildcardsInv", nullptr, 0, 1, 0, nullptr, D::None, &Field<&sSearchOptions::PathFilterInverse>, "tsPathWildcards"},
    {"cbPathWildcardsKeepTreeStruct", K::Flag, S::Profile, "cbPathWildcardsKeepTreeStruct", nullptr, 0, 1, 0, nullptr, D::None, &Field<&sSearchOptions::PathWildcardsKeepTreeStruct>, nullptr},
    {"tsMinMaxFileDate", K::Flag, S::Profile, "tsMinMaxFileDate", nullptr, 0, 1, 0, nullptr, D::None, &Field<&sSearchOptions::FileDateFilter>, nullptr},
    {"leDateFrom", K::Text, S::Profile, "leDateFrom", nullptr, 0, 0, 0, nullptr, D::Today, &Field<&sSearchOptions::DateFrom>, "tsMinMaxFileDate"},
    {"leDateTo", K::Text, S::Profile, "leDateTo", nullptr, 0, 0, 0, nullptr, D::Today, &Field<&sSearchOptions::DateTo>, "tsMinMaxFileDate"},
    {"cbMinMaxFileDateInv", K::Flag, S::Profile, "cbMinMaxFileDateInv", nullptr, 0, 1, 0, nullptr, D::None, &Field<&sSearchOptions::FileDateFilterInverse>, "tsMinMaxFileDate"},
    {"tsMinMaxFileSize", K::Flag, S::Profile, "tsMinMaxFileSize", nullptr, 0, 1, 0, nullptr, D::None, &Field<&sSearchOptions::FileSizeFilter>, nullptr},
    {"lFileSizeMin", K::Text, S::Profile, "lFileSizeMin", nullptr, 0, 0, 0, nullptr, D::None, &Field<&sSearchOptions::SizeMin>, "tsMinMaxFileSize"},
    {"cbFileSizeMinUnit", K::Index, S::Profile, "cbFileSizeMinUnit", nullptr, 0, 3, 0, nullptr, D::None, &Field<&sSearchOptions::SizeMinUnit>, "lFileSizeMin"},
    {"lFileSizeMax", K::Text, S::Profile, "lFileSizeMax", nullptr, 0, 0, 0, nullptr, D::None, &Field<&sSearchOptions::SizeMax>, "tsMinMaxFileSize"},
    {"cbFileSizeMaxUnit", K::Index, S::Profile, "cbFileSizeMaxUnit", nullptr, 0, 3, 0, nullptr, D::None, &Field<&sSearchOptions::SizeMaxUnit>, "lFileSizeMax"},
    {"cbMinMaxFileSizeInv", K::Flag, S::Profile, "cbMinMaxFileSizeInv", nullptr, 0, 1, 0, nullptr, D::None, &Field<&sSearchOptions::FileSizeFilterInverse>, "tsMinMaxFileSize"},
    {"cbFileName", K::Flag, S::Profile, "cbFileName", "cbFileName", 0, 1, 0, nullptr, D::None, &RowField<&sSearchOptions::FileName, &sCriterionRow::On>, nullptr},
    {"eFileName", K::UpDown, S::Profile, "eFileName", nullptr, 0, 10, 0, nullptr, D::None, &RowField<&sSearchOptions::FileName, &sCriterionRow::Value>, "cbFileName"},
    {"cbFileExt", K::Flag, S::Profile, "cbFileExt", "cbFileExt", 0, 1, 0, nullptr, D::None, &RowField<&sSearchOptions::FileExt, &sCriterionRow::On>, nullptr},
    {"eFileExt", K::UpDown, S::Profile, "eFileExt", nullptr, 0, 10, 0, nullptr, D::None, &RowField<&sSearchOptions::FileExt, &sCriterionRow::Value>, "cbFileExt"},
    {"cbFilePath", K::Flag, S::Profile, "cbFilePath", "cbFilePath", 0, 1, 0, nullptr, D::None, &RowField<&sSearchOptions::FilePath, &sCriterionRow::On>, nullptr},
    {"eFilePath", K::UpDown, S::Profile, "eFilePath", nullptr, 0, 10, 0, nullptr, D::None, &RowField<&sSearchOptions::FilePath, &sCriterionRow::Value>, "cbFilePath"},
    {"cbFileDay", K::Flag, S::Profile, "cbFileDay", "cbFileDay", 0, 1, 0, nullptr, D::None, &RowField<&sSearchOptions::FileDay, &sCriterionRow::On>, nullptr},
    {"eFileDay", K::UpDown, S::Profile, "eFileDay", nullptr, 0, kUpDownMax, 0, nullptr, D::None, &RowField<&sSearchOptions::FileDay, &sCriterionRow::Value>, "cbFileDay"},
    {"cbFileDateTime", K::Flag, S::Profile, "cbFileDateTime", "cbFileDateTime", 0, 1, 0, nullptr, D::None, &RowField<&sSearchOptions::FileDateTime, &sCriterionRow::On>, nullptr},
    {"eFileDateTime", K::UpDown, S::Profile, "eFileDateTime", nullptr, 0, kUpDownMax, 0, nullptr, D::None, &RowField<&sSearchOptions::FileDateTime, &sCriterionRow::Value>, "cbFileDateTime"},
    {"cmbFileDateTime", K::Index, S::Profile, "cmbFileDateTime", nullptr, 0, 3, 0, nullptr, D::None, &RowField<&sSearchOptions::FileDateTime, &sCriterionRow::Unit>, "eFileDateTime"},
    {"cbFileSize", K::Flag, S::Profile, "cbFileSize", "cbFileSize", 0, 1, 0, nullptr, D::None, &RowField<&sSearchOptions::FileSize, &sCriterionRow::On>, nullptr},
    {"eFileSize", K::UpDown, S::Profile, "eFileSize", nullptr, 0, kUpDownMax, 0, nullptr, D::None, &RowField<&sSearchOptions::FileSize, &sCriterionRow::Value>, "cbFileSize"},
    {"cmbFileSize", K::Index, S::Profile, "cmbFileSize", nullptr, 0, 3, 0, nullptr, D::None, &RowField<&sSearchOptions::FileSize, &sCriterionRow::Unit>, "eFileSize"},
    {"cbAllFilesCRC", K::Flag, S::Profile, "cbAllFilesCRC", "cbAllFilesCRC", 0, 1, 0, nullptr, D::None, &Field<&sSearchOptions::SameContent>, nullptr},
    {"cbImageRotSym", K::Flag, S::Profile, "cbImageRotSym", nullptr, 0, 1, 0, nullptr, D::None, &Field<&sSearchOptions::ImageRotSym>, nullptr},
    {"cbImageNegative", K::Flag, S::Profile, "cbImageNegative", nullptr, 0, 1, 0, nullptr, D::None, &Field<&sSearchOptions::ImageNegative>, nullptr},
    {"cbImageProportion", K::Flag, S::Profile, "cbImageProportion", nullptr, 0, 1, 0, nullptr, D::None, &RowField<&sSearchOptions::ImageProportion, &sCriterionRow::On>, nullptr},
    {"eImageProportion", K::UpDown, S::Profile, "eImageProportion", nullptr, 0, 100, 0, nullptr, D::None, &RowField<&sSearchOptions::ImageProportion, &sCriterionRow::Value>, "cbImageProportion"},
    {"cbImageDimension", K::Flag, S::Profile, "cbImageDimension", nullptr, 0, 1, 0, nullptr, D::None, &RowField<&sSearchOptions::ImageDimension, &sCriterionRow::On>, nullptr},
    {"eImageDimension", K::UpDown, S::Profile, "eImageDimension", nullptr, 0, kUpDownMax, 0, nullptr, D::None, &RowField<&sSearchOptions::ImageDimension, &sCriterionRow::Value>, "cbImageDimension"},
    {"cmbImageDimension", K::Index, S::Profile, "cmbImageDimension", nullptr, 0, 1, 0, nullptr, D::None, &RowField<&sSearchOptions::ImageDimension, &sCriterionRow::Unit>, "eImageDimension"},
    {"cbImageOrientation", K::Flag, S::Profile, "cbImageOrientation", nullptr, 0, 1, 0, nullptr, D::None, &RowField<&sSearchOptions::ImageOrientation, &sCriterionRow::On>, nullptr},
    {"cmbImageOrientation", K::Index, S::Profile, "cmbImageOrientation", nullptr, 0, 10, 0, nullptr, D::None, &RowField<&sSearchOptions::ImageOrientation, &sCriterionRow::Unit>, "cbImageOrientation"},
    {"cbImageMetadataDeviceName", K::Flag, S::Profile, "cbImageMetadataDeviceName", nullptr, 0, 1, 0, nullptr, D::None, &RowField<&sSearchOptions::ImageMetadataDeviceName, &sCriterionRow::On>, nullptr},
    {"eImageMetadataDeviceName", K::UpDown, S::Profile, "eImageMetadataDeviceName", nullptr, 0, 10, 0, nullptr, D::None, &RowField<&sSearchOptions::ImageMetadataDeviceName, &sCriterionRow::Value>, "cbImageMetadataDeviceName"},
    {"cbImageMetadataDay", K::Flag, S::Profile, "cbImageMetadataDay", nullptr, 0, 1, 0, nullptr, D::None, &RowField<&sSearchOptions::ImageMetadataDay, &sCriterionRow::On>, nullptr},
    {"eImageMetadataDay", K::UpDown, S::Profile, "eImageMetadataDay", nullptr, 0, kUpDownMax, 0, nullptr, D::None, &RowField<&sSearchOptions::ImageMetadataDay, &sCriterionRow::Value>, "cbImageMetadataDay"},
    {"cbImageMetadataDateTime", K::Flag, S::Profile, "cbImageMetadataDateTime", nullptr, 0, 1, 0, nullptr, D::None, &RowField<&sSearchOptions::ImageMetadataDateTime, &sCriterionRow::On>, nullptr},
    {"eImageMetadataDateTime", K::UpDown, S::Profile, "eImageMetadataDateTime", nullptr, 0, kUpDownMax, 0, nullptr, D::None, &RowField<&sSearchOptions::ImageMetadataDateTime, &sCriterionRow::Value>, "cbImageMetadataDateTime"},
    {"cmbImageMetadataDateTime", K::Index, S::Profile, "cmbImageMetadataDateTime", nullptr, 0, 2, 0, nullptr, D::None, &RowField<&sSearchOptions::ImageMetadataDateTime, &sCriterionRow::Unit>, "eImageMetadataDateTime"},
    {"cbImageMetadataGPS", K::Flag, S::Profile, "cbImageMetadataGPS", nullptr, 0, 1, 0, nullptr, D::None, &RowField<&sSearchOptions::ImageMetadataGPS, &sCriterionRow::On>, nullptr},
    {"eImageMetadataGPS", K::UpDown, S::Profile, "eImageMetadataGPS", nullptr, 0, kUpDownMax, 0, nullptr, D::None, &RowField<&sSearchOptions::ImageMetadataGPS, &sCriterionRow::Value>, "cbImageMetadataGPS"},
    {"cmbImageMetadataGPS", K::Index, S::Profile, "cmbImageMetadataGPS", nullptr, 0, 1, 0, nullptr, D::None, &RowField<&sSearchOptions::ImageMetadataGPS, &sCriterionRow::Unit>, "eImageMetadataGPS"},
    {"cbVideoProportion", K::Flag, S::Profile, "cbVideoProportion", nullptr, 0, 1, 0, nullptr, D::None, &RowField<&sSearchOptions::VideoProportion, &sCriterionRow::On>, nullptr},
    {"eVideoProportion", K::UpDown, S::Profile, "eVideoProportion", nullptr, 0, 100, 0, nullptr, D::None, &RowField<&sSearchOptions::VideoProportion, &sCriterionRow::Value>, "cbVideoProportion"},
    {"cbVideoDimension", K::Flag, S::Profile, "cbVideoDimension", nullptr, 0, 1, 0, nullptr, D::None, &RowField<&sSearchOptions::VideoDimension, &sCriterionRow::On>, nullptr},
    {"eVideoDimension", K::UpDown, S::Profile, "eVideoDimension", nullptr, 0, kUpDownMax, 0, nullptr, D::None, &RowField<&sSearchOptions::VideoDimension, &sCriterionRow::Value>, "cbVideoDimension"},
    {"cmbVideoDimension", K::Index, S::Profile, "cmbVideoDimension", nullptr, 0, 1, 0, nullptr, D::None, &RowField<&sSearchOptions::VideoDimension, &sCriterionRow::Unit>, "eVideoDimension"},
    {"cbVideoFPS", K::Flag, S::Profile, "cbVideoFPS", nullptr, 0, 1, 0, nullptr, D::None, &RowField<&sSearchOptions::VideoFPS, &sCriterionRow::On>, nullptr},
    {"eVideoFPS", K::UpDown, S::Profile, "eVideoFPS", nullptr, 0, 100, 0, nullptr, D::None, &RowField<&sSearchOptions::VideoFPS, &sCriterionRow::Value>, "cbVideoFPS"},
    {"cbVideoBitrate", K::Flag, S::Profile, "cbVideoBitrate", nullptr, 0, 1, 0, nullptr, D::None, &RowField<&sSearchOptions::VideoBitrate, &sCriterionRow::On>, nullptr},
    {"eVideoBitrate", K::UpDown, S::Profile, "eVideoBitrate", nullptr, 0, 100, 0, nullptr, D::None, &RowField<&sSearchOptions::VideoBitrate, &sCriterionRow::Value>, "cbVideoBitrate"},
    {"cbVideoOrientation", K::Flag, S::Profile, "cbVideoOrientation", nullptr, 0, 1, 0, nullptr, D::None, &RowField<&sSearchOptions::VideoOrientation, &sCriterionRow::On>, nullptr},
    {"cmbVideoOrientation", K::Index, S::Profile, "cmbVideoOrientation", nullptr, 0, 10, 0, nullptr, D::None, &RowField<&sSearchOptions::VideoOrientation, &sCriterionRow::Unit>, "cbVideoOrientation"},
    {"cbVideoDuration", K::Flag, S::Profile, "cbVideoDuration", nullptr, 0, 1, 0, nullptr, D::None, &RowField<&sSearchOptions::VideoDuration, &sCriterionRow::On>, nullptr},
    {"cbVideoCodec", K::Flag, S::Profile, "cbVideoCodec", nullptr, 0, 1, 0, nullptr, D::None, &Field<&sSearchOptions::VideoCodec>, nullptr},
    {"eVideoDuration", K::EditNumber, S::Profile, "eVideoDuration", nullptr, 0, kUpDownMax, 0, nullptr, D::None, &RowField<&sSearchOptions::VideoDuration, &sCriterionRow::Value>, "cbVideoDuration"},
    {"cmbVideoDuration", K::Index, S::Profile, "cmbVideoDuration", nullptr, 0, 4, 0, nullptr, D::None, &RowField<&sSearchOptions::VideoDuration, &sCriterionRow::Unit>, "eVideoDuration"},
    {"cbAudioMetadataTitle", K::Flag, S::Profile, "cbAudioMetadataTitle", nullptr, 0, 1, 0, nullptr, D::None, &RowField<&sSearchOptions::AudioMetadataTitle, &sCriterionRow::On>, nullptr},
    {"eAudioMetadataTitle", K::EditNumber, S::Profile, "eAudioMetadataTitle", nullptr, 0, 10, 0, nullptr, D::None, &RowField<&sSearchOptions::AudioMetadataTitle, &sCriterionRow::Value>, "cbAudioMetadataTitle"},
    {"cbAudioMetadataAlbum", K::Flag, S::Profile, "cbAudioMetadataAlbum", nullptr, 0, 1, 0, nullptr, D::None, &RowField<&sSearchOptions::AudioMetadataAlbum, &sCriterionRow::On>, nullptr},
    {"eAudioMetadataAlbum", K::EditNumber, S::Profile, "eAudioMetadataAlbum", nullptr, 0, 10, 0, nullptr, D::None, &RowField<&sSearchOptions::AudioMetadataAlbum, &sCriterionRow::Value>, "cbAudioMetadataAlbum"},
    {"cbAudioMetadataArtist", K::Flag, S::Profile, "cbAudioMetadataArtist", nullptr, 0, 1, 0, nullptr, D::None, &RowField<&sSearchOptions::AudioMetadataArtist, &sCriterionRow::On>, nullptr},
    {"eAudioMetadataArtist", K::EditNumber, S::Profile, "eAudioMetadataArtist", nullptr, 0, 10, 0, nullptr, D::None, &RowField<&sSearchOptions::AudioMetadataArtist, &sCriterionRow::Value>, "cbAudioMetadataArtist"},
    {"cbAudioMetadataGenre", K::Flag, S::Profile, "cbAudioMetadataGenre", nullptr, 0, 1, 0, nullptr, D::None, &RowField<&sSearchOptions::AudioMetadataGenre, &sCriterionRow::On>, nullptr},
    {"eAudioMetadataGenre", K::EditNumber, S::Profile, "eAudioMetadataGenre", nullptr, 0, 10, 0, nullptr, D::None, &RowField<&sSearchOptions::AudioMetadataGenre, &sCriterionRow::Value>, "cbAudioMetadataGenre"},
    {"cbAudioMetadataComment", K::Flag, S::Profile, "cbAudioMetadataComment", nullptr, 0, 1, 0, nullptr, D::None, &RowField<&sSearchOptions::AudioMetadataComment, &sCriterionRow::On>, nullptr},
    {"eAudioMetadataComment", K::EditNumber, S::Profile, "eAudioMetadataComment", nullptr, 0, 10, 0, nullptr, D::None, &RowField<&sSearchOptions::AudioMetadataComment, &sCriterionRow::Value>, "cbAudioMetadataComment"},
    {"cbAudioMetadataYear", K::Flag, S::Profile, "cbAudioMetadataYear", nullptr, 0, 1, 0, nullptr, D::None, &RowField<&sSearchOptions::AudioMetadataYear, &sCriterionRow::On>, nullptr},
    {"eAudioMetadataYear", K::UpDown, S::Profile, "eAudioMetadataYear", nullptr, 0, 10, 0, nullptr, D::None, &RowField<&sSearchOptions::AudioMetadataYear, &sCriterionRow::Value>, "cbAudioMetadataYear"},
    {"cbAudioSampleRate", K::Flag, S::Profile, "cbAudioSampleRate", nullptr, 0, 1, 0, nullptr, D::None, &RowField<&sSearchOptions::AudioSampleRate, &sCriterionRow::On>, nullptr},
    {"eAudioSampleRate", K::EditNumber, S::Profile, "eAudioSampleRate", nullptr, 0, 100, 0, nullptr, D::None, &RowField<&sSearchOptions::AudioSampleRate, &sCriterionRow::Value>, "cbAudioSampleRate"},
    {"cbAudioBitrate", K::Flag, S::Profile, "cbAudioBitrate", nullptr, 0, 1, 0, nullptr, D::None, &RowField<&sSearchOptions::AudioBitrate, &sCriterionRow::On>, nullptr},
    {"eAudioBitrate", K::EditNumber, S::Profile, "eAudioBitrate", nullptr, 0, 100, 0, nullptr, D::None, &RowField<&sSearchOptions::AudioBitrate, &sCriterionRow::Value>, "cbAudioBitrate"},
    {"cbAudioDuration", K::Flag, S::Profile, "cbAudioDuration", nullptr, 0, 1, 0, nullptr, D::None, &RowField<&sSearchOptions::AudioDuration, &sCriterionRow::On>, nullptr},
    {"cbAudioCodec", K::Flag, S::Profile, "cbAudioCodec", nullptr, 0, 1, 0, nullptr, D::None, &Field<&sSearchOptions::AudioCodec>, nullptr},
    {"eAudioDuration", K::EditNumber, S::Profile, "eAudioDuration", nullptr, 0, kUpDownMax, 0, nullptr, D::None, &RowField<&sSearchOptions::AudioDuration, &sCriterionRow::Value>, "cbAudioDuration"},
    {"cmbAudioDuration", K::Index, S::Profile, "cmbAudioDuration", nullptr, 0, 4, 0, nullptr, D::None, &RowField<&sSearchOptions::AudioDuration, &sCriterionRow::Unit>, "eAudioDuration"},
    {"LoadPathsList", K::Folders, S::Profile, nullptr, nullptr, 0, 0, 0, nullptr, D::None, nullptr, nullptr},
    // Derived by the window from elsewhere: the debug mode, the source tree, the settings record.
    {"DebugMode", K::Flag, S::None, nullptr, nullptr, 0, 1, 0, nullptr, D::None, &Field<&sSearchOptions::DebugMode>, nullptr},
    {"SearchFilesMode", K::Flag, S::None, nullptr, nullptr, 0, 1, 0, nullptr, D::None, &Field<&sSearchOptions::SearchFilesMode>, nullptr},
    {"CompareFilesMode", K::Flag, S::None, nullptr, nullptr, 0, 1, 0, nullptr, D::None, &Field<&sSearchOptions::CompareFilesMode>, nullptr},
    {"SkipHiddenDir", K::Flag, S::None, nullptr, nullptr, 0, 1, 0, nullptr, D::None, &Field<&sSearchOptions::SkipHiddenDir>, nullptr},
    {"FileSizeSlowMin", K::Number, S::None, nullptr, nullptr, 0, 0, 0, nullptr, D::None, &Field<&sSearchOptions::FileSizeSlowMin>, nullptr},
    {"FileSizeSlowMax", K::Number, S::None, nullptr, nullptr, 0, 0, 0, nullptr, D::None, &Field<&sSearchOptions::FileSizeSlowMax>, nullptr},
    {"NoIdentifySubGroupsIfMNSC", K::Flag, S::None, nullptr, nullptr, 0, 1, 0, nullptr, D::None, &Field<&sSearchOptions::NoIdentifySubGroupsIfMNSC>, "ScanMode"},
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

std::vector<const sOptionRow*> StoreRows(eOptionStore store)
{
    std::vector<const sOptionRow*> rows;
    for (const sOptionRow& row : kRows) {
        if (row.store == store)
            rows.push_back(&row);
    }
    return rows;
}

std::vector<const sOptionRow*> ProfileRows()
{
    return StoreRows(S::Profile);
}

std::vector<const sOptionRow*> ProfileLoadRows()
{
    std::vector<const sOptionRow*> order;
    for (const sOptionRow* row : ProfileRows()) {
        if (row->kind != K::Folders)
            order.push_back(row);
    }
    const auto at = [&](const char* name) {
        return std::find_if(order.begin(), order.end(),
                            [name](const sOptionRow* row) { return qstrcmp(row->name, name) == 0; });
    };
    const auto codec = at("cbVideoCodec");
    const auto duration = at("eVideoDuration");
    if (codec < duration)
        std::rotate(codec, duration, duration + 1);
    return order;
}

bool OptionControlEnabled(QAnyStringView control, const sSearchOptions& options)
{
    const auto is = [control](const char* name) { return QAnyStringView::equal(control, QLatin1StringView(name)); };
    for (const char* media : {"lImages", "lVideos", "lAudios", "sbImages", "sbVideos", "sbAudios"}) {
        if (is(media))
            return options.Mode != 0;
    }
    if (is("cbFileSize")) {
        if (options.Mode == 0)
            return !options.SameContent;
        if (options.Mode == 1)
            return options.Sensibility != kSensibilityTicks - 1;
        return true;
    }
    return true;
}

void ApplyEnablingRules(sSearchOptions& options)
{
    // The rule reads the options it changes: decided first, applied after.
    std::vector<const sOptionRow*> disabled;
    for (const sOptionRow& row : kRows) {
        if (row.field != nullptr && row.enabledBy != nullptr
            && !OptionControlEnabled(QLatin1StringView(row.enabledBy), options))
            disabled.push_back(&row);
    }
    for (const sOptionRow* row : disabled) {
        const TOptionRef ref = row->field->ref(options);
        if (bool* const* flag = std::get_if<bool*>(&ref))
            **flag = false;
    }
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
    const TOptionRef ref = row.field->ref(read);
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
    const TOptionRef ref = row.field->ref(options);
    if (bool* const* flag = std::get_if<bool*>(&ref))
        **flag = n != 0;
    else if (std::int32_t* const* number = std::get_if<std::int32_t*>(&ref))
        **number = n;
    else
        *std::get<QString*>(ref) = textKind ? value.text : Decimal(n);
    return true;
}
