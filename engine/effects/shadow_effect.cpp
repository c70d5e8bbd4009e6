/*
 * A drop shadow's property table, clamped setters and drawing. Apply turns the shifted alpha into
 * an int32 level per pixel, blurs the levels, and merges them under the shape in Color.
 * AdjustCurbs widens the margins by the same offset and blur.
 */
#include "effects/shadow_effect.h"

#include "base/numbers.h"
#include "raster/scratch.h"
#include "raster/shadow.h"

#include <algorithm>
#include <climits>

namespace orlenza {

namespace {
// Intensities of 255 and more already make every visible pixel's shadow
// opaque; larger values change nothing.
constexpr float kMaxIntensity = 1000.0f;
// Offsets are bounded by this limit in millimetres.
constexpr double kMaxMm = kMaxEffectMillimetres;
} // namespace

const TEffectPropertyTable& TdtpShadowEffect::Properties() {
    using P = TEffectProperty;
    using E = TdtpShadowEffect;
    static const TEffectPropertyTable table(&TdtpEffect::Properties(), {
        P::Int<&E::FDeltaA>("DeltaA", 13).Range(INT32_MIN, INT32_MAX).Undoable<&E::SetDeltaA>(),
        P::Float<&E::FDeltaS>("DeltaS", 1.0).Range(-kMaxMm, kMaxMm).Undoable<&E::SetDeltaS>(),
        P::Float<&E::FDeltaX>("DeltaX", 0).Range(-kMaxMm, kMaxMm).Undoable<&E::SetDeltaX>(),
        P::Float<&E::FDeltaY>("DeltaY", 0).Range(-kMaxMm, kMaxMm).Undoable<&E::SetDeltaY>(),
        P::Float<&E::FIntensity>("Intensity", 0).Range(0, kMaxIntensity).Undoable<&E::SetIntensity>(),
        P::Float<&E::FBlur>("Blur", 0).Range(-kMaxMm, kMaxMm).Undoable<&E::SetBlur>(),
        P::Color<&E::FColor>("Color", 0).Undoable<&E::SetColor>(),
    });
    return table;
}

void TdtpShadowEffect::SetIntensity(float v) {
    // Clamped to 0..kMaxIntensity.
    ChangeValue(FIntensity, float(ClampF(v, 0, kMaxIntensity)), "Intensity");
}

namespace {
// The offset along one axis, at most the largest effect size.
double Offset(float s, float c) { return std::clamp(double(s) * double(c), -kMaxMm, kMaxMm); }
} // namespace

// The offset is in millimetres, DeltaS x DeltaX bounded to kMaxMm, times the run's pixels per
// millimetre. For example, DeltaS 2, DeltaX 0.5 and dpm 10 give 10 px.
int TdtpShadowEffect::OffsetX(double dpm) const { return RoundInt(Offset(FDeltaS, FDeltaX) * dpm); }
int TdtpShadowEffect::OffsetY(double dpm) const { return RoundInt(dpm * Offset(FDeltaS, FDeltaY)); }

void TdtpShadowEffect::Apply(TEffectRun& run) {
    TBitmap32& b = run.Bitmap;
    const int64_t n = b.PixelCount();
    // An empty bitmap needs no scratch space.
    if (n == 0) return;
    const double d = run.Dpm();
    // Four bytes per pixel, one int32 level each.
    TScratchBlock levels(size_t(n) * 4);
    int32_t* l = levels.As<int32_t>();
    // Negative intensities count as 0.
    ShiftedAlphaLevels(b, l, OffsetX(d), OffsetY(d), std::max(0.0, double(FIntensity)));
    // The blur width is converted from millimetres to pixels.
    ShadowBlurLevels(l, b.Width(), b.Height(), double(FBlur) * d);
    MergeLevelsUnder(b, l, Color32(FColor));
    // The shifts and blur passes run along the whole pixel array, so the
    // shadow may reach any pixel.
    run.Content = b.BoundsRect();
}

void TdtpShadowEffect::AdjustCurbs(float& left, float& top, float& right, float& bottom) const {
    // Margins are in millimetres and never shrink. With Blur 1, DeltaS 1, DeltaX 2 and DeltaY 0:
    // left +0, right +3.5, top +1.5, bottom +1.5.
    const double blur = 1.5 * double(FBlur), x = Offset(FDeltaS, FDeltaX), y = Offset(FDeltaS, FDeltaY);
    left += float(std::max(0.0, blur - x));
    right += float(std::max(0.0, x + blur));
    top += float(std::max(0.0, blur - y));
    bottom += float(std::max(0.0, y + blur));
}

} // namespace orlenza
