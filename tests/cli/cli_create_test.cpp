// orlenza-cli create and templates: a project made from a template with the
// user's photos in a seeded order and a background under everything, found
// in the rendered page; the chooser's listing of the program's templates.
#include "images/image_codecs.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

using orlenza::test::RunCli;
using namespace orlenza;

namespace {

class CliCreate : public orlenza::test::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        for (auto [name, colour] : {std::pair{"grey.png", 0xFF808080u}, std::pair{"red.png", 0xFFE02020u},
                                    std::pair{"blue.png", 0xFF2020E0u}, std::pair{"green.png", 0xFF20C040u}}) {
            TBitmap32 b(300, 200);
            b.Clear(colour);
            auto bytes = EncodePng(b, 6, false, false);
            std::ofstream(Path(name), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                              std::streamsize(bytes.size()));
        }
        // Two photo places with a grey picture, 10 mm apart on a 100 x 60 page.
        ASSERT_EQ(RunCli("new -o " + Quoted("tpl.olt") + " --paper 100x60 --photo " + Quoted("grey.png") +
                         "@5,15,40,30 --photo " + Quoted("grey.png") + "@55,15,40,30")
                      .code,
                  0);
    }
    // The colours at the middles of the two places and at the page's corner.
    std::vector<uint32_t> Colours(const std::string& project) {
        auto r = RunCli("render " + Quoted(project) + " --dpi 254 -o " + Quoted("page.png"));
        EXPECT_EQ(r.code, 0) << r.out;
        std::ifstream in(Path("page.png"), std::ios::binary);
        std::string d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        TBitmap32 b;
        DecodeImage(TByteSpan(reinterpret_cast<const uint8_t*>(d.data()), d.size()), b);
        if (b.Width() < 1000) return {};
        return {b.Pixel(250, 300) | 0xFF000000u, b.Pixel(750, 300) | 0xFF000000u, b.Pixel(20, 20) | 0xFF000000u};
    }
};

TEST_F(CliCreate, PhotosFillThePlacesInASeededOrderOverTheBackground) {
    const std::string photos = " --photos " + Quoted("red.png") + " " + Quoted("blue.png");
    for (int seed : {1, 2, 3}) {
        auto r = RunCli("create --template " + Quoted("tpl.olt") + photos + " --background " + Quoted("green.png") +
                        " --seed " + std::to_string(seed) + " -o " + Quoted("out.olt"));
        ASSERT_EQ(r.code, 0) << r.out;
        EXPECT_NE(r.out.find("2 of 2 photos placed"), std::string::npos) << r.out;
        auto c = Colours("out.olt");
        ASSERT_EQ(c.size(), 3u);
        // Both photos placed, one each; the shuffle never leaves a photo in
        // its own place, so of two the second comes first. The background
        // shows around them.
        EXPECT_EQ(c[0], 0xFF2020E0u);
        EXPECT_EQ(c[1], 0xFFE02020u);
        EXPECT_EQ(c[2], 0xFF20C040u);
        // The same seed, the same project.
        ASSERT_EQ(RunCli("create --template " + Quoted("tpl.olt") + photos + " --seed " + std::to_string(seed) +
                         " -o " + Quoted("again.olt"))
                      .code,
                  0);
        auto again = Colours("again.olt");
        ASSERT_EQ(again.size(), 3u);
        EXPECT_EQ(again[0], c[0]);
    }
    // One photo fills the first place only; the template is untouched.
    ASSERT_EQ(RunCli("create --template " + Quoted("tpl.olt") + " --photos " + Quoted("red.png") + " -o " +
                     Quoted("one.olt"))
                  .code,
              0);
    auto one = Colours("one.olt");
    ASSERT_EQ(one.size(), 3u);
    EXPECT_EQ(one[0], 0xFFE02020u);
    EXPECT_EQ(one[1], 0xFF808080u);
    EXPECT_EQ(Colours("tpl.olt")[0], 0xFF808080u);
}

TEST_F(CliCreate, ErrorsNameTheFileAndWriteNothing) {
    struct Case {
        std::string args, message;
        int code;
    };
    const std::vector<Case> cases = {
        {"--photos " + Quoted("red.png") + " -o " + Quoted("x.olt"), "missing --template", 2},
        {"--template " + Quoted("tpl.olt") + " --photos " + Quoted("red.png"), "missing -o", 2},
        {"--template " + Quoted("nope.olt") + " -o " + Quoted("x.olt"), "File does not exist", 1},
        {"--template " + Quoted("tpl.olt") + " --photos " + Quoted("nope.png") + " -o " + Quoted("x.olt"),
         "nope.png", 1},
        {"--template " + Quoted("red.png") + " -o " + Quoted("x.olt"), "", 1},
    };
    for (const Case& c : cases) {
        auto r = RunCli("create " + c.args);
        EXPECT_EQ(r.code, c.code) << c.args << "\n" << r.out;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
        EXPECT_FALSE(std::filesystem::exists(Path("x.olt"))) << c.args;
    }
}

TEST_F(CliCreate, TemplatesListShowsCategoriesAndItems) {
    std::filesystem::create_directories(Path("prog/new/Birthday"));
    std::filesystem::copy_file(Path("tpl.olt"), Path("prog/new/Birthday/cake.olt"));
    std::ofstream(Path("prog/new/Birthday/cake.jpg")) << "x";
    std::string env = "ORLENZA_PROGRAM_DIR=" + Quoted("prog") + " ";
    std::string cmd = "env " + env + "'" + std::string(ORLENZA_CLI_PATH) + "' templates list --json 2>&1";
    FILE* p = ::popen(cmd.c_str(), "r");
    ASSERT_TRUE(p);
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ASSERT_EQ(::pclose(p), 0) << out;
    EXPECT_NE(out.find("\"name\":\"Birthday\""), std::string::npos) << out;
    EXPECT_NE(out.find("\"name\":\"cake\""), std::string::npos) << out;
    EXPECT_NE(out.find("cake.olt\""), std::string::npos) << out;
    EXPECT_EQ(RunCli("templates list --mode bogus").code, 2);
    EXPECT_EQ(RunCli("templates").code, 2);
}

} // namespace
