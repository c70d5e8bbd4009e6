// Windows BMP (1/4/8/16/24/32 bits, RLE4/RLE8, bit fields, core and V4/V5
// headers), ICO/CUR, and the writers of the 24-bit and 32-bit BMP forms.
#include "base/error.h"
#include "images/image_codecs.h"

#include <algorithm>
#include <cstring>

namespace orlenza {
namespace codec {

namespace {

// Little-endian reads: BMP and ICO store every multi-byte field low byte first.
inline uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t U32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline int32_t I32(const uint8_t* p) { return int32_t(U32(p)); }

// One channel of a bit-field pixel: where its bits lie in the word, and how to widen them to 8
// bits.
struct TMask {
    uint32_t mask = 0;
    int shift = 0, bits = 0;
    // Finds the lowest set bit (shift) and counts the run of set bits above it (bits). For example
    // 0x03E0 gives shift 5 and bits 5. Set bits above a gap are not counted. A zero mask leaves
    // bits at 0, so Get returns 0.
    void Set(uint32_t m) {
        mask = m;
        shift = 0;
        bits = 0;
        if (!m) return;
        while (!((m >> shift) & 1u)) ++shift;
        while (shift + bits < 32 && ((m >> (shift + bits)) & 1u)) ++bits;
    }
    uint8_t Get(uint32_t v) const {
        if (!bits) return 0;
        uint32_t x = (v & mask) >> shift;
        // A channel of 8 bits or more keeps only its top 8 bits.
        if (bits >= 8) return uint8_t(x >> (bits - 8));
        // Widen by replicating the high bits.
        uint32_t r = 0;
        int have = 0;
        while (have < 8) {
            r = (r << bits) | x;
            have += bits;
        }
        // For example, 5 bits holding 0x10 build r = 0x210 over 10 bits, and shifting right by 2
        // gives 0x84 = 132. The value 0x1F builds 0x3FF and gives 255, so full intensity stays
        // full.
        return uint8_t(r >> (have - 8));
    }
};

// The DIB part of a BMP or of an icon entry: an info header at dib[0], then
// masks and palette, then pixels at pixelOffset (relative to dib; 0 = right
// after the palette). heightOverride > 0 replaces the header's height (icons
// store twice the height for the AND mask).
struct TDib {
    int width = 0, height = 0;
    bool topDown = false;
    int bpp = 0;
    uint32_t compression = 0;
    // 12 for the core header; 40 or more for the info header and its longer forms.
    size_t headerSize = 0;
    // paletteEntry is 4 bytes, or 3 after a core header. ParseDib limits paletteCount to what the
    // bits per pixel can index.
    size_t paletteOffset = 0, paletteCount = 0, paletteEntry = 4;
    size_t pixelOffset = 0;
    // Channel masks for 16-bit and bit-field pixels. hasAlphaMask is set only when the file gives
    // an alpha mask that is not zero.
    TMask r, g, b, a;
    bool hasAlphaMask = false;
};

// Checks the header and works out where the palette and the pixels lie. Corrupt is called for a
// short buffer, a plane count other than 1, an unsupported depth or compression, or a pixel start
// past the data. CheckImageSize is given the dimensions.
TDib ParseDib(TByteSpan dib, size_t pixelOffset, int heightOverride) {
    TDib h;
    if (dib.size() < 12) Corrupt();
    const uint8_t* p = dib.data();
    h.headerSize = U32(p);
    int64_t w, hh;
    int planes;
    // Core header: 16-bit unsigned width and 16-bit signed height, so a negative height there also
    // means top-down rows.
    if (h.headerSize == 12) {
        w = U16(p + 4);
        hh = int16_t(U16(p + 6));
        planes = U16(p + 8);
        h.bpp = U16(p + 10);
        h.paletteEntry = 3;
    } else {
        if (h.headerSize < 16 || h.headerSize > dib.size()) Corrupt();
        if (h.headerSize < 40) {
            // OS/2 2.x short header: only the first fields are present.
            w = I32(p + 4);
            hh = I32(p + 8);
            planes = U16(p + 12);
            h.bpp = U16(p + 14);
        } else {
            w = I32(p + 4);
            hh = I32(p + 8);
            planes = U16(p + 12);
            h.bpp = U16(p + 14);
            h.compression = U32(p + 16);
            h.paletteCount = U32(p + 32);
        }
    }
    if (planes != 1) Corrupt();
    // The override keeps the header's sign, so a top-down icon stays top-down: a header height of
    // -64 with an override of 32 gives -32.
    if (heightOverride > 0) hh = hh < 0 ? -int64_t(heightOverride) : heightOverride;
    h.topDown = hh < 0;
    if (hh < 0) hh = -hh;
    CheckImageSize(w, hh);
    h.width = int(w);
    h.height = int(hh);

    switch (h.bpp) {
    case 1: case 4: case 8: case 16: case 24: case 32: break;
    default: Corrupt();
    }
    // compression: 0 RGB, 1 RLE8, 2 RLE4, 3 bit fields, 6 alpha bit fields
    size_t after = h.headerSize;
    switch (h.compression) {
    case 0: break;
    case 1: if (h.bpp != 8) Corrupt(); break;
    case 2: if (h.bpp != 4) Corrupt(); break;
    case 3:
    case 6: {
        if (h.bpp != 16 && h.bpp != 32) Corrupt();
        // Compression 6 always carries an alpha mask. Compression 3 has one only when the header
        // is long enough to hold it.
        size_t n = h.compression == 6 ? 4 : 3;
        const uint8_t* m;
        // A header of 52 bytes or more holds the masks itself, at offset 40. After a shorter
        // header the masks follow it, so the palette and pixel start move 12 or 16 bytes further
        // on.
        if (h.headerSize >= 52) {
            m = p + 40;
            if (h.headerSize >= 56) n = 4;
        } else {
            if (dib.size() < after + 4 * n) Corrupt();
            m = p + after;
            after += 4 * n;
        }
        h.r.Set(U32(m));
        h.g.Set(U32(m + 4));
        h.b.Set(U32(m + 8));
        if (n == 4) {
            h.a.Set(U32(m + 12));
            h.hasAlphaMask = h.a.mask != 0;
        }
        break;
    }
    default: Corrupt(); // JPEG/PNG inside BMP and other schemes are not read
    }
    // Uncompressed 16-bit pixels are 5-5-5, with the top bit unused.
    if (h.compression == 0 && h.bpp == 16) {
        h.r.Set(0x7C00);
        h.g.Set(0x03E0);
        h.b.Set(0x001F);
    }
    if (h.bpp <= 8) {
        // A count of 0, or one beyond 2^bpp, means the full table: 8 bpp gives 256 and 1 bpp gives
        // 2.
        size_t maxCount = size_t(1) << h.bpp;
        if (h.paletteCount == 0 || h.paletteCount > maxCount) h.paletteCount = maxCount;
        h.paletteOffset = after;
        // A short palette is accepted when the file ends early; missing
        // entries read as black.
        size_t avail = after < dib.size() ? (dib.size() - after) / h.paletteEntry : 0;
        after += std::min(avail, h.paletteCount) * h.paletteEntry;
        // With no explicit pixel offset, the pixels follow the entries that are really present, so
        // the count is cut to those. With an offset the full count stays, and PaletteColor reads
        // the absent entries as black.
        if (pixelOffset == 0) h.paletteCount = std::min(avail, h.paletteCount);
    }
    h.pixelOffset = pixelOffset ? pixelOffset : after;
    // Only the start of the pixels is checked here; each reader checks the amount of data it
    // needs.
    if (h.pixelOffset > dib.size()) Corrupt();
    return h;
}

// Opaque black for an index past the table or past the data, so any index a pixel holds can be
// looked up.
TColor32 PaletteColor(TByteSpan dib, const TDib& h, size_t index) {
    if (index >= h.paletteCount) return 0xFF000000u;
    size_t off = h.paletteOffset + index * h.paletteEntry;
    if (off + 3 > dib.size()) return 0xFF000000u;
    const uint8_t* q = dib.data() + off;
    // Palette entries are stored blue, green, red.
    return Color32(q[2], q[1], q[0], 255);
}

// Uncompressed rows. Returns true when the 32-bit data had a usable alpha
// channel (some byte non-zero).
bool ReadRows(TByteSpan dib, const TDib& h, TBitmap32& out) {
    // Rows are padded to whole 32-bit words: 10 pixels at 24 bpp take 30 bytes, rounded up to 32.
    const uint64_t stride = ((uint64_t(h.width) * h.bpp + 31) / 32) * 4;
    const uint64_t need = stride * uint64_t(h.height);
    // Every row must be present. ParseDib has already kept pixelOffset within dib, so the
    // subtraction cannot wrap.
    if (need > dib.size() - h.pixelOffset) Corrupt();
    TColor32 pal[256];
    // All 256 entries are filled even at lower depths, so every index the loops below can form
    // stays inside the array.
    if (h.bpp <= 8)
        for (size_t i = 0; i < 256; ++i) pal[i] = PaletteColor(dib, h, i);
    bool anyAlpha = false;
    // 16-bit pixels always go through the masks; ParseDib sets them to 5-5-5 when the file gives
    // none.
    const bool fields = h.compression == 3 || h.compression == 6 || h.bpp == 16;
    for (int row = 0; row < h.height; ++row) {
        const uint8_t* s = dib.data() + h.pixelOffset + uint64_t(row) * stride;
        // Bottom-up files store the last image row first.
        int y = h.topDown ? row : h.height - 1 - row;
        TColor32* d = out.ScanLine(y);
        switch (h.bpp) {
        case 1:
            // The most significant bit is the leftmost pixel. In 4-bit data the left pixel is the
            // high nibble.
            for (int x = 0; x < h.width; ++x) d[x] = pal[(s[x >> 3] >> (7 - (x & 7))) & 1];
            break;
        case 4:
            for (int x = 0; x < h.width; ++x) d[x] = pal[(s[x >> 1] >> ((x & 1) ? 0 : 4)) & 15];
            break;
        case 8:
            for (int x = 0; x < h.width; ++x) d[x] = pal[s[x]];
            break;
        case 16:
            for (int x = 0; x < h.width; ++x) {
                uint32_t v = U16(s + 2 * x);
                uint8_t a = h.hasAlphaMask ? h.a.Get(v) : 255;
                if (h.hasAlphaMask && a) anyAlpha = true;
                d[x] = Color32(h.r.Get(v), h.g.Get(v), h.b.Get(v), a);
            }
            break;
        case 24:
            for (int x = 0; x < h.width; ++x) d[x] = Color32(s[3 * x + 2], s[3 * x + 1], s[3 * x], 255);
            break;
        case 32:
            if (fields) {
                for (int x = 0; x < h.width; ++x) {
                    uint32_t v = U32(s + 4 * x);
                    uint8_t a = h.hasAlphaMask ? h.a.Get(v) : 255;
                    if (h.hasAlphaMask && a) anyAlpha = true;
                    d[x] = Color32(h.r.Get(v), h.g.Get(v), h.b.Get(v), a);
                }
            } else {
                for (int x = 0; x < h.width; ++x) {
                    uint32_t v = U32(s + 4 * x);
                    // Without masks, the little-endian word is used directly as the pixel. Any
                    // non-zero top byte counts as alpha the file really uses.
                    if (v >> 24) anyAlpha = true;
                    d[x] = v;
                }
            }
            break;
        }
    }
    return anyAlpha;
}

// Decodes RLE8 or RLE4 into a bitmap filled first with palette colour 0, so pixels a delta or an
// early end of line skips show that colour.
void ReadRle(TByteSpan dib, const TDib& h, TBitmap32& out) {
    TColor32 pal[256];
    for (size_t i = 0; i < 256; ++i) pal[i] = PaletteColor(dib, h, i);
    out.Clear(pal[0]);
    const uint8_t* p = dib.data() + h.pixelOffset;
    const size_t n = dib.size() - h.pixelOffset;
    const bool four = h.compression == 2;
    int64_t x = 0, row = 0;
    // put drops pixels outside the bitmap but still advances x, so an over-long run cannot write
    // past a row.
    auto put = [&](unsigned idx) {
        if (x < h.width && row < h.height) {
            int y = h.topDown ? int(row) : h.height - 1 - int(row);
            out.ScanLine(y)[x] = pal[idx];
        }
        ++x;
    };
    size_t i = 0;
    // Stops without raising when fewer than two bytes remain or every row is done.
    while (i + 1 < n && row < h.height) {
        unsigned c = p[i], v = p[i + 1];
        i += 2;
        // Encoded run: a count c, then one index (8-bit), or two indices that alternate, high
        // nibble first (4-bit).
        if (c > 0) {
            for (unsigned k = 0; k < c && x < h.width; ++k)
                put(four ? ((k & 1) ? (v & 15) : (v >> 4)) : v);
            continue;
        }
        if (v == 0) { // end of line
            x = 0;
            ++row;
        } else if (v == 1) { // end of bitmap
            break;
        } else if (v == 2) { // delta
            // A delta cut off by the end of the data ends decoding quietly.
            if (i + 2 > n) break;
            x += p[i];
            row += p[i + 1];
            i += 2;
        } else { // absolute run of v pixels, padded to 16 bits
            // A 4-bit run of 5 pixels takes 3 bytes, and the step below pads that to 4.
            size_t bytes = four ? (v + 1) / 2 : v;
            if (i + bytes > n) Corrupt();
            for (unsigned k = 0; k < v; ++k)
                put(four ? ((k & 1) ? (p[i + k / 2] & 15) : (p[i + k / 2] >> 4)) : p[i + k]);
            i += (bytes + 1) & ~size_t(1);
        }
    }
}

// Shared by BMP and icon decoding. With out null only the header is read into the info. Otherwise
// the pixels are decoded and HasAlpha is narrowed to alpha that is really present. alphaUsed, when
// given, receives whether any alpha byte was non-zero.
TImageInfo DecodeDib(TByteSpan dib, size_t pixelOffset, int heightOverride, TBitmap32* out,
                     bool* alphaUsed) {
    TDib h = ParseDib(dib, pixelOffset, heightOverride);
    TImageInfo info;
    info.Format = ifBmp;
    info.Width = h.width;
    info.Height = h.height;
    info.BitsPerPixel = h.bpp;
    info.HasAlpha = h.bpp == 32 || h.hasAlphaMask;
    if (!out) return info;
    // For example, 100 bytes of RLE data allow at most (100 + 64) * 4096 = 671744 pixels.
    if ((h.compression == 1 || h.compression == 2) &&
        int64_t(h.width) * h.height > (int64_t(dib.size() - h.pixelOffset) + 64) * 4096)
        // A run codes at most 255 pixels in two bytes; jumps and an early end
        // can leave more blank, but not thousands of pixels per byte.
        RaiseError("Image file is corrupted (it declares " + std::to_string(h.width) + " x " +
                   std::to_string(h.height) + " pixels but holds far too little data)");
    CheckDecodeBitmap(h.width, h.height);
    out->SetSize(h.width, h.height);
    bool any = false;
    if (h.compression == 1 || h.compression == 2) ReadRle(dib, h, *out);
    else any = ReadRows(dib, h, *out);
    if (alphaUsed) *alphaUsed = any;
    // A 32-bit (or alpha-mask) image whose alpha bytes are all 0 stores no
    // alpha at all: show it opaque.
    if (info.HasAlpha && !any) {
        TColor32* px = out->Bits();
        for (int64_t k = 0, m = out->PixelCount(); k < m; ++k) px[k] |= 0xFF000000u;
    }
    // HasAlpha ends up true only when the file declared alpha and used it.
    info.HasAlpha = info.HasAlpha && any;
    return info;
}

} // namespace

// Skips the 14-byte file header. The pixel offset in it counts from the start of the file, so it
// is made relative to the DIB.
TImageInfo DecodeBmp(TByteSpan d, TBitmap32* out) {
    // At least the file header plus a 12-byte core header.
    if (d.size() < 14 + 12 || d[0] != 'B' || d[1] != 'M') Corrupt();
    size_t off = U32(d.data() + 10);
    TByteSpan dib = d.subspan(14);
    size_t pixelOffset = off >= 14 ? off - 14 : 0;
    if (pixelOffset > dib.size()) pixelOffset = 0; // a wrong offset: assume right after the palette
    return DecodeDib(dib, pixelOffset, 0, out, nullptr);
}

// Reads the directory, picks one entry, and decodes it either as an embedded PNG or as a DIB
// followed by its AND mask.
TImageInfo DecodeIco(TByteSpan d, TBitmap32* out) {
    if (d.size() < 6 || U16(d.data()) != 0) Corrupt();
    const unsigned type = U16(d.data() + 2);
    const unsigned count = U16(d.data() + 4);
    if ((type != 1 && type != 2) || count == 0 || 6 + size_t(count) * 16 > d.size()) Corrupt();
    // The largest entry, deeper colour breaking ties.
    int best = -1;
    int64_t bestScore = -1;
    for (unsigned i = 0; i < count; ++i) {
        const uint8_t* e = d.data() + 6 + i * 16;
        // A stored 0 means 256 pixels.
        int w = e[0] ? e[0] : 256, h = e[1] ? e[1] : 256;
        // Only icons (type 1) supply a depth here; for cursors the score is the size alone.
        int bpp = type == 1 ? U16(e + 6) : 0;
        uint32_t size = U32(e + 8), off = U32(e + 12);
        // Entries whose data runs outside the file, or is too short to hold a header, are skipped.
        if (off >= d.size() || size > d.size() - off || size < 12) continue;
        // Area times 64 outweighs any depth, so depth only breaks ties: 32x32 at 32 bpp scores
        // 65568, below 48x48 at 4 bpp with 147460.
        int64_t score = int64_t(w) * h * 64 + bpp;
        if (score > bestScore) {
            bestScore = score;
            best = int(i);
        }
    }
    if (best < 0) Corrupt();
    const uint8_t* e = d.data() + 6 + best * 16;
    TByteSpan img = d.subspan(U32(e + 12), U32(e + 8));
    TImageInfo info;
    static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', 13, 10, 26, 10};
    if (img.size() >= 8 && std::memcmp(img.data(), kPng, 8) == 0) {
        info = out ? DecodePng(img, *out) : ProbePng(img);
    } else {
        // DIB with the XOR image over twice the height, followed by the AND mask.
        if (img.size() < 16) Corrupt();
        // The header's height covers the XOR image and the AND mask, so it is halved before
        // parsing, with at least 1 row.
        int64_t hh = I32(img.data() + 8);
        if (hh < 0) hh = -hh;
        int height = int(std::max<int64_t>(1, hh / 2));
        bool alphaUsed = false;
        info = DecodeDib(img, 0, height, out, &alphaUsed);
        // Without usable alpha, the 1-bit AND mask decides transparency: a set bit clears that
        // pixel to fully transparent 0.
        if (out && !alphaUsed) {
            TDib h = ParseDib(img, 0, height);
            uint64_t xorStride = ((uint64_t(h.width) * h.bpp + 31) / 32) * 4;
            // AND rows hold one bit per pixel, padded to 32 bits: 48 pixels take 8 bytes.
            uint64_t andStride = ((uint64_t(h.width) + 31) / 32) * 4;
            uint64_t andOff = h.pixelOffset + xorStride * h.height;
            // Only for uncompressed entries whose mask fits in the data; otherwise the picture
            // stays as DecodeDib left it.
            if (h.compression == 0 && andOff + andStride * h.height <= img.size()) {
                for (int row = 0; row < h.height; ++row) {
                    const uint8_t* s = img.data() + andOff + row * andStride;
                    TColor32* px = out->ScanLine(h.topDown ? row : h.height - 1 - row);
                    for (int x = 0; x < h.width; ++x)
                        if ((s[x >> 3] >> (7 - (x & 7))) & 1) px[x] = 0;
                }
                info.HasAlpha = true;
            }
        }
    }
    info.Format = type == 1 ? ifIco : ifCur;
    return info;
}

} // namespace codec

namespace {

// Little-endian writes into a buffer already sized for them.
void PutU16(TBytes& b, size_t at, uint32_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
void PutU32(TBytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

// Returns the whole file zero-filled, with 54 bytes of headers before the pixels: the 14-byte file
// header and a 40-byte info header. The positive height means bottom-up rows, and compression 0
// means plain rows. Padding bytes stay zero.
TBytes BmpHeader(int w, int h, int bpp, uint64_t imageSize) {
    uint64_t fileSize = 54 + imageSize;
    // The file size field is 32 bits.
    if (fileSize > 0xFFFFFFFFu) RaiseError("Unable to compress");
    TBytes b(size_t(fileSize), 0);
    b[0] = 'B';
    b[1] = 'M';
    PutU32(b, 2, uint32_t(fileSize));
    PutU32(b, 10, 54);
    PutU32(b, 14, 40);
    PutU32(b, 18, uint32_t(w));
    PutU32(b, 22, uint32_t(h));
    PutU16(b, 26, 1);
    PutU16(b, 28, uint32_t(bpp));
    PutU32(b, 30, 0);
    PutU32(b, 34, uint32_t(imageSize));
    return b;
}

} // namespace

// Alpha is dropped. Each row goes in at the position counted from the bottom, as the positive
// height in the header requires.
TBytes EncodeBmp24(const TBitmap32& bmp) {
    const int w = bmp.Width(), h = bmp.Height();
    const uint64_t stride = ((uint64_t(w) * 24 + 31) / 32) * 4;
    TBytes b = BmpHeader(w, h, 24, stride * uint64_t(h));
    for (int y = 0; y < h; ++y) {
        const TColor32* s = bmp.ScanLine(y);
        uint8_t* d = b.data() + 54 + uint64_t(h - 1 - y) * stride;
        for (int x = 0; x < w; ++x) {
            d[3 * x] = BlueComponent(s[x]);
            d[3 * x + 1] = GreenComponent(s[x]);
            d[3 * x + 2] = RedComponent(s[x]);
        }
    }
    return b;
}

TBytes EncodeBmp32(const TBitmap32& bmp) {
    const int w = bmp.Width(), h = bmp.Height();
    // 32-bit rows need no padding.
    const uint64_t stride = uint64_t(w) * 4;
    TBytes b = BmpHeader(w, h, 32, stride * uint64_t(h));
    for (int y = 0; y < h; ++y) {
        const TColor32* s = bmp.ScanLine(y);
        uint8_t* d = b.data() + 54 + uint64_t(h - 1 - y) * stride;
        for (int x = 0; x < w; ++x) {
            d[4 * x] = BlueComponent(s[x]);
            d[4 * x + 1] = GreenComponent(s[x]);
            d[4 * x + 2] = RedComponent(s[x]);
            d[4 * x + 3] = AlphaComponent(s[x]);
        }
    }
    return b;
}

// A short path for uncompressed 32-bit BMPs with a header of 40 bytes or more. It returns false
// for anything else rather than raising, and copies the rows unchanged. consumed receives the
// bytes the file used: pixel offset plus pixel data.
bool DecodeBmp32Exact(TByteSpan d, TBitmap32& out, size_t* consumed) {
    if (d.size() < 54 || d[0] != 'B' || d[1] != 'M') return false;
    const uint8_t* p = d.data();
    uint32_t off = codec::U32(p + 10);
    uint32_t hs = codec::U32(p + 14);
    int64_t w = codec::I32(p + 18), h = codec::I32(p + 22);
    if (hs < 40 || codec::U16(p + 26) != 1 || codec::U16(p + 28) != 32 || codec::U32(p + 30) != 0)
        return false;
    bool topDown = h < 0;
    if (h < 0) h = -h;
    // Rejects a negative width, too many pixels, and a zero in only one dimension; an image 0 by 0
    // passes.
    if (w < 0 || w * h > kMaxBitmapPixels || (w == 0) != (h == 0)) return false;
    // The pixels must start after both headers and within the data.
    if (off < 14 + hs || off > d.size()) return false;
    const uint64_t need = uint64_t(w) * uint64_t(h) * 4;
    if (need > d.size() - off) return false;
    out.SetSize(int(w), int(h));
    for (int64_t row = 0; row < h; ++row) {
        const uint8_t* s = p + off + uint64_t(row) * uint64_t(w) * 4;
        // The bytes are copied as they are, B, G, R, A per pixel, the order EncodeBmp32 writes.
        std::memcpy(out.ScanLine(int(topDown ? row : h - 1 - row)), s, size_t(w) * 4);
    }
    if (consumed) *consumed = off + need;
    return true;
}

} // namespace orlenza
