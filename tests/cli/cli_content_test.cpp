// orlenza-cli add and dump: shapes with effects put on a page from XML (and
// from an objects file), found again in the rendered page and in the stored
// XML; bad files refused with the element named and the project untouched.
#include "images/image_codecs.h"
#include "project/project_file.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

using orlenza::test::RunCli;
using namespace orlenza;

namespace {

class CliContent : public orlenza::test::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        // A plain green 400 x 300 photo.
        TBitmap32 b(400, 300);
        b.Clear(0xFF20A040u);
        Write("green.png", EncodePng(b, 6, false, false));
        ASSERT_EQ(RunCli("new -o " + Quoted("album.olt") + " --paper 100x80").code, 0);
    }
    template <class T>
    void Write(const std::string& name, const T& bytes) {
        std::ofstream(Path(name), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                          std::streamsize(bytes.size()));
    }
    std::string Read(const std::string& name) {
        std::ifstream in(Path(name), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    TBitmap32 Decode(const std::string& name) {
        std::string d = Read(name);
        TBitmap32 b;
        DecodeImage(TByteSpan(reinterpret_cast<const uint8_t*>(d.data()), d.size()), b);
        return b;
    }
};

// A 40 x 30 mm photo at (20, 20) whose shadow falls 5 mm right and down,
// hard and red.
const char* kShadowedPhoto = R"(<?xml version="1.0" encoding="UTF-8"?>
<Shape>
  <ClassName>TdtpCropBitmap</ClassName><Name>Photo</Name>
  <DocLeft>20</DocLeft><DocTop>20</DocTop><DocWidth>40</DocWidth><DocHeight>30</DocHeight>
  <Effect><ClassName>TdtpShadowEffect</ClassName><Enabled>true</Enabled>
    <DeltaS>5</DeltaS><DeltaX>1</DeltaX><DeltaY>1</DeltaY><Intensity>1</Intensity><Blur>0</Blur>
    <Color>$000000FF</Color></Effect>
  <Image><FileName>green.png</FileName></Image>
</Shape>)";

TEST_F(CliContent, AddedShadowIsRenderedWhereItFalls) {
    Write("shadow.xml", std::string(kShadowedPhoto));
    auto add = RunCli("add " + Quoted("album.olt") + " " + Quoted("shadow.xml"));
    ASSERT_EQ(add.code, 0) << add.out;
    EXPECT_NE(add.out.find("TdtpCropBitmap \"Photo\" with Shadow"), std::string::npos) << add.out;
    // 254 dpi: 10 pixels per millimetre.
    auto render = RunCli("render " + Quoted("album.olt") + " --dpi 254 -o " + Quoted("page.png"));
    ASSERT_EQ(render.code, 0) << render.out;
    TBitmap32 page = Decode("page.png");
    ASSERT_EQ(page.Width(), 1000);
    struct Probe {
        double x, y; // millimetres
        TColor32 want;
    } probes[] = {
        {30, 30, 0xFF20A040u},   // the photo
        {62.5, 40, 0xFFFF0000u}, // the shadow right of the photo
        {40, 52.5, 0xFFFF0000u}, // the shadow below it
        {22.5, 52.5, 0xFFFFFFFFu}, // left of the shadow: paper
        {67, 40, 0xFFFFFFFFu},   // beyond the shadow's right edge
    };
    for (const Probe& p : probes)
        EXPECT_EQ(page.Pixel(int(p.x * 10), int(p.y * 10)), p.want) << p.x << "," << p.y;

    // The stored page holds the effect; the index is there too.
    auto dump = RunCli("dump " + Quoted("album.olt"));
    ASSERT_EQ(dump.code, 0) << dump.out;
    EXPECT_NE(dump.out.find("<ClassName>TdtpShadowEffect</ClassName><Enabled>true</Enabled><Source>-2</Source>"
                            "<DeltaA>13</DeltaA><DeltaS>5</DeltaS>"),
              std::string::npos)
        << dump.out;
    EXPECT_NE(dump.out.find("<Storage>Embedded</Storage>"), std::string::npos);
    auto index = RunCli("dump " + Quoted("album.olt") + " --index");
    EXPECT_EQ(index.code, 0);
    EXPECT_NE(index.out.find("<Document>"), std::string::npos) << index.out.substr(0, 200);

    // A dumped page is a shape file too: adding it again doubles the page.
    Write("page1.xml", dump.out);
    auto again = RunCli("add " + Quoted("album.olt") + " " + Quoted("page1.xml"));
    ASSERT_EQ(again.code, 0) << again.out;
    EXPECT_NE(again.out.find("1 shape added"), std::string::npos) << again.out;
}

// A 40 x 30 mm photo at (20, 20) with a mask picture that keeps its left
// half and a frame picture with a transparent window, both files beside the
// shape file.
const char* kFramedPhoto = R"(<Shape>
  <ClassName>TdtpCropBitmap</ClassName><Name>Photo</Name>
  <DocLeft>20</DocLeft><DocTop>20</DocTop><DocWidth>40</DocWidth><DocHeight>30</DocHeight>
  <Effect><ClassName>TdtpMaskEffect</ClassName><Enabled>true</Enabled>
    <Mask><ClassName>TdtpBitmapMask</ClassName><Enabled>true</Enabled><Operation>0</Operation>
      <Width>1</Width><Height>1</Height><Image><FileName>half.png</FileName></Image></Mask></Effect>
  <Effect><ClassName>TdtpFrameEffect</ClassName><Enabled>true</Enabled><FillMethod>1</FillMethod>
    <Frame><FileName>frames/window.png</FileName></Frame></Effect>
  <Image><FileName>green.png</FileName></Image>
</Shape>)";

TEST_F(CliContent, PhotoWithMaskAndFrameFromFiles) {
    // The frame: 100 x 75 pixels, a blue border of 10 (4 mm across, 4 mm
    // down on this photo) around a transparent window.
    TBitmap32 frame(100, 75);
    frame.Clear(0x00000000u);
    for (int y = 0; y < 75; ++y)
        for (int x = 0; x < 100; ++x)
            if (x < 10 || y < 10 || x >= 90 || y >= 65) frame.SetPixel(x, y, 0xFF0000FFu);
    std::filesystem::create_directories(Path("frames"));
    Write("frames/window.png", EncodePng(frame, 6, false, true));
    TBitmap32 half(100, 100);
    half.Clear(0xFF000000u);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 50; ++x) half.SetPixel(x, y, 0xFFFFFFFFu);
    Write("half.png", EncodePng(half, 6, false, false));
    Write("framed.xml", std::string(kFramedPhoto));

    auto add = RunCli("add " + Quoted("album.olt") + " " + Quoted("framed.xml"));
    ASSERT_EQ(add.code, 0) << add.out;
    EXPECT_NE(add.out.find("TdtpCropBitmap \"Photo\" with Mask, Frame"), std::string::npos) << add.out;
    auto render = RunCli("render " + Quoted("album.olt") + " --dpi 254 -o " + Quoted("page.png"));
    ASSERT_EQ(render.code, 0) << render.out;
    TBitmap32 page = Decode("page.png");
    ASSERT_EQ(page.Width(), 1000);
    struct Probe {
        double x, y; // millimetres
        TColor32 want;
    } probes[] = {
        {30, 35, 0xFF20A040u},   // the photo through the window, in the kept half
        {50, 35, 0xFFFFFFFFu},   // the masked half: paper through the window
        {21.5, 35, 0xFF0000FFu}, // the frame's left border
        {58.5, 35, 0xFF0000FFu}, // its right border, over the masked half
        {40, 21.5, 0xFF0000FFu}, // its top border
        {40, 48.5, 0xFF0000FFu}, // its bottom border
        {15, 35, 0xFFFFFFFFu},   // beside the photo
    };
    for (const Probe& p : probes)
        EXPECT_EQ(page.Pixel(int(p.x * 10), int(p.y * 10)), p.want) << p.x << "," << p.y;

    // Both pictures are embedded in the project: it renders the same once
    // the files are gone.
    auto dump = RunCli("dump " + Quoted("album.olt"));
    ASSERT_EQ(dump.code, 0) << dump.out;
    EXPECT_NE(dump.out.find("<Frame>"), std::string::npos) << dump.out.substr(0, 2000);
    std::filesystem::remove(Path("frames/window.png"));
    std::filesystem::remove(Path("half.png"));
    auto again = RunCli("render " + Quoted("album.olt") + " --dpi 254 -o " + Quoted("again.png"));
    ASSERT_EQ(again.code, 0) << again.out;
    TBitmap32 page2 = Decode("again.png");
    for (const Probe& p : probes)
        EXPECT_EQ(page2.Pixel(int(p.x * 10), int(p.y * 10)), p.want) << "reopened " << p.x << "," << p.y;

    // A picture that is missing or not a picture is named, and nothing is written.
    const std::string before = Read("album.olt");
    Write("framed2.xml", std::string(kFramedPhoto));
    auto missing = RunCli("add " + Quoted("album.olt") + " " + Quoted("framed2.xml"));
    EXPECT_EQ(missing.code, 1);
    EXPECT_NE(missing.out.find("Effect 1: File does not exist"), std::string::npos) << missing.out;
    Write("half.png", std::string("not an image"));
    Write("frames/window.png", EncodePng(frame, 6, false, true));
    auto broken = RunCli("add " + Quoted("album.olt") + " " + Quoted("framed2.xml"));
    EXPECT_EQ(broken.code, 1);
    EXPECT_NE(broken.out.find("Not a picture"), std::string::npos) << broken.out;
    EXPECT_EQ(Read("album.olt"), before);
}

TEST_F(CliContent, ObjectsFilesAndSeveralShapes) {
    // An objects file: the zlib-compressed XML of one shape, root "NowyShape".
    std::string one = kShadowedPhoto;
    one.replace(one.find("<Shape>"), 7, "<NowyShape>");
    one.replace(one.find("</Shape>"), 8, "</NowyShape>");
    Write("photo.ols", ZlibDeflate(one, 6));
    auto add = RunCli("add --page 1 " + Quoted("album.olt") + " " + Quoted("photo.ols"));
    ASSERT_EQ(add.code, 0) << add.out;
    // Its elements without the root, after a byte-order mark, uncompressed.
    std::string shape = kShadowedPhoto;
    size_t a = shape.find("<Shape>") + 7, b = shape.find("</Shape>");
    Write("bare.ols", "\xEF\xBB\xBF" + shape.substr(a, b - a));
    add = RunCli("add " + Quoted("album.olt") + " " + Quoted("bare.ols"));
    ASSERT_EQ(add.code, 0) << add.out;
    // Two top-level shapes at once, a reflection on the second.
    std::string two = std::string(kShadowedPhoto).substr(std::string(kShadowedPhoto).find("<Shape>"));
    std::string second = two;
    second.replace(second.find("<Effect><ClassName>TdtpShadowEffect"), 0,
                   "<Effect><ClassName>TdtpReflectionEffect</ClassName><Enabled>true</Enabled></Effect>");
    Write("two.xml", two + second);
    add = RunCli("add " + Quoted("album.olt") + " " + Quoted("two.xml"));
    ASSERT_EQ(add.code, 0) << add.out;
    EXPECT_NE(add.out.find("2 shapes added"), std::string::npos) << add.out;
    EXPECT_NE(add.out.find("with Reflection, Shadow"), std::string::npos) << add.out;
    auto info = RunCli("info " + Quoted("album.olt") + " --json");
    EXPECT_NE(info.out.find("\"shapes\":4"), std::string::npos) << info.out;
}

TEST_F(CliContent, BadFilesNameTheElementAndWriteNothing) {
    const std::string before = Read("album.olt");
    struct Case {
        const char* xml;
        const char* message;
    } cases[] = {
        {"<Shape><ClassName>TdtpCropBitmap</ClassName><Effect><ClassName>TdtpShadowEfect</ClassName></Effect></Shape>",
         "bad.xml: Shape 1, Effect 1: unknown effect class \"TdtpShadowEfect\""},
        {"<Shape><ClassName>TdtpCropBitmap</ClassName></Shape><Shape><ClassName>TdtpFoo</ClassName></Shape>",
         "bad.xml: Shape 2: unknown shape class \"TdtpFoo\""},
        {"<Shape><ClassName>TdtpCropBitmap</ClassName><Image><FileName>missing.jpg</FileName></Image></Shape>",
         "bad.xml: Shape 1: File does not exist:"},
        {"<Shape><ClassName>TdtpCropBitmap</ClassName>", "bad.xml: XML parse error"},
        {"<Page><Nothing/></Page>", "bad.xml: no \"Shape\" element"},
    };
    for (const Case& c : cases) {
        Write("bad.xml", std::string(c.xml));
        auto r = RunCli("add " + Quoted("album.olt") + " " + Quoted("bad.xml"));
        EXPECT_EQ(r.code, 1) << c.xml;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
        EXPECT_EQ(Read("album.olt"), before) << c.xml;
    }
    EXPECT_EQ(RunCli("add " + Quoted("album.olt")).code, 2);
    Write("ok.xml", std::string(kShadowedPhoto));
    EXPECT_EQ(RunCli("add " + Quoted("album.olt") + " --page 2 " + Quoted("ok.xml")).code, 2);
    EXPECT_EQ(RunCli("dump " + Quoted("album.olt") + " --page 3").code, 2);
    EXPECT_EQ(RunCli("dump " + Quoted("nothing.olt")).code, 1);
    EXPECT_EQ(Read("album.olt"), before);
}

// Each filter effect put on the photo from XML and rendered: the command
// names the effect, the page shows it where the effect has a known result.
TEST_F(CliContent, FilterEffectsAreAddedAndRendered) {
    struct Case {
        const char* effect; // the Effect element's content after ClassName
        const char* name;
        TColor32 centre;    // the photo's middle once rendered; 0: only changed from green
    } cases[] = {
        {"<ClassName>TdtpBlurEffect</ClassName><Blur>6</Blur>", "Blur", 0xFF20A040u}, // uniform stays
        {"<ClassName>TdtpSharpenEffect</ClassName><Sharpen>3</Sharpen>", "Sharpen", 0xFF20A040u},
        {"<ClassName>TdtpBevelEffect</ClassName><Blur>3</Blur><Depth>2</Depth><Azimuth>30</Azimuth>", "Bevel",
         0xFF20A040u}, // flat inside
        {"<ClassName>TdtpWhiteBalanceEffect</ClassName><Blur>1</Blur><Color>$00C0FF40</Color>", "WhiteBalance",
         0xFF7FA055u}, // 0x20 x 255 / 0x40, 0xA0 x 255 / 0xFF, 0x40 x 255 / 0xC0, truncated
        {"<ClassName>TdtpNoiseEffect</ClassName><Amount>80</Amount><TypeNoise>1</TypeNoise>", "Noise", 0},
        {"<ClassName>TdtpMotionBlurEffect</ClassName><Blur>9</Blur><Azimuth>45</Azimuth>", "MotionBlur",
         0xFF20A040u},
        {"<ClassName>TdtpImageEnEffect</ClassName><ImageEnEffect>RGB;100;0;0</ImageEnEffect>", "ImageEn",
         0xFF84A040u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string project = std::string("fx_") + c.name + ".olt";
        ASSERT_EQ(RunCli("new -o " + Quoted(project) + " --paper 100x80").code, 0);
        std::string xml = kShadowedPhoto;
        const size_t a = xml.find("<ClassName>TdtpShadowEffect"), b = xml.find("</Effect>");
        xml.replace(a, b - a, std::string(c.effect) + "<Enabled>true</Enabled>");
        Write("fx.xml", xml);
        auto add = RunCli("add " + Quoted(project) + " " + Quoted("fx.xml"));
        ASSERT_EQ(add.code, 0) << add.out;
        EXPECT_NE(add.out.find(std::string("with ") + c.name), std::string::npos) << add.out;
        auto render = RunCli("render " + Quoted(project) + " --dpi 254 -o " + Quoted("fx.png"));
        ASSERT_EQ(render.code, 0) << render.out;
        TBitmap32 page = Decode("fx.png");
        const TColor32 mid = page.Pixel(400, 350);
        if (c.centre) EXPECT_EQ(mid, c.centre);
        else EXPECT_NE(mid, 0xFF20A040u);
    }
}

} // namespace
