/*
 * Routes image work by format. SniffImageFormat identifies data by its leading signature, using
 * the extension hint only for TGA. ProbeImage, DecodeImage and EncodeImage then call the
 * per-format codec functions, with HCK handled here. Besides the format table for names and
 * extension lookup, the file holds the size and memory limits the decoders call and EXIF
 * orientation reading and applying. It also holds TAreaReducer, a streaming area-average scaler
 * fed one source row at a time that emits each destination row once its last source row has
 * arrived.
 */
#include "images/image_codecs.h"

#include "base/error.h"
#include "images/hck_format.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace orlenza {

namespace codec {

// Extents of zero or below count as a corrupted file, not as an oversized one.
void CheckImageSize(int64_t w, int64_t h) {
    if (w <= 0 || h <= 0) RaiseError("Image file is corrupted");
    // Each extent is checked first so that the product cannot overflow.
    if (w > kMaxBitmapPixels || h > kMaxBitmapPixels || w * h > kMaxBitmapPixels)
        RaiseError("Image too large: " + std::to_string(w) + " x " + std::to_string(h) +
                   " pixels exceeds the limit of " + std::to_string(kMaxBitmapPixels) + " pixels");
}

void CheckDecodeMemory(int64_t w, int64_t h, int64_t bytes) {
    if (bytes <= kDecodeMemoryBudget) return;
    // Megabytes are rounded up in the message: 1.5 MB needed shows as 2 MB.
    RaiseError("Image needs too much memory to decode (" + std::to_string(w) + " x " + std::to_string(h) +
               " pixels, " + std::to_string((bytes + (1 << 20) - 1) >> 20) + " MB; the limit is " +
               std::to_string(kDecodeMemoryBudget >> 20) + " MB)");
}

void Corrupt() { RaiseError("Image file is corrupted"); }

} // namespace codec

namespace {

struct TFormatEntry {
    TImageFormat format;
    const char* name;
    const char* ext;
    const char* others; // further extensions, ';'-terminated
};

// The ifUnknown row gives the fallback name and empty extension and is skipped when matching; the
// ';' ending each further extension makes a search for e + ";" hit only whole entries.
const TFormatEntry kFormats[] = {
    {ifUnknown, "unknown", "", ""},
    {ifJpeg, "JPEG", ".jpg", ".jpeg;.jpe;.jif;.jfif;"},
    {ifPng, "PNG", ".png", ""},
    {ifTiff, "TIFF", ".tif", ".tiff;.fax;.g3n;.g3f;.xif;"},
    {ifGif, "GIF", ".gif", ""},
    {ifWebp, "WebP", ".webp", ""},
    {ifBmp, "BMP", ".bmp", ".dib;.rle;"},
    {ifIco, "ICO", ".ico", ""},
    {ifCur, "CUR", ".cur", ""},
    {ifTga, "TGA", ".tga", ".targa;.vda;.icb;.vst;.afi;"},
    {ifPnm, "PNM", ".pnm", ".ppm;.pgm;.pbm;.pxm;"},
    {ifPcx, "PCX", ".pcx", ".pcc;"},
    {ifPsd, "PSD", ".psd", ""},
    {ifHck, "HCK", ".hck", ""},
};

// Takes a path, file name or bare extension and returns the lowercase last extension with its dot:
// "dir/Photo.JPG" gives ".jpg", "png" gives ".png", "name." gives ".". The directory is cut first,
// so "a.b/file" gives ".file".
std::string LowerExt(std::string_view ext) {
    std::string e(ext);
    if (auto slash = e.find_last_of("/\\"); slash != std::string::npos) e = e.substr(slash + 1);
    if (auto dot = e.rfind('.'); dot != std::string::npos) e = e.substr(dot);
    else e = "." + e;
    for (auto& c : e) c = char(std::tolower(static_cast<unsigned char>(c)));
    return e;
}

bool Starts(TByteSpan d, const char* magic, size_t n) { return d.size() >= n && std::memcmp(d.data(), magic, n) == 0; }

} // namespace

const char* ImageFormatName(TImageFormat f) {
    for (auto& e : kFormats)
        if (e.format == f) return e.name;
    return "unknown";
}

const char* ImageFormatExtension(TImageFormat f) {
    for (auto& e : kFormats)
        if (e.format == f) return e.ext;
    return "";
}

TImageFormat ImageFormatFromExtension(std::string_view ext) {
    if (ext.empty()) return ifUnknown;
    const std::string e = LowerExt(ext);
    if (e == ".") return ifUnknown;
    for (auto& f : kFormats) {
        if (f.format == ifUnknown) continue;
        if (e == f.ext) return f.format;
        std::string others = f.others;
        if (others.find(e + ";") != std::string::npos) return f.format;
    }
    return ifUnknown;
}

bool CanEncodeFormat(TImageFormat f) {
    return f == ifJpeg || f == ifPng || f == ifBmp || f == ifTiff || f == ifHck;
}

// Signatures are tested in a fixed order and the first match wins, HCK before BMP; the extension
// hint is consulted only for TGA, which has no signature.
TImageFormat SniffImageFormat(TByteSpan d, std::string_view extensionHint) {
    if (d.size() >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF) return ifJpeg;
    if (Starts(d, "\x89PNG\r\n\x1a\n", 8)) return ifPng;
    if (Starts(d, "II*\0", 4) || Starts(d, "MM\0*", 4)) return ifTiff;
    if (Starts(d, "II+\0", 4) || Starts(d, "MM\0+", 4)) return ifTiff; // BigTIFF
    if (Starts(d, "GIF87a", 6) || Starts(d, "GIF89a", 6)) return ifGif;
    if (d.size() >= 12 && Starts(d, "RIFF", 4) && std::memcmp(d.data() + 8, "WEBP", 4) == 0) return ifWebp;
    if (IsHckData(d)) return ifHck;
    if (Starts(d, "BM", 2) && d.size() >= 26) return ifBmp;
    if (Starts(d, "8BPS", 4)) return ifPsd;
    if (d.size() >= 6 && d[0] == 0 && d[1] == 0 && (d[2] == 1 || d[2] == 2) && d[3] == 0 && (d[4] | d[5]))
        return d[2] == 1 ? ifIco : ifCur;
    if (d.size() >= 3 && d[0] == 'P' && d[1] >= '1' && d[1] <= '6' &&
        (d[2] == ' ' || d[2] == '\n' || d[2] == '\r' || d[2] == '\t' || d[2] == '#'))
        return ifPnm;
    if (d.size() >= 128 && d[0] == 0x0A && d[1] <= 5 && d[2] == 1 &&
        (d[3] == 1 || d[3] == 2 || d[3] == 4 || d[3] == 8))
        return ifPcx;
    // TGA has no signature: trust a plausible header when the name says TGA
    // or the file carries the version 2 footer.
    if (codec::LooksLikeTga(d)) {
        bool footer = d.size() >= 44 && std::memcmp(d.data() + d.size() - 18, "TRUEVISION-XFILE.\0", 18) == 0;
        if (footer || ImageFormatFromExtension(extensionHint) == ifTga) return ifTga;
    }
    return ifUnknown;
}

namespace {
[[noreturn]] void Unknown(std::string_view ext) {
    RaiseError(FormatMsg("Unknown raster format \"%s\"", std::string(ext)));
}
} // namespace

TImageInfo ProbeImage(TByteSpan d, std::string_view ext) {
    TImageInfo info;
    switch (SniffImageFormat(d, ext)) {
    // BMP, ICO, CUR, TGA, PNM, PCX and PSD have no separate probe and go through their decoders
    // with a null bitmap.
    case ifJpeg: return codec::ProbeJpeg(d);
    case ifPng: return codec::ProbePng(d);
    case ifTiff: return codec::ProbeTiff(d);
    case ifGif: return codec::ProbeGif(d);
    case ifWebp: return codec::ProbeWebp(d);
    case ifBmp: return codec::DecodeBmp(d, nullptr);
    case ifIco:
    case ifCur: return codec::DecodeIco(d, nullptr);
    case ifTga: return codec::DecodeTga(d, nullptr);
    case ifPnm: return codec::DecodePnm(d, nullptr);
    case ifPcx: return codec::DecodePcx(d, nullptr);
    case ifPsd: return codec::DecodePsd(d, nullptr);
    case ifHck: {
        THckHeader h;
        std::memcpy(&h, d.data(), sizeof h);
        info.Format = ifHck;
        info.Width = h.Width;
        info.Height = h.Height;
        // The plain sum of plane depths, e.g. 8 + 8 + 8 + 8 + 0 = 32; a PageCount of 0 or less is
        // reported as 1.
        info.BitsPerPixel = h.BitsA + h.BitsR + h.BitsG + h.BitsB + h.BitsI;
        info.HasAlpha = h.BitsA != 0;
        info.PageCount = std::max(1, int(h.PageCount));
        // Checked after info is filled but raising before it is returned; the 64-bit product
        // cannot overflow.
        if (h.Width < 0 || h.Height < 0 || int64_t(h.Width) * h.Height > kMaxBitmapPixels) codec::Corrupt();
        return info;
    }
    case ifUnknown: break;
    }
    Unknown(ext);
}

TImageInfo DecodeImage(TByteSpan d, TBitmap32& out, const TDecodeOptions& opt, std::string_view ext) {
    TImageInfo info;
    switch (SniffImageFormat(d, ext)) {
    case ifJpeg: info = codec::DecodeJpeg(d, out, opt.RequestWidth, opt.RequestHeight); break;
    case ifPng: info = codec::DecodePng(d, out); break;
    case ifTiff: info = codec::DecodeTiff(d, out); break;
    case ifGif: info = codec::DecodeGif(d, out); break;
    case ifWebp: info = codec::DecodeWebp(d, out); break;
    case ifBmp: info = codec::DecodeBmp(d, &out); break;
    case ifIco:
    case ifCur: info = codec::DecodeIco(d, &out); break;
    case ifTga: info = codec::DecodeTga(d, &out); break;
    case ifPnm: info = codec::DecodePnm(d, &out); break;
    case ifPcx: info = codec::DecodePcx(d, &out); break;
    case ifPsd: info = codec::DecodePsd(d, &out); break;
    case ifHck: {
        // HckDecode returns no info, so the probe supplies it and rejects a bad header first; page
        // 0 is decoded.
        info = ProbeImage(d, ext);
        HckDecode(d, out, TPoint(), 0);
        break;
    }
    case ifUnknown: Unknown(ext);
    }
    if (opt.ApplyOrientation) ApplyOrientation(out, info.Orientation);
    return info;
}

// Reads the orientation tag of the first IFD in either byte order; anything short, malformed or
// out of range gives 1, the upright value.
int ExifOrientationFromTiff(TByteSpan t) {
    if (t.size() < 8) return 1;
    bool le;
    if (t[0] == 'I' && t[1] == 'I') le = true;
    else if (t[0] == 'M' && t[1] == 'M') le = false;
    else return 1;
    auto u16 = [&](size_t at) -> unsigned {
        return le ? unsigned(t[at] | (t[at + 1] << 8)) : unsigned((t[at] << 8) | t[at + 1]);
    };
    auto u32 = [&](size_t at) -> uint32_t {
        return le ? uint32_t(t[at]) | (uint32_t(t[at + 1]) << 8) | (uint32_t(t[at + 2]) << 16) | (uint32_t(t[at + 3]) << 24)
                  : (uint32_t(t[at]) << 24) | (uint32_t(t[at + 1]) << 16) | (uint32_t(t[at + 2]) << 8) | uint32_t(t[at + 3]);
    };
    if (u16(2) != 42) return 1;
    const uint64_t ifd = u32(4);
    if (ifd + 2 > t.size()) return 1;
    const unsigned count = u16(size_t(ifd));
    for (unsigned i = 0; i < count; ++i) {
        // Entries are 12 bytes each after the 2-byte count; an entry running past the data ends
        // the search.
        uint64_t e = ifd + 2 + uint64_t(i) * 12;
        if (e + 12 > t.size()) return 1;
        // Tag 0x0112 is Orientation; only type 3 (SHORT) is accepted, its value in the first two
        // bytes of the value field at entry offset 8.
        if (u16(size_t(e)) == 0x0112) {
            if (u16(size_t(e) + 2) != 3) return 1; // SHORT
            unsigned v = u16(size_t(e) + 8);
            return v >= 1 && v <= 8 ? int(v) : 1;
        }
    }
    return 1;
}

void TransposeInPlace(TBitmap32& bmp) {
    const int w = bmp.Width(), h = bmp.Height();
    const uint64_t n = uint64_t(bmp.PixelCount());
    // A single row or column has the same memory order as its transpose, so only the shape
    // changes.
    if (n < 2 || w == 1 || h == 1) {
        bmp.Reshape(h, w);
        return;
    }
    // Pixel k = y * w + x moves to x * h + y, that is k * h mod (n - 1) (the
    // last pixel stays). Each cycle of that permutation is followed once; a
    // bit per pixel remembers what was moved.
    TColor32* p = bmp.Bits();
    std::vector<uint64_t> moved((n + 63) / 64);
    const uint64_t m = n - 1;
    // Pixels 0 and n - 1 never move. Example w = 3, h = 2: n = 6, m = 5 and the cycle from 1 is 1,
    // 2, 4, 3; pixel 3 (x 0, y 1) lands at 1 = x * h + y.
    for (uint64_t start = 1; start < m; ++start) {
        if ((moved[start >> 6] >> (start & 63)) & 1) continue;
        TColor32 v = p[start];
        uint64_t k = start;
        do {
            k = k * uint64_t(h) % m;
            // v carries the pixel from the previous position into k and picks up the one there;
            // the cycle closes when k returns to start, which marks start too.
            std::swap(v, p[k]);
            moved[k >> 6] |= uint64_t(1) << (k & 63);
        } while (k != start);
    }
    bmp.Reshape(h, w);
}

void ApplyOrientation(TBitmap32& bmp, int o) {
    // Orientation 1 and values outside 1..8 need no change; an empty bitmap has nothing to turn.
    if (o < 2 || o > 8 || bmp.Empty()) return;
    auto mirror = [&] {
        for (int y = 0; y < bmp.Height(); ++y) std::reverse(bmp.ScanLine(y), bmp.ScanLine(y) + bmp.Width());
    };
    auto flip = [&] {
        const int h = bmp.Height();
        for (int y = 0; y < h / 2; ++y)
            std::swap_ranges(bmp.ScanLine(y), bmp.ScanLine(y) + bmp.Width(), bmp.ScanLine(h - 1 - y));
    };
    // 2 mirror, 3 turn 180, 4 flip; 5..8 exchange the axes: 5 transpose,
    // 6 turn clockwise (transpose, mirror), 7 transverse (transpose, turn
    // 180), 8 turn counter-clockwise (transpose, flip).
    if (o >= 5) {
        if (bmp.PixelCount() <= (int64_t(1) << 22)) {
            // Small enough for a copy, which is faster.
            const int w = bmp.Width(), h = bmp.Height();
            TBitmap32 dst(h, w);
            for (int y = 0; y < h; ++y) {
                const TColor32* s = bmp.ScanLine(y);
                for (int x = 0; x < w; ++x) dst.ScanLine(x)[y] = s[x];
            }
            bmp.SwapPixels(dst);
        } else {
            // Never a second copy of a large image.
            TransposeInPlace(bmp);
        }
    }
    // These run after any transpose; orientations 3 and 7 apply both mirror and flip, a half turn.
    if (o == 2 || o == 3 || o == 6 || o == 7) mirror();
    if (o == 3 || o == 4 || o == 7 || o == 8) flip();
}

bool HasTranslucentPixels(const TBitmap32& bmp) {
    const TColor32* p = bmp.Bits();
    for (int64_t k = 0, n = bmp.PixelCount(); k < n; ++k)
        if ((p[k] >> 24) != 255) return true;
    return false;
}

TBytes EncodeImage(const TBitmap32& bmp, TImageFormat f) {
    switch (f) {
    // BMP picks 32-bit over 24-bit output only for translucent bitmaps; PNG and TIFF receive the
    // same alpha test as an argument.
    case ifJpeg: return EncodeJpeg(bmp, kImportJpegQuality, false);
    case ifPng: return EncodePng(bmp, 6, false, HasTranslucentPixels(bmp));
    case ifBmp: return HasTranslucentPixels(bmp) ? EncodeBmp32(bmp) : EncodeBmp24(bmp);
    case ifTiff: return EncodeTiff(bmp, HasTranslucentPixels(bmp));
    case ifHck: return HckEncode(bmp);
    default: break;
    }
    RaiseError(FormatMsg("Cannot save format \"%s\"", ImageFormatExtension(f)));
}

// Separable area average: every source pixel contributes to the destination
// pixels it overlaps, weighted by the overlap (in 1/65536 of a destination
// pixel). Colours are weighted by alpha so that transparent pixels do not
// darken their neighbours. Each source row's horizontal pass is computed
// once, even when the row is shared by two destination rows.
TAreaReducer::TSpans TAreaReducer::MakeSpans(int s, int d) {
    // Destination i covers the source interval [i * scale, (i + 1) * scale); each overlapped
    // source pixel gets its overlap in 1/65536 of a destination pixel, stored flat in W from
    // Offset[i]. Example s = 3, d = 2: pixel weights 43691, 21845 for destination 0 and 21845,
    // 43691 for destination 1.
    TSpans r;
    r.First.resize(size_t(d));
    r.Count.resize(size_t(d));
    r.Offset.resize(size_t(d));
    r.W.reserve(size_t(s) + size_t(d) * 2);
    const double scale = double(s) / d;
    for (int i = 0; i < d; ++i) {
        double a = i * scale, b = (i + 1) * scale;
        // The epsilon keeps an interval ending exactly on a pixel boundary from taking in the next
        // pixel; when enlarging, an interval inside one pixel gives first == last and a single
        // weight of 65536.
        int first = int(a), last = std::min(s - 1, int(b - 1e-9));
        if (last < first) last = first;
        r.First[size_t(i)] = first;
        r.Count[size_t(i)] = last - first + 1;
        r.Offset[size_t(i)] = int(r.W.size());
        uint32_t sum = 0;
        const size_t at = r.W.size();
        for (int k = first; k <= last; ++k) {
            double lo = std::max(a, double(k)), hi = std::min(b, double(k + 1));
            uint32_t wt = uint32_t((hi - lo) / scale * 65536.0 + 0.5);
            r.W.push_back(wt);
            sum += wt;
        }
        // Make the weights sum to exactly one.
        if (sum != 65536) {
            auto it = std::max_element(r.W.begin() + std::ptrdiff_t(at), r.W.end());
            *it = uint32_t(int64_t(*it) + 65536 - int64_t(sum));
        }
    }
    return r;
}

TAreaReducer::TAreaReducer(int sw, int sh, int dw, int dh) : FSW(sw), FSH(sh), FDW(dw), FDH(dh) {
    if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) {
        FSW = FSH = FDW = FDH = 0;
        return;
    }
    FXs = MakeSpans(sw, dw);
    FYs = MakeSpans(sh, dh);
    FRowH.resize(size_t(dw) * 4);
    FOut.resize(size_t(dw));
}

// Source rows must come from the top, one call each; rows past the source height are ignored. emit
// gets destination rows in increasing order in a shared buffer that the next finished row
// overwrites, so it must copy.
void TAreaReducer::AddRow(const TColor32* s, const std::function<void(int, const TColor32*)>& emit) {
    if (FDW == 0 || FNextSource >= FSH) return;
    const int sy = FNextSource++;
    // The horizontal pass: weight*alpha*value sums scaled down by 2^8 (b, g,
    // r) and weight*alpha (a), per destination column.
    const uint32_t* wts = FXs.W.data();
    for (int x = 0; x < FDW; ++x) {
        const int first = FXs.First[size_t(x)], cnt = FXs.Count[size_t(x)];
        const uint32_t* w = wts + FXs.Offset[size_t(x)];
        uint64_t b = 0, g = 0, r = 0, a = 0;
        for (int k = 0; k < cnt; ++k) {
            const TColor32 c = s[first + k];
            // Colours are weighted by alpha as well, so a fully transparent pixel adds nothing to
            // any sum.
            const uint64_t al = c >> 24, wt = uint64_t(w[k]) * al;
            b += wt * (c & 0xFF);
            g += wt * ((c >> 8) & 0xFF);
            r += wt * ((c >> 16) & 0xFF);
            a += wt;
        }
        uint64_t* o = &FRowH[size_t(x) * 4];
        // A span's weights sum to 2^16, so after the shift a colour sum is about value * alpha *
        // 2^8, and the alpha sum alpha * 2^16.
        o[0] = b >> 8;
        o[1] = g >> 8;
        o[2] = r >> 8;
        o[3] = a;
    }
    // Into every destination row whose span holds this source row (one or
    // two when shrinking); rows whose span ends here are finished.
    for (int y = FFirstOpen; y < FDH && FYs.First[size_t(y)] <= sy; ++y) {
        const int first = FYs.First[size_t(y)], last = first + FYs.Count[size_t(y)] - 1;
        if (sy > last) continue;
        // FAcc keeps one accumulator per open destination row, slot 0 for FFirstOpen, added as
        // rows first need one.
        const size_t slot = size_t(y - FFirstOpen);
        while (FAcc.size() <= slot) FAcc.emplace_back(size_t(FDW) * 4, uint64_t(0));
        const uint64_t w = FYs.W[size_t(FYs.Offset[size_t(y)] + (sy - first))];
        const uint64_t* h = FRowH.data();
        uint64_t* o = FAcc[slot].data();
        for (size_t i = 0, n = size_t(FDW) * 4; i < n; ++i) o[i] += h[i] * w;
    }
    // One source row can finish several destination rows when enlarging; each finished buffer is
    // cleared and moved to the back for reuse, keeping slot 0 on the new FFirstOpen.
    while (FFirstOpen < FDH && FYs.First[size_t(FFirstOpen)] + FYs.Count[size_t(FFirstOpen)] - 1 <= sy) {
        std::vector<uint64_t>& acc = FAcc.front();
        Finish(acc.data());
        emit(FFirstOpen, FOut.data());
        std::fill(acc.begin(), acc.end(), uint64_t(0));
        FAcc.push_back(std::move(acc));
        FAcc.pop_front();
        ++FFirstOpen;
    }
}

// After both passes a colour sum is value * alpha * 2^24 and the alpha sum alpha * 2^32, with
// alpha 0..255; the pixels of the row go into FOut.
void TAreaReducer::Finish(const uint64_t* acc) {
    // The alpha sum of a destination pixel whose sources are all opaque: the
    // weights of each axis sum to 2^16.
    constexpr uint64_t kOpaqueSum = uint64_t(255) << 32;
    TColor32* o = FOut.data();
    for (int x = 0; x < FDW; ++x) {
        const uint64_t* a = acc + size_t(x) * 4;
        const uint64_t alphaSum = a[3]; // alpha * 2^32
        if (alphaSum == kOpaqueSum) {
            // Every covered pixel opaque (all of a photo): the divisor is
            // the constant 255 * 2^24, and floor(floor(v / 2^24) / 255)
            // is floor(v / (255 * 2^24)), so a shift and a division by a
            // constant give the general branch's value without its three
            // 64-bit divisions per pixel.
            auto op = [](uint64_t v) -> uint32_t {
                // kOpaqueSum >> 9 is 255 * 2^23, half the divisor, so the value rounds to nearest
                // before clamping to 255.
                return uint32_t(std::min<uint64_t>(((v + (kOpaqueSum >> 9)) >> 24) / 255, 255));
            };
            o[x] = op(a[0]) | (op(a[1]) << 8) | (op(a[2]) << 16) | 0xFF000000u;
            continue;
        }
        // All sources transparent: no colour to recover, so the pixel is zero.
        if (alphaSum == 0) {
            o[x] = 0;
            continue;
        }
        auto ch = [&](uint64_t v) -> uint32_t {
            // v = value*alpha*2^24 summed; divide by alpha*2^32 / 2^8.
            uint64_t q = (v + (alphaSum >> 9)) / (alphaSum >> 8 ? alphaSum >> 8 : 1);
            return uint32_t(std::min<uint64_t>(q, 255));
        };
        // Alpha rounds by adding 2^31 before the shift; the division above falls back to 1 when
        // alphaSum is below 256.
        uint32_t al = uint32_t(std::min<uint64_t>((alphaSum + (uint64_t(1) << 31)) >> 32, 255));
        o[x] = ch(a[0]) | (ch(a[1]) << 8) | (ch(a[2]) << 16) | (al << 24);
    }
}

void ReduceBitmap(const TBitmap32& src, TBitmap32& dst) {
    const int sw = src.Width(), sh = src.Height(), dw = dst.Width(), dh = dst.Height();
    if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return;
    TAreaReducer r(sw, sh, dw, dh);
    // Copies each finished row out of the reducer's shared buffer; the last source row finishes
    // every remaining destination row, since each span ends at sh - 1 at the latest.
    const auto put = [&dst, dw](int y, const TColor32* row) {
        std::memcpy(dst.ScanLine(y), row, size_t(dw) * sizeof(TColor32));
    };
    for (int y = 0; y < sh; ++y) r.AddRow(src.ScanLine(y), put);
}

} // namespace orlenza
