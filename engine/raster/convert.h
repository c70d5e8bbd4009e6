#pragma once
// The image codecs' bitmap (24-bit pixels with an optional separate alpha
// plane) and the threaded conversions between it and TBitmap32.
#include <cstdint>
#include <vector>

#include "raster/bitmap32.h"

namespace orlenza {

enum TImagePixelFormat : uint8_t { ie24RGB };

// Pixels of 3 bytes in the order blue, green, red, rows from the top
// without padding; Alpha is empty or one byte per pixel.
struct TImage24 {
    int Width = 0, Height = 0;
    TImagePixelFormat PixelFormat = ie24RGB;
    std::vector<uint8_t> Pixels;
    std::vector<uint8_t> Alpha;

    // Size with all pixels 0 and no alpha plane; the limits of TBitmap32
    // apply (EdtpError).
    void Allocate(int w, int h);
    bool HasAlphaChannel() const { return !Alpha.empty(); }
    // An alpha plane of the image's size, every value a.
    void CreateAlpha(uint8_t a);
    uint8_t* ScanLine(int y) { return Pixels.data() + size_t(y) * size_t(Width) * 3; }
    const uint8_t* ScanLine(int y) const { return Pixels.data() + size_t(y) * size_t(Width) * 3; }
    uint8_t* AlphaLine(int y) { return Alpha.data() + size_t(y) * size_t(Width); }
    const uint8_t* AlphaLine(int y) const { return Alpha.data() + size_t(y) * size_t(Width); }
    // Whether the buffers hold what Width and Height announce.
    bool Consistent() const;
};

// Bitmap := the image, alpha from the alpha plane (an image without one
// gets one, all 255). Rows are converted on the worker pool. An image whose
// buffers do not match its size raises EdtpError.
void ImageToBitmap32(TImage24& image, TBitmap32& bitmap);
// Image := the bitmap's colours with its alpha in the alpha plane.
void Bitmap32ToImage(TBitmap32& bitmap, TImage24& image);

} // namespace orlenza
