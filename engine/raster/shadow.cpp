/*
 * Fills a shadow level array from a bitmap's alpha and later turns such an array into coloured
 * pixels placed under a bitmap. Both walk the linear pixel array in kChunk-sized pieces through
 * ParallelChunks, and each piece writes only its own indices.
 */
#include "raster/shadow.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "base/numbers.h"
#include "raster/blend.h"
#include "raster/workerpool.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orlenza {

namespace {
constexpr int64_t kChunk = 1 << 15; // values per job item
} // namespace

void ShiftedAlphaLevels(const TBitmap32& src, int32_t* levels, int dx, int dy, double k) {
    const int64_t n = src.PixelCount();
    if (!levels || n == 0) return;
    // The 256 possible levels, with the documented rounding.
    uint32_t table[256];
    // Only 256 alphas exist, so the double rounding runs 256 times, not once per pixel; with k =
    // 1, alpha 255 gives 65280.
    for (int a = 0; a < 256; ++a)
        table[a] = uint32_t(std::clamp<int64_t>(RoundInt64(double(a * 256) * k), 0, std::numeric_limits<int32_t>::max()));
    const int64_t shift = int64_t(dx) + int64_t(dy) * src.Width();
    // A shift of n or more either way leaves no index with a source pixel, so the whole array is
    // zeroed without building lo and hi.
    if (shift >= n || -shift >= n) {
        std::memset(levels, 0, size_t(n) * 4);
        return;
    }
    // levels[i] comes from pixel i - shift; [lo, hi) are the indices that have one.
    const int64_t lo = std::max<int64_t>(0, shift), hi = std::min<int64_t>(n, n + shift);
    const TColor32* s = src.Bits();
    // Each chunk splits [b, e) into zeros before lo, copies up to hi and zeros after; shift = 3
    // makes lo = 3, so indices 0 to 2 get 0.
    ParallelChunks(n, kChunk, [&](int64_t b, int64_t e) {
        int64_t i = b;
        for (; i < e && i < lo; ++i) levels[i] = 0;
        int64_t end = std::min(e, hi);
        for (; i < end; ++i) levels[i] = int32_t(table[s[i - shift] >> 24]);
        for (; i < e; ++i) levels[i] = 0;
    });
}

void MergeLevelsUnder(TBitmap32& bitmap, const int32_t* levels, TColor32 color) {
    const int64_t n = bitmap.PixelCount();
    if (!levels || n == 0) return;
    TColor32* p = bitmap.Bits();
    const uint32_t rgb = color & 0x00FFFFFFu;
    // v = 65280 gives alpha 255 in color's RGB; a value below 256 is kept as the raw pixel, whose
    // alpha byte is 0.
    auto under = [rgb](uint32_t v) -> TColor32 { return v >= 256 ? rgb | (std::min<uint32_t>(v >> 8, 255) << 24) : v; };
    ParallelChunks(n, kChunk, [&](int64_t b, int64_t e) {
        int64_t i = b;
#if defined(__SSE2__)
        const __m128i vrgb = _mm_set1_epi32(int(rgb)), c255 = _mm_set1_epi32(255), zero = _mm_setzero_si128();
        for (; i + 4 <= e; i += 4) {
            __m128i f = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            __m128i fa = _mm_srli_epi32(f, 24);
            // movemask yields four bits per 32-bit lane, so 0xFFFF means all four pixels match.
            int opaque = _mm_movemask_epi8(_mm_cmpeq_epi32(fa, c255));
            if (opaque == 0xFFFF) continue; // the shape covers its shadow
            int clear = _mm_movemask_epi8(_mm_cmpeq_epi32(fa, zero));
            // When every pixel is opaque or clear, the merge only keeps or replaces, so a lane
            // select serves; mixed alphas go through MergePixel one pixel at a time.
            if ((opaque | clear) == 0xFFFF) {
                // Transparent pixels become the shadow, opaque ones stay.
                __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(levels + i));
                __m128i hi = _mm_srli_epi32(v, 8);
                __m128i big = _mm_cmpgt_epi32(hi, zero);
                __m128i sat = _mm_cmpgt_epi32(hi, c255);
                __m128i a = _mm_or_si128(_mm_and_si128(sat, c255), _mm_andnot_si128(sat, hi));
                __m128i u = _mm_or_si128(vrgb, _mm_slli_epi32(a, 24));
                u = _mm_or_si128(_mm_and_si128(big, u), _mm_andnot_si128(big, v));
                __m128i keep = _mm_cmpeq_epi32(fa, c255);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), _mm_or_si128(_mm_and_si128(keep, f), _mm_andnot_si128(keep, u)));
                continue;
            }
            for (int64_t k = i; k < i + 4; ++k) p[k] = MergePixel(p[k], under(uint32_t(levels[k])), 255);
        }
#endif
        // Handles the chunk's last one to three pixels, or all of them without SSE2.
        for (; i < e; ++i) {
            uint32_t fa = p[i] >> 24;
            if (fa == 255) continue;
            TColor32 u = under(uint32_t(levels[i]));
            p[i] = fa == 0 ? u : MergePixel(p[i], u, 255);
        }
    });
    bitmap.Changed();
}

} // namespace orlenza
