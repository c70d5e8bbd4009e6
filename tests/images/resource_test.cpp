#include "images/resource.h"

#include "base/error.h"
#include "base/storage.h"
#include "images/image_codecs.h"
#include "images/inline_bitmap.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

using namespace orlenza;
namespace fs = std::filesystem;

namespace {

// The document side of a resource: an in-memory archive and a locate hook.
class TFakeDocument : public TdtpResourceContext {
public:
    TsdStorage Storage;
    bool HasArchive = true;
    std::string Replacement;
    int Changes = 0;
    TsdStorage* Archive() override { return HasArchive ? &Storage : nullptr; }
    bool LocateFilename(std::string& AName) override {
        if (Replacement.empty()) return false;
        AName = Replacement;
        return true;
    }
    void ResourceChanged(TdtpResource&) override { ++Changes; }
};

class TempDir {
public:
    TempDir() {
        path = fs::temp_directory_path() / ("orlenza_res_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
        fs::create_directories(path);
    }
    ~TempDir() { fs::remove_all(path); }
    std::string File(const std::string& name, const TBytes& data) const {
        fs::create_directories((path / name).parent_path());
        std::ofstream f(path / name, std::ios::binary);
        f.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
        return (path / name).string();
    }
    fs::path path;
    static inline int counter = 0;
};

TBitmap32 Pic(int w, int h, uint8_t seed = 1) {
    TBitmap32 b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) b.SetPixel(x, y, Color32(uint8_t(x * 7 + seed), uint8_t(y * 5), seed, 255));
    return b;
}

std::string ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const EdtpError& e) {
        return e.what();
    }
    return "(no error)";
}

} // namespace

TEST(MapStream, PagesGrowAndShrink) {
    TMapStream s;
    EXPECT_EQ(s.PageSize(), 65536);
    s.Seek(65536, soBeginning);
    EXPECT_EQ(s.Size(), 0); // a seek never grows the stream
    uint8_t one = 7;
    s.Write(&one, 1);
    EXPECT_EQ(s.Size(), 65537);
    EXPECT_EQ(s.PageCount(), 2);
    s.SetSize(10);
    EXPECT_EQ(s.PageCount(), 1);
    EXPECT_EQ(s.Position(), 10);
    // Bytes exposed again by growing read as zero, not as old data.
    TMapStream t(16);
    std::string text = "abcdefghijklmnopqrstuvwxyz";
    t.Write(text.data(), int64_t(text.size()));
    t.SetSize(3);
    t.SetSize(20);
    t.SetPosition(0);
    char buf[20];
    EXPECT_EQ(t.Read(buf, 20), 20);
    EXPECT_EQ(std::string(buf, 3), "abc");
    for (int i = 3; i < 20; ++i) EXPECT_EQ(buf[i], 0) << i;
    EXPECT_EQ(ErrorOf([] { TMapStream z(0); }), "Memory map page size is zero");
    // Reads clip at the end and cross page borders.
    t.SetPosition(14);
    EXPECT_EQ(t.Read(buf, 100), 6);
}

TEST(Resource, BitmapInMemoryIsHckAndEmbedsAsHck) {
    TdtpBitmapResource r;
    TBitmap32 p = Pic(6, 4);
    r.SetBitmap(&p);
    EXPECT_EQ(r.FileName(), ".hck");
    EXPECT_EQ(r.Extension(), ".hck");
    pugi::xml_document doc;
    TXmlNode n = doc.append_child("Image");
    r.SaveToXml(n);
    std::vector<std::string> names;
    for (auto c : n.children()) names.push_back(c.name());
    EXPECT_EQ(names, (std::vector<std::string>{"ClassName", "Data", "ArchiveName", "FileName", "Storage",
                                                "RelativeFileName", "BitmapWidth", "BitmapHeight", "BitmapDpi"}));
    EXPECT_EQ(ReadString(n, "ClassName"), "TdtpBitmapResource");
    EXPECT_EQ(ReadString(n, "Storage"), "Embedded");
    TBytes data = XmlBase64Decode(ReadString(n.child("Data"), "Buffer"));
    EXPECT_EQ(ReadInt(n.child("Data"), "Size", 0), int64_t(data.size()));
    EXPECT_EQ(SniffImageFormat(data), ifHck);
    // Read back into a new resource: the same pixels.
    TdtpBitmapResource q;
    q.LoadFromXML(n);
    EXPECT_EQ(q.GetMemoryState(), msStream);
    ASSERT_NE(q.Bitmap(), nullptr);
    EXPECT_EQ(q.Bitmap()->Pixel(5, 3), p.Pixel(5, 3));
}

TEST(Resource, XmlStorageNamesAndDataChecks) {
    struct Case {
        const char* storage;
        TdtpResourceStorage want;
    } cases[] = {{"Embedded", rsEmbedded}, {"External", rsExternal}, {"Archive", rsArchive},
                 {"None", rsNone},         {"archive", rsEmbedded}, {"Linked", rsEmbedded}, {"", rsEmbedded}};
    for (auto& c : cases) {
        pugi::xml_document doc;
        TXmlNode n = doc.append_child("R");
        WriteString(n, "Storage", c.storage);
        TdtpBitmapResource r;
        r.LoadFromXML(n);
        EXPECT_EQ(r.Storage(), c.want) << c.storage;
    }
    auto withData = [](const char* size, const char* filter, const char* buffer) {
        pugi::xml_document doc;
        TXmlNode n = doc.append_child("R");
        TXmlNode d = n.append_child("Data");
        WriteString(d, "Size", size);
        WriteString(d, "Filter", filter);
        WriteString(d, "Buffer", buffer);
        TdtpBitmapResource r;
        r.LoadFromXML(n);
        return r.Stream().ToBytes();
    };
    EXPECT_EQ(withData("3", "Base64", "Zm9vYmFy"), (TBytes{'f', 'o', 'o'}));
    EXPECT_EQ(withData("2", "", "Zm9v"), (TBytes{'f', 'o'}));
    EXPECT_EQ(withData("2", "BinHex", "4142"), (TBytes{'A', 'B'}));
    EXPECT_EQ(ErrorOf([&] { withData("3", "Zip", "Zm9v"); }), "Unsupported binary encoding");
    EXPECT_EQ(ErrorOf([&] { withData("300", "Base64", "Zm9v"); }), "Resource data size does not match its buffer");
    EXPECT_EQ(ErrorOf([&] { withData("-3", "Base64", "Zm9v"); }), "Resource data size does not match its buffer");
}

// Storage x state x operation: each row prepares a resource in a storage kind
// and memory state, applies an operation and checks the resulting state and
// where the data is.
TEST(Resource, StateTable) {
    TempDir dir;
    TBitmap32 pic = Pic(20, 10);
    const std::string png = dir.File("pic.png", EncodePng(pic, 6, false, false));

    enum Op { opDrop, opObjectRef, opSaveXml, opTrimDrop, opClear };
    struct Case {
        TdtpResourceStorage storage;
        TdtpMemoryState start;
        Op op;
        TdtpMemoryState end;
        bool empty;
    } cases[] = {
        {rsEmbedded, msObject, opDrop, msStream, false},
        {rsEmbedded, msStream, opDrop, msStream, false},
        {rsEmbedded, msStream, opObjectRef, msObject, false},
        {rsNone, msObject, opDrop, msStream, false},
        {rsArchive, msObject, opDrop, msNone, false},
        {rsArchive, msStream, opDrop, msNone, false},
        {rsArchive, msNone, opObjectRef, msObject, false},
        {rsArchive, msObject, opSaveXml, msObject, false},
        {rsExternal, msObject, opDrop, msNone, false},
        {rsExternal, msNone, opObjectRef, msObject, false},
        {rsExternal, msStream, opDrop, msNone, false},
        {rsEmbedded, msObject, opClear, msNone, true},
        {rsArchive, msStream, opClear, msNone, true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(std::string(ResourceStorageName(c.storage)) + " op " + std::to_string(c.op) + " from " +
                     std::to_string(c.start));
        TFakeDocument doc;
        TdtpBitmapResource r;
        r.SetDocument(&doc);
        // The storage is set before loading: an archive resource writes the
        // file's stream to the archive at once, an external one keeps the file as its copy.
        r.SetStorage(c.storage);
        r.LoadFromFile(png, 0, 0, 0);
        if (c.storage == rsArchive) {
            ASSERT_FALSE(r.ArchiveName().empty());
            ASSERT_TRUE(doc.Storage.StreamExists(r.ArchiveName()));
        }
        r.SetMemoryState(c.start);
        if (c.storage == rsExternal && c.start == msObject) {
            ASSERT_EQ(r.GetMemoryState(), msObject);
        }
        switch (c.op) {
        case opDrop: r.Drop(); break;
        case opObjectRef: ASSERT_NE(r.ObjectRef(), nullptr); break;
        case opSaveXml: {
            pugi::xml_document x;
            r.SaveToXml(x.append_child("R"));
            EXPECT_EQ(ReadString(x.first_child(), "Storage"), ResourceStorageName(c.storage));
            EXPECT_FALSE(x.first_child().child("Data"));
            break;
        }
        case opTrimDrop: break;
        case opClear: r.Clear(); break;
        }
        EXPECT_EQ(r.GetMemoryState(), c.end);
        EXPECT_EQ(r.IsEmpty(), c.empty);
        if (!c.empty) {
            // Whatever was dropped comes back with the right pixels.
            TBitmap32* b = r.Bitmap();
            ASSERT_NE(b, nullptr);
            EXPECT_EQ(b->Width(), 20);
            EXPECT_EQ(b->Pixel(7, 3), pic.Pixel(7, 3));
        }
    }
}

TEST(Resource, DropKeepsWhatCannotBeRebuilt) {
    // Drop on an embedded resource frees the bitmap but keeps the stream.
    TdtpBitmapResource r;
    TBitmap32 p = Pic(5, 5);
    r.SetBitmap(&p);
    r.Drop();
    EXPECT_EQ(r.GetMemoryState(), msStream);
    EXPECT_FALSE(r.IsEmpty());
    // A resource in use is never dropped.
    r.Bitmap();
    r.BeginAccess();
    r.Drop();
    EXPECT_EQ(r.GetMemoryState(), msObject);
    r.EndAccess();
    EXPECT_EQ(ErrorOf([&] { r.EndAccess(); }), "Access count mismatch");
}

TEST(Resource, ArchiveNamesAndStorageSwitch) {
    TFakeDocument doc;
    // From embedded to archive with a full path file name: ArchiveName becomes that path.
    TdtpBitmapResource a;
    a.SetDocument(&doc);
    TBitmap32 p = Pic(4, 4);
    a.LoadFromBitmap(&p, ".hck");
    a.SetFileName("/photos/holiday.hck");
    a.SetStorage(rsArchive);
    EXPECT_EQ(a.ArchiveName(), "/photos/holiday.hck");
    EXPECT_TRUE(doc.Storage.StreamExists("/photos/holiday.hck"));
    // With FileName ".hck" the name stays empty until the first write creates a TMP name.
    TdtpBitmapResource b;
    b.SetDocument(&doc);
    b.SetBitmap(&p);
    b.SetStorage(rsArchive);
    EXPECT_EQ(b.ArchiveName().rfind("TMP", 0), 0u) << b.ArchiveName();
    EXPECT_EQ(b.ArchiveName().size(), 3u + 7u + 4u);
    std::vector<std::string> names;
    a.AddArchiveResourceNames(names);
    b.AddArchiveResourceNames(names);
    EXPECT_EQ(names.size(), 2u);
    // A missing archive stream leaves the resource empty without an error.
    pugi::xml_document x;
    TXmlNode n = x.append_child("R");
    WriteString(n, "Storage", "Archive");
    WriteString(n, "ArchiveName", "TMP0000000.hck");
    TdtpBitmapResource c;
    c.SetDocument(&doc);
    c.LoadFromXML(n);
    EXPECT_EQ(c.Bitmap(), nullptr);
    EXPECT_EQ(c.ArchiveName(), "");
}

TEST(Resource, AssignGivesCopiesTheirOwnData) {
    TFakeDocument d1, d2;
    TBitmap32 p = Pic(8, 8, 9);
    TdtpBitmapResource src;
    src.SetDocument(&d1);
    src.SetBitmap(&p);
    src.SetStorage(rsArchive);
    // Same document: the copy gets an archive stream of its own.
    TdtpBitmapResource same;
    same.SetDocument(&d1);
    same.Assign(src);
    same.Drop(); // writes its own stream first, then frees
    EXPECT_NE(same.ArchiveName(), "");
    EXPECT_NE(same.ArchiveName(), src.ArchiveName());
    ASSERT_NE(same.Bitmap(), nullptr);
    EXPECT_EQ(same.Bitmap()->Pixel(3, 3), p.Pixel(3, 3));
    // Other document: the stream is copied over.
    TdtpBitmapResource other;
    other.SetDocument(&d2);
    other.Assign(src);
    other.Drop();
    ASSERT_NE(other.Bitmap(), nullptr);
    EXPECT_EQ(other.Bitmap()->Pixel(3, 3), p.Pixel(3, 3));
    EXPECT_TRUE(d2.Storage.StreamExists(other.ArchiveName()));
}

TEST(Resource, ExternalFilesLookupAndSafety) {
    TempDir prog;
    setenv("ORLENZA_PROGRAM_DIR", prog.path.c_str(), 1);
    TBitmap32 p = Pic(6, 6, 3);
    prog.File("frames/gold.png", EncodePng(p, 6, false, false));
    struct Case {
        const char* fileName;
        const char* relative;
        bool found;
    } cases[] = {
        {"C:\\Program Files\\ZENTRIVO\\Orlenza\\frames\\gold.png", "", true},
        {"c:\\program files (x86)\\zentrivo\\orlenza\\frames\\gold.png", "", true},
        {"D:\\elsewhere\\gold.png", "frames\\gold.png", true},
        {"D:\\elsewhere\\gold.png", "", false},
        {"C:\\Program Files\\OTHER\\frames\\gold.png", "", false},
    };
    for (auto& c : cases) {
        pugi::xml_document x;
        TXmlNode n = x.append_child("R");
        WriteString(n, "Storage", "External");
        WriteString(n, "FileName", c.fileName);
        WriteString(n, "RelativeFileName", c.relative);
        TdtpBitmapResource r;
        r.LoadFromXML(n);
        EXPECT_EQ(r.Bitmap() != nullptr, c.found) << c.fileName;
        if (c.found) {
            EXPECT_EQ(r.Bitmap()->Pixel(2, 2), p.Pixel(2, 2));
        }
    }
    // The document's locate hook can supply a replacement.
    TFakeDocument doc;
    doc.Replacement = (prog.path / "frames/gold.png").string();
    TdtpBitmapResource located;
    located.SetDocument(&doc);
    pugi::xml_document x;
    TXmlNode n = x.append_child("R");
    WriteString(n, "Storage", "External");
    WriteString(n, "FileName", "/nowhere/gold.png");
    located.LoadFromXML(n);
    ASSERT_NE(located.Bitmap(), nullptr);
    EXPECT_EQ(located.FileName(), doc.Replacement);
    // A FIFO is never opened (it would block), a folder is not a file.
    std::string fifo = (prog.path / "pipe.png").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    TdtpBitmapResource f;
    EXPECT_EQ(ErrorOf([&] { f.LoadFromFile(fifo); }), "File does not exist: " + fifo);
    EXPECT_FALSE(RegularFileExists(prog.path.string()));
    // An existing external file is never rewritten while overwriting is not allowed;
    // the edit is embedded when saved instead.
    TdtpBitmapResource ext;
    std::string file = (prog.path / "frames/gold.png").string();
    ext.SetStorage(rsExternal);
    ext.LoadFromFile(file);
    auto before = fs::last_write_time(file);
    TBitmap32 turned = Pic(6, 6, 200);
    ext.SetBitmap(&turned);
    ext.Drop();
    EXPECT_EQ(ext.GetMemoryState(), msStream); // still modified: not dropped
    pugi::xml_document sx;
    ext.SaveToXml(sx.append_child("R"));
    EXPECT_EQ(ReadString(sx.first_child(), "Storage"), "Embedded");
    EXPECT_TRUE(sx.first_child().child("Data"));
    EXPECT_EQ(fs::last_write_time(file), before);
    unsetenv("ORLENZA_PROGRAM_DIR");
}

TEST(Resource, LoadFromFileReducesPhotos) {
    TempDir dir;
    TBitmap32 big(1200, 800);
    big.Clear(Color32(30, 60, 90));
    std::string f = dir.File("photo.jpg", EncodeJpeg(big, 90, false));
    TdtpBitmapResource r;
    r.LoadFromFile(f, 50, 50, 600); // 50 mm at 300 dpi = 591 pixels wide
    EXPECT_EQ(r.DocumentDpi(), 300);
    ASSERT_NE(r.Bitmap(), nullptr);
    EXPECT_EQ(r.Bitmap()->Width(), 591);
    EXPECT_EQ(r.Bitmap()->Height(), 394);
    EXPECT_EQ(ErrorOf([&] { r.SaveToFile(f, false); }), "File already exists");
    TdtpBitmapResource empty;
    EXPECT_EQ(ErrorOf([&] { empty.SaveToFile((dir.path / "none.bin").string(), true); }), "Resource is empty");
}

TEST(Resource, TrimKeepsTheTenMostRecent) {
    std::vector<std::unique_ptr<TdtpBitmapResource>> rs;
    TBitmap32 p = Pic(4, 4);
    for (int i = 0; i < 12; ++i) {
        rs.push_back(std::make_unique<TdtpBitmapResource>());
        rs.back()->SetBitmap(&p);
    }
    for (auto& r : rs) ASSERT_NE(r->Bitmap(), nullptr); // used in turn: rs[11] is most recent
    TdtpResourceThread::TrimResources();
    EXPECT_EQ(rs[0]->GetMemoryState(), msStream);
    EXPECT_EQ(rs[1]->GetMemoryState(), msStream);
    for (int i = 2; i < 12; ++i) EXPECT_EQ(rs[size_t(i)]->GetMemoryState(), msObject) << i;
}

// The trim thread against readers that use bitmaps the way painting does.
TEST(Resource, TrimThreadStress) {
    TdtpResourceThread::SetTrimPolicy(1, 0);
    TdtpResourceThread::Start();
    std::vector<std::unique_ptr<TdtpBitmapResource>> rs;
    for (int i = 0; i < 16; ++i) {
        rs.push_back(std::make_unique<TdtpBitmapResource>());
        TBitmap32 p = Pic(32, 32, uint8_t(i));
        rs.back()->SetBitmap(&p);
    }
    const int64_t trimsBefore = TdtpResourceThread::TrimCount();
    std::atomic<int> bad{0};
    auto painter = [&](int seed) {
        std::mt19937 rng{static_cast<unsigned>(seed)};
        // The trim thread runs at a lower priority; on a busy machine it may
        // not be scheduled within 600 accesses, so painting goes on (for at
        // most ten seconds) until it has trimmed at least once alongside.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (int k = 0; k < 600 || (TdtpResourceThread::TrimCount() == trimsBefore &&
                                    std::chrono::steady_clock::now() < deadline);
             ++k) {
            auto& r = *rs[rng() % rs.size()];
            TResourceAccess acc(r);
            TBitmap32* b = r.Bitmap();
            if (!b || b->Width() != 32 || b->Pixel(31, 0) != Color32(uint8_t(31 * 7 + BlueComponent(b->Pixel(0, 0))), 0,
                                                                     BlueComponent(b->Pixel(0, 0)), 255))
                ++bad;
            if (k % 50 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    std::thread t1(painter, 1), t2(painter, 2);
    t1.join();
    t2.join();
    TdtpResourceThread::Stop();
    TdtpResourceThread::SetTrimPolicy(2000, 20);
    EXPECT_EQ(bad, 0);
    EXPECT_GT(TdtpResourceThread::TrimCount(), trimsBefore);
}

TEST(Resource, UnregisteredExtensionIsStoredAsHck) {
    // An edited bitmap whose extension names no registered format is written
    // as HCK instead of as nothing.
    TdtpBitmapResource r;
    TBitmap32 p = Pic(3, 3, 40);
    r.LoadFromBitmap(&p, ".xyz");
    pugi::xml_document x;
    r.SaveToXml(x.append_child("R"));
    EXPECT_EQ(r.Extension(), ".hck");
    TBytes data = XmlBase64Decode(ReadString(x.first_child().child("Data"), "Buffer"));
    EXPECT_EQ(SniffImageFormat(data), ifHck);
    // Stream loading and the events around it.
    int after = 0, changed = 0;
    TdtpBitmapResource s;
    s.OnAfterLoadFromFile = [&](TdtpResource&) { ++after; };
    s.OnObjectChanged = [&](TdtpResource&) { ++changed; };
    TMemoryStream m(data);
    m.SetPosition(5);
    s.LoadFromStream(&m, ".hck", 0); // Count 0: all of it from the start
    EXPECT_EQ(after, 1);
    EXPECT_EQ(changed, 1);
    EXPECT_TRUE(s.StreamModified());
    ASSERT_NE(s.Bitmap(), nullptr);
    EXPECT_EQ(s.Bitmap()->Pixel(2, 2), p.Pixel(2, 2));
    // A stream that does not decode: the error propagates, no object, the stream stays.
    TMemoryStream junk(std::string("garbage bytes"));
    TdtpBitmapResource bad;
    bad.LoadFromStream(&junk, ".png", 0);
    EXPECT_THROW(bad.Bitmap(), EdtpError);
    EXPECT_EQ(bad.GetMemoryState(), msStream);
}
