#pragma once
// Stretched drawing of one bitmap into another with the seven resampling
// filters. Kernels are separable and applied with integer weights (14-bit,
// each output's weights adding up to exactly 16384): for each output row the
// source columns are weighted first (rounded and clamped to 8 bits), then
// the rows; only the destination pixels inside the clip rectangle are
// computed.
#include <cstdint>
#include <vector>

#include "raster/bitmap32.h"

namespace orlenza {

constexpr int kStretchWeightBits = 14;

// The kernel of a filter at distance x (source pixels at scale 1) and its
// radius. sfNearest has no kernel (radius 0).
double StretchKernel(TStretchFilter f, double x);
double StretchRadius(TStretchFilter f);

// Contributors of destination positions first .. first + count - 1 when
// srcLen source pixels from srcStart map onto dstLen destination pixels.
struct TStretchWeights {
    struct TEntry {
        int Start = 0; // first source index
        int Count = 0;
        int Offset = 0; // into W
    };
    std::vector<TEntry> E;
    std::vector<int16_t> W;
};
TStretchWeights BuildStretchWeights(TStretchFilter f, int srcStart, int srcLen, int dstLen, int first, int count);
// Nearest neighbour: source index of each destination position.
std::vector<int> BuildNearestIndices(int srcStart, int srcLen, int dstLen, int first, int count);

// Draws srcRect of src stretched onto dstRect of dst, computing only the
// pixels inside clip (and dst's clip rectangle), with src's StretchFilter,
// DrawMode, CombineMode and MasterAlpha. With dmBlend and cmBlend the blend
// rule applies where the destination is opaque and the merge rule elsewhere.
// Nothing for empty or inverted rectangles or a missing bitmap.
void StretchDraw(TBitmap32* dst, const TRect& dstRect, const TRect& clip, const TBitmap32* src,
                 const TRect& srcRect);
void StretchDraw(TBitmap32* dst, const TRect& dstRect, const TBitmap32* src);

// dst := src resampled to dst's present size with filter f (plain copy).
void ResampleBitmap(const TBitmap32& src, TBitmap32& dst, TStretchFilter f);

} // namespace orlenza
