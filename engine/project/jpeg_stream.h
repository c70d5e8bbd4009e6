#pragma once
// A JPEG encoder fed strip by strip, writing into an open file or into
// memory. Only one strip of pixels and libjpeg's own MCU rows are held at a
// time (no optimised Huffman tables, no progressive mode: both would keep the
// whole image), so a page of any size is encoded in bounded memory. Used for
// the images inside exported PDF files and for the web export.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "raster/bitmap32.h"

namespace orlenza {

struct TJpegStreamOptions {
    int Quality = 95;           // 1..100 (clamped)
    double Dpi = 0;             // density written into the file; 0 writes none
    bool NoSubsampling = false; // 4:4:4 instead of 4:2:0
    bool AccurateDct = true;    // the accurate integer transform
};

class TJpegStreamEncoder {
public:
    TJpegStreamEncoder();
    ~TJpegStreamEncoder();
    TJpegStreamEncoder(const TJpegStreamEncoder&) = delete;
    TJpegStreamEncoder& operator=(const TJpegStreamEncoder&) = delete;

    // Starts an image of width x height pixels written into f (at its
    // current position) or, with BeginMemory, into an internal buffer.
    // Raises EdtpError ("JPEG writing failed") on a libjpeg error.
    void Begin(FILE* f, int width, int height, const TJpegStreamOptions& opt);
    void BeginMemory(int width, int height, const TJpegStreamOptions& opt);
    // The next rows from the top: strip must be exactly width pixels wide
    // (alpha is ignored). Rows beyond the image's height are refused.
    void Rows(const TBitmap32& strip);
    // Writes the end of the image; every row must have been given.
    void Finish();
    // The encoded bytes (after Finish of a memory image).
    std::string TakeMemory();
    int RowsWritten() const { return FRowsWritten; }

private:
    [[noreturn]] void Fail();
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
    int FWidth = 0, FHeight = 0, FRowsWritten = 0;
};

} // namespace orlenza
