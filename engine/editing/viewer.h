#pragma once
// TdtpViewer: the input state machine of a document view. The window hands
// it plain mouse, wheel and key events (core/input_event.h); it hit-tests
// shapes and handles, selects (single, Shift toggling, rubber band), moves,
// sizes and rotates the selection (Ctrl-drag copies), inserts new shapes by
// click or by dragging a rectangle, hands every event to a shape edited in
// place, scrolls in the hot zone near the window's edges, and shows hints.
// What it draws over the page (handles, outlines, rubber band, insert
// rectangle, hint) goes through PaintOverlays onto the window's own canvas,
// so the page image is never rendered again for an overlay.
//
// Every drag is one undo step: its undo group opens at the press on a shape
// and always closes, on release, on Esc, when the window loses the mouse or
// the focus, and when a platform drag takes over. Every reference to a shape
// (edited, inserted, dragged, focused, hint, grabbed handle) is dropped when
// that shape goes away. Positions are client pixels of the view.
#include "core/input_event.h"
#include "core/shape.h"
#include "editing/handles.h"
#include "editing/view_state.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orlenza {

class TdtpDocument;
class TdtpPage;
class TdtpViewState;
class TdtpTextBaseShape;

// Clipboard and selection commands of the window (Ctrl+C and the Edit
// menu) that belong to a text while it is edited in place.
enum TdtpTextCommand : uint8_t { tcCopy, tcCut, tcPaste, tcSelectAll, tcDelete };

class TdtpViewer {
public:
    explicit TdtpViewer(TdtpViewState& view);
    ~TdtpViewer();
    TdtpViewer(const TdtpViewer&) = delete;
    TdtpViewer& operator=(const TdtpViewer&) = delete;

    // --- input from the window ---
    void MouseDown(const TdtpMouseEvent& e);
    void MouseMove(const TdtpMouseEvent& e);
    void MouseUp(const TdtpMouseEvent& e);
    void DoubleClick(const TdtpMouseEvent& e);
    // True when the key was used (the window then claims it).
    bool KeyDown(const TdtpKeyEvent& e);
    void KeyPress(const TdtpKeyEvent& e);
    void KeyUp(const TdtpKeyEvent& e);
    // Wheel notches (positive = towards the user, scrolls down); Shift
    // scrolls across. Returns the scroll steps taken (pixels).
    std::vector<int> Wheel(int notches, bool shift);
    // The window lost the mouse grab or the focus: an open drag closes.
    void CaptureLost();

    // --- insertion ---
    // The shape waits for a click (its own size) or a dragged rectangle.
    void InsertShapeByClick(std::unique_ptr<TdtpShape> shape);
    void InsertShapeByDrag(std::unique_ptr<TdtpShape> shape);
    TdtpShape* InsertShape() const { return FInsertShape.get(); }
    void CancelInsert() { DoInsertClose(false); }

    // --- closing ---
    void DoDragClose(bool accept);
    void DoEditClose(bool accept);
    // Leaves the present interaction for state s (vsNone ends everything).
    void SetState(TdtpViewerStateType s);
    // Starts editing a shape in place (double click, F2).
    void EditShape(TdtpShape* shape);
    // The text edited in place (nullptr when none is, or the edited shape
    // is no text).
    TdtpTextBaseShape* EditedText() const;
    // Runs the command on the text edited in place; false when no text is
    // edited (the command is then the shapes' own).
    bool TextCommand(TdtpTextCommand c);

    // --- hit testing (screen pixels) ---
    // Handles of selected shapes first, then bodies, from the top down.
    THitTestInfo GetHitTestInfoAt(TPoint pos, TdtpShape*& shape);
    THitTestInfo GetHitTestInfoAtNew(TPoint pos, TdtpShape*& shape);
    THitTestInfo GetHitTestInfoDblClickAt(TPoint pos, TdtpShape*& shape);
    // The topmost shape under a client point (for drops); nullptr for none.
    TdtpShape* ShapeAt(TPoint pos);

    // --- overlays ---
    // Draws the selection handles, drag outlines, rubber band, insert
    // rectangle and hint.
    void PaintOverlays(IHandleCanvas& canvas);
    // The handle painter of a shape (made on first use, by the document's
    // painter setting).
    TdtpHandlePainter& PainterOf(TdtpShape* shape);
    THitTestInfo HitTestSelectedHandles(const std::vector<std::unique_ptr<TdtpShape>>& list, TPoint pos,
                                        TdtpShape*& shape);

    // --- state seen by tests and the window ---
    int Cursor() const { return FCursor; }
    THitTestInfo HitInfo() const { return FHitInfo; }
    int GrabbedHandle() const { return FGrabbed; }
    TFloatPoint DragDelta() const { return FDragDeltaDoc; }
    bool DragUndoOpen() const { return FIsUndoing; }
    TdtpShape* HintShape() const { return FHintShape; }
    bool HintVisible() const { return FHintVisible; }
    std::string HintText() const { return FHintText; }
    bool LeftDown() const { return FLeftDown; }
    TRect RubberBand() const;   // screen rectangle of the band (empty outside vsSelect)
    TRect InsertOutline() const; // screen rectangle of the insert outline

    // --- settings ---
    TdtpInsertModeType InsertMode() const { return FInsertMode; }
    // Wheel lines per notch (the system's setting) and pixels per line step.
    int WheelScrollLines = 3;
    int WheelLinePixels = 1;

    // --- snapping ---
    // Snaps a page-space point of a drag. The default rounds to the page's
    // grid when snapping to the grid is on; guides plug in here.
    std::function<TFloatPoint(TFloatPoint pagePos)> OnAdjustToGrid;
    TFloatPoint AdjustToGrid(TFloatPoint pagePos) const;
    // Whether a drag step snaps (Alt inverts the setting).
    bool SnapOn(bool alt) const;

    // --- the hot zone ---
    // Milliseconds of a steady clock (tests inject their own).
    std::function<uint64_t()> TickCount;
    // The 50 ms timer's work (tests call it).
    void HotzoneTick();
    bool HotzoneActive() const { return FHotzoneActive; }
    // The parent's client rectangle in client pixels (defaults to the client area).
    std::function<TRect()> HotzoneRect;

    // --- events ---
    std::function<void(TMouseButton, TShiftState, int, int)> OnMouseDown, OnMouseUp;
    std::function<void(TdtpShape*)> OnShapeInsertStart, OnShapeInsertClosed;
    std::function<void(TdtpShape*)> OnShapeEditStart, OnShapeEditClosed;
    // Arrow keys the viewer passes on (every selected shape may move); when
    // unset the viewer moves the selection itself.
    std::function<bool(const TdtpKeyEvent&)> OnKeyDown;
    // A body drag left the window: a platform drag of the selection begins.
    std::function<void()> OnStartExternalDrag;
    // The overlays changed somewhere (the window repaints that rectangle).
    std::function<void(const TRect&)> OnOverlayChanged;

    // Editing a shape starts (double click, F2): true when the window did the
    // editing itself (the crop dialog of a photo), so no in-place edit opens.
    std::function<bool(TdtpShape*)> OnEditShape;

    // Repaints what the transient overlays (band, outlines, hint) covered
    // and cover now.
    void RefreshOverlays();

    // The view state follows the document: a shape is about to be freed.
    void ShapeDestroying(TdtpShape* shape);
    void DocumentCleared();

private:
    TdtpDocument* Doc() const;
    TdtpPage* Page() const;
    void SetCursor(int c);
    void Invalidate(const TRect& r);
    void InvalidateSelection();
    TFloatPoint ScreenToDoc(TFloatPoint p) const;
    TFloatPoint SnapDocPoint(TFloatPoint doc, bool initial, bool alt);
    void OpenUndo();
    void CloseUndo();
    void DragStep(bool alt, bool ctrl);
    void CopyDrag();
    void DoInsertStart(std::unique_ptr<TdtpShape> shape, TdtpInsertModeType mode);
    void DoInsertClose(bool accept);
    TRect OutlineBounds() const;
    std::vector<TdtpShape*> DragShapes() const;
    void PaintDragOutlines(IHandleCanvas& canvas);
    void ScheduleHint(TdtpShape* s);
    void HideHint();
    void StopHintTimer();
    void HotzoneEvaluate(TPoint pos);
    void StartHotzoneTimer();
    void StopHotzoneTimer();
    uint64_t Now() const;
    // Events for the edited shape (kind: 0 press, 1 move, 2 release, 3
    // double click; keys 0 down, 1 typed, 2 up); texts go to their line editor.
    void EditedMouse(int kind, const TdtpMouseEvent& e);
    void EditedKey(int kind, const TdtpKeyEvent& e);
    void MoveSelection(float dx, float dy);
    void CycleSelection(bool back);
    void ResetCropAfterEdgeDrag(TdtpShape* s, float oldW, float oldH);

    struct TRefreshGuard {
        explicit TRefreshGuard(TdtpViewer& v) : V(v) {}
        ~TRefreshGuard() { V.RefreshOverlays(); }
        TdtpViewer& V;
    };
    struct TRotateAccum {
        int Ref = 0;
        double Start = 0, Turned = 0;
    };

    TdtpViewState& FView;
    std::vector<TRotateAccum> FRotateAccum;
    THitTestInfo FHitInfo = htNone;
    int FGrabbed = -1;
    TFloatPoint FGrabbedPos;
    TFloatPoint FDragPosDoc, FDragDeltaDoc, FPressDoc;
    bool FDragOriginMarker = false;
    bool FDragBordersDrawn = false;
    bool FAltKeyDown = false;
    bool FWasDoubleClicking = false;
    bool FIsUndoing = false;
    int FUndoCountAtOpen = 0;
    bool FIsRegenerate = false;
    bool FLeftDown = false, FRightDown = false;
    bool FCtrlDrag = false;
    TPoint FPressScreen, FMouseScreen;
    TRect FLastOverlay;
    int FCursor = crDefault;

    std::unique_ptr<TdtpShape> FInsertShape;
    TdtpInsertModeType FInsertMode = imBySingleClick;

    std::vector<std::pair<int, std::unique_ptr<TdtpHandlePainter>>> FPainters; // by session ref
    std::vector<std::pair<TdtpShape*, TdtpDragResult>> FCopyOutlines;

    TdtpShape* FHintShape = nullptr;
    int FHintTimer = -1;
    bool FHintVisible = false;
    std::string FHintText;
    TPoint FHintPos;

    int FHotzoneTimer = -1;
    bool FHotzoneActive = false;
    uint64_t FHotzoneLastTick = 0;
    uint64_t FHotzoneDuration = 0;
    TPoint FHotzoneOldPos;
};

} // namespace orlenza
