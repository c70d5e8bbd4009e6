/*
 * Wraps libjpeg compression behind a fixed call order: Begin or BeginMemory, then Rows for each
 * strip from the top, then Finish, with TakeMemory collecting the bytes of a memory image. libjpeg
 * reports errors by calling error_exit, which here longjmps back to a setjmp inside small helper
 * functions. Each helper then returns false, and its caller raises. TImpl owns the libjpeg state
 * and a one-row RGB buffer. FRowsWritten counts rows against FHeight, so Finish can demand a
 * complete image.
 */
#include "project/jpeg_stream.h"

#include "base/error.h"
#include "base/numbers.h"

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

namespace orlenza {

namespace {
// Mgr must stay the first member: libjpeg only holds the jpeg_error_mgr pointer, and JpegErrorExit
// casts it back to the whole struct to reach Jump.
struct TJpegErrorMgr {
    jpeg_error_mgr Mgr;
    std::jmp_buf Jump;
};

void JpegErrorExit(j_common_ptr cinfo) {
    auto* e = reinterpret_cast<TJpegErrorMgr*>(cinfo->err);
    std::longjmp(e->Jump, 1);
}

// libjpeg would print warnings on stderr; they change nothing in the output.
void JpegSilentMessage(j_common_ptr) {}
} // namespace

struct TJpegStreamEncoder::TImpl {
    jpeg_compress_struct Info{};
    TJpegErrorMgr Error{};
    std::vector<uint8_t> Row;
    unsigned char* MemBuf = nullptr;
    unsigned long MemSize = 0;
    // Set by a successful start and cleared by Finish and Fail; Rows and Finish refuse to run
    // without it.
    bool Started = false;

    TImpl() {
        Info.err = jpeg_std_error(&Error.Mgr);
        Error.Mgr.error_exit = JpegErrorExit;
        Error.Mgr.output_message = JpegSilentMessage;
        jpeg_create_compress(&Info);
    }
    ~TImpl() {
        jpeg_destroy_compress(&Info);
        std::free(MemBuf);
    }
};

TJpegStreamEncoder::TJpegStreamEncoder() : FImpl(std::make_unique<TImpl>()) {}
TJpegStreamEncoder::~TJpegStreamEncoder() = default;

namespace {
// The libjpeg calls of Begin, kept free of C++ objects with destructors
// because an error leaves them through longjmp.
bool StartCompress(jpeg_compress_struct* info, TJpegErrorMgr* err, FILE* f, unsigned char** memBuf,
                   unsigned long* memSize, int width, int height, const TJpegStreamOptions& opt) {
    // setjmp returns nonzero when JpegErrorExit jumps back here, so any libjpeg error inside this
    // function becomes a false result.
    if (setjmp(err->Jump)) return false;
    if (f) jpeg_stdio_dest(info, f);
    else jpeg_mem_dest(info, memBuf, memSize);
    info->image_width = JDIMENSION(width);
    info->image_height = JDIMENSION(height);
    info->input_components = 3;
    info->in_color_space = JCS_RGB;
    jpeg_set_defaults(info);
    jpeg_set_colorspace(info, JCS_YCbCr);
    jpeg_set_quality(info, std::clamp(opt.Quality, 1, 100), TRUE);
    info->optimize_coding = FALSE;
    info->smoothing_factor = 0;
    info->dct_method = opt.AccurateDct ? JDCT_ISLOW : JDCT_IFAST;
    // Factors of 1 on every component give 4:4:4 instead of the defaults' 4:2:0.
    if (opt.NoSubsampling)
        for (int c = 0; c < info->num_components; ++c) info->comp_info[c].h_samp_factor = info->comp_info[c].v_samp_factor = 1;
    if (opt.Dpi > 0) {
        info->density_unit = 1; // dots per inch
        // The density is a 16-bit field: Dpi 300.4 rounds to 300, and 0.3, which rounds to 0, is
        // written as 1.
        info->X_density = info->Y_density = UINT16(std::clamp(RoundInt(opt.Dpi), 1, 65535));
    }
    jpeg_start_compress(info, TRUE);
    return true;
}

bool WriteRow(jpeg_compress_struct* info, TJpegErrorMgr* err, JSAMPROW row) {
    if (setjmp(err->Jump)) return false;
    jpeg_write_scanlines(info, &row, 1);
    return true;
}

bool FinishCompress(jpeg_compress_struct* info, TJpegErrorMgr* err) {
    if (setjmp(err->Jump)) return false;
    jpeg_finish_compress(info);
    return true;
}
} // namespace

void TJpegStreamEncoder::Begin(FILE* f, int width, int height, const TJpegStreamOptions& opt) {
    if (!f) RaiseError("JPEG writing failed");
    // libjpeg itself refuses sides above 65500, so the check fails before any compression state is
    // started.
    if (width < 1 || height < 1 || width > 65500 || height > 65500) RaiseError("JPEG writing failed");
    FWidth = width;
    FHeight = height;
    FRowsWritten = 0;
    // One scanline of packed RGB at 3 bytes per pixel: a 1000-pixel-wide image needs 3000 bytes.
    FImpl->Row.resize(size_t(width) * 3);
    if (!StartCompress(&FImpl->Info, &FImpl->Error, f, nullptr, nullptr, width, height, opt))
        RaiseError("JPEG writing failed");
    FImpl->Started = true;
}

void TJpegStreamEncoder::BeginMemory(int width, int height, const TJpegStreamOptions& opt) {
    if (width < 1 || height < 1 || width > 65500 || height > 65500) RaiseError("JPEG writing failed");
    FWidth = width;
    FHeight = height;
    FRowsWritten = 0;
    FImpl->Row.resize(size_t(width) * 3);
    if (!StartCompress(&FImpl->Info, &FImpl->Error, nullptr, &FImpl->MemBuf, &FImpl->MemSize, width, height, opt))
        RaiseError("JPEG writing failed");
    FImpl->Started = true;
}

void TJpegStreamEncoder::Rows(const TBitmap32& strip) {
    // A strip that would pass the bottom is refused whole: with FHeight 100 and 96 rows written,
    // an 8-row strip writes nothing.
    if (!FImpl->Started || strip.Width() != FWidth || FRowsWritten + strip.Height() > FHeight)
        RaiseError("JPEG writing failed");
    for (int y = 0; y < strip.Height(); ++y) {
        const TColor32* p = strip.ScanLine(y);
        uint8_t* o = FImpl->Row.data();
        for (int x = 0; x < FWidth; ++x) {
            TColor32 c = p[x];
            *o++ = RedComponent(c);
            *o++ = GreenComponent(c);
            *o++ = BlueComponent(c);
        }
        // Fail raises, so FRowsWritten counts only rows that libjpeg accepted.
        if (!WriteRow(&FImpl->Info, &FImpl->Error, FImpl->Row.data())) Fail();
        ++FRowsWritten;
    }
}

void TJpegStreamEncoder::Finish() {
    if (!FImpl->Started || FRowsWritten != FHeight) RaiseError("JPEG writing failed");
    // Cleared before finishing, so a second Finish is refused even when this one fails.
    FImpl->Started = false;
    if (!FinishCompress(&FImpl->Info, &FImpl->Error)) Fail();
}

void TJpegStreamEncoder::Fail() {
    // A memory destination may have moved its buffer without telling us
    // (libjpeg reports the final one only at the end): it is left alone.
    FImpl->MemBuf = nullptr;
    FImpl->MemSize = 0;
    FImpl->Started = false;
    RaiseError("JPEG writing failed");
}

std::string TJpegStreamEncoder::TakeMemory() {
    std::string out;
    // MemBuf is null after Fail or for a file destination, which yields an empty string.
    if (FImpl->MemBuf) out.assign(reinterpret_cast<const char*>(FImpl->MemBuf), FImpl->MemSize);
    std::free(FImpl->MemBuf);
    FImpl->MemBuf = nullptr;
    FImpl->MemSize = 0;
    return out;
}

} // namespace orlenza
