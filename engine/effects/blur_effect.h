#pragma once
// TdtpBlurEffect: a soft blur of the shape's pixels by the stack blur of
// radius Blur (cache pixels). Text shapes are blurred whole, so their edges
// soften; any other shape keeps its outline: only the colours inside its
// rectangle are blurred, with transparent parts counted as white.
#include "effects/effect.h"

namespace orlenza {

class TdtpBlurEffect : public TdtpEffect {
public:
    const char* ClassName() const override { return "TdtpBlurEffect"; }
    std::unique_ptr<TdtpEffect> NewInstance() const override { return std::make_unique<TdtpBlurEffect>(); }

    int Blur() const { return FBlur; }
    void SetBlur(int v) { ChangeValue(FBlur, v, "Blur", ecMargins); }

    void Apply(TEffectRun& run) override;
    bool MaintainsContent() const override { return true; }
    static const TEffectPropertyTable& Properties();
    const TEffectPropertyTable& PropertyTable() const override { return Properties(); }

private:
    int FBlur = 3;
};

// The shape's rectangle (0, 0)-(DocWidth, DocHeight) of a run in whole
// cache pixels (corners rounded); empty when the shape is.
TRect ShapePixelRect(const TEffectRun& run);
// Whether the run's shape is a text shape.
bool RunsOnText(const TdtpEffect& effect);

} // namespace orlenza
