// Noise kernels: the portable row form (the reference) and the row loop on
// the worker pool, which hands whole vectors to the AVX2 form where it can.
#include "raster/noise.h"

#include <algorithm>

#include "raster/color_adjust_p.h"
#include "raster/noise_p.h"
#include "raster/workerpool.h"

namespace orlenza {

TNoiseRow::TNoiseRow(uint64_t seed, uint64_t row) {
    // splitmix64 of the pair, so neighbouring rows and seeds start far apart.
    uint64_t z = seed * 0x9E3779B97F4A7C15ull + row + 0x632BE59BD9B4E019ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    KeyA = uint32_t(z);
    KeyB = uint32_t(z >> 32);
}

namespace detail {

namespace {
inline uint32_t AddClamped(uint32_t c, int d) { return uint32_t(std::clamp(int(c) + d, 0, 255)); }
} // namespace

void NoiseRowPortable(TColor32* p, int x0, int count, const TNoiseRow& rng, int range, bool colour) {
    const int half = range / 2;
    const uint32_t n = uint32_t(range);
    for (int i = 0; i < count; ++i) {
        const TColor32 c = p[i];
        if ((c >> 24) == 0) continue;
        const uint32_t x = uint32_t(x0 + i);
        const uint32_t a = rng.A(x);
        int dr, dg, db;
        if (colour) {
            dr = TNoiseRow::Below(a >> 16, n) - half;
            dg = TNoiseRow::Below(a & 0xFFFFu, n) - half;
            db = TNoiseRow::Below(rng.B(x) >> 16, n) - half;
        } else {
            dr = dg = db = TNoiseRow::Below(a >> 16, n) - half;
        }
        p[i] = (c & 0xFF000000u) | (AddClamped((c >> 16) & 255, dr) << 16) | (AddClamped((c >> 8) & 255, dg) << 8) |
               AddClamped(c & 255, db);
    }
}

} // namespace detail

namespace {

void AddNoise(TBitmap32& bitmap, int range, uint64_t seed, bool colour) {
    if (range <= 0 || bitmap.Empty()) return;
    const int w = bitmap.Width();
    const bool vector = range <= 65536 && detail::HaveAvx2();
    ParallelRows(0, bitmap.Height(), [&](int y) {
        const TNoiseRow rng(seed, uint64_t(y));
        TColor32* p = bitmap.ScanLine(y);
        const int done = vector ? detail::NoiseRowAvx2(p, 0, w, rng, range, colour) : 0;
        detail::NoiseRowPortable(p + done, done, w - done, rng, range, colour);
    });
    bitmap.Changed();
}

} // namespace

void AddMonoNoise(TBitmap32& bitmap, int range, uint64_t seed) { AddNoise(bitmap, range, seed, false); }
void AddColorNoise(TBitmap32& bitmap, int range, uint64_t seed) { AddNoise(bitmap, range, seed, true); }

} // namespace orlenza
