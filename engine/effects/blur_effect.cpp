#include "effects/blur_effect.h"

#include "base/numbers.h"
#include "effects/effect_shape.h"
#include "raster/blend.h"
#include "raster/stack_blur.h"

#include <algorithm>
#include <climits>
#include <vector>

namespace orlenza {

const TEffectPropertyTable& TdtpBlurEffect::Properties() {
    using P = TEffectProperty;
    using E = TdtpBlurEffect;
    static const TEffectPropertyTable table(&TdtpEffect::Properties(), {
        P::Int<&E::FBlur>("Blur", 0).Range(INT32_MIN, INT32_MAX).Undoable<&E::SetBlur>(),
    });
    return table;
}

TRect ShapePixelRect(const TEffectRun& run) {
    const TFloatRect& s = run.ShapeRect;
    auto px = [](double v) { return int(std::clamp<double>(std::nearbyint(v), -1e9, 1e9)); };
    TRect r(px(s.Left), px(s.Top), px(s.Right), px(s.Bottom));
    if (r.Right <= r.Left || r.Bottom <= r.Top) return TRect();
    return r;
}

bool RunsOnText(const TdtpEffect& effect) { return effect.Parent() && effect.Parent()->IsTextShape(); }

void TdtpBlurEffect::Apply(TEffectRun& run) {
    TBitmap32& b = run.Bitmap;
    if (FBlur <= 0 || b.Empty()) return;
    if (RunsOnText(*this)) {
        StackBlur(b, FBlur);
        // The blur spreads alpha by up to the radius around the content.
        const int r = std::min(FBlur, std::max(b.Width(), b.Height()));
        TRect c = run.Content;
        if (!c.IsEmpty()) {
            c = TRect(c.Left - r, c.Top - r, c.Right + r, c.Bottom + r);
            run.Content = IntersectRect(c, b.BoundsRect());
        }
        return;
    }
    // The outline-keeping blur of the shape's rectangle: its pixels copied
    // out, transparent parts made white, blurred, given back their alpha and
    // merged over the cache.
    // Beyond the cache the crop would be transparent, that is white once
    // flattened; one such column or row on each side gives the same blur
    // inside the cache as any number of them (the blur repeats edge pixels).
    const TRect shape = ShapePixelRect(run);
    const TRect r = IntersectRect(shape, TRect(-1, -1, b.Width() + 1, b.Height() + 1));
    if (r.IsEmpty()) return;
    TBitmap32 t;
    t.SetSize(r.Width(), r.Height());
    t.Clear(0);
    MergeDraw(&b, &t, -r.Left, -r.Top, 255);
    // The alpha plane stands for the grey picture of the documented steps
    // (AlphaToGrey then GreyToAlpha give back the same alpha).
    std::vector<uint8_t> alpha(size_t(t.PixelCount()));
    for (int64_t i = 0; i < t.PixelCount(); ++i) alpha[size_t(i)] = uint8_t(t.Bits()[i] >> 24);
    FlattenOnWhite(t);
    StackBlur(t, FBlur);
    for (int64_t i = 0; i < t.PixelCount(); ++i)
        t.Bits()[i] = (t.Bits()[i] & 0x00FFFFFFu) | (uint32_t(alpha[size_t(i)]) << 24);
    MergeDraw(&t, &b, r.Left, r.Top, 255);
    b.Changed();
}

} // namespace orlenza
