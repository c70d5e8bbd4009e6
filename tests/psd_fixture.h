/*
 * Builds a whole PSD file in memory for tests. MakeTestPsd writes the header, then turns each
 * layer's bitmap into one byte plane per channel and hands each plane to PsdChannel to encode.
 * PsdChannel uses PsdPackBits for PackBits rows and zlib's compress for zip. Layer records and
 * channel data go into two separate buffers that are joined only after the last layer, because the
 * file keeps all records ahead of all channel data. Every number is written big-endian through
 * PsdPut16 and PsdPut32, and the merged image comes last with compression word 0.
 */
#pragma once
// A small writer of layered PSD files for tests: RGB or greyscale, 8 or 16
// bits, each layer's channels raw, PackBits or zip (with prediction), with
// names (optionally a Unicode name block), visibility, opacity, a layer mask
// and group markers. The merged image is written raw from a given bitmap.
#include "images/hck_codec.h"
#include "raster/bitmap32.h"

#include <zlib.h>

#include <string>
#include <vector>

namespace orlenza::test {

// Bounds is both the record's rectangle and the size of the planes read from Pixels; Pixels is
// read at (x, y) for x below the width and y below the height.
struct TTestPsdLayer {
    std::string Name = "Layer";
    std::u16string UnicodeName; // written as a "luni" block when not empty
    TRect Bounds;
    // Bounds' size, straight ARGB.
    TBitmap32 Pixels;
    // When false, the alpha channel (id -1) is left out, so the layer has only its colour
    // channels.
    bool WriteAlpha = true;
    bool Visible = true;
    uint8_t Opacity = 255;
    int Compression = 0; // 0 raw, 1 PackBits, 3 zip with prediction
    // 0 a layer; 1 a group folder; 3 the end of a group.
    uint32_t Section = 0;
    // A layer mask when not empty (rectangle and its values, row-major).
    TRect MaskBounds;
    std::vector<uint8_t> Mask;
    // Written as the byte right after the mask rectangle, and only when Mask is not empty.
    uint8_t MaskDefault = 0;
};

// High byte first; only the low 16 bits of v are kept, so 0x12345 writes 0x23 0x45.
inline void PsdPut16(TBytes& b, uint32_t v) {
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}
// High half first, so 0x01020304 becomes the bytes 01 02 03 04.
inline void PsdPut32(TBytes& b, uint32_t v) {
    PsdPut16(b, v >> 16);
    PsdPut16(b, v & 0xFFFF);
}

// PackBits of one row.
inline TBytes PsdPackBits(const uint8_t* p, size_t n) {
    // Greedy encoding: three or more equal bytes (at most 128) become a header of 1 - run followed
    // by the byte; otherwise literals are gathered up to 128, with header lit - 1. For example, 5
    // 5 5 7 becomes FE 05 00 07.
    TBytes out;
    size_t i = 0;
    while (i < n) {
        size_t run = 1;
        while (i + run < n && run < 128 && p[i + run] == p[i]) ++run;
        // A pair of equal bytes saves nothing as a run, so it stays in the literal stream.
        if (run >= 3) {
            out.push_back(uint8_t(int8_t(1 - int(run))));
            out.push_back(p[i]);
            i += run;
            continue;
        }
        size_t lit = 0;
        while (i + lit < n && lit < 128) {
            // Literals stop just before a triple so that the next pass codes it as a run. Position
            // i itself did not start a triple, so lit ends at 1 or more and lit - 1 cannot wrap.
            if (i + lit + 2 < n && p[i + lit] == p[i + lit + 1] && p[i + lit] == p[i + lit + 2]) break;
            ++lit;
        }
        out.push_back(uint8_t(lit - 1));
        out.insert(out.end(), p + i, p + i + lit);
        i += lit;
    }
    return out;
}

// One channel's data (compression word included) from samples of 8 bits
// (bps 2 writes each as v * 257).
inline TBytes PsdChannel(const std::vector<uint8_t>& v, int w, int h, int bps, int comp) {
    // Rows are built as bytes first and then written raw, PackBits-coded or zipped, after the
    // 16-bit compression word.
    TBytes row, out;
    PsdPut16(out, uint32_t(comp));
    std::vector<TBytes> rows;
    for (int y = 0; y < h; ++y) {
        row.clear();
        for (int x = 0; x < w; ++x) {
            // At 16 bits each sample byte is pushed twice, giving the big-endian value v * 257;
            // for example, 0x80 becomes 0x8080.
            if (bps == 2) row.push_back(v[size_t(y * w + x)]);
            row.push_back(v[size_t(y * w + x)]);
        }
        rows.push_back(row);
    }
    if (comp == 0) {
        for (auto& r : rows) out.insert(out.end(), r.begin(), r.end());
    } else if (comp == 1) {
        std::vector<TBytes> packed;
        for (auto& r : rows) packed.push_back(PsdPackBits(r.data(), r.size()));
        // PackBits needs every row's byte count ahead of any packed row, so all rows are packed
        // into a list first.
        for (auto& p : packed) PsdPut16(out, uint32_t(p.size()));
        for (auto& p : packed) out.insert(out.end(), p.begin(), p.end());
    } else {
        TBytes plain;
        for (auto& r : rows) {
            // Differences from the sample before (16-bit samples as numbers).
            if (bps == 1) {
                // The loop runs from the end so that each difference uses the previous sample
                // before it changes; the first sample is kept, so 10 12 15 becomes 10 2 3.
                for (size_t x = r.size(); x-- > 1;) r[x] = uint8_t(r[x] - r[x - 1]);
            } else {
                // The same at 16 bits, on big-endian pairs, with differences wrapping modulo
                // 65536.
                for (size_t x = r.size() / 2; x-- > 1;) {
                    uint16_t a = uint16_t((r[2 * x] << 8) | r[2 * x + 1]);
                    uint16_t b = uint16_t((r[2 * x - 2] << 8) | r[2 * x - 1]);
                    uint16_t d = uint16_t(a - b);
                    r[2 * x] = uint8_t(d >> 8);
                    r[2 * x + 1] = uint8_t(d);
                }
            }
            plain.insert(plain.end(), r.begin(), r.end());
        }
        // compressBound sizes the buffer for the worst case; compress writes the real length back
        // into n, which trims the copy below.
        uLongf n = compressBound(uLong(plain.size()));
        TBytes z(n);
        compress(z.data(), &n, plain.data(), uLong(plain.size()));
        // Zip data has no row table: all rows form one zlib stream.
        out.insert(out.end(), z.begin(), z.begin() + long(n));
    }
    return out;
}

// mode 3 RGB or 1 greyscale (grey taken from the red byte); depth 8 or 16.
inline TBytes MakeTestPsd(int w, int h, const std::vector<TTestPsdLayer>& layers, const TBitmap32& merged,
                          int mode = 3, int depth = 8) {
    // Bytes per sample: 1 at depth 8, 2 at depth 16.
    const int bps = depth / 8;
    const int colorCh = mode == 3 ? 3 : 1;
    // Header order: signature, version 1, six zero bytes, channel count, height, width, depth,
    // mode.
    TBytes d = {'8', 'B', 'P', 'S'};
    PsdPut16(d, 1);
    d.insert(d.end(), 6, 0);
    PsdPut16(d, uint32_t(colorCh));
    PsdPut32(d, uint32_t(h));
    PsdPut32(d, uint32_t(w));
    PsdPut16(d, uint32_t(depth));
    PsdPut16(d, uint32_t(mode));
    PsdPut32(d, 0); // colour mode data
    PsdPut32(d, 0); // image resources

    TBytes records, channels;
    for (const TTestPsdLayer& L : layers) {
        const int lw = L.Bounds.Width(), lh = L.Bounds.Height();
        // Takes one byte per pixel at the given shift: 16 is red, 8 green, 0 blue, 24 alpha.
        // Greyscale uses only c = 0, so it reads red.
        auto plane = [&](int shift) {
            std::vector<uint8_t> v(size_t(lw) * size_t(lh));
            for (int y = 0; y < lh; ++y)
                for (int x = 0; x < lw; ++x) v[size_t(y * lw + x)] = uint8_t(L.Pixels.Pixel(x, y) >> shift);
            return v;
        };
        std::vector<std::pair<int, TBytes>> chs;
        const int shifts[3] = {16, 8, 0};
        for (int c = 0; c < colorCh; ++c) chs.push_back({c, PsdChannel(plane(shifts[c]), lw, lh, bps, L.Compression)});
        if (L.WriteAlpha) chs.push_back({-1, PsdChannel(plane(24), lw, lh, bps, L.Compression)});
        if (!L.Mask.empty())
            chs.push_back({-2, PsdChannel(L.Mask, L.MaskBounds.Width(), L.MaskBounds.Height(), bps, L.Compression)});

        PsdPut32(records, uint32_t(L.Bounds.Top));
        PsdPut32(records, uint32_t(L.Bounds.Left));
        PsdPut32(records, uint32_t(L.Bounds.Bottom));
        PsdPut32(records, uint32_t(L.Bounds.Right));
        // After the channel count, each channel has a 16-bit id (-1 becomes 0xFFFF) and a 32-bit
        // length that includes its compression word.
        PsdPut16(records, uint32_t(chs.size()));
        for (auto& [id, bytes] : chs) {
            PsdPut16(records, uint32_t(uint16_t(int16_t(id))));
            PsdPut32(records, uint32_t(bytes.size()));
            channels.insert(channels.end(), bytes.begin(), bytes.end());
        }
        records.insert(records.end(), {'8', 'B', 'I', 'M', 'n', 'o', 'r', 'm'});
        // Opacity, then clipping 0, then flags (2 when hidden), then a filler byte.
        records.push_back(L.Opacity);
        records.push_back(0);
        records.push_back(L.Visible ? 0 : 2);
        records.push_back(0);
        TBytes extra;
        // A mask record length of 0 means no mask; otherwise 20 bytes follow: the rectangle, the
        // default byte, flags 0 and two padding bytes.
        if (L.Mask.empty()) {
            PsdPut32(extra, 0);
        } else {
            PsdPut32(extra, 20);
            PsdPut32(extra, uint32_t(L.MaskBounds.Top));
            PsdPut32(extra, uint32_t(L.MaskBounds.Left));
            PsdPut32(extra, uint32_t(L.MaskBounds.Bottom));
            PsdPut32(extra, uint32_t(L.MaskBounds.Right));
            extra.push_back(L.MaskDefault);
            extra.push_back(0);
            extra.insert(extra.end(), 2, 0);
        }
        PsdPut32(extra, 0); // blending ranges
        // The name is a length byte plus characters, padded so the two together fill a multiple of
        // 4; "Layer" takes 6 bytes and gets 2 zero bytes.
        extra.push_back(uint8_t(L.Name.size()));
        extra.insert(extra.end(), L.Name.begin(), L.Name.end());
        size_t nameBytes = 1 + L.Name.size();
        extra.insert(extra.end(), (4 - nameBytes % 4) % 4, 0);
        if (!L.UnicodeName.empty()) {
            extra.insert(extra.end(), {'8', 'B', 'I', 'M', 'l', 'u', 'n', 'i'});
            // The block length covers the 4-byte character count plus two bytes per UTF-16 unit.
            PsdPut32(extra, uint32_t(4 + 2 * L.UnicodeName.size()));
            PsdPut32(extra, uint32_t(L.UnicodeName.size()));
            for (char16_t c : L.UnicodeName) PsdPut16(extra, c);
        }
        if (L.Section != 0) {
            extra.insert(extra.end(), {'8', 'B', 'I', 'M', 'l', 's', 'c', 't'});
            PsdPut32(extra, 4);
            PsdPut32(extra, L.Section);
        }
        // The extra data's length comes before it, which is why it is built in its own buffer.
        PsdPut32(records, uint32_t(extra.size()));
        records.insert(records.end(), extra.begin(), extra.end());
    }
    TBytes info;
    // With no layers the layer info length is written as 0.
    if (!layers.empty()) {
        PsdPut16(info, uint32_t(layers.size()));
        info.insert(info.end(), records.begin(), records.end());
        info.insert(info.end(), channels.begin(), channels.end());
        // The layer info is padded to an even length.
        if (info.size() & 1) info.push_back(0);
    }
    TBytes section;
    PsdPut32(section, uint32_t(info.size()));
    section.insert(section.end(), info.begin(), info.end());
    PsdPut32(section, 0); // global layer mask
    // The whole section's length goes ahead of the section: the layer info with its length, then a
    // zero global mask length.
    PsdPut32(d, uint32_t(section.size()));
    d.insert(d.end(), section.begin(), section.end());

    PsdPut16(d, 0); // merged image, raw
    const int shifts[3] = {16, 8, 0};
    // The merged image is stored one plane after another, each h rows of w samples; at 16 bits
    // each byte is doubled, as in the layers.
    for (int c = 0; c < colorCh; ++c)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint8_t v = uint8_t(merged.Pixel(x, y) >> shifts[c]);
                d.push_back(v);
                if (bps == 2) d.push_back(v);
            }
    return d;
}

} // namespace orlenza::test
