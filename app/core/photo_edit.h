#pragma once
// Commands on a photo's picture that the photo frame offers beside the
// quarter turn (TdtpCropBitmap::QuarterTurn): emptying the picture, saving
// it to a file of the user's choice, the colour adjustment. Each change of the picture is one undo step of the
// document (the photo's whole form is recorded, its picture included).
#include <string>
#include <string_view>

namespace orlenza {

class TdtpBitmapShape;
class TdtpImageEnEffect;

// Empties the picture; a placeholder photo shows its placeholder again.
void ClearPhotoImage(TdtpBitmapShape& photo);

// Writes the photo's picture to a file in the format its extension names
// (the raster formats that can be saved), through a new file renamed over
// the target. Raises EdtpError when the photo has no picture, the format
// cannot be written or the file cannot be written; a failed write leaves
// any earlier file of that name as it was.
void SavePhotoImageAs(TdtpBitmapShape& photo, const std::string& fileName);

// The photo's colour adjustment: the values of the colour-adjust window,
// kept as the filter script of the image-filter effect first in the photo's
// list (effects/filter_script.h): "Contrast;c;0;b", "HSL;h;s;l" and
// "RGB;r;g;b" lines, each only when it changes something ("brak" when none
// does).
struct TColorAdjust {
    int Contrast = 0, Brightness = 0;           // -100..100
    int Hue = 0, Saturation = 0, Lightness = 0; // -180..180, -100..100, -100..100
    int Red = 0, Green = 0, Blue = 0;           // -100..100
    bool operator==(const TColorAdjust&) const = default;
};
std::string ColorAdjustScript(const TColorAdjust& a);
// The values of a script's lines of those three kinds (others are left
// out; values beyond the ranges are clamped).
TColorAdjust ParseColorAdjust(std::string_view script);
// The photo's image-filter effect (first in its list), made there when
// make is set and it has none.
TdtpImageEnEffect* ColorAdjustOf(TdtpBitmapShape& photo, bool make);

} // namespace orlenza
