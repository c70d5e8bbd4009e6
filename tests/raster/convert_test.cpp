/*
 * Checks both directions of the conversion between a 32-bit bitmap and a 24-bit image that keeps
 * alpha in its own plane. Each pixel's blue, green and red bytes go in that order into the image
 * scan line, and alpha goes into the alpha line. Converting back must give the same bits. An image
 * whose three colour bytes are set comes back with alpha 0xFF, and pixel buffers that are too
 * short or whose size is far too large raise EdtpError.
 */
#include "raster/convert.h"

#include <gtest/gtest.h>

#include "base/error.h"
#include "raster_test_util.h"

using namespace orlenza;
using namespace orlenza::test;

TEST(Convert, RoundTripMatchesPerPixelLayout) {
    ForSizesAndThreads([](int w, int h) {
        TBitmap32 b(w, h);
        FillRandom(b, 11 + w);
        int changes = 0;
        // The counter checks that the whole image-to-bitmap update fires OnChange once, not once
        // per pixel or row.
        b.OnChange = [&](TBitmap32&) { ++changes; };
        TImage24 img;
        Bitmap32ToImage(b, img);
        ASSERT_EQ(img.Width, w);
        ASSERT_EQ(img.Height, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                TColor32 c = b.Pixel(x, y);
                const uint8_t* p = img.ScanLine(y) + 3 * x;
                ASSERT_EQ(p[0], BlueComponent(c));
                ASSERT_EQ(p[1], GreenComponent(c));
                ASSERT_EQ(p[2], RedComponent(c));
                ASSERT_EQ(img.AlphaLine(y)[x], AlphaComponent(c));
            }
        TBitmap32 back;
        ImageToBitmap32(img, back);
        ASSERT_TRUE(SameBits(back, b));
        EXPECT_EQ(changes, 1); // one notification when the update ends
    });
}

TEST(Convert, ImageWithoutAlphaBecomesOpaqueAndBadBuffersAreRefused) {
    TImage24 img;
    img.Allocate(2, 1);
    img.Pixels = {1, 2, 3, 4, 5, 6};
    TBitmap32 b;
    ImageToBitmap32(img, b);
    // Bytes 1, 2, 3 are read as blue 1, green 2, red 3, which gives 0xFF030201 with alpha 0xFF.
    EXPECT_EQ(b.Pixel(0, 0), 0xFF030201u);
    EXPECT_EQ(b.Pixel(1, 0), 0xFF060504u);
    EXPECT_TRUE(img.HasAlphaChannel());
    // Five bytes cannot hold two 3-byte pixels, which need 6.
    img.Pixels.resize(5);
    EXPECT_THROW(ImageToBitmap32(img, b), EdtpError);
    // At 2^20 by 2^20 the image would have 2^40 pixels, far past the six-byte buffer, so the size
    // check must refuse it.
    img.Width = 1 << 20;
    img.Height = 1 << 20;
    EXPECT_THROW(ImageToBitmap32(img, b), EdtpError);
    TImage24 empty;
    ImageToBitmap32(empty, b); // height 0: nothing to do
    EXPECT_TRUE(b.Empty());
}
