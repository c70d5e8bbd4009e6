#pragma once
// The stack blur and the small pixel routines of the outline-keeping blur.
//
// StackBlur weights the pixels around each pixel like a tent: radius r gives
// the 2r + 1 neighbours along a row the weights 1, 2, ..., r + 1, ..., 2, 1
// (edge pixels repeated where the window runs off the bitmap), and divides the
// sum by (r + 1)^2, truncating. Rows are worked first, then columns, each pass
// truncating its result to 8 bits, on all four channels. Sums are running sums,
// so the cost does not grow with the radius; no table depends on the radius.
#include <cstdint>

#include "raster/bitmap32.h"

namespace orlenza {

// Radius <= 0: nothing. A radius beyond the bitmap's larger side is taken as
// that side (the work is bounded by the bitmap, not by the number). Rows and
// column strips run on the worker pool; results do not depend on the thread
// count.
void StackBlur(TBitmap32& bitmap, int radius);
// The same blur of a single channel: a plane of width x height bytes, row
// after row with no gap. It gives the bytes StackBlur gives that channel of
// a bitmap (the channels never mix).
void StackBlurBytes(uint8_t* plane, int width, int height, int radius);

// Exact n div d for 0 <= n < 256 * d and 1 <= d <= 2^22 through one 64-bit
// multiply and shift (exposed for tests).
struct TTentDivider {
    explicit TTentDivider(uint32_t d);
    uint32_t Div(uint32_t n) const { return uint32_t((uint64_t(n) * FMagic) >> FShift); }
    uint64_t FMagic;
    int FShift;
};

// For every pixel index of Src: Dst's red, green and blue := Src's alpha;
// Dst's alpha kept. Nothing when the pixel counts differ.
void AlphaToGrey(TBitmap32& dst, const TBitmap32& src);
// For every pixel index of Src: Dst's alpha := (61 R + 174 G + 21 B) >> 8 of
// the Src pixel (a grey level g gives g); Dst's colour kept. Nothing when the
// pixel counts differ.
void GreyToAlpha(TBitmap32& dst, const TBitmap32& src);
// Every pixel whose alpha is not 255 becomes opaque: alpha 0 gives opaque
// white, any other alpha keeps its red, green and blue.
void FlattenOnWhite(TBitmap32& bitmap);

} // namespace orlenza
