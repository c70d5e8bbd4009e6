#pragma once
// TdtpBrightContrEffect: brightness and contrast through one table for all
// three channels: v := round((i - 127) x Contrast + 127 + Brightness),
// limited to 0..255. Contrast 1 and Brightness 0 change nothing; Contrast 0
// makes every colour the grey 127 + Brightness. Shown as
// "Brightness/Contrast".
#include "effects/color_lut_effect.h"

namespace orlenza {

class TdtpBrightContrEffect : public TdtpColorLUTEffect {
public:
    const char* ClassName() const override { return "TdtpBrightContrEffect"; }
    std::unique_ptr<TdtpEffect> NewInstance() const override { return std::make_unique<TdtpBrightContrEffect>(); }
    std::string EffectName() const override { return "Brightness/Contrast"; }

    // Added to every value after the contrast (a value, not a fraction);
    // a value that is not finite is refused.
    float Brightness() const { return FBrightness; }
    void SetBrightness(float v);
    // Slope around the middle grey 127.
    float Contrast() const { return FContrast; }
    void SetContrast(float v);

    // The table of one channel for these values.
    static TLut8 Table(double brightness, double contrast);

    static const TEffectPropertyTable& Properties();
    const TEffectPropertyTable& PropertyTable() const override { return Properties(); }

protected:
    void BuildTables() override;

private:
    float FBrightness = 0;
    float FContrast = 1;
};

} // namespace orlenza
