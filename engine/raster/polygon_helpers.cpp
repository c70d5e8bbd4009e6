/*
 * Builds point lists for shapes and turns them into raster polygons. QuarterArcPoints chooses how
 * many steps a corner arc gets from its length in pixels, and AddRoundRectPoints uses its unit
 * points for all four corners. BuildRasterPolygon maps each line through the painting matrix and
 * drops points that are not finite, stopping once a point budget shared by all lines runs out.
 * Lines that leave the fixed-point range are clipped, closed ones by ClipClosed and open ones by
 * ClipOpen. The outline band is then grown from the clipped polygon.
 */
#include "raster/polygon_helpers.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace orlenza {

int QuarterArcPoints(double length, std::vector<TFloatPoint>& u) {
    // The step count is worked out in single precision, as the arcs always were.
    const float l = float(length * std::numbers::pi / 2);
    int n;
    // The negated test sends NaN to one step. Length 10 gives L = 15.7 and ceil(3.14) = 4 steps;
    // length 1000 gives L = 1570.8 and 158 steps.
    if (!(l > 0.5f)) n = 1;
    else if (l < 3) n = 2;
    else if (l < 7) n = 3;
    else if (l < 100) n = CeilInt(l / 5.0f);
    else if (l < float(kMaxQuarterArcSteps) * 10.0f) n = CeilInt(l / 10.0f);
    else n = kMaxQuarterArcSteps;
    n = std::clamp(n, 1, kMaxQuarterArcSteps);
    u.resize(size_t(n) + 1);
    // The two ends are set exactly rather than taken from cos and sin, so each arc meets the
    // straight edges at exact unit points.
    u[0] = TFloatPoint(1, 0);
    for (int i = 1; i < n; ++i) {
        // The inner points sit at equal angles, i / n of a right angle each.
        double a = double(i) / n * std::numbers::pi / 2;
        u[size_t(i)] = TFloatPoint(float(std::cos(a)), float(std::sin(a)));
    }
    u[size_t(n)] = TFloatPoint(0, 1);
    return n;
}

void AddRectPoints(ArrayOfFPoint& line, float x, float y, float w, float h) {
    line.emplace_back(x, y);
    line.emplace_back(x + w, y);
    line.emplace_back(x + w, y + h);
    line.emplace_back(x, y + h);
}

void AddRoundRectPoints(ArrayOfFPoint& line, float x, float y, float w, float h, float rx, float ry,
                        double scale) {
    std::vector<TFloatPoint> u;
    // The larger radius sets one step count for both axes.
    int n = QuarterArcPoints(scale * std::max(rx, ry), u);
    std::vector<TFloatPoint> d(size_t(n) + 1);
    // d[i] is the offset from the bounding corner of the rectangle. d[0] = (0, ry) lies on a side
    // edge and d[n] = (rx, 0) on the top or bottom edge.
    for (size_t i = 0; i <= size_t(n); ++i) d[i] = TFloatPoint(rx * (1 - u[i].X), ry * (1 - u[i].Y));
    line.reserve(line.size() + 4 * (size_t(n) + 1));
    // Corners go top-left, top-right, bottom-right, bottom-left, with every other corner walking
    // its arc backwards to continue from the previous end. Top-left runs from (x, y + ry) to (x +
    // rx, y), then top-right from (x + w - rx, y) to (x + w, y + ry).
    for (int i = 0; i <= n; ++i) line.emplace_back(x + d[size_t(i)].X, y + d[size_t(i)].Y);
    for (int i = n; i >= 0; --i) line.emplace_back(x + w - d[size_t(i)].X, y + d[size_t(i)].Y);
    for (int i = 0; i <= n; ++i) line.emplace_back(x + w - d[size_t(i)].X, y + h - d[size_t(i)].Y);
    for (int i = n; i >= 0; --i) line.emplace_back(x + d[size_t(i)].X, y + h - d[size_t(i)].Y);
}

TFloatRect PointsBounds(const ArrayOfArrayOfFPoint& lines) {
    bool any = false;
    TFloatRect r;
    for (const ArrayOfFPoint& line : lines)
        for (const TFloatPoint& p : line) {
            // The first point seeds the rectangle, so the bounds are not pinned to the default.
            if (!any) {
                r = TFloatRect(p.X, p.Y, p.X, p.Y);
                any = true;
                continue;
            }
            r.Left = std::min(r.Left, p.X);
            r.Top = std::min(r.Top, p.Y);
            r.Right = std::max(r.Right, p.X);
            r.Bottom = std::max(r.Bottom, p.Y);
        }
    return r;
}

// For A = 3 and B = 4 the scale is 5, whatever the rotation.
double MatrixScale(const TdtpMatrix& m) { return std::hypot(m.A, m.B); }

namespace {

struct TPt {
    double X, Y;
};

bool Inside(const TPt& p) { return std::fabs(p.X) <= kMaxRasterCoord && std::fabs(p.Y) <= kMaxRasterCoord; }

// One closed line clipped to the square |x|, |y| <= kMaxRasterCoord, one side
// after the other (the clipped line fills the same pixels inside it).
std::vector<TPt> ClipClosed(const std::vector<TPt>& in) {
    std::vector<TPt> cur = in, next;
    const double c = kMaxRasterCoord;
    // Clips against one side per pass, keeping inside points and adding a crossing point wherever
    // an edge crosses the side. It stops early once a pass leaves nothing.
    for (int side = 0; side < 4 && !cur.empty(); ++side) {
        auto inside = [&](const TPt& p) {
            switch (side) {
            case 0: return p.X >= -c;
            case 1: return p.X <= c;
            case 2: return p.Y >= -c;
            default: return p.Y <= c;
            }
        };
        // Only called when a and b lie on opposite sides of the line, so the divisor is never
        // zero. For side 1 with a.X = 0 and b.X = 2c, t = 0.5.
        auto cut = [&](const TPt& a, const TPt& b) {
            double t;
            switch (side) {
            case 0: t = (-c - a.X) / (b.X - a.X); return TPt{-c, a.Y + (b.Y - a.Y) * t};
            case 1: t = (c - a.X) / (b.X - a.X); return TPt{c, a.Y + (b.Y - a.Y) * t};
            case 2: t = (-c - a.Y) / (b.Y - a.Y); return TPt{a.X + (b.X - a.X) * t, -c};
            default: t = (c - a.Y) / (b.Y - a.Y); return TPt{a.X + (b.X - a.X) * t, c};
            }
        };
        next.clear();
        for (size_t i = 0; i < cur.size(); ++i) {
            const TPt& a = cur[i];
            // The modulo pairs the last point with the first, so the closing edge is clipped too.
            const TPt& b = cur[(i + 1) % cur.size()];
            bool ia = inside(a), ib = inside(b);
            if (ia) next.push_back(a);
            if (ia != ib) next.push_back(cut(a, b));
        }
        cur.swap(next);
    }
    return cur;
}

// An open line clipped to the same square: the pieces inside it.
std::vector<std::vector<TPt>> ClipOpen(const std::vector<TPt>& in) {
    std::vector<std::vector<TPt>> out;
    const double c = kMaxRasterCoord;
    std::vector<TPt> piece;
    auto flush = [&] {
        if (!piece.empty()) out.push_back(std::move(piece));
        piece.clear();
    };
    // A single point has no segment, so it is kept only when it lies inside.
    if (in.size() == 1) {
        if (Inside(in[0])) out.push_back(in);
        return out;
    }
    for (size_t i = 0; i + 1 < in.size(); ++i) {
        TPt a = in[i], b = in[i + 1];
        // Liang-Barsky on the segment.
        double t0 = 0, t1 = 1, dx = b.X - a.X, dy = b.Y - a.Y;
        bool visible = true;
        auto edge = [&](double p, double q) {
            // p is zero when the segment runs parallel to this side. The segment is then wholly
            // outside if q < 0, and unaffected otherwise.
            if (p == 0) {
                if (q < 0) visible = false;
                return;
            }
            double r = q / p;
            // Where the segment enters through this side, t0 rises; where it leaves, t1 falls.
            // Once t0 would pass t1, the segment is outside.
            if (p < 0) {
                if (r > t1) visible = false;
                else if (r > t0) t0 = r;
            } else {
                if (r < t0) visible = false;
                else if (r < t1) t1 = r;
            }
        };
        // Tests left, right, top and bottom in turn, each q being the start point's distance
        // inside that side.
        edge(-dx, a.X + c);
        edge(dx, c - a.X);
        edge(-dy, a.Y + c);
        edge(dy, c - a.Y);
        if (!visible) {
            flush();
            continue;
        }
        TPt p{a.X + dx * t0, a.Y + dy * t0}, q{a.X + dx * t1, a.Y + dy * t1};
        // A segment cut at its start begins a new piece, and one cut at its end closes it. Joined
        // unclipped segments share a point, which is added once.
        if (t0 > 0) flush();
        if (piece.empty()) piece.push_back(p);
        piece.push_back(q);
        if (t1 < 1) flush();
    }
    flush();
    return out;
}

void AddLine(TRasterPolygon& polygon, const std::vector<TPt>& pts) {
    if (pts.empty()) return;
    std::vector<TFixedPoint> f;
    f.reserve(pts.size());
    for (const TPt& p : pts) f.push_back(FixedPoint(p.X, p.Y));
    polygon.AddPoints(f.data(), int(f.size()));
    // Starts a fresh line, so the next call adds its own sub-path.
    polygon.NewLine();
}

} // namespace

void BuildRasterPolygon(const ArrayOfArrayOfFPoint& lines, const TdtpMatrix& m, TRasterPolygon& polygon,
                        float outlineWidth, bool closed, bool withOutline, TRasterPolygon& outline) {
    // Both outputs are reset before any check, so a matrix that is not finite leaves both empty.
    polygon = TRasterPolygon();
    polygon.Antialiased = true;
    polygon.FillMode = pfAlternate;
    polygon.Closed = closed;
    outline = TRasterPolygon();
    if (!m.IsFinite()) return;
    // One budget covers all lines, and points skipped as not finite do not spend it.
    size_t budget = kMaxPolygonPoints;
    std::vector<TPt> pts;
    for (const ArrayOfFPoint& line : lines) {
        if (budget == 0) break;
        pts.clear();
        bool inside = true;
        for (const TFloatPoint& p : line) {
            if (budget == 0) break;
            if (!std::isfinite(p.X) || !std::isfinite(p.Y)) continue;
            double x = m.A * p.X + m.C * p.Y + m.E, y = m.B * p.X + m.D * p.Y + m.F;
            if (!std::isfinite(x) || !std::isfinite(y)) continue;
            TPt q{x, y};
            // A line whose points all lie inside is added as it is; only lines reaching out are
            // clipped.
            inside = inside && Inside(q);
            pts.push_back(q);
            --budget;
        }
        if (inside) AddLine(polygon, pts);
        else if (closed) AddLine(polygon, ClipClosed(pts));
        else
            for (auto& piece : ClipOpen(pts)) AddLine(polygon, piece);
    }
    // The negated test also rejects a NaN width.
    if (!withOutline || !(outlineWidth > 0) || !std::isfinite(outlineWidth)) return;
    TRasterPolygon o = polygon.Outline();
    o.Antialiased = true;
    o.FillMode = pfWinding;
    o.Closed = closed;
    // This gives half the band in pixels. A width of 0.5 mm at 4 pixels per millimetre gives 1
    // pixel, so the band is 2 pixels wide.
    double half = double(outlineWidth) * MatrixScale(m) * 0.5;
    // More than the coordinate range would cover everything anyway.
    half = std::min(half, kMaxRasterCoord);
    // Sharpness 0.5 gives mitered joins limited to 2 half widths.
    outline = o.Grow(Fixed(half), 0.5f);
}

} // namespace orlenza
