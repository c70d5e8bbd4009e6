// orlenza-cli rescale and paper: a project given another paper keeps its
// photos in their relative places; the paper table in the settings folder.
#include "images/image_codecs.h"
#include "images/raster_formats.h"
#include "raster/bitmap32.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

using namespace orlenza;
using orlenza::test::RunCli;

namespace {

// Rendered pixels are compared with these exact 32-bit values, so the photo is drawn with the same
// constants it is expected to show.
constexpr TColor32 kRed = 0xFFFF0000u, kBlue = 0xFF0000FFu, kWhite = 0xFFFFFFFFu;

class PaperCli : public orlenza::test::TempDirTest {
protected:
    // Builds a 400 x 300 PNG whose colour changes at column 200, exactly half way, so a crop
    // centred across its width shows the red/blue edge in the middle of the placed photo.
    void SetUp() override {
        TempDirTest::SetUp();
        // Every run uses this test's own settings folder.
        ::setenv("ORLENZA_SETTINGS_DIR", Path("settings").c_str(), 1);
        TBitmap32 b(400, 300); // left half red, right half blue
        b.Clear(kRed);
        b.FillRect(TRect(200, 0, 400, 300), kBlue);
        TBytes d = EncodePng(b, 6, false, false);
        std::ofstream(Path("photo.png"), std::ios::binary)
            .write(reinterpret_cast<const char*>(d.data()), std::streamsize(d.size()));
    }
    // The variable is removed before the base teardown so later tests in this process do not
    // inherit this test's settings folder.
    void TearDown() override {
        ::unsetenv("ORLENZA_SETTINGS_DIR");
        TempDirTest::TearDown();
    }
    void Write(const char* name, const std::string& text) { std::ofstream(Path(name), std::ios::binary) << text; }
    // At 25.4 dpi one pixel is one millimetre, so the rendered bitmap's size and pixel positions
    // read directly as page millimetres. A failing render is reported, but decoding is still
    // attempted.
    TBitmap32 Render(const char* project) {
        auto r = RunCli("render " + Quoted(project) + " --dpi 25.4 -o " + Quoted("r.png"));
        EXPECT_EQ(r.code, 0) << r.out;
        TBitmap32 b;
        DecodeImage(ReadImageFile(Path("r.png")), b);
        return b;
    }
    // Only the output text is returned. Tests look for exact substrings, so key order and number
    // formatting are part of what they check.
    std::string Info(const char* project) { return RunCli("info " + Quoted(project) + " --json").out; }
};

TEST_F(PaperCli, RescaledPhotoKeepsItsRelativePlace) {
    // The photo is placed at x 10, y 20 with size 40 x 30 on a 100 x 100 mm page, so it spans x
    // 10..50 and y 20..50.
    auto made = RunCli("new -o " + Quoted("p.olt") + " --paper 100x100 --photo " + Quoted("photo.png") + "@10,20,40,30");
    ASSERT_EQ(made.code, 0) << made.out;
    // Options before the operand, a format written with blanks.
    auto r = RunCli("rescale --orientation landscape --format '20 x 30' " + Quoted("p.olt") + " -o " + Quoted("q.olt"));
    ASSERT_EQ(r.code, 0) << r.out;
    // 305 mm at 300 dpi is 305 / 25.4 x 300 = 3602.4, shown as 3602. 203 mm gives 2397.6, shown as
    // 2398. The pixel counts are rounded to nearest.
    EXPECT_NE(r.out.find("305 x 203 mm (3602 x 2398 px at 300 dpi)"), std::string::npos) << r.out;
    EXPECT_NE(Info("q.olt").find("\"width\":305,\"height\":203,\"shapes\":1"), std::string::npos) << Info("q.olt");
    // One pixel per millimetre: the photo now covers x 30.5 .. 152.5, y 40.6 .. 101.5,
    // and shows the middle of the image (its default crop), red left of blue.
    TBitmap32 b = Render("q.olt");
    // Scaling 100 x 100 to 305 x 203 multiplies x by 3.05 and y by 2.03: x 10..50 becomes
    // 30.5..152.5 and y 20..50 becomes 40.6..101.5.
    ASSERT_EQ(b.Width(), 305);
    ASSERT_EQ(b.Height(), 203);
    EXPECT_EQ(b.Pixel(28, 70), kWhite);
    EXPECT_EQ(b.Pixel(33, 43), kRed);
    // The photo's middle is (30.5 + 152.5) / 2 = 91.5, where the centred crop puts the colour
    // edge, so column 88 is red and column 95 is blue.
    EXPECT_EQ(b.Pixel(88, 70), kRed);
    EXPECT_EQ(b.Pixel(95, 70), kBlue);
    EXPECT_EQ(b.Pixel(150, 99), kBlue);
    EXPECT_EQ(b.Pixel(155, 70), kWhite);
    EXPECT_EQ(b.Pixel(90, 104), kWhite);
    // Without -o the project itself is rescaled; without --orientation its
    // pages keep theirs.
    r = RunCli("rescale " + Quoted("q.olt") + " --format 10x15");
    ASSERT_EQ(r.code, 0) << r.out;
    // 10x15 comes out as 152.4 x 101.6: the project was landscape and keeps that orientation.
    EXPECT_NE(Info("q.olt").find("\"width\":152.4,\"height\":101.6"), std::string::npos) << Info("q.olt");
    r = RunCli("rescale " + Quoted("q.olt") + " --format sformat2 --orientation portrait");
    ASSERT_EQ(r.code, 0) << r.out;
    // With portrait, width and height come out swapped relative to the previous landscape size.
    EXPECT_NE(Info("q.olt").find("\"width\":101.6,\"height\":152.4"), std::string::npos) << Info("q.olt");
}

TEST_F(PaperCli, CustomPapersComeFromTheTableAndTravelWithTheProject) {
    ASSERT_EQ(RunCli("new -o " + Quoted("p.olt") + " --paper 100x150").code, 0);
    // A fresh settings folder gets the shipped papers.
    auto list = RunCli("paper --json list");
    ASSERT_EQ(list.code, 0) << list.out;
    // Option placement is free: --json comes before list here and after it further down.
    EXPECT_NE(list.out.find("{\"id\":1,\"paper\":\"A4\",\"width\":210,\"height\":297,\"units\":\"mm\""),
              std::string::npos)
        << list.out;
    Write("mine.txt", "Paper;Width;Height;Units\nPoster;50;70;cm\nBroken;;70;cm\n");
    auto imp = RunCli("paper import " + Quoted("mine.txt"));
    ASSERT_EQ(imp.code, 0) << imp.out;
    EXPECT_NE(imp.out.find("mine.txt:3: not a paper row"), std::string::npos) << imp.out;
    EXPECT_NE(imp.out.find("1 paper imported"), std::string::npos) << imp.out;

    // Poster's 50 x 70 cm becomes 500 x 700 mm in the project; --custom alone is accepted without
    // --format custom.
    auto r = RunCli("rescale " + Quoted("p.olt") + " --custom Poster");
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_NE(Info("p.olt").find("\"width\":500,\"height\":700"), std::string::npos) << Info("p.olt");

    // The table loses the paper; opening the project brings it back, with the
    // project's size in millimetres.
    Write("other.txt", "Paper;Width;Height;Units\nOther;1;2;inch\n");
    // --replace drops every earlier row, Poster included, leaving only Other.
    ASSERT_EQ(RunCli("paper import --replace " + Quoted("other.txt")).code, 0);
    EXPECT_EQ(RunCli("paper list").out.find("Poster"), std::string::npos);
    // Opening the project for any rescale puts Poster back into the table from the project's own
    // record, in mm rather than the cm it was imported with.
    r = RunCli("rescale " + Quoted("p.olt") + " --format 13x18");
    ASSERT_EQ(r.code, 0) << r.out;
    list = RunCli("paper list --json");
    EXPECT_NE(list.out.find("\"paper\":\"Poster\",\"width\":500,\"height\":700,\"units\":\"mm\""), std::string::npos)
        << list.out;
}

TEST_F(PaperCli, UsageAndFailures) {
    ASSERT_EQ(RunCli("new -o " + Quoted("p.olt") + " --paper 100x150").code, 0);
    const std::string p = Quoted("p.olt");
    // Exit code 2 marks usage errors found in the arguments. Code 1 marks failures found while
    // running, such as a missing file or an unknown paper name.
    struct Case {
        std::string args;
        int code;
        const char* message;
    } cases[] = {
        {"rescale " + p, 2, "missing --format"},
        {"rescale " + p + " --format 11x17", 2, "unknown format"},
        {"rescale " + p + " --format custom", 2, "needs --custom"},
        {"rescale " + p + " --format 10x15 --custom A4", 2, "goes with --format custom"},
        {"rescale " + p + " --format 10x15 --orientation sideways", 2, "portrait or landscape"},
        {"rescale " + p + " --custom 'No such paper'", 1, "No paper named \"No such paper\""},
        {"rescale " + Quoted("missing.olt") + " --format 10x15", 1, "missing.olt"},
        {"paper", 2, "missing list or import"},
        {"paper shred", 2, "unknown paper command"},
        {"paper import", 2, "missing FILE"},
        {"paper import " + Quoted("missing.txt"), 1, "missing.txt"},
        {"paper list --bogus", 2, "unknown option: --bogus"},
    };
    // A header with no rows: the import runs, finds nothing to add and fails with code 1.
    Write("empty.txt", "Paper;Width;Height;Units\n");
    for (const Case& c : cases) {
        auto r = RunCli(c.args);
        EXPECT_EQ(r.code, c.code) << c.args << "\n" << r.out;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << c.args << "\n" << r.out;
    }
    auto none = RunCli("paper import " + Quoted("empty.txt"));
    EXPECT_EQ(none.code, 1) << none.out;
    EXPECT_NE(none.out.find("No paper rows"), std::string::npos) << none.out;
    // A failed rescale leaves the project as it was.
    EXPECT_NE(Info("p.olt").find("\"width\":100,\"height\":150"), std::string::npos);
    // --help exits 0 and prints the usage that lists the orientation values.
    auto help = RunCli("rescale --help");
    EXPECT_EQ(help.code, 0);
    EXPECT_NE(help.out.find("--orientation portrait|landscape"), std::string::npos) << help.out;
}

} // namespace
