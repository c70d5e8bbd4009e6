// The codecs served by real libraries: JPEG (libjpeg-turbo, DCT-scaled
// decoding), PNG (libpng), TIFF (libtiff), GIF (giflib) and WebP (libwebp).
// libjpeg and libpng report errors through longjmp: the functions that call
// setjmp keep no C++ objects with destructors alive across those calls.
#include "base/error.h"
#include "images/image_codecs.h"

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>
#include <webp/decode.h>

#include <algorithm>
#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace orlenza {
namespace codec {

namespace {

inline uint32_t B32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
inline uint32_t L32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// ---------------------------------------------------------------- JPEG

struct TJpegError {
    jpeg_error_mgr pub;
    jmp_buf jump;
    char msg[JMSG_LENGTH_MAX];
};

void JpegErrorExit(j_common_ptr c) {
    auto* e = reinterpret_cast<TJpegError*>(c->err);
    (*c->err->format_message)(c, e->msg);
    longjmp(e->jump, 1);
}
void JpegSilent(j_common_ptr, int) {}

int JpegOrientation(jpeg_decompress_struct& ci) {
    for (jpeg_saved_marker_ptr m = ci.marker_list; m; m = m->next)
        if (m->marker == JPEG_APP0 + 1 && m->data_length > 6 && std::memcmp(m->data, "Exif\0\0", 6) == 0)
            return ExifOrientationFromTiff(TByteSpan(m->data + 6, m->data_length - 6));
    return 1;
}

// Core of decode and probe. out == nullptr probes.
TImageInfo JpegRun(TByteSpan d, TBitmap32* out, int reqW, int reqH) {
    jpeg_decompress_struct ci;
    TJpegError err;
    TImageInfo info;
    info.Format = ifJpeg;
    ci.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = JpegErrorExit;
    err.pub.emit_message = JpegSilent;
    err.msg[0] = 0;
    bool sizeOk = true;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&ci);
        RaiseError(std::string("JPEG: ") + err.msg);
    }
    jpeg_create_decompress(&ci);
    jpeg_mem_src(&ci, d.data(), static_cast<unsigned long>(d.size()));
    jpeg_save_markers(&ci, JPEG_APP0 + 1, 0xFFFF);
    jpeg_read_header(&ci, TRUE);
    info.Width = int(ci.image_width);
    info.Height = int(ci.image_height);
    info.BitsPerPixel = 8 * ci.num_components;
    info.Orientation = JpegOrientation(ci);
    sizeOk = int64_t(ci.image_width) * ci.image_height <= kMaxBitmapPixels && ci.image_width > 0 &&
             ci.image_height > 0;
    if (!out || !sizeOk) {
        jpeg_destroy_decompress(&ci);
        if (!sizeOk) CheckImageSize(info.Width, info.Height);
        return info;
    }
    const int rw = info.Orientation >= 5 ? reqH : reqW, rh = info.Orientation >= 5 ? reqW : reqH;
    unsigned denom = 1;
    if (rw > 0 && rh > 0)
        for (unsigned dd : {8u, 4u, 2u}) {
            if ((ci.image_width + dd - 1) / dd >= unsigned(rw) && (ci.image_height + dd - 1) / dd >= unsigned(rh)) {
                denom = dd;
                break;
            }
        }
    ci.scale_num = 1;
    ci.scale_denom = denom;
    const bool cmyk = ci.jpeg_color_space == JCS_CMYK || ci.jpeg_color_space == JCS_YCCK;
    ci.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
    jpeg_start_decompress(&ci);
    const int ow = int(ci.output_width), oh = int(ci.output_height);
    bool allocated = true;
    try {
        out->SetSize(ow, oh);
    } catch (...) {
        allocated = false;
    }
    if (!allocated) {
        jpeg_destroy_decompress(&ci);
        CheckImageSize(ow, oh);
        RaiseError("JPEG: cannot allocate the image");
    }
    JSAMPARRAY tmp = nullptr;
    if (cmyk) tmp = (*ci.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&ci), JPOOL_IMAGE, ci.output_width * 4, 1);
    const bool inverted = ci.saw_Adobe_marker;
    while (ci.output_scanline < ci.output_height) {
        int y = int(ci.output_scanline);
        if (!cmyk) {
            JSAMPROW row = reinterpret_cast<JSAMPROW>(out->ScanLine(y));
            jpeg_read_scanlines(&ci, &row, 1);
        } else {
            jpeg_read_scanlines(&ci, tmp, 1);
            TColor32* o = out->ScanLine(y);
            const uint8_t* s = tmp[0];
            for (int x = 0; x < ow; ++x) {
                unsigned c = s[4 * x], m = s[4 * x + 1], yy = s[4 * x + 2], k = s[4 * x + 3];
                if (!inverted) {
                    c = 255 - c;
                    m = 255 - m;
                    yy = 255 - yy;
                    k = 255 - k;
                }
                o[x] = Color32(uint8_t(c * k / 255), uint8_t(m * k / 255), uint8_t(yy * k / 255));
            }
        }
    }
    jpeg_finish_decompress(&ci);
    jpeg_destroy_decompress(&ci);
    return info;
}

// ---------------------------------------------------------------- PNG helpers

int PngExifOrientation(TByteSpan d) {
    size_t i = 8;
    while (i + 12 <= d.size()) {
        uint32_t len = B32(d.data() + i);
        if (len > d.size() - i - 12) break;
        const uint8_t* type = d.data() + i + 4;
        if (std::memcmp(type, "eXIf", 4) == 0) return ExifOrientationFromTiff(TByteSpan(d.data() + i + 8, len));
        if (std::memcmp(type, "IDAT", 4) == 0 || std::memcmp(type, "IEND", 4) == 0) break;
        i += 12 + size_t(len);
    }
    return 1;
}

TImageInfo PngHeader(TByteSpan d) {
    static const uint8_t kSig[8] = {0x89, 'P', 'N', 'G', 13, 10, 26, 10};
    if (d.size() < 33 || std::memcmp(d.data(), kSig, 8) != 0 || std::memcmp(d.data() + 12, "IHDR", 4) != 0)
        Corrupt();
    TImageInfo info;
    info.Format = ifPng;
    int64_t w = B32(d.data() + 16), h = B32(d.data() + 20);
    CheckImageSize(w, h);
    info.Width = int(w);
    info.Height = int(h);
    const int depth = d[24], type = d[25];
    int ch = 1;
    switch (type) {
    case 0: ch = 1; break;
    case 2: ch = 3; break;
    case 3: ch = 1; break;
    case 4: ch = 2; break;
    case 6: ch = 4; break;
    default: Corrupt();
    }
    info.BitsPerPixel = ch * depth;
    info.HasAlpha = type == 4 || type == 6;
    if (!info.HasAlpha) {
        // tRNS before the image data also gives transparency.
        size_t i = 8;
        while (i + 12 <= d.size()) {
            uint32_t len = B32(d.data() + i);
            if (len > d.size() - i - 12) break;
            const uint8_t* t = d.data() + i + 4;
            if (std::memcmp(t, "tRNS", 4) == 0) info.HasAlpha = true;
            if (std::memcmp(t, "IDAT", 4) == 0) break;
            i += 12 + size_t(len);
        }
    }
    info.Orientation = PngExifOrientation(d);
    return info;
}

struct TPngWriteState {
    TBytes* out;
};

void PngWriteData(png_structp png, png_bytep data, png_size_t len) {
    auto* st = static_cast<TPngWriteState*>(png_get_io_ptr(png));
    bool ok = true;
    try {
        st->out->insert(st->out->end(), data, data + len);
    } catch (...) {
        ok = false;
    }
    if (!ok) png_error(png, "out of memory");
}
void PngFlush(png_structp) {}

void PngErrorFn(png_structp png, png_const_charp msg) {
    auto* buf = static_cast<char*>(png_get_error_ptr(png));
    std::snprintf(buf, 200, "%s", msg);
    png_longjmp(png, 1);
}
void PngWarnFn(png_structp, png_const_charp) {}

// ---------------------------------------------------------------- TIFF memory I/O

struct TTiffMem {
    const uint8_t* data = nullptr;
    TBytes* wbuf = nullptr;
    uint64_t size = 0, pos = 0;
    std::string error;
};

tmsize_t TiffRead(thandle_t h, void* buf, tmsize_t n) {
    auto* m = static_cast<TTiffMem*>(h);
    if (n < 0 || m->pos >= m->size) return 0;
    uint64_t k = std::min<uint64_t>(uint64_t(n), m->size - m->pos);
    std::memcpy(buf, (m->wbuf ? m->wbuf->data() : m->data) + m->pos, size_t(k));
    m->pos += k;
    return tmsize_t(k);
}
tmsize_t TiffWrite(thandle_t h, void* buf, tmsize_t n) {
    auto* m = static_cast<TTiffMem*>(h);
    if (!m->wbuf || n < 0) return -1;
    try {
        if (m->pos + uint64_t(n) > m->wbuf->size()) m->wbuf->resize(size_t(m->pos + uint64_t(n)));
    } catch (...) {
        return -1;
    }
    std::memcpy(m->wbuf->data() + m->pos, buf, size_t(n));
    m->pos += uint64_t(n);
    m->size = m->wbuf->size();
    return n;
}
toff_t TiffSeek(thandle_t h, toff_t off, int whence) {
    auto* m = static_cast<TTiffMem*>(h);
    int64_t base = whence == SEEK_CUR ? int64_t(m->pos) : whence == SEEK_END ? int64_t(m->size) : 0;
    int64_t p = base + int64_t(off);
    if (p < 0) return toff_t(-1);
    m->pos = uint64_t(p);
    return toff_t(p);
}
int TiffClose(thandle_t) { return 0; }
toff_t TiffSize(thandle_t h) { return static_cast<TTiffMem*>(h)->size; }
int TiffMap(thandle_t, void**, toff_t*) { return 0; }
void TiffUnmap(thandle_t, void*, toff_t) {}
int TiffErrorHandler(TIFF*, void* user, const char* module, const char* fmt, va_list ap) {
    auto* m = static_cast<TTiffMem*>(user);
    if (m && m->error.empty()) {
        char buf[512];
        std::vsnprintf(buf, sizeof buf, fmt, ap);
        m->error = std::string(module ? module : "TIFF") + ": " + buf;
    }
    return 1;
}
int TiffWarningHandler(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TTiffHandle {
    TIFF* tif = nullptr;
    ~TTiffHandle() {
        if (tif) TIFFClose(tif);
    }
};

TIFF* TiffOpen(TTiffMem& mem, const char* mode) {
    TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(opts, TiffErrorHandler, &mem);
    TIFFOpenOptionsSetWarningHandlerExtR(opts, TiffWarningHandler, &mem);
    // No single allocation beyond what the pixel cap allows.
    TIFFOpenOptionsSetMaxSingleMemAlloc(opts, tmsize_t(kMaxBitmapPixels * 4 + 65536));
    TIFF* t = TIFFClientOpenExt("memory", mode, &mem, TiffRead, TiffWrite, TiffSeek, TiffClose, TiffSize, TiffMap,
                                TiffUnmap, opts);
    TIFFOpenOptionsFree(opts);
    return t;
}

// ---------------------------------------------------------------- GIF

struct TGifMem {
    const uint8_t* data;
    size_t size, pos;
};
int GifRead(GifFileType* g, GifByteType* buf, int n) {
    auto* m = static_cast<TGifMem*>(g->UserData);
    if (n <= 0) return 0;
    size_t k = std::min(size_t(n), m->size - m->pos);
    std::memcpy(buf, m->data + m->pos, k);
    m->pos += k;
    return int(k);
}
struct TGifHandle {
    GifFileType* g = nullptr;
    ~TGifHandle() {
        if (g) {
            int e;
            DGifCloseFile(g, &e);
        }
    }
};

} // namespace

// ---------------------------------------------------------------- entry points

TImageInfo ProbeJpeg(TByteSpan d) { return JpegRun(d, nullptr, 0, 0); }
TImageInfo DecodeJpeg(TByteSpan d, TBitmap32& out, int reqW, int reqH) { return JpegRun(d, &out, reqW, reqH); }

TImageInfo ProbePng(TByteSpan d) { return PngHeader(d); }

TImageInfo DecodePng(TByteSpan d, TBitmap32& out) {
    TImageInfo info = PngHeader(d);
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&img, d.data(), d.size()))
        RaiseError(std::string("PNG: ") + img.message);
    if (int64_t(img.width) * img.height > kMaxBitmapPixels || img.width == 0 || img.height == 0) {
        png_image_free(&img);
        CheckImageSize(img.width, img.height);
    }
    img.format = PNG_FORMAT_BGRA;
    try {
        out.SetSize(int(img.width), int(img.height));
    } catch (...) {
        png_image_free(&img);
        throw;
    }
    if (!png_image_finish_read(&img, nullptr, out.Bits(), png_int_32(img.width * 4), nullptr)) {
        std::string msg = img.message;
        png_image_free(&img);
        RaiseError("PNG: " + msg);
    }
    png_image_free(&img);
    return info;
}

TImageInfo ProbeTiff(TByteSpan d) {
    TTiffMem mem;
    mem.data = d.data();
    mem.size = d.size();
    TTiffHandle h;
    h.tif = TiffOpen(mem, "rm");
    if (!h.tif) RaiseError(mem.error.empty() ? "TIFF: cannot read the file" : mem.error);
    TImageInfo info;
    info.Format = ifTiff;
    uint32_t w = 0, hh = 0;
    uint16_t bps = 1, spp = 1, orient = 1, extra = 0;
    uint16_t* extraTypes = nullptr;
    TIFFGetField(h.tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(h.tif, TIFFTAG_IMAGELENGTH, &hh);
    TIFFGetFieldDefaulted(h.tif, TIFFTAG_BITSPERSAMPLE, &bps);
    TIFFGetFieldDefaulted(h.tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetFieldDefaulted(h.tif, TIFFTAG_ORIENTATION, &orient);
    TIFFGetFieldDefaulted(h.tif, TIFFTAG_EXTRASAMPLES, &extra, &extraTypes);
    CheckImageSize(w, hh);
    info.Width = int(w);
    info.Height = int(hh);
    info.BitsPerPixel = bps * spp;
    info.Orientation = orient >= 1 && orient <= 8 ? orient : 1;
    info.HasAlpha = extra > 0 && extraTypes && (extraTypes[0] == EXTRASAMPLE_ASSOCALPHA || extraTypes[0] == EXTRASAMPLE_UNASSALPHA);
    info.PageCount = int(std::max<tdir_t>(1, TIFFNumberOfDirectories(h.tif)));
    return info;
}

TImageInfo DecodeTiff(TByteSpan d, TBitmap32& out) {
    TImageInfo info = ProbeTiff(d);
    TTiffMem mem;
    mem.data = d.data();
    mem.size = d.size();
    TTiffHandle h;
    h.tif = TiffOpen(mem, "rm");
    if (!h.tif) RaiseError(mem.error.empty() ? "TIFF: cannot read the file" : mem.error);
    char emsg[1024] = {};
    TIFFRGBAImage img;
    if (!TIFFRGBAImageOK(h.tif, emsg) || !TIFFRGBAImageBegin(&img, h.tif, 0, emsg))
        RaiseError(std::string("TIFF: ") + emsg);
    struct TEnd {
        TIFFRGBAImage* i;
        ~TEnd() { TIFFRGBAImageEnd(i); }
    } end{&img};
    CheckImageSize(img.width, img.height);
    img.req_orientation = img.orientation; // rows as stored; orientation is applied later
    out.SetSize(int(img.width), int(img.height));
    if (!TIFFRGBAImageGet(&img, reinterpret_cast<uint32_t*>(out.Bits()), img.width, img.height))
        RaiseError(mem.error.empty() ? "TIFF: cannot decode the image" : mem.error);
    // libtiff gives R,G,B,A bytes with colour multiplied by alpha.
    const bool alpha = img.alpha != 0;
    TColor32* p = out.Bits();
    for (int64_t k = 0, n = out.PixelCount(); k < n; ++k) {
        uint32_t v = p[k];
        unsigned r = v & 0xFF, g = (v >> 8) & 0xFF, b = (v >> 16) & 0xFF, a = v >> 24;
        if (!alpha) {
            a = 255;
        } else if (a > 0 && a < 255) {
            r = std::min(255u, (r * 255 + a / 2) / a);
            g = std::min(255u, (g * 255 + a / 2) / a);
            b = std::min(255u, (b * 255 + a / 2) / a);
        }
        p[k] = Color32(uint8_t(r), uint8_t(g), uint8_t(b), uint8_t(a));
    }
    info.HasAlpha = alpha;
    return info;
}

TImageInfo ProbeGif(TByteSpan d) {
    TGifMem mem{d.data(), d.size(), 0};
    int err = 0;
    TGifHandle h;
    h.g = DGifOpen(&mem, GifRead, &err);
    if (!h.g) RaiseError(std::string("GIF: ") + (GifErrorString(err) ? GifErrorString(err) : "cannot read"));
    TImageInfo info;
    info.Format = ifGif;
    info.Width = h.g->SWidth;
    info.Height = h.g->SHeight;
    info.BitsPerPixel = h.g->SColorMap ? h.g->SColorMap->BitsPerPixel : 8;
    CheckImageSize(info.Width, info.Height);
    return info;
}

TImageInfo DecodeGif(TByteSpan d, TBitmap32& out) {
    TGifMem mem{d.data(), d.size(), 0};
    int err = 0;
    TGifHandle h;
    h.g = DGifOpen(&mem, GifRead, &err);
    auto fail = [&](int e) {
        const char* s = GifErrorString(e);
        RaiseError(std::string("GIF: ") + (s ? s : "cannot read"));
    };
    if (!h.g) fail(err);
    GifFileType* g = h.g;
    TImageInfo info;
    info.Format = ifGif;
    info.BitsPerPixel = g->SColorMap ? g->SColorMap->BitsPerPixel : 8;
    int transparent = -1;
    for (;;) {
        GifRecordType rt;
        if (DGifGetRecordType(g, &rt) == GIF_ERROR) fail(g->Error);
        if (rt == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* ext = nullptr;
            if (DGifGetExtension(g, &code, &ext) == GIF_ERROR) fail(g->Error);
            if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4) {
                GraphicsControlBlock gcb;
                if (DGifExtensionToGCB(ext[0], ext + 1, &gcb) == GIF_OK) transparent = gcb.TransparentColor;
            }
            while (ext) {
                if (DGifGetExtensionNext(g, &ext) == GIF_ERROR) fail(g->Error);
            }
        } else if (rt == IMAGE_DESC_RECORD_TYPE) {
            if (DGifGetImageDesc(g) == GIF_ERROR) fail(g->Error);
            const GifImageDesc& id = g->Image;
            int64_t cw = g->SWidth > 0 ? g->SWidth : id.Width, ch = g->SHeight > 0 ? g->SHeight : id.Height;
            CheckImageSize(cw, ch);
            CheckImageSize(id.Width, id.Height);
            const ColorMapObject* cm = id.ColorMap ? id.ColorMap : g->SColorMap;
            TColor32 pal[256];
            for (int i = 0; i < 256; ++i) pal[i] = Color32(uint8_t(i), uint8_t(i), uint8_t(i));
            if (cm)
                for (int i = 0; i < std::min(cm->ColorCount, 256); ++i)
                    pal[i] = Color32(cm->Colors[i].Red, cm->Colors[i].Green, cm->Colors[i].Blue);
            if (transparent >= 0 && transparent < 256) pal[transparent] = 0;
            out.SetSize(int(cw), int(ch));
            std::vector<GifPixelType> line(size_t(id.Width));
            static const int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
            auto putRow = [&](int row) {
                if (DGifGetLine(g, line.data(), id.Width) == GIF_ERROR) fail(g->Error);
                int64_t y = int64_t(id.Top) + row;
                if (y < 0 || y >= ch) return;
                TColor32* o = out.ScanLine(int(y));
                for (int x = 0; x < id.Width; ++x) {
                    int64_t xx = int64_t(id.Left) + x;
                    if (xx >= 0 && xx < cw) o[xx] = pal[line[x]];
                }
            };
            if (id.Interlace) {
                for (int pass = 0; pass < 4; ++pass)
                    for (int row = kStart[pass]; row < id.Height; row += kStep[pass]) putRow(row);
            } else {
                for (int row = 0; row < id.Height; ++row) putRow(row);
            }
            info.Width = int(cw);
            info.Height = int(ch);
            info.HasAlpha = transparent >= 0 || id.Left > 0 || id.Top > 0 || id.Width < cw || id.Height < ch;
            return info;
        } else if (rt == TERMINATE_RECORD_TYPE) {
            break;
        }
    }
    RaiseError("GIF: no image in the file");
}

namespace {
int WebpExifOrientation(TByteSpan d) {
    size_t i = 12;
    while (i + 8 <= d.size()) {
        uint32_t len = L32(d.data() + i + 4);
        if (len > d.size() - i - 8) break;
        if (std::memcmp(d.data() + i, "EXIF", 4) == 0) {
            TByteSpan e(d.data() + i + 8, len);
            if (e.size() > 6 && std::memcmp(e.data(), "Exif\0\0", 6) == 0) e = e.subspan(6);
            return ExifOrientationFromTiff(e);
        }
        i += 8 + size_t(len) + (len & 1);
    }
    return 1;
}
} // namespace

TImageInfo ProbeWebp(TByteSpan d) {
    WebPBitstreamFeatures f;
    if (WebPGetFeatures(d.data(), d.size(), &f) != VP8_STATUS_OK) RaiseError("WebP: cannot read the file");
    CheckImageSize(f.width, f.height);
    TImageInfo info;
    info.Format = ifWebp;
    info.Width = f.width;
    info.Height = f.height;
    info.HasAlpha = f.has_alpha;
    info.BitsPerPixel = f.has_alpha ? 32 : 24;
    info.Orientation = WebpExifOrientation(d);
    return info;
}

TImageInfo DecodeWebp(TByteSpan d, TBitmap32& out) {
    TImageInfo info = ProbeWebp(d);
    out.SetSize(info.Width, info.Height);
    const size_t bytes = size_t(out.PixelCount()) * 4;
    if (!WebPDecodeBGRAInto(d.data(), d.size(), reinterpret_cast<uint8_t*>(out.Bits()), bytes, info.Width * 4))
        RaiseError("WebP: cannot decode the image");
    return info;
}

} // namespace codec

// ---------------------------------------------------------------- encoders

TBytes EncodeJpeg(const TBitmap32& bmp, int quality, bool noSubsampling) {
    if (bmp.Width() <= 0 || bmp.Height() <= 0) RaiseError("Unable to compress");
    jpeg_compress_struct ci;
    codec::TJpegError err;
    unsigned char* buf = nullptr;
    unsigned long size = 0;
    ci.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = codec::JpegErrorExit;
    err.pub.emit_message = codec::JpegSilent;
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&ci);
        std::free(buf);
        RaiseError(std::string("JPEG: ") + err.msg);
    }
    jpeg_create_compress(&ci);
    jpeg_mem_dest(&ci, &buf, &size);
    ci.image_width = JDIMENSION(bmp.Width());
    ci.image_height = JDIMENSION(bmp.Height());
    ci.input_components = 4;
    ci.in_color_space = JCS_EXT_BGRX;
    jpeg_set_defaults(&ci);
    jpeg_set_quality(&ci, std::clamp(quality, 1, 100), TRUE);
    ci.optimize_coding = FALSE;
    if (noSubsampling)
        for (int i = 0; i < ci.num_components; ++i) {
            ci.comp_info[i].h_samp_factor = 1;
            ci.comp_info[i].v_samp_factor = 1;
        }
    jpeg_start_compress(&ci, TRUE);
    while (ci.next_scanline < ci.image_height) {
        JSAMPROW row = reinterpret_cast<JSAMPROW>(const_cast<TColor32*>(bmp.ScanLine(int(ci.next_scanline))));
        jpeg_write_scanlines(&ci, &row, 1);
    }
    jpeg_finish_compress(&ci);
    jpeg_destroy_compress(&ci);
    TBytes out;
    bool ok = true;
    try {
        out.assign(buf, buf + size);
    } catch (...) {
        ok = false;
    }
    std::free(buf);
    if (!ok) RaiseError("Unable to compress");
    return out;
}

TBytes EncodePng(const TBitmap32& bmp, int level, bool filterNone, bool withAlpha) {
    if (bmp.Width() <= 0 || bmp.Height() <= 0) RaiseError("Unable to compress");
    TBytes out;
    out.reserve(size_t(bmp.PixelCount()) / 2 + 1024);
    codec::TPngWriteState st{&out};
    char msg[200] = "cannot write";
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, msg, codec::PngErrorFn, codec::PngWarnFn);
    if (!png) RaiseError("Unable to compress");
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        RaiseError(std::string("PNG: ") + msg);
    }
    png_set_write_fn(png, &st, codec::PngWriteData, codec::PngFlush);
    png_set_IHDR(png, info, png_uint_32(bmp.Width()), png_uint_32(bmp.Height()), 8,
                 withAlpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, std::clamp(level, 0, 9));
    if (filterNone) png_set_filter(png, 0, PNG_FILTER_NONE);
    png_write_info(png, info);
    png_set_bgr(png);
    if (!withAlpha) png_set_filler(png, 0, PNG_FILLER_AFTER);
    for (int y = 0; y < bmp.Height(); ++y)
        png_write_row(png, reinterpret_cast<png_const_bytep>(bmp.ScanLine(y)));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

TBytes EncodeTiff(const TBitmap32& bmp, bool withAlpha) {
    if (bmp.Width() <= 0 || bmp.Height() <= 0) RaiseError("Unable to compress");
    TBytes out;
    codec::TTiffMem mem;
    mem.wbuf = &out;
    const int spp = withAlpha ? 4 : 3;
    std::vector<uint8_t> row(size_t(bmp.Width()) * spp);
    {
        codec::TTiffHandle h;
        h.tif = codec::TiffOpen(mem, "w");
        if (!h.tif) RaiseError("Unable to compress");
        TIFF* t = h.tif;
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(bmp.Width()));
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(bmp.Height()));
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, spp);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
        TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
        TIFFSetField(t, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
        if (withAlpha) {
            uint16_t ex[1] = {EXTRASAMPLE_UNASSALPHA};
            TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, ex);
        }
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(t, 0));
        for (int y = 0; y < bmp.Height(); ++y) {
            const TColor32* s = bmp.ScanLine(y);
            for (int x = 0; x < bmp.Width(); ++x) {
                uint8_t* o = row.data() + size_t(x) * spp;
                o[0] = RedComponent(s[x]);
                o[1] = GreenComponent(s[x]);
                o[2] = BlueComponent(s[x]);
                if (withAlpha) o[3] = AlphaComponent(s[x]);
            }
            if (TIFFWriteScanline(t, row.data(), uint32_t(y), 0) < 0)
                RaiseError(mem.error.empty() ? "Unable to compress" : mem.error);
        }
        if (!TIFFWriteDirectory(t)) RaiseError(mem.error.empty() ? "Unable to compress" : mem.error);
    }
    return out;
}

} // namespace orlenza
