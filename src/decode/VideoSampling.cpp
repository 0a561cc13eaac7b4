#include "decode/VideoSampling.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "mediabase/CodecIds.h"

namespace {

std::int32_t Clamp32(std::int64_t value)
{
    return std::int32_t(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                 std::numeric_limits<std::int32_t>::max()));
}

// 0 older MPEG and VP8, 2 H.264 and AV1, 3 VC-1, HEVC and VVC, 1 the others.
int CodecClass(std::int32_t codecId)
{
    switch (codecId) {
    case CodecId::MPEG1VIDEO:
    case CodecId::MPEG2VIDEO:
    case CodecId::MPEG4:
    case CodecId::MSMPEG4V1:
    case CodecId::MSMPEG4V2:
    case CodecId::MSMPEG4V3:
    case CodecId::VP8:
        return 0;
    case CodecId::H264:
    case CodecId::AV1:
        return 2;
    case CodecId::VC1:
    case CodecId::HEVC:
    case CodecId::VVC:
        return 3;
    default:
        return 1;
    }
}

int SizeClass(std::int64_t pixels)
{
    if (pixels < 500000)
        return 0;
    if (pixels < 4000000)
        return 1;
    if (pixels < 10000000)
        return 2;
    return 3;
}

struct sTailEdge
{
    std::int32_t TailMarginMs;
    std::int32_t EdgePercent;
};

// By codec class, then size class.
constexpr sTailEdge kWithMode[4][4] = {
    {{3000, 50}, {3000, 50}, {3000, 50}, {3000, 50}},
    {{3000, 50}, {3000, 50}, {3000, 50}, {3000, 50}},
    {{3500, 45}, {3500, 45}, {4000, 40}, {4000, 40}},
    {{3500, 40}, {3500, 40}, {4000, 35}, {4500, 35}},
};
constexpr sTailEdge kWithoutMode[4][4] = {
    {{3000, 50}, {3000, 50}, {3000, 50}, {3000, 40}},
    {{3000, 40}, {3000, 40}, {3000, 40}, {3000, 35}},
    {{3500, 40}, {3500, 40}, {4000, 40}, {4000, 35}},
    {{3500, 35}, {3500, 35}, {4000, 35}, {4500, 30}},
};

// The narrowest gap filled without an interval mode, at 500000, 4000000 and
// 10000000 pixels; linear between, held outside.
constexpr double kGapPoints[3] = {500000.0, 4000000.0, 10000000.0};
constexpr double kMinGapWithoutMode[4][3] = {
    {8000, 9000, 10000},
    {8000, 9000, 10000},
    {8000, 9500, 11000},
    {8000, 10000, 11000},
};

std::int32_t Interpolate(const double (&y)[3], double x)
{
    if (x <= kGapPoints[0])
        return std::int32_t(y[0]);
    if (x >= kGapPoints[2])
        return std::int32_t(y[2]);
    const int i = x <= kGapPoints[1] ? 0 : 1;
    return std::int32_t(y[i] + (y[i + 1] - y[i]) * (x - kGapPoints[i]) / (kGapPoints[i + 1] - kGapPoints[i]));
}

} // namespace

void PlanVideoSegments(sVideoSegmentPlan& plan, std::int32_t durationMs, const sDecoderSettings& s)
{
    const std::int64_t d = durationMs;
    sVideoSegment& first = plan.Segments[0];
    first = sVideoSegment{0, 0, 0, s.SPKF};
    if (d <= s.S0ND) {
        first.LengthMs = durationMs;
    } else {
        first.LengthMs = s.S0ND;
        std::int64_t start = 0;
        if (d <= std::int64_t(s.S0ND) + s.S0NME)
            start = d - s.S0ND; // the window ends with the video
        else if (d <= std::int64_t(s.S0ND) + 2 * std::int64_t(s.S0NME))
            start = s.S0NME;
        else
            start = std::min(d - s.S0NME, std::int64_t(s.S0NE)) - s.S0ND;
        first.StartMs = Clamp32(start);
    }
    sVideoSegment& second = plan.Segments[1];
    second = sVideoSegment{1, 0, 0, s.SPKF};
    if (d >= std::int64_t(s.S1ND) + s.S0NE) {
        second.LengthMs = s.S1ND;
        if (d <= std::int64_t(s.S1ND) + s.S0NE + s.S1NME)
            second.StartMs = s.S0NE;
        else
            second.StartMs = Clamp32(std::min(d - s.S1NME, std::int64_t(s.S1NE)) - s.S1ND);
    }
    plan.LongVideo = d > kLongVideoMs;
}

std::int32_t GetFrameIntervalMode(const TVideoFrameList& list, std::int32_t& mode, std::int32_t* near)
{
    if (list.empty())
        return 1;
    std::vector<std::uint32_t> intervals;
    intervals.reserve(list.size());
    for (std::size_t i = 1; i < list.size(); ++i)
        intervals.push_back(list[i].first - list[i - 1].first);
    std::sort(intervals.begin(), intervals.end());
    // The longest run of equal intervals; the first (smallest) of equal runs stays.
    std::uint32_t best = 0;
    std::size_t bestRun = 0;
    for (std::size_t i = 0; i < intervals.size();) {
        std::size_t j = i;
        while (j < intervals.size() && intervals[j] == intervals[i])
            ++j;
        if (j - i > bestRun) {
            bestRun = j - i;
            best = intervals[i];
        }
        i = j;
    }
    mode = std::int32_t(best);
    if (near != nullptr) {
        std::int32_t count = 0;
        for (std::uint32_t d : intervals)
            if (std::llabs(std::int64_t(d) - std::int64_t(mode)) <= 100)
                ++count;
        *near = count;
    }
    return 0;
}

std::int64_t FirstGapTargetMs(std::uint32_t previousMs)
{
    std::int64_t target = (std::int64_t(previousMs) + 1000) / 1000 * 1000;
    if (target - previousMs < 500)
        target += 1000;
    return target;
}

void GetGapParams(sGapParams& params, std::int32_t width, std::int32_t height, std::int32_t codecId,
                  std::int32_t analysisMode, std::int32_t mode)
{
    const int codecClass = CodecClass(codecId);
    const std::int64_t pixels = std::int64_t(width) * std::int64_t(height);
    params.NoMode = mode <= 0 ? 1 : 0;
    if (analysisMode == 1) {
        params.TailMarginMs = 2500;
        params.EdgePercent = 40;
        params.MinGapMs = mode > 0 ? 2500 : 5000;
        return;
    }
    const sTailEdge& row = (mode > 0 ? kWithMode : kWithoutMode)[codecClass][SizeClass(pixels)];
    params.TailMarginMs = row.TailMarginMs;
    params.EdgePercent = row.EdgePercent;
    params.MinGapMs = mode > 0 ? 2500 : Interpolate(kMinGapWithoutMode[codecClass], double(pixels));
}
