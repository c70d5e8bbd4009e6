#pragma once
// Random noise added to the colours of a bitmap. The draws come from a
// seeded counter-based generator: every row starts its own stream from the
// seed and its index, so the same seed gives the same pixels on any number
// of threads, and a shape that seeds from itself keeps its grain from one
// repaint to the next.
#include <cstdint>

#include "raster/bitmap32.h"

namespace orlenza {

// Every pixel with alpha > 0 gets one draw d = Random(range) - range div 2
// added to its red, green and blue, each clamped to 0..255; alpha kept.
// Random(n) is a uniform draw in 0..n-1. Range <= 0: nothing.
void AddMonoNoise(TBitmap32& bitmap, int range, uint64_t seed);
// The same with an independent draw for each of red, green and blue.
void AddColorNoise(TBitmap32& bitmap, int range, uint64_t seed);

// The generator (exposed for tests): a stream per (seed, row).
class TNoiseStream {
public:
    TNoiseStream(uint64_t seed, uint64_t row);
    uint64_t Next() {
        FState += 0xA0761D6478BD642Full;
        unsigned __int128 m = (unsigned __int128)FState * (FState ^ 0xE7037ED1A0B428DBull);
        return uint64_t(m >> 64) ^ uint64_t(m);
    }
    // Uniform in 0..n-1 for n >= 1 from 32 bits of a draw.
    static int Below(uint32_t bits, uint32_t n) { return int((uint64_t(bits) * n) >> 32); }

private:
    uint64_t FState;
};

} // namespace orlenza
