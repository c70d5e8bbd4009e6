// The rulers around the document view on the offscreen platform: they follow
// zoom and scroll (page 0 under the page's edge), show the hair line at the
// pointer, drag a new guide out of the top ruler onto the page (saved and
// read back with the project), move a guide inside the view and delete one
// dragged off the page, and remember nothing of a click without a move.
#include "base/streams.h"
#include "core/document.h"
#include "core/page.h"
#include "editing/view_state.h"
#include "project/engine_setup.h"
#include "ui/document_view.h"
#include "ui/rulers.h"

#include <QVBoxLayout>
#include <QtTest>

#include <cmath>
#include <memory>

using namespace orlenza;

class RulersTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void rulersFollowZoomAndScroll();
    void guideDraggedFromTheRulerLandsOnThePageAndIsSaved();
    void guidesMoveInsideTheViewAndLeaveOffThePage();

private:
    // Client pixel (viewport) of a page point.
    QPoint ClientOf(TFloatPoint page) const;
    // A client pixel in a ruler's pixels.
    QPoint InRuler(const QWidget* ruler, QPoint client) const {
        return ruler->mapFrom(FFrame, FView->viewport()->mapTo(FFrame, client));
    }
    std::unique_ptr<TdtpDocument> FDoc;
    std::unique_ptr<QWidget> FWindow;
    DocumentView* FView = nullptr;
    RulersFrame* FFrame = nullptr;
};

void RulersTest::init() {
    RegisterEngineClasses();
    FDoc = std::make_unique<TdtpDocument>();
    FWindow = std::make_unique<QWidget>();
    auto* lay = new QVBoxLayout(FWindow.get());
    lay->setContentsMargins(0, 0, 0, 0);
    FView = new DocumentView();
    FFrame = new RulersFrame(FView, FWindow.get());
    lay->addWidget(FFrame);
    FWindow->resize(800, 600);
    FWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(FWindow.get()));
    FView->SetDocument(FDoc.get());
    FFrame->SetUnits(ruMilli);
    QCoreApplication::processEvents();
}

void RulersTest::cleanup() {
    if (FView) FView->SetDocument(nullptr);
    FWindow.reset();
    FDoc.reset();
}

QPoint RulersTest::ClientOf(TFloatPoint page) const {
    const TFloatPoint d = FDoc->CurrentPage()->ShapeToDoc(page);
    const TFloatPoint s = FDoc->DocToScreen(d);
    const double dpr = FView->Dpr();
    return QPoint(int(std::lround(s.X / dpr)), int(std::lround(s.Y / dpr)));
}

void RulersTest::rulersFollowZoomAndScroll() {
    for (float zoom : {100.f, 200.f}) {
        FView->ViewState()->SetZoomPercent(zoom);
        QCoreApplication::processEvents();
        FFrame->UpdateRulers();
        // The label "0" of the top ruler stands where the page's left edge
        // lies in the view, the left ruler's where its top edge lies.
        const QPoint origin = ClientOf({0, 0});
        const QPoint inTop = InRuler(FFrame->TopRuler(), origin);
        const QPoint inLeft = InRuler(FFrame->LeftRuler(), origin);
        bool top0 = false, left0 = false;
        for (const TRulerLabel& l : FFrame->TopRuler()->Layout().Labels)
            top0 |= l.Text == "0" && std::abs(l.Pos - inTop.x()) <= 1;
        for (const TRulerLabel& l : FFrame->LeftRuler()->Layout().Labels)
            left0 |= l.Text == "0" && std::abs(l.Pos - inLeft.y()) <= 1;
        QVERIFY2(top0 || inTop.x() < 0 || inTop.x() > FFrame->TopRuler()->width(), qPrintable(QString::number(zoom)));
        QVERIFY(left0 || inLeft.y() < 0 || inLeft.y() > FFrame->LeftRuler()->height());
        // Millimetres: labels 10 px per mm at this zoom's scale apart.
        const TRulerLayout l = FFrame->TopRuler()->Layout();
        QVERIFY(l.Labels.size() >= 2);
        QCOMPARE(l.PixPerUnit, double(FDoc->ScreenDpm() / FView->Dpr()));
    }
    // The hair line follows the pointer over the view.
    const QPoint at(120, 90);
    QTest::mouseMove(FView->viewport(), at);
    QCoreApplication::processEvents();
    QCOMPARE(FFrame->TopRuler()->HairLinePos(), InRuler(FFrame->TopRuler(), at).x());
    QCOMPARE(FFrame->LeftRuler()->HairLinePos(), InRuler(FFrame->LeftRuler(), at).y());
    // Hidden rulers leave the view alone.
    FFrame->SetRulersVisible(false);
    QVERIFY(!FFrame->TopRuler()->isVisible());
    QVERIFY(FView->isVisible());
}

void RulersTest::guideDraggedFromTheRulerLandsOnThePageAndIsSaved() {
    FView->ViewState()->SetZoomPercent(50);
    QCoreApplication::processEvents();
    TdtpPage* page = FDoc->CurrentPage();
    RulerWidget* top = FFrame->TopRuler();
    const QPoint target = ClientOf({60, 100});
    const QPoint inRuler = InRuler(top, target);
    // A click on the ruler without a move adds nothing.
    QTest::mouseClick(top, Qt::LeftButton, {}, QPoint(inRuler.x(), 5));
    QCOMPARE(page->PageGuides().GuideCount(), 0);
    // Press on the ruler, drag down into the page, release.
    QTest::mousePress(top, Qt::LeftButton, {}, QPoint(inRuler.x(), 5));
    QMouseEvent move(QEvent::MouseMove, QPointF(inRuler), top->mapToGlobal(QPointF(inRuler)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(top, &move);
    QTest::mouseRelease(top, Qt::LeftButton, {}, inRuler);
    QCOMPARE(page->PageGuides().GuideCount(), 1);
    const TdtpGuide g = page->PageGuides().Guides()[0];
    QVERIFY(g.Horizontal());
    const float mmPerPx = float(FView->Dpr() / FDoc->ScreenDpm());
    QVERIFY2(std::fabs(g.StartPoint.Y - 100) <= mmPerPx, qPrintable(QString::number(g.StartPoint.Y)));
    QCOMPARE(g.EndPoint.X, page->PageWidth());
    QVERIFY(page->Modified());

    // Saved with the project and read back.
    TMemoryStream s;
    FDoc->SaveToStream(s);
    TdtpDocument back;
    s.SetPosition(0);
    back.LoadFromStream(s);
    QCOMPARE(back.CurrentPage()->PageGuides().GuideCount(), 1);
    QCOMPARE(back.CurrentPage()->PageGuides().Guides()[0].StartPoint.Y, g.StartPoint.Y);
}

void RulersTest::guidesMoveInsideTheViewAndLeaveOffThePage() {
    FView->ViewState()->SetZoomPercent(50);
    QCoreApplication::processEvents();
    TdtpPage* page = FDoc->CurrentPage();
    page->PageGuides().Append({{80, 0}, {80, page->PageHeight()}});
    QWidget* vp = FView->viewport();
    // Grab the vertical guide in the view and move it 20 mm right.
    QTest::mousePress(vp, Qt::LeftButton, {}, ClientOf({80, 50}));
    QVERIFY(page->SelectedGuideIsMoving());
    const QPoint to = ClientOf({100, 50});
    QMouseEvent move(QEvent::MouseMove, QPointF(to), vp->mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(vp, &move);
    QTest::mouseRelease(vp, Qt::LeftButton, {}, to);
    QCOMPARE(page->PageGuides().GuideCount(), 1);
    QVERIFY(std::fabs(page->PageGuides().Guides()[0].StartPoint.X - 100) < 1);
    // Dragged left of the page and let go there: deleted.
    const QPoint from = ClientOf({page->PageGuides().Guides()[0].StartPoint.X, 50});
    const QPoint off = ClientOf({-5, 50});
    QTest::mousePress(vp, Qt::LeftButton, {}, from);
    QMouseEvent out(QEvent::MouseMove, QPointF(off), vp->mapToGlobal(QPointF(off)), Qt::NoButton, Qt::LeftButton,
                    Qt::NoModifier);
    QApplication::sendEvent(vp, &out);
    QTest::mouseRelease(vp, Qt::LeftButton, {}, off);
    QCOMPARE(page->PageGuides().GuideCount(), 0);
}

QTEST_MAIN(RulersTest)
#include "rulers_test.moc"
