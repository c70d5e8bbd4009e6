// orlenza-cli place: library items brought onto a page by the window's
// rules, found in the stored page (roles in their stacking order) and in the
// rendered page; bad input refused with the project untouched.
#include "images/image_codecs.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <stdlib.h>
#include <string>
#include <vector>

using orlenza::test::RunCli;
using namespace orlenza;

namespace {

class CliPlace : public orlenza::test::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        // The user's settings stay out of it (default resample quality).
        ::setenv("ORLENZA_SETTINGS_DIR", Path("settings").c_str(), 1);
        Write("green.png", Plain(400, 300, 0xFF20A040u));
        Write("red.png", Plain(100, 80, 0xFFC02020u));
        Write("blue.png", Plain(100, 100, 0xFF2020C0u));
        // A frame: a black border 20 pixels wide around a transparent window.
        TBitmap32 f(200, 160);
        f.Clear(0xFF000000u);
        for (int y = 20; y < 140; ++y)
            for (int x = 20; x < 180; ++x) f.ScanLine(y)[x] = 0;
        Write("frame.png", EncodePng(f, 6, false, true));
        ASSERT_EQ(RunCli("new -o " + Quoted("album.olt") + " --paper 100x80").code, 0);
    }
    static TBytes Plain(int w, int h, TColor32 c) {
        TBitmap32 b(w, h);
        b.Clear(c);
        return EncodePng(b, 6, false, false);
    }
    template <class T>
    void Write(const std::string& name, const T& bytes) {
        std::ofstream(Path(name), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                          std::streamsize(bytes.size()));
    }
    std::string Read(const std::string& name) {
        std::ifstream in(Path(name), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    orlenza::test::CliResult Place(const std::string& kind, const std::string& file, const std::string& more = "") {
        return RunCli("place " + Quoted("album.olt") + " --kind " + kind + " --file " + Quoted(file) + " " + more);
    }
    // The role names of page 1 from the bottom up.
    std::vector<std::string> Names() {
        auto r = RunCli("dump " + Quoted("album.olt"));
        std::vector<std::string> out;
        std::regex name("<Shape[^>]*>\\s*<ClassName>[^<]*</ClassName>[\\s\\S]*?<Name>([^<]*)</Name>");
        for (std::sregex_iterator it(r.out.begin(), r.out.end(), name), end; it != end; ++it)
            out.push_back((*it)[1]);
        return out;
    }
    TColor32 PixelAt(double xMm, double yMm) {
        auto r = RunCli("render " + Quoted("album.olt") + " --dpi 50 -o " + Quoted("page.png"));
        EXPECT_EQ(r.code, 0) << r.out;
        std::string d = Read("page.png");
        TBitmap32 b;
        DecodeImage(TByteSpan(reinterpret_cast<const uint8_t*>(d.data()), d.size()), b);
        return b.ScanLine(int(yMm * 50 / 25.4))[int(xMm * 50 / 25.4)];
    }
};

bool Near(TColor32 a, TColor32 b) {
    for (int s = 0; s < 32; s += 8)
        if (std::abs(int((a >> s) & 255) - int((b >> s) & 255)) > 12) return false;
    return true;
}

TEST_F(CliPlace, RolesStackAndRender) {
    auto r = Place("photo", "green.png");
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("TdtpCropBitmap \"Photo\" at 0,0 mm, 100.1 x 80.1 mm"), std::string::npos) << r.out;
    ASSERT_EQ(Place("frame", "frame.png").code, 0);
    ASSERT_EQ(Place("background", "red.png").code, 0);
    ASSERT_EQ(Place("frame", "frame.png").code, 0);
    ASSERT_EQ(Place("clipart", "blue.png", "--at 40,30").code, 0);
    EXPECT_EQ(Names(), (std::vector<std::string>{"BackGr", "Photo", "Frame", "Clipart"}));
    // The photo shows through the frame's window, the frame's border over
    // it, the clipart above the frame.
    EXPECT_TRUE(Near(PixelAt(50, 40), 0xFF20A040u));
    EXPECT_TRUE(Near(PixelAt(3, 3), 0xFF000000u));
    EXPECT_TRUE(Near(PixelAt(42, 32), 0xFF2020C0u));

    // Replacing the photo's picture keeps the shape and its place.
    r = Place("photo", "red.png", "--target 2 --replace");
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("is shape 2 of 4"), std::string::npos) << r.out;
    EXPECT_TRUE(Near(PixelAt(50, 40), 0xFFC02020u));

    // A frame on photo 2 becomes its effect; a style needs its companion.
    r = Place("frame", "frame.png", "--target 2");
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("effects: Frame"), std::string::npos) << r.out;
}

TEST_F(CliPlace, BadInputLeavesTheProject) {
    ASSERT_EQ(Place("photo", "green.png").code, 0);
    const std::string before = Read("album.olt");
    Write("text.png", std::string("no picture here"));
    struct Case {
        std::string kind, file, more;
        int code;
    } cases[] = {
        {"photo", "missing.png", "", 1},       {"photo", "text.png", "", 1},
        {"mask", "green.png", "", 2},          {"style", "green.png", "--target 1", 1},
        {"sticker", "green.png", "", 2},       {"photo", "green.png", "--target 7", 2},
        {"photo", "green.png", "--page 2", 2}, {"clipart", "green.png", "--at 1x2", 2},
    };
    for (const Case& c : cases) {
        auto r = Place(c.kind, c.file, c.more);
        EXPECT_EQ(r.code, c.code) << c.kind << " " << c.file << " " << c.more << ": " << r.out;
        EXPECT_EQ(Read("album.olt"), before) << c.kind << " " << c.file;
    }
    auto r = Place("photo", "missing.png");
    EXPECT_NE(r.out.find("missing.png"), std::string::npos) << r.out;
}

} // namespace
