#include "effects/noise_effect.h"

#include "raster/noise.h"

#include <climits>

namespace orlenza {

const TEffectPropertyTable& TdtpNoiseEffect::Properties() {
    using P = TEffectProperty;
    using E = TdtpNoiseEffect;
    static const TEffectPropertyTable table(&TdtpEffect::Properties(), {
        // Written in the float form; a whole number reads back as itself.
        P::Float<&E::FTypeNoise>("TypeNoise", 0).Range(INT32_MIN, INT32_MAX).Undoable<&E::SetTypeNoise>(),
        P::Int<&E::FAmount>("Amount", 0).Range(INT32_MIN, INT32_MAX).Undoable<&E::SetAmount>(),
    });
    return table;
}

uint64_t TdtpNoiseEffect::Seed() const {
    if (FSeeded) return FSeed;
    return (uint64_t(uint32_t(FAmount)) << 32) ^ (uint64_t(uint32_t(FTypeNoise)) << 8) ^ uint64_t(uint32_t(Index() + 1));
}

void TdtpNoiseEffect::Apply(TEffectRun& run) {
    if (FAmount <= 0) return;
    // Transparent pixels get no noise, so the content stays.
    if (FTypeNoise == 1)
        AddColorNoise(run.Bitmap, FAmount, Seed());
    else
        AddMonoNoise(run.Bitmap, FAmount, Seed());
    run.Bitmap.Changed();
}

} // namespace orlenza
