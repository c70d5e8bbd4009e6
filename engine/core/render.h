#pragma once
// Rendering helpers shared by the shape cache, the page painter and the
// printing code: the printer target interface, the band splitter and the
// smart-hit offsets.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/types.h"
#include "core/device.h"
#include "raster/bitmap32.h"

namespace orlenza {

// Where printed bands go: a printer sheet, an image being written, a bitmap.
// Sizes and positions are device pixels of the sheet.
class IPrinterTarget {
public:
    virtual ~IPrinterTarget() = default;
    // Places the band's pixels stretched onto target (the band may be
    // changed by the call).
    virtual void DrawBand(TBitmap32& band, const TRect& target) = 0;
    // True while bands are accepted (for a printer: a job runs and was not
    // aborted). Bitmap and file targets always accept.
    virtual bool Printing() const { return true; }
    virtual bool Aborted() const { return false; }
    // Print job control (printers only).
    virtual void BeginDoc() {}
    virtual void NewPage() {}
    virtual void EndDoc() {}
    // The physical sheet and the offset of the printable area on it.
    virtual TPoint PhysicalSize() const { return {0, 0}; }
    virtual TPoint PhysicalOffset() const { return {0, 0}; }
    // The device's technology name in capitals ("POSTSCRIPT"), or "".
    virtual std::string Technology() const { return {}; }
};

// A target that draws the bands into a bitmap: a plain copy, stretched with
// a linear filter when the band's size differs from its place.
class TBitmapPrinterTarget : public IPrinterTarget {
public:
    explicit TBitmapPrinterTarget(TBitmap32& bitmap) : FBitmap(bitmap) {}
    void DrawBand(TBitmap32& band, const TRect& target) override;

private:
    TBitmap32& FBitmap;
};

// The technology string of a printer, as the PostScript query reports it.
std::string IsPostScriptPrinter(const IPrinterTarget& target);

// One band of a printed page: its pixels in the page rendered at the print
// resolution, its place in the target, and its share of the progress.
struct TPrintBand {
    TRect Source, Target;
    double ProgressStart = 0, ProgressEnd = 1;
};

// Splits source and target together into bands of at most limit source
// pixels: a band above the limit is cut into integer halves along the
// source's longer side, the first half before the second. A band of one
// pixel is never cut further, so the split always ends.
void ForEachPrintBand(const TRect& source, const TRect& target, int64_t limit,
                      const std::function<void(const TPrintBand&)>& fn);

// Band limits (source pixels) of the three page printers.
constexpr int64_t kPrintBandLimit = 9880000;
constexpr int64_t kPrintToFileBandLimit = 988000;

// The pixel offsets tried around a click, nearest first: r =
// max(round(4 * sensitivity), 2), (0, 0), the axis points from r down to 1,
// then the four diagonals at round(0.71 r).
std::vector<TPoint> BuildSmartHitOffsets(float sensitivity);

// True when p lies inside the polygon (even-odd rule).
bool PointInPolygon(const std::vector<TFloatPoint>& poly, TFloatPoint p);

} // namespace orlenza
