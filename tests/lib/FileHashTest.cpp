#include <array>
#include <functional>

#include <gtest/gtest.h>
#include <xxhash.h>

#include <QTemporaryDir>

#include "common/TestUtil.h"
#include "lib/Crc3264.h"
#include "lib/Murmurhash3.h"
#include "lib/Xxhash.h"
#include "platform/ExceptionEx.h"
#include "platform/WinError.h"

namespace {

// One hashing request, the same for every algorithm, with the 64-bit value the
// content comparison keeps (for MurmurHash3: start (value, 0), result h1).
struct sRequest
{
    std::uint64_t startOffset = 0;
    std::uint64_t startValue = 0;
    std::uint64_t maximumSize = 0;
    int coverage = 100;
    std::uint32_t chunkSize = 4096;
};

using HashFn = std::function<std::uint64_t(const QString&, const sRequest&)>;

std::uint64_t HashCrc(const QString& path, const sRequest& r, bool crc32)
{
    TCrc3264File h(r.chunkSize, crc32);
    h.SetCoverage(r.coverage);
    h.Open(path, r.maximumSize);
    return h.Hash(r.startOffset, r.startValue, nullptr);
}

std::uint64_t HashMurmur(const QString& path, const sRequest& r)
{
    TMurmurHash3File h(r.chunkSize);
    h.SetCoverage(r.coverage);
    h.Open(path, r.maximumSize);
    const sHash128 start{r.startValue, 0};
    return h.Hash(r.startOffset, &start, nullptr).h1;
}

std::uint64_t HashXxh(const QString& path, const sRequest& r)
{
    TXxHashFile h(r.chunkSize);
    h.SetCoverage(r.coverage);
    h.Open(path, r.maximumSize);
    return h.Hash(r.startOffset, r.startValue, nullptr);
}

struct sAlgo
{
    const char* name;
    HashFn hash;
};

const sAlgo kAlgos[] = {
    {"CRC-32", [](const QString& p, const sRequest& r) { return HashCrc(p, r, true); }},
    {"CRC-64", [](const QString& p, const sRequest& r) { return HashCrc(p, r, false); }},
    {"MurmurHash3", HashMurmur},
    {"XXH3", HashXxh},
};

class FileHashTest : public ::testing::Test
{
protected:
    QString Write(const QString& name, const QByteArray& bytes) { return testutil::WriteFile(dir, name, bytes); }
    QTemporaryDir dir;
};

TEST_F(FileHashTest, CrcCheckValuesAndContinuation)
{
    const QString digits = Write(QStringLiteral("digits"), "123456789");
    EXPECT_EQ(HashCrc(digits, {}, true), 0xCBF43926u);
    EXPECT_EQ(HashCrc(digits, {}, false), 0xE9C6D914C4B8D9CAull);

    // Continued from an earlier CRC-32, as if the bytes were one stream.
    const std::uint64_t first = HashCrc(Write(QStringLiteral("a"), "12345"), {}, true);
    sRequest more;
    more.startValue = first;
    EXPECT_EQ(HashCrc(Write(QStringLiteral("b"), "6789"), more, true), 0xCBF43926u);

    // maximumSize limits the hashed bytes to the head of the file.
    sRequest head;
    head.maximumSize = 5;
    EXPECT_EQ(HashCrc(digits, head, true), first);
}

TEST_F(FileHashTest, CrcIsTheSameWhateverTheStepSize)
{
    const QByteArray bytes = testutil::PseudoRandomBytes(3 * 1048576 + 123, 3);
    const QString path = Write(QStringLiteral("big"), bytes);
    for (bool crc32 : {true, false}) {
        const std::uint64_t whole = crc32 ? Crc32Update(0, bytes.constData(), std::size_t(bytes.size()))
                                          : Crc64Update(0, bytes.constData(), std::size_t(bytes.size()));
        for (std::uint32_t chunk : {0u, 1u, 7u, 4096u, 100000u}) {
            sRequest r;
            r.chunkSize = chunk;
            EXPECT_EQ(HashCrc(path, r, crc32), whole) << "crc32=" << crc32 << " chunk=" << chunk;
        }
    }
}

TEST_F(FileHashTest, StartOffsetAtOrPastTheEndReturnsTheStartValue)
{
    const QString path = Write(QStringLiteral("f"), QByteArray(5000, 'q'));
    const std::uint64_t start = 0xDEADBEEF12345678ull;
    for (std::uint64_t offset : {5000ull, 5001ull, 1ull << 40}) {
        for (bool crc32 : {true, false}) {
            TCrc3264File c(4096, crc32);
            c.Open(path, 0);
            EXPECT_EQ(c.Hash(offset, start, nullptr), start) << "crc32=" << crc32; // high half kept too
        }
        TXxHashFile x(4096);
        x.Open(path, 0);
        EXPECT_EQ(x.Hash(offset, start, nullptr), start);
        TMurmurHash3File m(4096);
        m.Open(path, 0);
        const sHash128 value{1, 2};
        EXPECT_EQ(m.Hash(offset, &value, nullptr), value);
        EXPECT_EQ(m.Hash(offset, nullptr, nullptr), sHash128{});
    }
}

// Coverage 50 on 10,000 bytes hashes [0, 4096) and [8192, 10000).
TEST_F(FileHashTest, CoverageSamplesEveryNthBlock)
{
    const QByteArray bytes = testutil::PseudoRandomBytes(10000, 11);
    const QString path = Write(QStringLiteral("sampled"), bytes);
    const QByteArray sampled = bytes.left(4096) + bytes.mid(8192);
    sRequest r;
    r.coverage = 50;
    EXPECT_EQ(HashCrc(path, r, true), Crc32Update(0, sampled.constData(), std::size_t(sampled.size())));

    // 51 % and more hash every byte; 33 % every third block, 1 % every hundredth.
    struct sCase
    {
        int coverage;
        std::size_t size;
        std::vector<std::size_t> blocks;
    };
    const sCase cases[] = {
        {99, 3 * 4096, {0, 1, 2}},
        {33, 7 * 4096, {0, 3, 6}},
        {25, 9 * 4096, {0, 4, 8}},
        {1, 201 * 4096, {0, 100, 200}},
    };
    for (const sCase& c : cases) {
        const QByteArray data = testutil::PseudoRandomBytes(c.size, std::uint64_t(c.coverage));
        const QString p = Write(QStringLiteral("cov%1").arg(c.coverage), data);
        QByteArray expected;
        for (std::size_t b : c.blocks)
            expected += data.mid(qsizetype(b * 4096), 4096);
        sRequest cr;
        cr.coverage = c.coverage;
        EXPECT_EQ(HashCrc(p, cr, true), Crc32Update(0, expected.constData(), std::size_t(expected.size())))
            << c.coverage;
    }
}

TEST_F(FileHashTest, CoverageOutOfRangeIsRefused)
{
    for (int bad : {0, -5, 101}) {
        TXxHashFile x(4096);
        TCrc3264File c(4096, true);
        TMurmurHash3File m(4096);
        for (const std::function<void()>& set : std::initializer_list<std::function<void()>>{
                 [&] { x.SetCoverage(bad); }, [&] { c.SetCoverage(bad); }, [&] { m.SetCoverage(bad); }}) {
            try {
                set();
                ADD_FAILURE() << "coverage " << bad << " accepted";
            } catch (const ExceptionEx& e) {
                EXPECT_EQ(e.Code, ERROR_INVALID_PARAMETER);
            }
        }
        EXPECT_EQ(x.coverage, 100);
    }
}

// Level 2 continued from level 1 at offset 4,096 equals level 2 hashed from
// offset 0, for every algorithm.
TEST_F(FileHashTest, LevelsChainFromTheFirstBlock)
{
    const QByteArray bytes = testutil::PseudoRandomBytes(5 * 1048576 + 777, 5);
    const QString path = Write(QStringLiteral("levels"), bytes);
    for (const sAlgo& algo : kAlgos) {
        sRequest level1;
        level1.maximumSize = 4096;
        sRequest level2;
        level2.startOffset = 4096;
        level2.startValue = algo.hash(path, level1);
        sRequest whole;
        EXPECT_EQ(algo.hash(path, level2), algo.hash(path, whole)) << algo.name;
    }
}

// Equal blocks at different places must not cancel, and the order of blocks
// matters: files [H,A,A,D] and [H,B,B,D] of equal size are different files.
TEST_F(FileHashTest, RepeatedOrReorderedBlocksChangeTheValue)
{
    const QByteArray h = testutil::PseudoRandomBytes(4096, 1);
    const QByteArray a = testutil::PseudoRandomBytes(4096, 2);
    const QByteArray b = testutil::PseudoRandomBytes(4096, 3);
    const QByteArray d = testutil::PseudoRandomBytes(4096, 4);
    const QString haad = Write(QStringLiteral("haad"), h + a + a + d);
    const QString hbbd = Write(QStringLiteral("hbbd"), h + b + b + d);
    const QString hd = Write(QStringLiteral("hd"), h + d + d + h);
    const QString dh = Write(QStringLiteral("dh"), d + h + h + d);
    const QString aa = Write(QStringLiteral("aa"), a + a);
    for (const sAlgo& algo : kAlgos) {
        EXPECT_NE(algo.hash(haad, {}), algo.hash(hbbd, {})) << algo.name;
        EXPECT_NE(algo.hash(hd, {}), algo.hash(dh, {})) << algo.name;
        EXPECT_NE(algo.hash(aa, {}), 0u) << algo.name;
    }
}

TEST_F(FileHashTest, CancelAndStopFlagEndTheWalkAfterTheCurrentBlock)
{
    const QByteArray bytes = testutil::PseudoRandomBytes(5 * 4096, 9);
    const QString path = Write(QStringLiteral("stop"), bytes);
    const std::uint64_t firstBlock = Crc32Update(0, bytes.constData(), 4096);

    TCrc3264File cancelled(4096, true);
    cancelled.Open(path, 0);
    cancelled.cancel = true;
    EXPECT_EQ(cancelled.Hash(0, 0, nullptr), firstBlock);

    std::atomic<bool> stop{true};
    TCrc3264File stopped(4096, true);
    stopped.Open(path, 0);
    EXPECT_EQ(stopped.Hash(0, 0, &stop), firstBlock);

    std::atomic<bool> go{false};
    TXxHashFile running(4096);
    running.Open(path, 0);
    EXPECT_EQ(running.Hash(0, 0, &go), HashXxh(path, {}));
}

// A whole-file walk fills each read window in one reading; its value is the
// one of windows mapped from the file, for every algorithm, at every window
// edge and start offset, also when one hasher walked a sample of the file
// first (windows partly filled by the sample's readings).
TEST_F(FileHashTest, WholeWindowsReadAtOnceHashAsMappedWindows)
{
    constexpr std::uint64_t kMiB = 1048576;
    // The value of one walk over the file by a hasher of the algorithm:
    // windows mapped (read false) or read; with sampleFirst a walk at 50 %
    // goes before, on the same hasher.
    const auto walk = [](int algo, const QString& path, std::uint64_t start, bool read, bool sampleFirst) {
        const auto run = [&](auto& hasher, auto&& hash) {
            hasher.Open(path, 0);
            hasher.UseReadWindows(read);
            if (sampleFirst) {
                hasher.SetCoverage(50);
                hash(start);
                hasher.SetCoverage(100);
            }
            return hash(start);
        };
        switch (algo) {
        case 0:
        case 1: {
            TCrc3264File h(4096, algo == 0);
            return run(h, [&](std::uint64_t at) { return h.Hash(at, 5, nullptr); });
        }
        case 2: {
            TMurmurHash3File h(4096);
            const sHash128 seed{5, 0};
            return run(h, [&](std::uint64_t at) { return h.Hash(at, &seed, nullptr).h1; });
        }
        default: {
            TXxHashFile h(4096);
            return run(h, [&](std::uint64_t at) { return h.Hash(at, 5, nullptr); });
        }
        }
    };
    const std::uint64_t sizes[] = {kMiB - 1, kMiB, kMiB + 1, 2 * kMiB + 4097};
    for (std::uint64_t size : sizes) {
        const QByteArray bytes = testutil::PseudoRandomBytes(qsizetype(size), size);
        const QString path = Write(QStringLiteral("w%1").arg(size), bytes);
        for (std::uint64_t start : {std::uint64_t(0), std::uint64_t(4096), kMiB - 4096}) {
            for (int algo = 0; algo < 4; ++algo) {
                const std::uint64_t mapped = walk(algo, path, start, false, false);
                EXPECT_EQ(walk(algo, path, start, true, false), mapped)
                    << kAlgos[algo].name << " size " << size << " from " << start;
                EXPECT_EQ(walk(algo, path, start, true, true), mapped)
                    << kAlgos[algo].name << " size " << size << " from " << start << " after a sample";
            }
        }
    }
}

TEST_F(FileHashTest, MissingFileThrows)
{
    for (const sAlgo& algo : kAlgos) {
        try {
            algo.hash(dir.filePath(QStringLiteral("none")), {});
            ADD_FAILURE() << algo.name;
        } catch (const ExceptionEx& e) {
            EXPECT_EQ(e.Message, "CreateFile failed!");
            EXPECT_EQ(e.Code, ERROR_FILE_NOT_FOUND);
        }
    }
}

// The verification value of the published MurmurHash3 x64 128: the hashes of
// the keys {}, {0}, {0,1} ... {0..254} with seeds 256, 255 ... 1, hashed again
// with seed 0; the first four bytes read little-endian.
TEST(MurmurHash3, MatchesThePublishedReference)
{
    std::array<std::uint8_t, 256> key{};
    std::array<std::uint8_t, 16 * 256> hashes{};
    for (int i = 0; i < 256; ++i) {
        key[std::size_t(i)] = static_cast<std::uint8_t>(i);
        std::uint64_t h1;
        std::uint64_t h2;
        MurmurHash3_x64_128(key.data(), i, std::uint32_t(256 - i), &h1, &h2);
        for (int b = 0; b < 8; ++b) {
            hashes[std::size_t(i * 16 + b)] = static_cast<std::uint8_t>(h1 >> (8 * b));
            hashes[std::size_t(i * 16 + 8 + b)] = static_cast<std::uint8_t>(h2 >> (8 * b));
        }
    }
    std::uint64_t h1;
    std::uint64_t h2;
    MurmurHash3_x64_128(hashes.data(), int(hashes.size()), 0, &h1, &h2);
    EXPECT_EQ(static_cast<std::uint32_t>(h1), 0x6384BA69u);

    MurmurHash3_x64_128("", 0, 0, &h1, &h2);
    EXPECT_EQ(h1, 0u);
    EXPECT_EQ(h2, 0u);
}

} // namespace
