// AVX2 form of the colour grid's lookup: eight pixels at a time, the four
// nodes of each pixel's tetrahedron gathered, the same integer weights and
// the same float rounding as the portable form (color_grid.cpp).
#include "raster/color_grid.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
// Only the functions marked with this are compiled for AVX2, so the program needs no global AVX2
// flag; a CPU without AVX2 must never reach ColorGridRowAvx2.
#define ORLENZA_AVX2 __attribute__((target("avx2")))

namespace orlenza::detail {

namespace {
constexpr int kN = TColorGrid::kNodes;

// Splits a channel value 0..255 into cell i and offset f within it: v = 13 gives i = 2 (2665 >>
// 10) and, with a step of 5, f = 3. The clamp to kN - 2 keeps i + 1 a node, so the top value lands
// in the last cell with f equal to a full step.
ORLENZA_AVX2 inline void Cell(__m256i v, __m256i& i, __m256i& f) {
    // v div 5 for v < 256 as (v * 205) >> 10; the last value joins the last cell.
    i = _mm256_min_epi32(_mm256_srli_epi32(_mm256_mullo_epi32(v, _mm256_set1_epi32(205)), 10),
                         _mm256_set1_epi32(kN - 2));
    f = _mm256_sub_epi32(v, _mm256_mullo_epi32(i, _mm256_set1_epi32(TColorGrid::kStep)));
}

// Weighted sum of the 10-bit field at shift in the four nodes. The weights add up to kStep, so the
// sum is at most kStep * 1023, which the scale maps onto 0..255 before the float conversion rounds
// it (to nearest under the default rounding mode).
ORLENZA_AVX2 inline __m256i Channel(__m256i n0, __m256i n1, __m256i n2, __m256i n3, __m256i w0, __m256i w1,
                                    __m256i w2, __m256i w3, int shift) {
    const __m256i m = _mm256_set1_epi32(1023);
    __m256i s = _mm256_mullo_epi32(_mm256_and_si256(_mm256_srli_epi32(n0, shift), m), w0);
    s = _mm256_add_epi32(s, _mm256_mullo_epi32(_mm256_and_si256(_mm256_srli_epi32(n1, shift), m), w1));
    s = _mm256_add_epi32(s, _mm256_mullo_epi32(_mm256_and_si256(_mm256_srli_epi32(n2, shift), m), w2));
    s = _mm256_add_epi32(s, _mm256_mullo_epi32(_mm256_and_si256(_mm256_srli_epi32(n3, shift), m), w3));
    return _mm256_cvtps_epi32(
        _mm256_mul_ps(_mm256_cvtepi32_ps(s), _mm256_set1_ps(255.0f / float(TColorGrid::kStep * 1023))));
}
} // namespace

// Handles whole groups of eight pixels and returns how many it did (count rounded down to a
// multiple of 8); the caller does the rest. Nodes are indexed red-major: red stride kN * kN, green
// kN, blue 1.
ORLENZA_AVX2 int ColorGridRowAvx2(const uint32_t* nodes, TColor32* px, int count) {
    const __m256i byteMask = _mm256_set1_epi32(255), alphaMask = _mm256_set1_epi32(int(0xFF000000u));
    const __m256i sR = _mm256_set1_epi32(kN * kN), sG = _mm256_set1_epi32(kN), sB = _mm256_set1_epi32(1);
    const __m256i far = _mm256_set1_epi32(kN * kN + kN + 1), step = _mm256_set1_epi32(TColorGrid::kStep);
    const int* base32 = reinterpret_cast<const int*>(nodes);
    int x = 0;
    for (; x + 8 <= count; x += 8) {
        __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(px + x));
        __m256i visible = _mm256_xor_si256(_mm256_cmpeq_epi32(_mm256_srli_epi32(v, 24), _mm256_setzero_si256()),
                                           _mm256_set1_epi32(-1));
        if (_mm256_testz_si256(visible, visible)) continue;
        __m256i ir, fr, ig, fg, ib, fb;
        Cell(_mm256_and_si256(_mm256_srli_epi32(v, 16), byteMask), ir, fr);
        Cell(_mm256_and_si256(_mm256_srli_epi32(v, 8), byteMask), ig, fg);
        Cell(_mm256_and_si256(v, byteMask), ib, fb);
        __m256i base = _mm256_add_epi32(_mm256_add_epi32(_mm256_mullo_epi32(ir, sR), _mm256_mullo_epi32(ig, sG)), ib);
        // a >= b as "not b > a".
        __m256i rg = _mm256_andnot_si256(_mm256_cmpgt_epi32(fg, fr), _mm256_set1_epi32(-1));
        __m256i gb = _mm256_andnot_si256(_mm256_cmpgt_epi32(fb, fg), _mm256_set1_epi32(-1));
        __m256i rb = _mm256_andnot_si256(_mm256_cmpgt_epi32(fb, fr), _mm256_set1_epi32(-1));
        // The axis with the largest offset gives the second node (red wins ties, then green). The
        // axis with the smallest offset (blue wins ties, then green) is stepped back from the far
        // corner for the third node.
        __m256i rMax = _mm256_and_si256(rg, rb), gMax = _mm256_andnot_si256(rg, gb);
        __m256i a1 = _mm256_blendv_epi8(_mm256_blendv_epi8(sB, sG, gMax), sR, rMax);
        __m256i bMin = _mm256_and_si256(gb, rb), gMin = _mm256_andnot_si256(gb, rg);
        __m256i low = _mm256_blendv_epi8(_mm256_blendv_epi8(sR, sG, gMin), sB, bMin);
        __m256i hi = _mm256_max_epi32(fr, _mm256_max_epi32(fg, fb));
        __m256i lo = _mm256_min_epi32(fr, _mm256_min_epi32(fg, fb));
        __m256i mid = _mm256_sub_epi32(_mm256_sub_epi32(_mm256_add_epi32(_mm256_add_epi32(fr, fg), fb), hi), lo);
        // The weights add up to the step: offsets r 4, g 1, b 2 with a step of 5 give 1, 2, 1 and
        // 1 for base, base + red, far - green and far.
        __m256i w0 = _mm256_sub_epi32(step, hi), w1 = _mm256_sub_epi32(hi, mid), w2 = _mm256_sub_epi32(mid, lo);
        __m256i n0 = _mm256_i32gather_epi32(base32, base, 4);
        __m256i n1 = _mm256_i32gather_epi32(base32, _mm256_add_epi32(base, a1), 4);
        __m256i n2 = _mm256_i32gather_epi32(base32, _mm256_sub_epi32(_mm256_add_epi32(base, far), low), 4);
        __m256i n3 = _mm256_i32gather_epi32(base32, _mm256_add_epi32(base, far), 4);
        __m256i red = Channel(n0, n1, n2, n3, w0, w1, w2, lo, 20);
        __m256i green = Channel(n0, n1, n2, n3, w0, w1, w2, lo, 10);
        __m256i blue = Channel(n0, n1, n2, n3, w0, w1, w2, lo, 0);
        __m256i out = _mm256_or_si256(_mm256_or_si256(_mm256_and_si256(v, alphaMask), _mm256_slli_epi32(red, 16)),
                                      _mm256_or_si256(_mm256_slli_epi32(green, 8), blue));
        // Pixels with alpha 0 keep their loaded value; the rest keep their alpha.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(px + x), _mm256_blendv_epi8(v, out, visible));
    }
    return x;
}

} // namespace orlenza::detail

#else

namespace orlenza::detail {
// Without AVX2 in this build no pixel is handled, so the caller converts the whole row.
int ColorGridRowAvx2(const uint32_t*, TColor32*, int) { return 0; }
} // namespace orlenza::detail

#endif
