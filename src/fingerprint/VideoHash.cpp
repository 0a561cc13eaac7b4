#include "fingerprint/VideoHash.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <span>

#include "fingerprint/ImageHash.h"
#include "mediabase/BitmapEx.h"

namespace {

constexpr int kGrid = 16;

// The coefficients (u, v) behind bits 0 to 31 of the hash.
constexpr std::uint8_t kPacking[32][2] = {
    {0, 1}, {0, 2}, {0, 3},                 // 0-2
    {1, 0}, {1, 1}, {1, 2}, {1, 3},         // 3-6
    {2, 0}, {2, 1}, {2, 2}, {2, 3},         // 7-10
    {3, 0}, {3, 1}, {3, 2}, {3, 3},         // 11-14
    {0, 4}, {1, 4}, {4, 0}, {4, 1},         // 15-18
    {0, 5}, {1, 5}, {5, 0}, {5, 1},         // 19-22
    {2, 4}, {4, 2}, {2, 5}, {5, 2}, {4, 3}, // 23-27
    {3, 4}, {5, 3}, {3, 5}, {4, 4},         // 28-31
};

// One side of a cell: the pixels from trunc(a0) to ceil(a1); the first
// weighs 1 - frac(a0), the one on ceil(a1) frac(a1), a whole coordinate 1,
// and the first rule wins when both name one pixel.
struct sSpan
{
    std::int64_t first;
    std::int64_t last;
    float firstWeight;
    float lastWeight;

    sSpan(float a0, float a1)
        : first(static_cast<std::int64_t>(std::trunc(a0))),
          last(static_cast<std::int64_t>(std::ceil(a1))),
          firstWeight(a0 == std::trunc(a0) ? 1.0f : 1.0f - (a0 - std::trunc(a0))),
          lastWeight(a1 == std::trunc(a1) ? 1.0f : a1 - std::trunc(a1))
    {
    }

    float Weight(std::int64_t i) const { return i == first ? firstWeight : i == last ? lastWeight : 1.0f; }
};

// The pixels of one cell that its sum reads, cut to the frame: per row the
// first column (weighted), the columns after it on every sx-th up to the one
// before ceil(x1) (weight 1), and the column on ceil(x1) when the step lands
// on it (weighted); the rows from trunc(y0) on every sy-th up to ceil(y1).
struct sCellWalk
{
    sSpan cx;
    sSpan cy;
    std::int64_t sx;
    std::int64_t sy;
    std::int64_t rowFirst;
    std::int64_t rowEnd;
    std::int64_t innerFirst;
    std::int64_t innerEnd;
    bool firstColumn;
    bool lastColumn;
    bool empty;
    const std::uint8_t* base;
    std::int64_t stride;
    std::int64_t heightM1;

    sCellWalk(const TBitmapEx& f, const sVideoCell& cell)
        : cx(cell.x0, cell.x1),
          cy(cell.y0, cell.y1),
          sx(std::max(cell.sx, 1)),
          sy(std::max(cell.sy, 1)),
          rowFirst(std::max<std::int64_t>(cy.first, 0)),
          rowEnd(std::min<std::int64_t>(cy.last, f.heightM1)),
          base(f.scanBase),
          stride(f.stride),
          heightM1(f.heightM1)
    {
        const std::int64_t xFirst = std::max<std::int64_t>(cx.first, 0);
        const std::int64_t xEnd = std::min<std::int64_t>(cx.last, f.widthM1);
        empty = cy.last < cy.first || base == nullptr || xEnd < xFirst;
        firstColumn = xFirst == cx.first;
        innerFirst = firstColumn ? xFirst + sx : xFirst;
        innerEnd = std::min(xEnd, cx.last - 1);
        lastColumn = cx.last <= xEnd && cx.last != cx.first && (cx.last - xFirst) % sx == 0;
    }

    const std::uint8_t* Row(std::int64_t r) const { return base + (heightM1 - r) * stride; }
};

inline std::uint32_t Luma24(const std::uint8_t* p)
{
    return 3u * p[2] + 6u * p[1] + p[0];
}

// Leaves the frame bitmap attached to nothing when HashFrame returns.
class TDetach
{
public:
    explicit TDetach(TBitmapEx& frame) : frame_(frame) {}
    ~TDetach() { frame_.UpdateScanlineCache(); }
    TDetach(const TDetach&) = delete;
    TDetach& operator=(const TDetach&) = delete;

private:
    TBitmapEx& frame_;
};

} // namespace

std::uint32_t VideoHashQuality(std::uint32_t hash)
{
    const int set = std::popcount(hash);
    return hash != kNoVideoHash && set >= 4 && set <= 28 ? 1 : 2;
}

TVideoDct::TVideoDct() : cells(kGrid, kGrid), bits(kGrid, kGrid), centred_(kGrid, kGrid)
{
    Init(kGrid);
}

TVideoDct::~TVideoDct() = default;

std::uint32_t TVideoDct::ComputeHash(std::int32_t rotation)
{
    switch (rotation) {
    case 90:
        RotateMatrix90(cells);
        break;
    case 180:
        RotateMatrix180(cells);
        break;
    case 270:
        RotateMatrix270(cells);
        break;
    default:
        break;
    }
    // The grid's mean is taken out before the transform: the AC terms stay
    // what they are, but a flat grid gives exact zeros rather than rounding
    // noise that would set bits. The DC term is put back as the whole grid's.
    std::int64_t total = 0;
    for (const std::int32_t cell : std::span(cells.Cells(), cells.CellCount()))
        total += cell;
    const auto mean = static_cast<std::int32_t>(total / std::int64_t(cells.CellCount()));
    for (std::size_t k = 0; k < cells.CellCount(); ++k)
        centred_.Cells()[k] = cells.Cells()[k] - mean;
    TransformButterfly(centred_);
    sMatrix<float>& d = *output;
    // The DC term counts as 0 for the block sums and the marks.
    const auto dc = static_cast<float>(double(total) / kGrid);
    d[0][0] = 0.0f;
    for (int bu = 0; bu < kGrid; bu += 4)
        for (int bv = 0; bv < kGrid; bv += 4) {
            double sum = 0.0;
            for (int u = bu; u < bu + 4; ++u)
                for (int v = bv; v < bv + 4; ++v)
                    sum += d[u][v];
            const double threshold = 0.0625 * sum;
            for (int u = bu; u < bu + 4; ++u)
                for (int v = bv; v < bv + 4; ++v)
                    bits[u][v] = double(d[u][v]) > threshold ? 1 : 0;
        }
    d[0][0] = dc;
    std::uint32_t hash = 0;
    for (int bit = 0; bit < 32; ++bit)
        hash |= std::uint32_t(bits[kPacking[bit][0]][kPacking[bit][1]]) << bit;
    return hash;
}

TVideoHash::TVideoHash() : engine(std::make_unique<TVideoDct>()), frame(std::make_unique<TBitmapEx>()) {}

TVideoHash::~TVideoHash()
{
    frame.reset(); // the bitmap goes before the engine
    engine.reset();
}

void TVideoHash::Init(TScanItem* item, std::int32_t duration)
{
    scanItem = item;
    durationMs = duration;
}

std::int32_t TVideoHash::CellSum8(const sVideoCell& cell) const
{
    const sCellWalk walk(*frame, cell);
    if (walk.empty)
        return 0;
    double total = 0.0;
    for (std::int64_t r = walk.rowFirst; r <= walk.rowEnd; r += walk.sy) {
        const std::uint8_t* row = walk.Row(r);
        double edges = 0.0;
        std::uint32_t inner = 0;
        if (walk.firstColumn)
            edges += double(row[walk.cx.first]) * double(walk.cx.firstWeight);
        for (std::int64_t c = walk.innerFirst; c <= walk.innerEnd; c += walk.sx)
            inner += row[c];
        if (walk.lastColumn)
            edges += double(row[walk.cx.last]) * double(walk.cx.lastWeight);
        total += (double(inner) + edges) * double(walk.cy.Weight(r));
    }
    return static_cast<std::int32_t>(total);
}

std::int32_t TVideoHash::CellSum24(const sVideoCell& cell) const
{
    const sCellWalk walk(*frame, cell);
    if (walk.empty)
        return 0;
    std::int32_t sum = 0;
    for (std::int64_t r = walk.rowFirst; r <= walk.rowEnd; r += walk.sy) {
        const std::uint8_t* row = walk.Row(r);
        std::uint32_t rowTotal = 0;
        // A weighted value is truncated before it is added.
        if (walk.firstColumn)
            rowTotal +=
                static_cast<std::uint32_t>(double(Luma24(row + 3 * walk.cx.first)) * double(walk.cx.firstWeight));
        const std::uint8_t* p = row + 3 * walk.innerFirst;
        for (std::int64_t c = walk.innerFirst; c <= walk.innerEnd; c += walk.sx, p += 3 * walk.sx)
            rowTotal += Luma24(p);
        if (walk.lastColumn)
            rowTotal +=
                static_cast<std::uint32_t>(double(Luma24(row + 3 * walk.cx.last)) * double(walk.cx.lastWeight));
        const float rowWeight = walk.cy.Weight(r);
        sum += rowWeight == 1.0f ? std::int32_t(rowTotal)
                                 : static_cast<std::int32_t>(double(rowTotal) * double(rowWeight));
    }
    return sum;
}

void TVideoHash::HashFrame(const void* bmp, std::uint64_t bmpSize, std::int32_t rotation, VideoSubHash& result,
                           bool testBlank, bool computeHash)
{
    const TDetach detach(*frame);
    bytesPerPixel = 0;
    if (frame->AttachBmp(bmp, bmpSize, false) == 0 || (frame->bytesPerPixel != 1 && frame->bytesPerPixel != 3)) {
        result.Quality = 2;
        return;
    }
    bytesPerPixel = frame->bytesPerPixel;

    const TRect box = frame->FindContentRect(0, 8, 2, false, 5, 40);
    if (box.Left < 0) {
        result.Quality = 2;
        return;
    }
    if (testBlank) {
        float share = 0.0f;
        frame->GetDominantBandShare(20, 1000, box.Left, box.Top, box.Right, box.Bottom, &share);
        result.Blank = share > 92.0f ? 1 : 0;
    }
    if (!computeHash)
        return;

    // Cells of a sixteenth of the box; pixels on the edge between two cells
    // shared in proportion; boxes over 959 pixels read on every sx-th column
    // and sy-th row.
    const std::int32_t w = box.Right - box.Left + 1;
    const std::int32_t h = box.Bottom - box.Top + 1;
    const float cw = float(w) * 0.0625f;
    const float ch = float(h) * 0.0625f;
    sVideoCell cell{};
    cell.sx = std::max(1, w / 480);
    cell.sy = std::max(1, h / 480);
    const float left = float(box.Left);
    const float top = float(box.Top);
    sMatrix<std::int32_t>& cells = engine->cells;
    for (int i = 0; i < kGrid; ++i) {
        cell.y0 = top + float(i) * ch;
        cell.y1 = i == kGrid - 1 ? float(box.Top + h - 1) : top + float(i + 1) * ch - 1.0f;
        for (int j = 0; j < kGrid; ++j) {
            cell.x0 = left + float(j) * cw;
            cell.x1 = j == kGrid - 1 ? float(box.Left + w - 1) : left + float(j + 1) * cw - 1.0f;
            cells[i][j] = bytesPerPixel == 1 ? CellSum8(cell) : CellSum24(cell);
        }
    }
    result.Hash = engine->ComputeHash(rotation);
    result.Quality = VideoHashQuality(result.Hash);
}
