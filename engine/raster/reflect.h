#pragma once
// Reflections: the opaque pixels of a bitmap's rows mirrored about its
// horizontal middle, fading towards the bottom, and put under the bitmap.
#include <cstdint>

#include "raster/bitmap32.h"

namespace orlenza {

// The first reflected row of a bitmap of the given height: round(height / 100
// * startPercent), at least 0 (a negative percentage reads no row before the
// bitmap).
int ReflectionStartRow(int height, int startPercent);

// The alpha of the reflection of source row i (i >= i0): how many rows k of
// i0 .. i - 1 are multiples of step (a step below 2 counts as 1), at most 255.
// So the alpha grows by one every step rows, from 0 at row i0.
int ReflectionAlpha(int i, int i0, int step);

// For every source row i from i0 = ReflectionStartRow(H, startPercent) to
// H - 1, each pixel of alpha exactly 255 is mirrored to row H - 1 - i, same
// column, with alpha ReflectionAlpha(i), and put under the pixel there
// (MergePixel(pixel, mirrored, 255)). Pixels nothing is mirrored to keep
// their value. Rows are read before any is written.
void ReflectUnder(TBitmap32& bitmap, int step, int startPercent);

} // namespace orlenza
