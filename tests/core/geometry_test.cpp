/*
 * Tests for the affine transform type and for shape geometry. They cover the elementary transform
 * steps, inversion, composition and angle normalisation. They also cover the conversions between
 * shape, parent, document, screen and cache coordinates. Each is checked against points worked out
 * by hand, compared within a floating tolerance.
 */
#include "base/numbers.h"
#include "base/transform.h"
#include "core/document.h"
#include "core/shape.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace orlenza;

namespace {
// Compares both coordinates within eps. Conversions through sines and cosines need a tolerance,
// 1e-4 by default.
void ExpectNear(TFloatPoint a, TFloatPoint b, float eps = 1e-4f) {
    EXPECT_NEAR(a.X, b.X, eps);
    EXPECT_NEAR(a.Y, b.Y, eps);
}
} // namespace

TEST(Transform, ElementaryStepsApplyInCallOrder) {
    TdtpTransform t;
    ExpectNear(t.XFormP({3, -4}), {3, -4}, 0);
    t.Translate(1, 0);
    t.Scale(2, 2);
    // The steps apply in call order: (0,0) is first moved to (1,0), then doubled to (2,0).
    ExpectNear(t.XFormP({0, 0}), {2, 0});

    TdtpTransform r;
    // A quarter turn about the origin takes (1,0) to (0,1) and leaves the translation parts E and
    // F exactly zero.
    r.Rotate(90, 0, 0);
    ExpectNear(r.XFormP({1, 0}), {0, 1});
    EXPECT_EQ(r.Matrix().E, 0);
    EXPECT_EQ(r.Matrix().F, 0);

    // The centre of rotation stays fixed for any angle, including negative angles and angles past
    // 180.
    for (double a : {17.0, 90.0, 200.0, -33.0}) {
        TdtpTransform c;
        c.Rotate(a, 5, 7);
        ExpectNear(c.XFormP({5, 7}), {5, 7});
    }
}

TEST(Transform, VerticalScaleAndShortcuts) {
    TdtpTransform t;
    t.Scale(3, 4);
    // Scale(3,4) maps a length of 2 to 6 horizontally and 8 vertically. VerticalScale and XFormY
    // agree.
    EXPECT_DOUBLE_EQ(t.VerticalScale(2), 8);
    EXPECT_DOUBLE_EQ(t.XFormX(2), 6);
    EXPECT_DOUBLE_EQ(t.XFormY(2), 8);
}

TEST(Transform, InvertUndoesAndRefusesSingular) {
    TdtpTransform t;
    t.Rotate(33, 2, 1);
    t.Scale(2.5, 0.5);
    t.Translate(-7, 11);
    TdtpTransform inv = t;
    // The inverse of a rotate, scale and translate maps every transformed point back within 1e-3.
    ASSERT_TRUE(inv.Invert());
    for (TFloatPoint p : {TFloatPoint(0, 0), TFloatPoint(12.5f, -3), TFloatPoint(100, 200)})
        ExpectNear(inv.XFormP(t.XFormP(p)), p, 1e-3f);

    TdtpTransform singular;
    // A zero x scale makes the matrix singular. Invert returns false, Valid turns false, and the
    // matrix is left exactly as it was.
    singular.Scale(0, 1);
    TdtpMatrix before = singular.Matrix();
    EXPECT_FALSE(singular.Invert());
    EXPECT_FALSE(singular.Valid());
    EXPECT_EQ(singular.Matrix(), before);

    TdtpTransform nan;
    nan.SetMatrix({NAN, 0, 0, 1, 0, 0});
    EXPECT_FALSE(nan.Invert());
    EXPECT_FALSE(nan.Valid());
}

TEST(Transform, ComposeAppliesSecondFirst) {
    TdtpMatrix translate{1, 0, 0, 1, 10, 0}, scale{2, 0, 0, 2, 0, 0};
    TdtpTransform t(Compose(translate, scale)); // scale, then translate
    // (1,1) is scaled by 2 to (2,2), then moved 10 in x to (12,2).
    ExpectNear(t.XFormP({1, 1}), {12, 2});
}

TEST(Geometry, AnglesAreNormalised) {
    // Angles are brought into the range 0 up to but not including 360: 370 becomes 10, -90 becomes
    // 270, and 360, 720 and -360 become 0. Fractions are kept, and NaN becomes 0.
    struct Case { float in, out; } cases[] = {{370, 10}, {-90, 270}, {360, 0}, {720, 0}, {-360, 0}, {45.5f, 45.5f}};
    for (auto c : cases) {
        TdtpShape s;
        s.SetDocAngle(c.in);
        EXPECT_FLOAT_EQ(s.DocAngle(), c.out) << c.in;
    }
    EXPECT_EQ(NormalizeAngle(NAN), 0);
}

TEST(Geometry, ShapeParentRoundTripForEveryAngle) {
    TdtpShape s;
    s.SetDocBounds(12, -5, 40, 20);
    // ShapeToParent and ParentToShape undo each other at every 15-degree step, for points at the
    // corners and inside the shape.
    for (int a = 0; a < 360; a += 15) {
        s.SetDocAngle(float(a));
        for (TFloatPoint p : {TFloatPoint(0, 0), TFloatPoint(3, 4), TFloatPoint(40, 20)})
            ExpectNear(s.ParentToShape(s.ShapeToParent(p)), p, 1e-3f);
    }
    // A positive angle turns the shape counter-clockwise on a y-down screen.
    s.SetDocAngle(90);
    // At 90 degrees, shape point (10,0) of the shape at (12,-5) is expected at parent point
    // (12,-15).
    ExpectNear(s.ShapeToParent({10, 0}), {12, -15});
}

TEST(Geometry, NestedConversionsAndScreen) {
    TdtpDocument doc;
    auto* page = doc.CurrentPage();
    ASSERT_NE(page, nullptr);
    // The page is offset by (2,3). A child turned 45 degrees sits inside a group turned 30
    // degrees, so the conversions pass through two rotations and the page offset.
    page->AdjustLeftTop(2, 3);
    auto group = std::make_unique<TdtpShape>();
    group->SetDocBounds(10, 10, 50, 50);
    group->SetDocAngle(30);
    auto child = std::make_unique<TdtpShape>();
    child->SetDocBounds(5, 5, 10, 10);
    child->SetDocAngle(45);
    TdtpShape* c = child.get();
    group->ShapeAdd(std::move(child));
    doc.ShapeAdd(std::move(group));
    for (TFloatPoint p : {TFloatPoint(0, 0), TFloatPoint(7, 3)}) {
        ExpectNear(c->DocToShape(c->ShapeToDoc(p)), p, 1e-3f);
        ExpectNear(c->ScreenToShape(c->ShapeToScreen(p)), p, 1e-3f);
    }
    TFloatPoint d{31.25f, 47.5f};
    ExpectNear(doc.ScreenToDoc(doc.DocToScreen(d)), d, 1e-4f);
    // A screen move divided by the dpm and turned through both angles.
    TFloatPoint m = c->ScreenToShapeMove(doc.ScreenDpm() * 10, 0);
    // A screen move worth 10 mm of pixels keeps its 10 mm length and is turned by 30 + 45 = 75
    // degrees.
    EXPECT_NEAR(std::hypot(m.X, m.Y), 10, 1e-3);
    float a = float((30 + 45) * M_PI / 180);
    ExpectNear(m, {10 * std::cos(a), 10 * std::sin(a)}, 1e-3f);
}

TEST(Geometry, CacheAndBounds) {
    TdtpShape s;
    s.SetDocBounds(0, 0, 10, 5);
    // Before curbs and a cache resolution are set, (1,1) is expected at cache point (-1,-1).
    EXPECT_EQ(s.ShapeToCache({1, 1}), TFloatPoint(-1, -1));
    s.SetCurbSizes(1.5f, 0.2f, 0, 0);
    s.SetCacheDpm(2);
    // With curbs left 1.5 and top 0.2 at 2 px/mm, x = 1 * 2 + ceil(1.5 * 2) = 5 and y = 1 * 2 +
    // ceil(0.2 * 2) = 3.
    ExpectNear(s.ShapeToCache({1, 1}), {3 + 2, 1 + 2});
    // Without document the screen is 11.811024 px/mm from the origin.
    TRect r = s.BoundsRect();
    // The bounds grow by the curbs and half a pixel. Left is -1.5 * 11.811024 - 0.5 = -18.2,
    // rounded to -18. Right is 118.1 + 0.5 = 118.6, rounded to 119. Top is -2.36 - 0.5, rounded to
    // -3.
    EXPECT_EQ(r.Left, RoundInt(-1.5 * kDefaultDpm - 0.5));
    EXPECT_EQ(r.Right, RoundInt(10 * kDefaultDpm + 0.5));
    EXPECT_EQ(r.Top, RoundInt(-0.2 * kDefaultDpm - 0.5));
}

TEST(Geometry, CanvasValuesUseTransform) {
    TdtpShape s;
    s.SetDocBounds(0, 0, 10, 4);
    TdtpTransform t;
    t.Scale(2.5, 2.5);
    t.Translate(0.5, 0);
    // Scale 2.5, then move 0.5 in x: x = 0 becomes 0.5 and x = 10 becomes 25.5, while y = 4
    // becomes 10.
    s.SetTransformMatrix(t.Matrix());
    EXPECT_EQ(s.CanvasLeft(), 0);   // 0.5 rounds to even
    EXPECT_EQ(s.CanvasRight(), 26); // 25.5 rounds to even
    EXPECT_EQ(s.CanvasBottom(), 10);
    EXPECT_EQ(s.ShapeToPixel(3), 8); // 7.5 -> 8
    EXPECT_EQ(s.CanvasRect(), TRect(0, 0, 26, 10));
}
