// Copies of a picture that a user would call the same picture find each other
// through the image hash, and unrelated pictures do not: a dozen plasma
// fractals, each with resized, re-encoded, turned, mirrored, flipped and
// negative copies, all made, encoded and decoded here, judged as the image
// search judges a pair.

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/ImageFixtures.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QTransform>

#include "fingerprint/BitCount.h"
#include "fingerprint/ImageHash.h"
#include "fingerprint/LuminanceSampler.h"

namespace {

using Block = std::array<std::uint32_t, kImageHashWords>;

using testutil::kImageLevels;
constexpr int kDefaultLevel = 3;
constexpr int kVariantMax = 6;
constexpr int kPictures = 12;

QByteArray Jpeg(const QImage& image, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", quality);
    return bytes;
}

// Decodes the file, samples its grid with no border and hashes it, words 0-1 included.
Block HashOf(const QByteArray& file)
{
    const QImage image = QImage::fromData(file).convertToFormat(QImage::Format_RGB32);
    TImageHash hash(24);
    TLuminanceSampler sampler;
    sampler.ImageHash = &hash;
    Block block{};
    EXPECT_FALSE(InitLuminanceSampling(sampler, image.constBits(), static_cast<std::int32_t>(image.bytesPerLine()), 32,
                                       image.width(), image.height(), 0, 0, nullptr));
    EXPECT_FALSE(ComputeLuminanceGrid(sampler, 0));
    hash.ComputeHash(block.data());
    HistogramSignature(sampler.Histogram, block.data());
    return block;
}

int Distance(const Block& a, int firstA, const Block& b, int firstB, int words)
{
    int bits = 0;
    for (int i = 0; i < words; ++i)
        bits += static_cast<int>(BitCount32(a[static_cast<std::size_t>(firstA + i)] ^ b[static_cast<std::size_t>(firstB + i)]));
    return bits;
}

// The smallest distance between p's DCT hash (words 6-7) and q's five turned
// and mirrored hashes (words 10-19).
int VariantDistance(const Block& p, const Block& q)
{
    int best = 64;
    for (int v = 0; v < 5; ++v)
        best = std::min(best, Distance(p, 6, q, 10 + 2 * v, 2));
    return best;
}

struct sJudgement
{
    unsigned passed = 0;  // bit L: CompareImageHashes passes at level L
    int highestLevel = -1; // highest level passed, -1 none
    int dct = 0;           // D, words 6-9
    int wavelet = 0;       // E, words 4-5
    int histogram = 0;     // words 0-1
    int variant = 0;       // the larger of the two directions: the pair test may take either
    int nearestVariant = 0; // the smaller of the two
    int equalBits = 0;     // equal bits of words 6-9, the negative's test
};

sJudgement Judge(const Block& a, const Block& b)
{
    sJudgement j;
    for (int level = 0; level < 7; ++level) {
        const testutil::sImageLevel& l = kImageLevels[level];
        if (CompareImageHashes(a.data(), b.data(), l.a, l.b, l.c, l.d)) {
            j.passed |= 1u << level;
            j.highestLevel = level;
        }
    }
    j.dct = Distance(a, 6, b, 6, 4);
    j.wavelet = Distance(a, 4, b, 4, 2);
    j.histogram = Distance(a, 0, b, 0, 2);
    j.variant = std::max(VariantDistance(a, b), VariantDistance(b, a));
    j.nearestVariant = std::min(VariantDistance(a, b), VariantDistance(b, a));
    j.equalBits = 128 - j.dct;
    return j;
}

enum eCopy
{
    cResized,
    cReencoded,
    cTurned90,
    cTurned180,
    cTurned270,
    cMirrored,
    cFlipped,
    cNegative,
    cCopyKinds
};

const char* const kCopyNames[cCopyKinds] = {"resized 50% q70", "re-saved q50", "turned 90", "turned 180",
                                            "turned 270",      "mirrored",     "flipped",   "negative"};

QByteArray MakeCopy(const QImage& original, eCopy kind)
{
    switch (kind) {
    case cResized:
        return Jpeg(original.scaled(original.width() / 2, original.height() / 2, Qt::IgnoreAspectRatio,
                                    Qt::SmoothTransformation),
                    70);
    case cReencoded:
        return Jpeg(original, 50);
    case cTurned90:
        return Jpeg(original.transformed(QTransform().rotate(90)), 90);
    case cTurned180:
        return Jpeg(original.transformed(QTransform().rotate(180)), 90);
    case cTurned270:
        return Jpeg(original.transformed(QTransform().rotate(270)), 90);
    case cMirrored:
        return Jpeg(original.mirrored(true, false), 90);
    case cFlipped:
        return Jpeg(original.mirrored(false, true), 90);
    default: {
        QImage negative = original;
        negative.invertPixels();
        return Jpeg(negative, 90);
    }
    }
}

struct sRange
{
    int low = 1 << 30;
    int high = -(1 << 30);
    void Add(int v)
    {
        low = std::min(low, v);
        high = std::max(high, v);
    }
    std::string Text() const
    {
        auto text = [](int v) { return v < 0 ? std::string("none") : std::to_string(v); };
        return low == high ? text(low) : text(low) + "-" + text(high);
    }
};

} // namespace

TEST(ImageHashRobustness, CopiesPairAndUnrelatedPicturesDoNot)
{
    std::vector<Block> originals;
    std::vector<std::array<Block, cCopyKinds>> copies;
    for (int i = 0; i < kPictures; ++i) {
        const QImage picture = testutil::PlasmaImage(480, 360, 1000u + static_cast<std::uint32_t>(i), 3);
        const QByteArray original = Jpeg(picture, 90);
        const QImage decoded = QImage::fromData(original);
        originals.push_back(HashOf(original));
        std::array<Block, cCopyKinds> c;
        for (std::size_t k = 0; k < cCopyKinds; ++k)
            c[k] = HashOf(MakeCopy(decoded, static_cast<eCopy>(k)));
        copies.push_back(c);
    }

    std::printf("%-16s %-8s %-7s %-7s %-7s %-8s %-6s\n", "copy", "highest", "D", "E", "hist", "variant", "equal");
    for (std::size_t k = 0; k < cCopyKinds; ++k) {
        sRange levels, dct, wavelet, histogram, variant, equal;
        for (std::size_t i = 0; i < originals.size(); ++i) {
            const sJudgement j = Judge(originals[i], copies[i][k]);
            levels.Add(j.highestLevel);
            dct.Add(j.dct);
            wavelet.Add(j.wavelet);
            histogram.Add(j.histogram);
            variant.Add(j.variant);
            equal.Add(j.equalBits);
            const std::string what = std::string(kCopyNames[k]) + ", picture " + std::to_string(i);
            switch (k) {
            case cResized:
            case cReencoded: {
                // Every level up to the default passes, not only the default.
                const unsigned upToDefault = (1u << (kDefaultLevel + 1)) - 1;
                EXPECT_EQ(j.passed & upToDefault, upToDefault) << what << " D " << j.dct << " E " << j.wavelet;
                break;
            }
            case cNegative:
                EXPECT_LE(j.equalBits, kVariantMax) << what;
                break;
            default:
                EXPECT_LE(j.variant, kVariantMax) << what;
                break;
            }
        }
        std::printf("%-16s %-8s %-7s %-7s %-7s %-8s %-6s\n", kCopyNames[k], levels.Text().c_str(), dct.Text().c_str(),
                    wavelet.Text().c_str(), histogram.Text().c_str(), variant.Text().c_str(), equal.Text().c_str());
    }

    // Unrelated pairs: the originals with one another.
    int pairs = 0;
    std::array<int, 7> passedAt{};
    sRange dct, wavelet, variant, equal;
    for (std::size_t i = 0; i < originals.size(); ++i)
        for (std::size_t k = i + 1; k < originals.size(); ++k) {
            const sJudgement j = Judge(originals[i], originals[k]);
            ++pairs;
            for (std::size_t level = 0; level < passedAt.size(); ++level)
                passedAt[level] += (j.passed >> level) & 1;
            dct.Add(j.dct);
            wavelet.Add(j.wavelet);
            variant.Add(j.nearestVariant);
            equal.Add(j.equalBits);
            const std::string what = "pictures " + std::to_string(i) + " and " + std::to_string(k);
            EXPECT_EQ(j.passed >> kDefaultLevel, 0u) << what << " D " << j.dct << " E " << j.wavelet;
            EXPECT_GT(j.nearestVariant, kVariantMax) << what;
            EXPECT_GT(j.equalBits, kVariantMax) << what;
        }
    std::printf("unrelated: %d pairs, passing at levels 0..6: %d %d %d %d %d %d %d; D %s, E %s, variant %s, equal %s\n",
                pairs, passedAt[0], passedAt[1], passedAt[2], passedAt[3], passedAt[4], passedAt[5], passedAt[6],
                dct.Text().c_str(), wavelet.Text().c_str(), variant.Text().c_str(), equal.Text().c_str());
}
