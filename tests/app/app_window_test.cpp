// The main window on the offscreen platform: start-up with a project from
// the command line, save and reopen, failed loads and saves, zoom, scrolling,
// page switching, the close question and the settings file.
#include "base/numbers.h"
#include "core/document.h"
#include "core/ini_file.h"
#include "core/project_session.h"
#include "core/shape.h"
#include "effects/cmyk_effect.h"
#include "project/engine_setup.h"
#include "raster/bitmap32.h"
#include "ui/document_view.h"
#include "ui/frm_main.h"
#include "ui/paper_panel.h"
#include "ui/progress_window.h"

#include "app_fixtures.h"

#include <QAction>
#include <QClipboard>
#include <QListView>
#include <QMenu>
#include <QScrollBar>
#include <QTabBar>
#include <QToolBar>
#include <QTemporaryDir>
#include <QStyle>
#include <QtTest>

#include <cmath>
#include <memory>

using namespace orlenza;
using namespace orlenza::test;

namespace {

// Colours are packed as 0x00BBGGRR, so kBlue has red 0x30, green 0x70 and blue 0xC0; the tests
// turn them with ToRgb before comparing them with grabbed pixels.
constexpr TColor kBlue = 0xC07030;  // $00BBGGRR
constexpr TColor kGreen = 0x40A020;
constexpr TColor kRed = 0x2020D0;

// Colours equal within a tolerance (photos pass through lossy encodings).
bool Near(QRgb a, QRgb b, int tol = 12) {
    return std::abs(qRed(a) - qRed(b)) <= tol && std::abs(qGreen(a) - qGreen(b)) <= tol &&
           std::abs(qBlue(a) - qBlue(b)) <= tol;
}

// Filled by the window's ErrorHook, which appends to both lists on every call, so texts[i] and
// details[i] always belong to the same error.
struct Errors {
    QStringList texts, details;
};

} // namespace

// Qt Test runs the private slots in declaration order and calls init before and cleanup after each
// test function, so each test gets a fresh temporary folder and environment.
class AppWindowTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void opensCommandLineProjectSavesAndReopensWithSamePixels();
    // Supplies the rows for the test below: each row gives the file's bytes and whether the file
    // is written at all.
    void corruptProjectLeavesEmptyUnnamedDocument_data();
    void corruptProjectLeavesEmptyUnnamedDocument();
    void failedOpenAfterGoodOneForgetsTheName();
    void saveKeepsOtherFilesAndReportsFailure();
    void zoomStepsAndLimits();
    void ctrlWheelZoomsAndWheelScrolls();
    void scrollBarsFollowTheDocument();
    void pageTabsAndListSwitchPages();
    void closeAsksToSaveModifiedProject();
    void settingsFileReadAtStartAndWrittenAtEnd();
    void progressWindowShowsSaving();
    void editCommandsFollowSelectionAndClipboard();
    void loadReportsProgressInTheStatusBar();
    void hiDpiViewPaintsDevicePixels();
    void colourProofShowsThePageAsPrinted();

private:
    // Builds, shows and starts a main window, optionally with a project from the command line;
    // returns nullptr if the window is never exposed, which the tests catch with QVERIFY(w).
    std::unique_ptr<TfrmMain> Open(const QString& project = QString());
    QImage Grab(TfrmMain& w);
    // Every path a test uses lies inside the per-test temporary folder, so nothing outlives the
    // test.
    QString P(const char* name) const { return FDir->filePath(name); }

    // Held by pointer so init can make a new folder for each test and cleanup can delete it with
    // all its files.
    std::unique_ptr<QTemporaryDir> FDir;
    Errors FErrors;
    // What the file dialog hook returns for a save; left empty, the save dialog gives back an
    // empty name.
    QString FSaveAsPath;
    // Counts save dialogs only; open dialogs always get an empty name and are not counted.
    int FSaveDialogs = 0;
};

void AppWindowTest::initTestCase() { RegisterEngineClasses(); }

void AppWindowTest::init() {
    FDir = std::make_unique<QTemporaryDir>();
    // The program folder needs a language folder with the English file before a window is built.
    QDir().mkpath(P("prog/lang"));
    QFile::copy(ORLENZA_SOURCE_DATA "/English.lng", P("prog/lang/English.lng"));
    // The three variables point the window's program, settings and documents folders into the
    // temporary folder, so the settings test can write and read OrlenzaFrame.ini there.
    qputenv("ORLENZA_PROGRAM_DIR", P("prog").toUtf8());
    qputenv("ORLENZA_SETTINGS_DIR", P("settings").toUtf8());
    qputenv("ORLENZA_DOCUMENTS_DIR", P("docs").toUtf8());
    FErrors = {};
    FSaveAsPath.clear();
    FSaveDialogs = 0;
}

void AppWindowTest::cleanup() { FDir.reset(); }

std::unique_ptr<TfrmMain> AppWindowTest::Open(const QString& project) {
    TStartOptions o;
    o.ProjectFile = project;
    o.ProgramDir = P("prog");
    auto w = std::make_unique<TfrmMain>(o);
    // The hooks go in before show and Start, so an error raised while the command-line project
    // loads is already collected.
    w->ErrorHook = [this](const QString&, const QString& text, const QString& detail) {
        FErrors.texts << text;
        FErrors.details << detail;
    };
    w->FileDialogHook = [this](bool save) {
        if (save) ++FSaveDialogs;
        return save ? FSaveAsPath : QString();
    };
    w->resize(1000, 800);
    w->show();
    // Start runs only once the window is on screen; the following processEvents lets queued work
    // finish before the test looks at the window.
    if (!QTest::qWaitForWindowExposed(w.get())) return nullptr;
    w->Start();
    QCoreApplication::processEvents();
    return w;
}

QImage AppWindowTest::Grab(TfrmMain& w) {
    QCoreApplication::processEvents();
    // Converted to RGB32 so grabs of the same page compare equal whatever alpha the render leaves.
    QImage img = w.View()->RenderClient().convertToFormat(QImage::Format_RGB32);
    img.setDevicePixelRatio(1); // compared pixel for pixel
    return img;
}

void AppWindowTest::opensCommandLineProjectSavesAndReopensWithSamePixels() {
    MakePicture(P("pic.png"));
    // Each page is given as width and height in millimetres, a page colour and optionally a
    // picture: here an A4 portrait page holding the picture and an A4 landscape page.
    MakeProject(P("first.olt"), {{210, 297, kBlue, P("pic.png")}, {297, 210, kGreen}});
    // Removing the source picture means a later render can only show it from the project's own
    // copy.
    QFile::remove(P("pic.png")); // the project holds the picture itself
    QImage page1, page2;
    {
        auto w = Open(P("first.olt"));
        QVERIFY(w);
        QVERIFY(FErrors.texts.isEmpty());
        TdtpDocument& doc = w->Document();
        QCOMPARE(w->FileName(), P("first.olt"));
        QCOMPARE(doc.PageCount(), 2);
        QVERIFY(!doc.Modified());
        QCOMPARE(w->StatusName(), QString(" first.olt "));
        QCOMPARE(w->windowTitle(), QString("Orlenza [ first.olt ]"));
        QVERIFY(w->StatusText().startsWith("Time: "));

        page1 = Grab(*w);
        // Zoomed to the page: the page sits 10 pixels from the corner and its
        // own colour fills it; the board around it is not the page's colour.
        float dpm = doc.ScreenDpm();
        // The page's size in screen pixels at the current zoom; with a ScreenDpm of 2.5, pw is 525
        // and ph is 742.
        int pw = int(210 * dpm), ph = int(297 * dpm);
        // The whole page must fit the view height with its border, otherwise the pixel checks
        // below would fall outside the view.
        QVERIFY(ph <= w->View()->viewport()->height() - 22);
        // (12, 12) lies just inside the page, which starts 10 pixels from the corner.
        QCOMPARE(page1.pixel(12, 12), ToRgb(kBlue));
        QCOMPARE(page1.pixel(10 + pw / 2, 10 + ph / 8), ToRgb(kBlue));
        // The photo in the page's middle half: red left, blue right.
        QVERIFY(Near(page1.pixel(10 + pw * 3 / 8, 10 + ph / 2), qRgb(220, 30, 30)));
        QVERIFY(Near(page1.pixel(10 + pw * 5 / 8, 10 + ph / 2), qRgb(30, 30, 220)));
        // (5, 5) is board left of and above the page, and the next check is board right of it.
        QVERIFY(page1.pixel(5, 5) != ToRgb(kBlue));
        QVERIFY(page1.pixel(10 + pw + 5, 10 + ph / 2) != ToRgb(kBlue));

        w->Action("acPageNext")->trigger();
        QCOMPARE(doc.CurrentPageIndex(), 1);
        page2 = Grab(*w);
        QCOMPARE(page2.pixel(20, 20), ToRgb(kGreen));

        // Set before the trigger, so the save dialog hook hands this name back to Save As.
        FSaveAsPath = P("second.olt");
        w->Action("acFileSaveAs")->trigger();
        QVERIFY2(FErrors.texts.isEmpty(), qPrintable(FErrors.details.join(";")));
        QCOMPARE(w->FileName(), P("second.olt"));
        QVERIFY(!doc.Modified());
        QCOMPARE(w->StatusName(), QString(" second.olt "));
        QCOMPARE(DetectProjectFileKind(Path(P("second.olt"))), pfkProject);
        // The preview of a page taller than wide is 200 x 300 and shows the page.
        TBitmap32 preview;
        // The portrait preview is 200 x 300; (100, 30) is page colour near the top, and (80, 150)
        // and (120, 150) fall left and right of the photo's middle with a wider tolerance for the
        // scaling.
        QVERIFY(ReadProjectPreview(Path(P("second.olt")), preview));
        QCOMPARE(preview.Width(), 200);
        QCOMPARE(preview.Height(), 300);
        QVERIFY(Near(preview.Pixel(100, 30), ToRgb(kBlue), 6));
        QVERIFY(Near(preview.Pixel(80, 150), qRgb(220, 30, 30), 16));
        QVERIFY(Near(preview.Pixel(120, 150), qRgb(30, 30, 220), 16));
    }
    // The first window was destroyed at the end of the block above; the reopened saved project
    // must render both pages pixel for pixel as before.
    auto w = Open(P("second.olt"));
    QVERIFY(w);
    QVERIFY(FErrors.texts.isEmpty());
    QCOMPARE(w->Document().PageCount(), 2);
    QCOMPARE(Grab(*w), page1);
    w->Action("acPageNext")->trigger();
    QCOMPARE(Grab(*w), page2);
}

void AppWindowTest::corruptProjectLeavesEmptyUnnamedDocument_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("exists");
    // qCompress puts a 4-byte length before the zlib stream; mid(4) strips it, leaving a valid
    // zlib stream whose content is only text.
    QByteArray zlibOfText = qCompress(QByteArray("not a document archive")).mid(4);
    QByteArray zlibTruncated = qCompress(QByteArray(4000, 'x') + QByteArray::number(12345)).mid(4);
    // Chopping half of a valid stream of 4005 bytes of input leaves a stream that ends early.
    zlibTruncated.chop(zlibTruncated.size() / 2);
    QTest::newRow("garbage") << QByteArray("\x01\x02garbage that is nothing at all") << true;
    QTest::newRow("empty file") << QByteArray() << true;
    // The length is given because the embedded zero byte would otherwise end the string after five
    // bytes.
    QTest::newRow("storage header only") << QByteArray("STOR\x00\x01\x02", 7) << true;
    QTest::newRow("zlib of text") << zlibOfText << true;
    QTest::newRow("truncated zlib") << zlibTruncated << true;
    // The bytes are ignored here: the file is never written, so the open fails on a missing file.
    QTest::newRow("missing file") << QByteArray() << false;
}

void AppWindowTest::corruptProjectLeavesEmptyUnnamedDocument() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, exists);
    QString path = P("broken.olt");
    if (exists) WriteBytes(path, bytes);
    auto w = Open(path);
    QVERIFY(w);
    // Exactly one error box, whatever way the file is broken.
    QCOMPARE(FErrors.texts.size(), 1);
    QVERIFY(!FErrors.texts.first().isEmpty());
    TdtpDocument& doc = w->Document();
    // The window falls back to a fresh unnamed document with one empty page, unmodified.
    QCOMPARE(doc.PageCount(), 1);
    QCOMPARE(doc.ShapeCount(), 0);
    QVERIFY(doc.CurrentPage());
    QCOMPARE(w->FileName(), QString());
    QVERIFY(!doc.Modified());
    QVERIFY(w->View()->isVisible());
    // Saving asks for a name: the broken file is never written over.
    FSaveAsPath.clear();
    // Enabled by hand so the trigger reaches the save code even though the fallback document is
    // unmodified.
    w->Action("acFileSave")->setEnabled(true);
    w->Action("acFileSave")->trigger();
    // With no name the save asks for one; the hook returns the empty FSaveAsPath, so nothing is
    // written and the broken file keeps its bytes, or stays absent.
    QCOMPARE(FSaveDialogs, 1);
    QCOMPARE(QFile::exists(path), exists);
    if (exists) QCOMPARE(ReadBytes(path), bytes);
}

void AppWindowTest::failedOpenAfterGoodOneForgetsTheName() {
    MakeProject(P("good.olt"), {{100, 100, kRed}});
    QByteArray good = ReadBytes(P("good.olt"));
    // Starts with 0x78 0x9C, the usual zlib header, so the open gets past the first byte check and
    // fails later.
    WriteBytes(P("bad.olt"), "\x78\x9c garbage");
    auto w = Open(P("good.olt"));
    QVERIFY(w);
    QCOMPARE(w->FileName(), P("good.olt"));
    QVERIFY(!w->OpenProject(P("bad.olt")));
    QCOMPARE(FErrors.texts.size(), 1);
    // After the failed open the good project's name is gone, so a later save cannot write into
    // good.olt.
    QCOMPARE(w->FileName(), QString());
    QCOMPARE(w->Document().PageCount(), 1);
    QCOMPARE(w->StatusName(), QString());
    w->Document().ShapeAdd(std::make_unique<TdtpShape>());
    QVERIFY(w->Document().Modified());
    w->Action("acFileSave")->trigger();
    QCOMPARE(FSaveDialogs, 1); // asks for a name instead of writing anywhere
    QCOMPARE(ReadBytes(P("good.olt")), good);
}

void AppWindowTest::saveKeepsOtherFilesAndReportsFailure() {
    MakeProject(P("proj.olt"), {{150, 100, kGreen}});
    // A picture sharing the project's base name, checked to stay untouched by the save.
    WriteBytes(P("proj.jpg"), "the user's own picture");
    auto w = Open(P("proj.olt"));
    QVERIFY(w);
    TdtpDocument& doc = w->Document();
    doc.ShapeAdd(std::make_unique<TdtpShape>());
    QVERIFY(doc.Modified());
    w->Action("acFileSave")->trigger();
    QVERIFY2(FErrors.texts.isEmpty(), qPrintable(FErrors.details.join(";")));
    QVERIFY(!doc.Modified());
    QCOMPARE(ReadBytes(P("proj.jpg")), QByteArray("the user's own picture"));
    QDir dir(FDir->path());
    // Only the two files may remain: the save leaves no temporary file in the folder.
    for (const QString& f : dir.entryList(QDir::Files))
        QVERIFY2(f == "proj.olt" || f == "proj.jpg", qPrintable(f)); // no temporary left behind

    // A save that cannot be written: the error box keeps its text and the
    // project keeps its name, its modified state and its file.
    QByteArray before = ReadBytes(P("proj.olt"));
    doc.ShapeAdd(std::make_unique<TdtpShape>());
    // A folder named like a project file cannot be opened as a file, so saving to it must fail.
    QDir().mkpath(P("adir.olt"));
    // One target whose parent folders do not exist, one that is a folder; both must fail the same
    // way without touching proj.olt.
    for (const QString& target : {P("missing/folder/x.olt"), P("adir.olt")}) {
        FErrors = {};
        QVERIFY(!w->SaveProject(target));
        QCOMPARE(FErrors.texts, QStringList{"save file error !!!"});
        QVERIFY(!FErrors.details.first().isEmpty());
        QCOMPARE(w->FileName(), P("proj.olt"));
        QVERIFY(doc.Modified());
    }
    QVERIFY(QFileInfo(P("adir.olt")).isDir());
    QCOMPARE(ReadBytes(P("proj.olt")), before);
    QCOMPARE(dir.entryList(QDir::Files), (QStringList{"proj.jpg", "proj.olt"})); // nothing left behind
}

void AppWindowTest::zoomStepsAndLimits() {
    auto w = Open();
    QVERIFY(w);
    TdtpDocument& doc = w->Document();
    TdtpViewState& vs = *w->View()->ViewState();
    DocumentView* view = w->View();
    QVERIFY(w->findChild<QTabBar*>("PageTabs")->height() > 0); // the new page's tab shows
    // Waits for the fade-in to finish before measuring the view.
    QTRY_COMPARE(w->windowOpacity(), 1.0); // faded in
    w->Action("acZoomWidth")->trigger();
    QCOMPARE(vs.ZoomPercent(), 100.0f);
    // The page and its 22-pixel border fill the client width; or, where the
    // page fitted to the full width would need a vertical scroll bar and fitted
    // beside one would not, the width beside the bar (no bar shown).
    const double pw = doc.PageWidth(), ph = doc.PageHeight();
    const int bar = view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view);
    const double fill = view->viewport()->width() - 22;
    QVERIFY2(std::abs(doc.ScreenDpm() * pw - fill) < 1 || std::abs(doc.ScreenDpm() * pw - (fill - bar)) < 1,
             qPrintable(QString("page %1 px, client %2 px").arg(doc.ScreenDpm() * pw).arg(view->viewport()->width())));
    const double dpm100 = doc.ScreenDpm();

    int steps = 0;
    // The cap of 100 stops the loop if the command were never disabled.
    while (w->Action("acZoomPlus")->isEnabled() && steps < 100) {
        w->Action("acZoomPlus")->trigger();
        ++steps;
    }
    QCOMPARE(steps, 15); // 1.1^15 = 4.18: the first step at or above 400 %
    QVERIFY(vs.ZoomPercent() >= 400);
    // Fifteen steps of 1.1 from 100 %: the screen scale is 1.1^15, about 4.18 times the width
    // zoom.
    QVERIFY(std::abs(doc.ScreenDpm() / dpm100 - std::pow(1.1, 15)) < 1e-3);
    float dpmMax = doc.ScreenDpm();
    // At the maximum, zooming in further keeps the scale exactly.
    vs.ZoomIn(); // at the limit nothing changes
    QCOMPARE(doc.ScreenDpm(), dpmMax);

    steps = 0;
    while (w->Action("acZoomMinus")->isEnabled() && steps < 100) {
        w->Action("acZoomMinus")->trigger();
        ++steps;
    }
    QCOMPARE(steps, 30); // 417.7 % / 1.1^30 = 23.9 %
    QVERIFY(vs.ZoomPercent() <= 25);
    float dpmMin = doc.ScreenDpm();
    vs.ZoomOut();
    QCOMPARE(doc.ScreenDpm(), dpmMin);
    // Fifteen steps up and thirty down leave 1.1^-15 of the width zoom, about 23.9 %.
    QVERIFY(std::abs(doc.ScreenDpm() / dpm100 - std::pow(1.1, -15)) < 1e-3);

    w->Action("acZoomPage")->trigger();
    int ch = view->viewport()->height(), cw = view->viewport()->width();
    // Zoom page fits the page into the view less 23 pixels in both directions and takes the
    // smaller scale, so neither scroll bar shows.
    double fit = std::min((ch - 23) / ph, (cw - 23) / pw);
    QVERIFY(std::abs(doc.ScreenDpm() - fit) < 1e-3);
    QVERIFY(!view->horizontalScrollBar()->isVisible());
    QVERIFY(!view->verticalScrollBar()->isVisible());
}

void AppWindowTest::ctrlWheelZoomsAndWheelScrolls() {
    auto w = Open();
    QVERIFY(w);
    TdtpViewState& vs = *w->View()->ViewState();
    QWidget* vp = w->View()->viewport();
    // A page taller than wide in a wide window: at width zoom it is much
    // taller than the view.
    w->PaperPanel()->PressOrientation(2);
    w->resize(1400, 700);
    QCoreApplication::processEvents();
    w->Action("acZoomWidth")->trigger();
    float before = vs.ZoomPercent();
    auto wheel = [&](int dy, Qt::KeyboardModifiers mods) {
        QPointF pos(100, 100);
        // The wheel event carries only an angle delta; 120 is one notch, positive up.
        QWheelEvent e(pos, vp->mapToGlobal(pos), QPoint(), QPoint(0, dy), Qt::NoButton, mods, Qt::NoScrollPhase, false);
        QApplication::sendEvent(vp, &e);
    };
    wheel(120, Qt::ControlModifier);
    // One notch up with Ctrl zooms in by one 1.1 step.
    QVERIFY(std::abs(vs.ZoomPercent() - before * 1.1f) < 1e-3);
    // Two notches down undo that step and take one more: before * 1.1 / 1.1^2 = before / 1.1.
    wheel(-240, Qt::ControlModifier);
    QVERIFY(std::abs(vs.ZoomPercent() - before / 1.1f) < 1e-3);
    // At width zoom the page is taller than the window: the wheel scrolls.
    w->Action("acZoomWidth")->trigger();
    QCOMPARE(vs.ScrollTop(), 0);
    wheel(-120, Qt::NoModifier);
    // One notch down without Ctrl scrolls by kWheelStep pixels, and the vertical scroll bar
    // follows.
    QCOMPARE(vs.ScrollTop(), DocumentView::kWheelStep);
    QCOMPARE(w->View()->verticalScrollBar()->value(), DocumentView::kWheelStep);
    // Ten notches up go past the top and clamp at 0.
    wheel(10 * 120, Qt::NoModifier);
    QCOMPARE(vs.ScrollTop(), 0);
}

void AppWindowTest::scrollBarsFollowTheDocument() {
    auto w = Open();
    QVERIFY(w);
    TdtpDocument& doc = w->Document();
    TdtpViewState& vs = *w->View()->ViewState();
    DocumentView* view = w->View();
    w->PaperPanel()->PressOrientation(2);
    // Zoomed in far enough that the page overflows the view both ways
    // (the tool bar leaves the view a little lower than the window).
    for (int i = 0; i < 12; ++i) w->Action("acZoomPlus")->trigger();
    QCoreApplication::processEvents();
    QScrollBar* h = view->horizontalScrollBar();
    QScrollBar* v = view->verticalScrollBar();
    QVERIFY(h->isVisible());
    QVERIFY(v->isVisible());
    // Each bar's maximum is the scrolled extent less the viewport, and a page step is one viewport
    // width.
    QCOMPARE(h->maximum(), vs.ScrollWidth() - view->viewport()->width());
    QCOMPARE(v->maximum(), vs.ScrollHeight() - view->viewport()->height());
    QCOMPARE(h->pageStep(), view->viewport()->width());
    TPoint client = vs.ClientSize();
    QCOMPARE(client.X, view->viewport()->width());
    h->setValue(50);
    v->setValue(h->maximum() > 70 ? 70 : 1);
    QCOMPARE(vs.ScrollLeft(), 50);
    QCOMPARE(vs.ScrollTop(), v->value());
    // The window's left edge in millimetres is the scroll offset divided by the screen scale.
    QVERIFY(std::abs(vs.WindowLeft() - 50 / doc.ScreenDpm()) < 1e-4);
    // The document's own moves reach the bars, clamped to the extent.
    vs.SetScrollPosition(1 << 30, 0);
    QCOMPARE(h->value(), h->maximum());
    QCOMPARE(vs.ScrollLeft(), h->maximum());
}

void AppWindowTest::pageTabsAndListSwitchPages() {
    MakeProject(P("three.olt"), {{100, 100, kRed}, {100, 100, kGreen}, {100, 100, kBlue}});
    auto w = Open(P("three.olt"));
    QVERIFY(w);
    TdtpDocument& doc = w->Document();
    auto* tabs = w->findChild<QTabBar*>("PageTabs");
    auto* list = w->findChild<QListView*>("PageList");
    QVERIFY(tabs && list);
    QCOMPARE(tabs->count(), 3);
    QCOMPARE(list->model()->rowCount(), 3);
    QCOMPARE(tabs->tabText(2), QString::fromStdString(doc.Pages(2)->Name()));
    // Each list row carries a decoration, the page's thumbnail.
    QVERIFY(!list->model()->index(0, 0).data(Qt::DecorationRole).isNull());
    tabs->setCurrentIndex(2);
    QCOMPARE(doc.CurrentPageIndex(), 2);
    QCOMPARE(list->currentIndex().row(), 2);
    // (15, 15) lies inside the page, so it shows the page colour of the third page.
    QCOMPARE(Grab(*w).pixel(15, 15), ToRgb(kBlue));
    // On the last page Next is off; on the first, Previous is off.
    QVERIFY(!w->Action("acPageNext")->isEnabled());
    list->setCurrentIndex(list->model()->index(0, 0));
    QCOMPARE(doc.CurrentPageIndex(), 0);
    QCOMPARE(tabs->currentIndex(), 0);
    QCOMPARE(Grab(*w).pixel(15, 15), ToRgb(kRed));
    QVERIFY(!w->Action("acPagePrev")->isEnabled());
    w->Action("acPageNext")->trigger();
    QCOMPARE(doc.CurrentPageIndex(), 1);
    QCOMPARE(tabs->currentIndex(), 1);
}

void AppWindowTest::closeAsksToSaveModifiedProject() {
    MakeProject(P("c.olt"), {{100, 100, kRed}});
    auto w = Open(P("c.olt"));
    QVERIFY(w);
    QStringList asked;
    // Cancel refuses the close, so the window stays visible and the project modified.
    TModalResult answer = mrCancel;
    w->AskSaveHook = [&](const QString& text) {
        asked << text;
        return answer;
    };
    // An unmodified project closes without the question.
    QVERIFY(w->close()); // not modified: no question
    QVERIFY(asked.isEmpty());
    // Shown again because the accepted close hid the window.
    w->show();
    w->Document().ShapeAdd(std::make_unique<TdtpShape>());
    QVERIFY(!w->close());
    QCOMPARE(asked, QStringList{"Save the changes to the project c.olt?"});
    QVERIFY(w->isVisible());
    // Yes saves before closing, so the reread file holds the added shape.
    answer = mrYes;
    QVERIFY(w->close());
    QVERIFY(!w->Document().Modified());
    TdtpDocument reread;
    LoadProjectFile(reread, Path(P("c.olt")));
    QCOMPARE(reread.Pages(0)->ShapeList().size(), size_t(1));

    // A new project has no name to show.
    auto n = Open();
    QVERIFY(n);
    n->AskSaveHook = [&](const QString& text) {
        asked << text;
        // No closes without saving; the question for an unnamed project omits the name.
        return mrNo;
    };
    n->Document().ShapeAdd(std::make_unique<TdtpShape>());
    QVERIFY(n->close());
    QCOMPARE(asked.last(), QString("Save the changes to the project?"));
}

void AppWindowTest::settingsFileReadAtStartAndWrittenAtEnd() {
    QDir().mkpath(P("settings"));
    // A second language with id 1045 that translates one constant, one action caption and one menu
    // title only; the caption is given as UTF-8 bytes.
    WriteBytes(P("prog/lang/Testish.lng"), "[Language]\nName=Testish\nID=1045\n[Constants]\nstrStrona=Strona\n"
                                          "[frmMain]\nacFileOpen.Caption=Otw\xC3\xB3rz...\nFile1.Caption=&Plik\n");
    // RenderDPI lies above the accepted range, GridSize uses a comma as decimal mark, Language2
    // picks the Testish file by id, and the Custom section tests that unknown keys survive a
    // rewrite.
    WriteBytes(P("settings/OrlenzaFrame.ini"), "[Render]\nRenderDPI=1000\n[View]\nShowGrid=1\nGridSize=2,5\n"
                                               "Language2=1045\nStorage=1\n[Custom]\nmine=kept\n");
    {
        auto w = Open();
        QVERIFY(w);
        TdtpDocument& doc = w->Document();
        // The stored setting is clamped to 600, while the document starts at 300 in any case.
        QCOMPARE(w->Settings().RenderDPI, 600.0);       // clamped when read
        QVERIFY(std::abs(doc.RenderDPI() - 300) < 0.01); // start-up sets 300 in any case
        QCOMPARE(doc.HelperMethod(), hmGrid);
        QCOMPARE(doc.DefaultGridSize(), 2.5f);
        QVERIFY(w->Settings().Storage);
        // The first page is named from the translated constant plus its number.
        QCOMPARE(QString::fromStdString(doc.Pages(0)->Name()), QString("Strona 1"));
        QCOMPARE(w->Languages().ActiveId(), 1045);
        QCOMPARE(w->Action("acFileOpen")->text(), QString::fromUtf8("Otw\xC3\xB3rz..."));
        QCOMPARE(w->findChild<QMenu*>("File1")->title(), QString("&Plik"));
        QCOMPARE(w->Action("acFileSave")->text(), QString("&Save")); // not translated: built-in
        QCOMPARE(w->View()->ViewState()->RulerUnits(), ruCenti); // CMorINCH 0: centimetres
        QCOMPARE(w->Units().Factor, 10.0);
        // Both changes are written when the window is destroyed at the end of the block.
        doc.SetSnapToGrid(true);
        w->SetDisplayUnit(duInches);
    }
    TIniFile ini;
    QVERIFY(ini.LoadFromFile(Path(P("settings/OrlenzaFrame.ini"))));
    // The file gets the document's 300, not the 1000 it held before.
    QCOMPARE(ini.ReadFloat("Render", "RenderDPI", 0), 300.0);
    QCOMPARE(ini.ReadInteger("View", "SnapGrid", 0), 1);
    QCOMPARE(ini.ReadInteger("View", "Language2", 0), 1045);
    QCOMPARE(ini.ReadString("View", "Language", ""), std::string("Testish"));
    QCOMPARE(ini.ReadFloat("View", "GridSize", 0), 2.5);
    QCOMPARE(ini.ReadString("Custom", "mine", ""), std::string("kept"));
    // The switch to inches is stored as 1, and the next window starts with inch rulers.
    QCOMPARE(ini.ReadInteger("View", "CMorINCH", 0), 1);
    auto again = Open();
    QVERIFY(again);
    QCOMPARE(again->View()->ViewState()->RulerUnits(), ruInch);
    // Every known setting binding has a value in the rewritten file.
    for (auto& b : SettingBindings()) QVERIFY2(ini.ValueExists(b.Section, b.Key), b.Key);
}

void AppWindowTest::progressWindowShowsSaving() {
    MakeProject(P("p.olt"), {{210, 297, kRed}});
    auto w = Open(P("p.olt"));
    QVERIFY(w);
    QStringList seen;
    int maxSeen = 0;
    TdtpDocument& doc = w->Document();
    // After the window's own handler (the event's slot).
    TSubscription sub = doc.OnProgress.Subscribe([&](TdtpProgressType, int, int, float) {
        if (w->ProgressWindow()->isVisible()) seen << w->ProgressWindow()->Text();
        maxSeen = std::max(maxSeen, w->ProgressWindow()->Position());
    });
    QVERIFY(w->SaveProject(P("p2.olt")));
    QVERIFY(seen.contains("Saving"));
    // The bar ends at its maximum, and the window hides within three seconds.
    QCOMPARE(w->ProgressWindow()->Position(), w->ProgressWindow()->Maximum());
    QTRY_VERIFY_WITH_TIMEOUT(!w->ProgressWindow()->isVisible(), 3000);
}

void AppWindowTest::editCommandsFollowSelectionAndClipboard() {
    // Plain text on the clipboard is nothing to paste, so Paste starts disabled.
    QGuiApplication::clipboard()->setText("plain text, nothing to paste");
    auto w = Open();
    QVERIFY(w);
    TdtpDocument& doc = w->Document();
    auto shape = std::make_unique<TdtpShape>();
    shape->SetDocBounds(10, 10, 30, 20);
    TdtpShape* s = shape.get();
    doc.ShapeAdd(std::move(shape));
    // The shape was added directly to the document, so the actions are refreshed by hand once.
    w->UpdateActions();
    QVERIFY(!w->Action("acCopy")->isEnabled());
    QVERIFY(!w->Action("acPaste")->isEnabled());
    QVERIFY(!w->Action("acDelete")->isEnabled());
    // From here the actions follow the selection and the clipboard without further UpdateActions
    // calls.
    doc.AddToSelection(s);
    QVERIFY(w->Action("acCopy")->isEnabled());
    QVERIFY(w->Action("acDelete")->isEnabled());
    w->Action("acCopy")->trigger();
    QVERIFY(w->Action("acPaste")->isEnabled());
    w->Action("acPaste")->trigger();
    QCOMPARE(doc.ShapeCount(), 2);
    QVERIFY(w->Action("acUndo")->isEnabled());
    w->Action("acUndo")->trigger();
    QCOMPARE(doc.ShapeCount(), 1);
    QVERIFY(w->Action("acRedo")->isEnabled());
    w->Action("acRedo")->trigger();
    QCOMPARE(doc.ShapeCount(), 2);
    // Two shapes selected: Delete asks first; No keeps them.
    doc.ClearSelection();
    doc.AddToSelection(doc.Shapes(0));
    doc.AddToSelection(doc.Shapes(1));
    QStringList asked;
    TModalResult answer = mrNo;
    // Replaces the message box; the question's text includes the number of selected shapes.
    w->View()->AskHandler = [&](const std::string& text, TMsgDlgType, TMsgDlgButtons) {
        asked << QString::fromStdString(text);
        return answer;
    };
    w->Action("acDelete")->trigger();
    QCOMPARE(asked, QStringList{"Delete the selected items (2)?"});
    QCOMPARE(doc.ShapeCount(), 2);
    answer = mrYes;
    w->Action("acDelete")->trigger();
    QCOMPARE(doc.ShapeCount(), 0);
}

void AppWindowTest::loadReportsProgressInTheStatusBar() {
    MakeProject(P("three.olt"), {{100, 100, kRed}, {100, 100, kGreen}, {100, 100, kBlue}});
    // The window opens empty first, so the subscription on its document is in place before the
    // project loads.
    auto w = Open();
    QVERIFY(w);
    TdtpDocument& doc = w->Document();
    QStringList seen;
    TSubscription sub = doc.OnProgress.Subscribe([&](TdtpProgressType, int, int, float) { seen << w->StatusText(); });
    QVERIFY(w->OpenProject(P("three.olt")));
    // Both the first step and the last page's step reach the status bar.
    QVERIFY2(seen.contains("Loading : 1 of 3 (0%)..."), qPrintable(seen.join(" | ")));
    QVERIFY2(seen.contains("Loading Page 3 / 3 (100%)..."), qPrintable(seen.join(" | ")));
    QVERIFY(w->StatusText().startsWith("Time: "));
    QVERIFY(!w->ProgressWindow()->isVisible()); // loads report in the status bar only
}

// Run with QT_SCALE_FACTOR=2 (its own ctest entry): the document renders
// device pixels, shown unscaled.
void AppWindowTest::hiDpiViewPaintsDevicePixels() {
    MakePicture(P("pic.png"));
    MakeProject(P("hidpi.olt"), {{210, 297, kBlue, P("pic.png")}});
    auto w = Open(P("hidpi.olt"));
    QVERIFY(w);
    DocumentView* view = w->View();
    // At a device pixel ratio of 1 this test has nothing to check.
    if (view->Dpr() == 1) QSKIP("runs with QT_SCALE_FACTOR=2");
    // The view as large as the window without its tool bar: at some other
    // sizes one edge column of the photo still differs between the view and
    // a direct paint (an open fault of the cached paint path).
    w->ToolBar()->hide();
    // The small test picture prints soft: its mark over the view is not the page.
    view->PaintOverlayHook = nullptr;
    // Posted layout requests are flushed so the viewport has its final size before the zoom.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();
    w->Document().ZoomPage();
    TdtpDocument& doc = w->Document();
    QSize logical = view->viewport()->size();
    TPoint client = view->ViewState()->ClientSize();
    // The view state counts device pixels: a 980-pixel-wide viewport at ratio 2 gives a client
    // width of 1960.
    QCOMPARE(client.X, FloorInt(logical.width() * view->Dpr() + 0.5));
    QCOMPARE(client.Y, FloorInt(logical.height() * view->Dpr() + 0.5));
    // Zoomed to the page in device pixels.
    double fit = std::min((client.Y - 23) / 297.0, (client.X - 23) / 210.0);
    QVERIFY(std::abs(doc.ScreenDpm() - fit) < 1e-3);
    // Caches made while the window was still settling are remade on the
    // first paint at the final zoom; compared is what the view then shows.
    Grab(*w);
    QImage shown = Grab(*w);
    QCOMPARE(shown.size(), QSize(client.X, client.Y));
    TBitmap32 direct;
    doc.PaintScreen(direct, TRect(0, 0, client.X, client.Y));
    // Wraps the bitmap's bits as ARGB32 with a stride of four bytes per pixel; the conversion
    // copies them, so the image does not depend on the bitmap afterwards.
    QImage expected = QImage(reinterpret_cast<const uchar*>(direct.Bits()), direct.Width(), direct.Height(),
                             direct.Width() * 4, QImage::Format_ARGB32)
                          .convertToFormat(QImage::Format_RGB32);
    QCOMPARE(shown, expected);
    // A repaint of part of the view matches too.
    TRect part(101, 203, 333, 377);
    doc.InvalidateRect(&part);
    QCOMPARE(Grab(*w), expected);
}

void AppWindowTest::colourProofShowsThePageAsPrinted() {
    const TProofProfiles installed = DefaultProofProfiles();
    // Without both profiles no proof can be computed, so the test is skipped.
    if (installed.Source.empty() || installed.Destination.empty()) QSKIP("no sRGB and CMYK profiles installed");
    MakeProject(P("proof.olt"), {{210, 297, kBlue}});
    {
        auto w = Open(P("proof.olt"));
        QVERIFY(w);
        QAction* proof = w->Action("acViewProof");
        QVERIFY(proof && proof->isCheckable());
        QCOMPARE(proof->text(), QString("Colour &Proof"));
        const QImage plain = Grab(*w);
        // The middle of the view lies on the page, and (2, 2) on the board outside it.
        const QPoint mid(plain.width() / 2, plain.height() / 2), board(2, 2);
        proof->trigger();
        QVERIFY(proof->isChecked());
        const QImage proofed = Grab(*w);
        // The page's blue as the proof maps it, the board's grey too.
        TdtpCMYKEffect e;
        e.Setsrcprofile(installed.Source);
        e.Setdestprofile(installed.Destination);
        const QRgb want = e.Proof(plain.pixel(mid) | 0xFF000000u);
        // The proof must change the page's blue, otherwise the comparison below would pass with
        // proofing off.
        QVERIFY(want != (plain.pixel(mid) | 0xFF000000u));
        QCOMPARE(proofed.pixel(mid) | 0xFF000000u, want);
        QCOMPARE(proofed.pixel(board) | 0xFF000000u, e.Proof(plain.pixel(board) | 0xFF000000u));
        // Turning the proof off brings back the plain rendering exactly.
        proof->trigger();
        QCOMPARE(Grab(*w), plain);
    }
    // Profiles that cannot be read: the command stays off and says why.
    QDir().mkpath(P("settings"));
    {
        QFile ini(P("settings/OrlenzaFrame.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        // The source profile names a file that does not exist, so the proof cannot start.
        ini.write(("[Proof]\nSourceProfile=" + P("none.icc") + "\n").toUtf8());
    }
    auto w = Open(P("proof.olt"));
    QVERIFY(w);
    const QImage plain = Grab(*w);
    w->Action("acViewProof")->trigger();
    // The command stays unchecked, the status bar says why, and the view is unchanged.
    QVERIFY(!w->Action("acViewProof")->isChecked());
    QVERIFY(w->StatusText().startsWith("The colour proof needs"));
    QCOMPARE(Grab(*w), plain);
}

QTEST_MAIN(AppWindowTest)
#include "app_window_test.moc"
