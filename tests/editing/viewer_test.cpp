// The input state machine: presses, moves and releases against states,
// modifiers, selection, cursors and the undo group of a drag; insertion by
// click and by drag; Esc in every kind of drag; snapping; the hot zone with
// an injected clock; references to shapes freed in the middle of an
// interaction; and a long run of random events.
#include "editing/viewer.h"

#include "core/page.h"
#include "editing/view_state.h"
#include "fake_host.h"
#include "shapes/freehand_shape.h"
#include "shapes/line_shape.h"
#include "text/trans_form_text.h"

#include <gtest/gtest.h>

#include <random>

namespace orlenza {
namespace {

using test::FakeWindow;

struct Rig {
    FakeWindow host;
    TdtpDocument doc;
    TdtpViewState view{doc, &host};
    TdtpViewer& v = view.Viewer();

    TdtpShape* Add(float l, float t, float w, float h) {
        auto s = std::make_unique<TdtpShape>();
        TdtpShape* p = s.get();
        doc.ShapeAdd(std::move(s));
        p->SetDocBounds(l, t, w, h);
        doc.UndoClear();
        return p;
    }
    // A point of the page in millimetres as the window sees it.
    TdtpMouseEvent At(float x, float y, TShiftState shift = 0) {
        TdtpPage* page = doc.CurrentPage();
        TFloatPoint s = view.DocToScreen(page->ShapeToDoc({x, y}));
        TdtpMouseEvent e;
        e.X = s.X;
        e.Y = s.Y;
        e.Shift = shift;
        return e;
    }
    void Press(float x, float y, TShiftState sh = 0) { v.MouseDown(At(x, y, TShiftState(sh | ssLeft))); }
    void Move(float x, float y, TShiftState sh = ssLeft) { v.MouseMove(At(x, y, sh)); }
    void Release(float x, float y, TShiftState sh = 0) { v.MouseUp(At(x, y, sh)); }
    void Drag(float x0, float y0, float x1, float y1, TShiftState sh = 0) {
        Press(x0, y0, sh);
        Move((x0 + x1) / 2, (y0 + y1) / 2, TShiftState(sh | ssLeft));
        Move(x1, y1, TShiftState(sh | ssLeft));
        Release(x1, y1, sh);
    }
    int Selected() const { return doc.SelectionCount(); }
    // Where the rotation handle of a shape is, in page millimetres.
    TFloatPoint RotationHandle(TdtpShape* s) {
        TdtpHandlePainter& p = v.PainterOf(s);
        p.CreateBlockHandles();
        return doc.CurrentPage()->DocToShape(s->ShapeToDoc(p.Handle(p.IndexOf(htRotate)).Pos));
    }
};

TEST(Viewer, PressMoveReleaseTable) {
    struct Case {
        const char* name;
        float x0, y0, x1, y1;
        TShiftState mods;
        TdtpViewerStateType midState; // after the moves, before the release
        int midCursor;
        float left, top; // shape A after the release
        int selected;
    };
    // A: 20..60 x 20..50, B: 100..140 x 100..130 (B selected at the start).
    const Case cases[] = {
        {"click without moving", 30, 30, 30.2f, 30.2f, 0, vsNone, crDefault, 20, 20, 1},
        {"body drag", 30, 30, 40, 35, 0, vsDrag, crSizeAll, 30, 25, 1},
        {"shift keeps the dominant axis", 30, 30, 40, 33, ssShift, vsDrag, crSizeAll, 30, 20, 2},
        {"rubber band over A", 10, 10, 70, 70, 0, vsSelect, crDefault, 20, 20, 1},
        {"rubber band of no area", 10, 10, 10, 70, 0, vsSelect, crDefault, 20, 20, 0},
        {"ctrl drag leaves the original", 30, 30, 40, 30, ssCtrl, vsDrag, crDragCopy, 20, 20, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig r;
        TdtpShape* a = r.Add(20, 20, 40, 30);
        TdtpShape* b = r.Add(100, 100, 40, 30);
        r.doc.AddToSelection(b);
        int shapes = r.doc.ShapeCount();
        r.Press(c.x0, c.y0, c.mods);
        r.Move((c.x0 + c.x1) / 2, (c.y0 + c.y1) / 2, TShiftState(c.mods | ssLeft));
        r.Move(c.x1, c.y1, TShiftState(c.mods | ssLeft));
        EXPECT_EQ(r.view.State(), c.midState);
        EXPECT_EQ(r.v.Cursor(), c.midCursor);
        r.Release(c.x1, c.y1, c.mods);
        EXPECT_EQ(r.view.State(), vsNone);
        EXPECT_EQ(r.doc.UndoNestCount(), 0);
        EXPECT_NEAR(a->DocLeft(), c.left, 1e-3);
        EXPECT_NEAR(a->DocTop(), c.top, 1e-3);
        EXPECT_EQ(r.Selected(), c.selected);
        if (c.mods == ssCtrl) {
            ASSERT_EQ(r.doc.ShapeCount(), shapes + 1);
            TdtpShape* copy = r.doc.Shapes(r.doc.ShapeCount() - 1);
            EXPECT_NEAR(copy->DocLeft(), 30, 1e-3);
            EXPECT_TRUE(copy->Selected());
            r.doc.Undo();
            EXPECT_EQ(r.doc.ShapeCount(), shapes);
        } else if (c.midState == vsDrag) {
            // The whole drag is one step.
            r.doc.Undo();
            EXPECT_NEAR(a->DocLeft(), 20, 1e-3);
            EXPECT_NEAR(a->DocTop(), 20, 1e-3);
            EXPECT_EQ(r.doc.UndoCount(), 0);
        } else {
            EXPECT_EQ(r.doc.UndoCount(), 0);
        }
    }
}

TEST(Viewer, SelectionByClickShiftAndCtrlMethod) {
    Rig r;
    TdtpShape* a = r.Add(20, 20, 40, 30);
    TdtpShape* b = r.Add(100, 100, 40, 30);
    r.Press(30, 30);
    r.Release(30, 30);
    EXPECT_TRUE(a->Selected());
    EXPECT_EQ(r.doc.FocusedShape(), a);
    r.Press(110, 110, ssShift);
    r.Release(110, 110, ssShift);
    EXPECT_TRUE(a->Selected() && b->Selected());
    r.Press(110, 110, ssShift); // toggles off
    r.Release(110, 110, ssShift);
    EXPECT_FALSE(b->Selected());
    // With msmCtrl a click on nothing clears the selection, no band starts.
    r.view.SetMultiSelectMethod(msmCtrl);
    r.Press(80, 80);
    EXPECT_EQ(r.view.State(), vsNone);
    EXPECT_EQ(r.Selected(), 0);
    r.Release(80, 80);
    r.Press(5, 5, ssCtrl);
    EXPECT_EQ(r.view.State(), vsSelect);
    r.Move(150, 150, TShiftState(ssLeft | ssCtrl));
    r.Release(150, 150, ssCtrl);
    EXPECT_EQ(r.Selected(), 2);
}

TEST(Viewer, MoveRefusedWhenOneSelectedShapeIsLocked) {
    Rig r;
    TdtpShape* a = r.Add(20, 20, 40, 30);
    TdtpShape* b = r.Add(100, 100, 40, 30);
    b->SetAllowMove(false);
    r.doc.AddToSelection(a);
    r.doc.AddToSelection(b);
    r.Drag(30, 30, 50, 50);
    EXPECT_EQ(a->DocLeft(), 20);
    EXPECT_EQ(b->DocLeft(), 100);
    EXPECT_EQ(r.doc.UndoCount(), 0);
    // The arrows are swallowed too.
    EXPECT_TRUE(r.v.KeyDown({vkRight, 0}));
    EXPECT_EQ(a->DocLeft(), 20);
}

TEST(Viewer, SizingAndRotatingByHandles) {
    Rig r;
    TdtpShape* a = r.Add(20, 20, 40, 30);
    r.doc.AddToSelection(a);
    // The bottom-right handle of the default painter.
    r.Press(60, 50);
    EXPECT_EQ(r.v.HitInfo(), htRB);
    EXPECT_EQ(r.v.Cursor(), crSizeNWSE);
    r.Move(65, 52);
    r.Move(70, 55);
    r.Release(70, 55);
    EXPECT_NEAR(a->DocWidth(), 50, 1e-3);
    EXPECT_NEAR(a->DocHeight(), 35, 1e-3);
    EXPECT_NEAR(a->DocLeft(), 20, 1e-3);
    EXPECT_EQ(r.doc.UndoNestCount(), 0);
    r.doc.Undo();
    EXPECT_NEAR(a->DocWidth(), 40, 1e-3);

    // The rotation handle (2 mm under the middle of the top edge), steps of 15°.
    r.doc.SetStepAngle(15);
    TFloatPoint rh = r.RotationHandle(a);
    EXPECT_NEAR(rh.X, 40, 1e-4);
    EXPECT_GT(rh.Y, 21.9f); // at least 2 mm under the top edge
    r.Press(40, rh.Y);
    EXPECT_EQ(r.v.HitInfo(), htRotate);
    EXPECT_EQ(r.v.Cursor(), crRotate);
    // Around the centre (40, 35) by small steps to the right: the turns add up.
    for (int i = 1; i <= 20; ++i) r.Move(40 + i * 1.0f, rh.Y);
    r.Release(60, rh.Y);
    float ang = a->DocAngle();
    EXPECT_NEAR(std::fmod(ang, 15.0f), 0, 1e-3);
    EXPECT_NE(ang, 0);
    // The centre stays.
    TFloatPoint c = a->ShapeToDoc({a->DocWidth() / 2, a->DocHeight() / 2});
    TFloatPoint pc = r.doc.CurrentPage()->ShapeToDoc({40, 35});
    EXPECT_NEAR(c.X, pc.X, 1e-2);
    EXPECT_NEAR(c.Y, pc.Y, 1e-2);
}

TEST(Viewer, PointHandlesMoveOnePointInOneUndoStep) {
    Rig r;
    auto own = std::make_unique<TdtpLineShape>();
    TdtpLineShape* line = own.get();
    r.doc.ShapeAdd(std::move(own));
    line->SetDocBounds(20, 20, 40, 30); // from (20, 20) to (60, 50)
    auto ownText = std::make_unique<TdtpProjectiveText>();
    TdtpProjectiveText* text = ownText.get();
    r.doc.ShapeAdd(std::move(ownText));
    text->SetDocBounds(100, 20, 40, 30);
    r.doc.UndoClear();

    // The line's second end goes from (60, 50) to (70, 40); the first stays.
    r.doc.AddToSelection(line);
    r.Press(60, 50);
    EXPECT_EQ(r.v.HitInfo(), htPoint);
    EXPECT_EQ(r.v.Cursor(), crSizeAll);
    r.Move(65, 45);
    r.Move(70, 40);
    r.Release(70, 40);
    EXPECT_EQ(r.doc.UndoNestCount(), 0);
    EXPECT_NEAR(line->Point(0).X, 20, 1e-3);
    EXPECT_NEAR(line->Point(0).Y, 20, 1e-3);
    EXPECT_NEAR(line->Point(1).X, 70, 1e-3);
    EXPECT_NEAR(line->Point(1).Y, 40, 1e-3);
    EXPECT_NEAR(line->DocHeight(), 20, 1e-3);
    // With a grid the dragged end lands on it.
    r.doc.SetSnapToGrid(true);
    r.doc.CurrentPage()->SetGridSize(5);
    r.Drag(20, 20, 27.2f, 13.9f);
    EXPECT_NEAR(line->Point(0).X, 25, 1e-3);
    EXPECT_NEAR(line->Point(0).Y, 15, 1e-3);
    r.doc.SetSnapToGrid(false);
    r.doc.Undo();
    r.doc.Undo();
    EXPECT_NEAR(line->Point(1).X, 60, 1e-3);
    EXPECT_NEAR(line->Point(1).Y, 50, 1e-3);
    EXPECT_NEAR(line->DocWidth(), 40, 1e-3);
    EXPECT_NEAR(line->DocHeight(), 30, 1e-3);

    // The projective text's top-right corner 10 mm up: the quadrilateral
    // grows upwards, the font height (the mean of the side heights) by 5 mm.
    r.doc.ClearSelection();
    r.doc.AddToSelection(text);
    const double fh = text->GetFontHeight();
    r.Press(140, 20);
    EXPECT_EQ(r.v.HitInfo(), htPoint);
    r.Move(140, 15);
    r.Move(140, 10);
    r.Release(140, 10);
    EXPECT_EQ(r.doc.UndoNestCount(), 0);
    EXPECT_NEAR(text->DocTop(), 10, 1e-3);
    EXPECT_NEAR(text->DocHeight(), 40, 1e-3);
    EXPECT_EQ(text->Points()[1], TFloatPoint(40, 0));
    EXPECT_EQ(text->Points()[0], TFloatPoint(0, 10));
    EXPECT_NEAR(text->GetFontHeight(), fh + 5, 1e-3);
    // One undo brings back the very same rectangle and corners.
    r.doc.Undo();
    EXPECT_NEAR(text->DocTop(), 20, 1e-4);
    EXPECT_NEAR(text->DocHeight(), 30, 1e-4);
    EXPECT_EQ(text->Points()[0], TFloatPoint(0, 0));
    EXPECT_EQ(text->Points()[1], TFloatPoint(40, 0));
    EXPECT_EQ(text->Points()[3], TFloatPoint(40, 30));
    EXPECT_NEAR(text->GetFontHeight(), fh, 1e-4);
    EXPECT_EQ(r.doc.UndoCount(), 0);
    r.doc.Redo();
    EXPECT_EQ(text->Points()[1], TFloatPoint(40, 0));
    EXPECT_NEAR(text->DocTop(), 10, 1e-3);
}

TEST(Viewer, GridSnappingWithAndWithoutAlt) {
    Rig r;
    r.doc.SetSnapToGrid(true);
    r.doc.CurrentPage()->SetGridSize(5);
    TdtpShape* a = r.Add(21.3f, 22.1f, 40, 30);
    r.doc.AddToSelection(a);
    r.Drag(30, 30, 41.2f, 36.9f);
    // The top-left corner lands on the grid.
    EXPECT_NEAR(std::remainder(a->DocLeft(), 5.0f), 0, 1e-3);
    EXPECT_NEAR(std::remainder(a->DocTop(), 5.0f), 0, 1e-3);
    r.doc.Undo();
    // Alt turns snapping off for the drag.
    r.Drag(30, 30, 41.2f, 36.9f, ssAlt);
    EXPECT_NEAR(a->DocLeft(), 21.3f + 11.2f, 2e-2);
    EXPECT_NEAR(a->DocTop(), 22.1f + 6.9f, 2e-2);
    // The page's rule decides halves: to the even multiple.
    const TFloatPoint tie = r.v.AdjustToGrid({7.5f, 12.5f});
    EXPECT_EQ(tie.X, 10.0f);
    EXPECT_EQ(tie.Y, 10.0f);
}

TEST(Viewer, EscClosesEveryKindOfDrag) {
    for (int kind = 0; kind < 4; ++kind) {
        SCOPED_TRACE(kind);
        Rig r;
        TdtpShape* a = r.Add(20, 20, 40, 30);
        r.doc.AddToSelection(a);
        float x = kind == 0 ? 30 : kind == 1 ? 60 : kind == 2 ? 40 : 90;
        float y = kind == 0 ? 30 : kind == 1 ? 50 : kind == 2 ? r.RotationHandle(a).Y : 90;
        r.Press(x, y);
        r.Move(x + 5, y + 7);
        r.Move(x + 10, y + 9);
        EXPECT_NE(r.view.State(), vsNone);
        EXPECT_TRUE(r.v.KeyDown({vkEscape, 0}));
        EXPECT_EQ(r.view.State(), vsNone);
        EXPECT_EQ(r.doc.UndoNestCount(), 0);
        // The shape is back where it was and nothing is left to undo.
        EXPECT_NEAR(a->DocLeft(), 20, 1e-3);
        EXPECT_NEAR(a->DocWidth(), 40, 1e-3);
        EXPECT_NEAR(a->DocAngle(), 0, 1e-3);
        EXPECT_EQ(r.doc.UndoCount(), 0);
        r.Move(x + 20, y + 20);
        r.Release(x + 20, y + 20);
        EXPECT_NEAR(a->DocLeft(), 20, 1e-3);
        EXPECT_EQ(r.doc.UndoNestCount(), 0);
    }
    // Losing the mouse grab closes the group, keeping what was done.
    Rig r;
    TdtpShape* a = r.Add(20, 20, 40, 30);
    r.Press(30, 30);
    r.Move(40, 30);
    r.v.CaptureLost();
    EXPECT_EQ(r.view.State(), vsNone);
    EXPECT_EQ(r.doc.UndoNestCount(), 0);
    EXPECT_NEAR(a->DocLeft(), 30, 1e-3);
}

TEST(Viewer, InsertionByClickAndByDrag) {
    {
        Rig r;
        TdtpShape* inserted = reinterpret_cast<TdtpShape*>(1);
        r.v.OnShapeInsertClosed = [&](TdtpShape* s) { inserted = s; };
        auto s = std::make_unique<TdtpShape>();
        s->SetDocBounds(0, 0, 30, 20);
        TdtpShape* raw = s.get();
        r.v.InsertShapeByClick(std::move(s));
        EXPECT_EQ(r.view.State(), vsBeforeInsert);
        r.Press(50, 60);
        EXPECT_EQ(r.view.State(), vsNone);
        EXPECT_EQ(inserted, raw);
        EXPECT_EQ(r.doc.ShapeCount(), 1);
        EXPECT_NEAR(raw->DocLeft(), 50, 1e-3);
        EXPECT_NEAR(raw->DocTop(), 60, 1e-3);
        EXPECT_NEAR(raw->DocWidth(), 30, 1e-3);
        EXPECT_TRUE(raw->Selected());
        r.Release(50, 60);
        EXPECT_EQ(r.doc.UndoNestCount(), 0);
        r.doc.Undo();
        EXPECT_EQ(r.doc.ShapeCount(), 0);
    }
    {
        Rig r;
        auto s = std::make_unique<TdtpShape>();
        s->SetDocBounds(0, 0, 30, 20);
        TdtpShape* raw = s.get();
        r.v.InsertShapeByDrag(std::move(s));
        r.Press(70, 80);
        EXPECT_EQ(r.view.State(), vsInsert);
        r.Move(40, 60);
        r.Move(30, 50); // dragged up and left: the rectangle is normalised
        EXPECT_FALSE(r.v.InsertOutline().IsEmpty());
        r.Release(30, 50);
        ASSERT_EQ(r.doc.ShapeCount(), 1);
        EXPECT_NEAR(raw->DocLeft(), 30, 0.5);
        EXPECT_NEAR(raw->DocTop(), 50, 0.5);
        EXPECT_NEAR(raw->DocWidth(), 40, 0.5);
        EXPECT_NEAR(raw->DocHeight(), 30, 0.5);
    }
    {
        // Esc while the rectangle is dragged: the shape is freed and the
        // closing event names no shape.
        Rig r;
        TdtpShape* inserted = reinterpret_cast<TdtpShape*>(1);
        r.v.OnShapeInsertClosed = [&](TdtpShape* s) { inserted = s; };
        r.v.InsertShapeByDrag(std::make_unique<TdtpShape>());
        r.Press(70, 80);
        r.Move(90, 90);
        r.v.KeyDown({vkEscape, 0});
        EXPECT_EQ(inserted, nullptr);
        EXPECT_EQ(r.v.InsertShape(), nullptr);
        EXPECT_EQ(r.view.State(), vsNone);
        r.Release(90, 90);
        EXPECT_EQ(r.doc.ShapeCount(), 0);
    }
    {
        // No current page: the insertion is cancelled.
        Rig r;
        bool closed = false;
        r.v.OnShapeInsertClosed = [&](TdtpShape* s) { closed = s == nullptr; };
        r.v.InsertShapeByClick(std::make_unique<TdtpShape>());
        r.doc.SetPageCount(0);
        TdtpMouseEvent e;
        e.X = e.Y = 50;
        e.Shift = ssLeft;
        r.v.MouseDown(e);
        EXPECT_TRUE(closed);
        EXPECT_EQ(r.v.InsertShape(), nullptr);
    }
}

TEST(Viewer, FreehandGoesStraightIntoEditing) {
    Rig r;
    TdtpShape* edited = nullptr;
    r.v.OnShapeEditStart = [&](TdtpShape* s) { edited = s; };
    auto f = std::make_unique<TdtpFreehandShape>();
    TdtpShape* raw = f.get();
    r.v.InsertShapeByClick(std::move(f));
    r.Press(50, 50);
    r.Release(50, 50);
    EXPECT_EQ(r.view.State(), vsEdit);
    EXPECT_EQ(edited, raw);
    // The stroke is recorded wherever it is drawn.
    r.Press(10, 10);
    r.Move(30, 40);
    r.Move(60, 20);
    r.Release(60, 20);
    // Strokes may follow until Enter.
    EXPECT_EQ(r.view.State(), vsEdit);
    r.v.KeyDown({vkReturn, 0});
    EXPECT_EQ(r.view.State(), vsNone);
    EXPECT_EQ(r.doc.UndoNestCount(), 0);
    EXPECT_GT(raw->DocWidth(), 40);
}

TEST(Viewer, DoubleClickEditsAndFreedShapesAreForgotten) {
    Rig r;
    TdtpShape* a = r.Add(20, 20, 40, 30);
    int dbl = 0;
    a->OnDblClick = [&](TdtpShape*) { ++dbl; };
    // On nothing: nothing happens.
    r.v.DoubleClick(r.At(150, 150));
    r.Release(150, 150);
    EXPECT_EQ(dbl, 0);
    // The base shape's Edit runs its handler and closes again.
    r.Press(30, 30);
    r.Release(30, 30);
    r.v.DoubleClick(r.At(30, 30, ssLeft));
    r.Release(30, 30);
    EXPECT_EQ(dbl, 1);
    EXPECT_EQ(r.view.State(), vsNone);
    // The window may take editing over (the crop dialog).
    TdtpShape* taken = nullptr;
    r.v.OnEditShape = [&](TdtpShape* s) {
        taken = s;
        return true;
    };
    r.v.DoubleClick(r.At(30, 30, ssLeft));
    r.Release(30, 30);
    EXPECT_EQ(taken, a);
    EXPECT_EQ(dbl, 1);

    // A shape deleted in the middle of a drag: nothing of it is kept.
    r.doc.ClearSelection();
    r.Press(30, 30);
    r.Move(40, 40);
    EXPECT_EQ(r.view.DraggedShape(), a);
    r.doc.ShapeDelete(0);
    EXPECT_EQ(r.view.DraggedShape(), nullptr);
    EXPECT_EQ(r.view.State(), vsNone);
    r.Move(50, 50);
    r.Release(50, 50);
    EXPECT_EQ(r.doc.UndoNestCount(), 0);
}

TEST(Viewer, HintsWaitAndForgetFreedShapes) {
    Rig r;
    TdtpShape* a = r.Add(20, 20, 40, 30);
    a->SetShowHint(true);
    a->SetHint("A photo");
    r.Move(30, 30, 0);
    EXPECT_EQ(r.v.HintShape(), a);
    EXPECT_FALSE(r.v.HintVisible());
    ASSERT_EQ(r.host.timers.size(), 2u); // the animation tick and the hint
    // The shape goes before the hint shows: the timer finds nothing.
    r.doc.ShapeDelete(0);
    EXPECT_EQ(r.v.HintShape(), nullptr);
    for (auto& [id, fn] : std::map(r.host.timers)) fn();
    EXPECT_FALSE(r.v.HintVisible());

    TdtpShape* b = r.Add(20, 20, 40, 30);
    b->SetShowHint(true);
    b->SetHint("Frame");
    r.Move(30, 30, 0);
    auto timers = r.host.timers;
    for (auto& [id, fn] : timers)
        if (id != 1) fn();
    EXPECT_TRUE(r.v.HintVisible());
    EXPECT_EQ(r.v.HintText(), "Frame");
    r.Move(150, 150, 0);
    EXPECT_FALSE(r.v.HintVisible());
}

TEST(Viewer, HotzoneScrollsWithInjectedClock) {
    Rig r;
    r.view.ZoomBy(3);
    r.doc.SetHotzoneScrolling(hzsAlways);
    uint64_t now = 1000;
    r.v.TickCount = [&] { return now; };
    TdtpMouseEvent e;
    e.X = 790; // in the right zone (7 % of 800 pixels), at 82 % of its depth
    e.Y = 300;
    r.v.MouseMove(e); // arrives fast: no scrolling yet
    EXPECT_FALSE(r.v.HotzoneActive());
    now += 100;
    r.v.MouseMove(e); // resting: the zone starts, slowly (10 ms in the zone)
    EXPECT_TRUE(r.v.HotzoneActive());
    int s1 = r.view.ScrollLeft();
    EXPECT_EQ(s1, 3);
    now += 50;
    r.v.HotzoneTick();
    int s2 = r.view.ScrollLeft();
    EXPECT_EQ(s2 - s1, 9); // 60 ms in the zone
    for (int i = 0; i < 20; ++i) {
        now += 50;
        r.v.HotzoneTick();
    }
    int s3 = r.view.ScrollLeft();
    now += 50;
    r.v.HotzoneTick();
    // Full speed after 0.7 s: round(50 * 0.821² * 2).
    EXPECT_EQ(r.view.ScrollLeft() - s3, 67);
    EXPECT_EQ(r.view.ScrollTop(), 0);
    // Leaving the zone stops it.
    r.v.MouseMove(e);
    TdtpMouseEvent mid;
    mid.X = 400;
    mid.Y = 300;
    r.v.MouseMove(mid);
    now += 50;
    r.v.HotzoneTick();
    EXPECT_FALSE(r.v.HotzoneActive());
    // hzsWhenMouseDown scrolls only while something is dragged.
    r.doc.SetHotzoneScrolling(hzsWhenMouseDown);
    int before = r.view.ScrollLeft();
    r.v.MouseMove(e);
    now += 100;
    r.v.MouseMove(e);
    now += 50;
    r.v.HotzoneTick();
    EXPECT_EQ(r.view.ScrollLeft(), before);
}

TEST(Viewer, KeysMoveDeleteAndCycle) {
    Rig r;
    TdtpShape* a = r.Add(20, 20, 40, 30);
    r.Add(100, 100, 40, 30);
    r.doc.AddToSelection(a);
    EXPECT_TRUE(r.v.KeyDown({vkRight, 0}));
    EXPECT_TRUE(r.v.KeyDown({vkDown, ssShift}));
    EXPECT_NEAR(a->DocLeft(), 21, 1e-4);
    EXPECT_NEAR(a->DocTop(), 30, 1e-4);
    EXPECT_TRUE(r.v.KeyDown({vkTab, 0}));
    EXPECT_TRUE(r.doc.Shapes(1)->Selected());
    EXPECT_FALSE(a->Selected());
    EXPECT_TRUE(r.v.KeyDown({vkDelete, 0}));
    EXPECT_EQ(r.doc.ShapeCount(), 1);
    r.doc.Undo();
    EXPECT_EQ(r.doc.ShapeCount(), 2);
    EXPECT_EQ(r.doc.UndoNestCount(), 0);
    // The wheel: 1, 2, 3 pixels down per notch with three lines.
    r.view.ZoomBy(3);
    EXPECT_EQ(r.v.Wheel(1, false), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(r.view.ScrollTop(), 6);
    EXPECT_EQ(r.v.Wheel(-1, false), (std::vector<int>{-3, -2, -1}));
    EXPECT_EQ(r.view.ScrollTop(), 0);
}

// Random presses, moves, releases, keys, double clicks and deletions: the
// undo group is closed whenever no button is down and nothing is edited,
// and nothing touches a freed shape (the sanitizer build runs it too).
TEST(Viewer, RandomEventsKeepTheUndoGroupClosed) {
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(seed);
        Rig r;
        std::mt19937 rng(seed);
        auto coord = [&] { return float(std::uniform_real_distribution<double>(-20, 230)(rng)); };
        for (int i = 0; i < 6; ++i) r.Add(coord(), coord(), 10 + coord() / 4, 10 + coord() / 4);
        r.doc.SetStepAngle(float(seed % 3 * 15));
        r.doc.SetSnapToGrid(seed % 2 == 0);
        bool down = false;
        for (int step = 0; step < 1500; ++step) {
            int what = int(rng() % 100);
            TShiftState mods = TShiftState((rng() % 4 == 0 ? ssShift : 0) | (rng() % 5 == 0 ? ssCtrl : 0) |
                                           (rng() % 7 == 0 ? ssAlt : 0));
            float x = coord(), y = coord();
            if (what < 15) {
                r.Press(x, y, mods);
                down = true;
            } else if (what < 60) {
                r.Move(x, y, TShiftState(mods | (down ? ssLeft : 0)));
            } else if (what < 75) {
                r.Release(x, y, mods);
                down = false;
            } else if (what < 78) {
                r.v.DoubleClick(r.At(x, y, ssLeft));
                r.Release(x, y);
                down = false;
            } else if (what < 83) {
                static const uint16_t keys[] = {vkEscape, vkLeft, vkDelete, vkTab, vkF2, vkReturn};
                r.v.KeyDown({keys[rng() % 6], mods});
            } else if (what < 86 && r.doc.ShapeCount() > 0) {
                r.doc.ShapeDelete(int(rng() % unsigned(r.doc.ShapeCount())));
            } else if (what < 88) {
                auto s = std::make_unique<TdtpShape>();
                s->SetDocBounds(0, 0, 20, 15);
                if (rng() % 2) r.v.InsertShapeByDrag(std::move(s));
                else r.v.InsertShapeByClick(std::make_unique<TdtpFreehandShape>());
            } else if (what < 90 && r.doc.UndoNestCount() == 0 && r.view.State() != vsDrag) {
                r.doc.Undo();
            } else if (what < 92) {
                r.v.CaptureLost();
                down = false;
            } else if (r.doc.ShapeCount() < 3) {
                r.Add(x, y, 20, 20);
            }
            if (!down && r.view.State() != vsEdit) {
                ASSERT_EQ(r.doc.UndoNestCount(), 0) << "step " << step;
            }
        }
        r.v.KeyDown({vkEscape, 0});
        r.Release(0, 0);
        EXPECT_EQ(r.doc.UndoNestCount(), 0);
    }
}

} // namespace
} // namespace orlenza
