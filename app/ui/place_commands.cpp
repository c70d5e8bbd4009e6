/*
 * Places pictures, text files and shapes on the document, from drops on the view or the page list,
 * from menu commands, from the clipboard and from right-button gestures on photos. Drag events on
 * the view's viewport reach eventFilter, and Survey sorts each one into a TDragInfo: its form,
 * kind, target and whether it is accepted. HandleDrop then sends the drop to PlaceTextFile, to
 * pasting shapes, or to Place. Place reads small pictures at once; larger ones go to ImportBeside,
 * which reads them on a one-thread pool and posts the placement back. Shapes are held between
 * events by session reference (FSwapRef, FGestureRef), never by pointer, and each hook, when set,
 * takes the place of its dialog.
 */
#include "ui/place_commands.h"

#include "core/psd_merge.h"
#include "ui/effects_view.h"

#include "core/app_settings.h"
#include "core/catalogue_scanner.h"
#include "core/document.h"
#include "core/page.h"
#include "core/text_drop.h"
#include "effects/effect_shape.h"
#include "shapes/bitmap_shape.h"
#include "text/text_base_shape.h"
#include "ui/document_view.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QColorDialog>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QAbstractItemView>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>

#include <cstring>
#include <memory>

namespace orlenza {

namespace {

// The hourglass while a picture is read and placed.
struct TWaitCursor {
    // Override cursors stack, so each construction is paired with the restore in the destructor,
    // which also runs when reading or placing throws.
    TWaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QGuiApplication::restoreOverrideCursor(); }
};

// A dynamic_cast of a null pointer yields null, so a null shape is simply not a text shape.
bool IsTextShape(const TdtpShape* s) { return dynamic_cast<const TdtpTextBaseShape*>(s) != nullptr; }

} // namespace

// Any tab not listed, ltPhotos included, places a photo.
TPlaceKind PlaceKindOfTab(TLibraryTab tab) {
    switch (tab) {
    case ltFrames: return pkFrame;
    case ltBackgrounds: return pkBackground;
    case ltMasks: return pkMask;
    case ltCliparts: return pkClipart;
    case ltTextFx: return pkTextEffect;
    default: return pkPhoto;
    }
}

// The view and its viewport both accept drops, but only the viewport is filtered, because drag and
// mouse events arrive there. The pool's single thread makes large imports run one after another.
TPlaceCommands::TPlaceCommands(DocumentView* view, TAppSettings& settings, const TLanguages& languages,
                               QObject* parent)
    : QObject(parent), FView(view), FSettings(settings), FLang(languages) {
    FView->setAcceptDrops(true);
    FView->viewport()->setAcceptDrops(true);
    FView->viewport()->installEventFilter(this);
    FPool.setMaxThreadCount(1);
}

TPlaceCommands::~TPlaceCommands() {
    // A picture still being read finishes first; its placement is dropped
    // with the posted call.
    FPool.waitForDone();
}

// Null when the view holds no document, so callers test it; ImportBeside is reached only from
// Place, after Place has tested it.
TdtpDocument* TPlaceCommands::Doc() const { return FView->Document(); }

// Built from the settings on each call, so a change of quality or storage applies to the next
// placement. A placement beside the interface reads the options again when it finishes.
TPlaceOptions TPlaceCommands::Options() const {
    TPlaceOptions o;
    o.Quality = FSettings.ResampleQuality();
    o.ExternalStorage = FSettings.Storage;
    return o;
}

// The message starts with the localized failure heading and a blank line. ErrorHook, when set,
// receives it instead of the message box.
void TPlaceCommands::ShowError(const QString& text) const {
    const QString full = FLang.QText("strPlaceFailed") + "\n\n" + text;
    if (ErrorHook) ErrorHook(full);
    else QMessageBox::warning(FView, QApplication::applicationDisplayName(), full);
}

// An empty result means the dialog was cancelled, and every caller stops on it. The dialog opens
// in the last folder AddImage used.
QString TPlaceCommands::OpenFile(const QString& caption, const QString& filter) const {
    if (OpenFileHook) return OpenFileHook(caption, filter);
    return QFileDialog::getOpenFileName(FView, caption, FLastImageFolder, filter);
}

// View positions are logical pixels and hit tests take device pixels: with a Dpr of 2, (10, 15)
// becomes (20, 30). The highest index is tried first, so where shapes overlap the later one wins,
// and hidden shapes are skipped.
TdtpShape* TPlaceCommands::ShapeAt(QPoint viewPos) const {
    TdtpDocument* doc = Doc();
    TdtpPage* page = doc ? doc->CurrentPage() : nullptr;
    if (!page) return nullptr;
    const double dpr = FView->Dpr();
    const TPoint p{int(viewPos.x() * dpr), int(viewPos.y() * dpr)};
    for (int i = page->ShapeCount() - 1; i >= 0; --i) {
        TdtpShape* s = page->GetShape(i);
        if (s->Visible() && s->GetHitTestInfoAt(p) != htNone) return s;
    }
    return nullptr;
}

// Scaled like ShapeAt but kept fractional, then mapped to page coordinates. With no page, both
// coordinates are kNoPoint.
TFloatPoint TPlaceCommands::PagePoint(QPoint viewPos) const {
    TdtpDocument* doc = Doc();
    TdtpPage* page = doc ? doc->CurrentPage() : nullptr;
    if (!page) return {kNoPoint, kNoPoint};
    const double dpr = FView->Dpr();
    return page->ScreenToShape(TFloatPoint(float(viewPos.x() * dpr), float(viewPos.y() * dpr)));
}

// Runs on every drag move and again at the drop, so what the pointer showed and what is placed
// agree. The order of tests matters: shapes first, then the first URL, text files, image names,
// effects, then library or desktop. Each early return hands back the info as constructed.
TPlaceCommands::TDragInfo TPlaceCommands::Survey(const QMimeData* mime, QPoint pos, Qt::KeyboardModifiers mods,
                                                 const QObject* source) const {
    TDragInfo info;
    if (!Doc() || !Doc()->CurrentPage() || !mime) return info;
    if (mime->hasFormat(DocumentView::kShapesMime)) {
        // Shapes dragged out of another window arrive as copies; dragged out
        // of this view and brought back, they stay where they were.
        info.Form = dfShapes;
        // A drag that started in this view is refused here. Shapes from anywhere else are accepted
        // and pasted.
        info.Accept = source != FView;
        return info;
    }
    if (!mime->hasUrls() || mime->urls().isEmpty()) return info;
    // Only the first file counts.
    const QUrl url = mime->urls().first();
    if (!url.isLocalFile()) return info;
    info.File = url.toLocalFile();
    // Paths over 512 characters and anything that is not a regular file are refused.
    if (info.File.size() > 512 || !QFileInfo(info.File).isFile()) return info;
    const std::string name = QFile::encodeName(info.File).toStdString();
    // A text file dragged from a library tab is not read as text; it must pass the image-name test
    // below.
    if (IsTextFileName(name) && !mime->hasFormat(kLibraryTabMime)) {
        info.Form = dfText;
        info.Accept = true;
        return info;
    }
    if (!IsKnownImageName(name) && !IsMetafileName(name)) return info;
    if (mime->hasFormat(kEffectsKindMime)) {
        // From the effects view: a style for the shape under the pointer,
        // or an objects file for the page wherever it is dropped.
        const bool objects = QString::fromUtf8(mime->data(kEffectsKindMime)).compare(kObjectsKind, Qt::CaseInsensitive) == 0;
        info.Kind = objects ? pkObject : pkStyle;
        TdtpShape* hit = ShapeAt(pos);
        info.Target = dynamic_cast<TdtpEffectShape*>(hit) ? hit : nullptr;
        // A style needs an effect shape under the pointer, while an objects file is accepted
        // anywhere.
        info.Accept = objects || info.Target;
        return info;
    }
    if (mime->hasFormat(kLibraryTabMime)) {
        bool ok = false;
        // A tab number that does not parse, or lies outside 0 to ltTabCount - 1, refuses the drag.
        const int tab = mime->data(kLibraryTabMime).toInt(&ok);
        if (!ok || tab < 0 || tab >= ltTabCount) return info;
        info.Kind = PlaceKindOfTab(TLibraryTab(tab));
    } else {
        // From the desktop or a file manager: a photo, a clipart with Shift.
        info.Kind = (mods & Qt::ShiftModifier) ? pkClipart : pkPhoto;
    }
    // Each kind takes only a matching shape as its target, for example a photo over a photo or a
    // frame over a frame, photo or clipart. Any other shape under the pointer leaves the target
    // null.
    TdtpShape* hit = ShapeAt(pos);
    const TShapeKind k = hit ? hit->Kind() : skNone;
    switch (info.Kind) {
    case pkPhoto: info.Target = IsPhotoShape(hit) && k == skPhoto ? hit : nullptr; break;
    case pkClipart: info.Target = IsPhotoShape(hit) && k == skClipart ? hit : nullptr; break;
    case pkFrame:
        info.Target = IsPhotoShape(hit) && (k == skFrame || k == skPhoto || k == skClipart) ? hit : nullptr;
        break;
    case pkBackground: info.Target = IsPhotoShape(hit) && k == skBackground ? hit : nullptr; break;
    case pkMask: info.Target = dynamic_cast<TdtpEffectShape*>(hit) ? hit : nullptr; break;
    case pkTextEffect: info.Target = IsTextShape(hit) ? hit : nullptr; break;
    default: break;
    }
    info.OffersReplace = OffersReplace(info.Kind, info.Target);
    // Masks and text effects cannot stand alone and need a target. Every other kind is accepted
    // even over empty page.
    info.Accept = (info.Kind != pkMask && info.Kind != pkTextEffect) || info.Target;
    return info;
}

// Page-list events are handled apart. Events of any other watched object pass through unfiltered.
bool TPlaceCommands::eventFilter(QObject* watched, QEvent* event) {
    if (FPageList && watched == FPageList->viewport()) return PageListEvent(event);
    if (watched != FView->viewport()) return false;
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* e = static_cast<QDragMoveEvent*>(event);
        // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both event types.
        const TDragInfo info = Survey(e->mimeData(), e->position().toPoint(), e->modifiers(), e->source());
        // The ignored event is still consumed, so the view's own drop handling never sees it.
        if (!info.Accept) {
            e->ignore();
            return true;
        }
        // The target shows itself selected while the pointer is over it.
        if (TdtpDocument* doc = Doc(); doc && info.Form == dfPicture) {
            const bool already = info.Target && info.Target->Selected() && doc->SelectionCount() == 1;
            if (!already && !(info.Kind == pkTextEffect && !info.Target)) {
                doc->ClearSelection();
                if (info.Target && info.Target->AllowSelect()) {
                    doc->AddToSelection(info.Target);
                    doc->SetFocusedShape(info.Target);
                }
                FView->viewport()->update();
            }
        }
        e->setDropAction(Qt::CopyAction);
        e->accept();
        return true;
    }
    case QEvent::Drop: return HandleDrop(static_cast<QDropEvent*>(event));
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
    // SwapGesture gets the first chance. A plain right press, without Ctrl, falls through to the
    // pan and zoom gesture, and either one may swallow the context menu.
    case QEvent::ContextMenu: return SwapGesture(event) || MouseGesture(event);
    default: return false;
    }
}

// The hook gets dontAsk by reference, just as the box's check box would set it. Once the box is
// ticked, FAskReplace stays false and later drops replace without asking.
bool TPlaceCommands::AskReplace() {
    bool dontAsk = false, yes = false;
    if (ReplaceQuestionHook) {
        yes = ReplaceQuestionHook(dontAsk);
    } else {
        QMessageBox box(QMessageBox::Question, QApplication::applicationDisplayName(), FLang.QText("strImagePrompt"),
                        QMessageBox::Yes | QMessageBox::No, FView);
        // The check box is owned by the box, and it is read after exec but before the box goes out
        // of scope.
        auto* check = new QCheckBox(FLang.QText("strAskPrompt"), &box);
        box.setCheckBox(check);
        box.move(QCursor::pos());
        yes = box.exec() == QMessageBox::Yes;
        dontAsk = check->isChecked();
    }
    if (dontAsk) FAskReplace = false;
    return yes;
}

bool TPlaceCommands::HandleDrop(QDropEvent* e) {
    // Surveyed again because the pointer and modifiers at the drop may differ from the last move.
    const TDragInfo info = Survey(e->mimeData(), e->position().toPoint(), e->modifiers(), e->source());
    if (!info.Accept) {
        e->ignore();
        return true;
    }
    // The copy is accepted before placing, so the drag source sees a copy even when placing then
    // fails.
    e->setDropAction(Qt::CopyAction);
    e->accept();
    if (info.Form == dfText) {
        PlaceTextFile(info.File, PagePoint(e->position().toPoint()));
        return true;
    }
    if (info.Form == dfShapes) {
        TdtpDocument* doc = Doc();
        int pasted = 0;
        try {
            // Pasted shapes land at the drop point, and a failure is shown rather than passed on.
            // When something was pasted, the first selected shape is emitted.
            pasted = doc->PasteClipboardText(e->mimeData()->data(DocumentView::kShapesMime).toStdString(),
                                             PagePoint(e->position().toPoint()));
        } catch (const std::exception& ex) {
            ShowError(QString::fromStdString(ex.what()));
        }
        FView->viewport()->update();
        if (pasted > 0) emit placed(doc->Selection(0));
        return true;
    }
    bool replace = false;
    // The question comes only when the drop offers a replace. Once asking is turned off, such
    // drops replace.
    if (info.OffersReplace) replace = FAskReplace ? AskReplace() : true;
    Place(info.Kind, info.File, info.Target, PagePoint(e->position().toPoint()), replace);
    return true;
}

// Shared by drops, which pass a point, and by menu commands, which pass none. Without a point,
// drop.Point stays as constructed.
TdtpShape* TPlaceCommands::Place(TPlaceKind kind, const QString& file, TdtpShape* target,
                                 std::optional<TFloatPoint> point, bool replace) {
    TdtpDocument* doc = Doc();
    TdtpPage* page = doc ? doc->CurrentPage() : nullptr;
    if (!page) return nullptr;
    TLibraryDrop drop;
    drop.Kind = kind;
    drop.FileName = QFile::encodeName(file).toStdString();
    drop.Target = target;
    // Selected is set only when the target is the only selected shape.
    drop.Selected = target && target->Selected() && doc->SelectionCount() == 1 ? target : nullptr;
    drop.Replace = replace;
    if (point) drop.Point = *point;
    // A large picture is read beside the interface; the placement follows.
    const std::string name = drop.FileName;
    // A frame counts as a picture only when no photo or clipart is the sole selected target. A
    // frame dropped on a selected photo is therefore placed at once, whatever the file's size, and
    // sends no psdPlaced.
    const bool framesSelected = drop.Selected && (drop.Selected->Kind() == skPhoto || drop.Selected->Kind() == skClipart);
    const bool picture = kind == pkPhoto || kind == pkClipart || kind == pkBackground || (kind == pkFrame && !framesSelected);
    // Emitted before reading, whatever the placement's outcome.
    if (picture && IsPsdFile(name)) emit psdPlaced(file);
    // Metafiles are always placed at once. Larger files return null, and their shape arrives later
    // through placed. While one import runs, a second large file is dropped without a message.
    if (picture && !IsMetafileName(name) && QFileInfo(file).size() > kImportBesideBytes) {
        if (FImporting) return nullptr;
        ImportBeside(drop);
        return nullptr;
    }
    TdtpShape* placed = nullptr;
    try {
        TWaitCursor wait;
        placed = DropLibraryItem(*doc, *page, drop, Options());
    } catch (const std::bad_alloc&) {
        ShowError(QStringLiteral("Out of memory"));
    } catch (const std::exception& ex) {
        ShowError(QString::fromStdString(ex.what()));
    }
    // Repainted on failure too, so any partly drawn state is refreshed.
    FView->viewport()->update();
    if (placed) emit this->placed(placed);
    return placed;
}

// Expects a document with a current page, which Place has checked. Page size and render resolution
// are taken now, so the worker thread never touches the document.
void TPlaceCommands::ImportBeside(const TLibraryDrop& drop) {
    TdtpDocument* doc = Doc();
    TdtpPage* page = doc->CurrentPage();
    FImporting = true;
    QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    // Shapes are found again by their session references: the page may
    // change while the picture is read.
    const int targetRef = drop.Target ? drop.Target->SessionRef() : 0;
    const int pageIndex = doc->CurrentPageIndex();
    const float w = page->DocWidth(), h = page->DocHeight(), dpi = doc->RenderDPI();
    const TPlaceOptions options = Options();
    TLibraryDrop d = drop;
    // Shape pointers are cleared so the worker copy holds none. Only the target is found again
    // later.
    d.Target = d.Selected = nullptr;
    // Runs on the pool thread. The shared pointer lets the posted call own the picture that was
    // read, and error carries any failure's text across threads.
    FPool.start([this, d, targetRef, pageIndex, w, h, dpi, options] {
        auto imported = std::make_shared<TImportedFile>();
        std::string error;
        try {
            *imported = ImportPlacedPicture(d.FileName, w, h, dpi, options);
        } catch (const std::bad_alloc&) {
            error = "Out of memory";
        } catch (const std::exception& e) {
            error = e.what();
        }
        // Queued with this object as context, so the call runs on its thread. It is dropped if the
        // object is gone first, which is what the destructor relies on.
        QMetaObject::invokeMethod(
            this,
            [this, d, imported, error, targetRef, pageIndex]() mutable {
                // Pairs with the busy cursor set at the start, on every path including errors.
                FImporting = false;
                QGuiApplication::restoreOverrideCursor();
                TdtpDocument* doc = Doc();
                // Pages may have been deleted meanwhile. An index past the end places nothing, but
                // importFinished is still emitted.
                TdtpPage* page = doc && pageIndex < doc->PageCount() ? doc->Pages(pageIndex) : nullptr;
                TdtpShape* placed = nullptr;
                if (!error.empty()) {
                    ShowError(QString::fromStdString(error));
                } else if (page) {
                    // The loop does not run when there was no target. A target that has since been
                    // deleted leaves Target null.
                    for (int i = 0; i < page->ShapeCount() && targetRef; ++i)
                        if (page->GetShape(i)->SessionRef() == targetRef) d.Target = page->GetShape(i);
                    // The picture read on the pool is handed to DropLibraryItem; the shared
                    // pointer keeps it alive for the call.
                    d.Imported = imported.get();
                    try {
                        placed = DropLibraryItem(*doc, *page, d, Options());
                    } catch (const std::exception& e) {
                        ShowError(QString::fromStdString(e.what()));
                    }
                }
                FView->viewport()->update();
                if (placed) emit this->placed(placed);
                emit importFinished();
            },
            Qt::QueuedConnection);
    });
}

void TPlaceCommands::PlaceFromLibrary(const QString& file) {
    TdtpDocument* doc = Doc();
    if (!doc) return;
    // Without the tab callback, the kind is that of the photos tab.
    const TPlaceKind kind = PlaceKindOfTab(FCurrentTab ? FCurrentTab() : ltPhotos);
    TdtpShape* focused = doc->FocusedShape();
    if (kind == pkFrame && focused && (focused->Kind() == skPhoto || focused->Kind() == skClipart)) {
        // A double-clicked frame frames the page; dropped on a photo it
        // frames the photo.
        doc->ClearSelection();
        focused = nullptr;
    }
    // Masks and text effects need a focused shape, or nothing happens. After the frame case above,
    // kind is frame, so its cleared focus does not stop it here.
    if ((kind == pkMask || kind == pkTextEffect) && !focused) return;
    Place(kind, file, focused, std::nullopt, false);
}

void TPlaceCommands::AddImage() {
    const QString file = OpenFile(FLang.QText("strAddImage"), FLang.QText("strFilterImages") +
                                                                   " (*.jpg *.jpeg *.png *.bmp *.tif *.tiff *.gif "
                                                                   "*.webp *.psd *.hck *.pcx *.tga *.ico)");
    if (file.isEmpty()) return;
    // Only this command updates the folder the file dialogs start in.
    FLastImageFolder = QFileInfo(file).absolutePath();
    Place(pkPhoto, file, nullptr, std::nullopt, false);
}

void TPlaceCommands::AddMetafile() {
    const QString file = OpenFile(FLang.QText("strAddMetafile"), FLang.QText("strFilterMetafiles") + " (*.wmf *.emf)");
    if (file.isEmpty()) return;
    Place(pkClipart, file, nullptr, std::nullopt, false);
}

void TPlaceCommands::AddBackground() {
    const QString file = OpenFile(FLang.QText("strAddBackground"),
                                  FLang.QText("strFilterImages") + " (*.jpg *.jpeg *.png *.bmp *.tif *.tiff *.gif)");
    if (file.isEmpty()) return;
    Place(pkBackground, file, nullptr, std::nullopt, false);
}

void TPlaceCommands::AddColorBackground() {
    TdtpDocument* doc = Doc();
    TdtpPage* page = doc ? doc->CurrentPage() : nullptr;
    if (!page) return;
    std::optional<uint32_t> rgb;
    if (ColorHook) {
        rgb = ColorHook();
    } else {
        const QColor c = QColorDialog::getColor(Qt::white, FView, FLang.QText("strAddColor"));
        // The alpha byte is masked off, leaving 0xRRGGBB.
        if (c.isValid()) rgb = uint32_t(c.rgb()) & 0xFFFFFFu;
    }
    if (!rgb) return;
    // The interface colour is blue-green-red.
    const TColor color = TColor(((*rgb >> 16) & 0xFF) | (*rgb & 0xFF00) | ((*rgb & 0xFF) << 16));
    TdtpShape* s = PlaceColorBackground(*page, color);
    FView->viewport()->update();
    emit placed(s);
}

// Returns false when there is nothing to paste, so a caller can try other clipboard data.
bool TPlaceCommands::PasteImage() {
    TdtpDocument* doc = Doc();
    TdtpPage* page = doc ? doc->CurrentPage() : nullptr;
    const QImage image = QGuiApplication::clipboard()->image();
    if (!page || image.isNull()) return false;
    // ARGB32 gives four bytes per pixel, matching the raw row copy below. Empty images and those
    // over kMaxBitmapPixels are refused.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    const int64_t pixels = int64_t(argb.width()) * argb.height();
    if (argb.isNull() || pixels <= 0 || pixels > kMaxBitmapPixels) return false;
    TBitmap32 bmp(argb.width(), argb.height());
    for (int y = 0; y < argb.height(); ++y)
        std::memcpy(bmp.ScanLine(y), argb.constScanLine(y), size_t(argb.width()) * 4);
    auto owned = std::make_unique<TdtpBitmapShape>();
    TdtpBitmapShape* s = owned.get();
    s->SetName("Photo");
    s->SetStorage(rsEmbedded);
    // Kept in the engine's own lossless format.
    s->Image().LoadFromBitmap(&bmp, ".hck");
    const float dpi = doc->RenderDPI();
    // Pixels divided by the render resolution give inches, and times 25.4 give millimetres, then
    // halved. For example, 2000 pixels at 200 dpi give 254, which becomes 127.
    s->SetDocBounds(5, 5, float(bmp.Width()) / dpi * 25.4f / 2, float(bmp.Height()) / dpi * 25.4f / 2);
    s->FixAspectRatio();
    {
        // Adding the shape and converting plain photo shapes form a single undo step, which closes
        // at the brace.
        TUndoGroup undo(*doc);
        page->ShapeAdd(std::move(owned));
        ConvertPlainPhotoShapes(*doc);
    }
    // Taken from the page's last index after the conversion has run, rather than from s.
    TdtpShape* placed = page->GetShape(page->ShapeCount() - 1);
    doc->ClearSelection();
    doc->AddToSelection(placed);
    doc->SetFocusedShape(placed);
    FView->viewport()->update();
    emit this->placed(placed);
    return true;
}

TdtpCropBitmap* TPlaceCommands::SelectedPhoto() const {
    TdtpDocument* doc = Doc();
    // Only with exactly one selected shape, and only when it is a crop bitmap.
    if (!doc || doc->SelectionCount() != 1) return nullptr;
    return dynamic_cast<TdtpCropBitmap*>(doc->Selection(0));
}

bool TPlaceCommands::CanReplaceImage() const { return SelectedPhoto() != nullptr; }

bool TPlaceCommands::CanSwapImages() const {
    TdtpDocument* doc = Doc();
    // Needs exactly two selected shapes. The namespace is spelled out because this member's name
    // hides the free function.
    return doc && doc->SelectionCount() == 2 && orlenza::CanSwapImages(doc->Selection(0), doc->Selection(1));
}

void TPlaceCommands::ReplaceImage() {
    TdtpCropBitmap* s = SelectedPhoto();
    if (!s) return;
    const QString file = OpenFile(FLang.QText("strReplaceImage"),
                                  FLang.QText("strFilterImages") + " (*.jpg *.jpeg *.png *.bmp *.tif *.tiff *.gif)");
    if (file.isEmpty()) return;
    try {
        TWaitCursor wait;
        orlenza::ReplaceImage(*s, QFile::encodeName(file).toStdString(), Options());
    } catch (const std::exception& ex) {
        ShowError(QString::fromStdString(ex.what()));
        return;
    }
    FView->viewport()->update();
    emit placed(s);
}

void TPlaceCommands::SwapImages() {
    if (!CanSwapImages()) return;
    TdtpDocument* doc = Doc();
    auto* a = static_cast<TdtpCropBitmap*>(doc->Selection(0));
    auto* b = static_cast<TdtpCropBitmap*>(doc->Selection(1));
    try {
        orlenza::SwapImages(*a, *b);
    } catch (const std::exception& ex) {
        ShowError(QString::fromStdString(ex.what()));
    }
    FView->viewport()->update();
}

QMenu* TPlaceCommands::CreateMenu(QWidget* parent) {
    auto* menu = new QMenu(FLang.QText("strPlaceMenu"), parent);
    menu->setObjectName("PlaceMenu");
    // The pointer to member lets one lambda create and connect every action. Object names make
    // actions findable by name.
    auto add = [&](const char* name, const char* text, void (TPlaceCommands::*slot)()) {
        QAction* a = menu->addAction(FLang.QText(text));
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, [this, slot] { (this->*slot)(); });
        return a;
    };
    add("acAddImage", "strAddImage", &TPlaceCommands::AddImage);
    add("acAddMetafile", "strAddMetafile", &TPlaceCommands::AddMetafile);
    add("acBackGround", "strAddBackground", &TPlaceCommands::AddBackground);
    add("acColor", "strAddColor", &TPlaceCommands::AddColorBackground);
    menu->addSeparator();
    QAction* replace = add("acReplaceImage", "strReplaceImage", &TPlaceCommands::ReplaceImage);
    QAction* swap = add("acSwapImages", "strSwapImages", &TPlaceCommands::SwapImages);
    // Enabled states are set each time the menu opens, because the selection changes between
    // openings.
    connect(menu, &QMenu::aboutToShow, this, [this, replace, swap] {
        replace->setEnabled(CanReplaceImage());
        swap->setEnabled(CanSwapImages());
    });
    return menu;
}

TdtpShape* TPlaceCommands::PlaceTextFile(const QString& file, TFloatPoint point) {
    TdtpDocument* doc = Doc();
    TdtpPage* page = doc ? doc->CurrentPage() : nullptr;
    if (!page) return nullptr;
    TdtpShape* memo = nullptr;
    try {
        TWaitCursor wait;
        // The file is read and turned into a memo at the given page point. A bad_alloc is caught
        // before other exceptions so it gets its own message.
        memo = PlaceTextMemo(*doc, *page, ReadDroppedTextFile(QFile::encodeName(file).toStdString()), point);
    } catch (const std::bad_alloc&) {
        ShowError(QStringLiteral("Out of memory"));
    } catch (const std::exception& ex) {
        ShowError(QString::fromStdString(ex.what()));
    }
    FView->viewport()->update();
    if (memo) emit placed(memo);
    return memo;
}

// eventFilter checks this list's viewport before the view's.
void TPlaceCommands::WatchPageList(QAbstractItemView* list) {
    FPageList = list;
    list->setAcceptDrops(true);
    list->viewport()->setAcceptDrops(true);
    list->viewport()->installEventFilter(this);
}

QString TPlaceCommands::PageListFile(const QMimeData* mime) const {
    // Library drags are left to the list. The same path tests as Survey follow, and only known
    // image names pass, not metafiles or text.
    if (!Doc() || !mime || mime->hasFormat(kLibraryTabMime) || !mime->hasUrls() || mime->urls().isEmpty()) return {};
    const QUrl url = mime->urls().first();
    if (!url.isLocalFile()) return {};
    const QString file = url.toLocalFile();
    if (file.size() > 512 || !QFileInfo(file).isFile()) return {};
    return IsKnownImageName(QFile::encodeName(file).toStdString()) ? file : QString();
}

bool TPlaceCommands::PageListEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* e = static_cast<QDragMoveEvent*>(event);
        // Pages and shapes are the list's own drops.
        if (PageListFile(e->mimeData()).isEmpty()) return false;
        e->setDropAction(Qt::CopyAction);
        e->accept();
        return true;
    }
    case QEvent::Drop: {
        auto* e = static_cast<QDropEvent*>(event);
        const QString file = PageListFile(e->mimeData());
        TdtpDocument* doc = Doc();
        if (file.isEmpty() || !doc) return false;
        e->setDropAction(Qt::CopyAction);
        e->accept();
        // The page under the point, or a new one after the last.
        const QModelIndex item = FPageList->indexAt(e->position().toPoint());
        // -1 when no item lies under the point.
        const int row = item.isValid() ? item.row() : -1;
        TdtpShape* placed = nullptr;
        try {
            // Any row outside the pages, -1 included, adds a new page and makes it current.
            if (row >= 0 && row < doc->PageCount()) {
                doc->SetCurrentPageIndex(row);
            } else {
                doc->SetCurrentPageIndex(doc->PageAdd());
            }
            if (TdtpPage* page = doc->CurrentPage()) {
                TWaitCursor wait;
                // The photo is placed at page point (5, 5) of the chosen page.
                placed = AcceptFileDropPF(*page, QFile::encodeName(file).toStdString(), TFloatPoint(5, 5), nullptr,
                                          skPhoto, false, Options());
                if (placed) {
                    placed->SetTag(0);
                    doc->ClearSelection();
                    doc->AddToSelection(placed);
                    doc->SetFocusedShape(placed);
                }
            }
        } catch (const std::bad_alloc&) {
            ShowError(QStringLiteral("Out of memory"));
        } catch (const std::exception& ex) {
            ShowError(QString::fromStdString(ex.what()));
        }
        FView->viewport()->update();
        if (placed) emit this->placed(placed);
        return true;
    }
    default: return false;
    }
}

// A Ctrl+right press on a non-empty photo starts a swap, moves show whether the pointer is over a
// fitting photo, and the right release swaps. FSwapRef is 0 when no swap is pending.
bool TPlaceCommands::SwapGesture(QEvent* event) {
    TdtpDocument* doc = Doc();
    // With no document, mouse events pass. A context menu is swallowed only while a swap is
    // pending.
    if (!doc || event->type() == QEvent::ContextMenu) return event->type() == QEvent::ContextMenu && FSwapRef != 0;
    auto* e = static_cast<QMouseEvent*>(event);
    const QPoint pos = e->position().toPoint();
    // Looked up by reference on each event, so a photo deleted meanwhile gives null.
    auto source = [&]() -> TdtpCropBitmap* {
        TdtpPage* page = doc->CurrentPage();
        for (int i = 0; page && i < page->ShapeCount(); ++i)
            if (page->GetShape(i)->SessionRef() == FSwapRef) return dynamic_cast<TdtpCropBitmap*>(page->GetShape(i));
        return nullptr;
    };
    // A photo of the same kind under the pointer, other than the source.
    auto target = [&](TdtpCropBitmap* from) -> TdtpCropBitmap* {
        auto* to = dynamic_cast<TdtpCropBitmap*>(ShapeAt(pos));
        return from && to && to != from && orlenza::CanSwapImages(from, to) ? to : nullptr;
    };
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        // Without Ctrl the press is left to MouseGesture.
        if (e->button() != Qt::RightButton || !(e->modifiers() & Qt::ControlModifier)) return false;
        auto* photo = dynamic_cast<TdtpCropBitmap*>(ShapeAt(pos));
        if (!photo || photo->IsEmpty()) return false;
        FSwapRef = photo->SessionRef();
        FView->setCursor(Qt::ForbiddenCursor);
        return true;
    }
    case QEvent::MouseMove: {
        if (!FSwapRef) return false;
        // The cursor tells whether releasing here would swap.
        FView->setCursor(target(source()) ? Qt::DragMoveCursor : Qt::ForbiddenCursor);
        return true;
    }
    case QEvent::MouseButtonRelease: {
        if (e->button() != Qt::RightButton || !FSwapRef) return false;
        TdtpCropBitmap* from = source();
        TdtpCropBitmap* to = target(from);
        // The state is cleared before swapping, so a failing swap leaves no pending gesture.
        FSwapRef = 0;
        FView->unsetCursor();
        // Releasing away from a fitting photo cancels with no change.
        if (!to) return true;
        try {
            TWaitCursor wait;
            orlenza::SwapImages(*from, *to);
        } catch (const std::exception& ex) {
            ShowError(QString::fromStdString(ex.what()));
        }
        FView->viewport()->update();
        emit placed(to);
        return true;
    }
    default: return false;
    }
}

// Right button on a photo: drag pans the picture inside the shape, with
// Shift it zooms; one undo step from the first movement to the release.
bool TPlaceCommands::MouseGesture(QEvent* event) {
    TdtpDocument* doc = Doc();
    if (!doc) return false;
    // The menu is swallowed while a photo is held, and after a drag until the next right press. A
    // click without movement clears both, so the menu shows.
    if (event->type() == QEvent::ContextMenu) return FGestureRef != 0 || FGestureMoved;
    auto* e = static_cast<QMouseEvent*>(event);
    const QPoint pos = e->position().toPoint();
    auto findShape = [&]() -> TdtpCropBitmap* {
        TdtpPage* page = doc->CurrentPage();
        if (!page) return nullptr;
        for (int i = 0; i < page->ShapeCount(); ++i)
            if (page->GetShape(i)->SessionRef() == FGestureRef) return dynamic_cast<TdtpCropBitmap*>(page->GetShape(i));
        return nullptr;
    };
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        if (e->button() != Qt::RightButton) return false;
        // Reset on every right press, even one off any photo.
        FGestureMoved = false;
        auto* photo = dynamic_cast<TdtpCropBitmap*>(ShapeAt(pos));
        if (!photo || photo->IsEmpty()) return false;
        FGestureRef = photo->SessionRef();
        FGestureStart = pos;
        // Each move works from the crop and pointer at the press, so steps never add up. Starting
        // at y 100 and moving to 130 with a Dpr of 2 pans by 60 device pixels.
        FGestureCrop = photo->CropRect();
        doc->SetFocusedShape(photo);
        return true;
    }
    case QEvent::MouseMove: {
        if (!FGestureRef || !(e->buttons() & Qt::RightButton)) return false;
        TdtpCropBitmap* photo = findShape();
        if (!photo) return true;
        // The undo step opens on the first move only, so a click without a drag leaves no undo
        // step.
        if (!FGestureMoved) {
            doc->BeginUndo();
            FGestureMoved = true;
        }
        const double dpr = FView->Dpr();
        const TRect r = (e->modifiers() & Qt::ShiftModifier)
                            ? ZoomCropRect(FGestureCrop, int(FGestureStart.y() * dpr), int(pos.y() * dpr),
                                           photo->DocWidth(), photo->DocHeight())
                            : PanCropRect(FGestureCrop, int((pos.x() - FGestureStart.x()) * dpr),
                                          int((pos.y() - FGestureStart.y()) * dpr));
        photo->SetCropRectSimple(r);
        FView->setCursor((e->modifiers() & Qt::ShiftModifier) ? Qt::SizeVerCursor : Qt::ClosedHandCursor);
        FView->viewport()->update();
        return true;
    }
    case QEvent::MouseButtonRelease: {
        if (e->button() != Qt::RightButton || !FGestureRef) return false;
        // Moves use SetCropRectSimple, and the photo is regenerated once, at release.
        if (TdtpCropBitmap* photo = findShape(); photo && FGestureMoved) photo->Regenerate();
        // Closes the step opened by the first move, even if the photo has since gone.
        if (FGestureMoved) doc->EndUndo();
        FGestureRef = 0;
        FView->unsetCursor();
        FView->viewport()->update();
        return true;
    }
    default: return false;
    }
}

} // namespace orlenza
