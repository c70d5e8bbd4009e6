// orlenza-cli export and print: the program's export commands without the
// window. export writes a page (or every page) at 300 or 600 dpi as JPEG,
// PNG, transparent PNG or PDF, the web export's resized JPEG (--width), or
// one shape as an objects file (--shape); print lays pages on printer
// sheets the way the print preview does and writes the sheets as a PDF.
#include "cli.h"

#include "base/error.h"
#include "base/numbers.h"
#include "base/streams.h"
#include "base/temp_files.h"
#include "core/document.h"
#include "core/page.h"
#include "project/export_pages.h"
#include "project/objects_file.h"
#include "project/page_export.h"
#include "project/print_layout.h"
#include "project/project_file.h"
#include "project/web_export.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace orlenza::cli {
namespace {

// The suffix is compared as given while only s is lowercased, so callers must pass the suffix in
// lowercase: "Page.OLS" becomes "page.ols" and matches ".ols". A suffix longer than s never
// matches.
bool EndsWithCi(const std::string& s, const char* suffix) {
    std::string l = s, x = suffix;
    for (char& c : l)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return l.size() >= x.size() && l.compare(l.size() - x.size(), x.size(), x) == 0;
}

// A percentage on the terminal while a long job runs (nothing when stderr
// is not a terminal: scripts read only the result).
class TProgressLine {
public:
    // File descriptor 2 is stderr, so the percentage is shown only when stderr itself is a
    // terminal, whatever stdout is.
    explicit TProgressLine(const char* what) : FWhat(what), FTty(::isatty(2) == 1) {}
    // When anything was printed (FLast >= 0), this returns to the line start, overwrites 40
    // columns with spaces and returns again, so the next output starts on a clean line.
    ~TProgressLine() {
        if (FTty && FLast >= 0) std::fprintf(stderr, "\r%*s\r", 40, "");
    }
    // done is a fraction of the job. It is clamped to 0..1 and scaled to a whole percent by
    // RoundInt, so 0.5 shows as 50% and values past 1 show as 100%.
    void operator()(double done) {
        if (!FTty) return;
        int pct = RoundInt(std::clamp(done, 0.0, 1.0) * 100);
        // The same percent is not written again, so many small steps cost no terminal output.
        if (pct == FLast) return;
        FLast = pct;
        std::fprintf(stderr, "\r%s: %d%%", FWhat, pct);
        // No newline is written, so the line is flushed explicitly for the percentage to show at
        // once.
        std::fflush(stderr);
    }

private:
    // Only the pointer is kept, so the text must outlive the object; the callers here pass string
    // literals.
    const char* FWhat;
    bool FTty;
    // -1 means nothing has been printed yet, which also tells the destructor there is no line to
    // erase.
    int FLast = -1;
};

// The bytes go to fileName + ".part" and are renamed over fileName only after a complete write and
// close. On any failure the part file is removed and an error naming the target is raised.
void WriteBytes(const std::string& fileName, const std::string& bytes) {
    namespace fs = std::filesystem;
    std::string temp = fileName + ".part";
    TTemporaryFileGuard guard(temp); // before the file exists: a signal never finds it unregistered
    FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) RaiseError(FormatMsg("Cannot write %s", fileName));
    KeepModeOfTarget(::fileno(f), fileName);
    // ok is true only when every byte was written.
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose is on the left of &&, so the file is closed even when the write already failed, and a
    // failed close also counts as a failure.
    ok = std::fclose(f) == 0 && ok;
    std::error_code ec;
    // The error_code overload reports a failed rename through ec instead of throwing.
    if (ok) fs::rename(temp, fileName, ec);
    if (!ok || ec) {
        // The same ec is reused, so a failed removal is not reported separately; the raised error
        // is about fileName.
        fs::remove(temp, ec);
        RaiseError(FormatMsg("Cannot write %s", fileName));
    }
}

// Every option is checked before the project is loaded, except the page and shape ranges, which
// need the loaded page and shape counts. Then one of four branches runs: objects file, web JPEG,
// PDF or images.
int RunExport(const Args& args) {
    TCommandLine cl(args, {{"-o", true},
                           {"--page", true},
                           {"--all"},
                           {"--dpi", true},
                           {"--transparent"},
                           {"--quality", true},
                           {"--width", true},
                           {"--shape", true}});
    if (cl.Operands().size() > 1) throw UsageError{"more than one project given"};
    const std::string file = cl.Operands().empty() ? std::string() : cl.Operands()[0];
    const std::string out = cl.Value("-o").value_or("");
    int pageNumber = cl.Int("--page", 0);
    const int shapeNumber = cl.Int("--shape", 0), width = cl.Int("--width", 0);
    // -1 stands for "not given", so an explicit --quality 0 still counts as given.
    const int quality = cl.Int("--quality", -1);
    // dpiGiven is kept apart from dpi because dpi defaults to 300. --shape and --width must reject
    // any explicit --dpi, including "--dpi 300".
    const bool all = cl.Has("--all"), transparent = cl.Has("--transparent"), dpiGiven = cl.Has("--dpi");
    const double dpi = cl.Float("--dpi", 300);
    if (file.empty()) throw UsageError{"missing PROJECT"};
    if (out.empty()) throw UsageError{"missing -o OUT.jpg|png|pdf"};
    if (all && pageNumber != 0) throw UsageError{"--page and --all exclude each other"};
    const bool jpg = IsJpegName(out), png = IsPngName(out), pdf = IsPdfName(out), ols = EndsWithCi(out, ".ols");
    // Shape mode accepts only an .ols output and --page; a negative --shape is nonzero, so it
    // reaches the "1 or more" check.
    if (shapeNumber != 0) {
        if (!ols) throw UsageError{"--shape writes an objects file: the output must end in .ols"};
        if (all || transparent || width || quality >= 0 || dpiGiven)
            throw UsageError{"--shape takes only --page"};
        if (shapeNumber < 1) throw UsageError{"--shape must be 1 or more"};
    } else {
        if (ols) throw UsageError{"an objects file (.ols) needs --shape N"};
        // In image and PDF mode the name must end in one of the three recognised kinds.
        if (!jpg && !png && !pdf) throw UsageError{"the output must end in .jpg, .jpeg, .png or .pdf"};
    }
    if (transparent && !png) throw UsageError{"--transparent needs a PNG output"};
    // A negative --width is nonzero too, so it is refused by the "1 or more" check after the
    // output and dpi checks.
    if (width != 0) {
        if (!jpg) throw UsageError{"--width makes the web export's JPEG: the output must end in .jpg"};
        if (dpiGiven) throw UsageError{"--width exports from the 300-dpi page: --dpi does not apply"};
        if (width < 1) throw UsageError{"--width must be 1 or more"};
    }
    if (quality >= 0 && png) throw UsageError{"--quality applies to JPEG and PDF output"};
    if (quality > 100) throw UsageError{"--quality must be between 0 and 100"};
    // This check also runs in shape and web modes, where the unset default of 300 passes.
    if (dpi != 300 && dpi != 600) throw UsageError{"--dpi must be 300 or 600 (render takes any resolution)"};

    TdtpDocument doc;
    LoadProjectFile(doc, file);
    if (doc.PageCount() < 1) RaiseError("The project has no pages");
    // 0 means no --page was given (also with --all), so page 1 is used. With --all the range check
    // then passes for any project with pages.
    if (pageNumber == 0) pageNumber = 1;
    if (pageNumber < 1 || pageNumber > doc.PageCount())
        throw UsageError{"--page must be between 1 and " + std::to_string(doc.PageCount())};
    // Pages are held as zero-based indices: --page 3 becomes 2, and --all gives 0..PageCount-1.
    std::vector<int> pages;
    if (all)
        for (int i = 0; i < doc.PageCount(); ++i) pages.push_back(i);
    else
        pages.push_back(pageNumber - 1);

    if (shapeNumber != 0) {
        TdtpPage* page = doc.Pages(pageNumber - 1);
        // The page is loaded before ShapeCount is read, so the range check counts its shapes.
        page->LoadPageAsNeeded();
        if (shapeNumber > page->ShapeCount())
            throw UsageError{"--shape must be between 1 and " + std::to_string(page->ShapeCount()) +
                             " (the shapes of page " + std::to_string(pageNumber) + ")"};
        TdtpShape* shape = page->GetShape(shapeNumber - 1);
        SaveObjectsFile(*shape, out);
        std::printf("%s: %s with its preview %s\n", out.c_str(), shape->ClassName(),
                    CompanionFileName(out, ".jpg").c_str());
        return kExitOk;
    }

    // One progress line serves whichever branch runs below.
    TProgressLine line("export");
    // Web mode renders each page at full size, then encodes a JPEG scaled to the clamped width.
    // The height follows the page's aspect, so a 3000 x 2000 full page at width 1200 gives about
    // 800 pixels.
    if (width != 0) {
        int q = quality >= 0 ? quality : kDefaultWebQuality;
        for (size_t k = 0; k < pages.size(); ++k) {
            TdtpPage& page = *doc.Pages(pages[k]);
            page.LoadPageAsNeeded();
            TWebExportSize size = WebExportSize(page);
            int w = WebClampWidth(width, size.FullWidth);
            int h = WebHeightForWidth(w, size.FullWidth, size.FullHeight);
            TBitmap32 full = RenderWebExportPage(page);
            std::string jpeg = EncodeWebJpeg(full, w, h, q);
            // With --all each page gets a numbered name derived from out, the page number and the
            // page count; otherwise the single page is written to out.
            std::string name = all ? NumberedFileName(out, pages[k] + 1, doc.PageCount()) : out;
            WriteBytes(name, jpeg);
            // Progress advances per finished page: with 3 pages it shows 33%, 67%, then 100%.
            line(double(k + 1) / double(pages.size()));
            std::printf("%s: page %d, %d x %d pixels, quality %d, %s\n", name.c_str(), pages[k] + 1, w, h, q,
                        FormatFileSize(jpeg.size()).c_str());
        }
        return kExitOk;
    }
    if (pdf) {
        TPdfExportOptions opt;
        opt.Dpi = dpi;
        // PDF quality defaults to 95 when --quality was not given.
        opt.Quality = quality >= 0 ? quality : 95;
        // The PDF title is the project file's name without folder or extension.
        opt.Title = std::filesystem::path(file).stem().string();
        ExportPagesToPdf(doc, pages, out, opt, [&](double d) { line(d); });
        // Only the first exported page's size in points is reported, even when the pages differ.
        TPoint pt = PdfPageSizePoints(*doc.Pages(pages[0]));
        std::printf("%s: %zu page%s at %s dpi, first page %d x %d points\n", out.c_str(), pages.size(),
                    pages.size() == 1 ? "" : "s", FloatToStr(dpi, 7).c_str(), pt.X, pt.Y);
        return kExitOk;
    }
    // A PNG output cannot carry --quality (refused above), so it always passes 95 here.
    int q = quality >= 0 ? quality : 95;
    if (all) {
        auto files = ExportPagesToImages(doc, pages, out, dpi, transparent, [&](double d) { line(d); }, q);
        // files[k] is paired with pages[k], so the loop relies on one returned name per requested
        // page, in order.
        for (size_t k = 0; k < files.size(); ++k) {
            TPoint px = ExportPixelSize(*doc.Pages(pages[k]), dpi);
            std::printf("%s: page %d, %d x %d pixels at %s dpi\n", files[k].c_str(), pages[k] + 1, px.X, px.Y,
                        FloatToStr(dpi, 7).c_str());
        }
        return kExitOk;
    }
    TdtpPage& page = *doc.Pages(pages[0]);
    // The jpg flag tells the call whether the image is JPEG or PNG; the returned size is printed.
    TPoint size = ExportPageImage(page, out, dpi, jpg, transparent, [&](double d) { line(d); }, q);
    std::printf("%s: page %d, %d x %d pixels at %s dpi\n", out.c_str(), pageNumber, size.X, size.Y,
                FloatToStr(dpi, 7).c_str());
    return kExitOk;
}

// s is split at its first comma, and both halves must parse as numbers within ±kMaxPrintOffset.
// "-3.5,2" gives x = -3.5 and y = 2, while "3" (no comma) is a usage error. x and y are set only
// after every check passes.
void ParseOffset(const std::string& s, double& x, double& y) {
    auto comma = s.find(',');
    std::optional<double> a, b;
    if (comma != std::string::npos) {
        a = ParseFloat(s.substr(0, comma));
        b = ParseFloat(s.substr(comma + 1));
    }
    if (!a || !b) throw UsageError{"expected X,Y in millimetres for --offset: " + s};
    if (std::abs(*a) > kMaxPrintOffset || std::abs(*b) > kMaxPrintOffset)
        throw UsageError{"--offset: each offset must be between -20 and 20 mm"};
    x = *a;
    y = *b;
}

// Options are checked before loading. The page range is resolved against the page count, the sheet
// size and orientation come from the paper and the first printed page, and the pages are then
// printed onto a PDF target.
int RunPrint(const Args& args) {
    TCommandLine cl(args, {{"--pdf", true},
                           {"--offset", true},
                           {"--range", true},
                           {"--paper", true},
                           {"--dpi", true},
                           {"--quality", true}});
    if (cl.Operands().size() > 1) throw UsageError{"more than one project given"};
    const std::string file = cl.Operands().empty() ? std::string() : cl.Operands()[0];
    const std::string out = cl.Value("--pdf").value_or(""), range = cl.Value("--range").value_or("");
    // Without --offset the offsets are 0, and without --paper the paper is 210 x 297 mm.
    double ox = 0, oy = 0, paperW = 210, paperH = 297;
    if (auto offset = cl.Value("--offset")) ParseOffset(*offset, ox, oy);
    if (auto paper = cl.Value("--paper")) ParseSize(*paper, paperW, paperH, "--paper");
    const double dpi = cl.Float("--dpi", 300);
    const int quality = cl.Int("--quality", 95);
    if (file.empty()) throw UsageError{"missing PROJECT"};
    if (out.empty()) throw UsageError{"missing --pdf OUT.pdf"};
    if (!IsPdfName(out)) throw UsageError{"the output after --pdf must end in .pdf"};
    // Written as a negated range so that a NaN dpi also fails the check.
    if (!(dpi >= 72 && dpi <= 1200)) throw UsageError{"--dpi must be between 72 and 1200"};
    if (paperW > 5000 || paperH > 5000) throw UsageError{"--paper must be at most 5000 mm on a side"};
    if (quality < 1 || quality > 100) throw UsageError{"--quality must be between 1 and 100"};

    TdtpDocument doc;
    LoadProjectFile(doc, file);
    int n = doc.PageCount();
    if (n < 1) RaiseError("The project has no pages");
    // With no --range every page is printed; ParsePageRange fills first and last as one-based page
    // numbers.
    int first = 1, last = n;
    if (!range.empty() && !ParsePageRange(range, n, first, last))
        throw UsageError{"--range must be pages between 1 and " + std::to_string(n) + " (A-B, A, A- or -B)"};
    std::vector<int> pages;
    for (int p = first; p <= last; ++p) pages.push_back(p - 1);
    // The sheet turns with the first printed page, as the preview turns the
    // printer for the page it shows.
    TdtpPage* firstPage = doc.Pages(pages[0]);
    firstPage->LoadPageAsNeeded();
    bool portrait = PrintPortrait(*firstPage);
    // The paper is first made upright, then turned for a landscape first page. Both "--paper
    // 297x210" and "--paper 210x297" give a 297 x 210 sheet when that page is landscape.
    double sw = std::min(paperW, paperH), sh = std::max(paperW, paperH);
    if (!portrait) std::swap(sw, sh);
    TPrinterSheet sheet = PaperSheet(sw, sh, dpi);
    TProgressLine line("print");
    {
        // The printer exists only inside this block, so it is destroyed before the summary line is
        // printed.
        TPdfPrinterTarget printer(out, sheet, quality);
        PrintPagesOnSheets(doc, printer, sheet, pages, ox, oy,
                           [&](int done, int total) { line(total ? double(done) / total : 1.0); });
    }
    std::printf("%s: %zu page%s on %s x %s mm sheets at %s dpi, offset %s,%s mm\n", out.c_str(), pages.size(),
                pages.size() == 1 ? "" : "s", FloatToStr(sw, 7).c_str(), FloatToStr(sh, 7).c_str(),
                FloatToStr(dpi, 7).c_str(), FloatToStr(ox, 7).c_str(), FloatToStr(oy, 7).c_str());
    return kExitOk;
}

// This namespace-scope object carries the command's name, usage line, help text and handler.
const CliCommand exportCommand(
    "export",
    "export PROJECT [--page N | --all] [--dpi 300|600] [--transparent] [--quality Q] [--width W] "
    "[--shape N] -o OUT.jpg|png|pdf|ols",
    "export a page (default page 1), or every page with --all, at 300 or 600 dpi as JPEG, PNG, transparent PNG "
    "or PDF (--all: one PDF of every page, or numbered images OUT-01.jpg ...); --width W: the web export, a JPEG "
    "W pixels wide from the 300-dpi page, height by the page's aspect, --quality Q (0..100, default 95) as for "
    "PDF and JPEG; --shape N: shape N of the page as an objects file with its .jpg preview",
    RunExport);

const CliCommand printCommand(
    "print",
    "print PROJECT --pdf OUT.pdf [--offset X,Y] [--range A-B] [--paper WxH] [--dpi D] [--quality Q]",
    "print pages (all, or pages A to B) one per sheet the way the print preview does, onto a PDF printer: each "
    "page fitted into the sheet (default 210x297 mm, turned to the first page's orientation, D default 300 dpi) "
    "and moved by the offsets in mm (-20 to 20)",
    RunPrint);

} // namespace
} // namespace orlenza::cli
