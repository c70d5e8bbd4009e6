#pragma once
// Shared helpers of the raster tests: deterministic pixel fills, the sizes
// and thread counts every fast kernel is checked over, and comparison.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "raster/bitmap32.h"
#include "raster/workerpool.h"

namespace orlenza::test {

struct TRng {
    uint64_t s;
    explicit TRng(uint64_t seed) : s(seed * 0x9E3779B97F4A7C15ull + 1) {}
    uint32_t Next() {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return uint32_t(s >> 11);
    }
    int Range(int lo, int hi) { return lo + int(Next() % uint32_t(hi - lo + 1)); }
    // A pixel whose alpha is 0 or 255 a third of the time each.
    TColor32 Pixel() {
        uint32_t c = Next();
        switch (Next() % 3) {
        case 0: return c & 0x00FFFFFFu;
        case 1: return c | 0xFF000000u;
        default: return c;
        }
    }
};

inline void FillRandom(TBitmap32& b, uint64_t seed) {
    TRng r(seed);
    for (int64_t i = 0; i < b.PixelCount(); ++i) b.Bits()[i] = r.Pixel();
}

struct TSize {
    int W, H;
};
// 0 x 0, 1 x N, N x 1 and odd sizes.
inline const std::vector<TSize>& KernelSizes() {
    static const std::vector<TSize> s = {{0, 0}, {1, 17}, {23, 1}, {7, 5}, {13, 11}, {31, 3}, {65, 33}};
    return s;
}
inline const std::vector<int>& ThreadCounts() {
    static const std::vector<int> t = {1, 2, 7};
    return t;
}

inline ::testing::AssertionResult SameBits(const TBitmap32& a, const TBitmap32& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height())
        return ::testing::AssertionFailure() << "size " << a.Width() << "x" << a.Height() << " vs " << b.Width()
                                             << "x" << b.Height();
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            if (a.ScanLine(y)[x] != b.ScanLine(y)[x])
                return ::testing::AssertionFailure()
                       << "pixel (" << x << ", " << y << "): " << std::hex << a.ScanLine(y)[x] << " vs "
                       << b.ScanLine(y)[x];
    return ::testing::AssertionSuccess();
}

// Runs body(w, h, threads) for every kernel size and thread count.
template <class F>
void ForSizesAndThreads(F body) {
    for (int t : ThreadCounts()) {
        TThreadCountScope scope(t);
        for (const TSize& s : KernelSizes()) {
            SCOPED_TRACE(std::to_string(s.W) + "x" + std::to_string(s.H) + " threads " + std::to_string(t));
            body(s.W, s.H);
        }
    }
}

} // namespace orlenza::test
