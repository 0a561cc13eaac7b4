// The audio fingerprint: the filter bank, the refusals of InitNewAudio with
// their warnings, the start of the sound, the decimation across blocks, the
// hash against one computed here in double precision, one engine serving
// file after file, and what a user sees on synthesised melodies.

#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "common/AllocationCount.h"
#include "common/PcmMelody.h"
#include "fingerprint/AudioHash.h"
#include "platform/LogLevels.h"
#include "platform/LogSink.h"

namespace {

using testutil::MelodyPcm;
using testutil::sMelody;

// A scan item as the engine reaches it through its item operations: a log
// text and, when HasWords, 24 words.
struct sFakeAudioItem
{
    QString Text = QStringLiteral("[Filename=\"/music/song.flac\"\tHash=0x0123\tSize=5000");
    bool HasWords = true;
    std::uint32_t Words[kAudioSubHashCount];

    sFakeAudioItem()
    {
        for (auto& w : Words)
            w = 0xAAAAAAAAu;
    }
    TScanItem* Item() { return reinterpret_cast<TScanItem*>(this); }
};

sAudioItemOps FakeOps()
{
    sAudioItemOps ops;
    ops.ItemLogText = [](TScanItem* item) { return reinterpret_cast<sFakeAudioItem*>(item)->Text; };
    ops.AudioSubHashes = [](TScanItem* item) -> std::uint32_t* {
        auto* fake = reinterpret_cast<sFakeAudioItem*>(item);
        return fake->HasWords ? fake->Words : nullptr;
    };
    return ops;
}

struct sEntry
{
    QString source, function, description, details;
    int level;
    int code;
};

// Installed for the life of the object: every entry, every field.
struct RecordingSink : TLogSink
{
    RecordingSink() { InstallLogSink(this); }
    ~RecordingSink() { RemoveLogSink(this); }
    void Add(const QString& source, int, const QString& function, const QString& description, int level,
             const QString& details, int code, bool) override
    {
        std::lock_guard<std::mutex> guard(lock);
        entries.push_back({source, function, description, details, level, code});
    }
    void AddFromThread(const QString& s, int l, const QString& f, const QString& d, int level, const QString& det,
                       int c, bool defer, int) override
    {
        Add(s, l, f, d, level, det, c, defer);
    }
    std::vector<sEntry> entries;
    std::mutex lock;
};

TAudioStreamInfo Stream(std::int32_t rate, std::int32_t channels, std::uint32_t durationMs = 20000)
{
    TAudioStreamInfo info;
    info.SampleRate = rate;
    info.Channels = channels;
    info.BytesPerSample = 2;
    info.DurationMs = durationMs;
    return info;
}

// Feeds the PCM in blocks until the engine asks for no more; returns the last
// answer.
std::int32_t Feed(TAudioHash& hash, const std::vector<std::int16_t>& pcm, std::int32_t channels,
                  std::int32_t blockFrames)
{
    const std::int64_t frames = std::int64_t(pcm.size()) / channels;
    std::int32_t lacking = hash.capacity;
    for (std::int64_t at = 0; at < frames && lacking > 0; at += blockFrames) {
        const auto n = static_cast<std::int32_t>(std::min<std::int64_t>(blockFrames, frames - at));
        lacking = hash.PushSamples(pcm.data() + at * channels, n, channels);
    }
    return lacking;
}

struct sHashResult
{
    std::int32_t error = -1;
    std::int32_t audibleMs = 0;
    std::vector<std::uint32_t> words;
};

sHashResult HashOf(TAudioHash& hash, const sMelody& melody, std::int32_t blockFrames = 4096)
{
    sFakeAudioItem item;
    TAudioStreamInfo info = Stream(melody.rate, melody.channels,
                                   std::uint32_t((melody.seconds + melody.leadingSilence) * 1000));
    hash.InitNewAudio(item.Item(), &info);
    Feed(hash, MelodyPcm(melody), melody.channels, blockFrames);
    hash.ComputeHash(&info);
    return {info.Error, info.AudibleDurationMs, std::vector<std::uint32_t>(item.Words, item.Words + 24)};
}

// The comparison of two fingerprints by windows of three words: a window
// matches when one of its nine word pairs differs in at most maxBits bits;
// the fingerprints match while at most maxFailed windows do not.
bool SimilarFingerprints(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b, int maxBits,
                         int maxFailed)
{
    int failed = 0;
    for (int w = 0; w < 8; ++w) {
        bool match = false;
        for (int i = 0; i < 3 && !match; ++i)
            for (int j = 0; j < 3 && !match; ++j)
                match = std::popcount(a[std::size_t(3 * w + i)] ^ b[std::size_t(3 * w + j)]) <= maxBits;
        if (!match && ++failed > maxFailed)
            return false;
    }
    return true;
}

// ---------------------------------------------------------------- filter bank

TEST(AudioHashTest, FilterBankBins)
{
    const std::int32_t bins[32][2] = {
        {16, 35},   {25, 46},   {35, 57},   {46, 68},   {57, 80},   {68, 92},   {80, 105},  {92, 118},
        {105, 131}, {118, 146}, {131, 160}, {146, 176}, {160, 192}, {176, 208}, {192, 226}, {208, 244},
        {226, 262}, {244, 282}, {262, 302}, {282, 323}, {302, 345}, {323, 367}, {345, 391}, {367, 415},
        {391, 441}, {415, 467}, {441, 495}, {467, 523}, {495, 553}, {523, 584}, {553, 616}, {584, 650}};
    TAudioHash hash;
    ASSERT_EQ(hash.melBank->count, 32);
    ASSERT_EQ(hash.melBank->filters.size(), 32u);
    for (int i = 0; i < 32; ++i) {
        const TMelFilter& f = hash.melBank->filters[std::size_t(i)];
        EXPECT_EQ(f.startBin, bins[i][0]) << i;
        EXPECT_EQ(f.endBin, bins[i][1]) << i;
        EXPECT_EQ(f.width, bins[i][1] - bins[i][0] + 1) << i;
        EXPECT_EQ(f.weights.size(), std::size_t(f.width)) << i;
    }
}

TEST(AudioHashTest, FilterWeightShapes)
{
    struct Case
    {
        std::int32_t width;
        std::vector<float> weights;
    };
    const Case cases[] = {
        {1, {1}},
        {2, {1, 1}},
        {3, {0, 1, 0}},
        {4, {0, 1, 1, 0}},
        {5, {0, 0.5f, 1, 0.5f, 0}},
        {6, {0, 0.5f, 1, 1, 0.5f, 0}},
        {7, {0, 1 / 3.f, 2 / 3.f, 1, 2 / 3.f, 1 / 3.f, 0}},
        {8, {0, 1 / 3.f, 2 / 3.f, 1, 1, 2 / 3.f, 1 / 3.f, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        const TMelFilter f(100, 100 + c.width - 1);
        EXPECT_EQ(f.half, c.width >> 1);
        EXPECT_EQ(f.even, c.width % 2 == 0);
        ASSERT_EQ(f.weights.size(), c.weights.size());
        for (std::size_t i = 0; i < c.weights.size(); ++i)
            EXPECT_NEAR(f.weights[i], c.weights[i], 1e-6) << i;
    }
    // The bank's own widths: 20 (even, first band) and 23 (odd, third).
    TAudioHash hash;
    for (int band : {0, 2}) {
        const TMelFilter& f = hash.melBank->filters[std::size_t(band)];
        const int top = f.even ? f.half - 1 : f.half;
        for (int i = 0; i < f.width; ++i) {
            const double distance = i <= top ? top - i : (f.even ? i - f.half : i - top);
            EXPECT_NEAR(f.weights[std::size_t(i)], 1.0 - distance / top, 1e-6) << band << " " << i;
        }
    }
}

// ---------------------------------------------------------------- InitNewAudio

TEST(AudioHashTest, InitNewAudioRefusals)
{
    const QString text = sFakeAudioItem().Text;
    struct Case
    {
        std::uint32_t durationMs;
        std::int32_t rate;
        std::int32_t bytes;
        std::int32_t channels;
        std::int32_t error; // -1: accepted, Error left at 55
        QString description;
        QString details;
    };
    const QString tooShort = QStringLiteral("Cannot process this audio file. Audio stream duration too short.");
    const QString tooSlow = QStringLiteral("Cannot process this audio file. Audio stream sample rate too low.");
    const QString sampleSize = QStringLiteral("Cannot process this audio file. Channel sample size should be 2 bytes.");
    const QString noChannel = QStringLiteral("Cannot process this audio file. Audio stream has no channel.");
    const Case cases[] = {
        {15000, 44100, 2, 2, -1, {}, {}},
        {14999, 44100, 2, 2, 2, tooShort, "\r\nDuration: 14999ms. Should be greater or equal to 15000ms."},
        {0, 44100, 2, 2, 2, tooShort, "\r\nDuration: 0ms. Should be greater or equal to 15000ms."},
        {4000000000u, 44100, 2, 1, -1, {}, {}}, // compared as unsigned
        {20000, 6300, 2, 1, -1, {}, {}},
        {20000, 6299, 2, 2, 99, tooSlow, "\r\nSample rate: 6299Hz. Should be greater or equal to 6300Hz."},
        {20000, -44100, 2, 2, 99, tooSlow, "\r\nSample rate: -44100Hz. Should be greater or equal to 6300Hz."},
        {20000, 44100, 4, 2, 99, sampleSize, "\r\nThis file has 4 bytes channel sample size."},
        {10000, 4000, 2, 2, 2, tooShort, "\r\nDuration: 10000ms. Should be greater or equal to 15000ms."},
        {20000, 44100, 2, 0, 99, noChannel, "\r\nChannels: 0. Should be greater or equal to 1."},
        {20000, 44100, 2, -3, 99, noChannel, "\r\nChannels: -3. Should be greater or equal to 1."},
    };
    TAudioHash hash(FakeOps());
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.durationMs << " ms " << c.rate << " Hz " << c.bytes << " bytes "
                                        << c.channels << " channels");
        RecordingSink sink;
        sFakeAudioItem item;
        TAudioStreamInfo info = Stream(c.rate, c.channels, c.durationMs);
        info.BytesPerSample = c.bytes;
        info.Error = 55;
        hash.InitNewAudio(item.Item(), &info);
        if (c.error == -1) {
            EXPECT_EQ(info.Error, 55);
            EXPECT_TRUE(sink.entries.empty());
            continue;
        }
        EXPECT_EQ(info.Error, c.error);
        ASSERT_EQ(sink.entries.size(), 1u);
        const sEntry& e = sink.entries[0];
        EXPECT_EQ(e.source, QStringLiteral("AudioHash"));
        EXPECT_EQ(e.function, QStringLiteral("InitNewAudio"));
        EXPECT_EQ(e.level, eLogLevel::Warning);
        EXPECT_EQ(e.code, -1);
        EXPECT_EQ(e.description, c.description);
        EXPECT_EQ(e.details, text + c.details);
    }
}

// ---------------------------------------------------------------- start of the sound

TEST(AudioHashTest, FindSoundStart)
{
    struct Case
    {
        const char* name;
        std::int32_t rate;
        std::int32_t channels;
        std::vector<std::int16_t> pcm;
        std::int32_t start;
    };
    const Case cases[] = {
        {"no frame", 44100, 1, {}, -1},
        {"one frame, not 0", 44100, 1, {1}, 0},
        {"one frame, 0", 44100, 1, {0}, -1},
        {"one quiet stereo frame", 44100, 2, {3, -1}, 0},
        {"step of 136 at 44100 Hz", 44100, 1, {0, 0, 136, 136, 136}, -1},
        {"step of 137, rising to a maximum", 44100, 1, {0, 0, 137, 200, 150, 100, 300}, 3},
        {"step of 125 at 48000 Hz", 48000, 1, {0, 125, 125, 125}, -1},
        {"step of 126 at 48000 Hz, falling to a minimum", 48000, 1, {0, -126, -150, -140, -160}, 2},
        {"value 300", 44100, 1, {300, 300, 300, 300}, -1},
        {"value 301, flat, then rising", 44100, 1, {301, 301, 301, 302, 303, 250}, 2},
        {"the block ends before the turning point", 44100, 1, {0, 0, 200, 400, 600}, 1},
        {"stereo (1000, -1000)", 44100, 2, {1000, -1000, -1000, 1000, 1000, -1000}, -1},
        {"stereo: the mean, not the sum", 44100, 2, {0, 0, 130, 130, 130, 130}, -1},
        {"a third channel is ignored", 44100, 3, {0, 0, 30000, 0, 0, -30000, 0, 0, 30000}, -1},
        {"full-scale stereo sums without overflow", 44100, 2, {32767, 32767, 32767, 32767, -32768, -32768}, 0},
        {"no channel", 44100, 0, {5000, 5000, 5000}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TAudioHash hash;
        TAudioStreamInfo info = Stream(c.rate, std::max(c.channels, 1));
        hash.InitNewAudio(nullptr, &info);
        const std::int32_t frames = c.channels > 0 ? std::int32_t(c.pcm.size()) / c.channels : 3;
        EXPECT_EQ(hash.FindSoundStart(c.pcm.data(), frames, c.channels), c.start);
    }
}

// ---------------------------------------------------------------- decimation

// Mono sound after silence frames of zeros: rising from 1000 for 50 frames,
// then falling by 1 a frame from 1048, back up every 9000 frames. The sound
// starts at its first maximum, frame silence + 49.
std::vector<std::int16_t> Ramp(std::int32_t frames, std::int32_t silence)
{
    std::vector<std::int16_t> pcm(std::size_t(frames), 0);
    for (std::int32_t i = silence; i < frames; ++i) {
        const std::int32_t k = i - silence;
        pcm[std::size_t(i)] = std::int16_t(k < 50 ? 1000 + k : 1048 - (k - 50) % 9000);
    }
    return pcm;
}

TEST(AudioHashTest, PushSamplesTakesEveryStepthFrame)
{
    struct Case
    {
        std::int32_t rate;
        double step;
    };
    for (const Case c : {Case{6300, 1.0}, Case{44100, 7.0}, Case{48000, 48000.0f / 6300.0f}}) {
        SCOPED_TRACE(c.rate);
        TAudioHash hash;
        TAudioStreamInfo info = Stream(c.rate, 1);
        hash.InitNewAudio(nullptr, &info);
        const std::int32_t silence = 1000;
        const auto pcm = Ramp(silence + std::int32_t(c.step * 94500) + 40000, silence);
        EXPECT_EQ(Feed(hash, pcm, 1, 1152), 0);
        const std::int32_t start = silence + 49;
        EXPECT_EQ(hash.skipped, start);
        for (std::int32_t n : {0, 1, 2, 3, 1000, 50000, 94499})
            EXPECT_EQ(hash.buffer[std::size_t(n)], pcm[std::size_t(start + std::int64_t(n * c.step))]) << n;
    }
}

TEST(AudioHashTest, BlockSizesDoNotChangeTheBuffer)
{
    sMelody melody;
    melody.leadingSilence = 0.01; // 441 frames: the sound starts well inside the first block
    const auto pcm = MelodyPcm(melody);
    std::vector<std::int16_t> buffers[2];
    std::int64_t skipped[2];
    int i = 0;
    for (std::int32_t block : {1152, 4096}) {
        TAudioHash hash;
        TAudioStreamInfo info = Stream(44100, 2);
        hash.InitNewAudio(nullptr, &info);
        EXPECT_EQ(Feed(hash, pcm, 2, block), 0) << block;
        buffers[i].assign(hash.buffer.get(), hash.buffer.get() + hash.capacity);
        skipped[i++] = hash.skipped;
    }
    EXPECT_GT(skipped[0], 441);
    EXPECT_EQ(skipped[0], skipped[1]);
    EXPECT_TRUE(buffers[0] == buffers[1]);
}

TEST(AudioHashTest, FullBufferAndEmptyBlocksChangeNothing)
{
    TAudioHash hash;
    TAudioStreamInfo info = Stream(6300, 1);
    hash.InitNewAudio(nullptr, &info);
    const auto pcm = Ramp(140000, 10);
    std::int16_t none = 0;

    // Empty blocks before the sound: nothing skipped, nothing taken.
    EXPECT_EQ(hash.PushSamples(pcm.data(), 0, 1), 94500);
    EXPECT_EQ(hash.PushSamples(pcm.data(), -5, 1), 94500);
    EXPECT_EQ(hash.PushSamples(pcm.data(), 100, 0), 94500);
    EXPECT_EQ(hash.PushSamples(pcm.data(), 100, -2), 94500);
    EXPECT_EQ(hash.PushSamples(nullptr, 100, 1), 94500);
    EXPECT_EQ(hash.skipped, 0);
    EXPECT_EQ(hash.filled, 0);

    EXPECT_EQ(hash.PushSamples(pcm.data(), 40000, 1), 94500 - (40000 - (10 + 49)));
    EXPECT_EQ(hash.PushSamples(pcm.data() + 40000, 100000, 1), 0);
    const std::vector<std::int16_t> before(hash.buffer.get(), hash.buffer.get() + hash.capacity);
    const std::int64_t consumed = hash.consumed;
    info.AudibleDurationMs = 1234;
    EXPECT_EQ(hash.PushSamples(&none, 1, 1), 0);
    EXPECT_EQ(hash.PushSamples(pcm.data(), 50000, 1), 0);
    EXPECT_EQ(hash.consumed, consumed);
    EXPECT_EQ(hash.filled, hash.capacity);
    EXPECT_EQ(info.AudibleDurationMs, 1234);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), hash.buffer.get()));
}

TEST(AudioHashTest, AudibleDurationOfALongSilence)
{
    // 2,203,648 frames of silence at 44100 Hz: skipped x 1000 needs 64 bits.
    TAudioHash hash;
    TAudioStreamInfo info = Stream(44100, 1, 3000000);
    hash.InitNewAudio(nullptr, &info);
    const std::vector<std::int16_t> silence(4096, 0);
    for (int i = 0; i < 538; ++i)
        ASSERT_EQ(hash.PushSamples(silence.data(), 4096, 1), 94500);
    EXPECT_EQ(info.AudibleDurationMs, 0); // as the decoder left it until the sound starts
    const auto pcm = Ramp(8192, 0);
    hash.PushSamples(pcm.data(), 8192, 1);
    const std::int64_t skipped = 538 * 4096 + 49;
    EXPECT_EQ(hash.skipped, skipped);
    EXPECT_EQ(info.AudibleDurationMs, 3000000 - skipped * 1000 / 44100);
}

// ---------------------------------------------------------------- the hash

TEST(AudioHashTest, HashWordBits)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<int, float>> set; // c[k] = value, the rest -1
        std::uint32_t word;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"all negative", {}, 0},
        {"c[0] does not count", {{0, 100.0f}}, 0},
        {"bit 0: c[2] > c[3]", {{2, -0.5f}}, 1u},
        {"c[2] = c[3] clears bit 0", {{2, 0.5f}, {3, 0.5f}}, (1u << 2) | (1u << 3)},
        {"zero is not positive", {{5, 0.0f}, {31, 1e-30f}}, 1u << 31},
        {"a NaN sets no bit", {{2, nan}, {7, nan}}, 0},
        {"a NaN in c[3]", {{3, nan}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        float coefficients[32];
        for (float& v : coefficients)
            v = -1.0f;
        for (const auto& [k, v] : c.set)
            coefficients[k] = v;
        EXPECT_EQ(TAudioHash::HashWord(coefficients), c.word);
    }
}

// The fingerprint of a full buffer as the algorithm states it, in double:
// per frame the windowed power spectrum, the mel energies with the bank's
// bins and triangular weights, the DCT-II, the signs. Bits whose coefficient
// (or, for bit 0, difference) is within margin of 0 are left out: mask.
void ReferenceHash(const std::int16_t* buffer, const TMelFilterBank& bank, std::uint32_t words[24],
                   std::uint32_t mask[24])
{
    constexpr int n = 2048;
    std::vector<double> window(n), cosTable(n), sinTable(n);
    for (int k = 0; k < n; ++k) {
        cosTable[std::size_t(k)] = std::cos(2.0 * M_PI * k / n);
        sinTable[std::size_t(k)] = std::sin(2.0 * M_PI * k / n);
    }
    for (int k = 0; k <= n / 2 - 2; ++k)
        window[std::size_t(k)] = 0.5 * (1.0 - cosTable[std::size_t(k)]);
    window[n / 2 - 1] = 1.0;
    for (int j = 0; j < n / 2; ++j)
        window[std::size_t(n / 2 + j)] = window[std::size_t(n / 2 - 1 - j)];

    for (int s = 0; s < 8; ++s)
        for (int f = 0; f < 3; ++f) {
            const std::int16_t* x = buffer + s * 13149 + f * 204;
            std::vector<double> power(651);
            for (int k = 0; k < 651; ++k) {
                double re = 0.0, im = 0.0;
                for (int j = 0; j < n; ++j) {
                    const double v = window[std::size_t(j)] * x[j];
                    re += v * cosTable[std::size_t((k * j) % n)];
                    im -= v * sinTable[std::size_t((k * j) % n)];
                }
                power[std::size_t(k)] = re * re + im * im;
            }
            double energies[32];
            for (int i = 0; i < 32; ++i) {
                const TMelFilter& filter = bank.filters[std::size_t(i)];
                const int w = filter.width;
                const int top = filter.even ? w / 2 - 1 : w / 2;
                double e = 0.0;
                for (int k = 0; k < w; ++k) {
                    const double distance = k <= top ? top - k : (filter.even ? k - w / 2 : k - top);
                    e += power[std::size_t(filter.startBin + k)] * (1.0 - distance / top);
                }
                energies[i] = std::log(e + 1.0);
            }
            std::uint32_t word = 0, confident = 0;
            double c[32];
            for (int k = 0; k < 32; ++k) {
                c[k] = 0.0;
                for (int j = 0; j < 32; ++j)
                    c[k] += energies[j] * std::cos(M_PI * k * (2 * j + 1) / 64.0);
            }
            const double margin = 1e-3;
            if (c[2] > c[3])
                word |= 1u;
            if (std::abs(c[2] - c[3]) > margin)
                confident |= 1u;
            for (int k = 1; k < 32; ++k) {
                if (c[k] > 0)
                    word |= 1u << k;
                if (std::abs(c[k]) > margin)
                    confident |= 1u << k;
            }
            words[s * 3 + f] = word;
            mask[s * 3 + f] = confident;
        }
}

TEST(AudioHashTest, ComputeHashEqualsTheStatedAlgorithm)
{
    TAudioHash hash(FakeOps());
    sFakeAudioItem item;
    TAudioStreamInfo info = Stream(44100, 2);
    hash.InitNewAudio(item.Item(), &info);
    sMelody melody;
    melody.seed = 5;
    Feed(hash, MelodyPcm(melody), 2, 4096);
    info.Error = 99; // a decoder's own failure is reset by the hash
    hash.ComputeHash(&info);
    EXPECT_EQ(info.Error, 0);

    std::uint32_t expected[24], mask[24];
    ReferenceHash(hash.buffer.get(), *hash.melBank, expected, mask);
    int confident = 0;
    for (int w = 0; w < 24; ++w) {
        EXPECT_EQ(item.Words[w] & mask[w], expected[w] & mask[w]) << w;
        confident += std::popcount(mask[w]);
    }
    EXPECT_GT(confident, 24 * 30); // the margin leaves out only a few bits
}

TEST(AudioHashTest, ComputeHashWithoutAFullBufferOrWithoutWords)
{
    struct Case
    {
        const char* name;
        double seconds;     // of the melody
        double amplitude;   // 0.01: quiet, under both thresholds
        bool hasWords;
        std::int32_t error;
        bool written;
        bool verbose;
    };
    const Case cases[] = {
        {"full buffer", 16.0, 1.0, true, 0, true, false},
        {"sound ends before 15 s", 14.0, 1.0, true, 1, false, false},
        {"silence never starts", 20.0, 0.005, true, 1, false, false},
        {"no word array", 16.0, 1.0, false, 0, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingSink sink;
        TAudioHash hash(FakeOps());
        sFakeAudioItem item;
        item.HasWords = c.hasWords;
        TAudioStreamInfo info = Stream(44100, 2);
        hash.InitNewAudio(item.Item(), &info);
        sMelody melody;
        melody.seconds = c.seconds;
        melody.amplitude = c.amplitude;
        Feed(hash, MelodyPcm(melody), 2, 4096);
        info.Error = 7;
        hash.ComputeHash(&info);
        EXPECT_EQ(info.Error, c.error);
        EXPECT_EQ(item.Words[0] != 0xAAAAAAAAu || item.Words[23] != 0xAAAAAAAAu, c.written);
        ASSERT_EQ(sink.entries.size(), c.verbose ? 1u : 0u);
        if (c.verbose) {
            EXPECT_EQ(sink.entries[0].level, eLogLevel::Verbose);
            EXPECT_EQ(sink.entries[0].function, QStringLiteral("ComputeHash"));
            EXPECT_EQ(sink.entries[0].details, item.Text);
        }
    }
}

TEST(AudioHashTest, OneEngineServesFileAfterFile)
{
    sMelody first;
    first.seed = 3;
    sMelody second;
    second.seed = 4;
    second.rate = 48000;
    second.channels = 1;
    TAudioHash fresh(FakeOps());
    const sHashResult alone = HashOf(fresh, second);
    ASSERT_EQ(alone.error, 0);

    TAudioHash engine(FakeOps());
    ASSERT_EQ(HashOf(engine, first).error, 0);
    // A refused file in between: its hash is asked for anyway, and is not the
    // previous file's.
    sFakeAudioItem refusedItem;
    TAudioStreamInfo refused = Stream(44100, 2, 9000);
    engine.InitNewAudio(refusedItem.Item(), &refused);
    EXPECT_EQ(refused.Error, 2);
    const auto pcm = MelodyPcm(first);
    EXPECT_EQ(engine.PushSamples(pcm.data(), 4096, 2), 0);
    engine.ComputeHash(&refused);
    EXPECT_EQ(refused.Error, 1);
    EXPECT_EQ(refusedItem.Words[0], 0xAAAAAAAAu);

    // The second file allocates nothing.
    sHashResult again;
    {
        const auto secondPcm = MelodyPcm(second);
        sFakeAudioItem item;
        TAudioStreamInfo info = Stream(second.rate, second.channels, 20000);
        testutil::TAllocationCount count;
        engine.InitNewAudio(item.Item(), &info);
        Feed(engine, secondPcm, second.channels, 4096);
        engine.ComputeHash(&info);
        EXPECT_EQ(count.Calls(), 0u);
        again = {info.Error, info.AudibleDurationMs, std::vector<std::uint32_t>(item.Words, item.Words + 24)};
    }
    EXPECT_EQ(again.error, 0);
    EXPECT_EQ(again.words, alone.words);
    EXPECT_EQ(again.audibleMs, alone.audibleMs);
}

// ---------------------------------------------------------------- what a user sees

TEST(AudioHashTest, SameMelodyBehindSilenceOrSofterStaysSimilar)
{
    TAudioHash hash(FakeOps());
    sMelody melody;
    melody.seed = 11;
    const sHashResult plain = HashOf(hash, melody);
    ASSERT_EQ(plain.error, 0);

    sMelody delayed = melody;
    delayed.leadingSilence = 2.0;
    const sHashResult behindSilence = HashOf(hash, delayed);
    EXPECT_EQ(behindSilence.words, plain.words);
    EXPECT_EQ(behindSilence.audibleMs, plain.audibleMs);

    sMelody softer = melody;
    softer.amplitude = 0.5;
    const sHashResult half = HashOf(hash, softer);
    ASSERT_EQ(half.error, 0);
    EXPECT_TRUE(half.words == plain.words || SimilarFingerprints(half.words, plain.words, 5, 0));

    for (std::uint32_t seed : {12u, 13u, 14u}) {
        sMelody other = melody;
        other.seed = seed;
        const sHashResult different = HashOf(hash, other);
        ASSERT_EQ(different.error, 0);
        EXPECT_FALSE(SimilarFingerprints(different.words, plain.words, 8, 1)) << seed;
    }
}

} // namespace
