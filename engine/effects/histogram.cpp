/*
 * Counts the red, green and blue bytes of every pixel in a bitmap and attaches the grey levels
 * histogram. These counts are used to measure a shape drawn at its document size, and to add a
 * brightness and contrast effect from their levels.
 */
#include "effects/histogram.h"

#include "core/shape.h"
#include "effects/effect_add.h"
#include "effects/effect_shape.h"

#include <cmath>

namespace orlenza {

TColorHistogram ColorHistogram(const TBitmap32& bitmap) {
    TColorHistogram h;
    h.Width = bitmap.Width();
    h.Height = bitmap.Height();
    const TColor32* p = bitmap.Bits();
    // Alpha is not counted, so a transparent pixel adds to the bins of its colour bytes.
    for (int64_t i = 0, n = bitmap.PixelCount(); i < n; ++i) {
        const TColor32 c = p[i];
        ++h.Blue[c & 255];
        ++h.Green[(c >> 8) & 255];
        ++h.Red[(c >> 16) & 255];
    }
    h.Grey = LevelsHistogram(bitmap);
    return h;
}

TColorHistogram ShapeColorHistogram(TdtpShape& shape) {
    const double w = std::round(double(shape.DocWidth())), h = std::round(double(shape.DocHeight()));
    // Shapes are limited far below this; a broken size draws nothing.
    if (!(w >= 1 && h >= 1 && w <= 65536 && h <= 65536 && w * h <= double(kMaxBitmapPixels))) return {};
    std::unique_ptr<TBitmap32> picture = shape.ExportToBitmap(int(w), int(h), 0, dtTransparent);
    if (!picture) return {};
    return ColorHistogram(*picture);
}

TdtpBrightContrEffect* AddHistogramLevels(TdtpEffectShape& shape, const TColorHistogram& histogram) {
    const TLevels levels = LevelsFromHistogram(histogram.Grey);
    if (!levels.Valid) return nullptr;
    auto effect = std::make_unique<TdtpBrightContrEffect>();
    effect->SetBrightness(levels.Brightness);
    effect->SetContrast(levels.Contrast);
    // The pointer is taken before the effect is moved into the shape.
    TdtpBrightContrEffect* p = effect.get();
    if (shape.EffectInsert(EffectAddIndex(shape), std::move(effect)) < 0) return nullptr;
    return p;
}

} // namespace orlenza
