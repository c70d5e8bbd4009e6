/*
 * Builds the point lines of a polygon mask in the unit square and fills them into a coverage map.
 * Every setter goes through ChangePolygon, which only raises FPolygonChanged; PaintMask rebuilds
 * the points through BuildMaskPoints when that flag is set, maps the unit square onto the mask's
 * rectangle of the view, and copies the rasterised spans into the map before the base class
 * paints. Properties extends the position mask's table, and LoadFromXml raises the flag so loaded
 * values take effect at the next paint.
 */
#include "effects/polygon_mask.h"

#include "raster/polygon_helpers.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace orlenza {

void TdtpPolygonMask::SetShape(TdtpPolygonMaskShape v) {
    // Values past msStar are ignored, so the switch in BuildMaskPoints always meets a known shape.
    if (int(v) > int(msStar)) return;
    ChangePolygon(FShape, v);
}

void TdtpPolygonMask::SetStyle(TdtpPolygonMaskStyle v) {
    // Styles past psShape are ignored.
    if (int(v) > int(psShape)) return;
    ChangePolygon(FStyle, v);
}

void TdtpPolygonMask::ClearPoints() { FPts.clear(); }

void TdtpPolygonMask::NewPointLine() { FPts.emplace_back(); }

void TdtpPolygonMask::AddPoint(float x, float y) {
    // A first point needs no NewPointLine: the line is started here, so ClearPoints followed by
    // AddPoint calls yields one line.
    if (FPts.empty()) FPts.emplace_back();
    FPts.back().emplace_back(x, y);
}

void TdtpPolygonMask::BuildMaskPoints() {
    // Only psUser keeps its points. Every other style clears them, so the glyph styles end with no
    // lines and PaintMask fills nothing.
    if (FStyle == psUser) return;
    ClearPoints();
    if (FStyle != psShape) return; // glyph outlines: none yet
    std::vector<TFloatPoint> u;
    switch (FShape) {
    case msEllipse: {
        // The loops read u[0] to u[n], the arc of one quadrant. Each quadrant is a mirror of it,
        // halved about the centre (0.5, 0.5), with the index running forwards and backwards in
        // turn so the quadrants follow one another. Each quadrant uses n of the n + 1 arc points.
        const int n = QuarterArcPoints(100, u);
        auto e = [&](int i) { return TFloatPoint(0.5f * u[size_t(i)].X, 0.5f * u[size_t(i)].Y); };
        for (int i = 0; i < n; ++i) AddPoint(0.5f + e(i).X, 0.5f + e(i).Y);
        for (int i = n; i >= 1; --i) AddPoint(0.5f - e(i).X, 0.5f + e(i).Y);
        for (int i = 0; i < n; ++i) AddPoint(0.5f - e(i).X, 0.5f - e(i).Y);
        for (int i = n; i >= 1; --i) AddPoint(0.5f + e(i).X, 0.5f - e(i).Y);
        break;
    }
    case msRoundRect: {
        const int n = QuarterArcPoints(100, u);
        // Corner insets have a radius of 0.2 of the square. For an arc point (1, 0), d is (0,
        // 0.2). The four corners use all n + 1 points and are mirrored in the order top-left,
        // top-right, bottom-right, bottom-left.
        auto d = [&](int i) { return TFloatPoint(0.2f * (1 - u[size_t(i)].X), 0.2f * (1 - u[size_t(i)].Y)); };
        for (int i = 0; i <= n; ++i) AddPoint(d(i).X, d(i).Y);
        for (int i = n; i >= 0; --i) AddPoint(1 - d(i).X, d(i).Y);
        for (int i = 0; i <= n; ++i) AddPoint(1 - d(i).X, 1 - d(i).Y);
        for (int i = n; i >= 0; --i) AddPoint(d(i).X, 1 - d(i).Y);
        break;
    }
    case msStar: {
        // Ten points alternate between outer tips at radius 1 and inner corners at radius 0.39,
        // each turned pi/5 past its tip. The first tip is at angle -pi/2, which is (0, -1).
        const double pi = std::numbers::pi;
        std::vector<TFloatPoint> p;
        for (int k = 0; k < 5; ++k) {
            const double a = 2 * pi * k / 5 - pi / 2;
            p.emplace_back(float(std::cos(a)), float(std::sin(a)));
            p.emplace_back(float(0.39 * std::cos(a + pi / 5)), float(0.39 * std::sin(a + pi / 5)));
        }
        // The bounding box of the ten points is stretched to the unit square. It spans x
        // -0.951..0.951 and y -1..0.809, so the tip (0, -1) lands at (0.5, 0).
        float x0 = p[0].X, x1 = p[0].X, y0 = p[0].Y, y1 = p[0].Y;
        for (auto& q : p) {
            x0 = std::min(x0, q.X), x1 = std::max(x1, q.X);
            y0 = std::min(y0, q.Y), y1 = std::max(y1, q.Y);
        }
        // A zero extent divides by 1 instead of 0.
        const float rx = x1 - x0 != 0 ? x1 - x0 : 1, ry = y1 - y0 != 0 ? y1 - y0 : 1;
        for (auto& q : p) AddPoint((q.X - x0) / rx, (q.Y - y0) / ry);
        break;
    }
    }
}

void TdtpPolygonMask::PaintMask(TByteMap& map, const TByteMap& alphaMap, const TRect& view) {
    // Points are rebuilt only after a change or a load, not on every paint.
    if (FPolygonChanged) {
        BuildMaskPoints();
        FPolygonChanged = false;
    }
    const double w = view.Width(), h = view.Height();
    // Width and Height are sizes. A view 200 wide with Left 0.25 and Width 0.5 spans x from
    // view.Left + 50 to view.Left + 150.
    const double sx = w * FWidth, sy = h * FHeight;
    // A rectangle of no size (or turned inside out) covers nothing.
    if (!map.Empty() && !FPts.empty() && sx > 0 && sy > 0) {
        // The matrix only scales and shifts, by sx and sy and then to the rectangle's top-left
        // corner. It has no rotation or shear.
        TdtpMatrix m;
        m.A = sx;
        m.B = 0;
        m.C = 0;
        m.D = sy;
        m.E = w * FLeft + view.Left;
        m.F = h * FTop + view.Top;
        TRasterPolygon polygon, outline;
        BuildRasterPolygon(FPts, m, polygon, 0, true, false, outline);
        // Spans are clipped to the map, also where the form reaches past its
        // left edge.
        polygon.DrawFillSpans(TRect(0, 0, map.Width(), map.Height()),
                              [&](int x, int y, int count, const uint8_t* cov) {
                                  // Coverage bytes replace the map's bytes inside each span;
                                  // pixels outside the spans keep what the map held.
                                  std::memcpy(map.ScanLine(y) + x, cov, size_t(count));
                              });
    }
    // The base step runs whether or not anything was filled.
    TdtpMask::PaintMask(map, alphaMap, view);
}

const TMaskPropertyTable& TdtpPolygonMask::Properties() {
    using P = TMaskProperty;
    using M = TdtpMask;
    using G = TdtpPolygonMask;
    // Built once and chained to the position mask's table. Shape and Style are range-checked like
    // their setters.
    static const TMaskPropertyTable table(&TdtpPositionMask::Properties(), {
        P::String<&G::FGlyphFontName>("GlyphFontName"),
        P::Int<&G::FShape>("Shape", 0).Range(0, int(msStar)),
        P::Int<&G::FStyle>("Style", 0).Range(0, int(psShape)),
        P::Custom(
            "GlyphFontStyle",
            [](const M& m, TXmlNode n) {
                // No style bits writes no element. Reading then yields 0 again, so the value
                // survives a save and a load.
                const uint8_t s = static_cast<const G&>(m).FGlyphFontStyles;
                if (!s) return;
                TXmlNode e = n.append_child("GlyphFontStyle");
                WriteBool(e, "Bold", s & kGlyphBold);
                WriteBool(e, "Italic", s & kGlyphItalic);
                WriteBool(e, "Underline", s & kGlyphUnderline);
                WriteBool(e, "Strikeout", s & kGlyphStrikeOut);
            },
            [](M& m, TXmlNode n) {
                // A missing element clears any earlier styles rather than keeping them.
                uint8_t s = 0;
                if (TXmlNode e = n.child("GlyphFontStyle")) {
                    if (ReadBool(e, "Bold", false)) s |= kGlyphBold;
                    if (ReadBool(e, "Italic", false)) s |= kGlyphItalic;
                    if (ReadBool(e, "Underline", false)) s |= kGlyphUnderline;
                    if (ReadBool(e, "Strikeout", false)) s |= kGlyphStrikeOut;
                }
                // Written straight to the field, without ChangePolygon's flag. LoadFromXml raises
                // the flag after loading.
                static_cast<G&>(m).FGlyphFontStyles = s;
            }),
        P::String<&G::FGlyphText>("GlyphText"),
    });
    return table;
}

void TdtpPolygonMask::LoadFromXml(TXmlNode node) {
    TdtpPositionMask::LoadFromXml(node);
    // Loading may set Shape, Style or the glyph fields without ChangePolygon, so the flag is set
    // here to force a rebuild.
    FPolygonChanged = true;
}

} // namespace orlenza
