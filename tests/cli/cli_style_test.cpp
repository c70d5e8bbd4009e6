// orlenza-cli save-style: a shape's effects saved as a style or text effect,
// then placed onto another shape with place --kind style|textfx, checked in
// the rendered page and the stored XML.
#include "images/image_codecs.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdlib.h>
#include <string>

using orlenza::test::RunCli;
using namespace orlenza;

namespace {

// Each test gets a fresh temporary folder holding album.olt, a 100 x 80 mm page. shapes.xml adds
// four shapes in this order: the darkened photo, the plain photo, the outlined text One and the
// plain text Two. The --shape and --target numbers in the tests count them from 1 in that same
// order.
class CliStyle : public orlenza::test::TempDirTest {
protected:
    void SetUp() override {
        // After the base SetUp, the CLI's settings folder is pointed into the temporary folder.
        // setenv changes this process's environment, and the CLI processes started by RunCli
        // inherit it.
        TempDirTest::SetUp();
        ::setenv("ORLENZA_SETTINGS_DIR", Path("settings").c_str(), 1);
        // green.png is a single colour all over, so any point inside either photo samples the same
        // source value.
        TBitmap32 b(200, 150);
        b.Clear(0xFF20A040u);
        TBytes png = EncodePng(b, 6, false, false);
        std::ofstream(Path("green.png"), std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
        // Two photos side by side, the first darkened; two texts, the first
        // with an outline and a colour.
        std::ofstream(Path("shapes.xml"), std::ios::binary)
            << "<Shapes>"
               "<Shape><ClassName>TdtpCropBitmap</ClassName><Name>Photo</Name><DocLeft>5</DocLeft><DocTop>5</DocTop>"
               "<DocWidth>40</DocWidth><DocHeight>30</DocHeight><Image><FileName>green.png</FileName></Image>"
               "<Effect><ClassName>TdtpBrightContrEffect</ClassName><Enabled>true</Enabled>"
               "<Brightness>-120</Brightness><Contrast>1</Contrast></Effect></Shape>"
               "<Shape><ClassName>TdtpCropBitmap</ClassName><Name>Photo</Name><DocLeft>55</DocLeft><DocTop>5</DocTop>"
               "<DocWidth>40</DocWidth><DocHeight>30</DocHeight><Image><FileName>green.png</FileName></Image></Shape>"
               "<Shape><ClassName>TdtpCurvedText</ClassName><DocLeft>5</DocLeft><DocTop>50</DocTop><Text>One</Text>"
               "<FontHeight>8</FontHeight><AutoSize>true</AutoSize><Font><Color>$000000C0</Color></Font>"
               "<FontUseOutline>true</FontUseOutline><FontOutlineWidth>0.4</FontOutlineWidth>"
               "<FontOutlineColor>$00FF0000</FontOutlineColor></Shape>"
               "<Shape><ClassName>TdtpCurvedText</ClassName><DocLeft>55</DocLeft><DocTop>50</DocTop><Text>Two</Text>"
               "<FontHeight>8</FontHeight><AutoSize>true</AutoSize></Shape>"
               "</Shapes>";
        ASSERT_EQ(RunCli("new -o " + Quoted("album.olt") + " --paper 100x80").code, 0);
        auto add = RunCli("add " + Quoted("album.olt") + " " + Quoted("shapes.xml"));
        ASSERT_EQ(add.code, 0) << add.out;
    }
    // Renders the whole page to page.png at 50 dpi on every call, then reads one pixel.
    // Millimetres become pixels at 50 / 25.4 each, truncated: (75, 20) mm gives column 147, row
    // 39, the middle of the second photo.
    TColor32 PixelAt(double xMm, double yMm) {
        auto r = RunCli("render " + Quoted("album.olt") + " --dpi 50 -o " + Quoted("page.png"));
        EXPECT_EQ(r.code, 0) << r.out;
        std::ifstream in(Path("page.png"), std::ios::binary);
        std::string d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        TBitmap32 b;
        DecodeImage(TByteSpan(reinterpret_cast<const uint8_t*>(d.data()), d.size()), b);
        return b.ScanLine(int(yMm * 50 / 25.4))[int(xMm * 50 / 25.4)];
    }
};

// Samples the middle of the plain photo before and after the style from photo 1 is placed on photo
// 2. It then compares that pixel with the middle of photo 1 at (25, 20) mm, which already carries
// the Brightness -120 effect.
TEST_F(CliStyle, AStyleSavedFromOnePhotoDarkensAnother) {
    const TColor32 before = PixelAt(75, 20);
    EXPECT_GT(GreenComponent(before), 140u);
    auto save = RunCli("save-style " + Quoted("album.olt") + " --shape 1 -o " + Quoted("dark.qvs"));
    ASSERT_EQ(save.code, 0) << save.out;
    // save-style also writes a preview beside the style file with the same stem: a JPEG here, and
    // a PNG for a text effect in the next test.
    EXPECT_TRUE(std::filesystem::exists(Path("dark.jpg")));
    auto place = RunCli("place " + Quoted("album.olt") + " --kind style --target 2 --file " + Quoted("dark.qvs"));
    ASSERT_EQ(place.code, 0) << place.out;
    const TColor32 after = PixelAt(75, 20), styled = PixelAt(25, 20);
    EXPECT_LT(GreenComponent(after), 60u);
    EXPECT_NEAR(int(GreenComponent(after)), int(GreenComponent(styled)), 4);
}

TEST_F(CliStyle, ATextEffectSavedFromOneTextOutlinesAnother) {
    auto save = RunCli("save-style " + Quoted("album.olt") + " --shape 3 -o " + Quoted("red.tfx"));
    ASSERT_EQ(save.code, 0) << save.out;
    EXPECT_TRUE(std::filesystem::exists(Path("red.png")));
    auto place = RunCli("place " + Quoted("album.olt") + " --kind textfx --target 4 --file " + Quoted("red.tfx"));
    ASSERT_EQ(place.code, 0) << place.out;
    auto dump = RunCli("dump " + Quoted("album.olt"));
    const size_t two = dump.out.find("<Text>Two</Text>");
    ASSERT_NE(two, std::string::npos) << dump.out;
    // rfind goes back from <Text>Two</Text> to the nearest <Shape, the start of that shape. The
    // slice then runs to the end of the dump, and Two is the last shape added.
    const std::string shape = dump.out.substr(dump.out.rfind("<Shape", two));
    // The outline flag, the outline colour and the font colour are those of text One, so each must
    // have been copied onto Two by the text effect.
    for (const char* v : {"<FontUseOutline>true</FontUseOutline>", "<FontOutlineColor>$00FF0000</FontOutlineColor>",
                          "<Color>$000000C0</Color>"})
        EXPECT_NE(shape.find(v), std::string::npos) << v << "\n" << shape.substr(0, 2000);
}

// Code 2 is expected for mistakes in the command line itself: a .txt target, shape 5 when only
// four exist, and no --shape. Code 1 is expected for a request that parses but cannot be met: a
// text effect from a photo, or a style from photo 2, which has no effect.
TEST_F(CliStyle, RefusesWhatCannotBeSaved) {
    EXPECT_EQ(RunCli("save-style " + Quoted("album.olt") + " --shape 1 -o " + Quoted("x.txt")).code, 2);
    EXPECT_EQ(RunCli("save-style " + Quoted("album.olt") + " --shape 5 -o " + Quoted("x.qvs")).code, 2);
    EXPECT_EQ(RunCli("save-style " + Quoted("album.olt") + " -o " + Quoted("x.qvs")).code, 2);
    auto photoFx = RunCli("save-style " + Quoted("album.olt") + " --shape 1 -o " + Quoted("x.tfx"));
    EXPECT_EQ(photoFx.code, 1);
    EXPECT_NE(photoFx.out.find("text"), std::string::npos) << photoFx.out;
    EXPECT_EQ(RunCli("save-style " + Quoted("album.olt") + " --shape 2 -o " + Quoted("x.qvs")).code, 1);
    // Neither kind of refusal may leave a file behind; the x.qvs check also covers the three usage
    // errors above.
    EXPECT_FALSE(std::filesystem::exists(Path("x.qvs")));
    EXPECT_FALSE(std::filesystem::exists(Path("x.tfx")));
}

} // namespace
