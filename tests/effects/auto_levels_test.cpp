// Automatic levels: the histogram, the level and target arithmetic, and the
// effect it installs (with undo, and nothing done where nothing can be measured).
#include "effect_test_util.h"
#include "effects/auto_levels.h"
#include "effects/shadow_effect.h"
#include "effects/transparent_effect.h"

using namespace orlenza;
using namespace orlenza::test;

namespace {

TEST(AutoLevels, HistogramAndLevels) {
    TBitmap32 b(3, 1);
    b.SetPixel(0, 0, 0xFFFFFFFFu);
    b.SetPixel(1, 0, 0xFF000000u);
    b.SetPixel(2, 0, 0x00FF0000u); // transparent pixels count too: red only
    TLevelsHistogram h = LevelsHistogram(b);
    EXPECT_EQ(h[255], (256 + 61) / 256);
    EXPECT_EQ(h[0], (256 + 21 + 174) / 256);

    TLevelsHistogram two{};
    two[50] = 100;
    two[200] = 100;
    TLevels l = LevelsFromHistogram(two);
    ASSERT_TRUE(l.Valid);
    EXPECT_DOUBLE_EQ(l.Low, 50.0);   // the first bin crosses at its own index
    EXPECT_DOUBLE_EQ(l.High, 194.0); // 50 + 150 x 96 / 100
    const double th = 0.98 + 0.15 * (194.0 / 255 - 0.98), tl = 0.02 + 0.15 * (50.0 / 255 - 0.02);
    const double c = (th - tl) * 255 / 144;
    EXPECT_FLOAT_EQ(l.Contrast, float(c));
    EXPECT_FLOAT_EQ(l.Brightness, float(th * 255 - (67 * c + 127)));

    // Flat and empty histograms give nothing.
    TLevelsHistogram flat{};
    flat[90] = 1000;
    EXPECT_EQ(LevelsFromHistogram(flat).Low, LevelsFromHistogram(flat).High);
    EXPECT_FALSE(LevelsFromHistogram(flat).Valid);
    EXPECT_FALSE(LevelsFromHistogram(TLevelsHistogram{}).Valid);
}

TEST(AutoLevels, ReplacesTheShapesLevelsInOneUndoStep) {
    RegisterTestEffects();
    TdtpDocument doc;
    auto owned = std::make_unique<TPaintedShape>();
    TPaintedShape* shape = owned.get();
    doc.CurrentPage()->ShapeAdd(std::move(owned));
    shape->SetDocBounds(0, 0, 20, 10);
    AddEffect<TdtpBrightContrEffect>(*shape)->SetBrightness(40);
    AddEffect<TdtpShadowEffect>(*shape);
    AddEffect<TdtpBrightContrEffect>(*shape)->SetContrast(3);
    doc.UndoClear();
    const std::string before = PageXml(*doc.CurrentPage());

    TdtpBrightContrEffect* e = AutoLevels(*shape);
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(shape->EffectCount(), 2);
    EXPECT_EQ(shape->Effects(0), e) << "in front without transparency effects";
    EXPECT_NE(dynamic_cast<TdtpShadowEffect*>(shape->Effects(1)), nullptr);
    EXPECT_TRUE(e->Enabled());
    doc.Undo();
    EXPECT_EQ(PageXml(*doc.CurrentPage()), before);
    doc.Redo();
    EXPECT_EQ(shape->EffectCount(), 2);

    // After the transparency effects.
    shape->EffectInsert(0, std::make_unique<TdtpTransparentEffect>());
    shape->EffectInsert(0, std::make_unique<TdtpTransparentEffect>());
    e = AutoLevels(*shape);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(shape->EffectIndexOf(e), 2);
    EXPECT_EQ(shape->EffectCount(), 4);

    // A flat picture or a shape too small to render: nothing changes, no undo step.
    auto flatOwned = std::make_unique<TPaintedShape>();
    TPaintedShape* flat = flatOwned.get();
    doc.CurrentPage()->ShapeAdd(std::move(flatOwned));
    flat->FMark = flat->FColor = Color32(90, 90, 90);
    AddEffect<TdtpBrightContrEffect>(*flat)->SetBrightness(40);
    for (float size : {50.0f, 0.2f}) {
        flat->SetDocBounds(0, 0, size, size);
        doc.UndoClear();
        const std::string now = PageXml(*doc.CurrentPage());
        EXPECT_EQ(AutoLevels(*flat), nullptr) << size;
        EXPECT_EQ(PageXml(*doc.CurrentPage()), now);
        EXPECT_EQ(doc.UndoCount(), 0);
    }
}

} // namespace
