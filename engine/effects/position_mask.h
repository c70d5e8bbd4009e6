#pragma once
// TdtpPositionMask: the base of masks placed in fractions of the view (the
// shape's rectangle in the cache): Left, Top, Width and Height, and a
// rotation of the mask picture. How Width and Height are read is the
// subclass's: a bitmap mask takes them as the right and bottom edges, a
// polygon mask as sizes.
#include "effects/mask.h"

namespace orlenza {

enum TdtpRotationType : uint8_t { frRotate0, frRotate90, frRotate180, frRotate270, frRotateFree };

class TdtpPositionMask : public TdtpMask {
public:
    const char* ClassName() const override { return "TdtpPositionMask"; }
    std::unique_ptr<TdtpMask> NewInstance() const override { return std::make_unique<TdtpPositionMask>(); }

    float Left() const { return FLeft; }
    void SetLeft(float v) { ChangeValue(FLeft, SaneMaskFraction(v)); }
    float Top() const { return FTop; }
    void SetTop(float v) { ChangeValue(FTop, SaneMaskFraction(v)); }
    float Width() const { return FWidth; }
    void SetWidth(float v) { ChangeValue(FWidth, SaneMaskFraction(v)); }
    float Height() const { return FHeight; }
    void SetHeight(float v) { ChangeValue(FHeight, SaneMaskFraction(v)); }
    TdtpRotationType Rotation() const { return FRotation; }
    void SetRotation(TdtpRotationType v);
    // Sets all four and redraws once when any of them differs.
    void SetBounds(float left, float top, float width, float height);

    static const TMaskPropertyTable& Properties();
    const TMaskPropertyTable& PropertyTable() const override { return Properties(); }

protected:
    float FHeight = 1.0f;
    float FLeft = 0;
    float FTop = 0;
    float FWidth = 1.0f;
    TdtpRotationType FRotation = frRotate0;
};

} // namespace orlenza
