/*
 * Resamples bitmaps with separable filters. For each output column or row, BuildStretchWeights
 * lists source taps with fixed-point weights whose sum is exactly 1 << kStretchWeightBits.
 * StretchDrawWith clips the destination, then handles one output row at a time. It first weighs
 * the needed source rows down to one row of source columns (VerticalRow), then weighs those
 * columns into output pixels (HorizontalRow), and finally passes the line to CombineLine.
 * Nearest-neighbour stretching uses index tables instead. Rows run in parallel unless the combine
 * mode is custom.
 */
#include "raster/resample.h"

#include <algorithm>
#include <cmath>

#include "base/numbers.h"
#include "raster/blend.h"
#include "raster/workerpool.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orlenza {

namespace {

// Normalised sinc, sin(pi x) / (pi x). At x = 0 it returns the limit 1 instead of computing 0 / 0.
inline double Sinc(double x) {
    if (x == 0) return 1;
    x *= M_PI;
    return std::sin(x) / x;
}

// Needed because filters with negative lobes (Lanczos, Mitchell) can push a weighted sum below 0
// or above 255.
inline uint8_t Clamp8(int v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

// Half of one weight unit. Adding it before the right shift rounds to nearest instead of rounding
// down.
constexpr int kRound = 1 << (kStretchWeightBits - 1);

#if !defined(__SSE2__)
// One output pixel from count source pixels with weights w (scalar form of
// the exact arithmetic: per channel (sum + 8192) >> 14, clamped).
inline TColor32 WeighScalar(const TColor32* p, ptrdiff_t stride, const int16_t* w, int count) {
    // Each accumulator starts at kRound, so the shift below rounds.
    int acc[4] = {kRound, kRound, kRound, kRound};
    for (int k = 0; k < count; ++k) {
        TColor32 c = p[k * stride];
        acc[0] += w[k] * int(c & 255);
        acc[1] += w[k] * int((c >> 8) & 255);
        acc[2] += w[k] * int((c >> 16) & 255);
        acc[3] += w[k] * int(c >> 24);
    }
    return TColor32(Clamp8(acc[0] >> kStretchWeightBits)) | (TColor32(Clamp8(acc[1] >> kStretchWeightBits)) << 8) |
           (TColor32(Clamp8(acc[2] >> kStretchWeightBits)) << 16) |
           (TColor32(Clamp8(acc[3] >> kStretchWeightBits)) << 24);
}

#endif

// Horizontal pass of one row holding the source columns from `base`:
// out[i] for every entry.
void HorizontalRow(const TColor32* row, int base, const TStretchWeights& wt, TColor32* out) {
    // row holds source columns starting at column base, so e.Start - base gives the offset of an
    // entry's first tap within row.
    size_t n = wt.E.size();
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i rnd = _mm_set1_epi32(kRound);
    for (size_t i = 0; i < n; ++i) {
        const auto& e = wt.E[i];
        const TColor32* p = row + (e.Start - base);
        const int16_t* w = wt.W.data() + e.Offset;
        __m128i acc = rnd;
        int k = 0;
        // Taps are taken two at a time. Each channel of pixels k and k + 1 is interleaved as a
        // pair of 16-bit values, so one madd multiplies both pixels by their weights and adds the
        // two products into that channel's 32-bit lane.
        for (; k + 1 < e.Count; k += 2) {
            __m128i px = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + k)), zero);
            px = _mm_unpacklo_epi16(px, _mm_srli_si128(px, 8)); // b0 b1 g0 g1 r0 r1 a0 a1
            // w[k] goes in the low half and w[k + 1] in the high half, the same order as the
            // interleaved pixels.
            __m128i ww = _mm_set1_epi32(int((uint32_t(uint16_t(w[k + 1])) << 16) | uint16_t(w[k])));
            acc = _mm_add_epi32(acc, _mm_madd_epi16(px, ww));
        }
        // An odd last tap: the upper 16 bits of each lane are zero in both the pixel and the
        // weight, so madd adds only channel x w[k].
        if (k < e.Count) {
            __m128i px = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(int(p[k])), zero), zero);
            acc = _mm_add_epi32(acc, _mm_madd_epi16(px, _mm_set1_epi32(uint16_t(w[k]))));
        }
        // The arithmetic shift keeps negative sums negative. packs then packus saturate to 0..255,
        // which gives the same result as Clamp8 in the scalar form.
        acc = _mm_srai_epi32(acc, kStretchWeightBits);
        acc = _mm_packs_epi32(acc, acc);
        out[i] = TColor32(_mm_cvtsi128_si32(_mm_packus_epi16(acc, acc)));
    }
#else
    for (size_t i = 0; i < n; ++i) {
        const auto& e = wt.E[i];
        out[i] = WeighScalar(row + (e.Start - base), 1, wt.W.data() + e.Offset, e.Count);
    }
#endif
}

// Vertical pass: out[x] = weighted rows[k][x] for x in [0, width).
void VerticalRow(const TColor32* const* rows, const int16_t* w, int count, int width, TColor32* out) {
    // rows[k] points at the first column of the span in source row k. There are count rows and
    // count weights.
    int x = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i rnd = _mm_set1_epi32(kRound);
    for (; x + 4 <= width; x += 4) {
        __m128i a0 = rnd, a1 = rnd, a2 = rnd, a3 = rnd;
        int k = 0;
        for (; k + 1 < count; k += 2) {
            __m128i r0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[k] + x));
            __m128i r1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[k + 1] + x));
            __m128i ww = _mm_set1_epi32(int((uint32_t(uint16_t(w[k + 1])) << 16) | uint16_t(w[k])));
            // Unpacking widens the four pixels to 16-bit channels: the low half holds pixels 0 and
            // 1, the high half pixels 2 and 3. Interleaving rows k and k + 1 then gives one
            // accumulator per output pixel (a0..a3), with one lane per channel, so the packs below
            // write the pixels back in order.
            __m128i l0 = _mm_unpacklo_epi8(r0, zero), h0 = _mm_unpackhi_epi8(r0, zero);
            __m128i l1 = _mm_unpacklo_epi8(r1, zero), h1 = _mm_unpackhi_epi8(r1, zero);
            a0 = _mm_add_epi32(a0, _mm_madd_epi16(_mm_unpacklo_epi16(l0, l1), ww));
            a1 = _mm_add_epi32(a1, _mm_madd_epi16(_mm_unpackhi_epi16(l0, l1), ww));
            a2 = _mm_add_epi32(a2, _mm_madd_epi16(_mm_unpacklo_epi16(h0, h1), ww));
            a3 = _mm_add_epi32(a3, _mm_madd_epi16(_mm_unpackhi_epi16(h0, h1), ww));
        }
        // An odd last row is interleaved with zero, so the second product in each madd is zero.
        if (k < count) {
            __m128i r0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[k] + x));
            __m128i ww = _mm_set1_epi32(uint16_t(w[k]));
            __m128i l0 = _mm_unpacklo_epi8(r0, zero), h0 = _mm_unpackhi_epi8(r0, zero);
            a0 = _mm_add_epi32(a0, _mm_madd_epi16(_mm_unpacklo_epi16(l0, zero), ww));
            a1 = _mm_add_epi32(a1, _mm_madd_epi16(_mm_unpackhi_epi16(l0, zero), ww));
            a2 = _mm_add_epi32(a2, _mm_madd_epi16(_mm_unpacklo_epi16(h0, zero), ww));
            a3 = _mm_add_epi32(a3, _mm_madd_epi16(_mm_unpackhi_epi16(h0, zero), ww));
        }
        a0 = _mm_srai_epi32(a0, kStretchWeightBits);
        a1 = _mm_srai_epi32(a1, kStretchWeightBits);
        a2 = _mm_srai_epi32(a2, kStretchWeightBits);
        a3 = _mm_srai_epi32(a3, kStretchWeightBits);
        __m128i lo = _mm_packs_epi32(a0, a1), hi = _mm_packs_epi32(a2, a3);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(lo, hi));
    }
#endif
    // Handles the width % 4 leftover pixels, or the whole row when SSE2 is not available.
    for (; x < width; ++x) {
        int acc[4] = {kRound, kRound, kRound, kRound};
        for (int k = 0; k < count; ++k) {
            TColor32 c = rows[k][x];
            acc[0] += w[k] * int(c & 255);
            acc[1] += w[k] * int((c >> 8) & 255);
            acc[2] += w[k] * int((c >> 16) & 255);
            acc[3] += w[k] * int(c >> 24);
        }
        out[x] = TColor32(Clamp8(acc[0] >> kStretchWeightBits)) |
                 (TColor32(Clamp8(acc[1] >> kStretchWeightBits)) << 8) |
                 (TColor32(Clamp8(acc[2] >> kStretchWeightBits)) << 16) |
                 (TColor32(Clamp8(acc[3] >> kStretchWeightBits)) << 24);
    }
}

} // namespace

// The kernel's half-width in source pixels at scale 1. BuildStretchWeights multiplies it by the
// shrink ratio. Values outside the enum fall back to 1.
double StretchRadius(TStretchFilter f) {
    switch (f) {
    case sfNearest: return 0;
    case sfDraft: return 0.5;
    case sfLinear: return 1;
    case sfCosine: return 1;
    case sfSpline: return 2;
    case sfLanczos: return 3;
    case sfMitchell: return 2;
    }
    return 1;
}

// Every kernel is even, because only |x| is used. Draft is a box that gives weight 1/2 at exactly
// 0.5. Spline gives 4/6 at 0 and 1/6 at 1. The two Mitchell pieces both give 1/18 at x = 1, so the
// curve is continuous there.
double StretchKernel(TStretchFilter f, double x) {
    x = std::fabs(x);
    switch (f) {
    case sfNearest: return x < 0.5 ? 1 : 0;
    case sfDraft: return x < 0.5 ? 1 : (x == 0.5 ? 0.5 : 0);
    case sfLinear: return x < 1 ? 1 - x : 0;
    case sfCosine: return x < 1 ? (std::cos(x * M_PI) + 1) / 2 : 0;
    case sfSpline: // cubic B-spline
        if (x < 1) return (4 - 6 * x * x + 3 * x * x * x) / 6;
        if (x < 2) return (2 - x) * (2 - x) * (2 - x) / 6;
        return 0;
    case sfLanczos: return x < 3 ? Sinc(x) * Sinc(x / 3) : 0;
    case sfMitchell: { // B = C = 1/3
        const double B = 1.0 / 3, C = 1.0 / 3;
        if (x < 1) return ((12 - 9 * B - 6 * C) * x * x * x + (-18 + 12 * B + 6 * C) * x * x + (6 - 2 * B)) / 6;
        if (x < 2)
            return ((-B - 6 * C) * x * x * x + (6 * B + 30 * C) * x * x + (-12 * B - 48 * C) * x + (8 * B + 24 * C)) /
                   6;
        return 0;
    }
    }
    return 0;
}

// Uses integer arithmetic only: s = floor((d + 0.5) * srcLen / dstLen), the source pixel under the
// centre of destination pixel d. Example: srcLen 3 and dstLen 2 give indices 0 and 2. first and
// count let a caller build only the visible part.
std::vector<int> BuildNearestIndices(int srcStart, int srcLen, int dstLen, int first, int count) {
    std::vector<int> idx(size_t(std::max(count, 0)));
    for (int i = 0; i < count; ++i) {
        int64_t d = int64_t(first) + i;
        int64_t s = ((2 * d + 1) * srcLen) / (2 * int64_t(dstLen));
        idx[size_t(i)] = srcStart + int(std::clamp<int64_t>(s, 0, srcLen - 1));
    }
    return idx;
}

// For each output pixel from first to first + count, the centre u is found in source pixels. When
// shrinking, the kernel is widened by the ratio so it averages more pixels. Example: linear
// filter, srcLen 4, dstLen 2, output 0. Here u = 1 and the support is 2, giving taps 0..3 with raw
// weights 0.75, 0.75, 0.25 and 0. The 0 is trimmed and the rest are divided by their total of
// 1.75.
TStretchWeights BuildStretchWeights(TStretchFilter f, int srcStart, int srcLen, int dstLen, int first, int count) {
    TStretchWeights r;
    if (count <= 0 || srcLen <= 0 || dstLen <= 0) return r;
    r.E.resize(size_t(count));
    double ratio = double(srcLen) / dstLen;
    double scale = std::max(1.0, ratio);
    double support = StretchRadius(f) * scale;
    std::vector<double> fw;
    for (int i = 0; i < count; ++i) {
        double u = (double(first) + i + 0.5) * ratio; // centre in source pixels from srcStart
        // A source pixel j is a tap when its centre j + 0.5 lies within the support of u. Both
        // ends are clamped to the source, so taps near an edge are renormalised by total.
        int j0 = std::max(0, int(std::floor(u - support - 0.5)));
        int j1 = std::min(srcLen - 1, int(std::ceil(u + support - 0.5)));
        fw.clear();
        double total = 0;
        for (int j = j0; j <= j1; ++j) {
            double v = StretchKernel(f, (j + 0.5 - u) / scale);
            fw.push_back(v);
            total += v;
        }
        auto& e = r.E[size_t(i)];
        e.Offset = int(r.W.size());
        // Applies when there are no taps, or the weights cancel out. The output then copies the
        // source pixel that contains u, with full weight.
        if (j1 < j0 || !(std::fabs(total) > 1e-12)) { // no support: nearest pixel
            int j = std::clamp(int(std::floor(u)), 0, srcLen - 1);
            e.Start = srcStart + j;
            e.Count = 1;
            r.W.push_back(int16_t(1 << kStretchWeightBits));
            continue;
        }
        // Trim zero weights at both ends.
        int a = 0, b = int(fw.size()) - 1;
        while (a < b && fw[size_t(a)] == 0) ++a;
        while (b > a && fw[size_t(b)] == 0) --b;
        e.Start = srcStart + j0 + a;
        e.Count = b - a + 1;
        // Ties keep the first tap, because the comparison below is strict.
        int sum = 0, big = a;
        for (int k = a; k <= b; ++k) {
            // The int16 clamp matters when negative lobes and a small total make one normalised
            // weight larger than the type can hold.
            int w = std::clamp(RoundInt(fw[size_t(k)] / total * (1 << kStretchWeightBits)), -32767, 32767);
            r.W.push_back(int16_t(w));
            sum += w;
            if (std::fabs(fw[size_t(k)]) > std::fabs(fw[size_t(big)])) big = k;
        }
        // The largest weight takes the rounding remainder so the sum is exact.
        int16_t& wb = r.W[size_t(e.Offset + big - a)];
        // Continuing the example with the 14 bits from the WeighScalar comment: the weights round
        // to 7022, 7022 and 2341, which sum to 16385. So the first 7022 becomes 7021.
        wb = int16_t(std::clamp(int(wb) + (1 << kStretchWeightBits) - sum, -32767, 32767));
    }
    return r;
}

namespace {

// Does nothing unless srcRect lies entirely inside the source. Weights are built against the whole
// of dstRect and only for the visible part (firstX, firstY onward), so a clipped draw produces the
// same pixels as the matching part of an unclipped one.
void StretchDrawWith(TBitmap32* dst, const TRect& dstRect, const TRect& clip, const TBitmap32* src,
                     const TRect& srcRect, TStretchFilter f, const TCombineSettings& cs) {
    if (!dst || !src) return;
    if (dstRect.IsEmpty() || srcRect.IsEmpty()) return;
    TRect sr = srcRect;
    if (IntersectRect(sr, src->BoundsRect()) != sr) return; // must lie inside the source
    TRect area = IntersectRect(IntersectRect(dstRect, clip), dst->ClipRect());
    if (area.IsEmpty()) return;
    int dw = dstRect.Width(), dh = dstRect.Height();
    int sw = sr.Width(), sh = sr.Height();
    int firstX = area.Left - dstRect.Left, nx = area.Width();
    int firstY = area.Top - dstRect.Top, ny = area.Height();
    bool serial = cs.Mode == dmCustom; // callbacks need not be thread-safe
    // Each finished line of nx pixels is combined into the destination starting at the left edge
    // of area.
    auto put = [&](const TColor32* line, int y) { CombineLine(line, dst->PixelPtr(area.Left, y), nx, cs); };
    if (f == sfNearest) {
        auto xi = BuildNearestIndices(sr.Left, sw, dw, firstX, nx);
        auto yi = BuildNearestIndices(sr.Top, sh, dh, firstY, ny);
        auto row = [&](int i) {
            thread_local std::vector<TColor32> line;
            line.resize(size_t(nx));
            const TColor32* s = src->ScanLine(yi[size_t(i)]);
            for (int k = 0; k < nx; ++k) line[size_t(k)] = s[xi[size_t(k)]];
            put(line.data(), area.Top + i);
        };
        if (serial)
            for (int i = 0; i < ny; ++i) row(i);
        else
            ParallelRows(0, ny, row);
        // Called once, after every row has been written.
        dst->Changed();
        return;
    }
    TStretchWeights wx = BuildStretchWeights(f, sr.Left, sw, dw, firstX, nx);
    TStretchWeights wy = BuildStretchWeights(f, sr.Top, sh, dh, firstY, ny);
    // Source columns the horizontal pass needs.
    int colLo = wx.E.front().Start, colHi = colLo;
    for (auto& e : wx.E) {
        colLo = std::min(colLo, e.Start);
        colHi = std::max(colHi, e.Start + e.Count);
    }
    int ncols = colHi - colLo;
    // Columns first, one output row at a time: the vertical kernel handles
    // four pixels per step, so the wide source rows go through it, and no
    // intermediate image is kept.
    auto row = [&](int i) {
        // Buffers are per thread and reused across rows, because ParallelRows may run rows on
        // several threads at once.
        thread_local std::vector<TColor32> line, mid;
        thread_local std::vector<const TColor32*> rows;
        line.resize(size_t(nx));
        mid.resize(size_t(ncols));
        const auto& e = wy.E[size_t(i)];
        rows.resize(size_t(e.Count));
        // Row pointers start at colLo, so column 0 of mid is source column colLo. This matches the
        // base passed to HorizontalRow.
        for (int k = 0; k < e.Count; ++k) rows[size_t(k)] = src->PixelPtr(colLo, e.Start + k);
        VerticalRow(rows.data(), wy.W.data() + e.Offset, e.Count, ncols, mid.data());
        HorizontalRow(mid.data(), colLo, wx, line.data());
        put(line.data(), area.Top + i);
    };
    if (serial)
        for (int i = 0; i < ny; ++i) row(i);
    else
        ParallelRows(0, ny, row);
    dst->Changed();
}

} // namespace

// Uses the source bitmap's own stretch filter and combine settings.
void StretchDraw(TBitmap32* dst, const TRect& dstRect, const TRect& clip, const TBitmap32* src,
                 const TRect& srcRect) {
    if (!dst || !src) return;
    StretchDrawWith(dst, dstRect, clip, src, srcRect, src->StretchFilter(), TCombineSettings::From(*src));
}

void StretchDraw(TBitmap32* dst, const TRect& dstRect, const TBitmap32* src) {
    if (!dst || !src) return;
    StretchDraw(dst, dstRect, dst->BoundsRect(), src, src->BoundsRect());
}

// Stretches all of src over all of dst with filter f, using default-constructed combine settings
// and no clip beyond dst itself.
void ResampleBitmap(const TBitmap32& src, TBitmap32& dst, TStretchFilter f) {
    TCombineSettings opaque;
    TRect all = dst.BoundsRect();
    StretchDrawWith(&dst, all, all, &src, src.BoundsRect(), f, opaque);
}

} // namespace orlenza
