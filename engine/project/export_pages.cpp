/*
 * Turns document pages into export files, and works out the names and sizes those files use. The
 * PDF path checks every page index first. Then, for each page, it opens a PDF page and an image,
 * renders the page in strips at the chosen resolution, feeds each strip into the image and checks
 * that the rows add up. The image path checks the name's suffix and the page indexes, then hands
 * each page to ExportPageImage under a numbered name. Both turn each page's progress into a share
 * of the whole export.
 */
#include "project/export_pages.h"

#include "base/numbers.h"
#include "core/document.h"
#include "core/page.h"
#include "core/render.h"
#include "project/page_export.h"
#include "project/pdf_writer.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace orlenza {

namespace {

std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

bool EndsWith(const std::string& s, const char* suffix) {
    std::string l = Lower(s), x = suffix;
    return l.size() >= x.size() && l.compare(l.size() - x.size(), x.size(), x) == 0;
}

// Position of the suffix's dot in the file-name part of path, or npos. A
// name that only begins with a dot (".profile") has no suffix.
size_t SuffixDot(const std::string& path) {
    // Only '/' counts as a folder separator, so a dot before the last slash is ignored and
    // "dir.v2/album" has no suffix.
    size_t slash = path.find_last_of('/');
    size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || dot <= nameStart) return std::string::npos;
    return dot;
}

} // namespace

bool IsJpegName(const std::string& name) { return EndsWith(name, ".jpg") || EndsWith(name, ".jpeg"); }
bool IsPngName(const std::string& name) { return EndsWith(name, ".png"); }
bool IsPdfName(const std::string& name) { return EndsWith(name, ".pdf"); }

// For example, a 210 mm side at 300 dpi gives 210 / 25.4 * 300 = 2480.3, rounded to 2480 pixels.
TPoint ExportPixelSize(const TdtpPage& page, double dpi) {
    return TPoint(RoundInt(page.DocWidth() / 25.4 * dpi), RoundInt(page.DocHeight() / 25.4 * dpi));
}

TPoint PdfPageSizePoints(const TdtpPage& page) {
    return TPoint(RoundInt(MmToPoints(page.DocWidth())), RoundInt(MmToPoints(page.DocHeight())));
}

std::string CompanionFileName(const std::string& path, const std::string& ext) {
    size_t dot = SuffixDot(path);
    return (dot == std::string::npos ? path : path.substr(0, dot)) + ext;
}

std::string ExportBaseName(const std::string& projectFile) {
    if (projectFile.empty()) return {};
    size_t dot = SuffixDot(projectFile);
    return dot == std::string::npos ? projectFile : projectFile.substr(0, dot);
}

std::string NumberedFileName(const std::string& path, int number, int count) {
    // The width is the digit count of count, with 0 or less counting as 1. A count of 12 gives two
    // digits, so page 3 becomes "03"; a number longer than that is left whole.
    int digits = int(std::to_string(std::max(count, 1)).size());
    std::string n = std::to_string(number);
    if (int(n.size()) < digits) n.insert(0, size_t(digits) - n.size(), '0');
    size_t dot = SuffixDot(path);
    // A name without a suffix takes the number at its end: "album" becomes "album-03".
    if (dot == std::string::npos) return path + "-" + n;
    return path.substr(0, dot) + "-" + n + path.substr(dot);
}

void ExportPagesToPdf(TdtpDocument& doc, const std::vector<int>& pages, const std::string& fileName,
                      const TPdfExportOptions& opt, const TExportProgress& progress) {
    if (pages.empty()) RaiseError("No page to export");
    // The check is written as a negated range so that a NaN dpi is refused too.
    if (!(opt.Dpi >= 1 && opt.Dpi <= 4800)) RaiseError("The resolution must be between 1 and 4800 dpi");
    // Every page is checked before anything is written.
    std::vector<TdtpPage*> list;
    for (int i : pages) {
        TdtpPage* page = doc.Pages(i);
        if (!page) RaiseError("No page " + std::to_string(i + 1));
        list.push_back(page);
    }
    TPdfWriter pdf(fileName);
    pdf.Title = opt.Title;
    TJpegStreamOptions jpeg;
    jpeg.Quality = opt.Quality;
    // RenderStrips takes pixels per millimetre: 300 dpi gives about 11.81.
    const float R = float(opt.Dpi / 25.4);
    const double count = double(list.size());
    for (size_t k = 0; k < list.size(); ++k) {
        TdtpPage& page = *list[k];
        page.LoadPageAsNeeded();
        TPoint px = ExportPixelSize(page, opt.Dpi);
        TPoint pt = PdfPageSizePoints(page);
        if (px.X < 1 || px.Y < 1) RaiseError("The page has no size");
        if (px.X > kMaxExportSide || px.Y > kMaxExportSide)
            RaiseError(FormatMsg("The image would be larger than %s pixels on a side", std::to_string(kMaxExportSide)));
        // The page's image covers the whole PDF page.
        pdf.BeginPage(pt.X, pt.Y);
        pdf.BeginImage(px.X, px.Y, TPdfRect{0, 0, double(pt.X), double(pt.Y)}, jpeg);
        int rows = 0;
        page.RenderStrips(R, dtPrinter, kPrintToFileBandLimit, [&](const TBitmap32& strip, int firstRow) {
            // The strips come from the same rounding as the pixel size; a
            // differing row count would make a broken image.
            if (strip.Width() != px.X) RaiseError("The page could not be rendered");
            pdf.ImageRows(strip);
            rows = firstRow + strip.Height();
            // The overall share is the whole pages done plus this page's rows over its height,
            // divided by the page count. For example, page k = 1 of 2 with half its rows done
            // gives 0.75.
            if (progress) progress((double(k) + double(rows) / px.Y) / count);
        });
        // rows holds the end of the last strip, so a short render is caught here after the
        // callback returns.
        if (rows != px.Y) RaiseError("The page could not be rendered");
        pdf.EndImage();
        pdf.EndPage();
    }
    pdf.Close();
}

std::vector<std::string> ExportPagesToImages(TdtpDocument& doc, const std::vector<int>& pages,
                                             const std::string& fileName, double dpi, bool transparent,
                                             const TExportProgress& progress, int quality) {
    if (pages.empty()) RaiseError("No page to export");
    bool jpeg = IsJpegName(fileName);
    if (!jpeg && !IsPngName(fileName)) RaiseError("Images are exported as JPEG (.jpg) or PNG (.png)");
    if (jpeg && transparent) RaiseError("A transparent export needs PNG");
    // Every index is checked before the first file is written, so a bad index writes nothing.
    for (int i : pages)
        if (!doc.Pages(i)) RaiseError("No page " + std::to_string(i + 1));
    std::vector<std::string> written;
    const double count = double(pages.size());
    for (size_t k = 0; k < pages.size(); ++k) {
        TdtpPage& page = *doc.Pages(pages[k]);
        // Files are numbered by page number and the document's page count, not by the list's:
        // pages 3 and 5 of a 12-page document give "-03" and "-05".
        std::string name = NumberedFileName(fileName, pages[k] + 1, doc.PageCount());
        ExportPageImage(page, name, dpi, jpeg, transparent, [&](double done) {
            if (progress) progress((double(k) + done) / count);
        }, quality);
        written.push_back(name);
    }
    return written;
}

} // namespace orlenza
