#pragma once
// Coverage maps of masks: how a mask's coverage (a byte map, 0 hidden ..
// 255 kept) is combined with a shape's alpha, and the fused kernels of the
// masks that derive a coverage from pixels (the feathered edge, the grey
// levels of a mask picture).
//
// The combining table (A the current alpha, B the mask's coverage; the
// result replaces A):
//   moMultiply    A = 0: 0; B = 0 or A = 255: B; B = 255: A; else (B * A) div 255
//   moAdd         min(A + B, 255)
//   moSubstract   max(A - B, 0)
//   moReplace     B
//   moMax         max(A, B)
//   moMin         min(A, B)
//   moDifference  |A - B|
//   moExclusion   A = 255: 255; B = 255 or A = 0: B; B = 0: A;
//                 else 255 - ((255 - B) * (255 - A)) div 255
// (The special cases of moMultiply and moExclusion agree with their general
// formulas, which is what lets the fast loops run without branches.)
#include <cstdint>

#include "raster/bytemap.h"

namespace orlenza {

// Stored as its ordinal; the names are the file format's.
enum TdtpMaskOperation : uint8_t {
    moMultiply,
    moAdd,
    moSubstract,
    moReplace,
    moMax,
    moMin,
    moDifference,
    moExclusion
};
constexpr int kMaskOperationCount = 8;

// One entry of the table, written as the table reads (the reference of the
// fast loops). An operation outside the table gives A.
uint8_t CombineValue(uint8_t a, uint8_t b, TdtpMaskOperation op);

// out[i] := CombineValue(a[i], b[i], op) for count bytes; out may be a or b.
void CombineBytes(const uint8_t* a, const uint8_t* b, uint8_t* out, int count, TdtpMaskOperation op);

// Out := the operation's result for the bytes of A and B at each position.
// Raises "Maps must be assigned" when a map is missing and "Maps must be
// equal size" when A and B differ in size; Out takes A's size (Out may be A
// or B); nothing more when A is empty.
void CombineMaps(const TByteMap* a, const TByteMap* b, TByteMap* out, TdtpMaskOperation op);

// The final mapping of a feathered edge: max(0, round((v / 255 - 0.5) * 2 * 255)),
// so 127 gives 0, 128 gives 1, 191 gives 127 and 255 gives 255.
uint8_t FeatherEdgeValue(uint8_t v);

// The feathered coverage of an alpha map, fused: the alpha as a level image
// (A * 256), FeatherBlur of the given radius over it (blur.h: one centred box
// pass each way along the linear array), the level turned back into an alpha
// (min(v div 256, 255); levels below 256 give 0) and the edge mapping above.
// out takes alpha's size.
void FeatherCoverage(const TByteMap& alpha, TByteMap& out, double radius);

// (R + G + B) div 3 of count pixels (black gives 0, white 255; alpha ignored).
void GreyCoverageRow(const TColor32* src, uint8_t* dst, int count);

} // namespace orlenza
