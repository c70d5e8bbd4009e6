/*
 * Exercises the project file round trip: a document with a preview is saved, recognised, opened as
 * storage and loaded back, and older bare or zlib-packed document archives still open. Damaged,
 * truncated and heavily compressed inputs must throw and leave at most one page, and a failed save
 * must leave existing files untouched. The fixture gives each test a folder named after the
 * process id, removes it afterwards, and P builds paths inside it.
 */
#include "project/project_file.h"

#include "base/error.h"
#include "base/storage.h"
#include "base/streams.h"
#include "core/document.h"
#include "images/image_codecs.h"
#include "images/resource.h"
#include "project/page_export.h"
#include "raster/bitmap32.h"
#include "shapes/bitmap_shape.h"

#include "support/memory_limit.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

using namespace orlenza;
namespace fs = std::filesystem;

namespace {

class ProjectFile : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("orlenza_project_" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string P(const char* n) { return (dir / n).string(); }
    fs::path dir;
};

// Inserting a std::string writes all size() bytes, so zeros inside packed data survive.
void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Reads the whole file; a missing file gives an empty string.
std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// The shape lands on page index 1 because that page is made current first; bounds 5,6,7,8 give the
// width 7 that ExpectDocument checks.
void MakeDocument(TdtpDocument& doc) {
    doc.SetPageCount(2);
    doc.SetCurrentPageIndex(1);
    auto s = std::make_unique<TdtpShape>();
    s->SetDocBounds(5, 6, 7, 8);
    s->SetName("kept");
    doc.ShapeAdd(std::move(s));
}

// Makes page 1 current before counting, so the count is taken on the page the shape was added to.
void ExpectDocument(TdtpDocument& doc) {
    ASSERT_EQ(doc.PageCount(), 2);
    doc.SetCurrentPageIndex(1);
    ASSERT_EQ(doc.ShapeCount(), 1);
    EXPECT_EQ(doc.Shapes(0)->Name(), "kept");
    EXPECT_FLOAT_EQ(doc.Shapes(0)->DocWidth(), 7);
}

} // namespace

// The callback counts only ptSaveFile events; the save must raise at least one, clear Modified and
// write the thumb and pagepf streams. The 0xFF2050A0 preview must come back with red near 0x20 and
// blue near 0xA0, within 3 levels.
TEST_F(ProjectFile, SaveAndLoadWithPreview) {
    TdtpDocument doc;
    MakeDocument(doc);
    TBitmap32 preview(200, 300);
    preview.Clear(0xFF2050A0);
    int progress = 0;
    doc.OnProgress = [&](TdtpProgressType t, int, int, float) { progress += t == ptSaveFile; };
    SaveProjectFile(doc, P("p.olt"), &preview);
    EXPECT_GT(progress, 0);
    EXPECT_FALSE(doc.Modified());
    EXPECT_EQ(DetectProjectFileKind(P("p.olt")), pfkProject);

    TsdStorage st;
    st.LoadFromFile(P("p.olt"));
    EXPECT_TRUE(st.StreamExists("thumb"));
    EXPECT_TRUE(st.StreamExists("pagepf"));

    TBitmap32 thumb;
    ASSERT_TRUE(ReadProjectPreview(P("p.olt"), thumb));
    EXPECT_EQ(thumb.Width(), 200);
    EXPECT_EQ(thumb.Height(), 300);
    TColor32 c = thumb.Pixel(100, 150);
    EXPECT_NEAR(RedComponent(c), 0x20, 3);
    EXPECT_NEAR(BlueComponent(c), 0xA0, 3);

    TdtpDocument back;
    LoadProjectFile(back, P("p.olt"));
    ExpectDocument(back);
}

// SaveToStream yields the bare document archive; written as is and packed with zlib, it must be
// recognised as the two older kinds and load to the same content.
TEST_F(ProjectFile, OlderFormsOpen) {
    TdtpDocument doc;
    MakeDocument(doc);
    TMemoryStream ms;
    doc.SaveToStream(ms);
    std::string archive = ms.AsString();
    WriteFile(P("bare.olt"), archive);
    WriteFile(P("zlib.olt"), ZlibDeflate(archive, Z_DEFAULT_COMPRESSION));
    EXPECT_EQ(DetectProjectFileKind(P("bare.olt")), pfkDocumentArchive);
    EXPECT_EQ(DetectProjectFileKind(P("zlib.olt")), pfkZlibDocument);
    for (const char* n : {"bare.olt", "zlib.olt"}) {
        TdtpDocument back;
        LoadProjectFile(back, P(n));
        ExpectDocument(back);
    }
}

// Each damaged file must throw and leave the new document with at most one page: truncated drops
// the last 10 bytes of a good project, zlibjunk packs text that is no archive, zlibcut keeps only
// 20 bytes of a packed stream. A missing file must raise EdtpError in particular.
TEST_F(ProjectFile, DamagedFilesRaiseAndLeaveNoPages) {
    TdtpDocument doc;
    MakeDocument(doc);
    SaveProjectFile(doc, P("good.olt"), nullptr);
    std::string good = ReadFile(P("good.olt"));
    std::string packedDoc = ZlibDeflate("not an archive inside", 1);
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty.olt", ""},
        {"text.olt", "hello, not a project"},
        {"truncated.olt", good.substr(0, good.size() - 10)},
        {"zlibjunk.olt", packedDoc},
        {"zlibcut.olt", ZlibDeflate(std::string(5000, 'x'), 1).substr(0, 20)},
    };
    for (auto& c : cases) {
        WriteFile(P(c.name), c.bytes);
        TdtpDocument d;
        EXPECT_THROW(LoadProjectFile(d, P(c.name)), std::exception) << c.name;
        EXPECT_LE(d.PageCount(), 1) << c.name;
    }
    TdtpDocument d;
    EXPECT_THROW(LoadProjectFile(d, P("missing.olt")), EdtpError);
}

// One MiB of zeros packed at level 9: a 64 KiB limit throws, while a limit equal to the full 1 MiB
// output returns it whole, so output exactly at the limit is accepted.
TEST_F(ProjectFile, InflateRefusesBombs) {
    std::string bomb = ZlibDeflate(std::string(1 << 20, '\0'), 9);
    EXPECT_THROW(ZlibInflate(bomb, 1 << 16), EdtpError);
    EXPECT_EQ(ZlibInflate(bomb, 1 << 20).size(), size_t(1) << 20);
}

// A project of a few hundred kilobytes whose document would inflate to
// 256 MB is refused once it passes a bound tied to its size, within a memory
// limit set on the process; one whose document is not an archive is refused
// after its first bytes.
TEST_F(ProjectFile, CompressedBombsStopEarly) {
    // Packs head and then zeros in 1 MiB blocks, so the 256 MiB case never holds its unpacked
    // zeros in memory at once.
    auto deflateZeros = [](const std::string& head, int64_t zeros) {
        z_stream z{};
        deflateInit(&z, 9);
        std::string out, block(1 << 20, '\0');
        char buf[1 << 16];
        auto pump = [&](const char* p, size_t n, int flush) {
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(p));
            z.avail_in = uInt(n);
            // An avail_out of 0 means deflate filled the whole buffer and may have more, so the
            // loop drains until some room is left.
            do {
                z.next_out = reinterpret_cast<Bytef*>(buf);
                z.avail_out = sizeof buf;
                deflate(&z, flush);
                out.append(buf, sizeof buf - z.avail_out);
            } while (z.avail_out == 0);
        };
        pump(head.data(), head.size(), Z_NO_FLUSH);
        for (int64_t left = zeros; left > 0; left -= int64_t(block.size()))
            pump(block.data(), size_t(std::min<int64_t>(left, int64_t(block.size()))), Z_NO_FLUSH);
        // Z_FINISH with no input flushes what remains and ends the stream.
        pump(nullptr, 0, Z_FINISH);
        deflateEnd(&z);
        return out;
    };
    // Writes packed as the only stream, pagepf, of an outer storage, the stream a saved project
    // keeps beside thumb.
    auto project = [&](const char* name, const std::string& packed) {
        TsdStorage outer;
        TMemoryStream s(packed);
        outer.StreamWrite("pagepf", s);
        outer.SaveToFile(P(name));
    };
    // The explicit length 14 keeps the bytes after the first zero; the bomb follows them with 256
    // MiB of zeros, the other follows <html> with 16 MiB.
    const std::string archiveHead("STOR\1\1\16\0\0\0\0\0\0\0", 14);
    project("bomb.olt", deflateZeros(archiveHead, int64_t(1) << 28));
    project("notadoc.olt", deflateZeros("<html>", int64_t(1) << 24));
    // On disk the bomb stays under 1 MiB.
    EXPECT_LT(fs::file_size(P("bomb.olt")), 1u << 20);
    struct {
        const char* name;
        const char* expect;
    } cases[] = {{"bomb.olt", "would unpack to more than 64 MB"}, {"notadoc.olt", "is not a document"}};
    for (auto& c : cases) {
        // The lambda returns "loaded" only when loading succeeds; the expected message must appear
        // in the string the helper returns.
        std::string r = orlenza::test::RunWithMemoryLimit(200, [&] {
            TdtpDocument doc;
            LoadProjectFile(doc, P(c.name));
            return std::string("loaded");
        });
        EXPECT_NE(r.find(c.expect), std::string::npos) << c.name << ": " << r;
    }
    // Images and other files are named for what they are.
    TBitmap32 pic(3, 2);
    // A 3×2 PNG saved under the project extension must be refused with a message naming it a PNG
    // image.
    TBytes png = EncodePng(pic, 1, false, false);
    WriteFile(P("photo.olt"), std::string(png.begin(), png.end()));
    TdtpDocument doc;
    try {
        LoadProjectFile(doc, P("photo.olt"));
        ADD_FAILURE() << "a PNG loaded as a project";
    } catch (const EdtpError& e) {
        EXPECT_NE(std::string(e.what()).find("is not a project: it is a PNG image"), std::string::npos) << e.what();
    }
}

// A save while the document is working must throw and leave keep.olt byte for byte. The second
// save aims below keep.jpg, a plain file, so no folder can hold the new file, and keep.jpg must
// keep its text.
TEST_F(ProjectFile, FailedSaveKeepsTheOldProject) {
    TdtpDocument doc;
    MakeDocument(doc);
    SaveProjectFile(doc, P("keep.olt"), nullptr);
    WriteFile(P("keep.jpg"), "users own picture");
    std::string before = ReadFile(P("keep.olt"));
    doc.BeginWorking(); // the document refuses to save while busy
    EXPECT_THROW(SaveProjectFile(doc, P("keep.olt"), nullptr), EdtpError);
    doc.EndWorking();
    EXPECT_EQ(ReadFile(P("keep.olt")), before);
    // A folder that cannot take the new file beside the old one.
    EXPECT_THROW(SaveProjectFile(doc, P("keep.jpg") + "/inside.olt", nullptr), std::exception);
    EXPECT_EQ(ReadFile(P("keep.jpg")), "users own picture");
}

// w*1000+h checks both sides in one comparison: portrait 210×297 gives 200×300, square gives
// 300×300, landscape 297×210 gives 300×200.
TEST(ProjectPreview, SizeFollowsOrientation) {
    int w, h;
    ProjectPreviewSize(210, 297, w, h);
    EXPECT_EQ(w * 1000 + h, 200300);
    ProjectPreviewSize(100, 100, w, h);
    EXPECT_EQ(w * 1000 + h, 300300);
    ProjectPreviewSize(297, 210, w, h);
    EXPECT_EQ(w * 1000 + h, 300200);
}

// Registers the shape classes this test saves and loads; the page with a photo turned by 20
// degrees is exported before saving and after reopening, and every decoded pixel must match.
TEST_F(ProjectFile, ReopenedProjectRendersTheSamePixels) {
    RegisterCoreShapeClasses();
    RegisterBitmapShapeClasses();
    TdtpDocument doc;
    doc.SetDefaultPageWidth(60);
    doc.SetDefaultPageHeight(40);
    TBitmap32 img(64, 48);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) img.SetPixel(x, y, Color32(uint8_t(x * 4), uint8_t(y * 5), 128));
    auto photo = std::make_unique<TdtpCropBitmap>();
    TdtpCropBitmap* p = photo.get();
    doc.ShapeAdd(std::move(photo));
    p->Image().SetBitmap(&img);
    p->SetCropRect(TRect(0, 0, 64, 48));
    p->SetDocBoundsAndAngle(10, 5, 32, 24, 20);
    p->SetName("Photo");

    auto render = [&](TdtpDocument& d, const char* name) {
        std::string file = P(name);
        ExportPageImage(*d.Pages(0), file, 127, false, false);
        std::string bytes = ReadFile(file);
        TBitmap32 out;
        DecodeImage(TByteSpan(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), out);
        return out;
    };
    TBitmap32 before = render(doc, "before.png");
    SaveProjectFile(doc, P("photo.olt"), nullptr);
    TdtpDocument back;
    LoadProjectFile(back, P("photo.olt"));
    TBitmap32 after = render(back, "after.png");
    ASSERT_EQ(after.Width(), before.Width());
    ASSERT_EQ(after.Height(), before.Height());
    int differing = 0;
    for (int y = 0; y < before.Height(); ++y)
        for (int x = 0; x < before.Width(); ++x) differing += before.Pixel(x, y) != after.Pixel(x, y);
    EXPECT_EQ(differing, 0);
    // A non-white pixel at 150,100 shows the photo was drawn, so the match is not between two
    // blank pages.
    EXPECT_NE(before.Pixel(150, 100), 0xFFFFFFFFu); // the photo is really on the page
}
