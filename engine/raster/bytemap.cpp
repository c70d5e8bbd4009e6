#include "raster/bytemap.h"

#include <algorithm>
#include <string>

#include "base/error.h"
#include "raster/workerpool.h"

namespace orlenza {

void TByteMap::SetSize(int w, int h) {
    if (w < 0 || h < 0 || int64_t(w) * int64_t(h) > kMaxBitmapPixels)
        throw EdtpError("Invalid bitmap size: " + std::to_string(w) + " x " + std::to_string(h));
    if (w == FWidth && h == FHeight) return;
    std::vector<uint8_t>(size_t(w) * size_t(h), 0).swap(FBits);
    FWidth = w;
    FHeight = h;
}

void TByteMap::Clear(uint8_t v) { std::fill(FBits.begin(), FBits.end(), v); }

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
            for (int x = 0; x < w; ++x) d[x] = (d[x] & 0xFF000000u) | (uint32_t(s[x]) * 0x010101u);
        } else {
            uint32_t mask = ~(0xFFu << shift);
            for (int x = 0; x < w; ++x) d[x] = (d[x] & mask) | (uint32_t(s[x]) << shift);
        }
    });
    dst.Changed();
}

} // namespace orlenza
