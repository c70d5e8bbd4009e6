// Gradients (palettes, presets, the spectrum, fill methods, the directions'
// fill maps), the texture's tiles, the replacement key and alpha to colour.
#include "effect_test_util.h"
#include "effects/alpha_to_color_effect.h"
#include "effects/gradient_effect.h"
#include "effects/texture_effect.h"
#include "raster/raster_test_util.h"

#include <cmath>

using namespace orlenza;
using namespace orlenza::test;

namespace {

constexpr TColor32 kOpaqueWhite = 0xFFFFFFFFu, kOpaqueBlack = 0xFF000000u;

TEST(GradientPalette, TwoColoursAndFillMethods) {
    TdtpGradientEffect g; // white to black
    g.BuildPalette();
    EXPECT_EQ(g.Palette()[0], kOpaqueWhite);
    EXPECT_EQ(g.Palette()[1023], kOpaqueBlack);
    EXPECT_EQ(g.Palette()[512], Color32(127, 127, 127)); // t = 512/1023
    const TdtpGradientPalette there = g.Palette();

    struct Case {
        int Method;
        int Index, From; // Palette[Index] == there[From]
    };
    for (Case c : std::initializer_list<Case>{{1, 0, 1023},
                                               {1, 1023, 0},
                                               {2, 0, 0},
                                               {2, 1023, 0},
                                               {2, 511, 1022}, // nearly Color2 in the middle
                                               {2, 512, 1022},
                                               {3, 0, 1023},
                                               {3, 512, 1},
                                               {4, 7, 7}, // outside 0..3: as the first
                                               {-1, 9, 9}}) {
        g.SetFillMethod(c.Method);
        g.BuildPalette();
        EXPECT_EQ(g.Palette()[size_t(c.Index)], there[size_t(c.From)]) << c.Method << " " << c.Index;
    }
}

TEST(GradientPalette, StopWalkAndOpacityStops) {
    TdtpColorStopList stops;
    stops.AddStop(Color32(0, 0, 255), 1);
    stops.AddStop(Color32(255, 0, 0), 0);
    stops.AddStop(Color32(0, 255, 0), 0.5);
    ASSERT_EQ(stops.Count(), 3);
    EXPECT_EQ(stops[1].Color, Color32(0, 255, 0));
    // A second stop at 0.5 lands after the first.
    TdtpColorStopList more = stops;
    EXPECT_EQ(more.AddStop(0xFF123456u, 0.5), 2);
    EXPECT_EQ(more[1].Color, Color32(0, 255, 0));

    TdtpGradientPalette p;
    p.fill(0x11223344u);
    TdtpColorStopList one;
    one.AddStop(kOpaqueBlack, 0.3);
    one.StopsToPalette(p); // fewer than two stops: nothing
    EXPECT_EQ(p[5], 0x11223344u);

    stops.StopsToPalette(p);
    EXPECT_EQ(p[0], Color32(255, 0, 0));
    EXPECT_EQ(p[256], Color32(127, 128, 0)); // t = 0.5005 between red and green
    EXPECT_EQ(p[767], Color32(0, 128, 127));
    EXPECT_EQ(p[1023], Color32(0, 0, 255));

    // Stops inside the range: the first colour before, the last after.
    TdtpColorStopList inner;
    inner.AddStop(kOpaqueWhite, 0.25);
    inner.AddStop(kOpaqueBlack, 0.75);
    inner.StopsToPalette(p);
    EXPECT_EQ(p[0], kOpaqueWhite);
    EXPECT_EQ(p[255], kOpaqueWhite);
    EXPECT_EQ(p[1023], kOpaqueBlack);
    EXPECT_EQ(p[512], Color32(127, 127, 127));

    // Opacity stops: red 0 is opaque, red 255 clear; colours kept.
    TdtpColorStopList alpha;
    alpha.AddStop(Color32(0, 0, 0), 0);
    alpha.AddStop(Color32(255, 0, 0), 1);
    stops.StopsToPalette(p);
    alpha.AlphaStopsToPalette(p);
    EXPECT_EQ(p[0], Color32(255, 0, 0));
    EXPECT_EQ(p[1023], 0x000000FFu);
    EXPECT_EQ(p[512] >> 24, 127u);
    EXPECT_EQ(p[512] & 0x00FFFFFFu, 0x00FF00u);

    // Equal positions do not divide by zero; the later stop wins after it.
    TdtpColorStopList step;
    step.AddStop(kOpaqueWhite, 0);
    step.AddStop(kOpaqueWhite, 0.5);
    step.AddStop(kOpaqueBlack, 0.5);
    step.AddStop(kOpaqueBlack, 1);
    step.StopsToPalette(p);
    EXPECT_EQ(p[511], kOpaqueWhite);
    EXPECT_EQ(p[512], kOpaqueBlack);
}

TEST(GradientPalette, PresetsAndSpectrum) {
    struct Case {
        const char* Name;
        TColor32 First, Last;
    };
    const Case cases[] = {
        {"EarlySunset", Color32(0, 0, 130), Color32(255, 126, 0)},
        {"LateSunset", Color32(0, 0, 0), Color32(255, 191, 0)},
        {"Daybreak", Color32(94, 158, 255), Color32(255, 235, 250)},
        {"Fire", Color32(255, 242, 0), Color32(79, 8, 8)},
        {"Brass", Color32(132, 87, 0), Color32(253, 166, 0)},
        {"Chrome", Color32(254, 254, 254), Color32(129, 129, 129)},
        {"Sapphire", Color32(0, 1, 131), Color32(0, 70, 254)},
        // The spectrum: dimmed violet at 380 nm, yellow at 580, dimmed red at the end.
        {"Rainbow", Color32(97, 0, 97), Color32(98, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TdtpGradientEffect g;
        const int index = PresetIndex(c.Name);
        ASSERT_GE(index, 0);
        EXPECT_STREQ(PresetName(index), c.Name);
        g.SetPaletteMethod(pmPreset);
        g.SetPreset(index);
        g.BuildPalette();
        EXPECT_EQ(g.Palette()[0], c.First);
        EXPECT_EQ(g.Palette()[1023], c.Last);
        // The stops now hold the preset's.
        if (index == kPresetRainbow) EXPECT_EQ(g.Stops().Count(), 0);
        else EXPECT_GE(g.Stops().Count(), 3);
    }
    EXPECT_EQ(PresetIndex("Sunset"), -1);
    EXPECT_EQ(PresetIndex("fire"), -1) << "names are compared exactly";
    EXPECT_EQ(SpectrumColor(580), Color32(255, 255, 0));
    EXPECT_EQ(SpectrumColor(500), Color32(0, 255, 146)); // round(255 x 0.5^0.8)
    EXPECT_EQ(SpectrumColor(379), Color32(0, 0, 0));
    EXPECT_EQ(SpectrumColor(781), Color32(0, 0, 0));
    // A preset index outside the list draws the two colours.
    TdtpGradientEffect g;
    g.SetPaletteMethod(pmPreset);
    g.SetPreset(40);
    g.BuildPalette();
    EXPECT_EQ(g.Palette()[0], kOpaqueWhite);
    EXPECT_EQ(g.Palette()[1023], kOpaqueBlack);
}

TEST(GradientPalette, CustomAndStoredPalettes) {
    TdtpGradientEffect g;
    g.SetPaletteMethod(pmPreset);
    g.SetPreset(PresetIndex("Ocean"));
    g.BuildPalette();
    const TdtpGradientPalette ocean = g.Palette();
    // Switching to the custom method keeps what was shown.
    g.SetPaletteMethod(pmCustom);
    g.BuildPalette();
    EXPECT_EQ(g.Palette(), ocean);

    // A stored palette is read up to 1024 entries; a shorter one leaves the rest.
    std::string xml = "<e><ClassName>TdtpGradientEffect</ClassName><PaletteMethod>3</PaletteMethod><Palette>";
    for (int i = 0; i < 1100; ++i) xml += "<C>$FF0000" + std::string(i < 512 ? "10" : "20") + "</C>";
    xml += "</Palette></e>";
    pugi::xml_document d;
    XmlFromString(d, xml);
    TdtpGradientEffect h;
    h.LoadFromXml(d.document_element());
    h.BuildPalette();
    EXPECT_EQ(h.Palette()[0], 0xFF000010u);
    EXPECT_EQ(h.Palette()[1023], 0xFF000020u);

    // Colour stops with opacity stops survive a save and load in file order.
    TdtpGradientEffect s;
    s.SetPaletteMethod(pmColorStops);
    s.Stops().Append(kOpaqueBlack, 0.75);
    s.Stops().Append(kOpaqueWhite, 0.25);
    s.StopsAlpha().AddStop(Color32(128, 0, 0), 0);
    pugi::xml_document x;
    TXmlNode root = XmlNewDocument(x, "Effect");
    s.SaveToXml(root);
    TdtpGradientEffect back;
    back.LoadFromXml(x.document_element());
    EXPECT_EQ(back.Stops(), s.Stops());
    EXPECT_EQ(back.StopsAlpha(), s.StopsAlpha());
    EXPECT_EQ(back.Stops()[0].Position, 0.75);
}

// The fill maps of every direction on a 4 x 2 bitmap (D = 4, X = 0 1 2 3,
// Y = 0 2), worked by hand from the ramp rules.
TEST(GradientFillMap, EveryDirectionOnASmallBitmap) {
    const std::vector<std::vector<int>> want = {
        {0, 341, 682, 1023, 0, 341, 682, 1023},       // Horizontal
        {0, 0, 0, 0, 1023, 1023, 1023, 1023},         // Vertical
        {0, 146, 292, 438, 292, 438, 585, 731},       // DiagonalUp
        {438, 292, 146, 0, 731, 585, 438, 292},       // DiagonalDown
        {0, 341, 682, 1023, 682, 682, 682, 1023},     // FromLeftTop
        {1023, 682, 341, 0, 1023, 682, 682, 682},     // FromRightTop
        {682, 682, 682, 1023, 0, 341, 682, 1023},     // FromLeftBottom
        {1023, 682, 682, 682, 1023, 682, 341, 0},     // FromRightBottom
        {1023, 1023, 1023, 1023, 1023, 512, 0, 512},  // FromCenter
        {-1, -1, -1, -1, -1, -1, -1, -1},             // unknown: one colour
    };
    TdtpGradientEffect g;
    for (int dir = 0; dir < int(want.size()); ++dir) {
        g.SetDirection(dir);
        EXPECT_EQ(g.FillMap(4, 2), want[size_t(dir)]) << (DirectionName(dir) ? DirectionName(dir) : "?");
    }
    // Uneven steps: 3 columns share D = 5 as 1, 2, 2, so X = 0, 1, 3.
    g.SetDirection(gdFromLeftTop);
    std::vector<int> m = g.FillMap(3, 5);
    EXPECT_EQ(std::vector<int>(m.begin(), m.begin() + 3), (std::vector<int>{0, 256, 767}));
    // One position: the first entry, no division by zero; no size, no map.
    for (int dir = 0; dir < kDirectionCount; ++dir) {
        g.SetDirection(dir);
        EXPECT_EQ(g.FillMap(1, 1), std::vector<int>{0}) << dir;
    }
    EXPECT_TRUE(g.FillMap(0, 5).empty());
}

TEST(GradientApply, EveryDirectionDrawsItsFillMap) {
    // The drawing takes rows from per-column tables; every pixel must still
    // be the palette entry of its place in the fill map, on any thread count.
    TdtpGradientEffect g;
    g.SetPaletteMethod(pmPreset);
    g.SetPreset(PresetIndex("Ocean"));
    for (int threads : {1, 2, 7}) {
        TThreadCountScope scope(threads);
        for (auto [w, h] : {std::pair{37, 23}, {23, 37}, {40, 40}, {1, 1}, {1, 9}})
            for (int dir = 0; dir <= kDirectionCount; ++dir) {
                SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + " direction " + std::to_string(dir) +
                             " threads " + std::to_string(threads));
                g.SetDirection(dir);
                TBitmap32 b(w, h);
                b.Clear(kOpaqueWhite);
                g.ApplyTo(b, CacheContext(1));
                const std::vector<int> map = g.FillMap(w, h);
                for (int i = 0; i < w * h; ++i) {
                    const TColor32 want = map[size_t(i)] < 0 ? g.Color1() : g.Palette()[size_t(map[size_t(i)])];
                    ASSERT_EQ(b.Bits()[i], want) << "pixel " << i;
                }
            }
    }
}

TEST(GradientApply, KeysAndDirectionsDrawThePalette) {
    TdtpGradientEffect g;
    g.SetDirection(gdVertical);
    TBitmap32 b(3, 4);
    b.Clear(0xFFFFFFFFu);
    b.SetPixel(1, 1, 0x00FFFFFFu); // transparent: untouched under the alpha key
    b.SetPixel(2, 2, 0x80FFFFFFu); // half opaque: keeps its opacity
    for (int threads : {1, 2, 7}) {
        TThreadCountScope scope(threads);
        TBitmap32 c = b;
        g.ApplyTo(c, CacheContext(1));
        EXPECT_EQ(c.Pixel(0, 0), kOpaqueWhite);
        EXPECT_EQ(c.Pixel(0, 3), kOpaqueBlack);
        EXPECT_EQ(c.Pixel(2, 1), Color32(170, 170, 170)); // entry 341
        EXPECT_EQ(c.Pixel(1, 1), 0x00FFFFFFu);
        EXPECT_EQ(c.Pixel(2, 2), (Color32(85, 85, 85) & 0x00FFFFFFu) | 0x80000000u);
    }
    // Red key over a photo: black stays, white takes the gradient, grey mixes.
    TdtpGradientEffect red;
    red.SetReplace(rtReplaceRed);
    red.SetColor1(Color32(255, 0, 0));
    red.SetColor2(Color32(255, 0, 0));
    TBitmap32 photo(3, 1);
    photo.SetPixel(0, 0, kOpaqueBlack);
    photo.SetPixel(1, 0, kOpaqueWhite);
    photo.SetPixel(2, 0, Color32(128, 128, 128));
    red.ApplyTo(photo, CacheContext(1));
    EXPECT_EQ(photo.Pixel(0, 0), kOpaqueBlack);
    EXPECT_EQ(photo.Pixel(1, 0), Color32(255, 0, 0));
    EXPECT_NEAR(int(RedComponent(photo.Pixel(2, 0))), 192, 1);
    EXPECT_NEAR(int(GreenComponent(photo.Pixel(2, 0))), 64, 1);
    // A bitmap without pixels draws nothing and does not fail.
    TBitmap32 none;
    g.ApplyTo(none, CacheContext(1));
}

// A 2 x 2 picture of four colours, for tiling by eye.
TBitmap32 Quad() {
    TBitmap32 q(2, 2);
    q.SetPixel(0, 0, Color32(255, 0, 0));
    q.SetPixel(1, 0, Color32(0, 255, 0));
    q.SetPixel(0, 1, Color32(0, 0, 255));
    q.SetPixel(1, 1, Color32(255, 255, 0));
    return q;
}

TEST(Texture, TileArithmetic) {
    TdtpTextureEffect t;
    TBitmap32 bitmap(10, 10);
    TDeviceContext dc = CacheContext(float(300 / 25.4));
    TEffectRun run{bitmap, dc, bitmap.BoundsRect(), TFloatRect(3, 2, 9, 8)};
    struct Case {
        float OffsetX, OffsetY, RenderDpm;
        bool Tiled;
        TTextureTiling Want;
    };
    const float dpm150 = kTextureDefaultDpm, mm = float(300 / 25.4);
    const Case cases[] = {
        // 150 dpi shown at 300: twice the picture's size; origin at the shape's corner.
        {0, 0, dpm150, true, {40, 20, 40 - 3, 20 - 2}},
        // Offsets in millimetres move the origin; whole tiles drop out (modulo).
        {1 / mm, 0, dpm150, true, {40, 20, 40 - 4, 18}},
        {1000 * 40 / mm, 2 / mm, dpm150, true, {40, 20, 37, 16}},
        // A resolution that is not above 0 is the default.
        {0, 0, 0, true, {40, 20, 37, 18}},
        {0, 0, -2, true, {40, 20, 37, 18}},
        // Not tiled: the shape's rectangle.
        {5, 5, dpm150, false, {6, 6, 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.OffsetX);
        t.SetOffsetX(c.OffsetX);
        t.SetOffsetY(c.OffsetY);
        t.SetRenderDpm(c.RenderDpm);
        t.SetTiled(c.Tiled);
        TTextureTiling got = t.Tiling(run, 20, 10);
        EXPECT_EQ(got.TW, c.Want.TW);
        EXPECT_EQ(got.TH, c.Want.TH);
        EXPECT_EQ(got.OX, c.Want.OX);
        EXPECT_EQ(got.OY, c.Want.OY);
    }
    // Huge tiles are capped, keeping their proportions; tiny ones vanish.
    t.SetTiled(true);
    t.SetOffsetX(0);
    t.SetOffsetY(0);
    t.SetRenderDpm(1e-6f);
    TTextureTiling big = t.Tiling(run, 20, 10);
    EXPECT_LE(int64_t(big.TW) * big.TH, kMaxTexturePixels);
    EXPECT_LE(big.TW, kMaxTextureSide);
    EXPECT_NEAR(double(big.TW) / big.TH, 2.0, 0.01);
    t.SetRenderDpm(1e9f);
    EXPECT_TRUE(t.Tiling(run, 20, 10).Empty());
}

TEST(Texture, TiledPictureAtTwiceItsSize) {
    RegisterTestEffects();
    TdtpDocument doc;
    auto owned = std::make_unique<TPaintedShape>();
    TPaintedShape* shape = owned.get();
    doc.CurrentPage()->ShapeAdd(std::move(owned));
    // Sizes that are whole pixels: 12 x 10 at 8 pixels per millimetre, the
    // picture meant for 4.
    const float dpm = 8;
    shape->SetDocBounds(0, 0, 1.5f, 1.25f);
    auto* t = AddEffect<TdtpTextureEffect>(*shape);
    TBitmap32 quad = Quad();
    t->Texture().SetBitmap(&quad);
    t->SetRenderDpm(4);

    TBitmap32 target(8, 8);
    TDeviceContext dc = CacheContext(dpm);
    dc.Quality = dtpsfNearest;
    shape->Render(target, TFloatRect(-1000, -1000, 1000, 1000), false, dc);
    ASSERT_NE(shape->CacheDIB(), nullptr);
    const TBitmap32& cache = *shape->CacheDIB();
    ASSERT_EQ(cache.Width(), 12);
    ASSERT_EQ(cache.Height(), 10);
    for (int y = 0; y < cache.Height(); ++y)
        for (int x = 0; x < cache.Width(); ++x)
            ASSERT_EQ(cache.Pixel(x, y), quad.Pixel((x / 2) % 2, (y / 2) % 2)) << x << "," << y;

    // Without a picture the shape keeps its own pixels.
    t->Texture().SetBitmap(nullptr);
    shape->CacheDrop();
    shape->Render(target, TFloatRect(-1000, -1000, 1000, 1000), false, dc);
    EXPECT_EQ(shape->CacheDIB()->Pixel(5, 5), shape->FColor);
}

TEST(AlphaToColor, AlphaBecomesTheTwoColours) {
    TdtpAlphaToColorEffect e;
    e.SetFgColor(0xFF0000FFu);
    e.SetBgColor(0x00FF0000u);
    TBitmap32 b(3, 1);
    b.SetPixel(0, 0, 0xFF123456u);
    b.SetPixel(1, 0, 0x00123456u);
    b.SetPixel(2, 0, 0x80123456u);
    e.ApplyTo(b, CacheContext(1));
    EXPECT_EQ(b.Pixel(0, 0), 0xFF0000FFu);
    EXPECT_EQ(b.Pixel(1, 0), 0x00FF0000u);
    EXPECT_NEAR(int(b.Pixel(2, 0) >> 24), 128, 1);
    EXPECT_NEAR(int(RedComponent(b.Pixel(2, 0))), 127, 1);
    EXPECT_NEAR(int(BlueComponent(b.Pixel(2, 0))), 128, 1);
}

} // namespace
