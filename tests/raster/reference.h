/*
 * Slow reference versions of the raster formulas, used as bit-exact oracles by the tests. The
 * helpers are channel access and packing, floor division, the merge and blend pixel rules, and a
 * box-blur pass with a transpose. The shadow and feather blurs chain those passes horizontally and
 * then vertically. Each pass runs over the whole row-major vector, so a window can cross row ends.
 * The vertical passes run on the transposed vector, which is then transposed back.
 */
#pragma once
// Slow, direct implementations of the raster formulas, written channel by
// channel and element by element from their definitions, against which
// the fast kernels are checked bit for bit.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "raster/bitmap32.h"

namespace orlenza::ref {

// Channel i sits in bits 8i to 8i+7, so Ch(0xAABBCCDD, 3) is 0xAA.
inline int Ch(TColor32 c, int i) { return int((c >> (8 * i)) & 255); } // 0 B, 1 G, 2 R, 3 A
inline TColor32 Pack(const int c[4]) {
    return TColor32(c[0]) | (TColor32(c[1]) << 8) | (TColor32(c[2]) << 16) | (TColor32(c[3]) << 24);
}
// Rounds the quotient toward minus infinity, where C++ division truncates toward zero:
// FloorDiv(-7, 2) starts at q = -3, and because the remainder is nonzero and the signs differ it
// returns -4.
inline int64_t FloorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// An opaque F under M 255 or 0 returns F or B outright, and a transparent F returns B. Otherwise
// the effective alpha a is fa * M / 255, truncated. When a is 255 or B is transparent, the result
// is F's colour carrying alpha a.
inline TColor32 MergePixel(TColor32 F, TColor32 B, int M) {
    int fa = Ch(F, 3), ba = Ch(B, 3);
    if (fa == 255) {
        if (M == 255) return F;
        if (M == 0) return B;
    }
    if (fa == 0) return B;
    int a = (fa * M) / 255;
    if (a == 255 || ba == 0) return (F & 0x00FFFFFFu) | (TColor32(a) << 24);
    int b = ba;
    // The result alpha is the union of both alphas: a = 128 and b = 128 give 256 - 16384 / 255 =
    // 256 - 64 = 192.
    int ra = a + b - (a * b) / 255;
    // ra is at least b, which is nonzero after the earlier return, so this division is defined. W
    // rescales the premultiplied sum by 1 / ra in 1/256 units.
    int W = 65536 / ra;
    int r[4];
    for (int i = 0; i < 3; ++i) {
        // P is the background channel weighted by its alpha. V moves P toward F's channel by a /
        // 256, floored. Only the low byte of the rescaled value is kept.
        int P = (Ch(B, i) * b) / 256;
        int64_t V = P + FloorDiv(int64_t(Ch(F, i) - P) * a, 256);
        r[i] = int(((V * W) / 256) & 255);
    }
    r[3] = ra;
    return Pack(r);
}

// B + (F - B) * a / 256, rounded half up; a from F.A and the master alpha.
inline TColor32 BlendPixel(TColor32 F, TColor32 B, int M) {
    // Rounds F.A * M / 255 to nearest: F.A = 200 and M = 200 give 40127 / 255 = 157.
    int a = (Ch(F, 3) * M + 127) / 255;
    if (a == 0) return B;
    if (a == 255) return F;
    int r[4];
    // Adding 128 before the floored division by 256 rounds half up for negative differences too.
    // Alpha is blended by the same rule as the colours.
    for (int i = 0; i < 4; ++i) r[i] = int(Ch(B, i) + FloorDiv(int64_t(Ch(F, i) - Ch(B, i)) * a + 128, 256));
    return Pack(r);
}

// Output i is the sum of the size inputs ending at i + lead, divided by size. Positions outside
// the vector add nothing but still count in the divisor. Input shorter than size, or a size below
// 1, is returned unchanged.
inline std::vector<int32_t> BoxBlurPass(const std::vector<int32_t>& s, int lead, int size) {
    int64_t n = int64_t(s.size());
    if (n < size || size < 1) return s;
    std::vector<int32_t> d(s.size());
    for (int64_t i = 0; i < n; ++i) {
        int64_t sum = 0;
        for (int64_t k = i + lead - size + 1; k <= i + lead; ++k)
            if (k >= 0 && k < n) sum += s[size_t(k)];
        d[size_t(i)] = int32_t(sum / size); // C++ division truncates toward zero
    }
    return d;
}

inline std::vector<int32_t> Transpose(const std::vector<int32_t>& s, int w, int h) {
    std::vector<int32_t> d(s.size());
    for (int i = 0; i < h; ++i)
        for (int j = 0; j < w; ++j) d[size_t(j) * h + i] = s[size_t(i) * w + j];
    return d;
}

inline std::vector<int32_t> Linear(const TBitmap32& b) {
    return std::vector<int32_t>(reinterpret_cast<const int32_t*>(b.Bits()),
                                reinterpret_cast<const int32_t*>(b.Bits()) + b.PixelCount());
}

// The documented steps of the shadow blur, written out.
inline std::vector<int32_t> ShadowBlur(std::vector<int32_t> v, int w, int h, double radius) {
    // S is the radius rounded in the current rounding mode. A size of 2 is widened to 3.
    int S = int(std::nearbyint(radius));
    if (S < 2) return v;
    if (S == 2) S = 3;
    // For odd S both leads are S / 2. For even S the second pass leads by one less: S = 4 gives
    // windows i-1..i+2 and then i-2..i+1, which together are symmetric.
    int L1 = S / 2, L2 = S % 2 ? L1 : L1 - 1;
    std::vector<int32_t> t(v.size(), 0);
    for (int k = 0; k < 2; ++k) {
        if (int64_t(v.size()) >= S) t = BoxBlurPass(v, L1, S);
        if (int64_t(t.size()) >= S) v = BoxBlurPass(t, L2, S);
    }
    // The vertical passes run along the transposed w x h data with the leads in reverse order, L2
    // and then L1.
    t = Transpose(v, w, h);
    for (int k = 0; k < 2; ++k) {
        if (int64_t(t.size()) >= S) v = BoxBlurPass(t, L2, S);
        if (int64_t(v.size()) >= S) t = BoxBlurPass(v, L1, S);
    }
    return Transpose(t, h, w);
}

// An even S is bumped to the next odd size, so each direction uses one pass centred by lead S / 2.
inline std::vector<int32_t> FeatherBlur(std::vector<int32_t> v, int w, int h, double radius) {
    int S = int(std::nearbyint(radius));
    if (S < 2) return v;
    if (S % 2 == 0) ++S;
    int L = S / 2;
    std::vector<int32_t> t(v.size(), 0);
    if (int64_t(v.size()) >= S) t = BoxBlurPass(v, L, S);
    v = Transpose(t, w, h);
    if (int64_t(v.size()) >= S) t = BoxBlurPass(v, L, S);
    return Transpose(t, h, w);
}

} // namespace orlenza::ref
