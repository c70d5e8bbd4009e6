/*
 * Sizes, renders and encodes a page for the web export, and writes the result's byte count for
 * display. WebExportSize takes the 300-dpi pixel size as the maximum and half of it as the start,
 * with the start height tied to the width through WebHeightForWidth, which with WebWidthForHeight
 * keeps the full image's aspect. RenderWebExportPage draws the page once at full size and flattens
 * it onto white. EncodeWebJpeg only reads that bitmap, resizing it to the chosen size before
 * encoding, so it can be called again on the same rendering for another size or quality.
 */
#include "project/web_export.h"

#include "base/error.h"
#include "base/numbers.h"
#include "core/page.h"
#include "core/render.h"
#include "project/export_pages.h"
#include "project/jpeg_stream.h"
#include "raster/resample.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace orlenza {

TWebExportSize WebExportSize(const TdtpPage& page) {
    TWebExportSize s;
    TPoint full = ExportPixelSize(page, kWebExportDpi);
    s.FullWidth = std::max(full.X, 0);
    s.FullHeight = std::max(full.Y, 0);
    s.StartWidth = s.FullWidth / 2;
    s.StartHeight = s.FullHeight / 2;
    // The height is recomputed from the aspect rather than halved: full 3 x 7 starts at width 1
    // and height round(7 / 3) = 2, not 7 / 2 = 3. When a full side is 0 both start values stay the
    // integer halves.
    if (s.FullWidth > 0 && s.FullHeight > 0) s.StartHeight = WebHeightForWidth(s.StartWidth, s.FullWidth, s.FullHeight);
    return s;
}

// The upper bound is at least 1, so std::clamp always gets lo <= hi even for a zero or negative
// full width.
int WebClampWidth(int width, int fullWidth) { return std::clamp(width, 1, std::max(1, fullWidth)); }

int WebHeightForWidth(int width, int fullWidth, int fullHeight) {
    if (fullWidth < 1 || fullHeight < 1) return 1;
    width = WebClampWidth(width, fullWidth);
    // The result is rounded to nearest and kept in 1..fullHeight: width 1000 of 2480 x 3508 gives
    // round(1414.5) = 1415.
    return std::clamp(RoundInt(double(width) * fullHeight / fullWidth), 1, fullHeight);
}

int WebWidthForHeight(int height, int fullWidth, int fullHeight) {
    if (fullWidth < 1 || fullHeight < 1) return 1;
    // WebClampWidth serves for the height too, clamping it to 1..fullHeight.
    height = WebClampWidth(height, fullHeight);
    return std::clamp(RoundInt(double(height) * fullWidth / fullHeight), 1, fullWidth);
}

TBitmap32 RenderWebExportPage(TdtpPage& page) {
    page.LoadPageAsNeeded();
    TPoint size = ExportPixelSize(page, kWebExportDpi);
    if (size.X < 1 || size.Y < 1) RaiseError("The page has no size");
    // The product is taken in 64 bits, so a huge page is refused here instead of overflowing int
    // or allocating the bitmap.
    if (int64_t(size.X) * size.Y > kMaxBitmapPixels)
        RaiseError("The page is too large for the web export");
    TBitmap32 full(size.X, size.Y);
    full.Clear(clWhite32);
    TBitmapPrinterTarget target(full);
    // The scale is 300 dpi divided by 25.4 millimetres per inch, about 11.81.
    page.PrintToFile(target, full.BoundsRect(), float(kWebExportDpi / 25.4), 0, false, false);
    // What the page left uncovered is the white of the image, opaque.
    for (int y = 0; y < full.Height(); ++y) {
        TColor32* p = full.ScanLine(y);
        for (int x = 0; x < full.Width(); ++x) {
            TColor32 c = p[x];
            unsigned a = AlphaComponent(c);
            // Opaque pixels are kept as drawn. Only partly covered ones are mixed with white.
            if (a == 255) continue;
            // Over white: c * a + 255 * (255 - a).
            auto mix = [a](unsigned v) { return uint8_t((v * a + 255 * (255 - a) + 127) / 255); };
            p[x] = Color32(mix(RedComponent(c)), mix(GreenComponent(c)), mix(BlueComponent(c)));
        }
    }
    return full;
}

std::string EncodeWebJpeg(const TBitmap32& full, int width, int height, int quality) {
    if (full.Empty()) RaiseError("Nothing to encode");
    // Each side is clamped to 1..65500 before the encoder starts, so any requested size can be
    // encoded.
    width = std::clamp(width, 1, 65500);
    height = std::clamp(height, 1, 65500);
    TJpegStreamOptions opt;
    opt.Quality = std::clamp(quality, 0, 100);
    opt.Dpi = 96;
    opt.NoSubsampling = true;
    opt.AccurateDct = true;
    TJpegStreamEncoder enc;
    enc.BeginMemory(width, height, opt);
    // At the full size the rendering is encoded directly, with no resampling.
    if (width == full.Width() && height == full.Height()) {
        enc.Rows(full);
    } else {
        TBitmap32 sized(width, height);
        ResampleBitmap(full, sized, sfLinear);
        enc.Rows(sized);
    }
    enc.Finish();
    return enc.TakeMemory();
}

std::string FormatFileSize(uint64_t bytes, const std::string& decimalPoint, const std::string& thousandsSeparator) {
    static const char* kUnits[] = {"B", "kB", "MB", "GB", "TB"};
    double v = double(bytes);
    int unit = 0;
    // The unit index stops at 4, the last of the five units, so terabytes are never divided
    // further.
    while (v >= 1024 && unit < 4) {
        v /= 1024;
        ++unit;
    }
    char buf[64];
    // Fixed format with precision 2 always writes a '.' and two decimals: 1536 bytes becomes 1.5
    // and then "1.50".
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 2);
    std::string s(buf, r.ptr);
    size_t dot = s.find('.');
    std::string whole = s.substr(0, dot), frac = s.substr(dot + 1);
    std::string grouped;
    for (size_t i = 0; i < whole.size(); ++i) {
        // A separator goes before each digit whose count of remaining digits is a multiple of 3:
        // "1023" becomes "1,023", so 1023 bytes shows "1,023.00 B".
        if (i > 0 && (whole.size() - i) % 3 == 0) grouped += thousandsSeparator;
        grouped += whole[i];
    }
    return grouped + decimalPoint + frac + " " + kUnits[unit];
}

} // namespace orlenza
