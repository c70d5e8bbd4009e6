#pragma once
// TdtpSharpenEffect: crisper detail. Each colour moves away from the mean of
// its eight neighbours by Sharpen / 2 times the difference (the sharpen
// filter at intensity 5 x Sharpen over a neighbourhood of 8).
#include "effects/effect.h"

namespace orlenza {

class TdtpSharpenEffect : public TdtpEffect {
public:
    const char* ClassName() const override { return "TdtpSharpenEffect"; }
    std::unique_ptr<TdtpEffect> NewInstance() const override { return std::make_unique<TdtpSharpenEffect>(); }

    // Strength; 0 or less changes nothing.
    int Sharpen() const { return FSharpen; }
    void SetSharpen(int v) { ChangeValue(FSharpen, v, "Sharpen", ecMargins); }

    void Apply(TEffectRun& run) override;
    bool MaintainsContent() const override { return true; }
    static const TEffectPropertyTable& Properties();
    const TEffectPropertyTable& PropertyTable() const override { return Properties(); }

private:
    int FSharpen = 3;
};

} // namespace orlenza
