/*
 * Puts a document's view state on screen inside a Qt scroll area and answers the engine's host
 * callbacks: client size, repaints, cursors, timers, deferred calls, clipboard, questions and file
 * choice. Every value crossing between Qt and the engine is converted between logical and device
 * pixels by the widget's ratio. Paint events have the document render each dirty rectangle into
 * FBuffer, which is then filtered, overlaid with the in-place text caret and selection, blitted,
 * and covered with the viewer's handles. Qt input goes through Input to the TdtpViewer, so engine
 * exceptions are reported and not thrown. Scroll bars mirror the engine's extent and position,
 * with FSyncing separating engine-driven updates from user scrolling.
 */
#include "ui/document_view.h"

#include "base/numbers.h"
#include "core/document.h"
#include "core/page.h"
#include "raster/bitmap32.h"
#include "text/edit_overlay.h"
#include "text/text_base_shape.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDrag>
#include <QMimeData>
#include <QFileDialog>
#include <QMessageBox>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QWheelEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainterPath>
#include <QPixmap>
#include <QUuid>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace orlenza {

namespace {

// Engine work started by Qt (timers, deferred calls) must not throw through
// Qt's event dispatch; a failure there is reported and the program goes on.
void Guarded(const std::function<void()>& fn) {
    // Any std::exception is caught and printed. Other exception types still propagate.
    try {
        fn();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "orlenza: %s\n", e.what());
    }
}

// TColor keeps red in the low byte, green in the next and blue in the third. So 0x0000FF gives
// pure red, and any byte above the third is ignored.
QColor QColorOf(TColor c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// The engine's overlays drawn with the view's painter; the engine speaks in
// device pixels.
class TQtHandleCanvas : public IHandleCanvas {
public:
    // FR is the device pixel ratio. Every coordinate the engine hands in is divided by it to land
    // in the painter's logical space.
    TQtHandleCanvas(QPainter& p, double dpr) : FP(p), FR(dpr) {}
    void SetPen(TColor color, int width, TPenStyle style) override {
        QPen pen(QColorOf(color));
        // The width is at least one device pixel, expressed in logical units. For example, width 0
        // at ratio 2 becomes 1/2 = 0.5 logical.
        pen.setWidthF(std::max(1, width) / FR);
        pen.setStyle(style == psDot ? Qt::DotLine : Qt::SolidLine);
        FP.setPen(pen);
    }
    void SetBrush(TColor color, bool clear) override {
        FP.setBrush(clear ? QBrush(Qt::NoBrush) : QBrush(QColorOf(color)));
    }
    void Rectangle(const TRect& r) override { FP.drawRect(Rect(r)); }
    void Ellipse(const TRect& r) override { FP.drawEllipse(Rect(r)); }
    void Polyline(const std::vector<TFloatPoint>& pts, bool closed) override {
        QPolygonF poly;
        for (const TFloatPoint& p : pts) poly << QPointF(p.X / FR, p.Y / FR);
        if (closed) FP.drawPolygon(poly);
        else FP.drawPolyline(poly);
    }
    void TextBox(const TRect& r, const std::string& text) override {
        QRectF box = Rect(r);
        FP.drawRect(box);
        // The text is inset 4 logical pixels left and right and 2 top and bottom inside the drawn
        // frame.
        FP.drawText(box.adjusted(4, 2, -4, -2), Qt::TextWordWrap, QString::fromStdString(text));
    }
    TPoint TextBoxSize(const std::string& text, int maxWidth) override {
        // The measuring width is the engine's maximum converted to logical pixels, less the 8 that
        // TextBox's side insets take. The 10000 height only bounds the wrapping.
        QRectF b = FP.fontMetrics().boundingRect(QRect(0, 0, int(maxWidth / FR) - 8, 10000), Qt::TextWordWrap,
                                                 QString::fromStdString(text));
        // Adds 10 by 6 logical pixels around the measured text, which covers the 4-by-2 inset on
        // each side, and scales back to device pixels. At ratio 2, text measuring 50 by 12 gives
        // 120 by 36.
        return {RoundInt((b.width() + 10) * FR), RoundInt((b.height() + 6) * FR)};
    }

private:
    QRectF Rect(const TRect& r) const {
        // The engine's Right and Bottom are exclusive, so the width is one less than the span and
        // the outline falls on the last covered pixel. TRect(0,0,10,10) at ratio 2 becomes
        // QRectF(0,0,4.5,4.5).
        return QRectF(r.Left / FR, r.Top / FR, (r.Right - r.Left - 1) / FR, (r.Bottom - r.Top - 1) / FR);
    }
    QPainter& FP;
    double FR;
};

// The rotation cursor: a circular arrow (the toolkit has none).
QCursor RotateCursor() {
    // Built once, on the first call, and reused after that.
    static QCursor cursor = [] {
        QPixmap pm(24, 24);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        // A wide white pass under a narrow black one gives the arc and its head a light outline
        // around the dark stroke.
        for (int pass = 0; pass < 2; ++pass) {
            QPen pen(pass == 0 ? Qt::white : Qt::black, pass == 0 ? 4 : 2);
            p.setPen(pen);
            // Qt angles are in sixteenths of a degree: the arc starts at 30 degrees and runs 280,
            // leaving a gap where the head sits.
            p.drawArc(QRectF(4, 4, 16, 16), 30 * 16, 280 * 16);
            QPainterPath head;
            head.moveTo(20, 2);
            head.lineTo(21, 10);
            head.lineTo(13, 8);
            head.closeSubpath();
            p.fillPath(head, pass == 0 ? Qt::white : Qt::black);
            if (pass == 0) p.strokePath(head, QPen(Qt::white, 2));
        }
        // The hot spot is the centre of the 24-by-24 image.
        return QCursor(pm, 12, 12);
    }();
    return cursor;
}

uint16_t VirtualKeyOf(int key) {
    switch (key) {
    case Qt::Key_Escape: return vkEscape;
    case Qt::Key_Tab: case Qt::Key_Backtab: return vkTab;
    case Qt::Key_Return: case Qt::Key_Enter: return vkReturn;
    case Qt::Key_Space: return vkSpace;
    case Qt::Key_Left: return vkLeft;
    case Qt::Key_Up: return vkUp;
    case Qt::Key_Right: return vkRight;
    case Qt::Key_Down: return vkDown;
    case Qt::Key_Delete: return vkDelete;
    // The keys below have no named constant here and are mapped to fixed numbers.
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Home: return 36;
    case Qt::Key_End: return 35;
    case Qt::Key_PageUp: return 33;
    case Qt::Key_PageDown: return 34;
    case Qt::Key_Insert: return 45;
    default: break;
    }
    // The function keys are consecutive. F1 gives 112 and F3 gives 112 + 2 = 114.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12) return uint16_t(112 + (key - Qt::Key_F1));
    // Letters and digits keep Qt's code, which for these keys is their uppercase character code.
    // Any key not listed maps to 0, which keyPressEvent does not send as a KeyDown.
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9)) return uint16_t(key);
    return 0;
}

// Only Shift, Ctrl and Alt are carried. Meta and keypad flags are dropped.
TShiftState ShiftOf(Qt::KeyboardModifiers m) {
    TShiftState s = 0;
    if (m & Qt::ShiftModifier) s |= ssShift;
    if (m & Qt::ControlModifier) s |= ssCtrl;
    if (m & Qt::AltModifier) s |= ssAlt;
    return s;
}

} // namespace

// Any number not listed falls back to the arrow.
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
    // A fresh token for each view instance. IsOwnDrag compares against it to tell this view's
    // drags from those of other views or processes.
    FDragToken = QUuid::createUuid().toByteArray();
    // Both bars start hidden. SyncScrollBars turns each one on only when the engine's extent needs
    // it.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // PaintRect fills every pixel it is given, so Qt need not clear the viewport before each
    // paint.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAutoFillBackground(false);
    setFocusPolicy(Qt::StrongFocus);
    // Tracking delivers moves with no button held, so the viewer can change the cursor on hover.
    viewport()->setMouseTracking(true);
    horizontalScrollBar()->setSingleStep(20);
    verticalScrollBar()->setSingleStep(20);
    FCaretTimer = new QTimer(this);
    FCaretTimer->setInterval(TextCaretBlinkMs);
    // Each tick flips the caret and repaints only the overlay area. Passing false keeps the blink
    // running instead of restarting it.
    connect(FCaretTimer, &QTimer::timeout, this, [this] {
        FCaretOn = !FCaretOn;
        UpdateTextOverlay(false);
    });
}

DocumentView::~DocumentView() {
    FView.reset(); // stops its timer while the timers are still here
    // Deletes the engine's timers that StopTimer has not already taken out of the map.
    qDeleteAll(FTimers);
}

void DocumentView::SetDocument(TdtpDocument* doc) {
    // Setting the same document again does nothing, so the view state with its zoom and scroll
    // position is kept.
    if (FDoc == doc) return;
    // The old view state is dropped before FDoc changes, so it never outlives the document it was
    // built on.
    FView.reset();
    FDoc = doc;
    if (FDoc) {
        QColor c = palette().color(QPalette::Window);
        // The engine paints areas without a page in this colour, so they match the widget's window
        // background.
        FDoc->SetControlColor(Color32(uint8_t(c.red()), uint8_t(c.green()), uint8_t(c.blue())));
        FView = std::make_unique<TdtpViewState>(*FDoc, this);
        TdtpViewer& v = FView->Viewer();
        // Without a hook this answers false, and the engine edits the shape itself.
        v.OnEditShape = [this](TdtpShape* s) { return EditShapeHook && EditShapeHook(s); };
        v.OnShapeInsertClosed = [this](TdtpShape* s) { emit shapeInsertClosed(s); };
        // These callbacks are queued instead of run at once. They act after the engine call that
        // raised them has returned and the event loop is reached again.
        v.OnStartExternalDrag = [this] { PostCall([this] { StartExternalDrag(); }); };
        v.OnShapeEditStart = [this](TdtpShape*) { PostCall([this] { UpdateTextOverlay(true); }); };
        v.OnShapeEditClosed = [this](TdtpShape*) { PostCall([this] { UpdateTextOverlay(true); }); };
    }
    // Runs even when detaching, so the caret timer stops and any old caret area is repainted away.
    UpdateTextOverlay(true);
    SyncScrollBars();
    viewport()->update();
}

double DocumentView::Dpr() const { return viewport()->devicePixelRatioF(); }

TPoint DocumentView::DeviceSize(QSize logical) const {
    // Rounded the way the toolkit sizes the window's backing store.
    double r = Dpr();
    // Rounds half up. A width of 101 at ratio 1.25 gives floor(126.25 + 0.5) = 126.
    return TPoint(FloorInt(logical.width() * r + 0.5), FloorInt(logical.height() * r + 0.5));
}

TPoint DocumentView::ClientSize() const {
    // The area the scroll bars just decided on leave, not the viewport's
    // current size: that follows only at the next layout, and a zoom that
    // reads it in between would fit the page to a stale width.
    TPoint size = DeviceSize(contentsRect().size());
    // The scroll bar thickness in device pixels. It is subtracted once for each bar that
    // SyncScrollBars has switched on.
    const int ext = RoundInt(style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this) * Dpr());
    if (verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn) size.X -= ext;
    if (horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOn) size.Y -= ext;
    // A view smaller than its bars gives 0 rather than a negative size.
    return {std::max(0, size.X), std::max(0, size.Y)};
}

void DocumentView::ScrollStateChanged() {
    SyncScrollBars();
    // Emitted on every extent or position change the engine reports, not only on a zoom.
    emit zoomChanged();
}

void DocumentView::SyncScrollBars() {
    // Changing policies and values below sends resize and scroll events back here. The flag stops
    // re-entry and lets scrollContentsBy and resizeEvent tell these changes from the user's.
    if (FSyncing) return;
    FSyncing = true;
    int sw = FView ? FView->ScrollWidth() : 0, sh = FView ? FView->ScrollHeight() : 0;
    // Decide the bars from the whole area, so that the client size the
    // document reads right after a change of extent is already the final one.
    // Everything the document sees is in device pixels; so are the bars' units.
    TPoint full = DeviceSize(contentsRect().size());
    int ext = RoundInt(style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this) * Dpr());
    bool needH = sw > full.X, needV = sh > full.Y;
    // A bar that appears narrows the other axis, which may then need its own bar. Two rounds
    // settle both. With an area of 800 by 600, an extent of 16, sw 790 and sh 700: needV starts
    // true, which makes needH 790 > 784 true, and needV stays true.
    for (int i = 0; i < 2; ++i) {
        needH = sw > full.X - (needV ? ext : 0);
        needV = sh > full.Y - (needH ? ext : 0);
    }
    setHorizontalScrollBarPolicy(needH ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(needV ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    TPoint client = ClientSize();
    QScrollBar* h = horizontalScrollBar();
    QScrollBar* v = verticalScrollBar();
    // The range is the part of the extent that does not fit. An extent of 2000 in a client of 784
    // scrolls from 0 to 1216.
    h->setRange(0, std::max(0, sw - client.X));
    h->setPageStep(std::max(1, client.X));
    // One arrow step is 20 logical pixels, expressed in device pixels like the bars' other units.
    h->setSingleStep(std::max(1, RoundInt(20 * Dpr())));
    v->setRange(0, std::max(0, sh - client.Y));
    v->setPageStep(std::max(1, client.Y));
    v->setSingleStep(std::max(1, RoundInt(20 * Dpr())));
    if (FView) {
        // The positions come from the engine. They are set while FSyncing is raised, so
        // scrollContentsBy does not echo them back.
        h->setValue(FView->ScrollLeft());
        v->setValue(FView->ScrollTop());
    }
    FSyncing = false;
}

void DocumentView::scrollContentsBy(int, int) {
    // Only a bar moved by the user reaches the engine. Positions set during a sync already came
    // from it.
    if (FSyncing || !FView) return;
    FView->SetScrollPosition(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

void DocumentView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    if (!FView) return;
    // A resize during a sync comes from a bar being shown or hidden. Running ClientResized at once
    // would re-enter the sync, so it is queued instead.
    if (FSyncing) {
        // The bars changed the client area: let the document re-check its
        // position once the change is complete.
        QTimer::singleShot(0, this, [this] {
            if (FView) FView->ClientResized();
        });
        return;
    }
    // An outside resize: the engine adjusts first, and the bars then follow its new extent.
    FView->ClientResized();
    SyncScrollBars();
}

void DocumentView::wheelEvent(QWheelEvent* event) {
    if (!FView) return;
    QPoint delta = event->angleDelta();
    if (event->modifiers() & Qt::ControlModifier) {
        // Qt reports 120 units per notch. Fine-grained wheels send fewer, and the remainder keeps
        // them until a whole notch has built up.
        FWheelRemainder += delta.y();
        while (FWheelRemainder >= 120) {
            FView->ZoomIn();
            FWheelRemainder -= 120;
        }
        while (FWheelRemainder <= -120) {
            FView->ZoomOut();
            FWheelRemainder += 120;
        }
        // Emitted on each Ctrl-wheel event, even when no whole notch was reached.
        emit zoomChanged();
        event->accept();
        return;
    }
    // The wheel always scrolls, in the engine's growing steps: with the
    // system's lines per notch n, steps of 1 ... n line units add up to one
    // notch of kWheelStep logical pixels.
    bool across = (event->modifiers() & Qt::ShiftModifier) || delta.y() == 0;
    // A horizontal wheel scrolls across with its x delta. Shift with a vertical wheel also scrolls
    // across, but uses the y delta.
    FWheelRemainder += across && delta.y() == 0 ? delta.x() : delta.y();
    // Division truncates toward zero, so the leftover keeps its sign. For example, 250 gives 2
    // notches and 10 left over, and -130 gives -1 and -10.
    int notches = FWheelRemainder / 120;
    FWheelRemainder -= notches * 120;
    if (notches != 0) {
        TdtpViewer& v = FView->Viewer();
        int n = std::max(1, QApplication::wheelScrollLines());
        v.WheelScrollLines = n;
        // The steps 1 to n sum to n(n+1)/2 line units, so a unit is kWheelStep·dpr·2/(n(n+1)).
        // With n = 3 at ratio 1 that is 60·2/12 = 10 pixels, and 1+2+3 units make 60.
        v.WheelLinePixels = std::max(1, RoundInt(kWheelStep * Dpr() * 2 / (n * (n + 1))));
        // The sign is inverted, so a notch away from the user (positive delta) scrolls toward the
        // top or left.
        Input([&] { v.Wheel(-notches, across); });
    }
    event->accept();
}

void DocumentView::InvalidateRect(const TRect* rect) {
    // A null rectangle repaints the whole viewport.
    if (!rect) {
        viewport()->update();
        return;
    }
    // Device pixels to the logical pixels that cover them.
    double r = Dpr();
    // Floors the start and ceils the end, so any logical pixel only partly covered is repainted
    // too. At ratio 1.5, device 3 to 10 gives logical 2 to 7.
    int l = FloorInt(rect->Left / r), t = FloorInt(rect->Top / r);
    int rr = CeilInt(rect->Right / r), b = CeilInt(rect->Bottom / r);
    if (rr > l && b > t) viewport()->update(QRect(l, t, rr - l, b - t));
}

void DocumentView::SetCursor(int cursor) {
    // crDefault removes the view's own cursor. crRotate gets the drawn arrow, and every other
    // number a standard shape.
    if (cursor == crDefault) viewport()->unsetCursor();
    else if (cursor == crRotate) viewport()->setCursor(RotateCursor());
    else viewport()->setCursor(CursorShapeFor(cursor));
}

void DocumentView::ProcessMessages() {
    // While the document loads or works, let the window repaint but take no
    // commands: they would run in the middle of the long operation.
    bool busy = FDoc && (FDoc->IsLoading() || FDoc->IsWorking());
    QCoreApplication::processEvents(busy ? QEventLoop::ExcludeUserInputEvents : QEventLoop::AllEvents);
}

void DocumentView::PostCall(std::function<void()> fn) {
    // Runs from the event loop after the current event is done. The call is tied to this object,
    // so a view destroyed first never receives it.
    QMetaObject::invokeMethod(this, [fn = std::move(fn)] { Guarded(fn); }, Qt::QueuedConnection);
}

int DocumentView::StartTimer(int intervalMs, std::function<void()> fn) {
    auto* t = new QTimer(this);
    // Intervals below 1 ms are raised to 1.
    t->setInterval(std::max(1, intervalMs));
    connect(t, &QTimer::timeout, this, [fn = std::move(fn)] { Guarded(fn); });
    t->start();
    // Ids count up from 1 and are not reused in this view, so a stale id never stops a newer
    // timer.
    int id = FNextTimer++;
    FTimers.insert(id, t);
    return id;
}

void DocumentView::StopTimer(int id) {
    // An unknown or already stopped id does nothing.
    if (QTimer* t = FTimers.take(id)) {
        t->stop();
        // Deleted later, because this may run inside the same timer's own timeout call.
        t->deleteLater();
    }
}

std::string DocumentView::ClipboardText() const {
    // Qt converts to and from UTF-8 for std::string.
    return QGuiApplication::clipboard()->text().toStdString();
}

void DocumentView::SetClipboardText(const std::string& text) {
    QGuiApplication::clipboard()->setText(QString::fromStdString(text));
}

TModalResult DocumentView::Ask(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons) {
    // When set, the handler answers and no dialog is shown.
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
    // A result that is none of the four counts as Cancel.
    default: return mrCancel;
    }
}

bool DocumentView::OpenPictureDialog(std::string& fileName, const std::string& filter) {
    QString f = QFileDialog::getOpenFileName(window(), QString(), QString::fromStdString(fileName),
                                             QString::fromStdString(filter));
    // On cancel, fileName is left as it was.
    if (f.isEmpty()) return false;
    // encodeName gives the file system's local 8-bit encoding of the path.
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
    // Qt's right() and bottom() are inclusive, hence the +1. At ratio 1.5, logical 10 to 19 covers
    // device 15 to 30.
    TRect dev(FloorInt(r.left() * ratio), FloorInt(r.top() * ratio), CeilInt((r.right() + 1) * ratio),
              CeilInt((r.bottom() + 1) * ratio));
    // An empty buffer lets PaintScreen size it to the rectangle asked for.
    FBuffer.SetSize(0, 0);
    FDoc->PaintScreen(FBuffer, dev);
    // A buffer that did not come out at the requested size is not drawn. The window colour is
    // shown there instead.
    if (FBuffer.Width() != dev.Width() || FBuffer.Height() != dev.Height()) {
        p.fillRect(r, palette().color(QPalette::Window));
        return;
    }
    if (FPaintFilter) FPaintFilter(FBuffer);
    // The caret and the selection of a text edited in place lie over the
    // page picture (the filter is for the page, not for them).
    if (TdtpTextBaseShape* t = FView ? FView->Viewer().EditedText() : nullptr)
        PaintTextEditOverlay(*t, FBuffer, TPoint(dev.Left, dev.Top), FCaretOn);
    // The image only wraps FBuffer's memory, so the buffer must not be resized until drawImage has
    // returned.
    QImage img(reinterpret_cast<const uchar*>(FBuffer.Bits()), FBuffer.Width(), FBuffer.Height(),
               FBuffer.Width() * 4, QImage::Format_ARGB32);
    // With the ratio set, each buffer pixel lands on one device pixel, with no scaling.
    img.setDevicePixelRatio(ratio);
    p.save();
    p.setClipRect(r);
    // Source mode copies the pixels as they are instead of blending them over what is under them.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(QPointF(dev.Left / ratio, dev.Top / ratio), img);
    p.restore();
    // The buffer is released after each paint.
    FBuffer.SetSize(0, 0);
}

void DocumentView::paintEvent(QPaintEvent* event) {
    QPainter p(viewport());
    // Each rectangle is painted on its own, so one failure leaves the others drawn.
    for (const QRect& r : event->region()) {
        try {
            PaintRect(p, r);
        } catch (const std::exception& e) {
            // A paint that fails shows the board there; the next one tries again.
            p.fillRect(r, palette().color(QPalette::Window));
            std::fprintf(stderr, "orlenza: paint: %s\n", e.what());
        }
    }
    // Handles, outlines, bands and hints go over the page image; the page
    // itself is not rendered again for them.
    if (!FView) return;
    try {
        // Overlays are clipped to the dirty region, so they do not spill over parts that were not
        // repainted.
        p.setClipRegion(event->region());
        TQtHandleCanvas canvas(p, Dpr());
        FView->Viewer().PaintOverlays(canvas);
        if (PaintOverlayHook) PaintOverlayHook(p);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "orlenza: paint: %s\n", e.what());
    }
}

// ---------------------------------------------------------------- input

TdtpViewer* DocumentView::Viewer() const { return FView ? &FView->Viewer() : nullptr; }

// Null without a document.
TdtpPage* DocumentView::CurrentPage() const { return FDoc ? FDoc->CurrentPage() : nullptr; }

TdtpShape* DocumentView::ShapeAt(QPoint logicalPos) const {
    if (!FView) return nullptr;
    double r = Dpr();
    // Logical position to the device pixel under it, flooring. For example, 10 at ratio 1.5 gives
    // 15.
    return FView->Viewer().ShapeAt(TPoint(FloorInt(logicalPos.x() * r), FloorInt(logicalPos.y() * r)));
}

TFloatPoint DocumentView::ToDoc(QPointF logicalPos) const {
    double r = Dpr();
    // A default TFloatPoint without a view.
    return FView ? FView->ScreenToDoc({float(logicalPos.x() * r), float(logicalPos.y() * r)}) : TFloatPoint();
}

void DocumentView::Input(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        // The document refused (busy, read-only): the input is dropped.
        std::fprintf(stderr, "orlenza: %s\n", e.what());
    }
    // Runs even after a failure, since the handler may have opened, moved or closed a text edit
    // before it threw.
    UpdateTextOverlay(true);
}

TRect DocumentView::TextOverlayBounds() const {
    TdtpTextBaseShape* t = FView ? FView->Viewer().EditedText() : nullptr;
    // An empty rectangle when no text is being edited.
    if (!t) return {};
    TTextEditOverlayGeometry g = TextEditOverlayGeometry(*t);
    TRect r;
    auto add = [&r](TFloatPoint p) {
        // The caret's width and the hatch's antialiased edge around each point.
        r = UnionRect(r, TRect(FloorInt(p.X) - 3, FloorInt(p.Y) - 3, CeilInt(p.X) + 4, CeilInt(p.Y) + 4));
    };
    if (g.CaretValid) {
        add(g.CaretTop);
        add(g.CaretBottom);
    }
    for (const TTextOverlayQuad& q : g.Selection)
        for (const TFloatPoint& p : q) add(p);
    return r;
}

// Derives the caret and selection area, repaints both its old and new extent, and sets the blink
// timer from whether a text is being edited.
void DocumentView::UpdateTextOverlay(bool restart) {
    TRect now;
    try {
        // A failing bounds computation leaves now empty. The old area is still repainted and then
        // forgotten.
        now = TextOverlayBounds();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "orlenza: %s\n", e.what());
    }
    const bool editing = FView && FView->Viewer().EditedText();
    if (!editing) {
        // With no edit the timer stops and the caret is left on for the next edit.
        FCaretTimer->stop();
        FCaretOn = true;
    } else if (restart) {
        // A key or a click shows the caret at once and starts its blink again.
        FCaretOn = true;
        FCaretTimer->start();
    } else if (!FCaretTimer->isActive()) {
        FCaretTimer->start();
    }
    // The union covers where the overlay was, to erase it, and where it is now, to draw it.
    TRect dirty = UnionRect(FTextOverlay, now);
    FTextOverlay = now;
    if (!dirty.IsEmpty()) InvalidateRect(&dirty);
}

bool DocumentView::TextEditKey(const QKeyEvent* e) const {
    if (!FView || !FView->Viewer().EditedText()) return false;
    // Keypad and group-switch flags are ignored, so numpad keys count the same as their plain
    // keys.
    const Qt::KeyboardModifiers m = e->modifiers() & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier);
    const int key = e->key();
    // Alt and Meta combinations are never the text's.
    if (m & (Qt::AltModifier | Qt::MetaModifier)) return false;
    if (m & Qt::ControlModifier) {
        // The clipboard and select-all keys; other Ctrl keys stay the window's.
        return key == Qt::Key_A || key == Qt::Key_C || key == Qt::Key_V || key == Qt::Key_X ||
               key == Qt::Key_Insert;
    }
    // Everything typed or moving the caret; the function keys other than
    // F2 (which ends the edit) stay the window's.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35) return key == Qt::Key_F2;
    // Shift+Insert and Shift+Delete also reach here, and keyPressEvent turns them into paste and
    // cut.
    return true;
}

bool DocumentView::event(QEvent* event) {
    // The window's shortcuts (Ctrl+C copies shapes, Delete deletes them)
    // would take these keys before the view sees them: while a text is
    // edited they are the text's.
    if (event->type() == QEvent::ShortcutOverride && TextEditKey(static_cast<QKeyEvent*>(event))) {
        // Accepting the override makes Qt deliver the key as an ordinary key press to this widget
        // instead of firing the window's shortcut.
        event->accept();
        return true;
    }
    return QAbstractScrollArea::event(event);
}

TdtpMouseEvent DocumentView::MouseEventOf(const QMouseEvent* e) const {
    TdtpMouseEvent m;
    double r = Dpr();
    // Positions go to the engine in device pixels.
    m.X = float(e->position().x() * r);
    m.Y = float(e->position().y() * r);
    // The button that changed. A move has none, and counts as mbLeft.
    m.Button = e->button() == Qt::RightButton ? mbRight : e->button() == Qt::MiddleButton ? mbMiddle : mbLeft;
    m.Shift = ShiftOf(e->modifiers());
    Qt::MouseButtons b = e->buttons();
    // The buttons held at the moment are added to the shift state.
    if (b & Qt::LeftButton) m.Shift |= ssLeft;
    if (b & Qt::RightButton) m.Shift |= ssRight;
    if (b & Qt::MiddleButton) m.Shift |= ssMiddle;
    return m;
}

void DocumentView::mousePressEvent(QMouseEvent* event) {
    // Focus is taken before the press is handled, so the keys that follow go to this view.
    setFocus(Qt::MouseFocusReason);
    if (TdtpViewer* v = Viewer()) Input([&] { v->MouseDown(MouseEventOf(event)); });
    event->accept();
}

void DocumentView::mouseMoveEvent(QMouseEvent* event) {
    if (TdtpViewer* v = Viewer()) Input([&] { v->MouseMove(MouseEventOf(event)); });
    event->accept();
}

void DocumentView::mouseReleaseEvent(QMouseEvent* event) {
    if (TdtpViewer* v = Viewer()) Input([&] { v->MouseUp(MouseEventOf(event)); });
    event->accept();
}

void DocumentView::mouseDoubleClickEvent(QMouseEvent* event) {
    setFocus(Qt::MouseFocusReason);
    TdtpViewer* v = Viewer();
    // Without a document the double click is left to Qt and is not accepted.
    if (!v) return;
    if (event->button() == Qt::LeftButton) Input([&] { v->DoubleClick(MouseEventOf(event)); });
    else Input([&] { v->MouseDown(MouseEventOf(event)); });
    event->accept();
}

void DocumentView::keyPressEvent(QKeyEvent* event) {
    TdtpViewer* v = Viewer();
    if (!v) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    TdtpKeyEvent k;
    k.Key = VirtualKeyOf(event->key());
    k.Shift = ShiftOf(event->modifiers());
    // Qt reports Shift+Tab as its own Backtab key, which maps to Tab. Shift is added so the engine
    // still sees Shift+Tab.
    if (event->key() == Qt::Key_Backtab) k.Shift |= ssShift;
    bool used = false;
    if (v->EditedText() && TextEditKey(event)) {
        // The clipboard keys act on the text, not on the shapes.
        const bool ctrl = event->modifiers() & Qt::ControlModifier;
        const bool shift = event->modifiers() & Qt::ShiftModifier;
        const int key = event->key();
        int cmd = -1;
        // Ctrl+Insert copies and Shift+Insert pastes, like Ctrl+C and Ctrl+V. Shift+Delete cuts.
        if (ctrl && key == Qt::Key_A) cmd = tcSelectAll;
        else if (ctrl && (key == Qt::Key_C || key == Qt::Key_Insert)) cmd = tcCopy;
        else if (ctrl && key == Qt::Key_V) cmd = tcPaste;
        else if (ctrl && key == Qt::Key_X) cmd = tcCut;
        else if (shift && key == Qt::Key_Insert) cmd = tcPaste;
        else if (shift && key == Qt::Key_Delete) cmd = tcCut;
        if (cmd >= 0) {
            Input([&] { v->TextCommand(TdtpTextCommand(cmd)); });
            event->accept();
            return;
        }
        if (ctrl) {
            event->accept();
            return;
        }
    }
    Input([&] {
        // A key that has no mapping (0) is not sent as KeyDown. Its text may still be typed below.
        if (k.Key) used = v->KeyDown(k);
        QString text = event->text();
        // Typed text reaches the engine only in the edit state: one KeyPress per Unicode code
        // point, each with the key's shift state.
        if (!text.isEmpty() && FView->State() == vsEdit) {
            for (char32_t c : text.toUcs4()) {
                TdtpKeyEvent ch;
                ch.Char = c;
                ch.Shift = k.Shift;
                v->KeyPress(ch);
            }
            used = true;
        }
    });
    // Keys the engine did not use go to the scroll area, which passes them on in Qt's usual way.
    if (used) event->accept();
    else QAbstractScrollArea::keyPressEvent(event);
}

void DocumentView::keyReleaseEvent(QKeyEvent* event) {
    if (TdtpViewer* v = Viewer()) {
        TdtpKeyEvent k;
        k.Key = VirtualKeyOf(event->key());
        k.Shift = ShiftOf(event->modifiers());
        Input([&] { v->KeyUp(k); });
    }
    // The release always also goes to the scroll area.
    QAbstractScrollArea::keyReleaseEvent(event);
}

void DocumentView::focusOutEvent(QFocusEvent* event) {
    // A drag never outlives the focus: its undo step closes here.
    if (TdtpViewer* v = Viewer()) Input([&] { v->CaptureLost(); });
    QAbstractScrollArea::focusOutEvent(event);
}

bool DocumentView::focusNextPrevChild(bool next) {
    // Tab belongs to the view (it cycles the selection).
    if (FView) return false;
    return QAbstractScrollArea::focusNextPrevChild(next);
}

bool DocumentView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::Leave || event->type() == QEvent::UngrabMouse) {
        // Losing the mouse grab ends any drag, as losing focus does.
        if (event->type() == QEvent::UngrabMouse)
            if (TdtpViewer* v = Viewer()) Input([&] { v->CaptureLost(); });
    }
    return QAbstractScrollArea::viewportEvent(event);
}

QImage DocumentView::SelectionPicture() const {
    TdtpPage* page = CurrentPage();
    if (!FDoc || !page) return {};
    std::vector<TdtpShape*> shapes;
    TFloatRect box;
    // The box joins the ParentRect(true) bounds of every selected, visible shape on the current
    // page.
    for (auto& s : page->ShapeList()) {
        if (!s->Selected() || !s->Visible()) continue;
        const TFloatRect r = s->ParentRect(true);
        box = shapes.empty() ? r
                             : TFloatRect(std::min(box.Left, r.Left), std::min(box.Top, r.Top),
                                          std::max(box.Right, r.Right), std::max(box.Bottom, r.Bottom));
        shapes.push_back(s.get());
    }
    // Also leaves when a NaN or zero-size box fails the > 0 tests.
    if (shapes.empty() || !(box.Width() > 0) || !(box.Height() > 0)) return {};
    double dpm = FDoc->ScreenDpm();
    const double side = std::max(box.Width(), box.Height()) * dpm;
    if (!(side > 0) || !std::isfinite(side)) return {};
    // Scales down so the longer side fits. A box of 200 by 100 at ScreenDpm 8 has a side of 1600,
    // so the scale becomes 8·1024/1600 = 5.12, giving 1024 by 512.
    if (side > kMaxDragPicture) dpm *= kMaxDragPicture / side;
    const int w = std::max(1, CeilInt(box.Width() * dpm)), h = std::max(1, CeilInt(box.Height() * dpm));
    TBitmap32 bmp(w, h);
    TDeviceContext dc = FDoc->ScreenDeviceContext();
    // A background of 0 leaves every pixel that no shape covers transparent.
    dc.Background = 0;
    dc.ActualDpm = float(dpm);
    // The area the bitmap's whole pixels cover.
    const TFloatRect area(box.Left, box.Top, float(box.Left + w / dpm), float(box.Top + h / dpm));
    for (TdtpShape* s : shapes) s->Render(bmp, area, false, dc);
    QImage img(reinterpret_cast<const uchar*>(bmp.Bits()), w, h, w * 4, QImage::Format_ARGB32);
    // The copy detaches the image from bmp, whose memory is freed on return.
    return img.copy();
}

QMimeData* DocumentView::SelectionMimeData() const {
    // Returns null with no selection or empty XML. Otherwise the caller owns the new object.
    if (!FDoc || !FDoc->HasSelection()) return nullptr;
    const std::string xml = FDoc->SelectionClipboardText();
    if (xml.empty()) return nullptr;
    auto* mime = new QMimeData;
    mime->setData(kShapesMime, QByteArray::fromStdString(xml));
    // The view's token travels with the shapes so IsOwnDrag can recognise a drop that came from
    // here.
    mime->setData(kShapesOriginMime, FDragToken);
    const QImage picture = SelectionPicture();
    if (!picture.isNull()) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        // The PNG is added only if a picture was rendered and encoding it succeeded. The shapes
        // are carried either way.
        if (picture.save(&buffer, "PNG")) mime->setData(QStringLiteral("image/png"), png);
    }
    return mime;
}

bool DocumentView::IsOwnDrag(const QMimeData* mime) const {
    return mime && mime->hasFormat(kShapesMime) && mime->data(kShapesOriginMime) == FDragToken;
}

void DocumentView::StartExternalDrag() {
    QMimeData* mime = nullptr;
    try {
        // A failure while building the data cancels the drag quietly.
        mime = SelectionMimeData();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "orlenza: %s\n", e.what());
    }
    if (!mime) return;
    if (ExternalDragHook) {
        ExternalDragHook(mime);
        // The hook must not keep the pointer, because the data is deleted as soon as it returns.
        delete mime;
        return;
    }
    auto* drag = new QDrag(this);
    // The QDrag takes ownership of the data.
    drag->setMimeData(mime);
    const QImage thumb = QImage::fromData(mime->data(QStringLiteral("image/png")), "PNG");
    if (!thumb.isNull()) {
        // The preview is at most 128 pixels on its longer side, keeping its proportions.
        drag->setPixmap(QPixmap::fromImage(thumb.scaled(128, 128, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    }
    // Copies: the shapes stay where they are in this window.
    drag->exec(Qt::CopyAction, Qt::CopyAction);
}

// The grab renders the viewport at its device pixel ratio.
QImage DocumentView::RenderClient() { return viewport()->grab().toImage(); }

} // namespace orlenza
