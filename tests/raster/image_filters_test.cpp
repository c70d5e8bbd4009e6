// The sharpen filter against its definition, worked pixel by pixel with
// 64-bit sums and divisions, over odd sizes and 1, 2 and 7 threads.
#include "raster/image_filters.h"
#include "raster_test_util.h"
#include "reference.h"

#include <gtest/gtest.h>

#include <climits>

using namespace orlenza;
using namespace orlenza::test;

namespace {

TBitmap32 RefSharpen(const TBitmap32& in, int intensity, int k) {
    TBitmap32 out = in;
    if (intensity <= 0) return out;
    const int w = in.Width(), h = in.Height();
    const int64_t n = int64_t(2 * k + 1) * (2 * k + 1) - 1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const TColor32 p = in.ScanLine(y)[x];
            if ((p >> 24) == 0) continue;
            int c[4];
            c[3] = ref::Ch(p, 3);
            for (int ch = 0; ch < 3; ++ch) {
                int64_t s = 0;
                for (int dy = -k; dy <= k; ++dy)
                    for (int dx = -k; dx <= k; ++dx)
                        s += ref::Ch(in.ScanLine(std::clamp(y + dy, 0, h - 1))[std::clamp(x + dx, 0, w - 1)], ch);
                const int64_t v = ref::Ch(p, ch), num = ((n + 1) * v - s) * intensity, den = 10 * n;
                const int64_t boost = num >= 0 ? (num + den / 2) / den : -((-num + den / 2) / den);
                c[ch] = int(std::clamp<int64_t>(v + boost, 0, 255));
            }
            out.ScanLine(y)[x] = ref::Pack(c);
        }
    return out;
}

TEST(Sharpen, MatchesTheDefinition) {
    ForSizesAndThreads([](int w, int h) {
        TBitmap32 in(w, h);
        FillRandom(in, uint64_t(5 * w + h));
        // Neighbourhood 8 is the 3 x 3 window, 24 the 5 x 5, 300 the largest (17 x 17).
        for (auto [neighbourhood, k] : {std::pair{8, 1}, {24, 2}, {300, 8}})
            for (int intensity : {1, 15, 333, INT_MAX}) {
                SCOPED_TRACE("neighbourhood " + std::to_string(neighbourhood) + " intensity " + std::to_string(intensity));
                TBitmap32 b = in;
                SharpenBitmap(b, intensity, neighbourhood);
                EXPECT_TRUE(SameBits(b, RefSharpen(in, intensity, k)));
            }
    });
    // By hand: a grey 40 ring round 100, intensity 10: D = 9 x 100 - 420 =
    // 480, boost 480 x 10 / 80 = 60; a ring pixel at a corner sees (with the
    // clamped edges) 40 x 8 + 100 = 420 and 9 x 40 - 420 = -60 gives -7.5,
    // rounded away from zero to -8.
    TBitmap32 g(3, 3);
    g.Clear(0xFF282828u);
    g.ScanLine(1)[1] = 0xFF646464u;
    SharpenBitmap(g, 10, 8);
    EXPECT_EQ(g.ScanLine(1)[1], 0xFFA0A0A0u);
    EXPECT_EQ(g.ScanLine(0)[0], 0xFF202020u);
}

} // namespace
