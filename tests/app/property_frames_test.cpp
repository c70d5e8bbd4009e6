// The side panel's property frames on the offscreen platform: typed numbers
// apply on Enter and not by leaving the field, spin steps follow the grid in
// the display unit, a width typed for two selected shapes sets both in one
// undo step, a track bar drag is one undo step with a preview render, the
// effect list adds and removes effects, every inlay shows its effect, effect
// pictures load from files, styles are saved, and the frames follow the
// selection.
#include "core/document.h"
#include "core/effect_list.h"
#include "core/inlay_controls.h"
#include "core/language.h"
#include "core/page.h"
#include "effects/blur_effect.h"
#include "effects/bright_contr_effect.h"
#include "effects/effect_registry.h"
#include "effects/frame_effect.h"
#include "effects/shadow_effect.h"
#include "effects/transparent_effect.h"
#include "project/engine_setup.h"
#include "shapes/bitmap_shape.h"
#include "shapes/polygon_shape.h"
#include "ui/effect_frame.h"
#include "ui/number_edit.h"
#include "ui/property_frames.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace orlenza;

// Each test gets a new document with undo enabled, a language set and a shown property panel;
// shapes are added with Add and chosen with Select, which also refreshes the panel.
class PropertyFramesTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { RegisterEngineClasses(); }
    void init();
    void cleanup();

    void typedNumberAppliesOnEnterOnly();
    void spinStepsFollowTheGridInCentimetres();
    void widthOfTwoShapesInOneUndoStep();
    void sliderDragIsOneUndoStepWithPreview();
    void effectListAddsRemovesAndShowsInlays();
    void framesFollowTheSelection();
    void everyInlayShowsItsEffect();
    void framePictureLoadsAndABadFileIsReported();
    void savingAStyleWritesTheFileAndItsPreview();

private:
    template <class T>
    T* Add(float left, float width) {
        auto s = std::make_unique<T>();
        T* p = s.get();
        FDoc->ShapeAdd(std::move(s));
        p->SetDocBounds(left, 10, width, 40);
        return p;
    }
    // The list must not be empty, because its first shape is dereferenced to become the focused
    // shape; UpdateFrames then rebuilds the panel for the new selection.
    void Select(std::initializer_list<TdtpShape*> shapes) {
        FDoc->ClearSelection();
        for (TdtpShape* s : shapes) FDoc->AddToSelection(s);
        FDoc->SetFocusedShape(*shapes.begin());
        FPanel->UpdateFrames();
    }
    void Type(TNumberEdit* e, const char* text) {
        // Selecting all first makes the typed keys replace the current text rather than add to it.
        e->selectAll();
        QTest::keyClicks(e, text);
    }
    void Leave(QWidget* w) {
        // Sends FocusOut straight to the widget, so the edit sees the field being left without any
        // real focus change.
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(w, &out);
    }
    std::unique_ptr<TdtpDocument> FDoc;
    std::unique_ptr<TLanguages> FLang;
    std::unique_ptr<TPropertyPanel> FPanel;
};

void PropertyFramesTest::init() {
    FDoc = std::make_unique<TdtpDocument>();
    // Without this, Undo and UndoCount would have nothing to count in the undo tests.
    FDoc->EnableUndo();
    FLang = std::make_unique<TLanguages>();
    FPanel = std::make_unique<TPropertyPanel>(*FDoc, *FLang);
    FPanel->resize(320, 700);
    FPanel->show();
}

void PropertyFramesTest::cleanup() {
    // The panel is destroyed first because it was built with a reference to *FDoc and must not
    // outlive the document.
    FPanel.reset();
    FDoc.reset();
}

void PropertyFramesTest::typedNumberAppliesOnEnterOnly() {
    auto* r = Add<TdtpRectangleShape>(0, 30);
    Select({r});
    TNumberEdit* width = FPanel->ShapeFrame()->Edit(gfWidth);
    QVERIFY(width);
    QCOMPARE(width->value(), 30.0);

    // "12" and leaving the field: nothing changes, the field shows 30 again.
    Type(width, "12");
    QCOMPARE(width->text(), QStringLiteral("12"));
    Leave(width);
    QCOMPARE(r->DocWidth(), 30.0f);
    QCOMPARE(width->value(), 30.0);
    // Leaving the field discards the typed 12, and the field shows the shape's 30 again.
    QVERIFY(width->text().startsWith("30"));

    // "12" and Enter: 12 millimetres.
    Type(width, "12");
    QCOMPARE(r->DocWidth(), 30.0f); // typing alone applies nothing
    QTest::keyClick(width, Qt::Key_Return);
    QCOMPARE(r->DocWidth(), 12.0f);
    QCOMPARE(width->value(), 12.0);

    // In centimetres the same keys give 120 mm.
    FPanel->SetUnits(DisplayUnitsFor(duCentimetres));
    // The same 12 mm now reads 1.2 cm, and typing 12 means 12 cm, which is 120 mm.
    QCOMPARE(width->value(), 1.2);
    Type(width, "12");
    QTest::keyClick(width, Qt::Key_Enter);
    QCOMPARE(r->DocWidth(), 120.0f);
}

void PropertyFramesTest::spinStepsFollowTheGridInCentimetres() {
    auto* r = Add<TdtpRectangleShape>(0, 30);
    FDoc->CurrentPage()->SetGridSize(5);
    FDoc->SetSnapToGrid(true);
    FPanel->SetUnits(DisplayUnitsFor(duCentimetres));
    Select({r});
    TShapeFrame* f = FPanel->ShapeFrame();
    // With a 5 mm grid and snapping on, one step in centimetres is 0.5: the width goes from 3.0 to
    // 3.5 cm (35 mm), and the left edge goes from 0 to 5 mm.
    QTest::keyClick(f->Edit(gfWidth), Qt::Key_Up);
    QCOMPARE(r->DocWidth(), 35.0f);
    QCOMPARE(f->Edit(gfWidth)->value(), 3.5);
    QTest::keyClick(f->Edit(gfLeft), Qt::Key_Up);
    QCOMPARE(r->DocLeft(), 5.0f);
    // Without snapping a step is 1 mm, a tenth of a centimetre.
    FDoc->SetSnapToGrid(false);
    FPanel->UpdateFrames();
    // stepBy(-1) moves the left edge from 5 to 4 mm, which is shown as 0.4 cm.
    f->Edit(gfLeft)->stepBy(-1);
    QCOMPARE(r->DocLeft(), 4.0f);
    QCOMPARE(f->Edit(gfLeft)->value(), 0.4);
    // The angle steps by the grid size itself.
    FDoc->SetSnapToGrid(true);
    FPanel->UpdateFrames();
    QTest::keyClick(f->Edit(gfAngle), Qt::Key_Up);
    // The angle field steps by the grid value itself, so one step gives 5 degrees.
    QCOMPARE(r->DocAngle(), 5.0f);
}

void PropertyFramesTest::widthOfTwoShapesInOneUndoStep() {
    auto* a = Add<TdtpRectangleShape>(0, 30);
    auto* b = Add<TdtpEllipseShape>(50, 60);
    FPanel->SetUnits(DisplayUnitsFor(duCentimetres));
    Select({a, b});
    TShapeFrame* f = FPanel->ShapeFrame();
    // The widths differ (30 and 60), so the field is marked various and left blank; both tops are
    // 10, so the top field is not.
    QVERIFY(f->Edit(gfWidth)->Various());
    QVERIFY(f->Edit(gfWidth)->text().trimmed().isEmpty());
    QVERIFY(!f->Edit(gfTop)->Various());
    QCOMPARE(f->findChild<QLabel*>("lblTitle")->text(), QStringLiteral("Shape (2 items)"));

    const int before = FDoc->UndoCount();
    Type(f->Edit(gfWidth), "4");
    // 4 cm in centimetres becomes 40 mm for both shapes, and a single Undo brings back 30 and 60
    // and returns UndoCount to its earlier value.
    QTest::keyClick(f->Edit(gfWidth), Qt::Key_Return);
    QCOMPARE(a->DocWidth(), 40.0f);
    QCOMPARE(b->DocWidth(), 40.0f);
    QVERIFY(!f->Edit(gfWidth)->Various());
    FDoc->Undo();
    QCOMPARE(a->DocWidth(), 30.0f);
    QCOMPARE(b->DocWidth(), 60.0f);
    QCOMPARE(FDoc->UndoCount(), before);
}

void PropertyFramesTest::sliderDragIsOneUndoStepWithPreview() {
    auto* r = Add<TdtpRectangleShape>(0, 30);
    r->EffectAdd(std::make_unique<TdtpBrightContrEffect>());
    auto* fx = static_cast<TdtpBrightContrEffect*>(r->Effects(0));
    Select({r});
    TEffectFrame* ef = FPanel->EffectFrame();
    QVERIFY(ef);
    QCOMPARE(ef->Installed()->count(), 1);
    QVERIFY(ef->Inlay());
    QCOMPARE(ef->Inlay()->Kind(), ikBrightContr);
    auto* slider = ef->Inlay()->findChild<QSlider*>("trbBrightness");
    QVERIFY(slider);
    const int before = FDoc->UndoCount();

    // Two drags: the shape renders at preview resolution while dragging and
    // each drag leaves one undo step.
    for (int drag : {0, 1}) {
        // Holding the slider down marks the start of a drag: no undo step is added until it is
        // released, and the shape stays in preview while it is held.
        slider->setSliderDown(true);
        for (int v : {100, 200, 300}) slider->setValue(v + drag * 300);
        QVERIFY(r->Preview());
        QCOMPARE(FDoc->UndoCount(), before + drag);
        // The slider maps value / 1000 * 200 to brightness: the first drag ends at 300, giving 60,
        // and the second ends at 600, giving 120.
        QCOMPARE(fx->Brightness(), float((300 + drag * 300) / 1000.0 * 200));
        slider->setSliderDown(false);
        QVERIFY(!r->Preview());
        QCOMPARE(FDoc->UndoCount(), before + drag + 1);
    }
    QCOMPARE(fx->Brightness(), 120.0f);
    auto* mirror = ef->Inlay()->findChild<TNumberEdit*>("trbBrightnessEdit");
    QVERIFY(mirror);
    QCOMPARE(mirror->value(), 120.0);
    // Each Undo takes back one whole drag: 120 becomes 60, then 60 becomes 0.
    FDoc->Undo();
    QCOMPARE(fx->Brightness(), 60.0f);
    FDoc->Undo();
    QCOMPARE(fx->Brightness(), 0.0f);

    // The mirror edit moves the track bar, which writes the value.
    FPanel->UpdateFrames();
    Type(mirror, "-50");
    QTest::keyClick(mirror, Qt::Key_Return);
    // The mapping runs in reverse: -50 * 1000 / 200 = -250 on the slider.
    QCOMPARE(slider->value(), -250);
    QCOMPARE(fx->Brightness(), -50.0f);
}

void PropertyFramesTest::effectListAddsRemovesAndShowsInlays() {
    auto* photo = Add<TdtpCropBitmap>(0, 30);
    // A hidden transparency effect leads the list.
    photo->EffectAdd(std::make_unique<TdtpTransparentEffect>());
    photo->EffectAdd(std::make_unique<TdtpBrightContrEffect>());
    Select({photo});
    TEffectFrame* ef = FPanel->EffectFrame();
    // The transparency effect is hidden, so only the brightness effect is listed; its row 0 stands
    // for effect index 1 on the shape.
    QCOMPARE(ef->Installed()->count(), 1);
    QCOMPARE(ef->Installed()->item(0)->text(), QStringLiteral("Brightness/Contrast"));
    QCOMPARE(ef->EffectIndex(), 1);

    // Add without a choice warns; with "Blur" chosen it is appended, selected and edited.
    QString warning;
    ef->OnWarning = [&](const QString& t) { warning = t; };
    // With no available row chosen, Add only warns and the shape keeps its two effects.
    ef->Available()->setCurrentRow(-1);
    ef->AddChosen();
    QVERIFY(!warning.isEmpty());
    QCOMPARE(photo->EffectCount(), 2);
    const auto blur = ef->Available()->findItems("Blur", Qt::MatchExactly);
    QCOMPARE(blur.size(), 1);
    ef->Available()->setCurrentItem(blur[0]);
    ef->findChild<QPushButton*>("btnAdd")->click();
    // Blur is appended as effect 3, appears as listed row 1, and is selected with its inlay shown.
    QCOMPARE(photo->EffectCount(), 3);
    QCOMPARE(ef->Installed()->count(), 2);
    QCOMPARE(ef->Installed()->currentRow(), 1);
    QCOMPARE(ef->Inlay()->Kind(), ikBlur);
    // The texture shows under its own name in the available list.
    QCOMPARE(ef->Available()->findItems("Texture", Qt::MatchExactly).size(), 1);

    // Up swaps the two listed effects; the hidden one stays first.
    ef->findChild<QPushButton*>("btnUp")->click();
    // Moving blur up puts it before the brightness effect, but only among the listed effects; the
    // transparency effect stays at index 0.
    QCOMPARE(std::string(photo->Effects(1)->ClassName()), std::string("TdtpBlurEffect"));
    QCOMPARE(std::string(photo->Effects(0)->ClassName()), std::string("TdtpTransparentEffect"));
    QCOMPARE(ef->Installed()->currentRow(), 0);

    // Unticking disables; Remove deletes the selected entry's effect.
    ef->Installed()->item(0)->setCheckState(Qt::Unchecked);
    // Row 0 is now blur at effect index 1, so unticking it disables that effect, and Remove then
    // deletes it.
    QVERIFY(!photo->Effects(1)->Enabled());
    ef->findChild<QPushButton*>("btnRemove")->click();
    QCOMPARE(photo->EffectCount(), 2);
    QCOMPARE(std::string(photo->Effects(1)->ClassName()), std::string("TdtpBrightContrEffect"));
    QCOMPARE(ef->Installed()->count(), 1);
    QCOMPARE(ef->Inlay()->Kind(), ikBrightContr);

    // Saving also needs its command (the window's rules hold it back).
    auto* save = ef->findChild<QPushButton*>("btnSave");
    QVERIFY(!save->isHidden() && save->isEnabled());
    QVERIFY(ef->findChild<QPushButton*>("btnSaveTextFx")->isHidden());
    // The button follows the panel's save-style action, so disabling the action disables the
    // button.
    FPanel->SaveStyleAction()->setEnabled(false);
    QVERIFY(!save->isEnabled());
}

void PropertyFramesTest::framesFollowTheSelection() {
    auto* r = Add<TdtpRectangleShape>(0, 30);
    auto* star = Add<TdtpStarShape>(50, 20);
    // With nothing selected, ShapeFrame returns null.
    QVERIFY(!FPanel->ShapeFrame()); // nothing selected: no frame
    Select({r});
    // A rectangle is edited with the polygon frame.
    QCOMPARE(FPanel->ShapeFrame()->FrameClass(), std::string("TfrPolygonShape"));
    Select({star});
    QApplication::processEvents();
    QCOMPARE(FPanel->ShapeFrame()->FrameClass(), std::string("TfrStarShape"));
    auto* points = FPanel->ShapeFrame()->findChild<TNumberEdit*>("spwidth");
    QVERIFY(points);
    Type(points, "19");
    QTest::keyClick(points, Qt::Key_Return);
    // The "spwidth" edit writes the star's StarRamiona; two Up steps from 19 stop at 20.
    QCOMPARE(star->StarRamiona(), 19.0f);
    QTest::keyClick(points, Qt::Key_Up);
    QTest::keyClick(points, Qt::Key_Up);
    QCOMPARE(star->StarRamiona(), 20.0f); // at most 20 points
    // The fill tick writes every selected polygon.
    Select({star, r});
    auto* fill = FPanel->ShapeFrame()->findChild<QCheckBox*>("cbFill");
    QVERIFY(fill && fill->isChecked());
    // Unticking the box writes to every selected polygon and also clears the panel's polygon
    // defaults.
    fill->setChecked(false);
    QVERIFY(!r->UseFill());
    QVERIFY(!star->UseFill());
    QVERIFY(!FPanel->Context().PolygonDefaults.UseFill);
    // A photo's frame offers the window's crop dialog for one photo.
    auto* photo = Add<TdtpCropBitmap>(100, 30);
    TdtpShape* cropped = nullptr;
    // The crop button calls this hook with the selected photo instead of opening a dialog.
    FPanel->Context().EditPhoto = [&](TdtpShape* s) { cropped = s; };
    Select({photo});
    QApplication::processEvents();
    QCOMPARE(FPanel->ShapeFrame()->FrameClass(), std::string("TfrBitmapShape"));
    auto* crop = FPanel->ShapeFrame()->findChild<QPushButton*>("btnCrop");
    QVERIFY(crop && !crop->isHidden());
    crop->click();
    QCOMPARE(cropped, photo);
    FDoc->ClearSelection();
    FPanel->UpdateFrames();
    QVERIFY(!FPanel->ShapeFrame());
}

void PropertyFramesTest::everyInlayShowsItsEffect() {
    auto* r = Add<TdtpRectangleShape>(0, 30);
    // Effects are added in table order, and a rectangle has no hidden effect, so listed row i is
    // table entry i and effect index i.
    for (const TEffectDisplay& d : EffectDisplayTable())
        r->EffectAdd(CreateEffectByClassName(d.ClassName));
    Select({r});
    TEffectFrame* ef = FPanel->EffectFrame();
    QCOMPARE(ef->Installed()->count(), int(EffectDisplayTable().size()));
    for (int row = 0; row < ef->Installed()->count(); ++row) {
        const TEffectDisplay& d = EffectDisplayTable()[size_t(row)];
        ef->Installed()->setCurrentRow(row);
        QCOMPARE(ef->EffectIndex(), row);
        QVERIFY(ef->Inlay());
        QCOMPARE(ef->Inlay()->Kind(), d.Inlay);
        QCOMPARE(ef->Inlay()->findChild<QLabel*>("lbEffectName")->text(),
                 QStringLiteral("  ") + FLang->QText(d.LanguageKey));
        QCOMPARE(ef->Inlay()->findChild<QLabel*>("lbEnabled")->text(), QStringLiteral("Enabled"));
        // Every control of the table is there and shows the effect's value.
        for (const TInlayControl& c : InlayControls(d.Inlay)) {
            QWidget* w = ef->Inlay()->findChild<QWidget*>(QString::fromLatin1(c.Name));
            QVERIFY2(w, c.Name);
            if (auto* sl = qobject_cast<QAbstractSlider*>(w))
                QCOMPARE(sl->value(), RoundInt(c.Read(*r->Effects(row))));
        }
    }
    // Unticking shows "Disabled" in the inlay's title.
    ef->Installed()->item(ef->Installed()->count() - 1)->setCheckState(Qt::Unchecked);
    QCOMPARE(ef->Inlay()->findChild<QLabel*>("lbEnabled")->text(), QStringLiteral("Disabled"));
}

void PropertyFramesTest::framePictureLoadsAndABadFileIsReported() {
    QTemporaryDir dir;
    // The good file is a real 40 x 30 PNG; the bad one is text saved under a .png name.
    const QString good = dir.filePath("frame.png"), bad = dir.filePath("bad.png");
    QImage img(40, 30, QImage::Format_ARGB32);
    img.fill(qRgba(200, 150, 0, 255));
    QVERIFY(img.save(good));
    QFile f(bad);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("not a picture at all");
    f.close();

    auto* r = Add<TdtpRectangleShape>(0, 30);
    r->EffectAdd(std::make_unique<TdtpFrameEffect>());
    auto* frame = static_cast<TdtpFrameEffect*>(r->Effects(0));
    Select({r});
    QString file, error;
    FPanel->Context().ChooseImageFile = [&](const QString&) { return file; };
    FPanel->Context().ShowError = [&](const QString& t) { error = t; };
    auto* load = FPanel->EffectFrame()->Inlay()->findChild<QPushButton*>("btnLoadFrame");
    QVERIFY(load);
    file = bad;
    // The bad file reports an error and leaves FillMethod at 0; the good one sets it to 1 with a
    // frame picture loaded, and Clear sets it back to 0.
    load->click();
    QVERIFY(!error.isEmpty());
    QCOMPARE(frame->FillMethod(), 0);
    error.clear();
    file = good;
    load->click();
    QVERIFY(error.isEmpty());
    QCOMPARE(frame->FillMethod(), 1);
    QVERIFY(!frame->Frame().IsEmpty());
    FPanel->EffectFrame()->Inlay()->findChild<QPushButton*>("btnClearFrame")->click();
    QCOMPARE(frame->FillMethod(), 0);
}

void PropertyFramesTest::savingAStyleWritesTheFileAndItsPreview() {
    QTemporaryDir dir;
    auto* r = Add<TdtpRectangleShape>(0, 30);
    Select({r});
    QString target = dir.filePath("look"), error;
    bool askedText = true;
    // The hook records which kind of save was asked for and always returns the same base name; the
    // tests expect .qvs and .jpg beside it.
    FPanel->Context().ChooseSaveFile = [&](bool text, const QString&) {
        askedText = text;
        return target;
    };
    FPanel->Context().ShowError = [&](const QString& t) { error = t; };
    // A shape without effects has no style to save: said, nothing written.
    QVERIFY(!FPanel->SaveStyleFile(false));
    QVERIFY(!error.isEmpty());
    QVERIFY(!QFile::exists(target + ".qvs"));

    r->EffectAdd(std::make_unique<TdtpShadowEffect>());
    FPanel->UpdateFrames();
    error.clear();
    auto* save = FPanel->EffectFrame()->findChild<QPushButton*>("btnSave");
    QVERIFY(save->isEnabled());
    save->click();
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // The Save button asks for the non-text kind of style, and it writes both the .qvs file and
    // its .jpg preview.
    QVERIFY(!askedText);
    QVERIFY(QFileInfo(target + ".qvs").size() > 0);
    QVERIFY(QFileInfo(target + ".jpg").size() > 0); // the preview beside it
}

QTEST_MAIN(PropertyFramesTest)
#include "property_frames_test.moc"
