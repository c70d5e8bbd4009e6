/*
 * TCropView keeps the photo, a copy scaled to the current zoom and a preview bitmap in which
 * PaintCropPreview draws the band's effect; paintEvent centres that preview and draws the band
 * with eight grips. A press records the grip under the mouse and the band at that moment. Each
 * move rebuilds the band from that snapshot plus the whole mouse offset in image pixels, so
 * rounding never builds up, and ConstrainCropBand has the final say. TfrmCropBitmap wraps the view
 * with its buttons and turns the band into a crop box through CropBoxOf.
 */
#include "ui/frm_crop_bitmap.h"

#include "base/numbers.h"
#include "editing/crop_band.h"
#include "raster/resample.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace orlenza {

TCropView::TCropView(QWidget* parent) : QWidget(parent) {
    setMouseTracking(true);
    setMinimumSize(200, 150);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0x80, 0x80, 0x80));
    setPalette(pal);
}

// The zoom starts at 0.7 of the fit scale; e.g. a 720×540 view and a 1440×1080 photo give a fit of
// 0.5 and a scale of 0.35. While the widget has no size yet, FFitted stays false and resizeEvent
// does the fit on the first real size.
void TCropView::AssignBitmap(const TBitmap32& bitmap, const TRect& crop) {
    FImage.Assign(bitmap);
    FBand = {float(crop.Left), float(crop.Top), float(crop.Right), float(crop.Bottom)};
    FFitted = false;
    if (width() > 0 && height() > 0 && !FImage.Empty()) {
        FFitScale = std::min(double(width()) / FImage.Width(), double(height()) / FImage.Height());
        FScale = 0.7 * FFitScale;
        FFitted = true;
    }
    Rebuild();
}

void TCropView::SetEffects(TdtpMaskEffect* mask, TdtpFrameEffect* frame) {
    FMask = mask;
    FFrame = frame;
    Rebuild();
}

void TCropView::SetBand(const TFloatRect& r) {
    FBand = r;
    Rebuild();
    emit bandChanged();
}

void TCropView::SetScale(double s) {
    // Zero, negative, NaN and infinite scales are ignored; the rest are clamped to 0.01..8.
    if (!(s > 0) || !std::isfinite(s)) return;
    FScale = std::clamp(s, 0.01, 8.0);
    // Emptying FScaled makes Rebuild resample even when the rounded size is unchanged.
    FScaled.SetSize(0, 0);
    Rebuild();
}

void TCropView::resizeEvent(QResizeEvent*) {
    // Fits once per assigned bitmap; later resizes keep the zoom the user chose.
    if (!FFitted && !FImage.Empty() && width() > 0 && height() > 0) {
        FFitScale = std::min(double(width()) / FImage.Width(), double(height()) / FImage.Height());
        FScale = 0.7 * FFitScale;
        FFitted = true;
        FScaled.SetSize(0, 0);
        Rebuild();
    }
}

QPointF TCropView::Origin() const {
    // Centres the scaled image; the offsets go negative when the zoomed image is larger than the
    // view.
    return {(width() - FImage.Width() * FScale) / 2, (height() - FImage.Height() * FScale) / 2};
}

QPointF TCropView::ToView(TFloatPoint p) const {
    QPointF o = Origin();
    return {o.x() + p.X * FScale, o.y() + p.Y * FScale};
}

TFloatPoint TCropView::ToImage(QPointF p) const {
    QPointF o = Origin();
    return {float((p.x() - o.x()) / FScale), float((p.y() - o.y()) / FScale)};
}

void TCropView::Rebuild() {
    if (FImage.Empty()) {
        FPreview.SetSize(0, 0);
        update();
        return;
    }
    // Rounded and kept at 1 pixel or more per side, so the resample target is never empty.
    int w = std::max(1, RoundInt(FImage.Width() * FScale)), h = std::max(1, RoundInt(FImage.Height() * FScale));
    if (FScaled.Width() != w || FScaled.Height() != h) {
        // The photo is scaled once per zoom; band moves only redo the preview.
        FScaled.SetSize(w, h);
        ResampleBitmap(FImage, FScaled, sfLinear);
    }
    // The preview starts from the clean scaled copy each time, so the effect drawn for the
    // previous band position does not remain.
    FPreview.Assign(FScaled);
    PaintCropPreview(FPreview, FBand, FScale, FMask, FFrame);
    update();
}

void TCropView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (FPreview.Empty()) return;
    // The QImage wraps FPreview's pixels without a copy and is used only within this paint call.
    QImage img(reinterpret_cast<const uchar*>(FPreview.Bits()), FPreview.Width(), FPreview.Height(),
               FPreview.Width() * 4, QImage::Format_ARGB32);
    p.drawImage(Origin(), img);
    QPointF a = ToView({FBand.Left, FBand.Top}), b = ToView({FBand.Right, FBand.Bottom});
    QRectF band(a, b);
    p.setBrush(Qt::NoBrush);
    // A solid white line under a black dashed one keeps the band visible over light and dark
    // pixels alike.
    p.setPen(QPen(Qt::white, 1));
    p.drawRect(band);
    p.setPen(QPen(Qt::black, 1, Qt::DashLine));
    p.drawRect(band);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::white);
    // The grips run counter-clockwise from the top-left corner; GripAt returns index + 2, so this
    // order fixes the codes mouseMoveEvent and UpdateCursor use.
    const QPointF grips[8] = {band.topLeft(), {band.left(), band.center().y()}, band.bottomLeft(),
                              {band.center().x(), band.bottom()}, band.bottomRight(),
                              {band.right(), band.center().y()}, band.topRight(), {band.center().x(), band.top()}};
    for (const QPointF& g : grips) p.drawRect(QRectF(g.x() - 3, g.y() - 3, 6, 6));
}

int TCropView::GripAt(QPointF p) const {
    QPointF a = ToView({FBand.Left, FBand.Top}), b = ToView({FBand.Right, FBand.Bottom});
    QRectF band(a, b);
    const QPointF grips[8] = {band.topLeft(), {band.left(), band.center().y()}, band.bottomLeft(),
                              {band.center().x(), band.bottom()}, band.bottomRight(),
                              {band.right(), band.center().y()}, band.topRight(), {band.center().x(), band.top()}};
    for (int i = 0; i < 8; ++i)
        if (std::fabs(p.x() - grips[i].x()) <= 5 && std::fabs(p.y() - grips[i].y()) <= 5) return i + 2;
    return band.contains(p) ? 1 : 0;
}

void TCropView::UpdateCursor(int grip) {
    // Indexed by grip code: 0 arrow, 1 move, then the grips in GripAt's order, corners diagonal
    // and edges straight.
    static const Qt::CursorShape shapes[10] = {Qt::ArrowCursor,   Qt::SizeAllCursor, Qt::SizeFDiagCursor,
                                               Qt::SizeHorCursor, Qt::SizeBDiagCursor, Qt::SizeVerCursor,
                                               Qt::SizeFDiagCursor, Qt::SizeHorCursor, Qt::SizeBDiagCursor,
                                               Qt::SizeVerCursor};
    setCursor(shapes[std::clamp(grip, 0, 9)]);
}

void TCropView::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    FGrip = GripAt(e->position());
    FPress = e->position();
    FPressBand = FBand;
}

void TCropView::mouseMoveEvent(QMouseEvent* e) {
    // With no drag in progress a move only updates the cursor shape.
    if (!(e->buttons() & Qt::LeftButton) || FGrip == 0) {
        UpdateCursor(GripAt(e->position()));
        return;
    }
    // The offset is taken from the press point and applied to the band as it was at the press;
    // e.g. at scale 0.5 a 40-pixel drag moves the band 80 image pixels.
    double dx = (e->position().x() - FPress.x()) / FScale, dy = (e->position().y() - FPress.y()) / FScale;
    TFloatRect r = FPressBand;
    auto fx = float(dx), fy = float(dy);
    switch (FGrip) {
    case 1: r = {r.Left + fx, r.Top + fy, r.Right + fx, r.Bottom + fy}; break;
    case 2: r.Left += fx; r.Top += fy; break;     // left-top
    case 3: r.Left += fx; break;                  // left
    case 4: r.Left += fx; r.Bottom += fy; break;  // left-bottom
    case 5: r.Bottom += fy; break;                // bottom
    case 6: r.Right += fx; r.Bottom += fy; break; // right-bottom
    case 7: r.Right += fx; break;                 // right
    case 8: r.Right += fx; r.Top += fy; break;    // right-top
    case 9: r.Top += fy; break;                   // top
    default: break;
    }
    // Never turned inside out.
    if (r.Right - r.Left < 1) {
        if (FGrip == 2 || FGrip == 3 || FGrip == 4) r.Left = r.Right - 1;
        else r.Right = r.Left + 1;
    }
    if (r.Bottom - r.Top < 1) {
        if (FGrip == 2 || FGrip == 8 || FGrip == 9) r.Top = r.Bottom - 1;
        else r.Bottom = r.Top + 1;
    }
    // ConstrainCropBand gets the starting band as well as the proposed one; SetBand then redraws
    // and emits bandChanged.
    SetBand(ConstrainCropBand(FPressBand, r, FMargin, FImage.Width(), FImage.Height()));
}

// Ends the drag; later moves with the button held only update the cursor.
void TCropView::mouseReleaseEvent(QMouseEvent*) { FGrip = 0; }

void TCropView::wheelEvent(QWheelEvent* e) {
    int d = e->angleDelta().y();
    // Each wheel direction zooms by a factor of 1.1, kept within SetScale's limits.
    if (d > 0) SetScale(FScale * 1.1);
    else if (d < 0) SetScale(FScale / 1.1);
    e->accept();
}

TfrmCropBitmap::TfrmCropBitmap(QWidget* parent) : QDialog(parent) {
    setObjectName("frmCropBitmap");
    FView = new TCropView(this);
    FView->setObjectName("ivBitmap");
    FReplace = new QPushButton(this);
    FReplace->setObjectName("btnReplaceImage");
    FOk = new QPushButton(this);
    FOk->setObjectName("btnOk");
    FOk->setDefault(true);
    FCancel = new QPushButton(this);
    FCancel->setObjectName("btnCancel");
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(FReplace);
    buttons->addStretch(1);
    buttons->addWidget(FOk);
    buttons->addWidget(FCancel);
    auto* lay = new QVBoxLayout(this);
    lay->addWidget(FView, 1);
    lay->addLayout(buttons);
    connect(FOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(FCancel, &QPushButton::clicked, this, &QDialog::reject);
    // The dialog only forwards the click; loading and assigning the new picture is left to the
    // callback.
    connect(FReplace, &QPushButton::clicked, this, [this] {
        if (OnReplaceImage) OnReplaceImage();
    });
    // English texts until the caller supplies others through SetTexts.
    SetTexts(QStringLiteral("Select Crop Area"), QStringLiteral("OK"), QStringLiteral("Cancel"),
             QStringLiteral("Replace Image"));
    resize(760, 600);
}

void TfrmCropBitmap::SetTexts(const QString& caption, const QString& ok, const QString& cancel,
                              const QString& replace) {
    setWindowTitle(caption);
    FOk->setText(ok);
    FCancel->setText(cancel);
    FReplace->setText(replace);
}

void TfrmCropBitmap::AssignBitmap(const TBitmap32& bitmap, const TRect& crop) { FView->AssignBitmap(bitmap, crop); }

void TfrmCropBitmap::SetMask(TdtpMaskEffect* m) {
    // Both effects are passed each time, so setting one keeps the other.
    FMask = m;
    FView->SetEffects(FMask, FFrame);
}

void TfrmCropBitmap::SetFrame(TdtpFrameEffect* f) {
    FFrame = f;
    FView->SetEffects(FMask, FFrame);
}

TRect TfrmCropBitmap::CropBox() const {
    // Uses the margin and image size the view holds, so the box obeys the same limits as the drag.
    return CropBoxOf(FView->Band(), FView->Margin(), FView->ImageWidth(), FView->ImageHeight());
}

} // namespace orlenza
