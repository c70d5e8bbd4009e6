/*
 * Runs the effect over one rectangle of a bitmap, clipped to its bounds, with a fresh device
 * context.
 */
#include "effects/color_function_effect.h"

namespace orlenza {

void TdtpColorFunctionEffect::ApplyToRect(TBitmap32& bitmap, const TRect& rect) {
    TDeviceContext dc;
    TEffectRun run{bitmap, dc, IntersectRect(rect, bitmap.BoundsRect()),
                   TFloatRect(0, 0, float(bitmap.Width()), float(bitmap.Height()))};
    Apply(run);
}

} // namespace orlenza
