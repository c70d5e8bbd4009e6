// A framed, masked photo in a document: the pictures of its frame and mask
// are archive resources of the shape, so copy and paste, deleting and undo,
// removing an effect and undo, and a save and reopen keep every one of them.
#include "shapes/bitmap_shape.h"

#include "core/document.h"
#include "base/storage.h"
#include "core/page.h"
#include "effects/bitmap_mask.h"
#include "effects/effect_registry.h"
#include "effects/frame_effect.h"
#include "effects/mask_effect.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace orlenza {
namespace {

namespace fs = std::filesystem;

constexpr TColor32 kBlue = 0xFF0000FFu;
constexpr TColor32 kRed = 0xFFFF0000u;

TDeviceContext Context(float dpm) {
    TDeviceContext d;
    d.DeviceType = dtPrinter;
    d.ActualDpm = d.CacheDpm = dpm;
    d.ForceResolution = true;
    return d;
}

// The shape's cache at 2 pixels per millimetre.
TBitmap32 Cache(TdtpShape& s) {
    TBitmap32 target(8, 8);
    s.CacheDrop();
    s.Render(target, TFloatRect(-1000, -1000, 1000, 1000), false, Context(2));
    return s.CacheDIB() ? *s.CacheDIB() : TBitmap32();
}

// Opaque red, give or take the resampling of the photo into the cache.
bool IsRed(TColor32 c) { return (c >> 24) == 255 && RedComponent(c) >= 250 && GreenComponent(c) <= 5 && BlueComponent(c) <= 5; }

// A 20 x 10 mm red photo (40 x 20 pixels in the cache): a mask picture keeps
// its left half, a frame picture draws a blue border of 2 pixels.
void CheckPixels(const TBitmap32& c) {
    ASSERT_EQ(c.Width(), 40);
    ASSERT_EQ(c.Height(), 20);
    EXPECT_EQ(c.Pixel(0, 10), kBlue);
    EXPECT_EQ(c.Pixel(39, 10), kBlue);
    EXPECT_EQ(c.Pixel(20, 0), kBlue);
    EXPECT_TRUE(IsRed(c.Pixel(8, 10))) << std::hex << c.Pixel(8, 10);
    EXPECT_EQ(c.Pixel(30, 10) >> 24, 0u);
}

std::vector<std::string> Names(const TdtpShape& s) {
    std::vector<std::string> n;
    s.AddArchiveResourceNames(n);
    return n;
}

TEST(FramedPhoto, EveryPictureTravelsWithItsShape) {
    RegisterCoreShapeClasses();
    RegisterBitmapShapeClasses();
    RegisterEffectClasses();
    const fs::path dir = fs::temp_directory_path() / ("orlenza_framed_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string file = (dir / "doc.dat").string();
    {
        TdtpDocument doc;
        TdtpPage* page = doc.CurrentPage();
        auto owned = std::make_unique<TdtpCropBitmap>();
        TdtpCropBitmap* s = owned.get();
        page->ShapeAdd(std::move(owned));
        s->SetDocBounds(0, 0, 20, 10);
        TBitmap32 red(40, 20);
        red.Clear(kRed);
        s->Image().LoadFromBitmap(&red, ".png");

        auto* masks = static_cast<TdtpMaskEffect*>(s->EffectAddClass(FindEffectClass("TdtpMaskEffect")));
        auto* mask = masks->MaskAdd<TdtpBitmapMask>();
        TBitmap32 half(4, 2);
        half.Clear(0xFF000000u);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x) half.SetPixel(x, y, 0xFFFFFFFFu);
        mask->Image().LoadFromBitmap(&half, ".png");
        mask->SetOutsideIsTransparent(false);
        auto* frame = static_cast<TdtpFrameEffect*>(s->EffectAddClass(FindEffectClass("TdtpFrameEffect")));
        TBitmap32 window(20, 10);
        window.Clear(0);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 20; ++x)
                if (x < 1 || y < 1 || x >= 19 || y >= 9) window.SetPixel(x, y, kBlue);
        frame->Frame().LoadFromBitmap(&window, ".png");
        frame->SetFillMethod(1);
        // The pictures live in archive streams of their own.
        for (TdtpResource* r : {static_cast<TdtpResource*>(&mask->Image()), static_cast<TdtpResource*>(&frame->Frame())}) {
            r->SetArchiveName(doc.Archive()->GetUniqueStreamName(".png"));
            r->SetStorage(rsArchive);
            ASSERT_TRUE(doc.ArchiveStreamExists(r->ArchiveName()));
        }
        // Mask linear stretch of 4 columns over 40 pixels: the left quarter
        // is pure white, so the probes stay clear of the soft middle.
        CheckPixels(Cache(*s));
        const std::vector<std::string> mine = Names(*s);
        ASSERT_EQ(mine.size(), 2u);

        // Copy and paste: the copy has streams of its own with the same bytes.
        doc.AddToSelection(s);
        doc.Copy();
        doc.Paste();
        ASSERT_EQ(page->ShapeCount(), 2);
        TdtpShape* copy = page->GetShape(1);
        const std::vector<std::string> theirs = Names(*copy);
        ASSERT_EQ(theirs.size(), 2u);
        for (size_t i = 0; i < 2; ++i) {
            EXPECT_NE(theirs[i], mine[i]);
            EXPECT_TRUE(doc.ArchiveStreamExists(theirs[i]));
            EXPECT_EQ(doc.ArchiveReadStream(theirs[i]), doc.ArchiveReadStream(mine[i]));
        }
        CheckPixels(Cache(*copy));

        // Deleting the shape deletes its streams; undo brings them back.
        page->ShapeDelete(0);
        for (auto& n : mine) EXPECT_FALSE(doc.ArchiveStreamExists(n)) << n;
        doc.Undo();
        ASSERT_EQ(page->ShapeCount(), 2);
        for (auto& n : Names(*page->GetShape(0))) EXPECT_TRUE(doc.ArchiveStreamExists(n)) << n;
        CheckPixels(Cache(*page->GetShape(0)));

        // Removing the frame from the copy and undoing it.
        auto* es = dynamic_cast<TdtpEffectShape*>(copy);
        ASSERT_TRUE(es);
        es->EffectDelete(1);
        EXPECT_FALSE(doc.ArchiveStreamExists(theirs[1]));
        EXPECT_TRUE(IsRed(Cache(*copy).Pixel(0, 10)));
        doc.Undo();
        ASSERT_EQ(es->EffectCount(), 2);
        CheckPixels(Cache(*copy));
        doc.SaveToFile(file);
    }
    TdtpDocument doc;
    doc.LoadFromFile(file);
    TdtpPage* page = doc.Pages(0);
    page->LoadPageAsNeeded();
    ASSERT_EQ(page->ShapeCount(), 2);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        for (auto& n : Names(*page->GetShape(i))) EXPECT_TRUE(doc.ArchiveStreamExists(n)) << n;
        CheckPixels(Cache(*page->GetShape(i)));
    }
    fs::remove_all(dir);
}

} // namespace
} // namespace orlenza
