#pragma once
// TdtpWhiteBalanceEffect: colours corrected so that a white reads white.
// Blur 1 takes Color as the white (each channel scaled so that Color's
// becomes 255); any other mode finds the white itself, as the average of the
// brightest hundredth of the visible pixels.
#include "effects/effect.h"

namespace orlenza {

class TdtpWhiteBalanceEffect : public TdtpEffect {
public:
    const char* ClassName() const override { return "TdtpWhiteBalanceEffect"; }
    std::unique_ptr<TdtpEffect> NewInstance() const override { return std::make_unique<TdtpWhiteBalanceEffect>(); }

    TColor Color() const { return FColor; }
    void SetColor(TColor v) { ChangeValue(FColor, v, "Color"); }
    // 1: balance to Color; anything else: automatic.
    int Blur() const { return FBlur; }
    void SetBlur(int v) { ChangeValue(FBlur, v, "Blur"); }

    void Apply(TEffectRun& run) override;
    bool MaintainsContent() const override { return true; }
    static const TEffectPropertyTable& Properties();
    const TEffectPropertyTable& PropertyTable() const override { return Properties(); }

private:
    TColor FColor = 0xFFFFFF;
    int FBlur = 0;
};

} // namespace orlenza
