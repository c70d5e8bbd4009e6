#pragma once
// Automatic levels: brightness and contrast for a photo from its histogram,
// installed as a brightness/contrast effect. The histogram dialog uses the
// same level and target arithmetic on its own histogram.
#include "effects/bright_contr_effect.h"

#include <array>
#include <cstdint>

namespace orlenza {

class TdtpEffectShape;

using TLevelsHistogram = std::array<int64_t, 256>;

// Luminance histogram of every pixel (transparent ones included): bin[blue]
// += 21, bin[green] += 174, bin[red] += 61, then every bin div 256.
TLevelsHistogram LevelsHistogram(const TBitmap32& bitmap);

struct TLevels {
    double Low = 0, High = 255;      // where 2 % and 98 % of the histogram are reached
    float Brightness = 0, Contrast = 1;
    bool Valid = false;              // false for an empty or flat histogram
};
// The 2 % and 98 % points (interpolated between the last bin that added to
// the running sum and the bin that crosses; the first bin with pixels
// crosses at its own index), and the brightness and contrast
// that move them 85 % of the way towards 2 % and 98 % of the range.
TLevels LevelsFromHistogram(const TLevelsHistogram& bins);

// The main window's automatic levels: the shape's brightness/contrast
// effects are replaced by one with levels measured from the shape rendered
// without them at 2 pixels per millimetre. It goes in front of the list,
// after an image-library effect and any transparency effects. Returns the
// new effect; nullptr, with the shape left as it was, when the shape is too
// small to render or its picture is flat (no contrast to stretch). One undo
// step removes the new effect and restores the old ones.
TdtpBrightContrEffect* AutoLevels(TdtpEffectShape& shape);

} // namespace orlenza
