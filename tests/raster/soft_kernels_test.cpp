// The stack blur, the outline-keeping helpers and the noise kernels: bit for
// bit against direct references over odd sizes and 1, 2 and 7 threads, and
// hand-worked values.
#include "raster/bevel.h"
#include "raster/motion_blur.h"
#include "raster/noise.h"
#include "raster/noise_p.h"
#include "raster/color_adjust_p.h"
#include "raster/stack_blur.h"
#include "raster_test_util.h"
#include "reference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace orlenza;
using namespace orlenza::test;

namespace {

// One tent pass straight from the definition: the weighted sum of the
// clamped neighbours divided by (r + 1)^2, truncated.
std::vector<int> RefTent(const std::vector<int>& c, int r) {
    const int n = int(c.size());
    std::vector<int> out(c.size());
    for (int x = 0; x < n; ++x) {
        int64_t s = 0;
        for (int k = -r; k <= r; ++k) s += int64_t(r + 1 - std::abs(k)) * c[size_t(std::clamp(x + k, 0, n - 1))];
        out[size_t(x)] = int(s / (int64_t(r + 1) * (r + 1)));
    }
    return out;
}

TBitmap32 RefStackBlur(const TBitmap32& in, int r) {
    TBitmap32 out = in;
    const int w = in.Width(), h = in.Height();
    if (r <= 0 || out.Empty()) return out;
    r = std::min(r, std::max(w, h));
    for (int ch = 0; ch < 4; ++ch) {
        std::vector<int> plane(size_t(w) * size_t(h));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) plane[size_t(y * w + x)] = ref::Ch(in.ScanLine(y)[x], ch);
        for (int y = 0; y < h; ++y) {
            std::vector<int> line(plane.begin() + y * w, plane.begin() + (y + 1) * w);
            line = RefTent(line, r);
            std::copy(line.begin(), line.end(), plane.begin() + y * w);
        }
        for (int x = 0; x < w; ++x) {
            std::vector<int> line(static_cast<size_t>(h));
            for (int y = 0; y < h; ++y) line[size_t(y)] = plane[size_t(y * w + x)];
            line = RefTent(line, r);
            for (int y = 0; y < h; ++y) plane[size_t(y * w + x)] = line[size_t(y)];
        }
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                TColor32& p = out.ScanLine(y)[x];
                p = (p & ~(TColor32(255) << (8 * ch))) | (TColor32(plane[size_t(y * w + x)]) << (8 * ch));
            }
    }
    return out;
}

TBitmap32 Grey(int w, int h, std::initializer_list<int> values) {
    TBitmap32 b(w, h);
    auto it = values.begin();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x, ++it) b.ScanLine(y)[x] = TColor32(*it) * 0x01010101u;
    return b;
}

TEST(StackBlur, MatchesTheDefinitionOnAnySizeAndThreadCount) {
    ForSizesAndThreads([](int w, int h) {
        TBitmap32 in(w, h);
        FillRandom(in, uint64_t(w * 131 + h));
        // 16-pixel strips and the narrower last strip are both covered by 65.
        for (int r : {1, 2, 3, 7, 40, 1000}) {
            SCOPED_TRACE("radius " + std::to_string(r));
            TBitmap32 fast = in;
            StackBlur(fast, r);
            const TBitmap32 want = RefStackBlur(in, r);
            EXPECT_TRUE(SameBits(fast, want));
            // One channel alone, as a plane of bytes (64-byte strips here).
            std::vector<uint8_t> plane(size_t(in.PixelCount()));
            for (size_t i = 0; i < plane.size(); ++i) plane[i] = uint8_t(in.Bits()[i] >> 24);
            StackBlurBytes(plane.data(), w, h, r);
            for (size_t i = 0; i < plane.size(); ++i)
                ASSERT_EQ(plane[i], want.Bits()[i] >> 24) << "byte plane, pixel " << i;
        }
    });
}

TEST(StackBlur, HandWorkedValues) {
    // Radius 1 weights 1, 2, 1 and divides by 4; a row of height 1 is
    // unchanged by the column pass (the clamped column is uniform).
    TBitmap32 row = Grey(3, 1, {0, 40, 200});
    StackBlur(row, 1);
    EXPECT_TRUE(SameBits(row, Grey(3, 1, {10, 70, 160})));
    // Each pass truncates: rows [0 3] [3 0] give [0 2] [2 0] (3/4, 9/4), the
    // columns then [0 1] [1 0] (2/4, 6/4); one exact 2-D division would give 1s.
    TBitmap32 b = Grey(2, 2, {0, 3, 3, 0});
    StackBlur(b, 1);
    EXPECT_TRUE(SameBits(b, Grey(2, 2, {0, 1, 1, 0})));
    // Radius 0 or below: nothing; a uniform bitmap stays for any radius.
    TBitmap32 u(9, 4);
    u.Clear(0x80C0FF10u);
    TBitmap32 same = u;
    for (int r : {-5, 0, 1, 4, 1 << 30}) StackBlur(u, r);
    EXPECT_TRUE(SameBits(u, same));
}

TEST(StackBlur, AHugeRadiusIsBoundedByTheBitmap) {
    TBitmap32 in(37, 5);
    FillRandom(in, 7);
    TBitmap32 a = in, b = in;
    StackBlur(a, 2000000000);
    StackBlur(b, 37);
    EXPECT_TRUE(SameBits(a, b));
    // A radius whose square passes 2^22 takes the 64-bit path; the values
    // stay exact (a two-colour bitmap keeps its mean on the wide path too).
    TBitmap32 wide(3000, 1);
    for (int x = 0; x < 3000; ++x) wide.ScanLine(0)[x] = x < 1500 ? 0xFFFFFFFFu : 0u;
    TBitmap32 w2 = wide;
    StackBlur(wide, 2900);
    EXPECT_TRUE(SameBits(wide, RefStackBlur(w2, 2900)));
}

TEST(StackBlur, TentDividerIsExact) {
    for (uint32_t d = 1; d <= 300; ++d) {
        TTentDivider div(d);
        for (uint32_t n = 0; n < 256 * d; ++n) ASSERT_EQ(div.Div(n), n / d) << n << " / " << d;
    }
    for (uint32_t d : {1024u * 1024u, 2049u * 2049u - 1, (1u << 22) - 1, 1u << 22, 1681u, 4097u * 3u}) {
        if (d > (1u << 22)) continue;
        TTentDivider div(d);
        for (uint32_t q = 0; q < 256; ++q)
            for (uint32_t n : {q * d, q * d + d - 1, q * d + d / 2}) ASSERT_EQ(div.Div(n), n / d) << n << " / " << d;
    }
}

TEST(OutlineHelpers, GreyAlphaAndWhite) {
    TBitmap32 src(256, 1);
    for (int g = 0; g < 256; ++g) src.ScanLine(0)[g] = (TColor32(g) << 24) | 0x123456u;
    TBitmap32 grey(256, 1);
    grey.Clear(0x7F000000u);
    AlphaToGrey(grey, src);
    TBitmap32 back(256, 1);
    back.Clear(0x00ABCDEFu);
    GreyToAlpha(back, grey);
    for (int g = 0; g < 256; ++g) {
        EXPECT_EQ(grey.ScanLine(0)[g], 0x7F000000u | (TColor32(g) * 0x010101u));
        EXPECT_EQ(back.ScanLine(0)[g], 0x00ABCDEFu | (TColor32(g) << 24)); // g comes back exactly
    }
    // The luma weights: pure red, green and blue.
    TBitmap32 rgb(3, 1), a(3, 1);
    rgb.ScanLine(0)[0] = 0xFFFF0000u, rgb.ScanLine(0)[1] = 0xFF00FF00u, rgb.ScanLine(0)[2] = 0xFF0000FFu;
    a.Clear(0);
    GreyToAlpha(a, rgb);
    EXPECT_EQ(a.ScanLine(0)[0] >> 24, 61u * 255 / 256);
    EXPECT_EQ(a.ScanLine(0)[1] >> 24, 174u * 255 / 256);
    EXPECT_EQ(a.ScanLine(0)[2] >> 24, 21u * 255 / 256);
    // Different pixel counts: nothing.
    TBitmap32 small(2, 1);
    small.Clear(0x11223344u);
    GreyToAlpha(small, rgb);
    AlphaToGrey(small, rgb);
    EXPECT_EQ(small.ScanLine(0)[0], 0x11223344u);

    TBitmap32 f(3, 1);
    f.ScanLine(0)[0] = 0x00102030u, f.ScanLine(0)[1] = 0x80102030u, f.ScanLine(0)[2] = 0xFF102030u;
    FlattenOnWhite(f);
    EXPECT_EQ(f.ScanLine(0)[0], 0xFFFFFFFFu);
    EXPECT_EQ(f.ScanLine(0)[1], 0xFF102030u);
    EXPECT_EQ(f.ScanLine(0)[2], 0xFF102030u);
}

TEST(Noise, SeededThreadIndependentAndWithinItsRange) {
    for (bool colour : {false, true}) {
        SCOPED_TRACE(colour ? "colour" : "mono");
        TBitmap32 in(61, 23);
        FillRandom(in, 3);
        in.ScanLine(0)[0] = 0xFF808080u;
        TBitmap32 first;
        for (int t : ThreadCounts()) {
            TThreadCountScope scope(t);
            TBitmap32 b = in;
            colour ? AddColorNoise(b, 40, 99) : AddMonoNoise(b, 40, 99);
            if (first.Empty()) first = b;
            EXPECT_TRUE(SameBits(b, first));
        }
        std::set<int> deltas;
        for (int64_t i = 0; i < in.PixelCount(); ++i) {
            const TColor32 o = in.Bits()[i], n = first.Bits()[i];
            if ((o >> 24) == 0) {
                EXPECT_EQ(o, n); // transparent pixels untouched
                continue;
            }
            EXPECT_EQ(o >> 24, n >> 24);
            int d[3];
            for (int c = 0; c < 3; ++c) {
                d[c] = ref::Ch(n, c) - ref::Ch(o, c);
                const int lo = std::max(-20, -ref::Ch(o, c)), hi = std::min(19, 255 - ref::Ch(o, c));
                EXPECT_GE(d[c], lo);
                EXPECT_LE(d[c], hi);
                if (ref::Ch(o, c) >= 20 && ref::Ch(o, c) <= 236) deltas.insert(d[c]);
            }
            if (!colour && ref::Ch(o, 0) >= 20 && ref::Ch(o, 0) <= 236 && ref::Ch(o, 1) >= 20 &&
                ref::Ch(o, 1) <= 236) {
                EXPECT_EQ(d[0], d[1]);
            }
        }
        EXPECT_GT(deltas.size(), 30u); // the draws spread over the range
        // Another seed, another grain.
        TBitmap32 other = in;
        colour ? AddColorNoise(other, 40, 100) : AddMonoNoise(other, 40, 100);
        EXPECT_FALSE(SameBits(other, first));
    }
    // Range 1 draws only 0 - 0; 0 and below add nothing.
    TBitmap32 in(5, 5);
    FillRandom(in, 4);
    TBitmap32 b = in;
    for (int range : {1, 0, -7}) {
        AddMonoNoise(b, range, 1);
        AddColorNoise(b, range, 1);
    }
    EXPECT_TRUE(SameBits(b, in));
}

TEST(Noise, VectorFormGivesThePortableBits) {
    if (!detail::HaveAvx2()) GTEST_SKIP() << "no AVX2 here";
    for (bool colour : {false, true})
        for (int range : {1, 2, 40, 511, 65535, 65536})
            for (int x0 : {0, 13})
                for (int count : {0, 7, 8, 61}) {
                    SCOPED_TRACE(std::to_string(range) + (colour ? " colour" : " mono") + " at " +
                                 std::to_string(x0) + " count " + std::to_string(count));
                    TBitmap32 in(count + 1, 1);
                    FillRandom(in, uint64_t(range + count));
                    TBitmap32 fast = in, slow = in;
                    const TNoiseRow rng(77, uint64_t(range));
                    const int done = detail::NoiseRowAvx2(fast.Bits(), x0, count, rng, range, colour);
                    EXPECT_EQ(done, count / 8 * 8);
                    detail::NoiseRowPortable(fast.Bits() + done, x0 + done, count - done, rng, range, colour);
                    detail::NoiseRowPortable(slow.Bits(), x0, count, rng, range, colour);
                    EXPECT_TRUE(SameBits(fast, slow));
                }
}

TEST(Noise, TheGrainOfASeedStaysTheSame) {
    // Stored pages keep their look: the colour draws of seed 1, range 40 on
    // the first pixels of row 0 (worked out apart from this code).
    EXPECT_EQ(TNoiseRow::Mix(1), 0x688990C0u);
    TBitmap32 b(3, 1);
    b.Clear(0xFF808080u);
    AddColorNoise(b, 40, 1);
    EXPECT_EQ(b.ScanLine(0)[0], 0xFF77858Fu);
    EXPECT_EQ(b.ScanLine(0)[1], 0xFF80718Fu);
    EXPECT_EQ(b.ScanLine(0)[2], 0xFF8F8789u);
}

} // namespace

namespace {

// The motion blur straight from its definition: every l, every sample read.
void RefMotionBlur(const TBitmap32& src, TBitmap32& dst, int r, int angle) {
    const int w = src.Width(), h = src.Height();
    const bool neg = angle < 0;
    const double e = std::abs(angle) * M_PI / 180;
    const double cx = std::nearbyint(std::cos(e) * r), cy = std::nearbyint(std::sin(e) * r);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int64_t s[3] = {0, 0, 0};
            for (int l = 1; l <= r; ++l) {
                const int dx = int(std::nearbyint(std::cos(e) * l)), dy = int(std::nearbyint(std::sin(e) * l));
                int sx, sy;
                if (cx == cy) sx = sy = l;
                else if (cy < cx) sx = l, sy = dy;
                else sx = dx, sy = l;
                const int ax = std::clamp(neg ? x - sx : x + sx, 0, w - 1), ay = std::clamp(y - sy, 0, h - 1);
                const int bx = std::clamp(neg ? x + sx : x - sx, 0, w - 1), by = std::clamp(y + sy, 0, h - 1);
                for (int c = 0; c < 3; ++c)
                    s[c] += ref::Ch(src.ScanLine(ay)[ax], c) + ref::Ch(src.ScanLine(by)[bx], c);
            }
            const TColor32 p = src.ScanLine(y)[x];
            int out[4];
            for (int c = 0; c < 3; ++c) out[c] = int(std::min<int64_t>(255, (s[c] + ref::Ch(p, c)) / (2 * r + 1)));
            out[3] = ref::Ch(p, 3);
            dst.ScanLine(y)[x] = ref::Pack(out);
        }
}

TEST(MotionBlur, MatchesTheDefinitionInPlaceAndOutOfPlace) {
    ForSizesAndThreads([](int w, int h) {
        TBitmap32 in(w, h);
        FillRandom(in, uint64_t(w * 7 + h));
        for (int angle : {0, 17, 30, 45, 60, 89, 90, -1, -45, -73, -90})
            // Up to 70 the sums of other rows fit 16-bit lanes, 200 needs 32.
            for (int r : {0, 1, 3, 9, 70, 200}) {
                SCOPED_TRACE("angle " + std::to_string(angle) + " radius " + std::to_string(r));
                TBitmap32 a = in, b = in, out(w, h), refOut(w, h);
                MotionBlurBitmap(a, a, r, angle);
                RefMotionBlur(b, b, r, angle);
                EXPECT_TRUE(SameBits(a, b));
                MotionBlurBitmap(in, out, r, angle);
                RefMotionBlur(in, refOut, r, angle);
                EXPECT_TRUE(SameBits(out, refOut));
            }
    });
}

TEST(MotionBlur, HandWorkedValuesAndBounds) {
    // Angle 0, radius 1 on the row 0 30 90. Out of place: (30 + 0 + 0) / 3,
    // (90 + 0 + 30) / 3, (90 + 30 + 90) / 3. In place the pixel behind is
    // read as already written: 10, (90 + 10 + 30) / 3 = 43, (90 + 43 + 90) / 3.
    TBitmap32 row = Grey(3, 1, {0, 30, 90}), out(3, 1);
    for (int i = 0; i < 3; ++i) row.ScanLine(0)[i] |= 0xFF000000u;
    MotionBlurBitmap(row, out, 1, 0);
    EXPECT_EQ(out.ScanLine(0)[1], 0xFF282828u);
    EXPECT_EQ(out.ScanLine(0)[2], 0xFF464646u);
    MotionBlurBitmap(row, row, 1, 0);
    EXPECT_EQ(row.ScanLine(0)[0], 0xFF0A0A0Au);
    EXPECT_EQ(row.ScanLine(0)[1], 0xFF2B2B2Bu);
    EXPECT_EQ(row.ScanLine(0)[2], 0xFF4A4A4Au);
    // Rows of one colour stay at 0, columns of one colour at 90 and -90; an
    // angle of 91, a negative radius or a size mismatch change nothing.
    TBitmap32 rows(9, 6), cols(9, 6);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 9; ++x) rows.ScanLine(y)[x] = 0xFF000000u | (y * 40), cols.ScanLine(y)[x] = 0x80000000u | (x * 25);
    TBitmap32 r0 = rows, c0 = cols;
    MotionBlurBitmap(rows, rows, 5, 0);
    MotionBlurBitmap(cols, cols, 5, 90);
    MotionBlurBitmap(cols, cols, 5, -90);
    MotionBlurBitmap(rows, rows, 5, 91);
    MotionBlurBitmap(rows, rows, -1, 30);
    TBitmap32 other(3, 3);
    MotionBlurBitmap(other, rows, 5, 30);
    EXPECT_TRUE(SameBits(rows, r0));
    EXPECT_TRUE(SameBits(cols, c0));
    // Clamped steps merge into runs, so any radius costs at most width + height runs.
    auto runs = MotionBlurRuns(10, 5, 1000, 0);
    ASSERT_EQ(runs.size(), 9u);
    EXPECT_EQ(runs.back().Sx, 9);
    EXPECT_EQ(runs.back().Count, 1000 - 8);
    for (int angle : {1, 30, 45, 89})
        EXPECT_LE(MotionBlurRuns(50, 40, 2147483647, angle).size(), 90u) << angle;
    TBitmap32 big(50, 40), bigRef(50, 40);
    FillRandom(big, 9);
    MotionBlurBitmap(big, big, 2147483647, 30); // finishes at once
}

// The bevel from its definition, every pixel worked (no shortcut for flat parts).
TBitmap32 RefBevel(const TBitmap32& in, float azimuth, float elevation, float depth, float blur) {
    TBitmap32 b = in;
    if (blur == 0) return b;
    TBitmap32 hm = in;
    StackBlur(hm, int(std::nearbyint(blur)));
    const double z = azimuth * M_PI / 180, L[3] = {std::cos(z), 0, std::sin(z)}, k = 0.3 * depth;
    auto h = [&](int x, int y) { return (hm.ScanLine(y)[x] >> 24) / 255.0; };
    for (int y = b.Height() - 2; y >= 0; --y)
        for (int x = b.Width() - 2; x >= 0; --x) {
            TColor32& p = b.ScanLine(y)[x];
            const uint32_t a = p >> 24;
            if (a == 0) continue;
            const double dR = (h(x + 1, y) - h(x + 1, y + 1)) * k, dB = (h(x, y + 1) - h(x + 1, y + 1)) * k;
            const double N[3] = {-dR, 1, -dB};
            const double s = VectorCosine(L, N) * blur;
            p = PremultiplyColor(ScaleAlpha(AdjustHSL(p, 0, 0, 0.9 * s), a / 255.0));
        }
    StackBlur(b, int(std::nearbyint(elevation)));
    return b;
}

TEST(Bevel, MatchesTheDefinitionAndHandWorkedShading) {
    ForSizesAndThreads([](int w, int h) {
        TBitmap32 in(w, h);
        FillRandom(in, uint64_t(w + 3 * h));
        for (auto [az, el, d, bl] : {std::array<float, 4>{30, 0, 2, 3}, {135, 2, 5, 1}, {-60, 1, -3, 7}}) {
            TBitmap32 fast = in;
            BevelBitmap(fast, az, el, d, bl);
            EXPECT_TRUE(SameBits(fast, RefBevel(in, az, el, d, bl)));
        }
    });
    // 2 x 2, opaque grey but the corner (1, 1): only (0, 0) is shaded. The
    // blurred alpha gives h(1, 0) = h(0, 1) = 207 / 255 and h(1, 1) = 111 / 255;
    // with depth 2 both slopes are 96 / 255 x 0.6; lit from azimuth 0 the
    // cosine is -0.2152, so the lightness 128 / 255 drops by 0.9 x 0.2152 to
    // 79 / 255; lit from 180 it rises to 177 / 255.
    for (auto [az, want] : {std::pair<float, TColor32>{0, 0xFF4F4F4Fu}, {180, 0xFFB1B1B1u}}) {
        TBitmap32 b(2, 2);
        b.Clear(0xFF808080u);
        b.ScanLine(1)[1] = 0;
        BevelBitmap(b, az, 0, 2, 1);
        EXPECT_EQ(b.ScanLine(0)[0], want);
        EXPECT_EQ(b.ScanLine(0)[1], 0xFF808080u);
        EXPECT_EQ(b.ScanLine(1)[0], 0xFF808080u);
    }
    // Blur 0 changes nothing; nor does a single row or column get shaded.
    TBitmap32 in(7, 1);
    FillRandom(in, 2);
    TBitmap32 b = in;
    BevelBitmap(b, 30, 0, 2, 0);
    BevelBitmap(b, 30, 0, 2, 4);
    EXPECT_TRUE(SameBits(b, in));
    // The colour routines.
    EXPECT_EQ(ScaleAlpha(0x80123456u, 0.5), 0x40123456u);
    EXPECT_EQ(ScaleAlpha(0x80123456u, 1.5), 0x80123456u);
    EXPECT_EQ(PremultiplyColor(0x80FF4020u), 0x80802010u);
    EXPECT_EQ(PremultiplyColor(0x00FF4020u), 0u);
    EXPECT_EQ(PremultiplyColor(0xFFFF4020u), 0xFFFF4020u);
    const double zero[3] = {0, 0, 0}, x[3] = {2, 0, 0}, y[3] = {0, 3, 0};
    EXPECT_EQ(VectorCosine(zero, x), 1);
    EXPECT_EQ(VectorCosine(x, y), 0);
    EXPECT_EQ(AdjustHSL(0xFF336699u, 0, 0, 0), 0xFF336699u);
    EXPECT_EQ(AdjustHSL(0x7F336699u, 0, 0, 1), 0x7FFFFFFFu);
}

} // namespace
