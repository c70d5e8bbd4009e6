#include "core/thumbnail.h"

#include "core/image_metadata.h"
#include "images/raster_formats.h"

#include <algorithm>
#include <exception>

namespace orlenza {

namespace {

TBitmap32 Decode(TByteSpan data, int box, TImageInfo* info, const std::string& path) {
    TBitmap32 bmp;
    TDecodeOptions opt;
    opt.RequestWidth = box;
    opt.RequestHeight = box;
    TImageInfo i = DecodeImage(data, bmp, opt, ExtractFileExtLower(path));
    if (info) *info = i;
    return bmp;
}

} // namespace

TBitmap32 FitInto(const TBitmap32& src, int boxWidth, int boxHeight) {
    if (src.Empty() || boxWidth <= 0 || boxHeight <= 0) return src;
    if (src.Width() <= boxWidth && src.Height() <= boxHeight) return src;
    const double s = std::min(double(boxWidth) / src.Width(), double(boxHeight) / src.Height());
    const int w = std::clamp(int(src.Width() * s + 0.5), 1, boxWidth);
    const int h = std::clamp(int(src.Height() * s + 0.5), 1, boxHeight);
    TBitmap32 dst(w, h);
    ReduceBitmap(src, dst);
    return dst;
}

TBytes EncodeCatalogueThumb(const TBitmap32& decoded, bool alpha) {
    if (decoded.Empty()) return {};
    TBitmap32 small;
    if (decoded.Width() > kThumbWidth) {
        const int h = std::max(1, int(int64_t(decoded.Height()) * kThumbWidth / decoded.Width()));
        small.SetSize(kThumbWidth, h);
        ReduceBitmap(decoded, small);
    } else {
        small = decoded;
    }
    if (alpha) return EncodePng(small, 9, false, true);
    return EncodeJpeg(small, kThumbJpegQuality, false);
}

TCatalogueEntry ComputeCatalogueEntry(const std::string& path, int64_t fileSize, int displayBox) {
    TCatalogueEntry e;
    TImageMetadata meta;
    if (MetadataFormatOfName(path) != mfNone) {
        try {
            meta = ReadImageMetadata(path);
        } catch (const std::exception&) {
            // Unreadable metadata: no keywords, no preview.
        }
    }
    e.Keywords = meta.CatalogueKeywords();
    e.HasPreview = !meta.Previews.empty();
    if (e.HasPreview || fileSize < kThumbMinFileBytes) {
        if (displayBox > 0) e.Display = LoadFileThumbnail(path, displayBox, &e.Error);
        return e;
    }
    try {
        std::vector<uint8_t> data = ReadImageFile(path);
        TImageInfo info;
        TBitmap32 bmp = Decode(data, std::max(kThumbWidth, displayBox), &info, path);
        data = {};
        e.Thumb = EncodeCatalogueThumb(bmp, info.HasAlpha);
        if (displayBox > 0) e.Display = FitInto(bmp, displayBox, displayBox);
    } catch (const std::exception& ex) {
        e.Error = ex.what();
    }
    return e;
}

TBitmap32 LoadFileThumbnail(const std::string& path, int box, std::string* error) {
    try {
        if (MetadataFormatOfName(path) != mfNone) {
            int orientation = 1;
            std::vector<uint8_t> preview = ReadEmbeddedPreview(path, box, &orientation);
            if (!preview.empty()) {
                try {
                    TDecodeOptions opt;
                    opt.RequestWidth = box;
                    opt.RequestHeight = box;
                    TBitmap32 bmp;
                    DecodeImage(preview, bmp, opt);
                    // The preview is stored as the sensor saw it.
                    ApplyOrientation(bmp, orientation);
                    return FitInto(bmp, box, box);
                } catch (const std::exception&) {
                    // A broken preview: the image itself is decoded below.
                }
            }
        }
        std::vector<uint8_t> data = ReadImageFile(path);
        return FitInto(Decode(data, box, nullptr, path), box, box);
    } catch (const std::exception& ex) {
        if (error) *error = ex.what();
        return {};
    }
}

TBitmap32 DecodeStoredThumb(TByteSpan bytes) {
    TBitmap32 bmp;
    if (bytes.empty()) return bmp;
    try {
        DecodeImage(bytes, bmp, {});
    } catch (const std::exception&) {
        bmp = {};
    }
    return bmp;
}

} // namespace orlenza
