// orlenza-cli histogram: the counts of a placed photo, its levels, and the
// errors of a wrong page or shape.
#include "images/image_codecs.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <stdlib.h>
#include <string>

using orlenza::test::RunCli;
using namespace orlenza;

namespace {

class CliHistogram : public orlenza::test::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        ::setenv("ORLENZA_SETTINGS_DIR", Path("settings").c_str(), 1);
        // Left half black, right half white: a picture with two levels.
        TBitmap32 b(200, 100);
        b.Clear(0xFFFFFFFFu);
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x) b.SetPixel(x, y, 0xFF000000u);
        TBytes png = EncodePng(b, 6, false, false);
        std::ofstream(Path("halves.png"), std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
        ASSERT_EQ(RunCli("new -o " + Quoted("album.olt") + " --paper 100x80").code, 0);
        ASSERT_EQ(RunCli("place " + Quoted("album.olt") + " --kind background --file " + Quoted("halves.png")).code, 0);
    }
};

// The sum of a JSON array of integers named `key`, and its entries 0 and 255.
void SumOf(const std::string& json, const std::string& key, long long& sum, long long& at0, long long& at255) {
    const auto start = json.find("\"" + key + "\":[");
    ASSERT_NE(start, std::string::npos) << key;
    const auto end = json.find(']', start);
    std::string list = json.substr(start + key.size() + 4, end - start - key.size() - 4);
    sum = 0;
    int i = 0;
    for (size_t p = 0; p < list.size(); ++i) {
        const size_t q = std::min(list.find(',', p), list.size());
        const long long v = std::stoll(list.substr(p, q - p));
        sum += v;
        if (i == 0) at0 = v;
        if (i == 255) at255 = v;
        p = q + 1;
    }
    EXPECT_EQ(i, 256) << key;
}

TEST_F(CliHistogram, CountsThePictureAndGivesItsLevels) {
    auto r = RunCli("histogram " + Quoted("album.olt") + " --shape 1 --json");
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("\"class\":\"TdtpCropBitmap\",\"name\":\"BackGr\",\"width\":100,\"height\":80"),
              std::string::npos)
        << r.out;
    for (const char* key : {"red", "green", "blue", "grey"}) {
        long long sum = 0, at0 = 0, at255 = 0;
        SumOf(r.out, key, sum, at0, at255);
        // Half black, half white (the photo is stretched over the page; a
        // column at the seam may fall either way).
        EXPECT_NEAR(double(at0), 4000, 200) << key;
        EXPECT_NEAR(double(at255), 4000, 200) << key;
        if (std::string(key) != "grey") {
            EXPECT_EQ(sum, 8000) << key;
        }
    }
    EXPECT_NE(r.out.find("\"autoLevels\":{\"low\":"), std::string::npos) << r.out;

    auto text = RunCli("histogram --page 1 " + Quoted("album.olt") + " --shape=1");
    ASSERT_EQ(text.code, 0) << text.out;
    EXPECT_NE(text.out.find("100 x 80 pixels"), std::string::npos) << text.out;
    EXPECT_TRUE(std::regex_search(text.out, std::regex("\\n  255 +[0-9]+ +[0-9]+ +[0-9]+ +[0-9]+\\n"))) << text.out;
}

TEST_F(CliHistogram, RefusesAShapeOrPageThatIsNotThere) {
    for (const std::string args : {" --shape 2", " --shape 1 --page 3", " --page 1"}) {
        auto r = RunCli("histogram " + Quoted("album.olt") + args);
        EXPECT_EQ(r.code, 2) << args << r.out;
    }
    auto r = RunCli("histogram " + Quoted("nothere.olt") + " --shape 1");
    EXPECT_EQ(r.code, 1);
}

} // namespace
