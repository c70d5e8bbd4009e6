/*
 * Builds the model behind a layers list: one entry per shape of the document's current page, with
 * a caption, an outline colour and the selected, visible, locked and outlined marks read from the
 * shape. Entries keep the page's and each shape's session reference, so ShapeOf can find a live
 * shape again, and InStep and Resync rebuild the list once the page's shapes stop matching.
 * Selection flows both ways: panel clicks reach the document through SelectionChangedByPanel, and
 * FollowDocumentSelection copies the document's selection back but returns at once while FApplying
 * is set. Icons are rendered per shape and kept by session reference, marked stale by the
 * document's change events and erased on destroy.
 */
#include "core/layer_model.h"

#include "base/numbers.h"
#include "core/action_rules.h"
#include "core/device.h"
#include "core/document.h"
#include "core/page.h"
#include "core/place_items.h"
#include "core/shape.h"
#include "text/text_base_shape.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace orlenza {

namespace {

// The outline colours handed to new entries in turn (kept, not drawn).
constexpr TColor kOutlineColors[8] = {0x0000FF, 0x00C000, 0xFF0000, 0x00C0C0,
                                      0xC000C0, 0xC0C000, 0x0080FF, 0x808080};

// Exact class -> the language constant of the command that adds it.
struct TClassCaption {
    const char* ClassName;
    const char* Constant;
};
// Matched exactly against ClassName(), so a subclass not listed here gets the generic
// strLayerShapes caption.
constexpr TClassCaption kClassCaptions[] = {
    {"TdtpEllipseShape", "strInsertEllipse"},     {"TdtpRectangleShape", "strInsertRectangle"},
    {"TdtpRoundRectShape", "strInsertRoundRect"}, {"TdtpTriangleShape", "strInsertTriangle"},
    {"TdtpLineShape", "strInsertLine"},           {"TdtpStarShape", "strInsertStar"},
    {"TdtpBitmapShape", "strAddImage"},           {"TdtpExposedMetafile", "strAddMetafile"},
};

// A high surrogate (D800–DBFF) followed by a low one (DC00–DFFF) becomes one code point, for
// example D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written as four bytes; an
// unpaired surrogate becomes U+FFFD.
std::string Utf8Of(const std::u16string& s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        uint32_t c = s[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
        else if (c >= 0xD800 && c < 0xE000)
            c = 0xFFFD;
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Byte offsets where the characters of a UTF-8 text begin.
std::vector<size_t> CharStarts(const std::string& s) {
    std::vector<size_t> starts;
    for (size_t i = 0; i < s.size(); ++i)
        if ((uint8_t(s[i]) & 0xC0) != 0x80) starts.push_back(i);
    return starts;
}

// Gathers the shape and every descendant whose cache is off or has no positive resolution (a NaN
// resolution counts too); these are the caches RenderLayerIcon drops after rendering.
void CollectUncached(TdtpShape& s, std::vector<TdtpShape*>& out) {
    if (!s.CacheDIB() || !(s.CacheDpm() > 0)) out.push_back(&s);
    for (auto& c : s.ShapeList()) CollectUncached(*c, out);
}

} // namespace

bool IsLayerTextShape(const TdtpShape& shape) { return dynamic_cast<const TdtpTextBaseShape*>(&shape) != nullptr; }

// Text shapes show their own text on one line; every other shape shows a localised caption plus
// its index, so an ellipse at index 2 reads as the strInsertEllipse text followed by " 2".
std::string LayerCaption(const TdtpShape& shape, int index, const TLayerTexts& texts) {
    if (auto* text = dynamic_cast<const TdtpTextBaseShape*>(&shape)) {
        std::string t = Utf8Of(text->Text());
        // One line in the list: a memo's line breaks become blanks.
        std::string out;
        out.reserve(t.size());
        for (char c : t) {
            if (c == '\r') continue;
            out += (c == '\n' || c == '\t') ? ' ' : c;
        }
        return out;
    }
    if (IsBackgroundShape(shape)) return texts("strAddBackground");
    const std::string number = " " + std::to_string(index);
    const char* cls = shape.ClassName();
    // A cropped image shows its name when it has one, else the add-image caption, with the index
    // appended in both cases.
    if (std::strcmp(cls, "TdtpCropBitmap") == 0) {
        const std::string name = shape.Name();
        return (name.empty() ? texts("strAddImage") : name) + number;
    }
    for (const TClassCaption& c : kClassCaptions)
        if (std::strcmp(cls, c.ClassName) == 0) return texts(c.Constant) + number;
    return texts("strLayerShapes") + number;
}

std::string FitLayerCaption(const std::string& caption, int labelWidth, int entryWidth,
                            const std::function<int(std::string_view)>& textWidth) {
    // A label wider than the entry leaves no room (w = 0), so no prefix fits and the result falls
    // through to a single character plus "...".
    const int w = labelWidth > entryWidth ? 0 : labelWidth;
    // A caption exactly as wide as w is kept whole, while the shortened candidates below must be
    // strictly narrower than w.
    if (!(w < textWidth(caption))) return caption;
    const std::vector<size_t> starts = CharStarts(caption);
    // Only an empty caption has no character starts.
    if (starts.empty()) return caption;
    auto candidate = [&](size_t n) {
        const size_t end = n < starts.size() ? starts[n] : caption.size();
        return caption.substr(0, end) + "...";
    };
    // The longest prefix that fits; widths grow with the prefix, so the
    // first fitting one counting down from the whole caption is found by
    // halving (a long memo's text would otherwise cost a measure per letter).
    size_t lo = 1, hi = starts.size(), best = 0;
    // candidate(n) keeps the first n characters; for 10 characters the search tests 5, then 8 or
    // 2, and so on, keeping in best the largest n whose shortened text was narrower than w.
    while (lo <= hi) {
        const size_t mid = lo + (hi - lo) / 2;
        if (textWidth(candidate(mid)) < w) {
            best = mid;
            lo = mid + 1;
        } else {
            hi = mid - 1;
        }
    }
    // When not even one character plus "..." fits, that shortest form is returned anyway.
    return candidate(best ? best : 1);
}

// --- icons ---------------------------------------------------------------------

TBitmap32 RenderLayerIcon(TdtpShape& shape) {
    // Zero, negative, NaN or infinite sizes give the cleared, empty icon.
    TBitmap32 icon(kLayerIconSize, kLayerIconSize);
    icon.Clear(0);
    const double W = shape.DocWidth(), H = shape.DocHeight();
    if (!(W > 0) || !(H > 0) || !std::isfinite(W) || !std::isfinite(H)) return icon;
    // The larger side fills the icon. For W = 200 and H = 100, s = kLayerIconSize / 200, both
    // spans are 200, left = 0 and top = -50, so the shape fills the width and is centred with 50
    // units above and below.
    const double s = std::min(kLayerIconSize / W, kLayerIconSize / H);
    if (!(s > 0) || !std::isfinite(s)) return icon;
    // The whole icon shows a local rectangle of the shape's proportions
    // around the shape, centred.
    const double spanX = kLayerIconSize / s, spanY = kLayerIconSize / s;
    const double left = (W - spanX) / 2, top = (H - spanY) / 2;
    TDeviceContext dc;
    dc.DeviceType = dtScreen;
    dc.Background = 0x00FFFFFF;
    dc.ActualDpm = dc.CacheDpm = float(s);
    dc.Quality = dtpsfLinear;
    // A cache the view already built is resampled, not rebuilt at the icon's
    // size (that would cost the view a full rebuild on its next paint).
    dc.ForceResolution = false;
    // Caches made only for the icon are dropped afterwards: a page image
    // that takes any cache it finds (thumbnails) would show them.
    std::vector<TdtpShape*> uncached;
    // This must run before Render, which may build caches; only shapes that had none before are
    // dropped afterwards.
    CollectUncached(shape, uncached);
    shape.Render(icon, TFloatRect(float(left), float(top), float(left + spanX), float(top + spanY)), true, dc);
    for (TdtpShape* s : uncached) s->CacheDropSelf();
    return icon;
}

TLayerIconCache::TLayerIconCache(TdtpDocument& doc) {
    // The handlers capture this, so they call into this object for as long as the subscriptions
    // stay registered.
    FChanged = doc.OnShapeChanged.Subscribe([this](TdtpShape* s) { MarkStale(s); });
    FDestroyed = doc.OnShapeDestroy.Subscribe([this](TdtpShape* s) {
        // Erasing the entry means a shape later found under the same reference gets a freshly
        // rendered icon.
        if (s) FIcons.erase(s->SessionRef());
    });
}

void TLayerIconCache::MarkStale(TdtpShape* shape) {
    if (!shape) {
        // A change announced after an update: any shape may have changed.
        for (auto& [ref, item] : FIcons) item.Stale = true;
        return;
    }
    // A child's change shows in its parents' icons.
    for (TdtpShape* s = shape; s; s = s->Parent()) {
        auto it = FIcons.find(s->SessionRef());
        if (it != FIcons.end()) it->second.Stale = true;
    }
}

// A missing icon and a stale one both count as absent.
bool TLayerIconCache::Has(int ref) const {
    auto it = FIcons.find(ref);
    return it != FIcons.end() && !it->second.Stale;
}

const TBitmap32& TLayerIconCache::Icon(TdtpShape& shape) {
    // The first request inserts an empty item, so the icon is rendered then; later requests render
    // again only after MarkStale.
    TItem& item = FIcons[shape.SessionRef()];
    if (item.Icon.Empty() || item.Stale) {
        item.Icon = RenderLayerIcon(shape);
        item.Stale = false;
    }
    return item.Icon;
}

// --- the model -----------------------------------------------------------------

TLayerModel::TLayerModel(TdtpDocument& doc, TLayerTexts texts) : FDoc(&doc), FTexts(std::move(texts)) {}

// Locked means the shape cannot be selected and Outlined means it cannot be moved; both are read
// from those two permissions.
void TLayerModel::ReadMarks(TLayerEntry& e, const TdtpShape& s) const {
    e.Selected = s.Selected();
    e.Visibility = s.Visible();
    e.Locked = !s.AllowSelect();
    e.Outlined = !s.AllowMove();
}

// Both the entries and the selection order are rebuilt from scratch; Rebuild fires OnListChanged
// but not OnSelectionChanged.
void TLayerModel::Rebuild() {
    FEntries.clear();
    FSelection.clear();
    TdtpPage* page = FDoc->CurrentPage();
    FPageRef = page ? page->SessionRef() : 0;
    if (page) {
        // The page is loaded before its shapes are counted and read.
        page->LoadPageAsNeeded();
        FEntries.reserve(size_t(page->ShapeCount()));
        for (int i = 0; i < page->ShapeCount(); ++i) {
            TdtpShape* s = page->GetShape(i);
            TLayerEntry e;
            e.Ref = s->SessionRef();
            e.ClassName = s->ClassName();
            e.Name = s->Name();
            e.IsText = IsLayerTextShape(*s);
            e.Caption = LayerCaption(*s, i, FTexts);
            // The index advances before it is used and is not reset between rebuilds, so a shape
            // may get a different colour after each rebuild.
            FOutlineIndex = (FOutlineIndex + 1) % 8;
            e.OutlineColor = kOutlineColors[FOutlineIndex];
            ReadMarks(e, *s);
            FEntries.push_back(std::move(e));
        }
    }
    // Without keepOrder, the selection order is simply page order.
    ReadSelectionFrom(false);
    if (OnListChanged) OnListChanged();
}

// In step means the same page and the same session references in the same order; without a page,
// only an empty list that was built without one counts.
bool TLayerModel::InStep() const {
    TdtpPage* page = FDoc->CurrentPage();
    if (!page) return FEntries.empty() && FPageRef == 0;
    if (page->SessionRef() != FPageRef || page->ShapeCount() != Count()) return false;
    for (int i = 0; i < Count(); ++i)
        if (page->GetShape(i)->SessionRef() != FEntries[size_t(i)].Ref) return false;
    return true;
}

// True means the list was rebuilt, and callers then return, because Rebuild has already re-read
// every mark.
bool TLayerModel::Resync() {
    if (InStep()) return false;
    Rebuild();
    return true;
}

int TLayerModel::IndexOfRef(int ref) const {
    for (int i = 0; i < Count(); ++i)
        if (FEntries[size_t(i)].Ref == ref) return i;
    return -1;
}

TdtpShape* TLayerModel::ShapeOf(int i) const {
    if (i < 0 || i >= Count()) return nullptr;
    TdtpPage* page = FDoc->CurrentPage();
    // After a page switch no entry maps to a shape until the list is rebuilt.
    if (!page || page->SessionRef() != FPageRef) return nullptr;
    const int ref = FEntries[size_t(i)].Ref;
    // Where it should be, else wherever it went on the page.
    if (i < page->ShapeCount() && page->GetShape(i)->SessionRef() == ref) return page->GetShape(i);
    for (int k = 0; k < page->ShapeCount(); ++k)
        if (page->GetShape(k)->SessionRef() == ref) return page->GetShape(k);
    return nullptr;
}

// --- selection -------------------------------------------------------------------

void TLayerModel::Select(int i, bool add) {
    if (i < 0 || i >= Count()) return;
    if (!add)
        for (TLayerEntry& e : FEntries) e.Selected = false;
    if (!add) FSelection.clear();
    // The duplicate check keeps each index at most once in FSelection.
    if (std::find(FSelection.begin(), FSelection.end(), i) == FSelection.end()) FSelection.push_back(i);
    FEntries[size_t(i)].Selected = true;
    // The entry clicked last is the one ApplySelectionToDocument prefers as the focused shape.
    FLastSelected = i;
    SelectionChangedByPanel();
}

void TLayerModel::Unselect(int i) {
    if (i < 0 || i >= Count()) return;
    FLastSelected = i;
    FEntries[size_t(i)].Selected = false;
    FSelection.erase(std::remove(FSelection.begin(), FSelection.end(), i), FSelection.end());
    SelectionChangedByPanel();
}

void TLayerModel::UnselectAll() {
    for (TLayerEntry& e : FEntries) e.Selected = false;
    FSelection.clear();
    SelectionChangedByPanel();
}

void TLayerModel::Click(int i, bool toggle) {
    if (i < 0 || i >= Count()) return;
    // A toggle click on a selected entry removes it; any other click selects it, adding to the
    // selection only when toggling.
    if (toggle && FEntries[size_t(i)].Selected) Unselect(i);
    else Select(i, toggle);
}

void TLayerModel::SelectionChangedByPanel() {
    // The document is updated before the panel's listeners run, so they see the new document
    // selection.
    ApplySelectionToDocument();
    if (OnSelectionChanged) OnSelectionChanged();
    if (OnCommandsChanged) OnCommandsChanged();
}

void TLayerModel::ApplySelectionToDocument() {
    TdtpPage* page = FDoc->CurrentPage();
    if (!page || page->SessionRef() != FPageRef) return;
    // A text typed into keeps what was typed, as a click elsewhere on the
    // page does.
    if (FDoc->EditedShape()) FDoc->CloseEditing(true);
    // FApplying stays set for the whole update and is cleared on both the normal and the exception
    // path, so the document's echo of this change is not read back.
    FApplying = true;
    try {
        TdtpShape* focus = nullptr;
        {
            TUpdateGuard update(*FDoc);
            // Indexed by page position, not entry index, because an entry's shape may have moved;
            // entries of locked or hidden shapes stay marked in the panel but are not selected in
            // the document.
            std::vector<bool> wanted(size_t(page->ShapeCount()), false);
            for (int i = 0; i < Count(); ++i) {
                TdtpShape* s = ShapeOf(i);
                if (!s || !FEntries[size_t(i)].Selected || !s->AllowSelect() || !s->Visible()) continue;
                wanted[size_t(page->ShapeIndexOf(s))] = true;
                // Focus goes to the clicked-last entry if it qualifies, otherwise to the first
                // qualifying entry.
                if (i == FLastSelected || !focus) focus = s;
            }
            // Every shape on the page is set, so shapes not wanted are deselected.
            for (int k = 0; k < page->ShapeCount(); ++k) page->GetShape(k)->SetSelected(wanted[size_t(k)]);
            if (focus) FDoc->SetFocusedShape(focus);
            update.End();
        }
    } catch (...) {
        FApplying = false;
        throw;
    }
    FApplying = false;
}

void TLayerModel::ReadSelectionFrom(bool keepOrder) {
    std::vector<int> order;
    // With keepOrder, still-selected indexes keep their earlier order and newly selected ones
    // follow in page order: FSelection {4, 1} with entries 1, 2 and 4 selected gives {4, 1, 2}.
    if (keepOrder)
        for (int i : FSelection)
            if (i < Count() && FEntries[size_t(i)].Selected) order.push_back(i);
    for (int i = 0; i < Count(); ++i)
        if (FEntries[size_t(i)].Selected && std::find(order.begin(), order.end(), i) == order.end())
            order.push_back(i);
    FSelection = std::move(order);
    // The focused shape is the one the user worked with last.
    if (TdtpShape* f = FDoc->FocusedShape(); f && f->Selected()) {
        // A focused shape that has no entry leaves FLastSelected as it was.
        const int k = IndexOfRef(f->SessionRef());
        if (k >= 0) FLastSelected = k;
    } else if (!FSelection.empty()) {
        FLastSelected = FSelection.back();
    }
}

void TLayerModel::FollowDocumentSelection() {
    if (FApplying) return;
    if (Resync()) return;
    bool changed = false;
    for (int i = 0; i < Count(); ++i) {
        TdtpShape* s = ShapeOf(i);
        const bool sel = s && s->Selected();
        // An entry of a shape that cannot be selected keeps the panel's own
        // choice: the document never selects it, so it never says otherwise.
        if (s && !s->AllowSelect()) continue;
        // Only a real difference counts, so OnSelectionChanged fires only when some entry's mark
        // changed.
        changed = changed || FEntries[size_t(i)].Selected != sel;
        FEntries[size_t(i)].Selected = sel;
    }
    ReadSelectionFrom(true);
    if (changed && OnSelectionChanged) OnSelectionChanged();
}

void TLayerModel::RefreshMarks(bool selection) {
    if (Resync()) return;
    for (int i = 0; i < Count(); ++i)
        if (TdtpShape* s = ShapeOf(i)) {
            TLayerEntry& e = FEntries[size_t(i)];
            const bool selected = e.Selected;
            ReadMarks(e, *s);
            // With selection false, visibility and permissions are refreshed but the panel's own
            // selection marks stay.
            if (!selection) e.Selected = selected;
        }
    ReadSelectionFrom(true);
    if (OnMarksChanged) OnMarksChanged();
}

// --- marks -----------------------------------------------------------------------

void TLayerModel::AfterPermissionChange(const std::vector<TdtpShape*>& shapes) {
    // Permissions are saved with the shapes: the page must be written again.
    for (TdtpShape* s : shapes) s->SetModified(true);
    // The document is marked modified even when the list is empty.
    FDoc->SetModified(true);
    for (int i = 0; i < Count(); ++i)
        if (TdtpShape* s = ShapeOf(i)) {
            TLayerEntry& e = FEntries[size_t(i)];
            const bool selected = e.Selected;
            ReadMarks(e, *s);
            // The panel's selection is its own (a locked entry stays selected).
            e.Selected = selected;
        }
    // Both listeners run, because lock and visibility changes can change which commands apply.
    if (OnMarksChanged) OnMarksChanged();
    if (OnCommandsChanged) OnCommandsChanged();
}

void TLayerModel::SetVisibility(int i, bool visible) {
    TdtpShape* s = ShapeOf(i);
    if (!s) return;
    s->SetVisible(visible);
    AfterPermissionChange({s});
}

void TLayerModel::SetLocked(int i, bool locked) {
    TdtpShape* s = ShapeOf(i);
    if (!s) return;
    SetLayerLocked(*s, locked);
    // A shape that can no longer be selected leaves the document's selection.
    if (locked && s->Selected()) s->SetSelected(false);
    // The shape's Selected flag is cleared before the marks are re-read, but the entry keeps the
    // panel's selection.
    AfterPermissionChange({s});
}

void TLayerModel::SetOutlined(int i, bool outlined) {
    TdtpShape* s = ShapeOf(i);
    if (!s) return;
    SetLayerOutlined(*s, outlined);
    AfterPermissionChange({s});
}

void TLayerModel::CheckAllOutlined(bool outlined) {
    // The resync makes the loop cover the current page; with no shapes, AfterPermissionChange
    // still marks the document modified and notifies.
    Resync();
    std::vector<TdtpShape*> shapes;
    for (int i = 0; i < Count(); ++i)
        if (TdtpShape* s = ShapeOf(i)) {
            SetLayerOutlined(*s, outlined);
            shapes.push_back(s);
        }
    AfterPermissionChange(shapes);
}

void TLayerModel::CheckAllLocked(bool locked) {
    Resync();
    std::vector<TdtpShape*> shapes;
    for (int i = 0; i < Count(); ++i)
        if (TdtpShape* s = ShapeOf(i)) {
            SetLayerLocked(*s, locked);
            // Locking every shape also removes each one from the document's selection, as
            // SetLocked does for one.
            if (locked && s->Selected()) s->SetSelected(false);
            shapes.push_back(s);
        }
    AfterPermissionChange(shapes);
}

} // namespace orlenza
