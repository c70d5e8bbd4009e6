#pragma once
// Thumbnails of library files, and the facts the catalogue keeps per file.
//
// The catalogue rule: a file smaller than kThumbMinFileBytes, or one that
// carries an embedded preview (an EXIF thumbnail, say), gets no stored
// thumbnail: the view shows it from the file, which is quick. Any other file
// is decoded once at reduced scale (JPEG through DCT scaling), shrunk to
// kThumbWidth pixels wide keeping its aspect, and stored as PNG when it has
// an alpha channel, else as JPEG of quality 60.
//
// Everything here is safe to call from worker threads (each call works on
// its own data) and never raises for a bad file: failures are reported in
// the result, so a broken file is catalogued like any other.
#include "images/image_codecs.h"
#include "raster/bitmap32.h"

#include <cstdint>
#include <string>

namespace orlenza {

constexpr int64_t kThumbMinFileBytes = 100001;
constexpr int kThumbWidth = 60;
constexpr int kThumbJpegQuality = 60;

struct TCatalogueEntry {
    std::string Keywords;  // IPTC, then Windows keywords, joined with ';'
    TBytes Thumb;          // empty by the rule above or when decoding failed
    bool HasPreview = false;
    TBitmap32 Display;     // the picture for the view (when asked for), fitted into its box
    std::string Error;     // why the file could not be decoded (empty when it could)
};

// Computes a file's catalogue entry: keywords (JPEG, TIFF, PSD), the stored
// thumbnail by the rule, and, when displayBox > 0, the picture for the view
// fitted into displayBox x displayBox pixels (from the same decode).
TCatalogueEntry ComputeCatalogueEntry(const std::string& path, int64_t fileSize, int displayBox);

// The picture the view shows for a file without a stored thumbnail: the
// embedded preview when there is one (turned upright), else the file
// decoded at reduced scale; fitted into box x box pixels. An empty bitmap
// when the file cannot be read; error then says why.
TBitmap32 LoadFileThumbnail(const std::string& path, int box, std::string* error = nullptr);

// A stored thumbnail decoded (PNG or JPEG); empty when it is not readable.
TBitmap32 DecodeStoredThumb(TByteSpan bytes);

// Shrinks to fit into a box keeping the aspect (never enlarges; extents at
// least 1).
TBitmap32 FitInto(const TBitmap32& src, int boxWidth, int boxHeight);
// The stored thumbnail of a decoded picture: kThumbWidth wide (narrower
// pictures keep their width), PNG when alpha says so, else JPEG.
TBytes EncodeCatalogueThumb(const TBitmap32& decoded, bool alpha);

} // namespace orlenza
