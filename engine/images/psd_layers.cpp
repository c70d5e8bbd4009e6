// The layers of a PSD file (see psd_layers.h). The file is a fixed header,
// three length-prefixed sections (colour mode data, image resources, layer
// and mask information) and the merged image. The layer section holds the
// layer records, then every layer's channels in record order; 16-bit files
// may keep that same structure in an "Lr16" block after the global mask.
#include "images/psd_layers.h"

#include "base/error.h"
#include "images/image_codecs.h"
#include "raster/blend.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace orlenza {

namespace {

[[noreturn]] void Damaged(const std::string& what) { RaiseError("PSD file is corrupted: " + what); }

inline uint16_t B16(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }
inline uint32_t B32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// A window on the file that refuses to read past its end.
struct TCursor {
    const uint8_t* P = nullptr;
    size_t N = 0, I = 0;
    size_t Left() const { return N - I; }
    const uint8_t* Take(size_t k, const char* what) {
        if (k > Left()) Damaged(what);
        const uint8_t* r = P + I;
        I += k;
        return r;
    }
    uint8_t U8(const char* what) { return *Take(1, what); }
    uint16_t U16(const char* what) { return B16(Take(2, what)); }
    uint32_t U32(const char* what) { return B32(Take(4, what)); }
    int32_t I32(const char* what) { return int32_t(U32(what)); }
    // A sub-window of the next k bytes, skipped here.
    TCursor Sub(size_t k, const char* what) {
        const uint8_t* p = Take(k, what);
        return TCursor{p, k, 0};
    }
};

void AppendUtf8(std::string& s, uint32_t c) {
    if (c < 0x80) {
        s += char(c);
    } else if (c < 0x800) {
        s += char(0xC0 | (c >> 6));
        s += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += char(0xE0 | (c >> 12));
        s += char(0x80 | ((c >> 6) & 0x3F));
        s += char(0x80 | (c & 0x3F));
    } else {
        s += char(0xF0 | (c >> 18));
        s += char(0x80 | ((c >> 12) & 0x3F));
        s += char(0x80 | ((c >> 6) & 0x3F));
        s += char(0x80 | (c & 0x3F));
    }
}

// The Pascal name is in the writer's 8-bit code page, which the file does
// not name: bytes above 127 are taken as Latin-1 so the name is valid UTF-8.
std::string Latin1Name(const uint8_t* p, size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) AppendUtf8(s, p[i]);
    return s;
}

// "luni": a count of UTF-16 code units, big-endian; a lone surrogate
// becomes U+FFFD and a trailing NUL is dropped.
std::string UnicodeName(TCursor c) {
    uint32_t count = c.U32("layer name");
    if (count > c.Left() / 2) Damaged("layer name");
    std::string s;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t u = c.U16("layer name");
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < count) {
            uint32_t lo = B16(c.P + c.I);
            if (lo >= 0xDC00 && lo <= 0xDFFF) {
                c.I += 2;
                ++i;
                u = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
            } else {
                u = 0xFFFD;
            }
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            u = 0xFFFD;
        }
        if (u == 0 && i + 1 == count) break;
        AppendUtf8(s, u);
    }
    return s;
}

struct TChannelInfo {
    int Id = 0;
    uint32_t Length = 0;
};

// One layer record before its pixels are read.
struct TRecord {
    TPsdLayer Layer;
    std::vector<TChannelInfo> Channels;
    // The layer mask: its rectangle, the value outside it, whether it is used.
    TRect MaskBounds;
    uint8_t MaskDefault = 255;
    bool MaskOn = false;
    // 0 a layer; 1 and 2 a group folder (open, closed); 3 the end of a group.
    uint32_t Section = 0;
};

constexpr int kMaxChannels = 56;

int64_t Area(const TRect& r) { return r.IsEmpty() ? 0 : int64_t(r.Width()) * r.Height(); }

TRect ReadRect(TCursor& c, const char* what) {
    int64_t top = c.I32(what), left = c.I32(what), bottom = c.I32(what), right = c.I32(what);
    // Inverted rectangles are damage; very wide ones meet the pixel cap later.
    if (bottom < top || right < left) Damaged(what);
    if (right - left > kMaxBitmapPixels || bottom - top > kMaxBitmapPixels) Damaged(what);
    return TRect(int(left), int(top), int(right), int(bottom));
}

TRecord ReadRecord(TCursor& c) {
    TRecord r;
    r.Layer.Bounds = ReadRect(c, "layer rectangle");
    const unsigned nch = c.U16("layer channels");
    if (nch > kMaxChannels) Damaged("too many channels in a layer");
    for (unsigned i = 0; i < nch; ++i) {
        TChannelInfo ch;
        ch.Id = int16_t(c.U16("channel list"));
        ch.Length = c.U32("channel list");
        r.Channels.push_back(ch);
    }
    if (std::memcmp(c.Take(4, "blend signature"), "8BIM", 4) != 0) Damaged("layer record signature");
    const uint8_t* key = c.Take(4, "blend mode");
    r.Layer.BlendMode.assign(reinterpret_cast<const char*>(key), 4);
    r.Layer.Opacity = c.U8("opacity");
    c.U8("clipping");
    const uint8_t flags = c.U8("layer flags");
    r.Layer.Visible = (flags & 2) == 0;
    c.U8("filler");
    TCursor extra = c.Sub(c.U32("layer extra data"), "layer extra data");

    TCursor mask = extra.Sub(extra.U32("layer mask"), "layer mask");
    if (mask.N >= 18) {
        r.MaskBounds = ReadRect(mask, "layer mask rectangle");
        r.MaskDefault = mask.U8("layer mask");
        const uint8_t mflags = mask.U8("layer mask");
        // Bit 1: the mask is switched off.
        r.MaskOn = (mflags & 2) == 0;
    }
    extra.Sub(extra.U32("blending ranges"), "blending ranges");
    // The name: a length byte and the bytes, padded to a multiple of 4.
    const size_t nameLen = extra.U8("layer name");
    r.Layer.Name = Latin1Name(extra.Take(nameLen, "layer name"), nameLen);
    const size_t pad = (4 - (1 + nameLen) % 4) % 4;
    extra.Take(std::min(pad, extra.Left()), "layer name");
    // Tagged blocks: the Unicode name and the group markers are used.
    while (extra.Left() >= 12) {
        const uint8_t* sig = extra.Take(4, "layer block");
        if (std::memcmp(sig, "8BIM", 4) != 0 && std::memcmp(sig, "8B64", 4) != 0) break;
        const uint8_t* tag = extra.Take(4, "layer block");
        const uint32_t len = extra.U32("layer block");
        if (len > extra.Left()) break; // a bad trailing block does not spoil the layer
        TCursor block = extra.Sub(len, "layer block");
        if (std::memcmp(tag, "luni", 4) == 0) {
            std::string name = UnicodeName(block);
            if (!name.empty()) r.Layer.Name = std::move(name);
        } else if (std::memcmp(tag, "lsct", 4) == 0 || std::memcmp(tag, "lsdk", 4) == 0) {
            if (block.Left() >= 4) r.Section = block.U32("group marker");
        }
    }
    return r;
}

// Unpacks one channel of rows x cols samples (bps bytes each) into out
// (rows * cols bytes, the high byte of 16-bit samples).
void ReadChannel(TCursor data, int64_t rows, int64_t cols, int bps, uint8_t* out) {
    const unsigned comp = data.U16("channel compression");
    const size_t rowBytes = size_t(cols) * size_t(bps);
    auto store = [&](const uint8_t* src, int64_t y) {
        uint8_t* o = out + size_t(y) * size_t(cols);
        if (bps == 1)
            std::memcpy(o, src, size_t(cols));
        else
            for (int64_t x = 0; x < cols; ++x) o[x] = src[2 * x];
    };
    if (comp == 0) {
        if (uint64_t(rows) * rowBytes > data.Left()) Damaged("channel data is short");
        for (int64_t y = 0; y < rows; ++y) store(data.Take(rowBytes, "channel data"), y);
        return;
    }
    if (comp == 1) {
        // PackBits cannot grow a row beyond 64 times its bytes: a channel
        // claiming more than that is forged, and refused before unpacking.
        if (uint64_t(rows) * uint64_t(cols) * uint64_t(bps) > uint64_t(data.Left()) * 128 + 4096)
            Damaged("channel data is short");
        const uint8_t* counts = data.Take(size_t(rows) * 2, "row lengths");
        std::vector<uint8_t> row(rowBytes);
        for (int64_t y = 0; y < rows; ++y) {
            const size_t len = B16(counts + 2 * y);
            const uint8_t* s = data.Take(len, "row data");
            size_t i = 0, k = 0;
            while (i < len && k < rowBytes) {
                const int n = int8_t(s[i++]);
                if (n >= 0) {
                    size_t cnt = size_t(n) + 1;
                    if (cnt > len - i) Damaged("row data");
                    const size_t put = std::min(cnt, rowBytes - k);
                    std::memcpy(row.data() + k, s + i, put);
                    i += cnt;
                    k += put;
                } else if (n != -128) {
                    if (i >= len) Damaged("row data");
                    const size_t put = std::min(size_t(1 - n), rowBytes - k);
                    std::memset(row.data() + k, s[i++], put);
                    k += put;
                }
            }
            // A short row keeps zeros, as a reader of damaged files should.
            std::memset(row.data() + k, 0, rowBytes - k);
            store(row.data(), y);
        }
        return;
    }
    if (comp == 2 || comp == 3) {
        const uint64_t total = uint64_t(rows) * rowBytes;
        std::vector<uint8_t> buf(static_cast<size_t>(total));
        z_stream z{};
        if (inflateInit(&z) != Z_OK) RaiseError("Out of memory");
        z.next_in = const_cast<Bytef*>(data.P + data.I);
        z.avail_in = uInt(std::min<size_t>(data.Left(), UINT32_MAX));
        uint64_t done = 0;
        int rc = Z_OK;
        // The output size is known: the inflater writes into that buffer
        // only, so a bomb ends when the buffer is full.
        while (done < total && rc == Z_OK) {
            z.next_out = buf.data() + done;
            z.avail_out = uInt(std::min<uint64_t>(total - done, UINT32_MAX));
            const uLong before = z.total_out;
            rc = inflate(&z, Z_NO_FLUSH);
            done += z.total_out - before;
            if (rc == Z_BUF_ERROR && z.avail_in == 0) break;
        }
        inflateEnd(&z);
        if (done < total) Damaged("compressed channel data");
        if (comp == 3) {
            // Each row holds differences from the sample before it.
            for (int64_t y = 0; y < rows; ++y) {
                uint8_t* p = buf.data() + size_t(y) * rowBytes;
                if (bps == 1) {
                    for (size_t x = 1; x < rowBytes; ++x) p[x] = uint8_t(p[x] + p[x - 1]);
                } else {
                    for (int64_t x = 1; x < cols; ++x) {
                        const uint16_t v = uint16_t(B16(p + 2 * x) + B16(p + 2 * (x - 1)));
                        p[2 * x] = uint8_t(v >> 8);
                        p[2 * x + 1] = uint8_t(v);
                    }
                }
            }
        }
        for (int64_t y = 0; y < rows; ++y) store(buf.data() + size_t(y) * rowBytes, y);
        return;
    }
    Damaged("unknown channel compression " + std::to_string(comp));
}

// Refuses a channel whose bytes cannot unpack to rows x cols samples, before
// the layer's pixels are allocated: raw data holds every sample, PackBits
// grows at most 64 times, deflate at most about 1032 times.
void CheckPlausible(TCursor data, int64_t rows, int64_t cols, int bps) {
    if (data.Left() < 2) Damaged("channel data is short");
    const unsigned comp = data.U16("channel compression");
    const uint64_t need = uint64_t(rows) * uint64_t(cols) * uint64_t(bps);
    const uint64_t have = data.Left();
    const uint64_t most = comp == 0 ? have : comp == 1 ? have * 128 + 4096 : have * 1032 + 4096;
    if (comp > 3) Damaged("unknown channel compression " + std::to_string(comp));
    if (need > most) Damaged("channel data is short");
}

// The layer section proper: the count, the records, then the channel data.
void ReadLayerInfo(TCursor c, TPsdLayers& psd, bool withPixels) {
    if (c.Left() < 2) return;
    const int count = std::abs(int(int16_t(c.U16("layer count"))));
    // A record takes at least 34 bytes: a forged count ends here.
    if (size_t(count) * 34 > c.Left()) Damaged("layer count");
    std::vector<TRecord> records;
    records.reserve(size_t(count));
    for (int i = 0; i < count; ++i) records.push_back(ReadRecord(c));

    // Everything the pixels will take, before any of it is allocated.
    const int bps = psd.Depth / 8;
    int64_t pixels = int64_t(psd.Width) * psd.Height;
    for (const TRecord& r : records) {
        if (r.Section != 0) continue;
        const int64_t a = Area(r.Layer.Bounds);
        if (a > 0) codec::CheckImageSize(r.Layer.Bounds.Width(), r.Layer.Bounds.Height());
        pixels += a;
        if (pixels > kMaxBitmapPixels * 4) break;
    }
    if (withPixels) codec::CheckDecodeMemory(psd.Width, psd.Height, pixels * 4);

    // Group visibility: walking from the top, a folder's record comes before
    // its contents and the end marker after them.
    std::vector<bool> hiddenBy; // one entry per open folder: hidden here or above
    for (int i = count - 1; i >= 0; --i) {
        TRecord& r = records[size_t(i)];
        const bool outerHidden = !hiddenBy.empty() && hiddenBy.back();
        if (r.Section == 1 || r.Section == 2) {
            hiddenBy.push_back(outerHidden || !r.Layer.Visible);
        } else if (r.Section == 3) {
            if (!hiddenBy.empty()) hiddenBy.pop_back();
        } else if (outerHidden) {
            r.Layer.Visible = false;
        }
    }

    std::vector<uint8_t> plane, mask;
    for (TRecord& r : records) {
        TPsdLayer& L = r.Layer;
        const int64_t w = L.Bounds.Width(), h = L.Bounds.Height();
        const bool decode = r.Section == 0 && withPixels && !L.Bounds.IsEmpty();
        // The channels' bytes are passed over even when they are not read.
        std::vector<TCursor> bytes;
        for (const TChannelInfo& ch : r.Channels) bytes.push_back(c.Sub(ch.Length, "channel data is short"));
        if (!decode) continue;
        for (size_t k = 0; k < bytes.size(); ++k)
            if (r.Channels[k].Id >= -1 && r.Channels[k].Id <= 2) CheckPlausible(bytes[k], h, w, bps);
        L.Pixels.SetSize(int(w), int(h));
        bool hasAlpha = false, hasMask = false;
        for (size_t k = 0; k < r.Channels.size(); ++k) {
            const TChannelInfo& ch = r.Channels[k];
            const TCursor& data = bytes[k];
            int offset = -1; // the byte within a pixel: B 0, G 1, R 2, A 3
            if (psd.ColorMode == 3 && ch.Id >= 0 && ch.Id <= 2) offset = 2 - ch.Id;
            if (psd.ColorMode == 1 && ch.Id == 0) offset = 0;
            if (ch.Id == -1) offset = 3;
            if (offset >= 0) {
                plane.resize(size_t(w * h));
                ReadChannel(data, h, w, bps, plane.data());
                uint8_t* px = reinterpret_cast<uint8_t*>(L.Pixels.Bits());
                const size_t n = plane.size();
                if (psd.ColorMode == 1 && offset == 0) {
                    for (size_t i = 0; i < n; ++i) px[4 * i] = px[4 * i + 1] = px[4 * i + 2] = plane[i];
                } else {
                    for (size_t i = 0; i < n; ++i) px[4 * i + size_t(offset)] = plane[i];
                }
                if (offset == 3) hasAlpha = true;
            } else if (ch.Id == -2 && r.MaskOn && !r.MaskBounds.IsEmpty()) {
                const int64_t mw = r.MaskBounds.Width(), mh = r.MaskBounds.Height();
                if (mw * mh > kMaxBitmapPixels || mw * mh > w * h * 4 + 65536) Damaged("layer mask rectangle");
                CheckPlausible(data, mh, mw, bps);
                mask.resize(size_t(mw * mh));
                ReadChannel(data, mh, mw, bps, mask.data());
                hasMask = true;
            }
        }
        uint8_t* px = reinterpret_cast<uint8_t*>(L.Pixels.Bits());
        // A layer without transparency covers its rectangle.
        if (!hasAlpha)
            for (int64_t i = 0; i < w * h; ++i) px[4 * i + 3] = 255;
        if (hasMask) {
            const TRect& m = r.MaskBounds;
            for (int64_t y = 0; y < h; ++y) {
                const int64_t cy = L.Bounds.Top + y;
                for (int64_t x = 0; x < w; ++x) {
                    const int64_t cx = L.Bounds.Left + x;
                    const bool inside = cx >= m.Left && cx < m.Right && cy >= m.Top && cy < m.Bottom;
                    const unsigned v =
                        inside ? mask[size_t((cy - m.Top) * m.Width() + (cx - m.Left))] : r.MaskDefault;
                    uint8_t& a = px[4 * (y * w + x) + 3];
                    a = uint8_t((a * v + 127) / 255);
                }
            }
        }
    }
    for (TRecord& r : records)
        if (r.Section == 0) psd.Layers.push_back(std::move(r.Layer));
}

// The tagged blocks after the global mask: 16- and 32-bit files keep their
// layers in "Lr16" / "Lr32", some writers in "Layr".
void ReadTaggedLayerBlocks(TCursor c, TPsdLayers& psd, bool withPixels) {
    while (c.Left() >= 12) {
        const uint8_t* sig = c.Take(4, "tagged block");
        if (std::memcmp(sig, "8BIM", 4) != 0 && std::memcmp(sig, "8B64", 4) != 0) return;
        const uint8_t* tag = c.Take(4, "tagged block");
        const uint32_t len = c.U32("tagged block");
        if (len > c.Left()) return;
        TCursor block = c.Sub(len, "tagged block");
        if (std::memcmp(tag, "Lr16", 4) == 0 || std::memcmp(tag, "Lr32", 4) == 0 ||
            std::memcmp(tag, "Layr", 4) == 0) {
            ReadLayerInfo(block, psd, withPixels);
            return;
        }
        // Blocks are padded to an even length (some writers to four).
        if ((len & 1) && c.Left() > 0 && c.P[c.I] == 0) c.I += 1;
    }
}

const char* ModeName(unsigned mode) {
    switch (mode) {
    case 0: return "bitmap";
    case 2: return "indexed";
    case 4: return "CMYK";
    case 7: return "multichannel";
    case 8: return "duotone";
    case 9: return "Lab";
    default: return "unknown";
    }
}

} // namespace

TPsdLayers ReadPsdLayers(TByteSpan data, bool withPixels) {
    if (data.size() < 4 || std::memcmp(data.data(), "8BPS", 4) != 0) RaiseError("Not a PSD file");
    TCursor c{data.data(), data.size(), 0};
    const uint8_t* h = c.Take(26, "the header is short");
    const unsigned version = B16(h + 4);
    if (version == 2) RaiseError("Large-document PSD files (PSB) are not supported");
    if (version != 1) Damaged("unknown version " + std::to_string(version));
    const unsigned channels = B16(h + 12);
    const int64_t height = B32(h + 14), width = B32(h + 18);
    const unsigned depth = B16(h + 22), mode = B16(h + 24);
    if (channels < 1 || channels > kMaxChannels) Damaged("channel count");
    if (mode != 1 && mode != 3)
        RaiseError(std::string("PSD colour mode ") + ModeName(mode) +
                   " is not supported: layers are read from RGB and greyscale files");
    if (depth != 8 && depth != 16)
        RaiseError("PSD files of " + std::to_string(depth) +
                   " bits per sample are not supported: layers are read from 8- and 16-bit files");
    codec::CheckImageSize(width, height);
    TPsdLayers psd;
    psd.Width = int(width);
    psd.Height = int(height);
    psd.Depth = int(depth);
    psd.ColorMode = int(mode);

    c.Sub(c.U32("colour mode data"), "colour mode data");
    c.Sub(c.U32("image resources"), "image resources");
    TCursor section = c.Sub(c.U32("layer section"), "layer section");
    if (section.Left() >= 4) {
        TCursor info = section.Sub(section.U32("layer info"), "layer info");
        ReadLayerInfo(info, psd, withPixels);
        if (psd.Layers.empty() && section.Left() >= 4) {
            section.Sub(section.U32("global layer mask"), "global layer mask");
            ReadTaggedLayerBlocks(section, psd, withPixels);
        }
    }
    if (!psd.Layers.empty()) return psd;

    // No layers: the merged image is the one layer.
    TPsdLayer L;
    L.Name = "Background";
    L.Bounds = TRect(0, 0, psd.Width, psd.Height);
    if (withPixels) codec::DecodePsd(data, &L.Pixels);
    psd.Layers.push_back(std::move(L));
    psd.FromMerged = true;
    return psd;
}

TBitmap32 MergePsdLayers(const TPsdLayers& psd, const std::vector<bool>& shown) {
    TBitmap32 out(psd.Width, psd.Height); // a new bitmap is all 0: transparent
    for (size_t i = 0; i < psd.Layers.size(); ++i) {
        if (i < shown.size() && !shown[i]) continue;
        const TPsdLayer& L = psd.Layers[i];
        if (L.Pixels.Empty() || L.Opacity == 0) continue;
        MergeDraw(&L.Pixels, &out, L.Bounds.Left, L.Bounds.Top, L.Opacity);
    }
    return out;
}

} // namespace orlenza
