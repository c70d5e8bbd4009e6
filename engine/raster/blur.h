#pragma once
// Box-blur passes over level images (see bitmaputils.h) and the shadow and
// feather blurs built from them. The passes read the pixel array as one
// linear sequence of signed 32-bit values, so a window runs from the end of
// one row into the start of the next; sums are 64-bit so no level overflows.
#include <cstdint>

#include "raster/bitmap32.h"

namespace orlenza {

// d[i] := (sum of s[k], k from i + lead - size + 1 to i + lead, terms outside
// the array counted as 0) div size, truncating toward zero. Nothing when a
// bitmap is missing, the pixel counts differ, size < 1 or the count is
// smaller than size.
void BoxBlurPass(const TBitmap32* src, TBitmap32* dst, int lead, int size);

// Four box passes of width round(radius) each way (2 becomes 3; below 2
// nothing), leads alternating so that pairs of passes stay centred.
void ShadowBlur(TBitmap32* bitmap, double radius);
// ShadowBlur on a raw array of w x h levels.
void ShadowBlurLevels(int32_t* levels, int w, int h, double radius);
// One centred box pass each way of the odd width round(radius) (or + 1);
// below 2 nothing.
void FeatherBlur(TBitmap32* bitmap, double radius);
// FeatherBlur on a raw array of w x h levels.
void FeatherBlurLevels(int32_t* levels, int w, int h, double radius);

// Exact truncating division of |n| < 2^60 by a divisor 1..2^28 through a
// multiply and shift (exposed for tests).
struct TExactDivider {
    explicit TExactDivider(uint32_t d);
    int64_t Div(int64_t n) const {
        if (FOne) return n;
        if (n >= 0) return int64_t(uint64_t((unsigned __int128)uint64_t(n) * FMagic >> 64) >> FShift);
        return -int64_t(uint64_t((unsigned __int128)uint64_t(-n) * FMagic >> 64) >> FShift);
    }
    uint64_t FMagic;
    int FShift; // beyond the 64 bits of the product's low half
    bool FOne;
};

} // namespace orlenza
