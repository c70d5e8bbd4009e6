// A metafile dropped from the cliparts tab becomes a metafile clipart at the
// drop point (a negative coordinate raised to 0), on top, in one undo step;
// a file that is not a metafile places nothing.
#include "core/place_items.h"

#include "base/error.h"
#include "core/document.h"
#include "core/page.h"
#include "metafile/metafile_shape.h"
#include "project/engine_setup.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace orlenza {
namespace {

TEST(PlaceMetafile, AClipartDropPlacesTheMetafileAtThePoint) {
    RegisterEngineClasses();
    TdtpDocument doc;
    doc.SetDefaultPageWidth(150);
    doc.SetDefaultPageHeight(100);
    doc.SetPageCount(1);
    TdtpPage* page = doc.Pages(0);
    TPlaceOptions options;
    TLibraryDrop d;
    d.Kind = pkClipart;
    d.FileName = std::string(ORLENZA_TEST_DATA) + "/metafile/flower.emf";
    d.Point = {-5, 12};
    const int undos = doc.UndoCount();
    auto* m = dynamic_cast<TdtpExposedMetafile*>(DropLibraryItem(doc, *page, d, options));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->Name(), "Clipart");
    EXPECT_EQ(m->DocLeft(), 0);
    EXPECT_EQ(m->DocTop(), 12);
    EXPECT_NEAR(m->DocWidth(), 231 / kMetafileShapeDpm, 1e-3); // its size at 96 dpi, at 150 pixels per inch
    EXPECT_EQ(page->GetShape(page->ShapeCount() - 1), m);
    EXPECT_EQ(doc.UndoCount(), undos + 1);

    // Bytes that only claim to be a metafile by their name.
    const std::string bad = (std::filesystem::temp_directory_path() / "orlenza_not_a_metafile.emf").string();
    std::ofstream(bad) << "not a metafile";
    d.FileName = bad;
    const int count = page->ShapeCount();
    EXPECT_THROW(DropLibraryItem(doc, *page, d, options), EdtpError);
    std::remove(bad.c_str());
    EXPECT_EQ(page->ShapeCount(), count);
}

} // namespace
} // namespace orlenza
