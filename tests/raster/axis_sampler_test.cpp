// The upright sampler against the general map sampler: the same pictures
// within two steps per channel (the general one steps along a span in
// rounded 1/256-pixel increments, which puts a sample up to two 1/256 steps
// from its exact place), over odd sizes, scales, mirroring,
// oversampling and thread counts; and the exact value at the pixel centres
// of a 1:1 copy.
#include "raster/axis_sampler.h"
#include "raster/sampler.h"
#include "raster_test_util.h"

#include <cmath>
#include <cstdlib>

namespace orlenza {
namespace {

int MaxChannelDifference(const TBitmap32& a, const TBitmap32& b) {
    int worst = 0;
    for (int64_t i = 0; i < a.PixelCount(); ++i)
        for (int s = 0; s < 32; s += 8)
            worst = std::max(worst, std::abs(int((a.Bits()[i] >> s) & 255) - int((b.Bits()[i] >> s) & 255)));
    return worst;
}

TEST(AxisSampler, MatchesTheMapSampler) {
    struct Row {
        int mw, mh, dw, dh;
        double ax, ex, dy, fy;
        int n;
        uint8_t master;
    } rows[] = {
        {17, 9, 40, 30, 1, 3.25, 1, 2.5, 1, 255},
        {33, 21, 50, 37, 0.37, 1.1, 0.41, 0.3, 2, 255},
        {13, 11, 61, 47, 2.5, -3.3, 3.1, 1.7, 3, 200},
        {29, 19, 45, 33, -1.3, 44.2, 1.2, 0.4, 2, 255}, // mirrored
        {7, 5, 31, 23, 4.0, 0.5, -4.0, 22.5, 1, 128},   // flipped
    };
    for (int threads : {1, 2, 7}) {
        TThreadCountScope scope(threads);
        for (auto& r : rows) {
            SCOPED_TRACE(testing::Message() << r.mw << "x" << r.mh << " n=" << r.n << " threads=" << threads);
            TBitmap32 map(r.mw, r.mh);
            test::FillRandom(map, uint64_t(r.mw * 31 + r.n));
            map.SetOuterColor(0);
            map.SetMasterAlpha(r.master);
            TBitmap32 a(r.dw, r.dh), b(r.dw, r.dh);
            // An opaque destination: the blend rule, which passes a sample's
            // difference on unchanged (the merge rule divides by the result's
            // alpha and can magnify it).
            test::FillRandom(a, 7);
            for (int64_t i = 0; i < a.PixelCount(); ++i) a.Bits()[i] |= 0xFF000000u;
            b.Assign(a);
            TFloatRect area(-0.5f, -0.5f, float(r.mw) - 0.5f, float(r.mh) - 0.5f);
            ASSERT_TRUE(SampleAxisAligned(map, a, r.ax, r.ex, r.dy, r.fy, r.n, area));
            TAffineMap t;
            t.A = r.ax, t.E = r.ex, t.D = r.dy, t.F = r.fy;
            TdtpMapSampler s;
            s.SetOverSampling(r.n);
            s.SetDest(&b);
            s.SetMap(&map);
            s.SetTransform(t);
            s.SampleRect(area);
            EXPECT_LE(MaxChannelDifference(a, b), 2);
        }
    }
}

TEST(AxisSampler, OneToOneCopyAndRefusals) {
    TBitmap32 map(5, 4);
    test::FillRandom(map, 3);
    for (int64_t i = 0; i < map.PixelCount(); ++i) map.Bits()[i] |= 0xFF000000u;
    TBitmap32 d(9, 8);
    // Map pixel (u, v) holds its value at (u, v): shifted by half a pixel it
    // lands exactly on the destination's pixel centres.
    ASSERT_TRUE(SampleAxisAligned(map, d, 1, 2.5, 1, 3.5, 1, TFloatRect(-0.5f, -0.5f, 4.5f, 3.5f)));
    for (int v = 0; v < 4; ++v)
        for (int u = 0; u < 5; ++u) EXPECT_EQ(d.Pixel(u + 2, v + 3), map.Pixel(u, v));
    EXPECT_EQ(d.Pixel(1, 3), 0u);
    EXPECT_FALSE(SampleAxisAligned(map, d, 0, 0, 1, 0, 1, TFloatRect(0, 0, 5, 4)));
    EXPECT_FALSE(SampleAxisAligned(map, d, 1, NAN, 1, 0, 1, TFloatRect(0, 0, 5, 4)));
    EXPECT_FALSE(SampleAxisAligned(map, d, 1, 0, 1, 0, 7, TFloatRect(0, 0, 5, 4)));
}

} // namespace
} // namespace orlenza
