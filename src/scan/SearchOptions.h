#pragma once

// The search as the scan-configuration page and the options set it, in
// plain values: the mode, the sensitivity, each criterion's row (its box,
// its up-down, its unit list), the media kinds, the filters with their
// texts as typed (numbers 0 by default) and the search options, with the
// few settings that take part. The main window fills it from its controls
// in one place; the scan parameters and the criteria of a search are made
// of it alone.
//
// Thread-safety: a plain value; MakeScanRecords may run on any thread.

#include <cstdint>

#include <QString>

#include "scan/ScanCriteria.h"
#include "scan/ScanParams.h"

// A criterion's row: its box ticked (and, for the rows that ask it,
// enabled), the up-down's value and the unit list's index (an orientation's
// list: the orientation).
struct sCriterionRow
{
    bool On = false;
    std::int32_t Value = 0;
    std::int32_t Unit = 0;
};

struct sSearchOptions
{
    // --- Criteria --------------------------------------------------------------------------

    // 0 identical files, 1 similar media content, 2 media sorted by criteria.
    std::int32_t Mode = 0;
    // The sensitivity slider's level.
    std::int32_t Sensibility = 3;
    // cbAllFilesCRC ticked and enabled.
    bool SameContent = false;
    // Ticked and enabled.
    sCriterionRow FileName, FileExt, FilePath, FileDay, FileDateTime, FileSize;

    // lImages enabled and sbImages down.
    bool Images = false;
    sCriterionRow ImageProportion, ImageDimension, ImageOrientation, ImageMetadataDeviceName, ImageMetadataDay,
        ImageMetadataDateTime, ImageMetadataGPS;
    bool ImageRotSym = false;
    bool ImageNegative = false;

    // lVideos enabled and sbVideos down.
    bool Videos = false;
    sCriterionRow VideoProportion, VideoDimension, VideoOrientation, VideoFPS, VideoBitrate, VideoDuration;
    bool VideoCodec = false;

    // sbAudios enabled and down.
    bool Audios = false;
    sCriterionRow AudioSampleRate, AudioBitrate, AudioDuration, AudioMetadataYear, AudioMetadataTitle,
        AudioMetadataAlbum, AudioMetadataArtist, AudioMetadataGenre, AudioMetadataComment;
    bool AudioCodec = false;

    // --- Scan parameters -------------------------------------------------------------------

    // The debug mode searches on one thread.
    bool DebugMode = false;
    // cbMaxThreads: 0 as many threads as logical processors, else the count.
    std::int32_t MaxThreadsIndex = 0;
    bool IdentifySubGroupsSameContentFileX = false;
    bool IdentifySubGroupsSameContentImage = false;
    bool IdentifySubGroupsSameContentVideo = false;
    bool IdentifySubGroupsSameContentAudio = false;
    bool CompareDurationVideo = false;
    bool CompareDurationAudio = false;
    // The source tree's "Search for files" and "Compare files" headings
    // are ticked and enabled and their lists hold files.
    bool SearchFilesMode = false;
    bool CompareFilesMode = false;
    bool ScanHiddenFolders = false;
    bool ScanHiddenFiles = false;
    bool ScanSystemFolders = false;
    bool FollowJunctionPoints = false;
    bool ProcessExcludedFiles = false;
    bool ScanArchives = false;
    bool ScanArchivesUnalterable = false;
    bool ArchivesLikeFolder = false;
    std::int32_t ItemDateType = 0;
    // leImageMargin100Value as typed.
    QString ImageMargin100Value = QStringLiteral("0");
    std::int32_t ImageMargin100Mode = 0;
    std::int32_t VideoAnalysisMode = 0;
    bool DuplicateFoldersFastMode = false;
    // The filters: each switch, its inverse box and its texts as typed.
    bool FileNameFilter = false;
    bool FileNameFilterInverse = false;
    QString FileNameMasks;
    bool PathFilter = false;
    bool PathFilterInverse = false;
    QString PathMasks;
    bool PathWildcardsKeepTreeStruct = false;
    bool FileDateFilter = false;
    bool FileDateFilterInverse = false;
    QString DateFrom;
    QString DateTo;
    // cbDateFormat, in which the dates are typed.
    std::int32_t DateFormat = 0;
    bool FileSizeFilter = false;
    bool FileSizeFilterInverse = false;
    QString SizeMin = QStringLiteral("0");
    std::int32_t SizeMinUnit = 0;
    QString SizeMax = QStringLiteral("0");
    std::int32_t SizeMaxUnit = 0;
    QString ArchivesSizeMax = QStringLiteral("0");
    std::int32_t ArchivesSizeMaxUnit = 0;
    QString ArchivesFileSizeMax = QStringLiteral("0");
    std::int32_t ArchivesFileSizeMaxUnit = 0;
    bool SpeedVsAccuracy = false;
    bool DisplayGroupsWith1Item = false;
    bool RegroupEmptyMetadata = false;

    // --- Settings --------------------------------------------------------------------------

    // Hidden folders are never searched.
    bool SkipHiddenDir = false;
    // The slow sizes' bounds in bytes (a maximum of 0: none).
    std::int32_t FileSizeSlowMin = 0;
    std::int32_t FileSizeSlowMax = 0;
    // The media sorted by criteria identify no sub-groups of same content
    // for a kind that no criterion tells apart.
    bool NoIdentifySubGroupsIfMNSC = false;
};

// The scan parameters and the criteria of search number searchId; a thread
// override of 0 means none. A number edit without a number raises
// EConvertError, a date that does not parse Exception; the records are then
// partly made.
void MakeScanRecords(const sSearchOptions& options, std::int32_t searchId, std::int32_t threadOverride,
                     sScanParams& params, sCriteria& criteria);
