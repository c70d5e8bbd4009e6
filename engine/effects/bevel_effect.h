#pragma once
// TdtpBevelEffect: an embossed edge. The shape's alpha, blurred by Blur
// pixels, is taken as a height map lit from the direction Azimuth; slopes
// facing the light get lighter and the others darker by up to 0.9 Blur in
// lightness, Depth scales the slopes, and the result is softened by a final
// blur of Elevation pixels. Channel, EmbossP and Preview are kept for the
// editor and do not change the pixels.
#include "effects/effect.h"

namespace orlenza {

class TdtpBevelEffect : public TdtpEffect {
public:
    const char* ClassName() const override { return "TdtpBevelEffect"; }
    std::unique_ptr<TdtpEffect> NewInstance() const override { return std::make_unique<TdtpBevelEffect>(); }

    int Channel() const { return FChannel; }
    void SetChannel(int v) { ChangeValue(FChannel, v, "Channel"); }
    int EmbossP() const { return FEmbossP; }
    void SetEmbossP(int v) { ChangeValue(FEmbossP, v, "EmbossP"); }
    float Azimuth() const { return FAzimuth; }
    void SetAzimuth(float v) { ChangeValue(FAzimuth, SaneMillimetres(v), "Azimuth", ecMargins); }
    float Elevation() const { return FElevation; }
    void SetElevation(float v) { ChangeValue(FElevation, SaneMillimetres(v), "Elevation", ecMargins); }
    int Depth() const { return FDepth; }
    void SetDepth(int v) { ChangeValue(FDepth, v, "Depth"); }
    bool Preview() const { return FPreview; }
    void SetPreview(bool v) { ChangeValue(FPreview, v, "Preview"); }
    int Blur() const { return FBlur; }
    void SetBlur(int v) { ChangeValue(FBlur, v, "Blur", ecMargins); }

    void Apply(TEffectRun& run) override;
    static const TEffectPropertyTable& Properties();
    const TEffectPropertyTable& PropertyTable() const override { return Properties(); }

private:
    int FChannel = 3;
    int FEmbossP = 0;
    float FAzimuth = 30;
    float FElevation = 0;
    int FDepth = 2;
    bool FPreview = true;
    int FBlur = 3;
};

} // namespace orlenza
