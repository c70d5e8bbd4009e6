// Masks through the shape's cache: each mask class against hand-worked
// coverage, the order of masks, margins, unknown classes, the XML form and
// values from files.
#include "effect_test_util.h"
#include "effects/bitmap_mask.h"
#include "effects/feather_mask.h"
#include "effects/mask_effect.h"
#include "effects/polygon_mask.h"

#include <cmath>

using namespace orlenza;
using namespace orlenza::test;

namespace {

class Masks : public ::testing::Test {
protected:
    void SetUp() override { RegisterTestEffects(); }
    // A shape of w x h mm painted opaque in kColor.
    TdtpMaskEffect& Masked(float w, float h) {
        shape.SetDocBounds(0, 0, w, h);
        shape.FMark = shape.FColor = kColor;
        return *AddEffect<TdtpMaskEffect>(shape);
    }
    static int Alpha(const TBitmap32& b, int x, int y) { return int(b.Pixel(x, y) >> 24); }
    static constexpr TColor32 kColor = 0xFF204080u;
    TPaintedShape shape;
};

// The part of pixel (x, y) inside the ellipse inscribed in w x h, by 16 x 16
// samples.
double EllipseCover(int x, int y, double w, double h) {
    int in = 0;
    for (int j = 0; j < 16; ++j)
        for (int i = 0; i < 16; ++i) {
            double u = (x + (i + 0.5) / 16 - w / 2) / (w / 2), v = (y + (j + 0.5) / 16 - h / 2) / (h / 2);
            in += u * u + v * v <= 1;
        }
    return in / 256.0;
}

TEST_F(Masks, EllipseKeepsTheInscribedEllipseWithSoftEdges) {
    auto& e = Masked(60, 40);
    e.MaskAdd<TdtpPolygonMask>();
    const TBitmap32& c = BuildCache(shape, 2);
    ASSERT_EQ(c.Width(), 120);
    ASSERT_EQ(c.Height(), 80);
    int partial = 0;
    double error = 0;
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 120; ++x) {
            const double want = 255 * EllipseCover(x, y, 120, 80);
            // The 64-point outline stays within a few levels of the true
            // ellipse, a little more at the flat tops of the arcs.
            ASSERT_NEAR(Alpha(c, x, y), want, 24) << x << "," << y;
            error += std::abs(Alpha(c, x, y) - want);
            partial += Alpha(c, x, y) > 0 && Alpha(c, x, y) < 255;
            // Colours are never changed.
            ASSERT_EQ(c.Pixel(x, y) & 0xFFFFFF, kColor & 0xFFFFFF);
        }
    EXPECT_GT(partial, 100); // anti-aliased all round
    // Chords of 1/64 of the circle lie some 0.05 pixels inside it on average.
    EXPECT_LT(error / partial, 12);
}

TEST_F(Masks, FormsFillTheirPlaceInTheView) {
    struct Case {
        TdtpPolygonMaskShape Form;
        // Points (fractions of the view) that must be kept and removed.
        std::vector<TFloatPoint> In, Out;
    };
    const Case cases[] = {
        {msRoundRect, {{0.5f, 0.02f}, {0.02f, 0.5f}, {0.1f, 0.1f}}, {{0.01f, 0.01f}, {0.99f, 0.99f}}},
        // One arm straight up, touching the top in the middle; the inner
        // corners leave the lower middle open.
        {msStar, {{0.5f, 0.1f}, {0.5f, 0.5f}, {0.15f, 0.41f}, {0.25f, 0.92f}}, {{0.4f, 0.05f}, {0.5f, 0.95f}, {0.02f, 0.9f}}},
    };
    for (const Case& k : cases) {
        shape.Clear();
        auto& e = Masked(100, 100);
        e.MaskAdd<TdtpPolygonMask>()->SetShape(k.Form);
        const TBitmap32& c = BuildCache(shape, 1);
        for (auto p : k.In) EXPECT_EQ(Alpha(c, int(p.X * 100), int(p.Y * 100)), 255) << int(k.Form) << " " << p.X << "," << p.Y;
        for (auto p : k.Out) EXPECT_EQ(Alpha(c, int(p.X * 100), int(p.Y * 100)), 0) << int(k.Form) << " " << p.X << "," << p.Y;
    }
}

// Left 0.25 and Width 0.5: a polygon mask reads Width as a size, a bitmap
// mask as the right edge.
TEST_F(Masks, PositionFractionsOfPolygonAndBitmapMasks) {
    auto& e = Masked(40, 10);
    auto* p = e.MaskAdd<TdtpPolygonMask>();
    p->SetStyle(psUser);
    for (auto [x, y] : {std::pair{0, 0}, {1, 0}, {1, 1}, {0, 1}}) p->AddPoint(float(x), float(y));
    p->SetBounds(0.25f, 0, 0.5f, 1);
    const TBitmap32& c = BuildCache(shape, 1);
    for (int x = 0; x < 40; ++x) EXPECT_EQ(Alpha(c, x, 5), x >= 10 && x < 30 ? 255 : 0) << "polygon " << x;

    e.MaskDelete(0);
    ASSERT_EQ(e.MaskCount(), 0);
    auto* b = e.MaskAdd<TdtpBitmapMask>();
    TBitmap32 white(3, 3);
    white.Clear(0x00FFFFFFu); // the picture's alpha is ignored
    b->Image().SetBitmap(&white);
    b->SetBounds(0.25f, 0, 0.5f, 1);
    const TBitmap32& d = BuildCache(shape, 1);
    for (int x = 0; x < 40; ++x) EXPECT_EQ(Alpha(d, x, 5), x >= 10 && x < 20 ? 255 : 0) << "bitmap " << x;
    // Outside the picture the shape is kept when asked.
    b->SetOutsideIsTransparent(true);
    const TBitmap32& f = BuildCache(shape, 1);
    for (int x = 0; x < 40; ++x) EXPECT_EQ(Alpha(f, x, 5), 255) << "outside kept " << x;
}

TEST_F(Masks, BitmapMaskGreyLevelsAndRotations) {
    auto& e = Masked(40, 40);
    auto* b = e.MaskAdd<TdtpBitmapMask>();
    // White top-left, grey (30 + 60 + 90) / 3 = 60 top-right, black below.
    TBitmap32 pic(2, 2);
    pic.Clear(0xFF000000u);
    pic.SetPixel(0, 0, 0xFFFFFFFFu);
    pic.SetPixel(1, 0, 0xFF1E3C5Au);
    b->Image().SetBitmap(&pic);
    struct Case {
        TdtpRotationType R;
        int TopLeft, TopRight, BottomLeft, BottomRight;
    };
    // frRotate90 turns the picture counter-clockwise, frRotate270 clockwise.
    const Case cases[] = {
        {frRotate0, 255, 60, 0, 0},   {frRotateFree, 255, 60, 0, 0}, {frRotate90, 60, 0, 255, 0},
        {frRotate180, 0, 0, 60, 255}, {frRotate270, 0, 255, 0, 60},
    };
    for (const Case& k : cases) {
        b->SetRotation(k.R);
        const TBitmap32& c = BuildCache(shape, 1);
        EXPECT_NEAR(Alpha(c, 5, 5), k.TopLeft, 2) << int(k.R);
        EXPECT_NEAR(Alpha(c, 34, 5), k.TopRight, 2) << int(k.R);
        EXPECT_NEAR(Alpha(c, 5, 34), k.BottomLeft, 2) << int(k.R);
        EXPECT_NEAR(Alpha(c, 34, 34), k.BottomRight, 2) << int(k.R);
    }
}

TEST_F(Masks, MissingPicturesUnknownClassesAndFlips) {
    auto& e = Masked(10, 10);
    // A bitmap mask without a picture covers nothing: multiply removes all.
    auto* b = e.MaskAdd<TdtpBitmapMask>();
    EXPECT_EQ(Alpha(BuildCache(shape, 1), 5, 5), 0);
    b->SetFlipAlphaChannel(true);
    EXPECT_EQ(Alpha(BuildCache(shape, 1), 5, 5), 255);
    e.MaskDelete(0);

    // A class the program does not know: coverage 0, its element kept.
    pugi::xml_document x;
    XmlFromString(x, "<effect><ClassName>TdtpMaskEffect</ClassName><Enabled>True</Enabled><Source>-2</Source>"
                     "<Mask Index=\"1\"><ClassName>TdtpFancyMask</ClassName><Enabled>True</Enabled>"
                     "<Operation>0</Operation><Sparkle>7</Sparkle></Mask></effect>");
    e.LoadFromXml(x.document_element());
    ASSERT_EQ(e.MaskCount(), 1);
    EXPECT_EQ(Alpha(BuildCache(shape, 1), 5, 5), 0);
    const std::string saved = ShapeXml(shape);
    EXPECT_NE(saved.find("<ClassName>TdtpFancyMask</ClassName>"), std::string::npos) << saved;
    EXPECT_NE(saved.find("<Sparkle>7</Sparkle>"), std::string::npos) << saved;
}

// An ellipse cut (multiply) and then a feather (replace): the ellipse with a
// soft edge inside its outline; a disabled mask changes nothing but keeps
// its margins.
TEST_F(Masks, FeatherAfterEllipseSoftensInsideTheOutline) {
    auto& e = Masked(60, 40);
    e.MaskAdd<TdtpPolygonMask>();
    const TBitmap32 hard = BuildCache(shape, 2);
    auto* f = e.MaskAdd<TdtpFeatherMask>();
    EXPECT_EQ(f->Operation(), moReplace);
    f->SetFeather(0.05f);
    // 60 mm * 0.05 * 1.5 on every side.
    EXPECT_FLOAT_EQ(shape.CurbLeft(), 4.5f);
    EXPECT_FLOAT_EQ(shape.CurbBottom(), 4.5f);
    const TBitmap32& soft = BuildCache(shape, 2);
    ASSERT_EQ(soft.Width(), 120 + 18);
    const int m = 9; // the margin in pixels
    EXPECT_EQ(Alpha(soft, m + 60, m + 40), 255);
    int softer = 0;
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 120; ++x) {
            const int h = Alpha(hard, x, y), s = Alpha(soft, x + m, y + m);
            ASSERT_LE(s, h) << x << "," << y; // never beyond the outline
            softer += h == 255 && s < 255;
        }
    EXPECT_GT(softer, 300);
    // Nothing outside the shape's rectangle becomes visible.
    for (int x = 0; x < soft.Width(); ++x) EXPECT_EQ(Alpha(soft, x, 2), 0);

    f->SetEnabled(false);
    EXPECT_FLOAT_EQ(shape.CurbLeft(), 4.5f);
    const TBitmap32& off = BuildCache(shape, 2);
    for (int y = 0; y < 80; y += 7)
        for (int x = 0; x < 120; x += 7) ASSERT_EQ(Alpha(off, x + m, y + m), Alpha(hard, x, y)) << x << "," << y;
}

// A form that reaches past the cache's left edge is clipped there; a size of
// 0 or less, or a picture whose right edge lies left of its left edge,
// covers nothing.
TEST_F(Masks, PlacementsPastTheEdgesAndInsideOut) {
    auto& e = Masked(40, 10);
    auto* p = e.MaskAdd<TdtpPolygonMask>();
    p->SetStyle(psUser);
    for (auto [x, y] : {std::pair{0, 0}, {1, 0}, {1, 1}, {0, 1}}) p->AddPoint(float(x), float(y));
    p->SetBounds(-0.5f, 0, 1, 1);
    const TBitmap32& c = BuildCache(shape, 1);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 40; ++x) ASSERT_EQ(Alpha(c, x, y), x < 20 ? 255 : 0) << x << "," << y;
    p->SetBounds(0.2f, 0, -0.5f, 1);
    EXPECT_EQ(Alpha(BuildCache(shape, 1), 5, 5), 0);
    p->SetBounds(0.2f, 0, 0, 1);
    EXPECT_EQ(Alpha(BuildCache(shape, 1), 5, 5), 0);

    e.MaskDelete(0);
    auto* b = e.MaskAdd<TdtpBitmapMask>();
    TBitmap32 white(2, 2);
    white.Clear(0xFFFFFFFFu);
    b->Image().SetBitmap(&white);
    b->SetBounds(0.75f, 0, 0.25f, 1);
    b->SetOutsideIsTransparent(true);
    const TBitmap32& d = BuildCache(shape, 1);
    for (int x = 0; x < 40; ++x) EXPECT_EQ(Alpha(d, x, 5), 255) << x;
    b->SetOutsideIsTransparent(false);
    EXPECT_EQ(Alpha(BuildCache(shape, 1), 30, 5), 0);
}

TEST_F(Masks, OperationsCombineInListOrder) {
    auto& e = Masked(10, 10);
    // A flipped base mask covers everything (255); multiply keeps the shape,
    // then subtracting an unflipped ellipse cuts a hole in its middle.
    auto* all = e.MaskAdd<TdtpMask>();
    all->SetFlipAlphaChannel(true);
    auto* hole = e.MaskAdd<TdtpPolygonMask>();
    hole->SetOperation(moSubstract);
    const TBitmap32& c = BuildCache(shape, 4);
    EXPECT_EQ(Alpha(c, 20, 20), 0);
    EXPECT_EQ(Alpha(c, 0, 0), 255);
    e.MaskExchange(0, 1);
    // Subtracting first leaves the corners; multiplying by 255 keeps them.
    const TBitmap32& d = BuildCache(shape, 4);
    EXPECT_EQ(Alpha(d, 20, 20), 0);
    EXPECT_EQ(Alpha(d, 0, 0), 255);
    hole->SetOperation(moReplace);
    e.MaskExchange(0, 1); // [hole, all]: all replaces with 255 everywhere
    EXPECT_EQ(Alpha(BuildCache(shape, 4), 20, 20), 255);
    e.MaskExchange(0, 1); // [all, hole]: the ellipse replaces
    EXPECT_EQ(Alpha(BuildCache(shape, 4), 20, 20), 255);
    EXPECT_EQ(Alpha(BuildCache(shape, 4), 0, 0), 0);
}

TEST_F(Masks, XmlRoundTripAndValuesFromFiles) {
    auto& e = Masked(20, 20);
    auto* f = e.MaskAdd<TdtpFeatherMask>();
    f->SetFeather(0.05f);
    f->SetFlipAlphaChannel(true);
    f->SetOperation(moMax);
    auto* b = e.MaskAdd<TdtpBitmapMask>(false);
    b->SetBounds(0.1f, 0.2f, 0.7f, 0.9f);
    b->SetRotation(frRotate270);
    b->SetOutsideIsTransparent(true);
    auto* p = e.MaskAdd<TdtpPolygonMask>();
    p->SetShape(msStar);
    p->SetGlyphText("Hé");
    p->SetGlyphFontName("Sans");
    p->SetGlyphFontStyles(TdtpPolygonMask::kGlyphBold | TdtpPolygonMask::kGlyphStrikeOut);
    const std::string first = ShapeXml(shape);
    EXPECT_NE(first.find("<Mask Index=\"3\">"), std::string::npos) << first;
    EXPECT_NE(first.find("<Bold>"), std::string::npos) << first;

    pugi::xml_document x;
    XmlFromString(x, first);
    TPaintedShape copy;
    copy.LoadFromXml(x.document_element());
    EXPECT_EQ(ShapeXml(copy), first);
    auto* e2 = copy.EffectByClass<TdtpMaskEffect>();
    ASSERT_TRUE(e2);
    ASSERT_EQ(e2->MaskCount(), 3);
    EXPECT_FALSE(e2->Masks(1)->Enabled());
    EXPECT_EQ(e2->Masks(0)->Parent(), e2);
    EXPECT_TRUE(static_cast<TdtpPolygonMask*>(e2->Masks(2))->PolygonChanged());

    // Values from files: missing elements read their defaults, others are
    // kept finite and within their bounds.
    pugi::xml_document y;
    XmlFromString(y, "<effect><Mask><ClassName>TdtpFeatherMask</ClassName><Feather>NaN</Feather></Mask>"
                     "<Mask><ClassName>TdtpFeatherMask</ClassName><Feather>5</Feather><Operation>99</Operation></Mask>"
                     "<Mask><ClassName>TdtpPolygonMask</ClassName><Left>1e30</Left><Width>-inf</Width>"
                     "<Shape>9</Shape><Style>-3</Style></Mask></effect>");
    TdtpMaskEffect loaded;
    loaded.LoadFromXml(y.document_element());
    ASSERT_EQ(loaded.MaskCount(), 3);
    auto* f0 = static_cast<TdtpFeatherMask*>(loaded.Masks(0));
    auto* f1 = static_cast<TdtpFeatherMask*>(loaded.Masks(1));
    auto* p2 = static_cast<TdtpPolygonMask*>(loaded.Masks(2));
    EXPECT_FALSE(f0->Enabled());
    EXPECT_EQ(f0->Feather(), 0);
    EXPECT_EQ(f0->Operation(), moMultiply); // a missing element reads 0
    EXPECT_EQ(f1->Feather(), kMaxFeather);
    EXPECT_EQ(f1->Operation(), moExclusion);
    EXPECT_EQ(p2->Left(), kMaxMaskFraction);
    EXPECT_EQ(p2->Width(), 1.0f); // not a number: the default
    EXPECT_EQ(p2->Height(), 1.0f);
    EXPECT_EQ(p2->Shape(), msStar);
    EXPECT_EQ(p2->Style(), psUser);
    EXPECT_EQ(loaded.Masks(3), nullptr);
    EXPECT_EQ(TdtpMask::MaskNameOf("TdtpFeatherMask"), "FeatherMask");
}

TEST_F(Masks, RegistryAndEffectName) {
    EXPECT_EQ(TdtpMaskEffect().EffectName(), "Mask");
    std::vector<std::string> published;
    for (auto* h : ListPublishedMasks()) published.push_back(h->FClassName);
    EXPECT_EQ(published, (std::vector<std::string>{"TdtpFeatherMask", "TdtpBitmapMask", "TdtpPolygonMask"}));
    EXPECT_EQ(GetMaskClass("tdtpfeathermask").FClassName, "TdtpMask");
    EXPECT_EQ(GetMaskClass("TdtpPolygonMask").Create()->ClassName(), std::string("TdtpPolygonMask"));
    EXPECT_EQ(ListPublishedEffects().front().Name, "Mask");
}

} // namespace
