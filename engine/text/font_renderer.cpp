// Measuring and drawing strings of one font.
#include "text/font_renderer.h"

#include "base/numbers.h"
#include "text/bidi_text.h"

#include <cmath>
#include <cstdlib>

namespace orlenza {

namespace {

// Whether a 64-bit value fits a 16.16 coordinate.
bool Fits(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

} // namespace

// Ascent is stored per 1000 font units, so it scales with the font height: an ascent of 800 at a
// font height of 10 gives 8. Without a font the result is 0.
double TdtpFontRenderer::Ascent() const { return FFont ? double(FFont->Ascent()) * FFontHeight / 1000.0 : 0; }

double TdtpFontRenderer::LineHeight() const { return FFont ? FFont->GetLineHeight(FFontHeight) : 0; }

// Walks the glyphs in logical order, sums their advances in font units and scales once at the end.
// The height is set before the font check, so a renderer without a font reports 0 by 0.
void TdtpFontRenderer::TextExtent(std::u16string_view text, double& width, double& height) const {
    height = LineHeight();
    width = 0;
    if (!FFont) return;
    double w = 0;
    const size_t n = text.size();
    for (size_t i = 0; i < n; ++i) {
        const TdtpGlyph* g = FFont->GlyphFor(text[i]);
        // Black-box correction: a first glyph whose ink starts left of its origin (BlackboxLeft
        // -20) adds 20 units, so that ink lies inside the width. The last glyph counts to the
        // right edge of its ink instead of its advance. For a single glyph both rules apply, so
        // left -20 and width 640 give 20 + 620 = 640.
        if (FCorrectBlackBox && i == 0 && g->BlackboxLeft() < 0) w -= double(g->BlackboxLeft());
        if (FCorrectBlackBox && i + 1 == n) w += double(g->BlackboxLeft()) + double(g->BlackboxWidth());
        else w += double(g->IncX());
    }
    // Spacing goes only between characters: three characters at 0.1 em add 2 x 100 = 200 font
    // units.
    if (FCharacterSpacing != 0 && n >= 2) w += 1000.0 * FCharacterSpacing * double(n - 1);
    width = w * FFontHeight / 1000.0;
}

// FAdvanceSum[i] holds the advances of the first i glyphs, so it has one more entry than
// FPrepared. Without a font it stays {0} and every range measures 0. The glyph pointers are kept
// until the next Prepare.
void TdtpFontRenderer::Prepare(std::u16string_view text) {
    FPrepared.clear();
    FAdvanceSum.assign(1, 0);
    if (!FFont) return;
    FPrepared.reserve(text.size());
    FAdvanceSum.reserve(text.size() + 1);
    int64_t sum = 0;
    for (char16_t c : text) {
        const TdtpGlyph* g = FFont->GlyphFor(c);
        FPrepared.push_back(g);
        sum += g->IncX();
        FAdvanceSum.push_back(sum);
    }
}

// Count is clipped to the prepared text, and an empty or out-of-range request gives width 0. The
// advances of glyphs start to start+count-1 are a difference of two prefix sums: start 2 and count
// 3 give FAdvanceSum[5] - FAdvanceSum[2].
void TdtpFontRenderer::TextExtentOfRange(size_t start, size_t count, double& width, double& height) const {
    height = LineHeight();
    width = 0;
    if (!FFont || start >= FPrepared.size() || count == 0) return;
    count = std::min(count, FPrepared.size() - start);
    double w = double(FAdvanceSum[start + count] - FAdvanceSum[start]);
    const TdtpGlyph* first = FPrepared[start];
    const TdtpGlyph* last = FPrepared[start + count - 1];
    if (FCorrectBlackBox) {
        if (first->BlackboxLeft() < 0) w -= double(first->BlackboxLeft());
        // This is the same correction as in TextExtent: the last glyph's advance, already in the
        // prefix sum, is replaced by the right edge of its ink.
        w += double(last->BlackboxLeft()) + double(last->BlackboxWidth()) - double(last->IncX());
    }
    if (FCharacterSpacing != 0 && count >= 2) w += 1000.0 * FCharacterSpacing * double(count - 1);
    width = w * FFontHeight / 1000.0;
}

// out needs room for text.size() + 1 entries. Unlike TextExtent, spacing is added after every
// character, the last one included, so out[n] is the advances plus n spacings. Without a font only
// the spacing moves the caret.
void TdtpFontRenderer::GetCharacterPositions(std::u16string_view text, TFloatPoint* out) const {
    const double f = FFontHeight / 1000.0;
    double s = 0;
    const size_t n = text.size();
    for (size_t i = 0; i < n; ++i) {
        const TdtpGlyph* g = FFont ? FFont->GlyphFor(text[i]) : nullptr;
        if (g && FCorrectBlackBox && i == 0 && g->BlackboxLeft() < 0) s -= double(g->BlackboxLeft()) * f;
        out[i].X = float(s);
        s += ((g ? double(g->IncX()) : 0) + 1000.0 * FCharacterSpacing) * f;
    }
    out[n].X = float(s);
}

// Works in 16.16 output units throughout: x and y are scaled by 65536, and k turns font units into
// output units, so a 16.16 glyph coordinate times k is already 16.16 output. The breakup length is
// converted the same way, and a result of 0 or less leaves edges uncut.
void TdtpFontRenderer::TextToPolygon(double x, double y, double renderScale, std::u16string_view text,
                                     TArrayOfArrayOfFixedPoint& poly) const {
    if (FGlyphPlacement) FGlyphPlacement->clear();
    if (!FFont) return;
    const double k = renderScale * FFontHeight / 1000.0;
    double pen = x * 65536.0;
    const double base = y * 65536.0;
    const double spacing = 1000.0 * FCharacterSpacing;
    const int64_t b = RoundInt64(renderScale * FBreakupLength * 65536.0);
    const bool breakup = b > 0;
    // Drawing uses the visual order, so the black-box correction below looks at the leftmost glyph
    // shown. For right-to-left text that glyph is not text[0].
    const std::u16string shown = reorder(text);
    if (shown.empty()) return;
    if (FCorrectBlackBox) {
        const TdtpGlyph* g = FFont->GlyphFor(shown[0]);
        if (g->BlackboxLeft() < 0) pen += -double(g->BlackboxLeft()) * k * 65536.0;
    }
    const TFontStyles style = FFont->Style();
    // The winding of the first outline whose direction can be found is kept for the whole string
    // and orients the underline and strike-out bars. Until one is found, bars take the reverse
    // corner order.
    TdtpWindingDirectionType winding = wdNotSet;
    bool windingKnown = false;
    TArrayOfFixedPoint contour;

    // Maps a point of the glyph (16.16 font units) to the output; false when
    // it falls outside the 16.16 range.
    auto map = [&](TFixedPoint p, int64_t& ox, int64_t& oy) {
        ox = RoundInt64(double(p.X) * k + pen);
        oy = RoundInt64(double(p.Y) * k + base);
        return Fits(ox) && Fits(oy);
    };
    auto emit = [&](TArrayOfFixedPoint& c) {
        if (!c.empty()) poly.push_back(std::move(c));
        c = TArrayOfFixedPoint();
    };
    // A bar in font units (x0..x1, y0..y1) as one contour.
    auto bar = [&](double x0, double x1, double y0, double y1) {
        TFixedPoint tl(Fixed(x0), Fixed(y0)), tr(Fixed(x1), Fixed(y0)), br(Fixed(x1), Fixed(y1)), bl(Fixed(x0), Fixed(y1));
        const TFixedPoint order[4] = {tl, tr, br, bl};
        const TFixedPoint reverse[4] = {bl, br, tr, tl};
        const TFixedPoint* pts = winding == wdClockwise ? order : reverse;
        TArrayOfFixedPoint c;
        for (int i = 0; i < 4; ++i) {
            int64_t ox, oy;
            // A bar with any corner outside the 16.16 range is dropped whole.
            if (!map(pts[i], ox, oy)) return;
            c.emplace_back(TFixed(ox), TFixed(oy));
        }
        emit(c);
    };

    for (char16_t ch : shown) {
        const TdtpGlyph* g = FFont->GlyphFor(ch);
        // The placement's index is remembered because its contour count is known only after the
        // glyph's contours and bars are appended.
        const size_t placementIndex = FGlyphPlacement ? FGlyphPlacement->size() : 0;
        if (FGlyphPlacement) {
            TdtpGlyphPlacement pl;
            const int64_t left = RoundInt64(pen);
            const int64_t right = RoundInt64(double(g->BlackboxWidth()) * k * 65536.0 + pen);
            pl.FLeft = TFixed(std::clamp<int64_t>(left, INT32_MIN, INT32_MAX));
            pl.FRight = TFixed(std::clamp<int64_t>(right, INT32_MIN, INT32_MAX));
            // Counts the contours already in poly, including any the caller passed in, so the
            // index points into the shared output.
            pl.FPolygonIndex = int(poly.size());
            FGlyphPlacement->push_back(pl);
        }
        const size_t before = poly.size();
        if (const TGlyphPolygon* gp = g->Polygon()) {
            if (!windingKnown) {
                winding = DetectWindingDirection(*gp);
                windingKnown = winding != wdNotSet;
            }
            for (const TArrayOfFixedPoint& src : *gp) {
                const size_t n = src.size();
                contour.clear();
                contour.reserve(n);
                bool ok = true;
                int64_t rx = 0, ry = 0;
                if (!breakup || n < 2) {
                    for (const TFixedPoint& p : src) {
                        int64_t ox, oy;
                        if (!(ok = map(p, ox, oy))) break;
                        contour.emplace_back(TFixed(ox), TFixed(oy));
                    }
                } else {
                    // Breakup walks every edge, the closing one included (j == n wraps to the
                    // first point). It inserts m - 1 evenly spaced points, where m is the edge
                    // length over the piece length, rounded and at least 1. An edge of 10 units
                    // with pieces of 3 gives m = 3 and points at 1/3 and 2/3. The closing edge
                    // ends at the first point, so that point is not appended again.
                    ok = map(src[0], rx, ry);
                    if (ok) contour.emplace_back(TFixed(rx), TFixed(ry));
                    for (size_t j = 1; ok && j <= n; ++j) {
                        int64_t qx, qy;
                        if (!(ok = map(src[j % n], qx, qy))) break;
                        const int64_t dx = qx - rx, dy = qy - ry;
                        int64_t e;
                        if (dx == 0) e = std::llabs(dy);
                        else if (dy == 0) e = std::llabs(dx);
                        else e = RoundInt64(std::sqrt(double(dx) * double(dx) + double(dy) * double(dy)));
                        const int64_t m = std::max<int64_t>(1, RoundInt64(double(e) / double(b)));
                        for (int64_t t = 1; t < m; ++t) {
                            const double f = double(t) / double(m);
                            contour.emplace_back(TFixed(RoundInt64(double(rx) + double(dx) * f)),
                                                 TFixed(RoundInt64(double(ry) + double(dy) * f)));
                        }
                        if (j != n) contour.emplace_back(TFixed(qx), TFixed(qy));
                        rx = qx;
                        ry = qy;
                    }
                }
                // A contour with any point out of range was cut short and is left out. The glyph's
                // other contours are still drawn.
                if (ok) emit(contour);
            }
        }
        const double advance = double(g->IncX()) + spacing;
        if (style & fsUnderline) {
            const double d = double(FFont->Descent());
            // Bars span the advance including spacing, in Y-down font units: a descent of 200 puts
            // the underline from 95 to 170 units below the baseline.
            bar(0, advance, d - 105, d - 30);
        }
        if (style & fsStrikeOut) {
            // Ascent is halved in integer arithmetic before the conversion: an ascent of 800 gives
            // a bar from 200 to 145 units above the baseline.
            const double a = double(FFont->Ascent() / 2);
            bar(0, advance, 200 - a, 255 - a);
        }
        if (FGlyphPlacement) (*FGlyphPlacement)[placementIndex].FPolygonCount = int(poly.size() - before);
        // The pen moves by advance plus spacing in output units, whether or not the glyph had ink.
        pen += advance * 65536.0 * k;
    }
}

} // namespace orlenza
