#pragma once
// Exporting pages of a document: the pixel and point sizes of an export,
// whole documents into one multi-page PDF or into numbered image files, and
// the names of the files that go with an export. Every page is rendered in
// strips that go straight into the encoder, so memory stays bounded at any
// resolution; files are written beside their target and renamed over it.
#include <functional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/types.h"

namespace orlenza {

class TdtpDocument;
class TdtpPage;

// Progress of a long export: the share of the work done (0..1), reported
// after every strip. The callback may throw (EExportCancelled when the user
// stops) to end the export; no partial file is left behind then.
using TExportProgress = std::function<void(double done)>;

// The user stopped an export or a print job.
class EExportCancelled : public EdtpError {
public:
    EExportCancelled() : EdtpError("Cancelled") {}
};

// Pixel size of a page exported at dpi: round(mm / 25.4 * dpi) each way.
TPoint ExportPixelSize(const TdtpPage& page, double dpi);
// The page's size in PDF points, rounded: round(mm / 25.4 * 72).
TPoint PdfPageSizePoints(const TdtpPage& page);

// The file that goes with another one: the real suffix of the file's name
// (".jpeg", ".tiff" as well as ".olt") replaced by ext, or ext appended when
// the name has none. The folder's name is never touched.
std::string CompanionFileName(const std::string& path, const std::string& ext);
// The file name an export proposes for a project: its name without suffix
// ("" for a project without a name).
std::string ExportBaseName(const std::string& projectFile);
// The name of page number (1-based) of count in a numbered export:
// "album.jpg" -> "album-03.jpg", with as many digits as count has.
std::string NumberedFileName(const std::string& path, int number, int count);

struct TPdfExportOptions {
    double Dpi = 300;
    int Quality = 95;  // JPEG quality of the page images
    std::string Title; // the document's title in the PDF
};

// Writes the pages (indexes into doc) into one PDF: each page a PDF page of
// the page's size in points, covered by the page's image at dpi. Raises
// EdtpError ("Cannot write %s", the encoder's errors, ...); a failure or a
// cancel leaves the target as it was.
void ExportPagesToPdf(TdtpDocument& doc, const std::vector<int>& pages, const std::string& fileName,
                      const TPdfExportOptions& opt, const TExportProgress& progress = {});

// Writes the pages as image files numbered by page number (NumberedFileName
// with the document's page count) in the format of the name's suffix: JPEG, or PNG (transparent when asked). Returns the files
// written. A failure stops the export; the files already written stay.
std::vector<std::string> ExportPagesToImages(TdtpDocument& doc, const std::vector<int>& pages,
                                             const std::string& fileName, double dpi, bool transparent,
                                             const TExportProgress& progress = {}, int quality = 95);

// True when the name ends in ".jpg" or ".jpeg", ".png", ".pdf" (any case).
bool IsJpegName(const std::string& name);
bool IsPngName(const std::string& name);
bool IsPdfName(const std::string& name);

} // namespace orlenza
