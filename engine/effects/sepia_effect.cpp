/*
 * Sepia's property table and row hook. ProcessRow hands each pixel run to SepiaRow with Depth; x,
 * y and the run are unused.
 */
#include "effects/sepia_effect.h"

#include "raster/color_adjust.h"

#include <algorithm>

namespace orlenza {

const TEffectPropertyTable& TdtpSepiaEffect::Properties() {
    using P = TEffectProperty;
    using E = TdtpSepiaEffect;
    static const TEffectPropertyTable table(&TdtpEffect::Properties(), {
        P::Int<&E::FDepth>("Depth", 0).Range(0, 255).Undoable<&E::SetDepth>(),
    });
    return table;
}

// Clamping keeps Depth within the table's byte range.
void TdtpSepiaEffect::SetDepth(int v) { ChangeValue(FDepth, std::clamp(v, 0, 255), "Depth"); }

void TdtpSepiaEffect::ProcessRow(TColor32* pixels, int count, int, int, const TEffectRun&) const {
    SepiaRow(pixels, count, FDepth);
}

} // namespace orlenza
