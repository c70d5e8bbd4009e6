/*
 * Keeps a width by height array of bytes in memory from AllocPixelMemory, which FreeBits releases
 * with the byte count of the current size, so the size fields must describe the block until it is
 * freed. Copies go through SetSize and one memcpy, while moves hand over the pointer and leave the
 * source empty at 0 x 0. ReadFrom and WriteTo convert row by row on the worker pool.
 */
#include "raster/bytemap.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "base/error.h"
#include "raster/scratch.h"
#include "raster/workerpool.h"

namespace orlenza {

void TByteMap::SetSize(int w, int h) {
    // The product is taken in 64 bits so that sizes such as 70000 x 70000 are rejected instead of
    // overflowing int.
    if (w < 0 || h < 0 || int64_t(w) * int64_t(h) > kMaxBitmapPixels)
        throw EdtpError("Invalid bitmap size: " + std::to_string(w) + " x " + std::to_string(h));
    if (w == FWidth && h == FHeight) return;
    const size_t n = size_t(w) * size_t(h);
    // The new block is obtained before the old one is freed, and the size fields change only after
    // FreeBits, which needs the old size; an empty area gets no block and FBits stays null.
    uint8_t* bits = n ? static_cast<uint8_t*>(AllocPixelMemory(n)) : nullptr;
    FreeBits();
    FBits = bits;
    FWidth = w;
    FHeight = h;
}

TByteMap::~TByteMap() { FreeBits(); }

void TByteMap::FreeBits() noexcept {
    FreePixelMemory(FBits, size_t(FWidth) * size_t(FHeight));
    FBits = nullptr;
    FWidth = FHeight = 0;
}

// Members start at 0 and null, so the assignment allocates a fresh block.
TByteMap::TByteMap(const TByteMap& o) { *this = o; }

TByteMap& TByteMap::operator=(const TByteMap& o) {
    if (this == &o) return *this;
    SetSize(o.FWidth, o.FHeight);
    // FBits is null when the source is empty, and memcpy is then skipped.
    if (FBits) std::memcpy(FBits, o.FBits, size_t(FWidth) * size_t(FHeight));
    return *this;
}

TByteMap::TByteMap(TByteMap&& o) noexcept
    : FWidth(std::exchange(o.FWidth, 0)), FHeight(std::exchange(o.FHeight, 0)), FBits(std::exchange(o.FBits, nullptr)) {}

TByteMap& TByteMap::operator=(TByteMap&& o) noexcept {
    if (this == &o) return *this;
    FreeBits();
    FWidth = std::exchange(o.FWidth, 0);
    FHeight = std::exchange(o.FHeight, 0);
    FBits = std::exchange(o.FBits, nullptr);
    return *this;
}

void TByteMap::Clear(uint8_t v) {
    if (FBits) std::memset(FBits, v, size_t(FWidth) * size_t(FHeight));
}

void TByteMap::ReadFrom(const TBitmap32& src, TConversionType ct) {
    SetSize(src.Width(), src.Height());
    int w = FWidth;
    ParallelRows(0, FHeight, [&](int y) {
        const TColor32* s = src.ScanLine(y);
        uint8_t* d = ScanLine(y);
        switch (ct) {
        case ctRed: for (int x = 0; x < w; ++x) d[x] = uint8_t(s[x] >> 16); break;
        case ctGreen: for (int x = 0; x < w; ++x) d[x] = uint8_t(s[x] >> 8); break;
        case ctBlue: for (int x = 0; x < w; ++x) d[x] = uint8_t(s[x]); break;
        case ctAlpha: for (int x = 0; x < w; ++x) d[x] = uint8_t(s[x] >> 24); break;
        case ctUniformRGB:
            for (int x = 0; x < w; ++x)
                d[x] = uint8_t((((s[x] >> 16) & 255) + ((s[x] >> 8) & 255) + (s[x] & 255)) / 3);
            break;
        case ctWeightedRGB:
            for (int x = 0; x < w; ++x)
                d[x] = uint8_t((((s[x] >> 16) & 255) * 77 + ((s[x] >> 8) & 255) * 150 + (s[x] & 255) * 29) >> 8);
            break;
        }
    });
}

void TByteMap::WriteTo(TBitmap32& dst, TConversionType ct) const {
    if (dst.Width() != FWidth || dst.Height() != FHeight) return;
    int w = FWidth;
    ParallelRows(0, FHeight, [&](int y) {
        const uint8_t* s = ScanLine(y);
        TColor32* d = dst.ScanLine(y);
        int shift = ct == ctRed ? 16 : ct == ctGreen ? 8 : ct == ctBlue ? 0 : 24;
        if (ct == ctUniformRGB || ct == ctWeightedRGB) {
            // Multiplying by 0x010101 repeats the byte in red, green and blue, so 0x80 gives
            // 0x808080; alpha is kept.
            for (int x = 0; x < w; ++x) d[x] = (d[x] & 0xFF000000u) | (uint32_t(s[x]) * 0x010101u);
        } else {
            // The mask clears only the written channel's byte before the value is ORed in.
            uint32_t mask = ~(0xFFu << shift);
            for (int x = 0; x < w; ++x) d[x] = (d[x] & mask) | (uint32_t(s[x]) << shift);
        }
    });
    dst.Changed();
}

} // namespace orlenza
