#pragma once
// Random noise added to the colours of a bitmap. The draws come from a
// seeded counter-based generator: every row takes its own keys from the seed
// and its index, and every pixel's draw is a hash of its row's key and its
// column, so the same seed gives the same pixels on any number of threads
// (and with or without the vector kernel), and a shape that seeds from
// itself keeps its grain from one repaint to the next.
//
// Where the processor has AVX2 a vector form runs (noise_avx2.cpp); it gives
// the same bits as the portable form, which is the reference.
#include <cstdint>

#include "raster/bitmap32.h"

namespace orlenza {

// Every pixel with alpha > 0 gets one draw d = Random(range) - range div 2
// added to its red, green and blue, each clamped to 0..255; alpha kept.
// Random(n) is a draw in 0..n-1 (see TNoiseRow). Range <= 0: nothing.
void AddMonoNoise(TBitmap32& bitmap, int range, uint64_t seed);
// The same with an independent draw for each of red, green and blue.
void AddColorNoise(TBitmap32& bitmap, int range, uint64_t seed);

// The generator (exposed for tests). A row has two 32-bit keys made from
// (seed, row) by splitmix64; pixel x of the row has the two hashes
//   A = Mix(KeyA + x * 0x9E3779B9), B = Mix(KeyB + x * 0x9E3779B9)
// (Mix the invertible 32-bit multiply-xorshift below, arithmetic mod 2^32).
// A draw in 0..n-1 takes 16 bits u of a hash as (u n) div 2^16. The mono
// draw is A's high half; the colour draws are A's high half (red), A's low
// half (green) and B's high half (blue).
struct TNoiseRow {
    TNoiseRow(uint64_t seed, uint64_t row);
    static constexpr uint32_t kStep = 0x9E3779B9u;
    static uint32_t Mix(uint32_t v) {
        v ^= v >> 16;
        v *= 0x7FEB352Du;
        v ^= v >> 15;
        v *= 0x846CA68Bu;
        v ^= v >> 16;
        return v;
    }
    uint32_t A(uint32_t x) const { return Mix(KeyA + x * kStep); }
    uint32_t B(uint32_t x) const { return Mix(KeyB + x * kStep); }
    static int Below(uint32_t bits16, uint32_t n) { return int((uint64_t(bits16) * n) >> 16); }
    uint32_t KeyA, KeyB;
};

} // namespace orlenza
