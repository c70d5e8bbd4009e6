#include "raster/bitmap32.h"

#include <gtest/gtest.h>

#include "base/error.h"
#include "raster/bytemap.h"
#include "raster/scratch.h"

using namespace orlenza;

TEST(Bitmap32, NewSizeIsAllZeroAndSameSizeKeepsPixels) {
    TBitmap32 b;
    EXPECT_TRUE(b.Empty());
    b.SetSize(3, 2);
    EXPECT_EQ(b.Width(), 3);
    EXPECT_EQ(b.Height(), 2);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(b.Bits()[i], 0u);
    b.SetPixel(2, 1, 0x12345678u);
    EXPECT_EQ(b.Bits()[5], 0x12345678u); // element y * Width + x
    EXPECT_EQ(b.ScanLine(1)[2], 0x12345678u);
    b.SetSize(3, 2);
    EXPECT_EQ(b.Pixel(2, 1), 0x12345678u);
    b.SetSize(2, 3);
    EXPECT_EQ(b.Pixel(1, 2), 0u);
    EXPECT_EQ(b.ClipRect(), TRect(0, 0, 2, 3));
}

// Large pixel buffers are reused after they are freed: a new bitmap or byte
// map in a block that held other pixels still starts all 0, at sizes around
// the huge-page unit and either side of where blocks start being reused.
TEST(Bitmap32, ReusedLargeBuffersStartZeroed) {
    for (auto [w, h] : {std::pair{1024, 256}, {1023, 257}, {2048, 513}, {700, 749}, {3000, 1700}}) {
        for (int round = 0; round < 3; ++round) {
            {
                TBitmap32 dirty(w, h);
                dirty.Clear(0xFFFFFFFFu);
                TByteMap dirtyMap(w * 4, h);
                dirtyMap.Clear(0xAB);
            }
            TBitmap32 b(w, h);
            TByteMap m(w * 4, h);
            const TColor32* p = b.Bits();
            const uint8_t* q = m.Bits();
            int64_t nonzero = 0;
            for (int64_t i = 0; i < b.PixelCount(); ++i) nonzero += p[i] != 0;
            for (int64_t i = 0; i < int64_t(w) * 4 * h; ++i) nonzero += q[i] != 0;
            EXPECT_EQ(nonzero, 0) << w << "x" << h << " round " << round;
        }
    }
    ReleaseScratchCache();
}

// Freed buffers are kept only for sizes that come round again: a run of
// one-off sizes (photos decoded one after the other) keeps nothing, while a
// size asked for again is served from the cache.
TEST(Bitmap32, CacheKeepsOnlyRepeatedSizes) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "pixel memory comes from the C library under the address sanitizer";
#endif
    ReleaseScratchCache();
    // 2, 4, ..., 24 MiB: twelve sizes in whole huge pages.
    for (int i = 0; i < 12; ++i) TBitmap32 once(1024, 512 * (i + 1));
    EXPECT_EQ(ScratchCacheBytes(), 0u);
    TBitmap32 first(1024, 512 * 13);
    first.Delete();
    EXPECT_EQ(ScratchCacheBytes(), 0u);
    TBitmap32 second(1024, 512 * 13);
    second.Delete();
    EXPECT_GT(ScratchCacheBytes(), 0u);
    TBitmap32 third(1024, 512 * 13); // takes the kept block
    EXPECT_EQ(ScratchCacheBytes(), 0u);
    ReleaseScratchCache();
}

// Byte maps copy and move their values; a moved-from map is empty.
TEST(Bitmap32, ByteMapCopyAndMove) {
    TByteMap a(3, 2);
    a.SetValue(2, 1, 7);
    TByteMap b = a;
    EXPECT_EQ(b.Value(2, 1), 7);
    b.SetValue(2, 1, 9);
    EXPECT_EQ(a.Value(2, 1), 7);
    TByteMap c = std::move(b);
    EXPECT_EQ(c.Value(2, 1), 9);
    EXPECT_TRUE(b.Empty());
    a = c;
    EXPECT_EQ(a.Value(2, 1), 9);
    a = TByteMap(1, 1);
    EXPECT_EQ(a.Width(), 1);
    EXPECT_EQ(a.Value(0, 0), 0);
}

TEST(Bitmap32, RefusesBadSizesAndKeepsOldContent) {
    TBitmap32 b(2, 2);
    b.Clear(0xFF00FF00u);
    EXPECT_THROW(b.SetSize(-1, 5), EdtpError);
    EXPECT_THROW(b.SetSize(1 << 15, (1 << 13) + 1), EdtpError);
    EXPECT_THROW(b.SetSize(0x7FFFFFFF, 0x7FFFFFFF), EdtpError);
    EXPECT_EQ(b.Width(), 2);
    EXPECT_EQ(b.Pixel(1, 1), 0xFF00FF00u);
}

TEST(Bitmap32, CheckedPixelAccessOutside) {
    TBitmap32 b(2, 2);
    b.Clear(0xFFFFFFFFu);
    b.SetPixel(-1, 0, 1);
    b.SetPixel(2, 0, 1);
    b.SetPixel(0, 2, 1);
    EXPECT_EQ(b.Pixel(-1, 0), 0u);
    EXPECT_EQ(b.Pixel(0, 2), 0u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(b.Bits()[i], 0xFFFFFFFFu);
}

TEST(Bitmap32, AssignCopiesPixelsAndSettings) {
    TBitmap32 a(3, 1);
    a.SetPixel(1, 0, 0x80112233u);
    a.SetMasterAlpha(77);
    a.SetDrawMode(dmBlend);
    a.SetCombineMode(cmMerge);
    a.SetStretchFilter(sfLanczos);
    a.SetOuterColor(0x01020304u);
    a.SetClipRect(TRect(1, 0, 9, 9));
    TBitmap32 b;
    b.Assign(a);
    EXPECT_EQ(b.Width(), 3);
    EXPECT_EQ(b.Pixel(1, 0), 0x80112233u);
    EXPECT_EQ(b.MasterAlpha(), 77);
    EXPECT_EQ(b.DrawMode(), dmBlend);
    EXPECT_EQ(b.CombineMode(), cmMerge);
    EXPECT_EQ(b.StretchFilter(), sfLanczos);
    EXPECT_EQ(b.OuterColor(), 0x01020304u);
    EXPECT_EQ(b.ClipRect(), TRect(1, 0, 3, 1));
    a.SetPixel(1, 0, 0);
    EXPECT_EQ(b.Pixel(1, 0), 0x80112233u); // deep copy
}

TEST(Bitmap32, ChangeNotificationsAreDeferredWhileUpdating) {
    TBitmap32 b(2, 2);
    int n = 0;
    b.OnChange = [&](TBitmap32&) { ++n; };
    b.Clear(1);
    EXPECT_EQ(n, 1);
    b.BeginUpdate();
    b.Clear(2);
    b.Clear(3);
    EXPECT_EQ(n, 1);
    b.EndUpdate();
    EXPECT_EQ(n, 2);
    EXPECT_THROW(b.EndUpdate(), EdtpError);
}

TEST(Bitmap32, ColourHelpers) {
    EXPECT_EQ(Color32(TColor(0x00332211)), 0xFF112233u);
    EXPECT_EQ(WinColor(0x80112233u), TColor(0x00332211));
    EXPECT_EQ(SetAlpha(0x12345678u, 300), 0xFF345678u);
    EXPECT_EQ(SetAlpha(0x12345678u, -5), 0x00345678u);
    EXPECT_EQ(SetAlpha(0x12345678u, 0x80), 0x80345678u);
    float h, s, l;
    RGBtoHSL(0xFFFF0000u, h, s, l);
    EXPECT_FLOAT_EQ(h, 0);
    EXPECT_FLOAT_EQ(s, 1);
    EXPECT_FLOAT_EQ(l, 0.5f);
    EXPECT_EQ(HSLtoRGB(h, s, l), 0xFFFF0000u);
    RGBtoHSL(0x00336699u, h, s, l);
    EXPECT_EQ(HSLtoRGB(h, s, l), 0xFF336699u);
}
