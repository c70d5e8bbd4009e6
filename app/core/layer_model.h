#pragma once
// The layers panel without its widgets: the shapes of the current page from
// the bottom-most (entry 0) to the front-most, each with a caption, a flag
// for the fixed text icon and three marks the user switches: visible,
// locked (not selectable, deletable or editable) and outlined (not movable,
// resizable or rotatable). The model also keeps the panel's own selection
// (in the order entries were selected) and carries it into the document's
// selection and back, and renders and caches the small shape icons.
//
// Entries are bound to their shapes by session reference, never by index
// alone: every operation finds the entry's shape on the current page by its
// reference and ignores an entry whose shape is gone. A page that changed
// under the panel (another page, shapes added, deleted or re-stacked) is
// re-listed by Resync(), which the window calls on the document's events.
//
// Headless (no widgets): the window, the command line and the tests share it.
#include "base/event.h"
#include "base/types.h"
#include "raster/bitmap32.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace orlenza {

class TdtpDocument;
class TdtpPage;
class TdtpShape;

struct TLayerEntry {
    int Ref = 0;           // session reference of the entry's shape
    std::string Caption;   // the full text; the label shows it shortened
    std::string ClassName; // the shape's class
    std::string Name;      // the shape's name (its role)
    bool IsText = false;   // shows the fixed text icon instead of a rendering
    bool Visibility = true;
    bool Locked = false;   // the shape cannot be selected
    bool Outlined = false; // the shape cannot be moved
    bool Selected = false;
    TColor OutlineColor = 0;
};

// Texts of the language file by constant name.
using TLayerTexts = std::function<std::string(std::string_view constant)>;

// The caption of a shape at index of its page: a text shape's text (line
// breaks as blanks); "BackGr" (or an older "tlo") the caption of the
// background command; else the caption of the command that adds shapes of
// its exact class, or a photo's name, followed by a blank and the index;
// "Shapes" and the index for any other class.
std::string LayerCaption(const TdtpShape& shape, int index, const TLayerTexts& texts);
// Whether the shape shows the fixed text icon (every text shape).
bool IsLayerTextShape(const TdtpShape& shape);

// Caption fitting: what a label of labelWidth pixels inside an entry of
// entryWidth pixels shows of caption. A label wider than its entry counts as
// 0 wide. When the caption's width is at least the label's, the longest
// prefix (whole characters) followed by "..." narrower than the label is
// shown, or the first character and "..." when none is.
std::string FitLayerCaption(const std::string& caption, int labelWidth, int entryWidth,
                            const std::function<int(std::string_view)>& textWidth);

// Icons: a shape rendered for the screen into kLayerIconSize pixels square,
// its proportions kept and centred on transparent pixels. Cached by session
// reference until the shape changes or is destroyed.
constexpr int kLayerIconSize = 30;
TBitmap32 RenderLayerIcon(TdtpShape& shape);

class TLayerIconCache {
public:
    explicit TLayerIconCache(TdtpDocument& doc);
    // The icon of a shape (rendered when missing or out of date).
    const TBitmap32& Icon(TdtpShape& shape);
    bool Has(int ref) const;
    void Clear() { FIcons.clear(); }
    int Size() const { return int(FIcons.size()); }

private:
    struct TItem {
        TBitmap32 Icon;
        bool Stale = false;
    };
    void MarkStale(TdtpShape* shape);
    std::unordered_map<int, TItem> FIcons;
    TSubscription FChanged, FDestroyed;
};

class TLayerModel {
public:
    TLayerModel(TdtpDocument& doc, TLayerTexts texts);

    TdtpDocument& Document() const { return *FDoc; }

    // --- the list ---
    // Lists the current page from scratch; the selection is the document's.
    void Rebuild();
    // True while entry i belongs to shape i of the current page for every i.
    bool InStep() const;
    // Re-lists when the page changed under the panel; true when it did.
    bool Resync();
    int Count() const { return int(FEntries.size()); }
    const TLayerEntry& Entry(int i) const { return FEntries.at(size_t(i)); }
    const std::vector<TLayerEntry>& Entries() const { return FEntries; }
    // The shape of entry i, found on the current page by its reference;
    // nullptr when the index is out of range or the shape is gone.
    TdtpShape* ShapeOf(int i) const;
    int IndexOfRef(int ref) const;

    // --- the panel's selection ---
    // Entry indexes in the order they were selected.
    const std::vector<int>& Selection() const { return FSelection; }
    int SelectionCount() const { return int(FSelection.size()); }
    int LastSelected() const { return FLastSelected; }
    // LastSelected while anything is selected, else -1.
    int ItemIndex() const { return FSelection.empty() ? -1 : FLastSelected; }
    // Selects entry i; without add the others are unselected first.
    void Select(int i, bool add);
    void Unselect(int i);
    void UnselectAll();
    // A left click on entry i's body: with toggle (Shift or Ctrl held) a
    // selected entry is unselected and an unselected one added; without it
    // the entry becomes the only selected one. The document follows.
    void Click(int i, bool toggle);
    // The panel's selection carried into the document: a shape is selected
    // when its entry is and it allows selection, every other shape is not;
    // the entry selected last becomes the focused shape.
    void ApplySelectionToDocument();
    // The document's selection carried into the panel (the order of entries
    // already selected is kept). Ignored while the panel applies its own.
    void FollowDocumentSelection();
    // The marks of every entry read again from its shape: visible, locked,
    // outlined, and with selection also selected (the panel's own choice of
    // a shape that cannot be selected is given up then).
    void RefreshMarks(bool selection = true);

    // --- marks ---
    // Each changes the entry's shape (and marks it and the document
    // modified), then reads the entry's marks back from the shape.
    void SetVisibility(int i, bool visible);
    void SetLocked(int i, bool locked);
    void SetOutlined(int i, bool outlined);
    void ToggleVisibility(int i) { SetVisibility(i, !Entry(i).Visibility); }
    void ToggleLocked(int i) { SetLocked(i, !Entry(i).Locked); }
    void ToggleOutlined(int i) { SetOutlined(i, !Entry(i).Outlined); }
    // "Check All" / "Uncheck All" of the outlined and the locked marks: every
    // shape of the page. The permissions are part of the project, so the
    // document is marked modified.
    void CheckAllOutlined(bool outlined);
    void CheckAllLocked(bool locked);

    // The list was rebuilt, or marks or the selection changed.
    std::function<void()> OnListChanged;
    std::function<void()> OnMarksChanged;
    std::function<void()> OnSelectionChanged;
    // The window's commands depend on what changed (permissions, selection).
    std::function<void()> OnCommandsChanged;

private:
    void ReadMarks(TLayerEntry& e, const TdtpShape& s) const;
    void ReadSelectionFrom(bool keepOrder);
    void AfterPermissionChange(const std::vector<TdtpShape*>& shapes);
    void SelectionChangedByPanel();

    TdtpDocument* FDoc;
    TLayerTexts FTexts;
    std::vector<TLayerEntry> FEntries;
    std::vector<int> FSelection;
    int FLastSelected = 0;
    int FPageRef = 0;
    int FOutlineIndex = 0;
    bool FApplying = false;
};

} // namespace orlenza
