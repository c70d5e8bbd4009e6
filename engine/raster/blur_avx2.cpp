// AVX2 form of the column box passes: sixteen columns as two vectors of
// 32-bit sums. The quotient comes from a float reciprocal, then is corrected
// by one step each way against the exact remainder, so it is the truncated
// quotient as in the portable form (blur.cpp), which is the reference.
#include "raster/blur_p.h"

#include <algorithm>
#include <vector>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define ORLENZA_AVX2 __attribute__((target("avx2")))

namespace orlenza::detail {

namespace {

struct TDivider {
    __m256 Inv;
    __m256i S, SLess1;
};

// floor(sum / s) for 0 <= sum < 2^31 whose quotient is below 2^22 and with
// (quotient + 1) * s < 2^31: the float estimate is then off by less than
// 0.75, so the truncated estimate is the quotient or one off, which the
// remainder sets right.
ORLENZA_AVX2 inline __m256i Divide(__m256i sum, const TDivider& d) {
    __m256i q = _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(sum), d.Inv));
    const __m256i r = _mm256_sub_epi32(sum, _mm256_mullo_epi32(q, d.S));
    q = _mm256_add_epi32(q, _mm256_cmpgt_epi32(_mm256_setzero_si256(), r)); // r < 0: one less
    return _mm256_sub_epi32(q, _mm256_cmpgt_epi32(r, d.SLess1));            // r >= s: one more
}

struct alignas(32) TStage {
    __m256i Sum[2], Q[2];
    int32_t* Ring;
    int Given, Pos, Row;
};

} // namespace

ORLENZA_AVX2 bool ColumnPassStripAvx2(const TColumnPasses& p, const int32_t* src, int32_t* dst, int x0) {
    constexpr int V = kColumnLanes;
    static_assert(V == 16);
    const int w = p.Width, h = p.Height, s = p.Size;
    // Levels below the limit keep every sum and every quotient estimate in
    // the ranges Divide needs.
    const int32_t limit = std::min<int32_t>(int32_t(1) << 22, int32_t((int64_t(1) << 30) / s));
    const TDivider div{_mm256_set1_ps(1.0f / float(s)), _mm256_set1_epi32(s), _mm256_set1_epi32(s - 1)};
    thread_local std::vector<int32_t> rings;
    rings.resize(size_t(p.Count) * size_t(s) * V);
    TStage st[kMaxColumnPasses];
    for (int k = 0; k < p.Count; ++k) {
        st[k].Sum[0] = st[k].Sum[1] = _mm256_setzero_si256();
        st[k].Q[0] = st[k].Q[1] = _mm256_setzero_si256();
        st[k].Ring = rings.data() + size_t(k) * size_t(s) * V;
        st[k].Given = st[k].Pos = 0;
        st[k].Row = p.Lo[k + 1];
    }
    const int lanes = std::min(V, w - x0);
    const int firstLane = x0 == 0 ? 0 : -1;
    const int lastLane = (w - 1 - x0 < V) ? w - 1 - x0 : -1;
    // Lanes to clear: above the first column, below the last.
    alignas(32) int32_t keepTop[V], keepBottom[V];
    for (int l = 0; l < V; ++l) {
        keepTop[l] = l == firstLane ? 0 : -1;
        keepBottom[l] = l == lastLane ? 0 : -1;
    }
    const __m256i top0 = _mm256_load_si256(reinterpret_cast<const __m256i*>(keepTop)),
                  top1 = _mm256_load_si256(reinterpret_cast<const __m256i*>(keepTop + 8)),
                  bottom0 = _mm256_load_si256(reinterpret_cast<const __m256i*>(keepBottom)),
                  bottom1 = _mm256_load_si256(reinterpret_cast<const __m256i*>(keepBottom + 8));
    const __m256i lim = _mm256_set1_epi32(limit - 1);
    __m256i seen = _mm256_setzero_si256(); // the largest level met, unsigned
    alignas(32) int32_t tmp[V];
    for (int r = p.Lo[0]; r < p.Hi[0]; ++r) {
        const int shift = r < 0 ? -1 : r >= h ? 1 : 0;
        const int64_t row = int64_t(r - shift * h) * w;
        const int c0 = x0 + shift;
        const int32_t* in;
        if (c0 >= 0 && c0 + V <= w) {
            in = src + row + c0;
        } else {
            for (int l = 0; l < V; ++l) {
                const int c = c0 + l;
                tmp[l] = (l < lanes && c >= 0 && c < w) ? src[row + c] : 0;
            }
            in = tmp;
        }
        __m256i cur0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
        __m256i cur1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 8));
        seen = _mm256_max_epu32(seen, _mm256_max_epu32(cur0, cur1));
        for (int k = 0; k < p.Count; ++k) {
            TStage& g = st[k];
            __m256i* old = reinterpret_cast<__m256i*>(g.Ring + size_t(g.Pos) * V);
            if (g.Given < s) {
                g.Sum[0] = _mm256_add_epi32(g.Sum[0], cur0);
                g.Sum[1] = _mm256_add_epi32(g.Sum[1], cur1);
                _mm256_storeu_si256(old, cur0);
                _mm256_storeu_si256(old + 1, cur1);
                g.Pos = ++g.Given == s ? 0 : g.Given;
                if (g.Given < s) break;
                g.Q[0] = Divide(g.Sum[0], div);
                g.Q[1] = Divide(g.Sum[1], div);
            } else {
                // The row given enters the window, the oldest leaves it;
                // where nothing changes the quotient stays.
                const __m256i d0 = _mm256_sub_epi32(cur0, _mm256_loadu_si256(old));
                const __m256i d1 = _mm256_sub_epi32(cur1, _mm256_loadu_si256(old + 1));
                if (!_mm256_testz_si256(d0, d0)) {
                    g.Sum[0] = _mm256_add_epi32(g.Sum[0], d0);
                    g.Q[0] = Divide(g.Sum[0], div);
                    _mm256_storeu_si256(old, cur0);
                }
                if (!_mm256_testz_si256(d1, d1)) {
                    g.Sum[1] = _mm256_add_epi32(g.Sum[1], d1);
                    g.Q[1] = Divide(g.Sum[1], div);
                    _mm256_storeu_si256(old + 1, cur1);
                }
                if (++g.Pos == s) g.Pos = 0;
            }
            const int out = g.Row++;
            cur0 = g.Q[0];
            cur1 = g.Q[1];
            if (out < 0) {
                cur0 = _mm256_and_si256(cur0, top0);
                cur1 = _mm256_and_si256(cur1, top1);
            } else if (out >= h) {
                cur0 = _mm256_and_si256(cur0, bottom0);
                cur1 = _mm256_and_si256(cur1, bottom1);
            }
            if (k + 1 == p.Count) {
                int32_t* d = dst + int64_t(out) * w + x0;
                if (lanes == V) {
                    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), cur0);
                    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 8), cur1);
                } else {
                    _mm256_store_si256(reinterpret_cast<__m256i*>(tmp), cur0);
                    _mm256_store_si256(reinterpret_cast<__m256i*>(tmp + 8), cur1);
                    for (int l = 0; l < lanes; ++l) d[l] = tmp[l];
                }
            }
        }
    }
    // A level out of range may have wrapped a sum: the portable form redoes
    // the strip (every value it wrote is written again).
    return _mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_max_epu32(seen, lim), lim)) == -1;
}

} // namespace orlenza::detail

#else

namespace orlenza::detail {
bool ColumnPassStripAvx2(const TColumnPasses&, const int32_t*, int32_t*, int) { return false; }
} // namespace orlenza::detail

#endif
