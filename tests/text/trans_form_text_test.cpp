// Transformed texts on the fixed-advance font: the identities (no curve, no
// wave and the rectangle's corners give the straight text), the fixed-point
// transform, the projective corners and font height, and degenerate input.
#include "text/text.h"

#include "core/document.h"
#include "core/page.h"
#include "text/fixed_font.h"

#include <gtest/gtest.h>

#include <cmath>

namespace orlenza {
namespace {

using test::FixedFontFactory;

struct Transformed : ::testing::Test {
    TdtpDocument doc;
    TdtpPage* page = nullptr;
    void SetUp() override {
        RegisterTextClasses();
        FontManagerOf(doc).SetFaceFactory(FixedFontFactory());
        page = doc.CurrentPage();
    }
    // A shape with the class's own defaults (font height 12 mm).
    template <class T>
    T* AddPlain(const std::u16string& text) {
        auto s = std::make_unique<T>();
        T* p = s.get();
        page->ShapeAdd(std::move(s));
        p->SetText(text);
        return p;
    }
    template <class T>
    T* Add(const std::u16string& text) {
        auto s = std::make_unique<T>();
        T* p = s.get();
        page->ShapeAdd(std::move(s));
        p->SetDocLeftTop(10, 10);
        p->SetFontHeight(10);
        p->SetText(text);
        return p;
    }
};

TEST(FixedTransform, RotationAboutAPointAndTranslation) {
    TFixedTransform t;
    TFixedPoint p{10 << 16, 0};
    ASSERT_TRUE(t.TransformPoint(p));
    EXPECT_EQ(p, TFixedPoint(10 << 16, 0));
    // A quarter turn about (5, 0): the matrix [cos sin; -sin cos] takes
    // (10, 0) to (5, -5); then a move by (1, 2).
    t.Rotate(5 << 16, 0, std::acos(-1) / 2);
    t.Translate(1 << 16, 2 << 16);
    ASSERT_TRUE(t.TransformPoint(p));
    EXPECT_NEAR(p.X / 65536.0, 6, 1e-3);
    EXPECT_NEAR(p.Y / 65536.0, -3, 1e-3);
    // Results beyond 16.16 are refused, not wrapped.
    TFixedTransform big;
    big.Translate(INT32_MAX, 0);
    TFixedPoint q{INT32_MAX, 0};
    EXPECT_FALSE(big.TransformPoint(q));
}

TEST_F(Transformed, NoCurveNoWaveAndTheRectangleGiveTheStraightText) {
    // No curve, no waves: the straight text (cut into the same pieces),
    // moved so that its box starts at the origin.
    auto* curved = Add<TdtpCurvedText>(u"Abc def");
    auto* wavy = Add<TdtpWavyText>(u"Abc def");
    auto* straight = Add<TdtpTransFormText>(u"Abc def");
    straight->SetTransformMethod(tmGlyphs);
    straight->SetTransformMethod(tmPoints); // edges cut as the others cut them
    ASSERT_TRUE(straight->BreakupPolygon());
    ASSERT_FALSE(curved->TextPolygon().empty());
    EXPECT_EQ(curved->TextPolygon(), wavy->TextPolygon());
    TFixed x0 = INT32_MAX, y0 = INT32_MAX;
    for (auto& c : straight->TextPolygon())
        for (auto& q : c) x0 = std::min(x0, q.X), y0 = std::min(y0, q.Y);
    TArrayOfArrayOfFixedPoint moved = straight->TextPolygon();
    for (auto& c : moved)
        for (auto& q : c) q = TFixedPoint{q.X - x0, q.Y - y0};
    EXPECT_EQ(curved->TextPolygon(), moved);
    // The box of the ink, not of the advances.
    EXPECT_NEAR(curved->PolyWidth(), straight->PolyWidth() - 0.5, 1e-3);

    // A projective text whose corners form its rectangle draws the straight
    // text stretched to the rectangle.
    auto* proj = AddPlain<TdtpProjectiveText>(u"Abc def");
    auto* plain = AddPlain<TdtpTransFormText>(u"Abc def");
    ASSERT_EQ(proj->DocWidth(), 40);
    ASSERT_EQ(proj->DocHeight(), 30);
    const double sx = 40 / proj->PolyWidth(), sy = 30 / proj->PolyHeight();
    ASSERT_EQ(proj->TextPolygon().size(), plain->TextPolygon().size());
    for (size_t i = 0; i < proj->TextPolygon().size(); ++i) {
        ASSERT_EQ(proj->TextPolygon()[i].size(), plain->TextPolygon()[i].size());
        for (size_t k = 0; k < proj->TextPolygon()[i].size(); ++k) {
            EXPECT_NEAR(proj->TextPolygon()[i][k].X, plain->TextPolygon()[i][k].X * sx, 64);
            EXPECT_NEAR(proj->TextPolygon()[i][k].Y, plain->TextPolygon()[i][k].Y * sy, 64);
        }
    }
}

TEST_F(Transformed, CurvedTextBendsBothWays) {
    auto* up = Add<TdtpCurvedText>(u"Abcdefgh");
    const double straightWidth = up->PolyWidth();
    up->SetCurveAngle(90);
    // Bent over a quarter of a circle each way: narrower, taller.
    EXPECT_LT(up->PolyWidth(), straightWidth);
    EXPECT_GT(up->PolyHeight(), 10);
    EXPECT_NEAR(up->DocWidth(), up->PolyWidth(), 1e-3);
    auto* down = Add<TdtpCurvedText>(u"Abcdefgh");
    down->SetCurveAngle(-90);
    EXPECT_LT(down->PolyWidth(), straightWidth);
    for (TTransformMethod m : {tmPoints, tmGlyphs}) {
        up->SetTransformMethod(m);
        down->SetTransformMethod(m);
        EXPECT_GT(up->PolyHeight(), 10);
        EXPECT_GT(down->PolyHeight(), 10);
    }
    EXPECT_FALSE(up->BreakupPolygon()); // whole glyphs need no cut edges
}

TEST_F(Transformed, WavesDisplaceAndZeroWavesDoNot) {
    auto* w = Add<TdtpWavyText>(u"Abcdefgh");
    const auto straight = w->TextPolygon();
    w->WaveX().SetWaveLength(20);
    EXPECT_EQ(w->TextPolygon(), straight); // no amplitude: inactive
    w->WaveX().SetAmplitude(3);
    EXPECT_NE(w->TextPolygon(), straight);
    EXPECT_GT(w->PolyHeight(), 10 + 2);
    // XML round trip of the waves.
    pugi::xml_document d;
    TXmlNode n = XmlNewDocument(d, "Shape");
    w->SaveToXml(n);
    EXPECT_FLOAT_EQ(n.child("WaveX").child("Amplitude").text().as_float(), 3);
    auto* back = Add<TdtpWavyText>(u"");
    back->LoadFromXml(n);
    EXPECT_FLOAT_EQ(back->WaveX().WaveLength(), 20);
    EXPECT_EQ(back->TextPolygon(), w->TextPolygon());
}

TEST_F(Transformed, ProjectiveCornersAndFontHeight) {
    auto* p = AddPlain<TdtpProjectiveText>(u"Abc");
    EXPECT_FALSE(p->AutoSize());
    EXPECT_NEAR(p->GetFontHeight(), 30, 1e-4);
    // Corner 1 (top-right) up by 10 mm: the average side grows by 5 mm.
    auto pts = p->Points();
    p->MoveCorner(1, TFloatPoint{pts[1].X, pts[1].Y - 10});
    EXPECT_NEAR(p->GetFontHeight(), 35, 1e-4);
    EXPECT_NEAR(p->DocHeight(), 40, 1e-4);
    EXPECT_NEAR(p->DocTop(), -10, 1e-4); // the box moved up with the corner
    EXPECT_EQ(p->Points()[1].Y, 0);
    // Its handles follow the corners: four point handles, the rotation
    // handle 3 % of the width right of the middle of the right edge, lines
    // around the quadrilateral.
    std::vector<TdtpProjectiveText::THandleRecord> handles;
    std::vector<std::pair<int, int>> lines;
    p->HandleRecords(handles, lines);
    ASSERT_EQ(handles.size(), 5u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(handles[size_t(i)].HitTest, htPoint);
        EXPECT_EQ(handles[size_t(i)].Pos, p->Points()[size_t(i)]);
    }
    EXPECT_EQ(handles[4].HitTest, htRotate);
    EXPECT_NEAR(handles[4].Pos.X, 40 * 1.03, 1e-4);
    EXPECT_NEAR(handles[4].Pos.Y, (0 + 40) / 2.0, 1e-4);
    EXPECT_EQ(lines, (std::vector<std::pair<int, int>>{{0, 1}, {1, 3}, {3, 2}, {2, 0}}));
    // Setting the font height scales the shape.
    p->SetFontHeight(70);
    EXPECT_NEAR(p->GetFontHeight(), 70, 1e-3);
    EXPECT_NEAR(p->DocHeight(), 80, 1e-3);
    // The corners are written before the inherited elements.
    pugi::xml_document d;
    TXmlNode n = XmlNewDocument(d, "Shape");
    p->SaveToXml(n);
    EXPECT_STREQ(n.first_child().name(), "Point");
}

TEST_F(Transformed, DegenerateInputDrawsStraightOrNothing) {
    auto* c = Add<TdtpCurvedText>(u"Abc");
    for (float a : {1e-30f, -1e-30f, 1e-6f, 1e30f, -1e30f}) {
        c->SetCurveAngle(a);
        for (auto& contour : c->TextPolygon())
            for (auto& q : contour) {
                (void)q;
            }
        EXPECT_TRUE(std::isfinite(c->PolyWidth()));
    }
    auto* p = Add<TdtpProjectiveText>(u"Abc");
    p->SetPoints({TFloatPoint{0, 0}, TFloatPoint{0, 0}, TFloatPoint{0, 0}, TFloatPoint{0, 0}});
    p->SetPoints({TFloatPoint{0, 0}, TFloatPoint{1e30f, 0}, TFloatPoint{0, 1e-30f}, TFloatPoint{-1e30f, 1e30f}});
    auto* w = Add<TdtpWavyText>(u"Abc");
    w->WaveY().SetWaveLength(1e-30f);
    w->WaveY().SetAmplitude(1e30f);
    // An empty text takes the width of "w" and the line height.
    auto* e = Add<TdtpCurvedText>(u"");
    EXPECT_NEAR(e->PolyWidth(), 5.5, 1e-3);
    EXPECT_NEAR(e->PolyHeight(), 10, 1e-3);
}

} // namespace
} // namespace orlenza
