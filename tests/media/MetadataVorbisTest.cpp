// FLAC metadata blocks and Ogg pages with their Vorbis comment lists and
// pictures: the key rules, the comment limit, the picture states, packets
// over several pages, the window and damaged lengths.

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include "common/AudioTagBytes.h"
#include "common/TagFileFixture.h"
#include "lib/Base64.h"
#include "media/IdCards.h"
#include "media/MediaInfo.h"
#include "media/MetadataAudio.h"

namespace {

using namespace testutil;

constexpr QRgb kRed = 0xFF0000;
constexpr QRgb kBlue = 0x0000FF;

QByteArray Picture(std::uint32_t type, QRgb colour, const QByteArray& mime = "image/png")
{
    return FlacPictureData(type, mime, "desc", TinyPicture("PNG", colour));
}

// A METADATA_BLOCK_PICTURE comment entry.
QByteArray PictureEntry(const QByteArray& block)
{
    return QByteArray("METADATA_BLOCK_PICTURE=") +
           QByteArray::fromStdString(Base64Encode(block.constData(), std::size_t(block.size())));
}

QByteArray Flac(const ByteList& entries, std::int64_t count = -1)
{
    return FlacFile({FlacBlock(0, QByteArray(34, '\x11'), false),
                     FlacBlock(4, VorbisComments("vendor", entries, count), true)});
}

// An Ogg Vorbis stream: identification header, the comment packet, setup and audio pages.
QByteArray OggVorbis(const QByteArray& commentPacket, int maxSegments = 255)
{
    return OggPages({QByteArray("\x01vorbis", 7) + QByteArray(23, '\x02')}) + OggPages({commentPacket}, maxSegments) +
           OggPages({QByteArray("\x05vorbis", 7) + QByteArray(40, '\x03'), QByteArray(300, '\x04')});
}

class VorbisTest : public TagFileTest
{
protected:
    int ReadFlac(const QByteArray& bytes, std::int64_t mask, TMediaInfo& info)
    {
        return Read(QStringLiteral("song.flac"), bytes, mask, info);
    }
    int ReadOgg(const QByteArray& bytes, std::int64_t mask, TMediaInfo& info)
    {
        return Read(QStringLiteral("song.ogg"), bytes, mask, info);
    }
};

TEST_F(VorbisTest, FlacCommentsFillEveryField)
{
    TMediaInfo info;
    ASSERT_EQ(ReadFlac(FlacFile({FlacBlock(0, QByteArray(34, '\x11'), false),
                                 FlacBlock(4,
                                           VorbisComments("reference libFLAC",
                                                          {"TITLE=Título = 1", "ALBUM=Album", "ARTIST=Artist",
                                                           "GENRE=Jazz", "COMMENT= spaced ", "TRACKNUMBER=7",
                                                           "DATE=2019"}),
                                           false),
                                 FlacBlock(6, Picture(3, kBlue), true)}),
                       kAllTags, info),
              0);
    EXPECT_EQ(info.Title, QStringLiteral("Título = 1"));
    EXPECT_EQ(info.Album, QStringLiteral("Album"));
    EXPECT_EQ(info.Artist, QStringLiteral("Artist"));
    EXPECT_EQ(info.Genre, QStringLiteral("Jazz"));
    EXPECT_EQ(info.Comment, QStringLiteral(" spaced "));
    EXPECT_EQ(info.Track, 7);
    EXPECT_EQ(info.Year, 2019);
    EXPECT_EQ(PictureColour(info), kBlue);
    EXPECT_EQ(info.FoundMask, std::uint32_t(kAllTags));
}

TEST_F(VorbisTest, KeyRules)
{
    struct sCase
    {
        const char* what;
        ByteList entries;
        QString title;
        int year;
        int track;
        std::uint32_t found;
    };
    const sCase cases[] = {
        {"the first title wins", {"TITLE=first", "TITLE=second"}, QStringLiteral("first"), 0, 0, miTitle},
        {"lower case", {"title=lower"}, QStringLiteral("lower"), 0, 0, miTitle},
        {"mixed case", {"Title=mixed"}, QStringLiteral("mixed"), 0, 0, miTitle},
        {"empty value", {"TITLE=", "TITLE=later"}, QString(), 0, 0, miTitle},
        {"no equals sign", {"TITLE", "TITLE2=x", "TITLE=real"}, QStringLiteral("real"), 0, 0, miTitle},
        {"a full date gives its year", {"DATE=2019-05-01"}, QString(), 2019, 0, miYear},
        {"a time stamp gives its year", {"DATE=2019-05-04T10:00:00"}, QString(), 2019, 0, miYear},
        {"the first usable date wins", {"DATE=May 2019", "DATE=2018-01-02", "DATE=2017"}, QString(), 2018, 0,
         miYear},
        {"track with a total", {"TRACKNUMBER=3/12"}, QString(), 0, 3, miTrack},
        {"track with zeros and a total", {"TRACKNUMBER=03/12"}, QString(), 0, 3, miTrack},
        {"a later track may convert", {"TRACKNUMBER=A1", "TRACKNUMBER=2/9"}, QString(), 0, 2, miTrack},
        {"track with blanks before", {"TRACKNUMBER= 3"}, QString(), 0, 3, miTrack},
        {"low 16 bits", {"DATE=70000"}, QString(), 4464, 0, miYear},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        TMediaInfo info;
        EXPECT_EQ(ReadFlac(Flac(c.entries), kTextTags, info), 0);
        EXPECT_EQ(info.Title, c.title);
        EXPECT_EQ(info.Year, c.year);
        EXPECT_EQ(info.Track, c.track);
        EXPECT_EQ(info.FoundMask, c.found);
    }

    // A field that the record already reports found is kept.
    TMediaInfo info;
    info.Title = QStringLiteral("from before");
    info.FoundMask = miTitle;
    EXPECT_EQ(ReadFlac(Flac({"TITLE=new", "ARTIST=Artist"}), kTextTags, info), 0);
    EXPECT_EQ(info.Title, QStringLiteral("from before"));
    EXPECT_EQ(info.Artist, QStringLiteral("Artist"));
}

TEST_F(VorbisTest, CommentLimit)
{
    ByteList entries(100, QByteArray("X=y"));
    entries.back() = "TITLE=hundredth";
    TMediaInfo info;
    EXPECT_EQ(ReadFlac(Flac(entries), kTextTags, info), 0);
    EXPECT_EQ(info.Title, QStringLiteral("hundredth"));

    entries.insert(entries.begin(), "ARTIST=first");
    TMediaInfo refused;
    EXPECT_EQ(ReadFlac(Flac(entries), kTextTags, refused), 3);
    EXPECT_EQ(refused.FoundMask, 0u);
}

TEST_F(VorbisTest, FlacPictures)
{
    const QByteArray comments = VorbisComments("v", {PictureEntry(Picture(4, kRed))});
    struct sCase
    {
        const char* what;
        ByteList blocks;
        QRgb colour;
    };
    const sCase cases[] = {
        {"back then front", {FlacBlock(6, Picture(4, kRed), false), FlacBlock(6, Picture(3, kBlue), true)}, kBlue},
        {"front then back", {FlacBlock(6, Picture(3, kBlue), false), FlacBlock(6, Picture(4, kRed), true)}, kBlue},
        {"image/jpg",
         {FlacBlock(6, FlacPictureData(3, "image/jpg", "", TinyPicture("JPEG", kBlue)), true)}, kBlue},
        {"upper-case MIME refused",
         {FlacBlock(6, Picture(4, kRed), false), FlacBlock(6, Picture(3, kBlue, "IMAGE/PNG"), true)}, kRed},
        {"webp refused",
         {FlacBlock(6, Picture(4, kRed), false), FlacBlock(6, Picture(3, kBlue, "image/webp"), true)}, kRed},
        // The comment list keeps its own picture state.
        {"comment picture after a front cover",
         {FlacBlock(6, Picture(3, kBlue), false), FlacBlock(4, comments, true)}, kRed},
        {"picture length past its block",
         {FlacBlock(6, Picture(4, kRed), false), FlacBlock(6, Picture(3, kBlue).left(60), true)}, kRed},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        TMediaInfo info;
        EXPECT_EQ(ReadFlac(FlacFile(c.blocks), kAllTags, info), 0);
        EXPECT_TRUE(SameColour(PictureColour(info), c.colour)) << std::hex << PictureColour(info);
        EXPECT_EQ(info.FoundMask, 0x80000000u);
    }

    // Without the picture bit no block is decoded; with the picture alone no text is touched.
    TMediaInfo textOnly;
    EXPECT_EQ(ReadFlac(FlacFile({FlacBlock(6, Picture(3, kBlue), false),
                                 FlacBlock(4, VorbisComments("v", {"TITLE=t"}), true)}),
                       kTextTags, textOnly),
              0);
    EXPECT_FALSE(textOnly.Picture);
    EXPECT_EQ(textOnly.FoundMask, std::uint32_t(miTitle));
    TMediaInfo pictureOnly;
    EXPECT_EQ(ReadFlac(FlacFile({FlacBlock(4, VorbisComments("v", {"TITLE=t", PictureEntry(Picture(3, kBlue))}),
                                           true)}),
                       kPictureOnly, pictureOnly),
              0);
    EXPECT_TRUE(pictureOnly.Title.isEmpty());
    EXPECT_EQ(PictureColour(pictureOnly), kBlue);
}

TEST_F(VorbisTest, ABrokenPictureKeepsTheGoodOne)
{
    QByteArray broken = TinyPicture("PNG", kBlue);
    for (qsizetype i = 16; i < broken.size() - 16; ++i)
        broken[i] = 'z';
    TMediaInfo info;
    EXPECT_EQ(ReadFlac(FlacFile({FlacBlock(6, Picture(4, kRed), false),
                                 FlacBlock(6, FlacPictureData(3, "image/png", "", broken), true)}),
                       kAllTags, info),
              0);
    EXPECT_EQ(PictureColour(info), kRed);
    TMediaInfo none;
    EXPECT_EQ(ReadFlac(FlacFile({FlacBlock(6, FlacPictureData(3, "image/png", "", broken), true)}), kAllTags, none),
              0);
    EXPECT_FALSE(none.Picture);
    EXPECT_EQ(none.FoundMask, 0u);
}

TEST_F(VorbisTest, FlacWindowAndChain)
{
    const QByteArray bigPicture = FlacBlock(6, FlacPictureData(3, "image/png", "", QByteArray(1100000, 'p')), false);
    const QByteArray bigLast = FlacBlock(6, FlacPictureData(3, "image/png", "", QByteArray(1100000, 'p')), true);
    const QByteArray comments = FlacBlock(4, VorbisComments("v", {"TITLE=t"}), false);
    struct sCase
    {
        const char* what;
        QByteArray file;
        std::int64_t mask;
        int result;
        std::vector<const char*> messages;
    };
    const char* kTooSmall = "Thumbnail extraction failed! Mapping too small";
    const char* kPictureTooBig = "Thumbnail extraction failed! Mapping smaller than thumbnail size.";
    const sCase cases[] = {
        {"picture past the window, pictures wanted", FlacFile({comments, bigPicture}), kAllTags, 4,
         {kPictureTooBig, kTooSmall}},
        {"picture past the window, text only", FlacFile({comments, bigPicture}), kTextTags, 4, {kTooSmall}},
        {"last block past the window, pictures wanted", FlacFile({comments, bigLast}), kAllTags, 4, {kPictureTooBig}},
        {"last block past the window, text only", FlacFile({comments, bigLast}), kTextTags, 0, {}},
        {"no last block", FlacFile({comments}, 0), kAllTags, 4, {kTooSmall}},
        {"not FLAC", OggVorbis(VorbisCommentPacket(VorbisComments("v", {"TITLE=t"}))), kAllTags, 1, {}},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        StartLog();
        TMediaInfo info;
        EXPECT_EQ(ReadFlac(c.file, c.mask, info), c.result);
        const auto entries = LogEntries();
        ASSERT_EQ(entries.size(), c.messages.size());
        for (std::size_t i = 0; i < entries.size(); ++i) {
            EXPECT_EQ(entries[i].description, QString::fromLatin1(c.messages[i]));
            EXPECT_EQ(entries[i].function, QStringLiteral("GetMetadata"));
            EXPECT_EQ(entries[i].level, QStringLiteral("Warning"));
        }
        if (c.result != 1) {
            EXPECT_EQ(info.Title, QStringLiteral("t"));
        }
        TearDown();
    }
}

TEST_F(VorbisTest, DamagedCommentLists)
{
    const QByteArray good = "TITLE=kept";
    struct sCase
    {
        const char* what;
        QByteArray list;
        int result;
        bool titleKept;
    };
    const sCase cases[] = {
        {"entry length past the block",
         VorbisComments("v", {good}, 2) + LittleEndian32(1000) + "ARTIST=x", 4, true},
        {"count larger than the entries", VorbisComments("v", {good}, 5), 4, true},
        {"vendor length past the block", LittleEndian32(0x7FFFFFF0) + "v" + LittleEndian32(1), 4, false},
        {"count cut short", LittleEndian32(1) + "v" + "\x01", 4, false},
        {"only part of a vendor length", QByteArray("\x01\x00", 2), 4, false},
        {"empty list", QByteArray(), 0, false},
        {"no comments", VorbisComments("vendor", {}), 0, false},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        // As the block before the last, and directly through the list reader.
        TMediaInfo info;
        EXPECT_EQ(ReadFlac(FlacFile({FlacBlock(4, c.list, false), FlacBlock(1, QByteArray(8, '\0'), true)}),
                           kTextTags, info),
                  c.result);
        EXPECT_EQ(info.Title == QStringLiteral("kept"), c.titleKept);
        const std::vector<std::uint8_t> exact(c.list.begin(), c.list.end());
        TMediaInfo direct;
        EXPECT_EQ(GetMetadataVorbisComment(exact.data(), std::uint32_t(exact.size()), kAllTags, direct), c.result);
    }
}

TEST_F(VorbisTest, OggStreams)
{
    const QByteArray comments = VorbisComments("Xiph", {"TITLE=Ogg title", "ARTIST=Ogg artist"});
    struct sCase
    {
        const char* what;
        const char* name;
        QByteArray file;
        int result;
        bool found;
    };
    const auto pagesBefore = [&](int count, const QByteArray& packet) {
        ByteList packets(std::size_t(count), QByteArray("audio data"));
        return OggPages(packets) + OggPages({packet}) + OggPages({QByteArray(100, 'a')});
    };
    const sCase cases[] = {
        {"Vorbis", "a.ogg", OggVorbis(VorbisCommentPacket(comments)), 0, true},
        {"Vorbis as .oga", "a.oga", OggVorbis(VorbisCommentPacket(comments)), 0, true},
        {"Opus", "a.opus", OggVorbis(OpusTagsPacket(comments)), 0, true},
        {"Theora", "a.ogg", OggVorbis(TheoraCommentPacket(comments)), 0, true},
        {"over three pages", "a.ogg",
         OggVorbis(VorbisCommentPacket(VorbisComments(QByteArray(600, 'v'), {"TITLE=Ogg title",
                                                                             "ARTIST=Ogg artist"})),
                   1),
         0, true},
        {"comment header on page 10", "a.ogg", pagesBefore(10, VorbisCommentPacket(comments)), 0, true},
        {"comment header on page 11", "a.ogg", pagesBefore(11, VorbisCommentPacket(comments)), 0, false},
        {"Speex comments are not marked", "a.ogg", pagesBefore(12, QByteArray("Speex   ") + comments), 0, false},
        {"no OggS", "a.ogg", QByteArray("RIFF") + QByteArray(400, '\0'), 3, false},
        {"ends without a comment header", "a.ogg", OggPages({QByteArray(50, 'a'), QByteArray(50, 'b')}), 4, false},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        TMediaInfo info;
        EXPECT_EQ(Read(QString::fromLatin1(c.name), c.file, kAllTags, info), c.result);
        EXPECT_EQ(info.Title == QStringLiteral("Ogg title") && info.Artist == QStringLiteral("Ogg artist"),
                  c.found);
    }
}

TEST_F(VorbisTest, OggPicturesAndMarkers)
{
    const QByteArray comments =
        VorbisComments("v", {"TITLE=t", PictureEntry(Picture(4, kRed)), PictureEntry(Picture(3, kBlue)),
                             PictureEntry(Picture(5, kRed))});
    TMediaInfo pictureOnly;
    pictureOnly.Title = QStringLiteral("kept");
    EXPECT_EQ(ReadOgg(OggVorbis(VorbisCommentPacket(comments)), kPictureOnly, pictureOnly), 0);
    EXPECT_EQ(pictureOnly.Title, QStringLiteral("kept"));
    EXPECT_EQ(PictureColour(pictureOnly), kBlue);
    EXPECT_EQ(pictureOnly.FoundMask, 0x80000000u);

    // A page body shorter than a marker, and a marker page that holds nothing after it.
    TMediaInfo info;
    EXPECT_EQ(ReadOgg(OggPages({QByteArray("\x03vor", 4)}) + OggPages({QByteArray("\x03vorbis", 7)}) +
                          OggPages({QByteArray(40, 'a')}),
                      kAllTags, info),
              0);
    EXPECT_EQ(info.FoundMask, 0u);
}

TEST_F(VorbisTest, OggWindowIsLarger)
{
    // A comment packet that ends 1.2 MB into the file: inside the Ogg window,
    // past the one of other files.
    const QByteArray picture = Picture(3, kBlue);
    QByteArray padded = PictureEntry(picture);
    const QByteArray comments =
        VorbisComments("v", {"TITLE=far", QByteArray(1200000, 'x').prepend("PADDING="), padded});
    const QByteArray file = OggVorbis(VorbisCommentPacket(comments));
    StartLog();
    TMediaInfo info;
    EXPECT_EQ(ReadOgg(file, kAllTags, info), 0);
    EXPECT_EQ(info.Title, QStringLiteral("far"));
    EXPECT_EQ(PictureColour(info), kBlue);

    // Past 1,376,256 bytes the page is outside the window.
    const QByteArray tooFar =
        OggVorbis(VorbisCommentPacket(VorbisComments("v", {"TITLE=far", QByteArray(1400000, 'x')})));
    TMediaInfo outside;
    EXPECT_EQ(ReadOgg(tooFar, kAllTags, outside), 4);
    const auto entries = LogEntries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].description, QStringLiteral("Metadata extraction failed! Mapping too small!"));
}

TEST_F(VorbisTest, PictureBlocksDirectly)
{
    const QByteArray good = Picture(6, kBlue);
    struct sCase
    {
        const char* what;
        QByteArray block;
        int result;
    };
    const sCase cases[] = {
        {"loads", good, 0},
        {"MIME refused", Picture(6, kBlue, "image/tiff"), 3},
        {"cut inside the data", good.left(good.size() - 1), 3},
        {"cut inside the lengths", good.left(40), 3},
        {"MIME without end", QByteArray(8, '\0') + "image/png", 3},
        {"too short", QByteArray(5, '\0'), 3},
        {"description length past the block",
         QByteArray(4, '\0') + BigEndian32(9) + "image/png" + BigEndian32(0x00FFFFF0) + QByteArray(40, '\0'), 3},
        {"not a picture", FlacPictureData(3, "image/png", "", QByteArray(20, 'q')), 1},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::uint8_t> exact(c.block.begin(), c.block.end());
        std::unique_ptr<TBitmapEx> picture;
        std::uint32_t type = 255;
        EXPECT_EQ(LoadFlacPicture(exact.data(), exact.size(), picture, type), c.result);
        EXPECT_EQ(picture != nullptr, c.result == 0);
        EXPECT_EQ(type, c.result == 0 ? 6u : 255u);
    }

    QString key;
    QString value;
    const QByteArray entry = "Key=va=lue";
    EXPECT_EQ(SplitVorbisComment(reinterpret_cast<const std::uint8_t*>(entry.constData()), 10, key, value), 0);
    EXPECT_EQ(key, QStringLiteral("Key"));
    EXPECT_EQ(value, QStringLiteral("va=lue"));
    EXPECT_EQ(SplitVorbisComment(reinterpret_cast<const std::uint8_t*>(entry.constData()), 3, key, value), 3);
    EXPECT_TRUE(key.isEmpty() && value.isEmpty());
}

TEST_F(VorbisTest, EveryCutOfATaggedFileIsSafe)
{
    const QByteArray comments = VorbisComments("v", {"TITLE=t", "DATE=2001", PictureEntry(Picture(3, kRed))});
    const QByteArray flac =
        FlacFile({FlacBlock(4, comments, false), FlacBlock(6, Picture(4, kBlue), true)});
    const QByteArray ogg = OggVorbis(VorbisCommentPacket(comments), 1);
    for (const auto& [name, whole, format] :
         {std::tuple{"cut.flac", flac, ffFLAC}, std::tuple{"cut.ogg", ogg, ffOgg}}) {
        for (qsizetype size = 0; size <= whole.size(); size += 3) {
            TMediaInfo info;
            const int result = Read(QString::fromLatin1(name), whole.left(size), kAllTags, info);
            EXPECT_TRUE(result == -1 || (result >= 0 && result <= 4)) << name << " " << size;
            // Every size, in memory that ends where readable memory does.
            for (qsizetype cut = size; cut < size + 3 && cut <= whole.size(); ++cut) {
                TMediaInfo guarded;
                const int inMemory = ReadGuarded(format, whole.left(cut), kAllTags, guarded);
                EXPECT_TRUE(inMemory >= 0 && inMemory <= 4) << name << " " << cut;
            }
        }
    }
}

} // namespace
