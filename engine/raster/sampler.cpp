/*
 * Draws a bitmap (the map) through a point transform onto a destination with bilinear
 * interpolation and N x N oversampling. SampleRect maps a map rectangle's corners forward to bound
 * the destination area, then fills each destination row through ParallelRows with FillSpan and
 * blends it in. FillSpan, for a linear transform, turns a span into per-pixel 1/256 steps and
 * calls SampleRun once per oversampling point. SampleRun uses binary search to find the run of
 * samples inside the map's clip, gives the others the outer colour, and samples the inside ones
 * four, two or one at a time. With oversampling, samples are summed in 16-bit lanes and then
 * divided by their count.
 */
#include "raster/sampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "base/error.h"
#include "base/numbers.h"
#include "raster/blend.h"
#include "raster/fixed.h"
#include "raster/workerpool.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
// The AVX2 code is built with per-function target attributes, so the file needs no AVX2 compiler
// flag; HaveAvx2 decides at run time whether it runs.
#define ORLENZA_SAMPLER_AVX2 1
// A lambda inside an AVX2 function does not inherit the target, so it carries its own attribute to
// use AVX2 intrinsics.
#define ORLENZA_AVX2_LAMBDA __attribute__((target("avx2")))
#include <immintrin.h>
#endif

namespace orlenza {

namespace {

// Pixel as four 16-bit lanes B, G, R, A.
inline uint64_t Expand(uint32_t p) {
    // Example: 0xAARRGGBB first becomes 0x0000AARR0000GGBB, then 0x00AA00RR00GG00BB, leaving each
    // channel alone in a 16-bit lane.
    uint64_t e = p;
    e = (e | (e << 16)) & 0x0000FFFF0000FFFFull;
    return (e | (e << 8)) & 0x00FF00FF00FF00FFull;
}

#if !defined(__SSE2__)
inline TColor32 Interpolate(uint32_t c00, uint32_t c10, uint32_t c01, uint32_t c11, uint32_t fx, uint32_t fy) {
    uint64_t ifx = 256 - fx;
    // One 64-bit multiply weights all four lanes at once; a lane holds at most 255 * 256, so no
    // lane carries into the next.
    uint64_t top = Expand(c00) * ifx + Expand(c10) * fx; // lanes <= 65280
    uint64_t bot = Expand(c01) * ifx + Expand(c11) * fx;
    // Halving keeps the vertical products within 32 bits; the mask clears the bit that each upper
    // lane shifts down into the lane below it.
    top = (top >> 1) & 0x7FFF7FFF7FFF7FFFull;
    bot = (bot >> 1) & 0x7FFF7FFF7FFF7FFFull;
    constexpr uint64_t kLo = 0x0000FFFF0000FFFFull;
    constexpr uint64_t kHalf = 0x0000400000004000ull;
    uint64_t ify = 256 - fy;
    // Even lanes (B, R) and odd lanes (G, A) are spread 32 bits apart, so (top >> 1) * 256 per
    // lane, at most 8355840, cannot spill. Example: c00 = 200, c10 = 100, fx = 128, fy = 0 gives
    // top 38400, halved 19200, and (19200 * 256 + 16384) >> 15 = 150.
    uint64_t re = ((top & kLo) * ify + (bot & kLo) * fy + kHalf) >> 15;         // B, R
    uint64_t ro = (((top >> 16) & kLo) * ify + ((bot >> 16) & kLo) * fy + kHalf) >> 15; // G, A
    re &= 0x000000FF000000FFull;
    ro &= 0x000000FF000000FFull;
    return uint32_t(re) | (uint32_t(re >> 32) << 16) | (uint32_t(ro) << 8) | (uint32_t(ro >> 32) << 24);
}
#endif

// Per-channel mean of lane sums: (sum * m) >> 20 equals sum div d for every
// sum up to 36 * 255 and d up to 36.
inline TColor32 Mean(uint64_t sum, uint32_t magic) {
    // Example with d = 9: magic = ceil(2^20 / 9) = 116509, and a lane sum of 2295 gives (2295 *
    // 116509) >> 20 = 255.
    auto ch = [&](int lane) { return uint32_t((((sum >> (16 * lane)) & 0xFFFF) * magic) >> 20); };
    return ch(0) | (ch(1) << 8) | (ch(2) << 16) | (ch(3) << 24);
}

} // namespace

namespace {

// What bilinear sampling needs of a map, read once per span.
struct TMapView {
    const TColor32* Bits;
    int64_t Width;
    // X1 is the last column itself, so a sample exactly on it has fx = 0 and never reads the
    // column to its right. With Right = 100, X1 = 25344, and 25345 already counts as outside.
    int64_t X0, Y0, X1, Y1; // clip in 1/256 pixel: first and last allowed positions
    TColor32 Outer;
    bool Empty;
    explicit TMapView(const TBitmap32& m) {
        TRect c = m.ClipRect();
        Bits = m.Bits();
        Width = m.Width();
        Empty = c.IsEmpty();
        X0 = int64_t(c.Left) * 256;
        Y0 = int64_t(c.Top) * 256;
        X1 = int64_t(c.Right - 1) * 256;
        Y1 = int64_t(c.Bottom - 1) * 256;
        Outer = m.OuterColor();
    }
    // An empty clip makes every point outside, so the pixel memory is never read.
    inline bool Outside(int64_t x, int64_t y) const { return Empty || x < X0 || y < Y0 || x > X1 || y > Y1; }
    inline TColor32 Sample(int64_t x, int64_t y) const { return Outside(x, y) ? Outer : SampleInside(x, y); }
    inline uint64_t SampleExpanded(int64_t x, int64_t y) const {
        return Outside(x, y) ? Expand(Outer) : SampleInsideExpanded(x, y);
    }
    // (x, y) known to lie inside the clip rectangle.
    inline TColor32 SampleInside(int64_t x, int64_t y) const {
        uint32_t fx = uint32_t(x & 255), fy = uint32_t(y & 255);
        const TColor32* r0 = Bits + (y >> 8) * Width + (x >> 8);
        // When fy is 0 the lower row has no weight, so the same row is read again; this keeps the
        // last row from reading below the bitmap.
        const TColor32* r1 = fy ? r0 + Width : r0;
#if defined(__SSE2__)
        // Pack-with-saturation turns the four 16-bit lanes into the four bytes of the colour.
        return uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(Lanes(r0, r1, fx, fy), _mm_setzero_si128())));
#else
        // Likewise, when fx is 0 the left pixel stands in for the right one.
        int dx = fx ? 1 : 0;
        return Interpolate(r0[0], r0[dx], r1[0], r1[dx], fx, fy);
#endif
    }
#if defined(__SSE2__)
    // The same arithmetic as Interpolate on four 16-bit lanes B, G, R, A
    // (in the low half of the result).
    static inline __m128i Lanes(const TColor32* r0, const TColor32* r1, uint32_t fx, uint32_t fy) {
        const __m128i zero = _mm_setzero_si128();
        __m128i a, b;
        if (fx) { // both neighbours
            a = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(r0)), zero);
            b = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(r1)), zero);
        } else { // the right neighbour has weight 0 and may not exist
            a = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(r0[0])), zero);
            b = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(r1[0])), zero);
        }
        // The low four lanes weight the left pixel and the high four weight the right one.
        __m128i wx = _mm_unpacklo_epi64(_mm_set1_epi16(short(256 - fx)), _mm_set1_epi16(short(fx)));
        a = _mm_mullo_epi16(a, wx);
        b = _mm_mullo_epi16(b, wx);
        // The right pixel's products are added onto the left pixel's and halved. This keeps each
        // lane below 32768, so the signed multiply-add that follows reads it correctly.
        __m128i top = _mm_srli_epi16(_mm_add_epi16(a, _mm_srli_si128(a, 8)), 1);
        __m128i bot = _mm_srli_epi16(_mm_add_epi16(b, _mm_srli_si128(b, 8)), 1);
        __m128i wy = _mm_set1_epi32(int((fy << 16) | (256 - fy)));
        // Interleaving top and bottom lanes pairs each with (256 - fy, fy), so madd gives top *
        // (256 - fy) + bottom * fy per channel in 32 bits.
        __m128i r = _mm_madd_epi16(_mm_unpacklo_epi16(top, bot), wy);
        r = _mm_srli_epi32(_mm_add_epi32(r, _mm_set1_epi32(16384)), 15);
        // Every value is at most 255, so the signed pack only narrows to 16-bit lanes.
        return _mm_packs_epi32(r, r);
    }
    // Two samples at once, each as four 16-bit lanes (low and high half of
    // the result): the same steps as Lanes with both samples side by side.
    inline __m128i Inside2(int64_t xa, int64_t ya, int64_t xb, int64_t yb) const {
        const __m128i zero = _mm_setzero_si128();
        uint32_t fxa = uint32_t(xa & 255), fya = uint32_t(ya & 255);
        uint32_t fxb = uint32_t(xb & 255), fyb = uint32_t(yb & 255);
        const TColor32* a0 = Bits + (ya >> 8) * Width + (xa >> 8);
        const TColor32* a1 = fya ? a0 + Width : a0;
        const TColor32* b0 = Bits + (yb >> 8) * Width + (xb >> 8);
        const TColor32* b1 = fyb ? b0 + Width : b0;
        auto pair = [](const TColor32* p, uint32_t fx) { // left and right neighbour, 8 bytes
            return fx ? _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)) : _mm_cvtsi32_si128(int(p[0]));
        };
        // Rows as 16-bit lanes: [left A, left B] and [right A, right B].
        __m128i ta = _mm_unpacklo_epi8(pair(a0, fxa), zero), tb = _mm_unpacklo_epi8(pair(b0, fxb), zero);
        __m128i ba = _mm_unpacklo_epi8(pair(a1, fxa), zero), bb = _mm_unpacklo_epi8(pair(b1, fxb), zero);
        __m128i wl = _mm_unpacklo_epi64(_mm_set1_epi16(short(256 - fxa)), _mm_set1_epi16(short(256 - fxb)));
        __m128i wr = _mm_unpacklo_epi64(_mm_set1_epi16(short(fxa)), _mm_set1_epi16(short(fxb)));
        // Unpacking the low and high 64 bits puts both samples' left pixels side by side, and
        // likewise their right pixels, each with its own weight.
        __m128i top = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi64(ta, tb), wl),
                                    _mm_mullo_epi16(_mm_unpackhi_epi64(ta, tb), wr));
        __m128i bot = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi64(ba, bb), wl),
                                    _mm_mullo_epi16(_mm_unpackhi_epi64(ba, bb), wr));
        top = _mm_srli_epi16(top, 1);
        bot = _mm_srli_epi16(bot, 1);
        const __m128i half = _mm_set1_epi32(16384);
        // The low halves of the interleaved top and bottom rows belong to sample A, and the high
        // halves to sample B.
        __m128i ra = _mm_madd_epi16(_mm_unpacklo_epi16(top, bot), _mm_set1_epi32(int((fya << 16) | (256 - fya))));
        __m128i rb = _mm_madd_epi16(_mm_unpackhi_epi16(top, bot), _mm_set1_epi32(int((fyb << 16) | (256 - fyb))));
        ra = _mm_srli_epi32(_mm_add_epi32(ra, half), 15);
        rb = _mm_srli_epi32(_mm_add_epi32(rb, half), 15);
        return _mm_packs_epi32(ra, rb);
    }
    // The sample as four 16-bit lanes in a 64-bit word (Expand of the colour).
    inline uint64_t SampleInsideExpanded(int64_t x, int64_t y) const {
        uint32_t fx = uint32_t(x & 255), fy = uint32_t(y & 255);
        const TColor32* r0 = Bits + (y >> 8) * Width + (x >> 8);
        const TColor32* r1 = fy ? r0 + Width : r0;
        // The low 64 bits have the same lane layout as Expand, so the lanes can be summed
        // directly.
        return uint64_t(_mm_cvtsi128_si64(Lanes(r0, r1, fx, fy)));
    }
#else
    inline uint64_t SampleInsideExpanded(int64_t x, int64_t y) const { return Expand(SampleInside(x, y)); }
#endif
};

// First k in [lo, hi) for which pred is false, pred being true on a prefix.
template <class P>
int FirstFalse(int lo, int hi, P pred) {
    // Example: pred true for 0..2 on [0, 8) makes mid 4 false, then mid 2 true, then mid 3 false,
    // and the result is 3.
    while (lo < hi) {
        int mid = lo + (hi - lo) / 2;
        if (pred(mid))
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

#ifdef ORLENZA_SAMPLER_AVX2
// Four inside samples at a time (processors with AVX2, chosen at run time),
// the arithmetic of TMapView::Inside2 in 256-bit registers: sample k + j's
// four 16-bit lanes go to (first ? := : +=) sums[k + j]. Returns the first
// k not done.
__attribute__((target("avx2"))) int Inside4Avx2(const TMapView& m, int64_t sx, int64_t sy, const int* xs,
                                                  const int* ys, int k, int kb, uint64_t* sums, bool first) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i half = _mm256_set1_epi32(16384);
    for (; k + 4 <= kb; k += 4) {
        // Each sample reads eight bytes (two pixels) from its top row and eight from its bottom
        // row.
        long long tp[4], bt[4];
        short wl[4], wr[4];
        int wy[4];
        for (int j = 0; j < 4; ++j) {
            int64_t x = sx + xs[k + j], y = sy + ys[k + j];
            uint32_t fx = uint32_t(x & 255), fy = uint32_t(y & 255);
            const TColor32* r0 = m.Bits + (y >> 8) * m.Width + (x >> 8);
            const TColor32* r1 = fy ? r0 + m.Width : r0;
            if (fx) {
                std::memcpy(&tp[j], r0, 8);
                std::memcpy(&bt[j], r1, 8);
            } else { // the right neighbour has weight 0 and may not exist
                tp[j] = (long long)r0[0];
                bt[j] = (long long)r1[0];
            }
            wl[j] = short(256 - fx);
            wr[j] = short(fx);
            wy[j] = int((fy << 16) | (256 - fy));
        }
        // AVX2 byte unpacking works within 128-bit halves. The low unpack therefore gets samples 0
        // and 2, and the high unpack gets 1 and 3, which is why the weights come in w02 and w13.
        __m256i T = _mm256_setr_epi64x(tp[0], tp[1], tp[2], tp[3]);
        __m256i B = _mm256_setr_epi64x(bt[0], bt[1], bt[2], bt[3]);
        // 128-bit lanes: (sample 0 | sample 2) and (sample 1 | sample 3).
        __m256i w02 = _mm256_setr_epi16(wl[0], wl[0], wl[0], wl[0], wr[0], wr[0], wr[0], wr[0], wl[2], wl[2], wl[2],
                                        wl[2], wr[2], wr[2], wr[2], wr[2]);
        __m256i w13 = _mm256_setr_epi16(wl[1], wl[1], wl[1], wl[1], wr[1], wr[1], wr[1], wr[1], wl[3], wl[3], wl[3],
                                        wl[3], wr[3], wr[3], wr[3], wr[3]);
        // The byte shift also stays within each 128-bit half, so each half ends with its sample's
        // horizontal result in its low 64 bits.
        auto horiz = [&](__m256i px, __m256i w) ORLENZA_AVX2_LAMBDA {
            __m256i p = _mm256_mullo_epi16(px, w);
            return _mm256_srli_epi16(_mm256_add_epi16(p, _mm256_srli_si256(p, 8)), 1);
        };
        __m256i t02 = horiz(_mm256_unpacklo_epi8(T, zero), w02), t13 = horiz(_mm256_unpackhi_epi8(T, zero), w13);
        __m256i b02 = horiz(_mm256_unpacklo_epi8(B, zero), w02), b13 = horiz(_mm256_unpackhi_epi8(B, zero), w13);
        __m256i y02 = _mm256_setr_epi32(wy[0], wy[0], wy[0], wy[0], wy[2], wy[2], wy[2], wy[2]);
        __m256i y13 = _mm256_setr_epi32(wy[1], wy[1], wy[1], wy[1], wy[3], wy[3], wy[3], wy[3]);
        __m256i r02 = _mm256_srli_epi32(_mm256_add_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(t02, b02), y02), half), 15);
        __m256i r13 = _mm256_srli_epi32(_mm256_add_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(t13, b13), y13), half), 15);
        // Packing within halves puts samples 0 and 1 in the low half and samples 2 and 3 in the
        // high half, matching sums[k] to sums[k + 3].
        __m256i r = _mm256_packs_epi32(r02, r13); // samples 0, 1 | 2, 3 as 64-bit elements
        __m256i* dst = reinterpret_cast<__m256i*>(sums + k);
        if (first)
            _mm256_storeu_si256(dst, r);
        else
            _mm256_storeu_si256(dst, _mm256_add_epi16(_mm256_loadu_si256(dst), r));
    }
    return k;
}

bool HaveAvx2() {
    // The static local makes the processor query run only once.
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

} // namespace

// A view is built on every call, so repeated single samples each re-read the map's fields.
TColor32 SampleBilinear(const TBitmap32& map, int64_t x, int64_t y) { return TMapView(map).Sample(x, y); }

// --- TAffineMap ---

bool TAffineMap::Invert() {
    // The inverse of the 2 x 2 part [A C; B D] is [D -C; -B A] / det; the translation is then the
    // negated old offset taken through it.
    double det = A * D - B * C;
    if (!std::isfinite(A) || !std::isfinite(B) || !std::isfinite(C) || !std::isfinite(D) || !std::isfinite(E) ||
        !std::isfinite(F) || det == 0 || !std::isfinite(det))
        return false;
    double d = 1 / det;
    double a = D * d, b = -B * d, c = -C * d, dd = A * d;
    double e = -E * a - F * c, f = -E * b - F * dd;
    // A finite but tiny determinant can still overflow the coefficients. On failure the map keeps
    // its old values.
    if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(c) || !std::isfinite(dd) || !std::isfinite(e) ||
        !std::isfinite(f))
        return false;
    A = a, B = b, C = c, D = dd, E = e, F = f;
    return true;
}

void TAffineMap::Translate(double tx, double ty) {
    E += tx;
    F += ty;
}

void TAffineMap::Scale(double sx, double sy) {
    // Scaling the output multiplies X' (A, C, E) by sx and Y' (B, D, F) by sy.
    A *= sx, C *= sx, E *= sx;
    B *= sy, D *= sy, F *= sy;
}

void TAffineMap::Rotate(double deg, double cx, double cy) {
    if (cx != 0 || cy != 0) Translate(-cx, -cy);
    // The output point is rotated about (cx, cy). Example: at 90 degrees, the identity becomes X'
    // = -y, Y' = x, so (1, 0) maps to (0, 1).
    double r = deg * M_PI / 180, cs = std::cos(r), sn = std::sin(r);
    double a = cs * A - sn * B, b = sn * A + cs * B;
    double c = cs * C - sn * D, d = sn * C + cs * D;
    double e = cs * E - sn * F, f = sn * E + cs * F;
    A = a, B = b, C = c, D = d, E = e, F = f;
    if (cx != 0 || cy != 0) Translate(cx, cy);
}

// --- TdtpSampler ---

void TdtpSampler::SetTransformFunctions(bool linear, TPointMap forward, TPointMap inverse, bool valid) {
    FLinear = linear;
    FForward = std::move(forward);
    FInverse = std::move(inverse);
    // The sampler counts as valid only with both functions present, as well as the caller's flag.
    FValid = valid && FForward && FInverse;
}

// --- TdtpMapSampler ---

TdtpMapSampler::TdtpMapSampler() { SetOverSampling(2); }

void TdtpMapSampler::SetOverSampling(int n) {
    // Squaring in 64 bits avoids overflow for huge n before the range check.
    if (int64_t(n) * n == FSamplingCount) return;
    if (n < 1 || n > 6) throw EdtpError("Illegal oversampling value");
    FN = n;
    FSamplingCount = n * n;
    FSamplingPoints.assign(size_t(n * n), TFloatPoint());
    // The points are cell centres of an n x n grid in [-0.5, 0.5); for n = 2 the offsets are -0.25
    // and 0.25 on each axis.
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            FSamplingPoints[size_t(j + n * i)] =
                TFloatPoint(float((i + 0.5) / n - 0.5), float((j + 0.5) / n - 0.5));
}

// Samples count pixels from (x, y) with sub-pixel offset (ox, oy) and hands
// each colour to put(k, colour); xs/ys are the per-pixel 1/256 steps of a
// linear transform (nullptr: every point is mapped).
template <bool kExpanded, class TPut>
void TdtpMapSampler::SampleRun(int x, int y, int count, double ox, double oy, const int* xs, const int* ys,
                               TPut&& put, uint64_t* sums, bool first) const {
    const TMapView map(*FMap);
    auto pos = [](float v) -> int64_t {
        // Far outside any bitmap; keeps the sums below from overflowing.
        double s = double(v) * 256.0;
        // NaN fails this test too, and the stand-off value lies outside any clip rectangle.
        if (!(s > -4e15 && s < 4e15)) return INT64_MIN / 4;
        return RoundInt64(s);
    };
    if (xs) {
        // Only the span's first pixel, shifted by this sampling offset, is mapped; the shared
        // steps give the rest.
        TFloatPoint s = Inverse(TFloatPoint(float(x + 0.5 + ox), float(y + 0.5 + oy)));
        int64_t sx = pos(s.X), sy = pos(s.Y);
        // The steps run one way in each axis, so the pixels whose sample lies
        // inside the clip rectangle form one run [ka, kb); the others all
        // read the outer colour.
        int ka = 0, kb = count;
        if (map.Empty) {
            kb = 0;
        } else {
            auto clipRun = [&](int64_t start, const int* steps, int64_t lo, int64_t hi) {
                // The direction comes from the first and last step, and before and within are each
                // true on a prefix.
                bool up = steps[count - 1] >= steps[0];
                auto before = [&](int k) { // k lies before the run
                    int64_t v = start + steps[k];
                    return up ? v < lo : v > hi;
                };
                auto within = [&](int k) { // k is not past the run
                    int64_t v = start + steps[k];
                    return up ? v <= hi : v >= lo;
                };
                int a = FirstFalse(0, count, before);
                int b = FirstFalse(a, count, within);
                // The x run and the y run are intersected. Example: x run [2, 8) and y run [5, 10)
                // give [5, 8). Runs that do not meet become empty below.
                ka = std::max(ka, a);
                kb = std::min(kb, b);
            };
            clipRun(sx, xs, map.X0, map.X1);
            clipRun(sy, ys, map.Y0, map.Y1);
            if (kb < ka) kb = ka;
        }
        auto outer = [&](int k0, int k1) {
            for (int k = k0; k < k1; ++k) {
                if constexpr (kExpanded)
                    put(k, Expand(map.Outer));
                else
                    put(k, map.Outer);
            }
        };
        outer(0, ka);
        int k = ka;
#ifdef ORLENZA_SAMPLER_AVX2
        // Inside4Avx2 writes straight into sums, bypassing put, so it runs only in the summing
        // mode and with first matching put's assign or add.
        if (kExpanded && sums && HaveAvx2()) k = Inside4Avx2(map, sx, sy, xs, ys, k, kb, sums, first);
#else
        (void)sums;
        (void)first;
#endif
#if defined(__SSE2__)
        for (; k + 2 <= kb; k += 2) {
            __m128i two = map.Inside2(sx + xs[k], sy + ys[k], sx + xs[k + 1], sy + ys[k + 1]);
            if constexpr (kExpanded) {
                put(k, uint64_t(_mm_cvtsi128_si64(two)));
                put(k + 1, uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(two, two))));
            } else {
                __m128i px = _mm_packus_epi16(two, two);
                put(k, TColor32(_mm_cvtsi128_si32(px)));
                put(k + 1, TColor32(_mm_cvtsi128_si32(_mm_srli_si128(px, 4))));
            }
        }
#endif
        for (; k < kb; ++k) {
            if constexpr (kExpanded)
                put(k, map.SampleInsideExpanded(sx + xs[k], sy + ys[k]));
            else
                put(k, map.SampleInside(sx + xs[k], sy + ys[k]));
        }
        outer(kb, count);
    } else {
        // Without steps, each pixel centre is mapped on its own and the clip is tested per sample.
        for (int k = 0; k < count; ++k) {
            TFloatPoint s = Inverse(TFloatPoint(float(x + k + 0.5 + ox), float(y + 0.5 + oy)));
            if constexpr (kExpanded)
                put(k, map.SampleExpanded(pos(s.X), pos(s.Y)));
            else
                put(k, map.Sample(pos(s.X), pos(s.Y)));
        }
    }
}

void TdtpMapSampler::FillSpan(int x, int y, int count, TScratch& s) const {
    if (s.Buffer.size() < size_t(count)) s.Buffer.resize(size_t(count));
    TColor32* out = s.Buffer.data();
    // Without a valid transform or a map, the span is transparent black.
    if (!FValid || !FMap) {
        std::fill_n(out, count, TColor32(0));
        return;
    }
    const int* xs = nullptr;
    const int* ys = nullptr;
    // Both ends are mapped without offsets; for a linear transform the per-pixel steps are the
    // same for every oversampling point. SplitSpan spreads the 1/256 difference over count - 1
    // steps.
    if (FLinear && count > 1) {
        TFloatPoint a = Inverse(TFloatPoint(float(x + 0.5), float(y + 0.5)));
        TFloatPoint b = Inverse(TFloatPoint(float(x + count - 1 + 0.5), float(y + 0.5)));
        if (s.XSpans.size() < size_t(count)) {
            s.XSpans.resize(size_t(count));
            s.YSpans.resize(size_t(count));
        }
        SplitSpan(RoundInt((double(b.X) - double(a.X)) * 256.0), count - 1, s.XSpans.data());
        SplitSpan(RoundInt((double(b.Y) - double(a.Y)) * 256.0), count - 1, s.YSpans.data());
        xs = s.XSpans.data();
        ys = s.YSpans.data();
    }
    if (FSamplingCount == 1) {
        SampleRun<false>(x, y, count, 0, 0, xs, ys, [out](int k, TColor32 c) { out[k] = c; });
        return;
    }
    // The samples of a pixel are summed channel by channel as they come
    // (four 16-bit lanes), then divided by their count.
    if (s.Work.size() < size_t(count)) s.Work.resize(size_t(count));
    uint64_t* sums = s.Work.data();
    bool first = true;
    for (const TFloatPoint& o : FSamplingPoints) {
        if (first)
            SampleRun<true>(x, y, count, o.X, o.Y, xs, ys, [sums](int k, uint64_t c) { sums[k] = c; }, sums, true);
        else
            SampleRun<true>(x, y, count, o.X, o.Y, xs, ys, [sums](int k, uint64_t c) { sums[k] += c; }, sums,
                            false);
        first = false;
    }
    uint32_t d = uint32_t(FSamplingCount);
    if (d == 4) {
        for (int k = 0; k < count; ++k) {
            // For four samples, each lane is at most 1020. Shifting by 2 divides it, the mask
            // drops bits from the lane above, and the lanes are then packed into bytes; 1020
            // becomes 255.
            uint64_t v = (sums[k] >> 2) & 0x00FF00FF00FF00FFull;
            out[k] = uint32_t(v & 0xFF) | uint32_t((v >> 8) & 0xFF00) | uint32_t((v >> 16) & 0xFF0000) |
                     uint32_t((v >> 24) & 0xFF000000u);
        }
        return;
    }
    // This is the ceiling of 2^20 / d, as Mean requires.
    uint32_t magic = ((1u << 20) + d - 1) / d;
    for (int k = 0; k < count; ++k) out[k] = Mean(sums[k], magic);
}

const TColor32* TdtpMapSampler::SampleSpan(int x, int y, int count) {
    // For an empty span nothing is sampled, and the returned buffer keeps its earlier contents.
    if (count <= 0) return FScratch.Buffer.data();
    FillSpan(x, y, count, FScratch);
    return FScratch.Buffer.data();
}

void TdtpMapSampler::SampleRect(const TFloatRect& r) {
    if (!FValid || !FMap || !FDest || FDest->Empty()) return;
    TFloatPoint c[4] = {Forward(TFloatPoint(r.Left, r.Top)), Forward(TFloatPoint(r.Right, r.Top)),
                        Forward(TFloatPoint(r.Right, r.Bottom)), Forward(TFloatPoint(r.Left, r.Bottom))};
    double minx = c[0].X, maxx = c[0].X, miny = c[0].Y, maxy = c[0].Y;
    for (const TFloatPoint& p : c) {
        // A corner that does not map to a finite point stops the drawing entirely.
        if (!std::isfinite(p.X) || !std::isfinite(p.Y)) return;
        minx = std::min<double>(minx, p.X);
        maxx = std::max<double>(maxx, p.X);
        miny = std::min<double>(miny, p.Y);
        maxy = std::max<double>(maxy, p.Y);
    }
    TRect clip = FDest->ClipRect();
    // The bounds are widened to whole pixels, then clamped to the destination's clip using
    // inclusive last columns and rows.
    int x0 = std::max(FloorInt(minx), clip.Left), x1 = std::min(CeilInt(maxx), clip.Right - 1);
    int y0 = std::max(FloorInt(miny), clip.Top), y1 = std::min(CeilInt(maxy), clip.Bottom - 1);
    if (x1 < x0 || y1 < y0) return;
    int n = x1 - x0 + 1;
    int master = FMap->MasterAlpha();
    TBitmap32* dest = FDest;
    ParallelRows(y0, y1 + 1, [&](int y) {
        // Each thread has its own scratch, and FillSpan is const, so rows running at the same time
        // share no buffers; FScratch is left untouched.
        thread_local TScratch scratch;
        FillSpan(x0, y, n, scratch);
        BlendOrMergeLine(scratch.Buffer.data(), dest->PixelPtr(x0, y), n, master);
    });
    // The destination is told of the change once, after every row is done.
    dest->Changed();
}

} // namespace orlenza
