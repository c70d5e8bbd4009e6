// The retouch workshop and the gradient inlay on the offscreen platform:
// a brush stroke drawn with the mouse is one step that the Undo button and
// Ctrl+Z take back and Redo brings again; red eye and selection tools apply
// to what was dragged; OK takes the picture back into the photo as one undo
// step of the document. The gradient inlay's "Custom" opens the builder,
// and a cancelled builder leaves the choice as it was.
#include "core/document.h"
#include "core/gradient_builder.h"
#include "core/inlay_controls.h"
#include "core/language.h"
#include "core/page.h"
#include "effects/gradient_effect.h"
#include "project/engine_setup.h"
#include "shapes/bitmap_shape.h"
#include "shapes/polygon_shape.h"
#include "ui/effect_frame.h"
#include "ui/frm_retouch.h"
#include "ui/property_frames.h"

#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>

#include <cstring>

using namespace orlenza;

class RetouchWindowTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { RegisterEngineClasses(); }
    void strokeUndoAndRedo();
    void regionToolsApplyToWhatWasDragged();
    void gradientInlayOpensTheBuilder();

private:
    static TBitmap32 Pattern(int w, int h) {
        TBitmap32 b(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) b.SetPixel(x, y, Color32(uint8_t(100 + x % 50), uint8_t(90 + y % 40), 120));
        return b;
    }
    static bool Same(const TBitmap32& a, const TBitmap32& b) {
        return a.Width() == b.Width() && a.Height() == b.Height() &&
               std::memcmp(a.Bits(), b.Bits(), size_t(a.PixelCount()) * 4) == 0;
    }
    static void Drag(QWidget* w, QPoint from, QPoint to) {
        QTest::mousePress(w, Qt::LeftButton, {}, from);
        for (int i = 1; i <= 8; ++i) {
            const QPoint p = from + (to - from) * i / 8;
            QMouseEvent move(QEvent::MouseMove, p, w->mapToGlobal(p), Qt::NoButton, Qt::LeftButton, {});
            QApplication::sendEvent(w, &move);
        }
        QTest::mouseRelease(w, Qt::LeftButton, {}, to);
    }
};

void RetouchWindowTest::strokeUndoAndRedo() {
    const TBitmap32 original = Pattern(200, 150);
    TLanguages lang;
    TfrmRetouch w(original, &lang);
    w.show();
    QCoreApplication::processEvents(); // the window fits the picture once shown; then 1:1
    w.View()->SetZoom(1);
    w.SelectTool(wtRetouch);
    w.SetRetouchTool(rtDarken);
    auto* undo = w.findChild<QPushButton*>("btnUndo");
    auto* redo = w.findChild<QPushButton*>("btnRedo");
    QVERIFY(undo && redo);
    QVERIFY(!undo->isEnabled());

    Drag(w.View(), QPoint(30, 30), QPoint(170, 120));
    QVERIFY(!Same(w.Session().Image(), original));
    const TBitmap32 stroked = w.Session().Image();
    QCOMPARE(w.Session().UndoCount(), 1); // the whole drag is one step
    QVERIFY(undo->isEnabled());

    QTest::mouseClick(undo, Qt::LeftButton);
    QVERIFY(Same(w.Session().Image(), original));
    QVERIFY(redo->isEnabled());
    QTest::mouseClick(redo, Qt::LeftButton);
    QVERIFY(Same(w.Session().Image(), stroked));
    QTest::keyClick(&w, Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(Same(w.Session().Image(), original));
    QVERIFY(!w.Session().Modified());

    // Clone: nothing until Ctrl+click has set the source.
    w.SelectTool(wtClone);
    Drag(w.View(), QPoint(100, 100), QPoint(120, 100));
    QVERIFY(Same(w.Session().Image(), original));
    QTest::mouseClick(w.View(), Qt::LeftButton, Qt::ControlModifier, QPoint(20, 20));
    Drag(w.View(), QPoint(100, 100), QPoint(120, 100));
    QCOMPARE(w.Session().Image().Pixel(100, 100), original.Pixel(20, 20));
}

void RetouchWindowTest::regionToolsApplyToWhatWasDragged() {
    TBitmap32 pic = Pattern(120, 80);
    pic.FillRect(TRect(50, 30, 60, 40), 0xFFD02020u); // a red eye
    TLanguages lang;
    TfrmRetouch w(pic, &lang);
    w.show();
    QCoreApplication::processEvents(); // the window fits the picture once shown; then 1:1
    w.View()->SetZoom(1);
    w.SelectTool(wtRedEye);
    auto* apply = w.findChild<QPushButton*>("btnRedEyeApply");
    QVERIFY(apply && !apply->isEnabled());
    Drag(w.View(), QPoint(45, 25), QPoint(65, 45));
    QVERIFY(apply->isEnabled());
    QTest::mouseClick(apply, Qt::LeftButton);
    QVERIFY(RedComponent(w.Session().Image().Pixel(55, 35)) < 0x40);
    QCOMPARE(w.Session().Image().Pixel(5, 5), pic.Pixel(5, 5));

    // Erase with a rectangle: transparent inside, the rest kept.
    w.SelectTool(wtErase);
    w.SetEraseTool(etRectangle);
    Drag(w.View(), QPoint(1, 1), QPoint(20, 10)); // (0, 0) would be the widget's centre to QTest
    QCOMPARE(w.Selection().Bounds, TRect(1, 1, 20, 10));
    QTest::mouseClick(w.findChild<QPushButton*>("btnSelectionApply"), Qt::LeftButton);
    QCOMPARE(AlphaComponent(w.Session().Image().Pixel(5, 5)), 0);
    QCOMPARE(AlphaComponent(w.Session().Image().Pixel(30, 30)), 255);
    QCOMPARE(w.Session().UndoCount(), 2);

    // OK takes it into the photo: one undo step of the document.
    TdtpDocument doc;
    doc.EnableUndo();
    auto s = std::make_unique<TdtpCropBitmap>();
    TdtpCropBitmap* photo = s.get();
    doc.CurrentPage()->ShapeAdd(std::move(s));
    photo->SetDocBounds(10, 10, 60, 40);
    photo->Image().LoadFromBitmap(&pic, ".png");
    doc.UndoClear();
    ApplyRetouch(*photo, w.Session().Image());
    {
        TResourceAccess a(photo->Image());
        QCOMPARE(AlphaComponent(photo->Image().Bitmap()->Pixel(5, 5)), 0);
    }
    doc.Undo();
    auto* back = dynamic_cast<TdtpCropBitmap*>(doc.CurrentPage()->GetShape(0));
    QVERIFY(back);
    TResourceAccess a(back->Image());
    QCOMPARE(AlphaComponent(back->Image().Bitmap()->Pixel(5, 5)), 255);
}

void RetouchWindowTest::gradientInlayOpensTheBuilder() {
    TdtpDocument doc;
    doc.EnableUndo();
    TLanguages lang;
    TPropertyPanel panel(doc, lang);
    panel.resize(320, 700);
    panel.show();
    auto r = std::make_unique<TdtpRectangleShape>();
    TdtpRectangleShape* rect = r.get();
    doc.CurrentPage()->ShapeAdd(std::move(r));
    rect->SetDocBounds(0, 10, 30, 40);
    rect->EffectAdd(std::make_unique<TdtpGradientEffect>());
    auto* g = static_cast<TdtpGradientEffect*>(rect->Effects(0));
    doc.AddToSelection(rect);
    doc.SetFocusedShape(rect);
    panel.UpdateFrames();
    TEffectFrame* ef = panel.EffectFrame();
    ef->Installed()->setCurrentRow(0);
    QVERIFY(ef->Inlay());

    std::vector<std::string> opened;
    bool accept = false;
    panel.Context().EffectDialog = [&](const std::string& name, TdtpEffect& e) {
        opened.push_back(name);
        if (!accept) return false;
        TGradBuilderModel m;
        m.FillFromEffect(static_cast<TdtpGradientEffect&>(e));
        m.Colors.Add(203, 0xFFFF0000u);
        TUndoGroup undo(doc);
        m.StoreToEffect(static_cast<TdtpGradientEffect&>(e));
        return true;
    };
    auto* palette = ef->Inlay()->findChild<QComboBox*>("rgPalette");
    QVERIFY(palette);
    QCOMPARE(palette->count(), 3);
    // Preset names come from the language file.
    auto* presets = ef->Inlay()->findChild<QComboBox*>("cbPreset");
    QCOMPARE(presets->itemText(7), lang.QText("prpPresetCalmWater"));
    QCOMPARE(presets->itemText(7), QStringLiteral("Calm water"));

    // Cancelled: the choice goes back, the effect is as it was.
    palette->setCurrentIndex(2);
    QCOMPARE(opened, std::vector<std::string>{kGradientBuilderDialog});
    QCOMPARE(palette->currentIndex(), 0);
    QCOMPARE(g->PaletteMethod(), pmTwoColors);

    // Accepted: colour stops, one undo step.
    accept = true;
    doc.UndoClear();
    palette->setCurrentIndex(2);
    QCOMPARE(g->PaletteMethod(), pmColorStops);
    QCOMPARE(g->Stops().Count(), 3);
    QCOMPARE(palette->currentIndex(), 2);
    doc.Undo();
    QCOMPARE(g->PaletteMethod(), pmTwoColors);
    QCOMPARE(g->Stops().Count(), 0);

    // The template buttons open their windows.
    QTest::mouseClick(ef->Inlay()->findChild<QPushButton*>("btnSaveGradient"), Qt::LeftButton);
    QTest::mouseClick(ef->Inlay()->findChild<QPushButton*>("btnLoadGradient"), Qt::LeftButton);
    QCOMPARE(opened.back(), std::string(kLoadGradientDialog));
    QCOMPARE(opened[opened.size() - 2], std::string(kSaveGradientDialog));
}

QTEST_MAIN(RetouchWindowTest)
#include "retouch_window_test.moc"
