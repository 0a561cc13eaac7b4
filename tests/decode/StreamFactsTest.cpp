// The stream facts of videos and sounds read through the FFmpeg table, and
// the media information the property items give from them, over files the
// ffmpeg command makes.

#include "decode/StreamFacts.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include "common/FfmpegMedia.h"
#include "common/FixedPerceivedTypes.h"
#include "common/TestUtil.h"
#include "decode/AVcodec.h"
#include "media/IdCards.h"
#include "media/MediaInfo.h"

namespace {

using namespace testutil;

class StreamFacts : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        dir_ = new QTemporaryDir();
        clip_ = dir_->filePath(QStringLiteral("clip.mp4"));
        song_ = dir_->filePath(QStringLiteral("song.mp3"));
        error_ = MakeRotatedClip(clip_);
        if (error_.isEmpty())
            error_ = MakeTaggedMp3(song_);
        cards_ = new TIdCardsExt(sDarkExtLists{}, TFixedPerceivedTypes());
    }
    static void TearDownTestSuite()
    {
        delete cards_;
        delete dir_;
    }
    void SetUp() override
    {
        ASSERT_TRUE(error_.isEmpty()) << error_.toStdString();
        ASSERT_FALSE(LoadRessources(QString())) << "the system's FFmpeg libraries do not load";
        savedReader_ = SetStreamFactsReader(&ReadStreamFacts);
    }
    void TearDown() override
    {
        SetStreamFactsReader(savedReader_);
        FreeRessources();
    }

    static QTemporaryDir* dir_;
    static QString clip_, song_, error_;
    static TIdCardsExt* cards_;

private:
    TStreamFactsReader savedReader_ = nullptr;
};

QTemporaryDir* StreamFacts::dir_ = nullptr;
QString StreamFacts::clip_;
QString StreamFacts::song_;
QString StreamFacts::error_;
TIdCardsExt* StreamFacts::cards_ = nullptr;

TEST_F(StreamFacts, AClipThroughThePropertyItem)
{
    // The scan item's and the results grid's requests for a video, and the
    // stream facts besides; the own readers do not read videos.
    TMediaInfo info(TMediaInfo::InitFromFile, clip_,
                    0x10004700 | 0x404100 | miVideoSize | miVideoBitrate | miDuration | miChannels | miSampleRate, true,
                    cards_);
    EXPECT_EQ(info.Width, 320u);
    EXPECT_EQ(info.Height, 240u);
    EXPECT_EQ(info.RotationAngle, 90);
    EXPECT_EQ(info.FrameRate, 25'000);
    EXPECT_GT(info.Bitrate, 0u);
    EXPECT_NEAR(double(info.Duration), 1000.0, 30.0);
    EXPECT_EQ(info.Channels, 1u);
    EXPECT_EQ(info.SampleRate, 44'100u);
    EXPECT_EQ(info.Title, QStringLiteral("Trip"));
    EXPECT_FLOAT_EQ(info.Latitude, 48.8583f);
    EXPECT_FLOAT_EQ(info.Longitude, 2.2945f);
    EXPECT_EQ(info.Altitude, -32768);
    // No camera model or serial number in this clip.
    EXPECT_EQ(info.FoundMask, std::uint32_t(miGpsPosition | miTitle | miVideoOrientation | miFrameRate | miVideoSize |
                                            miVideoBitrate | miDuration | miChannels | miSampleRate));
}

TEST_F(StreamFacts, AnMp3ThroughThePropertyItem)
{
    // Own readers not allowed: the property item answers, and the cover is no video.
    TMediaInfo info(TMediaInfo::InitFromFile, song_,
                    0x80FC000 | miAudioBitrate | miChannels | miSampleRate | miDuration | miVideoSize, false,
                    cards_);
    EXPECT_EQ(info.Title, QStringLiteral("Song"));
    EXPECT_EQ(info.Artist, QStringLiteral("Singer"));
    EXPECT_EQ(info.Album, QStringLiteral("Record"));
    EXPECT_EQ(info.Genre, QStringLiteral("Jazz"));
    EXPECT_EQ(info.Track, 5);
    EXPECT_EQ(info.Year, 2021);
    EXPECT_EQ(info.Bitrate, 128'000u);
    EXPECT_EQ(info.Channels, 1u);
    EXPECT_EQ(info.SampleRate, 44'100u);
    EXPECT_NEAR(double(info.Duration), 1000.0, 60.0);
    EXPECT_EQ(info.Width, 0u);
    EXPECT_EQ(info.FoundMask, std::uint32_t(miTitle | miArtist | miAlbum | miGenre | miTrack | miYear | miAudioBitrate |
                                            miChannels | miSampleRate | miDuration));
    // The own tag readers give the same tags without asking FFmpeg.
    SetStreamFactsReader(nullptr);
    TMediaInfo own(TMediaInfo::InitFromFile, song_, 0x80FC000, true, cards_);
    EXPECT_EQ(own.Title, QStringLiteral("Song"));
    EXPECT_EQ(own.Track, 5);
}

TEST_F(StreamFacts, DamagedAndForeignFilesAndMissingLibraries)
{
    QFile file(clip_);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray clip = file.readAll();
    QByteArray flipped = clip;
    for (int i = 0; i < 64 && i < flipped.size(); ++i)
        flipped[i] = char(~flipped[i]);
    const std::pair<const char*, QByteArray> files[] = {
        {"empty.mp4", QByteArray()},
        {"cut.mp4", clip.left(clip.size() / 3)},
        {"flipped.mp4", flipped},
        {"noise.mp4", PseudoRandomBytes(4096, 7)},
    };
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        const QString path = WriteFile(*dir_, QString::fromLatin1(name), bytes);
        sStreamFacts facts;
        ReadStreamFacts(path, facts); // a result either way, and no crash
        TMediaInfo info(TMediaInfo::InitFromFile, path, 0x10004700 | 0x404100 | miVideoSize, true, cards_);
        EXPECT_EQ(info.FoundMask & ~std::uint32_t(miVideoSize | miVideoOrientation | miFrameRate | miDuration |
                                                  miVideoBitrate | miTitle | miGpsPosition),
                  0u);
    }
    sStreamFacts facts;
    EXPECT_FALSE(ReadStreamFacts(dir_->filePath(QStringLiteral("missing.mp4")), facts));
    EXPECT_FALSE(ReadStreamFacts(QString(), facts));
    FreeRessources();
    EXPECT_FALSE(ReadStreamFacts(clip_, facts));
    TMediaInfo info(TMediaInfo::InitFromFile, clip_, 0x10004700 | miVideoSize, true, cards_);
    EXPECT_EQ(info.FoundMask, 0u);
}

} // namespace
