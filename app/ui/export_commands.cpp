/*
 * Wires the export commands into the main window: it creates their actions, puts them in a submenu
 * of File and in a Tools menu, enables them from the document's state, and runs each export. An
 * export checks its precondition, asks ConfirmOutput when that is set, turns undo off through
 * TUndoOff, asks for a file through AskSaveFile and picks the output format from the file's
 * suffix. The rendering runs inside RunWithProgress, which shows progress, lets the user cancel
 * and turns an exception into one message. MessageHook and SaveDialogHook replace the message box
 * and the file dialog when set.
 */
#include "ui/export_commands.h"

#include "base/error.h"
#include "core/document.h"
#include "core/language.h"
#include "project/export_pages.h"
#include "project/objects_file.h"
#include "project/page_export.h"
#include "ui/document_view.h"
#include "ui/frm_demo.h"
#include "ui/frm_export_web.h"
#include "ui/frm_main.h"
#include "ui/progress_window.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressDialog>
#include <QRegularExpression>

#include <algorithm>

#include <cmath>

namespace orlenza {

namespace {

// QFile::encodeName gives the path in the local file-system encoding for the std::string based
// export functions.
std::string ToPath(const QString& p) { return QFile::encodeName(p).toStdString(); }

// "JPEG image (*.jpg *.jpeg)".
QString Filter(const QString& name, const char* patterns) { return name + " (" + patterns + ")"; }

// Undo stays off while an export reads the document.
class TUndoOff {
public:
    // Undo is disabled on construction and enabled again when the scope ends, also when an
    // exception leaves it. ExportImage and ExportAllPages create this before the file dialog,
    // while SaveObject creates it only after a file is chosen.
    explicit TUndoOff(TdtpDocument& d) : FD(d) { FD.DisableUndo(); }
    ~TUndoOff() { FD.EnableUndo(); }

private:
    TdtpDocument& FD;
};

} // namespace

TExportCommands::TExportCommands(TfrmMain& main) : QObject(&main), FMain(main) {
    setObjectName("ExportCommands");
    // The web export starts in the documents folder.
    WebFolder = main.Folders().DocumentsDir;
    // Each action is owned by the main window and added to it, so its shortcut works without a
    // visible menu, and main.Action finds it later by its object name.
    auto make = [&](const char* name, const std::function<void()>& fn) {
        auto* a = new QAction(&main);
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, fn);
        main.addAction(a);
        return a;
    };
    make("acExport300", [this] { ExportImage(300, false); });
    make("acExport600", [this] { ExportImage(600, false); });
    make("acSaveToWeb", [this] { ShowWebExport(); });
    make("acExportAll300", [this] { ExportAllPages(300); });
    make("acExportAll600", [this] { ExportAllPages(600); });
    make("acExportPng300", [this] { ExportImage(300, true); });
    make("acExportPng600", [this] { ExportImage(600, true); });
    make("acSaveShapeToFile1", [this] { SaveObject(); });
    QAction* preview = make("acprintpreview", [this] { ShowPrintPreview(); });
    preview->setShortcut(QKeySequence::Print);

    // The export menu, in the File menu after the project commands.
    FExportMenu = new QMenu(&main);
    FExportMenu->setObjectName("ExportMenu");
    for (const char* n : {"acExport300", "acExport600", "acSaveToWeb"}) FExportMenu->addAction(main.Action(n));
    FExportMenu->addSeparator();
    for (const char* n : {"acExportAll300", "acExportAll600"}) FExportMenu->addAction(main.Action(n));
    // The export menu and the print preview are placed only when a menu named "File1" exists; they
    // go before acExit and are followed by a separator.
    if (QMenu* file = main.menuBar()->findChild<QMenu*>("File1")) {
        QAction* before = main.Action("acExit");
        file->insertMenu(before, FExportMenu);
        file->insertAction(before, preview);
        file->insertSeparator(before);
    }
    // The title stays empty until ApplyLanguage sets it.
    FToolsMenu = main.menuBar()->addMenu(QString());
    FToolsMenu->setObjectName("Tools1");
    for (const char* n : {"acExportPng300", "acExportPng600"}) FToolsMenu->addAction(main.Action(n));
    FToolsMenu->addSeparator();
    FToolsMenu->addAction(main.Action("acSaveShapeToFile1"));
    ApplyLanguage();
}

TExportCommands::~TExportCommands() = default;

void TExportCommands::ApplyLanguage() {
    TLanguages& l = FMain.Languages();
    struct {
        const char *action, *text;
    } texts[] = {{"acExport300", "strExport300"},       {"acExport600", "strExport600"},
                 {"acSaveToWeb", "strSaveToWeb"},       {"acExportAll300", "strExportAll300"},
                 {"acExportAll600", "strExportAll600"}, {"acExportPng300", "strExportPng300"},
                 {"acExportPng600", "strExportPng600"}, {"acSaveShapeToFile1", "strSaveObject"},
                 {"acprintpreview", "strPrintPreview"}};
    // Actions that cannot be found are skipped.
    for (auto& t : texts)
        if (QAction* a = FMain.Action(t.action)) a->setText(l.QText(t.text));
    FExportMenu->setTitle(l.QText("strExportMenu"));
    FToolsMenu->setTitle(l.QText("strToolsMenu"));
}

// busy disables every command. Otherwise single-page commands need a current page, the all-pages
// exports need at least one page, and saving an object needs exactly one selected shape.
void TExportCommands::UpdateActions(bool busy) {
    TdtpDocument& doc = FMain.Document();
    bool hasPage = doc.CurrentPage() != nullptr;
    for (const char* n : {"acExport300", "acExport600", "acSaveToWeb", "acExportPng300", "acExportPng600",
                          "acprintpreview"})
        FMain.Action(n)->setEnabled(!busy && hasPage);
    for (const char* n : {"acExportAll300", "acExportAll600"}) FMain.Action(n)->setEnabled(!busy && doc.PageCount() > 0);
    FMain.Action("acSaveShapeToFile1")->setEnabled(!busy && doc.SelectionCount() == 1);
}

QString TExportCommands::ProposedName() const {
    // The project's name without its suffix; nothing for a project without a name.
    return QString::fromStdString(ExportBaseName(FMain.Session().FileName()));
}

void TExportCommands::Message(const QString& text) {
    if (MessageHook) {
        MessageHook(text);
        return;
    }
    QMessageBox::warning(&FMain, QStringLiteral("Orlenza"), text);
}

QString TExportCommands::AskSaveFile(const QString& title, const QString& proposed, const QStringList& filters,
                                     const QString& selected, const QString& defaultSuffix) {
    // The hook gets no default suffix, and its answer is returned unchanged.
    if (SaveDialogHook) return SaveDialogHook(title, proposed, filters, selected);
    QString start = proposed;
    // An empty or relative proposal is placed in the documents folder, so "story" becomes that
    // folder's "story".
    if (start.isEmpty() || QFileInfo(start).isRelative())
        start = QDir(FMain.Folders().DocumentsDir).filePath(start);
    QFileDialog dlg(&FMain, title, start);
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setNameFilters(filters);
    dlg.selectNameFilter(selected);
    dlg.setDefaultSuffix(defaultSuffix);
    // The suffix follows the chosen type.
    connect(&dlg, &QFileDialog::filterSelected, &dlg, [&dlg](const QString& f) {
        // Choosing "PNG image (*.png)" finds "*." and takes "png" up to the next space or ")"; for
        // "*.jpg *.jpeg" it takes "jpg".
        int star = f.indexOf("*.");
        if (star >= 0) dlg.setDefaultSuffix(f.mid(star + 2).section(QRegularExpression("[ )]"), 0, 0));
    });
    // Cancelling gives an empty string, which every caller takes as stop.
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return {};
    return dlg.selectedFiles().first();
}

bool TExportCommands::RunWithProgress(const QString& text,
                                      const std::function<void(const std::function<void(double)>&)>& job) {
    // The range 0..1000 turns a fraction of 0.37 into 370. The dialog appears only if the job runs
    // longer than 300 ms, and auto close and reset are off so that it stays until it is closed
    // below.
    QProgressDialog progress(text, FMain.Languages().QText("dlgcancel"), 0, 1000, &FMain);
    progress.setObjectName("ExportProgress");
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(300);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    progress.setValue(0);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    bool ok = false;
    QString failure;
    try {
        job([&](double done) {
            // The fraction is clamped first, so 1.2 shows as 1000. processEvents lets Cancel be
            // pressed, and the next progress call then throws EExportCancelled out of the job.
            progress.setValue(int(std::lround(std::clamp(done, 0.0, 1.0) * 1000)));
            QCoreApplication::processEvents();
            if (progress.wasCanceled()) throw EExportCancelled();
        });
        ok = true;
    } catch (const EExportCancelled&) {
        // Stopped by the user: nothing was written.
    } catch (const std::bad_alloc&) {
        failure = QStringLiteral("out of memory");
    } catch (const std::exception& e) {
        failure = QString::fromStdString(e.what());
    }
    // On every path the cursor is restored and the dialog closed before any message. The result is
    // true only when the job finished, so a cancel returns false without a message.
    QApplication::restoreOverrideCursor();
    progress.close();
    if (!failure.isEmpty())
        Message(QString::fromStdString(FormatLng(FMain.Languages().Text("strExportFailed"), {failure.toStdString()})));
    return ok;
}

void TExportCommands::ExportImage(double dpi, bool transparent) {
    TdtpDocument& doc = FMain.Document();
    TdtpPage* page = doc.CurrentPage();
    if (!page) return;
    // ConfirmOutput gets the current page's index here; the whole-document commands pass -1.
    if (ConfirmOutput && !ConfirmOutput(doc.CurrentPageIndex())) return;
    TLanguages& l = FMain.Languages();
    TUndoOff undo(doc);
    const QString jpeg = Filter(l.QText("strFilterJpeg"), "*.jpg *.jpeg");
    const QString png = Filter(l.QText("strFilterPng"), "*.png");
    const QString pdf = Filter(l.QText("strFilterPdf"), "*.pdf");
    // The dialog title reuses the text of the action that matches dpi and transparency; any dpi
    // above 300 counts as the 600 action.
    QString title = FMain.Action(transparent ? (dpi > 300 ? "acExportPng600" : "acExportPng300")
                                             : (dpi > 300 ? "acExport600" : "acExport300"))
                        ->text();
    // A transparent export preselects the PNG filter and suffix, any other export JPEG.
    QString file = AskSaveFile(title, ProposedName(), {jpeg, png, pdf}, transparent ? png : jpeg,
                               transparent ? "png" : "jpg");
    if (file.isEmpty()) return;
    const std::string path = ToPath(file);
    bool done = RunWithProgress(l.QText("Creating"), [&](const std::function<void(double)>& progress) {
        // The suffix decides the format: a PDF holds only the current page, and transparency
        // applies only to PNG because JPEG is passed as opaque. Any other suffix raises an error,
        // which RunWithProgress reports.
        if (IsPdfName(path)) {
            TPdfExportOptions opt;
            opt.Dpi = dpi;
            // The PDF title is the main window's file name without its suffix.
            opt.Title = QFileInfo(FMain.FileName()).completeBaseName().toStdString();
            ExportPagesToPdf(doc, {doc.CurrentPageIndex()}, path, opt, progress);
        } else if (IsPngName(path) || IsJpegName(path)) {
            bool asJpeg = IsJpegName(path);
            ExportPageImage(*page, path, dpi, asJpeg, transparent && !asJpeg, progress);
        } else {
            RaiseError("Images are exported as JPEG (.jpg), PNG (.png) or PDF (.pdf)");
        }
    });
    // The status line changes only after a finished export.
    if (done) FMain.SetStatusText(QString::fromStdString(FormatLng(l.Text("strExportSaved"), {file.toStdString()})));
}

void TExportCommands::ExportAllPages(double dpi) {
    TdtpDocument& doc = FMain.Document();
    if (doc.PageCount() < 1) return;
    if (ConfirmOutput && !ConfirmOutput(-1)) return;
    TLanguages& l = FMain.Languages();
    TUndoOff undo(doc);
    const QString jpeg = Filter(l.QText("strFilterJpeg"), "*.jpg *.jpeg");
    const QString png = Filter(l.QText("strFilterPng"), "*.png");
    const QString pdf = Filter(l.QText("strFilterPdf"), "*.pdf");
    // The "..." of the menu text is removed for the dialog title.
    QString title = FMain.Action(dpi > 300 ? "acExportAll600" : "acExportAll300")->text().remove("...");
    // PDF is preselected here, as one PDF file can hold every page.
    QString file = AskSaveFile(title, ProposedName(), {pdf, jpeg, png}, pdf, "pdf");
    if (file.isEmpty()) return;
    const std::string path = ToPath(file);
    std::vector<int> pages;
    // Every page index from 0 to PageCount - 1, in order.
    for (int i = 0; i < doc.PageCount(); ++i) pages.push_back(i);
    bool done = RunWithProgress(l.QText("Creating"), [&](const std::function<void(double)>& progress) {
        if (IsPdfName(path)) {
            TPdfExportOptions opt;
            opt.Dpi = dpi;
            opt.Title = QFileInfo(FMain.FileName()).completeBaseName().toStdString();
            ExportPagesToPdf(doc, pages, path, opt, progress);
        } else {
            // Any name other than a PDF goes to ExportPagesToImages, with transparency off.
            ExportPagesToImages(doc, pages, path, dpi, false, progress);
        }
    });
    if (done) FMain.SetStatusText(QString::fromStdString(FormatLng(l.Text("strExportSaved"), {file.toStdString()})));
}

void TExportCommands::SaveObject() {
    TdtpDocument& doc = FMain.Document();
    if (doc.SelectionCount() != 1) return;
    TLanguages& l = FMain.Languages();
    // The dialog starts in the program's "objects" folder when it exists, otherwise in the
    // documents folder.
    QString objects = QDir(FMain.Folders().ProgramDir).filePath("objects");
    if (!QFileInfo(objects).isDir()) objects = FMain.Folders().DocumentsDir;
    QString file = AskSaveFile(l.QText("strSaveObject"), QDir(objects).filePath(QString()),
                               {Filter(l.QText("strFilterObjects"), "*.ols")}, QString(), "ols");
    if (file.isEmpty()) return;
    TUndoOff undo(doc);
    TdtpShape* shape = doc.Selection(0);
    // The selected shape becomes the focused one before it is saved.
    doc.SetFocusedShape(shape);
    TfrmProgress* progress = FMain.ProgressWindow();
    // This save reports fixed steps (5 of 10, then 9 of 10) in the progress window instead of
    // using RunWithProgress, so it cannot be cancelled, and only std::exception is caught.
    progress->ShowProgress(l.QText("Saving"), 5, 10);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString failure;
    try {
        SaveObjectsFile(*shape, ToPath(file));
        progress->ShowProgress(l.QText("Saving"), 9, 10);
    } catch (const std::exception& e) {
        failure = QString::fromStdString(e.what());
    }
    QApplication::restoreOverrideCursor();
    progress->Finish();
    if (!failure.isEmpty())
        Message(QString::fromStdString(FormatLng(l.Text("strExportFailed"), {failure.toStdString()})));
    else
        FMain.SetStatusText(QString::fromStdString(FormatLng(l.Text("strExportSaved"), {file.toStdString()})));
}

void TExportCommands::ShowWebExport() {
    if (!FMain.Document().CurrentPage()) return;
    if (ConfirmOutput && !ConfirmOutput(FMain.Document().CurrentPageIndex())) return;
    TUndoOff undo(FMain.Document());
    // The web export and the print preview run as windows that block until closed, and the
    // document view is repainted afterwards.
    Texport1 window(FMain, *this);
    window.Execute();
    FMain.View()->viewport()->update();
}

void TExportCommands::ShowPrintPreview() {
    if (!FMain.Document().CurrentPage()) return;
    if (ConfirmOutput && !ConfirmOutput(-1)) return;
    TUndoOff undo(FMain.Document());
    TfrmDemo window(FMain, *this);
    window.Execute();
    FMain.View()->viewport()->update();
}

} // namespace orlenza
