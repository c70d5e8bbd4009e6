// Blur, sharpen, bevel, noise, motion blur, white balance and the filter
// script effect: hand-worked pixels through the shape's cache, the text-shape
// variants, XML forms and undo texts.
#include "effect_test_util.h"
#include "effects/blur_effect.h"
#include "effects/bevel_effect.h"
#include "effects/filter_script.h"
#include "effects/image_filter_effect.h"
#include "effects/motion_blur_effect.h"
#include "effects/noise_effect.h"
#include "effects/sharpen_effect.h"
#include "effects/white_balance_effect.h"
#include "raster/blend.h"
#include "raster/motion_blur.h"
#include "raster/raster_test_util.h"
#include "raster/workerpool.h"

using namespace orlenza;
using namespace orlenza::test;

namespace {

// Paints one pixel in the middle of its rectangle (FColor); a text shape
// when FText is set.
class TDotShape : public TPaintedShape {
public:
    bool FText = false;
    bool IsTextShape() const override { return FText; }
    void PaintDIB(TBitmap32& bitmap, const TDeviceContext&) override {
        TRect r = CanvasRect();
        bitmap.SetPixel((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2, FColor);
    }
};

// What a cache holds where nothing was painted.
constexpr TColor32 kClear = 0x00FFFFFFu;

class SoftEffects : public ::testing::Test {
protected:
    void SetUp() override { RegisterTestEffects(); }
    std::vector<TColor32> Pixels(TdtpShape& s) {
        const TBitmap32& c = BuildCache(s, 1);
        return std::vector<TColor32>(c.Bits(), c.Bits() + c.PixelCount());
    }
};

TEST_F(SoftEffects, BlurKeepsTheOutlineOfShapesAndSoftensText) {
    // A 4 x 1 shape, red left half, blue right half, radius 1: each channel
    // weighted 1, 2, 1 over clamped neighbours, divided by 4; the single row
    // is unchanged by the column pass.
    TPaintedShape bar;
    bar.SetDocBounds(0, 0, 4, 1);
    bar.FMark = 0xFFFF0000u, bar.FColor = 0xFF0000FFu;
    AddEffect<TdtpBlurEffect>(bar)->SetBlur(1);
    EXPECT_EQ(Pixels(bar), (std::vector<TColor32>{0xFFFF0000u, 0xFFBF003Fu, 0xFF3F00BFu, 0xFF0000FFu}));

    // A black dot in a 3 x 3 shape. Not text: the transparent pixels count as
    // white and stay transparent; the dot turns grey (its row 255 0 255 gives
    // 127 in the middle, the middle column 255 127 255 then (255 + 254 + 255) / 4 = 191).
    TDotShape dot;
    dot.SetDocBounds(0, 0, 3, 3);
    dot.FColor = 0xFF000000u;
    AddEffect<TdtpBlurEffect>(dot)->SetBlur(1);
    std::vector<TColor32> want(9, kClear);
    want[4] = 0xFFBFBFBFu;
    EXPECT_EQ(Pixels(dot), want);
    // Text: all four channels are blurred: the alpha 255 gives 63 in the
    // middle, 31 beside and 15 in the corners; the colour mixes the black dot
    // with the transparent white around it (191, 223, 239).
    dot.FText = true;
    dot.Refresh();
    EXPECT_EQ(Pixels(dot), (std::vector<TColor32>{0x0FEFEFEFu, 0x1FDFDFDFu, 0x0FEFEFEFu, 0x1FDFDFDFu, 0x3FBFBFBFu,
                                                  0x1FDFDFDFu, 0x0FEFEFEFu, 0x1FDFDFDFu, 0x0FEFEFEFu}));
    // Radius 0 or below: nothing.
    dot.Effects(0)->SetPropertyByName("Blur", "0");
    std::vector<TColor32> plain(9, kClear);
    plain[4] = 0xFF000000u;
    EXPECT_EQ(Pixels(dot), plain);
}

TEST_F(SoftEffects, NoiseIsStableAcrossRepaintsAndLeavesTransparencyAlone) {
    TDotShape dot;
    dot.SetDocBounds(0, 0, 9, 9);
    dot.FColor = 0xFF808080u;
    auto* n = AddEffect<TdtpNoiseEffect>(dot);
    n->SetAmount(60);
    const std::vector<TColor32> first = Pixels(dot);
    EXPECT_EQ(Pixels(dot), first); // a repaint draws the same grain
    for (size_t i = 0; i < first.size(); ++i) {
        if (i == 40) continue;
        EXPECT_EQ(first[i], kClear);
    }
    const TColor32 p = first[40];
    const int d = int(p & 255) - 128;
    EXPECT_TRUE(d >= -30 && d < 30);
    EXPECT_EQ(p, 0xFF000000u | (uint32_t(128 + d) * 0x010101u)); // grey noise: one draw for all three
    n->SetTypeNoise(1);
    n->SetSeed(5);
    EXPECT_EQ(Pixels(dot).size(), first.size());
    n->SetAmount(0);
    std::vector<TColor32> plain(81, kClear);
    plain[40] = 0xFF808080u;
    EXPECT_EQ(Pixels(dot), plain);
}

TEST_F(SoftEffects, MotionBlurWorksInsideTheShapeRectangle) {
    // A 3 x 1 shape whose cache keeps 2 pixels right of it. Row 0 30 90 at
    // angle 0, radius 1, in place: 10 43 74 (see the kernel's test); the
    // margin, outside the shape's rectangle, stays transparent.
    TPaintedShape bar;
    bar.SetDocBounds(0, 0, 3, 1);
    class TRamp : public TdtpEffect {
    public:
        void Apply(TEffectRun& run) override {
            for (int x = 0; x < 3; ++x)
                run.Bitmap.SetPixel(x, 0, 0xFF000000u | (TColor32(x == 0 ? 0 : x == 1 ? 30 : 90) * 0x010101u));
        }
        void AdjustCurbs(float&, float&, float& r, float&) const override { r += 2; }
    };
    bar.EffectAdd(std::make_unique<TRamp>());
    auto* m = AddEffect<TdtpMotionBlurEffect>(bar);
    m->SetBlur(1);
    EXPECT_EQ(Pixels(bar), (std::vector<TColor32>{0xFF0A0A0Au, 0xFF2B2B2Bu, 0xFF4A4A4Au, kClear, kClear}));
    m->SetAzimuth(91); // outside -90..90: nothing
    EXPECT_EQ(Pixels(bar), (std::vector<TColor32>{0xFF000000u, 0xFF1E1E1Eu, 0xFF5A5A5Au, kClear, kClear}));
}

TEST_F(SoftEffects, MotionBlurOfTheWholeCacheIsTheCropMergedBack) {
    // The crop copied onto transparency, blurred in place and merged back
    // over the cache, worked out with the plain bitmap routines; the effect
    // skips the copy when the crop is the whole cache. Translucent pixels and
    // hidden ones with a colour show the difference a plain copy would make.
    TBitmap32 in(41, 29);
    for (int64_t i = 0; i < in.PixelCount(); ++i) {
        const uint32_t v = uint32_t(i) * 2654435761u;
        in.Bits()[i] = (v >> 8) | (i % 3 == 0 ? 0xFF000000u : i % 3 == 1 ? 0x00000000u : 0x80000000u);
    }
    for (int angle : {0, 30, -60}) {
        TdtpMotionBlurEffect e;
        e.SetBlur(9);
        e.SetAzimuth(angle);
        TBitmap32 fast = in;
        e.ApplyTo(fast, CacheContext(1));
        TBitmap32 want = in, crop(in.Width(), in.Height());
        crop.Clear(0);
        MergeDraw(&want, &crop, 0, 0, 255);
        MotionBlurBitmap(crop, crop, 9, angle);
        MergeDraw(&crop, &want, 0, 0, 255);
        EXPECT_TRUE(SameBits(fast, want)) << angle;
    }
}

// Every effect of the family, with settings that change pixels, gives the
// same pixels on 1, 2 and 7 threads.
TEST_F(SoftEffects, SamePixelsOnAnyThreadCount) {
    std::vector<std::function<void(TdtpEffectShape&)>> makers = {
        [](TdtpEffectShape& s) { AddEffect<TdtpBlurEffect>(s)->SetBlur(4); },
        [](TdtpEffectShape& s) { AddEffect<TdtpSharpenEffect>(s)->SetSharpen(4); },
        [](TdtpEffectShape& s) { AddEffect<TdtpBevelEffect>(s)->SetElevation(1); },
        [](TdtpEffectShape& s) { AddEffect<TdtpWhiteBalanceEffect>(s); },
        [](TdtpEffectShape& s) { AddEffect<TdtpNoiseEffect>(s)->SetTypeNoise(1); },
        [](TdtpEffectShape& s) { AddEffect<TdtpMotionBlurEffect>(s)->SetAzimuth(-30); },
        [](TdtpEffectShape& s) {
            AddEffect<TdtpImageEnEffect>(s)->SetImageEnEffect("Contrast;20;0;5\r\nHSL;30;10;-5\r\nSharpen;40;24\r\n"
                                                              "Filter;1;2;1;2;4;2;1;2;1;16\r\nWave;20;30;45;True;119");
        },
    };
    for (size_t i = 0; i < makers.size(); ++i) {
        SCOPED_TRACE(i);
        std::vector<TColor32> first;
        for (int t : {1, 2, 7}) {
            TThreadCountScope scope(t);
            TPaintedShape s;
            s.SetDocBounds(0, 0, 37, 23);
            s.FColor = 0xFF3080C0u;
            class TPattern : public TdtpEffect {
            public:
                void Apply(TEffectRun& run) override {
                    for (int y = 0; y < run.Bitmap.Height(); ++y)
                        for (int x = 0; x < run.Bitmap.Width(); ++x)
                            if ((x * x + y * y * 3) % 17 < 5) run.Bitmap.SetPixel(x, y, 0xC0000000u | uint32_t(x * 7919 + y * 104729));
                }
            };
            s.EffectAdd(std::make_unique<TPattern>());
            makers[i](s);
            std::vector<TColor32> px = Pixels(s);
            if (first.empty()) first = px;
            EXPECT_EQ(px, first) << t << " threads";
        }
    }
}

TEST_F(SoftEffects, XmlFormsRoundTripAndUndoTexts) {
    struct Case {
        std::function<std::unique_ptr<TdtpEffect>()> make;
        std::string xml; // the class's own elements, in order
    };
    auto bevel = [] {
        auto e = std::make_unique<TdtpBevelEffect>();
        e->SetChannel(2), e->SetEmbossP(1), e->SetAzimuth(12.5f), e->SetBlur(4), e->SetElevation(1.5f),
            e->SetDepth(3), e->SetPreview(false);
        return e;
    };
    auto noise = [] {
        auto e = std::make_unique<TdtpNoiseEffect>();
        e->SetTypeNoise(1), e->SetAmount(40);
        return e;
    };
    auto wb = [] {
        auto e = std::make_unique<TdtpWhiteBalanceEffect>();
        e->SetBlur(1), e->SetColor(0x00E0F0FF);
        return e;
    };
    auto mb = [] {
        auto e = std::make_unique<TdtpMotionBlurEffect>();
        e->SetBlur(7), e->SetAzimuth(-30), e->SetAzimuthK(45);
        return e;
    };
    auto script = [] {
        auto e = std::make_unique<TdtpImageEnEffect>();
        e->SetImageEnEffect("Contrast;10;0;5;\r\nRGB;1;2;3");
        return e;
    };
    const std::vector<Case> cases = {
        {[] { return std::make_unique<TdtpBlurEffect>(); }, "<Blur>3</Blur>"},
        {[] { return std::make_unique<TdtpSharpenEffect>(); }, "<Sharpen>3</Sharpen>"},
        {bevel, "<Channel>2</Channel><EmbossP>1</EmbossP><Azimuth>12.5</Azimuth><Blur>4</Blur>"
                "<Elevation>1.5</Elevation><Depth>3</Depth><Preview>false</Preview>"},
        {wb, "<Blur>1</Blur><Color>$00E0F0FF</Color>"},
        {noise, "<TypeNoise>1</TypeNoise><Amount>40</Amount>"},
        {mb, "<Blur>7</Blur><Azimuth>-30</Azimuth><AzimuthK>45</AzimuthK>"},
        {script, "<ImageEnEffect>Contrast;10;0;5;\r\nRGB;1;2;3</ImageEnEffect>"},
    };
    for (const Case& c : cases) {
        auto e = c.make();
        SCOPED_TRACE(e->ClassName());
        pugi::xml_document doc;
        TXmlNode root = XmlNewDocument(doc, "Effect");
        e->SaveToXml(root);
        std::string text = XmlToString(doc);
        std::string compact;
        for (char ch : text)
            if (ch != '\n' && ch != ' ') compact += ch;
        std::string want;
        for (char ch : c.xml)
            if (ch != '\n' && ch != ' ') want += ch;
        EXPECT_NE(compact.find(want), std::string::npos) << compact;
        auto back = CreateEffectByClassName(e->ClassName());
        back->LoadFromXml(root);
        pugi::xml_document doc2;
        TXmlNode root2 = XmlNewDocument(doc2, "Effect");
        back->SaveToXml(root2);
        EXPECT_EQ(XmlToString(doc2), text);
        // Missing elements read as 0, false or empty.
        pugi::xml_document bare;
        TXmlNode b = XmlNewDocument(bare, "Effect");
        auto empty = CreateEffectByClassName(e->ClassName());
        empty->LoadFromXml(b);
        for (const auto& p : empty->PropertyTable().Own())
            if (std::string(p.Name) != "Enabled" && std::string(p.Name) != "Source") {
                const std::string u = p.UndoText(*empty);
                EXPECT_TRUE(u == "0" || u == "False" || u.empty()) << p.Name << " " << u;
            }
    }
    // Undo texts in the C locale; SetPropertyByName takes each element name.
    auto b = bevel();
    EXPECT_TRUE(b->SetPropertyByName("Azimuth", "45.25"));
    EXPECT_FLOAT_EQ(b->Azimuth(), 45.25f);
    EXPECT_TRUE(b->SetPropertyByName("Preview", "True"));
    EXPECT_TRUE(b->Preview());
    auto w = wb();
    EXPECT_TRUE(w->SetPropertyByName("Color", "255"));
    EXPECT_EQ(w->Color(), 255u);
    EXPECT_FALSE(w->SetPropertyByName("Amount", "1"));
}

TEST_F(SoftEffects, SharpenWhiteBalanceAndScriptChangeThePixels) {
    TPaintedShape s;
    s.SetDocBounds(0, 0, 3, 1);
    s.FMark = 0xFF808080u, s.FColor = 0xFF404040u; // 128 64 64 at 1 pixel per mm
    auto* sh = AddEffect<TdtpSharpenEffect>(s);
    // Intensity 15 over the clamped 3 x 3 window (N = 8). Left: S = 3 (128 +
    // 128 + 64) = 960, detail (9 x 128 - 960) x 15 / 80 = 36: 164. Middle:
    // S = 3 (128 + 64 + 64) = 768, (576 - 768) x 15 / 80 = -36: 28. Right: flat.
    sh->SetSharpen(3);
    EXPECT_EQ(Pixels(s), (std::vector<TColor32>{0xFFA4A4A4u, 0xFF1C1C1Cu, 0xFF404040u}));
    sh->SetSharpen(0);
    EXPECT_EQ(Pixels(s)[1], 0xFF404040u);
    s.EffectDelete(0);

    // White balance to a given white (red 160, green 192, blue 224): 128 x 255 /
    // 160 = 204, the rest saturate. Automatic: the brightest pixels' mean
    // (here the one colour) becomes white.
    TPaintedShape w;
    w.SetDocBounds(0, 0, 2, 2);
    w.FMark = w.FColor = 0xFF80C0E0u;
    auto* wb = AddEffect<TdtpWhiteBalanceEffect>(w);
    wb->SetBlur(1);
    wb->SetColor(0x00E0C0A0);
    EXPECT_EQ(Pixels(w)[3], 0xFFCCFFFFu);
    wb->SetBlur(0);
    EXPECT_EQ(Pixels(w)[3], 0xFFFFFFFFu);
    w.EffectDelete(0);

    // The script effect: "brak" does nothing; every line runs, the last too.
    auto* f = AddEffect<TdtpImageEnEffect>(w);
    EXPECT_EQ(f->ImageEnEffect(), "brak");
    EXPECT_EQ(Pixels(w)[3], 0xFF80C0E0u);
    f->SetImageEnEffect("RGB;1;2;3\r\nRGB;10;0;0");
    EXPECT_EQ(Pixels(w)[3], 0xFF8BC2E3u);
}

TEST(FilterScript, ParserTable) {
    struct Case {
        const char* script;
        std::vector<TFilterStep> want;
    };
    // Width 238 and z = 1: q = 2, a scaled v is v.
    const std::vector<Case> cases = {
        {"brak", {}},
        {"", {}},
        {"Contrast;10;0;5", {{foContrast, {10}}, {foIntensity, {5, 5, 5}}}},
        {"Contrast;10;0;x;\r\nRGB;1;2;3;", {{foContrast, {10}}, {foIntensity, {1, 2, 3}}}}, // keeps what it did
        {"HSV;1;2;3\nHSL;-4;5;-6", {{foHSV, {1, 2, 3}}, {foHSL, {-4, 5, -6}}}},
        {"RGB;1;2", {}},
        {"Filter;1;2;1;2;4;2;1;2;1;16", {{foFilter, {1, 2, 1, 2, 4, 2, 1, 2, 1, 16}}}},
        {"Filter;1;2;1;2;4;2;1;2;1;0\r\nRGB;$10;0;0", {{foIntensity, {16, 0, 0}}}}, // zero divisor: line skipped
        {"Threshold;$000000;$FFFFFF;$102030;$E0E0E0;(Equalize)",
         {{foThreshold, {0, 0xFFFFFF}}, {foStretch, {0x302010, 0xE0E0E0}}, {foEqualize, {}}}},
        {"Threshold;0;$FFFFFF;0;255", {{foThreshold, {0, 0xFFFFFF}}, {foStretch, {0, 0xFF0000}}}},
        {"Threshold;0;$FFFFFF;0", {{foThreshold, {0, 0xFFFFFF}}}},
        {"Bumpmap;10;-20;30;40;50;$0000FF;1", {{foBumpMap, {10, -20, 30, 40, 50, 0xFF0000}}}},
        {"Lens;10;20;100;60;1.5;2", {{foLens, {20, 40, 200, 120, 1.5}}}},
        {"Wave;10;33;90;True;1;", {{foWave, {10, 33, 90, 1}}}},
        {"GammaCorrection;2.2;True;False;1", {{foGamma, {2.2, 1, 0, 1}}}},
        {"Sharpen;15;8", {{foSharpen, {15, 8}}}},
        {"Sharpen; 15 ;8;;;", {{foSharpen, {15, 8}}}},
        {"Unknown;1;2\r\n\r\nsharpen;1;1\nRGB;1;1;1", {{foIntensity, {1, 1, 1}}}},
        {"RGB;1;2;99999999999", {}},
        {"GammaCorrection;nan;1;1;1", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        EXPECT_EQ(ParseFilterScript(c.script, 238), c.want);
    }
    // The scaling: trunc(v / 2 x width z / 119).
    EXPECT_EQ(ParseFilterScript("Wave;7;5;0;0;1", 100), (std::vector<TFilterStep>{{foWave, {2, 2, 0, 0}}}));
    // The documented example: contrast 10, then brightness 5: 200 gives
    // 128 + round(72 x 1.1) = 207, then 212; transparent pixels untouched.
    TBitmap32 b(2, 1);
    b.ScanLine(0)[0] = 0xFFC8C8C8u, b.ScanLine(0)[1] = 0x00C8C8C8u;
    RunFilterScript(b, "Contrast;10;0;5");
    EXPECT_EQ(b.ScanLine(0)[0], 0xFFD4D4D4u);
    EXPECT_EQ(b.ScanLine(0)[1], 0x00C8C8C8u);
}

} // namespace
