/*
 * Builds catalogue entries and view thumbnails for library files. ComputeCatalogueEntry reads
 * metadata first. It then either defers to LoadFileThumbnail, which prefers an embedded preview,
 * or decodes the file once into this thread's reusable buffer. From that one bitmap it derives
 * both the stored thumbnail (EncodeCatalogueThumb) and the view picture (FitInto). Exceptions from
 * reading and decoding are caught and turned into an error string or an empty bitmap.
 */
#include "core/thumbnail.h"

#include "core/image_metadata.h"
#include "images/raster_formats.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>

namespace orlenza {

namespace {

// Reads a regular file into this thread's buffer. The buffer stays between
// calls: a folder of large photos then costs one copy per file, not also the
// fresh pages of a new allocation each time (which costs as much again).
TByteSpan ReadIntoThreadBuffer(const std::string& path) {
    // The span returned points into this buffer and stays valid only until the next call on the
    // same thread.
    thread_local std::vector<uint8_t> buf;
    constexpr size_t kKeep = size_t(64) << 20; // larger buffers are given back after use
    // A buffer grown past 64 MiB by one large file is freed at the start of the next call.
    if (buf.capacity() > kKeep) std::vector<uint8_t>().swap(buf);
    // O_NONBLOCK keeps the open of a FIFO from blocking before fstat rejects it.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT) RaiseError(FormatMsg("File does not exist: %s", path));
        RaiseError(path + ": " + std::strerror(errno));
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        RaiseError(FormatMsg("Not a regular file: %s", path));
    }
    if (st.st_size > kMaxImageFileBytes) {
        ::close(fd);
        RaiseError(path + ": the file is too large");
    }
    buf.resize(size_t(st.st_size));
    size_t got = 0;
    while (got < buf.size()) {
        ssize_t n = ::read(fd, buf.data() + got, buf.size() - got);
        // EINTR is retried; 0 or any other error ends the loop with the bytes read so far.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += size_t(n);
    }
    ::close(fd);
    // A file that shrank meanwhile is decoded as far as it goes.
    return TByteSpan(buf.data(), got);
}

TBitmap32 Decode(TByteSpan data, int box, TImageInfo* info, const std::string& path) {
    TBitmap32 bmp;
    TDecodeOptions opt;
    opt.RequestWidth = box;
    opt.RequestHeight = box;
    // The requested box lets the decoder scale down while decoding; the path's extension is passed
    // along with the data.
    TImageInfo i = DecodeImage(data, bmp, opt, ExtractFileExtLower(path));
    if (info) *info = i;
    return bmp;
}

} // namespace

TBitmap32 FitInto(const TBitmap32& src, int boxWidth, int boxHeight) {
    if (src.Empty() || boxWidth <= 0 || boxHeight <= 0) return src;
    if (src.Width() <= boxWidth && src.Height() <= boxHeight) return src;
    // For example, 4000x3000 into 60x60 gives s = min(0.015, 0.02) = 0.015, so 60x45. The clamp
    // keeps rounding from leaving the box or reaching 0.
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
        // The height is scaled in 64 bits: 4000x3000 gives 3000*60/4000 = 45, and a 6000x50 strip
        // gives 0, which is raised to 1.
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
    // Only formats the metadata reader knows are opened for keywords and previews; others go
    // straight to the rule below.
    if (MetadataFormatOfName(path) != mfNone) {
        try {
            meta = ReadImageMetadata(path);
        } catch (const std::exception&) {
            // Unreadable metadata: no keywords, no preview.
        }
    }
    e.Keywords = meta.CatalogueKeywords();
    e.HasPreview = !meta.Previews.empty();
    // Such files store no Thumb; their view picture comes from LoadFileThumbnail, which reads the
    // metadata again.
    if (e.HasPreview || fileSize < kThumbMinFileBytes) {
        if (displayBox > 0) e.Display = LoadFileThumbnail(path, displayBox, &e.Error);
        return e;
    }
    try {
        TImageInfo info;
        // One decode serves both the thumbnail and the display box; with displayBox 0 the request
        // is kThumbWidth.
        TBitmap32 bmp = Decode(ReadIntoThreadBuffer(path), std::max(kThumbWidth, displayBox), &info, path);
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
        // Reached without a usable preview; read or decode failures land in the catch below.
        return FitInto(Decode(ReadIntoThreadBuffer(path), box, nullptr, path), box, box);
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
        // Reset so that a failed decode always returns an empty bitmap.
        bmp = {};
    }
    return bmp;
}

} // namespace orlenza
