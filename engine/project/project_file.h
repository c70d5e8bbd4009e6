#pragma once
// Project files (".olt"): an archive holding a JPEG preview "thumb" and the
// zlib-compressed document archive "pagepf". Older projects are a bare zlib
// stream of the document archive, or the bare document archive itself.
#include <cstdint>
#include <functional>
#include <string>

namespace orlenza {

class TdtpDocument;
class TBitmap32;

enum TProjectFileKind : uint8_t {
    pfkUnknown,
    pfkProject,         // outer archive with "pagepf" (and usually "thumb")
    pfkZlibDocument,    // older: the whole file is a zlib stream of the document archive
    pfkDocumentArchive, // older: the document archive itself
};

// What a file holds, judged by its content alone (never by its name).
TProjectFileKind DetectProjectFileKind(const std::string& path);
const char* ProjectFileKindName(TProjectFileKind kind);

// Largest document a project may unpack to; a bigger one is refused before
// it fills the memory (a hostile or broken file).
constexpr int64_t kMaxUnpackedDocument = int64_t(2) << 30;

// Loads any of the three forms into doc. Raises EdtpError; the document then
// holds no pages (callers start a new document).
void LoadProjectFile(TdtpDocument& doc, const std::string& path);

// Saves doc as a project: the document archive compressed at zlib's fastest
// level (progress as ptSaveFile), and the preview encoded as JPEG quality 80
// (no "thumb" stream without preview). The file is written beside the target
// and renamed over it, so a failure leaves the old project intact.
void SaveProjectFile(TdtpDocument& doc, const std::string& path, const TBitmap32* preview);

// The preview's pixel size for a page: 200 x 300 when taller than wide,
// 300 x 300 when square, 300 x 200 when wider.
void ProjectPreviewSize(double pageWidth, double pageHeight, int& width, int& height);

// Reads the JPEG preview of a project ("thumb"); false when there is none.
bool ReadProjectPreview(const std::string& path, TBitmap32& out);

// zlib helpers (whole streams). Inflate refuses output beyond maxOut bytes.
std::string ZlibDeflate(const std::string& data, int level,
                        const std::function<void(int64_t done, int64_t total)>& progress = {});
std::string ZlibInflate(const std::string& data, int64_t maxOut);

} // namespace orlenza
