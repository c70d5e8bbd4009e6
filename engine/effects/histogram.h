#pragma once
// The colour histogram of a shape, as the histogram window and
// `orlenza-cli histogram` show it, and the window's Auto-Levels switch.
//
// The shape is drawn as it shows (effects included) into a transparent
// bitmap of round(DocWidth) x round(DocHeight) pixels, one pixel per
// millimetre. Every pixel, transparent ones included, adds 1 to the red,
// green and blue counts at its channel values; the grey counts are the
// luminance histogram of automatic levels (bin[blue] += 21, bin[green] +=
// 174, bin[red] += 61, then every bin div 256), so a 1 x 1 white pixel counts
// 1 at 255 in all four series.
#include "effects/auto_levels.h"

#include <array>
#include <cstdint>

namespace orlenza {

class TdtpShape;

struct TColorHistogram {
    std::array<int64_t, 256> Red{}, Green{}, Blue{};
    TLevelsHistogram Grey{};
    int Width = 0, Height = 0; // the bitmap counted (0 x 0 when nothing was drawn)
};

TColorHistogram ColorHistogram(const TBitmap32& bitmap);

// The histogram of the shape drawn at one pixel per millimetre; all counts 0
// when that size rounds to nothing (or is not a sane size).
TColorHistogram ShapeColorHistogram(TdtpShape& shape);

// Auto-Levels switched on: a brightness/contrast effect with the levels of
// the grey counts (LevelsFromHistogram), added where a command adds an effect
// (before a trailing CMYK proof). nullptr, with nothing changed, for a flat
// or empty histogram. The caller keeps the effect to take it off again
// (TdtpEffectShape::EffectRemove); both are one undo step each.
TdtpBrightContrEffect* AddHistogramLevels(TdtpEffectShape& shape, const TColorHistogram& histogram);

} // namespace orlenza
