// orlenza-cli layers: the layers panel's list of a page, as text and JSON.
#include "images/image_codecs.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <stdlib.h>
#include <string>

using orlenza::test::RunCli;
using namespace orlenza;

namespace {

// Each test starts from a one-page 100 x 80 mm project and a plain green 200 x 150 PNG in the
// fixture's temporary folder.
class CliLayers : public orlenza::test::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        ::setenv("ORLENZA_SETTINGS_DIR", Path("settings").c_str(), 1);
        TBitmap32 b(200, 150);
        b.Clear(0xFF20A040u);
        TBytes png = EncodePng(b, 6, false, false);
        std::ofstream(Path("green.png"), std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
        ASSERT_EQ(RunCli("new -o " + Quoted("album.olt") + " --paper 100x80").code, 0);
    }
    // Writes the text as it is, in binary mode so that line ends are not translated.
    void WriteText(const std::string& name, const std::string& text) {
        std::ofstream(Path(name), std::ios::binary) << text;
    }
};

TEST_F(CliLayers, ListsThePageFromTheBottomWithCaptionsAndMarks) {
    ASSERT_EQ(RunCli("place " + Quoted("album.olt") + " --kind background --file " + Quoted("green.png")).code, 0);
    ASSERT_EQ(RunCli("place " + Quoted("album.olt") + " --kind photo --file " + Quoted("green.png")).code, 0);
    // Two shapes in one XML file: a text whose CR LF pair and quotes test how the caption is
    // cleaned, and an ellipse that is hidden and cannot be selected.
    WriteText("shapes.xml",
              "<Shapes><Shape><ClassName>TdtpCurvedText</ClassName><DocLeft>5</DocLeft><DocTop>5</DocTop>"
              "<DocWidth>40</DocWidth><DocHeight>10</DocHeight><Text>Say \"hi\"&#13;&#10;there</Text></Shape>"
              "<Shape><ClassName>TdtpEllipseShape</ClassName><DocLeft>5</DocLeft><DocTop>5</DocTop>"
              "<DocWidth>20</DocWidth><DocHeight>10</DocHeight><Visible>false</Visible>"
              "<AllowSelect>false</AllowSelect></Shape></Shapes>");
    auto add = RunCli("add " + Quoted("album.olt") + " " + Quoted("shapes.xml"));
    ASSERT_EQ(add.code, 0) << add.out;

    auto r = RunCli("layers " + Quoted("album.olt") + " --json");
    ASSERT_EQ(r.code, 0) << r.out;
    // Shapes are numbered from 1 at the bottom. Only the background is outlined. The text's line
    // break becomes a space and its quotes are escaped. AllowSelect false shows as locked. The
    // ellipse's caption number (3) is not its shape index (4), so the test pins it as the program
    // gives it.
    const std::string expected =
        "\"layers\":["
        "{\"shape\":1,\"caption\":\"Background\",\"class\":\"TdtpCropBitmap\",\"name\":\"BackGr\",\"text\":false,"
        "\"visible\":true,\"locked\":false,\"outlined\":true,\"selected\":false},"
        "{\"shape\":2,\"caption\":\"Photo 1\",\"class\":\"TdtpCropBitmap\",\"name\":\"Photo\",\"text\":false,"
        "\"visible\":true,\"locked\":false,\"outlined\":false,\"selected\":false},"
        "{\"shape\":3,\"caption\":\"Say \\\"hi\\\" there\",\"class\":\"TdtpCurvedText\",\"name\":\"\",\"text\":true,"
        "\"visible\":true,\"locked\":false,\"outlined\":false,\"selected\":false},"
        "{\"shape\":4,\"caption\":\"Ellipse 3\",\"class\":\"TdtpEllipseShape\",\"name\":\"\",\"text\":false,"
        "\"visible\":false,\"locked\":true,\"outlined\":false,\"selected\":false}]}";
    EXPECT_NE(r.out.find(expected), std::string::npos) << r.out;

    auto text = RunCli("layers " + Quoted("album.olt"));
    ASSERT_EQ(text.code, 0) << text.out;
    EXPECT_NE(text.out.find("page 1, 4 shapes"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("Ellipse 3"), std::string::npos);
    // The text form spells out hidden and locked as words, in that order.
    EXPECT_NE(text.out.find("hidden, locked"), std::string::npos) << text.out;
}

TEST_F(CliLayers, AnEmptyPageAndBadArguments) {
    auto r = RunCli("layers " + Quoted("album.olt") + " --json");
    ASSERT_EQ(r.code, 0) << r.out;
    // With no shapes the list is empty, but the page number is still given.
    EXPECT_NE(r.out.find("\"page\":1,\"layers\":[]}"), std::string::npos) << r.out;
    // Exit 2 for a page past the last one or for no project argument; exit 1 when the file given
    // is a picture rather than a project.
    EXPECT_EQ(RunCli("layers " + Quoted("album.olt") + " --page 2").code, 2);
    EXPECT_EQ(RunCli("layers").code, 2);
    EXPECT_EQ(RunCli("layers " + Quoted("green.png")).code, 1);
}

} // namespace
