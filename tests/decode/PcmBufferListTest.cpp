#include <csignal>
#include <cstdint>
#include <cstring>
#include <vector>

#include <sys/resource.h>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "decode/PcmBufferList.h"

namespace {

constexpr std::int32_t kBlock = 786432;

std::uint32_t Le32(const QByteArray& b, int at)
{
    return std::uint32_t(std::uint8_t(b[at])) | std::uint32_t(std::uint8_t(b[at + 1])) << 8
           | std::uint32_t(std::uint8_t(b[at + 2])) << 16 | std::uint32_t(std::uint8_t(b[at + 3])) << 24;
}

std::uint16_t Le16(const QByteArray& b, int at)
{
    return std::uint16_t(std::uint8_t(b[at]) | std::uint8_t(b[at + 1]) << 8);
}

// Frames whose bytes count up, so that a byte out of place shows.
std::vector<std::uint8_t> Counting(std::int64_t bytes, std::uint32_t start = 0)
{
    std::vector<std::uint8_t> v(static_cast<std::size_t>(bytes));
    for (std::size_t i = 0; i < v.size(); ++i)
        v[i] = std::uint8_t((start + i) * 7 + ((start + i) >> 8));
    return v;
}

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct sListCase
{
    const char* name;
    std::int32_t channels;
    std::int32_t bits;
    std::vector<std::int32_t> appends; // frames per Append call
    std::size_t blocks;
    std::int32_t framesInLast;
};

class PcmBufferListTest : public ::testing::TestWithParam<sListCase>
{
};

TEST_P(PcmBufferListTest, BlocksHeaderAndFile)
{
    const sListCase& c = GetParam();
    TPcmBufferList list(kBlock);
    list.SetFormat(c.channels, 44100, c.bits);
    list.Clear();
    const std::int32_t align = c.channels * c.bits / 8;
    std::int64_t total = 0;
    for (std::int32_t frames : c.appends)
        total += frames;
    const std::vector<std::uint8_t> source = Counting(total * align);
    std::int64_t at = 0;
    for (std::int32_t frames : c.appends) {
        EXPECT_EQ(list.Append(source.data() + at * align, frames), frames);
        at += frames;
    }
    EXPECT_EQ(list.Blocks.size(), c.blocks);
    EXPECT_EQ(list.FramesInLastBlock, c.framesInLast);
    EXPECT_EQ(list.TotalFrames, total);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.wav"));
    ASSERT_FALSE(SaveWaveFile(&list, path));
    const QByteArray file = ReadAll(path);
    const std::uint32_t dataSize = std::uint32_t(total * align);
    ASSERT_EQ(file.size(), qsizetype(dataSize) + 44);
    EXPECT_EQ(file.left(4), "RIFF");
    EXPECT_EQ(Le32(file, 4), dataSize + 36);
    EXPECT_EQ(file.mid(8, 8), "WAVEfmt ");
    EXPECT_EQ(Le32(file, 16), 16u);
    EXPECT_EQ(Le16(file, 20), 1);
    EXPECT_EQ(Le16(file, 22), c.channels);
    EXPECT_EQ(Le32(file, 24), 44100u);
    EXPECT_EQ(Le32(file, 28), 44100u * std::uint32_t(align));
    EXPECT_EQ(Le16(file, 32), align);
    EXPECT_EQ(Le16(file, 34), c.bits);
    EXPECT_EQ(file.mid(36, 4), "data");
    EXPECT_EQ(Le32(file, 40), dataSize);
    // The sample bytes are the source's, without the spare bytes of a block.
    EXPECT_EQ(std::memcmp(file.constData() + 44, source.data(), dataSize), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PcmBufferListTest,
    ::testing::Values(
        // 15 s of 44.1 kHz stereo: three full blocks of 196608 frames and part of a fourth.
        sListCase{"FifteenSecondsStereo", 2, 16, {15 * 44100}, 4, 15 * 44100 - 3 * (kBlock / 4)},
        // The same in decoder-sized pieces, crossing block ends inside a piece.
        sListCase{"PiecesOf1152", 2, 16, std::vector<std::int32_t>(200, 1152), 2, 200 * 1152 - kBlock / 4},
        // Exactly one block: it stays full; the next append starts a second one.
        sListCase{"ExactBlockThenOne", 2, 16, {kBlock / 4, 1}, 2, 1},
        sListCase{"ExactBlock", 1, 16, {kBlock / 2}, 1, kBlock / 2},
        // Block align 5: 157286 frames a block, the 2 spare bytes never written.
        sListCase{"FiveChannels8Bit", 5, 8, {kBlock / 5 * 2 + 3}, 3, 3}),
    [](const ::testing::TestParamInfo<sListCase>& info) { return std::string(info.param.name); });

TEST(PcmBufferList, WithoutAudioTheFileIsTheBareHeader)
{
    TPcmBufferList list(kBlock);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("empty.wav"));
    ASSERT_FALSE(SaveWaveFile(&list, path));
    const QByteArray file = ReadAll(path);
    ASSERT_EQ(file.size(), 44);
    EXPECT_EQ(Le32(file, 4), 36u);
    EXPECT_EQ(Le16(file, 20), 0);
    EXPECT_EQ(Le16(file, 32), 0);
    EXPECT_EQ(Le32(file, 40), 0u);
}

TEST(PcmBufferList, RefusedAppendsStoreNothing)
{
    const std::vector<std::uint8_t> source = Counting(64);
    // No format yet: block align 0.
    TPcmBufferList none(kBlock);
    EXPECT_EQ(none.Append(source.data(), 4), 0);
    EXPECT_TRUE(none.Blocks.empty());
    // A frame larger than a block would never fit.
    TPcmBufferList small(8);
    small.SetFormat(5, 8000, 16);
    small.Clear();
    EXPECT_EQ(small.Append(source.data(), 1), 0);
    EXPECT_TRUE(small.Blocks.empty());
    EXPECT_EQ(small.DataSize(), 0u);
    // A negative count.
    TPcmBufferList list(kBlock);
    list.SetFormat(2, 44100, 16);
    list.Clear();
    EXPECT_EQ(list.Append(source.data(), -3), 0);
    EXPECT_EQ(list.TotalFrames, 0);
}

TEST(PcmBufferList, ClearForgetsFramesAndSizes)
{
    TPcmBufferList list(kBlock);
    list.SetFormat(2, 44100, 16);
    list.Clear();
    const std::vector<std::uint8_t> source = Counting(400);
    ASSERT_EQ(list.Append(source.data(), 100), 100);
    list.Clear();
    EXPECT_TRUE(list.Blocks.empty());
    EXPECT_EQ(list.TotalFrames, 0);
    EXPECT_EQ(list.DataSize(), 0u);
    EXPECT_EQ(list.RiffSize(), 36u);
    EXPECT_EQ(list.FormatTag(), 1);
    ASSERT_EQ(list.Append(source.data(), 1), 1);
    EXPECT_EQ(list.Blocks.size(), 1u);
    EXPECT_EQ(list.DataSize(), 4u);
}

TEST(PcmBufferList, DataSizeStopsShortOfItsThirtyTwoBits)
{
    // Block align 4 and a list said to hold nearly 4 GiB already: only the
    // frames that keep data size + 36 within 32 bits are taken.
    TPcmBufferList list(kBlock);
    list.SetFormat(2, 44100, 16);
    list.Clear();
    const std::int32_t most = std::int32_t((0xFFFFFFFFu - 36u) / 4u);
    list.TotalFrames = most - 2;
    const std::vector<std::uint8_t> source = Counting(40);
    EXPECT_EQ(list.Append(source.data(), 10), 2);
    EXPECT_EQ(list.TotalFrames, most);
    EXPECT_EQ(list.Append(source.data(), 10), 0);
    EXPECT_EQ(list.RiffSize(), std::uint32_t(most) * 4u + 36u);
}

TEST(PcmBufferList, SaveIntoMissingFolderFailsAndLeavesNoFile)
{
    TPcmBufferList list(kBlock);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("missing/out.wav"));
    EXPECT_TRUE(SaveWaveFile(&list, path));
    EXPECT_FALSE(QFile::exists(path));
}

// A write that fails part way (here the process's file size limit, as a full
// disk would) is no WAV file: the partial file is deleted and the save fails.
TEST(PcmBufferList, SaveThatCannotWriteEverythingFailsAndLeavesNoFile)
{
    TPcmBufferList list(kBlock);
    list.SetFormat(2, 44100, 16);
    list.Clear();
    const std::vector<std::uint8_t> pcm = Counting(2 * kBlock);
    ASSERT_EQ(list.Append(pcm.data(), kBlock / 2), kBlock / 2);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.wav"));

    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    limited.rlim_cur = kBlock / 2;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const bool failed = SaveWaveFile(&list, path);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    EXPECT_TRUE(failed);
    EXPECT_FALSE(QFile::exists(path));
    // The same list saves whole without the limit.
    EXPECT_FALSE(SaveWaveFile(&list, path));
    EXPECT_EQ(QFile(path).size(), 44 + 2 * kBlock);
}

} // namespace
