#pragma once

// The records and rules of video frame sampling: which windows of a video are
// sampled, what one sampling run asks for, the facts of a video stream, and
// how wide gaps between stored frames are judged. TAVcodec::ProcessVideo runs
// them; the scan item's video key index plans the same windows.
//
// Thread-safety: plain functions and records; any thread.

#include <cstdint>
#include <limits>

#include "mediabase/DecoderSettings.h"
#include "mediabase/MediaItemServices.h"

// A video longer than this (ms) is visited by one seek per target.
constexpr std::int32_t kLongVideoMs = 120000;

// The facts of a video stream; the caller owns and zeroes the record.
struct TVideoStreamInfo
{
    std::int32_t FpsX1000 = 0;  // frames per second x 1000
    std::int32_t Width = 0;     // decoded width; the height when the video is turned a quarter
    std::int32_t Height = 0;
    std::int32_t Bitrate = 0;
    std::int32_t CodecId = 0;   // AVCodecID
    std::int32_t Reserved = 0;
    std::int64_t DurationMs = 0;
    std::int32_t AudioChannels = 0; // of the first audio stream; unchanged without one
    std::int32_t Rotation = 0;      // degrees, clockwise
};

// One sampling window; times count from the stream's start.
struct sVideoSegment
{
    std::int32_t Index = 0;
    std::int32_t StartMs = 0;
    std::int32_t LengthMs = 0; // 0: the window does not exist
    std::int32_t StepMs = 0;
};

struct sVideoSegmentPlan
{
    sVideoSegment Segments[2];
    bool LongVideo = false; // longer than kLongVideoMs
};

// One run of TAVcodec::ProcessVideoNext1. Times are in the video stream's
// time-base units ("units") unless named Ms.
struct sFrameRequest
{
    std::uint8_t SeekEachFrame = 0; // 1: seek to every target; 0: seek once, then decode on
    std::int64_t Start = 0;         // first target, the stream's start time included
    std::int64_t End = std::numeric_limits<std::int64_t>::max(); // the run ends when the next target passes it
    std::int64_t Step = 0;          // between targets
    std::int64_t FirstTargetMs = -1; // after the first hashed frame the next target is this time; -1 none
    std::int64_t ThumbFrom = std::numeric_limits<std::int64_t>::max(); // earliest thumbnail frame
    std::uint8_t Completion = 0;     // copied into the Added flag of stored entries
    std::int32_t MinHashDistance = 0; // a frame whose hash differs by more bits than this is stored
    std::int32_t MaxKeepGapMs = 0;    // a frame this long after the last stored one is stored anyway
    std::uint8_t StepFromFrame = 0;   // 1: a frame at or past the target counts the next target from it
    std::int32_t FrameLimit = 0;      // the run ends after this many hashed frames; 0 no limit
};

// How gaps between stored frames are filled.
struct sGapParams
{
    std::uint8_t NoMode = 0;        // 1 when no interval mode was given
    std::int32_t TailMarginMs = 0;  // added frames keep this far (or SPRS) before the next stored one
    std::int32_t EdgePercent = 0;   // only gaps starting in the first or last percent of the span are filled
    std::int32_t MinGapMs = 0;      // narrower gaps are not filled
};

// The one or two windows of a video of durationMs, by the decoders' settings
// given.
void PlanVideoSegments(sVideoSegmentPlan& plan, std::int32_t durationMs, const sDecoderSettings& settings);

// The most frequent interval (ms) between consecutive keys of the list (on
// equal counts the smaller), and in near the number of intervals within 100
// ms of it. 1 for an empty list (outputs untouched), else 0; a single entry
// gives mode 0 and near 0.
std::int32_t GetFrameIntervalMode(const TVideoFrameList& list, std::int32_t& mode, std::int32_t* near);

// The first target (ms) of a run filling the gap after a stored frame at
// previousMs: the next whole second, at least 500 ms after it.
std::int64_t FirstGapTargetMs(std::uint32_t previousMs);

// The gap rules for a stream of width x height of the codec, by the analysis
// mode and the interval mode (<= 0: none).
void GetGapParams(sGapParams& params, std::int32_t width, std::int32_t height, std::int32_t codecId,
                  std::int32_t analysisMode, std::int32_t mode);
