// orlenza-cli psd-layers and place --psd-layers: the layers of a PSD file as
// the layer strip lists them, and a choice of them placed as a new PNG.
#include "images/image_codecs.h"
#include "psd_fixture.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <stdlib.h>

using orlenza::test::RunCli;
using namespace orlenza;

namespace {

// Each test starts in its own temporary folder holding a 60 x 40 PSD, "poster.psd", with three
// layers, and an empty project, "album.olt", on 100 x 80 paper.
class CliPsd : public orlenza::test::TempDirTest {
protected:
    // TempDirTest::SetUp runs first so that Path names files inside the temporary folder. Both
    // variables are set there before the first RunCli call, so every command in the test sees
    // them.
    void SetUp() override {
        TempDirTest::SetUp();
        ::setenv("ORLENZA_SETTINGS_DIR", Path("settings").c_str(), 1);
        ::setenv("ORLENZA_DOCUMENTS_DIR", Path("documents").c_str(), 1);
        // Sky (blue, covering), a hidden sun (red square), a tree (green).
        auto layer = [](const char* name, TRect r, TColor32 c) {
            // Each layer's bitmap is exactly the size of its bounds and filled with one colour, so
            // any pixel inside a layer's rectangle has that layer's colour. Every layer is given
            // the same Compression value.
            test::TTestPsdLayer L;
            L.Name = name;
            L.Bounds = r;
            L.Pixels = TBitmap32(r.Width(), r.Height());
            L.Pixels.Clear(c);
            L.Compression = 1;
            return L;
        };
        // Bounds 10..30 on both axes give a 20 x 20 layer at 10,10, which is the row the text
        // listing is expected to show for Sun.
        auto sun = layer("Sun", TRect(10, 10, 30, 30), Color32(255, 0, 0));
        // The only hidden layer. The place test still picks it, so a layer chosen by number is
        // drawn whatever its visibility flag says.
        sun.Visible = false;
        // The merged image is plain blue, the same 60 x 40 as the document size passed with it.
        TBitmap32 merged(60, 40);
        merged.Clear(Color32(0, 0, 255));
        // The layers are listed bottom first, so the CLI numbers them 1 = Sky, 2 = Sun, 3 = Tree.
        const TBytes psd = test::MakeTestPsd(
            60, 40, {layer("Sky", TRect(0, 0, 60, 40), Color32(0, 0, 255)), sun,
                     layer("Tree", TRect(40, 10, 50, 30), Color32(0, 160, 0))},
            merged);
        std::ofstream(Path("poster.psd"), std::ios::binary)
            .write(reinterpret_cast<const char*>(psd.data()), std::streamsize(psd.size()));
        // ASSERT inside SetUp stops the test before its body runs when the project cannot be made.
        ASSERT_EQ(RunCli("new -o " + Quoted("album.olt") + " --paper 100x80").code, 0);
    }
    // A missing or empty file gives an empty bitmap, which the caller's width check then rejects.
    // The result of DecodeImage is not checked.
    TBitmap32 ReadPng(const std::string& name) {
        std::ifstream in(Path(name), std::ios::binary);
        std::string d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        TBitmap32 b;
        if (!d.empty()) DecodeImage(TByteSpan(reinterpret_cast<const uint8_t*>(d.data()), d.size()), b);
        return b;
    }
};

TEST_F(CliPsd, ListsTheLayersFromTheBottom) {
    auto r = RunCli("psd-layers " + Quoted("poster.psd"));
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("60 x 40 pixels, RGB, 8 bits, 3 layers"), std::string::npos) << r.out;
    // The numbers count from the bottom layer up. Sky is also checked for its opacity, shown as
    // 100%.
    const size_t sky = r.out.find("1  visible 100%"), sun = r.out.find("2  hidden"), tree = r.out.find("3  visible");
    ASSERT_NE(sky, std::string::npos) << r.out;
    ASSERT_NE(sun, std::string::npos) << r.out;
    ASSERT_NE(tree, std::string::npos) << r.out;
    // The spacing between the position, size and name columns is matched exactly.
    EXPECT_NE(r.out.find("10,10       20 x 20     Sun"), std::string::npos) << r.out;

    auto j = RunCli("psd-layers --json " + Quoted("poster.psd"));
    ASSERT_EQ(j.code, 0);
    // In JSON the same full opacity is written as 255, and Sun's hidden state appears as false.
    EXPECT_NE(j.out.find("{\"layer\":2,\"name\":\"Sun\",\"left\":10,\"top\":10,\"width\":20,\"height\":20,"
                         "\"visible\":false,\"opacity\":255,\"blend\":\"norm\"}"),
              std::string::npos)
        << j.out;

    // A project file is not a PSD. That is a failed command (exit 1), and the message starts with
    // the file's name.
    auto bad = RunCli("psd-layers " + Quoted("album.olt"));
    EXPECT_EQ(bad.code, 1);
    EXPECT_NE(bad.out.find("album.olt: Not a PSD file"), std::string::npos) << bad.out;
}

TEST_F(CliPsd, PlacesAChoiceOfLayersAsANewPicture) {
    // A file of the user's already named poster.png must survive untouched, so the new picture has
    // to take the next free name, "poster (2).png".
    std::ofstream(Path("poster.png")) << "a file of the user's";
    // Layers 2-3 choose Sun and Tree and leave Sky out.
    auto r = RunCli("place " + Quoted("album.olt") + " --kind photo --file " + Quoted("poster.psd") +
                    " --psd-layers 2-3");
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("saved as " + Path("poster (2).png")), std::string::npos) << r.out;
    std::ifstream user(Path("poster.png"));
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(user)), std::istreambuf_iterator<char>()),
              "a file of the user's");
    const TBitmap32 b = ReadPng("poster (2).png");
    ASSERT_EQ(b.Width(), 60);
    // 20,20 lies inside Sun's 10..30 square, so the result is red.
    EXPECT_EQ(b.Pixel(20, 20), Color32(255, 0, 0)) << "the sun, hidden in the file, was chosen";
    // 45,20 lies inside Tree's 40..50 x 10..30 box.
    EXPECT_EQ(b.Pixel(45, 20), Color32(0, 160, 0));
    // 5,5 is covered only by Sky, so with Sky left out the whole pixel is 0, alpha included.
    EXPECT_EQ(b.Pixel(5, 5), 0u) << "the sky was not chosen: transparent";
    auto dump = RunCli("dump " + Quoted("album.olt"));
    EXPECT_NE(dump.out.find("poster (2).png"), std::string::npos) << "the photo shows the new picture";

    // Each list is refused as a usage error (exit 2): 4 is past the three layers, 0 is below the
    // first number, 2-1 runs backwards, and x is not a number.
    for (const char* list : {"4", "0", "2-1", "x"}) {
        auto e = RunCli("place " + Quoted("album.olt") + " --kind photo --file " + Quoted("poster.psd") +
                        " --psd-layers " + list);
        EXPECT_EQ(e.code, 2) << list << ": " << e.out;
    }
    // A valid layer list with a file that is not a PSD is a failed command (exit 1), not a usage
    // error.
    auto notPsd = RunCli("place " + Quoted("album.olt") + " --kind photo --file " + Quoted("poster (2).png") +
                         " --psd-layers 1");
    EXPECT_EQ(notPsd.code, 1);
    EXPECT_NE(notPsd.out.find("needs a PSD file"), std::string::npos) << notPsd.out;
}

} // namespace
