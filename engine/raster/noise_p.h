#pragma once
// Private to the noise kernels and their tests: the portable and the AVX2
// row forms side by side, so that tests can hold each against the other.
#include "raster/noise.h"

namespace orlenza::detail {

// The portable form: pixels x0 .. x0 + count - 1 of a row (p points at x0).
void NoiseRowPortable(TColor32* p, int x0, int count, const TNoiseRow& rng, int range, bool colour);
// The AVX2 form: the pixels of the span in whole vectors; returns how many
// pixels from the start it did (the caller finishes the rest with the
// portable form). Only for 1 <= range <= 65536 and when HaveAvx2().
int NoiseRowAvx2(TColor32* p, int x0, int count, const TNoiseRow& rng, int range, bool colour);

} // namespace orlenza::detail
