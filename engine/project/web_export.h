#pragma once
// The web export: a page rendered at 300 dpi, resized to the size the user
// wants (width and height tied by the page's aspect) and encoded as a JPEG
// of a chosen quality, with the size of the result shown in readable units.
// The window (app/ui) and orlenza-cli export --width share these rules.
#include <cstdint>
#include <string>

#include "base/types.h"
#include "raster/bitmap32.h"

namespace orlenza {

class TdtpPage;

constexpr double kWebExportDpi = 300;
constexpr int kDefaultWebQuality = 95;

// The sizes of the web export window for a page: the full 300-dpi size (the
// edits' maxima) and the start values (half of it, by integer division; the
// height then follows the width's aspect as in WebHeightForWidth).
struct TWebExportSize {
    int FullWidth = 0, FullHeight = 0;
    int StartWidth = 0, StartHeight = 0;
};
TWebExportSize WebExportSize(const TdtpPage& page);

// The other side for a changed one, keeping the full image's aspect:
// round(width * fullHeight / fullWidth), at least 1. The width is clamped to
// 1..fullWidth first (likewise the height).
int WebClampWidth(int width, int fullWidth);
int WebHeightForWidth(int width, int fullWidth, int fullHeight);
int WebWidthForHeight(int height, int fullWidth, int fullHeight);

// The page drawn at 300 dpi into an opaque white image of its full size
// (the page's own image file rendering, bands of it at a time).
TBitmap32 RenderWebExportPage(TdtpPage& page);

// The compressed result: full resized to width x height with the fast
// linear filter when the size differs, then a JPEG at 96 dpi, YCbCr, no
// chroma subsampling, no smoothing, the accurate integer transform and the
// given quality (0..100).
std::string EncodeWebJpeg(const TBitmap32& full, int width, int height, int quality);

// A byte count as the window shows it: divided by 1024 while at least 1024,
// at most four times, written with two decimals and thousands separators,
// a blank and "B", "kB", "MB", "GB" or "TB" (1536 -> "1.50 kB").
std::string FormatFileSize(uint64_t bytes, const std::string& decimalPoint = ".",
                           const std::string& thousandsSeparator = ",");

} // namespace orlenza
