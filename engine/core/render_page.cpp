// What the page paints under and over its shapes, the device contexts of the
// document, and the screen paint through a clip-sized buffer.
#include "base/numbers.h"
#include "core/document.h"
#include "core/page.h"
#include "core/render.h"
#include "raster/blend.h"

#include <algorithm>
#include <cmath>

namespace orlenza {

namespace {

// Pixels of a rectangle (clipped to the bitmap) blended with a colour.
void BlendRect(TBitmap32& b, TRect r, TColor32 c) {
    r = IntersectRect(r, b.BoundsRect());
    if (r.IsEmpty()) return;
    for (int y = r.Top; y < r.Bottom; ++y) {
        TColor32* p = b.PixelPtr(r.Left, y);
        for (int x = 0; x < r.Width(); ++x) p[x] = BlendPixel(c, p[x]);
    }
}

// Grid positions k * g (k = 1 .. last) whose pixel lies inside [lo, hi):
// the range of k, empty when there are more than `cap` of them (a grid finer
// than the pixels cannot be drawn).
bool GridRange(double g, int last, double scale, double offset, int lo, int hi, int cap, int& k0, int& k1) {
    if (!(g > 0) || last < 1 || !(scale > 0)) return false;
    // pixel = offset + k * g * scale
    double a = (lo - 1 - offset) / (g * scale), b = (hi + 1 - offset) / (g * scale);
    double f = std::max(1.0, std::floor(a)), l = std::min(double(last), std::ceil(b));
    if (!(l >= f)) return false;
    if (l - f > cap) return false;
    k0 = int(f);
    k1 = int(l);
    return true;
}

// Device rectangles of absurd geometry are held within +-2^30 so that edge
// arithmetic cannot overflow.
TRect SaneRect(const TRect& r) {
    auto c = [](int v) { return std::clamp(v, -(1 << 30), 1 << 30); };
    return TRect(c(r.Left), c(r.Top), c(r.Right), c(r.Bottom));
}

} // namespace

// ---------------------------------------------------------------- page

void TdtpPage::PaintDIB(TBitmap32& bitmap, const TDeviceContext& device) {
    TPoint a = ShapeToPoint({0, 0}), b = ShapeToPoint({FDocWidth, FDocHeight});
    TRect pr = SaneRect(TRect(a.X, a.Y, b.X, b.Y));
    TdtpHelperMethodType helper = HelperMethod();
    if (device.DeviceType == dtScreen && helper == hmPattern) {
        // Transparency pattern: 8 x 8 squares counted from the page's corner.
        TRect r = IntersectRect(pr, bitmap.BoundsRect());
        for (int y = r.Top; y < r.Bottom; ++y) {
            TColor32* p = bitmap.ScanLine(y);
            int64_t ry = (int64_t(y) - a.Y) / 8;
            for (int x = r.Left; x < r.Right; ++x)
                p[x] = (((int64_t(x) - a.X) / 8 + ry) & 1) ? 0xFFFFFFFFu : 0xFFB0B0B0u;
        }
    } else if (device.DeviceType != dtTransparent) {
        bitmap.FillRect(pr, Color32(PageColor()));
    }
    if (FDocument && FDocument->OnPaintBackground) FDocument->OnPaintBackground(bitmap, device, pr);
    if (device.DeviceType != dtScreen) return;
    double g = GridSize();
    const TdtpMatrix& m = Transform().Matrix();
    TColor32 gc = Color32(GridColor());
    if (g > 0 && (helper == hmGrid || helper == hmDots)) {
        int nx = int(std::min(1e9, std::trunc(double(FDocWidth) / g)));
        int ny = int(std::min(1e9, std::trunc(double(FDocHeight) / g)));
        int cap = 4 * std::max(bitmap.Width(), bitmap.Height());
        int k0, k1, m0, m1;
        if (helper == hmGrid) {
            if (GridRange(g, nx - 1, m.A, m.E, 0, bitmap.Width(), cap, k0, k1))
                for (int k = k0; k <= k1; ++k) {
                    int x = ShapeToPointX(float(k * g));
                    for (int y = std::max(pr.Top + 1, 0), y1 = std::min(pr.Bottom - 2, bitmap.Height() - 1); y <= y1; ++y)
                        bitmap.SetPixel(x, y, gc);
                }
            if (GridRange(g, ny - 1, m.D, m.F, 0, bitmap.Height(), cap, k0, k1))
                for (int k = k0; k <= k1; ++k) {
                    int y = ShapeToPointY(float(k * g));
                    for (int x = std::max(pr.Left + 1, 0), x1 = std::min(pr.Right - 2, bitmap.Width() - 1); x <= x1; ++x)
                        bitmap.SetPixel(x, y, gc);
                }
        } else if (GridRange(g, nx, m.A, m.E, 0, bitmap.Width(), cap, k0, k1) &&
                   GridRange(g, ny, m.D, m.F, 0, bitmap.Height(), cap, m0, m1)) {
            for (int k = k0; k <= k1; ++k)
                for (int j = m0; j <= m1; ++j) {
                    TPoint p = ShapeToPoint({float(k * g), float(j * g)});
                    bitmap.SetPixel(p.X, p.Y, gc);
                }
        }
    }
    if (FDocument && FDocument->GuidesVisible() && !FDocument->GuidesToFront()) PaintGuides(bitmap, device);
}

void TdtpPage::PaintDIBAfterChildren(TBitmap32& bitmap, const TDeviceContext& device) {
    if (!FDocument || !FDocument->OnPaintForeground || bitmap.Empty()) return;
    TPoint a = ShapeToPoint({0, 0}), b = ShapeToPoint({FDocWidth - 0.1f, FDocHeight - 0.1f});
    TRect pr = SaneRect(TRect(a.X, a.Y, b.X, b.Y));
    if (device.DeviceType == dtScreen) {
        const TColor32 shade = 0xDF494949u;
        int bw = bitmap.Width(), bh = bitmap.Height();
        BlendRect(bitmap, TRect(0, 0, bw, pr.Top), shade);
        BlendRect(bitmap, TRect(0, pr.Bottom, bw, bh), shade);
        BlendRect(bitmap, TRect(0, std::max(pr.Top, 0), pr.Left, std::min(pr.Bottom, bh)), shade);
        BlendRect(bitmap, TRect(pr.Right, std::max(pr.Top, 0), bw, std::min(pr.Bottom, bh)), shade);
        double g = GridSize();
        if (HelperMethod() == hmGrid && g > 0) {
            const TdtpMatrix& m = Transform().Matrix();
            int cap = 4 * std::max(bw, bh);
            auto stipple = [](int64_t i) { return ((i / 3) & 1) ? 0x99000000u : 0x99FFFFFFu; };
            auto dot = [&](int x, int y, int64_t i) {
                if (x < 0 || y < 0 || x >= bw || y >= bh) return;
                TColor32* p = bitmap.PixelPtr(x, y);
                *p = BlendPixel(stipple(i), *p);
            };
            int nx = int(std::min(1e9, std::trunc(double(FDocWidth) / g)));
            int ny = int(std::min(1e9, std::trunc(double(FDocHeight) / g)));
            int k0, k1;
            if (GridRange(g, nx, m.A, m.E, 0, bw, cap, k0, k1))
                for (int k = k0; k <= k1; ++k) {
                    int x = ShapeToPointX(float(k * g));
                    for (int y = std::max(pr.Top + 1, 0), y1 = std::min(pr.Bottom - 2, bh - 1); y <= y1; ++y)
                        dot(x, y, int64_t(y) - pr.Top - 1);
                }
            if (GridRange(g, ny, m.D, m.F, 0, bh, cap, k0, k1))
                for (int k = k0; k <= k1; ++k) {
                    int y = ShapeToPointY(float(k * g));
                    for (int x = std::max(pr.Left + 1, 0), x1 = std::min(pr.Right - 2, bw - 1); x <= x1; ++x)
                        dot(x, y, int64_t(x) - pr.Left - 1);
                }
        }
    }
    FDocument->OnPaintForeground(bitmap, device, pr);
}

void TdtpPage::PaintToCache(TBitmap32& bitmap, const TFloatRect& rect, const TDeviceContext& device) {
    FLastDevice = device;
    TdtpShape::PaintToCache(bitmap, rect, device);
    if (FDocument && FDocument->GuidesVisible() && FDocument->GuidesToFront()) PaintGuides(bitmap, device);
}

// Vertical and horizontal guides as one-pixel lines across the page, on the
// screen only, inverted with the list's complemented colour: on white paper
// they show in the chosen colour, and on any picture they stay visible.
void TdtpPage::PaintGuides(TBitmap32& bitmap, const TDeviceContext& device) {
    if (device.DeviceType != dtScreen || !FDocument || FPageGuides.GuideCount() == 0) return;
    FPageGuides.SetGuideColor(FDocument->GuideColor());
    const TColor32 pen = Color32(FPageGuides.StoredColor()) & 0x00FFFFFFu;
    const TRect clip = bitmap.ClipRect();
    for (const TdtpGuide& gd : FPageGuides.Guides()) {
        TPoint a = ShapeToPoint(gd.StartPoint), b = ShapeToPoint(gd.EndPoint);
        if (a.X == b.X) {
            if (a.X < clip.Left || a.X >= clip.Right) continue;
            int y0 = std::max(clip.Top, std::min(a.Y, b.Y)), y1 = std::min(clip.Bottom - 1, std::max(a.Y, b.Y));
            for (int y = y0; y <= y1; ++y) *bitmap.PixelPtr(a.X, y) ^= pen;
        } else if (a.Y == b.Y) {
            if (a.Y < clip.Top || a.Y >= clip.Bottom) continue;
            int x0 = std::max(clip.Left, std::min(a.X, b.X)), x1 = std::min(clip.Right - 1, std::max(a.X, b.X));
            TColor32* row = bitmap.ScanLine(a.Y);
            for (int x = x0; x <= x1; ++x) row[x] ^= pen;
        }
    }
}

// ---------------------------------------------------------------- document

namespace {
TColor PageColorOf(const TdtpDocument& d) {
    TdtpPage* p = d.CurrentPage();
    return p ? p->PageColor() : d.DefaultPageColor();
}
} // namespace

// Every engine context asks for caches at its own resolution, so a cache
// made for printing or a thumbnail is never shown on the screen and the
// print resolution is honoured; only the screen-image previews reuse any
// cache they find.
TDeviceContext TdtpDocument::ScreenDeviceContext() const {
    TDeviceContext dc;
    dc.DeviceType = dtScreen;
    dc.Background = Color32(PageColorOf(*this));
    dc.ActualDpm = FScreenDpm;
    dc.CacheDpm = FRenderDpm;
    dc.Quality = FQuality;
    dc.ForceResolution = true;
    return dc;
}

TDeviceContext TdtpDocument::PrinterDeviceContext(float resolution) const {
    TDeviceContext dc;
    dc.DeviceType = dtPrinter;
    dc.Background = SetAlpha(Color32(PageColorOf(*this)), 0);
    dc.ActualDpm = resolution;
    dc.CacheDpm = resolution;
    dc.Quality = FQuality;
    dc.ForceResolution = true;
    return dc;
}

TDeviceContext TdtpDocument::ScreenImageDeviceContext(float maxRes) const {
    TDeviceContext dc;
    dc.DeviceType = dtPrinter;
    dc.Background = SetAlpha(Color32(PageColorOf(*this)), 0);
    dc.ActualDpm = FScreenDpm;
    dc.CacheDpm = (maxRes > 0 && maxRes < FRenderDpm) ? maxRes : FRenderDpm;
    dc.Quality = FQuality;
    dc.ForceResolution = false;
    return dc;
}

void TdtpDocument::PaintScreen(TBitmap32& buffer, const TRect& clip) {
    int w = std::max(0, clip.Width()), h = std::max(0, clip.Height());
    buffer.SetSize(w, h);
    buffer.Clear(FControlColor);
    if (w == 0 || h == 0) return;
    TdtpPage* page = CurrentPage();
    // While loading or printing the view is not painted from the document.
    if (!page || FIsLoading || IsPrinting()) return;
    page->LoadPageAsNeeded();
    TFloatPoint a = ScreenToDoc(TFloatPoint(float(clip.Left), float(clip.Top)));
    TFloatPoint b = ScreenToDoc(TFloatPoint(float(clip.Right), float(clip.Bottom)));
    page->Render(buffer, TFloatRect(a.X, a.Y, b.X, b.Y), false, ScreenDeviceContext());
}

} // namespace orlenza
