// Rendering: device contexts, shape caches (sizes, resolutions, offsets),
// rotated and mirrored shapes, page painting, hit tests on cached pixels,
// band splitting, printing, thumbnails and export guards. Expected pixels are
// worked out by hand from the geometry.
#include "core/document.h"
#include "core/page.h"
#include "core/render.h"
#include "core/shape.h"
#include "raster/blend.h"

#include <gtest/gtest.h>

#include <cmath>

namespace orlenza {
namespace {

// ARGB colours with full alpha. Page colours are set as BGR TColor values (0x0000FF is red) and
// come out as kRed in rendered pixels.
constexpr TColor32 kRed = 0xFFFF0000u, kBlue = 0xFF0000FFu, kGreen = 0xFF00FF00u;

// Fills its canvas rectangle: the left half with Left, the right half with
// Right (device pixels from the shape's Transform).
class THalvesShape : public TdtpShape {
public:
    // Colours of the two halves. Tests change them to make a shape one colour or partly
    // transparent.
    TColor32 LeftColor = kRed, RightColor = kBlue;
    // Counts PaintDIB calls, so a test can tell a fresh paint from a reused cache.
    int Paints = 0;
    // The device context of the last paint, for checking what export and render pass down.
    TDeviceContext LastDevice;
    // Paints into whichever bitmap the renderer gives, the cache or the target. CanvasRect and
    // ShapeToPointX follow the shape's current transform, and mid is the pixel column of the
    // shape's horizontal middle.
    void PaintDIB(TBitmap32& b, const TDeviceContext& d) override {
        ++Paints;
        LastDevice = d;
        TRect r = CanvasRect();
        int mid = ShapeToPointX(DocWidth() / 2);
        b.FillRect(TRect(r.Left, r.Top, mid, r.Bottom), LeftColor);
        b.FillRect(TRect(mid, r.Top, r.Right, r.Bottom), RightColor);
    }
};

// The shape is handed to its parent before its bounds are set, so the bounds are set while it
// already has a parent.
THalvesShape* AddHalves(TdtpShape& parent, float l, float t, float w, float h) {
    auto s = std::make_unique<THalvesShape>();
    THalvesShape* p = s.get();
    parent.ShapeAdd(std::move(s));
    p->SetDocBounds(l, t, w, h);
    return p;
}

// Builds a context with one resolution for both output and cache. A false force value is used for
// a preview that may reuse any existing cache.
TDeviceContext Context(TDeviceType type, float dpm, bool force = true) {
    TDeviceContext d;
    d.DeviceType = type;
    d.ActualDpm = d.CacheDpm = dpm;
    d.ForceResolution = force;
    return d;
}

// ---------------------------------------------------------------- device contexts

TEST(RenderDevice, ContextTable) {
    // Screen at 3 px/mm, render at 8 px/mm, Lanczos quality, red page.
    TdtpDocument doc;
    doc.SetScreenDpm(3);
    doc.SetRenderDpm(8);
    doc.SetQuality(dtpsfLanczos);
    doc.CurrentPage()->SetPageColor(0x0000FF); // red, as BGR
    // Expected contexts. The screen context is drawn at 3 and cached at the render dpm 8, on the
    // opaque page colour. The printer context uses the given dpm for both, and its background is
    // the page colour with alpha 0. A screen image is drawn at 3 and cached at the asked dpm, but
    // never above the render dpm (100 becomes 8), and is not forced.
    struct Row {
        const char* use;
        TDeviceContext dc;
        TDeviceType type;
        TColor32 background;
        float actual, cache;
        bool force;
    } rows[] = {
        {"screen", doc.ScreenDeviceContext(), dtScreen, 0xFFFF0000u, 3, 8, true},
        {"printer", doc.PrinterDeviceContext(23.5f), dtPrinter, 0x00FF0000u, 23.5f, 23.5f, true},
        {"screen image", doc.ScreenImageDeviceContext(5.905512f), dtPrinter, 0x00FF0000u, 3, 5.905512f, false},
        {"screen image above render", doc.ScreenImageDeviceContext(100), dtPrinter, 0x00FF0000u, 3, 8, false},
    };
    for (auto& r : rows) {
        SCOPED_TRACE(r.use);
        EXPECT_EQ(r.dc.DeviceType, r.type);
        EXPECT_EQ(r.dc.Background, r.background);
        EXPECT_FLOAT_EQ(r.dc.ActualDpm, r.actual);
        EXPECT_FLOAT_EQ(r.dc.CacheDpm, r.cache);
        // Every context takes the document's quality and keeps its cache after rendering.
        EXPECT_EQ(r.dc.Quality, dtpsfLanczos);
        EXPECT_FALSE(r.dc.DropCacheAfterRender);
        EXPECT_EQ(r.dc.ForceResolution, r.force);
    }
    // Shape export: the given device type, white with alpha 0, the fit scale.
    THalvesShape s;
    s.SetDocBounds(0, 0, 40, 20);
    // Exports 40 x 20 mm into 80 x 60 pixels on a transparent device.
    auto b = s.ExportToBitmap(80, 60, 0, dtTransparent);
    ASSERT_TRUE(b);
    EXPECT_EQ(s.LastDevice.DeviceType, dtTransparent);
    EXPECT_EQ(s.LastDevice.Background, 0x00FFFFFFu);
    EXPECT_FLOAT_EQ(s.LastDevice.ActualDpm, 2); // min(60 / 20, 80 / 40)
    EXPECT_FLOAT_EQ(s.LastDevice.CacheDpm, 2);
    // Export uses linear quality and does not force its resolution.
    EXPECT_EQ(s.LastDevice.Quality, dtpsfLinear);
    EXPECT_FALSE(s.LastDevice.ForceResolution);
}

// ---------------------------------------------------------------- caches

TEST(RenderCache, UncachedShapeIsPaintedStraightAndCachedOneAtAngle) {
    THalvesShape s;
    s.SetDocBounds(1, 1, 4, 2);
    TBitmap32 b(8, 4);
    // With angle 0 and no MustCache, the shape paints straight into the target and keeps no cache.
    // At 1 px/mm, 4 x 2 mm at (1,1) covers columns 1 to 4 and rows 1 to 2: red in columns 1 and 2,
    // blue in 3 and 4.
    s.Render(b, TFloatRect(0, 0, 8, 4), false, Context(dtScreen, 1));
    EXPECT_EQ(s.CacheDIB(), nullptr);
    // Straight painting: exact pixels at 1 px/mm.
    EXPECT_EQ(b.Pixel(1, 1), kRed);
    EXPECT_EQ(b.Pixel(2, 2), kRed);
    EXPECT_EQ(b.Pixel(3, 1), kBlue);
    EXPECT_EQ(b.Pixel(4, 2), kBlue);
    EXPECT_EQ(b.Pixel(0, 1), 0u);
    EXPECT_EQ(b.Pixel(5, 1), 0u);
    EXPECT_EQ(b.Pixel(1, 3), 0u);
    // Even a 1-degree turn makes Render build a cache at the context's dpm.
    s.SetDocAngle(1);
    s.Render(b, TFloatRect(0, 0, 8, 4), false, Context(dtScreen, 1));
    ASSERT_NE(s.CacheDIB(), nullptr);
    EXPECT_FLOAT_EQ(s.CacheDpm(), 1);
}

TEST(RenderCache, SizesAndOrigin) {
    // The cache size rounds up. 40 mm at 11.811024 px/mm is 472.4, giving 473 pixels, and 30 mm
    // gives 355. A preview uses a quarter of the dpm: 118.1 gives 119 and 88.6 gives 89. Curbs add
    // their millimetres on each side: 44 * 10 = 440 and 36 * 10 = 360. The name byltekst raises
    // the factor to 20: 4 * 236.22 = 944.9 gives 945, and 3 * 236.22 gives 709.
    struct Row {
        const char* what;
        float w, h, cl, ct, cr, cb, dpm;
        bool preview;
        const char* name;
        int cw, ch;
        float cacheDpm;
    } rows[] = {
        {"40 x 30 at 300 dpi", 40, 30, 0, 0, 0, 0, 11.811024f, false, "", 473, 355, 11.811024f},
        {"preview at a quarter", 40, 30, 0, 0, 0, 0, 11.811024f, true, "", 119, 89, 11.811024f / 4},
        {"curbs", 40, 30, 1, 2, 3, 4, 10, false, "", 440, 360, 10},
        {"named byltekst: factor 20", 4, 3, 0, 0, 0, 0, 11.811024f, false, "byltekst", 945, 709,
         11.811024f * 20},
    };
    for (auto& r : rows) {
        SCOPED_TRACE(r.what);
        THalvesShape s;
        s.SetDocBounds(0, 0, r.w, r.h);
        s.SetMustCache(true);
        s.SetCurbSizes(r.cl, r.ct, r.cr, r.cb);
        s.SetName(r.name);
        s.SetPreview(r.preview);
        TBitmap32 b(10, 10);
        s.Render(b, TFloatRect(0, 0, r.w, r.h), true, Context(dtScreen, r.dpm));
        ASSERT_NE(s.CacheDIB(), nullptr);
        EXPECT_EQ(s.CacheDIB()->Width(), r.cw);
        EXPECT_EQ(s.CacheDIB()->Height(), r.ch);
        EXPECT_FLOAT_EQ(s.CacheDpm(), r.cacheDpm);
        // The shape's origin is cache pixel (ceil(CurbLeft * dpm), ceil(CurbTop * dpm)).
        TFloatPoint o = s.ShapeToCache({0, 0});
        EXPECT_FLOAT_EQ(o.X, std::ceil(r.cl * s.CacheDpm()));
        EXPECT_FLOAT_EQ(o.Y, std::ceil(r.ct * s.CacheDpm()));
        // The pixel check runs only on full-resolution caches.
        if (!r.preview) {
            // The left half is painted from the origin column on, not before.
            int ox = int(o.X), oy = int(o.Y);
            EXPECT_EQ(s.CacheDIB()->Pixel(ox, oy), kRed);
            if (ox > 0) {
                // The column left of the origin lies in the left curb and stays fully transparent.
                EXPECT_EQ(AlphaComponent(s.CacheDIB()->Pixel(ox - 1, oy)), 0);
            }
        }
    }
}

TEST(RenderCache, PixelBudgetLowersTheFactor) {
    THalvesShape s;
    s.SetDocBounds(0, 0, 1000, 1000);
    s.SetMustCache(true);
    TBitmap32 b(4, 4);
    // 1000 mm at 10 px/mm would need 10^8 pixels. The cache dpm is lowered until the count fits
    // kCachePixelBudget, landing within the top tenth of it, while CacheBaseDpm keeps the 10 that
    // was asked for.
    s.Render(b, TFloatRect(0, 0, 1000, 1000), true, Context(dtScreen, 10)); // 10000 x 10000 wanted
    ASSERT_NE(s.CacheDIB(), nullptr);
    int64_t px = s.CacheDIB()->PixelCount();
    EXPECT_LE(px, kCachePixelBudget);
    EXPECT_GT(px, kCachePixelBudget * 9 / 10);
    EXPECT_LT(s.CacheDpm(), 10);
    EXPECT_FLOAT_EQ(s.CacheBaseDpm(), 10);
}

TEST(RenderCache, CacheRebuiltForAnotherBaseResolution) {
    THalvesShape s;
    s.SetDocBounds(0, 0, 10, 10);
    // The angle alone makes Render cache the shape, without MustCache.
    s.SetDocAngle(30);
    TBitmap32 b(10, 10);
    TFloatRect r(0, 0, 10, 10);
    s.Render(b, r, true, Context(dtScreen, 4));
    EXPECT_EQ(s.Paints, 1);
    s.Render(b, r, true, Context(dtScreen, 4)); // repaint: only resampled
    EXPECT_EQ(s.Paints, 1);
    s.Render(b, r, true, Context(dtPrinter, 8)); // print at its own resolution
    EXPECT_EQ(s.Paints, 2);
    EXPECT_FLOAT_EQ(s.CacheDpm(), 8);
    s.Render(b, r, true, Context(dtPrinter, 2, false)); // a preview reuses any cache
    EXPECT_EQ(s.Paints, 2);
    s.Render(b, r, true, Context(dtScreen, 4)); // the print cache never reaches the screen
    EXPECT_EQ(s.Paints, 3);
    EXPECT_FLOAT_EQ(s.CacheDpm(), 4);
    s.SetDocLeft(3); // a move keeps the cache
    s.Render(b, r, false, Context(dtScreen, 4));
    EXPECT_EQ(s.Paints, 3);
    s.SetDocWidth(12); // a resize does not
    s.Render(b, r, false, Context(dtScreen, 4));
    EXPECT_EQ(s.Paints, 4);
}

TEST(RenderCache, KeepCacheTagUsesInjectedBitmapOnce) {
    THalvesShape s;
    s.SetDocBounds(0, 0, 4, 4);
    s.SetMustCache(true);
    // kTagKeepCache makes Render use a cache filled from outside, once. Nothing is painted, the
    // tag is reset to 0, the cache takes the context's 1 px/mm, and the green cache shows in the
    // target.
    s.SetTag(kTagKeepCache);
    // With MustCache set, the cache bitmap already exists before any render, so the test can size
    // and fill it.
    ASSERT_NE(s.CacheDIB(), nullptr);
    s.CacheDIB()->SetSize(4, 4);
    s.CacheDIB()->Clear(kGreen);
    TBitmap32 b(4, 4);
    s.Render(b, TFloatRect(0, 0, 4, 4), true, Context(dtScreen, 1));
    EXPECT_EQ(s.Paints, 0);
    EXPECT_EQ(s.Tag(), 0);
    EXPECT_FLOAT_EQ(s.CacheDpm(), 1);
    EXPECT_EQ(b.Pixel(1, 1), kGreen);
}

// A cached shape mapped 1:1 lands on exactly its own pixels (no half-pixel shift).
TEST(RenderCache, CachedShapeAtOneToOneKeepsItsPixels) {
    THalvesShape s;
    // At 1 px/mm, 6 x 3 mm at (2,1) covers columns 2 to 7 and rows 1 to 3: red in 2 to 4, blue in
    // 5 to 7.
    s.SetDocBounds(2, 1, 6, 3);
    s.SetMustCache(true);
    TBitmap32 b(10, 5);
    s.Render(b, TFloatRect(0, 0, 10, 5), false, Context(dtScreen, 1));
    ASSERT_NE(s.CacheDIB(), nullptr);
    // Interior pixels (away from the halves' border and the edges) are exact.
    EXPECT_EQ(b.Pixel(3, 2), kRed);
    EXPECT_EQ(b.Pixel(6, 2), kBlue);
    EXPECT_EQ(b.Pixel(0, 2), 0u);
    EXPECT_EQ(b.Pixel(9, 2), 0u);
    EXPECT_EQ(b.Pixel(4, 4), 0u);
}

TEST(RenderCache, RotatedAndMirroredShapes) {
    // 10 x 10 mm at 4 px/mm: red left half, blue right half.
    struct Row {
        const char* what;
        float angle;
        bool mirrored, flipped;
        TPoint redAt, blueAt;
    } rows[] = {
        {"upright", 0, false, false, {8, 20}, {32, 20}},
        // Positive angles turn counter-clockwise: the left half goes down.
        {"90 degrees", 90, false, false, {20, 32}, {20, 8}},
        {"180 degrees", 180, false, false, {32, 20}, {8, 20}},
        {"270 degrees", 270, false, false, {20, 8}, {20, 32}},
        {"mirrored", 0, true, false, {32, 20}, {8, 20}},
        {"flipped", 0, false, true, {8, 20}, {32, 20}},
    };
    for (auto& r : rows) {
        SCOPED_TRACE(r.what);
        THalvesShape s;
        s.SetDocBounds(0, 0, 10, 10);
        s.SetMirrored(r.mirrored);
        s.SetFlipped(r.flipped);
        s.DocRotate(r.angle);
        TBitmap32 b(40, 40);
        s.Render(b, TFloatRect(0, 0, 10, 10), false, Context(dtScreen, 4));
        // Only the upright shape, neither mirrored nor flipped, paints straight. Every other row
        // goes through a cache.
        EXPECT_EQ(s.CacheDIB() != nullptr, r.angle != 0 || r.mirrored || r.flipped);
        EXPECT_EQ(b.Pixel(r.redAt.X, r.redAt.Y), kRed);
        // A flip swaps top and bottom, so it leaves the left and right halves where they were.
        EXPECT_EQ(b.Pixel(r.blueAt.X, r.blueAt.Y), kBlue);
    }
}

TEST(RenderCache, RotationLeavesBoundingBoxCornersAndMasterAlphaBlends) {
    THalvesShape s;
    s.SetDocBounds(0, 0, 10, 10);
    s.LeftColor = s.RightColor = kRed;
    // Turned 45 degrees, the 10 mm square becomes a diamond 14.14 mm across, which is about 56.6
    // pixels at 4 px/mm.
    s.DocRotate(45);
    TBitmap32 b(60, 60);
    b.Clear(kGreen);
    // ParentRect gives the turned shape's axis-aligned box in parent millimetres. The view starts
    // at the box's top-left, so the box's corners land on the bitmap's corners.
    TFloatRect box = s.ParentRect(false);
    TFloatRect view(box.Left, box.Top, box.Left + 15, box.Top + 15); // 4 px/mm
    s.Render(b, view, false, Context(dtScreen, 4));
    EXPECT_EQ(b.Pixel(0, 0), kGreen);   // corner of the bounding box: outside the shape
    EXPECT_EQ(b.Pixel(28, 28), kRed);   // centre of the diamond
    EXPECT_EQ(b.Pixel(56, 0), kGreen);
    // Master alpha 128 over opaque green: the blend rule per channel.
    THalvesShape t;
    t.SetDocBounds(0, 0, 10, 10);
    t.LeftColor = t.RightColor = kRed;
    t.SetMasterAlpha(128);
    TBitmap32 c(40, 40);
    c.Clear(kGreen);
    t.Render(c, TFloatRect(0, 0, 10, 10), false, Context(dtScreen, 4));
    // The expected pixel comes from BlendPixelM of red over green at 128, so the test follows that
    // function's rounding.
    EXPECT_EQ(c.Pixel(20, 20), BlendPixelM(kRed, kGreen, 128));
}

// ---------------------------------------------------------------- page painting

struct PageFixture {
    TdtpDocument doc;
    TdtpPage* page;
    // A 20 x 10 mm red page at the origin. RenderPage draws it at 1 px/mm into a 20 x 10 bitmap,
    // so one pixel is one millimetre.
    PageFixture() {
        doc.SetDefaultPageWidth(20);
        doc.SetDefaultPageHeight(10);
        page = doc.CurrentPage();
        page->SetPageColor(0x0000FF); // red
        page->AdjustLeftTop(0, 0);
    }
    TBitmap32 RenderPage(TDeviceType type) {
        TBitmap32 b(20, 10);
        page->Render(b, TFloatRect(0, 0, 20, 10), true, Context(type, 1));
        return b;
    }
};

TEST(RenderPage, FillsPageColourExceptOnTransparentDevices) {
    PageFixture f;
    auto p = f.RenderPage(dtPrinter);
    EXPECT_EQ(p.Pixel(0, 0), kRed);
    EXPECT_EQ(p.Pixel(19, 9), kRed);
    auto t = f.RenderPage(dtTransparent);
    // On a transparent device the page colour is not filled, and the pixels stay 0.
    EXPECT_EQ(t.Pixel(0, 0), 0u);
    EXPECT_EQ(t.Pixel(19, 9), 0u);
    // The pattern is for the screen only; printing still fills the page colour.
    f.doc.SetHelperMethod(hmPattern);
    auto s = f.RenderPage(dtScreen);
    // The screen pattern is a checkerboard of 8-pixel squares, 0xFFB0B0B0 and white, starting with
    // 0xFFB0B0B0 at the top-left.
    EXPECT_EQ(s.Pixel(0, 0), 0xFFB0B0B0u);
    EXPECT_EQ(s.Pixel(7, 7), 0xFFB0B0B0u);
    EXPECT_EQ(s.Pixel(8, 0), 0xFFFFFFFFu);
    EXPECT_EQ(s.Pixel(0, 8), 0xFFFFFFFFu);
    EXPECT_EQ(s.Pixel(8, 8), 0xFFB0B0B0u);
    EXPECT_EQ(s.Pixel(16, 7), 0xFFB0B0B0u);
    EXPECT_EQ(s.Pixel(16, 9), 0xFFFFFFFFu);
    EXPECT_EQ(f.RenderPage(dtPrinter).Pixel(8, 0), kRed);
}

TEST(RenderPage, GridLinesAndDotsOnTheScreen) {
    PageFixture f;
    // A 5 mm grid in green. Lines stop one pixel short of each page edge.
    f.page->SetGridSize(5);
    f.page->SetGridColor(0x00FF00); // green
    f.doc.SetHelperMethod(hmGrid);
    auto g = f.RenderPage(dtScreen);
    // Vertical lines at x = 5, 10, 15 from y = 1 to 8; a horizontal one at y = 5 from x = 1 to 18.
    EXPECT_EQ(g.Pixel(5, 0), kRed);
    EXPECT_EQ(g.Pixel(5, 1), kGreen);
    EXPECT_EQ(g.Pixel(15, 8), kGreen);
    EXPECT_EQ(g.Pixel(15, 9), kRed);
    EXPECT_EQ(g.Pixel(0, 5), kRed);
    EXPECT_EQ(g.Pixel(1, 5), kGreen);
    EXPECT_EQ(g.Pixel(18, 5), kGreen);
    EXPECT_EQ(g.Pixel(19, 5), kRed);
    // (7,3) lies between the lines, so it shows the page colour.
    EXPECT_EQ(g.Pixel(7, 3), kRed);
    EXPECT_EQ(f.RenderPage(dtPrinter).Pixel(5, 1), kRed); // never printed
    // Dots mark only the crossings at multiples of 5 mm, so (5,4) and (5,1), which lay on a line
    // before, now show the page.
    f.doc.SetHelperMethod(hmDots);
    auto d = f.RenderPage(dtScreen);
    EXPECT_EQ(d.Pixel(5, 5), kGreen);
    EXPECT_EQ(d.Pixel(10, 5), kGreen);
    EXPECT_EQ(d.Pixel(15, 5), kGreen);
    EXPECT_EQ(d.Pixel(5, 4), kRed);
    EXPECT_EQ(d.Pixel(5, 1), kRed);
}

TEST(RenderPage, ShapesOverThePageAndBackgroundEvent) {
    PageFixture f;
    // A shape 4 x 3 at (2,2) with a green left half. The background handler gets the whole page
    // rectangle in pixels and draws before the shapes. Its blue at (0,0) stays, but the shape
    // covers its blue at (2,2). (4,4) is in the shape's blue right half and (6,4) is page.
    AddHalves(*f.page, 2, 2, 4, 3)->LeftColor = kGreen;
    TRect seen;
    f.doc.OnPaintBackground = [&](TBitmap32& b, const TDeviceContext&, const TRect& r) {
        seen = r;
        b.SetPixel(0, 0, kBlue); // drawn under the shapes
        b.SetPixel(2, 2, kBlue);
    };
    auto b = f.RenderPage(dtPrinter);
    EXPECT_EQ(seen, TRect(0, 0, 20, 10));
    EXPECT_EQ(b.Pixel(0, 0), kBlue);
    EXPECT_EQ(b.Pixel(2, 2), kGreen);
    EXPECT_EQ(b.Pixel(4, 4), kBlue);
    EXPECT_EQ(b.Pixel(6, 4), kRed);
    // The page remembers the device it last rendered with.
    EXPECT_EQ(f.page->LastDevice().DeviceType, dtPrinter);
}

TEST(RenderPage, ScreenPaintThroughClipBuffer) {
    PageFixture f;
    // At 2 px/mm the page spans client pixels 0 to 39 and 0 to 19. Asking for -4 to 44 gives a 48
    // x 28 buffer shifted by 4, so the page fills buffer 4 to 43 and 4 to 23, and the rest is the
    // control colour.
    f.doc.SetScreenDpm(2);
    f.page->AdjustLeftTop(0, 0);
    f.doc.SetControlColor(0xFF404040u);
    TBitmap32 buf;
    // Client pixels (-4, -4) .. (44, 24) are document (-2, -2) .. (22, 12).
    f.doc.PaintScreen(buf, TRect(-4, -4, 44, 24));
    ASSERT_EQ(buf.Width(), 48);
    ASSERT_EQ(buf.Height(), 28);
    EXPECT_EQ(buf.Pixel(3, 10), 0xFF404040u);
    EXPECT_EQ(buf.Pixel(4, 4), kRed);
    EXPECT_EQ(buf.Pixel(43, 23), kRed);
    EXPECT_EQ(buf.Pixel(44, 10), 0xFF404040u);
    // With a foreground handler the outside of the page is darkened first.
    TRect seen;
    // With a foreground handler set, PaintScreen darkens the area outside the page. It then calls
    // the handler on a screen context with the page's buffer rectangle (4,4,44,24).
    f.doc.OnPaintForeground = [&](TBitmap32&, const TDeviceContext& d, const TRect& r) {
        seen = r;
        EXPECT_EQ(d.DeviceType, dtScreen);
    };
    f.doc.PaintScreen(buf, TRect(-4, -4, 44, 24));
    EXPECT_EQ(seen, TRect(4, 4, 44, 24));
    // Outside the page, 0xDF494949 is blended over the control colour.
    EXPECT_EQ(buf.Pixel(0, 0), BlendPixel(0xDF494949u, 0xFF404040u));
    EXPECT_EQ(buf.Pixel(20, 10), kRed);
    // No page: only the control colour.
    f.doc.SetCurrentPageIndex(-1);
    TBitmap32 empty;
    f.doc.PaintScreen(empty, TRect(0, 0, 5, 3));
    EXPECT_EQ(empty.Width(), 5);
    EXPECT_EQ(empty.Pixel(2, 2), 0xFF404040u);
}

// ---------------------------------------------------------------- hit testing

TEST(RenderHit, SmartHitOffsets) {
    // At sensitivity 1 there are 21 offsets. The centre comes first. Then, for r from 4 down to 1,
    // the four axis points, from +x to -y. Last come four diagonals at 3, so 1 + 16 + 4 = 21.
    auto o = BuildSmartHitOffsets(1.0f);
    ASSERT_EQ(o.size(), 21u);
    EXPECT_EQ(o[0], TPoint(0, 0));
    EXPECT_EQ(o[1], TPoint(4, 0));
    EXPECT_EQ(o[4], TPoint(0, -4));
    EXPECT_EQ(o[16], TPoint(0, -1));
    EXPECT_EQ(o[17], TPoint(3, 3));
    EXPECT_EQ(o[20], TPoint(-3, -3));
    // The radius is raised to 2, giving 1 + 8 + 4 = 13 offsets.
    auto small = BuildSmartHitOffsets(0.25f); // r raised to 2
    ASSERT_EQ(small.size(), 13u);
    EXPECT_EQ(small[1], TPoint(2, 0));
    EXPECT_EQ(small[9], TPoint(1, 1)); // e = round(1.42)
    TdtpDocument doc;
    EXPECT_EQ(doc.SmartHitOffsets().size(), 21u);
    // Sensitivity 2 gives radius 8, so 1 + 32 + 4 = 37 offsets.
    doc.SetHitSensitivity(2);
    EXPECT_EQ(doc.SmartHitOffsets().size(), 37u);
}

TEST(RenderHit, TransparentAndOpaqueCachePixels) {
    TdtpDocument doc;
    doc.SetScreenDpm(1);
    doc.SetRenderDpm(1);
    doc.SetViewStyle(vsNormal);
    doc.CurrentPage()->AdjustLeftTop(0, 0);
    // 40 x 10 mm: left half alpha 51 (just above 255 * 50 div 255), right half alpha 50.
    THalvesShape* s = AddHalves(*doc.CurrentPage(), 0, 0, 40, 10);
    s->LeftColor = SetAlpha(kRed, 51);
    s->RightColor = SetAlpha(kRed, 50);
    s->SetMustCache(true);
    TBitmap32 buf;
    // Painting the screen builds the shape's cache at 1 px/mm, which the hit tests then read.
    doc.PaintScreen(buf, TRect(0, 0, 60, 20));
    ASSERT_NE(s->CacheDIB(), nullptr);
    // (5,5) is in the left half, where alpha 51 is above the threshold of 50.
    EXPECT_EQ(s->GetHitTestInfoAt({5, 5}), htShape);
    EXPECT_EQ(s->GetHitTestInfoAt({30, 5}), htNone);  // clicks pass through
    EXPECT_EQ(s->GetHitTestInfoAt({23, 5}), htShape); // 4 pixels reach the left half
    EXPECT_EQ(s->GetHitTestInfoAt({24, 5}), htNone);
    // (45,5) lies past the shape's 40 mm width.
    EXPECT_EQ(s->GetHitTestInfoAt({45, 5}), htNone);  // outside the shape
    // Master alpha lowers the threshold: 128 * 50 div 255 = 25.
    s->SetMasterAlpha(128);
    doc.PaintScreen(buf, TRect(0, 0, 60, 20));
    EXPECT_EQ(s->GetHitTestInfoAt({30, 5}), htShape);
    TdtpShape* hit = nullptr;
    // The double-click hit test also returns the shape it found.
    EXPECT_EQ(doc.CurrentPage()->GetHitTestInfoDblClickAt({30, 5}, hit), htShape);
    EXPECT_EQ(hit, s);
}

TEST(RenderHit, RegionWithoutCacheUsesOffsetsInsideTheCurbs) {
    TdtpDocument doc;
    doc.SetScreenDpm(1);
    doc.SetViewStyle(vsNormal);
    doc.CurrentPage()->AdjustLeftTop(0, 0);
    THalvesShape* s = AddHalves(*doc.CurrentPage(), 10, 10, 20, 20);
    // With no cache, a click counts only inside the curbed bounds, 2 to 38 mm. Even then the
    // centre or an offset must land on the shape's own 10 to 30 mm. From the pixel centre 5.5, the
    // farthest offset reaches only 9.5.
    s->SetCurbSize(8);
    EXPECT_EQ(s->CacheDIB(), nullptr);
    EXPECT_EQ(s->GetHitTestInfoAt({15, 15}), htShape);
    EXPECT_EQ(s->GetHitTestInfoAt({6, 15}), htShape); // centre 6.5: 4 pixels reach 10.5
    EXPECT_EQ(s->GetHitTestInfoAt({5, 15}), htNone);
    EXPECT_EQ(s->GetHitTestInfoAt({1, 15}), htNone); // outside the curbed bounds
}

// ---------------------------------------------------------------- bands

TEST(RenderBands, SplitTable) {
    // Collects the bands ForEachPrintBand hands out, in order.
    auto split = [](TRect src, TRect dst, int64_t limit) {
        std::vector<TPrintBand> v;
        ForEachPrintBand(src, dst, limit, [&](const TPrintBand& b) { v.push_back(b); });
        return v;
    };
    // A4 at 300 dpi: 2480 x 3508 = 8.7 million pixels, one band.
    auto a = split(TRect(0, 0, 2480, 3508), TRect(0, 0, 2480, 3508), kPrintBandLimit);
    ASSERT_EQ(a.size(), 1u);
    // At 600 dpi: 4961 x 7016, cut across the height, then each half down the width.
    auto b = split(TRect(0, 0, 4961, 7016), TRect(10, 20, 2490, 3528), kPrintBandLimit);
    ASSERT_EQ(b.size(), 4u);
    EXPECT_EQ(b[0].Source, TRect(0, 0, 2480, 3508));
    EXPECT_EQ(b[1].Source, TRect(2480, 0, 4961, 3508));
    EXPECT_EQ(b[2].Source, TRect(0, 3508, 2480, 7016));
    EXPECT_EQ(b[3].Source, TRect(2480, 3508, 4961, 7016));
    EXPECT_EQ(b[0].Target, TRect(10, 20, 1250, 1774));
    EXPECT_EQ(b[3].Target, TRect(1250, 1774, 2490, 3528));
    EXPECT_DOUBLE_EQ(b[0].ProgressEnd, 0.25);
    EXPECT_DOUBLE_EQ(b[2].ProgressStart, 0.5);
    EXPECT_DOUBLE_EQ(b[3].ProgressEnd, 1);
    // The split always ends: a limit below one pixel stops at single pixels.
    for (int64_t limit : {int64_t(0), int64_t(-5), int64_t(1)}) {
        auto c = split(TRect(0, 0, 3, 2), TRect(0, 0, 1, 1), limit);
        // 3 x 2 pixels cut down to single pixels gives 6 bands.
        ASSERT_EQ(c.size(), 6u);
        for (auto& band : c) EXPECT_EQ(band.Source.Width() * band.Source.Height(), 1);
    }
    // A source with zero width gives no band.
    EXPECT_TRUE(split(TRect(0, 0, 0, 5), TRect(0, 0, 5, 5), 10).empty());
}

// Records every band placed.
class TRecordingPrinter : public IPrinterTarget {
public:
    // A 100 x 141 pixel sheet. pages starts at 1 so that, with NewPage called between pages, it
    // equals the number of pages printed.
    TPoint size{100, 141};
    std::vector<TRect> bands;
    int pages = 1, docs = 0, ends = 0;
    void DrawBand(TBitmap32&, const TRect& target) override { bands.push_back(target); }
    void BeginDoc() override { ++docs; }
    void NewPage() override { ++pages; }
    void EndDoc() override { ++ends; }
    TPoint PhysicalSize() const override { return size; }
};

TEST(RenderPrint, RotationAndReflectionsPlaceThePage) {
    // A 20 x 10 mm page with its left 10 mm red and right 10 mm blue.
    TdtpDocument doc;
    doc.SetDefaultPageWidth(20);
    doc.SetDefaultPageHeight(10);
    TdtpPage* page = doc.CurrentPage();
    AddHalves(*page, 0, 0, 20, 10);
    struct Row {
        const char* what;
        int rotation;
        bool mirrored, flipped;
        TPoint redAt, blueAt;
    } rows[] = {
        {"upright", 0, false, false, {5, 5}, {15, 5}},
        {"mirrored", 0, true, false, {15, 5}, {5, 5}},
        // Turned a quarter counter-clockwise onto a 10 x 20 sheet: the left goes down.
        {"90", 1, false, false, {5, 15}, {5, 5}},
        {"270", 3, false, false, {5, 5}, {5, 15}},
        {"90 mirrored", 1, true, false, {5, 15}, {5, 5}},
        {"90 flipped", 1, false, true, {5, 5}, {5, 15}},
        {"180", 2, false, false, {15, 5}, {5, 5}},
    };
    for (auto& r : rows) {
        SCOPED_TRACE(r.what);
        // Odd rotation counts are quarter turns, which swap the sheet's width and height.
        bool turned = r.rotation & 1;
        TBitmap32 sheet(turned ? 10 : 20, turned ? 20 : 10);
        TBitmapPrinterTarget target(sheet);
        page->Print(target, sheet.BoundsRect(), 0, r.rotation, r.mirrored, r.flipped);
        EXPECT_EQ(sheet.Pixel(r.redAt.X, r.redAt.Y), kRed);
        EXPECT_EQ(sheet.Pixel(r.blueAt.X, r.blueAt.Y), kBlue);
    }
}

TEST(RenderPrint, JobTurnsLandscapePagesAndDoesNotRecordUndo) {
    TdtpDocument doc;
    doc.SetDefaultPageWidth(297);
    doc.SetDefaultPageHeight(210);
    doc.SetPageCount(2);
    doc.SetOptimizedPrinting(false);
    // A landscape 297 x 210 page with its own 90-degree angle, printed on a portrait 100 x 141
    // sheet.
    doc.CurrentPage()->SetDocAngle(90);
    doc.UndoClear();
    doc.SetModified(false);
    TRecordingPrinter printer;
    std::vector<float> progress;
    doc.OnProgress = [&](TdtpProgressType t, int, int, float p) {
        if (t == ptPrint) progress.push_back(p);
    };
    doc.Print(printer);
    EXPECT_EQ(printer.docs, 1);
    EXPECT_EQ(printer.pages, 2);
    EXPECT_EQ(printer.ends, 1);
    ASSERT_FALSE(printer.bands.empty());
    TRect all = printer.bands[0];
    for (auto& b : printer.bands) all = UnionRect(all, b);
    // Turned: the 297 mm side runs down the 141-pixel sheet height.
    EXPECT_EQ(all, TRect(0, 0, 100, 141));
    // After the job the bands cover the whole sheet and the page's angle reads 0. No undo entry or
    // modified flag is left, printing has ended, and the last progress value is 1.
    EXPECT_FLOAT_EQ(doc.CurrentPage()->DocAngle(), 0);
    EXPECT_EQ(doc.UndoCount(), 0);
    EXPECT_FALSE(doc.Modified());
    EXPECT_FALSE(doc.IsPrinting());
    ASSERT_FALSE(progress.empty());
    EXPECT_FLOAT_EQ(progress.back(), 1);
    // With OptimizedPrinting, blank pages send no bands.
    doc.SetOptimizedPrinting(true);
    printer.bands.clear();
    doc.Print(printer);
    EXPECT_TRUE(printer.bands.empty());
}

TEST(RenderPrint, PrintToFileProgressCoversTheTarget) {
    TdtpDocument doc;
    doc.SetDefaultPageWidth(100);
    doc.SetDefaultPageHeight(100);
    std::vector<int> counts;
    // ptCreate progress counts pixels done out of 2000 * 2000 and ends at that total.
    doc.OnProgress = [&](TdtpProgressType t, int c, int total, float) {
        if (t == ptCreate) {
            counts.push_back(c);
            EXPECT_EQ(total, 2000 * 2000);
        }
    };
    TRecordingPrinter sink;
    // 2000 x 2000 pixels = 4 million: cut into 8 bands under 988000 pixels.
    doc.CurrentPage()->PrintToFile(sink, TRect(0, 0, 2000, 2000), 20, 0, false, false);
    EXPECT_EQ(sink.bands.size(), 8u);
    ASSERT_EQ(counts.size(), 8u);
    EXPECT_EQ(counts.back(), 2000 * 2000);
}

// ---------------------------------------------------------------- thumbnails and export

TEST(RenderThumbnail, TwentyFourBitThumbnailOutsideAPrintJob) {
    TdtpDocument doc;
    TdtpPage* page = doc.CurrentPage();
    page->SetPageColor(0x0000FF);
    // A 40-pixel-wide thumbnail keeps the page's aspect: 297 / 210 * 40 = 56.6, giving 57 rows. A
    // width of 0 or less gives null.
    auto t = page->GetThumbNail24Bit(40, 999);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->Width(), 40);
    EXPECT_EQ(t->Height(), 57); // round(297 / 210 * 40)
    EXPECT_EQ(t->Pixel(20, 28), kRed);
    EXPECT_EQ(page->GetThumbNail24Bit(0, 10), nullptr);
    // Optimized printing skips only bands that are blank paper.
    page->SetPageColor(0xFFFFFF);
    AddHalves(*page, 0, 0, 10, 10);
    doc.SetOptimizedPrinting(true);
    auto w = page->GetThumbNail24Bit(40, 0);
    ASSERT_TRUE(w);
    // (0,0) lies in the shape's red left half, and (30,50) is white page, read back as opaque
    // white.
    EXPECT_EQ(w->Pixel(0, 0), kRed);
    EXPECT_EQ(w->Pixel(30, 50), 0xFFFFFFFFu);
    EXPECT_EQ(page->GetThumbNail24Bit(-3, 10), nullptr);
}

TEST(RenderThumbnail, PageThumbnailHasOutlineAndPage) {
    TdtpDocument doc;
    doc.SetControlColor(0xFF404040u);
    TdtpPage* page = doc.CurrentPage();
    page->SetPageColor(0x0000FF);
    int changed = 0;
    doc.OnPageChanged = [&](TdtpPage* p) { changed += p == page; };
    // Updating the thumbnail draws it at 80 x 60, clears its modified flag and fires OnPageChanged
    // once for this page.
    doc.UpdatePageThumbnail(page);
    EXPECT_EQ(changed, 1);
    EXPECT_FALSE(page->IsThumbnailModified());
    const TBitmap32& t = page->Thumbnail();
    ASSERT_EQ(t.Width(), 80);
    ASSERT_EQ(t.Height(), 60);
    // 210 x 297 in 80 x 60: 42 x 60 pixels, from x = 19.
    EXPECT_EQ(t.Pixel(5, 30), 0xFF404040u);
    // A one-pixel black outline borders the page, at columns 19 and 60 and at row 0.
    EXPECT_EQ(t.Pixel(19, 30), 0xFF000000u);
    EXPECT_EQ(t.Pixel(60, 30), 0xFF000000u);
    EXPECT_EQ(t.Pixel(40, 0), 0xFF000000u);
    EXPECT_EQ(t.Pixel(40, 30), kRed);
    EXPECT_EQ(t.Pixel(70, 30), 0xFF404040u);
}

TEST(RenderExport, GuardsAndSize) {
    THalvesShape s;
    s.SetDocBounds(0, 0, 20, 10);
    // Export refuses a zero or negative size, a negative border, and a size of 2^20 by 2^20.
    EXPECT_EQ(s.ExportToBitmap(0, 10, 0, dtPrinter), nullptr);
    EXPECT_EQ(s.ExportToBitmap(10, 0, 0, dtPrinter), nullptr);
    EXPECT_EQ(s.ExportToBitmap(-2, -2, 0, dtPrinter), nullptr);
    EXPECT_EQ(s.ExportToBitmap(20, 10, -1, dtPrinter), nullptr);
    EXPECT_EQ(s.ExportToBitmap(1 << 20, 1 << 20, 0, dtPrinter), nullptr);
    THalvesShape empty; // 0 x 0 mm: no finite scale
    EXPECT_EQ(empty.ExportToBitmap(20, 10, 0, dtPrinter), nullptr);
    // 20 x 10 mm into 20 x 10 pixels is 1 px/mm; a 2-pixel border on each side makes 24 x 14. The
    // left half covers columns 2 to 11 and the right half 12 to 21.
    auto b = s.ExportToBitmap(20, 10, 2, dtPrinter);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->Width(), 24);
    EXPECT_EQ(b->Height(), 14);
    EXPECT_EQ(b->Pixel(0, 0), 0x00FFFFFFu); // the curb border stays clear
    EXPECT_EQ(b->Pixel(4, 6), kRed);
    EXPECT_EQ(b->Pixel(18, 6), kBlue);
}

} // namespace
} // namespace orlenza
