/*
 * Outlines built as point lists become anti-aliased coverage maps through the engine rasterizer,
 * are combined and softened as float maps, and are composited into a premultiplied float image;
 * ToBitmap converts to straight 8-bit colour only at the end. Paint and Layer composite through
 * Over, source-over in premultiplied form. Noise comes from a seeded lattice hash behind
 * ValueNoise and Fbm, and other randomness from TRng, so the output depends only on the seeds.
 * Signed distances come either from analytic formulas or from an exact distance transform of a
 * coverage map.
 */
#include "paint.h"

#include "raster/polygon.h"

#include <algorithm>

namespace orlenza::content {

// Finds the first stop at or past t and blends from the stop before it: stops (0, A) and (1, B)
// with t = 0.25 give Mix(A, B, 0.25). An empty list gives black, and a t past the last stop gives
// that stop's colour.
TRgb Ramp(const std::vector<std::pair<float, TRgb>>& stops, float t) {
    if (stops.empty()) return {};
    if (t <= stops.front().first) return stops.front().second;
    for (size_t i = 1; i < stops.size(); ++i)
        if (t <= stops[i].first) {
            const float span = stops[i].first - stops[i - 1].first;
            return Mix(stops[i - 1].second, stops[i].second, span > 0 ? (t - stops[i - 1].first) / span : 1);
        }
    return stops.back().second;
}

uint64_t TRng::Next() {
    uint64_t z = (FState += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

namespace {

// Hashes a lattice point and seed, then scales the low 24 bits to 0..1; neighbouring cells of
// ValueNoise share their corner values.
float Lattice(int x, int y, uint32_t seed) {
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return float(h & 0xFFFFFF) / float(0xFFFFFF);
}

} // namespace

// Blends the four corner values bilinearly, with smoothstepped weights. floor, not truncation,
// picks the cell: x = -0.25 gives ix = -1 and tx = 0.75, which fades to 0.84375.
float ValueNoise(float x, float y, uint32_t seed) {
    const float fx = std::floor(x), fy = std::floor(y);
    const int ix = int(fx), iy = int(fy);
    float tx = x - fx, ty = y - fy;
    tx = tx * tx * (3 - 2 * tx);
    ty = ty * ty * (3 - 2 * ty);
    const float a = Lattice(ix, iy, seed), b = Lattice(ix + 1, iy, seed);
    const float c = Lattice(ix, iy + 1, seed), d = Lattice(ix + 1, iy + 1, seed);
    return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
}

// The octave amplitudes are 1, 0.5, 0.25 and so on, and the sum is divided by their total, so
// three octaves divide by 1.75 and the result stays in 0..1. Each octave offsets the seed by 101
// and scales the coordinates by 2.03.
float Fbm(float x, float y, int octaves, uint32_t seed) {
    float sum = 0, amp = 1, norm = 0;
    for (int o = 0; o < octaves; ++o) {
        sum += ValueNoise(x, y, seed + uint32_t(o) * 101u) * amp;
        norm += amp;
        amp *= 0.5f;
        x *= 2.03f;
        y *= 2.03f;
    }
    return sum / norm;
}

TMap Coverage(int w, int h, const TPolyPolygon& p, bool nonzero) {
    TMap m(w, h);
    PolyPolygonSpans(
        TRect(0, 0, w, h), p,
        [&](int x, int y, int count, const uint8_t* c) {
            // Spans are clipped to the map again, their coverage bytes 0..255 become 0..1, and
            // pixels that no span touches stay 0.
            if (y < 0 || y >= h) return;
            for (int i = 0; i < count; ++i)
                if (x + i >= 0 && x + i < w) m.At(x + i, y) = float(c[i]) / 255.f;
        },
        nonzero ? pfWinding : pfAlternate, true);
    return m;
}

namespace {

// One box pass of width 2r + 1 along rows (or columns), edges clamped.
void BoxPass(std::vector<float>& v, int w, int h, int r, bool rows) {
    const int n = rows ? w : h, lines = rows ? h : w;
    const size_t step = rows ? 1 : size_t(w);
    // The line is copied first, because the running sum still needs the original values after
    // earlier pixels have been overwritten.
    std::vector<float> line(static_cast<size_t>(n));
    for (int l = 0; l < lines; ++l) {
        float* base = rows ? &v[size_t(l) * size_t(w)] : &v[size_t(l)];
        for (int i = 0; i < n; ++i) line[size_t(i)] = base[size_t(i) * step];
        double sum = 0;
        // The first window counts the edge pixel r + 1 times through clamping: with r = 2 over a,
        // b, c and so on, the sum is 3a + b + c.
        for (int k = -r; k <= r; ++k) sum += line[size_t(std::clamp(k, 0, n - 1))];
        const float inv = 1.f / float(2 * r + 1);
        for (int i = 0; i < n; ++i) {
            base[size_t(i) * step] = float(sum) * inv;
            sum += line[size_t(std::min(i + r + 1, n - 1))] - line[size_t(std::max(i - r, 0))];
        }
    }
}

} // namespace

void Blur(TMap& m, float radius) {
    // A radius of 5 gives r = 3 and boxes 7 wide. Any radius below about 0.87 rounds to r = 0 and
    // leaves the map unchanged, and so does an empty map.
    const int r = int(std::lround(radius / 1.73f));
    if (r < 1 || m.V.empty()) return;
    for (int pass = 0; pass < 3; ++pass) {
        BoxPass(m.V, m.W, m.H, r, true);
        BoxPass(m.V, m.W, m.H, r, false);
    }
}

void Invert(TMap& m) {
    for (float& v : m.V) v = 1 - v;
}
void Multiply(TMap& a, const TMap& b) {
    for (size_t i = 0; i < a.V.size(); ++i) a.V[i] *= b.V[i];
}
void Maximum(TMap& a, const TMap& b) {
    for (size_t i = 0; i < a.V.size(); ++i) a.V[i] = std::max(a.V[i], b.V[i]);
}

void TImage::Paint(const std::function<TRgb(int x, int y, float& alpha)>& f) {
    for (int y = 0; y < FH; ++y)
        for (int x = 0; x < FW; ++x) {
            float a = 1;
            const TRgb c = f(x, y, a);
            Over(x, y, c, Clamp01(a));
        }
}

void TImage::Layer(const TMap& cov, TRgb c, float opacity) {
    for (int y = 0; y < FH; ++y)
        for (int x = 0; x < FW; ++x) Over(x, y, c, cov.At(x, y) * opacity);
}

void TImage::Layer(const TMap& cov, const std::function<TRgb(int x, int y)>& colorAt, float opacity) {
    for (int y = 0; y < FH; ++y)
        for (int x = 0; x < FW; ++x) {
            const float a = cov.At(x, y) * opacity;
            if (a > 0) Over(x, y, colorAt(x, y), a);
        }
}

// Because the colour is premultiplied, scaling all four channels by the same factor fades a pixel
// without shifting its hue. keep must match the image size.
void TImage::Cut(const TMap& keep) {
    for (size_t i = 0; i < keep.V.size(); ++i)
        for (int k = 0; k < 4; ++k) FPx[i * 4 + size_t(k)] *= keep.V[i];
}

TMap TImage::Alpha() const {
    TMap m(FW, FH);
    for (size_t i = 0; i < m.V.size(); ++i) m.V[i] = FPx[i * 4 + 3];
    return m;
}

// The blurred alpha is shifted by the rounded offset: with dx = 3, column x takes the alpha of
// column x - 3, and pixels whose source lies off the image get no shadow.
void TImage::Shadow(float dx, float dy, float radius, float opacity, TRgb c) {
    TMap a = Alpha();
    Blur(a, radius);
    const int ox = int(std::lround(dx)), oy = int(std::lround(dy));
    // The shadow goes under: the image is painted over it again.
    std::vector<float> old = FPx;
    std::fill(FPx.begin(), FPx.end(), 0.f);
    for (int y = 0; y < FH; ++y)
        for (int x = 0; x < FW; ++x) {
            const int sx = x - ox, sy = y - oy;
            if (sx < 0 || sy < 0 || sx >= FW || sy >= FH) continue;
            Over(x, y, c, a.At(sx, sy) * opacity);
        }
    // The saved pixels go back over the shadow, so opaque ones hide it and transparent ones leave
    // it showing.
    for (size_t i = 0; i < size_t(FW) * size_t(FH); ++i) {
        const float* s = &old[i * 4];
        float* d = &FPx[i * 4];
        const float k = 1 - s[3];
        for (int j = 0; j < 4; ++j) d[j] = s[j] + d[j] * k;
    }
}

// Undoes the premultiplication: a stored red of 0.25 at alpha 0.5 becomes 0.5, which is byte 128.
TBitmap32 TImage::ToBitmap() const {
    TBitmap32 b(FW, FH);
    auto byte = [](float v) { return uint8_t(std::lround(Clamp01(v) * 255.f)); };
    for (int y = 0; y < FH; ++y) {
        TColor32* row = b.ScanLine(y);
        for (int x = 0; x < FW; ++x) {
            const float* p = &FPx[(size_t(y) * size_t(FW) + size_t(x)) * 4];
            const float a = p[3];
            if (a <= 0.5f / 255.f) {
                row[x] = 0;
                continue;
            }
            row[x] = Color32(byte(p[0] / a), byte(p[1] / a), byte(p[2] / a), byte(a));
        }
    }
    return b;
}

TPolyLine Ellipse(float cx, float cy, float rx, float ry, int n) {
    TPolyLine p;
    p.reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
        const float a = 2 * kPi * float(i) / float(n);
        p.push_back({cx + rx * std::cos(a), cy + ry * std::sin(a)});
    }
    return p;
}

TPolyLine Rectangle(float l, float t, float r, float b) { return {{l, t}, {r, t}, {r, b}, {l, b}}; }

// Builds quarter arcs of perCorner + 1 points around centres inset by radius, in the order
// top-right, bottom-right, bottom-left, top-left. Corner c sweeps from angle (c - 1)·π/2 to c·π/2,
// so the first arc runs from the top edge to the right edge.
TPolyLine RoundRect(float l, float t, float r, float b, float radius, int perCorner) {
    TPolyLine p;
    const float cx[4] = {r - radius, r - radius, l + radius, l + radius};
    const float cy[4] = {t + radius, b - radius, b - radius, t + radius};
    for (int c = 0; c < 4; ++c)
        for (int i = 0; i <= perCorner; ++i) {
            const float a = -kPi / 2 + kPi / 2 * (float(c) + float(i) / float(perCorner));
            p.push_back({cx[c] + radius * std::cos(a), cy[c] + radius * std::sin(a)});
        }
    return p;
}

// Vertices alternate between outer and inner, π/points apart. They start at -π/2 + turn, which
// points up because y grows downwards.
TPolyLine Star(float cx, float cy, float outer, float inner, int points, float turn) {
    TPolyLine p;
    for (int i = 0; i < points * 2; ++i) {
        const float a = -kPi / 2 + turn + kPi * float(i) / float(points);
        const float r = (i % 2) ? inner : outer;
        p.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    return p;
}

TPolyLine Heart(float cx, float cy, float w, float h, int n) {
    // The classic parametric heart: x = 16 sin^3 t, y = 13 cos t - 5 cos 2t
    // - 2 cos 3t - cos 4t: 32 x 29 units, y from -17 to 12.
    TPolyLine p;
    for (int i = 0; i < n; ++i) {
        const float t = 2 * kPi * float(i) / float(n);
        const float s = std::sin(t);
        const float x = 16 * s * s * s;
        const float y = 13 * std::cos(t) - 5 * std::cos(2 * t) - 2 * std::cos(3 * t) - std::cos(4 * t);
        // y spans -17..12 around -2.5, so (y + 2.5) / 29 and x / 32 map the curve into -0.5..0.5
        // of h and w. The minus sign puts the heart's point at the bottom.
        p.push_back({cx + x / 32.f * w, cy - (y + 2.5f) / 29.f * h});
    }
    return p;
}

// The sides run top, right, bottom, left, and each sample is pushed along the side's outward
// normal. A side stops one step short of its end, where the next side starts, so no corner is
// doubled. drift carries across sides and decays by 0.85 per sample, so it stays within ±0.55 /
// 0.15, about ±3.7.
TPolyLine TornRect(float l, float t, float r, float b, float amplitude, uint64_t seed, float step) {
    TRng rng(seed);
    TPolyLine p;
    float drift = 0;
    auto edge = [&](float x0, float y0, float x1, float y1, float nx, float ny) {
        const float len = std::hypot(x1 - x0, y1 - y0);
        const int n = std::max(2, int(len / step));
        for (int i = 0; i < n; ++i) {
            const float u = float(i) / float(n);
            // A slow wander plus fine fibres, pulled back towards the line.
            drift = drift * 0.85f + rng.Uniform(-1, 1) * 0.55f;
            const float off = amplitude * (drift + 0.35f * rng.Uniform(-1, 1));
            p.push_back({x0 + (x1 - x0) * u + nx * off, y0 + (y1 - y0) * u + ny * off});
        }
    };
    edge(l, t, r, t, 0, -1);
    edge(r, t, r, b, 1, 0);
    edge(r, b, l, b, 0, 1);
    edge(l, b, l, t, -1, 0);
    return p;
}

// |cos(petals·(a - turn)/2)| repeats every 2π/petals, which gives one petal per period with its
// tip at angle turn; the square root widens the petals.
TPolyLine Flower(float cx, float cy, float outer, float inner, int petals, float turn, int n) {
    TPolyLine p;
    for (int i = 0; i < n; ++i) {
        const float a = 2 * kPi * float(i) / float(n);
        const float k = std::fabs(std::cos(float(petals) * (a - turn) / 2));
        const float r = inner + (outer - inner) * std::sqrt(k);
        p.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    return p;
}

TPolyLine Translate(TPolyLine p, float dx, float dy) {
    for (auto& q : p) q = {q.X + dx, q.Y + dy};
    return p;
}

TPolyLine Rotate(TPolyLine p, float cx, float cy, float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    for (auto& q : p) {
        const float x = q.X - cx, y = q.Y - cy;
        q = {cx + x * c - y * s, cy + x * s + y * c};
    }
    return p;
}

// hw and hh are half sizes. The centre of a box with hw 10, hh 5 and r 2 gives min(max(-8, -3), 0)
// - 2 = -5, the distance to the nearer long side.
float SdRoundBox(float x, float y, float cx, float cy, float hw, float hh, float r) {
    const float qx = std::fabs(x - cx) - hw + r, qy = std::fabs(y - cy) - hh + r;
    const float ox = std::max(qx, 0.f), oy = std::max(qy, 0.f);
    return std::hypot(ox, oy) + std::min(std::max(qx, qy), 0.f) - r;
}

float SdEllipse(float x, float y, float cx, float cy, float rx, float ry) {
    // The distance of the scaled circle, corrected by the gradient's length:
    // exact on the outline, which is all the anti-aliasing needs.
    const float px = (x - cx) / rx, py = (y - cy) / ry;
    const float k0 = std::hypot(px, py);
    const float k1 = std::hypot(px / rx, py / ry);
    if (k1 <= 0) return -std::min(rx, ry);
    // For a circle of radius r and a point at distance d, k0 = d / r and k1 = d / r², so the
    // result is exactly d - r.
    return k0 * (k0 - 1) / k1;
}

} // namespace orlenza::content

namespace orlenza::content {

namespace {

// Felzenszwalb and Huttenlocher's squared distance transform of one line
// (doubles: the "infinite" entries must not swallow the small terms).
void Edt1D(const double* f, double* d, int n, std::vector<int>& v, std::vector<double>& z) {
    // v holds the vertices of the parabolas on the lower envelope and z the boundaries between
    // them; both are scratch buffers that the caller reuses.
    v.assign(size_t(n), 0);
    z.assign(size_t(n) + 1, 0);
    int k = 0;
    z[0] = -1e300;
    z[1] = 1e300;
    auto cross = [&](int q, int p) {
        return ((f[q] + double(q) * q) - (f[p] + double(p) * p)) / double(2 * q - 2 * p);
    };
    for (int q = 1; q < n; ++q) {
        double s = cross(q, v[size_t(k)]);
        while (s <= z[size_t(k)]) {
            --k;
            s = cross(q, v[size_t(k)]);
        }
        ++k;
        v[size_t(k)] = q;
        z[size_t(k)] = s;
        z[size_t(k) + 1] = 1e300;
    }
    k = 0;
    for (int q = 0; q < n; ++q) {
        while (z[size_t(k) + 1] < double(q)) ++k;
        const double dq = double(q - v[size_t(k)]);
        d[q] = dq * dq + f[v[size_t(k)]];
    }
}

// Squared distance of every pixel to the nearest pixel where `inside` holds.
std::vector<double> SquaredDistanceTo(const TMap& m, bool inside) {
    const int w = m.W, h = m.H;
    // Pixels off the target side start at 1e20. If no pixel is on that side, the distances stay
    // about that large, near 1e10 after the square root.
    const double inf = 1e20;
    std::vector<double> g(size_t(w) * size_t(h));
    for (size_t i = 0; i < g.size(); ++i) g[i] = ((m.V[i] >= 0.5f) == inside) ? 0.0 : inf;
    std::vector<double> f(size_t(std::max(w, h))), d(size_t(std::max(w, h)));
    std::vector<int> v;
    std::vector<double> z;
    // Running columns first and then rows on those results gives the exact 2-D distance from two
    // 1-D passes.
    for (int x = 0; x < w; ++x) {
        for (int y = 0; y < h; ++y) f[size_t(y)] = g[size_t(y) * size_t(w) + size_t(x)];
        Edt1D(f.data(), d.data(), h, v, z);
        for (int y = 0; y < h; ++y) g[size_t(y) * size_t(w) + size_t(x)] = d[size_t(y)];
    }
    for (int y = 0; y < h; ++y) {
        double* row = &g[size_t(y) * size_t(w)];
        Edt1D(row, d.data(), w, v, z);
        // d has to be a separate buffer, because Edt1D still reads the row while it writes.
        std::copy(d.begin(), d.begin() + w, row);
    }
    return g;
}

} // namespace

TMap SignedDistance(const TMap& coverage) {
    const std::vector<double> toInside = SquaredDistanceTo(coverage, true);
    const std::vector<double> toOutside = SquaredDistanceTo(coverage, false);
    TMap out(coverage.W, coverage.H);
    for (size_t i = 0; i < out.V.size(); ++i) {
        // Whole pixels to the other side, smoothed by the partial coverage
        // of edge pixels (close enough for shading; alpha uses coverage).
        const float c = coverage.V[i];
        if (c >= 0.5f) out.V[i] = -float(std::sqrt(toOutside[i])) + (1.f - c);
        else out.V[i] = float(std::sqrt(toInside[i])) - c;
    }
    return out;
}

TMap DistanceField(int w, int h, const std::function<float(float x, float y)>& sd) {
    TMap m(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) m.At(x, y) = sd(float(x) + 0.5f, float(y) + 0.5f);
    return m;
}

} // namespace orlenza::content
