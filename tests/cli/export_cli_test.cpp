// orlenza-cli export and print, checked the way a user would: image sizes,
// alpha, and PDF files read back by poppler (pdfinfo for the page size and
// count, pdftoppm for pixels at known places).
#include "images/image_codecs.h"
#include "images/raster_formats.h"
#include "project/objects_file.h"
#include "shapes/bitmap_shape.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>

using namespace orlenza;
namespace fs = std::filesystem;
using orlenza::test::RunCli;

namespace {

// A global whose constructor registers the core and bitmap shape classes when the test program
// starts, before any test runs. This is what lets LoadObjectsFile in SaveObject create the shape
// it reads.
struct Registered {
    Registered() {
        RegisterCoreShapeClasses();
        RegisterBitmapShapeClasses();
    }
};
const Registered registered;

constexpr TColor32 kRed = 0xFFFF0000u, kBlue = 0xFF0000FFu, kWhite = 0xFFFFFFFFu;

// Runs a shell command; its output (stdout and stderr).
std::string Tool(const std::string& cmd, int* code = nullptr) {
    std::string out;
    // 2>&1 sends the tool's stderr into the same pipe, so the returned text holds both. If popen
    // fails, the result is empty and code is left unchanged, which is why callers start it at -1.
    FILE* p = ::popen((cmd + " 2>&1").c_str(), "r");
    if (!p) return out;
    std::array<char, 4096> buf{};
    size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    int status = ::pclose(p);
    // A tool ended by a signal gives -1 rather than an exit status.
    if (code) *code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

// Compares the four 8-bit channels, alpha included, at shifts 0, 8, 16 and 24, each within tol.
// For example, 0xFFF00000 is near kRed with tol 16 (red differs by 15) but not with tol 4.
bool Near(TColor32 a, TColor32 b, int tol) {
    for (int s = 0; s < 32; s += 8)
        if (std::abs(int((a >> s) & 255) - int((b >> s) & 255)) > tol) return false;
    return true;
}

class CliExport : public orlenza::test::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        // 400 x 300: left half red, right half blue.
        TBitmap32 b(400, 300);
        // Because the two colours split the image at its middle, a photo placed on a page turns
        // from red to blue at half its placed width.
        b.Clear(kRed);
        b.FillRect(TRect(200, 0, 400, 300), kBlue);
        photo = Path("photo.png");
        TBytes d = EncodePng(b, 6, false, false);
        std::ofstream(photo, std::ios::binary).write(reinterpret_cast<const char*>(d.data()), std::streamsize(d.size()));
    }
    TBitmap32 Decode(const std::string& file) const {
        TBitmap32 b;
        DecodeImage(ReadImageFile(file), b);
        return b;
    }
    // Page `page` of a PDF as pixels at 254 dpi (10 per mm).
    TBitmap32 PdfPage(const std::string& pdf, int page) {
        std::string prefix = Path("ppm");
        int code = -1;
        std::string out = Tool("pdftoppm -r 254 -png -f " + std::to_string(page) + " -l " + std::to_string(page) +
                                   " -singlefile '" + pdf + "' '" + prefix + "'",
                               &code);
        EXPECT_EQ(code, 0) << out;
        TBitmap32 b = Decode(prefix + ".png");
        // Removing the output means a later call whose pdftoppm fails cannot decode this page
        // again by mistake.
        fs::remove(prefix + ".png");
        return b;
    }
    std::string PdfInfo(const std::string& pdf) {
        int code = -1;
        std::string out = Tool("pdfinfo '" + pdf + "'", &code);
        EXPECT_EQ(code, 0) << out;
        // A file a reader has to repair shows "Syntax Error" lines.
        EXPECT_EQ(out.find("Error"), std::string::npos) << out;
        return out;
    }
    std::string photo;
};

// The paper is 6 x 4 inches, so the 1800 x 1200 result with no --dpi is 300 pixels per inch, and
// --dpi 600 doubles both sides.
TEST_F(CliExport, ImageSizesAndTransparency) {
    std::string project = Path("p.olt");
    // The "10 x 15" paper, landscape; the photo at (10, 20) sized 40 x 30 mm.
    ASSERT_EQ(RunCli("new -o " + project + " --paper 152.4x101.6 --photo " + photo + "@10,20,40,30").code, 0);
    struct {
        const char* args;
        const char* out;
        int w, h;
    } cases[] = {{"", "a.jpg", 1800, 1200}, {"--dpi 600", "b.jpg", 3600, 2400}, {"--dpi 300", "c.png", 1800, 1200}};
    for (auto& c : cases) {
        auto r = RunCli("export " + project + " " + c.args + " -o " + Path(c.out));
        ASSERT_EQ(r.code, 0) << r.out;
        TBitmap32 b = Decode(Path(c.out));
        EXPECT_EQ(b.Width(), c.w) << c.out;
        EXPECT_EQ(b.Height(), c.h) << c.out;
    }
    auto r = RunCli("export " + project + " --transparent -o " + Path("t.png"));
    ASSERT_EQ(r.code, 0) << r.out;
    TBitmap32 t = Decode(Path("t.png"));
    // At 300 dpi a pixel is 25.4 / 300 mm. Pixel (20, 20) lies at about 1.7 mm, outside the photo;
    // column 177 is 15 mm and row 413 is 35 mm. The photo spans 10 to 50 mm across, red up to 30
    // mm and blue after.
    EXPECT_EQ(AlphaComponent(t.Pixel(20, 20)), 0);                // no page colour
    EXPECT_EQ(t.Pixel(177, 413), kRed);                           // (15, 35) mm
    EXPECT_EQ(t.Pixel(531, 413), kBlue);                          // (45, 35) mm
    EXPECT_EQ(Decode(Path("c.png")).Pixel(20, 20), kWhite);       // the page colour, opaque
}

TEST_F(CliExport, PdfPageSizeAndPixels) {
    std::string project = Path("p.olt");
    ASSERT_EQ(RunCli("new -o " + project + " --paper 152.4x101.6 --photo " + photo + "@10,20,40,30").code, 0);
    std::string pdf = Path("p.pdf");
    auto r = RunCli("export " + project + " -o " + pdf);
    ASSERT_EQ(r.code, 0) << r.out;
    std::string info = PdfInfo(pdf);
    // pdfinfo gives sizes in points, 72 per inch, so 6 x 4 inches is 432 x 288.
    EXPECT_NE(info.find("Pages:           1"), std::string::npos) << info;
    EXPECT_NE(info.find("Page size:       432 x 288 pts"), std::string::npos) << info;
    TBitmap32 b = PdfPage(pdf, 1);
    // pdftoppm at 254 dpi gives 10 pixels per millimetre, 1524 x 1016 for this page. The photo
    // covers 10 to 50 mm across and 20 to 50 mm down, so column 600 (60 mm) and row 550 (55 mm)
    // fall outside it.
    ASSERT_EQ(b.Width(), 1524);
    ASSERT_EQ(b.Height(), 1016);
    EXPECT_TRUE(Near(b.Pixel(50, 50), kWhite, 4));
    EXPECT_TRUE(Near(b.Pixel(150, 350), kRed, 16));  // (15, 35) mm
    EXPECT_TRUE(Near(b.Pixel(450, 350), kBlue, 16)); // (45, 35) mm
    EXPECT_TRUE(Near(b.Pixel(600, 350), kWhite, 4)); // right of the photo
    EXPECT_TRUE(Near(b.Pixel(150, 550), kWhite, 4)); // below it
}

TEST_F(CliExport, EveryPageIntoOnePdfOrNumberedImages) {
    std::string project = Path("m.olt");
    ASSERT_EQ(RunCli("new -o " + project + " --pages 3 --paper 100x150 --photo " + photo + "@0,0,100,75").code, 0);
    std::string pdf = Path("all.pdf");
    auto r = RunCli("export " + project + " --all -o " + pdf);
    ASSERT_EQ(r.code, 0) << r.out;
    std::string info = PdfInfo(pdf);
    EXPECT_NE(info.find("Pages:           3"), std::string::npos) << info;
    EXPECT_NE(info.find("Page size:       283 x 425 pts"), std::string::npos) << info;
    // Page 1 holds the photo, pages 2 and 3 are blank paper.
    EXPECT_TRUE(Near(PdfPage(pdf, 1).Pixel(250, 300), kRed, 16));
    for (int p : {2, 3}) {
        TBitmap32 b = PdfPage(pdf, p);
        EXPECT_EQ(b.Width(), 999) << p; // 283 pt
        EXPECT_TRUE(Near(b.Pixel(250, 300), kWhite, 4)) << p;
    }

    // With --all, an image name gets -N before the extension for each page, and the plain name is
    // not written. Sizes round to the nearest pixel: 100 mm at 300 dpi is 1181.1, and 150 mm is
    // 1771.7.
    r = RunCli("export " + project + " --all --dpi 300 -o " + Path("n.jpg"));
    ASSERT_EQ(r.code, 0) << r.out;
    for (const char* n : {"n-1.jpg", "n-2.jpg", "n-3.jpg"}) {
        TBitmap32 b = Decode(Path(n));
        EXPECT_EQ(b.Width(), 1181) << n;
        EXPECT_EQ(b.Height(), 1772) << n;
    }
    EXPECT_FALSE(fs::exists(Path("n.jpg")));
}

TEST_F(CliExport, WebExportKeepsTheAspect) {
    std::string project = Path("a4.olt");
    ASSERT_EQ(RunCli("new -o " + project + " --photo " + photo + "@0,0,210,148.5").code, 0);
    auto r = RunCli("export " + project + " --width 800 --quality 70 -o " + Path("w.jpg"));
    ASSERT_EQ(r.code, 0) << r.out;
    // The command reports the pixel size, the quality and the file size in kB; with --width, the
    // height follows the page's aspect.
    EXPECT_NE(r.out.find("800 x 1132 pixels, quality 70"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" kB"), std::string::npos) << r.out;
    TBitmap32 b = Decode(Path("w.jpg"));
    EXPECT_EQ(b.Width(), 800);
    EXPECT_EQ(b.Height(), 1132);
    EXPECT_TRUE(Near(b.Pixel(100, 200), kRed, 20));
    // Never larger than the page at 300 dpi.
    r = RunCli("export " + project + " --width 9000 -o " + Path("big.jpg"));
    ASSERT_EQ(r.code, 0) << r.out;
    // 2480 is 210 mm at 300 dpi (210 / 25.4 * 300 = 2480.3), the width the requested 9000 is cut
    // down to.
    EXPECT_EQ(Decode(Path("big.jpg")).Width(), 2480);
}

TEST_F(CliExport, SaveObject) {
    std::string project = Path("o.olt");
    ASSERT_EQ(RunCli("new -o " + project + " --photo " + photo + "@10,10,80,60").code, 0);
    // Saving one shape writes the .ols object file plus a preview named by swapping its last
    // extension for .jpg, here 200 pixels wide. --shape 2 names a shape this one-photo page lacks,
    // which is a usage error.
    auto r = RunCli("export " + project + " --shape 1 -o " + Path("photo.object.ols"));
    ASSERT_EQ(r.code, 0) << r.out;
    auto shape = LoadObjectsFile(Path("photo.object.ols"));
    EXPECT_STREQ(shape->ClassName(), "TdtpCropBitmap");
    EXPECT_EQ(shape->DocWidth(), 80);
    EXPECT_EQ(Decode(Path("photo.object.jpg")).Width(), 200);
    EXPECT_EQ(RunCli("export " + project + " --shape 2 -o " + Path("x.ols")).code, 2);
}

// The print job lays the page into the sheet's printable area moved by the
// offset: 5 mm to the right leaves 5 mm of blank paper at the left edge.
TEST_F(CliExport, PrintMovesThePageByTheOffset) {
    std::string project = Path("pr.olt");
    ASSERT_EQ(RunCli("new -o " + project + " --paper 100x150 --photo " + photo + "@0,0,100,150").code, 0);
    std::string plain = Path("plain.pdf"), moved = Path("moved.pdf");
    auto r = RunCli("print " + project + " --pdf " + plain + " --paper 100x150");
    ASSERT_EQ(r.code, 0) << r.out;
    r = RunCli("print " + project + " --pdf " + moved + " --paper 100x150 --offset 5,0");
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_NE(PdfInfo(moved).find("Page size:       283.44 x 425.28 pts"), std::string::npos);
    TBitmap32 a = PdfPage(plain, 1), b = PdfPage(moved, 1);
    // Both sheets must be the same size, so the offset moves the content, not the sheet.
    ASSERT_EQ(b.Width(), a.Width());
    // The photo's left edge: at 0 without offset, at 50 pixels (5 mm) with it.
    EXPECT_TRUE(Near(a.Pixel(3, 700), kRed, 16));
    EXPECT_TRUE(Near(b.Pixel(45, 700), kWhite, 4));
    EXPECT_TRUE(Near(b.Pixel(55, 700), kRed, 16));
    // The red-blue border moves from 500 to 550.
    EXPECT_TRUE(Near(a.Pixel(495, 700), kRed, 16));
    EXPECT_TRUE(Near(a.Pixel(505, 700), kBlue, 16));
    EXPECT_TRUE(Near(b.Pixel(545, 700), kRed, 16));
    EXPECT_TRUE(Near(b.Pixel(555, 700), kBlue, 16));

    // A range prints those pages only, and a landscape page turns the sheet.
    ASSERT_EQ(RunCli("new -o " + Path("l.olt") + " --pages 4 --paper 150x100").code, 0);
    // --range 2-3 prints 2 of the 4 pages. For the 150 x 100 mm landscape pages the sheet comes
    // out wider than tall, at 841.92 x 595.2 points.
    r = RunCli("print " + Path("l.olt") + " --pdf " + Path("l.pdf") + " --range 2-3");
    ASSERT_EQ(r.code, 0) << r.out;
    std::string info = PdfInfo(Path("l.pdf"));
    EXPECT_NE(info.find("Pages:           2"), std::string::npos) << info;
    EXPECT_NE(info.find("Page size:       841.92 x 595.2 pts"), std::string::npos) << info;
}

// Every entry is expected to be a usage error with code 2. These include a .gif target, options
// paired with an output they do not fit, --page 2 on a one-page project, --page with --all,
// --shape without .ols, .ols without --shape, and no -o at all.
TEST_F(CliExport, UsageErrorsAndFailures) {
    std::string project = Path("e.olt");
    ASSERT_EQ(RunCli("new -o " + project).code, 0);
    const char* usage[] = {
        "-o X.gif",
        "--dpi 254 -o X.jpg",
        "--transparent -o X.jpg",
        "--width 100 -o X.png",
        "--width 100 --dpi 300 -o X.jpg",
        "--page 2 -o X.jpg",
        "--page 1 --all -o X.pdf",
        "--quality 101 -o X.pdf",
        "--quality 50 -o X.png",
        "--shape 1 -o X.jpg",
        "-o X.ols",
        "",
    };
    for (const char* a : usage) {
        std::string args = a;
        size_t x;
        while ((x = args.find("X.")) != std::string::npos) args.replace(x, 1, Path("x"));
        EXPECT_EQ(RunCli("export " + project + " " + args).code, 2) << a;
    }
    const char* printUsage[] = {"",
                                "--pdf X.png",
                                "--pdf X.pdf --offset 25,0",
                                "--pdf X.pdf --offset 5",
                                "--pdf X.pdf --range 2",
                                "--pdf X.pdf --range 0-1",
                                "--pdf X.pdf --dpi 10"};
    // Print is expected to reject, with code 2: no --pdf, a --pdf target that is not .pdf, an
    // offset of 25,0 or of a single number, a range of one number or starting at 0, and --dpi 10.
    for (const char* a : printUsage) {
        std::string args = a;
        size_t x;
        while ((x = args.find("X.")) != std::string::npos) args.replace(x, 1, Path("x"));
        EXPECT_EQ(RunCli("print " + project + " " + args).code, 2) << a;
    }
    // A missing project or folder fails with a message and writes nothing.
    auto r = RunCli("export " + Path("missing.olt") + " -o " + Path("x.pdf"));
    EXPECT_EQ(r.code, 1);
    r = RunCli("export " + project + " -o " + Path("none/x.pdf"));
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("Cannot write"), std::string::npos) << r.out;
    int files = 0;
    // Each entry that is neither e.olt nor photo.png adds 1, as the bool converts to 1. Any file
    // left by the failing runs above therefore fails the test.
    for (auto& e : fs::directory_iterator(dir)) files += e.path().filename() != "e.olt" && e.path().filename() != "photo.png";
    EXPECT_EQ(files, 0);
}

} // namespace
