#pragma once
// Whole-bitmap pixel routines: shifts, level images, alpha inversion,
// uniformity test, look-up tables, colour keys, rotations and flips. Each
// does nothing when given no bitmap.
#include <cstdint>

#include "raster/bitmap32.h"

namespace orlenza {

// The linear pixel array shifted by dx + dy * Width elements (positive:
// towards higher indices), vacated elements set to 0. A shift of 0 does
// nothing; a shift at least as long as the array clears it.
void ShiftBits(TBitmap32* bitmap, int dx, int dy);

// Level images: each pixel := round(A * 256 * k), clamped to 0..2^31 - 1
// (NaN k gives 0), A being its alpha.
void AlphaToLevels(TBitmap32* bitmap, double k);
// Each value v >= 256 := alpha min(v div 256, 255) with the RGB of color;
// values below 256 stay.
void LevelsToColor(TBitmap32* bitmap, TColor32 color);

// alpha := 255 - alpha, colour kept.
void InvertAlpha(TBitmap32* bitmap);
// Every pixel := its bitwise inverse in the colour channels, alpha kept.
void InvertRGB(TBitmap32* bitmap);

// True when every pixel equals color; rows tested in the order 0, H-1, 1,
// H-2, ...; a missing or empty bitmap gives true.
bool IsUniformColor(const TBitmap32* bitmap, TColor32 color);

// Per pixel with alpha above 0: red := r[red], green := g[green],
// blue := b[blue], alpha kept.
void ApplyLut(TBitmap32* bitmap, const uint8_t r[256], const uint8_t g[256], const uint8_t b[256]);
// The same for one span of pixels.
void LutRow(TColor32* p, int count, const uint8_t r[256], const uint8_t g[256], const uint8_t b[256]);

// Colour key: every pixel with alpha above 0 whose red, green and blue all
// lie within tolerance of the key's (ranges clamped to 0..255, bounds
// included) becomes $00FFFFFF. A negative tolerance keys nothing.
void ApplyColorKey(TBitmap32* bitmap, TColor32 key, int tolerance);
// The same for one span of pixels, with the ranges worked out once.
struct TColorKey {
    uint32_t RedLow = 0, RedSpan = 0, GreenLow = 0, GreenSpan = 0, BlueLow = 0, BlueSpan = 0;
    bool Empty = true; // a negative tolerance: nothing matches
    TColorKey() = default;
    TColorKey(TColor32 key, int tolerance);
};
void ColorKeyRow(TColor32* p, int count, const TColorKey& key);

// Dst element j*h + i := Src element i*w + j for i < h, j < w. Nothing when
// a bitmap is missing or either holds fewer than w*h pixels.
void TransposeBits(const TBitmap32* src, TBitmap32* dst, int w, int h);

// The raw form: dst[j * h + i] := src[i * w + j]; the arrays must not overlap.
void TransposeLinear(const uint32_t* src, uint32_t* dst, int w, int h);

void RotateLeft90(TBitmap32* bitmap);  // (x, y) -> (y, Width - 1 - x)
void RotateRight90(TBitmap32* bitmap); // (x, y) -> (Height - 1 - y, x)
void Rotate180(TBitmap32* bitmap);
void MirrorBits(TBitmap32* bitmap); // rows reversed left-right
void FlipBits(TBitmap32* bitmap);   // row y <-> row Height - 1 - y

} // namespace orlenza
