#pragma once
// How sharp each photo prints: its effective resolution, the image pixels it
// shows over the size it is printed at (after its crop, through every group
// it sits in), and a verdict against two thresholds. Read from the image
// headers and the stored image sizes: nothing is decoded, so a whole project
// is checked in a moment before it is exported or printed.
#include "core/shape.h"

#include <functional>
#include <string>
#include <vector>

namespace orlenza {

class TdtpDocument;
class TdtpPage;
class TdtpBitmapShape;

enum TResolutionVerdict : uint8_t {
    rvGood,    // at or above the warning threshold
    rvLow,     // below it: visibly soft in print
    rvPoor,    // below the poor threshold: blurred or blocky
    rvMissing, // no picture to judge: an external file not found, an empty shape
};
// "good", "low", "poor", "missing": the words of the CLI's output.
const char* ResolutionVerdictName(TResolutionVerdict v);

struct TResolutionLimits {
    double WarnDpi = 200; // below: low
    double PoorDpi = 150; // below: poor
};
TResolutionVerdict ResolutionVerdict(double dpi, const TResolutionLimits& limits);

struct TPhotoResolution {
    int Page = 0;               // 0-based
    int Shape = 0;              // 0-based index among the page's shapes (of the top-level shape)
    TdtpBitmapShape* Photo = nullptr;
    std::string Name;           // the image's file name (without folder), or "" when it has none
    int ImageWidth = 0, ImageHeight = 0;   // pixels the shape's image has
    double PrintWidth = 0, PrintHeight = 0; // millimetres on the page
    double DpiX = 0, DpiY = 0;  // along the image's own axes
    double Dpi = 0;             // the smaller of the two (0 when missing)
    TResolutionVerdict Verdict = rvMissing;
};

// The photos a check looks at: bitmap shapes with the photo role (or no
// role); frames, backgrounds and cliparts are decorations drawn at the size
// they come in.
bool IsCheckedPhoto(const TdtpShape& s);

// One photo's resolution. The crop rectangle (the whole image for a plain
// bitmap shape, or a crop with no area) is what is spread over the shape's
// width and height as printed on the page: a rotation does not change it, a
// scaled group does.
TPhotoResolution MeasurePhoto(TdtpBitmapShape& photo, const TResolutionLimits& limits);
// The same with the image's size already known (a view that remembers it).
TPhotoResolution MeasurePhoto(TdtpBitmapShape& photo, const TResolutionLimits& limits, TPoint imageSize);

// Gives a photo's image size (the header read, or remembered).
using TImageSizeFn = std::function<TPoint(TdtpBitmapShape&)>;

// Every checked photo of a page (loaded on demand), groups included, in
// stacking order from the bottom.
std::vector<TPhotoResolution> CheckPagePhotos(TdtpPage& page, int pageIndex, const TResolutionLimits& limits,
                                              const TImageSizeFn& imageSize = {});
std::vector<TPhotoResolution> CheckDocumentPhotos(TdtpDocument& doc, const TResolutionLimits& limits);

} // namespace orlenza
