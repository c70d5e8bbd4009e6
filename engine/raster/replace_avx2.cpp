// AVX2 forms of the replacement kernels, eight pixels at a time. The
// alpha-keyed row: visible key pixels take the colour with alpha (colour
// alpha x key alpha) div 255, computed as (x + 1 + (x >> 8)) >> 8 like the
// portable form; hidden ones keep the pixel. The gather and the select of a
// gradient row's colours.
#include "raster/replace_p.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define ORLENZA_AVX2 __attribute__((target("avx2")))

namespace orlenza::detail {

ORLENZA_AVX2 int ReplaceRowAlphaAvx2(TColor32* dst, const TColor32* key, const TColor32* colors, TColor32 color,
                                     int count) {
    const __m256i zero = _mm256_setzero_si256(), one = _mm256_set1_epi32(1), rgb = _mm256_set1_epi32(0x00FFFFFF);
    const __m256i uniform = _mm256_set1_epi32(int(color));
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i k = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(key + i));
        const __m256i a = _mm256_srli_epi32(k, 24);
        const __m256i hidden = _mm256_cmpeq_epi32(a, zero);
        const int hiddenBits = _mm256_movemask_epi8(hidden);
        if (hiddenBits == -1) continue;
        const __m256i g = colors ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(colors + i)) : uniform;
        // Both factors below 256: the product fits the lane's low 16 bits.
        const __m256i x = _mm256_mullo_epi16(_mm256_srli_epi32(g, 24), a);
        const __m256i q = _mm256_srli_epi32(_mm256_add_epi32(_mm256_add_epi32(x, one), _mm256_srli_epi32(x, 8)), 8);
        __m256i out = _mm256_or_si256(_mm256_and_si256(g, rgb), _mm256_slli_epi32(q, 24));
        if (hiddenBits != 0)
            out = _mm256_blendv_epi8(out, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i)), hidden);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), out);
    }
    return i;
}

ORLENZA_AVX2 int GatherRowAvx2(const TColor32* table, int base, const int* index, int last, TColor32* out, int count) {
    const __m256i b = _mm256_set1_epi32(base), l = _mm256_set1_epi32(last);
    const int* t = reinterpret_cast<const int*>(table);
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i k = _mm256_min_epi32(
            _mm256_add_epi32(b, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(index + i))), l);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_i32gather_epi32(t, k, 4));
    }
    return i;
}

ORLENZA_AVX2 int SelectRowAvx2(const int* index, int base, const TColor32* colors, TColor32 color, TColor32* out,
                               int count) {
    const __m256i b = _mm256_set1_epi32(base), c = _mm256_set1_epi32(int(color));
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i more =
            _mm256_cmpgt_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(index + i)), b);
        const __m256i own = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(colors + i));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_blendv_epi8(c, own, more));
    }
    return i;
}

} // namespace orlenza::detail

#else

namespace orlenza::detail {
int ReplaceRowAlphaAvx2(TColor32*, const TColor32*, const TColor32*, TColor32, int) { return 0; }
int GatherRowAvx2(const TColor32*, int, const int*, int, TColor32*, int) { return 0; }
int SelectRowAvx2(const int*, int, const TColor32*, TColor32, TColor32*, int) { return 0; }
} // namespace orlenza::detail

#endif
