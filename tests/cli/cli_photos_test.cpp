// orlenza-cli check, layout, relink and new --auto-layout: the verdicts of a
// sharp and a soft photo (exit 0 either way), a layout that keeps the
// photos inside the margins, photos whose folder moved found again through
// the catalogue of the settings folder, and the usage errors.
#include "images/image_codecs.h"
#include "raster/bitmap32.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>

namespace fs = std::filesystem;
using orlenza::test::RunCli;

namespace {

// Each test gets its own settings folder through ORLENZA_SETTINGS_DIR, plus a large sharp JPEG and
// a small soft one, each a single colour. TearDown removes the variable so later tests do not
// inherit it.
class PhotosCli : public orlenza::test::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        ::setenv("ORLENZA_SETTINGS_DIR", Path("settings").c_str(), 1);
        fs::create_directories(dir / "settings");
        Jpeg("sharp.jpg", 1800, 1200, 0xFF336699);
        Jpeg("soft.jpg", 160, 120, 0xFF996633);
    }
    void TearDown() override {
        ::unsetenv("ORLENZA_SETTINGS_DIR");
        TempDirTest::TearDown();
    }
    void Jpeg(const std::string& rel, int w, int h, uint32_t colour) {
        orlenza::TBitmap32 b(w, h);
        b.Clear(colour);
        orlenza::TBytes bytes = orlenza::EncodeJpeg(b, 90, false);
        std::ofstream(Path(rel), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                         std::streamsize(bytes.size()));
    }
    // Counts occurrences of what in s. The search resumes one past each hit, so overlapping
    // matches are each counted.
    static int Count(const std::string& s, const std::string& what) {
        int n = 0;
        for (size_t i = s.find(what); i != std::string::npos; i = s.find(what, i + 1)) ++n;
        return n;
    }
};

} // namespace

TEST_F(PhotosCli, CheckJudgesEachPhotoAndLayoutPacksThem) {
    // 160 px over 60 mm is 68 dpi; 1800 px over 70 mm (after the import
    // reduction to 300 dpi of the page) far more.
    auto made = RunCli("new -o " + Quoted("album.olt") + " --paper 150x100 --photo " + Quoted("sharp.jpg") +
                       "@5,10,70,46.667 --photo " + Quoted("soft.jpg") + "@80,10,60,45");
    ASSERT_EQ(made.code, 0) << made.out;
    auto check = RunCli("check " + Quoted("album.olt") + " --json");
    ASSERT_EQ(check.code, 0) << check.out;
    EXPECT_NE(check.out.find("\"name\":\"soft.jpg\""), std::string::npos) << check.out;
    EXPECT_NE(check.out.find("\"verdict\":\"poor\""), std::string::npos) << check.out;
    EXPECT_NE(check.out.find("\"verdict\":\"good\""), std::string::npos) << check.out;
    EXPECT_NE(check.out.find("\"good\":1,\"low\":0,\"poor\":1,\"missing\":0"), std::string::npos) << check.out;
    // With the thresholds lowered to 60 and 50 dpi, the same 68 dpi now counts as good. Check
    // exits 0 whatever the verdicts.
    auto text = RunCli("check " + Quoted("album.olt") + " --warn 60 --poor 50");
    EXPECT_EQ(text.code, 0);
    EXPECT_NE(text.out.find("soft.jpg: 160 x 120 px over 60 x 45 mm, 68 dpi: good"), std::string::npos) << text.out;

    // On the 150 x 100 mm page a 10 mm margin leaves 130 x 80 mm. With one row and --fill, both
    // cells start 10 mm down and are 80 mm high, which the two counts below check.
    auto laid = RunCli("layout " + Quoted("album.olt") + " --page 1 --margin 10 --gap 5 --fill");
    ASSERT_EQ(laid.code, 0) << laid.out;
    EXPECT_NE(laid.out.find("2 photos in 1 row, cropped to fill"), std::string::npos) << laid.out;
    // Both cells span the full height inside the margins.
    EXPECT_EQ(Count(laid.out, ",10 mm, "), 2) << laid.out;
    EXPECT_EQ(Count(laid.out, " x 80 mm"), 2) << laid.out;

    // The same photo given twice still makes three places, which a later layout of the page
    // reports.
    auto auto_ = RunCli("new -o " + Quoted("auto.olt") + " --paper 210x297 --auto-layout --photo " + Quoted("sharp.jpg") +
                        " --photo " + Quoted("soft.jpg") + " --photo " + Quoted("sharp.jpg"));
    ASSERT_EQ(auto_.code, 0) << auto_.out;
    auto again = RunCli("layout " + Quoted("auto.olt") + " --page 1");
    EXPECT_EQ(again.code, 0);
    EXPECT_NE(again.out.find("3 photos in"), std::string::npos) << again.out;
}

TEST_F(PhotosCli, RelinkFindsTheMovedFolder) {
    std::ofstream(Path("settings/OrlenzaFrame.ini")) << "[View]\nStorage=1\n";
    fs::create_directories(dir / "photos");
    fs::rename(Path("sharp.jpg"), Path("photos/sharp.jpg"));
    fs::rename(Path("soft.jpg"), Path("photos/soft.jpg"));
    ASSERT_EQ(RunCli("new -o " + Quoted("ext.olt") + " --paper 150x100").code, 0);
    for (const char* f : {"photos/sharp.jpg", "photos/soft.jpg"})
        ASSERT_EQ(RunCli("place " + Quoted("ext.olt") + " --kind photo --file " + Quoted(f)).code, 0);
    fs::create_directories(dir / "archive");
    // Moving the whole folder breaks the paths stored by place but keeps the file names, which
    // relink must find under the search root.
    fs::rename(Path("photos"), Path("archive/2026"));
    EXPECT_NE(RunCli("check " + Quoted("ext.olt")).out.find("0 good, 0 low, 0 poor, 2 missing"), std::string::npos);

    auto dry = RunCli("relink " + Quoted("ext.olt") + " --search " + Quoted("archive") + " --dry-run");
    ASSERT_EQ(dry.code, 0) << dry.out;
    EXPECT_NE(dry.out.find("2 photos missing, 2 found (dry run"), std::string::npos) << dry.out;
    EXPECT_NE(dry.out.find("-> " + Path("archive/2026/soft.jpg")), std::string::npos) << dry.out;
    // A dry run reports the matches but leaves the project unchanged, so both photos are still
    // missing.
    EXPECT_NE(RunCli("check " + Quoted("ext.olt")).out.find("2 missing"), std::string::npos);

    auto done = RunCli("relink " + Quoted("ext.olt") + " --search " + Quoted("archive"));
    ASSERT_EQ(done.code, 0) << done.out;
    EXPECT_NE(done.out.find("found and relinked"), std::string::npos) << done.out;
    EXPECT_NE(RunCli("check " + Quoted("ext.olt")).out.find(", 0 missing"), std::string::npos);
    // Once every photo is linked, a further relink has nothing to do and says so.
    EXPECT_NE(RunCli("relink " + Quoted("ext.olt") + " --search " + Quoted("archive")).out.find("no photo is missing"),
              std::string::npos);
}

TEST_F(PhotosCli, UsageErrors) {
    // A project made without --paper or photos has one empty page, which the layout and relink
    // cases use.
    ASSERT_EQ(RunCli("new -o " + Quoted("album.olt")).code, 0);
    const std::string a = Quoted("album.olt");
    // Exit 2 marks wrong or conflicting arguments, and exit 1 a failure with valid arguments, such
    // as a missing file or folder or an empty page. Each case gives the text its message must
    // contain.
    const struct {
        std::string args;
        int code;
        const char* message;
    } cases[] = {
        {"check", 2, "missing PROJECT"},
        {"check " + a + " --warn 100 --poor 150", 2, "--poor must be"},
        {"check " + Quoted("nothing.olt"), 1, "Cannot find file"},
        {"layout " + a, 2, "missing --page N"},
        {"layout " + a + " --page 1 --fill --fit", 2, "exclude each other"},
        {"layout " + a + " --page 2", 2, "--page must be between 1 and 1"},
        {"layout " + a + " --page 1 --seed -1", 2, "--seed must be"},
        {"layout " + a + " --page 1", 1, "no photos to lay out"},
        {"relink " + a, 2, "missing --search ROOT"},
        {"relink " + a + " --search " + Quoted("nowhere"), 1, "Folder does not exist"},
    };
    for (const auto& c : cases) {
        auto r = RunCli(c.args);
        EXPECT_EQ(r.code, c.code) << c.args << "\n" << r.out;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << c.args << "\n" << r.out;
    }
}
