#include "lib/CharCrypt.h"

#include <array>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include "common/TestUtil.h"
#include "lib/MemoryMappedFile.h"
#include "logread/ScrambleDecode.h"
#include "platform/ExceptionEx.h"

namespace {

TEST(CharCrypt, MirrorSwapOrders)
{
    const std::vector<std::vector<int>> expected = {
        {}, {0}, {1, 0}, {2, 1, 0}, {3, 1, 2, 0}, {4, 1, 2, 3, 0}, {5, 1, 3, 2, 4, 0}, {6, 1, 4, 3, 2, 5, 0},
        {7, 1, 5, 3, 4, 2, 6, 0},
    };
    for (std::size_t n = 0; n < expected.size(); ++n) {
        std::vector<int> seq(n);
        for (std::size_t i = 0; i < n; ++i)
            seq[i] = int(i);
        CharCrypt::MirrorSwap(seq, n);
        EXPECT_EQ(seq, expected[n]) << n;
        CharCrypt::MirrorSwap(seq, n);
        for (std::size_t i = 0; i < n; ++i)
            EXPECT_EQ(seq[i], int(i)); // its own inverse
    }
}

TEST(CharCrypt, EncodeFramesTheTextAndUnscrambles)
{
    const QString texts[] = {
        QString(), QStringLiteral("x"), QStringLiteral("abcdef"),
        QStringLiteral("Logs.cpp 12 \u00e9\u4e2d \U0001F600 line"), QString(300, QChar(u'z')),
    };
    for (const QString& text : texts) {
        const QString a = CharCrypt::Encode(text);
        ASSERT_EQ(a.size(), text.size() + 2);
        EXPECT_EQ(a.at(0).unicode() ^ a.at(1).unicode(), text.size());
        EXPECT_EQ(logread::Unscramble(a), text);
    }

    // The empty text: two units, both seed XOR 0xA55A.
    const QString empty = CharCrypt::Encode(QString());
    EXPECT_EQ(empty.at(0), empty.at(1));

    // Each call draws a new seed: scramblings of one text differ, yet both read back.
    const QString text = QStringLiteral("the same text, scrambled twice");
    bool differed = false;
    for (int i = 0; i < 8 && !differed; ++i)
        differed = CharCrypt::Encode(text) != CharCrypt::Encode(text);
    EXPECT_TRUE(differed);

    // -1 takes the units up to the terminating zero.
    const char16_t units[] = u"abc\0def";
    EXPECT_EQ(logread::Unscramble(CharCrypt::Encode(units, -1)), QStringLiteral("abc"));
    EXPECT_EQ(logread::Unscramble(CharCrypt::Encode(units, 7)).size(), 7);
}

TEST(CharCrypt, EncodeRefusesTextsLongerThan65535Units)
{
    EXPECT_EQ(CharCrypt::Encode(QString(65535, QChar(u'a'))).size(), 65537);
    const QString tooLong(65536, QChar(u'a'));
    try {
        CharCrypt::Encode(tooLong);
        ADD_FAILURE() << "no exception";
    } catch (const ExceptionEx& e) {
        EXPECT_EQ(e.Message, "String not encoded! String too long");
        EXPECT_EQ(e.SourceFile, "CharCrypt.cpp");
        EXPECT_EQ(e.Function, "Encode");
        EXPECT_EQ(e.Level, 2);
        EXPECT_EQ(e.Code, -1);
        EXPECT_EQ(e.Details, tooLong);
    }
}

TEST(CharCrypt, StoredConstantsDecode)
{
    static constexpr auto kName = CharCrypt::ScrambleConst("Quenlowe working folder", 0x3C);
    EXPECT_EQ(CharCrypt::DecodeStr(kName.data()), QByteArray("Quenlowe working folder"));

    // Every seed, also those that make the key sequence start at index 0
    // ((count + seed) mod 255 == 0) or run past index 254.
    static constexpr auto kAt0 = CharCrypt::ScrambleConst("abcde", 250);
    static constexpr auto kWrap = CharCrypt::ScrambleConst("wrapping past the last key", 240);
    EXPECT_EQ(CharCrypt::DecodeStr(kAt0.data()), QByteArray("abcde"));
    EXPECT_EQ(CharCrypt::DecodeStr(kWrap.data()), QByteArray("wrapping past the last key"));

    // Two equal header bytes: count 0, the empty string.
    const std::uint8_t empty[] = {0x77, 0x77};
    EXPECT_TRUE(CharCrypt::DecodeStr(empty).isEmpty());

    // 255 bytes is the longest constant.
    std::array<std::uint8_t, 257> longest{};
    longest[1] = 0x11;
    longest[0] = 255 ^ 0x11;
    EXPECT_EQ(CharCrypt::DecodeStr(longest.data()).size(), 255);
}

TEST(ByteBuffer, XorWithKeyRepeatsTheKeyFromItsStartOnEveryCall)
{
    ByteBuffer b;
    b.Init();
    std::uint8_t bytes[7] = {0, 0, 0, 0, 0, 0, 0};
    b.data = bytes;
    b.length = 7;
    b.XorWithKey(QByteArray("\x01\x02\x03", 3));
    const std::uint8_t once[7] = {1, 2, 3, 1, 2, 3, 1};
    EXPECT_EQ(0, memcmp(bytes, once, 7));
    b.XorWithKey(QByteArray("\x01\x02\x03", 3));
    const std::uint8_t zero[7] = {};
    EXPECT_EQ(0, memcmp(bytes, zero, 7));
    b.XorWithKey(QByteArray()); // an empty key changes nothing
    EXPECT_EQ(0, memcmp(bytes, zero, 7));
    b.data = nullptr;
}

TEST(ByteBuffer, XorFileRewritesInPlaceAndTwiceRestores)
{
    QTemporaryDir dir;
    const QByteArray original = testutil::PseudoRandomBytes(70000, 21);
    const QString path = testutil::WriteFile(dir, QStringLiteral("pack.7z"), original);
    ByteBuffer buffer;
    buffer.Init();
    const QByteArray key = "a key of some length";
    ASSERT_EQ(XorFile(buffer, path, key), 0);
    EXPECT_EQ(buffer.data, nullptr);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray scrambled = f.readAll();
    f.close();
    ASSERT_EQ(scrambled.size(), original.size());
    EXPECT_EQ(scrambled[0], char(original[0] ^ key[0]));
    EXPECT_EQ(scrambled[20], char(original[20] ^ key[0]));
    ASSERT_EQ(XorFile(buffer, path, key), 0);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), original);
}

TEST(ByteBuffer, FailedLoadsKeepTheOldBytesAndCreateNothing)
{
    QTemporaryDir dir;
    const QString good = testutil::WriteFile(dir, QStringLiteral("good"), "12345");
    const QString empty = testutil::WriteFile(dir, QStringLiteral("empty"), QByteArray());
    const QString missing = dir.filePath(QStringLiteral("missing"));

    ByteBuffer b;
    b.Init();
    ASSERT_EQ(b.LoadFromFile(good), 0);
    EXPECT_EQ(b.length, 5);
    for (const QString& bad : {empty, missing, dir.path()}) {
        EXPECT_EQ(b.LoadFromFile(bad), 1) << bad.toStdString();
        EXPECT_EQ(QByteArray(reinterpret_cast<char*>(b.data), b.length), QByteArray("12345"));
    }
    b.Free();

    ByteBuffer x;
    x.Init();
    EXPECT_EQ(XorFile(x, missing, QByteArray("k")), 1);
    EXPECT_FALSE(QFile::exists(missing));
    EXPECT_EQ(XorFile(x, empty, QByteArray("k")), 1);
    EXPECT_EQ(QFile(empty).size(), 0);

    // A file held by another exclusive opener cannot be loaded.
    ByteBuffer y;
    y.Init();
    TMemoryMappedFile holder;
    holder.Open(good, GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING, PAGE_READWRITE, FILE_MAP_ALL_ACCESS, 0, 0);
    EXPECT_EQ(y.LoadFromFile(good), 1);
}

TEST(ByteBuffer, LoadsGraphics)
{
    QImage image(3, 2, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer out(&png);
    out.open(QIODevice::WriteOnly);
    ASSERT_TRUE(image.save(&out, "PNG"));

    ByteBuffer b;
    b.Init();
    b.data = reinterpret_cast<std::uint8_t*>(png.data());
    b.length = std::int32_t(png.size());
    QImage loaded;
    EXPECT_EQ(b.LoadGraphic(loaded, "PNG"), 0);
    EXPECT_EQ(loaded.size(), QSize(3, 2));
    EXPECT_EQ(b.LoadPicture(loaded), 0);

    QByteArray junk = "this is no picture at all";
    b.data = reinterpret_cast<std::uint8_t*>(junk.data());
    b.length = std::int32_t(junk.size());
    EXPECT_EQ(b.LoadGraphic(loaded, "PNG"), 1);
    EXPECT_EQ(b.LoadPicture(loaded), 1);
    EXPECT_EQ(loaded.size(), QSize(3, 2)); // the earlier picture stays
    b.data = nullptr;
}

} // namespace
