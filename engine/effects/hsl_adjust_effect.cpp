/*
 * Shifts hue, saturation and lightness of each pixel row by the effect's three values, with the
 * shift worked out once per run.
 */
#include "effects/hsl_adjust_effect.h"

#include <cmath>

namespace orlenza {

const TEffectPropertyTable& TdtpHSLAdjustEffect::Properties() {
    using P = TEffectProperty;
    using E = TdtpHSLAdjustEffect;
    static const TEffectPropertyTable table(&TdtpEffect::Properties(), {
        P::Float<&E::FHue>("Hue", 0).Undoable<&E::SetHue>(),
        P::Float<&E::FSaturation>("Saturation", 0).Undoable<&E::SetSaturation>(),
        P::Float<&E::FLightness>("Lightness", 0).Undoable<&E::SetLightness>(),
    });
    return table;
}

void TdtpHSLAdjustEffect::SetHue(float v) {
    // NaN or infinite values are ignored and the old value stays.
    if (std::isfinite(v)) ChangeValue(FHue, v, "Hue");
}
void TdtpHSLAdjustEffect::SetSaturation(float v) {
    if (std::isfinite(v)) ChangeValue(FSaturation, v, "Saturation");
}
void TdtpHSLAdjustEffect::SetLightness(float v) {
    if (std::isfinite(v)) ChangeValue(FLightness, v, "Lightness");
}

bool TdtpHSLAdjustEffect::BeginRun(const TEffectRun& /*run*/) {
    // ProcessRow reads FShift, so this must run first. It returns false when FShift.Identity()
    // holds.
    FShift = THslShift::From(FHue, FSaturation, FLightness);
    return !FShift.Identity();
}

void TdtpHSLAdjustEffect::ProcessRow(TColor32* pixels, int count, int, int, const TEffectRun&) const {
    HslAdjustRow(pixels, count, FShift);
}

} // namespace orlenza
