// Runs the real orlenza-cli binary: exit codes, messages and output forms.
#include "base/storage.h"
#include "base/streams.h"
#include "project/project_file.h"
#include "raster/bitmap32.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

namespace fs = std::filesystem;

using orlenza::test::RunCli;

namespace {

auto Cli(const std::string& args) { return RunCli(args); }

class CliTest : public orlenza::test::TempDirTest {
protected:
    std::string P(const char* name) { return Quoted(name); }
};

} // namespace

// Exit code 0 is expected for help and version, and 2 for each usage mistake: no command, an
// unknown command, new without -o, a page count of 99, a paper size with one number, and an
// unknown option of info.
TEST_F(CliTest, ExitCodesOfTheFrontDoor) {
    EXPECT_EQ(Cli("").code, 2);
    auto help = Cli("--help");
    EXPECT_EQ(help.code, 0);
    EXPECT_NE(help.out.find("info FILE"), std::string::npos);
    auto version = Cli("--version");
    EXPECT_EQ(version.code, 0);
    // rfind starting at position 0 can only match at the very start, so this checks that the
    // version line begins with the program name.
    EXPECT_EQ(version.out.rfind("orlenza-cli ", 0), 0u);
    EXPECT_EQ(Cli("no-such-command").code, 2);
    EXPECT_EQ(Cli("new --pages 2").code, 2);      // missing -o
    EXPECT_EQ(Cli("new -o x --pages 99").code, 2); // out of range
    EXPECT_EQ(Cli("new -o x --paper 10").code, 2);
    EXPECT_EQ(Cli("info --bogus x").code, 2);
}

TEST_F(CliTest, NewThenInfoAsJson) {
    auto made = Cli("new -o " + P("d.arc") + " --pages 2 --paper 100x150");
    ASSERT_EQ(made.code, 0) << made.out;
    auto info = Cli("info " + P("d.arc") + " --json --streams");
    ASSERT_EQ(info.code, 0) << info.out;
    EXPECT_NE(info.out.find("\"kind\":\"document archive\""), std::string::npos) << info.out;
    // The JSON lists each page with its width, height and shape count; only the first entry and
    // the start of the second are matched.
    EXPECT_NE(info.out.find("\"pages\":[{\"width\":100,\"height\":150,\"shapes\":0},{\"width\":100"),
              std::string::npos)
        << info.out;
    EXPECT_NE(info.out.find("{\"name\":\"Index.xml\",\"size\":"), std::string::npos) << info.out;
}

// Exit code 1 is expected when input or output fails rather than the usage: a file of plain text
// given as an archive, a file that does not exist, and an output path under /proc, which cannot be
// created.
TEST_F(CliTest, FailuresGoToStderrWithCodeOne) {
    {
        FILE* f = std::fopen((dir / "junk.arc").c_str(), "wb");
        std::fputs("this is not an archive", f);
        std::fclose(f);
    }
    auto bad = Cli("info " + P("junk.arc"));
    EXPECT_EQ(bad.code, 1);
    EXPECT_NE(bad.out.find("File is not a storage file"), std::string::npos) << bad.out;
    auto missing = Cli("info " + P("missing.arc"));
    EXPECT_EQ(missing.code, 1);
    auto unwritable = Cli("new -o /proc/orlenza-cannot-write-here");
    EXPECT_EQ(unwritable.code, 1) << unwritable.out;
}

namespace {
// The streams of the document archive inside a project, with the photo's
// absolute file name taken out of the page XML (it names the folder the
// program was built in).
std::map<std::string, std::string> DocumentOfProject(const std::string& path) {
    // The project is itself a storage file. Its pagepf stream holds a zlib-compressed copy of the
    // document archive, which is inflated and opened as a second storage.
    orlenza::TsdStorage st;
    st.LoadFromFile(path);
    orlenza::TMemoryStream ms;
    st.StreamRead("pagepf", ms);
    orlenza::TMemoryStream arc(orlenza::ZlibInflate(ms.AsString(), int64_t(1) << 30));
    orlenza::TsdStorage doc;
    doc.LoadCopyFromStream(arc);
    std::map<std::string, std::string> out;
    for (auto& info : doc.StreamList()) {
        orlenza::TMemoryStream m;
        doc.StreamRead(info.Name, m);
        std::string text = m.AsString();
        // Only the first <FileName> and the first <RelativeFileName> in each stream are blanked.
        // The text between the tag and the next "</" is erased, so <FileName>/a/b.png</FileName>
        // becomes <FileName></FileName>.
        for (const std::string tag : {"<FileName>", "<RelativeFileName>"}) {
            size_t a = text.find(tag);
            if (a == std::string::npos) continue;
            size_t b = text.find("</", a);
            if (b != std::string::npos) text.erase(a + tag.size(), b - a - tag.size());
        }
        out[info.Name] = text;
    }
    return out;
}
} // namespace

// The document a "new" command writes is the one an earlier build wrote.
TEST_F(CliTest, NewWritesTheDocumentAsBefore) {
    const std::string golden = std::string(ORLENZA_TEST_DATA) + "/golden/";
    auto made = Cli("new -o " + P("new.olt") + " --paper 100x80 --photo '" + golden + "cli_photo.png@10,10,50,40'");
    ASSERT_EQ(made.code, 0) << made.out;
    // Map equality means the same stream names with the same contents after the path blanking, so
    // any change in what new writes fails here. The --photo value is file@left,top,width,height.
    EXPECT_TRUE(DocumentOfProject(Path("new.olt")) == DocumentOfProject(golden + "cli_new.olt"));
    // Like the window's saves, the project carries its preview: page 1 of
    // 100 x 80 mm as a 300 x 200 JPEG.
    orlenza::TBitmap32 preview;
    ASSERT_TRUE(orlenza::ReadProjectPreview(Path("new.olt"), preview));
    EXPECT_EQ(preview.Width(), 300);
    EXPECT_EQ(preview.Height(), 200);
}

// Options and operands in any order for every command; an unknown option is
// named as one.
TEST_F(CliTest, OptionsAndOperandsInAnyOrder) {
    const std::string photo = "'" + std::string(ORLENZA_TEST_DATA) + "/golden/cli_photo.png'";
    // --paper=100x80 exercises the name=value spelling of an option.
    ASSERT_EQ(Cli("new --paper=100x80 --pages 2 -o " + P("p.olt")).code, 0);
    // Each case gives the arguments, the expected exit code and a piece of text the output must
    // contain, for successes and usage errors alike.
    struct Case {
        std::string args;
        int code;
        const char* expect;
    } cases[] = {
        {"image info --json " + photo, 0, "\"width\":24"},
        {"image --json info " + photo, 0, "\"width\":24"},
        {"image info " + photo + " --json", 0, "\"width\":24"},
        {"image convert --fit 12x8 " + photo + " " + P("small.png"), 0, "12 x 8 pixels"},
        {"info --streams --json " + P("p.olt"), 0, "\"name\":\"thumb\""},
        {"render --dpi=20 -o " + P("r.png") + " --page 2 " + P("p.olt"), 0, "page 2"},
        {"image info --bogus " + photo, 2, "unknown option: --bogus"},
        {"image info --fit 1x1 " + photo, 2, "not an option of image info"},
        {"info " + P("p.olt") + " --json=yes", 2, "--json takes no value"},
        {"render " + P("p.olt") + " -o " + P("r.png") + " --dpi", 2, "missing value after --dpi"},
        {"new " + P("q.olt") + " -o " + P("q.olt"), 2, "unexpected operand"},
        {"new -o " + P("q.olt") + " --bogus", 2, "unknown option: --bogus"},
        {"render -o " + P("r.png") + " -- " + P("p.olt"), 0, "page 1"},
    };
    // Among the cases, --fit is an option of image convert, so image info rejects it as not its
    // own. --json is a flag and refuses a value. After -- the next word is taken as an operand,
    // and render without --page reports page 1.
    for (const Case& c : cases) {
        auto r = Cli(c.args);
        EXPECT_EQ(r.code, c.code) << c.args << "\n" << r.out;
        EXPECT_NE(r.out.find(c.expect), std::string::npos) << c.args << "\n" << r.out;
    }
}
