/*
 * Turns the current page into a smaller JPEG for the web and shows the result before it is saved.
 * The constructor builds the widgets and three timers. A fade makes the window appear on first
 * show and then renders the page. A page watch polls the document's current page and renders again
 * when it changes. A debounce runs Compress a moment after the last edit. FFull holds the full
 * render and FCompressed the encoded bytes that both the preview and Save use, while done stops
 * the timers and writes the chosen values to the settings.
 */
#include "ui/frm_export_web.h"

#include "core/document.h"
#include "core/language.h"
#include "project/web_export.h"
#include "ui/export_commands.h"
#include "ui/frm_main.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace orlenza {

Texport1::Texport1(TfrmMain& main, TExportCommands& commands)
    : QDialog(&main), FMain(main), FCommands(commands) {
    setObjectName("export1");
    auto* lay = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    FWidthLabel = new QLabel(this);
    FHeightLabel = new QLabel(this);
    FQualityCaption = new QLabel(this);
    FWidth = new QSpinBox(this);
    FWidth->setObjectName("edWidth");
    FHeight = new QSpinBox(this);
    FHeight->setObjectName("edHeight");
    // With keyboard tracking off, a typed number is reported once, when editing ends, so the other
    // edit is not recomputed from a half-typed value.
    for (QSpinBox* s : {FWidth, FHeight}) {
        s->setKeyboardTracking(false);
        s->setMinimum(1);
        s->setMinimumWidth(90);
    }
    FQuality = new QSlider(Qt::Horizontal, this);
    FQuality->setObjectName("trbQuality");
    FQuality->setRange(0, 100);
    FQuality->setSingleStep(10);
    FQuality->setPageStep(10);
    FQuality->setTickInterval(10);
    FQuality->setTickPosition(QSlider::TicksBelow);
    FQuality->setMinimumWidth(180);
    FQualityLabel = new QLabel(this);
    FQualityLabel->setMinimumWidth(40);
    grid->addWidget(FWidthLabel, 0, 0);
    grid->addWidget(FWidth, 0, 1);
    grid->addWidget(FHeightLabel, 0, 2);
    grid->addWidget(FHeight, 0, 3);
    grid->addWidget(FQualityCaption, 0, 4);
    grid->addWidget(FQuality, 0, 5);
    grid->addWidget(FQualityLabel, 0, 6);
    grid->setColumnStretch(7, 1);
    lay->addLayout(grid);
    auto* info = new QHBoxLayout;
    FCurrentSize = new QLabel(this);
    FCurrentSize->setObjectName("lblCurrentSize");
    FFileSize = new QLabel(this);
    FFileSize->setObjectName("lblFileSize");
    info->addWidget(FCurrentSize);
    info->addSpacing(24);
    info->addWidget(FFileSize);
    info->addStretch(1);
    lay->addLayout(info);
    FScroll = new QScrollArea(this);
    FImage = new QLabel;
    FImage->setAlignment(Qt::AlignCenter);
    FScroll->setWidget(FImage);
    FScroll->setWidgetResizable(false);
    FScroll->setAlignment(Qt::AlignCenter);
    FScroll->setBackgroundRole(QPalette::Dark);
    lay->addWidget(FScroll, 1);
    auto* buttons = new QHBoxLayout;
    FPrev = new QToolButton(this);
    FPrev->setDefaultAction(FMain.Action("acPagePrev"));
    FNext = new QToolButton(this);
    FNext->setDefaultAction(FMain.Action("acPageNext"));
    FSave = new QPushButton(this);
    FSave->setObjectName("btnSave");
    FClose = new QPushButton(this);
    FClose->setObjectName("btnClose");
    buttons->addWidget(FPrev);
    buttons->addWidget(FNext);
    buttons->addStretch(1);
    buttons->addWidget(FSave);
    buttons->addWidget(FClose);
    lay->addLayout(buttons);

    connect(FWidth, &QSpinBox::valueChanged, this, &Texport1::WidthChanged);
    connect(FHeight, &QSpinBox::valueChanged, this, &Texport1::HeightChanged);
    connect(FQuality, &QSlider::valueChanged, this, [this](int v) {
        FQualityLabel->setText(QString::number(v) + "%");
        ScheduleCompress();
    });
    connect(FSave, &QPushButton::clicked, this, [this] { Save(); });
    connect(FClose, &QPushButton::clicked, this, &QDialog::reject);

    // Encoding waits for a quiet moment: dragging the slider or holding an
    // arrow key encodes once at the end, not at every step.
    FDebounce = new QTimer(this);
    FDebounce->setSingleShot(true);
    FDebounce->setInterval(150);
    connect(FDebounce, &QTimer::timeout, this, &Texport1::Compress);
    // The page buttons change the document's page: the preview follows.
    FPageWatch = new QTimer(this);
    FPageWatch->setInterval(200);
    connect(FPageWatch, &QTimer::timeout, this, [this] {
        // The page index is compared with the one the last render used, so a tick with no page
        // change does nothing; before the first build FBuilt keeps it idle.
        if (FBuilt && FMain.Document().CurrentPageIndex() != FPageIndex) BuildPreview();
    });
    FFade = new QTimer(this);
    FFade->setInterval(1);
    connect(FFade, &QTimer::timeout, this, [this] {
        // Each tick adds 15 to the alpha, so a fade from 0 reaches 255 after 17 ticks; only then
        // is the page rendered and the page watch started.
        FAlpha = std::min(255, FAlpha + 15);
        setWindowOpacity(FAlpha / 255.0);
        if (FAlpha < 255) return;
        FFade->stop();
        BuildPreview();
        FPageWatch->start();
    });

    // The window takes the main window's place and size.
    setGeometry(FMain.geometry());
    if (FMain.isMaximized()) setWindowState(Qt::WindowMaximized);
    ApplyLanguage();

    // The edits' maxima: the page at 300 dpi; start at half of it.
    TWebExportSize size = WebExportSize(*FMain.Document().CurrentPage());
    // FGuard keeps these setValue calls from reaching WidthChanged and HeightChanged before any
    // full image exists.
    FGuard = true;
    FWidth->setMaximum(std::max(1, size.FullWidth));
    FHeight->setMaximum(std::max(1, size.FullHeight));
    FWidth->setValue(std::max(1, size.FullWidth / 2));
    FHeight->setValue(std::max(1, size.FullHeight / 2));
    FGuard = false;
    // valueChanged fires only when the value differs from the slider's current one, so the label
    // is also set explicitly below; the ScheduleCompress it may trigger does nothing yet because
    // FBuilt is false.
    FQuality->setValue(std::clamp(FMain.Settings().ResizeQuality, 0, 100));
    FQualityLabel->setText(QString::number(FQuality->value()) + "%");
}

Texport1::~Texport1() = default;

void Texport1::ApplyLanguage() {
    TLanguages& l = FMain.Languages();
    setWindowTitle(l.QText("strWebExport"));
    FWidthLabel->setText(l.QText("dlgwidth"));
    FHeightLabel->setText(l.QText("dlgheight"));
    FQualityCaption->setText(l.QText("strQuality"));
    FSave->setText(l.QText("strSave"));
    FClose->setText(l.QText("dlgclose"));
    FCurrentSize->setText(l.QText("strCurrentSize"));
    FFileSize->setText(l.QText("strFileSize"));
}

int Texport1::Execute() { return exec(); }

void Texport1::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // The fade runs once: after the first build, or while a fade is running, showing the window
    // again changes nothing.
    if (FBuilt || FFade->isActive()) return;
    FAlpha = 0;
    setWindowOpacity(0);
    FFade->start();
}

void Texport1::BuildPreview() {
    TdtpDocument& doc = FMain.Document();
    TdtpPage* page = doc.CurrentPage();
    if (!page) return;
    // The index is taken before rendering, so the page watch does not retry a page whose render
    // failed.
    FPageIndex = doc.CurrentPageIndex();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // A failed render leaves FFull empty and is only reported on standard error; FBuilt is still
    // set, so the page watch keeps running and the edits keep their values.
    try {
        FFull = RenderWebExportPage(*page);
    } catch (const std::exception& e) {
        FFull = TBitmap32();
        std::fprintf(stderr, "orlenza: %s\n", e.what());
    }
    QApplication::restoreOverrideCursor();
    FBuilt = true;
    if (FFull.Empty()) return;
    TLanguages& l = FMain.Languages();
    FCurrentSize->setText(l.QText("strCurrentSize") + " " + QString::number(FFull.Width()) + " x " +
                          QString::number(FFull.Height()));
    // Another page may have another size: the edits follow it.
    FGuard = true;
    // Lowering a maximum below an edit's value clamps that value; under FGuard the clamp does not
    // cascade, and the height is then recomputed from the possibly clamped width for the new page.
    FWidth->setMaximum(FFull.Width());
    FHeight->setMaximum(FFull.Height());
    FHeight->setValue(WebHeightForWidth(FWidth->value(), FFull.Width(), FFull.Height()));
    FGuard = false;
    FQualityLabel->setText(QString::number(FQuality->value()) + "%");
    // Called directly rather than through the debounce, so a new page shows its encoded result at
    // once.
    Compress();
}

void Texport1::WidthChanged(int w) {
    if (FGuard || FFull.Empty()) return;
    FGuard = true;
    // Setting the height under FGuard keeps HeightChanged from computing a width back from it and
    // starting the tie in the other direction.
    FHeight->setValue(WebHeightForWidth(w, FFull.Width(), FFull.Height()));
    FGuard = false;
    ScheduleCompress();
}

void Texport1::HeightChanged(int h) {
    if (FGuard || FFull.Empty()) return;
    FGuard = true;
    FWidth->setValue(WebWidthForHeight(h, FFull.Width(), FFull.Height()));
    FGuard = false;
    ScheduleCompress();
}

void Texport1::ScheduleCompress() {
    // Every call restarts the single-shot timer, so edits less than 150 ms apart lead to one
    // Compress 150 ms after the last of them.
    if (FBuilt) FDebounce->start();
}

void Texport1::Compress() {
    // Stopping the timer keeps a pending timeout from encoding the same values again when Compress
    // is called directly, as BuildPreview and Save do.
    FDebounce->stop();
    if (FFull.Empty()) return;
    TLanguages& l = FMain.Languages();
    try {
        FCompressed = EncodeWebJpeg(FFull, FWidth->value(), FHeight->value(), FQuality->value());
    } catch (const std::exception& e) {
        // On failure the bytes are cleared so Save refuses to write, while the labels and picture
        // keep the last good result.
        FCompressed.clear();
        std::fprintf(stderr, "orlenza: %s\n", e.what());
        return;
    }
    QLocale locale;
    FFileSize->setText(l.QText("strFileSize") + " " +
                       QString::fromStdString(FormatFileSize(FCompressed.size(), locale.decimalPoint().toStdString(),
                                                             locale.groupSeparator().toStdString())));
    // What the web will show: the encoded image decoded again, at 100 %.
    QImage shown;
    shown.loadFromData(reinterpret_cast<const uchar*>(FCompressed.data()), int(FCompressed.size()), "JPG");
    // The scroll positions are taken before the picture is swapped and set again after, so the
    // view stays on the same part of the image.
    int h = FScroll->horizontalScrollBar()->value(), v = FScroll->verticalScrollBar()->value();
    FImage->setPixmap(QPixmap::fromImage(shown));
    FImage->resize(shown.size());
    FScroll->horizontalScrollBar()->setValue(h);
    FScroll->verticalScrollBar()->setValue(v);
    FCurrentSize->setText(l.QText("strCurrentSize") + " " + QString::number(shown.width()) + " x " +
                          QString::number(shown.height()));
}

QString Texport1::CurrentSizeText() const { return FCurrentSize->text(); }
QString Texport1::FileSizeText() const { return FFileSize->text(); }

bool Texport1::Save() {
    // A change still waiting in the debounce is encoded first, so the file holds what the edits
    // show now.
    if (FDebounce->isActive()) Compress();
    if (FCompressed.empty()) return false;
    TLanguages& l = FMain.Languages();
    QString filter = l.QText("strFilterWeb") + " (*.jpg)";
    // The proposal is the last web folder plus the document's file name without its last
    // extension, e.g. folder out and report.v2.dtp give out/report.v2.
    QString proposed = QDir(FCommands.WebFolder).filePath(QFileInfo(FMain.FileName()).completeBaseName());
    QString file;
    if (FCommands.SaveDialogHook) {
        file = FCommands.SaveDialogHook(windowTitle(), proposed, {filter}, filter);
    } else {
        QFileDialog dlg(this, windowTitle(), proposed, filter);
        dlg.setAcceptMode(QFileDialog::AcceptSave);
        dlg.setDefaultSuffix("jpg");
        if (dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty()) file = dlg.selectedFiles().first();
    }
    if (file.isEmpty()) return false;
    // Written beside the target and renamed over it.
    QSaveFile out(file);
    // A short write also counts as failure; commit is then never reached, so the target file is
    // left as it was.
    bool ok = out.open(QIODevice::WriteOnly) &&
              out.write(FCompressed.data(), qint64(FCompressed.size())) == qint64(FCompressed.size()) && out.commit();
    if (!ok) {
        QString why = out.errorString().isEmpty() ? file : file + ": " + out.errorString();
        QString text = QString::fromStdString(FormatLng(l.Text("strExportFailed"), {why.toStdString()}));
        if (FCommands.MessageHook) FCommands.MessageHook(text);
        else QMessageBox::warning(this, QStringLiteral("Orlenza"), text);
        return false;
    }
    // Only a successful save moves the remembered web folder.
    FCommands.WebFolder = QFileInfo(file).absolutePath();
    return true;
}

void Texport1::done(int r) {
    // The timers stop first so no fade, poll or encode runs after closing; the values are stored
    // whether the window was accepted or rejected.
    FFade->stop();
    FPageWatch->stop();
    FDebounce->stop();
    FImage->clear();
    TAppSettings& s = FMain.Settings();
    s.ResizeWidth = FWidth->value();
    s.ResizeHeight = FHeight->value();
    s.ResizeQuality = FQuality->value();
    QDialog::done(r);
}

} // namespace orlenza
