// Freehand recording driven through synthetic mouse and key events: the
// 0.5 mm step, strokes with and without AutoRestart, the keys that end
// editing, the right button, Esc on a new and on an earlier drawing, the
// undo step of a kept edit, and the rectangle following the strokes.
#include "shapes/freehand_shape.h"

#include "shape_test_util.h"

#include <gtest/gtest.h>

namespace orlenza {
namespace {

using test::XmlOf;

struct Registered {
    Registered() { test::RegisterShapes(); }
} const registered;

// The view as far as in-place editing needs it: 10 pixels per mm from the
// page's origin, the edited shape, and closing the edit.
class TFakeScreen : public IDocumentScreen {
public:
    TFloatPoint DocToScreen(TFloatPoint p) const override { return {p.X * 10, p.Y * 10}; }
    TFloatPoint ScreenToDoc(TFloatPoint p) const override { return {p.X / 10, p.Y / 10}; }
    void InvalidateRect(const TRect*) override {}
    void PostCall(std::function<void()> fn) override { fn(); }
    TdtpShape* EditedShape() const override { return FEdited; }
    bool Interacting() const override { return FEdited != nullptr; }
    void CloseEditing(bool accept) override {
        TdtpShape* s = FEdited;
        FEdited = nullptr;
        if (s) s->EditClose(accept);
    }
    void ShapeDestroying(TdtpShape* shape) override {
        if (shape == FEdited) FEdited = nullptr;
    }
    void Edit(TdtpShape* s) {
        CloseEditing(true);
        FEdited = s;
        s->Edit();
    }
    TdtpShape* FEdited = nullptr;
};

// A document with a new drawing at (10, 10) being edited.
struct Fixture {
    TFakeScreen screen;
    TdtpDocument doc;
    TdtpFreehandShape* f = nullptr;
    explicit Fixture(bool autoRestart = true) {
        doc.SetScreen(&screen);
        auto s = std::make_unique<TdtpFreehandShape>();
        s->SetDocBounds(10, 10, 40, 30);
        s->SetAutoRestart(autoRestart);
        f = s.get();
        doc.ShapeAdd(std::move(s));
        screen.Edit(f);
    }
    ~Fixture() { doc.SetScreen(nullptr); }
    bool Editing() const { return screen.FEdited != nullptr; }
    bool Present() const { return doc.ShapeCount() == 1; }
    // Events at page millimetres (turned into view pixels).
    TdtpMouseEvent At(float x, float y, TMouseButton b, TShiftState shift) const {
        TFloatPoint s = doc.CurrentPage()->ShapeToScreen({x, y});
        return {b, shift, s.X, s.Y};
    }
    void Down(float x, float y, TMouseButton b = mbLeft) { f->MouseDown(At(x, y, b, ssLeft)); }
    void Move(float x, float y) { f->MouseMove(At(x, y, mbLeft, ssLeft)); }
    void Up(float x, float y) { f->MouseUp(At(x, y, mbLeft, 0)); }
    void Key(uint16_t k) { f->KeyDown({k, 0, 0}); }
    void Stroke(std::initializer_list<TFloatPoint> pts) {
        auto it = pts.begin();
        Down(it->X, it->Y);
        for (++it; it != pts.end(); ++it) Move(it->X, it->Y);
        Up((pts.end() - 1)->X, (pts.end() - 1)->Y);
    }
    // The recorded points in page millimetres.
    ArrayOfArrayOfFPoint PagePoints() const {
        ArrayOfArrayOfFPoint r;
        for (auto& l : f->Points()) {
            r.emplace_back();
            for (auto& p : l) r.back().push_back(f->ShapeToParent(p));
        }
        return r;
    }
};

TEST(Freehand, NewShapeAndTheHalfMillimetreStep) {
    TdtpFreehandShape n;
    EXPECT_TRUE(n.StorePoints());
    EXPECT_FALSE(n.IsClosed());
    EXPECT_FALSE(n.UseFill());
    EXPECT_TRUE(n.UseOutline());
    EXPECT_FLOAT_EQ(n.OutlineWidth(), 0.5f);
    EXPECT_TRUE(n.AutoRestart());

    Fixture t;
    EXPECT_TRUE(t.f->IsEditing());
    t.Down(20, 20);
    EXPECT_TRUE(t.f->Recording());
    t.Move(20.4f, 20); // 0.4 mm: not recorded
    t.Move(20.6f, 20); // 0.6 mm: recorded
    t.Move(20.6f, 21); // 1 mm on: the rectangle follows the points now
    ASSERT_EQ(t.PagePoints().size(), 1u);
    ASSERT_EQ(t.PagePoints()[0].size(), 3u);
    EXPECT_NEAR(t.PagePoints()[0][1].X, 20.6, 1e-4);
    EXPECT_NEAR(t.f->DocLeft(), 20, 1e-4);
    EXPECT_NEAR(t.f->DocTop(), 20, 1e-4);
    EXPECT_NEAR(t.f->DocWidth(), 0.6, 1e-4);
    EXPECT_NEAR(t.f->DocHeight(), 1, 1e-4);
    EXPECT_EQ(t.f->PointsBounds(), TFloatRect(0, 0, t.f->DocWidth(), t.f->DocHeight()));
    // After the move of the rectangle the step is still measured on the page.
    t.Move(20.6f, 21.4f);
    EXPECT_EQ(t.PagePoints()[0].size(), 3u);
    t.Up(20.6f, 21.4f); // a release elsewhere than the last point is recorded
    EXPECT_FALSE(t.f->Recording());
    EXPECT_EQ(t.PagePoints()[0].size(), 4u);
    EXPECT_TRUE(t.f->IsEditing()); // AutoRestart: another stroke may follow
    EXPECT_EQ(t.f->LineCount(), 2);
    // Moves without a button are not recorded.
    t.Move(30, 30);
    EXPECT_EQ(t.PagePoints()[0].size(), 4u);
}

TEST(Freehand, KeysAndButtonsThatEndEditing) {
    struct Case {
        const char* name;
        std::function<void(Fixture&)> end;
        bool kept, closed;
    } cases[] = {
        {"Enter", [](Fixture& t) { t.Key(vkReturn); }, true, false},
        {"Tab", [](Fixture& t) { t.Key(vkTab); }, true, false},
        {"F2", [](Fixture& t) { t.Key(vkF2); }, true, false},
        {"key 43", [](Fixture& t) { t.Key(vkExecute); }, true, false},
        {"Space closes", [](Fixture& t) { t.Key(vkSpace); }, true, true},
        {"right button", [](Fixture& t) { t.Down(1, 1, mbRight); }, true, false},
        {"Esc", [](Fixture& t) { t.Key(vkEscape); }, false, false},
        {"Ctrl+Break", [](Fixture& t) { t.Key(vkCancel); }, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture t;
        t.Stroke({{20, 20}, {25, 22}, {30, 30}});
        t.Key('A'); // other keys do nothing
        ASSERT_TRUE(t.f->IsEditing());
        c.end(t);
        EXPECT_FALSE(t.Editing());
        EXPECT_EQ(t.Present(), c.kept);
        if (!c.kept) continue;
        EXPECT_EQ(t.f->IsClosed(), c.closed);
        // The empty line started for a next stroke is dropped.
        ASSERT_EQ(t.f->LineCount(), 1);
        EXPECT_EQ(t.f->Points()[0].size(), 3u);
        EXPECT_NEAR(t.f->DocLeft(), 20, 1e-4);
        EXPECT_NEAR(t.f->DocTop(), 20, 1e-4);
        EXPECT_NEAR(t.f->DocWidth(), 10, 1e-4);
        EXPECT_NEAR(t.f->DocHeight(), 10, 1e-4);
        // The new drawing is undone with its insertion: one step.
        t.doc.Undo();
        EXPECT_FALSE(t.Present());
        EXPECT_EQ(t.doc.UndoCount(), 0);
    }
}

TEST(Freehand, WithoutAutoRestartTheReleaseEndsEditing) {
    Fixture t(false);
    t.Stroke({{20, 20}, {21, 21}});
    EXPECT_FALSE(t.Editing());
    ASSERT_TRUE(t.Present());
    EXPECT_EQ(t.f->LineCount(), 1);
    EXPECT_EQ(t.f->Points()[0].size(), 2u);
}

TEST(Freehand, EscDuringTheFirstStrokeRemovesTheNewDrawing) {
    Fixture t;
    t.Down(20, 20);
    t.Move(22, 22);
    t.Key(vkEscape);
    EXPECT_FALSE(t.Present());
    EXPECT_FALSE(t.Editing());

    // Kept without a point, it goes too.
    Fixture u;
    u.Key(vkReturn);
    EXPECT_FALSE(u.Present());
}

TEST(Freehand, ReEditingAnEarlierDrawing) {
    Fixture t;
    t.Stroke({{20, 20}, {25, 22}, {30, 30}});
    t.Key(vkReturn);
    t.doc.UndoClear();
    const std::string drawn = XmlOf(*t.f);
    const auto pagePoints = t.PagePoints();

    // Esc drops only the strokes of this edit.
    t.screen.Edit(t.f);
    t.Stroke({{5, 5}, {40, 45}});
    EXPECT_NEAR(t.f->DocLeft(), 5, 1e-4);
    t.Key(vkEscape);
    ASSERT_TRUE(t.Present());
    EXPECT_EQ(XmlOf(*t.f), drawn);
    EXPECT_EQ(t.doc.UndoCount(), 0);

    // A kept edit is one undo step, points and rectangle together.
    t.screen.Edit(t.f);
    t.Stroke({{5, 5}, {40, 45}});
    t.Key(vkSpace);
    const std::string redrawn = XmlOf(*t.f);
    EXPECT_EQ(t.f->LineCount(), 2);
    EXPECT_TRUE(t.f->IsClosed());
    // The earlier stroke did not move on the page.
    EXPECT_NEAR(t.PagePoints()[0][2].X, pagePoints[0][2].X, 1e-4);
    EXPECT_NEAR(t.PagePoints()[0][2].Y, pagePoints[0][2].Y, 1e-4);
    for (int round = 0; round < 2; ++round) {
        t.doc.Undo();
        EXPECT_EQ(t.doc.UndoCount(), 0);
        EXPECT_EQ(XmlOf(*t.f), drawn);
        t.doc.Redo();
        EXPECT_EQ(XmlOf(*t.f), redrawn);
    }
}

TEST(Freehand, XmlRoundTrip) {
    Fixture t;
    t.Stroke({{20, 20}, {25, 22}, {30, 30}});
    t.Stroke({{22, 28}, {28, 21}});
    t.Key(vkReturn);
    t.f->SetAutoRestart(false);
    const std::string xml = XmlOf(*t.f);
    EXPECT_NE(xml.find("<AutoRestart>false</AutoRestart>"), std::string::npos);
    auto copy = test::FromXml(xml);
    EXPECT_STREQ(copy->ClassName(), "TdtpFreehandShape");
    EXPECT_EQ(XmlOf(*copy), xml);
    // Six significant digits in the file.
    const auto& a = static_cast<TdtpFreehandShape*>(copy.get())->Points();
    const auto& b = t.f->Points();
    ASSERT_EQ(a.size(), b.size());
    for (size_t l = 0; l < a.size(); ++l) {
        ASSERT_EQ(a[l].size(), b[l].size());
        for (size_t k = 0; k < a[l].size(); ++k) {
            EXPECT_NEAR(a[l][k].X, b[l][k].X, 1e-4);
            EXPECT_NEAR(a[l][k].Y, b[l][k].Y, 1e-4);
        }
    }
    auto old = test::FromXml("<shape><ClassName>TdtpFreehandShape</ClassName></shape>");
    EXPECT_FALSE(static_cast<TdtpFreehandShape*>(old.get())->AutoRestart());
}

} // namespace
} // namespace orlenza
