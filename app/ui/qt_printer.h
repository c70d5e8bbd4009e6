#pragma once
// The engine's printer interface over a QPrinter (a CUPS queue, or Qt's PDF
// output): bands are drawn with a QPainter at their place on the sheet, in
// the printer's pixels from the printable area's corner. Also the sheet a
// QPrinter describes, and the printer's settings as the record kept in a
// printer's settings file.
#include "core/printer_settings_file.h"
#include "core/render.h"
#include "project/print_layout.h"

#include <QPainter>

#include <functional>

class QPrinter;

namespace orlenza {

class TQtPrinterTarget : public IPrinterTarget {
public:
    explicit TQtPrinterTarget(QPrinter& printer);
    ~TQtPrinterTarget() override;
    void DrawBand(TBitmap32& band, const TRect& target) override;
    bool Printing() const override { return FPainter.isActive(); }
    bool Aborted() const override { return FAborted; }
    // Raises EdtpError when the printer (or the PDF file) cannot be opened.
    void BeginDoc() override;
    void NewPage() override;
    void EndDoc() override;
    TPoint PhysicalSize() const override;
    TPoint PhysicalOffset() const override;
    // Stops the job: nothing more is sent, the printer drops what it has.
    void Abort();
    // Called after every band (progress, a chance for the user to stop).
    std::function<void()> OnBand;

private:
    QPrinter& FPrinter;
    QPainter FPainter;
    bool FAborted = false;
};

// The sheet of a printer as it is set now.
TPrinterSheet SheetOf(QPrinter& printer);

// The printer's settings as our record, and back.
TPrinterDeviceMode DeviceModeOf(const QPrinter& printer);
void ApplyDeviceMode(QPrinter& printer, const TPrinterDeviceMode& mode);

} // namespace orlenza
