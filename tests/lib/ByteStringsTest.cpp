#include "lib/LibGenByteStrings.h"

#include <gtest/gtest.h>

#include "common/TestUtil.h"
#include "platform/RtlExceptions.h"

TEST(ByteStrings, RoundTripAtEveryLevel)
{
    const QByteArray inputs[] = {
        QByteArray(),
        QByteArray("a"),
        QByteArray("\0\0\0x\0", 5),
        QByteArray(100000, 'z'),
        testutil::PseudoRandomBytes(3 * 1024 * 1024 + 17, 7), // more than one copy buffer
    };
    for (int level = 0; level <= 3; ++level) {
        for (const QByteArray& input : inputs) {
            const QByteArray packed = ZCompressStr(input, level);
            ASSERT_GE(packed.size(), 2 + 4) << level; // header and checksum, even for no bytes
            EXPECT_EQ((static_cast<unsigned char>(packed[0]) * 256 + static_cast<unsigned char>(packed[1])) % 31, 0);
            EXPECT_EQ(packed[0], '\x78');
            EXPECT_EQ(ZDecompressStr(packed), input) << "level " << level << " size " << input.size();
        }
    }
}

TEST(ByteStrings, LevelsChooseTheCompression)
{
    const QByteArray text = QByteArray("the quick brown fox jumps over the lazy dog ").repeated(2000);
    const qsizetype stored = ZCompressStr(text, 0).size();
    const qsizetype fastest = ZCompressStr(text, 1).size();
    const qsizetype best = ZCompressStr(text, 3).size();
    EXPECT_GT(stored, text.size()); // stored blocks only
    EXPECT_LT(fastest, text.size() / 10);
    EXPECT_LE(best, fastest);
    // The second header byte tells the level class: fastest 0x01, default 0x9C, best 0xDA.
    EXPECT_EQ(static_cast<unsigned char>(ZCompressStr(text, 1)[1]), 0x01);
    EXPECT_EQ(static_cast<unsigned char>(ZCompressStr(text, 2)[1]), 0x9C);
    EXPECT_EQ(static_cast<unsigned char>(ZCompressStr(text, 3)[1]), 0xDA);
    EXPECT_EQ(ZCompressStr(text, 17), ZCompressStr(text, 2)); // any other level: the default
}

TEST(ByteStrings, DamagedStreamsRaiseTheDecompressionError)
{
    const QByteArray input = testutil::PseudoRandomBytes(5000, 3) + QByteArray(5000, 'q');
    const QByteArray good = ZCompressStr(input, 3);

    QByteArray badChecksum = good;
    badChecksum[badChecksum.size() - 1] = static_cast<char>(badChecksum[badChecksum.size() - 1] ^ 0x01);
    QByteArray badData = good;
    badData[good.size() / 2] = static_cast<char>(badData[good.size() / 2] ^ 0xFF);

    const QByteArray damaged[] = {
        QByteArray(),                        // no header at all
        QByteArray("hello world"),           // no zlib header
        QByteArray("\x78\x9C", 2),           // a header and nothing else
        good.left(good.size() / 2),          // cut short
        good.left(good.size() - 1),          // checksum cut short
        badChecksum,
        badData,
    };
    int i = 0;
    for (const QByteArray& bytes : damaged) {
        EXPECT_THROW(ZDecompressStr(bytes), EZDecompressionError) << "case " << i;
        ++i;
    }
    // Bytes after the end of the stream are not read.
    EXPECT_EQ(ZDecompressStr(good + QByteArray("trailing")), input);
}

TEST(ByteStrings, InflatingStopsAtTheLimit)
{
    // Zeros pack a thousandfold: a small stream whose output passes the limit
    // somewhere inside one copy buffer and across several.
    struct Case
    {
        qsizetype size;
        qsizetype limit;
        bool fits;
    };
    const Case cases[] = {
        {0, 0, true},
        {1, 0, false},
        {1000, 1000, true},
        {1001, 1000, false},
        {5 * 1024 * 1024, 5 * 1024 * 1024, true},
        {5 * 1024 * 1024 + 1, 5 * 1024 * 1024, false},
        {5 * 1024 * 1024, 1024 * 1024 + 1, false},
        {5 * 1024 * 1024, -1, true}, // no limit
    };
    for (const Case& c : cases) {
        const QByteArray input(c.size, '\0');
        const QByteArray packed = ZCompressStr(input, 3);
        if (c.fits)
            EXPECT_EQ(ZDecompressStr(packed, c.limit), input) << c.size << " " << c.limit;
        else
            EXPECT_THROW(ZDecompressStr(packed, c.limit), EZDecompressionError) << c.size << " " << c.limit;
    }
}

TEST(ByteStrings, FindBytes)
{
    struct Case
    {
        QByteArray buffer;
        QByteArray pattern;
        int index;
    };
    const Case cases[] = {
        {"ID3\x03\x00", "ID3", 0},
        {"abcabc", "abc", 0},         // occurs twice: the first
        {"xxabcabc", "cab", 4},
        {"abc", "abc", 0},            // the whole buffer
        {"abc", "abcd", -1},          // one byte longer
        {"abc", "", 0},               // empty pattern
        {"", "", 0},
        {"", "a", -1},
        {QByteArray("a\0b\0c", 5), QByteArray("\0c", 2), 3},
        {"abcdef", "f", 5},
        {"abcdef", "g", -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FindBytes(c.buffer.constData(), int(c.buffer.size()), c.pattern.constData(), int(c.pattern.size())),
                  c.index)
            << c.buffer.toStdString() << " / " << c.pattern.toStdString();
    }
    EXPECT_EQ(FindBytes("abc", -1, "", 0), -1);
    EXPECT_EQ(FindBytes("abc", 3, "", -1), -1);
}

TEST(ByteStrings, Orientation)
{
    struct Case
    {
        int width, height, exif, code;
    };
    const Case cases[] = {
        {4000, 3000, 1, 1}, {4000, 3000, 2, 1}, {4000, 3000, 3, 1}, {4000, 3000, 4, 1},
        {4000, 3000, 5, 0}, {4000, 3000, 6, 0}, {4000, 3000, 7, 0}, {4000, 3000, 8, 0},
        {4000, 3000, 9, 0}, // above 8: exchanged as well
        {3000, 4000, 3, 0}, {3000, 4000, 6, 1},
        {1000, 1000, 1, 2}, {1000, 1000, 6, 2}, {1000, 1000, 0, -1},
        {4000, 3000, 0, -1}, {0, 3000, 1, -1}, {4000, 0, 1, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetOrientation(c.width, c.height, c.exif), c.code) << c.width << "x" << c.height << " " << c.exif;

    EXPECT_EQ(OrientationToStr(-1), "Undefined");
    EXPECT_EQ(OrientationToStr(0), "Portrait");
    EXPECT_EQ(OrientationToStr(1), "Landscape");
    EXPECT_EQ(OrientationToStr(2), "Square");
    EXPECT_EQ(OrientationToStr(3), "Unexpected value!!!");
    EXPECT_EQ(OrientationToStr(-2), "Unexpected value!!!");
}
