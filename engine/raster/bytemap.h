#pragma once
// 8-bit single-channel image of a bitmap's size (coverage and alpha maps).
#include <cstdint>
#include <cstddef>

#include "raster/bitmap32.h"

namespace orlenza {

enum TConversionType : uint8_t { ctRed, ctGreen, ctBlue, ctAlpha, ctUniformRGB, ctWeightedRGB };

class TByteMap {
public:
    TByteMap() = default;
    TByteMap(int w, int h) { SetSize(w, h); }
    ~TByteMap();
    TByteMap(const TByteMap& other);
    TByteMap& operator=(const TByteMap& other);
    TByteMap(TByteMap&& other) noexcept;
    TByteMap& operator=(TByteMap&& other) noexcept;
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    bool Empty() const { return FWidth == 0 || FHeight == 0; }
    // All bytes 0; same size keeps them. Same limits as TBitmap32::SetSize.
    void SetSize(int w, int h);
    uint8_t* Bits() { return FBits; }
    const uint8_t* Bits() const { return FBits; }
    uint8_t* ScanLine(int y) { return FBits + size_t(y) * size_t(FWidth); }
    const uint8_t* ScanLine(int y) const { return FBits + size_t(y) * size_t(FWidth); }
    uint8_t Value(int x, int y) const {
        return unsigned(x) < unsigned(FWidth) && unsigned(y) < unsigned(FHeight) ? ScanLine(y)[x] : 0;
    }
    void SetValue(int x, int y, uint8_t v) {
        if (unsigned(x) < unsigned(FWidth) && unsigned(y) < unsigned(FHeight)) ScanLine(y)[x] = v;
    }
    void Clear(uint8_t v = 0);

    // Takes the bitmap's size and one value per pixel: one channel, the
    // plain mean (R + G + B) div 3, or the luminance (77 R + 150 G + 29 B) >> 8.
    void ReadFrom(const TBitmap32& src, TConversionType ct);
    // Writes the values into the bitmap (same size needed, else nothing):
    // one channel, or all three colour channels for the RGB kinds; other
    // channels kept.
    void WriteTo(TBitmap32& dst, TConversionType ct) const;

private:
    void FreeBits() noexcept;
    int FWidth = 0, FHeight = 0;
    uint8_t* FBits = nullptr; // AllocPixelMemory (scratch.h)
};

} // namespace orlenza
