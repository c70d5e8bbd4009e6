// The window's photo commands on the offscreen platform: the badge on a
// photo that prints soft (and none on a sharp one), the status bar's word,
// the question before export, the automatic layout as one undo step, and
// the relink offer when a project opens with photos that moved.
#include "core/catalogue.h"
#include "core/catalogue_scanner.h"
#include "core/document.h"
#include "project/engine_setup.h"
#include "ui/document_view.h"
#include "ui/export_commands.h"
#include "ui/frm_main.h"
#include "ui/photo_commands.h"

#include "app_fixtures.h"

#include <QAction>
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace orlenza;
using namespace orlenza::test;

namespace {

// Fills the whole picture with one colour and saves it at JPEG quality 90; the tests depend only
// on the pixel size, not on the content.
void MakeJpeg(const QString& path, int w, int h, QRgb colour) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(colour);
    img.save(path, "JPG", 90);
}

// A 150 x 100 mm page: a sharp photo on the left (1800 x 1200 pixels over
// 70 x 46.7 mm) and a soft one on the right (200 x 150 over 70 x 52.5 mm).
void MakeTwoPhotoProject(const QString& path, const QString& sharp, const QString& soft, bool external = false) {
    // Each photo is 70 mm wide, and its height keeps the picture's proportions: 70 * 1200 / 1800 =
    // 46.667 and 70 * 150 / 200 = 52.5.
    TdtpDocument doc;
    doc.SetPageCount(1);
    TdtpPage* page = doc.Pages(0);
    page->SetPageWidth(150);
    page->SetPageHeight(100);
    const QString files[2] = {sharp, soft};
    for (int i = 0; i < 2; ++i) {
        auto shape = std::make_unique<TdtpCropBitmap>();
        TdtpCropBitmap* s = shape.get();
        page->ShapeAdd(std::move(shape));
        s->SetName("Photo");
        // The relink test passes external = true so that the project keeps the photos' file paths,
        // which can then break when their folder is renamed.
        s->SetStorage(external ? rsExternal : rsEmbedded);
        s->SetDocBounds(i == 0 ? 5.f : 80.f, 20, 70, i == 0 ? 46.667f : 52.5f);
        s->Image().LoadFromFile(Path(files[i]), 150, 100, 300);
        const TPoint size = s->Image().ImageSize();
        // The crop covers the whole picture, so the resolution comes from the full pixel width:
        // 200 px over 70 mm gives about 73 dpi, and 1800 px gives about 653.
        s->SetCropRect(TRect(0, 0, size.X, size.Y));
    }
    SaveProjectFile(doc, Path(path), nullptr);
}

} // namespace

class AppPhotosTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { RegisterEngineClasses(); }
    void init();
    // Resetting FDir deletes the temporary folder and every file a test wrote there.
    void cleanup() { FDir.reset(); }

    void badgeMarksOnlyTheSoftPhotoAndExportAsks();
    void autoLayoutIsOneUndoStep();
    void movedPhotosAreOfferedForRelinkingOnOpen();

private:
    std::unique_ptr<TfrmMain> Open(const QString& project);
    QString P(const QString& name) const { return FDir->filePath(name); }
    // Returns null if the window has no child named "PhotoCommands"; the callers check for this
    // with QVERIFY.
    TPhotoCommands* Photos(TfrmMain& w) { return w.findChild<TPhotoCommands*>("PhotoCommands"); }

    std::unique_ptr<QTemporaryDir> FDir;
    // FQuestions collects the text of each question the view asks, and FAnswer is the reply
    // AskHandler gives, so a test sets FAnswer before it triggers a command.
    QStringList FQuestions;
    TModalResult FAnswer = mrYes;
};

void AppPhotosTest::init() {
    FDir = std::make_unique<QTemporaryDir>();
    UseTemporaryFolders(*FDir);
    // The relink test opens its catalogue at settings/images.adb inside this folder.
    QDir().mkpath(P("settings"));
    FQuestions.clear();
    FAnswer = mrYes;
    // These pixel sizes are what make one photo sharp and the other soft at 70 mm wide.
    MakeJpeg(P("sharp.jpg"), 1800, 1200, qRgb(40, 120, 200));
    MakeJpeg(P("soft.jpg"), 200, 150, qRgb(60, 160, 60));
}

// Returns null when the window is never exposed, so the caller's QVERIFY(w) fails instead of the
// test driving a hidden window.
std::unique_ptr<TfrmMain> AppPhotosTest::Open(const QString& project) {
    TStartOptions o;
    o.ProjectFile = project;
    o.ProgramDir = P("prog");
    auto w = std::make_unique<TfrmMain>(o);
    // Errors go to qWarning and show up in the test output.
    w->ErrorHook = [](const QString&, const QString& text, const QString&) { qWarning("%s", qPrintable(text)); };
    w->View()->AskHandler = [this](const std::string& text, TMsgDlgType, TMsgDlgButtons) {
        FQuestions << QString::fromStdString(text);
        return FAnswer;
    };
    w->resize(1000, 800);
    w->show();
    if (!QTest::qWaitForWindowExposed(w.get())) return nullptr;
    w->Start();
    // Two rounds of event processing let work queued by Start run before the test looks at the
    // window.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    return w;
}

void AppPhotosTest::badgeMarksOnlyTheSoftPhotoAndExportAsks() {
    MakeTwoPhotoProject(P("album.olt"), P("sharp.jpg"), P("soft.jpg"));
    auto w = Open(P("album.olt"));
    QVERIFY(w);
    TPhotoCommands* pc = Photos(*w);
    QVERIFY(pc);
    TdtpDocument& doc = w->Document();
    TdtpPage* page = doc.CurrentPage();
    QVERIFY(page && page->ShapeCount() == 2);
    TdtpShape* sharp = page->GetShape(0);
    TdtpShape* soft = page->GetShape(1);

    const auto badges = pc->Badges();
    // Only the soft photo gets a badge; the sharp one's roughly 653 dpi earns none.
    QCOMPARE(int(badges.size()), 1);
    QCOMPARE(badges[0].Verdict, rvPoor);
    QCOMPARE(badges[0].Dpi, 73); // 200 px over 70 mm
    // It sits on the soft photo, and is drawn there by the view.
    const double dpr = w->View()->Dpr();
    const TFloatPoint softCorner = soft->ShapeToScreen({soft->DocWidth(), 0});
    const TFloatPoint sharpCorner = sharp->ShapeToScreen({sharp->DocWidth(), 0});
    // ShapeToScreen gives device pixels, so dividing by dpr gives logical pixels; the badge's
    // right edge sits about 4 px inside the soft photo's top-right corner.
    QVERIFY(std::abs(badges[0].Rect.right() + 4 - softCorner.X / dpr) < 2);
    // The sharp photo's right edge is at 75 mm and the soft one's is at 150 mm, so the badge is
    // far from the sharp corner.
    QVERIFY(std::abs(badges[0].Rect.right() - sharpCorner.X / dpr) > 50);
    const QImage shot = w->View()->viewport()->grab().toImage();
    const QPointF c = badges[0].Rect.center() * shot.devicePixelRatio();
    // Samples a point just below the badge's top edge near its centre, in device pixels, and
    // expects a reddish colour there.
    const QRgb badge = shot.pixel(int(c.x()) + 1, int(badges[0].Rect.top() * shot.devicePixelRatio()) + 2);
    QVERIFY2(qRed(badge) > 150 && qGreen(badge) < 90, qPrintable(QColor(badge).name()));

    // Selecting the soft photo names it in the status bar.
    doc.ClearSelection();
    doc.AddToSelection(soft);
    // QTRY_VERIFY waits, because the status text may be updated later than the selection change.
    QTRY_VERIFY(w->StatusText().contains("73 dpi"));
    QVERIFY(w->StatusText().contains("soft.jpg"));
    // ... and selecting the sharp one takes that word away.
    doc.ClearSelection();
    doc.AddToSelection(sharp);
    QTRY_VERIFY(w->StatusText().isEmpty());

    // Export asks first and names the photo; No stops it.
    TExportCommands* e = w->Export();
    int saves = 0;
    e->SaveDialogHook = [&](const QString&, const QString&, const QStringList&, const QString&) {
        ++saves;
        return P("out.jpg");
    };
    // With No as the answer, the save dialog hook must never be reached.
    FAnswer = mrNo;
    w->Action("acExport300")->trigger();
    QCOMPARE(FQuestions.size(), 1);
    QVERIFY2(FQuestions[0].contains("Page 1: soft.jpg, 73 dpi (poor resolution)"), qPrintable(FQuestions[0]));
    QVERIFY(!FQuestions[0].contains("sharp.jpg"));
    QCOMPARE(saves, 0);
    FAnswer = mrYes;
    w->Action("acExport300")->trigger();
    QCOMPARE(saves, 1);
    QVERIFY(QFile::exists(P("out.jpg")));
}

void AppPhotosTest::autoLayoutIsOneUndoStep() {
    MakeTwoPhotoProject(P("album.olt"), P("sharp.jpg"), P("soft.jpg"));
    auto w = Open(P("album.olt"));
    QVERIFY(w);
    TdtpDocument& doc = w->Document();
    TdtpPage* page = doc.CurrentPage();
    // The rectangles are stored before the layout so that a single Undo can be compared against
    // them.
    const TFloatRect before[2] = {page->GetShape(0)->DocRect(), page->GetShape(1)->DocRect()};
    w->Action("acAutoLayoutFill")->trigger();
    const TFloatRect a = page->GetShape(0)->DocRect(), b = page->GetShape(1)->DocRect();
    // Side by side inside the 10 mm margins, 5 mm apart, filling the height.
    QVERIFY(a != before[0]);
    auto near = [](double x, double y) { return std::abs(x - y) < 0.01; };
    // On the 150 x 100 page with 10 mm margins, the two photos span 10 to 140 mm across and 10 to
    // 90 mm down, with a 5 mm gap between them.
    QVERIFY(near(std::min(a.Left, b.Left), 10));
    QVERIFY(near(std::max(a.Right, b.Right), 140));
    QVERIFY(near(a.Top, 10) && near(b.Top, 10));
    QVERIFY(near(a.Bottom, 90) && near(b.Bottom, 90));
    QVERIFY(std::abs(std::max(a.Left, b.Left) - std::min(a.Right, b.Right) - 5) < 0.01);
    // One Undo restores both rectangles, which shows that the layout was recorded as a single
    // step.
    w->Action("acUndo")->trigger();
    QCOMPARE(page->GetShape(0)->DocRect(), before[0]);
    QCOMPARE(page->GetShape(1)->DocRect(), before[1]);
}

void AppPhotosTest::movedPhotosAreOfferedForRelinkingOnOpen() {
    QDir().mkpath(P("old"));
    QFile::copy(P("sharp.jpg"), P("old/sharp.jpg"));
    QFile::copy(P("soft.jpg"), P("old/soft.jpg"));
    // The project points to old/, and then the folder is renamed, so both stored paths no longer
    // exist when the project opens.
    MakeTwoPhotoProject(P("album.olt"), P("old/sharp.jpg"), P("old/soft.jpg"), true);
    QVERIFY(QDir().rename(P("old"), P("new")));
    {
        // The library has seen the new folder.
        TCatalogue cat;
        // The block scope closes the catalogue before the window opens; the scan records the
        // photos under new/.
        cat.Open(Path(P("settings/images.adb")), false);
        TCatalogueScanner(cat).CheckTree(Path(P("new")));
    }
    auto w = Open(P("album.olt"));
    QVERIFY(w);
    // The offer can come after opening, so the test waits for exactly one question, which names
    // the new path; FAnswer is still Yes, so the photo is relinked.
    QTRY_COMPARE(FQuestions.size(), 1);
    QVERIFY2(FQuestions[0].contains(P("new/soft.jpg")), qPrintable(FQuestions[0]));
    TdtpPage* page = w->Document().CurrentPage();
    auto* s = dynamic_cast<TdtpCropBitmap*>(page->GetShape(1));
    QVERIFY(s);
    QTRY_COMPARE(QString::fromStdString(s->Image().FileName()), P("new/soft.jpg"));
    // After relinking, the crop and the picture size still match the 200 x 150 file, and the
    // document is marked modified.
    QCOMPARE(s->CropRect(), TRect(0, 0, 200, 150));
    QCOMPARE(s->Image().ImageSize(), TPoint(200, 150));
    QVERIFY(w->Document().Modified());
}

QTEST_MAIN(AppPhotosTest)
#include "photo_commands_test.moc"
