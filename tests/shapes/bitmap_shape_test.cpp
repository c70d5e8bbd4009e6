// Photo shapes: sizes and crops after loading, crop painting (margins beyond
// the image, broken crops), rotation of external images, XML round trips and
// archive resource names.
#include "shapes/bitmap_shape.h"

#include "core/document.h"
#include "core/page.h"
#include "images/image_codecs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <utility>

namespace orlenza {
namespace {

namespace fs = std::filesystem;

// Opaque colours: the top byte is alpha, and the tests compare whole pixels against these values.
constexpr TColor32 kRed = 0xFFFF0000u, kBlue = 0xFF0000FFu;

struct Registered {
    Registered() {
        RegisterCoreShapeClasses();
        RegisterBitmapShapeClasses();
    }
};
// This namespace-scope object registers the shape classes during static initialisation, before any
// test loads a document or shape from XML.
const Registered registered;

TBitmap32 Solid(int w, int h, TColor32 c) {
    TBitmap32 b(w, h);
    b.Clear(c);
    return b;
}

// ActualDpm and CacheDpm are set equal with ForceResolution, so straight and cached painting use
// the same pixels per millimetre.
TDeviceContext Context(TDeviceType type, float dpm) {
    TDeviceContext d;
    d.DeviceType = type;
    d.ActualDpm = d.CacheDpm = dpm;
    d.ForceResolution = true;
    return d;
}

// Each row fits a centred crop of the target's aspect into the image. For 3000 × 2000 into 100 ×
// 100 the square side is 2000 and left is (3000 − 2000) / 2 = 500. For 150 × 50 (3:1) the height
// is 3000 / 3 = 1000 and top is (2000 − 1000) / 2 = 500. An image of zero width yields an empty
// rect.
TEST(BitmapShape, DefaultCropRectTable) {
    struct Row {
        int w, h;
        double W, H;
        TRect want;
    } rows[] = {
        {3000, 2000, 100, 100, {500, 0, 2500, 2000}},
        {3000, 2000, 150, 50, {0, 500, 3000, 1500}},
        {2000, 3000, 100, 100, {0, 500, 2000, 2500}},
        {301, 200, 100, 100, {50, 0, 250, 200}}, // (301 - 200) div 2
        {300, 200, 0, 50, {150, 75, 150, 125}},  // no width: s = 1
        {0, 200, 100, 100, {0, 0, 0, 0}},
    };
    for (auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.w << "x" << r.h << " in " << r.W << "x" << r.H);
        EXPECT_EQ(TdtpCropBitmap::DefaultCropRect(r.w, r.h, r.W, r.H), r.want);
    }
}

TEST(BitmapShape, LoadingSizesAndCrops) {
    // A plain bitmap shape takes 150 pixels per inch.
    TdtpBitmapShape plain;
    TBitmap32 wide = Solid(1500, 600, kRed);
    plain.Image().LoadFromBitmap(&wide, ".png");
    // 1500 pixels at 150 per inch is 10 inches, 254 mm; 600 pixels is 4 inches, 101.6 mm.
    EXPECT_NEAR(plain.DocWidth(), 254, 1e-3);
    EXPECT_NEAR(plain.DocHeight(), 101.6, 1e-3);
    EXPECT_TRUE(plain.PreserveAspect());

    TBitmap32 photo = Solid(3000, 2000, kRed);
    TdtpCropBitmap crop;
    crop.SetDocBounds(10, 20, 100, 100);
    // The shape counts as empty until an image is loaded, even though it already has bounds.
    EXPECT_TRUE(crop.IsEmpty());
    crop.Image().LoadFromBitmap(&photo, ".png");
    EXPECT_FALSE(crop.IsEmpty());
    // Square 100 × 100 bounds give the centred square crop from the table's first row.
    EXPECT_EQ(crop.CropRect(), TRect(500, 0, 2500, 2000));
    EXPECT_FLOAT_EQ(crop.DocWidth(), 100);

    TdtpCropBitmap adapt;
    adapt.SetDocBounds(10, 20, 100, 100);
    adapt.SetAdaptAspectToImage(true);
    adapt.Image().LoadFromBitmap(&photo, ".png");
    EXPECT_EQ(adapt.CropRect(), TRect(0, 0, 3000, 2000));
    // With aspect adapting, the whole image is kept and the bounds take its 3:2 shape at the same
    // area. From w / h = 1.5 and w · h = 10000, h = √6666.7 ≈ 81.65 and w ≈ 122.47.
    EXPECT_NEAR(adapt.DocWidth(), 122.474, 1e-2);
    EXPECT_NEAR(adapt.DocHeight(), 81.650, 1e-2);
    EXPECT_NEAR(adapt.DocWidth() * adapt.DocHeight(), 10000, 1e-1);
    // The centre stays where the 100 × 100 bounds had it: 10 + 50 = 60 across and 20 + 50 = 70
    // down.
    EXPECT_NEAR(adapt.DocLeft() + adapt.DocWidth() / 2, 60, 1e-3);
    EXPECT_NEAR(adapt.DocTop() + adapt.DocHeight() / 2, 70, 1e-3);
}

// Renders a 200 x 100 mm crop shape at 1 px/mm, straight (printer) or
// through its cache (screen).
TBitmap32 PaintCrop(TdtpCropBitmap& s, TDeviceType type) {
    // A 200-pixel target over 200 mm gives 1 pixel per millimetre.
    TBitmap32 b(200, 100);
    s.Render(b, TFloatRect(0, 0, 200, 100), true, Context(type, 1));
    return b;
}

TEST(BitmapShape, CropPaintingBeyondTheImage) {
    TBitmap32 image = Solid(2000, 1000, kRed);
    // The blue last column marks the image's right edge inside the rendered output.
    for (int y = 0; y < 1000; ++y) image.SetPixel(1999, y, kBlue);
    TdtpCropBitmap s;
    s.SetDocBounds(0, 0, 200, 100);
    s.Image().LoadFromBitmap(&image, ".png");
    struct Row {
        const char* what;
        TRect crop;
        TPoint clearAt, redAt;
    } rows[] = {
        // 100 image pixels left of the image at 0.1 px per image pixel: 10 clear pixels.
        {"left margin", {-100, 0, 1900, 1000}, {9, 50}, {10, 50}},
        // The vertical factor is the crop's own: 100 / 1100, so 9 clear rows.
        {"top margin", {0, -100, 2000, 1000}, {100, 8}, {100, 9}},
        {"right margin", {100, 0, 2100, 1000}, {190, 50}, {180, 50}},
    };
    // For the right margin, the crop 100..2100 maps 2000 image pixels onto 200 output pixels. The
    // image ends at 1900 image pixels, which is 190 output pixels, so 190 is clear and 180 is
    // still red.
    for (auto& r : rows) {
        // Each crop is painted both directly (printer) and through the shape's cache (screen), and
        // both paths must agree.
        for (TDeviceType type : {dtPrinter, dtScreen}) {
            SCOPED_TRACE(testing::Message() << r.what << (type == dtScreen ? " cached" : " straight"));
            s.SetCropRect(r.crop);
            TBitmap32 b = PaintCrop(s, type);
            EXPECT_EQ(AlphaComponent(b.Pixel(r.clearAt.X, r.clearAt.Y)), 0);
            EXPECT_EQ(b.Pixel(r.redAt.X, r.redAt.Y), kRed);
        }
    }
    // Crops of no size, as broken files may hold, paint nothing.
    for (TRect broken : {TRect(100, 0, 100, 500), TRect(500, 600, 100, 100), TRect(0, 0, 0, 0)}) {
        // Zero-width, inverted and all-zero crops all leave the centre pixel transparent.
        s.SetCropRect(broken);
        TBitmap32 b = PaintCrop(s, dtPrinter);
        EXPECT_EQ(AlphaComponent(b.Pixel(100, 50)), 0);
    }
}

TEST(BitmapShape, RotatedPhotoOnTheScreen) {
    // Left half red, right half blue; turned 90 degrees the left half goes down.
    TBitmap32 image = Solid(40, 40, kRed);
    image.FillRect(TRect(20, 0, 40, 40), kBlue);
    TdtpCropBitmap s;
    s.SetDocBounds(0, 0, 10, 10);
    s.Image().LoadFromBitmap(&image, ".png");
    // A square image in square bounds gets the full image as its default crop.
    EXPECT_EQ(s.CropRect(), TRect(0, 0, 40, 40));
    s.DocRotate(90);
    TBitmap32 b(40, 40);
    // At 4 px/mm the 10 mm shape fills the 40 × 40 target, so y = 32 is in the lower half and y =
    // 8 is in the upper half.
    s.Render(b, TFloatRect(0, 0, 10, 10), false, Context(dtScreen, 4));
    EXPECT_EQ(b.Pixel(20, 32), kRed);
    EXPECT_EQ(b.Pixel(20, 8), kBlue);
}

class TempDir {
public:
    TempDir() {
        // The process id plus a per-process counter keeps directories apart across concurrent test
        // runs and across several TempDirs in one run.
        path = fs::temp_directory_path() / ("orlenza_bs_" + std::to_string(::getpid()) + "_" + std::to_string(n++));
        fs::create_directories(path);
    }
    // The destructor removes the whole tree, so files written in a test go away when the TempDir
    // leaves scope.
    ~TempDir() { fs::remove_all(path); }
    fs::path path;
    static inline int n = 0;
};

// The first document is saved and destroyed inside its own block, so the second document sees only
// what the file holds.
TEST(BitmapShape, XmlRoundTripThroughADocument) {
    TempDir dir;
    std::string file = (dir.path / "doc.dat").string();
    TBitmap32 image = Solid(60, 30, kRed);
    {
        TdtpDocument doc;
        auto shape = std::make_unique<TdtpCropBitmap>();
        TdtpCropBitmap* s = shape.get();
        doc.CurrentPage()->ShapeAdd(std::move(shape));
        s->SetName("Photo");
        s->SetDocBounds(10, 10, 40, 40);
        s->Image().LoadFromBitmap(&image, ".png");
        s->SetCropRect(TRect(5, 0, 35, 30));
        s->SetAdaptAspectToImage(true);
        doc.SaveToFile(file);
    }
    TdtpDocument doc;
    doc.LoadFromFile(file);
    TdtpPage* page = doc.Pages(0);
    // This is called before ShapeCount so the page's shapes are present to count.
    page->LoadPageAsNeeded();
    ASSERT_EQ(page->ShapeCount(), 1);
    auto* s = dynamic_cast<TdtpCropBitmap*>(page->GetShape(0));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->Name(), "Photo");
    EXPECT_EQ(s->CropRect(), TRect(5, 0, 35, 30));
    EXPECT_TRUE(s->AdaptAspectToImage());
    // An image loaded from a bitmap is stored embedded in the document.
    EXPECT_EQ(s->Storage(), rsEmbedded);
    // The access object is held across the Bitmap() reads that follow.
    TResourceAccess access(s->Image());
    ASSERT_NE(s->Image().Bitmap(), nullptr);
    EXPECT_EQ(s->Image().Bitmap()->Width(), 60);
    // Stored as a lossless-enough JPEG: red within a step or two.
    TColor32 c = s->Image().Bitmap()->Pixel(3, 3);
    // The embedded image comes back close to red rather than exact, so the checks use margins.
    EXPECT_GE(RedComponent(c), 250);
    EXPECT_LE(BlueComponent(c), 5);
}

// Only external storage applies ImageRotate to the pixels and keeps the angle after a save and
// load. An embedded image comes back unrotated with ImageRotate 0.
TEST(BitmapShape, ExternalImageTurnedByImageRotateOnly) {
    TempDir dir;
    // 4 x 2 pixels, blue in the top-left corner.
    TBitmap32 image = Solid(4, 2, kRed);
    image.SetPixel(0, 0, kBlue);
    std::string png = (dir.path / "p.png").string();
    {
        TBytes bytes = EncodePng(image, 6, false, false);
        std::ofstream f(png, std::ios::binary);
        f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    // Turns beyond a full circle or backwards count modulo 360.
    for (auto [storage, turn] : {std::pair{rsExternal, 90}, std::pair{rsExternal, 450}, std::pair{rsExternal, -270},
                                 std::pair{rsEmbedded, 90}}) {
        SCOPED_TRACE(storage == rsExternal ? "external" : "embedded");
        SCOPED_TRACE(turn);
        TdtpCropBitmap s;
        s.SetDocBounds(0, 0, 4, 2);
        s.SetStorage(storage);
        s.Image().LoadFromFile(png);
        // The turns 90, 450 and −270 all reduce to 90 modulo 360, and the external checks expect
        // 90 for each.
        s.SetImageRotate(turn);
        pugi::xml_document xml;
        TXmlNode root = xml.append_child("shape");
        // The shape is written to a bare XML node and read into a fresh shape, without going
        // through a document.
        s.SaveToXml(root);
        TdtpCropBitmap back;
        back.LoadFromXml(root);
        TResourceAccess access(back.Image());
        TBitmap32* b = back.Image().Bitmap();
        ASSERT_NE(b, nullptr);
        if (storage == rsExternal) {
            // Turned clockwise: 2 x 4, the blue corner now top-right.
            EXPECT_EQ(back.ImageRotate(), 90);
            ASSERT_EQ(b->Width(), 2);
            // A clockwise quarter turn of 4 × 2 gives 2 × 4, and the blue corner at (0, 0) moves
            // to (1, 0).
            EXPECT_EQ(b->Pixel(1, 0), kBlue);
        } else {
            EXPECT_EQ(back.ImageRotate(), 0);
            ASSERT_EQ(b->Width(), 4);
            EXPECT_EQ(b->Pixel(0, 0), kBlue);
        }
    }
}

TEST(BitmapShape, ArchiveResourceNamesAndRenaming) {
    TdtpDocument doc;
    auto shape = std::make_unique<TdtpCropBitmap>();
    TdtpCropBitmap* s = shape.get();
    doc.CurrentPage()->ShapeAdd(std::move(shape));
    TBitmap32 image = Solid(8, 8, kRed);
    s->Image().LoadFromBitmap(&image, ".png");
    s->Image().SetArchiveName("TMP0000001.png");
    s->SetStorage(rsArchive);
    std::vector<std::string> names;
    doc.CurrentPage()->AddArchiveResourceNames(names);
    // One archive-stored image yields exactly one name, the one set on the image.
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0], s->Image().ArchiveName());
    // The rename map pairs an old stream name with a new one; the image's archive name must follow
    // it.
    s->RenameArchiveResources({{names[0], "TMP0000099.png"}});
    EXPECT_EQ(s->Image().ArchiveName(), "TMP0000099.png");
}

// Geometry and crops as a broken file may hold them: painting ends, draws
// nothing it should not, and allocates nothing huge.
TEST(BitmapShape, HostileGeometryEnds) {
    TBitmap32 image = Solid(20, 10, kRed);
    // The three shapes test huge sizes; a NaN angle with a huge curb and the full int range of
    // crop; and a crop left far below int range with a huge offset and width.
    const char* xml[] = {
        "<shape><DocWidth>1e30</DocWidth><DocHeight>1e30</DocHeight><CropRectRight>20</CropRectRight>"
        "<CropRectBottom>10</CropRectBottom></shape>",
        "<shape><DocWidth>50</DocWidth><DocHeight>50</DocHeight><DocAngle>nan</DocAngle><CurbLeft>1e30</CurbLeft>"
        "<CropRectLeft>-2147483648</CropRectLeft><CropRectRight>2147483647</CropRectRight>"
        "<CropRectBottom>10</CropRectBottom></shape>",
        "<shape><DocLeft>-1e9</DocLeft><DocWidth>3e9</DocWidth><DocHeight>5</DocHeight><DocAngle>33</DocAngle>"
        "<CropRectLeft>-99999999999</CropRectLeft><CropRectRight>20</CropRectRight>"
        "<CropRectBottom>10</CropRectBottom></shape>",
    };
    for (const char* text : xml) {
        SCOPED_TRACE(text);
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(text));
        TdtpCropBitmap s;
        s.LoadFromXml(doc.child("shape"));
        // The bitmap is set directly, so the test needs no file or archive.
        s.Image().SetBitmap(&image);
        for (TDeviceType type : {dtScreen, dtPrinter}) {
            TBitmap32 b(64, 64);
            s.Render(b, TFloatRect(0, 0, 64, 64), false, Context(type, 1));
            // The cache may not exist; when it does, it must stay within kCachePixelBudget.
            if (s.CacheDIB()) {
                EXPECT_LE(s.CacheDIB()->PixelCount(), kCachePixelBudget);
            }
        }
        TBitmap32 e;
        // The export only has to finish; its output is not checked.
        s.ExportToBitmapDIB(e, 32, 32, 0, dtPrinter);
    }
}

TEST(BitmapShape, CopyPasteAndUndoOfDeletionKeepThePhoto) {
    TdtpDocument doc;
    TdtpPage* page = doc.CurrentPage();
    auto shape = std::make_unique<TdtpCropBitmap>();
    TdtpCropBitmap* s = shape.get();
    page->ShapeAdd(std::move(shape));
    s->SetDocBounds(0, 0, 20, 10);
    TBitmap32 image = Solid(40, 20, kRed);
    s->Image().LoadFromBitmap(&image, ".png");
    s->SetCropRect(TRect(2, 1, 38, 19));
    doc.AddToSelection(s);
    doc.Copy();
    doc.Paste();
    ASSERT_EQ(page->ShapeCount(), 2);
    // The pasted copy is appended at index 1 with the original's crop and its own image.
    auto* copy = dynamic_cast<TdtpCropBitmap*>(page->GetShape(1));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->CropRect(), TRect(2, 1, 38, 19));
    EXPECT_FALSE(copy->IsEmpty());
    page->ShapeDelete(0);
    // Undo puts the deleted original back at index 0, still holding its image and painting red at
    // its centre.
    doc.Undo();
    ASSERT_EQ(page->ShapeCount(), 2);
    auto* back = dynamic_cast<TdtpCropBitmap*>(page->GetShape(0));
    ASSERT_NE(back, nullptr);
    EXPECT_FALSE(back->IsEmpty());
    TBitmap32 b(20, 10);
    back->Render(b, TFloatRect(0, 0, 20, 10), true, Context(dtPrinter, 1));
    EXPECT_GE(RedComponent(b.Pixel(10, 5)), 250);
}

TEST(BitmapShape, ResizedBackgroundStretchesPhotoKeepsItsCrop) {
    TBitmap32 image = Solid(300, 200, kRed);
    for (const char* name : {"BackGr", "Photo"}) {
        SCOPED_TRACE(name);
        TdtpCropBitmap s;
        s.SetName(name);
        s.SetDocBounds(0, 0, 30, 20);
        s.Image().LoadFromBitmap(&image, ".png");
        // The aspect is fixed before the later resizes, and the crop is captured after it.
        s.FixAspectRatio();
        TRect crop = s.CropRect();
        s.SetDocBounds(0, 0, 60, 20);    // a new paper size
        s.AcceptDocBounds(0, 0, 90, 20); // then a drag: only the photo keeps 3:2
        EXPECT_EQ(s.CropRect(), crop);
        // A shape named BackGr follows the drag to 90 mm and stops preserving aspect. One named
        // Photo keeps 30 mm wide at 20 mm high. Both keep the same crop.
        if (std::string(name) == "BackGr") {
            EXPECT_FALSE(s.PreserveAspect());
            EXPECT_FLOAT_EQ(s.DocWidth(), 90);
        } else {
            EXPECT_TRUE(s.PreserveAspect());
            EXPECT_FLOAT_EQ(s.DocWidth(), 30);
        }
        EXPECT_FLOAT_EQ(s.DocHeight(), 20);
    }
}

TEST(BitmapShape, CropRectUndoAndPropertyNames) {
    TdtpDocument doc;
    auto shape = std::make_unique<TdtpCropBitmap>();
    TdtpCropBitmap* s = shape.get();
    doc.CurrentPage()->ShapeAdd(std::move(shape));
    s->SetDocBounds(0, 0, 10, 10);
    doc.UndoClear();
    s->SetCropRect(TRect(1, 2, 3, 4));
    // One SetCropRect call leaves four undo entries, yet the single Undo below restores the whole
    // rect to zero.
    EXPECT_EQ(doc.UndoCount(), 4);
    doc.Undo();
    EXPECT_EQ(s->CropRect(), TRect(0, 0, 0, 0));
    // Property names match case-insensitively, and an unknown name returns false.
    EXPECT_TRUE(s->SetPropertyByName("croprectright", "7"));
    EXPECT_EQ(s->CropRect(), TRect(0, 0, 7, 0));
    EXPECT_TRUE(s->SetPropertyByName("ImageRotate", "180"));
    EXPECT_EQ(s->ImageRotate(), 180);
    EXPECT_FALSE(s->SetPropertyByName("Nonsense", "1"));
}

} // namespace
} // namespace orlenza
