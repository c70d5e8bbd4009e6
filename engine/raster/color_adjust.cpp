// The portable colour kernels, which are also the reference of the vector
// forms: the AVX2 code performs the same float operations in the same order,
// so both give the same bits.
#include "raster/color_adjust.h"

#include <algorithm>
#include <cmath>

#include "raster/color_adjust_p.h"

namespace orlenza {

namespace detail {

namespace {
constexpr float kInv255 = 1.0f / 255.0f;
constexpr float kThird = 1.0f / 3.0f;
constexpr float kSixth = 1.0f / 6.0f;
constexpr float kTwoThirds = 2.0f / 3.0f;

// One channel of the way back from hue, saturation and lightness; t is in
// [0, 1] here (the callers wrap it).
inline float HueToChannel(float p, float q, float d6, float t) {
    if (t < kSixth) return p + d6 * t;
    if (t < 0.5f) return q;
    if (t < kTwoThirds) return p + d6 * (kTwoThirds - t);
    return p;
}

inline uint32_t ToByte(float v) {
    float r = std::nearbyint(v * 255.0f); // halves to even, as the vector conversion
    if (!(r > 0.0f)) return 0;
    if (r > 255.0f) return 255;
    return uint32_t(r);
}
} // namespace

TColor32 HslAdjustPixel(TColor32 c, const THslShift& s) {
    const float r = float((c >> 16) & 255) * kInv255;
    const float g = float((c >> 8) & 255) * kInv255;
    const float b = float(c & 255) * kInv255;
    const float mx = std::max(std::max(r, g), b);
    const float mn = std::min(std::min(r, g), b);
    const float l = (mx + mn) * 0.5f;
    const float d = mx - mn;
    float h = 0, sat = 0;
    if (d != 0.0f) {
        const float den = l > 0.5f ? (2.0f - mx) - mn : mx + mn;
        sat = d / den;
        float num, off;
        if (mx == r) {
            num = g - b;
            off = g < b ? 6.0f : 0.0f;
        } else if (mx == g) {
            num = b - r;
            off = 2.0f;
        } else {
            num = r - g;
            off = 4.0f;
        }
        h = (num / d + off) * kSixth;
    }
    h = h + s.Hue;
    if (h > 1.0f) h = h - 1.0f;
    sat = std::min(std::max(sat + s.Saturation, 0.0f), 1.0f);
    const float li = std::min(std::max(l + s.Lightness, 0.0f), 1.0f);
    // With saturation 0, q = p = l and every channel is l.
    const float q = li < 0.5f ? li * (1.0f + sat) : (li + sat) - li * sat;
    const float p = 2.0f * li - q;
    const float d6 = (q - p) * 6.0f;
    float tr = h + kThird;
    if (tr > 1.0f) tr = tr - 1.0f;
    float tb = h - kThird;
    if (tb < 0.0f) tb = tb + 1.0f;
    return (c & 0xFF000000u) | (ToByte(HueToChannel(p, q, d6, tr)) << 16) |
           (ToByte(HueToChannel(p, q, d6, h)) << 8) | ToByte(HueToChannel(p, q, d6, tb));
}

void HslAdjustRowPortable(TColor32* p, int count, const THslShift& shift) {
    for (int i = 0; i < count; ++i)
        if (p[i] >> 24) p[i] = HslAdjustPixel(p[i], shift);
}

void SepiaRowPortable(TColor32* p, int count, int depth) {
    const uint32_t d = uint32_t(std::clamp(depth, 0, 255));
    for (int i = 0; i < count; ++i) {
        const uint32_t v = p[i];
        if (!(v >> 24)) continue;
        const uint32_t c = (61 * ((v >> 16) & 255) + 174 * ((v >> 8) & 255) + 21 * (v & 255)) >> 8;
        p[i] = (v & 0xFF000000u) | (std::min(c + 2 * d, 255u) << 16) | (std::min(c + d, 255u) << 8) | c;
    }
}

bool HaveAvx2() {
#if defined(__x86_64__) && defined(__GNUC__)
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
#else
    return false;
#endif
}

} // namespace detail

THslShift THslShift::From(double hue, double saturation, double lightness) {
    THslShift s;
    if (std::isfinite(hue)) {
        double h = hue - std::floor(hue);
        s.Hue = float(h);
        if (s.Hue >= 1.0f) s.Hue = 0.0f; // a tiny negative hue rounds up to 1
    }
    s.Saturation = std::isfinite(saturation) ? float(std::clamp(saturation, -1.0, 1.0)) : 0.0f;
    s.Lightness = std::isfinite(lightness) ? float(std::clamp(lightness, -1.0, 1.0)) : 0.0f;
    return s;
}

void SepiaRow(TColor32* p, int count, int depth) {
    int done = 0;
    if (detail::HaveAvx2()) done = detail::SepiaRowAvx2(p, count, depth);
    detail::SepiaRowPortable(p + done, count - done, depth);
}

void HslAdjustRow(TColor32* p, int count, const THslShift& shift) {
    int done = 0;
    if (detail::HaveAvx2()) done = detail::HslAdjustRowAvx2(p, count, shift);
    detail::HslAdjustRowPortable(p + done, count - done, shift);
}

} // namespace orlenza
