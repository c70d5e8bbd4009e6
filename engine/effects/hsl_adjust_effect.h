#pragma once
// TdtpHSLAdjustEffect: shifts the hue, saturation and lightness of every
// visible pixel, in 0..1 units: the hue turns round the colour circle (1 is
// a whole turn), saturation and lightness are added and limited to 0..1.
// Shown as "HSL Adjustment".
#include "effects/color_function_effect.h"
#include "raster/color_adjust.h"

namespace orlenza {

class TdtpHSLAdjustEffect : public TdtpColorFunctionEffect {
public:
    const char* ClassName() const override { return "TdtpHSLAdjustEffect"; }
    std::unique_ptr<TdtpEffect> NewInstance() const override { return std::make_unique<TdtpHSLAdjustEffect>(); }
    std::string EffectName() const override { return "HSL Adjustment"; }

    // Values that are not finite are refused. Any hue is taken modulo 1.
    float Hue() const { return FHue; }
    void SetHue(float v);
    float Saturation() const { return FSaturation; }
    void SetSaturation(float v);
    float Lightness() const { return FLightness; }
    void SetLightness(float v);

    static const TEffectPropertyTable& Properties();
    const TEffectPropertyTable& PropertyTable() const override { return Properties(); }

protected:
    bool BeginRun(const TEffectRun& run) override;
    void ProcessRow(TColor32* pixels, int count, int x, int y, const TEffectRun& run) const override;

private:
    float FHue = 0, FLightness = 0, FSaturation = 0;
    THslShift FShift; // this run's
};

} // namespace orlenza
