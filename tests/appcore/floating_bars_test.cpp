// The floating bars without widgets: which shape gets which bar, the
// pointer band that shows and fades a bar, the fade steps, and the bar
// commands on the document (class checks, one undo step each).
#include "core/floating_bars.h"

#include "core/document.h"
#include "core/page.h"
#include "core/place_items.h"
#include "effects/cmyk_effect.h"
#include "effects/frame_effect.h"
#include "effects/shadow_effect.h"
#include "project/engine_setup.h"
#include "shapes/bitmap_shape.h"
#include "shapes/polygon_shape.h"
#include "text/polygon_text.h"
#include "text/text_shape.h"

#include <gtest/gtest.h>

namespace orlenza {
namespace {

// A cropping photo gets the image bar unless the second argument is true, and a polygon text gets
// the text bar even then. A plain text shape, a base shape and null get no bar. FloatingBarPlace
// keeps x and moves y up: the point (100, 200) with 29 gives (100, 166).
TEST(FloatingBars, KindAndPlace) {
    TdtpCropBitmap photo;
    TdtpPolygonText text;
    TdtpTextShape plainText;
    TdtpShape plain;
    EXPECT_EQ(FloatingBarFor(&photo, false), fbImage);
    EXPECT_EQ(FloatingBarFor(&photo, true), fbNone) << "not while the image browser is shown";
    EXPECT_EQ(FloatingBarFor(&text, true), fbText);
    EXPECT_EQ(FloatingBarFor(&plainText, false), fbNone);
    EXPECT_EQ(FloatingBarFor(&plain, false), fbNone);
    EXPECT_EQ(FloatingBarFor(nullptr, false), fbNone);
    EXPECT_EQ(FloatingBarPlace({100, 200}, 29), TPoint(100, 166));
}

// The offset is the pointer's Y less the bar's top. Strictly inside (-10, 90) a hidden bar is
// shown, and strictly outside it a shown bar is hidden. An action comes only when the state would
// change, so exactly -10 or 90 gives fbaNone whether the bar is shown or not.
TEST(FloatingBars, PointerBandShowsAndFades) {
    const int top = 166;
    struct Case {
        int pointerOffset; // pointer Y - bar top
        bool shown;
        TFloatingBarAction action;
    } cases[] = {
        {-5, false, fbaShow},  {-5, true, fbaNone},   // 5 pixels above the bar's top
        {0, false, fbaShow},   {89, false, fbaShow},  {-9, false, fbaShow},
        {-20, true, fbaHide},  {-20, false, fbaNone}, // 20 above
        {100, true, fbaHide},  {100, false, fbaNone}, // 100 below
        {-10, false, fbaNone}, {-10, true, fbaNone},  // the band's edges change nothing
        {90, false, fbaNone},  {90, true, fbaNone},   {-11, true, fbaHide}, {91, true, fbaHide},
    };
    // Each case puts the pointer at 166 plus its offset, and a failure names the offset and the
    // state.
    for (const Case& c : cases)
        EXPECT_EQ(FloatingBarAction(top + c.pointerOffset, top, c.shown), c.action)
            << "offset " << c.pointerOffset << (c.shown ? " shown" : " not shown");
}

// StartIn starts at 55 and each Tick adds 10 and returns true. After 19 true ticks the alpha is
// 245, and the tick that lands on 255 returns false, which ends the loop.
TEST(FloatingBars, FadesInToFullAndOutToFaintNeverHidden) {
    TBarFade f;
    f.StartIn();
    EXPECT_EQ(f.Alpha, 55);
    int ticks = 0;
    while (f.Tick()) ++ticks;
    EXPECT_EQ(f.Alpha, 255);
    EXPECT_EQ(ticks, 19); // 55 + 19 x 10 = 245, then 255
    // A fade out from full begins at 255 instead of jumping down.
    f.StartOut();
    EXPECT_EQ(f.Alpha, 255);
    f.Tick();
    // A second StartOut during a fade out keeps the current 245 rather than restarting at 255.
    f.StartOut(); // already fading out: goes on from where it is
    EXPECT_EQ(f.Alpha, 245);
    while (f.Tick()) {
    }
    // The fade out stops at kBarFaintAlpha, never at 0, so the bar stays faintly visible.
    EXPECT_EQ(f.Alpha, kBarFaintAlpha);
    // Once resting, a Tick returns false and leaves the alpha unchanged.
    EXPECT_FALSE(f.Tick());
    EXPECT_EQ(f.Alpha, kBarFaintAlpha);
}

// Each test gets a page holding a focused cropping photo with an 8 x 4 image loaded, plus a
// rectangle. It starts with an empty undo history.
class BarCommands : public ::testing::Test {
protected:
    void SetUp() override {
        // The engine classes are registered before any shape or effect is made.
        RegisterEngineClasses();
        // The page takes ownership, and the raw pointers stay valid while the page holds the
        // shapes.
        auto owned = std::make_unique<TdtpCropBitmap>();
        photo = owned.get();
        doc.CurrentPage()->ShapeAdd(std::move(owned));
        photo->SetDocBounds(10, 10, 40, 20);
        TBitmap32 image(8, 4);
        image.Clear(0xFF336699u);
        photo->Image().LoadFromBitmap(&image, ".png");
        auto other = std::make_unique<TdtpRectangleShape>();
        rect = other.get();
        doc.CurrentPage()->ShapeAdd(std::move(other));
        doc.SetFocusedShape(photo);
        // The undo history is cleared so that the setup steps above are never undone by a test.
        doc.UndoClear();
    }
    TdtpDocument doc;
    TdtpCropBitmap* photo = nullptr;
    TdtpShape* rect = nullptr;
};

// With a proof (CMYK) effect already present, the shadow is inserted at index 0, ahead of it. A
// second AddShadow finds the shadow and returns false.
TEST_F(BarCommands, AddShadowIsIdempotentAndLandsBeforeAProof) {
    photo->EffectAdd(std::make_unique<TdtpCMYKEffect>());
    // The history is cleared so that the Undo below removes only the shadow, leaving 1 effect.
    doc.UndoClear();
    EXPECT_TRUE(bar_commands::AddShadow(doc));
    EXPECT_FALSE(bar_commands::AddShadow(doc));
    ASSERT_EQ(photo->EffectCount(), 2);
    EXPECT_NE(dynamic_cast<TdtpShadowEffect*>(photo->Effects(0)), nullptr);
    EXPECT_NE(dynamic_cast<TdtpCMYKEffect*>(photo->Effects(1)), nullptr);
    doc.Undo();
    EXPECT_EQ(photo->EffectCount(), 1);

    // Text shapes take a shadow too; other shapes are left alone.
    doc.SetFocusedShape(rect);
    // With the rectangle focused, every bar command returns false and changes nothing.
    EXPECT_FALSE(bar_commands::AddShadow(doc));
    EXPECT_FALSE(bar_commands::Rotate(doc));
    EXPECT_FALSE(bar_commands::FitToPage(doc));
    EXPECT_FALSE(bar_commands::SetMirrored(doc, true));
    EXPECT_FALSE(bar_commands::AddFrame(doc, ""));
    EXPECT_FALSE(bar_commands::AddMask(doc, "/nowhere/mask.png", TPlaceOptions{}));
    auto text = std::make_unique<TdtpPolygonText>();
    TdtpPolygonText* t = text.get();
    doc.CurrentPage()->ShapeAdd(std::move(text));
    doc.SetFocusedShape(t);
    EXPECT_TRUE(bar_commands::AddShadow(doc));
    EXPECT_TRUE(t->HasEffect<TdtpShadowEffect>());
}

// FitToPage puts the photo at 0,0 at the page's size and keeps one shape selected, and one Undo
// restores the old rectangle.
TEST_F(BarCommands, EachCommandIsOneUndoStep) {
    const TFloatRect rectBefore = photo->DocRect();
    EXPECT_TRUE(bar_commands::FitToPage(doc));
    EXPECT_EQ(photo->DocRect().Left, 0);
    EXPECT_EQ(photo->DocRect().Top, 0);
    EXPECT_FLOAT_EQ(photo->DocWidth(), doc.CurrentPage()->DocWidth());
    EXPECT_FLOAT_EQ(photo->DocHeight(), doc.CurrentPage()->DocHeight());
    EXPECT_EQ(doc.SelectionCount(), 1);
    doc.Undo();
    EXPECT_FLOAT_EQ(photo->DocRect().Left, rectBefore.Left);
    EXPECT_FLOAT_EQ(photo->DocWidth(), rectBefore.Right - rectBefore.Left);

    EXPECT_TRUE(bar_commands::Rotate(doc));
    EXPECT_EQ(photo->ImageRotate(), 90);
    EXPECT_TRUE(bar_commands::SetMirrored(doc, true));
    EXPECT_TRUE(photo->Mirrored());
    EXPECT_TRUE(bar_commands::AddFrame(doc, ""));
    ASSERT_TRUE(photo->HasEffect<TdtpFrameEffect>());
    EXPECT_EQ(photo->EffectByClass<TdtpFrameEffect>()->FillMethod(), 1);
    EXPECT_TRUE(bar_commands::AddShadow(doc));
    EXPECT_TRUE(bar_commands::RemoveAllEffects(doc));
    EXPECT_EQ(photo->EffectCount(), 0);
    // (The engine records no undo for mirroring.)
    for (int i = 0; i < 4; ++i) doc.Undo(); // remove, shadow, frame, turn
    EXPECT_EQ(doc.UndoCount(), 0);
    EXPECT_EQ(photo->EffectCount(), 0);
    EXPECT_EQ(photo->ImageRotate(), 0);
    // The bitmap is read while a TResourceAccess on the image is alive. A width of 8 shows the
    // loaded image survived the commands and undos.
    TResourceAccess access(photo->Image());
    EXPECT_EQ(photo->Image().Bitmap()->Width(), 8);
}

} // namespace
} // namespace orlenza
