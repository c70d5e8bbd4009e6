#include "ui/document_view.h"

#include "base/numbers.h"
#include "core/document.h"
#include "raster/bitmap32.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QMessageBox>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QWheelEvent>

#include <cstdio>

namespace orlenza {

namespace {

// Engine work started by Qt (timers, deferred calls) must not throw through
// Qt's event dispatch; a failure there is reported and the program goes on.
void Guarded(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "orlenza: %s\n", e.what());
    }
}

} // namespace

Qt::CursorShape CursorShapeFor(int cursor) {
    switch (cursor) {
    case crCross: return Qt::CrossCursor;
    case crHourGlass: return Qt::WaitCursor;
    case crAppStart: return Qt::BusyCursor;
    case -30: return Qt::ClosedHandCursor; // rotation
    case -31: return Qt::DragCopyCursor;   // size and copy
    case -32: case -33: case -34: case -35: case -36: case -37: case -38: return Qt::CrossCursor;
    case -39: return Qt::SplitVCursor; // horizontal guide
    case -40: return Qt::SplitHCursor; // vertical guide
    case 101: case 104: return Qt::DragCopyCursor;
    case 102: case 105: return Qt::DragMoveCursor;
    case 103: case 106: return Qt::DragLinkCursor;
    case 1001: case 1002: case 1003: case 1004: case 1005: return Qt::PointingHandCursor;
    case -2: return Qt::ArrowCursor;
    case -4: return Qt::IBeamCursor;
    case -6: return Qt::SizeBDiagCursor;
    case -7: return Qt::SizeVerCursor;
    case -8: return Qt::SizeFDiagCursor;
    case -9: return Qt::SizeHorCursor;
    case -21: return Qt::PointingHandCursor;
    case -22: return Qt::SizeAllCursor;
    default: return Qt::ArrowCursor;
    }
}

DocumentView::DocumentView(QWidget* parent) : QAbstractScrollArea(parent) {
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAutoFillBackground(false);
    setFocusPolicy(Qt::StrongFocus);
    horizontalScrollBar()->setSingleStep(20);
    verticalScrollBar()->setSingleStep(20);
}

DocumentView::~DocumentView() {
    FView.reset(); // stops its timer while the timers are still here
    qDeleteAll(FTimers);
}

void DocumentView::SetDocument(TdtpDocument* doc) {
    if (FDoc == doc) return;
    FView.reset();
    FDoc = doc;
    if (FDoc) {
        QColor c = palette().color(QPalette::Window);
        FDoc->SetControlColor(Color32(uint8_t(c.red()), uint8_t(c.green()), uint8_t(c.blue())));
        FView = std::make_unique<TdtpViewState>(*FDoc, this);
    }
    SyncScrollBars();
    viewport()->update();
}

double DocumentView::Dpr() const { return viewport()->devicePixelRatioF(); }

TPoint DocumentView::DeviceSize(QSize logical) const {
    // Rounded the way the toolkit sizes the window's backing store.
    double r = Dpr();
    return TPoint(FloorInt(logical.width() * r + 0.5), FloorInt(logical.height() * r + 0.5));
}

TPoint DocumentView::ClientSize() const { return DeviceSize(viewport()->size()); }

void DocumentView::ScrollStateChanged() {
    SyncScrollBars();
    emit zoomChanged();
}

void DocumentView::SyncScrollBars() {
    if (FSyncing) return;
    FSyncing = true;
    int sw = FView ? FView->ScrollWidth() : 0, sh = FView ? FView->ScrollHeight() : 0;
    // Decide the bars from the whole area, so that the client size the
    // document reads right after a change of extent is already the final one.
    // Everything the document sees is in device pixels; so are the bars' units.
    TPoint full = DeviceSize(contentsRect().size());
    int ext = RoundInt(style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this) * Dpr());
    bool needH = sw > full.X, needV = sh > full.Y;
    for (int i = 0; i < 2; ++i) {
        needH = sw > full.X - (needV ? ext : 0);
        needV = sh > full.Y - (needH ? ext : 0);
    }
    setHorizontalScrollBarPolicy(needH ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(needV ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    TPoint client = ClientSize();
    QScrollBar* h = horizontalScrollBar();
    QScrollBar* v = verticalScrollBar();
    h->setRange(0, std::max(0, sw - client.X));
    h->setPageStep(std::max(1, client.X));
    h->setSingleStep(std::max(1, RoundInt(20 * Dpr())));
    v->setRange(0, std::max(0, sh - client.Y));
    v->setPageStep(std::max(1, client.Y));
    v->setSingleStep(std::max(1, RoundInt(20 * Dpr())));
    if (FView) {
        h->setValue(FView->ScrollLeft());
        v->setValue(FView->ScrollTop());
    }
    FSyncing = false;
}

void DocumentView::scrollContentsBy(int, int) {
    if (FSyncing || !FView) return;
    FView->SetScrollPosition(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

void DocumentView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    if (!FView) return;
    if (FSyncing) {
        // The bars changed the client area: let the document re-check its
        // position once the change is complete.
        QTimer::singleShot(0, this, [this] {
            if (FView) FView->ClientResized();
        });
        return;
    }
    FView->ClientResized();
    SyncScrollBars();
}

void DocumentView::wheelEvent(QWheelEvent* event) {
    if (!FView) return;
    QPoint delta = event->angleDelta();
    if (event->modifiers() & Qt::ControlModifier) {
        FWheelRemainder += delta.y();
        while (FWheelRemainder >= 120) {
            FView->ZoomIn();
            FWheelRemainder -= 120;
        }
        while (FWheelRemainder <= -120) {
            FView->ZoomOut();
            FWheelRemainder += 120;
        }
        emit zoomChanged();
        event->accept();
        return;
    }
    if (!FView->ScrollWithMouseWheel()) return;
    int dx = delta.x(), dy = delta.y();
    if (event->modifiers() & Qt::ShiftModifier) std::swap(dx, dy);
    double step = kWheelStep * Dpr() / 120;
    FView->SetScrollPosition(FView->ScrollLeft() - RoundInt(dx * step), FView->ScrollTop() - RoundInt(dy * step));
    event->accept();
}

void DocumentView::InvalidateRect(const TRect* rect) {
    if (!rect) {
        viewport()->update();
        return;
    }
    // Device pixels to the logical pixels that cover them.
    double r = Dpr();
    int l = FloorInt(rect->Left / r), t = FloorInt(rect->Top / r);
    int rr = CeilInt(rect->Right / r), b = CeilInt(rect->Bottom / r);
    if (rr > l && b > t) viewport()->update(QRect(l, t, rr - l, b - t));
}

void DocumentView::SetCursor(int cursor) {
    if (cursor == crDefault) viewport()->unsetCursor();
    else viewport()->setCursor(CursorShapeFor(cursor));
}

void DocumentView::ProcessMessages() {
    // While the document loads or works, let the window repaint but take no
    // commands: they would run in the middle of the long operation.
    bool busy = FDoc && (FDoc->IsLoading() || FDoc->IsWorking());
    QCoreApplication::processEvents(busy ? QEventLoop::ExcludeUserInputEvents : QEventLoop::AllEvents);
}

void DocumentView::PostCall(std::function<void()> fn) {
    QMetaObject::invokeMethod(this, [fn = std::move(fn)] { Guarded(fn); }, Qt::QueuedConnection);
}

int DocumentView::StartTimer(int intervalMs, std::function<void()> fn) {
    auto* t = new QTimer(this);
    t->setInterval(std::max(1, intervalMs));
    connect(t, &QTimer::timeout, this, [fn = std::move(fn)] { Guarded(fn); });
    t->start();
    int id = FNextTimer++;
    FTimers.insert(id, t);
    return id;
}

void DocumentView::StopTimer(int id) {
    if (QTimer* t = FTimers.take(id)) {
        t->stop();
        t->deleteLater();
    }
}

std::string DocumentView::ClipboardText() const {
    return QGuiApplication::clipboard()->text().toStdString();
}

void DocumentView::SetClipboardText(const std::string& text) {
    QGuiApplication::clipboard()->setText(QString::fromStdString(text));
}

TModalResult DocumentView::Ask(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons) {
    if (AskHandler) return AskHandler(text, type, buttons);
    QMessageBox::Icon icon = type == mtWarning ? QMessageBox::Warning
                             : type == mtError ? QMessageBox::Critical
                             : type == mtInformation ? QMessageBox::Information
                                                     : QMessageBox::Question;
    QMessageBox::StandardButtons b = buttons == mbYesNo         ? QMessageBox::Yes | QMessageBox::No
                                     : buttons == mbYesNoCancel ? QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel
                                     : buttons == mbOKCancel    ? QMessageBox::Ok | QMessageBox::Cancel
                                                                : QMessageBox::StandardButtons(QMessageBox::Ok);
    QMessageBox box(icon, QStringLiteral("Orlenza"), QString::fromStdString(text), b, window());
    switch (box.exec()) {
    case QMessageBox::Ok: return mrOk;
    case QMessageBox::Yes: return mrYes;
    case QMessageBox::No: return mrNo;
    case QMessageBox::Cancel: return mrCancel;
    default: return mrCancel;
    }
}

bool DocumentView::OpenPictureDialog(std::string& fileName, const std::string& filter) {
    QString f = QFileDialog::getOpenFileName(window(), QString(), QString::fromStdString(fileName),
                                             QString::fromStdString(filter));
    if (f.isEmpty()) return false;
    fileName = QFile::encodeName(f).toStdString();
    return true;
}

void DocumentView::SetPaintFilter(std::function<void(TBitmap32& buffer)> filter) {
    FPaintFilter = std::move(filter);
    viewport()->update();
}

void DocumentView::PaintRect(QPainter& p, const QRect& r) {
    if (!FDoc) {
        p.fillRect(r, palette().color(QPalette::Window));
        return;
    }
    // The engine renders the device pixels under the logical rectangle into a
    // buffer of their size (the control colour where there is no page); the
    // buffer has QImage's ARGB32 layout and is drawn without scaling.
    double ratio = Dpr();
    TRect dev(FloorInt(r.left() * ratio), FloorInt(r.top() * ratio), CeilInt((r.right() + 1) * ratio),
              CeilInt((r.bottom() + 1) * ratio));
    FBuffer.SetSize(0, 0);
    FDoc->PaintScreen(FBuffer, dev);
    if (FBuffer.Width() != dev.Width() || FBuffer.Height() != dev.Height()) {
        p.fillRect(r, palette().color(QPalette::Window));
        return;
    }
    if (FPaintFilter) FPaintFilter(FBuffer);
    QImage img(reinterpret_cast<const uchar*>(FBuffer.Bits()), FBuffer.Width(), FBuffer.Height(),
               FBuffer.Width() * 4, QImage::Format_ARGB32);
    img.setDevicePixelRatio(ratio);
    p.save();
    p.setClipRect(r);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(QPointF(dev.Left / ratio, dev.Top / ratio), img);
    p.restore();
    // The buffer is released after each paint.
    FBuffer.SetSize(0, 0);
}

void DocumentView::paintEvent(QPaintEvent* event) {
    QPainter p(viewport());
    for (const QRect& r : event->region()) {
        try {
            PaintRect(p, r);
        } catch (const std::exception& e) {
            // A paint that fails shows the board there; the next one tries again.
            p.fillRect(r, palette().color(QPalette::Window));
            std::fprintf(stderr, "orlenza: paint: %s\n", e.what());
        }
    }
}

QImage DocumentView::RenderClient() { return viewport()->grab().toImage(); }

} // namespace orlenza
