#pragma once
// Keywords and embedded previews of image files, through libexiv2.
//
// Keywords are the IPTC keywords (record 2, dataset 25, one record per word)
// and the EXIF Windows keywords field (UTF-16LE, words separated by ';').
// They are read from JPEG, TIFF, PSD and PNG files and written into JPEG,
// TIFF and PNG files (a PNG keeps its IPTC block in a compressed text chunk,
// as other tools write it: the content library's frames, masks and cliparts
// are PNG pictures with keywords). Writing changes the metadata only: the image data is copied as it
// is, the new file is written beside the original and renamed over it, so a
// failure leaves the original untouched.
//
// Files are untrusted: the library's errors become EdtpError (or an empty
// result where the caller asked for what can be found), a file that is not a
// regular file is never opened, and no file larger than kMaxImageFileBytes
// is read into memory.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orlenza {

// The formats whose metadata the catalogue reads (by content, not name).
enum TMetadataFormat : uint8_t { mfNone, mfJpeg, mfTiff, mfPsd, mfPng };
// The format of a file by its first bytes; mfNone for anything else.
TMetadataFormat MetadataFormatOf(const uint8_t* head, size_t size);
// The same by the file's extension (".jpg", ".jpeg", ".jpe", ".jfif",
// ".tif", ".tiff", ".psd", ".png"), for deciding without opening a file.
TMetadataFormat MetadataFormatOfName(std::string_view fileName);

struct TEmbeddedPreview {
    uint32_t Width = 0, Height = 0; // 0 when the file does not say
    uint32_t Size = 0;              // bytes
    std::string MimeType;           // "image/jpeg", "image/tiff", ...
};

struct TImageMetadata {
    TMetadataFormat Format = mfNone;
    std::vector<std::string> IptcKeywords; // UTF-8, in file order
    std::vector<std::string> XpKeywords;   // UTF-8 words of the Windows field
    bool HasXpKeywords = false;            // the field exists (it may be empty)
    int Orientation = 1;                   // EXIF orientation 1..8
    std::vector<TEmbeddedPreview> Previews; // smallest first

    // The catalogue's keyword string: the IPTC words, then the Windows ones,
    // joined with ';'.
    std::string CatalogueKeywords() const;
    // The words a person edits: the IPTC words followed by the Windows words
    // that are not among them (so that saving loses none of them).
    std::vector<std::string> EditableKeywords() const;
};

// Reads a file's metadata. Files of other formats give an empty result
// (Format mfNone). Raises EdtpError when the file cannot be read, or when
// strict is set and the metadata is malformed; without strict, malformed
// metadata gives what could be read.
TImageMetadata ReadImageMetadata(const std::string& path, bool strict = false);
// The same for bytes in memory.
TImageMetadata ReadImageMetadata(const uint8_t* data, size_t size, bool strict = false);

// The bytes of the smallest embedded preview at least minWidth pixels wide
// (else the largest one), or empty when the file carries none. orientation
// receives the main image's EXIF orientation (previews are stored unturned).
// Never raises: an unreadable file has no preview.
std::vector<uint8_t> ReadEmbeddedPreview(const std::string& path, int minWidth, int* orientation = nullptr);

// Replaces the IPTC keywords of a JPEG, TIFF or PNG file with the words (trimmed,
// empty ones and repeats dropped); when the file has a Windows keywords field
// it is set to the same words. Raises EdtpError naming the file on failure;
// the file is then unchanged.
void WriteImageKeywords(const std::string& path, const std::vector<std::string>& words);

} // namespace orlenza
