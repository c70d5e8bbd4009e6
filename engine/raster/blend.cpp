/*
 * Puts straight-alpha 32-bit pixels onto other pixels with the blend rule or the merge rule, one
 * pixel at a time or along a line, and draws, merges or copies bitmaps through those line
 * functions. MergePixel handles the special cases and passes the general case to MergeCore, an
 * 8-bit fixed-point "over". Merge4 repeats those steps on four pixels at once with SSE2; MergeLine
 * and MergeUnder use it and finish any leftover pixels with MergePixel. CombineLine picks a line
 * function from a TCombineSettings taken from the source bitmap. The bitmap-level functions clip
 * in 64-bit arithmetic, then hand each row to ParallelRows, ParallelChunks or a plain loop.
 */
#include "raster/blend.h"

#include <algorithm>
#include <cstring>

#include "raster/workerpool.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orlenza {

namespace {

// 65536 div n for n = 1..255 (entry 0 unused).
struct TReciprocals {
    // V[i] = 65536 div i, so multiplying by V[i] and shifting right by 8 divides by i with 8 extra
    // bits; for example, V[3] = 21845.
    uint32_t V[256];
    constexpr TReciprocals() : V() {
        V[0] = 0;
        for (int i = 1; i < 256; ++i) V[i] = 65536u / uint32_t(i);
    }
};
constexpr TReciprocals kRecip;

// Merge step 4 with known a (1..254 or any) and b > 0.
inline TColor32 MergeCore(TColor32 f, TColor32 bk, uint32_t a) {
    uint32_t b = bk >> 24;
    // Result alpha of "over": for a = 128 and b = 128 it is 128 + 128 - 64 = 192. Since b > 0 and
    // the result is at most 255, ra indexes the table in range.
    uint32_t ra = a + b - (a * b) / 255;
    // Weight that divides the premultiplied result back to straight colour; for ra = 192, w = 341.
    uint32_t w = kRecip.V[ra];
    // P = (Bc * b) div 256 for blue and red at once, then green.
    uint32_t prb = (((bk & 0x00FF00FFu) * b) >> 8) & 0x00FF00FFu;
    uint32_t pg = (((bk >> 8) & 0xFFu) * b) >> 8;
    // V = P + floor((Fc - P) * a / 256) = (P * (256 - a) + Fc * a) >> 8.
    uint32_t ia = 256 - a;
    // Since ia + a = 256, each 16-bit field stays at most 255 * 256. Example: P = 50, Fc = 200, a
    // = 128 gives V = (50 * 128 + 200 * 128) >> 8 = 125.
    uint32_t vrb = ((prb * ia + (f & 0x00FF00FFu) * a) >> 8) & 0x00FF00FFu;
    uint32_t vg = (pg * ia + ((f >> 8) & 0xFFu) * a) >> 8;
    // (V * w) >> 8 ≈ V * 256 / ra; with V = 125 and w = 341 this gives 166.
    uint32_t rr = (((vrb >> 16) * w) >> 8) & 0xFFu;
    uint32_t rg = ((vg * w) >> 8) & 0xFFu;
    uint32_t rb = (((vrb & 0xFFu) * w) >> 8) & 0xFFu;
    return (ra << 24) | (rr << 16) | (rg << 8) | rb;
}

#if defined(__SSE2__)
// floor(x / 255) for 0 <= x <= 65025 in 32-bit lanes.
inline __m128i Div255(__m128i x) {
    // Computes (x + 1 + (x >> 8)) >> 8; x = 255 gives 1 and x = 254 gives 0.
    return _mm_srli_epi32(_mm_add_epi32(_mm_add_epi32(x, _mm_set1_epi32(1)), _mm_srli_epi32(x, 8)), 8);
}
// 32-bit lanes v (< 65536) as 16-bit lanes: pixel i's value in the four
// lanes of pixel i, for pixels 0, 1 (lo) and 2, 3 (hi).
inline void Spread(__m128i v, __m128i& lo, __m128i& hi) {
    // Copies each 32-bit value into both of its 16-bit halves, so duplicating the words gives a
    // pixel's value in all four of its channel lanes.
    __m128i d = _mm_or_si128(v, _mm_slli_epi32(v, 16));
    lo = _mm_unpacklo_epi32(d, d);
    hi = _mm_unpackhi_epi32(d, d);
}

// MergePixel on four pixels, the same integer steps in vector lanes.
inline __m128i Merge4(__m128i f, __m128i b, __m128i m32, bool m255, bool m0) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i c255 = _mm_set1_epi32(255);
    __m128i fa = _mm_srli_epi32(f, 24), ba = _mm_srli_epi32(b, 24);
    // The high 16 bits of fa and m32 are zero, so madd yields exactly F.A * M in each 32-bit lane.
    __m128i a = Div255(_mm_madd_epi16(fa, m32)); // (F.A * M) div 255
    __m128i ra = _mm_sub_epi32(_mm_add_epi32(a, ba), Div255(_mm_madd_epi16(a, ba)));
    // W = 65536 div R.A (exact through a float quotient; lanes with R.A = 0
    // are never selected).
    __m128i w = _mm_cvttps_epi32(_mm_div_ps(_mm_set1_ps(65536.0f), _mm_cvtepi32_ps(ra)));
    __m128i alo, ahi, blo, bhi, wlo, whi;
    Spread(a, alo, ahi);
    Spread(ba, blo, bhi);
    // W is cut to 16 bits so that it fits the 16-bit lanes that mulhi multiplies.
    Spread(_mm_and_si128(w, _mm_set1_epi32(0xFFFF)), wlo, whi);
    const __m128i c256 = _mm_set1_epi16(256);
    auto half = [&](__m128i F, __m128i B, __m128i A, __m128i BA, __m128i W) {
        __m128i p = _mm_srli_epi16(_mm_mullo_epi16(B, BA), 8);                     // (B.c b) div 256
        __m128i v = _mm_add_epi16(_mm_mullo_epi16(p, _mm_sub_epi16(c256, A)), _mm_mullo_epi16(F, A));
        v = _mm_srli_epi16(v, 8);                                                 // P + floor((F.c - P) a / 256)
        // Shifting v left by 8 and taking the high half of the product by W gives (v * W) >> 8.
        return _mm_and_si128(_mm_mulhi_epu16(_mm_slli_epi16(v, 8), W), _mm_set1_epi16(255)); // (V W) div 256, low 8 bits
    };
    __m128i rlo = half(_mm_unpacklo_epi8(f, zero), _mm_unpacklo_epi8(b, zero), alo, blo, wlo);
    __m128i rhi = half(_mm_unpackhi_epi8(f, zero), _mm_unpackhi_epi8(b, zero), ahi, bhi, whi);
    // Channels are already at most 255, so packus only narrows them; the alpha byte is then
    // replaced by R.A.
    __m128i core = _mm_or_si128(_mm_and_si128(_mm_packus_epi16(rlo, rhi), _mm_set1_epi32(0x00FFFFFF)),
                                _mm_slli_epi32(ra, 24));
    // The special cases, in the order of the rule.
    __m128i fOpaque = _mm_cmpeq_epi32(fa, c255);
    __m128i fClear = _mm_cmpeq_epi32(fa, zero);
    // m255 and m0 apply to the whole call, so the two opaque-foreground cases reduce to masks
    // fixed once per call.
    __m128i useF = m255 ? fOpaque : zero;
    __m128i useB = _mm_or_si128(m0 ? fOpaque : zero, fClear);
    __m128i useFa = _mm_or_si128(_mm_cmpeq_epi32(a, c255), _mm_cmpeq_epi32(ba, zero));
    __m128i fWithA = _mm_or_si128(_mm_and_si128(f, _mm_set1_epi32(0x00FFFFFF)), _mm_slli_epi32(a, 24));
    // Each later select overrides the earlier ones, so the F case beats the B case, which beats
    // the F.A case, as MergePixel's early returns do.
    __m128i r = _mm_or_si128(_mm_and_si128(useFa, fWithA), _mm_andnot_si128(useFa, core));
    r = _mm_or_si128(_mm_and_si128(useB, b), _mm_andnot_si128(useB, r));
    return _mm_or_si128(_mm_and_si128(useF, f), _mm_andnot_si128(useF, r));
}
#endif

} // namespace

TColor32 MergePixel(TColor32 f, TColor32 b, int m) {
    // The clamp keeps the opaque-foreground shortcuts and the product fa * m within 0..255.
    m = std::clamp(m, 0, 255);
    uint32_t fa = f >> 24;
    if (fa == 255) {
        if (m == 255) return f;
        if (m == 0) return b;
    }
    // A fully transparent foreground leaves the background whatever m is.
    if (fa == 0) return b;
    // Truncates, unlike BlendPixelM's rounding: fa = 200 and m = 128 give 25600 / 255 = 100.
    uint32_t a = (fa * uint32_t(m)) / 255;
    // Over a transparent background, the foreground colour is kept with the scaled alpha.
    if (a == 255 || (b >> 24) == 0) return (f & 0x00FFFFFFu) | (a << 24);
    return MergeCore(f, b, a);
}

void BlendLine(const TColor32* src, TColor32* dst, int count) {
    for (int i = 0; i < count; ++i) dst[i] = BlendPixel(src[i], dst[i]);
}

void BlendLineM(const TColor32* src, TColor32* dst, int count, int m) {
    // At full master alpha this is the plain blend; at zero, dst is left untouched.
    if (m >= 255) return BlendLine(src, dst, count);
    if (m <= 0) return;
    for (int i = 0; i < count; ++i) dst[i] = BlendPixelM(src[i], dst[i], m);
}

void MergeLine(const TColor32* src, TColor32* dst, int count, int m) {
    m = std::clamp(m, 0, 255);
    int i = 0;
#if defined(__SSE2__)
    const __m128i m32 = _mm_set1_epi32(m);
    for (; i + 4 <= count; i += 4) {
        __m128i f = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        __m128i fa = _mm_srli_epi32(f, 24);
        // Runs of transparent foreground leave the background alone.
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(fa, _mm_setzero_si128())) == 0xFFFF) continue;
        // With m = 255, opaque foreground pixels replace dst outright, as in MergePixel.
        if (m == 255 && _mm_movemask_epi8(_mm_cmpeq_epi32(fa, _mm_set1_epi32(255))) == 0xFFFF) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), f);
            continue;
        }
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), Merge4(f, b, m32, m == 255, m == 0));
    }
#endif
    // Pixels left over from the groups of four, or all pixels without SSE2.
    for (; i < count; ++i) dst[i] = MergePixel(src[i], dst[i], m);
}

void BlendOrMergeLine(const TColor32* src, TColor32* dst, int count, int m) {
    // With m <= 0, dst is returned untouched.
    if (m <= 0) return;
    int i = 0;
#if defined(__SSE2__)
    // Groups of four transparent pixels (the outside of a sampled map) are
    // skipped, groups of four opaque ones copied.
    for (; i + 4 <= count; i += 4) {
        __m128i fa = _mm_srli_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)), 24);
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(fa, _mm_setzero_si128())) == 0xFFFF) continue;
        // For opaque source pixels at full master alpha, both rules give the source pixel, so the
        // 16 bytes (four pixels) are copied.
        if (m >= 255 && _mm_movemask_epi8(_mm_cmpeq_epi32(fa, _mm_set1_epi32(255))) == 0xFFFF) {
            std::memcpy(dst + i, src + i, 16);
            continue;
        }
        // Mixed groups choose the rule per pixel from the destination alpha.
        for (int k = i; k < i + 4; ++k) dst[k] = BlendOrMergePixel(src[k], dst[k], m);
    }
#endif
    for (; i < count; ++i) dst[i] = BlendOrMergePixel(src[i], dst[i], m);
}

TCombineSettings TCombineSettings::From(const TBitmap32& src) {
    TCombineSettings s;
    s.Mode = src.DrawMode();
    s.Combine = src.CombineMode();
    s.Master = src.MasterAlpha();
    s.Key = src.TransparentColor();
    // Custom points at the bitmap's event only when one is assigned.
    s.Custom = src.OnPixelCombine ? &src.OnPixelCombine : nullptr;
    return s;
}

void CombineLine(const TColor32* src, TColor32* dst, int count, const TCombineSettings& s) {
    switch (s.Mode) {
    case dmOpaque:
        std::copy(src, src + count, dst);
        return;
    case dmTransparent:
        // Pixels equal to the key colour in all 32 bits leave dst as it is.
        for (int i = 0; i < count; ++i)
            if (src[i] != s.Key) dst[i] = src[i];
        return;
    case dmCustom:
        // Custom is called once per pixel, in order, with the master alpha.
        if (s.Custom && *s.Custom)
            for (int i = 0; i < count; ++i) (*s.Custom)(src[i], dst[i], s.Master);
        return;
    case dmBlend:
        if (s.Combine == cmMerge)
            MergeLine(src, dst, count, s.Master);
        else if (s.MergeWhereTransparent)
            BlendOrMergeLine(src, dst, count, s.Master);
        else
            BlendLineM(src, dst, count, s.Master);
        return;
    }
}

void MergeDraw(const TBitmap32* src, TBitmap32* dst, int x, int y, int m) {
    if (!src || !dst || src->Empty() || dst->Empty()) return;
    // 64-bit bounds keep x + width from overflowing. For example, x = -3 with source width 10 and
    // destination width 5 gives x0 = 0, x1 = 5, and source column 3 is the first one drawn.
    int64_t x0 = std::max<int64_t>(0, x), y0 = std::max<int64_t>(0, y);
    int64_t x1 = std::min<int64_t>(dst->Width(), int64_t(x) + src->Width());
    int64_t y1 = std::min<int64_t>(dst->Height(), int64_t(y) + src->Height());
    if (x1 <= x0 || y1 <= y0) return;
    int n = int(x1 - x0);
    ParallelRows(int(y0), int(y1), [&](int dy) {
        MergeLine(src->PixelPtr(int(x0 - x), dy - y), dst->PixelPtr(int(x0), dy), n, m);
    });
}

void MergeUnder(TBitmap32* bitmap, const TBitmap32* underlay, int m) {
    // Only the pixel counts must match; the two bitmaps may have different widths.
    if (!bitmap || !underlay || bitmap->PixelCount() != underlay->PixelCount()) return;
    int64_t n = bitmap->PixelCount();
    TColor32* p = bitmap->Bits();
    const TColor32* u = underlay->Bits();
    // MergeLine puts src over dst in place; here the bitmap is the front.
    ParallelChunks(n, 1 << 14, [&](int64_t b, int64_t e) {
        int64_t i = b;
#if defined(__SSE2__)
        // The lanes get the clamped m, and the flags below use >= and <=, which match the clamp.
        const __m128i m32 = _mm_set1_epi32(std::clamp(m, 0, 255));
        for (; i + 4 <= e; i += 4) {
            __m128i f = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            __m128i bk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u + i));
            // The bitmap pixel is the foreground and the underlay pixel is the background.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), Merge4(f, bk, m32, m >= 255, m <= 0));
        }
#endif
        for (; i < e; ++i) p[i] = MergePixel(p[i], u[i], m);
    });
}

void DrawBitmap(TBitmap32* dst, int x, int y, const TBitmap32* src) {
    if (!src || !dst) return;
    TRect sr = src->ClipRect();
    TRect dr = dst->ClipRect();
    // The destination range is clipped to dst's clip rectangle; source pixels are read from sr's
    // top-left offset.
    int64_t x0 = std::max<int64_t>(dr.Left, x), y0 = std::max<int64_t>(dr.Top, y);
    int64_t x1 = std::min<int64_t>(dr.Right, int64_t(x) + sr.Width());
    int64_t y1 = std::min<int64_t>(dr.Bottom, int64_t(y) + sr.Height());
    if (x1 <= x0 || y1 <= y0) return;
    TCombineSettings s = TCombineSettings::From(*src);
    int n = int(x1 - x0);
    auto row = [&](int dy) {
        CombineLine(src->PixelPtr(int(x0 - x) + sr.Left, dy - y + sr.Top), dst->PixelPtr(int(x0), dy), n, s);
    };
    // Rows run one after another here, because the callback may keep state or touch shared data.
    if (s.Mode == dmCustom) // the callback need not be thread-safe
        for (int dy = int(y0); dy < int(y1); ++dy) row(dy);
    else
        ParallelRows(int(y0), int(y1), row);
    // Changed is called once, after all rows are written.
    dst->Changed();
}

void CopyRect(TBitmap32* dst, int x, int y, const TBitmap32* src, const TRect& srcRect) {
    if (!src || !dst) return;
    TRect sr = IntersectRect(srcRect, src->BoundsRect());
    if (sr.IsEmpty()) return;
    // Shifts the destination by the amount clipped off the source rectangle; a srcRect.Left of -2
    // clipped to 0 moves x right by 2.
    x += sr.Left - srcRect.Left;
    y += sr.Top - srcRect.Top;
    int64_t x0 = std::max<int64_t>(0, x), y0 = std::max<int64_t>(0, y);
    int64_t x1 = std::min<int64_t>(dst->Width(), int64_t(x) + sr.Width());
    int64_t y1 = std::min<int64_t>(dst->Height(), int64_t(y) + sr.Height());
    if (x1 <= x0 || y1 <= y0) return;
    int n = int(x1 - x0);
    for (int64_t dy = y0; dy < y1; ++dy) {
        const TColor32* s = src->PixelPtr(int(x0 - x) + sr.Left, int(dy - y) + sr.Top);
        // memmove tolerates overlapping ranges, which matters when src and dst are the same
        // bitmap.
        std::memmove(dst->PixelPtr(int(x0), int(dy)), s, size_t(n) * 4);
    }
    dst->Changed();
}

} // namespace orlenza
