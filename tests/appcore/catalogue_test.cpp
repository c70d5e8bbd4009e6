// The library catalogue: the thumbnail rule, tag matching, the records of
// folders and files (cascades, renames, cleaning, awkward names), the
// scanner's recognition of unchanged files, shared mode, a damaged database,
// the tabs' folders and the small text forms.
#include "core/catalogue.h"
#include "core/catalogue_scanner.h"
#include "core/catalogue_search.h"
#include "core/library_tabs.h"
#include "core/library_text.h"
#include "core/thumbnail.h"

#include "library_fixtures.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <filesystem>

using namespace orlenza;
using namespace orlenza::test;
namespace fs = std::filesystem;

namespace {

// Fixture: the catalogue database sits at the temporary folder's root, beside a "lib" folder that
// stands for the scanned image library.
class Catalogue : public TempDirTest {
protected:
    std::string Db() const { return Path("images.adb"); }
    // Lib() with no argument is the library root with its trailing slash, so prefixing it and
    // stripping it with substr give paths relative to the library.
    std::string Lib(const std::string& rel = "") const { return Path("lib/" + rel); }
    void MakeDir(const std::string& rel) { fs::create_directories(Lib(rel)); }
};

// ------------------------------------------------------------------ thumbnails

TEST_F(Catalogue, ThumbnailRule) {
    // Creates the library root itself, since the image writers below do not make folders.
    MakeDir("");
    WriteJpeg(Lib("small.jpg"), 200, 150, true, 70);
    WriteJpeg(Lib("large.jpg"), 1600, 1100, true, 95);
    WritePng(Lib("alpha.png"), 700, 500, true, true);
    // These size checks pin each file to its side of the thumbnail rule, so a change in the
    // encoders fails here rather than in the checks below.
    ASSERT_LT(FileSize(Lib("small.jpg")), kThumbMinFileBytes);
    ASSERT_GT(FileSize(Lib("large.jpg")), 2'000'000);
    ASSERT_GT(FileSize(Lib("alpha.png")), kThumbMinFileBytes);

    // A small file: no stored thumbnail; the view still gets a picture.
    TCatalogueEntry small = ComputeCatalogueEntry(Lib("small.jpg"), FileSize(Lib("small.jpg")), 100);
    EXPECT_TRUE(small.Thumb.empty());
    // The display size keeps the aspect: 200x150 scaled to the requested width of 100 gives a
    // height of 150*100/200 = 75.
    EXPECT_EQ(small.Display.Width(), 100);
    EXPECT_EQ(small.Display.Height(), 75);

    // A large JPEG without preview: a JPEG 60 pixels wide, aspect kept.
    TCatalogueEntry large = ComputeCatalogueEntry(Lib("large.jpg"), FileSize(Lib("large.jpg")), 0);
    // Above the size limit and without an embedded preview, a thumbnail is stored.
    ASSERT_FALSE(large.Thumb.empty());
    EXPECT_FALSE(large.HasPreview);
    TImageInfo li = ProbeImage(large.Thumb);
    EXPECT_EQ(li.Format, ifJpeg);
    EXPECT_EQ(li.Width, 60);
    // 1600x1100 scaled to the stored width of 60 gives 1100*60/1600 = 41.25, so the height is
    // truncated or rounded to 41.
    EXPECT_EQ(li.Height, 41);

    // Alpha: a PNG that keeps it.
    TCatalogueEntry alpha = ComputeCatalogueEntry(Lib("alpha.png"), FileSize(Lib("alpha.png")), 0);
    TImageInfo ai = ProbeImage(alpha.Thumb);
    EXPECT_EQ(ai.Format, ifPng);
    EXPECT_EQ(ai.Width, 60);
    TBitmap32 back = DecodeStoredThumb(alpha.Thumb);
    ASSERT_EQ(back.Width(), 60);
    // Pixel 5 of row 10 lies in a translucent part of the PNG and pixel 55 in an opaque part, so
    // the stored thumbnail kept per-pixel alpha.
    EXPECT_EQ(AlphaComponent(back.ScanLine(10)[5]), 100);
    EXPECT_EQ(AlphaComponent(back.ScanLine(10)[55]), 255);

    // A broken file is catalogued without a thumbnail, and says why.
    WriteFile(Lib("broken.jpg"), std::string(200000, 'x'));
    // Fake bytes of a real size: decoding fails, yet an entry is still returned rather than an
    // exception.
    TCatalogueEntry broken = ComputeCatalogueEntry(Lib("broken.jpg"), 200000, 80);
    EXPECT_TRUE(broken.Thumb.empty());
    EXPECT_TRUE(broken.Display.Empty());
    EXPECT_FALSE(broken.Error.empty());
}

TEST_F(Catalogue, EmbeddedPreviewMeansNoStoredThumbAndShowsThePreview) {
    MakeDir("");
    WriteJpeg(Lib("photo.jpg"), 1400, 1000, true, 95);
    // A preview of another colour than the photo, so we can tell which is shown.
    TBitmap32 red(160, 120);
    red.Clear(Color32(250, 0, 0));
    WriteFile(Path("thumb.jpg"), EncodeJpeg(red, 90, false));
    // exiftool embeds the red JPEG as the EXIF preview and sets orientation 6 numerically with
    // "#=".
    auto [rc, out] = Shell("exiftool -q -overwrite_original '-ThumbnailImage<=" + Path("thumb.jpg") +
                           "' -Orientation#=6 " + Q(Lib("photo.jpg")));
    ASSERT_EQ(rc, 0) << out;

    TCatalogueEntry e = ComputeCatalogueEntry(Lib("photo.jpg"), FileSize(Lib("photo.jpg")), 0);
    EXPECT_TRUE(e.HasPreview);
    EXPECT_TRUE(e.Thumb.empty());
    TBitmap32 shown = LoadFileThumbnail(Lib("photo.jpg"), 80);
    // Turned upright as the photo says (orientation 6: a quarter turn).
    ASSERT_EQ(shown.Width(), 60);
    // The 160x120 preview, turned a quarter, is 120x160; fitted into 80 it becomes 60x80.
    ASSERT_EQ(shown.Height(), 80);
    TColor32 c = shown.ScanLine(40)[30];
    // A strongly red pixel from the middle proves the embedded preview is shown, not the photo.
    EXPECT_GT(RedComponent(c), 200);
    EXPECT_LT(GreenComponent(c), 60);
}

// ------------------------------------------------------------------ tags

TEST(TagMatcher, SplitsAndMatchesEveryTagWithoutCase) {
    // Each case gives a tag expression, a file's keywords joined by ";", the file name and the
    // expected result.
    struct Case {
        const char* tags;
        const char* keywords;
        const char* name;
        bool match;
    } cases[] = {
        {"beach+sunset", "Beach;Sunset", "x.jpg", true},
        {"beach+sunset", "beach", "x.jpg", false},
        {"beach+sunset", "beach", "SUNSET-01.jpg", true}, // the name counts too
        {"beach, sunset; sea", "beach;sunset;seaside", "x.jpg", true},
        {"  beach   sea ", "beach", "x.jpg", false},
        {"*", "", "x.jpg", true},
        {"*+nothing", "", "x.jpg", true}, // "*" first matches all
        {"nothing+*", "", "x.jpg", false},
        {"", "", "x.jpg", true},
        {"ŻÓŁW", "żółw;morze", "x.jpg", true}, // case folding beyond ASCII
        {"100%", "", "it's 100%.jpg", true},
    };
    // A fresh matcher per case, so no state carries over between cases.
    for (const Case& c : cases)
        EXPECT_EQ(TTagMatcher(c.tags).Matches(c.keywords, c.name), c.match) << c.tags << " / " << c.keywords;
}

// ------------------------------------------------------------------ records

TEST_F(Catalogue, FolderDeletionCascadesAndSiblingsStay) {
    TCatalogue cat;
    cat.Open(Db(), false);
    // "/x/a_c/" and "/x/ab/" share a prefix with "/x/a/", which would catch a prefix or
    // LIKE-wildcard delete that removes too much.
    const std::string a = "/x/a/", ab = "/x/a/b/", abc = "/x/a_c/", sib = "/x/ab/";
    for (const std::string& f : {a, ab, abc, sib}) {
        int64_t id = cat.EnsureFolder(f);
        cat.PutFile(id, f + "1.jpg", {1, 1}, "k", {});
        cat.PutFile(id, f + "2.jpg", {1, 1}, "k", {});
    }
    // EnsureFolder on an existing path without the slash returns the existing id, so paths are
    // normalised to end in "/".
    EXPECT_EQ(cat.EnsureFolder("/x/a"), *cat.FindFolder(a)); // with or without the slash
    // Removes the folder, every folder beneath it and their files.
    cat.DeleteTree("/x/a");
    EXPECT_FALSE(cat.FindFolder(a));
    EXPECT_FALSE(cat.FindFolder(ab));
    EXPECT_FALSE(cat.FindFile(ab + "1.jpg"));
    // "_" and a name that only begins the same are other folders.
    EXPECT_TRUE(cat.FindFolder(abc));
    EXPECT_TRUE(cat.FindFolder(sib));
    // Eight files were stored, two per folder; deleting "/x/a/" and "/x/a/b/" leaves the four in
    // the two siblings.
    EXPECT_EQ(cat.FileCount(), 4);
}

TEST_F(Catalogue, RenamesKeepRecordsAndAwkwardNamesAreData) {
    TCatalogue cat;
    cat.Open(Db(), false);
    // Quotes, percent signs, semicolons and SQL text in paths must be stored and matched
    // literally.
    const std::string odd = "/lib/it's 100% \"odd\"; DROP TABLE Pliki;--/";
    int64_t id = cat.EnsureFolder(odd);
    cat.PutFile(id, odd + "a'b%.jpg", {10, 20}, "sea", {1, 2, 3});
    int64_t sub = cat.EnsureFolder(odd + "sub/");
    cat.PutFile(sub, odd + "sub/c.jpg", {1, 2}, "", {});

    // A rename keeps the record's stamp and stored thumbnail, so no rescan is needed.
    cat.RenameFile(odd + "a'b%.jpg", odd + "renamed.jpg");
    auto r = cat.FindFile(odd + "renamed.jpg");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Stamp, (TFileStamp{10, 20}));
    EXPECT_EQ(r->Thumb, (TBytes{1, 2, 3}));
    EXPECT_FALSE(cat.FindFile(odd + "a'b%.jpg"));

    // RenameTree moves the folder and every folder beneath it, rewriting the paths of their files.
    cat.RenameTree(odd, "/lib/new/");
    EXPECT_FALSE(cat.FindFolder(odd));
    ASSERT_TRUE(cat.FindFolder("/lib/new/sub/"));
    EXPECT_EQ(*cat.FindFolder("/lib/new/"), id); // the same record, renamed
    auto moved = cat.FindFile("/lib/new/renamed.jpg");
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->Keywords, "sea");
    EXPECT_TRUE(cat.FindFile("/lib/new/sub/c.jpg"));
    // The folder's own files, not those of "sub", so the count is 1.
    EXPECT_EQ(cat.FilesOf(id, false).size(), 1u);
}

TEST_F(Catalogue, OpeningCleansVanishedFoldersAndOrphanFiles) {
    // Both folders exist on disk while they are recorded; only "gone" is removed before reopening.
    MakeDir("keep");
    MakeDir("gone");
    {
        TCatalogue cat;
        cat.Open(Db(), false);
        for (const char* f : {"keep/", "gone/"}) {
            int64_t id = cat.EnsureFolder(Lib(f));
            cat.PutFile(id, Lib(f) + "x.jpg", {1, 1}, "", {});
        }
        cat.PutFile(999, Lib("keep/orphan.jpg"), {1, 1}, "", {}); // no folder record 999
    }
    fs::remove_all(Lib("gone"));
    TCatalogue cat;
    // Opening drops records of folders missing on disk, their files, and files whose folder id has
    // no record.
    cat.Open(Db(), false);
    EXPECT_TRUE(cat.FindFolder(Lib("keep")));
    EXPECT_FALSE(cat.FindFolder(Lib("gone")));
    EXPECT_FALSE(cat.FindFile(Lib("gone/x.jpg")));
    EXPECT_FALSE(cat.FindFile(Lib("keep/orphan.jpg")));
    EXPECT_TRUE(cat.FindFile(Lib("keep/x.jpg")));
    // The rebuild's file cleaning also drops records of files that are gone.
    EXPECT_EQ(cat.CleanFiles(), 1);
    EXPECT_EQ(cat.FileCount(), 0);
}

TEST_F(Catalogue, DamagedDatabaseIsMovedAsideAndMadeAnew) {
    // A file of one repeated byte, not a database, so opening must fail to read it.
    WriteFile(Db(), std::string(8192, '\x5a'));
    TCatalogue cat;
    cat.Open(Db(), false);
    EXPECT_TRUE(cat.Recreated());
    // The damaged file is kept under the ".broken" suffix, and the new database takes its name.
    EXPECT_TRUE(fs::exists(Db() + ".broken"));
    EXPECT_GT(cat.EnsureFolder("/a/"), 0);
    // Repair must keep the rows of the new database.
    cat.Repair();
    EXPECT_TRUE(cat.FindFolder("/a/"));
}

// ------------------------------------------------------------------ scanner

TEST_F(Catalogue, ScannerRecognisesUnchangedFilesAndFollowsChanges) {
    MakeDir("sub/deeper");
    WriteJpeg(Lib("a.jpg"), 64, 48, false);
    WriteJpeg(Lib("b.jpg"), 64, 48, false);
    WriteJpeg(Lib("sub/deeper/c.jpg"), 64, 48, false);
    // A non-image file is neither counted nor catalogued.
    WriteFile(Lib("notes.txt"), std::string("not an image"));
    TCatalogue cat;
    cat.Open(Db(), false);
    TCatalogueScanner scanner(cat);
    TScanStats first = scanner.CheckTree(Lib());
    EXPECT_EQ(first.Files, 3);
    EXPECT_EQ(first.Updated, 3);
    // Only folders holding images get records: the root and "sub/deeper".
    EXPECT_EQ(cat.FolderCount(), 2); // "sub" holds no image itself

    // A second pass over unchanged files updates nothing, which the stamp of size and time
    // decides.
    EXPECT_EQ(scanner.CheckTree(Lib()).Updated, 0);

    // Same size, a modification time that differs only in nanoseconds.
    SetModifyTime(Lib("a.jpg"), 1700000000, 1);
    // Same seconds, a new nanosecond: the stamp keeps sub-second precision, so the file counts as
    // changed.
    EXPECT_EQ(scanner.CheckFolder(Lib()).Updated, 1);
    SetModifyTime(Lib("a.jpg"), 1700000000, 2);
    EXPECT_EQ(scanner.CheckFolder(Lib()).Updated, 1);
    // After the update the new stamp is stored, so the next pass finds nothing.
    EXPECT_EQ(scanner.CheckFolder(Lib()).Updated, 0);

    fs::remove(Lib("b.jpg"));
    TScanStats after = scanner.CheckFolder(Lib());
    EXPECT_EQ(after.Removed, 1);
    EXPECT_FALSE(cat.FindFile(Lib("b.jpg")));

    fs::remove_all(Lib("sub"));
    // Checking a folder that no longer exists removes its record.
    scanner.CheckFolder(Lib("sub/deeper"));
    EXPECT_FALSE(cat.FindFolder(Lib("sub/deeper")));
}

TEST_F(Catalogue, SearchFindsByKeywordsAndNamesBelowAFolder) {
    MakeDir("x/y");
    WriteJpeg(Lib("beach-day.jpg"), 32, 32, false);
    WriteJpeg(Lib("x/sunset.jpg"), 32, 32, false);
    WriteJpeg(Lib("x/y/beach sunset.jpg"), 32, 32, false);
    TCatalogue cat;
    cat.Open(Db(), false);
    TCatalogueScanner scanner(cat);
    // Returns result paths relative to the library root; with all set, the search descends into
    // subfolders.
    auto names = [&](const std::string& tags, bool all) {
        std::vector<std::string> n;
        for (auto& r : SearchCatalogue(scanner, Lib(), TTagMatcher(tags), all)) n.push_back(r.Path.substr(Lib().size()));
        return n;
    };
    // Without subfolders only the root file matches, through its name.
    EXPECT_EQ(names("beach", false), std::vector<std::string>{"beach-day.jpg"});
    EXPECT_EQ(names("beach", true), (std::vector<std::string>{"beach-day.jpg", "x/y/beach sunset.jpg"}));
    // Both tags must match; the name "beach sunset" gives both.
    EXPECT_EQ(names("beach+sunset", true), std::vector<std::string>{"x/y/beach sunset.jpg"});
    EXPECT_EQ(names("*", true).size(), 3u);
    EXPECT_EQ(cat.FileCount(), 3); // the search brought the catalogue up to date
}

TEST_F(Catalogue, SharedModeFillsButLeavesTheDatabaseUnchanged) {
    MakeDir("");
    // A large JPEG, so its record holds a stored thumbnail and the database file is not trivial.
    WriteJpeg(Lib("a.jpg"), 1400, 1000, true, 95);
    {
        TCatalogue cat;
        cat.Open(Db(), false);
        TCatalogueScanner(cat).CheckFolder(Lib());
    }
    // The exact database bytes, compared after all the shared-mode calls.
    const std::string before = ReadFile(Db());
    ASSERT_FALSE(before.empty());
    WriteJpeg(Lib("b.jpg"), 64, 48, false);
    fs::remove(Lib("a.jpg"));
    fs::create_directories(Lib("new"));
    WriteJpeg(Lib("new/c.jpg"), 64, 48, false);

    TCatalogue shared;
    shared.Open(Db(), true);
    EXPECT_TRUE(shared.ReadOnly());
    TCatalogueScanner scanner(shared);
    std::vector<TFileRecord> now;
    // The view list reflects the disk (only b.jpg is left in the root) though the catalogue is not
    // written.
    scanner.CheckFolder(Lib(), &now);
    ASSERT_EQ(now.size(), 1u); // the view is still filled
    EXPECT_EQ(now[0].Path, Lib("b.jpg"));
    scanner.CheckTree(Lib());
    // Every deleting or cleaning call must do nothing in shared mode.
    shared.DeleteTree(Lib());
    shared.CleanFolders();
    shared.CleanFiles();
    shared.Repair();
    EXPECT_TRUE(shared.FindFile(Lib("a.jpg"))); // nothing was deleted
    shared.Close();
    // Close must not write either; the file is byte for byte the same.
    EXPECT_EQ(ReadFile(Db()), before);

    // A missing database in shared mode: an empty catalogue, no file made.
    TCatalogue none;
    // Shared mode never creates a database file; the catalogue is simply empty.
    none.Open(Path("none.adb"), true);
    EXPECT_EQ(none.FileCount(), 0);
    EXPECT_FALSE(fs::exists(Path("none.adb")));
}

// ------------------------------------------------------------------ tabs

TEST_F(Catalogue, TabsFallBackToTheirDefaultsAndKeepRecentRoots) {
    fs::create_directories(Path("prog/frames"));
    fs::create_directories(Path("prog/textfx"));
    fs::create_directories(Path("mine/sub"));
    TAppFolders folders;
    folders.ProgramDir = QString::fromStdString(Path("prog/"));
    folders.DataDir = QString::fromStdString(Path("settings/data/"));
    TAppSettings s;
    // Saved root and folder that do not exist make the tab fall back to its default under the
    // program folder.
    s.srframe = Path("no/such/folder");
    s.spframe = Path("no/such/folder/either");
    TTabFolders f = ResolveTabFolders(ltFrames, s, folders);
    EXPECT_EQ(f.Root.toStdString(), Path("prog/frames/"));
    // With the saved folder unusable, the current folder is the root itself.
    EXPECT_EQ(f.Folder, f.Root);

    s.srframe = Path("mine");
    s.spframe = Path("mine/sub");
    f = ResolveTabFolders(ltFrames, s, folders);
    EXPECT_EQ(f.Root.toStdString(), Path("mine/"));
    EXPECT_EQ(f.Folder.toStdString(), Path("mine/sub/"));
    // Each tab reads its own settings; the text effects tab keeps its default though the frames
    // settings changed.
    EXPECT_EQ(ResolveTabFolders(ltTextFx, s, folders).Root.toStdString(), Path("prog/textfx/"));

    // Recent roots: a missing list holds the current root; vanished folders go.
    const QString cur = QString::fromStdString(Path("prog/frames/"));
    // With no saved list, the recent roots hold just the current root.
    EXPECT_EQ(ReadRecentRoots(ltFrames, folders, cur), QStringList{cur});
    QStringList l = AddRecentRoot(ltFrames, folders, cur, QString::fromStdString(Path("mine")));
    // A new root goes first, with a trailing slash added.
    EXPECT_EQ(l, (QStringList{QString::fromStdString(Path("mine/")), cur}));
    fs::remove_all(Path("mine"));
    // Adding the current root drops "mine", which no longer exists.
    l = AddRecentRoot(ltFrames, folders, cur, cur);
    EXPECT_EQ(l, QStringList{cur});
    // A list is read from disk this time; the vanished root is not in it.
    EXPECT_EQ(ReadRecentRoots(ltFrames, folders, QString()), QStringList{cur});
}

// ------------------------------------------------------------------ text forms

TEST(LibraryText, WindowsKeywordsAndFolderLists) {
    struct Case {
        std::string bytes;
        std::string text;
    } cases[] = {
        {std::string("a\0;\0b\0\0\0", 8), "a;b"},
        {std::string("a\0b", 3), "a"},                          // odd trailing byte
        {std::string("\x3d\xd8\x00\xde\0\0", 6), "\xF0\x9F\x98\x80"}, // a surrogate pair
        {std::string("\x3d\xd8x\0", 4), "\xEF\xBF\xBDx"},        // a lone surrogate
        {std::string("\0\0a\0", 4), ""},                         // stops at NUL
    };
    for (const Case& c : cases)
        EXPECT_EQ(Utf16LeToUtf8(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size()), c.text);
    // Round trip through UTF-16 with a two-byte letter and a four-byte emoji.
    std::vector<uint8_t> u = Utf8ToUtf16Le("zaż\xF0\x9F\x98\x80");
    EXPECT_EQ(Utf16LeToUtf8(u.data(), u.size()), "zaż\xF0\x9F\x98\x80");
    // Items are trimmed, and empty ones are skipped.
    EXPECT_EQ(SplitKeywordList(" a ;;b; "), (std::vector<std::string>{"a", "b"}));

    std::string list;
    // Odd lines end in "\r\n", even ones in "\n\n", so the parser must strip "\r" and skip blank
    // lines.
    for (int i = 0; i < 30; ++i) list += "/f" + std::to_string(i) + (i % 2 ? "\r\n" : "\n\n");
    std::vector<std::string> roots = ParseFolderList(list);
    // Thirty entries are cut to the kMaxRecentRoots limit, keeping the first ones.
    ASSERT_EQ(roots.size(), kMaxRecentRoots);
    // roots[1] is "/f1", so the blank lines between entries add no empty roots.
    EXPECT_EQ(roots[1], "/f1");
    // A 5000-character line is dropped, while the following valid root is still read.
    EXPECT_EQ(ParseFolderList(std::string(5000, 'a') + "\n/ok\n"), std::vector<std::string>{"/ok"});
}

} // namespace
