// Transformed texts: the stored polygon, its transforms, and painting.
#include "text/trans_form_text.h"

#include "base/numbers.h"
#include "base/property.h"
#include "core/document.h"
#include "raster/polygon_helpers.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string_view>
#include <vector>

namespace orlenza {

namespace {
// A float element that must be a finite number (the default otherwise).
float ReadFiniteFloat(TXmlNode node, const char* name, float def) {
    const double v = ReadFloat(node, name, def);
    // A value that is NaN, infinite or at least 1e7 in size falls back to the default.
    return std::isfinite(v) && std::fabs(v) < 1e7 ? float(v) : def;
}
} // namespace

namespace {

constexpr double kPi = std::numbers::pi;

bool Fits(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }
// (a x b) >> 16 with a 64-bit product (toward minus infinity).
int64_t FixMul(int64_t a, int64_t b) { return (a * b) >> 16; }
// Converts to 16.16 fixed point; for example, 1.5 becomes 98304.
int64_t FixOf(double v) { return RoundInt64(v * 65536.0); }

// Applies f to every point; points f refuses or whose results do not fit
// 16.16 are left out.
template <class F>
void MapPoints(TArrayOfArrayOfFixedPoint& poly, size_t from, size_t to, F f) {
    // Each contour is compacted in place, with k as the write index; a contour can end up empty
    // and is kept, and `to` is clamped to the polygon's size.
    for (size_t i = from; i < to && i < poly.size(); ++i) {
        TArrayOfFixedPoint& c = poly[i];
        size_t k = 0;
        for (const TFixedPoint& p : c) {
            int64_t x = p.X, y = p.Y;
            if (f(x, y) && Fits(x) && Fits(y)) c[k++] = TFixedPoint(TFixed(x), TFixed(y));
        }
        c.resize(k);
    }
}

} // namespace

// ---------------------------------------------------------------- fixed transform

void TFixedTransform::Clear() {
    // The identity matrix has 1.0 (65536) on the diagonal.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) M[i][j] = i == j ? 65536 : 0;
}

// TransformPoint computes M·p, so after M = a·M the newest step is applied after all the earlier
// ones. This is why Rotate followed by Translate rotates first and translates second.
void TFixedTransform::Multiply(const int64_t a[3][3]) {
    // The new step in front: M = a x M.
    int64_t r[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            int64_t s = 0;
            // Each term is shifted down on its own, so rounding happens once per product rather
            // than once per sum.
            for (int k = 0; k < 3; ++k) s += FixMul(a[i][k], M[k][j]);
            r[i][j] = s;
        }
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) M[i][j] = r[i][j];
}

void TFixedTransform::Translate(TFixed dx, TFixed dy) {
    const int64_t t[3][3] = {{65536, 0, dx}, {0, 65536, dy}, {0, 0, 65536}};
    Multiply(t);
}

void TFixedTransform::Rotate(TFixed cx, TFixed cy, double angle) {
    const bool around = cx != 0 || cy != 0;
    // Rotating about (cx, cy) is a move to the origin, a rotation, and a move back; a centre of
    // (0,0) skips both moves.
    if (around) Translate(-cx, -cy);
    const int64_t c = FixOf(std::cos(angle)), s = FixOf(std::sin(angle));
    // Maps (x, y) to (c·x + s·y, −s·x + c·y); at 90° the point (1,0) goes to (0,−1).
    const int64_t r[3][3] = {{c, s, 0}, {-s, c, 0}, {0, 0, 65536}};
    Multiply(r);
    if (around) Translate(cx, cy);
}

// When the result does not fit 32 bits, false is returned and p is left unchanged.
bool TFixedTransform::TransformPoint(TFixedPoint& p) const {
    const int64_t x = FixMul(M[0][0], p.X) + FixMul(M[0][1], p.Y) + M[0][2];
    const int64_t y = FixMul(M[1][0], p.X) + FixMul(M[1][1], p.Y) + M[1][2];
    if (!Fits(x) || !Fits(y)) return false;
    p = TFixedPoint(TFixed(x), TFixed(y));
    return true;
}

// ---------------------------------------------------------------- base

TdtpTransFormText::TdtpTransFormText() = default;

const TShapePropertyTable& TdtpTransFormText::Properties() {
    using P = TShapeProperty;
    using S = TdtpTransFormText;
    // The TransformMethod property is stored as an int limited to 0..1, after the properties
    // inherited from TdtpPolygonText.
    static const TShapePropertyTable table(&TdtpPolygonText::Properties(), {
        P::Int<&S::FTransformMethod>("TransformMethod", 0).Range(0, 1).Undoable<&S::SetTransformMethodInt>(),
    });
    return table;
}

void TdtpTransFormText::SetTransformMethod(TTransformMethod value) {
    if (value == FTransformMethod) return;
    // The old value goes to undo before the change; FBreakupPolygon follows the method, and
    // Relayout rebuilds the polygon.
    UndoAddProperty("TransformMethod");
    FTransformMethod = value;
    FBreakupPolygon = value == tmPoints;
    Relayout();
}

void TdtpTransFormText::SetupRenderer(TdtpFontRenderer& r) {
    TdtpPolygonText::SetupRenderer(r);
    r.SetGlyphPlacement(&FGlyphs);
    // The glyph list is attached to every rendering renderer; the breakup length is set only when
    // FBreakupPolygon is on.
    if (FBreakupPolygon) r.SetBreakupLength(1.0);
}

// Renders the text outline along with its glyph list, measures the text, bends the outline with
// ApplyTransform, and, when FScaleToTransform is set, moves the result to the origin and takes its
// bounds as the size.
void TdtpTransFormText::BuildTextPolygon() {
    FTextPoly.clear();
    FGlyphs.clear();
    FPolyWidth = FPolyHeight = 0;
    if (!EnsureFont()) return;
    TdtpFontRenderer r(FFont);
    SetupRenderer(r);
    r.TextToPolygon(0, r.Ascent(), 1, FText, FTextPoly);
    double ww = 0, hw = 0;
    {
        TdtpFontRenderer m(FFont);
        // The measuring renderer gets only the base set-up, so the glyph list and breakup are not
        // attached to it.
        TdtpPolygonText::SetupRenderer(m);
        m.TextExtent(u"w", ww, hw);
        m.TextExtent(FText, FPolyWidth, FPolyHeight);
    }
    // A text that measures no width, such as an empty one, is given the width of a "w".
    if (FixOf(FPolyWidth) <= 0) FPolyWidth = ww;
    const int64_t w = FixOf(FPolyWidth), h = FixOf(FPolyHeight);
    // When the size does not fit 16.16, the outline keeps its untransformed shape.
    if (!Fits(w) || !Fits(h)) return;
    ApplyTransform(TFixed(w), TFixed(h));
    if (FScaleToTransform) {
        int64_t x0 = INT64_MAX, y0 = INT64_MAX, x1 = INT64_MIN, y1 = INT64_MIN;
        for (auto& c : FTextPoly)
            for (auto& p : c) {
                x0 = std::min<int64_t>(x0, p.X);
                y0 = std::min<int64_t>(y0, p.Y);
                x1 = std::max<int64_t>(x1, p.X);
                y1 = std::max<int64_t>(y1, p.Y);
            }
        // x0 > x1 only happens when there are no points at all.
        if (x0 > x1) return;
        MapPoints(FTextPoly, 0, FTextPoly.size(), [&](int64_t& x, int64_t& y) {
            x -= x0;
            y -= y0;
            return true;
        });
        // The glyph edges are moved by the same x0, so caret positions stay in line with the
        // shifted outline.
        for (auto& g : FGlyphs) {
            g.FLeft = TFixed(std::clamp<int64_t>(int64_t(g.FLeft) - x0, INT32_MIN, INT32_MAX));
            g.FRight = TFixed(std::clamp<int64_t>(int64_t(g.FRight) - x0, INT32_MIN, INT32_MAX));
        }
        const double bw = double(x1 - x0) / 65536.0, bh = double(y1 - y0) / 65536.0;
        // The bounding box replaces the measured size only where it is larger than a "w"; for
        // example, a 30 mm wide curve replaces a measured width, while a 1 mm box keeps it.
        if (bw > ww) FPolyWidth = bw;
        if (bh > hw) FPolyHeight = bh;
    }
}

void TdtpTransFormText::PrepareMeasuring() {
    TdtpPolygonText::PrepareMeasuring();
    BuildTextPolygon();
}

// The line spacing is the first span's height, or the outline's height when there are no spans.
float TdtpTransFormText::LineSpacing() { return SpanCount() ? Spans(0).Height() : float(FPolyHeight); }

// The whole text is one box, so the range is ignored.
void TdtpTransFormText::MeasureText(int, int, float& width, float& height) {
    width = float(FPolyWidth);
    height = float(FPolyHeight);
}

void TdtpTransFormText::SpanCaretPositions(int spanIndex) {
    const TdtpTextSpan& s = Spans(spanIndex);
    const int first = s.CharPos() - 1;
    if (first < 0) return;
    // Stop i takes the left edge of glyph i; stops past the glyph list take the right edge of the
    // last glyph, and with no glyphs they stay at 0.
    for (int i = 0; i <= s.CharCount(); ++i) {
        const size_t k = size_t(first + i);
        if (k >= FCaretPositions.size()) break;
        float x = 0;
        if (size_t(i) < FGlyphs.size()) x = float(FGlyphs[size_t(i)].FLeft / 65536.0);
        else if (!FGlyphs.empty()) x = float(FGlyphs.back().FRight / 65536.0);
        FCaretPositions[k].X = x;
    }
}

void TdtpTransFormText::AfterTextLoaded() {
    TdtpPolygonText::AfterTextLoaded();
    BuildTextPolygon();
}

void TdtpTransFormText::PaintDIB(TBitmap32& bitmap, const TDeviceContext&) {
    if (!FFont || FTextPoly.empty()) return;
    const TdtpMatrix& m = Transform().Matrix();
    const double s = MatrixScale(m);
    // A zero, NaN or infinite scale, or a non-finite offset, paints nothing.
    if (!(s > 0) || !std::isfinite(s) || !std::isfinite(m.E) || !std::isfinite(m.F)) return;
    // The shape's matrix in 16.16 gives x' = a·x + c·y + e and y' = b·x + d·y + f; points that
    // overflow are dropped by MapPoints.
    const int64_t a = FixOf(m.A), b = FixOf(m.B), c = FixOf(m.C), d = FixOf(m.D), e = FixOf(m.E), f = FixOf(m.F);
    // The matrix is applied to a copy, so FTextPoly keeps the shape-space outline for the next
    // paint.
    FPoly = FTextPoly;
    MapPoints(FPoly, 0, FPoly.size(), [&](int64_t& x, int64_t& y) {
        const int64_t nx = FixMul(a, x) + FixMul(c, y) + e;
        const int64_t ny = FixMul(b, x) + FixMul(d, y) + f;
        x = nx;
        y = ny;
        return true;
    });
    DrawTextPolygon(bitmap, FPoly, s);
}

// ---------------------------------------------------------------- curved

TdtpCurvedText::TdtpCurvedText() {
    FTransformMethod = tmGlyphs;
    FScaleToTransform = true;
    FBreakupPolygon = true;
}

const TShapePropertyTable& TdtpCurvedText::Properties() {
    using P = TShapeProperty;
    using S = TdtpCurvedText;
    using Sh = TdtpShape;
    static const TShapePropertyTable table(&TdtpTransFormText::Properties(), {
        P::Float<&S::FCurveAngle>("CurveAngle", 0).Undoable<&S::SetCurveAngle>(),
    });
    (void)sizeof(Sh);
    return table;
}

void TdtpCurvedText::SetCurveAngle(float value) {
    if (value == FCurveAngle || !std::isfinite(value)) return;
    UndoAddProperty("CurveAngle");
    FCurveAngle = value;
    Relayout();
}

void TdtpCurvedText::ApplyTransform(TFixed w, TFixed h) {
    if (FCurveAngle == 0 || int64_t(w) * h == 0) return;
    const double wm = w / 65536.0;
    // CurveAngle in degrees is half the total bend; for example, a width of 100 and an angle of 90
    // give a radius of 31.83, and 100 / 31.83 = π, which is a half circle.
    const double radius = wm * 180.0 / (double(FCurveAngle) * 2 * kPi);
    // A tiny angle gives a radius beyond the fixed-point range: the text
    // stays straight.
    if (!std::isfinite(radius) || std::fabs(radius) * 65536.0 > double(INT32_MAX) / 4) return;
    if (FTransformMethod == tmGlyphs) {
        // Each glyph turns about a point at 70% of the height for an upward curve and at 30% for a
        // downward one.
        const int64_t cy = FCurveAngle > 0 ? RoundInt64(h * 0.7) : RoundInt64(h * 0.3);
        for (const TdtpGlyphPlacement& g : FGlyphs) {
            // d is the glyph centre's distance from the middle of the text, and phi = −d / radius
            // is its angle on the circle.
            const int64_t c = (int64_t(g.FLeft) + g.FRight) / 2;
            const int64_t d = c - w / 2;
            const double phi = -(1 / radius) * double(d) / 65536.0;
            // (tx, ty) lies on the circle around the origin; the glyph is rotated about (c, cy)
            // and moved so that point lands there. For example, d = 0 gives phi = 0 and the point
            // (0, −radius).
            const int64_t tx = -RoundInt64(std::sin(phi) * radius * 65536.0);
            const int64_t ty = -RoundInt64(std::cos(phi) * radius * 65536.0);
            // A glyph whose centre or move does not fit 32 bits is left where it is.
            if (!Fits(c) || !Fits(tx - c) || !Fits(ty - cy)) continue;
            TFixedTransform t;
            t.Rotate(TFixed(c), TFixed(cy), phi);
            t.Translate(TFixed(tx - c), TFixed(ty - cy));
            // Only the contours of this glyph, FPolygonCount of them starting at FPolygonIndex,
            // are moved.
            MapPoints(FTextPoly, size_t(g.FPolygonIndex), size_t(g.FPolygonIndex) + size_t(g.FPolygonCount),
                      [&](int64_t& x, int64_t& y) {
                          TFixedPoint p{TFixed(x), TFixed(y)};
                          if (!t.TransformPoint(p)) return false;
                          x = p.X;
                          y = p.Y;
                          return true;
                      });
        }
        return;
    }
    // Point by point, the bottom edge (y = h) lies at distance radius from the centre, the top at
    // radius + h, and x along the arc sets the angle.
    if (FCurveAngle > 0) {
        MapPoints(FTextPoly, 0, FTextPoly.size(), [&](int64_t& x, int64_t& y) {
            const double px = double(x - w / 2), py = double(y - h);
            const double r = radius - py / 65536.0;
            const double phi = -(1 / radius) * px / 65536.0;
            x = -RoundInt64(std::sin(phi) * r * 65536.0);
            y = -RoundInt64(std::cos(phi) * r * 65536.0);
            return true;
        });
    } else {
        // With a negative angle, r2 is positive; the top edge lies at distance r2, lower points
        // lie further out, and y keeps its sign, so the arc bends the other way.
        const double r2 = -(wm * 180.0) / (double(FCurveAngle) * 2 * kPi);
        MapPoints(FTextPoly, 0, FTextPoly.size(), [&](int64_t& x, int64_t& y) {
            const double px = double(x - w / 2), py = double(y);
            const double r = py / 65536.0 + r2;
            const double phi = -(1 / r2) * px / 65536.0;
            x = -RoundInt64(std::sin(phi) * r * 65536.0);
            y = RoundInt64(std::cos(phi) * r * 65536.0);
            return true;
        });
    }
}

// ---------------------------------------------------------------- wavy

void TWaveTransform::Changed() {
    // A wave without a parent only stores the value.
    if (FParent) FParent->Relayout();
}
void TWaveTransform::SetWaveLength(float v) {
    // A value that is unchanged, NaN or infinite is ignored.
    if (v == FWaveLength || !std::isfinite(v)) return;
    FWaveLength = v;
    Changed();
}
void TWaveTransform::SetWaveShift(float v) {
    if (v == FWaveShift || !std::isfinite(v)) return;
    FWaveShift = v;
    Changed();
}
void TWaveTransform::SetAmplitude(float v) {
    if (v == FAmplitude || !std::isfinite(v)) return;
    FAmplitude = v;
    Changed();
}
void TWaveTransform::SaveToXml(TXmlNode node) const {
    WriteFloat(node, "WaveLength", FWaveLength);
    WriteFloat(node, "WaveShift", FWaveShift);
    WriteFloat(node, "Amplitude", FAmplitude);
}
// A missing or invalid value loads as 0, and loading does not relay out the parent.
void TWaveTransform::LoadFromXml(TXmlNode node) {
    FWaveLength = ReadFiniteFloat(node, "WaveLength", 0);
    FWaveShift = ReadFiniteFloat(node, "WaveShift", 0);
    FAmplitude = ReadFiniteFloat(node, "Amplitude", 0);
}

TdtpWavyText::TdtpWavyText() {
    FBreakupPolygon = true;
    FScaleToTransform = true;
}

const TShapePropertyTable& TdtpWavyText::Properties() {
    using P = TShapeProperty;
    using S = TdtpWavyText;
    using Sh = TdtpShape;
    // The two waves are saved as child elements named "WaveX" and "WaveY".
    static const TShapePropertyTable table(&TdtpTransFormText::Properties(), {
        P::Custom(
            "WaveX", [](const Sh& o, TXmlNode n) { static_cast<const S&>(o).FWaveX.SaveToXml(n.append_child("WaveX")); },
            [](Sh& o, TXmlNode n) { static_cast<S&>(o).FWaveX.LoadFromXml(n.child("WaveX")); }),
        P::Custom(
            "WaveY", [](const Sh& o, TXmlNode n) { static_cast<const S&>(o).FWaveY.SaveToXml(n.append_child("WaveY")); },
            [](Sh& o, TXmlNode n) { static_cast<S&>(o).FWaveY.LoadFromXml(n.child("WaveY")); }),
    });
    return table;
}

void TdtpWavyText::ApplyTransform(TFixed, TFixed) {
    const bool wx = FWaveX.Active(), wy = FWaveY.Active();
    if (!wx && !wy) return;
    auto shift = [](const TWaveTransform& t, int64_t v) {
        // Example: a wavelength of 10, a shift of 0 and an amplitude of 2 give, at x = 2.5,
        // sin(π/2)·2 = 2 units.
        return RoundInt64(std::sin(2 * kPi / t.WaveLength() * (double(v) / 65536.0 + t.WaveShift())) *
                          t.Amplitude() * 65536.0);
    };
    MapPoints(FTextPoly, 0, FTextPoly.size(), [&](int64_t& x, int64_t& y) {
        // Both waves read the original coordinates, so the order in which they are applied does
        // not matter.
        const int64_t x0 = x, y0 = y;
        if (wx) y = y0 - shift(FWaveX, x0);
        if (wy) x = x0 - shift(FWaveY, y0);
        return true;
    });
}

// ---------------------------------------------------------------- projective

TdtpProjectiveText::TdtpProjectiveText() {
    FScaleToTransform = false;
    FAutoSize = false;
    FDocWidth = 40;
    FDocHeight = 30;
    // The corners are kept in the order top-left, top-right, bottom-left, bottom-right of the 40 ×
    // 30 box.
    FPoints = {TFloatPoint{0, 0}, TFloatPoint{40, 0}, TFloatPoint{0, 30}, TFloatPoint{40, 30}};
}

const TShapePropertyTable& TdtpProjectiveText::Properties() {
    using P = TShapeProperty;
    using S = TdtpProjectiveText;
    using Sh = TdtpShape;
    static const TShapePropertyTable table(
        &TdtpTransFormText::Properties(),
        {
            P::Custom(
                "Point",
                [](const Sh& o, TXmlNode n) {
                    auto& s = static_cast<const S&>(o);
                    for (int i = 0; i < s.FPointCount; ++i) {
                        TXmlNode p = n.append_child("Point");
                        WriteFloat(p, "X", s.FPoints[size_t(i)].X);
                        WriteFloat(p, "Y", s.FPoints[size_t(i)].Y);
                    }
                },
                [](Sh& o, TXmlNode n) {
                    auto& s = static_cast<S&>(o);
                    int k = 0;
                    for (TXmlNode p : n.children("Point")) {
                        // At most four points are read, and FPointCount records how many; with
                        // fewer than four, the corner code does nothing.
                        if (k == 4) break;
                        s.FPoints[size_t(k++)] = TFloatPoint{ReadFiniteFloat(p, "X", 0), ReadFiniteFloat(p, "Y", 0)};
                    }
                    s.FPointCount = k;
                }),
        },
        /*beforeInherited=*/true);
    return table;
}

// Produces "x,y x,y x,y x,y;left,top,width,height;fontheight", the form that SetPropertyByName
// reads back for "Corners".
std::string TdtpProjectiveText::CornersUndoText() const {
    std::string s;
    for (int i = 0; i < FPointCount; ++i) {
        if (i) s += ' ';
        s += FloatToUndo(FPoints[size_t(i)].X) + "," + FloatToUndo(FPoints[size_t(i)].Y);
    }
    s += ";" + FloatToUndo(FDocLeft) + "," + FloatToUndo(FDocTop) + "," + FloatToUndo(FDocWidth) + "," +
         FloatToUndo(FDocHeight) + ";" + FloatToUndo(FFontHeight);
    return s;
}

namespace {

// Numbers separated by sep; nothing when one is missing, malformed or not finite.
std::vector<double> UndoNumbers(std::string_view text, char sep) {
    std::vector<double> out;
    size_t pos = 0;
    // An empty piece, such as the one after a trailing separator, still goes to ParseFloat.
    while (pos <= text.size()) {
        size_t end = text.find(sep, pos);
        if (end == std::string_view::npos) end = text.size();
        auto v = ParseFloat(text.substr(pos, end - pos));
        if (!v || !std::isfinite(*v)) return {};
        out.push_back(*v);
        pos = end + 1;
    }
    return out;
}

} // namespace

bool TdtpProjectiveText::SetPropertyByName(const std::string& name, const std::string& value) {
    if (!property_detail::SameName(name, "Corners")) return TdtpTransFormText::SetPropertyByName(name, value);
    const size_t a = value.find(';'), b = a == std::string::npos ? a : value.find(';', a + 1);
    // A value without both semicolons is reported as handled but changes nothing, as does any
    // malformed value below.
    if (b == std::string::npos) return true;
    std::array<TFloatPoint, 4> pts{};
    std::string_view corners(value.data(), a);
    size_t pos = 0;
    for (int i = 0; i < 4; ++i) {
        size_t end = corners.find(' ', pos);
        if (end == std::string_view::npos) end = corners.size();
        std::vector<double> xy = UndoNumbers(corners.substr(pos, end - pos), ',');
        // (i < 3 && end == corners.size()) means the corner list ran out before four groups.
        if (xy.size() != 2 || (i < 3 && end == corners.size())) return true;
        pts[size_t(i)] = TFloatPoint(float(xy[0]), float(xy[1]));
        pos = end + 1;
    }
    std::vector<double> r = UndoNumbers(std::string_view(value).substr(a + 1, b - a - 1), ',');
    std::vector<double> fh = UndoNumbers(std::string_view(value).substr(b + 1), ',');
    // The bounds must be four numbers with a width and height that are not negative, and the font
    // height must be a single number.
    if (r.size() != 4 || fh.size() != 1 || r[2] < 0 || r[3] < 0) return true;
    // The current state is recorded before anything changes, so undoing restores it.
    UndoAddString(cmdSetProp, "Corners", CornersUndoText());
    Invalidate();
    DisableUndo();
    // FIsAdjusting makes NormalizeCorners, SetFontHeight and this class's SetDocSize skip their
    // rescaling while the stored values are put back.
    FIsAdjusting = true;
    try {
        FPoints = pts;
        FPointCount = 4;
        FFontHeight = fh[0];
        SetDocBounds(float(r[0]), float(r[1]), float(r[2]), float(r[3]));
    } catch (...) {
        FIsAdjusting = false;
        EnableUndo();
        throw;
    }
    FIsAdjusting = false;
    EnableUndo();
    Relayout();
    Regenerate();
    Changed();
    return true;
}

void TdtpProjectiveText::SetPoints(const std::array<TFloatPoint, 4>& p) {
    UndoAddString(cmdSetProp, "Corners", CornersUndoText());
    FPoints = p;
    FPointCount = 4;
    // The new corners are moved back to the origin, and the shape is resized to them.
    NormalizeCorners();
    Changed();
}

double TdtpProjectiveText::GetFontHeight() const {
    if (FPointCount < 4) return 0;
    // The average height of the left edge (corners 0 to 2) and the right edge (corners 1 to 3);
    // for the default corners, (30 + 30) / 2 = 30.
    return ((FPoints[2].Y - FPoints[0].Y) + (FPoints[3].Y - FPoints[1].Y)) / 2.0;
}

void TdtpProjectiveText::SetFontHeight(double value) {
    // While adjusting, the height is stored by the base class without touching the corners.
    if (FIsAdjusting) {
        TdtpTransFormText::SetFontHeight(value);
        return;
    }
    const double cur = GetFontHeight();
    if (value == cur || cur == 0 || !std::isfinite(value)) return;
    const double f = value / cur;
    // The height is changed by scaling the whole box; for example, going from 30 to 15 gives f =
    // 0.5, so a 40 × 30 box becomes 20 × 15, and SetDocSize scales the corners with it.
    SetDocSize(float(FDocWidth * f), float(FDocHeight * f));
}

void TdtpProjectiveText::MoveCorner(int index, TFloatPoint p) {
    if (index < 0 || index > 3 || FPointCount < 4 || !std::isfinite(p.X) || !std::isfinite(p.Y)) return;
    UndoAddString(cmdSetProp, "Corners", CornersUndoText());
    FPoints[size_t(index)] = p;
    NormalizeCorners();
    Regenerate();
    Changed();
}

void TdtpProjectiveText::HandleRecords(std::vector<THandleRecord>& handles,
                                       std::vector<std::pair<int, int>>& dragLines) const {
    handles.clear();
    dragLines.clear();
    if (FPointCount < 4) return;
    for (const TFloatPoint& p : FPoints) handles.push_back({htPoint, p});
    // The rotate handle sits right of the middle of the right edge, corners 1 and 3, by 3% of the
    // width.
    const TFloatPoint mid((FPoints[1].X + FPoints[3].X) / 2, (FPoints[1].Y + FPoints[3].Y) / 2);
    handles.push_back({htRotate, TFloatPoint(mid.X + 0.03f * DocWidth(), mid.Y)});
    // The lines run around the outline: top 0–1, right 1–3, bottom 3–2, left 2–0.
    dragLines = {{0, 1}, {1, 3}, {3, 2}, {2, 0}};
}

void TdtpProjectiveText::NormalizeCorners() {
    if (FIsAdjusting || FPointCount < 4) return;
    DisableUndo();
    FIsAdjusting = true;
    try {
        float x0 = FPoints[0].X, y0 = FPoints[0].Y, x1 = x0, y1 = y0;
        for (auto& p : FPoints) {
            x0 = std::min(x0, p.X);
            y0 = std::min(y0, p.Y);
            x1 = std::max(x1, p.X);
            y1 = std::max(y1, p.Y);
        }
        // The corners' bounding box moves to the origin, and the shape moves in the parent to
        // where that box's corner was; lt is taken before the corners shift.
        const TFloatPoint lt = ShapeToParent({x0, y0});
        const float w = x1 - x0, h = y1 - y0;
        // Corners with no height change nothing.
        if (h != 0) {
            for (auto& p : FPoints) p = TFloatPoint{p.X - x0, p.Y - y0};
            if (h != FDocHeight && FDocHeight != 0) {
                // The font scales with the height; for example, a box going from 30 to 60 doubles
                // the font height. The shift does not change GetFontHeight, because it only uses
                // differences.
                const double fh = GetFontHeight() * h / FDocHeight;
                FFontHeight = fh;
                Relayout();
            } else {
                Relayout();
            }
            SetDocBounds(lt.X, lt.Y, w, h);
        }
    } catch (...) {
        FIsAdjusting = false;
        EnableUndo();
        throw;
    }
    FIsAdjusting = false;
    EnableUndo();
}

void TdtpProjectiveText::SetDocSize(float width, float height) {
    // The factors are taken before the base call changes FDocWidth and FDocHeight; a zero size
    // counts as a factor of 1.
    const double fx = FDocWidth != 0 ? width / FDocWidth : 1;
    const double fy = FDocHeight != 0 ? height / FDocHeight : 1;
    TdtpTransFormText::SetDocSize(width, height);
    // The corners are scaled only outside adjusting, and only when a factor is finite and not 1.
    if (FIsAdjusting || (fx == 1 && fy == 1) || !std::isfinite(fx) || !std::isfinite(fy)) return;
    for (auto& p : FPoints) p = TFloatPoint{float(p.X * fx), float(p.Y * fy)};
    NormalizeCorners();
    Changed();
}

void TdtpProjectiveText::ApplyTransform(TFixed w, TFixed h) {
    // Nothing without four corners; a text of no width or height stays
    // straight rather than dividing by zero.
    if (FPointCount < 4 || w == 0 || h == 0) return;
    int64_t px[4], py[4];
    for (int i = 0; i < 4; ++i) {
        px[i] = FixOf(FPoints[size_t(i)].X);
        py[i] = FixOf(FPoints[size_t(i)].Y);
        if (!Fits(px[i]) || !Fits(py[i])) return;
    }
    MapPoints(FTextPoly, 0, FTextPoly.size(), [&](int64_t& x, int64_t& y) {
        // u and v are the point's position across the text as 0..65536; a point that does not fit,
        // such as one outside the range, is dropped.
        const int64_t u = x * 65536 / w, v = y * 65536 / h;
        if (!Fits(u) || !Fits(v)) return false;
        // Bilinear mapping: points along the top edge lie between corners 0 and 1, points along
        // the bottom between 2 and 3, and v blends the two; the centre (u = v = 32768) lands on
        // the average of the four corners.
        const int64_t tx = FixMul(px[0], 65536 - u) + FixMul(px[1], u);
        const int64_t ty = FixMul(py[0], 65536 - u) + FixMul(py[1], u);
        const int64_t bx = FixMul(px[2], 65536 - u) + FixMul(px[3], u);
        const int64_t by = FixMul(py[2], 65536 - u) + FixMul(py[3], u);
        x = FixMul(tx, 65536 - v) + FixMul(bx, v);
        y = FixMul(ty, 65536 - v) + FixMul(by, v);
        return true;
    });
}

} // namespace orlenza
