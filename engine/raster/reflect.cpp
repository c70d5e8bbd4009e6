#include "raster/reflect.h"

#include <algorithm>

#include "base/numbers.h"
#include "raster/blend.h"
#include "raster/workerpool.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orlenza {

int ReflectionStartRow(int height, int startPercent) {
    return std::max(0, RoundInt(double(height) / 100.0 * double(startPercent)));
}

namespace {
// floor(a / b) for b > 0.
int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
} // namespace

int ReflectionAlpha(int i, int i0, int step) {
    int64_t c = step < 2 ? 1 : step;
    if (i <= i0) return 0;
    // Multiples of c in [i0, i - 1].
    int64_t count = FloorDiv(int64_t(i) - 1, c) - FloorDiv(int64_t(i0) - 1, c);
    return int(std::min<int64_t>(count, 255));
}

namespace {

// One pixel: the front pixel f with the mirror of s (alpha j) under it.
inline TColor32 Under(TColor32 f, TColor32 s, uint32_t j) {
    if ((s >> 24) != 255) return f;
    uint32_t fa = f >> 24;
    if (fa == 255) return f;
    TColor32 u = (s & 0x00FFFFFFu) | (j << 24);
    return fa == 0 ? u : MergePixel(f, u, 255);
}

#if defined(__SSE2__)
// Under on four pixels: f with the mirror of s (alpha j) under it. Groups
// whose front pixels are all opaque or clear take the mirror where the front
// is clear and a pixel is mirrored; others go pixel by pixel. Returns false
// when nothing changes.
inline bool Under4(const TColor32* f, const TColor32* s, uint32_t j, __m128i& out) {
    const __m128i c255 = _mm_set1_epi32(255), zero = _mm_setzero_si128();
    __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    __m128i sOpaque = _mm_cmpeq_epi32(_mm_srli_epi32(sv, 24), c255);
    if (_mm_movemask_epi8(sOpaque) == 0) return false; // nothing mirrored here
    __m128i fv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(f));
    __m128i fa = _mm_srli_epi32(fv, 24);
    __m128i fOpaque = _mm_cmpeq_epi32(fa, c255), fClear = _mm_cmpeq_epi32(fa, zero);
    if (_mm_movemask_epi8(_mm_or_si128(fOpaque, fClear)) == 0xFFFF) {
        __m128i take = _mm_and_si128(sOpaque, fClear);
        if (_mm_movemask_epi8(take) == 0) return false;
        __m128i u = _mm_or_si128(_mm_and_si128(sv, _mm_set1_epi32(0x00FFFFFF)), _mm_set1_epi32(int(j << 24)));
        out = _mm_or_si128(_mm_and_si128(take, u), _mm_andnot_si128(take, fv));
        return true;
    }
    alignas(16) TColor32 r[4];
    for (int k = 0; k < 4; ++k) r[k] = Under(f[k], s[k], j);
    out = _mm_load_si128(reinterpret_cast<const __m128i*>(r));
    return true;
}
#endif

// dst[x] := Under(dst[x], src[x], j) for a row whose source is another row.
void UnderRow(TColor32* dst, const TColor32* src, int w, uint32_t j) {
    int x = 0;
#if defined(__SSE2__)
    for (; x + 4 <= w; x += 4) {
        __m128i r;
        if (Under4(dst + x, src + x, j, r)) _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), r);
    }
#endif
    for (; x < w; ++x) dst[x] = Under(dst[x], src[x], j);
}

// Two rows that are each other's mirror: both read before either is written.
void UnderPair(TColor32* a, TColor32* b, int w, uint32_t ja, uint32_t jb) {
    int x = 0;
#if defined(__SSE2__)
    for (; x + 4 <= w; x += 4) {
        __m128i ra, rb;
        bool ca = Under4(a + x, b + x, ja, ra), cb = Under4(b + x, a + x, jb, rb);
        if (ca) _mm_storeu_si128(reinterpret_cast<__m128i*>(a + x), ra);
        if (cb) _mm_storeu_si128(reinterpret_cast<__m128i*>(b + x), rb);
    }
#endif
    for (; x < w; ++x) {
        TColor32 pa = a[x], pb = b[x];
        a[x] = Under(pa, pb, ja);
        b[x] = Under(pb, pa, jb);
    }
}

} // namespace

void ReflectUnder(TBitmap32& bitmap, int step, int startPercent) {
    const int w = bitmap.Width(), h = bitmap.Height();
    if (w <= 0 || h <= 0) return;
    const int i0 = ReflectionStartRow(h, startPercent);
    if (i0 >= h) return;
    // Rows pair up: row r takes the mirror of row h - 1 - r and the other way
    // round, so each pair is read before either is written.
    ParallelRows(0, (h + 1) / 2, [&](int r) {
        const int q = h - 1 - r;
        TColor32* a = bitmap.ScanLine(r);
        TColor32* b = bitmap.ScanLine(q);
        const bool aFromB = q >= i0, bFromA = r >= i0;
        if (r == q) return; // a row mirrored onto itself: opaque pixels over themselves
        if (aFromB && bFromA)
            UnderPair(a, b, w, uint32_t(ReflectionAlpha(q, i0, step)), uint32_t(ReflectionAlpha(r, i0, step)));
        else if (aFromB)
            UnderRow(a, b, w, uint32_t(ReflectionAlpha(q, i0, step)));
    });
    bitmap.Changed();
}

} // namespace orlenza
