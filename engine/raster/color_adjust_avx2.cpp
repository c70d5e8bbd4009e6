// AVX2 forms of the colour kernels, eight pixels at a time. They perform the
// portable forms' float operations in the same order (no fused multiply-add),
// so the results are the same bits; color_adjust.cpp is the reference.
#include "raster/color_adjust_p.h"

#include <algorithm>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
// The target attribute lets these functions use AVX2 instructions while the rest of the build does
// not assume them, which is why each must only run when HaveAvx2().
#define ORLENZA_AVX2 __attribute__((target("avx2")))

namespace orlenza::detail {

namespace {

ORLENZA_AVX2 inline __m256i Visible(__m256i v) {
    // Lanes whose alpha is not 0 (all ones), the others 0.
    __m256i a = _mm256_srli_epi32(v, 24);
    // A lane whose alpha is 0 compares equal to zero and gives all ones; the XOR with all ones
    // flips that, so visible lanes end up all ones.
    return _mm256_xor_si256(_mm256_cmpeq_epi32(a, _mm256_setzero_si256()), _mm256_set1_epi32(-1));
}

ORLENZA_AVX2 inline __m256 Blend(__m256 no, __m256 yes, __m256 mask) { return _mm256_blendv_ps(no, yes, mask); }

ORLENZA_AVX2 inline __m256 HueToChannel(__m256 p, __m256 q, __m256 d6, __m256 t) {
    const __m256 sixth = _mm256_set1_ps(1.0f / 6.0f), half = _mm256_set1_ps(0.5f),
                 twoThirds = _mm256_set1_ps(2.0f / 3.0f);
    // Evaluated from the last case to the first, so that the first that
    // applies wins as in the portable form.
    __m256 rising = _mm256_add_ps(p, _mm256_mul_ps(d6, t));
    __m256 falling = _mm256_add_ps(p, _mm256_mul_ps(d6, _mm256_sub_ps(twoThirds, t)));
    __m256 v = p;
    // For t = 0.1 all three compares hold and the last blend leaves rising; for t = 0.4 only the
    // first two hold and q wins; for t = 0.9 none holds and p stays.
    v = Blend(v, falling, _mm256_cmp_ps(t, twoThirds, _CMP_LT_OQ));
    v = Blend(v, q, _mm256_cmp_ps(t, half, _CMP_LT_OQ));
    v = Blend(v, rising, _mm256_cmp_ps(t, sixth, _CMP_LT_OQ));
    return v;
}

ORLENZA_AVX2 inline __m256i ToByte(__m256 v) {
    // The conversion rounds in the current rounding mode, as nearbyint does, halves to even by
    // default; a NaN converts to the integer minimum, which the clamp turns into 0, as the
    // portable test !(r > 0) does.
    __m256i r = _mm256_cvtps_epi32(_mm256_mul_ps(v, _mm256_set1_ps(255.0f)));
    return _mm256_min_epi32(_mm256_max_epi32(r, _mm256_setzero_si256()), _mm256_set1_epi32(255));
}

} // namespace

ORLENZA_AVX2 int HslAdjustRowAvx2(TColor32* px, int count, const THslShift& s) {
    const __m256 inv255 = _mm256_set1_ps(1.0f / 255.0f), zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f),
                 two = _mm256_set1_ps(2.0f), half = _mm256_set1_ps(0.5f), six = _mm256_set1_ps(6.0f),
                 sixth = _mm256_set1_ps(1.0f / 6.0f), third = _mm256_set1_ps(1.0f / 3.0f);
    const __m256 hue = _mm256_set1_ps(s.Hue), satShift = _mm256_set1_ps(s.Saturation),
                 lumShift = _mm256_set1_ps(s.Lightness);
    const __m256i byteMask = _mm256_set1_epi32(255), alphaMask = _mm256_set1_epi32(int(0xFF000000u));
    int x = 0;
    for (; x + 8 <= count; x += 8) {
        __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(px + x));
        __m256i visible = Visible(v);
        // A block with no visible pixel is skipped and stays as it is.
        if (_mm256_testz_si256(visible, visible)) continue;
        __m256 r = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(v, 16), byteMask)), inv255);
        __m256 g = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(v, 8), byteMask)), inv255);
        __m256 b = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_and_si256(v, byteMask)), inv255);
        __m256 mx = _mm256_max_ps(_mm256_max_ps(r, g), b);
        __m256 mn = _mm256_min_ps(_mm256_min_ps(r, g), b);
        __m256 l = _mm256_mul_ps(_mm256_add_ps(mx, mn), half);
        __m256 d = _mm256_sub_ps(mx, mn);
        __m256 chroma = _mm256_cmp_ps(d, zero, _CMP_NEQ_UQ);
        __m256 den = Blend(_mm256_add_ps(mx, mn), _mm256_sub_ps(_mm256_sub_ps(two, mx), mn),
                           _mm256_cmp_ps(l, half, _CMP_GT_OQ));
        // Grey lanes have d = 0, and a black one even divides 0 by 0; the chroma mask replaces
        // whatever comes out with 0, as the portable form skips the division.
        __m256 sat = Blend(zero, _mm256_div_ps(d, den), chroma);
        __m256 isR = _mm256_cmp_ps(mx, r, _CMP_EQ_OQ), isG = _mm256_cmp_ps(mx, g, _CMP_EQ_OQ);
        // isR is applied last, so a lane where red and green tie as maximum takes the red case,
        // matching the order of the portable if-chain.
        __m256 num = Blend(Blend(_mm256_sub_ps(r, g), _mm256_sub_ps(b, r), isG), _mm256_sub_ps(g, b), isR);
        // Gives 6 where g < b, else 0.
        __m256 offR = _mm256_and_ps(_mm256_cmp_ps(g, b, _CMP_LT_OQ), six);
        __m256 off = Blend(Blend(_mm256_set1_ps(4.0f), two, isG), offR, isR);
        __m256 h = Blend(zero, _mm256_mul_ps(_mm256_add_ps(_mm256_div_ps(num, d), off), sixth), chroma);

        h = _mm256_add_ps(h, hue);
        // Only sums above 1 are reduced: 0.9 + 0.3 gives about 0.2, while exactly 1 is kept.
        h = Blend(h, _mm256_sub_ps(h, one), _mm256_cmp_ps(h, one, _CMP_GT_OQ));
        sat = _mm256_min_ps(_mm256_max_ps(_mm256_add_ps(sat, satShift), zero), one);
        __m256 li = _mm256_min_ps(_mm256_max_ps(_mm256_add_ps(l, lumShift), zero), one);

        // The second argument, li * (1 + sat), is taken where li < 0.5, as in the portable form.
        __m256 q = Blend(_mm256_sub_ps(_mm256_add_ps(li, sat), _mm256_mul_ps(li, sat)),
                         _mm256_mul_ps(li, _mm256_add_ps(one, sat)), _mm256_cmp_ps(li, half, _CMP_LT_OQ));
        __m256 p = _mm256_sub_ps(_mm256_mul_ps(two, li), q);
        __m256 d6 = _mm256_mul_ps(_mm256_sub_ps(q, p), six);
        __m256 tr = _mm256_add_ps(h, third);
        tr = Blend(tr, _mm256_sub_ps(tr, one), _mm256_cmp_ps(tr, one, _CMP_GT_OQ));
        __m256 tb = _mm256_sub_ps(h, third);
        tb = Blend(tb, _mm256_add_ps(tb, one), _mm256_cmp_ps(tb, zero, _CMP_LT_OQ));

        __m256i out = _mm256_or_si256(
            _mm256_or_si256(_mm256_and_si256(v, alphaMask), _mm256_slli_epi32(ToByte(HueToChannel(p, q, d6, tr)), 16)),
            _mm256_or_si256(_mm256_slli_epi32(ToByte(HueToChannel(p, q, d6, h)), 8), ToByte(HueToChannel(p, q, d6, tb))));
        // Transparent lanes keep their original bits; the mask's bytes are all ones or all zeros
        // per lane.
        out = _mm256_blendv_epi8(v, out, visible);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(px + x), out);
    }
    // x is count rounded down to a multiple of 8: for 21 pixels 16 are done here and the caller
    // finishes the last 5.
    return x;
}

ORLENZA_AVX2 int SepiaRowAvx2(TColor32* px, int count, int depth) {
    const int d = std::clamp(depth, 0, 255);
    const __m256i byteMask = _mm256_set1_epi32(255), alphaMask = _mm256_set1_epi32(int(0xFF000000u));
    const __m256i kr = _mm256_set1_epi32(61), kg = _mm256_set1_epi32(174), kb = _mm256_set1_epi32(21);
    const __m256i d1 = _mm256_set1_epi32(d), d2 = _mm256_set1_epi32(2 * d), max = _mm256_set1_epi32(255);
    int x = 0;
    for (; x + 8 <= count; x += 8) {
        __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(px + x));
        // Products below 2^16 in 32-bit lanes whose high halves are 0.
        __m256i c = _mm256_add_epi32(
            _mm256_add_epi32(_mm256_mullo_epi16(_mm256_and_si256(_mm256_srli_epi32(v, 16), byteMask), kr),
                             _mm256_mullo_epi16(_mm256_and_si256(_mm256_srli_epi32(v, 8), byteMask), kg)),
            _mm256_mullo_epi16(_mm256_and_si256(v, byteMask), kb));
        // The weights sum to 256, so the shifted sum is at most 255 * 256 >> 8 = 255.
        c = _mm256_srli_epi32(c, 8);
        // Before the min, red can reach 255 + 510, which fits the 32-bit lane easily.
        __m256i red = _mm256_min_epi32(_mm256_add_epi32(c, d2), max);
        __m256i green = _mm256_min_epi32(_mm256_add_epi32(c, d1), max);
        __m256i out = _mm256_or_si256(_mm256_or_si256(_mm256_and_si256(v, alphaMask), _mm256_slli_epi32(red, 16)),
                                      _mm256_or_si256(_mm256_slli_epi32(green, 8), c));
        // Transparent lanes are written back unchanged.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(px + x), _mm256_blendv_epi8(v, out, Visible(v)));
    }
    return x;
}

} // namespace orlenza::detail

#else

namespace orlenza::detail {
// Without x86-64 GCC these report 0 pixels done, so the callers hand the whole span to the
// portable form; HaveAvx2 is false on such builds as well.
int HslAdjustRowAvx2(TColor32*, int, const THslShift&) { return 0; }
int SepiaRowAvx2(TColor32*, int, int) { return 0; }
} // namespace orlenza::detail

#endif
