// orlenza-cli add with text shapes, then render: each text's ink lies
// inside its box and nowhere else on the page, with the system's fonts.
#include "images/image_codecs.h"
#include "images/raster_formats.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace orlenza;
namespace fs = std::filesystem;

namespace {

using orlenza::test::RunCli;

// One text shape: its class name, its box in millimetres, and XML appended inside the <Shape>
// after the font.
struct Box {
    const char* cls;
    float left, top, width, height;
    const char* extra;
};

TEST(CliText, TextsRenderInsideTheirBoxes) {
    orlenza::test::TTempFolder dir("orlenza-cli-text");
    const std::string project = dir / "t.olt", shapes = dir / "texts.xml", png = dir / "t.png";
    ASSERT_EQ(RunCli("new -o '" + project + "' --paper 100x100").code, 0);
    // Boxes in millimetres; fixed sizes (no auto size) so the test knows them.
    const Box boxes[] = {
        {"TdtpPolygonText", 5, 5, 40, 12, ""},
        {"TdtpTextShape", 55, 5, 40, 12, ""},
        {"TdtpPolygonMemo", 5, 30, 60, 25, ""},
        {"TdtpMemoShape", 5, 65, 60, 25, ""},
        {"TdtpCurvedText", 70, 40, 28, 40, "<CurveAngle>90</CurveAngle><AutoSize>true</AutoSize>"},
    };
    std::string xml;
    for (const Box& b : boxes) {
        // Classes with Memo in the name get two lines joined by the &#13;&#10; entities (CR LF);
        // the others get one line. Both texts use letters outside ASCII.
        const bool memo = std::string(b.cls).find("Memo") != std::string::npos;
        xml += "<Shape><ClassName>" + std::string(b.cls) + "</ClassName>" + "<DocLeft>" + std::to_string(b.left) +
               "</DocLeft><DocTop>" + std::to_string(b.top) + "</DocTop><DocWidth>" + std::to_string(b.width) +
               "</DocWidth><DocHeight>" + std::to_string(b.height) + "</DocHeight>" +
               "<Text>" + (memo ? std::string("Żółw&#13;&#10;Ärger") : std::string("Hej jąć")) + "</Text>" +
               "<FontHeight>7</FontHeight><Font><Name>Arial</Name><Color>$000000FF</Color></Font>" + b.extra +
               "</Shape>";
    }
    std::ofstream(shapes) << xml;
    const auto add = RunCli("add '" + project + "' '" + shapes + "'");
    ASSERT_EQ(add.code, 0) << add.out;
    EXPECT_NE(add.out.find("5 shapes added"), std::string::npos) << add.out;
    EXPECT_NE(add.out.find("TdtpCurvedText"), std::string::npos) << add.out;
    // 254 dpi: 10 pixels per millimetre.
    const auto r = RunCli("render '" + project + "' --dpi 254 -o '" + png + "'");
    ASSERT_EQ(r.code, 0) << r.out;
    TBitmap32 b;
    DecodeImage(ReadImageFile(png), b);
    // The 100 mm page at 10 pixels per millimetre is 1000 pixels wide.
    ASSERT_EQ(b.Width(), 1000);
    // The curved text sized itself: take its box from the saved project.
    const auto dump = RunCli("dump '" + project + "'");
    ASSERT_EQ(dump.code, 0);
    // AutoSize lets the curved text choose its own box, so its DocLeft, DocTop, DocWidth and
    // DocHeight are read from the dump. num searches after the first TdtpCurvedText, parses the
    // number with stof (which stops at the closing <), and gives 0 when a tag is missing.
    float cl = 0, ct = 0, cw = 0, ch = 0;
    {
        const size_t at = dump.out.find("TdtpCurvedText");
        ASSERT_NE(at, std::string::npos);
        auto num = [&](const char* tag) {
            const size_t p = dump.out.find(std::string("<") + tag + ">", at);
            return p == std::string::npos ? 0.f : std::stof(dump.out.substr(p + std::strlen(tag) + 2));
        };
        cl = num("DocLeft"), ct = num("DocTop"), cw = num("DocWidth"), ch = num("DocHeight");
    }
    EXPECT_GT(cw, 10);
    std::vector<TRect> rects;
    // Each box is converted to pixels, widened by 2 at the left and top and by 3 at the exclusive
    // right and bottom. For example, the first box (5, 5, 40, 12) becomes (48, 48, 453, 173).
    for (const Box& x : boxes) {
        if (std::string(x.cls) == "TdtpCurvedText")
            rects.emplace_back(int(cl * 10) - 2, int(ct * 10) - 2, int((cl + cw) * 10) + 3, int((ct + ch) * 10) + 3);
        else
            rects.emplace_back(int(x.left * 10) - 2, int(x.top * 10) - 2, int((x.left + x.width) * 10) + 3,
                               int((x.top + x.height) * 10) + 3);
    }
    std::vector<int> inside(rects.size(), 0);
    int outside = 0;
    // Every non-white pixel counts as ink. It counts for each rectangle that holds it, and for
    // outside when none does, so one stray pixel anywhere fails the test.
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x) {
            if (b.Pixel(x, y) == 0xFFFFFFFFu) continue;
            bool in = false;
            for (size_t i = 0; i < rects.size(); ++i)
                if (x >= rects[i].Left && x < rects[i].Right && y >= rects[i].Top && y < rects[i].Bottom) {
                    ++inside[i];
                    in = true;
                }
            if (!in) ++outside;
        }
    // rects follows the order of boxes, so inside[i] belongs to boxes[i]; each box must hold more
    // than 500 ink pixels.
    for (size_t i = 0; i < rects.size(); ++i) EXPECT_GT(inside[i], 500) << boxes[i].cls;
    EXPECT_EQ(outside, 0);
}

} // namespace
