// The starter content of the build's program folder, item by item: every
// frame, mask, background and clipart is placed in its role through
// orlenza-cli place and the rendered page changes where the role says (a
// frame over the page's edges with the photo still showing in its window, a
// mask cutting the photo's corners away, a background under the whole page,
// a clipart in its own corner of the page, a text effect or style changing
// its text or photo, a template taking a photo into each photo place).
#include "images/image_codecs.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <cmath>
#include <stdlib.h>
#include <string>
#include <vector>

using orlenza::test::RunCli;
using namespace orlenza;
namespace fs = std::filesystem;

namespace {

// This must match the "--dpi 40" passed in Render. At 40 / 25.4 ≈ 1.575 pixels per millimetre, the
// 150 x 100 mm pages render at about 236 x 157 pixels.
constexpr double kDpi = 40;

// The files of a content folder (recursively, by name), with the suffixes
// the library lists in it.
std::vector<std::string> Items(const std::string& folder, const std::vector<std::string>& suffixes) {
    std::vector<std::string> out;
    // A content folder that does not exist gives an empty list, so the callers' minimum-count
    // assertions fail instead of the directory walk throwing.
    const fs::path root = fs::path(ORLENZA_CONTENT_DIR) / folder;
    if (!fs::is_directory(root)) return out;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        if (!e.is_regular_file()) continue;
        const std::string ext = e.path().extension().string();
        // Extensions are compared exactly, dot and case included, so ".PNG" is not matched by
        // ".png".
        if (std::find(suffixes.begin(), suffixes.end(), ext) != suffixes.end()) out.push_back(e.path().string());
    }
    // Sorted so the items are always tried, and reported, in the same order.
    std::sort(out.begin(), out.end());
    return out;
}

// Single quotes keep a path with spaces, such as "White mat.png", together as one argument.
std::string Q(const std::string& s) { return "'" + s + "'"; }

// Two colours are near when each of the four bytes, alpha included, differs by no more than the
// tolerance (10 by default).
bool Near(TColor32 a, TColor32 b, int tolerance = 10) {
    for (int s = 0; s < 32; s += 8)
        if (std::abs(int((a >> s) & 255) - int((b >> s) & 255)) > tolerance) return false;
    return true;
}

// Each test gets a temporary folder with two projects on 150 x 100 mm paper: an empty page, and a
// page covered by one photo of a single colour.
class StarterContent : public orlenza::test::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        ::setenv("ORLENZA_SETTINGS_DIR", Path("settings").c_str(), 1);
        // A photo of one colour, so that every change of the page shows.
        TBitmap32 photo(600, 400);
        // A single colour means any effect, frame or mask shows as a departure from it. The
        // template test counts pixels within 8 of this value.
        photo.Clear(0xFF3C78B4u);
        const TBytes png = EncodePng(photo, 6, false, false);
        std::ofstream(Path("photo.png"), std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
        ASSERT_EQ(RunCli("new -o " + Quoted("empty.olt") + " --paper 150x100").code, 0);
        // The photo reaches just past the 150 x 100 page on both axes, so it covers the whole
        // page.
        auto r = RunCli("new -o " + Quoted("photo.olt") + " --paper 150x100 --photo " + Quoted("photo.png") +
                        "@0,0,150.1,100.1");
        ASSERT_EQ(r.code, 0) << r.out;
    }
    // Every render overwrites the same page.png. EXPECT rather than ASSERT lets the function still
    // return a bitmap, which is empty when no file was written.
    TBitmap32 Render(const std::string& project) {
        auto r = RunCli("render " + Quoted(project) + " --dpi 40 -o " + Quoted("page.png"));
        EXPECT_EQ(r.code, 0) << r.out;
        std::ifstream in(Path("page.png"), std::ios::binary);
        std::vector<uint8_t> d((std::istreambuf_iterator<char>(in)), {});
        TBitmap32 b;
        if (!d.empty()) DecodeImage(TByteSpan(d.data(), d.size()), b);
        return b;
    }
    // A fresh copy of a base project with the item placed.
    orlenza::test::CliResult Place(const std::string& base, const std::string& kind, const std::string& file,
                                   const std::string& more = "") {
        // The base project is copied afresh each time, so items placed in earlier loop passes
        // never build up in work.olt.
        fs::copy_file(Path(base), Path("work.olt"), fs::copy_options::overwrite_existing);
        // Extra options in `more` go after the quoted file name.
        return RunCli("place " + Quoted("work.olt") + " --kind " + kind + " --file " + Q(file) + " " + more);
    }
    // Converts millimetres to pixels by truncation. For example, 75 mm gives int(118.1) = 118, and
    // 1.5 mm gives pixel 2.
    static TColor32 At(const TBitmap32& b, double xMm, double yMm) {
        return b.Pixel(int(xMm * kDpi / 25.4), int(yMm * kDpi / 25.4));
    }
    // The share of pixels in which any byte differs by more than 6. Different sizes or an empty
    // bitmap give -1, so every "greater than" check on the result then fails.
    static double ChangedShare(const TBitmap32& a, const TBitmap32& b) {
        if (a.Width() != b.Width() || a.Height() != b.Height() || a.Empty()) return -1;
        int64_t n = 0;
        for (int y = 0; y < a.Height(); ++y)
            for (int x = 0; x < a.Width(); ++x) n += !Near(a.Pixel(x, y), b.Pixel(x, y), 6);
        return double(n) / double(a.PixelCount());
    }
};

TEST_F(StarterContent, EveryFrameFramesThePageAndAPhoto) {
    const auto frames = Items("frames", {".png"});
    // The folder must hold at least 12 frames; an empty or missing folder fails here.
    ASSERT_GE(frames.size(), 12u);
    const TBitmap32 base = Render("photo.olt");
    int withMask = 0;
    for (const std::string& f : frames) {
        SCOPED_TRACE(f);
        auto r = Place("photo.olt", "frame", f);
        ASSERT_EQ(r.code, 0) << r.out;
        EXPECT_NE(r.out.find("\"Frame\""), std::string::npos) << r.out;
        TBitmap32 page = Render("work.olt");
        // 1.5 mm in from the corner is expected to be under the frame's border.
        EXPECT_FALSE(Near(At(page, 1.5, 1.5), At(base, 1.5, 1.5))) << "the frame's border is over the corner";
        // The page's centre is expected to lie in the frame's window.
        EXPECT_TRUE(Near(At(page, 75, 50), At(base, 75, 50))) << "the photo shows through the window";

        // The same frame on the photo itself; one with a mask companion cuts
        // the photo to its window first.
        const bool mask = fs::exists(fs::path(f).replace_extension(".msk"));
        // A frame counts as having a mask when a .msk file of the same name sits beside it.
        withMask += mask;
        // With --target 1 the frame is applied to shape 1, the photo, and the report then lists
        // the effects in order, with Mask before Frame.
        r = Place("photo.olt", "frame", f, "--target 1");
        ASSERT_EQ(r.code, 0) << r.out;
        EXPECT_NE(r.out.find(mask ? "effects: Mask, Frame" : "effects: Frame"), std::string::npos) << r.out;
        page = Render("work.olt");
        EXPECT_TRUE(Near(At(page, 75, 50), At(base, 75, 50)));
        EXPECT_FALSE(Near(At(page, 1.5, 1.5), At(base, 1.5, 1.5)));
    }
    // At least three frames must come with a mask companion, so the mask path is exercised.
    EXPECT_GE(withMask, 3);
}

TEST_F(StarterContent, EveryMaskCutsThePhotosCorners) {
    const auto masks = Items("masks", {".png"});
    ASSERT_GE(masks.size(), 12u);
    const TBitmap32 base = Render("photo.olt");
    for (const std::string& m : masks) {
        SCOPED_TRACE(m);
        auto r = Place("photo.olt", "mask", m, "--target 1");
        ASSERT_EQ(r.code, 0) << r.out;
        TBitmap32 page = Render("work.olt");
        // Each corner, 1 mm in from both edges, must show the white page once the mask has cut the
        // photo away there.
        for (auto [x, y] : {std::pair{1.0, 1.0}, {149.0, 1.0}, {1.0, 99.0}, {149.0, 99.0}})
            EXPECT_TRUE(Near(At(page, x, y), 0xFFFFFFFFu)) << "corner " << x << "," << y << " is the white page";
        EXPECT_TRUE(Near(At(page, 75, 50), At(base, 75, 50))) << "the middle of the photo stays";
    }
}

TEST_F(StarterContent, EveryBackgroundCoversThePage) {
    const auto backgrounds = Items("backgrounds", {".jpg", ".png"});
    ASSERT_GE(backgrounds.size(), 12u);
    const TBitmap32 blank = Render("empty.olt");
    for (const std::string& b : backgrounds) {
        SCOPED_TRACE(b);
        auto r = Place("empty.olt", "background", b);
        ASSERT_EQ(r.code, 0) << r.out;
        EXPECT_NE(r.out.find("\"BackGr\""), std::string::npos) << r.out;
        // A background must change more than 60% of the blank page's pixels.
        EXPECT_GT(ChangedShare(Render("work.olt"), blank), 0.6);
    }
}

TEST_F(StarterContent, EveryClipartLandsOnThePage) {
    const auto cliparts = Items("cliparts", {".emf", ".wmf", ".png"});
    ASSERT_GE(cliparts.size(), 20u);
    int vector = 0;
    const TBitmap32 base = Render("photo.olt");
    for (const std::string& c : cliparts) {
        SCOPED_TRACE(c);
        // Every clipart that is not a PNG (EMF or WMF) counts as a vector picture.
        vector += fs::path(c).extension() != ".png";
        auto r = Place("photo.olt", "clipart", c);
        ASSERT_EQ(r.code, 0) << r.out;
        EXPECT_NE(r.out.find("\"Clipart\""), std::string::npos) << r.out;
        const TBitmap32 page = Render("work.olt");
        // More than 0.3% of the page's pixels must change.
        EXPECT_GT(ChangedShare(page, base), 0.003);
        // Placed from the top left eighth of the page: the far corner stays.
        EXPECT_TRUE(Near(At(page, 148, 98), At(base, 148, 98)));
    }
    // At least 12 of the cliparts must be vector pictures.
    EXPECT_GE(vector, 12);
}

TEST_F(StarterContent, EveryTextEffectAndStyleChangesItsShape) {
    // The library shows pictures; the files applied are their companions.
    const auto textEffects = Items("textfx", {".png"});
    const auto styles = Items("styles", {".jpg"});
    ASSERT_GE(textEffects.size(), 10u);
    ASSERT_GE(styles.size(), 10u);
    // One text shape with "Abc" in bold DejaVu Sans inside a 110 x 40 mm box at 20,20.
    std::ofstream(Path("text.xml")) << "<Shape><ClassName>TdtpPolygonText</ClassName><DocLeft>20</DocLeft>"
                                       "<DocTop>20</DocTop><DocWidth>110</DocWidth><DocHeight>40</DocHeight>"
                                       "<Text>Abc</Text><FontHeight>30</FontHeight><Alignment>2</Alignment>"
                                       "<Font><Name>DejaVu Sans</Name><Bold>true</Bold><Color>0</Color></Font></Shape>";
    auto r = RunCli("new -o " + Quoted("text.olt") + " --paper 150x100");
    ASSERT_EQ(r.code, 0) << r.out;
    r = RunCli("add " + Quoted("text.olt") + " " + Quoted("text.xml"));
    ASSERT_EQ(r.code, 0) << r.out;
    // A photo with room around it for shadows, borders and reflections.
    r = RunCli("new -o " + Quoted("small.olt") + " --paper 150x100 --photo " + Quoted("photo.png") + "@30,15,90,55");
    ASSERT_EQ(r.code, 0) << r.out;
    const TBitmap32 plainText = Render("text.olt"), plainPhoto = Render("small.olt");
    for (const std::string& t : textEffects) {
        SCOPED_TRACE(t);
        // The picture in the folder is only what the library shows; the .tfx file of the same name
        // is what gets applied.
        EXPECT_TRUE(fs::exists(fs::path(t).replace_extension(".tfx")));
        r = Place("text.olt", "textfx", t, "--target 1");
        ASSERT_EQ(r.code, 0) << r.out;
        EXPECT_NE(r.out.find("effects: "), std::string::npos) << r.out;
        // A text effect must change more than 2% of the page.
        EXPECT_GT(ChangedShare(Render("work.olt"), plainText), 0.02);
    }
    for (const std::string& st : styles) {
        SCOPED_TRACE(st);
        // A style's picture must have its .qvs companion beside it.
        EXPECT_TRUE(fs::exists(fs::path(st).replace_extension(".qvs")));
        r = Place("small.olt", "style", st, "--target 1");
        ASSERT_EQ(r.code, 0) << r.out;
        EXPECT_NE(r.out.find("effects: "), std::string::npos) << r.out;
        // The smaller photo gives a style less to change, so the bar here is 0.5% of the page.
        EXPECT_GT(ChangedShare(Render("work.olt"), plainPhoto), 0.005);
    }
}

TEST_F(StarterContent, TemplatesCoverThePaperFormatsAndTakePhotos) {
    const auto templates = Items("new", {".olt"});
    ASSERT_GE(templates.size(), 8u);
    // The six photo formats (mm, as the paper buttons list them).
    const std::vector<std::pair<int, int>> formats = {{127, 89}, {152, 102}, {178, 127}, {203, 152}, {305, 203}, {457, 305}};
    std::vector<bool> seen(formats.size());
    bool portrait = false, landscape = false;
    // Captures the width, the height and the shape count of page 1 from the output of info.
    std::regex size("page 1: ([0-9.]+) x ([0-9.]+) mm, ([0-9]+) shapes");
    for (const std::string& t : templates) {
        SCOPED_TRACE(t);
        EXPECT_TRUE(fs::exists(fs::path(t).replace_extension(".jpg"))) << "the chooser's picture";
        auto r = RunCli("info " + Q(t));
        std::smatch m;
        ASSERT_TRUE(std::regex_search(r.out, m, size)) << r.out;
        // Sizes are rounded to whole millimetres before comparing, for example 152.4 becomes 152.
        // A square page counts as portrait, because w > h is then false.
        const int w = int(std::lround(std::stod(m[1]))), h = int(std::lround(std::stod(m[2])));
        (w > h ? landscape : portrait) = true;
        for (size_t i = 0; i < formats.size(); ++i)
            if (std::pair{std::max(w, h), std::min(w, h)} == formats[i]) seen[i] = true;
        // The creator puts a photo into every photo place.
        r = RunCli("create --template " + Q(t) + " --photos " + Quoted("photo.png") + " " + Quoted("photo.png") + " " +
                   Quoted("photo.png") + " " + Quoted("photo.png") + " -o " + Quoted("made.olt"));
        // Four copies of the same photo are offered to the template.
        ASSERT_EQ(r.code, 0) << r.out;
        const TBitmap32 page = Render("made.olt");
        int64_t photoPixels = 0;
        for (int y = 0; y < page.Height(); ++y)
            for (int x = 0; x < page.Width(); ++x) photoPixels += Near(page.Pixel(x, y), 0xFF3C78B4u, 8);
        // More than 5% of the rendered page must be within 8 of the photo's colour.
        EXPECT_GT(double(photoPixels) / double(page.PixelCount()), 0.05) << "the photos show on the page";
    }
    for (size_t i = 0; i < formats.size(); ++i) EXPECT_TRUE(seen[i]) << formats[i].first << " x " << formats[i].second;
    EXPECT_TRUE(portrait && landscape);
    // The chooser lists them by category.
    auto r = RunCli("templates list");
    EXPECT_EQ(r.code, 0) << r.out;
    // The listing is expected to hold exactly one tab for each template file.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\t'), std::ptrdiff_t(templates.size())) << r.out;
}

TEST_F(StarterContent, TheCatalogueFindsEveryPictureByItsKeywords) {
    const std::string root = ORLENZA_CONTENT_DIR;
    // Scans the whole content folder, subfolders included, before any search is run.
    auto r = RunCli("catalogue scan " + Q(root) + " --recursive");
    ASSERT_EQ(r.code, 0) << r.out;
    struct Case {
        const char* folder;
        std::vector<std::string> suffixes;
        const char* tags; // a word every picture of the folder carries
    } cases[] = {
        {"frames", {".png"}, "frame"},          {"masks", {".png"}, "mask"},
        {"backgrounds", {".jpg"}, "background"}, {"cliparts", {".png"}, "clipart"},
        {"textfx", {".png"}, "text+effect"},     {"styles", {".jpg"}, "style"},
        {"new", {".jpg"}, "template"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        // Each search is limited to one folder. Every result line must match one file with that
        // folder's picture suffixes, so the cliparts count only their PNGs.
        r = RunCli("catalogue search " + Q(root + "/" + c.folder) + " --tags " + c.tags + " --all");
        ASSERT_EQ(r.code, 0) << r.out;
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), std::ptrdiff_t(Items(c.folder, c.suffixes).size()))
            << r.out;
    }
    // A word from the keywords alone, not the name.
    r = RunCli("catalogue search " + Q(root) + " --tags passe-partout --all");
    // "passe-partout" is expected to appear only among the picture's keywords, not in its name,
    // yet it still finds "White mat.png".
    EXPECT_NE(r.out.find("White mat.png"), std::string::npos) << r.out;
}

} // namespace
