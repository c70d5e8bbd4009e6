#pragma once
// The rulers around the document view: a top and a left ruler with a scale
// in the chosen unit that follows zoom and scroll, hair lines at the
// pointer, a corner showing the unit (a click chooses another), and guides:
// dragged out of a ruler onto the page, moved inside the view, deleted by
// dragging them off the page. What the rulers show is laid out by the engine
// (editing/ruler_layout.h); these widgets only draw it.
#include "editing/ruler_layout.h"

#include <QWidget>

class QGridLayout;

namespace orlenza {

class DocumentView;
class TdtpPage;

class RulerWidget : public QWidget {
    Q_OBJECT
public:
    RulerWidget(TRulerDir dir, QWidget* parent = nullptr);
    TRulerDir Direction() const { return FParams.Direction; }
    // The ruler as laid out now (pixels of this widget).
    TRulerParams Params() const;
    TRulerLayout Layout() const;
    void SetScale(TRulerUnits units, double screenDpm, double offset);
    // The hair line at a position along the ruler (-1: none).
    int HairLinePos() const { return FHairLinePos; }
    void SetHairLinePos(int pos);
    QSize sizeHint() const override;

signals:
    // A guide dragged out of the ruler: press, moves, release, at positions
    // of this widget.
    void guideDragStarted(QPoint pos);
    void guideDragMoved(QPoint pos);
    void guideDragFinished(QPoint pos);

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QRect HairLineRect(int pos) const;
    TRulerParams FParams;
    int FHairLinePos = -1;
    bool FDragging = false;
};

class RulerCorner : public QWidget {
    Q_OBJECT
public:
    explicit RulerCorner(QWidget* parent = nullptr);
    TRulerUnits Units() const { return FUnits; }
    void SetUnits(TRulerUnits u);
    QSize sizeHint() const override { return {24, 24}; }

signals:
    // The user chose another unit from the corner's menu.
    void unitsChosen(TRulerUnits units);

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    TRulerUnits FUnits = ruMilli;
};

// The document view with its rulers. It keeps the rulers in step with the
// view (zoom, scroll, unit) and moves guides with the mouse.
class RulersFrame : public QWidget {
    Q_OBJECT
public:
    RulersFrame(DocumentView* view, QWidget* parent = nullptr);
    DocumentView* View() const { return FView; }
    RulerWidget* TopRuler() const { return FTop; }
    RulerWidget* LeftRuler() const { return FLeft; }
    RulerCorner* Corner() const { return FCorner; }

    bool RulersVisible() const { return FRulersVisible; }
    void SetRulersVisible(bool on);
    TRulerUnits Units() const { return FCorner->Units(); }
    void SetUnits(TRulerUnits u);
    // Scale and offset of both rulers from the view's zoom and scroll.
    void UpdateRulers();

    // Page millimetres under a point of a widget (the view's client area
    // continued under the rulers); false without a current page.
    bool PagePoint(const QWidget* from, QPoint pos, TFloatPoint& page) const;

signals:
    void unitsChosen(TRulerUnits units);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    TdtpPage* CurrentPage() const;
    void ShowRulers();
    void GuideFromRuler(RulerWidget* r, int phase, QPoint pos);

    DocumentView* FView;
    RulerWidget* FTop;
    RulerWidget* FLeft;
    RulerCorner* FCorner;
    bool FRulersVisible = true;
    bool FMovingGuide = false;
};

} // namespace orlenza
