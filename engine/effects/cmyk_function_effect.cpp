/*
 * Runs the effect on one bitmap row by building a run whose Content is just that row.
 */
#include "effects/cmyk_function_effect.h"

namespace orlenza {

void TdtpCmykFunctionEffect::ApplyToRow(TBitmap32& bitmap, int y) {
    if (y < 0 || y >= bitmap.Height()) return;
    TDeviceContext dc;
    // ShapeRect still spans the whole bitmap; only Content narrows to row y.
    TEffectRun run{bitmap, dc, TRect(0, y, bitmap.Width(), y + 1),
                   TFloatRect(0, 0, float(bitmap.Width()), float(bitmap.Height()))};
    Apply(run);
}

} // namespace orlenza
