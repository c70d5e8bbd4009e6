#include "ui/document_view.h"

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
    if (FDoc) FDoc->SetHost(nullptr);
    qDeleteAll(FTimers);
}

void DocumentView::SetDocument(TdtpDocument* doc) {
    if (FDoc == doc) return;
    if (FDoc) FDoc->SetHost(nullptr);
    FDoc = doc;
    if (FDoc) {
        QColor c = palette().color(QPalette::Window);
        FDoc->SetControlColor(Color32(uint8_t(c.red()), uint8_t(c.green()), uint8_t(c.blue())));
        FDoc->SetHost(this);
    }
    SyncScrollBars();
    viewport()->update();
}

TPoint DocumentView::ClientSize() const {
    QSize s = viewport()->size();
    return TPoint(s.width(), s.height());
}

void DocumentView::ScrollStateChanged() {
    SyncScrollBars();
    emit zoomChanged();
}

void DocumentView::SyncScrollBars() {
    if (FSyncing) return;
    FSyncing = true;
    int sw = FDoc ? FDoc->ScrollWidth() : 0, sh = FDoc ? FDoc->ScrollHeight() : 0;
    // Decide the bars from the whole area, so that the client size the
    // document reads right after a change of extent is already the final one.
    QSize full = contentsRect().size();
    int ext = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    bool needH = sw > full.width(), needV = sh > full.height();
    for (int i = 0; i < 2; ++i) {
        needH = sw > full.width() - (needV ? ext : 0);
        needV = sh > full.height() - (needH ? ext : 0);
    }
    setHorizontalScrollBarPolicy(needH ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(needV ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    QSize client = viewport()->size();
    QScrollBar* h = horizontalScrollBar();
    QScrollBar* v = verticalScrollBar();
    h->setRange(0, std::max(0, sw - client.width()));
    h->setPageStep(std::max(1, client.width()));
    v->setRange(0, std::max(0, sh - client.height()));
    v->setPageStep(std::max(1, client.height()));
    if (FDoc) {
        h->setValue(FDoc->ScrollLeft());
        v->setValue(FDoc->ScrollTop());
    }
    FSyncing = false;
}

void DocumentView::scrollContentsBy(int, int) {
    if (FSyncing || !FDoc) return;
    FDoc->SetScrollPosition(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

void DocumentView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    if (!FDoc) return;
    if (FSyncing) {
        // The bars changed the client area: let the document re-check its
        // position once the change is complete.
        QTimer::singleShot(0, this, [this] {
            if (FDoc) FDoc->ClientResized();
        });
        return;
    }
    FDoc->ClientResized();
    SyncScrollBars();
}

void DocumentView::wheelEvent(QWheelEvent* event) {
    if (!FDoc) return;
    QPoint delta = event->angleDelta();
    if (event->modifiers() & Qt::ControlModifier) {
        FWheelRemainder += delta.y();
        while (FWheelRemainder >= 120) {
            FDoc->ZoomIn();
            FWheelRemainder -= 120;
        }
        while (FWheelRemainder <= -120) {
            FDoc->ZoomOut();
            FWheelRemainder += 120;
        }
        emit zoomChanged();
        event->accept();
        return;
    }
    if (!FDoc->ScrollWithMouseWheel()) return;
    int dx = delta.x(), dy = delta.y();
    if (event->modifiers() & Qt::ShiftModifier) std::swap(dx, dy);
    FDoc->SetScrollPosition(FDoc->ScrollLeft() - dx * kWheelStep / 120, FDoc->ScrollTop() - dy * kWheelStep / 120);
    event->accept();
}

void DocumentView::InvalidateRect(const TRect* rect) {
    if (!rect) viewport()->update();
    else viewport()->update(QRect(rect->Left, rect->Top, rect->Width(), rect->Height()));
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

void DocumentView::PaintRect(QPainter& p, const QRect& r) {
    if (!FDoc) {
        p.fillRect(r, palette().color(QPalette::Window));
        return;
    }
    // The engine renders the area into a buffer of its size (the control
    // colour where there is no page), which has QImage's ARGB32 layout.
    FBuffer.SetSize(0, 0);
    FDoc->PaintScreen(FBuffer, TRect(r.left(), r.top(), r.right() + 1, r.bottom() + 1));
    if (FBuffer.Width() != r.width() || FBuffer.Height() != r.height()) {
        p.fillRect(r, palette().color(QPalette::Window));
        return;
    }
    QImage img(reinterpret_cast<const uchar*>(FBuffer.Bits()), FBuffer.Width(), FBuffer.Height(),
               FBuffer.Width() * 4, QImage::Format_ARGB32);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(r.topLeft(), img);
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
