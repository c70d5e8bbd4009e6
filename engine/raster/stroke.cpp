#include "raster/stroke.h"

#include <algorithm>
#include <cmath>

namespace orlenza {

namespace {

struct V {
    double x, y;
};
inline V operator+(V a, V b) { return {a.x + b.x, a.y + b.y}; }
inline V operator-(V a, V b) { return {a.x - b.x, a.y - b.y}; }
inline V operator*(V a, double s) { return {a.x * s, a.y * s}; }
inline double Dot(V a, V b) { return a.x * b.x + a.y * b.y; }
inline double Cross(V a, V b) { return a.x * b.y - a.y * b.x; }
inline double Len(V a) { return std::hypot(a.x, a.y); }
inline TFloatPoint F(V a) { return TFloatPoint(float(a.x), float(a.y)); }

// Points without consecutive duplicates or non-finite values.
std::vector<V> Clean(const TPolyLine& pts, bool closed) {
    std::vector<V> r;
    r.reserve(pts.size());
    for (const TFloatPoint& p : pts) {
        if (!std::isfinite(p.X) || !std::isfinite(p.Y)) continue;
        V v{p.X, p.Y};
        if (!r.empty() && Len(v - r.back()) < 1e-9) continue;
        r.push_back(v);
    }
    if (closed)
        while (r.size() > 1 && Len(r.back() - r.front()) < 1e-9) r.pop_back();
    return r;
}

int ArcSteps(double radius, double angle) {
    if (radius <= kArcTolerance) return std::max(1, int(std::ceil(std::fabs(angle) / (M_PI / 2))));
    double step = 2 * std::acos(1 - kArcTolerance / radius);
    int n = int(std::ceil(std::fabs(angle) / step));
    return std::clamp(n, 1, 1024);
}

// Arc around c from direction a to direction b (both of length r), turning
// by the signed angle `sweep`; the first point is not added, the last is.
void Arc(std::vector<V>& out, V c, V a, double r, double sweep) {
    int n = ArcSteps(r, sweep);
    double a0 = std::atan2(a.y, a.x);
    for (int i = 1; i <= n; ++i) {
        double t = a0 + sweep * i / n;
        out.push_back({c.x + r * std::cos(t), c.y + r * std::sin(t)});
    }
}

// Unit left normal (rotated so that it points to the left of travel in
// math orientation; the sign convention only has to be consistent).
inline V Normal(V a, V b) {
    V d = b - a;
    double l = Len(d);
    return {-d.y / l, d.x / l};
}

// Join at p between offset normals na (incoming) and nb (outgoing), both of
// length h on the side being walked; `outer` tells whether this side is the
// outside of the turn.
void Join(std::vector<V>& out, V p, V na, V nb, double h, bool outer, TJoinStyle js, double miterLimit,
          bool innerMiter = false, double segIn = 0, double segOut = 0) {
    if (!outer) {
        double denom = 1 + Dot(na, nb) / (h * h);
        if (innerMiter && denom > 1e-6) { // offset outline: where the two offset edges meet
            out.push_back(p + (na + nb) * (1 / denom));
            return;
        }
        // A gentle turn (a curve made of short segments, bending less than
        // its half width would allow): the two offset edges meet within the
        // first half of each, so every offset edge keeps its direction, and
        // the loop goes through that point instead of detouring to the
        // vertex, which would add two edges across the whole width at every
        // point of the curve.
        if (denom > 1e-6) {
            V m = (na + nb) * (1 / denom);
            double reach = Len(m - na);
            if (2 * reach <= segIn && 2 * reach <= segOut) {
                out.push_back(p + m);
                return;
            }
        }
        // Stroke: through the vertex; the other side covers the overlap.
        out.push_back(p + na);
        out.push_back(p);
        out.push_back(p + nb);
        return;
    }
    out.push_back(p + na);
    double c = Dot(na, nb) / (h * h); // cos of the turn
    switch (js) {
    case jsBevelled: break;
    case jsMitered: {
        double denom = 1 + c;
        if (denom > 1e-12) {
            V m = (na + nb) * (1 / denom);
            if (Len(m) <= miterLimit * h) out.push_back(p + m);
        }
        break;
    }
    case jsRounded: {
        double sweep = std::atan2(Cross(na, nb), Dot(na, nb));
        Arc(out, p, na, h, sweep);
        out.pop_back(); // ends at p + nb, added below
        break;
    }
    }
    out.push_back(p + nb);
}

// Cap at e going in direction d (unit) from e + n to e - n.
void Cap(std::vector<V>& out, V e, V d, V n, double h, TEndStyle es) {
    switch (es) {
    case esSquared:
        out.push_back(e + n + d * h);
        out.push_back(e - n + d * h);
        break;
    case esRounded: {
        // From +n through +d to -n: sweep of pi in the direction that passes d.
        double sweep = Cross(n, d) > 0 ? M_PI : -M_PI;
        Arc(out, e, n, h, sweep);
        out.pop_back();
        break;
    }
    default: break;
    }
}

TPolyLine ToLine(const std::vector<V>& v) {
    TPolyLine r;
    r.reserve(v.size());
    for (V p : v) r.push_back(F(p));
    return r;
}

// One side of a closed line as a loop, normals scaled by s (h or -h).
std::vector<V> SideLoop(const std::vector<V>& p, double s, TJoinStyle js, double miterLimit,
                        bool innerMiter = false) {
    size_t n = p.size();
    std::vector<V> out;
    double h = std::fabs(s);
    for (size_t i = 0; i < n; ++i) {
        V prev = p[(i + n - 1) % n], cur = p[i], next = p[(i + 1) % n];
        V na = Normal(prev, cur) * s, nb = Normal(cur, next) * s;
        double turn = Cross(cur - prev, next - cur);
        bool outer = s > 0 ? turn < 0 : turn > 0;
        Join(out, cur, na, nb, h, outer, js, miterLimit, innerMiter, Len(cur - prev), Len(next - cur));
    }
    return out;
}

} // namespace

double PolygonArea(const TPolyLine& p) {
    double a = 0;
    size_t n = p.size();
    for (size_t i = 0; i < n; ++i) {
        const TFloatPoint &u = p[i], &w = p[(i + 1) % n];
        a += double(u.X) * w.Y - double(w.X) * u.Y;
    }
    return a / 2;
}

TPolyPolygon BuildPolyLine(const TPolyLine& points, double width, TJoinStyle js, TEndStyle es, double miterLimit) {
    TPolyPolygon result;
    if (!(width > 0) || !std::isfinite(width)) return result;
    double h = width / 2;
    bool closed = es == esClosed;
    std::vector<V> p = Clean(points, closed);
    if (p.empty()) return result;
    if (p.size() == 1) {
        V c = p[0];
        std::vector<V> dot;
        if (es == esRounded || es == esClosed) {
            dot.push_back({c.x + h, c.y});
            Arc(dot, c, {h, 0}, h, 2 * M_PI);
            dot.pop_back();
        } else if (es == esSquared) {
            dot = {{c.x - h, c.y - h}, {c.x + h, c.y - h}, {c.x + h, c.y + h}, {c.x - h, c.y + h}};
        }
        if (!dot.empty()) result.push_back(ToLine(dot));
        return result;
    }
    if (closed && p.size() >= 3) {
        result.push_back(ToLine(SideLoop(p, h, js, miterLimit)));
        std::vector<V> inner = SideLoop(p, -h, js, miterLimit);
        std::reverse(inner.begin(), inner.end());
        result.push_back(ToLine(inner));
        return result;
    }
    // Open line (a closed line of two points is stroked as open and butt).
    TEndStyle cap = closed ? esButt : es;
    size_t n = p.size();
    std::vector<V> out;
    V n0 = Normal(p[0], p[1]) * h;
    out.push_back(p[0] + n0);
    for (size_t i = 1; i + 1 < n; ++i) {
        V na = Normal(p[i - 1], p[i]) * h, nb = Normal(p[i], p[i + 1]) * h;
        Join(out, p[i], na, nb, h, Cross(p[i] - p[i - 1], p[i + 1] - p[i]) < 0, js, miterLimit, false,
             Len(p[i] - p[i - 1]), Len(p[i + 1] - p[i]));
    }
    V nl = Normal(p[n - 2], p[n - 1]) * h;
    V dl = (p[n - 1] - p[n - 2]) * (1 / Len(p[n - 1] - p[n - 2]));
    out.push_back(p[n - 1] + nl);
    Cap(out, p[n - 1], dl, nl, h, cap);
    out.push_back(p[n - 1] - nl);
    for (size_t i = n - 2; i >= 1; --i) {
        V na = Normal(p[i + 1], p[i]) * h, nb = Normal(p[i], p[i - 1]) * h;
        Join(out, p[i], na, nb, h, Cross(p[i] - p[i + 1], p[i - 1] - p[i]) < 0, js, miterLimit, false,
             Len(p[i] - p[i + 1]), Len(p[i - 1] - p[i]));
    }
    V d0 = (p[0] - p[1]) * (1 / Len(p[0] - p[1]));
    out.push_back(p[0] - n0);
    Cap(out, p[0], d0, n0 * -1, h, cap);
    result.push_back(ToLine(out));
    return result;
}

TPolyPolygon BuildPolyPolyLine(const TPolyPolygon& lines, double width, TJoinStyle js, TEndStyle es,
                               double miterLimit) {
    TPolyPolygon r;
    for (const TPolyLine& l : lines) {
        TPolyPolygon p = BuildPolyLine(l, width, js, es, miterLimit);
        for (auto& q : p) r.push_back(std::move(q));
    }
    return r;
}

TPolyPolygon GrowPolygon(const TPolyPolygon& polygon, double delta, TJoinStyle js, double miterLimit) {
    TPolyPolygon r;
    if (!std::isfinite(delta)) return r;
    // Outer lines and holes by the even-odd reading: a line is a hole when
    // its first point lies inside an odd number of the other lines.
    auto inside = [](const std::vector<V>& poly, V q) {
        bool in = false;
        size_t n = poly.size();
        for (size_t i = 0, j = n - 1; i < n; j = i++) {
            V a = poly[i], b = poly[j];
            if ((a.y > q.y) != (b.y > q.y) && q.x < (b.x - a.x) * (q.y - a.y) / (b.y - a.y) + a.x) in = !in;
        }
        return in;
    };
    std::vector<std::vector<V>> lines;
    for (const TPolyLine& l : polygon) {
        auto c = Clean(l, true);
        if (c.size() >= 3) lines.push_back(std::move(c));
    }
    // Bounding boxes spare most containment tests; a polygon of so many lines
    // that the tests would take too long keeps every line's own orientation.
    struct TBox {
        double l, t, r, b;
    };
    std::vector<TBox> boxes;
    size_t points = 0;
    for (auto& l : lines) {
        TBox bx{l[0].x, l[0].y, l[0].x, l[0].y};
        for (V q : l) bx = {std::min(bx.l, q.x), std::min(bx.t, q.y), std::max(bx.r, q.x), std::max(bx.b, q.y)};
        boxes.push_back(bx);
        points += l.size();
    }
    bool findHoles = double(lines.size()) * double(points) < 2e8;
    for (size_t k = 0; k < lines.size(); ++k) {
        std::vector<V> p = lines[k];
        int depth = 0;
        for (size_t m = 0; findHoles && m < lines.size(); ++m) {
            const TBox& bx = boxes[m];
            if (m == k || p[0].x < bx.l || p[0].x > bx.r || p[0].y < bx.t || p[0].y > bx.b) continue;
            if (inside(lines[m], p[0])) ++depth;
        }
        bool hole = findHoles ? depth % 2 == 1 : false;
        double area = 0;
        for (size_t i = 0; i < p.size(); ++i) area += Cross(p[i], p[(i + 1) % p.size()]);
        // Outer lines run one way, holes the other, so the grown loops fill
        // correctly with the non-zero rule.
        if (findHoles && (area < 0) != hole) std::reverse(p.begin(), p.end());
        // With area > 0 (math orientation) the outside is to the right: -normal.
        std::vector<V> loop = delta == 0 ? p : SideLoop(p, -delta, js, miterLimit, true);
        r.push_back(ToLine(loop));
    }
    return r;
}

TPolyPolygon DashPolyLine(const TPolyLine& points, const std::vector<double>& pattern, double offset, bool closed) {
    TPolyPolygon r;
    std::vector<V> p = Clean(points, closed);
    if (p.size() < 2) return r;
    if (closed) p.push_back(p.front());
    double total = 0;
    bool ok = pattern.size() >= 1;
    for (double d : pattern) {
        if (!(d >= 0) || !std::isfinite(d)) ok = false;
        total += d;
    }
    double length = 0;
    for (size_t i = 0; i + 1 < p.size(); ++i) length += Len(p[i + 1] - p[i]);
    // No pattern, or one so fine against the line that it would make more
    // than a million dashes: the line is drawn whole.
    if (!ok || !(total > 0) || !(length / total < 1e6)) {
        r.push_back(ToLine(p));
        return r;
    }
    // Position in the pattern.
    double pos = std::fmod(offset, total);
    if (pos < 0) pos += total;
    size_t idx = 0;
    while (pos >= pattern[idx]) {
        pos -= pattern[idx];
        idx = (idx + 1) % pattern.size();
    }
    double left = pattern[idx] - pos; // length left in the current entry
    bool on = idx % 2 == 0;
    std::vector<V> cur;
    if (on) cur.push_back(p[0]);
    for (size_t i = 0; i + 1 < p.size(); ++i) {
        V a = p[i], b = p[i + 1];
        double len = Len(b - a), t = 0;
        while (len - t > left) {
            t += left;
            V q = a + (b - a) * (t / len);
            if (on) {
                cur.push_back(q);
                if (cur.size() >= 2) r.push_back(ToLine(cur));
                cur.clear();
            } else {
                cur.assign(1, q);
            }
            on = !on;
            idx = (idx + 1) % pattern.size();
            left = pattern[idx];
        }
        left -= len - t;
        if (on) cur.push_back(b);
    }
    if (on && cur.size() >= 2) r.push_back(ToLine(cur));
    return r;
}

} // namespace orlenza
