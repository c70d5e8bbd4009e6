// Merge and blend rules, whole-buffer routines and blurs against the slow
// references and the documented worked examples.
#include <gtest/gtest.h>

#include <cstring>

#include "raster/bitmaputils.h"
#include "raster/blend.h"
#include "raster/blur.h"
#include "raster/blur_p.h"
#include "raster/bytemap.h"
#include "raster_test_util.h"
#include "reference.h"

using namespace orlenza;
using namespace orlenza::test;

TEST(MergePixel, WorkedExamples) {
    // Opaque grey 200 over opaque grey 100 with M = 128 gives grey 149, alpha 255.
    EXPECT_EQ(MergePixel(0xFFC8C8C8u, 0xFF646464u, 128), 0xFF959595u);
    // B.A = 0: F with alpha (F.A * M) div 255 whatever B's colour.
    EXPECT_EQ(MergePixel(0xC0123456u, 0x00FFFFFFu, 100), 0x4B123456u);
    // Whatever B's colour, alpha is 0xC0 x 100 / 255 = 75.3, which gives 75 = 0x4B, and F's colour
    // is kept.
    EXPECT_EQ(MergePixel(0xC0123456u, 0x00000000u, 100), 0x4B123456u);
    // F.A = 0 gives B unchanged.
    EXPECT_EQ(MergePixel(0x00FFFFFFu, 0x80102030u, 255), 0x80102030u);
    // Opaque F: M = 255 gives F, M = 0 gives B.
    EXPECT_EQ(MergePixel(0xFF112233u, 0x80445566u, 255), 0xFF112233u);
    EXPECT_EQ(MergePixel(0xFF112233u, 0x80445566u, 0), 0x80445566u);
}

// Colour bytes are random, while the alphas run over all 65536 pairs against six masters,
// including both ends 0 and 255.
TEST(MergePixel, MatchesReferenceOverAllAlphaPairs) {
    TRng r(1);
    for (int fa = 0; fa < 256; ++fa)
        for (int ba = 0; ba < 256; ++ba)
            for (int M : {0, 1, 77, 128, 254, 255}) {
                TColor32 F = (r.Next() & 0xFFFFFF) | (uint32_t(fa) << 24);
                TColor32 B = (r.Next() & 0xFFFFFF) | (uint32_t(ba) << 24);
                ASSERT_EQ(MergePixel(F, B, M), ref::MergePixel(F, B, M)) << fa << " " << ba << " " << M;
            }
}

// The foreground alpha cycles through i & 255 and the background alpha through (i >> 8) & 255, so
// the first 65536 elements cover each alpha pair. The three extra elements make the length odd,
// leaving a remainder after any whole-block loop.
TEST(MergeLine, VectorPathMatchesReferenceOverAllAlphaPairs) {
    TRng r(7);
    std::vector<TColor32> f(65536 + 3), b(f.size());
    for (size_t i = 0; i < f.size(); ++i) {
        f[i] = (r.Next() & 0xFFFFFF) | (uint32_t(i & 255) << 24);
        b[i] = (r.Next() & 0xFFFFFF) | (uint32_t((i >> 8) & 255) << 24);
    }
    for (int M : {255, 0, 1, 128, 254}) {
        // d starts as a fresh copy for each master because MergeLine writes its result into the
        // destination.
        std::vector<TColor32> d = b;
        MergeLine(f.data(), d.data(), int(d.size()), M);
        for (size_t i = 0; i < d.size(); ++i) ASSERT_EQ(d[i], ref::MergePixel(f[i], b[i], M)) << i << " M " << M;
    }
}

TEST(BlendPixel, RuleAndEnds) {
    TRng r(2);
    for (int k = 0; k < 200000; ++k) {
        TColor32 F = r.Pixel(), B = r.Pixel();
        // Every third iteration forces M = 255, so the full-master case of BlendPixelM is hit
        // often, not just by chance.
        int M = k % 3 == 0 ? 255 : r.Range(0, 255);
        ASSERT_EQ(BlendPixelM(F, B, M), ref::BlendPixel(F, B, M));
        ASSERT_EQ(BlendPixel(F, B), ref::BlendPixel(F, B, 255));
    }
    EXPECT_EQ(BlendPixel(0x00FFFFFFu, 0x80102030u), 0x80102030u); // a = 0 leaves B
    EXPECT_EQ(BlendPixel(0xFF102030u, 0x00FFFFFFu), 0xFF102030u); // a = 255 gives F
    // Half alpha: every channel halfway, alpha included.
    EXPECT_EQ(BlendPixel(0x80FF0000u, 0xFF0000FFu), 0xC0800080u - 0x00000001u + 0x00000001u);
}

TEST(MergeKernels, LineDrawAndUnderMatchPerPixelRule) {
    ForSizesAndThreads([](int w, int h) {
        for (int M : {255, 128, 0}) {
            // dst is 3 columns wider and 2 rows taller than src. With the offset (2, -1), only
            // source row 0 lands outside it.
            TBitmap32 src(w, h), dst(w + 3, h + 2), under(w, h);
            FillRandom(src, 10 + w);
            FillRandom(dst, 20 + h);
            FillRandom(under, 30 + w * h);
            TBitmap32 expect = dst;
            // MergeDraw at an offset that pushes part of src outside dst.
            int ox = 2, oy = -1;
            // The expected result is built by the per-pixel reference, skipping each source pixel
            // that lands outside dst.
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    int dx = x + ox, dy = y + oy;
                    if (dx < 0 || dy < 0 || dx >= dst.Width() || dy >= dst.Height()) continue;
                    expect.SetPixel(dx, dy, ref::MergePixel(src.Pixel(x, y), expect.Pixel(dx, dy), M));
                }
            MergeDraw(&src, &dst, ox, oy, M);
            EXPECT_TRUE(SameBits(dst, expect));

            TBitmap32 e2 = src;
            for (int64_t i = 0; i < e2.PixelCount(); ++i)
                e2.Bits()[i] = ref::MergePixel(src.Bits()[i], under.Bits()[i], M);
            // MergeUnder writes into its first bitmap: src is the foreground and also receives the
            // result, as e2 shows.
            MergeUnder(&src, &under, M);
            EXPECT_TRUE(SameBits(src, e2));
        }
    });
}

TEST(MergeKernels, MismatchedOrMissingBitmapsDoNothing) {
    // 3 x 2 and 2 x 2 differ in size, so MergeUnder leaves a unchanged.
    TBitmap32 a(3, 2), b(2, 2);
    a.Clear(0x80FFFFFFu);
    b.Clear(0xFF000000u);
    MergeUnder(&a, &b, 255);
    EXPECT_EQ(a.Pixel(0, 0), 0x80FFFFFFu);
    MergeUnder(nullptr, &b, 255);
    MergeDraw(nullptr, &a, 0, 0, 255);
    // Null bitmaps and an offset with no overlap must leave a as it was, without faulting.
    MergeDraw(&b, &a, 1000000, -1000000, 255);
    EXPECT_EQ(a.Pixel(0, 0), 0x80FFFFFFu);
}

TEST(CombineLine, ModesAndMergeWhereTransparent) {
    TColor32 src[3] = {0x80FF0000u, 0x12345678u, 0xFF00FF00u};
    TColor32 dst[3];
    // CombineLine works in place, so each mode below starts from the same destination.
    auto reset = [&] {
        dst[0] = 0xFF0000FFu;
        dst[1] = 0x00000000u;
        dst[2] = 0x40404040u;
    };
    TCombineSettings s;
    reset();
    // Default settings copy each source pixel over the destination.
    CombineLine(src, dst, 3, s); // opaque copy
    EXPECT_EQ(dst[1], 0x12345678u);
    s.Mode = dmTransparent;
    // The key equals src[1], so that pixel is skipped and dst[1] keeps its 0, while src[0] is
    // copied.
    s.Key = 0x12345678u;
    reset();
    CombineLine(src, dst, 3, s);
    EXPECT_EQ(dst[0], src[0]);
    EXPECT_EQ(dst[1], 0u);
    // In blend mode the rule depends on the destination. The opaque dst[0] takes the blend rule,
    // while the transparent dst[1] and the 0x40-alpha dst[2] take the merge rule.
    s.Mode = dmBlend;
    s.Master = 200;
    reset();
    CombineLine(src, dst, 3, s);
    EXPECT_EQ(dst[0], ref::BlendPixel(src[0], 0xFF0000FFu, 200)); // opaque destination: blend rule
    EXPECT_EQ(dst[1], ref::MergePixel(src[1], 0u, 200));          // transparent: merge rule
    EXPECT_EQ(dst[2], ref::MergePixel(src[2], 0x40404040u, 200));
    // With cmMerge the merge rule applies even over the opaque dst[0].
    s.Combine = cmMerge;
    reset();
    CombineLine(src, dst, 3, s);
    EXPECT_EQ(dst[0], ref::MergePixel(src[0], 0xFF0000FFu, 200));
    s.Mode = dmCustom;
    // The custom callback gets the master (200) as m and writes the destination through its
    // reference.
    TPixelCombineEvent ev = [](TColor32 f, TColor32& b, uint8_t m) { b = f ^ m; };
    s.Custom = &ev;
    reset();
    CombineLine(src, dst, 3, s);
    EXPECT_EQ(dst[2], src[2] ^ 200u);
}

TEST(ShiftBits, Examples) {
    TBitmap32 b(3, 2);
    for (int i = 0; i < 6; ++i) b.Bits()[i] = TColor32(i + 1);
    ShiftBits(&b, 1, 0); // last pixel of a row becomes the first of the next
    const TColor32 e1[] = {0, 1, 2, 3, 4, 5};
    EXPECT_EQ(0, std::memcmp(b.Bits(), e1, sizeof e1));
    for (int i = 0; i < 6; ++i) b.Bits()[i] = TColor32(i + 1);
    ShiftBits(&b, 0, -1); // top row dropped, bottom row cleared
    const TColor32 e2[] = {4, 5, 6, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(b.Bits(), e2, sizeof e2));
}

// Each shift must equal a move along the linear array by dx + dy x 5. For example, dx = 16 and dy
// = 4 give 36, past all 15 pixels, so everything becomes 0.
TEST(ShiftBits, MatchesElementMoveForAllShiftsIncludingTooLong) {
    TBitmap32 b(5, 3);
    for (int dy = -4; dy <= 4; ++dy)
        for (int dx = -16; dx <= 16; ++dx) {
            for (int i = 0; i < 15; ++i) b.Bits()[i] = TColor32(100 + i);
            ShiftBits(&b, dx, dy);
            int64_t s = dx + dy * 5;
            for (int64_t i = 0; i < 15; ++i) {
                int64_t from = i - s;
                TColor32 e = (from >= 0 && from < 15) ? TColor32(100 + from) : 0;
                ASSERT_EQ(b.Bits()[i], e) << dx << "," << dy << " at " << i;
            }
        }
    // Huge shifts do not overflow.
    b.Clear(7);
    // 0x7FFFFFFF + 0x7FFFFFFF x width does not fit in 32 bits. The shift must still clear the
    // bitmap instead of wrapping into a small shift.
    ShiftBits(&b, 0x7FFFFFFF, 0x7FFFFFFF);
    EXPECT_TRUE(IsUniformColor(&b, 0));
    ShiftBits(nullptr, 1, 1);
}

TEST(Levels, AlphaToLevelsAndBack) {
    TBitmap32 b(4, 1);
    b.Bits()[0] = 0x00FFFFFFu;
    b.Bits()[1] = 0x01000000u;
    b.Bits()[2] = 0x80000000u;
    b.Bits()[3] = 0xFF000000u;
    // Levels are alpha x 256 x k. With k = 1.5: alpha 1 gives 384, 0x80 gives 49152, and 0xFF
    // gives 97920. Alpha 0 gives 0 whatever the colour.
    AlphaToLevels(&b, 1.5);
    EXPECT_EQ(b.Bits()[0], 0u);
    EXPECT_EQ(b.Bits()[1], 384u);
    EXPECT_EQ(b.Bits()[2], 49152u);
    EXPECT_EQ(b.Bits()[3], 97920u);
    // Each level from 256 up is divided by 256 to get the alpha, in the key's colour: 49152 / 256
    // = 192 = 0xC0 and 97920 / 256 = 382, which caps at 255.
    LevelsToColor(&b, 0x11223344u);
    EXPECT_EQ(b.Bits()[0], 0u);          // below 256 stays
    EXPECT_EQ(b.Bits()[1], 0x01223344u); // 384 div 256 = 1
    EXPECT_EQ(b.Bits()[2], 0xC0223344u);
    EXPECT_EQ(b.Bits()[3], 0xFF223344u); // above 65279 gives 255
    // Rounding is half to even: 128 * 256 * (1/512) = 64 exactly; 1 * 256 * 0.001953125 = 0.5 -> 0.
    b.Bits()[0] = 0x01000000u;
    AlphaToLevels(&b, 0.001953125);
    EXPECT_EQ(b.Bits()[0], 0u);
    // Huge, negative and NaN intensities are clamped, never wrapped.
    for (double k : {1e12, -3.0, std::nan("")}) {
        b.Bits()[0] = 0xFF000000u;
        AlphaToLevels(&b, k);
        // 1e12 gives the int32 maximum. For -3 and NaN, k > 0 is false, so both must give 0.
        EXPECT_EQ(b.Bits()[0], k > 0 ? 0x7FFFFFFFu : 0u);
    }
}

TEST(Levels, KernelsMatchDirectFormulaOnAllSizes) {
    ForSizesAndThreads([](int w, int h) {
        TBitmap32 b(w, h);
        FillRandom(b, 40 + w);
        TBitmap32 orig = b;
        for (double k : {1.0, 0.37, 250.5}) {
            b = orig;
            AlphaToLevels(&b, k);
            for (int64_t i = 0; i < b.PixelCount(); ++i) {
                // This is the direct formula: alpha x 256 x k, rounded half to even, then capped
                // at 2^31 - 1.
                double v = std::nearbyint(double((orig.Bits()[i] >> 24) * 256) * k);
                ASSERT_EQ(b.Bits()[i], uint32_t(std::min(v, 2147483647.0))) << i;
            }
        }
        // Level values over the whole unsigned range, including the top bit.
        TRng r(w * 3 + h);
        for (int64_t i = 0; i < b.PixelCount(); ++i) {
            uint32_t v = r.Next();
            // The masks spread the inputs. 0x1FF straddles the 256 cutoff, 0x1FFFF straddles the
            // 255-alpha cap at 65280, and the top bit tests values read as unsigned.
            switch (i % 4) {
            case 0: v &= 0x1FF; break;
            case 1: v &= 0x1FFFF; break;
            case 2: v |= 0x80000000u; break;
            default: break;
            }
            b.Bits()[i] = v;
        }
        orig = b;
        LevelsToColor(&b, 0x99123456u);
        for (int64_t i = 0; i < b.PixelCount(); ++i) {
            uint32_t v = orig.Bits()[i];
            // Values below 256 pass through unchanged. Larger ones take the key's colour bits with
            // alpha min(v / 256, 255), so the key's own alpha 0x99 never appears.
            uint32_t e = v < 256 ? v : (0x00123456u | (std::min<uint32_t>(v / 256, 255) << 24));
            ASSERT_EQ(b.Bits()[i], e) << std::hex << v;
        }
    });
}

TEST(PixelRoutines, InvertAlphaUniformLutColorKey) {
    ForSizesAndThreads([](int w, int h) {
        TBitmap32 b(w, h);
        FillRandom(b, 5 + w);
        TBitmap32 orig = b;
        InvertAlpha(&b);
        for (int64_t i = 0; i < b.PixelCount(); ++i)
            ASSERT_EQ(b.Bits()[i], (orig.Bits()[i] & 0xFFFFFF) | ((255 - (orig.Bits()[i] >> 24)) << 24));
        uint8_t lr[256], lg[256], lb[256];
        for (int i = 0; i < 256; ++i) {
            lr[i] = uint8_t(255 - i);
            lg[i] = uint8_t(i / 2);
            lb[i] = uint8_t(i * 7);
        }
        b = orig;
        ApplyLut(&b, lr, lg, lb);
        for (int64_t i = 0; i < b.PixelCount(); ++i) {
            TColor32 c = orig.Bits()[i];
            // Fully transparent pixels are left as they are. Other pixels map each colour channel
            // through its own table, and alpha is kept.
            TColor32 e = (c >> 24) == 0 ? c
                                         : Color32(lr[RedComponent(c)], lg[GreenComponent(c)],
                                                   lb[BlueComponent(c)], AlphaComponent(c));
            ASSERT_EQ(b.Bits()[i], e);
        }
        b = orig;
        ApplyColorKey(&b, 0xFF808080u, 60);
        for (int64_t i = 0; i < b.PixelCount(); ++i) {
            TColor32 c = orig.Bits()[i];
            // A pixel is keyed out only if it is not transparent and each channel lies within the
            // tolerance of 128, inclusive. It then becomes transparent white 0x00FFFFFF.
            bool in = (c >> 24) != 0 && std::abs(RedComponent(c) - 128) <= 60 &&
                      std::abs(GreenComponent(c) - 128) <= 60 && std::abs(BlueComponent(c) - 128) <= 60;
            ASSERT_EQ(b.Bits()[i], in ? 0x00FFFFFFu : c);
        }
    });
}

TEST(PixelRoutines, ColorKeyExamples) {
    TBitmap32 b(4, 1);
    b.Bits()[0] = 0xFFFFFFFFu;
    b.Bits()[1] = Color32(210, 220, 230);
    b.Bits()[2] = Color32(200, 220, 230);
    b.Bits()[3] = 0x00FFFFFEu; // already transparent: never changed
    TBitmap32 c = b;
    // With tolerance 0, only an exact match is keyed, so 210, 220, 230 survives.
    ApplyColorKey(&c, 0xFFFFFFFFu, 0);
    EXPECT_EQ(c.Bits()[0], 0x00FFFFFFu);
    EXPECT_EQ(c.Bits()[1], b.Bits()[1]);
    // With tolerance 50, channels 210, 220, 230 are 45, 35 and 25 from 255 and are keyed. Red 200
    // is 55 away, so that pixel is kept.
    ApplyColorKey(&b, 0xFFFFFFFFu, 50);
    EXPECT_EQ(b.Bits()[1], 0x00FFFFFFu);
    EXPECT_EQ(b.Bits()[2], Color32(200, 220, 230));
    EXPECT_EQ(b.Bits()[3], 0x00FFFFFEu);
}

TEST(PixelRoutines, IsUniformColor) {
    // A null bitmap and a zero-width bitmap both count as uniform.
    EXPECT_TRUE(IsUniformColor(nullptr, 5));
    TBitmap32 b(0, 4);
    EXPECT_TRUE(IsUniformColor(&b, 5));
    b.SetSize(3, 5);
    b.Clear(5);
    EXPECT_TRUE(IsUniformColor(&b, 5));
    // Each row gets one differing pixel in a different column, so a check that stops early or
    // skips rows would miss one.
    for (int y = 0; y < 5; ++y) {
        b.Clear(5);
        b.SetPixel(y % 3, y, 6);
        EXPECT_FALSE(IsUniformColor(&b, 5)) << y;
    }
}

TEST(Geometry, RotationsFlipsAndTranspose) {
    ForSizesAndThreads([](int w, int h) {
        TBitmap32 b(w, h);
        FillRandom(b, 77 + w);
        TBitmap32 r = b;
        // A left rotation swaps width and height and sends (x, y) to (y, w - 1 - x).
        RotateLeft90(&r);
        ASSERT_EQ(r.Width(), h);
        ASSERT_EQ(r.Height(), w);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) ASSERT_EQ(r.Pixel(y, w - 1 - x), b.Pixel(x, y));
        r = b;
        RotateRight90(&r);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) ASSERT_EQ(r.Pixel(h - 1 - y, x), b.Pixel(x, y));
        r = b;
        Rotate180(&r);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) ASSERT_EQ(r.Pixel(w - 1 - x, h - 1 - y), b.Pixel(x, y));
        r = b;
        MirrorBits(&r);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) ASSERT_EQ(r.Pixel(w - 1 - x, y), b.Pixel(x, y));
        r = b;
        FlipBits(&r);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) ASSERT_EQ(r.Pixel(x, h - 1 - y), b.Pixel(x, y));
        TBitmap32 t(w, h);
        // The result must match the reference transpose, both into a separate bitmap and in place.
        TransposeBits(&b, &t, w, h);
        auto e = ref::Transpose(ref::Linear(b), w, h);
        ASSERT_EQ(ref::Linear(t), e);
        TransposeBits(&b, &b, w, h); // in place
        ASSERT_EQ(ref::Linear(b), e);
    });
}

TEST(BoxBlur, PassMatchesDirectSums) {
    ForSizesAndThreads([](int w, int h) {
        TBitmap32 s(w, h), d(w, h);
        TRng r(w * 31 + h);
        for (int64_t i = 0; i < s.PixelCount(); ++i)
            s.Bits()[i] = uint32_t(int32_t(r.Next() % 2000001) - 1000000); // signed values
        // Extreme levels: the sums need 64 bits.
        if (s.PixelCount() > 3) s.Bits()[1] = s.Bits()[2] = 0x7FFFFFFFu;
        // The leads include zero, a negative lead and leads of more than half the window.
        for (auto [lead, size] : std::vector<std::pair<int, int>>{{0, 1}, {1, 3}, {2, 5}, {1, 5}, {7, 4}, {-2, 3}, {6, 13}}) {
            d.Clear(0xDEADBEEFu);
            BoxBlurPass(&s, &d, lead, size);
            // An array shorter than the window leaves the destination untouched, so the 0xDEADBEEF
            // fill survives, or it is empty.
            if (s.PixelCount() < size) {
                EXPECT_TRUE(IsUniformColor(&d, 0xDEADBEEFu) || d.Empty());
                continue;
            }
            ASSERT_EQ(ref::Linear(d), ref::BoxBlurPass(ref::Linear(s), lead, size)) << lead << " " << size;
        }
    });
}

TEST(BoxBlur, LongArraysAcrossChunks) {
    TThreadCountScope scope(7);
    TBitmap32 s(1000, 300), d(1000, 300);
    TRng r(9);
    for (int64_t i = 0; i < s.PixelCount(); ++i) s.Bits()[i] = r.Next() % 65281;
    // Size 5001 is wider than a row of 1000, so the window crosses rows in the linear array.
    for (int size : {3, 41, 5001}) {
        BoxBlurPass(&s, &d, size / 2, size);
        auto ref = ref::Linear(s);
        // Spot checks against direct sums (the full reference is quadratic).
        for (int64_t i : {int64_t(0), int64_t(1), int64_t(65535), int64_t(65536), int64_t(65537), int64_t(131072), int64_t(299999)}) {
            int64_t sum = 0;
            // The window for index i runs from i + lead - size + 1 to i + lead. Entries outside
            // the array count as zero, and the sum is divided by size, truncating toward zero.
            for (int64_t k = i + size / 2 - size + 1; k <= i + size / 2; ++k)
                if (k >= 0 && k < 300000) sum += ref[size_t(k)];
            ASSERT_EQ(int64_t(int32_t(d.Bits()[i])), sum / size) << size << " at " << i;
        }
    }
}

TEST(ExactDivider, AgreesWithDivision) {
    TRng r(4);
    for (uint32_t d : {1u, 2u, 3u, 5u, 7u, 41u, 255u, 65535u, 1u << 20, (1u << 28) - 1, 1u << 28}) {
        TExactDivider div(d);
        for (int k = 0; k < 20000; ++k) {
            // The numerators reach 2^59 and alternate in sign. The first ten are d x k - (k & 1),
            // so odd k lands one below a multiple of d.
            int64_t n = int64_t((uint64_t(r.Next()) << 28) ^ r.Next()) & ((int64_t(1) << 59) - 1);
            if (k & 1) n = -n;
            if (k < 10) n = int64_t(d) * k - (k & 1);
            // The divider must match C++ division, which truncates toward zero for negative
            // numerators too.
            ASSERT_EQ(div.Div(n), n / int64_t(d)) << d << " " << n;
        }
    }
}

TEST(Blurs, ShadowAndFeatherMatchTheDocumentedPasses) {
    ForSizesAndThreads([](int w, int h) {
        for (double radius : {1.4, 2.0, 3.0, 4.0, 5.5, 9.0}) {
            TBitmap32 b(w, h);
            FillRandom(b, 3 + w + h);
            // The blurs work on levels, not colours, so alpha is turned into levels first.
            AlphaToLevels(&b, 1.0);
            auto lin = ref::Linear(b);
            TBitmap32 c = b;
            ShadowBlur(&b, radius);
            ASSERT_EQ(ref::Linear(b), ref::ShadowBlur(lin, w, h, radius)) << radius;
            FeatherBlur(&c, radius);
            ASSERT_EQ(ref::Linear(c), ref::FeatherBlur(lin, w, h, radius)) << radius;
        }
    });
}

TEST(Blurs, LargeBitmapsSplitIntoChunksMatchToo) {
    // A 301 x 251 bitmap gives odd dimensions that are long enough to be split up, checked at 1, 2
    // and 7 threads.
    for (int t : {1, 2, 7}) {
        TThreadCountScope scope(t);
        TBitmap32 b(301, 251);
        FillRandom(b, 21);
        AlphaToLevels(&b, 3.0);
        auto lin = ref::Linear(b);
        TBitmap32 c = b;
        ShadowBlur(&b, 9.4);
        ASSERT_EQ(ref::Linear(b), ref::ShadowBlur(lin, 301, 251, 9.4));
        FeatherBlur(&c, 6);
        ASSERT_EQ(ref::Linear(c), ref::FeatherBlur(lin, 301, 251, 6));
    }
}

// The column passes swept down strips of columns, portable and AVX2 forms,
// against passes along the transposed array: strips cut at odd widths, reach
// into the neighbouring columns (zeros beyond the first and last), levels
// for the AVX2 form's 32-bit sums and levels past them (which send a strip
// back to the portable form), every thread count.
TEST(Blurs, ColumnPassesMatchPassesAlongTheTransposedArray) {
    struct C {
        int w, h, size;
        std::vector<int> leads;
    };
    const C cases[] = {{1, 40, 3, {1, 1}},       {15, 9, 3, {1, 1, 1, 1}},   {16, 30, 7, {3, 3, 3, 3}},
                       {17, 25, 6, {2, 3, 2, 3}}, {33, 64, 9, {0, 8, -2}},    {40, 13, 4, {1, 2, 1, 2}},
                       {70, 50, 11, {5, 5, 5, 5}}, {5, 200, 59, {28, 29, 28, 29}}};
    for (int t : ThreadCounts()) {
        TThreadCountScope scope(t);
        for (const C& c : cases) {
            for (int range = 0; range < 3; ++range) {
                SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " size " + std::to_string(c.size) +
                             " range " + std::to_string(range) + " threads " + std::to_string(t));
                TRng r(uint64_t(c.w * 131 + c.h + range));
                std::vector<int32_t> src(size_t(c.w) * size_t(c.h));
                for (size_t i = 0; i < src.size(); ++i) {
                    uint32_t v = r.Next();
                    // Shadow levels (often flat), then a few levels of any size.
                    src[i] = range == 0 ? int32_t((v % 3 == 0) ? 0 : v % 65281)
                                        : range == 1 ? int32_t(i % 97 == 5 ? v : v % 65281) : int32_t(v);
                }
                // The reference transposes so that columns become rows, runs a row pass for each
                // lead, and transposes back.
                std::vector<int32_t> want = ref::Transpose(src, c.w, c.h);
                for (int lead : c.leads) want = ref::BoxBlurPass(want, lead, c.size);
                want = ref::Transpose(want, c.h, c.w);
                detail::TColumnPasses plan;
                ASSERT_TRUE(plan.Plan(c.w, c.h, c.leads.data(), int(c.leads.size()), c.size));
                for (bool vector : {false, true}) {
                    // The -7 fill makes any output cell the passes never write show up as a
                    // mismatch.
                    std::vector<int32_t> got(src.size(), -7);
                    detail::ColumnPasses(plan, src.data(), got.data(), vector);
                    ASSERT_EQ(got, want) << "vector " << vector;
                }
            }
        }
    }
    // Windows longer than a column cannot be swept this way.
    detail::TColumnPasses plan;
    const int leads[4] = {29, 29, 29, 29};
    EXPECT_FALSE(plan.Plan(100, 100, leads, 4, 59));
}

TEST(Blurs, WorkedExamples) {
    // A W x 1 bitmap reads the same linear sequence both ways, so all passes
    // run along the row. Radius 1.4 does nothing; radius 2 blurs with width 3
    // (eight passes of width 3 spread one level over 17 pixels).
    TBitmap32 b(41, 1);
    // 65280 is alpha 255 x 256. Multiplying by 25 lets a 5 x 5 spread divide evenly to 65280 per
    // cell.
    b.Bits()[20] = 65280 * 25;
    TBitmap32 c = b;
    ShadowBlur(&c, 1.4);
    EXPECT_TRUE(SameBits(b, c));
    ShadowBlur(&c, 2);
    int nonzero = 0;
    for (int x = 0; x < 41; ++x) nonzero += c.Bits()[x] != 0;
    // Eight width-3 passes each widen the spot by one on each side: 1 + 2 x 8 = 17 pixels, from 12
    // to 28.
    EXPECT_EQ(nonzero, 17);
    EXPECT_EQ(c.Bits()[11], 0u);
    EXPECT_NE(c.Bits()[12], 0u);
    // Radius 4: width 4 with leads 2 and 1 alternately, so the result stays
    // centred on the level.
    c = b;
    ShadowBlur(&c, 4);
    // Leads 2 and 1 alternate, so the shifts cancel and the spread stays symmetric about index 20,
    // reaching index 8 but not 7.
    for (int k = 1; k < 15; ++k) EXPECT_EQ(c.Bits()[20 - k], c.Bits()[20 + k]) << k;
    EXPECT_NE(c.Bits()[20 - 12], 0u);
    EXPECT_EQ(c.Bits()[20 - 13], 0u);
    // Feather radius 4 uses width 5: two centred passes give a triangle.
    c = b;
    FeatherBlur(&c, 4);
    for (int x = 0; x < 41; ++x)
        EXPECT_EQ(c.Bits()[x], uint32_t(std::max(0, 5 - std::abs(x - 20)) * 65280)) << x;
    // In two dimensions the feather spreads 5 x 5.
    TBitmap32 d(9, 9);
    d.SetPixel(4, 4, 65280 * 25);
    FeatherBlur(&d, 4);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x)
            EXPECT_EQ(d.Pixel(x, y), (std::abs(x - 4) <= 2 && std::abs(y - 4) <= 2) ? 65280u : 0u) << x << "," << y;
}

TEST(ByteMap, ReadAndWriteChannels) {
    TBitmap32 b(2, 1);
    b.Bits()[0] = Color32(10, 20, 30, 40);
    b.Bits()[1] = Color32(255, 255, 255, 0);
    TByteMap m;
    // The reads give: alpha 40; uniform RGB (10 + 20 + 30) / 3 = 20; weighted RGB (770 + 3000 +
    // 870) >> 8 = 18. White gives 255 either way, since 255 x 256 >> 8 = 255.
    m.ReadFrom(b, ctAlpha);
    EXPECT_EQ(m.Value(0, 0), 40);
    m.ReadFrom(b, ctUniformRGB);
    EXPECT_EQ(m.Value(0, 0), 20);
    EXPECT_EQ(m.Value(1, 0), 255);
    m.ReadFrom(b, ctWeightedRGB);
    EXPECT_EQ(m.Value(0, 0), (10 * 77 + 20 * 150 + 30 * 29) >> 8);
    EXPECT_EQ(m.Value(1, 0), 255);
    m.ReadFrom(b, ctRed);
    EXPECT_EQ(m.Value(0, 0), 10);
    m.SetValue(0, 0, 99);
    // Writing the alpha channel replaces only the alpha. Writing uniform RGB then puts 99 into all
    // three colour channels, and the alpha stays 99 from the previous write.
    m.WriteTo(b, ctAlpha);
    EXPECT_EQ(b.Bits()[0], Color32(10, 20, 30, 99));
    m.WriteTo(b, ctUniformRGB);
    EXPECT_EQ(b.Bits()[0], Color32(99, 99, 99, 99));
    TByteMap wrong(3, 1);
    // The 3 x 1 map does not match the 2 x 1 bitmap, so nothing is written.
    wrong.WriteTo(b, ctAlpha); // size differs: nothing
    EXPECT_EQ(b.Bits()[0], Color32(99, 99, 99, 99));
}
