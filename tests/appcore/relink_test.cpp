// Relinking moved photos through a real catalogue on a temporary tree: the
// project's photo folder is moved away, the photos are found again by name,
// size and first bytes (not a same-named stranger), together with a
// neighbour the catalogue has not seen, and keep their crops.
#include "core/catalogue.h"
#include "core/catalogue_scanner.h"
#include "core/document.h"
#include "core/page.h"
#include "core/relink.h"
#include "project/engine_setup.h"
#include "project/project_file.h"
#include "shapes/bitmap_shape.h"

#include "library_fixtures.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace orlenza;
using namespace orlenza::test;
namespace fs = std::filesystem;

namespace {

class Relink : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        RegisterEngineClasses();
        fs::create_directories(Path("photos/trip"));
        for (int i = 0; i < 3; ++i) WriteJpeg(Path("photos/trip/" + Name(i)), 300 + 20 * i, 200, true, 90, uint32_t(i + 1));
        // A stranger with the first photo's name elsewhere in the tree.
        fs::create_directories(Path("elsewhere"));
        WriteJpeg(Path("elsewhere/" + Name(0)), 300, 200, true, 90, 99);

        TdtpDocument doc;
        doc.SetPageCount(2);
        for (int i = 0; i < 3; ++i) {
            auto shape = std::make_unique<TdtpCropBitmap>();
            TdtpCropBitmap* s = shape.get();
            doc.Pages(i == 2 ? 1 : 0)->ShapeAdd(std::move(shape));
            s->SetName("Photo");
            s->SetStorage(rsExternal);
            s->SetDocBounds(10, 10, 60, 40);
            s->Image().LoadFromFile(Path("photos/trip/" + Name(i)));
            s->SetCropRect(Crop(i));
        }
        SaveProjectFile(doc, Project());
    }
    static std::string Name(int i) { return "img" + std::to_string(i) + ".jpg"; }
    static TRect Crop(int i) { return TRect(10 + i, 5, 250 + i, 165); }
    std::string Project() const { return Path("album.olt"); }
};

} // namespace

TEST_F(Relink, MovedFolderIsFoundTogetherAndKeepsCrops) {
    fs::create_directories(Path("archive/2026"));
    fs::rename(Path("photos/trip"), Path("archive/2026/trip"));

    TCatalogue cat;
    cat.Open(Path("images.adb"), false);
    TCatalogueScanner scanner(cat);
    scanner.CheckTree(dir.string());
    // The catalogue does not know the third photo yet: it is found beside
    // the other two all the same.
    const std::string moved = Path("archive/2026/trip/");
    cat.DeleteFile(moved + Name(2));
    ASSERT_EQ(cat.FindFilesNamed(Name(0)).size(), 2u);

    TdtpDocument doc;
    LoadProjectFile(doc, Project());
    std::vector<TMissingPhoto> missing = FindMissingPhotos(doc);
    ASSERT_EQ(missing.size(), 3u);
    EXPECT_EQ(missing[2].Page, 1);
    for (const TMissingPhoto& m : missing) EXPECT_TRUE(m.Expected.Known()) << m.FileName;

    // The stranger has the name but not the bytes.
    EXPECT_EQ(LocateMovedPhotos(missing, cat, Path("elsewhere")), 0);
    EXPECT_EQ(missing[0].Candidates, 2);
    EXPECT_EQ(LocateMovedPhotos(missing, cat, dir.string()), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(missing[size_t(i)].Found, moved + Name(i));
    EXPECT_EQ(RelinkPhotos(doc, missing), 3);
    EXPECT_TRUE(doc.Modified());
    for (int i = 0; i < 3; ++i) {
        auto* s = dynamic_cast<TdtpCropBitmap*>(missing[size_t(i)].Photo);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->CropRect(), Crop(i));
        EXPECT_EQ(s->Image().ImageSize(), TPoint(300 + 20 * i, 200));
        EXPECT_FALSE(s->PlaceholderVisible());
    }
    SaveProjectFile(doc, Project());

    TdtpDocument again;
    LoadProjectFile(again, Project());
    EXPECT_TRUE(FindMissingPhotos(again).empty());
    auto* first = dynamic_cast<TdtpCropBitmap*>(again.Pages(0)->GetShape(0));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Image().FileName(), moved + Name(0));
    EXPECT_EQ(first->CropRect(), Crop(0));
}

TEST_F(Relink, WithoutTheRecordOnlyAUniqueNameOrTheFolderDecides) {
    fs::rename(Path("photos/trip"), Path("trip2"));
    TCatalogue cat;
    cat.Open(Path("images.adb"), false);
    TCatalogueScanner(cat).CheckTree(dir.string());

    TdtpDocument doc;
    LoadProjectFile(doc, Project());
    std::vector<TMissingPhoto> missing = FindMissingPhotos(doc);
    ASSERT_EQ(missing.size(), 3u);
    // As a project saved before the size and first bytes were recorded.
    for (TMissingPhoto& m : missing) m.Expected = {};

    // Alone, the first photo's name fits two files: nothing is guessed.
    std::vector<TMissingPhoto> alone(missing.begin(), missing.begin() + 1);
    EXPECT_EQ(LocateMovedPhotos(alone, cat), 0);
    EXPECT_TRUE(alone[0].Ambiguous);
    EXPECT_EQ(alone[0].Candidates, 2);

    // With its neighbours, the folder they moved to decides.
    EXPECT_EQ(LocateMovedPhotos(missing, cat), 3);
    EXPECT_EQ(missing[0].Found, Path("trip2/") + Name(0));
}
