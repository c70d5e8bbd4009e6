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
#include <webp/demux.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

namespace orlenza {
namespace codec {

namespace {

// Big-endian reads, for PNG chunk fields.
inline uint32_t B32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
// Little-endian reads, for WebP chunk fields.
inline uint32_t L32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// ---------------------------------------------------------------- JPEG

struct TJpegError {
    // pub comes first, so the err pointer libjpeg holds can be cast back to the whole struct.
    jpeg_error_mgr pub;
    // The target of the longjmp made by the handlers below.
    jmp_buf jump;
    char msg[JMSG_LENGTH_MAX];
};

// Formats libjpeg's message into msg, then jumps back to the setjmp of the function that made the
// call instead of returning to libjpeg.
void JpegErrorExit(j_common_ptr c) {
    auto* e = reinterpret_cast<TJpegError*>(c->err);
    (*c->err->format_message)(c, e->msg);
    longjmp(e->jump, 1);
}
// Warnings are dropped.
void JpegSilent(j_common_ptr, int) {}

// A progressive file may hold any number of scans, each a pass over the whole
// image: a few kilobytes of tiny scans would keep the decoder busy for
// minutes. Real encoders write about ten.
constexpr int kMaxJpegScans = 500;

// Called by libjpeg while it decodes. Once the scan count passes the limit, it leaves through the
// same jump as an error, so the caller raises with this message.
void JpegProgress(j_common_ptr c) {
    if (!c->is_decompressor) return;
    auto* d = reinterpret_cast<j_decompress_ptr>(c);
    if (d->input_scan_number > kMaxJpegScans) {
        auto* e = reinterpret_cast<TJpegError*>(c->err);
        std::snprintf(e->msg, sizeof e->msg, "the file holds more than %d scans", kMaxJpegScans);
        longjmp(e->jump, 1);
    }
}

// Looks for an APP1 marker that starts with "Exif" and two zero bytes; the TIFF data after them
// gives the orientation, 1 when there is none. It finds markers only when jpeg_save_markers was
// called before the header was read, as JpegRun does.
int JpegOrientation(jpeg_decompress_struct& ci) {
    for (jpeg_saved_marker_ptr m = ci.marker_list; m; m = m->next)
        if (m->marker == JPEG_APP0 + 1 && m->data_length > 6 && std::memcmp(m->data, "Exif\0\0", 6) == 0)
            return ExifOrientationFromTiff(TByteSpan(m->data + 6, m->data_length - 6));
    return 1;
}

// Core of decode and probe. out == nullptr probes; with rows, the pixels go
// to rows->Row a row at a time (out unused), and an exception thrown there is
// kept in *failed, the decoder closed and JpegRun returns.
TImageInfo JpegRun(TByteSpan d, TBitmap32* out, int reqW, int reqH, const TJpegRowSink* rows = nullptr,
                   std::exception_ptr* failed = nullptr) {
    jpeg_decompress_struct ci;
    TJpegError err;
    TImageInfo info;
    info.Format = ifJpeg;
    // The error manager is in place before jpeg_create_decompress, so errors there already reach
    // the handler.
    ci.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = JpegErrorExit;
    err.pub.emit_message = JpegSilent;
    err.msg[0] = 0;
    bool sizeOk = true;
    // Any later libjpeg error lands here: the decoder is destroyed and the message is raised as a
    // C++ exception.
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&ci);
        RaiseError(std::string("JPEG: ") + err.msg);
    }
    jpeg_create_decompress(&ci);
    jpeg_mem_src(&ci, d.data(), static_cast<unsigned long>(d.size()));
    // Keeps APP1 markers, up to 65535 bytes each, for the Exif orientation.
    jpeg_save_markers(&ci, JPEG_APP0 + 1, 0xFFFF);
    jpeg_read_header(&ci, TRUE);
    info.Width = int(ci.image_width);
    info.Height = int(ci.image_height);
    // Three components give 24; one (grey) gives 8.
    info.BitsPerPixel = 8 * ci.num_components;
    info.Orientation = JpegOrientation(ci);
    sizeOk = int64_t(ci.image_width) * ci.image_height <= kMaxBitmapPixels && ci.image_width > 0 &&
             ci.image_height > 0;
    // Probes stop after the header, and so do empty or oversized images, whose size is passed to
    // CheckImageSize once the decoder is destroyed.
    if ((!out && !rows) || !sizeOk) {
        jpeg_destroy_decompress(&ci);
        if (!sizeOk) CheckImageSize(info.Width, info.Height);
        return info;
    }
    // Orientations 5 to 8 swap width and height, so the request is swapped to match the stored
    // image.
    const int rw = info.Orientation >= 5 ? reqH : reqW, rh = info.Orientation >= 5 ? reqW : reqH;
    // The smallest scale of n/8 (the IDCT scales libjpeg-turbo offers) whose
    // output still covers the request: far less to decode, to hold and to
    // reduce afterwards.
    unsigned num = 8;
    if (rw > 0 && rh > 0)
        for (unsigned n = 1; n < 8; ++n) {
            // For example, a 4000 x 3000 image requested at 800 x 600: n = 1 gives 500 x 375, too
            // small; n = 2 gives 1000 x 750, enough, so it decodes at 2/8.
            if ((uint64_t(ci.image_width) * n + 7) / 8 >= unsigned(rw) &&
                (uint64_t(ci.image_height) * n + 7) / 8 >= unsigned(rh)) {
                num = n;
                break;
            }
        }
    ci.scale_num = num;
    ci.scale_denom = 8;
    // CMYK and YCCK are decoded as CMYK and converted below; everything else goes straight to BGRA
    // in memory order.
    const bool cmyk = ci.jpeg_color_space == JCS_CMYK || ci.jpeg_color_space == JCS_YCCK;
    ci.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
    jpeg_calc_output_dimensions(&ci);
    {
        // A file with more than one scan (progressive, or components in scans
        // of their own) is decoded through coefficient buffers of the whole
        // image at full size, whatever the output scale: two bytes for every
        // coefficient of every component.
        int64_t need = int64_t(ci.output_width) * ci.output_height * 4;
        if (ci.progressive_mode || ci.comps_in_scan < ci.num_components)
            for (int c = 0; c < ci.num_components; ++c)
                need += int64_t(ci.comp_info[c].width_in_blocks + ci.max_h_samp_factor) *
                        (ci.comp_info[c].height_in_blocks + ci.max_v_samp_factor) * DCTSIZE2 * 2;
        // The decoder is destroyed before CheckDecodeMemory is called, so nothing stays open if
        // that raises.
        if (need > kDecodeMemoryBudget) {
            jpeg_destroy_decompress(&ci);
            CheckDecodeMemory(info.Width, info.Height, need);
        }
    }
    // The library's own cap, should an estimate above miss something.
    ci.mem->max_memory_to_use = long(kDecodeMemoryBudget);
    // Lives in this frame for the whole decode, since libjpeg keeps only a pointer to it.
    jpeg_progress_mgr progress{};
    progress.progress_monitor = JpegProgress;
    ci.progress = &progress;
    jpeg_start_decompress(&ci);
    const int ow = int(ci.output_width), oh = int(ci.output_height);
    bool allocated = true;
    // Allocation failures are caught so the decoder can be destroyed first. With a sink, the
    // exception is handed back through failed.
    try {
        if (rows) rows->Begin(ow, oh);
        else out->SetSize(ow, oh);
    } catch (...) {
        allocated = false;
        if (rows) *failed = std::current_exception();
    }
    // Without a sink, CheckImageSize sees the output size first; after that a general error is
    // raised.
    if (!allocated) {
        jpeg_destroy_decompress(&ci);
        if (rows) return info;
        CheckImageSize(ow, oh);
        RaiseError("JPEG: cannot allocate the image");
    }
    JSAMPARRAY tmp = nullptr;
    // CMYK rows come through a separate row from the decoder's pool, which is freed with the
    // decoder.
    if (cmyk) tmp = (*ci.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&ci), JPOOL_IMAGE, ci.output_width * 4, 1);
    // Rows handed on one by one are decoded into a row of the decoder's own
    // memory (freed with it).
    JSAMPARRAY line = nullptr;
    if (rows) line = (*ci.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&ci), JPOOL_IMAGE, ci.output_width * 4, 1);
    // Adobe files store CMYK inverted. Other files are flipped below, so that in both cases 255
    // means no ink.
    const bool inverted = ci.saw_Adobe_marker;
    while (ci.output_scanline < ci.output_height) {
        int y = int(ci.output_scanline);
        if (!cmyk) {
            JSAMPROW row = rows ? line[0] : reinterpret_cast<JSAMPROW>(out->ScanLine(y));
            jpeg_read_scanlines(&ci, &row, 1);
        } else {
            jpeg_read_scanlines(&ci, tmp, 1);
            TColor32* o = rows ? reinterpret_cast<TColor32*>(line[0]) : out->ScanLine(y);
            const uint8_t* s = tmp[0];
            for (int x = 0; x < ow; ++x) {
                unsigned c = s[4 * x], m = s[4 * x + 1], yy = s[4 * x + 2], k = s[4 * x + 3];
                if (!inverted) {
                    c = 255 - c;
                    m = 255 - m;
                    yy = 255 - yy;
                    k = 255 - k;
                }
                // Each channel is scaled by k: with c 255 and k 128, red is 255 * 128 / 255 = 128.
                o[x] = Color32(uint8_t(c * k / 255), uint8_t(m * k / 255), uint8_t(yy * k / 255));
            }
        }
        // An exception from the sink ends the decode: the decoder is destroyed and JpegRun
        // returns, leaving the caller to rethrow.
        if (rows) {
            bool ok = true;
            try {
                rows->Row(reinterpret_cast<const TColor32*>(line[0]));
            } catch (...) {
                *failed = std::current_exception();
                ok = false;
            }
            if (!ok) {
                jpeg_destroy_decompress(&ci);
                return info;
            }
        }
    }
    jpeg_finish_decompress(&ci);
    jpeg_destroy_decompress(&ci);
    return info;
}

// ---------------------------------------------------------------- PNG helpers

int PngExifOrientation(TByteSpan d) {
    // Walks the chunks after the 8-byte signature. Each chunk is length, type, data and CRC, so 12
    // bytes plus its data. Only an eXIf before the image data counts. A length running past the
    // end stops the walk.
    size_t i = 8;
    while (i + 12 <= d.size()) {
        uint32_t len = B32(d.data() + i);
        // Written as a subtraction so a huge length cannot overflow the sum.
        if (len > d.size() - i - 12) break;
        const uint8_t* type = d.data() + i + 4;
        if (std::memcmp(type, "eXIf", 4) == 0) return ExifOrientationFromTiff(TByteSpan(d.data() + i + 8, len));
        if (std::memcmp(type, "IDAT", 4) == 0 || std::memcmp(type, "IEND", 4) == 0) break;
        i += 12 + size_t(len);
    }
    return 1;
}

// Reads IHDR straight from the bytes, without libpng. It must be the first chunk, with width and
// height at offsets 16 and 20, depth at 24 and colour type at 25.
TImageInfo PngHeader(TByteSpan d) {
    static const uint8_t kSig[8] = {0x89, 'P', 'N', 'G', 13, 10, 26, 10};
    // 33 bytes: signature, IHDR length and type, 13 bytes of IHDR data, and its CRC.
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
    // Channels per colour type: type 2 (RGB) at depth 8 gives 24 bits; type 3 (palette) at depth 4
    // gives 4.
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

// The io pointer that libpng passes back to PngWriteData.
struct TPngWriteState {
    TBytes* out;
};

// Appends to the output. A failed allocation becomes png_error only after the try block, so the
// longjmp does not leave from inside it.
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

// Used by both reader and writer. The error pointer is a 200-byte buffer owned by the caller, so
// the message is cut to fit; then it jumps to the caller's setjmp.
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
    // A read at or past the end returns 0 bytes.
    if (n < 0 || m->pos >= m->size) return 0;
    uint64_t k = std::min<uint64_t>(uint64_t(n), m->size - m->pos);
    // While writing, reads come from the buffer being written.
    std::memcpy(buf, (m->wbuf ? m->wbuf->data() : m->data) + m->pos, size_t(k));
    m->pos += k;
    return tmsize_t(k);
}
// Grows the buffer to cover the write, so a write after a seek past the end leaves zero bytes in
// the gap.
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
    // SEEK_SET is the default base. Seeking past the end is allowed; only reads stop there.
    int64_t base = whence == SEEK_CUR ? int64_t(m->pos) : whence == SEEK_END ? int64_t(m->size) : 0;
    int64_t p = base + int64_t(off);
    if (p < 0) return toff_t(-1);
    m->pos = uint64_t(p);
    return toff_t(p);
}
int TiffClose(thandle_t) { return 0; }
toff_t TiffSize(thandle_t h) { return static_cast<TTiffMem*>(h)->size; }
// Mapping is refused, so libtiff reads through TiffRead.
int TiffMap(thandle_t, void**, toff_t*) { return 0; }
void TiffUnmap(thandle_t, void*, toff_t) {}
int TiffErrorHandler(TIFF*, void* user, const char* module, const char* fmt, va_list ap) {
    auto* m = static_cast<TTiffMem*>(user);
    // Only the first message is kept, prefixed with the module name.
    if (m && m->error.empty()) {
        char buf[512];
        std::vsnprintf(buf, sizeof buf, fmt, ap);
        m->error = std::string(module ? module : "TIFF") + ": " + buf;
    }
    return 1;
}
int TiffWarningHandler(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// Closes the TIFF when it leaves scope, including when RaiseError unwinds.
struct TTiffHandle {
    TIFF* tif = nullptr;
    ~TTiffHandle() {
        if (tif) TIFFClose(tif);
    }
};

// Opens a TIFF over mem with handlers that record errors in mem. The options are freed once the
// open call has used them. Returns null on failure, with the reason in mem.error when libtiff gave
// one.
TIFF* TiffOpen(TTiffMem& mem, const char* mode) {
    TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(opts, TiffErrorHandler, &mem);
    TIFFOpenOptionsSetWarningHandlerExtR(opts, TiffWarningHandler, &mem);
    // No single allocation beyond what the pixel cap allows.
    TIFFOpenOptionsSetMaxSingleMemAlloc(opts, tmsize_t(kDecodeMemoryBudget));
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
// Copies at most what remains; a short count is how giflib learns the data ended.
int GifRead(GifFileType* g, GifByteType* buf, int n) {
    auto* m = static_cast<TGifMem*>(g->UserData);
    if (n <= 0) return 0;
    size_t k = std::min(size_t(n), m->size - m->pos);
    std::memcpy(buf, m->data + m->pos, k);
    m->pos += k;
    return int(k);
}
// Closes the giflib handle on every exit, including raised errors.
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
// An exception from the sink is held by JpegRun until libjpeg is shut down, then rethrown here,
// outside the setjmp frame.
TImageInfo DecodeJpegRows(TByteSpan d, int reqW, int reqH, const TJpegRowSink& rows) {
    std::exception_ptr failed;
    TImageInfo info = JpegRun(d, nullptr, reqW, reqH, &rows, &failed);
    if (failed) std::rethrow_exception(failed);
    return info;
}

TImageInfo ProbePng(TByteSpan d) { return PngHeader(d); }

namespace {

// The io pointer for PngReadFn: the whole file, and the read position.
struct TPngSource {
    const uint8_t* data;
    size_t size, pos;
};

void PngReadFn(png_structp png, png_bytep out, png_size_t n) {
    auto* src = static_cast<TPngSource*>(png_get_io_ptr(png));
    // Reading past the end is a libpng error, which jumps back to the active setjmp.
    if (n > src->size - src->pos) png_error(png, "the file ends early");
    std::memcpy(out, src->data + src->pos, n);
    src->pos += n;
}

// The libpng state of one decode. It lives in the caller's frame: the two
// steps below call setjmp and keep no C++ object with a destructor alive
// across libpng's calls.
struct TPngReader {
    png_structp png = nullptr;
    png_infop info = nullptr;
    TPngSource src{};
    // Receives PngErrorFn's message; 200 bytes, the size PngErrorFn writes into.
    char msg[200] = "cannot read";
    png_uint_32 width = 0, height = 0;
    int depth = 0, colorType = 0;
    // Frees both structures, whichever step failed.
    ~TPngReader() {
        if (png) png_destroy_read_struct(&png, &info, nullptr);
    }
};

// Reads the header and sets up the transformations to 8-bit BGRA rows.
bool PngStart(TPngReader& r) {
    // r.msg is the error pointer, so messages land in the reader.
    r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, r.msg, PngErrorFn, PngWarnFn);
    if (!r.png) return false;
    r.info = png_create_info_struct(r.png);
    if (!r.info) return false;
    // From here on, any libpng error returns false with the message in r.msg.
    if (setjmp(png_jmpbuf(r.png))) return false;
    png_set_read_fn(r.png, &r.src, PngReadFn);
    // Ancillary chunks are allocated at the length their header claims before
    // a byte of them is read, so a forged length would cost hundreds of
    // megabytes. The metadata chunks we never use (the orientation is read
    // from eXIf by our own scan) are skipped unread; the rest is capped.
    static const png_byte kSkipped[] = {'e', 'X', 'I', 'f', 0, 't', 'E', 'X', 't', 0, 'z', 'T', 'X', 't', 0,
                                        'i', 'T', 'X', 't', 0, 's', 'P', 'L', 'T', 0};
    // The five names in the list above.
    png_set_keep_unknown_chunks(r.png, PNG_HANDLE_CHUNK_NEVER, kSkipped, 5);
    // 16 MiB is the most any one ancillary chunk may claim.
    png_set_chunk_malloc_max(r.png, 16u << 20);
    png_read_info(r.png, r.info);
    int interlace = 0;
    png_get_IHDR(r.png, r.info, &r.width, &r.height, &r.depth, &r.colorType, &interlace, nullptr, nullptr);
    // Colours as the file means them: the samples are taken as sRGB unless a
    // gAMA chunk (without sRGB or ICC profile) says otherwise. 16-bit samples
    // are scaled to 8 bits with rounding, never treated as linear light.
    double gamma = 0;
    // Gamma is corrected only when it differs from 1/2.2 by more than 5 %: a gAMA of 0.45455 is
    // left alone, while 1.0 is converted.
    if (!png_get_valid(r.png, r.info, PNG_INFO_sRGB) && !png_get_valid(r.png, r.info, PNG_INFO_iCCP) &&
        png_get_gAMA(r.png, r.info, &gamma) && gamma > 0 && std::fabs(gamma * 2.2 - 1) > 0.05)
        png_set_gamma(r.png, PNG_DEFAULT_sRGB, gamma);
    // The steps below make every pixel 8-bit B, G, R, A. Palettes and low-depth grey are expanded,
    // tRNS becomes alpha, 16 bits are scaled, grey is copied to three channels, and 255 fills the
    // alpha byte when there is none.
    const bool trns = png_get_valid(r.png, r.info, PNG_INFO_tRNS) != 0;
    if (r.colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(r.png);
    if (r.colorType == PNG_COLOR_TYPE_GRAY && r.depth < 8) png_set_expand_gray_1_2_4_to_8(r.png);
    if (trns) png_set_tRNS_to_alpha(r.png);
    if (r.depth == 16) png_set_scale_16(r.png);
    if (r.colorType == PNG_COLOR_TYPE_GRAY || r.colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(r.png);
    png_set_bgr(r.png);
    if (!(r.colorType & PNG_COLOR_MASK_ALPHA) && !trns) png_set_filler(r.png, 0xFF, PNG_FILLER_AFTER);
    // Lets png_read_image run all passes of an interlaced file.
    png_set_interlace_handling(r.png);
    png_read_update_info(r.png, r.info);
    // Rows are read straight into the bitmap, so the transformations must give exactly 4 bytes per
    // pixel.
    if (png_get_rowbytes(r.png, r.info) != png_size_t(r.width) * 4) png_error(r.png, "unexpected row layout");
    return true;
}

bool PngRows(TPngReader& r, png_bytepp rows) {
    // A function of its own, so that its setjmp covers png_read_image. A failure returns false
    // with the message in r.msg.
    if (setjmp(png_jmpbuf(r.png))) return false;
    png_read_image(r.png, rows);
    return true;
}

// Bytes of compressed image data. Deflate unpacks to at most about 1032 times
// its size, so this bounds the pixels a file can really hold.
uint64_t PngImageDataBytes(TByteSpan d) {
    uint64_t n = 0;
    size_t i = 8;
    while (i + 12 <= d.size()) {
        uint32_t len = B32(d.data() + i);
        // A chunk whose length runs past the end counts every remaining byte, so a truncated file
        // is not underestimated.
        if (len > d.size() - i - 12) {
            n += d.size() - i;
            break;
        }
        if (std::memcmp(d.data() + i + 4, "IDAT", 4) == 0) n += len;
        if (std::memcmp(d.data() + i + 4, "IEND", 4) == 0) break;
        i += 12 + size_t(len);
    }
    return n;
}

} // namespace

// Checks the header and the data bound before libpng allocates anything, then decodes straight
// into the bitmap's rows.
TImageInfo DecodePng(TByteSpan d, TBitmap32& out) {
    TImageInfo info = PngHeader(d);
    const int64_t w = info.Width, h = info.Height;
    // The size of the filtered rows: one filter byte per row plus the packed pixels. For example,
    // 1000 x 1000 RGBA at depth 8 gives 1000 * 4001 = 4001000 bytes.
    const uint64_t raw = uint64_t(h) * (1 + (uint64_t(w) * uint64_t(info.BitsPerPixel) + 7) / 8);
    // Allows 1100 times the compressed size plus 64 KiB: 4001000 bytes of rows need at least about
    // 3578 bytes of IDAT.
    if (raw > PngImageDataBytes(d) * 1100 + 65536)
        RaiseError("Image file is corrupted (it declares " + std::to_string(w) + " x " + std::to_string(h) +
                   " pixels but holds far too little data)");
    // h * sizeof(png_bytep) is the size of the row pointer table allocated below.
    CheckDecodeBitmap(w, h, h * int64_t(sizeof(png_bytep)));
    TPngReader r;
    r.src = {d.data(), d.size(), 0};
    if (!PngStart(r)) RaiseError(std::string("PNG: ") + r.msg);
    // libpng's size must match the one checked above.
    if (int64_t(r.width) != w || int64_t(r.height) != h) Corrupt();
    out.SetSize(int(w), int(h));
    std::vector<png_bytep> rows(static_cast<size_t>(h));
    for (int64_t y = 0; y < h; ++y) rows[size_t(y)] = reinterpret_cast<png_bytep>(out.ScanLine(int(y)));
    if (!PngRows(r, rows.data())) RaiseError(std::string("PNG: ") + r.msg);
    return info;
}

// Opens read-only with memory mapping turned off ("m") and reads the first directory's fields.
// PageCount counts the directories, at least 1.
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
    // Orientation values outside 1 to 8 are taken as 1.
    info.Orientation = orient >= 1 && orient <= 8 ? orient : 1;
    // Alpha counts only when the first extra sample is associated or unassociated alpha.
    info.HasAlpha = extra > 0 && extraTypes && (extraTypes[0] == EXTRASAMPLE_ASSOCALPHA || extraTypes[0] == EXTRASAMPLE_UNASSALPHA);
    info.PageCount = int(std::max<tdir_t>(1, TIFFNumberOfDirectories(h.tif)));
    return info;
}

namespace {

// Floating-point samples (32 or 64 bits; grey, grey with alpha, RGB or RGBA),
// which the RGBA reader of libtiff refuses: 0 is black, 1 is full intensity,
// values outside are clamped.
void DecodeTiffFloat(TIFF* t, TTiffMem& mem, TBitmap32& out, TImageInfo& info) {
    uint16_t bps = 32, spp = 1, planar = PLANARCONFIG_CONTIG, photometric = PHOTOMETRIC_MINISBLACK;
    TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &bps);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(t, TIFFTAG_PHOTOMETRIC, &photometric);
    const bool rgb = photometric == PHOTOMETRIC_RGB;
    // Accepts 32- or 64-bit floats, 1 to 8 samples, RGB (with at least 3 samples) or grey of
    // either polarity; anything else raises.
    if ((bps != 32 && bps != 64) || spp < 1 || spp > 8 || (rgb && spp < 3) ||
        (photometric != PHOTOMETRIC_RGB && photometric != PHOTOMETRIC_MINISBLACK &&
         photometric != PHOTOMETRIC_MINISWHITE))
        RaiseError("TIFF: floating-point samples of this kind are not supported");
    const int w = info.Width, h = info.Height;
    const bool tiled = TIFFIsTiled(t);
    uint32_t tw = uint32_t(w), th = 0;
    if (tiled) {
        TIFFGetField(t, TIFFTAG_TILEWIDTH, &tw);
        TIFFGetField(t, TIFFTAG_TILELENGTH, &th);
        if (tw == 0 || th == 0) Corrupt();
    } else {
        // Strips are handled as blocks the full image wide and ROWSPERSTRIP high, clamped to 1 up
        // to the image height.
        TIFFGetFieldDefaulted(t, TIFFTAG_ROWSPERSTRIP, &th);
        th = std::clamp<uint32_t>(th, 1, uint32_t(h));
    }
    const int64_t block = tiled ? TIFFTileSize64(t) : TIFFStripSize64(t);
    // The block buffer counts toward the decode budget.
    CheckDecodeBitmap(w, h, block);
    const int colour = rgb ? 3 : 1;
    // The sample right after the colour ones is taken as alpha: grey with 2 samples has alpha at
    // index 1, RGBA at index 3.
    const int alphaIndex = spp > colour ? colour : -1;
    const int bytes = bps / 8;
    const int stride = planar == PLANARCONFIG_CONTIG ? spp : 1; // samples per pixel in one buffer
    std::vector<uint8_t> buf(size_t(std::max<int64_t>(block, 1)));
    out.SetSize(w, h);
    // Starts as opaque black, so pixels a short block does not reach stay black.
    out.Clear(0xFF000000u);
    auto sampleAt = [&](const uint8_t* p) -> uint8_t {
        double v;
        if (bytes == 4) {
            float f;
            std::memcpy(&f, p, 4);
            v = f;
        } else {
            std::memcpy(&v, p, 8);
        }
        if (!(v > 0)) return 0; // also NaN
        if (v >= 1) return 255;
        // For example, 0.5 gives 0.5 * 255 + 0.5 = 128.
        return uint8_t(v * 255 + 0.5);
    };
    // Each block covers the rectangle (x0, y0) .. (x0 + tw, y0 + th); with
    // separate planes each sample plane has blocks of its own.
    const int planes = planar == PLANARCONFIG_CONTIG ? 1 : spp;
    for (int plane = 0; plane < planes; ++plane) {
        for (uint32_t y0 = 0; y0 < uint32_t(h); y0 += th) {
            for (uint32_t x0 = 0; x0 < uint32_t(w); x0 += tw) {
                // Tiles are read by their corner coordinates; strips by the index of the strip
                // that holds row y0 in this plane.
                tmsize_t got = tiled ? TIFFReadTile(t, buf.data(), x0, y0, 0, uint16_t(plane))
                                     : TIFFReadEncodedStrip(t, TIFFComputeStrip(t, y0, uint16_t(plane)), buf.data(),
                                                            tmsize_t(buf.size()));
                if (got < 0) RaiseError(mem.error.empty() ? "TIFF: cannot decode the image" : mem.error);
                // Edge blocks are cut to the image: with a width of 100 and tiles 64 wide, the
                // second tile gives 36 columns.
                const uint32_t rows = std::min(th, uint32_t(h) - y0), cols = std::min(tw, uint32_t(w) - x0);
                for (uint32_t r = 0; r < rows; ++r) {
                    TColor32* o = out.ScanLine(int(y0 + r)) + x0;
                    for (uint32_t c = 0; c < cols; ++c) {
                        // The byte offset of the pixel in the block, whose rows are tw pixels
                        // wide.
                        const uint64_t at = ((uint64_t(r) * tw + c) * uint64_t(stride)) * uint64_t(bytes);
                        // Pixels beyond what the read returned keep their earlier value.
                        if (at + uint64_t(stride) * bytes > uint64_t(got)) continue;
                        const uint8_t* p = buf.data() + at;
                        // Starts from the pixel's current channels, so with separate planes each
                        // pass overwrites only its own sample.
                        uint8_t ch[4] = {RedComponent(o[c]), GreenComponent(o[c]), BlueComponent(o[c]), AlphaComponent(o[c])};
                        for (int k = 0; k < stride; ++k) {
                            const int sample = planes == 1 ? k : plane;
                            uint8_t v = sampleAt(p + k * bytes);
                            if (sample < colour) {
                                // MINISWHITE grey is inverted, so a sample of 1 shows black.
                                if (photometric == PHOTOMETRIC_MINISWHITE) v = uint8_t(255 - v);
                                if (rgb) ch[sample] = v;
                                else ch[0] = ch[1] = ch[2] = v;
                            } else if (sample == alphaIndex) {
                                ch[3] = v;
                            }
                        }
                        o[c] = Color32(ch[0], ch[1], ch[2], ch[3]);
                    }
                }
            }
        }
    }
    info.HasAlpha = alphaIndex >= 0;
}

} // namespace

// Probes first, for size and page count, which opens the file a second time. Floating-point
// samples go to DecodeTiffFloat; everything else goes to libtiff's RGBA reader.
TImageInfo DecodeTiff(TByteSpan d, TBitmap32& out) {
    TImageInfo info = ProbeTiff(d);
    TTiffMem mem;
    mem.data = d.data();
    mem.size = d.size();
    TTiffHandle h;
    h.tif = TiffOpen(mem, "rm");
    if (!h.tif) RaiseError(mem.error.empty() ? "TIFF: cannot read the file" : mem.error);
    uint16_t sampleFormat = SAMPLEFORMAT_UINT;
    TIFFGetFieldDefaulted(h.tif, TIFFTAG_SAMPLEFORMAT, &sampleFormat);
    if (sampleFormat == SAMPLEFORMAT_IEEEFP) {
        DecodeTiffFloat(h.tif, mem, out, info);
        return info;
    }
    char emsg[1024] = {};
    TIFFRGBAImage img;
    if (!TIFFRGBAImageOK(h.tif, emsg) || !TIFFRGBAImageBegin(&img, h.tif, 0, emsg))
        RaiseError(std::string("TIFF: ") + emsg);
    // Ends the RGBA image on every exit after a successful Begin, including raised errors.
    struct TEnd {
        TIFFRGBAImage* i;
        ~TEnd() { TIFFRGBAImageEnd(i); }
    } end{&img};
    CheckDecodeBitmap(img.width, img.height,
                      int64_t(TIFFIsTiled(h.tif) ? TIFFTileSize64(h.tif) : TIFFStripSize64(h.tif)));
    img.req_orientation = img.orientation; // rows as stored; orientation is applied later
    out.SetSize(int(img.width), int(img.height));
    if (!TIFFRGBAImageGet(&img, reinterpret_cast<uint32_t*>(out.Bits()), img.width, img.height))
        RaiseError(mem.error.empty() ? "TIFF: cannot decode the image" : mem.error);
    // libtiff gives R,G,B,A bytes with colour multiplied by alpha.
    const bool alpha = img.alpha != 0;
    TColor32* p = out.Bits();
    for (int64_t k = 0, n = out.PixelCount(); k < n; ++k) {
        uint32_t v = p[k];
        // Colour is divided by alpha with rounding: r 64 at alpha 128 gives (64 * 255 + 64) / 128
        // = 128.
        unsigned r = v & 0xFF, g = (v >> 8) & 0xFF, b = (v >> 16) & 0xFF, a = v >> 24;
        // Without alpha, the byte is forced opaque.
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

// Reads only the screen descriptor; the logical screen gives the size.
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

// Decodes only the first image. Records are walked until an image descriptor, which is drawn and
// returned. A graphics control block before it sets the transparent index.
TImageInfo DecodeGif(TByteSpan d, TBitmap32& out) {
    TGifMem mem{d.data(), d.size(), 0};
    int err = 0;
    TGifHandle h;
    h.g = DGifOpen(&mem, GifRead, &err);
    // fail raises, so no step after a failed giflib call runs.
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
            // A graphics control block has 4 data bytes; ext[0] is the block's length.
            if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4) {
                GraphicsControlBlock gcb;
                if (DGifExtensionToGCB(ext[0], ext + 1, &gcb) == GIF_OK) transparent = gcb.TransparentColor;
            }
            // The extension's remaining sub-blocks are read and dropped.
            while (ext) {
                if (DGifGetExtensionNext(g, &ext) == GIF_ERROR) fail(g->Error);
            }
        } else if (rt == IMAGE_DESC_RECORD_TYPE) {
            if (DGifGetImageDesc(g) == GIF_ERROR) fail(g->Error);
            const GifImageDesc& id = g->Image;
            // A screen size of zero falls back to the image's own size.
            int64_t cw = g->SWidth > 0 ? g->SWidth : id.Width, ch = g->SHeight > 0 ? g->SHeight : id.Height;
            int64_t ox = 0, oy = 0;
            // Both tests must hold: more than 4194304 pixels, and more than 64 times the image.
            // For example, a 10 x 10 image on a 65535 x 65535 screen is decoded as 10 x 10.
            if (cw * ch > (int64_t(1) << 22) && cw * ch > 64 * int64_t(id.Width) * id.Height) {
                // A small picture on a giant empty screen (a few bytes can
                // declare a screen of gigabytes): the picture is shown alone.
                cw = id.Width;
                ch = id.Height;
                ox = id.Left;
                oy = id.Top;
            }
            CheckImageSize(cw, ch);
            CheckImageSize(id.Width, id.Height);
            const ColorMapObject* cm = id.ColorMap ? id.ColorMap : g->SColorMap;
            TColor32 pal[256];
            // An index with no colour map entry shows as grey of the same value.
            for (int i = 0; i < 256; ++i) pal[i] = Color32(uint8_t(i), uint8_t(i), uint8_t(i));
            if (cm)
                for (int i = 0; i < std::min(cm->ColorCount, 256); ++i)
                    pal[i] = Color32(cm->Colors[i].Red, cm->Colors[i].Green, cm->Colors[i].Blue);
            // The transparent index becomes fully transparent 0.
            if (transparent >= 0 && transparent < 256) pal[transparent] = 0;
            CheckDecodeBitmap(cw, ch, id.Width);
            out.SetSize(int(cw), int(ch));
            std::vector<GifPixelType> line(size_t(id.Width));
            // Interlaced rows come in four passes: rows 0, 8, 16 and on, then 4, 12 and on, then
            // 2, 6 and on, then the odd rows.
            static const int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
            auto putRow = [&](int row) {
                if (DGifGetLine(g, line.data(), id.Width) == GIF_ERROR) fail(g->Error);
                // Rows and columns outside the canvas are still read from the file, but dropped.
                int64_t y = int64_t(id.Top) - oy + row;
                if (y < 0 || y >= ch) return;
                TColor32* o = out.ScanLine(int(y));
                for (int x = 0; x < id.Width; ++x) {
                    int64_t xx = int64_t(id.Left) - ox + x;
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
            // The result also counts as having alpha when the picture does not cover the whole
            // canvas.
            info.HasAlpha = transparent >= 0 || id.Left > ox || id.Top > oy || id.Width < cw || id.Height < ch;
            return info;
        } else if (rt == TERMINATE_RECORD_TYPE) {
            break;
        }
    }
    // Reached when the file ends before any image.
    RaiseError("GIF: no image in the file");
}

namespace {
int WebpExifOrientation(TByteSpan d) {
    // Walks the chunks after the 12-byte RIFF header: a 4-byte tag, a little-endian length, then
    // data padded to an even length. An EXIF chunk may start with the "Exif" marker, which is
    // skipped before the orientation is read.
    size_t i = 12;
    while (i + 8 <= d.size()) {
        uint32_t len = L32(d.data() + i + 4);
        if (len > d.size() - i - 8) break;
        if (std::memcmp(d.data() + i, "EXIF", 4) == 0) {
            TByteSpan e(d.data() + i + 8, len);
            if (e.size() > 6 && std::memcmp(e.data(), "Exif\0\0", 6) == 0) e = e.subspan(6);
            return ExifOrientationFromTiff(e);
        }
        // A chunk of length 5 advances 8 + 5 + 1 = 14 bytes.
        i += 8 + size_t(len) + (len & 1);
    }
    return 1;
}
} // namespace

TImageInfo ProbeWebp(TByteSpan d) {
    // Reads the bitstream features. For animations the demuxer counts the frames; if it cannot
    // open, PageCount is left unset.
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
    if (f.has_animation) {
        WebPData data{d.data(), d.size()};
        if (WebPDemuxer* dm = WebPDemux(&data)) {
            info.PageCount = std::max(1, int(WebPDemuxGetI(dm, WEBP_FF_FRAME_COUNT)));
            WebPDemuxDelete(dm);
        }
    }
    return info;
}

namespace {
// An animation is shown by its first frame, composed onto the canvas the way
// a viewer shows it before it starts playing.
void DecodeWebpFirstFrame(TByteSpan d, const TImageInfo& info, TBitmap32& out) {
    // The decoder keeps the canvas and the previous canvas.
    CheckDecodeBitmap(info.Width, info.Height, int64_t(info.Width) * info.Height * 8);
    // Single-threaded, with BGRA frames, so a frame copies straight into the bitmap.
    WebPAnimDecoderOptions opt;
    if (!WebPAnimDecoderOptionsInit(&opt)) RaiseError("WebP: cannot decode the animation");
    opt.color_mode = MODE_BGRA;
    opt.use_threads = 0;
    WebPData data{d.data(), d.size()};
    // Deletes the decoder on every exit, including raised errors.
    struct TDec {
        WebPAnimDecoder* p;
        ~TDec() {
            if (p) WebPAnimDecoderDelete(p);
        }
    } dec{WebPAnimDecoderNew(&data, &opt)};
    if (!dec.p) RaiseError("WebP: cannot decode the animation");
    WebPAnimInfo ai;
    // The canvas must match the size already probed and checked, since the bitmap is sized from
    // it.
    if (!WebPAnimDecoderGetInfo(dec.p, &ai) || int64_t(ai.canvas_width) != info.Width ||
        int64_t(ai.canvas_height) != info.Height)
        RaiseError("WebP: cannot decode the animation");
    uint8_t* frame = nullptr;
    int timestamp = 0;
    if (!WebPAnimDecoderHasMoreFrames(dec.p) || !WebPAnimDecoderGetNext(dec.p, &frame, &timestamp) || !frame)
        RaiseError("WebP: cannot decode the first frame");
    out.SetSize(info.Width, info.Height);
    // The frame is a whole canvas at 4 bytes a pixel, held by the decoder until it is deleted.
    std::memcpy(out.Bits(), frame, size_t(out.PixelCount()) * 4);
}
} // namespace

// Animated files go through DecodeWebpFirstFrame and are reported with alpha. Still images decode
// straight into the bitmap with a stride of width * 4.
TImageInfo DecodeWebp(TByteSpan d, TBitmap32& out) {
    TImageInfo info = ProbeWebp(d);
    WebPBitstreamFeatures f;
    if (WebPGetFeatures(d.data(), d.size(), &f) == VP8_STATUS_OK && f.has_animation) {
        DecodeWebpFirstFrame(d, info, out);
        info.HasAlpha = true;
        return info;
    }
    CheckDecodeBitmap(info.Width, info.Height);
    out.SetSize(info.Width, info.Height);
    const size_t bytes = size_t(out.PixelCount()) * 4;
    if (!WebPDecodeBGRAInto(d.data(), d.size(), reinterpret_cast<uint8_t*>(out.Bits()), bytes, info.Width * 4))
        RaiseError("WebP: cannot decode the image");
    return info;
}

} // namespace codec

// ---------------------------------------------------------------- encoders

// The compressor and its output; its methods set their own jump targets, as
// libjpeg reports errors by longjmp.
struct TJpegRowWriter::TState {
    jpeg_compress_struct ci;
    codec::TJpegError err;
    // Filled by the memory destination set up with jpeg_mem_dest; freed by Close.
    unsigned char* buf = nullptr;
    unsigned long size = 0;
    // Whether ci holds a live compressor, so Close destroys it at most once.
    bool open = false;
};

// Sets up compression of BGRX rows, whose fourth byte is ignored. Quality is clamped to 1..100 and
// Huffman tables are not optimised. Errors during setup go through Fail, which closes and raises.
TJpegRowWriter::TJpegRowWriter(int width, int height, int quality, bool noSubsampling) : F(new TState) {
    if (width <= 0 || height <= 0) RaiseError("Unable to compress");
    TState& st = *F;
    jpeg_compress_struct& ci = st.ci;
    ci.err = jpeg_std_error(&st.err.pub);
    st.err.pub.error_exit = codec::JpegErrorExit;
    st.err.pub.emit_message = codec::JpegSilent;
    // This jump target covers only the calls made here; WriteRow and Finish set their own.
    if (setjmp(st.err.jump)) Fail();
    jpeg_create_compress(&ci);
    st.open = true;
    jpeg_mem_dest(&ci, &st.buf, &st.size);
    ci.image_width = JDIMENSION(width);
    ci.image_height = JDIMENSION(height);
    ci.input_components = 4;
    ci.in_color_space = JCS_EXT_BGRX;
    jpeg_set_defaults(&ci);
    jpeg_set_quality(&ci, std::clamp(quality, 1, 100), TRUE);
    ci.optimize_coding = FALSE;
    // A sampling factor of 1 for every component keeps full-resolution colour.
    if (noSubsampling)
        for (int i = 0; i < ci.num_components; ++i) {
            ci.comp_info[i].h_samp_factor = 1;
            ci.comp_info[i].v_samp_factor = 1;
        }
    jpeg_start_compress(&ci, TRUE);
}

TJpegRowWriter::~TJpegRowWriter() { Close(); }

// Can be called more than once: open and buf are reset, so the compressor is destroyed and the
// buffer freed only once.
void TJpegRowWriter::Close() noexcept {
    if (!F) return;
    if (F->open) jpeg_destroy_compress(&F->ci);
    F->open = false;
    std::free(F->buf);
    F->buf = nullptr;
}

// Copies the message, releases libjpeg's state, then raises.
void TJpegRowWriter::Fail() {
    const std::string msg = std::string("JPEG: ") + F->err.msg;
    Close();
    RaiseError(msg);
}

// Raises after Close or Fail. Rows beyond the image height are ignored.
void TJpegRowWriter::WriteRow(const TColor32* row) {
    TState& st = *F;
    if (!st.open) RaiseError("Unable to compress");
    if (setjmp(st.err.jump)) Fail();
    JSAMPROW r = reinterpret_cast<JSAMPROW>(const_cast<TColor32*>(row));
    if (st.ci.next_scanline < st.ci.image_height) jpeg_write_scanlines(&st.ci, &r, 1);
}

// Every row must have been written; otherwise the writer is closed and an error raised. The output
// is copied out of libjpeg's buffer, which Close then frees.
TBytes TJpegRowWriter::Finish() {
    TState& st = *F;
    if (!st.open || st.ci.next_scanline < st.ci.image_height) {
        Close();
        RaiseError("Unable to compress");
    }
    if (setjmp(st.err.jump)) Fail();
    jpeg_finish_compress(&st.ci);
    jpeg_destroy_compress(&st.ci);
    st.open = false;
    TBytes out;
    bool ok = true;
    try {
        // The copy is caught so that a failed allocation still frees the buffer before raising.
        out.assign(st.buf, st.buf + st.size);
    } catch (...) {
        ok = false;
    }
    Close();
    if (!ok) RaiseError("Unable to compress");
    return out;
}

TBytes EncodeJpeg(const TBitmap32& bmp, int quality, bool noSubsampling) {
    if (bmp.Width() <= 0 || bmp.Height() <= 0) RaiseError("Unable to compress");
    // Width and height are checked above as well as by the writer.
    TJpegRowWriter w(bmp.Width(), bmp.Height(), quality, noSubsampling);
    for (int y = 0; y < bmp.Height(); ++y) w.WriteRow(bmp.ScanLine(y));
    return w.Finish();
}

// Writes 8-bit RGB or RGBA rows straight from the bitmap. The compression level is clamped to
// 0..9, and filterNone turns off row filtering.
TBytes EncodePng(const TBitmap32& bmp, int level, bool filterNone, bool withAlpha) {
    if (bmp.Width() <= 0 || bmp.Height() <= 0) RaiseError("Unable to compress");
    TBytes out;
    // A first guess of half a byte per pixel: 1000 x 1000 reserves 501024 bytes.
    out.reserve(size_t(bmp.PixelCount()) / 2 + 1024);
    codec::TPngWriteState st{&out};
    char msg[200] = "cannot write";
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, msg, codec::PngErrorFn, codec::PngWarnFn);
    if (!png) RaiseError("Unable to compress");
    png_infop info = png_create_info_struct(png);
    // Any later libpng error in this function lands here; the structures are freed before raising.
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
    // Set after png_write_info: the bitmap's B, G, R bytes are swapped to R, G, B. Without alpha,
    // the filler call strips the fourth byte of each pixel.
    png_set_bgr(png);
    if (!withAlpha) png_set_filler(png, 0, PNG_FILLER_AFTER);
    for (int y = 0; y < bmp.Height(); ++y)
        png_write_row(png, reinterpret_cast<png_const_bytep>(bmp.ScanLine(y)));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// Writes deflate-compressed strips with horizontal prediction, as RGB or as RGBA with unassociated
// alpha, top row first.
TBytes EncodeTiff(const TBitmap32& bmp, bool withAlpha) {
    if (bmp.Width() <= 0 || bmp.Height() <= 0) RaiseError("Unable to compress");
    TBytes out;
    codec::TTiffMem mem;
    mem.wbuf = &out;
    const int spp = withAlpha ? 4 : 3;
    // One converted row, reused for every scanline.
    std::vector<uint8_t> row(size_t(bmp.Width()) * spp);
    {
        // Closed when this block ends, which finishes writing into out before it is returned.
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
        // Strip height chosen by libtiff for this row size.
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(t, 0));
        for (int y = 0; y < bmp.Height(); ++y) {
            const TColor32* s = bmp.ScanLine(y);
            for (int x = 0; x < bmp.Width(); ++x) {
                // Bitmap channels reordered into R, G, B (and A) bytes.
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
