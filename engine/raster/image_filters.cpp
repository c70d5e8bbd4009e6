// Whole-image adjustments: look-up tables and per-pixel colour maps on the
// worker pool; neighbourhood filters read an unchanged copy of the bitmap.
#include "raster/image_filters.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "raster/bevel.h"
#include "raster/scratch.h"
#include "raster/workerpool.h"

namespace orlenza {

namespace {

// Channels of a TColor32: red bits 16..23, green 8..15, blue 0..7.
inline int R(TColor32 c) { return int((c >> 16) & 255); }
inline int G(TColor32 c) { return int((c >> 8) & 255); }
inline int B(TColor32 c) { return int(c & 255); }
inline uint32_t Clamp8(int64_t v) { return uint32_t(std::clamp<int64_t>(v, 0, 255)); }
// Keeps c's alpha and clamps each new channel to 0..255.
inline TColor32 WithRgb(TColor32 c, int64_t r, int64_t g, int64_t b) {
    return (c & 0xFF000000u) | (Clamp8(r) << 16) | (Clamp8(g) << 8) | Clamp8(b);
}
// round(n / d) for d > 0, halves away from zero.
inline int64_t RoundDiv(int64_t n, int64_t d) { return n >= 0 ? (n + d / 2) / d : -((-n + d / 2) / d); }

// Maps every pixel with non-zero alpha through f, with rows on the worker pool, so f runs on
// several threads at once. Transparent pixels are untouched, and Changed fires once after all
// rows.
template <class F>
void ForVisible(TBitmap32& b, F f) {
    const int w = b.Width();
    ParallelRows(0, b.Height(), [&](int y) {
        TColor32* p = b.ScanLine(y);
        for (int x = 0; x < w; ++x)
            if (p[x] >> 24) p[x] = f(p[x]);
    });
    b.Changed();
}

using TLut = std::array<uint8_t, 256>;
void ApplyLuts(TBitmap32& b, const TLut& r, const TLut& g, const TLut& bl) {
    ForVisible(b, [&](TColor32 c) { return WithRgb(c, r[size_t(R(c))], g[size_t(G(c))], bl[size_t(B(c))]); });
}
template <class F>
TLut MakeLut(F f) {
    TLut t;
    for (int v = 0; v < 256; ++v) t[size_t(v)] = uint8_t(Clamp8(f(v)));
    return t;
}

// Inputs are in 0..1; h comes out in degrees 0..360, s and v in 0..1. Example: r 1, g 0.5, b 0
// gives h 30, s 1, v 1.
void RgbToHsv(double r, double g, double b, double& h, double& s, double& v) {
    const double mx = std::max({r, g, b}), mn = std::min({r, g, b}), d = mx - mn;
    v = mx;
    s = mx > 0 ? d / mx : 0;
    if (d == 0) h = 0;
    else if (mx == r) h = std::fmod((g - b) / d + 6, 6);
    else if (mx == g) h = (b - r) / d + 2;
    else h = (r - g) / d + 4;
    h *= 60;
}
// The sector int(h / 60) % 6 chooses which channel takes the chroma c and which the intermediate
// x. h = 360 falls in sector 0 with x = 0, the same colour as 0.
void HsvToRgb(double h, double s, double v, double& r, double& g, double& b) {
    const double c = v * s, hp = h / 60, x = c * (1 - std::fabs(std::fmod(hp, 2) - 1)), m = v - c;
    double r1 = 0, g1 = 0, b1 = 0;
    switch (int(hp) % 6) {
    case 0: r1 = c, g1 = x; break;
    case 1: r1 = x, g1 = c; break;
    case 2: g1 = c, b1 = x; break;
    case 3: g1 = x, b1 = c; break;
    case 4: r1 = x, b1 = c; break;
    default: r1 = c, b1 = x; break;
    }
    r = r1 + m, g = g1 + m, b = b1 + m;
}
// by % 360 lies above -360, so adding 720 keeps fmod's argument positive for h below 360: h 30
// with by -400 gives 350.
double TurnDegrees(double h, int by) {
    h = std::fmod(h + double(by % 360) + 720.0, 360.0);
    return h;
}
int64_t ToByte(double v) { return int64_t(std::nearbyint(v * 255)); }

} // namespace

void SharpenBitmap(TBitmap32& bitmap, int intensity, int neighbourhood) {
    if (intensity <= 0 || bitmap.Empty()) return;
    // k is the window radius: 1 (3 x 3) up to a neighbourhood of 8. Beyond that it is the radius
    // whose square window holds about neighbourhood + 1 pixels, so 24 gives k = 2. n counts the
    // window's pixels except the centre.
    int k = 1;
    if (neighbourhood > 8)
        k = std::clamp(int(std::lround((std::sqrt(double(neighbourhood) + 1) - 1) / 2)), 1, 8);
    const int w = bitmap.Width(), h = bitmap.Height();
    const int n = (2 * k + 1) * (2 * k + 1) - 1;
    // The boost depends only on the detail D = (N + 1) c - S, which lies in
    // -255 N .. 255 N: one table of round(D intensity / (10 N)), capped at
    // +-255 (a larger step clamps the channel all the same), replaces three
    // 64-bit divisions per pixel.
    const int span = 255 * n;
    // The boost is intensity / 10 times the centre's distance from its neighbours' mean. Example,
    // k 1 (n 8), intensity 10: a centre 100 among neighbours all 80 has D = 900 - 740 = 160 and
    // boost round(1600 / 80) = 20, giving 120.
    std::vector<int16_t> boost(size_t(2 * span + 1));
    for (int d = -span; d <= span; ++d)
        boost[size_t(d + span)] = int16_t(std::clamp<int64_t>(RoundDiv(int64_t(d) * intensity, 10 * int64_t(n)), -255, 255));
    const int16_t* lut = boost.data() + span;
    // The unchanged pixels, in reused memory (no page faults on every run).
    const size_t rowBytes = size_t(w) * 4;
    TScratchBlock copy(rowBytes * size_t(h));
    uint8_t* src = copy.As<uint8_t>();
    // The whole copy is finished before any row is written, so every window reads original pixels.
    // Transparent ones are included, since only their write is skipped.
    ParallelRows(0, h, [&](int y) { std::memcpy(src + size_t(y) * rowBytes, bitmap.ScanLine(y), rowBytes); });
    ParallelRows(0, h, [&](int y) {
        // Column sums of the window's rows for all four byte lanes, then a
        // sliding sum along the row.
        thread_local std::vector<uint32_t> cols;
        cols.resize(rowBytes);
        uint32_t* c = cols.data();
        {
            // Rows outside the bitmap repeat the edge row, so all 2k + 1 rows are summed through
            // clamped indices.
            const uint8_t* s = src + size_t(std::clamp(y - k, 0, h - 1)) * rowBytes;
            for (size_t i = 0; i < rowBytes; ++i) c[i] = s[i];
        }
        for (int dy = -k + 1; dy <= k; ++dy) {
            const uint8_t* s = src + size_t(std::clamp(y + dy, 0, h - 1)) * rowBytes;
            for (size_t i = 0; i < rowBytes; ++i) c[i] += s[i];
        }
        int sum[3] = {0, 0, 0};
        // Seeds the sliding sum for x = 0 with columns -k..k clamped, so column 0 counts k + 1
        // times.
        for (int dx = -k; dx <= k; ++dx) {
            const size_t i = size_t(std::clamp(dx, 0, w - 1)) * 4;
            for (int ch = 0; ch < 3; ++ch) sum[ch] += int(c[i + size_t(ch)]);
        }
        const TColor32* s = reinterpret_cast<const TColor32*>(src + size_t(y) * rowBytes);
        TColor32* d = bitmap.ScanLine(y);
        for (int x = 0; x < w; ++x) {
            const TColor32 p = s[x];
            if (p >> 24) {
                // Lane 0 is blue, 1 green, 2 red (little-endian ARGB).
                uint32_t out = p & 0xFF000000u;
                for (int ch = 0; ch < 3; ++ch) {
                    const int v = int((p >> (8 * ch)) & 255);
                    const int o = std::clamp(v + lut[(n + 1) * v - sum[ch]], 0, 255);
                    out |= uint32_t(o) << (8 * ch);
                }
                d[x] = out;
            }
            // Moves the window to x + 1 by adding column x + k + 1 and dropping column x - k, each
            // clamped to the bitmap. This keeps the edge column's repeats right.
            const size_t in = size_t(std::min(x + k + 1, w - 1)) * 4, outI = size_t(std::max(x - k, 0)) * 4;
            for (int ch = 0; ch < 3; ++ch) sum[ch] += int(c[in + size_t(ch)]) - int(c[outI + size_t(ch)]);
        }
    });
    bitmap.Changed();
}

void WhiteBalanceToColor(TBitmap32& bitmap, int red, int green, int blue) {
    auto lut = [](int white) {
        // White is clamped to 1..255, then v * 255 div white is clamped: white 200 maps 200 to 255
        // and 100 to 127.
        const int64_t wv = std::clamp(white, 1, 255);
        return MakeLut([&](int v) { return int64_t(v) * 255 / wv; });
    };
    ApplyLuts(bitmap, lut(red), lut(green), lut(blue));
}

void WhiteBalanceAuto(TBitmap32& bitmap) {
    std::array<int64_t, 256> hist{};
    int64_t visible = 0;
    // The weights 61 + 174 + 21 add up to 256, so luma stays in 0..255.
    auto luma = [](TColor32 c) { return (61 * R(c) + 174 * G(c) + 21 * B(c)) >> 8; };
    for (int64_t i = 0; i < bitmap.PixelCount(); ++i) {
        const TColor32 c = bitmap.Bits()[i];
        if (c >> 24) ++hist[size_t(luma(c))], ++visible;
    }
    if (visible == 0) return;
    const int64_t want = std::max<int64_t>(1, visible / 100);
    // Lowers t from 255 until the visible pixels with luma >= t number at least 1 % of the visible
    // ones (at least one), e.g. 10 of 1000. t can stop at 0.
    int t = 255;
    for (int64_t have = hist[255]; have < want && t > 0;) have += hist[size_t(--t)];
    int64_t sr = 0, sg = 0, sb = 0, count = 0;
    for (int64_t i = 0; i < bitmap.PixelCount(); ++i) {
        const TColor32 c = bitmap.Bits()[i];
        if ((c >> 24) && luma(c) >= t) sr += R(c), sg += G(c), sb += B(c), ++count;
    }
    // count is at least 1: either t stopped with enough pixels counted, or t is 0 and every
    // visible pixel qualifies. Their mean colour becomes the white.
    WhiteBalanceToColor(bitmap, int(RoundDiv(sr, count)), int(RoundDiv(sg, count)), int(RoundDiv(sb, count)));
}

void ContrastBitmap(TBitmap32& bitmap, int contrast) {
    // f is the gain in percent, 0..10100. Contrast 50 maps 200 to 128 + round(72 * 1.5) = 236, and
    // 0 to -64, clamped to 0; contrast -100 turns every channel to 128.
    const int64_t f = 100 + std::clamp(contrast, -100, 10000);
    const TLut t = MakeLut([&](int v) { return 128 + RoundDiv(int64_t(v - 128) * f, 100); });
    ApplyLuts(bitmap, t, t, t);
}

void IntensityRGB(TBitmap32& bitmap, int red, int green, int blue) {
    auto lut = [](int by) { return MakeLut([&](int v) { return int64_t(v) + by; }); };
    ApplyLuts(bitmap, lut(red), lut(green), lut(blue));
}

void HSVShift(TBitmap32& bitmap, int hue, int saturation, int value) {
    // Saturation and value move by a percentage of their full range, clamped to 0..1; the hue
    // turns by hue degrees.
    const double ds = std::clamp(saturation, -100, 100) / 100.0, dv = std::clamp(value, -100, 100) / 100.0;
    ForVisible(bitmap, [&](TColor32 c) {
        double h, s, v, r, g, b;
        RgbToHsv(R(c) / 255.0, G(c) / 255.0, B(c) / 255.0, h, s, v);
        HsvToRgb(TurnDegrees(h, hue), std::clamp(s + ds, 0.0, 1.0), std::clamp(v + dv, 0.0, 1.0), r, g, b);
        return WithRgb(c, ToByte(r), ToByte(g), ToByte(b));
    });
}

void HSLShift(TBitmap32& bitmap, int hue, int saturation, int lightness) {
    const double ds = std::clamp(saturation, -100, 100) / 100.0, dl = std::clamp(lightness, -100, 100) / 100.0;
    ForVisible(bitmap, [&](TColor32 c) {
        double h, s, l, r, g, b;
        RgbToHsl(R(c) / 255.0, G(c) / 255.0, B(c) / 255.0, h, s, l);
        // The hue is handled as a fraction of a turn here, scaled to degrees for TurnDegrees and
        // back.
        h = TurnDegrees(h * 360, hue) / 360;
        HslToRgb(h, std::clamp(s + ds, 0.0, 1.0), std::clamp(l + dl, 0.0, 1.0), r, g, b);
        return WithRgb(c, ToByte(r), ToByte(g), ToByte(b));
    });
}

// Applies a 3 x 3 kernel in row-major order over the edge-clamped neighbourhood. Each channel sum
// is divided with truncation toward zero and clamped; alpha and transparent pixels are unchanged.
// All ones with divisor 9 gives the box mean.
void ConvolveBitmap(TBitmap32& bitmap, const int kernel[9], int divisor) {
    if (divisor == 0 || bitmap.Empty()) return;
    const int w = bitmap.Width(), h = bitmap.Height();
    const TBitmap32 src = bitmap;
    ParallelRows(0, h, [&](int y) {
        const TColor32* rows[3] = {src.ScanLine(std::max(y - 1, 0)), src.ScanLine(y),
                                   src.ScanLine(std::min(y + 1, h - 1))};
        TColor32* d = bitmap.ScanLine(y);
        for (int x = 0; x < w; ++x) {
            if ((d[x] >> 24) == 0) continue;
            int64_t s[3] = {0, 0, 0};
            for (int j = 0; j < 3; ++j)
                for (int i = 0; i < 3; ++i) {
                    const TColor32 p = rows[j][std::clamp(x + i - 1, 0, w - 1)];
                    const int64_t kv = kernel[j * 3 + i];
                    s[0] += kv * R(p), s[1] += kv * G(p), s[2] += kv * B(p);
                }
            d[x] = WithRgb(d[x], s[0] / divisor, s[1] / divisor, s[2] / divisor);
        }
    });
    bitmap.Changed();
}

void ThresholdBitmap(TBitmap32& bitmap, uint32_t lower, uint32_t upper, uint32_t black, uint32_t white) {
    // Bounds and replacement colours are taken per channel from packed colours (red shift 16,
    // green 8, blue 0). Values below lower take black's channel, values above upper take white's,
    // and the rest stay.
    auto lut = [&](int shift) {
        const int lo = int((lower >> shift) & 255), hi = int((upper >> shift) & 255);
        const int bk = int((black >> shift) & 255), wh = int((white >> shift) & 255);
        return MakeLut([&](int v) { return v < lo ? bk : (v > hi ? wh : v); });
    };
    ApplyLuts(bitmap, lut(16), lut(8), lut(0));
}

void StretchLevels(TBitmap32& bitmap, uint32_t lower, uint32_t upper) {
    auto lut = [&](int shift) {
        const int lo = int((lower >> shift) & 255), hi = int((upper >> shift) & 255);
        // Stretches lo..hi to 0..255 with rounding, clamping values outside: lo 50, hi 200 maps
        // 125 to round(19125 / 150) = 128. A channel with hi <= lo is left as is.
        return MakeLut([&](int v) { return hi <= lo ? int64_t(v) : RoundDiv(int64_t(v - lo) * 255, hi - lo); });
    };
    ApplyLuts(bitmap, lut(16), lut(8), lut(0));
}

void EqualizeHistogram(TBitmap32& bitmap) {
    std::array<std::array<int64_t, 256>, 3> hist{};
    int64_t n = 0;
    for (int64_t i = 0; i < bitmap.PixelCount(); ++i) {
        const TColor32 c = bitmap.Bits()[i];
        if ((c >> 24) == 0) continue;
        ++hist[0][size_t(R(c))], ++hist[1][size_t(G(c))], ++hist[2][size_t(B(c))], ++n;
    }
    if (n == 0) return;
    TLut luts[3];
    for (int c = 0; c < 3; ++c) {
        // first is the count at the lowest level used; that level maps to 0 and the highest to
        // 255. Levels 10, 10, 20, 30 (n 4, first 2) map 10 to 0, 20 to 128 and 30 to 255. A
        // channel whose visible pixels all share one level keeps its values.
        int64_t cdf = 0, first = -1;
        for (int v = 0; v < 256; ++v) {
            cdf += hist[size_t(c)][size_t(v)];
            if (first < 0 && cdf > 0) first = cdf;
            luts[c][size_t(v)] = uint8_t(n == first ? v : Clamp8(RoundDiv(std::max<int64_t>(cdf - first, 0) * 255, n - first)));
        }
    }
    ApplyLuts(bitmap, luts[0], luts[1], luts[2]);
}

void BumpMapBitmap(TBitmap32& bitmap, int lightX, int lightY, int lampX, int lampY, int percent, uint32_t colour) {
    if (bitmap.Empty()) return;
    const int w = bitmap.Width(), h = bitmap.Height();
    const int64_t pc = std::clamp(percent, 0, 100);
    // Lamp height is the length of (lightX, lightY), at least 1. The light vector runs from each
    // pixel to (lampX, lampY) at that height.
    const double lz = std::max(1.0, std::hypot(double(lightX), double(lightY)));
    const TBitmap32 src = bitmap;
    auto luma = [&](int x, int y) {
        const TColor32 c = src.ScanLine(std::clamp(y, 0, h - 1))[std::clamp(x, 0, w - 1)];
        return double((61 * R(c) + 174 * G(c) + 21 * B(c)) >> 8) / 255.0;
    };
    ParallelRows(0, h, [&](int y) {
        TColor32* d = bitmap.ScanLine(y);
        for (int x = 0; x < w; ++x) {
            if ((d[x] >> 24) == 0) continue;
            // The surface normal comes from the luma differences of the left/right and upper/lower
            // neighbours (edge-clamped), with a z of 1. shade is its VectorCosine with the light
            // vector, with negatives taken as 0.
            const double n[3] = {luma(x - 1, y) - luma(x + 1, y), luma(x, y - 1) - luma(x, y + 1), 1.0};
            const double l[3] = {double(lampX) - x, double(lampY) - y, lz};
            const double shade = std::max(0.0, VectorCosine(n, l));
            // Blends percent of the lit channel (colour's channel times shade) into the pixel's
            // own: 0 keeps the pixel, and 100 gives round(lit * shade).
            auto mix = [&](int own, int lit) {
                return RoundDiv(int64_t(own) * (100 - pc) + int64_t(std::nearbyint(lit * shade)) * pc, 100);
            };
            d[x] = WithRgb(d[x], mix(R(d[x]), int((colour >> 16) & 255)), mix(G(d[x]), int((colour >> 8) & 255)),
                           mix(B(d[x]), int(colour & 255)));
        }
    });
    bitmap.Changed();
}

void LensBitmap(TBitmap32& bitmap, int x, int y, int w, int h, double refraction) {
    if (!(refraction > 0) || !std::isfinite(refraction) || w <= 0 || h <= 0 || bitmap.Empty()) return;
    const double cx = double(x) + w / 2.0, cy = double(y) + h / 2.0, rx = w / 2.0, ry = h / 2.0;
    // The lens rectangle is clipped to the bitmap; 64-bit sums keep y + h and x + w from
    // overflowing.
    const int y0 = int(std::clamp<int64_t>(y, 0, bitmap.Height())), y1 = int(std::clamp<int64_t>(int64_t(y) + h, 0, bitmap.Height()));
    const int x0 = int(std::clamp<int64_t>(x, 0, bitmap.Width())), x1 = int(std::clamp<int64_t>(int64_t(x) + w, 0, bitmap.Width()));
    if (y0 >= y1 || x0 >= x1) return;
    const TBitmap32 src = bitmap;
    const double k = 1 - 1 / refraction;
    ParallelRows(y0, y1, [&](int py) {
        TColor32* d = bitmap.ScanLine(py);
        for (int px = x0; px < x1; ++px) {
            const double ox = px + 0.5 - cx, oy = py + 0.5 - cy;
            const double d2 = (ox / rx) * (ox / rx) + (oy / ry) * (oy / ry);
            if (d2 >= 1) continue;
            // Pixels whose centre lies inside the ellipse sample outward by f = 1 - k (1 - d2).
            // That is 1 / refraction at the centre and 1 at the rim, so refraction 2 magnifies the
            // centre twice and values below 1 shrink it.
            const double f = 1 - k * (1 - d2);
            // Sampling rounds down and clamps into the bitmap; the whole pixel, alpha included, is
            // copied, transparent or not.
            const int sx = int(std::clamp(std::floor(cx + ox * f), 0.0, double(bitmap.Width() - 1)));
            const int sy = int(std::clamp(std::floor(cy + oy * f), 0.0, double(bitmap.Height() - 1)));
            d[px] = src.ScanLine(sy)[sx];
        }
    });
    bitmap.Changed();
}

void WaveBitmap(TBitmap32& bitmap, int amplitude, int wavelength, int phase, bool reflective) {
    if (wavelength == 0 || bitmap.Empty()) return;
    const int w = bitmap.Width();
    const TBitmap32 src = bitmap;
    ParallelRows(0, bitmap.Height(), [&](int y) {
        // Each row is shifted by round(amplitude * sin(2 pi y / wavelength + phase degrees)), the
        // same for all its pixels.
        const double a = 2 * M_PI * double(y) / double(wavelength) + double(phase % 360) * M_PI / 180;
        const int64_t shift = int64_t(std::nearbyint(double(amplitude) * std::sin(a)));
        const TColor32* s = src.ScanLine(y);
        TColor32* d = bitmap.ScanLine(y);
        for (int x = 0; x < w; ++x) {
            int64_t sx = x + shift;
            // Reflective mode mirrors indices with period 2w: for w 10, sx -3 becomes 17, then 20
            // - 1 - 17 = 2. Otherwise indices clamp to the edge pixel.
            if (reflective && w > 1) {
                const int64_t period = 2 * int64_t(w);
                sx = ((sx % period) + period) % period;
                if (sx >= w) sx = period - 1 - sx;
            }
            d[x] = s[std::clamp<int64_t>(sx, 0, w - 1)];
        }
    });
    bitmap.Changed();
}

void GammaBitmap(TBitmap32& bitmap, double gamma, bool red, bool green, bool blue) {
    if (!(gamma > 0) || !std::isfinite(gamma)) return;
    // Out = round(255 (v / 255)^(1 / gamma)), so gamma 2 maps 64 to 128. Channels not selected
    // take the identity table.
    const TLut g = MakeLut([&](int v) { return int64_t(std::nearbyint(255 * std::pow(v / 255.0, 1 / gamma))); });
    const TLut id = MakeLut([](int v) { return int64_t(v); });
    ApplyLuts(bitmap, red ? g : id, green ? g : id, blue ? g : id);
}

} // namespace orlenza
