/*
 * Holds the three channel tables, starts them as identity, rebuilds them before each run and sends
 * each row through LutRow.
 */
#include "effects/color_lut_effect.h"

#include "raster/bitmaputils.h"

namespace orlenza {

TdtpColorLUTEffect::TdtpColorLUTEffect() {
    // Each table maps i to i at first, so an effect whose BuildTables fills nothing changes no
    // pixel.
    for (int i = 0; i < 256; ++i) FRLut[size_t(i)] = FGLut[size_t(i)] = FBLut[size_t(i)] = uint8_t(i);
}

bool TdtpColorLUTEffect::IsIdentity() const {
    for (int i = 0; i < 256; ++i)
        if (FRLut[size_t(i)] != i || FGLut[size_t(i)] != i || FBLut[size_t(i)] != i) return false;
    return true;
}

bool TdtpColorLUTEffect::BeginRun(const TEffectRun& /*run*/) {
    BuildTables();
    // True only when some rebuilt table changes at least one value.
    return !IsIdentity();
}

void TdtpColorLUTEffect::ProcessRow(TColor32* pixels, int count, int, int, const TEffectRun&) const {
    LutRow(pixels, count, FRLut.data(), FGLut.data(), FBLut.data());
}

} // namespace orlenza
