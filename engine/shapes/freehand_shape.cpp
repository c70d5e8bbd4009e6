#include "shapes/freehand_shape.h"

#include "core/document.h"

#include <algorithm>
#include <cmath>

namespace orlenza {

TdtpFreehandShape::TdtpFreehandShape() {
    FStorePoints = true;
    FIsClosed = false;
    FUseFill = false;
    ClearPolygon();
    FinishCreate();
}

TFloatPoint TdtpFreehandShape::EventPosition(const TdtpMouseEvent& e) const { return ScreenToShape({e.X, e.Y}); }

void TdtpFreehandShape::Edit() {
    // Editing stays open: the strokes come from the mouse.
    FEditing = true;
    FRecording = false;
    FEditPoints = Points();
    FEditBounds = {FDocLeft, FDocTop, FDocWidth, FDocHeight};
    FEditClosed = FIsClosed;
    FBegunByEdit = IsEmpty();
}

void TdtpFreehandShape::RecordPoint(TFloatPoint p) {
    Add(p);
    TFloatRect r = PointsBounds();
    if (r.Width() > 0 && r.Height() > 0 && (r.Left != 0 || r.Top != 0 || r.Width() != FDocWidth ||
                                           r.Height() != FDocHeight)) {
        // The rectangle follows the points; the points keep their place on
        // the page. Undo records the whole edit when it ends.
        MovePoints(-r.Left, -r.Top);
        FLastPos = TFloatPoint(FLastPos.X - r.Left, FLastPos.Y - r.Top);
        TFloatPoint origin = ShapeToParent({r.Left, r.Top});
        DisableUndo();
        FAdjusting = true;
        try {
            SetDocBounds(origin.X, origin.Y, r.Width(), r.Height());
        } catch (...) {
            FAdjusting = false;
            EnableUndo();
            throw;
        }
        FAdjusting = false;
        EnableUndo();
    }
    FMustUpdate = true;
    if (MustCache()) Refresh();
    else Invalidate();
}

void TdtpFreehandShape::NewLine() {
    ArrayOfArrayOfFPoint& lines = MutablePoints();
    if (!lines.empty() && lines.back().size() < 2) lines.back().clear();
    else lines.emplace_back();
}

void TdtpFreehandShape::MouseDown(const TdtpMouseEvent& e) {
    if (e.Button == mbRight) {
        EndEditing(true);
        return;
    }
    FRecording = true;
    FLastPos = EventPosition(e);
    NewLine();
    RecordPoint(FLastPos);
}

void TdtpFreehandShape::MouseMove(const TdtpMouseEvent& e) {
    if (!FRecording) return;
    TFloatPoint p = EventPosition(e);
    double dx = double(p.X) - FLastPos.X, dy = double(p.Y) - FLastPos.Y;
    if (dx * dx + dy * dy <= 0.25) return;
    FLastPos = p;
    RecordPoint(p);
}

void TdtpFreehandShape::MouseUp(const TdtpMouseEvent& e) {
    if (!FRecording) return;
    TFloatPoint p = EventPosition(e);
    if (!(p == FLastPos)) {
        FLastPos = p;
        RecordPoint(p);
    }
    FRecording = false;
    if (!FDocument) return;
    if (FAutoRestart) NewLine();
    else EndEditing(true);
}

void TdtpFreehandShape::KeyDown(const TdtpKeyEvent& e) {
    switch (e.Key) {
    case vkEscape:
    case vkCancel:
        EndEditing(false);
        break;
    case vkSpace:
        // Closed with the rest of the edit: one undo step (EditClose).
        FIsClosed = true;
        FDrawPolygon.Closed = true;
        FMustUpdate = true;
        Refresh();
        EndEditing(true);
        break;
    case vkTab:
    case vkReturn:
    case vkExecute:
    case vkF2:
        EndEditing(true);
        break;
    default:
        break;
    }
}

void TdtpFreehandShape::EndEditing(bool accept) {
    if (FDocument && FDocument->EditedShape() == this) FDocument->CloseEditing(accept);
    else EditClose(accept);
}

void TdtpFreehandShape::EditClose(bool accept) {
    FRecording = false;
    const bool editing = FEditing;
    FEditing = false;
    if (!editing) {
        // Closed without having been opened here (a document closing every
        // edit): nothing was recorded.
        return;
    }
    if (!accept && !FBegunByEdit && FDocument) {
        // Esc on an earlier drawing: the strokes of this edit go, the drawing stays.
        Invalidate();
        MutablePoints() = FEditPoints;
        FIsClosed = FDrawPolygon.Closed = FEditClosed;
        DisableUndo();
        FAdjusting = true;
        SetDocBounds(FEditBounds.Left, FEditBounds.Top, FEditBounds.Width, FEditBounds.Height);
        FAdjusting = false;
        EnableUndo();
        FEditPoints.clear();
        Refresh();
        return;
    }
    if ((accept && !IsEmpty()) || !FDocument) {
        ArrayOfArrayOfFPoint& lines = MutablePoints();
        while (lines.size() > 1 && lines.back().size() <= 1) lines.pop_back();
        FMustUpdate = true;
        // A kept edit of an earlier drawing is one undo step; a drawing begun
        // by the edit is undone with its insertion.
        if (FDocument && !FBegunByEdit) {
            std::string before = DrawingToUndoText(FEditBounds.Left, FEditBounds.Top, FEditBounds.Width,
                                                   FEditBounds.Height, FEditPoints);
            if (before != DrawingUndoText() || FIsClosed != FEditClosed) {
                TUndoGroup undo(*FDocument);
                if (FIsClosed != FEditClosed) UndoAddBoolean(cmdSetProp, "IsClosed", FEditClosed);
                UndoAddString(cmdSetProp, "Drawing", before);
                undo.End();
            }
        }
        FEditPoints.clear();
        Refresh();
        Changed();
        return;
    }
    // Cancelled, or kept without a single point: the drawing begun by this
    // edit goes. Nothing of this object may be used after the removal.
    FEditPoints.clear();
    TdtpDocument* doc = FDocument;
    TdtpShape* parent = FParent;
    if (doc && doc->CurrentPage() && doc->CurrentPage()->ShapeIndexOf(this) >= 0) doc->ShapeRemove(this);
    else if (parent) parent->ShapeRemove(this);
}

const TShapePropertyTable& TdtpFreehandShape::Properties() {
    using P = TShapeProperty;
    using S = TdtpFreehandShape;
    static const TShapePropertyTable table(&TdtpPolygonShape::Properties(), {
        P::Bool<&S::FAutoRestart>("AutoRestart", false),
    });
    return table;
}

void RegisterFreehandShapeClasses() { RegisterShapeClass("TdtpFreehandShape", &MakeShape<TdtpFreehandShape>); }

} // namespace orlenza
