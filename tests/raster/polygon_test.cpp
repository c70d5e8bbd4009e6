#include "raster/polygon.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "raster/blend.h"
#include "raster/bytemap.h"
#include "raster_test_util.h"
#include "reference.h"

using namespace orlenza;
using namespace orlenza::test;

namespace {

// Exact area of a simple polygon inside the pixel square (x, y), by
// clipping the polygon to the square and taking the shoelace area.
double PixelArea(const TPolyLine& poly, int px, int py) {
    std::vector<std::pair<double, double>> p;
    for (auto& q : poly) p.emplace_back(q.X, q.Y);
    auto clip = [&](auto inside, auto cross) {
        std::vector<std::pair<double, double>> out;
        for (size_t i = 0; i < p.size(); ++i) {
            auto a = p[i], b = p[(i + 1) % p.size()];
            bool ia = inside(a), ib = inside(b);
            if (ia) out.push_back(a);
            if (ia != ib) out.push_back(cross(a, b));
        }
        p = out;
    };
    auto cx = [](double c) {
        return [c](std::pair<double, double> a, std::pair<double, double> b) {
            double t = (c - a.first) / (b.first - a.first);
            return std::make_pair(c, a.second + t * (b.second - a.second));
        };
    };
    auto cy = [](double c) {
        return [c](std::pair<double, double> a, std::pair<double, double> b) {
            double t = (c - a.second) / (b.second - a.second);
            return std::make_pair(a.first + t * (b.first - a.first), c);
        };
    };
    clip([&](auto a) { return a.first >= px; }, cx(px));
    clip([&](auto a) { return a.first <= px + 1; }, cx(px + 1));
    clip([&](auto a) { return a.second >= py; }, cy(py));
    clip([&](auto a) { return a.second <= py + 1; }, cy(py + 1));
    double a = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        auto u = p[i], w = p[(i + 1) % p.size()];
        a += u.first * w.second - w.first * u.second;
    }
    return std::fabs(a) / 2;
}

TByteMap CoverageOf(int w, int h, const TPolyPolygon& p, TPolyFillMode mode, bool aa = true) {
    TByteMap m(w, h);
    PolyPolygonSpans(TRect(0, 0, w, h), p, [&](int x, int y, int n, const uint8_t* c) {
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(m.Value(x + i, y), 0) << "pixel reported twice";
            m.SetValue(x + i, y, c[i]);
        }
    }, mode, aa);
    return m;
}

double CoverageSum(const TByteMap& m) {
    double s = 0;
    for (int y = 0; y < m.Height(); ++y)
        for (int x = 0; x < m.Width(); ++x) s += m.Value(x, y) / 255.0;
    return s;
}

TPolyLine Ellipse(double cx, double cy, double rx, double ry, int n) {
    TPolyLine p;
    for (int i = 0; i < n; ++i)
        p.emplace_back(float(cx + rx * std::cos(2 * M_PI * i / n)), float(cy + ry * std::sin(2 * M_PI * i / n)));
    return p;
}

} // namespace

TEST(Rasterizer, ExactAreaOfSimplePolygons) {
    std::vector<TPolyLine> polys = {
        {{1, 1}, {9, 1}, {9, 6}, {1, 6}},
        {{1.5f, 1.25f}, {8.75f, 1.25f}, {8.75f, 6.5f}, {1.5f, 6.5f}},
        {{0.3f, 0.2f}, {11.7f, 3.1f}, {4.2f, 8.9f}},
        {{5, -3}, {14, 4}, {5, 12}, {-4, 4}}, // beyond the clip on every side
        Ellipse(6, 5, 4.3, 3.7, 37),
        {{2, 2}, {10, 2}, {10, 8}, {6, 4}, {2, 8}}, // concave
    };
    for (size_t k = 0; k < polys.size(); ++k) {
        for (TPolyFillMode mode : {pfAlternate, pfWinding}) {
            TByteMap m = CoverageOf(12, 9, {polys[k]}, mode);
            for (int y = 0; y < 9; ++y)
                for (int x = 0; x < 12; ++x) {
                    int e = int(PixelArea(polys[k], x, y) * 255 + 0.5);
                    ASSERT_NEAR(m.Value(x, y), e, 1) << "polygon " << k << " at " << x << "," << y;
                }
        }
    }
    // Whole and half pixels are exact.
    TByteMap m = CoverageOf(12, 9, {polys[1]}, pfWinding);
    EXPECT_EQ(m.Value(1, 1), 96);  // 0.5 * 0.75
    EXPECT_EQ(m.Value(2, 2), 255);
    EXPECT_EQ(m.Value(8, 3), 191); // 0.75
    EXPECT_EQ(m.Value(5, 6), 128); // 0.5
    EXPECT_EQ(m.Value(0, 3), 0);
}

TEST(Rasterizer, FillRules) {
    TPolyLine sq = {{2, 2}, {8, 2}, {8, 8}, {2, 8}};
    // Twice the same square: even-odd leaves nothing, non-zero fills it.
    TByteMap eo = CoverageOf(10, 10, {sq, sq}, pfAlternate);
    TByteMap nz = CoverageOf(10, 10, {sq, sq}, pfWinding);
    EXPECT_EQ(eo.Value(5, 5), 0);
    EXPECT_EQ(nz.Value(5, 5), 255);
    // A pentagram: the centre is wound twice.
    TPolyLine star;
    for (int i = 0; i < 5; ++i) {
        double a = -M_PI / 2 + i * 4 * M_PI / 5;
        star.emplace_back(float(10 + 9 * std::cos(a)), float(10 + 9 * std::sin(a)));
    }
    EXPECT_EQ(CoverageOf(20, 20, {star}, pfAlternate).Value(10, 10), 0);
    EXPECT_EQ(CoverageOf(20, 20, {star}, pfWinding).Value(10, 10), 255);
    // A hole by even-odd.
    TPolyLine hole = {{4, 4}, {6, 4}, {6, 6}, {4, 6}};
    TByteMap h = CoverageOf(10, 10, {sq, hole}, pfAlternate);
    EXPECT_EQ(h.Value(4, 4), 0);
    EXPECT_EQ(h.Value(3, 3), 255);
    // Without anti-aliasing only 0 and 255.
    TByteMap na = CoverageOf(12, 12, {Ellipse(6, 6, 4.4, 3.3, 40)}, pfWinding, false);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x) EXPECT_TRUE(na.Value(x, y) == 0 || na.Value(x, y) == 255);
}

TEST(Rasterizer, ManyPointsHugeAndBrokenCoordinates) {
    TPolyLine big = Ellipse(50, 40, 45, 35, 200000);
    TByteMap m = CoverageOf(100, 80, {big}, pfAlternate);
    EXPECT_NEAR(CoverageSum(m), M_PI * 45 * 35, 1.0);
    // Far outside coordinates and NaN points do not crash or hang.
    TPolyLine wild = {{-1e9f, -1e9f}, {1e9f, -1e9f}, {NAN, 3}, {1e9f, 1e9f}, {-1e9f, 1e9f}};
    TByteMap w = CoverageOf(10, 10, {wild}, pfWinding);
    EXPECT_EQ(w.Value(5, 5), 255);
    TByteMap e = CoverageOf(10, 10, {{}, {{1, 1}}, {{1, 1}, {5, 5}}}, pfWinding);
    EXPECT_EQ(CoverageSum(e), 0);
}

TEST(Rasterizer, BandsWhenCellsExceedTheBufferGiveTheSameCoverage) {
    // Many long edges: with a tiny cell buffer the rows are rendered in
    // bands (down to single rows) and must come out the same.
    struct TCollect : TSpanSink {
        TByteMap M{64, 40};
        void Span(int y, int x, int n, const uint8_t* c) override {
            for (int i = 0; i < n; ++i) M.SetValue(x + i, y, c[i]);
        }
        void Solid(int y, int x, int n, uint8_t c) override {
            for (int i = 0; i < n; ++i) M.SetValue(x + i, y, c);
        }
    };
    TPolyLine zig;
    for (int i = 0; i < 60; ++i) zig.emplace_back(float(i % 2 ? 70 : -5), float(i * 0.7 - 1));
    TPolyLine ell = Ellipse(30, 20, 25, 15, 50);
    for (TPolyFillMode mode : {pfAlternate, pfWinding}) {
        TCollect a, b;
        TPolygonRasterizer r;
        r.Reset(TRect(0, 0, 64, 40));
        r.AddPolygon(zig.data(), int(zig.size()));
        r.AddPolygon(ell.data(), int(ell.size()));
        r.Render(mode, true, a);
        r.SetCellLimit(50);
        r.Render(mode, true, b);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 64; ++x) ASSERT_NEAR(a.M.Value(x, y), b.M.Value(x, y), 1) << x << "," << y;
    }
}

TEST(PolygonFill, CompositesCoverageAndIsThreadIndependent) {
    TPolyPolygon p = {Ellipse(20.3, 11.7, 17.2, 9.9, 61), {{3, 3}, {30, 5}, {12, 20}}};
    TBitmap32 base(41, 23);
    FillRandom(base, 3);
    for (TColor32 color : {0xFF336699u, 0x80FF8040u}) {
        TByteMap cov = CoverageOf(41, 23, p, pfAlternate);
        TBitmap32 expect = base;
        for (int y = 0; y < 23; ++y)
            for (int x = 0; x < 41; ++x) {
                int c = cov.Value(x, y);
                if (!c) continue;
                TColor32 f = (color & 0xFFFFFF) | (TColor32(((color >> 24) * c + 127) / 255) << 24);
                TColor32 b = expect.Pixel(x, y);
                TColor32 r = (f >> 24) == 255 ? f
                             : (f >> 24) == 0 ? b
                             : (b >> 24) == 255 ? ref::BlendPixel(f, b, 255)
                                                : ref::MergePixel(f, b, 255);
                expect.SetPixel(x, y, r);
            }
        for (int t : ThreadCounts()) {
            TThreadCountScope scope(t);
            TBitmap32 b = base;
            PolyPolygonFill(b, p, color, pfAlternate);
            ASSERT_TRUE(SameBits(b, expect)) << t;
        }
    }
}

TEST(PolygonFill, PerPixelCallbackAndClipRect) {
    TBitmap32 b(10, 10);
    b.SetClipRect(TRect(2, 0, 10, 5));
    PolyPolygonFillPixels(b, {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}},
                          [](int x, int y) { return Color32(uint8_t(x), uint8_t(y), 0); });
    EXPECT_EQ(b.Pixel(1, 1), 0u);
    EXPECT_EQ(b.Pixel(2, 1), Color32(2, 1, 0));
    EXPECT_EQ(b.Pixel(9, 4), Color32(9, 4, 0));
    EXPECT_EQ(b.Pixel(9, 5), 0u);
}

TEST(Stroke, LinesJoinsAndEnds) {
    auto area = [](const TPolyPolygon& p, int w, int h) { return CoverageSum(CoverageOf(w, h, p, pfWinding)); };
    TPolyLine line = {{2, 5}, {10, 5}};
    EXPECT_NEAR(area(BuildPolyLine(line, 2, jsMitered, esButt), 20, 12), 16, 0.02);
    EXPECT_NEAR(area(BuildPolyLine(line, 2, jsMitered, esSquared), 20, 12), 20, 0.02);
    EXPECT_NEAR(area(BuildPolyLine(line, 2, jsMitered, esRounded), 20, 12), 16 + M_PI, 0.1);
    // A right angle: the miter fills the corner square, the bevel half of it.
    TPolyLine corner = {{2, 2}, {10, 2}, {10, 10}};
    double mit = area(BuildPolyLine(corner, 2, jsMitered, esButt), 14, 14);
    double bev = area(BuildPolyLine(corner, 2, jsBevelled, esButt), 14, 14);
    double rnd = area(BuildPolyLine(corner, 2, jsRounded, esButt), 14, 14);
    EXPECT_NEAR(mit, 32, 0.02); // 9 x 2 + 7 x 2
    EXPECT_NEAR(bev, 31.5, 0.02);
    EXPECT_NEAR(rnd, 31 + M_PI / 4, 0.05);
    // A sharp spike beyond the miter limit is bevelled.
    TPolyLine spike = {{2, 10}, {20, 11}, {2, 12}};
    double sm = area(BuildPolyLine(spike, 2, jsMitered, esButt, 4), 30, 20);
    double sb = area(BuildPolyLine(spike, 2, jsBevelled, esButt, 4), 30, 20);
    EXPECT_NEAR(sm, sb, 0.02);
    // Closed: a ring with an empty inside.
    TPolyLine sq = {{3, 3}, {13, 3}, {13, 13}, {3, 13}};
    TByteMap ring = CoverageOf(16, 16, BuildPolyLine(sq, 2, jsMitered, esClosed), pfWinding);
    EXPECT_EQ(ring.Value(8, 8), 0);
    EXPECT_EQ(ring.Value(3, 8), 255);
    EXPECT_NEAR(CoverageSum(ring), 12 * 12 - 8 * 8, 0.05);
    // Circles of many short segments: where the curve bends gently the
    // inner side runs through the offset edges' meeting points (as many
    // points as the circle, no detours to the centre line) and the ring has
    // the exact area; bent more tightly than the half width, the inside
    // stays covered with no hole.
    auto circle = [](double cx, double cy, double r, int n) {
        TPolyLine c;
        for (int i = 0; i < n; ++i)
            c.emplace_back(float(cx + r * std::cos(2 * M_PI * i / n)), float(cy + r * std::sin(2 * M_PI * i / n)));
        return c;
    };
    TPolyPolygon wide = BuildPolyLine(circle(40, 40, 30, 400), 8, jsMitered, esClosed, 2);
    ASSERT_EQ(wide.size(), 2u);
    EXPECT_EQ(std::min(wide[0].size(), wide[1].size()), 400u);
    TByteMap w = CoverageOf(80, 80, wide, pfWinding);
    EXPECT_EQ(w.Value(40, 40), 0);
    EXPECT_EQ(w.Value(40, 10), 255);
    EXPECT_NEAR(CoverageSum(w), M_PI * (34 * 34 - 26 * 26), 2);
    TByteMap tight = CoverageOf(40, 40, BuildPolyLine(circle(20, 20, 3, 200), 10, jsMitered, esClosed, 2), pfWinding);
    for (int y = 16; y <= 24; ++y)
        for (int x = 16; x <= 24; ++x) EXPECT_EQ(tight.Value(x, y), 255) << x << "," << y;
    // A line that crosses itself stays filled where it crosses.
    TPolyLine loop = {{2, 2}, {12, 12}, {12, 2}, {2, 12}};
    TByteMap l = CoverageOf(16, 16, BuildPolyLine(loop, 2, jsRounded, esRounded), pfWinding);
    EXPECT_EQ(l.Value(7, 7), 255);
    // A single point: a dot for round ends, nothing for butt ends.
    EXPECT_NEAR(area(BuildPolyLine({{5, 5}}, 4, jsRounded, esRounded), 10, 10), M_PI * 4, 0.15); // arc as chords
    EXPECT_TRUE(BuildPolyLine({{5, 5}}, 4, jsRounded, esButt).empty());
    EXPECT_TRUE(BuildPolyLine(line, 0, jsRounded, esButt).empty());
    EXPECT_TRUE(BuildPolyLine(line, NAN, jsRounded, esButt).empty());
}

TEST(Stroke, GrowAndDash) {
    TPolyLine sq = {{5, 5}, {15, 5}, {15, 15}, {5, 15}};
    auto area = [](const TPolyPolygon& p) { return CoverageSum(CoverageOf(30, 30, p, pfWinding)); };
    EXPECT_NEAR(area(GrowPolygon({sq}, 2, jsMitered)), 14 * 14, 0.05);
    EXPECT_NEAR(area(GrowPolygon({sq}, 2, jsRounded)), 100 + 80 + M_PI * 4, 0.15);
    EXPECT_NEAR(area(GrowPolygon({sq}, -2, jsMitered)), 36, 0.05);
    // Either orientation grows outward.
    TPolyLine rev(sq.rbegin(), sq.rend());
    EXPECT_NEAR(area(GrowPolygon({rev}, 2, jsMitered)), 14 * 14, 0.05);
    // A hole shrinks when its polygon grows.
    TPolyLine outer = {{2, 2}, {26, 2}, {26, 26}, {2, 26}};
    TPolyPolygon holed = {outer, sq};
    EXPECT_NEAR(area(GrowPolygon(holed, 1, jsMitered)), 26 * 26 - 8 * 8, 0.05);

    TPolyPolygon dashes = DashPolyLine({{0, 0}, {10, 0}}, {3, 2}, 0, false);
    ASSERT_EQ(dashes.size(), 2u);
    EXPECT_FLOAT_EQ(dashes[0].front().X, 0);
    EXPECT_FLOAT_EQ(dashes[0].back().X, 3);
    EXPECT_FLOAT_EQ(dashes[1].front().X, 5);
    EXPECT_FLOAT_EQ(dashes[1].back().X, 8);
    TPolyPolygon shifted = DashPolyLine({{0, 0}, {10, 0}, {10, 10}}, {3, 2}, 4, false);
    EXPECT_FLOAT_EQ(shifted[0].front().X, 1); // 4 into the pattern: 1 off, then on
    EXPECT_EQ(DashPolyLine({{0, 0}, {10, 0}}, {0, 0}, 0, false).size(), 1u);
    // Absurdly fine patterns do not explode into billions of pieces.
    EXPECT_EQ(DashPolyLine({{0, 0}, {1e6f, 0}}, {1e-6, 1e-6}, 0, false).size(), 1u);
}

TEST(RasterPolygon, FixedPointsOutlineBandAndEdges) {
    TRasterPolygon p;
    p.Add(FixedPoint(4, 4));
    p.Add(FixedPoint(16, 4));
    p.Add(FixedPoint(16, 12));
    p.Add(FixedPoint(4, 12));
    EXPECT_EQ(p.GetBoundsRect(), TFloatRect(4, 4, 16, 12));
    TBitmap32 b(20, 16);
    p.DrawFill(b, 0xFF0000FFu);
    EXPECT_EQ(b.Pixel(10, 8), 0xFF0000FFu);
    EXPECT_EQ(b.Pixel(3, 8), 0u);
    // Outline band of width 2 (grown by 1 each side) around the rectangle.
    TRasterPolygon band = p.Outline().Grow(Fixed(1), 0.5f);
    TBitmap32 c(20, 16);
    band.DrawFill(c, 0xFFFFFFFFu);
    EXPECT_EQ(c.Pixel(10, 8), 0u);
    EXPECT_EQ(c.Pixel(3, 8), 0xFFFFFFFFu);
    EXPECT_EQ(c.Pixel(4, 8), 0xFFFFFFFFu);
    EXPECT_EQ(c.Pixel(2, 8), 0u);
    // Grown polygon covers one more pixel on every side.
    TBitmap32 g(20, 16);
    p.Grow(Fixed(1), 1).DrawFill(g, 0xFFFFFFFFu);
    EXPECT_EQ(g.Pixel(3, 3), 0xFFFFFFFFu);
    EXPECT_EQ(g.Pixel(2, 2), 0u);
    // Transparent background: the anti-aliased edge keeps the colour and
    // carries the coverage in alpha (merge rule), not a darkened colour.
    TRasterPolygon half;
    half.Add(FixedPoint(0, 0));
    half.Add(FixedPoint(2.5, 0));
    half.Add(FixedPoint(2.5, 1));
    half.Add(FixedPoint(0, 1));
    TBitmap32 t(4, 1);
    half.DrawFill(t, 0xFFFF0000u);
    EXPECT_EQ(t.Pixel(2, 0), 0x80FF0000u);
}

TEST(StippledLine, AlternatesColours) {
    TBitmap32 b(20, 3);
    std::vector<TColor32> pat = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFF000000u, 0xFF000000u};
    StippledPolyLineDraw(b, {{0, 1.5f}, {20, 1.5f}}, false, pat, 1.0, 0);
    // Pixel centre row 1: two white, two black, ...
    EXPECT_EQ(b.Pixel(0, 1), 0xFFFFFFFFu);
    EXPECT_EQ(b.Pixel(1, 1), 0xFFFFFFFFu);
    EXPECT_EQ(b.Pixel(2, 1), 0xFF000000u);
    EXPECT_EQ(b.Pixel(4, 1), 0xFFFFFFFFu);
    EXPECT_EQ(b.Pixel(4, 0), 0u);
    TBitmap32 c(20, 3);
    StippledPolyLineDraw(c, {{0, 1.5f}, {20, 1.5f}}, false, pat, 1e12, 0); // finishes at once
    EXPECT_EQ(c.Pixel(3, 1), 0xFFFFFFFFu);
}
