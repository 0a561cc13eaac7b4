// The final similarity tests of the image and audio pools and the degree of
// similarity the results grid shows: Hamming distances of the items'
// sub-hashes, with the pairs the user declared never similar left out.
// Nothing here allocates unless that list holds pairs.

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "fingerprint/BitCount.h"
#include "fingerprint/ImageHash.h"
#include "scan/ForceSimilarity.h"
#include "scan/ItemSubHashes.h"
#include "scan/ScanContext.h"
#include "scan/ScanItem.h"

namespace {

constexpr std::int32_t kImageHashes = 5;  // compared by the plain test
constexpr std::int32_t kImageVariants = 10; // with the turned and mirrored ones
constexpr std::int32_t kAudioWindows = 8;
constexpr std::int32_t kAudioBits = TAudioSubHashes::kWords * 32;

std::int32_t Distance64(std::uint64_t a, std::uint64_t b)
{
    const std::uint64_t x = a ^ b;
    return std::int32_t(BitCount32(std::uint32_t(x)) + BitCount32(std::uint32_t(x >> 32)));
}

const TImageSubHashes* ImageOf(const TScanItem* item, std::int32_t atLeast)
{
    const auto* image = HolderOf<TImageSubHashes>(item->SubHashes());
    return image != nullptr && image->values != nullptr && image->count >= atLeast ? image : nullptr;
}

const std::uint32_t* AudioOf(const TScanItem* item)
{
    const auto* audio = HolderOf<TAudioSubHashes>(static_cast<const TItemSubHashes*>(item->SubHashes()));
    return audio != nullptr ? audio->words.get() : nullptr;
}

// The key order of the pair keys: low halves first; on a tie b is larger.
bool LargerKey(const TScanItem* a, const TScanItem* b)
{
    if (a->row.keyLo != b->row.keyLo)
        return a->row.keyLo > b->row.keyLo;
    return a->row.keyHi > b->row.keyHi;
}

// Points of the image degree by Hamming distance; none beyond a table.
std::int32_t HistogramPoints(std::int32_t d)
{
    return d >= 0 && d <= 41 ? 20 - d / 2 : 0;
}

std::int32_t DifferencePoints(std::int32_t d)
{
    static constexpr std::int32_t kTail[6] = {3, 1, 0, 0, 0, 0};
    if (d < 0 || d > 20)
        return 0;
    return d <= 14 ? 20 - d : kTail[d - 15];
}

std::int32_t DctPoints(std::int32_t d)
{
    return d >= 0 && d <= 44 ? (580 - 13 * d) / 10 : 0;
}

} // namespace

bool TScanItem::IsSimilarImage(const TScanItem* a, const TScanItem* b, const sImageTestLimits& limits, bool rotSym,
                               bool negative, std::int32_t)
{
    if (a == nullptr || b == nullptr || IsNeverSimilarPair(a, b))
        return false;
    const TImageSubHashes* x = ImageOf(a, kImageHashes);
    const TImageSubHashes* y = ImageOf(b, kImageHashes);
    if (x == nullptr || y == nullptr)
        return false;
    const auto* wordsA = reinterpret_cast<const std::uint32_t*>(x->values.get());
    const auto* wordsB = reinterpret_cast<const std::uint32_t*>(y->values.get());
    if (CompareImageHashes(wordsA, wordsB, limits.DctKnee, limits.WaveletMax, limits.DctMax, limits.WaveletAtDctMax))
        return true;
    if (rotSym) {
        // The larger key's DCT hash against the other's variants: the same
        // whichever item comes first.
        const bool aLarger = LargerKey(a, b);
        const TImageSubHashes* p = aLarger ? x : y;
        const TImageSubHashes* q = aLarger ? y : x;
        if (q->count >= kImageVariants)
            for (std::int32_t v = 5; v < kImageVariants; ++v)
                if (Distance64(p->values[3], q->values[std::size_t(v)]) <= limits.VariantMax)
                    return true;
    }
    if (negative) {
        const std::int32_t d = Distance64(x->values[3], y->values[3]) + Distance64(x->values[4], y->values[4]);
        if (128 - d <= limits.VariantMax)
            return true;
    }
    return false;
}

bool TScanItem::IsSimilarAudio(const TScanItem* a, const TScanItem* b, std::int32_t maxWordDistance,
                               std::int32_t maxFailedSegments)
{
    if (a == nullptr || b == nullptr || IsNeverSimilarPair(a, b))
        return false;
    const std::uint32_t* x = AudioOf(a);
    const std::uint32_t* y = AudioOf(b);
    if (x == nullptr || y == nullptr)
        return false;
    std::int32_t mismatches = 0;
    for (std::int32_t w = 0; w < kAudioWindows; ++w) {
        bool matched = false;
        for (std::int32_t i = 0; i < 3 && !matched; ++i)
            for (std::int32_t j = 0; j < 3 && !matched; ++j)
                matched = std::int32_t(BitCount32(x[3 * w + i] ^ y[3 * w + j])) <= maxWordDistance;
        if (!matched && ++mismatches > maxFailedSegments)
            return false;
    }
    return true;
}

std::int32_t TScanItem::GetDegreeOfSimilarity(const TScanItem* master, std::int32_t* distance0,
                                              std::int32_t* distance1, std::int32_t* distance34) const
{
    if (master == nullptr)
        return -1;
    switch (PoolKind()) {
    case 1: {
        const TImageSubHashes* x = ImageOf(this, kImageHashes);
        const TImageSubHashes* y = ImageOf(master, kImageHashes);
        if (x == nullptr || y == nullptr)
            return -2;
        const std::int32_t d0 = Distance64(x->values[0], y->values[0]);
        const std::int32_t d1 = Distance64(x->values[1], y->values[1]);
        const std::int32_t d34 = Distance64(x->values[3], y->values[3]) + Distance64(x->values[4], y->values[4]);
        if (distance0 != nullptr)
            *distance0 = d0;
        if (distance1 != nullptr)
            *distance1 = d1;
        if (distance34 != nullptr)
            *distance34 = d34;
        std::int32_t degree = 0;
        if (Facts().width == master->Facts().width && Facts().height == master->Facts().height)
            ++degree;
        if (size == master->size)
            ++degree;
        return degree + HistogramPoints(d0) + DifferencePoints(d1) + DctPoints(d34);
    }
    case 3: {
        const std::uint32_t* x = AudioOf(this);
        const std::uint32_t* y = AudioOf(master);
        if (x == nullptr || y == nullptr)
            return -2;
        std::int32_t d = 0;
        for (std::int32_t i = 0; i < TAudioSubHashes::kWords; ++i)
            d += std::int32_t(BitCount32(x[i] ^ y[i]));
        // 95 / 768 as single precision; the product never reaches 95.
        std::int32_t p = d == 0 ? 95 : std::int32_t(double(kAudioBits - d) * 0.1236979141831398);
        if (size == master->size)
            p += 1;
        if (Facts().rate == master->Facts().rate)
            p += 2;
        if (Facts().codec == master->Facts().codec)
            p += 2;
        const double apart = std::fabs(double(Facts().audibleDuration) - double(master->Facts().audibleDuration));
        p = std::int32_t(double(p) - 0.0005 * apart);
        return std::max(p, 1);
    }
    case 2: {
        std::int32_t p = Facts().width == master->Facts().width && Facts().height == master->Facts().height ? 100 : 93;
        if (size != master->size)
            p -= 5;
        if (Facts().codec != master->Facts().codec)
            p -= 3;
        if (GetBitrate() != master->GetBitrate())
            p -= 3;
        if (Facts().depth != master->Facts().depth)
            p -= 3;
        p = std::int32_t(double(p) - 0.002 * std::fabs(double(Facts().rate) - double(master->Facts().rate)));
        p -= std::min(std::abs(std::int32_t(Facts().subHashCount) - std::int32_t(master->Facts().subHashCount)), 19);
        p -= std::int32_t(std::llabs(std::int64_t(Facts().duration) - std::int64_t(master->Facts().duration)) / 1000);
        return std::max(p, 1);
    }
    default:
        return -1;
    }
}
