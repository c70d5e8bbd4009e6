// The real program on a real X display (run under xvfb-run): it opens a
// project given on the command line, and the display shows the project's
// page in the document view.
#include "project/engine_setup.h"

#include "app_fixtures.h"

#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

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

QTEST_GUILESS_MAIN(AppXServerTest)
#include "app_xserver_test.moc"
