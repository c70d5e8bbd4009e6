/*
 * Converts between millimetres, points and printer pixels for a sheet described by TPrinterSheet,
 * and shrinks the sheet by PreviewScale for the on-screen preview. PrintPagesOnSheets checks every
 * requested page and computes one box with PrintPageBox. It then calls each page's Print against
 * an IPrinterTarget between BeginDoc and EndDoc. TPdfPrinterTarget is such a target: BeginDoc and
 * NewPage open sheet-sized pages of a TPdfWriter, each band becomes a JPEG image, and EndDoc
 * closes and commits the file.
 */
#include "project/print_layout.h"

#include "base/error.h"
#include "base/numbers.h"
#include "core/document.h"
#include "core/page.h"
#include "project/export_pages.h"
#include "project/pdf_writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace orlenza {

int PreviewScale(double dpi) {
    if (!(dpi > 0) || !std::isfinite(dpi)) return 1;
    // 300 dpi gives scale 2 and 600 dpi gives 4. Low, zero or non-finite resolutions give 1.
    return std::max(1, RoundInt(dpi / 150));
}

TPoint PreviewSize(const TPrinterSheet& sheet) {
    int s = PreviewScale(sheet.Dpi);
    // Integer division, kept at one pixel or more per side.
    return TPoint(std::max(1, sheet.Physical.X / s), std::max(1, sheet.Physical.Y / s));
}

TRect PreviewPageBox(const TPrinterSheet& sheet, double offsetXmm, double offsetYmm) {
    const double R = sheet.Dpi, s = PreviewScale(sheet.Dpi);
    // Millimetres to printer pixels: 5 mm at 300 dpi is about 59.06 pixels, which a scale of 2
    // turns into about 29.5 preview pixels.
    const double ox = offsetXmm * R / 25.4, oy = offsetYmm * R / 25.4;
    // The preview shows the whole sheet, so the printable area's offset is added. Rounding happens
    // only after dividing by the scale.
    return TRect(RoundInt((sheet.Offset.X + ox) / s), RoundInt((sheet.Offset.Y + oy) / s),
                 RoundInt((sheet.Printable.X + sheet.Offset.X + ox) / s),
                 RoundInt((sheet.Printable.Y + sheet.Offset.Y + oy) / s));
}

TRect PrintPageBox(const TPrinterSheet& sheet, double offsetXmm, double offsetYmm) {
    const double R = sheet.Dpi;
    // This box counts from the printable area's corner, so the sheet's Offset is not added. 2 mm
    // at 300 dpi rounds to 24 pixels.
    int x = RoundInt(offsetXmm * R / 25.4), y = RoundInt(offsetYmm * R / 25.4);
    return TRect(x, y, sheet.Printable.X + x, sheet.Printable.Y + y);
}

// A square page counts as portrait.
bool PrintPortrait(const TdtpPage& page) { return page.DocHeight() >= page.DocWidth(); }

std::string FormatFloatHash(double v, int decimals) {
    if (!std::isfinite(v)) return {};
    char buf[64];
    // Decimals are clamped to 0..6.
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, std::clamp(decimals, 0, 6));
    std::string s(buf, r.ptr);
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0') s.pop_back();
        if (s.back() == '.') s.pop_back();
    }
    // "#" before the point writes no digit for a zero integer part.
    bool negative = !s.empty() && s[0] == '-';
    size_t digit = negative ? 1 : 0;
    // This turns "0.5" into ".5", "-0.25" into "-.25" and "0" into "".
    if (s.size() > digit && s[digit] == '0') s.erase(digit, 1);
    // A negative value that rounds to zero, such as -0.01 with one decimal, reaches "-0" and then
    // "-", which becomes "".
    if (s == "-") s.clear();
    return s;
}

std::string PrinterInfoText(const TPrinterSheet& sheet, TRulerUnits units) {
    // A missing resolution is taken as 1, so the divisions below never divide by zero.
    const double R = sheet.Dpi > 0 ? sheet.Dpi : 1;
    const double w = sheet.Physical.X, h = sheet.Physical.Y;
    switch (units) {
    case ruInch:
        return FormatFloatHash(R, 1) + " DPI  " + FormatFloatHash(w / R, 1) + "x" + FormatFloatHash(h / R, 1);
    case ruCenti:
        return FormatFloatHash(R, 2) + " DPI  " + FormatFloatHash(w * 25.4 / (R * 10), 2) + "x" +
               FormatFloatHash(h * 25.4 / (R * 10), 1);
    default:
        // Pixels over dpi give inches, and times 25.4 give millimetres. 2480 pixels at 300 dpi is
        // 8.27 inches, shown as "8.3", or 209.97 mm, shown as "210".
        return FormatFloatHash(R, 1) + " DPI  " + FormatFloatHash(w * 25.4 / R, 1) + "x" +
               FormatFloatHash(h * 25.4 / R, 1);
    }
}

bool ParsePageRange(const std::string& text, int pageCount, int& first, int& last) {
    auto number = [](const std::string& s, int& out) {
        // A limit of nine characters keeps every accepted number within int. The whole text must
        // be consumed, so "3a" fails.
        if (s.empty() || s.size() > 9) return false;
        auto r = std::from_chars(s.data(), s.data() + s.size(), out);
        return r.ec == std::errc() && r.ptr == s.data() + s.size();
    };
    if (pageCount < 1 || text.empty()) return false;
    // Only the first dash splits the text. "2-" runs to pageCount, "-4" starts at 1, and "-" alone
    // is rejected.
    size_t dash = text.find('-');
    if (dash == std::string::npos) {
        if (!number(text, first)) return false;
        last = first;
    } else {
        std::string a = text.substr(0, dash), b = text.substr(dash + 1);
        if (a.empty() && b.empty()) return false;
        if (a.empty()) first = 1;
        else if (!number(a, first)) return false;
        if (b.empty()) last = pageCount;
        else if (!number(b, last)) return false;
    }
    // first and last may already have been written when false is returned.
    return first >= 1 && last >= first && last <= pageCount;
}

void PrintPagesOnSheets(TdtpDocument& doc, IPrinterTarget& printer, const TPrinterSheet& sheet,
                        const std::vector<int>& pages, double offsetXmm, double offsetYmm,
                        const std::function<void(int done, int total)>& progress) {
    const int n = int(pages.size());
    // Every index is checked before BeginDoc, so a bad page raises before anything is printed.
    for (int i : pages)
        if (!doc.Pages(i)) RaiseError("No page " + std::to_string(i + 1));
    const TRect box = PrintPageBox(sheet, offsetXmm, offsetYmm);
    if (box.IsEmpty()) RaiseError("The printer has no printable area");
    if (progress) progress(0, n);
    printer.BeginDoc();
    for (int k = 0; k < n && !printer.Aborted(); ++k) {
        // NewPage comes between pages only, never before the first.
        if (k > 0) printer.NewPage();
        TdtpPage* page = doc.Pages(pages[size_t(k)]);
        page->LoadPageAsNeeded();
        page->Print(printer, box, 0, 0, false, false);
        if (progress && !printer.Aborted()) progress(k + 1, n);
    }
    if (!printer.Aborted()) printer.EndDoc();
}

// ---------------------------------------------------------------- PDF printer

TPrinterSheet PaperSheet(double widthMm, double heightMm, double dpi) {
    TPrinterSheet s;
    s.Dpi = dpi;
    // 210 mm at 300 dpi is 2480.3 pixels, rounded to 2480.
    s.Physical = TPoint(RoundInt(widthMm / 25.4 * dpi), RoundInt(heightMm / 25.4 * dpi));
    s.Printable = s.Physical;
    s.Offset = TPoint(0, 0);
    return s;
}

TPdfPrinterTarget::TPdfPrinterTarget(const std::string& fileName, const TPrinterSheet& sheet, int quality)
    : FPdf(std::make_unique<TPdfWriter>(fileName)), FSheet(sheet), FQuality(quality) {
    // The sheet needs a positive resolution and at least one pixel per side, since page sizes are
    // derived by dividing by Dpi.
    if (!(sheet.Dpi > 0) || sheet.Physical.X < 1 || sheet.Physical.Y < 1) RaiseError("The printer has no sheet");
}

TPdfPrinterTarget::~TPdfPrinterTarget() = default;

void TPdfPrinterTarget::BeginDoc() {
    FPrinting = true;
    // Printer pixels to points: 2480 pixels at 300 dpi become 595.2 points.
    const double k = 72.0 / FSheet.Dpi;
    FPdf->BeginPage(FSheet.Physical.X * k, FSheet.Physical.Y * k);
    FPageOpen = true;
}

void TPdfPrinterTarget::NewPage() {
    // Outside a job, between BeginDoc and EndDoc, NewPage does nothing.
    if (!FPrinting) return;
    if (FPageOpen) FPdf->EndPage();
    const double k = 72.0 / FSheet.Dpi;
    FPdf->BeginPage(FSheet.Physical.X * k, FSheet.Physical.Y * k);
    FPageOpen = true;
}

void TPdfPrinterTarget::EndDoc() {
    if (!FPrinting) return;
    if (FPageOpen) FPdf->EndPage();
    FPageOpen = false;
    FPrinting = false;
    // Close writes the trailer and renames the file over its target.
    FPdf->Close();
}

void TPdfPrinterTarget::DrawBand(TBitmap32& band, const TRect& target) {
    if (!FPageOpen || band.Empty() || target.IsEmpty()) return;
    // Printer pixels count from the printable area's corner.
    const double k = 72.0 / FSheet.Dpi;
    // The PDF page is the whole sheet, so the offset moves the band onto it. At 300 dpi with no
    // offset, a band at x = 100 lands 24 points from the left edge.
    TPdfRect place{(target.Left + FSheet.Offset.X) * k, (target.Top + FSheet.Offset.Y) * k, target.Width() * k,
                   target.Height() * k};
    TJpegStreamOptions opt;
    opt.Quality = FQuality;
    // Each band becomes an image of its own on the current page.
    FPdf->DrawImage(band, place, opt);
}

} // namespace orlenza
