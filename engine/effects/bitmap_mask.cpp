/*
 * Paints a mask's coverage from a picture resource and links that resource to the document the
 * mask belongs to. TMaskResourceContext resolves the archive and file names through the mask's
 * effect and shape. TdtpBitmapMask owns the picture, redraws on its changes, and in PaintMask
 * stretches it into the byte map. Its grey levels become coverage before the position mask's own
 * painting runs. The property table saves the picture as an "Image" child element.
 */
#include "effects/bitmap_mask.h"

#include "base/numbers.h"
#include "core/document.h"
#include "effects/effect_resource.h"
#include "effects/effect_shape.h"
#include "effects/mask_effect.h"
#include "raster/bitmaputils.h"
#include "raster/resample.h"
#include "raster/workerpool.h"

#include <algorithm>
#include <cmath>

namespace orlenza {

namespace {
// Any missing link from mask to effect to shape to document gives nullptr. Archive then returns
// nullptr and LocateFilename false.
TdtpDocument* DocumentOf(const TdtpMask& m) {
    const TdtpMaskEffect* e = m.Parent();
    const TdtpEffectShape* s = e ? e->Parent() : nullptr;
    return s ? s->Document() : nullptr;
}

// Edges beyond this many pixels come only from absurd placements; they are
// held there so that widths stay within an int.
constexpr double kMaxEdge = double(1 << 29);
// Not-finite values become 0, then the value is clamped and rounded. For example 1e12 becomes
// 536870912.
int Edge(double v) { return RoundInt(std::clamp(std::isfinite(v) ? v : 0.0, -kMaxEdge, kMaxEdge)); }
} // namespace

TsdStorage* TMaskResourceContext::Archive() {
    TdtpDocument* doc = DocumentOf(FMask);
    return doc ? doc->Archive() : nullptr;
}

bool TMaskResourceContext::LocateFilename(std::string& AName) {
    TdtpDocument* doc = DocumentOf(FMask);
    return doc && doc->LocateFilename(AName);
}

// FImage is declared before FContext, so the picture exists before the context that refers to this
// mask is built and attached.
TdtpBitmapMask::TdtpBitmapMask() : FImage(std::make_unique<TdtpBitmapResource>()), FContext(*this) {
    FImage->SetDocument(&FContext);
    FImage->OnObjectChanged = [this](TdtpResource&) { MaskChanged(); };
}

// Members are destroyed in reverse order, so FContext goes before FImage. The image is detached
// first so it never refers to the destroyed context or calls into a half-destroyed mask.
TdtpBitmapMask::~TdtpBitmapMask() {
    FImage->OnObjectChanged = nullptr;
    FImage->SetDocument(nullptr);
}

// Example: a view of (0, 0, 200, 100) with Left 0.25 and Width 0.75 gives a left edge of 50 and a
// right edge of 150.
TRect TdtpBitmapMask::TargetRect(const TRect& view) const {
    const double w = view.Width(), h = view.Height();
    return TRect(Edge(w * FLeft + view.Left), Edge(h * FTop + view.Top), Edge(w * FWidth + view.Left),
                 Edge(h * FHeight + view.Top));
}

void TdtpBitmapMask::PaintMask(TByteMap& map, const TByteMap& alphaMap, const TRect& view) {
    // An empty map skips the picture, but the position mask's painting below still runs.
    if (!map.Empty()) {
        TResourceAccess access(*FImage);
        TBitmap32* image = FImage->Bitmap();
        if (image && !image->Empty()) {
            // The whole map first takes the outside value; only the part covered by the picture is
            // overwritten.
            map.Clear(FOutsideIsTransparent ? 255 : 0);
            const TRect target = TargetRect(view);
            const TRect area = IntersectRect(target, TRect(0, 0, map.Width(), map.Height()));
            if (!target.IsEmpty() && !area.IsEmpty()) {
                // The picture (turned when asked) is copied stretched over
                // the target; only the part inside the map is computed.
                TBitmap32 turned;
                TBitmap32* src = image;
                // A turn works on a copy, so the resource's own bitmap keeps its orientation. Any
                // other rotation value draws the picture unturned.
                if (FRotation == frRotate90 || FRotation == frRotate180 || FRotation == frRotate270) {
                    turned = *image;
                    if (FRotation == frRotate90) RotateLeft90(&turned);
                    else if (FRotation == frRotate180) Rotate180(&turned);
                    else RotateRight90(&turned);
                    src = &turned;
                }
                const TStretchFilter filter = src->StretchFilter();
                const TDrawMode mode = src->DrawMode();
                // src may be the resource's own bitmap, so its filter and draw mode are put back
                // both on return and when StretchDraw throws.
                src->SetStretchFilter(sfLinear);
                src->SetDrawMode(dmOpaque);
                TBitmap32 t(area.Width(), area.Height());
                // t covers only the visible area, so the target moves into t's coordinates.
                // Example: target (20, 10, 220, 110) on a 100 x 100 map gives area (20, 10, 100,
                // 100) and dst (0, 0, 200, 100), clipped to t's 80 x 90 pixels.
                TRect dst = target;
                dst.Left -= area.Left;
                dst.Right -= area.Left;
                dst.Top -= area.Top;
                dst.Bottom -= area.Top;
                try {
                    StretchDraw(&t, dst, t.BoundsRect(), src, src->BoundsRect());
                } catch (...) {
                    src->SetStretchFilter(filter);
                    src->SetDrawMode(mode);
                    throw;
                }
                src->SetStretchFilter(filter);
                src->SetDrawMode(mode);
                // Each task writes only its own map row, so rows can be converted in parallel.
                ParallelRows(0, area.Height(), [&](int y) {
                    GreyCoverageRow(t.ScanLine(y), map.ScanLine(area.Top + y) + area.Left, area.Width());
                });
            }
        }
    }
    TdtpMask::PaintMask(map, alphaMap, view);
}

void TdtpBitmapMask::AddArchiveResourceNames(std::vector<std::string>& names) const {
    FImage->AddArchiveResourceNames(names);
}

void TdtpBitmapMask::RenameArchiveResources(const std::map<std::string, std::string>& oldToNew) {
    RenameResourceStream(*FImage, oldToNew);
}

const TMaskPropertyTable& TdtpBitmapMask::Properties() {
    using P = TMaskProperty;
    using M = TdtpMask;
    static const TMaskPropertyTable table(&TdtpPositionMask::Properties(), {
        P::Bool<&TdtpBitmapMask::FOutsideIsTransparent>("OutsideIsTransparent", false),
        P::Custom(
            "Image",
            [](const M& m, TXmlNode n) {
                // The element is always written, even for an empty picture.
                static_cast<const TdtpBitmapMask&>(m).FImage->SaveToXml(n.append_child("Image"));
            },
            [](M& m, TXmlNode n) {
                auto& b = static_cast<TdtpBitmapMask&>(m);
                // A file without the element empties the picture instead of keeping the present
                // one.
                if (TXmlNode img = n.child("Image")) b.FImage->LoadFromXML(img);
                else b.FImage->Clear();
            }),
    });
    return table;
}

} // namespace orlenza
