/*
 * Lists the layers of a layered picture in a side strip and merges the ticked ones into the
 * focused photo. Load reads the file on a one-thread pool, reduces the layers to preview size and
 * hands the result back to the interface thread through a queued call, where Loaded fills the
 * list. A generation counter, raised by each Load and by the destructor, drops any result that a
 * newer call has overtaken. Ticking an item updates FShown and merges the reduced layers again for
 * the preview. Apply reads the full file again, merges it by FShown, saves a PNG and replaces the
 * focused crop bitmap's image; Install places the strip and wires it to the placing commands.
 */
#include "ui/psd_strip.h"

#include "base/error.h"
#include "core/app_settings.h"
#include "core/document.h"
#include "core/psd_merge.h"
#include "shapes/bitmap_shape.h"
#include "ui/document_view.h"
#include "ui/frm_main.h"
#include "ui/place_commands.h"

#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QSplitter>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace orlenza {

namespace {

// kPreviewSize is both the side of the preview square and the longest side of the reduced canvas;
// kIconSize is the side of each list icon.
constexpr int kPreviewSize = 150, kIconSize = 40;

// Reads the bitmap's rows as ARGB32 with four bytes per pixel and copies them, so the image no
// longer points into the bitmap's memory; an empty bitmap gives a null image.
QImage ToImage(const TBitmap32& b) {
    if (b.Empty()) return {};
    return QImage(reinterpret_cast<const uchar*>(b.Bits()), b.Width(), b.Height(), b.Width() * 4,
                  QImage::Format_ARGB32)
        .copy();
}

// The picture on a chequerboard, so that transparency shows, fitted into a
// square of side pixels.
QPixmap OnChequers(const QImage& img, int side) {
    QPixmap pm(side, side);
    // The transparent fill keeps the margins around a non-square picture empty, and it is all that
    // a null picture gets.
    pm.fill(Qt::transparent);
    if (img.isNull()) return pm;
    const QImage fitted = img.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // Centres the fitted picture: a 300×150 image fitted into 150 becomes 150×75 and sits at (0,
    // 37).
    const QRect r((side - fitted.width()) / 2, (side - fitted.height()) / 2, fitted.width(), fitted.height());
    QPainter p(&pm);
    // A cell is a twelfth of the side and at least 4 pixels: 12 for the 150 preview, and 4 rather
    // than 3 for a 40 icon.
    const int cell = std::max(4, side / 12);
    // Each cell is clipped to r so the chequers never spill into the margins; the parity of column
    // plus row, counted from r's corner, picks grey or white.
    for (int y = r.top(); y <= r.bottom(); y += cell)
        for (int x = r.left(); x <= r.right(); x += cell)
            p.fillRect(QRect(x, y, cell, cell).intersected(r),
                       ((x - r.left()) / cell + (y - r.top()) / cell) % 2 ? QColor(204, 204, 204) : Qt::white);
    p.drawImage(r, fitted);
    p.setPen(QColor(150, 150, 150));
    // QRect's right and bottom edges are inclusive, so shrinking by one keeps the grey frame
    // inside the picture's area.
    p.drawRect(r.adjusted(0, 0, -1, -1));
    return pm;
}

// The layers reduced so that the canvas fits the preview: merging these on
// every tick costs next to nothing, whatever the size of the file.
std::shared_ptr<TPsdLayers> Reduced(const TPsdLayers& psd) {
    auto small = std::make_shared<TPsdLayers>();
    // The scale never enlarges: a 3000×2000 canvas gives s = 0.05 and a 150×100 canvas, while a
    // 100×80 canvas keeps s = 1.
    const double s = std::min(1.0, double(kPreviewSize) / std::max(psd.Width, psd.Height));
    small->Width = std::max(1, int(psd.Width * s + 0.5));
    small->Height = std::max(1, int(psd.Height * s + 0.5));
    for (const TPsdLayer& L : psd.Layers) {
        TPsdLayer r;
        r.Name = L.Name;
        r.Visible = L.Visible;
        r.Opacity = L.Opacity;
        r.BlendMode = L.BlendMode;
        if (!L.Pixels.Empty()) {
            // Every layer is scaled by the canvas's own s, rounded and kept at 1 pixel or more,
            // with aspect ignored so both axes follow the canvas.
            const int w = std::max(1, int(L.Pixels.Width() * s + 0.5)), h = std::max(1, int(L.Pixels.Height() * s + 0.5));
            const QImage img = ToImage(L.Pixels)
                                   .scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                   .convertToFormat(QImage::Format_ARGB32);
            // Rows are copied one at a time because the QImage's stride need not equal w*4; the
            // conversion above guarantees the ARGB32 layout.
            r.Pixels.SetSize(w, h);
            for (int y = 0; y < h; ++y)
                std::memcpy(r.Pixels.ScanLine(y), img.constScanLine(y), size_t(w) * 4);
            // The left and top are scaled and floored, and the right and bottom follow from the
            // scaled size. A layer without pixels keeps only its name, visibility, opacity and
            // blend mode.
            const int left = int(std::floor(L.Bounds.Left * s)), top = int(std::floor(L.Bounds.Top * s));
            r.Bounds = TRect(left, top, left + w, top + h);
        }
        small->Layers.push_back(std::move(r));
    }
    return small;
}

} // namespace

TPsdLayerStrip::TPsdLayerStrip(DocumentView* view, const TLanguages& languages, QString fallbackDir,
                               std::function<TPlaceOptions()> options, QWidget* parent)
    : QWidget(parent), FView(view), FLang(languages), FFallbackDir(std::move(fallbackDir)),
      FOptions(std::move(options)) {
    setObjectName("PsdLayerStrip");
    // With a single thread the reads run one after another, in the order of the Load calls.
    FPool.setMaxThreadCount(1);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(4, 4, 4, 4);
    auto* top = new QHBoxLayout;
    FTitle = new QLabel(this);
    FTitle->setObjectName("lbPsdTitle");
    FTitle->setWordWrap(true);
    auto* close = new QToolButton(this);
    close->setObjectName("btPsdClose");
    close->setAutoRaise(true);
    close->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    // Closing only hides the strip; the listing and the ticks stay.
    connect(close, &QToolButton::clicked, this, &QWidget::hide);
    top->addWidget(FTitle, 1);
    top->addWidget(close, 0, Qt::AlignTop);
    lay->addLayout(top);
    FPreview = new QLabel(this);
    FPreview->setObjectName("lbPsdPreview");
    FPreview->setFixedSize(kPreviewSize, kPreviewSize);
    FPreview->setAlignment(Qt::AlignCenter);
    // The filter turns a double-click on the preview into Apply.
    FPreview->installEventFilter(this);
    lay->addWidget(FPreview, 0, Qt::AlignHCenter);
    FList = new QListWidget(this);
    FList->setObjectName("lvPsdLayers");
    FList->setIconSize(QSize(kIconSize, kIconSize));
    FList->setUniformItemSizes(true);
    connect(FList, &QListWidget::itemChanged, this, &TPsdLayerStrip::ItemChanged);
    // The row that was double-clicked does not matter: Apply always merges every ticked layer.
    connect(FList, &QListWidget::itemDoubleClicked, this, [this] { Apply(); });
    lay->addWidget(FList, 1);
    FHint = new QLabel(this);
    FHint->setWordWrap(true);
    FHint->setObjectName("lbPsdHint");
    lay->addWidget(FHint);
    setMinimumWidth(kPreviewSize + 12);
    setMaximumWidth(kPreviewSize + 90);
    ApplyLanguage();
}

TPsdLayerStrip::~TPsdLayerStrip() {
    // Raising the generation makes a read that is still running throw its result away, and waiting
    // here keeps that task from outliving the strip.
    ++FGeneration;
    FPool.waitForDone();
}

QString TPsdLayerStrip::Fmt(const char* constant, std::initializer_list<QString> args) const {
    std::vector<std::string> a;
    for (const QString& s : args) a.push_back(s.toStdString());
    // With no arguments, or with more than two, the text comes back unfilled.
    std::string out = FLang.Text(constant);
    // FormatLng takes an initializer list: at most two arguments here.
    if (a.size() == 1) out = FormatLng(out, {a[0]});
    if (a.size() == 2) out = FormatLng(out, {a[0], a[1]});
    return QString::fromStdString(out);
}

void TPsdLayerStrip::ApplyLanguage() {
    // With nothing listed, the title's argument is empty; otherwise it is the file's name without
    // its folder.
    FTitle->setText(Fmt("strPsdLayers", {FFile.isEmpty() ? QString() : QFileInfo(FFile).fileName()}));
    FHint->setText(FLang.QText("strPsdHint"));
}

void TPsdLayerStrip::ShowError(const QString& text) {
    if (ErrorHook) ErrorHook(text);
    else QMessageBox::warning(this, QApplication::applicationDisplayName(), text);
}

void TPsdLayerStrip::Load(const QString& file) {
    const int generation = ++FGeneration;
    // The name is encoded on the interface thread; the task captures copies of everything it
    // needs, along with its generation.
    const std::string name = QFile::encodeName(file).toStdString();
    FPool.start([this, file, name, generation] {
        auto psd = std::make_shared<TPsdLayers>();
        std::shared_ptr<TPsdLayers> small;
        QString error;
        try {
            *psd = ReadPsdLayersFile(name);
            small = Reduced(*psd);
        } catch (const std::bad_alloc&) {
            // After a failure psd stays empty and small stays null, and only the error text
            // travels on.
            error = QStringLiteral("Out of memory");
        } catch (const std::exception& e) {
            error = QString::fromStdString(e.what());
        }
        // Only the listing's size is kept: the full layers are read again
        // for the merge.
        psd->Layers.clear();
        // The first check skips posting a result that is already stale; the check inside the
        // queued call catches a Load that arrives after posting.
        if (generation != FGeneration) return;
        // A queued call with the strip as context makes Loaded run on the strip's thread.
        QMetaObject::invokeMethod(
            this,
            [this, file, psd, small, error, generation] {
                if (generation == FGeneration) Loaded(file, psd, small, error);
            },
            Qt::QueuedConnection);
    });
}

void TPsdLayerStrip::Loaded(const QString& file, std::shared_ptr<TPsdLayers> psd, std::shared_ptr<TPsdLayers> small,
                            const QString& error) {
    // Every field is cleared first, so a failed read leaves no file behind and Apply then does
    // nothing; FFilling keeps ItemChanged quiet while the list is rebuilt.
    FFilling = true;
    FList->clear();
    FFilling = false;
    FShown.clear();
    FLayers.reset();
    FSmall.reset();
    FFile.clear();
    if (!error.isEmpty()) {
        FPreview->clear();
        ApplyLanguage();
        ShowError(Fmt("strPsdFailed", {file, error}));
        // layersLoaded is emitted on failure too, so anyone waiting always hears back.
        emit layersLoaded();
        return;
    }
    FFile = file;
    FLayers = std::move(psd);
    FSmall = std::move(small);
    // Every layer ticked, the top one first as users read a layer list.
    FShown.assign(FSmall->Layers.size(), true);
    FFilling = true;
    // Rows run from the top layer down: with 3 layers the rows hold indices 2, 1, 0, so each
    // item's UserRole stores the layer index, not the row.
    for (int i = int(FSmall->Layers.size()) - 1; i >= 0; --i) {
        // Each icon merges the reduced canvas with only this layer shown, so it shows the layer at
        // its own place on the canvas.
        std::vector<bool> only(FSmall->Layers.size(), false);
        only[size_t(i)] = true;
        const TPsdLayer& L = FSmall->Layers[size_t(i)];
        auto* item = new QListWidgetItem(OnChequers(ToImage(MergePsdLayers(*FSmall, only)), kIconSize),
                                         QString::fromStdString(L.Name), FList);
        item->setData(Qt::UserRole, i);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
        // A layer hidden in the file is still ticked; only the tooltip points this out.
        if (!L.Visible) item->setToolTip(FLang.QText("strPsdHiddenInFile"));
    }
    FFilling = false;
    ApplyLanguage();
    UpdatePreview();
    emit layersLoaded();
}

void TPsdLayerStrip::ItemChanged(QListWidgetItem* item) {
    if (FFilling || !item) return;
    const int i = item->data(Qt::UserRole).toInt();
    // Data outside FShown's range is ignored.
    if (i < 0 || size_t(i) >= FShown.size()) return;
    FShown[size_t(i)] = item->checkState() == Qt::Checked;
    UpdatePreview();
}

void TPsdLayerStrip::SetLayerShown(int i, bool shown) {
    // Rows are searched by their stored index because they run in reverse order; setCheckState
    // raises itemChanged, which updates FShown and the preview.
    for (int row = 0; row < FList->count(); ++row)
        if (FList->item(row)->data(Qt::UserRole).toInt() == i)
            FList->item(row)->setCheckState(shown ? Qt::Checked : Qt::Unchecked);
}

QImage TPsdLayerStrip::PreviewImage() const {
    return FSmall ? ToImage(MergePsdLayers(*FSmall, FShown)) : QImage();
}

void TPsdLayerStrip::UpdatePreview() {
    FPreview->setPixmap(FSmall ? OnChequers(PreviewImage(), kPreviewSize) : QPixmap());
}

bool TPsdLayerStrip::eventFilter(QObject* watched, QEvent* event) {
    if (watched == FPreview && event->type() == QEvent::MouseButtonDblClick) {
        Apply();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

QString TPsdLayerStrip::Apply() {
    TdtpDocument* doc = FView ? FView->Document() : nullptr;
    // With no listing or no document, the call returns "" without reporting anything.
    if (FFile.isEmpty() || !doc) return {};
    auto* photo = dynamic_cast<TdtpCropBitmap*>(doc->FocusedShape());
    if (!photo) {
        ShowError(FLang.QText("strPsdNoPhoto"));
        return {};
    }
    if (std::find(FShown.begin(), FShown.end(), true) == FShown.end()) {
        ShowError(FLang.QText("strPsdNoLayer"));
        return {};
    }
    QString written;
    try {
        // The wait cursor is restored at the end of the try and in each catch.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const std::string psdName = QFile::encodeName(FFile).toStdString();
        // The full-size layers are read again here, because Load cleared them and kept only the
        // canvas size.
        const TPsdLayers psd = ReadPsdLayersFile(psdName);
        // The file changed since it was listed: its layers are another set.
        if (psd.Layers.size() != FShown.size()) RaiseError(psdName + ": the file has changed; place it again");
        const std::string png =
            SaveMergedLayers(MergePsdLayers(psd, FShown), psdName, QFile::encodeName(FFallbackDir).toStdString());
        written = QFile::decodeName(QByteArray::fromStdString(png));
        ReplaceImage(*photo, png, FOptions ? FOptions() : TPlaceOptions());
        QApplication::restoreOverrideCursor();
    } catch (const std::bad_alloc&) {
        QApplication::restoreOverrideCursor();
        ShowError(QStringLiteral("Out of memory"));
        return {};
    } catch (const std::exception& e) {
        QApplication::restoreOverrideCursor();
        ShowError(QString::fromStdString(e.what()));
        return {};
    }
    FView->viewport()->update();
    emit applied(written);
    return written;
}

TPsdLayerStrip* TPsdLayerStrip::Install(TfrmMain& main) {
    auto* strip = new TPsdLayerStrip(
        main.View(), main.Languages(), main.Folders().DocumentsDir, [&main] {
            TPlaceOptions o;
            o.Quality = main.Settings().ResampleQuality();
            o.ExternalStorage = main.Settings().Storage;
            return o;
        });
    // Beside the document: the main splitter's third part (page list,
    // document, strip); a dock when the window is laid out otherwise.
    if (auto* split = qobject_cast<QSplitter*>(main.centralWidget()); split && split->orientation() == Qt::Horizontal) {
        // The strip becomes the splitter's next pane, and the user may collapse it.
        split->addWidget(strip);
        split->setCollapsible(split->indexOf(strip), true);
    } else {
        // Otherwise it is just a child of the main window.
        strip->setParent(&main);
    }
    strip->hide();
    TPlaceCommands* place = main.PlaceCommands();
    // Each placed PSD shows the strip and starts a Load, which overtakes any read still running.
    connect(place, &TPlaceCommands::psdPlaced, strip, [strip](const QString& file) {
        strip->show();
        strip->Load(file);
    });
    connect(strip, &TPsdLayerStrip::applied, &main, [&main, place](const QString& png) {
        main.statusBar()->showMessage(
            QString::fromStdString(FormatLng(main.Languages().Text("strPsdSaved"), {png.toStdString()})), 8000);
        // Re-emitting placed for the focused shape lets whatever follows placings react as it
        // would after a placing.
        if (TdtpShape* s = main.Document().FocusedShape()) emit place->placed(s);
    });
    return strip;
}

} // namespace orlenza
