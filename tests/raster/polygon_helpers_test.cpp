// The point builders of drawn outlines: quarter arcs, rectangles and
// rounded rectangles, and the raster polygon built from points through a
// painting matrix (with its outline band, non-finite input and clipping of
// far coordinates).
#include "raster/polygon_helpers.h"

#include "raster/bitmap32.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace orlenza {
namespace {

TEST(PolygonHelpers, QuarterArcStepsAndPoints) {
    struct Row {
        double length;
        int n;
    } rows[] = {{0.3, 1}, {1, 2}, {2, 3}, {4, 3}, {60, 19}, {100, 16}, {0, 1}, {-5, 1},
                {std::numeric_limits<double>::quiet_NaN(), 1},
                {std::numeric_limits<double>::infinity(), kMaxQuarterArcSteps},
                {1e12, kMaxQuarterArcSteps}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.length);
        std::vector<TFloatPoint> u;
        ASSERT_EQ(QuarterArcPoints(r.length, u), r.n);
        ASSERT_EQ(u.size(), size_t(r.n) + 1);
        EXPECT_EQ(u.front(), TFloatPoint(1, 0));
        EXPECT_EQ(u.back(), TFloatPoint(0, 1));
        for (size_t i = 1; i < u.size(); ++i) {
            EXPECT_NEAR(std::hypot(u[i].X, u[i].Y), 1, 1e-6);
            EXPECT_LE(u[i].X, u[i - 1].X); // running from (1, 0) to (0, 1)
            EXPECT_GE(u[i].Y, u[i - 1].Y);
        }
    }
}

TEST(PolygonHelpers, RectanglesAndRoundedRectangles) {
    ArrayOfFPoint line{{9, 9}};
    AddRectPoints(line, 1, 2, 3, 4);
    EXPECT_EQ(line, (ArrayOfFPoint{{9, 9}, {1, 2}, {4, 2}, {4, 6}, {1, 6}}));

    // Radii 2 and 3 at scale 10: length 30, L = 47.1, n = 10 steps per corner.
    ArrayOfFPoint r;
    AddRoundRectPoints(r, 10, 20, 40, 30, 2, 3, 10);
    ASSERT_EQ(r.size(), 4u * 11);
    EXPECT_EQ(r[0], TFloatPoint(10, 23));  // left edge of the top-left corner
    EXPECT_EQ(r[10], TFloatPoint(12, 20)); // its end on the top edge
    EXPECT_EQ(r[11], TFloatPoint(48, 20)); // the top-right corner starts on the top edge
    EXPECT_EQ(r[21], TFloatPoint(50, 23)); // and ends on the right edge
    EXPECT_EQ(r[22], TFloatPoint(50, 47)); // bottom-right
    EXPECT_EQ(r[43], TFloatPoint(10, 47)); // bottom-left ends on the left edge
    // Every corner point lies on its ellipse quarter.
    struct Corner {
        float cx, cy;
    } centres[] = {{12, 23}, {48, 23}, {48, 47}, {12, 47}};
    for (int c = 0; c < 4; ++c)
        for (int i = 0; i < 11; ++i) {
            const TFloatPoint& p = r[size_t(c * 11 + i)];
            double dx = (p.X - centres[c].cx) / 2, dy = (p.Y - centres[c].cy) / 3;
            EXPECT_NEAR(dx * dx + dy * dy, 1, 1e-5) << c << " " << i;
        }
    // Clockwise on the screen (y down): positive shoelace sum.
    double area = 0;
    for (size_t i = 0; i < r.size(); ++i) {
        const TFloatPoint &a = r[i], &b = r[(i + 1) % r.size()];
        area += double(a.X) * b.Y - double(b.X) * a.Y;
    }
    EXPECT_GT(area, 0);

    EXPECT_EQ(PointsBounds({r}), TFloatRect(10, 20, 50, 50));
    EXPECT_EQ(PointsBounds({{}, {}}), TFloatRect());
}

TEST(PolygonHelpers, RasterPolygonThroughTheMatrix) {
    ArrayOfArrayOfFPoint lines{{{0, 0}, {10, 0}, {10, 5}, {0, 5}}, {{2, 1}, {3, 1}, {3, 2}}};
    TdtpMatrix m;
    m.A = m.D = 2;
    m.E = 1;
    m.F = 3;
    TRasterPolygon poly, outline;
    BuildRasterPolygon(lines, m, poly, 1.0f, true, true, outline);
    EXPECT_TRUE(poly.Antialiased);
    EXPECT_EQ(poly.FillMode, pfAlternate);
    ASSERT_GE(poly.Points().size(), 2u);
    EXPECT_EQ(poly.Points()[0][1], FixedPoint(21, 3));
    EXPECT_EQ(poly.Points()[1][2], FixedPoint(7, 7));
    EXPECT_EQ(poly.GetBoundsRect(), TFloatRect(1, 3, 21, 13));
    // A 1 mm band at 2 pixels per mm: one pixel each side, mitered corners.
    EXPECT_EQ(outline.FillMode, pfWinding);
    TFloatRect ob = outline.GetBoundsRect();
    EXPECT_NEAR(ob.Left, 0, 1e-3);
    EXPECT_NEAR(ob.Top, 2, 1e-3);
    EXPECT_NEAR(ob.Right, 22, 1e-3);
    EXPECT_NEAR(ob.Bottom, 14, 1e-3);

    // No outline without width or without the request.
    BuildRasterPolygon(lines, m, poly, 0, true, true, outline);
    EXPECT_TRUE(outline.IsEmpty());
    BuildRasterPolygon(lines, m, poly, 1, true, false, outline);
    EXPECT_TRUE(outline.IsEmpty());

    // Points that are not finite are left out; a broken matrix draws nothing.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    BuildRasterPolygon({{{0, 0}, {nan, 1}, {4, 0}, {4, 4}}}, m, poly, 1, true, true, outline);
    EXPECT_EQ(poly.Points()[0].size(), 3u);
    TdtpMatrix bad = m;
    bad.A = std::numeric_limits<double>::infinity();
    BuildRasterPolygon(lines, bad, poly, 1, true, true, outline);
    EXPECT_TRUE(poly.IsEmpty());
    EXPECT_TRUE(outline.IsEmpty());
}

TEST(PolygonHelpers, FarCoordinatesAreClippedNotDistorted) {
    // A triangle reaching a million pixels away still fills the small bitmap
    // exactly where it covers it: its edge through the bitmap keeps its slope.
    TdtpMatrix m;
    TRasterPolygon poly, outline;
    BuildRasterPolygon({{{-1e6f, -1e6f}, {1e6f, 1e6f}, {-1e6f, 1e6f}}}, m, poly, 0, true, false, outline);
    for (auto& line : poly.Points())
        for (auto& p : line) {
            EXPECT_LE(std::fabs(FixedToFloat(p.X)), kMaxRasterCoord);
            EXPECT_LE(std::fabs(FixedToFloat(p.Y)), kMaxRasterCoord);
        }
    TBitmap32 b(8, 8);
    poly.DrawFill(b, 0xFF000000u);
    // Below the diagonal y = x: full; above it: empty; on it: half.
    EXPECT_EQ(b.Pixel(2, 6) >> 24, 255u);
    EXPECT_EQ(b.Pixel(6, 2) >> 24, 0u);
    EXPECT_NEAR(double(b.Pixel(4, 4) >> 24), 128, 1);

    // An open line clipped into pieces keeps only what lies inside.
    BuildRasterPolygon({{{0, 0}, {1e6f, 0}, {1e6f, 10}, {0, 10}}}, m, poly, 1, false, true, outline);
    for (auto& line : poly.Points())
        for (auto& p : line) EXPECT_LE(std::fabs(FixedToFloat(p.X)), kMaxRasterCoord);
    EXPECT_FALSE(outline.IsEmpty());
}

} // namespace
} // namespace orlenza
