// The smaller windows on a real X display (run under xvfb-run): the image
// bar floats beside the selected photo as the screen shows it, the screen
// colour picker reads a known pixel of the screen, and the slide show shows
// each page in turn full screen. ORLENZA_SHOTS names a folder that keeps the
// screenshot of the bar (to look at); otherwise it goes to a temporary one.
#include "app_fixtures.h"

#include "core/document.h"
#include "core/page.h"
#include "project/engine_setup.h"
#include "ui/document_view.h"
#include "ui/frm_histogram.h"
#include "ui/frm_main.h"
#include "ui/image_bar.h"
#include "ui/slide_show.h"
#include "ui/symbol_picker.h"
#include "ui/tool_windows.h"

#include <QDir>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <cmath>

using namespace orlenza;
using namespace orlenza::test;

namespace {
bool Near(QRgb a, QRgb b, int tol = 12) {
    return std::abs(qRed(a) - qRed(b)) <= tol && std::abs(qGreen(a) - qGreen(b)) <= tol &&
           std::abs(qBlue(a) - qBlue(b)) <= tol;
}
QImage GrabScreen() { return QGuiApplication::primaryScreen()->grabWindow(0).toImage(); }
} // namespace

class ToolWindowsXTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) QSKIP("needs an X display (run under xvfb-run)");
        RegisterEngineClasses();
    }
    void init() {
        FDir = std::make_unique<QTemporaryDir>();
        UseTemporaryFolders(*FDir);
    }
    void cleanup() { FDir.reset(); }
    void imageBarBesideTheSelectedPhoto();
    void colourPickerReadsAKnownPixel();
    void slideShowShowsEachPageInTurn();

private:
    QString P(const char* name) const { return FDir->filePath(name); }
    std::unique_ptr<TfrmMain> Open(const QString& project);
    std::unique_ptr<QTemporaryDir> FDir;
};

std::unique_ptr<TfrmMain> ToolWindowsXTest::Open(const QString& project) {
    TStartOptions o;
    o.ProgramDir = P("prog");
    auto w = std::make_unique<TfrmMain>(o);
    w->ErrorHook = [](const QString&, const QString& text, const QString&) { qWarning() << text; };
    w->setGeometry(0, 0, 1000, 760);
    w->show();
    if (!QTest::qWaitForWindowExposed(w.get())) return nullptr;
    w->Start();
    if (!w->OpenProject(project)) return nullptr;
    QTest::qWait(300);
    return w;
}

void ToolWindowsXTest::imageBarBesideTheSelectedPhoto() {
    MakePicture(P("pic.png"));
    MakeProject(P("bar.olt"), {{200, 150, 0xE0F0F8, P("pic.png")}});
    auto w = Open(P("bar.olt"));
    QVERIFY(w);
    TdtpDocument& doc = w->Document();
    TdtpShape* photo = doc.Shapes(0);
    QVERIFY(dynamic_cast<TdtpCropBitmap*>(photo));
    doc.ClearSelection();
    doc.AddToSelection(photo);
    QCoreApplication::processEvents();

    // The pointer just above the photo's top edge (the bar's band).
    DocumentView* view = w->View();
    const TFloatPoint o = photo->ShapeToScreen({0, 0});
    const QPoint origin(int(o.X / view->Dpr()), int(o.Y / view->Dpr()));
    QTest::mouseMove(view->viewport(), origin + QPoint(40, 8));
    auto* tools = w->findChild<TToolWindows*>();
    QVERIFY(tools);
    TImageSet1* bar = tools->Bars()->ImageBar();
    QTRY_VERIFY(bar->isVisible());
    QTRY_COMPARE(bar->Alpha(), 255);
    const QPoint globalOrigin = view->viewport()->mapToGlobal(origin);
    QCOMPARE(bar->pos(), QPoint(globalOrigin.x(), globalOrigin.y() - TImageSet1::kHeight - 5));
    QTest::qWait(200);

    // The display shows it there: the area around the bar and the photo.
    const QImage screen = GrabScreen();
    const QRect around = QRect(bar->pos() - QPoint(20, 20), QSize(TImageSet1::kWidth + 140, 160)).intersected(screen.rect());
    const QImage shot = screen.copy(around);
    const QString shots = qEnvironmentVariable("ORLENZA_SHOTS");
    const QString file = (shots.isEmpty() ? FDir->path() : shots) + "/image_bar.png";
    QVERIFY(shot.save(file));
    qInfo() << "image bar screenshot:" << file;
    // The bar's ground is the window colour, not the page's or the photo's.
    const QRgb ground = bar->palette().color(QPalette::Window).rgb();
    const QPoint inBar = bar->pos() + QPoint(TImageSet1::kWidth - 3, 2);
    QVERIFY(Near(screen.pixel(inBar), ground, 8));
    // Just below the bar: the photo (red on its left half).
    QVERIFY(Near(screen.pixel(globalOrigin + QPoint(6, 6)), qRgb(220, 30, 30), 40));

    // Its rotate button turns the photo.
    bar->findChild<QToolButton*>("sBitItal")->click();
    QCOMPARE(static_cast<TdtpCropBitmap*>(photo)->ImageRotate(), 90);

    // The histogram window of the photo, kept with the bar's picture.
    w->Action("acToolHistogram")->trigger();
    if (!shots.isEmpty()) {
        QWidget* h = tools->Histogram();
        QVERIFY(QTest::qWaitForWindowExposed(h));
        QTest::qWait(200);
        h->grab().save(shots + "/histogram.png");
        h->hide();
    }

    // Far from the bar it fades to faint but stays.
    QTest::mouseMove(view->viewport(), origin + QPoint(40, 200));
    QTRY_COMPARE(bar->Alpha(), kBarFaintAlpha);
    QVERIFY(bar->isVisible());
}

void ToolWindowsXTest::colourPickerReadsAKnownPixel() {
    QWidget patch(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    patch.setAutoFillBackground(true);
    QPalette pal = patch.palette();
    pal.setColor(QPalette::Window, QColor(12, 200, 99));
    patch.setPalette(pal);
    patch.setGeometry(60, 80, 160, 120);
    patch.show();
    QVERIFY(QTest::qWaitForWindowExposed(&patch));
    QTest::qWait(200);

    TLanguages languages;
    TScreenForm form(languages);
    QColor seen;
    form.OnSelColorChange = [&](const QColor& c) { seen = c; };
    QVERIFY(TScreenForm::CanGrabScreen());
    QVERIFY(form.Start());
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.PickAt(QPoint(140, 140));
    QCOMPARE(form.SelectedColor, QColor(12, 200, 99));
    QCOMPARE(seen, QColor(12, 200, 99));
    QCOMPARE(form.HintText(), QString("RGB(12, 200, 99)\nHex: #0CC863"));
    // Releasing the left button ends with the colour; Esc would end with none.
    QTest::mouseRelease(&form, Qt::LeftButton, {}, form.mapFromGlobal(QPoint(140, 140)));
    QVERIFY(form.Result.has_value());
    QVERIFY(form.Result->has_value());
    QCOMPARE(**form.Result, QColor(12, 200, 99));
    QVERIFY(!form.isVisible());

    TScreenForm cancelled(languages);
    QVERIFY(cancelled.Start());
    QVERIFY(QTest::qWaitForWindowExposed(&cancelled));
    QTest::keyClick(&cancelled, Qt::Key_Escape);
    QVERIFY(cancelled.Result.has_value());
    QVERIFY(!cancelled.Result->has_value());
}

void ToolWindowsXTest::slideShowShowsEachPageInTurn() {
    const TColor colours[3] = {0x0000C0, 0x00C000, 0xC00000}; // $00BBGGRR: red, green, blue pages
    MakeProject(P("slides.olt"), {{200, 150, colours[0]}, {150, 200, colours[1]}, {200, 150, colours[2]}});
    auto w = Open(P("slides.olt"));
    QVERIFY(w);
    auto* tools = w->findChild<TToolWindows*>();
    QVERIFY(tools);
    w->Document().SetCurrentPageIndex(0);
    w->Action("acSlideShow")->trigger();
    Tslideshow1* show = tools->SlideShow();
    QVERIFY(QTest::qWaitForWindowExposed(show));
    const QPoint centre = show->geometry().center();
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(show->PageIndex(), i);
        QTRY_VERIFY(Near(GrabScreen().pixel(centre), ToRgb(colours[i])));
        // Black around the page (the second page is taller than wide).
        QTRY_COMPARE(GrabScreen().pixel(show->geometry().topLeft() + QPoint(2, 2)) & 0xFFFFFF, 0u);
        if (i == 1 && !qEnvironmentVariableIsEmpty("ORLENZA_SHOTS"))
            GrabScreen().scaled(640, 512).save(qEnvironmentVariable("ORLENZA_SHOTS") + "/slide_show.png");
        QTest::keyClick(show, i == 0 ? Qt::Key_Right : Qt::Key_Space);
    }
    QCOMPARE(show->PageIndex(), 2); // the last page stays
    QTest::keyClick(show, Qt::Key_Left);
    QCOMPARE(show->PageIndex(), 1);
    QTest::keyClick(show, Qt::Key_Escape);
    QTRY_VERIFY(!show->isVisible());
}

QTEST_MAIN(ToolWindowsXTest)
#include "tool_windows_xserver_test.moc"
