// TdtpDocument: the resolutions and the view style kept with the document,
// the page's place in the view, and the view's coordinates (asked of the
// screen that shows the document, or from the origin without one).
#include "base/numbers.h"
#include "core/document.h"
#include "core/page.h"

#include <cmath>

namespace orlenza {

TFloatPoint TdtpDocument::DocToScreen(TFloatPoint p) const {
    if (FScreen) return FScreen->DocToScreen(p);
    return {float(double(p.X) * FScreenDpm), float(double(p.Y) * FScreenDpm)};
}

TFloatPoint TdtpDocument::ScreenToDoc(TFloatPoint p) const {
    if (FScreen) return FScreen->ScreenToDoc(p);
    if (!(FScreenDpm > 0)) return {0, 0};
    return {float(double(p.X) / FScreenDpm), float(double(p.Y) / FScreenDpm)};
}

void TdtpDocument::SetScreenDpm(float v) {
    if (!(v > 0) || !std::isfinite(v) || v == FScreenDpm) return;
    FScreenDpm = v;
    if (!IsPrinting()) Repaint();
    if (FRenderAtScreenRes) SetRenderDpm(v);
}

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
    SetRenderDpm(FScreenDpm);
}

void TdtpDocument::SetViewStyle(TdtpViewStyleType v) {
    if (v == FViewStyle) return;
    FViewStyle = v;
    CurrentPageResized();
    Repaint();
}

void TdtpDocument::PlaceCurrentPage() {
    TdtpPage* p = CurrentPage();
    double dpm = FScreenDpm;
    if (!p || !(dpm > 0)) return;
    // In the print layout a 10-pixel border surrounds the page.
    if (FViewStyle == vsPrintLayout) p->AdjustLeftTop(float(10 / dpm), float(10 / dpm));
    else p->AdjustLeftTop(0, 0);
}

void TdtpDocument::CurrentPageResized() {
    PlaceCurrentPage();
    if (FScreen) FScreen->CurrentPageChanged();
}

void TdtpDocument::ZoomWidth() {
    if (FScreen) FScreen->ZoomWidth();
    else PlaceCurrentPage();
}

void TdtpDocument::ZoomPage() {
    if (FScreen) FScreen->ZoomPage();
    else PlaceCurrentPage();
}

} // namespace orlenza
