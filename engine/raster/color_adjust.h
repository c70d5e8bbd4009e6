#pragma once
// Row kernels of the colour adjustments: sepia toning and hue, saturation
// and lightness shifts. Each works on one span of pixels in place, keeps
// alpha, and leaves pixels whose alpha is 0 exactly as they are. The
// effects hand them rows from the worker pool; the look-up-table kernel
// (LutRow) is in bitmaputils.h.
//
// Where the processor has AVX2 a vector form runs (color_adjust_avx2.cpp);
// it gives the same bits as the portable form, which is the reference.
#include <cstdint>

#include "raster/bitmap32.h"

namespace orlenza {

// Sepia: c := (61 red + 174 green + 21 blue) div 256; red := min(c + 2 depth,
// 255), green := min(c + depth, 255), blue := c. depth is clamped to 0..255.
void SepiaRow(TColor32* p, int count, int depth);

// The shifts of one HSL adjustment, ready for the row kernel.
struct THslShift {
    float Hue = 0;        // in [0, 1): added to the hue, which wraps round
    float Saturation = 0; // added, the sum limited to 0..1
    float Lightness = 0;  // added, the sum limited to 0..1
    // Shifts from any values: the hue reduced into [0, 1) with a floor, a
    // non-finite value counting as 0.
    static THslShift From(double hue, double saturation, double lightness);
    bool Identity() const { return Hue == 0 && Saturation == 0 && Lightness == 0; }
};

// Per pixel: hue, saturation and lightness in 0..1 by the usual conversion;
// h := h + Hue, reduced by 1 when above 1; s and l shifted and limited to
// 0..1; the colour converted back and rounded to the nearest byte.
void HslAdjustRow(TColor32* p, int count, const THslShift& shift);

} // namespace orlenza
