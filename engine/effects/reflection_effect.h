#pragma once
// TdtpReflectionEffect: a mirror image below the shape that fades out
// downwards. The cache is mirrored about its horizontal middle; only fully
// opaque pixels are mirrored, and the mirror's alpha grows by one every
// DeltaX rows from the top of the reflected part, so it is most opaque next
// to the shape. The margins grow below by the gap DeltaY and the shape's
// height.
#include "effects/effect.h"

namespace orlenza {

class TdtpReflectionEffect : public TdtpEffect {
public:
    const char* ClassName() const override { return "TdtpReflectionEffect"; }
    std::unique_ptr<TdtpEffect> NewInstance() const override { return std::make_unique<TdtpReflectionEffect>(); }

    // Fading step: the alpha grows by one every DeltaX rows (below 2: every
    // row); the editor's "Opacity".
    int DeltaX() const { return FDeltaX; }
    void SetDeltaX(int v) { ChangeValue(FDeltaX, v, "DeltaX", ecMargins); }
    // Gap in millimetres between the shape and its mirror; "Shift-Y".
    float DeltaY() const { return FDeltaY; }
    void SetDeltaY(float v) { ChangeValue(FDeltaY, SaneMillimetres(v), "DeltaY", ecMargins); }
    // Percentage of the cache's height, from its top, whose rows are not
    // mirrored; "Size". Negative values mirror from the first row.
    int DeltaZ() const { return FDeltaZ; }
    void SetDeltaZ(int v) { ChangeValue(FDeltaZ, v, "DeltaZ", ecMargins); }

    void Apply(TEffectRun& run) override;
    void AdjustCurbs(float& left, float& top, float& right, float& bottom) const override;
    bool MaintainsContent() const override { return true; }
    static const TEffectPropertyTable& Properties();
    const TEffectPropertyTable& PropertyTable() const override { return Properties(); }

private:
    int FDeltaX = 2;
    float FDeltaY = 2.0f;
    int FDeltaZ = 2;
};

} // namespace orlenza
