// Shadow, transparency and reflection: hand-worked pixels through the shape's
// cache, their margins, XML forms and undo texts.
#include "effect_test_util.h"
#include "effects/reflection_effect.h"
#include "effects/shadow_effect.h"
#include "effects/transparent_effect.h"

using namespace orlenza;
using namespace orlenza::test;

namespace {

class Silhouette : public ::testing::Test {
protected:
    void SetUp() override { RegisterTestEffects(); }
    // A shape of w x h mm painted opaque in kColor (no mark), cached at 1 pixel per mm.
    TPaintedShape& Shape(float w, float h) {
        shape.SetDocBounds(0, 0, w, h);
        shape.FMark = shape.FColor = kColor;
        return shape;
    }
    static constexpr TColor32 kColor = 0xFF204080u;
    TPaintedShape shape;
};

TEST_F(Silhouette, HardShadowIsTheSilhouetteOffsetInItsColour) {
    Shape(4, 2);
    auto* s = AddEffect<TdtpShadowEffect>(shape);
    s->SetDeltaS(2);
    s->SetBlur(0);
    s->SetColor(0x0000FF); // red
    // Margins: right and bottom by the offset, nothing left or top.
    EXPECT_FLOAT_EQ(shape.CurbLeft(), 0);
    EXPECT_FLOAT_EQ(shape.CurbRight(), 2);
    EXPECT_FLOAT_EQ(shape.CurbBottom(), 2);
    const TBitmap32& c = BuildCache(shape, 1);
    ASSERT_EQ(c.Width(), 6);
    ASSERT_EQ(c.Height(), 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) {
            TColor32 want = 0; // transparent margins become the level 0
            if (x < 4 && y < 2) want = kColor;
            else if (x >= 2 && y >= 2) want = 0xFFFF0000u;
            EXPECT_EQ(c.Pixel(x, y), want) << x << "," << y;
        }
}

// A 1 mm shape at 1 pixel per mm, its shadow 5 pixels to the right, blur 3:
// four box passes of width 3 each way; the single pixel's level 65280 ends
// at 3591 in the middle (alpha 14), and the shadow reaches 4 pixels each way.
TEST_F(Silhouette, BlurredShadowReachesTwiceTheBoxWidthLess2) {
    Shape(1, 1);
    auto* s = AddEffect<TdtpShadowEffect>(shape);
    s->SetDeltaS(5);
    s->SetDeltaX(1);
    s->SetDeltaY(0);
    s->SetBlur(3);
    s->SetColor(0x0000FF);
    EXPECT_FLOAT_EQ(shape.CurbLeft(), 0); // 4.5 - 5 counts as 0
    EXPECT_FLOAT_EQ(shape.CurbRight(), 9.5f);
    EXPECT_FLOAT_EQ(shape.CurbTop(), 4.5f);
    EXPECT_FLOAT_EQ(shape.CurbBottom(), 4.5f);
    const TBitmap32& c = BuildCache(shape, 1);
    ASSERT_EQ(c.Width(), 11);
    ASSERT_EQ(c.Height(), 11);
    EXPECT_EQ(c.Pixel(0, 5), kColor);
    EXPECT_EQ(c.Pixel(5, 5), 0x0EFF0000u);
    for (int y = 0; y < 11; ++y)
        for (int x = 1; x < 11; ++x) {
            bool reached = std::abs(x - 5) <= 4 && std::abs(y - 5) <= 4;
            EXPECT_EQ(c.Pixel(x, y) != 0, reached) << x << "," << y;
        }
}

TEST_F(Silhouette, ShadowMarginsIntensityAndBounds) {
    TdtpShadowEffect s;
    s.SetDeltaS(2);
    s.SetDeltaX(1);
    s.SetDeltaY(1);
    s.SetBlur(1);
    float l = 0, t = 0, r = 0, b = 0;
    s.AdjustCurbs(l, t, r, b);
    EXPECT_FLOAT_EQ(l, 0);
    EXPECT_FLOAT_EQ(t, 0);
    EXPECT_FLOAT_EQ(r, 3.5f);
    EXPECT_FLOAT_EQ(b, 3.5f);
    s.SetIntensity(-3);
    EXPECT_EQ(s.Intensity(), 0);
    s.SetBlur(std::nanf(""));
    EXPECT_EQ(s.Blur(), 0);
    s.SetDeltaS(1e30f);
    EXPECT_EQ(s.DeltaS(), kMaxEffectMillimetres);
    // A half-transparent pixel with intensity 2 casts an opaque shadow.
    TBitmap32 b2(3, 1);
    b2.SetPixel(0, 0, 0x80FFFFFFu);
    TdtpShadowEffect hard;
    hard.SetDeltaS(1);
    hard.SetDeltaY(0);
    hard.SetBlur(0);
    hard.SetIntensity(2);
    hard.ApplyTo(b2, CacheContext(1));
    EXPECT_EQ(b2.Pixel(1, 0), 0xFF000000u);
}

TEST_F(Silhouette, ColourKeyWithTolerance) {
    struct Case {
        TColor32 pixel;
        int tolerance;
        bool cleared;
    };
    const Case cases[] = {
        {0xFFFFFFFFu, 0, true},   {0xFFFEFFFFu, 0, false}, {0xFFD2DCE6u, 50, true}, // (210, 220, 230)
        {0xFFC8DCE6u, 50, false}, // red 200 < 205
        {0x80CDCDCDu, 50, true},  // half transparent, inside
        {0x00FFFFFFu, 50, false}, // already transparent: untouched
        {0x00FFFFFEu, 50, false}, {0xFF000000u, 300, true}, {0xFFFFFFFFu, -1, false},
    };
    for (const Case& k : cases) {
        TBitmap32 b(3, 2);
        b.Clear(k.pixel);
        TdtpTransparentEffect e;
        e.SetTransColor(0xFFFFFF);
        e.SetTolerance(k.tolerance);
        e.ApplyTo(b, CacheContext(1));
        EXPECT_EQ(b.Pixel(2, 1), k.cleared ? 0x00FFFFFFu : k.pixel) << std::hex << k.pixel << " tol " << std::dec << k.tolerance;
    }
}

// 2 x 4 mm shape, gap 2 mm, alpha step 1, nothing left out: the cache is the
// shape, the gap and the mirror, which is most opaque next to the shape.
TEST_F(Silhouette, ReflectionRampAndGap) {
    Shape(2, 4);
    auto* r = AddEffect<TdtpReflectionEffect>(shape);
    r->SetDeltaX(1);
    r->SetDeltaY(2);
    r->SetDeltaZ(0);
    EXPECT_FLOAT_EQ(shape.CurbBottom(), 6);
    const TBitmap32& c = BuildCache(shape, 1);
    ASSERT_EQ(c.Height(), 10);
    const TColor32 rgb = kColor & 0x00FFFFFFu;
    const TColor32 want[10] = {kColor, kColor, kColor, kColor, 0x00FFFFFFu, 0x00FFFFFFu,
                               rgb | 0x03000000u, rgb | 0x02000000u, rgb | 0x01000000u, rgb};
    for (int y = 0; y < 10; ++y) EXPECT_EQ(c.Pixel(1, y), want[y]) << y;
    // Size 100 reflects nothing; a step of 3 grows the alpha every third row.
    r->SetDeltaZ(100);
    EXPECT_EQ(BuildCache(shape, 1).Pixel(0, 6), 0x00FFFFFFu);
    r->SetDeltaZ(0);
    r->SetDeltaX(3);
    const TBitmap32& c3 = BuildCache(shape, 1);
    EXPECT_EQ(c3.Pixel(0, 6) >> 24, 1u); // rows 0 (multiple of 3) before row 3
    // A gap that overlaps the shape more than its height adds no margin.
    r->SetDeltaY(-10);
    EXPECT_FLOAT_EQ(shape.CurbBottom(), 0);
}

// Shadow then reflection on a shape: the chain's order shows in the pixels
// (the reflection mirrors the opaque shadow too).
TEST_F(Silhouette, ChainOrderShowsInThePixels) {
    Shape(2, 2);
    auto* s = AddEffect<TdtpShadowEffect>(shape);
    s->SetDeltaS(1);
    s->SetDeltaX(0);
    s->SetDeltaY(1);
    s->SetBlur(0);
    auto* r = AddEffect<TdtpReflectionEffect>(shape);
    r->SetDeltaX(1);
    r->SetDeltaY(0);
    r->SetDeltaZ(0);
    // Curbs: bottom 1 (shadow) + 0 + 2 (reflection) = 3; cache 2 x 5: rows
    // 0-1 shape, row 2 shadow, rows 3-4 the mirror of rows 1 and 0... after
    // the shadow: row 2 (shadow, opaque) mirrors onto row 2 itself.
    const TBitmap32& c = BuildCache(shape, 1);
    ASSERT_EQ(c.Height(), 5);
    EXPECT_EQ(c.Pixel(0, 2), 0xFF000000u);
    EXPECT_EQ(c.Pixel(0, 3), (kColor & 0x00FFFFFFu) | 0x01000000u);
    EXPECT_EQ(c.Pixel(0, 4), kColor & 0x00FFFFFFu);
    // The other way round the reflection happens first and is shadowed.
    shape.EffectExchange(0, 1);
    const TBitmap32& d = BuildCache(shape, 1);
    EXPECT_EQ(d.Pixel(0, 2), 0xFF000000u) << "the shadow of the shape's row 1";
    EXPECT_EQ(d.Pixel(0, 4), 0x01000000u) << "the faint shadow of the mirror's row 3";
}

TEST_F(Silhouette, XmlFormsAndDefaults) {
    Shape(3, 3);
    auto* s = AddEffect<TdtpShadowEffect>(shape);
    s->SetDeltaA(0);
    s->SetColor(0x00336699);
    AddEffect<TdtpTransparentEffect>(shape);
    AddEffect<TdtpReflectionEffect>(shape);
    std::string xml = ShapeXml(shape);
    EXPECT_NE(xml.find("<Effect Index=\"1\"><ClassName>TdtpShadowEffect</ClassName><Enabled>true</Enabled>"
                       "<Source>-2</Source><DeltaA>0</DeltaA><DeltaS>1</DeltaS><DeltaX>1</DeltaX><DeltaY>1</DeltaY>"
                       "<Intensity>1</Intensity><Blur>1</Blur><Color>$00336699</Color></Effect>"),
              std::string::npos)
        << xml;
    EXPECT_NE(xml.find("<ClassName>TdtpTransparentEffect</ClassName><Enabled>true</Enabled><Source>-2</Source>"
                       "<Tolerance>50</Tolerance><TransColor>$00000000</TransColor>"),
              std::string::npos);
    EXPECT_NE(xml.find("<ClassName>TdtpReflectionEffect</ClassName><Enabled>true</Enabled><Source>-2</Source>"
                       "<DeltaX>2</DeltaX><DeltaZ>2</DeltaZ><DeltaY>2</DeltaY>"),
              std::string::npos);
    pugi::xml_document x;
    XmlFromString(x, xml);
    TPaintedShape back;
    back.LoadFromXml(x.document_element());
    EXPECT_EQ(ShapeXml(back), xml);
    EXPECT_EQ(static_cast<TdtpShadowEffect*>(back.Effects(0))->DeltaA(), 0);

    // Missing elements: DeltaA 13, DeltaS 1, everything else 0; values
    // outside their bounds and non-numbers are brought back.
    pugi::xml_document y;
    XmlFromString(y, "<e><ClassName>TdtpShadowEffect</ClassName><Intensity>-4</Intensity><Blur>nan</Blur>"
                     "<DeltaX>1e30</DeltaX></e>");
    TdtpShadowEffect d;
    d.LoadFromXml(y.document_element());
    EXPECT_EQ(d.DeltaA(), 13);
    EXPECT_EQ(d.DeltaS(), 1);
    EXPECT_EQ(d.DeltaY(), 0);
    EXPECT_EQ(d.Intensity(), 0);
    EXPECT_EQ(d.Blur(), 0);
    EXPECT_EQ(d.DeltaX(), kMaxEffectMillimetres);
    TdtpReflectionEffect r;
    r.LoadFromXml(y.document_element());
    EXPECT_EQ(r.DeltaX(), 0);
    EXPECT_EQ(r.DeltaZ(), 0);
    TdtpTransparentEffect t;
    t.LoadFromXml(y.document_element());
    EXPECT_EQ(t.Tolerance(), 0);
}

TEST_F(Silhouette, UndoTextsAndReplay) {
    TdtpDocument doc;
    auto owned = std::make_unique<TPaintedShape>();
    TPaintedShape* p = owned.get();
    doc.CurrentPage()->ShapeAdd(std::move(owned));
    p->SetDocBounds(0, 0, 5, 5);
    auto* s = AddEffect<TdtpShadowEffect>(*p);
    auto* r = AddEffect<TdtpReflectionEffect>(*p);
    doc.UndoClear();
    s->SetBlur(2.5f);
    s->SetDeltaA(90);
    s->SetColor(0x00FF00);
    r->SetDeltaZ(40);
    ASSERT_EQ(doc.UndoCount(), 4);
    EXPECT_EQ(doc.UndoList()[0]->Prop(), "0.Blur");
    EXPECT_EQ(doc.UndoList()[0]->Value(), "1");
    EXPECT_EQ(doc.UndoList()[1]->Prop(), "0.DeltaA");
    EXPECT_EQ(doc.UndoList()[1]->Value(), "13");
    EXPECT_EQ(doc.UndoList()[2]->Value(), "0");
    EXPECT_EQ(doc.UndoList()[3]->Prop(), "1.DeltaZ");
    for (int i = 0; i < 4; ++i) doc.Undo();
    EXPECT_EQ(s->Blur(), 1);
    EXPECT_EQ(s->DeltaA(), 13);
    EXPECT_EQ(s->Color(), 0);
    EXPECT_EQ(r->DeltaZ(), 2);
    for (int i = 0; i < 4; ++i) doc.Redo();
    EXPECT_EQ(s->Blur(), 2.5f);
    EXPECT_EQ(r->DeltaZ(), 40);
}

TEST(EffectPanel, PublishedEffectsInPanelOrder) {
    RegisterEffectClasses();
    std::vector<std::string> names;
    for (auto& p : ListPublishedEffects())
        if (p.Class->FClassName.rfind("Ttst", 0) != 0) names.push_back(p.Name);
    // The effects built so far, in the panel's order.
    EXPECT_EQ(names, (std::vector<std::string>{"Mask", "Brightness/Contrast", "HSL Adjustment", "Sepia", "Shadow",
                                               "Frame", "Gradient", "Texture", "Reflection", "Blur", "WhiteBalance", "Noise",
                                               "Bevel", "MotionBlur", "Sharpen"}));
    for (const char* hidden :
         {"TdtpTransparentEffect", "TdtpCMYKEffect", "TdtpAlphaToColorEffect", "TdtpImageEnEffect"})
        EXPECT_FALSE(FindEffectClass(hidden)->FIsPublished) << hidden;
}

} // namespace
