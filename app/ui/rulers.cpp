/*
 * Builds the rulers, the unit corner and the guide handling around the document view. RulersFrame
 * puts the corner, the top and left RulerWidget and the view into one grid, and filters the view's
 * viewport events. Each viewport paint, scroll or zoom calls UpdateRulers, which turns each
 * ruler's pixel 0 into page millimetres through PagePoint and passes the scale and offset to
 * SetScale. A RulerWidget keeps only its parameters and a hair-line position; LayoutRuler works
 * out what its paintEvent draws. A guide drag starts in a ruler (three signals, sent to
 * GuideFromRuler as phases 0, 1 and 2) or on the viewport, where the filter takes presses that hit
 * a guide.
 */
#include "ui/rulers.h"

#include "core/document.h"
#include "core/page.h"
#include "ui/document_view.h"

#include <QEvent>
#include <QGridLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <qdrawutil.h>

#include <cmath>

namespace orlenza {

namespace {

// Cross size of both rulers and of the corner square, in logical pixels. The corner and the rulers
// must share it so that the grid's first row and first column line up.
constexpr int kRulerThickness = 24;

// Adapts Qt font metrics to the engine's two layout callbacks: a string's advance width, and a
// height that ignores the string. The QFontMetrics is captured by value, so the lambdas stay valid
// after the caller's temporary is gone.
TRulerFontMetrics MetricsOf(const QFontMetrics& fm) {
    return {[fm](const std::string& s) { return fm.horizontalAdvance(QString::fromStdString(s)); },
            [fm](const std::string&) { return fm.height(); }};
}

// Builds the QRect from the origin plus Width() and Height(), so its size is the engine rect's
// size.
QRect ToQRect(const TRect& r) { return QRect(r.Left, r.Top, r.Width(), r.Height()); }

// Text whose top-left (as the text runs) is at `at`: upright, running up
// (left rulers) or running down (right rulers).
void DrawRulerText(QPainter& p, TRulerDir dir, TPoint at, const QString& text) {
    // drawText places the baseline at the given y, so drawing at the ascent puts the glyph tops on
    // the translated origin.
    const int ascent = p.fontMetrics().ascent();
    p.save();
    p.translate(at.X, at.Y);
    // The rotation is about `at` after the translate, so the top-left stays fixed and only the
    // reading direction turns. Top and bottom rulers draw without rotation.
    if (dir == rdLeft) p.rotate(-90);
    else if (dir == rdRight) p.rotate(90);
    p.drawText(0, ascent, text);
    // Restoring drops the translate and rotate, so each label starts again from plain widget
    // coordinates.
    p.restore();
}

} // namespace

// ---------------------------------------------------------------- RulerWidget

RulerWidget::RulerWidget(TRulerDir dir, QWidget* parent) : QWidget(parent) {
    // Defaults before the first SetScale: flat look, millimetres, with ScreenDpm and Offset left
    // at their TRulerParams values.
    FParams.Direction = dir;
    FParams.Flat = true;
    FParams.Units = ruMilli;
    // Only the top and left rulers get their own object names; bottom and right rulers share the
    // generic name.
    setObjectName(dir == rdTop ? "RulerTop" : dir == rdLeft ? "RulerLeft" : "Ruler");
    // paintEvent fills the whole rect first, so Qt can skip erasing the background.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Only the cross size is fixed; the length follows the grid cell the ruler sits in.
    if (dir == rdTop || dir == rdBottom) setFixedHeight(kRulerThickness);
    else setFixedWidth(kRulerThickness);
    // The cursor shows which way a guide dragged out of this ruler will move: a horizontal ruler
    // gives a horizontal guide that moves up and down.
    setCursor(dir == rdTop || dir == rdBottom ? Qt::SplitVCursor : Qt::SplitHCursor);
}

QSize RulerWidget::sizeHint() const {
    // 200 is only a nominal length; the frame's grid stretch decides the real one.
    const bool h = FParams.Direction == rdTop || FParams.Direction == rdBottom;
    return h ? QSize(200, kRulerThickness) : QSize(kRulerThickness, 200);
}

// FParams holds no size, so a resize needs no bookkeeping; the current width and height are added
// on each call.
TRulerParams RulerWidget::Params() const {
    TRulerParams p = FParams;
    p.Width = width();
    p.Height = height();
    return p;
}

// Nothing is cached: each paint and each hair-line lookup lays the ruler out again from the
// current size and font.
TRulerLayout RulerWidget::Layout() const { return LayoutRuler(Params(), MetricsOf(fontMetrics())); }

void RulerWidget::SetScale(TRulerUnits units, double screenDpm, double offset) {
    // UpdateRulers runs on every viewport paint, so this exact comparison is what keeps an
    // unchanged ruler from repainting again and again; any change at all leads to one update().
    if (units == FParams.Units && screenDpm == FParams.ScreenDpm && offset == FParams.Offset) return;
    FParams.Units = units;
    FParams.ScreenDpm = screenDpm;
    FParams.Offset = offset;
    update();
}

QRect RulerWidget::HairLineRect(int pos) const {
    // The hair-line strip comes from the engine and depends on the font height and the ruler's
    // current size.
    return ToQRect(RulerHairLineRect(Params(), fontMetrics().height(), pos, hlsLine));
}

void RulerWidget::SetHairLinePos(int pos) {
    // Both the old strip and the new strip are invalidated: the old one so its inverted pixels are
    // painted over, the new one so the line appears, and nothing else is repainted.
    if (pos == FHairLinePos) return;
    update(HairLineRect(FHairLinePos));
    FHairLinePos = pos;
    update(HairLineRect(FHairLinePos));
}

void RulerWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const TRulerLayout l = Layout();
    // The window colour covers the whole widget first (needed for WA_OpaquePaintEvent). The shaded
    // panel is drawn only when Flat is false.
    p.fillRect(rect(), palette().window());
    if (!FParams.Flat) qDrawShadePanel(&p, rect(), palette(), false, 1);
    // The scale strip in the base colour; labels and ticks are drawn on top of it.
    p.fillRect(ToQRect(l.Strip), palette().base());
    p.setPen(palette().color(QPalette::WindowText));
    for (const TRulerLabel& lab : l.Labels) DrawRulerText(p, FParams.Direction, lab.At, QString::fromStdString(lab.Text));
    // Example: a tick from (10,20) to (10,14) has dy = +1 and is drawn to (10,15), so it covers
    // rows 20 down to 15, which is six pixels and not seven.
    for (const TRulerTick& t : l.Ticks) {
        // The end point is not part of the tick.
        const int dx = t.To.X > t.From.X ? -1 : t.To.X < t.From.X ? 1 : 0;
        const int dy = t.To.Y > t.From.Y ? -1 : t.To.Y < t.From.Y ? 1 : 0;
        p.drawLine(t.From.X, t.From.Y, t.To.X + dx, t.To.Y + dy);
    }
    if (FHairLinePos != -1) {
        // NotDestination inverts the pixels under the rect and ignores the fill colour, so the
        // line shows on any background. Painting it again restores the pixels.
        p.setCompositionMode(QPainter::RasterOp_NotDestination);
        p.fillRect(HairLineRect(FHairLinePos), Qt::black);
    }
}

void RulerWidget::mousePressEvent(QMouseEvent* e) {
    // Only a left press starts a guide drag. FDragging ties the later release to a press made on
    // this ruler.
    if (e->button() != Qt::LeftButton) return;
    FDragging = true;
    emit guideDragStarted(e->position().toPoint());
}

void RulerWidget::mouseMoveEvent(QMouseEvent* e) {
    // Moves are forwarded only while a drag from this ruler is in progress and the left button is
    // still held.
    if (FDragging && (e->buttons() & Qt::LeftButton)) emit guideDragMoved(e->position().toPoint());
}

void RulerWidget::mouseReleaseEvent(QMouseEvent* e) {
    // A release with no matching press (for example a press that started elsewhere) sends nothing.
    if (!FDragging || e->button() != Qt::LeftButton) return;
    FDragging = false;
    emit guideDragFinished(e->position().toPoint());
}

// ---------------------------------------------------------------- RulerCorner

RulerCorner::RulerCorner(QWidget* parent) : QWidget(parent) {
    // The corner is fixed at the rulers' thickness, so it fills the grid cell where they meet.
    setObjectName("RulerCorner");
    setFixedSize(kRulerThickness, kRulerThickness);
    SetUnits(ruMilli);
}

void RulerCorner::SetUnits(TRulerUnits u) {
    // The empty tooltip lets the constructor's first call through even though FUnits already
    // defaults to ruMilli; after that, choosing the same unit again does nothing.
    if (u == FUnits && !toolTip().isEmpty()) return;
    FUnits = u;
    setToolTip(QString::fromLatin1(RulerUnitHint(u)));
    update();
}

void RulerCorner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    // Laid out as a left-top corner in the current unit, using the corner's size and the widget's
    // font.
    const TRulerCornerLayout l =
        LayoutRulerCorner(width(), height(), true, cpLeftTop, FUnits, MetricsOf(fontMetrics()));
    p.fillRect(ToQRect(l.Across), palette().base());
    p.fillRect(ToQRect(l.Along), palette().base());
    p.setPen(palette().color(QPalette::WindowText));
    // The unit text is drawn upright, like a top ruler's labels.
    DrawRulerText(p, rdTop, l.TextAt, QString::fromStdString(l.Text));
}

void RulerCorner::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    // The menu lists four units with the current one checked; each action stores its enum value as
    // an int.
    QMenu menu(this);
    for (TRulerUnits u : {ruMilli, ruCenti, ruInch, ruPixel}) {
        QAction* a = menu.addAction(QString::fromLatin1(RulerUnitText(u)));
        a->setToolTip(QString::fromLatin1(RulerUnitHint(u)));
        a->setCheckable(true);
        a->setChecked(u == FUnits);
        a->setData(int(u));
    }
    // The menu opens under the corner and blocks until it closes. A dismissed menu returns null
    // and changes nothing.
    if (QAction* chosen = menu.exec(mapToGlobal(QPoint(0, height())))) {
        const auto u = TRulerUnits(chosen->data().toInt());
        // The corner takes the new unit before the signal goes out, so the frame's UpdateRulers
        // reads the new value from Units().
        SetUnits(u);
        emit unitsChosen(u);
    }
}

// ---------------------------------------------------------------- RulersFrame

RulersFrame::RulersFrame(DocumentView* view, QWidget* parent) : QWidget(parent), FView(view) {
    setObjectName("Rulers");
    // A 2×2 grid with no margins or spacing: corner, top ruler, left ruler, view. Stretch on row 1
    // and column 1 gives all spare space to the view.
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    FCorner = new RulerCorner(this);
    FTop = new RulerWidget(rdTop, this);
    FLeft = new RulerWidget(rdLeft, this);
    // The view is reparented into this frame, so it is destroyed with the frame.
    view->setParent(this);
    grid->addWidget(FCorner, 0, 0);
    grid->addWidget(FTop, 0, 1);
    grid->addWidget(FLeft, 1, 0);
    grid->addWidget(view, 1, 1);
    grid->setRowStretch(1, 1);
    grid->setColumnStretch(1, 1);

    // Each ruler's drag signals become phases 0 (start), 1 (move) and 2 (finish). The captured
    // ruler tells GuideFromRuler which orientation the guide has.
    for (RulerWidget* r : {FTop, FLeft}) {
        connect(r, &RulerWidget::guideDragStarted, this, [this, r](QPoint p) { GuideFromRuler(r, 0, p); });
        connect(r, &RulerWidget::guideDragMoved, this, [this, r](QPoint p) { GuideFromRuler(r, 1, p); });
        connect(r, &RulerWidget::guideDragFinished, this, [this, r](QPoint p) { GuideFromRuler(r, 2, p); });
    }
    connect(FCorner, &RulerCorner::unitsChosen, this, [this](TRulerUnits u) {
        UpdateRulers();
        emit unitsChosen(u);
    });
    // Zoom, scroll and page changes all end in a paint of the view: the
    // rulers follow there (they repaint only when their scale moved).
    view->viewport()->installEventFilter(this);
    // The view's own Show and Hide events reach eventFilter, which calls ShowRulers.
    view->installEventFilter(this); // the rulers hide and show with the view
    // Tracking makes the viewport send MouseMove without a pressed button, which the hair lines
    // need to follow the pointer.
    view->viewport()->setMouseTracking(true);
    // Scrolling and zooming also update the rulers directly, not only through the repaint they
    // cause.
    connect(view->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { UpdateRulers(); });
    connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { UpdateRulers(); });
    connect(view, &DocumentView::zoomChanged, this, [this] { UpdateRulers(); });
}

void RulersFrame::SetRulersVisible(bool on) {
    // The user's choice is stored apart from the widgets' visibility, because ShowRulers combines
    // it with the view's state.
    FRulersVisible = on;
    ShowRulers();
}

void RulersFrame::ShowRulers() {
    // isHidden checks only the view's own hidden flag, not its ancestors, so the rulers are not
    // hidden just because the window is not shown yet.
    const bool on = FRulersVisible && !FView->isHidden();
    FTop->setVisible(on);
    FLeft->setVisible(on);
    FCorner->setVisible(on);
    // UpdateRulers returns early while the rulers are off, so their scale is brought up to date
    // when they are shown.
    if (on) UpdateRulers();
}

void RulersFrame::SetUnits(TRulerUnits u) {
    FCorner->SetUnits(u);
    UpdateRulers();
}

TdtpPage* RulersFrame::CurrentPage() const {
    TdtpDocument* doc = FView->Document();
    // Null when the view has no document or the document has no current page.
    return doc ? doc->CurrentPage() : nullptr;
}

bool RulersFrame::PagePoint(const QWidget* from, QPoint pos, TFloatPoint& page) const {
    TdtpDocument* doc = FView->Document();
    TdtpPage* p = CurrentPage();
    // The view also needs a view state; without one, no point can be mapped.
    if (!doc || !p || !FView->ViewState()) return false;
    // The point goes through the frame's coordinates into the viewport's, so points under a ruler
    // come out with negative viewport coordinates, for example y = -24 at the top ruler's pixel
    // row 0.
    const QPoint vp = FView->viewport()->mapFrom(this, from->mapTo(this, pos));
    // Viewport coordinates are logical pixels; ScreenToDoc takes device pixels, so they are scaled
    // by the device pixel ratio first.
    const double dpr = FView->Dpr();
    const TFloatPoint d = doc->ScreenToDoc(TFloatPoint(float(vp.x() * dpr), float(vp.y() * dpr)));
    page = p->DocToShape(d);
    // A mapping that gives NaN or infinity counts as failure, so callers never pass such a page
    // point on.
    return std::isfinite(page.X) && std::isfinite(page.Y);
}

void RulersFrame::UpdateRulers() {
    TdtpDocument* doc = FView->Document();
    if (!FRulersVisible || !doc || !CurrentPage()) return;
    // Ruler pixel 0 lines up with the view's client area under it; the
    // rulers draw in logical pixels, the document counts device pixels.
    const double dpm = doc->ScreenDpm() / FView->Dpr();
    TFloatPoint top, left;
    // The top ruler shares the viewport's columns and the left ruler shares its rows, so only
    // top.X and left.Y are used. Example: page x = -10 mm at ruler pixel 0 with dpm 4 gives an
    // offset of -40.
    if (!PagePoint(FTop, QPoint(0, 0), top) || !PagePoint(FLeft, QPoint(0, 0), left)) return;
    const TRulerUnits u = FCorner->Units();
    FTop->SetScale(u, dpm, dpm * top.X);
    FLeft->SetScale(u, dpm, dpm * left.Y);
}

void RulersFrame::GuideFromRuler(RulerWidget* r, int phase, QPoint pos) {
    TdtpDocument* doc = FView->Document();
    TdtpPage* page = CurrentPage();
    // Guides can be made or moved only while the document shows them.
    if (!doc || !page || !doc->GuidesVisible()) return;
    TFloatPoint p;
    // The page point is worked out before the phase test, but phase 0 does not use it.
    const bool inPage = PagePoint(r, pos, p);
    if (phase == 0) {
        // A drag from the top ruler makes a horizontal guide; a drag from the left ruler makes a
        // vertical one.
        page->StartNewGuide(r == FTop);
        return;
    }
    // Moves and the release are ignored unless the page reports a guide in motion, for example
    // after a press on a page where StartNewGuide selected nothing.
    if (!page->SelectedGuideIsMoving()) return;
    if (phase == 1) {
        // A point that cannot be mapped leaves the guide where it was, but the hair lines still
        // follow the pointer.
        if (inPage) page->MoveSelectedGuide(p);
        // Hair lines where the pointer is (the rulers and the view meet in this frame).
        const QPoint at = r->mapTo(this, pos);
        FTop->SetHairLinePos(FTop->mapFrom(this, at).x());
        FLeft->SetHairLinePos(FLeft->mapFrom(this, at).y());
        return;
    }
    // Phase 2 hands the last point to the page, which ends the move.
    page->FinishGuideMove(p);
}

bool RulersFrame::eventFilter(QObject* watched, QEvent* e) {
    // This check does not return, so a Show or Hide of the view still goes on to the base filter
    // below.
    if (watched == FView && (e->type() == QEvent::Hide || e->type() == QEvent::Show)) ShowRulers();
    if (watched != FView->viewport()) return QWidget::eventFilter(watched, e);
    switch (e->type()) {
    // The paint is not consumed; the view still paints after the rulers take its new scale.
    case QEvent::Paint: UpdateRulers(); break;
    case QEvent::Leave:
        // The pointer has left the viewport, so both hair lines are removed (-1).
        FTop->SetHairLinePos(-1);
        FLeft->SetHairLinePos(-1);
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease: {
        auto* m = static_cast<QMouseEvent*>(e);
        const QPoint pos = m->position().toPoint();
        // Hair lines follow only plain moves, and only while the rulers are on.
        if (e->type() == QEvent::MouseMove && FRulersVisible) {
            const QPoint at = FView->viewport()->mapTo(this, pos);
            FTop->SetHairLinePos(FTop->mapFrom(this, at).x());
            FLeft->SetHairLinePos(FLeft->mapFrom(this, at).y());
        }
        TdtpDocument* doc = FView->Document();
        TdtpPage* page = CurrentPage();
        TFloatPoint p;
        // Without a visible guide layer or a mappable point, the event is left to the view (break,
        // then the base filter).
        if (!doc || !page || !doc->GuidesVisible() || !PagePoint(FView->viewport(), pos, p)) break;
        // A guide under the pointer takes the press before the shapes do.
        if (e->type() == QEvent::MouseButtonPress && m->button() == Qt::LeftButton) {
            // Returning true keeps the view from also selecting or dragging a shape under the
            // guide. A press that misses every guide goes on to the view.
            if (!page->StartGuideMove(p)) break;
            FMovingGuide = true;
            const TdtpGuide* g = page->PageGuides().GuideByIndex(page->SelectedGuideIndex());
            // A horizontal guide moves up and down, so it gets the vertical split cursor; a guide
            // that cannot be found by its index gets the horizontal one.
            FView->viewport()->setCursor(g && g->Horizontal() ? Qt::SplitVCursor : Qt::SplitHCursor);
            return true;
        }
        // From here on, events are consumed only while a viewport guide drag is active.
        if (!FMovingGuide) break;
        if (e->type() == QEvent::MouseMove) {
            page->MoveSelectedGuide(p);
        } else if (m->button() == Qt::LeftButton) {
            page->FinishGuideMove(p);
            FMovingGuide = false;
            FView->viewport()->unsetCursor();
        }
        return true;
    }
    default: break;
    }
    return QWidget::eventFilter(watched, e);
}

} // namespace orlenza
