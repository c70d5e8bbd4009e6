// Colour adjustments (brightness/contrast, HSL, sepia, the CMYK proof) and,
// for every effect of the colour and replacement families, the XML round
// trip, the reading of damaged or unknown values, and undo and redo.
#include "effect_test_util.h"
#include "effects/alpha_to_color_effect.h"
#include "effects/bright_contr_effect.h"
#include "effects/cmyk_effect.h"
#include "effects/gradient_effect.h"
#include "effects/hsl_adjust_effect.h"
#include "effects/sepia_effect.h"
#include "effects/texture_effect.h"
#include "raster/color_adjust_p.h"
#include "raster/raster_test_util.h"

#include <lcms2.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using namespace orlenza;
using namespace orlenza::test;

namespace {

// A bitmap of a few colours, every fourth pixel transparent with a colour
// of its own.
TBitmap32 Sample(int w = 7, int h = 3) {
    TBitmap32 b(w, h);
    TRng r(5);
    // Every fourth pixel (index 3, 7, 11, …) has its alpha byte masked to zero but keeps random
    // colour bits; the rest have the top bit forced on, so alpha is at least 128. The fixed seed
    // makes each call return the same bitmap.
    for (int64_t i = 0; i < b.PixelCount(); ++i) b.Bits()[i] = (i % 4 == 3) ? (r.Next() & 0x00FFFFFFu) : (r.Next() | 0x80000000u);
    return b;
}

TEST(BrightContr, GoldenTables) {
    // Builds the whole table for each lookup and reads entry i; the checks below are single
    // entries of that table.
    auto at = [](double b, double c, int i) { return int(TdtpBrightContrEffect::Table(b, c)[size_t(i)]); };
    // Brightness 0 with contrast 1 must be the identity for all 256 levels.
    for (int i = 0; i < 256; ++i) ASSERT_EQ(at(0, 1, i), i);
    // Contrast 2 keeps 127 and sends 0 to 0 (-127 limited) and 191 to 255.
    EXPECT_EQ(at(0, 2, 127), 127);
    EXPECT_EQ(at(0, 2, 0), 0);
    EXPECT_EQ(at(0, 2, 191), 255);
    // (128 − 127) × 2 + 127 = 129.
    EXPECT_EQ(at(0, 2, 128), 129);
    // Halves go to the even neighbour: (130 - 127) * 0.5 + 127 = 128.5.
    EXPECT_EQ(at(0, 0.5, 130), 128);
    EXPECT_EQ(at(0, 0.5, 132), 130); // 129.5
    // 250 + 20 = 270 clips to 255, and 10 − 20 = −10 clips to 0.
    EXPECT_EQ(at(20, 1, 250), 255);
    EXPECT_EQ(at(-20, 1, 10), 0);
    // Contrast 0: one grey.
    for (int i : {0, 100, 255}) EXPECT_EQ(at(5, 0, i), 132);
    // (0 − 127) × (−1) + 127 = 254.
    EXPECT_EQ(at(0, -1, 0), 254); // a negative contrast inverts
    // Huge values saturate instead of wrapping.
    EXPECT_EQ(at(1e30, 1e30, 3), 0);
    EXPECT_EQ(at(1e30, 1e30, 200), 255);
}

TEST(ColourEffects, PixelsFollowTheirFormulasAndTransparentPixelsStay) {
    const TBitmap32 in = Sample();
    TDeviceContext dc = CacheContext(1);
    // Runs the effect on a fresh copy of the sample under 1, 2 and 7 threads, so the result may
    // not depend on how the work is split. A pixel with nonzero alpha must equal f of its input; a
    // fully transparent one must come back untouched.
    auto check = [&](TdtpEffect& e, const std::function<TColor32(TColor32)>& f) {
        for (int threads : {1, 2, 7}) {
            TThreadCountScope scope(threads);
            TBitmap32 b = in;
            e.ApplyTo(b, dc);
            for (int64_t i = 0; i < b.PixelCount(); ++i) {
                TColor32 c = in.Bits()[i];
                ASSERT_EQ(b.Bits()[i], (c >> 24) ? f(c) : c) << e.ClassName() << " pixel " << i;
            }
        }
    };
    TdtpBrightContrEffect bc;
    bc.SetBrightness(12);
    bc.SetContrast(1.5f);
    // The expected table uses the effect's own brightness and contrast; the lambda applies it to
    // each colour channel and keeps the alpha byte.
    TLut8 t = TdtpBrightContrEffect::Table(12, 1.5);
    check(bc, [&](TColor32 c) {
        return (c & 0xFF000000u) | (TColor32(t[RedComponent(c)]) << 16) | (TColor32(t[GreenComponent(c)]) << 8) |
               t[BlueComponent(c)];
    });
    TdtpHSLAdjustEffect hsl;
    hsl.SetHue(-0.75f); // a quarter turn
    hsl.SetSaturation(0.2f);
    hsl.SetLightness(-0.1f);
    // The expected shift uses hue 0.25 where the effect was given −0.75; −0.75 + 1 = 0.25, so the
    // two must be the same quarter turn.
    THslShift s = THslShift::From(0.25, 0.2f, -0.1f);
    check(hsl, [&](TColor32 c) { return detail::HslAdjustPixel(c, s); });
    TdtpSepiaEffect sepia;
    check(sepia, [&](TColor32 c) {
        // The weights add up to 256, so v is a weighted mean in 0..255; red gets +70 and green
        // +35, each capped at 255, and blue is v.
        uint32_t v = (61 * RedComponent(c) + 174 * GreenComponent(c) + 21 * BlueComponent(c)) / 256;
        return (c & 0xFF000000u) | (std::min(v + 70, 255u) << 16) | (std::min(v + 35, 255u) << 8) | v;
    });
    // Sepia's two hand-worked colours.
    TBitmap32 bw(2, 1);
    bw.SetPixel(0, 0, 0xFFFFFFFFu);
    bw.SetPixel(1, 0, 0xFF000000u);
    sepia.ApplyTo(bw, dc);
    // White gives v = 255, so red and green cap and the pixel stays white; black gives v = 0,
    // hence (70, 35, 0).
    EXPECT_EQ(bw.Pixel(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(bw.Pixel(1, 0), Color32(70, 35, 0));
    // Setters refuse values that are not finite and clamp the depth.
    hsl.SetHue(NAN);
    bc.SetContrast(INFINITY);
    sepia.SetDepth(1000);
    // The refused values leave the earlier −0.75 and 1.5 in place, while the depth of 1000 is
    // clamped to 255.
    EXPECT_EQ(hsl.Hue(), -0.75f);
    EXPECT_EQ(bc.Contrast(), 1.5f);
    EXPECT_EQ(sepia.Depth(), 255);
    // ApplyToRect confines the work.
    TBitmap32 r = in;
    // Only x 1..2 of row 1 may change; the loop checks every other pixel against the input and
    // asserts nothing inside the rectangle.
    sepia.ApplyToRect(r, TRect(1, 1, 3, 2));
    for (int y = 0; y < r.Height(); ++y)
        for (int x = 0; x < r.Width(); ++x) {
            if (!(y == 1 && x >= 1 && x < 3)) ASSERT_EQ(r.Pixel(x, y), in.Pixel(x, y));
        }
}

// ---------------------------------------------------------------- CMYK proof

class CmykProof : public ::testing::Test {
protected:
    void SetUp() override {
        // Both profile paths must be found, otherwise every CmykProof test stops here.
        profiles = DefaultProofProfiles();
        ASSERT_FALSE(profiles.Source.empty()) << "no sRGB profile: install icc-profiles-free (./orlenza.sh does)";
        ASSERT_FALSE(profiles.Destination.empty()) << "no CMYK profile: install libgs-common (./orlenza.sh does)";
    }
    // The colour library run directly: the soft proof of one colour.
    TColor32 Direct(TColor32 c, int intent = INTENT_PERCEPTUAL) {
        // Builds a soft-proofing transform from the source profile back to itself through the
        // destination profile, with intent as the rendering intent, converts one BGRA pixel and
        // frees the transform and both profiles.
        cmsHPROFILE s = cmsOpenProfileFromFile(profiles.Source.c_str(), "r");
        cmsHPROFILE d = cmsOpenProfileFromFile(profiles.Destination.c_str(), "r");
        cmsHTRANSFORM t = cmsCreateProofingTransform(s, TYPE_BGRA_8, s, TYPE_BGRA_8, d, cmsUInt32Number(intent),
                                                     INTENT_PERCEPTUAL, cmsFLAGS_SOFTPROOFING);
        TColor32 out = c;
        cmsDoTransform(t, &c, &out, 1);
        cmsDeleteTransform(t);
        cmsCloseProfile(s);
        cmsCloseProfile(d);
        // Colour from the library, alpha from the input, since only colour channels are compared.
        return (out & 0x00FFFFFFu) | (c & 0xFF000000u);
    }
    TProofProfiles profiles;
};

int MaxChannelDiff(TColor32 a, TColor32 b) {
    int m = 0;
    // Shifts 0, 8 and 16 cover the three colour bytes; the alpha byte is ignored.
    for (int s = 0; s < 24; s += 8) m = std::max(m, std::abs(int((a >> s) & 255) - int((b >> s) & 255)));
    return m;
}

TEST_F(CmykProof, BlueMovesToItsPrintableValueAsTheLibraryComputesIt) {
    TdtpCMYKEffect e;
    e.Setsrcprofile(profiles.Source);
    e.Setdestprofile(profiles.Destination);
    ASSERT_TRUE(e.TransformReady()) << e.LastError();
    TBitmap32 b(3, 1);
    b.SetPixel(0, 0, 0xFF0000FFu); // saturated blue
    b.SetPixel(1, 0, 0x800000FFu); // the same, half transparent
    b.SetPixel(2, 0, 0x000000FFu); // transparent: kept as it is
    e.ApplyTo(b, CacheContext(1));
    const TColor32 want = Direct(0xFF0000FFu);
    EXPECT_NE(want & 0x00FFFFFFu, 0x0000FFu) << "the printing profile cannot print pure blue";
    EXPECT_LE(MaxChannelDiff(b.Pixel(0, 0), want), 1);
    // Red plus green above 40 and blue below 235 show that the proof really pulls saturated blue
    // away from pure blue.
    EXPECT_GT(RedComponent(b.Pixel(0, 0)) + GreenComponent(b.Pixel(0, 0)), 40) << std::hex << b.Pixel(0, 0);
    EXPECT_LT(BlueComponent(b.Pixel(0, 0)), 235);
    EXPECT_EQ(b.Pixel(0, 0) >> 24, 0xFFu);
    // The half-transparent pixel must get the very same colour as the opaque one with its alpha of
    // 0x80 kept, so the proof does not depend on alpha.
    EXPECT_EQ(b.Pixel(1, 0), (b.Pixel(0, 0) & 0x00FFFFFFu) | 0x80000000u);
    EXPECT_EQ(b.Pixel(2, 0), 0x000000FFu);

    // Over a spread of colours the grid stays close to the library's own
    // 8-bit transform (which interpolates a grid of its own).
    int worst = 0;
    double sum = 0;
    int n = 0;
    // The step is 196628, so the loop takes 86 samples spread over the whole 24-bit range,
    // counting v = 0.
    for (uint32_t v = 0; v < (1u << 24); v += 65537 * 3 + 17, ++n) {
        TColor32 c = 0xFF000000u | v;
        int d = MaxChannelDiff(e.Proof(c), Direct(c));
        worst = std::max(worst, d);
        sum += d;
    }
    // At most 8 levels off in any channel, and under 1 level on average.
    EXPECT_LE(worst, 8);
    EXPECT_LT(sum / n, 1.0);
}

TEST_F(CmykProof, MissingOrBadSettingsLeaveThePixels) {
    const TBitmap32 in = Sample();
    // Applies the effect to a copy of the sample and reports whether the bits are identical.
    auto unchanged = [&](TdtpCMYKEffect& e) {
        TBitmap32 b = in;
        e.ApplyTo(b, CacheContext(1));
        return bool(SameBits(b, in));
    };
    TdtpCMYKEffect e;
    EXPECT_TRUE(unchanged(e)); // no profiles
    e.Setsrcprofile(profiles.Source);
    EXPECT_TRUE(unchanged(e)); // no destination
    // A missing destination is no error: LastError stays empty and the pixels are left.
    EXPECT_TRUE(e.LastError().empty());

    // A folder, a FIFO and a file that is no profile: unchanged, one warning each.
    TdtpDocument doc;
    std::vector<std::string> warnings;
    doc.OnWarning = [&](const std::string& w) { warnings.push_back(w); };
    auto owned = std::make_unique<TPaintedShape>();
    owned->SetDocBounds(0, 0, 2, 2);
    auto* shape = owned.get();
    doc.CurrentPage()->ShapeAdd(std::move(owned));
    auto* p = AddEffect<TdtpCMYKEffect>(*shape);
    p->Setsrcprofile(profiles.Source);
    // The folder name carries the process id, so parallel runs do not share files.
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("orlenza-cmyk-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::string fifo = (dir / "fifo.icc").string(), junk = (dir / "junk.icc").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::FILE* f = std::fopen(junk.c_str(), "wb");
    std::fputs("not a profile at all", f);
    std::fclose(f);
    // Each bad destination is applied twice with the pixels unchanged both times, yet four
    // warnings are expected in all, so applying a setting that already failed adds no warning.
    for (const std::string& bad : {dir.string(), fifo, junk, (dir / "missing.icc").string()}) {
        p->Setdestprofile(bad);
        EXPECT_TRUE(unchanged(*p)) << bad;
        EXPECT_TRUE(unchanged(*p)) << bad;
        EXPECT_FALSE(p->LastError().empty()) << bad;
    }
    EXPECT_EQ(warnings.size(), 4u) << "one warning per setting that fails";
    std::filesystem::remove_all(dir);

    // Unknown intents are perceptual; the other intents are the library's.
    p->Setdestprofile(profiles.Destination);
    const TColor32 blue = 0xFF1020E0u;
    // "0" gives the perceptual reference; each unknown string, empty, non-numeric, out of range or
    // written as an exponent, must proof blue the same way.
    p->Setintentprofile("0");
    TColor32 perceptual = p->Proof(blue);
    for (const char* intent : {"", "x", "7", "-1", "1e9"}) {
        p->Setintentprofile(intent);
        EXPECT_EQ(p->Proof(blue), perceptual) << intent;
    }
    p->Setintentprofile("1");
    // Intent "1" must agree with the library's relative colorimetric proof to within one level.
    EXPECT_LE(MaxChannelDiff(p->Proof(blue), Direct(blue, INTENT_RELATIVE_COLORIMETRIC)), 1);
    p->Setblackcomp(true);
    EXPECT_TRUE(p->TransformReady());
    // IntentOf ignores the spaces around the number.
    EXPECT_EQ(TdtpCMYKEffect::IntentOf("3"), 3);
    EXPECT_EQ(TdtpCMYKEffect::IntentOf(" 2 "), 2);
}

// ---------------------------------------------------------------- every effect

struct TEffectCase {
    // Serves both to look up the registered class and as the ClassName element of the damaged XML.
    const char* ClassName;
    // Changes some properties through their setters (each recorded for undo).
    std::function<void(TdtpEffect&)> Change;
    // A stored form with missing, damaged and unknown values, and what must
    // be read from it.
    const char* Damaged;
    std::function<void(const TdtpEffect&)> CheckDamaged;
};

// The function-local static builds the table once, on first use.
const std::vector<TEffectCase>& EffectCases() {
    static const std::vector<TEffectCase> cases = {
        {"TdtpBrightContrEffect",
         [](TdtpEffect& e) {
             auto& x = static_cast<TdtpBrightContrEffect&>(e);
             x.SetBrightness(-12.5f);
             x.SetContrast(1.25f);
         },
         "<Brightness>nan</Brightness>",
         [](const TdtpEffect& e) {
             auto& x = static_cast<const TdtpBrightContrEffect&>(e);
             EXPECT_EQ(x.Brightness(), 0);
             EXPECT_EQ(x.Contrast(), 0) << "a missing contrast is 0";
         }},
        {"TdtpHSLAdjustEffect",
         [](TdtpEffect& e) {
             auto& x = static_cast<TdtpHSLAdjustEffect&>(e);
             x.SetHue(0.5f);
             x.SetSaturation(-0.25f);
             x.SetLightness(0.125f);
         },
         "<Hue>inf</Hue><Saturation>abc</Saturation><Lightness>1e30</Lightness>",
         [](const TdtpEffect& e) {
             auto& x = static_cast<const TdtpHSLAdjustEffect&>(e);
             EXPECT_EQ(x.Hue(), 0);
             EXPECT_EQ(x.Saturation(), 0);
             // Hue inf and saturation "abc" read as 0, while the finite 1e30 is kept as it stands.
             EXPECT_EQ(x.Lightness(), 1e30f); // limited when drawn
         }},
        {"TdtpSepiaEffect", [](TdtpEffect& e) { static_cast<TdtpSepiaEffect&>(e).SetDepth(60); }, "<Depth>999</Depth>",
         [](const TdtpEffect& e) { EXPECT_EQ(static_cast<const TdtpSepiaEffect&>(e).Depth(), 255); }},
        {"TdtpCMYKEffect",
         [](TdtpEffect& e) {
             auto& x = static_cast<TdtpCMYKEffect&>(e);
             x.Setsrcprofile("/nowhere/a.icc");
             x.Setdestprofile("/nowhere/b.icc");
             x.Setintentprofile("2");
             x.Setblackcomp(true);
         },
         "<srcprofile>/x.icc</srcprofile><blackcomp>maybe</blackcomp>",
         [](const TdtpEffect& e) {
             auto& x = static_cast<const TdtpCMYKEffect&>(e);
             EXPECT_EQ(x.srcprofile(), "/x.icc");
             EXPECT_EQ(x.destprofile(), "");
             EXPECT_EQ(x.intentprofile(), "");
             EXPECT_FALSE(x.blackcomp());
         }},
        {"TdtpGradientEffect",
         [](TdtpEffect& e) {
             auto& x = static_cast<TdtpGradientEffect&>(e);
             x.SetReplace(rtReplaceRed);
             x.SetColor1(0x80FF0000u);
             x.SetDirection(gdFromCenter);
             x.SetFillMethod(2);
             x.SetPaletteMethod(pmPreset);
             x.SetPreset(7);
         },
         "<Replace>9</Replace><Direction>Sideways</Direction><FillMethod>Col2 to Col1</FillMethod>"
         "<PaletteMethod>12</PaletteMethod><Preset>Fire</Preset><Color1>$7F00FF00</Color1>",
         [](const TdtpEffect& e) {
             auto& x = static_cast<const TdtpGradientEffect&>(e);
             EXPECT_EQ(x.Replace(), rtReplaceAlpha);
             EXPECT_EQ(x.Direction(), gdHorizontal) << "an unknown name leaves the value";
             EXPECT_EQ(x.FillMethod(), 1);
             EXPECT_EQ(x.PaletteMethod(), pmTwoColors);
             EXPECT_EQ(x.Preset(), 0) << "read only with the preset method";
             EXPECT_EQ(x.Color1(), 0x7F00FF00u);
             EXPECT_EQ(x.Color2(), 0u);
         }},
        {"TdtpTextureEffect",
         [](TdtpEffect& e) {
             auto& x = static_cast<TdtpTextureEffect&>(e);
             x.SetOffsetX(3.5f);
             x.SetOffsetY(-1);
             x.SetRenderDpm(4);
             x.SetTiled(false);
             x.SetReplace(rtReplaceAny);
         },
         "<OffsetX>nan</OffsetX><OffsetY>1e20</OffsetY><RenderDpm>-3</RenderDpm>",
         [](const TdtpEffect& e) {
             auto& x = static_cast<const TdtpTextureEffect&>(e);
             EXPECT_EQ(x.OffsetX(), 0);
             // OffsetY 1e20 is clamped to kMaxEffectMillimetres and RenderDpm −3 falls back to the
             // default; Tiled and Replace, which the fragment leaves out, read as false and
             // rtReplaceRed.
             EXPECT_EQ(x.OffsetY(), kMaxEffectMillimetres);
             EXPECT_EQ(x.EffectiveRenderDpm(), kTextureDefaultDpm);
             EXPECT_FALSE(x.Tiled());
             EXPECT_EQ(x.Replace(), rtReplaceRed);
         }},
        {"TdtpAlphaToColorEffect",
         [](TdtpEffect& e) {
             auto& x = static_cast<TdtpAlphaToColorEffect&>(e);
             x.SetFgColor(0xFF112233u);
             x.SetBgColor(0x00FFFFFFu);
         },
         "<FgColor>purple</FgColor>",
         [](const TdtpEffect& e) {
             auto& x = static_cast<const TdtpAlphaToColorEffect&>(e);
             // The unreadable "purple" gives 0xFF000000, and the missing BgColor reads as
             // 0xFFFFFFFF.
             EXPECT_EQ(x.FgColor(), 0xFF000000u);
             EXPECT_EQ(x.BgColor(), 0xFFFFFFFFu);
         }},
    };
    return cases;
}

TEST(EveryColourEffect, XmlRoundTripUndoRedoAndDamagedValues) {
    RegisterTestEffects();
    for (const TEffectCase& c : EffectCases()) {
        SCOPED_TRACE(c.ClassName);
        TdtpDocument doc;
        doc.ArchiveWriteStream("Index.xml", "<index/>");
        TdtpPage* page = doc.CurrentPage();
        auto owned = std::make_unique<TPaintedShape>();
        TPaintedShape* shape = owned.get();
        page->ShapeAdd(std::move(owned));
        shape->SetDocBounds(1, 1, 6, 4);
        doc.UndoClear();
        // The page with the shape but no effect, the state that undoing everything must bring
        // back.
        const std::string empty = PageXml(*page);

        const TEffectClassHolder* cls = FindEffectClass(c.ClassName);
        ASSERT_NE(cls, nullptr);
        TdtpEffect* e = shape->EffectAddClass(cls);
        const std::string fresh = PageXml(*page);
        // Taking the count before Change lets the check see that the setters add undo steps.
        const int before = doc.UndoCount();
        c.Change(*e);
        const std::string changed = PageXml(*page);
        ASSERT_NE(changed, fresh);
        EXPECT_GT(doc.UndoCount(), before) << "property changes are recorded";

        // XML: what is saved reads back to the same XML.
        pugi::xml_document x;
        // Loads the saved XML into a separate shape, so the comparison covers reading as well as
        // writing.
        XmlFromString(x, ShapeXml(*shape));
        TPaintedShape back;
        back.LoadFromXml(x.document_element());
        EXPECT_EQ(ShapeXml(back), ShapeXml(*shape));

        // Undo walks back through the changes to no effect; redo forward again.
        const int steps = doc.UndoCount();
        for (int i = 0; i < steps - 1; ++i) doc.Undo();
        EXPECT_EQ(PageXml(*page), fresh);
        doc.Undo();
        EXPECT_EQ(PageXml(*page), empty);
        for (int i = 0; i < steps; ++i) doc.Redo();
        EXPECT_EQ(PageXml(*page), changed);
        // Deleting and undoing brings the effect back with its values.
        shape->EffectDelete(0);
        doc.Undo();
        EXPECT_EQ(PageXml(*page), changed);

        // Damaged, missing and unknown values.
        pugi::xml_document d;
        // Wraps the damaged fragment in an effect element named after the class, the form
        // CreateEffectByClassName and LoadFromXml read.
        XmlFromString(d, std::string("<effect><ClassName>") + c.ClassName + "</ClassName>" + c.Damaged + "</effect>");
        auto fromFile = CreateEffectByClassName(c.ClassName);
        fromFile->LoadFromXml(d.document_element());
        // The checks run after Prepare, on the values the effect would be drawn with.
        fromFile->Prepare();
        c.CheckDamaged(*fromFile);
        // And it draws without complaint.
        TBitmap32 b = Sample();
        // Only drawing without failing is required here; no pixel is checked.
        fromFile->ApplyTo(b, CacheContext(1));
    }
}

} // namespace
