// The creator's rules (the seeded shuffle, photos matched to "Photo" shapes
// by their order among them, the background under everything, a whole
// project from a template) and the template chooser's listing, results and
// deletions.
#include "core/creator.h"
#include "core/templates.h"

#include "core/document.h"
#include "core/page.h"
#include "project/engine_setup.h"
#include "project/project_file.h"
#include "shapes/bitmap_shape.h"
#include "shapes/polygon_shape.h"
#include "support/test_support.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

using namespace orlenza;
using orlenza::test::TTempFolder;

namespace {

// A picture whose size tells which file a shape shows.
std::string Picture(const TTempFolder& dir, const std::string& name, int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(qRgb(200, 40, 40));
    std::string p = dir / name;
    img.save(QString::fromStdString(p), "PNG");
    return p;
}

// A template page: Photo, Clipart, Photo (the clipart between them).
std::string Template(const TTempFolder& dir, const std::string& name) {
    RegisterEngineClasses();
    TdtpDocument doc;
    doc.Pages(0)->SetPageWidth(150);
    doc.Pages(0)->SetPageHeight(100);
    std::string seed = Picture(dir, "seed.png", 10, 10);
    for (const char* n : {"Photo", "Clipart", "Photo"}) {
        std::unique_ptr<TdtpShape> s;
        if (std::string(n) == "Photo") {
            auto p = std::make_unique<TdtpCropBitmap>();
            p->SetStorage(rsEmbedded);
            s = std::move(p);
        } else {
            s = std::make_unique<TdtpRectangleShape>();
        }
        TdtpShape* raw = s.get();
        doc.ShapeAdd(std::move(s));
        raw->SetName(n);
        raw->SetDocBounds(10 + 40 * float(doc.ShapeCount() - 1), 10, 30, 30);
        if (auto* p = dynamic_cast<TdtpCropBitmap*>(raw)) p->Image().LoadFromFile(seed, 150, 100, doc.RenderDPI());
    }
    std::string path = dir / name;
    SaveProjectFile(doc, path);
    return path;
}

TPoint SizeOf(TdtpBitmapShape* s) { return s->Image().ImageSize(); }

} // namespace

TEST(Creator, ShuffleIsARepeatablePermutation) {
    for (int n : {0, 1, 2, 7, 40}) {
        std::vector<int> a = ShuffleOrder(n, 5), b = ShuffleOrder(n, 5);
        EXPECT_EQ(a, b) << n;
        std::vector<int> sorted = a;
        std::sort(sorted.begin(), sorted.end());
        for (int i = 0; i < n; ++i) EXPECT_EQ(sorted[size_t(i)], i);
    }
    // Seeds make different orders, and the swap never leaves p[k] in place
    // when j < k is drawn (Sattolo's cycle: no photo keeps its place).
    EXPECT_NE(ShuffleOrder(40, 1), ShuffleOrder(40, 2));
    std::vector<int> p = ShuffleOrder(10, 3);
    for (int i = 0; i < 10; ++i) EXPECT_NE(p[size_t(i)], i);
}

TEST(Creator, PhotosGoToPhotoShapesByTheirOrderAmongThem) {
    TTempFolder dir;
    const std::string tpl = Template(dir, "t.olt");
    const std::string wide = Picture(dir, "wide.png", 64, 32), tall = Picture(dir, "tall.png", 24, 48),
                      third = Picture(dir, "third.png", 40, 40);
    struct Case {
        std::vector<std::string> photos;
        std::vector<int> order;
        TPoint first, second; // image sizes of the two "Photo" shapes afterwards
    };
    const TPoint seed{10, 10};
    const std::vector<Case> cases = {
        {{}, {}, seed, seed},                                      // no photos: nothing changes
        {{wide}, {0}, {64, 32}, seed},                            // one photo: the first place only
        {{wide, tall}, {1, 0}, {24, 48}, {64, 32}},               // the order decides
        {{wide, tall, third}, {2, 0, 1}, {40, 40}, {64, 32}},     // more photos than places
    };
    for (const Case& c : cases) {
        TdtpDocument doc;
        LoadProjectFile(doc, tpl);
        doc.LoadPage(doc.CurrentPage());
        EXPECT_TRUE(PlacePhotos(doc, c.photos, c.order).empty());
        std::vector<TdtpBitmapShape*> shapes = PhotoShapes(*doc.CurrentPage());
        ASSERT_EQ(shapes.size(), 2u);
        EXPECT_EQ(SizeOf(shapes[0]).X, c.first.X) << c.photos.size();
        EXPECT_EQ(SizeOf(shapes[0]).Y, c.first.Y) << c.photos.size();
        EXPECT_EQ(SizeOf(shapes[1]).X, c.second.X) << c.photos.size();
        // The clipart between them is untouched; the boxes stay.
        EXPECT_EQ(doc.Shapes(1)->Name(), "Clipart");
        EXPECT_EQ(shapes[1]->DocLeft(), 90.0f);
        EXPECT_EQ(shapes[1]->DocWidth(), 30.0f);
    }
    // A photo that cannot be read is named; its place keeps the template's picture.
    std::ofstream(dir / "bad.jpg") << "not a picture";
    TdtpDocument doc;
    LoadProjectFile(doc, tpl);
    doc.LoadPage(doc.CurrentPage());
    EXPECT_EQ(PlacePhotos(doc, {dir / "bad.jpg"}, {0}), std::vector<std::string>{dir / "bad.jpg"});
}

TEST(Creator, BackgroundGoesUnderEverythingAndReplacesTheOldOne) {
    TTempFolder dir;
    const std::string tpl = Template(dir, "t.olt");
    const std::string bg = Picture(dir, "bg.png", 90, 60), bg2 = Picture(dir, "bg2.png", 30, 20);
    TCreateOptions o;
    o.Template = tpl;
    o.Photos = {Picture(dir, "a.png", 64, 32)};
    o.Background = bg;
    TdtpDocument doc;
    EXPECT_TRUE(CreateFromTemplate(doc, o).empty());
    ASSERT_EQ(doc.ShapeCount(), 4);
    TdtpShape* back = doc.Shapes(0);
    EXPECT_EQ(back->Name(), "BackGr");
    EXPECT_EQ(back->DocLeft(), 0.0f);
    EXPECT_EQ(back->DocWidth(), 150.0f);
    EXPECT_EQ(back->DocHeight(), 100.0f);
    EXPECT_TRUE(back->AllowSelect());
    EXPECT_FALSE(back->AllowMove());
    EXPECT_FALSE(back->AllowResize());
    EXPECT_EQ(SizeOf(PhotoShapes(*doc.CurrentPage())[0]).X, 64);
    // A second background replaces the first.
    PutBackground(doc, bg2);
    ASSERT_EQ(doc.ShapeCount(), 4);
    EXPECT_EQ(SizeOf(dynamic_cast<TdtpBitmapShape*>(doc.Shapes(0))).X, 30);
    // A background that cannot be read leaves the page as it was.
    std::ofstream(dir / "bad.png") << "nope";
    EXPECT_ANY_THROW(PutBackground(doc, dir / "bad.png"));
    EXPECT_EQ(doc.ShapeCount(), 4);
    EXPECT_EQ(SizeOf(dynamic_cast<TdtpBitmapShape*>(doc.Shapes(0))).X, 30);
    // The template itself is never touched.
    TdtpDocument again;
    LoadProjectFile(again, tpl);
    again.LoadPage(again.CurrentPage());
    EXPECT_EQ(again.ShapeCount(), 3);
}

TEST(Templates, ModesListItemsAndDeleteOnlyTheItemsOwnFiles) {
    TTempFolder prog, docs;
    std::filesystem::create_directories(prog / "new/Birthday");
    std::filesystem::create_directories(prog / "new/Album");
    std::filesystem::create_directories(prog / "new/.hidden");
    std::filesystem::create_directories(docs / "Trips");
    for (std::string f : {"new/Birthday/cake.jpg", "new/Birthday/cake.olt", "new/Birthday/cake.qvs",
                          "new/Birthday/balloons.JPG", "new/Birthday/balloons.olt", "new/Birthday/notes.txt"})
        std::ofstream(prog / f) << "x";
    for (std::string f : {"Trips/rome.olt", "Trips/rome.jpg", "Trips/beach.jpg"}) std::ofstream(docs / f) << "x";

    TChooserModeInfo info = ChooserModeInfo(cmNew, prog.str(), docs.str());
    EXPECT_EQ(info.Root, prog / "new/");
    EXPECT_FALSE(info.LoadFromFile);
    EXPECT_EQ(ChooserCategories(info.Root), (std::vector<std::string>{"Album", "Birthday"}));
    std::vector<TChooserItem> items = ChooserItems(info, info.Root + "Birthday");
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].Name, "balloons");
    EXPECT_EQ(items[1].Name, "cake");
    EXPECT_EQ(items[1].Preview, prog / "new/Birthday/cake.jpg");
    EXPECT_EQ(ChooserResult(info, items[1]), prog / "new/Birthday/cake.olt");
    EXPECT_EQ(ChooserDeleteFiles(cmNew, items[1]),
              (std::vector<std::string>{prog / "new/Birthday/cake.olt", prog / "new/Birthday/cake.jpg",
                                        prog / "new/Birthday/cake.qvs"}));

    // The user's projects: the photo beside a project of the same name stays.
    TChooserModeInfo mine = ChooserModeInfo(cmLoadNew, prog.str(), docs.str());
    EXPECT_TRUE(mine.LoadFromFile);
    std::vector<TChooserItem> projects = ChooserItems(mine, docs / "Trips");
    ASSERT_EQ(projects.size(), 1u);
    EXPECT_EQ(projects[0].Name, "rome");
    EXPECT_EQ(ChooserDeleteFiles(cmLoadNew, projects[0]), std::vector<std::string>{docs / "Trips/rome.olt"});
    EXPECT_EQ(ChooserDeleteFiles(cmCreator, projects[0]), std::vector<std::string>{docs / "Trips/rome.olt"});

    // Modes by name, and results of the other modes.
    TChooserMode m;
    ASSERT_TRUE(ChooserModeFromName("textury", m));
    EXPECT_EQ(m, cmTextures);
    EXPECT_FALSE(ChooserModeFromName("bogus", m));
    EXPECT_EQ(ChooserModeInfo(cmStyle, prog.str(), docs.str()).ResultExt, ".ols");
    EXPECT_FALSE(ChooserModeInfo(cmTextures, prog.str(), docs.str()).CanDelete);
    EXPECT_TRUE(ChooserCategories(prog / "missing").empty());
}

TEST(Creator, WizardButtons) {
    TWizardState w;
    EXPECT_FALSE(w.PriorEnabled());
    EXPECT_TRUE(w.NextEnabled());
    EXPECT_FALSE(w.Next(false)); // page 1 without a template
    EXPECT_EQ(w.Index, 0);
    EXPECT_FALSE(w.Prior());
    for (int i = 1; i <= 3; ++i) EXPECT_TRUE(w.Next(true));
    EXPECT_TRUE(w.FinishEnabled());
    EXPECT_FALSE(w.NextEnabled());
    EXPECT_TRUE(w.PriorEnabled());
    EXPECT_FALSE(w.Next(true)); // no page after the last
    EXPECT_EQ(w.Index, 3);
    EXPECT_TRUE(w.Prior());
    EXPECT_FALSE(w.FinishEnabled());
    EXPECT_TRUE(w.NextEnabled());
}
