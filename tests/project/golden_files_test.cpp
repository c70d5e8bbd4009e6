// Files written by earlier builds must open and save byte for byte the same.
// tests/data/golden holds a document archive, a project file and the undo
// records of an editing session as an earlier build wrote them; each test
// builds the same content again and compares, and reopens the stored files
// and saves them again. ORLENZA_WRITE_GOLDEN=<folder> writes the files afresh
// (only when the formats are meant to change).
#include "base/storage.h"
#include "base/streams.h"
#include "core/document.h"
#include "core/page.h"
#include "project/project_file.h"
#include "shapes/bitmap_shape.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace orlenza {
namespace {

namespace fs = std::filesystem;

struct Registered {
    Registered() {
        RegisterCoreShapeClasses();
        RegisterBitmapShapeClasses();
    }
};
const Registered registered;

std::string GoldenPath(const std::string& name) { return std::string(ORLENZA_TEST_DATA) + "/golden/" + name; }

std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), std::streamsize(bytes.size()));
}

class TempDir {
public:
    TempDir() {
        path = fs::temp_directory_path() / ("orlenza_golden_" + std::to_string(::getpid()) + "_" + std::to_string(n++));
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TempDir() { fs::remove_all(path); }
    std::string operator/(const std::string& name) const { return (path / name).string(); }
    fs::path path;
    static inline int n = 0;
};

// Where a byte comparison failed, with some text around it.
std::string FirstDifference(const std::string& a, const std::string& b) {
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    if (i == a.size() && i == b.size()) return "";
    size_t from = i > 60 ? i - 60 : 0;
    auto show = [&](const std::string& s) {
        std::string t = s.substr(from, 160);
        for (char& c : t)
            if (static_cast<unsigned char>(c) < 0x20) c = '.';
        return t;
    };
    return "sizes " + std::to_string(a.size()) + " / " + std::to_string(b.size()) + ", first difference at " +
           std::to_string(i) + "\n  now:    " + show(a) + "\n  stored: " + show(b);
}

// Compares with the stored file, or writes it when asked to.
void ExpectGolden(const std::string& name, const std::string& bytes) {
    if (const char* out = std::getenv("ORLENZA_WRITE_GOLDEN")) {
        WriteFile(std::string(out) + "/" + name, bytes);
        return;
    }
    std::string stored = ReadFile(GoldenPath(name));
    ASSERT_FALSE(stored.empty()) << GoldenPath(name);
    EXPECT_TRUE(bytes == stored) << name << ": " << FirstDifference(bytes, stored);
}

std::string StreamBytes(TsdStorage& st, const std::string& name) {
    TMemoryStream ms;
    st.StreamRead(name, ms);
    return ms.AsString();
}

// Stream by stream first (readable failures), then the whole file.
void ExpectSameArchive(const std::string& nowFile, const std::string& storedFile) {
    TsdStorage now, stored;
    now.LoadFromFile(nowFile);
    stored.LoadFromFile(storedFile);
    auto a = now.StreamList(), b = stored.StreamList();
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        ASSERT_EQ(a[i].Name, b[i].Name);
        std::string x = StreamBytes(now, a[i].Name), y = StreamBytes(stored, b[i].Name);
        EXPECT_TRUE(x == y) << a[i].Name << ": " << FirstDifference(x, y);
    }
    std::string x = ReadFile(nowFile), y = ReadFile(storedFile);
    EXPECT_TRUE(x == y) << FirstDifference(x, y);
}

// A small photo with a different colour in every pixel.
TBitmap32 Gradient(int w, int h) {
    TBitmap32 b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) b.SetPixel(x, y, Color32(uint8_t(x * 5), uint8_t(y * 7), uint8_t(x * y), 255));
    return b;
}

// Every persisted base property away from its default.
void DecorateShape(TdtpShape& s, int variant) {
    s.SetName(variant ? "Clipart" : "Na\xC5\xBC <&> \"quoted\"");
    s.SetDocBounds(12.5f + variant, 20.25f, 60.125f, 40.0625f);
    s.SetDocAngle(33.3f + variant);
    s.SetMasterAlpha(128 + variant);
    s.SetBHandleEdgeColor(0x123456 + variant);
    s.SetAllowResize(false);
    s.SetAllowRotate(variant != 0);
    s.SetAllowEdit(false);
    s.SetAnchors({saPosXProp, saRightLock, saBottomLock});
    s.SetCurbSizes(1.5f, 2, 0.001f, 2.75f);
    s.Constraints().MinWidth = 1;
    s.Constraints().MaxHeight = 500.5f;
    s.SetMirrored(true);
    s.SetFlipped(variant != 0);
    s.SetPreserveAspect(true);
    s.SetTag(42 + variant);
}

// The content of model.arc: three pages with every kind of shape the engine
// stores, default and own page settings, guides, and photos kept in the page
// XML and in an archive stream of their own.
void BuildModel(TdtpDocument& doc) {
    doc.SetDefaultPageWidth(150);
    doc.SetDefaultPageHeight(100);
    doc.SetDefaultMarginLeft(7.5f);
    doc.SetDefaultGridColor(0x00C0FFEE);
    doc.SetHandleColor(0x00ABCDEF);
    doc.SetStepAngle(15);
    doc.SetGuideColor(0x00FF00);
    doc.SetSnapToGrid(true);
    doc.SetPageShadowColor(0x80112233);
    doc.SetPageCount(3);
    TBitmap32 photo = Gradient(48, 32);

    TdtpPage* p1 = doc.Pages(0);
    auto plain = std::make_unique<TdtpShape>();
    TdtpShape* group = plain.get();
    p1->ShapeAdd(std::move(plain));
    DecorateShape(*group, 0);
    for (int i = 0; i < 2; ++i) {
        auto child = std::make_unique<TdtpShape>();
        TdtpShape* c = child.get();
        group->ShapeAdd(std::move(child));
        DecorateShape(*c, i + 1);
    }
    group->SetGrouped(true);

    auto crop = std::make_unique<TdtpCropBitmap>();
    TdtpCropBitmap* c = crop.get();
    p1->ShapeAdd(std::move(crop));
    c->SetName("Photo");
    c->SetDocBounds(5, 5, 80, 50);
    c->Image().LoadFromBitmap(&photo, ".png");
    c->SetCropRect(TRect(4, 2, 44, 27));
    c->SetAdaptAspectToImage(true);
    c->SetImageRotate(90);

    auto bitmap = std::make_unique<TdtpBitmapShape>();
    TdtpBitmapShape* b = bitmap.get();
    p1->ShapeAdd(std::move(bitmap));
    b->Image().LoadFromBitmap(&photo, ".jpg");
    b->SetDocLeft(90);

    auto snap = std::make_unique<TdtpSnapBitmap>();
    TdtpSnapBitmap* sn = snap.get();
    p1->ShapeAdd(std::move(snap));
    sn->SetDocBounds(100, 60, 30, 30);
    sn->Image().LoadFromBitmap(&photo, ".png");

    TdtpPage* p2 = doc.Pages(1);
    p2->SetMarginTop(3.25f);
    p2->SetGridSize(2.5f);
    p2->SetPageColor(0x00EEDDCC);
    p2->SetPageWidth(120);
    p2->PageGuides().Append({{0, 33.3f}, {120, 33.3f}});
    p2->PageGuides().Append({{60.5f, 0}, {60.5f, 297}});
    p2->SetName("Second");

    // A photo kept in an archive stream of its own, under a fixed name.
    TdtpPage* p3 = doc.Pages(2);
    auto stored = std::make_unique<TdtpCropBitmap>();
    TdtpCropBitmap* st = stored.get();
    p3->ShapeAdd(std::move(stored));
    st->SetName("BackGr");
    st->SetDocBounds(0, 0, 150, 100);
    st->Image().LoadFromBitmap(&photo, ".png");
    st->SetStorage(rsArchive);
    st->Image().SetStorage(rsArchive);
    std::string generated = st->Image().ArchiveName();
    if (!generated.empty() && generated != "TMP0000001.png") {
        doc.Archive()->StreamRename(generated, "TMP0000001.png");
        st->Image().SetArchiveName("TMP0000001.png");
    }
}

TEST(GoldenFiles, DocumentArchiveIsWrittenAsBefore) {
    TempDir dir;
    TdtpDocument doc;
    BuildModel(doc);
    doc.SaveToFile(dir / "model.arc");
    ExpectGolden("model.arc", ReadFile(dir / "model.arc"));
}

// Reopened and saved again, every page parsed and written anew (not copied
// through), the archive is what the earlier build made of it. (The pages' own
// positions follow the view's resolution, which the file keeps to six
// digits, so the second save may differ from the first in those digits.)
TEST(GoldenFiles, DocumentArchiveReopensAndSavesAsBefore) {
    TempDir dir;
    TdtpDocument doc;
    doc.LoadFromFile(GoldenPath("model.arc"));
    for (int i = 0; i < doc.PageCount(); ++i) {
        doc.Pages(i)->LoadPageAsNeeded();
        doc.Pages(i)->SetModified(true);
    }
    doc.SaveToFile(dir / "again.arc");
    if (std::getenv("ORLENZA_WRITE_GOLDEN")) {
        ExpectGolden("model.resaved.arc", ReadFile(dir / "again.arc"));
        return;
    }
    ExpectSameArchive(dir / "again.arc", GoldenPath("model.resaved.arc"));
}

void BuildProject(TdtpDocument& doc, TBitmap32& preview) {
    doc.SetDefaultPageWidth(100);
    doc.SetDefaultPageHeight(150);
    doc.New();
    doc.SetDefaultPageWidth(100);
    doc.SetDefaultPageHeight(150);
    TBitmap32 photo = Gradient(40, 60);
    auto crop = std::make_unique<TdtpCropBitmap>();
    TdtpCropBitmap* c = crop.get();
    doc.Pages(0)->ShapeAdd(std::move(crop));
    c->SetName("Photo");
    c->SetDocBounds(10, 10, 80, 120);
    c->Image().LoadFromBitmap(&photo, ".jpg");
    preview = Gradient(20, 30);
}

TEST(GoldenFiles, ProjectFileIsWrittenAsBefore) {
    TempDir dir;
    TdtpDocument doc;
    TBitmap32 preview;
    BuildProject(doc, preview);
    SaveProjectFile(doc, dir / "project.olt", &preview);
    ExpectGolden("project.olt", ReadFile(dir / "project.olt"));
}

TEST(GoldenFiles, ProjectFileReopensAndSavesAsBefore) {
    TempDir dir;
    TdtpDocument doc;
    LoadProjectFile(doc, GoldenPath("project.olt"));
    for (int i = 0; i < doc.PageCount(); ++i) {
        doc.Pages(i)->LoadPageAsNeeded();
        doc.Pages(i)->SetModified(true);
    }
    TBitmap32 preview;
    ASSERT_TRUE(ReadProjectPreview(GoldenPath("project.olt"), preview));
    SaveProjectFile(doc, dir / "again.olt", &preview);
    ExpectGolden("project.resaved.olt", ReadFile(dir / "again.olt"));
}

// A project made by the command line's "new" with a photo, reopened and saved.
TEST(GoldenFiles, CommandLineProjectReopensAndSavesAsBefore) {
    TempDir dir;
    TdtpDocument doc;
    LoadProjectFile(doc, GoldenPath("cli_new.olt"));
    for (int i = 0; i < doc.PageCount(); ++i) {
        doc.Pages(i)->LoadPageAsNeeded();
        doc.Pages(i)->SetModified(true);
    }
    SaveProjectFile(doc, dir / "again.olt", nullptr);
    ExpectGolden("cli_new.resaved.olt", ReadFile(dir / "again.olt"));
}

uint64_t Fnv1a(const std::string& s) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
    return h;
}

void DumpCommands(std::ostringstream& o, const char* title, const std::vector<std::unique_ptr<TdtpCommand>>& list) {
    o << title << "\n";
    for (auto& c : list) {
        o << int(c->Command()) << " ref=" << c->Ref() << " prop=" << c->Prop() << " value=" << c->Value()
          << " prev=" << c->IncludePrev();
        if (c->HasStream()) o << " stream=" << c->Stream().size() << ":" << std::hex << Fnv1a(c->Stream()) << std::dec;
        o << "\n";
    }
}

// The undo and redo records of an editing session: the property names and
// value texts are what SetPropertyByName reads back.
TEST(GoldenFiles, UndoRecordsAreAsBefore) {
    TdtpDocument doc;
    TBitmap32 photo = Gradient(48, 32);
    TdtpPage* page = doc.Pages(0);
    auto s = std::make_unique<TdtpShape>();
    TdtpShape* shape = s.get();
    page->ShapeAdd(std::move(s));
    auto crop = std::make_unique<TdtpCropBitmap>();
    TdtpCropBitmap* c = crop.get();
    page->ShapeAdd(std::move(crop));
    c->Image().LoadFromBitmap(&photo, ".png");
    doc.UndoClear();

    shape->SetDocBounds(1.1f, 2.2f, 3.3f, 4.4f);
    shape->SetDocAngle(0.1f);
    shape->SetMasterAlpha(77);
    shape->DocRotate(45);
    c->SetCropRect(TRect(1, 2, 30, 20));
    c->SetImageRotate(180);
    c->SetDocSize(20, 10);
    page->SetMarginLeft(4);
    page->ShapeDelete(0);

    std::ostringstream o;
    DumpCommands(o, "undo", doc.UndoList());
    while (doc.UndoCount() > 0) doc.Undo();
    DumpCommands(o, "redo", doc.RedoList());
    o << "after undo: " << page->ShapeCount() << " shapes, crop " << c->CropRect().Left << "," << c->CropRect().Top
      << "," << c->CropRect().Right << "," << c->CropRect().Bottom << ", rotate " << c->ImageRotate() << "\n";
    while (doc.RedoCount() > 0) doc.Redo();
    DumpCommands(o, "undo after redo", doc.UndoList());
    ExpectGolden("undo.txt", o.str());
}

} // namespace
} // namespace orlenza
