// Noise kernels: one generator stream per row, rows on the worker pool.
#include "raster/noise.h"

#include <algorithm>

#include "raster/workerpool.h"

namespace orlenza {

TNoiseStream::TNoiseStream(uint64_t seed, uint64_t row) {
    // splitmix64 of the pair, so neighbouring rows and seeds start far apart.
    uint64_t z = seed * 0x9E3779B97F4A7C15ull + row + 0x632BE59BD9B4E019ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    FState = z ^ (z >> 31);
}

namespace {

inline uint32_t AddClamped(uint32_t c, int d) { return uint32_t(std::clamp(int(c) + d, 0, 255)); }

template <bool Colour>
void AddNoise(TBitmap32& bitmap, int range, uint64_t seed) {
    if (range <= 0 || bitmap.Empty()) return;
    const int w = bitmap.Width();
    const int half = range / 2;
    const uint32_t n = uint32_t(range);
    ParallelRows(0, bitmap.Height(), [&](int y) {
        TNoiseStream rng(seed, uint64_t(y));
        TColor32* p = bitmap.ScanLine(y);
        for (int x = 0; x < w; ++x) {
            const TColor32 c = p[x];
            if ((c >> 24) == 0) continue;
            const uint64_t bits = rng.Next();
            int dr, dg, db;
            if constexpr (Colour) {
                dr = TNoiseStream::Below(uint32_t(bits), n) - half;
                dg = TNoiseStream::Below(uint32_t(bits >> 32), n) - half;
                db = TNoiseStream::Below(uint32_t(rng.Next()), n) - half;
            } else {
                dr = dg = db = TNoiseStream::Below(uint32_t(bits), n) - half;
            }
            p[x] = (c & 0xFF000000u) | (AddClamped((c >> 16) & 255, dr) << 16) |
                   (AddClamped((c >> 8) & 255, dg) << 8) | AddClamped(c & 255, db);
        }
    });
}

} // namespace

void AddMonoNoise(TBitmap32& bitmap, int range, uint64_t seed) { AddNoise<false>(bitmap, range, seed); }
void AddColorNoise(TBitmap32& bitmap, int range, uint64_t seed) { AddNoise<true>(bitmap, range, seed); }

} // namespace orlenza
