// Plain text and memo: measuring at 300 dots per inch, painting with the
// font fitted to each span.
#include "text/text_shape.h"

#include "base/numbers.h"
#include "core/document.h"
#include "raster/polygon.h"
#include "raster/polygon_helpers.h"

#include <algorithm>
#include <cmath>

namespace orlenza {

TdtpTextShape::TdtpTextShape() = default;

// Builds the renderer that MeasureText reads, with the font height in millimetres turned into
// whole pixels at kTextMeasureDpm; for example, 4.2 mm × 11.811 = 49.6, which rounds to a 50-pixel
// cell.
void TdtpTextShape::PrepareMeasuring() {
    EnsureFont();
    FMeasure = TdtpFontRenderer(FFont);
    FMeasure.SetFontHeight(RoundInt(FFontHeight * kTextMeasureDpm));
    FMeasure.SetCharacterSpacing(FCharacterSpacing);
    FMeasure.Prepare(FText);
}

void TdtpTextShape::MeasureText(int start, int count, float& width, float& height) {
    width = height = 0;
    // Without a font, or while FMeasure still holds another font because PrepareMeasuring has not
    // run since the change, the size stays zero.
    if (!FFont || FMeasure.Font() != FFont) return;
    double w = 0, h = 0;
    FMeasure.TextExtentOfRange(size_t(std::max(start, 0)), size_t(std::max(count, 0)), w, h);
    // A range that measures no width is given the width of a "w", so an empty span still gets a
    // caret-wide box; its height stays the one the range gave.
    if (RoundInt(w) <= 0) {
        double hw = 0;
        FMeasure.TextExtent(u"w", w, hw);
    }
    // Whole pixels, as a text output measures.
    width = float(std::ceil(w) / kTextMeasureDpm);
    height = float(std::ceil(h) / kTextMeasureDpm);
}

void TdtpTextShape::PixelExtent(const std::u16string& text, int cellHeight, double& w, double& h) {
    TdtpFontRenderer r(FFont);
    r.SetFontHeight(cellHeight);
    r.SetCharacterSpacing(FCharacterSpacing);
    r.TextExtent(text, w, h);
}

int TdtpTextShape::FitFontToSpan(const std::u16string& text, int cellHeight, double boxW, double boxH) {
    // A missing font, a cell height below 1, or a box that is zero, negative or NaN returns the
    // starting height unchanged.
    if (!FFont || cellHeight <= 0 || !(boxW > 0) || !(boxH > 0)) return cellHeight;
    double w = 0, h = 0;
    PixelExtent(text, cellHeight, w, h);
    // The extent grows in proportion to the height: start from there and
    // finish pixel by pixel.
    if (w > 0 && h > 0) {
        // Example: a cell of 50 px gives 200 × 60 px, and the box is 100 × 40 px, so f = min(0.5,
        // 0.667) = 0.5 and the estimate is a 25 px cell.
        const double f = std::min(boxW / w, boxH / h);
        const double est = std::floor(cellHeight * f);
        // The estimate is used only between 1 and a million, so the int cast cannot overflow and
        // the cell never reaches zero.
        if (est >= 1 && est < 1e6) cellHeight = int(est);
        PixelExtent(text, cellHeight, w, h);
    }
    if (w > boxW || h > boxH) {
        while (cellHeight > 1 && (w > boxW || h > boxH)) PixelExtent(text, --cellHeight, w, h);
    } else if (w < boxW && h < boxH) {
        int guard = 0;
        while (w < boxW && h < boxH && ++guard < 10000) PixelExtent(text, ++cellHeight, w, h);
        // The growing loop stops on the first height that passes the box, so it steps back one; if
        // it stopped on an exact fit, the height is kept.
        if (w > boxW || h > boxH) --cellHeight;
    }
    return std::max(cellHeight, 1);
}

void TdtpTextShape::PaintDIB(TBitmap32& bitmap, const TDeviceContext&) {
    if (!EnsureFont()) return;
    const TdtpMatrix& m = Transform().Matrix();
    const double r = MatrixScale(m);
    // A zero, NaN or infinite scale, or a cell above a million pixels, paints nothing.
    if (!(r > 0) || !std::isfinite(r) || FFontHeight * r > 1e6) return;
    // The font height in millimetres times the cache's pixels per millimetre; for example, 5 mm at
    // 4 px/mm gives a 20 px starting cell.
    const int cell = RoundInt(FFontHeight * r);
    TArrayOfArrayOfFixedPoint poly;
    for (int i = 0; i < SpanCount(); ++i) {
        const TdtpTextSpan& sp = Spans(i);
        const std::u16string t = sp.GetText();
        if (t.empty()) continue;
        const double boxW = sp.Width() * r, boxH = sp.Height() * r;
        // Each span is fitted on its own, so the lines of one text can end up at different pixel
        // heights.
        const int h = FitFontToSpan(t, cell, boxW, boxH);
        double w = 0, lh = 0;
        PixelExtent(t, h, w, lh);
        double offset = 0; // millimetres
        // The slack is turned back into millimetres; for example, a 120 px box, a 100 px text and
        // r = 4 give 5 mm for right alignment and 2.5 mm for centred.
        if (FAlignment == taRightJustify) offset = (boxW - w) / r;
        else if (FAlignment == taCenter) offset = (boxW - w) / r / 2;
        TdtpFontRenderer pr(FFont);
        pr.SetFontHeight(h);
        pr.SetCharacterSpacing(FCharacterSpacing);
        // The baseline in pixels below the span's top.
        const double base = pr.Ascent();
        TArrayOfArrayOfFixedPoint px;
        // The outline is made in pixels at the origin; each point is divided by r back to
        // millimetres, moved to the span's corner plus the offset, and then mapped by
        // ShapeToFloat.
        pr.TextToPolygon(0, base, 1, t, px);
        for (auto& c : px) {
            TArrayOfFixedPoint out;
            out.reserve(c.size());
            for (auto& q : c) {
                const TFloatPoint p = ShapeToFloat(
                    {float(sp.Left() + offset + FixedToFloat(q.X) / r), float(sp.Top() + FixedToFloat(q.Y) / r)});
                // Points beyond kMaxRasterCoord are dropped one by one, while the rest of their
                // contour is kept.
                if (std::fabs(p.X) < kMaxRasterCoord && std::fabs(p.Y) < kMaxRasterCoord)
                    out.push_back(FixedPoint(p.X, p.Y));
            }
            poly.push_back(std::move(out));
        }
    }
    // The contours of every span go into one polygon, filled once with the winding rule in the
    // font colour.
    TRasterPolygon p;
    p.FillMode = pfWinding;
    p.SetPoints(poly);
    if (!p.IsEmpty()) p.DrawFill(bitmap, Color32(FFontColor));
}

void TdtpTextShape::PrepareCaretMeasuring() {
    // Carets are placed at the document's render resolution when there is a document; a zero,
    // negative or NaN value falls back to the measuring resolution.
    FCaretDpm = FDocument ? FDocument->RenderDpm() : kTextMeasureDpm;
    if (!(FCaretDpm > 0)) FCaretDpm = kTextMeasureDpm;
}

void TdtpTextShape::SpanCaretPositions(int spanIndex) {
    const TdtpTextSpan& sp = Spans(spanIndex);
    // CharPos counts from 1, while FCaretPositions counts from 0.
    const int first = sp.CharPos() - 1;
    if (!FFont || first < 0) return;
    const std::u16string t = sp.GetText();
    const double d = FCaretDpm;
    const int cell = std::max(1, RoundInt(FFontHeight * d));
    double w = 0, h = 0;
    PixelExtent(t, cell, w, h);
    double offset = 0;
    if (FAlignment == taRightJustify) offset = (sp.Width() * d - w) / d;
    else if (FAlignment == taCenter) offset = (sp.Width() * d - w) / d / 2;
    TdtpFontRenderer r(FFont);
    r.SetFontHeight(cell);
    r.SetCharacterSpacing(FCharacterSpacing);
    // A span of n characters has n + 1 caret stops: one before each character and one after the
    // last.
    std::vector<TFloatPoint> pos(t.size() + 1);
    r.GetCharacterPositions(t, pos.data());
    // Only X is written, and stops past the end of FCaretPositions are skipped.
    for (size_t i = 0; i < pos.size(); ++i)
        if (size_t(first) + i < FCaretPositions.size())
            FCaretPositions[size_t(first) + i].X = float(offset + pos[i].X / d);
}

// ---------------------------------------------------------------- memo

TdtpMemoShape::TdtpMemoShape() {
    FMultiLine = true;
    FWordWrap = false;
    FAllowFontSizing = false;
}

std::vector<std::u16string> TdtpMemoShape::Lines() const {
    std::vector<std::pair<int, int>> lines;
    HardLines(lines);
    std::vector<std::u16string> out;
    // A text ending in a line break has no further line in the list.
    if (!lines.empty() && lines.back().first == lines.back().second && lines.size() > 1) lines.pop_back();
    // An empty text has no lines, whatever pairs HardLines gave.
    if (FText.empty()) return out;
    for (auto [a, b] : lines) out.push_back(FText.substr(size_t(a), size_t(b - a)));
    return out;
}

void TdtpMemoShape::SetLines(const std::vector<std::u16string>& lines) {
    std::u16string t;
    for (size_t i = 0; i < lines.size(); ++i) {
        // The separator goes only between lines, so {"a","b"} becomes "a\r\nb" with no trailing
        // break.
        if (i) t += u"\r\n";
        t += lines[i];
    }
    SetText(t);
}

void TdtpMemoShape::Rescale(double fx, double fy) {
    TdtpTextShape::Rescale(fx, fy);
    if (fy > 0 && std::isfinite(fy)) {
        // The font change is made without its own undo step, and FIsAdjusting is restored to its
        // earlier value rather than cleared; for example, fy = 0.5 turns a font height of 8 into
        // 4.
        DisableUndo();
        const bool wasAdjusting = FIsAdjusting;
        FIsAdjusting = true;
        SetFontHeight(FFontHeight * fy);
        FIsAdjusting = wasAdjusting;
        EnableUndo();
    }
}

} // namespace orlenza
