#include "shapes/bitmap_shape.h"

#include "base/error.h"
#include "base/numbers.h"
#include "core/document.h"
#include "core/render.h"
#include "raster/bitmaputils.h"
#include "raster/resample.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>

namespace orlenza {

namespace {

// Draws srcRect of the image stretched onto dstRect of the target with the
// request's filter, blending; the image's own draw settings are restored.
void StretchImage(TBitmap32& target, const TRect& dstRect, TBitmap32& image, const TRect& srcRect,
                  TdtpStretchFilter quality) {
    if (dstRect.IsEmpty() || srcRect.IsEmpty()) return;
    TStretchFilter filter = image.StretchFilter();
    TDrawMode mode = image.DrawMode();
    TCombineMode combine = image.CombineMode();
    uint8_t master = image.MasterAlpha();
    image.SetStretchFilter(quality);
    image.SetDrawMode(dmBlend);
    image.SetCombineMode(cmBlend);
    image.SetMasterAlpha(255);
    StretchDraw(&target, dstRect, target.BoundsRect(), &image, srcRect);
    image.SetStretchFilter(filter);
    image.SetDrawMode(mode);
    image.SetCombineMode(combine);
    image.SetMasterAlpha(master);
}

TRect Normalized(const TRect& r) {
    return TRect(std::min(r.Left, r.Right), std::min(r.Top, r.Bottom), std::max(r.Left, r.Right),
                 std::max(r.Top, r.Bottom));
}

// Canvas rectangles beyond this many pixels from the origin come only from
// broken geometry; they are not drawn (their extents would not fit an int).
constexpr int kMaxCanvasCoord = 1 << 29;

bool SaneCanvas(const TRect& r) {
    return !r.IsEmpty() && r.Left > -kMaxCanvasCoord && r.Top > -kMaxCanvasCoord && r.Right < kMaxCanvasCoord &&
           r.Bottom < kMaxCanvasCoord;
}

int ClampToInt(int64_t v) { return int(std::clamp<int64_t>(v, INT_MIN / 2, INT_MAX / 2)); }

} // namespace

// ---------------------------------------------------------------- TdtpBitmapShape

TdtpBitmapShape::TdtpBitmapShape() : FImage(std::make_unique<TdtpBitmapResource>()) {
    FInsertCursor = -38;
    FImage->OnAfterLoadFromFile = [this](TdtpResource&) { ImageLoaded(); };
    FImage->OnObjectChanged = [this](TdtpResource&) { ImageChanged(); };
}

TdtpBitmapShape::~TdtpBitmapShape() {
    FImage->OnAfterLoadFromFile = nullptr;
    FImage->OnObjectChanged = nullptr;
}

void TdtpBitmapShape::SetDocument(TdtpDocument* doc) {
    FResourceContext.Doc = doc;
    FImage->SetDocument(doc ? &FResourceContext : nullptr);
    TdtpEffectShape::SetDocument(doc);
}

void TdtpBitmapShape::AddArchiveResourceNames(std::vector<std::string>& names) const {
    TdtpEffectShape::AddArchiveResourceNames(names);
    FImage->AddArchiveResourceNames(names);
}

void TdtpBitmapShape::RenameArchiveResources(const std::map<std::string, std::string>& oldToNew) {
    TdtpEffectShape::RenameArchiveResources(oldToNew);
    auto it = oldToNew.find(FImage->ArchiveName());
    if (!FImage->ArchiveName().empty() && it != oldToNew.end()) FImage->SetArchiveName(it->second);
}

const TShapePropertyTable& TdtpBitmapShape::Properties() {
    using P = TShapeProperty;
    using S = TdtpShape;
    // The image resource writes itself into an element of its own; a shape
    // without it has no image.
    static const TShapePropertyTable table(&TdtpEffectShape::Properties(), {
        P::Custom(
            "Image",
            [](const S& s, TXmlNode n) {
                static_cast<const TdtpBitmapShape&>(s).FImage->SaveToXml(n.append_child("Image"));
            },
            [](S& s, TXmlNode n) {
                auto& b = static_cast<TdtpBitmapShape&>(s);
                if (TXmlNode img = n.child("Image")) b.FImage->LoadFromXML(img);
                else b.FImage->Clear();
            }),
    });
    return table;
}

void TdtpBitmapShape::PaintDIB(TBitmap32& bitmap, const TDeviceContext& device) {
    TResourceAccess access(*FImage);
    TBitmap32* image = FImage->Bitmap();
    if (!image || image->Empty()) return;
    TRect canvas = Normalized(CanvasRect());
    if (!SaneCanvas(canvas)) return;
    bitmap.SetStretchFilter(device.Quality);
    StretchImage(bitmap, canvas, *image, image->BoundsRect(), device.Quality);
}

TRect TdtpBitmapShape::PaintedArea(const TBitmap32& cache) const {
    // A local rectangle in the cache's pixels, a pixel wider on every side
    // for the rounding of the painters.
    auto inCache = [&](const TFloatRect& r) {
        TFloatPoint a = ShapeToFloat({r.Left, r.Top}), b = ShapeToFloat({r.Right, r.Bottom});
        double l = std::min(a.X, b.X), t = std::min(a.Y, b.Y), rr = std::max(a.X, b.X), bb = std::max(a.Y, b.Y);
        if (!std::isfinite(l) || !std::isfinite(t) || !std::isfinite(rr) || !std::isfinite(bb)) return cache.BoundsRect();
        auto clampI = [](double v) { return int(std::clamp(v, -1e9, 1e9)); };
        return TRect(clampI(std::floor(l)) - 1, clampI(std::floor(t)) - 1, clampI(std::ceil(rr)) + 1,
                     clampI(std::ceil(bb)) + 1);
    };
    TRect area = inCache(TFloatRect(0, 0, FDocWidth, FDocHeight));
    for (auto& c : FShapes)
        if (c->Visible()) area = UnionRect(area, inCache(c->ParentRect(true)));
    return IntersectRect(area, cache.BoundsRect());
}

void TdtpBitmapShape::ImageLoaded() {
    int w = 0, h = 0;
    {
        TResourceAccess access(*FImage);
        if (TBitmap32* b = FImage->Bitmap()) {
            w = b->Width();
            h = b->Height();
        }
    }
    if (w <= 0 || h <= 0) return;
    SetDocSize(float(w / kBitmapShapeDpm), float(h / kBitmapShapeDpm));
    FixAspectRatio();
    Regenerate();
}

void TdtpBitmapShape::ImageChanged() { Refresh(); }

// ---------------------------------------------------------------- TdtpSnapBitmap

bool TdtpSnapBitmap::PlaceholderVisible() const {
    TdtpShape* frame = GetShape(0);
    return frame && frame->AutoCreated() && frame->Visible();
}

void TdtpSnapBitmap::SetPlaceholderVisible(bool v) {
    for (int i = 0; i < 2; ++i)
        if (TdtpShape* c = GetShape(i); c && c->AutoCreated()) c->SetVisible(v);
}

THitTestInfo TdtpSnapBitmap::GetHitTestInfoDblClickAt(TPoint pos, TdtpShape*& shape) {
    THitTestInfo h = TdtpBitmapShape::GetHitTestInfoDblClickAt(pos, shape);
    if (h != htNone && shape && shape != this) shape = this;
    return h;
}

void TdtpSnapBitmap::FitToImage(int w, int h) {
    double W = FDocWidth, H = FDocHeight;
    if (w <= 0 || h <= 0 || !(W * H > 0)) return;
    double c = std::sqrt((double(w) * h) / (W * H));
    if (!(c > 0) || !std::isfinite(c)) return;
    double nw = w / c, nh = h / c;
    SetDocBounds(float(FDocLeft + (W - nw) / 2), float(FDocTop + (H - nh) / 2), float(nw), float(nh));
}

void TdtpSnapBitmap::ImageLoaded() {
    int w = 0, h = 0;
    {
        TResourceAccess access(*FImage);
        if (TBitmap32* b = FImage->Bitmap()) {
            w = b->Width();
            h = b->Height();
        }
    }
    SetPlaceholderVisible(w <= 0 || h <= 0);
    if (w <= 0 || h <= 0) return;
    FitToImage(w, h);
    FixAspectRatio();
    Regenerate();
}

// ---------------------------------------------------------------- TdtpCropBitmap

TdtpCropBitmap::TdtpCropBitmap() {
    FImage->Clear();
    FBHandleEdgeColor = 0xFFFFFF;
    FMustCache = true;
}

TRect TdtpCropBitmap::DefaultCropRect(int w, int h, double W, double H) {
    if (w <= 0 || h <= 0) return TRect();
    double s = (W == 0 || H == 0) ? 1.0 : std::min(w / W, h / H);
    if (!(s > 0) || !std::isfinite(s)) return TRect();
    int cw = RoundInt(s * W), ch = RoundInt(s * H);
    TRect r;
    r.Left = (w - cw) / 2;
    r.Top = (h - ch) / 2;
    r.Right = r.Left + cw;
    r.Bottom = r.Top + ch;
    return r;
}

TRect TdtpCropBitmap::GetDefaultCropRect() {
    TResourceAccess access(*FImage);
    TBitmap32* b = FImage->Bitmap();
    if (!b) return TRect();
    return DefaultCropRect(b->Width(), b->Height(), FDocWidth, FDocHeight);
}

bool TdtpCropBitmap::IsEmpty() {
    // From the header where it can be: loading a page must not decode its photos.
    const TPoint size = FImage->ImageSize();
    return size.X <= 0 || size.Y <= 0;
}

void TdtpCropBitmap::StoreCropRect(const TRect& v, bool simple) {
    if (v == FCropRect) return;
    try {
        if (FDocument) FDocument->BeginUndo();
        try {
            UndoAddProperty("CropRectLeft");
            UndoAddProperty("CropRectTop");
            UndoAddProperty("CropRectRight");
            UndoAddProperty("CropRectBottom");
        } catch (...) {
            if (FDocument) FDocument->EndUndo();
            throw;
        }
        if (FDocument) FDocument->EndUndo();
        FCropRect = v;
        if (simple) RegenerateSimple();
        else Regenerate();
        Changed();
    } catch (const std::exception&) {
        FCropRect = TRect();
        Regenerate();
        Changed();
    }
}

void TdtpCropBitmap::SetCropRect(const TRect& v) { StoreCropRect(v, false); }
void TdtpCropBitmap::SetCropRectSimple(const TRect& v) { StoreCropRect(v, true); }

void TdtpCropBitmap::SetImageRotate(int v) {
    if (v == FImageRotate) return;
    UndoAddProperty("ImageRotate");
    FImageRotate = v;
    Changed();
}

void TdtpCropBitmap::TurnImageTo(int rotate) {
    rotate %= 360;
    if (rotate < 0) rotate += 360;
    if (rotate % 90 != 0) return;
    const int quarters = ((rotate - FImageRotate) % 360 + 360) % 360 / 90;
    if (quarters == 0) return;
    {
        TResourceAccess access(*FImage);
        TBitmap32* b = FImage->Bitmap();
        if (!b || b->Width() <= 0 || b->Height() <= 0) return;
        TBitmap32 turned(*b);
        if (quarters == 1) RotateRight90(&turned);
        else if (quarters == 2) Rotate180(&turned);
        else RotateLeft90(&turned);
        UndoAddString(cmdSetProp, "ImageTurn", IntToStr(FImageRotate));
        FImageRotate = rotate;
        FScaled.reset();
        FImage->SetBitmap(&turned); // reports the change: the shape repaints
    }
    Changed();
}

void TdtpCropBitmap::QuarterTurn() {
    int w = 0, h = 0;
    {
        TResourceAccess access(*FImage);
        TBitmap32* b = FImage->Bitmap();
        if (!b || b->Width() <= 0 || b->Height() <= 0) return;
        w = b->Width();
        h = b->Height();
    }
    std::optional<TUndoGroup> group;
    if (FDocument) group.emplace(*FDocument);
    TurnImageTo(FImageRotate + 90);
    SetCropRect(DefaultCropRect(h, w, FDocWidth, FDocHeight));
}

bool TdtpCropBitmap::SetPropertyByName(const std::string& name, const std::string& value) {
    if (name == "ImageTurn") {
        auto v = ParseInt(value);
        if (!v) return false;
        TurnImageTo(int(*v % 360));
        return true;
    }
    return TdtpSnapBitmap::SetPropertyByName(name, value);
}

void TdtpCropBitmap::SetCropRectLeft(int v) {
    TRect r = FCropRect;
    r.Left = v;
    if (r != FCropRect) SetCropRect(r);
}
void TdtpCropBitmap::SetCropRectTop(int v) {
    TRect r = FCropRect;
    r.Top = v;
    if (r != FCropRect) SetCropRect(r);
}
void TdtpCropBitmap::SetCropRectRight(int v) {
    TRect r = FCropRect;
    r.Right = v;
    if (r != FCropRect) SetCropRect(r);
}
void TdtpCropBitmap::SetCropRectBottom(int v) {
    TRect r = FCropRect;
    r.Bottom = v;
    if (r != FCropRect) SetCropRect(r);
}

const TShapePropertyTable& TdtpCropBitmap::Properties() {
    using P = TShapeProperty;
    using S = TdtpCropBitmap;
    // Crop coordinates beyond half the int range come only from broken files.
    constexpr double lo = INT_MIN / 2, hi = INT_MAX / 2;
    static const TShapePropertyTable table(&TdtpSnapBitmap::Properties(), {
        P::Int<&S::FCropRect, &TRect::Left>("CropRectLeft", 0).Range(lo, hi).Undoable<&S::SetCropRectLeft>(),
        P::Int<&S::FCropRect, &TRect::Top>("CropRectTop", 0).Range(lo, hi).Undoable<&S::SetCropRectTop>(),
        P::Int<&S::FCropRect, &TRect::Right>("CropRectRight", 0).Range(lo, hi).Undoable<&S::SetCropRectRight>(),
        P::Int<&S::FCropRect, &TRect::Bottom>("CropRectBottom", 0).Range(lo, hi).Undoable<&S::SetCropRectBottom>(),
        P::Bool<&S::FAdaptAspectToImage>("AdaptAspectToImage", false),
        // Loaded by LoadFromXml: it counts only for external images.
        P::Int<&S::FImageRotate>("ImageRotate", 0).NotLoaded().Undoable<&S::SetImageRotate>(),
    });
    return table;
}

void TdtpCropBitmap::LoadFromXml(TXmlNode node) {
    TdtpSnapBitmap::LoadFromXml(node);
    if (node.child("TempImage") && FDocument) FDocument->SetUpgradedFromPreviousVersion(true);
    FImageRotate = 0;
    if (FImage->Storage() == rsExternal) {
        // A turn is a number of quarter turns: 450 and -270 are 90.
        FImageRotate = ClampToInt(ReadInt(node, "ImageRotate", 0)) % 360;
        if (FImageRotate < 0) FImageRotate += 360;
        TurnExternalImage();
    }
    SetPlaceholderVisible(IsEmpty());
}

void TdtpCropBitmap::TurnExternalImage() {
    if (FImage->Storage() != rsExternal) return;
    if (FImageRotate == 90 || FImageRotate == 180 || FImageRotate == 270) {
        // The turned pixels become the resource's own (an edit of the
        // external image), so a later decode cannot lose the turn.
        TResourceAccess access(*FImage);
        if (TBitmap32* b = FImage->Bitmap()) {
            TBitmap32 turned(*b);
            if (FImageRotate == 90) RotateRight90(&turned);
            else if (FImageRotate == 180) Rotate180(&turned);
            else RotateLeft90(&turned);
            auto onChange = std::move(FImage->OnObjectChanged);
            FImage->OnObjectChanged = nullptr;
            FImage->SetBitmap(&turned);
            FImage->OnObjectChanged = std::move(onChange);
        }
    }
}

void TdtpCropBitmap::ImageLoaded() {
    FScaled.reset();
    DisableUndo();
    try {
        // The size alone: the photo is not decoded until it is drawn.
        const TPoint size = FImage->ImageSize();
        const int w = size.X, h = size.Y;
        SetPlaceholderVisible(w <= 0 || h <= 0);
        if (w > 0 && h > 0) {
            FCropRect = TRect(0, 0, w, h);
            if (FAdaptAspectToImage) FitToImage(w, h);
            else FCropRect = DefaultCropRect(w, h, FDocWidth, FDocHeight);
            if (FPreserveAspect) FixAspectRatio();
            Regenerate();
        }
    } catch (...) {
        EnableUndo();
        throw;
    }
    EnableUndo();
}

void TdtpCropBitmap::Rescale(double fx, double fy) {
    bool keep = FPreserveAspect;
    TdtpSnapBitmap::Rescale(fx, fy);
    if (Kind() == skPhoto) {
        TRect crop = GetDefaultCropRect();
        if (crop.Right > crop.Left && crop.Bottom > crop.Top) SetCropRect(crop);
    }
    FixAspectRatio();
    FPreserveAspect = keep;
}

void TdtpCropBitmap::SetDocSize(float width, float height) {
    if ((width != FDocWidth || height != FDocHeight) && (FDocWidth != 0 || FDocHeight != 0) && Kind() == skBackground)
        FPreserveAspect = false;
    TdtpSnapBitmap::SetDocSize(width, height);
}

void TdtpCropBitmap::PaintDIB(TBitmap32& bitmap, const TDeviceContext& device) {
    TResourceAccess access(*FImage);
    // Printing, export and thumbnails draw each photo once, usually much
    // smaller than stored: a JPEG is then decoded DCT-scaled to what this
    // drawing needs and not kept, instead of decoding (and holding) it whole.
    if (device.DeviceType != dtScreen && PaintScaled(bitmap, device)) return;
    FScaled.reset();
    TBitmap32* image = FImage->Bitmap();
    if (!image || image->Empty()) return;
    // A crop of no size (or one read broken from a file) shows nothing.
    int64_t cw = int64_t(FCropRect.Right) - FCropRect.Left, ch = int64_t(FCropRect.Bottom) - FCropRect.Top;
    if (cw <= 0 || ch <= 0) return;
    TRect src = IntersectRect(FCropRect, image->BoundsRect());
    if (src.IsEmpty()) return;
    TRect canvas = Normalized(CanvasRect());
    if (!SaneCanvas(canvas)) return;
    // The image's parts that the crop leaves beyond the image stay clear;
    // each axis scales by the crop's own extent.
    double kx = canvas.Width() / double(cw), ky = canvas.Height() / double(ch);
    TRect dst = canvas;
    int w = image->Width(), h = image->Height();
    // Margins are computed wide and kept inside the canvas.
    auto margin = [](double v, int limit) { return int(std::min<double>(RoundInt64(v), limit)); };
    if (FCropRect.Left < 0) dst.Left += margin(-double(FCropRect.Left) * kx, canvas.Width());
    if (FCropRect.Right > w) dst.Right -= margin((double(FCropRect.Right) - w) * kx, canvas.Width());
    if (FCropRect.Top < 0) dst.Top += margin(-double(FCropRect.Top) * ky, canvas.Height());
    if (FCropRect.Bottom > h) dst.Bottom -= margin((double(FCropRect.Bottom) - h) * ky, canvas.Height());
    if (dst.IsEmpty()) return;
    StretchImage(bitmap, dst, *image, src, device.Quality);
}

bool TdtpCropBitmap::PaintScaled(TBitmap32& bitmap, const TDeviceContext& device) {
    const int64_t cw = int64_t(FCropRect.Right) - FCropRect.Left, ch = int64_t(FCropRect.Bottom) - FCropRect.Top;
    if (cw <= 0 || ch <= 0) return false;
    TRect canvas = Normalized(CanvasRect());
    if (!SaneCanvas(canvas)) return false;
    const double kx = canvas.Width() / double(cw), ky = canvas.Height() / double(ch);
    const double scale = std::max(kx, ky);
    // A strip that only touches the photo's edge has nothing of it to paint.
    if (canvas.Bottom <= 0 || canvas.Top >= bitmap.Height() || canvas.Right <= 0 || canvas.Left >= bitmap.Width())
        return true;
    // An output made in strips paints the photo once per strip it crosses:
    // the decode is made at the first and dropped after the last (strips go
    // down the page), so each photo is decoded once and only the photos the
    // current strip crosses are held. Canvas sizes differ by a rounding
    // pixel between strips; a decode within 1% of the scale serves.
    if (!FScaled || FImage->ObjectModified() || FScaledChange != FImage->ChangeCount() ||
        !(std::fabs(FScaledScale - scale) <= 0.01 * scale)) {
        FScaled.reset();
        auto decoded = std::make_unique<TBitmap32>();
        TPoint full;
        if (!FImage->DecodeScaled(scale, *decoded, full)) return false;
        FScaled = std::move(decoded);
        FScaledFull = full;
        FScaledScale = scale;
        FScaledChange = FImage->ChangeCount();
    }
    struct TDropAfterLast {
        std::unique_ptr<TBitmap32>& held;
        bool last;
        ~TDropAfterLast() {
            if (last) held.reset();
        }
    } drop{FScaled, canvas.Bottom <= bitmap.Height()};
    TBitmap32& small = *FScaled;
    const int w = FScaledFull.X, h = FScaledFull.Y;
    TRect src = IntersectRect(FCropRect, TRect(0, 0, w, h));
    if (src.IsEmpty()) return true;
    TRect dst = canvas;
    auto margin = [](double v, int limit) { return int(std::min<double>(RoundInt64(v), limit)); };
    if (FCropRect.Left < 0) dst.Left += margin(-double(FCropRect.Left) * kx, canvas.Width());
    if (FCropRect.Right > w) dst.Right -= margin((double(FCropRect.Right) - w) * kx, canvas.Width());
    if (FCropRect.Top < 0) dst.Top += margin(-double(FCropRect.Top) * ky, canvas.Height());
    if (FCropRect.Bottom > h) dst.Bottom -= margin((double(FCropRect.Bottom) - h) * ky, canvas.Height());
    if (dst.IsEmpty()) return true;
    // The crop in the smaller image's pixels.
    const double fx = small.Width() / double(w), fy = small.Height() / double(h);
    TRect s(RoundInt(src.Left * fx), RoundInt(src.Top * fy), RoundInt(src.Right * fx), RoundInt(src.Bottom * fy));
    s = IntersectRect(s, small.BoundsRect());
    if (s.IsEmpty()) return true;
    StretchImage(bitmap, dst, small, s, device.Quality);
    return true;
}

// ---------------------------------------------------------------- registry

void RegisterBitmapShapeClasses() {
    // Photos carry effects: without their classes they would load as
    // effects that only keep their XML.
    RegisterEffectClasses();
    RegisterShapeClass("TdtpBitmapShape", &MakeShape<TdtpBitmapShape>);
    RegisterShapeClass("TdtpSnapBitmap", &MakeShape<TdtpSnapBitmap>);
    RegisterShapeClass("TdtpCropBitmap", &MakeShape<TdtpCropBitmap>);
}

} // namespace orlenza
