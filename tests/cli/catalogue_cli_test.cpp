// orlenza-cli catalogue and keywords: the catalogue lands in the settings
// folder the environment names, scans and searches report what they found,
// keywords go in and come out, and usage errors exit with 2.
#include "images/image_codecs.h"
#include "raster/bitmap32.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using orlenza::test::RunCli;

namespace {

// Points the settings folder at the temporary folder, so the catalogue database is written there.
// Builds a library of two JPEGs, one in a subfolder whose name holds a quote and a percent sign.
class CatalogueCli : public orlenza::test::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        ::setenv("ORLENZA_SETTINGS_DIR", Path("settings").c_str(), 1);
        fs::create_directories(dir / "lib" / "sub");
        Jpeg("lib/beach.jpg");
        Jpeg("lib/sub/it's 100% sea.jpg");
    }
    // Clears the variable so later tests do not inherit this temporary settings folder.
    void TearDown() override {
        ::unsetenv("ORLENZA_SETTINGS_DIR");
        TempDirTest::TearDown();
    }
    // Writes a 48 x 32 single-colour picture as JPEG bytes at the given relative path.
    void Jpeg(const std::string& rel) {
        orlenza::TBitmap32 b(48, 32);
        b.Clear(0xFF336699);
        orlenza::TBytes bytes = orlenza::EncodeJpeg(b, 90, false);
        std::ofstream(Path(rel), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                         std::streamsize(bytes.size()));
    }
    // Shell-quoted, also for names with a single quote.
    std::string Q(const std::string& rel) const {
        std::string o = "'";
        // Each quote closes the quoted string, adds an escaped quote and reopens it, so it's
        // becomes 'it'\''s'.
        for (char c : Path(rel)) o += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return o + "'";
    }
};

TEST_F(CatalogueCli, ScanSearchAndKeywords) {
    // The shell quoting keeps 'New York' as one keyword.
    auto set = RunCli("keywords set " + Q("lib/sub/it's 100% sea.jpg") + " sunset 'New York'");
    ASSERT_EQ(set.code, 0) << set.out;
    auto get = RunCli("keywords --json get " + Q("lib/sub/it's 100% sea.jpg"));
    ASSERT_EQ(get.code, 0) << get.out;
    // Keywords come back in the order they were set.
    EXPECT_NE(get.out.find("\"keywords\":[\"sunset\",\"New York\"]"), std::string::npos) << get.out;

    auto scan = RunCli("catalogue scan --json " + Q("lib") + " --recursive");
    ASSERT_EQ(scan.code, 0) << scan.out;
    // The first recursive scan counts lib and lib/sub as two folders and updates both files.
    EXPECT_NE(scan.out.find("\"folders\":2,\"files\":2,\"updated\":2,\"removed\":0"), std::string::npos) << scan.out;
    EXPECT_TRUE(fs::exists(Path("settings/images.adb")));
    auto again = RunCli("catalogue scan " + Q("lib") + " -r");
    // An unchanged library updates nothing on the second scan.
    EXPECT_NE(again.out.find("2 files, 0 updated"), std::string::npos) << again.out;

    // Without --all only the folder itself; tags are matched in names and keywords.
    EXPECT_EQ(RunCli("catalogue search " + Q("lib") + " --tags 'york'").out, "");
    // Tags match regardless of case: york finds New York, and SUNSET finds sunset.
    auto hits = RunCli("catalogue search " + Q("lib") + " --all --tags 'york+SUNSET'");
    EXPECT_EQ(hits.code, 0);
    EXPECT_EQ(hits.out, Path("lib/sub/it's 100% sea.jpg") + "\n");
    // The tag * matches every file, including beach.jpg, which has no keywords.
    auto json = RunCli("catalogue search --tags='*' --all --json " + Q("lib"));
    EXPECT_NE(json.out.find("[{\"path\":\"" + Path("lib/beach.jpg") + "\",\"keywords\":[]},{"), std::string::npos)
        << json.out;
    // The percent sign is matched literally against the file name.
    EXPECT_EQ(RunCli("catalogue search " + Q("lib") + " --all --tags '100%'").out,
              Path("lib/sub/it's 100% sea.jpg") + "\n");

    // Removing every keyword.
    ASSERT_EQ(RunCli("keywords set " + Q("lib/sub/it's 100% sea.jpg")).code, 0);
    // Setting no keywords leaves get with nothing to print.
    EXPECT_EQ(RunCli("keywords get " + Q("lib/sub/it's 100% sea.jpg")).out, "");
}

// Exit code 2 marks usage errors, and 1 marks failures at run time.
TEST_F(CatalogueCli, ErrorsAndUsage) {
    struct Case {
        std::string args;
        int code;
        const char* says;
    } cases[] = {
        {"catalogue", 2, "missing scan or search"},
        {"catalogue scan", 2, "missing FOLDER"},
        {"catalogue search " + Q("lib"), 2, "missing --tags"},
        {"catalogue scan " + Q("lib") + " --bogus", 2, "unknown option"},
        {"catalogue fly " + Q("lib"), 2, "unknown subcommand"},
        {"catalogue scan " + Q("nowhere"), 1, "Folder does not exist"},
        {"catalogue scan " + Q("lib/beach.jpg"), 1, "not a folder"},
        {"keywords get " + Q("missing.jpg"), 1, "File does not exist"},
        {"keywords set " + Q("settings"), 1, ""},
        {"keywords", 2, "missing get or set"},
    };
    for (const Case& c : cases) {
        auto r = RunCli(c.args);
        EXPECT_EQ(r.code, c.code) << c.args << "\n" << r.out;
        // An empty expected text is always found, so the settings-folder case checks only the exit
        // code.
        EXPECT_NE(r.out.find(c.says), std::string::npos) << c.args << "\n" << r.out;
    }
    // The help text lists the usage line of each command.
    auto help = RunCli("--help");
    EXPECT_NE(help.out.find("catalogue scan FOLDER"), std::string::npos);
    EXPECT_NE(help.out.find("keywords get FILE"), std::string::npos);
}

} // namespace
