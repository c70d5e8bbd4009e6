// The bevel's shading pass and its colour routines.
#include "raster/bevel.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "raster/scratch.h"
#include "raster/stack_blur.h"
#include "raster/workerpool.h"

namespace orlenza {

// Inputs are in 0..1, and h, s and l come out in 0..1. A grey gives h = s = 0. Pure red (1, 0, 0)
// gives l = 0.5, s = 1 and h = 0.
void RgbToHsl(double r, double g, double b, double& h, double& s, double& l) {
    const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
    l = (mx + mn) / 2;
    if (mx == mn) {
        h = s = 0;
        return;
    }
    const double d = mx - mn;
    s = l > 0.5 ? d / (2 - mx - mn) : d / (mx + mn);
    // Adding 6 when g < b keeps the hue non-negative before the division by 6.
    if (mx == r) h = (g - b) / d + (g < b ? 6 : 0);
    else if (mx == g) h = (b - r) / d + 2;
    else h = (r - g) / d + 4;
    h /= 6;
}

namespace {
double HueToRgb(double p, double q, double t) {
    // t is wrapped once into 0..1. This covers the ±1/3 shifts for h in 0..1.
    if (t < 0) t += 1;
    if (t > 1) t -= 1;
    if (t < 1.0 / 6) return p + (q - p) * 6 * t;
    if (t < 0.5) return q;
    if (t < 2.0 / 3) return p + (q - p) * (2.0 / 3 - t) * 6;
    return p;
}
} // namespace

void HslToRgb(double h, double s, double l, double& r, double& g, double& b) {
    if (s == 0) {
        r = g = b = l;
        return;
    }
    // For l = 0.5 and s = 1: q = 1 and p = 0.
    const double q = l < 0.5 ? l * (1 + s) : l + s - l * s, p = 2 * l - q;
    r = HueToRgb(p, q, h + 1.0 / 3);
    g = HueToRgb(p, q, h);
    b = HueToRgb(p, q, h - 1.0 / 3);
}

namespace {
// The channel is rounded to nearest and clamped to 0..255.
uint32_t ToByte(double v) { return uint32_t(std::clamp(std::nearbyint(v * 255), 0.0, 255.0)); }
} // namespace

TColor32 AdjustHSL(TColor32 color, double dh, double ds, double dl) {
    // Zero deltas skip the round trip, so the colour comes back bit for bit.
    if (dh == 0 && ds == 0 && dl == 0) return color;
    double h, s, l;
    RgbToHsl(((color >> 16) & 255) / 255.0, ((color >> 8) & 255) / 255.0, (color & 255) / 255.0, h, s, l);
    // The hue is clamped, not wrapped, so it cannot go past 1 to come round to 0.
    h = std::clamp(h + dh, 0.0, 1.0);
    s = std::clamp(s + ds, 0.0, 1.0);
    l = std::clamp(l + dl, 0.0, 1.0);
    double r, g, b;
    HslToRgb(h, s, l, r, g, b);
    return (color & 0xFF000000u) | (ToByte(r) << 16) | (ToByte(g) << 8) | ToByte(b);
}

TColor32 ScaleAlpha(TColor32 color, double f) {
    if (f >= 1) return color;
    // Alpha is truncated and a negative factor gives 0: alpha 255 with f = 0.5 becomes 127.
    const double a = std::trunc(double(color >> 24) * std::max(f, 0.0));
    return (color & 0x00FFFFFFu) | (TColor32(a) << 24);
}

TColor32 PremultiplyColor(TColor32 color) {
    const uint32_t a = color >> 24;
    // Zero alpha clears the colour channels too.
    if (a == 0) return 0;
    if (a == 255) return color;
    // Truncating: channel 200 at alpha 128 gives 200 * 128 / 255 = 100.
    auto ch = [&](int shift) { return (((color >> shift) & 255) * a / 255) << shift; };
    return (color & 0xFF000000u) | ch(16) | ch(8) | ch(0);
}

double VectorCosine(const double u[3], const double v[3]) {
    const double len = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]) *
                       std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // A near-zero length makes the cosine 1 instead of dividing by zero.
    if (len <= 1e-40) return 1;
    return (u[0] * v[0] + u[1] * v[1] + u[2] * v[2]) / len;
}

void BevelBitmap(TBitmap32& bitmap, float azimuth, float elevation, float depth, float blur) {
    if (blur == 0 || !std::isfinite(blur) || bitmap.Empty()) return;
    const int w = bitmap.Width(), h = bitmap.Height();
    // The height map is the blurred alpha alone: the channels of the stack
    // blur never mix, so blurring just the alpha plane gives the same heights
    // at a quarter of the work.
    TScratchBlock heightBlock(size_t(bitmap.PixelCount()));
    uint8_t* heights = heightBlock.As<uint8_t>();
    ParallelRows(0, h, [&](int y) {
        const TColor32* s = bitmap.ScanLine(y);
        uint8_t* d = heights + size_t(y) * size_t(w);
        for (int x = 0; x < w; ++x) d[x] = uint8_t(s[x] >> 24);
    });
    // The radius is clamped before the conversion so that a huge value cannot overflow int.
    StackBlurBytes(heights, w, h, int(std::clamp<double>(std::nearbyint(blur), -2e9, 2e9)));
    const double z = double(azimuth) * M_PI / 180.0;
    const double light[3] = {std::cos(z), 0, std::sin(z)};
    const double k = 0.3 * double(depth);
    auto hAt = [&](int x, int y) { return double(heights[size_t(y) * size_t(w) + size_t(x)]) / 255.0; };
    // The last row and column are skipped, because each pixel reads its right, lower and diagonal
    // neighbours.
    ParallelRows(0, std::max(h - 1, 0), [&](int y) {
        TColor32* row = bitmap.ScanLine(y);
        for (int x = 0; x < w - 1; ++x) {
            const TColor32 p = row[x];
            const uint32_t a = p >> 24;
            if (a == 0) continue;
            const double h11 = hAt(x + 1, y + 1);
            // Height differences are scaled by 0.3 * depth: with depth 10, a right height of 0.6
            // against a diagonal of 0.5 gives dR = 0.3.
            const double dR = (hAt(x + 1, y) - h11) * k, dB = (hAt(x, y + 1) - h11) * k;
            if (dR == 0 && dB == 0 && a == 255) continue; // flat and opaque: s = 0, nothing changes
            const double n[3] = {-dR, 1, -dB};
            // The cosine is multiplied by blur, and 0.9 s is added to lightness: cosine 0.5 and
            // blur 2 raise l by 0.9.
            const double s = VectorCosine(light, n) * double(blur);
            // The order is lightness, then alpha scaled by a / 255, then premultiplication, so the
            // pixel is stored premultiplied.
            row[x] = PremultiplyColor(ScaleAlpha(AdjustHSL(p, 0, 0, 0.9 * s), double(a) / 255.0));
        }
    });
    // The shaded bitmap is blurred by elevation only when that value is finite.
    if (std::isfinite(elevation)) StackBlur(bitmap, int(std::clamp<double>(std::nearbyint(elevation), -2e9, 2e9)));
    bitmap.Changed();
}

} // namespace orlenza
