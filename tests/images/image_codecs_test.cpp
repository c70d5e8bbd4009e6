/*
 * Tests the raster decoders and encoders reached through DecodeImage, ProbeImage and the Encode*
 * functions. Each test builds a small file, either by hand or through the format libraries,
 * decodes it, and compares it with an expected bitmap channel by channel within a tolerance.
 * Helpers in the anonymous namespace write little- and big-endian integers, assemble BMP files
 * from info-header fields, and write GIFs through giflib in plain or interlaced row order. Further
 * tests cover EXIF orientation, JPEG DCT scaling to a requested size, refusal of oversized,
 * truncated or unknown input with EdtpError, and the area-averaging ReduceBitmap.
 */
#include "images/image_codecs.h"

#include "base/error.h"
#include "images/hck_format.h"

#include <gif_lib.h>
#include <gtest/gtest.h>
#include <webp/encode.h>

#include <cstring>
#include <functional>
#include <string>

using namespace orlenza;

namespace {

// A 5 x 3 test picture with distinct colours (opaque unless alpha given).
TBitmap32 Picture(int w = 5, int h = 3, bool alpha = false) {
    // Red grows with x, green with y and blue falls with x. With alpha the value is 255 - 15x -
    // 5y, so the largest alpha picture used (9 x 6) gets down to 255 - 120 - 25 = 110 at its far
    // corner and never reaches 0.
    TBitmap32 b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.SetPixel(x, y, Color32(uint8_t(40 * x + 10), uint8_t(70 * y + 5), uint8_t(200 - 30 * x),
                                     alpha ? uint8_t(255 - 15 * x - 5 * y) : 255));
    return b;
}

// Low byte first, as BMP and ICO headers store integers; Put32 is two Put16 calls, low half first,
// so 0x12345678 appends 78 56 34 12.
void Put16(TBytes& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void Put32(TBytes& b, uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}
// Big-endian counterparts for the PSD header: PutB32(d, 0x12345678) appends 12 34 56 78.
void PutB16(TBytes& b, uint32_t v) {
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}
void PutB32(TBytes& b, uint32_t v) {
    PutB16(b, v >> 16);
    PutB16(b, v & 0xFFFF);
}

// BMP file from an info header's fields, a palette and raw pixel bytes.
TBytes MakeBmp(int w, int h, int bpp, uint32_t comp, const std::vector<TColor32>& pal, const TBytes& pixels,
               const std::vector<uint32_t>& masks = {}) {
    TBytes b = {'B', 'M'};
    // Pixel data starts after the 14-byte file header, the 40-byte info header, then any masks and
    // the palette at 4 bytes each; a 4-colour palette without masks gives 14 + 40 + 16 = 70. The
    // first field written is the file size: this offset plus the pixel bytes.
    uint32_t off = 14 + 40 + uint32_t(masks.size() * 4 + pal.size() * 4);
    Put32(b, off + uint32_t(pixels.size()));
    Put32(b, 0);
    Put32(b, off);
    // Info header in order: its size, width, height (positive means rows stored bottom-up), one
    // plane, bit count, compression, image byte count, two resolution fields left 0, colours used
    // taken from the palette size, and important colours 0.
    Put32(b, 40);
    Put32(b, uint32_t(w));
    Put32(b, uint32_t(h));
    Put16(b, 1);
    Put16(b, uint32_t(bpp));
    Put32(b, comp);
    Put32(b, uint32_t(pixels.size()));
    Put32(b, 0);
    Put32(b, 0);
    Put32(b, uint32_t(pal.size()));
    Put32(b, 0);
    // Masks go straight after the info header and before the palette, which is where the
    // compression-3 case reads them. Palette entries keep only the low 24 bits, so each entry's
    // fourth byte is 0.
    for (auto m : masks) Put32(b, m);
    for (auto c : pal) Put32(b, c & 0xFFFFFF);
    b.insert(b.end(), pixels.begin(), pixels.end());
    return b;
}

// The format info is dropped unless the caller asks for it; ext is the hint used for content
// without a signature, as the TGA case shows.
TBitmap32 Decode(const TBytes& d, std::string_view ext = {}, TImageInfo* info = nullptr) {
    TBitmap32 b;
    TImageInfo i = DecodeImage(d, b, {}, ext);
    if (info) *info = i;
    return b;
}

// ASSERT inside a void helper returns only from the helper, so the first channel out of tolerance
// ends this comparison while the calling test goes on. All four channels are checked, alpha
// included.
void ExpectSame(const TBitmap32& a, const TBitmap32& b, int tol = 0, const std::string& what = "") {
    ASSERT_EQ(a.Width(), b.Width()) << what;
    ASSERT_EQ(a.Height(), b.Height()) << what;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x) {
            TColor32 p = a.Pixel(x, y), q = b.Pixel(x, y);
            for (int s = 0; s < 32; s += 8)
                ASSERT_LE(std::abs(int((p >> s) & 255) - int((q >> s) & 255)), tol)
                    << what << " at " << x << "," << y << std::hex << " " << p << " vs " << q;
        }
}

// Palette entries follow the order in which colours first appear, so the top-left colour is index
// 0; the transparent-index case relies on this. The table is padded to 64 entries, so callers keep
// to at most 64 distinct colours.
TBytes GifOf(const TBitmap32& pic, int transparentIndex, bool interlace) {
    // Palette from the picture's colours (<= 256 of them).
    std::vector<TColor32> pal;
    std::vector<GifPixelType> idx;
    for (int y = 0; y < pic.Height(); ++y)
        for (int x = 0; x < pic.Width(); ++x) {
            // GIF has no alpha, so alpha is forced to opaque before lookup; otherwise colours
            // differing only in alpha would take separate entries.
            TColor32 c = pic.Pixel(x, y) | 0xFF000000u;
            auto it = std::find(pal.begin(), pal.end(), c);
            if (it == pal.end()) {
                pal.push_back(c);
                it = pal.end() - 1;
            }
            idx.push_back(GifPixelType(it - pal.begin()));
        }
    pal.resize(64, 0xFF000000u);
    TBytes out;
    int err = 0;
    // The write callback appends every chunk giflib emits to out, reached through UserData.
    GifFileType* g = EGifOpen(&out, [](GifFileType* f, const GifByteType* d, int n) {
        auto* o = static_cast<TBytes*>(f->UserData);
        o->insert(o->end(), d, d + n);
        return n;
    }, &err);
    ColorMapObject* cm = GifMakeMapObject(64, nullptr);
    for (int i = 0; i < 64; ++i) cm->Colors[i] = {RedComponent(pal[i]), GreenComponent(pal[i]), BlueComponent(pal[i])};
    // The colour resolution of 6 bits matches the 64-entry map.
    EGifPutScreenDesc(g, pic.Width(), pic.Height(), 6, 0, cm);
    if (transparentIndex >= 0) {
        GraphicsControlBlock gcb{};
        gcb.TransparentColor = transparentIndex;
        GifByteType ext[4];
        size_t n = EGifGCBToExtension(&gcb, ext);
        EGifPutExtension(g, GRAPHICS_EXT_FUNC_CODE, int(n), ext);
    }
    EGifPutImageDesc(g, 0, 0, pic.Width(), pic.Height(), interlace, nullptr);
    // GIF interlacing writes rows 0, 8, 16…, then 4, 12…, then 2, 6, 10…, then the odd rows; for 9
    // rows that is 0, 8, 4, 2, 6, 1, 3, 5, 7. The decoder has to put them back in place.
    static const int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
    if (interlace) {
        for (int p = 0; p < 4; ++p)
            for (int y = kStart[p]; y < pic.Height(); y += kStep[p]) EGifPutLine(g, &idx[size_t(y * pic.Width())], pic.Width());
    } else {
        for (int y = 0; y < pic.Height(); ++y) EGifPutLine(g, &idx[size_t(y * pic.Width())], pic.Width());
    }
    EGifCloseFile(g, &err);
    GifFreeMapObject(cm);
    return out;
}

} // namespace

// Pixel data is bottom-up in every case but the last. RLE8 uses absolute mode (0, 4, then four
// indices), end of line (0, 0), four single-pixel runs (1, n) and end of bitmap (0, 1). RLE4 packs
// two indices per byte, so a run (2, 0x01) gives pixels 0 and 1.
TEST(ImageCodecs, BmpAllDepthsAndRle) {
    // 4 x 2 picture: palette indices 0..3 in the top row, 3..0 in the bottom row.
    std::vector<TColor32> pal = {Color32(255, 0, 0), Color32(0, 255, 0), Color32(0, 0, 255), Color32(9, 8, 7)};
    TBitmap32 want(4, 2);
    for (int x = 0; x < 4; ++x) {
        want.SetPixel(x, 0, pal[size_t(x)]);
        want.SetPixel(x, 1, pal[size_t(3 - x)]);
    }
    struct Case {
        const char* what;
        TBytes file;
    } cases[] = {
        // rows bottom-up, each padded to 4 bytes
        {"8 bit", MakeBmp(4, 2, 8, 0, pal, {3, 2, 1, 0, 0, 1, 2, 3})},
        {"4 bit", MakeBmp(4, 2, 4, 0, pal, {0x32, 0x10, 0, 0, 0x01, 0x23, 0, 0})},
        {"RLE8", MakeBmp(4, 2, 8, 1, pal, {0, 4, 3, 2, 1, 0, 0, 0, 1, 0, 1, 1, 1, 2, 1, 3, 0, 1})},
        {"RLE4", MakeBmp(4, 2, 4, 2, pal, {0, 4, 0x32, 0x10, 0, 0, 2, 0x01, 2, 0x23, 0, 1})},
        {"top-down 24 bit", [&] {
             TBytes px;
             for (int y = 0; y < 2; ++y) {
                 for (int x = 0; x < 4; ++x) {
                     TColor32 c = want.Pixel(x, y);
                     px.insert(px.end(), {BlueComponent(c), GreenComponent(c), RedComponent(c)});
                 }
             }
             TBytes f = MakeBmp(4, 2, 24, 0, {}, px);
             // A negative height at byte 22 (biHeight) marks rows as top-down, which is why px was
             // filled top row first.
             int32_t h = -2;
             std::memcpy(&f[22], &h, 4);
             return f;
         }()},
    };
    for (auto& c : cases) ExpectSame(Decode(c.file), want, 0, c.what);

    // 1 bit: black/white checker
    TBitmap32 mono = Decode(MakeBmp(3, 1, 1, 0, {Color32(0, 0, 0), Color32(255, 255, 255)}, {0xA0, 0, 0, 0}));
    // 0xA0 is 1010 0000, read from the high bit: palette entries 1, 0, 1, so white, black, white.
    EXPECT_EQ(mono.Pixel(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(mono.Pixel(1, 0), 0xFF000000u);
    EXPECT_EQ(mono.Pixel(2, 0), 0xFFFFFFFFu);
    // 16 bit 5-5-5 and 5-6-5 bit fields
    TBitmap32 p555 = Decode(MakeBmp(2, 1, 16, 0, {}, {0x00, 0x7C, 0x1F, 0x00}));
    // Bytes 00 7C are 0x7C00 little-endian, all five red bits of 5-5-5 set; the full 5-bit value
    // must expand to 255, not 248.
    EXPECT_EQ(p555.Pixel(0, 0), Color32(255, 0, 0));
    EXPECT_EQ(p555.Pixel(1, 0), Color32(0, 0, 255));
    // Compression 3 uses the three masks written after the header; 0x07E0 fills the 6-bit green
    // field, which expands to 255.
    TBitmap32 p565 = Decode(MakeBmp(1, 1, 16, 3, {}, {0xE0, 0x07, 0, 0}, {0xF800, 0x07E0, 0x001F}));
    EXPECT_EQ(p565.Pixel(0, 0), Color32(0, 255, 0));
}

TEST(ImageCodecs, BmpWritersRoundTrip) {
    TBitmap32 pic = Picture(7, 5, true);
    TBitmap32 back;
    // The 32-bit stream form has its own exact reader, so alpha must survive with tolerance 0.
    ASSERT_TRUE(DecodeBmp32Exact(EncodeBmp32(pic), back));
    ExpectSame(back, pic, 0, "32-bit stream form keeps alpha");
    TBytes b24 = EncodeBmp24(pic);
    // 54 header bytes plus five rows of 21 bytes, each padded to 24: 54 + 120 = 174.
    EXPECT_EQ(b24.size(), 54u + 5 * 24u); // 7 * 3 = 21 bytes padded to 24
    TBitmap32 opaque = Picture(7, 5);
    ExpectSame(Decode(b24), opaque, 0, "24-bit");
    // A 32-bit BMP whose alpha bytes are all 0 stores no alpha: read opaque.
    TBitmap32 zeroA = Picture(3, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) zeroA.SetPixel(x, y, zeroA.Pixel(x, y) & 0xFFFFFF);
    // All alpha bytes being 0 is read as "no alpha", so the result must equal the opaque picture
    // rather than come out transparent.
    ExpectSame(Decode(EncodeBmp32(zeroA)), Picture(3, 2), 0, "zero alpha");
}

TEST(ImageCodecs, LibraryFormatsRoundTrip) {
    TBitmap32 pic = Picture(9, 6, true), opaque = Picture(9, 6);
    TImageInfo info;
    ExpectSame(Decode(EncodePng(pic, 0, true, true), {}, &info), pic, 0, "png");
    EXPECT_EQ(info.Format, ifPng);
    EXPECT_TRUE(info.HasAlpha);
    ExpectSame(Decode(EncodePng(opaque, 9, false, false)), opaque, 0, "png rgb");
    ExpectSame(Decode(EncodeTiff(pic, true), {}, &info), pic, 2, "tiff rgba");
    EXPECT_EQ(info.Format, ifTiff);
    ExpectSame(Decode(EncodeTiff(opaque, false)), opaque, 0, "tiff rgb");
    ExpectSame(Decode(HckEncode(pic), {}, &info), pic, 0, "hck");
    EXPECT_EQ(info.Format, ifHck);

    // JPEG: flat colour blocks survive within a small tolerance.
    TBitmap32 flat(16, 16);
    flat.Clear(Color32(200, 100, 50));
    ExpectSame(Decode(EncodeJpeg(flat, 100, true), {}, &info), flat, 3, "jpeg");
    EXPECT_EQ(info.Format, ifJpeg);
    EXPECT_EQ(info.BitsPerPixel, 24);

    // GIF, plain and interlaced, with a transparent index.
    TBitmap32 small = Picture(6, 9);
    ExpectSame(Decode(GifOf(small, -1, false)), small, 0, "gif");
    ExpectSame(Decode(GifOf(small, -1, true)), small, 0, "gif interlaced");
    // Index 0 is the colour of pixel (0, 0), so that pixel decodes as fully zero and the info
    // reports alpha.
    TBitmap32 g = Decode(GifOf(small, 0, false), {}, &info);
    EXPECT_EQ(g.Pixel(0, 0), 0u);
    EXPECT_TRUE(info.HasAlpha);

    // WebP lossless.
    uint8_t* out = nullptr;
    // The encoder reads Bits() directly as BGRA rows of Width() * 4 bytes. Lossless mode allows
    // comparing with tolerance 0.
    size_t n = WebPEncodeLosslessBGRA(reinterpret_cast<const uint8_t*>(pic.Bits()), pic.Width(), pic.Height(),
                                      pic.Width() * 4, &out);
    ASSERT_GT(n, 0u);
    TBytes webp(out, out + n);
    WebPFree(out);
    ExpectSame(Decode(webp, {}, &info), pic, 0, "webp");
    EXPECT_EQ(info.Format, ifWebp);
}

TEST(ImageCodecs, OwnReadersTgaPnmPcxPsdIco) {
    TBitmap32 want(2, 2);
    want.SetPixel(0, 0, Color32(255, 0, 0));
    want.SetPixel(1, 0, Color32(0, 255, 0));
    want.SetPixel(0, 1, Color32(0, 0, 255));
    want.SetPixel(1, 1, Color32(10, 20, 30));

    // TGA 24 bit, bottom-up, uncompressed (needs the extension: no signature).
    TBytes tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 24, 0};
    // The 18-byte header gives image type 2 (uncompressed true colour), width and height 2, and 24
    // bits. Pixels are B, G, R with the bottom row first: blue, dark, then red, green.
    tga.insert(tga.end(), {255, 0, 0, 30, 20, 10, 0, 0, 255, 0, 255, 0});
    ExpectSame(Decode(tga, ".tga"), want, 0, "tga");
    // Without the .tga hint there is no signature to recognise, so decoding fails.
    EXPECT_THROW(Decode(tga, ".xyz"), EdtpError);
    // TGA 32 bit RLE, top-down: one run of 3 red pixels, one raw pixel.
    TBytes tgaRle = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 32, 0x28};
    // Type 10 is RLE true colour; descriptor 0x28 means top-down with 8 alpha bits. Packet 0x82
    // repeats the next BGRA pixel 2 + 1 = 3 times, and packet 0x00 is one raw pixel (B1 G2 R3).
    tgaRle.insert(tgaRle.end(), {0x82, 0, 0, 255, 128, 0x00, 1, 2, 3, 255});
    TBitmap32 t = Decode(tgaRle, ".tga");
    EXPECT_EQ(t.Pixel(0, 0), Color32(255, 0, 0, 128));
    EXPECT_EQ(t.Pixel(0, 1), Color32(255, 0, 0, 128));
    EXPECT_EQ(t.Pixel(1, 1), Color32(3, 2, 1, 255));

    // PNM: P6, P3, P6 16-bit, P5, P1, P4.
    std::string p6 = "P6\n# comment\n2 2\n255\n";
    // The comment line after the magic must be skipped like whitespace.
    TBytes ppm(p6.begin(), p6.end());
    ppm.insert(ppm.end(), {255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30});
    ExpectSame(Decode(ppm), want, 0, "P6");
    std::string p3 = "P3 2 2 255 255 0 0  0 255 0  0 0 255  10 20 30";
    ExpectSame(Decode(TBytes(p3.begin(), p3.end())), want, 0, "P3");
    std::string p6w = "P6 1 1 65535\n";
    TBytes ppm16(p6w.begin(), p6w.end());
    ppm16.insert(ppm16.end(), {0xFF, 0xFF, 0x80, 0x00, 0, 0});
    // Samples with maxval 65535 are big-endian 16-bit values and scale to 8 bits: FFFF gives 255,
    // 8000 gives 128.
    EXPECT_EQ(Decode(ppm16).Pixel(0, 0), Color32(255, 128, 0));
    std::string p5 = "P5 2 1 255\n";
    TBytes pgm(p5.begin(), p5.end());
    pgm.insert(pgm.end(), {0, 200});
    EXPECT_EQ(Decode(pgm).Pixel(1, 0), Color32(200, 200, 200));
    std::string p1 = "P1 3 1 101";
    TBitmap32 pb = Decode(TBytes(p1.begin(), p1.end()));
    // In PBM, 1 is black, so "101" gives black, white, black.
    EXPECT_EQ(pb.Pixel(0, 0), 0xFF000000u);
    EXPECT_EQ(pb.Pixel(1, 0), 0xFFFFFFFFu);
    std::string p4 = "P4 3 1\n";
    TBytes pbm(p4.begin(), p4.end());
    pbm.push_back(0x40);
    // Bits are read from the high end: 0x40 sets only the second pixel, which is black.
    EXPECT_EQ(Decode(pbm).Pixel(1, 0), 0xFF000000u);

    // PCX 24 bit (3 planes, RLE runs).
    TBytes pcx(128, 0);
    // Header fields: manufacturer 0x0A, version 5, RLE encoding, 8 bits per plane; xmax and ymax
    // of 1 give a 2 x 2 image with 3 planes of 2 bytes per line.
    pcx[0] = 0x0A;
    pcx[1] = 5;
    pcx[2] = 1;
    pcx[3] = 8;
    pcx[8] = 1;  // xmax
    pcx[10] = 1; // ymax
    pcx[65] = 3;
    pcx[66] = 2; // bytes per line
    // row 0: R 255,0  G 0,255  B 0,0 ; row 1: R 0,10 G 0,20 B 255,30
    pcx.insert(pcx.end(), {0xC1, 255, 0, 0, 0xC1, 255, 0xC2, 0, 0, 10, 0, 20, 0xC1, 255, 30});
    // A byte of 0xC0 or above repeats the next byte (low six bits) times; lower bytes are literal.
    // So row 0 is R 255 0, G 0 255, B 0 0, and row 1 is R 0 10, G 0 20, B 255 30.
    ExpectSame(Decode(pcx), want, 0, "pcx");

    // PSD: RGB, 8 bits, raw and RLE composite.
    auto psd = [&](bool rle) {
        // Header order: signature, version 1, six reserved bytes, 3 channels, height, width, depth
        // 8, colour mode 3 (RGB), three empty section lengths, then compression. Planes follow
        // channel by channel. In RLE form, six row byte counts of 3 (3 channels x 2 rows) precede
        // PackBits rows, where header byte 1 means two literal bytes follow.
        TBytes d = {'8', 'B', 'P', 'S'};
        PutB16(d, 1);
        d.insert(d.end(), 6, 0);
        PutB16(d, 3);
        PutB32(d, 2);
        PutB32(d, 2);
        PutB16(d, 8);
        PutB16(d, 3);
        PutB32(d, 0);
        PutB32(d, 0);
        PutB32(d, 0);
        PutB16(d, rle ? 1 : 0);
        const uint8_t planes[3][4] = {{255, 0, 0, 10}, {0, 255, 0, 20}, {0, 0, 255, 30}};
        if (!rle) {
            for (auto& p : planes) d.insert(d.end(), p, p + 4);
        } else {
            for (int i = 0; i < 6; ++i) PutB16(d, 3);
            for (auto& p : planes)
                for (int row = 0; row < 2; ++row) d.insert(d.end(), {1, p[2 * row], p[2 * row + 1]});
        }
        return d;
    };
    ExpectSame(Decode(psd(false)), want, 0, "psd raw");
    ExpectSame(Decode(psd(true)), want, 0, "psd rle");

    // ICO: one 2 x 2 entry, 24-bit DIB with an AND mask making (1, 0) transparent.
    TBytes ico = {0, 0, 1, 0, 1, 0, 2, 2, 0, 0, 1, 0, 24, 0};
    TBytes dib;
    Put32(dib, 40);
    Put32(dib, 2);
    // The DIB height is twice the icon height, covering the colour rows and then the AND mask
    // rows, both bottom-up and padded to 4 bytes.
    Put32(dib, 4);
    Put16(dib, 1);
    Put16(dib, 24);
    dib.resize(40, 0);
    dib.insert(dib.end(), {255, 0, 0, 30, 20, 10, 0, 0}); // bottom row (blue, dark), padded
    dib.insert(dib.end(), {0, 0, 255, 0, 255, 0, 0, 0});  // top row (red, green)
    dib.insert(dib.end(), {0, 0, 0, 0, 0x40, 0, 0, 0});  // AND rows: bottom none, top second pixel
    Put32(ico, uint32_t(dib.size()));
    Put32(ico, 22);
    ico.insert(ico.end(), dib.begin(), dib.end());
    TImageInfo info;
    TBitmap32 ic = Decode(ico, {}, &info);
    EXPECT_EQ(info.Format, ifIco);
    EXPECT_EQ(ic.Pixel(0, 0), Color32(255, 0, 0));
    EXPECT_EQ(ic.Pixel(1, 0), 0u);
    EXPECT_EQ(ic.Pixel(1, 1), Color32(10, 20, 30));
}

TEST(ImageCodecs, OrientationTable) {
    // 3 x 2 source  a b c / d e f ; expected upright layouts per EXIF value.
    TBitmap32 src(3, 2);
    const char* names = "abcdef";
    // Each pixel holds a letter's character code, so the layout can be read back as a string.
    for (int i = 0; i < 6; ++i) src.SetPixel(i % 3, i / 3, TColor32(names[i]));
    // For values 5 to 8 the axes are swapped, so the 3 x 2 source becomes 2 wide. Value 6 turns it
    // clockwise: rows "da", "eb", "fc".
    struct Case {
        int o;
        const char* rows; // row-major
        int w;
    } cases[] = {{1, "abcdef", 3}, {2, "cbafed", 3}, {3, "fedcba", 3}, {4, "defabc", 3},
                 {5, "adbecf", 2}, {6, "daebfc", 2}, {7, "fcebda", 2}, {8, "cfbead", 2}};
    for (auto& c : cases) {
        TBitmap32 b = src;
        ApplyOrientation(b, c.o);
        ASSERT_EQ(b.Width(), c.w) << c.o;
        std::string got;
        for (int y = 0; y < b.Height(); ++y)
            for (int x = 0; x < b.Width(); ++x) got += char(b.Pixel(x, y));
        EXPECT_EQ(got, c.rows) << c.o;
    }
}

TEST(ImageCodecs, JpegExifOrientationMakesPhotosUpright) {
    // Left half red, right half blue, 16 x 8; stored with orientation 6
    // (turn clockwise): upright it is 8 x 16 with red on top.
    TBitmap32 pic(16, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) pic.SetPixel(x, y, x < 8 ? Color32(255, 0, 0) : Color32(0, 0, 255));
    TBytes j = EncodeJpeg(pic, 95, true);
    // APP1 Exif segment with a big-endian TIFF header, its IFD at offset 8, and one entry: tag
    // 0x0112, type 3 (short), count 1, value 6. It is inserted right after the 2-byte SOI marker.
    TBytes exif = {0xFF, 0xE1, 0, 0, 'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8,
                   0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, 6, 0, 0, 0, 0, 0, 0};
    // The segment length counts everything after the 2 marker bytes.
    exif[3] = uint8_t(exif.size() - 2);
    j.insert(j.begin() + 2, exif.begin(), exif.end());
    // The probe reports the stored 16 x 8 size together with the orientation. Only the decode
    // turns the image, and the left (red) half then ends up on top.
    TImageInfo info = ProbeImage(j);
    EXPECT_EQ(info.Orientation, 6);
    EXPECT_EQ(info.Width, 16);
    TBitmap32 up = Decode(j);
    ASSERT_EQ(up.Width(), 8);
    ASSERT_EQ(up.Height(), 16);
    EXPECT_GT(RedComponent(up.Pixel(4, 2)), 200);
    EXPECT_GT(BlueComponent(up.Pixel(4, 13)), 200);
}

// The smallest n/8 of the size that still covers the request.
TEST(ImageCodecs, JpegDctScalingCoversTheRequest) {
    TBitmap32 pic(800, 600);
    pic.Clear(Color32(90, 120, 150));
    TBytes j = EncodeJpeg(pic, 80, false);
    struct Case {
        int rw, rh, w, h;
    } cases[] = {{0, 0, 800, 600},   {400, 300, 400, 300}, {401, 300, 500, 375}, {100, 75, 100, 75},
                 {99, 10, 100, 75},  {201, 10, 300, 225},  {701, 10, 800, 600},  {800, 600, 800, 600}};
    // Each request picks the smallest n/8 that covers it. 401 wide needs 5/8, giving 500 x 375; 99
    // needs 1/8, giving 100; 201 needs 3/8, giving 300; 701 needs the full size. A request of 0
    // means no scaling.
    for (auto& c : cases) {
        TBitmap32 b;
        TDecodeOptions o;
        o.RequestWidth = c.rw;
        o.RequestHeight = c.rh;
        DecodeImage(j, b, o);
        EXPECT_EQ(b.Width(), c.w) << c.rw;
        EXPECT_EQ(b.Height(), c.h) << c.rw;
    }
}

TEST(ImageCodecs, BombsAndGarbageAreRefusedCleanly) {
    // Headers announcing more than 2^28 pixels are refused before decoding.
    TBytes png = EncodePng(Picture(), 6, false, false);
    // IHDR width and height sit big-endian at bytes 16 and 20; 65536 x 65536 is 2^32, above the
    // 2^28 limit.
    png[16] = 0; png[17] = 1; png[18] = 0; png[19] = 0; // width 65536
    png[20] = 0; png[21] = 1; png[22] = 0; png[23] = 0; // height 65536
    TBitmap32 b;
    EXPECT_THROW(DecodeImage(png, b), EdtpError);
    // Extents near 2^32 must not overflow the pixel count (found by fuzzing).
    png[16] = 0xD0; png[17] = 0x28; png[18] = 0xB8; png[19] = 0x08;
    png[20] = 0xBB; png[21] = 0x55; png[22] = 0; png[23] = 0;
    EXPECT_THROW(ProbeImage(png), EdtpError);
    TBytes bmp = EncodeBmp24(Picture());
    int32_t big = 100000;
    // Bytes 18 and 22 are the BMP width and height; 100000 x 100000 must fail with a message
    // naming the size as too large.
    std::memcpy(&bmp[18], &big, 4);
    std::memcpy(&bmp[22], &big, 4);
    try {
        DecodeImage(bmp, b);
        FAIL();
    } catch (const EdtpError& e) {
        EXPECT_NE(std::string(e.what()).find("too large"), std::string::npos) << e.what();
    }
    TBytes jpg = EncodeJpeg(Picture(), 80, false);
    // After the SOF0 marker FF C0 come a 2-byte length and a 1-byte precision, then height and
    // width, both set to 0xFFF0 (65520 x 65520 pixels).
    for (size_t i = 2; i + 9 < jpg.size(); ++i)
        if (jpg[i] == 0xFF && jpg[i + 1] == 0xC0) {
            jpg[i + 5] = 0xFF; jpg[i + 6] = 0xF0; jpg[i + 7] = 0xFF; jpg[i + 8] = 0xF0;
            break;
        }
    EXPECT_THROW(DecodeImage(jpg, b), EdtpError);
    // Unknown content names the extension.
    TBytes junk = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    try {
        DecodeImage(junk, b, {}, ".xyz");
        FAIL();
    } catch (const EdtpError& e) {
        EXPECT_STREQ(e.what(), "Unknown raster format \".xyz\"");
    }
    // Truncated files of every format fail with an error, never a crash.
    std::vector<TBytes> files = {EncodeBmp24(Picture()), EncodePng(Picture(), 6, false, true), EncodeTiff(Picture(), true),
                                 EncodeJpeg(Picture(), 80, false), HckEncode(Picture()), GifOf(Picture(), -1, false)};
    // Prefixes grow in steps of about a thirteenth of the file, starting with the empty one.
    // Success and EdtpError both pass; any other exception or a crash fails the test.
    for (auto& f : files)
        for (size_t cut = 0; cut < f.size(); cut += std::max<size_t>(1, f.size() / 13)) {
            TBytes part(f.begin(), f.begin() + std::ptrdiff_t(cut));
            try {
                DecodeImage(part, b);
            } catch (const EdtpError&) {
            }
        }
}

TEST(ImageCodecs, ReduceBitmapAveragesAreas) {
    TBitmap32 src(4, 2);
    src.Clear(Color32(0, 0, 0));
    src.SetPixel(0, 0, Color32(255, 255, 255));
    src.SetPixel(1, 0, Color32(255, 255, 255));
    TBitmap32 dst(2, 1);
    // Each target pixel averages a 2 x 2 block; the left block holds two white and two black
    // pixels, so 510 / 4 = 127.5, which rounds to 128.
    ReduceBitmap(src, dst);
    EXPECT_EQ(dst.Pixel(0, 0), Color32(128, 128, 128));
    EXPECT_EQ(dst.Pixel(1, 0), Color32(0, 0, 0));
    // Transparent pixels do not darken their neighbours.
    TBitmap32 a(2, 1);
    a.SetPixel(0, 0, Color32(200, 100, 50, 255));
    a.SetPixel(1, 0, 0);
    TBitmap32 one(1, 1);
    // The colour is averaged only over the covered, non-transparent area, so it stays 200, 100,
    // 50, while alpha is (255 + 0) / 2, rounded to 128.
    ReduceBitmap(a, one);
    EXPECT_EQ(one.Pixel(0, 0), Color32(200, 100, 50, 128));
    // 3 -> 2 splits the middle pixel.
    TBitmap32 s3(3, 1);
    s3.SetPixel(0, 0, Color32(0, 0, 0));
    s3.SetPixel(1, 0, Color32(90, 90, 90));
    s3.SetPixel(2, 0, Color32(180, 180, 180));
    TBitmap32 d2(2, 1);
    // A factor of 1.5: the left pixel takes pixel 0 plus half of pixel 1, (0 + 45) / 1.5 = 30; the
    // right takes half of pixel 1 plus pixel 2, (45 + 180) / 1.5 = 150.
    ReduceBitmap(s3, d2);
    EXPECT_EQ(RedComponent(d2.Pixel(0, 0)), 30);
    EXPECT_EQ(RedComponent(d2.Pixel(1, 0)), 150);
}

// Opaque pictures (every photo) take their own branch: it must give the area
// average of the overlapped source pixels, on reductions by whole, fractional
// and barely-below-one factors.
TEST(ImageCodecs, ReduceBitmapOpaqueMatchesAreaAverage) {
    const struct {
        int sw, sh, dw, dh;
    } cases[] = {{37, 23, 11, 7}, {64, 40, 62, 38}, {9, 9, 3, 3}, {50, 7, 1, 1}, {17, 31, 16, 5}};
    uint32_t seed = 12345;
    // A fixed linear congruential sequence makes the random colours the same on every run.
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (const auto& c : cases) {
        TBitmap32 src(c.sw, c.sh);
        for (int y = 0; y < c.sh; ++y)
            for (int x = 0; x < c.sw; ++x) src.SetPixel(x, y, 0xFF000000u | (next() >> 8));
        TBitmap32 dst(c.dw, c.dh);
        ReduceBitmap(src, dst);
        const double fx = double(c.sw) / c.dw, fy = double(c.sh) / c.dh;
        for (int y = 0; y < c.dh; ++y)
            for (int x = 0; x < c.dw; ++x) {
                double sum[3] = {0, 0, 0};
                for (int sy = 0; sy < c.sh; ++sy) {
                    // Reference overlap: a source pixel's unit span intersected with the target
                    // pixel's span from y * fy to (y + 1) * fy. Weighting by the overlap area and
                    // dividing by fx * fy gives the exact area mean; for 9 x 9 to 3 x 3, each
                    // target is the plain mean of a 3 x 3 block.
                    const double oy = std::max(0.0, std::min(sy + 1.0, (y + 1) * fy) - std::max(double(sy), y * fy));
                    if (oy <= 0) continue;
                    for (int sx = 0; sx < c.sw; ++sx) {
                        const double ox =
                            std::max(0.0, std::min(sx + 1.0, (x + 1) * fx) - std::max(double(sx), x * fx));
                        const TColor32 p = src.Pixel(sx, sy);
                        for (int k = 0; k < 3; ++k) sum[k] += ox * oy * ((p >> (8 * k)) & 0xFF);
                    }
                }
                const TColor32 got = dst.Pixel(x, y);
                SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh << " at "
                                                << x << "," << y);
                EXPECT_EQ(got >> 24, 255u);
                // A tolerance of 1 allows the routine's integer rounding.
                for (int k = 0; k < 3; ++k) EXPECT_NEAR(double((got >> (8 * k)) & 0xFF), sum[k] / (fx * fy), 1.0);
            }
    }
}
