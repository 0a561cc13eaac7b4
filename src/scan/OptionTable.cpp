#include "scan/OptionTable.h"

#include <algorithm>
#include <limits>
#include <type_traits>

#include "lib/LibClassPackedDate.h"
#include "lib/LibGenProgramHelpers.h"
#include "lib/LibGenSizeTexts.h"
#include "platform/RtlExceptions.h"
#include "platform/RtlText.h"

namespace {

using K = eOptionKind;
using S = eOptionStore;
using D = eOptionDefault;
using T = eOptionText;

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

// --- How the options reach the search's records ----------------------------------------

constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t kInt32Min = std::numeric_limits<std::int32_t>::min();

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

// A criterion's position, -1 when its box is not ticked.
std::int32_t Position(const sCriterionRow& row)
{
    return row.On ? row.Value : -1;
}

// The orientation chosen in the row's list, -1 when its box is not ticked.
std::int32_t Orientation(const sCriterionRow& row)
{
    return row.On ? row.Unit : -1;
}

// A duration by unit index: 0 "%", 1 "ms", 2 "s", 3 "min", 4 "h"; the time
// units compare in milliseconds.
sCriterionValue Duration(const sCriterionRow& row)
{
    if (!row.On)
        return Off();
    static constexpr std::int64_t kMs[] = {0, 1, 1000, 60000, 3600000};
    const std::int32_t v = row.Value;
    if (row.Unit == 0)
        return Same(v, uPercent);
    if (row.Unit < 1 || row.Unit > 4)
        return {};
    return {v, uMillisecond, Saturated(v * kMs[row.Unit]), uMillisecond};
}

// A dimension in "%" (unit 0) or in pixels (1).
sCriterionValue Dimension(const sCriterionRow& row)
{
    if (!row.On)
        return Off();
    return row.Unit == 0 || row.Unit == 1 ? Same(row.Value, row.Unit == 0 ? uPercent : uPixel) : sCriterionValue{};
}

sCriterionValue Proportion(const sCriterionRow& row)
{
    return row.On ? Same(row.Value, uPercent) : Off();
}

// A file's date and time by unit index: "ms", "s", "min", "h", compared in
// milliseconds.
sCriterionValue FileDateTime(const sCriterionRow& row)
{
    if (!row.On)
        return Off();
    const std::int64_t v = row.Value;
    static constexpr std::int64_t kMs[] = {1, 1000, 60000, 3600000};
    const int unit = row.Unit;
    return unit >= 0 && unit < 4
               ? sCriterionValue{std::int32_t(v), uMillisecond + unit, Saturated(v * kMs[unit]), uMillisecond}
               : sCriterionValue{};
}

// A size by unit index: "%", bytes, KB, MB, compared in bytes.
sCriterionValue64 FileSize(const sCriterionRow& row)
{
    if (!row.On)
        return {-1, 0, 0, 0};
    const std::int64_t v = row.Value;
    switch (row.Unit) {
    case 0: return {v, uPercent, v, uPercent};
    case 1: return {v, uByte, v, uByte};
    case 2: return {v, uKiloByte, v * 1024, uByte};
    case 3: return {v, uMegaByte, v * 1048576, uByte};
    default: return {};
    }
}

// An image's date and time of its metadata by unit index: "s", "min", "h",
// compared in seconds.
sCriterionValue MetadataDateTime(const sCriterionRow& row)
{
    if (!row.On)
        return Off();
    const std::int64_t v = row.Value;
    static constexpr std::int64_t kSeconds[] = {1, 60, 3600};
    const int unit = row.Unit;
    return unit >= 0 && unit < 3
               ? sCriterionValue{std::int32_t(v), uSecond + unit, Saturated(v * kSeconds[unit]), uSecond}
               : sCriterionValue{};
}

// A distance in metres (unit 0) or kilometres (1), compared in millimetres.
sCriterionValue MetadataGPS(const sCriterionRow& row)
{
    if (!row.On)
        return Off();
    const std::int64_t v = row.Value;
    const int unit = row.Unit;
    return unit == 0 || unit == 1 ? sCriterionValue{std::int32_t(v), unit == 0 ? uMetre : uKilometre,
                                                    Saturated(v * (unit == 0 ? 1000 : 1000000)), uMillimetre}
                                  : sCriterionValue{};
}

void ApplyHiddenFolders(const sSearchOptions& o, sScanParams& p, sCriteria&)
{
    p.ScanHiddenFolders = o.ScanHiddenFolders && !o.SkipHiddenDir;
}

void ApplyImageMargin(const sSearchOptions& o, sScanParams& p, sCriteria&)
{
    p.ImageMargin100Value = StrToInt(o.ImageMargin100Value);
}

void ApplyArchivesSize(const sSearchOptions& o, sScanParams& p, sCriteria&)
{
    p.ArchivesSizeMax = SizeFieldBytes(o.ArchivesSizeMax, o.ArchivesSizeMaxUnit);
}

void ApplyArchivesFileSize(const sSearchOptions& o, sScanParams& p, sCriteria&)
{
    p.ArchivesFileSizeMax = SizeFieldBytes(o.ArchivesFileSizeMax, o.ArchivesFileSizeMaxUnit);
}

// A filter's switch brings its inverse box and its texts.
void ApplyFileNameFilter(const sSearchOptions& o, sScanParams& p, sCriteria&)
{
    p.FilterFileName = std::int8_t(MakeTriState(o.FileNameFilter, o.FileNameFilterInverse));
    p.FileNameMasks = o.FileNameFilter ? o.FileNameMasks : QStringLiteral("*.*");
}

void ApplyPathFilter(const sSearchOptions& o, sScanParams& p, sCriteria&)
{
    p.FilterPath = std::int8_t(MakeTriState(o.PathFilter, o.PathFilterInverse));
}

void ApplyFileDates(const sSearchOptions& o, sScanParams& p, sCriteria&)
{
    const bool dates = o.FileDateFilter;
    p.FilterFileDate = std::int8_t(MakeTriState(dates, o.FileDateFilterInverse));
    p.DateFrom = dates ? TPackedDate::Parse(o.DateFrom, o.DateFormat) : TPackedDate::MinDate().Value;
    p.DateTo = dates ? TPackedDate::Parse(o.DateTo, o.DateFormat) : TPackedDate::MaxDate().Value;
}

void ApplyFileSizes(const sSearchOptions& o, sScanParams& p, sCriteria&)
{
    const bool sizes = o.FileSizeFilter;
    p.FilterFileSize = std::int8_t(MakeTriState(sizes, o.FileSizeFilterInverse));
    // Both edits are read whatever the switch says.
    const std::uint64_t sizeMin = SizeFieldBytes(o.SizeMin, o.SizeMinUnit);
    const std::uint64_t sizeMax = SizeFieldBytes(o.SizeMax, o.SizeMaxUnit);
    p.SizeMin = sizes ? sizeMin : 0;
    p.SizeMax = sizes ? sizeMax : std::uint64_t(std::numeric_limits<std::int64_t>::max());
}

// The slow sizes' bounds; a maximum of 0 is none.
void ApplySlowSizes(const sSearchOptions& o, sScanParams& p, sCriteria&)
{
    p.SlowSizeMin = std::uint64_t(std::int64_t(o.FileSizeSlowMin));
    p.SlowSizeMax = o.FileSizeSlowMax == 0 ? std::uint64_t(std::numeric_limits<std::int64_t>::max())
                                           : std::uint64_t(std::int64_t(o.FileSizeSlowMax));
}

// The record a member of the scan parameters or of the criteria is in.
template <class Record, class T>
T& Target(T Record::*member, sScanParams& p, sCriteria& c)
{
    if constexpr (std::is_same_v<Record, sScanParams>)
        return p.*member;
    else
        return c.*member;
}

template <auto Member, auto To>
void CopyMember(const sSearchOptions& o, sScanParams& p, sCriteria& c)
{
    Target(To, p, c) = o.*Member;
}

template <auto Row, auto To, auto Convert>
void ConvertCriterion(const sSearchOptions& o, sScanParams&, sCriteria& c)
{
    c.*To = Convert(o.*Row);
}

// A member of the record, reaching the search not at all, as a plain copy
// into To or through Apply; a part of a criterion's row, and the
// criterion's box, which makes the criterion To of the whole row.
template <auto Member>
constexpr sOptionField Field{&MemberRef<Member>, &MemberPlace<Member>};
template <auto Member, auto To>
constexpr sOptionField Copied{&MemberRef<Member>, &MemberPlace<Member>, &CopyMember<Member, To>};
template <auto Member, TOptionApply Apply>
constexpr sOptionField Applied{&MemberRef<Member>, &MemberPlace<Member>, Apply};
template <auto Row, auto Part>
constexpr sOptionField RowField{&PartRef<Row, Part>, &MemberPlace<Row>};
template <auto Row, auto To, auto Convert>
constexpr sOptionField CriterionBox{&PartRef<Row, &sCriterionRow::On>, &MemberPlace<Row>,
                                    &ConvertCriterion<Row, To, Convert>};

// The driver's flags.
constexpr sOptionFlag kSystemFoldersFlag{"system-folders", 1, "Walk system folders too."};
constexpr sOptionFlag kFoldersFastFlag{"folders-fast", 1, "Duplicate folders too, recorded while identifying."};
constexpr sOptionFlag kArchivesLikeFolderFlag{"archives-like-folder", 1, "An archive counts as a folder, not a file."};
constexpr sOptionFlag kExhaustiveFlag{"exhaustive", 0, "Compare every medium with every earlier one."};
constexpr sOptionFlag kRotationsFlag{"rotations", 1, "Turned and mirrored images count as similar."};
constexpr sOptionFlag kNegativesFlag{"negatives", 1, "Negative images count as similar."};
constexpr sOptionFlag kDurationsFlag{"durations", 1,
                                     "Videos: durations within the level's ratio; audio: compare audible durations."};

// name, kind, store, control, enabled by, minimum, maximum, default
// number, default text, computed default, field, needs, the driver's flag, a text's form, the kinds of search a flagged
// row counts in. cbMaxThreads lists 0 up to the
// logical processors' count, at most the settings' own bound: a count within the row's range that the
// list lacks (a store written on a larger machine) is kept as it is. A number edit of the settings pages
// that takes any whole number has the whole range of one.
const sOptionRow kRows[] = {
    // "Controls", in the order of the load.
    {"DateFormat", K::Index, S::Controls, "cbDateFormat", nullptr, 0, 2, 0, nullptr, D::None, &Field<&sSearchOptions::DateFormat>, "tsMinMaxFileDate"},
    {"Trash", K::Text, S::Controls, "eTrash", nullptr, 0, 0, 0, "", D::StorageFolder, nullptr, nullptr},
    {"NumMaxThreads", K::Index, S::Controls, "cbMaxThreads", nullptr, 0, 1024, 0, nullptr, D::None, &Field<&sSearchOptions::MaxThreadsIndex>, nullptr},
    {"IdentifySubGroupsSameContentFileX", K::Flag, S::Controls, "cbIdentifySubGroupsSameContentFileX", nullptr, 0, 1, 0, nullptr, D::None, &Copied<&sSearchOptions::IdentifySubGroupsSameContentFileX, &sScanParams::IdentifySubGroupsSameContentFileX>, nullptr},
    {"IdentifySubGroupsSameContentImage", K::Flag, S::Controls, "cbIdentifySubGroupsSameContentImage", nullptr, 0, 1, 0, nullptr, D::None, &Copied<&sSearchOptions::IdentifySubGroupsSameContentImage, &sScanParams::IdentifySubGroupsSameContentImage>, nullptr},
    {"IdentifySubGroupsSameContentVideo", K::Flag, S::Controls, "cbIdentifySubGroupsSameContentVideo", nullptr, 0, 1, 0, nullptr, D::None, &Copied<&sSearchOptions::IdentifySubGroupsSameContentVideo, &sScanParams::IdentifySubGroupsSameContentVideo>, nullptr},
    {"IdentifySubGroupsSameContentAudio", K::Flag, S::Controls, "cbIdentifySubGroupsSameContentAudio", nullptr, 0, 1, 0, nullptr, D::None, &Copied<&sSearchOptions::IdentifySubGroupsSameContentAudio, &sScanParams::IdentifySubGroupsSameContentAudio>, nullptr},
    {"CompareDurationVideo", K::Flag, S::Controls, "cbCompareDurationVideo", nullptr, 0, 1, 0, nullptr, D::None, &Copied<&sSearchOptions::CompareDurationVideo, &sScanParams::CompareDurationVideo>, nullptr, &kDurationsFlag, T::Any, eSearchKind::Videos},
    {"CompareDurationAudio", K::Flag, S::Controls, "cbCompareDurationAudio", nullptr, 0, 1, 0, nullptr, D::None, &Copied<&sSearchOptions::CompareDurationAudio, &sScanParams::CompareDurationAudio>, nullptr, &kDurationsFlag, T::Any, eSearchKind::Audio},
    {"ShowHint", K::Flag, S::Controls, "cbShowHint", nullptr, 0, 1, 1, nullptr, D::None, nullptr, nullptr},
    {"NoSoundEffects", K::Flag, S::Controls, "cbNoSoundEffects", nullptr, 0, 1, 0, nullptr, D::None, nullptr, nullptr},
    {"ShowCellHint", K::Flag, S::Controls, "cbShowCellHint", nullptr, 0, 1, 1, nullptr, D::None, nullptr, nullptr},
    {"RibbonVisible", K::Flag, S::Controls, "cbRibbonVisible", nullptr, 0, 1, 1, nullptr, D::None, nullptr, nullptr},
    {"KeepSystemAwake", K::Flag, S::Controls, "cbKeepSystemAwake", nullptr, 0, 1, 1, nullptr, D::None, nullptr, nullptr},
    {"SleepModeThresholdDuration", K::Number, S::Controls, "leSleepModeThresholdDuration", nullptr, kInt32Min, kInt32Max, 0, nullptr, D::None, nullptr, nullptr},
    {"IgnoreReadOnly", K::Flag, S::Controls, "cbIgnoreReadOnly", nullptr, 0, 1, 1, nullptr, D::None, nullptr, nullptr},
    {"AutoHideEmptyGroups", K::Flag, S::Controls, "cbAutoHideEmptyGroups", nullptr, 0, 1, 0, nullptr, D::None, nullptr, nullptr},
    {"CheckNewVersion", K::Flag, S::Controls, "cbCheckNewVersion", nullptr, 0, 1, 1, nullptr, D::None, nullptr, nullptr},
    {"ScanHiddenFolders", K::Flag, S::Controls, "cbScanHiddenFolders", nullptr, 0, 1, 0, nullptr, D::None, &Applied<&sSearchOptions::ScanHiddenFolders, &ApplyHiddenFolders>, nullptr},
    {"ScanHiddenFiles", K::Flag, S::Controls, "cbScanHiddenFiles", nullptr, 0, 1, 0, nullptr, D::None, &Copied<&sSearchOptions::ScanHiddenFiles, &sScanParams::ScanHiddenFiles>, nullptr},
    {"ScanSystemFolders", K::Flag, S::Controls, "cbScanSystemFolders", nullptr, 0, 1, 0, nullptr, D::None, &Copied<&sSearchOptions::ScanSystemFolders, &sScanParams::ScanSystemFolders>, nullptr, &kSystemFoldersFlag},
    {"ScanArchives", K::Flag, S::Controls, "cbScanArchives", nullptr, 0, 1, 0, nullptr, D::None, &Copied<&sSearchOptions::ScanArchives, &sScanParams::ScanArchives>, nullptr},
    {"FollowJunctionPoints", K::Flag, S::Controls, "cbFollowJunctionPoints", nullptr, 0, 1, 0, nullptr, D::None, &Copied<&sSearchOptions::FollowJunctionPoints, &sScanParams::FollowJunctionPoints>, nullptr},
    {"LogLevel3", K::Flag, S::Controls, "cbLogLevel3", nullptr, 0, 1, 0, nullptr, D::None, nullptr, nullptr},
    {"DebugMode", K::Flag, S::Controls, "cbDebugMode", nullptr, 0, 1, 0, nullptr, D::None, nullptr, nullptr},
    {"SpeedVsAccuracy", K::Flag, S::Controls, "cbSpeedVsAccuracy", nullptr, 0, 1, 0, nullptr, D::None, &Copied<&sSearchOptions::SpeedVsAccuracy, &sScanParams::SpeedVsAccuracy>, nullptr, &kExhaustiveFlag, T::Any, eSearchKind::Media},
    {"DisplayGroupsWith1Item", K::Flag, S::Controls, "cbDisplayGroupsWith1Item", nullptr, 0, 1, 0, nullptr, D::None, &Copied<&sSearchOptions::DisplayGroupsWith1Item, &sScanParams::DisplayGroupsWith1Item>, nullptr},
    {"CsvDelimiter", K::Text, S::Controls, "leCsvSeparator", nullptr, 0, 0, 0, ",", D::None, nullptr, nullptr},
    // "ParamsExpert", in the order of the load.
    {"ItemDateType", K::Index, S::ParamsExpert, "cbItemDateType", nullptr, 0, 2, 0, nullptr, D::None, &Copied<&sSearchOptions::ItemDateType, &sScanParams::ItemDateType>, nullptr},
    {"ProcessExcludedFiles", K::Flag, S::ParamsExpert, "cbProcessExcludedFiles", nullptr, 0, 1, 0, nullptr, D::None, &Copied<&sSearchOptions::ProcessExcludedFiles, &sScanParams::ProcessExcludedFiles>, nullptr},
    {"ShowExif", K::Flag, S::ParamsExpert, "cbShowExif", nullptr, 0, 1, 1, nullptr, D::None, nullptr, nullptr},
    {"ShowHiddenShares", K::Flag, S::ParamsExpert, "cbShowHiddenShares", nullptr, 0, 1, 1, nullptr, D::None, nullptr, nullptr},
    {"AlsoDeleteEmptySystemDirs", K::Flag, S::ParamsExpert, "cbAlsoDeleteEmptySystemDirs", nullptr, 0, 1, 0, nullptr, D::None, nullptr, nullptr},
    {"DuplFoldersFastMode", K::Flag, S::ParamsExpert, "cbDuplFoldersFastMode", nullptr, 0, 1, 0, nullptr, D::None, &Copied<&sSearchOptions::DuplicateFoldersFastMode, &sScanParams::DuplicateFoldersFastMode>, nullptr, &kFoldersFastFlag, T::Any, eSearchKind::Identical},
    {"ConfimationQuitWhenResults", K::Flag, S::ParamsExpert, "cbConfimationQuitWhenResults", nullptr, 0, 1, 1, nullptr, D::None, nullptr, nullptr},
    {"ConfirmRemoveDupl", K::Index, S::ParamsExpert, "cbConfirmRemoveDupl", nullptr, 0, 1, 0, nullptr, D::None, nullptr, nullptr},
    {"ConfirmRemoveAllDupl", K::Index, S::ParamsExpert, "cbConfirmRemoveAllDupl", nullptr, 0, 1, 0, nullptr, D::None, nullptr, nullptr},
    {"ConfirmRemoveSystemFiles", K::Index, S::ParamsExpert, "cbConfirmRemoveSystemFiles", nullptr, 0, 1, 0, nullptr, D::None, nullptr, nullptr},
    {"ConfirmMasterFileReplacement", K::Index, S::ParamsExpert, "cbConfirmMasterFileReplacement", nullptr, 0, 2, 0, nullptr, D::None, nullptr, nullptr},
    {"ConfirmMove2StorageFolder", K::Index, S::ParamsExpert, "cbConfirmMove2StorageFolder", nullptr, 0, 1, 0, nullptr, D::None, nullptr, nullptr},
    {"ImageMargin100Value", K::Number, S::ParamsExpert, "leImageMargin100Value", nullptr, 0, 25, 0, nullptr, D::None, &Applied<&sSearchOptions::ImageMargin100Value, &ApplyImageMargin>, nullptr},
    {"ImageMargin100Mode", K::Index, S::ParamsExpert, "cbImageMargin100Mode", nullptr, 0, 2, 0, nullptr, D::None, &Copied<&sSearchOptions::ImageMargin100Mode, &sScanParams::ImageMargin100Mode>, nullptr},
    {"VideoAnalysisMode", K::Index, S::ParamsExpert, "cbVideoAnalysisMode", nullptr, 0, 1, 0, nullptr, D::None, &Copied<&sSearchOptions::VideoAnalysisMode, &sScanParams::VideoAnalysisMode>, nullptr},
    {"RegroupEmptyMetadata", K::Flag, S::ParamsExpert, "cbRegroupEmptyMetadata", nullptr, 0, 1, 0, nullptr, D::None, &Copied<&sSearchOptions::RegroupEmptyMetadata, &sScanParams::RegroupEmptyMetadata>, nullptr},
    {"SelectionOpenMaxFiles", K::Number, S::ParamsExpert, "leSelectionOpenMaxFiles", nullptr, kInt32Min, kInt32Max, 20, nullptr, D::None, nullptr, nullptr},
    {"ArchivesSizeMax", K::Number, S::ParamsExpert, "leArchivesSizeMax", nullptr, 0, 9999, 0, nullptr, D::None, &Applied<&sSearchOptions::ArchivesSizeMax, &ApplyArchivesSize>, nullptr},
    {"ArchivesSizeMaxUnit", K::Index, S::ParamsExpert, "cbArchivesSizeMax", nullptr, 0, 3, 0, nullptr, D::None, &Field<&sSearchOptions::ArchivesSizeMaxUnit>, nullptr},
    {"ArchivesFileSizeMax", K::Number, S::ParamsExpert, "leArchivesFileSizeMax", nullptr, 0, 9999, 0, nullptr, D::None, &Applied<&sSearchOptions::ArchivesFileSizeMax, &ApplyArchivesFileSize>, nullptr},
    {"ArchivesFileSizeMaxUnit", K::Index, S::ParamsExpert, "cbArchivesFileSizeMax", nullptr, 0, 3, 0, nullptr, D::None, &Field<&sSearchOptions::ArchivesFileSizeMaxUnit>, nullptr},
    {"AutoPurgeCacheFileSize", K::Number, S::ParamsExpert, "leAutoPurgeCacheFileSize", nullptr, kInt32Min, kInt32Max, 100, nullptr, D::None, nullptr, nullptr},
    {"AutoPurgeCacheFileSizeUnit", K::Index, S::ParamsExpert, "cbAutoPurgeCacheFileSize", nullptr, 0, 3, 1, nullptr, D::None, nullptr, nullptr},
    {"AutoPurgeCacheFileDays", K::Number, S::ParamsExpert, "leAutoPurgeCacheFileDays", nullptr, 0, 9999, 30, nullptr, D::None, nullptr, nullptr},
    {"ArchivesScanArchivesUnalterable", K::Flag, S::ParamsExpert, "cbArchivesScanArchivesUnalterable", nullptr, 0, 1, 0, nullptr, D::None, &Copied<&sSearchOptions::ScanArchivesUnalterable, &sScanParams::ScanArchivesUnalterable>, nullptr},
    {"ArchivesLikeFolder", K::Flag, S::ParamsExpert, "cbArchivesLikeFolder", nullptr, 0, 1, 0, nullptr, D::None, &Copied<&sSearchOptions::ArchivesLikeFolder, &sScanParams::ArchivesLikeFolder>, nullptr, &kArchivesLikeFolderFlag},
    // A profile's values, in the order a save writes them.
    {"ScanMode", K::ScanMode, S::Profile, nullptr, nullptr, 0, 2, 0, nullptr, D::None, &Copied<&sSearchOptions::Mode, &sCriteria::Mode>, nullptr},
    {"sbImages", K::Flag, S::Profile, "sbImages", "lImages", 0, 1, 0, nullptr, D::None, &Copied<&sSearchOptions::Images, &sCriteria::bImages>, nullptr},
    {"sbVideos", K::Flag, S::Profile, "sbVideos", "lVideos", 0, 1, 0, nullptr, D::None, &Copied<&sSearchOptions::Videos, &sCriteria::bVideos>, nullptr},
    {"sbAudios", K::Flag, S::Profile, "sbAudios", "sbAudios", 0, 1, 0, nullptr, D::None, &Copied<&sSearchOptions::Audios, &sCriteria::bAudios>, nullptr},
    {"tbSensibility", K::Sensibility, S::Profile, nullptr, nullptr, 0, 6, 0, nullptr, D::None, &Copied<&sSearchOptions::Sensibility, &sCriteria::Sensibility>, nullptr},
    {"tsFilenameWildcards", K::Flag, S::Profile, "tsFilenameWildcards", nullptr, 0, 1, 0, nullptr, D::None, &Applied<&sSearchOptions::FileNameFilter, &ApplyFileNameFilter>, nullptr},
    {"cobFilenameWildcards", K::Text, S::Profile, "cobFilenameWildcards", nullptr, 0, 0, 0, nullptr, D::FilenamePresets, &Field<&sSearchOptions::FileNameMasks>, "tsFilenameWildcards"},
    {"cbFilenameWildcardsInv", K::Flag, S::Profile, "cbFilenameWildcardsInv", nullptr, 0, 1, 0, nullptr, D::None, &Field<&sSearchOptions::FileNameFilterInverse>, "tsFilenameWildcards"},
    {"tsPathWildcards", K::Flag, S::Profile, "tsPathWildcards", nullptr, 0, 1, 0, nullptr, D::None, &Applied<&sSearchOptions::PathFilter, &ApplyPathFilter>, nullptr},
    {"mPathWildcards", K::Text, S::Profile, "mPathWildcards", nullptr, 0, 0, 0, nullptr, D::None, &Copied<&sSearchOptions::PathMasks, &sScanParams::PathMasks>, nullptr},
    {"cbPathWildcardsInv", K::Flag, S::Profile, "cbPathWildcardsInv", nullptr, 0, 1, 0, nullptr, D::None, &Field<&sSearchOptions::PathFilterInverse>, "tsPathWildcards"},
    {"cbPathWildcardsKeepTreeStruct", K::Flag, S::Profile, "cbPathWildcardsKeepTreeStruct", nullptr, 0, 1, 0, nullptr, D::None, &Copied<&sSearchOptions::PathWildcardsKeepTreeStruct, &sScanParams::PathWildcardsKeepTreeStruct>, nullptr},
    {"tsMinMaxFileDate", K::Flag, S::Profile, "tsMinMaxFileDate", nullptr, 0, 1, 0, nullptr, D::None, &Applied<&sSearchOptions::FileDateFilter, &ApplyFileDates>, nullptr},
    {"leDateFrom", K::Text, S::Profile, "leDateFrom", nullptr, 0, 0, 0, nullptr, D::Today, &Field<&sSearchOptions::DateFrom>, "tsMinMaxFileDate", nullptr, T::Date},
    {"leDateTo", K::Text, S::Profile, "leDateTo", nullptr, 0, 0, 0, nullptr, D::Today, &Field<&sSearchOptions::DateTo>, "tsMinMaxFileDate", nullptr, T::Date},
    {"cbMinMaxFileDateInv", K::Flag, S::Profile, "cbMinMaxFileDateInv", nullptr, 0, 1, 0, nullptr, D::None, &Field<&sSearchOptions::FileDateFilterInverse>, "tsMinMaxFileDate"},
    {"tsMinMaxFileSize", K::Flag, S::Profile, "tsMinMaxFileSize", nullptr, 0, 1, 0, nullptr, D::None, &Applied<&sSearchOptions::FileSizeFilter, &ApplyFileSizes>, nullptr},
    {"lFileSizeMin", K::Text, S::Profile, "lFileSizeMin", nullptr, 0, 0, 0, nullptr, D::None, &Field<&sSearchOptions::SizeMin>, "tsMinMaxFileSize", nullptr, T::WholeNumber},
    {"cbFileSizeMinUnit", K::Index, S::Profile, "cbFileSizeMinUnit", nullptr, 0, 3, 0, nullptr, D::None, &Field<&sSearchOptions::SizeMinUnit>, "lFileSizeMin"},
    {"lFileSizeMax", K::Text, S::Profile, "lFileSizeMax", nullptr, 0, 0, 0, nullptr, D::None, &Field<&sSearchOptions::SizeMax>, "tsMinMaxFileSize", nullptr, T::WholeNumber},
    {"cbFileSizeMaxUnit", K::Index, S::Profile, "cbFileSizeMaxUnit", nullptr, 0, 3, 0, nullptr, D::None, &Field<&sSearchOptions::SizeMaxUnit>, "lFileSizeMax"},
    {"cbMinMaxFileSizeInv", K::Flag, S::Profile, "cbMinMaxFileSizeInv", nullptr, 0, 1, 0, nullptr, D::None, &Field<&sSearchOptions::FileSizeFilterInverse>, "tsMinMaxFileSize"},
    {"cbFileName", K::Flag, S::Profile, "cbFileName", "cbFileName", 0, 1, 0, nullptr, D::None, &CriterionBox<&sSearchOptions::FileName, &sCriteria::FileName, &Position>, nullptr},
    {"eFileName", K::UpDown, S::Profile, "eFileName", nullptr, 0, 10, 0, nullptr, D::None, &RowField<&sSearchOptions::FileName, &sCriterionRow::Value>, "cbFileName"},
    {"cbFileExt", K::Flag, S::Profile, "cbFileExt", "cbFileExt", 0, 1, 0, nullptr, D::None, &CriterionBox<&sSearchOptions::FileExt, &sCriteria::FileExt, &Position>, nullptr},
    {"eFileExt", K::UpDown, S::Profile, "eFileExt", nullptr, 0, 10, 0, nullptr, D::None, &RowField<&sSearchOptions::FileExt, &sCriterionRow::Value>, "cbFileExt"},
    {"cbFilePath", K::Flag, S::Profile, "cbFilePath", "cbFilePath", 0, 1, 0, nullptr, D::None, &CriterionBox<&sSearchOptions::FilePath, &sCriteria::FilePath, &Position>, nullptr},
    {"eFilePath", K::UpDown, S::Profile, "eFilePath", nullptr, 0, 10, 0, nullptr, D::None, &RowField<&sSearchOptions::FilePath, &sCriterionRow::Value>, "cbFilePath"},
    {"cbFileDay", K::Flag, S::Profile, "cbFileDay", "cbFileDay", 0, 1, 0, nullptr, D::None, &CriterionBox<&sSearchOptions::FileDay, &sCriteria::FileDay, &Position>, nullptr},
    {"eFileDay", K::UpDown, S::Profile, "eFileDay", nullptr, 0, kUpDownMax, 0, nullptr, D::None, &RowField<&sSearchOptions::FileDay, &sCriterionRow::Value>, "cbFileDay"},
    {"cbFileDateTime", K::Flag, S::Profile, "cbFileDateTime", "cbFileDateTime", 0, 1, 0, nullptr, D::None, &CriterionBox<&sSearchOptions::FileDateTime, &sCriteria::FileDateTime, &FileDateTime>, nullptr},
    {"eFileDateTime", K::UpDown, S::Profile, "eFileDateTime", nullptr, 0, kUpDownMax, 0, nullptr, D::None, &RowField<&sSearchOptions::FileDateTime, &sCriterionRow::Value>, "cbFileDateTime"},
    {"cmbFileDateTime", K::Index, S::Profile, "cmbFileDateTime", nullptr, 0, 3, 0, nullptr, D::None, &RowField<&sSearchOptions::FileDateTime, &sCriterionRow::Unit>, "eFileDateTime"},
    {"cbFileSize", K::Flag, S::Profile, "cbFileSize", "cbFileSize", 0, 1, 0, nullptr, D::None, &CriterionBox<&sSearchOptions::FileSize, &sCriteria::FileSize, &FileSize>, nullptr},
    {"eFileSize", K::UpDown, S::Profile, "eFileSize", nullptr, 0, kUpDownMax, 0, nullptr, D::None, &RowField<&sSearchOptions::FileSize, &sCriterionRow::Value>, "cbFileSize"},
    {"cmbFileSize", K::Index, S::Profile, "cmbFileSize", nullptr, 0, 3, 0, nullptr, D::None, &RowField<&sSearchOptions::FileSize, &sCriterionRow::Unit>, "eFileSize"},
    {"cbAllFilesCRC", K::Flag, S::Profile, "cbAllFilesCRC", "cbAllFilesCRC", 0, 1, 0, nullptr, D::None, &Copied<&sSearchOptions::SameContent, &sCriteria::bSameContent>, nullptr},
    {"cbImageRotSym", K::Flag, S::Profile, "cbImageRotSym", nullptr, 0, 1, 0, nullptr, D::None, &Copied<&sSearchOptions::ImageRotSym, &sCriteria::bImageRotSym>, nullptr, &kRotationsFlag, T::Any, eSearchKind::Images},
    {"cbImageNegative", K::Flag, S::Profile, "cbImageNegative", nullptr, 0, 1, 0, nullptr, D::None, &Copied<&sSearchOptions::ImageNegative, &sCriteria::bImageNegative>, nullptr, &kNegativesFlag, T::Any, eSearchKind::Images},
    {"cbImageProportion", K::Flag, S::Profile, "cbImageProportion", nullptr, 0, 1, 0, nullptr, D::None, &CriterionBox<&sSearchOptions::ImageProportion, &sCriteria::ImageProportion, &Proportion>, nullptr},
    {"eImageProportion", K::UpDown, S::Profile, "eImageProportion", nullptr, 0, 100, 0, nullptr, D::None, &RowField<&sSearchOptions::ImageProportion, &sCriterionRow::Value>, "cbImageProportion"},
    {"cbImageDimension", K::Flag, S::Profile, "cbImageDimension", nullptr, 0, 1, 0, nullptr, D::None, &CriterionBox<&sSearchOptions::ImageDimension, &sCriteria::ImageDimension, &Dimension>, nullptr},
    {"eImageDimension", K::UpDown, S::Profile, "eImageDimension", nullptr, 0, kUpDownMax, 0, nullptr, D::None, &RowField<&sSearchOptions::ImageDimension, &sCriterionRow::Value>, "cbImageDimension"},
    {"cmbImageDimension", K::Index, S::Profile, "cmbImageDimension", nullptr, 0, 1, 0, nullptr, D::None, &RowField<&sSearchOptions::ImageDimension, &sCriterionRow::Unit>, "eImageDimension"},
    {"cbImageOrientation", K::Flag, S::Profile, "cbImageOrientation", nullptr, 0, 1, 0, nullptr, D::None, &CriterionBox<&sSearchOptions::ImageOrientation, &sCriteria::ImageOrientation, &Orientation>, nullptr},
    {"cmbImageOrientation", K::Index, S::Profile, "cmbImageOrientation", nullptr, 0, 10, 0, nullptr, D::None, &RowField<&sSearchOptions::ImageOrientation, &sCriterionRow::Unit>, "cbImageOrientation"},
    {"cbImageMetadataDeviceName", K::Flag, S::Profile, "cbImageMetadataDeviceName", nullptr, 0, 1, 0, nullptr, D::None, &CriterionBox<&sSearchOptions::ImageMetadataDeviceName, &sCriteria::ImageMetadataDeviceName, &Position>, nullptr},
    {"eImageMetadataDeviceName", K::UpDown, S::Profile, "eImageMetadataDeviceName", nullptr, 0, 10, 0, nullptr, D::None, &RowField<&sSearchOptions::ImageMetadataDeviceName, &sCriterionRow::Value>, "cbImageMetadataDeviceName"},
    {"cbImageMetadataDay", K::Flag, S::Profile, "cbImageMetadataDay", nullptr, 0, 1, 0, nullptr, D::None, &CriterionBox<&sSearchOptions::ImageMetadataDay, &sCriteria::ImageMetadataDay, &Position>, nullptr},
    {"eImageMetadataDay", K::UpDown, S::Profile, "eImageMetadataDay", nullptr, 0, kUpDownMax, 0, nullptr, D::None, &RowField<&sSearchOptions::ImageMetadataDay, &sCriterionRow::Value>, "cbImageMetadataDay"},
    {"cbImageMetadataDateTime", K::Flag, S::Profile, "cbImageMetadataDateTime", nullptr, 0, 1, 0, nullptr, D::None, &CriterionBox<&sSearchOptions::ImageMetadataDateTime, &sCriteria::ImageMetadataDateTime, &MetadataDateTime>, nullptr},
    {"eImageMetadataDateTime", K::UpDown, S::Profile, "eImageMetadataDateTime", nullptr, 0, kUpDownMax, 0, nullptr, D::None, &RowField<&sSearchOptions::ImageMetadataDateTime, &sCriterionRow::Value>, "cbImageMetadataDateTime"},
    {"cmbImageMetadataDateTime", K::Index, S::Profile, "cmbImageMetadataDateTime", nullptr, 0, 2, 0, nullptr, D::None, &RowField<&sSearchOptions::ImageMetadataDateTime, &sCriterionRow::Unit>, "eImageMetadataDateTime"},
    {"cbImageMetadataGPS", K::Flag, S::Profile, "cbImageMetadataGPS", nullptr, 0, 1, 0, nullptr, D::None, &CriterionBox<&sSearchOptions::ImageMetadataGPS, &sCriteria::ImageMetadataGPS, &MetadataGPS>, nullptr},
    {"eImageMetadataGPS", K::UpDown, S::Profile, "eImageMetadataGPS", nullptr, 0, kUpDownMax, 0, nullptr, D::None, &RowField<&sSearchOptions::ImageMetadataGPS, &sCriterionRow::Value>, "cbImageMetadataGPS"},
    {"cmbImageMetadataGPS", K::Index, S::Profile, "cmbImageMetadataGPS", nullptr, 0, 1, 0, nullptr, D::None, &RowField<&sSearchOptions::ImageMetadataGPS, &sCriterionRow::Unit>, "eImageMetadataGPS"},
    {"cbVideoProportion", K::Flag, S::Profile, "cbVideoProportion", nullptr, 0, 1, 0, nullptr, D::None, &CriterionBox<&sSearchOptions::VideoProportion, &sCriteria::VideoProportion, &Proportion>, nullptr},
    {"eVideoProportion", K::UpDown, S::Profile, "eVideoProportion", nullptr, 0, 100, 0, nullptr, D::None, &RowField<&sSearchOptions::VideoProportion, &sCriterionRow::Value>, "cbVideoProportion"},
    {"cbVideoDimension", K::Flag, S::Profile, "cbVideoDimension", nullptr, 0, 1, 0, nullptr, D::None, &CriterionBox<&sSearchOptions::VideoDimension, &sCriteria::VideoDimension, &Dimension>, nullptr},
    {"eVideoDimension", K::UpDown, S::Profile, "eVideoDimension", nullptr, 0, kUpDownMax, 0, nullptr, D::None, &RowField<&sSearchOptions::VideoDimension, &sCriterionRow::Value>, "cbVideoDimension"},
    {"cmbVideoDimension", K::Index, S::Profile, "cmbVideoDimension", nullptr, 0, 1, 0, nullptr, D::None, &RowField<&sSearchOptions::VideoDimension, &sCriterionRow::Unit>, "eVideoDimension"},
    {"cbVideoFPS", K::Flag, S::Profile, "cbVideoFPS", nullptr, 0, 1, 0, nullptr, D::None, &CriterionBox<&sSearchOptions::VideoFPS, &sCriteria::VideoFPS, &Position>, nullptr},
    {"eVideoFPS", K::UpDown, S::Profile, "eVideoFPS", nullptr, 0, 100, 0, nullptr, D::None, &RowField<&sSearchOptions::VideoFPS, &sCriterionRow::Value>, "cbVideoFPS"},
    {"cbVideoBitrate", K::Flag, S::Profile, "cbVideoBitrate", nullptr, 0, 1, 0, nullptr, D::None, &CriterionBox<&sSearchOptions::VideoBitrate, &sCriteria::VideoBitrate, &Position>, nullptr},
    {"eVideoBitrate", K::UpDown, S::Profile, "eVideoBitrate", nullptr, 0, 100, 0, nullptr, D::None, &RowField<&sSearchOptions::VideoBitrate, &sCriterionRow::Value>, "cbVideoBitrate"},
    {"cbVideoOrientation", K::Flag, S::Profile, "cbVideoOrientation", nullptr, 0, 1, 0, nullptr, D::None, &CriterionBox<&sSearchOptions::VideoOrientation, &sCriteria::VideoOrientation, &Orientation>, nullptr},
    {"cmbVideoOrientation", K::Index, S::Profile, "cmbVideoOrientation", nullptr, 0, 10, 0, nullptr, D::None, &RowField<&sSearchOptions::VideoOrientation, &sCriterionRow::Unit>, "cbVideoOrientation"},
    {"cbVideoDuration", K::Flag, S::Profile, "cbVideoDuration", nullptr, 0, 1, 0, nullptr, D::None, &CriterionBox<&sSearchOptions::VideoDuration, &sCriteria::VideoDuration, &Duration>, nullptr},
    {"cbVideoCodec", K::Flag, S::Profile, "cbVideoCodec", nullptr, 0, 1, 0, nullptr, D::None, &Copied<&sSearchOptions::VideoCodec, &sCriteria::bVideoCodec>, nullptr},
    {"eVideoDuration", K::EditNumber, S::Profile, "eVideoDuration", nullptr, 0, kUpDownMax, 0, nullptr, D::None, &RowField<&sSearchOptions::VideoDuration, &sCriterionRow::Value>, "cbVideoDuration"},
    {"cmbVideoDuration", K::Index, S::Profile, "cmbVideoDuration", nullptr, 0, 4, 0, nullptr, D::None, &RowField<&sSearchOptions::VideoDuration, &sCriterionRow::Unit>, "eVideoDuration"},
    {"cbAudioMetadataTitle", K::Flag, S::Profile, "cbAudioMetadataTitle", nullptr, 0, 1, 0, nullptr, D::None, &CriterionBox<&sSearchOptions::AudioMetadataTitle, &sCriteria::AudioMetadataTitle, &Position>, nullptr},
    {"eAudioMetadataTitle", K::EditNumber, S::Profile, "eAudioMetadataTitle", nullptr, 0, 10, 0, nullptr, D::None, &RowField<&sSearchOptions::AudioMetadataTitle, &sCriterionRow::Value>, "cbAudioMetadataTitle"},
    {"cbAudioMetadataAlbum", K::Flag, S::Profile, "cbAudioMetadataAlbum", nullptr, 0, 1, 0, nullptr, D::None, &CriterionBox<&sSearchOptions::AudioMetadataAlbum, &sCriteria::AudioMetadataAlbum, &Position>, nullptr},
    {"eAudioMetadataAlbum", K::EditNumber, S::Profile, "eAudioMetadataAlbum", nullptr, 0, 10, 0, nullptr, D::None, &RowField<&sSearchOptions::AudioMetadataAlbum, &sCriterionRow::Value>, "cbAudioMetadataAlbum"},
    {"cbAudioMetadataArtist", K::Flag, S::Profile, "cbAudioMetadataArtist", nullptr, 0, 1, 0, nullptr, D::None, &CriterionBox<&sSearchOptions::AudioMetadataArtist, &sCriteria::AudioMetadataArtist, &Position>, nullptr},
    {"eAudioMetadataArtist", K::EditNumber, S::Profile, "eAudioMetadataArtist", nullptr, 0, 10, 0, nullptr, D::None, &RowField<&sSearchOptions::AudioMetadataArtist, &sCriterionRow::Value>, "cbAudioMetadataArtist"},
    {"cbAudioMetadataGenre", K::Flag, S::Profile, "cbAudioMetadataGenre", nullptr, 0, 1, 0, nullptr, D::None, &CriterionBox<&sSearchOptions::AudioMetadataGenre, &sCriteria::AudioMetadataGenre, &Position>, nullptr},
    {"eAudioMetadataGenre", K::EditNumber, S::Profile, "eAudioMetadataGenre", nullptr, 0, 10, 0, nullptr, D::None, &RowField<&sSearchOptions::AudioMetadataGenre, &sCriterionRow::Value>, "cbAudioMetadataGenre"},
    {"cbAudioMetadataComment", K::Flag, S::Profile, "cbAudioMetadataComment", nullptr, 0, 1, 0, nullptr, D::None, &CriterionBox<&sSearchOptions::AudioMetadataComment, &sCriteria::AudioMetadataComment, &Position>, nullptr},
    {"eAudioMetadataComment", K::EditNumber, S::Profile, "eAudioMetadataComment", nullptr, 0, 10, 0, nullptr, D::None, &RowField<&sSearchOptions::AudioMetadataComment, &sCriterionRow::Value>, "cbAudioMetadataComment"},
    {"cbAudioMetadataYear", K::Flag, S::Profile, "cbAudioMetadataYear", nullptr, 0, 1, 0, nullptr, D::None, &CriterionBox<&sSearchOptions::AudioMetadataYear, &sCriteria::AudioMetadataYear, &Position>, nullptr},
    {"eAudioMetadataYear", K::UpDown, S::Profile, "eAudioMetadataYear", nullptr, 0, 10, 0, nullptr, D::None, &RowField<&sSearchOptions::AudioMetadataYear, &sCriterionRow::Value>, "cbAudioMetadataYear"},
    {"cbAudioSampleRate", K::Flag, S::Profile, "cbAudioSampleRate", nullptr, 0, 1, 0, nullptr, D::None, &CriterionBox<&sSearchOptions::AudioSampleRate, &sCriteria::AudioSampleRate, &Position>, nullptr},
    {"eAudioSampleRate", K::EditNumber, S::Profile, "eAudioSampleRate", nullptr, 0, 100, 0, nullptr, D::None, &RowField<&sSearchOptions::AudioSampleRate, &sCriterionRow::Value>, "cbAudioSampleRate"},
    {"cbAudioBitrate", K::Flag, S::Profile, "cbAudioBitrate", nullptr, 0, 1, 0, nullptr, D::None, &CriterionBox<&sSearchOptions::AudioBitrate, &sCriteria::AudioBitrate, &Position>, nullptr},
    {"eAudioBitrate", K::EditNumber, S::Profile, "eAudioBitrate", nullptr, 0, 100, 0, nullptr, D::None, &RowField<&sSearchOptions::AudioBitrate, &sCriterionRow::Value>, "cbAudioBitrate"},
    {"cbAudioDuration", K::Flag, S::Profile, "cbAudioDuration", nullptr, 0, 1, 0, nullptr, D::None, &CriterionBox<&sSearchOptions::AudioDuration, &sCriteria::AudioDuration, &Duration>, nullptr},
    {"cbAudioCodec", K::Flag, S::Profile, "cbAudioCodec", nullptr, 0, 1, 0, nullptr, D::None, &Copied<&sSearchOptions::AudioCodec, &sCriteria::bAudioCodec>, nullptr},
    {"eAudioDuration", K::EditNumber, S::Profile, "eAudioDuration", nullptr, 0, kUpDownMax, 0, nullptr, D::None, &RowField<&sSearchOptions::AudioDuration, &sCriterionRow::Value>, "cbAudioDuration"},
    {"cmbAudioDuration", K::Index, S::Profile, "cmbAudioDuration", nullptr, 0, 4, 0, nullptr, D::None, &RowField<&sSearchOptions::AudioDuration, &sCriterionRow::Unit>, "eAudioDuration"},
    {"LoadPathsList", K::Folders, S::Profile, nullptr, nullptr, 0, 0, 0, nullptr, D::None, nullptr, nullptr},
    // Derived by the window from elsewhere: the debug mode, the source tree, the settings record.
    {"DebugMode", K::Flag, S::None, nullptr, nullptr, 0, 1, 0, nullptr, D::None, &Field<&sSearchOptions::DebugMode>, nullptr},
    {"SearchFilesMode", K::Flag, S::None, nullptr, nullptr, 0, 1, 0, nullptr, D::None, &Copied<&sSearchOptions::SearchFilesMode, &sScanParams::SearchFilesMode>, nullptr},
    {"CompareFilesMode", K::Flag, S::None, nullptr, nullptr, 0, 1, 0, nullptr, D::None, &Copied<&sSearchOptions::CompareFilesMode, &sScanParams::CompareFilesMode>, nullptr},
    {"SkipHiddenDir", K::Flag, S::None, nullptr, nullptr, 0, 1, 0, nullptr, D::None, &Field<&sSearchOptions::SkipHiddenDir>, nullptr},
    {"FileSizeSlowMin", K::Number, S::None, nullptr, nullptr, 0, kInt32Max, 0, nullptr, D::None, &Applied<&sSearchOptions::FileSizeSlowMin, &ApplySlowSizes>, nullptr},
    {"FileSizeSlowMax", K::Number, S::None, nullptr, nullptr, 0, kInt32Max, 0, nullptr, D::None, &Field<&sSearchOptions::FileSizeSlowMax>, nullptr},
    {"NoIdentifySubGroupsIfMNSC", K::Flag, S::None, nullptr, nullptr, 0, 1, 0, nullptr, D::None, &Field<&sSearchOptions::NoIdentifySubGroupsIfMNSC>, "ScanMode"},
};

QString Decimal(std::int32_t n)
{
    return QString::number(n);
}

} // namespace

std::uint8_t SearchedKinds(const sSearchOptions& options)
{
    if (options.Mode == 0)
        return eSearchKind::Identical;
    if (options.Mode != 1)
        return 0;
    return std::uint8_t((options.Images ? eSearchKind::Images : 0) | (options.Videos ? eSearchKind::Videos : 0)
                        | (options.Audios ? eSearchKind::Audio : 0));
}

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

const sOptionRow* FindSearchOptionRow(QStringView name)
{
    const auto it = std::find_if(std::begin(kRows), std::end(kRows), [&](const sOptionRow& row) {
        return row.field != nullptr && name == QLatin1StringView(row.name);
    });
    return it != std::end(kRows) ? &*it : nullptr;
}

bool SetOptionFromText(QStringView nameValue, sSearchOptions& options, QString* reason)
{
    const auto refuse = [reason](const QString& why) {
        if (reason != nullptr)
            *reason = why;
        return false;
    };
    const qsizetype equals = nameValue.indexOf(u'=');
    const QStringView name = equals < 0 ? nameValue : nameValue.left(equals);
    const sOptionRow* row = FindSearchOptionRow(name);
    if (equals < 0 || row == nullptr)
        return refuse(equals < 0 ? QStringLiteral("Name=value expected")
                                 : QStringLiteral("no option of the search named ") + name.toString());
    const QString text = nameValue.mid(equals + 1).toString();
    sOptionValue value;
    value.isText = row->kind == K::Text || row->kind == K::Folders;
    if (value.isText) {
        value.text = text;
    } else {
        // A script's number is taken as it stands or refused: no blanks, no
        // other base, nothing clamped or ignored.
        const sOptionRange range = OptionValueRange(*row);
        bool number = true;
        try {
            value.number = StrToInt(text);
        } catch (const EConvertError&) {
            number = false;
        }
        if (!number || value.number < range.minimum || value.number > range.maximum)
            return refuse(QStringLiteral("a whole number from ") + Decimal(range.minimum) + QStringLiteral(" to ")
                          + Decimal(range.maximum) + QStringLiteral(" expected"));
    }
    return SetOptionValue(*row, value, options, reason);
}

sOptionRange OptionValueRange(const sOptionRow& row)
{
    switch (row.kind) {
    case K::Flag:
        return {0, 1};
    case K::Sensibility:
        return {0, kSensibilityTicks - 1};
    case K::Text:
    case K::Folders:
        return {};
    default:
        return {row.minimum, row.maximum};
    }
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

bool OptionValueFits(const sOptionRow& row, const sOptionValue& value, QString* reason)
{
    const auto refuse = [reason](const QString& why) {
        if (reason != nullptr)
            *reason = why;
        return false;
    };
    const bool textKind = row.kind == K::Text || row.kind == K::Folders;
    if (value.isText != textKind)
        return refuse(textKind ? QStringLiteral("a text expected") : QStringLiteral("an integer expected"));
    const std::int32_t n = value.number;
    const sOptionRange range = OptionValueRange(row);
    if (textKind || (n >= range.minimum && n <= range.maximum))
        return true;
    if (row.kind == K::ScanMode)
        return refuse(QStringLiteral("no scan mode ") + Decimal(n));
    if (row.kind == K::Index)
        return refuse(QStringLiteral("no item ") + Decimal(n) + QStringLiteral(" in a list of ")
                      + Decimal(row.maximum + 1));
    return refuse(QStringLiteral("a whole number from ") + Decimal(range.minimum) + QStringLiteral(" to ")
                  + Decimal(range.maximum) + QStringLiteral(" expected, ") + Decimal(n) + QStringLiteral(" found"));
}

bool OptionTextConverts(const sOptionRow& row, const QString& text, std::int32_t dateFormat, QString* reason)
{
    const auto refuse = [reason](const QString& why) {
        if (reason != nullptr)
            *reason = why;
        return false;
    };
    try {
        switch (row.text) {
        case T::Any:
            break;
        case T::WholeNumber:
            // A size: digits, as its edit takes them.
            if (const std::int32_t n = StrToInt(text); n < 0)
                return refuse(QStringLiteral("a whole number of 0 or more expected, ") + Decimal(n)
                              + QStringLiteral(" found"));
            break;
        case T::Date:
            TPackedDate::Parse(text, dateFormat);
            break;
        }
    } catch (const Exception&) {
        if (row.text == T::WholeNumber)
            return refuse(QStringLiteral("a whole number expected"));
        static const char* const kForms[] = {"dd/mm/yyyy", "yyyy/mm/dd", "mm/dd/yyyy"};
        return refuse(QStringLiteral("a date ")
                      + (dateFormat >= 0 && dateFormat < 3 ? QLatin1String(kForms[dateFormat])
                                                           : QLatin1String("of the date format"))
                      + QStringLiteral(" expected"));
    }
    return true;
}

QString SearchTextFault(const sSearchOptions& options)
{
    for (const sOptionRow& row : kRows) {
        if (row.field == nullptr || row.kind != K::Text || row.text == T::Any)
            continue;
        // The dates are converted only while their switch is on; the sizes
        // whatever theirs says.
        if (row.text == T::Date && !options.FileDateFilter)
            continue;
        if (QString reason; !OptionTextConverts(row, OptionValue(row, options).text, options.DateFormat, &reason))
            return QLatin1String(row.name) + QStringLiteral(": ") + reason;
    }
    return QString();
}

bool SetOptionValue(const sOptionRow& row, const sOptionValue& value, sSearchOptions& options, QString* reason)
{
    if (!OptionValueFits(row, value, reason))
        return false;
    if (row.field == nullptr)
        return true;
    const bool textKind = row.kind == K::Text || row.kind == K::Folders;
    std::int32_t n = value.number;
    if (row.kind == K::Sensibility)
        n = kSensibilityTicks - 1 - n;
    const TOptionRef ref = row.field->ref(options);
    if (bool* const* flag = std::get_if<bool*>(&ref))
        **flag = n != 0;
    else if (std::int32_t* const* number = std::get_if<std::int32_t*>(&ref))
        **number = n;
    else
        *std::get<QString*>(ref) = textKind ? value.text : Decimal(n);
    return true;
}
