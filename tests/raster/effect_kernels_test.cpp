// The fused kernels of the shadow and the reflection, bit for bit against
// the documented steps run one after the other (slow references), over odd
// sizes and 1, 2 and 7 threads; and hand-worked values.
#include "raster/bitmaputils.h"
#include "raster/blend.h"
#include "raster/reflect.h"
#include "raster/scratch.h"
#include "raster/shadow.h"
#include "raster_test_util.h"
#include "reference.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace orlenza;
using namespace orlenza::test;

namespace {

// The shadow as documented: a copy made levels, shifted, blurred, coloured,
// and merged under the bitmap, each step over the whole linear array.
TBitmap32 ReferenceShadow(const TBitmap32& in, int dx, int dy, double k, double radius, TColor32 color) {
    const int64_t n = in.PixelCount();
    std::vector<int32_t> v(size_t(n), 0);
    for (int64_t i = 0; i < n; ++i) {
        double l = std::nearbyint(double((in.Bits()[i] >> 24) * 256) * k);
        v[size_t(i)] = int32_t(std::clamp(l, 0.0, 2147483647.0));
    }
    const int64_t s = int64_t(dx) + int64_t(dy) * in.Width();
    std::vector<int32_t> shifted(size_t(n), 0);
    for (int64_t i = 0; i < n; ++i)
        if (i - s >= 0 && i - s < n) shifted[size_t(i)] = v[size_t(i - s)];
    v = ref::ShadowBlur(shifted, in.Width(), in.Height(), radius);
    TBitmap32 out = in;
    for (int64_t i = 0; i < n; ++i) {
        uint32_t l = uint32_t(v[size_t(i)]);
        TColor32 u = l < 256 ? l : ((color & 0x00FFFFFFu) | (std::min<uint32_t>(l / 256, 255) << 24));
        out.Bits()[i] = ref::MergePixel(in.Bits()[i], u, 255);
    }
    return out;
}

TBitmap32 ReferenceReflect(const TBitmap32& in, int step, int startPercent);

TBitmap32 FastShadow(const TBitmap32& in, int dx, int dy, double k, double radius, TColor32 color) {
    TBitmap32 out = in;
    TScratchBlock levels(size_t(std::max<int64_t>(in.PixelCount(), 1)) * 4);
    ShiftedAlphaLevels(out, levels.As<int32_t>(), dx, dy, k);
    ShadowBlurLevels(levels.As<int32_t>(), out.Width(), out.Height(), radius);
    MergeLevelsUnder(out, levels.As<int32_t>(), color);
    return out;
}

// A shape-like fill: an opaque block with a soft edge inside transparent
// margins, and random pixels in one corner.
void FillShape(TBitmap32& b, uint64_t seed) {
    TRng r(seed);
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x) {
            bool inside = x >= b.Width() / 4 && x < b.Width() * 3 / 4 && y >= b.Height() / 4 && y < b.Height() * 3 / 4;
            TColor32 c = inside ? (r.Next() | 0xFF000000u) : (r.Next() & 0x00FFFFFFu);
            if (x < 3 && y < 3) c = r.Pixel();
            b.SetPixel(x, y, c);
        }
}

TEST(ShadowKernels, FusedPassesMatchTheDocumentedSteps) {
    struct P {
        int dx, dy;
        double k, radius;
    };
    const P params[] = {{0, 0, 1, 0}, {1, 0, 1, 2}, {2, 3, 0.5, 3.6}, {-3, -1, 2, 5}, {0, 1000000, 1, 4}, {7, 0, -1, 3}};
    ForSizesAndThreads([&](int w, int h) {
        for (int fill = 0; fill < 2; ++fill) {
            TBitmap32 in(w, h);
            if (fill) FillRandom(in, 7 + w * 31 + h);
            else FillShape(in, 3 + w + h);
            for (const P& p : params) {
                SCOPED_TRACE("shift " + std::to_string(p.dx) + "," + std::to_string(p.dy) + " k " +
                             std::to_string(p.k) + " radius " + std::to_string(p.radius));
                ASSERT_TRUE(SameBits(FastShadow(in, p.dx, p.dy, p.k, p.radius, 0x80123456u),
                                     ReferenceShadow(in, p.dx, p.dy, p.k, p.radius, 0x80123456u)));
            }
        }
    });
}

// Arrays long enough to be cut into several chunks on the worker pool.
TEST(ShadowKernels, LargeBitmapsMatchToo) {
    TBitmap32 in(301, 223);
    FillShape(in, 99);
    TBitmap32 want = ReferenceShadow(in, 9, -4, 1.3, 6.4, 0xFF336699u);
    TBitmap32 mirrored = ReferenceReflect(in, 2, 10);
    for (int t : ThreadCounts()) {
        TThreadCountScope scope(t);
        EXPECT_TRUE(SameBits(FastShadow(in, 9, -4, 1.3, 6.4, 0xFF336699u), want)) << t;
        TBitmap32 r = in;
        ReflectUnder(r, 2, 10);
        EXPECT_TRUE(SameBits(r, mirrored)) << t;
    }
}

// A 6 x 1 strip: an opaque pixel shifted one to the right, no blur, black.
TEST(ShadowKernels, WorkedExample) {
    TBitmap32 b(6, 1);
    b.Clear(0x00FFFFFFu);
    b.SetPixel(1, 0, 0xFFFF0000u);
    b.SetPixel(3, 0, 0x80FF0000u); // half transparent
    TBitmap32 s = FastShadow(b, 1, 0, 1.0, 0, 0xFF000000u);
    EXPECT_EQ(s.Pixel(0, 0), 0u);          // level 0 under transparent white: the level itself
    EXPECT_EQ(s.Pixel(1, 0), 0xFFFF0000u); // the shape in front
    EXPECT_EQ(s.Pixel(2, 0), 0xFF000000u); // the shadow of pixel 1
    // Pixel 3 (alpha 128) over nothing: its own value; pixel 4 gets its shadow
    // level 128 * 256 = 32768, alpha 128.
    EXPECT_EQ(s.Pixel(3, 0), 0x80FF0000u);
    EXPECT_EQ(s.Pixel(4, 0), 0x80000000u);
    // Intensity 2 makes the half-transparent pixel cast an opaque shadow.
    EXPECT_EQ(FastShadow(b, 1, 0, 2.0, 0, 0xFF000000u).Pixel(4, 0), 0xFF000000u);
}

// The reflection as documented (a copy whose rows are written with the
// mirrored opaque pixels), merged under the bitmap only where a pixel was
// mirrored to.
TBitmap32 ReferenceReflect(const TBitmap32& in, int step, int startPercent) {
    const int h = in.Height(), w = in.Width();
    TBitmap32 out = in;
    int i0 = int(std::nearbyint(double(h) / 100.0 * startPercent));
    if (i0 < 0) i0 = 0;
    int j = 0, c = step < 2 ? 1 : step;
    std::vector<TColor32> mirror(size_t(w) * h, 0);
    std::vector<bool> written(size_t(w) * h, false);
    for (int i = i0; i < h; ++i) {
        for (int x = 0; x < w; ++x) {
            TColor32 p = in.Pixel(x, i);
            if ((p >> 24) == 255) {
                size_t at = size_t(h - 1 - i) * w + x;
                mirror[at] = (p & 0x00FFFFFFu) | (TColor32(j) << 24);
                written[at] = true;
            }
        }
        if (i % c == 0) j = j > 253 ? 255 : j + 1;
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (written[size_t(y) * w + x]) out.SetPixel(x, y, ref::MergePixel(in.Pixel(x, y), mirror[size_t(y) * w + x], 255));
    return out;
}

TEST(ReflectKernel, MatchesTheDocumentedSteps) {
    const int params[][2] = {{2, 2}, {1, 0}, {3, 50}, {0, -20}, {2, 100}, {5, 130}};
    ForSizesAndThreads([&](int w, int h) {
        for (int fill = 0; fill < 2; ++fill) {
            TBitmap32 in(w, h);
            if (fill) FillRandom(in, 11 + w * 7 + h);
            else FillShape(in, 5 + w * h);
            for (auto& p : params) {
                SCOPED_TRACE("step " + std::to_string(p[0]) + " start " + std::to_string(p[1]));
                TBitmap32 fast = in;
                ReflectUnder(fast, p[0], p[1]);
                ASSERT_TRUE(SameBits(fast, ReferenceReflect(in, p[0], p[1])));
            }
        }
    });
}

// A tall bitmap: the alpha ramp saturates at 255 after 255 multiples.
TEST(ReflectKernel, RampAndStart) {
    EXPECT_EQ(ReflectionStartRow(400, 2), 8);
    EXPECT_EQ(ReflectionStartRow(50, 1), 0); // 0.5 rounds to even
    EXPECT_EQ(ReflectionStartRow(400, -50), 0);
    EXPECT_EQ(ReflectionAlpha(8, 8, 2), 0);
    EXPECT_EQ(ReflectionAlpha(9, 8, 2), 1);  // row 8 is a multiple of 2
    EXPECT_EQ(ReflectionAlpha(10, 8, 2), 1);
    EXPECT_EQ(ReflectionAlpha(11, 8, 2), 2);
    EXPECT_EQ(ReflectionAlpha(9, 8, 3), 0);  // rows 8 is not a multiple of 3
    EXPECT_EQ(ReflectionAlpha(10, 8, 3), 1); // row 9 is
    EXPECT_EQ(ReflectionAlpha(300, 0, 1), 255);
    EXPECT_EQ(ReflectionAlpha(255, 0, 0), 255);
    EXPECT_EQ(ReflectionAlpha(254, 0, -5), 254);
    TBitmap32 b(3, 600);
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 3; ++x) b.SetPixel(x, y, 0xFF102030u);
    TBitmap32 r = b;
    ReflectUnder(r, 1, 0);
    EXPECT_EQ(r.Pixel(1, 599), 0x00102030u); // the mirror of row 0: alpha 0
    EXPECT_EQ(r.Pixel(1, 598), 0x01102030u);
    EXPECT_EQ(r.Pixel(1, 300), 0xFF102030u); // the mirror of row 299: saturated
}

} // namespace
