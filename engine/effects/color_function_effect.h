#pragma once
// TdtpColorFunctionEffect: the base of effects that compute each visible
// pixel's new colour from its old one (HSL shifts, sepia). The pixel loop is
// the pixel-effect base's (rows on the worker pool, transparent pixels left
// alone, alpha kept); ApplyToRect runs the effect over one rectangle of any
// bitmap, as previews and dialogs need.
#include "effects/pixel_effect.h"

namespace orlenza {

class TdtpColorFunctionEffect : public TdtpPixelEffect {
public:
    // The effect over rect (clipped to the bitmap) of bitmap.
    void ApplyToRect(TBitmap32& bitmap, const TRect& rect);
};

} // namespace orlenza
