// Lines and arrowheads: the outline of each arrow style (every point within
// half the head's width of the axis, never beyond the tip), the head's size
// rules, points drawn in any direction, axis-parallel lines, turning, undo of
// every geometry change as one step with the rectangle, dragging a point of
// a mirrored line, pixels, and XML with the checks on values from files.
#include "shapes/line_shape.h"

#include "shape_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace orlenza {
namespace {

using test::Paint;
using test::XmlOf;

struct Registered {
    Registered() { test::RegisterShapes(); }
} const registered;

TdtpLineShape* AddLine(TdtpDocument& doc, TFloatPoint a, TFloatPoint b) {
    auto l = std::make_unique<TdtpLineShape>();
    TdtpLineShape* p = l.get();
    doc.ShapeAdd(std::move(l));
    p->SetPoint(0, a);
    p->SetPoint(1, b);
    doc.UndoClear();
    return p;
}

// Distance of a polygon point (shape millimetres) from the line's axis, and
// its position along the axis from point 0 (parent millimetres).
struct AxisPos {
    double across, along;
};
AxisPos OnAxis(const TdtpLineShape& l, TFloatPoint p) {
    TFloatPoint a = l.Point(0), b = l.Point(1);
    double dx = b.X - a.X, dy = b.Y - a.Y, len = std::hypot(dx, dy);
    double px = p.X + l.DocLeft() - a.X, py = p.Y + l.DocTop() - a.Y;
    return {std::fabs(px * dy - py * dx) / len, (px * dx + py * dy) / len};
}

TEST(LineShape, NewLineRunsCornerToCornerWithSquareEnds) {
    TdtpLineShape l;
    EXPECT_EQ(l.PointCount(), 2);
    EXPECT_EQ(l.Point(0), TFloatPoint(0, 0));
    EXPECT_EQ(l.Point(1), TFloatPoint(40, 30));
    EXPECT_EQ(l.Point(5), TFloatPoint(0, 0));
    EXPECT_FLOAT_EQ(l.LineWidth(), 1);
    EXPECT_EQ(l.FillColor(), 0);
    EXPECT_TRUE(l.UseFill() && !l.UseOutline() && l.IsClosed() && !l.StorePoints());
    EXPECT_EQ(l.InsertCursor(), -33);
    const ArrayOfFPoint& p = l.Points()[0];
    ASSERT_EQ(p.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        AxisPos q = OnAxis(l, p[i]);
        EXPECT_NEAR(q.across, 0.5, 1e-4) << i;
        EXPECT_NEAR(q.along, i < 2 ? 0 : 50, 1e-4) << i; // flat ends at the points
    }
}

TEST(LineShape, ArrowStylesStayWithinHalfTheirWidthOfTheAxis) {
    struct Row {
        TdtpArrowStyle style;
        float width;
        size_t pointsPerEnd; // 0: not checked
    } rows[] = {{asNoArrow, 5, 2},      {asArrow, 5, 5},      {asDiamondArrow, 5, 5}, {asRectangleArrow, 5, 6},
                {asOpenArrow, 5, 9},    {asStealthArrow, 5, 0}, {asOvalArrow, 5, 0},
                {asArrow, 1, 2}, // not wider than the line: no head
                {asOvalArrow, 0.5f, 2}};
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(ArrowStyleName(r.style)) + " " + std::to_string(r.width));
        TdtpDocument doc;
        TdtpLineShape* l = AddLine(doc, {10, 10}, {40, 20});
        for (int e = 0; e < 2; ++e) {
            l->Arrow(e).SetStyle(r.style);
            l->Arrow(e).SetWidth(r.width);
        }
        Paint(*l, 10); // the arcs take the painting's scale
        const ArrayOfFPoint& p = l->Points()[0];
        if (r.pointsPerEnd) {
            EXPECT_EQ(p.size(), 2 * r.pointsPerEnd);
        }
        const double len = std::hypot(30.0, 10.0), half = std::max(r.width, 1.0f) / 2;
        bool tip0 = false, tip1 = false;
        for (const TFloatPoint& q : p) {
            AxisPos a = OnAxis(*l, q);
            EXPECT_LE(a.across, half + 1e-4);
            EXPECT_GE(a.along, -1e-4);
            EXPECT_LE(a.along, len + 1e-4);
            tip0 = tip0 || (a.across < 1e-4 && std::fabs(a.along) < 1e-4);
            tip1 = tip1 || (a.across < 1e-4 && std::fabs(a.along - len) < 1e-4);
        }
        bool pointed = r.width > 1 && (r.style == asArrow || r.style == asDiamondArrow || r.style == asOpenArrow ||
                                       r.style == asStealthArrow || r.style == asOvalArrow);
        EXPECT_EQ(tip0, pointed);
        EXPECT_EQ(tip1, pointed);
        // The polygon's pixels: the middle of the line is covered.
        TBitmap32 b = Paint(*l, 10);
        EXPECT_EQ(b.Pixel(150, 50) >> 24, 255u);
    }
}

TEST(LineShape, HeadLengthIsAtMostSevenTenthsOfTheLine) {
    TdtpDocument doc;
    TdtpLineShape* l = AddLine(doc, {0, 0}, {5, 0}); // 5 mm long
    l->Arrow(1).SetStyle(asArrow);                   // length 7
    const ArrayOfFPoint& p = l->Points()[0];
    ASSERT_EQ(p.size(), 2u + 5u);
    // Point 1's head: S1, B - a, tip, B + a, S2 with B 3.5 mm before the tip.
    EXPECT_NEAR(OnAxis(*l, p[3]).along, 5 - 3.5, 1e-4);
    EXPECT_NEAR(OnAxis(*l, p[3]).across, 2.5, 1e-4);
    EXPECT_NEAR(OnAxis(*l, p[4]).along, 5, 1e-4);
    l->Arrow(1).SetLength(2);
    EXPECT_NEAR(OnAxis(*l, l->Points()[0][3]).along, 3, 1e-4);
}

TEST(LineShape, DirectionsAxisParallelLinesAndTurning) {
    // Drawn from the bottom right to the top left.
    TdtpLineShape l;
    l.AcceptInsertBorder(TFloatRect(50, 40, 10, 20));
    EXPECT_EQ(l.PointFraction(0), TFloatPoint(1, 1));
    EXPECT_EQ(l.PointFraction(1), TFloatPoint(0, 0));
    EXPECT_EQ(l.Point(0), TFloatPoint(50, 40));
    EXPECT_EQ(l.Point(1), TFloatPoint(10, 20));

    // A horizontal line: a 1 mm high rectangle with the points on its top edge.
    TdtpLineShape h;
    h.AcceptInsertBorder(TFloatRect(10, 20, 60, 20));
    EXPECT_FLOAT_EQ(h.DocHeight(), 1);
    EXPECT_EQ(h.PointFraction(0), TFloatPoint(0, 0));
    EXPECT_EQ(h.PointFraction(1), TFloatPoint(1, 0));
    EXPECT_EQ(h.Point(1), TFloatPoint(60, 20));
    TdtpDocument doc;
    TdtpLineShape* v = AddLine(doc, {5, 5}, {5, 25});
    EXPECT_FLOAT_EQ(v->DocWidth(), 1);
    EXPECT_EQ(v->PointFraction(1), TFloatPoint(0, 1));

    // Turning by 90 degrees turns the points about the top-left corner and
    // fits the rectangle; the shape's own angle stays 0.
    TdtpLineShape t;
    t.SetDocBounds(10, 20, 40, 30); // (10, 20) to (50, 50)
    t.SetDocAngle(90);
    EXPECT_EQ(t.DocAngle(), 0);
    EXPECT_NEAR(t.Point(0).X, 10, 1e-4);
    EXPECT_NEAR(t.Point(0).Y, 20, 1e-4);
    EXPECT_NEAR(t.Point(1).X, 40, 1e-4);
    EXPECT_NEAR(t.Point(1).Y, -20, 1e-4);
    EXPECT_NEAR(t.DocTop(), -20, 1e-4);
    EXPECT_NEAR(t.DocHeight(), 40, 1e-4);
}

TEST(LineShape, GeometryChangesUndoWithTheRectangle) {
    struct Case {
        const char* name;
        std::function<void(TdtpLineShape&)> change;
    } cases[] = {
        {"point", [](TdtpLineShape& l) { l.SetPoint(1, {70, 5}); }},
        {"turn", [](TdtpLineShape& l) { l.SetDocAngle(30); }},
        {"rotate about the centre", [](TdtpLineShape& l) { l.DocRotate(45); }},
        {"width", [](TdtpLineShape& l) { l.SetLineWidth(3); }},
        {"arrow style", [](TdtpLineShape& l) { l.Arrow(0).SetStyle(asStealthArrow); }},
        {"arrow width", [](TdtpLineShape& l) { l.Arrow(1).SetWidth(9); }},
        {"arrow length", [](TdtpLineShape& l) { l.Arrow(1).SetLength(2); }},
        {"resize", [](TdtpLineShape& l) { l.SetDocBounds(0, 0, 5, 5); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TdtpDocument doc;
        TdtpLineShape* l = AddLine(doc, {10, 10}, {40, 20});
        l->Arrow(1).SetStyle(asArrow);
        doc.UndoClear();
        const std::string before = XmlOf(*l);
        const ArrayOfArrayOfFPoint outline = l->Points();
        c.change(*l);
        const std::string after = XmlOf(*l);
        ASSERT_NE(before, after);
        for (int round = 0; round < 2; ++round) {
            doc.Undo(); // one step
            EXPECT_EQ(doc.UndoCount(), 0);
            EXPECT_EQ(XmlOf(*l), before);
            EXPECT_EQ(l->Points(), outline);
            doc.Redo();
            EXPECT_EQ(XmlOf(*l), after);
        }
    }
}

TEST(LineShape, DraggingAPointOfAMirroredLine) {
    TdtpDocument doc;
    TdtpLineShape* l = AddLine(doc, {10, 20}, {50, 50});
    l->SetMirrored(true); // seen from (50, 20) to (10, 50)
    doc.UndoClear();
    const std::string before = XmlOf(*l);
    // The handle of point 0 shows at (40, 0) of the rectangle; dragged to (30, 0).
    l->DragPoint(0, {30, 0});
    EXPECT_FALSE(l->Mirrored());
    EXPECT_EQ(l->Point(0), TFloatPoint(40, 20));
    EXPECT_EQ(l->Point(1), TFloatPoint(10, 50));
    doc.Undo();
    EXPECT_EQ(XmlOf(*l), before);
    EXPECT_TRUE(l->Mirrored());
}

TEST(LineShape, PixelsOfAHorizontalLine) {
    TdtpDocument doc;
    TdtpLineShape* l = AddLine(doc, {0, 5}, {40, 5}); // rectangle (0, 5, 40, 1)
    l->SetLineWidth(2);
    TBitmap32 b = Paint(*l, 10, 2); // the line at y = 2 mm of the bitmap, 1 mm each side
    for (int y : {11, 20, 29}) EXPECT_EQ(b.Pixel(200, y), 0xFF000000u) << y;
    for (int y : {8, 32}) EXPECT_EQ(b.Pixel(200, y), 0u) << y;
    EXPECT_EQ(b.Pixel(15, 20), 0u); // beyond the flat end at x = 2 mm
}

TEST(LineShape, XmlRoundTripAndValuesFromFiles) {
    TdtpDocument doc;
    TdtpLineShape* l = AddLine(doc, {12, 7}, {3, 30});
    l->SetLineWidth(1.5f);
    l->Arrow(0).SetStyle(asOvalArrow);
    l->Arrow(1).SetStyle(asDiamondArrow);
    l->Arrow(1).SetLength(4);
    const std::string xml = XmlOf(*l);
    EXPECT_NE(xml.find("<Arrow0><Style>Oval</Style><Width>5</Width><Length>7</Length></Arrow0>"), std::string::npos);
    EXPECT_LT(xml.find("<LineWidth>"), xml.find("<OutlineWidth>"));
    auto copy = test::FromXml(xml);
    auto* c = static_cast<TdtpLineShape*>(copy.get());
    EXPECT_EQ(XmlOf(*c), xml);
    EXPECT_EQ(c->Point(0), TFloatPoint(12, 7));
    EXPECT_EQ(c->Point(1), TFloatPoint(3, 30));
    EXPECT_EQ(c->Points(), l->Points());

    // Three points and no rectangle: the first two count and make the
    // rectangle; widths and sizes that cannot be drawn take the defaults; an
    // unknown style keeps the style.
    auto bad = test::FromXml(
        "<shape><ClassName>TdtpLineShape</ClassName>"
        "<UseFill>true</UseFill><LineWidth>-2</LineWidth>"
        "<Arrow0><Style>Boomerang</Style><Width>nan</Width><Length>0</Length></Arrow0>"
        "<Arrow1><Style>Arrow</Style><Width>1e39</Width></Arrow1>"
        "<Points><Point><X>1</X><Y>2</Y></Point><Point><X>5</X><Y>9</Y></Point><Point><X>99</X><Y>99</Y></Point>"
        "</Points></shape>");
    auto* b = static_cast<TdtpLineShape*>(bad.get());
    EXPECT_EQ(b->PointCount(), 2);
    EXPECT_EQ(b->Point(0), TFloatPoint(1, 2));
    EXPECT_EQ(b->Point(1), TFloatPoint(5, 9));
    EXPECT_EQ(b->DocRect(), TFloatRect(1, 2, 5, 9));
    EXPECT_FLOAT_EQ(b->LineWidth(), kDefaultLineWidth);
    EXPECT_EQ(b->Arrow(0).Style(), asNoArrow);
    EXPECT_FLOAT_EQ(b->Arrow(0).Width(), kDefaultArrowWidth);
    EXPECT_FLOAT_EQ(b->Arrow(0).Length(), kDefaultArrowLength);
    EXPECT_EQ(b->Arrow(1).Style(), asArrow);
    EXPECT_FLOAT_EQ(b->Arrow(1).Width(), kDefaultArrowWidth);
    Paint(*b, 5);
}

} // namespace
} // namespace orlenza
