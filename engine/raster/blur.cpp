#include "raster/blur.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/numbers.h"
#include "raster/bitmaputils.h"
#include "raster/blur_p.h"
#include "raster/color_adjust_p.h"
#include "raster/scratch.h"
#include "raster/workerpool.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orlenza {

TExactDivider::TExactDivider(uint32_t d) {
    // m = ceil(2^k / d) with k = max(60 + ceil(log2 d), 64): exact for
    // numerators below 2^60 since m * d - 2^k < d <= 2^(k - 60).
    if (d == 0) d = 1;
    FOne = d == 1;
    int s = 0;
    while ((uint64_t(1) << s) < d) ++s;
    int k = std::max(60 + s, 64);
    FShift = k - 64;
    unsigned __int128 p = (unsigned __int128)1 << k;
    FMagic = FOne ? 0 : uint64_t((p + d - 1) / d);
}

namespace {

// One box pass producing out[oLo .. oHi) (indices into the whole sequence of
// n values) from in, which holds the values of [inLo, inHi); values outside
// 0 .. n - 1 count as 0 and every other value a window needs lies in
// [inLo, inHi).
void BoxStage(const int32_t* in, int64_t inLo, int32_t* out, int64_t oLo, int64_t oHi, int64_t n, int64_t lead,
              int64_t size, const TExactDivider& div) {
    if (oHi <= oLo) return;
    auto val = [&](int64_t k) -> int64_t { return (k >= 0 && k < n) ? in[k - inLo] : 0; };
    int64_t sum = 0;
    for (int64_t k = std::max<int64_t>(oLo + lead - size + 1, 0); k <= std::min<int64_t>(oLo + lead, n - 1); ++k)
        sum += in[k - inLo];
    out[0] = int32_t(div.Div(sum));
    // Moving from i - 1 to i adds value i + lead and drops value i + lead - size.
    int64_t fastB = std::max(oLo + 1, size - lead), fastE = std::min(oHi, n - lead);
    int64_t i = oLo + 1;
    for (; i < oHi && i < fastB; ++i) {
        sum += val(i + lead) - val(i + lead - size);
        out[i - oLo] = int32_t(div.Div(sum));
    }
    const TExactDivider d = div; // locals: the stores below cannot alias them
    const int32_t* add = in - inLo + lead;
    // Where the value that enters the window equals the one that leaves it,
    // the sum and so the output stay as they are: runs of such places (the
    // inside of a silhouette, empty margins) are filled without dividing.
    int32_t q = out[i - 1 - oLo];
    while (i < fastE) {
#if defined(__SSE2__)
        if (i + 4 <= fastE) {
            __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(add + i));
            __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(add + i - size));
            if (_mm_movemask_epi8(_mm_cmpeq_epi32(a, b)) == 0xFFFF) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + (i - oLo)), _mm_set1_epi32(q));
                i += 4;
                continue;
            }
        }
#endif
        int64_t change = int64_t(add[i]) - add[i - size];
        if (change != 0) {
            sum += change;
            q = int32_t(d.Div(sum));
        }
        out[i - oLo] = q;
        ++i;
    }
    for (; i < oHi; ++i) {
        sum += val(i + lead) - val(i + lead - size);
        out[i - oLo] = int32_t(div.Div(sum));
    }
}

// `count` box passes of one size with the given leads, one after the other,
// from src into dst (n values each, not overlapping). The sequence is cut
// into chunks that run on the worker pool; each chunk computes the earlier
// passes over the slightly wider ranges its later passes need, in buffers
// that stay in cache, so the array is read and written once for all passes.
void MultiBoxPass(const int32_t* src, int32_t* dst, int64_t n, const int* leads, int count, int size) {
    TExactDivider div{uint32_t(size)};
    int64_t margin = 0;
    for (int k = 0; k < count; ++k) margin += size + std::abs(leads[k]);
    int64_t chunk = std::max<int64_t>(int64_t(1) << 15, margin * 8);
    ParallelChunks(n, chunk, [&](int64_t b, int64_t e) {
        thread_local std::vector<int32_t> bufA, bufB;
        int64_t lo[8], hi[8];
        lo[count] = b;
        hi[count] = e;
        for (int k = count; k >= 1; --k) {
            lo[k - 1] = std::clamp<int64_t>(lo[k] + leads[k - 1] - size + 1, 0, n);
            hi[k - 1] = std::clamp<int64_t>(hi[k] + leads[k - 1], 0, n);
            if (hi[k - 1] < lo[k - 1]) hi[k - 1] = lo[k - 1];
        }
        const int32_t* in = src + lo[0];
        for (int k = 1; k <= count; ++k) {
            int32_t* out;
            if (k == count) {
                out = dst + b;
            } else {
                std::vector<int32_t>& buf = (k % 2) ? bufA : bufB;
                if (buf.size() < size_t(hi[k] - lo[k])) buf.resize(size_t(hi[k] - lo[k]));
                out = buf.data();
            }
            BoxStage(in, lo[k - 1], out, lo[k], hi[k], n, leads[k - 1], size, div);
            in = out;
        }
    });
}

// A temporary of the bitmap's pixel count from the scratch cache.
struct TLevelTemp {
    TScratchBlock Block;
    explicit TLevelTemp(int64_t n) : Block(size_t(std::max<int64_t>(n, 1)) * 4) {}
    int32_t* Bits() const { return Block.As<int32_t>(); }
};

inline int32_t* LevelBits(TBitmap32* b) { return reinterpret_cast<int32_t*>(b->Bits()); }

} // namespace

namespace detail {

bool TColumnPasses::Plan(int w, int h, const int* leads, int count, int size) {
    if (w <= 0 || h <= 0 || size < 1 || count < 1 || count > kMaxColumnPasses) return false;
    if (int64_t(w) * h < size) return false;
    Width = w;
    Height = h;
    Size = size;
    Count = count;
    int64_t lo = 0, hi = h;
    Lo[count] = 0;
    Hi[count] = h;
    for (int k = count; k >= 1; --k) {
        Leads[k - 1] = leads[k - 1];
        lo += int64_t(leads[k - 1]) - size + 1;
        hi += leads[k - 1];
        if (lo < -int64_t(h) || hi > 2 * int64_t(h) || hi - lo < size) return false;
        Lo[k - 1] = int(lo);
        Hi[k - 1] = int(hi);
    }
    return true;
}

void ColumnPassStrip(const TColumnPasses& p, const int32_t* src, int32_t* dst, int x0, int lanes) {
    constexpr int V = kColumnLanes;
    const int w = p.Width, h = p.Height, s = p.Size;
    const TExactDivider div{uint32_t(s)};
    struct TStage {
        int32_t* Ring; // the last s rows given, V values each
        int64_t Sum[V];
        int32_t Q[V], Out[V];
        int Given, Pos, Row; // rows given so far; the ring's oldest row; the next row put out
    };
    thread_local std::vector<int32_t> rings;
    rings.resize(size_t(p.Count) * size_t(s) * V);
    TStage st[kMaxColumnPasses];
    for (int k = 0; k < p.Count; ++k) st[k] = TStage{rings.data() + size_t(k) * size_t(s) * V, {}, {}, {}, 0, 0, p.Lo[k + 1]};
    // The lanes that are the first and the last column: outside the array
    // (above the first column, below the last) every pass sees zeros.
    const int firstLane = x0 == 0 ? 0 : -1;
    const int lastLane = (w - 1 - x0 < lanes) ? w - 1 - x0 : -1;
    int32_t in[V];
    for (int r = p.Lo[0]; r < p.Hi[0]; ++r) {
        const int shift = r < 0 ? -1 : r >= h ? 1 : 0;
        const int64_t row = int64_t(r - shift * h) * w;
        for (int l = 0; l < V; ++l) {
            const int c = x0 + l + shift;
            in[l] = (l < lanes && c >= 0 && c < w) ? src[row + c] : 0;
        }
        const int32_t* cur = in;
        for (int k = 0; k < p.Count; ++k) {
            TStage& g = st[k];
            int32_t* old = g.Ring + size_t(g.Pos) * V;
            if (g.Given < s) {
                for (int l = 0; l < V; ++l) g.Sum[l] += cur[l];
                for (int l = 0; l < V; ++l) old[l] = cur[l];
                g.Pos = ++g.Given == s ? 0 : g.Given;
                if (g.Given < s) break;
                for (int l = 0; l < V; ++l) g.Q[l] = int32_t(div.Div(g.Sum[l]));
            } else {
                // The row given enters the window, the oldest leaves it.
                for (int l = 0; l < V; ++l) {
                    if (cur[l] == old[l]) continue;
                    g.Sum[l] += int64_t(cur[l]) - old[l];
                    g.Q[l] = int32_t(div.Div(g.Sum[l]));
                    old[l] = cur[l];
                }
                if (++g.Pos == s) g.Pos = 0;
            }
            const int out = g.Row++;
            cur = g.Q;
            const int clear = out < 0 ? firstLane : out >= h ? lastLane : -1;
            if (clear >= 0) {
                // The quotient stays the running one; the pass hands on a copy.
                std::copy(g.Q, g.Q + V, g.Out);
                g.Out[clear] = 0;
                cur = g.Out;
            }
            if (k + 1 == p.Count) {
                int32_t* d = dst + int64_t(out) * w + x0;
                for (int l = 0; l < lanes; ++l) d[l] = cur[l];
            }
        }
    }
}

void ColumnPasses(const TColumnPasses& p, const int32_t* src, int32_t* dst, bool vector) {
    const int strips = (p.Width + kColumnLanes - 1) / kColumnLanes;
    vector = vector && HaveAvx2();
    ParallelRows(0, strips, [&](int i) {
        const int x0 = i * kColumnLanes, lanes = std::min(kColumnLanes, p.Width - x0);
        if (vector && ColumnPassStripAvx2(p, src, dst, x0)) return;
        ColumnPassStrip(p, src, dst, x0, lanes);
    });
}

} // namespace detail

void BoxBlurPass(const TBitmap32* src, TBitmap32* dst, int lead, int size) {
    if (!src || !dst || size < 1) return;
    int64_t n = src->PixelCount();
    if (dst->PixelCount() != n || n < size) return;
    if (src == dst) {
        TLevelTemp t(n);
        std::memcpy(t.Bits(), src->Bits(), size_t(n) * 4);
        MultiBoxPass(t.Bits(), LevelBits(dst), n, &lead, 1, size);
    } else {
        MultiBoxPass(reinterpret_cast<const int32_t*>(src->Bits()), LevelBits(dst), n, &lead, 1, size);
    }
    dst->Changed();
}

void ShadowBlurLevels(int32_t* b, int w, int h, double radius) {
    if (!b || w <= 0 || h <= 0) return;
    int s = RoundInt(radius);
    if (s < 2) return;
    if (s == 2) s = 3;
    int l1 = s / 2;
    int l2 = (s & 1) ? l1 : l1 - 1;
    int64_t n = int64_t(w) * h;
    // Fewer values than the box: every pass leaves its target alone and the
    // two transpositions cancel out.
    if (n < s) return;
    TLevelTemp t(n);
    const int rowLeads[4] = {l1, l2, l1, l2};
    const int colLeads[4] = {l2, l1, l2, l1};
    MultiBoxPass(b, t.Bits(), n, rowLeads, 4, s);
    detail::TColumnPasses plan;
    if (plan.Plan(w, h, colLeads, 4, s)) {
        detail::ColumnPasses(plan, t.Bits(), b, true);
        return;
    }
    TransposeLinear(reinterpret_cast<const uint32_t*>(t.Bits()), reinterpret_cast<uint32_t*>(b), w, h);
    MultiBoxPass(b, t.Bits(), n, colLeads, 4, s);
    TransposeLinear(reinterpret_cast<const uint32_t*>(t.Bits()), reinterpret_cast<uint32_t*>(b), h, w);
}

void ShadowBlur(TBitmap32* bitmap, double radius) {
    if (!bitmap) return;
    ShadowBlurLevels(LevelBits(bitmap), bitmap->Width(), bitmap->Height(), radius);
    bitmap->Changed();
}

void FeatherBlurLevels(int32_t* b, int w, int h, double radius) {
    if (!b || w <= 0 || h <= 0) return;
    int s = RoundInt(radius);
    if (s < 2) return;
    if ((s & 1) == 0) s += 1;
    int l = s / 2;
    int64_t n = int64_t(w) * h;
    if (n < s) {
        // The passes leave the cleared temporary as it is, and it is what
        // the transpositions bring back.
        std::memset(b, 0, size_t(n) * 4);
        return;
    }
    TLevelTemp t(n);
    MultiBoxPass(b, t.Bits(), n, &l, 1, s);
    TransposeLinear(reinterpret_cast<const uint32_t*>(t.Bits()), reinterpret_cast<uint32_t*>(b), w, h);
    MultiBoxPass(b, t.Bits(), n, &l, 1, s);
    TransposeLinear(reinterpret_cast<const uint32_t*>(t.Bits()), reinterpret_cast<uint32_t*>(b), h, w);
}

void FeatherBlur(TBitmap32* bitmap, double radius) {
    if (!bitmap) return;
    FeatherBlurLevels(LevelBits(bitmap), bitmap->Width(), bitmap->Height(), radius);
    bitmap->Changed();
}

} // namespace orlenza
