#include "common/FakeVideoItem.h"

#include "mediabase/BitmapEx.h"

namespace testutil {

namespace {

sFakeVideoItem& Fake(TScanItem* item)
{
    return *reinterpret_cast<sFakeVideoItem*>(item);
}

double MeanOf(TBitmapEx* bitmap)
{
    std::uint64_t sum = 0;
    std::uint64_t count = 0;
    const int bytes = bitmap->Width() * 3;
    for (int y = 0; y < bitmap->Height(); ++y) {
        const std::uint8_t* row = bitmap->ScanLine(y);
        for (int x = 0; row != nullptr && x < bytes; ++x)
            sum += row[x];
        count += std::uint64_t(bytes);
    }
    return count != 0 ? double(sum) / double(count) : 0;
}

} // namespace

sThumbnailWriters FakeVideoItemServices()
{
    sThumbnailWriters t;
    t.MakeThumbnail = [](TScanItem* item, TBitmapEx* bitmap, std::int32_t, std::int32_t, std::int32_t) {
        sFakeVideoItem& fake = Fake(item);
        ++fake.Thumbnails;
        fake.ThumbnailMean = MeanOf(bitmap);
        fake.ThumbnailWidth = bitmap->Width();
        fake.ThumbnailHeight = bitmap->Height();
        return 0;
    };
    t.MakeStripe = [](TScanItem* item, TBitmapEx* bitmap, std::int32_t stamp, std::int32_t) {
        sFakeVideoItem& fake = Fake(item);
        fake.StripeStamps.push_back(stamp);
        fake.StripeHeights.push_back(bitmap->Height());
        return 0;
    };
    t.ItemLogText = [](TScanItem* item) { return QStringLiteral("[Filename=\"") + Fake(item).Path + u'"'; };
    t.AnalysisPath = [](TScanItem* item, const std::atomic<bool>*) { return Fake(item).Path; };
    t.StripePath = [](TScanItem* item) { return Fake(item).StripeFolder; };
    t.FormatCode = [](TScanItem* item) { return Fake(item).FormatCode; };
    t.InsertVideoFrame = [](TScanItem* item, std::int32_t window, std::uint32_t ms, const sVideoFrameEntry& entry) {
        sFakeVideoItem& fake = Fake(item);
        sVideoFrameEntry stored = entry;
        if (fake.DropKeyFlags)
            stored.KeyFrame = 0;
        fake.Frames[window].emplace(ms, stored); // a present key is dropped
        if (++fake.Inserts == fake.StopAfter && fake.StopFlag != nullptr)
            *fake.StopFlag = true;
    };
    t.VideoFrames = [](TScanItem* item, std::int32_t window, TVideoFrameList& list) {
        const auto& frames = Fake(item).Frames[window];
        list.assign(frames.begin(), frames.end());
    };
    t.CountVideoFrameFlags = [](TScanItem* item, std::int32_t window) {
        std::int32_t sum = 0;
        for (const auto& [ms, entry] : Fake(item).Frames[window])
            sum += entry.KeyFrame;
        return sum;
    };
    t.AudioSubHashes = [](TScanItem* item) -> std::uint32_t* {
        sFakeVideoItem& fake = Fake(item);
        return fake.HasAudioWords ? fake.AudioWords : nullptr;
    };
    return t;
}

} // namespace testutil
