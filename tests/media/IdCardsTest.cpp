// The extension and codec catalogues: built-in cards, the key rule, lookups
// that never insert, and the card texts of the override log.

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include "common/FixedPerceivedTypes.h"
#include "common/UserFolders.h"
#include "media/IdCards.h"

namespace {

// Building a catalogue reads the overrides from the key store.
const auto* kUserFolders = ::testing::AddGlobalTestEnvironment(new testutil::TUserFoldersEnvironment);

struct sExpectedRow
{
    const char* Extensions;
    int FT, FF, Transparent, Viewer, Info, Hash, Thumb;
};

// The built-in cards as the program documents them, one row per shared card.
const sExpectedRow kBuiltIn[] = {
    {".jpg .jpeg .jfif .jif", 1, 0x1001, 0, 7, 12, 12, 14},
    {".tif .tiff", 1, 0x1004, 0, 7, 12, 12, 14},
    {".png", 1, 0x1002, 1, 7, 1, 1, 14},
    {".bmp", 1, 0x1003, 0, 7, 2, 2, 14},
    {".gif", 1, 0x1005, 1, 7, 7, 4, 14},
    {".ico", 1, 0x1006, 0, 7, 7, 7, 14},
    {".heic .heif", 1, 0x1011, 0, 7, 7, 7, 14},
    {".psd .pdd", 1, 0x1013, 0, 13, 5, 13, 13},
    {".jpf .jpx .jp2 .j2c .j2k .jpc", 1, 0x1007, 0, 13, 13, 13, 13},
    {".jxl", 1, 0x1008, 0, 13, 13, 13, 13},
    {".iff", 1, 0x1009, 0, 13, 13, 13, 13},
    {".ppm", 1, 0x100A, 0, 13, 13, 13, 13},
    {".pcx", 1, 0x100B, 0, 13, 13, 13, 13},
    {".tga", 1, 0x100C, 0, 13, 13, 13, 13},
    {".pbm", 1, 0x100D, 0, 13, 13, 13, 13},
    {".sgi", 1, 0x100E, 0, 13, 13, 13, 13},
    {".qoi", 1, 0x100F, 0, 13, 13, 13, 13},
    {".webp", 1, 0x1010, 0, 13, 13, 13, 13},
    {".avif", 1, 0x1012, 0, 13, 13, 13, 13},
    {".raw .arw .dng .cr2 .cr3 .erf .srw .orf .rw2 .pef .sr2 .srf .nef .x3f .kdc .raf .3fr .fff .nrw .mef", 1,
     0x1014, 0, 6, 6, 12, 6},
    {".crw .dcr .mrw .ptx .rwl", 1, 0x1014, 0, 6, 6, 12, 14},
    {".avi", 2, 0x2001, 0, 0, 0, 0, 13},
    {".mkv", 2, 0x2002, 0, 0, 0, 0, 13},
    {".wmv", 2, 0x2003, 0, 0, 0, 0, 13},
    {".mp4", 2, 0x2004, 0, 0, 0, 0, 13},
    {".mov", 2, 0x2005, 0, 0, 0, 0, 13},
    {".asf", 2, 0x2006, 0, 0, 0, 0, 13},
    {".mp3", 3, 0x4001, 0, 0, 0, 13, 12},
    {".flac", 3, 0x4002, 0, 0, 0, 13, 12},
    {".mp2", 3, 0x4003, 0, 0, 0, 13, 14},
    {".wma", 3, 0x4004, 0, 0, 0, 10, 14},
    {".ac3", 3, 0x4005, 0, 0, 0, 13, 14},
    {".m4a", 3, 0x4006, 0, 0, 0, 13, 14},
    {".amr", 3, 0x4007, 0, 0, 0, 13, 14},
    {".ogg .oga", 3, 0x4008, 0, 0, 0, 13, 12},
    {".opus", 3, 0x4009, 0, 0, 0, 13, 12},
    {".mka", 3, 0x400A, 0, 0, 0, 13, 12},
    {".ape", 3, 0x400B, 0, 0, 0, 13, 12},
    {".mpc", 3, 0x400C, 0, 0, 0, 13, 12},
    {".wv", 3, 0x400D, 0, 0, 0, 13, 12},
    {".wav", 3, 0x400E, 0, 0, 0, 13, 14},
};

QString CardText(const ExtIdCard& card)
{
    QString text;
    ExtIdCardToText(text, card);
    return text;
}

// Without the machine's perceived types, so that only the program's own
// cards and lists are in the catalogue.
class IdCardsExtTest : public ::testing::Test
{
protected:
    TIdCardsExt Cards{sDarkExtLists{}, testutil::TFixedPerceivedTypes()};
};

TEST_F(IdCardsExtTest, BuiltInCardsHoldEveryField)
{
    int perKind[4] = {};
    int raw = 0;
    for (const auto& row : kBuiltIn) {
        for (const QString& ext : QString::fromLatin1(row.Extensions).split(u' ')) {
            SCOPED_TRACE(ext.toStdString());
            bool found = false;
            const ExtIdCard& card = Cards.GetCard(ext, &found);
            ASSERT_TRUE(found);
            EXPECT_EQ(int(card.FT), row.FT);
            EXPECT_EQ(int(card.FF), row.FF);
            EXPECT_EQ(card.SFF, 0);
            EXPECT_EQ(card.Excluded, 0);
            EXPECT_EQ(card.Transparent, row.Transparent);
            EXPECT_EQ(int(card.CodecViewer), row.Viewer);
            EXPECT_EQ(int(card.CodecInfo), row.Info);
            EXPECT_EQ(int(card.CodecHash), row.Hash);
            EXPECT_EQ(int(card.CodecThumb), row.Thumb);
            // A full name reaches the very same card.
            EXPECT_EQ(&Cards.GetCard(QStringLiteral("/home/u/file") + ext), &card);
            EXPECT_EQ(Cards.GetFileFormat(ext), row.FF);
            EXPECT_EQ(int(Cards.GetFileType(ext)), row.FT);
            ++perKind[row.FT];
            raw += row.FF == 0x1014;
        }
    }
    EXPECT_EQ(perKind[1], 55);
    EXPECT_EQ(perKind[2], 6);
    EXPECT_EQ(perKind[3], 15);
    EXPECT_EQ(raw, 25);
    // 76 extension cards, the 7 kind cards and the extensions that only the
    // built-in perceived-type lists give (13 video, 18 documents), nothing more.
    EXPECT_EQ(Cards.CardCount(), 114u);
}

TEST_F(IdCardsExtTest, KeyRule)
{
    struct sCase
    {
        QString Name;
        bool Found;
        int FT;
        int FF;
    };
    const sCase cases[] = {
        {"photo.jpg", true, 1, 0x1001},
        {"photo.JPG", false, 6, 0},            // callers lower-case; nothing folds case here
        {".jpg", true, 1, 0x1001},
        {"/pictures/photo.jpg", true, 1, 0x1001},
        {"C:\\pictures\\photo.jpg", true, 1, 0x1001},
        {"archive.tar.gz", false, 6, 0},       // the last dot decides
        {"/home/u/dir.x/file", false, 6, 0},   // the last dot lies in a folder name
        {"file", false, 6, 0},
        {"", false, 6, 0},
        {"photo.", false, 6, 0},               // key "."
        {".", false, 6, 0},
        {"IMAGE", false, 6, 0},                // kind cards are out of reach
        {"NONE", false, 6, 0},
        {"../photo.jpg", false, 6, 0},         // a leading dot makes the whole text the key
        {"/home/u/.jpg", true, 1, 0x1001},     // a hidden file named .jpg
        {"/home/u/shot.cr2", true, 1, 0x1014}, // RAW: the card holds no subtype
        {"a.b.wv", true, 3, 0x400D},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name.toStdString());
        bool found = !c.Found;
        const ExtIdCard& card = Cards.GetCard(c.Name, &found);
        EXPECT_EQ(found, c.Found);
        EXPECT_EQ(int(card.FT), c.FT);
        EXPECT_EQ(int(card.FF), c.FF);
        EXPECT_EQ(int(Cards.GetFileType(c.Name)), c.FT);
        EXPECT_EQ(Cards.GetFileFormat(c.Name), c.FF);
        if (!c.Found) {
            EXPECT_EQ(&card, &Cards.GetCard(QStringLiteral("nothing.zzz")));
        }
    }
    // Found is optional.
    EXPECT_EQ(Cards.GetCard(QStringLiteral(".png")).FF, 0x1002);
}

TEST_F(IdCardsExtTest, NoneCardIsTheKindSixCardWithNothingSet)
{
    EXPECT_EQ(CardText(Cards.GetCard(QStringLiteral("x.unknown"))),
              QStringLiteral("FT=6\tFF=0\tSFF=0\tExcluded=0\tTransparent=0\tCodecViewer=0\tCodecInfo=0\t"
                             "CodecHash=0\tCodecThumb=0\t"));
}

// Lookups run on many threads without a lock: one that inserted would race.
TEST_F(IdCardsExtTest, LookupsNeverInsert)
{
    const std::size_t before = Cards.CardCount();
    const ExtIdCard* none = &Cards.GetCard(QStringLiteral("a.none1"));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                const QString name = QStringLiteral("f%1.x%2").arg(t).arg(i);
                EXPECT_EQ(&Cards.GetCard(name), none);
                EXPECT_EQ(Cards.GetFileFormat(name), 0);
                EXPECT_EQ(Cards.GetFileType(name), MediaKind::None);
                EXPECT_EQ(Cards.GetCard(QStringLiteral("f.jpg")).FF, ffJPEG);
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(Cards.CardCount(), before);
}

TEST_F(IdCardsExtTest, NameThatNoPathCanHoldThrows)
{
    const QString withNul = QStringLiteral("dir/a") + QChar(u'\0') + QStringLiteral("b.jpg");
    EXPECT_THROW(Cards.GetCard(withNul), std::invalid_argument);
    EXPECT_THROW(Cards.GetFileFormat(withNul), std::invalid_argument);
    EXPECT_THROW(Cards.GetFileType(withNul), std::invalid_argument);
    // A text with a leading dot is a key as it stands and is never checked.
    const QString dotted = QStringLiteral(".jp") + QChar(u'\0');
    EXPECT_NO_THROW(Cards.GetCard(dotted));
    EXPECT_EQ(Cards.GetFileFormat(dotted), 0);
}

TEST(ExtIdCardToText, AppendsEveryFieldInOrderWithItsSign)
{
    TIdCardsExt cards{sDarkExtLists{}};
    QString text = QStringLiteral(".jpg:\t");
    ExtIdCardToText(text, cards.GetCard(QStringLiteral(".jpg")));
    EXPECT_EQ(text, QStringLiteral(".jpg:\tFT=1\tFF=4097\tSFF=0\tExcluded=0\tTransparent=0\tCodecViewer=7\t"
                                   "CodecInfo=12\tCodecHash=12\tCodecThumb=14\t"));

    // FF and SFF are unsigned, the other fields signed 8-bit values.
    const ExtIdCard extreme{static_cast<MediaKind>(-1), static_cast<FileFormatCode>(0xFFFF), 255, -128, 127,
                            static_cast<CodecChoice>(-1), static_cast<CodecChoice>(-2), static_cast<CodecChoice>(3),
                            static_cast<CodecChoice>(16)};
    EXPECT_EQ(CardText(extreme), QStringLiteral("FT=-1\tFF=65535\tSFF=255\tExcluded=-128\tTransparent=127\t"
                                                "CodecViewer=-1\tCodecInfo=-2\tCodecHash=3\tCodecThumb=16\t"));
}

TEST(ExtIdCard, IsAPlainValue)
{
    TIdCardsExt cards{sDarkExtLists{}};
    ExtIdCard copy = cards.GetCard(QStringLiteral(".png"));
    copy.FT = MediaKind::Video;
    copy.Transparent = 0;
    EXPECT_EQ(copy.FF, ffPNG);
    EXPECT_EQ(cards.GetCard(QStringLiteral(".png")).FT, MediaKind::Image);
    EXPECT_EQ(cards.GetCard(QStringLiteral(".png")).Transparent, 1);
}

TEST(IdCardsCodec, BuiltInCardsAndDefault)
{
    TIdCardsCodec codecs;
    EXPECT_EQ(codecs.CardCount(), 6u);

    bool found = true;
    const CodecIdCard& unknown = codecs.GetCard(0, &found);
    EXPECT_FALSE(found);
    EXPECT_EQ(unknown.Excluded, 0);
    EXPECT_EQ(unknown.RealVideoMode, 0);

    const CodecIdCard& byDefaultId = codecs.GetCard(-1, &found);
    EXPECT_TRUE(found);
    EXPECT_EQ(&byDefaultId, &unknown);

    struct sCase
    {
        std::int32_t Id;
        bool Found;
        int Excluded, RealVideoMode;
    };
    const sCase cases[] = {
        {5, true, 0, 1},    {6, true, 0, 1},   {68, true, 0, 1}, {69, true, 0, 1}, {192, true, 1, 0},
        {7, false, 0, 0},   {27, false, 0, 0}, {-2, false, 0, 0},
        {std::numeric_limits<std::int32_t>::min(), false, 0, 0},
        {std::numeric_limits<std::int32_t>::max(), false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Id);
        const CodecIdCard& card = codecs.GetCard(c.Id, &found);
        EXPECT_EQ(found, c.Found);
        EXPECT_EQ(card.Excluded, c.Excluded);
        EXPECT_EQ(card.RealVideoMode, c.RealVideoMode);
        if (!c.Found) {
            EXPECT_EQ(&card, &unknown);
        }
        EXPECT_EQ(&codecs.GetCard(c.Id), &card); // found is optional
    }
    // Misses answered with the default card, never by inserting one.
    EXPECT_EQ(codecs.CardCount(), 6u);
}

TEST(CodecIdCardToText, AppendsBothFields)
{
    TIdCardsCodec codecs;
    QString text = QStringLiteral("192 (AVS2):\t");
    CodecIdCardToText(text, codecs.GetCard(192));
    EXPECT_EQ(text, QStringLiteral("192 (AVS2):\tExcluded=1\tRealVideoMode=0\t"));

    QString negative;
    CodecIdCardToText(negative, CodecIdCard{std::numeric_limits<std::int32_t>::min(), -1});
    EXPECT_EQ(negative, QStringLiteral("Excluded=-2147483648\tRealVideoMode=-1\t"));
}

} // namespace
