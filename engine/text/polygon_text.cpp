// Polygon texts: measuring through the font renderer, painting the glyph
// polygons with their outline.
#include "text/polygon_text.h"

#include "base/numbers.h"
#include "core/document.h"
#include "raster/polygon.h"
#include "raster/polygon_helpers.h"
#include "raster/stroke.h"
#include "text/font_manager.h"

#include <cmath>

namespace orlenza {

TdtpPolygonText::TdtpPolygonText() = default;

// The base destructor gives the font reference back to the document's font manager.
TdtpPolygonText::~TdtpPolygonText() = default;

void TdtpPolygonText::SetupRenderer(TdtpFontRenderer& r) {
    // The renderer is replaced whole, so nothing prepared for another font or text survives; only
    // the shape's settings are then applied.
    r = TdtpFontRenderer(FFont);
    r.SetFontHeight(FFontHeight);
    r.SetCorrectBlackBox(true);
    r.SetCharacterSpacing(FCharacterSpacing);
    r.SetWordSpacing(FWordSpacing);
    r.SetUseKerning(FUseKerning);
}

void TdtpPolygonText::PrepareMeasuring() {
    EnsureFont();
    SetupRenderer(FMeasure);
    // MeasureText reads FMeasure as prepared here, so layout has to call this before measuring; a
    // renderer holding another font yields zero sizes.
    FMeasure.Prepare(FText);
}

float TdtpPolygonText::LineSpacing() {
    if (!FFont) return 0;
    // Overrides the base rule with the font's own line height at FFontHeight, times the
    // line-height factor; without a font the spacing is 0.
    return float(FFont->GetLineHeight(FFontHeight) * FLineHeight);
}

void TdtpPolygonText::MeasureText(int start, int count, float& width, float& height) {
    width = height = 0;
    if (!FFont || FMeasure.Font() != FFont) return;
    double w = 0, h = 0;
    FMeasure.TextExtentOfRange(size_t(std::max(start, 0)), size_t(std::max(count, 0)), w, h);
    // A range with no width, such as an empty line, takes the width of "w" while keeping the
    // range's height, so an empty text still gets a box and a caret.
    if (w <= 0) {
        double hw = 0;
        FMeasure.TextExtent(u"w", w, hw);
    }
    width = float(w);
    height = float(h);
}

void TdtpPolygonText::SpanCaretPositions(int spanIndex) {
    const TdtpTextSpan& s = Spans(spanIndex);
    const int first = s.CharPos() - 1;
    if (!FFont || first < 0) return;
    const std::u16string t = s.GetText();
    std::vector<TFloatPoint> pos(t.size() + 1);
    TdtpFontRenderer r(FFont);
    SetupRenderer(r);
    // The renderer gives one X per caret index, t.size() + 1 of them, from the span's start;
    // UpdateCaretPositions adds the span's left afterwards, and indexes beyond the table are
    // dropped.
    r.GetCharacterPositions(t, pos.data());
    for (size_t i = 0; i < pos.size(); ++i)
        if (size_t(first) + i < FCaretPositions.size()) FCaretPositions[size_t(first) + i].X = pos[i].X;
}

void TdtpPolygonText::DrawTextPolygon(TBitmap32& bitmap, const TArrayOfArrayOfFixedPoint& poly, double scale) const {
    TRasterPolygon p;
    p.FillMode = pfWinding;
    p.SetPoints(poly);
    if (p.IsEmpty()) return;
    if (FFontUseOutline && FFontOutlineWidth > 0) {
        // The width is scaled to pixels and rounded; under half a pixel it rounds to 0 and no
        // outline is drawn.
        const double width = RoundInt(scale * FFontOutlineWidth);
        if (width > 0) {
            const TPolyPolygon stroke = BuildPolyPolyLine(p.ToFloat(), width, jsMitered, esClosed);
            PolyPolygonFill(bitmap, stroke, Color32(FFontOutlineColor), pfWinding);
        }
    }
    // The fill comes after the stroke and covers its inner half.
    p.DrawFill(bitmap, Color32(FFontColor));
}

void TdtpPolygonText::PaintDIB(TBitmap32& bitmap, const TDeviceContext&) {
    if (!EnsureFont()) return;
    const TdtpMatrix& m = Transform().Matrix();
    const double s = MatrixScale(m);
    // A NaN scale fails the s > 0 test as well, so nothing is painted for it.
    if (!(s > 0) || !std::isfinite(s)) return;
    // Upright means no rotation or skew and positive scales, so the renderer can place glyphs
    // directly in pixels.
    const bool upright = m.B == 0 && m.C == 0 && m.A > 0 && m.D > 0;
    TdtpFontRenderer r(FFont);
    SetupRenderer(r);
    const double ascent = r.Ascent();
    FPoly.clear();
    for (int i = 0; i < SpanCount(); ++i) {
        const TdtpTextSpan& sp = Spans(i);
        const std::u16string t = sp.GetText();
        if (t.empty()) continue;
        if (upright) {
            // Glyph polygons put the baseline at y 0, so the origin is the span's top moved down
            // by the ascent.
            const TFloatPoint o = ShapeToFloat({sp.Left(), float(sp.Top() + ascent)});
            r.TextToPolygon(o.X, o.Y, s, t, FPoly);
        } else {
            // Turned or skewed painting: the text in millimetres, mapped
            // point by point.
            TArrayOfArrayOfFixedPoint mm;
            r.TextToPolygon(sp.Left() * s, (sp.Top() + ascent) * s, s, t, mm);
            for (auto& c : mm) {
                TArrayOfFixedPoint out;
                out.reserve(c.size());
                for (auto& q : c) {
                    // Each point is divided by s back to shape units before ShapeToFloat maps it;
                    // points at or beyond kMaxRasterCoord are dropped from their contour.
                    const TFloatPoint p = ShapeToFloat({float(FixedToFloat(q.X) / s), float(FixedToFloat(q.Y) / s)});
                    if (std::fabs(p.X) < kMaxRasterCoord && std::fabs(p.Y) < kMaxRasterCoord)
                        out.push_back(FixedPoint(p.X, p.Y));
                }
                FPoly.push_back(std::move(out));
            }
        }
    }
    DrawTextPolygon(bitmap, FPoly, s);
}

// ---------------------------------------------------------------- memo

TdtpPolygonMemo::TdtpPolygonMemo() {
    FMultiLine = true;
    FWordWrap = false;
    FAllowFontSizing = false;
}

void TdtpPolygonMemo::Rescale(double fx, double fy) {
    TdtpPolygonText::Rescale(fx, fy);
    // The base rescale runs first, then the font follows the vertical factor: fy 1.5 turns 12 into
    // 18. Undo is off and FIsAdjusting is set so the resulting layout resizes the box without font
    // sizing reacting to it; the earlier flag value is restored afterwards.
    if (fy > 0 && std::isfinite(fy)) {
        DisableUndo();
        const bool wasAdjusting = FIsAdjusting;
        FIsAdjusting = true;
        SetFontHeight(FFontHeight * fy);
        FIsAdjusting = wasAdjusting;
        EnableUndo();
    }
}

} // namespace orlenza
