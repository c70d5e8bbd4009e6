// Placing pictures in the window (offscreen): drops synthesised on the
// document view, from the library (the tab travels in the drag's data) and
// from the desktop (Shift makes a clipart), the replace question and its
// "do not ask again" box, refused and unreadable drops, a double-click in
// the library, the colour background, and panning a photo with the right
// button as one undo step.
#include "core/app_settings.h"
#include "core/document.h"
#include "core/language.h"
#include "core/page.h"
#include "images/image_codecs.h"
#include "project/engine_setup.h"
#include "shapes/bitmap_shape.h"
#include "ui/document_view.h"
#include "ui/place_commands.h"
#include "ui/psd_strip.h"
#include "ui/effects_view.h"
#include "effects/effect_shape.h"
#include "../psd_fixture.h"
#include "core/text_drop.h"
#include "text/polygon_text.h"

#include <QComboBox>
#include <QDir>
#include <QListWidget>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <fstream>
#include <random>

using namespace orlenza;

namespace {

void WritePng(const QString& path, int w, int h, uint32_t color) {
    TBitmap32 b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) b.ScanLine(y)[x] = color ^ uint32_t((x * 3 + y) & 0x1F);
    TBytes bytes = EncodePng(b, 1, false, false);
    std::ofstream(QFile::encodeName(path).toStdString(), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

} // namespace

class PlaceTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void desktopDropsPlacePhotosAndCliparts();
    void libraryDropsTakeTheirTabsRole();
    void replaceQuestionAndItsAskAgainBox();
    void refusedAndUnreadableDropsChangeNothing();
    void doubleClickAndColourBackground();
    void rightButtonPansThePhotoInOneUndoStep();
    void largePictureIsReadBesideTheInterface();
    void ctrlRightButtonSwapsTwoPhotos();
    void textFileDropBecomesMemo();
    void pageListTakesPictureDrops();
    void psdDropListsLayersAndDoubleClickMergesThem();
    void effectsViewListsKindsAndAppliesStyles();

private:
    // Drags mime over the view's point of the page (millimetres) and drops.
    bool DropAt(TFloatPoint mm, const QString& file, int tab = -1, Qt::KeyboardModifiers mods = Qt::NoModifier);
    QPoint ViewPoint(TFloatPoint mm) const;
    QStringList Names() const;
    TdtpPage* Page() const { return FDoc->Pages(0); }

    QTemporaryDir FDir;
    TAppSettings FSettings;
    TLanguages FLang;
    std::unique_ptr<TdtpDocument> FDoc;
    std::unique_ptr<DocumentView> FView;
    std::unique_ptr<TPlaceCommands> FPlace;
    QStringList FErrors;
    int FQuestions = 0;
    bool FAnswer = true, FTickBox = false;
};

void PlaceTest::initTestCase() {
    RegisterEngineClasses();
    WritePng(FDir.filePath("big.png"), 1500, 1000, 0xFF2080C0u);
    WritePng(FDir.filePath("small.png"), 300, 200, 0xFFC04020u);
    WritePng(FDir.filePath("frame.png"), 300, 200, 0xFF000000u);
    std::ofstream(QFile::encodeName(FDir.filePath("text.png")).toStdString()) << "no picture";
    std::ofstream(QFile::encodeName(FDir.filePath("notes.doc")).toStdString()) << "not a picture name";
}

void PlaceTest::init() {
    FSettings = TAppSettings();
    FSettings.ResampleMethod = 3; // quality 1: pictures at the render resolution
    FDoc = std::make_unique<TdtpDocument>();
    FDoc->SetDefaultPageWidth(150);
    FDoc->SetDefaultPageHeight(100);
    FDoc->SetPageCount(1);
    FDoc->SetCurrentPageIndex(0);
    FDoc->SetRenderDPI(300);
    FView = std::make_unique<DocumentView>();
    FView->resize(900, 700);
    FView->SetDocument(FDoc.get());
    FView->show();
    FPlace = std::make_unique<TPlaceCommands>(FView.get(), FSettings, FLang);
    FErrors.clear();
    FQuestions = 0;
    FPlace->ErrorHook = [this](const QString& t) { FErrors << t; };
    FPlace->ReplaceQuestionHook = [this](bool& dontAsk) {
        ++FQuestions;
        dontAsk = FTickBox;
        return FAnswer;
    };
    FView->RenderClient();
}

void PlaceTest::cleanup() {
    FPlace.reset();
    FView.reset();
    FDoc.reset();
}

QPoint PlaceTest::ViewPoint(TFloatPoint mm) const {
    FView->RenderClient(); // places the shapes on the screen for hit tests
    const TFloatPoint s = Page()->ShapeToScreen(mm);
    return QPoint(int(s.X / FView->Dpr()), int(s.Y / FView->Dpr()));
}

bool PlaceTest::DropAt(TFloatPoint mm, const QString& file, int tab, Qt::KeyboardModifiers mods) {
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(file)});
    if (tab >= 0) mime.setData(kLibraryTabMime, QByteArray::number(tab));
    const QPoint pos = ViewPoint(mm);
    QWidget* vp = FView->viewport();
    QDragEnterEvent enter(pos, Qt::CopyAction, &mime, Qt::LeftButton, mods);
    QApplication::sendEvent(vp, &enter);
    QDragMoveEvent move(pos, Qt::CopyAction, &mime, Qt::LeftButton, mods);
    QApplication::sendEvent(vp, &move);
    if (!move.isAccepted()) return false;
    QDropEvent drop(QPointF(pos), Qt::CopyAction, &mime, Qt::LeftButton, mods);
    QApplication::sendEvent(vp, &drop);
    return drop.isAccepted();
}

QStringList PlaceTest::Names() const {
    QStringList out;
    for (int i = 0; i < Page()->ShapeCount(); ++i) out << QString::fromStdString(Page()->GetShape(i)->Name());
    return out;
}

void PlaceTest::desktopDropsPlacePhotosAndCliparts() {
    QVERIFY(DropAt({40, 30}, FDir.filePath("big.png")));
    QCOMPARE(Names(), QStringList({"Photo"}));
    // The first photo, smaller than the page at 300 dpi, comes at its print
    // size at the page's corner; the next one lands where it was dropped.
    QCOMPARE(Page()->GetShape(0)->DocRect(), TFloatRect(0, 0, 127, 1000 / 300.0f * 25.4f));
    QVERIFY(DropAt({20, 25}, FDir.filePath("small.png"), -1, Qt::ShiftModifier));
    QCOMPARE(Names(), QStringList({"Photo", "Clipart"}));
    TdtpShape* clip = Page()->GetShape(1);
    // Within the screen pixel the drop point fell on.
    QVERIFY(qAbs(clip->DocLeft() - 20) < 0.5 && qAbs(clip->DocTop() - 25) < 0.5);
    QVERIFY(qAbs(clip->DocWidth() - 300 / 300.0 * 25.4) < 0.01);
    // The placed shape is selected and focused.
    QCOMPARE(FDoc->FocusedShape(), clip);
    QVERIFY(FErrors.isEmpty());
}

void PlaceTest::libraryDropsTakeTheirTabsRole() {
    QVERIFY(DropAt({75, 50}, FDir.filePath("big.png"), ltPhotos));
    Page()->GetShape(0)->SetDocBounds(50, 30, 50, 40);
    QVERIFY(DropAt({75, 50}, FDir.filePath("frame.png"), ltBackgrounds));
    // A frame dropped beside the photo frames the page.
    QVERIFY(DropAt({5, 5}, FDir.filePath("frame.png"), ltFrames));
    QCOMPARE(Names(), QStringList({"BackGr", "Photo", "Frame"}));
    // Masks need a shape under the pointer.
    QVERIFY(!DropAt({200, 200}, FDir.filePath("frame.png"), ltMasks));
    // A frame dropped on the photo (which the drag selects) becomes its
    // frame effect. The page frame is over the photo, so the frame is hit
    // first: hide it for this drop.
    Page()->GetShape(2)->SetVisible(false);
    QVERIFY(DropAt({75, 50}, FDir.filePath("frame.png"), ltFrames));
    auto* photo = dynamic_cast<TdtpEffectShape*>(Page()->GetShape(1));
    QVERIFY(photo);
    QCOMPARE(photo->EffectCount(), 1);
    QCOMPARE(Names(), QStringList({"BackGr", "Photo", "Frame"}));
}

void PlaceTest::replaceQuestionAndItsAskAgainBox() {
    QVERIFY(DropAt({75, 50}, FDir.filePath("big.png")));
    TdtpShape* photo = Page()->GetShape(0);
    photo->SetDocBounds(10, 10, 60, 40);
    // No: a new photo.
    FAnswer = false;
    QVERIFY(DropAt({40, 30}, FDir.filePath("small.png")));
    QCOMPARE(FQuestions, 1);
    QCOMPARE(Page()->ShapeCount(), 2);
    FDoc->Undo();
    QCOMPARE(Page()->ShapeCount(), 1);
    // Yes with the box ticked: replaced, rectangle kept, and never asked again.
    FAnswer = true;
    FTickBox = true;
    QVERIFY(DropAt({40, 30}, FDir.filePath("small.png")));
    QCOMPARE(FQuestions, 2);
    QCOMPARE(Page()->ShapeCount(), 1);
    auto* crop = static_cast<TdtpCropBitmap*>(Page()->GetShape(0));
    QCOMPARE(crop->Image().ImageSize(), TPoint(300, 200));
    QCOMPARE(crop->DocRect(), TFloatRect(10, 10, 70, 50));
    QVERIFY(!FPlace->AskBeforeReplacing());
    QVERIFY(DropAt({40, 30}, FDir.filePath("big.png")));
    QCOMPARE(FQuestions, 2);
    QCOMPARE(Page()->ShapeCount(), 1);
}

void PlaceTest::refusedAndUnreadableDropsChangeNothing() {
    QVERIFY(!DropAt({40, 30}, FDir.filePath("notes.doc")));
    QVERIFY(!DropAt({40, 30}, FDir.filePath("missing.png")));
    QVERIFY(FErrors.isEmpty());
    // A picture name over bytes that are none: accepted, then a message.
    QVERIFY(DropAt({40, 30}, FDir.filePath("text.png")));
    QCOMPARE(FErrors.size(), 1);
    QVERIFY(FErrors[0].contains("text.png"));
    QCOMPARE(Page()->ShapeCount(), 0);
}

void PlaceTest::doubleClickAndColourBackground() {
    TLibraryTab tab = ltPhotos;
    FPlace->SetLibraryTab([&] { return tab; });
    FPlace->PlaceFromLibrary(FDir.filePath("big.png"));
    QCOMPARE(Names(), QStringList({"Photo"}));
    // On the frames tab a double-click frames the page even with the photo
    // focused.
    tab = ltFrames;
    FPlace->PlaceFromLibrary(FDir.filePath("frame.png"));
    QCOMPARE(Names(), QStringList({"Photo", "Frame"}));
    FPlace->ColorHook = [] { return std::optional<uint32_t>(0x102030u); };
    FPlace->AddColorBackground();
    FPlace->AddColorBackground();
    QCOMPARE(Names(), QStringList({"BackGr", "Photo", "Frame"}));
    FPlace->OpenFileHook = [this](const QString&, const QString&) { return FDir.filePath("small.png"); };
    FPlace->AddBackground();
    QCOMPARE(Names(), QStringList({"BackGr", "Photo", "Frame"}));
    QVERIFY(dynamic_cast<TdtpCropBitmap*>(Page()->GetShape(0)));
}

void PlaceTest::rightButtonPansThePhotoInOneUndoStep() {
    QVERIFY(DropAt({75, 50}, FDir.filePath("big.png")));
    auto* photo = static_cast<TdtpCropBitmap*>(Page()->GetShape(0));
    // A 150 x 100 picture region in the middle of the photo's picture.
    photo->SetCropRect(TRect(400, 300, 1000, 700));
    FDoc->ClearSelection();
    const int undos = FDoc->UndoCount();
    QWidget* vp = FView->viewport();
    const QPoint start = ViewPoint({75, 50});
    QTest::mousePress(vp, Qt::RightButton, Qt::NoModifier, start);
    QMouseEvent move(QEvent::MouseMove, QPointF(start + QPoint(10, 5)), vp->mapToGlobal(QPointF(start + QPoint(10, 5))),
                     Qt::NoButton, Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(vp, &move);
    QTest::mouseRelease(vp, Qt::RightButton, Qt::NoModifier, start + QPoint(10, 5));
    const int d = int(10 * FView->Dpr()) * 3, e = int(5 * FView->Dpr()) * 3;
    QCOMPARE(photo->CropRect(), TRect(400 - d, 300 - e, 1000 - d, 700 - e));
    QVERIFY(FDoc->UndoCount() > undos);
    FDoc->Undo();
    QCOMPARE(static_cast<TdtpCropBitmap*>(Page()->GetShape(0))->CropRect(), TRect(400, 300, 1000, 700));
}

void PlaceTest::largePictureIsReadBesideTheInterface() {
    // Noise does not compress: a picture of several megabytes.
    TBitmap32 b(1400, 1000);
    std::mt19937 rng(3);
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x) b.ScanLine(y)[x] = rng() | 0xFF000000u;
    TBytes bytes = EncodePng(b, 1, false, false);
    QVERIFY(qint64(bytes.size()) > TPlaceCommands::kImportBesideBytes);
    const QString file = FDir.filePath("noise.png");
    std::ofstream(QFile::encodeName(file).toStdString(), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    QSignalSpy done(FPlace.get(), &TPlaceCommands::importFinished);
    QVERIFY(DropAt({40, 30}, file));
    // The drop returns at once; the photo follows.
    QVERIFY(FPlace->Importing());
    QCOMPARE(Page()->ShapeCount(), 0);
    QVERIFY(done.wait(30000));
    QCOMPARE(Names(), QStringList({"Photo"}));
    QCOMPARE(static_cast<TdtpCropBitmap*>(Page()->GetShape(0))->Image().ImageSize(), TPoint(1400, 1000));
    QVERIFY(FErrors.isEmpty());
}

void PlaceTest::ctrlRightButtonSwapsTwoPhotos() {
    QVERIFY(DropAt({10, 10}, FDir.filePath("big.png")));
    QVERIFY(DropAt({130, 88}, FDir.filePath("small.png")));
    QCOMPARE(Names(), QStringList({"Photo", "Photo"}));
    auto* a = static_cast<TdtpCropBitmap*>(Page()->GetShape(0));
    auto* b = static_cast<TdtpCropBitmap*>(Page()->GetShape(1));
    const TFloatRect ra = a->DocRect(), rb = b->DocRect();
    const int undos = FDoc->UndoCount();
    QWidget* vp = FView->viewport();
    auto gesture = [&](TFloatPoint from, TFloatPoint to) {
        const QPoint p = ViewPoint(from), q = ViewPoint(to);
        QTest::mousePress(vp, Qt::RightButton, Qt::ControlModifier, p);
        QMouseEvent move(QEvent::MouseMove, QPointF(q), vp->mapToGlobal(QPointF(q)), Qt::NoButton, Qt::RightButton,
                         Qt::ControlModifier);
        QApplication::sendEvent(vp, &move);
        QTest::mouseRelease(vp, Qt::RightButton, Qt::ControlModifier, q);
    };
    // Released over empty page: nothing happens, the picture is not panned.
    const TRect crop = a->CropRect();
    gesture({30, 20}, {140, 10});
    QCOMPARE(FDoc->UndoCount(), undos);
    QCOMPARE(a->CropRect(), crop);
    // From one photo onto the other: the pictures change places, the
    // rectangles stay; one undo takes it back.
    gesture({30, 20}, {135, 92});
    QCOMPARE(a->Image().ImageSize(), TPoint(300, 200));
    QCOMPARE(b->Image().ImageSize(), TPoint(1500, 1000));
    QCOMPARE(a->DocRect(), ra);
    QCOMPARE(b->DocRect(), rb);
    QVERIFY(FDoc->UndoCount() > undos);
    FDoc->Undo();
    QCOMPARE(FDoc->UndoCount(), undos);
    a = static_cast<TdtpCropBitmap*>(Page()->GetShape(0));
    b = static_cast<TdtpCropBitmap*>(Page()->GetShape(1));
    QCOMPARE(a->Image().ImageSize(), TPoint(1500, 1000));
    QCOMPARE(b->Image().ImageSize(), TPoint(300, 200));
    QVERIFY(FErrors.isEmpty());
}

void PlaceTest::textFileDropBecomesMemo() {
    // Written by an older editor: Windows-1252, CR LF.
    const QString file = FDir.filePath("notes.txt");
    std::ofstream(QFile::encodeName(file).toStdString(), std::ios::binary) << "Caf\xE9\r\n\x93two\x94";
    QVERIFY(DropAt({30, 40}, file));
    QCOMPARE(Page()->ShapeCount(), 1);
    auto* memo = dynamic_cast<TdtpPolygonMemo*>(Page()->GetShape(0));
    QVERIFY(memo);
    QCOMPARE(memo->Text(), std::u16string(u"Caf\u00E9\r\n\u201Ctwo\u201D"));
    QVERIFY(qAbs(memo->DocLeft() - 30) < 0.5 && qAbs(memo->DocTop() - 40) < 0.5);
    QCOMPARE(FDoc->FocusedShape(), memo);
    FDoc->Undo();
    QCOMPARE(Page()->ShapeCount(), 0);
    // An empty file adds nothing; one too large is refused with a message.
    const QString empty = FDir.filePath("empty.txt");
    std::ofstream(QFile::encodeName(empty).toStdString(), std::ios::binary) << "\r\n";
    DropAt({30, 40}, empty);
    const QString big = FDir.filePath("big.txt");
    std::ofstream(QFile::encodeName(big).toStdString(), std::ios::binary) << std::string(kMaxDroppedTextBytes + 1, 'a');
    DropAt({30, 40}, big);
    QCOMPARE(Page()->ShapeCount(), 0);
    QCOMPARE(FErrors.size(), 1);
    QVERIFY(FErrors[0].contains("big.txt"));
}

void PlaceTest::pageListTakesPictureDrops() {
    FDoc->SetPageCount(2);
    QListWidget list;
    list.addItem("1");
    list.addItem("2");
    list.resize(200, 400);
    list.show();
    FPlace->WatchPageList(&list);
    auto drop = [&](QPoint pos, const QString& file) {
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(file)});
        QWidget* vp = list.viewport();
        QDragEnterEvent enter(pos, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(vp, &enter);
        if (!enter.isAccepted()) return false;
        QDropEvent d(QPointF(pos), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(vp, &d);
        return d.isAccepted();
    };
    // Onto the second item: a photo at (5, 5) mm on the second page.
    QVERIFY(drop(list.visualItemRect(list.item(1)).center(), FDir.filePath("small.png")));
    QCOMPARE(FDoc->CurrentPageIndex(), 1);
    QCOMPARE(FDoc->Pages(1)->ShapeCount(), 1);
    QCOMPARE(FDoc->Pages(0)->ShapeCount(), 0);
    TdtpShape* photo = FDoc->Pages(1)->GetShape(0);
    QVERIFY(dynamic_cast<TdtpCropBitmap*>(photo));
    // Below the last item: on a new page at the end.
    QVERIFY(drop(QPoint(50, 390), FDir.filePath("small.png")));
    QCOMPARE(FDoc->PageCount(), 3);
    QCOMPARE(FDoc->CurrentPageIndex(), 2);
    QCOMPARE(FDoc->Pages(2)->ShapeCount(), 1);
    // No picture, no drop.
    QVERIFY(!drop(QPoint(50, 390), FDir.filePath("notes.doc")));
    QCOMPARE(FDoc->PageCount(), 3);
    QVERIFY(FErrors.isEmpty());
}

void PlaceTest::psdDropListsLayersAndDoubleClickMergesThem() {
    // Blue sky, a red sun hidden in the file, a green tree.
    auto layer = [](const char* name, TRect r, TColor32 c) {
        test::TTestPsdLayer L;
        L.Name = name;
        L.Bounds = r;
        L.Pixels = TBitmap32(r.Width(), r.Height());
        L.Pixels.Clear(c);
        L.Compression = 1;
        return L;
    };
    auto sun = layer("Sun", TRect(100, 100, 300, 300), Color32(255, 0, 0));
    sun.Visible = false;
    TBitmap32 merged(600, 400);
    merged.Clear(Color32(0, 0, 255));
    const TBytes psd = test::MakeTestPsd(
        600, 400, {layer("Sky", TRect(0, 0, 600, 400), Color32(0, 0, 255)), sun,
                   layer("Tree", TRect(400, 100, 500, 300), Color32(0, 160, 0))},
        merged);
    const QString file = FDir.filePath("poster.psd");
    std::ofstream(QFile::encodeName(file).toStdString(), std::ios::binary)
        .write(reinterpret_cast<const char*>(psd.data()), std::streamsize(psd.size()));
    std::ofstream(QFile::encodeName(FDir.filePath("poster.png")).toStdString()) << "the user's own";

    TPsdLayerStrip strip(FView.get(), FLang, FDir.filePath("fallback"), [] { return TPlaceOptions(); });
    QStringList stripErrors;
    strip.ErrorHook = [&](const QString& t) { stripErrors << t; };
    connect(FPlace.get(), &TPlaceCommands::psdPlaced, &strip, &TPsdLayerStrip::Load);
    strip.show();
    QSignalSpy loaded(&strip, &TPsdLayerStrip::layersLoaded);
    QVERIFY(DropAt({75, 50}, file));
    QVERIFY(loaded.count() == 1 || loaded.wait(10000));
    QCOMPARE(Names(), QStringList({"Photo"}));
    // Listed top first, every layer ticked (the sun too).
    QCOMPARE(strip.LayerCount(), 3);
    QListWidget* list = strip.List();
    QCOMPARE(list->count(), 3);
    QCOMPARE(list->item(0)->text(), QString("Tree"));
    QCOMPARE(list->item(2)->text(), QString("Sky"));
    for (int i = 0; i < 3; ++i) QCOMPARE(list->item(i)->checkState(), Qt::Checked);
    // The preview (150 x 100 for 600 x 400): the sun shows at (50, 50).
    QImage preview = strip.PreviewImage();
    QCOMPARE(preview.size(), QSize(150, 100));
    QCOMPARE(preview.pixel(50, 50), qRgb(255, 0, 0));
    // Unticking the sky hides it.
    list->item(2)->setCheckState(Qt::Unchecked);
    QVERIFY(!strip.LayerShown(0));
    QCOMPARE(qAlpha(strip.PreviewImage().pixel(10, 10)), 0);

    // A double-click puts the ticked layers into the focused photo, as a new
    // file beside the PSD: the user's "poster.png" is left alone.
    auto* photo = dynamic_cast<TdtpCropBitmap*>(Page()->GetShape(0));
    QVERIFY(photo && FDoc->FocusedShape() == photo);
    QSignalSpy applied(&strip, &TPsdLayerStrip::applied);
    QApplication::processEvents();
    const QPoint sunRow = list->visualItemRect(list->item(1)).center() + QPoint(20, 0);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, sunRow);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, sunRow);
    QCOMPARE(applied.count(), 1);
    QVERIFY2(stripErrors.isEmpty(), qPrintable(stripErrors.join("; ")));
    const QString png = FDir.filePath("poster (2).png");
    QCOMPARE(applied.at(0).at(0).toString(), png);
    std::ifstream user(QFile::encodeName(FDir.filePath("poster.png")).toStdString());
    QCOMPARE(std::string((std::istreambuf_iterator<char>(user)), std::istreambuf_iterator<char>()),
             std::string("the user's own"));
    QCOMPARE(QString::fromStdString(photo->Image().FileName()), png);
    QImage out(png);
    QCOMPARE(out.size(), QSize(600, 400));
    QCOMPARE(qAlpha(out.pixel(20, 20)), 0);
    QCOMPARE(out.pixel(200, 200), qRgb(255, 0, 0));
    QCOMPARE(out.pixel(450, 200), qRgb(0, 160, 0));
    // One undo step brings the whole picture back.
    FDoc->Undo();
    photo = dynamic_cast<TdtpCropBitmap*>(Page()->GetShape(0));
    QVERIFY(photo);
    QCOMPARE(QString::fromStdString(photo->Image().FileName()), file);
    FDoc->Redo();
    photo = dynamic_cast<TdtpCropBitmap*>(Page()->GetShape(0));
    QCOMPARE(QString::fromStdString(photo->Image().FileName()), png);

    // Without a focused photo nothing happens, and the user is told why.
    FDoc->ClearSelection();
    FDoc->SetFocusedShape(nullptr);
    QCOMPARE(strip.Apply(), QString());
    QCOMPARE(stripErrors.size(), 1);
    QVERIFY(!QFileInfo::exists(FDir.filePath("poster (3).png")));

    // A PSD whose layers cannot be read (CMYK) is placed from its merged
    // image by the codecs, and the strip says why it lists nothing.
    TBytes cmyk = psd;
    cmyk[25] = 4;
    cmyk[13] = 4;
    const QString bad = FDir.filePath("cmyk.psd");
    std::ofstream(QFile::encodeName(bad).toStdString(), std::ios::binary)
        .write(reinterpret_cast<const char*>(cmyk.data()), std::streamsize(cmyk.size()));
    strip.Load(bad);
    QVERIFY(loaded.wait(10000));
    QCOMPARE(strip.LayerCount(), 0);
    QCOMPARE(stripErrors.size(), 2);
    QVERIFY2(stripErrors.last().contains("CMYK"), qPrintable(stripErrors.last()));
}

void PlaceTest::effectsViewListsKindsAndAppliesStyles() {
    // styles/<kind>/: a preview picture with its style beside it; the kind
    // "objects" holds objects files.
    QDir styles(FDir.filePath("styles"));
    QVERIFY(styles.mkpath("Looks") && styles.mkpath("objects") && styles.mkpath("Empty"));
    auto write = [&](const QString& rel, const std::string& text) {
        std::ofstream(QFile::encodeName(styles.filePath(rel)).toStdString(), std::ios::binary) << text;
    };
    WritePng(styles.filePath("Looks/sepia.png"), 40, 30, 0xFF806040u);
    write("Looks/sepia.qvs", "<Stylik><Effect><ClassName>TdtpSepiaEffect</ClassName><Depth>30</Depth></Effect>"
                             "<Effect><ClassName>TdtpNoiseEffect</ClassName></Effect></Stylik>");
    WritePng(styles.filePath("Looks/nostyle.png"), 40, 30, 0xFF404040u);
    WritePng(styles.filePath("objects/oval.png"), 40, 30, 0xFF2020C0u);
    write("objects/oval.ols", "<NowyShape><ClassName>TdtpEllipseShape</ClassName><DocLeft>5</DocLeft><DocTop>6</DocTop>"
                              "<DocWidth>30</DocWidth><DocHeight>20</DocHeight></NowyShape>");

    TEffectsView view(FLang);
    view.SetStylesDir(styles.absolutePath());
    QCOMPARE(view.KindBox()->count(), 3);
    QCOMPARE(view.Kind(), QString("Empty"));
    QCOMPARE(view.View()->count(), 0);
    view.SetKind("Looks");
    QCOMPARE(view.Files(), QStringList({styles.filePath("Looks/nostyle.png"), styles.filePath("Looks/sepia.png")}));
    QVERIFY2(view.View()->item(0)->text().isEmpty(), "no captions");
    // The choice stays when the Effect tab opens again, also with a new kind.
    QVERIFY(styles.mkpath("Borders"));
    view.Refresh();
    QCOMPARE(view.KindBox()->count(), 4);
    QCOMPARE(view.Kind(), QString("Looks"));

    // Double-click: the style onto the focused photo (as the window wires it).
    connect(&view, &TEffectsView::activated, FPlace.get(), [this](const QString& file, bool objects) {
        if (TdtpShape* f = FDoc->FocusedShape(); f || objects)
            FPlace->Place(objects ? pkObject : pkStyle, file, f, std::nullopt, false);
    });
    QVERIFY(DropAt({75, 50}, FDir.filePath("big.png")));
    auto* photo = dynamic_cast<TdtpEffectShape*>(Page()->GetShape(0));
    QVERIFY(photo && FDoc->FocusedShape() == photo);
    view.show();
    QApplication::processEvents();
    const QPoint sepia = view.View()->visualItemRect(view.View()->item(1)).center();
    QTest::mouseClick(view.View()->viewport(), Qt::LeftButton, {}, sepia);
    QTest::mouseDClick(view.View()->viewport(), Qt::LeftButton, {}, sepia);
    QCOMPARE(photo->EffectCount(), 2);
    QCOMPARE(std::string(photo->Effects(0)->ClassName()), std::string("TdtpSepiaEffect"));
    FDoc->Undo();
    photo = dynamic_cast<TdtpEffectShape*>(Page()->GetShape(0));
    QCOMPARE(photo->EffectCount(), 0);

    // Dragged from the view: a style needs a shape under the pointer.
    auto dropEffect = [&](TFloatPoint mm, const QString& file, const QByteArray& kind) {
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(file)});
        mime.setData(kEffectsKindMime, kind);
        const QPoint pos = ViewPoint(mm);
        QDragEnterEvent enter(pos, Qt::CopyAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(FView->viewport(), &enter);
        QDragMoveEvent move(pos, Qt::CopyAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(FView->viewport(), &move);
        if (!move.isAccepted()) return false;
        QDropEvent drop(QPointF(pos), Qt::CopyAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(FView->viewport(), &drop);
        return drop.isAccepted();
    };
    photo->SetDocBounds(10, 10, 50, 40);
    QVERIFY(!dropEffect({120, 80}, styles.filePath("Looks/sepia.png"), "Looks"));
    QVERIFY(dropEffect({30, 30}, styles.filePath("Looks/sepia.png"), "Looks"));
    QCOMPARE(photo->EffectCount(), 2);
    // An objects file goes onto the page wherever it is dropped.
    QVERIFY(dropEffect({120, 80}, styles.filePath("objects/oval.png"), "objects"));
    QCOMPARE(Page()->ShapeCount(), 2);
    QCOMPARE(std::string(Page()->GetShape(1)->ClassName()), std::string("TdtpEllipseShape"));
    // A picture without its style changes nothing.
    FErrors.clear();
    QVERIFY(dropEffect({30, 30}, styles.filePath("Looks/nostyle.png"), "Looks"));
    QCOMPARE(photo->EffectCount(), 2);
}

QTEST_MAIN(PlaceTest)
#include "app_place_test.moc"
