#pragma once
// TdtpShadowEffect: a soft drop shadow. The shape's alpha becomes a level
// image (alpha x 256 x Intensity), is shifted by DeltaS x (DeltaX, DeltaY)
// millimetres, blurred by four box passes each way of width Blur
// millimetres, coloured and put behind the shape. The margins grow by the
// offset and 1.5 x Blur on the sides the shadow reaches.
#include "effects/effect.h"

namespace orlenza {

class TdtpShadowEffect : public TdtpEffect {
public:
    const char* ClassName() const override { return "TdtpShadowEffect"; }
    std::unique_ptr<TdtpEffect> NewInstance() const override { return std::make_unique<TdtpShadowEffect>(); }

    // Distance in millimetres (the editor's "Depth").
    float DeltaS() const { return FDeltaS; }
    void SetDeltaS(float v) { ChangeValue(FDeltaS, SaneMillimetres(v), "DeltaS", ecMargins); }
    // The direction shown by the editor's dial; not used for drawing.
    int DeltaA() const { return FDeltaA; }
    void SetDeltaA(int v) { ChangeValue(FDeltaA, v, "DeltaA", ecStoreOnly); }
    // Direction components; the offset is DeltaS x DeltaX mm across and
    // DeltaS x DeltaY mm down.
    float DeltaX() const { return FDeltaX; }
    void SetDeltaX(float v) { ChangeValue(FDeltaX, SaneMillimetres(v), "DeltaX", ecMargins); }
    float DeltaY() const { return FDeltaY; }
    void SetDeltaY(float v) { ChangeValue(FDeltaY, SaneMillimetres(v), "DeltaY", ecMargins); }
    // Opacity factor: 1 the shape's own; above 1 saturates; never below 0.
    float Intensity() const { return FIntensity; }
    void SetIntensity(float v);
    // Blur radius in millimetres.
    float Blur() const { return FBlur; }
    void SetBlur(float v) { ChangeValue(FBlur, SaneMillimetres(v), "Blur", ecMargins); }
    TColor Color() const { return FColor; }
    void SetColor(TColor v) { ChangeValue(FColor, v, "Color"); }

    // The shadow's offset in pixels at the run's resolution.
    int OffsetX(double dpm) const;
    int OffsetY(double dpm) const;

    void Apply(TEffectRun& run) override;
    void AdjustCurbs(float& left, float& top, float& right, float& bottom) const override;
    bool MaintainsContent() const override { return true; }
    static const TEffectPropertyTable& Properties();
    const TEffectPropertyTable& PropertyTable() const override { return Properties(); }

private:
    float FDeltaS = 1.0f;
    int FDeltaA = 13;
    float FDeltaX = 1.0f;
    float FDeltaY = 1.0f;
    float FIntensity = 1.0f;
    float FBlur = 1.0f;
    TColor FColor = 0;
};

} // namespace orlenza
