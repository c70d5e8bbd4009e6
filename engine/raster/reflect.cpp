#include "raster/reflect.h"

#include <algorithm>
#include <vector>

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

// dst[x] := Under(dst[x], src[x], j) for a row whose source is another row.
void UnderRow(TColor32* dst, const TColor32* src, int w, uint32_t j) {
    int x = 0;
#if defined(__SSE2__)
    const __m128i c255 = _mm_set1_epi32(255), zero = _mm_setzero_si128();
    const __m128i ja = _mm_set1_epi32(int(j << 24)), rgbMask = _mm_set1_epi32(0x00FFFFFF);
    for (; x + 4 <= w; x += 4) {
        __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x));
        __m128i sOpaque = _mm_cmpeq_epi32(_mm_srli_epi32(s, 24), c255);
        if (_mm_movemask_epi8(sOpaque) == 0) continue; // nothing mirrored here
        __m128i f = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + x));
        __m128i fa = _mm_srli_epi32(f, 24);
        __m128i fOpaque = _mm_cmpeq_epi32(fa, c255), fClear = _mm_cmpeq_epi32(fa, zero);
        if (_mm_movemask_epi8(_mm_or_si128(fOpaque, fClear)) == 0xFFFF) {
            // Where the front is transparent and a pixel is mirrored, the mirror.
            __m128i take = _mm_and_si128(sOpaque, fClear);
            __m128i u = _mm_or_si128(_mm_and_si128(s, rgbMask), ja);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), _mm_or_si128(_mm_and_si128(take, u), _mm_andnot_si128(take, f)));
            continue;
        }
        for (int k = x; k < x + 4; ++k) dst[k] = Under(dst[k], src[k], j);
    }
#endif
    for (; x < w; ++x) dst[x] = Under(dst[x], src[x], j);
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
        if (aFromB && bFromA) {
            // Row a is needed as it was once it is written.
            thread_local std::vector<TColor32> copy;
            copy.assign(a, a + w);
            UnderRow(a, b, w, uint32_t(ReflectionAlpha(q, i0, step)));
            UnderRow(b, copy.data(), w, uint32_t(ReflectionAlpha(r, i0, step)));
        } else if (aFromB) {
            UnderRow(a, b, w, uint32_t(ReflectionAlpha(q, i0, step)));
        }
    });
    bitmap.Changed();
}

} // namespace orlenza
