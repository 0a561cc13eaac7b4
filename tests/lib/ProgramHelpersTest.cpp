#include "lib/LibGenProgramHelpers.h"

#include <stdexcept>

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTemporaryDir>

#include "common/TestUtil.h"
#include "platform/FileAccess.h"
#include "platform/FileOpenError.h"
#include "platform/RtlExceptions.h"

#include <unistd.h>

namespace {

TEST(ProgramHelpers, MakeTriState)
{
    EXPECT_EQ(MakeTriState(false, false), 0);
    EXPECT_EQ(MakeTriState(false, true), 0);
    EXPECT_EQ(MakeTriState(true, false), 1);
    EXPECT_EQ(MakeTriState(true, true), 255);
    EXPECT_EQ(std::int8_t(MakeTriState(true, true)), -1);
}

TEST(ProgramHelpers, ParseMajorMinor)
{
    const struct { const char* text; int major; int minor; } rows[] = {
        {"4.027", 4, 27}, {"12.5", 12, 5}, {"4", 0, 0}, {"", 0, 0}, {"-1.-2", -1, -2}, {"0.2147483647", 0, 2147483647},
    };
    for (const auto& r : rows) {
        const TMajorMinor v = ParseMajorMinor(QByteArray(r.text));
        EXPECT_EQ(v.major, r.major) << r.text;
        EXPECT_EQ(v.minor, r.minor) << r.text;
    }
    for (const char* bad : {"4.x", "4.", ".5", "4.0.1", "a.1", "4.2147483648", "4. 1"})
        EXPECT_THROW(ParseMajorMinor(QByteArray(bad)), EConvertError) << bad;
    try {
        ParseMajorMinor("4.beta");
        ADD_FAILURE() << "no exception";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message, "'beta' is not a valid integer value");
    }
}

TEST(ProgramHelpers, ReadFileHeadText)
{
    QTemporaryDir dir;
    const QString bom = testutil::WriteFile(dir, QStringLiteral("u16.txt"), QByteArray("\xFF\xFE\x41\x00\x42\x00", 6));
    const QString head = ReadFileHeadText(bom, 4);
    ASSERT_EQ(head.size(), 2);
    EXPECT_EQ(head[0], QChar(0xFEFF));
    EXPECT_EQ(head[1], QLatin1Char('A'));
    EXPECT_EQ(ReadFileHeadText(bom, 5).size(), 2); // an odd last byte is dropped
    EXPECT_EQ(ReadFileHeadText(bom, 100), QChar(0xFEFF) + QStringLiteral("AB"));

    const QString utf8 = testutil::WriteFile(dir, QStringLiteral("u8.txt"), QByteArray("Größe\n"));
    EXPECT_EQ(ReadFileHeadText(utf8, 1000), QStringLiteral("Größe\n")); // larger than the file
    EXPECT_EQ(ReadFileHeadText(utf8, 0), QString());

    EXPECT_THROW(ReadFileHeadText(dir.path() + QStringLiteral("/missing.txt"), 10), EFOpenError);
    // Opened for itself alone: a holder of the file's exclusive opening blocks it.
    const int holder = OpenFileEx(utf8, GENERIC_READ, 0, OPEN_EXISTING);
    ASSERT_GE(holder, 0);
    try {
        ReadFileHeadText(utf8, 10);
        ADD_FAILURE() << "no exception";
    } catch (const EFOpenError& e) {
        EXPECT_TRUE(e.Message.startsWith(QStringLiteral("Cannot open file \"") + utf8 + QStringLiteral("\". ")));
    }
    ::close(holder);
}

TEST(ProgramHelpers, PixelFormatBits)
{
    const std::pair<TPixelFormat, int> rows[] = {{pfDevice, 0}, {pf1bit, 1},   {pf4bit, 4},   {pf8bit, 8},
                                                 {pf15bit, 15}, {pf16bit, 16}, {pf24bit, 24}, {pf32bit, 32},
                                                 {pfCustom, 0}, {TPixelFormat(99), 0}};
    for (const auto& [format, bits] : rows)
        EXPECT_EQ(PixelFormatToBits(format), bits) << int(format);
    EXPECT_EQ(JpegPixelFormatToBits(jf24Bit), 24);
    EXPECT_EQ(JpegPixelFormatToBits(jf8Bit), 8);
    EXPECT_EQ(JpegPixelFormatToBits(TJPEGPixelFormat(7)), 0);
}

TEST(ProgramHelpers, FileTimeHelpers)
{
    EXPECT_EQ(SecondsToFileTimeTicks(86400), 864000000000LL);
    EXPECT_EQ(SecondsToFileTimeTicks(-1), -10000000LL);

    constexpr std::uint64_t kEpoch = 116444736000000000ULL; // 1970-01-01 as a FILETIME
    const std::int64_t before = QDateTime::currentMSecsSinceEpoch();
    const std::uint64_t utc = NowAsFileTime(true);
    const std::uint64_t local = NowAsFileTime(false);
    const std::int64_t after = QDateTime::currentMSecsSinceEpoch();
    EXPECT_GE(utc, kEpoch + std::uint64_t(before) * 10000);
    EXPECT_LE(utc, kEpoch + std::uint64_t(after) * 10000 + 10000);
    const std::int64_t offset = QDateTime::currentDateTime().offsetFromUtc();
    EXPECT_NEAR(double(std::int64_t(local - utc)) / 1e7, double(offset), 2.0);
}

TEST(ProgramHelpers, RepeatChar)
{
    EXPECT_EQ(RepeatChar(QLatin1Char('*'), 3), QStringLiteral("***"));
    EXPECT_EQ(RepeatChar(QLatin1Char('*'), 0), QString());
    EXPECT_EQ(RepeatChar(QLatin1Char('*'), -5), QString());
}

} // namespace
