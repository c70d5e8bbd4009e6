// The smaller windows on the offscreen platform: the bars follow the
// pointer and act on the focused shape, the histogram window's Auto-Levels
// adds and takes off its effect, the symbol picker puts its character into a
// polygon text, and the white balance's screen pick switches the effect off
// while the user picks.
#include "app_fixtures.h"

#include "core/document.h"
#include "core/page.h"
#include "effects/bright_contr_effect.h"
#include "effects/shadow_effect.h"
#include "effects/white_balance_effect.h"
#include "project/engine_setup.h"
#include "text/polygon_text.h"
#include "ui/document_view.h"
#include "ui/effect_frame.h"
#include "ui/frm_histogram.h"
#include "ui/frm_main.h"
#include "ui/image_bar.h"
#include "ui/property_frames.h"
#include "ui/slide_show.h"
#include "ui/symbol_picker.h"
#include "ui/tool_windows.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

using namespace orlenza;
using namespace orlenza::test;

// Each test slot opens its own main window through Open, and init and cleanup run around every
// slot, so each slot starts with a fresh temporary folder.
class ToolWindowsTest : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the first slot, so the engine classes are registered a single time for the
    // whole process.
    void initTestCase() { RegisterEngineClasses(); }
    void init() {
        // A new temporary directory for every slot, handed to UseTemporaryFolders before any
        // window is opened.
        FDir = std::make_unique<QTemporaryDir>();
        UseTemporaryFolders(*FDir);
    }
    // Resetting the pointer destroys the QTemporaryDir, which removes the directory and every file
    // the slot wrote into it.
    void cleanup() { FDir.reset(); }
    void barsFollowThePointerAndActOnTheFocusedShape();
    void histogramAutoLevelsAddsAndTakesOffItsEffect();
    void symbolPickerAppendsItsCharacter();
    void whiteBalanceScreenPickSwitchesTheEffectOff();
    void slideShowOfALibraryPictureEndsWithTheKeys();

private:
    // Path of a file inside the current slot's temporary directory; FDir is null outside init and
    // cleanup, so it may only be called between them.
    QString P(const char* name) const { return FDir->filePath(name); }
    std::unique_ptr<TfrmMain> Open();
    std::unique_ptr<QTemporaryDir> FDir;
};

// Callers must QVERIFY the result: a window that is never exposed comes back as nullptr. ErrorHook
// turns each reported error text into a qWarning in the test log.
std::unique_ptr<TfrmMain> ToolWindowsTest::Open() {
    TStartOptions o;
    o.ProgramDir = P("prog");
    auto w = std::make_unique<TfrmMain>(o);
    w->ErrorHook = [](const QString&, const QString& text, const QString&) { qWarning() << text; };
    w->resize(1000, 760);
    w->show();
    if (!QTest::qWaitForWindowExposed(w.get())) return nullptr;
    // Start is called only after the window is shown and exposed, and the queued events are then
    // run before the window is handed back.
    w->Start();
    QCoreApplication::processEvents();
    return w;
}

void ToolWindowsTest::barsFollowThePointerAndActOnTheFocusedShape() {
    auto w = Open();
    QVERIFY(w);
    TdtpDocument& doc = w->Document();
    MakePicture(P("pic.png"));
    TdtpCropBitmap* photo = AddPhoto(doc, doc.CurrentPage(), P("pic.png"));
    auto text = std::make_unique<TdtpPolygonText>();
    TdtpPolygonText* t = text.get();
    doc.CurrentPage()->ShapeAdd(std::move(text));
    t->SetDocBounds(10, 10, 60, 15);
    t->SetTextUtf8("Hello");
    // The floating bars are reached through the TToolWindows child of the main window.
    TFloatingBars* bars = w->findChild<TToolWindows*>()->Bars();
    TImageSet1* imageBar = bars->ImageBar();
    TTextSet1* textBar = bars->TextBar();

    // Only the photo is selected, so the image bar is the one that answers the pointer.
    doc.ClearSelection();
    doc.AddToSelection(photo);
    DocumentView* view = w->View();
    // The screen point is divided by Dpr to get viewport pixels, then mapped to global ones. The
    // bar's top sits kHeight + 5 above the photo: with origin.y() = 300 and kHeight 30, top is
    // 265.
    const TFloatPoint o = photo->ShapeToScreen({0, 0});
    const QPoint origin = view->viewport()->mapToGlobal(QPoint(int(o.X / view->Dpr()), int(o.Y / view->Dpr())));
    const int top = origin.y() - TImageSet1::kHeight - 5;
    // Also 5 above the top is 260 in that example, still inside the bar's band.
    bars->PointerMoved(QPoint(origin.x(), top - 5)); // 5 above the bar's top: shown
    QVERIFY(bars->BarShown());
    QVERIFY(imageBar->isVisible());
    QCOMPARE(imageBar->pos(), QPoint(origin.x(), top));
    // The alpha is animated, so QTRY_COMPARE polls until it reaches 255.
    QTRY_COMPARE(imageBar->Alpha(), 255);
    QVERIFY(!textBar->isVisible());
    // 20 above the bar's top is outside the band: the bar stays visible and fades down to
    // kBarFaintAlpha.
    bars->PointerMoved(QPoint(origin.x(), top - 20)); // 20 above: fades
    QVERIFY(!bars->BarShown());
    QTRY_COMPARE(imageBar->Alpha(), kBarFaintAlpha);
    QVERIFY(imageBar->isVisible());

    // The commands act on the focused photo, one undo step each.
    imageBar->findChild<QToolButton*>("sBitBtn2")->click();
    // Two clicks of this button still leave one effect, a shadow, so a repeat does not stack a
    // second one.
    imageBar->findChild<QToolButton*>("sBitBtn2")->click();
    QCOMPARE(photo->EffectCount(), 1);
    QVERIFY(photo->HasEffect<TdtpShadowEffect>());
    // sBitBtn3 toggles mirroring: the first click mirrors the photo and the second takes the
    // mirroring back off.
    imageBar->findChild<QToolButton*>("sBitBtn3")->click();
    QVERIFY(photo->Mirrored());
    imageBar->findChild<QToolButton*>("sBitBtn3")->click();
    QVERIFY(!photo->Mirrored());
    // sBitBtn1 hides the bar.
    imageBar->findChild<QToolButton*>("sBitBtn1")->click();
    QVERIFY(!imageBar->isVisible());

    // The text bar over the polygon text: filled from it, writing into it.
    doc.ClearSelection();
    // Only the polygon text is selected now, so the text bar answers instead of the image bar.
    doc.AddToSelection(t);
    const TFloatPoint to = t->ShapeToScreen({0, 0});
    const QPoint textOrigin = view->viewport()->mapToGlobal(QPoint(int(to.X / view->Dpr()), int(to.Y / view->Dpr())));
    // kHeight + 5 above the text's origin lies in the text bar's band, as it does for the image
    // bar.
    bars->PointerMoved(QPoint(textOrigin.x(), textOrigin.y() - TTextSet1::kHeight - 5));
    QVERIFY(textBar->isVisible());
    auto* edit = textBar->findChild<QLineEdit*>("edtext");
    // The edit is filled from the shape's own text when the bar is shown.
    QCOMPARE(edit->text(), QString("Hello"));
    // The screenshot is only saved when ORLENZA_SHOTS names a folder.
    if (!qEnvironmentVariableIsEmpty("ORLENZA_SHOTS"))
        textBar->grab().save(qEnvironmentVariable("ORLENZA_SHOTS") + "/text_bar.png");
    // Each typed key reaches the shape at once; no Enter is pressed before the check.
    QTest::keyClicks(edit, "!");
    QCOMPARE(QString::fromStdU16String(t->Text()), QString("Hello!"));
    auto* size = textBar->findChild<QDoubleSpinBox*>("edFontHeightPts");
    size->setValue(300); // clamped to 250
    // The height is rounded before comparing, so a value stored close to 250 still passes.
    QCOMPARE(std::round(t->FontHeightPts()), 250.0);
    auto* bold = textBar->findChild<QToolButton*>("sBitBold");
    // The button toggles from whatever the shape had, so the test reads the starting value first.
    const bool wasBold = t->Bold();
    bold->click();
    QCOMPARE(t->Bold(), !wasBold);
}

void ToolWindowsTest::histogramAutoLevelsAddsAndTakesOffItsEffect() {
    auto w = Open();
    QVERIFY(w);
    TdtpDocument& doc = w->Document();
    // Two grey levels, 60 and 180, give a histogram that Auto-Levels can stretch.
    MakePicture(P("pic.png"), qRgb(60, 60, 60), qRgb(180, 180, 180));
    TdtpCropBitmap* photo = AddPhoto(doc, doc.CurrentPage(), P("pic.png"));
    doc.ClearSelection();
    doc.AddToSelection(photo);
    // The focus is set and UpdateActions is run so that acToolHistogram is enabled for this photo
    // before it is triggered.
    doc.SetFocusedShape(photo);
    w->UpdateActions();
    QVERIFY(w->Action("acToolHistogram")->isEnabled());
    w->Action("acToolHistogram")->trigger();
    TfmHistogram* h = w->findChild<TToolWindows*>()->Histogram();
    QVERIFY(h->isVisible());
    QCOMPARE(h->Shape(), static_cast<TdtpShape*>(photo));
    // Each pixel is counted once in the red channel, so the counts add up to Width times Height.
    int64_t total = 0;
    for (int64_t c : h->Histogram().Red) total += c;
    QCOMPARE(total, int64_t(h->Histogram().Width) * h->Histogram().Height);
    QVERIFY(total > 0);

    // The undo stack is emptied here, so the two Undo calls below reach only the Auto-Levels
    // steps.
    doc.UndoClear();
    QVERIFY(h->AutoLevels(true));
    QVERIFY(h->AutoLevelsOn());
    QVERIFY(photo->HasEffect<TdtpBrightContrEffect>());
    // Stretched: the dark half is darker now, the light half lighter.
    int darkest = 255;
    // The lowest grey level with any pixels: it starts near 60, and after the stretch it has to
    // fall below 55.
    for (int v = 0; v < 256; ++v)
        if (h->Histogram().Grey[v] > 0) {
            darkest = v;
            break;
        }
    QVERIFY2(darkest < 55, qPrintable(QString::number(darkest)));
    QVERIFY(h->AutoLevels(false));
    QVERIFY(!photo->HasEffect<TdtpBrightContrEffect>());
    // Undo is taken in reverse: the first call brings back the removed effect and the second takes
    // away the one Auto-Levels added.
    doc.Undo();
    QVERIFY(photo->HasEffect<TdtpBrightContrEffect>());
    doc.Undo();
    QVERIFY(!photo->HasEffect<TdtpBrightContrEffect>());
}

void ToolWindowsTest::symbolPickerAppendsItsCharacter() {
    auto w = Open();
    QVERIFY(w);
    TdtpDocument& doc = w->Document();
    auto text = std::make_unique<TdtpPolygonText>();
    TdtpPolygonText* t = text.get();
    doc.CurrentPage()->ShapeAdd(std::move(text));
    t->SetDocBounds(10, 10, 60, 15);
    t->SetTextUtf8("A");
    doc.ClearSelection();
    doc.AddToSelection(t);
    doc.SetFocusedShape(t);
    // UpdateFrames builds the frames for the focused polygon text, which holds btnSymbol.
    w->Properties()->UpdateFrames();
    auto* button = w->Properties()->findChild<QPushButton*>("btnSymbol");
    QVERIFY(button);
    bool seen = false;
    // button->click() blocks inside the modal picker. The zero timer fires from that dialog's
    // event loop, where activeModalWidget is the picker; with no dialog, seen stays false and the
    // check after the click fails.
    QTimer::singleShot(0, this, [&] {
        auto* dlg = qobject_cast<Tfrm_Symbols*>(QApplication::activeModalWidget());
        if (!dlg) return;
        seen = true;
        // Column 0, row 1 is "<" (60); Insert hands it over.
        QTest::mouseClick(dlg->Grid(), Qt::LeftButton, {}, QPoint(3, 19 + 3));
        QCOMPARE(dlg->Grid()->CurrentCode(), 60);
        // The click also opens the zoom; Escape closes only the zoom and leaves the dialog open.
        QVERIFY(dlg->Grid()->ZoomShown());
        QTest::keyClick(dlg->Grid(), Qt::Key_Escape);
        QVERIFY(!dlg->Grid()->ZoomShown());
        dlg->findChild<QPushButton*>("btnInsert")->click();
        dlg->accept();
    });
    button->click();
    QVERIFY(seen);
    // The picked character is appended after the existing "A".
    QCOMPARE(QString::fromStdU16String(t->Text()), QString("A<"));
}

void ToolWindowsTest::whiteBalanceScreenPickSwitchesTheEffectOff() {
    auto w = Open();
    QVERIFY(w);
    TdtpDocument& doc = w->Document();
    MakePicture(P("pic.png"));
    TdtpCropBitmap* photo = AddPhoto(doc, doc.CurrentPage(), P("pic.png"));
    auto effect = std::make_unique<TdtpWhiteBalanceEffect>();
    TdtpWhiteBalanceEffect* wb = effect.get();
    photo->EffectAdd(std::move(effect));
    wb->SetBlur(1); // balanced at a colour: the picker is offered
    doc.ClearSelection();
    doc.AddToSelection(photo);
    doc.SetFocusedShape(photo);
    w->Properties()->UpdateFrames();
    w->Properties()->ShowEffectTab();
    TEffectFrame* frame = w->Properties()->EffectFrame();
    QVERIFY(frame);
    // Selecting the first installed effect shows its controls, among them the screen pick button.
    frame->Installed()->setCurrentRow(0);
    QCoreApplication::processEvents();
    auto* pick = w->Properties()->findChild<QPushButton*>("pnlColorScreen");
    QVERIFY(pick);
    QVERIFY(pick->isEnabled());
    bool offWhilePicking = false;
    // ChooseColor is replaced, so no real screen pick runs. It notes whether the effect was off at
    // the moment of choosing and returns a fixed colour.
    w->Properties()->Context().ChooseColor = [&](const QColor&) -> std::optional<QColor> {
        offWhilePicking = !wb->Enabled();
        return QColor(10, 20, 30);
    };
    // The undo stack is emptied, so one Undo reverts only the pick.
    doc.UndoClear();
    pick->click();
    QVERIFY(offWhilePicking);
    QVERIFY(wb->Enabled());
    // QColor(10, 20, 30) packs as R 10 = 0x0A in the low byte, G 20 = 0x14 and B 30 = 0x1E, giving
    // 0x1E140A.
    QCOMPARE(uint32_t(wb->Color()), 0x1E140Au); // $00BBGGRR
    // Undo restores the old colour, but the effect stays enabled: the switch-off during the pick
    // leaves nothing behind.
    doc.Undo();
    QVERIFY(uint32_t(wb->Color()) != 0x1E140Au);
    QVERIFY(wb->Enabled());
}

void ToolWindowsTest::slideShowOfALibraryPictureEndsWithTheKeys() {
    auto w = Open();
    QVERIFY(w);
    MakePicture(P("pic.png"));
    Tslideshow1* show = w->findChild<TToolWindows*>()->SlideShow();
    // A file that does not exist gives false, and the window stays hidden.
    QVERIFY(!show->ShowFile(P("missing.png")));
    QVERIFY(!show->isVisible());
    QVERIFY(show->ShowFile(P("pic.png")));
    QVERIFY(show->isVisible());
    // The default picture from MakePicture is 64 by 48, with red at (2, 2).
    QCOMPARE(show->Picture().size(), QSize(64, 48));
    QCOMPARE(show->Picture().pixel(2, 2) & 0xFFFFFF, qRgb(220, 30, 30) & 0xFFFFFF);
    // Held keys keep it; a key let go without both Ctrl and Alt ends it.
    QKeyEvent held(QEvent::KeyRelease, Qt::Key_P, Qt::ControlModifier | Qt::AltModifier);
    // A release while Ctrl and Alt are both held keeps the show open.
    QApplication::sendEvent(show, &held);
    QVERIFY(show->isVisible());
    QKeyEvent letGo(QEvent::KeyRelease, Qt::Key_P, Qt::ControlModifier);
    QApplication::sendEvent(show, &letGo);
    QVERIFY(!show->isVisible());
    // Ending the show also drops its picture.
    QVERIFY(show->Picture().isNull());
}

QTEST_MAIN(ToolWindowsTest)
#include "tool_windows_test.moc"
