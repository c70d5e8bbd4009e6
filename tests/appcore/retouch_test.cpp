// The retouch workshop's tools by their pixels on small pictures, the undo
// of strokes and colour previews, and taking a retouched picture back into a
// photo: one undo step, embedded in the project on save, the user's own file
// left untouched.
#include "core/retouch_session.h"

#include "core/document.h"
#include "core/page.h"
#include "images/image_codecs.h"
#include "images/resource.h"
#include "project/engine_setup.h"
#include "project/project_file.h"
#include "shapes/bitmap_shape.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <cstring>
#include <iterator>

namespace orlenza {
namespace {

constexpr TColor32 kGrey = 0xFF808080u;

TBitmap32 Solid(int w, int h, TColor32 c) {
    TBitmap32 b(w, h);
    b.Clear(c);
    return b;
}

TDab Dab(TRetouchTool tool, int radius = 3) {
    TDab d;
    d.Tool = tool;
    d.Brush.Radius = radius;
    d.Brush.Feather = 0;
    d.Brush.Opacity = 100;
    return d;
}

int Channel(TColor32 c, int shift) { return int((c >> shift) & 0xFF); }

TEST(RetouchTools, EachBrushByItsPixels) {
    // A 15 x 15 grey picture with a reddish-grey stripe, one dab in the middle
    // (radius 3, no feather): the centre changes as the tool says, the
    // corner not at all.
    const TColor32 tint = 0xFFA07060u;
    struct Case {
        TRetouchTool tool;
        const char* name;
        bool (*centre)(TColor32 before, TColor32 after);
    } cases[] = {
        {rtErase, "erase", [](TColor32, TColor32 a) { return AlphaComponent(a) == 0; }},
        {rtDodge, "dodge", [](TColor32 b, TColor32 a) { return Channel(a, 8) > Channel(b, 8); }},
        {rtLighten, "lighten", [](TColor32 b, TColor32 a) { return Channel(a, 8) == Channel(b, 8) + 24; }},
        {rtBurn, "burn", [](TColor32 b, TColor32 a) { return Channel(a, 8) < Channel(b, 8); }},
        {rtDarken, "darken", [](TColor32 b, TColor32 a) { return Channel(a, 8) == Channel(b, 8) - 24; }},
        {rtSaturate, "saturate",
         [](TColor32 b, TColor32 a) { return Channel(a, 16) - Channel(a, 0) > Channel(b, 16) - Channel(b, 0); }},
        {rtDesaturate, "desaturate",
         [](TColor32 b, TColor32 a) { return Channel(a, 16) - Channel(a, 0) < Channel(b, 16) - Channel(b, 0); }},
        {rtPaint, "paint", [](TColor32, TColor32 a) { return a == 0xFF0000FFu; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TBitmap32 b = Solid(15, 15, tint);
        TDab d = Dab(c.tool);
        d.PaintColor = 0xFF0000FFu;
        const TRect changed = ApplyDab(b, d, 7.5, 7.5);
        EXPECT_TRUE(c.centre(tint, b.Pixel(7, 7)));
        EXPECT_EQ(b.Pixel(0, 0), tint);
        EXPECT_EQ(b.Pixel(7, 5), b.Pixel(7, 7)); // inside the hard core: full strength
        EXPECT_EQ(b.Pixel(7, 11), tint);         // beyond the radius
        EXPECT_EQ(changed, TRect(5, 5, 10, 10));
        // The alpha of what is not erased stays.
        if (c.tool != rtErase) {
            EXPECT_EQ(AlphaComponent(b.Pixel(7, 7)), 255);
        }
    }
}

TEST(RetouchTools, NeighbourhoodCloneRestoreAndBlend) {
    // Blur and sharpen across a vertical edge: blur meets in the middle,
    // sharpen pushes both sides apart.
    TBitmap32 edge = Solid(16, 9, 0xFF404040u);
    edge.FillRect(TRect(8, 0, 16, 9), 0xFFC0C0C0u);
    TBitmap32 blurred = edge, sharpened = edge;
    ApplyDab(blurred, Dab(rtBlur, 4), 8, 4.5);
    ApplyDab(sharpened, Dab(rtSharpen, 4), 8, 4.5);
    EXPECT_GT(Channel(blurred.Pixel(7, 4), 0), 0x40);
    EXPECT_LT(Channel(blurred.Pixel(8, 4), 0), 0xC0);
    EXPECT_LT(Channel(sharpened.Pixel(7, 4), 0), 0x40);
    EXPECT_GT(Channel(sharpened.Pixel(8, 4), 0), 0xC0);

    // Clone copies from the offset; restore brings back the original.
    TBitmap32 pic = Solid(20, 10, kGrey);
    pic.SetPixel(15, 5, 0xFF00FF00u);
    TDab clone = Dab(rtClone, 2);
    clone.CloneOffset = TPoint(10, 0);
    ApplyDab(pic, clone, 5.5, 5.5);
    EXPECT_EQ(pic.Pixel(5, 5), 0xFF00FF00u);
    const TBitmap32 original = Solid(20, 10, 0x80112233u);
    TDab restore = Dab(rtRestore, 2);
    restore.Source = &original;
    ApplyDab(pic, restore, 5.5, 5.5);
    EXPECT_EQ(pic.Pixel(5, 5), 0x80112233u);
    restore.Source = nullptr; // nothing to restore from: nothing happens
    EXPECT_TRUE(ApplyDab(pic, restore, 15.5, 5.5).IsEmpty());

    // Half opacity goes half way; the blend modes of the paint tool.
    TBitmap32 half = Solid(9, 9, 0xFF000000u);
    TDab paint = Dab(rtPaint);
    paint.PaintColor = 0xFFFFFFFFu;
    paint.Brush.Opacity = 50;
    ApplyDab(half, paint, 4.5, 4.5);
    EXPECT_EQ(Channel(half.Pixel(4, 4), 0), 128);
    struct Blend {
        TPaintBlend mode;
        int expected; // blue of 0x80 painted with 0x40
    } blends[] = {{pbNormal, 0x40}, {pbMultiply, 0x20}, {pbScreen, 0xA0}, {pbOverlay, 0x40}};
    for (const Blend& bl : blends) {
        TBitmap32 b = Solid(9, 9, 0xFF808080u);
        TDab d = Dab(rtPaint);
        d.PaintColor = 0xFF404040u;
        d.Blend = bl.mode;
        ApplyDab(b, d, 4.5, 4.5);
        EXPECT_NEAR(Channel(b.Pixel(4, 4), 0), bl.expected, 1) << int(bl.mode);
    }
}

TEST(RetouchTools, BrushWeightsAndStrokeSpacing) {
    TRetouchBrush soft;
    soft.Radius = 10;
    soft.Feather = 50;
    EXPECT_EQ(BrushWeight(soft, 0), 256);
    EXPECT_EQ(BrushWeight(soft, 5), 256);
    EXPECT_EQ(BrushWeight(soft, 7.5), 128);
    EXPECT_EQ(BrushWeight(soft, 10), 0);
    soft.Opacity = 0;
    EXPECT_EQ(BrushWeight(soft, 0), 0);
    // Dabs every quarter radius, evenly across segments.
    TRetouchBrush b;
    b.Radius = 8;
    double carry = 0;
    std::vector<TFloatPoint> p = StrokePoints({0, 0}, {5, 0}, b, carry);
    ASSERT_EQ(p.size(), 2u);
    EXPECT_FLOAT_EQ(p[1].X, 4);
    p = StrokePoints({5, 0}, {9, 0}, b, carry);
    ASSERT_EQ(p.size(), 2u);
    EXPECT_FLOAT_EQ(p[0].X, 6);
    // Silly input: bounded or nothing.
    EXPECT_TRUE(StrokePoints({0, 0}, {NAN, 0}, b, carry).empty());
    EXPECT_LE(StrokePoints({0, 0}, {1e9f, 0}, b, carry).size(), 20000u);
    EXPECT_TRUE(DabRect(b, 1e12, 5, 100, 100).IsEmpty());
}

TEST(RetouchTools, RedEyeSelectionsAndColour) {
    TBitmap32 eye = Solid(6, 1, kGrey);
    eye.SetPixel(1, 0, 0xFFC83028u); // red eye: red far above the others
    eye.SetPixel(2, 0, 0x80C83028u); // translucent: alpha kept
    eye.SetPixel(3, 0, 0xFF906050u); // a warm skin tone: left alone
    eye.SetPixel(5, 0, 0xFFC83028u); // outside the region
    EXPECT_EQ(RemoveRedEye(eye, TRect(0, 0, 5, 1)), TRect(1, 0, 3, 1));
    EXPECT_EQ(eye.Pixel(1, 0), 0xFF2C3028u);
    EXPECT_EQ(eye.Pixel(2, 0), 0x802C3028u);
    EXPECT_EQ(eye.Pixel(3, 0), 0xFF906050u);
    EXPECT_EQ(eye.Pixel(5, 0), 0xFFC83028u);

    auto count = [](const TSelection& s) {
        int n = 0;
        for (uint8_t m : s.Mask) n += m != 0;
        return n;
    };
    EXPECT_EQ(count(SelectRectangle(10, 10, TRect(-5, 2, 4, 4))), 8);
    EXPECT_EQ(count(SelectEllipse(10, 10, TRect(0, 0, 10, 10))), 80);
    EXPECT_EQ(count(SelectLasso(10, 10, {{0, 0}, {10, 0}, {0, 10}})), 45);
    // The wand: contiguous stops at the wall, global finds the far patch.
    TBitmap32 w = Solid(7, 3, 0xFFFFFFFFu);
    w.FillRect(TRect(3, 0, 4, 3), 0xFF000000u);
    w.SetPixel(6, 1, 0xFFF0F0F0u);
    EXPECT_EQ(count(SelectMagicWand(w, 0, 0, 10, true)), 9);
    EXPECT_EQ(count(SelectMagicWand(w, 0, 0, 10, false)), 18);
    EXPECT_EQ(count(SelectMagicWand(w, 0, 0, 0, false)), 17);
    TSelection s = SelectMagicWand(w, 0, 0, 10, true);
    EXPECT_EQ(EraseSelection(w, s), TRect(0, 0, 3, 3));
    EXPECT_EQ(w.Pixel(2, 2), 0x00FFFFFFu);
    EXPECT_EQ(w.Pixel(4, 2), 0xFFFFFFFFu);

    // Colour tools: a half turn of hue makes red cyan; contrast and brightness.
    TBitmap32 c = Solid(2, 1, 0xFFFF0000u);
    HueSaturationLightness(c, 180, 0, 0);
    EXPECT_EQ(c.Pixel(0, 0), 0xFF00FFFFu);
    Colorize(c, 120, 100, 0);
    EXPECT_EQ(Channel(c.Pixel(0, 0), 16), Channel(c.Pixel(0, 0), 0));
    EXPECT_GT(Channel(c.Pixel(0, 0), 8), Channel(c.Pixel(0, 0), 16));
    TBitmap32 g = Solid(1, 1, 0xFF4080C0u);
    ContrastBrightness(g, 100, 0);
    EXPECT_EQ(g.Pixel(0, 0), 0xFF0080FFu);
    g = Solid(1, 1, 0xFF4080C0u);
    ContrastBrightness(g, -100, 20);
    EXPECT_EQ(g.Pixel(0, 0), 0xFFB3B3B3u);
}

TEST(RetouchSession, StrokesAndPreviewsUndoAndRedo) {
    // A picture of many tiles with a pattern, so undo must bring back each pixel.
    TBitmap32 pic(640, 480);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) pic.SetPixel(x, y, Color32(uint8_t(x), uint8_t(y), uint8_t(x ^ y)));
    TRetouchSession s(pic);
    EXPECT_FALSE(s.Modified());
    TDab d = Dab(rtDarken, 10);
    s.BeginStroke(d, {20, 20});
    const TRect r = s.StrokeTo({600, 450});
    s.EndStroke();
    EXPECT_FALSE(r.IsEmpty());
    EXPECT_TRUE(s.Modified());
    EXPECT_NE(s.Image().Pixel(310, 235), pic.Pixel(310, 235));
    // The step saved the tiles along the stroke, not the picture.
    EXPECT_LT(s.UndoBytes(), int64_t(pic.PixelCount()) * 4 / 3);
    const TBitmap32 stroked = s.Image();

    s.PreviewContrast(50, 0);
    s.PreviewContrast(0, 0); // back to no change: the preview makes no step
    s.CommitPreview();
    EXPECT_EQ(s.UndoCount(), 1);
    s.PreviewHsl(90, 0, 0, false);
    s.PreviewHsl(180, 0, 0, false); // each preview starts from the same base
    s.CommitPreview();
    TBitmap32 once = stroked;
    HueSaturationLightness(once, 180, 0, 0);
    EXPECT_EQ(0, std::memcmp(once.Bits(), s.Image().Bits(), size_t(pic.PixelCount()) * 4));
    ASSERT_EQ(s.UndoCount(), 2);

    s.Undo();
    EXPECT_EQ(0, std::memcmp(stroked.Bits(), s.Image().Bits(), size_t(pic.PixelCount()) * 4));
    s.Undo();
    EXPECT_EQ(0, std::memcmp(pic.Bits(), s.Image().Bits(), size_t(pic.PixelCount()) * 4));
    EXPECT_FALSE(s.Modified());
    s.Redo();
    EXPECT_EQ(0, std::memcmp(stroked.Bits(), s.Image().Bits(), size_t(pic.PixelCount()) * 4));
    // A new step drops what could be redone.
    s.RedEye(TRect(0, 0, 10, 10));
    s.Erase(SelectRectangle(640, 480, TRect(0, 0, 5, 5)));
    EXPECT_FALSE(s.CanRedo());
    // Clone does nothing until it has a source point.
    EXPECT_TRUE(s.BeginStroke(Dab(rtClone), {50, 50}).IsEmpty());
    EXPECT_FALSE(s.InStroke());
}

TEST(RetouchSession, KeepsAtMostFiftySteps) {
    TRetouchSession s(Solid(40, 40, kGrey));
    for (int i = 0; i < 60; ++i) {
        s.BeginStroke(Dab(rtLighten, 2), {float(i % 40), 5});
        s.EndStroke();
    }
    EXPECT_EQ(s.UndoCount(), TRetouchSession::kUndoLimit);
    while (s.CanUndo()) s.Undo();
    // Steps dropped off the end cannot be undone, so the picture stays changed.
    EXPECT_TRUE(s.Modified());
}

class RetouchPhoto : public test::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        RegisterEngineClasses();
        doc.SetDefaultPageWidth(100);
        doc.SetDefaultPageHeight(100);
        doc.SetPageCount(1);
        // The user's photo, outside the project.
        TBitmap32 b = Solid(40, 30, 0xFF3060C0u);
        TBytes png = EncodePng(b, 6, false, false);
        std::ofstream(Path("mine.png"), std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
        auto shape = std::make_unique<TdtpCropBitmap>();
        photo = shape.get();
        photo->SetDocBounds(10, 10, 40, 30);
        doc.Pages(0)->ShapeAdd(std::move(shape));
        photo->SetStorage(rsExternal);
        photo->Image().LoadFromFile(Path("mine.png"));
        doc.UndoClear();
    }
    std::string Bytes(const std::string& name) {
        std::ifstream in(Path(name), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    TBitmap32 Picture(TdtpCropBitmap& p) {
        TResourceAccess a(p.Image());
        return p.Image().Bitmap() ? *p.Image().Bitmap() : TBitmap32();
    }
    TdtpDocument doc;
    TdtpCropBitmap* photo = nullptr;
};

TEST_F(RetouchPhoto, ARetouchedOutsidePhotoIsEmbeddedAndTheFileLeftAlone) {
    const std::string before = Bytes("mine.png");
    TRetouchSession s(Picture(*photo));
    s.Erase(SelectRectangle(40, 30, TRect(0, 0, 10, 10)));
    s.BeginStroke(Dab(rtPaint, 4), {30, 20});
    s.EndStroke();
    ApplyRetouch(*photo, s.Image());
    EXPECT_EQ(Picture(*photo).Pixel(0, 0), 0x003060C0u);

    SaveProjectFile(doc, Path("p.olt"));
    EXPECT_EQ(Bytes("mine.png"), before);

    TdtpDocument back;
    LoadProjectFile(back, Path("p.olt"));
    back.Pages(0)->LoadPageAsNeeded();
    auto* p = dynamic_cast<TdtpCropBitmap*>(back.Pages(0)->GetShape(0));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Storage(), rsEmbedded);
    const TBitmap32 reopened = Picture(*p);
    ASSERT_EQ(reopened.Width(), 40);
    EXPECT_EQ(reopened.Pixel(0, 0), 0x003060C0u); // erased, transparency kept
    EXPECT_EQ(reopened.Pixel(30, 20), 0xFF000000u);
    EXPECT_EQ(reopened.Pixel(39, 29), 0xFF3060C0u);

    // One undo brings the photo back as it was: the user's file again.
    doc.Undo();
    EXPECT_EQ(doc.UndoCount(), 0);
    auto* again = dynamic_cast<TdtpCropBitmap*>(doc.Pages(0)->GetShape(0));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->Storage(), rsExternal);
    EXPECT_EQ(Picture(*again).Pixel(0, 0), 0xFF3060C0u);
    EXPECT_EQ(Bytes("mine.png"), before);
}

} // namespace
} // namespace orlenza
