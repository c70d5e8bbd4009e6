// The content library in the main window (offscreen): the tabs and their
// folders, a folder selection filling the view, Esc stopping a scan and
// running it again, the watcher bringing a new file into the view, browser
// mode with the keywords grid, and the rebuild window.
#include "core/catalogue.h"
#include "core/image_metadata.h"
#include "core/ini_file.h"
#include "images/image_codecs.h"
#include "project/engine_setup.h"
#include "raster/bitmap32.h"
#include "ui/document_view.h"
#include "ui/frm_main.h"
#include "ui/frm_optimize_db.h"
#include "ui/library_panel.h"

#include <QAction>
#include <QFileSystemModel>
#include <QLabel>
#include <QGroupBox>
#include <QListView>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTabBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>

#include <fstream>
#include <random>

using namespace orlenza;

namespace {

// Writes a w by h JPEG through EncodeJpeg. With noise set, every pixel comes from a std::mt19937
// seeded with seed, ORed with 0xFF000000 so the top byte is always set. Without it, the pixel is a
// gradient: x*4 and y*4 give the first two channels, and seed*40 gives the third, narrowed to
// uint8_t. For example, seed 7 gives 280, which wraps to 24. Random pixels give big, slow files;
// the gradient keeps the small pictures cheap.
void WriteJpeg(const QString& path, int w, int h, bool noise, uint32_t seed = 1) {
    TBitmap32 b(w, h);
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.ScanLine(y)[x] = noise ? (rng() | 0xFF000000u) : Color32(uint8_t(x * 4), uint8_t(y * 4), uint8_t(seed * 40));
    TBytes bytes = EncodeJpeg(b, 92, false);
    // The path goes through QFile::encodeName, so std::ofstream opens the same file that the Qt
    // calls later find.
    std::ofstream(QFile::encodeName(path).toStdString(), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Turns a Qt path into the 8-bit file-system form that the engine's std::string APIs take: the INI
// file, the catalogue and the image metadata.
std::string Std(const QString& s) { return QFile::encodeName(s).toStdString(); }

} // namespace

// Each test opens a fresh main window over a temporary tree built by init(). The window is a local
// that is destroyed before cleanup() removes the tree.
class LibraryPanelTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void tabsShowTheirFoldersAndTextEffectsHaveNoCaptions();
    void selectingAFolderFillsTheViewAndTheCatalogue();
    void escapeStopsAScanAndRunsItAgain();
    void watcherBringsANewFileIntoTheView();
    void searchFindsKeywordsBelowTheFolder();
    void browserModeShowsThePictureAndSavesKeywords();
    void rebuildWindowBuildsAndCleans();

private:
    std::unique_ptr<TfrmMain> Open();
    QString P(const QString& name) const { return FDir->filePath(name); }
    std::unique_ptr<QTemporaryDir> FDir;
    // Collects the texts reported through the window's and the library's ErrorHook. It is emptied
    // in init(), and the tabs test expects it to stay empty.
    QStringList FErrors;
};

void LibraryPanelTest::initTestCase() { RegisterEngineClasses(); }

// Builds this test's folders and files. pics holds 9 pictures: 5 in holiday, 3 in family and
// beach.jpg in family/old. The program's frames hold gold.jpg at the top and oak.jpg in wood. The
// INI stores pics as the photo root and holiday as the selected folder, so the window opens on
// holiday's 5 files.
void LibraryPanelTest::init() {
    FDir = std::make_unique<QTemporaryDir>();
    QDir().mkpath(P("prog/lang"));
    QDir().mkpath(P("prog/frames/wood"));
    QDir().mkpath(P("prog/textfx"));
    QDir().mkpath(P("pics/holiday"));
    QDir().mkpath(P("pics/family/old"));
    QDir().mkpath(P("settings"));
    QFile::copy(ORLENZA_SOURCE_DATA "/English.lng", P("prog/lang/English.lng"));
    // Points the program, settings and documents folders into the temporary tree, so no real user
    // folders are read or written.
    qputenv("ORLENZA_PROGRAM_DIR", P("prog").toUtf8());
    qputenv("ORLENZA_SETTINGS_DIR", P("settings").toUtf8());
    qputenv("ORLENZA_DOCUMENTS_DIR", P("docs").toUtf8());
    // Different seeds change the third channel, so the pictures differ from one another.
    for (int i = 0; i < 5; ++i) WriteJpeg(P("pics/holiday/h%1.jpg").arg(i), 64, 48, false, uint32_t(i));
    for (int i = 0; i < 3; ++i) WriteJpeg(P("pics/family/f%1.jpg").arg(i), 64, 48, false, uint32_t(i));
    WriteJpeg(P("pics/family/old/beach.jpg"), 64, 48, false);
    WriteJpeg(P("prog/frames/wood/oak.jpg"), 64, 48, false);
    WriteJpeg(P("prog/frames/gold.jpg"), 64, 48, false);
    WriteJpeg(P("prog/textfx/fx.jpg"), 64, 48, false);
    // Written before Open(), so the window reads these folders when it starts.
    TIniFile ini;
    ini.WriteString("File", "srphoto", Std(P("pics")));
    ini.WriteString("File", "spphoto", Std(P("pics/holiday")));
    ini.SaveToFile(Std(P("settings/OrlenzaFrame.ini")));
    FErrors.clear();
}

void LibraryPanelTest::cleanup() { FDir.reset(); }

// Shows the window and waits until it is exposed before calling Start(). It returns nullptr if the
// window is never exposed, and each test checks the result with QVERIFY.
std::unique_ptr<TfrmMain> LibraryPanelTest::Open() {
    TStartOptions o;
    o.ProgramDir = P("prog");
    auto w = std::make_unique<TfrmMain>(o);
    // Only the second argument, the message text, is kept.
    w->ErrorHook = [this](const QString&, const QString& text, const QString&) { FErrors << text; };
    w->Library()->ErrorHook = [this](const QString& text, const QString& detail) { FErrors << text + ": " + detail; };
    w->resize(1100, 800);
    w->show();
    if (!QTest::qWaitForWindowExposed(w.get())) return nullptr;
    w->Start();
    QCoreApplication::processEvents();
    return w;
}

void LibraryPanelTest::tabsShowTheirFoldersAndTextEffectsHaveNoCaptions() {
    auto w = Open();
    QVERIFY(w);
    TLibraryPanel* lib = w->Library();
    QCOMPARE(lib->Tabs()->count(), 6);
    QCOMPARE(lib->Tabs()->tabText(0), QString("Photos"));
    QCOMPARE(lib->Tabs()->tabText(5), QString("Text FX"));
    // Roots come back with a trailing slash.
    QCOMPARE(lib->Root(), P("pics") + "/");
    QCOMPARE(lib->SelectedFolder(), P("pics/holiday") + "/");
    QTRY_COMPARE(lib->Loader().ReadyCount(), 5);

    // Frames has no stored root, so it uses prog/frames. The view lists only the selected folder's
    // own files, so there is one row: oak.jpg sits in the wood subfolder.
    lib->Tabs()->setCurrentIndex(ltFrames); // no stored root: the program's frames
    QCOMPARE(lib->Root(), P("prog/frames") + "/");
    QTRY_COMPARE(lib->View()->model()->rowCount(), 1);
    QCOMPARE(lib->View()->model()->index(0, 0).data().toString(), QString("gold.jpg"));
    QVERIFY(lib->findChild<QWidget*>("btnChangeFolder")->isVisible());

    lib->Tabs()->setCurrentIndex(ltTextFx);
    QCOMPARE(lib->Root(), P("prog/textfx") + "/");
    QTRY_COMPARE(lib->View()->model()->rowCount(), 1);
    // Text effects show pictures without a caption, and their tab hides the folder and browser
    // buttons.
    QVERIFY(!lib->View()->model()->index(0, 0).data(Qt::DisplayRole).isValid());
    QVERIFY(!lib->findChild<QWidget*>("btnChangeFolder")->isVisible());
    QVERIFY(!lib->findChild<QWidget*>("btnBrowser")->isVisible());

    // A root that vanished gives way to the default.
    lib->Tabs()->setCurrentIndex(ltPhotos);
    QTRY_COMPARE(lib->Loader().ReadyCount(), 5);
    // Switching to Masks and back reads the Photos root again from Settings. That folder does not
    // exist, so a default root is taken without reporting an error.
    w->Settings().srphoto = Std(P("gone"));
    lib->Tabs()->setCurrentIndex(ltMasks);
    lib->Tabs()->setCurrentIndex(ltPhotos);
    QVERIFY(lib->Root() != P("gone") + "/");
    QVERIFY(FErrors.isEmpty());
}

void LibraryPanelTest::selectingAFolderFillsTheViewAndTheCatalogue() {
    auto w = Open();
    QVERIFY(w);
    TLibraryPanel* lib = w->Library();
    QTRY_COMPARE(lib->Loader().ReadyCount(), 5);
    // Clicking a folder in the tree fills the view and is remembered.
    QTreeView* tree = lib->Tree();
    // The tree's model is a QFileSystemModel, so a folder's index can be found by its path.
    auto* fs = qobject_cast<QFileSystemModel*>(tree->model());
    QVERIFY(fs);
    const QModelIndex family = fs->index(P("pics/family"));
    tree->setCurrentIndex(family);
    // setCurrentIndex does not emit clicked, so the signal is emitted by hand, as a mouse click
    // would.
    emit tree->clicked(family);
    // The rows are listed at once, while the thumbnails arrive later; ReadyCount reaches 3 only
    // after that.
    QCOMPARE(lib->View()->model()->rowCount(), 3);
    QTRY_COMPARE(lib->Loader().ReadyCount(), 3);
    QTRY_VERIFY(!lib->Loader().Busy());
    const QVariant pic = lib->View()->model()->index(0, 0).data(Qt::DecorationRole);
    QVERIFY(pic.canConvert<QPixmap>());
    QCOMPARE(qvariant_cast<QPixmap>(pic).width(), 60);
    QCOMPARE(lib->View()->currentIndex().row(), 0); // the first item is selected
    // The chosen folder is stored in Settings as spphoto.
    QCOMPARE(QString::fromStdString(w->Settings().spphoto), P("pics/family") + "/");
    // The files were catalogued on the way.
    QVERIFY(w->Catalogue().FindFolder(Std(P("pics/family"))).has_value());
    QVERIFY(w->Catalogue().FindFile(Std(P("pics/family/f0.jpg"))).has_value());
    QCOMPARE(lib->ProgressBar()->value(), 0); // reset after the fill
}

void LibraryPanelTest::escapeStopsAScanAndRunsItAgain() {
    QDir().mkpath(P("pics/big"));
    // Sixteen 1500 by 1000 noise pictures give a scan that is still running when Esc arrives. The
    // names are zero-padded, b00 to b15, through arg(i, 2, 10, '0').
    for (int i = 0; i < 16; ++i) WriteJpeg(P("pics/big/b%1.jpg").arg(i, 2, 10, QChar('0')), 1500, 1000, true, uint32_t(i));
    auto w = Open();
    QVERIFY(w);
    TLibraryPanel* lib = w->Library();
    QTRY_VERIFY(!lib->Loader().Busy());
    QSignalSpy done(&lib->Loader(), &TLibraryLoader::finished);
    lib->SelectFolder(P("pics/big"));
    QVERIFY(lib->Scanning());
    QCOMPARE(lib->View()->model()->rowCount(), 16); // the list is there at once
    QTest::keyClick(w.get(), Qt::Key_Escape);
    QVERIFY(!lib->Scanning());
    QVERIFY(lib->ScanStopped());
    QCOMPARE(done.count(), 1);
    // The finished signal comes once, and its first argument is true.
    QCOMPARE(done.first().first().toBool(), true);
    QTest::qWait(400);
    // After 400 ms the loader still has fewer than 16 pictures ready, so the stopped scan did not
    // go on.
    QVERIFY(lib->Loader().ReadyCount() < 16);
    const auto tableId = w->Catalogue().FindFolder(Std(P("pics/big")));
    // The folder may not be in the catalogue yet, hence the check for a missing id.
    QVERIFY(!tableId || w->Catalogue().FilesOf(*tableId, false).size() < 16);
    // Esc once more runs the stopped scan again.
    QTest::keyClick(w.get(), Qt::Key_Escape);
    QVERIFY(lib->Scanning());
    // The resumed scan is given 20 seconds to load all 16 pictures.
    QTRY_COMPARE_WITH_TIMEOUT(lib->Loader().ReadyCount(), 16, 20000);
    QTRY_VERIFY(!lib->Scanning());
    QCOMPARE(w->Catalogue().FilesOf(*w->Catalogue().FindFolder(Std(P("pics/big"))), false).size(), size_t(16));
}

void LibraryPanelTest::watcherBringsANewFileIntoTheView() {
    auto w = Open();
    QVERIFY(w);
    TLibraryPanel* lib = w->Library();
    QTRY_COMPARE(lib->Loader().ReadyCount(), 5);
    // The new file is written only after the watcher reports ready, so its creation is seen.
    QTRY_VERIFY(lib->Watcher().Ready());
    WriteJpeg(P("pics/holiday/new.jpg"), 64, 48, false, 9);
    QTRY_COMPARE_WITH_TIMEOUT(lib->View()->model()->rowCount(), 6, 10000);
    QTRY_VERIFY(w->Catalogue().FindFile(Std(P("pics/holiday/new.jpg"))).has_value());
    QFile::remove(P("pics/holiday/h0.jpg"));
    // The view goes from 6 rows back to 5 when h0.jpg is removed, and h0.jpg leaves the catalogue.
    QTRY_COMPARE_WITH_TIMEOUT(lib->View()->model()->rowCount(), 5, 10000);
    QTRY_VERIFY(!w->Catalogue().FindFile(Std(P("pics/holiday/h0.jpg"))).has_value());
}

void LibraryPanelTest::searchFindsKeywordsBelowTheFolder() {
    // The keywords are written before the window opens.
    WriteImageKeywords(Std(P("pics/family/f1.jpg")), {"sea", "sunset"});
    auto w = Open();
    QVERIFY(w);
    TLibraryPanel* lib = w->Library();
    QTRY_VERIFY(!lib->Loader().Busy());
    lib->SelectFolder(P("pics/family"));
    QTRY_VERIFY(!lib->Loader().Busy());
    // Upper-case SEA still finds f1, whose keywords hold both sea and sunset. false keeps the
    // search to the selected folder and what lies below it.
    lib->Search("SEA+sunset", false);
    QTRY_VERIFY(!lib->Loader().Busy());
    QCOMPARE(lib->View()->model()->rowCount(), 1);
    QCOMPARE(lib->View()->model()->index(0, 0).data(Qt::UserRole).toString(), P("pics/family/f1.jpg"));
    lib->Search("beach", true); // the name counts; "All" searches from the root
    QTRY_VERIFY(!lib->Loader().Busy());
    QCOMPARE(lib->View()->model()->rowCount(), 1);
    lib->Search("*", true);
    QTRY_VERIFY(!lib->Loader().Busy());
    // "*" from the root finds all 9 pictures under pics.
    QCOMPARE(lib->View()->model()->rowCount(), 9);
}

void LibraryPanelTest::browserModeShowsThePictureAndSavesKeywords() {
    auto w = Open();
    QVERIFY(w);
    TLibraryPanel* lib = w->Library();
    QTRY_COMPARE(lib->Loader().ReadyCount(), 5);
    // Row 2 of holiday is h2.jpg, the file the viewer must show.
    lib->View()->setCurrentIndex(lib->View()->model()->index(2, 0));
    lib->SetBrowserMode(true);
    // Browser mode hides the document view and the Text FX tab, and disables saving.
    QVERIFY(!w->View()->isVisible());
    QVERIFY(!lib->Tabs()->isTabVisible(ltTextFx));
    QVERIFY(!w->Action("acFileSave")->isEnabled());
    QVERIFY(w->Action("acBrowserClose")->isVisible());
    QCOMPARE(lib->ViewerFile(), P("pics/holiday/h2.jpg"));
    auto* viewer = lib->findChild<QWidget*>("BrowserViewer");
    QVERIFY(viewer && viewer->isVisible());
    QVERIFY(lib->findChild<QGroupBox*>("gbKeywords")->isVisible());

    // Tab (or Down) on the last cell adds a row; the words are saved into the file.
    QTableWidget* grid = lib->KeywordsGrid();
    // The grid starts with one empty row for typing.
    QCOMPARE(grid->rowCount(), 1);
    grid->item(0, 0)->setText("mountain");
    grid->setCurrentCell(0, 0);
    QTest::keyClick(grid, Qt::Key_Down);
    QCOMPARE(grid->rowCount(), 2);
    grid->item(1, 0)->setText("lake");
    QVERIFY(lib->SaveKeywords());
    QCOMPARE(ReadImageMetadata(Std(P("pics/holiday/h2.jpg"))).IptcKeywords,
             (std::vector<std::string>{"mountain", "lake"}));
    // After saving, the two words are read back from the file, plus a new empty row: 3 rows.
    QCOMPARE(grid->rowCount(), 3); // read back, with a row to add to

    // When ORLENZA_LIBRARY_SHOT is set, a picture of the window is saved to that path.
    if (qEnvironmentVariableIsSet("ORLENZA_LIBRARY_SHOT")) {
        QTest::qWait(300);
        w->grab().save(qEnvironmentVariable("ORLENZA_LIBRARY_SHOT"));
    }

    // Closing the window first closes the browser.
    QVERIFY(!w->close());
    QVERIFY(!lib->BrowserMode());
    QVERIFY(w->View()->isVisible());
    QVERIFY(w->Action("acFileSave")->isVisible());
    QVERIFY(!w->Action("acBrowserClose")->isVisible());
}

// With CloseDelayMs set to 0, the window hides as soon as a command is done.
void LibraryPanelTest::rebuildWindowBuildsAndCleans() {
    auto w = Open();
    QVERIFY(w);
    TfrmOptimizeDb* opt = w->OptimizeWindow();
    QVERIFY(opt);
    opt->CloseDelayMs = 0;
    QSignalSpy done(opt, &TfrmOptimizeDb::commandDone);
    opt->StartBuild();
    QVERIFY(opt->Running());
    QVERIFY(done.wait(20000));
    // The second argument of commandDone is empty when the command succeeded.
    QCOMPARE(done.last().at(1).toString(), QString());
    // Every tab's root, photos to cliparts: the photos and the frames.
    QCOMPARE(w->Catalogue().FileCount(), qint64(9 + 2));
    QVERIFY(opt->BuildLabel()->text().startsWith("Done in "));

    // Removing family takes out 4 files, f0 to f2 and old/beach.jpg, so the rebuild leaves 5 + 2
    // entries.
    QDir(P("pics/family")).removeRecursively();
    opt->StartRebuild();
    QVERIFY(done.wait(20000));
    QCOMPARE(done.last().at(1).toString(), QString());
    QCOMPARE(w->Catalogue().FileCount(), qint64(5 + 2));
    QVERIFY(!w->Catalogue().FindFolder(Std(P("pics/family/old"))));
    QVERIFY(opt->RebuildLabel()->text().endsWith("(3/3)"));
    QTRY_VERIFY(!opt->isVisible());
}

QTEST_MAIN(LibraryPanelTest)
#include "library_panel_test.moc"
