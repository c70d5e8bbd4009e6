/*
 * Measures a shape's picture and turns its levels into a brightness/contrast effect.
 * LevelsHistogram folds every pixel into a weighted luminance histogram. LevelsFromHistogram finds
 * the 2 % and 98 % points and the brightness and contrast that pull them towards the ends of the
 * range. AutoLevels renders the shape with its present brightness/contrast effects switched off,
 * feeds that picture through both functions, then swaps the old effects for the new one inside one
 * undo group.
 */
#include "effects/auto_levels.h"

#include "base/numbers.h"
#include "core/document.h"
#include "effects/effect_shape.h"
#include "effects/transparent_effect.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace orlenza {

TLevelsHistogram LevelsHistogram(const TBitmap32& bitmap) {
    TLevelsHistogram bins{};
    const TColor32* p = bitmap.Bits();
    for (int64_t i = 0, n = bitmap.PixelCount(); i < n; ++i) {
        const TColor32 c = p[i];
        // The three weights sum to 256, so after the division each pixel adds about one unit in
        // all. Integer division drops small bins: 12 pixels with blue 40 and nothing else there
        // give 252 / 256 = 0.
        bins[c & 255] += 21;
        bins[(c >> 8) & 255] += 174;
        bins[(c >> 16) & 255] += 61;
    }
    for (int64_t& b : bins) b /= 256;
    return bins;
}

TLevels LevelsFromHistogram(const TLevelsHistogram& bins) {
    TLevels l;
    double n = 0;
    for (int64_t b : bins) n += double(b);
    // No weight at all, from an empty picture or bins all divided down to 0, leaves the defaults
    // with Valid false.
    if (!(n > 0)) return l;
    const double lowMark = 0.02 * n, highMark = 0.98 * n;
    double sum = 0;
    int last = -1; // the last bin that added to the running sum (none yet)
    bool lowFound = false, highFound = false;
    // The loop stops once the 98 % mark is passed; later bins are never read.
    for (int i = 0; i < 256 && !highFound; ++i) {
        if (bins[size_t(i)] == 0) continue;
        const double before = sum;
        sum += double(bins[size_t(i)]);
        // Interpolated from the last bin that added to the sum; the first bin
        // crosses at its own index, so a picture of one level has no range.
        const int from = last < 0 ? i : last;
        // Example: last = 10, sum 90 before bin 20 adds 20 (sum 110), mark 98: 10 + 10 x 8 / 20 =
        // 14.
        auto cross = [&](double mark) { return from + (i - from) * (mark - before) / (sum - before); };
        if (!lowFound && sum > lowMark) {
            l.Low = cross(lowMark);
            lowFound = true;
        }
        // Both marks can cross in one bin. A picture of only level 100 gives Low = High = 100,
        // which the range test below rejects.
        if (sum > highMark) {
            l.High = cross(highMark);
            highFound = true;
        }
        last = i;
    }
    if (!(l.High - l.Low > 1e-6)) return l;
    // Each target sits 15 % of the way from 2 % or 98 % towards the measured point. With Low 51
    // and High 204: tLow 0.047, tHigh 0.953, contrast about 1.51, brightness about -0.26.
    const double tHigh = 0.98 + 0.15 * (l.High / 255 - 0.98);
    const double tLow = 0.02 + 0.15 * (l.Low / 255 - 0.02);
    const double contrast = (tHigh - tLow) * 255 / (l.High - l.Low);
    const double brightness = tHigh * 255 - ((l.High - 127) * contrast + 127);
    if (!std::isfinite(contrast) || !std::isfinite(brightness)) return l;
    l.Contrast = float(contrast);
    l.Brightness = float(brightness);
    l.Valid = true;
    return l;
}

TdtpBrightContrEffect* AutoLevels(TdtpEffectShape& shape) {
    TdtpDocument* doc = shape.Document();
    // Measure the picture without its present brightness/contrast effects,
    // switched off for the moment without an undo record.
    std::vector<TdtpEffect*> old;
    for (const auto& e : shape.EffectList())
        if (dynamic_cast<TdtpBrightContrEffect*>(e.get())) old.push_back(e.get());
    std::vector<bool> enabled;
    // Undo is off only while the effects are toggled and the picture rendered. It is switched back
    // on before any return, so this part leaves no undo record.
    if (doc) doc->DisableUndo();
    for (TdtpEffect* e : old) {
        enabled.push_back(e->Enabled());
        e->SetEnabled(false);
    }
    // Example: a shape 40.3 mm wide renders 81 pixels wide. A size outside 1..1e6 pixels leaves
    // the picture null.
    const double w = std::round(2.0 * shape.DocWidth()), h = std::round(2.0 * shape.DocHeight());
    std::unique_ptr<TBitmap32> picture;
    if (w >= 1 && h >= 1 && w <= 1e6 && h <= 1e6) picture = shape.ExportToBitmap(int(w), int(h), 0, dtTransparent);
    // The old enabled states come back before the result is checked, so a failed render leaves the
    // shape as it was.
    for (size_t i = 0; i < old.size(); ++i) old[i]->SetEnabled(enabled[i]);
    if (doc) doc->EnableUndo();
    if (!picture) return nullptr;
    const TLevels levels = LevelsFromHistogram(LevelsHistogram(*picture));
    if (!levels.Valid) return nullptr;

    std::unique_ptr<TUndoGroup> group;
    // The removal of the old effects and the insert of the new one both happen while this group
    // lives.
    if (doc) group = std::make_unique<TUndoGroup>(*doc);
    for (TdtpEffect* e : old) shape.EffectRemove(e);
    // k counts transparency effects, restarting at 1 at each image-library effect. For
    // Transparent, ImageEn, Transparent, Blur it ends at 2, just after the second transparency
    // effect.
    int k = 0;
    for (const auto& e : shape.EffectList()) {
        if (std::strcmp(e->ClassName(), "TdtpImageEnEffect") == 0) k = 1;
        else if (dynamic_cast<const TdtpTransparentEffect*>(e.get())) ++k;
    }
    k = std::min(k, shape.EffectCount());
    auto effect = std::make_unique<TdtpBrightContrEffect>();
    effect->SetBrightness(levels.Brightness);
    effect->SetContrast(levels.Contrast);
    TdtpBrightContrEffect* p = effect.get();
    if (shape.EffectInsert(k, std::move(effect)) < 0) return nullptr;
    return p;
}

} // namespace orlenza
