/*
 * Stores a line's two ends as fractions of its rectangle. Every edit (SetPoint, SetDocAngle,
 * DragPoint, loading) first converts the fractions to parent millimetres, then FitBoxToPoints
 * moves the rectangle to their bounds and brings the fractions back to 0..1. GeneratePoints builds
 * the drawn polygon from the two ends, calling BuildLineEnd once for each end so that the two
 * halves join into one closed band with arrowheads. Undo keeps the fractions as "LinePoints" text
 * and each arrow as "style,width,length", and SetPropertyByName replays both. Arrows send their
 * changes through their parent line.
 */
#include "shapes/line_shape.h"

#include "base/numbers.h"
#include "core/document.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace orlenza {

namespace {

// The style names used in XML and in undo text. Both lookups scan this table, so an unknown style
// is written as "NoArrow" and an unknown name is refused.
constexpr struct {
    TdtpArrowStyle Style;
    const char* Name;
} kArrowNames[] = {{asNoArrow, "NoArrow"},     {asArrow, "Arrow"},       {asOpenArrow, "OpenArrow"},
                   {asStealthArrow, "StealthArrow"}, {asDiamondArrow, "Diamond"}, {asOvalArrow, "Oval"},
                   {asRectangleArrow, "Rectangle"}};

// Widths and lengths must be finite and above zero; NaN, 0 and -1 all fail. Setters ignore other
// values, and loading falls back to the defaults.
bool Usable(float v) { return std::isfinite(v) && v > 0; }

// Vector arithmetic in double precision for the outline.
struct V {
    double x, y;
};
V operator+(V a, V b) { return {a.x + b.x, a.y + b.y}; }
V operator-(V a, V b) { return {a.x - b.x, a.y - b.y}; }
V operator*(V a, double s) { return {a.x * s, a.y * s}; }
V operator*(double s, V a) { return {a.x * s, a.y * s}; }
// (p - s) x u
double Cross(V p, V s, V u) { return (p.x - s.x) * u.y - (p.y - s.y) * u.x; }

} // namespace

const char* ArrowStyleName(TdtpArrowStyle style) {
    for (auto& a : kArrowNames)
        if (a.Style == style) return a.Name;
    return "NoArrow";
}

bool ArrowStyleOfName(std::string_view name, TdtpArrowStyle& style) {
    for (auto& a : kArrowNames)
        if (name == a.Name) {
            style = a.Style;
            return true;
        }
    return false;
}

// ---------------------------------------------------------------- TdtpArrow

void TdtpArrow::SetStyle(TdtpArrowStyle v) {
    if (v == FStyle) return;
    // The arrow finds its own slot by comparing itself with the parent's second arrow, so undo
    // records "Arrow1" or "Arrow0" before the change. Without a parent the value simply changes.
    if (FParent) FParent->UndoAddArrow(FParent->FArrows[1].get() == this ? 1 : 0);
    FStyle = v;
    if (FParent) FParent->ArrowChanged();
}

void TdtpArrow::SetWidth(float v) {
    // An equal value returns before any undo entry is made, so setting the same width again adds
    // no undo step.
    if (v == FWidth || !Usable(v)) return;
    if (FParent) FParent->UndoAddArrow(FParent->FArrows[1].get() == this ? 1 : 0);
    FWidth = v;
    if (FParent) FParent->ArrowChanged();
}

void TdtpArrow::SetLength(float v) {
    if (v == FLength || !Usable(v)) return;
    if (FParent) FParent->UndoAddArrow(FParent->FArrows[1].get() == this ? 1 : 0);
    FLength = v;
    if (FParent) FParent->ArrowChanged();
}

void TdtpArrow::LoadFromXml(TXmlNode node) {
    TdtpArrowStyle s;
    // A missing or unknown Style keeps the current style. A missing or unusable Width or Length
    // falls back to the default, not to the earlier value.
    if (ArrowStyleOfName(ReadString(node, "Style", ""), s)) FStyle = s;
    float w = float(ReadFloat(node, "Width", 0)), l = float(ReadFloat(node, "Length", 0));
    FWidth = Usable(w) ? w : kDefaultArrowWidth;
    FLength = Usable(l) ? l : kDefaultArrowLength;
}

void TdtpArrow::SaveToXml(TXmlNode node) const {
    WriteString(node, "Style", ArrowStyleName(FStyle));
    WriteFloat(node, "Width", FWidth);
    WriteFloat(node, "Length", FLength);
}

// ---------------------------------------------------------------- TdtpLineShape

TdtpLineShape::TdtpLineShape() {
    // Both arrows point back at this line, so their setters can record undo and call ArrowChanged.
    FArrows[0] = std::make_unique<TdtpArrow>(this);
    FArrows[1] = std::make_unique<TdtpArrow>(this);
    // These are fractions of the rectangle: the default line runs from the top-left corner to the
    // bottom-right.
    FPoints = {TFloatPoint(0, 0), TFloatPoint(1, 1)};
    // The line is painted as a closed, filled polygon with no outline, so its visible colour is
    // the fill colour, 0 here.
    FFillColor = 0;
    FIsClosed = true;
    FUseOutline = false;
    FUseFill = true;
    FStorePoints = false;
    FInsertCursor = -33;
    FinishCreate();
}

TdtpLineShape::~TdtpLineShape() = default;

TFloatPoint TdtpLineShape::PointFraction(int index) const {
    // An index out of range gives (0, 0) instead of raising.
    if (index < 0 || index >= int(FPoints.size())) return {};
    return FPoints[size_t(index)];
}

TFloatPoint TdtpLineShape::Point(int index) const {
    // Parent millimetres are the fraction times the size plus the origin. For example, fraction
    // (0.5, 1) of a 40 x 30 rectangle at (10, 20) gives (30, 50).
    if (index < 0 || index >= int(FPoints.size())) return {};
    const TFloatPoint& f = FPoints[size_t(index)];
    return {f.X * FDocWidth + FDocLeft, f.Y * FDocHeight + FDocTop};
}

void TdtpLineShape::StorePoint(int index, TFloatPoint p) {
    // This is the inverse of Point. A side of zero size maps every position to fraction 0 on that
    // axis, and results that are not finite also become 0. The index is not checked here, so
    // callers must check it.
    float x = FDocWidth > 0 ? (p.X - FDocLeft) / FDocWidth : 0;
    float y = FDocHeight > 0 ? (p.Y - FDocTop) / FDocHeight : 0;
    FPoints[size_t(index)] = TFloatPoint(std::isfinite(x) ? x : 0, std::isfinite(y) ? y : 0);
}

void TdtpLineShape::SetPoint(int index, TFloatPoint p) {
    // Only the two ends can be set, and positions that are not finite are dropped before any undo
    // entry is made.
    if (index < 0 || index > 1 || index >= int(FPoints.size())) return;
    if (!std::isfinite(p.X) || !std::isfinite(p.Y)) return;
    // The fractions and the rectangle they change are one undo step.
    std::unique_ptr<TUndoGroup> undo;
    if (FDocument) undo = std::make_unique<TUndoGroup>(*FDocument);
    // The old fractions must be recorded before StorePoint overwrites them.
    UndoAddLinePoints();
    StorePoint(index, p);
    FitBoxToPoints();
    Regenerate();
    if (undo) undo->End();
    Changed();
}

void TdtpLineShape::PointAdd(TFloatPoint p) {
    FPoints.emplace_back();
    SetPoint(int(FPoints.size()) - 1, p);
}

void TdtpLineShape::FitBoxToPoints() {
    // Each fraction is turned into parent millimetres with the current rectangle, and the bounds
    // of these positions become the new rectangle. For example, in a 10 x 10 box at (0, 0), the
    // fractions (0, 0) and (0.5, 2) give positions (0, 0) and (5, 20), a 5 x 20 box, and fractions
    // (0, 0) and (1, 1).
    if (FPoints.empty()) return;
    double minX = 0, maxX = 0, minY = 0, maxY = 0;
    std::vector<V> pos(FPoints.size());
    for (size_t i = 0; i < FPoints.size(); ++i) {
        pos[i] = {double(FPoints[i].X) * FDocWidth + FDocLeft, double(FPoints[i].Y) * FDocHeight + FDocTop};
        if (i == 0) {
            minX = maxX = pos[i].x;
            minY = maxY = pos[i].y;
        } else {
            minX = std::min(minX, pos[i].x);
            maxX = std::max(maxX, pos[i].x);
            minY = std::min(minY, pos[i].y);
            maxY = std::max(maxY, pos[i].y);
        }
    }
    // Bounds that are not finite leave both the fractions and the rectangle untouched.
    if (!std::isfinite(minX) || !std::isfinite(maxX) || !std::isfinite(minY) || !std::isfinite(maxY)) return;
    // A zero extent, as on a horizontal or vertical line, gets a 1 mm side so the division below
    // has a divisor. Two points at x = 7 give a side from 7 to 8, with both fractions 0.
    if (maxX - minX <= 0) maxX = minX + 1;
    if (maxY - minY <= 0) maxY = minY + 1;
    for (size_t i = 0; i < FPoints.size(); ++i)
        FPoints[i] = TFloatPoint(float((pos[i].x - minX) / (maxX - minX)), float((pos[i].y - minY) / (maxY - minY)));
    PointsOutdated();
    SetDocBounds(float(minX), float(minY), float(maxX - minX), float(maxY - minY));
}

void TdtpLineShape::SetLineWidth(float v) {
    if (v == FLineWidth || !Usable(v)) return;
    // The undo entry is named "LineWidth", and the property table replays it through this same
    // setter.
    UndoAddProperty("LineWidth");
    FLineWidth = v;
    PointsOutdated();
    Regenerate();
    Changed();
}

// TdtpArrow calls this after each change. The arrowheads are part of the polygon, so the outline
// is rebuilt.
void TdtpLineShape::ArrowChanged() {
    Invalidate();
    PointsOutdated();
    Regenerate();
    Changed();
}

// This override never hands the angle to the base class. It turns the two ends by the angle about
// the rectangle's origin and refits the box, so the turn ends up in the points and the rectangle.
void TdtpLineShape::SetDocAngle(float angle) {
    float a = NormalizeAngle(angle);
    // An angle that normalises to 0 does nothing and makes no undo step.
    if (a == 0) return;
    double r = double(a) * std::numbers::pi / 180.0, c = std::cos(r), s = std::sin(r);
    double w = FDocWidth, h = FDocHeight;
    if (!(w > 0) || !(h > 0)) return;
    std::unique_ptr<TUndoGroup> undo;
    if (FDocument) undo = std::make_unique<TUndoGroup>(*FDocument);
    UndoAddLinePoints();
    for (TFloatPoint& f : FPoints) {
        double x = f.X, y = f.Y;
        // Multiplying by w and h turns the fractions into millimetres; they are then rotated and
        // divided back. At 90 degrees (c = 0, s = 1), fraction (1, 0) in a 10 x 20 box becomes (0,
        // -0.5), and FitBoxToPoints then shifts the box so the fractions are back in 0..1.
        f = TFloatPoint(float((c * x * w + s * y * h) / w), float((-s * x * w + c * y * h) / h));
    }
    Invalidate();
    FitBoxToPoints();
    Regenerate();
    if (undo) undo->End();
    Changed();
}

void TdtpLineShape::AcceptInsertBorder(const TFloatRect& r) {
    if (FPoints.size() >= 2) {
        // On a reversed axis (Right < Left or Bottom < Top), point 0 takes fraction 1 and point 1
        // takes fraction 0, so the ends follow the rectangle as it was given.
        FPoints[0] = TFloatPoint(r.Right < r.Left ? 1.0f : 0.0f, r.Bottom < r.Top ? 1.0f : 0.0f);
        FPoints[1] = TFloatPoint(r.Right < r.Left ? 0.0f : 1.0f, r.Bottom < r.Top ? 0.0f : 1.0f);
        // A line drawn along an axis lies on the rectangle's edge.
        if (r.Right == r.Left) FPoints[0].X = FPoints[1].X = 0;
        if (r.Bottom == r.Top) FPoints[0].Y = FPoints[1].Y = 0;
    }
    PointsOutdated();
    TdtpPolygonShape::AcceptInsertBorder(r);
    // After a drag along an axis, FitBoxToPoints gives the zero side its 1 mm extent.
    if (r.Right == r.Left || r.Bottom == r.Top) FitBoxToPoints();
}

void TdtpLineShape::DragPoint(int index, TFloatPoint pos) {
    if (index < 0 || index > 1 || index >= int(FPoints.size())) return;
    std::unique_ptr<TUndoGroup> undo;
    if (FDocument) undo = std::make_unique<TUndoGroup>(*FDocument);
    if (FMirrored || FFlipped) {
        // The handles show the mirrored points: the line takes that form
        // without the mirror first, so the dragged point is the one seen.
        UndoAddLinePoints();
        // The flags are recorded as true so that undo brings the mirror back together with the old
        // fractions.
        if (FMirrored) UndoAddBoolean(cmdSetProp, "Mirrored", true);
        if (FFlipped) UndoAddBoolean(cmdSetProp, "Flipped", true);
        for (TFloatPoint& f : FPoints) {
            if (FMirrored) f.X = 1 - f.X;
            if (FFlipped) f.Y = 1 - f.Y;
        }
        if (FMirrored) SetMirrored(false);
        if (FFlipped) SetFlipped(false);
        PointsOutdated();
    }
    // pos is measured from the rectangle's origin, so the origin is added to give the parent
    // millimetres that SetPoint expects.
    SetPoint(index, TFloatPoint(pos.X + FDocLeft, pos.Y + FDocTop));
    if (undo) undo->End();
}

void TdtpLineShape::SetDocSize(float width, float height) {
    // A new size keeps the fractions, so the ends scale with the box; only the outline has to be
    // rebuilt.
    TdtpPolygonShape::SetDocSize(width, height);
    PointsOutdated();
}

// ---------------------------------------------------------------- outline

void TdtpLineShape::BuildLineEnd(const TdtpArrow& arrow, TFloatPoint tipF, TFloatPoint fromF) {
    // Adds one end's outline, from shoulder s1 round the head to shoulder s2. Here u is the unit
    // direction towards the tip, n is its normal, and h is half the line width along n.
    // GeneratePoints calls this for both ends, which closes the band.
    const double lw = FLineWidth;
    V tip{tipF.X, tipF.Y}, from{fromF.X, fromF.Y};
    V d = tip - from;
    double l = std::hypot(d.x, d.y);
    // A direction of zero length, or one that is not finite, adds no points for this end.
    if (!(l > 0) || !std::isfinite(l)) return;
    V u = d * (1 / l);
    V n{-u.y, u.x};
    V h = n * (lw / 2);
    const double width = arrow.Width();
    // An arrow no wider than the line is drawn as a plain end, because its head would lie inside
    // the band.
    TdtpArrowStyle style = width <= lw ? asNoArrow : arrow.Style();
    double q = 0;
    V b = tip;
    if (style != asNoArrow) {
        // The head's depth is the arrow length, capped at 70% of the line. A 10 mm line with 5 mm
        // arrows gets 5 mm heads; a 4 mm line gets 2.8 mm heads.
        q = std::min(0.7 * l, double(arrow.Length()));
        b = tip - q * u;
    }
    // The shoulders are where the band's edges meet the head's base b. On a plain end b is the tip
    // itself.
    V s1 = b - h, s2 = b + h;
    V a = n * (width / 2);
    auto add = [&](V p) { Add(float(p.x), float(p.y)); };
    switch (style) {
    case asNoArrow:
        add(s1);
        add(s2);
        break;
    case asArrow:
        add(s1);
        add(b - a);
        add(tip);
        add(b + a);
        add(s2);
        break;
    case asDiamondArrow:
        add(s1);
        // A diamond is widest halfway along the head's depth.
        add(b + (q / 2) * u - a);
        add(tip);
        add(b + (q / 2) * u + a);
        add(s2);
        break;
    case asRectangleArrow:
        add(s1);
        add(b - a);
        add(tip - a);
        add(tip + a);
        add(b + a);
        add(s2);
        break;
    case asOpenArrow: {
        // k is the head's depth per unit of half width. g is q reduced by a line-width term and
        // clamped at 0. When g is above 0, two inner points on each side form the open head's
        // notch. For example, q = 4, width = 4 and lw = 1 give k = 2 and g ≈ 0.76.
        double k = 2 * q / width;
        double g = std::max(q - (std::sqrt(k * k + 1) + 0.5 * k) * lw, 0.0);
        add(s1);
        if (g > 0) {
            add(s1 + g * u);
            add(s1 - n * (g / k));
        }
        add(b - a);
        add(tip);
        add(b + a);
        if (g > 0) {
            add(s2 + n * (g / k));
            add(s2 + g * u);
        }
        add(s2);
        break;
    }
    case asStealthArrow: {
        double k = 2 * q / width;
        double g = std::max(q - (std::sqrt(k * k + 1) + 0.5 * k) * lw, 0.0);
        add(s1);
        std::vector<TFloatPoint> un;
        int nn = 0;
        double e = 0;
        if (g > 0) {
            // The stealth notch is a curve. Each QuarterArcPoints sample, counted for g at the
            // pixel scale, is placed along u and across n. The second side walks the samples in
            // reverse, so the outline keeps its direction round the head.
            e = width / 2 - 0.75 * lw - g / k;
            nn = QuarterArcPoints(PixelScale() * g, un);
            for (int i = 0; i <= nn; ++i) {
                double ux = un[size_t(i)].X, uy = un[size_t(i)].Y;
                add(s1 + (g * ux) * u - (e * uy) * n - (g * (1 - ux) / k) * n);
            }
        }
        add(b - a);
        add(tip);
        add(b + a);
        if (g > 0)
            for (int i = nn; i >= 0; --i) {
                double ux = un[size_t(i)].X, uy = un[size_t(i)].Y;
                add(s2 + (g * ux) * u + (e * uy) * n + (g * (1 - ux) / k) * n);
            }
        add(s2);
        break;
    }
    case asOvalArrow: {
        // The oval is an ellipse with radius q/2 along the line and width/2 across it, centred q/2
        // beyond b.
        double r1 = q / 2, r2 = width / 2;
        std::vector<TFloatPoint> un;
        int nn = QuarterArcPoints(PixelScale() * std::max(r1, r2), un);
        auto U = [&](int i) { return V{un[size_t(i)].X, un[size_t(i)].Y}; };
        add(s1);
        for (int i = 1; i <= nn - 1; ++i) {
            V p = b + (r1 * (1 - U(i).x)) * u - (r2 * U(i).y) * n;
            // On the back half, only samples outside the band's edge (going by the sign of Cross
            // against the line through the shoulder along u) are kept, so the oval joins the band
            // without folding into it.
            if (Cross(p, s1, u) > 0) add(p);
        }
        for (int i = nn; i >= 1; --i) add(b + (r1 * (1 + U(i).x)) * u - (r2 * U(i).y) * n);
        for (int i = 0; i <= nn - 1; ++i) add(b + (r1 * (1 + U(i).x)) * u + (r2 * U(i).y) * n);
        for (int i = nn; i >= 1; --i) {
            V p = b + (r1 * (1 - U(i).x)) * u + (r2 * U(i).y) * n;
            if (Cross(p, s2, u) < 0) add(p);
        }
        add(s2);
        break;
    }
    }
}

void TdtpLineShape::GeneratePoints() {
    // With fewer than two points, or with both ends at the same place, the earlier outline stays,
    // because ClearPolygon only runs after these checks.
    if (FPoints.size() < 2) return;
    // Shape millimetres: the fractions of the rectangle.
    TFloatPoint p0(FPoints[0].X * FDocWidth, FPoints[0].Y * FDocHeight);
    TFloatPoint p1(FPoints[1].X * FDocWidth, FPoints[1].Y * FDocHeight);
    if (p0 == p1) return;
    ClearPolygon();
    // Arrow 0 sits at point 0, pointing away from point 1; arrow 1 sits at point 1.
    BuildLineEnd(*FArrows[0], p0, p1);
    BuildLineEnd(*FArrows[1], p1, p0);
}

// ---------------------------------------------------------------- undo

std::string TdtpLineShape::PointsFractionText() const {
    // The text has the form "x0,y0 x1,y1", written with FloatToUndo and read back by
    // SetPointsFractionText.
    std::string s;
    for (size_t i = 0; i < FPoints.size(); ++i) {
        if (i) s += ' ';
        s += FloatToUndo(FPoints[i].X);
        s += ',';
        s += FloatToUndo(FPoints[i].Y);
    }
    return s;
}

bool TdtpLineShape::SetPointsFractionText(const std::string& text) {
    std::vector<TFloatPoint> pts;
    size_t pos = 0;
    // Only the first two items are read. A missing comma, a bad number, or fewer than two items
    // refuses the whole text, leaving the line unchanged and with no undo entry.
    while (pos < text.size() && pts.size() < 2) {
        size_t end = text.find(' ', pos);
        if (end == std::string::npos) end = text.size();
        std::string_view item(text.data() + pos, end - pos);
        size_t comma = item.find(',');
        if (comma == std::string_view::npos) return false;
        auto x = ParseFloat(item.substr(0, comma)), y = ParseFloat(item.substr(comma + 1));
        if (!x || !y || !std::isfinite(*x) || !std::isfinite(*y)) return false;
        pts.emplace_back(float(*x), float(*y));
        pos = end + 1;
    }
    if (pts.size() != 2) return false;
    // The current fractions are recorded before the replay, so undoing this step in turn restores
    // them.
    UndoAddLinePoints();
    Invalidate();
    FPoints = pts;
    PointsOutdated();
    Regenerate();
    Changed();
    return true;
}

void TdtpLineShape::UndoAddLinePoints() { UndoAddString(cmdSetProp, "LinePoints", PointsFractionText()); }

void TdtpLineShape::UndoAddArrow(int index) {
    // The & 1 keeps any index inside the two arrow slots.
    const TdtpArrow& a = *FArrows[index & 1];
    UndoAddString(cmdSetProp, index ? "Arrow1" : "Arrow0",
                  std::string(ArrowStyleName(a.FStyle)) + "," + FloatToUndo(a.FWidth) + "," + FloatToUndo(a.FLength));
}

bool TdtpLineShape::SetPropertyByName(const std::string& name, const std::string& value) {
    using property_detail::SameName;
    if (SameName(name, "LinePoints")) {
        // Text that cannot be read is ignored, but the name still counts as handled, so the base
        // class never sees it.
        SetPointsFractionText(value);
        return true;
    }
    if (SameName(name, "Arrow0") || SameName(name, "Arrow1")) {
        int index = SameName(name, "Arrow1") ? 1 : 0;
        size_t c1 = value.find(','), c2 = c1 == std::string::npos ? c1 : value.find(',', c1 + 1);
        // The value needs two commas, as in "Arrow,3,5". Shorter values, unknown styles and
        // numbers that cannot be read are taken as handled and change nothing.
        if (c2 == std::string::npos) return true;
        TdtpArrowStyle style;
        auto w = ParseFloat(std::string_view(value).substr(c1 + 1, c2 - c1 - 1));
        auto l = ParseFloat(std::string_view(value).substr(c2 + 1));
        if (!ArrowStyleOfName(std::string_view(value).substr(0, c1), style) || !w || !l) return true;
        TdtpArrow& a = *FArrows[index];
        UndoAddArrow(index);
        a.FStyle = style;
        // An unusable width or length keeps the old value, while the style still changes.
        if (Usable(float(*w))) a.FWidth = float(*w);
        if (Usable(float(*l))) a.FLength = float(*l);
        ArrowChanged();
        return true;
    }
    if (SameName(name, "Mirrored") || SameName(name, "Flipped")) {
        auto b = ParseBool(value);
        if (!b) return true;
        bool mirror = SameName(name, "Mirrored");
        // The current flag is recorded before the new one is applied, so the undo replays through
        // this same branch.
        UndoAddBoolean(cmdSetProp, mirror ? "Mirrored" : "Flipped", mirror ? FMirrored : FFlipped);
        if (mirror) SetMirrored(*b);
        else SetFlipped(*b);
        return true;
    }
    return TdtpPolygonShape::SetPropertyByName(name, value);
}

// ---------------------------------------------------------------- XML

const TShapePropertyTable& TdtpLineShape::Properties() {
    using P = TShapeProperty;
    using S = TdtpLineShape;
    // The line's own elements come between the effect shape's and the
    // polygon's; LoadFromXml reads them after the polygon's.
    static const TShapePropertyTable table = [] {
        // The order is the arrows, the points, the line width, then the polygon's own properties.
        // The table is chained to the effect shape's, so it skips the polygon's parent chain.
        std::vector<TShapeProperty> own = {
            P::Custom("Arrow0",
                      [](const TdtpShape& s, TXmlNode n) {
                          // The load step is null here because LoadFromXml reads these elements
                          // itself.
                          static_cast<const S&>(s).FArrows[0]->SaveToXml(n.append_child("Arrow0"));
                      },
                      nullptr),
            P::Custom("Arrow1",
                      [](const TdtpShape& s, TXmlNode n) {
                          static_cast<const S&>(s).FArrows[1]->SaveToXml(n.append_child("Arrow1"));
                      },
                      nullptr),
            P::Custom("Points",
                      [](const TdtpShape& s, TXmlNode n) {
                          const S& l = static_cast<const S&>(s);
                          TXmlNode pts = n.append_child("Points");
                          // Points are saved in parent millimetres through Point, not as
                          // fractions.
                          for (int i = 0; i < l.PointCount(); ++i) {
                              TXmlNode p = pts.append_child("Point");
                              TFloatPoint q = l.Point(i);
                              WriteFloat(p, "X", q.X);
                              WriteFloat(p, "Y", q.Y);
                          }
                      },
                      nullptr),
            P::Float<&S::FLineWidth>("LineWidth", kDefaultLineWidth).SaveOnly().Undoable<&S::SetLineWidth>(),
        };
        for (const TShapeProperty& e : TdtpPolygonShape::Properties().Own()) own.push_back(e);
        return TShapePropertyTable(&TdtpEffectShape::Properties(), std::move(own));
    }();
    return table;
}

void TdtpLineShape::LoadFromXml(TXmlNode node) {
    TdtpPolygonShape::LoadFromXml(node);
    // A line's outline is always made from its two points.
    FStorePoints = false;
    if (TXmlNode a = node.child("Arrow0")) FArrows[0]->LoadFromXml(a);
    if (TXmlNode a = node.child("Arrow1")) FArrows[1]->LoadFromXml(a);
    // Exactly two points: missing ones keep the corners of the rectangle,
    // further ones are ignored. The rectangle fits the points read.
    FPoints = {TFloatPoint(0, 0), TFloatPoint(1, 1)};
    // Undo is off while loading moves the rectangle, and it is switched back on even when reading
    // throws.
    DisableUndo();
    try {
        // Read in the parent's millimetres first: the rectangle may not have
        // a size yet (a file that gives only the points).
        TFloatPoint pos[2] = {Point(0), Point(1)};
        // i counts every Point element read, including rejected ones (not finite, or 1e30 and
        // beyond), which keep their default position.
        int i = 0;
        if (TXmlNode pts = node.child("Points"))
            for (TXmlNode p = pts.child("Point"); p && i < 2; p = p.next_sibling("Point"), ++i) {
                double x = ReadFloat(p, "X", 0), y = ReadFloat(p, "Y", 0);
                if (std::isfinite(x) && std::isfinite(y) && std::fabs(x) < 1e30 && std::fabs(y) < 1e30)
                    pos[i] = TFloatPoint(float(x), float(y));
            }
        // Without any Point element, the default fractions and the loaded rectangle stay. Points
        // (10, 40) and (30, 20) give rectangle (10, 20, 20, 20) with fractions (0, 1) and (1, 0).
        if (i > 0) {
            float minX = std::min(pos[0].X, pos[1].X), minY = std::min(pos[0].Y, pos[1].Y);
            float w = std::fabs(pos[1].X - pos[0].X), h = std::fabs(pos[1].Y - pos[0].Y);
            // Two points that share a coordinate get a 1 mm side on that axis.
            if (!(w > 0)) w = 1;
            if (!(h > 0)) h = 1;
            for (int k = 0; k < 2; ++k)
                FPoints[size_t(k)] = TFloatPoint((pos[k].X - minX) / w, (pos[k].Y - minY) / h);
            SetDocBounds(minX, minY, w, h);
        }
    } catch (...) {
        EnableUndo();
        throw;
    }
    EnableUndo();
    float w = float(ReadFloat(node, "LineWidth", kDefaultLineWidth));
    FLineWidth = Usable(w) ? w : kDefaultLineWidth;
    PointsOutdated();
    UpdateCurbs();
}

void RegisterLineShapeClasses() { RegisterShapeClass("TdtpLineShape", &MakeShape<TdtpLineShape>); }

} // namespace orlenza
