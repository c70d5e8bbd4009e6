// The real program on a real X display (run under xvfb-run): it opens a
// project given on the command line, and the display shows the project's
// page in the document view.
#include "project/engine_setup.h"
#include "core/document.h"
#include "core/page.h"
#include "project/project_file.h"
#include "shapes/bitmap_shape.h"

#include "app_fixtures.h"

#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QDir>
#include <QThread>
#include <QtTest>

#include <cmath>

using namespace orlenza;
using namespace orlenza::test;

class AppXServerTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        if (qEnvironmentVariableIsEmpty("DISPLAY")) QSKIP("no X display (run under xvfb-run)");
        RegisterEngineClasses();
    }
    void windowShowsTheProjectsPage();
    void realMouseDragsAPhotoThatTheSaveKeeps();
    void libraryThumbnailDraggedOntoThePage();
};

void AppXServerTest::windowShowsTheProjectsPage() {
    QTemporaryDir dir;
    const TColor pageColor = 0x2080E0; // orange, $00BBGGRR
    QString project = dir.filePath("shown.olt");
    MakePicture(dir.filePath("pic.png"));
    MakeProject(project, {{200, 150, pageColor, dir.filePath("pic.png")}});

    QProcess app;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("ORLENZA_SETTINGS_DIR", dir.filePath("settings"));
    env.insert("ORLENZA_DOCUMENTS_DIR", dir.filePath("docs"));
    app.setProcessEnvironment(env);
    QString shot = dir.filePath("shot.png");
    app.start(ORLENZA_APP_PATH, {project, "--screenshot", shot, "-qwindowgeometry", "900x700+0+0"});
    QVERIFY(app.waitForFinished(60000));
    QByteArray out = app.readAllStandardOutput();
    QVERIFY2(app.exitCode() == 0, app.readAllStandardError().constData());

    // "view X Y W H": where the document view lies in the window.
    QList<QByteArray> parts = out.trimmed().split(' ');
    QCOMPARE(parts.size(), 5);
    QCOMPARE(parts[0], QByteArray("view"));
    int vx = parts[1].toInt(), vy = parts[2].toInt(), vw = parts[3].toInt(), vh = parts[4].toInt();
    QImage img(shot);
    QVERIFY(!img.isNull());
    QVERIFY(vw > 100 && vh > 100 && vx + vw <= img.width() && vy + vh <= img.height());

    // Zoomed to the page: a landscape page of 200 x 150 mm fits the view with
    // a 10-pixel border at its top left.
    double dpm = std::min((vh - 23) / 150.0, (vw - 23) / 200.0);
    int pw = int(200 * dpm), ph = int(150 * dpm);
    const QRgb want = ToRgb(pageColor);
    auto at = [&](int x, int y) { return img.pixel(vx + x, vy + y) & 0xFFFFFF; };
    QCOMPARE(at(10 + pw / 2, 10 + ph / 8), want & 0xFFFFFF);
    QCOMPARE(at(13, 13), want & 0xFFFFFF);
    QCOMPARE(at(10 + pw - 3, 10 + ph - 3), want & 0xFFFFFF);
    QVERIFY(at(4, 4) != (want & 0xFFFFFF));
    QVERIFY(at(10 + pw + 4, 10 + ph / 2) != (want & 0xFFFFFF));
    // The photo in the page's middle half: red on the left, blue on the right.
    auto near = [&](int x, int y, QRgb c) {
        QRgb p = img.pixel(vx + x, vy + y);
        return std::abs(qRed(p) - qRed(c)) <= 12 && std::abs(qGreen(p) - qGreen(c)) <= 12 &&
               std::abs(qBlue(p) - qBlue(c)) <= 12;
    };
    QVERIFY(near(10 + pw * 3 / 8, 10 + ph / 2, qRgb(220, 30, 30)));
    QVERIFY(near(10 + pw * 5 / 8, 10 + ph / 2, qRgb(30, 30, 220)));
    // Outside the photo, most of the page area shows the page colour.
    int hits = 0, total = 0;
    for (int y = 12; y < 10 + ph / 4 - 2; y += 5)
        for (int x = 12; x < 10 + pw - 2; x += 7, ++total) hits += at(x, y) == (want & 0xFFFFFF);
    QVERIFY2(hits > total * 95 / 100, qPrintable(QString("%1 of %2").arg(hits).arg(total)));
}

namespace {

QByteArray Run(const QString& program, const QStringList& args, int* exitCode = nullptr) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(30000);
    if (exitCode) *exitCode = p.exitCode();
    return p.readAllStandardOutput();
}

// The first <DocLeft> and <DocTop> of a shape named "Photo" in a page's XML.
bool PhotoPosition(const QByteArray& xml, double& left, double& top) {
    int at = xml.indexOf("<Name>Photo</Name>");
    if (at < 0) return false;
    int shape = xml.lastIndexOf("<Shape", at);
    auto value = [&](const char* tag) {
        QByteArray open = QByteArray("<") + tag + ">";
        int i = xml.indexOf(open, shape);
        int j = xml.indexOf("<", i + open.size());
        return xml.mid(i + open.size(), j - i - open.size()).toDouble();
    };
    left = value("DocLeft");
    top = value("DocTop");
    return true;
}

} // namespace

void AppXServerTest::realMouseDragsAPhotoThatTheSaveKeeps() {
    if (QStandardPaths::findExecutable("xdotool").isEmpty()) QSKIP("xdotool is not installed");
    QTemporaryDir dir;
    QString project = dir.filePath("drag.olt");
    MakePicture(dir.filePath("pic.png"));
    MakeProject(project, {{200, 150, 0xFFFFFF, dir.filePath("pic.png")}});
    double left0 = 0, top0 = 0;
    QVERIFY(PhotoPosition(Run(ORLENZA_CLI_PATH, {"dump", project, "--page", "1"}), left0, top0));

    QProcess app;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("ORLENZA_SETTINGS_DIR", dir.filePath("settings"));
    env.insert("ORLENZA_DOCUMENTS_DIR", dir.filePath("docs"));
    app.setProcessEnvironment(env);
    app.start(ORLENZA_APP_PATH, {project, "--report-view", "-qwindowgeometry", "900x700+0+0"});
    QVERIFY(app.waitForStarted(10000));
    // "page X Y DPM": the page's corner on the screen and the pixels per millimetre.
    QByteArray line;
    for (int i = 0; i < 600 && !line.contains('\n'); ++i) {
        app.waitForReadyRead(100);
        line += app.readAllStandardOutput();
    }
    QList<QByteArray> parts = line.trimmed().split(' ');
    QCOMPARE(parts.size(), 4);
    QCOMPARE(parts[0], QByteArray("page"));
    double ox = parts[1].toDouble(), oy = parts[2].toDouble(), dpm = parts[3].toDouble();
    QVERIFY(dpm > 1);
    auto sx = [&](double mm) { return QString::number(qRound(ox + mm * dpm)); };
    auto sy = [&](double mm) { return QString::number(qRound(oy + mm * dpm)); };

    // Grab the photo in its middle and drag it 20 mm to the right in steps.
    // On a busy machine the window may not take the first gesture (not yet
    // mapped or focused): a drag that changed nothing at all is tried again.
    double gx = left0 + 30, gy = top0 + 30;
    double left1 = left0, top1 = top0;
    for (int attempt = 0; attempt < 3 && left1 == left0; ++attempt) {
        Run("xdotool", {"search", "--sync", "--onlyvisible", "--name", "Orlenza"});
        QStringList drag{"mousemove", sx(gx), sy(gy), "sleep", "0.5", "mousedown", "1"};
        for (int i = 1; i <= 10; ++i) drag << "sleep" << "0.05" << "mousemove" << sx(gx + 2 * i) << sy(gy);
        drag << "sleep" << "0.3" << "mouseup" << "1" << "sleep" << "0.5" << "key" << "ctrl+s";
        int rc = -1;
        Run("xdotool", drag, &rc);
        QCOMPARE(rc, 0);
        // The save rewrites the file; then the program is done.
        for (int i = 0; i < 50 && left1 == left0; ++i) {
            QTest::qWait(200);
            PhotoPosition(Run(ORLENZA_CLI_PATH, {"dump", project, "--page", "1"}), left1, top1);
        }
    }
    app.terminate();
    if (!app.waitForFinished(5000)) app.kill();
    // Within a screen pixel of 20 mm.
    QVERIFY2(std::fabs(left1 - (left0 + 20)) <= 1.0 / dpm + 1e-3,
             qPrintable(QString("moved from %1 to %2").arg(left0).arg(left1)));
    QVERIFY(std::fabs(top1 - top0) <= 1.0 / dpm + 1e-3);
}

void AppXServerTest::libraryThumbnailDraggedOntoThePage() {
    const QString xdotool = QStandardPaths::findExecutable("xdotool");
    if (xdotool.isEmpty()) QSKIP("xdotool is not installed");
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath("pics"));
    QDir().mkpath(dir.filePath("settings"));
    // One magenta picture in the photos tab's folder.
    QImage pic(300, 200, QImage::Format_RGB32);
    pic.fill(qRgb(230, 0, 230));
    QVERIFY(pic.save(dir.filePath("pics/magenta.png"), "PNG"));
    WriteBytes(dir.filePath("settings/OrlenzaFrame.ini"),
               QString("[File]\nsrphoto=%1/\nspphoto=%1/\n").arg(dir.filePath("pics")).toUtf8());
    const QString project = dir.filePath("album.olt");
    MakeProject(project, {{150, 100, 0xFFFFFF}});

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("ORLENZA_SETTINGS_DIR", dir.filePath("settings"));
    env.insert("ORLENZA_DOCUMENTS_DIR", dir.filePath("docs"));
    const QStringList geometry{"-qwindowgeometry", "1100x800+0+0"};

    // Where the page and the thumbnail are: a first run's screenshot.
    QProcess look;
    look.setProcessEnvironment(env);
    const QString shot = dir.filePath("shot.png");
    look.start(ORLENZA_APP_PATH, QStringList{project, "--screenshot", shot} + geometry);
    QVERIFY(look.waitForFinished(60000));
    const QList<QByteArray> parts = look.readAllStandardOutput().trimmed().split(' ');
    QCOMPARE(parts.size(), 5);
    const int vx = parts[1].toInt(), vy = parts[2].toInt(), vw = parts[3].toInt(), vh = parts[4].toInt();
    QImage img(shot);
    QVERIFY(!img.isNull());
    QPoint thumb(-1, -1);
    for (int y = vy + vh; y < img.height() && thumb.x() < 0; ++y)
        for (int x = 0; x < img.width(); ++x)
            // The library's thumbnail is a re-encoded copy: near magenta.
            if (const QRgb c = img.pixel(x, y); qRed(c) > 140 && qGreen(c) < 90 && qBlue(c) > 140) {
                thumb = QPoint(x + 10, y + 10);
                break;
            }
    QVERIFY2(thumb.x() >= 0, "the thumbnail is not on the screen");
    const QPoint target(vx + vw / 2, vy + vh / 2);

    // The drag, then Ctrl+S, in a second run.
    QProcess app;
    app.setProcessEnvironment(env);
    app.start(ORLENZA_APP_PATH, QStringList{project} + geometry);
    QVERIFY(app.waitForStarted());
    auto run = [&](const QStringList& args) {
        QProcess x;
        x.start(xdotool, args);
        return x.waitForFinished(10000) && x.exitCode() == 0;
    };
    QVERIFY(run({"search", "--sync", "--onlyvisible", "--name", "Orlenza"}));
    QThread::msleep(3000); // start-up: the project opens and the library fills
    QVERIFY(run({"mousemove", QString::number(thumb.x()), QString::number(thumb.y())}));
    QVERIFY(run({"mousedown", "1"}));
    for (int i = 1; i <= 12; ++i) {
        const QPoint p = thumb + (target - thumb) * i / 12;
        QVERIFY(run({"mousemove", QString::number(p.x()), QString::number(p.y())}));
        QThread::msleep(80);
    }
    QVERIFY(run({"mouseup", "1"}));
    QThread::msleep(1500);
    QVERIFY(run({"key", "ctrl+s"}));
    QThread::msleep(2000);
    app.kill();
    app.waitForFinished(10000);

    TdtpDocument doc;
    LoadProjectFile(doc, Path(project));
    TdtpPage* page = doc.Pages(0);
    page->LoadPageAsNeeded();
    QCOMPARE(page->ShapeCount(), 1);
    auto* photo = dynamic_cast<TdtpCropBitmap*>(page->GetShape(0));
    QVERIFY(photo);
    QCOMPARE(photo->Name(), std::string("Photo"));
    QCOMPARE(photo->Image().ImageSize(), TPoint(300, 200));
}

QTEST_GUILESS_MAIN(AppXServerTest)
#include "app_xserver_test.moc"
