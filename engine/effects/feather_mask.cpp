/*
 * A mask that feathers the shape's alpha coverage into its map, then applies the inherited mask
 * step; it starts with the replace operation. Feather is stored as a fraction clamped to 0 ..
 * kMaxFeather, and non-finite input becomes 0. Painting scales it by the view's larger side, and
 * the margins by the shape's larger document side times 1.5. Example: feather 0.1 on a 200 by 100
 * shape widens each side by 30.
 */
#include "effects/feather_mask.h"

#include "effects/effect_shape.h"
#include "effects/mask_effect.h"

#include <algorithm>
#include <cmath>

namespace orlenza {

namespace {
float SaneFeather(double v) { return std::isfinite(v) ? float(std::clamp(v, 0.0, double(kMaxFeather))) : 0.0f; }
} // namespace

TdtpFeatherMask::TdtpFeatherMask() { FOperation = moReplace; }

void TdtpFeatherMask::SetFeather(float v) { ChangeValue(FFeather, SaneFeather(v)); }

const TMaskPropertyTable& TdtpFeatherMask::Properties() {
    using P = TMaskProperty;
    using M = TdtpFeatherMask;
    static const TMaskPropertyTable table(&TdtpMask::Properties(), {
        P::Float<&M::FFeather>("Feather", 0).Range(0, kMaxFeather),
    });
    return table;
}

void TdtpFeatherMask::PaintMask(TByteMap& map, const TByteMap& alphaMap, const TRect& view) {
    // Maps of different sizes skip feathering and get only the inherited step.
    if (alphaMap.Width() == map.Width() && alphaMap.Height() == map.Height()) {
        const double s = std::max(view.Width(), view.Height());
        FeatherCoverage(alphaMap, map, double(FFeather) * s);
    }
    TdtpMask::PaintMask(map, alphaMap, view);
}

void TdtpFeatherMask::AdjustCurbs(float& left, float& top, float& right, float& bottom) const {
    const TdtpEffectShape* shape = FParent ? FParent->Parent() : nullptr;
    if (!shape) return;
    const float d = std::max(shape->DocWidth(), shape->DocHeight()) * FFeather * 1.5f;
    if (!(d > 0) || !std::isfinite(d)) return;
    left += d;
    top += d;
    right += d;
    bottom += d;
}

} // namespace orlenza
