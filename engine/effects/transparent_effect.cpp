/*
 * Turns TransColor and Tolerance into a colour key once per run in BeginRun, which returns false
 * when that key is empty, then applies the key to each row with ColorKeyRow.
 */
#include "effects/transparent_effect.h"

#include <climits>

namespace orlenza {

const TEffectPropertyTable& TdtpTransparentEffect::Properties() {
    using P = TEffectProperty;
    using E = TdtpTransparentEffect;
    static const TEffectPropertyTable table(&TdtpEffect::Properties(), {
        P::Int<&E::FTolerance>("Tolerance", 0).Range(INT32_MIN, INT32_MAX).Undoable<&E::SetTolerance>(),
        P::Color<&E::FTransColor>("TransColor", 0).Undoable<&E::SetTransColor>(),
    });
    return table;
}

bool TdtpTransparentEffect::BeginRun(const TEffectRun& /*run*/) {
    // Rebuilt at the start of each run, so a change to either property is used by the next run.
    FKey = TColorKey(Color32(FTransColor), FTolerance);
    return !FKey.Empty;
}

void TdtpTransparentEffect::ProcessRow(TColor32* pixels, int count, int, int, const TEffectRun&) const {
    ColorKeyRow(pixels, count, FKey);
}

} // namespace orlenza
