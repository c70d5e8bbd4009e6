/*
 * Puts library items on pages and works on the shapes they become. DropLibraryItem picks the path
 * by item kind: pictures become TdtpCropBitmap shapes through AcceptFileDropPF, metafiles become
 * their own shapes, and masks, frames, styles and text effects change the effect chain of a target
 * shape. A change to a shape that already exists follows one order: check the picture or XML, open
 * an optional undo group, record the whole shape, then pause undo while the shape changes, so that
 * a bad file changes nothing. The rest covers replacing, swapping and converting photos, lock
 * flags, arrow keys and the crop pan and zoom gestures.
 */
#include "core/place_items.h"

#include "base/error.h"
#include "base/numbers.h"
#include "core/companion_file.h"
#include "core/document.h"
#include "core/page.h"
#include "effects/bitmap_mask.h"
#include "effects/effect.h"
#include "effects/effect_registry.h"
#include "effects/effect_shape.h"
#include "effects/frame_effect.h"
#include "effects/image_filter_effect.h"
#include "effects/mask_effect.h"
#include "effects/transparent_effect.h"
#include "effects/unknown_effect.h"
#include "images/resource.h"
#include "metafile/metafile_shape.h"
#include "shapes/bitmap_shape.h"
#include "shapes/polygon_shape.h"
#include "text/text_base_shape.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace orlenza {

namespace {

constexpr float kCoverExtra = 0.1f;

struct TKindName {
    TPlaceKind Kind;
    const char* Name;
};
// Read both ways by PlaceKindName and PlaceKindOfName; a kind that is not listed gives "" and a
// name that is not listed gives no kind.
constexpr TKindName kKindNames[] = {
    {pkPhoto, "photo"}, {pkFrame, "frame"},   {pkBackground, "background"}, {pkMask, "mask"},
    {pkClipart, "clipart"}, {pkStyle, "style"}, {pkTextEffect, "textfx"},    {pkObject, "object"},
};

// Only the characters of s are lowered, so suffix must already be lower case: "Photo.WMF" matches
// ".wmf", but nothing matches ".WMF".
bool EndsWithCi(std::string_view s, std::string_view suffix) {
    if (s.size() < suffix.size()) return false;
    for (size_t i = 0; i < suffix.size(); ++i) {
        char a = s[s.size() - suffix.size() + i], b = suffix[i];
        if (a >= 'A' && a <= 'Z') a = char(a - 'A' + 'a');
        if (a != b) return false;
    }
    return true;
}

bool IsBackgroundKind(TShapeKind k) { return k == skBackground || k == skOldBackground; }

// Picture changes have no undo command of their own: the shape's whole
// present form (its pictures included) is recorded, so that undo takes the
// changed shape away and puts this form back at its index. Changes made
// under the TUndoPause that follows need no records of their own.
void RecordWholeShape(TdtpShape& s) {
    TdtpShape* parent = s.Parent();
    if (!parent) return;
    // The index is read before any record, so the delete record names where the shape stands now.
    // A shape without a parent gets no record at all.
    const int index = parent->ShapeIndexOf(&s);
    parent->UndoAddShape(cmdShapeInsert, &s);
    parent->UndoAddInteger(cmdShapeDelete, "", index);
}

// Turns undo off for its scope when a document is given. Copying is deleted so that each disable
// is matched by exactly one enable.
class TUndoPause {
public:
    explicit TUndoPause(TdtpDocument* d) : d_(d) {
        if (d_) d_->DisableUndo();
    }
    ~TUndoPause() {
        if (d_) d_->EnableUndo();
    }
    TUndoPause(const TUndoPause&) = delete;
    TUndoPause& operator=(const TUndoPause&) = delete;

private:
    TdtpDocument* d_;
};

// An undo group when the page belongs to a document.
class TOptionalUndoGroup {
public:
    // With no document the group stays empty; otherwise it lives as long as this object, to the
    // end of the caller's scope.
    explicit TOptionalUndoGroup(TdtpDocument* d) {
        if (d) g_.emplace(*d);
    }

private:
    std::optional<TUndoGroup> g_;
};

// Render resolution divided by Quality, with Quality of 1 or less counting as 1: 300 with Quality
// 2 gives 150; Quality 0 gives 300. Without a document, 300 is the render resolution.
float LoadDpi(const TdtpDocument* doc, const TPlaceOptions& o) {
    const float render = doc ? doc->RenderDPI() : 300.0f;
    return render / float(std::max(1, o.Quality));
}

float RenderDpi(const TdtpDocument* doc) { return doc ? doc->RenderDPI() : 300.0f; }

// A photo's picture, read, reduced to what the page shows at dpi and
// checked to be a picture, before anything changes.
TImportedFile ImportPicture(const std::string& file, float pageWidth, float pageHeight, float dpi) {
    // The picture is imported once and loaded into a throwaway resource only to learn its size.
    // The caller loads the same import into the real shape, so every check runs before any shape
    // changes.
    if (!RegularFileExists(file)) RaiseError(FormatMsg("File does not exist: %s", file));
    TImportedFile imp = ImportFileForResource(file, pageWidth, pageHeight, dpi);
    if (!imp.Error.empty()) RaiseError(file + ": " + imp.Error);
    TPoint size{0, 0};
    try {
        TdtpBitmapResource probe;
        probe.LoadFromImported(imp, pageWidth, pageHeight, dpi);
        size = probe.ImageSize();
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        RaiseError(file + ": " + e.what());
    }
    if (size.X <= 0 || size.Y <= 0) RaiseError(FormatMsg("Not a picture: %s", file));
    return imp;
}

// Uses the given shape's size as the limits for the reduction.
TImportedFile ImportPicture(const std::string& file, const TdtpShape& page, float dpi) {
    return ImportPicture(file, page.DocWidth(), page.DocHeight(), dpi);
}

// The picture of a frame or mask is taken as it is (its transparent window
// and grey levels must stay exact); this reads and decodes it once to know
// that it is one.
void CheckEffectPicture(const std::string& file) {
    if (!RegularFileExists(file)) RaiseError(FormatMsg("File does not exist: %s", file));
    bool ok = false;
    try {
        TdtpBitmapResource probe;
        // Loaded at full size, with no page limits, so the check sees the same pixels the effect
        // will use.
        probe.LoadFromFile(file);
        TResourceAccess access(probe);
        ok = probe.Bitmap() && !probe.Bitmap()->Empty();
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        RaiseError(file + ": " + e.what());
    }
    if (!ok) RaiseError(FormatMsg("Not a picture: %s", file));
}

// Raises with the target's class name when the shape cannot hold effects.
TdtpEffectShape& EffectTarget(TdtpShape& target) {
    auto* es = dynamic_cast<TdtpEffectShape*>(&target);
    if (!es) RaiseError(std::string("A ") + target.ClassName() + " carries no effects");
    return *es;
}

// The size of pixels at the render resolution, in millimetres.
float PixelsToMm(int pixels, float dpi) { return float(pixels) / dpi * 25.4f; }

// An image without a size leaves the crop as it was; a 1200 by 800 image gets the crop (0, 0,
// 1200, 800).
void SetCropToWholeImage(TdtpCropBitmap& s) {
    const TPoint size = s.Image().ImageSize();
    if (size.X > 0 && size.Y > 0) s.SetCropRect(TRect(0, 0, size.X, size.Y));
}

// Effects made from a file's "Effect" elements, in order, off the shape
// (a failure leaves the shape untouched). An element a class cannot take
// is kept as its XML.
std::vector<std::unique_ptr<TdtpEffect>> EffectsFromXml(TdtpEffectShape& shape, TXmlNode root) {
    // Each effect has the shape as parent only while it loads and prepares. The parent is cleared
    // again before the effect is stored, so the shape is not touched until the caller adds the
    // list.
    std::vector<std::unique_ptr<TdtpEffect>> out;
    for (TXmlNode c = root.child("Effect"); c; c = c.next_sibling("Effect")) {
        const std::string cls = ReadString(c, "ClassName", "");
        std::unique_ptr<TdtpEffect> e = CreateEffectByClassName(cls);
        e->SetParent(&shape);
        try {
            e->LoadFromXml(c);
            e->Prepare();
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception&) {
            // Any failure other than lack of memory replaces the effect with an unknown effect
            // holding the element's XML. If that load throws as well, the exception leaves and
            // every effect built so far is dropped.
            e = std::make_unique<TdtpUnknownEffect>(cls);
            e->SetParent(&shape);
            e->LoadFromXml(c);
        }
        e->SetParent(nullptr);
        out.push_back(std::move(e));
    }
    return out;
}

void SelectOnly(TdtpDocument& doc, TdtpShape* s) {
    // The selection is always cleared; a null or unselectable shape leaves nothing selected.
    doc.ClearSelection();
    if (s && s->AllowSelect()) {
        doc.AddToSelection(s);
        doc.SetFocusedShape(s);
    }
}

// Removes every shape of the page whose kind matches pred (frames and
// backgrounds: a new one replaces the old).
template <class Pred>
void RemoveShapesOfKind(TdtpShape& page, Pred pred) {
    // Goes from the top down, so a deletion never shifts an index that is still to be visited.
    for (int i = page.ShapeCount() - 1; i >= 0; --i)
        if (pred(page.GetShape(i)->Kind())) page.ShapeDelete(i);
}

// Index directly below the topmost frame, or the top when there is none.
int BelowFrameIndex(const TdtpShape& page) {
    // Inserting at the index of the topmost frame pushes that frame up by one. For shapes
    // [background, photo, frame, text] this returns 2, so the new shape lands between the photo
    // and the frame.
    for (int i = page.ShapeCount() - 1; i >= 0; --i)
        if (page.GetShape(i)->Kind() == skFrame) return i;
    return page.ShapeCount();
}

} // namespace

const char* PlaceKindName(TPlaceKind kind) {
    for (const auto& k : kKindNames)
        if (k.Kind == kind) return k.Name;
    return "";
}

std::optional<TPlaceKind> PlaceKindOfName(std::string_view name) {
    for (const auto& k : kKindNames)
        if (name == k.Name) return k.Kind;
    return std::nullopt;
}

TFloatRect PageCoverRect(const TdtpShape& page) {
    return {0, 0, page.DocWidth() + kCoverExtra, page.DocHeight() + kCoverExtra};
}

// FrameIndex and BackgroundIndex end as the index of the topmost shape of their kind; only skPhoto
// shapes are counted.
TPageSurvey SurveyPage(const TdtpShape& page) {
    TPageSurvey s;
    for (int i = 0; i < page.ShapeCount(); ++i) {
        switch (page.GetShape(i)->Kind()) {
        case skFrame: s.FrameIndex = i; break;
        case skBackground:
        case skOldBackground: s.BackgroundIndex = i; break;
        case skPhoto: ++s.PhotoCount; break;
        default: break;
        }
    }
    return s;
}

// True for any bitmap shape, whatever its kind (frames and backgrounds included); callers check
// Kind on their own.
bool IsPhotoShape(const TdtpShape* shape) { return dynamic_cast<const TdtpBitmapShape*>(shape) != nullptr; }

// Judged by the extension alone, in any case.
bool IsMetafileName(std::string_view name) { return EndsWithCi(name, ".emf") || EndsWithCi(name, ".wmf"); }

// --- pictures -----------------------------------------------------------------

TImportedFile ImportPlacedPicture(const std::string& fileName, float pageWidth, float pageHeight, float renderDpi,
                                  const TPlaceOptions& options) {
    // The same reduction as LoadDpi, from a render resolution the caller passes in.
    return ImportPicture(fileName, pageWidth, pageHeight, renderDpi / float(std::max(1, options.Quality)));
}

TdtpCropBitmap* AcceptFileDropPF(TdtpPage& page, const std::string& fileName, TFloatPoint point, TdtpShape* hit,
                                 TShapeKind kind, bool replaceImage, const TPlaceOptions& options,
                                 TImportedFile* imported) {
    TdtpDocument* doc = page.Document();
    const float loadDpi = LoadDpi(doc, options), renderDpi = RenderDpi(doc);
    const TPageSurvey survey = SurveyPage(page);
    // A caller's import is moved from, so it is empty afterwards. Importing here comes before the
    // undo group, so a bad file leaves neither a group nor a change.
    TImportedFile picture = imported ? std::move(*imported) : ImportPicture(fileName, page, loadDpi);
    TOptionalUndoGroup undo(doc);

    // Reloading a placed picture.
    TdtpCropBitmap* reload = nullptr;
    // Only a bitmap hit on this page, with replacing asked for, can be reloaded. A frame or
    // background dropped on a photo reloads the page's topmost shape of that kind instead (for a
    // frame, one found at index 1 or higher).
    if (hit && replaceImage && hit->Parent() == &page && IsPhotoShape(hit)) {
        if (hit->Kind() == kind) reload = dynamic_cast<TdtpCropBitmap*>(hit);
        else if (kind == skFrame && survey.FrameIndex >= 1)
            reload = dynamic_cast<TdtpCropBitmap*>(page.GetShape(survey.FrameIndex));
        else if (kind == skBackground && survey.BackgroundIndex >= 0)
            reload = dynamic_cast<TdtpCropBitmap*>(page.GetShape(survey.BackgroundIndex));
    }
    if (reload) {
        // Recorded before the pause, so undo gets back the shape as it was before the reload.
        RecordWholeShape(*reload);
        TUndoPause pause(doc);
        // Read before the load and put back after it, so the shape keeps its place and angle.
        const float l = reload->DocLeft(), t = reload->DocTop(), w = reload->DocWidth(), h = reload->DocHeight();
        const float a = reload->DocAngle();
        reload->Image().LoadFromImported(picture, page.DocWidth(), page.DocHeight(), loadDpi);
        if (reload->Kind() == skClipart) {
            const TPoint size = reload->Image().ImageSize();
            // A clipart takes the size of its new picture at render resolution: 600 by 300 pixels
            // at 300 dpi gives 50.8 by 25.4.
            reload->SetDocBoundsAndAngle(l, t, PixelsToMm(size.X, renderDpi), PixelsToMm(size.Y, renderDpi), a);
        } else {
            reload->SetDocBoundsAndAngle(l, t, w, h, a);
        }
        reload->SetCropRect(reload->GetDefaultCropRect());
        // Decided by the dropped kind, not the reloaded shape's kind.
        if (IsBackgroundKind(kind) || kind == skFrame) SetCropToWholeImage(*reload);
        reload->SetMustCache(true);
        reload->Regenerate();
        // A new picture may leave every property as it was: the shape (and
        // so its page, which is saved only when modified) is marked here.
        reload->Changed();
        return reload;
    }

    // A new shape.
    auto owned = std::make_unique<TdtpCropBitmap>();
    // The shape stays owned here until it is added; a raise before that frees it and leaves the
    // page unchanged.
    TdtpCropBitmap* s = owned.get();
    s->SetTag(kPlacedShapeTag);
    const bool background = survey.BackgroundIndex >= 0;
    // Examples: the first photo on an empty page keeps its box (false); a clipart, or a photo on a
    // page with a background, follows its picture's proportions (true).
    s->SetAdaptAspectToImage((survey.PhotoCount > 0 && kind != skFrame && kind != skBackground) ||
                             kind == skClipart || (background && kind == skPhoto));
    // Only photos can be stored as references; every other kind is embedded.
    s->SetStorage(options.ExternalStorage && kind == skPhoto ? rsExternal : rsEmbedded);
    s->Image().LoadFromImported(picture, page.DocWidth(), page.DocHeight(), loadDpi);
    // The resource holds the picture now, so the imported bytes are emptied.
    picture.Bytes = {};
    const TPoint px = s->Image().ImageSize();
    if (px.X <= 0 || px.Y <= 0) RaiseError(FormatMsg("Not a picture: %s", fileName));
    // A NaN or infinite coordinate means no drop point was given.
    const bool pointGiven = std::isfinite(point.X) && std::isfinite(point.Y);
    if (pointGiven) s->SetDocLeftTop(point.X, point.Y);
    s->SetName(ShapeKindName(kind == skOldBackground ? skBackground : kind));
    // A clipart (and a photo after the first) without a usable position goes
    // to one eighth of the page.
    auto placeLikeClipart = [&] {
        // A negative X also counts as no position. On a 210 by 297 page the shape goes to (26.25,
        // 37.125).
        if (!(pointGiven && point.X >= 0)) s->SetDocLeftTop(page.DocWidth() / 8, page.DocHeight() / 8);
    };
    const TFloatRect cover = PageCoverRect(page);
    switch (kind) {
    case skFrame:
        s->SetDocRect(cover);
        LockAsPageCover(*s);
        SetCropToWholeImage(*s);
        s->SetMustCache(true);
        // Old frames go before the new one is added, so the page keeps one frame, on top.
        RemoveShapesOfKind(page, [](TShapeKind k) { return k == skFrame; });
        page.ShapeAdd(std::move(owned));
        break;
    case skBackground:
    case skOldBackground:
        LockAsPageCover(*s);
        s->SetDocRect(cover);
        SetCropToWholeImage(*s);
        s->SetMustCache(true);
        // Backgrounds of both kinds are removed; the new one becomes the bottom shape at index 0.
        RemoveShapesOfKind(page, IsBackgroundKind);
        page.ShapeInsert(0, std::move(owned));
        break;
    case skClipart:
        placeLikeClipart();
        s->SetDocSize(PixelsToMm(px.X, renderDpi), PixelsToMm(px.Y, renderDpi));
        s->SetCropRect(TRect(0, 0, px.X, px.Y));
        s->SetMustCache(true);
        page.ShapeAdd(std::move(owned));
        break;
    default:
        if (survey.PhotoCount > 0 || background) {
            // Later photos come at half their print size.
            placeLikeClipart();
            // 1200 by 900 pixels at 300 dpi is 101.6 by 76.2 at print size, so the shape gets 50.8
            // by 38.1 and shows the whole picture.
            s->SetDocSize(PixelsToMm(px.X, renderDpi) / 2, PixelsToMm(px.Y, renderDpi) / 2);
            s->SetCropRect(TRect(0, 0, px.X, px.Y));
        } else {
            // The first photo: its print size when it is smaller than the page
            // at its loading resolution, else it covers the page. The import
            // has already reduced a larger picture to the page (one side then
            // fills it to the pixel), so "smaller" leaves a pixel of room:
            // compared as it stands, every reduced photo would count as small.
            const double fitW = double(page.DocWidth()) / 25.4 * loadDpi - 1;
            const double fitH = double(page.DocHeight()) / 25.4 * loadDpi - 1;
            if (px.X < fitW && px.Y < fitH)
                s->SetDocRect(TFloatRect(0, 0, PixelsToMm(px.X, renderDpi), PixelsToMm(px.Y, renderDpi)));
            else s->SetDocRect(cover);
            s->SetCropRect(s->GetDefaultCropRect());
            // Reached only when a replacement was asked for and no shape was reloaded.
            if (hit && replaceImage) s->FixAspectRatio();
        }
        s->SetMustCache(true);
        // Photos and other kinds go directly below the topmost frame, so a frame stays above them.
        page.ShapeInsert(BelowFrameIndex(page), std::move(owned));
        break;
    }
    s->Regenerate();
    return s;
}

std::unique_ptr<TdtpShape> MakeMetafileShape(const std::string& fileName, TFloatPoint point) {
    // Only the library's own error is given the file name; other exceptions pass unchanged. The
    // shape is returned unplaced, and the caller adds it.
    if (!RegularFileExists(fileName)) RaiseError(FormatMsg("File does not exist: %s", fileName));
    std::unique_ptr<TdtpExposedMetafile> m;
    try {
        m = NewMetafileShapeFromFile(fileName); // sized by the picture
    } catch (const EdtpError& e) {
        RaiseError(fileName + ": " + e.what());
    }
    m->SetName(ShapeKindName(skClipart));
    // A missing coordinate becomes 0 and a negative one is raised to 0.
    const float left = std::isfinite(point.X) ? std::max(point.X, 0.0f) : 0.0f;
    const float top = std::isfinite(point.Y) ? std::max(point.Y, 0.0f) : 0.0f;
    m->SetDocLeftTop(left, top);
    m->SetTag(kPlacedShapeTag);
    return m;
}

void ApplyFrameEffect(TdtpEffectShape& shape, const std::string& fileName) {
    // The file is checked before the undo group opens, so a bad picture changes nothing.
    CheckEffectPicture(fileName);
    TdtpDocument* doc = shape.Document();
    TOptionalUndoGroup undo(doc);
    RecordWholeShape(shape);
    TUndoPause pause(doc);
    if (auto* frame = shape.EffectByClass<TdtpFrameEffect>()) {
        frame->LoadFrameFromFile(fileName);
    } else {
        auto e = std::make_unique<TdtpFrameEffect>();
        TdtpFrameEffect* f = e.get();
        // A new frame is added to the shape before its file is loaded, and then goes to the end of
        // the chain. An existing frame just loads the new file.
        shape.EffectAdd(std::move(e));
        f->LoadFrameFromFile(fileName);
        f->SetFillMethod(1);
    }
    shape.Regenerate();
    shape.Changed();
}

void ApplyMask(TdtpShape& target, const std::string& fileName, const TPlaceOptions& options) {
    TdtpEffectShape& shape = EffectTarget(target);
    // A mask file next to the dropped one, if present, is used in place of the dropped picture.
    const std::string companion = CompanionOf(fileName, ".msk");
    const std::string file = RegularFileExists(companion) ? companion : fileName;
    CheckEffectPicture(file);
    TdtpDocument* doc = shape.Document();
    TOptionalUndoGroup undo(doc);
    RecordWholeShape(shape);
    TUndoPause pause(doc);
    auto* maskEffect = shape.EffectByClass<TdtpMaskEffect>();
    auto* first = maskEffect ? dynamic_cast<TdtpBitmapMask*>(maskEffect->Masks(0)) : nullptr;
    if (first) {
        first->Image().LoadFromFile(file);
        maskEffect->MaskChanged(*first);
        // The frame is drawn over the cut photo, never cut itself.
        auto* frame = shape.EffectByClass<TdtpFrameEffect>();
        // The mask goes in front of the frame: [frame, filter, mask] becomes [mask, filter,
        // frame]. The frame check keeps a shape without a frame as it is.
        const int fi = shape.EffectIndexOf(frame), mi = shape.EffectIndexOf(maskEffect);
        if (frame && fi < mi) shape.EffectExchange(fi, mi);
    } else {
        auto e = std::make_unique<TdtpMaskEffect>();
        TdtpMaskEffect* m = e.get();
        shape.EffectAdd(std::move(e));
        auto* mask = m->MaskAdd<TdtpBitmapMask>();
        // A new mask's picture follows the storage option; a reloaded mask keeps its storage.
        mask->Image().SetStorage(options.ExternalStorage ? rsExternal : rsEmbedded);
        mask->Image().LoadFromFile(file);
        m->MaskChanged(*mask);
        auto* frame = shape.EffectByClass<TdtpFrameEffect>();
        const int fi = shape.EffectIndexOf(frame), last = shape.EffectCount() - 1;
        // The mask effect was appended last, so the frame moves to the end: [filter, frame, mask]
        // becomes [filter, mask, frame].
        if (frame && fi != last) shape.EffectExchange(fi, last);
    }
    shape.Regenerate();
    shape.Changed();
}

void ApplyEffectStyle(TdtpShape& target, TXmlNode style) {
    TdtpEffectShape& shape = EffectTarget(target);
    // Built before any change, so XML that cannot be read leaves the shape as it was.
    std::vector<std::unique_ptr<TdtpEffect>> fresh = EffectsFromXml(shape, style);
    TdtpDocument* doc = shape.Document();
    TOptionalUndoGroup undo(doc);
    RecordWholeShape(shape);
    TUndoPause pause(doc);
    // The colour adjustment (the image-library effect) and the transparency
    // effects are the user's own work on the picture; a style replaces the
    // decoration around it. They are kept wherever they stand in the chain.
    bool keptFilter = false;
    // i moves on only past a kept effect, since a deletion shifts the next one into i. Every
    // transparency effect stays, and only the first filter does: [filter, frame, transparent,
    // filter] becomes [filter, transparent], and the style's effects then follow.
    for (int i = 0; i < shape.EffectCount();) {
        TdtpEffect* e = shape.Effects(i);
        const bool filter = dynamic_cast<TdtpImageEnEffect*>(e) != nullptr;
        const bool keep = dynamic_cast<TdtpTransparentEffect*>(e) != nullptr || (filter && !keptFilter);
        keptFilter = keptFilter || filter;
        if (keep) ++i;
        else shape.EffectDelete(i);
    }
    for (auto& e : fresh) shape.EffectAdd(std::move(e));
    shape.Regenerate();
}

void ApplyTextEffect(TdtpShape& target, TXmlNode textEffect) {
    TdtpEffectShape& shape = EffectTarget(target);
    std::vector<std::unique_ptr<TdtpEffect>> fresh = EffectsFromXml(shape, textEffect);
    TdtpDocument* doc = shape.Document();
    TOptionalUndoGroup undo(doc);
    RecordWholeShape(shape);
    TUndoPause pause(doc);
    while (shape.EffectCount() > 0) shape.EffectDelete(shape.EffectCount() - 1);
    if (auto* text = dynamic_cast<TdtpTextBaseShape*>(&shape)) {
        const double width = ReadFloat(textEffect, "FontOutlineWidth", text->FontOutlineWidth());
        // A width no text could show is the file's fault, not a reason to fail.
        if (std::isfinite(width) && width >= 0 && width <= 100) text->SetFontOutlineWidth(float(width));
        // Missing colours read as 0; missing outline settings keep the shape's present values.
        text->SetFontOutlineColor(ReadColor(textEffect, "FontOutlineColor", 0));
        text->SetFontUseOutline(ReadBool(textEffect, "FontUseOutline", text->FontUseOutline()));
        text->SetFontColor(ReadColor(textEffect.child("Font"), "Color", 0));
    }
    for (auto& e : fresh) shape.EffectAdd(std::move(e));
    shape.Regenerate();
}

TdtpShape* InsertObjectsShape(TdtpPage& page, TXmlNode objects, TFloatPoint point) {
    const std::string className = ReadString(objects, "ClassName", "");
    if (className.empty()) RaiseError("The objects file names no shape class");
    // A class of another version falls back to the base the registry has.
    std::unique_ptr<TdtpShape> shape = CreateShapeByClassName(className);
    // A page class is refused, so a page cannot be put inside a page.
    if (dynamic_cast<TdtpPage*>(shape.get())) RaiseError(FormatMsg("Unknown shape class: %s", className));
    shape->LoadFromXml(objects);
    shape->AfterLoad();
    if (std::isfinite(point.X) && std::isfinite(point.Y)) shape->SetDocLeftTop(point.X, point.Y);
    TdtpShape* s = shape.get();
    s->SetTag(kPlacedShapeTag);
    // The group covers only the add; loading and moving the shape happen before it is on the page.
    TOptionalUndoGroup undo(page.Document());
    page.ShapeAdd(std::move(shape));
    s->Regenerate();
    return s;
}

std::string CompanionForKind(TPlaceKind kind, const std::string& fileName) {
    // Style, text effect and objects items have XML companions; other kinds get "". "Gold.QVS" is
    // used as it is for a style, while "Gold.png" becomes its ".qvs" companion.
    const char* ext = kind == pkStyle ? ".qvs" : kind == pkTextEffect ? ".tfx" : kind == pkObject ? ".ols" : nullptr;
    if (!ext) return {};
    return EndsWithCi(fileName, ext) ? fileName : CompanionOf(fileName, ext);
}

// --- drops ----------------------------------------------------------------------

bool OffersReplace(TPlaceKind kind, const TdtpShape* target) {
    // Only a bitmap of the same kind (photo to photo, clipart to clipart) that already shows a
    // picture can be replaced. The const_cast is there only to reach Image().
    if (!target || !IsPhotoShape(target)) return false;
    if (!((kind == pkPhoto && target->Kind() == skPhoto) || (kind == pkClipart && target->Kind() == skClipart)))
        return false;
    auto* b = dynamic_cast<const TdtpBitmapShape*>(target);
    return const_cast<TdtpBitmapShape*>(b)->Image().ImageSize().X > 0;
}

TdtpShape* DropLibraryItem(TdtpDocument& doc, TdtpPage& page, const TLibraryDrop& drop, const TPlaceOptions& options) {
    // Runs before any case, so no kind starts while the document is busy.
    doc.CheckNotWorking();
    const std::string& file = drop.FileName;
    TdtpShape* placed = nullptr;
    switch (drop.Kind) {
    case pkObject: {
        pugi::xml_document x;
        TXmlNode root = LoadCompanionFile(CompanionForKind(pkObject, file), kObjectsRoot, x);
        placed = InsertObjectsShape(page, root, drop.Point);
        break;
    }
    case pkStyle:
    case pkTextEffect: {
        if (!drop.Target) RaiseError("Choose the shape the effect is for");
        const bool style = drop.Kind == pkStyle;
        pugi::xml_document x;
        TXmlNode root = LoadCompanionFile(CompanionForKind(drop.Kind, file), style ? kStyleRoot : kTextEffectRoot, x);
        if (style) ApplyEffectStyle(*drop.Target, root);
        else ApplyTextEffect(*drop.Target, root);
        placed = drop.Target;
        break;
    }
    case pkMask:
        if (!drop.Target) RaiseError("Choose the shape the mask is for");
        ApplyMask(*drop.Target, file, options);
        placed = drop.Target;
        break;
    case pkFrame: {
        TdtpShape* sel = drop.Selected;
        // A frame dropped while a photo or clipart is selected becomes that shape's frame effect;
        // otherwise it becomes a full-page frame shape.
        auto* framed = sel && (sel->Kind() == skPhoto || sel->Kind() == skClipart)
                           ? dynamic_cast<TdtpEffectShape*>(sel) : nullptr;
        if (framed) {
            // A frame with a mask of its own cuts the photo first (an undo
            // step of its own), then frames it.
            if (RegularFileExists(CompanionOf(file, ".msk"))) ApplyMask(*framed, file, options);
            ApplyFrameEffect(*framed, file);
            placed = framed;
            break;
        }
        // Frames and backgrounds must be bitmaps; metafiles are refused.
        if (IsMetafileName(file)) RaiseError(FormatMsg("Not a picture: %s", file));
        placed = AcceptFileDropPF(page, file, drop.Point, drop.Target, skFrame, false, options, drop.Imported);
        break;
    }
    case pkBackground:
        if (IsMetafileName(file)) RaiseError(FormatMsg("Not a picture: %s", file));
        placed = AcceptFileDropPF(page, file, drop.Point, drop.Target, skBackground, false, options, drop.Imported);
        break;
    case pkPhoto:
    case pkClipart: {
        const TShapeKind kind = drop.Kind == pkPhoto ? skPhoto : skClipart;
        if (IsMetafileName(file)) {
            // Without a drop point a metafile goes where a clipart would.
            TFloatPoint at = drop.Point;
            if (!(std::isfinite(at.X) && std::isfinite(at.Y))) at = {page.DocWidth() / 8, page.DocHeight() / 8};
            std::unique_ptr<TdtpShape> m = MakeMetafileShape(file, at);
            // The pointer is taken before the page takes ownership.
            placed = m.get();
            TUndoGroup undo(doc);
            page.ShapeAdd(std::move(m));
            break;
        }
        // Replacing needs both the drop's request and a target that OffersReplace accepts;
        // otherwise a new shape is placed.
        const bool replace = drop.Replace && OffersReplace(drop.Kind, drop.Target);
        placed = AcceptFileDropPF(page, file, drop.Point, replace ? drop.Target : nullptr, kind, replace, options,
                                  drop.Imported);
        break;
    }
    }
    if (placed) {
        // The placement tag is cleared, and the placed or changed shape becomes the only selected
        // one.
        placed->SetTag(0);
        SelectOnly(doc, placed);
    }
    return placed;
}

// --- commands on placed photos -------------------------------------------------

void ReplaceImage(TdtpCropBitmap& shape, const std::string& fileName, const TPlaceOptions& options) {
    TdtpShape* page = shape.Parent();
    while (page && !dynamic_cast<TdtpPage*>(page)) page = page->Parent();
    TdtpDocument* doc = shape.Document();
    const TdtpShape& limits = page ? *page : static_cast<const TdtpShape&>(shape);
    const float loadDpi = LoadDpi(doc, options);
    // Imported before the undo group and the selection change, so a bad file leaves everything as
    // it was.
    TImportedFile picture = ImportPicture(fileName, limits, loadDpi);
    TOptionalUndoGroup undo(doc);
    if (doc) doc->ClearSelection();
    RecordWholeShape(shape);
    TUndoPause pause(doc);
    const float l = shape.DocLeft(), t = shape.DocTop(), w = shape.DocWidth(), h = shape.DocHeight();
    const bool aspect = shape.PreserveAspect();
    const bool old = shape.Kind() == skOldBackground;
    shape.Image().Clear();
    // A new picture starts neither mirrored nor flipped.
    shape.SetMirrored(false);
    shape.SetFlipped(false);
    // The new picture decides the proportions of a shape that kept its
    // picture's; the others keep their size and show the default crop.
    shape.SetAdaptAspectToImage(aspect && !old);
    shape.Image().LoadFromImported(picture, limits.DocWidth(), limits.DocHeight(), loadDpi);
    shape.SetDocLeftTop(l, t);
    // An old background is fitted to the page; a shape keeping its aspect is fitted to the new
    // picture; any other keeps its old size.
    if (old && page) {
        shape.SetDocSize(page->DocWidth(), page->DocHeight());
    } else if (aspect) {
        shape.FixAspectRatio();
    } else {
        shape.SetDocSize(w, h);
    }
    shape.SetCropRect(shape.GetDefaultCropRect());
    shape.Regenerate();
    shape.Changed();
}

bool CanSwapImages(const TdtpShape* a, const TdtpShape* b) {
    auto* pa = dynamic_cast<const TdtpCropBitmap*>(a);
    auto* pb = dynamic_cast<const TdtpCropBitmap*>(b);
    // Both must be distinct crop bitmaps with the same name and with pictures.
    if (!pa || !pb || pa == pb || pa->Name() != pb->Name()) return false;
    return const_cast<TdtpCropBitmap*>(pa)->Image().ImageSize().X > 0 &&
           const_cast<TdtpCropBitmap*>(pb)->Image().ImageSize().X > 0;
}

void SwapImages(TdtpCropBitmap& a, TdtpCropBitmap& b) {
    if (!CanSwapImages(&a, &b)) RaiseError("Only two photos of the same kind can swap their pictures");
    TdtpDocument* doc = a.Document();
    TOptionalUndoGroup undo(doc);
    // Both are recorded before the pause, so one undo puts both back.
    RecordWholeShape(a);
    RecordWholeShape(b);
    TUndoPause pause(doc);
    // Through a free resource, so that neither loses its bytes midway (the
    // copies carry the file names with them).
    TdtpBitmapResource keep;
    keep.SetStorage(rsEmbedded);
    // The spare resource is embedded, so it keeps a's bytes itself while a takes b's picture.
    keep.Assign(a.Image());
    const TFloatRect ra = a.DocRect(), rb = b.DocRect();
    a.Image().Assign(b.Image());
    b.Image().Assign(keep);
    // Each shape keeps its own box and then fits its aspect to the picture it now holds.
    for (auto [s, r] : {std::pair{&a, ra}, std::pair{&b, rb}}) {
        s->SetDocRect(r);
        s->SetCropRect(s->GetDefaultCropRect());
        s->FixAspectRatio();
        s->SetMustCache(true);
        s->Regenerate();
        s->Changed();
    }
}

int ConvertPlainPhotoShapes(TdtpDocument& doc) {
    int converted = 0;
    for (int p = 0; p < doc.PageCount(); ++p) {
        TdtpPage* page = doc.Pages(p);
        // Pages not loaded yet are skipped and keep their shapes.
        if (!page->IsLoaded()) continue;
        for (int i = 0; i < page->ShapeCount(); ++i) {
            TdtpShape* old = page->GetShape(i);
            // Only the exact class matches; subclasses such as crop bitmaps keep their class.
            if (std::strcmp(old->ClassName(), "TdtpBitmapShape") != 0) continue;
            pugi::xml_document x;
            TXmlNode node = x.append_child("Shape");
            // The old shape's saved XML is loaded into the new one, so every saved property
            // carries over.
            old->SaveToXml(node);
            auto crop = std::make_unique<TdtpCropBitmap>();
            TdtpCropBitmap* c = crop.get();
            c->LoadFromXml(node);
            c->SetBHandleEdgeColor(0xFFFFFF);
            // Each conversion is its own undo group. The new shape takes the same index, so the
            // loop goes on from there.
            TUndoGroup undo(doc);
            page->ShapeDelete(i);
            page->ShapeInsert(i, std::move(crop));
            SetCropToWholeImage(*c);
            c->Regenerate();
            ++converted;
        }
    }
    return converted;
}

TdtpShape* PlaceColorBackground(TdtpPage& page, TColor color) {
    // A plain rectangle with opaque fill and no outline covers the page and replaces backgrounds
    // of both kinds at index 0.
    auto owned = std::make_unique<TdtpRectangleShape>();
    TdtpRectangleShape* r = owned.get();
    r->SetName(ShapeKindName(skBackground));
    r->SetDocRect(PageCoverRect(page));
    r->SetUseFill(true);
    r->SetFillColor(color);
    r->SetFillAlpha(255);
    r->SetUseOutline(false);
    LockAsPageCover(*r);
    TOptionalUndoGroup undo(page.Document());
    RemoveShapesOfKind(page, IsBackgroundKind);
    page.ShapeInsert(0, std::move(owned));
    r->Regenerate();
    return r;
}

// --- locks and keys --------------------------------------------------------------

void LockAsPageCover(TdtpShape& s) {
    // The cover stays selectable but cannot be resized, moved or rotated; delete and edit are left
    // unchanged.
    s.SetAllowSelect(true);
    s.SetAllowResize(false);
    s.SetAllowMove(false);
    s.SetAllowRotate(false);
}

// Edit is left unchanged, and UnlockShape also turns it back on.
void LockShape(TdtpShape& s) {
    s.SetAllowSelect(false);
    s.SetAllowResize(false);
    s.SetAllowMove(false);
    s.SetAllowRotate(false);
    s.SetAllowDelete(false);
}

void UnlockShape(TdtpShape& s) {
    s.SetAllowSelect(true);
    s.SetAllowResize(true);
    s.SetAllowMove(true);
    s.SetAllowRotate(true);
    s.SetAllowDelete(true);
    s.SetAllowEdit(true);
}

// Move, resize and rotate are left unchanged. Unlocking gives edit back to every kind except an
// old background.
void SetLayerLocked(TdtpShape& s, bool locked) {
    if (locked) {
        s.SetAllowDelete(false);
        s.SetAllowEdit(false);
        s.SetAllowSelect(false);
    } else {
        s.SetAllowSelect(true);
        s.SetAllowDelete(true);
        s.SetAllowEdit(s.Kind() != skOldBackground);
    }
}

// Unlocking an old background only makes it selectable again; its geometry stays fixed.
void SetLayerOutlined(TdtpShape& s, bool outlined) {
    if (outlined) {
        s.SetAllowResize(false);
        s.SetAllowMove(false);
        s.SetAllowRotate(false);
    } else if (s.Kind() == skOldBackground) {
        s.SetAllowSelect(true);
    } else {
        s.SetAllowResize(true);
        s.SetAllowMove(true);
        s.SetAllowRotate(true);
    }
}

TArrowAction ArrowKeyAction(TArrowKey key, bool shift, bool ctrl, bool snap, float gridSize) {
    TArrowAction a;
    // With Ctrl, Left rotates by +1, Right by -1, Up mirrors and Down flips; nothing moves.
    if (ctrl) {
        switch (key) {
        case akLeft: a.Rotate = 1; break;
        case akRight: a.Rotate = -1; break;
        case akUp: a.ToggleMirror = true; break;
        case akDown: a.ToggleFlip = true; break;
        }
        return a;
    }
    // Snapping with a positive grid uses the grid and ignores Shift: a grid of 2.5 steps 2.5.
    // Without it, Shift steps 5 and a plain key steps 1.
    const float step = snap && gridSize > 0 ? gridSize : (shift ? 5.0f : 1.0f);
    switch (key) {
    case akLeft: a.Dx = -step; break;
    case akRight: a.Dx = step; break;
    case akUp: a.Dy = -step; break;
    case akDown: a.Dy = step; break;
    }
    return a;
}

bool ApplyArrowKey(TdtpDocument& doc, TArrowKey key, bool shift, bool ctrl, bool snap, float gridSize) {
    // A focused background blocks the key for the whole selection.
    if (TdtpShape* f = doc.FocusedShape(); f && f->Kind() == skBackground) return false;
    const TArrowAction a = ArrowKeyAction(key, shift, ctrl, snap, gridSize);
    bool changed = false;
    for (int i = 0; i < doc.SelectionCount(); ++i) {
        TdtpShape* s = doc.Selection(i);
        // Moving and rotating skip locked shapes; mirror and flip apply to every selected shape.
        // The result is true when any shape was handled.
        if (a.Dx != 0 || a.Dy != 0) {
            if (!s->AllowMove()) continue;
            s->SetDocLeftTop(s->DocLeft() + a.Dx, s->DocTop() + a.Dy);
        } else if (a.Rotate != 0) {
            if (!s->AllowRotate()) continue;
            s->DocRotate(a.Rotate);
        } else if (a.ToggleMirror) {
            s->SetMirrored(!s->Mirrored());
        } else if (a.ToggleFlip) {
            s->SetFlipped(!s->Flipped());
        }
        changed = true;
    }
    return changed;
}

// --- photo gestures -----------------------------------------------------------------

TRect PanCropRect(const TRect& start, int dxScreen, int dyScreen) {
    // The crop moves against the drag, 3 crop units per screen pixel: dragging 10 pixels right
    // moves the crop 30 left. The sums are done in 64 bits and clamped to half the int range.
    const int64_t dx = -3 * int64_t(dxScreen), dy = -3 * int64_t(dyScreen);
    auto clampI = [](int64_t v) { return int(std::clamp<int64_t>(v, INT32_MIN / 2, INT32_MAX / 2)); };
    return TRect(clampI(start.Left + dx), clampI(start.Top + dy), clampI(start.Right + dx), clampI(start.Bottom + dy));
}

TRect ZoomCropRect(const TRect& start, int startY, int y, float shapeWidth, float shapeHeight) {
    const int64_t w = int64_t(start.Right) - start.Left, h = int64_t(start.Bottom) - start.Top;
    // A crop of under one unit on a side is returned unchanged.
    if (w < 1 || h < 1) return start;
    // The shape's proportions, or the crop's own for a shape without size.
    double aspect = double(shapeWidth) / double(shapeHeight);
    if (!(shapeWidth > 0) || !(shapeHeight > 0) || !std::isfinite(aspect) || aspect <= 0) aspect = double(w) / double(h);
    // Dragging up zooms in: startY 100 and y 60 give d = (300 - 180) / 2 = 60. Dragging down gives
    // a negative d, which widens the crop with no lower limit but the clamp.
    int64_t d = RoundInt64((double(startY) * 3 - double(y) * 3) / 2);
    // Zooming in stops at one picture pixel (whichever side reaches it first).
    const int64_t maxD = std::min<int64_t>((w - 1) / 2, int64_t(std::floor(double((h - 1) / 2) * aspect)));
    d = std::min(d, std::max<int64_t>(maxD, 0));
    int64_t f = RoundInt64(double(d) / aspect);
    // Rounding can take the height below one unit; f is then held to the most that leaves one.
    if (h - 2 * f < 1) f = (h - 1) / 2;
    auto clampI = [](int64_t v) { return int(std::clamp<int64_t>(v, INT32_MIN / 2, INT32_MAX / 2)); };
    return TRect(clampI(start.Left + d), clampI(start.Top + f), clampI(start.Right - d), clampI(start.Bottom - f));
}

} // namespace orlenza
