#pragma once
// TdtpCmykFunctionEffect: the base of effects that pass whole rows through a
// colour transform (the CMYK proof). Rows go to the worker pool like every
// pixel effect's; ApplyToRow runs the effect on one row of any bitmap.
#include "effects/pixel_effect.h"

namespace orlenza {

class TdtpCmykFunctionEffect : public TdtpPixelEffect {
public:
    // The effect over row y of bitmap (nothing for a row outside it).
    void ApplyToRow(TBitmap32& bitmap, int y);
};

} // namespace orlenza
