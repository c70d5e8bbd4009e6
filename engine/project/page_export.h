#pragma once
// Export of a page into a PNG or JPEG file, rendered the way image export
// does (the print device context at the file's resolution) and written strip
// by strip: memory stays bounded however large the page and resolution.
#include <functional>
#include <string>

#include "base/types.h"

namespace orlenza {

class TBitmap32;
class TdtpPage;

// Largest side either encoder accepts, and the largest image: beyond 2^28
// pixels (a square of 16,384 pixels, A0 at 300 dpi is half of it) an export
// is refused before anything is rendered.
constexpr int kMaxExportSide = 65500;
constexpr int64_t kMaxExportPixels = int64_t(1) << 28;

// Writes page at dpi into fileName: JPEG (quality 95, no alpha) or PNG (with
// alpha when transparent: the page colour is then left out). The file is
// written beside its target and renamed over it, so a failure leaves an
// earlier file intact. Returns the image's size in pixels. Raises EdtpError
// ("The page has no size", "The image would be larger than 65500 pixels on a
// side", "Cannot write %s") and the encoders' errors. progress (when given)
// hears the share of rows written after every strip; what it throws ends
// the export and removes the partial file. quality is the JPEG's (1..100).
// filter (when given) may change each rendered strip's pixels (its size
// stays) before they are written: a colour proof of the whole page.
TPoint ExportPageImage(TdtpPage& page, const std::string& fileName, double dpi, bool jpeg, bool transparent,
                       const std::function<void(double done)>& progress = {}, int quality = 95,
                       const std::function<void(TBitmap32& strip)>& filter = {});

} // namespace orlenza
