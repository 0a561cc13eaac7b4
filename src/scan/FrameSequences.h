#pragma once

// The frame-sequence comparison of two videos: the most likely time offset
// between them, found from the frame hashes unique within a sampling series,
// then the frames of both paired at that offset in the video pool's
// timestamp table and the pairing judged by the factors of the search's
// level.
//
// Thread-safety: one comparison at a time per table; the items' holders are
// only read.

#include <cstdint>
#include <vector>

#include "scan/ItemSubHashes.h"

class TScanContext;
class TScanItem;
struct sDecoderSettings;

// The factors of the video comparison at one sensitivity level.
struct sSensibilityVideo
{
    std::uint32_t uiHashMask;   // laid on the hashes the offset is found from
    std::uint32_t uiKeyMask;    // laid on the hashes of the candidate keys
    std::int32_t iMaxHamming;   // most bits two paired frames may differ by
    float fSizeRatioMin;        // smaller size / larger size; 0: no size test
    float fDurationRatioMin;    // shorter duration / longer duration
    float fSpanRatio;           // share of the window the paired frames span
    float fInnerSpanRatio;      // share of the window the inner pairs span
    float fMatchesPerMinute;    // paired frames per minute of window
    float fMeanHamming;         // mean distance of the pairs that counts as good
    std::int32_t iMaxOffset;    // largest time offset between the videos, ms
};

// Indexed by the criteria's sensitivity, 0 to 6.
extern const sSensibilityVideo kSensibilityVideo[7];

// Returned for an offset that was not found.
constexpr std::int32_t kNoOffset = 2147483647;

struct sTimestampEntry
{
    std::int32_t time;     // on the probe's time line, ms
    std::int32_t distance; // bits the paired frames differ by
};

// The video pool's table of paired frames, filled anew by every pass, with
// the scratch of the offset search and of merged frame maps kept between
// comparisons so that a comparison allocates nothing once they have grown.
struct sTimestampTable
{
    // Capacity 2 x max(S0ND, S1ND) / SPRS, SPRS taken as at least 1, and at
    // least one entry. scan (may be null) receives the log entries.
    sTimestampTable(const TScanContext* scan, const sSensibilityVideo& level, const sDecoderSettings& settings);

    std::int32_t capacity = 1;
    std::int32_t count = 0;
    std::vector<sTimestampEntry> entries;
    const TScanContext* scan = nullptr;
    sSensibilityVideo level;
    std::int32_t span = 0; // T of the last pass, ms

    std::vector<std::int32_t> offsets;
    TVideoSubHashes::TFrames merged[2];
};

// The median of the offsets (sorted in place), kNoOffset for none; score is
// the table score of how many lie within tolerance of it, scaled by the
// factor of the refinement step (0 to 3) and truncated.
std::int32_t OffsetStatistics(std::vector<std::int32_t>& offsets, std::int32_t& score, std::int32_t tolerance,
                              std::int32_t step);

// The offset in ms of B against A (a frame's time in B minus its time in A),
// or kNoOffset; score 0 to 100. series: -1 both series, else 0 or 1.
std::int32_t FindBestOffset(sTimestampTable& table, const TScanItem* a, const TScanItem* b, std::int32_t level,
                            std::int32_t& score, std::int32_t series);

// Adds {t, distance} unless the table is full (a Warning in the log) or the
// partner's time tL lies more than maxDeviation (-1: any) from t + o.
bool AddTimestamp(sTimestampTable& table, std::int32_t t, std::int32_t tL, std::int32_t o, std::int32_t distance,
                  std::int32_t maxDeviation);

// Whether the table's pairs, over the window [wStart, wEnd] of the probe,
// are enough by the level's four ratios.
bool IsMatchingSequence(const sTimestampTable& table, const TScanItem* probe, const TScanItem* partner,
                        std::int32_t wStart, std::int32_t wEnd);

// What the offset scores of series 0 and 1 decide in two-series mode: not
// similar, a new search over both series, both offsets kept, or the offset
// of series 0 (or 1) used for both.
enum class eSeriesOffsets { NotSimilar, Combined, Both, FromSeries0, FromSeries1 };
eSeriesOffsets ChooseSeriesOffsets(std::int32_t c0, std::int32_t c1);

// Whether A and B are similar videos at the level (the criteria's
// sensitivity); both items need their video holder indexed with its plan.
bool CompareFrameSequences(sTimestampTable& table, const TScanItem* a, const TScanItem* b, std::int32_t level);
