#pragma once
// Saving a shape's look for reuse: an effect style (".qvs") holds the
// shape's effects, a text effect (".tfx") a text's effects with its outline
// and font colour. Placing reads both back (core/place_items.h: an effect
// style replaces a shape's effects except its colour adjustment and
// transparency, a text effect replaces all of them).
//
// The file is the XML a copy of the shape writes under an unnamed root,
// reduced to the elements the file kind keeps, as a zlib stream. The copy
// lives in a temporary document on a 130 x 130 mm page, without its colour
// proof, transparency and colour adjustment (the user's own work on one
// picture), at (15, 15)-(115, 115) mm; a photo shows the sample picture and
// a text the sample "Aa". That page is the preview beside the file: a
// 100 x 100 JPEG on white for a style, a transparent 100 x 100 PNG for a
// text effect. Both files are written beside their targets and renamed
// over them, so a failure leaves the user's files as they were.
#include <functional>
#include <string>

namespace orlenza {

class TdtpShape;
class TBitmap32;

struct TStyleSaveOptions {
    // The picture a photo's style is shown on ("face.jpg"); a missing file
    // leaves the preview without a photo.
    std::string SampleImage;
    // Progress of the save, 0 .. 1.
    std::function<void(float)> Progress;
};

// Raises EdtpError naming the file when it cannot be written, or "The shape
// has no effects to save" for a shape without effects (a style of nothing
// would wipe the effects of every shape it is dropped on).
void SaveStyle(const TdtpShape& shape, const std::string& fileName, const TStyleSaveOptions& options = {});
// The same for a text shape's effects; raises "Only a text shape has a text
// effect" for another shape.
void SaveTextEffect(const TdtpShape& shape, const std::string& fileName, const TStyleSaveOptions& options = {});

// The sample picture: "face.jpg" in the settings folder, else the one
// shipped in the program's data folder; "" when neither exists.
std::string FindSampleImage(const std::string& settingsDir, const std::string& programDir);

// The XML text a style or text-effect file holds (unpacked), and its
// preview, without writing anything: what the two functions above write.
struct TStyleFileContent {
    std::string Xml;
    bool TextEffect = false;
};
TStyleFileContent MakeStyleContent(const TdtpShape& shape, bool textEffect, const TStyleSaveOptions& options,
                                   TBitmap32* preview);

} // namespace orlenza
