#include "scan/SearchOptions.h"

#include <limits>

#include "devices/SysInfoVolumes.h"
#include "lib/LibClassPackedDate.h"
#include "lib/LibGenSizeTexts.h"
#include "lib/LibGenProgramHelpers.h"
#include "platform/RtlText.h"

namespace {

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

} // namespace

void MakeScanRecords(const sSearchOptions& o, std::int32_t searchId, std::int32_t threadOverride, sScanParams& p,
                     sCriteria& c)
{
    c.Clear();

    // Criteria.
    c.Mode = o.Mode;
    c.Sensibility = o.Sensibility;
    c.bSameContent = o.SameContent;
    c.FileName = Position(o.FileName);
    c.FileExt = Position(o.FileExt);
    c.FilePath = Position(o.FilePath);
    c.FileDay = Position(o.FileDay);
    c.FileDateTime = Off();
    if (o.FileDateTime.On) {
        const std::int64_t v = o.FileDateTime.Value;
        static constexpr std::int64_t kMs[] = {1, 1000, 60000, 3600000};
        const int unit = o.FileDateTime.Unit;
        c.FileDateTime = unit >= 0 && unit < 4
                             ? sCriterionValue{std::int32_t(v), uMillisecond + unit, Saturated(v * kMs[unit]),
                                               uMillisecond}
                             : sCriterionValue{};
    }
    c.FileSize = {-1, 0, 0, 0};
    if (o.FileSize.On) {
        const std::int64_t v = o.FileSize.Value;
        switch (o.FileSize.Unit) {
        case 0: c.FileSize = {v, uPercent, v, uPercent}; break;
        case 1: c.FileSize = {v, uByte, v, uByte}; break;
        case 2: c.FileSize = {v, uKiloByte, v * 1024, uByte}; break;
        case 3: c.FileSize = {v, uMegaByte, v * 1048576, uByte}; break;
        default: c.FileSize = {}; break;
        }
    }

    c.bImages = o.Images;
    c.ImageProportion = Proportion(o.ImageProportion);
    c.ImageDimension = Dimension(o.ImageDimension);
    c.bImageRotSym = o.ImageRotSym;
    c.bImageNegative = o.ImageNegative;
    c.ImageOrientation = Orientation(o.ImageOrientation);
    c.ImageMetadataDeviceName = Position(o.ImageMetadataDeviceName);
    c.ImageMetadataDay = Position(o.ImageMetadataDay);
    c.ImageMetadataDateTime = Off();
    if (o.ImageMetadataDateTime.On) {
        const std::int64_t v = o.ImageMetadataDateTime.Value;
        static constexpr std::int64_t kSeconds[] = {1, 60, 3600};
        const int unit = o.ImageMetadataDateTime.Unit;
        c.ImageMetadataDateTime = unit >= 0 && unit < 3 ? sCriterionValue{std::int32_t(v), uSecond + unit,
                                                                          Saturated(v * kSeconds[unit]), uSecond}
                                                        : sCriterionValue{};
    }
    c.ImageMetadataGPS = Off();
    if (o.ImageMetadataGPS.On) {
        const std::int64_t v = o.ImageMetadataGPS.Value;
        const int unit = o.ImageMetadataGPS.Unit;
        c.ImageMetadataGPS = unit == 0 || unit == 1
                                 ? sCriterionValue{std::int32_t(v), unit == 0 ? uMetre : uKilometre,
                                                   Saturated(v * (unit == 0 ? 1000 : 1000000)), uMillimetre}
                                 : sCriterionValue{};
    }

    c.bVideos = o.Videos;
    c.VideoProportion = Proportion(o.VideoProportion);
    c.VideoDimension = Dimension(o.VideoDimension);
    c.VideoOrientation = Orientation(o.VideoOrientation);
    c.VideoFPS = Position(o.VideoFPS);
    c.VideoBitrate = Position(o.VideoBitrate);
    c.VideoDuration = Duration(o.VideoDuration);
    c.bVideoCodec = o.VideoCodec;

    c.bAudios = o.Audios;
    c.AudioSampleRate = Position(o.AudioSampleRate);
    c.AudioBitrate = Position(o.AudioBitrate);
    c.AudioDuration = Duration(o.AudioDuration);
    c.bAudioCodec = o.AudioCodec;
    c.AudioMetadataYear = Position(o.AudioMetadataYear);
    c.AudioMetadataTitle = Position(o.AudioMetadataTitle);
    c.AudioMetadataAlbum = Position(o.AudioMetadataAlbum);
    c.AudioMetadataArtist = Position(o.AudioMetadataArtist);
    c.AudioMetadataGenre = Position(o.AudioMetadataGenre);
    c.AudioMetadataComment = Position(o.AudioMetadataComment);
    c.CalculateConstants();

    // Scan parameters, in the record's order.
    p.SearchId = searchId;
    if (o.DebugMode)
        p.NumMaxThread = 1;
    else if (threadOverride != 0)
        p.NumMaxThread = threadOverride;
    else if (o.MaxThreadsIndex > 0)
        p.NumMaxThread = o.MaxThreadsIndex;
    else
        p.NumMaxThread = GetNumLogicalProcessors();
    p.IdentifySubGroupsSameContentFileX = o.IdentifySubGroupsSameContentFileX;
    p.IdentifySubGroupsSameContentImage = o.IdentifySubGroupsSameContentImage;
    p.IdentifySubGroupsSameContentVideo = o.IdentifySubGroupsSameContentVideo;
    p.IdentifySubGroupsSameContentAudio = o.IdentifySubGroupsSameContentAudio;
    p.CompareDurationVideo = o.CompareDurationVideo;
    p.CompareDurationAudio = o.CompareDurationAudio;
    p.SearchFilesMode = o.SearchFilesMode;
    p.CompareFilesMode = o.CompareFilesMode;
    p.ScanHiddenFolders = o.ScanHiddenFolders && !o.SkipHiddenDir;
    p.ScanHiddenFiles = o.ScanHiddenFiles;
    p.ScanSystemFolders = o.ScanSystemFolders;
    p.FollowJunctionPoints = o.FollowJunctionPoints;
    p.ProcessExcludedFiles = o.ProcessExcludedFiles;
    p.ScanArchives = o.ScanArchives;
    p.ScanArchivesUnalterable = o.ScanArchivesUnalterable;
    p.ArchivesLikeFolder = o.ArchivesLikeFolder;
    p.ItemDateType = o.ItemDateType;
    p.ImageMargin100Value = StrToInt(o.ImageMargin100Value);
    p.ImageMargin100Mode = o.ImageMargin100Mode;
    p.VideoAnalysisMode = o.VideoAnalysisMode;
    p.DuplicateFoldersFastMode = o.DuplicateFoldersFastMode;
    p.FilterFileName = std::int8_t(MakeTriState(o.FileNameFilter, o.FileNameFilterInverse));
    p.FileNameMasks = o.FileNameFilter ? o.FileNameMasks : QStringLiteral("*.*");
    p.FilterPath = std::int8_t(MakeTriState(o.PathFilter, o.PathFilterInverse));
    p.PathMasks = o.PathMasks;
    p.PathWildcardsKeepTreeStruct = o.PathWildcardsKeepTreeStruct;
    const bool dates = o.FileDateFilter;
    p.FilterFileDate = std::int8_t(MakeTriState(dates, o.FileDateFilterInverse));
    p.DateFrom = dates ? TPackedDate::Parse(o.DateFrom, o.DateFormat) : TPackedDate::MinDate().Value;
    p.DateTo = dates ? TPackedDate::Parse(o.DateTo, o.DateFormat) : TPackedDate::MaxDate().Value;
    const bool sizes = o.FileSizeFilter;
    p.FilterFileSize = std::int8_t(MakeTriState(sizes, o.FileSizeFilterInverse));
    // Both edits are read whatever the switch says.
    const std::uint64_t sizeMin = SizeFieldBytes(o.SizeMin, o.SizeMinUnit);
    const std::uint64_t sizeMax = SizeFieldBytes(o.SizeMax, o.SizeMaxUnit);
    p.SizeMin = sizes ? sizeMin : 0;
    p.SizeMax = sizes ? sizeMax : std::uint64_t(std::numeric_limits<std::int64_t>::max());
    p.SlowSizeMin = std::uint64_t(std::int64_t(o.FileSizeSlowMin));
    p.SlowSizeMax = o.FileSizeSlowMax == 0 ? std::uint64_t(std::numeric_limits<std::int64_t>::max())
                                           : std::uint64_t(std::int64_t(o.FileSizeSlowMax));
    p.ArchivesSizeMax = SizeFieldBytes(o.ArchivesSizeMax, o.ArchivesSizeMaxUnit);
    p.ArchivesFileSizeMax = SizeFieldBytes(o.ArchivesFileSizeMax, o.ArchivesFileSizeMaxUnit);
    p.SpeedVsAccuracy = o.SpeedVsAccuracy;
    p.DisplayGroupsWith1Item = o.DisplayGroupsWith1Item;
    p.RegroupEmptyMetadata = o.RegroupEmptyMetadata;

    // Media Not Similar Content: a media kind's sub-groups of same content
    // are not identified when no criterion could tell its items apart.
    if (c.Mode == 2 && o.NoIdentifySubGroupsIfMNSC) {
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
