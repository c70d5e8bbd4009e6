// Our own readers of TGA, PNM (P1-P6), PCX and the composite image of PSD.
#include "base/error.h"
#include "images/image_codecs.h"

#include <algorithm>
#include <cstring>

namespace orlenza {
namespace codec {

namespace {

// Reads a little-endian 16-bit value, as TGA and PCX headers store them; B16 and B32 below read
// big-endian, as 16-bit PNM samples and PSD store them.
inline uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint16_t B16(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }
inline uint32_t B32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// Sequential reader that refuses to run past the end.
struct TReader {
    // p is the buffer start, n its end bound and i the cursor, which callers may start past zero;
    // passing a smaller n confines the reader to one section.
    const uint8_t* p;
    size_t n, i = 0;
    uint8_t Byte() {
        if (i >= n) Corrupt();
        return p[i++];
    }
    // Compares k with n - i rather than i + k so a huge k cannot wrap around; the returned pointer
    // points into the source buffer, so it stays valid only while that buffer lives.
    const uint8_t* Take(size_t k) {
        if (k > n - i) Corrupt();
        const uint8_t* r = p + i;
        i += k;
        return r;
    }
    bool AtEnd() const { return i >= n; }
};

} // namespace

// ---------------------------------------------------------------- TGA

bool LooksLikeTga(TByteSpan d) {
    // Sniffs the format from the 18-byte header alone, so callers can test a buffer without
    // decoding it.
    if (d.size() < 18) return false;
    const uint8_t* h = d.data();
    unsigned cmapType = h[1], type = h[2], depth = h[16];
    unsigned cmapLen = U16(h + 5), cmapDepth = h[7];
    if (cmapType > 1) return false;
    // Image types 1, 2 and 3 are colour-mapped, true-colour and grey; types 9, 10 and 11 are their
    // RLE forms.
    switch (type) {
    case 1: case 9:
        if (cmapType != 1 || depth != 8 || cmapLen == 0) return false;
        break;
    case 2: case 10:
        if (depth != 15 && depth != 16 && depth != 24 && depth != 32) return false;
        break;
    case 3: case 11:
        if (depth != 8 && depth != 16) return false;
        break;
    default: return false;
    }
    if (cmapType == 1 && cmapDepth != 15 && cmapDepth != 16 && cmapDepth != 24 && cmapDepth != 32)
        return false;
    if (U16(h + 12) == 0 || U16(h + 14) == 0) return false;
    if (h[17] & 0xC0) return false; // interleaving bits are never set in real files
    return true;
}

TImageInfo DecodeTga(TByteSpan d, TBitmap32* out) {
    // Rerunning the sniff means every header field used below has already passed its range checks.
    if (!LooksLikeTga(d)) Corrupt();
    const uint8_t* h = d.data();
    const unsigned idLen = h[0], cmapType = h[1], type = h[2];
    const unsigned cmapFirst = U16(h + 3), cmapLen = U16(h + 5), cmapDepth = h[7];
    const int w = U16(h + 12), hh = U16(h + 14);
    const unsigned depth = h[16], desc = h[17];
    // The descriptor byte holds the alpha bit count in its low nibble, right-to-left order in bit
    // 4 and top-down order in bit 5.
    const unsigned alphaBits = desc & 15;
    const bool rightToLeft = desc & 0x10, topDown = desc & 0x20;
    CheckImageSize(w, hh);
    TImageInfo info;
    info.Format = ifTga;
    info.Width = w;
    info.Height = hh;
    info.BitsPerPixel = int(depth);
    // Only true-colour types report alpha; 16-bit grey pixels still take their second byte as
    // alpha in decodePixel.
    info.HasAlpha = (depth == 32 || depth == 16) && alphaBits > 0 && (type == 2 || type == 10);
    // A null bitmap makes this a header-only probe.
    if (!out) return info;

    // The pixel data or colour map starts after the 18-byte header and the variable-length image
    // ID field.
    TReader r{d.data(), d.size(), 18};
    r.Take(idLen);
    // Expands 5-bit fields by repeating their top bits, so r5 = 31 gives 248 | 7 = 255 and r5 = 16
    // gives 128 | 4 = 132; 24- and 32-bit data is stored blue first.
    auto color = [&](const uint8_t* s, unsigned bits, bool useAlpha) -> TColor32 {
        switch (bits) {
        case 15:
        case 16: {
            unsigned v = U16(s);
            uint8_t r5 = uint8_t((v >> 10) & 31), g5 = uint8_t((v >> 5) & 31), b5 = uint8_t(v & 31);
            uint8_t a = (bits == 16 && useAlpha) ? ((v & 0x8000) ? 255 : 0) : 255;
            return Color32(uint8_t((r5 << 3) | (r5 >> 2)), uint8_t((g5 << 3) | (g5 >> 2)),
                           uint8_t((b5 << 3) | (b5 >> 2)), a);
        }
        case 24: return Color32(s[2], s[1], s[0], 255);
        default: return Color32(s[2], s[1], s[0], useAlpha ? s[3] : 255);
        }
    };
    // The palette is indexed from 0, so entries below cmapFirst stay opaque black; with cmapFirst
    // = 2 and cmapLen = 3 it has 5 entries, 0 and 1 black.
    std::vector<TColor32> pal;
    if (cmapType == 1) {
        unsigned eb = (cmapDepth + 7) / 8;
        const uint8_t* m = r.Take(size_t(cmapLen) * eb);
        pal.resize(size_t(cmapFirst) + cmapLen, 0xFF000000u);
        for (unsigned i = 0; i < cmapLen; ++i) pal[cmapFirst + i] = color(m + i * eb, cmapDepth, cmapDepth == 32);
    }
    // Bytes per pixel rounds up, so depth 15 uses 2 bytes.
    const unsigned bpp = (depth + 7) / 8;
    const bool rle = type >= 9;
    const bool grey = type == 3 || type == 11;
    CheckDecodeBitmap(w, hh);
    out->SetSize(w, hh);
    // k counts pixels in file order across the whole image, so RLE packets may cross scan lines.
    const uint64_t total = uint64_t(w) * hh;
    uint64_t k = 0;
    uint8_t px[4] = {};
    auto decodePixel = [&](const uint8_t* s) -> TColor32 {
        if (grey) return Color32(s[0], s[0], s[0], depth == 16 ? s[1] : 255);
        // An index past the palette yields opaque black instead of reading out of range.
        if (type == 1 || type == 9) return s[0] < pal.size() ? pal[s[0]] : 0xFF000000u;
        return color(s, depth, info.HasAlpha);
    };
    // Maps the linear index to coordinates, flipping rows unless the image is top-down; with w = 4
    // and hh = 3, k = 9 gives x = 1 and y = 2, which bottom-up becomes row 0.
    auto store = [&](TColor32 c) {
        int x = int(k % uint64_t(w)), y = int(k / uint64_t(w));
        if (rightToLeft) x = w - 1 - x;
        if (!topDown) y = hh - 1 - y;
        out->ScanLine(y)[x] = c;
        ++k;
    };
    bool anyAlpha = false;
    // Stops once every pixel is stored, so trailing bytes are ignored, while short data raises
    // through Take or Byte.
    while (k < total) {
        if (!rle) {
            TColor32 c = decodePixel(r.Take(bpp));
            anyAlpha |= AlphaComponent(c) != 0;
            store(c);
            continue;
        }
        unsigned c = r.Byte();
        // The low 7 bits give a count of 1 to 128; the high bit marks one repeated pixel rather
        // than that many literal pixels.
        unsigned cnt = (c & 0x7F) + 1;
        if (c & 0x80) {
            std::memcpy(px, r.Take(bpp), bpp);
            TColor32 v = decodePixel(px);
            anyAlpha |= AlphaComponent(v) != 0;
            // The count is cut at the last pixel, so a packet running past the image end writes
            // nothing outside the bitmap.
            for (unsigned i = 0; i < cnt && k < total; ++i) store(v);
        } else {
            for (unsigned i = 0; i < cnt && k < total; ++i) {
                TColor32 v = decodePixel(r.Take(bpp));
                anyAlpha |= AlphaComponent(v) != 0;
                store(v);
            }
        }
    }
    if (info.HasAlpha && !anyAlpha) {
        // Alpha bits declared but all zero: many writers leave them unset.
        TColor32* p = out->Bits();
        for (uint64_t i = 0; i < total; ++i) p[i] |= 0xFF000000u;
        info.HasAlpha = false;
    }
    return info;
}

// ---------------------------------------------------------------- PNM

TImageInfo DecodePnm(TByteSpan d, TBitmap32* out) {
    // The magic number must be P followed by a digit from 1 to 6.
    if (d.size() < 3 || d[0] != 'P' || d[1] < '1' || d[1] > '6') Corrupt();
    const int kind = d[1] - '0';
    size_t i = 2;
    // A comment runs up to the line break, which the whitespace branch then consumes on the next
    // pass.
    auto skipSpace = [&] {
        while (i < d.size()) {
            if (d[i] == '#') {
                while (i < d.size() && d[i] != '\n' && d[i] != '\r') ++i;
            } else if (d[i] == ' ' || d[i] == '\t' || d[i] == '\n' || d[i] == '\r' || d[i] == '\v' ||
                       d[i] == '\f') {
                ++i;
            } else {
                break;
            }
        }
    };
    // Reads one decimal number after any whitespace or comments, failing if no digit follows and
    // stopping before the value passes 0x7FFFFFFF so it cannot overflow.
    auto number = [&]() -> int64_t {
        skipSpace();
        if (i >= d.size() || d[i] < '0' || d[i] > '9') Corrupt();
        int64_t v = 0;
        while (i < d.size() && d[i] >= '0' && d[i] <= '9') {
            v = v * 10 + (d[i] - '0');
            if (v > 0x7FFFFFFF) Corrupt();
            ++i;
        }
        return v;
    };
    const int64_t w = number(), h = number();
    const bool bitmap = kind == 1 || kind == 4;
    // P1 and P4 have no maxval field and are treated as maxval 1.
    const int64_t maxval = bitmap ? 1 : number();
    if (maxval < 1 || maxval > 65535) Corrupt();
    CheckImageSize(w, h);
    const int channels = (kind == 3 || kind == 6) ? 3 : 1;
    TImageInfo info;
    info.Format = ifPnm;
    info.Width = int(w);
    info.Height = int(h);
    // P6 with maxval 65535, for example, reports 3 × 16 = 48 bits.
    info.BitsPerPixel = bitmap ? 1 : channels * (maxval > 255 ? 16 : 8);
    if (!out) return info;
    if (kind >= 4) {
        // exactly one white-space byte before the raster
        if (i >= d.size()) Corrupt();
        ++i;
    }
    CheckDecodeBitmap(w, h);
    out->SetSize(int(w), int(h));
    // Rounds to the nearest 8-bit value after clamping to maxval; with maxval 1000, a sample of
    // 500 gives (127500 + 500) / 1000 = 128.
    auto scale = [&](int64_t v) -> uint8_t {
        if (v > maxval) v = maxval;
        return uint8_t((v * 255 + maxval / 2) / maxval);
    };
    if (kind == 4) {
        // P4 rows are packed MSB first and padded to whole bytes, so w = 10 gives 2 bytes per row;
        // a set bit is black.
        const uint64_t stride = (uint64_t(w) + 7) / 8;
        // Checking the whole raster up front lets the row loops index without per-byte bounds
        // checks.
        if (stride * uint64_t(h) > d.size() - i) Corrupt();
        for (int y = 0; y < h; ++y) {
            const uint8_t* s = d.data() + i + uint64_t(y) * stride;
            TColor32* p = out->ScanLine(y);
            for (int x = 0; x < w; ++x) p[x] = ((s[x >> 3] >> (7 - (x & 7))) & 1) ? 0xFF000000u : 0xFFFFFFFFu;
        }
    } else if (kind >= 5) {
        // Samples above 255 need two bytes each, read big-endian.
        const int bytes = maxval > 255 ? 2 : 1;
        const uint64_t stride = uint64_t(w) * channels * bytes;
        if (stride * uint64_t(h) > d.size() - i) Corrupt();
        for (int y = 0; y < h; ++y) {
            const uint8_t* s = d.data() + i + uint64_t(y) * stride;
            TColor32* p = out->ScanLine(y);
            for (int x = 0; x < w; ++x) {
                uint8_t c[3];
                for (int ch = 0; ch < channels; ++ch) {
                    const uint8_t* q = s + (uint64_t(x) * channels + ch) * bytes;
                    c[ch] = scale(bytes == 2 ? B16(q) : *q);
                }
                p[x] = channels == 3 ? Color32(c[0], c[1], c[2]) : Color32(c[0], c[0], c[0]);
            }
        }
    } else {
        // ASCII forms; P1 digits may run together without spaces.
        for (int y = 0; y < h; ++y) {
            TColor32* p = out->ScanLine(y);
            for (int x = 0; x < w; ++x) {
                if (kind == 1) {
                    // P1 takes one digit character per pixel, so whitespace between digits is
                    // optional.
                    skipSpace();
                    if (i >= d.size() || (d[i] != '0' && d[i] != '1')) Corrupt();
                    p[x] = d[i++] == '1' ? 0xFF000000u : 0xFFFFFFFFu;
                } else {
                    uint8_t c[3];
                    for (int ch = 0; ch < channels; ++ch) c[ch] = scale(number());
                    p[x] = channels == 3 ? Color32(c[0], c[1], c[2]) : Color32(c[0], c[0], c[0]);
                }
            }
        }
    }
    return info;
}

// ---------------------------------------------------------------- PCX

TImageInfo DecodePcx(TByteSpan d, TBitmap32* out) {
    // Requires the 128-byte header, the 0x0A marker byte and encoding 1, which is run-length
    // coding.
    if (d.size() < 128 || d[0] != 0x0A || d[2] != 1) Corrupt();
    const uint8_t* h = d.data();
    const int bits = h[3];
    // The window is inclusive, so width is xmax - xmin + 1; the 64-bit sum can go negative instead
    // of wrapping.
    const int64_t w = int64_t(U16(h + 8)) - U16(h + 4) + 1;
    const int64_t hh = int64_t(U16(h + 10)) - U16(h + 6) + 1;
    const int planes = h[65];
    const size_t bpl = U16(h + 66);
    CheckImageSize(w, hh);
    const bool ok = (bits == 1 && (planes == 1 || planes == 3 || planes == 4)) ||
                    (bits == 8 && (planes == 1 || planes == 3 || planes == 4)) || (bits == 4 && planes == 1) ||
                    (bits == 2 && planes == 1);
    // Each plane line must hold w × bits bits; w = 10 at 1 bit needs bpl of at least 2.
    if (!ok || bpl == 0 || bpl * 8 < uint64_t(w) * bits) Corrupt();
    TImageInfo info;
    info.Format = ifPcx;
    info.Width = int(w);
    info.Height = int(hh);
    info.BitsPerPixel = bits * planes;
    info.HasAlpha = bits == 8 && planes == 4;
    if (!out) return info;

    // 256-colour palette: 0x0C and 768 bytes at the very end.
    TColor32 pal[256];
    // The header carries a 16-colour palette at offset 16, three bytes per entry.
    for (int i = 0; i < 16; ++i) pal[i] = Color32(h[16 + 3 * i], h[17 + 3 * i], h[18 + 3 * i]);
    for (int i = 16; i < 256; ++i) pal[i] = 0xFF000000u;
    if (bits == 8 && planes == 1) {
        // An 8-bit single-plane file keeps its 256-colour palette in the last 768 bytes, preceded
        // by a 0x0C marker.
        if (d.size() < 128 + 769 || d[d.size() - 769] != 0x0C) Corrupt();
        const uint8_t* q = d.data() + d.size() - 768;
        for (int i = 0; i < 256; ++i) pal[i] = Color32(q[3 * i], q[3 * i + 1], q[3 * i + 2]);
    }
    // Monochrome files ignore the header palette and use black for 0 and white for 1.
    if (bits == 1 && planes == 1) {
        pal[0] = 0xFF000000u;
        pal[1] = 0xFFFFFFFFu;
    }
    CheckDecodeBitmap(w, hh, int64_t(bpl) * planes);
    out->SetSize(int(w), int(hh));
    // A decoded scan line holds all planes back to back, bpl bytes each.
    const size_t lineBytes = bpl * size_t(planes);
    std::vector<uint8_t> line(lineBytes);
    TReader r{d.data(), d.size(), 128};
    for (int y = 0; y < hh; ++y) {
        size_t k = 0;
        while (k < lineBytes) {
            uint8_t c = r.Byte();
            // A byte with both top bits set carries a count in its low 6 bits and repeats the next
            // byte; any other byte is a single literal, and a count of 0 writes nothing.
            if ((c & 0xC0) == 0xC0) {
                size_t cnt = c & 0x3F;
                uint8_t v = r.Byte();
                // Runs are cut at the line end, so any excess in a run is dropped rather than
                // carried to the next line.
                for (size_t j = 0; j < cnt && k < lineBytes; ++j) line[k++] = v;
            } else {
                line[k++] = c;
            }
        }
        TColor32* p = out->ScanLine(y);
        for (int x = 0; x < w; ++x) {
            if (bits == 8 && planes >= 3) {
                // Planar colour stores red, green, blue and optional alpha as separate bpl-byte
                // planes.
                p[x] = Color32(line[x], line[bpl + x], line[2 * bpl + x], planes == 4 ? line[3 * bpl + x] : 255);
            } else if (bits == 8) {
                p[x] = pal[line[x]];
            } else if (bits == 4) {
                // Four-bit pixels take the high nibble first.
                p[x] = pal[(line[x >> 1] >> ((x & 1) ? 0 : 4)) & 15];
            } else if (bits == 2) {
                p[x] = pal[(line[x >> 2] >> (6 - 2 * (x & 3))) & 3];
            } else {
                unsigned idx = 0;
                // Plane pl supplies bit pl of the palette index, so 3 planes give 8 colours and 4
                // planes give 16.
                for (int pl = 0; pl < planes; ++pl) idx |= unsigned((line[pl * bpl + (x >> 3)] >> (7 - (x & 7))) & 1) << pl;
                p[x] = pal[idx];
            }
        }
    }
    return info;
}

// ---------------------------------------------------------------- PSD

TImageInfo DecodePsd(TByteSpan d, TBitmap32* out) {
    // Requires the 26-byte header, the 8BPS signature and version 1.
    if (d.size() < 26 || std::memcmp(d.data(), "8BPS", 4) != 0 || B16(d.data() + 4) != 1) Corrupt();
    const uint8_t* h = d.data();
    const unsigned channels = B16(h + 12);
    // The header stores height before width, both as big-endian 32-bit values.
    const int64_t hh = B32(h + 14), w = B32(h + 18);
    const unsigned depth = B16(h + 22), mode = B16(h + 24);
    if (channels < 1 || channels > 56) Corrupt();
    if (depth != 1 && depth != 8 && depth != 16) Corrupt();
    // bitmap, grey, indexed, RGB, CMYK, multichannel, duotone
    if (mode != 0 && mode != 1 && mode != 2 && mode != 3 && mode != 4 && mode != 7 && mode != 8) Corrupt();
    // Bitmap mode and 1-bit depth must occur together.
    if ((mode == 0) != (depth == 1)) Corrupt();
    if (mode == 3 && channels < 3) Corrupt();
    if (mode == 4 && channels < 4) Corrupt();
    CheckImageSize(w, hh);
    TImageInfo info;
    info.Format = ifPsd;
    info.Width = int(w);
    info.Height = int(hh);
    TReader r{d.data(), d.size(), 26};
    const uint8_t* cmode = nullptr;
    // cmode points at the colour mode data, whose length later decides whether the indexed palette
    // is present.
    uint32_t cmodeLen = B32(r.Take(4));
    cmode = r.Take(cmodeLen);
    r.Take(B32(r.Take(4))); // image resources
    // Layer and mask section: a negative layer count means the first extra
    // channel of the composite holds its transparency.
    uint32_t lmLen = B32(r.Take(4));
    size_t lmStart = r.i;
    bool mergedAlpha = false;
    // The layer info section starts with a 4-byte length followed by a signed 16-bit layer count;
    // this sub-reader cannot pass the section end or the file end.
    if (lmLen >= 6) {
        TReader lr{d.data(), std::min(d.size(), lmStart + size_t(lmLen)), lmStart};
        uint32_t liLen = B32(lr.Take(4));
        if (liLen >= 2) mergedAlpha = int16_t(B16(lr.Take(2))) < 0;
    }
    r.Take(lmLen);
    const unsigned colorCh = mode == 3 ? 3 : mode == 4 ? 4 : 1;
    // Alpha is only reported for RGB and grey images that have an extra channel and a negative
    // layer count.
    const bool alpha = (mode == 3 || mode == 1) && channels > colorCh && mergedAlpha;
    info.BitsPerPixel = int(depth * (colorCh + (alpha ? 1 : 0)));
    info.HasAlpha = alpha;
    if (!out) return info;

    // Compression 0 stores raw planes and compression 1 uses PackBits rows.
    const unsigned comp = B16(r.Take(2));
    if (comp > 1) RaiseError("No suitable codec found");
    // Only the colour channels and the alpha channel are decoded; any further channels are
    // skipped.
    const unsigned useCh = std::min(channels, colorCh + (alpha ? 1u : 0u));
    // A 1-bit row packs 8 pixels per byte, so w = 10 gives 2 bytes; at 16 bits w = 10 gives 20
    // bytes.
    const size_t rowBytes = depth == 1 ? size_t((w + 7) / 8) : size_t(w) * (depth / 8);
    const uint64_t planeBytes = uint64_t(rowBytes) * uint64_t(hh);
    CheckDecodeBitmap(w, hh, int64_t(planeBytes * useCh));
    // PackBits turns 2 input bytes into at most 128 output bytes, so larger planes could not come
    // from this file.
    if (planeBytes * useCh > uint64_t(d.size()) * 128 + 1024) Corrupt(); // cannot unpack to that much
    std::vector<uint8_t> planes;
    if (comp == 0) {
        const uint8_t* src = r.Take(size_t(planeBytes * useCh));
        planes.assign(src, src + planeBytes * useCh);
    } else {
        planes.assign(size_t(planeBytes * useCh), 0);
        // Row byte counts of every channel (also of those we skip), then rows.
        const uint8_t* counts = r.Take(size_t(uint64_t(hh) * channels * 2));
        for (unsigned ch = 0; ch < useCh; ++ch) {
            for (int64_t y = 0; y < hh; ++y) {
                size_t len = B16(counts + (uint64_t(ch) * hh + y) * 2);
                const uint8_t* s = r.Take(len);
                uint8_t* o = planes.data() + ch * planeBytes + uint64_t(y) * rowBytes;
                size_t k = 0, i = 0;
                while (i < len && k < rowBytes) {
                    // n of 0 to 127 copies n + 1 literal bytes, n of -127 to -1 repeats the next
                    // byte 1 - n times, and -128 does nothing; output past rowBytes is cut while
                    // input is still consumed.
                    int n = int8_t(s[i++]);
                    if (n >= 0) {
                        size_t c = size_t(n) + 1;
                        if (c > len - i) Corrupt();
                        c = std::min(c, rowBytes - k);
                        std::memcpy(o + k, s + i, c);
                        i += size_t(n) + 1;
                        k += c;
                    } else if (n != -128) {
                        if (i >= len) Corrupt();
                        size_t c = std::min(size_t(1 - n), rowBytes - k);
                        std::memset(o + k, s[i++], c);
                        k += c;
                    }
                }
            }
        }
    }
    // Indexed images carry 768 bytes of colour data: 256 reds, then 256 greens, then 256 blues.
    TColor32 pal[256];
    for (int i = 0; i < 256; ++i) {
        if (mode == 2 && cmodeLen >= 768)
            pal[i] = Color32(cmode[i], cmode[256 + i], cmode[512 + i]);
        else
            pal[i] = Color32(uint8_t(i), uint8_t(i), uint8_t(i));
    }
    out->SetSize(int(w), int(hh));
    // A 16-bit sample is reduced to its first, high-order byte.
    auto sample = [&](unsigned ch, int64_t x, int64_t y) -> uint8_t {
        const uint8_t* p = planes.data() + ch * planeBytes + uint64_t(y) * rowBytes;
        return depth == 16 ? p[2 * x] : p[x];
    };
    for (int64_t y = 0; y < hh; ++y) {
        TColor32* o = out->ScanLine(int(y));
        for (int64_t x = 0; x < w; ++x) {
            TColor32 c;
            if (mode == 0) {
                const uint8_t* p = planes.data() + uint64_t(y) * rowBytes;
                // Bitmap mode reads plane 0 MSB first, with a set bit shown as black.
                c = ((p[x >> 3] >> (7 - (x & 7))) & 1) ? 0xFF000000u : 0xFFFFFFFFu;
            } else if (mode == 2) {
                c = pal[sample(0, x, y)];
            } else if (mode == 3) {
                c = Color32(sample(0, x, y), sample(1, x, y), sample(2, x, y), alpha ? sample(3, x, y) : 255);
            } else if (mode == 4) {
                // Stored inverted: 255 means no ink.
                unsigned C = 255 - sample(0, x, y), M = 255 - sample(1, x, y), Y = 255 - sample(2, x, y),
                         K = 255 - sample(3, x, y);
                // Because C = 255 - sample, 255 - C is the stored byte, so red is the stored C
                // byte times the stored K byte over 255; 255 and 128 give 128.
                c = Color32(uint8_t((255 - C) * (255 - K) / 255), uint8_t((255 - M) * (255 - K) / 255),
                            uint8_t((255 - Y) * (255 - K) / 255));
            } else {
                uint8_t v = sample(0, x, y);
                // Grey, duotone and multichannel images all show channel 0 as grey.
                c = Color32(v, v, v, (mode == 1 && alpha) ? sample(1, x, y) : 255);
            }
            o[x] = c;
        }
    }
    return info;
}

} // namespace codec
} // namespace orlenza
