// Forged and unusual files: a few bytes that declare gigabytes are refused (or
// answered small) within a memory limit set on the process; the orientation
// of a large photo is applied after the import reduction; and the formats that
// a hostile corpus found missing decode correctly.
#include "base/error.h"
#include "images/image_codecs.h"
#include "images/raster_formats.h"
#include "support/memory_limit.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <png.h>
#include <tiffio.h>
#include <webp/encode.h>
#include <zlib.h>

#include <cstring>
#include <string>

using namespace orlenza;
using orlenza::test::RunWithMemoryLimit;

namespace {

void B16(TBytes& b, unsigned v) {
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}
void B32(TBytes& b, uint32_t v) {
    B16(b, v >> 16);
    B16(b, v & 0xFFFF);
}
void L16(TBytes& b, unsigned v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void L32(TBytes& b, uint32_t v) {
    L16(b, v & 0xFFFF);
    L16(b, v >> 16);
}
void Append(TBytes& b, const void* p, size_t n) {
    b.insert(b.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
}

// A JPEG header of any size with one scan of a little entropy data.
TBytes ForgedJpeg(int w, int h, int components, bool progressive) {
    TBytes b = {0xFF, 0xD8};
    auto seg = [&](uint8_t marker, const TBytes& payload) {
        b.push_back(0xFF);
        b.push_back(marker);
        B16(b, unsigned(payload.size() + 2));
        Append(b, payload.data(), payload.size());
    };
    TBytes dqt(65, 1);
    dqt[0] = 0;
    seg(0xDB, dqt);
    TBytes sof = {8};
    B16(sof, unsigned(h));
    B16(sof, unsigned(w));
    sof.push_back(uint8_t(components));
    for (int c = 0; c < components; ++c) sof.insert(sof.end(), {uint8_t(c + 1), 0x11, 0});
    seg(progressive ? 0xC2 : 0xC0, sof);
    TBytes dht = {0x00, 0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 12; ++i) dht.push_back(uint8_t(i));
    seg(0xC4, dht);
    TBytes sos = {uint8_t(components)};
    for (int c = 0; c < components; ++c) sos.insert(sos.end(), {uint8_t(c + 1), 0x00});
    sos.insert(sos.end(), {0, 0, 0});
    seg(0xDA, sos);
    b.insert(b.end(), 64, 0);
    b.insert(b.end(), {0xFF, 0xD9});
    return b;
}

TBytes PngChunk(const char* type, const TBytes& data) {
    TBytes c;
    B32(c, uint32_t(data.size()));
    Append(c, type, 4);
    Append(c, data.data(), data.size());
    B32(c, uint32_t(crc32(crc32(0, reinterpret_cast<const Bytef*>(type), 4), data.data(), uInt(data.size()))));
    return c;
}

// A PNG of w x h at the given depth and colour type whose image data is the
// deflated rows of zero bytes (palette: three entries), with optional chunks
// before the data.
TBytes PngOfZeros(int w, int h, int depth, int type, const TBytes& extra = {}, bool forged = false) {
    TBytes b = {0x89, 'P', 'N', 'G', 13, 10, 26, 10}, ihdr;
    B32(ihdr, uint32_t(w));
    B32(ihdr, uint32_t(h));
    ihdr.insert(ihdr.end(), {uint8_t(depth), uint8_t(type), 0, 0, 0});
    TBytes c = PngChunk("IHDR", ihdr);
    Append(b, c.data(), c.size());
    if (type == 3) {
        c = PngChunk("PLTE", {10, 20, 30, 200, 100, 50, 0, 0, 255});
        Append(b, c.data(), c.size());
    }
    Append(b, extra.data(), extra.size());
    const size_t row = 1 + (size_t(w) * depth * (type == 2 ? 3 : 1) + 7) / 8;
    const size_t raw = forged ? 64 : row * size_t(h);
    z_stream z{};
    deflateInit(&z, 9);
    TBytes zeros(1 << 20, 0), out(deflateBound(&z, uLong(raw)) + 64);
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    for (size_t left = raw; left > 0;) {
        size_t n = std::min(left, zeros.size());
        left -= n;
        z.next_in = zeros.data();
        z.avail_in = uInt(n);
        deflate(&z, left ? Z_NO_FLUSH : Z_FINISH);
    }
    out.resize(z.total_out);
    deflateEnd(&z);
    c = PngChunk("IDAT", out);
    Append(b, c.data(), c.size());
    c = PngChunk("IEND", {});
    Append(b, c.data(), c.size());
    return b;
}

TBytes ExifOrientation(int o) {
    TBytes t = {'I', 'I', 42, 0};
    L32(t, 8);
    L16(t, 1);
    L16(t, 0x0112);
    L16(t, 3);
    L32(t, 1);
    L16(t, unsigned(o));
    L16(t, 0);
    L32(t, 0);
    return t;
}

TBytes GifScreen(int w, int h) {
    TBytes b;
    Append(b, "GIF89a", 6);
    L16(b, unsigned(w));
    L16(b, unsigned(h));
    b.insert(b.end(), {0, 0, 0, ','});
    L16(b, 0);
    L16(b, 0);
    L16(b, 1);
    L16(b, 1);
    b.insert(b.end(), {0, 2, 2, 0x4C, 0x01, 0, ';'});
    return b;
}

TBytes RleBmp(int w, int h) {
    TBytes b = {'B', 'M'};
    L32(b, 14 + 40 + 8 + 2);
    L32(b, 0);
    L32(b, 14 + 40 + 8);
    L32(b, 40);
    L32(b, uint32_t(w));
    L32(b, uint32_t(h));
    L16(b, 1);
    L16(b, 8);
    L32(b, 1); // RLE8
    for (int i = 0; i < 5; ++i) L32(b, i == 3 ? 2 : 0);
    b.insert(b.end(), {0, 0, 0, 0, 255, 255, 255, 0, 0, 1});
    return b;
}

// A bilevel G4 TIFF of w x h with 8 bytes of data.
TBytes G4Tiff(int w, int h) {
    TBytes b = {'I', 'I', 42, 0};
    L32(b, 16);
    b.insert(b.end(), 8, 0);
    const uint32_t e[][3] = {{256, 4, uint32_t(w)}, {257, 4, uint32_t(h)}, {258, 3, 1}, {259, 3, 4}, {262, 3, 0},
                             {273, 4, 8},           {277, 3, 1},           {278, 4, uint32_t(h)}, {279, 4, 8}};
    L16(b, 9);
    for (auto& x : e) {
        L16(b, x[0]);
        L16(b, x[1]);
        L32(b, 1);
        if (x[1] == 3) {
            L16(b, x[2]);
            L16(b, 0);
        } else {
            L32(b, x[2]);
        }
    }
    L32(b, 0);
    return b;
}

std::string DecodeOutcome(const TBytes& data, int reqW = 0, int reqH = 0) {
    try {
        TBitmap32 out;
        TDecodeOptions o;
        o.RequestWidth = reqW;
        o.RequestHeight = reqH;
        DecodeImage(data, out, o);
        return "decoded " + std::to_string(out.Width()) + "x" + std::to_string(out.Height());
    } catch (const EdtpError& e) {
        return e.what();
    }
}

std::string ReadFileBytes(const std::string& path) {
    std::string s;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
        std::fclose(f);
    }
    return s;
}

} // namespace

// Each of these is a few hundred bytes. Decoding any of them must not take more
// than a few megabytes beyond the answer: before the limits, each made the
// decoder allocate one to two gigabytes.
TEST(UntrustedImages, ForgedSizesAreRefusedBeforeTheyAreAllocated) {
    struct Case {
        const char* name;
        TBytes data;
        int reqW, reqH;
        const char* expect;
    } cases[] = {
        {"progressive 16k 4:4:4", ForgedJpeg(16000, 16000, 3, true), 0, 0, "too much memory"},
        {"progressive 16k, scaled by 8", ForgedJpeg(16000, 16000, 3, true), 2000, 2000, "too much memory"},
        {"progressive 16k CMYK", ForgedJpeg(16000, 16000, 4, true), 2000, 2000, "too much memory"},
        {"baseline 16k, scaled by 8", ForgedJpeg(16000, 16000, 3, false), 2000, 2000, "decoded 2000x2000"},
        {"GIF with a 16k screen", GifScreen(16000, 16000), 0, 0, "decoded 1x1"},
        {"RLE BMP of 1 GiB", RleBmp(16384, 16384), 0, 0, "far too little data"},
        {"1-bit PNG of 16k", PngOfZeros(16000, 16000, 1, 0, {}, true), 0, 0, "far too little data"},
        {"G4 TIFF of 16k", G4Tiff(16000, 16000), 0, 0, "too much memory"},
    };
    for (auto& c : cases) {
        EXPECT_LT(c.data.size(), 1000u) << c.name;
        std::string r = RunWithMemoryLimit(96, [&] { return DecodeOutcome(c.data, c.reqW, c.reqH); });
        EXPECT_NE(r.find(c.expect), std::string::npos) << c.name << ": " << r;
    }
}

// A large photo with orientation 6 is reduced as stored and turned small:
// decoded full size (192 MB) it fits the limit once, but not twice.
TEST(UntrustedImages, OrientationIsAppliedAfterTheImportReduction) {
    TBytes exif = PngChunk("eXIf", ExifOrientation(6));
    TBytes big = PngOfZeros(8000, 6000, 8, 3, exif);
    std::string r = RunWithMemoryLimit(300, [&] {
        TBitmap32 out;
        DecodeReduced(big, out, 60, 80, 100, {}); // 236 x 315 pixels, upright
        return std::to_string(out.Width()) + "x" + std::to_string(out.Height()) + " " +
               std::to_string(out.Pixel(10, 10));
    });
    EXPECT_EQ(r, "236x315 " + std::to_string(Color32(10, 20, 30)));

    // The turn itself: a mark in the stored top-left corner ends where each
    // orientation puts it, at the reduced size.
    TBitmap32 stored(40, 20);
    stored.Clear(0xFF000000u);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) stored.SetPixel(x, y, 0xFFFFFFFFu);
    TBytes png = EncodePng(stored, 1, false, false);
    const struct {
        int o;
        int x, y; // where the corner is expected, upright, in a 10 x 20 result
    } turns[] = {{6, 9, 0}, {8, 0, 19}, {5, 0, 0}, {7, 9, 19}};
    for (auto& t : turns) {
        TBytes withExif = png;
        TBytes chunk = PngChunk("eXIf", ExifOrientation(t.o));
        withExif.insert(withExif.begin() + 33, chunk.begin(), chunk.end());
        TBitmap32 out;
        DecodeReduced(withExif, out, 10, 20, 25.4f, {});
        ASSERT_EQ(out.Width(), 10) << t.o;
        ASSERT_EQ(out.Height(), 20) << t.o;
        EXPECT_EQ(out.Pixel(t.x, t.y), 0xFFFFFFFFu) << t.o;
        EXPECT_EQ(out.Pixel(9 - t.x, 19 - t.y), 0xFF000000u) << t.o;
    }
}

// The in-place transposition of large bitmaps gives what the copy gives.
TEST(UntrustedImages, LargeBitmapsTurnInPlace) {
    const int w = 2051, h = 2049; // over 2^22 pixels: turned in place
    TBitmap32 src(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) src.SetPixel(x, y, TColor32(y * 4096 + x));
    for (int o = 5; o <= 8; ++o) {
        TBitmap32 b = src;
        ApplyOrientation(b, o);
        ASSERT_EQ(b.Width(), h);
        ASSERT_EQ(b.Height(), w);
        bool same = true;
        for (int y = 0; y < h && same; ++y)
            for (int x = 0; x < w && same; ++x) {
                int X = o == 5 || o == 8 ? y : h - 1 - y, Y = o == 5 || o == 6 ? x : w - 1 - x;
                same = b.Pixel(X, Y) == src.Pixel(x, y);
            }
        EXPECT_TRUE(same) << o;
    }
}

// 16-bit grey as libpng itself converts it to 8 bits: a grey of 50 stays 50
// (the simplified reader took such files as linear light and gave 121).
TEST(UntrustedImages, SixteenBitPngMatchesLibpng) {
    orlenza::test::TTempFolder dir;
    const int w = 256, h = 3;
    const std::string path = dir / "grey16.png";
    {
        FILE* f = std::fopen(path.c_str(), "wb");
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        png_init_io(png, f);
        png_set_IHDR(png, info, w, h, 16, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        std::vector<uint8_t> row(size_t(w) * 2);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                unsigned v = y == 0 ? x * 257 : y == 1 ? 50 * 257 : unsigned(x * 251 + 3);
                row[2 * size_t(x)] = uint8_t(v >> 8);
                row[2 * size_t(x) + 1] = uint8_t(v);
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
    }
    // libpng's own reading, with its 16 to 8 bit stripping.
    std::vector<std::vector<uint8_t>> ref;
    {
        FILE* f = std::fopen(path.c_str(), "rb");
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        png_init_io(png, f);
        png_read_png(png, info, PNG_TRANSFORM_STRIP_16, nullptr);
        png_bytepp rows = png_get_rows(png, info);
        for (int y = 0; y < h; ++y) ref.emplace_back(rows[y], rows[y] + w);
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(f);
    }
    std::string bytes = ReadFileBytes(path);
    TBitmap32 out;
    DecodeImage(TByteSpan(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), out);
    ASSERT_EQ(out.Width(), w);
    int worst = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            TColor32 c = out.Pixel(x, y);
            EXPECT_EQ(RedComponent(c), GreenComponent(c));
            EXPECT_EQ(AlphaComponent(c), 255);
            worst = std::max(worst, std::abs(int(RedComponent(c)) - int(ref[size_t(y)][size_t(x)])));
        }
    EXPECT_LE(worst, 1);
    EXPECT_EQ(RedComponent(out.Pixel(7, 1)), 50);
}

// BigTIFF, 32-bit float TIFF (clamped), and the first frame of an animated
// WebP: each was refused before.
TEST(UntrustedImages, FormatGaps) {
    orlenza::test::TTempFolder dir;
    auto decodeFile = [](const std::string& path) {
        std::string s = ReadFileBytes(path);
        TBitmap32 out;
        DecodeImage(TByteSpan(reinterpret_cast<const uint8_t*>(s.data()), s.size()), out);
        return out;
    };
    const float values[4] = {-0.5f, 0.0f, 0.5f, 2.0f};
    for (const char* mode : {"w8", "w"}) {
        for (int sampleFormat : {SAMPLEFORMAT_UINT, SAMPLEFORMAT_IEEEFP}) {
            const std::string path = dir / (std::string(mode) + std::to_string(sampleFormat) + ".tif");
            TIFF* t = TIFFOpen(path.c_str(), mode);
            ASSERT_TRUE(t);
            TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 4);
            TIFFSetField(t, TIFFTAG_IMAGELENGTH, 2);
            TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
            TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, sampleFormat == SAMPLEFORMAT_UINT ? 8 : 32);
            TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, sampleFormat);
            TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
            TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
            TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 1);
            for (uint32_t y = 0; y < 2; ++y) {
                if (sampleFormat == SAMPLEFORMAT_UINT) {
                    uint8_t row[4] = {0, 0, 128, 255};
                    TIFFWriteScanline(t, row, y, 0);
                } else {
                    float row[4];
                    std::memcpy(row, values, sizeof row);
                    TIFFWriteScanline(t, row, y, 0);
                }
            }
            TIFFClose(t);
            TBitmap32 out = decodeFile(path);
            ASSERT_EQ(out.Width(), 4) << path;
            ASSERT_EQ(out.Height(), 2) << path;
            const uint8_t expect[4] = {0, 0, 128, 255};
            for (int x = 0; x < 4; ++x) EXPECT_EQ(out.Pixel(x, 1), Color32(expect[x], expect[x], expect[x])) << path;
        }
    }

    // An animation of a red and a blue frame, assembled from two lossless
    // frames the way animation writers lay it out.
    auto frameChunk = [](TColor32 colour) {
        std::vector<uint8_t> rgba(4 * 6 * 4);
        for (size_t i = 0; i < rgba.size(); i += 4) {
            rgba[i] = RedComponent(colour);
            rgba[i + 1] = GreenComponent(colour);
            rgba[i + 2] = BlueComponent(colour);
            rgba[i + 3] = 255;
        }
        uint8_t* out = nullptr;
        size_t n = WebPEncodeLosslessRGBA(rgba.data(), 6, 4, 24, &out);
        TBytes chunk(out + 12, out + n); // the VP8L chunk after "RIFF size WEBP"
        WebPFree(out);
        return chunk;
    };
    TBytes body;
    Append(body, "WEBP", 4);
    Append(body, "VP8X", 4);
    L32(body, 10);
    body.insert(body.end(), {0x02, 0, 0, 0, 5, 0, 0, 3, 0, 0}); // animation; 6 x 4
    Append(body, "ANIM", 4);
    L32(body, 6);
    body.insert(body.end(), {0, 0, 0, 0, 0, 0});
    for (TColor32 c : {Color32(255, 0, 0), Color32(0, 0, 255)}) {
        TBytes frame = frameChunk(c);
        Append(body, "ANMF", 4);
        L32(body, uint32_t(16 + frame.size()));
        body.insert(body.end(), {0, 0, 0, 0, 0, 0, 5, 0, 0, 3, 0, 0, 100, 0, 0, 0});
        Append(body, frame.data(), frame.size());
        if (frame.size() & 1) body.push_back(0);
    }
    TBytes webp = {'R', 'I', 'F', 'F'};
    L32(webp, uint32_t(body.size()));
    Append(webp, body.data(), body.size());
    TImageInfo info = ProbeImage(webp);
    EXPECT_EQ(info.PageCount, 2);
    TBitmap32 out;
    DecodeImage(webp, out);
    ASSERT_EQ(out.Width(), 6);
    ASSERT_EQ(out.Height(), 4);
    EXPECT_EQ(out.Pixel(3, 2), Color32(255, 0, 0));
}
