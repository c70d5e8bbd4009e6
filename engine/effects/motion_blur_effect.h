#pragma once
// TdtpMotionBlurEffect: a directional blur, each pixel averaged with the
// pixels within Blur cache pixels on both sides along the direction Azimuth
// (degrees, -90..90). Text shapes are blurred whole; any other shape only
// inside its rectangle, which is cut out, blurred and merged back.
#include "effects/effect.h"

namespace orlenza {

class TdtpMotionBlurEffect : public TdtpEffect {
public:
    const char* ClassName() const override { return "TdtpMotionBlurEffect"; }
    std::unique_ptr<TdtpEffect> NewInstance() const override { return std::make_unique<TdtpMotionBlurEffect>(); }

    // Radius in cache pixels; below 0 nothing.
    int Blur() const { return FBlur; }
    void SetBlur(int v) { ChangeValue(FBlur, v, "Blur", ecMargins); }
    // Direction in degrees; outside -90..90 nothing.
    int Azimuth() const { return FAzimuth; }
    void SetAzimuth(int v) { ChangeValue(FAzimuth, v, "Azimuth", ecMargins); }
    // Kept for the editor; does not change the pixels.
    int AzimuthK() const { return FAzimuthK; }
    void SetAzimuthK(int v) { ChangeValue(FAzimuthK, v, "AzimuthK", ecMargins); }

    void Apply(TEffectRun& run) override;
    static const TEffectPropertyTable& Properties();
    const TEffectPropertyTable& PropertyTable() const override { return Properties(); }

private:
    int FBlur = 5;
    int FAzimuth = 0;
    int FAzimuthK = 90;
};

} // namespace orlenza
