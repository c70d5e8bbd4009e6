#pragma once
// TdtpViewState: the document as one window shows it and the user works on
// it. It holds what belongs to the view rather than to the page model: the
// window (IDocumentHost) and its animation timer, zoom, scroll extent and
// position, the window origin, the viewer mode and interaction state with the
// edited and dragged shapes, and the interaction settings that are not saved
// with the document. It implements the document's IDocumentScreen, so the
// document reaches the window only through it. The document's own settings
// that files keep (screen and render resolution, view style, handle colours,
// step angle, snapping ...) stay on TdtpDocument; the view reads them there.
//
// One view state per window: it attaches itself to the document on creation
// and detaches on destruction (a document outliving it works headless; a view
// state outliving its document does nothing).
#include "core/document.h"
#include "core/document_screen.h"
#include "editing/host.h"

#include <cstdint>
#include <memory>

namespace orlenza {

class TdtpViewer;

enum TdtpViewerModeType : uint8_t { vmBrowse, vmEdit, vmTextSelect, vmZoom, vmSlideshow };
enum TdtpViewerStateType : uint8_t { vsNone, vsDrag, vsSelect, vsBeforeInsert, vsInsert, vsEdit };
enum TMultiSelectMethodType : uint8_t { msmCtrl, msmSimple };
enum TdtpInsertModeType : uint8_t { imBySingleClick, imByRectangle };
enum TdtpHandlePainterType : uint8_t { hpStippleHandle, hpW2K3Handle, hpCustomHandle };

class TdtpViewState : public IDocumentScreen {
public:
    explicit TdtpViewState(TdtpDocument& doc, IDocumentHost* host = nullptr);
    ~TdtpViewState() override;
    TdtpViewState(const TdtpViewState&) = delete;
    TdtpViewState& operator=(const TdtpViewState&) = delete;

    // The document shown; nullptr once it was destroyed.
    TdtpDocument* Document() const { return FDoc; }

    // --- the window ---
    IDocumentHost* Host() const { return FHost; }
    // Attaching a host starts the 50 ms animation tick and zooms to the page width.
    void SetHost(IDocumentHost* host);

    // --- viewer mode and interaction state ---
    TdtpViewerModeType Mode() const { return FMode; }
    // Clears the selection and ends any interaction; vmEdit is refused while
    // the document is read-only.
    void SetMode(TdtpViewerModeType m);
    TdtpViewerStateType State() const { return FState; }
    // Stores the state; the input machine's transitions are TdtpViewer::SetState.
    void SetState(TdtpViewerStateType s) { FState = s; }
    // The input state machine of this view (editing/viewer.h).
    TdtpViewer& Viewer() const { return *FViewer; }
    // Ends editing without telling the shape; returns the shape that was
    // edited (nullptr outside vsEdit).
    TdtpShape* TakeEditedShape();
    // The shape edited in place (state vsEdit).
    TdtpShape* EditedShape() const override { return FState == vsEdit ? FEditedShape : nullptr; }
    void BeginEditing(TdtpShape* shape);
    // Starts in-place editing of shape: editing in progress is closed with
    // acceptance, shape becomes the edited shape and its Edit runs (which
    // closes editing again at once unless the shape edits in place, as a
    // freehand drawing does). Nothing without a shape or document, or while
    // the document is read-only.
    void EditShape(TdtpShape* shape);
    void CloseEditing(bool accept) override;
    TdtpShape* DraggedShape() const { return FDraggedShape; }
    void SetDraggedShape(TdtpShape* s) { FDraggedShape = s; }
    bool Interacting() const override { return FState != vsNone; }

    // --- interaction settings (not saved with the document) ---
    TdtpHandlePainterType HandlePainter() const { return FHandlePainter; }
    void SetHandlePainter(TdtpHandlePainterType v) { FHandlePainter = v; }
    TMultiSelectMethodType MultiSelectMethod() const { return FMultiSelectMethod; }
    void SetMultiSelectMethod(TMultiSelectMethodType v) { FMultiSelectMethod = v; }
    bool AllowKeyInput() const { return FAllowKeyInput; }
    void SetAllowKeyInput(bool v) { FAllowKeyInput = v; }
    bool ScrollWithMouseWheel() const { return FScrollWithMouseWheel; }
    void SetScrollWithMouseWheel(bool v) { FScrollWithMouseWheel = v; }
    int HintPause() const { return FHintPause; }
    int HintShortPause() const { return FHintShortPause; }
    int HintHidePause() const { return FHintHidePause; }
    bool PaintEditBorder() const { return FPaintEditBorder; }
    void SetPaintEditBorder(bool v) { FPaintEditBorder = v; }
    TRulerUnits RulerUnits() const { return FRulerUnits; }
    void SetRulerUnits(TRulerUnits v) { FRulerUnits = v; }

    // --- zoom, scroll, window origin ---
    float ZoomPercent() const { return FZoomPercent; }
    void SetZoomPercent(float v);
    bool AutoWidth() const { return FAutoWidth; }
    void SetAutoWidth(bool v) { FAutoWidth = v; }
    float WindowLeft() const { return FWindowLeft; }
    float WindowTop() const { return FWindowTop; }
    int ScrollLeft() const { return FScrollLeft; }
    int ScrollTop() const { return FScrollTop; }
    int ScrollWidth() const { return FScrollWidth; }
    int ScrollHeight() const { return FScrollHeight; }
    // Moves the view; offsets are clamped to 0 ... extent - client size.
    void SetScrollPosition(int left, int top);
    TPoint ClientSize() const;
    void ZoomBy(double f);
    void ZoomIn();
    void ZoomOut();
    void ZoomPage() override;
    void ZoomWidth() override;
    void UpdateScrollBounds();
    // The window's width changed.
    void ClientResized();
    void Repaint() { InvalidateRect(nullptr); }

    // The screen paint: buffer is sized to clip (client-area pixels) and
    // receives the current page as the view shows it there, the document's
    // control colour where there is no page (TdtpDocument::PaintScreen).
    void PaintScreen(TBitmap32& buffer, const TRect& clip);

    // --- IDocumentScreen ---
    TFloatPoint DocToScreen(TFloatPoint p) const override;
    TFloatPoint ScreenToDoc(TFloatPoint p) const override;
    void InvalidateRect(const TRect* rect) override;
    void SetCursor(int cursor) override;
    void ProcessMessages() override;
    void PostCall(std::function<void()> fn) override;
    std::string ClipboardText() const override;
    void SetClipboardText(const std::string& text) override;
    TModalResult Ask(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons) override;
    bool OpenPictureDialog(std::string& fileName, const std::string& filter) override;
    void ShapeDestroying(TdtpShape* shape) override;
    void CurrentPageChanged() override { UpdateScrollBounds(); }
    void ReadOnlyChanged(bool readOnly) override;
    void DocumentCleared() override;
    void DocumentDestroyed(TdtpDocument& doc) override;

private:
    float ScreenDpm() const { return FDoc ? FDoc->ScreenDpm() : kDefaultDpm; }

    TdtpDocument* FDoc;
    IDocumentHost* FHost = nullptr;
    std::unique_ptr<TdtpViewer> FViewer;
    int FAnimTimer = -1;

    TdtpViewerModeType FMode = vmEdit;
    TdtpViewerStateType FState = vsNone;
    TdtpShape* FEditedShape = nullptr;
    TdtpShape* FDraggedShape = nullptr;

    TdtpHandlePainterType FHandlePainter = hpW2K3Handle;
    TMultiSelectMethodType FMultiSelectMethod = msmSimple;
    bool FAllowKeyInput = true, FScrollWithMouseWheel = true;
    int FHintPause = 500, FHintShortPause = 50, FHintHidePause = 2500;
    bool FPaintEditBorder = true;
    TRulerUnits FRulerUnits = ruMilli;

    float FZoomPercent = 100;
    bool FAutoWidth = true;
    float FWindowLeft = 0, FWindowTop = 0;
    int FScrollLeft = 0, FScrollTop = 0, FScrollWidth = 0, FScrollHeight = 0;
    bool FInUpdateScrollBounds = false;
};

} // namespace orlenza
