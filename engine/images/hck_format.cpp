/*
 * Reads and writes HCK images. HckEncode splits a bitmap into four 8-bit planes (A, R, G, B),
 * packs them with HckPack and writes them after the header, preceded by their unpacked and packed
 * sizes. HckDecode checks the header, walks to the requested page record and takes the plane data
 * raw or through HckUnpack. UnpackPlanes then rebuilds 32-bit pixels from those planes. When a
 * size limit is given and exceeded, the full-size bitmap is decoded first and HckBoxReduce
 * averages it down into out.
 */
#include "images/hck_format.h"
#include "images/image_codecs.h"

#include "base/error.h"
#include "base/numbers.h"

#include <cstring>

namespace orlenza {

namespace {

[[noreturn]] void Corrupt() { RaiseError("Image file is corrupted"); }

// Little-endian whatever the host: p[0] is the lowest byte; callers check that four bytes remain.
uint32_t GetU32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
void PutU32(TBytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

// Fills bmp (already sized W x H) from the plane data.
void UnpackPlanes(TByteSpan planes, const THckHeader& h, TBitmap32& bmp) {
    // 64-bit so Width * Height cannot overflow; a 1-bit plane packs eight pixels per byte, most
    // significant bit first, so 10 pixels take (10 + 7) / 8 = 2 bytes.
    const uint64_t n = uint64_t(h.Width) * uint64_t(h.Height);
    const uint64_t bytes1 = (n + 7) / 8;
    auto planeSize = [&](uint8_t bits) -> uint64_t { return bits == 8 ? n : bits == 1 ? bytes1 : 0; };
    // Other depths are refused because planeSize would count them as 0 bytes and every later plane
    // would be read from the wrong place.
    if ((h.BitsA != 0 && h.BitsA != 1 && h.BitsA != 8) || (h.BitsR != 0 && h.BitsR != 8) ||
        (h.BitsG != 0 && h.BitsG != 8) || (h.BitsB != 0 && h.BitsB != 8) ||
        (h.BitsI != 0 && h.BitsI != 1 && h.BitsI != 8))
        Corrupt();
    const uint64_t need =
        planeSize(h.BitsA) + planeSize(h.BitsR) + planeSize(h.BitsG) + planeSize(h.BitsB) + planeSize(h.BitsI);
    // Plane data must hold every plane it announces: a 1-bit plane of a tiny
    // image never reads past its own bytes.
    if (need > planes.size()) Corrupt();
    TColor32* px = bmp.Bits();
    const uint8_t* p = planes.data();
    // Planes come in the order A, R, G, B, I. The alpha pass writes every whole pixel, so later
    // passes only replace their own bytes: without an alpha plane pixels start opaque black, and a
    // clear 1-bit alpha starts the pixel at zero.
    if (h.BitsA == 0) {
        for (uint64_t k = 0; k < n; ++k) px[k] = 0xFF000000u;
    } else if (h.BitsA == 1) {
        for (uint64_t k = 0; k < n; ++k) px[k] = ((p[k >> 3] >> (7 - (k & 7))) & 1) ? 0xFF000000u : 0u;
        p += bytes1;
    } else {
        for (uint64_t k = 0; k < n; ++k) px[k] = TColor32(p[k]) << 24;
        p += n;
    }
    const uint8_t bits[3] = {h.BitsR, h.BitsG, h.BitsB};
    // Shift 16, 8, 0 puts R, G, B in their bytes; for R, keep = ~0x00FF0000 clears only the red
    // byte. An absent channel stays as the alpha pass left it.
    for (int c = 0; c < 3; ++c) {
        if (bits[c] != 8) continue;
        const int shift = 16 - 8 * c;
        const TColor32 keep = ~(TColor32(0xFF) << shift);
        for (uint64_t k = 0; k < n; ++k) px[k] = (px[k] & keep) | (TColor32(p[k]) << shift);
        p += n;
    }
    // Intensity overrides all three colour bytes but keeps alpha: 1 bit gives black or white, and
    // an 8-bit value such as 0x40 becomes grey 0x404040.
    if (h.BitsI == 1) {
        for (uint64_t k = 0; k < n; ++k)
            px[k] = (px[k] & 0xFF000000u) | (((p[k >> 3] >> (7 - (k & 7))) & 1) ? 0x00FFFFFFu : 0u);
    } else if (h.BitsI == 8) {
        for (uint64_t k = 0; k < n; ++k) px[k] = (px[k] & 0xFF000000u) | (TColor32(p[k]) * 0x010101u);
    }
}

} // namespace

bool IsHckData(TByteSpan d) {
    return d.size() >= sizeof(THckHeader) && d[0] == 'H' && d[1] == 'C' && d[2] == 'K' && d[3] == 0;
}

TBytes HckEncode(const TBitmap32& bmp) {
    THckHeader h;
    h.Width = bmp.Width();
    h.Height = bmp.Height();
    TBytes out(sizeof h);
    std::memcpy(out.data(), &h, sizeof h);
    const size_t n = size_t(bmp.PixelCount());
    if (n == 0) return out;
    TBytes planes;
    TBytes packed;
    // Any failure here, out-of-memory included, becomes the single compress error.
    try {
        planes.resize(4 * n);
        const TColor32* px = bmp.Bits();
        uint8_t* a = planes.data();
        uint8_t* r = a + n;
        uint8_t* g = r + n;
        uint8_t* b = g + n;
        for (size_t k = 0; k < n; ++k) {
            TColor32 c = px[k];
            a[k] = AlphaComponent(c);
            r[k] = RedComponent(c);
            g[k] = GreenComponent(c);
            b[k] = BlueComponent(c);
        }
        packed = HckPack(planes);
    } catch (...) {
        RaiseError("Unable to compress");
    }
    if (planes.size() > 0xFFFFFFFFu || packed.size() > 0xFFFFFFFFu) RaiseError("Unable to compress");
    out.reserve(out.size() + 8 + packed.size());
    PutU32(out, uint32_t(planes.size()));
    PutU32(out, uint32_t(packed.size()));
    out.insert(out.end(), packed.begin(), packed.end());
    return out;
}

void HckDecode(TByteSpan d, TBitmap32& out, TPoint maxSize, int page, size_t* consumed, THckHeader* header) {
    if (!IsHckData(d)) Corrupt();
    THckHeader h;
    std::memcpy(&h, d.data(), sizeof h);
    // Filled before validation, so the caller gets the raw fields even when decoding raises.
    if (header) *header = h;
    size_t pos = sizeof h;
    if (h.Width < 0 || h.Height < 0) Corrupt();
    const uint64_t n = uint64_t(h.Width) * uint64_t(h.Height);
    // The size the plane data must unpack to: all plane depths summed and rounded up to whole
    // bytes per pixel, times the pixel count; four 8-bit planes give 4 * W * H.
    const uint64_t D = uint64_t(h.Width) *
                       ((uint64_t(h.BitsA) + h.BitsR + h.BitsG + h.BitsB + h.BitsI + 7) / 8) * uint64_t(h.Height);
    if (D == 0) {
        if (consumed) *consumed = pos;
        return;
    }
    if (n > uint64_t(kMaxBitmapPixels)) Corrupt();
    {
        // The plane data, the bitmap and, when it is reduced, the full-size
        // bitmap it is reduced from.
        const bool reduces = maxSize.X > 0 && maxSize.Y > 0 && (h.Width > maxSize.X || h.Height > maxSize.Y);
        codec::CheckDecodeMemory(h.Width, h.Height, int64_t(D) + int64_t(n) * (reduces ? 8 : 4));
    }

    size_t end = d.size();
    if (h.PageCount > 1) {
        if (page < 0 || page >= h.PageCount) RaiseError("Requested non-existing page");
        // Each page record is a 32-bit length and its bytes; the subtraction forms keep the bounds
        // checks from overflowing.
        for (int i = 0;; ++i) {
            if (d.size() - pos < 4) Corrupt();
            uint32_t len = GetU32(d.data() + pos);
            pos += 4;
            if (len > d.size() - pos) Corrupt();
            if (i == page) {
                end = pos + len;
                break;
            }
            pos += len;
        }
    } else if (page != 0) {
        RaiseError("Requested non-existing page");
    }
    TByteSpan block = d.subspan(pos, end - pos);
    TBytes planes;
    size_t used = 0;
    if (h.Compression == 0) {
        if (D > block.size()) Corrupt();
        planes.assign(block.begin(), block.begin() + std::ptrdiff_t(D));
        used = size_t(D);
    } else if (h.Compression == 1) {
        if (block.size() < 8) RaiseError("Unable to decompress");
        uint32_t unpacked = GetU32(block.data()), len = GetU32(block.data() + 4);
        // The stored unpacked size must equal D, which then also bounds the output of HckUnpack.
        if (unpacked != D || len > block.size() - 8) RaiseError("Unable to decompress");
        try {
            planes = HckUnpack(block.subspan(8, len), size_t(D));
        } catch (const std::bad_alloc&) {
            throw;
        } catch (...) {
            RaiseError("Unable to decompress");
        }
        used = 8 + size_t(len);
    } else {
        RaiseError("No suitable codec found"); // DecodeCompression: no other codec exists
    }
    if (consumed) *consumed = pos + used;

    // Reduction to the size limit: s = min(maxY / H, maxX / W) in single precision.
    float s = 0;
    if (maxSize.X > 0 && maxSize.Y > 0)
        s = std::min(float(maxSize.Y) / float(h.Height), float(maxSize.X) / float(h.Width));
    // s is 0 without a limit and at least 1 when the image fits; both decode straight into out.
    // Example: 1000 x 500 under a 200 x 200 limit gives s = min(0.4, 0.2) = 0.2 and a 200 x 100
    // result.
    if (s <= 0 || s >= 1) {
        out.SetSize(h.Width, h.Height);
        UnpackPlanes(planes, h, out);
        return;
    }
    TBitmap32 full(h.Width, h.Height);
    UnpackPlanes(planes, h, full);
    planes.clear();
    planes.shrink_to_fit();
    int w = std::max(1, RoundInt(double(float(h.Width) * s)));
    int hh = std::max(1, RoundInt(double(s * float(h.Height))));
    out.SetSize(w, hh);
    HckBoxReduce(full, out);
}

void HckBoxReduce(const TBitmap32& src, TBitmap32& dst) {
    const int sw = src.Width(), sh = src.Height(), dw = dst.Width(), dh = dst.Height();
    // Only shrinking is handled; an empty or larger destination leaves dst unchanged.
    if (dw <= 0 || dh <= 0 || sw < dw || sh < dh) return;
    // Segment lengths of extent a split among c parts (remainder rule).
    auto segments = [](int a, int c) {
        // Each part gets a / c, plus one whenever the running remainder reaches c, so the extras
        // are spread out and the lengths sum to a: a = 10, c = 4 gives 2, 3, 2, 3.
        std::vector<int> len(static_cast<size_t>(c));
        const int b = a / c;
        int64_t rem = 0;
        for (int i = 0; i < c; ++i) {
            rem += a - int64_t(c) * b;
            len[size_t(i)] = b;
            if (rem >= c) {
                ++len[size_t(i)];
                rem -= c;
            }
        }
        return len;
    };
    const std::vector<int> cols = segments(sw, dw), rows = segments(sh, dh);
    std::vector<uint64_t> acc(size_t(dw) * 4);
    int sy = 0;
    // sy continues across destination rows while sx restarts on every source row; as src is at
    // least as large as dst, each block has a row and a column, so cnt is never zero and each
    // channel mean is truncated.
    for (int y = 0; y < dh; ++y) {
        std::fill(acc.begin(), acc.end(), uint64_t(0));
        for (int r = 0; r < rows[size_t(y)]; ++r, ++sy) {
            const TColor32* s = src.ScanLine(sy);
            int sx = 0;
            for (int x = 0; x < dw; ++x) {
                uint64_t* a = &acc[size_t(x) * 4];
                for (int c = 0; c < cols[size_t(x)]; ++c, ++sx) {
                    TColor32 v = s[sx];
                    a[0] += v & 0xFF;
                    a[1] += (v >> 8) & 0xFF;
                    a[2] += (v >> 16) & 0xFF;
                    a[3] += v >> 24;
                }
            }
        }
        TColor32* o = dst.ScanLine(y);
        for (int x = 0; x < dw; ++x) {
            const uint64_t cnt = uint64_t(rows[size_t(y)]) * uint64_t(cols[size_t(x)]);
            const uint64_t* a = &acc[size_t(x) * 4];
            o[x] = TColor32(a[0] / cnt) | TColor32((a[1] / cnt) << 8) | TColor32((a[2] / cnt) << 16) |
                   TColor32((a[3] / cnt) << 24);
        }
    }
}

} // namespace orlenza
