// The steps that build the catalogues from outside the program: the system's
// perceived types with the built-in lists and the dark lists of the settings,
// and the user's overrides in the key store with their log entries.

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include "common/FixedPerceivedTypes.h"
#include "common/LogCapture.h"
#include "common/UserFolders.h"
#include "lib/LibSpec.h"
#include "media/IdCards.h"
#include "platform/PerceivedTypes.h"
#include "platform/Registry.h"
#include "startup/Settings.h"

namespace {

const auto* kUserFolders = ::testing::AddGlobalTestEnvironment(new testutil::TUserFoldersEnvironment);

using testutil::TFixedPerceivedTypes;

QString CardText(const ExtIdCard& card)
{
    QString text;
    ExtIdCardToText(text, card);
    return text;
}

QString CodecCardText(const CodecIdCard& card)
{
    QString text;
    CodecIdCardToText(text, card);
    return text;
}

const QString kVideoCardText = QStringLiteral(
    "FT=2\tFF=8192\tSFF=0\tExcluded=0\tTransparent=0\tCodecViewer=0\tCodecInfo=0\tCodecHash=0\tCodecThumb=13\t");
const QString kDocCardText = QStringLiteral(
    "FT=5\tFF=0\tSFF=0\tExcluded=0\tTransparent=0\tCodecViewer=0\tCodecInfo=0\tCodecHash=0\tCodecThumb=0\t");
const QString kImageCardText = QStringLiteral(
    "FT=1\tFF=4096\tSFF=0\tExcluded=0\tTransparent=0\tCodecViewer=0\tCodecInfo=0\tCodecHash=0\tCodecThumb=0\t");
const QString kAudioCardText = QStringLiteral(
    "FT=3\tFF=16384\tSFF=0\tExcluded=0\tTransparent=0\tCodecViewer=0\tCodecInfo=0\tCodecHash=0\tCodecThumb=0\t");
const QString kTextCardText = QStringLiteral(
    "FT=4\tFF=0\tSFF=0\tExcluded=0\tTransparent=0\tCodecViewer=0\tCodecInfo=0\tCodecHash=0\tCodecThumb=0\t");
const QString kNoneCardText = QStringLiteral(
    "FT=6\tFF=0\tSFF=0\tExcluded=0\tTransparent=0\tCodecViewer=0\tCodecInfo=0\tCodecHash=0\tCodecThumb=0\t");
const QString kJpegCardText = QStringLiteral(
    "FT=1\tFF=4097\tSFF=0\tExcluded=0\tTransparent=0\tCodecViewer=7\tCodecInfo=12\tCodecHash=12\tCodecThumb=14\t");
const QString kRawCardText = QStringLiteral(
    "FT=1\tFF=4116\tSFF=0\tExcluded=0\tTransparent=0\tCodecViewer=6\tCodecInfo=6\tCodecHash=12\tCodecThumb=6\t");

// A store of its own, the default settings and a log to read back; the dark
// lists are put back afterwards for the other tests of this program.
class IdCardsSourcesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        TRegistry::SetStoreFile(dir.path() + QStringLiteral("/Registry.db"));
        for (int i = 0; i < 5; ++i)
            savedDarkLists[i] = (gSettings.*kDarkLists[i]).Get();
        SetDefaultSettings(false);
    }
    void TearDown() override
    {
        for (int i = 0; i < 5; ++i)
            (gSettings.*kDarkLists[i]).Set(savedDarkLists[i]);
        TRegistry::SetStoreFile(QString());
    }

    // Opens (creating) the override key "IdCards\<group>\<name>" for writing.
    static void WithOverrideKey(const QString& group, const QString& name, const std::function<void(TRegistry&)>& fill)
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(GetRegistryKeyPath() + QStringLiteral("\\IdCards\\") + group + u'\\' + name, true));
        fill(reg);
    }
    static void SetExt(const QString& name, std::vector<std::pair<const char*, std::int32_t>> values)
    {
        WithOverrideKey(QStringLiteral("Ext"), name, [&](TRegistry& reg) {
            for (const auto& [value, number] : values)
                reg.WriteInteger(QLatin1String(value), number);
        });
    }
    static void SetCodec(const QString& name, std::vector<std::pair<const char*, std::int32_t>> values)
    {
        WithOverrideKey(QStringLiteral("Codec"), name, [&](TRegistry& reg) {
            for (const auto& [value, number] : values)
                reg.WriteInteger(QLatin1String(value), number);
        });
    }

    // The entries of the catalogues' unit with the given description.
    std::vector<QString> Logged(const QString& description) const
    {
        std::vector<QString> texts;
        for (const auto& [entry, text] : log.EntriesOf(QStringLiteral("IdCards"))) {
            if (entry.description == description)
                texts.push_back(text);
        }
        return texts;
    }
    // The dark lists as the settings hold them now.
    static sDarkExtLists Dark()
    {
        return {gSettings.ImageDarkExt.Get(), gSettings.VideoDarkExt.Get(), gSettings.AudioDarkExt.Get(),
                gSettings.TextDarkExt.Get(), gSettings.DocDarkExt.Get()};
    }
    static QString Dump(const QString& details)
    {
        return QStringLiteral("Dump: [\r\n") + details + QStringLiteral("\r\n]");
    }

    static inline TGuarded<QByteArray> TSettings::*const kDarkLists[5] = {
        &TSettings::ImageDarkExt, &TSettings::VideoDarkExt, &TSettings::AudioDarkExt, &TSettings::TextDarkExt,
        &TSettings::DocDarkExt};

    QTemporaryDir dir;
    QByteArray savedDarkLists[5];
    testutil::TLogCapture log;
};

// ---------------------------------------------------------------------------
// Perceived types

TEST_F(IdCardsSourcesTest, PerceivedTypesGiveCopiesOfKindCardsWithTheDefaultSettings)
{
    const TFixedPerceivedTypes system({
        {QStringLiteral(".jxr"), QStringLiteral("image")},     // ImageDarkExt lists it
        {QStringLiteral(".mid"), QStringLiteral("audio")},     // AudioDarkExt lists it
        {QStringLiteral(".mp4"), QStringLiteral("audio")},     // its built-in card wins
        {QStringLiteral(".pdf"), QStringLiteral("image")},     // the built-in document list wins
        {QStringLiteral(".svg"), QStringLiteral("Image")},     // case ignored
        {QStringLiteral(".blk"), QStringLiteral(" image")},    // but not a blank
        {QStringLiteral(".HDRX"), QStringLiteral("image")},    // keys are lower-cased
        {QStringLiteral(".txt"), QStringLiteral("TEXT")},
        {QStringLiteral(".oga2"), QStringLiteral("audio")},
        {QStringLiteral(".x3f"), QStringLiteral("audio")},     // dark for audio; the RAW card anyway
        {QStringLiteral(".odg"), QStringLiteral("document")},
        {QStringLiteral(".zip"), QString()},                    // no perceived type
        {QStringLiteral(".stl"), QStringLiteral("model")},     // none of the five words
    });
    const TIdCardsExt cards(Dark(), system);

    struct sCase
    {
        const char* Key;
        bool Found;
        const QString& Text;
    };
    const sCase cases[] = {
        // the built-in lists
        {".mpg", true, kVideoCardText},   {".mpeg", true, kVideoCardText}, {".webm", true, kVideoCardText},
        {".ts", true, kVideoCardText},    {".ogv", true, kVideoCardText},  {".3gp", true, kVideoCardText},
        {".pdf", true, kDocCardText},     {".docx", true, kDocCardText},   {".xltx", true, kDocCardText},
        // what the system says, within the dark lists
        {".jxr", false, kNoneCardText},   {".mid", false, kNoneCardText},  {".svg", true, kImageCardText},
        {".blk", false, kNoneCardText},   {".hdrx", true, kImageCardText}, {".HDRX", false, kNoneCardText},
        {".txt", true, kTextCardText},    {".oga2", true, kAudioCardText}, {".x3f", true, kRawCardText},
        {".odg", true, kDocCardText},     {".zip", false, kNoneCardText},  {".stl", false, kNoneCardText},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Key);
        bool found = !c.Found;
        EXPECT_EQ(CardText(cards.GetCard(QLatin1String(c.Key), &found)), c.Text);
        EXPECT_EQ(found, c.Found);
    }
    EXPECT_EQ(cards.GetCard(QStringLiteral("/home/u/Videos/clip.mpg")).FF, ffVideo);
    EXPECT_EQ(cards.GetFileType(QStringLiteral("report.pdf")), MediaKind::Document);
    EXPECT_EQ(cards.GetCard(QStringLiteral(".mp4")).FF, ffMP4);
    // Each extension has a card of its own, not the kind card.
    EXPECT_NE(&cards.GetCard(QStringLiteral(".mpg")), &cards.GetCard(QStringLiteral(".mpeg")));
    // Nothing was overridden.
    EXPECT_TRUE(log.EntriesOf(QStringLiteral("IdCards")).empty());
}

TEST_F(IdCardsSourcesTest, SystemListIsTakenFromItsFirstExtensionToItsLast)
{
    const TFixedPerceivedTypes system({
        {QStringLiteral("*"), QStringLiteral("image")},
        {QStringLiteral("AllFilesystemObjects"), QStringLiteral("image")},
        {QStringLiteral(".aaa"), QStringLiteral("image")},
        {QStringLiteral("Applications"), QStringLiteral("image")}, // ends the pass
        {QStringLiteral(".zzz"), QStringLiteral("image")},
    });
    const TIdCardsExt cards(Dark(), system);
    EXPECT_EQ(cards.GetFileType(QStringLiteral(".aaa")), MediaKind::Image);
    EXPECT_EQ(cards.GetFileType(QStringLiteral(".zzz")), MediaKind::None);
    EXPECT_EQ(cards.GetFileType(QStringLiteral("Applications")), MediaKind::None);
}

TEST_F(IdCardsSourcesTest, DarkListsKeepExtensionsOutOfTheirKind)
{
    gSettings.VideoDarkExt = QByteArray(".tsx|.divx|");
    gSettings.DocDarkExt = QByteArray(".pdf|");
    gSettings.ImageDarkExt = QByteArray(); // .jxr no longer dark
    const TFixedPerceivedTypes system({
        {QStringLiteral(".jxr"), QStringLiteral("image")},
        {QStringLiteral(".tsx"), QStringLiteral("video")},
        {QStringLiteral(".divx"), QStringLiteral("audio")}, // dark only for video
    });
    const TIdCardsExt cards(Dark(), system);
    EXPECT_EQ(cards.GetFileType(QStringLiteral(".jxr")), MediaKind::Image);
    EXPECT_EQ(cards.GetFileType(QStringLiteral(".tsx")), MediaKind::None);
    // The built-in lists are matched anywhere in the dark list: .ts inside .tsx.
    EXPECT_EQ(cards.GetFileType(QStringLiteral(".ts")), MediaKind::None);
    EXPECT_EQ(cards.GetFileType(QStringLiteral(".divx")), MediaKind::Audio);
    EXPECT_EQ(cards.GetFileType(QStringLiteral(".pdf")), MediaKind::None);
    EXPECT_EQ(cards.GetFileType(QStringLiteral(".mpg")), MediaKind::Video);
    // The system's extensions are matched whole, with their '|'.
    const TFixedPerceivedTypes systemTs({{QStringLiteral(".ts"), QStringLiteral("video")}});
    EXPECT_EQ(TIdCardsExt(Dark(), systemTs).GetFileType(QStringLiteral(".ts")), MediaKind::Video);
    // A built-in card is not subject to the dark lists.
    gSettings.ImageDarkExt = QByteArray(".jpg|.png|");
    EXPECT_EQ(TIdCardsExt(Dark(), system).GetFileFormat(QStringLiteral(".jpg")), ffJPEG);
}

TEST_F(IdCardsSourcesTest, SystemMimeDatabaseClassifiesWhatTheListsDoNot)
{
    // The catalogue as the program builds it, from this machine's database.
    const TIdCardsExt cards(Dark());
    EXPECT_EQ(CardText(cards.GetCard(QStringLiteral(".mpg"))), kVideoCardText);
    EXPECT_EQ(CardText(cards.GetCard(QStringLiteral(".pdf"))), kDocCardText);
    EXPECT_EQ(cards.GetFileFormat(QStringLiteral(".jpg")), ffJPEG);
    EXPECT_EQ(cards.GetFileType(QStringLiteral(".jxr")), MediaKind::None); // dark, whatever the system says
    EXPECT_EQ(cards.GetFileType(QStringLiteral(".mid")), MediaKind::None);
    EXPECT_EQ(cards.GetFileType(QStringLiteral(".ts")), MediaKind::Video); // the database says text
    if (TMimePerceivedTypes().PerceivedTypes().empty())
        GTEST_SKIP() << "no MIME database on this machine";
    EXPECT_EQ(cards.GetFileType(QStringLiteral(".txt")), MediaKind::Text);
    EXPECT_EQ(cards.GetFileType(QStringLiteral(".odg")), MediaKind::Document);
}

// ---------------------------------------------------------------------------
// Extension card overrides

TEST_F(IdCardsSourcesTest, ExtensionOverridesChangeOrAddCardsAndAreLogged)
{
    SetExt(QStringLiteral(".jpg"), {{"FT", 2}});
    SetExt(QStringLiteral("jpg"), {{"FF", 0x1001}});
    SetExt(QStringLiteral("photo.png"), {{"Transparent", 0}});
    SetExt(QStringLiteral(".mpg"), {{"eCodecThumb", 16}});
    SetExt(QStringLiteral(".new"), {{"FT", 3},
                                    {"FF", 0x4001},
                                    {"SFF", 200},
                                    {"Excluded", 2},
                                    {"Transparent", 1},
                                    {"eCodecViewer", 13},
                                    {"eCodecInfo", 12},
                                    {"eCodecHash", 11},
                                    {"eCodecThumb", 14}});
    SetExt(QStringLiteral(".wav"), {}); // no values: the card as it was, stored and logged
    WithOverrideKey(QStringLiteral("Ext"), QStringLiteral(".bmp"), [](TRegistry& reg) {
        reg.WriteInteger(QStringLiteral("ff"), 0x1002); // value names are compared without case
        reg.WriteInteger(QStringLiteral("Other"), 5);   // not a card field
    });

    const TIdCardsExt cards{Dark(), TFixedPerceivedTypes()};

    // Only FT of the JPEG card changed.
    EXPECT_EQ(CardText(cards.GetCard(QStringLiteral("a.jpg"))),
              QStringLiteral("FT=2\tFF=4097\tSFF=0\tExcluded=0\tTransparent=0\tCodecViewer=7\tCodecInfo=12\t"
                             "CodecHash=12\tCodecThumb=14\t"));
    // Keys that no lookup reaches leave the cards of their extensions alone.
    EXPECT_EQ(cards.GetCard(QStringLiteral(".png")).Transparent, 1);
    EXPECT_EQ(cards.GetCard(QStringLiteral(".mpg")).CodecThumb, ccNoThumbnail);
    EXPECT_EQ(CardText(cards.GetCard(QStringLiteral("song.new"))),
              QStringLiteral("FT=3\tFF=16385\tSFF=200\tExcluded=2\tTransparent=1\tCodecViewer=13\tCodecInfo=12\t"
                             "CodecHash=11\tCodecThumb=14\t"));
    EXPECT_EQ(cards.GetFileFormat(QStringLiteral(".bmp")), ffPNG);

    const std::vector<QString> entries = Logged(QStringLiteral("Some ExtIdCard have been overloaded"));
    ASSERT_EQ(entries.size(), 1u);
    const QString expected =
        QStringLiteral(".jpg:\tFT=2\tFF=4097\tSFF=0\tExcluded=0\tTransparent=0\tCodecViewer=7\tCodecInfo=12\t"
                       "CodecHash=12\tCodecThumb=14\t\t(IdCard updated)\r\n"
                       "jpg:\tFT=6\tFF=4097\tSFF=0\tExcluded=0\tTransparent=0\tCodecViewer=0\tCodecInfo=0\t"
                       "CodecHash=0\tCodecThumb=0\t\t(New IdCard)\r\n"
                       "photo.png:\tFT=1\tFF=4098\tSFF=0\tExcluded=0\tTransparent=0\tCodecViewer=7\tCodecInfo=1\t"
                       "CodecHash=1\tCodecThumb=14\t\t(IdCard updated)\r\n"
                       ".mpg:\tFT=2\tFF=8192\tSFF=0\tExcluded=0\tTransparent=0\tCodecViewer=0\tCodecInfo=0\t"
                       "CodecHash=0\tCodecThumb=16\t\t(IdCard updated)\r\n"
                       ".new:\tFT=3\tFF=16385\tSFF=200\tExcluded=2\tTransparent=1\tCodecViewer=13\tCodecInfo=12\t"
                       "CodecHash=11\tCodecThumb=14\t\t(New IdCard)\r\n"
                       ".wav:\tFT=3\tFF=16398\tSFF=0\tExcluded=0\tTransparent=0\tCodecViewer=0\tCodecInfo=0\t"
                       "CodecHash=13\tCodecThumb=14\t\t(IdCard updated)\r\n"
                       ".bmp:\tFT=1\tFF=4098\tSFF=0\tExcluded=0\tTransparent=0\tCodecViewer=7\tCodecInfo=2\t"
                       "CodecHash=2\tCodecThumb=14\t\t(IdCard updated)\r\n");
    EXPECT_TRUE(entries[0].contains(Dump(expected))) << entries[0].toStdString();
    const auto all = log.EntriesOf(QStringLiteral("IdCards"));
    ASSERT_EQ(all.size(), 1u); // nothing was malformed
    EXPECT_EQ(all[0].first.level, QStringLiteral("Info"));
    EXPECT_EQ(all[0].first.function, QStringLiteral("LoadFromIdCardsExtRegistry"));
}

TEST_F(IdCardsSourcesTest, UpperCaseOverrideMakesACardNoLookupReaches)
{
    SetExt(QStringLiteral(".JPG"), {{"FT", 2}});
    const TIdCardsExt cards{Dark(), TFixedPerceivedTypes()};
    EXPECT_EQ(CardText(cards.GetCard(QStringLiteral(".jpg"))), kJpegCardText);
    bool found = false;
    EXPECT_EQ(cards.GetCard(QStringLiteral(".JPG"), &found).FT, MediaKind::Video);
    EXPECT_TRUE(found);
    const std::vector<QString> entries = Logged(QStringLiteral("Some ExtIdCard have been overloaded"));
    ASSERT_EQ(entries.size(), 1u);
    const QString expected = QStringLiteral(".JPG:\tFT=2\tFF=0\tSFF=0\tExcluded=0\tTransparent=0\tCodecViewer=0\t"
                                            "CodecInfo=0\tCodecHash=0\tCodecThumb=0\t\t(New IdCard)\r\n");
    EXPECT_TRUE(entries[0].contains(Dump(expected))) << entries[0].toStdString();
}

TEST_F(IdCardsSourcesTest, MalformedExtensionValuesAreSkippedAndLogged)
{
    WithOverrideKey(QStringLiteral("Ext"), QStringLiteral(".png"), [](TRegistry& reg) {
        reg.WriteString(QStringLiteral("FT"), QStringLiteral("2"));             // a text
        reg.WriteInteger(QStringLiteral("FF"), 0x11001);                        // wider than the field
        reg.WriteInt64(QStringLiteral("SFF"), 1);                               // a 64-bit value
        reg.WriteBinaryData(QStringLiteral("Excluded"), QByteArray("\x01\x00\x00\x00", 4));
        reg.WriteInteger(QStringLiteral("Transparent"), 255);                   // one byte, read signed
        reg.WriteInteger(QStringLiteral("eCodecViewer"), -1);                   // fits
        reg.WriteInteger(QStringLiteral("eCodecInfo"), 256);                    // would read as 0
        reg.WriteInteger(QStringLiteral("eCodecHash"), -129);
        reg.WriteInteger(QStringLiteral("eCodecThumb"), 16);
    });
    SetExt(QStringLiteral(".bmp"), {{"FT", 0}, {"FF", -1}});
    SetExt(QStringLiteral(".gif"), {{"FT", 7}, {"SFF", 255}});

    const TIdCardsExt cards{Dark(), TFixedPerceivedTypes()};
    EXPECT_EQ(CardText(cards.GetCard(QStringLiteral(".png"))),
              QStringLiteral("FT=1\tFF=4098\tSFF=0\tExcluded=0\tTransparent=-1\tCodecViewer=-1\tCodecInfo=1\t"
                             "CodecHash=1\tCodecThumb=16\t"));
    EXPECT_EQ(CardText(cards.GetCard(QStringLiteral(".bmp"))),
              QStringLiteral("FT=1\tFF=65535\tSFF=0\tExcluded=0\tTransparent=0\tCodecViewer=7\tCodecInfo=2\t"
                             "CodecHash=2\tCodecThumb=14\t"));
    EXPECT_EQ(cards.GetFileType(QStringLiteral(".gif")), MediaKind::Image);
    EXPECT_EQ(cards.GetCard(QStringLiteral(".gif")).SFF, 255);

    // The cards with what could be applied are logged as usual...
    const std::vector<QString> applied = Logged(QStringLiteral("Some ExtIdCard have been overloaded"));
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_TRUE(applied[0].contains(QStringLiteral(".png:\tFT=1\tFF=4098\tSFF=0\tExcluded=0\tTransparent=-1\t")));
    // ...and every value left out in one warning.
    const std::vector<QString> skipped =
        Logged(QStringLiteral("Some ExtIdCard overload values are malformed and were skipped"));
    ASSERT_EQ(skipped.size(), 1u);
    EXPECT_TRUE(skipped[0].contains(Dump(QStringLiteral(".png:\tFT\t(not a 32-bit integer)\r\n"
                                                        ".png:\tFF=69633\t(out of range)\r\n"
                                                        ".png:\tSFF\t(not a 32-bit integer)\r\n"
                                                        ".png:\tExcluded\t(not a 32-bit integer)\r\n"
                                                        ".png:\teCodecInfo=256\t(out of range)\r\n"
                                                        ".png:\teCodecHash=-129\t(out of range)\r\n"
                                                        ".bmp:\tFT=0\t(out of range)\r\n"
                                                        ".gif:\tFT=7\t(out of range)\r\n"))))
        << skipped[0].toStdString();
    EXPECT_TRUE(skipped[0].startsWith(QStringLiteral("[Warning]")));
}

TEST_F(IdCardsSourcesTest, OverrideNameThatIsNoFileNameIsSkipped)
{
    // The store keeps any name; taken as a file name this one is no path.
    SetExt(QStringLiteral("a") + QChar(u'\0') + QStringLiteral(".jpg"), {{"FT", 2}});
    SetExt(QStringLiteral(".tif"), {{"FT", 2}});
    TIdCardsExt* cards = nullptr;
    ASSERT_NO_THROW(cards = new TIdCardsExt(Dark(), TFixedPerceivedTypes()));
    EXPECT_EQ(cards->GetFileType(QStringLiteral(".tif")), MediaKind::Video);
    EXPECT_EQ(cards->GetFileType(QStringLiteral(".jpg")), MediaKind::Image);
    delete cards;
    const std::vector<QString> skipped =
        Logged(QStringLiteral("Some ExtIdCard overload values are malformed and were skipped"));
    ASSERT_EQ(skipped.size(), 1u);
    EXPECT_TRUE(skipped[0].contains(Dump(QStringLiteral("a?.jpg:\t(not an extension)\r\n"))));
}

TEST_F(IdCardsSourcesTest, MissingOverrideKeysAreCreatedEmptyAndNothingIsLogged)
{
    const std::size_t plain = TIdCardsExt{Dark(), TFixedPerceivedTypes()}.CardCount();
    const TIdCardsCodec codecs;
    EXPECT_EQ(codecs.CardCount(), 6u);
    TRegistry reg(KEY_READ);
    for (const char* group : {"Ext", "Codec"}) {
        SCOPED_TRACE(group);
        ASSERT_TRUE(reg.OpenKeyReadOnly(GetRegistryKeyPath() + QStringLiteral("\\IdCards\\") + QLatin1String(group)));
        EXPECT_TRUE(reg.GetKeyNames().isEmpty());
        EXPECT_TRUE(reg.GetValueNames().isEmpty());
        reg.CloseKey();
    }
    EXPECT_TRUE(log.EntriesOf(QStringLiteral("IdCards")).empty());
    // Built again over the keys now present: the same catalogue.
    EXPECT_EQ(TIdCardsExt(Dark(), TFixedPerceivedTypes()).CardCount(), plain);
}

// ---------------------------------------------------------------------------
// Codec card overrides

TEST_F(IdCardsSourcesTest, CodecOverridesChangeOrAddCardsAndAreLogged)
{
    SetCodec(QStringLiteral("192"), {{"Excluded", 0}});
    SetCodec(QStringLiteral("abc"), {{"Excluded", 1}});   // not an identifier: ignored, not logged
    SetCodec(QStringLiteral("-1"), {{"Excluded", 1}});    // the default card cannot be overridden
    SetCodec(QStringLiteral("7"), {});                     // a card equal to the default one
    SetCodec(QStringLiteral("5"), {{"RealVideoMode", 0}});
    SetCodec(QStringLiteral("68"), {{"RealVideoMode", 255}}); // one byte, read signed
    SetCodec(QStringLiteral("27"), {{"Excluded", -5}, {"RealVideoMode", 3}});
    SetCodec(QStringLiteral("1000000"), {{"Excluded", 1}});   // a codec without a name

    const TIdCardsCodec codecs;
    EXPECT_EQ(codecs.GetCard(192).Excluded, 0);
    bool found = false;
    EXPECT_EQ(CodecCardText(codecs.GetCard(7, &found)), QStringLiteral("Excluded=0\tRealVideoMode=0\t"));
    EXPECT_TRUE(found);
    EXPECT_NE(&codecs.GetCard(7), &codecs.GetCard(-1));
    EXPECT_EQ(CodecCardText(codecs.GetCard(-1)), QStringLiteral("Excluded=0\tRealVideoMode=0\t"));
    EXPECT_EQ(codecs.GetCard(5).RealVideoMode, 0);
    EXPECT_EQ(codecs.GetCard(6).RealVideoMode, 1);
    EXPECT_EQ(codecs.GetCard(68).RealVideoMode, -1);
    EXPECT_EQ(CodecCardText(codecs.GetCard(27)), QStringLiteral("Excluded=-5\tRealVideoMode=3\t"));
    EXPECT_EQ(codecs.GetCard(1000000).Excluded, 1);
    EXPECT_EQ(codecs.CardCount(), 9u); // 6 built in, 7, 27 and 1000000 added

    const std::vector<QString> entries = Logged(QStringLiteral("Some CodecIdCard have been overloaded"));
    ASSERT_EQ(entries.size(), 1u);
    const QString expected = QStringLiteral("192 (AVS2):\tExcluded=0\tRealVideoMode=0\t\t(CodecIdCard updated)\r\n"
                                            "7 (MJPEG):\tExcluded=0\tRealVideoMode=0\t\t(New CodecIdCard)\r\n"
                                            "5 (RV10):\tExcluded=0\tRealVideoMode=0\t\t(CodecIdCard updated)\r\n"
                                            "68 (RV30):\tExcluded=0\tRealVideoMode=-1\t\t(CodecIdCard updated)\r\n"
                                            "27 (H264):\tExcluded=-5\tRealVideoMode=3\t\t(New CodecIdCard)\r\n"
                                            "1000000 ():\tExcluded=1\tRealVideoMode=0\t\t(New CodecIdCard)\r\n");
    EXPECT_TRUE(entries[0].contains(Dump(expected))) << entries[0].toStdString();
    EXPECT_EQ(log.EntriesOf(QStringLiteral("IdCards")).size(), 1u);
}

TEST_F(IdCardsSourcesTest, MalformedCodecValuesAreSkippedAndLogged)
{
    SetCodec(QStringLiteral("69"), {{"RealVideoMode", 256}}); // would read as 0
    WithOverrideKey(QStringLiteral("Codec"), QStringLiteral("192"), [](TRegistry& reg) {
        reg.WriteString(QStringLiteral("Excluded"), QStringLiteral("0"));
        reg.WriteInteger(QStringLiteral("RealVideoMode"), -128);
    });

    const TIdCardsCodec codecs;
    EXPECT_EQ(codecs.GetCard(69).RealVideoMode, 1);
    EXPECT_EQ(CodecCardText(codecs.GetCard(192)), QStringLiteral("Excluded=1\tRealVideoMode=-128\t"));

    const std::vector<QString> applied = Logged(QStringLiteral("Some CodecIdCard have been overloaded"));
    ASSERT_EQ(applied.size(), 1u);
    const QString expected = QStringLiteral("69 (RV40):\tExcluded=0\tRealVideoMode=1\t\t(CodecIdCard updated)\r\n"
                                            "192 (AVS2):\tExcluded=1\tRealVideoMode=-128\t\t(CodecIdCard updated)\r\n");
    EXPECT_TRUE(applied[0].contains(Dump(expected))) << applied[0].toStdString();
    const std::vector<QString> skipped =
        Logged(QStringLiteral("Some CodecIdCard overload values are malformed and were skipped"));
    ASSERT_EQ(skipped.size(), 1u);
    EXPECT_TRUE(skipped[0].contains(Dump(QStringLiteral("69:\tRealVideoMode=256\t(out of range)\r\n"
                                                        "192:\tExcluded\t(not a 32-bit integer)\r\n"))))
        << skipped[0].toStdString();
}

} // namespace
