// APEv2 tags in Monkey's Audio, Musepack and WavPack files: the content test,
// the header tests, the item table, covers, the last window and damaged items.

#include <cstdint>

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

// Audio content of the three kinds, by its signature.
QByteArray Content(const char* signature, int size = 800)
{
    return QByteArray(signature) + QByteArray(size, '\x21');
}

QByteArray Ape(const ByteList& items)
{
    return Content("MAC ") + ApeTag(items);
}

class ApeTest : public TagFileTest
{
protected:
    int ReadApe(const QByteArray& bytes, std::int64_t mask, TMediaInfo& info)
    {
        return Read(QStringLiteral("song.ape"), bytes, mask, info);
    }
};

TEST_F(ApeTest, ContainersAndContent)
{
    const QByteArray tag = ApeTag({ApeItem("Title", "APE title")});
    struct sCase
    {
        const char* name;
        QByteArray file;
        int result;
        bool read;
    };
    const sCase cases[] = {
        {"a.ape", Content("MAC ") + tag, 0, true},
        {"a.mpc", Content("MPCK") + tag, 0, true},
        {"a.wv", Content("wvpk") + tag, 0, true},
        {"b.wv", Content("MAC ") + tag, 0, true}, // any of the three will do
        {"b.ape", Content("RIFF") + tag, 1, false},
        {"c.ape", Id3Tag(3, Id3TextFrame(3, "TIT2", QStringLiteral("x"))) + Content("MAC ") + tag, 1, false},
        {"b.mpc", Content("MP+\x07") + tag, 1, false}, // a stream version that is not sniffed
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        TMediaInfo info;
        EXPECT_EQ(Read(QString::fromLatin1(c.name), c.file, kAllTags, info), c.result);
        EXPECT_EQ(info.Title == QStringLiteral("APE title"), c.read);
    }
}

TEST_F(ApeTest, EveryFieldAndTheItemTable)
{
    TMediaInfo info;
    ASSERT_EQ(ReadApe(Ape({ApeItem("Title", "Títle"), ApeItem("ALBUM", "Album"), ApeItem("Artist", "Artist"),
                           ApeItem("Genre", "Genre"), ApeItem("Comment", "Comment"), ApeItem("Track", "3"),
                           ApeItem("Year", " 2004"), ApeCoverItem("Cover Art (Front)", TinyPicture("PNG", kBlue))}),
                      kAllTags, info),
              0);
    EXPECT_EQ(info.Title, QStringLiteral("Títle"));
    EXPECT_EQ(info.Album, QStringLiteral("Album"));
    EXPECT_EQ(info.Artist, QStringLiteral("Artist"));
    EXPECT_EQ(info.Genre, QStringLiteral("Genre"));
    EXPECT_EQ(info.Comment, QStringLiteral("Comment"));
    EXPECT_EQ(info.Track, 3);
    EXPECT_EQ(info.Year, 2004);
    EXPECT_EQ(PictureColour(info), kBlue);
    EXPECT_EQ(info.FoundMask, std::uint32_t(kAllTags));

    struct sCase
    {
        const char* what;
        ByteList items;
        QString title;
        int track;
        std::uint32_t found;
    };
    const sCase cases[] = {
        {"the later of two keys wins", {ApeItem("Title", "first"), ApeItem("TITLE", "second")},
         QStringLiteral("second"), 0, miTitle},
        {"track with a total", {ApeItem("Track", "3/12")}, QString(), 3, miTrack},
        {"track with zeros and a total", {ApeItem("Track", "03/12")}, QString(), 3, miTrack},
        {"several values: the first", {ApeItem("Title", QByteArray("ab\0cd", 5))}, QStringLiteral("ab"), 0, miTitle},
        {"several tracks: the first", {ApeItem("Track", QByteArray("7\0" "8", 3))}, QString(), 7, miTrack},
        {"a binary title is text", {ApeItem("Title", "binary", 2)}, QStringLiteral("binary"), 0, miTitle},
        {"unknown keys", {ApeItem("Subtitle", "x"), ApeItem("", "y")}, QString(), 0, 0},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        TMediaInfo item;
        EXPECT_EQ(ReadApe(Ape(c.items), kAllTags, item), 0);
        EXPECT_EQ(item.Title, c.title);
        EXPECT_EQ(item.Track, c.track);
        EXPECT_EQ(item.FoundMask, c.found);
    }
}

TEST_F(ApeTest, HeaderTests)
{
    const ByteList items = {ApeItem("Title", "found")};
    struct sCase
    {
        const char* what;
        QByteArray tag;
        bool read;
    };
    QByteArray reserved = ApeTag(items);
    reserved[27] = 1;
    const sCase cases[] = {
        {"version 2000", ApeTag(items), true},
        {"version 1000 shares a bit", ApeTag(items, true, true, 1000), true},
        {"version 32 shares none", ApeTag(items, true, true, 32), false},
        {"footer only", ApeTag(items, false, true), false},
        {"reserved bytes set", reserved, false},
        {"no items", ApeTag(items, true, true, 2000, 0), false},
        // The footer of an earlier tag is found first: the header after it is not looked at.
        {"footer found first", ApeTag({ApeItem("Title", "old")}, false, true) + ApeTag(items), false},
        {"header cut at the end", ApeTag(items).left(20), false},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        TMediaInfo info;
        EXPECT_EQ(ReadApe(Content("MAC ") + c.tag, kAllTags, info), 0);
        EXPECT_EQ(info.Title == QStringLiteral("found"), c.read);
        EXPECT_EQ(info.FoundMask != 0, c.read);
    }
}

TEST_F(ApeTest, Covers)
{
    const QByteArray red = TinyPicture("PNG", kRed);
    const QByteArray blue = TinyPicture("PNG", kBlue);
    QByteArray broken = blue;
    for (qsizetype i = 16; i < broken.size() - 16; ++i)
        broken[i] = 'z';
    struct sCase
    {
        const char* what;
        ByteList items;
        QRgb colour;
    };
    const sCase cases[] = {
        {"back then front", {ApeCoverItem("Cover Art (Back)", red), ApeCoverItem("Cover Art (Front)", blue)}, kBlue},
        {"front then back", {ApeCoverItem("Cover Art (Front)", blue), ApeCoverItem("Cover Art (Back)", red)}, kBlue},
        {"later binary item replaces", {ApeCoverItem("Cover Art (Back)", blue), ApeCoverItem("Other", red)}, kRed},
        {"a broken cover keeps the good one",
         {ApeCoverItem("Cover Art (Back)", red), ApeCoverItem("Cover Art (Front)", broken)}, kRed},
        {"text items are no covers", {ApeCoverItem("Cover Art (Back)", red), ApeItem("Cover Art (Front)", blue)},
         kRed},
        {"a binary value without file name", {ApeCoverItem("Cover Art (Back)", red),
                                              ApeItem("Cover Art (Front)", QByteArray(30, 'n'), 2)},
         kRed},
        {"JPEG", {ApeCoverItem("Cover Art (Front)", TinyPicture("JPEG", kBlue))}, kBlue},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        TMediaInfo info;
        EXPECT_EQ(ReadApe(Ape(c.items), kPictureOnly, info), 0);
        EXPECT_TRUE(SameColour(PictureColour(info), c.colour)) << std::hex << PictureColour(info);
        EXPECT_EQ(info.FoundMask, 0x80000000u);
    }

    TMediaInfo none;
    none.Title = QStringLiteral("kept");
    EXPECT_EQ(ReadApe(Ape({ApeItem("Title", "t"), ApeCoverItem("Cover Art (Front)", broken)}), kPictureOnly, none),
              0);
    EXPECT_FALSE(none.Picture);
    EXPECT_EQ(none.FoundMask, 0u);
    EXPECT_EQ(none.Title, QStringLiteral("kept"));
}

TEST_F(ApeTest, OnlyTheLastWindowIsSearched)
{
    // A 1.1 MB cover puts the header before the last window: not found.
    const QByteArray big = Ape({ApeItem("Title", "t"), ApeItem("Cover Art (Front)", QByteArray(1100000, 'c'), 2)});
    TMediaInfo info;
    EXPECT_EQ(ReadApe(big, kAllTags, info), 0);
    EXPECT_EQ(info.FoundMask, 0u);

    // A tag at the end of a 3 MB file is.
    TMediaInfo far;
    EXPECT_EQ(ReadApe(Content("MAC ", 3000000) + ApeTag({ApeItem("Title", "far")}), kAllTags, far), 0);
    EXPECT_EQ(far.Title, QStringLiteral("far"));
}

TEST_F(ApeTest, DamagedItemsStopTheWalk)
{
    struct sCase
    {
        const char* what;
        QByteArray file;
    };
    const ByteList good = {ApeItem("Title", "kept")};
    const sCase cases[] = {
        {"more items than there are", Content("MAC ") + ApeTag(good, true, false, 2000, 1000000)},
        {"value size past the end",
         Content("MAC ") +
             ApeTag({good[0], LittleEndian32(0x7FFFFFFF) + LittleEndian32(0) + QByteArray("Artist\0v", 8)}, true,
                    false)},
        {"key without end", Content("MAC ") + ApeTag({good[0], LittleEndian32(1) + LittleEndian32(0) + "Artist"},
                                                      true, false)},
        {"item header cut", Content("MAC ") + ApeTag({good[0], QByteArray("\x01\x00\x00", 3)}, true, false)},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        TMediaInfo info;
        EXPECT_EQ(ReadApe(c.file, kAllTags, info), 0);
        EXPECT_EQ(info.Title, QStringLiteral("kept"));
        EXPECT_EQ(info.FoundMask, std::uint32_t(miTitle));
    }
}

TEST_F(ApeTest, EveryCutOfATaggedFileIsSafe)
{
    const QByteArray whole = Ape({ApeItem("Title", "t"), ApeItem("Year", "2001"),
                                  ApeCoverItem("Cover Art (Front)", TinyPicture("PNG", kRed))});
    for (qsizetype size = 0; size <= whole.size(); size += 3) {
        TMediaInfo info;
        const int result = ReadApe(whole.left(size), kAllTags, info);
        EXPECT_TRUE(result == -1 || result == 0 || result == 1) << size;
        // Every size, in memory that ends where readable memory does.
        for (qsizetype cut = size; cut < size + 3 && cut <= whole.size(); ++cut) {
            TMediaInfo guarded;
            const int inMemory = ReadGuarded(ffAPE, whole.left(cut), kAllTags, guarded);
            EXPECT_TRUE(inMemory == 0 || inMemory == 1) << cut;
        }
    }
}

} // namespace
