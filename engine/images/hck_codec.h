#pragma once
// The packing codec of HCK images and of bitmaps stored inside XML:
// HckPack(X) = C(RLE(C(Delta(X)))), where Delta is a running difference,
// C the rank-class coder and RLE the run-length coder. The byte layout of
// every stage is fixed (files written by us are read by older releases), so
// each stage is exposed for byte-exact tests.
//
// All decoders take untrusted input: every count and offset is checked
// against the bytes present and against the size the caller expects, and a
// bad block raises EdtpError instead of reading or allocating beyond it.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace orlenza {

using TBytes = std::vector<uint8_t>;
using TByteSpan = std::span<const uint8_t>;

namespace hck {

// Byte i becomes X[i] - X[i-1] (mod 256), X[-1] = 0; and the inverse.
void DeltaEncode(uint8_t* data, size_t n);
void DeltaDecode(uint8_t* data, size_t n);

// Rank-class coder. Decode raises EdtpError for a malformed block or when
// the announced length exceeds maxOut.
TBytes RankEncode(TByteSpan in);
TBytes RankDecode(TByteSpan in, size_t maxOut);
// Largest block RankEncode can produce for n input bytes.
size_t RankBound(size_t n);

// Run-length coder. Decode stops with EdtpError when the output would
// exceed maxOut or a chunk runs past the input.
TBytes RleEncode(TByteSpan in);
TBytes RleDecode(TByteSpan in, size_t maxOut);
size_t RleBound(size_t n);

} // namespace hck

// The whole packing chain. HckUnpack requires the unpacked result to be
// exactly expectedSize bytes; anything else raises EdtpError.
TBytes HckPack(TByteSpan in);
TBytes HckUnpack(TByteSpan packed, size_t expectedSize);

// Plane rearrangement of inline bitmap blocks: with g = size / stride whole
// groups, byte k of group i moves to k * g + i; the trailing size % stride
// bytes stay at the end. PlanesJoin is the inverse.
TBytes PlanesSplit(TByteSpan in, size_t stride);
TBytes PlanesJoin(TByteSpan in, size_t stride);

} // namespace orlenza
