#pragma once
// The bevel: a shape's pixels lit from one direction as if its alpha, once
// blurred, were a height map; and the small colour routines it is built from.
#include <cstdint>

#include "raster/bitmap32.h"

namespace orlenza {

// Blur = 0: nothing. Otherwise, with H the bitmap's alpha blurred by the
// stack blur of radius round(Blur) and h = H / 255, the light
// L = (cos z, 0, sin z) (z = Azimuth in degrees) and k = 0.3 Depth: every
// pixel with alpha a > 0, except those of the last row and column, gets
//   dR = (h(x+1, y) - h(x+1, y+1)) k, dB = (h(x, y+1) - h(x+1, y+1)) k,
//   s = VectorCosine(L, (-dR, 1, -dB)) Blur,
//   pixel := PremultiplyColor(ScaleAlpha(AdjustHSL(pixel, 0, 0, 0.9 s), a / 255));
// then the bitmap is stack-blurred by round(Elevation). On flat parts s = 0
// and opaque pixels keep their colour; slopes facing the light get lighter.
// Rows run on the worker pool (each pixel depends only on itself and H).
void BevelBitmap(TBitmap32& bitmap, float azimuth, float elevation, float depth, float blur);

// Hue, saturation and lightness (each 0..1, the usual double-cone HSL) of the
// colour, each moved by its delta and clamped to 0..1, and converted back
// (channels rounded); alpha kept. Zero deltas keep the colour exactly.
TColor32 AdjustHSL(TColor32 color, double dh, double ds, double dl);
// f >= 1: unchanged; else alpha := trunc(alpha f), colour kept.
TColor32 ScaleAlpha(TColor32 color, double f);
// Alpha 0 gives 0; alpha 255 unchanged; otherwise red, green and blue :=
// trunc(c alpha / 255), alpha kept.
TColor32 PremultiplyColor(TColor32 color);
// The usual double-cone HSL of red, green and blue (all 0..1) and back.
void RgbToHsl(double r, double g, double b, double& h, double& s, double& l);
void HslToRgb(double h, double s, double l, double& r, double& g, double& b);
// (U . V) / (|U| |V|); 1 when |U| |V| <= 1e-40.
double VectorCosine(const double u[3], const double v[3]);

} // namespace orlenza
