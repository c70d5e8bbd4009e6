// The export and print windows on the offscreen platform: the export menu's
// files, the web export window's sizes and file, "Save object", and the
// print preview with Qt's PDF output as its printer (sheet, offsets, pages,
// the per-printer settings file, a damaged settings file).
#include "core/document.h"
#include "core/printer_settings_file.h"
#include "project/engine_setup.h"
#include "project/objects_file.h"
#include "ui/export_commands.h"
#include "ui/frm_demo.h"
#include "ui/frm_export_web.h"
#include "ui/frm_main.h"
#include "ui/document_view.h"
#include "ui/qt_printer.h"

#include "app_fixtures.h"

#include <QAction>
#include <QApplication>
#include <QDoubleSpinBox>
#include <QPrinter>
#include <QProcess>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

using namespace orlenza;
using namespace orlenza::test;

namespace {

constexpr TColor kRed = 0x2020D0; // $00BBGGRR

bool Near(QRgb a, QRgb b, int tol = 12) {
    return std::abs(qRed(a) - qRed(b)) <= tol && std::abs(qGreen(a) - qGreen(b)) <= tol &&
           std::abs(qBlue(a) - qBlue(b)) <= tol;
}

// Runs fn on the modal window once it is shown (the command that opens it
// waits in its own event loop meanwhile).
// Closes a window at the end of a scope, also when a check failed in it.
struct TCloseAtEnd {
    QDialog& W;
    ~TCloseAtEnd() { W.reject(); }
};

template <class W>
void WhenShown(const std::function<void(W&)>& fn) {
    auto tries = std::make_shared<int>(0);
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [fn, tries, poll] {
        W* w = qobject_cast<W*>(QApplication::activeModalWidget());
        if (!w && ++*tries < 200) {
            QTimer::singleShot(25, *poll);
            return;
        }
        if (w) fn(*w);
        *poll = nullptr;
    };
    QTimer::singleShot(0, *poll);
}

QString Run(const QString& program, const QStringList& args) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAll());
}

// Page `page` of a PDF at 254 dpi (10 pixels per mm).
QImage PdfPage(const QString& pdf, int page, const QString& dir) {
    QString prefix = dir + "/ppm";
    Run("pdftoppm", {"-r", "254", "-png", "-f", QString::number(page), "-l", QString::number(page), "-singlefile",
                     pdf, prefix});
    QImage img(prefix + ".png");
    QFile::remove(prefix + ".png");
    return img.convertToFormat(QImage::Format_RGB32);
}

} // namespace

class AppExportTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { RegisterEngineClasses(); }
    void init();
    void cleanup() { FDir.reset(); }

    void exportMenuWritesTheChosenFiles();
    void everyPageAndSaveObject();
    void webExportWindow();
    void printPreviewPrintsWithTheOffset();
    void printerSettingsFileIsKeptAndCheckedPerPrinter();

private:
    std::unique_ptr<TfrmMain> Open(const QString& project);
    QString P(const QString& name) const { return FDir->filePath(name); }

    std::unique_ptr<QTemporaryDir> FDir;
    QStringList FMessages;
    QString FAnswer;          // the save dialog's answer
    QString FProposed;        // what it proposed
    QStringList FFilters;
};

void AppExportTest::init() {
    FDir = std::make_unique<QTemporaryDir>();
    QDir().mkpath(P("prog/lang"));
    QFile::copy(ORLENZA_SOURCE_DATA "/English.lng", P("prog/lang/English.lng"));
    qputenv("ORLENZA_PROGRAM_DIR", P("prog").toUtf8());
    qputenv("ORLENZA_SETTINGS_DIR", P("settings").toUtf8());
    qputenv("ORLENZA_DOCUMENTS_DIR", P("docs").toUtf8());
    QDir().mkpath(P("settings"));
    FMessages.clear();
    FAnswer.clear();
}

std::unique_ptr<TfrmMain> AppExportTest::Open(const QString& project) {
    TStartOptions o;
    o.ProjectFile = project;
    o.ProgramDir = P("prog");
    auto w = std::make_unique<TfrmMain>(o);
    w->ErrorHook = [this](const QString&, const QString& text, const QString&) { FMessages << text; };
    // The small test pictures print soft: the question before each export is answered yes.
    w->View()->AskHandler = [](const std::string&, TMsgDlgType, TMsgDlgButtons) { return mrYes; };
    w->resize(1000, 800);
    w->show();
    if (!QTest::qWaitForWindowExposed(w.get())) return nullptr;
    w->Start();
    QCoreApplication::processEvents();
    TExportCommands* e = w->Export();
    e->SaveDialogHook = [this](const QString&, const QString& proposed, const QStringList& filters,
                               const QString&) {
        FProposed = proposed;
        FFilters = filters;
        return FAnswer;
    };
    e->MessageHook = [this](const QString& text) { FMessages << text; };
    return w;
}

void AppExportTest::exportMenuWritesTheChosenFiles() {
    MakePicture(P("pic.png"));
    MakeProject(P("album.olt"), {{152.4f, 101.6f, kRed, P("pic.png")}});
    auto w = Open(P("album.olt"));
    QVERIFY(w);
    TExportCommands& e = *w->Export();
    QVERIFY(w->Action("acExport300")->isEnabled());

    FAnswer = P("a.jpg");
    w->Action("acExport300")->trigger();
    QCOMPARE(FProposed, P("album")); // the project's name without its suffix
    QCOMPARE(FFilters.size(), 3);
    QCOMPARE(QImage(P("a.jpg")).size(), QSize(1800, 1200));
    FAnswer = P("b.jpg");
    w->Action("acExport600")->trigger();
    QCOMPARE(QImage(P("b.jpg")).size(), QSize(3600, 2400));

    // Transparent PNG: no page colour, the photo opaque.
    FAnswer = P("t.png");
    w->Action("acExportPng300")->trigger();
    QImage t(P("t.png"));
    QVERIFY(t.hasAlphaChannel());
    QCOMPARE(qAlpha(t.pixel(5, 5)), 0);
    QCOMPARE(qAlpha(t.pixel(900, 600)), 255);

    // PDF: the page's size in points.
    FAnswer = P("p.pdf");
    e.ExportImage(300, false);
    QString info = Run("pdfinfo", {P("p.pdf")});
    QVERIFY2(info.contains("Page size:       432 x 288 pts"), qPrintable(info));
    QImage pdf = PdfPage(P("p.pdf"), 1, FDir->path());
    QVERIFY(Near(pdf.pixel(20, 20), ToRgb(kRed), 16));

    // Cancelled dialog: nothing; a folder that does not exist: a message and
    // nothing written.
    FAnswer.clear();
    e.ExportImage(300, false);
    FAnswer = P("none/x.jpg");
    e.ExportImage(300, false);
    QCOMPARE(FMessages.size(), 1);
    QVERIFY2(FMessages.first().startsWith("The export failed: Cannot write"), qPrintable(FMessages.first()));
    QVERIFY(!QFileInfo::exists(P("none")));
    QVERIFY(w->Document().UndoEnabled());
}

void AppExportTest::everyPageAndSaveObject() {
    MakePicture(P("pic.png"));
    MakeProject(P("two.olt"), {{100, 150, kRed, P("pic.png")}, {150, 100, kRed}});
    auto w = Open(P("two.olt"));
    QVERIFY(w);
    FAnswer = P("all.pdf");
    w->Action("acExportAll300")->trigger();
    QString info = Run("pdfinfo", {P("all.pdf")});
    QVERIFY2(info.contains("Pages:           2"), qPrintable(info));
    FAnswer = P("pages.png");
    w->Action("acExportAll300")->trigger();
    QCOMPARE(QImage(P("pages-1.png")).size(), QSize(1181, 1772));
    QCOMPARE(QImage(P("pages-2.png")).size(), QSize(1772, 1181));

    // "Save object" wants exactly one selected shape.
    TdtpDocument& doc = w->Document();
    QVERIFY(!w->Action("acSaveShapeToFile1")->isEnabled());
    doc.AddToSelection(doc.Shapes(0));
    w->UpdateActions();
    QVERIFY(w->Action("acSaveShapeToFile1")->isEnabled());
    FAnswer = P("photo.ols");
    w->Action("acSaveShapeToFile1")->trigger();
    QVERIFY2(FMessages.isEmpty(), qPrintable(FMessages.join(";")));
    QCOMPARE(QImage(P("photo.jpg")).size(), QSize(200, 200));
    auto shape = LoadObjectsFile(Path(P("photo.ols")));
    QCOMPARE(QString(shape->ClassName()), QString("TdtpCropBitmap"));
    QCOMPARE(shape->DocWidth(), 50.0f);
}

void AppExportTest::webExportWindow() {
    MakePicture(P("pic.png"));
    MakeProject(P("a4.olt"), {{210, 297, kRed, P("pic.png")}, {297, 210, kRed}});
    auto w = Open(P("a4.olt"));
    QVERIFY(w);
    bool checked = false;
    WhenShown<Texport1>([&](Texport1& x) {
        TCloseAtEnd close{x};
        QTRY_VERIFY(!x.Compressed().empty());
        // A4 at 300 dpi is 2480 x 3508; the window starts at half of it.
        QCOMPARE(x.FullWidth(), 2480);
        QCOMPARE(x.WidthEdit()->maximum(), 2480);
        QCOMPARE(x.WidthEdit()->value(), 1240);
        QCOMPARE(x.HeightEdit()->value(), 1754);
        QCOMPARE(x.CurrentSizeText(), QString("Current size : 1240 x 1754"));
        // The height follows the width, and the other way round.
        x.WidthEdit()->setValue(800);
        QCOMPARE(x.HeightEdit()->value(), 1132);
        x.HeightEdit()->setValue(566);
        QCOMPARE(x.WidthEdit()->value(), 400);
        x.QualitySlider()->setValue(50);
        QTRY_COMPARE(x.CurrentSizeText(), QString("Current size : 400 x 566"));
        QVERIFY2(x.FileSizeText().startsWith("File size : ") && x.FileSizeText().endsWith(" kB"),
                 qPrintable(x.FileSizeText()));
        FAnswer = P("web.jpg");
        QVERIFY(x.Save());
        // The page buttons: the landscape page's full size.
        w->Action("acPageNext")->trigger();
        QTRY_COMPARE(x.FullWidth(), 3508);
        checked = true;
        x.reject();
    });
    w->Action("acSaveToWeb")->trigger();
    QVERIFY(checked);
    QCOMPARE(QImage(P("web.jpg")).size(), QSize(400, 566));
    QCOMPARE(w->Export()->WebFolder, FDir->path());
    // The last size chosen: the width kept, the height by the landscape page.
    QCOMPARE(w->Settings().ResizeWidth, 400);
    QCOMPARE(w->Settings().ResizeHeight, 283);
    QCOMPARE(w->Settings().ResizeQuality, 50);
}

// The print preview with Qt's PDF output as the printer: the preview shows
// the page where the sheet will have it, and the printed PDF has the page
// moved by the offset (5 mm of blank paper at the left edge).
void AppExportTest::printPreviewPrintsWithTheOffset() {
    MakeProject(P("p.olt"), {{210, 297, kRed}, {297, 210, kRed}, {210, 297, kRed}});
    auto w = Open(P("p.olt"));
    QVERIFY(w);
    bool checked = false;
    WhenShown<TfrmDemo>([&](TfrmDemo& d) {
        TCloseAtEnd close{d};
        d.MessageHook = [this](const QString& t) { FMessages << t; };
        int pdf = int(d.Printers().indexOf(TfrmDemo::PdfPrinterName()));
        QVERIFY(pdf >= 0);
        d.ChoosePrinter(pdf);
        QCOMPARE(d.PrinterNameText(), QString("PDF file"));
        // 300 dpi: preview scale 2; the A4 sheet without margins.
        QCOMPARE(d.Sheet().Dpi, 300.0);
        QCOMPARE(d.PreviewBitmap().Width(), d.Sheet().Physical.X / 2);
        // In centimetres, the document's unit (Qt's PDF sheet is 595 x 842 points).
        QCOMPARE(d.PrinterInfoText(), QString("300 DPI  20.99x29.7"));
        QVERIFY(d.PrintEnabled());
        TRect plain = d.PreviewBox();
        d.OffsetXEdit()->setValue(5);
        d.UpdateOffsets();
        QCOMPARE(d.PreviewBox().Left - plain.Left, 30); // 5 mm at 150 dpi
        QCOMPARE(w->Settings().marginx, 5.0);
        QVERIFY(Near(d.PreviewBitmap().Pixel(20, 400) | 0xFF000000u, qRgb(255, 255, 255), 0));
        QVERIFY(Near(d.PreviewBitmap().Pixel(40, 400) | 0xFF000000u, ToRgb(kRed), 2));

        // Pages 1 to 2 of 3: the dialog asked for that range.
        d.PrintDialogHook = [this](QPrinter& printer, int pageCount, int& first, int& last) {
            if (pageCount != 3) return false;
            printer.setOutputFileName(P("printed.pdf"));
            first = 1;
            last = 2;
            return true;
        };
        d.Print();
        checked = true;
        d.reject();
    });
    w->Action("acprintpreview")->trigger();
    QVERIFY(checked);
    QVERIFY2(FMessages.isEmpty(), qPrintable(FMessages.join(";")));
    QString info = Run("pdfinfo", {P("printed.pdf")});
    QVERIFY2(info.contains("Pages:           2"), qPrintable(info));
    // The sheet is A4 portrait (the current page is portrait).
    QVERIFY2(info.contains("595 x 842 pts"), qPrintable(info));
    QImage sheet1 = PdfPage(P("printed.pdf"), 1, FDir->path());
    QCOMPARE(sheet1.width(), 2100);
    QVERIFY(Near(sheet1.pixel(45, 1000), qRgb(255, 255, 255), 4));
    QVERIFY(Near(sheet1.pixel(55, 1000), ToRgb(kRed), 16));
    QVERIFY(Near(sheet1.pixel(2090, 1000), ToRgb(kRed), 16)); // the page runs off the right edge
    // The landscape page 2 is fitted into the portrait sheet, moved likewise.
    QImage sheet2 = PdfPage(P("printed.pdf"), 2, FDir->path());
    QVERIFY(Near(sheet2.pixel(45, 100), qRgb(255, 255, 255), 4));
    QVERIFY(Near(sheet2.pixel(55, 100), qRgb(255, 255, 255), 4)); // above the centred page
    QVERIFY(Near(sheet2.pixel(55, 1485), ToRgb(kRed), 16));
}

void AppExportTest::printerSettingsFileIsKeptAndCheckedPerPrinter() {
    MakeProject(P("s.olt"), {{210, 297, kRed}});
    auto w = Open(P("s.olt"));
    QVERIFY(w);
    const QString file = P("settings/printerPDF file.dat");
    bool checked = false;
    WhenShown<TfrmDemo>([&](TfrmDemo& d) {
        TCloseAtEnd close{d};
        d.MessageHook = [this](const QString& t) { FMessages << t; };
        int pdf = int(d.Printers().indexOf(TfrmDemo::PdfPrinterName()));
        d.ChoosePrinter(pdf);
        int a4Width = d.Sheet().Physical.X;
        // The settings dialog chose A5: written into the printer's file.
        d.SettingsDialogHook = [](QPrinter& p) {
            p.setPageSize(QPageSize(QPageSize::A5));
            return true;
        };
        QVERIFY(d.PrinterSettings());
        QVERIFY(QFileInfo::exists(file));
        TPrinterSettings saved = ReadPrinterSettingsFile(Path(file));
        QCOMPARE(saved.DeviceMode.Value("PageSize", ""), std::string("A5"));
        // Chosen again, the printer has its settings back.
        d.ChoosePrinter(pdf);
        QVERIFY(d.Sheet().Physical.X < a4Width);
        QVERIFY(FMessages.isEmpty());

        // A damaged file is reported once and the defaults are used.
        QByteArray bytes = ReadBytes(file);
        bytes[6152] = char(0xFF); // a device-mode length beyond the file
        WriteBytes(file, bytes);
        d.ChoosePrinter(pdf);
        QCOMPARE(FMessages.size(), 1);
        QVERIFY2(FMessages.first().contains("printerPDF file.dat"), qPrintable(FMessages.first()));
        QCOMPARE(d.Sheet().Physical.X, a4Width);
        QVERIFY(d.PrintEnabled()); // the preview shows the printer's defaults
        checked = true;
        d.reject();
    });
    w->Action("acprintpreview")->trigger();
    QVERIFY(checked);
    // The printer is remembered by name and by index.
    QCOMPARE(QString::fromStdString(w->Settings().printername), TfrmDemo::PdfPrinterName());
}

QTEST_MAIN(AppExportTest)
#include "app_export_test.moc"
