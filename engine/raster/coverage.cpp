#include "raster/coverage.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "base/error.h"
#include "base/numbers.h"
#include "raster/blur.h"
#include "raster/scratch.h"
#include "raster/workerpool.h"

namespace orlenza {

uint8_t CombineValue(uint8_t a, uint8_t b, TdtpMaskOperation op) {
    switch (op) {
    case moMultiply:
        if (a == 0) return 0;
        if (b == 0 || a == 255) return b;
        if (b == 255) return a;
        return uint8_t((b * a) / 255);
    case moAdd: return uint8_t(std::min(a + b, 255));
    case moSubstract: return uint8_t(std::max(a - b, 0));
    case moReplace: return b;
    case moMax: return std::max(a, b);
    case moMin: return std::min(a, b);
    case moDifference: return uint8_t(std::abs(a - b));
    case moExclusion:
        if (a == 255) return 255;
        if (b == 255 || a == 0) return b;
        if (b == 0) return a;
        return uint8_t(255 - ((255 - b) * (255 - a)) / 255);
    }
    return a;
}

namespace {

// Branch-free loops the compiler vectorises; each agrees with CombineValue
// (the tests run every pair of values through both).
template <class F>
inline void Each(const uint8_t* a, const uint8_t* b, uint8_t* out, int count, F f) {
    for (int i = 0; i < count; ++i) out[i] = f(a[i], b[i]);
}

// x div 255 for 0 <= x <= 255 * 255, exactly.
inline uint32_t Div255(uint32_t x) { return (x + 1 + (x >> 8)) >> 8; }

} // namespace

void CombineBytes(const uint8_t* a, const uint8_t* b, uint8_t* out, int count, TdtpMaskOperation op) {
    switch (op) {
    case moMultiply:
        Each(a, b, out, count, [](uint32_t x, uint32_t y) { return uint8_t(Div255(x * y)); });
        return;
    case moAdd:
        Each(a, b, out, count, [](uint32_t x, uint32_t y) { return uint8_t(std::min<uint32_t>(x + y, 255)); });
        return;
    case moSubstract:
        Each(a, b, out, count, [](uint8_t x, uint8_t y) { return uint8_t(x > y ? x - y : 0); });
        return;
    case moReplace:
        if (out != b) std::copy(b, b + count, out);
        return;
    case moMax: Each(a, b, out, count, [](uint8_t x, uint8_t y) { return std::max(x, y); }); return;
    case moMin: Each(a, b, out, count, [](uint8_t x, uint8_t y) { return std::min(x, y); }); return;
    case moDifference:
        Each(a, b, out, count, [](uint8_t x, uint8_t y) { return uint8_t(x > y ? x - y : y - x); });
        return;
    case moExclusion:
        Each(a, b, out, count,
             [](uint32_t x, uint32_t y) { return uint8_t(255 - Div255((255 - x) * (255 - y))); });
        return;
    }
    if (out != a) std::copy(a, a + count, out);
}

void CombineMaps(const TByteMap* a, const TByteMap* b, TByteMap* out, TdtpMaskOperation op) {
    if (!a || !b || !out) RaiseError("Maps must be assigned");
    if (a->Width() != b->Width() || a->Height() != b->Height()) RaiseError("Maps must be equal size");
    out->SetSize(a->Width(), a->Height());
    if (a->Empty()) return;
    const int64_t n = int64_t(a->Width()) * a->Height();
    const uint8_t* pa = a->Bits();
    const uint8_t* pb = b->Bits();
    uint8_t* po = out->Bits();
    ParallelChunks(n, int64_t(1) << 16,
                   [&](int64_t s, int64_t e) { CombineBytes(pa + s, pb + s, po + s, int(e - s), op); });
}

uint8_t FeatherEdgeValue(uint8_t v) {
    return uint8_t(std::clamp(RoundInt((double(v) / 255.0 - 0.5) * 2.0 * 255.0), 0, 255));
}

namespace {

// Row steps of the column sweep below, written so the compiler vectorises
// them.
void SlideColumns(int32_t* __restrict c, const uint16_t* __restrict add, const uint16_t* __restrict drop, int w) {
    for (int x = 0; x < w; ++x) c[x] += int32_t(add[x]) - int32_t(drop[x]);
}
void AddColumns(int32_t* __restrict c, const uint16_t* __restrict add, int w) {
    for (int x = 0; x < w; ++x) c[x] += add[x];
}
// q[x] := c[x] div d (below 256 here) from a float estimate made exact: the
// estimate is within one of the quotient.
void DivideColumns(const int32_t* __restrict c, int32_t* __restrict q, int w, int32_t d, float inv) {
    for (int x = 0; x < w; ++x) {
        int32_t v = int32_t(float(c[x]) * inv);
        v += int32_t((v + 1) * d <= c[x]);
        v -= int32_t(v * d > c[x]);
        q[x] = v;
    }
}

// Box widths the byte-plane form below takes: row sums of 255 * 256 * s fit
// 31 bits, and its quotient table stays small.
constexpr int kMaxPlaneFeather = 4095;

// FeatherCoverage for an odd box width 3 <= s <= min(h, kMaxPlaneFeather),
// without level images or transpositions. The first pass runs along the
// linear byte array (rows run on into the next row, as in the level form)
// into a 16-bit plane: its values are A-level means, at most 65280. The
// second pass runs down the columns in the order the transposed array has
// them: a window that reaches past a column's end continues at the top of
// the next column, one before its start at the bottom of the previous one
// (s <= h keeps every window within three columns). It sweeps a band of rows
// at a time with one running sum per column, so it reads rows, not columns,
// and turns each sum straight into the edge-mapped coverage.
void FeatherCoveragePlane(const TByteMap& alpha, TByteMap& out, int s) {
    const int w = alpha.Width(), h = alpha.Height(), l = s / 2;
    const int64_t n = int64_t(w) * h;
    const uint8_t* a = alpha.Bits();
    TScratchBlock planeBlock(size_t(n) * 2);
    uint16_t* plane = planeBlock.As<uint16_t>();
    // quotient[S] = (256 S) div s for every window sum S of bytes.
    std::vector<uint16_t> quotient(size_t(255) * size_t(s) + 1);
    for (size_t k = 0; k < quotient.size(); ++k) quotient[k] = uint16_t((k * 256) / size_t(s));
    const uint16_t* q = quotient.data();
    ParallelChunks(n, int64_t(1) << 16, [&](int64_t b, int64_t e) {
        int32_t sum = 0;
        for (int64_t k = std::max<int64_t>(b - l, 0); k <= std::min<int64_t>(b + l, n - 1); ++k) sum += a[k];
        int64_t i = b;
        // Moving on from i adds value i + l + 1 and drops value i - l.
        const int64_t safeB = std::max<int64_t>(b, l), safeE = std::min<int64_t>(e, n - l - 1);
        for (; i < e && i < safeB; ++i) {
            plane[i] = q[sum];
            sum += (i + l + 1 < n ? a[i + l + 1] : 0) - (i - l >= 0 ? a[i - l] : 0);
        }
        for (; i < safeE; ++i) {
            plane[i] = q[sum];
            sum += int32_t(a[i + l + 1]) - int32_t(a[i - l]);
        }
        for (; i < e; ++i) {
            plane[i] = q[sum];
            sum += (i + l + 1 < n ? a[i + l + 1] : 0) - (i - l >= 0 ? a[i - l] : 0);
        }
    });

    std::array<uint8_t, 256> edge;
    for (int v = 0; v < 256; ++v) edge[size_t(v)] = FeatherEdgeValue(uint8_t(v));
    // The final value is the second mean's level div 256, that is the column
    // sum div (256 s): below 256 as means of levels stay below 65281.
    const int32_t d = 256 * s;
    const float inv = 1.0f / float(d);
    const uint8_t* edgeOf = edge.data();
    const int64_t band = std::max<int64_t>({int64_t(h + 3) / 4, int64_t(8) * s, 64});
    ParallelChunks(h, band, [&](int64_t y0, int64_t y1) {
        std::vector<int32_t> sum(static_cast<size_t>(w), 0), quot(static_cast<size_t>(w));
        std::vector<uint16_t> shiftedAdd(static_cast<size_t>(w)), shiftedDrop(static_cast<size_t>(w));
        int32_t* c = sum.data();
        int32_t* qt = quot.data();
        // Row Y of the second pass's input: rows above the top are the
        // previous column's bottom rows, rows below the bottom the next
        // column's top rows (0 beyond the first and last column).
        auto row = [&](int64_t Y, uint16_t* t) -> const uint16_t* {
            if (Y >= 0 && Y < h) return plane + Y * w;
            if (Y < 0) {
                const uint16_t* r = plane + (Y + h) * w;
                t[0] = 0;
                std::copy(r, r + w - 1, t + 1);
            } else {
                const uint16_t* r = plane + (Y - h) * w;
                std::copy(r + 1, r + w, t);
                t[w - 1] = 0;
            }
            return t;
        };
        for (int64_t Y = y0 - l; Y <= y0 + l; ++Y) AddColumns(c, row(Y, shiftedAdd.data()), w);
        for (int64_t y = y0; y < y1; ++y) {
            DivideColumns(c, qt, w, d, inv);
            uint8_t* o = out.ScanLine(int(y));
            for (int x = 0; x < w; ++x) o[x] = edgeOf[std::min(qt[x], 255)];
            if (y + 1 == y1) break;
            SlideColumns(c, row(y + l + 1, shiftedAdd.data()), row(y - l, shiftedDrop.data()), w);
        }
    });
}

} // namespace

void FeatherCoverage(const TByteMap& alpha, TByteMap& out, double radius) {
    const int w = alpha.Width(), h = alpha.Height();
    out.SetSize(w, h);
    if (alpha.Empty()) return;
    const int s = RoundInt(radius) | 1; // the odd box width of FeatherBlur
    if (RoundInt(radius) >= 2 && s <= h && s <= kMaxPlaneFeather) {
        FeatherCoveragePlane(alpha, out, s);
        return;
    }
    const int64_t n = int64_t(w) * h;
    TScratchBlock block(size_t(n) * 4);
    int32_t* levels = block.As<int32_t>();
    const uint8_t* src = alpha.Bits();
    constexpr int64_t kChunk = int64_t(1) << 16;
    ParallelChunks(n, kChunk, [&](int64_t b, int64_t e) {
        for (int64_t i = b; i < e; ++i) levels[i] = int32_t(src[i]) << 8;
    });
    FeatherBlurLevels(levels, w, h, radius);
    std::array<uint8_t, 256> edge;
    for (int v = 0; v < 256; ++v) edge[size_t(v)] = FeatherEdgeValue(uint8_t(v));
    uint8_t* dst = out.Bits();
    ParallelChunks(n, kChunk, [&](int64_t b, int64_t e) {
        for (int64_t i = b; i < e; ++i) {
            // Box means of levels 0 .. 65280 stay in that range.
            uint32_t v = uint32_t(std::max(levels[i], 0)) >> 8;
            dst[i] = edge[std::min<uint32_t>(v, 255)];
        }
    });
}

void GreyCoverageRow(const TColor32* src, uint8_t* dst, int count) {
    for (int i = 0; i < count; ++i) {
        const uint32_t c = src[i];
        dst[i] = uint8_t((((c >> 16) & 255) + ((c >> 8) & 255) + (c & 255)) / 3);
    }
}

} // namespace orlenza
