#pragma once
// Project files (".olt"): an archive holding a JPEG preview "thumb" and the
// zlib-compressed document archive "pagepf". Older projects are a bare zlib
// stream of the document archive, or the bare document archive itself.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace orlenza {

class TdtpDocument;
class TBitmap32;
class TStream;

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
// A document archive holds XML and photos that are compressed already: it
// unpacks to a small multiple of its packed size (empty pages and blank
// thumbnails pack best, about 1:20 to 1:60). Unpacking is cut off at this multiple of
// the packed size (and at least kMinUnpackLimit), so a small file can never
// fill the memory.
constexpr int64_t kMaxUnpackRatio = 100;
constexpr int64_t kMinUnpackLimit = int64_t(64) << 20;
int64_t UnpackLimit(int64_t packedSize);

// Loads any of the three forms into doc. Raises EdtpError; the document then
// holds no pages (callers start a new document). A file that is none of them
// is named for what it is ("... is not a project (it is a PNG image)").
void LoadProjectFile(TdtpDocument& doc, const std::string& path);

// What "info" prints about a project or document archive, read from the
// settings and the page XML alone: no photo is decoded, no shape is made.
struct TProjectSummary {
    TProjectFileKind Kind = pfkUnknown;
    std::string CreatedWithVersion, ModifiedWithVersion;
    struct TPage {
        double Width = 0, Height = 0;
        int Shapes = 0;
    };
    std::vector<TPage> Pages;
};
TProjectSummary ReadProjectSummary(const std::string& path);

// Saves doc as a project: the document archive compressed at zlib's fastest
// level (progress as ptSaveFile), and the preview encoded as JPEG quality 80
// (no "thumb" stream without preview). The file is written beside the target
// and renamed over it, so a failure leaves the old project intact.
void SaveProjectFile(TdtpDocument& doc, const std::string& path, const TBitmap32* preview);

// Saves doc as a project with the preview every project carries, made from
// page 0 once the document archive is written (so making it cannot change
// what is saved). A preview that cannot be made is left out: the project is
// still good. The current page stays the current page.
void SaveProjectFile(TdtpDocument& doc, const std::string& path);

// The preview's pixel size for a page: 200 x 300 when taller than wide,
// 300 x 300 when square, 300 x 200 when wider.
void ProjectPreviewSize(double pageWidth, double pageHeight, int& width, int& height);

// The project preview: page 0 rendered for printer output into an opaque
// width x height bitmap (white around the page). False when there is no page.
bool RenderProjectPreview(TdtpDocument& doc, int width, int height, TBitmap32& out);
// RenderProjectPreview at ProjectPreviewSize of page 0, keeping the current
// page; false when there is no page or the rendering failed.
bool MakeProjectPreview(TdtpDocument& doc, TBitmap32& out);

// Reads the JPEG preview of a project ("thumb"); false when there is none.
bool ReadProjectPreview(const std::string& path, TBitmap32& out);

// zlib helpers (whole streams). Inflate refuses output beyond maxOut bytes.
std::string ZlibDeflate(const std::string& data, int level,
                        const std::function<void(int64_t done, int64_t total)>& progress = {});
std::string ZlibInflate(const std::string& data, int64_t maxOut);
// Inflates into out (appending). When prefix is given, the first bytes must
// be it: anything else is refused after a few bytes, not after unpacking it
// all. Raises "The project file is damaged (...)".
void ZlibInflateTo(const uint8_t* data, size_t size, TStream& out, int64_t maxOut, const std::string& prefix = {});

} // namespace orlenza
