/*
 * Sharpen's property table and drawing. Apply runs the sharpen filter over the whole run bitmap at
 * intensity 5 x Sharpen with 8 neighbours. Content is left as it is.
 */
#include "effects/sharpen_effect.h"

#include "raster/image_filters.h"

#include <algorithm>
#include <climits>

namespace orlenza {

const TEffectPropertyTable& TdtpSharpenEffect::Properties() {
    using P = TEffectProperty;
    using E = TdtpSharpenEffect;
    static const TEffectPropertyTable table(&TdtpEffect::Properties(), {
        P::Int<&E::FSharpen>("Sharpen", 0).Range(INT32_MIN, INT32_MAX).Undoable<&E::SetSharpen>(),
    });
    return table;
}

// Sharpen 3 gives intensity 15. The product is computed in 64 bits and clamped, so a huge Sharpen
// cannot overflow.
void TdtpSharpenEffect::Apply(TEffectRun& run) {
    // Intensity 5 x Sharpen (bounded so the product stays an int).
    SharpenBitmap(run.Bitmap, int(std::clamp<int64_t>(int64_t(FSharpen) * 5, INT32_MIN, INT32_MAX)), 8);
}

} // namespace orlenza
