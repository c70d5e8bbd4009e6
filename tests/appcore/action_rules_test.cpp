// The command rules of the main window: the state table over document and
// window facts, the facts read from a real document, the property-frame
// choice, the page-delete question and "To Bkgnd" above a background.
#include "core/action_rules.h"

#include "core/document.h"
#include "core/page.h"
#include "shapes/bitmap_shape.h"
#include "shapes/group_shape.h"
#include "shapes/line_shape.h"
#include "shapes/polygon_shape.h"
#include "text/polygon_text.h"
#include "text/text_shape.h"
#include "text/trans_form_text.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace orlenza;

namespace {

// Computes the whole state list afresh from the facts and looks up one name. An unknown name is
// reported as a test failure and counts as disabled.
bool Enabled(const TActionFacts& f, const char* name) {
    auto states = ComputeActionStates(f);
    const TActionState* s = FindAction(states, name);
    EXPECT_NE(s, nullptr) << name;
    return s && s->Enabled;
}

// Unlike Enabled, an unknown name is not reported and simply reads as hidden.
bool Visible(const TActionFacts& f, const char* name) {
    auto states = ComputeActionStates(f);
    const TActionState* s = FindAction(states, name);
    return s && s->Visible;
}

// Four shapes on the page; the last selected one at index k.
TActionFacts Selected(int n, int k, bool background = false) {
    // Selected(1, 1, true) means four shapes, the background at index 0 and the selected shape
    // just above it, so LastSelectedIsBackground is false.
    TActionFacts f;
    f.ShapeCount = 4;
    f.SelectionCount = n;
    // With no selection the index is -1, whatever k is passed.
    f.LastSelectedIndex = n > 0 ? k : -1;
    f.PageHasBackground = background;
    f.LastSelectedIsBackground = background && k == 0;
    return f;
}

} // namespace

TEST(ActionRules, StateTable) {
    struct Case {
        const char* what;
        TActionFacts facts;
        const char* action;
        bool enabled;
    };
    // Each variant is a default TActionFacts with one or two fields changed, so every other fact
    // keeps its default.
    TActionFacts twoPages;
    twoPages.PageCount = 2;
    TActionFacts twoPagesListFocus = twoPages;
    twoPagesListFocus.PageListFocused = true;
    TActionFacts onePageListFocus;
    onePageListFocus.PageListFocused = true;
    TActionFacts group = Selected(1, 2);
    group.SingleIsGroup = true;
    // Busy is combined with a selection, undo steps and a modified document. The rows then show
    // that loading disables each of these commands while acExit stays enabled.
    TActionFacts busy = Selected(2, 2);
    busy.Busy = true;
    busy.UndoCount = 3;
    busy.Modified = true;
    TActionFacts browsing;
    browsing.Browsing = true;
    TActionFacts modified;
    modified.Modified = true;
    TActionFacts pagesChosen;
    pagesChosen.PageListFocused = true;
    pagesChosen.PagesSelected = 1;
    // CurrentPage is zero-based: 1 is the last of two pages.
    TActionFacts lastPage = twoPages;
    lastPage.CurrentPage = 1;
    TActionFacts undo;
    undo.UndoCount = 1;
    TActionFacts lockedUnder;
    lockedUnder.LockedShapeUnderMouse = true;

    const std::vector<Case> cases = {
        // Stacking order: nothing selected, all selected, ends of the page.
        {"nothing selected", Selected(0, -1), "acMoveBack", false},
        {"nothing selected", Selected(0, -1), "acMoveFwd", false},
        {"every shape selected", Selected(4, 3), "acMoveToBg", false},
        {"middle shape", Selected(1, 2), "acMoveBack", true},
        {"middle shape", Selected(1, 2), "acMoveFwd", true},
        {"bottom shape", Selected(1, 0), "acMoveBack", false},
        {"bottom shape", Selected(1, 0), "acMoveToFg", true},
        {"top shape", Selected(1, 3), "acMoveFwd", false},
        {"top shape", Selected(1, 3), "acMoveToBg", true},
        // The background stays at the bottom.
        {"just above the background", Selected(1, 1, true), "acMoveBack", false},
        {"just above the background", Selected(1, 1, true), "acMoveToBg", false},
        {"two above the background", Selected(1, 2, true), "acMoveBack", true},
        {"the background itself", Selected(1, 0, true), "acMoveFwd", false},
        {"the background itself", Selected(1, 0, true), "acMoveToFg", false},
        // Grouping and alignment.
        {"one shape", Selected(1, 2), "acGroup", false},
        {"two shapes", Selected(2, 2), "acGroup", true},
        {"a plain shape", Selected(1, 2), "acUngroup", false},
        {"a group", group, "acUngroup", true},
        {"one shape", Selected(1, 2), "acAlignLft", false},
        {"two shapes", Selected(2, 2), "acAlignBtm", true},
        {"one shape", Selected(1, 2), "acAlignCtr", true},
        {"nothing", Selected(0, -1), "acAlign", false},
        {"one shape", Selected(1, 2), "acCut", true},
        {"nothing", Selected(0, -1), "acCopy", false},
        {"one shape", Selected(1, 2), "acLockShape1", true},
        {"two shapes", Selected(2, 2), "acLockShape1", false},
        {"nothing locked under the mouse", Selected(0, -1), "acUnlockShape1", false},
        {"a locked shape under the mouse", lockedUnder, "acUnlockShape1", true},
        // Pages.
        {"one page, list focused", onePageListFocus, "acPageDelete", false},
        {"two pages, list not focused", twoPages, "acPageDelete", false},
        {"two pages, list focused", twoPagesListFocus, "acPageDelete", true},
        {"first of two", twoPages, "acPageNext", true},
        {"first of two", twoPages, "acPagePrev", false},
        {"last of two", lastPage, "acPageNext", false},
        {"last of two", lastPage, "acPagePrev", true},
        {"pages chosen in the list", pagesChosen, "acDelete", true},
        {"nothing chosen", TActionFacts{}, "acDelete", false},
        // Document state and busy windows.
        {"unmodified", TActionFacts{}, "acFileSave", false},
        {"modified", modified, "acFileSave", true},
        {"undo kept", undo, "acUndo", true},
        {"nothing to redo", undo, "acRedo", false},
        {"loading", busy, "acUndo", false},
        {"loading", busy, "acGroup", false},
        {"loading", busy, "acFileSave", false},
        {"loading", busy, "acExit", true},
        {"browsing the library", browsing, "acFileOpen", false},
        {"browsing the library", browsing, "acZoomPlus", false},
        {"layers panel", Selected(1, 2), "acLayers", true},
        {"layers panel while browsing", browsing, "acLayers", false},
        {"histogram", Selected(1, 2), "acToolHistogram", true},
        {"histogram without a selection", TActionFacts{}, "acToolHistogram", false},
        // The retouch workshop needs one photo.
        {"retouch without a photo", Selected(1, 2), "acRetouch", false},
    };
    // Every case is checked on its own, and a mismatch names the case and the action.
    for (const Case& c : cases) EXPECT_EQ(Enabled(c.facts, c.action), c.enabled) << c.what << ": " << c.action;

    // A command that is enabled carries an empty Reason.
    auto states = ComputeActionStates(Selected(1, 2));
    EXPECT_TRUE(FindAction(states, "acCut")->Reason.empty());
}

TEST(ActionRules, PhotoCommandsShowOnlyWhereTheyApply) {
    TActionFacts onePhoto = Selected(1, 2);
    // The chained assignment sets both flags to true.
    onePhoto.SingleIsPhoto = onePhoto.FocusedIsPhoto = true;
    TActionFacts pair = Selected(2, 2);
    // The pair meets every condition for acSwapImage1. Each variant below takes away one
    // condition: same names, or a focused photo.
    pair.FocusedIsPhoto = pair.PairSameName = true;
    TActionFacts pairOtherNames = pair;
    pairOtherNames.PairSameName = false;
    TActionFacts pairNoPhoto = pair;
    pairNoPhoto.FocusedIsPhoto = false;

    EXPECT_TRUE(Visible(onePhoto, "loadfromfile1"));
    EXPECT_TRUE(Visible(onePhoto, "acFittopage"));
    EXPECT_FALSE(Visible(onePhoto, "acSwapImage1"));
    EXPECT_FALSE(Visible(Selected(1, 2), "acFittopage"));
    EXPECT_TRUE(Visible(pair, "acSwapImage1"));
    EXPECT_TRUE(Enabled(pair, "acSwapImage1"));
    EXPECT_FALSE(Visible(pairOtherNames, "acSwapImage1"));
    EXPECT_FALSE(Visible(pairNoPhoto, "acSwapImage1"));
    EXPECT_FALSE(Visible(pair, "loadfromfile1"));
    EXPECT_TRUE(Visible(Selected(1, 2), "acAdvanced"));
    EXPECT_FALSE(Visible(Selected(0, -1), "acAdvanced"));
}

TEST(ActionRules, CheckMarksMirrorTheDocument) {
    TActionFacts f;
    f.HelperMethod = hmDots;
    f.Hotzone = hzsWhenMouseDown;
    f.ViewStyle = vsNormal;
    f.SnapToGrid = true;
    auto s = ComputeActionStates(f);
    // A single ComputeActionStates result is checked for every toggle command, both for being
    // checkable and for its check state.
    for (auto [name, checked] : std::vector<std::pair<const char*, bool>>{{"acHelpersNone", false},
                                                                          {"acHelpersDots", true},
                                                                          {"acHelpersGrid", false},
                                                                          {"acHotzoneMouseDown", true},
                                                                          {"acHotzoneAlways", false},
                                                                          {"acStyleNormal", true},
                                                                          {"acStyleLayout", false},
                                                                          {"acSnapToGrid", true},
                                                                          {"acMargin", false}}) {
        ASSERT_NE(FindAction(s, name), nullptr) << name;
        EXPECT_TRUE(FindAction(s, name)->Checkable) << name;
        EXPECT_EQ(FindAction(s, name)->Checked, checked) << name;
    }
    // A plain command such as acCut is not checkable.
    EXPECT_FALSE(FindAction(s, "acCut")->Checkable);
}

namespace {

// Adds a T to the document, names it and gives it the bounds 10, 10, 20, 20, so all the shapes
// overlap. It returns the raw pointer while the document owns the shape.
template <class T>
T* Add(TdtpDocument& doc, const std::string& name) {
    auto s = std::make_unique<T>();
    T* p = s.get();
    doc.ShapeAdd(std::move(s));
    p->SetName(name);
    p->SetDocBounds(10, 10, 20, 20);
    return p;
}

} // namespace

TEST(ActionRules, FactsFromADocumentAndToBackgroundAboveTheBackground) {
    TdtpDocument doc;
    // Stacking order from the bottom: bg, a, b, c at indices 0 to 3. With a shape named BackGr at
    // the bottom, the facts report a background.
    auto* bg = Add<TdtpCropBitmap>(doc, "BackGr");
    auto* a = Add<TdtpCropBitmap>(doc, "Photo");
    auto* b = Add<TdtpRectangleShape>(doc, "Clipart");
    auto* c = Add<TdtpCropBitmap>(doc, "Photo");

    TActionFacts f;
    // The same f is filled again further down, and each call overwrites the fields checked here.
    FactsFromDocument(doc, f);
    EXPECT_EQ(f.ShapeCount, 4);
    EXPECT_TRUE(f.PageHasBackground);
    EXPECT_EQ(f.SelectionCount, 0);

    doc.AddToSelection(a);
    doc.AddToSelection(c);
    doc.SetFocusedShape(c);
    FactsFromDocument(doc, f);
    EXPECT_EQ(f.SelectionCount, 2);
    // c was added last, so it sits at index 3.
    EXPECT_EQ(f.LastSelectedIndex, 3);
    // a and c share the name "Photo", and c is a photo with the focus, which is why the swap
    // command shows.
    EXPECT_TRUE(f.PairSameName);
    EXPECT_TRUE(f.FocusedIsPhoto);
    EXPECT_TRUE(Visible(f, "acSwapImage1"));

    // The selection goes to the bottom in its order, above the background.
    doc.EnableUndo();
    // a and c go in their selection order, directly above the background and below b, giving bg,
    // a, c, b.
    MoveSelectionToBackground(doc);
    ASSERT_EQ(doc.ShapeCount(), 4);
    EXPECT_EQ(doc.Shapes(0), bg);
    EXPECT_EQ(doc.Shapes(1), a);
    EXPECT_EQ(doc.Shapes(2), c);
    EXPECT_EQ(doc.Shapes(3), b);
    // One undo step restores the order.
    doc.Undo();
    ASSERT_EQ(doc.ShapeCount(), 4);
    EXPECT_EQ(doc.Shapes(0)->Name(), "BackGr");
    EXPECT_EQ(doc.Shapes(3)->Name(), "Photo");
    EXPECT_EQ(doc.Shapes(2)->Name(), "Clipart");

    // A shape just above the background cannot go further back.
    doc.ClearSelection();
    // Shapes(1) is a again after the Undo.
    doc.AddToSelection(doc.Shapes(1));
    FactsFromDocument(doc, f);
    EXPECT_EQ(f.LastSelectedIndex, 1);
    EXPECT_FALSE(Enabled(f, "acMoveBack"));
    // Selecting the background with another shape moves only the other one.
    doc.AddToSelection(doc.Shapes(0));
    TdtpShape* top = doc.Shapes(3);
    doc.AddToSelection(top);
    MoveSelectionToBackground(doc);
    EXPECT_EQ(doc.Shapes(0)->Name(), "BackGr");
}

TEST(ActionRules, PropertyFrameChoice) {
    struct Case {
        std::function<std::unique_ptr<TdtpShape>()> make;
        const char* frame;
    };
    const std::vector<Case> cases = {
        {[] { return std::make_unique<TdtpProjectiveText>(); }, "TfrPolygonText"},
        {[] { return std::make_unique<TdtpCurvedText>(); }, "TfrCurvedText"},
        {[] { return std::make_unique<TdtpWavyText>(); }, "TfrWavyText"},
        {[] { return std::make_unique<TdtpPolygonMemo>(); }, "TfrMemoShape"},
        {[] { return std::make_unique<TdtpMemoShape>(); }, "TfrMemoShape"},
        {[] { return std::make_unique<TdtpPolygonText>(); }, "TfrCurvedText"},
        {[] { return std::make_unique<TdtpTriangleShape>(); }, "TfrPolygonShape"},
        {[] { return std::make_unique<TdtpStarShape>(); }, "TfrStarShape"},
        {[] { return std::make_unique<TdtpLineShape>(); }, "TfrLineShape"},
        {[] { return std::make_unique<TdtpRoundRectShape>(); }, "TfrRoundRectShape"},
        {[] { return std::make_unique<TdtpEllipseShape>(); }, "TfrPolygonShape"},
        {[] { return std::make_unique<TdtpCropBitmap>(); }, "TfrBitmapShape"},
        {[] { return std::make_unique<TdtpBitmapShape>(); }, "TfrBitmapShape"},
        {[] { return std::make_unique<TdtpTextShape>(); }, "TfrTextShape"},
        {[] { return std::make_unique<TdtpGroupShape>(); }, "TfrShape"},
    };
    // A failure names the shape's ClassName.
    for (const Case& c : cases) {
        auto s = c.make();
        EXPECT_EQ(PropertyFrameFor(s.get()), c.frame) << s->ClassName();
    }
    // No shape gives an empty frame name.
    EXPECT_EQ(PropertyFrameFor(nullptr), "");
    TdtpShape plain;
    EXPECT_EQ(PropertyFrameFor(&plain), "TfrShape");
    // A plain shape gets the basic effect frame, while a crop bitmap gets TfrEffect.
    EXPECT_EQ(EffectFrameFor(&plain), "TfrEffectBase");
    TdtpCropBitmap photo;
    EXPECT_EQ(EffectFrameFor(&photo), "TfrEffect");
}

TEST(ActionRules, PageDeleteQuestionAndRows) {
    const std::vector<std::string> names = {"Page 1", "Page 2", "Page 3"};
    // One chosen page puts its name into the prompt, and two chosen pages put their count.
    EXPECT_EQ(PageDeletePrompt("Delete (%s)?", {1}, names), "Delete (Page 2)?");
    EXPECT_EQ(PageDeletePrompt("Delete (%s)?", {0, 2}, names), "Delete (2)?");
    // Out-of-range rows (7 and -1) are dropped, the duplicate 2 is kept once, and the result is
    // sorted in ascending order.
    EXPECT_EQ(PagesToDelete({2, 0, 2, 7, -1}, 3), (std::vector<int>{0, 2}));
    // Every page chosen: the first stays.
    EXPECT_EQ(PagesToDelete({0, 1, 2}, 3), (std::vector<int>{1, 2}));
    // With a single page nothing can be deleted.
    EXPECT_EQ(PagesToDelete({0}, 1), std::vector<int>{});
}

TEST(ActionRules, BackgroundSwallowsClipboardKeys) {
    TActionFacts f;
    // With default facts the clipboard keys pass through; only a focused background swallows them.
    EXPECT_FALSE(SwallowClipboardKey(f));
    f.FocusedIsBackground = true;
    EXPECT_TRUE(SwallowClipboardKey(f));
}
