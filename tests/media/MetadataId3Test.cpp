// ID3 tags: every version's frames, the header flags and version rules, the
// frame limit and the window, text encodings, numbers, genres, ID3v1 and
// cover pictures. Every file is built by the test.

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include "common/AudioTagBytes.h"
#include "common/TagFileFixture.h"
#include "media/IdCards.h"
#include "media/MediaInfo.h"
#include "media/MetadataAudio.h"

namespace {

using namespace testutil;

constexpr QRgb kRed = 0xFF0000;
constexpr QRgb kBlue = 0x0000FF;
constexpr QRgb kGreen = 0x00FF00;

QByteArray Mp3(const QByteArray& tag, const QByteArray& id3v1 = QByteArray())
{
    return tag + FakeAudio(600) + id3v1;
}

// PNG signature and end, garbage between: passes the content test, fails to decode.
QByteArray BrokenPng()
{
    QByteArray png = TinyPicture("PNG", kGreen);
    for (qsizetype i = 16; i < png.size() - 16; ++i)
        png[i] = static_cast<char>(0xA5 ^ i);
    return png;
}

class Id3Test : public TagFileTest
{
protected:
    int ReadMp3(const QByteArray& bytes, std::int64_t mask, TMediaInfo& info)
    {
        return Read(QStringLiteral("song.mp3"), bytes, mask, info);
    }
};

TEST_F(Id3Test, EachVersionFillsEveryField)
{
    struct sCase
    {
        int major;
        const char* ids[8]; // title, album, artist, genre, comment, track, year, picture
    };
    const sCase cases[] = {
        {2, {"TT2", "TAL", "TP1", "TCO", "COM", "TRK", "TYE", "PIC"}},
        {3, {"TIT2", "TALB", "TPE1", "TCON", "COMM", "TRCK", "TYER", "APIC"}},
        {4, {"TIT2", "TALB", "TPE1", "TCON", "COMM", "TRCK", "TDRC", "APIC"}},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.major);
        const int encoding = c.major == 2 ? 1 : 3; // v2.2 has no UTF-8
        const QByteArray picture = c.major == 2
            ? Id3PicData("PNG", 3, TinyPicture("PNG", kBlue))
            : Id3ApicData(0, "image/png", 3, QStringLiteral("front"), TinyPicture("PNG", kBlue));
        const QByteArray frames = Join({
            Id3TextFrame(c.major, c.ids[0], QStringLiteral("Título"), encoding),
            Id3TextFrame(c.major, c.ids[1], QStringLiteral("Album"), encoding),
            Id3TextFrame(c.major, c.ids[2], QStringLiteral("Artist"), encoding),
            Id3TextFrame(c.major, c.ids[3], QStringLiteral("(17)"), encoding),
            Id3Frame(c.major, c.ids[4], Id3CommentData(encoding, "eng", QString(), QStringLiteral("Nice"))),
            Id3TextFrame(c.major, c.ids[5], QStringLiteral("7"), encoding),
            Id3TextFrame(c.major, c.ids[6], QStringLiteral("1999"), encoding),
            Id3Frame(c.major, c.ids[7], picture),
        });
        TMediaInfo info;
        ASSERT_EQ(ReadMp3(Mp3(Id3Tag(c.major, frames, 0, 100)), kAllTags, info), 0);
        EXPECT_EQ(info.Title, QStringLiteral("Título"));
        EXPECT_EQ(info.Album, QStringLiteral("Album"));
        EXPECT_EQ(info.Artist, QStringLiteral("Artist"));
        EXPECT_EQ(info.Genre, QStringLiteral("Rock"));
        EXPECT_EQ(info.Comment, QStringLiteral("Nice"));
        EXPECT_EQ(info.Track, 7);
        EXPECT_EQ(info.Year, 1999);
        EXPECT_EQ(PictureColour(info), kBlue);
        EXPECT_EQ(info.FoundMask, std::uint32_t(kAllTags));
    }
}

TEST_F(Id3Test, OnlyWantedFieldsAreTouched)
{
    const QByteArray frames = Join({
        Id3TextFrame(3, "TIT2", QStringLiteral("Title")),
        Id3TextFrame(3, "TPE1", QStringLiteral("Artist")),
        Id3Frame(3, "APIC", Id3ApicData(0, "image/png", 3, QString(), TinyPicture("PNG", kBlue))),
    });
    const QByteArray file = Mp3(Id3Tag(3, frames, 0, 20));

    TMediaInfo pictureOnly;
    pictureOnly.Title = QStringLiteral("kept");
    ASSERT_EQ(ReadMp3(file, kPictureOnly, pictureOnly), 0);
    EXPECT_EQ(pictureOnly.Title, QStringLiteral("kept"));
    EXPECT_TRUE(pictureOnly.Artist.isEmpty());
    EXPECT_EQ(pictureOnly.FoundMask, 0x80000000u);
    EXPECT_EQ(PictureColour(pictureOnly), kBlue);

    TMediaInfo artistOnly;
    ASSERT_EQ(ReadMp3(file, miArtist, artistOnly), 0);
    EXPECT_EQ(artistOnly.FoundMask, std::uint32_t(miArtist));
    EXPECT_TRUE(artistOnly.Title.isEmpty());
    EXPECT_FALSE(artistOnly.Picture);
}

TEST_F(Id3Test, SmallFilesAndFilesWithoutTags)
{
    TMediaInfo info;
    // 127 bytes: too small for any tag, even with an ID3v2 header.
    EXPECT_EQ(ReadMp3(Id3Tag(3, Id3TextFrame(3, "TIT2", QStringLiteral("T"))).leftJustified(127, '\0'), kAllTags,
                      info),
              0);
    EXPECT_EQ(ReadMp3(FakeAudio(4000), kAllTags, info), 0);
    EXPECT_EQ(info.FoundMask, 0u);
    EXPECT_TRUE(info.Title.isEmpty());
}

TEST_F(Id3Test, HeaderVersionsAndFlags)
{
    const QByteArray title = Id3TextFrame(3, "TIT2", QStringLiteral("v2 title"));
    const QByteArray id3v1 = Id3v1Tag("v1 title", "", "", "2001", "", 9, 17);
    struct sCase
    {
        const char* what;
        QByteArray file;
        int result;
        QString title;
        std::uint32_t found;
    };
    const sCase cases[] = {
        {"major 5 hides the ID3v1 tag", Mp3(Id3Tag(5, title), id3v1), 0, QString(), 0},
        {"major 0 is refused", Mp3(Id3Tag(0, title), id3v1), 2, QString(), 0},
        {"major 1 is refused", Mp3(Id3Tag(1, title), id3v1), 2, QString(), 0},
        {"v2.3 shadows ID3v1", Mp3(Id3Tag(3, title), id3v1), 0, QStringLiteral("v2 title"), miTitle},
        // Extended header: the ID3v1.1 tag stands in, without its track.
        {"extended header, ID3v1 fallback", Mp3(Id3Tag(3, title, 0x40), id3v1), 0, QStringLiteral("v1 title"),
         miTitle | miGenre | miYear | miArtist | miAlbum | miComment},
        {"extended header, no ID3v1", Mp3(Id3Tag(4, title, 0x40)), 2, QString(), 0},
        {"v2.2 ignores the extended-header bit",
         Mp3(Id3Tag(2, Id3TextFrame(2, "TT2", QStringLiteral("v2 title"), 0), 0x40)), 0,
         QStringLiteral("v2 title"), miTitle},
        {"padding only", Mp3(Id3Tag(4, QByteArray(), 0, 64), id3v1), 0, QString(), 0},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        TMediaInfo info;
        EXPECT_EQ(ReadMp3(c.file, kAllTags, info), c.result);
        EXPECT_EQ(info.Title, c.title);
        EXPECT_EQ(info.FoundMask, c.found);
    }
}

TEST_F(Id3Test, FrameLimitAndTagEnd)
{
    const auto titles = [](int count) {
        QByteArray frames;
        for (int i = 1; i <= count; ++i)
            frames += Id3TextFrame(3, "TIT2", QString::number(i));
        return frames;
    };
    struct sCase
    {
        int frames;
        int result;
        const char* title;
    };
    const sCase cases[] = {{60, 1, "52"}, {52, 1, "52"}, {51, 0, "51"}, {1, 0, "1"}};
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.frames);
        TMediaInfo info;
        EXPECT_EQ(ReadMp3(Mp3(Id3Tag(3, titles(c.frames), 0, 32)), kAllTags, info), c.result);
        EXPECT_EQ(info.Title, QString::fromLatin1(c.title));
    }

    // A frame reaching past the tag's end, inside the window: read, then 1.
    const QByteArray frame = Id3TextFrame(3, "TIT2", QStringLiteral("beyond"));
    TMediaInfo info;
    EXPECT_EQ(ReadMp3(Mp3(Id3Tag(3, frame, 0, 0, frame.size() - 3)), kAllTags, info), 1);
    EXPECT_EQ(info.Title, QStringLiteral("beyond"));
}

TEST_F(Id3Test, FramesBeyondTheWindowAreLogged)
{
    // A 1.1 MB picture frame before the artist: the artist lies outside the window.
    const QByteArray big = Id3Frame(3, "APIC", Id3ApicData(0, "image/png", 3, QString(), QByteArray(1100000, 'x')));
    const QByteArray frames = Id3TextFrame(3, "TIT2", QStringLiteral("first")) + big +
                              Id3TextFrame(3, "TPE1", QStringLiteral("late"));
    const QString path = Write(QStringLiteral("big.mp3"), Mp3(Id3Tag(3, frames)));
    struct sCase
    {
        std::int64_t mask;
        const char* message;
    };
    const sCase cases[] = {
        {kTextTags, "Thumbnail extraction failed! Mapping too small"},
        {kAllTags, "Thumbnail extraction failed! Mapping smaller than thumbnail size."},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.message);
        StartLog();
        TMediaInfo info;
        EXPECT_EQ(ReadPath(path, c.mask, info), 4);
        EXPECT_EQ(info.Title, QStringLiteral("first")); // read before the failure, kept
        EXPECT_TRUE(info.Artist.isEmpty());
        const auto entries = LogEntries();
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].level, QStringLiteral("Warning"));
        EXPECT_EQ(entries[0].file, QStringLiteral("MetadataAudio"));
        EXPECT_EQ(entries[0].function, QStringLiteral("GetMetadataId3V23"));
        EXPECT_EQ(entries[0].description, QString::fromLatin1(c.message));
        EXPECT_TRUE(LogTexts()[0].contains(QStringLiteral("Filename=") + path));
        TearDown();
    }
}

TEST_F(Id3Test, LastFrameWinsAndNumbersMustConvert)
{
    struct sCase
    {
        const char* what;
        std::vector<std::pair<const char*, const char*>> frames;
        std::uint32_t found;
        QString title;
        int track;
        int year;
    };
    const sCase cases[] = {
        {"two titles", {{"TIT2", "first"}, {"TIT2", "second"}}, miTitle, QStringLiteral("second"), 0, 0},
        {"TDRC after TYER", {{"TYER", "1999"}, {"TDRC", "2001"}}, miYear, QString(), 0, 2001},
        // The forms every writer stores: a date or time stamp for the year,
        // the count of tracks after the track number.
        {"a full date gives its year", {{"TYER", "1999"}, {"TDRC", "2001-05-06"}}, miYear, QString(), 0, 2001},
        {"a time stamp gives its year", {{"TDRC", "2019-05-04T10:00"}}, miYear, QString(), 0, 2019},
        {"a year and month", {{"TDRC", "2019-05"}}, miYear, QString(), 0, 2019},
        {"no year before the dash", {{"TDRC", "19-05-04"}}, 0, QString(), 0, 0},
        {"a date the other way round", {{"TDRC", "04.05.2019"}}, 0, QString(), 0, 0},
        {"track with a total", {{"TRCK", "3/12"}}, miTrack, QString(), 3, 0},
        {"track with zeros and a total", {{"TRCK", "03/12"}}, miTrack, QString(), 3, 0},
        {"track without its total", {{"TRCK", "4/"}}, miTrack, QString(), 4, 0},
        {"no track before the slash", {{"TRCK", "/12"}}, 0, QString(), 0, 0},
        {"a total that is no number", {{"TRCK", "3/x"}}, 0, QString(), 0, 0},
        {"low 16 bits", {{"TRCK", "70000"}}, miTrack, QString(), 4464, 0},
        {"leading blanks", {{"TRCK", "  7"}}, miTrack, QString(), 7, 0},
        {"trailing blank", {{"TRCK", "7 "}}, 0, QString(), 0, 0},
        {"empty title still counts", {{"TIT2", ""}}, miTitle, QString(), 0, 0},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray frames;
        for (const auto& [id, text] : c.frames)
            frames += Id3TextFrame(3, id, QString::fromLatin1(text));
        TMediaInfo info;
        EXPECT_EQ(ReadMp3(Mp3(Id3Tag(3, frames, 0, 10)), kTextTags, info), 0);
        EXPECT_EQ(info.FoundMask, c.found);
        EXPECT_EQ(info.Title, c.title);
        EXPECT_EQ(info.Track, c.track);
        EXPECT_EQ(info.Year, c.year);
    }
}

TEST_F(Id3Test, TextEncodings)
{
    const auto raw = [](const char* bytes, int size) { return QByteArray(bytes, size); };
    struct sCase
    {
        const char* what;
        int major;
        QByteArray data;
        std::uint8_t flags;
        QString expected;
    };
    const sCase cases[] = {
        {"8-bit, Windows-1252", 4, raw("\x00" "Caf\xE9 \x80", 7), 0, QStringLiteral("Café €")},
        {"UTF-16 little-endian", 4, Id3TextData(1, QStringLiteral("Ünïcode ✓")), 0, QStringLiteral("Ünïcode ✓")},
        {"UTF-16 big-endian mark", 4, raw("\x01\xFE\xFF\x00T\x00\xE9", 7), 0, QStringLiteral("Té")},
        {"UTF-16 odd length", 4, raw("\x01\xFF\xFET\x00U", 6), 0, QString()},
        {"UTF-16 without text", 4, raw("\x01\xFF\xFE", 3), 0, QString()},
        {"UTF-16BE without mark", 4, Id3TextData(2, QStringLiteral("Ünïcode ✓ 𝄞")), 0, QStringLiteral("Ünïcode ✓ 𝄞")},
        {"UTF-16BE ending in zero", 4, raw("\x02\x00O\x00K\x00\x00", 7), 0, QStringLiteral("OK")},
        {"UTF-16BE two values: the first", 4, raw("\x02\x00" "A\x00\x00\x00" "B", 7), 0, QStringLiteral("A")},
        {"UTF-16BE odd length", 4, raw("\x02\x00T\x00", 4), 0, QString()},
        {"UTF-16BE in version 2.3", 3, Id3TextData(2, QStringLiteral("Text")), 0, QStringLiteral("Text")},
        {"v2.2 has no UTF-16BE", 2, Id3TextData(2, QStringLiteral("Text")), 0, QString()},
        {"UTF-8 ending in zero", 4, raw("\x03Stra\xC3\x9F" "e\x00", 9), 0, QStringLiteral("Straße")},
        {"two values: the first", 4, raw("\x03One\x00Two", 8), 0, QStringLiteral("One")},
        {"unknown encoding", 4, raw("\x07Text", 5), 0, QString()},
        {"no data", 4, QByteArray(), 0, QString()},
        {"compressed frame", 3, Id3TextData(3, QStringLiteral("Text")), 0x80, QString()},
        {"encrypted frame", 3, Id3TextData(3, QStringLiteral("Text")), 0x40, QString()},
        {"v2.2 has no UTF-8", 2, Id3TextData(3, QStringLiteral("Text")), 0, QString()},
        {"v2.2 UTF-16", 2, Id3TextData(1, QStringLiteral("Text")), 0, QStringLiteral("Text")},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray frame = Id3Frame(c.major, c.major == 2 ? "TT2" : "TIT2", c.data, c.flags);
        TMediaInfo info;
        EXPECT_EQ(ReadMp3(Mp3(Id3Tag(c.major, frame, 0, 10)), miTitle, info), 0);
        EXPECT_EQ(info.Title, c.expected);
        EXPECT_EQ(info.FoundMask, std::uint32_t(miTitle));
    }
}

TEST_F(Id3Test, Comments)
{
    struct sCase
    {
        const char* what;
        QByteArray frames;
        QString expected;
    };
    const sCase cases[] = {
        {"empty description", Id3Frame(3, "COMM", Id3CommentData(0, "eng", QString(), QStringLiteral("Text"))),
         QStringLiteral("Text")},
        {"UTF-16 description",
         Id3Frame(3, "COMM", Id3CommentData(1, "eng", QStringLiteral("Desc"), QStringLiteral("Wide"))),
         QStringLiteral("Wide")},
        {"later comment replaces",
         Id3Frame(3, "COMM", Id3CommentData(3, "eng", QString(), QStringLiteral("first"))) +
             Id3Frame(3, "COMM", Id3CommentData(3, "deu", QStringLiteral("other"), QStringLiteral("second"))),
         QStringLiteral("second")},
        {"UTF-16BE description",
         Id3Frame(4, "COMM", Id3CommentData(2, "eng", QStringLiteral("Desc"), QStringLiteral("Big"))),
         QStringLiteral("Big")},
        {"description without terminator", Id3Frame(3, "COMM", QByteArray("\x03" "engDescription", 15)), QString()},
        {"shorter than the language", Id3Frame(3, "COMM", QByteArray("\x03" "en", 3)), QString()},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        TMediaInfo info;
        EXPECT_EQ(ReadMp3(Mp3(Id3Tag(3, c.frames, 0, 10)), miComment, info), 0);
        EXPECT_EQ(info.Comment, c.expected);
        EXPECT_EQ(info.FoundMask, std::uint32_t(miComment));
    }
}

TEST_F(Id3Test, GenreRules)
{
    struct sCase
    {
        const char* text;
        const char* genre;
    };
    const sCase cases[] = {
        {"(17)", "Rock"},          {"(0)", "Blues"},         {"(191)", "Psybient"},  {"(17)Rock", "Rock"},
        {"(17)Hard Rock", "Hard"}, {"(9)Metal2", "Metal"},   {"(200)", ""},          {"(192)", ""},
        {"17", "17"},              {"(1234)", "(1234)"},     {"Jazz", "Jazz"},       {" (17)", " (17)"},
        {"", ""},                  {"(R&B)", "(R&B)"},
    };
    for (const sCase& c : cases)
        EXPECT_EQ(ParseId3Genre(QString::fromLatin1(c.text)), QString::fromLatin1(c.genre)) << c.text;
    EXPECT_STREQ(Id3GenreNames[14], "R&B");
    EXPECT_STREQ(Id3GenreNames[185], "Neue Deutsche Welle");
}

TEST_F(Id3Test, Id3v1Fields)
{
    struct sCase
    {
        const char* what;
        QByteArray tag;
        QString title;
        QString comment;
        QString genre;
        int track;
        int year;
        std::uint32_t found;
    };
    constexpr std::uint32_t kAlways = miTitle | miArtist | miAlbum | miComment | miGenre;
    const QByteArray comment30 = "123456789012345678901234567890";
    const sCase cases[] = {
        {"ID3v1.1", Id3v1Tag("Title", "Artist", "Album", "1987", "Comment", 5, 17), QStringLiteral("Title"),
         QStringLiteral("Comment"), QStringLiteral("Rock"), 5, 1987, kAlways | miTrack | miYear},
        {"ID3v1.0: 28 comment bytes, no track", Id3v1Tag("Title", "", "", "1987", comment30, -1, 0),
         QStringLiteral("Title"), QString::fromLatin1(comment30.left(28)), QStringLiteral("Blues"), 0, 1987,
         kAlways | miYear},
        {"blanks kept, unknown genre", Id3v1Tag("Padded    ", "", "", "19a7", "", 0, 255),
         QStringLiteral("Padded    "), QString(), QString(), 0, 0, kAlways},
        {"full-width title", Id3v1Tag("ABCDEFGHIJKLMNOPQRSTUVWXYZ1234", "", "", "", "", -1, 12),
         QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ1234"), QString(), QStringLiteral("Other"), 0, 0, kAlways},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        TMediaInfo info;
        EXPECT_EQ(ReadMp3(FakeAudio(500) + c.tag, kAllTags, info), 0);
        EXPECT_EQ(info.Title, c.title);
        EXPECT_EQ(info.Comment, c.comment);
        EXPECT_EQ(info.Genre, c.genre);
        EXPECT_EQ(info.Track, c.track);
        EXPECT_EQ(info.Year, c.year);
        EXPECT_EQ(info.FoundMask, c.found);
    }
}

TEST_F(Id3Test, UnsynchronisedTag)
{
    // The stored size counts the inserted zero bytes; the data reads without them.
    const QByteArray title = Id3Frame(3, "TIT2", QByteArray("\x00" "A\xFF\x00" "B\xFF\x00", 7));
    // A real unsynchronised picture: a zero after every FF.
    QByteArray png = TinyPicture("PNG", kBlue);
    QByteArray stuffed;
    for (char b : png) {
        stuffed += b;
        if (static_cast<std::uint8_t>(b) == 0xFF)
            stuffed += '\0';
    }
    const QByteArray frames = title + Id3Frame(3, "APIC", Id3ApicData(0, "image/png", 3, QString(), stuffed)) +
                              Id3TextFrame(3, "TPE1", QStringLiteral("Artist"));
    TMediaInfo info;
    EXPECT_EQ(ReadMp3(Mp3(Id3Tag(3, frames, 0x80, 10)), kAllTags, info), 0);
    EXPECT_EQ(info.Title, QStringLiteral("A\u00FF" "B\u00FF"));
    EXPECT_EQ(info.Artist, QStringLiteral("Artist"));
    EXPECT_EQ(PictureColour(info), kBlue);
}

TEST_F(Id3Test, CoverPictures)
{
    const auto apic = [](const QByteArray& mime, std::uint8_t type, const QByteArray& picture, int encoding = 0,
                         std::uint8_t flags = 0) {
        return Id3Frame(3, "APIC", Id3ApicData(encoding, mime, type, QStringLiteral("Cover"), picture), flags);
    };
    const QByteArray red = TinyPicture("PNG", kRed);
    const QByteArray blue = TinyPicture("PNG", kBlue);
    struct sCase
    {
        const char* what;
        QByteArray frames;
        QRgb colour; // 0: no picture
        bool found;
    };
    const sCase cases[] = {
        {"webp is skipped", apic("image/png", 4, red) + apic("image/webp", 3, blue), kRed, true},
        {"upper-case MIME is skipped", apic("image/png", 4, red) + apic("IMAGE/PNG", 3, blue), kRed, true},
        {"front cover stays", apic("image/png", 3, blue) + apic("image/png", 4, red), kBlue, true},
        {"front cover replaces", apic("image/png", 4, red) + apic("image/png", 3, blue), kBlue, true},
        {"later cover replaces", apic("image/png", 4, red) + apic("image/png", 5, blue), kBlue, true},
        {"a broken front cover keeps the good one", apic("image/png", 4, red) + apic("image/png", 3, BrokenPng()),
         kRed, true},
        {"only a broken cover", apic("image/png", 3, BrokenPng()), 0, false},
        {"flagged frame is refused", apic("image/png", 4, red) + apic("image/png", 3, blue, 0, 0x40), kRed, true},
        {"UTF-16 description", apic("image/png", 3, blue, 1), kBlue, true},
        {"JPEG", apic("image/jpeg", 3, TinyPicture("JPEG", kBlue)), kBlue, true},
        {"image/jpg", apic("image/jpg", 3, TinyPicture("JPEG", kBlue)), kBlue, true},
        {"BMP", apic("image/bmp", 3, TinyPicture("BMP", kBlue)), kBlue, true},
        {"GIF", apic("image/gif", 3, TinyGif()), kRed, true},
        {"content decides, not MIME", apic("image/gif", 3, blue), kBlue, true},
        {"picture bytes missing", Id3Frame(3, "APIC", QByteArray("\x00image/png\x00\x03" "desc\x00", 17)), 0,
         false},
        {"MIME without end", Id3Frame(3, "APIC", QByteArray("\x00image/png", 10)), 0, false},
        {"v2.2-style id in v2.3 is not a picture", Id3Frame(3, "PIC ", Id3PicData("PNG", 3, blue)), 0, false},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        TMediaInfo info;
        EXPECT_EQ(ReadMp3(Mp3(Id3Tag(3, c.frames, 0, 10)), kAllTags, info), 0);
        if (c.colour == 0) {
            EXPECT_FALSE(info.Picture);
        } else {
            EXPECT_TRUE(SameColour(PictureColour(info), c.colour)) << std::hex << PictureColour(info);
        }
        EXPECT_EQ((info.FoundMask & miPicture) != 0, c.found);
    }
}

TEST_F(Id3Test, Version22Pictures)
{
    const QByteArray blue = TinyPicture("PNG", kBlue);
    struct sCase
    {
        QByteArray format;
        QByteArray picture;
        bool loads;
    };
    const sCase cases[] = {
        {"PNG", blue, true},
        {"png", blue, true},
        {"JPG", TinyPicture("JPEG", kBlue), true},
        {"jpg", TinyPicture("JPEG", kBlue), true},
        {"GIF", TinyGif(), false},
        {"BMP", TinyPicture("BMP", kBlue), false},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.format.constData());
        TMediaInfo info;
        EXPECT_EQ(ReadMp3(Mp3(Id3Tag(2, Id3Frame(2, "PIC", Id3PicData(c.format, 0, c.picture)), 0, 10)),
                          kPictureOnly, info),
                  0);
        EXPECT_EQ(info.Picture != nullptr, c.loads);
        EXPECT_EQ(info.FoundMask, c.loads ? 0x80000000u : 0u);
    }
}

TEST_F(Id3Test, APictureInTheRecordIsReplacedOnlyByOneThatLoads)
{
    TMediaInfo info;
    info.Picture = std::make_unique<TBitmapEx>();
    info.Picture->Assign(QImage(1, 1, QImage::Format_RGB32));
    const TBitmapEx* before = info.Picture.get();
    const auto file = [](const QByteArray& picture) {
        return Mp3(Id3Tag(3, Id3Frame(3, "APIC", Id3ApicData(0, "image/png", 3, QString(), picture)), 0, 10));
    };
    EXPECT_EQ(ReadMp3(file(BrokenPng()), kPictureOnly, info), 0);
    EXPECT_EQ(info.Picture.get(), before);
    EXPECT_EQ(ReadMp3(file(TinyPicture("PNG", kBlue)), kPictureOnly, info), 0);
    EXPECT_EQ(PictureColour(info), kBlue);
}

TEST_F(Id3Test, DamagedLengthsGiveCodes)
{
    const QByteArray title = Id3TextFrame(3, "TIT2", QStringLiteral("Title"));
    struct sCase
    {
        const char* what;
        QByteArray file;
        int result;
    };
    const sCase cases[] = {
        {"frame size 0xFFFFFFFF", Mp3(Id3Tag(3, title + Id3Frame(3, "TPE1", "x", 0, 0xFFFFFFFFLL))), 4},
        {"synchsafe size with high bits", Mp3(Id3Tag(4, title + QByteArray("TPE1\xFF\xFF\xFF\xFF\x00\x00", 10))), 4},
        {"frame size past the file", Id3Tag(3, title + Id3Frame(3, "TALB", "x", 0, 5000)) + FakeAudio(200), 4},
        {"huge tag size", Mp3(Id3Tag(3, title, 0, 0, 0x0FFFFFFF)), 0},
        // The next header begins 6 bytes before the end of a 128-byte file.
        {"header cut at the file's end",
         Id3Tag(3, Id3Frame(3, "TIT2", Id3TextData(3, QStringLiteral("Title")) + QByteArray(96, '\0')) +
                       QByteArray("TPE1\x00\x00", 6),
                0, 0, 200),
         4},
        {"garbage after the frames", Id3Tag(3, title).leftJustified(200, 'A'), 4},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        TMediaInfo info;
        EXPECT_EQ(ReadMp3(c.file, kAllTags, info), c.result);
        EXPECT_EQ(info.Title, QStringLiteral("Title"));
    }
}

TEST_F(Id3Test, EveryCutOfATaggedFileIsSafe)
{
    const QByteArray frames = Join({
        Id3TextFrame(4, "TIT2", QStringLiteral("Title")),
        Id3Frame(4, "COMM", Id3CommentData(1, "eng", QStringLiteral("d"), QStringLiteral("c"))),
        Id3Frame(4, "APIC", Id3ApicData(1, "image/png", 3, QStringLiteral("x"), TinyPicture("PNG", kRed))),
        Id3TextFrame(4, "TRCK", QStringLiteral("3")),
    });
    const QByteArray whole = Mp3(Id3Tag(4, frames, 0x80, 8), Id3v1Tag("T", "A", "B", "1999", "C", 3, 1));
    for (qsizetype size = 0; size <= whole.size(); size += 3) {
        TMediaInfo info;
        const int result = ReadMp3(whole.left(size), kAllTags, info);
        EXPECT_TRUE(result == -1 || (result >= 0 && result <= 4)) << size;
        // Every size, in memory that ends where readable memory does.
        for (qsizetype cut = size; cut < size + 3 && cut <= whole.size(); ++cut) {
            TMediaInfo guarded;
            const int inMemory = ReadGuarded(ffMP3, whole.left(cut), kAllTags, guarded);
            EXPECT_TRUE(inMemory >= 0 && inMemory <= 4) << cut;
        }
    }
}

} // namespace
