// The rules of video frame sampling without media: the windows planned for a
// duration, the interval mode of stored frames and the gap rules.

#include "decode/VideoSampling.h"

#include <gtest/gtest.h>

#include "mediabase/CodecIds.h"

namespace {

TEST(PlanVideoSegments, WindowsByDurationWithTheDefaults)
{
    struct sCase
    {
        std::int32_t DurationMs;
        std::int32_t Start0, Length0, Start1, Length1;
        bool Long;
    };
    const sCase cases[] = {
        {60000, 0, 60000, 0, 0, false},
        {95000, 0, 95000, 0, 0, false},
        {100000, 5000, 95000, 0, 0, false},
        {120000, 25000, 95000, 0, 0, false},
        {120001, 25001, 95000, 0, 0, true},
        {140000, 30000, 95000, 0, 0, true},
        {200000, 75000, 95000, 0, 0, true},
        {494999, 305000, 95000, 0, 0, true},
        {495000, 305000, 95000, 400000, 95000, true},
        {525000, 305000, 95000, 400000, 95000, true},
        {600000, 305000, 95000, 475000, 95000, true},
        {3600000, 305000, 95000, 705000, 95000, true},
    };
    const sDecoderSettings defaults;
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.DurationMs);
        sVideoSegmentPlan plan;
        PlanVideoSegments(plan, c.DurationMs, defaults);
        EXPECT_EQ(plan.Segments[0].Index, 0);
        EXPECT_EQ(plan.Segments[0].StartMs, c.Start0);
        EXPECT_EQ(plan.Segments[0].LengthMs, c.Length0);
        EXPECT_EQ(plan.Segments[0].StepMs, 950);
        EXPECT_EQ(plan.Segments[1].Index, 1);
        EXPECT_EQ(plan.Segments[1].StartMs, c.Start1);
        EXPECT_EQ(plan.Segments[1].LengthMs, c.Length1);
        EXPECT_EQ(plan.LongVideo, c.Long);
    }

    // Settings that would overflow 32-bit sums plan without wrapping.
    sDecoderSettings huge;
    huge.S0NME = huge.S1NME = 2000000000;
    sVideoSegmentPlan plan;
    PlanVideoSegments(plan, 2100000000, huge);
    EXPECT_EQ(plan.Segments[0].StartMs, 2000000000);
    EXPECT_EQ(plan.Segments[1].StartMs, 705000);
}

TEST(PlanVideoSegments, FollowsTheDecoderSettings)
{
    sDecoderSettings s;
    s.S0ND = 10000;
    s.SPKF = 500;
    sVideoSegmentPlan plan;
    PlanVideoSegments(plan, 60000, s);
    EXPECT_EQ(plan.Segments[0].StartMs, 30000); // the margin, as the window fits twice
    EXPECT_EQ(plan.Segments[0].LengthMs, 10000);
    EXPECT_EQ(plan.Segments[0].StepMs, 500);
}

TVideoFrameList Keys(std::initializer_list<std::uint32_t> keys)
{
    TVideoFrameList list;
    for (std::uint32_t key : keys)
        list.emplace_back(key, sVideoFrameEntry{});
    return list;
}

TEST(GetFrameIntervalMode, MostFrequentIntervalAndThoseNearIt)
{
    struct sCase
    {
        const char* Name;
        TVideoFrameList List;
        std::int32_t Mode, Near;
    };
    const sCase cases[] = {
        {"regular", Keys({0, 5000, 10000, 15000, 20050}), 5000, 4},
        {"tie: the smaller", Keys({0, 3000, 6000, 8000, 10000}), 2000, 2},
        {"one entry", Keys({7000}), 0, 0},
        {"near within 100", Keys({0, 1000, 2000, 3100, 4101, 5000}), 1000, 4},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::int32_t mode = -7;
        std::int32_t near = -7;
        EXPECT_EQ(GetFrameIntervalMode(c.List, mode, &near), 0);
        EXPECT_EQ(mode, c.Mode);
        EXPECT_EQ(near, c.Near);
    }
    std::int32_t mode = -7;
    std::int32_t near = -7;
    EXPECT_EQ(GetFrameIntervalMode(TVideoFrameList(), mode, &near), 1);
    EXPECT_EQ(mode, -7) << "untouched";
    EXPECT_EQ(near, -7);
    EXPECT_EQ(GetFrameIntervalMode(Keys({0, 100}), mode, nullptr), 0);
    EXPECT_EQ(mode, 100);
}

TEST(FirstGapTargetMs, NextWholeSecondAtLeastHalfASecondOn)
{
    const std::pair<std::uint32_t, std::int64_t> cases[] = {
        {4300, 5000}, {4500, 5000}, {4501, 6000}, {4600, 6000}, {5000, 6000}, {0, 1000}, {999, 2000},
        {4294967295u, 4294968000}};
    for (const auto& [previous, target] : cases)
        EXPECT_EQ(FirstGapTargetMs(previous), target) << previous;
}

TEST(GetGapParams, ByCodecSizeModeAndAnalysis)
{
    struct sCase
    {
        const char* Name;
        std::int32_t Width, Height, Codec, Analysis, Mode;
        std::uint8_t NoMode;
        std::int32_t Tail, Edge, MinGap;
    };
    const sCase cases[] = {
        {"H264 1080p, mode", 1920, 1080, CodecId::H264, 0, 5000, 0, 3500, 45, 2500},
        {"MPEG4 VGA, no mode", 640, 480, CodecId::MPEG4, 0, 0, 1, 3000, 50, 8000},
        {"class 2 at 2.25 MP, no mode", 1500, 1500, CodecId::AV1, 0, -1, 1, 3500, 40, 8750},
        {"class 3 at 4K, mode", 3840, 2160, CodecId::HEVC, 0, 4000, 0, 4000, 35, 2500},
        {"class 3 huge, no mode", 4000, 3000, CodecId::VVC, 0, 0, 1, 4500, 30, 11000},
        {"class 1 (VP9) 1080p, no mode", 1920, 1080, CodecId::VP9, 0, 0, 1, 3000, 40, 8449},
        {"class 0 (VP8) huge, no mode", 4000, 3000, CodecId::VP8, 0, 0, 1, 3000, 40, 10000},
        {"analysis 1, mode", 1920, 1080, CodecId::H264, 1, 5000, 0, 2500, 40, 2500},
        {"analysis 1, no mode", 320, 240, CodecId::MPEG4, 1, 0, 1, 2500, 40, 5000},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.Name);
        sGapParams p;
        GetGapParams(p, c.Width, c.Height, c.Codec, c.Analysis, c.Mode);
        EXPECT_EQ(p.NoMode, c.NoMode);
        EXPECT_EQ(p.TailMarginMs, c.Tail);
        EXPECT_EQ(p.EdgePercent, c.Edge);
        EXPECT_EQ(p.MinGapMs, c.MinGap);
    }
}

} // namespace
