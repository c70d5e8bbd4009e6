#pragma once
// Drawing a bitmap through a map without rotation or shear (x' = ax u + ex,
// y' = dy v + fy), the common case of caches shown upright: the sample
// positions of every column and row are worked out once, not per span.
#include "raster/bitmap32.h"

namespace orlenza {

// Draws the area mapArea of map (map pixels) onto dest like
// TdtpMapSampler::SampleRect with n x n oversampling: each destination pixel
// (x, y) takes the bilinear samples at the map points of (x + 0.5 + ox,
// y + 0.5 + oy) for the sampler's sub-pixel offsets, each rounded to 1/256
// pixel, their per-channel integer mean is put on dest by the blend rule
// (merge where dest is not opaque) with map's master alpha. Only dest's clip
// rectangle changes. Returns false (and draws nothing) when ax or dy is 0 or
// a value is not finite, or n is outside 1..6.
bool SampleAxisAligned(const TBitmap32& map, TBitmap32& dest, double ax, double ex, double dy, double fy, int n,
                       const TFloatRect& mapArea);

} // namespace orlenza
