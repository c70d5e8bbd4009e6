/*
 * Helpers for metafile record data: DecodeDib checks a device-independent bitmap's header and
 * pixel bytes against its record, charges the canvas for its area and converts it to a top-down
 * 32-bit bitmap. It decodes run-length data with DecodeRle and bit-field pixels with MaskShift and
 * Field. ReadRegionRects turns region data into a list of non-empty rectangles, and StockObject
 * builds the default pen, brush or font for a stock index.
 */
#include "metafile/metafile_records.h"

#include <algorithm>

namespace orlenza {

namespace {

// Position and width of a bit-field mask (0 for an empty mask).
void MaskShift(uint32_t mask, int& shift, int& bits) {
    // Shift counts the mask's trailing zero bits and bits counts the run of ones above them; for
    // example, 0x03E0 gives shift 5 and bits 5. Only the lowest run of ones is counted.
    shift = 0;
    bits = 0;
    if (!mask) return;
    while (!(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    while (mask & 1) {
        mask >>= 1;
        ++bits;
    }
}

uint8_t Field(uint32_t v, uint32_t mask, int shift, int bits) {
    if (!bits) return 0;
    const uint32_t f = (v & mask) >> shift;
    // A 32-bit field is handled apart because 1u << 32 is undefined.
    const uint32_t max = bits >= 32 ? 0xFFFFFFFFu : ((1u << bits) - 1);
    // Scales a field to 0..255 with rounding; for example, 5-bit values 31 and 16 give 255 and
    // 132.
    return uint8_t((uint64_t(f) * 255 + max / 2) / max);
}

// Run-length coded 8- or 4-bit pixels into indexes (rows from the bottom;
// untouched pixels stay 0). Stops at the end of the data or of the bitmap.
void DecodeRle(const uint8_t* p, size_t n, int w, int h, bool four, std::vector<uint8_t>& idx) {
    idx.assign(size_t(w) * size_t(h), 0);
    size_t i = 0;
    int x = 0, y = 0;
    auto put = [&](uint8_t v) {
        // Writes outside the bitmap are dropped, but x still advances, so a run that overshoots a
        // row cannot wrap into the next one.
        if (x < w && y < h) idx[size_t(y) * size_t(w) + size_t(x)] = v;
        ++x;
    };
    while (i + 1 < n && y < h) {
        const uint8_t a = p[i], b = p[i + 1];
        i += 2;
        if (a > 0) {
            // An encoded run repeats b a times; in 4-bit mode the high and low nibbles alternate,
            // so a = 3, b = 0x12 gives 1, 2, 1.
            for (int k = 0; k < a && x < w; ++k) put(four ? ((k & 1) ? (b & 15) : (b >> 4)) : b);
        } else if (b == 0) {
            // The escape pair 0,0 ends the line, 0,1 ends the bitmap, and 0,2 moves x and y by the
            // next two bytes.
            x = 0;
            ++y;
        } else if (b == 1) {
            break;
        } else if (b == 2) {
            if (i + 1 >= n) break;
            x += p[i];
            y += p[i + 1];
            i += 2;
        } else {
            // An absolute run of b pixels takes ceil(b / 2) bytes in 4-bit mode and is padded to
            // an even byte count; b = 5 takes 3 bytes and moves i by 4.
            const size_t bytes = four ? (size_t(b) + 1) / 2 : size_t(b);
            if (i + bytes > n) break;
            for (int k = 0; k < b && x < w; ++k) put(four ? ((k & 1) ? (p[i + size_t(k) / 2] & 15) : (p[i + size_t(k) / 2] >> 4)) : p[i + size_t(k)]);
            i += (bytes + 1) & ~size_t(1);
        }
    }
}

} // namespace

bool DecodeDib(const TRec& rec, size_t bmi, size_t bmiSize, size_t bits, size_t bitsSize, bool paletteIndexes,
               TMetafileCanvas& canvas, TBitmap32& out, bool& bottomUp, bool& hasAlpha) {
    // Both out-flags are set first, so they hold defined values on every false return.
    hasAlpha = false;
    bottomUp = true;
    if (paletteIndexes) return false;
    if (bmiSize < 12 || !rec.Has(bmi, bmiSize) || !rec.Has(bits, bitsSize)) return false;
    const TRec h{rec.P + bmi, bmiSize};
    const uint32_t hs = h.U32(0);
    int64_t w, ht;
    int bpp;
    uint32_t compression = 0, clrUsed = 0;
    size_t palOff, palEntry;
    // A 12-byte core header has 16-bit sizes and 3-byte palette entries; larger headers must be at
    // least 40 bytes, fit in bmiSize and use 4-byte entries.
    if (hs == 12) {
        w = h.U16(4);
        ht = h.U16(6);
        bpp = h.U16(10);
        palOff = 12;
        palEntry = 3;
    } else {
        if (hs < 40 || hs > bmiSize) return false;
        w = h.I32(4);
        ht = h.I32(8);
        bpp = h.U16(14);
        compression = h.U32(16);
        clrUsed = h.U32(32);
        palOff = hs;
        palEntry = 4;
    }
    // A negative height marks top-down rows.
    if (ht < 0) {
        bottomUp = false;
        ht = -ht;
    }
    if (w <= 0 || ht <= 0 || w * ht > kMaxDibPixels) return false;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return false;
    const bool rle = compression == 1 || compression == 2;
    // RLE8 requires 8 bits per pixel, RLE4 requires 4, and bit fields require 16 or 32; run-length
    // bitmaps must also be bottom-up.
    if (compression == 1 && bpp != 8) return false;
    if (compression == 2 && bpp != 4) return false;
    if (compression == 3 && bpp != 16 && bpp != 32) return false;
    if (compression > 3) return false; // JPEG, PNG and others inside a DIB are not drawn
    if (rle && !bottomUp) return false;
    // Bit fields: the masks follow a 40-byte header, or sit inside a larger one.
    uint32_t masks[4] = {0, 0, 0, 0};
    // These defaults (5-5-5 and 8-8-8) apply unless bit-field masks replace them.
    if (bpp == 16) masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
    if (bpp == 32) masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;
    if (compression == 3) {
        // With a 40-byte header the three masks follow it, so the palette offset moves past them
        // to 52.
        if (hs == 40) {
            masks[0] = h.U32(40), masks[1] = h.U32(44), masks[2] = h.U32(48);
            palOff = 52;
        } else if (hs >= 52) {
            masks[0] = h.U32(40), masks[1] = h.U32(44), masks[2] = h.U32(48);
            if (hs >= 56) masks[3] = h.U32(52);
        }
        hasAlpha = masks[3] != 0;
    }
    // The colour table.
    std::vector<TColor32> pal;
    if (bpp <= 8) {
        // A colour count of 0 means 2^bpp. The count is capped at 2^bpp and at the entries that
        // fit in bmiSize; for example, 8 bpp with 64 bytes after a 40-byte header gives 16
        // entries.
        uint64_t count = clrUsed ? clrUsed : (uint64_t(1) << bpp);
        count = std::min<uint64_t>(count, uint64_t(1) << bpp);
        if (palOff > bmiSize) return false;
        count = std::min<uint64_t>(count, (bmiSize - palOff) / palEntry);
        pal.resize(size_t(count));
        for (size_t i = 0; i < pal.size(); ++i) {
            const size_t o = palOff + i * palEntry;
            // Entries are stored blue, green, red and are made opaque.
            pal[i] = 0xFF000000u | (uint32_t(h.U8(o + 2)) << 16) | (uint32_t(h.U8(o + 1)) << 8) | h.U8(o);
        }
    }
    // The area is charged before any allocation, so a spent budget fails without decoding.
    if (!canvas.Charge(double(w) * double(ht))) return false;
    const int W = int(w), H = int(ht);
    const uint8_t* src = rec.P + bits;
    std::vector<uint8_t> rleIdx;
    // Rows are padded to 32 bits; for example, 3 pixels at 24 bpp is 72 bits, which gives a
    // 12-byte stride.
    const size_t stride = ((size_t(W) * size_t(bpp) + 31) / 32) * 4;
    if (rle) {
        DecodeRle(src, bitsSize, W, H, bpp == 4, rleIdx);
    } else if (stride * size_t(H) > bitsSize) {
        return false;
    }
    out.SetSize(W, H);
    // The size is checked again because SetSize may not produce the requested size.
    if (out.Width() != W || out.Height() != H) return false;
    int sh[4], nb[4];
    for (int k = 0; k < 4; ++k) MaskShift(masks[k], sh[k], nb[k]);
    // An index past the palette reads as opaque black.
    auto palette = [&](unsigned i) { return i < pal.size() ? pal[i] : TColor32(0xFF000000u); };
    for (int y = 0; y < H; ++y) {
        // Output rows run top-down, so bottom-up data is read from its last row.
        const int fileRow = bottomUp ? H - 1 - y : y;
        TColor32* d = out.ScanLine(y);
        if (rle) {
            const uint8_t* r = rleIdx.data() + size_t(fileRow) * size_t(W);
            for (int x = 0; x < W; ++x) d[x] = palette(r[x]);
            continue;
        }
        const uint8_t* r = src + size_t(fileRow) * stride;
        for (int x = 0; x < W; ++x) {
            switch (bpp) {
            case 1: d[x] = palette((r[x >> 3] >> (7 - (x & 7))) & 1); break;
            case 4: d[x] = palette((x & 1) ? (r[x >> 1] & 15) : (r[x >> 1] >> 4)); break;
            case 8: d[x] = palette(r[x]); break;
            case 24: d[x] = 0xFF000000u | (uint32_t(r[3 * x + 2]) << 16) | (uint32_t(r[3 * x + 1]) << 8) | r[3 * x]; break;
            case 16:
            case 32: {
                uint32_t v;
                // 16-bit pixels are little-endian.
                if (bpp == 16) v = uint32_t(r[2 * x]) | (uint32_t(r[2 * x + 1]) << 8);
                else std::memcpy(&v, r + 4 * size_t(x), 4);
                const uint8_t R = Field(v, masks[0], sh[0], nb[0]), G = Field(v, masks[1], sh[1], nb[1]),
                              B = Field(v, masks[2], sh[2], nb[2]);
                uint8_t A = 255;
                // Alpha comes from an alpha mask, or from the top byte of uncompressed 32-bit
                // pixels; bit fields without an alpha mask stay opaque.
                if (masks[3]) A = Field(v, masks[3], sh[3], nb[3]);
                else if (bpp == 32 && compression == 0) A = uint8_t(v >> 24);
                d[x] = (uint32_t(A) << 24) | (uint32_t(R) << 16) | (uint32_t(G) << 8) | B;
                break;
            }
            default: break;
            }
        }
    }
    return true;
}

std::vector<TRect> ReadRegionRects(const TRec& rec, size_t off, size_t size) {
    std::vector<TRect> rects;
    // Region data holds a header size at 0 and a count at 8, with 16-byte rectangles after the
    // header; short or out-of-record data gives an empty list.
    if (size < 32 || !rec.Has(off, size)) return rects;
    const TRec r{rec.P + off, size};
    const uint32_t hdr = r.U32(0), count = r.U32(8);
    if (hdr < 32 || hdr > size) return rects;
    r.NeedArray(hdr, count, 16);
    rects.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const size_t o = hdr + size_t(i) * 16;
        TRect t(r.I32(o), r.I32(o + 4), r.I32(o + 8), r.I32(o + 12));
        // Empty and inverted rectangles are dropped.
        if (t.Right > t.Left && t.Bottom > t.Top) rects.push_back(t);
    }
    return rects;
}

} // namespace orlenza

namespace orlenza {

bool StockObject(uint32_t index, TMfObject& out) {
    // The object is reset first; an index with no case returns false.
    out = TMfObject();
    auto brush = [&](uint32_t rgb, int style = 0) {
        out.Kind = TMfObject::okBrush;
        out.Brush.Style = style;
        out.Brush.Color = 0xFF000000u | rgb;
    };
    auto pen = [&](uint32_t rgb, uint32_t style = 0) {
        out.Kind = TMfObject::okPen;
        out.Pen.Style = style;
        out.Pen.Color = 0xFF000000u | rgb;
    };
    switch (index) {
    case 0: brush(0xFFFFFF); break;  // WHITE_BRUSH
    case 1: brush(0xC0C0C0); break;  // LTGRAY_BRUSH
    case 2: brush(0x808080); break;  // GRAY_BRUSH
    case 3: brush(0x404040); break;  // DKGRAY_BRUSH
    case 4: brush(0x000000); break;  // BLACK_BRUSH
    // Brush style 1 and pen style 5 are the values that TMfBrush::Null and TMfPen::Null treat as
    // drawing nothing.
    case 5: brush(0, 1); break;      // NULL_BRUSH
    case 6: pen(0xFFFFFF); break;    // WHITE_PEN
    case 7: pen(0x000000); break;    // BLACK_PEN
    case 8: pen(0, 5); break;        // NULL_PEN
    case 18: brush(0xFFFFFF); break; // DC_BRUSH
    case 19: pen(0x000000); break;   // DC_PEN
    case 10: case 11: case 12: case 13: case 14: case 16: case 17:
        out.Kind = TMfObject::okFont;
        // Stock fonts use height -13, with a monospace face for indexes 10, 11 and 16 and a sans
        // face for the others.
        out.Font.Height = -13;
        out.Font.Face = (index == 10 || index == 11 || index == 16) ? "Liberation Mono" : "Liberation Sans";
        break;
    case 15: out.Kind = TMfObject::okOther; break; // DEFAULT_PALETTE
    default: return false;
    }
    return true;
}

} // namespace orlenza
