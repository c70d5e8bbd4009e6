// The photo frame's picture commands: clearing, saving the picture as a
// file, and the colour adjustment kept as a filter script.
#include "core/photo_edit.h"

#include "base/error.h"
#include "core/document.h"
#include "core/page.h"
#include "effects/filter_script.h"
#include "effects/image_filter_effect.h"
#include "effects/shadow_effect.h"
#include "images/image_codecs.h"
#include "project/engine_setup.h"
#include "shapes/bitmap_shape.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace orlenza {
namespace {

constexpr TColor32 kRed = 0xFFFF0000u, kBlue = 0xFF0000FFu;

// Photos keep their pictures as JPEG: blue within a few steps.
bool IsBlue(TColor32 c) { return BlueComponent(c) > 240 && RedComponent(c) < 15; }

class PhotoEdit : public test::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        RegisterEngineClasses();
        doc.SetDefaultPageWidth(100);
        doc.SetDefaultPageHeight(100);
        doc.SetPageCount(1);
        auto s = std::make_unique<TdtpCropBitmap>();
        photo = s.get();
        photo->SetDocBounds(10, 10, 40, 20);
        doc.Pages(0)->ShapeAdd(std::move(s));
        // 4 x 2, blue in the top-left corner.
        TBitmap32 b(4, 2);
        b.Clear(kRed);
        b.SetPixel(0, 0, kBlue);
        photo->Image().LoadFromBitmap(&b, ".png");
        doc.UndoClear();
    }
    TdtpCropBitmap* Photo() { return dynamic_cast<TdtpCropBitmap*>(doc.Pages(0)->GetShape(0)); }
    TBitmap32 Picture() {
        TResourceAccess a(Photo()->Image());
        return Photo()->Image().Bitmap() ? *Photo()->Image().Bitmap() : TBitmap32();
    }
    TdtpDocument doc;
    TdtpCropBitmap* photo = nullptr;
};

TEST_F(PhotoEdit, ClearAndSaveAs) {
    SavePhotoImageAs(*Photo(), Path("out.png"));
    std::ifstream in(Path("out.png"), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    TBitmap32 back;
    DecodeImage(TByteSpan(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), back);
    ASSERT_EQ(back.Width(), 4);
    EXPECT_TRUE(IsBlue(back.Pixel(0, 0)));
    // A format that cannot be written names itself and writes nothing.
    EXPECT_THROW(SavePhotoImageAs(*Photo(), Path("out.xyz")), EdtpError);
    EXPECT_FALSE(std::filesystem::exists(Path("out.xyz")));

    ClearPhotoImage(*Photo());
    EXPECT_TRUE(Photo()->Image().IsEmpty());
    EXPECT_THROW(SavePhotoImageAs(*Photo(), Path("empty.png")), EdtpError);
    doc.Undo();
    EXPECT_TRUE(IsBlue(Picture().Pixel(0, 0)));
}

TEST_F(PhotoEdit, ColourAdjustmentScripts) {
    struct Case {
        TColorAdjust values;
        const char* script;
    } cases[] = {
        {{}, "brak"},
        {{10, -5, 0, 0, 0, 0, 0, 0}, "Contrast;10;0;-5"},
        {{0, 0, 90, 20, 0, 0, 0, 0}, "HSL;90;20;0"},
        {{5, 0, 0, 0, -3, 0, 7, 0}, "Contrast;5;0;0\r\nHSL;0;0;-3\r\nRGB;0;7;0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ColorAdjustScript(c.values), c.script);
        EXPECT_EQ(ParseColorAdjust(c.script), c.values) << c.script;
        // The effect reads what the window writes.
        EXPECT_EQ(ParseFilterScript(c.script, 100).empty(), std::string(c.script) == "brak");
    }
    // Out of range and foreign lines.
    EXPECT_EQ(ParseColorAdjust("HSL;999;x\nFilter;1;2\nContrast;-500;0;3").Hue, 180);
    EXPECT_EQ(ParseColorAdjust("HSL;999;x\nFilter;1;2\nContrast;-500;0;3").Contrast, -100);

    // The effect goes first in the list, before the others.
    Photo()->EffectAdd(std::make_unique<TdtpShadowEffect>());
    EXPECT_EQ(ColorAdjustOf(*Photo(), false), nullptr);
    TdtpImageEnEffect* e = ColorAdjustOf(*Photo(), true);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(Photo()->Effects(0), e);
    EXPECT_EQ(ColorAdjustOf(*Photo(), true), e);
}

} // namespace
} // namespace orlenza
