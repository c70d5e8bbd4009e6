#pragma once
// The two registered raster classes and the import reduction.
#include "images/hck_format.h"
#include "images/image_codecs.h"
#include "images/raster_registry.h"

namespace orlenza {

// Every common format through the codec layer. Stores edited bitmaps as PNG
// (level 0, unfiltered) when some pixel is translucent, else as JPEG quality
// 100 without chroma subsampling.
class TdtpAllFormat : public TdtpRaster {
public:
    static const TdtpRasterClass& StaticClass();
    TdtpAllFormat() : TdtpRaster(StaticClass()) {}
    void LoadImageFromStream(TStream* S, TBitmap32* ADib, TPoint AMaxSize, int Page, float DocumentWidth,
                             float DocumentHeight, float DocumentDpi) override;
    void SaveImageToStream(TStream* S, TBitmap32* ADib) override;
    // A user-named file gets the format its extension names when that format
    // can be written; otherwise the PNG/JPEG rule of SaveImageToStream.
    void SaveImageToFile(const std::string& AFileName, TBitmap32* ADib) override;
    // Format found by the last load.
    TImageFormat Format() const { return FFormat; }

private:
    TImageFormat FFormat = ifUnknown;
};

// Our own lossless format.
class THckImage : public TdtpRaster {
public:
    static const TdtpRasterClass& StaticClass();
    THckImage() : TdtpRaster(StaticClass()) {}
    void LoadImageFromStream(TStream* S, TBitmap32* ADib, TPoint AMaxSize, int Page, float DocumentWidth,
                             float DocumentHeight, float DocumentDpi) override;
    void SaveImageToStream(TStream* S, TBitmap32* ADib) override;
    const THckHeader& Header() const { return FHeader; }

private:
    THckHeader FHeader;
};

// Registers the standard classes (idempotent; done on first registry use).
void RegisterStandardRasterClasses();

// Target size of the import reduction for an upright W x H image on a page of
// DocumentWidth x DocumentHeight millimetres at DocumentDpi (capped at 300).
// Returns (W, H) when nothing is to be reduced: missing page values, an image
// already small enough, or a rule result that would not be smaller (never
// enlarges). Extents are at least 1.
TPoint ImportReduceSize(int W, int H, float DocumentWidth, float DocumentHeight, float DocumentDpi);

// Decodes data reduced by that rule (JPEG through DCT scaling first).
// reduced is set when the result is smaller than the stored image.
TImageInfo DecodeReduced(TByteSpan data, TBitmap32& out, float DocumentWidth, float DocumentHeight,
                         float DocumentDpi, std::string_view extensionHint, bool* reduced = nullptr);

// The import reduction: the file's bytes are decoded, reduced to the page
// and re-encoded into Target in the detected format (formats we cannot write
// fall back to the PNG/JPEG rule). An image that needs no reduction is copied
// unchanged. Returns the format written.
TImageFormat ImportReduce(TByteSpan fileData, TStream& Target, float DocumentWidth, float DocumentHeight,
                          float DocumentDpi, std::string_view extensionHint = {});
// Reads a regular file of at most kMaxImageFileBytes (never a FIFO or a
// device). Raises "File does not exist: %s" or a clear error.
std::vector<uint8_t> ReadImageFile(const std::string& AFileName);

} // namespace orlenza
