// orlenza-cli new --photo followed by orlenza-cli render: the photo lands
// where it was placed, in PNG, transparent PNG and JPEG output.
#include "base/storage.h"
#include "base/streams.h"
#include "effects/cmyk_effect.h"
#include "images/image_codecs.h"
#include "images/raster_formats.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <csignal>
#include <sys/stat.h>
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

// --proof: the page as printed, through the settings' profiles; a proof that
// cannot be made fails and writes nothing.
TEST_F(CliRender, ProofGoesThroughTheSettingsProfiles) {
    const TProofProfiles installed = DefaultProofProfiles();
    if (installed.Source.empty() || installed.Destination.empty()) GTEST_SKIP() << "no sRGB and CMYK profiles";
    std::string project = Path("proof.olt");
    ASSERT_EQ(Cli("new -o " + project + " --paper 100x100 --photo " + photo + "@10,20,40,30").code, 0);
    fs::create_directories(dir / "settings");
    ::setenv("ORLENZA_SETTINGS_DIR", Path("settings").c_str(), 1);
    auto settings = [&](const std::string& source, const std::string& cmyk) {
        std::ofstream(dir / "settings" / "OrlenzaFrame.ini")
            << "[Proof]\nSourceProfile=" << source << "\nCMYKProfile=" << cmyk << "\n";
    };
    settings(installed.Source, installed.Destination);
    std::string png = Path("proof.png");
    TRun r = Cli("render " + project + " --dpi 254 --proof -o " + png);
    EXPECT_EQ(r.code, 0) << r.out;
    TBitmap32 b = Decode(png);
    ASSERT_EQ(b.Width(), 1000);
    // Each colour as the effect proofs it: the saturated blue moves towards
    // what ink can print; the opaque alpha stays.
    TdtpCMYKEffect e;
    e.Setsrcprofile(installed.Source);
    e.Setdestprofile(installed.Destination);
    const TColor32 blue = e.Proof(kBlue);
    EXPECT_NE(blue, kBlue);
    EXPECT_EQ(b.Pixel(310, 350), blue);
    EXPECT_EQ(b.Pixel(290, 350), e.Proof(kRed));
    EXPECT_EQ(b.Pixel(50, 50), e.Proof(kWhite));
    // Without --proof the same settings change nothing.
    ASSERT_EQ(Cli("render " + project + " --dpi 254 -o " + png).code, 0);
    EXPECT_EQ(Decode(png).Pixel(310, 350), kBlue);
    // A profile that cannot be read: exit 1 naming it, no file.
    settings(Path("missing.icc"), installed.Destination);
    std::string bad = Path("bad.png");
    r = Cli("render " + project + " --proof -o " + bad);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("missing.icc"), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(bad));
    ::unsetenv("ORLENZA_SETTINGS_DIR");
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

namespace {

// The photo page job of the benchmark in small: twelve synthetic photos of
// different sizes and proportions in a 3 x 4 grid of 60 x 65 mm cells on A4.
std::vector<std::string> MakeTwelvePhotos(const fs::path& dir) {
    std::vector<std::string> files;
    for (int i = 0; i < 12; ++i) {
        const int w = 300 + 97 * i, h = 200 + 61 * ((i * 5) % 12);
        TBitmap32 b(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                b.SetPixel(x, y, Color32(uint8_t(x * 255 / w), uint8_t(y * 255 / h), uint8_t(40 + 17 * i),
                                         255));
        // A mark in each photo's top-left corner shows where it was cropped.
        b.FillRect(TRect(0, 0, w / 5, h / 5), Color32(255, 255, 255));
        const std::string f = (dir / ("photo" + std::to_string(i) + (i % 3 == 2 ? ".png" : ".jpg"))).string();
        TBytes d = i % 3 == 2 ? EncodePng(b, 6, false, false) : EncodeJpeg(b, 90, false);
        std::ofstream(f, std::ios::binary).write(reinterpret_cast<const char*>(d.data()), std::streamsize(d.size()));
        files.push_back(f);
    }
    return files;
}

} // namespace

// The page's pixels stay within a small tolerance of the render this job gave
// before the photo pipeline was made faster (tests/data/photo_page.png; set
// ORLENZA_WRITE_REFERENCE=1 to write it anew, which only a deliberate change
// of the pictures may do).
TEST_F(CliRender, TwelvePhotoPageKeepsItsPixels) {
    std::string args = "new -o " + Path("page.olt") + " --paper 210x297";
    std::vector<std::string> photos = MakeTwelvePhotos(dir);
    for (int i = 0; i < 12; ++i) {
        char rect[64];
        std::snprintf(rect, sizeof rect, "@%g,%g,60,65", 15.0 + (i % 3) * 60, 18.5 + (i / 3) * 65);
        args += " --photo '" + photos[size_t(i)] + rect + "'";
    }
    ASSERT_EQ(Cli(args).code, 0);
    TRun r = Cli("render " + Path("page.olt") + " --dpi 75 -o " + Path("page.png"));
    ASSERT_EQ(r.code, 0) << r.out;
    const std::string reference = std::string(ORLENZA_TEST_DATA) + "/photo_page.png";
    if (std::getenv("ORLENZA_WRITE_REFERENCE")) fs::copy_file(Path("page.png"), reference, fs::copy_options::overwrite_existing);
    TBitmap32 got = Decode(Path("page.png")), want = Decode(reference);
    ASSERT_EQ(got.Width(), want.Width());
    ASSERT_EQ(got.Height(), want.Height());
    int64_t sum = 0, edges = 0;
    for (int y = 0; y < got.Height(); ++y)
        for (int x = 0; x < got.Width(); ++x) {
            TColor32 a = got.Pixel(x, y), b = want.Pixel(x, y);
            int worst = 0;
            for (int s = 0; s < 32; s += 8) {
                int d = std::abs(int((a >> s) & 0xFF) - int((b >> s) & 0xFF));
                sum += d;
                worst = std::max(worst, d);
            }
            edges += worst > 48;
        }
    const double mean = double(sum) / (double(got.PixelCount()) * 4);
    EXPECT_LT(mean, 1.0);
    // Only pixels on sharp edges (a photo's border, the marks) may differ
    // much: a different decoding scale moves an edge by a fraction of a pixel.
    EXPECT_LT(double(edges), 0.005 * double(got.PixelCount())) << edges;
}

namespace {

mode_t ModeOf(const std::string& file) {
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 ? (st.st_mode & 07777) : mode_t(0);
}

} // namespace

// Every file a command writes (through a new file renamed over its target)
// gets the permissions a plainly written file would: 0666 less the umask when
// new, and those of the file it replaces otherwise.
TEST_F(CliRender, WrittenFilesGetTheUsualPermissions) {
    const mode_t oldMask = ::umask(022);
    const std::string project = Path("p.olt");
    ASSERT_EQ(Cli("new -o " + project + " --paper 50x40 --photo " + photo).code, 0);
    const struct {
        const char* command; // PROJECT, PHOTO and OUT replaced
        const char* out;
    } cases[] = {
        {"image convert PHOTO OUT", "c.png"},
        {"image convert PHOTO OUT --fit 20x20", "c.jpg"},
        {"render PROJECT --dpi 50 -o OUT", "r.png"},
        {"export PROJECT --dpi 300 -o OUT", "e.jpg"},
        {"export PROJECT -o OUT", "e.pdf"},
        {"export PROJECT --width 200 -o OUT", "w.jpg"},
        {"export PROJECT --shape 1 -o OUT", "s.ols"},
        {"new -o OUT --paper 30x30", "n.olt"},
    };
    for (const auto& c : cases) {
        std::string cmd = c.command;
        auto put = [&](const std::string& key, const std::string& value) {
            if (size_t at = cmd.find(key); at != std::string::npos) cmd.replace(at, key.size(), value);
        };
        const std::string out = Path(c.out);
        put("PROJECT", project);
        put("PHOTO", photo);
        put("OUT", out);
        TRun r = Cli(cmd);
        ASSERT_EQ(r.code, 0) << cmd << "\n" << r.out;
        EXPECT_EQ(ModeOf(out), mode_t(0644)) << cmd;
        // Written again over a file of other permissions: those are kept.
        ASSERT_EQ(::chmod(out.c_str(), 0640), 0);
        ASSERT_EQ(Cli(cmd).code, 0) << cmd;
        EXPECT_EQ(ModeOf(out), mode_t(0640)) << cmd << " over an existing file";
    }
    // A project saved in place keeps its permissions.
    ASSERT_EQ(::chmod(project.c_str(), 0600), 0);
    ASSERT_EQ(Cli("add " + project + " " + Path("s.ols")).code, 0);
    EXPECT_EQ(ModeOf(project), mode_t(0600));
    ::umask(oldMask);
}
