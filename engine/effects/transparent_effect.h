#pragma once
// TdtpTransparentEffect: a colour key. Every visible pixel whose red, green
// and blue each lie within Tolerance of the key colour's becomes transparent
// white; pixels already transparent stay as they are. Used for pictures on a
// plain background.
#include "effects/pixel_effect.h"
#include "raster/bitmaputils.h"

namespace orlenza {

class TdtpTransparentEffect : public TdtpPixelEffect {
public:
    const char* ClassName() const override { return "TdtpTransparentEffect"; }
    std::unique_ptr<TdtpEffect> NewInstance() const override { return std::make_unique<TdtpTransparentEffect>(); }

    // How far each of red, green and blue may differ from the key's (a
    // negative tolerance keys nothing).
    int Tolerance() const { return FTolerance; }
    void SetTolerance(int v) { ChangeValue(FTolerance, v, "Tolerance", ecMargins); }
    TColor TransColor() const { return FTransColor; }
    void SetTransColor(TColor v) { ChangeValue(FTransColor, v, "TransColor"); }

    static const TEffectPropertyTable& Properties();
    const TEffectPropertyTable& PropertyTable() const override { return Properties(); }

protected:
    bool BeginRun(const TEffectRun& run) override;
    void ProcessRow(TColor32* pixels, int count, int x, int y, const TEffectRun& run) const override;

private:
    int FTolerance = 50;
    TColor FTransColor = 0;
    TColorKey FKey; // this run's ranges
};

} // namespace orlenza
