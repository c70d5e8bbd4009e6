// Printing through a real CUPS queue: the test starts a CUPS scheduler of its
// own on a free loopback port, with its own folders and a queue whose
// backend writes each job into a file; the print preview prints to it, and
// the job's PDF must show the page moved by a 5 mm offset. Without cupsd on
// the machine (or when it cannot run here) the test says so and is skipped;
// the same printing path is covered with Qt's PDF output by test_app_export.
#include "project/engine_setup.h"
#include "ui/export_commands.h"
#include "ui/frm_demo.h"
#include "ui/frm_main.h"

#include "app_fixtures.h"

#include <QAction>
#include <QApplication>
#include <QDoubleSpinBox>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>

using namespace orlenza;
using namespace orlenza::test;

namespace {

constexpr TColor kRed = 0x2020D0;
const char* const kQueue = "orlenza-test";

bool Near(QRgb a, QRgb b, int tol) {
    return std::abs(qRed(a) - qRed(b)) <= tol && std::abs(qGreen(a) - qGreen(b)) <= tol &&
           std::abs(qBlue(a) - qBlue(b)) <= tol;
}

int FreePort() {
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) return 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(s);
    return port;
}

QString Run(const QString& program, const QStringList& args, int* code = nullptr) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    p.waitForFinished(30000);
    if (code) *code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromUtf8(p.readAll());
}

// The scheduler of the test: set up before the application asks CUPS for
// its printers (libcups keeps the server it found first).
struct TCupsServer {
    QTemporaryDir Dir;
    QProcess Daemon;
    QString Skip; // why the real queue cannot be used here
    QString Output;

    void Start() {
        const QString cupsd = "/usr/sbin/cupsd";
        if (!QFileInfo(cupsd).isExecutable()) {
            Skip = "cupsd is not installed";
            return;
        }
        int port = FreePort();
        if (!port) {
            Skip = "no loopback port";
            return;
        }
        QString root = Dir.path();
        for (const char* d : {"conf", "spool", "cache", "state", "log", "bin/backend", "out"}) QDir().mkpath(root + "/" + d);
        for (const char* d : {"filter", "daemon", "notifier", "cgi-bin", "monitor"})
            QFile::link(QString("/usr/lib/cups/") + d, root + "/bin/" + d);
        Output = root + "/out/job.pdf";
        // The job's bytes into the file named by the device URI.
        QFile backend(root + "/bin/backend/orlenzaout");
        backend.open(QIODevice::WriteOnly);
        backend.write("#!/bin/sh\n"
                      "if [ $# -eq 0 ]; then echo 'direct orlenzaout \"Unknown\" \"Orlenza test output\"'; exit 0; fi\n"
                      "out=\"${DEVICE_URI#orlenzaout:}\"\n"
                      "if [ -n \"$6\" ]; then cat \"$6\" > \"$out.part\"; else cat > \"$out.part\"; fi\n"
                      "chmod 644 \"$out.part\"; mv \"$out.part\" \"$out\"\n");
        backend.close();
        backend.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                               QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                               QFileDevice::ExeOther);
        QFile conf(root + "/conf/cupsd.conf");
        conf.open(QIODevice::WriteOnly);
        conf.write(QString("Listen 127.0.0.1:%1\nLogLevel info\nDefaultAuthType None\nWebInterface No\n"
                           "Browsing No\n<Location />\n  Order allow,deny\n  Allow 127.0.0.1\n</Location>\n"
                           "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n")
                       .arg(port)
                       .toUtf8());
        conf.close();
        QString files = QString("ServerRoot %1/conf\nRequestRoot %1/spool\nCacheDir %1/cache\nStateDir %1/state\n"
                                "TempDir %1/spool\nAccessLog %1/log/access_log\nErrorLog %1/log/error_log\n"
                                "PageLog %1/log/page_log\nServerBin %1/bin\nDataDir /usr/share/cups\n"
                                "Printcap %1/printcap\n")
                            .arg(root);
        if (::getuid() != 0) {
            // A scheduler of an ordinary user runs its jobs as that user.
            files += QString("User %1\n").arg(QString::fromLocal8Bit(qgetenv("USER").isEmpty() ? "nobody" : qgetenv("USER")));
        } else {
            // As root the jobs run as "lp": the folders must let it write.
            QProcess::execute("chmod", {"-R", "a+rwX", root});
            QProcess::execute("chmod", {"755", root + "/bin", root + "/bin/backend", root + "/bin/backend/orlenzaout"});
        }
        QFile cf(root + "/conf/cups-files.conf");
        cf.open(QIODevice::WriteOnly);
        cf.write(files.toUtf8());
        cf.close();
        Daemon.setProcessChannelMode(QProcess::MergedChannels);
        Daemon.start(cupsd, {"-f", "-c", root + "/conf/cupsd.conf", "-s", root + "/conf/cups-files.conf"});
        if (!Daemon.waitForStarted(5000)) {
            Skip = "cupsd does not start";
            return;
        }
        const QString server = QString("127.0.0.1:%1").arg(port);
        qputenv("CUPS_SERVER", server.toUtf8());
        int code = -1;
        QString out;
        for (int i = 0; i < 50; ++i) {
            out = Run("lpstat", {"-r"}, &code);
            if (code == 0 && out.contains("scheduler is running")) break;
            QThread::msleep(100);
        }
        if (Daemon.state() != QProcess::Running || code != 0) {
            Skip = "cupsd does not run here: " + out + QString::fromUtf8(Daemon.readAll());
            return;
        }
        out = Run("lpadmin", {"-p", kQueue, "-E", "-v", "orlenzaout:" + Output, "-m", "raw"}, &code);
        if (code != 0) Skip = "the test queue cannot be made: " + out;
    }
    ~TCupsServer() {
        if (Daemon.state() == QProcess::Running) {
            Daemon.terminate();
            if (!Daemon.waitForFinished(5000)) Daemon.kill();
        }
    }
};

TCupsServer* gCups = nullptr;

} // namespace

class AppCupsTest : public QObject {
    Q_OBJECT
private slots:
    void printsThroughACupsQueue();
};

void AppCupsTest::printsThroughACupsQueue() {
    if (!gCups->Skip.isEmpty()) QSKIP(qPrintable(gCups->Skip));
    RegisterEngineClasses();
    QTemporaryDir dir;
    auto P = [&](const char* n) { return dir.filePath(n); };
    QDir().mkpath(P("prog/lang"));
    QFile::copy(ORLENZA_SOURCE_DATA "/English.lng", P("prog/lang/English.lng"));
    qputenv("ORLENZA_PROGRAM_DIR", P("prog").toUtf8());
    qputenv("ORLENZA_SETTINGS_DIR", P("settings").toUtf8());
    qputenv("ORLENZA_DOCUMENTS_DIR", P("docs").toUtf8());
    QVERIFY2(QPrinterInfo::availablePrinterNames().contains(kQueue),
             qPrintable(QPrinterInfo::availablePrinterNames().join(",")));
    MakeProject(P("p.olt"), {{210, 297, kRed}});
    TStartOptions o;
    o.ProjectFile = P("p.olt");
    o.ProgramDir = P("prog");
    TfrmMain w(o);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.Start();
    bool printed = false;
    double marginMm = 0;
    QStringList messages;
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<TfrmDemo*>(QApplication::activeModalWidget());
        if (!d) return;
        d->MessageHook = [&](const QString& t) { messages << t; };
        d->ChoosePrinter(int(d->Printers().indexOf(kQueue)));
        d->Printer()->setPageSize(QPageSize(QPageSize::A4));
        // A queue without a driver description counts as black and white.
        d->Printer()->setColorMode(QPrinter::Color);
        d->OffsetXEdit()->setValue(5);
        d->UpdateOffsets();
        marginMm = d->Sheet().Offset.X * 25.4 / d->Sheet().Dpi;
        printed = d->PrintPages(1, 1);
        d->reject();
    });
    w.Action("acprintpreview")->trigger();
    QVERIFY2(printed, qPrintable(messages.join(";")));
    for (int i = 0; i < 150 && !QFileInfo::exists(gCups->Output); ++i) QTest::qWait(100);
    if (!QFileInfo::exists(gCups->Output)) {
        QFile log(gCups->Dir.filePath("log/error_log"));
        log.open(QIODevice::ReadOnly);
        QFAIL(qPrintable("no job arrived; the scheduler's log:\n" + QString::fromUtf8(log.readAll().right(4000))));
    }
    QString info = Run("pdfinfo", {gCups->Output});
    QVERIFY2(info.contains("Pages:           1"), qPrintable(info));
    QString prefix = dir.filePath("job");
    Run("pdftoppm", {"-r", "254", "-png", "-singlefile", gCups->Output, prefix});
    QImage sheet = QImage(prefix + ".png").convertToFormat(QImage::Format_RGB32);
    QVERIFY(!sheet.isNull());
    // The printable area's left edge, then 5 mm (50 pixels) of paper, then the page.
    int first = -1;
    for (int x = 0; x < sheet.width() && first < 0; ++x)
        if (Near(sheet.pixel(x, sheet.height() / 2), ToRgb(kRed), 24)) first = x;
    QVERIFY(first >= 0);
    int expected = int(std::lround((marginMm + 5) * 10));
    QVERIFY2(std::abs(first - expected) <= 2, qPrintable(QString("%1 %2").arg(first).arg(expected)));
}

int main(int argc, char** argv) {
    TCupsServer cups;
    cups.Start();
    gCups = &cups;
    QApplication app(argc, argv);
    AppCupsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "app_cups_test.moc"
