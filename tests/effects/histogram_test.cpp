// The shape histogram (counts per channel and the grey series), the
// histogram window's levels effect, and the rule that puts a command's new
// effect once and before a CMYK proof.
#include "effect_test_util.h"
#include "effects/cmyk_effect.h"
#include "effects/effect_add.h"
#include "effects/histogram.h"
#include "effects/shadow_effect.h"

using namespace orlenza;
using namespace orlenza::test;

namespace {

// A white opaque pixel puts 255 in every channel. The loop checks each series separately, so each
// one counts that single pixel exactly once.
TEST(Histogram, OneWhitePixelCountsOnceAt255InEverySeries) {
    TBitmap32 b(1, 1);
    b.SetPixel(0, 0, 0xFFFFFFFFu);
    const TColorHistogram h = ColorHistogram(b);
    for (const auto* series : {&h.Red, &h.Green, &h.Blue, &h.Grey}) {
        EXPECT_EQ((*series)[255], 1);
        int64_t total = 0;
        for (int64_t c : *series) total += c;
        EXPECT_EQ(total, 1);
    }
    // Channels are counted apart; the grey series weighs them 61:174:21.
    TBitmap32 c(2, 1);
    c.SetPixel(0, 0, Color32(10, 20, 30));
    // This pixel has every channel at 0, so it lands in bin 0 of each channel and of the grey
    // series.
    c.SetPixel(1, 0, 0x00000000u); // transparent pixels count as they are stored
    const TColorHistogram k = ColorHistogram(c);
    EXPECT_EQ(k.Red[10], 1);
    EXPECT_EQ(k.Green[20], 1);
    EXPECT_EQ(k.Blue[30], 1);
    EXPECT_EQ(k.Red[0], 1);
    // The weights add up to 256, so this expression equals 1: only the transparent pixel falls in
    // grey bin 0.
    EXPECT_EQ(k.Grey[0], (21 + 174 + 61) / 256);
}

TEST(Histogram, ShapeIsDrawnAtOnePixelPerMillimetre) {
    TdtpDocument doc;
    auto owned = std::make_unique<TPaintedShape>();
    TPaintedShape* shape = owned.get();
    doc.CurrentPage()->ShapeAdd(std::move(owned));
    shape->FColor = shape->FMark = 0xFFFFFFFFu;
    // A 1 x 1 mm shape is drawn as a single pixel.
    shape->SetDocBounds(0, 0, 1, 1);
    TColorHistogram h = ShapeColorHistogram(*shape);
    EXPECT_EQ(h.Width, 1);
    EXPECT_EQ(h.Height, 1);
    EXPECT_EQ(h.Red[255], 1);
    EXPECT_EQ(h.Grey[255], 1);

    shape->SetDocBounds(0, 0, 12.4f, 3.6f);
    h = ShapeColorHistogram(*shape);
    // 12.4 x 3.6 mm gives 12 x 4 pixels, so the sizes are rounded to the nearest whole pixel, not
    // truncated.
    EXPECT_EQ(h.Width * h.Height, 12 * 4);
    // The shape is painted opaque white, so all 48 pixels count at blue 255.
    EXPECT_EQ(h.Blue[255], 48);
    // Too small to draw: nothing counted.
    shape->SetDocBounds(0, 0, 0.3f, 5);
    h = ShapeColorHistogram(*shape);
    EXPECT_EQ(h.Width, 0);
    EXPECT_EQ(h.Red[255], 0);
}

TEST(Histogram, LevelsEffectGoesBeforeAProofAndUndoesInOneStep) {
    RegisterTestEffects();
    TdtpDocument doc;
    auto owned = std::make_unique<TPaintedShape>();
    TPaintedShape* shape = owned.get();
    doc.CurrentPage()->ShapeAdd(std::move(owned));
    shape->SetDocBounds(0, 0, 20, 10);
    // The CMYK proof is the last effect. UndoClear then empties the history so that only the
    // levels command is counted.
    shape->EffectAdd(std::make_unique<TdtpCMYKEffect>());
    doc.UndoClear();
    TColorHistogram h;
    // Two grey peaks far apart give a nonzero contrast. A single grey level, as in flat below,
    // gives none, and nothing is added.
    h.Grey[50] = 100;
    h.Grey[200] = 100;
    TdtpBrightContrEffect* e = AddHistogramLevels(*shape, h);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(shape->EffectIndexOf(e), 0);
    EXPECT_FLOAT_EQ(e->Contrast(), LevelsFromHistogram(h.Grey).Contrast);
    EXPECT_EQ(doc.UndoCount(), 1);
    // One undo removes the levels effect and leaves only the proof.
    doc.Undo();
    EXPECT_EQ(shape->EffectCount(), 1);
    // A flat histogram adds nothing.
    TColorHistogram flat;
    flat.Grey[90] = 10;
    EXPECT_EQ(AddHistogramLevels(*shape, flat), nullptr);
    EXPECT_EQ(shape->EffectCount(), 1);
}

TEST(EffectAdd, OncePerClassAndBeforeATrailingProof) {
    TdtpDocument doc;
    auto owned = std::make_unique<TPaintedShape>();
    TPaintedShape* shape = owned.get();
    doc.CurrentPage()->ShapeAdd(std::move(owned));
    shape->SetDocBounds(0, 0, 20, 10);
    shape->EffectAdd(std::make_unique<TdtpBrightContrEffect>());
    shape->EffectAdd(std::make_unique<TdtpCMYKEffect>());
    doc.UndoClear();
    bool added = false;
    // The shadow goes in at index 1, before the trailing proof, not after it.
    TdtpEffect* shadow = AddEffectOnce(*shape, std::make_unique<TdtpShadowEffect>(), &added);
    EXPECT_TRUE(added);
    ASSERT_EQ(shape->EffectCount(), 3);
    EXPECT_EQ(shape->Effects(1), shadow);
    EXPECT_NE(dynamic_cast<TdtpCMYKEffect*>(shape->Effects(2)), nullptr);
    // A second shadow is not added. The existing one is returned, and it records no further undo
    // step.
    EXPECT_EQ(AddEffectOnce(*shape, std::make_unique<TdtpShadowEffect>(), &added), shadow);
    EXPECT_FALSE(added);
    EXPECT_EQ(shape->EffectCount(), 3);
    EXPECT_EQ(doc.UndoCount(), 1);
    // A proof that is not last does not hold the new effect back.
    shape->EffectExchange(0, 2);
    AddEffectOnce(*shape, std::make_unique<TdtpBrightContrEffect>(), &added);
    EXPECT_FALSE(added) << "one of that class is there already";
    // After the delete the list is [CMYK, shadow]. The new brightness/contrast effect is then
    // appended at index 2.
    shape->EffectDelete(2);
    AddEffectOnce(*shape, std::make_unique<TdtpBrightContrEffect>(), &added);
    EXPECT_TRUE(added);
    EXPECT_EQ(shape->EffectCount(), 3);
    EXPECT_NE(dynamic_cast<TdtpBrightContrEffect*>(shape->Effects(2)), nullptr);
}

} // namespace
