#pragma once
// The HCK file: a 24-byte little-endian header, then the pixel block of one
// page (or, with PageCount > 1, length-prefixed page records), the plane data
// raw or packed with HckPack. We always write four 8-bit planes A, R, G, B.
#include "base/types.h"
#include "images/hck_codec.h"
#include "raster/bitmap32.h"

namespace orlenza {

#pragma pack(push, 1)
struct THckHeader {
    char Magic[4] = {'H', 'C', 'K', 0};
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t PageCount = 1;
    uint8_t BitsA = 8, BitsR = 8, BitsG = 8, BitsB = 8, BitsI = 0;
    uint8_t Compression = 1;
    uint8_t ColorModel = 0;
    uint8_t Reserved = 0;
};
#pragma pack(pop)
static_assert(sizeof(THckHeader) == 24);

// True when the data start with the "HCK" magic (24 header bytes present).
bool IsHckData(TByteSpan d);

// Encodes a bitmap as an HCK file. Raises "Unable to compress" on failure.
TBytes HckEncode(const TBitmap32& bmp);

// Decodes page `page` of an HCK file. When maxSize has positive extents and
// the image exceeds them, it is reduced by box averaging (never to 0). A
// 0-pixel image leaves out unchanged. consumed receives the bytes read.
// Raises "Image file is corrupted", "Requested non-existing page", "Unable to
// decompress" or "No suitable codec found".
void HckDecode(TByteSpan d, TBitmap32& out, TPoint maxSize, int page, size_t* consumed = nullptr,
               THckHeader* header = nullptr);

// Box average of src into dst (dst sized by the caller): each destination
// pixel is the truncated mean of its block of source pixels, channel by
// channel, with the block extents split as evenly as the remainder rule gives.
void HckBoxReduce(const TBitmap32& src, TBitmap32& dst);

} // namespace orlenza
