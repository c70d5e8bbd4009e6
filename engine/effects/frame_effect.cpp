/*
 * Draws the frame effect. Apply chooses ApplyPicture for a non-zero FillMethod and ApplyMat for 0.
 * ApplyPicture stretches the frame resource's bitmap over the shape's rectangle, rounded to
 * pixels, and merges it over the run's bitmap. For on-screen renders that keep the cache, the
 * stretched part is stored in FStretched under FStretchLock, keyed by picture, change count, size,
 * target, area and quality. It is reused until any of these differs or DropStretched clears it.
 * ApplyMat rasterises the mat's fill and outline into a scratch bitmap and merges it under the
 * photo.
 */
#include "effects/frame_effect.h"

#include "base/numbers.h"
#include "effects/effect_shape.h"
#include "raster/blend.h"
#include "raster/polygon_helpers.h"
#include "raster/resample.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace orlenza {

namespace {
// Bounds for the millimetre properties in the property table.
constexpr double kMaxMm = kMaxEffectMillimetres;
// Width of the mat's border band, millimetres.
constexpr float kBandWidth = 0.1f;

// The whole picture stretched over to (clipped to clip) with the given filter:
// copied (dmOpaque) or merged (dmBlend) onto dst. The picture's own draw
// settings are restored afterwards.
void StretchPicture(TBitmap32& picture, TBitmap32* dst, const TRect& to, const TRect& clip, TStretchFilter quality,
                    TDrawMode mode) {
    const TStretchFilter filter = picture.StretchFilter();
    const TDrawMode oldMode = picture.DrawMode();
    const TCombineMode combine = picture.CombineMode();
    const uint8_t master = picture.MasterAlpha();
    picture.SetStretchFilter(quality);
    picture.SetDrawMode(mode);
    // Merge mode and full master alpha make the stretch use the picture's own alpha at full
    // strength.
    picture.SetCombineMode(cmMerge);
    picture.SetMasterAlpha(255);
    // The destructor puts the four saved settings back even if StretchDraw throws.
    struct TRestore {
        TBitmap32& P;
        TStretchFilter F;
        TDrawMode D;
        TCombineMode C;
        uint8_t M;
        ~TRestore() {
            P.SetStretchFilter(F);
            P.SetDrawMode(D);
            P.SetCombineMode(C);
            P.SetMasterAlpha(M);
        }
    } restore{picture, filter, oldMode, combine, master};
    StretchDraw(dst, to, clip, &picture, picture.BoundsRect());
}
} // namespace

// The stretched copy is dropped before the change is announced.
TdtpFrameEffect::TdtpFrameEffect() : FFrame(std::make_unique<TdtpBitmapResource>()), FContext(*this) {
    FFrame->SetDocument(&FContext);
    FFrame->OnObjectChanged = [this](TdtpResource&) {
        DropStretched();
        EffectChanged();
    };
}

TdtpFrameEffect::~TdtpFrameEffect() {
    // FContext is destroyed before FFrame, so the resource is detached first and never calls back
    // into, or points at, a destroyed effect.
    FFrame->OnObjectChanged = nullptr;
    FFrame->SetDocument(nullptr);
}

void TdtpFrameEffect::DropStretched() {
    std::lock_guard<std::mutex> guard(FStretchLock);
    FStretched.Delete();
    // An empty key together with an empty bitmap forces the check in ApplyPicture to rebuild.
    FStretchKey = TStretchKey();
}

// Out-of-range values are clamped, for example 300 becomes 255 and -5 becomes 0.
void TdtpFrameEffect::SetFillAlpha(int v) { ChangeValue(FFillAlpha, uint32_t(std::clamp(v, 0, 255)), "FillAlpha"); }

void TdtpFrameEffect::LoadFrameFromFile(const std::string& fileName) {
    FFrame->LoadFromFile(fileName);
    // Loading a picture switches to method 1 and clearing switches to 0. EffectChanged runs even
    // when the method was already set.
    SetFillMethod(1);
    EffectChanged();
}

void TdtpFrameEffect::ClearFrame() {
    FFrame->Clear();
    SetFillMethod(0);
    EffectChanged();
}

const TEffectPropertyTable& TdtpFrameEffect::Properties() {
    using P = TEffectProperty;
    using E = TdtpFrameEffect;
    using B = TdtpEffect;
    static const TEffectPropertyTable table(&TdtpEffect::Properties(), {
        P::Int<&E::FFillAlpha>("FillAlpha", 0).Range(0, 255).Undoable<&E::SetFillAlpha>(),
        P::Color<&E::FFillColor>("FillColor", 0).Undoable<&E::SetFillColor>(),
        P::Float<&E::FFrameWidth>("FrameWidth", 0).Range(-kMaxMm, kMaxMm).Undoable<&E::SetFrameWidth>(),
        P::Float<&E::FFrameSpacing>("FrameSpacing", 0).Range(-kMaxMm, kMaxMm).Undoable<&E::SetFrameSpacing>(),
        P::Float<&E::FFrameRadius>("FrameRadius", 0).Range(-kMaxMm, kMaxMm).Undoable<&E::SetFrameRadius>(),
        P::Color<&E::FFrameColor>("FrameColor", 0).Undoable<&E::SetFrameColor>(),
        // The picture's element is always written and read only when present.
        P::Custom(
            "Frame", [](const B& e, TXmlNode n) { static_cast<const E&>(e).FFrame->SaveToXml(n.append_child("Frame")); },
            [](B& e, TXmlNode n) {
                // A missing Frame element leaves the current picture as it was.
                if (TXmlNode f = n.child("Frame")) static_cast<E&>(e).FFrame->LoadFromXML(f);
            }),
        P::Int<&E::FFillMethod>("FillMethod", 0).Range(INT_MIN, INT_MAX).Undoable<&E::SetFillMethod>(),
    });
    return table;
}

void TdtpFrameEffect::AddArchiveResourceNames(std::vector<std::string>& names) const {
    FFrame->AddArchiveResourceNames(names);
}

void TdtpFrameEffect::RenameArchiveResources(const std::map<std::string, std::string>& oldToNew) {
    RenameResourceStream(*FFrame, oldToNew);
}

void TdtpFrameEffect::AdjustCurbs(float& left, float& top, float& right, float& bottom) const {
    // With FrameWidth 8 and FrameSpacing 3, c = 11.5, so left, top and right become at least 11.5
    // and bottom at least 22.5. Margins are only raised, never lowered.
    if (FFillMethod != 0) return;
    const double fw = FFrameWidth, s = FFrameSpacing;
    const float c = float(std::max(fw + s + 0.5, 0.0));
    left = std::max(left, c);
    top = std::max(top, c);
    right = std::max(right, c);
    bottom = std::max(bottom, float(double(c) + fw + s));
}

void TdtpFrameEffect::Apply(TEffectRun& run) {
    if (!FParent || run.Bitmap.Empty()) return;
    if (FFillMethod != 0) ApplyPicture(run);
    else ApplyMat(run);
}

void TdtpFrameEffect::ApplyPicture(TEffectRun& run) {
    TResourceAccess access(*FFrame);
    TBitmap32* picture = FFrame->Bitmap();
    if (!picture || picture->Empty()) return;
    const TFloatRect& r = run.ShapeRect;
    // Edges are clamped to ±2^29 before rounding, so they and the target's width fit in an int.
    if (!std::isfinite(r.Left) || !std::isfinite(r.Top) || !std::isfinite(r.Right) || !std::isfinite(r.Bottom)) return;
    constexpr double lim = double(1 << 29);
    auto edge = [&](double v) { return RoundInt(std::clamp(v, -lim, lim)); };
    const TRect target(edge(r.Left), edge(r.Top), edge(r.Right), edge(r.Bottom));
    // A rectangle that rounds to no size, such as Left 10.4 and Right 10.6, draws nothing.
    if (target.Right <= target.Left || target.Bottom <= target.Top) return;
    const TRect area = IntersectRect(target, run.Bitmap.ClipRect());
    if (!area.IsEmpty()) {
        // On screen the cache is rebuilt after every edit of the shape at the
        // same size, and resampling a frame picture to a full page costs far
        // more than merging it: the stretched picture (the part of the
        // rectangle inside the cache, sampled as for the whole rectangle) is
        // kept for the next run. Prints and exports draw each page once.
        if (run.DC.DeviceType == dtScreen && !run.DC.DropCacheAfterRender) {
            std::lock_guard<std::mutex> guard(FStretchLock);
            const TStretchKey key{picture,         FFrame->ChangeCount(), picture->Width(), picture->Height(),
                                  target,          area,                  run.DC.Quality};
            if (!(FStretchKey == key) || FStretched.Empty()) {
                // With target (0,0,1000,800) and area (200,100,600,400), FStretched is 400 x 300
                // and the target maps to (-200,-100,800,700). The picture is sampled as for the
                // whole target, but only the area is stored.
                FStretched.SetSize(area.Width(), area.Height());
                // Opaque: every pixel of the stretch is written.
                const TRect to(target.Left - area.Left, target.Top - area.Top, target.Right - area.Left,
                               target.Bottom - area.Top);
                StretchPicture(*picture, &FStretched, to, FStretched.BoundsRect(), run.DC.Quality, dmOpaque);
                FStretchKey = key;
            }
            // The cached stretch is placed at the area's corner at full opacity.
            MergeDraw(&FStretched, &run.Bitmap, area.Left, area.Top, 255);
        } else {
            // Merged as the resampled pixels are made, only inside the cache.
            StretchPicture(*picture, &run.Bitmap, target, run.Bitmap.BoundsRect(), run.DC.Quality, dmBlend);
        }
    }
    // The content grows by the target within the bitmap even when the clip left nothing to draw.
    run.Bitmap.Changed();
    run.Content = UnionRect(run.Content, IntersectRect(target, run.Bitmap.BoundsRect()));
}

void TdtpFrameEffect::ApplyMat(TEffectRun& run) {
    const TdtpEffectShape& shape = *FParent;
    const double w = shape.DocWidth(), h = shape.DocHeight();
    const double s = FFrameSpacing, fw = FFrameWidth;
    // With w = 100, h = 80, s = 3 and fw = 8, the mat starts at (-3,-3) with size 106 x 91. It
    // reaches 3 beyond the left, top and right, and to 88 at the bottom.
    const double matW = w + 2 * s, matH = h + fw + s;
    // The negated test also rejects NaN sizes.
    if (!(matW > 0) || !(matH > 0)) return;
    const double smaller = w >= h ? h : w;
    // The radius is capped at half the smaller side: 50 on a 100 x 80 shape becomes 40.
    double radius = std::min(double(FFrameRadius), smaller / 2);
    if (!(radius > 0)) radius = 0; // negative radii are square corners
    const TdtpMatrix& m = shape.Transform().Matrix();
    ArrayOfArrayOfFPoint lines(1);
    if (radius != 0)
        AddRoundRectPoints(lines[0], float(-s), float(-s), float(matW), float(matH), float(radius), float(radius), m.A);
    else
        AddRectPoints(lines[0], float(-s), float(-s), float(matW), float(matH));
    TRasterPolygon polygon, band;
    // The 0.1 mm band is built only when FrameWidth is positive.
    BuildRasterPolygon(lines, m, polygon, kBandWidth, true, fw > 0, band);
    TBitmap32& bitmap = run.Bitmap;
    // The mat is drawn into a scratch bitmap of the same size, so that it can be merged beneath
    // the photo's pixels as a whole.
    TBitmap32 t(bitmap.Width(), bitmap.Height());
    t.SetCombineMode(cmMerge);
    if (FFillAlpha != 0) polygon.DrawFill(t, SetAlpha(Color32(FFillColor), int(FFillAlpha)));
    if (fw > 0) band.DrawFill(t, Color32(FFrameColor));
    else polygon.DrawEdge(t, Color32(FFrameColor));
    MergeUnder(&bitmap, &t, 255);
    bitmap.Changed();
    // The mat can reach into the margins, so the whole bitmap counts as content.
    run.Content = bitmap.BoundsRect();
}

} // namespace orlenza
