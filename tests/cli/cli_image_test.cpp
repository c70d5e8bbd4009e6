/*
 * Runs image info and image convert on a 40 x 30 PNG written into a temporary folder for this
 * process. It checks the header fields that info reports and that each writable output format
 * decodes back at the fitted size. It also checks the exit codes for a failed command and for bad
 * usage.
 */
#include "images/image_codecs.h"
#include "images/raster_formats.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>

using namespace orlenza;
namespace fs = std::filesystem;

namespace {
using TCliRun = orlenza::test::CliResult;
using orlenza::test::RunCli;
auto Cli(const std::string& args) { return RunCli(args); }
} // namespace

TEST(CliImage, InfoAndConvert) {
    // The process id in the folder name keeps test runs in different processes from sharing files.
    fs::path dir = fs::temp_directory_path() / ("orlenza_cli_img_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    TBitmap32 b(40, 30);
    b.Clear(Color32(10, 120, 230, 255));
    // One pixel with alpha 77 gives the picture transparency, and info is expected to report the
    // file as 32 bits.
    b.SetPixel(0, 0, Color32(1, 2, 3, 77));
    std::string png = (dir / "in.png").string();
    {
        TBytes d = EncodePng(b, 6, false, true);
        std::ofstream(png, std::ios::binary).write(reinterpret_cast<const char*>(d.data()), std::streamsize(d.size()));
    }
    TCliRun info = Cli("image info " + png + " --json");
    EXPECT_EQ(info.code, 0) << info.out;
    EXPECT_NE(info.out.find("\"format\":\"PNG\",\"width\":40,\"height\":30,\"bits\":32,\"orientation\":1"),
              std::string::npos)
        << info.out;
    // Every writable format, .hck included, chosen by the output's extension.
    for (const char* ext : {".hck", ".bmp", ".tif", ".png", ".jpg"}) {
        std::string out = (dir / (std::string("out") + ext)).string();
        TCliRun c = Cli("image convert " + png + " " + out + " --fit 20x20");
        ASSERT_EQ(c.code, 0) << c.out;
        TBitmap32 back;
        TImageInfo i = DecodeImage(ReadImageFile(out), back);
        EXPECT_EQ(i.Format, ImageFormatFromExtension(ext)) << ext;
        // Fitting 40 x 30 into 20 x 20 keeps the aspect: the scale 20 / 40 = 0.5 gives 20 x 15.
        EXPECT_EQ(back.Width(), 20) << ext;
        EXPECT_EQ(back.Height(), 15) << ext;
    }
    // --fit never enlarges.
    TCliRun c = Cli("image convert " + png + " " + (dir / "big.png").string() + " --fit 400x400");
    ASSERT_EQ(c.code, 0) << c.out;
    TBitmap32 back;
    DecodeImage(ReadImageFile((dir / "big.png").string()), back);
    EXPECT_EQ(back.Width(), 40);
    // Exit 1 marks a failed command (an unwritable .gif, a missing file) and exit 2 bad usage (an
    // unknown action, a zero fit size).
    EXPECT_EQ(Cli("image convert " + png + " " + (dir / "x.gif").string()).code, 1);
    EXPECT_EQ(Cli("image info " + (dir / "missing.png").string()).code, 1);
    EXPECT_EQ(Cli("image frobnicate").code, 2);
    EXPECT_EQ(Cli("image convert " + png + " " + (dir / "y.png").string() + " --fit 0x3").code, 2);
    fs::remove_all(dir);
}
