/*
 * Implements retouching brushes, pixel selections and whole-picture colour adjustments on 32-bit
 * bitmaps. A stroke is turned into dab centres by StrokePoints, which carries leftover distance
 * from one segment to the next. ApplyDab then bounds each dab with DabRect and weights each pixel
 * with BrushWeight. It first copies whatever the tool reads, then mixes the tool's result into
 * each pixel by that weight, returning the box of pixels that really changed. Selections are 0/255
 * masks the size of the picture with a bounding rectangle that EraseSelection uses to clear alpha;
 * the adjustments rewrite rows independently through ParallelRows.
 */
#include "raster/retouch.h"

#include "base/numbers.h"
#include "raster/workerpool.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace orlenza {

namespace {

// Weight scale matching Mix's shift by 8: weight 256 yields the tool's value exactly, weight 0
// leaves the pixel.
constexpr int kFull = 256; // full brush weight

inline int Clamp255(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }
// The weights add up to 256, so white maps to (255 * 256) >> 8 = 255 and the result stays within
// 0..255.
inline int Luma(int r, int g, int b) { return (61 * r + 174 * g + 21 * b) >> 8; }

// The +128 rounds the step; since the result always lies between p and n, no channel leaves
// 0..255. Example a=100, b=200, w=64: (6400 + 128) >> 8 = 25, giving 125.
inline TColor32 Mix(TColor32 p, TColor32 n, int w) {
    // p + (n - p) w / 256 on all four channels.
    auto ch = [&](int shift) {
        const int a = int((p >> shift) & 0xFF), b = int((n >> shift) & 0xFF);
        // A negative difference relies on >> rounding toward minus infinity, as C++20 defines for
        // signed values.
        return uint32_t(a + (((b - a) * w + 128) >> 8)) << shift;
    };
    return ch(24) | ch(16) | ch(8) | ch(0);
}

// A tone curve per tool, built once.
struct TCurves {
    // Dodge and Burn are gamma curves that keep 0 and 255 fixed: at 128, Dodge gives 147 and Burn
    // 108; Lighten and Darken shift by 24 and clamp.
    std::array<uint8_t, 256> Dodge{}, Burn{}, Lighten{}, Darken{};
    TCurves() {
        for (int c = 0; c < 256; ++c) {
            Dodge[size_t(c)] = uint8_t(Clamp255(RoundInt(255 * std::pow(c / 255.0, 0.8))));
            Burn[size_t(c)] = uint8_t(Clamp255(RoundInt(255 * std::pow(c / 255.0, 1.25))));
            Lighten[size_t(c)] = uint8_t(Clamp255(c + 24));
            Darken[size_t(c)] = uint8_t(Clamp255(c - 24));
        }
    }
};
// A function-local static is constructed once, on the first call, even when several threads make
// that first call together.
const TCurves& Curves() {
    static const TCurves c;
    return c;
}

// Alpha is kept; each colour channel is looked up in the table.
inline TColor32 Curve(TColor32 p, const std::array<uint8_t, 256>& t) {
    return (p & 0xFF000000u) | uint32_t(t[RedComponent(p)]) << 16 | uint32_t(t[GreenComponent(p)]) << 8 |
           t[BlueComponent(p)];
}

// Each channel moves away from the pixel's luma by factor256 / 256. Example (200, 100, 100) with
// 320: luma 123, red 123 + 96 = 219, green and blue 123 - 29 = 94.
inline TColor32 Saturation(TColor32 p, int factor256) {
    const int r = RedComponent(p), g = GreenComponent(p), b = BlueComponent(p);
    const int l = Luma(r, g, b);
    auto f = [&](int c) { return uint32_t(Clamp255(l + (((c - l) * factor256) >> 8))); };
    return (p & 0xFF000000u) | f(r) << 16 | f(g) << 8 | f(b);
}

// p is the existing channel and c the paint; overlay picks its formula by the existing value, and
// any mode not listed here takes the paint channel unchanged.
int BlendChannel(TPaintBlend mode, int p, int c) {
    switch (mode) {
    case pbMultiply: return p * c / 255;
    case pbScreen: return 255 - (255 - p) * (255 - c) / 255;
    case pbOverlay: return p < 128 ? 2 * p * c / 255 : 255 - 2 * (255 - p) * (255 - c) / 255;
    default: return c;
    }
}

// The pixel's own alpha is kept in every mode; pbColor takes hue and saturation from the paint and
// lightness from the pixel.
TColor32 Blend(TPaintBlend mode, TColor32 p, TColor32 c) {
    if (mode == pbNormal) return (p & 0xFF000000u) | (c & 0x00FFFFFFu);
    if (mode == pbColor) {
        float h, s, l, ph, ps, pl;
        RGBtoHSL(c, h, s, l);
        RGBtoHSL(p, ph, ps, pl);
        return (p & 0xFF000000u) | (HSLtoRGB(h, s, pl) & 0x00FFFFFFu);
    }
    return (p & 0xFF000000u) | uint32_t(BlendChannel(mode, RedComponent(p), RedComponent(c))) << 16 |
           uint32_t(BlendChannel(mode, GreenComponent(p), GreenComponent(c))) << 8 |
           uint32_t(BlendChannel(mode, BlueComponent(p), BlueComponent(c)));
}

// The mean of the (2k + 1)^2 window around (x, y) of a patch (edges repeated).
TColor32 BoxMean(const std::vector<TColor32>& patch, int pw, int ph, int x, int y, int k) {
    // The window is clipped to the patch and divided by the count actually summed, so near a patch
    // edge fewer pixels are averaged; (x, y) is inside, so n is at least 1.
    int sa = 0, sr = 0, sg = 0, sb = 0, n = 0;
    for (int j = std::max(0, y - k); j <= std::min(ph - 1, y + k); ++j)
        for (int i = std::max(0, x - k); i <= std::min(pw - 1, x + k); ++i) {
            const TColor32 c = patch[size_t(j) * size_t(pw) + size_t(i)];
            sa += AlphaComponent(c);
            sr += RedComponent(c);
            sg += GreenComponent(c);
            sb += BlueComponent(c);
            ++n;
        }
    return Color32(uint8_t(sr / n), uint8_t(sg / n), uint8_t(sb / n), uint8_t(sa / n));
}

} // namespace

// Integer box of the dab circle, clipped to the picture; non-finite centres give an empty
// rectangle.
TRect DabRect(const TRetouchBrush& brush, double x, double y, int w, int h) {
    if (!std::isfinite(x) || !std::isfinite(y)) return TRect();
    const int r = std::clamp(brush.Radius, 1, 150);
    // Far outside the picture: nothing (and no overflow below).
    if (x < -r - 1 || y < -r - 1 || x > w + r + 1 || y > h + r + 1) return TRect();
    // Example x = 10.3, r = 5: Left = floor(5.3) = 5, Right = ceil(15.3) + 1 = 17.
    const TRect box(int(std::floor(x - r)), int(std::floor(y - r)), int(std::ceil(x + r)) + 1,
                    int(std::ceil(y + r)) + 1);
    return IntersectRect(box, TRect(0, 0, w, h));
}

// Full weight inside the core, a smoothstep fall to zero at the rim, then scaled by opacity to
// 0..256. Example r = 10, feather 50: core 5, and d = 7.5 gives t = 0.5, w = 0.5, weight 128.
int BrushWeight(const TRetouchBrush& brush, double d) {
    const double r = std::clamp(brush.Radius, 1, 150);
    const double core = r * (100 - std::clamp(brush.Feather, 0, 100)) / 100.0;
    const int opacity = std::clamp(brush.Opacity, 0, 100);
    // Returning here before the division means feather 0 (core equal to r) never divides by zero.
    if (d >= r) return 0;
    double w = 1;
    if (d > core) {
        const double t = (d - core) / (r - core); // 0 at the core, 1 at the rim
        w = 1 - t * t * (3 - 2 * t);
    }
    return RoundInt(w * kFull * opacity / 100.0);
}

TRect ApplyDab(TBitmap32& bitmap, const TDab& dab, double x, double y) {
    const int W = bitmap.Width(), H = bitmap.Height();
    const TRect r = DabRect(dab.Brush, x, y, W, H);
    // Opacity 0 would give weight 0 everywhere, so nothing is done.
    if (r.IsEmpty() || dab.Brush.Opacity <= 0) return TRect();
    // Restore reads the source at the same coordinates, so it needs a source of identical size.
    if (dab.Tool == rtRestore && (!dab.Source || dab.Source->Width() != W || dab.Source->Height() != H))
        return TRect();

    // What the tool reads, copied first so the dab never reads its own output.
    const int k = dab.Tool == rtBlur ? 2 : 1;
    std::vector<TColor32> patch;
    int px0 = 0, py0 = 0, pw = 0, ph = 0;
    if (dab.Tool == rtBlur || dab.Tool == rtSharpen) {
        // The patch is the dab box plus the window margin, so every BoxMean reads pixels as they
        // were before this dab; px0 and py0 convert picture coordinates into patch coordinates.
        const TRect p = IntersectRect(TRect(r.Left - k, r.Top - k, r.Right + k, r.Bottom + k), TRect(0, 0, W, H));
        px0 = p.Left;
        py0 = p.Top;
        pw = p.Width();
        ph = p.Height();
        patch.resize(size_t(pw) * size_t(ph));
        for (int j = 0; j < ph; ++j)
            std::copy_n(bitmap.PixelPtr(px0, py0 + j), pw, patch.data() + size_t(j) * size_t(pw));
    } else if (dab.Tool == rtClone) {
        // Cloning from the bitmap itself is allowed; the copy keeps pixels written earlier in this
        // dab from being cloned again.
        const TBitmap32& src = dab.Source ? *dab.Source : bitmap;
        if (src.Width() != W || src.Height() != H) return TRect();
        px0 = r.Left + dab.CloneOffset.X;
        py0 = r.Top + dab.CloneOffset.Y;
        pw = r.Width();
        ph = r.Height();
        // Zero entries are never used: the same out-of-picture test at the clone case skips those
        // pixels.
        patch.assign(size_t(pw) * size_t(ph), 0);
        // Outside the picture the clone has no source: those pixels stay.
        for (int j = 0; j < ph; ++j) {
            const int sy = py0 + j;
            if (sy < 0 || sy >= H) continue;
            for (int i = 0; i < pw; ++i) {
                const int sx = px0 + i;
                if (sx >= 0 && sx < W) patch[size_t(j) * size_t(pw) + size_t(i)] = src.Pixel(sx, sy);
            }
        }
    }
    const TCurves& curves = Curves();
    // The squared radius lets pixels at or past the rim be skipped before taking a square root.
    const double r2 = double(std::clamp(dab.Brush.Radius, 1, 150)) * std::clamp(dab.Brush.Radius, 1, 150);
    TRect changed;
    for (int py = r.Top; py < r.Bottom; ++py) {
        TColor32* row = bitmap.PixelPtr(0, py);
        // Distances are measured from pixel centres.
        const double dy = py + 0.5 - y;
        for (int pxi = r.Left; pxi < r.Right; ++pxi) {
            const double dx = pxi + 0.5 - x;
            const double d2 = dx * dx + dy * dy;
            if (d2 >= r2) continue;
            const int w = BrushWeight(dab.Brush, std::sqrt(d2));
            if (w <= 0) continue;
            TColor32& p = row[pxi];
            TColor32 n = p;
            switch (dab.Tool) {
            case rtClone: {
                const int sx = pxi + dab.CloneOffset.X, sy = py + dab.CloneOffset.Y;
                if (sx < 0 || sy < 0 || sx >= W || sy >= H) continue;
                // The clone patch is exactly the dab box, so it is indexed relative to r, not px0
                // and py0.
                n = patch[size_t(py - r.Top) * size_t(pw) + size_t(pxi - r.Left)];
                break;
            }
            // Only alpha goes to 0; Mix then fades alpha by the brush weight.
            case rtErase: n = p & 0x00FFFFFFu; break;
            case rtBlur: n = BoxMean(patch, pw, ph, pxi - px0, py - py0, k); break;
            case rtSharpen: {
                const TColor32 m = BoxMean(patch, pw, ph, pxi - px0, py - py0, 1);
                auto s = [&](int shift) {
                    const int c = int((p >> shift) & 0xFF), a = int((m >> shift) & 0xFF);
                    // Unsharp step: the channel is pushed away from the 3x3 mean by their
                    // difference, clamped; alpha is kept.
                    return uint32_t(Clamp255(c + (c - a))) << shift;
                };
                n = (p & 0xFF000000u) | s(16) | s(8) | s(0);
                break;
            }
            case rtDodge: n = Curve(p, curves.Dodge); break;
            case rtBurn: n = Curve(p, curves.Burn); break;
            case rtLighten: n = Curve(p, curves.Lighten); break;
            case rtDarken: n = Curve(p, curves.Darken); break;
            // Factors 320 and 192 are 1.25 and 0.75 times the distance from luma.
            case rtSaturate: n = Saturation(p, 320); break;
            case rtDesaturate: n = Saturation(p, 192); break;
            case rtRestore: n = dab.Source->Pixel(pxi, py); break;
            case rtPaint: n = Blend(dab.Blend, p, dab.PaintColor); break;
            }
            // changed grows to the bounding box of pixels whose value really changed, and stays
            // empty if none did.
            const TColor32 out = Mix(p, n, w);
            if (out != p) {
                p = out;
                changed = UnionRect(changed, TRect(pxi, py, pxi + 1, py + 1));
            }
        }
    }
    return changed;
}

// Spacing is a quarter of the radius, at least 1. Example spacing 2.5, carry 1, length 6: dabs at
// 1.5 and 4.0, and carry becomes fmod(7, 2.5) = 2.0, the distance since the last dab.
std::vector<TFloatPoint> StrokePoints(TFloatPoint a, TFloatPoint b, const TRetouchBrush& brush, double& carry) {
    std::vector<TFloatPoint> out;
    const double spacing = std::max(1.0, std::clamp(brush.Radius, 1, 150) / 4.0);
    const double dx = double(b.X) - a.X, dy = double(b.Y) - a.Y;
    const double len = std::hypot(dx, dy);
    // A zero-length or non-finite segment yields no dabs and leaves carry untouched.
    if (!std::isfinite(len) || len <= 0) return out;
    // An invalid carry restarts the count, so the first dab lands one full spacing from a, not on
    // a.
    if (!std::isfinite(carry) || carry < 0 || carry >= spacing) carry = 0;
    // The first dab falls where the carried distance completes a spacing.
    double t = spacing - carry;
    // A jump across the whole picture still yields a bounded number of dabs.
    const int most = 20000;
    for (int n = 0; t <= len && n < most; ++n, t += spacing)
        out.push_back(TFloatPoint(float(a.X + dx * t / len), float(a.Y + dy * t / len)));
    carry = std::fmod(carry + len, spacing);
    return out;
}

// Pulls red toward the mean of green and blue; alpha, green and blue are unchanged.
TRect RemoveRedEye(TBitmap32& bitmap, const TRect& area, int tolerance) {
    const TRect r = IntersectRect(area, bitmap.BoundsRect());
    if (r.IsEmpty()) return TRect();
    tolerance = std::clamp(tolerance, 0, 255);
    TRect changed;
    for (int y = r.Top; y < r.Bottom; ++y) {
        TColor32* row = bitmap.PixelPtr(0, y);
        for (int x = r.Left; x < r.Right; ++x) {
            const TColor32 p = row[x];
            const int red = RedComponent(p), g = GreenComponent(p), b = BlueComponent(p);
            // Skin is red too, but not 1.6 times as red as it is green or blue.
            const int excess = red - std::max(g, b) * 8 / 5 - tolerance;
            if (excess <= 0) continue;
            // Full strength 32 levels past the threshold.
            const int w = std::min(kFull, excess * 8);
            // The target is below red whenever excess is positive, so the new red stays within
            // 0..255. Example tolerance 0, (110, 60, 50): excess 14, w 112, target 55, new red 110
            // - 25 = 85.
            const int target = (g + b) / 2;
            const int nr = red + (((target - red) * w) >> 8);
            // The mask clears only the red byte.
            row[x] = (p & 0xFF00FFFFu) | uint32_t(nr) << 16;
            changed = UnionRect(changed, TRect(x, y, x + 1, y + 1));
        }
    }
    return changed;
}

// ---------------------------------------------------------------- selections

namespace {

// Negative sizes become 0; the mask starts all unselected.
TSelection NewSelection(int w, int h) {
    TSelection s;
    s.Width = std::max(0, w);
    s.Height = std::max(0, h);
    s.Mask.assign(size_t(s.Width) * size_t(s.Height), 0);
    return s;
}

// No bounds check: every caller passes coordinates inside the mask.
void Mark(TSelection& s, int x, int y) {
    s.Mask[size_t(y) * size_t(s.Width) + size_t(x)] = 255;
    s.Bounds = UnionRect(s.Bounds, TRect(x, y, x + 1, y + 1));
}

} // namespace

TSelection SelectRectangle(int w, int h, const TRect& r) {
    TSelection s = NewSelection(w, h);
    // Whole rows are filled directly, so the clipped rectangle is itself the bounds.
    const TRect c = IntersectRect(r, TRect(0, 0, s.Width, s.Height));
    for (int y = c.Top; y < c.Bottom; ++y)
        std::fill_n(s.Mask.data() + size_t(y) * size_t(s.Width) + size_t(c.Left), c.Width(), uint8_t(255));
    s.Bounds = c;
    return s;
}

TSelection SelectEllipse(int w, int h, const TRect& r) {
    TSelection s = NewSelection(w, h);
    const TRect c = IntersectRect(r, TRect(0, 0, s.Width, s.Height));
    if (c.IsEmpty()) return s;
    // Pixel centres are tested against the ellipse inscribed in the unclipped r, so clipping cuts
    // the shape without changing it; a non-empty c implies non-zero radii.
    const double cx = (double(r.Left) + r.Right) / 2, cy = (double(r.Top) + r.Bottom) / 2;
    const double rx = (double(r.Right) - r.Left) / 2, ry = (double(r.Bottom) - r.Top) / 2;
    for (int y = c.Top; y < c.Bottom; ++y)
        for (int x = c.Left; x < c.Right; ++x) {
            const double u = (x + 0.5 - cx) / rx, v = (y + 0.5 - cy) / ry;
            if (u * u + v * v <= 1) Mark(s, x, y);
        }
    return s;
}

// Even-odd scanline fill at each row's centre line; the last point joins back to the first.
TSelection SelectLasso(int w, int h, const std::vector<TFloatPoint>& pts) {
    TSelection s = NewSelection(w, h);
    const size_t n = pts.size();
    if (n < 3) return s;
    std::vector<double> xs;
    for (int y = 0; y < s.Height; ++y) {
        const double sy = y + 0.5;
        xs.clear();
        for (size_t i = 0; i < n; ++i) {
            const TFloatPoint a = pts[i], b = pts[(i + 1) % n];
            if (!std::isfinite(a.X) || !std::isfinite(a.Y) || !std::isfinite(b.X) || !std::isfinite(b.Y)) continue;
            // An edge counts only if exactly one end lies at or above the line, so horizontal
            // edges drop out and a shared vertex is counted once.
            if ((a.Y <= sy) == (b.Y <= sy)) continue;
            xs.push_back(a.X + (sy - a.Y) * (double(b.X) - a.X) / (double(b.Y) - a.Y));
        }
        std::sort(xs.begin(), xs.end());
        for (size_t i = 0; i + 1 < xs.size(); i += 2) {
            // Pixels whose centres lie between a pair of crossings (a centre
            // on the right crossing is outside, as on the next span's left).
            const int x0 = std::max(0, int(std::ceil(std::clamp(xs[i] - 0.5, -1.0, double(s.Width)))));
            const int x1 =
                std::min(s.Width - 1, int(std::ceil(std::clamp(xs[i + 1] - 0.5, -1.0, double(s.Width)))) - 1);
            for (int x = x0; x <= x1; ++x) Mark(s, x, y);
        }
    }
    return s;
}

TSelection SelectMagicWand(const TBitmap32& bitmap, int x, int y, int tolerance, bool contiguous) {
    const int W = bitmap.Width(), H = bitmap.Height();
    TSelection s = NewSelection(W, H);
    if (x < 0 || y < 0 || x >= W || y >= H) return s;
    // Percent to a per-channel level difference: 100 gives 255, matching every colour; all four
    // channels, alpha included, are compared with the seed.
    const int tol = RoundInt(std::clamp(tolerance, 0, 100) * 2.55);
    const TColor32 seed = bitmap.Pixel(x, y);
    auto near = [&](TColor32 c) {
        for (int shift : {0, 8, 16, 24})
            if (std::abs(int((c >> shift) & 0xFF) - int((seed >> shift) & 0xFF)) > tol) return false;
        return true;
    };
    if (!contiguous) {
        for (int j = 0; j < H; ++j)
            for (int i = 0; i < W; ++i)
                if (near(bitmap.Pixel(i, j))) Mark(s, i, j);
        return s;
    }
    // Span fill: each stack entry is a pixel whose row run is still to be filled.
    std::vector<TPoint> stack{TPoint(x, y)};
    while (!stack.empty()) {
        const TPoint p = stack.back();
        stack.pop_back();
        const size_t at = size_t(p.Y) * size_t(W);
        // A pixel may be pushed more than once; an already marked one is skipped.
        if (s.Mask[at + size_t(p.X)] || !near(bitmap.Pixel(p.X, p.Y))) continue;
        int l = p.X, r = p.X;
        while (l > 0 && !s.Mask[at + size_t(l - 1)] && near(bitmap.Pixel(l - 1, p.Y))) --l;
        while (r + 1 < W && !s.Mask[at + size_t(r + 1)] && near(bitmap.Pixel(r + 1, p.Y))) ++r;
        for (int i = l; i <= r; ++i) Mark(s, i, p.Y);
        // In the rows above and below the run, one entry is pushed at the start of each stretch of
        // unmarked matching pixels; open records whether the previous pixel was such a candidate.
        for (int ny : {p.Y - 1, p.Y + 1}) {
            if (ny < 0 || ny >= H) continue;
            const size_t nat = size_t(ny) * size_t(W);
            bool open = false;
            for (int i = l; i <= r; ++i) {
                const bool candidate = !s.Mask[nat + size_t(i)] && near(bitmap.Pixel(i, ny));
                if (candidate && !open) stack.push_back(TPoint(i, ny));
                open = candidate;
            }
        }
    }
    return s;
}

TRect EraseSelection(TBitmap32& bitmap, const TSelection& s) {
    // A mask of another size or an empty selection changes nothing; the returned rectangle is the
    // selection bounds, not the exact pixels changed.
    if (s.Width != bitmap.Width() || s.Height != bitmap.Height() || s.Empty()) return TRect();
    for (int y = s.Bounds.Top; y < s.Bounds.Bottom; ++y) {
        TColor32* row = bitmap.PixelPtr(0, y);
        const uint8_t* m = s.Mask.data() + size_t(y) * size_t(s.Width);
        for (int x = s.Bounds.Left; x < s.Bounds.Right; ++x)
            if (m[x]) row[x] &= 0x00FFFFFFu;
    }
    return s.Bounds;
}

// ---------------------------------------------------------------- whole picture

void HueSaturationLightness(TBitmap32& bitmap, int hue, int saturation, int lightness) {
    // Hue in degrees becomes a fraction of a turn wrapped into 0..1. Positive saturation or
    // lightness moves the value toward 1 by that fraction, negative scales it toward 0: s = 0.4
    // gives 0.7 at +50 and 0.2 at -50. Fully transparent pixels are skipped.
    hue = std::clamp(hue, -180, 180);
    const float ds = std::clamp(saturation, -100, 100) / 100.0f;
    const float dl = std::clamp(lightness, -100, 100) / 100.0f;
    if (hue == 0 && ds == 0 && dl == 0) return;
    const float dh = hue / 360.0f;
    ParallelRows(0, bitmap.Height(), [&](int y) {
        TColor32* row = bitmap.ScanLine(y);
        for (int x = 0; x < bitmap.Width(); ++x) {
            const TColor32 p = row[x];
            if (AlphaComponent(p) == 0) continue;
            float h, s, l;
            RGBtoHSL(p, h, s, l);
            h += dh;
            if (h < 0) h += 1;
            if (h >= 1) h -= 1;
            s = ds >= 0 ? s + (1 - s) * ds : s * (1 + ds);
            l = dl >= 0 ? l + (1 - l) * dl : l * (1 + dl);
            row[x] = (p & 0xFF000000u) | (HSLtoRGB(h, s, l) & 0x00FFFFFFu);
        }
    });
}

void Colorize(TBitmap32& bitmap, int hue, int saturation, int lightness) {
    // The double modulo wraps negative hues: -30 becomes 330.
    const float h = float(((hue % 360) + 360) % 360) / 360.0f;
    const float s = std::clamp(saturation, 0, 100) / 100.0f;
    const float dl = std::clamp(lightness, -100, 100) / 100.0f;
    ParallelRows(0, bitmap.Height(), [&](int y) {
        TColor32* row = bitmap.ScanLine(y);
        for (int x = 0; x < bitmap.Width(); ++x) {
            const TColor32 p = row[x];
            if (AlphaComponent(p) == 0) continue;
            // Lightness comes from luma, so colour is replaced while brightness order is kept.
            float l = Luma(RedComponent(p), GreenComponent(p), BlueComponent(p)) / 255.0f;
            l = dl >= 0 ? l + (1 - l) * dl : l * (1 + dl);
            row[x] = (p & 0xFF000000u) | (HSLtoRGB(h, s, l) & 0x00FFFFFFu);
        }
    });
}

// One lookup table serves all three colour channels; alpha is kept. Example contrast 50,
// brightness 20: slope 2.5, shift 51, and 100 maps to 128 - 70 + 51 = 109.
void ContrastBrightness(TBitmap32& bitmap, int contrast, int brightness) {
    contrast = std::clamp(contrast, -100, 100);
    brightness = std::clamp(brightness, -100, 100);
    if (contrast == 0 && brightness == 0) return;
    // Contrast 100 makes the slope 4, -100 flattens everything to grey.
    const double slope = contrast >= 0 ? 1 + 3 * contrast / 100.0 : 1 + contrast / 100.0;
    const int shift = RoundInt(brightness * 2.55);
    std::array<uint8_t, 256> lut{};
    for (int c = 0; c < 256; ++c) lut[size_t(c)] = uint8_t(Clamp255(RoundInt(128 + (c - 128) * slope) + shift));
    ParallelRows(0, bitmap.Height(), [&](int y) {
        TColor32* row = bitmap.ScanLine(y);
        for (int x = 0; x < bitmap.Width(); ++x) {
            const TColor32 p = row[x];
            row[x] = (p & 0xFF000000u) | uint32_t(lut[RedComponent(p)]) << 16 |
                     uint32_t(lut[GreenComponent(p)]) << 8 | lut[BlueComponent(p)];
        }
    });
}

} // namespace orlenza
