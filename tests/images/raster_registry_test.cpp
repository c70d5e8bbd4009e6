#include "images/raster_formats.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>

using namespace orlenza;

namespace {

std::string ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const EdtpError& e) {
        return e.what();
    }
    return "(no error)";
}

TBytes HckFile(const THckHeader& h, const TBytes& body) {
    TBytes b(sizeof h + body.size());
    std::memcpy(b.data(), &h, sizeof h);
    if (!body.empty()) std::memcpy(b.data() + sizeof h, body.data(), body.size());
    return b;
}

void PutU32(TBytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

} // namespace

TEST(RasterRegistry, LookupByExtension) {
    struct Case {
        const char* name;
        const char* cls;
    } cases[] = {{"a.JPG", "TdtpAllFormat"}, {"b.jpg", "TdtpAllFormat"}, {"x/y/c.Png", "TdtpAllFormat"},
                 {"d.hck", "THckImage"},     {"e.HCK", "THckImage"},     {"f.xyz", nullptr},
                 {"", nullptr},              {"noext", nullptr},         {"g.msk", "TdtpAllFormat"}};
    for (auto& c : cases) {
        const TdtpRasterClass* k = GetRasterClass(c.name);
        if (!c.cls) EXPECT_EQ(k, nullptr) << c.name;
        else {
            ASSERT_NE(k, nullptr) << c.name;
            EXPECT_EQ(k->ClassName, c.cls) << c.name;
        }
    }
    EXPECT_EQ(GetRasterOptions(&TdtpAllFormat::StaticClass()), 3615);
    EXPECT_EQ(GetRasterOptions(&THckImage::StaticClass()), 111);
    EXPECT_EQ(GetRasterOptions(nullptr), 0);
}

TEST(RasterRegistry, Filters) {
    std::string open = GetRasterOpenFilter();
    EXPECT_EQ(open.rfind("Graphic formats|*.tif;*.tiff;*.fax;", 0), 0u) << open.substr(0, 80);
    EXPECT_NE(open.find("|All images (*.tif;*.tiff;"), std::string::npos);
    EXPECT_NE(open.find("*.cur;*.png;"), std::string::npos); // the blank in the list is not a pattern
    EXPECT_NE(open.find("|HCK Image (*.hck)|*.hck|All Formats (*.*)|*.*"), std::string::npos);
    std::string save = GetRasterSaveFilter();
    EXPECT_EQ(save.rfind("All images (", 0), 0u);
    EXPECT_NE(save.find("|HCK Image (*.hck)|*.hck"), std::string::npos);
}

TEST(RasterRegistry, HckHeaderOfOneWhitePixel) {
    TBitmap32 px(1, 1);
    px.Clear(0xFFFFFFFFu);
    TMemoryStream s;
    THckImage hck;
    hck.SaveImageToStream(&s, &px);
    const TBytes& b = s.Bytes();
    const uint8_t head[24] = {'H', 'C', 'K', 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 8, 8, 8, 8, 0, 1, 0, 0};
    ASSERT_GE(b.size(), 32u);
    EXPECT_EQ(std::memcmp(b.data(), head, 24), 0);
    EXPECT_EQ(b[24], 4); // unpacked size
    uint32_t len = b[28] | (b[29] << 8) | (b[30] << 16) | (uint32_t(b[31]) << 24);
    EXPECT_EQ(b.size(), 32u + len);
    EXPECT_EQ(TBytes(b.begin() + 32, b.end()), HckPack(TBytes{255, 255, 255, 255}));
    s.SetPosition(0);
    TBitmap32 back;
    TdtpImageFiler f;
    f.SetStream(&s);
    f.SetExtension(".hck");
    f.LoadDib(&back);
    EXPECT_EQ(back.Pixel(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(f.FileSize(), int64_t(b.size()));
}

TEST(RasterRegistry, HckReaderValidation) {
    THckHeader h;
    h.Width = 2;
    h.Height = 1;
    auto load = [&](const TBytes& file, int page = 0) {
        TMemoryStream s(file);
        TBitmap32 b;
        THckImage img;
        img.LoadImageFromStream(&s, &b, {}, page, 0, 0, 0);
        return b;
    };
    TBytes raw = {255, 128, 10, 20, 30, 40, 50, 60}; // A A R R G G B B
    h.Compression = 0;
    TBitmap32 ok = load(HckFile(h, raw));
    EXPECT_EQ(ok.Pixel(0, 0), Color32(10, 30, 50, 255));
    EXPECT_EQ(ok.Pixel(1, 0), Color32(20, 40, 60, 128));

    struct Case {
        const char* what;
        THckHeader hdr;
        TBytes body;
        int page;
        const char* error;
    };
    THckHeader r4 = h; r4.BitsR = 4;
    THckHeader neg = h; neg.Width = -5;
    THckHeader huge = h; huge.Width = 70000; huge.Height = 70000;
    THckHeader oneBit = h; oneBit.Width = 1; oneBit.BitsA = 1; oneBit.BitsR = oneBit.BitsG = oneBit.BitsB = 0; oneBit.BitsI = 1;
    THckHeader codec7 = h; codec7.Compression = 7;
    THckHeader packed = h; packed.Compression = 1;
    THckHeader pages = h; pages.PageCount = 3;
    TBytes wrongSize; PutU32(wrongSize, 9); PutU32(wrongSize, 0);
    TBytes longBlock; PutU32(longBlock, 8); PutU32(longBlock, 1000); longBlock.resize(20);
    TBytes pageRecs; PutU32(pageRecs, 2); pageRecs.insert(pageRecs.end(), {1, 2}); PutU32(pageRecs, 500);
    Case cases[] = {
        {"4-bit red plane", r4, raw, 0, "Image file is corrupted"},
        {"negative width", neg, raw, 0, "Image file is corrupted"},
        {"over the pixel cap", huge, raw, 0, "Image file is corrupted"},
        {"truncated raw planes", h, TBytes(raw.begin(), raw.begin() + 5), 0, "Image file is corrupted"},
        // 1 x 1 with a 1-bit alpha and a 1-bit intensity plane: D = 1 byte but
        // the planes need 2; the reader must not look past its byte.
        {"1x1 with two 1-bit planes", oneBit, TBytes{0x80}, 0, "Image file is corrupted"},
        {"unknown compression", codec7, raw, 0, "No suitable codec found"},
        {"unpacked size differs", packed, wrongSize, 0, "Unable to decompress"},
        {"packed length past the end", packed, longBlock, 0, "Unable to decompress"},
        {"page 1 of a single page", h, raw, 1, "Requested non-existing page"},
        {"page 3 of three", pages, pageRecs, 3, "Requested non-existing page"},
        {"page record past the end", pages, pageRecs, 2, "Image file is corrupted"},
    };
    for (auto& c : cases) EXPECT_EQ(ErrorOf([&] { load(HckFile(c.hdr, c.body), c.page); }), c.error) << c.what;
    // A zero-sized image reads nothing and leaves the bitmap as it was.
    THckHeader empty = h; empty.Width = 0;
    TMemoryStream s(HckFile(empty, {}));
    TBitmap32 keep(3, 3);
    THckImage img;
    img.LoadImageFromStream(&s, &keep, {}, 0, 0, 0, 0);
    EXPECT_EQ(keep.Width(), 3);
}

TEST(RasterRegistry, HckReductionToTheFilerLimit) {
    // 8000 x 2000 with a default filer becomes 4000 x 1000, each pixel the mean of a 2 x 2 block.
    TBitmap32 big(8000, 2000);
    for (int y = 0; y < 2000; ++y) {
        TColor32* row = big.ScanLine(y);
        for (int x = 0; x < 8000; ++x) row[x] = Color32(uint8_t(x & 1 ? 11 : 0), uint8_t(y & 1 ? 100 : 0), 7, 255);
    }
    TMemoryStream s(HckEncode(big));
    TdtpImageFiler f;
    f.SetStream(&s);
    f.SetExtension(".hck");
    TBitmap32 out;
    f.LoadDib(&out);
    ASSERT_EQ(out.Width(), 4000);
    ASSERT_EQ(out.Height(), 1000);
    EXPECT_EQ(out.Pixel(123, 456), Color32(5, 50, 7, 255)); // 11/2 and 100/2 truncated
}

TEST(RasterRegistry, AllFormatStoreRule) {
    TBitmap32 b(4, 4);
    b.Clear(Color32(10, 20, 30));
    TdtpAllFormat all;
    TMemoryStream jpg;
    all.SaveImageToStream(&jpg, &b);
    EXPECT_EQ(SniffImageFormat(jpg.Bytes()), ifJpeg);
    b.SetPixel(2, 2, Color32(10, 20, 30, 254));
    TMemoryStream png;
    all.SaveImageToStream(&png, &b);
    EXPECT_EQ(SniffImageFormat(png.Bytes()), ifPng);
    // The 32-bit stream form comes back with its alpha, fully transparent pixels included.
    TBitmap32 t(3, 2);
    t.SetPixel(1, 1, Color32(1, 2, 3, 4));
    TMemoryStream bmp(EncodeBmp32(t));
    TBitmap32 back;
    TdtpAllFormat reader;
    reader.LoadImageFromStream(&bmp, &back, {}, 0, 0, 0, 0);
    EXPECT_EQ(back.Pixel(1, 1), Color32(1, 2, 3, 4));
    EXPECT_EQ(back.Pixel(0, 0), 0u);
    EXPECT_EQ(ErrorOf([&] { reader.LoadImageFromStream(&bmp, &back, {}, 1, 0, 0, 0); }), "Requested non-existing page");
    // A 32-bit BMP whose alpha bytes are all 0 (as other programs write them) is opaque.
    TBitmap32 noAlpha(2, 2);
    noAlpha.Clear(0x00123456u);
    TMemoryStream na(EncodeBmp32(noAlpha));
    reader.LoadImageFromStream(&na, &back, {}, 0, 0, 0, 0);
    EXPECT_EQ(back.Pixel(1, 1), 0xFF123456u);
}

TEST(RasterRegistry, FilerChoosesByExtensionThenContent) {
    TBitmap32 b(3, 3);
    b.Clear(Color32(1, 2, 3, 200));
    // HCK data under an unregistered extension: the content test reaches the
    // image library facade, which recognises HCK by its signature.
    TMemoryStream s(HckEncode(b));
    TdtpImageFiler f;
    f.SetStream(&s);
    f.SetExtension(".weird");
    TBitmap32 out;
    f.LoadDib(&out);
    EXPECT_EQ(f.Raster()->Class().ClassName, "TdtpAllFormat");
    EXPECT_EQ(out.Pixel(1, 1), Color32(1, 2, 3, 200));
    EXPECT_EQ(ErrorOf([&] { f.LoadDib(nullptr); }), "Input bitmap not assigned");
    TdtpImageFiler saver;
    saver.SetFileName("/tmp/x.xyz");
    EXPECT_EQ(ErrorOf([&] { saver.SaveDib(&b); }), "Cannot save format \".xyz\"");
    // Garbage through the facade names the extension.
    TMemoryStream junk(std::string("not an image at all"));
    TdtpImageFiler g;
    g.SetStream(&junk);
    g.SetExtension(".jpg");
    EXPECT_EQ(ErrorOf([&] { g.LoadDib(&out); }), "Unknown raster format \".jpg\"");
}

TEST(RasterRegistry, SaveDibToFileUsesTheNamedFormat) {
    auto dir = std::filesystem::temp_directory_path() / ("orlenza_img_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    TBitmap32 b(5, 4);
    b.Clear(Color32(40, 50, 60));
    struct Case {
        const char* name;
        TImageFormat fmt;
    } cases[] = {{"a.png", ifPng}, {"a.bmp", ifBmp}, {"a.tif", ifTiff}, {"a.jpg", ifJpeg}, {"a.hck", ifHck}, {"a.gif", ifJpeg}};
    for (auto& c : cases) {
        std::string p = (dir / c.name).string();
        SaveDibToFile(p, &b);
        EXPECT_EQ(SniffImageFormat(ReadImageFile(p)), c.fmt) << c.name;
    }
    std::filesystem::remove_all(dir);
}

TEST(ImportReduce, SizeTable) {
    struct Case {
        int w, h;
        float dw, dh, dpi;
        int ew, eh;
    } cases[] = {
        // 10 x 15 cm at 300 dpi: Wt = 1181, Ht = 1772
        {6000, 4000, 100, 150, 300, 1181, 787},   // landscape: width matched
        {4000, 6000, 100, 150, 300, 1181, 1772},  // portrait: height matched
        {6000, 4000, 100, 150, 600, 1181, 787},   // dpi above 300 counts as 300
        {3000, 3000, 100, 150, 300, 1772, 1772},  // W = H takes the height rule
        {1000, 800, 100, 150, 300, 1000, 800},    // small enough: unchanged
        {1000, 900, 150, 60, 300, 1000, 900},     // H > Ht but the rule would enlarge W: unchanged
        {6000, 4000, 0, 150, 300, 6000, 4000},    // page value missing: unchanged
        {6000, 4000, 100, 150, 0, 6000, 4000},
        {5000, 1, 10, 10, 300, 118, 1},           // never an extent of 0
        {1, 5000, 10, 10, 300, 1, 118},
    };
    for (auto& c : cases) {
        TPoint p = ImportReduceSize(c.w, c.h, c.dw, c.dh, c.dpi);
        EXPECT_EQ(p, TPoint(c.ew, c.eh)) << c.w << "x" << c.h << " on " << c.dw << "x" << c.dh;
    }
}

TEST(ImportReduce, DecodesReducedAndReencodes) {
    TBitmap32 pic(800, 400);
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 800; ++x) pic.SetPixel(x, y, Color32(uint8_t(x / 4), uint8_t(y / 2), 128));
    // 800 x 400 JPEG onto a 20 x 30 mm slot at 300 dpi: Wt = 236 -> 236 x 118.
    TBytes jpg = EncodeJpeg(pic, 90, false);
    TMemoryStream out;
    EXPECT_EQ(ImportReduce(jpg, out, 20, 30, 300), ifJpeg);
    TBitmap32 back;
    TImageInfo info = DecodeImage(out.Bytes(), back);
    EXPECT_EQ(info.Format, ifJpeg);
    EXPECT_EQ(back.Width(), 236);
    EXPECT_EQ(back.Height(), 118);
    // Not reduced: the bytes are kept as they were.
    TMemoryStream same;
    ImportReduce(jpg, same, 200, 300, 300);
    EXPECT_EQ(same.Bytes(), jpg);
    // A format we cannot write again falls back to PNG (alpha) or JPEG.
    TBitmap32 a(300, 300);
    a.Clear(Color32(1, 2, 3, 100));
    TBytes tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 44, 1, 44, 1, 32, 0x28};
    for (int i = 0; i < 300 * 300; ++i) tga.insert(tga.end(), {3, 2, 1, 100});
    TMemoryStream t;
    EXPECT_EQ(ImportReduce(tga, t, 10, 10, 300, ".tga"), ifPng);
    DecodeImage(t.Bytes(), back);
    EXPECT_EQ(back.Width(), 118);
    EXPECT_EQ(back.Pixel(5, 5), Color32(1, 2, 3, 100));
}

// An upright JPEG is reduced a row at a time; the file must be the one the
// whole-bitmap path writes (decode DCT-scaled, area-reduce, encode), whether
// the DCT scale lands above the target or on it, and for 4:4:4 and 4:2:0
// files. A file cut short gives an error or a picture, never a crash.
TEST(ImportReduce, StreamedJpegMatchesTheBitmapPath) {
    TBitmap32 pic(803, 411);
    uint32_t seed = 7;
    for (int y = 0; y < pic.Height(); ++y)
        for (int x = 0; x < pic.Width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            pic.SetPixel(x, y, Color32(uint8_t(x / 4 + (seed >> 29)), uint8_t(y / 2), uint8_t((x ^ y) & 0xFF)));
        }
    const struct {
        bool subsampled;
        float w, h; // slot in mm at 300 dpi
    } cases[] = {{false, 20, 30}, {true, 20, 30}, {true, 34, 60}, {false, 67.9f, 100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << (c.subsampled ? " 4:2:0" : " 4:4:4"));
        const TBytes jpg = EncodeJpeg(pic, 92, !c.subsampled);
        TMemoryStream out;
        EXPECT_EQ(ImportReduce(jpg, out, c.w, c.h, 300), ifJpeg);
        TBitmap32 whole;
        bool reduced = false;
        DecodeReduced(jpg, whole, c.w, c.h, 300, {}, &reduced);
        ASSERT_TRUE(reduced);
        EXPECT_EQ(out.Bytes(), EncodeImage(whole, ifJpeg));
    }
    TBytes cut = EncodeJpeg(pic, 90, false);
    cut.resize(cut.size() / 3);
    cut.insert(cut.end(), {0xFF, 0xD9});
    TMemoryStream bad;
    // libjpeg fills a file cut short with grey; what matters is no crash and
    // either an error or a picture of the target size.
    try {
        ImportReduce(cut, bad, 20, 30, 300);
        TBitmap32 back;
        DecodeImage(bad.Bytes(), back);
        EXPECT_EQ(back.Width(), 236);
    } catch (const EdtpError&) {
    }
}

TEST(RasterRegistry, HckPlaneCombinations) {
    // 3 x 3 images with raw plane data (compression 0) of each accepted combination.
    auto decode = [](THckHeader h, const TBytes& planes) {
        h.Width = 3;
        h.Height = 3;
        h.Compression = 0;
        TBitmap32 b;
        HckDecode(HckFile(h, planes), b, TPoint(), 0);
        return b;
    };
    THckHeader rgb; rgb.BitsA = 0; // opaque, colour planes
    TBytes p(27);
    for (int i = 0; i < 27; ++i) p[size_t(i)] = uint8_t(i * 9);
    TBitmap32 b = decode(rgb, p);
    EXPECT_EQ(b.Pixel(1, 1), Color32(36, 117, 198, 255));
    // 1-bit alpha and 1-bit intensity, most significant bit first; bits past N ignored.
    THckHeader bits; bits.BitsA = 1; bits.BitsR = bits.BitsG = bits.BitsB = 0; bits.BitsI = 1;
    // D = W x ((1 + 1 + 7) div 8) x H = 9 bytes are present; the planes use the first 4.
    b = decode(bits, TBytes{0xA0, 0xFF, 0x60, 0xFF, 0, 0, 0, 0, 0});
    EXPECT_EQ(b.Pixel(0, 0), Color32(0, 0, 0, 255));       // alpha set, intensity clear
    EXPECT_EQ(b.Pixel(1, 0), Color32(255, 255, 255, 0));   // alpha clear, intensity set
    EXPECT_EQ(b.Pixel(2, 0), Color32(255, 255, 255, 255));
    EXPECT_EQ(b.Pixel(2, 2), Color32(255, 255, 255, 255)); // pixel 8: second byte's top bit
    // 8-bit alpha with 8-bit intensity: grey levels with their own alpha.
    THckHeader grey; grey.BitsR = grey.BitsG = grey.BitsB = 0; grey.BitsI = 8;
    TBytes g(18);
    for (int i = 0; i < 9; ++i) {
        g[size_t(i)] = uint8_t(100 + i);
        g[size_t(9 + i)] = uint8_t(20 * i);
    }
    b = decode(grey, g);
    EXPECT_EQ(b.Pixel(2, 1), Color32(100, 100, 100, 105));
}

TEST(RasterRegistry, HckRoundTripsRandomImages) {
    std::mt19937 rng(99);
    for (int k = 0; k < 25; ++k) {
        int w = 1 + int(rng() % 97), h = 1 + int(rng() % 61);
        TBitmap32 b(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // flat regions, gradients and noise, translucent edges
                TColor32 c = (x / 7 + y / 5) % 3 == 0 ? TColor32(rng()) : Color32(uint8_t(x * 3), uint8_t(y * 4), 77, uint8_t(x < 3 ? x * 80 : 255));
                b.SetPixel(x, y, c);
            }
        TBitmap32 back;
        HckDecode(HckEncode(b), back, TPoint(), 0);
        ASSERT_EQ(back.Width(), w);
        ASSERT_EQ(back.Height(), h);
        ASSERT_TRUE(std::equal(b.Bits(), b.Bits() + b.PixelCount(), back.Bits())) << k;
    }
}

TEST(RasterRegistry, HckPageRecords) {
    // Three 1 x 1 pages, raw planes A R G B; each record is length-prefixed.
    THckHeader h;
    h.Width = 1;
    h.Height = 1;
    h.PageCount = 3;
    h.Compression = 0;
    TBytes body;
    for (uint8_t p = 0; p < 3; ++p) {
        PutU32(body, 4);
        body.insert(body.end(), {255, uint8_t(10 * p), uint8_t(20 * p), uint8_t(30 * p)});
    }
    TBytes file = HckFile(h, body);
    for (int page = 0; page < 3; ++page) {
        TMemoryStream s(file);
        TdtpImageFiler f;
        f.SetStream(&s);
        f.SetExtension(".hck");
        f.SetPage(page);
        TBitmap32 b;
        f.LoadDib(&b);
        EXPECT_EQ(b.Pixel(0, 0), Color32(uint8_t(10 * page), uint8_t(20 * page), uint8_t(30 * page))) << page;
        EXPECT_EQ(f.PageCount(), 3);
        // Only the records up to the chosen page are consumed.
        EXPECT_EQ(f.FileSize(), int64_t(24 + 8 * (page + 1))) << page;
    }
}
