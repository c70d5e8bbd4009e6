#pragma once
// Decoding and encoding of raster files into and from TBitmap32: the codec
// layer under the raster format registry. Real libraries serve JPEG (with
// DCT-scaled decoding), PNG, TIFF, GIF and WebP; BMP, ICO/CUR, TGA, PNM, PCX,
// the PSD composite image and HCK are read by our own code.
//
// The format is chosen by content first; the extension is only a hint for
// formats without a signature (TGA). All input is untrusted: sizes, counts
// and offsets are checked against the bytes present, and an image whose
// header announces more than kMaxBitmapPixels pixels is refused before any
// pixel memory is allocated. Beyond that, every decoder estimates from the
// header what it and the library under it will allocate (the bitmap, a
// progressive JPEG's coefficient buffers, an animation's canvases) and refuses
// above kDecodeMemoryBudget, so a forged header of a few bytes can never make
// the program take gigabytes.
#include "images/hck_codec.h"
#include "raster/bitmap32.h"

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orlenza {

enum TImageFormat : uint8_t {
    ifUnknown,
    ifJpeg,
    ifPng,
    ifTiff,
    ifGif,
    ifWebp,
    ifBmp,
    ifIco,
    ifCur,
    ifTga,
    ifPnm,
    ifPcx,
    ifPsd,
    ifHck,
};

// "JPEG", "PNG", ...; "unknown" for ifUnknown.
const char* ImageFormatName(TImageFormat f);
// The usual file extension with its dot (".jpg", ".png", ...), empty for unknown.
const char* ImageFormatExtension(TImageFormat f);
// Format for a file extension (with or without dot, any case); ifUnknown if none.
TImageFormat ImageFormatFromExtension(std::string_view ext);
// True for the formats EncodeImage can write.
bool CanEncodeFormat(TImageFormat f);

struct TImageInfo {
    TImageFormat Format = ifUnknown;
    int Width = 0, Height = 0;  // as stored, before orientation
    int BitsPerPixel = 0;       // bits per pixel of the stored samples
    int Orientation = 1;        // EXIF orientation 1..8 (1 = upright)
    bool HasAlpha = false;
    int PageCount = 1;
};

struct TDecodeOptions {
    // When both are positive, a JPEG may be decoded at n/8 of its size (n = 1
    // to 7) as long as the result still covers this size (upright extents).
    int RequestWidth = 0, RequestHeight = 0;
    // Turn photos upright according to their EXIF orientation.
    bool ApplyOrientation = true;
};

// Format by content; the extension decides only between formats that have no
// signature. ifUnknown when nothing matches.
TImageFormat SniffImageFormat(TByteSpan data, std::string_view extensionHint = {});

// Header facts without decoding pixels. Raises EdtpError for unknown or
// malformed data.
TImageInfo ProbeImage(TByteSpan data, std::string_view extensionHint = {});

// Decodes into out (replacing its size and pixels). Images without alpha come
// out opaque. Returns the facts of the stored image; out's size is the decoded
// (possibly DCT-scaled and turned) size. Raises EdtpError.
TImageInfo DecodeImage(TByteSpan data, TBitmap32& out, const TDecodeOptions& opt = {},
                       std::string_view extensionHint = {});

// Encoders. JPEG ignores alpha; PNG, TIFF and 32-bit BMP keep it.
TBytes EncodeJpeg(const TBitmap32& bmp, int quality, bool noSubsampling);
// EncodeJpeg a row at a time (the same bytes for the same rows), for
// pictures never held whole. Raises EdtpError; a writer dropped before
// Finish frees everything.
class TJpegRowWriter {
public:
    TJpegRowWriter(int width, int height, int quality, bool noSubsampling);
    ~TJpegRowWriter();
    TJpegRowWriter(const TJpegRowWriter&) = delete;
    TJpegRowWriter& operator=(const TJpegRowWriter&) = delete;
    // The next of the height rows (width pixels, alpha ignored).
    void WriteRow(const TColor32* row);
    // The file, once every row has been written.
    TBytes Finish();

private:
    struct TState;
    [[noreturn]] void Fail();
    void Close() noexcept;
    std::unique_ptr<TState> F;
};
// level 0..9; filterNone writes every row unfiltered.
TBytes EncodePng(const TBitmap32& bmp, int level, bool filterNone, bool withAlpha);
TBytes EncodeTiff(const TBitmap32& bmp, bool withAlpha);
// Windows BMP, bottom-up, 24 bits per pixel (rows padded to 4 bytes).
TBytes EncodeBmp24(const TBitmap32& bmp);
// The bitmap's 32-bit stream form: BMP, bottom-up, 32 bits, no compression,
// alpha kept in the fourth byte.
TBytes EncodeBmp32(const TBitmap32& bmp);
// Reads exactly that form (32 bits, no compression, either row order) with
// alpha as stored. Returns false (out untouched) for anything else.
bool DecodeBmp32Exact(TByteSpan data, TBitmap32& out, size_t* consumed = nullptr);

// The JPEG quality EncodeImage writes (and the import reduction with it).
constexpr int kImportJpegQuality = 90;

// Writes with the default parameters of the format: JPEG quality 90, PNG
// level 6, BMP 24 bits (32 when alpha is used), TIFF deflate. Raises EdtpError
// for a format that cannot be written.
TBytes EncodeImage(const TBitmap32& bmp, TImageFormat format);
// True when some pixel is not fully opaque.
bool HasTranslucentPixels(const TBitmap32& bmp);

// Turns a bitmap by an EXIF orientation value (2..8; others leave it). A large
// bitmap is turned in place: never two copies of it at once.
void ApplyOrientation(TBitmap32& bmp, int orientation);
// Transposes in place (w x h becomes h x w, pixel (x, y) moves to (y, x)).
void TransposeInPlace(TBitmap32& bmp);
// EXIF orientation found in a TIFF-structured EXIF block ("II*\0"/"MM\0*"
// with its IFD0); 1 when absent or malformed.
int ExifOrientationFromTiff(TByteSpan tiff);

// Area-averaging reduction into dst's size (colour weighted by alpha). dst
// must be sized; used only to shrink.
void ReduceBitmap(const TBitmap32& src, TBitmap32& dst);

// The same reduction a source row at a time, for pictures that are decoded
// and encoded row by row and never held whole: each destination row is
// handed on as soon as its last source row has come in. Holds a few rows of
// sums, whatever the picture's size.
class TAreaReducer {
public:
    TAreaReducer(int sourceWidth, int sourceHeight, int destWidth, int destHeight);
    // The next source row (sourceWidth pixels; rows come in order). emit gets
    // each finished destination row (y, destWidth pixels, valid during the
    // call). Rows past sourceHeight are ignored.
    void AddRow(const TColor32* row, const std::function<void(int, const TColor32*)>& emit);

private:
    struct TSpans {
        std::vector<int> First, Count, Offset;
        std::vector<uint32_t> W; // weights of all spans, back to back
    };
    static TSpans MakeSpans(int s, int d);
    void Finish(const uint64_t* acc);
    int FSW, FSH, FDW, FDH;
    TSpans FXs, FYs;
    std::vector<uint64_t> FRowH;
    std::deque<std::vector<uint64_t>> FAcc; // open destination rows, from FFirstOpen
    std::vector<TColor32> FOut;
    int FNextSource = 0, FFirstOpen = 0;
};

// Largest amount of memory one decode may take: the decoded bitmap plus the
// intermediates of the library under it.
constexpr int64_t kDecodeMemoryBudget = int64_t(512) << 20;

namespace codec {
// Per-format entry points (image_codecs.cpp dispatches to them).
TImageInfo ProbeJpeg(TByteSpan d);
TImageInfo DecodeJpeg(TByteSpan d, TBitmap32& out, int reqW, int reqH);
// DecodeJpeg (same scale choice, same pixels, no orientation applied) handing
// the rows on instead of keeping them: Begin gets the decoded size, then Row
// each row in order (valid during the call). Exceptions thrown there come out
// of DecodeJpegRows with the decoder closed.
struct TJpegRowSink {
    std::function<void(int, int)> Begin;
    std::function<void(const TColor32*)> Row;
};
TImageInfo DecodeJpegRows(TByteSpan d, int reqW, int reqH, const TJpegRowSink& rows);
TImageInfo ProbePng(TByteSpan d);
TImageInfo DecodePng(TByteSpan d, TBitmap32& out);
TImageInfo ProbeTiff(TByteSpan d);
TImageInfo DecodeTiff(TByteSpan d, TBitmap32& out);
TImageInfo ProbeGif(TByteSpan d);
TImageInfo DecodeGif(TByteSpan d, TBitmap32& out);
TImageInfo ProbeWebp(TByteSpan d);
TImageInfo DecodeWebp(TByteSpan d, TBitmap32& out);
TImageInfo DecodeBmp(TByteSpan d, TBitmap32* out);  // out null: probe only
TImageInfo DecodeIco(TByteSpan d, TBitmap32* out);
TImageInfo DecodeTga(TByteSpan d, TBitmap32* out);
TImageInfo DecodePnm(TByteSpan d, TBitmap32* out);
TImageInfo DecodePcx(TByteSpan d, TBitmap32* out);
TImageInfo DecodePsd(TByteSpan d, TBitmap32* out);
bool LooksLikeTga(TByteSpan d);
// Refuses sizes that are not positive or exceed the pixel cap.
void CheckImageSize(int64_t w, int64_t h);
// Refuses a decode whose estimated memory (bytes) exceeds kDecodeMemoryBudget,
// before anything is allocated: "Image needs too much memory to decode
// (W x H pixels, N MB; the limit is 512 MB)".
void CheckDecodeMemory(int64_t w, int64_t h, int64_t bytes);
// The usual estimate: a 32-bit bitmap of w x h plus extra bytes.
inline void CheckDecodeBitmap(int64_t w, int64_t h, int64_t extra = 0) {
    CheckImageSize(w, h);
    CheckDecodeMemory(w, h, w * h * 4 + extra);
}
[[noreturn]] void Corrupt();
} // namespace codec

} // namespace orlenza
