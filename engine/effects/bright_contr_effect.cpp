/*
 * Builds the brightness/contrast lookup table from the two stored values. Setters refuse values
 * that are not finite. BuildTables computes one table and copies it to all three channels.
 */
#include "effects/bright_contr_effect.h"

#include "base/numbers.h"

#include <algorithm>
#include <cmath>

namespace orlenza {

const TEffectPropertyTable& TdtpBrightContrEffect::Properties() {
    using P = TEffectProperty;
    using E = TdtpBrightContrEffect;
    // A missing "Contrast" reads as 0 (every colour one grey), as older
    // files expect.
    static const TEffectPropertyTable table(&TdtpEffect::Properties(), {
        P::Float<&E::FBrightness>("Brightness", 0).Undoable<&E::SetBrightness>(),
        P::Float<&E::FContrast>("Contrast", 0).Undoable<&E::SetContrast>(),
    });
    return table;
}

void TdtpBrightContrEffect::SetBrightness(float v) {
    // A NaN or infinite value is ignored and the present value stays.
    if (std::isfinite(v)) ChangeValue(FBrightness, v, "Brightness");
}

void TdtpBrightContrEffect::SetContrast(float v) {
    if (std::isfinite(v)) ChangeValue(FContrast, v, "Contrast");
}

TLut8 TdtpBrightContrEffect::Table(double brightness, double contrast) {
    TLut8 t;
    for (int i = 0; i < 256; ++i)
        t[size_t(i)] = uint8_t(std::clamp(RoundInt((i - 127) * contrast + 127 + brightness), 0, 255));
    return t;
}

void TdtpBrightContrEffect::BuildTables() {
    FRLut = Table(FBrightness, FContrast);
    FGLut = FBLut = FRLut;
}

} // namespace orlenza
