#pragma once
// The print preview (TfrmDemo): the current page as it will lie on the
// chosen printer's sheet, moved by the user's offsets, and the print job of
// all pages or a range, one page per sheet. The printer menu lists the
// installed printers and a PDF file; each printer's settings (its settings
// dialog) are kept in a settings file of its own and restored when it is
// chosen again. A damaged settings file is reported and the printer's
// defaults are used.
#include "project/print_layout.h"
#include "raster/bitmap32.h"

#include <QDialog>
#include <QStringList>

#include <functional>
#include <memory>

class QDoubleSpinBox;
class QLabel;
class QMenu;
class QPrinter;
class QProgressBar;
class QPushButton;
class QTimer;
class QToolButton;

namespace orlenza {

class TfrmMain;
class TExportCommands;

class TfrmDemo : public QDialog {
    Q_OBJECT
public:
    TfrmDemo(TfrmMain& main, TExportCommands& commands);
    ~TfrmDemo() override;

    int Execute();

    // The name under which the PDF output appears in the printer menu (a
    // name no CUPS queue can have: it holds a blank).
    static QString PdfPrinterName();

    // The printers of the menu: the installed ones, then the PDF file.
    const QStringList& Printers() const { return FPrinters; }
    // Chooses the printer at index of the menu (as the menu does).
    void ChoosePrinter(int index);
    int PrinterIndex() const { return FPrinterIndex; }
    QPrinter* Printer() const { return FPrinter.get(); }
    // The printer settings dialog; true when confirmed (and written).
    bool PrinterSettings();
    // Renders the preview picture of the current page.
    void Preview();
    // "Update": stores the offsets and renders the preview again.
    void UpdateOffsets();
    // Prints pages first..last (1-based) as the print dialog asked; false
    // when nothing was printed (failure, stopped, no printer).
    bool PrintPages(int first, int last);
    // "Print": the print dialog, then PrintPages.
    void Print();
    // Stops a running job.
    void Stop() { FStopRequested = true; }

    QString PrinterNameText() const;
    QString PrinterInfoText() const;
    bool PrintEnabled() const;
    const TBitmap32& PreviewBitmap() const { return FPreview; }
    const TPrinterSheet& Sheet() const { return FSheet; }
    TRect PreviewBox() const { return FPreviewBox; }
    QDoubleSpinBox* OffsetXEdit() const { return FOffsetX; }
    QDoubleSpinBox* OffsetYEdit() const { return FOffsetY; }

    // The print dialog (tests): gets the printer and the page count, answers
    // whether to print and which pages.
    std::function<bool(QPrinter& printer, int pageCount, int& first, int& last)> PrintDialogHook;
    std::function<bool(QPrinter& printer)> SettingsDialogHook;
    std::function<void(const QString&)> MessageHook;

protected:
    void showEvent(QShowEvent* e) override;
    void done(int r) override;

private:
    void ApplyLanguage();
    void Message(const QString& text);
    // Orientation by the current page, the printable area at the printer's
    // smallest margins unless its settings say otherwise.
    void PrinterOptions();
    void UpdatePrintButton();
    QString SettingsFileFor(const QString& printer) const;

    TfrmMain& FMain;
    TExportCommands& FCommands;
    QStringList FPrinters;
    int FPrinterIndex = -1;
    bool FHasSettingsMargins = false;
    std::unique_ptr<QPrinter> FPrinter;
    TBitmap32 FPreview;
    TPrinterSheet FSheet;
    TRect FPreviewBox;
    bool FPrinting = false, FStopRequested = false, FShownOnce = false;
    int FAlpha = 255;

    QLabel *FPrinterName = nullptr, *FPrinterInfo = nullptr, *FStatus = nullptr;
    QWidget* FImage = nullptr; // the sheet, fitted into the window
    QLabel *FOffsetXLabel = nullptr, *FOffsetYLabel = nullptr;
    QToolButton* FPrinterButton = nullptr;
    QMenu* FPrinterMenu = nullptr;
    QPushButton *FSettings = nullptr, *FSave = nullptr, *FUpdate = nullptr, *FPrint = nullptr, *FClose = nullptr;
    QDoubleSpinBox *FOffsetX = nullptr, *FOffsetY = nullptr;
    QProgressBar* FProgress = nullptr;
    QTimer* FFade = nullptr;
};

} // namespace orlenza
