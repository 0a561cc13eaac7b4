// Still pictures through the system's FFmpeg, on pictures made at run time by
// the ffmpeg command, exiftool and ImageMagick: the facts, the sizes each mode
// delivers, where the rotation comes from, the image limits, the failures the
// decoder reports, and damaged pictures. The scan item is a fake reached
// through the item operations' table.

#include "decode/AVcodec.h"

#include <algorithm>
#include <cfloat>
#include <functional>

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include "common/AVTestLib.h"
#include "common/Exiftool.h"
#include "common/FakeVideoItem.h"
#include "common/FfmpegMedia.h"
#include "common/ImageMagick.h"
#include "common/LogCapture.h"
#include "common/MediaFolder.h"
#include "common/StandardErrorCapture.h"
#include "fingerprint/ImageHash.h"
#include "fingerprint/LuminanceSampler.h"
#include "media/MediaInfo.h"
#include "mediabase/BitmapEx.h"
#include "mediabase/FileFormatCode.h"

namespace {

using testutil::sFakeVideoItem;

QStringList Lavfi(const QString& source)
{
    return {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), source, QStringLiteral("-frames:v"),
            QStringLiteral("1")};
}

// name: "<w>x<h>.png" (a test pattern of that size), "oriented.jpg" and
// "oriented.tif" (EXIF orientation 6), "audiofirst.mkv" (a sound stream, then
// a picture stream), "darkfirst.gif" (black, then white frames), "sound.wav",
// "photo.<ext>" (320 x 240 in that format; PSD by ImageMagick).
QString MakePicture(const QString& name, const QString& path)
{
    const QString stem = name.section(u'.', 0, 0);
    const QString extension = name.section(u'.', -1);
    if (extension == QLatin1String("png") && stem.contains(u'x')) {
        // Large ones plain grey, which is quick to make.
        if (stem.section(u'x', 0, 0).toLongLong() * stem.section(u'x', 1).toLongLong() > 20000000)
            return testutil::RunFfmpeg(Lavfi(QStringLiteral("color=c=gray:size=") + stem)
                                       << QStringLiteral("-pix_fmt") << QStringLiteral("gray") << path);
        return testutil::RunFfmpeg(Lavfi(QStringLiteral("testsrc=size=") + stem) << path);
    }
    if (stem == QLatin1String("oriented")) {
        QString error = testutil::RunFfmpeg(Lavfi(QStringLiteral("testsrc2=size=320x240")) << path);
        return error.isEmpty() ? testutil::RunExiftool({QStringLiteral("-Orientation#=6")}, path) : error;
    }
    if (name == QLatin1String("audiofirst.mkv"))
        return testutil::RunFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                    QStringLiteral("sine=sample_rate=8000:duration=2"), QStringLiteral("-f"),
                                    QStringLiteral("lavfi"), QStringLiteral("-i"),
                                    QStringLiteral("testsrc2=size=320x240:rate=1:duration=1"), QStringLiteral("-map"),
                                    QStringLiteral("0:a"), QStringLiteral("-map"), QStringLiteral("1:v"),
                                    QStringLiteral("-c:v"), QStringLiteral("png"), path});
    if (name == QLatin1String("darkfirst.gif"))
        return testutil::RunFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                    QStringLiteral("color=c=black:size=64x64:rate=5:duration=1,"
                                                   "drawbox=color=white:t=fill:enable='gte(t,0.2)'"),
                                    path});
    if (name == QLatin1String("sound.wav"))
        return testutil::RunFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                    QStringLiteral("sine=sample_rate=8000:duration=1"), path});
    if (stem == QLatin1String("photo")) {
        if (extension == QLatin1String("psd"))
            return testutil::RunConvert({QStringLiteral("-size"), QStringLiteral("320x240"), QStringLiteral("plasma:fractal"),
                               path});
        QStringList args = Lavfi(QStringLiteral("testsrc2=size=320x240"));
        if (extension == QLatin1String("avif"))
            args << QStringLiteral("-c:v") << QStringLiteral("libaom-av1") << QStringLiteral("-still-picture")
                 << QStringLiteral("1");
        return testutil::RunFfmpeg(args << path);
    }
    return QStringLiteral("no such file");
}

testutil::TMediaFolder& Pictures()
{
    static testutil::TMediaFolder folder(&MakePicture);
    return folder;
}

// Fakes of FFmpeg calls, each calling the real one it replaces.
sAVFunctions gReal;
int gOpens = 0;
int gReads = 0;
int CountingOpen(AVCodecContext* context, const AVCodec* codec, AVDictionary** options)
{
    ++gOpens;
    return gReal.avcodec_open2(context, codec, options);
}
int CountingRead(AVFormatContext* s, AVPacket* packet)
{
    ++gReads;
    return gReal.av_read_frame(s, packet);
}

enum eMode { Facts, Hash, Thumbnail, Picture };

class ProcessImageTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(testutil::LoadSystemFfmpeg()); }
    void SetUp() override
    {
        SetThumbnailWriters(testutil::FakeVideoItemServices());
        gReal = AV();
        gOpens = 0;
        gReads = 0;
        sampler_.ImageHash = &hash_;
    }
    void TearDown() override
    {
        AV() = gReal;
        SetThumbnailWriters(sThumbnailWriters());
        SetThumbnailScreenSize(1920, 1080);
        delete[] picture_.Data;
    }

    std::int32_t Run(const QString& path, eMode mode, TMediaInfo* info, std::uint16_t format = 0)
    {
        item_ = sFakeVideoItem();
        item_.Path = path;
        item_.FormatCode = format;
        delete[] picture_.Data;
        picture_ = sBmpBuffer();
        return decoder_.ProcessImage(item_.Item(), mode == Thumbnail, mode == Hash, info,
                                     mode == Picture ? &picture_ : nullptr);
    }
    std::int32_t RunNamed(const char* name, eMode mode, TMediaInfo* info, std::uint16_t format = 0)
    {
        return Run(Pictures().Path(QString::fromLatin1(name)), mode, info, format);
    }

    TImageHash hash_{24};
    TLuminanceSampler sampler_;
    TAVcodec decoder_{false, nullptr, &sampler_};
    sFakeVideoItem item_;
    sBmpBuffer picture_;
};

TEST_F(ProcessImageTest, FactsOpenNoDecoder)
{
    AV().avcodec_open2 = &CountingOpen;
    TMediaInfo info;
    EXPECT_EQ(RunNamed("400x300.png", Facts, &info), 0);
    EXPECT_EQ(info.Width, 400u);
    EXPECT_EQ(info.Height, 300u);
    EXPECT_EQ(info.BitDepth, 24u);
    EXPECT_EQ(info.Codec, AV_CODEC_ID_PNG);
    EXPECT_EQ(info.RotationAngle, TMediaInfo().RotationAngle) << "a PNG's rotation is known only once decoded";
    EXPECT_EQ(info.FoundMask, 0u);
    EXPECT_EQ(gOpens, 0);

    // A codec that cannot decode: the facts are still given.
    AV().avcodec_open2 = [](AVCodecContext*, const AVCodec*, AVDictionary**) { return AVERROR(ENOSYS); };
    TMediaInfo again;
    EXPECT_EQ(RunNamed("400x300.png", Facts, &again), 0);
    EXPECT_EQ(again.Width, 400u);
    testutil::TLogCapture log;
    EXPECT_EQ(RunNamed("400x300.png", Hash, nullptr), 3);
    EXPECT_EQ(log.DescriptionsOf(QStringLiteral("AVcodec")), std::vector<QString>{QStringLiteral("AVcodec: failed!")});
}

// What each mode delivers: the grid's picture, the thumbnail, the viewer's BMP.
// Only the hash takes a large picture square.
TEST_F(ProcessImageTest, SizesByMode)
{
    struct sCase
    {
        const char* name;
        eMode mode;
        int screen; // screen width
        int width, height;
    };
    const sCase cases[] = {
        {"1200x1100.png", Hash, 1920, 1008, 1008},
        {"1008x1008.png", Hash, 1920, 1008, 1008},
        {"4000x1000.png", Hash, 1920, 4000, 1000},
        {"300x200.png", Hash, 1920, 300, 200},
        {"3000x2001.png", Thumbnail, 1366, 2014, 1344},
        {"1000x3000.png", Thumbnail, 1366, 1000, 3000},
        {"3000x1500.png", Thumbnail, 1920, 3000, 1500},
        // The viewer's picture fits within 1008 x 1008 with its proportions.
        {"1200x1100.png", Picture, 1920, 1008, 924},
        {"4000x1000.png", Picture, 1920, 1008, 252},
        {"1000x3000.png", Picture, 1920, 336, 1008},
        {"1008x1008.png", Picture, 1920, 1008, 1008},
        {"300x200.png", Picture, 1920, 300, 200},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " mode " + std::to_string(c.mode));
        SetThumbnailScreenSize(c.screen, 768);
        sampler_.Width = sampler_.Height = 0;
        ASSERT_EQ(RunNamed(c.name, c.mode, nullptr), 0);
        const int source = QString::fromLatin1(c.name).section(u'x', 0, 0).toInt();
        switch (c.mode) {
        case Hash:
            EXPECT_EQ(sampler_.BitsPerPixel, 8);
            EXPECT_EQ(sampler_.Width, c.width);
            EXPECT_EQ(sampler_.Height, c.height);
            EXPECT_EQ(sampler_.SourceWidth, source);
            EXPECT_EQ(item_.Thumbnails, 0);
            break;
        case Thumbnail:
            EXPECT_EQ(item_.Thumbnails, 1);
            EXPECT_EQ(item_.ThumbnailWidth, c.width);
            EXPECT_EQ(item_.ThumbnailHeight, c.height);
            break;
        default: {
            TBitmapEx bitmap;
            ASSERT_EQ(bitmap.LoadBmpFromMemory(picture_.Data, std::uint64_t(picture_.Size)), 0x1003);
            EXPECT_EQ(bitmap.Width(), c.width);
            EXPECT_EQ(bitmap.Height(), c.height);
            EXPECT_EQ(bitmap.PixelFormat(), pf24bit);
            EXPECT_EQ(picture_.Width, source) << "the decoded size";
            EXPECT_EQ(item_.Thumbnails, 0);
            break;
        }
        }
    }
    EXPECT_EQ(ImageThumbnailSide(), 1920);
    SetThumbnailScreenSize(1366, 768);
    EXPECT_EQ(ImageThumbnailSide(), 1344);
}

// A TIFF card takes the EXIF angle before anything is opened, in every mode;
// other pictures the decoded frame's orientation, in decoding modes only.
TEST_F(ProcessImageTest, RotationBySource)
{
    struct sCase
    {
        const char* name;
        std::uint16_t format;
        eMode mode;
        std::int32_t angle;
    };
    const std::int32_t unknown = TMediaInfo().RotationAngle;
    const sCase cases[] = {
        {"oriented.tif", ffTIFF, Facts, 270},  {"oriented.tif", ffTIFF, Hash, 270},
        {"oriented.tif", 0, Facts, unknown},   {"oriented.jpg", ffJPEG, Facts, unknown},
        {"oriented.jpg", ffJPEG, Hash, 270},   {"oriented.jpg", ffJPEG, Picture, 270},
        {"400x300.png", ffPNG, Hash, 0},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " mode " + std::to_string(c.mode));
        TMediaInfo info;
        ASSERT_EQ(RunNamed(c.name, c.mode, &info, c.format), 0);
        EXPECT_EQ(info.RotationAngle, c.angle);
    }

    // The grid holds the JPEG as it is shown: the top of the picture, on its
    // left side in the file, comes first.
    const QString path = Pictures().Path(QStringLiteral("oriented.jpg"));
    QTemporaryDir dir;
    const QString plain = dir.filePath(QStringLiteral("plain.jpg"));
    ASSERT_TRUE(QFile::copy(path, plain));
    ASSERT_EQ(testutil::RunExiftool({QStringLiteral("-Orientation#=1")}, plain), QString());
    ASSERT_EQ(Run(plain, Hash, nullptr), 0);
    const std::int32_t topLeft = hash_.grid[0][0];
    const std::int32_t topRight = hash_.grid[0][23];
    ASSERT_EQ(Run(path, Hash, nullptr), 0);
    EXPECT_EQ(hash_.grid[0][23], topLeft);
    EXPECT_EQ(hash_.grid[23][23], topRight);
}

TEST_F(ProcessImageTest, ImageLimits)
{
    struct sCase
    {
        const char* name;
        std::int32_t sizeMin;
        std::int32_t resolutionMax;
        bool refused;
    };
    const sCase cases[] = {
        {"23x100.png", 8, 50000000, true},   {"100x23.png", 8, 50000000, true},
        {"24x24.png", 8, 50000000, false},   {"100x100.png", 200, 50000000, true},
        {"400x300.png", 8, 120000, false},   {"401x300.png", 8, 120000, true},
        {"8000x7000.png", 8, 50000000, true},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        sDecoderSettings settings;
        settings.ImageSizeMin = c.sizeMin;
        settings.ImageResolutionMax = c.resolutionMax;
        decoder_.Settings = settings;
        testutil::TLogCapture log(3);
        TMediaInfo info;
        const QString name = QString::fromLatin1(c.name);
        EXPECT_EQ(RunNamed(c.name, Facts, &info), c.refused ? 3 : 0);
        EXPECT_EQ(info.Width, name.section(u'x', 0, 0).toUInt()) << "the facts stay";
        EXPECT_EQ(info.Codec, AV_CODEC_ID_PNG);
        const auto entries = log.EntriesOf(QStringLiteral("AVcodec"));
        ASSERT_EQ(entries.size(), c.refused ? 1u : 0u);
        if (c.refused) {
            EXPECT_EQ(entries[0].first.description, QStringLiteral("AVcodec: Bad image dimension!"));
            EXPECT_EQ(entries[0].first.level, QStringLiteral("Verbose"));
            EXPECT_TRUE(entries[0].second.contains(u' ' + name.section(u'.', 0, 0)))
                << entries[0].second.toStdString();
        }
    }
}

TEST(ImageLimitsTest, SmallAndLarge)
{
    EXPECT_FALSE(IsImageTooSmall(24, 24, 8));
    EXPECT_TRUE(IsImageTooSmall(23, 1000, 8));
    EXPECT_TRUE(IsImageTooSmall(1000, 23, 0));
    EXPECT_TRUE(IsImageTooSmall(100, 100, 200));
    EXPECT_TRUE(IsImageTooSmall(-5, 100, 8));
    EXPECT_FALSE(IsImageTooLarge(10000, 5000, 50000000));
    EXPECT_TRUE(IsImageTooLarge(10001, 5000, 50000000));
    // 2.5e9 pixels: a 32-bit product would call it small.
    EXPECT_TRUE(IsImageTooLarge(50000, 50000, 50000000));
    EXPECT_TRUE(IsImageTooLarge(65536, 65536, 50000000));
}

TEST_F(ProcessImageTest, PictureAfterASoundStream)
{
    AV().av_read_frame = &CountingRead;
    TMediaInfo info;
    ASSERT_EQ(RunNamed("audiofirst.mkv", Hash, &info), 0);
    EXPECT_EQ(info.Width, 320u);
    EXPECT_EQ(info.Codec, AV_CODEC_ID_PNG);
    EXPECT_EQ(sampler_.Width, 320);
    EXPECT_GT(gReads, 1) << "the sound's packets come first and are passed over";
}

TEST_F(ProcessImageTest, AnimatedGifGivesItsFirstFrame)
{
    AV().av_read_frame = &CountingRead;
    ASSERT_EQ(RunNamed("darkfirst.gif", Picture, nullptr), 0);
    EXPECT_EQ(gReads, 1);
    TBitmapEx bitmap;
    ASSERT_EQ(bitmap.LoadBmpFromMemory(picture_.Data, std::uint64_t(picture_.Size)), 0x1003);
    const QImage image = bitmap.ToImage();
    EXPECT_LT(qGray(image.pixel(32, 32)), 40) << "the black first frame, not the white ones after it";
}

// Formats that only FFmpeg reads among the program's decoders.
TEST_F(ProcessImageTest, FormatsFFmpegReads)
{
    const std::pair<const char*, AVCodecID> formats[] = {
        {"photo.psd", AV_CODEC_ID_PSD},   {"photo.jp2", AV_CODEC_ID_JPEG2000}, {"photo.jxl", AV_CODEC_ID_JPEGXL},
        {"photo.webp", AV_CODEC_ID_WEBP}, {"photo.avif", AV_CODEC_ID_AV1},     {"photo.tga", AV_CODEC_ID_TARGA},
        {"photo.ppm", AV_CODEC_ID_PPM},   {"photo.qoi", AV_CODEC_ID_QOI},      {"photo.tif", AV_CODEC_ID_TIFF},
        {"photo.gif", AV_CODEC_ID_GIF},   {"photo.bmp", AV_CODEC_ID_BMP},
    };
    for (const auto& [name, codec] : formats) {
        SCOPED_TRACE(name);
        TMediaInfo info;
        ASSERT_EQ(RunNamed(name, Hash, &info), 0);
        EXPECT_EQ(info.Codec, codec);
        EXPECT_EQ(info.Width, 320u);
        EXPECT_EQ(info.Height, 240u);
        EXPECT_GT(info.BitDepth, 0u);
        EXPECT_EQ(sampler_.Width, 320);
        EXPECT_EQ(RunNamed(name, Picture, nullptr), 0);
        EXPECT_GT(picture_.Size, 320 * 240 * 3);
    }
}

// Fakes for the failure table.
int ZeroWidth(AVCodecContext* context, const AVCodecParameters* parameters)
{
    const int r = gReal.avcodec_parameters_to_context(context, parameters);
    context->width = 0;
    return r;
}
int NoPixelFormat(AVCodecContext* context, const AVCodecParameters* parameters)
{
    const int r = gReal.avcodec_parameters_to_context(context, parameters);
    context->pix_fmt = AV_PIX_FMT_NONE;
    return r;
}

// FFmpeg's own complaints about a file that is no picture go to the
// program's log at their level, never to standard error.
TEST_F(ProcessImageTest, FfmpegsOwnMessagesGoToTheLog)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("not-a-picture.jpg"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, 'x'));
    }
    testutil::TLogCapture log(3);
    testutil::TStandardErrorCapture errors;
    TMediaInfo info;
    EXPECT_NE(Run(path, Picture, &info), 0);
    const QString written = errors.Text();
    EXPECT_TRUE(written.isEmpty()) << written.toStdString();
    const auto entries = log.EntriesOf(QStringLiteral("FFmpeg"));
    ASSERT_FALSE(entries.empty());
    for (const auto& [entry, text] : entries) {
        EXPECT_FALSE(entry.description.isEmpty());
        EXPECT_FALSE(entry.description.endsWith(u'\n'));
    }
    // The worst of them is an error, as FFmpeg rated it.
    EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [](const auto& e) {
        return e.first.level == QLatin1String("Error");
    })) << entries.front().second.toStdString();
}

TEST_F(ProcessImageTest, FailuresAreLogged)
{
    struct sCase
    {
        const char* name;
        const char* file; // "": none; "long": a path of 5000 bytes
        std::function<void()> fake;
        std::vector<const char*> messages;
        const char* details; // a text the last entry's details hold
    };
    const std::vector<sCase> cases = {
        {"missing file", "missing.png", {}, {"AVcodec: avformat_open_input failed: Couldn't open file!"},
         "\r\rAvCodecError=-2"},
        {"no path", "", {}, {"AVcodec: avformat_open_input failed: Couldn't open file!"}, "AvCodecError="},
        {"long path", "long", {}, {"AVcodec: Couldn't open file! UTF8 buffer too small."}, "[Filename="},
        {"no library", "400x300.png", [] { AV().av_d2q = nullptr; }, {"AVcodec: Dll error!"}, "Filename: [Filename="},
        {"no stream information", "400x300.png",
         [] { AV().avformat_find_stream_info = [](AVFormatContext*, AVDictionary**) { return AVERROR_INVALIDDATA; }; },
         {"AVcodec: avformat_find_stream_info failed: Couldn't find stream information!"}, "AvCodecError="},
        {"sound only", "sound.wav", {}, {"AVcodec: No video stream found!"}, "[Filename="},
        {"no decoder", "400x300.png",
         [] { AV().avcodec_find_decoder = [](AVCodecID) -> const AVCodec* { return nullptr; }; },
         {"AVcodec: Codec not found!"}, "[Filename="},
        {"no context", "400x300.png",
         [] { AV().avcodec_alloc_context3 = [](const AVCodec*) -> AVCodecContext* { return nullptr; }; },
         {"AVcodec: Failed!"}, "[Filename="},
        {"parameters refused", "400x300.png",
         [] {
             AV().avcodec_parameters_to_context = [](AVCodecContext*, const AVCodecParameters*) {
                 return AVERROR(EINVAL);
             };
         },
         {"AVcodec: Failed!"}, "AvCodecError=-22"},
        {"zero width", "400x300.png", [] { AV().avcodec_parameters_to_context = &ZeroWidth; },
         {"AVcodec: With or Height seems =0!"}, "\r\nWidth=0 Height=300"},
        {"no pixel format", "400x300.png", [] { AV().avcodec_parameters_to_context = &NoPixelFormat; },
         {"AVcodec: Pixel format NONE!"}, "[Filename="},
        // A decoder that wants more than the first packet has no picture.
        {"try again", "400x300.png",
         [] { AV().avcodec_receive_frame = [](AVCodecContext*, AVFrame*) { return AVERROR(EAGAIN); }; },
         {"AVcodec: failed!"}, "[Filename="},
        // A failed read is logged where it happens and by the caller.
        {"read fails", "400x300.png",
         [] { AV().av_read_frame = [](AVFormatContext*, AVPacket*) { return AVERROR(EIO); }; },
         {"AVcodec failed!", "AVcodec: failed!"}, "AvCodecError=-5"},
    };
    QTemporaryDir dir;
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        QString path;
        const QString file = QString::fromLatin1(c.file);
        if (file == QLatin1String("long"))
            path = dir.filePath(QString(5000, u'a'));
        else if (file == QLatin1String("missing.png"))
            path = dir.filePath(file);
        else if (!file.isEmpty())
            path = Pictures().Path(file);
        if (c.fake)
            c.fake();
        testutil::TLogCapture log;
        TMediaInfo info;
        EXPECT_EQ(Run(path, Hash, &info), 3);
        AV() = gReal;
        const auto entries = log.EntriesOf(QStringLiteral("AVcodec"));
        ASSERT_EQ(entries.size(), c.messages.size());
        for (std::size_t i = 0; i < entries.size(); ++i) {
            EXPECT_EQ(entries[i].first.description, QString::fromLatin1(c.messages[i]));
            EXPECT_EQ(entries[i].first.level, QStringLiteral("Error"));
        }
        EXPECT_TRUE(entries.back().second.contains(QString::fromLatin1(c.details)))
            << entries.back().second.toStdString();
    }
}

// Cut and scrambled copies of pictures of several formats, through every
// mode: the decoder ends with 0 or 3.
TEST_F(ProcessImageTest, DamagedPictures)
{
    QTemporaryDir dir;
    int index = 0;
    for (const char* name : {"photo.png", "photo.webp", "photo.tif", "photo.jp2", "photo.gif", "photo.psd",
                             "oriented.jpg"}) {
        QFile source(Pictures().Path(QString::fromLatin1(name)));
        ASSERT_TRUE(source.open(QIODevice::ReadOnly)) << name;
        for (const auto& [kind, bytes] : testutil::DamagedMedia(source.readAll())) {
            const QString path = dir.filePath(QStringLiteral("damaged%1.").arg(++index)
                                              + QString::fromLatin1(name).section(u'.', -1));
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(bytes);
            file.close();
            for (eMode mode : {Facts, Hash, Thumbnail, Picture}) {
                SCOPED_TRACE(std::string(name) + " " + kind.toStdString() + " mode " + std::to_string(mode));
                TMediaInfo info;
                const std::int32_t r = Run(path, mode, &info, path.endsWith(QLatin1String(".tif")) ? ffTIFF : 0);
                EXPECT_TRUE(r == 0 || r == 3) << r;
                if (r == 0 && mode == Picture) {
                    EXPECT_GT(picture_.Size, 0);
                }
            }
        }
    }
}

} // namespace
