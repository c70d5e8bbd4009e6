/*
 * Stores the bevel's settings and applies them through BevelBitmap. Azimuth, Elevation, Depth and
 * Blur reach the pixels; Channel, EmbossP and Preview are only read and written with the effect.
 */
#include "effects/bevel_effect.h"

#include "raster/bevel.h"

#include <climits>

namespace orlenza {

const TEffectPropertyTable& TdtpBevelEffect::Properties() {
    using P = TEffectProperty;
    using E = TdtpBevelEffect;
    // Azimuth and Elevation read from files are held within plus or minus kMaxEffectMillimetres.
    // The integer values take the whole int32 range.
    constexpr double lim = kMaxEffectMillimetres;
    static const TEffectPropertyTable table(&TdtpEffect::Properties(), {
        P::Int<&E::FChannel>("Channel", 0).Range(INT32_MIN, INT32_MAX).Undoable<&E::SetChannel>(),
        P::Int<&E::FEmbossP>("EmbossP", 0).Range(INT32_MIN, INT32_MAX).Undoable<&E::SetEmbossP>(),
        P::Float<&E::FAzimuth>("Azimuth", 0).Range(-lim, lim).Undoable<&E::SetAzimuth>(),
        P::Int<&E::FBlur>("Blur", 0).Range(INT32_MIN, INT32_MAX).Undoable<&E::SetBlur>(),
        P::Float<&E::FElevation>("Elevation", 0).Range(-lim, lim).Undoable<&E::SetElevation>(),
        P::Int<&E::FDepth>("Depth", 0).Range(INT32_MIN, INT32_MAX).Undoable<&E::SetDepth>(),
        P::Bool<&E::FPreview>("Preview", false).Undoable<&E::SetPreview>(),
    });
    return table;
}

void TdtpBevelEffect::Apply(TEffectRun& run) {
    // Depth and Blur are integers here and are passed on as floats.
    BevelBitmap(run.Bitmap, FAzimuth, FElevation, float(FDepth), float(FBlur));
}

} // namespace orlenza
