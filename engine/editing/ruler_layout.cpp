/*
 * Turns ruler settings and font metrics into pixel positions for labels, ticks, the hair-line
 * rectangle and the corner control, without drawing anything. LayoutRuler first places the scale
 * strip by direction, then derives pixels per unit and picks a label step so labels fall roughly
 * 40 pixels apart. It then walks integer mark indices over the visible span, shifted by Offset, to
 * emit labels and ticks. The index range is bounded by kMaxMarks and a magnitude check, so extreme
 * scales or offsets give empty lists rather than huge loops or int64 overflow.
 */
#include "editing/ruler_layout.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace orlenza {

namespace {
// A ruler never shows more marks than this, whatever its length and scale.
constexpr int64_t kMaxMarks = 100000;

bool Horizontal(TRulerDir d) { return d == rdTop || d == rdBottom; }
} // namespace

const char* RulerUnitText(TRulerUnits u) {
    switch (u) {
    case ruCenti: return "cm";
    case ruMilli: return "mm";
    case ruInch: return "in";
    case ruPixel: return "px";
    default: return "";
    }
}

const char* RulerUnitHint(TRulerUnits u) {
    switch (u) {
    case ruCenti: return "centimeter";
    case ruMilli: return "millimeter";
    case ruInch: return "inch";
    case ruPixel: return "pixel";
    default: return "";
    }
}

// With the default ScreenDpm of 3.5433 and scale 1, ruCenti gives 35.43 pixels per unit and ruInch
// 3.5433 * 25.4 = 90 pixels.
double RulerPixPerUnit(TRulerUnits u, double screenDpm, double scale) {
    double p = 1;
    switch (u) {
    case ruCenti: p = screenDpm * 10; break;
    case ruMilli: p = screenDpm; break;
    case ruInch: p = screenDpm * 25.4; break;
    default: p = 1; break;
    }
    return p * scale;
}

// Non-finite or out-of-range input clamps to plus or minus 2e9; NaN lands on the positive side
// because v < 0 is false for it. Example: 2.5 gives 3, while -2.7 has t = -2 and v - t = -0.7, so
// it stays -2.
int RulerRound(double v) {
    if (!std::isfinite(v) || std::fabs(v) > 2e9) return v < 0 ? -2000000000 : 2000000000;
    const double t = std::trunc(v);
    return int(v - t >= 0.5 ? t + 1 : t);
}

TRulerLayout LayoutRuler(const TRulerParams& p, const TRulerFontMetrics& font) {
    TRulerLayout r;
    const int w = p.Width, h = p.Height;
    const int i = p.Flat ? 1 : 2;
    const int th = font.TextHeight ? font.TextHeight("0") : 0;
    r.Inset = i;
    r.TextHeight = th;
    switch (p.Direction) {
    // Each strip is a band about one text height deep, kept 8 pixels from the edge that carries
    // the ticks.
    case rdTop: r.Strip = TRect(i, h - th - 7, w - i, h - 8); break;
    case rdBottom: r.Strip = TRect(i, 8, w - i, th + 7); break;
    case rdLeft: r.Strip = TRect(w - th - 6, i, w - 8, h - i); break;
    case rdRight: r.Strip = TRect(8, i, th + 6, h - i); break;
    }
    const double pix = RulerPixPerUnit(p.Units, p.ScreenDpm, p.Scale);
    r.PixPerUnit = pix;
    // A zero, negative or NaN density, or a non-finite offset, returns the strip and metrics with
    // no labels or ticks.
    if (!(pix > 0) || !std::isfinite(pix) || !std::isfinite(p.Offset)) return r;

    // Labels at least about 40 pixels apart, on round numbers of units.
    double step = 1, c = 40 / pix;
    while (c > 10) {
        step *= 10;
        c /= 10;
    }
    // For inches the table picks the first row whose bound exceeds c. At 90 pixels per inch, c =
    // 0.444 gives 16 subdivisions with every 4th tick long. If c is 1 or more, no row matches: 2
    // subdivisions, every tick long.
    if (p.Units == ruInch) {
        r.LabelStep = 1;
        struct Inch {
            double below;
            int subdivisions, longEvery;
        } static const table[] = {{0.12, 64, 4}, {0.21, 32, 4}, {0.49, 16, 4}, {0.7, 8, 2}, {1, 4, 2}};
        r.Subdivisions = 2;
        r.LongTickEvery = 1;
        for (const Inch& t : table)
            if (c < t.below) {
                r.Subdivisions = t.subdivisions;
                r.LongTickEvery = t.longEvery;
                break;
            }
    } else {
        r.Subdivisions = 10;
        if (c < 1.2) r.LabelStep = step, r.LongTickEvery = 5;
        else if (c < 2.5) r.LabelStep = 2 * step, r.LongTickEvery = 5;
        else if (c < 6) r.LabelStep = 5 * step, r.LongTickEvery = 2;
        else r.LabelStep = 10 * step, r.LongTickEvery = 5;
    }

    // A scale so small that its labels would not fit in a number: nothing.
    if (r.LabelStep > 1e15) return r;

    const int len = Horizontal(p.Direction) ? w : h;
    const double off = p.Offset;
    // floor and ceil include the marks that are only partly visible at either end. Refusing spans
    // over kMaxMarks or starts beyond 1e15 keeps the int64 conversion in range.
    auto range = [&](double spacing, int64_t& k0, int64_t& k1) {
        const double a = std::floor(off / spacing), b = std::ceil((len + off) / spacing);
        if (!std::isfinite(a) || !std::isfinite(b) || b - a > double(kMaxMarks) || std::fabs(a) > 1e15) return false;
        k0 = int64_t(a);
        k1 = int64_t(b);
        return true;
    };

    const double A = pix * r.LabelStep;
    int64_t k0 = 0, k1 = -1;
    if (range(A, k0, k1))
        for (int64_t k = k0; k <= k1; ++k) {
            TRulerLabel l;
            // Example: A = 35.43 and off = 100 give k0 = 2, so the first label sits at 70.87 - 100
            // = -29.13, which RulerRound truncates to -29.
            l.Pos = RulerRound(A * double(k) - off);
            // The value is rounded from LabelStep * k, so a fractional step product still prints
            // as a whole number. Without ShowMinus, negative values print as their absolute value.
            const int64_t value = int64_t(std::llround(r.LabelStep * double(k)));
            l.Text = std::to_string(p.ShowMinus ? value : std::llabs(value));
            // Half the text width centres the label on Pos. The vertical rulers add it on the left
            // and subtract it on the right, putting the text's start on opposite sides there.
            const int tw = (font.TextWidth ? font.TextWidth(l.Text) : 0) / 2;
            const int lh = font.TextHeight ? font.TextHeight(l.Text) : 0;
            switch (p.Direction) {
            case rdTop: l.At = TPoint(l.Pos - tw, h - lh - 8); break;
            case rdBottom: l.At = TPoint(l.Pos - tw, 8); break;
            case rdLeft: l.At = TPoint(w - lh - 7, l.Pos + tw); break;
            case rdRight: l.At = TPoint(lh + 7, l.Pos - tw); break;
            }
            r.Labels.push_back(std::move(l));
        }

    const double a = A / r.Subdivisions;
    if (range(a, k0, k1))
        for (int64_t k = k0; k <= k1; ++k) {
            TRulerTick t;
            t.Pos = RulerRound(a * double(k) - off);
            // Ticks at multiples of LongTickEvery are long, and this holds for negative k as well.
            // Labels fall every Subdivisions ticks, which is a multiple of LongTickEvery in each
            // case set above, so every label sits on a long tick.
            t.Long = k % r.LongTickEvery == 0;
            const int x = t.Pos;
            switch (p.Direction) {
            // Long ticks reach 7 pixels from the edge and short ones 5, with To excluded.
            case rdTop: t.From = TPoint(x, h - 1), t.To = TPoint(x, t.Long ? h - 8 : h - 6); break;
            case rdBottom: t.From = TPoint(x, 0), t.To = TPoint(x, t.Long ? 7 : 5); break;
            case rdLeft: t.From = TPoint(w - 1, x), t.To = TPoint(t.Long ? w - 8 : w - 6, x); break;
            case rdRight: t.From = TPoint(0, x), t.To = TPoint(t.Long ? 7 : 5, x); break;
            }
            r.Ticks.push_back(t);
        }
    return r;
}

TRect RulerHairLineRect(const TRulerParams& p, int th, int pos, THairLineStyle style) {
    if (pos == -1) return TRect();
    const int w = p.Width, h = p.Height;
    // hlsLine gives a one-pixel column ending at pos. hlsRect fills from pixel 1 up to pos.
    const int from = style == hlsLine ? pos - 1 : 1;
    switch (p.Direction) {
    case rdTop: return TRect(from, h - th - 7, pos, h - 8);
    case rdBottom: return style == hlsLine ? TRect(pos - 1, 8, pos, th + 6) : TRect(1, 8, pos, th + 7);
    case rdLeft: return TRect(w - th - 6, from, w - 8, pos);
    case rdRight: return TRect(8, from, th + 6, pos);
    }
    return TRect();
}

TRulerCornerLayout LayoutRulerCorner(int w, int h, bool flat, TCornerPos pos, TRulerUnits units,
                                     const TRulerFontMetrics& font) {
    TRulerCornerLayout r;
    r.Text = RulerUnitText(units);
    const int th = font.TextHeight ? font.TextHeight("0") : 0;
    const int tw = font.TextWidth ? font.TextWidth(r.Text) : 0;
    // band is the strip depth th + 6. The text is centred in it; for example, th = 13 and tw = 15
    // give band 19 and, for cpRightTop, x = (19 - 15) / 2 + 2 = 4.
    const int band = th + 6, i = flat ? 1 : 2, f = flat ? 1 : 0;
    switch (pos) {
    case cpLeftTop:
        r.Across = TRect(w - band, h - band - 1, w + f - 2, h - 8);
        r.Along = TRect(w - band, h - band, w - 8, h - i);
        r.TextAt = TPoint(w - band + 1 + (band - tw - 2) / 2, h - band - 1);
        break;
    case cpRightTop:
        r.Across = TRect(i, h - band - 1, band, h - 8);
        r.Along = TRect(8, h - band, band, h - i);
        r.TextAt = TPoint((band - tw) / 2 + 2, h - band);
        break;
    case cpLeftBottom:
        r.Across = TRect(w - band, 8, w - i, band + 1);
        r.Along = TRect(w - band, i, w - 8, band);
        r.TextAt = TPoint(w - band + 1 + (band - tw - 2) / 2, 8);
        break;
    case cpRightBottom:
        r.Across = TRect(i, 8, band, band + 1);
        r.Along = TRect(8, i, band, band);
        r.TextAt = TPoint((band - tw) / 2 + 2, 8);
        break;
    }
    return r;
}

} // namespace orlenza
