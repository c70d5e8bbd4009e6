/*
 * Registers the main window's insert and Select All actions, builds an Insert menu placed after
 * Edit, and carries out those commands on the document's current page. Each new shape gets default
 * bounds and the property panel's defaults, then goes to the viewer, which places it by a click or
 * by a drag. Text and photo insertions connect once to the view's shapeInsertClosed signal to
 * finish their setup. The view's EditShapeHook sends double-clicked photos to a crop dialog that
 * runs as one undo step. After any step that may replace or remove a shape, it is looked up again
 * by SessionRef. Test hooks can stand in for the file dialog, the crop dialog and the message box.
 */
#include "ui/edit_commands.h"

#include "base/error.h"
#include "core/document.h"
#include "core/language.h"
#include "core/page.h"
#include "editing/crop_band.h"
#include "effects/frame_effect.h"
#include "effects/mask_effect.h"
#include "shapes/bitmap_shape.h"
#include "shapes/freehand_shape.h"
#include "shapes/line_shape.h"
#include "shapes/polygon_shape.h"
#include "text/text_shape.h"
#include "ui/document_view.h"
#include "ui/frm_crop_bitmap.h"
#include "ui/frm_main.h"
#include "ui/property_frames.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QTimer>

#include <algorithm>

namespace orlenza {

namespace {

// The pictures the photo shapes read.
const char* kPictureFilter =
    "All Files (*.jpg *.jpeg *.png *.bmp *.gif *.tif *.tiff *.pcx *.pcc *.tga *.pbm *.pgm *.ppm *.hck *.ico *.webp *.psd);;"
    "JPEG Image File (*.jpg *.jpeg);;Portable Network Graphic (*.png);;Bitmaps (*.bmp);;Gif Image file (*.gif);;"
    "TIFF file (*.tif *.tiff);;ZSoft PC Paintbrush (*.pcx *.pcc);;Truevision Targa (*.tga);;"
    "Portable Bitmap (*.pbm);;Portable Greymap (*.pgm);;Portable Pixelmap (*.ppm);;HCK Image (*.hck);;Icons (*.ico)";

// Scans only the current page's shape list, so a shape on another page, or one removed in the
// meantime (for example by an undo), yields nullptr; returns nullptr when there is no current
// page.
TdtpShape* FindByRef(TdtpDocument& doc, int ref) {
    if (TdtpPage* p = doc.CurrentPage())
        for (auto& s : p->ShapeList())
            if (s->SessionRef() == ref) return s.get();
    return nullptr;
}

} // namespace

TEditCommands::TEditCommands(TfrmMain& main) : QObject(&main), FMain(main) {
    setObjectName("EditCommands");
    // Every command runs inside a try block, so a std::exception thrown by a command is shown as a
    // message instead of escaping into Qt's event loop.
    auto make = [&](const char* name, const std::function<void()>& fn) {
        auto* a = new QAction(&main);
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, [this, fn] {
            try {
                fn();
            } catch (const std::exception& e) {
                Message(QString::fromStdString(e.what()));
            }
        });
        // Added to the main window so that FMain.Action(name) below can find it by its object
        // name; the menu and ApplyLanguage depend on that lookup.
        main.addAction(a);
        return a;
    };
    make("acInsertPhoto", [this] { InsertPhotoFromFile(); });
    make("acInsertRectangle", [this] { InsertShape(skRectangle); });
    make("acInsertEllipse", [this] { InsertShape(skEllipse); });
    make("acInsertLine", [this] { InsertShape(skLine); });
    make("acInsertFreehand", [this] { InsertShape(skFreehand); });
    make("acInsertText", [this] { InsertShape(skText); });
    make("acSelectAll", [this] { SelectAll(); })->setShortcut(QKeySequence::SelectAll);

    // A child of the menu bar, so that the window finds it by name and other
    // modules add to this Insert menu rather than making a second one.
    FInsertMenu = new QMenu(main.menuBar());
    FInsertMenu->setObjectName("Insert1");
    FInsertMenu->addAction(main.Action("acInsertPhoto"));
    FInsertMenu->addSeparator();
    for (const char* n : {"acInsertRectangle", "acInsertEllipse", "acInsertLine", "acInsertFreehand", "acInsertText"})
        FInsertMenu->addAction(main.Action(n));
    // When the window has no Edit menu, Select All is added to no menu and stays reachable only
    // through its shortcut.
    QMenu* edit = main.menuBar()->findChild<QMenu*>("Edit1");
    if (edit) {
        edit->addSeparator();
        edit->addAction(main.Action("acSelectAll"));
        main.menuBar()->insertMenu(edit->menuAction(), FInsertMenu);
        // After Edit: take Edit's place, then move Edit back before it.
        main.menuBar()->insertMenu(FInsertMenu->menuAction(), edit);
    } else {
        main.menuBar()->addMenu(FInsertMenu);
    }

    DocumentView* view = main.View();
    // The view asks this hook first on a shape edit; EditPhoto returns false for anything that is
    // not a crop bitmap, so other shapes keep the view's own handling. The destructor clears the
    // hook so the view never calls into a destroyed object.
    view->EditShapeHook = [this](TdtpShape* s) { return EditPhoto(s); };
    // After any placement ends, the window's action states are recomputed, since the page may now
    // have shapes for Select All.
    connect(view, &DocumentView::shapeInsertClosed, this, [this](TdtpShape*) { FMain.UpdateActions(); });
    ApplyLanguage();
}

TEditCommands::~TEditCommands() {
    if (DocumentView* v = FMain.View()) v->EditShapeHook = nullptr;
}

void TEditCommands::ApplyLanguage() {
    TLanguages& l = FMain.Languages();
    struct {
        const char *action, *text;
    } texts[] = {{"acInsertPhoto", "strInsertPhoto"},         {"acInsertRectangle", "strInsertRectangle"},
                 {"acInsertEllipse", "strInsertEllipse"},     {"acInsertLine", "strInsertLine"},
                 {"acInsertFreehand", "strInsertFreehand"}, {"acInsertText", "strInsertText"},
                 {"acSelectAll", "strSelectAll"}};
    // Actions that the window cannot find are skipped; the menu title is set last.
    for (auto& t : texts)
        if (QAction* a = FMain.Action(t.action)) a->setText(l.QText(t.text));
    FInsertMenu->setTitle(l.QText("strInsertMenu"));
}

void TEditCommands::UpdateActions(bool busy) {
    TdtpDocument& doc = FMain.Document();
    // Inserting needs a current page, an editable document and no running operation; Select All
    // also needs at least one shape.
    bool can = !busy && doc.CurrentPage() != nullptr && !doc.ReadOnly();
    for (const char* n : {"acInsertPhoto", "acInsertRectangle", "acInsertEllipse", "acInsertLine", "acInsertFreehand",
                          "acInsertText"})
        FMain.Action(n)->setEnabled(can);
    FMain.Action("acSelectAll")->setEnabled(can && doc.ShapeCount() > 0);
}

void TEditCommands::Message(const QString& text) {
    // When a test has set MessageHook, it receives the text instead of a modal warning box.
    if (MessageHook) {
        MessageHook(text);
        return;
    }
    QMessageBox::warning(&FMain, QStringLiteral("Orlenza"), text);
}

// Focus moves to the view so that the click or drag that places the new shape reaches it at once.
void TEditCommands::Started(TdtpShape*) { FMain.View()->setFocus(Qt::OtherFocusReason); }

void TEditCommands::InsertShape(TShapeKind kind) {
    TdtpViewer* v = FMain.View()->Viewer();
    // Without a viewer or a current page nothing is created.
    if (!v || !FMain.Document().CurrentPage()) return;
    std::unique_ptr<TdtpShape> s;
    switch (kind) {
    case skRectangle: s = std::make_unique<TdtpRectangleShape>(); break;
    case skEllipse: s = std::make_unique<TdtpEllipseShape>(); break;
    case skLine: s = std::make_unique<TdtpLineShape>(); break;
    case skFreehand: s = std::make_unique<TdtpFreehandShape>(); break;
    case skText: {
        auto t = std::make_unique<TdtpTextShape>();
        t->SetTextUtf8(FMain.Languages().Text("strNewText"));
        s = std::move(t);
        break;
    }
    }
    // The font and colours the property frames last chose.
    if (TPropertyPanel* p = FMain.Properties())
        ApplyShapeDefaults(*s, p->Context().TextDefaults, p->Context().PolygonDefaults);
    // The size a click gives; a dragged rectangle replaces it.
    if (kind == skText) s->SetDocBounds(0, 0, 60, 15);
    else if (kind == skLine) s->SetDocBounds(0, 0, 40, 0.1f);
    else if (kind != skFreehand) s->SetDocBounds(0, 0, 40, 30);
    // The raw pointer is taken before ownership passes to the viewer; only the pointer is used
    // afterwards.
    TdtpShape* raw = s.get();
    if (kind == skFreehand) v->InsertShapeByClick(std::move(s));
    else v->InsertShapeByDrag(std::move(s));
    if (kind == skText) {
        // A new text is typed at once, once its insertion has finished.
        connect(FMain.View(), &DocumentView::shapeInsertClosed, this, [this](TdtpShape* t) {
            if (!t || !dynamic_cast<TdtpTextShape*>(t)) return;
            int ref = t->SessionRef();
            // The zero-delay timer runs the edit after the signal's handlers have returned. The
            // shape is looked up again by its ref so that one removed in the meantime is not
            // touched.
            QTimer::singleShot(0, this, [this, ref] {
                TdtpShape* shape = FindByRef(FMain.Document(), ref);
                if (shape && FMain.View()->Viewer()) FMain.View()->Viewer()->EditShape(shape);
            });
        }, Qt::SingleShotConnection);
    }
    Started(raw);
}

QString TEditCommands::AskPictureFile(const QString& startName) {
    // A test's OpenFileHook answers in place of the dialog; an empty string means cancelled.
    if (OpenFileHook) return OpenFileHook();
    return QFileDialog::getOpenFileName(&FMain, QString(), startName, QString::fromLatin1(kPictureFilter));
}

bool TEditCommands::LoadPicture(TdtpCropBitmap& shape, const QString& file) {
    TdtpDocument& doc = FMain.Document();
    TdtpPage* page = doc.CurrentPage();
    // Without a current page, the document's default page size is passed to the loader.
    float pw = page ? page->DocWidth() : doc.DefaultPageWidth();
    float ph = page ? page->DocHeight() : doc.DefaultPageHeight();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    bool ok = true;
    // Adapting the aspect is turned off while loading and restored on both the success path and
    // the error path, so the shape's setting is unchanged afterwards.
    bool adapt = shape.AdaptAspectToImage();
    try {
        shape.SetAdaptAspectToImage(false);
        shape.Image().LoadFromFile(QFile::encodeName(file).toStdString(), pw, ph, doc.RenderDPI());
        TPoint size = shape.Image().ImageSize();
        // A file that loads but has zero width or height is raised as an error, so it reaches the
        // same catch block as a failed load.
        if (size.X <= 0 || size.Y <= 0) RaiseError(FormatLng("Not a picture: %s", {file.toStdString()}));
    } catch (const std::exception& e) {
        ok = false;
        // The wait cursor is restored before the message box opens, so the box does not show a
        // busy cursor.
        QApplication::restoreOverrideCursor();
        shape.SetAdaptAspectToImage(adapt);
        Message(QString::fromStdString(e.what()));
        return false;
    }
    shape.SetAdaptAspectToImage(adapt);
    QApplication::restoreOverrideCursor();
    return ok;
}

void TEditCommands::InsertPhotoFromFile() {
    QString file = AskPictureFile(QString());
    // An empty name, meaning the dialog was cancelled, inserts nothing.
    if (!file.isEmpty()) InsertPhoto(file);
}

bool TEditCommands::InsertPhoto(const QString& file) {
    TdtpDocument& doc = FMain.Document();
    TdtpPage* page = doc.CurrentPage();
    TdtpViewer* v = FMain.View()->Viewer();
    if (!page || !v) return false;
    auto shape = std::make_unique<TdtpCropBitmap>();
    shape->SetName("Photo");
    shape->SetStorage(rsEmbedded);
    // LoadPicture has already shown the error when it returns false.
    if (!LoadPicture(*shape, file)) return false;
    // Its size at the page's resolution, at most half the page each way,
    // showing the whole picture.
    TPoint px = shape->Image().ImageSize();
    // The fallback is used when the document reports no positive dots-per-unit value.
    double dpm = doc.RenderDpm() > 0 ? doc.RenderDpm() : 11.811024;
    double w = px.X / dpm, h = px.Y / dpm;
    // The scale is capped at 1 and at half the page each way. Example: 2000×1000 px at dpm 10
    // gives 200×100; on a 210×297 page k = min(1, 105/200 = 0.525, 148.5/100 = 1.485) = 0.525, so
    // the bounds are 105×52.5.
    double k = std::min({1.0, page->DocWidth() / 2 / w, page->DocHeight() / 2 / h});
    shape->SetDocBounds(0, 0, float(w * k), float(h * k));
    // The crop covers the whole picture in pixels.
    shape->SetCropRect(TRect(0, 0, px.X, px.Y));
    shape->FixAspectRatio();
    // The dragged rectangle keeps the picture's proportions.
    shape->SetPreserveAspect(true);
    TdtpShape* raw = shape.get();
    // This is also single-shot: the first insertion that closes uses up the connection, and
    // preserve-aspect is cleared only when that insertion is this photo.
    connect(FMain.View(), &DocumentView::shapeInsertClosed, this, [raw](TdtpShape* s) {
        if (s == raw) s->SetPreserveAspect(false);
    }, Qt::SingleShotConnection);
    v->InsertShapeByDrag(std::move(shape));
    Started(raw);
    return true;
}

void TEditCommands::SelectAll() {
    TdtpDocument& doc = FMain.Document();
    TdtpPage* page = doc.CurrentPage();
    if (!page) return;
    // Any placement or drag in progress in the viewer is ended before the selection is replaced.
    if (TdtpViewer* v = FMain.View()->Viewer()) v->SetState(vsNone);
    // The guard holds the document's updates until it goes out of scope, so selecting many shapes
    // does not refresh once per shape.
    TUpdateGuard g(doc);
    doc.ClearSelection();
    for (auto& s : page->ShapeList())
        if (s->Visible() && s->AllowSelect()) s->SetSelected(true);
    // The first selected shape becomes the focused one; an empty page leaves the focus unchanged.
    if (doc.SelectionCount() > 0) doc.SetFocusedShape(doc.Selection(0));
}

bool TEditCommands::EditPhoto(TdtpShape* shape) {
    auto* crop = dynamic_cast<TdtpCropBitmap*>(shape);
    if (!crop) return false;
    TdtpDocument& doc = FMain.Document();
    int ref = crop->SessionRef();
    // A photo with no picture asks for one first. A cancel or a load error still returns true, so
    // the view does nothing further with the shape.
    if (crop->IsEmpty()) {
        QString file = AskPictureFile(QString());
        if (file.isEmpty()) return true;
        TUndoGroup g(doc);
        if (!LoadPicture(*crop, file)) return true;
        // The shape is looked up again by ref after the load, and editing stops if it is gone or
        // still empty.
        crop = dynamic_cast<TdtpCropBitmap*>(FindByRef(doc, ref));
        if (!crop || crop->IsEmpty()) return true;
    }
    TBitmap32* bmp = crop->Image().Bitmap();
    if (!bmp || bmp->Empty()) return true;
    TRect cr = crop->CropRect();
    // A crop rect whose Right is 0 counts as unset, and the shape's default crop is used instead.
    if (cr.Right == 0) cr = crop->GetDefaultCropRect();

    TfrmCropBitmap dlg(&FMain);
    TLanguages& l = FMain.Languages();
    QAction* load = FMain.Action("acInsertPhoto");
    dlg.SetTexts(l.QText("strselcrop"), l.QText("dlgok"), l.QText("dlgcancel"),
                 l.QText("strReplaceImage").isEmpty() ? (load ? load->text() : QString()) : l.QText("strReplaceImage"));
    auto assign = [&](TdtpCropBitmap& c, const TRect& r) {
        TBitmap32* b = c.Image().Bitmap();
        if (!b) return;
        // The margin comes from the bitmap's pixel size and the shape's document size; the dialog
        // shows the bitmap with the given crop rect.
        dlg.SetCropMargin(CropMargin(b->Width(), b->Height(), c.DocWidth(), c.DocHeight()));
        dlg.AssignBitmap(*b, r);
    };
    assign(*crop, cr);
    dlg.SetMask(crop->EffectByClass<TdtpMaskEffect>());
    dlg.SetFrame(crop->EffectByClass<TdtpFrameEffect>());
    // This undo group is open across the modal dialog, so a replaced picture and the new crop
    // together form one undo step.
    TUndoGroup group(doc);
    dlg.OnReplaceImage = [&] {
        QString file = AskPictureFile(QString());
        if (file.isEmpty()) return;
        // The shape is looked up again by ref inside the callback, because the dialog may run long
        // enough for the shape to change.
        auto* c = dynamic_cast<TdtpCropBitmap*>(FindByRef(doc, ref));
        if (!c || !LoadPicture(*c, file)) return;
        TBitmap32* b = c->Image().Bitmap();
        if (!b) return;
        // The new picture starts with its default crop for the shape.
        assign(*c, c->GetDefaultCropRect());
        // The default crop is written to the shape at once, so the shape matches the new picture
        // even if the dialog is later cancelled.
        c->SetCropRect(dlg.CropBox());
    };
    // CropDialogHook lets a test skip the modal loop and choose the result.
    int result = CropDialogHook ? CropDialogHook(dlg) : dlg.exec();
    crop = dynamic_cast<TdtpCropBitmap*>(FindByRef(doc, ref));
    if (!crop) return true;
    // Cancel keeps the crop the photo had.
    if (result == QDialog::Accepted) crop->SetCropRect(dlg.CropBox());
    // The undo group ends before the preview is switched off and the shape is rebuilt, so those
    // steps fall outside the recorded edit.
    group.End();
    crop->SetPreview(false);
    crop->Regenerate();
    doc.ShapeChanged(crop);
    FMain.UpdateActions();
    return true;
}

} // namespace orlenza
