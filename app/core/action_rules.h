#pragma once
// The enabled, checked and visible state of every command of the main window,
// computed by one function from facts about the document and the window, so
// that the rules can be tested without a window and kept in one place. The
// window gathers the facts (FactsFromDocument fills the document's half),
// calls ComputeActionStates after each command and applies the states to the
// QActions of the same names; names the window does not have are ignored.
//
// Commands whose feature is not in the program yet (the property frames,
// the histogram, the retouch window) are disabled here with
// the reason, so that a menu never offers something that does nothing.
#include "core/document.h"

#include <string>
#include <string_view>
#include <vector>

namespace orlenza {

class TdtpDocument;
class TdtpShape;

// What the rules look at. The document part comes from FactsFromDocument;
// the window fills in the rest.
struct TActionFacts {
    // Selection and page contents.
    int SelectionCount = 0;
    int ShapeCount = 0;          // top-level shapes of the current page
    int LastSelectedIndex = -1;  // page index of the last selected shape
    bool LastSelectedIsBackground = false;
    bool PageHasBackground = false; // some shape of the page is the background
    bool SingleIsPhoto = false;     // one shape selected, a photo shape
    bool SingleIsGroup = false;     // one shape selected, a group
    bool FocusedIsPhoto = false;
    bool FocusedIsEffectShape = false;
    bool FocusedIsBackground = false;
    bool PairSameName = false;      // two shapes selected with the same name
    // Pages.
    int PageCount = 1;
    int CurrentPage = 0;
    bool PageListFocused = false;
    int PagesSelected = 0;
    // Document state.
    int UndoCount = 0, RedoCount = 0;
    bool Modified = false;
    TdtpHelperMethodType HelperMethod = hmNone;
    bool SnapToGrid = false, StepRotation = false, ShowMargins = false, RenderAtScreenRes = false;
    TdtpHZScrollingType Hotzone = hzsNoScroll;
    TdtpViewStyleType ViewStyle = vsPrintLayout;
    // Window state.
    bool Busy = false;      // a project is loading or saving
    bool Browsing = false;  // the library browser has the window
    bool PasteAvailable = false;
    bool LockedShapeUnderMouse = false; // the point last hit is over a locked photo, text or polygon
    bool AutoThumbUpdate = true;
    bool RulersVisible = true, HandlesAlternative = false;
    bool SidePanelVisible = true, PageListVisible = true, ToolbarVisible = true;
    float ZoomPercent = 100;
};

struct TActionState {
    std::string Name;
    bool Enabled = true;
    bool Visible = true;
    bool Checkable = false;
    bool Checked = false;
    // For a command whose feature is missing: the language constant that
    // says so (shown as its tool tip and status text).
    std::string Reason;
};

// Every command with its state, in a fixed order.
std::vector<TActionState> ComputeActionStates(const TActionFacts& facts);
// One command's state from such a list (nullptr when unknown).
const TActionState* FindAction(const std::vector<TActionState>& states, std::string_view name);

// The document's half of the facts.
void FactsFromDocument(const TdtpDocument& doc, TActionFacts& facts);

// The shapes that make up a page's background ("BackGr", "tlo" in older projects).
bool IsBackgroundShape(const TdtpShape& shape);

// Keyboard rules. Ctrl+C and Ctrl+V do nothing while the background is the
// focused shape (it would be copied over the page again and again).
bool SwallowClipboardKey(const TActionFacts& facts);

// The property frame for a shape (the first match of a fixed order from the
// most special class to the most general) and the effect frame.
std::string PropertyFrameFor(const TdtpShape* shape);
std::string EffectFrameFor(const TdtpShape* shape);

// The question asked before pages are deleted: one page by its name, several
// by their count. rows are page indexes; names the pages' names.
std::string PageDeletePrompt(std::string_view pattern, const std::vector<int>& rows,
                             const std::vector<std::string>& names);

// The pages to delete for the rows selected in the page list: sorted, unique,
// valid, and never every page (a project keeps one; the first selected stays).
std::vector<int> PagesToDelete(std::vector<int> rows, int pageCount);

// "To Bkgnd": the selected shapes, in their order, to the bottom of the
// current page in one undo step; directly above the background when the
// bottom shape is the background (which itself never moves).
void MoveSelectionToBackground(TdtpDocument& doc);

// "Unlock" works on the topmost locked (not selectable) photo, text or
// polygon shape of the current page whose box holds a point (millimetres).
TdtpShape* LockedShapeAt(const TdtpDocument& doc, float x, float y);

// "Fit To Page": the shape takes the page's rectangle in one undo step; a
// photo also gets its default crop and a fixed aspect.
void FitShapeToPage(TdtpDocument& doc, TdtpShape& shape);

} // namespace orlenza
