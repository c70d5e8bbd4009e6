// Effect styles and text effects saved from a shape: what the file keeps,
// what it leaves out, its preview, and that placing reads it back onto
// another shape with the same effects.
#include "core/style_files.h"

#include "base/error.h"
#include "core/companion_file.h"
#include "core/document.h"
#include "core/page.h"
#include "core/place_items.h"
#include "effects/effect.h"
#include "effects/effect_shape.h"
#include "images/image_codecs.h"
#include "project/engine_setup.h"
#include "project/project_file.h"
#include "support/test_support.h"
#include "text/text_base_shape.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace orlenza {
namespace {

const char* kShadow = "<Effect><ClassName>TdtpShadowEffect</ClassName><Enabled>true</Enabled><DeltaS>3</DeltaS>"
                      "<DeltaX>1</DeltaX><DeltaY>1</DeltaY><Intensity>0.8</Intensity><Blur>2</Blur>"
                      "<Color>$00000080</Color></Effect>";
const char* kSepia = "<Effect><ClassName>TdtpSepiaEffect</ClassName><Enabled>true</Enabled><Depth>40</Depth></Effect>";
const char* kFilter = "<Effect><ClassName>TdtpImageEnEffect</ClassName><Enabled>true</Enabled>"
                      "<ImageEnEffect>HSL;10;0;0</ImageEnEffect></Effect>";
const char* kTransparent = "<Effect><ClassName>TdtpTransparentEffect</ClassName><Enabled>true</Enabled>"
                           "<TransColor>$00FFFFFF</TransColor><Tolerance>10</Tolerance></Effect>";
const char* kProof = "<Effect><ClassName>TdtpCMYKEffect</ClassName><Enabled>false</Enabled></Effect>";

// Reads the whole file as raw bytes. A file that cannot be opened gives an empty string, and the
// size and decode checks that follow then fail.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Saves effect i into a fresh "Effect" element and returns it as text, so effects on two shapes
// can be compared value by value as strings.
std::string EffectXml(const TdtpEffectShape& s, int i) {
    pugi::xml_document d;
    s.Effects(i)->SaveToXml(d.append_child("Effect"));
    return XmlToString(d);
}

// Keeps the shape's own effect order, so a comparison against this list checks both which effects
// are present and their order.
std::vector<std::string> EffectClasses(const TdtpEffectShape& s) {
    std::vector<std::string> v;
    for (int i = 0; i < s.EffectCount(); ++i) v.push_back(s.Effects(i)->ClassName());
    return v;
}

// The result of DecodeImage is not checked here; the tests assert on the size of the bitmap
// instead.
TBitmap32 Decode(const std::string& bytes) {
    TBitmap32 b;
    DecodeImage(TByteSpan(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), b);
    return b;
}

// Each test gets a temporary folder, a one-page document of 150 by 100, and a sample PNG in that
// folder.
class StyleFiles : public test::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        // Must run before Add, which creates shapes from the ClassName text.
        RegisterEngineClasses();
        doc.SetDefaultPageWidth(150);
        doc.SetDefaultPageHeight(100);
        doc.SetPageCount(1);
        doc.SetCurrentPageIndex(0);
        page = doc.Pages(0);
        // A sample picture: plain green.
        TBitmap32 b(120, 120);
        b.Clear(0xFF20C040u);
        // This file is the real picture that SaveStyle's SampleImage option points at in the first
        // test.
        TBytes png = EncodePng(b, 6, false, false);
        std::ofstream(Path("sample.png"), std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    }
    // Builds a shape from XML by its class name, loads it and hands it to the page. It returns a
    // raw pointer cast to T, which is null when the shape is not a T; the text test asserts on
    // that.
    template <class T = TdtpEffectShape>
    T* Add(const std::string& xml) {
        pugi::xml_document d;
        XmlFromString(d, xml);
        TXmlNode root = d.document_element();
        auto s = CreateShapeByClassName(root.child_value("ClassName"));
        s->LoadFromXml(root);
        // The cast has to come before the move, because s is empty once ShapeAdd has taken
        // ownership.
        T* raw = dynamic_cast<T*>(s.get());
        page->ShapeAdd(std::move(s));
        return raw;
    }
    // Places a crop-bitmap shape at (10, 10), 60 by 40. The given effect elements are appended as
    // its children.
    std::string Photo(const std::string& effects) {
        return "<Shape><ClassName>TdtpCropBitmap</ClassName><Name>Photo</Name><DocLeft>10</DocLeft><DocTop>10</DocTop>"
               "<DocWidth>60</DocWidth><DocHeight>40</DocHeight>" +
               effects + "</Shape>";
    }
    TdtpDocument doc;
    TdtpPage* page = nullptr;
};

TEST_F(StyleFiles, AStyleCarriesTheDecorationOntoAnotherPhoto) {
    // The effect order is filter, transparency, shadow, sepia, then the disabled CMYK effect.
    auto* source = Add(Photo(std::string(kFilter) + kTransparent + kShadow + kSepia + kProof));
    TStyleSaveOptions options;
    options.SampleImage = Path("sample.png");
    std::vector<float> steps;
    // Records each progress fraction. The test expects a non-empty, non-decreasing series that
    // ends at exactly 1.
    options.Progress = [&](float f) { steps.push_back(f); };
    SaveStyle(*source, Path("look.qvs"), options);
    // The user's shape is untouched.
    EXPECT_EQ(source->EffectCount(), 5);
    EXPECT_EQ(source->DocLeft(), 10);
    ASSERT_FALSE(steps.empty());
    EXPECT_TRUE(std::is_sorted(steps.begin(), steps.end()));
    EXPECT_EQ(steps.back(), 1.0f);

    // zlib, and within it nothing but the effects, in order.
    const std::string packed = ReadFile(Path("look.qvs"));
    ASSERT_GT(packed.size(), 2u);
    // 0x78 is the usual first byte of a zlib stream header.
    EXPECT_EQ(uint8_t(packed[0]), 0x78);
    const std::string xml = ZlibInflate(packed, 1 << 20);
    // rfind with position 0 is a starts-with test: a UTF-8 byte-order mark, then an Effect
    // element, with no shape wrapper around it.
    EXPECT_EQ(xml.rfind("\xEF\xBB\xBF<Effect", 0), 0u) << xml.substr(0, 40);
    // The shape's own colour filter, transparency and disabled CMYK effect must be absent, and so
    // must its geometry and image data.
    for (const char* gone : {"TdtpImageEnEffect", "TdtpTransparentEffect", "TdtpCMYKEffect", "<DocLeft>", "<Image>"})
        EXPECT_EQ(xml.find(gone), std::string::npos) << gone;

    // Placing it: the target keeps its own colour adjustment and
    // transparency, and takes the style's effects with their values.
    auto* target = Add(Photo(std::string(kFilter) + kTransparent +
                             "<Effect><ClassName>TdtpBlurEffect</ClassName><Enabled>true</Enabled></Effect>"));
    pugi::xml_document parsed;
    // The returned node lives in parsed, so parsed must outlive the call.
    ApplyEffectStyle(*target, LoadCompanionFile(Path("look.qvs"), kStyleRoot, parsed));
    // The target's filter and transparency stay in front. Its blur is dropped, and shadow then
    // sepia follow at indices 2 and 3.
    EXPECT_EQ(EffectClasses(*target), (std::vector<std::string>{"TdtpImageEnEffect", "TdtpTransparentEffect",
                                                                "TdtpShadowEffect", "TdtpSepiaEffect"}));
    // In the source, filter and transparency sit at 0 and 1, so index 2 is the shadow and 3 is the
    // sepia in both shapes.
    EXPECT_EQ(EffectXml(*target, 2), EffectXml(*source, 2));
    EXPECT_EQ(EffectXml(*target, 3), EffectXml(*source, 3));

    // The preview: the sample picture at (15, 15)-(115, 115) of a 130 mm
    // page, 100 pixels wide with a pixel of curb, on white.
    TBitmap32 preview = Decode(ReadFile(Path("look.jpg")));
    // 102 is the 100-pixel picture plus one pixel of curb on each side.
    ASSERT_EQ(preview.Width(), 102);
    ASSERT_EQ(preview.Height(), 102);
    // (3, 3) is expected to be white background and (51, 51) the middle of the sepia-toned
    // picture.
    const TColor32 corner = preview.Pixel(3, 3), middle = preview.Pixel(51, 51);
    EXPECT_GT(GreenComponent(corner), 245u);
    EXPECT_GT(RedComponent(corner), 245u);
    // Green under sepia: the picture is there, no longer white.
    EXPECT_LT(BlueComponent(middle), 200u);
}

// SaveStyle still succeeds when the sample picture is missing, and writes its preview beside the
// style file with a .jpg extension.
TEST_F(StyleFiles, AMissingSampleLeavesThePreviewWithoutAPhoto) {
    auto* source = Add(Photo(kSepia));
    TStyleSaveOptions options;
    options.SampleImage = Path("nowhere/face.jpg");
    SaveStyle(*source, Path("plain.qvs"), options);
    TBitmap32 preview = Decode(ReadFile(Path("plain.jpg")));
    ASSERT_FALSE(preview.Empty());
    // Without a photo, the middle of the preview stays near white.
    EXPECT_GT(BlueComponent(preview.Pixel(51, 51)), 245u);
}

TEST_F(StyleFiles, ATextEffectCarriesEffectsOutlineAndColour) {
    // A curved text with an outline, a font colour and a shadow; its text and layout must not
    // travel with the file.
    auto* text = Add<TdtpTextBaseShape>(
        "<Shape><ClassName>TdtpCurvedText</ClassName><DocLeft>20</DocLeft><DocTop>20</DocTop><Text>Happy</Text>"
        "<FontHeight>8</FontHeight><AutoSize>true</AutoSize><Font><Name>Liberation Sans</Name>"
        "<Color>$000000C0</Color></Font><FontUseOutline>true</FontUseOutline><FontOutlineWidth>0.7</FontOutlineWidth>"
        "<FontOutlineColor>$00FF0000</FontOutlineColor>" +
        std::string(kShadow) + "</Shape>");
    ASSERT_NE(text, nullptr);
    SaveTextEffect(*text, Path("red.tfx"));
    const std::string xml = ZlibInflate(ReadFile(Path("red.tfx")), 1 << 20);
    // A text-effect file opens with the byte-order mark and then a ClassName element, unlike a
    // style file, which opens with an Effect element.
    EXPECT_EQ(xml.rfind("\xEF\xBB\xBF<ClassName>", 0), 0u) << xml.substr(0, 40);
    // "<Effect " has a trailing space, so it matches an Effect element written with attributes.
    for (const char* kept : {"<FontOutlineWidth>", "<FontOutlineColor>", "<FontUseOutline>", "<Font>", "<Effect "})
        EXPECT_NE(xml.find(kept), std::string::npos) << kept;
    // The words, the position, the curve geometry and the auto-size flag are left out.
    for (const char* gone : {"Happy", "<DocLeft>", "<CurveAngle>", "<AutoSize>"})
        EXPECT_EQ(xml.find(gone), std::string::npos) << gone;

    // The target is a text shape of another class. Its blur should be replaced by the saved
    // shadow.
    auto* other = Add<TdtpTextBaseShape>(
        "<Shape><ClassName>TdtpPolygonText</ClassName><Text>Other</Text><FontHeight>8</FontHeight>"
        "<Effect><ClassName>TdtpBlurEffect</ClassName><Enabled>true</Enabled></Effect></Shape>");
    ASSERT_NE(other, nullptr);
    pugi::xml_document parsed;
    // Applying a text effect sets the outline use, width and colour, and the font colour, from the
    // file.
    ApplyTextEffect(*other, LoadCompanionFile(Path("red.tfx"), kTextEffectRoot, parsed));
    EXPECT_TRUE(other->FontUseOutline());
    EXPECT_FLOAT_EQ(other->FontOutlineWidth(), 0.7f);
    EXPECT_EQ(other->FontOutlineColor(), 0xFF0000u);
    EXPECT_EQ(other->GetFontColor(), 0xC0u);
    EXPECT_EQ(EffectClasses(*other), (std::vector<std::string>{"TdtpShadowEffect"}));
    EXPECT_EQ(EffectXml(*other, 0), EffectXml(*text, 0));

    // The preview: "Aa" on transparent pixels.
    TBitmap32 preview = Decode(ReadFile(Path("red.png")));
    ASSERT_EQ(preview.Width(), 100);
    // The corner is fully transparent, and more than 300 fully opaque pixels show that the sample
    // letters were drawn.
    EXPECT_EQ(AlphaComponent(preview.Pixel(1, 1)), 0u);
    int opaque = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) opaque += AlphaComponent(preview.Pixel(x, y)) == 255;
    EXPECT_GT(opaque, 300);
}

TEST_F(StyleFiles, RefusalsLeaveNoFile) {
    auto* rect = Add("<Shape><ClassName>TdtpRectangleShape</ClassName><DocWidth>10</DocWidth>"
                     "<DocHeight>10</DocHeight></Shape>");
    // A rectangle is not a text shape, so saving a text effect from it throws.
    EXPECT_THROW(SaveTextEffect(*rect, Path("x.tfx")), EdtpError);
    EXPECT_THROW(SaveStyle(*rect, Path("x.qvs")), EdtpError); // no effects: it would wipe a target's
    auto* onlyOwn = Add(Photo(std::string(kFilter) + kTransparent));
    // Filter and transparency are both left out of a style, so this shape has nothing to carry and
    // saving it is refused.
    EXPECT_THROW(SaveStyle(*onlyOwn, Path("x.qvs")), EdtpError);
    auto* styled = Add(Photo(kSepia));
    // A save into a folder that does not exist must throw rather than create the folder.
    EXPECT_THROW(SaveStyle(*styled, Path("no/such/folder/x.qvs")), EdtpError);
    // No failed call may leave a .qvs file behind, even a partly written one.
    for (auto& e : std::filesystem::directory_iterator(Path("")))
        EXPECT_NE(e.path().extension(), ".qvs") << e.path();
    EXPECT_FALSE(std::filesystem::exists(Path("x.tfx")));
}

} // namespace
} // namespace orlenza
