// orlenza-cli add and render with the vector shapes: an ellipse with an
// outline, a half-transparent rectangle, a star, a stippled rounded
// rectangle, a triangle, a line with two heads, a freehand drawing and a
// group of two shapes, each found in the rendered page where it was placed.
#include "images/image_codecs.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

using orlenza::test::RunCli;
using namespace orlenza;

namespace {

// The eight top-level shapes, all in millimetres on a 100 x 160 page. The probes show how colours
// are stored: FillColor 255 renders red, 65280 green and 16711680 blue. A group's children are
// placed relative to the group, so its ellipse at 35..60 lands at 55..80 on the page. The line
// carries page points of its own instead of a box.
const char* kShapes = R"(<Shapes>
<Shape><ClassName>TdtpEllipseShape</ClassName><Name>Ellipse</Name>
  <DocLeft>10</DocLeft><DocTop>10</DocTop><DocWidth>40</DocWidth><DocHeight>30</DocHeight>
  <FillColor>255</FillColor><FillAlpha>255</FillAlpha><UseFill>true</UseFill>
  <UseOutline>true</UseOutline><OutlineWidth>2</OutlineWidth><OutlineColor>0</OutlineColor></Shape>
<Shape><ClassName>TdtpRectangleShape</ClassName><Name>Rect</Name>
  <DocLeft>60</DocLeft><DocTop>10</DocTop><DocWidth>30</DocWidth><DocHeight>30</DocHeight>
  <FillColor>65280</FillColor><FillAlpha>128</FillAlpha><UseFill>true</UseFill></Shape>
<Shape><ClassName>TdtpStarShape</ClassName><Name>Star</Name>
  <DocLeft>10</DocLeft><DocTop>55</DocTop><DocWidth>40</DocWidth><DocHeight>40</DocHeight>
  <StarOuter>2</StarOuter><StarInner>50</StarInner><StarRamiona>5</StarRamiona>
  <FillColor>65535</FillColor><FillAlpha>255</FillAlpha><UseFill>true</UseFill>
  <UseOutline>true</UseOutline><OutlineWidth>1</OutlineWidth></Shape>
<Shape><ClassName>TdtpRoundRectShape</ClassName><Name>Round</Name>
  <DocLeft>60</DocLeft><DocTop>55</DocTop><DocWidth>30</DocWidth><DocHeight>20</DocHeight>
  <CornerWidth>5</CornerWidth><CornerHeight>5</CornerHeight>
  <FillColor>16711680</FillColor><FillAlpha>255</FillAlpha><UseFill>true</UseFill>
  <UseStipple>true</UseStipple><StippleSize>2</StippleSize></Shape>
<Shape><ClassName>TdtpTriangleShape</ClassName><Name>Tri</Name>
  <DocLeft>60</DocLeft><DocTop>80</DocTop><DocWidth>30</DocWidth><DocHeight>15</DocHeight>
  <FillColor>8421504</FillColor><FillAlpha>255</FillAlpha><UseFill>true</UseFill></Shape>
<Shape><ClassName>TdtpLineShape</ClassName><Name>Arrow</Name>
  <Arrow0><Style>Oval</Style></Arrow0><Arrow1><Style>Arrow</Style></Arrow1>
  <Points><Point><X>10</X><Y>110</Y></Point><Point><X>90</X><Y>105</Y></Point></Points>
  <LineWidth>1.5</LineWidth><FillColor>0</FillColor><FillAlpha>255</FillAlpha><UseFill>true</UseFill></Shape>
<Shape><ClassName>TdtpFreehandShape</ClassName><Name>Scribble</Name>
  <DocLeft>10</DocLeft><DocTop>120</DocTop><DocWidth>80</DocWidth><DocHeight>20</DocHeight>
  <UseOutline>true</UseOutline><OutlineWidth>0.8</OutlineWidth><OutlineColor>128</OutlineColor>
  <IsClosed>false</IsClosed><StorePoints>true</StorePoints>
  <Polygon><Line><Point><X>0</X><Y>20</Y></Point><Point><X>20</X><Y>0</Y></Point><Point><X>40</X><Y>20</Y></Point><Point><X>60</X><Y>0</Y></Point><Point><X>80</X><Y>20</Y></Point></Line></Polygon></Shape>
<Shape><ClassName>TdtpGroupShape</ClassName><Name>Group</Name>
  <DocLeft>20</DocLeft><DocTop>140</DocTop><DocWidth>60</DocWidth><DocHeight>10</DocHeight>
  <Shape><ClassName>TdtpRectangleShape</ClassName><DocLeft>0</DocLeft><DocTop>0</DocTop><DocWidth>25</DocWidth><DocHeight>10</DocHeight>
    <FillColor>8388736</FillColor><FillAlpha>255</FillAlpha><UseFill>true</UseFill></Shape>
  <Shape><ClassName>TdtpEllipseShape</ClassName><DocLeft>35</DocLeft><DocTop>0</DocTop><DocWidth>25</DocWidth><DocHeight>10</DocHeight>
    <FillColor>32896</FillColor><FillAlpha>255</FillAlpha><UseFill>true</UseFill></Shape>
</Shape>
</Shapes>
)";

// Each test runs in its own temporary folder, and Path and Quoted name files inside it.
class CliShapes : public orlenza::test::TempDirTest {};

TEST_F(CliShapes, EveryVectorShapeIsPlacedAndRendered) {
    std::ofstream(Path("shapes.xml")) << kShapes;
    ASSERT_EQ(RunCli("new -o " + Quoted("album.olt") + " --paper 100x160").code, 0);
    auto add = RunCli("add " + Quoted("album.olt") + " " + Quoted("shapes.xml"));
    ASSERT_EQ(add.code, 0) << add.out;
    // A group counts as one shape, so its two children do not raise the count above 8.
    EXPECT_NE(add.out.find("8 shapes added"), std::string::npos) << add.out;
    // The add report names each shape by its class and its Name field.
    EXPECT_NE(add.out.find("TdtpLineShape \"Arrow\""), std::string::npos) << add.out;
    // 254 dpi: 10 pixels per millimetre.
    auto render = RunCli("render " + Quoted("album.olt") + " --dpi 254 -o " + Quoted("page.png"));
    // A failed render prints the command's output.
    ASSERT_EQ(render.code, 0) << render.out;
    // The whole PNG is read into memory. The decode result is not checked; the width assertion
    // below catches an empty page.
    std::ifstream in(Path("page.png"), std::ios::binary);
    std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    TBitmap32 page;
    DecodeImage(TByteSpan(reinterpret_cast<const uint8_t*>(png.data()), png.size()), page);
    // 100 mm at 10 pixels per millimetre gives 1000 pixels.
    ASSERT_EQ(page.Width(), 1000);
    // A probe is a point in millimetres with the colour expected there, written as alpha in the
    // top byte, then red, green and blue. For example, 0xFF7FFF7F is half-transparent green over
    // white paper.
    struct Probe {
        const char* what;
        double x, y; // millimetres
        TColor32 want;
    } probes[] = {
        {"ellipse inside", 30, 25, 0xFFFF0000u},
        {"ellipse outline", 49.9, 25, 0xFF000000u},
        {"ellipse's corner, outside it", 12, 12, 0xFFFFFFFFu},
        {"half-transparent green over paper", 75, 25, 0xFF7FFF7Fu},
        {"star", 30, 75, 0xFFFFFF00u},
        {"between the star's arms", 30, 94, 0xFFFFFFFFu},
        {"rounded rectangle", 75, 65, 0xFF0000FFu},
        {"triangle", 75, 93, 0xFF808080u},
        {"line", 50, 107.5, 0xFF000000u},
        {"beside the line", 50, 104, 0xFFFFFFFFu},
        {"arrowhead", 88, 105.2, 0xFF000000u},
        {"freehand stroke", 20, 130, 0xFF800000u},
        {"group's rectangle", 30, 145, 0xFF800080u},
        {"group's ellipse", 67.5, 145, 0xFF808000u},
    };
    // Millimetres become pixels by truncation: 49.9 mm becomes 499 and 107.5 mm becomes 1075. The
    // line from 10,110 to 90,105 is at y = 110 - 5 * 40 / 80 = 107.5 when x is 50. The freehand
    // box starts at 10,120, so its stroke from 0,20 to 20,0 passes 20,130.
    for (const Probe& p : probes) {
        TColor32 c = page.Pixel(int(p.x * 10), int(p.y * 10));
        // All four bytes, alpha included, may differ from the expected colour by at most 2, which
        // leaves room for antialiasing.
        for (int shift : {0, 8, 16, 24})
            EXPECT_NEAR(int((c >> shift) & 0xFF), int((p.want >> shift) & 0xFF), 2)
                << p.what << ": " << std::hex << c;
    }
}

} // namespace
