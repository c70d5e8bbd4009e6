#pragma once
// Private to the colour kernels and their tests: the portable and the AVX2
// forms side by side, so that tests can hold each against the other.
#include "raster/color_adjust.h"

namespace orlenza::detail {

// The portable forms: every pixel of the span.
void SepiaRowPortable(TColor32* p, int count, int depth);
void HslAdjustRowPortable(TColor32* p, int count, const THslShift& shift);
// One pixel of the portable HSL adjustment (alpha above 0).
TColor32 HslAdjustPixel(TColor32 c, const THslShift& shift);

// Whether the processor runs the AVX2 forms.
bool HaveAvx2();
// The AVX2 forms: the pixels of the span in whole vectors; they return how
// many pixels from the start they did (the caller finishes the rest with
// the portable form). Only to be called when HaveAvx2().
int SepiaRowAvx2(TColor32* p, int count, int depth);
int HslAdjustRowAvx2(TColor32* p, int count, const THslShift& shift);

} // namespace orlenza::detail
