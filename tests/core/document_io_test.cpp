/*
 * Checks how a document is saved to and loaded from an archive holding an Index.xml stream of
 * document settings plus PageNNNN.xml page streams, built through TsdStorage. Helpers write
 * archives by hand, run documents through memory streams and serialise pages with their position
 * reset, so tests can compare exact XML. The tests show that loading parses the first page at once
 * and the rest when each becomes current, and that saves rewrite only changed pages. They also
 * check that inserting, deleting and moving pages renumbers unloaded streams, that bad input
 * leaves an empty document, and that index values are clamped or defaulted.
 */
#include "base/error.h"
#include "base/storage.h"
#include "base/streams.h"
#include "core/document.h"
#include "images/inline_bitmap.h"
#include "images/resource.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

using namespace orlenza;
namespace fs = std::filesystem;

namespace {

// Returns the message of any std::exception thrown by f, or an empty string when f returns, so a
// test can check both that a call failed and what it said.
std::string ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

// The page's own position is view state (placed by the view), left out here.
std::string PageXml(TdtpPage& p) {
    // This acts on the page passed in, not on a copy.
    p.AdjustLeftTop(0, 0);
    pugi::xml_document d;
    auto r = XmlNewDocument(d, "Page");
    p.SaveToXml(r);
    return XmlToString(d);
}

// An archive laid out by hand from named streams.
std::string MakeArchive(const std::vector<std::pair<std::string, std::string>>& streams) {
    // Each pair becomes one stream under its name, so a test can build archives with gaps, junk
    // names or no index.
    TsdStorage st;
    for (auto& [n, v] : streams) {
        TMemoryStream ms(v);
        st.StreamWrite(n, ms);
    }
    TMemoryStream out;
    st.SaveToStream(out);
    return out.AsString();
}

void LoadBytes(TdtpDocument& doc, const std::string& bytes) {
    TMemoryStream ms(bytes);
    doc.LoadFromStream(ms);
}

std::string SaveBytes(TdtpDocument& doc) {
    TMemoryStream ms;
    doc.SaveToStream(ms);
    return ms.AsString();
}

// A Document index with no settings. Archives without an Index.xml fail to load.
const char* kIndex = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Document></Document>";

class DocumentIo : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder is suffixed with the process id so test processes running in parallel do not
        // share it; TearDown removes it with everything in it.
        dir = fs::temp_directory_path() / ("orlenza_docio_" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

} // namespace

TEST_F(DocumentIo, SaveAndLoadRoundTripLazily) {
    TdtpDocument doc;
    doc.SetPageCount(3);
    for (int i = 0; i < 3; ++i) {
        doc.SetCurrentPageIndex(i);
        auto s = std::make_unique<TdtpShape>();
        s->SetDocBounds(float(i), 2, 30, 40);
        s->SetName("shape" + std::to_string(i));
        doc.ShapeAdd(std::move(s));
    }
    doc.Pages(1)->SetMarginLeft(17);
    doc.SetDefaultGridSize(7.5f);
    doc.Pages(2)->Thumbnail().SetSize(4, 3);
    doc.Pages(2)->Thumbnail().Clear(0xFF336699);
    // With the modified flag cleared, the 4 x 3 fill itself is what comes back after loading, as
    // the pixel check below expects.
    doc.Pages(2)->SetIsThumbnailModified(false);
    // Page XML is captured before saving so the loaded pages can be compared against it exactly.
    std::vector<std::string> before;
    for (int i = 0; i < 3; ++i) before.push_back(PageXml(*doc.Pages(i)));
    std::string file = (dir / "a.oltdoc").string();
    std::vector<float> progress;
    // Only save reports are kept. The percentages are fractions that never decrease and end at 1.
    doc.OnProgress = [&](TdtpProgressType t, int, int, float pct) {
        if (t == ptSave) progress.push_back(pct);
    };
    doc.SaveToFile(file);
    EXPECT_FALSE(doc.Modified());
    ASSERT_FALSE(progress.empty());
    EXPECT_FLOAT_EQ(progress.back(), 1);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));

    TdtpDocument back;
    back.LoadFromFile(file);
    ASSERT_EQ(back.PageCount(), 3);
    EXPECT_FALSE(back.Modified());
    EXPECT_FLOAT_EQ(back.DefaultGridSize(), 7.5f);
    // Opening loads the first page only; the others stay unparsed until made current.
    EXPECT_TRUE(back.Pages(0)->IsLoaded());
    EXPECT_FALSE(back.Pages(1)->IsLoaded()); // parsed on demand only
    EXPECT_FALSE(back.Pages(2)->IsLoaded());
    ASSERT_EQ(back.Pages(2)->Thumbnail().Width(), 4);
    EXPECT_EQ(back.Pages(2)->Thumbnail().Pixel(3, 2), 0xFF336699u);
    for (int i = 0; i < 3; ++i) {
        // Making each page current loads it before its XML is taken.
        back.SetCurrentPageIndex(i);
        EXPECT_EQ(PageXml(*back.Pages(i)), before[size_t(i)]) << i;
    }
    EXPECT_FLOAT_EQ(back.Pages(1)->MarginLeft(), 17);
    // Loading pages on demand does not count as a change.
    EXPECT_FALSE(back.Modified());
}

TEST_F(DocumentIo, OnlyChangedPagesAreRewritten) {
    TdtpDocument doc;
    doc.SetPageCount(2);
    std::string first = SaveBytes(doc);
    TdtpDocument back;
    LoadBytes(back, first);
    back.SetCurrentPageIndex(1);
    back.Pages(1)->SetName("renamed");
    std::vector<int> written;
    // Progress numbers pages from 1: the renamed page at index 1 reports as 2. Reports numbered
    // above the total are skipped.
    back.OnProgress = [&](TdtpProgressType t, int n, int total, float) {
        if (t == ptSave && n < total + 1) written.push_back(n);
    };
    std::string second = SaveBytes(back);
    // Page 1 was only loaded, never changed: no progress for it.
    EXPECT_EQ(std::count(written.begin(), written.end(), 1), 0);
    EXPECT_GT(std::count(written.begin(), written.end(), 2), 0);
    TdtpDocument third;
    LoadBytes(third, second);
    third.SetCurrentPageIndex(1);
    EXPECT_EQ(third.Pages(1)->Name(), "renamed");
}

TEST_F(DocumentIo, HandMadeArchiveWithAGapLoadsThreePages) {
    std::string page1 = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Page Index=\"1\"><IsDefaultPage>true</IsDefaultPage>"
                        "<ClassName>TdtpPage</ClassName><DocWidth>100</DocWidth><DocHeight>150</DocHeight>"
                        "<Shape Index=\"1\"><ClassName>TdtpShape</ClassName><Name>one</Name></Shape></Page>";
    std::string page3 = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Page Index=\"3\"><IsDefaultPage>false</IsDefaultPage>"
                        "<PageWidth>50</PageWidth><PageHeight>60</PageHeight></Page>";
    // Streams exist for pages 1 and 3 only. The page count follows the highest number, so the
    // missing page 2 loads as an empty page. PageXYZW.xml has no number and adds no page.
    std::string bytes = MakeArchive({{"Index.xml", kIndex}, {"Page0001.xml", page1}, {"Page0003.xml", page3},
                                     {"PageXYZW.xml", "junk"}});
    TdtpDocument doc;
    LoadBytes(doc, bytes);
    ASSERT_EQ(doc.PageCount(), 3);
    EXPECT_EQ(doc.Pages(0)->ShapeCount(), 1);
    EXPECT_EQ(doc.Pages(0)->GetShape(0)->Name(), "one");
    EXPECT_FLOAT_EQ(doc.Pages(0)->PageWidth(), 100);
    doc.SetCurrentPageIndex(1);
    EXPECT_TRUE(doc.Pages(1)->IsLoaded());
    EXPECT_EQ(doc.Pages(1)->ShapeCount(), 0);
    doc.SetCurrentPageIndex(2);
    EXPECT_FLOAT_EQ(doc.Pages(2)->PageWidth(), 50);
    // Only names of the exact form PageNNNN.xml count, case included, and the result is the
    // highest such number: Page0002.xml gives 2, while Page12, Thumb0009.bmp and lowercase
    // page0005.xml add nothing.
    EXPECT_EQ(CountPagesInStreamNames({"Page0002.xml", "Page12", "Thumb0009.bmp", "page0005.xml"}), 2);
}

TEST_F(DocumentIo, InsertAndDeleteRenumberStreamsOfUnloadedPages) {
    TdtpDocument doc;
    doc.SetPageCount(3);
    for (int i = 0; i < 3; ++i) doc.Pages(i)->SetName("P" + std::to_string(i));
    std::string bytes = SaveBytes(doc);
    TdtpDocument back;
    LoadBytes(back, bytes);
    back.PageInsert(0);                 // pages 1..3 become 2..4 without being loaded
    EXPECT_FALSE(back.Pages(2)->IsLoaded());
    EXPECT_TRUE(back.Archive()->StreamExists("Page0004.xml"));
    back.PageDelete(1);                 // the old first page
    back.SetCurrentPageIndex(1);
    EXPECT_EQ(back.Pages(1)->Name(), "P1");
    back.SetCurrentPageIndex(2);
    EXPECT_EQ(back.Pages(2)->Name(), "P2");
    // Deleting shifts later streams down by one number, so the fourth stream is gone.
    EXPECT_FALSE(back.Archive()->StreamExists("Page0004.xml"));
    // Moving the last page to the front gives the order P2, inserted page, P1.
    back.PageMove(2, 0);
    back.SetCurrentPageIndex(1);
    EXPECT_EQ(back.Pages(0)->Name(), "P2");
    EXPECT_EQ(back.Pages(2)->Name(), "P1");
    TdtpDocument again;
    LoadBytes(again, SaveBytes(back));
    std::vector<std::string> names;
    for (int i = 0; i < 3; ++i) {
        again.SetCurrentPageIndex(i);
        names.push_back(again.Pages(i)->Name());
    }
    // After a save and reload, the inserted page, which was never named, comes back as "Page 2".
    EXPECT_EQ(names, (std::vector<std::string>{"P2", "Page 2", "P1"}));
}

TEST_F(DocumentIo, ErrorsLeaveAnEmptyDocument) {
    TdtpDocument doc;
    // A missing file fails before anything is cleared, unlike the bad archives below, which end
    // with zero pages.
    EXPECT_EQ(ErrorOf([&] { doc.LoadFromFile((dir / "missing.olt").string()); }),
              "Cannot find file \"" + (dir / "missing.olt").string() + "\"");
    EXPECT_EQ(doc.PageCount(), 1); // nothing happened

    // Each case loads into a document that already holds a shape. A failed load must leave no
    // pages, no streams, and neither the loading flag nor the working flag set. An empty expected
    // message only requires that some error was thrown.
    struct Case {
        std::string bytes, error;
    } cases[] = {
        {MakeArchive({{"Page0001.xml", "<Page/>"}}), "No index found in archive"},
        {MakeArchive({{"Index.xml", ""}}), "No index found in archive"},
        {"STOR", ""},
        {"not an archive at all", "File is not a storage file"},
        {MakeArchive({{"Index.xml", "<Document><unclosed>"}}), ""},
        {MakeArchive({{"Index.xml", kIndex}, {"Page0001.xml", "<Page><Shape>"}}), ""},
    };
    for (auto& c : cases) {
        TdtpDocument d;
        d.ShapeAdd(std::make_unique<TdtpShape>());
        std::string err = ErrorOf([&] { LoadBytes(d, c.bytes); });
        EXPECT_FALSE(err.empty());
        if (!c.error.empty()) {
            EXPECT_EQ(err, c.error);
        }
        EXPECT_EQ(d.PageCount(), 0);
        EXPECT_EQ(d.Archive()->StreamCount(), 0);
        EXPECT_FALSE(d.IsLoading());
        EXPECT_FALSE(d.IsWorking());
    }
}

TEST_F(DocumentIo, IndexValuesAreClampedAndDefaulted) {
    // Each value is out of range or unreadable: NaN, a negative, a huge size and a zero size, an
    // angle of 1e30, a filter number past the last one, and a zero page width.
    std::string index = "<Document><RenderDpm>NaN</RenderDpm><ScreenDpm>-5</ScreenDpm>"
                        "<ThumbnailWidth>999999999</ThumbnailWidth><ThumbnailHeight>0</ThumbnailHeight>"
                        "<StepAngle>1e30</StepAngle><StretchFilter>77</StretchFilter>"
                        "<DefaultPageWidth>0</DefaultPageWidth><HandleColor>$00FF00FF</HandleColor></Document>";
    TdtpDocument doc;
    LoadBytes(doc, MakeArchive({{"Index.xml", index}}));
    // NaN falls back to the default rather than being clamped.
    EXPECT_FLOAT_EQ(doc.RenderDpm(), kDefaultDpm);
    EXPECT_GT(doc.ScreenDpm(), 0);
    EXPECT_LE(doc.ThumbnailWidth(), 1024);
    EXPECT_GE(doc.ThumbnailHeight(), 1);
    EXPECT_LE(doc.StepAngle(), 360);
    EXPECT_LE(int(doc.Quality()), int(dtpsfMitchell));
    EXPECT_GE(doc.DefaultPageWidth(), 1);
    // Colours are read as $-prefixed hex, so $00FF00FF becomes 0x00FF00FF unchanged.
    EXPECT_EQ(doc.HandleColor(), 0x00FF00FF);
    EXPECT_FALSE(doc.ShowMargins()); // read default differs from the creation default
    EXPECT_EQ(doc.DefaultGridColor(), 0xFFFFC0);
    // An index with no page streams gives zero pages.
    EXPECT_EQ(doc.PageCount(), 0);
}

TEST_F(DocumentIo, IndexIsWrittenInOrderWithHooks) {
    TdtpDocument doc;
    // The save hook's element must come after all the built-in settings, as the order check below
    // requires of PaperSizeName.
    doc.OnSaveAdditionalInfo = [](TXmlNode n) { WriteString(n, "PaperSizeName", "A4"); };
    std::string seen;
    std::string bytes = SaveBytes(doc);
    TsdStorage st;
    TMemoryStream ms(bytes);
    st.LoadCopyFromStream(ms);
    TMemoryStream idx;
    st.StreamRead("Index.xml", idx);
    std::string x = idx.AsString();
    const char* order[] = {"<HandleColor>$00FFFFFF", "<StretchFilter>2", "<RenderDpm>11.811", "<ViewStyle>0",
                           "<DefaultGridColor>$00FFFFC0", "<ThumbnailWidth>80", "<GuideColor>$000000FF",
                           "<PageShadowColor>$FF000000", "<UseDocumentBoard>false", "<PaperSizeName>A4"};
    size_t at = 0;
    // Each element must start strictly after the previous one, so a missing or out-of-order
    // element fails.
    for (const char* e : order) {
        size_t p = x.find(e);
        ASSERT_NE(p, std::string::npos) << e;
        EXPECT_GT(p, at) << e;
        at = p;
    }
    TdtpDocument back;
    // The load hook receives the index node and reads back what the save hook wrote.
    back.OnLoadAdditionalInfo = [&](TXmlNode n) { seen = ReadString(n, "PaperSizeName"); };
    LoadBytes(back, bytes);
    EXPECT_EQ(seen, "A4");
}

TEST_F(DocumentIo, LocateFilenameAsksThroughTheHost) {
    TdtpDocument doc;
    std::string name = "/no/such/photo.jpg";
    EXPECT_FALSE(doc.LocateFilename(name)); // headless: nobody to ask
    // The handler rewrites the name in place; once a handler is set, LocateFilename reports
    // success.
    doc.OnLocateFilename = [](std::string& n) { n = "/found.jpg"; };
    EXPECT_TRUE(doc.LocateFilename(name));
    EXPECT_EQ(name, "/found.jpg");
}

TEST_F(DocumentIo, DefaultBackgroundImageTravelsInTheIndex) {
    TdtpDocument doc;
    std::string plain = SaveBytes(doc);
    EXPECT_EQ(plain.find("DefaultBgrImage"), std::string::npos); // no image, no element

    TBitmap32 bg(6, 4);
    bg.Clear(0xFF804020);
    // Setting the image marks both the document and the current page's thumbnail as modified.
    doc.DefaultBackgroundImage().SetBitmap(&bg);
    EXPECT_TRUE(doc.Modified());
    EXPECT_TRUE(doc.CurrentPage()->IsThumbnailModified());
    TdtpDocument back;
    LoadBytes(back, SaveBytes(doc));
    ASSERT_FALSE(back.DefaultBackgroundImage().IsEmpty());
    TBitmap32* got = back.DefaultBackgroundImage().Bitmap();
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->Width(), 6);
    EXPECT_EQ(got->Pixel(5, 3), 0xFF804020u);
    // Loading the image does not mark the document modified.
    EXPECT_FALSE(back.Modified());

    // The older inline form: a bitmap block with "SourceSize" inside the element.
    pugi::xml_document x;
    auto root = XmlNewDocument(x, "Document");
    WriteInlineBitmap(root, "DefaultBgrImage", bg);
    // A SourceSize child inside the element marks the inline form, which loading must still
    // accept.
    ASSERT_TRUE(root.child("DefaultBgrImage").child("SourceSize"));
    TdtpDocument old;
    LoadBytes(old, MakeArchive({{"Index.xml", XmlToString(x)}}));
    ASSERT_NE(old.DefaultBackgroundImage().Bitmap(), nullptr);
    EXPECT_EQ(old.DefaultBackgroundImage().Bitmap()->Pixel(0, 0), 0xFF804020u);
    // New() also clears the default background image.
    old.New();
    EXPECT_TRUE(old.DefaultBackgroundImage().IsEmpty());
}

// A file that names "Page5530.xml" opens with 5,530 empty pages; saving them
// writes the archive's directory once, not once per stream (which made such
// a save quadratic), and the saved document reads back whole.
TEST_F(DocumentIo, ThousandsOfPagesSaveWithOneDirectoryWrite) {
    TdtpDocument doc;
    LoadBytes(doc, MakeArchive({{"Index.xml", kIndex}, {"Page5530.xml", ""}}));
    ASSERT_EQ(doc.PageCount(), 5530);
    doc.SetStoreThumbnails(false);
    // DirectoryWrites counts how often the archive writes its directory; saving all 5530 pages
    // must add exactly one.
    const int64_t before = doc.Archive()->DirectoryWrites();
    TMemoryStream out;
    doc.SaveToStream(out);
    EXPECT_EQ(doc.Archive()->DirectoryWrites(), before + 1);
    TdtpDocument back;
    // The stream is rewound to the start before the same bytes are read back.
    out.SetPosition(0);
    back.LoadFromStream(out);
    EXPECT_EQ(back.PageCount(), 5530);
}
