// AVX2 form of the noise kernel, eight pixels at a time: the same hashes,
// draws and clamps as the portable form in noise.cpp (all integer, so the
// bits are the same). Draws need range <= 65536, where 16 bits times the
// range fit a 32-bit lane.
#include "raster/noise_p.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define ORLENZA_AVX2 __attribute__((target("avx2")))

namespace orlenza::detail {

namespace {

ORLENZA_AVX2 inline __m256i Mix(__m256i v) {
    v = _mm256_xor_si256(v, _mm256_srli_epi32(v, 16));
    v = _mm256_mullo_epi32(v, _mm256_set1_epi32(0x7FEB352D));
    v = _mm256_xor_si256(v, _mm256_srli_epi32(v, 15));
    v = _mm256_mullo_epi32(v, _mm256_set1_epi32(int(0x846CA68Bu)));
    return _mm256_xor_si256(v, _mm256_srli_epi32(v, 16));
}

// (u n) >> 16 - half for 16-bit u in the low half of each lane.
ORLENZA_AVX2 inline __m256i Draw(__m256i u, __m256i n, __m256i half) {
    return _mm256_sub_epi32(_mm256_srli_epi32(_mm256_mullo_epi32(u, n), 16), half);
}

ORLENZA_AVX2 inline __m256i AddClamped(__m256i c, __m256i d) {
    return _mm256_min_epi32(_mm256_max_epi32(_mm256_add_epi32(c, d), _mm256_setzero_si256()), _mm256_set1_epi32(255));
}

} // namespace

ORLENZA_AVX2 int NoiseRowAvx2(TColor32* p, int x0, int count, const TNoiseRow& rng, int range, bool colour) {
    const __m256i n = _mm256_set1_epi32(range), half = _mm256_set1_epi32(range / 2);
    const __m256i keyA = _mm256_set1_epi32(int(rng.KeyA)), keyB = _mm256_set1_epi32(int(rng.KeyB));
    const __m256i step = _mm256_set1_epi32(int(TNoiseRow::kStep));
    const __m256i lo16 = _mm256_set1_epi32(0xFFFF), byte = _mm256_set1_epi32(255);
    const __m256i alpha = _mm256_set1_epi32(int(0xFF000000u)), zero = _mm256_setzero_si256();
    // Column times the step, moved on by 8 steps a vector.
    __m256i xs = _mm256_mullo_epi32(_mm256_add_epi32(_mm256_set1_epi32(x0), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)),
                                    step);
    const __m256i step8 = _mm256_set1_epi32(int(TNoiseRow::kStep * 8u));
    int i = 0;
    for (; i + 8 <= count; i += 8, xs = _mm256_add_epi32(xs, step8)) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
        const __m256i hidden = _mm256_cmpeq_epi32(_mm256_srli_epi32(v, 24), zero);
        if (_mm256_movemask_epi8(hidden) == -1) continue;
        const __m256i a = Mix(_mm256_add_epi32(keyA, xs));
        __m256i dr, dg, db;
        dr = Draw(_mm256_srli_epi32(a, 16), n, half);
        if (colour) {
            dg = Draw(_mm256_and_si256(a, lo16), n, half);
            db = Draw(_mm256_srli_epi32(Mix(_mm256_add_epi32(keyB, xs)), 16), n, half);
        } else {
            dg = db = dr;
        }
        const __m256i r = AddClamped(_mm256_and_si256(_mm256_srli_epi32(v, 16), byte), dr);
        const __m256i g = AddClamped(_mm256_and_si256(_mm256_srli_epi32(v, 8), byte), dg);
        const __m256i b = AddClamped(_mm256_and_si256(v, byte), db);
        const __m256i out = _mm256_or_si256(_mm256_or_si256(_mm256_and_si256(v, alpha), _mm256_slli_epi32(r, 16)),
                                            _mm256_or_si256(_mm256_slli_epi32(g, 8), b));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + i), _mm256_blendv_epi8(out, v, hidden));
    }
    return i;
}

} // namespace orlenza::detail

#else

namespace orlenza::detail {
int NoiseRowAvx2(TColor32*, int, int, const TNoiseRow&, int, bool) { return 0; }
} // namespace orlenza::detail

#endif
