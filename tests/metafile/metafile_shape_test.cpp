// The metafile shape: its size from a new picture, the override elements of
// its XML and their round trip, painting through the cache (the overrides
// change pens and brushes only), a document round trip, and a resource that
// is not a metafile.
#include "metafile/metafile_shape.h"

#include "base/error.h"
#include "core/document.h"
#include "core/page.h"
#include "metafile/emf_builder.h"

#include <gtest/gtest.h>

namespace orlenza {
namespace {

using test::TEmfBuilder;

// Constructing the file-scope instance below at program start registers the core and metafile
// shape classes, which CreateFromXml and the document load need to build a TdtpExposedMetafile
// from its class name.
struct Registered {
    Registered() {
        RegisterCoreShapeClasses();
        RegisterMetafileShapeClasses();
    }
};
const Registered registered;

// A red square with a thick blue outline on a 1000-pixel frame; the frame's
// size in hundredths of a millimetre is given.
std::vector<uint8_t> Square(int frameRight = 10000, int frameBottom = 10000) {
    TEmfBuilder e;
    // The pen is 100 units wide on the 1000-unit picture, so a 100-pixel paint gives a 10-pixel
    // outline centred on the square's edge.
    e.Pen(U_PS_SOLID, 100, TEmfBuilder::Rgb(0, 0, 255));
    e.Brush(U_BS_SOLID, TEmfBuilder::Rgb(255, 0, 0));
    e.Add(U_EMRRECTANGLE_set(TEmfBuilder::Rect(200, 200, 800, 800)));
    std::vector<uint8_t> b = e.Finish();
    // Bytes 32 and 36 are the right and bottom of the EMF header's frame rectangle, which begins
    // at byte 24 after the record type, size and bounds; only the frame's far corner changes, not
    // the drawing.
    std::memcpy(b.data() + 32, &frameRight, 4);
    std::memcpy(b.data() + 36, &frameBottom, 4);
    return b;
}

// On the screen, where the shape keeps its cache.
TBitmap32 Paint(TdtpShape& s, float dpm) {
    // Adding 0.5 before the int cast rounds the non-negative size to the nearest pixel: 20 x 5 +
    // 0.5 = 100.5, which truncates to 100.
    TBitmap32 b(int(s.DocWidth() * dpm + 0.5f), int(s.DocHeight() * dpm + 0.5f));
    TDeviceContext dc;
    dc.DeviceType = dtScreen;
    dc.ActualDpm = dc.CacheDpm = dpm;
    dc.ForceResolution = true;
    s.Render(b, TFloatRect(0, 0, s.DocWidth(), s.DocHeight()), true, dc);
    return b;
}

// Saves into a fresh document rooted at "shape" and returns its text, so tests can check by string
// search which elements are written and in what order.
std::string XmlOf(const TdtpShape& s) {
    pugi::xml_document doc;
    s.SaveToXml(XmlNewDocument(doc, "shape"));
    return XmlToString(doc);
}

TEST(MetafileShape, NewPictureSizesTheShapeAt150PixelsPerInch) {
    // 590 x 295 screen pixels.
    auto s = NewMetafileShapeFromBytes(Square(15610, 7805), "clip.emf");
    // From the 590 x 295 pixels: 590 / 150 x 25.4 = 99.91 mm and 295 / 150 x 25.4 = 49.95 mm, and
    // 590 / 295 is the aspect of 2.0 that the new shape keeps locked.
    EXPECT_NEAR(s->DocWidth(), 99.91, 0.01);
    EXPECT_NEAR(s->DocHeight(), 49.95, 0.01);
    EXPECT_TRUE(s->PreserveAspect());
    EXPECT_NEAR(s->AspectRatio(), 2.0, 1e-3);

    // A shape that has a size keeps it (and its aspect setting).
    TdtpExposedMetafile sized;
    // The size is set before the picture loads, and LoadFromImported then changes neither the 10 x
    // 30 size nor the aspect lock, even though the picture is square.
    sized.SetDocSize(10, 30);
    TImportedFile f;
    f.FileName = "clip.emf";
    f.Bytes = Square();
    sized.Image().LoadFromImported(f, 0, 0, 0);
    EXPECT_FLOAT_EQ(sized.DocWidth(), 10);
    EXPECT_FLOAT_EQ(sized.DocHeight(), 30);
    EXPECT_FALSE(sized.PreserveAspect());

    // Not a metafile: no shape from it, and a resource holding such bytes
    // leaves the shape without size and paints nothing.
    EXPECT_THROW(NewMetafileShapeFromBytes({1, 2, 3, 4}, "clip.emf"), EdtpError);
    TdtpExposedMetafile junk;
    f.Bytes.assign(200, 7);
    junk.Image().LoadFromImported(f, 0, 0, 0);
    EXPECT_EQ(junk.DocWidth(), 0);
    EXPECT_THROW(junk.Picture(), EdtpError);
    junk.SetDocSize(10, 10);
    // At 4 per millimetre the 10 x 10 shape paints a 40 x 40 bitmap, and its centre pixel staying
    // 0 shows that nothing at all was drawn.
    TBitmap32 b = Paint(junk, 4);
    EXPECT_EQ(b.Pixel(20, 20), 0u);
}

TEST(MetafileShape, OverrideElementsAreWrittenOnlyWhileOn) {
    auto s = NewMetafileShapeFromBytes(Square(), "clip.emf");
    std::string off = XmlOf(*s);
    EXPECT_NE(off.find("<OverridePen>false</OverridePen>"), std::string::npos);
    EXPECT_NE(off.find("<OverrideBrush>false</OverrideBrush>"), std::string::npos);
    for (const char* e : {"<Pen>", "<Brush>", "<BrushBitmap"}) EXPECT_EQ(off.find(e), std::string::npos) << e;
    EXPECT_LT(off.find("<Image>"), off.find("<OverridePen>"));

    s->SetOverridePen(true);
    s->Pen().SetColor(0x00FF00);
    s->Pen().SetWidth(7);
    s->Pen().SetMode(14);
    s->SetOverrideBrush(true);
    s->Brush().SetColor(0x123456);
    s->Brush().SetStyle(6);
    // A 3 x 2 grey pattern with one red pixel at (1, 1) lets the round trip check both the
    // bitmap's size and its pixels.
    TBitmap32 pattern(3, 2);
    pattern.Clear(0xFF808080u);
    pattern.SetPixel(1, 1, 0xFFFF0000u);
    s->Brush().SetBitmap(&pattern);
    const std::string on = XmlOf(*s);
    const size_t pen = on.find("<Pen>"), brush = on.find("<Brush>"), bitmap = on.find("<BrushBitmap");
    ASSERT_NE(pen, std::string::npos);
    ASSERT_NE(brush, std::string::npos);
    ASSERT_NE(bitmap, std::string::npos);
    EXPECT_LT(on.find("<OverridePen>true"), pen);
    EXPECT_LT(pen, on.find("<OverrideBrush>true"));
    EXPECT_LT(on.find("<OverrideBrush>true"), brush);
    EXPECT_LT(brush, bitmap);

    pugi::xml_document doc;
    XmlFromString(doc, on);
    // Rebuilding by class name goes through the registry filled at start-up, and the picture bytes
    // must come back equal to the source shape's.
    auto copy = TdtpShape::CreateFromXml("TdtpExposedMetafile", doc.document_element());
    auto* m = dynamic_cast<TdtpExposedMetafile*>(copy.get());
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->OverridePen());
    EXPECT_EQ(m->Pen().Color(), 0x00FF00);
    EXPECT_EQ(m->Pen().Width(), 7);
    EXPECT_EQ(m->Pen().Mode(), 14);
    EXPECT_TRUE(m->OverrideBrush());
    EXPECT_EQ(m->Brush().Color(), 0x123456);
    EXPECT_EQ(m->Brush().Style(), 6);
    ASSERT_NE(m->Brush().Bitmap(), nullptr);
    EXPECT_EQ(m->Brush().Bitmap()->Width(), 3);
    EXPECT_EQ(m->Brush().Bitmap()->Pixel(1, 1), 0xFFFF0000u);
    ASSERT_NE(m->Picture(), nullptr);
    EXPECT_EQ(m->Picture()->Bytes(), s->Picture()->Bytes());

    // Missing elements read as their defaults.
    pugi::xml_document bare;
    // Only the class name and both flags are present, so each setting falls back to its default: a
    // black pen of width 1 and mode 4, a white brush, no brush bitmap and no picture.
    XmlFromString(bare, "<shape><ClassName>TdtpExposedMetafile</ClassName><OverridePen>true</OverridePen>"
                        "<OverrideBrush>true</OverrideBrush></shape>");
    auto d = TdtpShape::CreateFromXml("TdtpExposedMetafile", bare.document_element());
    auto* dm = dynamic_cast<TdtpExposedMetafile*>(d.get());
    ASSERT_NE(dm, nullptr);
    EXPECT_EQ(dm->Pen().Color(), 0);
    EXPECT_EQ(dm->Pen().Mode(), 4);
    EXPECT_EQ(dm->Pen().Width(), 1);
    EXPECT_EQ(dm->Brush().Color(), 0xFFFFFF);
    EXPECT_EQ(dm->Brush().Bitmap(), nullptr);
    EXPECT_EQ(dm->Picture(), nullptr);
}

TEST(MetafileShape, PaintsThroughItsCacheAndTheOverridesRecolourIt) {
    auto s = NewMetafileShapeFromBytes(Square(), "clip.emf");
    s->SetDocSize(20, 20);
    // With oversampling 4 the cache is four times finer than the paint, so a 100-pixel paint gives
    // a 400-pixel-wide cache.
    EXPECT_EQ(s->CacheOversampling(), 4.0f);
    TBitmap32 a = Paint(*s, 5); // 100 x 100 pixels
    ASSERT_NE(s->CacheDIB(), nullptr);
    EXPECT_EQ(s->CacheDIB()->Width(), 400); // four times finer
    EXPECT_EQ(a.Pixel(50, 50), 0xFFFF0000u);
    // The square's 200..800 of the 1000-unit frame lands on 20..80 of the 100-pixel bitmap, and
    // the 10-pixel pen centred on that edge covers 15..25, so 50 is the red fill.
    EXPECT_EQ(a.Pixel(20, 50), 0xFF0000FFu); // the outline, 15..25
    EXPECT_EQ(a.Pixel(5, 5) >> 24, 0u);

    s->SetOverrideBrush(true);
    // Colours put red in the low byte: 0x00FF00 paints opaque 0xFF00FF00 and, below, 0x0000FF
    // paints 0xFFFF0000. Only the fill changes while the pen override is off.
    s->Brush().SetColor(0x00FF00); // green
    TBitmap32 b = Paint(*s, 5);
    EXPECT_EQ(b.Pixel(50, 50), 0xFF00FF00u);
    EXPECT_EQ(b.Pixel(20, 50), 0xFF0000FFu); // the pen stays

    s->SetOverridePen(true);
    s->Pen().SetColor(0x0000FF); // red
    s->Pen().SetWidth(100);
    TBitmap32 c = Paint(*s, 5);
    EXPECT_EQ(c.Pixel(20, 50), 0xFFFF0000u);
    EXPECT_EQ(c.Pixel(50, 50), 0xFF00FF00u);
}

TEST(MetafileShape, SurvivesASaveAndReopenWithItsBytes) {
    const std::string file = test::TempName(".dat");
    const std::vector<uint8_t> bytes = Square();
    {
        TdtpDocument doc;
        auto shape = NewMetafileShapeFromBytes(bytes, "clip.emf");
        shape->SetName("Clipart");
        doc.CurrentPage()->ShapeAdd(std::move(shape));
        doc.SaveToFile(file);
    }
    TdtpDocument doc;
    doc.LoadFromFile(file);
    // The file is deleted before the page is loaded, so LoadPageAsNeeded must work from what
    // LoadFromFile has already read.
    std::remove(file.c_str());
    TdtpPage* page = doc.Pages(0);
    page->LoadPageAsNeeded();
    ASSERT_EQ(page->ShapeCount(), 1);
    auto* s = dynamic_cast<TdtpExposedMetafile*>(page->GetShape(0));
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->Picture(), nullptr);
    EXPECT_EQ(s->Picture()->Bytes(), bytes);
}

} // namespace
} // namespace orlenza
