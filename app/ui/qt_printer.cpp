/*
 * Drives a QPrinter as a band-drawing print target and turns its settings into a record of named
 * values and back. TQtPrinterTarget keeps one QPainter on the printer: BeginDoc opens it, NewPage
 * and DrawBand act only while it is active and not aborted, EndDoc closes it, and Abort or the
 * destructor cancels an open job. SheetOf measures the sheet in device pixels. DeviceModeOf writes
 * the page size, orientation, margins, resolution, colour, duplex, copies, collation and paper
 * source, and ApplyDeviceMode reads each value back only when it is recognised and within range.
 */
#include "ui/qt_printer.h"

#include "base/error.h"
#include "base/numbers.h"

#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>

#include <algorithm>
#include <cmath>

namespace orlenza {

TQtPrinterTarget::TQtPrinterTarget(QPrinter& printer) : FPrinter(printer) {}

TQtPrinterTarget::~TQtPrinterTarget() {
    // A job left open (an error on the way) is not sent half done.
    if (FPainter.isActive()) {
        // Aborting before ending the painter throws the job away instead of finishing it.
        FPrinter.abort();
        FPainter.end();
    }
}

void TQtPrinterTarget::BeginDoc() {
    // Clearing the flag lets a target be used again after an abort.
    FAborted = false;
    if (!FPainter.begin(&FPrinter)) RaiseError("The printer cannot be opened");
}

void TQtPrinterTarget::NewPage() {
    // Before BeginDoc or after an abort, NewPage does nothing.
    if (FPainter.isActive() && !FAborted && !FPrinter.newPage()) RaiseError("The printer does not take a new sheet");
}

void TQtPrinterTarget::EndDoc() {
    if (FPainter.isActive()) FPainter.end();
}

void TQtPrinterTarget::Abort() {
    // A second Abort returns at once; on a closed painter it only sets the flag.
    if (FAborted) return;
    FAborted = true;
    if (FPainter.isActive()) {
        FPrinter.abort();
        FPainter.end();
    }
}

TPoint TQtPrinterTarget::PhysicalSize() const { return SheetOf(FPrinter).Physical; }
TPoint TQtPrinterTarget::PhysicalOffset() const { return SheetOf(FPrinter).Offset; }

void TQtPrinterTarget::DrawBand(TBitmap32& band, const TRect& target) {
    // An inactive or aborted painter, an empty band or an empty target skips the band.
    if (!FPainter.isActive() || FAborted || band.Empty() || target.IsEmpty()) return;
    // Paper is white: a pixel the page left translucent is shown over it,
    // and the band goes to the printer without an alpha channel.
    for (int y = 0; y < band.Height(); ++y) {
        TColor32* p = band.ScanLine(y);
        for (int x = 0; x < band.Width(); ++x) {
            unsigned a = AlphaComponent(p[x]);
            // Opaque pixels are left alone; the band is changed in place, so the caller sees the
            // blended pixels afterwards.
            if (a == 255) continue;
            // Blends over white with rounding: with a = 128 and v = 0, (0 + 255·127 + 127) / 255
            // gives 127.
            auto mix = [a](unsigned v) { return uint8_t((v * a + 255 * (255 - a) + 127) / 255); };
            p[x] = Color32(mix(RedComponent(p[x])), mix(GreenComponent(p[x])), mix(BlueComponent(p[x])));
        }
    }
    // The QImage uses the band's memory without copying it, and RGB32 ignores the alpha byte; it
    // is drawn at once, while the band still exists.
    QImage image(reinterpret_cast<const uchar*>(band.Bits()), band.Width(), band.Height(), band.Width() * 4,
                 QImage::Format_RGB32);
    // The band is scaled to fill the target rectangle in device pixels.
    FPainter.drawImage(QRect(target.Left, target.Top, target.Width(), target.Height()), image);
    if (OnBand) OnBand();
}

TPrinterSheet SheetOf(QPrinter& printer) {
    TPrinterSheet s;
    s.Dpi = printer.resolution();
    // The paper is rounded outward to whole pixels, and the page's values are rounded one by one.
    QRect paper = printer.paperRect(QPrinter::DevicePixel).toAlignedRect();
    QRectF page = printer.pageRect(QPrinter::DevicePixel);
    s.Physical = TPoint(paper.width(), paper.height());
    s.Printable = TPoint(RoundInt(page.width()), RoundInt(page.height()));
    // The offset is the printable area's corner relative to the paper's: a page left of 47.6 on
    // paper at 0 gives 48.
    s.Offset = TPoint(RoundInt(page.left() - paper.left()), RoundInt(page.top() - paper.top()));
    return s;
}

TPrinterDeviceMode DeviceModeOf(const QPrinter& printer) {
    TPrinterDeviceMode m;
    QPageLayout layout = printer.pageLayout();
    QPageSize size = layout.pageSize();
    // The key names a standard size; the millimetre width and height let a custom size be rebuilt.
    m.Set("PageSize", size.key().toStdString());
    QSizeF mm = size.size(QPageSize::Millimeter);
    m.Set("PageWidthMm", mm.width());
    m.Set("PageHeightMm", mm.height());
    m.Set("Orientation", layout.orientation() == QPageLayout::Landscape ? "landscape" : "portrait");
    QMarginsF margins = layout.margins(QPageLayout::Millimeter);
    m.Set("MarginLeftMm", margins.left());
    m.Set("MarginTopMm", margins.top());
    m.Set("MarginRightMm", margins.right());
    m.Set("MarginBottomMm", margins.bottom());
    m.Set("Resolution", double(printer.resolution()));
    m.Set("ColorMode", printer.colorMode() == QPrinter::Color ? "color" : "grayscale");
    const char* duplex = "none";
    // DuplexNone and any other value are stored as "none".
    switch (printer.duplex()) {
    case QPrinter::DuplexAuto: duplex = "auto"; break;
    case QPrinter::DuplexLongSide: duplex = "long"; break;
    case QPrinter::DuplexShortSide: duplex = "short"; break;
    default: break;
    }
    m.Set("Duplex", duplex);
    m.Set("Copies", double(printer.copyCount()));
    m.Set("Collate", printer.collateCopies() ? "1" : "0");
    // The paper source is stored as the enum's integer.
    m.Set("PaperSource", double(int(printer.paperSource())));
    return m;
}

void ApplyDeviceMode(QPrinter& printer, const TPrinterDeviceMode& m) {
    // Every value is checked: the record comes from a file.
    QPageSize size;
    const QString key = QString::fromStdString(m.Value("PageSize", ""));
    // Every standard id except Custom is compared by its key, and the first match wins.
    for (int id = 0; id <= int(QPageSize::LastPageSize); ++id)
        if (id != int(QPageSize::Custom) && QPageSize::key(QPageSize::PageSizeId(id)) == key) {
            size = QPageSize(QPageSize::PageSizeId(id));
            break;
        }
    // When no key matches, a width and height between 10 and 5000 mm build an exact custom size;
    // otherwise the page size is left as it was.
    if (!size.isValid() || size.id() == QPageSize::Custom) {
        double w = m.Number("PageWidthMm").value_or(0), h = m.Number("PageHeightMm").value_or(0);
        if (w >= 10 && h >= 10 && w <= 5000 && h <= 5000)
            size = QPageSize(QSizeF(w, h), QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
    }
    if (size.isValid()) printer.setPageSize(size);
    std::string o = m.Value("Orientation", "");
    // An unknown orientation leaves the current one.
    if (o == "landscape") printer.setPageOrientation(QPageLayout::Landscape);
    else if (o == "portrait") printer.setPageOrientation(QPageLayout::Portrait);
    auto margin = [&](const char* key) { return std::clamp(m.Number(key).value_or(0), 0.0, 100.0); };
    // The left margin's entry decides whether margins are set at all; a missing side then counts
    // as 0, and each side is held to 0–100 mm.
    if (m.Value("MarginLeftMm"))
        printer.setPageMargins(QMarginsF(margin("MarginLeftMm"), margin("MarginTopMm"), margin("MarginRightMm"),
                                         margin("MarginBottomMm")),
                               QPageLayout::Millimeter);
    // The resolution is accepted between 72 and 4800 dpi and truncated to an int.
    if (auto r = m.Number("Resolution"); r && *r >= 72 && *r <= 4800) printer.setResolution(int(*r));
    std::string c = m.Value("ColorMode", "");
    if (c == "color") printer.setColorMode(QPrinter::Color);
    else if (c == "grayscale") printer.setColorMode(QPrinter::GrayScale);
    std::string d = m.Value("Duplex", "");
    if (d == "none") printer.setDuplex(QPrinter::DuplexNone);
    else if (d == "auto") printer.setDuplex(QPrinter::DuplexAuto);
    else if (d == "long") printer.setDuplex(QPrinter::DuplexLongSide);
    else if (d == "short") printer.setDuplex(QPrinter::DuplexShortSide);
    // Copies are accepted from 1 to 999.
    if (auto n = m.Number("Copies"); n && *n >= 1 && *n <= 999) printer.setCopyCount(int(*n));
    std::string col = m.Value("Collate", "");
    if (col == "1" || col == "0") printer.setCollateCopies(col == "1");
    // Only a source within the enum's range is applied.
    if (auto s = m.Number("PaperSource"); s && *s >= 0 && *s <= int(QPrinter::LastPaperSource))
        printer.setPaperSource(QPrinter::PaperSource(int(*s)));
}

} // namespace orlenza
