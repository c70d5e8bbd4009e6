#pragma once
// TdtpAlphaToColorEffect: turns the alpha channel into a two-colour picture.
// Every pixel becomes FgColor where it was opaque, BgColor where it was
// transparent, and the mix of both by its alpha in between (all four
// channels, so transparent areas become BgColor, opacity included).
#include "effects/effect.h"

namespace orlenza {

class TdtpAlphaToColorEffect : public TdtpEffect {
public:
    const char* ClassName() const override { return "TdtpAlphaToColorEffect"; }
    std::unique_ptr<TdtpEffect> NewInstance() const override { return std::make_unique<TdtpAlphaToColorEffect>(); }

    TColor32 FgColor() const { return FFgColor; }
    void SetFgColor(TColor32 v) { ChangeValue(FFgColor, v, "FgColor"); }
    TColor32 BgColor() const { return FBgColor; }
    void SetBgColor(TColor32 v) { ChangeValue(FBgColor, v, "BgColor"); }

    // round((Fg a + Bg (255 - a)) / 255) per channel.
    static TColor32 Mix(TColor32 fg, TColor32 bg, uint32_t a);

    void Apply(TEffectRun& run) override;

    static const TEffectPropertyTable& Properties();
    const TEffectPropertyTable& PropertyTable() const override { return Properties(); }

private:
    TColor32 FFgColor = 0xFF000000u;
    TColor32 FBgColor = 0xFFFFFFFFu;
};

} // namespace orlenza
