#pragma once
// The filter script of the image-filter effect: lines of operations recorded
// by the colour-adjust preview, each "Keyword;field;field;..." (the last ";"
// may be missing), lines separated by CR LF or LF. The script comes from
// project files, so it is parsed defensively: a line that cannot be read
// (a missing or malformed field, a zero divisor) stops where it failed,
// keeping the operations it already gave, and the next line is read.
//
//   keyword          fields (from 2)                       operations
//   Contrast         contrast; (unused); brightness        contrast, then brightness on red, green, blue
//   HSV / HSL        hue; saturation; value or lightness   HSV or HSL shift
//   RGB              red; green; blue                      intensity per channel
//   Filter           nine kernel values; divisor (not 0)   3 x 3 convolution
//   Threshold        lower; upper (colours); equalise low;  threshold to black and white, stretch of the
//                    equalise high (colours); "(Equalize)"  levels, histogram equalisation when field 6 says so
//   Bumpmap          light x, y; lamp x, y (scaled); percent; colour; z    relief lighting
//   Lens             x, y, width, height (scaled); refraction; z          lens
//   Wave             amplitude, wavelength (scaled); phase; reflective; z  wave
//   GammaCorrection  gamma; red, green, blue on (Booleans)  gamma
//   Sharpen          intensity; neighbourhood              sharpen
//
// Integers are decimal or "$" hexadecimal; colours are integers in the
// colour form 0x00BBGGRR; Booleans "True"/"False" or integers. A scaled field
// v stands for trunc(v / 2 q) pixels, q = width / (119 / z) with z the
// line's last field. Other keywords are ignored; every line runs.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "raster/bitmap32.h"

namespace orlenza {

enum TFilterOp : uint8_t {
    foContrast,  // contrast
    foIntensity, // red, green, blue
    foHSV,       // hue, saturation, value
    foHSL,       // hue, saturation, lightness
    foFilter,    // nine kernel values, divisor
    foThreshold, // lower, upper (colours 0x00RRGGBB)
    foStretch,   // lower, upper (colours 0x00RRGGBB)
    foEqualize,  // -
    foBumpMap,   // light x, y, lamp x, y, percent, colour 0x00RRGGBB
    foLens,      // x, y, width, height, refraction
    foWave,      // amplitude, wavelength, phase, reflective
    foGamma,     // gamma, red, green, blue
    foSharpen,   // intensity, neighbourhood
};

struct TFilterStep {
    TFilterOp Op;
    std::vector<double> Args;
    bool operator==(const TFilterStep&) const = default;
};

// The operations of a script for a bitmap `width` pixels wide.
std::vector<TFilterStep> ParseFilterScript(std::string_view script, int width);
// One operation on the bitmap.
void ApplyFilterStep(TBitmap32& bitmap, const TFilterStep& step);
// Parses and runs a script.
void RunFilterScript(TBitmap32& bitmap, std::string_view script);

} // namespace orlenza
