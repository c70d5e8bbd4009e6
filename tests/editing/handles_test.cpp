// Selection handles: the drag geometry for each handle code with aspect and
// constraints, the rotation steps, the sizing cursors over angles, and the
// painters' layout, painting rules and hit tests.
#include "editing/handles.h"

#include "base/error.h"
#include "core/document.h"
#include "editing/view_state.h"
#include "fake_host.h"
#include "shapes/line_shape.h"
#include "text/trans_form_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace orlenza {
namespace {

TdtpDragResult Drag(TdtpShape& s, THitTestInfo code, float dx, float dy, int grabbed = -1) {
    TdtpDragInput in;
    in.Delta = {dx, dy};
    in.Code = code;
    in.Grabbed = grabbed;
    return CalcDrag(s, in);
}

TEST(CalcDrag, HandleCodes) {
    struct Case {
        THitTestInfo code;
        float dx, dy;
        bool aspect;
        float left, top, width, height;
    };
    // A 40 x 30 mm shape at (10, 20).
    const Case cases[] = {
        {htShape, 5, -3, false, 15, 17, 40, 30},
        {htRB, 10, 5, false, 10, 20, 50, 35},
        {htLT, 10, 5, false, 20, 25, 30, 25},
        {htLB, -4, 6, false, 6, 20, 44, 36},
        {htRT, 4, 6, false, 10, 26, 44, 24},
        {htLeft, 5, 99, false, 15, 20, 35, 30},
        {htBottom, 99, 5, false, 10, 20, 40, 35},
        // Aspect kept on an edge: the other side grows across the edge.
        {htRight, 8, 0, true, 10, 17, 48, 36},
        {htTop, 0, -6, true, 6, 14, 48, 36},
        // Far beyond the opposite edge: 1 mm, never flipped.
        {htRight, -100, 0, false, 10, 20, 1, 30},
        {htLT, 100, 100, false, 49, 49, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.code));
        TdtpShape s;
        s.SetDocBounds(10, 20, 40, 30);
        if (c.aspect) {
            s.FixAspectRatio();
            s.SetPreserveAspect(true);
        }
        TdtpDragResult r = Drag(s, c.code, c.dx, c.dy);
        AcceptDragBorder(s, r);
        EXPECT_NEAR(s.DocLeft(), c.left, 1e-3);
        EXPECT_NEAR(s.DocTop(), c.top, 1e-3);
        EXPECT_NEAR(s.DocWidth(), c.width, 1e-3);
        EXPECT_NEAR(s.DocHeight(), c.height, 1e-3);
    }
}

TEST(CalcDrag, ConstraintsRotatedShapesAndPhotoCorners) {
    {
        TdtpShape s;
        s.SetDocBounds(0, 0, 40, 30);
        s.Constraints().MaxWidth = 45;
        AcceptDragBorder(s, Drag(s, htRB, 20, 0));
        EXPECT_NEAR(s.DocWidth(), 45, 1e-3);
    }
    {
        // Rotated by 90°: a drag down the page is along the shape's own x.
        TdtpShape s;
        s.SetDocBounds(0, 0, 40, 30);
        s.DocRotate(90);
        TdtpDragResult r = Drag(s, htRight, 0, 10);
        EXPECT_NEAR(r.Width, 40 + (r.SX - 1) * 40, 1e-3);
        EXPECT_NEAR(std::fabs(r.Width - 40), 10, 1e-3);
        // The transform maps the old right edge onto the new one.
        TdtpTransform t;
        t.SetMatrix(r.Trans);
        EXPECT_NEAR(t.XFormP({40, 15}).X, r.Width, 1e-3);
    }
    {
        // A photo's corner keeps its current proportions even when the
        // stored aspect ratio is 0.
        TdtpShape s;
        s.SetName("Photo");
        s.SetDocBounds(0, 0, 40, 30);
        AcceptDragBorder(s, Drag(s, htRB, 8, 1, 4));
        EXPECT_NEAR(s.DocWidth() / s.DocHeight(), 40.0 / 30.0, 1e-4);
        EXPECT_NEAR(s.DocWidth(), 48, 1e-3);
        // An edge of a photo changes one side only.
        AcceptDragBorder(s, Drag(s, htBottom, 0, 4, 5));
        EXPECT_NEAR(s.DocWidth(), 48, 1e-3);
        EXPECT_NEAR(s.DocHeight(), 40, 1e-3);
    }
}

TEST(CalcDrag, RotationSteps) {
    struct Case {
        float step;
        bool alt;
        float expect; // the angle after turning the top handle a quarter of the way to the right
        bool exact;
    };
    const Case cases[] = {
        {15, false, 0, false}, // snapped to a multiple of 15
        {15, true, 0, true},   // Alt: free
        {0, true, 0, false},   // no step set, Alt: 5°
        {0, false, 0, true},
    };
    for (const Case& c : cases) {
        TdtpShape s;
        s.SetDocBounds(0, 0, 40, 40);
        TdtpDragInput in;
        in.Code = htRotate;
        in.Grabbed = 8;
        in.GrabbedPos = {20, 2};
        in.Delta = {7, 0};
        in.Alt = c.alt;
        in.StepAngle = c.step;
        TdtpDragResult r = CalcDrag(s, in);
        double free = (std::atan2(0.0, -18.0) - std::atan2(7.0, -18.0)) * 180 / std::numbers::pi;
        if (c.exact) {
            EXPECT_NEAR(r.A, free, 1e-4);
        } else {
            double step = c.step > 0 ? c.step : 5;
            EXPECT_NEAR(r.A, std::round(free / step) * step, 1e-4);
            EXPECT_NE(std::fmod(free, step), 0);
        }
    }
}

TEST(Handles, SizingCursorFollowsTheAngle) {
    struct Case {
        THitTestInfo code;
        float angle;
        int cursor;
    };
    const Case cases[] = {
        {htLT, 0, crSizeNWSE},   {htRB, 0, crSizeNWSE},  {htLeft, 0, crSizeWE},    {htRight, 0, crSizeWE},
        {htLB, 0, crSizeNESW},   {htRT, 0, crSizeNESW},  {htTop, 0, crSizeNS},     {htBottom, 0, crSizeNS},
        {htLeft, 90, crSizeNS},  {htTop, 90, crSizeWE},  {htLT, 45, crSizeWE},     {htLeft, 22, crSizeWE},
        {htLeft, 23, crSizeNESW}, {htLT, 350, crSizeNWSE}, {htRight, 270, crSizeNS}, {htShape, 0, crDefault},
    };
    for (const Case& c : cases) EXPECT_EQ(SizingCursor(c.code, c.angle), c.cursor) << int(c.code) << " " << c.angle;
}

struct Canvas : IHandleCanvas {
    std::vector<std::string> ops;
    void SetPen(TColor, int, TPenStyle) override {}
    void SetBrush(TColor c, bool clear) override {
        if (!clear) ops.push_back("brush " + std::to_string(c));
    }
    void Rectangle(const TRect&) override { ops.push_back("rect"); }
    void Ellipse(const TRect&) override { ops.push_back("ellipse"); }
    void Polyline(const std::vector<TFloatPoint>&, bool) override { ops.push_back("line"); }
    void TextBox(const TRect&, const std::string&) override {}
    TPoint TextBoxSize(const std::string&, int) override { return {}; }
    int Count(const std::string& s) const { return int(std::count(ops.begin(), ops.end(), s)); }
};

TEST(Handles, PaintersLayoutPaintAndHitTest) {
    TdtpDocument doc;
    TdtpViewState view(doc);
    auto own = std::make_unique<TdtpShape>();
    TdtpShape* s = own.get();
    doc.ShapeAdd(std::move(own));
    s->SetDocBounds(20, 20, 40, 30);
    s->SetSelected(true);
    auto at = [&](float x, float y) {
        TFloatPoint p = s->ShapeToScreen({x, y});
        return TPoint(RoundInt(p.X), RoundInt(p.Y));
    };
    int grabbed = -1;
    {
        TdtpW2K3HandlePainter p(s);
        p.CreateBlockHandles();
        ASSERT_EQ(p.HandleCount(), 10);
        EXPECT_EQ(p.Handle(8).HitTest, htRotate);
        // 2 mm under the top edge at this zoom (more than 14 pixels).
        EXPECT_EQ(p.Handle(8).Pos, TFloatPoint(20, 2));
        EXPECT_EQ(p.HitTestHandles(at(40, 30), grabbed), htRB);
        EXPECT_EQ(grabbed, 4);
        EXPECT_EQ(p.HitTestHandles(at(20, 2), grabbed), htRotate);
        EXPECT_EQ(p.HitTestHandles(at(20, 15), grabbed), htNone);
        Canvas c;
        p.PaintSelectionBorder(c);
        EXPECT_EQ(c.Count("ellipse"), 9); // eight sizing handles and the rotation handle
        // Neither rotation nor resizing: no handle painted or hit.
        s->SetAllowRotate(false);
        s->SetAllowResize(false);
        Canvas c2;
        p.PaintSelectionBorder(c2);
        EXPECT_EQ(c2.Count("ellipse"), 0);
        EXPECT_EQ(p.HitTestHandles(at(20, 2), grabbed), htNone);
        EXPECT_EQ(grabbed, -1);
        EXPECT_EQ(p.HitTestHandles(at(40, 30), grabbed), htNone);
        s->SetAllowRotate(true);
        s->SetAllowResize(true);
    }
    {
        TdtpHandlePainter p(s);
        p.CreateBlockHandles();
        ASSERT_EQ(p.HandleCount(), 5);
        EXPECT_NEAR(p.Handle(4).Pos.X, 1.03f * 40, 1e-4);
        // The edges are grabbable.
        EXPECT_EQ(p.HitTestHandles(at(0, 15), grabbed), htLeft);
        EXPECT_EQ(grabbed, -1);
        EXPECT_EQ(p.HitTestHandles(at(20, 30), grabbed), htBottom);
        EXPECT_EQ(p.HitTestHandles(at(41.2f, 15), grabbed), htRotate);
        // An unselected shape has no handles.
        s->SetSelected(false);
        EXPECT_EQ(p.HitTestHandles(at(0, 0), grabbed), htNone);
    }
    TdtpHandlePainter none;
    EXPECT_THROW(none.CreateBlockHandles(), EdtpError);
}

TEST(Handles, LinesAndProjectiveTextsShowTheirOwnPoints) {
    TdtpDocument doc;
    TdtpViewState view(doc);
    auto ownLine = std::make_unique<TdtpLineShape>();
    TdtpLineShape* line = ownLine.get();
    doc.ShapeAdd(std::move(ownLine));
    line->SetDocBounds(20, 20, 40, 30); // from (20, 20) to (60, 50)
    auto ownText = std::make_unique<TdtpProjectiveText>();
    TdtpProjectiveText* text = ownText.get();
    doc.ShapeAdd(std::move(ownText));
    text->SetDocBounds(100, 20, 40, 30);
    text->SetPoints({TFloatPoint{0, 5}, TFloatPoint{40, 0}, TFloatPoint{0, 30}, TFloatPoint{40, 25}});
    struct Case {
        TdtpShape* shape;
        std::vector<THitTestInfo> codes;
        int lines;      // drag lines painted with the selection
        int ellipses;   // handles painted by the default painter
    };
    const Case cases[] = {
        {line, {htPoint, htPoint}, 0, 2},
        {text, {htPoint, htPoint, htPoint, htPoint, htRotate}, 4, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shape->ClassName());
        c.shape->SetSelected(true);
        for (int kind = 0; kind < 2; ++kind) {
            std::unique_ptr<TdtpHandlePainter> p = kind ? std::make_unique<TdtpHandlePainter>(c.shape)
                                                        : std::make_unique<TdtpW2K3HandlePainter>(c.shape);
            p->CreateBlockHandles();
            ASSERT_EQ(p->HandleCount(), int(c.codes.size()));
            for (int i = 0; i < p->HandleCount(); ++i) {
                EXPECT_EQ(p->Handle(i).HitTest, c.codes[size_t(i)]);
                // Each handle is hit at its own place and reports its index.
                TFloatPoint at = c.shape->ShapeToScreen(p->Handle(i).Pos);
                int grabbed = -1;
                EXPECT_EQ(p->HitTestHandles({RoundInt(at.X), RoundInt(at.Y)}, grabbed), c.codes[size_t(i)]);
                EXPECT_EQ(grabbed, i);
            }
            Canvas canvas;
            p->PaintSelectionBorder(canvas);
            EXPECT_EQ(canvas.Count("line"), c.lines);
            EXPECT_EQ(canvas.Count(kind ? "rect" : "ellipse"), kind ? int(c.codes.size()) - (c.shape == text)
                                                                      : c.ellipses);
        }
    }
    // The handles are the points themselves.
    TdtpW2K3HandlePainter p(line);
    p.CreateBlockHandles();
    EXPECT_EQ(p.Handle(0).Pos, TFloatPoint(0, 0));
    EXPECT_EQ(p.Handle(1).Pos, TFloatPoint(40, 30));
    // A mirrored line shows (and hands out) its ends mirrored.
    line->SetMirrored(true);
    p.CreateBlockHandles();
    EXPECT_EQ(p.Handle(0).Pos, TFloatPoint(40, 0));
    TdtpW2K3HandlePainter q(text);
    q.CreateBlockHandles();
    EXPECT_EQ(q.Handle(1).Pos, TFloatPoint(40, 0));
    EXPECT_NEAR(q.Handle(4).Pos.X, 40 + 0.03f * 40, 1e-4);
    EXPECT_NEAR(q.Handle(4).Pos.Y, 12.5f, 1e-4);
}

} // namespace
} // namespace orlenza
