// orlenza-cli with metafiles: image info names the kind and size, image
// convert draws one into a fitted box, add places one as a clipart in the
// page's centre (found in the rendered page), and a file that only claims
// to be a metafile is refused with the reason.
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

const std::string kFlower = std::string("'") + ORLENZA_TEST_DATA + "/metafile/flower.emf'";

class CliMetafile : public orlenza::test::TempDirTest {
protected:
    TBitmap32 Png(const std::string& name) {
        std::ifstream in(Path(name), std::ios::binary);
        std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        TBitmap32 b;
        DecodeImage(TByteSpan(reinterpret_cast<const uint8_t*>(png.data()), png.size()), b);
        return b;
    }
};

// The flower's star is #2A7FD4; its centre lies at (2/3, 0.45) of the picture.
void ExpectStar(TColor32 c) {
    EXPECT_NEAR(int((c >> 16) & 255), 0x2A, 6) << std::hex << c;
    EXPECT_NEAR(int((c >> 8) & 255), 0x7F, 6) << std::hex << c;
    EXPECT_NEAR(int(c & 255), 0xD4, 6) << std::hex << c;
}

TEST_F(CliMetafile, InfoConvertAndAdd) {
    // 6099 x 3999 hundredths of a millimetre at 96 dpi.
    auto info = RunCli("image info --json " + kFlower);
    ASSERT_EQ(info.code, 0) << info.out;
    EXPECT_NE(info.out.find("\"format\":\"EMF\",\"width\":231,\"height\":151"), std::string::npos) << info.out;

    auto conv = RunCli("image convert " + kFlower + " " + Quoted("flower.png") + " --fit 300x300");
    ASSERT_EQ(conv.code, 0) << conv.out;
    TBitmap32 f = Png("flower.png");
    EXPECT_EQ(f.Width(), 300);
    EXPECT_NEAR(f.Height(), 196, 1);
    ExpectStar(f.Pixel(200, int(0.45 * f.Height())));

    ASSERT_EQ(RunCli("new -o " + Quoted("album.olt") + " --paper 100x100").code, 0);
    auto add = RunCli("add " + Quoted("album.olt") + " " + kFlower);
    ASSERT_EQ(add.code, 0) << add.out;
    EXPECT_NE(add.out.find("TdtpExposedMetafile \"Clipart\""), std::string::npos) << add.out;
    // 254 dpi: 10 pixels per millimetre. The clipart is 231 / 5.9055 = 39.1 mm
    // by 25.6 mm, centred: its star at (56.5, 48.7) mm.
    auto render = RunCli("render " + Quoted("album.olt") + " --dpi 254 -o " + Quoted("page.png"));
    ASSERT_EQ(render.code, 0) << render.out;
    TBitmap32 page = Png("page.png");
    ASSERT_EQ(page.Width(), 1000);
    ExpectStar(page.Pixel(565, 487));
    EXPECT_EQ(page.Pixel(200, 500), 0xFFFFFFFFu); // left of the clipart
    EXPECT_EQ(page.Pixel(500, 300), 0xFFFFFFFFu); // above it

    std::ofstream(Path("fake.emf"), std::ios::binary) << std::string("\x01\x00\x00\x00", 4) << std::string(36, 'x')
                                                      << " EMF" << std::string(60, 'y');
    for (const std::string& cmd : {"image info " + Quoted("fake.emf"), "add " + Quoted("album.olt") + " " + Quoted("fake.emf")}) {
        auto bad = RunCli(cmd);
        EXPECT_EQ(bad.code, 1) << cmd;
        EXPECT_NE(bad.out.find("Invalid metafile"), std::string::npos) << bad.out;
    }
}

} // namespace
