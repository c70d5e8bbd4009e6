// The polygon family: generated points of each class, curbs, pixels (fill at
// its alpha, transparent outside, partial edges, the outline band), resizing
// of stored points, undo of every recorded property, hit testing, XML round
// trips with the read defaults and the checks on values from files.
#include "shapes/polygon_shape.h"

#include "shape_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

namespace orlenza {
namespace {

using test::Alpha;
using test::Paint;
using test::XmlOf;

struct Registered {
    Registered() { test::RegisterShapes(); }
} const registered;

constexpr TColor32 kBlue = 0xFF0000FFu, kBlack = 0xFF000000u;

double SignedArea(const ArrayOfFPoint& p) {
    double a = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        const TFloatPoint &u = p[i], &w = p[(i + 1) % p.size()];
        a += double(u.X) * w.Y - double(w.X) * u.Y;
    }
    return a / 2;
}

TEST(PolygonShapes, NewShapesDefaultsAndCurbs) {
    TdtpRectangleShape r;
    EXPECT_EQ(r.DocWidth(), 40);
    EXPECT_EQ(r.DocHeight(), 30);
    EXPECT_EQ(r.FillColor(), 0xFF0000);
    EXPECT_EQ(Color32(r.FillColor()), kBlue);
    EXPECT_EQ(r.FillAlpha(), 255u);
    EXPECT_EQ(r.OutlineColor(), 0);
    EXPECT_FLOAT_EQ(r.OutlineWidth(), 0.5f);
    EXPECT_TRUE(r.UseFill() && r.UseOutline() && r.IsClosed() && !r.UseStipple() && !r.StorePoints());
    EXPECT_FLOAT_EQ(r.StoredCurbLeft(), 0.25f);
    r.UpdateCurbs();
    for (float c : {r.CurbLeft(), r.CurbTop(), r.CurbRight(), r.CurbBottom()}) EXPECT_FLOAT_EQ(c, 0.5f);
    r.SetOutlineWidth(0.1f);
    EXPECT_FLOAT_EQ(r.StoredCurbBottom(), 0.1f);
    r.SetOutlineWidth(3);
    EXPECT_FLOAT_EQ(r.StoredCurbTop(), 1.5f);
    EXPECT_FLOAT_EQ(r.CurbTop(), 3); // the points' bounds grown by the width
    r.SetUseOutline(false);
    EXPECT_FLOAT_EQ(r.CurbTop(), 1.5f);

    // A star wider than tall reaches beyond its rectangle: the curbs cover it.
    TdtpStarShape star;
    star.SetDocBounds(0, 0, 40, 10);
    // The arm straight up reaches 15 mm above; the lowest outer points lie
    // at cos(36 degrees) of the 20 mm radius below the centre.
    EXPECT_NEAR(star.CurbTop(), 15.5f, 1e-4);
    EXPECT_NEAR(star.CurbBottom(), 5 + 20 * std::cos(std::numbers::pi / 5) - 10 + 0.5, 1e-4);

    TdtpEllipseShape e;
    EXPECT_EQ(e.InsertCursor(), -36);
    EXPECT_EQ(star.InsertCursor(), -35);
    TdtpPolygonShape empty;
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_EQ(empty.LineCount(), 1);
    EXPECT_EQ(empty.PointsBounds(), TFloatRect());
}

TEST(PolygonShapes, GeneratedPoints) {
    TdtpRectangleShape rect;
    EXPECT_EQ(rect.Points(), (ArrayOfArrayOfFPoint{{{0, 0}, {0, 30}, {40, 30}, {40, 0}}}));
    TdtpTriangleShape tri;
    EXPECT_EQ(tri.Points(), (ArrayOfArrayOfFPoint{{{0, 30}, {40, 30}, {20, 0}}}));

    // Without a transform the pixel scale is 1: a = 40, length 251.3,
    // L = 394.8, 40 steps per quarter.
    TdtpEllipseShape ell;
    const ArrayOfFPoint& ep = ell.Points()[0];
    ASSERT_EQ(ep.size(), 160u);
    EXPECT_EQ(ep[0], TFloatPoint(40, 15));
    EXPECT_NEAR(ep[40].X, 20, 1e-5);
    EXPECT_NEAR(ep[40].Y, 30, 1e-5);
    for (const TFloatPoint& p : ep) {
        double dx = (p.X - 20) / 20.0, dy = (p.Y - 15) / 15.0;
        EXPECT_NEAR(dx * dx + dy * dy, 1, 1e-5);
    }
    EXPECT_GT(SignedArea(ep), 0); // clockwise on the screen
    // Painted at 10 pixels per mm the arc takes its points from that scale.
    Paint(ell, 10);
    EXPECT_GT(ell.Points()[0].size(), 160u);

    // Star: 2 n points, outer radius W / StarOuter, inner W / 2 less StarInner %.
    TdtpStarShape star;
    const ArrayOfFPoint& sp = star.Points()[0];
    ASSERT_EQ(sp.size(), 10u);
    for (size_t i = 0; i < sp.size(); ++i)
        EXPECT_NEAR(std::hypot(sp[i].X - 20, sp[i].Y - 15), i % 2 ? 20 : 10, 1e-4) << i;
    // An odd arm count has an arm straight up.
    EXPECT_NEAR(sp[3].X, 20, 1e-4);
    EXPECT_NEAR(sp[3].Y, -5, 1e-4);
    // A parameter at 0 keeps the points there were.
    ArrayOfArrayOfFPoint before = star.Points();
    star.SetStarInner(0);
    star.SetDocWidth(80);
    EXPECT_EQ(star.Points(), before);
    star.SetStarInner(50);
    star.SetStarRamiona(7);
    EXPECT_EQ(star.Points()[0].size(), 14u);

    // Rounded rectangle: 25 % of the size as millimetres at creation; radii
    // limited to half the size; the percentage form.
    TdtpRoundRectShape rr;
    EXPECT_FLOAT_EQ(rr.CornerWidth(), 10);
    EXPECT_FLOAT_EQ(rr.CornerHeight(), 7.5f);
    auto radii = [&] {
        const ArrayOfFPoint& p = rr.Points()[0];
        return std::pair<float, float>(p[p.size() / 4 - 1].X, p[0].Y); // end of the first arc, its start
    };
    EXPECT_NEAR(radii().first, 10, 1e-5);
    EXPECT_NEAR(radii().second, 7.5, 1e-5);
    rr.SetCornerWidth(100);
    EXPECT_NEAR(radii().first, 20, 1e-5);
    rr.SetCornerPropertiesArePercentage(true);
    rr.SetCornerWidth(10);
    rr.SetCornerHeight(20);
    EXPECT_NEAR(radii().first, 4, 1e-5);
    EXPECT_NEAR(radii().second, 6, 1e-5);
    rr.SetCornerWidth(-10); // square corners, not arcs turned outwards
    EXPECT_EQ(rr.PointsBounds(), TFloatRect(0, 0, 40, 30));
}

TEST(PolygonShapes, PixelsOfFillOutlineAndEdges) {
    // 10 pixels per mm; the outline 0.5 mm wide is 5 pixels centred on the edge.
    TdtpRectangleShape r;
    r.SetFillAlpha(128);
    TBitmap32 b = Paint(r, 10, 1);
    auto px = [&](float xmm, float ymm) { return b.Pixel(int((xmm + 1) * 10), int((ymm + 1) * 10)); };
    EXPECT_EQ(px(20, 15), SetAlpha(kBlue, 128));
    EXPECT_EQ(px(0.05f, 15), kBlack);
    EXPECT_EQ(px(20, 29.95f), kBlack);
    EXPECT_EQ(px(-0.5f, 15), 0u);
    EXPECT_EQ(px(20, -0.5f), 0u);
    EXPECT_EQ(px(40.5f, 30.5f), 0u);

    // Fill alpha 0: nothing of the fill shows, the outline stays.
    r.SetFillAlpha(0);
    b = Paint(r, 10, 1);
    EXPECT_EQ(px(20, 15), 0u);
    EXPECT_EQ(px(0.05f, 15), kBlack);

    // Ellipse without outline: the centre full, the corners empty, the edge
    // partly covered.
    TdtpEllipseShape e;
    e.SetUseOutline(false);
    b = Paint(e, 10);
    EXPECT_EQ(b.Pixel(200, 150), kBlue);
    EXPECT_EQ(b.Pixel(2, 2), 0u);
    EXPECT_EQ(b.Pixel(397, 297), 0u);
    int partial = 0;
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x)
            if (Alpha(b.Pixel(x, y)) > 0 && Alpha(b.Pixel(x, y)) < 255) ++partial;
    // Roughly one partial pixel per pixel of the perimeter (about 1100).
    EXPECT_GT(partial, 800);
    EXPECT_LT(partial, 2500);
    // Where the ellipse touches the top edge the row is almost covered.
    EXPECT_GT(Alpha(b.Pixel(200, 0)), 200);

    // Star: the centre is filled, the space between two arms is not.
    TdtpStarShape star;
    star.SetUseOutline(false);
    b = Paint(star, 10, 6);
    EXPECT_EQ(b.Pixel(260, 210), kBlue);
    // Between the arms at angles 0.3 and 0.5 of a turn: radius 15 at 0.4 turn.
    double a = 2 * std::numbers::pi * 0.4;
    EXPECT_EQ(b.Pixel(int(260 + 150 * std::sin(a)), int(210 + 150 * std::cos(a))), 0u);

    // Rounded rectangle: its corner pixel stays empty, a plain rectangle's is filled.
    TdtpRoundRectShape rr;
    rr.SetUseOutline(false);
    b = Paint(rr, 10);
    EXPECT_EQ(b.Pixel(1, 1), 0u);
    EXPECT_EQ(b.Pixel(200, 1), kBlue);
    r.SetUseOutline(false);
    r.SetFillAlpha(255);
    b = Paint(r, 10);
    EXPECT_EQ(b.Pixel(1, 1), kBlue);

    // The stipple draws black and white dashes along the lines.
    r.SetUseFill(false);
    r.SetUseStipple(true);
    b = Paint(r, 10, 1);
    int white = 0, black = 0;
    for (int x = 10; x < 410; ++x) {
        TColor32 c = b.Pixel(x, 10);
        if (Alpha(c) == 0) continue;
        if ((c & 0xFFFFFF) == 0xFFFFFF) ++white;
        if ((c & 0xFFFFFF) == 0) ++black;
    }
    EXPECT_GT(white, 50);
    EXPECT_GT(black, 50);
}

TEST(PolygonShapes, StoredPointsFollowResizesExceptWhileAdjusting) {
    TdtpPolygonShape p;
    p.SetStorePoints(true);
    p.ClearPolygon();
    p.Add(0, 0);
    p.Add(40, 30);
    p.NewLine();
    p.Add(10, 10);
    EXPECT_EQ(p.LineCount(), 2);
    p.SetDocSize(80, 15);
    EXPECT_EQ(p.Points(), (ArrayOfArrayOfFPoint{{{0, 0}, {80, 15}}, {{20, 5}}}));
    p.SetAdjusting(true);
    p.SetDocSize(10, 10);
    p.SetAdjusting(false);
    EXPECT_EQ(p.Points()[0][1], TFloatPoint(80, 15));
    // Lazy moves are applied before anyone reads the points.
    p.MovePoints(1, 2);
    EXPECT_EQ(p.PointsBounds(), TFloatRect(1, 2, 81, 17));
    p.MovePoints(-1, -2);
    p.FitPointsToRect(TFloatRect(5, 5, 13, 9));
    EXPECT_EQ(p.Points()[0], (ArrayOfFPoint{{5, 5}, {13, 9}}));
    EXPECT_NEAR(p.Points()[1][0].X, 7, 1e-5);
    EXPECT_NEAR(p.Points()[1][0].Y, 5 + 5 * 4 / 15.0, 1e-5);
}

TEST(PolygonShapes, EveryRecordedPropertyUndoesAndRedoes) {
    struct Case {
        const char* name;
        std::function<TdtpPolygonShape*(TdtpDocument&)> make;
        std::function<void(TdtpPolygonShape&)> change;
    };
    auto rect = [](TdtpDocument& d) {
        auto s = std::make_unique<TdtpRectangleShape>();
        auto* p = s.get();
        d.ShapeAdd(std::move(s));
        return p;
    };
    auto star = [](TdtpDocument& d) {
        auto s = std::make_unique<TdtpStarShape>();
        auto* p = s.get();
        d.ShapeAdd(std::move(s));
        return p;
    };
    auto round = [](TdtpDocument& d) {
        auto s = std::make_unique<TdtpRoundRectShape>();
        auto* p = s.get();
        d.ShapeAdd(std::move(s));
        return p;
    };
    const Case cases[] = {
        {"FillColor", rect, [](auto& s) { s.SetFillColor(0x123456); }},
        {"FillAlpha", rect, [](auto& s) { s.SetFillAlpha(17); }},
        {"OutlineColor", rect, [](auto& s) { s.SetOutlineColor(0x00FF00); }},
        {"OutlineWidth", rect, [](auto& s) { s.SetOutlineWidth(2.25f); }},
        {"IsClosed", rect, [](auto& s) { s.SetIsClosed(false); }},
        {"UseFill", rect, [](auto& s) { s.SetUseFill(false); }},
        {"UseOutline", rect, [](auto& s) { s.SetUseOutline(false); }},
        {"StarOuter", star, [](auto& s) { static_cast<TdtpStarShape&>(s).SetStarOuter(3); }},
        {"StarInner", star, [](auto& s) { static_cast<TdtpStarShape&>(s).SetStarInner(20); }},
        {"StarRamiona", star, [](auto& s) { static_cast<TdtpStarShape&>(s).SetStarRamiona(8); }},
        {"CornerWidth", round, [](auto& s) { static_cast<TdtpRoundRectShape&>(s).SetCornerWidth(3); }},
        {"CornerHeight", round, [](auto& s) { static_cast<TdtpRoundRectShape&>(s).SetCornerHeight(2); }},
        {"resize", rect, [](auto& s) { s.SetDocBounds(1, 2, 3, 4); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TdtpDocument doc;
        TdtpPolygonShape* s = c.make(doc);
        doc.UndoClear();
        const std::string before = XmlOf(*s);
        const ArrayOfArrayOfFPoint pointsBefore = s->Points();
        c.change(*s);
        const std::string after = XmlOf(*s);
        ASSERT_NE(before, after);
        for (int round = 0; round < 2; ++round) {
            doc.Undo();
            EXPECT_EQ(XmlOf(*s), before);
            EXPECT_EQ(s->Points(), pointsBefore);
            EXPECT_EQ(doc.UndoCount(), 0);
            doc.Redo();
            EXPECT_EQ(XmlOf(*s), after);
        }
    }
}

TEST(PolygonShapes, HitTestOnThePolygon) {
    TdtpDocument doc;
    doc.SetScreenDpm(10);
    auto e = std::make_unique<TdtpEllipseShape>();
    e->SetDocBounds(10, 10, 40, 30);
    TdtpEllipseShape* ep = e.get();
    doc.ShapeAdd(std::move(e));
    EXPECT_EQ(ep->GetHitTestInfoAt({300, 250}), htShape);
    EXPECT_EQ(ep->GetHitTestInfoAt({105, 105}), htNone); // inside the rectangle, outside the ellipse
    EXPECT_EQ(ep->GetHitTestInfoAt({600, 250}), htNone);

    // Two lines: a hole inside a square is no hit (even-odd).
    auto p = std::make_unique<TdtpPolygonShape>();
    TdtpPolygonShape* pp = p.get();
    p->SetStorePoints(true);
    p->SetDocBounds(0, 0, 40, 40);
    p->ClearPolygon();
    for (TFloatPoint q : {TFloatPoint(0, 0), TFloatPoint(40, 0), TFloatPoint(40, 40), TFloatPoint(0, 40)}) p->Add(q);
    p->NewLine();
    for (TFloatPoint q : {TFloatPoint(10, 10), TFloatPoint(30, 10), TFloatPoint(30, 30), TFloatPoint(10, 30)})
        p->Add(q);
    doc.ShapeAdd(std::move(p));
    EXPECT_EQ(pp->GetHitTestInfoAt({50, 50}), htShape);
    EXPECT_EQ(pp->GetHitTestInfoAt({200, 200}), htNone);
    EXPECT_EQ(pp->GetHitTestInfoAt({350, 200}), htShape);
}

TEST(PolygonShapes, XmlRoundTripsAndReadDefaults) {
    std::vector<std::unique_ptr<TdtpPolygonShape>> shapes;
    shapes.push_back(std::make_unique<TdtpRectangleShape>());
    shapes.push_back(std::make_unique<TdtpEllipseShape>());
    shapes.push_back(std::make_unique<TdtpTriangleShape>());
    auto star = std::make_unique<TdtpStarShape>();
    star->SetStarRamiona(6);
    star->SetStarInner(30);
    shapes.push_back(std::move(star));
    auto rr = std::make_unique<TdtpRoundRectShape>();
    rr->SetCornerPropertiesArePercentage(true);
    shapes.push_back(std::move(rr));
    auto poly = std::make_unique<TdtpPolygonShape>();
    poly->SetStorePoints(true);
    poly->ClearPolygon();
    poly->Add(1.5f, 2.25f);
    poly->Add(30, 4);
    poly->NewLine();
    poly->Add(7, 8);
    shapes.push_back(std::move(poly));
    for (auto& s : shapes) {
        SCOPED_TRACE(s->ClassName());
        s->SetFillColor(0x102030);
        s->SetFillAlpha(99);
        s->SetOutlineWidth(1.5f);
        s->SetUseStipple(true);
        s->SetStippleSize(3);
        s->SetDocBounds(3, 4, 50, 20);
        const std::string xml = XmlOf(*s);
        auto copy = test::FromXml(xml);
        ASSERT_STREQ(copy->ClassName(), s->ClassName());
        EXPECT_EQ(XmlOf(*copy), xml);
        auto* c = static_cast<TdtpPolygonShape*>(copy.get());
        // Files keep six significant digits.
        ASSERT_EQ(c->Points().size(), s->Points().size());
        for (size_t l = 0; l < c->Points().size(); ++l) {
            ASSERT_EQ(c->Points()[l].size(), s->Points()[l].size());
            for (size_t k = 0; k < c->Points()[l].size(); ++k) {
                EXPECT_NEAR(c->Points()[l][k].X, s->Points()[l][k].X, 1e-4);
                EXPECT_NEAR(c->Points()[l][k].Y, s->Points()[l][k].Y, 1e-4);
            }
        }
        EXPECT_FLOAT_EQ(c->StoredCurbLeft(), 0.75f);
        // Generated points are never written.
        EXPECT_EQ(xml.find("<Polygon>") != std::string::npos, s->StorePoints());
    }

    // Missing elements take the read defaults (not those of a new shape).
    auto d = test::FromXml("<shape><ClassName>TdtpRectangleShape</ClassName><DocWidth>10</DocWidth>"
                           "<DocHeight>5</DocHeight></shape>");
    auto* r = static_cast<TdtpPolygonShape*>(d.get());
    EXPECT_FALSE(r->UseFill());
    EXPECT_FALSE(r->UseOutline());
    EXPECT_EQ(r->FillAlpha(), 0u);
    EXPECT_EQ(r->FillColor(), 0);
    EXPECT_EQ(r->OutlineWidth(), 0);
    EXPECT_FLOAT_EQ(r->StippleSize(), 2);
    EXPECT_TRUE(r->IsClosed());
    EXPECT_EQ(r->Points()[0].size(), 4u);
    auto st = test::FromXml("<shape><ClassName>TdtpStarShape</ClassName><DocWidth>10</DocWidth></shape>");
    EXPECT_EQ(static_cast<TdtpStarShape*>(st.get())->StarRamiona(), 0);
}

TEST(PolygonShapes, ValuesFromFilesAreChecked) {
    auto load = [](const std::string& cls, const std::string& body) {
        return test::FromXml("<shape><ClassName>" + cls + "</ClassName><DocWidth>40</DocWidth><DocHeight>30</DocHeight>" +
                             body + "</shape>");
    };
    auto a = load("TdtpRectangleShape", "<FillAlpha>999</FillAlpha><OutlineWidth>inf</OutlineWidth>");
    EXPECT_EQ(static_cast<TdtpPolygonShape*>(a.get())->FillAlpha(), 255u);
    EXPECT_EQ(static_cast<TdtpPolygonShape*>(a.get())->OutlineWidth(), 0);
    a = load("TdtpRectangleShape", "<FillAlpha>-5</FillAlpha>");
    EXPECT_EQ(static_cast<TdtpPolygonShape*>(a.get())->FillAlpha(), 0u);

    // A huge arm count is bounded; the shape still paints.
    auto s = load("TdtpStarShape",
                  "<StarOuter>2</StarOuter><StarInner>50</StarInner><StarRamiona>1e12</StarRamiona>"
                  "<UseFill>true</UseFill>");
    auto* star = static_cast<TdtpStarShape*>(s.get());
    EXPECT_LE(star->Points()[0].size(), size_t(2 * kMaxStarArms));
    Paint(*star, 2);

    // A stipple size of 0 or less draws no stipple (and no endless dash loop).
    a = load("TdtpRectangleShape", "<UseStipple>true</UseStipple><StippleSize>-1</StippleSize>");
    TBitmap32 b = Paint(*a, 4, 1);
    for (int x = 0; x < b.Width(); ++x) EXPECT_EQ(b.Pixel(x, 4), 0u);

    // Stored points: without the element one empty line; points beyond
    // what a float holds are left out.
    a = load("TdtpPolygonShape", "<StorePoints>true</StorePoints>");
    EXPECT_TRUE(static_cast<TdtpPolygonShape*>(a.get())->IsEmpty());
    a = load("TdtpPolygonShape",
             "<StorePoints>true</StorePoints><UseFill>true</UseFill><Polygon><Line><Point><X>1</X><Y>2</Y></Point>"
             "<Point><X>1e39</X><Y>2</Y></Point><Point><X>9</X></Point></Line><Line/></Polygon>");
    auto* p = static_cast<TdtpPolygonShape*>(a.get());
    EXPECT_EQ(p->Points(), (ArrayOfArrayOfFPoint{{{1, 2}, {9, 0}}, {}}));
    Paint(*p, 3);
}

} // namespace
} // namespace orlenza
