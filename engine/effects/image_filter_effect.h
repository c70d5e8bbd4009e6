#pragma once
// TdtpImageEnEffect: the colour adjustments recorded by the photo's
// colour-adjust preview, kept as a filter script (effects/filter_script.h)
// and run line by line over the shape's pixels. Not offered in the effect
// panel: the photo's property editor keeps at most one, first in the list.
#include "effects/effect.h"

#include <string>

namespace orlenza {

class TdtpImageEnEffect : public TdtpEffect {
public:
    const char* ClassName() const override { return "TdtpImageEnEffect"; }
    std::unique_ptr<TdtpEffect> NewInstance() const override { return std::make_unique<TdtpImageEnEffect>(); }

    // Lines separated by CR LF; "brak" (no operation) when created.
    const std::string& ImageEnEffect() const { return FImageEnEffect; }
    void SetImageEnEffect(const std::string& v) { ChangeValue(FImageEnEffect, v, "ImageEnEffect"); }

    void Apply(TEffectRun& run) override;
    bool MaintainsContent() const override { return true; }
    static const TEffectPropertyTable& Properties();
    const TEffectPropertyTable& PropertyTable() const override { return Properties(); }

private:
    std::string FImageEnEffect = "brak";
};

} // namespace orlenza
