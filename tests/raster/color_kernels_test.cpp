// The colour-adjustment kernels (sepia, HSL shifts) and the colour grid:
// hand-worked values, the vector forms bit for bit against the portable
// forms over odd sizes and 1, 2 and 7 threads, and the HSL shift against
// the textbook conversion in double precision.
#include "raster/bitmaputils.h"
#include "raster/color_adjust.h"
#include "raster/color_adjust_p.h"
#include "raster/color_grid.h"
#include "raster_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace orlenza;
using namespace orlenza::test;

namespace {

// Runs a row kernel over the whole bitmap on the pool.
void Rows(TBitmap32& b, const std::function<void(TColor32*, int)>& row) {
    // ParallelRows calls the lambda once per row from 0 to the height, and each call touches only
    // its own scan line.
    ParallelRows(0, b.Height(), [&](int y) { row(b.ScanLine(y), b.Width()); });
}

TEST(SepiaKernel, HandWorkedValuesAndClampedDepth) {
    struct Case {
        TColor32 in;
        int depth;
        TColor32 out;
    };
    // Expected values follow r = c + 2 * depth, g = c + depth, b = c, capped at 255, with alpha
    // kept; black at depth 400 clamps depth to 255 and gives (255, 255, 0).
    const Case cases[] = {
        {0xFFFFFFFFu, 35, 0xFFFFFFFFu},   // c = 255
        {0xFF000000u, 35, 0xFF462300u},   // (70, 35, 0)
        {0x80808080u, 0, 0x80808080u},    // the weights add up to 256: a grey stays
        {0xFF102030u, 10, 0xFF31271Du},   // c = (61*16 + 174*32 + 21*48) >> 8 = 29: (49, 39, 29)
        {0x00123456u, 35, 0x00123456u},   // transparent: untouched
        {0xFF000000u, 400, 0xFFFFFF00u},  // depth clamped to 255
        {0xFF000000u, -9, 0xFF000000u},   // depth clamped to 0
    };
    for (const Case& c : cases) {
        TColor32 px = c.in;
        SepiaRow(&px, 1, c.depth);
        EXPECT_EQ(px, c.out) << std::hex << c.in << " depth " << std::dec << c.depth;
    }
}

TEST(SepiaKernel, VectorFormMatchesThePortableForm) {
    // Each size is checked at four depths, with a seed that differs by size and depth.
    ForSizesAndThreads([](int w, int h) {
        for (int depth : {0, 35, 200, 255}) {
            TBitmap32 a(w, h);
            FillRandom(a, uint64_t(w * 7 + h + depth));
            TBitmap32 ref = a;
            Rows(a, [&](TColor32* p, int n) { SepiaRow(p, n, depth); });
            // The reference runs the portable form one pixel at a time, so bit-for-bit equality
            // covers whatever the vector form does across whole rows and threads.
            for (int64_t i = 0; i < ref.PixelCount(); ++i) detail::SepiaRowPortable(ref.Bits() + i, 1, depth);
            EXPECT_TRUE(SameBits(a, ref));
        }
    });
}

// The textbook conversion, in double precision.
void ToHsl(int r8, int g8, int b8, double& h, double& s, double& l) {
    // Returns h in [0, 1) and s, l in [0, 1]; greys return early with h = s = 0, which avoids
    // dividing by zero.
    double r = r8 / 255.0, g = g8 / 255.0, b = b8 / 255.0;
    double mx = std::max({r, g, b}), mn = std::min({r, g, b});
    l = (mx + mn) / 2;
    h = s = 0;
    if (mx == mn) return;
    double d = mx - mn;
    s = l > 0.5 ? d / (2 - mx - mn) : d / (mx + mn);
    // When red is largest, 6 is added if g < b so the hue stays non-negative; magenta (1, 0, 1)
    // gives 5, then 5/6.
    if (mx == r) h = (g - b) / d + (g < b ? 6 : 0);
    else if (mx == g) h = (b - r) / d + 2;
    else h = (r - g) / d + 4;
    h /= 6;
}
double Channel(double p, double q, double t) {
    // A single wrap is enough because callers pass h plus or minus 1/3 with h in [0, 1].
    if (t < 0) t += 1;
    if (t > 1) t -= 1;
    if (t < 1.0 / 6) return p + (q - p) * 6 * t;
    if (t < 0.5) return q;
    if (t < 2.0 / 3) return p + (q - p) * (2.0 / 3 - t) * 6;
    return p;
}
void ReferenceShift(int r, int g, int b, double dh, double ds, double dl, double out[3]) {
    double h, s, l;
    ToHsl(r, g, b, h, s, l);
    h += dh;
    while (h > 1) h -= 1;
    while (h < 0) h += 1;
    s = std::clamp(s + ds, 0.0, 1.0);
    l = std::clamp(l + dl, 0.0, 1.0);
    // Standard bounds for the channel curve; l = 0.5 and s = 1 give q = 1 and p = 0.
    double q = l < 0.5 ? l * (1 + s) : l + s - l * s, p = 2 * l - q;
    out[0] = 255 * Channel(p, q, h + 1.0 / 3);
    out[1] = 255 * Channel(p, q, h);
    out[2] = 255 * Channel(p, q, h - 1.0 / 3);
}

TEST(HslKernel, WithinOneOfTheTextbookConversion) {
    const double shifts[][3] = {{0, 0, 0}, {0.5, 0, 0}, {0.25, 0.3, -0.2}, {0.9, -0.6, 0.4}, {0.0001, 1, 0}, {0.75, 0, -1}};
    for (auto& sh : shifts) {
        THslShift s = THslShift::From(sh[0], sh[1], sh[2]);
        int worst = 0;
        // The cube is sampled with steps 3, 5 and 7 (86 x 52 x 37 colours) to mix many channel
        // combinations at reasonable cost.
        for (int r = 0; r < 256; r += 3)
            for (int g = 0; g < 256; g += 5)
                for (int b = 0; b < 256; b += 7) {
                    // Alpha 9 checks that a partly transparent pixel is adjusted and keeps its
                    // alpha.
                    TColor32 px = Color32(uint8_t(r), uint8_t(g), uint8_t(b), 9);
                    HslAdjustRow(&px, 1, s);
                    double want[3];
                    ReferenceShift(r, g, b, sh[0], sh[1], sh[2], want);
                    int got[3] = {RedComponent(px), GreenComponent(px), BlueComponent(px)};
                    for (int c = 0; c < 3; ++c)
                        worst = std::max(worst, int(std::ceil(std::abs(got[c] - want[c]) - 0.5)));
                    ASSERT_EQ(AlphaComponent(px), 9);
                }
        EXPECT_LE(worst, 1) << "shift " << sh[0] << " " << sh[1] << " " << sh[2];
    }
}

TEST(HslKernel, HueTurnsAndWraps) {
    // Hue 0.5 turns red into cyan; 1.5 and -0.5 are the same turn; a
    // non-finite hue is no turn; transparent pixels keep their colour.
    for (double hue : {0.5, 1.5, -0.5, 1e30 + 0.5}) {
        THslShift s = THslShift::From(hue, 0, 0);
        TColor32 px[2] = {0xFFFF0000u, 0x00FF0000u};
        HslAdjustRow(px, 2, s);
        // For 1e30 + 0.5 only the transparent pixel is checked.
        if (hue < 1e29) {
            EXPECT_EQ(px[0], 0xFF00FFFFu) << hue;
        }
        EXPECT_EQ(px[1], 0x00FF0000u);
    }
    // NaN and infinity give hue 0, a whole turn such as 3 is the identity, and a tiny negative hue
    // wraps into [0, 1).
    EXPECT_EQ(THslShift::From(std::nan(""), 0, 0).Hue, 0.0f);
    EXPECT_EQ(THslShift::From(INFINITY, 0, 0).Hue, 0.0f);
    EXPECT_TRUE(THslShift::From(3.0, 0, 0).Identity());
    EXPECT_GE(THslShift::From(-1e-12, 0, 0).Hue, 0.0f);
    EXPECT_LT(THslShift::From(-1e-12, 0, 0).Hue, 1.0f);
    // Lightness +1 makes white, -1 black, whatever the hue.
    TColor32 px[2] = {0xFF123456u, 0xFF123456u};
    HslAdjustRow(&px[0], 1, THslShift::From(0.3, 0, 1));
    HslAdjustRow(&px[1], 1, THslShift::From(0.3, 0, -1));
    EXPECT_EQ(px[0], 0xFFFFFFFFu);
    EXPECT_EQ(px[1], 0xFF000000u);
}

TEST(HslKernel, VectorFormMatchesThePortableForm) {
    const THslShift shifts[] = {THslShift::From(0.37, 0.2, -0.1), THslShift::From(0.999, -1, 0.5),
                                THslShift::From(0, 0, 0)};
    ForSizesAndThreads([&](int w, int h) {
        for (const THslShift& s : shifts) {
            TBitmap32 a(w, h);
            FillRandom(a, uint64_t(w * 13 + h));
            // Some greys and extremes among the random pixels.
            for (int64_t i = 0; i < a.PixelCount(); i += 5) a.Bits()[i] = (a.Bits()[i] & 0xFF0000FFu) * 0x010101u | 0xFF000000u;
            TBitmap32 ref = a;
            Rows(a, [&](TColor32* p, int n) { HslAdjustRow(p, n, s); });
            for (int64_t i = 0; i < ref.PixelCount(); ++i)
                if (ref.Bits()[i] >> 24) ref.Bits()[i] = detail::HslAdjustPixel(ref.Bits()[i], s);
            EXPECT_TRUE(SameBits(a, ref));
        }
    });
}

// A smooth transform for the grid: a gamma per channel with some crosstalk.
void SmoothTransform(TColor32 c, uint16_t out[3]) {
    // Every result lies in [0, 1] before scaling, so each output fits in 16 bits.
    double r = RedComponent(c) / 255.0, g = GreenComponent(c) / 255.0, b = BlueComponent(c) / 255.0;
    out[0] = uint16_t(std::lround(65535 * std::pow(0.8 * r + 0.2 * g, 1.3)));
    out[1] = uint16_t(std::lround(65535 * std::pow(g, 1.6)));
    out[2] = uint16_t(std::lround(65535 * (0.5 * b + 0.5 * b * b)));
}

TColorGrid SmoothGrid() {
    // Three 16-bit outputs per node, with node i starting at element 3i.
    std::vector<uint16_t> nodes(size_t(TColorGrid::kNodeCount) * 3);
    for (int i = 0; i < TColorGrid::kNodeCount; ++i) SmoothTransform(TColorGrid::NodeColor(i), &nodes[size_t(i) * 3]);
    TColorGrid g;
    g.SetNodes(nodes);
    return g;
}

TEST(ColorGrid, NodesExactIdentityExactSmoothTransformsClose) {
    EXPECT_EQ(TColorGrid::NodeColor(0), 0xFF000000u);
    EXPECT_EQ(TColorGrid::NodeColor(TColorGrid::kNodeCount - 1), 0xFFFFFFFFu);
    // Nodes are indexed r * 52 * 52 + g * 52 + b with 5 per step, so (1, 2, 3) is (5, 10, 15).
    EXPECT_EQ(TColorGrid::NodeColor(1 * 52 * 52 + 2 * 52 + 3), Color32(5, 10, 15));
    TColorGrid empty;
    empty.SetNodes({1, 2, 3}); // wrong size: stays empty and maps nothing
    EXPECT_TRUE(empty.Empty());
    EXPECT_EQ(empty.Map(0xFF123456u), 0xFF123456u);

    // The identity: every colour maps to itself.
    std::vector<uint16_t> id(size_t(TColorGrid::kNodeCount) * 3);
    for (int i = 0; i < TColorGrid::kNodeCount; ++i) {
        TColor32 c = TColorGrid::NodeColor(i);
        // Multiplying by 257 maps 8 bits onto 16 exactly (255 becomes 65535), so identity nodes
        // come back unchanged.
        id[size_t(i) * 3] = uint16_t(RedComponent(c) * 257);
        id[size_t(i) * 3 + 1] = uint16_t(GreenComponent(c) * 257);
        id[size_t(i) * 3 + 2] = uint16_t(BlueComponent(c) * 257);
    }
    TColorGrid g;
    g.SetNodes(id);
    for (uint32_t v = 0; v < (1u << 24); v += 4099) ASSERT_EQ(g.Map(0xFF000000u | v), 0xFF000000u | v);

    TColorGrid s = SmoothGrid();
    int worst = 0;
    for (uint32_t v = 0; v < (1u << 24); v += 997) {
        // Alpha 0x7F checks that Map passes alpha through.
        TColor32 c = 0x7F000000u | v;
        uint16_t want[3];
        SmoothTransform(c, want);
        TColor32 got = s.Map(c);
        ASSERT_EQ(got >> 24, 0x7Fu);
        // The 16-bit wanted values are divided by 257 and rounded to compare in 8 bits.
        int d[3] = {RedComponent(got) - int(std::lround(want[0] / 257.0)),
                    GreenComponent(got) - int(std::lround(want[1] / 257.0)),
                    BlueComponent(got) - int(std::lround(want[2] / 257.0))};
        for (int k : d) worst = std::max(worst, std::abs(k));
    }
    EXPECT_LE(worst, 1);
}

TEST(ColorGrid, VectorFormMatchesThePortableForm) {
    TColorGrid g = SmoothGrid();
    ForSizesAndThreads([&](int w, int h) {
        TBitmap32 a(w, h);
        FillRandom(a, uint64_t(w + 31 * h));
        TBitmap32 ref = a;
        Rows(a, [&](TColor32* p, int n) { g.MapRow(p, n); });
        // The portable form takes the whole buffer as one long row.
        detail::ColorGridRowPortable(g.Nodes(), ref.Bits(), int(ref.PixelCount()));
        EXPECT_TRUE(SameBits(a, ref));
    });
}

} // namespace
