// Photos tagged with an EXIF orientation hash as the picture they show. A
// picture is drawn here and saved as a JPEG; exiftool tags copies of it with
// the orientations that turn it (3, 5, 6, 7, 8) and ImageMagick turns or
// mirrors it into the copy that shows the same thing. Through the FFmpeg
// decoder, with the frame's orientation and rotation set as the still-image
// path sets them, each tagged copy then pairs with that copy at the strictest
// level but one, and with its unturned original only through the turned
// variants of the hash.

#include <algorithm>
#include <array>
#include <cstdint>

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "common/Exiftool.h"
#include "common/ImageFixtures.h"
#include "common/ImageMagick.h"
#include "decode/AVcodec.h"
#include "fingerprint/BitCount.h"
#include "fingerprint/ImageHash.h"
#include "fingerprint/LuminanceSampler.h"

namespace {

using Block = std::array<std::uint32_t, kImageHashWords>;

void Finish(TImageHash& hash, const TLuminanceSampler& sampler, Block& block)
{
    hash.ComputeHash(block.data());
    HistogramSignature(sampler.Histogram, block.data());
}

// The first picture of the file through the FFmpeg decoder: its frame's EXIF
// orientation becomes the decoder's rotation and orientation, and the grey
// grid is sampled at full size.
Block DecoderHash(const QString& path)
{
    Block block{};
    TImageHash hash(24);
    TLuminanceSampler sampler;
    sampler.ImageHash = &hash;
    TAVcodec decoder(true, nullptr, &sampler);
    decoder.FilePath = path;
    AVFormatContext* format = nullptr;
    EXPECT_EQ(decoder.OpenInput(&format), 0) << path.toStdString();
    if (format == nullptr)
        return block;
    const AVCodec* codec = nullptr;
    const int index =
        decoder.FindStreamInfo(format) >= 0 ? AV().av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0) : -1;
    AVCodecContext* context = index >= 0 && codec != nullptr ? AV().avcodec_alloc_context3(codec) : nullptr;
    AVPacket* packet = AV().av_packet_alloc();
    AVFrame* frame = AV().av_frame_alloc();
    bool hashed = false;
    if (context != nullptr && AV().avcodec_parameters_to_context(context, format->streams[index]->codecpar) >= 0 &&
        decoder.OpenCodec(context, codec, nullptr) == 0) {
        while (!hashed && decoder.ReadFrame(format, packet) >= 0) {
            if (packet->stream_index == index && decoder.Decode(context, frame, packet, true) == 0) {
                decoder.Rotation = std::int16_t(decoder.GetFrameOrientation(frame->metadata));
                decoder.Orientation = decoder.GetFrameExifOrientation(frame->metadata);
                hashed = !decoder.AVFrame2BMP(context, frame, eFrameKind::Image, AV_PIX_FMT_GRAY8, eFrameFlag::Hash,
                                              nullptr, nullptr, nullptr);
                AV().av_frame_unref(frame);
            }
            AV().av_packet_unref(packet);
        }
    }
    EXPECT_TRUE(hashed) << path.toStdString();
    AV().av_frame_free(&frame);
    AV().av_packet_free(&packet);
    AV().avcodec_free_context(&context);
    AV().avformat_close_input(&format);
    if (hashed)
        Finish(hash, sampler, block);
    return block;
}

int Distance(const Block& a, int firstA, const Block& b, int firstB)
{
    return int(BitCount32(a[std::size_t(firstA)] ^ b[std::size_t(firstB)]) +
               BitCount32(a[std::size_t(firstA + 1)] ^ b[std::size_t(firstB + 1)]));
}

// The smallest distance between either block's DCT hash (words 6-7) and one
// of the other's turned and mirrored hashes (words 10-19).
int NearestVariant(const Block& a, const Block& b)
{
    int best = 64;
    for (int v = 0; v < 5; ++v)
        best = std::min({best, Distance(a, 6, b, 10 + 2 * v), Distance(b, 6, a, 10 + 2 * v)});
    return best;
}

bool Pair(const Block& a, const Block& b, int level)
{
    const testutil::sImageLevel& l = testutil::kImageLevels[level];
    return CompareImageHashes(a.data(), b.data(), l.a, l.b, l.c, l.d);
}

class ExifOrientation : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (!IsAVcodecUsable()) {
            FreeRessources();
            ASSERT_FALSE(LoadRessources(QString()));
        }
    }
};

TEST_F(ExifOrientation, ATaggedPhotoHashesAsThePictureItShows)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Sides that the grid's 24 cells and the JPEG's blocks divide.
    const QString original = dir.filePath(QStringLiteral("original.jpg"));
    ASSERT_TRUE(testutil::PlasmaImage(480, 384, 4046u).save(original, "JPG", 95));

    struct sCase
    {
        int orientation;
        QStringList shown; // ImageMagick's operation that shows the same thing
        bool turnedVariant; // a turned variant of the hash pairs it with the original
    };
    const sCase cases[] = {
        {3, {QStringLiteral("-rotate"), QStringLiteral("180")}, true},
        {5, {QStringLiteral("-transpose")}, false},
        {6, {QStringLiteral("-rotate"), QStringLiteral("90")}, true},
        {7, {QStringLiteral("-transverse")}, false},
        {8, {QStringLiteral("-rotate"), QStringLiteral("270")}, true},
    };
    const Block unturned = DecoderHash(original);
    for (const sCase& c : cases) {
        SCOPED_TRACE("orientation " + std::to_string(c.orientation));
        const QString tagged = dir.filePath(QStringLiteral("tagged%1.jpg").arg(c.orientation));
        const QString shown = dir.filePath(QStringLiteral("shown%1.png").arg(c.orientation));
        ASSERT_TRUE(QFile::copy(original, tagged));
        const QString tagging = testutil::RunExiftool({QStringLiteral("-Orientation#=%1").arg(c.orientation)}, tagged);
        ASSERT_TRUE(tagging.isEmpty()) << tagging.toStdString();
        const QString turning = testutil::RunConvert(QStringList{original} + c.shown + QStringList{shown});
        ASSERT_TRUE(turning.isEmpty()) << turning.toStdString();

        const Block taggedHash = DecoderHash(tagged);
        const Block shownHash = DecoderHash(shown);
        EXPECT_TRUE(Pair(taggedHash, shownHash, 5))
            << "DCT distance to the copy that shows the same: " << Distance(taggedHash, 6, shownHash, 6)
            << ", to the unturned original: " << Distance(taggedHash, 6, unturned, 6);
        EXPECT_FALSE(Pair(taggedHash, unturned, 3));
        if (c.turnedVariant) {
            EXPECT_LE(NearestVariant(taggedHash, unturned), 2);
        }
    }
}

} // namespace
