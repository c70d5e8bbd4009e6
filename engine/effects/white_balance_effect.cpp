/*
 * Chooses between two balancing routines. A Blur of exactly 1 passes Color's three channels to
 * WhiteBalanceToColor; any other value runs WhiteBalanceAuto on the run's bitmap.
 */
#include "effects/white_balance_effect.h"

#include "raster/image_filters.h"

#include <climits>

namespace orlenza {

const TEffectPropertyTable& TdtpWhiteBalanceEffect::Properties() {
    using P = TEffectProperty;
    using E = TdtpWhiteBalanceEffect;
    static const TEffectPropertyTable table(&TdtpEffect::Properties(), {
        P::Int<&E::FBlur>("Blur", 0).Range(INT32_MIN, INT32_MAX).Undoable<&E::SetBlur>(),
        P::Color<&E::FColor>("Color", 0).Undoable<&E::SetColor>(),
    });
    return table;
}

void TdtpWhiteBalanceEffect::Apply(TEffectRun& run) {
    // TColor holds red in the low byte, then green, then blue: for example 0x0080FF gives red 255,
    // green 128 and blue 0.
    if (FBlur == 1)
        WhiteBalanceToColor(run.Bitmap, int(FColor & 255), int((FColor >> 8) & 255), int((FColor >> 16) & 255));
    else
        WhiteBalanceAuto(run.Bitmap);
}

} // namespace orlenza
