#include "effects/reflection_effect.h"

#include "effects/effect_shape.h"
#include "raster/reflect.h"

#include <algorithm>
#include <climits>

namespace orlenza {

const TEffectPropertyTable& TdtpReflectionEffect::Properties() {
    using P = TEffectProperty;
    using E = TdtpReflectionEffect;
    constexpr double mm = kMaxEffectMillimetres;
    static const TEffectPropertyTable table(&TdtpEffect::Properties(), {
        P::Int<&E::FDeltaX>("DeltaX", 0).Range(INT32_MIN, INT32_MAX).Undoable<&E::SetDeltaX>(),
        P::Int<&E::FDeltaZ>("DeltaZ", 0).Range(INT32_MIN, INT32_MAX).Undoable<&E::SetDeltaZ>(),
        P::Float<&E::FDeltaY>("DeltaY", 0).Range(-mm, mm).Undoable<&E::SetDeltaY>(),
    });
    return table;
}

void TdtpReflectionEffect::Apply(TEffectRun& run) {
    TBitmap32& b = run.Bitmap;
    const int h = b.Height();
    if (h == 0) return;
    ReflectUnder(b, FDeltaX, FDeltaZ);
    // The mirrored rows of the content (those from the first reflected row on).
    const int i0 = ReflectionStartRow(h, FDeltaZ);
    const TRect c = run.Content;
    const int top = std::max(c.Top, i0), bottom = c.Bottom;
    if (top < bottom) run.Content = UnionRect(c, TRect(c.Left, h - bottom, c.Right, h - top));
}

void TdtpReflectionEffect::AdjustCurbs(float& /*left*/, float& /*top*/, float& /*right*/, float& bottom) const {
    // Room for the gap and a mirror as tall as the shape; a gap that would
    // overlap the shape more than its height adds nothing (it never takes
    // away the room other effects asked for).
    const float height = Parent() ? Parent()->DocHeight() : 0.0f;
    bottom += std::max(0.0f, FDeltaY + height);
}

} // namespace orlenza
