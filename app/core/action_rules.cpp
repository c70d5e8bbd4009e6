/*
 * Turns facts about the document and the window into the enabled, visible and checked state of
 * each named command, and carries out a few commands that edit the page. FactsFromDocument fills
 * only the document's fields of TActionFacts; the window sets the rest. ComputeActionStates then
 * builds the whole list in a fixed order, and FindAction looks an entry up by name. The other
 * functions each answer one question: which frame edits a shape, what to ask before pages are
 * deleted, which pages may go, which locked shape lies under a point. MoveSelectionToBackground
 * and FitShapeToPage each change the document inside one undo group.
 */
#include "core/action_rules.h"

#include "core/document.h"
#include "core/language.h"
#include "core/shape.h"
#include "effects/effect_shape.h"
#include "shapes/bitmap_shape.h"
#include "shapes/group_shape.h"
#include "shapes/line_shape.h"
#include "shapes/polygon_shape.h"
#include "text/polygon_text.h"
#include "text/text_base_shape.h"
#include "text/text_shape.h"
#include "text/trans_form_text.h"

#include <algorithm>
#include <cstring>

namespace orlenza {

namespace {

// The test goes through dynamic_cast, so classes derived from T also match. A null pointer gives
// false.
template <class T>
bool Is(const TdtpShape* s) {
    return dynamic_cast<const T*>(s) != nullptr;
}

// Any shape whose dynamic type is TdtpBitmapShape or derives from it counts as a photo; null gives
// false.
bool IsPhoto(const TdtpShape* s) { return Is<TdtpBitmapShape>(s); }

} // namespace

// A background is recognised only by an exact, case-sensitive name and never by its class, so a
// shape of any kind with one of these names is treated as the background everywhere below.
bool IsBackgroundShape(const TdtpShape& shape) {
    const std::string n = shape.Name();
    return n == "BackGr" || n == "tlo";
}

// Writes only the document's fields of f; Busy, Browsing, PasteAvailable, zoom and the panel flags
// are left as they were.
void FactsFromDocument(const TdtpDocument& doc, TActionFacts& f) {
    f.PageCount = doc.PageCount();
    f.CurrentPage = doc.CurrentPageIndex();
    f.UndoCount = doc.UndoCount();
    f.RedoCount = doc.RedoCount();
    f.Modified = doc.Modified();
    f.HelperMethod = doc.HelperMethod();
    f.SnapToGrid = doc.SnapToGrid();
    // Any positive step angle turns step rotation on; zero or a negative angle turns it off.
    f.StepRotation = doc.StepAngle() > 0;
    f.ShowMargins = doc.ShowMargins();
    f.RenderAtScreenRes = doc.RenderAtScreenRes();
    f.Hotzone = doc.HotzoneScrolling();
    f.ViewStyle = doc.ViewStyle();

    f.ShapeCount = doc.ShapeCount();
    f.PageHasBackground = false;
    // PageHasBackground becomes true when any top-level shape is a background, wherever it sits in
    // the stacking order.
    for (int i = 0; i < f.ShapeCount; ++i)
        if (const TdtpShape* s = doc.Shapes(i); s && IsBackgroundShape(*s)) {
            f.PageHasBackground = true;
            break;
        }
    const int n = doc.SelectionCount();
    f.SelectionCount = n;
    // These are reset first so that flags from an earlier call on the same f never survive a
    // selection that no longer qualifies.
    f.LastSelectedIndex = -1;
    f.LastSelectedIsBackground = false;
    f.SingleIsPhoto = f.SingleIsGroup = f.PairSameName = false;
    if (n > 0) {
        // Takes the last shape in selection order, which need not be the topmost one. If Selection
        // returns null, the index stays -1, and that disables every stacking command.
        if (const TdtpShape* last = doc.Selection(n - 1)) {
            f.LastSelectedIndex = last->Index();
            f.LastSelectedIsBackground = IsBackgroundShape(*last);
        }
    }
    if (n == 1) {
        const TdtpShape* s = doc.Selection(0);
        f.SingleIsPhoto = IsPhoto(s);
        f.SingleIsGroup = s && s->IsGroup();
    }
    if (n == 2) {
        const TdtpShape *a = doc.Selection(0), *b = doc.Selection(1);
        // Only the names are compared, so two shapes of different kinds with equal names still
        // form a pair.
        f.PairSameName = a && b && a->Name() == b->Name();
    }
    // The focused shape may be null: IsPhoto and Is return false for it, and the background test
    // checks for null itself.
    const TdtpShape* focused = doc.FocusedShape();
    f.FocusedIsPhoto = IsPhoto(focused);
    f.FocusedIsEffectShape = Is<TdtpEffectShape>(focused);
    f.FocusedIsBackground = focused && IsBackgroundShape(*focused);
}

// The helper add appends a plain state and returns a reference to it, and check uses that
// reference at once to make the state checkable. The reference is used before the next push_back,
// which may reallocate the vector.
std::vector<TActionState> ComputeActionStates(const TActionFacts& f) {
    std::vector<TActionState> out;
    // 96 only reserves capacity; the number of states does not depend on it.
    out.reserve(96);
    auto add = [&out](const char* name, bool enabled, bool visible = true) -> TActionState& {
        TActionState s;
        s.Name = name;
        s.Enabled = enabled;
        s.Visible = visible;
        out.push_back(std::move(s));
        return out.back();
    };
    auto check = [&add](const char* name, bool enabled, bool checked) {
        TActionState& s = add(name, enabled);
        s.Checkable = true;
        s.Checked = checked;
    };

    const int n = f.SelectionCount;
    // Busy or Browsing disables the file and editing commands. The view commands test Browsing
    // alone, so they stay usable while a project loads or saves.
    const bool idle = !f.Busy;
    const bool files = idle && !f.Browsing;
    const bool editing = idle && !f.Browsing;
    // some: editing is allowed and at least one shape is selected.
    const bool some = editing && n > 0;

    // Project files.
    add("acFileNew", files);
    add("acfilenew2", files);
    add("acFileOpen", files);
    // Save needs unsaved changes; Save As does not.
    add("acFileSave", files && f.Modified);
    add("acFileSaveAs", files);
    add("acFileClose", files);
    // Exit, like the help commands at the end, is always enabled, even while busy or browsing.
    add("acExit", true);

    // Undo and the clipboard.
    add("acUndo", editing && f.UndoCount > 0);
    add("acRedo", editing && f.RedoCount > 0);
    add("acCut", some);
    add("acCopy", some);
    add("acPaste", editing && f.PasteAvailable);
    const bool pagesChosen = f.PageListFocused && f.PagesSelected > 0;
    // With the page list focused and pages chosen, Delete acts on pages; otherwise it needs a
    // selected shape.
    add("acDelete", editing && (pagesChosen || n > 0));
    add("acShapeDelete", some);

    // Stacking order. The background stays at the bottom: nothing goes
    // below it and it is never moved itself.
    const int k = f.LastSelectedIndex;
    // A background occupies index 0, so the lowest place another shape can reach is 1.
    const int b = f.PageHasBackground ? 1 : 0;
    // At least one shape of the page must stay unselected, and the last selected shape needs a
    // known index and must not be the background.
    const bool orderable = editing && n > 0 && n < f.ShapeCount && f.ShapeCount > 0 && k >= 0 &&
                           !f.LastSelectedIsBackground;
    // Example: 5 shapes over a background, last selected shape at index 1. back is false, because
    // 1 is not above b = 1; front is true, because 1 < 4. The same shape at index 4 gives back
    // true and front false.
    const bool back = orderable && b < k;
    const bool front = orderable && k < f.ShapeCount - 1;
    add("acMoveBack", back);
    add("acMoveToBg", back);
    add("acMoveFwd", front);
    add("acMoveToFg", front);

    add("acGroup", editing && n > 1);
    // Ungroup needs exactly one selected shape, and that shape must be a group.
    add("acUngroup", editing && n == 1 && f.SingleIsGroup);

    // Edge alignment needs at least two shapes to align against each other; centring works on a
    // single shape.
    for (const char* a : {"acAlignLft", "acAlignRgt", "acAlignTop", "acAlignBtm"}) add(a, editing && n > 1);
    for (const char* a : {"acAlignCtr", "acAlignMid", "acAlign"}) add(a, some);

    // Inserting shapes needs the document free to edit.
    for (const char* a : {"acShapeAddText", "acShapeAddPolygonText", "acShapeAddCurvedText", "acShapeAddWavyText",
                          "acShapeAddProjectiveText", "acShapeAddMemo", "acShapeAddEllipse",
                          "acShapeAddRectangle", "acShapeAddRoundRect", "acShapeAddTriangle", "acShapeAddStar",
                          "acShapeAddLine", "acShapeAddPolyline", "acShapeAddFreehand", "acShapeAddCropBitmap",
                          "acShapeAddBitmap", "acShapeAddMeta", "acshapeaddbackground", "addcolorbackground",
                          "acShapeAdd", "moreobjects1"})
        add(a, editing);

    // Photo commands.
    add("loadfromfile1", editing && n == 1 && f.SingleIsPhoto, n == 1 && f.SingleIsPhoto);
    // The third argument sets visibility. Swap appears only for two selected shapes with the same
    // name while the focused shape is a photo; busy or browsing then only disables it.
    const bool swap = n == 2 && f.PairSameName && f.FocusedIsPhoto;
    add("acSwapImage1", editing && swap, swap);
    const bool fit = n == 1 && f.SingleIsPhoto;
    // Fit to page is hidden unless exactly one photo is selected, and merely disabled while
    // editing is off.
    add("acFittopage", editing && fit, fit);
    add("acSaveShapeToFile1", editing && n == 1);
    add("acLockShape1", editing && n == 1);
    // Unlock follows the window's hit test rather than the selection, because a locked shape is
    // one that cannot be selected.
    add("acUnlockShape1", editing && f.LockedShapeUnderMouse);

    // The effect frame with its saving commands (the frame shows the one
    // that fits the shape), the layers panel, the histogram window; the
    // retouch window is not in the program yet.
    add("acAdvanced", some, n > 0);
    add("acSaveStyle", some);
    add("acSaveTextFx", some);
    // The layers panel ignores Busy; only browsing disables it.
    add("acLayers", !f.Browsing);
    add("acToolHistogram", some);
    // The retouch workshop works on one photo's picture.
    add("acRetouch", editing && fit, fit);
    // Auto levels needs a selection and a focused effect shape.
    add("acToolAutoLevels", some && f.FocusedIsEffectShape);

    // Pages.
    add("acPageAdd", editing);
    add("acPageInsert", editing);
    // Deleting a page needs at least two pages and the page list focused, so the last page can
    // never be deleted this way.
    add("acPageDelete", editing && f.PageCount >= 2 && f.PageListFocused);
    // Example: CurrentPage 2 of PageCount 3 disables Next (3 < 3 is false) and enables Previous.
    add("acPageNext", editing && f.CurrentPage + 1 < f.PageCount);
    add("acPagePrev", editing && f.CurrentPage > 0);

    // View.
    add("acZoomPlus", !f.Browsing && f.ZoomPercent < 400);
    add("acZoomMinus", !f.Browsing && f.ZoomPercent > 25);
    add("acZoomPage", !f.Browsing);
    add("acZoomWidth", !f.Browsing);
    check("acRulers", !f.Browsing, f.RulersVisible);
    check("acHandlesW2K3", !f.Browsing, f.HandlesAlternative);
    // Each helper entry tests equality with one HelperMethod value, so at most one of them is
    // checked; the hotzone and view-style groups work the same way.
    check("acHelpersNone", !f.Browsing, f.HelperMethod == hmNone);
    check("acHelpersDots", !f.Browsing, f.HelperMethod == hmDots);
    check("acHelpersGrid", !f.Browsing, f.HelperMethod == hmGrid);
    check("acHelpersPattern", !f.Browsing, f.HelperMethod == hmPattern);
    check("acSnapToGrid", !f.Browsing, f.SnapToGrid);
    check("acMargin", !f.Browsing, f.ShowMargins);
    check("acStepRotation", !f.Browsing, f.StepRotation);
    check("acRenderAtScreenRes", !f.Browsing, f.RenderAtScreenRes);
    check("acHotzoneAlways", !f.Browsing, f.Hotzone == hzsAlways);
    check("acHotzoneMouseDown", !f.Browsing, f.Hotzone == hzsWhenMouseDown);
    check("acHotzoneNever", !f.Browsing, f.Hotzone == hzsNoScroll);
    check("acStyleLayout", !f.Browsing, f.ViewStyle == vsPrintLayout);
    check("acStyleNormal", !f.Browsing, f.ViewStyle == vsNormal);
    check("acViewEditpane", !f.Browsing, f.SidePanelVisible);
    check("acViewThumbs", !f.Browsing, f.PageListVisible);
    check("acViewToolbar", !f.Browsing, f.ToolbarVisible);
    check("acAutoThumbUpdate", !f.Browsing, f.AutoThumbUpdate);

    // Help.
    add("acHelpContents", true);
    add("acAbout", true);
    add("acTemplatesSite", true);
    add("acCheckUpdates", true);
    return out;
}

// A linear search for an exact name; when names repeat, the first one wins. The pointer refers
// into states and stays valid only while that vector is unchanged.
const TActionState* FindAction(const std::vector<TActionState>& states, std::string_view name) {
    for (const TActionState& s : states)
        if (s.Name == name) return &s;
    return nullptr;
}

// Only the focused shape decides, not the selection.
bool SwallowClipboardKey(const TActionFacts& facts) { return facts.FocusedIsBackground; }

// Because Is also matches derived classes, the first test that matches decides, so the order of
// these lines chooses the frame. Projective text goes to the polygon-text frame, polygon text and
// curved text to the curved-text frame, and triangles to the polygon frame. Metafile shapes are
// recognised by a substring of their class name. Null gives an empty name.
std::string PropertyFrameFor(const TdtpShape* s) {
    if (!s) return {};
    if (Is<TdtpProjectiveText>(s)) return "TfrPolygonText";
    if (Is<TdtpCurvedText>(s)) return "TfrCurvedText";
    if (Is<TdtpWavyText>(s)) return "TfrWavyText";
    if (Is<TdtpPolygonMemo>(s) || Is<TdtpMemoShape>(s)) return "TfrMemoShape";
    if (Is<TdtpPolygonText>(s)) return "TfrCurvedText";
    if (Is<TdtpTriangleShape>(s)) return "TfrPolygonShape";
    if (Is<TdtpStarShape>(s)) return "TfrStarShape";
    if (Is<TdtpLineShape>(s)) return "TfrLineShape";
    if (Is<TdtpRoundRectShape>(s)) return "TfrRoundRectShape";
    if (Is<TdtpPolygonShape>(s)) return "TfrPolygonShape";
    if (IsPhoto(s)) return "TfrBitmapShape";
    if (std::strstr(s->ClassName(), "Metafile")) return "TfrExposedMetafile";
    if (Is<TdtpTextShape>(s)) return "TfrTextShape";
    return "TfrShape";
}

std::string EffectFrameFor(const TdtpShape* s) {
    if (!s) return {};
    // Effect shapes get TfrEffect, every other shape TfrEffectBase.
    return Is<TdtpEffectShape>(s) ? "TfrEffect" : "TfrEffectBase";
}

std::string PageDeletePrompt(std::string_view pattern, const std::vector<int>& rows,
                             const std::vector<std::string>& names) {
    std::string what;
    // Example: rows {2} with five names uses names[2]; rows {2,3} gives "2". A single row outside
    // names falls back to its count, "1".
    if (rows.size() == 1 && rows[0] >= 0 && size_t(rows[0]) < names.size()) what = names[size_t(rows[0])];
    else what = std::to_string(rows.size());
    return FormatLng(pattern, {what});
}

// Example: rows {3,1,3,-1,7} with pageCount 4 become {1,3} once sorted, stripped of the duplicate
// and stripped of -1 and 7. Empty input gives an empty result.
std::vector<int> PagesToDelete(std::vector<int> rows, int pageCount) {
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    rows.erase(std::remove_if(rows.begin(), rows.end(), [pageCount](int r) { return r < 0 || r >= pageCount; }),
               rows.end());
    // Once rows are unique and in range, their size reaches pageCount only when every page is
    // listed. Erasing the lowest index then keeps exactly one page: {0,1,2} of 3 becomes {1,2}.
    if (!rows.empty() && int(rows.size()) >= pageCount) rows.erase(rows.begin());
    return rows;
}

// The selected shapes that are not backgrounds are collected in page order before any moves,
// because extracting and inserting shifts indexes. Reinserting them at rising indexes keeps their
// relative order. Example: [bg, A, B*, C, D*] becomes [bg, B, D, A, C].
void MoveSelectionToBackground(TdtpDocument& doc) {
    doc.CheckNotWorking();
    if (doc.SelectionCount() == 0 || doc.ShapeCount() == 0) return;
    int index = 0;
    // Only the bottom shape is checked. A background elsewhere is never moved, but it does not
    // raise the start index either.
    if (const TdtpShape* bottom = doc.Shapes(0); bottom && IsBackgroundShape(*bottom)) index = 1;
    std::vector<TdtpShape*> chosen;
    for (int i = 0; i < doc.ShapeCount(); ++i)
        if (TdtpShape* s = doc.Shapes(i); s && s->Selected() && !IsBackgroundShape(*s)) chosen.push_back(s);
    // When nothing qualifies, for instance when only the background is selected, no undo group is
    // opened.
    if (chosen.empty()) return;
    TUndoGroup undo(doc);
    for (TdtpShape* s : chosen) doc.ShapeInsert(index++, doc.ShapeExtract(s));
    undo.End();
}

// Walks from the top of the stack down, so the topmost match wins. Selectable shapes are skipped,
// as is any kind other than photo, text-base or polygon. The box test includes all four edges.
TdtpShape* LockedShapeAt(const TdtpDocument& doc, float x, float y) {
    for (int i = doc.ShapeCount() - 1; i >= 0; --i) {
        TdtpShape* s = doc.Shapes(i);
        if (!s || s->AllowSelect()) continue;
        if (!(IsPhoto(s) || Is<TdtpTextBaseShape>(s) || Is<TdtpPolygonShape>(s))) continue;
        if (x >= s->DocLeft() && x <= s->DocRight() && y >= s->DocTop() && y <= s->DocBottom()) return s;
    }
    return nullptr;
}

void FitShapeToPage(TdtpDocument& doc, TdtpShape& shape) {
    doc.CheckNotWorking();
    TUndoGroup undo(doc);
    // The shape takes the page rectangle from the origin. A crop bitmap, found by dynamic_cast,
    // also gets its default crop back with its aspect preserved, all inside the same undo group.
    shape.SetDocBounds(0, 0, doc.PageWidth(), doc.PageHeight());
    if (auto* crop = dynamic_cast<TdtpCropBitmap*>(&shape)) {
        crop->SetCropRect(crop->GetDefaultCropRect());
        crop->SetPreserveAspect(true);
    }
    undo.End();
}

} // namespace orlenza
