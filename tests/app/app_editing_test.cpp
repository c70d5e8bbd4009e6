// Editing in the main window on the offscreen platform: a photo dragged by
// the mouse moves by the millimetres the pointer moved, Delete removes it,
// undo brings both back; the handles are drawn over the page; shapes are
// inserted by dragging their rectangle; the crop dialog changes the crop in
// one undo step and keeps its band inside the margin.
#include "core/document.h"
#include "core/page.h"
#include "project/engine_setup.h"
#include "shapes/bitmap_shape.h"
#include "shapes/polygon_shape.h"
#include "text/edit_overlay.h"
#include "text/text_shape.h"
#include "ui/document_view.h"
#include "ui/edit_commands.h"
#include "ui/frm_crop_bitmap.h"
#include "ui/frm_main.h"

#include "app_fixtures.h"

#include <QAction>
#include <QClipboard>
#include <QMimeData>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <memory>

using namespace orlenza;
using namespace orlenza::test;

class AppEditingTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { RegisterEngineClasses(); }
    void init();
    void cleanup() { FDir.reset(); }

    void dragMovesPhotoDeleteAndUndo();
    void snapToGridFromTheViewMenu();
    void selectedPhotoShowsHandlesOverThePage();
    void insertRectangleByDragging();
    void cropDialogChangesTheCropInOneStep();
    void clipboardKeysBelongToTheEditedText();
    void editedTextShowsBlinkingCaretAndHatchedSelection();
    void shapesDraggedOutOfTheWindowCarryTheirCopies();

private:
    std::unique_ptr<TfrmMain> Open(const QString& project);
    // A text shape at (30, 40) mm, opened for editing by a double click
    // with the caret after its last character.
    TdtpTextShape* EditText(TfrmMain& w, const std::u16string& text = u"Hello ");
    QString P(const char* name) const { return FDir->filePath(name); }
    // A point of the current page (mm) in the view's logical pixels.
    QPointF At(TfrmMain& w, float x, float y);
    void Mouse(QWidget* target, QEvent::Type type, QPointF pos, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers mods = Qt::NoModifier);

    std::unique_ptr<QTemporaryDir> FDir;
};

void AppEditingTest::init() {
    FDir = std::make_unique<QTemporaryDir>();
    QDir().mkpath(P("prog/lang"));
    QFile::copy(ORLENZA_SOURCE_DATA "/English.lng", P("prog/lang/English.lng"));
    qputenv("ORLENZA_PROGRAM_DIR", P("prog").toUtf8());
    qputenv("ORLENZA_SETTINGS_DIR", P("settings").toUtf8());
    qputenv("ORLENZA_DOCUMENTS_DIR", P("docs").toUtf8());
}

std::unique_ptr<TfrmMain> AppEditingTest::Open(const QString& project) {
    TStartOptions o;
    o.ProjectFile = project;
    o.ProgramDir = P("prog");
    auto w = std::make_unique<TfrmMain>(o);
    w->ErrorHook = [](const QString&, const QString& text, const QString&) { qWarning() << text; };
    w->resize(1000, 800);
    w->show();
    if (!QTest::qWaitForWindowExposed(w.get())) return nullptr;
    w->Start();
    QCoreApplication::processEvents();
    return w;
}

QPointF AppEditingTest::At(TfrmMain& w, float x, float y) {
    TdtpViewState* vs = w.View()->ViewState();
    TFloatPoint s = vs->DocToScreen(w.Document().CurrentPage()->ShapeToDoc({x, y}));
    double r = w.View()->Dpr();
    return {s.X / r, s.Y / r};
}

void AppEditingTest::Mouse(QWidget* target, QEvent::Type type, QPointF pos, Qt::MouseButtons buttons,
                           Qt::KeyboardModifiers mods) {
    Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, pos, target->mapToGlobal(pos), button, buttons, mods);
    QApplication::sendEvent(target, &e);
}

void AppEditingTest::dragMovesPhotoDeleteAndUndo() {
    MakePicture(P("pic.png"));
    MakeProject(P("p.olt"), {{210, 297, 0xFFFFFF, P("pic.png")}});
    auto w = Open(P("p.olt"));
    QVERIFY(w);
    TdtpDocument& doc = w->Document();
    QCOMPARE(doc.ShapeCount(), 1);
    TdtpShape* photo = doc.Shapes(0);
    float left = photo->DocLeft(), top = photo->DocTop();
    QWidget* vp = w->View()->viewport();

    // Press on the photo, move 20 mm right and 10 mm down in steps, release.
    QPointF a = At(*w, left + 30, top + 30);
    Mouse(vp, QEvent::MouseButtonPress, a, Qt::LeftButton);
    for (int i = 1; i <= 10; ++i) Mouse(vp, QEvent::MouseMove, At(*w, left + 30 + 2 * i, top + 30 + i), Qt::LeftButton);
    Mouse(vp, QEvent::MouseButtonRelease, At(*w, left + 50, top + 40), Qt::NoButton);
    QCoreApplication::processEvents();
    // Within a pixel of the screen.
    double px = 1 / doc.ScreenDpm();
    QVERIFY2(std::fabs(photo->DocLeft() - (left + 20)) <= px, qPrintable(QString::number(photo->DocLeft())));
    QVERIFY(std::fabs(photo->DocTop() - (top + 10)) <= px);
    QVERIFY(photo->Selected());
    QCOMPARE(doc.UndoNestCount(), 0);

    // Delete removes it; undo brings it back; undo again takes the move back.
    w->View()->setFocus();
    QTest::keyClick(w->View(), Qt::Key_Delete);
    QCoreApplication::processEvents();
    QCOMPARE(doc.ShapeCount(), 0);
    w->Action("acUndo")->trigger();
    QCOMPARE(doc.ShapeCount(), 1);
    photo = doc.Shapes(0);
    QVERIFY(std::fabs(photo->DocLeft() - (left + 20)) <= px);
    w->Action("acUndo")->trigger();
    QCOMPARE(photo->DocLeft(), left);
    QCOMPARE(photo->DocTop(), top);
}

void AppEditingTest::snapToGridFromTheViewMenu() {
    MakePicture(P("pic.png"));
    MakeProject(P("p.olt"), {{210, 297, 0xFFFFFF, P("pic.png")}});
    auto w = Open(P("p.olt"));
    QVERIFY(w);
    TdtpDocument& doc = w->Document();
    TdtpShape* photo = doc.Shapes(0);
    const float g = doc.CurrentPage()->GridSize();
    QVERIFY(g > 0);
    QVERIFY(!doc.SnapToGrid());
    w->Action("acSnapToGrid")->trigger();
    QVERIFY(doc.SnapToGrid());
    QVERIFY(w->Action("acSnapToGrid")->isChecked());

    // A drag of 7.3 mm by 3.1 mm puts the top-left corner on the grid.
    const float left = photo->DocLeft(), top = photo->DocTop();
    QWidget* vp = w->View()->viewport();
    Mouse(vp, QEvent::MouseButtonPress, At(*w, left + 30, top + 30), Qt::LeftButton);
    for (int i = 1; i <= 10; ++i)
        Mouse(vp, QEvent::MouseMove, At(*w, left + 30 + 0.73f * i, top + 30 + 0.31f * i), Qt::LeftButton);
    Mouse(vp, QEvent::MouseButtonRelease, At(*w, left + 37.3f, top + 33.1f), Qt::NoButton);
    QCoreApplication::processEvents();
    QCOMPARE(doc.UndoNestCount(), 0);
    QVERIFY2(std::fabs(std::remainder(photo->DocLeft(), g)) < 1e-3, qPrintable(QString::number(photo->DocLeft())));
    QVERIFY2(std::fabs(std::remainder(photo->DocTop(), g)) < 1e-3, qPrintable(QString::number(photo->DocTop())));
    QVERIFY(photo->DocLeft() != left || photo->DocTop() != top);
}

void AppEditingTest::selectedPhotoShowsHandlesOverThePage() {
    MakePicture(P("pic.png"));
    MakeProject(P("p.olt"), {{210, 297, 0xFFFFFF, P("pic.png")}});
    auto w = Open(P("p.olt"));
    QVERIFY(w);
    TdtpDocument& doc = w->Document();
    TdtpShape* photo = doc.Shapes(0);
    QImage before = w->View()->RenderClient().convertToFormat(QImage::Format_RGB32);
    QWidget* vp = w->View()->viewport();
    QPointF c = At(*w, photo->DocLeft() + 5, photo->DocTop() + 5);
    Mouse(vp, QEvent::MouseButtonPress, c, Qt::LeftButton);
    Mouse(vp, QEvent::MouseButtonRelease, c, Qt::NoButton);
    QVERIFY(photo->Selected());
    QImage after = w->View()->RenderClient().convertToFormat(QImage::Format_RGB32);
    // The right middle handle sits on the white page beside the photo's
    // edge: drawn grey where the page was white.
    QPointF h = At(*w, photo->DocRight(), photo->DocTop() + photo->DocHeight() / 2);
    double r = w->View()->Dpr();
    QPoint hp(int(h.x() * r) + 3, int(h.y() * r));
    QCOMPARE(before.pixel(hp) & 0xFFFFFF, 0xFFFFFFu);
    QVERIFY((after.pixel(hp) & 0xFFFFFF) != 0xFFFFFFu);
    // Away from the photo nothing changed: the page was not rendered anew.
    QCOMPARE(after.pixel(20, 20), before.pixel(20, 20));
}

void AppEditingTest::insertRectangleByDragging() {
    MakeProject(P("p.olt"), {{210, 297, 0xFFFFFF}});
    auto w = Open(P("p.olt"));
    QVERIFY(w);
    TdtpDocument& doc = w->Document();
    QCOMPARE(doc.ShapeCount(), 0);
    w->Action("acInsertRectangle")->trigger();
    QWidget* vp = w->View()->viewport();
    Mouse(vp, QEvent::MouseButtonPress, At(*w, 30, 40), Qt::LeftButton);
    Mouse(vp, QEvent::MouseMove, At(*w, 60, 60), Qt::LeftButton);
    Mouse(vp, QEvent::MouseMove, At(*w, 90, 80), Qt::LeftButton);
    Mouse(vp, QEvent::MouseButtonRelease, At(*w, 90, 80), Qt::NoButton);
    QCOMPARE(doc.ShapeCount(), 1);
    TdtpShape* s = doc.Shapes(0);
    QVERIFY(dynamic_cast<TdtpRectangleShape*>(s));
    double px = 1.5 / doc.ScreenDpm();
    QVERIFY(std::fabs(s->DocLeft() - 30) <= px);
    QVERIFY(std::fabs(s->DocWidth() - 60) <= px);
    QVERIFY(std::fabs(s->DocHeight() - 40) <= px);
    QVERIFY(s->Selected());
    w->Action("acUndo")->trigger();
    QCOMPARE(doc.ShapeCount(), 0);
}

void AppEditingTest::cropDialogChangesTheCropInOneStep() {
    MakePicture(P("pic.png"));
    MakeProject(P("p.olt"), {{210, 297, 0xFFFFFF, P("pic.png")}});
    auto w = Open(P("p.olt"));
    QVERIFY(w);
    TdtpDocument& doc = w->Document();
    auto* photo = dynamic_cast<TdtpCropBitmap*>(doc.Shapes(0));
    QVERIFY(photo);
    TRect crop = photo->CropRect();
    int undos = doc.UndoCount();
    int margin = -1;
    w->EditCommands()->CropDialogHook = [&](TfrmCropBitmap& dlg) {
        dlg.resize(600, 500);
        dlg.show();
        if (!QTest::qWaitForWindowExposed(&dlg)) return int(QDialog::Rejected);
        TCropView* v = dlg.View();
        margin = v->Margin();
        // Drag the band far to the left: it stops at the margin.
        TFloatRect b = v->Band();
        QPointF mid = v->ToView({(b.Left + b.Right) / 2, (b.Top + b.Bottom) / 2});
        Mouse(v, QEvent::MouseButtonPress, mid, Qt::LeftButton);
        Mouse(v, QEvent::MouseMove, mid - QPointF(2000, 0), Qt::LeftButton);
        Mouse(v, QEvent::MouseButtonRelease, mid - QPointF(2000, 0), Qt::NoButton);
        return int(QDialog::Accepted);
    };
    QWidget* vp = w->View()->viewport();
    QPointF c = At(*w, photo->DocLeft() + 10, photo->DocTop() + 10);
    Mouse(vp, QEvent::MouseButtonPress, c, Qt::LeftButton);
    Mouse(vp, QEvent::MouseButtonRelease, c, Qt::NoButton);
    QMouseEvent dbl(QEvent::MouseButtonDblClick, c, vp->mapToGlobal(c), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
    QApplication::sendEvent(vp, &dbl);
    Mouse(vp, QEvent::MouseButtonRelease, c, Qt::NoButton);
    QVERIFY(margin > 0);
    TRect now = photo->CropRect();
    QCOMPARE(now.Left, -margin);
    QCOMPARE(now.Width(), crop.Width());
    QCOMPARE(now.Top, crop.Top);
    QVERIFY(doc.UndoCount() > undos);
    // One step takes it all back.
    w->Action("acUndo")->trigger();
    QCOMPARE(photo->CropRect(), crop);
    QCOMPARE(doc.UndoCount(), undos);
}

TdtpTextShape* AppEditingTest::EditText(TfrmMain& w, const std::u16string& text) {
    TdtpDocument& doc = w.Document();
    auto shape = std::make_unique<TdtpTextShape>();
    TdtpTextShape* t = shape.get();
    doc.CurrentPage()->ShapeAdd(std::move(shape));
    t->SetText(text);
    t->SetDocLeft(30);
    t->SetDocTop(40);
    // Near enough to see the caret between the handles.
    w.View()->ViewState()->SetZoomPercent(200);
    w.View()->ViewState()->SetScrollPosition(0, 0);
    QCoreApplication::processEvents();
    QWidget* vp = w.View()->viewport();
    QPointF c = At(w, t->DocLeft() + t->DocWidth() / 3, t->DocTop() + t->DocHeight() / 2);
    Mouse(vp, QEvent::MouseButtonPress, c, Qt::LeftButton);
    Mouse(vp, QEvent::MouseButtonRelease, c, Qt::NoButton);
    QMouseEvent dbl(QEvent::MouseButtonDblClick, c, vp->mapToGlobal(c), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
    QApplication::sendEvent(vp, &dbl);
    Mouse(vp, QEvent::MouseButtonRelease, c, Qt::NoButton);
    // Keys reach the view through the window's shortcut handling, as typed.
    w.activateWindow();
    w.View()->setFocus();
    if (!QTest::qWaitForWindowActive(&w)) return nullptr;
    QTest::keyClick(w.View(), Qt::Key_End);
    return t->Editing() ? t : nullptr;
}

void AppEditingTest::clipboardKeysBelongToTheEditedText() {
    MakeProject(P("p.olt"), {{210, 297, 0xFFFFFF}});
    auto w = Open(P("p.olt"));
    QVERIFY(w);
    TdtpDocument& doc = w->Document();
    TdtpTextShape* t = EditText(*w);
    QVERIFY(t);
    QCOMPARE(t->SelLength(), 0);
    QGuiApplication::clipboard()->clear();
    QWidget* view = w->View();

    // Ctrl+A selects the characters, Ctrl+C copies them as text.
    QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(t->SelLength(), 6);
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QString("Hello "));
    // Typing replaces the selection; Ctrl+V pastes the text after it.
    QTest::keyClicks(view, "X");
    QCOMPARE(t->Text(), std::u16string(u"X"));
    QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(t->Text(), std::u16string(u"XHello "));
    // Delete removes a character, Ctrl+X cuts the selection.
    QTest::keyClick(view, Qt::Key_Home);
    QTest::keyClick(view, Qt::Key_Delete);
    QCOMPARE(t->Text(), std::u16string(u"Hello "));
    QTest::keyClick(view, Qt::Key_End);
    QTest::keyClick(view, Qt::Key_Left, Qt::ShiftModifier);
    QTest::keyClick(view, Qt::Key_X, Qt::ControlModifier);
    QCOMPARE(t->Text(), std::u16string(u"Hello"));
    QCOMPARE(QGuiApplication::clipboard()->text(), QString(" "));
    // The Edit menu's commands act on the text as well.
    w->Action("acSelectAll")->trigger();
    QCOMPARE(t->SelLength(), 5);
    w->Action("acCopy")->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), QString("Hello"));

    // No shape was copied, pasted or deleted, and the edit is still open.
    QCOMPARE(doc.ShapeCount(), 1);
    QVERIFY(t->Editing());
    // A line break from another program is a blank in a single-line text.
    QGuiApplication::clipboard()->setText("a\nb");
    QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(t->Text(), std::u16string(u"a b"));
    // Esc takes the edit back to the text it began with.
    QTest::keyClick(view, Qt::Key_Escape);
    QVERIFY(!t->Editing());
    QCOMPARE(t->Text(), std::u16string(u"Hello "));
    QCOMPARE(doc.ShapeCount(), 1);
}

void AppEditingTest::editedTextShowsBlinkingCaretAndHatchedSelection() {
    MakeProject(P("p.olt"), {{210, 297, 0xFFFFFF}});
    auto w = Open(P("p.olt"));
    QVERIFY(w);
    TdtpTextShape* t = EditText(*w, u"Hi   ");
    QVERIFY(t);
    DocumentView* view = w->View();
    QTest::keyClick(view, Qt::Key_Left);
    QCOMPARE(t->CaretIndex(), 4);
    QVERIFY(view->CaretShown());
    // The caret stands between two blanks, on white page (and away from
    // the handles): not-xor of its dark blue pen with white is that blue.
    TTextEditOverlayGeometry g = TextEditOverlayGeometry(*t);
    QVERIFY(g.CaretValid);
    QVERIFY(g.Selection.empty());
    const QPoint caret(int(std::floor(g.CaretTop.X)), int((g.CaretTop.Y + g.CaretBottom.Y) / 2));
    QImage on = view->RenderClient().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(on.pixel(caret) & 0xFFFFFF, 0x000080u);
    QCOMPARE(on.pixel(caret + QPoint(5, 0)) & 0xFFFFFF, 0xFFFFFFu);
    // Within a blink it is gone, and comes back.
    QTRY_VERIFY_WITH_TIMEOUT(!view->CaretShown(), 2000);
    QImage off = view->RenderClient().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(off.pixel(caret) & 0xFFFFFF, 0xFFFFFFu);
    QTRY_VERIFY_WITH_TIMEOUT(view->CaretShown(), 2000);

    // The selection is hatched in grey over the text's box.
    QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
    g = TextEditOverlayGeometry(*t);
    QCOMPARE(int(g.Selection.size()), 1);
    QImage sel = view->RenderClient().convertToFormat(QImage::Format_RGB32);
    QPolygonF quad;
    for (const TFloatPoint& p : g.Selection[0]) quad << QPointF(p.X, p.Y);
    int grey = 0;
    const QRect box = quad.boundingRect().toRect();
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            if ((sel.pixel(x, y) & 0xFFFFFF) == 0x808080u) ++grey;
    QVERIFY2(grey > box.width() * box.height() / 16, qPrintable(QString::number(grey)));
    // Ending the edit takes caret and hatch away.
    QTest::keyClick(view, Qt::Key_Escape);
    QVERIFY(!t->Editing());
    QImage after = view->RenderClient().convertToFormat(QImage::Format_RGB32);
    grey = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            if ((after.pixel(x, y) & 0xFFFFFF) == 0x808080u) ++grey;
    QCOMPARE(grey, 0);
}

void AppEditingTest::shapesDraggedOutOfTheWindowCarryTheirCopies() {
    MakePicture(P("pic.png"));
    MakeProject(P("p.olt"), {{210, 297, 0xFFFFFF, P("pic.png")}});
    auto w = Open(P("p.olt"));
    QVERIFY(w);
    TdtpDocument& doc = w->Document();
    TdtpShape* photo = doc.Shapes(0);
    std::unique_ptr<QMimeData> carried;
    w->View()->ExternalDragHook = [&](QMimeData* m) {
        carried = std::make_unique<QMimeData>();
        for (const QString& f : m->formats()) carried->setData(f, m->data(f));
    };
    // Dragged by its body past the window's left edge: a platform drag.
    QWidget* vp = w->View()->viewport();
    const QPointF a = At(*w, photo->DocLeft() + 10, photo->DocTop() + 10);
    Mouse(vp, QEvent::MouseButtonPress, a, Qt::LeftButton);
    Mouse(vp, QEvent::MouseMove, a - QPointF(20, 0), Qt::LeftButton);
    Mouse(vp, QEvent::MouseMove, QPointF(-5, a.y()), Qt::LeftButton);
    QTRY_VERIFY(carried != nullptr);
    Mouse(vp, QEvent::MouseButtonRelease, QPointF(-5, a.y()), Qt::NoButton);
    QCOMPARE(doc.UndoNestCount(), 0);
    // The shapes in the clipboard's form, and their picture.
    QVERIFY(carried->data(DocumentView::kShapesMime).startsWith("<?xml"));
    const QImage png = QImage::fromData(carried->data("image/png"), "PNG");
    QVERIFY(!png.isNull());
    const double px = doc.ScreenDpm();
    QVERIFY(qAbs(png.width() - photo->DocWidth() * px) <= 2);
    // The picture's left half is red, its right half blue.
    QCOMPARE(qRed(png.pixel(png.width() / 4, png.height() / 2)) > 150, true);
    QCOMPARE(qBlue(png.pixel(png.width() * 3 / 4, png.height() / 2)) > 150, true);

    // Dropped into a window (this one stands in for another): a copy,
    // centred where it lands, one undo step.
    const float left = photo->DocLeft(), top = photo->DocTop();
    const QPointF at = At(*w, 60, 80);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, carried.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(vp, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, carried.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(vp, &drop);
    QCOMPARE(doc.ShapeCount(), 2);
    TdtpShape* copy = doc.Shapes(1);
    QVERIFY(dynamic_cast<TdtpCropBitmap*>(copy));
    QVERIFY(qAbs(copy->DocLeft() + copy->DocWidth() / 2 - 60) < 1);
    QVERIFY(qAbs(copy->DocTop() + copy->DocHeight() / 2 - 80) < 1);
    QCOMPARE(photo->DocLeft(), left);
    QCOMPARE(photo->DocTop(), top);
    w->Action("acUndo")->trigger();
    QCOMPARE(doc.ShapeCount(), 1);
}

QTEST_MAIN(AppEditingTest)
#include "app_editing_test.moc"
