#pragma once
// Where a printed page goes on the printer's sheet: the print preview's
// picture of the sheet, the box a page is fitted into (shifted by the user's
// offsets), the printer's description in the preview, and the print job of
// the preview (one page per sheet, no rotation). Printers are IPrinterTarget;
// a PDF file can stand in for one (TPdfPrinterTarget).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/types.h"
#include "core/document.h"
#include "core/render.h"

namespace orlenza {

class TPdfWriter;

// A printer's sheet in the printer's own pixels.
struct TPrinterSheet {
    double Dpi = 300;   // vertical resolution R in pixels per inch
    TPoint Physical;    // the whole sheet
    TPoint Printable;   // the area the printer can print on
    TPoint Offset;      // the printable area's top-left corner on the sheet (left and top margins)
    // Right and bottom margins: physical - printable - offset.
    int RightMargin() const { return Physical.X - Printable.X - Offset.X; }
    int BottomMargin() const { return Physical.Y - Printable.Y - Offset.Y; }
};

// The offsets the preview's edits allow (millimetres, in steps of 0.5).
constexpr double kMaxPrintOffset = 20.0;

// Scale of the preview picture: round(R / 150), at least 1.
int PreviewScale(double dpi);
// The preview picture's size: the physical sheet / scale.
TPoint PreviewSize(const TPrinterSheet& sheet);
// The page's box on the preview picture for offsets in millimetres.
TRect PreviewPageBox(const TPrinterSheet& sheet, double offsetXmm, double offsetYmm);
// The box a page is printed into, in printer pixels from the printable
// area's corner: the printable area moved by the offsets.
TRect PrintPageBox(const TPrinterSheet& sheet, double offsetXmm, double offsetYmm);
// The sheet's orientation for a page: portrait when the page is at least as
// high as wide.
bool PrintPortrait(const TdtpPage& page);

// The printer's description in the preview, in the document's ruler unit:
// "300 DPI  8.3x11.7" (inches), "300 DPI  21x29.7" (centimetres),
// "300 DPI  210x297" (millimetres).
std::string PrinterInfoText(const TPrinterSheet& sheet, TRulerUnits units);
// A number with at most `decimals` decimals, no trailing zeros and no
// leading zero before the point (".5"; "" for 0).
std::string FormatFloatHash(double v, int decimals);

// "1-3", "2", "2-", "-4" (1-based, inclusive) into first and last page
// numbers within 1..pageCount; false when the text is no range of those pages.
bool ParsePageRange(const std::string& text, int pageCount, int& first, int& last);

// The print job of the preview: every page of the list on a sheet of its
// own, fitted into PrintPageBox, rendered by the page's Print at the fit's
// own resolution (no rotation, mirror or flip). progress hears (pages done,
// total) before the first page and after every page. The target's Aborted
// stops the job quietly; what progress throws (EExportCancelled) passes on
// without EndDoc, and the target's owner aborts its job.
void PrintPagesOnSheets(TdtpDocument& doc, IPrinterTarget& printer, const TPrinterSheet& sheet,
                        const std::vector<int>& pages, double offsetXmm, double offsetYmm,
                        const std::function<void(int done, int total)>& progress = {});

// A printer that writes a PDF file: every sheet a PDF page of the sheet's
// size, every band a JPEG image at its place. Pixels are the sheet's at its
// resolution; the whole sheet is printable.
class TPdfPrinterTarget : public IPrinterTarget {
public:
    TPdfPrinterTarget(const std::string& fileName, const TPrinterSheet& sheet, int quality = 95);
    ~TPdfPrinterTarget() override;
    void DrawBand(TBitmap32& band, const TRect& target) override;
    bool Printing() const override { return FPrinting; }
    bool Aborted() const override { return FAborted; }
    void BeginDoc() override;
    void NewPage() override;
    void EndDoc() override;
    void Abort() { FAborted = true; }
    TPoint PhysicalSize() const override { return FSheet.Physical; }
    TPoint PhysicalOffset() const override { return FSheet.Offset; }
    std::string Technology() const override { return "PDF"; }
    const TPrinterSheet& Sheet() const { return FSheet; }

private:
    std::unique_ptr<TPdfWriter> FPdf;
    TPrinterSheet FSheet;
    int FQuality;
    bool FPrinting = false, FAborted = false, FPageOpen = false;
};

// A sheet for a paper of width x height millimetres at dpi, all printable.
TPrinterSheet PaperSheet(double widthMm, double heightMm, double dpi);

} // namespace orlenza
