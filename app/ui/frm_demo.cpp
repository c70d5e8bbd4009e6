/*
 * The print preview window. The constructor lists the installed printers followed by a PDF file
 * entry, picks the saved printer and fades the window in; when the fade ends, ChoosePrinter builds
 * a new QPrinter, applies the settings file kept for that printer and calls Preview, which renders
 * the current page into an in-memory bitmap that TSheetView shows. Offset edits take effect only
 * through Update, which stores them in the settings and redraws. PrintPages renders the chosen
 * page range through TQtPrinterTarget, handling events between bands and pages so a stop request
 * can abort the job, while FPrinting locks the other controls.
 */
#include "ui/frm_demo.h"

#include "base/error.h"
#include "core/document.h"
#include "core/language.h"
#include "core/page.h"
#include "core/printer_settings_file.h"
#include "project/export_pages.h"
#include "ui/document_view.h"
#include "ui/export_commands.h"
#include "ui/frm_main.h"
#include "ui/qt_printer.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPixmap>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProgressBar>
#include <QPushButton>
#include <QPainter>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace orlenza {

namespace {
// Shown by the info labels when nothing is known; UpdatePrintButton and Print compare the labels
// against it.
const QString kUnknown = QStringLiteral("...");
// Encodes the path for the file system so it can be passed as a std::string.
std::string ToPath(const QString& p) { return QFile::encodeName(p).toStdString(); }

// The preview picture of the sheet, fitted into the window with a shadow
// under the paper.
class TSheetView : public QWidget {
public:
    explicit TSheetView(QWidget* parent) : QWidget(parent) { setMinimumSize(200, 200); }
    void SetImage(const QImage& image) {
        FImage = image;
        update();
    }
    void Clear() {
        FImage = QImage();
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), palette().window());
        if (FImage.isNull()) return;
        const int margin = 12;
        // Fits the sheet inside 12-pixel margins keeping its aspect ratio, then draws a
        // translucent shadow offset by 4 pixels, the image and a grey border.
        QSize fitted = FImage.size().scaled(width() - 2 * margin, height() - 2 * margin, Qt::KeepAspectRatio);
        if (fitted.isEmpty()) return;
        QRect r(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
        p.fillRect(r.translated(4, 4), QColor(0, 0, 0, 70));
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(r, FImage);
        p.setPen(QColor(120, 120, 120));
        p.drawRect(r.adjusted(0, 0, -1, -1));
    }

private:
    QImage FImage;
};
} // namespace

QString TfrmDemo::PdfPrinterName() { return QStringLiteral("PDF file"); }

TfrmDemo::TfrmDemo(TfrmMain& main, TExportCommands& commands) : QDialog(&main), FMain(main), FCommands(commands) {
    setObjectName("frmDemo");
    auto* lay = new QVBoxLayout(this);

    auto* top = new QHBoxLayout;
    FPrinterButton = new QToolButton(this);
    FPrinterButton->setObjectName("btnPrinter");
    FPrinterButton->setPopupMode(QToolButton::InstantPopup);
    FPrinterMenu = new QMenu(this);
    FPrinterButton->setMenu(FPrinterMenu);
    FPrinterName = new QLabel(kUnknown, this);
    FPrinterName->setObjectName("lblPrinterName");
    QFont bold = FPrinterName->font();
    bold.setBold(true);
    FPrinterName->setFont(bold);
    FPrinterInfo = new QLabel(kUnknown, this);
    FPrinterInfo->setObjectName("lblPrinterInfo");
    FSettings = new QPushButton(this);
    FSettings->setObjectName("btnSettings");
    FSave = new QPushButton(this);
    FSave->setObjectName("btnSave");
    FSave->setMenu(FCommands.ExportMenu());
    top->addWidget(FPrinterButton);
    top->addWidget(FPrinterName);
    top->addSpacing(12);
    top->addWidget(FPrinterInfo);
    top->addStretch(1);
    top->addWidget(FSettings);
    top->addWidget(FSave);
    lay->addLayout(top);

    auto* offsets = new QHBoxLayout;
    FOffsetXLabel = new QLabel(this);
    FOffsetYLabel = new QLabel(this);
    FOffsetX = new QDoubleSpinBox(this);
    FOffsetX->setObjectName("edMarginX");
    FOffsetY = new QDoubleSpinBox(this);
    FOffsetY->setObjectName("edMarginY");
    for (QDoubleSpinBox* e : {FOffsetX, FOffsetY}) {
        e->setRange(-kMaxPrintOffset, kMaxPrintOffset);
        e->setSingleStep(0.5);
        e->setDecimals(1);
        e->setKeyboardTracking(false);
    }
    FUpdate = new QPushButton(this);
    FUpdate->setObjectName("btnUpdate");
    FUpdate->setEnabled(false);
    offsets->addWidget(FOffsetXLabel);
    offsets->addWidget(FOffsetX);
    offsets->addSpacing(12);
    offsets->addWidget(FOffsetYLabel);
    offsets->addWidget(FOffsetY);
    offsets->addWidget(FUpdate);
    offsets->addStretch(1);
    lay->addLayout(offsets);

    FImage = new TSheetView(this);
    FImage->setObjectName("imgPreview");
    lay->addWidget(FImage, 1);

    FStatus = new QLabel(this);
    FStatus->setObjectName("lblStatus");
    FStatus->setWordWrap(true);
    FStatus->hide();
    lay->addWidget(FStatus);

    auto* bottom = new QHBoxLayout;
    FProgress = new QProgressBar(this);
    // 0..80 matches the steps Preview sets (10, 20, 40, 60, 80); PrintPages switches to a page
    // count and back.
    FProgress->setRange(0, 80);
    FProgress->setValue(0);
    FProgress->setTextVisible(false);
    FPrint = new QPushButton(this);
    FPrint->setObjectName("btnPrint");
    FPrint->setDefault(true);
    FClose = new QPushButton(this);
    FClose->setObjectName("btnClose");
    bottom->addWidget(FProgress, 1);
    bottom->addWidget(FPrint);
    bottom->addWidget(FClose);
    lay->addLayout(bottom);

    // The printers: the installed ones, then the PDF file.
    FPrinters = QPrinterInfo::availablePrinterNames();
    // A printer already called by the PDF entry's name is removed, so the entry appears once,
    // always last.
    FPrinters.removeAll(PdfPrinterName());
    FPrinters << PdfPrinterName();
    for (int i = 0; i < FPrinters.size(); ++i) {
        QAction* a = FPrinterMenu->addAction(FPrinters[i] == PdfPrinterName() ? FMain.Languages().QText("strPdfPrinter")
                                                                            : FPrinters[i]);
        a->setObjectName("printerpopupmenu" + QString::number(i));
        // Each action keeps its own index into FPrinters.
        connect(a, &QAction::triggered, this, [this, i] { ChoosePrinter(i); });
    }

    TAppSettings& s = FMain.Settings();
    // The saved offsets are clamped into the spin boxes' range before being shown.
    FOffsetX->setValue(std::clamp(s.marginx, -kMaxPrintOffset, kMaxPrintOffset));
    FOffsetY->setValue(std::clamp(s.marginy, -kMaxPrintOffset, kMaxPrintOffset));
    for (QDoubleSpinBox* e : {FOffsetX, FOffsetY})
        connect(e, &QDoubleSpinBox::valueChanged, this, [this] {
            // Only changes made while the window is visible enable Update; the preview waits for
            // that button before using new offsets.
            if (isVisible()) FUpdate->setEnabled(true);
        });
    connect(FUpdate, &QPushButton::clicked, this, &TfrmDemo::UpdateOffsets);
    connect(FSettings, &QPushButton::clicked, this, [this] { PrinterSettings(); });
    connect(FPrint, &QPushButton::clicked, this, [this] {
        if (FPrinting) Stop();
        else Print();
    });
    connect(FClose, &QPushButton::clicked, this, &QDialog::reject);

    FFade = new QTimer(this);
    FFade->setInterval(1);
    connect(FFade, &QTimer::timeout, this, [this] {
        // Opacity rises 15 of 255 per tick, the 17th tick snapping 240 to 255; only then is the
        // printer chosen, so the first preview is drawn once the window is fully shown.
        FAlpha = FAlpha >= 240 ? 255 : FAlpha + 15;
        setWindowOpacity(FAlpha / 255.0);
        if (FAlpha < 255) return;
        FFade->stop();
        ChoosePrinter(FPrinterIndex);
    });

    // The saved printer: by name first (the list's order changes when
    // printers come and go), then by its index when that is in the list,
    // else the system's default printer.
    int index = s.printername.empty() ? -1 : int(FPrinters.indexOf(QString::fromStdString(s.printername)));
    // The stored index is used only when no name was saved.
    if (index < 0 && s.printername.empty() && s.printerdefault >= 0 && s.printerdefault < FPrinters.size())
        index = s.printerdefault;
    if (index < 0) {
        // The default printer may be missing from the list; index 0 is used then.
        index = int(FPrinters.indexOf(QPrinterInfo::defaultPrinterName()));
        if (index < 0) index = 0;
        s.printerdefault = index;
    }
    FPrinterIndex = index;

    setGeometry(FMain.geometry());
    if (FMain.isMaximized()) setWindowState(Qt::WindowMaximized);
    ApplyLanguage();
    // The preview stays hidden until the fade has ended.
    FImage->hide();
    // The PDF entry is always appended, so a list of one means no installed printer.
    if (FPrinters.size() == 1) {
        // Only the PDF file: no printer is installed.
        FStatus->setText(FMain.Languages().QText("print"));
        FStatus->show();
    }
}

TfrmDemo::~TfrmDemo() = default;

void TfrmDemo::ApplyLanguage() {
    TLanguages& l = FMain.Languages();
    setWindowTitle(l.QText("strPrintPreview"));
    FPrinterButton->setText(l.QText("strPrinter"));
    FSettings->setText(l.QText("strPrinterSettings"));
    QString save = FMain.Action("acFileSave") ? FMain.Action("acFileSave")->text().remove('&') : l.QText("strSave");
    FSave->setText(save);
    FOffsetXLabel->setText(l.QText("strOffsetX"));
    FOffsetYLabel->setText(l.QText("strOffsetY"));
    FUpdate->setText(l.QText("strUpdate"));
    FPrint->setText(l.QText(FPrinting ? "strPrintStop" : "strPrint"));
    FClose->setText(l.QText("dlgclose"));
}

int TfrmDemo::Execute() { return exec(); }

void TfrmDemo::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // The fade and the first printer choice happen on the first show only.
    if (FShownOnce) return;
    FShownOnce = true;
    UpdatePrintButton();
    FAlpha = 0;
    setWindowOpacity(0);
    FFade->start();
}

void TfrmDemo::Message(const QString& text) {
    if (MessageHook) {
        MessageHook(text);
        return;
    }
    QMessageBox::warning(this, windowTitle(), text);
}

QString TfrmDemo::SettingsFileFor(const QString& printer) const {
    return QString::fromStdString(PrinterSettingsFileName(ToPath(FMain.Folders().SettingsDir), printer.toStdString()));
}

void TfrmDemo::ChoosePrinter(int index) {
    // Ignored during a job so the printer in use is not replaced.
    if (FPrinting || index < 0 || index >= FPrinters.size()) return;
    FPrinterIndex = index;
    const QString name = FPrinters[index];
    const bool pdf = name == PdfPrinterName();
    FPrinterName->setText(pdf ? FMain.Languages().QText("strPdfPrinter") : name);
    // A fresh printer object: the driver's defaults.
    if (pdf) {
        // The PDF file is rendered at 300 DPI and named after the document's export base name, or
        // Orlenza.pdf in the Documents folder for an unnamed document.
        FPrinter = std::make_unique<QPrinter>(QPrinter::HighResolution);
        FPrinter->setOutputFormat(QPrinter::PdfFormat);
        FPrinter->setResolution(300);
        QString base = QString::fromStdString(ExportBaseName(FMain.Session().FileName()));
        FPrinter->setOutputFileName(base.isEmpty() ? QDir(FMain.Folders().DocumentsDir).filePath("Orlenza.pdf")
                                                   : base + ".pdf");
    } else {
        FPrinter = std::make_unique<QPrinter>(QPrinterInfo::printerInfo(name), QPrinter::HighResolution);
    }
    FPrinter->setFullPage(false);
    FPrinter->setDocName("Orlenza");
    // Becomes true only when the saved settings hold a left margin.
    FHasSettingsMargins = false;
    TAppSettings& s = FMain.Settings();
    s.printerdefault = index;
    s.printername = name.toStdString();
    // The settings kept for this printer, when there are any.
    try {
        TPrinterSettings saved = ReadPrinterSettingsFile(ToPath(SettingsFileFor(name)));
        ApplyDeviceMode(*FPrinter, saved.DeviceMode);
        FHasSettingsMargins = saved.DeviceMode.Value("MarginLeftMm").has_value();
    } catch (const EFileNoExists&) {
        // No saved file simply means the driver's defaults; Preview below sets the info again when
        // the sheet is valid.
        FPrinterInfo->setText(kUnknown);
    } catch (const EPrinterSetup& e) {
        FPrinterInfo->setText(kUnknown);
        Message(QString::fromStdString(FormatLng(FMain.Languages().Text("strPrinterFileInvalid"), {e.FileName()})));
    }
    Preview();
    UpdatePrintButton();
}

void TfrmDemo::PrinterOptions() {
    if (!FPrinter) return;
    TdtpPage* page = FMain.Document().CurrentPage();
    // Orientation follows the current page; without a page the printer's stays.
    if (page) FPrinter->setPageOrientation(PrintPortrait(*page) ? QPageLayout::Portrait : QPageLayout::Landscape);
    // The printable area is what the printer can reach.
    if (!FHasSettingsMargins) FPrinter->setPageMargins(FPrinter->pageLayout().minimumMargins(), QPageLayout::Millimeter);
}

void TfrmDemo::Preview() {
    TdtpDocument& doc = FMain.Document();
    TdtpPage* page = doc.CurrentPage();
    if (!FPrinter || !page) return;
    FProgress->setRange(0, 80);
    FProgress->setValue(10);
    PrinterOptions();
    FSheet = SheetOf(*FPrinter);
    FProgress->setValue(20);
    // No paper size or resolution: the preview is cleared and the info reset to kUnknown, which
    // keeps Print disabled.
    if (FSheet.Physical.X < 1 || FSheet.Physical.Y < 1 || !(FSheet.Dpi > 0)) {
        FPrinterInfo->setText(kUnknown);
        static_cast<TSheetView*>(FImage)->Clear();
        FProgress->setValue(0);
        return;
    }
    // The ruler's units are the view's; millimetres without a view.
    const TdtpViewState* view = FMain.View() ? FMain.View()->ViewState() : nullptr;
    FPrinterInfo->setText(
        QString::fromStdString(orlenza::PrinterInfoText(FSheet, view ? view->RulerUnits() : ruMilli)));
    FProgress->setValue(40);
    TPoint size = PreviewSize(FSheet);
    FPreview.SetSize(size.X, size.Y);
    FPreview.Clear(clWhite32);
    // Uses the offsets currently in the spin boxes.
    FPreviewBox = PreviewPageBox(FSheet, FOffsetX->value(), FOffsetY->value());
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        TBitmapPrinterTarget target(FPreview);
        FProgress->setValue(60);
        page->PrintToFileS(target, FPreviewBox, 0, 0, false, false);
    } catch (const std::exception& e) {
        // A rendering error is only logged; whatever was drawn on the white bitmap is still shown.
        std::fprintf(stderr, "orlenza: %s\n", e.what());
    }
    QApplication::restoreOverrideCursor();
    FProgress->setValue(80);
    // RGB32 ignores the alpha byte; copy() detaches the image from FPreview.
    QImage image(reinterpret_cast<const uchar*>(FPreview.Bits()), FPreview.Width(), FPreview.Height(),
                 FPreview.Width() * 4, QImage::Format_RGB32);
    static_cast<TSheetView*>(FImage)->SetImage(image.copy());
    FImage->show();
    FProgress->setValue(0);
}

void TfrmDemo::UpdateOffsets() {
    FUpdate->setEnabled(false);
    FMain.Settings().marginx = FOffsetX->value();
    FMain.Settings().marginy = FOffsetY->value();
    Preview();
}

void TfrmDemo::UpdatePrintButton() {
    FPrint->setText(FMain.Languages().QText(FPrinting ? "strPrintStop" : "strPrint"));
    // Enabled while a job runs, so the button can stop it, or when name and info are both known.
    FPrint->setEnabled(FPrinting || (FPrinterName->text() != kUnknown && FPrinterInfo->text() != kUnknown));
    // During a job all five are disabled; afterwards all but FUpdate are enabled again, and
    // FUpdate keeps its state until an offset changes.
    for (QWidget* w : std::initializer_list<QWidget*>{FPrinterButton, FSettings, FSave, FUpdate, FClose})
        if (w != FUpdate || FPrinting) w->setEnabled(!FPrinting);
}

QString TfrmDemo::PrinterNameText() const { return FPrinterName->text(); }
QString TfrmDemo::PrinterInfoText() const { return FPrinterInfo->text(); }
bool TfrmDemo::PrintEnabled() const { return FPrint->isEnabled(); }

bool TfrmDemo::PrinterSettings() {
    if (!FPrinter || FPrinting) return false;
    bool accepted;
    if (SettingsDialogHook) {
        accepted = SettingsDialogHook(*FPrinter);
    } else {
        QPageSetupDialog dlg(FPrinter.get(), this);
        accepted = dlg.exec() == QDialog::Accepted;
    }
    // A cancelled dialog leaves the settings file untouched.
    if (!accepted) return false;
    const QString name = FPrinters.value(FPrinterIndex);
    TPrinterSettings s;
    // Records the printer's name, make and model, location and device mode.
    s.DeviceName = Utf8ToUtf16(name.toStdString());
    QPrinterInfo info = QPrinterInfo::printerInfo(name);
    s.DriverName = Utf8ToUtf16(info.makeAndModel().toStdString());
    s.PortName = Utf8ToUtf16(info.location().toStdString());
    s.DeviceMode = DeviceModeOf(*FPrinter);
    // From now on PrinterOptions keeps the dialog's margins instead of the minimum ones.
    FHasSettingsMargins = true;
    try {
        WritePrinterSettingsFile(ToPath(SettingsFileFor(name)), s);
    } catch (const std::exception& e) {
        // A failed write is reported, but the new settings still apply to the preview.
        Message(QString::fromStdString(FormatLng(FMain.Languages().Text("strPrinterFileNotSaved"), {e.what()})));
    }
    Preview();
    UpdatePrintButton();
    return true;
}

void TfrmDemo::Print() {
    if (FPrinting || !FPrinter) return;
    if (FPrinterName->text() == kUnknown && FPrinterInfo->text() == kUnknown) return;
    TdtpDocument& doc = FMain.Document();
    const int n = doc.PageCount();
    if (n < 1) return;
    int first = 1, last = n;
    if (PrintDialogHook) {
        if (!PrintDialogHook(*FPrinter, n, first, last)) return;
    } else {
        QPrintDialog dlg(FPrinter.get(), this);
        dlg.setMinMax(1, n);
        dlg.setFromTo(1, n);
        dlg.setPrintRange(QAbstractPrintDialog::AllPages);
        dlg.setOption(QAbstractPrintDialog::PrintPageRange, true);
        dlg.setOption(QAbstractPrintDialog::PrintSelection, false);
        dlg.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
        if (dlg.exec() != QDialog::Accepted) return;
        // Only a page range changes first and last; otherwise every page is printed.
        if (dlg.printRange() == QAbstractPrintDialog::PageRange) {
            first = std::clamp(dlg.fromPage(), 1, n);
            last = std::clamp(dlg.toPage(), first, n);
        }
    }
    PrintPages(first, last);
}

bool TfrmDemo::PrintPages(int first, int last) {
    TdtpDocument& doc = FMain.Document();
    const int n = doc.PageCount();
    if (!FPrinter || FPrinting || n < 1) return false;
    first = std::clamp(first, 1, n);
    last = std::clamp(last, first, n);
    std::vector<int> pages;
    // Pages are passed zero-based.
    for (int p = first; p <= last; ++p) pages.push_back(p - 1);
    PrinterOptions();
    TPrinterSheet sheet = SheetOf(*FPrinter);
    FPrinter->setDocName("Orlenza");
    FPrinting = true;
    FStopRequested = false;
    UpdatePrintButton();
    FProgress->setRange(0, int(pages.size()));
    FProgress->setValue(0);
    // Undo recording is off for the whole job and turned back on after the target's block has
    // ended.
    doc.DisableUndo();
    bool ok = false;
    QString failure;
    {
        TQtPrinterTarget target(*FPrinter);
        // Handling events here lets clicks reach the window mid-job; once FStopRequested is set,
        // the target is aborted at the next band or page.
        target.OnBand = [&] {
            QCoreApplication::processEvents();
            if (FStopRequested) target.Abort();
        };
        try {
            PrintPagesOnSheets(doc, target, sheet, pages, FOffsetX->value(), FOffsetY->value(),
                               [&](int done, int) {
                                   FProgress->setValue(done);
                                   QCoreApplication::processEvents();
                                   if (FStopRequested) target.Abort();
                               });
            // False when the job was stopped.
            ok = !target.Aborted();
        } catch (const std::bad_alloc&) {
            // On an exception the target is aborted and the reason shown once the controls are
            // restored.
            target.Abort();
            failure = QStringLiteral("out of memory");
        } catch (const std::exception& e) {
            target.Abort();
            failure = QString::fromStdString(e.what());
        }
    }
    doc.EnableUndo();
    FPrinting = false;
    FProgress->setRange(0, 80);
    FProgress->setValue(0);
    UpdatePrintButton();
    // A stop asked for by the user shows no message and only returns false.
    if (!failure.isEmpty())
        Message(QString::fromStdString(FormatLng(FMain.Languages().Text("strPrintFailed"), {failure.toStdString()})));
    return ok;
}

void TfrmDemo::done(int r) {
    // The window stays open; a later close, once the job has ended, closes it.
    if (FPrinting) {
        // Closing while a job runs stops the job first.
        Stop();
        return;
    }
    FFade->stop();
    static_cast<TSheetView*>(FImage)->Clear();
    // Frees the preview bitmap once the window closes.
    FPreview = TBitmap32();
    QDialog::done(r);
}

} // namespace orlenza
