// Export without the window: sizes, names, the web export's rules, the PDF
// writer's file structure, cancelled and failed exports, objects files and
// the print preview's sheet geometry.
#include "base/error.h"
#include "core/document.h"
#include "core/page.h"
#include "images/image_codecs.h"
#include "images/raster_formats.h"
#include "project/export_pages.h"
#include "project/objects_file.h"
#include "project/page_export.h"
#include "project/pdf_writer.h"
#include "project/print_layout.h"
#include "project/project_file.h"
#include "project/web_export.h"
#include "shapes/bitmap_shape.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

using namespace orlenza;
namespace fs = std::filesystem;
using orlenza::test::TTempFolder;

namespace {

struct Registered {
    Registered() {
        RegisterCoreShapeClasses();
        RegisterBitmapShapeClasses();
    }
};
const Registered registered;

std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A document with one page of w x h mm holding a red photo at (10, 10)
// sized 40 x 30 mm on a page of the given colour.
void MakeDocument(TdtpDocument& doc, float w, float h, int pages = 1) {
    doc.SetPageCount(pages);
    for (int i = 0; i < pages; ++i) {
        doc.Pages(i)->SetPageWidth(w);
        doc.Pages(i)->SetPageHeight(h);
    }
    TBitmap32 image(60, 45);
    image.Clear(0xFFFF0000u);
    auto photo = std::make_unique<TdtpCropBitmap>();
    TdtpCropBitmap* s = photo.get();
    doc.Pages(0)->ShapeAdd(std::move(photo));
    s->SetName("Photo");
    s->SetStorage(rsEmbedded);
    s->SetDocBounds(10, 10, 40, 30);
    s->Image().LoadFromBitmap(&image, ".png");
}

} // namespace

TEST(ExportRules, PixelAndPointSizes) {
    TdtpDocument doc;
    MakeDocument(doc, 152.4f, 101.6f);
    TdtpPage& p = *doc.Pages(0);
    EXPECT_EQ(ExportPixelSize(p, 300), TPoint(1800, 1200));
    EXPECT_EQ(ExportPixelSize(p, 600), TPoint(3600, 2400));
    EXPECT_EQ(PdfPageSizePoints(p), TPoint(432, 288));
    p.SetPageWidth(210);
    p.SetPageHeight(297);
    EXPECT_EQ(PdfPageSizePoints(p), TPoint(595, 842));
    // The "30 x 45" paper at 600 dpi.
    p.SetPageWidth(457);
    p.SetPageHeight(305);
    EXPECT_EQ(ExportPixelSize(p, 600), TPoint(10795, 7205));
}

TEST(ExportRules, FileNames) {
    struct {
        const char *path, *ext, *want;
    } companions[] = {
        {"/a/b/star.ols", ".jpg", "/a/b/star.jpg"},   {"photo.jpeg", ".msk", "photo.msk"},
        {"scan.tiff", ".jpg", "scan.jpg"},             {"/x.d/name", ".jpg", "/x.d/name.jpg"},
        {"/home/u/.hidden", ".jpg", "/home/u/.hidden.jpg"}, {"a.b.c.olt", ".jpg", "a.b.c.jpg"},
    };
    for (auto& c : companions) EXPECT_EQ(CompanionFileName(c.path, c.ext), c.want) << c.path;
    EXPECT_EQ(ExportBaseName(""), "");
    EXPECT_EQ(ExportBaseName("/p/album.olt"), "/p/album");
    EXPECT_EQ(NumberedFileName("/p/album.jpg", 3, 12), "/p/album-03.jpg");
    EXPECT_EQ(NumberedFileName("/p/album.jpg", 3, 9), "/p/album-3.jpg");
    EXPECT_EQ(NumberedFileName("/p.d/album", 1, 2), "/p.d/album-1");
}

TEST(WebExport, SizesFollowTheAspect) {
    TdtpDocument doc;
    MakeDocument(doc, 210, 297);
    TWebExportSize s = WebExportSize(*doc.Pages(0));
    EXPECT_EQ(s.FullWidth, 2480);
    EXPECT_EQ(s.FullHeight, 3508);
    EXPECT_EQ(s.StartWidth, 1240);
    EXPECT_EQ(s.StartHeight, 1754);
    EXPECT_EQ(WebHeightForWidth(800, 2480, 3508), 1132);   // 1131.6
    EXPECT_EQ(WebWidthForHeight(1132, 2480, 3508), 800);   // 800.3
    EXPECT_EQ(WebHeightForWidth(99999, 2480, 3508), 3508); // clamped to the full size
    EXPECT_EQ(WebHeightForWidth(0, 2480, 3508), 1);
    EXPECT_EQ(WebClampWidth(-5, 2480), 1);
}

TEST(WebExport, FileSizeText) {
    struct {
        uint64_t bytes;
        const char* want;
    } cases[] = {
        {0, "0.00 B"},
        {1023, "1,023.00 B"},
        {1536, "1.50 kB"},
        {1048576, "1.00 MB"},
        {uint64_t(3) << 30, "3.00 GB"},
        {uint64_t(1) << 40, "1.00 TB"},
        {uint64_t(2000) << 40, "2,000.00 TB"}, // never a unit beyond TB
    };
    for (auto& c : cases) EXPECT_EQ(FormatFileSize(c.bytes), c.want) << c.bytes;
    EXPECT_EQ(FormatFileSize(1536, ",", "."), "1,50 kB");
    EXPECT_EQ(FormatFileSize(1047552, ",", "\u00a0"), "1\u00a0023,00 kB");
}

TEST(WebExport, EncodesTheWantedSizeAtNinetySixDpi) {
    TdtpDocument doc;
    MakeDocument(doc, 100, 50);
    TBitmap32 full = RenderWebExportPage(*doc.Pages(0));
    ASSERT_EQ(full.Width(), 1181);
    ASSERT_EQ(full.Height(), 591);
    // White page, red photo; every pixel opaque.
    EXPECT_EQ(full.Pixel(5, 5), 0xFFFFFFFFu);
    EXPECT_EQ(full.Pixel(300, 250), 0xFFFF0000u);
    std::string jpeg = EncodeWebJpeg(full, 400, WebHeightForWidth(400, full.Width(), full.Height()), 80);
    TBitmap32 back;
    TImageInfo info = DecodeImage(TByteSpan(reinterpret_cast<const uint8_t*>(jpeg.data()), jpeg.size()), back);
    EXPECT_EQ(info.Width, 400);
    EXPECT_EQ(info.Height, 200);
    // JFIF density: 96 dots per inch.
    ASSERT_GT(jpeg.size(), 20u);
    EXPECT_EQ(jpeg.compare(6, 5, std::string("JFIF\0", 5)), 0);
    EXPECT_EQ(uint8_t(jpeg[13]), 1);
    EXPECT_EQ((uint8_t(jpeg[14]) << 8) | uint8_t(jpeg[15]), 96);
    // A lower quality makes a smaller file.
    EXPECT_LT(EncodeWebJpeg(full, 400, 200, 10).size(), EncodeWebJpeg(full, 400, 200, 100).size());
}

// Every cross-reference entry points at the object it names, and the page
// boxes are the pages' sizes: a reader never has to repair the file.
TEST(PdfWriter, CrossReferenceAndPages) {
    TTempFolder dir;
    TdtpDocument doc;
    MakeDocument(doc, 152.4f, 101.6f, 3);
    doc.Pages(2)->SetPageWidth(101.6f);
    doc.Pages(2)->SetPageHeight(152.4f);
    TPdfExportOptions opt;
    opt.Title = "Łódź album";
    ExportPagesToPdf(doc, {0, 1, 2}, dir / "a.pdf", opt);
    std::string pdf = ReadFile(dir / "a.pdf");
    ASSERT_EQ(pdf.compare(0, 8, "%PDF-1.4"), 0);
    size_t sx = pdf.rfind("startxref\n");
    ASSERT_NE(sx, std::string::npos);
    size_t xref = std::stoul(pdf.substr(sx + 10));
    ASSERT_EQ(pdf.compare(xref, 5, "xref\n"), 0);
    std::istringstream in(pdf.substr(xref + 5));
    int first = -1, count = 0;
    in >> first >> count;
    ASSERT_EQ(first, 0);
    ASSERT_GT(count, 10);
    std::string line;
    std::getline(in, line);
    std::getline(in, line); // object 0
    for (int i = 1; i < count; ++i) {
        std::getline(in, line);
        ASSERT_EQ(line.size(), 19u) << line; // 20 bytes with the newline
        size_t off = std::stoul(line.substr(0, 10));
        std::string head = std::to_string(i) + " 0 obj\n";
        EXPECT_EQ(pdf.compare(off, head.size(), head), 0) << "object " << i;
    }
    std::regex box(R"(/MediaBox \[0 0 (\d+) (\d+)\])");
    std::vector<std::string> boxes;
    for (auto it = std::sregex_iterator(pdf.begin(), pdf.end(), box); it != std::sregex_iterator(); ++it)
        boxes.push_back((*it)[1].str() + "x" + (*it)[2].str());
    EXPECT_EQ(boxes, (std::vector<std::string>{"432x288", "432x288", "288x432"}));
    EXPECT_NE(pdf.find("/Count 3"), std::string::npos);
    EXPECT_NE(pdf.find("/Width 1800 /Height 1200"), std::string::npos);
    EXPECT_NE(pdf.find("/Width 1200 /Height 1800"), std::string::npos);
    // The title as UTF-16 ("Ł" is U+0141).
    EXPECT_NE(pdf.find("/Title <FEFF0141"), std::string::npos);
    // Nothing left beside the file.
    int files = 0;
    for (auto& e : fs::directory_iterator(dir.str())) files += e.is_regular_file();
    EXPECT_EQ(files, 1);
}

// A cancelled or failed export leaves the earlier file as it was and no
// partial file anywhere.
TEST(PdfWriter, CancelAndFailureLeaveNothingBehind) {
    TTempFolder dir;
    TdtpDocument doc;
    MakeDocument(doc, 210, 297, 2);
    WriteFile(dir / "a.pdf", "earlier");
    WriteFile(dir / "a.jpg", "earlier");
    int calls = 0;
    auto cancelLate = [&](double done) {
        ++calls;
        if (done > 0.7) throw EExportCancelled();
    };
    EXPECT_THROW(ExportPagesToPdf(doc, {0, 1}, dir / "a.pdf", {}, cancelLate), EExportCancelled);
    EXPECT_GT(calls, 2);
    EXPECT_THROW(ExportPageImage(*doc.Pages(0), dir / "a.jpg", 300, true, false, cancelLate), EExportCancelled);
    EXPECT_EQ(ReadFile(dir / "a.pdf"), "earlier");
    EXPECT_EQ(ReadFile(dir / "a.jpg"), "earlier");
    // A folder that does not exist: reported, nothing written.
    EXPECT_THROW(ExportPagesToPdf(doc, {0}, dir / "none/a.pdf", {}), EdtpError);
    // A page that does not exist is refused before anything is written.
    EXPECT_THROW(ExportPagesToPdf(doc, {0, 5}, dir / "b.pdf", {}), EdtpError);
    int files = 0;
    for (auto& e : fs::directory_iterator(dir.str())) files += e.is_regular_file();
    EXPECT_EQ(files, 2);
}

TEST(PdfWriter, NumberedImagesOfEveryPage) {
    TTempFolder dir;
    TdtpDocument doc;
    MakeDocument(doc, 50, 40, 3);
    double last = 0;
    auto files = ExportPagesToImages(doc, {0, 2}, dir / "p.png", 254, true, [&](double d) { last = d; });
    EXPECT_DOUBLE_EQ(last, 1.0);
    ASSERT_EQ(files, (std::vector<std::string>{dir / "p-1.png", dir / "p-3.png"}));
    TBitmap32 b;
    DecodeImage(ReadImageFile(files[0]), b);
    EXPECT_EQ(b.Width(), 500);
    EXPECT_EQ(b.Height(), 400);
    EXPECT_EQ(AlphaComponent(b.Pixel(20, 20)), 0); // no page colour in a transparent export
    EXPECT_EQ(b.Pixel(200, 200), 0xFFFF0000u);
    EXPECT_THROW(ExportPagesToImages(doc, {0}, dir / "p.jpg", 300, true), EdtpError);
}

// An objects file holds the shape with its image; placed again on a page it
// draws the same pixels as the original.
TEST(ObjectsFile, RoundTripsThroughPlacing) {
    TTempFolder dir;
    TdtpDocument doc;
    MakeDocument(doc, 100, 80);
    TdtpShape* original = doc.Pages(0)->GetShape(0);
    original->SetDocAngle(30);
    // Images kept in the archive are embedded in the objects file.
    original->SetStorage(rsArchive);
    SaveObjectsFile(*original, dir / "star.ols");
    EXPECT_EQ(original->Storage(), rsArchive);

    std::string data = ReadFile(dir / "star.ols");
    std::string xml = ZlibInflate(data, 1 << 26);
    EXPECT_EQ(xml.compare(0, 14, "\xEF\xBB\xBF<ClassName>"), 0);
    EXPECT_NE(xml.find("<Storage>Embedded</Storage>"), std::string::npos);
    TBitmap32 preview;
    DecodeImage(ReadImageFile(dir / "star.jpg"), preview);
    EXPECT_EQ(preview.Width(), 200);
    EXPECT_EQ(preview.Height(), 200);
    EXPECT_GT(RedComponent(preview.Pixel(100, 100)), 200);
    EXPECT_LT(GreenComponent(preview.Pixel(100, 100)), 60);
    EXPECT_GT(GreenComponent(preview.Pixel(2, 2)), 240); // white around the shape

    TdtpDocument other;
    other.Pages(0)->SetPageWidth(100);
    other.Pages(0)->SetPageHeight(80);
    std::unique_ptr<TdtpShape> placed = LoadObjectsFile(dir / "star.ols");
    ASSERT_STREQ(placed->ClassName(), "TdtpCropBitmap");
    other.Pages(0)->ShapeAdd(std::move(placed));
    EXPECT_EQ(ShapeToObjectsXml(*other.Pages(0)->GetShape(0)), ShapeToObjectsXml(*original));
    TBitmap32 a(400, 320), b(400, 320);
    TBitmapPrinterTarget ta(a), tb(b);
    doc.Pages(0)->PrintToFile(ta, a.BoundsRect(), 4, 0, false, false);
    other.Pages(0)->PrintToFile(tb, b.BoundsRect(), 4, 0, false, false);
    // The image goes through its stored form (a JPEG of the photo): a step
    // or two in a channel, nothing more.
    int differing = 0;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            for (int shift = 0; shift < 32; shift += 8)
                differing += std::abs(int((a.Pixel(x, y) >> shift) & 255) - int((b.Pixel(x, y) >> shift) & 255)) > 3;
    EXPECT_EQ(differing, 0);

    // The plain XML text is read as well, with or without its root.
    EXPECT_STREQ(ShapeFromObjectsData(xml)->ClassName(), "TdtpCropBitmap");
    EXPECT_STREQ(ShapeFromObjectsData("<?xml version=\"1.0\"?><NowyShape>" + xml.substr(3) + "</NowyShape>")
                     ->ClassName(),
                 "TdtpCropBitmap");
}

TEST(ObjectsFile, DamagedFilesAreRefused) {
    std::string plain = "\xEF\xBB\xBF<ClassName>TdtpCropBitmap</ClassName><DocLeft>1</DocLeft>";
    std::string packed = ZlibDeflate(plain, Z_DEFAULT_COMPRESSION);
    struct {
        std::string data, message;
    } cases[] = {
        {"", "The objects file is damaged"},
        {"not xml, not zlib", "The objects file is damaged"},
        {packed.substr(0, packed.size() / 2), "The objects file is damaged"},
        {"<ClassName></ClassName>", "The objects file is damaged"},
        {"<Left>1</Left>", "The objects file is damaged"},
        {"<ClassName>TdtpCropBitmap</ClassName><Left>", "The objects file is damaged"},
        {"<ClassName>TNoSuchShape</ClassName>", "Unknown shape class: TNoSuchShape"},
        {"<ClassName>TdtpPage</ClassName>", "Unknown shape class: TdtpPage"},
        {std::string(200, '<'), "The objects file is damaged"},
    };
    for (auto& c : cases) {
        try {
            ShapeFromObjectsData(c.data);
            ADD_FAILURE() << "accepted: " << c.data.substr(0, 40);
        } catch (const EdtpError& e) {
            EXPECT_EQ(std::string(e.what()), c.message) << c.data.substr(0, 40);
        }
    }
    // Deep nesting is refused before the shape loads (loading recurses).
    std::string deep = "<ClassName>TdtpShape</ClassName>";
    for (int i = 0; i < 300; ++i) deep += "<Shape>";
    for (int i = 0; i < 300; ++i) deep += "</Shape>";
    EXPECT_THROW(ShapeFromObjectsData(deep), EdtpError);
    EXPECT_EQ(ShapeFromObjectsData(packed)->DocLeft(), 1);
}

TEST(PrintLayout, PreviewScaleAndBoxes) {
    struct {
        double dpi;
        int scale;
    } scales[] = {{600, 4}, {300, 2}, {96, 1}, {1200, 8}, {0, 1}};
    for (auto& c : scales) EXPECT_EQ(PreviewScale(c.dpi), c.scale) << c.dpi;

    // An A4 sheet at 600 dpi with 4 mm margins (94 pixels) all round.
    TPrinterSheet sheet;
    sheet.Dpi = 600;
    sheet.Physical = TPoint(4961, 7016);
    sheet.Offset = TPoint(94, 94);
    sheet.Printable = TPoint(4961 - 188, 7016 - 188);
    EXPECT_EQ(sheet.RightMargin(), 94);
    EXPECT_EQ(PreviewSize(sheet), TPoint(1240, 1754));
    EXPECT_EQ(PreviewPageBox(sheet, 0, 0), TRect(24, 24, 1217, 1730)); // 23.5 -> 24, 1216.75 -> 1217, 1730.5 -> 1730
    // 5 mm to the right is 118.11 printer pixels: on paper and on the preview alike.
    EXPECT_EQ(PrintPageBox(sheet, 5, 0), TRect(118, 0, 4773 + 118, 6828));
    EXPECT_EQ(PreviewPageBox(sheet, 5, 0), TRect(53, 24, 1246, 1730));
    EXPECT_EQ(PrintPageBox(sheet, -2.5, 20), TRect(-59, 472, 4773 - 59, 6828 + 472));
}

TEST(PrintLayout, InfoTextAndRanges) {
    TPrinterSheet a4 = PaperSheet(210, 297, 300);
    EXPECT_EQ(PrinterInfoText(a4, ruMilli), "300 DPI  210x297");
    EXPECT_EQ(PrinterInfoText(a4, ruCenti), "300 DPI  21x29.7");
    EXPECT_EQ(PrinterInfoText(a4, ruInch), "300 DPI  8.3x11.7");
    EXPECT_EQ(FormatFloatHash(0.5, 1), ".5");
    EXPECT_EQ(FormatFloatHash(0, 2), "");
    EXPECT_EQ(FormatFloatHash(12.04, 1), "12");
    struct {
        const char* text;
        bool ok;
        int first, last;
    } ranges[] = {{"1-3", true, 1, 3}, {"2", true, 2, 2}, {"2-", true, 2, 5}, {"-4", true, 1, 4},
                  {"0-2", false, 0, 0}, {"3-2", false, 0, 0}, {"1-6", false, 0, 0}, {"-", false, 0, 0},
                  {"a", false, 0, 0}, {"1-2-3", false, 0, 0}, {"", false, 0, 0}};
    for (auto& c : ranges) {
        int f = 0, l = 0;
        EXPECT_EQ(ParsePageRange(c.text, 5, f, l), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(std::make_pair(f, l), std::make_pair(c.first, c.last)) << c.text;
        }
    }
}

// Pages land on sheets of their own, fitted into the printable area moved by
// the offsets.
TEST(PrintLayout, JobPlacesEveryPageWithTheOffset) {
    class TRecorder : public IPrinterTarget {
    public:
        void DrawBand(TBitmap32& band, const TRect& target) override {
            bands.push_back({sheets, target, band.Pixel(band.Width() / 2, band.Height() / 2)});
        }
        void BeginDoc() override { sheets = 1; }
        void NewPage() override { ++sheets; }
        void EndDoc() override { ended = true; }
        bool Aborted() const override { return aborted; }
        struct TBand {
            int sheet;
            TRect target;
            TColor32 middle;
        };
        std::vector<TBand> bands;
        int sheets = 0;
        bool ended = false, aborted = false;
    };
    TdtpDocument doc;
    MakeDocument(doc, 100, 100, 3);
    doc.Pages(1)->SetPageColor(0x00FF00); // green
    TPrinterSheet sheet = PaperSheet(100, 100, 254); // 1000 x 1000 pixels, 10 per mm
    TRecorder rec;
    std::vector<std::pair<int, int>> seen;
    PrintPagesOnSheets(doc, rec, sheet, {1, 2}, 5, -3, [&](int done, int total) { seen.emplace_back(done, total); });
    EXPECT_TRUE(rec.ended);
    EXPECT_EQ(rec.sheets, 2);
    ASSERT_EQ(rec.bands.size(), 2u);
    EXPECT_EQ(rec.bands[0].sheet, 1);
    EXPECT_EQ(rec.bands[1].sheet, 2);
    EXPECT_EQ(rec.bands[0].target, TRect(50, -30, 1050, 970));
    EXPECT_EQ(rec.bands[0].middle, Color32(TColor(0x00FF00)));
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{0, 2}, {1, 2}, {2, 2}}));

    // A stopped job does not end the printer's document (the target's owner
    // aborts it).
    TRecorder stop;
    EXPECT_THROW(PrintPagesOnSheets(doc, stop, sheet, {0, 1, 2}, 0, 0,
                                    [&](int done, int) {
                                        if (done == 1) throw EExportCancelled();
                                    }),
                 EExportCancelled);
    EXPECT_FALSE(stop.ended);
    EXPECT_EQ(stop.sheets, 1);
}
