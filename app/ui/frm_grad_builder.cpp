/*
 * A gradient editor in which two marker bars, one for colors and one for opacity, edit the two
 * TGradBar members of one TGradBuilderModel, and a preview shows the palette the model makes of
 * them over a checkerboard. The bar views change their bar directly and signal the dialog. The
 * dialog's Changed then repaints both bars and the preview. After that, ShowCurrent copies the
 * selected marker of the active bar, FActive, into the color, location and opacity edits, with
 * FUpdating keeping those edits from writing back. Templates are .qvg files listed through a
 * picture of the same name, and EditGradientWithBuilder fills the dialog from an effect and stores
 * the result back when it is accepted.
 */
#include "ui/frm_grad_builder.h"

#include "base/error.h"
#include "core/document.h"
#include "core/language.h"
#include "effects/effect_shape.h"

#include <QColorDialog>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace orlenza {

namespace {

constexpr int kBarHeight = 22;

// The 32-bit color is used as a QRgb as it stands, with alpha in the top byte.
QColor ToQColor(TColor32 c) { return QColor::fromRgba(QRgb(c)); }

class TPreview : public QWidget {
public:
    TPreview(const TGradBuilderModel& m, QWidget* parent) : QWidget(parent), FModel(m) {
        // Its width matches a bar view's, and the picture is drawn half a marker width in, so it
        // lines up with the line drawn across the bars.
        setFixedSize(kGradBarLength + kGradMarkerWidth, 50);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.drawImage(kGradMarkerWidth / 2, 0, GradientPreviewImage(FModel.Palette(), kGradBarLength, height()));
    }

private:
    const TGradBuilderModel& FModel;
};

} // namespace

QImage GradientPreviewImage(const TdtpGradientPalette& palette, int w, int h) {
    QImage img(std::max(1, w), std::max(1, h), QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            // Each column picks a palette entry from 0 to 1023 spread over the width: at width 36,
            // x = 18 gives 18*1023/35 = 526 and x = 35 gives 1023; a one-pixel-wide image uses
            // entry 0.
            const TColor32 c = palette[size_t(img.width() > 1 ? x * 1023 / (img.width() - 1) : 0)];
            const int a = int(c >> 24);
            // The ground is a checkerboard of 8-pixel squares, light grey and white, which
            // transparent parts of the palette show through.
            const int ground = ((x / 8 + y / 8) & 1) ? 0xCC : 0xFF;
            // Alpha blend with rounding: for a = 128 and a channel of 0 on white, (0 + 255*127 +
            // 127) / 255 = 127.
            auto mix = [&](int v) { return (v * a + ground * (255 - a) + 127) / 255; };
            row[x] = qRgb(mix(int(RedComponent(c))), mix(int(GreenComponent(c))), mix(int(BlueComponent(c))));
        }
    }
    return img;
}

// ---------------------------------------------------------------- bar view

TGradBarView::TGradBarView(TGradBar& bar, bool opacity, QWidget* parent)
    : QWidget(parent), FBar(bar), FOpacity(opacity) {
    setFixedSize(sizeHint());
    setMouseTracking(false);
}

QSize TGradBarView::sizeHint() const { return {kGradBarLength + kGradMarkerWidth, kBarHeight}; }

// Subtracts half a marker width, the inset of the bar's line, so the start of that line is bar
// position 0.
int TGradBarView::BarX(const QPoint& p) const { return p.x() - kGradMarkerWidth / 2; }

void TGradBarView::SetCurrent(int i) {
    // An index out of range selects the first marker instead; currentChanged is emitted even when
    // the selection stays the same, so the dialog refreshes its edits.
    if (i < 0 || i >= FBar.Count()) i = 0;
    FCurrent = i;
    update();
    emit currentChanged(i);
}

void TGradBarView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), palette().window());
    const int mid = kBarHeight / 2;
    p.setPen(QPen(palette().mid().color(), 1));
    p.drawLine(kGradMarkerWidth / 2, mid, kGradBarLength + kGradMarkerWidth / 2, mid);
    for (int i = 0; i < FBar.Count(); ++i) {
        const TGradMarker& m = FBar.Marker(i);
        // The half-pixel offsets keep the one-pixel outline sharp with antialiasing on; the fill
        // below is the marker's color made fully opaque.
        const QRectF r(m.Left + 0.5, 4.5, kGradMarkerWidth - 1, kBarHeight - 9);
        p.setPen(QPen(i == FCurrent ? palette().highlight().color() : QColor(60, 60, 60), i == FCurrent ? 2 : 1));
        p.setBrush(ToQColor(m.Color | 0xFF000000u));
        p.drawRect(r);
    }
    (void)FOpacity;
}

void TGradBarView::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    const int x = e->position().toPoint().x();
    int i = FBar.MarkerAt(x);
    if (i < 0) {
        // A click on the bar adds a white marker there (opaque on the opacity bar).
        i = FBar.Add(BarX(e->position().toPoint()), FOpacity ? 0xFF000000u : 0xFFFFFFFFu);
        emit changed();
    }
    SetCurrent(i);
    // End markers can be selected but are never dragged.
    FDragging = !FBar.Marker(i).IsEnd();
}

void TGradBarView::mouseMoveEvent(QMouseEvent* e) {
    if (!FDragging || !(e->buttons() & Qt::LeftButton)) return;
    // Move reports whether the marker moved; only then is the bar repainted and the dialog told,
    // and currentChanged lets the location edit follow the drag.
    if (FBar.Move(FCurrent, BarX(e->position().toPoint()))) {
        update();
        emit currentChanged(FCurrent);
        emit changed();
    }
}

void TGradBarView::mouseReleaseEvent(QMouseEvent*) { FDragging = false; }

void TGradBarView::mouseDoubleClickEvent(QMouseEvent* e) {
    const int i = FBar.MarkerAt(e->position().toPoint().x());
    if (i >= 0) emit colorRequested(i);
}

void TGradBarView::contextMenuEvent(QContextMenuEvent* e) {
    const int i = FBar.MarkerAt(e->pos().x());
    if (i < 0) return;
    SetCurrent(i);
    auto* dlg = qobject_cast<TfrmGradBuilder*>(window());
    (void)dlg;
    QMenu menu(this);
    QAction* color = menu.addAction(tr("Change color"));
    QAction* del = menu.addAction(tr("Delete"));
    // The menu borrows the dialog's translated texts from its buttons, found by object name;
    // without them the tr texts stay.
    if (auto* w = window()) {
        // The texts of the window's language, when it has them.
        if (auto* c = w->findChild<QPushButton*>("btnMarkerColor")) color->setText(c->toolTip());
        if (auto* d = w->findChild<QPushButton*>("btnDeleteMarker")) del->setText(d->text());
    }
    // End markers cannot be deleted, so Delete is greyed out for them.
    del->setEnabled(!FBar.Marker(i).IsEnd());
    QAction* chosen = menu.exec(e->globalPos());
    if (chosen == color) emit colorRequested(i);
    else if (chosen == del) emit deleteRequested(i);
}

// ---------------------------------------------------------------- window

TfrmGradBuilder::TfrmGradBuilder(const TLanguages* languages, QWidget* parent)
    : QDialog(parent), FLanguages(languages) {
    setObjectName("TGradBuilder");
    setWindowTitle(Text("grbCaption"));
    auto* layout = new QVBoxLayout(this);

    auto* top = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    left->addWidget(new QLabel(Text("grbColors"), this));
    FColorBar = new TGradBarView(FModel.Colors, false, this);
    FColorBar->setObjectName("ColorBar");
    left->addWidget(FColorBar);
    FPreview = new TPreview(FModel, this);
    FPreview->setObjectName("Preview");
    left->addWidget(FPreview);
    FOpacityBar = new TGradBarView(FModel.Opacity, true, this);
    FOpacityBar->setObjectName("OpacityBar");
    left->addWidget(FOpacityBar);
    left->addWidget(new QLabel(Text("grbOpacityBar"), this));

    auto* form = new QFormLayout;
    FColorButton = new QPushButton(this);
    FColorButton->setObjectName("btnMarkerColor");
    FColorButton->setToolTip(Text("grbChangeColor"));
    FColorButton->setFixedWidth(60);
    form->addRow(Text("grbColor"), FColorButton);
    FLocation = new QSpinBox(this);
    FLocation->setObjectName("edLocation");
    FLocation->setRange(0, kGradLastLeft / 4);
    FLocation->setSuffix(QStringLiteral(" %"));
    form->addRow(Text("grbLocation"), FLocation);
    FOpacity = new QSpinBox(this);
    FOpacity->setObjectName("edOpacity");
    FOpacity->setRange(0, 100);
    FOpacity->setSuffix(QStringLiteral(" %"));
    form->addRow(Text("grbOpacity"), FOpacity);
    auto* del = new QPushButton(Text("grbDelete"), this);
    del->setObjectName("btnDeleteMarker");
    form->addRow(del);
    left->addLayout(form);
    top->addLayout(left);

    auto* right = new QVBoxLayout;
    right->addWidget(new QLabel(Text("grbTemplates"), this));
    FTemplates = new QListWidget(this);
    FTemplates->setObjectName("lvTemplates");
    FTemplates->setViewMode(QListView::IconMode);
    FTemplates->setIconSize(QSize(36, 36));
    FTemplates->setGridSize(QSize(44, 44));
    FTemplates->setResizeMode(QListView::Adjust);
    FTemplates->setMovement(QListView::Static);
    FTemplates->setMinimumWidth(200);
    right->addWidget(FTemplates, 1);
    auto* save = new QPushButton(Text("grbSaveTemplate"), this);
    save->setObjectName("btnSaveTemplate");
    right->addWidget(save);
    top->addLayout(right, 1);
    layout->addLayout(top);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(Text("strBtnOk"));
    buttons->button(QDialogButtonBox::Cancel)->setText(Text("strBtnCancel"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // The color bar is active first; each bar's currentChanged below makes that bar the active
    // one.
    FActive = FColorBar;
    for (TGradBarView* v : {FColorBar, FOpacityBar}) {
        // Each view is tied once to its own bar, which its lambdas use from then on.
        TGradBar& bar = v == FColorBar ? FModel.Colors : FModel.Opacity;
        connect(v, &TGradBarView::changed, this, &TfrmGradBuilder::Changed);
        connect(v, &TGradBarView::currentChanged, this, [this, v] {
            FActive = v;
            ShowCurrent();
        });
        connect(v, &TGradBarView::colorRequested, this, [this, v, &bar](int i) { PickColor(v, bar, i); });
        // The marker is selected first because DeleteCurrent removes the view's current marker.
        connect(v, &TGradBarView::deleteRequested, this, [this, v, &bar](int i) {
            v->SetCurrent(i);
            DeleteCurrent(v, bar);
        });
    }
    connect(FColorButton, &QPushButton::clicked, this, [this] {
        PickColor(FActive, FActive == FColorBar ? FModel.Colors : FModel.Opacity, FActive->Current());
    });
    connect(del, &QPushButton::clicked, this,
            [this] { DeleteCurrent(FActive, FActive == FColorBar ? FModel.Colors : FModel.Opacity); });
    connect(FLocation, &QSpinBox::valueChanged, this, [this](int v) {
        // FUpdating is set while ShowCurrent fills the edits, so its setValue calls are not taken
        // as user edits; SetLocation's result keeps an unchanged location from repainting.
        if (FUpdating) return;
        TGradBar& bar = FActive == FColorBar ? FModel.Colors : FModel.Opacity;
        if (bar.SetLocation(FActive->Current(), v)) Changed();
    });
    connect(FOpacity, &QSpinBox::valueChanged, this, [this](int v) {
        // The opacity edit writes only to the opacity bar; for the color bar it is disabled and
        // shows 100.
        if (FUpdating || FActive != FOpacityBar) return;
        if (FModel.Opacity.SetColor(FOpacityBar->Current(), OpacityMarkerColor(v))) Changed();
    });
    connect(FTemplates, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        if (item) ApplyTemplate(item->data(Qt::UserRole).toString());
    });
    connect(save, &QPushButton::clicked, this, &TfrmGradBuilder::SaveTemplate);
    ShowCurrent();
}

QString TfrmGradBuilder::Text(const char* constant) const {
    // Without a language table the constant's own name is shown.
    return FLanguages ? FLanguages->QText(constant) : QString::fromLatin1(constant);
}

void TfrmGradBuilder::Changed() {
    FColorBar->update();
    FOpacityBar->update();
    FPreview->update();
    ShowCurrent();
}

void TfrmGradBuilder::ShowCurrent() {
    FUpdating = true;
    TGradBar& bar = FActive == FColorBar ? FModel.Colors : FModel.Opacity;
    // The index is clamped into the bar, so a selection left past the end still shows a marker.
    const int i = std::clamp(FActive->Current(), 0, bar.Count() - 1);
    const TGradMarker& m = bar.Marker(i);
    FColorButton->setStyleSheet(QStringLiteral("background-color: %1;").arg(ToQColor(m.Color | 0xFF000000u).name()));
    FLocation->setValue(bar.Location(i));
    // An end marker's location cannot be edited and the marker cannot be deleted, so both controls
    // are disabled for it.
    FLocation->setEnabled(!m.IsEnd());
    FOpacity->setEnabled(FActive == FOpacityBar);
    FOpacity->setValue(FActive == FOpacityBar ? RoundInt(OpacityMarkerPercent(m.Color)) : 100);
    // The Delete button is found by name because the constructor keeps it only as a local.
    if (auto* del = findChild<QPushButton*>("btnDeleteMarker")) del->setEnabled(!m.IsEnd());
    FUpdating = false;
}

void TfrmGradBuilder::PickColor(TGradBarView* view, TGradBar& bar, int index) {
    if (index < 0 || index >= bar.Count()) return;
    view->SetCurrent(index);
    const QColor current = ToQColor(bar.Marker(index).Color | 0xFF000000u);
    // ChooseColor, when set, replaces the color dialog; no result or an invalid dialog color
    // counts as cancel and leaves the marker unchanged.
    std::optional<QColor> c;
    if (ChooseColor) {
        c = ChooseColor(current);
    } else {
        QColor q = QColorDialog::getColor(current, this);
        if (q.isValid()) c = q;
    }
    if (!c) return;
    TColor32 v = 0xFF000000u | (c->rgb() & 0x00FFFFFFu);
    // An opacity marker stays grey: its lightness is the opacity.
    if (view == FOpacityBar) v = OpacityMarkerColor(100 - c->lightness() / 2.55);
    bar.SetColor(index, v);
    Changed();
}

void TfrmGradBuilder::DeleteCurrent(TGradBarView* view, TGradBar& bar) {
    // If Remove refuses, nothing changes; otherwise the first marker becomes current, since the
    // removed index may now be past the end.
    if (bar.Remove(view->Current())) {
        view->SetCurrent(0);
        Changed();
    }
}

void TfrmGradBuilder::FillFromEffect(const TdtpGradientEffect& e) {
    // Both bars go back to their first marker and the color bar becomes active, so the edits show
    // the new gradient's start.
    FModel.FillFromEffect(e);
    FColorBar->SetCurrent(0);
    FOpacityBar->SetCurrent(0);
    FActive = FColorBar;
    Changed();
}

bool TfrmGradBuilder::ApplyTemplate(const QString& qvgFile) {
    TdtpGradientEffect e;
    // The template is read into a fresh effect, so a file that fails to load leaves the model
    // untouched and is reported in a warning.
    try {
        LoadGradientTemplate(QFile::encodeName(qvgFile).toStdString(), e);
    } catch (const std::exception& x) {
        QMessageBox::warning(this, windowTitle(), QString::fromUtf8(x.what()));
        return false;
    }
    FillFromEffect(e);
    return true;
}

void TfrmGradBuilder::SetTemplateFolders(const QStringList& folders) {
    FTemplateFolders = folders;
    FillTemplates();
}

void TfrmGradBuilder::FillTemplates() {
    FTemplates->clear();
    for (const QString& folder : FTemplateFolders) {
        const QDir dir(folder);
        const QFileInfoList files =
            dir.entryInfoList({"*.png", "*.jpg", "*.jpeg", "*.bmp"}, QDir::Files, QDir::Name | QDir::IgnoreCase);
        for (const QFileInfo& f : files) {
            const QString qvg = f.absolutePath() + '/' + f.completeBaseName() + QStringLiteral(".qvg");
            if (!QFileInfo(qvg).isFile()) continue;
            auto* item = new QListWidgetItem(QIcon(f.absoluteFilePath()), QString(), FTemplates);
            item->setToolTip(f.completeBaseName());
            item->setData(Qt::UserRole, qvg);
        }
    }
}

void TfrmGradBuilder::SaveTemplate() {
    // The save folder is created first so the file dialog can open in it.
    if (!FSaveFolder.isEmpty()) QDir().mkpath(FSaveFolder);
    QString file = QFileDialog::getSaveFileName(this, Text("grbSaveTemplate"), FSaveFolder,
                                                QStringLiteral(".qvg (*.qvg)"));
    if (file.isEmpty()) return;
    // A name without the extension gets .qvg, so the picture's name below is found by dropping the
    // last four characters.
    if (!file.endsWith(QStringLiteral(".qvg"), Qt::CaseInsensitive)) file += QStringLiteral(".qvg");
    TdtpGradientEffect e;
    FModel.StoreToEffect(e);
    try {
        SaveGradientTemplate(QFile::encodeName(file).toStdString(), e);
        // Its picture beside it, so the template shows in the list.
        const QString picture = file.left(file.size() - 4) + QStringLiteral(".png");
        // The picture is 36 x 36, the size of the list's icons.
        GradientPreviewImage(FModel.Palette(), 36, 36).save(picture, "PNG");
    } catch (const std::exception& x) {
        QMessageBox::warning(this, windowTitle(), QString::fromUtf8(x.what()));
        return;
    }
    // The list is filled again so a template saved into one of the listed folders appears.
    FillTemplates();
}

bool EditGradientWithBuilder(TdtpGradientEffect& e, const TLanguages* languages, const QStringList& templateFolders,
                             const QString& saveFolder, QWidget* parent) {
    TfrmGradBuilder dlg(languages, parent);
    dlg.SetTemplateFolders(templateFolders);
    dlg.SetSaveFolder(saveFolder);
    dlg.FillFromEffect(e);
    // A cancelled dialog returns false with the effect untouched.
    if (dlg.exec() != QDialog::Accepted) return false;
    // When the effect belongs to a document, storing runs between the start and End of an undo
    // group on that document.
    TdtpDocument* doc = e.Parent() ? e.Parent()->Document() : nullptr;
    if (doc) {
        TUndoGroup undo(*doc);
        dlg.Model().StoreToEffect(e);
        undo.End();
    } else {
        dlg.Model().StoreToEffect(e);
    }
    return true;
}

} // namespace orlenza
