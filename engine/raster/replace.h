#pragma once
// Replacing pixels by new colours as far as a key bitmap says: the shared
// step of the gradient and texture effects. For each pixel the key pixel S
// (at the same place in another bitmap, or the pixel itself) gives an
// opacity A and a strength M by the key channel:
//   red, green, blue: A = S's alpha, M = S's red, green or blue;
//   alpha:            A = S's alpha, M = 255 where S is visible;
//   any:              A = M = 255 where S is visible, else 0.
// Then, with G the new colour and D the pixel: nothing when A or M is 0;
// D := G with alpha (G.alpha x A) div 255 when M is 255; otherwise G merged
// over D with master alpha M (MergePixel), with alpha (G.alpha x A) div 255.
#include <cstdint>

#include "raster/bitmap32.h"

namespace orlenza {

enum TReplaceKey : uint8_t { rkRed, rkGreen, rkBlue, rkAlpha, rkAny };

// One pixel (the reference).
TColor32 ReplacePixel(TColor32 d, TColor32 s, TColor32 g, TReplaceKey key);
// dst[i] := ReplacePixel(dst[i], key[i], colors[i]); key may be dst itself.
void ReplaceRow(TColor32* dst, const TColor32* key, const TColor32* colors, int count, TReplaceKey k);
// The same with one colour for the whole span.
void ReplaceRowUniform(TColor32* dst, const TColor32* key, TColor32 color, int count, TReplaceKey k);

// out[i] := table[min(base + index[i], last)] for a table of last + 1
// colours; base + index[i] must not be negative (a gradient's ramp
// positions along a row).
void GatherRow(const TColor32* table, int base, const int* index, int last, TColor32* out, int count);
// out[i] := index[i] > base ? colors[i] : color (a gradient's square bands:
// the column's colour where the column's part of the ramp is the larger).
void SelectRow(const int* index, int base, const TColor32* colors, TColor32 color, TColor32* out, int count);

} // namespace orlenza
