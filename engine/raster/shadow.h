#pragma once
// Drop shadows, fused: the steps of a shadow (the shape's alpha made a level
// image, shifted, blurred, coloured and put under the shape) each read and
// write the whole cache, so the passes that can run together do:
//   ShiftedAlphaLevels  = a copy, AlphaToLevels (k), ShiftBits (dx, dy)
//   ShadowBlurLevels    = ShadowBlur on a raw level array (blur.h)
//   MergeLevelsUnder    = LevelsToColor (color), MergeUnder (255)
// Each gives exactly the values of the separate routines (bitmaputils.h,
// blur.h, blend.h), on the linear pixel array as they do.
#include <cstdint>

#include "raster/bitmap32.h"
#include "raster/blur.h"

namespace orlenza {

// levels[i] := round(A * 256 * k) (clamped to 0 .. 2^31 - 1, NaN k gives 0)
// of src's pixel i - (dx + dy * Width), 0 where that lies outside the array;
// a shift as long as the array leaves only zeros. levels holds PixelCount
// values.
void ShiftedAlphaLevels(const TBitmap32& src, int32_t* levels, int dx, int dy, double k);

// bitmap[i] := MergePixel(bitmap[i], u, 255) where u is levels[i] turned into
// colour: alpha min(v div 256, 255) with color's RGB for v >= 256, the value
// itself below. levels holds the bitmap's PixelCount values.
void MergeLevelsUnder(TBitmap32& bitmap, const int32_t* levels, TColor32 color);

} // namespace orlenza
