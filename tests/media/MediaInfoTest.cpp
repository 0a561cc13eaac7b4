// The media-information record: its initial values and its picture.

#include <cstdint>
#include <memory>

#include <gtest/gtest.h>

#include <QString>

#include "media/MediaInfo.h"
#include "mediabase/BitmapEx.h"

namespace {

TEST(MediaInfo, DefaultRecord)
{
    const TMediaInfo info;
    EXPECT_EQ(info.Latitude, -32768.0f);
    EXPECT_EQ(info.Longitude, -32768.0f);
    EXPECT_EQ(info.Altitude, -32768);
    EXPECT_EQ(info.RotationAngle, 0x7FFF);
    for (std::uint64_t number : {std::uint64_t(info.Width), std::uint64_t(info.Height), std::uint64_t(info.BitDepth),
                                 std::uint64_t(info.Duration), std::uint64_t(info.Channels),
                                 std::uint64_t(info.SampleRate), std::uint64_t(info.ExposureNum),
                                 std::uint64_t(info.ExposureDen), std::uint64_t(info.ISO), std::uint64_t(info.Track),
                                 std::uint64_t(info.Year), std::uint64_t(info.Bitrate), std::uint64_t(info.FrameRate),
                                 std::uint64_t(info.Date.dwLowDateTime), std::uint64_t(info.Date.dwHighDateTime),
                                 std::uint64_t(info.Rating), std::uint64_t(info.Codec), std::uint64_t(info.FoundMask)})
        EXPECT_EQ(number, 0u);
    EXPECT_EQ(info.FNumber, 0.0);
    EXPECT_EQ(info.FocalLength, 0.0);
    for (const QString* text : {&info.CameraModel, &info.CameraSerial, &info.Title, &info.Album, &info.Artist,
                                &info.Genre, &info.Comment, &info.Keywords})
        EXPECT_TRUE(text->isEmpty());
    EXPECT_FALSE(info.Picture);
}

TEST(MediaInfo, TheRecordDeletesItsPicture)
{
    struct TCountedBitmap : TBitmapEx
    {
        explicit TCountedBitmap(int& deleted) : deleted_(deleted) {}
        ~TCountedBitmap() override { ++deleted_; }
        int& deleted_;
    };
    int deleted = 0;
    {
        TMediaInfo info;
        info.Picture = std::make_unique<TCountedBitmap>(deleted);
    }
    EXPECT_EQ(deleted, 1);
    {
        TMediaInfo info; // no picture: nothing more to delete
    }
    EXPECT_EQ(deleted, 1);
}

} // namespace
