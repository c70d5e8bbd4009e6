#pragma once
// TdtpNoiseEffect: random grain added to the visible pixels. Each pixel's
// red, green and blue move by a draw from a range Amount wide around 0: the
// same draw for all three (grey noise) or one each (TypeNoise 1, coloured
// noise). The grain is seeded from the effect's place and settings, so a
// repaint draws the same grain.
#include "effects/effect.h"

#include <cstdint>

namespace orlenza {

class TdtpNoiseEffect : public TdtpEffect {
public:
    const char* ClassName() const override { return "TdtpNoiseEffect"; }
    std::unique_ptr<TdtpEffect> NewInstance() const override { return std::make_unique<TdtpNoiseEffect>(); }

    // Width of the random range; 0 or less adds nothing.
    int Amount() const { return FAmount; }
    void SetAmount(int v) { ChangeValue(FAmount, v, "Amount", ecMargins); }
    // 1: coloured noise; anything else: grey noise.
    int TypeNoise() const { return FTypeNoise; }
    void SetTypeNoise(int v) { ChangeValue(FTypeNoise, v, "TypeNoise", ecMargins); }

    // The seed of the next runs; by default one derived from the effect's
    // settings and its index in the list (tests set their own).
    void SetSeed(uint64_t seed) { FSeed = seed, FSeeded = true; }
    uint64_t Seed() const;

    void Apply(TEffectRun& run) override;
    bool MaintainsContent() const override { return true; }
    static const TEffectPropertyTable& Properties();
    const TEffectPropertyTable& PropertyTable() const override { return Properties(); }

private:
    int FTypeNoise = 0;
    int FAmount = 100;
    uint64_t FSeed = 0;
    bool FSeeded = false;
};

} // namespace orlenza
