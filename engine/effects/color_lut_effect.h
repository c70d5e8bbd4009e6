#pragma once
// TdtpColorLUTEffect: the base of effects that send red, green and blue each
// through a table of 256 bytes (brightness and contrast). The base owns the
// tables and the pixel loop: visible pixels take the tables' values, alpha
// is kept, transparent pixels are left alone. A derived class fills the
// tables in BuildTables from its properties; they are rebuilt before every
// run, so a change always shows at the next render.
#include "effects/pixel_effect.h"

#include <array>
#include <cstdint>

namespace orlenza {

using TLut8 = std::array<uint8_t, 256>;

class TdtpColorLUTEffect : public TdtpPixelEffect {
public:
    TdtpColorLUTEffect();

    const TLut8& RLut() const { return FRLut; }
    const TLut8& GLut() const { return FGLut; }
    const TLut8& BLut() const { return FBLut; }
    // True when all three tables map every value to itself.
    bool IsIdentity() const;

    void Prepare() override { BuildTables(); }

protected:
    // Fills FRLut, FGLut and FBLut; the base leaves the identity.
    virtual void BuildTables() {}
    bool BeginRun(const TEffectRun& run) override;
    void ProcessRow(TColor32* pixels, int count, int x, int y, const TEffectRun& run) const override;

    TLut8 FRLut, FGLut, FBLut;
};

} // namespace orlenza
