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
#include "ui/document_view.h"
#include "ui/edit_commands.h"
#include "ui/frm_crop_bitmap.h"
#include "ui/frm_main.h"

#include "app_fixtures.h"

#include <QAction>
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

private:
    std::unique_ptr<TfrmMain> Open(const QString& project);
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

QTEST_MAIN(AppEditingTest)
#include "app_editing_test.moc"
