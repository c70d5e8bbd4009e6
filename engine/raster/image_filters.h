#pragma once
// Whole-image adjustments of our own, standing in for the image library's
// filters that the sharpen, white balance and filter-script effects call.
// Each works on straight colours and keeps alpha; pixels with alpha 0 are left
// alone. Neighbourhood filters read the edge pixels again where their window
// runs off the bitmap. Results do not depend on the number of threads.
#include <cstdint>

#include "raster/bitmap32.h"

namespace orlenza {

// Unsharp detail boost: with S the sum over the (2k + 1)^2 window around a
// channel value c (k = 1 for neighbourhood <= 8, else the k whose window has
// about neighbourhood + 1 pixels, at most 8) and N the window's pixel count
// less 1, c := clamp(c + round((N + 1) c - S) * intensity / (10 N))), the
// detail being c less the mean of its neighbours. Intensity <= 0: nothing.
void SharpenBitmap(TBitmap32& bitmap, int intensity, int neighbourhood);
// Each channel scaled so that the given colour becomes white:
// c := min(255, c * 255 / max(white channel, 1)).
void WhiteBalanceToColor(TBitmap32& bitmap, int red, int green, int blue);
// The average colour of the brightest hundredth of the visible pixels (by
// luma (61 R + 174 G + 21 B) >> 8; at least one pixel) taken as white.
void WhiteBalanceAuto(TBitmap32& bitmap);

// c := clamp(128 + round((c - 128) (100 + contrast) / 100)), contrast
// bounded to -100..10000.
void ContrastBitmap(TBitmap32& bitmap, int contrast);
// Red, green and blue each moved by its amount, clamped.
void IntensityRGB(TBitmap32& bitmap, int red, int green, int blue);
// Hue turned by hue degrees; saturation and value (HSV) or saturation and
// lightness (HSL) moved by the given percentage points and clamped to 0..100.
void HSVShift(TBitmap32& bitmap, int hue, int saturation, int value);
void HSLShift(TBitmap32& bitmap, int hue, int saturation, int lightness);
// 3 x 3 convolution of red, green and blue (kernel row by row), the sum
// divided by divisor (truncated) and clamped. Divisor 0: nothing.
void ConvolveBitmap(TBitmap32& bitmap, const int kernel[9], int divisor);
// Per channel: below the lower colour's channel the black colour's, above
// the upper colour's the white colour's, else kept (colours as 0x00RRGGBB).
void ThresholdBitmap(TBitmap32& bitmap, uint32_t lower, uint32_t upper, uint32_t black, uint32_t white);
// Per channel the range lower..upper stretched linearly over 0..255 (a
// channel whose range is empty is left alone).
void StretchLevels(TBitmap32& bitmap, uint32_t lower, uint32_t upper);
// Per channel histogram equalisation over the visible pixels.
void EqualizeHistogram(TBitmap32& bitmap);
// Relief lighting: the luma as a height map lit by a lamp at (lampX, lampY)
// standing hypot(lightX, lightY) (at least 1) pixels above the image; the lit
// colour (colour times the light's cosine on the relief) mixed in by
// percent (0..100).
void BumpMapBitmap(TBitmap32& bitmap, int lightX, int lightY, int lampX, int lampY, int percent, uint32_t colour);
// A magnifying lens over the ellipse with top-left (x, y) and size w x h:
// inside it a pixel at offset o from the centre (d = |o| in the ellipse's
// units) shows the pixel at o (1 - (1 - 1 / refraction) (1 - d^2)).
// Refraction <= 0 or an empty ellipse: nothing.
void LensBitmap(TBitmap32& bitmap, int x, int y, int w, int h, double refraction);
// Rows shifted sideways by round(amplitude sin(2 pi y / wavelength + phase
// degrees)); pixels from beyond the sides are mirrored back (reflective) or
// the edge pixel repeated. Wavelength 0: nothing.
void WaveBitmap(TBitmap32& bitmap, int amplitude, int wavelength, int phase, bool reflective);
// c := round(255 (c / 255)^(1 / gamma)) on the channels that are on.
// Gamma <= 0 or not finite: nothing.
void GammaBitmap(TBitmap32& bitmap, double gamma, bool red, bool green, bool blue);

} // namespace orlenza
