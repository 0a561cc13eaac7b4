#pragma once

// The search as the scan-configuration page and the options set it, in
// plain values: the mode, the sensitivity, each criterion's row (its box,
// its up-down, its unit list), the media kinds, the filters with their
// texts as typed and the search options, with the few settings that take
// part. The main window fills it from its controls in one place; the scan
// parameters and the criteria of a search are made of it alone. Its
// initial values are the defaults of every option (scan/OptionTable.h).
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

    bool operator==(const sCriterionRow&) const = default;
};

struct sSearchOptions
{
    // --- Criteria --------------------------------------------------------------------------

    // 0 identical files, 1 similar media content, 2 media sorted by criteria.
    std::int32_t Mode = 1;
    // The sensitivity slider's level.
    std::int32_t Sensibility = 3;
    // cbAllFilesCRC ticked and enabled.
    bool SameContent = true;
    // Ticked and enabled.
    sCriterionRow FileName, FileExt, FilePath, FileDay;
    sCriterionRow FileDateTime{false, 0, 1}; // s
    sCriterionRow FileSize;

    // lImages enabled and sbImages down.
    bool Images = true;
    sCriterionRow ImageProportion, ImageDimension, ImageOrientation, ImageMetadataDeviceName, ImageMetadataDay,
        ImageMetadataDateTime;
    sCriterionRow ImageMetadataGPS{false, 0, 1}; // km
    bool ImageRotSym = false;
    bool ImageNegative = false;

    // lVideos enabled and sbVideos down.
    bool Videos = false;
    sCriterionRow VideoProportion, VideoDimension, VideoOrientation, VideoFPS, VideoBitrate;
    sCriterionRow VideoDuration{false, 0, 2}; // s
    bool VideoCodec = false;

    // sbAudios enabled and down.
    bool Audios = false;
    sCriterionRow AudioSampleRate, AudioBitrate;
    sCriterionRow AudioDuration{false, 0, 2}; // s
    sCriterionRow AudioMetadataYear, AudioMetadataTitle, AudioMetadataAlbum, AudioMetadataArtist, AudioMetadataGenre,
        AudioMetadataComment;
    bool AudioCodec = false;

    // --- Scan parameters -------------------------------------------------------------------

    // The debug mode searches on one thread.
    bool DebugMode = false;
    // cbMaxThreads: 0 as many threads as logical processors, else the count.
    std::int32_t MaxThreadsIndex = 0;
    bool IdentifySubGroupsSameContentFileX = false;
    bool IdentifySubGroupsSameContentImage = true;
    bool IdentifySubGroupsSameContentVideo = false;
    bool IdentifySubGroupsSameContentAudio = true;
    bool CompareDurationVideo = true;
    bool CompareDurationAudio = true;
    // The source tree's "Search for files" and "Compare files" headings
    // are ticked and enabled and their lists hold files.
    bool SearchFilesMode = false;
    bool CompareFilesMode = false;
    bool ScanHiddenFolders = true;
    bool ScanHiddenFiles = true;
    bool ScanSystemFolders = true;
    bool FollowJunctionPoints = false;
    bool ProcessExcludedFiles = false;
    bool ScanArchives = false;
    bool ScanArchivesUnalterable = false;
    bool ArchivesLikeFolder = false;
    // 0 creation, 1 last access, 2 last write date.
    std::int32_t ItemDateType = 2;
    // leImageMargin100Value as typed.
    QString ImageMargin100Value = QStringLiteral("0");
    std::int32_t ImageMargin100Mode = 0;
    std::int32_t VideoAnalysisMode = 0;
    bool DuplicateFoldersFastMode = false;
    // The filters: each switch, its inverse box and its texts as typed.
    bool FileNameFilter = false;
    bool FileNameFilterInverse = false;
    QString FileNameMasks = QStringLiteral("*.*");
    bool PathFilter = false;
    bool PathFilterInverse = false;
    QString PathMasks;
    bool PathWildcardsKeepTreeStruct = false;
    bool FileDateFilter = false;
    bool FileDateFilterInverse = false;
    // The window's default is today's date.
    QString DateFrom;
    QString DateTo;
    // cbDateFormat, in which the dates are typed.
    std::int32_t DateFormat = 0;
    bool FileSizeFilter = false;
    bool FileSizeFilterInverse = false;
    QString SizeMin = QStringLiteral("0");
    std::int32_t SizeMinUnit = 0;
    QString SizeMax = QStringLiteral("100");
    std::int32_t SizeMaxUnit = 3; // GB
    QString ArchivesSizeMax = QStringLiteral("100");
    std::int32_t ArchivesSizeMaxUnit = 2; // MB
    QString ArchivesFileSizeMax = QStringLiteral("10");
    std::int32_t ArchivesFileSizeMaxUnit = 2;
    bool SpeedVsAccuracy = true;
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

    bool operator==(const sSearchOptions&) const = default;
};

// The scan parameters and the criteria of search number searchId, each
// option carried in as its row of the option table says; a thread
// override of 0 means none. A number edit without a number raises
// EConvertError, a date that does not parse Exception; the records are then
// partly made.
void MakeScanRecords(const sSearchOptions& options, std::int32_t searchId, std::int32_t threadOverride,
                     sScanParams& params, sCriteria& criteria);
