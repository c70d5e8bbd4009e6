#pragma once
// TdtpSepiaEffect: sepia toning. Each visible pixel becomes its luminance c
// warmed by Depth: red c + 2 Depth, green c + Depth, blue c (each at most
// 255). Depth is a byte (0..255); 0 gives a plain grey picture.
#include "effects/color_function_effect.h"

namespace orlenza {

class TdtpSepiaEffect : public TdtpColorFunctionEffect {
public:
    const char* ClassName() const override { return "TdtpSepiaEffect"; }
    std::unique_ptr<TdtpEffect> NewInstance() const override { return std::make_unique<TdtpSepiaEffect>(); }

    int Depth() const { return FDepth; }
    // Clamped to 0..255.
    void SetDepth(int v);

    static const TEffectPropertyTable& Properties();
    const TEffectPropertyTable& PropertyTable() const override { return Properties(); }

protected:
    void ProcessRow(TColor32* pixels, int count, int x, int y, const TEffectRun& run) const override;

private:
    int FDepth = 35;
};

} // namespace orlenza
