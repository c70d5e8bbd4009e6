// Effective resolution of photos on the page: crops, rotation, size,
// groups, external files read by their headers only, and the verdicts.
#include "core/document.h"
#include "core/page.h"
#include "images/image_codecs.h"
#include "project/photo_check.h"
#include "shapes/bitmap_shape.h"
#include "shapes/group_shape.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

using namespace orlenza;

namespace {

// Its constructor registers the core and bitmap shape classes; the file-scope instance below runs
// it once at static initialisation, before any test builds a document.
struct Registered {
    Registered() {
        RegisterCoreShapeClasses();
        RegisterBitmapShapeClasses();
    }
};
const Registered registered;

// Adds the crop bitmap to parent (a page or a group) before setting it up, then fills a w×h image
// with one colour, keeps it embedded at 10,10 sized 100×100 and loads it as PNG; the name decides
// whether the page test below lists it.
TdtpCropBitmap* AddPhoto(TdtpShape& parent, int w, int h, const std::string& name = "Photo") {
    TBitmap32 image(w, h);
    image.Clear(0xFF336699u);
    auto photo = std::make_unique<TdtpCropBitmap>();
    TdtpCropBitmap* s = photo.get();
    parent.ShapeAdd(std::move(photo));
    s->SetName(name);
    s->SetStorage(rsEmbedded);
    s->SetDocBounds(10, 10, 100, 100);
    s->Image().LoadFromBitmap(&image, ".png");
    return s;
}

// Writes a flat grey JPEG of w×h pixels, used below as an external photo whose size comes from its
// header.
void WriteJpeg(const std::string& path, int w, int h) {
    TBitmap32 b(w, h);
    b.Clear(0xFF808080u);
    TBytes bytes = EncodeJpeg(b, 80, false);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

} // namespace

// Pixels over inches: 2362 px across 200 mm (7.874 in) is 299.97 dpi. The 1181×787 crop gives
// 149.99 across but 787 / 5.25 in = 149.9 down, and the lower axis is expected. 1000 px is 500 dpi
// over 50.8 mm against 1000 over 25.4 mm. A 2000 px crop reaching past the image over 254 mm still
// gives 200, so the crop's own width counts.
TEST(PhotoCheck, EffectiveDpiFollowsCropSizeAndIgnoresRotation) {
    struct Case {
        const char* what;
        int w, h;          // image pixels
        TRect crop;        // (0,0,0,0): the whole image
        float width, height, angle;
        double dpi;
    };
    const Case cases[] = {
        {"whole image, 300 dpi", 2362, 1575, {}, 200, 133.35f, 0, 299.97},
        {"half the width cropped away, same size", 2362, 1575, {0, 0, 1181, 787}, 200, 133.35f, 0, 149.9},
        {"turned by 30 degrees", 2362, 1575, {}, 200, 133.35f, 30, 299.97},
        {"printed twice as large", 2362, 1575, {}, 400, 266.7f, 0, 149.98},
        {"squeezed: the tighter axis counts", 1000, 1000, {}, 50.8f, 25.4f, 0, 500},
        {"crop reaching past the image", 1000, 1000, {-500, 0, 1500, 1000}, 254, 127, 0, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TdtpDocument doc;
        doc.SetPageCount(1);
        TdtpCropBitmap* s = AddPhoto(*doc.Pages(0), c.w, c.h);
        s->SetDocBoundsAndAngle(5, 5, c.width, c.height, c.angle);
        s->SetCropRect(c.crop == TRect() ? TRect(0, 0, c.w, c.h) : c.crop);
        const TPhotoResolution r = MeasurePhoto(*s, TResolutionLimits{});
        EXPECT_NEAR(r.Dpi, c.dpi, 0.05);
        EXPECT_EQ(r.ImageWidth, c.w);
    }
}

// With limits 200 and 150: at or above 200 is good, from 150 to just under 200 is low, below 150
// is poor, and 0 or NaN is missing; 250 against 300 and 240 is low.
TEST(PhotoCheck, VerdictThresholds) {
    const TResolutionLimits limits{200, 150};
    EXPECT_EQ(ResolutionVerdict(200, limits), rvGood);
    EXPECT_EQ(ResolutionVerdict(199.9, limits), rvLow);
    EXPECT_EQ(ResolutionVerdict(150, limits), rvLow);
    EXPECT_EQ(ResolutionVerdict(149.9, limits), rvPoor);
    EXPECT_EQ(ResolutionVerdict(1, limits), rvPoor);
    EXPECT_EQ(ResolutionVerdict(0, limits), rvMissing);
    EXPECT_EQ(ResolutionVerdict(std::nan(""), limits), rvMissing);
    EXPECT_EQ(ResolutionVerdict(250, TResolutionLimits{300, 240}), rvLow);
}

TEST(PhotoCheck, PageListsPhotosInGroupsButNotDecorations) {
    TdtpDocument doc;
    doc.SetPageCount(2);
    TdtpPage& page = *doc.Pages(1);
    AddPhoto(page, 100, 100, "BackGr");
    TdtpCropBitmap* sharp = AddPhoto(page, 3000, 3000);
    auto group = std::make_unique<TdtpGroupShape>();
    TdtpGroupShape* g = group.get();
    page.ShapeAdd(std::move(group));
    TdtpCropBitmap* soft = AddPhoto(*g, 400, 400);
    AddPhoto(page, 200, 200, "Frame");
    AddPhoto(page, 50, 50, "Clipart");

    const std::vector<TPhotoResolution> all = CheckDocumentPhotos(doc, TResolutionLimits{});
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].Photo, sharp);
    EXPECT_EQ(all[0].Page, 1);
    EXPECT_EQ(all[0].Shape, 1);
    EXPECT_EQ(all[0].Verdict, rvGood);
    EXPECT_EQ(all[1].Photo, soft);
    EXPECT_EQ(all[1].Shape, 2); // the group it sits in
    EXPECT_EQ(all[1].Verdict, rvPoor);
}

// 1800 px across 152.4 mm (6 in) is 300 dpi. A memory state still msNone after measuring shows
// only the header was read; once the file is deleted the same call gives missing and 0 dpi.
TEST(PhotoCheck, ExternalPhotoIsMeasuredFromItsHeaderAndMissingWhenGone) {
    orlenza::test::TTempFolder dir;
    const std::string file = dir / "beach.jpg";
    WriteJpeg(file, 1800, 1200);
    TdtpDocument doc;
    doc.SetPageCount(1);
    TdtpPage& page = *doc.Pages(0);
    auto photo = std::make_unique<TdtpCropBitmap>();
    TdtpCropBitmap* s = photo.get();
    page.ShapeAdd(std::move(photo));
    s->SetName("Photo");
    s->SetStorage(rsExternal);
    s->SetDocBounds(0, 0, 152.4f, 101.6f);
    s->Image().LoadFromFile(file);
    s->SetCropRect(TRect(0, 0, 1800, 1200));
    // As after opening a project: nothing of the file is held.
    s->Image().SetMemoryState(msNone);

    TPhotoResolution r = MeasurePhoto(*s, TResolutionLimits{});
    EXPECT_NEAR(r.Dpi, 300, 0.01);
    EXPECT_EQ(r.Name, "beach.jpg");
    EXPECT_EQ(s->Image().GetMemoryState(), msNone) << "the photo was read, not only its header";

    std::filesystem::remove(file);
    r = MeasurePhoto(*s, TResolutionLimits{});
    EXPECT_EQ(r.Verdict, rvMissing);
    EXPECT_EQ(r.Dpi, 0);
}
