/*
 * Setters and the property table for a mask's placement in fractions of the view. Each setter
 * sanitises its value and calls MaskChanged only when a stored value really differs.
 */
#include "effects/position_mask.h"

namespace orlenza {

void TdtpPositionMask::SetRotation(TdtpRotationType v) {
    // Out-of-range rotations are ignored.
    if (int(v) > int(frRotateFree)) return;
    ChangeValue(FRotation, v);
}

void TdtpPositionMask::SetBounds(float left, float top, float width, float height) {
    left = SaneMaskFraction(left);
    top = SaneMaskFraction(top);
    width = SaneMaskFraction(width);
    height = SaneMaskFraction(height);
    // The values are compared after sanitising, so inputs that clamp to the current bounds trigger
    // no redraw.
    if (left == FLeft && top == FTop && width == FWidth && height == FHeight) return;
    FLeft = left;
    FTop = top;
    FWidth = width;
    FHeight = height;
    MaskChanged();
}

const TMaskPropertyTable& TdtpPositionMask::Properties() {
    using P = TMaskProperty;
    using M = TdtpPositionMask;
    constexpr double f = kMaxMaskFraction;
    // Chained to TdtpMask's table. The defaults cover the whole view, and each fraction is bounded
    // to plus or minus kMaxMaskFraction.
    static const TMaskPropertyTable table(&TdtpMask::Properties(), {
        P::Float<&M::FHeight>("Height", 1.0).Range(-f, f),
        P::Float<&M::FLeft>("Left", 0).Range(-f, f),
        P::Float<&M::FTop>("Top", 0).Range(-f, f),
        P::Float<&M::FWidth>("Width", 1.0).Range(-f, f),
        P::Int<&M::FRotation>("Rotation", 0).Range(0, int(frRotateFree)),
    });
    return table;
}

} // namespace orlenza
