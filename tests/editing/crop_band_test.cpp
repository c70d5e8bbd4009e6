// The crop band: margin, aspect-keeping resizes limited to the image plus
// the margin, moves held inside the margin, degenerate bands, the crop box,
// and the preview's washed-out outside.
#include "editing/crop_band.h"

#include "raster/bitmap32.h"

#include <gtest/gtest.h>

#include <cmath>

namespace orlenza {
namespace {

TEST(CropBand, Margin) {
    EXPECT_EQ(CropMargin(3000, 2000, 100, 100), 236); // 11.81 px/mm (the 300 ppi cap) x 20
    EXPECT_EQ(CropMargin(1000, 500, 100, 100), 100);  // 5 px/mm
    EXPECT_EQ(CropMargin(0, 500, 100, 100), 0);
    EXPECT_EQ(CropMargin(1000, 500, 0, 100), 0);
}

TEST(CropBand, Constraints) {
    struct Case {
        const char* name;
        TFloatRect O, P, expect;
    };
    // A 1000 x 500 image, margin 50; the band starts at 4:3.
    const Case cases[] = {
        {"move inside", {100, 100, 500, 400}, {120, 90, 520, 390}, {120, 90, 520, 390}},
        {"move beyond the left margin", {100, 100, 500, 400}, {-200, 100, 200, 400}, {-50, 100, 350, 400}},
        {"move beyond the bottom margin", {100, 100, 500, 400}, {100, 300, 500, 600}, {100, 250, 500, 550}},
        {"wider only: both grow", {100, 100, 500, 400}, {100, 100, 580, 400}, {100, 100, 580, 460}},
        {"narrower and shorter: the smaller factor", {100, 100, 500, 400}, {100, 100, 300, 350}, {100, 100, 300, 250}},
        {"left edge held at the right", {100, 100, 500, 400}, {0, 100, 500, 400}, {0, 100, 500, 475}},
        {"no larger than image plus margins", {0, 0, 400, 300}, {0, 0, 2000, 300}, {0, -50, 800, 550}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TFloatRect r = ConstrainCropBand(c.O, c.P, 50, 1000, 500);
        EXPECT_NEAR(r.Left, c.expect.Left, 1e-3);
        EXPECT_NEAR(r.Top, c.expect.Top, 1e-3);
        EXPECT_NEAR(r.Right, c.expect.Right, 1e-3);
        EXPECT_NEAR(r.Bottom, c.expect.Bottom, 1e-3);
    }
    // An old band of no width: no division by zero, the proposal is clamped.
    TFloatRect r = ConstrainCropBand({10, 10, 10, 60}, {10, 10, 40, 60}, 50, 1000, 500);
    EXPECT_TRUE(std::isfinite(r.Right));
    EXPECT_NEAR(r.Right - r.Left, 30, 1e-3);
    EXPECT_EQ(CropBoxOf({-80.4f, 10.6f, 1090, 520}, 50, 1000, 500), TRect(-50, 11, 1050, 520));
}

TEST(CropBand, PreviewWashesOutTheOutside) {
    TBitmap32 view;
    view.SetSize(10, 10);
    view.Clear(0xFF000000);
    PaintCropPreview(view, {2, 2, 6, 6}, 1, nullptr, nullptr);
    EXPECT_EQ(view.Pixel(3, 3), 0xFF000000u); // inside untouched
    TColor32 out = view.Pixel(8, 8);
    EXPECT_EQ(out >> 24, 0xFFu);
    EXPECT_NEAR(int(out & 0xFF), 127, 1); // half way to white
    // At half scale the band covers view pixels 1 .. 3.
    view.Clear(0xFF000000);
    PaintCropPreview(view, {2, 2, 6, 6}, 0.5, nullptr, nullptr);
    EXPECT_EQ(view.Pixel(2, 2), 0xFF000000u);
    EXPECT_NE(view.Pixel(4, 4), 0xFF000000u);
}

} // namespace
} // namespace orlenza
