/*
 * Checks the resampling code against a direct reference. RefStretch recomputes each destination
 * pixel either by nearest-source lookup or by applying BuildStretchWeights tables, column by
 * column and then row by row. The weight tests require each entry to sum to 16384, stay inside the
 * source span and sit near the mapped centre. StretchDraw is checked over every filter, size and
 * thread count with a cut clip rectangle, under blend and merge combining, and on bad rectangles,
 * which must leave the destination unchanged.
 */
#include "raster/resample.h"

#include <gtest/gtest.h>

#include "raster_test_util.h"
#include "reference.h"

using namespace orlenza;
using namespace orlenza::test;

namespace {

int Clamp8(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

// Direct two-step weighting (columns, then rows) with the rounding of the
// kernel, pixel by pixel.
TBitmap32 RefStretch(const TBitmap32& src, const TRect& sr, const TRect& dr, const TRect& area, TStretchFilter f) {
    TBitmap32 out(area.Width(), area.Height());
    // fx and fy are the clipped area's offset inside the destination rectangle, so area pixel x is
    // destination-rectangle column fx + x.
    int fx = area.Left - dr.Left, fy = area.Top - dr.Top;
    if (f == sfNearest) {
        for (int y = 0; y < area.Height(); ++y)
            for (int x = 0; x < area.Width(); ++x) {
                // Takes the source pixel under the destination pixel centre, floor((x + 0.5) * sw
                // / dw), computed in integers by doubling. With sw 4, dw 8 and x 3 it gives 28 /
                // 16 = 1.
                int64_t sx = ((2 * int64_t(fx + x) + 1) * sr.Width()) / (2 * int64_t(dr.Width()));
                int64_t sy = ((2 * int64_t(fy + y) + 1) * sr.Height()) / (2 * int64_t(dr.Height()));
                out.SetPixel(x, y, src.Pixel(sr.Left + int(sx), sr.Top + int(sy)));
            }
        return out;
    }
    // The tables cover only the area's columns and rows, starting at fx and fy rather than at the
    // rectangle's edge.
    auto wx = BuildStretchWeights(f, sr.Left, sr.Width(), dr.Width(), fx, area.Width());
    auto wy = BuildStretchWeights(f, sr.Top, sr.Height(), dr.Height(), fy, area.Height());
    for (int y = 0; y < area.Height(); ++y)
        for (int x = 0; x < area.Width(); ++x) {
            const auto& ey = wy.E[size_t(y)];
            const auto& ex = wx.E[size_t(x)];
            int res[4];
            for (int c = 0; c < 4; ++c) {
                int64_t hsum = 0;
                for (int i = 0; i < ex.Count; ++i) {
                    int64_t vsum = 0;
                    for (int j = 0; j < ey.Count; ++j)
                        vsum += wy.W[size_t(ey.Offset + j)] * ref::Ch(src.Pixel(ex.Start + i, ey.Start + j), c);
                    // Weights are in 1/16384 units, and adding 8192 before flooring rounds half
                    // up: 24576 becomes 2. The clamp keeps filters with negative lobes inside a
                    // byte.
                    int v = Clamp8(int(ref::FloorDiv(vsum + 8192, 16384)));
                    hsum += wx.W[size_t(ex.Offset + i)] * v;
                }
                // The horizontal sum is built from already rounded and clamped intermediates, so
                // it rounds a second time.
                res[c] = Clamp8(int(ref::FloorDiv(hsum + 8192, 16384)));
            }
            out.SetPixel(x, y, ref::Pack(res));
        }
    return out;
}

// sfNearest has no weight table and is skipped where tables are checked.
const TStretchFilter kFilters[] = {sfNearest, sfDraft, sfLinear, sfCosine, sfSpline, sfLanczos, sfMitchell};

} // namespace

TEST(StretchWeights, SumExactlyOneAndStayNearTheCentre) {
    for (TStretchFilter f : kFilters) {
        if (f == sfNearest) continue;
        for (auto [s, d] : std::vector<std::pair<int, int>>{{1, 7}, {7, 1}, {10, 33}, {33, 10}, {6000, 2480}, {5, 5}}) {
            // The source starts at 3 so that Start is checked against a nonzero origin. Offset 0
            // with count d requests every destination entry.
            auto w = BuildStretchWeights(f, 3, s, d, 0, d);
            ASSERT_EQ(w.E.size(), size_t(d));
            for (int i = 0; i < d; ++i) {
                const auto& e = w.E[size_t(i)];
                int sum = 0;
                for (int k = 0; k < e.Count; ++k) sum += w.W[size_t(e.Offset + k)];
                ASSERT_EQ(sum, 16384) << f << " " << s << "->" << d << " at " << i;
                ASSERT_GE(e.Start, 3);
                ASSERT_LE(e.Start + e.Count, 3 + s);
                // centre is where the destination pixel centre maps into the source. The allowed
                // distance grows with the downscale: 6000 -> 2480 allows 2.419 * 3.5 + 1, about
                // 9.47 pixels.
                double centre = 3 + (i + 0.5) * s / d;
                ASSERT_LE(std::abs(e.Start + e.Count / 2.0 - centre), std::max(1.0, double(s) / d) * 3.5 + 1);
            }
        }
    }
}

TEST(StretchDraw, InterpolatingFiltersKeepPixelsAtScaleOne) {
    TBitmap32 src(9, 7);
    FillRandom(src, 1);
    // sfSpline and sfMitchell are not part of this identity check.
    for (TStretchFilter f : {sfNearest, sfDraft, sfLinear, sfCosine, sfLanczos}) {
        TBitmap32 dst(9, 7);
        ResampleBitmap(src, dst, f);
        EXPECT_TRUE(SameBits(src, dst)) << f;
    }
}

TEST(StretchDraw, EveryFilterMatchesDirectWeighting) {
    ForSizesAndThreads([](int w, int h) {
        // The 0 x 0 size is the only one with zero width, and it is skipped.
        if (w == 0) return;
        TBitmap32 src(w, h);
        FillRandom(src, w + 13 * h);
        for (TStretchFilter f : kFilters) {
            // The destination sizes are an upscale, a downscale kept at least 1 x 1, and a fixed 5
            // x 9.
            for (auto [dw, dh] : std::vector<std::pair<int, int>>{{w * 2 + 1, h + 3}, {std::max(1, w / 3), std::max(1, h / 2)}, {5, 9}}) {
                src.SetStretchFilter(f);
                src.SetDrawMode(dmOpaque);
                // The margin around dr checks that pixels outside the drawn area stay as filled.
                TBitmap32 dst(dw + 4, dh + 2);
                FillRandom(dst, 7);
                TBitmap32 expect = dst;
                TRect dr(2, 1, 2 + dw, 1 + dh);
                TRect clip(3, 0, 2 + dw, dh); // cuts a column and the last row
                // Only the pixels of area are expected to change, and expect keeps the original
                // dst elsewhere.
                TRect area = IntersectRect(dr, clip);
                TRect sr(0, 0, w, h);
                TBitmap32 e = RefStretch(src, sr, dr, area, f);
                for (int y = 0; y < area.Height(); ++y)
                    for (int x = 0; x < area.Width(); ++x) expect.SetPixel(area.Left + x, area.Top + y, e.Pixel(x, y));
                StretchDraw(&dst, dr, clip, &src, sr);
                ASSERT_TRUE(SameBits(dst, expect)) << "filter " << f << " to " << dw << "x" << dh;
            }
        }
    });
}

TEST(StretchDraw, SubRectangleAndBlendModes) {
    TThreadCountScope scope(2);
    TBitmap32 src(20, 12);
    FillRandom(src, 5);
    src.SetStretchFilter(sfLinear);
    src.SetDrawMode(dmBlend);
    src.SetMasterAlpha(200);
    // dr starts left of the destination and runs past its right and bottom, so the area is clipped
    // on three sides while its top stays inside.
    TRect sr(3, 2, 17, 11), dr(-4, 5, 30, 40);
    TBitmap32 dst(25, 30);
    FillRandom(dst, 6);
    TBitmap32 expect = dst;
    TRect area = IntersectRect(dr, dst.BoundsRect());
    TBitmap32 e = RefStretch(src, sr, dr, area, sfLinear);
    for (int y = 0; y < area.Height(); ++y)
        for (int x = 0; x < area.Width(); ++x) {
            TColor32 b = expect.Pixel(area.Left + x, area.Top + y), f = e.Pixel(x, y);
            // Blend rule on opaque pixels, merge rule where the destination is not opaque.
            expect.SetPixel(area.Left + x, area.Top + y,
                            (b >> 24) == 255 ? ref::BlendPixel(f, b, 200) : ref::MergePixel(f, b, 200));
        }
    StretchDraw(&dst, dr, dst.BoundsRect(), &src, sr);
    EXPECT_TRUE(SameBits(dst, expect));
    // Under merge combining the merge rule applies to every pixel, opaque ones included. dst
    // restarts from the blended result so both passes use the same background.
    src.SetCombineMode(cmMerge);
    dst = expect;
    for (int y = 0; y < area.Height(); ++y)
        for (int x = 0; x < area.Width(); ++x)
            expect.SetPixel(area.Left + x, area.Top + y,
                            ref::MergePixel(e.Pixel(x, y), expect.Pixel(area.Left + x, area.Top + y), 200));
    StretchDraw(&dst, dr, dst.BoundsRect(), &src, sr);
    EXPECT_TRUE(SameBits(dst, expect));
}

TEST(StretchDraw, BadRectanglesDrawNothing) {
    TBitmap32 src(4, 4), dst(4, 4);
    src.Clear(0xFFFFFFFFu);
    StretchDraw(&dst, TRect(0, 0, 4, 4), dst.BoundsRect(), &src, TRect(2, 2, 9, 9)); // outside the source
    StretchDraw(&dst, TRect(4, 0, 0, 4), dst.BoundsRect(), &src, src.BoundsRect()); // inverted
    StretchDraw(&dst, TRect(0, 0, 4, 4), TRect(9, 9, 10, 10), &src, src.BoundsRect()); // clipped away
    // The three-argument form with a null destination must not draw either.
    StretchDraw(nullptr, TRect(0, 0, 4, 4), &src);
    for (int64_t i = 0; i < 16; ++i) EXPECT_EQ(dst.Bits()[i], 0u);
}
