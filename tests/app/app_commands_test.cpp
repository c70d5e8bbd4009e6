// The main window's commands on the offscreen platform: their states follow
// the selection, a command registered by another module gets the rules,
// the recent projects in the File menu (a missing one is dropped with a
// message, never opened), deleting pages from the page list, and addresses
// and help pages opened only when they are safe.
#include "core/document.h"
#include "core/page.h"
#include "project/project_file.h"
#include "core/shape.h"
#include "project/engine_setup.h"
#include "shapes/bitmap_shape.h"
#include "shapes/polygon_shape.h"
#include "ui/document_view.h"
#include "ui/frm_main.h"
#include "ui/frm_welcome.h"

#include "app_fixtures.h"

#include <QAction>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QMenu>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace orlenza;
using namespace orlenza::test;

namespace {
// Compares only the red, green and blue channels, each within tol (16 by default); alpha is
// ignored. For example, qRgb(40, 25, 210) against qRgb(30, 30, 220) differs by 10, 5 and 10, so it
// counts as near. Rendered pixels are checked this way because scaling and blending can shift a
// colour slightly.
bool Near(QRgb a, QRgb b, int tol = 16) {
    return std::abs(qRed(a) - qRed(b)) <= tol && std::abs(qGreen(a) - qGreen(b)) <= tol &&
           std::abs(qBlue(a) - qBlue(b)) <= tol;
}
} // namespace

// Qt Test runs each private slot as a test, with init before and cleanup after every one. Each
// test therefore gets its own temporary folder and empty FErrors and FOpened lists.
class AppCommandsTest : public QObject {
    Q_OBJECT
private slots:
    // Engine classes are registered once for the whole run, before any test opens a window or
    // loads a project.
    void initTestCase() { RegisterEngineClasses(); }
    void init();
    // Resetting FDir removes the temporary folder and everything the test wrote into it, including
    // the settings the window saved.
    void cleanup() { FDir.reset(); }

    void statesFollowTheSelection();
    void arrangeCommandsKeepTheBackgroundAtTheBottom();
    void registeredCommandGetsTheRules();
    void recentProjectsInTheFileMenu();
    void deletingPagesAsksByNameOrCount();
    void addressesAndHelpOpenOnlyWhenSafe();
    void welcomeListsRecentProjectsWithPictures();
    void creatorFillsTheTemplateWithPhotosAndBackground();
    void chooserPicksAndDeletesOnlyItsOwnFiles();

private:
    std::unique_ptr<TfrmMain> Open();
    // The path lies inside the test's temporary folder, so it is valid only between init and
    // cleanup, while FDir exists.
    QString P(const char* name) const { return FDir->filePath(name); }
    // Adds a default-constructed shape to the document, which takes ownership, then names it and
    // places it at x with top 10 and size 20 by 20. The returned pointer stays valid only while
    // the document holds the shape. The tests rely on names such as "BackGr" marking the
    // background.
    template <class T>
    T* Add(TdtpDocument& doc, const char* name, float x) {
        auto s = std::make_unique<T>();
        T* p = s.get();
        doc.ShapeAdd(std::move(s));
        p->SetName(name);
        p->SetDocBounds(x, 10, 20, 20);
        return p;
    }

    std::unique_ptr<QTemporaryDir> FDir;
    // Texts the window passes to ErrorHook, collected instead of shown, so a test can count and
    // inspect the messages.
    QStringList FErrors;
    // Addresses the window passes to OpenUrlHook, collected instead of opened.
    QList<QUrl> FOpened;
};

// The three environment variables point the program, settings and documents folders into the
// temporary folder. Settings therefore survive only between windows of the same test, which
// recentProjectsInTheFileMenu relies on when it opens a second window. A language file is copied
// in so the program folder has one to load.
void AppCommandsTest::init() {
    FDir = std::make_unique<QTemporaryDir>();
    QDir().mkpath(P("prog/lang"));
    QFile::copy(ORLENZA_SOURCE_DATA "/English.lng", P("prog/lang/English.lng"));
    qputenv("ORLENZA_PROGRAM_DIR", P("prog").toUtf8());
    qputenv("ORLENZA_SETTINGS_DIR", P("settings").toUtf8());
    qputenv("ORLENZA_DOCUMENTS_DIR", P("docs").toUtf8());
    FErrors.clear();
    FOpened.clear();
}

// Routes errors and address openings into the test's lists, then shows the window and waits until
// it is exposed. It returns null if exposure never happens, which is why each test checks the
// window first. Start runs only after exposure, and pending events are processed so that start-up
// work queued on the event loop is done before the test looks at any state.
std::unique_ptr<TfrmMain> AppCommandsTest::Open() {
    TStartOptions o;
    o.ProgramDir = P("prog");
    auto w = std::make_unique<TfrmMain>(o);
    w->ErrorHook = [this](const QString&, const QString& text, const QString&) { FErrors << text; };
    w->OpenUrlHook = [this](const QUrl& u) { FOpened << u; };
    w->resize(1000, 800);
    w->show();
    if (!QTest::qWaitForWindowExposed(w.get())) return nullptr;
    w->Start();
    QCoreApplication::processEvents();
    return w;
}

// The shapes are added bottom to top, so photo a sits at index 0 and the rectangle on top.
void AppCommandsTest::statesFollowTheSelection() {
    auto w = Open();
    QVERIFY(w);
    TdtpDocument& doc = w->Document();
    auto* a = Add<TdtpCropBitmap>(doc, "Photo", 10);
    auto* b = Add<TdtpCropBitmap>(doc, "Photo", 40);
    auto* r = Add<TdtpRectangleShape>(doc, "Clipart", 70);
    w->UpdateActions();
    for (const char* n : {"acGroup", "acShapeDelete", "acMoveBack", "acAlignCtr", "acFittopage"})
        QVERIFY2(!w->Action(n)->isEnabled(), n);
    QVERIFY(!w->Action("acFittopage")->isVisible());

    // Selection changes reach the commands through the document's event.
    doc.AddToSelection(a);
    QVERIFY(w->Action("acShapeDelete")->isEnabled());
    QVERIFY(w->Action("acFittopage")->isVisible());
    QVERIFY(!w->Action("acGroup")->isEnabled());
    QVERIFY(!w->Action("acMoveBack")->isEnabled()); // already at the bottom
    QVERIFY(w->Action("acMoveFwd")->isEnabled());
    // In this test, Fit to page is visible only while a single photo is selected. With two photos
    // selected, grouping and aligning become enabled.
    doc.AddToSelection(b);
    QVERIFY(w->Action("acGroup")->isEnabled());
    QVERIFY(w->Action("acAlignLft")->isEnabled());
    QVERIFY(!w->Action("acFittopage")->isVisible());

    // Group, then ungroup: one shape, a group.
    w->Action("acGroup")->trigger();
    // Grouping the two photos leaves two shapes, the group and the rectangle, with the group
    // selected; ungrouping restores three.
    QCOMPARE(doc.ShapeCount(), 2);
    QCOMPARE(doc.SelectionCount(), 1);
    QVERIFY(w->Action("acUngroup")->isEnabled());
    w->Action("acUngroup")->trigger();
    QCOMPARE(doc.ShapeCount(), 3);

    // Fit to page gives a photo the page's rectangle.
    doc.ClearSelection();
    doc.AddToSelection(r);
    w->Action("acFittopage")->trigger(); // hidden for a rectangle: nothing happens
    QCOMPARE(r->DocLeft(), 70.0f);
    doc.ClearSelection();
    doc.AddToSelection(a);
    // For a photo, Fit to page sets the left edge to 0 and the width to the page width.
    w->Action("acFittopage")->trigger();
    QCOMPARE(a->DocLeft(), 0.0f);
    QCOMPARE(a->DocWidth(), doc.PageWidth());

    // Lock: the shape cannot be selected; Unlock works on the shape last
    // pressed with the mouse.
    w->Action("acLockShape1")->trigger();
    QCOMPARE(doc.SelectionCount(), 0);
    QVERIFY(!a->AllowSelect());
    QVERIFY(!w->Action("acUnlockShape1")->isEnabled());
    // The press lands 5 units inside a's top-left corner. Document coordinates are converted to
    // screen pixels and then divided by the view's device pixel ratio, because QTest takes logical
    // widget coordinates.
    TFloatPoint inA = w->View()->ViewState()->DocToScreen(TFloatPoint{a->DocLeft() + 5, a->DocTop() + 5});
    QTest::mousePress(w->View()->viewport(), Qt::LeftButton, {},
                      QPointF(inA.X, inA.Y).toPoint() / w->View()->Dpr());
    QVERIFY(w->Action("acUnlockShape1")->isEnabled());
    w->Action("acUnlockShape1")->trigger();
    QVERIFY(a->AllowSelect());


    // Check marks follow the document.
    w->Action("acHelpersDots")->trigger();
    QCOMPARE(doc.HelperMethod(), hmDots);
    QVERIFY(w->Action("acHelpersDots")->isChecked());
    QVERIFY(!w->Action("acHelpersNone")->isChecked());
    // Triggering step rotation both checks the action and sets the document's step angle to 5.
    w->Action("acStepRotation")->trigger();
    QCOMPARE(doc.StepAngle(), 5.0f);
    QVERIFY(w->Action("acStepRotation")->isChecked());
}

// The order is BackGr at index 0, photo a at 1 and rectangle b at 2. Move to background places b
// at index 1, above BackGr rather than below it.
void AppCommandsTest::arrangeCommandsKeepTheBackgroundAtTheBottom() {
    auto w = Open();
    QVERIFY(w);
    TdtpDocument& doc = w->Document();
    Add<TdtpCropBitmap>(doc, "BackGr", 0);
    auto* a = Add<TdtpCropBitmap>(doc, "Photo", 10);
    auto* b = Add<TdtpRectangleShape>(doc, "Clipart", 40);
    doc.AddToSelection(b);
    QVERIFY(w->Action("acMoveToBg")->isEnabled());
    w->Action("acMoveToBg")->trigger();
    QCOMPARE(doc.Shapes(0)->Name(), std::string("BackGr"));
    QCOMPARE(doc.Shapes(1), static_cast<TdtpShape*>(b));
    // Just above the background it goes no further.
    doc.ClearSelection();
    doc.AddToSelection(b);
    // At index 1, b can sink no further, so both downward commands are off while Move to
    // foreground stays on.
    QVERIFY(!w->Action("acMoveBack")->isEnabled());
    QVERIFY(!w->Action("acMoveToBg")->isEnabled());
    QVERIFY(w->Action("acMoveToFg")->isEnabled());
    w->Action("acMoveToFg")->trigger();
    QCOMPARE(doc.Shapes(2), static_cast<TdtpShape*>(b));
    QCOMPARE(doc.Shapes(1), static_cast<TdtpShape*>(a));
    // One undo step each.
    w->Action("acUndo")->trigger();
    QCOMPARE(doc.Shapes(1), static_cast<TdtpShape*>(b));
}

void AppCommandsTest::registeredCommandGetsTheRules() {
    auto w = Open();
    QVERIFY(w);
    int runs = 0;
    // A command the rules know (enabled only for two shapes of one kind) and
    // one they do not know (left as it is).
    auto* swap = new QAction("Swap");
    swap->setObjectName("acSwapImage1");
    QObject::connect(swap, &QAction::triggered, [&runs] { ++runs; });
    w->AddCommand("Edit1", swap);
    auto* own = new QAction("Own");
    own->setObjectName("acSomethingNew");
    w->AddCommand("Insert1", own);
    // Action looks up registered commands too, and AddCommand puts each action into the named
    // menu.
    QCOMPARE(w->Action("acSwapImage1"), swap);
    QVERIFY(w->Menu("Edit1")->actions().contains(swap));
    QVERIFY(w->Menu("Insert1")->actions().contains(own));
    QVERIFY(!swap->isVisible());
    QVERIFY(own->isEnabled());
    TdtpDocument& doc = w->Document();
    auto* a = Add<TdtpCropBitmap>(doc, "Photo", 10);
    auto* b = Add<TdtpCropBitmap>(doc, "Photo", 40);
    doc.AddToSelection(a);
    doc.AddToSelection(b);
    doc.SetFocusedShape(b);
    w->UpdateActions();
    QVERIFY(swap->isVisible());
    QVERIFY(swap->isEnabled());
    swap->trigger();
    QCOMPARE(runs, 1);
}

// The first project has one page and the second has two, each with its own size and colour.
void AppCommandsTest::recentProjectsInTheFileMenu() {
    MakeProject(P("one.olt"), {{100, 150, 0xFFFFFF}});
    MakeProject(P("two.olt"), {{150, 100, 0xC07030}, {150, 100, 0x40A020}});
    {
        auto w = Open();
        QVERIFY(w);
        QVERIFY(w->RecentFiles().isEmpty());
        QVERIFY(w->OpenProject(P("one.olt")));
        QVERIFY(w->OpenProject(P("two.olt")));
        // Most recent comes first: two.olt was opened last.
        QCOMPARE(w->RecentFiles(), (QStringList{P("two.olt"), P("one.olt")}));
        QAction* first = w->findChild<QAction*>("history1");
        QVERIFY(first);
        // The menu text shows an accelerator number and the bare file name, without the folder.
        QCOMPARE(first->text(), QString("&1 two.olt"));
        // The entries sit in the File menu before Exit.
        QList<QAction*> items = w->Menu("File1")->actions();
        QVERIFY(items.indexOf(first) < items.indexOf(w->Action("acExit")));
        // Opening from the menu.
        w->findChild<QAction*>("history2")->trigger();
        // Opening from the second entry also moves that project to the front of the list.
        QCOMPARE(w->FileName(), P("one.olt"));
        QCOMPARE(w->RecentFiles().first(), P("one.olt"));
    }
    // The next start lists them again; a project deleted meanwhile is
    // dropped with a message instead of being opened as an empty project.
    {
        auto w = Open();
        QVERIFY(w);
        // The second window reads the list saved by the first, from the settings folder in the
        // temporary directory.
        QCOMPARE(w->RecentFiles(), (QStringList{P("one.olt"), P("two.olt")}));
        QFile::remove(P("one.olt"));
        w->findChild<QAction*>("history1")->trigger();
        QCOMPARE(FErrors.size(), 1);
        QVERIFY(FErrors[0].contains("one.olt"));
        QVERIFY(w->FileName().isEmpty());
        QCOMPARE(w->RecentFiles(), QStringList{P("two.olt")});
    }
}

// A new document has one page, and the delete command is off until there are more. Two additions
// give three pages.
void AppCommandsTest::deletingPagesAsksByNameOrCount() {
    auto w = Open();
    QVERIFY(w);
    TdtpDocument& doc = w->Document();
    QVERIFY(!w->Action("acPageDelete")->isEnabled());
    w->Action("acPageAdd")->trigger();
    w->Action("acPageAdd")->trigger();
    QCOMPARE(doc.PageCount(), 3);
    auto* list = w->findChild<QListView*>("PageList");
    QCOMPARE(list->model()->rowCount(), 3);
    // Select adds to the current selection without clearing it, so rows chosen earlier stay
    // chosen.
    auto choose = [list](int row) {
        list->selectionModel()->select(list->model()->index(row, 0), QItemSelectionModel::Select);
    };
    // The pages must have keyboard focus for the delete command to act on the page list's
    // selection.
    list->setFocus();
    QTRY_VERIFY(list->hasFocus());
    w->UpdateActions();
    QVERIFY(w->Action("acPageDelete")->isEnabled());

    QStringList asked;
    TModalResult answer = mrNo;
    w->View()->AskHandler = [&](const std::string& text, TMsgDlgType, TMsgDlgButtons) {
        asked << QString::fromStdString(text);
        return answer;
    };
    list->clearSelection();
    choose(1);
    w->Action("acPageDelete")->trigger();
    // With one page chosen, the question names it; with several, it gives their count.
    QCOMPARE(asked.last(), QString("Delete the selected items (%1)?").arg(QString::fromStdString(doc.Pages(1)->Name())));
    QCOMPARE(doc.PageCount(), 3); // No keeps the page
    choose(0);
    choose(2);
    answer = mrYes;
    std::string kept = doc.Pages(0)->Name();
    // Every page chosen: the first stays.
    w->Action("acPageDelete")->trigger();
    QCOMPARE(asked.last(), QString("Delete the selected items (2)?"));
    QCOMPARE(doc.PageCount(), 1);
    QCOMPARE(doc.Pages(0)->Name(), kept);
}

// The Zz language gives a file address for the templates site and a web address for updates.
void AppCommandsTest::addressesAndHelpOpenOnlyWhenSafe() {
    // A language whose addresses are not web addresses.
    WriteBytes(P("prog/lang/Zz.lng"), "[Language]\nName=Zz\nID=9999\n[Constants]\ntemplate=file:///etc/passwd\n"
                                      "update=https://example.org/up\n");
    {
        auto w = Open();
        QVERIFY(w);
        // Without a help folder, nothing is opened and nothing is passed to the hook.
        w->Action("acHelpContents")->trigger(); // no help pages installed
        QVERIFY(FOpened.isEmpty());
        QDir().mkpath(P("prog/help"));
        WriteBytes(P("prog/help/index.html"), "<html><body>Help</body></html>");
        w->Action("acHelpContents")->trigger();
        QCOMPARE(FOpened.size(), 1);
        // The help page is handed over as a local file address of its canonical path.
        QCOMPARE(FOpened[0], QUrl::fromLocalFile(QFileInfo(P("prog/help/index.html")).canonicalFilePath()));
        w->Action("acCheckUpdates")->trigger();
        QCOMPARE(FOpened.size(), 2);
        QCOMPARE(FOpened[1].scheme(), QString("https"));
        w->Languages().SetActiveId(9999);
        FOpened.clear();
        // With the Zz language active, the file address for the templates site is refused, while
        // its web address for updates is opened.
        w->Action("acTemplatesSite")->trigger();
        QVERIFY(FOpened.isEmpty());
        w->Action("acCheckUpdates")->trigger();
        QCOMPARE(FOpened, QList<QUrl>{QUrl("https://example.org/up")});
    }
    // A help page that leads out of the program folder is not opened.
    QFile::remove(P("prog/help/index.html"));
    // The help index becomes a symbolic link to a file outside the program folder; a fresh window
    // must open nothing for it.
    QVERIFY(QFile::link("/etc/hostname", P("prog/help/index.html")));
    auto w = Open();
    QVERIFY(w);
    FOpened.clear();
    w->Action("acHelpContents")->trigger();
    QVERIFY(FOpened.isEmpty());
}

void AppCommandsTest::welcomeListsRecentProjectsWithPictures() {
    MakePicture(P("pic.png"));
    std::vector<QString> names;
    // Ten projects are opened in order p0 to p9, so p9 is the most recent.
    for (int i = 0; i < 10; ++i) {
        names.push_back(P(QString("p%1.olt").arg(i).toUtf8().constData()));
        MakeProject(names.back(), {{100, 150, 0xFFFFFF, P("pic.png")}});
    }
    // One project has a picture of its own beside it.
    QImage own(40, 30, QImage::Format_RGB32);
    own.fill(Qt::green);
    own.save(P("p9.jpg"));
    auto w = Open();
    QVERIFY(w);
    for (const QString& n : names) QVERIFY(w->OpenProject(n));
    w->ShowWelcome();
    TfrmWelcome* welcome = w->Welcome();
    QVERIFY(welcome->isVisible());
    // The main window stays disabled while the welcome screen is up.
    QVERIFY(!w->isEnabled());
    QCOMPARE(welcome->RecentList()->count(), 10);
    QCOMPARE(welcome->RecentList()->item(0)->text(), QString("p9.olt"));
    welcome->close();
    QVERIFY(w->SaveProject(P("saved.olt")));
    // The project saved from the window carries a preview, here 200 by 300 for a page of 100 by
    // 150.
    QCOMPARE(ProjectPicture(P("saved.olt"), P("settings/")).size(), QSize(200, 300));
    w->ShowWelcome();
    QCOMPARE(welcome->RecentList()->item(0)->text(), QString("saved.olt"));
    // At most eight pictures.
    QCOMPARE(welcome->Thumbs()->count(), 8);
    QCOMPARE(welcome->Thumbs()->item(1)->text(), QString("p9"));
    // The picture beside a project wins over its preview.
    QCOMPARE(ProjectPicture(P("p9.olt"), P("settings/")).size(), QSize(40, 30));
    // Without a picture beside it: the preview inside (the window's saves
    // write one), else the placeholder.
    QCOMPARE(ProjectPicture(P("p8.olt"), P("settings/")).size(), QSize(150, 100));
    // An unreadable project shows the placeholder.
    WriteBytes(P("bad.olt"), "not a project");
    QVERIFY(!ProjectPicture(P("bad.olt"), P("settings/")).isNull());
    // Choosing an entry opens it and gives the main window back.
    QTest::mouseClick(welcome->Thumbs()->viewport(), Qt::LeftButton, {},
                      welcome->Thumbs()->visualItemRect(welcome->Thumbs()->item(2)).center());
    QVERIFY(!welcome->isVisible());
    QVERIFY(w->isEnabled());
    QCOMPARE(w->FileName(), names[8]);
}

// The template page is 150 by 100, with a photo from 10 to 60, clipart at 65 and a photo from 90
// to 140. The colour probes at x 35 and x 115 fall inside the two photos, and (5, 5) falls outside
// every shape, so only the background shows there.
void AppCommandsTest::creatorFillsTheTemplateWithPhotosAndBackground() {
    // A template whose page has Photo, Clipart, Photo.
    MakePicture(P("seed.png"), qRgb(128, 128, 128), qRgb(128, 128, 128));
    MakePicture(P("red.png"), qRgb(220, 30, 30), qRgb(220, 30, 30));
    MakePicture(P("blue.png"), qRgb(30, 30, 220), qRgb(30, 30, 220));
    QDir().mkpath(P("prog/backgrounds"));
    MakePicture(P("prog/backgrounds/yellow.png"), qRgb(240, 220, 40), qRgb(240, 220, 40));
    {
        TdtpDocument doc;
        TdtpPage* p = doc.Pages(0);
        p->SetPageWidth(150);
        p->SetPageHeight(100);
        AddPhoto(doc, p, P("seed.png"))->SetDocBounds(10, 20, 50, 60);
        auto r = std::make_unique<TdtpRectangleShape>();
        r->SetName("Clipart");
        r->SetDocBounds(65, 5, 10, 10);
        p->ShapeAdd(std::move(r));
        AddPhoto(doc, p, P("seed.png"))->SetDocBounds(90, 20, 50, 60);
        SaveProjectFile(doc, Path(P("tpl.olt")), nullptr);
    }
    auto w = Open();
    QVERIFY(w);
    TfrmCreator c(*w);
    QStringList messages;
    c.MessageHook = [&](const QString& m) { messages << m; };
    // A fixed seed makes the shuffle repeatable; with seed 7 the two photos end up swapped.
    c.Seed = 7;
    QCOMPARE(c.StepCaption(), QString("Step 1 of 4"));
    QVERIFY(!c.PriorButton()->isEnabled());
    QVERIFY(!c.FinishButton()->isEnabled());
    // Next needs a template.
    QVERIFY(!c.Next());
    QCOMPARE(messages.size(), 1);
    QVERIFY(c.LoadTemplate(P("tpl.olt")));
    QVERIFY(c.Next());
    QCOMPARE(c.StepCaption(), QString("Step 2 of 4"));
    QVERIFY(c.PriorButton()->isEnabled());
    c.AddPhotos({P("red.png"), P("blue.png"), P("missing.png")});
    // The file that does not exist is dropped, leaving only the two readable photos.
    QCOMPARE(c.Photos().size(), 2);
    QVERIFY(c.Next());
    c.ChooseBackground(0);
    QCOMPARE(QFileInfo(c.Background()).fileName(), QString("yellow.png"));
    QVERIFY(c.Next());
    QVERIFY(c.FinishButton()->isEnabled());
    QVERIFY(!c.NextButton()->isEnabled());
    c.Finish();

    // The main window holds a new, modified, unnamed project: the background
    // at the bottom, the photos in the two "Photo" places (the shuffle of two
    // swaps them), the clipart between them untouched.
    TdtpDocument& doc = w->Document();
    QVERIFY(w->FileName().isEmpty());
    QVERIFY(doc.Modified());
    // The background is added at index 0 and the template's three shapes sit above it.
    QCOMPARE(doc.ShapeCount(), 4);
    QCOMPARE(doc.Shapes(0)->Name(), std::string("BackGr"));
    QCOMPARE(doc.Shapes(2)->Name(), std::string("Clipart"));
    QImage shown = w->View()->RenderClient();
    auto colourAt = [&](float x, float y) {
        TFloatPoint s = w->View()->ViewState()->DocToScreen(TFloatPoint{x, y});
        return shown.pixel(int(s.X), int(s.Y));
    };
    QVERIFY(Near(colourAt(35, 50), qRgb(30, 30, 220)));
    QVERIFY(Near(colourAt(115, 50), qRgb(220, 30, 30)));
    QVERIFY(Near(colourAt(5, 5), qRgb(240, 220, 40)));
    // The template is unchanged.
    TdtpDocument again;
    LoadProjectFile(again, Path(P("tpl.olt")));
    QCOMPARE(again.Pages(0)->ShapeCount(), 3);
}

// The Trips folder in documents becomes the chooser's only category. rome.jpg shares the project's
// name but is the user's own picture.
void AppCommandsTest::chooserPicksAndDeletesOnlyItsOwnFiles() {
    QDir().mkpath(P("docs/Trips"));
    MakeProject(P("docs/Trips/rome.olt"), {{100, 150, 0xFFFFFF}});
    MakePicture(P("docs/Trips/rome.jpg")); // a photo of the user's, same name
    auto w = Open();
    QVERIFY(w);
    QString picked;
    // ChooserHook stands in for the modal dialog: it picks the single item and returns its path as
    // the dialog's result.
    w->ChooserHook = [&](TfrmTemplates& dlg) {
        dlg.SelectCategory(0);
        if (dlg.Items()->count() != 1) return QString();
        w->View()->AskHandler = [](const std::string&, TMsgDlgType, TMsgDlgButtons) { return mrYes; };
        dlg.Pick(0);
        picked = dlg.Result();
        return picked;
    };
    w->FileDialogHook = nullptr;
    w->Action("acFileOpen")->trigger();
    QCOMPARE(picked, P("docs/Trips/rome.olt"));
    QCOMPARE(w->FileName(), P("docs/Trips/rome.olt"));

    TfrmTemplates dlg(*w, cmLoadNew);
    QCOMPARE(dlg.Categories()->count(), 1);
    dlg.SelectCategory(0);
    QCOMPARE(dlg.Items()->count(), 1);
    w->View()->AskHandler = [](const std::string&, TMsgDlgType, TMsgDlgButtons) { return mrNo; };
    // Answering No keeps the file; answering Yes deletes only the project, leaving the picture
    // beside it untouched.
    dlg.DeleteItem(0);
    QVERIFY(QFile::exists(P("docs/Trips/rome.olt")));
    w->View()->AskHandler = [](const std::string&, TMsgDlgType, TMsgDlgButtons) { return mrYes; };
    dlg.DeleteItem(0);
    QVERIFY(!QFile::exists(P("docs/Trips/rome.olt")));
    QVERIFY(QFile::exists(P("docs/Trips/rome.jpg")));
    QCOMPARE(dlg.Items()->count(), 0);
}

// Creates the application and runs every private slot of the class as a test.
QTEST_MAIN(AppCommandsTest)
#include "app_commands_test.moc"
