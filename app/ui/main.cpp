// Orlenza, the program: one main window per process, started on a new
// project or on the project named on the command line.
#include "base/error.h"
#include "core/app_folders.h"
#include "core/document.h"
#include "core/page.h"
#include "core/project_session.h"
#include "core/single_instance.h"
#include "project/engine_setup.h"
#include "ui/document_view.h"
#include "ui/frm_main.h"
#include "ui/frm_welcome.h"
#include "ui/paper_panel.h"
#include "ui/place_commands.h"
#include "ui/progress_window.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>

namespace {

// The application-wide handler: an exception that escapes an event handler is
// reported on stderr; the save failure is also shown in an error box.
class TOrlenzaApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "orlenza: %s\n", e.what());
            if (std::strcmp(e.what(), orlenza::kSaveFileError) == 0)
                QMessageBox::critical(nullptr, "Orlenza", QString::fromUtf8(e.what()));
        } catch (...) {
            std::fprintf(stderr, "orlenza: unknown error\n");
        }
        return false;
    }
};

void Usage() {
    std::fprintf(stderr, "Usage: orlenza [PROJECT.olt]\n");
}

} // namespace

int main(int argc, char** argv) {
    TOrlenzaApplication app(argc, argv);
    QApplication::setApplicationName("Orlenza");
    QApplication::setOrganizationName("Zentrivo");
    QApplication::setApplicationVersion("2.7");
    orlenza::TEngineSession engine;

    orlenza::TStartOptions options;
    options.ProgramDir = QCoreApplication::applicationDirPath();
    options.ShowWelcome = true;
    QString screenshot;
    int screenshotDelay = 800;
    QString screenshotWindow;
    bool selectAll = false, reportView = false;
    QString trigger, place;
    const QStringList args = QCoreApplication::arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == "--screenshot" && i + 1 < args.size()) {
            // Hidden: writes a picture of the window as the display shows it, then quits.
            screenshot = args[++i];
        } else if (a == "--screenshot-window" && i + 1 < args.size()) {
            // Hidden: the picture shows this window, opened over the main window
            // ("pform1", "frmDemo", "export1", "welcome"; "none" keeps the
            // welcome window closed and shows the main window; "layers" shows
            // it with the layers panel in front).
            screenshotWindow = args[++i];
        } else if (a == "--select-all") {
            // Hidden: every shape of the page selected once the project is open
            // (screenshots of the handles).
            selectAll = true;
        } else if (a == "--trigger" && i + 1 < args.size()) {
            // Hidden: runs a command by its name once the project is open
            // (after --select-all; screenshots of panels).
            trigger = args[++i];
        } else if (a == "--place" && i + 1 < args.size()) {
            // Hidden: places a picture file as a photo once the project is
            // open, as Add Image does (screenshots of the layer strip).
            place = args[++i];
        } else if (a == "--report-view") {
            // Hidden: once started, prints where the page is on the screen
            // ("page X Y DPM": the page's top-left corner in screen pixels and
            // the view's pixels per millimetre), so that tests can drive the
            // mouse over it.
            reportView = true;
        } else if (a == "--screenshot-delay" && i + 1 < args.size()) {
            screenshotDelay = args[++i].toInt();
        } else if (a == "--help" || a == "-h") {
            Usage();
            return 0;
        } else if (a.startsWith("--")) {
            std::fprintf(stderr, "orlenza: unknown option %s\n", qPrintable(a));
            Usage();
            return 2;
        } else if (a.startsWith('-')) {
            // A toolkit option (-style, -platform, ...) the toolkit has read.
        } else if (options.ProjectFile.isEmpty()) {
            // Remembered as an absolute path: saves go to the same file
            // whatever the working folder is later.
            options.ProjectFile = QFileInfo(a).absoluteFilePath();
        }
    }

    orlenza::TAppFolders folders = orlenza::TAppFolders::Compute(options.ProgramDir);
    // The icon theme's picture (installed beside the program folder, in
    // share/icons), and the menu entry the desktop groups the windows under.
    QApplication::setWindowIcon(QIcon::fromTheme(
        "orlenza", QIcon(folders.ProgramDir + "../icons/hicolor/256x256/apps/orlenza.png")));
    QGuiApplication::setDesktopFileName("orlenza");
    orlenza::TSingleInstance instance(folders.SettingsDir);
    options.SharedMode = instance.SharedMode();

    // A screenshot of the main window alone keeps the welcome window closed.
    if (!screenshot.isEmpty() && screenshotWindow != "welcome") options.ShowWelcome = false;
    orlenza::TfrmMain w(options);
    w.show(); // fades in, then opens the command line's project (TfrmMain::Start)

    if (selectAll || reportView || !trigger.isEmpty() || !place.isEmpty()) {
        auto* poll = new QTimer(&w);
        poll->setInterval(100);
        // The layout settles after start-up (rulers, panels, the restored
        // splitters): the page is reported once the view has kept its place on
        // the screen for half a second.
        auto last = std::make_shared<std::pair<QPoint, int>>(QPoint(-1, -1), 0);
        QObject::connect(poll, &QTimer::timeout, &w, [&w, poll, selectAll, reportView, trigger, place, last] {
            if (!w.Started() || w.Session().IsLoading() || w.ProgressWindow()->isVisible()) return;
            const QPoint at = w.View()->viewport()->mapToGlobal(QPoint(0, 0));
            if (at != last->first) {
                *last = {at, 0};
                return;
            }
            if (++last->second < 5) return;
            poll->stop();
            if (selectAll)
                if (QAction* a = w.Action("acSelectAll")) a->trigger();
            if (!trigger.isEmpty())
                if (QAction* a = w.Action(trigger.toLatin1().constData())) a->trigger();
            if (!place.isEmpty()) w.PlaceCommands()->Place(orlenza::pkPhoto, place, nullptr, std::nullopt, false);
            if (reportView) {
                QWidget* vp = w.View()->viewport();
                orlenza::TdtpDocument& doc = w.Document();
                orlenza::TdtpPage* page = doc.CurrentPage();
                orlenza::TFloatPoint o = page ? doc.DocToScreen(page->ShapeToDoc({0, 0})) : orlenza::TFloatPoint();
                double r = vp->devicePixelRatioF();
                QPoint g = vp->mapToGlobal(QPoint(0, 0));
                std::printf("page %.2f %.2f %.6f\n", g.x() + o.X / r, g.y() + o.Y / r, doc.ScreenDpm() / r);
                std::fflush(stdout);
            }
        });
        poll->start();
    }

    if (!screenshot.isEmpty()) {
        // Taken once start-up is over and no progress window covers the view
        // (checked again every 100 ms, at most for 30 seconds).
        auto shoot = std::make_shared<std::function<void(int)>>();
        *shoot = [&w, screenshot, screenshotWindow, shoot](int triesLeft) {
            QCoreApplication::processEvents();
            if (triesLeft > 0 && (!w.Started() || w.ProgressWindow()->isVisible())) {
                QTimer::singleShot(100, &w, [shoot, triesLeft] { (*shoot)(triesLeft - 1); });
                return;
            }
            // The pixels as the display server has them, not a fresh render:
            // the window's area of the screen. The document view's place in
            // it goes to stdout ("view X Y W H").
            QWidget* vp = w.View()->viewport();
            QWidget* target = &w;
            if (screenshotWindow == "layers") {
                // The main window with its layers panel in front.
                static int shownFor = 0;
                if (shownFor++ == 0)
                    if (QAction* a = w.Action("acLayers")) a->trigger();
                if (shownFor < 10 && triesLeft > 0) {
                    QTimer::singleShot(100, &w, [shoot, triesLeft] { (*shoot)(triesLeft - 1); });
                    return;
                }
            } else if (screenshotWindow == "welcome") {
                QWidget* welcome = w.Welcome();
                if ((!welcome || !welcome->isVisible()) && triesLeft > 0) {
                    QTimer::singleShot(100, &w, [shoot, triesLeft] { (*shoot)(triesLeft - 1); });
                    return;
                }
                if (welcome) target = welcome;
            } else if (!screenshotWindow.isEmpty() && screenshotWindow != "none") {
                QWidget* modal = QApplication::activeModalWidget();
                // A window just opened is given a moment to fade in and fill itself.
                static int shownFor = 0;
                if (modal && shownFor++ < 15 && triesLeft > 0) {
                    QTimer::singleShot(100, &w, [shoot, triesLeft] { (*shoot)(triesLeft - 1); });
                    return;
                }
                if (!modal && triesLeft > 0) {
                    QTimer::singleShot(100, &w, [shoot, triesLeft] { (*shoot)(triesLeft - 1); });
                    return;
                }
                if (modal) target = modal;
            }
            QPoint g = target->mapToGlobal(QPoint(0, 0));
            QPoint v = vp->mapTo(&w, QPoint(0, 0));
            QScreen* screen = w.screen();
            QPixmap pm = screen->grabWindow(0, g.x(), g.y(), target->width(), target->height());
            std::printf("view %d %d %d %d\n", v.x(), v.y(), vp->width(), vp->height());
            std::fflush(stdout);
            bool ok = !pm.isNull() && pm.save(screenshot);
            if (!ok) std::fprintf(stderr, "orlenza: cannot write screenshot %s\n", qPrintable(screenshot));
            *shoot = nullptr; // ends the self-reference
            QCoreApplication::exit(ok ? 0 : 1);
        };
        QTimer::singleShot(std::max(0, screenshotDelay), &w, [shoot] { (*shoot)(300); });
        if (screenshotWindow == "pform1") {
            auto* poll = new QTimer(&w);
            poll->setInterval(100);
            QObject::connect(poll, &QTimer::timeout, &w, [&w, poll] {
                if (!w.Started()) return;
                poll->stop();
                w.PaperPanel()->EditPaperTable();
            });
            poll->start();
        }
        // The print preview and the web export, over the main window.
        for (auto [name, action] : {std::pair{"frmDemo", "acprintpreview"}, std::pair{"export1", "acSaveToWeb"}}) {
            if (screenshotWindow != name) continue;
            auto* poll = new QTimer(&w);
            poll->setInterval(100);
            QObject::connect(poll, &QTimer::timeout, &w, [&w, poll, action = QString(action)] {
                QAction* a = w.Action(action.toLatin1().constData());
                if (!w.Started() || w.Session().IsLoading() || !a || !a->isEnabled()) return;
                poll->stop();
                a->trigger();
            });
            poll->start();
        }
    }
    return app.exec();
}
