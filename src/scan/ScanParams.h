#pragma once

// Everything about a search that is not a similarity criterion: its number,
// the worker-thread limit, the optional passes, how sources are walked and
// filtered, and a few display switches. The main window fills one record; the
// identification window and the search each keep a copy.

#include <cstdint>
#include <limits>

#include <QString>

struct sScanParams
{
    std::int32_t SearchId = 0;
    std::int32_t NumMaxThread = 0;
    bool IdentifySubGroupsSameContentFileX = false;
    bool IdentifySubGroupsSameContentImage = false;
    bool IdentifySubGroupsSameContentVideo = false;
    bool IdentifySubGroupsSameContentAudio = false;
    bool CompareDurationVideo = false;
    bool CompareDurationAudio = false;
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
    // 0 creation, 1 last access, any other value last write.
    std::int32_t ItemDateType = 2;
    std::int32_t ImageMargin100Value = 0;
    std::int32_t ImageMargin100Mode = 0;
    std::int32_t VideoAnalysisMode = 0;
    bool DuplicateFoldersFastMode = false;
    // Filter switches: 0 off, 1 on, -1 on and inverted.
    std::int8_t FilterFileName = 0;
    QString FileNameMasks = QStringLiteral("*.*"); // separated by '|'
    std::int8_t FilterPath = 0;
    QString PathMasks; // one per line
    bool PathWildcardsKeepTreeStruct = false;
    std::int8_t FilterFileDate = 0;
    std::uint16_t DateFrom = 0; // packed dates
    std::uint16_t DateTo = 0;
    std::int8_t FilterFileSize = 0;
    std::uint64_t SizeMin = 0;
    std::uint64_t SizeMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    std::uint64_t SlowSizeMin = 0;
    std::uint64_t SlowSizeMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    std::uint64_t ArchivesSizeMax = 0;
    std::uint64_t ArchivesFileSizeMax = 0;
    bool SpeedVsAccuracy = false;
    bool DisplayGroupsWith1Item = false;
    bool RegroupEmptyMetadata = false;

    bool operator==(const sScanParams&) const = default;
};

// The log text of the record; the short form stops after the sub-group and
// mode switches with the thread limit.
QString ScanParamsToText(const sScanParams& params, bool shortForm);
