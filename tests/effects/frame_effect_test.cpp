// The frame effect: picture frames against their documented steps, the layer
// they start, drawn mats with their band, curbs and corners, the XML form and
// undo of its values.
#include "effect_test_util.h"
#include "effects/frame_effect.h"
#include "effects/shadow_effect.h"
#include "raster/blend.h"
#include "raster/resample.h"

using namespace orlenza;
using namespace orlenza::test;

namespace {

constexpr TColor32 kPhoto = 0xFF204080u, kBlue = 0xFF0000FFu;

class Frames : public ::testing::Test {
protected:
    void SetUp() override { RegisterTestEffects(); }
    TdtpFrameEffect& Framed(float w, float h) {
        shape.SetDocBounds(0, 0, w, h);
        shape.FMark = shape.FColor = kPhoto;
        return *AddEffect<TdtpFrameEffect>(shape);
    }
    // A w x h picture with a border of b pixels in kBlue and a transparent
    // window.
    static TBitmap32 Window(int w, int h, int b) {
        TBitmap32 p(w, h);
        p.Clear(0x00000000u);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (x < b || y < b || x >= w - b || y >= h - b) p.SetPixel(x, y, kBlue);
        return p;
    }
    TPaintedShape shape;
};

TEST_F(Frames, PictureCoversExactlyTheShapeRectangle) {
    auto& f = Framed(100, 75);
    TBitmap32 pic(7, 5);
    pic.Clear(kBlue);
    f.Frame().SetBitmap(&pic);
    f.SetFillMethod(1);
    // A shadow before the frame gives the cache margins on every side.
    auto* s = std::make_unique<TdtpShadowEffect>().release();
    shape.EffectInsert(0, std::unique_ptr<TdtpEffect>(s));
    s->SetDeltaS(0);
    s->SetBlur(2);
    EXPECT_FLOAT_EQ(shape.CurbLeft(), 3);
    const TBitmap32& c = BuildCache(shape, 10);
    const int x0 = 30, y0 = 30;
    ASSERT_EQ(c.Width(), 1000 + 60);
    for (int x : {x0, x0 + 500, x0 + 999}) {
        EXPECT_EQ(c.Pixel(x, y0), kBlue) << x;
        EXPECT_EQ(c.Pixel(x, y0 + 749), kBlue) << x;
    }
    EXPECT_NE(c.Pixel(x0 - 1, y0 + 10), kBlue);
    EXPECT_NE(c.Pixel(x0 + 1000, y0 + 10), kBlue);
    EXPECT_NE(c.Pixel(x0 + 10, y0 + 750), kBlue);
}

// Stretching with the cache's filter and merging gives the pixels of the
// documented steps: the picture copied stretched into a bitmap of the
// rectangle's size, then merged on. On screen the stretch is kept for the
// next run (also when the rectangle reaches past the cache), printing
// stretches and merges in one pass; a new picture is stretched afresh.
TEST_F(Frames, PictureFrameMatchesTheDocumentedSteps) {
    TBitmap32 pic = Window(9, 7, 2);
    pic.SetPixel(4, 1, 0x80FF0000u); // a translucent pixel in the border
    TBitmap32 other = Window(9, 7, 3);
    for (TDeviceType device : {dtScreen, dtPrinter})
    for (TStretchFilter filter : {sfNearest, sfLinear, sfLanczos}) {
        for (auto [x0, w, h] : {std::tuple{3, 23, 17}, {3, 5, 40}, {3, 64, 31}, {-4, 23, 17}, {9, 30, 17}}) {
            TdtpFrameEffect f;
            TPaintedShape parent;
            f.SetParent(&parent);
            f.SetFillMethod(1);
            TDeviceContext dc = CacheContext(1);
            dc.DeviceType = device;
            dc.Quality = filter;
            const TBitmap32* last = nullptr;
            for (const TBitmap32* p : {&pic, &pic, &other, &other}) {
                if (p != last) f.Frame().SetBitmap(last = p);
                TBitmap32 photo(std::abs(x0) + 26, h + 4);
                photo.Clear(kPhoto);
                for (int x = 0; x < photo.Width(); ++x) photo.SetPixel(x, 0, 0x40102030u);
                TBitmap32 want = photo;
                TBitmap32 t(w, h);
                TBitmap32 src = *p;
                src.SetStretchFilter(filter);
                src.SetDrawMode(dmOpaque);
                StretchDraw(&t, t.BoundsRect(), t.BoundsRect(), &src, src.BoundsRect());
                MergeDraw(&t, &want, x0, 2, 255);

                TEffectRun run{photo, dc, photo.BoundsRect(), TFloatRect(float(x0), 2, float(x0 + w), float(2 + h))};
                f.Apply(run);
                for (int y = 0; y < photo.Height(); ++y)
                    for (int x = 0; x < photo.Width(); ++x)
                        ASSERT_EQ(photo.Pixel(x, y), want.Pixel(x, y))
                            << "device " << int(device) << " filter " << int(filter) << " " << x0 << " " << w << "x" << h
                            << " picture " << (p == &pic ? "first" : "second") << " at " << x << "," << y;
            }
            f.SetParent(nullptr);
        }
    }
}

// FillMethod 1 puts a later shadow on the layer: the frame's shadow falls
// into the window onto the photo. FillMethod 2 draws the same frame but the
// shadow goes under the opaque photo, where it cannot be seen.
TEST_F(Frames, OnlyFillMethodOneStartsTheLayer) {
    for (int method : {1, 2}) {
        shape.Clear();
        auto& f = Framed(20, 20);
        TBitmap32 pic = Window(20, 20, 4);
        f.Frame().SetBitmap(&pic);
        f.SetFillMethod(method);
        EXPECT_EQ(f.StartsLayer(), method == 1);
        auto* s = AddEffect<TdtpShadowEffect>(shape);
        s->SetDeltaS(2);
        s->SetBlur(0);
        s->SetColor(0x0000FF); // red
        const TBitmap32& c = BuildCache(shape, 1);
        EXPECT_EQ(c.Pixel(2, 2), kBlue);
        EXPECT_EQ(c.Pixel(10, 10), kPhoto);
        // Just inside the window, two pixels right and down of the border.
        EXPECT_EQ(c.Pixel(5, 5), method == 1 ? 0xFFFF0000u : kPhoto) << method;
    }
}

TEST_F(Frames, PictureFrameWithoutPictureOrSizeDrawsNothing) {
    auto& f = Framed(10, 10);
    f.SetFillMethod(1);
    EXPECT_EQ(BuildCache(shape, 1).Pixel(0, 0), kPhoto);
    TBitmap32 pic(3, 3);
    pic.Clear(kBlue);
    f.Frame().SetBitmap(&pic);
    TBitmap32 b(10, 10);
    b.Clear(kPhoto);
    TdtpFrameEffect lone;
    TPaintedShape parent;
    lone.SetParent(&parent);
    lone.Frame().SetBitmap(&pic);
    lone.SetFillMethod(1);
    TDeviceContext dc = CacheContext(1);
    for (TFloatRect r : {TFloatRect(5, 5, 5, 9), TFloatRect(6, 2, 3, 9)}) {
        TEffectRun run{b, dc, b.BoundsRect(), r};
        lone.Apply(run);
        EXPECT_EQ(b.Pixel(5, 5), kPhoto);
    }
    lone.SetParent(nullptr);
}

// The defaults on 40 x 30 mm: a white mat from (-3, -3) to (43, 38) behind
// the photo with a black 0.1 mm band on its edge; margins 11.5 mm on the
// left, top and right and 22.5 mm at the bottom.
TEST_F(Frames, DrawnMatWithDefaults) {
    Framed(40, 30);
    EXPECT_FLOAT_EQ(shape.CurbLeft(), 11.5f);
    EXPECT_FLOAT_EQ(shape.CurbTop(), 11.5f);
    EXPECT_FLOAT_EQ(shape.CurbRight(), 11.5f);
    EXPECT_FLOAT_EQ(shape.CurbBottom(), 22.5f);
    const TBitmap32& c = BuildCache(shape, 10);
    const int m = 115; // the left and top margins in pixels
    auto at = [&](double xmm, double ymm) { return c.Pixel(m + int(std::floor(xmm * 10)), m + int(std::floor(ymm * 10))); };
    EXPECT_EQ(at(20, 15), kPhoto);
    EXPECT_EQ(at(-1.5, 15), 0xFFFFFFFFu);
    EXPECT_EQ(at(20, 37.5), 0xFFFFFFFFu);
    EXPECT_EQ(at(42.5, 0), 0xFFFFFFFFu);
    // Outside the mat nothing.
    EXPECT_EQ(at(-3.3, 15) >> 24, 0u);
    EXPECT_EQ(at(20, 38.3) >> 24, 0u);
    EXPECT_EQ(at(43.3, 15) >> 24, 0u);
    // The band straddles the edge: the pixel on each side of it is darkened.
    for (TColor32 p : {at(-3.05, 15), at(-2.95, 15), at(20, 37.95), at(43.05, 15)}) {
        EXPECT_LT(RedComponent(p), 200) << std::hex << p;
        EXPECT_GT(AlphaComponent(p), 100) << std::hex << p;
    }
}

TEST_F(Frames, MatVariants) {
    auto& f = Framed(40, 30);
    // FrameWidth 0: the mat ends at the photo's bottom, its edge a line.
    f.SetFrameWidth(0);
    EXPECT_FLOAT_EQ(shape.CurbLeft(), 3.5f);
    EXPECT_FLOAT_EQ(shape.CurbBottom(), 6.5f);
    {
        const TBitmap32& c = BuildCache(shape, 10);
        const int m = 35;
        EXPECT_EQ(c.Pixel(m - 15, m + 150), 0xFFFFFFFFu);
        EXPECT_EQ(c.Pixel(m + 200, m + 305) >> 24, 0u); // below the photo: nothing
        EXPECT_LT(RedComponent(c.Pixel(m - 30, m + 150)), 255u);
    }
    // FillAlpha 0 leaves only the edge.
    f.SetFillAlpha(0);
    {
        const TBitmap32& c = BuildCache(shape, 10);
        const int m = 35;
        EXPECT_EQ(c.Pixel(m - 15, m + 150) >> 24, 0u);
        EXPECT_GT(c.Pixel(m - 30, m + 150) >> 24, 0u);
        EXPECT_EQ(c.Pixel(m + 100, m + 100), kPhoto);
    }
    f.SetFillAlpha(255);
    f.SetFrameWidth(8);
    // A radius beyond half the smaller side is held at it; a negative one
    // gives square corners.
    f.SetFrameRadius(15);
    const TBitmap32 r15 = BuildCache(shape, 4);
    f.SetFrameRadius(100);
    const TBitmap32 r100 = BuildCache(shape, 4);
    ASSERT_EQ(r15.Width(), r100.Width());
    for (int y = 0; y < r15.Height(); ++y)
        for (int x = 0; x < r15.Width(); ++x) ASSERT_EQ(r15.Pixel(x, y), r100.Pixel(x, y)) << x << "," << y;
    const int m4 = 46; // 11.5 mm at 4 pixels per mm
    EXPECT_EQ(r100.Pixel(m4 - 11, m4 - 11) >> 24, 0u); // the rounded corner
    f.SetFrameRadius(-5);
    EXPECT_EQ(BuildCache(shape, 4).Pixel(m4 - 11, m4 - 11), 0xFFFFFFFFu);
    // A mat of no size draws nothing.
    f.SetFrameWidth(0);
    f.SetFrameSpacing(-25);
    const TBitmap32& none = BuildCache(shape, 1);
    for (int y = 0; y < none.Height(); ++y)
        for (int x = 0; x < none.Width(); ++x) ASSERT_EQ(none.Pixel(x, y), kPhoto) << x << "," << y;
}

TEST_F(Frames, XmlFormDefaultsAndUndo) {
    TdtpDocument doc;
    auto owned = std::make_unique<TPaintedShape>();
    TPaintedShape* s = owned.get();
    doc.CurrentPage()->ShapeAdd(std::move(owned));
    s->SetDocBounds(0, 0, 30, 20);
    auto* f = AddEffect<TdtpFrameEffect>(*s);
    TBitmap32 pic = Window(6, 6, 1);
    f->Frame().LoadFromBitmap(&pic, ".png");
    f->SetFillMethod(1);
    f->SetFrameRadius(2.5f);
    f->SetFillColor(0x00FF00);
    const std::string xml = ShapeXml(*s);
    for (const char* e : {"<FillAlpha>255</FillAlpha>", "<FrameWidth>8</FrameWidth>", "<FrameSpacing>3</FrameSpacing>",
                          "<FrameRadius>2.5</FrameRadius>", "<Frame>", "<FillMethod>1</FillMethod>"})
        EXPECT_NE(xml.find(e), std::string::npos) << e << "\n" << xml;
    EXPECT_LT(xml.find("<FrameColor>"), xml.find("<Frame>"));
    EXPECT_LT(xml.find("<Frame>"), xml.find("<FillMethod>"));
    pugi::xml_document x;
    XmlFromString(x, xml);
    TPaintedShape copy;
    copy.LoadFromXml(x.document_element());
    EXPECT_EQ(ShapeXml(copy), xml);
    auto* g = copy.EffectByClass<TdtpFrameEffect>();
    ASSERT_TRUE(g);
    {
        TResourceAccess a(g->Frame());
        ASSERT_TRUE(g->Frame().Bitmap());
        EXPECT_EQ(g->Frame().Bitmap()->Pixel(0, 0), kBlue);
    }
    // Missing elements read 0; values from files are bounded.
    pugi::xml_document y;
    XmlFromString(y, "<effect><FillAlpha>9999</FillAlpha><FrameWidth>nan</FrameWidth>"
                     "<FrameSpacing>1e30</FrameSpacing></effect>");
    TdtpFrameEffect loaded;
    loaded.LoadFromXml(y.document_element());
    EXPECT_EQ(loaded.FillAlpha(), 255);
    EXPECT_EQ(loaded.FrameWidth(), 0);
    EXPECT_EQ(loaded.FrameSpacing(), kMaxEffectMillimetres);
    EXPECT_EQ(loaded.FillColor(), 0);
    EXPECT_EQ(loaded.FillMethod(), 0);
    EXPECT_EQ(loaded.EffectName(), "Frame");

    // Values are undoable like those of every other effect.
    f->SetFrameWidth(5);
    EXPECT_FLOAT_EQ(s->CurbBottom(), 0); // a picture frame needs no margins
    f->SetFillMethod(0);
    EXPECT_FLOAT_EQ(s->CurbBottom(), 5 + 3 + 0.5f + 5 + 3);
    doc.Undo();
    EXPECT_EQ(f->FillMethod(), 1);
    doc.Undo();
    EXPECT_FLOAT_EQ(f->FrameWidth(), 8);
    doc.Redo();
    EXPECT_FLOAT_EQ(f->FrameWidth(), 5);
}

} // namespace
