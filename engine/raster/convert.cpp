/*
 * Converts between the codec image (three bytes per pixel plus an optional alpha plane) and
 * TBitmap32, in both directions. Each direction sizes the target first and wraps the work in
 * BeginUpdate and Lock. These are paired with Unlock and EndUpdate even when a row throws. Rows
 * are converted on the worker pool, each independent of the others. Triple byte 0 becomes the low
 * byte of a TColor32, byte 2 bits 16..23, and alpha the top byte.
 */
#include "raster/convert.h"

#include <string>

#include "base/error.h"
#include "raster/workerpool.h"

namespace orlenza {

void TImage24::Allocate(int w, int h) {
    // The product is taken in 64 bits so a huge width times height cannot wrap past the limit.
    if (w < 0 || h < 0 || int64_t(w) * int64_t(h) > kMaxBitmapPixels)
        throw EdtpError("Invalid bitmap size: " + std::to_string(w) + " x " + std::to_string(h));
    Width = w;
    Height = h;
    PixelFormat = ie24RGB;
    Pixels.assign(size_t(w) * size_t(h) * 3, 0);
    Alpha.clear();
}

void TImage24::CreateAlpha(uint8_t a) { Alpha.assign(size_t(Width) * size_t(Height), a); }

bool TImage24::Consistent() const {
    if (Width < 0 || Height < 0 || int64_t(Width) * Height > kMaxBitmapPixels) return false;
    size_t n = size_t(Width) * size_t(Height);
    return Pixels.size() == n * 3 && (Alpha.empty() || Alpha.size() == n);
}

void ImageToBitmap32(TImage24& image, TBitmap32& bitmap) {
    if (!image.Consistent()) throw EdtpError("Invalid image buffer");
    // The opaque plane made here stays in the caller's image.
    if (!image.HasAlphaChannel()) image.CreateAlpha(255);
    bitmap.SetSize(image.Width, image.Height);
    bitmap.BeginUpdate();
    bitmap.Lock();
    try {
        int w = image.Width;
        ParallelRows(0, image.Height, [&](int y) {
            const uint8_t* s = image.ScanLine(y);
            const uint8_t* a = image.AlphaLine(y);
            TColor32* d = bitmap.ScanLine(y);
            for (int x = 0; x < w; ++x)
                d[x] = TColor32(s[3 * x]) | (TColor32(s[3 * x + 1]) << 8) | (TColor32(s[3 * x + 2]) << 16) |
                       (TColor32(a[x]) << 24);
        });
    } catch (...) {
        // Released in the reverse order of taking before the exception is passed on.
        bitmap.Unlock();
        bitmap.EndUpdate();
        throw;
    }
    bitmap.Unlock();
    bitmap.EndUpdate();
}

void Bitmap32ToImage(TBitmap32& bitmap, TImage24& image) {
    image.Allocate(bitmap.Width(), bitmap.Height());
    // Gives AlphaLine a plane to point at; the loop overwrites every byte.
    image.CreateAlpha(0);
    bitmap.BeginUpdate();
    bitmap.Lock();
    try {
        int w = bitmap.Width();
        ParallelRows(0, bitmap.Height(), [&](int y) {
            const TColor32* s = bitmap.ScanLine(y);
            uint8_t* d = image.ScanLine(y);
            uint8_t* a = image.AlphaLine(y);
            for (int x = 0; x < w; ++x) {
                TColor32 c = s[x];
                d[3 * x] = uint8_t(c);
                d[3 * x + 1] = uint8_t(c >> 8);
                d[3 * x + 2] = uint8_t(c >> 16);
                a[x] = uint8_t(c >> 24);
            }
        });
    } catch (...) {
        bitmap.Unlock();
        bitmap.EndUpdate();
        throw;
    }
    bitmap.Unlock();
    bitmap.EndUpdate();
}

} // namespace orlenza
