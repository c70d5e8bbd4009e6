#pragma once
// Private to the replacement kernels and their tests: the AVX2 form of the
// alpha-keyed row beside the portable one (replace.cpp), which is the
// reference.
#include "raster/replace.h"

namespace orlenza::detail {

// The alpha-keyed replacement of whole vectors of the span: colors[i], or
// color for every pixel when colors is null. Returns how many pixels from
// the start it did. Only to be called when HaveAvx2().
int ReplaceRowAlphaAvx2(TColor32* dst, const TColor32* key, const TColor32* colors, TColor32 color, int count);
// GatherRow's whole vectors; the same contract.
int GatherRowAvx2(const TColor32* table, int base, const int* index, int last, TColor32* out, int count);
int SelectRowAvx2(const int* index, int base, const TColor32* colors, TColor32 color, TColor32* out, int count);

} // namespace orlenza::detail
