// Shape rendering: the one entry Render, the shape cache (size, resolution,
// oversampling, affine mapping onto any target), export into bitmaps and the
// hit tests that read the cached pixels.
#include "core/render.h"

#include "base/error.h"
#include "base/numbers.h"
#include "core/document.h"
#include "core/shape.h"
#include "raster/axis_sampler.h"
#include "raster/bitmaputils.h"
#include "raster/sampler.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace orlenza {

// ---------------------------------------------------------------- helpers

std::vector<TPoint> BuildSmartHitOffsets(float sensitivity) {
    int r = RoundInt(double(sensitivity) * 4.0);
    if (!(std::isfinite(sensitivity))) r = 4;
    r = std::clamp(r, 2, 64); // more than 64 pixels would make every click a hit
    std::vector<TPoint> o;
    o.reserve(size_t(4 * r + 5));
    o.push_back({0, 0});
    for (int k = r; k >= 1; --k) {
        o.push_back({k, 0});
        o.push_back({-k, 0});
        o.push_back({0, k});
        o.push_back({0, -k});
    }
    int e = RoundInt(0.71 * r);
    o.push_back({e, e});
    o.push_back({-e, e});
    o.push_back({e, -e});
    o.push_back({-e, -e});
    return o;
}

bool PointInPolygon(const std::vector<TFloatPoint>& poly, TFloatPoint p) {
    bool inside = false;
    size_t n = poly.size();
    if (n < 3) return false;
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        double xi = poly[i].X, yi = poly[i].Y, xj = poly[j].X, yj = poly[j].Y;
        if ((yi > p.Y) != (yj > p.Y)) {
            double x = xi + (double(p.Y) - yi) * (xj - xi) / (yj - yi);
            if (p.X < x) inside = !inside;
        }
    }
    return inside;
}

namespace {

double PolygonArea(const std::vector<TFloatPoint>& poly) {
    double a = 0;
    for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++)
        a += double(poly[j].X) * poly[i].Y - double(poly[i].X) * poly[j].Y;
    return std::fabs(a) / 2;
}

const std::vector<TPoint>& DefaultSmartHitOffsets() {
    static const std::vector<TPoint> o = BuildSmartHitOffsets(1.0f);
    return o;
}

// Cache geometry at a resolution: origin pixel and size.
struct TCacheGeometry {
    int Cl = 0, Ct = 0, Width = 0, Height = 0;
    bool Valid = false;
};

TCacheGeometry CacheGeometry(const TdtpShape& s, double dpm) {
    TCacheGeometry g;
    if (!(dpm > 0) || !std::isfinite(dpm)) return g;
    double cl = std::ceil(double(s.CurbLeft()) * dpm), ct = std::ceil(double(s.CurbTop()) * dpm);
    double w = std::ceil((double(s.DocWidth()) + s.CurbRight()) * dpm) + cl;
    double h = std::ceil((double(s.DocHeight()) + s.CurbBottom()) * dpm) + ct;
    if (!std::isfinite(w) || !std::isfinite(h) || w < 1 || h < 1 || w > 1e9 || h > 1e9 || std::fabs(cl) > 1e9 ||
        std::fabs(ct) > 1e9)
        return g;
    g.Cl = int(cl);
    g.Ct = int(ct);
    g.Width = int(w);
    g.Height = int(h);
    g.Valid = true;
    return g;
}

} // namespace

const std::vector<TPoint>& TdtpDocument::SmartHitOffsets() const {
    if (FSmartHitSensitivity != FHitSensitivity || FSmartHitOffsets.empty()) {
        FSmartHitOffsets = BuildSmartHitOffsets(FHitSensitivity);
        FSmartHitSensitivity = FHitSensitivity;
    }
    return FSmartHitOffsets;
}



// ---------------------------------------------------------------- hooks

float TdtpShape::CacheOversampling() const { return Kind() == skFineText ? 20.0f : 1.0f; }

bool TdtpShape::MustCacheForOutput() const { return FDocAngle != 0 || FMasterAlpha != 255 || HasEffects(); }

void TdtpShape::PostProcess(TBitmap32& bitmap, const TDeviceContext& /*device*/) {
    if (FMirrored) MirrorBits(&bitmap);
    if (FFlipped) FlipBits(&bitmap);
}

// ---------------------------------------------------------------- rendering

void TdtpShape::Render(TBitmap32& bitmap, const TFloatRect& rect, bool local, const TDeviceContext& device) {
    if (bitmap.Empty()) return;
    if (!(rect.Width() > 0) || !(rect.Height() > 0) || !std::isfinite(rect.Width()) || !std::isfinite(rect.Height()))
        return;
    TFloatRect area = local ? CurbedRect() : ParentRect(true);
    if (!(area.Left <= rect.Right && area.Right >= rect.Left && area.Top <= rect.Bottom && area.Bottom >= rect.Top))
        return;
    bool cached = MustCache();
    // A shape cached only because it asks to be (photos, for hit testing and
    // fast repaints) paints straight into print and export bands: no cache at
    // the output's resolution is held, and the screen's cache stays.
    bool direct = cached && FMustCache && device.DeviceType != dtScreen && !MustCacheForOutput();
    if (!cached || direct) {
        if (!cached) CacheDropSelf();
        TFloatRect r = rect;
        if (!local) {
            TFloatPoint a = ParentToShape({rect.Left, rect.Top}), b = ParentToShape({rect.Right, rect.Bottom});
            r = TFloatRect(a.X, a.Y, b.X, b.Y);
        }
        PaintToCache(bitmap, r, device);
        if (device.DeviceType == dtScreen) PaintScreenOverlay(bitmap, r);
        return;
    }
    PaintCached(bitmap, rect, CacheOversampling(), local, device);
}

void TdtpShape::PaintCached(TBitmap32& bitmap, const TFloatRect& rect, float factor, bool local,
                            const TDeviceContext& device) {
    if (bitmap.Empty() || !(rect.Width() > 0) || !(rect.Height() > 0)) return;
    bool valid = FCacheDIB && FCacheDpm > 0;
    if (FTag == kTagKeepCache && FCacheDIB) {
        // A prepared bitmap injected as the rendering: used once as it is.
        FCacheDpm = device.CacheDpm;
        FCacheBaseDpm = device.CacheDpm;
        FTag = 0;
    } else if (!valid || (device.ForceResolution && FCacheBaseDpm != device.CacheDpm)) {
        double dpm = double(device.CacheDpm) * (FPreview ? 0.25 : double(factor));
        TCacheGeometry g = CacheGeometry(*this, dpm);
        if (!g.Valid) {
            CacheDropSelf();
            return;
        }
        // Keep the cache within the pixel budget by lowering the factor.
        // When it is the margins that do not fit (an effect reaching far
        // beyond a shape that would fit), the shape is drawn coarser, and
        // the user is told why.
        if (int64_t(g.Width) * g.Height > kCachePixelBudget && FDocument &&
            double(FDocWidth) * FDocHeight * dpm * dpm <= double(kCachePixelBudget))
            FDocument->Warning(FormatMsg("Shape \"%s\" is drawn at a lower resolution: its effects reach too far "
                                         "for its cache",
                                         Name().empty() ? std::string(ClassName()) : Name()));
        for (int i = 0; i < 8 && int64_t(g.Width) * g.Height > kCachePixelBudget; ++i) {
            dpm *= std::sqrt(double(kCachePixelBudget) / (double(g.Width) * g.Height)) * 0.999;
            g = CacheGeometry(*this, dpm);
            if (!g.Valid) {
                CacheDropSelf();
                return;
            }
        }
        // An invalidated cache of the same size lends its memory to the new
        // one: a fresh allocation of a large bitmap costs a page fault per
        // 4 KiB and a clear that the painting repeats anyway.
        std::unique_ptr<TBitmap32> cache;
        if (FCacheDIB && FCacheDIB->Width() == g.Width && FCacheDIB->Height() == g.Height) {
            cache = std::move(FCacheDIB);
            cache->ResetClipRect();
            cache->SetMasterAlpha(255);
        } else {
            cache = std::make_unique<TBitmap32>();
            try {
                if (int64_t(g.Width) * g.Height > kCachePixelBudget) RaiseError("cache over budget");
                FCacheDIB.reset(); // the old pixels go before the new ones come
                cache->SetSize(g.Width, g.Height);
            } catch (const std::bad_alloc&) {
                cache.reset();
            } catch (const EdtpError&) {
                cache.reset();
            }
        }
        if (!cache) {
            CacheDropSelf();
            if (FDocument)
                FDocument->Warning(FormatMsg("Shape \"%s\" is not drawn: its cache could not be allocated", Name()));
            return;
        }
        TColor32 edge = SetAlpha(Color32(FBHandleEdgeColor), 0);
        cache->Clear(edge);
        cache->SetOuterColor(edge);
        cache->SetDrawMode(dmBlend);
        TDeviceContext dc = device;
        dc.ActualDpm = float(dpm);
        // The local rectangle that the cache's pixels cover exactly, so that
        // pixel (cl, ct) is the shape's origin and a pixel is 1 / dpm mm. A
        // mirrored or flipped shape (whose curbs are swapped) is painted and
        // run through its effects the right way round and turned afterwards
        // (PostProcess); its origin is placed so that the turn brings it to
        // (cl, ct).
        const double ox = FMirrored ? g.Width - g.Cl - double(FDocWidth) * dpm : double(g.Cl);
        const double oy = FFlipped ? g.Height - g.Ct - double(FDocHeight) * dpm : double(g.Ct);
        TFloatRect r(float(-ox / dpm), float(-oy / dpm), float((g.Width - ox) / dpm), float((g.Height - oy) / dpm));
        FCacheDIB.reset();
        FCacheDpm = 0;
        PaintToCache(*cache, r, dc);
        PostProcess(*cache, dc);
        if (device.DeviceType == dtScreen) PaintScreenOverlay(*cache, r);
        FCacheDIB = std::move(cache);
        FCacheDpm = float(dpm);
        FCacheBaseDpm = device.CacheDpm;
    }
    if (!FCacheDIB || FCacheDIB->Empty() || !(FCacheDpm > 0)) return;
    TBitmap32& cache = *FCacheDIB;
    cache.SetMasterAlpha(int(FMasterAlpha));
    double d = FCacheDpm;
    double cl = std::ceil(double(FCurbLeft) * d), ct = std::ceil(double(FCurbTop) * d);
    // Map pixel (u, v) holds its value at the integer point; its centre in
    // the shape is half a pixel further.
    TdtpTransform t;
    t.Translate(-cl + 0.5, -ct + 0.5);
    t.Scale(1 / d, 1 / d);
    if (!local) {
        t.Rotate(-double(FDocAngle));
        t.Translate(FDocLeft, FDocTop);
    }
    t.Translate(-double(rect.Left), -double(rect.Top));
    t.Scale(bitmap.Width() / double(rect.Width()), bitmap.Height() / double(rect.Height()));
    if (!t.Valid()) return;
    const int n = std::clamp(CacheSamplerOversampling(), 1, 6);
    const TFloatRect area(-0.5f, -0.5f, float(cache.Width()) - 0.5f, float(cache.Height()) - 0.5f);
    const TdtpMatrix& m = t.Matrix();
    // Upright caches (the common case) take the sampler whose positions are
    // worked out once per column and row.
    if (!(m.B == 0 && m.C == 0 && SampleAxisAligned(cache, bitmap, m.A, m.E, m.D, m.F, n, area))) {
        TdtpMapSampler sampler;
        sampler.SetOverSampling(n);
        sampler.SetDest(&bitmap);
        sampler.SetMap(&cache);
        sampler.SetTransform(t);
        sampler.SampleRect(area);
    }
    if (device.DropCacheAfterRender) CacheDropSelf();
}

void TdtpShape::PaintToCache(TBitmap32& bitmap, const TFloatRect& rect, const TDeviceContext& device) {
    if (bitmap.Empty() || !(rect.Width() > 0) || !(rect.Height() > 0)) return;
    bitmap.SetOuterColor(SetAlpha(Color32(FBHandleEdgeColor), 0));
    TdtpTransform t;
    t.Translate(-double(rect.Left), -double(rect.Top));
    t.Scale(bitmap.Width() / double(rect.Width()), bitmap.Height() / double(rect.Height()));
    SetTransformMatrix(t.Matrix());
    PaintDIB(bitmap, device);
    if (UseCanvasPainting()) PaintCanvas(bitmap, device);
    for (size_t i = 0; i < FShapes.size(); ++i) {
        TdtpShape* c = FShapes[i].get();
        if (c->Visible() && c->DocWidth() != 0 && c->DocHeight() != 0) c->Render(bitmap, rect, false, device);
    }
    PaintDIBAfterChildren(bitmap, device);
}

// ---------------------------------------------------------------- export

bool TdtpShape::ExportToBitmapDIB(TBitmap32& bitmap, int width, int height, int curbSize, TDeviceType deviceType) {
    if (width <= 0 || height <= 0 || curbSize < 0) return false;
    double s = std::min(double(height) / FDocHeight, double(width) / FDocWidth);
    if (!(s > 0) || !std::isfinite(s)) return false;
    int64_t bw = int64_t(width) + 2 * int64_t(curbSize), bh = int64_t(height) + 2 * int64_t(curbSize);
    if (bw > kMaxBitmapPixels || bh > kMaxBitmapPixels || bw * bh > kMaxBitmapPixels) return false;
    try {
        bitmap.SetSize(int(bw), int(bh));
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const EdtpError&) {
        return false;
    }
    bitmap.Clear(SetAlpha(Color32(FBHandleEdgeColor), 0));
    TDeviceContext dc;
    dc.DeviceType = deviceType;
    dc.Background = 0x00FFFFFF;
    dc.ActualDpm = dc.CacheDpm = float(s);
    dc.Quality = dtpsfLinear;
    double e = curbSize / s;
    Render(bitmap, TFloatRect(float(-e), float(-e), float(FDocWidth + e), float(FDocHeight + e)), true, dc);
    return true;
}

std::unique_ptr<TBitmap32> TdtpShape::ExportToBitmap(int width, int height, int curbSize, TDeviceType deviceType) {
    auto b = std::make_unique<TBitmap32>();
    if (!ExportToBitmapDIB(*b, width, height, curbSize, deviceType)) return nullptr;
    return b;
}

void TdtpShape::ExportShapeToBitmap(TBitmap32& bitmap, int width, int height, TDeviceType deviceType) {
    if (width <= 0 || height <= 0) return;
    double s = std::min(double(height) / FDocHeight, double(width) / FDocWidth);
    if (!(s > 0) || !std::isfinite(s)) return;
    if (bitmap.Empty()) {
        try {
            bitmap.SetSize(width, height);
        } catch (const EdtpError&) {
            return;
        }
    }
    bitmap.Clear(0x00FFFFFF);
    TDeviceContext dc;
    dc.DeviceType = deviceType;
    dc.Background = 0;
    dc.ActualDpm = dc.CacheDpm = float(s);
    dc.Quality = dtpsfLinear;
    Render(bitmap, TFloatRect(0, 0, FDocWidth, FDocHeight), true, dc);
}

// ---------------------------------------------------------------- hit testing

namespace {
const std::vector<TPoint>& OffsetsOf(const TdtpDocument* d) {
    return d ? d->SmartHitOffsets() : DefaultSmartHitOffsets();
}
// Clicks are tested at the centre of the pixel under the mouse.
TFloatPoint PixelCentre(TPoint p) { return {float(p.X) + 0.5f, float(p.Y) + 0.5f}; }
} // namespace

THitTestInfo TdtpShape::GetHitTestInfoAt(TPoint pos) {
    TFloatPoint c = PixelCentre(pos);
    if (!PointInPolygon(BoundsRegion(), c)) return htNone;
    if (FCacheDIB && FCacheDpm > 0) return HitTestCache(pos);
    std::vector<TFloatPoint> region = HitRegion();
    if (region.size() < 3 || !(PolygonArea(region) > 0)) return htNone;
    for (const TPoint& o : OffsetsOf(FDocument))
        if (PointInPolygon(region, {c.X + float(o.X), c.Y + float(o.Y)})) return htShape;
    return htNone;
}

THitTestInfo TdtpShape::HitTestCache(TPoint screenPoint) {
    if (!FCacheDIB || !(FCacheDpm > 0)) return htNone;
    const TBitmap32& cache = *FCacheDIB;
    int threshold = int(FMasterAlpha) * 50 / 255;
    TFloatPoint q = ScreenToCache(PixelCentre(screenPoint));
    if (!std::isfinite(q.X) || !std::isfinite(q.Y)) return htNone;
    int x = FloorInt(q.X), y = FloorInt(q.Y);
    TRect clip = cache.ClipRect();
    if (x < clip.Left || y < clip.Top || x >= clip.Right || y >= clip.Bottom) return htShape;
    for (const TPoint& o : OffsetsOf(FDocument)) {
        int px = x + o.X, py = y + o.Y;
        TColor32 c = (px >= 0 && py >= 0 && px < cache.Width() && py < cache.Height()) ? cache.Pixel(px, py)
                                                                                       : cache.OuterColor();
        if (int(AlphaComponent(c)) > threshold) return htShape;
    }
    return htNone;
}

THitTestInfo TdtpShape::GetHitTestInfoDblClickAt(TPoint pos, TdtpShape*& shape) {
    shape = nullptr;
    if (!PointInPolygon(BoundsRegion(), PixelCentre(pos))) return htNone;
    shape = this;
    for (size_t i = FShapes.size(); i-- > 0;) {
        TdtpShape* c = FShapes[i].get();
        if (!c->Visible()) continue;
        TdtpShape* hit = nullptr;
        THitTestInfo h = c->GetHitTestInfoDblClickAt(pos, hit);
        if (h != htNone) {
            shape = hit;
            return h;
        }
    }
    if (FCacheDIB && FCacheDpm > 0) {
        THitTestInfo h = HitTestCache(pos);
        if (h == htNone) shape = nullptr;
        return h;
    }
    return htShape;
}

} // namespace orlenza
