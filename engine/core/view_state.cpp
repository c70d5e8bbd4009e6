// TdtpDocument: view state — resolutions, zoom, scroll extent and position,
// window origin, and the screen <-> document conversions.
#include "core/document.h"

#include "base/numbers.h"

#include <algorithm>
#include <cmath>

namespace orlenza {

// Without a host the client area is 0 x 0, so the scroll clamps below allow only position 0.
TPoint TdtpDocument::ClientSize() const { return FHost ? FHost->ClientSize() : TPoint(0, 0); }

// Subtracts the window origin, in document units, and multiplies by FScreenDpm, the screen pixels
// per document unit. For example, with FWindowLeft 10 and FScreenDpm 4, document X 12 becomes
// screen X 8.
TFloatPoint TdtpDocument::DocToScreen(TFloatPoint p) const {
    return {float((double(p.X) - FWindowLeft) * FScreenDpm), float((double(p.Y) - FWindowTop) * FScreenDpm)};
}

// This is the inverse of DocToScreen. A zero, negative or NaN FScreenDpm would divide by zero, so
// in that case every point maps to the window origin.
TFloatPoint TdtpDocument::ScreenToDoc(TFloatPoint p) const {
    if (!(FScreenDpm > 0)) return {FWindowLeft, FWindowTop};
    return {float(double(p.X) / FScreenDpm + FWindowLeft), float(double(p.Y) / FScreenDpm + FWindowTop)};
}

// Rejects non-positive, NaN, infinite and unchanged values. While printing, no repaint is issued.
// When the render resolution follows the screen, it is pushed on as well, which regenerates the
// current page.
void TdtpDocument::SetScreenDpm(float v) {
    if (!(v > 0) || !std::isfinite(v) || v == FScreenDpm) return;
    FScreenDpm = v;
    if (!IsPrinting()) Repaint();
    if (FRenderAtScreenRes) SetRenderDpm(v);
}

// A real change drops the current page's cache and regenerates it. The early return for an
// unchanged value avoids a needless regeneration.
void TdtpDocument::SetRenderDpm(float v) {
    if (!(v > 0) || !std::isfinite(v) || v == FRenderDpm) return;
    FRenderDpm = v;
    if (TdtpPage* p = CurrentPage()) {
        p->CacheDrop();
        p->Regenerate();
    }
}

void TdtpDocument::SetRenderAtScreenRes(bool v) {
    if (v == FRenderAtScreenRes) return;
    FRenderAtScreenRes = v;
    // Both switching the mode on and switching it off set the render resolution to the current
    // screen resolution. SetRenderDpm returns at once if the two already match.
    SetRenderDpm(FScreenDpm);
}

void TdtpDocument::SetViewStyle(TdtpViewStyleType v) {
    if (v == FViewStyle) return;
    FViewStyle = v;
    // The scroll extent depends on the view style, because print layout adds a border, so it is
    // recomputed before the repaint.
    UpdateScrollBounds();
    Repaint();
}

void TdtpDocument::SetScrollPosition(int left, int top) {
    TPoint client = ClientSize();
    // The upper limit is the extent minus the client size, floored at 0, so a window wider than
    // the content pins the position to 0. For example, width 1000 in an 800-pixel client allows 0
    // to 200.
    left = std::clamp(left, 0, std::max(0, FScrollWidth - client.X));
    top = std::clamp(top, 0, std::max(0, FScrollHeight - client.Y));
    // The window origin is part of the test: after a resolution change, an unchanged pixel offset
    // still needs a new origin in document units.
    if (left == FScrollLeft && top == FScrollTop && FWindowLeft == float(left / double(FScreenDpm)) &&
        FWindowTop == float(top / double(FScreenDpm)))
        return;
    FScrollLeft = left;
    FScrollTop = top;
    FWindowLeft = float(left / double(FScreenDpm));
    FWindowTop = float(top / double(FScreenDpm));
    if (FHost) FHost->ScrollStateChanged();
    if (TdtpPage* p = CurrentPage()) InvalidateShape(p);
    Repaint();
    if (OnUpdateScrollPosition) OnUpdateScrollPosition();
}

void TdtpDocument::UpdateScrollBounds() {
    // A nested call made while the flag is set returns at once and leaves the extent untouched.
    if (FInUpdateScrollBounds) return;
    FInUpdateScrollBounds = true;
    TdtpPage* p = CurrentPage();
    double dpm = FScreenDpm;
    if (p && dpm > 0) {
        if (FViewStyle == vsPrintLayout) {
            // In print layout the extent is the page's parent rectangle plus 20 pixels. For
            // example, 200 x 100 units at 3 pixels per unit gives 620 x 320. The offset of 10 /
            // dpm keeps the border at 10 pixels at any zoom.
            TFloatRect r = p->ParentRect(true);
            double w = double(r.Right) - r.Left, h = double(r.Bottom) - r.Top;
            FScrollWidth = RoundInt(w * dpm + 20);
            FScrollHeight = RoundInt(h * dpm + 20);
            // A 10-pixel border surrounds the page.
            p->AdjustLeftTop(float(10 / dpm), float(10 / dpm));
        } else {
            // Other styles put the page at the origin and extend the scroll range to the
            // rectangle's right and bottom edges.
            p->AdjustLeftTop(0, 0);
            TFloatRect r = p->ParentRect(true);
            FScrollWidth = RoundInt(double(r.Right) * dpm);
            FScrollHeight = RoundInt(double(r.Bottom) * dpm);
        }
    } else {
        FScrollWidth = FScrollHeight = 0;
    }
    FInUpdateScrollBounds = false;
    // Re-apply the position: it may lie outside the new extent.
    int left = FScrollLeft, top = FScrollTop;
    // Setting -1 defeats SetScrollPosition's early return, so clamping and notifications always
    // run. Print layout always returns to 0, 0.
    FScrollLeft = FScrollTop = -1;
    SetScrollPosition(FViewStyle == vsPrintLayout ? 0 : left, FViewStyle == vsPrintLayout ? 0 : top);
    if (FHost) FHost->ScrollStateChanged();
}

void TdtpDocument::ZoomBy(double f) {
    if (!(f > 0) || !std::isfinite(f)) return;
    // The scroll extent is scaled by the same factor rather than recomputed from the page.
    // FZoomPercent is left to the callers.
    double newDpm = double(FScreenDpm) * f;
    if (!(newDpm > 0) || !std::isfinite(newDpm)) return;
    TPoint client = ClientSize();
    int left = FScrollLeft, top = FScrollTop;
    bool atOrigin = left == 0 && top == 0;
    FScreenDpm = float(newDpm);
    if (FRenderAtScreenRes) SetRenderDpm(FScreenDpm);
    FScrollWidth = RoundInt(FScrollWidth * f);
    FScrollHeight = RoundInt(FScrollHeight * f);
    // Keeps the window centre fixed. With client width 800, left 100 and f 1.1, the centre at 500
    // moves to 550, so the new left is 150. A view at 0, 0 stays anchored at the top left.
    if (!atOrigin) {
        // The centre of the window stays put.
        left = RoundInt(f * (client.X / 2.0 + left) - client.X / 2.0);
        top = RoundInt(f * (client.Y / 2.0 + top) - client.Y / 2.0);
    }
    FScrollLeft = FScrollTop = -1;
    SetScrollPosition(left, top);
    Repaint();
}

void TdtpDocument::ZoomIn() {
    // The limit is tested before the step, so the last step may pass it: 390 becomes 429. The same
    // holds for ZoomOut's lower limit.
    if (FZoomPercent >= 400) return;
    FZoomPercent = FZoomPercent * 1.1f;
    ZoomBy(1.1);
}

void TdtpDocument::ZoomOut() {
    if (FZoomPercent <= 25) return;
    FZoomPercent = FZoomPercent / 1.1f;
    ZoomBy(1 / 1.1);
}

void TdtpDocument::ZoomPage() {
    TdtpPage* p = CurrentPage();
    if (!p) return;
    // The number of pixels left free around the page when fitting it.
    int border = FViewStyle == vsPrintLayout ? 23 : 1;
    // The second pass repeats the fit with the client size left by the first pass's scroll bound
    // update.
    for (int pass = 0; pass < 2; ++pass) {
        TPoint c = ClientSize();
        double w = p->PageWidth(), h = p->PageHeight();
        if (!(w > 0) || !(h > 0)) break;
        // The smaller of the height fit and the width fit. For example, a 797 x 597 usable area
        // and a 200 x 100 page give min(5.97, 3.985) = 3.985.
        double dpm = std::min((c.Y - border) / h, (c.X - border) / w);
        if (dpm > 0 && std::isfinite(dpm)) SetScreenDpm(float(dpm));
        UpdateScrollBounds();
    }
    TPoint c = ClientSize();
    // Percent of the usable width that the page occupies. It is 100 when the width limits the fit:
    // 200 x 3.985 / 797 = 100.
    if (p->PageWidth() > 0 && c.X - border > 0)
        FZoomPercent = float(p->PageWidth() * FScreenDpm / double(c.X - border) * 100);
}

void TdtpDocument::ZoomWidth() {
    TdtpPage* p = CurrentPage();
    // Set to 100 even when there is no page.
    FZoomPercent = 100;
    if (!p) return;
    for (int pass = 0; pass < 2; ++pass) {
        TPoint c = ClientSize();
        double dpm;
        // Print layout fits the page width plus both curbs into the client width less 22 pixels.
        // Other styles use the client width less 2 pixels.
        if (FViewStyle == vsPrintLayout)
            dpm = (c.X - 22) / (double(p->PageWidth()) + p->CurbLeft() + p->CurbRight());
        else
            dpm = (c.X - 2) / double(p->PageWidth());
        if (dpm > 0 && std::isfinite(dpm)) SetScreenDpm(float(dpm));
        UpdateScrollBounds();
        // Scroll bars may have appeared and narrowed the client area.
        if (ClientSize().X >= c.X) break;
    }
}

void TdtpDocument::SetZoomPercent(float v) {
    if (!FAutoWidth || !(v > 0) || !std::isfinite(v)) return;
    FZoomPercent = v;
    // ZoomBy is relative: at 200 %, passing 50 halves the current resolution rather than setting
    // half of the base resolution. Nothing happens unless FAutoWidth is set.
    ZoomBy(v / 100.0);
}

void TdtpDocument::ClientResized() {
    // ZoomBy(1) keeps the resolution and the extent and re-applies the scroll position with the
    // early return bypassed. Other cases only re-clamp the position to the new client size.
    if (FAutoWidth && FZoomPercent == 100) ZoomBy(1);
    else SetScrollPosition(FScrollLeft, FScrollTop);
}

} // namespace orlenza
