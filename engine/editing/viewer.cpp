// TdtpViewer: presses, moves, releases, double clicks, keys and the wheel;
// selection, drags of bodies and handles, copies, insertion, in-place
// editing, hints and the hot zone.
#include "editing/viewer.h"

#include "base/numbers.h"
#include "core/document.h"
#include "core/page.h"
#include "editing/view_state.h"
#include "shapes/bitmap_shape.h"
#include "shapes/freehand_shape.h"
#include "text/line_edit.h"
#include "text/text_base_shape.h"

#include <chrono>
#include <cmath>

namespace orlenza {

namespace {

// A canvas that only measures: the rectangle every overlay covers, so the
// window repaints exactly what changed.
class TBoundsCanvas : public IHandleCanvas {
public:
    // Collects, through Add, the union of every rectangle drawn on this canvas. RefreshOverlays
    // compares it with the previous pass to decide what the window must repaint.
    TRect Bounds;
    int Pen = 1;
    // Each rectangle grows by the current pen width on every side, so a stroke that straddles the
    // edge is covered. With a 3-pixel pen, (10,10,20,20) is recorded as (7,7,23,23).
    void Add(const TRect& r) { Bounds = UnionRect(Bounds, TRect(r.Left - Pen, r.Top - Pen, r.Right + Pen, r.Bottom + Pen)); }
    // Widths below 1 count as 1, so hairline pens still add a one-pixel margin.
    void SetPen(TColor, int width, TPenStyle) override { Pen = std::max(1, width); }
    void SetBrush(TColor, bool) override {}
    void Rectangle(const TRect& r) override { Add(r); }
    void Ellipse(const TRect& r) override { Add(r); }
    void Polyline(const std::vector<TFloatPoint>& pts, bool) override {
        // Each vertex becomes a cell running from its floor to its ceiling plus one; (2.5,4)
        // covers (2,4,4,5). The union of these cells is the vertices' bounding box, which contains
        // every straight segment between them.
        for (const TFloatPoint& p : pts) Add(TRect(FloorInt(p.X), FloorInt(p.Y), CeilInt(p.X) + 1, CeilInt(p.Y) + 1));
    }
    void TextBox(const TRect& r, const std::string&) override { Add(r); }
    TPoint TextBoxSize(const std::string& text, int maxWidth) override {
        // A size estimate with no font: 8 pixels per character plus 8, capped at maxWidth, always
        // 20 high. "Hello" gives min(maxWidth, 48) by 20.
        return {std::min(maxWidth, int(text.size()) * 8 + 8), 20};
    }
};

// Orders the corners so the rectangle has non-negative size whichever way the pointer went,
// rounding each coordinate to whole pixels.
TRect NormalRect(TFloatPoint a, TFloatPoint b) {
    return TRect(RoundInt(std::min(a.X, b.X)), RoundInt(std::min(a.Y, b.Y)), RoundInt(std::max(a.X, b.X)),
                 RoundInt(std::max(a.Y, b.Y)));
}

// nullptr for shapes that are not text shapes; callers use that to choose between the line-editor
// path and the shape's own mouse and key handlers.
TdtpTextBaseShape* AsText(TdtpShape* s) { return dynamic_cast<TdtpTextBaseShape*>(s); }

// Converts the event's window position into the shape's own coordinates, which the text editing
// calls take.
TFloatPoint LocalOf(TdtpShape* s, const TdtpMouseEvent& e) { return s->ScreenToShape({e.X, e.Y}); }

} // namespace

TdtpViewer::TdtpViewer(TdtpViewState& view) : FView(view) {}

TdtpViewer::~TdtpViewer() {
    // The timers' callbacks capture this viewer, so they are stopped before it goes.
    StopHintTimer();
    StopHotzoneTimer();
    // A drag's undo group never outlives the view.
    if (FIsUndoing) CloseUndo();
}

// The view reports nullptr once the document is destroyed, so every handler below checks the
// document before using it.
TdtpDocument* TdtpViewer::Doc() const { return FView.Document(); }
TdtpPage* TdtpViewer::Page() const { return Doc() ? Doc()->CurrentPage() : nullptr; }

uint64_t TdtpViewer::Now() const {
    // The TickCount hook replaces the clock when set; otherwise steady_clock milliseconds are
    // used, which do not go backwards.
    if (TickCount) return TickCount();
    using namespace std::chrono;
    return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void TdtpViewer::SetCursor(int c) {
    // The cursor is remembered here as well as being passed to the view.
    FCursor = c;
    FView.SetCursor(c);
}

void TdtpViewer::Invalidate(const TRect& r) {
    // Empty rectangles are dropped, so neither the window nor OnOverlayChanged hears of an overlay
    // that covers nothing.
    if (r.IsEmpty()) return;
    FView.InvalidateRect(&r);
    if (OnOverlayChanged) OnOverlayChanged(r);
}

TFloatPoint TdtpViewer::ScreenToDoc(TFloatPoint p) const { return FView.ScreenToDoc(p); }

// ---------------------------------------------------------------- painters

TdtpHandlePainter& TdtpViewer::PainterOf(TdtpShape* shape) {
    // Painters are cached by session reference, and a cached one is reused only when both the
    // reference and the shape pointer match. A painter keeps the handle style it was created with.
    int ref = shape->SessionRef();
    for (auto& [r, p] : FPainters)
        if (r == ref && p->Shape() == shape) return *p;
    // An entry with this reference but another shape object is dropped before a fresh painter is
    // made in the view's current handle style.
    std::erase_if(FPainters, [&](auto& e) { return e.first == ref; });
    FPainters.emplace_back(ref, CreateHandlePainter(FView.HandlePainter(), shape));
    return *FPainters.back().second;
}

// ---------------------------------------------------------------- hit testing

THitTestInfo TdtpViewer::GetHitTestInfoAt(TPoint pos, TdtpShape*& shape) {
    // Both outputs and FGrabbed are reset first, so a miss leaves no handle from an earlier press
    // behind.
    shape = nullptr;
    FGrabbed = -1;
    TdtpDocument* d = Doc();
    TdtpPage* page = Page();
    // A read-only document reports no hit at all, so presses on it neither select nor drag.
    if (!d || !page || d->ReadOnly()) return htNone;
    const auto& list = page->ShapeList();
    // Shapes are searched from the end of the list, the topmost, down. This first pass looks only
    // at handles of selected shapes, so a handle wins over any shape body lying above it.
    for (size_t i = list.size(); i-- > 0;) {
        TdtpShape* s = list[i].get();
        if (!s->Selected() || !s->AllowSelect() || !s->Visible()) continue;
        int grabbed = -1;
        TdtpHandlePainter& hp = PainterOf(s);
        THitTestInfo h = hp.HitTestHandles(pos, grabbed);
        if (h != htNone) {
            shape = s;
            FGrabbed = grabbed;
            // FGrabbedPos is the handle's position in the shape's own coordinates at the press.
            // SnapDocPoint and DragStep use it as the grabbed point.
            if (grabbed >= 0) FGrabbedPos = hp.Handle(grabbed).Pos;
            return h;
        }
    }
    for (size_t i = list.size(); i-- > 0;) {
        TdtpShape* s = list[i].get();
        // The body pass also takes unselected shapes, but skips hidden ones and those that may not
        // be selected.
        if (!s->AllowSelect() || !s->Visible()) continue;
        THitTestInfo h = s->GetHitTestInfoAt(pos);
        if (h != htNone) {
            shape = s;
            return h;
        }
    }
    return htNone;
}

// The handles of the selected shapes, topmost first, whatever their
// permissions: double-clicks and insertion look at them before the shapes.
THitTestInfo TdtpViewer::HitTestSelectedHandles(const std::vector<std::unique_ptr<TdtpShape>>& list, TPoint pos,
                                                TdtpShape*& shape) {
    // Unlike GetHitTestInfoAt, this checks neither AllowSelect nor Visible and leaves FGrabbed as
    // it is.
    for (size_t i = list.size(); i-- > 0;) {
        TdtpShape* s = list[i].get();
        if (!s->Selected()) continue;
        int grabbed = -1;
        THitTestInfo h = PainterOf(s).HitTestHandles(pos, grabbed);
        if (h != htNone) {
            shape = s;
            return h;
        }
    }
    return htNone;
}

THitTestInfo TdtpViewer::GetHitTestInfoDblClickAt(TPoint pos, TdtpShape*& shape) {
    shape = nullptr;
    TdtpDocument* d = Doc();
    TdtpPage* page = Page();
    if (!d || !page || d->ReadOnly()) return htNone;
    const auto& list = page->ShapeList();
    // A handle of a selected shape takes precedence over any body under the pointer.
    if (THitTestInfo h = HitTestSelectedHandles(list, pos, shape); h != htNone) return h;
    for (size_t i = list.size(); i-- > 0;) {
        TdtpShape* s = list[i].get();
        // Only AllowSelect filters here; visibility is left to the shape's own double-click test.
        if (!s->AllowSelect()) continue;
        // The shape may name another shape as the one hit through hit. If it clears hit, the shape
        // itself is reported.
        TdtpShape* hit = s;
        THitTestInfo h = s->GetHitTestInfoDblClickAt(pos, hit);
        if (h != htNone) {
            shape = hit ? hit : s;
            return h;
        }
    }
    return htNone;
}

THitTestInfo TdtpViewer::GetHitTestInfoAtNew(TPoint pos, TdtpShape*& shape) {
    shape = nullptr;
    TdtpDocument* d = Doc();
    TdtpPage* page = Page();
    if (!d || !page || d->ReadOnly()) return htNone;
    const auto& list = page->ShapeList();
    if (THitTestInfo h = HitTestSelectedHandles(list, pos, shape); h != htNone) return h;
    for (size_t i = list.size(); i-- > 0;) {
        // Bodies are tested here with no permission or visibility filter.
        THitTestInfo h = list[i]->GetHitTestInfoAt(pos);
        if (h != htNone) {
            shape = list[i].get();
            return h;
        }
    }
    return htNone;
}

TdtpShape* TdtpViewer::ShapeAt(TPoint pos) {
    TdtpPage* page = Page();
    if (!page) return nullptr;
    const auto& list = page->ShapeList();
    for (size_t i = list.size(); i-- > 0;) {
        TdtpShape* s = list[i].get();
        // Only visibility matters here: selection permission and read-only state do not.
        if (s->Visible() && s->GetHitTestInfoAt(pos) != htNone) return s;
    }
    return nullptr;
}

// ---------------------------------------------------------------- snapping

bool TdtpViewer::SnapOn(bool alt) const {
    TdtpDocument* d = Doc();
    if (!d || !Page()) return false;
    // Alt inverts the document setting. With grid or guide snapping on, Alt turns it off; with
    // both off, Alt turns it on.
    return (d->SnapToGrid() || d->SnapToGuides()) != alt;
}

TFloatPoint TdtpViewer::AdjustToGrid(TFloatPoint p) const {
    // When set, the hook takes over completely, even while the document's grid snapping is off.
    if (OnAdjustToGrid) return OnAdjustToGrid(p);
    TdtpDocument* d = Doc();
    TdtpPage* page = Page();
    if (!d || !page || !d->SnapToGrid()) return p;
    // The page's own rule (halves to even, a default page on the document's grid).
    return page->AdjustToGrid(p);
}

TFloatPoint TdtpViewer::SnapDocPoint(TFloatPoint doc, bool initial, bool alt) {
    TdtpPage* page = Page();
    if (!page || !SnapOn(alt)) return doc;
    // Snapping works in page coordinates: the document point goes in, is adjusted there, and is
    // mapped back at the end.
    TFloatPoint p = page->DocToShape(doc);
    TFloatPoint q = AdjustToGrid(p);
    TdtpShape* s = FView.DraggedShape();
    // On the press of a drag, the pointer is not snapped itself. It is offset by the distance
    // between the grabbed reference point and its snapped position, so later grid-snapped
    // increments carry that reference point onto the grid.
    if (initial && s) {
        // Later increments bring this reference point of the grabbed spot
        // onto the grid, not the pointer.
        TFloatRect r = s->ParentRect();
        // For a shape inside another parent, both corners go through document space into page
        // coordinates and are re-ordered, since the mapping may flip them.
        if (s->Parent() != page) {
            TFloatPoint a = page->DocToShape(s->Parent()->ShapeToDoc({r.Left, r.Top}));
            TFloatPoint b = page->DocToShape(s->Parent()->ShapeToDoc({r.Right, r.Bottom}));
            r = {std::min(a.X, b.X), std::min(a.Y, b.Y), std::max(a.X, b.X), std::max(a.Y, b.Y)};
        }
        float mx = (r.Left + r.Right) / 2, my = (r.Top + r.Bottom) / 2;
        TFloatPoint ref{r.Left, r.Top};
        // Body drags and the left-top corner keep the default reference, the top-left corner.
        switch (FHitInfo) {
        case htLeft: ref = {r.Left, my}; break;
        case htLB: ref = {r.Left, r.Bottom}; break;
        case htBottom: ref = {mx, r.Bottom}; break;
        case htRB: ref = {r.Right, r.Bottom}; break;
        case htRight: ref = {r.Right, my}; break;
        case htRT: ref = {r.Right, r.Top}; break;
        case htTop: ref = {mx, r.Top}; break;
        // Without a grabbed handle index, the reference is the nearer end by X: top-left if the
        // pointer is left of the middle, else bottom-right.
        case htPoint:
            // The grabbed point itself lands on the grid.
            if (FGrabbed >= 0) ref = page->DocToShape(s->ShapeToDoc(FGrabbedPos));
            else ref = p.X < mx ? TFloatPoint{r.Left, r.Top} : TFloatPoint{r.Right, r.Bottom};
            break;
        default: break;
        }
        TFloatPoint snapped = AdjustToGrid(ref);
        // Worked case: if the reference point sits at X 12.3 and snaps to 10, q.X grows by 2.3.
        // The press origin then lies off the grid by the same amount as the reference point.
        q = {q.X - (snapped.X - ref.X), q.Y - (snapped.Y - ref.Y)};
    }
    return page->ShapeToDoc(q);
}

// ---------------------------------------------------------------- undo group of a drag

void TdtpViewer::OpenUndo() {
    // A second call while a group is open does nothing. The undo count before opening lets Escape
    // tell whether the drag added an entry.
    if (FIsUndoing || !Doc()) return;
    FUndoCountAtOpen = Doc()->UndoCount();
    Doc()->BeginUndo();
    FIsUndoing = true;
    FIsRegenerate = false;
}

void TdtpViewer::CloseUndo() {
    if (!FIsUndoing) return;
    // The flag is cleared first, so a nested call made while closing returns at once.
    FIsUndoing = false;
    TdtpDocument* d = Doc();
    // A sizing drag put shapes into preview. They drop their caches and leave preview when the
    // group closes.
    if (FIsRegenerate && d) {
        FIsRegenerate = false;
        if (TdtpPage* page = Page())
            for (auto& s : page->ShapeList())
                if (s->Preview()) {
                    s->CacheDrop();
                    s->SetPreview(false);
                }
    }
    // EndUndo runs only while the document still reports an open nesting level.
    if (d && d->UndoNestCount() > 0) d->EndUndo();
}

// ---------------------------------------------------------------- state

void TdtpViewer::SetState(TdtpViewerStateType s) {
    TdtpViewerStateType old = FView.State();
    // Setting the current state again does nothing, so the closing work below never runs twice for
    // one state.
    if (s == old) return;
    HideHint();
    // The old state's cleanup runs before the new state is stored.
    if (old == vsDrag) DoDragClose(false);
    else if (old == vsSelect) {
        FView.SetState(vsNone);
    } else if (old == vsInsert || old == vsBeforeInsert) {
        // Going from vsBeforeInsert to vsInsert keeps the pending shape; any other target cancels
        // the insertion.
        if (s != vsInsert) DoInsertClose(false);
    } else if (old == vsEdit) {
        // Leaving in-place editing always accepts the edit.
        DoEditClose(true);
    }
    FView.SetState(s);
    // Returning to vsNone also closes any undo group a drag opened.
    if (s == vsNone) CloseUndo();
}

void TdtpViewer::DoDragClose(bool /*accept*/) {
    // The shapes followed the pointer as it moved: what was applied stays.
    if (FView.State() == vsDrag) FView.SetState(vsNone);
    FDragBordersDrawn = false;
    FCopyOutlines.clear();
    FCtrlDrag = false;
    CloseUndo();
}

void TdtpViewer::EditShape(TdtpShape* shape) {
    TdtpDocument* d = Doc();
    if (!shape || !d || d->ReadOnly()) return;
    // Editing in progress is accepted first, then any other interaction is ended, before the new
    // shape becomes the edited one.
    if (FView.State() == vsEdit) DoEditClose(true);
    if (FView.State() != vsNone) SetState(vsNone);
    FView.BeginEditing(shape);
    // Edit may close editing again. The start notice fires only if the view is still in vsEdit
    // with a shape carrying the same session reference.
    int ref = shape->SessionRef();
    if (TdtpTextBaseShape* t = AsText(shape)) {
        // Texts edit through their line editor; one that may not be edited closes at once.
        if (!t->BeginEdit()) {
            FView.TakeEditedShape();
            t->DoDblClick();
            return;
        }
    } else {
        shape->Edit();
    }
    if (FView.State() == vsEdit && FView.EditedShape() && FView.EditedShape()->SessionRef() == ref &&
        OnShapeEditStart)
        OnShapeEditStart(FView.EditedShape());
}

TdtpTextBaseShape* TdtpViewer::EditedText() const {
    // nullptr outside editing or when the edited shape is not a text shape.
    return FView.State() == vsEdit ? AsText(FView.EditedShape()) : nullptr;
}

bool TdtpViewer::TextCommand(TdtpTextCommand c) {
    TRefreshGuard refresh(*this);
    TdtpTextBaseShape* t = EditedText();
    // false tells the caller that no text editor took the command.
    if (!t || !t->LineEdit()) return false;
    switch (c) {
    // The clipboard commands reach the line editor as special characters through EditKeyPress.
    case tcCopy: t->EditKeyPress(kCharCopy); break;
    case tcCut: t->EditKeyPress(kCharCut); break;
    case tcPaste: t->EditKeyPress(kCharPaste); break;
    case tcSelectAll: t->EditSelectAll(); break;
    case tcDelete: {
        bool accept = true;
        // Delete may end editing; EditKeyDown sets whether the edit is accepted.
        if (t->EditKeyDown(vkDelete, false, accept)) DoEditClose(accept);
        break;
    }
    }
    return true;
}

void TdtpViewer::DoEditClose(bool accept) {
    // The view leaves editing before the shape hears of it, so a close reached again from inside
    // EditClose finds no edited shape.
    TdtpShape* s = FView.TakeEditedShape();
    if (!s) return;
    if (OnShapeEditClosed) OnShapeEditClosed(s);
    s->EditClose(accept);
}

// ---------------------------------------------------------------- insertion

void TdtpViewer::InsertShapeByClick(std::unique_ptr<TdtpShape> shape) {
    DoInsertStart(std::move(shape), imBySingleClick);
}
void TdtpViewer::InsertShapeByDrag(std::unique_ptr<TdtpShape> shape) {
    DoInsertStart(std::move(shape), imByRectangle);
}

void TdtpViewer::DoInsertStart(std::unique_ptr<TdtpShape> shape, TdtpInsertModeType mode) {
    TdtpDocument* d = Doc();
    if (!d) return;
    d->CheckNotWorking();
    // Editing is accepted, a pending insertion is cancelled and other interactions end, in that
    // order, before a null shape is rejected. A null shape therefore still cancels everything.
    if (FView.State() == vsEdit) DoEditClose(true);
    if (FInsertShape) DoInsertClose(false);
    if (FView.State() != vsNone) SetState(vsNone);
    if (!shape) return;
    FInsertShape = std::move(shape);
    d->ClearSelection();
    // vsBeforeInsert waits for the press. MouseDown turns it into vsInsert for rectangle
    // insertion, or inserts at once for a click.
    FView.SetState(vsBeforeInsert);
    FInsertMode = mode;
    // htRB: the press is the top-left anchor and the bottom-right corner follows the pointer.
    FHitInfo = htRB;
    if (OnShapeInsertStart) OnShapeInsertStart(FInsertShape.get());
}

TRect TdtpViewer::InsertOutline() const {
    // Empty outside vsInsert.
    if (FView.State() != vsInsert || !FInsertShape) return {};
    TFloatPoint a = FView.DocToScreen(FDragPosDoc);
    TFloatPoint b = FView.DocToScreen({FDragPosDoc.X + FDragDeltaDoc.X, FDragPosDoc.Y + FDragDeltaDoc.Y});
    double w = double(b.X) - a.X, h = double(b.Y) - a.Y;
    if (FInsertShape->PreserveAspect()) {
        double W = FInsertShape->DocWidth(), H = FInsertShape->DocHeight();
        if (W > 0 && H > 0) {
            // The larger of the two scales is reduced to the smaller so the shape's proportions
            // hold. For a 40 x 20 shape dragged 100 x 80 pixels, k = min(2.5, 4) = 2.5, giving 100
            // x 50. copysign keeps a drag towards the top-left going that way.
            double k = std::min(std::fabs(w) / W, std::fabs(h) / H);
            w = std::copysign(double(RoundInt(k * W)), w);
            h = std::copysign(double(RoundInt(k * H)), h);
        }
    }
    return NormalRect(a, {float(a.X + w), float(a.Y + h)});
}

void TdtpViewer::DoInsertClose(bool accept) {
    // The outline as it was dragged, before the state leaves vsInsert.
    TRect out = InsertOutline();
    std::unique_ptr<TdtpShape> shape = std::move(FInsertShape);
    if (FView.State() == vsInsert || FView.State() == vsBeforeInsert) FView.SetState(vsNone);
    FHitInfo = htNone;
    TdtpDocument* d = Doc();
    TdtpPage* page = Page();
    if (!shape) return;
    // On a cancel, OnShapeInsertClosed gets nullptr and the document is told the shape is going;
    // the unique_ptr frees it on return.
    if (!accept || !d || !page) {
        // Nothing to insert into, or cancelled: the shape goes.
        if (OnShapeInsertClosed) OnShapeInsertClosed(nullptr);
        if (d) d->ShapeDestroying(shape.get());
        return;
    }
    // The rectangle in page space: the screen outline keeps the aspect of
    // shapes that preserve it.
    bool dragged = FDragDeltaDoc.X != 0 || FDragDeltaDoc.Y != 0;
    TFloatPoint o = page->DocToShape(FDragPosDoc);
    TdtpShape* s = shape.get();
    // The add, its border, regeneration and selection share one undo group, so a single undo
    // removes the inserted shape.
    TUndoGroup group(*d);
    d->ShapeAdd(std::move(shape));
    if (dragged && FInsertMode == imByRectangle && !out.IsEmpty()) {
        // The screen outline, already aspect-corrected, is mapped back into page coordinates.
        TFloatPoint a = page->DocToShape(ScreenToDoc({float(out.Left), float(out.Top)}));
        TFloatPoint b = page->DocToShape(ScreenToDoc({float(out.Right), float(out.Bottom)}));
        s->AcceptInsertBorder({a.X, a.Y, b.X, b.Y});
    } else {
        // Otherwise the shape keeps its own size with its top-left at the press point.
        s->AcceptInsertBorder({o.X, o.Y, o.X + s->DocWidth(), o.Y + s->DocHeight()});
    }
    if (OnShapeInsertClosed) OnShapeInsertClosed(s);
    s->Regenerate();
    d->ClearSelection();
    d->AddToSelection(s);
    group.End();
    // A freehand drawing goes straight into editing so it records from now on.
    if (dynamic_cast<TdtpFreehandShape*>(s)) EditShape(s);
}

// ---------------------------------------------------------------- drags

std::vector<TdtpShape*> TdtpViewer::DragShapes() const {
    // Selected, selectable and visible shapes, in list order; drags, arrow moves and outlines all
    // act on this set.
    std::vector<TdtpShape*> out;
    if (TdtpPage* page = Page())
        for (auto& s : page->ShapeList())
            if (s->Selected() && s->AllowSelect() && s->Visible()) out.push_back(s.get());
    return out;
}

void TdtpViewer::ResetCropAfterEdgeDrag(TdtpShape* s, float oldW, float oldH) {
    // A photo sized by an edge shows its default crop for the new
    // proportions; the corners keep the crop (they keep the proportions).
    auto* crop = dynamic_cast<TdtpCropBitmap*>(s);
    // Applies only to photos that are crop bitmaps with a crop set.
    if (!crop || s->Kind() != skPhoto || crop->IsEmpty()) return;
    // Handles 0, 2, 4 and 6 are treated as the corners here; they keep the crop.
    if (FGrabbed == 0 || FGrabbed == 2 || FGrabbed == 4 || FGrabbed == 6) return;
    // A drag that left the size unchanged keeps the crop.
    if (s->DocWidth() == oldW && s->DocHeight() == oldH) return;
    TRect c = crop->CropRect();
    // A crop rectangle without a positive right and bottom edge is left alone.
    if (c.Right <= 0 || c.Bottom <= 0) return;
    crop->SetCropRectSimple(crop->GetDefaultCropRect());
}

void TdtpViewer::DragStep(bool alt, bool ctrl) {
    TdtpDocument* d = Doc();
    if (!d) return;
    // During a copy drag nothing moves. MouseMove then keeps FDragPosDoc, so the delta keeps
    // growing from the press, and CopyDrag applies it on release.
    if (ctrl && FHitInfo == htShape) {
        // A copy drag: the shapes stay, their outlines show where the copies go.
        FCtrlDrag = true;
        return;
    }
    FCtrlDrag = false;
    if (FHitInfo == htPoint) {
        // A point handle moves that point of the grabbed shape only (a
        // line's end, a projective text's corner).
        TdtpShape* s = FView.DraggedShape();
        if (!s || FGrabbed < 0) return;
        TdtpHandlePainter& hp = PainterOf(s);
        // Handles are rebuilt so the grabbed index refers to the current handle list.
        hp.CreateBlockHandles();
        if (FGrabbed >= hp.HandleCount() || hp.Handle(FGrabbed).HitTest != htPoint) return;
        // The document delta becomes a movement in the shape's coordinates and is added to the
        // handle's current position.
        const TFloatPoint uv = s->DocToShapeMove(FDragDeltaDoc.X, FDragDeltaDoc.Y);
        const TFloatPoint at = hp.Handle(FGrabbed).Pos;
        TShapeUpdateGuard g(*s);
        DragPointHandle(*s, FGrabbed, {at.X + uv.X, at.Y + uv.Y});
        return;
    }
    bool sizing = IsSizingCode(FHitInfo);
    // The first sizing step puts the dragged shape into preview and notes it, so CloseUndo can end
    // preview when the drag is over.
    if (sizing && !FIsRegenerate && FView.DraggedShape()) {
        FView.DraggedShape()->SetPreview(true);
        FIsRegenerate = true;
    }
    for (TdtpShape* s : DragShapes()) {
        TdtpDragInput in;
        in.Delta = FDragDeltaDoc;
        in.Code = FHitInfo;
        in.Alt = alt;
        in.StepAngle = d->StepAngle();
        // Each shape of a selection turns and sizes by its own handles.
        if (s == FView.DraggedShape()) {
            in.Grabbed = FGrabbed;
            in.GrabbedPos = FGrabbedPos;
        } else if (FHitInfo == htRotate || sizing) {
            TdtpHandlePainter& hp = PainterOf(s);
            hp.CreateBlockHandles();
            int i = FGrabbed >= 0 && FGrabbed < hp.HandleCount() && hp.Handle(FGrabbed).HitTest == FHitInfo
                        ? FGrabbed
                        : hp.IndexOf(FHitInfo);
            in.Grabbed = i;
            if (i >= 0) in.GrabbedPos = hp.Handle(i).Pos;
        }
        if (FHitInfo == htRotate) {
            // Steps apply to the angle turned since the press, so slow moves
            // add up instead of each rounding back to the start.
            TdtpDragInput raw = in;
            raw.StepAngle = 0;
            raw.Alt = false;
            // Without steps or Alt, r.A is the pure turn for this increment.
            TdtpDragResult r = CalcDrag(*s, raw);
            auto it = std::find_if(FRotateAccum.begin(), FRotateAccum.end(), [&](auto& e) { return e.Ref == s->SessionRef(); });
            if (it == FRotateAccum.end()) {
                // The start angle is recorded on the first step for each shape. MouseDown clears
                // the accumulators on every press.
                FRotateAccum.push_back({s->SessionRef(), s->DocAngle(), 0});
                it = FRotateAccum.end() - 1;
            }
            it->Turned += r.A;
            double target = it->Start + it->Turned;
            // Steps apply when the document has a step angle and Alt is up, or when it has none
            // and Alt is down; the latter uses 5 degrees. From 10 degrees turned 12.4 with a step
            // of 15: 22.4 / 15 rounds to 1, so the shape stands at 15.
            bool stepOn = (in.StepAngle > 0) != in.Alt;
            if (stepOn) {
                double step = in.StepAngle > 0 ? in.StepAngle : 5.0;
                target = double(RoundInt(target / step)) * step;
            }
            float a = NormalizeAngle(target);
            // The shape is rotated only when the stepped angle differs from its current one.
            if (a != s->DocAngle()) {
                TShapeUpdateGuard g(*s);
                s->DocRotate(a);
            }
            continue;
        }
        // The size before the step lets ResetCropAfterEdgeDrag see whether an edge drag resized
        // the photo.
        float oldW = s->DocWidth(), oldH = s->DocHeight();
        TdtpDragResult r = CalcDrag(*s, in);
        {
            TShapeUpdateGuard g(*s);
            AcceptDragBorder(*s, r);
            if (sizing && s == FView.DraggedShape()) ResetCropAfterEdgeDrag(s, oldW, oldH);
        }
    }
}

void TdtpViewer::CopyDrag() {
    TdtpDocument* d = Doc();
    if (!d || !d->HasSelection()) return;
    // The delta since the press is captured before duplicating. It is then applied as one body
    // move to the shapes DragShapes reports afterwards.
    TFloatPoint delta = FDragDeltaDoc;
    int n = d->DuplicateSelection();
    if (n <= 0) return;
    for (TdtpShape* s : DragShapes()) {
        TdtpDragInput in;
        in.Delta = delta;
        in.Code = htShape;
        AcceptDragBorder(*s, CalcDrag(*s, in));
    }
}

// ---------------------------------------------------------------- the edited shape

void TdtpViewer::EditedMouse(int kind, const TdtpMouseEvent& e) {
    // kind is 0 for down, 1 for move, 2 for up and 3 for a double click.
    TdtpShape* ed = FView.EditedShape();
    if (!ed) return;
    if (TdtpTextBaseShape* t = AsText(ed)) {
        // Text shapes take only the left button, and ignore release. A move extends the selection
        // only while the button is held.
        if (e.Button != mbLeft) return;
        if (kind == 0) t->EditMouseDown(LocalOf(t, e));
        else if (kind == 1 && e.Has(ssLeft) && FLeftDown) t->EditMouseDrag(LocalOf(t, e));
        else if (kind == 3) t->EditSelectAll();
        return;
    }
    switch (kind) {
    case 0: ed->MouseDown(e); break;
    case 1: ed->MouseMove(e); break;
    case 2: ed->MouseUp(e); break;
    default: ed->MouseDblClick(e); break;
    }
}

void TdtpViewer::EditedKey(int kind, const TdtpKeyEvent& e) {
    TdtpShape* ed = FView.EditedShape();
    if (!ed) return;
    if (TdtpTextBaseShape* t = AsText(ed)) {
        // On key down, EditKeyDown returns true to end editing and sets accept. Key press passes
        // only non-zero characters. Text shapes ignore key up.
        if (kind == 0) {
            bool accept = true;
            if (t->EditKeyDown(e.Key, e.Has(ssShift), accept)) DoEditClose(accept);
        } else if (kind == 1 && e.Char) {
            t->EditKeyPress(e.Char);
        }
        return;
    }
    if (kind == 0) ed->KeyDown(e);
    else if (kind == 1) ed->KeyPress(e);
    else ed->KeyUp(e);
}

// ---------------------------------------------------------------- mouse

void TdtpViewer::MouseDown(const TdtpMouseEvent& e) {
    TRefreshGuard refresh(*this);
    TdtpDocument* d = Doc();
    FMouseScreen = TPoint(RoundInt(e.X), RoundInt(e.Y));
    // Other buttons are forwarded to the edited shape and to OnMouseDown with their own flag plus
    // Shift and Ctrl; Alt is dropped. The right button is tracked so hovering stops while it is
    // held.
    if (e.Button != mbLeft) {
        if (e.Button == mbRight) FRightDown = true;
        TShiftState sh = TShiftState((e.Button == mbRight ? ssRight : ssMiddle) | (e.Shift & (ssShift | ssCtrl)));
        if (FView.State() == vsEdit) EditedMouse(0, e);
        if (OnMouseDown) OnMouseDown(e.Button, sh, RoundInt(e.X), RoundInt(e.Y));
        return;
    }
    FLeftDown = true;
    FAltKeyDown = e.Has(ssAlt);
    // OnMouseDown hears every left press, even one with no document or during vsInsert.
    if (OnMouseDown) OnMouseDown(mbLeft, TShiftState(ssLeft | (e.Shift & (ssShift | ssCtrl))), RoundInt(e.X), RoundInt(e.Y));
    if (!d || FView.State() == vsInsert) return;

    // Whatever the last drag left behind is gone now.
    if (FView.State() != vsEdit && FView.State() != vsBeforeInsert && FView.State() != vsNone) SetState(vsNone);
    CloseUndo();
    FDragDeltaDoc = {};
    FCopyOutlines.clear();
    FRotateAccum.clear();
    FPressScreen = FMouseScreen;
    TdtpShape* hit = nullptr;
    // The hit test also sets FGrabbed and FGrabbedPos for the drag.
    FHitInfo = GetHitTestInfoAt(FMouseScreen, hit);
    FView.SetDraggedShape(hit);
    FDragOriginMarker = true;
    // The initial snap aligns the grabbed reference point rather than the pointer.
    FDragPosDoc = SnapDocPoint(ScreenToDoc({e.X, e.Y}), true, FAltKeyDown);
    FDragOriginMarker = false;
    // The press point is kept for Shift's axis lock in MouseMove.
    FPressDoc = FDragPosDoc;

    // The press goes to the edited shape first. Editing continues if the press hit that shape, or
    // for freehand drawings; otherwise the edit is accepted and the press goes on as an ordinary
    // one.
    if (FView.State() == vsEdit) {
        TdtpShape* ed = FView.EditedShape();
        EditedMouse(0, e);
        // A freehand drawing records wherever the pointer is pressed.
        if (FView.State() == vsEdit && (hit == ed || dynamic_cast<TdtpFreehandShape*>(ed))) return;
        if (FView.State() == vsEdit) DoEditClose(true);
    }
    if (FView.State() == vsBeforeInsert) {
        FHitInfo = htRB;
        // The insertion anchor is the raw pointer position, not snapped.
        FDragPosDoc = ScreenToDoc({e.X, e.Y});
        if (FInsertMode == imByRectangle) {
            FView.SetState(vsInsert);
            SetCursor(FInsertShape ? FInsertShape->InsertCursor() : crCross);
        } else {
            DoInsertClose(true);
        }
        return;
    }
    // Only edit mode selects and drags.
    if (FView.Mode() != vmEdit) return;
    bool ctrl = e.Has(ssCtrl), shift = e.Has(ssShift);
    // With the Ctrl method and Ctrl held, a press always starts a rubber band.
    if (!ctrl || FView.MultiSelectMethod() == msmSimple) {
        TdtpShape* s = FView.DraggedShape();
        if (s) {
            OpenUndo();
            // Shift adds to the selection. Pressing the body of an already selected shape keeps
            // the whole selection so it can be dragged together; any other press selects just this
            // shape.
            if (shift) {
                d->AddToSelection(s);
            } else if (!(FHitInfo == htShape && s->Selected())) {
                TUpdateGuard g(*d);
                d->ClearSelection();
                d->SetFocusedShape(s);
                d->AddToSelection(s);
            }
        }
        if (s && FHitInfo == htShape) SetCursor(crDefault);
        else if (s && IsSizingCode(FHitInfo)) SetCursor(SizingCursor(FHitInfo, s->DocAngle()));
        else if (s && FHitInfo == htRotate) SetCursor(crRotate);
        else if (s && FHitInfo == htPoint) SetCursor(crSizeAll);
        else if (!s) {
            // On empty space, the simple method starts a rubber band while the Ctrl method just
            // clears the selection.
            if (FView.MultiSelectMethod() == msmSimple) FView.SetState(vsSelect);
            else d->ClearSelection();
            d->SetFocusedShape(nullptr);
            SetCursor(crDefault);
        }
    } else {
        FView.SetState(vsSelect);
    }
}

void TdtpViewer::MouseMove(const TdtpMouseEvent& e) {
    TRefreshGuard refresh(*this);
    TdtpDocument* d = Doc();
    FMouseScreen = TPoint(RoundInt(e.X), RoundInt(e.Y));
    if (!d) return;
    // Movement checks the hot zone only while it is inactive; once active, its timer drives it.
    if (d->HotzoneScrolling() != hzsNoScroll && !FHotzoneActive) HotzoneEvaluate(FMouseScreen);
    TdtpViewerStateType st = FView.State();
    if (st == vsEdit) {
        EditedMouse(1, e);
        return;
    }
    bool left = FLeftDown && e.Has(ssLeft);
    // The left button is no longer down although no release arrived, so one is made up before
    // handling the move.
    if (FLeftDown && !e.Has(ssLeft)) {
        // The release happened where the window could not see it.
        TdtpMouseEvent up = e;
        up.Button = mbLeft;
        MouseUp(up);
        st = FView.State();
    }
    if (st == vsBeforeInsert) {
        if (!left && FInsertShape) SetCursor(FInsertShape->InsertCursor());
        return;
    }
    bool alt = e.Has(ssAlt);
    bool shift = e.Has(ssShift), ctrl = e.Has(ssCtrl);
    TFloatPoint p = ScreenToDoc({e.X, e.Y});
    // Snapping applies to body, sizing and point drags. Rotation, rubber bands and insertion
    // outlines follow the pointer unsnapped.
    bool snapDrag = left && (FHitInfo == htShape || IsSizingCode(FHitInfo) || FHitInfo == htPoint) && st != vsInsert &&
                    st != vsSelect;
    if (snapDrag) p = SnapDocPoint(p, false, alt);
    // Shift keeps a body drag on the dominant axis of the whole move since the press.
    if (left && shift && FHitInfo == htShape && st != vsInsert && st != vsSelect) {
        // The smaller axis of the move since the press is dropped. A move of (5, -12) becomes (0,
        // -12); a tie keeps X.
        float tx = p.X - FPressDoc.X, ty = p.Y - FPressDoc.Y;
        if (std::fabs(tx) < std::fabs(ty)) tx = 0;
        else ty = 0;
        p = {FPressDoc.X + tx, FPressDoc.Y + ty};
    }
    // The delta is measured from FDragPosDoc, which DragStep's caller rebases after every applied
    // step. It is therefore incremental, except during copy drags where it grows from the press.
    TFloatPoint delta{p.X - FDragPosDoc.X, p.Y - FDragPosDoc.Y};
    bool changed = !(delta == FDragDeltaDoc);
    FDragDeltaDoc = delta;

    if (st == vsInsert) {
        SetCursor(FInsertShape ? FInsertShape->InsertCursor() : crCross);
        return;
    }
    if (left) {
        if (st == vsSelect) {
            SetCursor(crDefault);
            return;
        }
        if (st == vsNone) {
            double dpm = d->ScreenDpm();
            double mx = delta.X * dpm, my = delta.Y * dpm;
            // The delta is scaled by ScreenDpm. Its squared length must exceed 3, just over 1.7
            // units, before a drag starts, so small jitters after a click move nothing.
            if (mx * mx + my * my <= 3 || FHitInfo == htNone) return;
            TdtpShape* s = FView.DraggedShape();
            if (!s) return;
            if (FHitInfo != htShape) d->SetFocusedShape(s);
            // A single shape in the selection that may not move cancels the whole body drag for
            // this press by clearing FHitInfo.
            if (FHitInfo == htShape)
                for (TdtpShape* x : DragShapes())
                    if (!x->AllowMove()) {
                        FHitInfo = htNone;
                        return;
                    }
            // changed is forced so the first step applies at once.
            FView.SetState(vsDrag);
            FDragBordersDrawn = true;
            st = vsDrag;
            changed = true;
        }
        if (st == vsDrag) {
            if (FHitInfo == htShape) {
                TPoint c = FView.ClientSize();
                // Leaving the client area during a body drag hands the shapes to
                // OnStartExternalDrag, when set. The local drag is closed first and the press
                // forgotten.
                if (c.X > 0 && c.Y > 0 && (e.X < 0 || e.Y < 0 || e.X >= c.X || e.Y >= c.Y) && OnStartExternalDrag) {
                    // Out of the window: the shapes may be dropped elsewhere.
                    DoDragClose(false);
                    FHitInfo = htNone;
                    FLeftDown = false;
                    OnStartExternalDrag();
                    return;
                }
                SetCursor(ctrl ? crDragCopy : crSizeAll);
            }
            if (!changed) return;
            DragStep(alt, ctrl);
            // Non-copy drags rebase the next delta on the point just applied.
            if (!FCtrlDrag) {
                FDragPosDoc = p;
                FDragDeltaDoc = {};
            }
            return;
        }
        return;
    }
    // Hovering.
    FView.SetDraggedShape(nullptr);
    // While the right button is held, hovering neither changes the cursor nor hints.
    if (FRightDown && e.Has(ssRight)) return;
    TdtpShape* s = nullptr;
    THitTestInfo h = GetHitTestInfoAt(FMouseScreen, s);
    if (h == htShape) SetCursor(crHandPoint);
    else if (IsSizingCode(h) && s) SetCursor(SizingCursor(h, s->DocAngle()));
    else if (h == htRotate) SetCursor(crRotate);
    else if (h == htPoint) SetCursor(crSizeAll);
    else SetCursor(crDefault);
    if (h == htShape && s) {
        // A hint is scheduled only on entering a different shape, so moves over the same shape do
        // not restart its timer.
        if (s != FHintShape) ScheduleHint(s);
    } else if (FHintShape || FHintVisible) {
        HideHint();
    }
}

void TdtpViewer::MouseUp(const TdtpMouseEvent& e) {
    TRefreshGuard refresh(*this);
    TdtpDocument* d = Doc();
    FMouseScreen = TPoint(RoundInt(e.X), RoundInt(e.Y));
    if (e.Button != mbLeft) {
        if (e.Button == mbRight) FRightDown = false;
        if (FView.State() == vsEdit) EditedMouse(2, e);
        TShiftState sh = TShiftState((e.Button == mbRight ? ssRight : ssMiddle) | (e.Shift & (ssShift | ssCtrl)));
        if (OnMouseUp) OnMouseUp(e.Button, sh, RoundInt(e.X), RoundInt(e.Y));
        return;
    }
    bool wasDown = FLeftDown;
    FLeftDown = false;
    // The release that follows a double click only tidies up; the double click already did its
    // work.
    if (FWasDoubleClicking) {
        FWasDoubleClicking = false;
        if (FView.State() == vsDrag) DoDragClose(false);
        CloseUndo();
        return;
    }
    if (!d) return;
    switch (FView.State()) {
    case vsEdit:
        EditedMouse(2, e);
        break;
    case vsInsert:
        // A click without a drag inserts the shape at its own size.
        DoInsertClose(true);
        break;
    // A band without width or height, such as a click on empty space, just clears the selection.
    case vsSelect: {
        TRect band = RubberBand();
        FView.SetState(vsNone);
        TUpdateGuard g(*d);
        d->ClearSelection();
        if (band.Width() > 0 && band.Height() > 0) {
            TFloatPoint a = ScreenToDoc({float(band.Left), float(band.Top)});
            TFloatPoint b = ScreenToDoc({float(band.Right), float(band.Bottom)});
            d->SelectByRect({a.X, a.Y, b.X, b.Y});
        }
        break;
    }
    case vsDrag:
        // Copies are made only if Ctrl is still held at release and the drag was a copy drag.
        if (FHitInfo == htShape && e.Has(ssCtrl) && FCtrlDrag) {
            CopyDrag();
        }
        FHitInfo = htNone;
        FView.SetDraggedShape(nullptr);
        FView.SetState(vsNone);
        FDragBordersDrawn = false;
        FCopyOutlines.clear();
        FCtrlDrag = false;
        // The focused shape is reported changed once, at the end of the drag.
        if (TdtpShape* f = d->FocusedShape()) d->ShapeChanged(f);
        break;
    default:
        break;
    }
    FGrabbed = -1;
    // OnMouseUp hears only releases whose press was seen.
    if (wasDown && OnMouseUp)
        OnMouseUp(mbLeft, TShiftState(ssLeft | (e.Shift & (ssShift | ssCtrl))), RoundInt(e.X), RoundInt(e.Y));
    CloseUndo();
}

void TdtpViewer::DoubleClick(const TdtpMouseEvent& e) {
    TRefreshGuard refresh(*this);
    TdtpDocument* d = Doc();
    // Marks the following release, which MouseUp then treats as mere cleanup.
    FWasDoubleClicking = true;
    FLeftDown = true;
    if (!d) return;
    if (FView.State() == vsEdit) {
        EditedMouse(3, e);
        return;
    }
    // Any interaction except a pending insertion ends before the double click is handled.
    if (FView.State() != vsNone && FView.State() != vsBeforeInsert) SetState(vsNone);
    CloseUndo();
    TdtpShape* s = nullptr;
    GetHitTestInfoDblClickAt(TPoint(RoundInt(e.X), RoundInt(e.Y)), s);
    if (!s) return;
    // Shapes that may not be edited, or a read-only document, get the plain double-click.
    if (d->ReadOnly() || !s->AllowEdit()) {
        s->DoDblClick();
        return;
    }
    // OnEditShape returning true means the caller handled the edit itself.
    if (OnEditShape && OnEditShape(s)) return;
    EditShape(s);
}

// After the window loses the mouse, the pressed flags are cleared. A drag keeps what it applied,
// and a rubber band is dropped without selecting.
void TdtpViewer::CaptureLost() {
    TRefreshGuard refresh(*this);
    FHitInfo = htNone;
    FLeftDown = false;
    FRightDown = false;
    TdtpViewerStateType st = FView.State();
    if (st == vsDrag) DoDragClose(false);
    else if (st == vsSelect) FView.SetState(vsNone);
    CloseUndo();
}

// ---------------------------------------------------------------- keys and wheel

void TdtpViewer::MoveSelection(float dx, float dy) {
    TdtpDocument* d = Doc();
    if (!d) return;
    std::vector<TdtpShape*> shapes = DragShapes();
    if (shapes.empty()) return;
    // One undo group covers the whole arrow move.
    TUndoGroup g(*d);
    for (TdtpShape* s : shapes) {
        TdtpDragInput in;
        in.Delta = {dx, dy};
        in.Code = htShape;
        AcceptDragBorder(*s, CalcDrag(*s, in));
    }
}

void TdtpViewer::CycleSelection(bool back) {
    TdtpDocument* d = Doc();
    TdtpPage* page = Page();
    if (!d || !page) return;
    std::vector<TdtpShape*> cands;
    for (auto& s : page->ShapeList())
        if (s->Visible() && s->AllowSelect()) cands.push_back(s.get());
    if (cands.empty()) return;
    int cur = -1;
    TdtpShape* f = d->FocusedShape();
    // The current index is the last candidate that is the focused shape or, when none is focused,
    // the last selected one.
    for (size_t i = 0; i < cands.size(); ++i)
        if (cands[i] == f || (!f && cands[i]->Selected())) cur = int(i);
    int n = int(cands.size());
    // With four candidates, forward from index 3 wraps to 0 and back from 0 goes to 3. Without a
    // current shape, forward starts at 0 and back at the last.
    int next = cur < 0 ? (back ? n - 1 : 0) : ((cur + (back ? n - 1 : 1)) % n);
    TUpdateGuard g(*d);
    d->ClearSelection();
    d->AddToSelection(cands[size_t(next)]);
}

bool TdtpViewer::KeyDown(const TdtpKeyEvent& e) {
    TRefreshGuard refresh(*this);
    TdtpDocument* d = Doc();
    if (!d) return false;
    // During editing, every key goes to the edited shape and counts as handled.
    if (FView.State() == vsEdit) {
        EditedKey(0, e);
        return true;
    }
    // With key input off, only Escape is heeded, and only to cancel an insertion.
    if (!FView.AllowKeyInput()) {
        if (e.Key == vkEscape && (FView.State() == vsBeforeInsert || FView.State() == vsInsert)) {
            SetState(vsNone);
            return true;
        }
        return false;
    }
    bool ctrl = e.Has(ssCtrl);
    switch (e.Key) {
    case vkEscape: {
        // Esc takes a drag back: the shapes return to where they were.
        bool dragging = FView.State() == vsDrag && FIsUndoing;
        int before = FUndoCountAtOpen;
        SetState(vsNone);
        CloseUndo();
        // The rest of this press moves nothing.
        FHitInfo = htNone;
        FView.SetDraggedShape(nullptr);
        // The drag is undone only if its group added an entry and no undo group is still open.
        if (dragging && d->UndoCount() > before && d->UndoNestCount() == 0) d->Undo();
        SetCursor(crDefault);
        return true;
    }
    case vkLeft: case vkUp: case vkRight: case vkDown: {
        // Arrows are swallowed during any interaction, or when some dragged shape may not move.
        if (FView.State() != vsNone) return true;
        for (TdtpShape* s : DragShapes())
            if (!s->AllowMove()) return true;
        // When set, OnKeyDown takes over arrow movement.
        if (OnKeyDown) return OnKeyDown(e);
        // Steps are 10 with Shift, 0.1 with Ctrl and 1 otherwise; Shift wins over Ctrl.
        float step = e.Has(ssShift) ? 10.0f : ctrl ? 0.1f : 1.0f;
        float dx = e.Key == vkLeft ? -step : e.Key == vkRight ? step : 0;
        float dy = e.Key == vkUp ? -step : e.Key == vkDown ? step : 0;
        MoveSelection(dx, dy);
        return true;
    }
    case vkDelete:
        // Delete is left to the caller during an interaction or with nothing selected.
        if (FView.State() != vsNone || !d->HasSelection()) return false;
        {
            TUndoGroup g(*d);
            d->DeleteSelectedShapes();
        }
        return true;
    case vkTab:
        if (FView.State() != vsNone) return true;
        CycleSelection(e.Has(ssShift));
        return true;
    case vkF2:
        // F2 edits the first selected shape unless OnEditShape handles it.
        if (TdtpShape* s = d->Selection(0)) {
            if (!(OnEditShape && OnEditShape(s))) EditShape(s);
        }
        return true;
    // 116 is the key code of F5, which regenerates the current page.
    case 116: // F5
        if (TdtpPage* p = Page()) p->Regenerate();
        return true;
    default: break;
    }
    // Clipboard shortcuts are checked after the switch and only without an interaction.
    if (ctrl && FView.State() == vsNone) {
        switch (e.Key) {
        case 'C': d->Copy(); return true;
        case 'V': d->Paste(); return true;
        case 'X': d->Cut(); return true;
        default: break;
        }
    }
    return false;
}

void TdtpViewer::KeyPress(const TdtpKeyEvent& e) {
    if (FView.State() == vsEdit) EditedKey(1, e);
}

void TdtpViewer::KeyUp(const TdtpKeyEvent& e) {
    if (FView.State() == vsEdit) EditedKey(2, e);
}

std::vector<int> TdtpViewer::Wheel(int notches, bool shift) {
    std::vector<int> steps;
    // Each notch scrolls at least one line, and at most 100 notches are taken. Forward steps grow
    // line by line, backward ones shrink: 3 lines of 10 pixels give 10, 20, 30 for one notch
    // forward and -30, -20, -10 back, 60 pixels either way.
    int n = std::max(1, WheelScrollLines);
    int count = std::min(std::abs(notches), 100);
    for (int k = 0; k < count; ++k)
        for (int i = 1; i <= n; ++i) steps.push_back(notches > 0 ? i * WheelLinePixels : -(n - i + 1) * WheelLinePixels);
    for (int s : steps) {
        // Each step is applied on top of the last, through SetScrollPosition's clamping. Shift
        // scrolls sideways.
        if (shift) FView.SetScrollPosition(FView.ScrollLeft() + s, FView.ScrollTop());
        else FView.SetScrollPosition(FView.ScrollLeft(), FView.ScrollTop() + s);
    }
    return steps;
}

// ---------------------------------------------------------------- hints

void TdtpViewer::StopHintTimer() {
    // The id is cleared even without a host, so no stale id is stopped later.
    if (FHintTimer >= 0 && FView.Host()) FView.Host()->StopTimer(FHintTimer);
    FHintTimer = -1;
}

void TdtpViewer::HideHint() {
    StopHintTimer();
    FHintShape = nullptr;
    if (FHintVisible) {
        FHintVisible = false;
        FHintText.clear();
    }
}

void TdtpViewer::ScheduleHint(TdtpShape* s) {
    // Read before HideHint clears it: a hint already showing makes the next one appear after the
    // short pause.
    bool showing = FHintVisible;
    HideHint();
    // No hint for shapes that do not show one, for an empty hint text, or without a host.
    if (!s || !s->ShowHint() || s->Hint().empty() || !FView.Host()) return;
    FHintShape = s;
    int delay = showing ? FView.HintShortPause() : FView.HintPause();
    FHintTimer = FView.Host()->StartTimer(delay, [this] {
        StopHintTimer();
        // The timer holds no shape: a shape freed meanwhile cleared FHintShape.
        if (!FHintShape) return;
        FHintVisible = true;
        FHintText = FHintShape->Hint();
        // The hint appears 24 pixels below the pointer.
        FHintPos = {FMouseScreen.X, FMouseScreen.Y + 24};
        RefreshOverlays();
        if (FView.Host())
            FHintTimer = FView.Host()->StartTimer(FView.HintHidePause(), [this] {
                StopHintTimer();
                FHintVisible = false;
                FHintText.clear();
                RefreshOverlays();
            });
    });
}

// ---------------------------------------------------------------- hot zone

void TdtpViewer::StartHotzoneTimer() {
    // At most one hot zone timer runs, ticking every 50 ms.
    if (FHotzoneTimer >= 0 || !FView.Host()) return;
    FHotzoneTimer = FView.Host()->StartTimer(50, [this] { HotzoneTick(); });
}

void TdtpViewer::StopHotzoneTimer() {
    if (FHotzoneTimer >= 0 && FView.Host()) FView.Host()->StopTimer(FHotzoneTimer);
    FHotzoneTimer = -1;
}

void TdtpViewer::HotzoneTick() {
    if (!FHotzoneActive) {
        StopHotzoneTimer();
        return;
    }
    HotzoneEvaluate(FMouseScreen);
}

void TdtpViewer::HotzoneEvaluate(TPoint pos) {
    TdtpDocument* d = Doc();
    TdtpViewerStateType st = FView.State();
    if (!d || d->HotzoneScrolling() == hzsNoScroll || st == vsInsert || st == vsEdit) {
        FHotzoneActive = false;
        StopHotzoneTimer();
        return;
    }
    uint64_t now = Now();
    // Elapsed time is clamped to 1 ... 200 ms. A clock that went back counts as 1 ms, which also
    // keeps the division below from being by zero.
    uint64_t raw = now >= FHotzoneLastTick ? now - FHotzoneLastTick : 0;
    double dt = double(std::clamp<uint64_t>(raw, 1, 200));
    FHotzoneLastTick = now;
    double mx = double(pos.X) - FHotzoneOldPos.X, my = double(pos.Y) - FHotzoneOldPos.Y;
    // Pointer speed in pixels per second. A fast move, above 30, does not start scrolling, so
    // passing through the edge on the way out does not scroll.
    double speed = std::sqrt(mx * mx + my * my) / dt * 1000;
    FHotzoneOldPos = pos;
    if (!FHotzoneActive && speed > 30) return;
    TPoint c = FView.ClientSize();
    TRect r = HotzoneRect ? HotzoneRect() : TRect(0, 0, c.X, c.Y);
    double w = r.Width(), h = r.Height();
    double x = double(pos.X) - r.Left, y = double(pos.Y) - r.Top;
    bool inside = w > 0 && h > 0 && x >= 0 && y >= 0 && x < w && y < h;
    // The zone is 7% of each edge. At a width of 1000 it is 70 pixels, and x = 35 gives dx = 35 /
    // 70 - 1 = -0.5.
    double zx = 0.07 * w, zy = 0.07 * h;
    double dx = 0, dy = 0;
    bool zone = false;
    if (inside) {
        if (x < zx) { dx = x / zx - 1; zone = true; }
        else if (x > w - zx) { dx = 1 - (w - x) / zx; zone = true; }
        if (y < zy) { dy = y / zy - 1; zone = true; }
        else if (y > h - zy) { dy = 1 - (h - y) / zy; zone = true; }
    }
    if (!zone) {
        FHotzoneActive = false;
        StopHotzoneTimer();
        return;
    }
    if (!FHotzoneActive) {
        FHotzoneActive = true;
        // Duration starts at 10 ms and grows with every tick's elapsed time.
        FHotzoneDuration = 10;
        StartHotzoneTimer();
    } else {
        FHotzoneDuration += uint64_t(dt);
    }
    // The speed limit grows with time in the zone and reaches 1 after 700 ms.
    double limit = double(FHotzoneDuration) / 700;
    // Squaring keeps the sign and eases the edge, so -0.5 becomes -0.25 before the limit caps it.
    auto shape = [&](double v) { return std::clamp(v * std::fabs(v), -limit, limit); };
    dx = shape(dx);
    dy = shape(dy);
    // Pixels per tick: with 50 ms elapsed and dx at -0.25, sx = -25.
    int sx = RoundInt(dt * dx * 2), sy = RoundInt(dt * dy * 2);
    bool outlines = FLeftDown && (st == vsDrag || st == vsSelect);
    // Without a left-button drag or rubber band, scrolling happens only in the always mode.
    if (!outlines && d->HotzoneScrolling() != hzsAlways) return;
    if (sx == 0 && sy == 0) return;
    FView.SetScrollPosition(FView.ScrollLeft() + sx, FView.ScrollTop() + sy);
    // A made-up move with the held modifiers lets the drag follow the scrolled document.
    if (outlines && st == vsDrag) {
        // The document moved under the pointer: the drag follows it.
        TdtpMouseEvent m;
        m.X = float(pos.X);
        m.Y = float(pos.Y);
        m.Shift = ssLeft | (FAltKeyDown ? ssAlt : 0);
        m.Shift |= FCtrlDrag ? ssCtrl : 0;
        MouseMove(m);
    }
}

// ---------------------------------------------------------------- overlays

TRect TdtpViewer::RubberBand() const {
    if (FView.State() != vsSelect) return {};
    TFloatPoint a = FView.DocToScreen(FDragPosDoc);
    TFloatPoint b = FView.DocToScreen({FDragPosDoc.X + FDragDeltaDoc.X, FDragPosDoc.Y + FDragDeltaDoc.Y});
    return NormalRect(a, b);
}

void TdtpViewer::PaintDragOutlines(IHandleCanvas& canvas) {
    // Outlines are drawn only during copy drags; ordinary drags move the shapes themselves.
    if (FView.State() != vsDrag || !FCtrlDrag) return;
    for (TdtpShape* s : DragShapes()) {
        TdtpDragInput in;
        in.Delta = FDragDeltaDoc;
        in.Code = htShape;
        TdtpDragResult r = CalcDrag(*s, in);
        TdtpHandlePainter& hp = PainterOf(s);
        hp.CreateBlockHandles();
        TdtpTransform t;
        t.SetMatrix(r.Trans);
        // Each handle's drag position is its position moved by the body drag's matrix.
        for (int i = 0; i < hp.HandleCount(); ++i) hp.Handle(i).Drag = t.XFormP(hp.Handle(i).Pos);
        hp.PaintDragBorder(canvas);
    }
}

void TdtpViewer::PaintOverlays(IHandleCanvas& canvas) {
    TdtpDocument* d = Doc();
    if (!d || !Page()) return;
    // Selection borders show only in edit and text-select modes.
    if (FView.Mode() == vmEdit || FView.Mode() == vmTextSelect)
        for (TdtpShape* s : DragShapes()) PainterOf(s).PaintSelectionBorder(canvas);
    PaintDragOutlines(canvas);
    TRect band = FView.State() == vsSelect ? RubberBand() : InsertOutline();
    // The band is drawn twice, solid white under dotted handle-edge colour, so it shows on any
    // background.
    if (!band.IsEmpty() || (FView.State() == vsInsert && FInsertShape)) {
        canvas.SetBrush(0, true);
        canvas.SetPen(0xFFFFFF, 1, IHandleCanvas::psSolid);
        canvas.Rectangle(band);
        canvas.SetPen(d->HandleEdgeColor(), 1, IHandleCanvas::psDot);
        canvas.Rectangle(band);
    }
    if (FHintVisible && !FHintText.empty()) {
        TPoint c = FView.ClientSize();
        // The hint wraps at half the client width, but never below 40 pixels.
        TPoint sz = canvas.TextBoxSize(FHintText, std::max(40, c.X / 2));
        canvas.SetPen(0, 1, IHandleCanvas::psSolid);
        canvas.SetBrush(0xE0FFFF, false);
        canvas.TextBox(TRect(FHintPos.X, FHintPos.Y, FHintPos.X + sz.X, FHintPos.Y + sz.Y), FHintText);
    }
}

void TdtpViewer::RefreshOverlays() {
    // Only the transient overlays: a shape's own changes and selection
    // changes repaint its area with the handles already.
    TBoundsCanvas b;
    TdtpDocument* d = Doc();
    if (d && Page()) {
        // The overlays are measured by painting them on the bounds canvas.
        PaintDragOutlines(b);
        TRect band = FView.State() == vsSelect ? RubberBand() : InsertOutline();
        if (!band.IsEmpty()) b.Add(band);
        if (FHintVisible && !FHintText.empty()) {
            TPoint c = FView.ClientSize();
            TPoint sz = b.TextBoxSize(FHintText, std::max(40, c.X / 2));
            // The hint's measured size is only an estimate, so its area is widened by 200 pixels
            // and heightened by 8.
            b.Add(TRect(FHintPos.X, FHintPos.Y, FHintPos.X + sz.X + 200, FHintPos.Y + sz.Y + 8));
        }
    }
    // Unchanged bounds cause no repaint.
    if (b.Bounds == FLastOverlay) return;
    // The union covers both where the overlays were and where they are now.
    Invalidate(UnionRect(FLastOverlay, b.Bounds));
    FLastOverlay = b.Bounds;
}

// ---------------------------------------------------------------- the document's notices

void TdtpViewer::ShapeDestroying(TdtpShape* shape) {
    if (!shape) return;
    // A destroyed dragged shape ends the drag and forgets the grabbed handle.
    if (FView.DraggedShape() == shape) {
        FView.SetDraggedShape(nullptr);
        if (FView.State() == vsDrag) DoDragClose(false);
        FHitInfo = htNone;
        FGrabbed = -1;
    }
    if (FHintShape == shape) HideHint();
    // Painters and rotation accumulators of the shape are dropped, matched by pointer and by
    // session reference; the shape is still readable at this notice.
    std::erase_if(FPainters, [&](auto& e) { return e.second->Shape() == shape; });
    std::erase_if(FRotateAccum, [&](auto& e) { return e.Ref == shape->SessionRef(); });
    // The view leaves editing without EditClose being called on the shape.
    if (FView.EditedShape() == shape) FView.TakeEditedShape();
}

void TdtpViewer::DocumentCleared() {
    // Drags and rubber bands end; editing and insertion states are left as they are.
    if (FView.State() == vsDrag || FView.State() == vsSelect) FView.SetState(vsNone);
    CloseUndo();
    // A pending insertion shape is freed here without any insert notice.
    FInsertShape.reset();
    FPainters.clear();
    FRotateAccum.clear();
    HideHint();
    FHitInfo = htNone;
    FGrabbed = -1;
}

} // namespace orlenza
