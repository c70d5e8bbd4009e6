// TdtpViewState: the window and its timer, viewer modes, zoom, scroll extent
// and position, the window origin, the screen <-> document conversions and
// the screen paint.
#include "editing/view_state.h"

#include "base/numbers.h"
#include "core/page.h"
#include "editing/viewer.h"

#include <algorithm>
#include <cmath>

namespace orlenza {

// Registers itself as the document's screen. With a host, SetHost starts the animation timer and
// fits the zoom to the page width; without one, neither happens.
TdtpViewState::TdtpViewState(TdtpDocument& doc, IDocumentHost* host)
    : FDoc(&doc), FViewer(std::make_unique<TdtpViewer>(*this)) {
    doc.SetScreen(this);
    if (host) SetHost(host);
}

TdtpViewState::~TdtpViewState() {
    // The viewer is released first, while the document and host are still in place. The timer is
    // stopped so its callback, which captures this, cannot run later. The document is unlinked
    // only if it still points here.
    FViewer.reset();
    if (FHost && FAnimTimer >= 0) FHost->StopTimer(FAnimTimer);
    if (FDoc && FDoc->Screen() == this) FDoc->SetScreen(nullptr);
}

void TdtpViewState::DocumentDestroyed(TdtpDocument& doc) {
    // A notice for another document is ignored. Afterwards FDoc is null, so every FDoc-guarded
    // member becomes a no-op.
    if (FDoc != &doc) return;
    FViewer->DocumentCleared();
    FDoc = nullptr;
    FEditedShape = FDraggedShape = nullptr;
    FState = vsNone;
}

void TdtpViewState::SetHost(IDocumentHost* host) {
    // The old host's timer is stopped before the swap. The new host gets a 50 ms timer that ticks
    // the document's animation while one exists. A null host leaves FAnimTimer at -1.
    if (FHost && FAnimTimer >= 0) FHost->StopTimer(FAnimTimer);
    FAnimTimer = -1;
    FHost = host;
    if (FHost) {
        FAnimTimer = FHost->StartTimer(50, [this] {
            if (FDoc) FDoc->AnimationTick();
        });
        ZoomWidth();
    }
}

// ---------------------------------------------------------------- modes

void TdtpViewState::SetMode(TdtpViewerModeType m) {
    // Edit mode is refused for a read-only document. Any other change clears the selection and
    // closes editing without accepting it.
    if (m == vmEdit && FDoc && FDoc->ReadOnly()) return;
    if (FDoc) FDoc->ClearSelection();
    CloseEditing(false);
    FViewer->SetState(vsNone);
    FState = vsNone;
    FMode = m;
}

void TdtpViewState::BeginEditing(TdtpShape* shape) {
    if (!shape) return;
    FEditedShape = shape;
    FState = vsEdit;
}

void TdtpViewState::EditShape(TdtpShape* shape) { FViewer->EditShape(shape); }

void TdtpViewState::CloseEditing(bool accept) { FViewer->DoEditClose(accept); }

// Hands the edited shape over once; a second call returns null because the state is already
// vsNone.
TdtpShape* TdtpViewState::TakeEditedShape() {
    if (FState != vsEdit) return nullptr;
    TdtpShape* s = FEditedShape;
    FState = vsNone;
    FEditedShape = nullptr;
    return s;
}

void TdtpViewState::ReadOnlyChanged(bool readOnly) {
    // Only the switch to read-only matters: editing is dropped and edit mode falls back to browse.
    if (!readOnly) return;
    CloseEditing(false);
    FViewer->SetState(vsNone);
    FState = vsNone;
    if (FMode == vmEdit) FMode = vmBrowse;
}

void TdtpViewState::ShapeDestroying(TdtpShape* shape) {
    // Every pointer to the dying shape is cleared, in the viewer and here, so none dangles.
    FViewer->ShapeDestroying(shape);
    if (FDraggedShape == shape) FDraggedShape = nullptr;
    if (FEditedShape == shape) {
        FEditedShape = nullptr;
        FState = vsNone;
    }
}

void TdtpViewState::DocumentCleared() {
    FViewer->DocumentCleared();
    FEditedShape = FDraggedShape = nullptr;
    FState = vsNone;
}

// ---------------------------------------------------------------- the window's services

void TdtpViewState::InvalidateRect(const TRect* rect) {
    // These forward to the host. Headless, they do nothing, Ask answers mrNone and
    // OpenPictureDialog answers false.
    if (FHost) FHost->InvalidateRect(rect);
}
void TdtpViewState::SetCursor(int cursor) {
    if (FHost) FHost->SetCursor(cursor);
}
void TdtpViewState::ProcessMessages() {
    if (FHost) FHost->ProcessMessages();
}
void TdtpViewState::PostCall(std::function<void()> fn) {
    if (FHost) FHost->PostCall(std::move(fn));
}
std::string TdtpViewState::ClipboardText() const { return FHost ? FHost->ClipboardText() : std::string(); }
void TdtpViewState::SetClipboardText(const std::string& text) {
    if (FHost) FHost->SetClipboardText(text);
}
TModalResult TdtpViewState::Ask(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons) {
    return FHost ? FHost->Ask(text, type, buttons) : mrNone;
}
bool TdtpViewState::OpenPictureDialog(std::string& fileName, const std::string& filter) {
    return FHost && FHost->OpenPictureDialog(fileName, filter);
}

// ---------------------------------------------------------------- coordinates

TPoint TdtpViewState::ClientSize() const { return FHost ? FHost->ClientSize() : TPoint(0, 0); }

TFloatPoint TdtpViewState::DocToScreen(TFloatPoint p) const {
    double dpm = ScreenDpm();
    // Millimetres relative to the window origin, times pixels per mm. Example: dpm 4 and
    // FWindowLeft 10 map x = 12.5 to 10 pixels.
    return {float((double(p.X) - FWindowLeft) * dpm), float((double(p.Y) - FWindowTop) * dpm)};
}

TFloatPoint TdtpViewState::ScreenToDoc(TFloatPoint p) const {
    double dpm = ScreenDpm();
    // A non-positive density would divide by zero, so the window origin is returned instead.
    if (!(dpm > 0)) return {FWindowLeft, FWindowTop};
    return {float(double(p.X) / dpm + FWindowLeft), float(double(p.Y) / dpm + FWindowTop)};
}

// ---------------------------------------------------------------- scroll and zoom

void TdtpViewState::SetScrollPosition(int left, int top) {
    if (!FDoc) return;
    TPoint client = ClientSize();
    // Example: extent 1000 and client 800 allow left from 0 to 200. An extent smaller than the
    // client pins it to 0.
    left = std::clamp(left, 0, std::max(0, FScrollWidth - client.X));
    top = std::clamp(top, 0, std::max(0, FScrollHeight - client.Y));
    double dpm = ScreenDpm();
    // Nothing changed means no notification and no repaint.
    if (left == FScrollLeft && top == FScrollTop && FWindowLeft == float(left / dpm) && FWindowTop == float(top / dpm))
        return;
    FScrollLeft = left;
    FScrollTop = top;
    FWindowLeft = float(left / dpm);
    FWindowTop = float(top / dpm);
    if (FHost) FHost->ScrollStateChanged();
    if (TdtpPage* p = FDoc->CurrentPage()) FDoc->InvalidateShape(p);
    Repaint();
    if (FDoc->OnUpdateScrollPosition) FDoc->OnUpdateScrollPosition();
}

void TdtpViewState::UpdateScrollBounds() {
    // The flag stops re-entry while the page is being placed. The document must exist.
    if (FInUpdateScrollBounds || !FDoc) return;
    FInUpdateScrollBounds = true;
    TdtpPage* p = FDoc->CurrentPage();
    double dpm = ScreenDpm();
    bool printLayout = FDoc->ViewStyle() == vsPrintLayout;
    if (p && dpm > 0) {
        FDoc->PlaceCurrentPage();
        TFloatRect r = p->ParentRect(true);
        if (printLayout) {
            // The page and a 10-pixel border around it.
            double w = double(r.Right) - r.Left, h = double(r.Bottom) - r.Top;
            // Example: a 210 mm page at dpm 4 gives 840 + 20 = 860 pixels.
            FScrollWidth = RoundInt(w * dpm + 20);
            FScrollHeight = RoundInt(h * dpm + 20);
        } else {
            FScrollWidth = RoundInt(double(r.Right) * dpm);
            FScrollHeight = RoundInt(double(r.Bottom) * dpm);
        }
    } else {
        FScrollWidth = FScrollHeight = 0;
    }
    FInUpdateScrollBounds = false;
    // Re-apply the position: it may lie outside the new extent.
    int left = FScrollLeft, top = FScrollTop;
    // Setting both to -1 defeats SetScrollPosition's early return, so the clamp and repaint always
    // run. Print layout always returns to the origin.
    FScrollLeft = FScrollTop = -1;
    SetScrollPosition(printLayout ? 0 : left, printLayout ? 0 : top);
    if (FHost) FHost->ScrollStateChanged();
}

void TdtpViewState::ZoomBy(double f) {
    // f must be positive and finite. The extent is scaled by f instead of being recomputed from
    // the page.
    if (!FDoc || !(f > 0) || !std::isfinite(f)) return;
    double newDpm = double(ScreenDpm()) * f;
    if (!(newDpm > 0) || !std::isfinite(newDpm)) return;
    TPoint client = ClientSize();
    int left = FScrollLeft, top = FScrollTop;
    bool atOrigin = left == 0 && top == 0;
    FDoc->SetScreenDpm(float(newDpm));
    FScrollWidth = RoundInt(FScrollWidth * f);
    FScrollHeight = RoundInt(FScrollHeight * f);
    if (!atOrigin) {
        // The centre of the window stays put.
        left = RoundInt(f * (client.X / 2.0 + left) - client.X / 2.0);
        top = RoundInt(f * (client.Y / 2.0 + top) - client.Y / 2.0);
    }
    FScrollLeft = FScrollTop = -1;
    SetScrollPosition(left, top);
    Repaint();
}

void TdtpViewState::ZoomIn() {
    // The limit is checked before the step, so 390 still grows once, to 429.
    if (FZoomPercent >= 400) return;
    FZoomPercent = FZoomPercent * 1.1f;
    ZoomBy(1.1);
}

void TdtpViewState::ZoomOut() {
    if (FZoomPercent <= 25) return;
    FZoomPercent = FZoomPercent / 1.1f;
    ZoomBy(1 / 1.1);
}

void TdtpViewState::ZoomPage() {
    TdtpPage* p = FDoc ? FDoc->CurrentPage() : nullptr;
    if (!p) return;
    int border = FDoc->ViewStyle() == vsPrintLayout ? 23 : 1;
    // Fitting can add or remove scroll bars and change the client size, so the fit runs twice. dpm
    // is the smaller of the height and width fits, leaving a border of 23 pixels in print layout
    // and 1 otherwise.
    for (int pass = 0; pass < 2; ++pass) {
        TPoint c = ClientSize();
        double w = p->PageWidth(), h = p->PageHeight();
        if (!(w > 0) || !(h > 0)) break;
        double dpm = std::min((c.Y - border) / h, (c.X - border) / w);
        if (dpm > 0 && std::isfinite(dpm)) FDoc->SetScreenDpm(float(dpm));
        UpdateScrollBounds();
    }
    TPoint c = ClientSize();
    // The percent then reports the page width in pixels against the usable client width.
    if (p->PageWidth() > 0 && c.X - border > 0)
        FZoomPercent = float(p->PageWidth() * ScreenDpm() / double(c.X - border) * 100);
}

void TdtpViewState::ZoomWidth() {
    TdtpPage* p = FDoc ? FDoc->CurrentPage() : nullptr;
    FZoomPercent = 100;
    if (!p) return;
    for (int pass = 0; pass < 2; ++pass) {
        TPoint c = ClientSize();
        double dpm;
        // Print layout fits the page plus its curbs with 22 spare pixels; the other style fits the
        // bare page width with 2.
        if (FDoc->ViewStyle() == vsPrintLayout)
            dpm = (c.X - 22) / (double(p->PageWidth()) + p->CurbLeft() + p->CurbRight());
        else
            dpm = (c.X - 2) / double(p->PageWidth());
        if (dpm > 0 && std::isfinite(dpm)) FDoc->SetScreenDpm(float(dpm));
        UpdateScrollBounds();
        // Scroll bars may have appeared and narrowed the client area, or gone
        // at the new size and widened it: then the width is worked out again.
        if (ClientSize().X == c.X) break;
    }
}

void TdtpViewState::SetZoomPercent(float v) {
    // Applies only with FAutoWidth. The value acts as a factor on the current scale: 150
    // multiplies it by 1.5.
    if (!FAutoWidth || !(v > 0) || !std::isfinite(v)) return;
    FZoomPercent = v;
    ZoomBy(v / 100.0);
}

void TdtpViewState::ClientResized() {
    // At 100% with auto width, ZoomBy(1) keeps the scale but re-clamps and recentres. Otherwise
    // only the position is re-clamped to the new client size.
    if (FAutoWidth && FZoomPercent == 100) ZoomBy(1);
    else SetScrollPosition(FScrollLeft, FScrollTop);
}

// ---------------------------------------------------------------- painting

void TdtpViewState::PaintScreen(TBitmap32& buffer, const TRect& clip) {
    if (FDoc) {
        FDoc->PaintScreen(buffer, clip);
        return;
    }
    // Without a document the clip area is filled with the control colour; a negative clip size
    // becomes 0.
    buffer.SetSize(std::max(0, clip.Width()), std::max(0, clip.Height()));
    buffer.Clear(kDefaultControlColor);
}

} // namespace orlenza
