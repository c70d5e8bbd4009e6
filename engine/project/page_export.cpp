/*
 * Renders a page in strips and streams them into a PNG or JPEG encoder behind the TRowWriter
 * interface, writing to the target's name plus ".part" and renaming that file over the target at
 * the end. ExportPageImage checks the pixel size against the limits first, then calls Begin, Rows
 * once per rendered strip, and Finish. It then flushes, closes and renames; any throw closes and
 * removes the partial file. Each writer method sets its own setjmp, so a libpng or libjpeg error
 * becomes an exception.
 */
#include "project/page_export.h"

#include "base/error.h"
#include "base/numbers.h"
#include "base/streams.h"
#include "base/temp_files.h"
#include "core/page.h"
#include "core/render.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include <jpeglib.h>
#include <png.h>

namespace orlenza {
namespace {

// A row writer of one format: Begin, rows from the top, Finish.
class TRowWriter {
public:
    virtual ~TRowWriter() = default;
    virtual void Begin(FILE* f, int width, int height, double dpi) = 0;
    virtual void Rows(const TBitmap32& strip) = 0;
    virtual void Finish() = 0;
};

class TPngRowWriter : public TRowWriter {
public:
    // alpha chooses RGBA rows; otherwise alpha is dropped and rows are RGB.
    explicit TPngRowWriter(bool alpha) : FAlpha(alpha) {}
    ~TPngRowWriter() override {
        if (FPng) png_destroy_write_struct(&FPng, &FInfo);
    }
    void Begin(FILE* f, int width, int height, double dpi) override {
        FPng = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        if (!FPng) RaiseError("PNG writer could not be created");
        FInfo = png_create_info_struct(FPng);
        if (!FInfo) RaiseError("PNG writer could not be created");
        // libpng longjmps here on an error while this frame is live; Rows and Finish set their own
        // jump points, because this one is gone once Begin returns.
        if (setjmp(png_jmpbuf(FPng))) RaiseError("PNG writing failed");
        png_init_io(FPng, f);
        png_set_IHDR(FPng, FInfo, png_uint_32(width), png_uint_32(height), 8,
                     FAlpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        // Pixels per metre: 300 dpi / 0.0254 = 11811.02, written as 11811.
        png_uint_32 ppm = png_uint_32(RoundInt(dpi / 0.0254));
        png_set_pHYs(FPng, FInfo, ppm, ppm, PNG_RESOLUTION_METER);
        png_set_compression_level(FPng, 6);
        png_write_info(FPng, FInfo);
        // One row at 4 bytes per pixel with alpha, 3 without.
        FRow.resize(size_t(width) * (FAlpha ? 4 : 3));
    }
    void Rows(const TBitmap32& strip) override {
        if (setjmp(png_jmpbuf(FPng))) RaiseError("PNG writing failed");
        for (int y = 0; y < strip.Height(); ++y) {
            const TColor32* p = strip.ScanLine(y);
            uint8_t* o = FRow.data();
            for (int x = 0; x < strip.Width(); ++x) {
                TColor32 c = p[x];
                *o++ = RedComponent(c);
                *o++ = GreenComponent(c);
                *o++ = BlueComponent(c);
                if (FAlpha) *o++ = AlphaComponent(c);
            }
            png_write_row(FPng, FRow.data());
        }
    }
    void Finish() override {
        if (setjmp(png_jmpbuf(FPng))) RaiseError("PNG writing failed");
        png_write_end(FPng, nullptr);
    }

private:
    bool FAlpha;
    png_structp FPng = nullptr;
    png_infop FInfo = nullptr;
    std::vector<uint8_t> FRow;
};

struct TJpegError {
    jpeg_error_mgr Mgr;
    std::jmp_buf Jump;
};

// Mgr is TJpegError's first member, which is what makes this cast reach Jump.
void JpegErrorExit(j_common_ptr cinfo) {
    auto* e = reinterpret_cast<TJpegError*>(cinfo->err);
    std::longjmp(e->Jump, 1);
}

class TJpegRowWriter : public TRowWriter {
public:
    // Clamped once here and used by every Begin.
    explicit TJpegRowWriter(int quality) : FQuality(std::clamp(quality, 1, 100)) {
        FInfo.err = jpeg_std_error(&FError.Mgr);
        FError.Mgr.error_exit = JpegErrorExit;
        jpeg_create_compress(&FInfo);
    }
    ~TJpegRowWriter() override { jpeg_destroy_compress(&FInfo); }
    void Begin(FILE* f, int width, int height, double dpi) override {
        if (setjmp(FError.Jump)) RaiseError("JPEG writing failed");
        jpeg_stdio_dest(&FInfo, f);
        FInfo.image_width = JDIMENSION(width);
        FInfo.image_height = JDIMENSION(height);
        FInfo.input_components = 3;
        FInfo.in_color_space = JCS_RGB;
        jpeg_set_defaults(&FInfo);
        jpeg_set_quality(&FInfo, FQuality, TRUE);
        FInfo.density_unit = 1; // dots per inch
        // Capped at 65535 for the 16-bit field; 300 dpi writes 300.
        FInfo.X_density = FInfo.Y_density = UINT16(std::min(65535, RoundInt(dpi)));
        jpeg_start_compress(&FInfo, TRUE);
        FRow.resize(size_t(width) * 3);
    }
    void Rows(const TBitmap32& strip) override {
        if (setjmp(FError.Jump)) RaiseError("JPEG writing failed");
        for (int y = 0; y < strip.Height(); ++y) {
            const TColor32* p = strip.ScanLine(y);
            uint8_t* o = FRow.data();
            for (int x = 0; x < strip.Width(); ++x) {
                *o++ = RedComponent(p[x]);
                *o++ = GreenComponent(p[x]);
                *o++ = BlueComponent(p[x]);
            }
            JSAMPROW row = FRow.data();
            jpeg_write_scanlines(&FInfo, &row, 1);
        }
    }
    void Finish() override {
        if (setjmp(FError.Jump)) RaiseError("JPEG writing failed");
        jpeg_finish_compress(&FInfo);
    }

private:
    int FQuality;
    jpeg_compress_struct FInfo{};
    TJpegError FError{};
    std::vector<uint8_t> FRow;
};

} // namespace

TPoint ExportPageImage(TdtpPage& page, const std::string& fileName, double dpi, bool jpeg, bool transparent,
                       const std::function<void(double done)>& progress, int quality,
                       const std::function<void(TBitmap32& strip)>& filter) {
    page.LoadPageAsNeeded();
    // R is pixels per millimetre: 300 dpi gives 11.81, and a 210 mm width becomes round(2480.3) =
    // 2480 pixels.
    float R = float(dpi / 25.4);
    double w = std::round(double(R) * page.DocWidth()), h = std::round(double(R) * page.DocHeight());
    // The negated comparisons also refuse NaN.
    if (!(w >= 1) || !(h >= 1)) RaiseError("The page has no size");
    if (w > kMaxExportSide || h > kMaxExportSide)
        RaiseError(FormatMsg("The image would be larger than %s pixels on a side", std::to_string(kMaxExportSide)));
    // A 20000 x 15000 image has 300 million pixels, above 2^28 (268,435,456), so the message
    // reports 300 million and a limit of 268 million.
    if (w * h > double(kMaxExportPixels))
        RaiseError("The image would have " + std::to_string(int64_t(w * h / 1e6)) + " million pixels; the limit is " +
                   std::to_string(kMaxExportPixels / 1000000) + " million (choose a lower resolution)");
    namespace fs = std::filesystem;
    fs::path target(fileName);
    fs::path temp = target;
    temp += ".part";
    // An interrupted export must not leave "OUT.png.part" behind: the name is
    // registered before the file exists, so no signal finds it unregistered.
    TTemporaryFileGuard partGuard(temp.string());
    FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) RaiseError(FormatMsg("Cannot write %s", fileName));
    KeepModeOfTarget(::fileno(f), fileName);
    try {
        std::unique_ptr<TRowWriter> writer;
        if (jpeg) writer = std::make_unique<TJpegRowWriter>(quality);
        else writer = std::make_unique<TPngRowWriter>(transparent);
        writer->Begin(f, int(w), int(h), dpi);
        // The filter works on a copy, so the renderer's strip itself is never changed.
        TBitmap32 filtered; // the filter's copy of a strip, its memory kept from strip to strip
        page.RenderStrips(R, transparent ? dtTransparent : dtPrinter, kPrintToFileBandLimit,
                          [&](const TBitmap32& strip, int firstRow) {
                              if (filter) {
                                  filtered = strip;
                                  filter(filtered);
                                  writer->Rows(filtered);
                              } else {
                                  writer->Rows(strip);
                              }
                              // Rows through the end of this strip over the height: a strip ending
                              // at row 500 of 2000 reports 0.25.
                              if (progress) progress(double(firstRow + strip.Height()) / h);
                          });
        writer->Finish();
        // The encoder is destroyed before f is flushed and closed.
        writer.reset();
        // Write errors are checked before fclose, which would discard the stream's error state.
        if (std::fflush(f) != 0 || std::ferror(f)) RaiseError(FormatMsg("Cannot write %s", fileName));
        std::fclose(f);
        f = nullptr;
        std::error_code ec;
        fs::rename(temp, target, ec);
        if (ec) RaiseError(FormatMsg("Cannot write %s", fileName));
    } catch (...) {
        if (f) std::fclose(f);
        std::error_code ec;
        // The error_code overload does not throw here, so the original exception is what
        // propagates.
        fs::remove(temp, ec);
        throw;
    }
    return TPoint(int(w), int(h));
}

} // namespace orlenza
