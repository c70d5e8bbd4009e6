// orlenza-cli new --photo followed by orlenza-cli render: the photo lands
// where it was placed, in PNG, transparent PNG and JPEG output.
#include "base/storage.h"
#include "base/streams.h"
#include "images/image_codecs.h"
#include "images/raster_formats.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace orlenza;
namespace fs = std::filesystem;

namespace {

using TRun = orlenza::test::CliResult;
using orlenza::test::RunCli;
auto Cli(const std::string& args) { return RunCli(args); }

constexpr TColor32 kRed = 0xFFFF0000u, kBlue = 0xFF0000FFu, kWhite = 0xFFFFFFFFu;

class CliRender : public testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("orlenza_cli_render_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        // 400 x 300: left half red, right half blue.
        TBitmap32 b(400, 300);
        b.Clear(kRed);
        b.FillRect(TRect(200, 0, 400, 300), kBlue);
        photo = (dir / "photo.png").string();
        TBytes d = EncodePng(b, 6, false, false);
        std::ofstream(photo, std::ios::binary).write(reinterpret_cast<const char*>(d.data()), std::streamsize(d.size()));
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string Path(const char* name) const { return (dir / name).string(); }
    TBitmap32 Decode(const std::string& file) const {
        TBitmap32 b;
        DecodeImage(ReadImageFile(file), b);
        return b;
    }
    fs::path dir;
    std::string photo;
};

bool Near(TColor32 a, TColor32 b, int tol) {
    for (int s = 0; s < 32; s += 8)
        if (std::abs(int((a >> s) & 255) - int((b >> s) & 255)) > tol) return false;
    return true;
}

TEST_F(CliRender, PhotoLandsWherePlaced) {
    std::string project = Path("p.olt");
    // 100 x 100 mm page; the 4:3 photo at (10, 20) sized 40 x 30 mm.
    TRun n = Cli("new -o " + project + " --paper 100x100 --photo " + photo + "@10,20,40,30");
    ASSERT_EQ(n.code, 0) << n.out;
    TRun info = Cli("info " + project + " --json");
    EXPECT_NE(info.out.find("\"shapes\":1"), std::string::npos) << info.out;

    // 254 dpi = 10 pixels per mm: the photo covers x 100..500, y 200..500.
    std::string png = Path("p.png");
    TRun r = Cli("render " + project + " --dpi 254 -o " + png);
    ASSERT_EQ(r.code, 0) << r.out;
    TBitmap32 b = Decode(png);
    ASSERT_EQ(b.Width(), 1000);
    ASSERT_EQ(b.Height(), 1000);
    EXPECT_EQ(b.Pixel(50, 50), kWhite);
    EXPECT_EQ(b.Pixel(99, 300), kWhite);
    EXPECT_EQ(b.Pixel(101, 201), kRed);
    EXPECT_EQ(b.Pixel(290, 350), kRed);
    EXPECT_EQ(b.Pixel(310, 350), kBlue);
    EXPECT_EQ(b.Pixel(498, 498), kBlue);
    EXPECT_EQ(b.Pixel(501, 350), kWhite);
    EXPECT_EQ(b.Pixel(300, 501), kWhite);
    EXPECT_EQ(b.Pixel(999, 999), kWhite);

    // Transparent: no page colour, the photo opaque.
    std::string tpng = Path("t.png");
    r = Cli("render " + project + " --dpi 254 --transparent -o " + tpng);
    ASSERT_EQ(r.code, 0) << r.out;
    TBitmap32 t = Decode(tpng);
    EXPECT_EQ(AlphaComponent(t.Pixel(50, 50)), 0);
    EXPECT_EQ(t.Pixel(150, 300), kRed);

    // JPEG at the default 300 dpi: 1181 x 1181, colours within the codec's error.
    std::string jpg = Path("p.jpg");
    r = Cli("render " + project + " -o " + jpg);
    ASSERT_EQ(r.code, 0) << r.out;
    TBitmap32 j = Decode(jpg);
    ASSERT_EQ(j.Width(), 1181);
    EXPECT_TRUE(Near(j.Pixel(59, 59), kWhite, 6));
    EXPECT_TRUE(Near(j.Pixel(177, 413), kRed, 12)); // (15, 35) mm
    EXPECT_TRUE(Near(j.Pixel(531, 413), kBlue, 12)); // (45, 35) mm
}

TEST_F(CliRender, WholePagePhotoIsCroppedToThePage) {
    std::string project = Path("w.olt");
    ASSERT_EQ(Cli("new -o " + project + " --paper 50x50 --photo " + photo).code, 0);
    std::string png = Path("w.png");
    TRun r = Cli("render " + project + " --dpi 127 -o " + png); // 5 px/mm: 250 x 250
    ASSERT_EQ(r.code, 0) << r.out;
    TBitmap32 b = Decode(png);
    ASSERT_EQ(b.Width(), 250);
    // The centred square crop (50..350 of the image) splits red and blue at the middle.
    EXPECT_EQ(b.Pixel(2, 125), kRed);
    EXPECT_EQ(b.Pixel(120, 125), kRed);
    EXPECT_EQ(b.Pixel(130, 125), kBlue);
    EXPECT_EQ(b.Pixel(247, 2), kBlue);
}

TEST_F(CliRender, Errors) {
    std::string project = Path("e.olt");
    ASSERT_EQ(Cli("new -o " + project).code, 0);
    EXPECT_EQ(Cli("render " + project + " -o " + Path("x.gif")).code, 2);
    EXPECT_EQ(Cli("render " + project + " --transparent -o " + Path("x.jpg")).code, 2);
    EXPECT_EQ(Cli("render " + project + " --page 2 -o " + Path("x.png")).code, 2);
    EXPECT_EQ(Cli("render " + project + " --dpi 0 -o " + Path("x.png")).code, 2);
    EXPECT_EQ(Cli("render " + Path("missing.olt") + " -o " + Path("x.png")).code, 1);
    EXPECT_FALSE(fs::exists(Path("x.png")));
    TRun m = Cli("new -o " + Path("m.olt") + " --photo " + Path("nothere.png"));
    EXPECT_EQ(m.code, 1);
    EXPECT_NE(m.out.find("File does not exist"), std::string::npos) << m.out;
    EXPECT_EQ(Cli("new -o " + Path("m.olt") + " --photo " + photo + "@0,0,0,10").code, 2);

    // A document without pages is a failed command, not a usage error; a
    // file that is not a project is named for what it is.
    {
        TsdStorage st;
        TMemoryStream index(std::string("<?xml version=\"1.0\"?><Document/>"));
        st.StreamWrite("Index.xml", index);
        st.SaveToFile(Path("nopages.arc"));
    }
    TRun none = Cli("render " + Path("nopages.arc") + " -o " + Path("x.png"));
    EXPECT_EQ(none.code, 1);
    EXPECT_NE(none.out.find("the project has no pages"), std::string::npos) << none.out;
    TRun png = Cli("render " + photo + " -o " + Path("x.png"));
    EXPECT_EQ(png.code, 1);
    EXPECT_NE(png.out.find("is not a project: it is a PNG image"), std::string::npos) << png.out;
    EXPECT_FALSE(fs::exists(Path("x.png")));
}

// A page of 10 m is refused with a clear error before anything is rendered;
// an export interrupted by a signal leaves no "OUT.png.part" behind.
TEST_F(CliRender, HugePagesAndInterruptedExports) {
    ASSERT_EQ(Cli("new -o " + Path("huge.olt") + " --paper 10000x10000").code, 0);
    TRun huge = Cli("render " + Path("huge.olt") + " --dpi 100 -o " + Path("huge.png"));
    EXPECT_EQ(huge.code, 1);
    EXPECT_NE(huge.out.find("million pixels; the limit is 268 million"), std::string::npos) << huge.out;

    ASSERT_EQ(Cli("new -o " + Path("a0.olt") + " --paper 841x1189").code, 0);
    const std::string out = Path("a0.png"), part = out + ".part";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execl(ORLENZA_CLI_PATH, ORLENZA_CLI_PATH, "render", Path("a0.olt").c_str(), "--dpi", "300", "-o",
                out.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    for (int i = 0; i < 2000 && !fs::exists(part); ++i) ::usleep(5000);
    ASSERT_TRUE(fs::exists(part)) << "the export never started";
    ::kill(pid, SIGINT);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
    EXPECT_FALSE(fs::exists(part));
    EXPECT_FALSE(fs::exists(out));
}

} // namespace
