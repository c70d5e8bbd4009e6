// Coverage maps of masks: the combining table worked by hand, the fast loops
// against the table over every pair of values, the maps' contract, and the
// feathered coverage against its documented steps.
#include "base/error.h"
#include "raster/bitmaputils.h"
#include "raster/blur.h"
#include "raster/coverage.h"
#include "raster_test_util.h"

#include <gtest/gtest.h>

namespace orlenza {
namespace {

using test::KernelSizes;
using test::ThreadCounts;

TEST(CoverageTest, CombineTableByHand) {
    struct Case {
        TdtpMaskOperation Op;
        int A, B, Want;
    };
    // Worked values: multiply 128 x 128 / 255 = 64.25 gives 64, and 200 x 100 / 255 = 78.4 gives
    // 78. Add saturates at 255 and subtract at 0. Replace takes B, max and min are symmetric, and
    // difference is the absolute gap, in either order.
    const Case cases[] = {
        {moMultiply, 128, 128, 64},   {moMultiply, 0, 77, 0},     {moMultiply, 255, 77, 77},
        {moMultiply, 77, 255, 77},    {moMultiply, 77, 0, 0},     {moMultiply, 200, 100, 78},
        {moAdd, 200, 100, 255},       {moAdd, 20, 100, 120},      {moSubstract, 100, 200, 0},
        {moSubstract, 200, 100, 100}, {moReplace, 10, 240, 240},  {moMax, 10, 240, 240},
        {moMax, 240, 10, 240},        {moMin, 10, 240, 10},       {moDifference, 50, 200, 150},
        {moDifference, 200, 50, 150}, {moExclusion, 128, 128, 192}, {moExclusion, 255, 0, 255},
        {moExclusion, 0, 90, 90},     {moExclusion, 90, 0, 90},   {moExclusion, 90, 255, 255},
        {moExclusion, 100, 200, 222},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CombineValue(uint8_t(c.A), uint8_t(c.B), c.Op), c.Want)
            << "op " << int(c.Op) << " A " << c.A << " B " << c.B;
}

// Index i packs A into its high byte and B into its low byte, so the 65536 entries cover each (A,
// B) pair exactly once for each operation.
TEST(CoverageTest, FastLoopsMatchTheTableForEveryPair) {
    std::vector<uint8_t> a(65536), b(65536), out(65536);
    for (int i = 0; i < 65536; ++i) {
        a[size_t(i)] = uint8_t(i >> 8);
        b[size_t(i)] = uint8_t(i & 255);
    }
    // Each operation's fast loop must agree with the scalar CombineValue table on all 65536 pairs.
    for (int op = 0; op < kMaskOperationCount; ++op) {
        CombineBytes(a.data(), b.data(), out.data(), 65536, TdtpMaskOperation(op));
        for (int i = 0; i < 65536; ++i)
            ASSERT_EQ(out[size_t(i)], CombineValue(a[size_t(i)], b[size_t(i)], TdtpMaskOperation(op)))
                << "op " << op << " A " << (i >> 8) << " B " << (i & 255);
    }
}

TEST(CoverageTest, CombineMapsContract) {
    TByteMap a(3, 2), b(3, 2), c(2, 3), out;
    EXPECT_THROW(
        {
            try {
                // A null input map must raise EdtpError with exactly this message. The inner catch
                // checks the text and rethrows so EXPECT_THROW still sees the exception.
                CombineMaps(nullptr, &b, &out, moMax);
            } catch (const EdtpError& e) {
                EXPECT_STREQ(e.what(), "Maps must be assigned");
                throw;
            }
        },
        EdtpError);
    EXPECT_THROW(CombineMaps(&a, &b, nullptr, moMax), EdtpError);
    EXPECT_THROW(
        {
            try {
                // A is 3 x 2 and C is 2 x 3: the same pixel count but a different shape, so the
                // shape is compared, not just the count.
                CombineMaps(&a, &c, &out, moMax);
            } catch (const EdtpError& e) {
                EXPECT_STREQ(e.what(), "Maps must be equal size");
                throw;
            }
        },
        EdtpError);
    // Out takes A's size; Out may be A itself; every thread count agrees.
    for (int threads : ThreadCounts()) {
        TThreadCountScope scope(threads);
        TByteMap big(301, 257), other(301, 257), res;
        // The generator is seeded with the thread count, so each thread count gets different
        // random data.
        test::TRng r{uint64_t(threads)};
        for (int i = 0; i < 301 * 257; ++i) {
            big.Bits()[i] = uint8_t(r.Next());
            other.Bits()[i] = uint8_t(r.Next());
        }
        // The copy keeps A's values, because the next in-place call overwrites big.
        TByteMap copy = big;
        CombineMaps(&big, &other, &res, moExclusion);
        ASSERT_EQ(res.Width(), 301);
        ASSERT_EQ(res.Height(), 257);
        // Writing into A itself must give the same bytes as writing into a separate map.
        CombineMaps(&big, &other, &big, moExclusion);
        for (int i = 0; i < 301 * 257; ++i) {
            ASSERT_EQ(res.Bits()[i], CombineValue(copy.Bits()[i], other.Bits()[i], moExclusion));
            ASSERT_EQ(big.Bits()[i], res.Bits()[i]);
        }
    }
    // Two empty inputs leave Out empty even though it started at 4 x 4.
    TByteMap e1, e2, o(4, 4);
    CombineMaps(&e1, &e2, &o, moReplace);
    EXPECT_TRUE(o.Empty());
}

TEST(CoverageTest, FeatherEdgeMapping) {
    // Values up to 127 map to 0. The upper half is stretched over the whole range: 128 gives 1,
    // 191 gives 127 and 255 gives 255.
    EXPECT_EQ(FeatherEdgeValue(0), 0);
    EXPECT_EQ(FeatherEdgeValue(127), 0);
    EXPECT_EQ(FeatherEdgeValue(128), 1);
    EXPECT_EQ(FeatherEdgeValue(191), 127);
    EXPECT_EQ(FeatherEdgeValue(255), 255);
}

// The documented steps one by one: the alpha into a bitmap, AlphaToLevels
// (1), FeatherBlur, LevelsToColor (black), the alpha out, the edge mapping.
TByteMap FeatherReference(const TByteMap& alpha, double radius) {
    // The alpha goes into the top byte with a fixed colour 0x123456, so only alpha can reach
    // AlphaToLevels.
    TBitmap32 b(alpha.Width(), alpha.Height());
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x) b.SetPixel(x, y, TColor32(alpha.Value(x, y)) << 24 | 0x123456u);
    AlphaToLevels(&b, 1);
    FeatherBlur(&b, radius);
    LevelsToColor(&b, 0xFF000000u);
    TByteMap out(b.Width(), b.Height());
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x) out.SetValue(x, y, FeatherEdgeValue(uint8_t(b.Pixel(x, y) >> 24)));
    return out;
}

// Beside the small kernel sizes: radii up to the height (the widest box the
// column sweep takes) and past it, and bitmaps tall enough for the sweep to
// split its rows into bands.
TEST(CoverageTest, FeatherCoverageFollowsTheDocumentedSteps) {
    std::vector<test::TSize> sizes = KernelSizes();
    // The {150, 130} size puts radii 129.4 and 130 at and just under the height, and {41, 700} is
    // the tall case.
    sizes.insert(sizes.end(), {{13, 11}, {2, 9}, {150, 130}, {41, 700}});
    for (int threads : ThreadCounts()) {
        TThreadCountScope scope(threads);
        for (const test::TSize& s : sizes) {
            for (double radius : {0.0, 1.6, 3.0, 4.0, 9.0, 10.0, 11.0, 12.0, 31.0, 129.4, 130.0}) {
                TByteMap alpha(s.W, s.H);
                // The generator is reseeded for each radius, so every radius and thread count sees
                // the same alpha for a given size.
                test::TRng r{uint64_t(s.W * 131 + s.H)};
                // An opaque block with a ragged edge and some soft pixels.
                for (int y = 0; y < s.H; ++y)
                    for (int x = 0; x < s.W; ++x)
                        alpha.SetValue(x, y,
                                       x > s.W / 4 && x < 3 * s.W / 4 ? 255 : (r.Next() % 4 == 0 ? uint8_t(r.Next()) : 0));
                TByteMap fast;
                // The fused FeatherCoverage must match the step-by-step reference bit for bit.
                FeatherCoverage(alpha, fast, radius);
                TByteMap want = FeatherReference(alpha, radius);
                ASSERT_EQ(fast.Width(), want.Width());
                ASSERT_EQ(fast.Height(), want.Height());
                for (int y = 0; y < s.H; ++y)
                    for (int x = 0; x < s.W; ++x)
                        ASSERT_EQ(fast.Value(x, y), want.Value(x, y))
                            << s.W << "x" << s.H << " r " << radius << " at " << x << "," << y << " threads "
                            << threads;
            }
        }
    }
}

TEST(CoverageTest, GreyCoverageIgnoresAlpha) {
    // GreyCoverageRow averages red, green and blue and ignores alpha. So 0x00FFFFFF gives 255
    // despite alpha 0, and pure red 0xFFFF0000 gives 255 / 3 = 85.
    const TColor32 px[] = {0xFF000000u, 0x00FFFFFFu, 0x80102030u, 0xFFFF0000u};
    uint8_t out[4];
    GreyCoverageRow(px, out, 4);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 255);
    EXPECT_EQ(out[2], (0x10 + 0x20 + 0x30) / 3);
    EXPECT_EQ(out[3], 85);
}

} // namespace
} // namespace orlenza
