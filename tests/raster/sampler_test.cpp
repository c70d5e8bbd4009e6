/*
 * Tests the map sampler against per-pixel references. RefBilinear defines the fixed-point bilinear
 * sample, which gives the outer colour outside the clip rectangle. RefSpan rebuilds a span by
 * inverse-mapping pixel centres for N x N sub-samples and averaging them per channel; in linear
 * mode it steps along the span with SplitSpan instead. The tests cover SampleBilinear, the
 * over-sampling setting and its sample grid, SplitSpan's distribution of steps, and TdtpMapSampler
 * spans and whole-rectangle drawing with blend or merge. They also check the untouched corners
 * around a rotated map and that singular or non-finite transforms draw nothing.
 */
#include "raster/sampler.h"

#include <gtest/gtest.h>

#include <cmath>

#include "base/error.h"
#include "base/numbers.h"
#include "raster/fixed.h"
#include "raster_test_util.h"
#include "reference.h"

using namespace orlenza;
using namespace orlenza::test;

namespace {

// Bilinear sample written per channel from its definition.
TColor32 RefBilinear(const TBitmap32& m, int64_t X, int64_t Y) {
    // Coordinates are in 1/256 pixel. Anything left of or above the clip, or past the last pixel
    // position (Right - 1) * 256, yields the outer colour, so no pixel outside the clip is read.
    TRect c = m.ClipRect();
    if (c.IsEmpty() || X < c.Left * 256LL || Y < c.Top * 256LL || X > (c.Right - 1) * 256LL ||
        Y > (c.Bottom - 1) * 256LL)
        return m.OuterColor();
    int64_t x = ref::FloorDiv(X, 256), y = ref::FloorDiv(Y, 256);
    int fx = int(X - x * 256), fy = int(Y - y * 256);
    auto px = [&](int64_t u, int64_t v) { return m.Pixel(int(u), int(v)); };
    // With a zero fraction the neighbour is the same pixel, so a sample exactly on the last column
    // or row doesn't step past it.
    TColor32 c00 = px(x, y), c10 = px(fx ? x + 1 : x, y), c01 = px(x, fy ? y + 1 : y),
             c11 = px(fx ? x + 1 : x, fy ? y + 1 : y);
    int r[4];
    for (int i = 0; i < 4; ++i) {
        // Each horizontal lerp reaches at most 255 * 256. Halving it before the vertical lerp
        // keeps the product within int, and adding 16384 before dividing by 32768 rounds half up.
        // Halfway between 0 and 255 with fy 0 gives (16320 * 256 + 16384) / 32768 = 128.
        int top = ref::Ch(c00, i) * (256 - fx) + ref::Ch(c10, i) * fx;
        int bot = ref::Ch(c01, i) * (256 - fx) + ref::Ch(c11, i) * fx;
        r[i] = ((top / 2) * (256 - fy) + (bot / 2) * fy + 16384) / 32768;
    }
    return ref::Pack(r);
}

// The documented span sampling, pixel by pixel.
std::vector<TColor32> RefSpan(const TBitmap32& m, const TAffineMap& inv, bool linear, int N, int X, int Y,
                              int count) {
    // inverse maps a destination point into map coordinates. pos turns a map coordinate into
    // rounded 1/256 units.
    auto inverse = [&](double x, double y) { return inv.XFormP(TFloatPoint(float(x), float(y))); };
    auto pos = [](float v) { return RoundInt64(double(v) * 256.0); };
    std::vector<int> xs(size_t(count) + 1), ys(size_t(count) + 1);
    // Linear stepping needs at least two pixels. It maps only the first and last pixel centres and
    // splits the 1/256-unit difference into count - 1 integer steps, so each pixel is the start
    // plus an offset.
    bool lin = linear && count > 1;
    if (lin) {
        TFloatPoint s = inverse(X + 0.5, Y + 0.5), e = inverse(X + count - 1 + 0.5, Y + 0.5);
        SplitSpan(RoundInt((double(e.X) - s.X) * 256.0), count - 1, xs.data());
        SplitSpan(RoundInt((double(e.Y) - s.Y) * 256.0), count - 1, ys.data());
    }
    std::vector<std::vector<TColor32>> samples;
    for (int i = 0; i < N; ++i)
        for (int j = 0; j < N; ++j) {
            // Sub-sample offsets lie inside the pixel, -0.25 and 0.25 for N = 2, and they are
            // rounded through float.
            double ox = N == 1 ? 0 : float((i + 0.5) / N - 0.5), oy = N == 1 ? 0 : float((j + 0.5) / N - 0.5);
            std::vector<TColor32> row(static_cast<size_t>(count));
            // s is this sub-sample's mapped start. In linear mode every sub-sample adds the same
            // xs and ys offsets to it.
            TFloatPoint s = inverse(X + 0.5 + ox, Y + 0.5 + oy);
            for (int k = 0; k < count; ++k) {
                if (lin) {
                    row[size_t(k)] = RefBilinear(m, pos(s.X) + xs[size_t(k)], pos(s.Y) + ys[size_t(k)]);
                } else {
                    TFloatPoint p = inverse(X + k + 0.5 + ox, Y + 0.5 + oy);
                    row[size_t(k)] = RefBilinear(m, pos(p.X), pos(p.Y));
                }
            }
            samples.push_back(row);
        }
    std::vector<TColor32> out(static_cast<size_t>(count));
    for (int k = 0; k < count; ++k) {
        int r[4];
        for (int c = 0; c < 4; ++c) {
            int sum = 0;
            for (auto& s : samples) sum += ref::Ch(s[size_t(k)], c);
            // The average truncates: the channel sum over N * N samples is divided without
            // rounding.
            r[c] = sum / (N * N);
        }
        out[size_t(k)] = ref::Pack(r);
    }
    return out;
}

// A transform class of its own with the shape TdtpSampler::SetTransform
// expects; Linear() can be switched off to exercise the per-point path.
struct TTestTransform {
    TAffineMap M;
    bool IsLin = true;
    bool Linear() const { return IsLin; }
    // Clone copies the whole struct, IsLin included, so a cloned transform keeps the per-point
    // switch.
    std::unique_ptr<TTestTransform> Clone() const { return std::make_unique<TTestTransform>(*this); }
    bool Invert() { return M.Invert(); }
    TFloatPoint XFormP(TFloatPoint p) const { return M.XFormP(p); }
};

} // namespace

TEST(Bilinear, GridPointsEdgesAndOuter) {
    TBitmap32 m(3, 2);
    FillRandom(m, 3);
    m.SetOuterColor(0x12345678u);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(SampleBilinear(m, x * 256, y * 256), m.Pixel(x, y));
    // One 1/256 step past any edge already gives the outer colour.
    EXPECT_EQ(SampleBilinear(m, -1, 0), 0x12345678u);
    EXPECT_EQ(SampleBilinear(m, 0, -1), 0x12345678u);
    EXPECT_EQ(SampleBilinear(m, 2 * 256 + 1, 0), 0x12345678u);
    EXPECT_EQ(SampleBilinear(m, 0, 256 + 1), 0x12345678u);
    EXPECT_EQ(SampleBilinear(m, 2 * 256, 128), RefBilinear(m, 2 * 256, 128)); // on the last column
    TRng r(5);
    for (int k = 0; k < 100000; ++k) {
        // Random points range 300 units beyond every side, so outer-colour cases are mixed in with
        // the interior ones.
        int64_t x = r.Range(-300, 3 * 256 + 300), y = r.Range(-300, 2 * 256 + 300);
        ASSERT_EQ(SampleBilinear(m, x, y), RefBilinear(m, x, y)) << x << "," << y;
    }
    // Halfway between black and white: within one unit of 127.5 per channel.
    TBitmap32 bw(2, 1);
    bw.Bits()[0] = 0xFF000000u;
    bw.Bits()[1] = 0xFFFFFFFFu;
    EXPECT_NEAR(RedComponent(SampleBilinear(bw, 128, 0)), 127.5, 1);
    // A clip rectangle narrows the sampled area.
    m.SetClipRect(TRect(1, 0, 3, 2));
    // With the clip starting at column 1, position 255 lies just left of it.
    EXPECT_EQ(SampleBilinear(m, 255, 0), 0x12345678u);
    EXPECT_EQ(SampleBilinear(m, 256, 0), m.Pixel(1, 0));
}

TEST(MapSampler, OverSamplingSetting) {
    TdtpMapSampler s;
    // A new sampler reports 4. The invalid settings 7 and 0 throw and leave that value unchanged.
    EXPECT_EQ(s.SamplingCount(), 4);
    EXPECT_THROW(s.SetOverSampling(7), EdtpError);
    EXPECT_THROW(s.SetOverSampling(0), EdtpError);
    EXPECT_EQ(s.SamplingCount(), 4);
    s.SetOverSampling(1);
    s.SetOverSampling(1);
    EXPECT_EQ(s.SamplingCount(), 1);
    s.SetOverSampling(3);
    ASSERT_EQ(s.SamplingPoints().size(), 9u);
    // FSamplingPoints[j + N i] = ((i + 0.5) / N - 0.5, (j + 0.5) / N - 0.5)
    EXPECT_FLOAT_EQ(s.SamplingPoints()[1].X, -1.0f / 3);
    EXPECT_FLOAT_EQ(s.SamplingPoints()[1].Y, 0.0f);
    EXPECT_FLOAT_EQ(s.SamplingPoints()[3].X, 0.0f);
    EXPECT_FLOAT_EQ(s.SamplingPoints()[3].Y, -1.0f / 3);
}

TEST(SplitSpan, Examples) {
    int v[5];
    // 10 over 4 steps has quotient 2 and remainder 2, so every second step gains a unit: 0, 2, 5,
    // 7, 10.
    SplitSpan(10, 4, v);
    EXPECT_EQ(std::vector<int>(v, v + 5), (std::vector<int>{0, 2, 5, 7, 10}));
    SplitSpan(-10, 4, v);
    EXPECT_EQ(std::vector<int>(v, v + 5), (std::vector<int>{0, -2, -5, -7, -10}));
    // With a total smaller than the count most steps are 0, yet the last entry still equals the
    // total.
    SplitSpan(3, 4, v);
    EXPECT_EQ(v[4], 3);
    // Against the documented accumulator loop, written out.
    TRng r(8);
    std::vector<int> got(2000), want(2000);
    for (int k = 0; k < 3000; ++k) {
        int n = k < 20 ? k + 1 : r.Range(1, 1999);
        // Every fifth case draws a total anywhere in -1e9..1e9 to exercise large values.
        int total = k % 5 == 0 ? int(r.Next() % 2000000001u) - 1000000000 : r.Range(-5000, 5000);
        SplitSpan(total, n, got.data());
        // rem takes the sign of total because C++ division truncates toward zero. The accumulator
        // adds |rem| each step, and each time it reaches n the step gains one unit toward rem's
        // sign.
        int q = total / n, rem = total - q * n, acc = 0;
        want[0] = 0;
        for (int i = 0; i < n; ++i) {
            int step = q;
            acc += std::abs(rem);
            if (acc >= n) {
                acc -= n;
                step += rem > 0 ? 1 : -1;
            }
            want[size_t(i) + 1] = want[size_t(i)] + step;
        }
        want[size_t(n)] = total;
        for (int i = 0; i <= n; ++i) ASSERT_EQ(got[size_t(i)], want[size_t(i)]) << total << "/" << n << " at " << i;
    }
}

TEST(MapSampler, SpansAndRectMatchReference) {
    struct TCase {
        double angle, scale, tx, ty;
        bool linear;
        int n;
    };
    // The cases mix rotation, scaling and translation, linear and per-point transforms, and 1 to 3
    // sub-samples per axis.
    const TCase cases[] = {{0, 1, 0, 0, true, 1},    {30, 1, 5, -3, true, 2},  {30, 0.7, 2, 9, false, 2},
                           {-75, 1.9, 11, 4, true, 3}, {180, 1, 20, 20, true, 1}, {10, 3.1, -4, 2, false, 1}};
    ForSizesAndThreads([&](int w, int h) {
        for (const TCase& c : cases) {
            TBitmap32 map(w, h);
            FillRandom(map, w * 7 + h);
            // For N = 2 a half-transparent outer colour gives samples outside the map a non-zero
            // value.
            map.SetOuterColor(c.n == 2 ? 0x80FF0000u : 0u);
            // The non-linear cases use master alpha 180, so combining under a partial alpha is
            // checked too.
            map.SetMasterAlpha(c.linear ? 255 : 180);
            TTestTransform t;
            t.M.Scale(c.scale, c.scale);
            t.M.Rotate(c.angle, w / 2.0, h / 2.0);
            t.M.Translate(c.tx, c.ty);
            t.IsLin = c.linear;
            // The reference computes its own inverse of the forward map instead of taking the
            // sampler's.
            TAffineMap inv = t.M;
            ASSERT_TRUE(inv.Invert());

            TBitmap32 dst(w + 9, h + 6);
            FillRandom(dst, 99 + w);
            TBitmap32 expect = dst;
            TdtpMapSampler s;
            s.SetOverSampling(c.n);
            s.SetDest(&dst);
            s.SetMap(&map);
            s.SetTransform(t);

            // Direct spans.
            for (int y : {0, 3}) {
                int count = dst.Width();
                // Spans start at x = -2, left of the destination, and run its full width.
                const TColor32* got = s.SampleSpan(-2, y, count);
                auto e = RefSpan(map, inv, c.linear, c.n, -2, y, count);
                for (int k = 0; k < count; ++k) ASSERT_EQ(got[k], e[size_t(k)]) << "span k " << k;
            }

            // The whole rectangle, reference built from the documented steps.
            TFloatRect r(0, 0, float(w), float(h));
            // The expected area is the bounding box of the transformed map corners, widened
            // outward to whole pixels and clipped to the destination.
            TFloatPoint p[4] = {t.M.XFormP({r.Left, r.Top}), t.M.XFormP({r.Right, r.Top}),
                                t.M.XFormP({r.Right, r.Bottom}), t.M.XFormP({r.Left, r.Bottom})};
            float mnx = p[0].X, mxx = p[0].X, mny = p[0].Y, mxy = p[0].Y;
            for (auto& q : p) {
                mnx = std::min(mnx, q.X), mxx = std::max(mxx, q.X);
                mny = std::min(mny, q.Y), mxy = std::max(mxy, q.Y);
            }
            int x0 = std::max(int(std::floor(mnx)), 0), x1 = std::min(int(std::ceil(mxx)), dst.Width() - 1);
            int y0 = std::max(int(std::floor(mny)), 0), y1 = std::min(int(std::ceil(mxy)), dst.Height() - 1);
            // The x0 <= x1 test ends the loop at once when the box lies wholly left or right of
            // the destination.
            for (int y = y0; y <= y1 && x0 <= x1; ++y) {
                auto e = RefSpan(map, inv, c.linear, c.n, x0, y, x1 - x0 + 1);
                for (int x = x0; x <= x1; ++x) {
                    TColor32 b = expect.Pixel(x, y), f = e[size_t(x - x0)];
                    expect.SetPixel(x, y, (b >> 24) == 255 ? ref::BlendPixel(f, b, map.MasterAlpha())
                                                          : ref::MergePixel(f, b, map.MasterAlpha()));
                }
            }
            // r is given in map coordinates: the whole w x h map.
            s.SampleRect(r);
            ASSERT_TRUE(SameBits(dst, expect)) << "angle " << c.angle;
        }
    });
}

TEST(MapSampler, RotatedMapLeavesCornersWithTransparentOuterColour) {
    TBitmap32 map(40, 40);
    map.Clear(0xFF00FF00u);
    map.SetOuterColor(0);
    TBitmap32 dst(80, 80);
    dst.Clear(0xFF123456u);
    TAffineMap t;
    // The test expects the rotated square centred at (40, 40). Its half-diagonal is 20 * sqrt 2,
    // about 28.3, so (12, 12) lies inside the bounding box but outside the diamond, since 28 + 28
    // > 28.3.
    t.Rotate(45, 20, 20);
    t.Translate(20, 20);
    TdtpMapSampler s;
    s.SetDest(&dst);
    s.SetMap(&map);
    s.SetTransform(t);
    s.SampleRect(TFloatRect(0, 0, 40, 40));
    // Bounding box corners are outside the rotated square: unchanged.
    for (TPoint p : {TPoint(12, 12), TPoint(67, 12), TPoint(12, 67), TPoint(67, 67)})
        EXPECT_EQ(dst.Pixel(p.X, p.Y), 0xFF123456u) << p.X << "," << p.Y;
    EXPECT_EQ(dst.Pixel(40, 40), 0xFF00FF00u);
}

TEST(MapSampler, SingularOrNonFiniteTransformDrawsNothing) {
    TBitmap32 map(10, 10);
    map.Clear(0xFFFFFFFFu);
    // The transforms are all zeros; a matrix whose second pair of entries is twice the first; a
    // NaN entry; an infinite translation; and a 1e-300 diagonal, whose product 1e-600 underflows
    // to zero in double.
    for (TAffineMap t : {TAffineMap{0, 0, 0, 0, 0, 0}, TAffineMap{1, 2, 2, 4, 0, 0},
                         TAffineMap{std::nan(""), 0, 0, 1, 0, 0}, TAffineMap{1, 0, 0, 1, INFINITY, 0},
                         TAffineMap{1e-300, 0, 0, 1e-300, 0, 0}}) {
        TBitmap32 dst(20, 20);
        dst.Clear(0xFF000000u);
        TdtpMapSampler s;
        s.SetDest(&dst);
        s.SetMap(&map);
        s.SetTransform(t);
        s.SampleRect(TFloatRect(0, 0, 10, 10));
        // Every pixel must keep the black it was cleared to.
        for (int64_t i = 0; i < dst.PixelCount(); ++i) ASSERT_EQ(dst.Bits()[i], 0xFF000000u);
    }
}
