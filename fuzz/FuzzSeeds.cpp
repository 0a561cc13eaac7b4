// Writes a small seed corpus for one reader: well-formed input of every kind
// the reader knows, built with the tests' tag and segment builders.
//   fuzz_seeds <id3|flac|ogg|ape|jpeg_markers|tiff|image_holder|viewer_raw|media_info|theme_ini|start_file|bitmap|
//               desktop_thumbnail>
//              <folder>

#include <cstdio>
#include <cstring>

#include <zlib.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>

#include "common/AudioTagBytes.h"
#include "common/ImageContainers.h"
#include "common/BmpFrames.h"
#include "common/DamagedJpegs.h"
#include "common/JpegSegments.h"
#include "common/TiffBuilder.h"

using namespace testutil;

namespace {

QByteArray Png(QRgb colour) { return TinyPicture("PNG", colour); }

ByteList Id3Seeds()
{
    const auto all = [](int major) {
        const bool v22 = major == 2;
        const int encoding = v22 ? 1 : 3;
        const auto id = [v22](const char* id22, const char* id23) { return QByteArray(v22 ? id22 : id23); };
        QByteArray frames = Id3TextFrame(major, id("TT2", "TIT2"), QStringLiteral("Title"), encoding) +
                            Id3TextFrame(major, id("TAL", "TALB"), QStringLiteral("Album"), encoding) +
                            Id3TextFrame(major, id("TP1", "TPE1"), QStringLiteral("Artist"), 0) +
                            Id3TextFrame(major, id("TCO", "TCON"), QStringLiteral("(17)Rock"), encoding) +
                            Id3Frame(major, id("COM", "COMM"),
                                     Id3CommentData(1, "eng", QStringLiteral("d"), QStringLiteral("Comment"))) +
                            Id3TextFrame(major, id("TRK", "TRCK"), QStringLiteral("3"), encoding) +
                            Id3TextFrame(major, id("TYE", major == 4 ? "TDRC" : "TYER"), QStringLiteral("1999"), 0);
        frames += v22 ? Id3Frame(2, "PIC", Id3PicData("PNG", 3, Png(0xFF0000)))
                      : Id3Frame(major, "APIC", Id3ApicData(1, "image/png", 3, QStringLiteral("c"), Png(0xFF)));
        return Id3Tag(major, frames, 0, 16) + FakeAudio(64);
    };
    QByteArray many;
    for (int i = 0; i < 54; ++i)
        many += Id3TextFrame(3, "TIT2", QString::number(i));
    return {
        all(2),
        all(3),
        all(4),
        Id3Tag(3, Id3TextFrame(3, "TIT2", QStringLiteral("A\xFF")), 0x80) + FakeAudio(64),
        Id3Tag(4, Id3TextFrame(4, "TIT2", QStringLiteral("x")), 0x40) + FakeAudio(64) +
            Id3v1Tag("T", "A", "B", "2001", "C", 4, 17),
        FakeAudio(200) + Id3v1Tag("Title", "Artist", "Album", "1987", "Comment", -1, 255),
        Id3Tag(3, many) + FakeAudio(64),
    };
}

QByteArray PictureBlock(std::uint32_t type, QRgb colour)
{
    return FlacPictureData(type, "image/png", "d", Png(colour));
}

QByteArray PictureEntry(std::uint32_t type, QRgb colour)
{
    return QByteArray("METADATA_BLOCK_PICTURE=") + PictureBlock(type, colour).toBase64();
}

ByteList Comments()
{
    return {"TITLE=Title", "album=Album", "Artist=Artist", "GENRE=Jazz", "COMMENT=c", "TRACKNUMBER=3",
            "DATE=2019",   "NOEQUALS",    PictureEntry(4, 0xFF0000)};
}

ByteList FlacSeeds()
{
    return {
        FlacFile({FlacBlock(0, QByteArray(34, '\x11'), false), FlacBlock(4, VorbisComments("v", Comments()), false),
                  FlacBlock(6, PictureBlock(4, 0xFF), false), FlacBlock(6, PictureBlock(3, 0xFF00), true)}),
        FlacFile({FlacBlock(4, VorbisComments("vendor", {"TITLE=t"}), true)}),
    };
}

ByteList OggSeeds()
{
    const QByteArray list = VorbisComments("Xiph", Comments());
    const QByteArray head = OggPages({QByteArray("\x01vorbis", 7) + QByteArray(23, '\x02')});
    const QByteArray tail = OggPages({QByteArray(64, '\x04')});
    return {
        head + OggPages({VorbisCommentPacket(list)}) + tail,
        head + OggPages({VorbisCommentPacket(list)}, 1) + tail,
        OggPages({QByteArray("OpusHead") + QByteArray(11, '\x01'), OpusTagsPacket(list)}) + tail,
        OggPages({TheoraCommentPacket(list)}) + tail,
    };
}

ByteList ApeSeeds()
{
    const QByteArray tag =
        ApeTag({ApeItem("Title", "Title"), ApeItem("Album", "Album"), ApeItem("Artist", "Artist"),
                ApeItem("Genre", "Genre"), ApeItem("Comment", "Comment"), ApeItem("Track", "3"),
                ApeItem("Year", "2004"), ApeCoverItem("Cover Art (Back)", Png(0xFF)),
                ApeCoverItem("Cover Art (Front)", Png(0xFF0000))});
    const QByteArray audio(64, '\x21');
    return {
        QByteArray("MAC ") + audio + tag,
        QByteArray("MPCK") + audio + tag,
        QByteArray("wvpk") + audio + tag,
        QByteArray("MAC ") + audio + ApeTag({ApeItem("Title", "t")}, false, true),
    };
}

ByteList JpegMarkerSeeds()
{
    // A big-endian TIFF block: one directory with Orientation 6.
    const QByteArray tiff("MM\x00\x2A\x00\x00\x00\x08\x00\x01\x01\x12\x00\x03\x00\x00\x00\x01\x00\x06\x00\x00"
                          "\x00\x00\x00\x00",
                          26);
    const QByteArray quant = JpegSegment(0xDB, QByteArray(1, '\0') + QByteArray(64, '\x10'));
    const QByteArray qtJpeg = TinyPicture("JPEG", 0x336699, 16, 8);
    return {
        JpegStream({JpegJfifApp0(), JpegExifApp1(tiff), JpegXmpApp1(), quant, JpegFrame(0xC0, 8, 8, 16, 3)}),
        JpegStream({JpegExifApp1(tiff), JpegFrame(0xC2, 8, 600, 800, 1)}),
        JpegSoi() + JpegSegment(0xDA, "ab") + QByteArray("\x12\x34\x00\x02\xFF\xD9\x00\x02\xFF\xDA", 10),
        qtJpeg,
        qtJpeg.left(2) + JpegExifApp1(tiff) + qtJpeg.mid(2),
    };
}

// TIFF blocks of every kind the reader knows, in both byte orders.
ByteList TiffSeeds()
{
    ByteList seeds;
    for (const bool littleEndian : {true, false}) {
        seeds.push_back(SampleCameraBlock(littleEndian, TinyPicture("JPEG", 0x3366CC, 16, 12)).Build());

        // A RAW-like block: sub-images in strips, one of them in three.
        TTiffBuilder r(littleEndian);
        r.AddIfd();
        std::vector<int> subs;
        for (const std::uint32_t strips : {1u, 3u}) {
            const int sub = r.AddIfd();
            r.AddLongs(sub, 254, {subs.empty() ? 0u : 1u});
            r.AddShorts(sub, 256, {8});
            r.AddShorts(sub, 257, {6});
            r.AddShorts(sub, 258, {8, 8, 8});
            r.AddShorts(sub, 259, {1});
            r.AddShorts(sub, 262, {2});
            r.AddShorts(sub, 277, {3});
            std::vector<int> data;
            std::vector<std::uint32_t> counts;
            for (std::uint32_t i = 0; i < strips; ++i) {
                data.push_back(r.AddData(QByteArray(int(144 / strips), char(0x40 + i))));
                counts.push_back(144 / strips);
            }
            r.AddDataOffsets(sub, 273, data);
            r.AddLongs(sub, 279, counts);
            subs.push_back(sub);
        }
        r.AddShorts(0, 274, {1});
        r.AddPointer(0, 0x014A, subs);
        r.Chain({0});
        seeds.push_back(r.Build());
    }
    return seeds;
}

// A file of every kind the holder dispatches, each reaching its reader.
ByteList ImageHolderSeeds()
{
    const QByteArray thumbnail = TinyPicture("JPEG", 0x3366CC, 16, 12);
    const QByteArray little = SampleCameraBlock(true, thumbnail).Build();
    const QByteArray big = SampleCameraBlock(false, thumbnail).Build();
    TTiffBuilder cr2 = SampleCameraBlock(true, thumbnail);
    cr2.SetStart(16, Cr2Tail());
    const QByteArray app1 = JpegExifApp1(little);
    return {
        JpegStream({JpegJfifApp0(), app1, JpegFrame(0xC0, 8, 12, 16, 3)}),
        TinyPicture("JPEG", 0x102030, 8, 8),
        little,
        big,
        PsdFile(PsdResource(0x03ED, "res", QByteArray(5, '\x01')) + PsdResource(0x0422, "", big)),
        cr2.Build(),
        Cr3File(IsoBox("CMT1", big) + Cr3Thmb(thumbnail)),
        ExifRawFile(eExifRaw::X3F, app1),
        ExifRawFile(eExifRaw::RAF, app1),
        ExifRawFile(eExifRaw::RW2, app1),
        MrwFile(big),
        SampleCameraBlock(true, thumbnail).Build(0x4F52),
        SampleCameraBlock(false, thumbnail).Build(0x4F52),
        SampleCameraBlock(true, thumbnail).Build(0x5352),
        TinyPicture("PNG", 0x102030, 4, 4),
    };
}

// A camera's small photo, whole and with the damage users' disks show around
// its EXIF block, and a JPEG with a frame header alone.
ByteList MediaInfoSeeds()
{
    const QByteArray photo = SmallExifJpeg();
    ByteList seeds = {photo, TinyPicture("JPEG", 0x102030, 8, 8),
                      JpegStream({JpegJfifApp0(), JpegFrame(0xC0, 8, 12, 16, 3)})};
    for (const auto& damaged : DamagedExifJpegs(photo))
        seeds.push_back(damaged.second);
    return seeds;
}

// Theme.ini texts: every kind of value, well formed and not.
ByteList ThemeIniSeeds()
{
    return {
        QByteArrayLiteral("[Common]\r\nVclStyle=Glow.vsf\r\nColorMainBack=0x1F5FA8\r\nPcMainTabHeight=40\r\n"
                          "MenuOwnerDraw=1\r\nDefaultFont=(DejaVu Sans, 9, 0x00, 0x1B3552)\r\n"
                          "TabMainTrims=(2, 2)\r\nImagesRollover=(8, 200, 72, 72, 0xD5E4F5)\r\n"
                          "[Scan]\r\nStatsDurationFormat=1\r\nColorCellBack=$F6F9FC\r\nThumbnailDrawEdge=-1\r\n"
                          "MessageFont=(Sans, +2, 0x0F, 0xFFFFFFFF)\r\n"),
        QByteArrayLiteral("[common]\nsgfilesheight=\nmenuleftborder=abc\ntabfont=(x, , 0x, 0x)\n"
                          "colorribbonback=0x123456 ; comment\n[scan]\ncellhintborderstyle=99999999999\n"),
        QByteArrayLiteral("\xEF\xBB\xBF[Common]\nAnimSearchingTimer=\"0x7FFFFFFF\"\nSensibilityRollover=(1,2,3)\n"),
    };
}

// Start files: every switch of the program's section ("[*]", which the
// target names), in the encodings the reader tells apart.
ByteList StartFileSeeds()
{
    const QByteArray typical = "; maintenance\r\n[*]\r\n3960=1\r\n3483=3\r\n5397=0\r\n9620=0\r\n"
                               "7196=0\r\n7263=0\r\n7319=0\r\n[Other]\r\n3483=1\r\n";
    const QString text = QString::fromLatin1("[*]\r\n3483 = \"2\"\r\nName=caf\u00e9\r\n");
    QByteArray utf16("\xFF\xFE");
    utf16.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    return {
        typical,
        QByteArrayLiteral("[*]\n 7196 = 1 \n7263=yes\n7319=-1\n[*]\n3483=0\n"),
        QByteArrayLiteral("\xEF\xBB\xBF[*]\n5397=99999999999999999999\n9620=\n"),
        QByteArrayLiteral("[*]\r\nK\xE9y=v\xE0lue\r\n"),
        utf16,
    };
}

// Pictures of every format the loader knows, and BMP frames of 8, 24 and 32
// bits, one with bars and one a column of bright samples.
ByteList BitmapSeeds()
{
    QImage gradient(40, 30, QImage::Format_RGB32);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            gradient.setPixel(x, y, qRgb(40 + 5 * x, 30 + 6 * y, 150 - 3 * x + y));
    QImage spot(24, 20, QImage::Format_RGB32);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 24; ++x)
            spot.setPixel(x, y, x == 12 && y % 5 == 0 ? qRgb(220, 220, 220) : qRgb(0, 0, 0));
    return {
        BmpFrame(gradient, 24),
        BmpFrame(BarredPicture(gradient, 6, 0), 24),
        BmpFrame(BarredPicture(gradient, 0, 5), 8),
        BmpFrame(gradient, 32),
        BmpFrame(spot, 24),
        TinyPicture("JPEG", 0x336699, 16, 8),
        TinyPicture("PNG", 0x993366, 5, 4),
        TinyPicture("BMP", 0x669933, 3, 2),
        TinyGif(),
    };
}

QByteArray PngChunk(const QByteArray& type, const QByteArray& data)
{
    const QByteArray body = type + data;
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()));
    return BE32Bytes(std::uint32_t(data.size())) + body + BE32Bytes(std::uint32_t(crc));
}

// Thumbnails as the desktop's programs write them: the texts plain,
// compressed and international, before and after the pixels; grey, colour
// with alpha, and a palette.
ByteList DesktopThumbnailSeeds()
{
    const QByteArray uri = "file:///home/user/Pictures/photo%20one.jpg";
    QByteArray packed(256, '\0');
    uLongf length = uLongf(packed.size());
    compress(reinterpret_cast<Bytef*>(packed.data()), &length, reinterpret_cast<const Bytef*>(uri.constData()),
             uLong(uri.size()));
    packed.truncate(qsizetype(length));
    const QByteArray plain = PngChunk("tEXt", QByteArray("Thumb::URI") + '\0' + uri)
                             + PngChunk("tEXt", QByteArray("Thumb::MTime") + '\0' + "1700000000");
    const QByteArray other = PngChunk("zTXt", QByteArray("Thumb::URI") + '\0' + '\0' + packed)
                             + PngChunk("iTXt", QByteArray("Thumb::MTime") + '\0' + '\0' + '\0' + "en" + '\0'
                                                    + '\0' + "1700000000");
    const auto png = [](const QImage& image) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    };
    const auto filled = [](QImage::Format format) {
        QImage image(12, 9, format);
        image.fill(Qt::gray);
        return image;
    };
    const QByteArray grey = png(filled(QImage::Format_Grayscale8));
    const QByteArray alpha = png(filled(QImage::Format_ARGB32));
    QImage indexed(7, 5, QImage::Format_Indexed8);
    indexed.setColorTable({qRgb(0, 0, 0), qRgb(255, 0, 0)});
    indexed.fill(1);
    const QByteArray palette = png(indexed);
    // The texts go after the 33 bytes of signature and header.
    return {
        grey.left(33) + plain + grey.mid(33),
        alpha.left(33) + other + alpha.mid(33),
        palette.left(palette.size() - 12) + plain + palette.right(12),
        grey,
    };
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: fuzz_seeds <id3|flac|ogg|ape|jpeg_markers|tiff|image_holder|viewer_raw|media_info|theme_ini|"
                             "start_file|bitmap|desktop_thumbnail> <folder>\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    int appArgc = 1;
    QGuiApplication app(appArgc, argv);
    const char* kind = argv[1];
    const ByteList seeds = std::strcmp(kind, "id3") == 0    ? Id3Seeds()
                           : std::strcmp(kind, "flac") == 0 ? FlacSeeds()
                           : std::strcmp(kind, "ogg") == 0  ? OggSeeds()
                           : std::strcmp(kind, "ape") == 0  ? ApeSeeds()
                           : std::strcmp(kind, "jpeg_markers") == 0 ? JpegMarkerSeeds()
                           : std::strcmp(kind, "tiff") == 0 ? TiffSeeds()
                           : std::strcmp(kind, "image_holder") == 0 ? ImageHolderSeeds()
                           : std::strcmp(kind, "viewer_raw") == 0 ? ImageHolderSeeds()
                           : std::strcmp(kind, "media_info") == 0 ? MediaInfoSeeds()
                           : std::strcmp(kind, "theme_ini") == 0 ? ThemeIniSeeds()
                           : std::strcmp(kind, "start_file") == 0 ? StartFileSeeds()
                           : std::strcmp(kind, "bitmap") == 0 ? BitmapSeeds()
                           : std::strcmp(kind, "desktop_thumbnail") == 0 ? DesktopThumbnailSeeds()
                                                            : ByteList();
    if (seeds.empty()) {
        std::fprintf(stderr, "unknown reader: %s\n", kind);
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[2]));
    if (!folder.mkpath(QStringLiteral(".")))
        return 1;
    for (std::size_t i = 0; i < seeds.size(); ++i) {
        QFile file(folder.filePath(QStringLiteral("seed-%1").arg(i)));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(seeds[i]) != seeds[i].size())
            return 1;
    }
    return 0;
}
