/*
 * Unit tests for the document model. Each test builds a TdtpDocument and drives its page, shape,
 * selection, update-nesting, undo and busy-state methods, then checks the resulting state and the
 * exact text of each EdtpError thrown. Shapes go onto the current page through AddShape, which
 * hands ownership to the document but returns a raw pointer, so a test can keep changing the same
 * shape afterwards. ErrorOf turns an expected throw into a string, so a wrong or missing message
 * shows up in the failure output.
 */
#include "base/error.h"
#include "base/numbers.h"
#include "core/document.h"

#include <gtest/gtest.h>

using namespace orlenza;

namespace {

// Runs f and returns the message of any EdtpError it throws, or an empty string if it returns
// normally. Other exception types pass through and fail the test, so comparing the result with the
// expected text checks both that the call threw and what it said.
std::string ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const EdtpError& e) {
        return e.what();
    }
    return "";
}

// Builds a shape with the given bounds and name and gives it to the document's current page
// through ShapeAdd. The returned pointer stays valid only while the document keeps the shape.
TdtpShape* AddShape(TdtpDocument& doc, float l, float t, float w, float h, const std::string& name = "") {
    auto s = std::make_unique<TdtpShape>();
    s->SetDocBounds(l, t, w, h);
    s->SetName(name);
    // The raw pointer must be taken before std::move empties the unique_ptr.
    TdtpShape* p = s.get();
    doc.ShapeAdd(std::move(s));
    return p;
}

} // namespace

// A fresh document has one 210 x 297 default page named "Page 1". That page is current, the
// document is unmodified, and nothing is on the undo stack.
TEST(Document, NewDocumentState) {
    TdtpDocument doc;
    EXPECT_EQ(doc.PageCount(), 1);
    EXPECT_EQ(doc.CurrentPageIndex(), 0);
    EXPECT_FALSE(doc.Modified());
    ASSERT_NE(doc.CurrentPage(), nullptr);
    EXPECT_FLOAT_EQ(doc.PageWidth(), 210);
    EXPECT_FLOAT_EQ(doc.PageHeight(), 297);
    EXPECT_TRUE(doc.CurrentPage()->IsDefaultPage());
    EXPECT_EQ(doc.CurrentPage()->Name(), "Page 1");
    EXPECT_EQ(doc.UndoCount(), 0); // the first page is not undoable
    // New() on a document that is already fresh must leave it with one page and unmodified.
    doc.New();
    EXPECT_EQ(doc.PageCount(), 1);
    EXPECT_FALSE(doc.Modified());
}

// SetPageCount rejects 26 and -1 with the same message. Insert positions run from 0 to PageCount,
// so PageCount appends and PageCount + 1 throws.
TEST(Document, PageCountInsertDeleteAndNames) {
    TdtpDocument doc;
    EXPECT_EQ(ErrorOf([&] { doc.SetPageCount(26); }), "Invalid page count");
    EXPECT_EQ(ErrorOf([&] { doc.SetPageCount(-1); }), "Invalid page count");
    doc.SetPageCount(3);
    EXPECT_EQ(doc.PageCount(), 3);
    EXPECT_EQ(doc.Pages(2)->Name(), "Page 3");
    doc.SetCurrentPageIndex(2);
    doc.PageDelete(2); // deleting the current last page
    // Deleting the current page when it is the last one moves the current index down to the new
    // last page, here from 2 to 1.
    EXPECT_EQ(doc.CurrentPageIndex(), 1);
    doc.PageInsert(doc.PageCount()); // at PageCount appends
    EXPECT_EQ(doc.PageCount(), 3);
    // The appended page becomes the current one.
    EXPECT_EQ(doc.CurrentPageIndex(), 2);
    EXPECT_EQ(ErrorOf([&] { doc.PageInsert(doc.PageCount() + 1); }), "Cannot insert a page at that position");
    EXPECT_EQ(ErrorOf([&] { doc.PageInsert(-1); }), "Cannot insert a page at that position");
    doc.PageDelete(99); // no such page: nothing
    EXPECT_EQ(doc.PageCount(), 3);
    // Zero pages is allowed. The current index then reads 0 while CurrentPage() is null, and
    // ShapeAdd returns -1 instead of an index.
    doc.SetPageCount(0);
    EXPECT_EQ(doc.PageCount(), 0);
    EXPECT_EQ(doc.CurrentPageIndex(), 0);
    EXPECT_EQ(doc.CurrentPage(), nullptr);
    EXPECT_EQ(doc.ShapeAdd(std::make_unique<TdtpShape>()), -1); // no page: nothing
}

TEST(Document, PageMoveAndCopyKeepContent) {
    TdtpDocument doc;
    doc.SetPageCount(3);
    for (int i = 0; i < 3; ++i) doc.Pages(i)->SetName("P" + std::to_string(i));
    // Moving page 0 to index 2 shifts the others up, so P0, P1, P2 becomes P1, P2, P0.
    doc.PageMove(0, 2);
    EXPECT_EQ(doc.Pages(0)->Name(), "P1");
    EXPECT_EQ(doc.Pages(2)->Name(), "P0");
    doc.SetCurrentPageIndex(0);
    AddShape(doc, 1, 2, 3, 4, "s");
    // Copying page 0 (now P1, holding shape "s") gives four pages, and index 1 holds a page named
    // P1 that carries the shape as well.
    doc.PageCopy(0, 0);
    ASSERT_EQ(doc.PageCount(), 4);
    EXPECT_EQ(doc.Pages(1)->Name(), "P1");
    ASSERT_EQ(doc.Pages(1)->ShapeCount(), 1);
    EXPECT_EQ(doc.Pages(1)->GetShape(0)->Name(), "s");
}

// A default page reads its margins and size from the document. Setting any value of its own (here
// MarginLeft) turns it into a page with its own settings. It keeps the default values of that
// moment (top 15) and no longer follows later default changes.
TEST(Document, DefaultPagesFollowDocumentDefaults) {
    TdtpDocument doc;
    doc.SetPageCount(2);
    TdtpPage* own = doc.Pages(1);
    doc.SetDefaultMarginTop(15);
    own->SetMarginLeft(20); // becomes a page with its own settings
    EXPECT_FALSE(own->IsDefaultPage());
    EXPECT_FLOAT_EQ(own->MarginLeft(), 20);
    EXPECT_FLOAT_EQ(own->MarginTop(), 15); // kept from the defaults
    doc.SetDefaultMarginTop(5);
    EXPECT_FLOAT_EQ(own->MarginTop(), 15);
    EXPECT_FLOAT_EQ(doc.Pages(0)->MarginTop(), 5);

    // A new default page width reaches only default pages, and it marks the document modified.
    doc.SetDefaultPageWidth(100);
    EXPECT_FLOAT_EQ(doc.Pages(0)->PageWidth(), 100);
    EXPECT_FLOAT_EQ(own->PageWidth(), 210);
    EXPECT_TRUE(doc.Modified());

    TdtpPage lone; // without document a page reads its own values
    EXPECT_FLOAT_EQ(lone.MarginLeft(), 10);
    EXPECT_EQ(lone.PageIndex(), -1);
}

// Saves a page with a colour, one guide and one shape to XML. The test checks the text form,
// parses it back and loads it into pages that have no document.
TEST(Document, PageXmlRoundTripWithGuides) {
    TdtpDocument doc;
    TdtpPage* p = doc.CurrentPage();
    p->SetPageColor(0x123456);
    p->PageGuides().Append({{50, 0}, {50, 297}});
    AddShape(doc, 1, 1, 5, 5, "a");
    pugi::xml_document x;
    auto root = XmlNewDocument(x, "Page");
    p->SaveToXml(root);
    std::string text = XmlToString(x);
    // IsDefaultPage must come before ClassName in the text. The colour is written as $00 followed
    // by six hex digits. Guides are written as a Cnt element followed by elements named by their
    // index.
    EXPECT_LT(text.find("<IsDefaultPage>false"), text.find("<ClassName>TdtpPage"));
    EXPECT_NE(text.find("<PageColor>$00123456</PageColor>"), std::string::npos);
    EXPECT_NE(text.find("<PageGuides><Cnt>1</Cnt><0>"), std::string::npos);
    // The text form reads back although its guide elements are named by digits.
    pugi::xml_document parsed;
    XmlFromString(parsed, text);
    // Printing the parsed text again gives the same text, so the digit-named elements survive the
    // round trip.
    EXPECT_EQ(XmlToString(parsed), text);
    TdtpPage r;
    r.LoadFromXml(parsed.document_element());
    ASSERT_EQ(r.PageGuides().Guides().size(), 1u);
    EXPECT_FLOAT_EQ(r.PageGuides().Guides()[0].StartPoint.X, 50);
    // Comments (skipped) and CDATA (kept) are left alone; only tags are read differently.
    XmlFromString(parsed, "<a><!-- <0> --><![CDATA[</1>]]><2>x</2><b><34/></b></a>");
    auto a = parsed.document_element();
    // The comment node is skipped, so the first child is the CDATA node, whose value keeps the
    // literal </1>.
    EXPECT_STREQ(a.first_child().value(), "</1>");
    EXPECT_EQ(NodeText(a.child("2")), "x");
    EXPECT_TRUE(a.child("b").child("34"));

    // Loading straight from the in-memory root gives the same values as the text round trip. After
    // loading, the thumbnail is not marked modified.
    TdtpPage q;
    q.LoadFromXml(root);
    EXPECT_FALSE(q.IsDefaultPage());
    EXPECT_EQ(q.PageColor(), 0x123456);
    ASSERT_EQ(q.PageGuides().Guides().size(), 1u);
    EXPECT_FLOAT_EQ(q.PageGuides().Guides()[0].EndPoint.Y, 297);
    EXPECT_EQ(q.ShapeCount(), 1);
    EXPECT_FALSE(q.IsThumbnailModified());
    q.SetPageHeight(100); // guides follow the page size
    EXPECT_FLOAT_EQ(q.PageGuides().Guides()[0].EndPoint.Y, 100);
}

TEST(Document, SelectionAndDeleteSelected) {
    TdtpDocument doc;
    TdtpShape* a = AddShape(doc, 10, 10, 10, 10);
    TdtpShape* b = AddShape(doc, 50, 50, 10, 10);
    TdtpShape* c = AddShape(doc, 100, 100, 10, 10);
    c->SetAllowDelete(false);
    // Adding a shape to the selection also focuses it. Adding it again removes it, which leaves
    // the selection empty.
    doc.AddToSelection(a);
    EXPECT_EQ(doc.FocusedShape(), a);
    doc.AddToSelection(a); // toggles off
    EXPECT_EQ(doc.SelectionCount(), 0);
    // The rectangle covers b and c but not a. The selection keeps shape order, and the first shape
    // picked gets the focus.
    doc.SelectByRect({45, 45, 120, 120});
    EXPECT_FALSE(a->Selected());
    EXPECT_TRUE(b->Selected());
    EXPECT_TRUE(c->Selected());
    EXPECT_EQ(doc.FocusedShape(), b);
    EXPECT_EQ(doc.Selection(1), c);
    // With AllowSelect off, SetSelected(true) is ignored. Only after AllowSelect is turned back on
    // can b be selected again.
    b->SetAllowSelect(false);
    b->SetSelected(false);
    b->SetSelected(true); // refused
    EXPECT_FALSE(b->Selected());
    b->SetAllowSelect(true);
    b->SetSelected(true);
    // b is deleted and c is skipped because AllowDelete is false, so a and c remain, and the focus
    // is cleared because b was deleted.
    doc.DeleteSelectedShapes();
    EXPECT_EQ(doc.ShapeCount(), 2); // c may not be deleted
    EXPECT_EQ(doc.FocusedShape(), nullptr);
    doc.ClearSelection();
    EXPECT_FALSE(doc.HasSelection());
}

// Inside nested BeginUpdate calls, every change, selection and focus notification is held back.
// Only the outermost EndUpdate fires each handler, once. OnShapeChanged then receives null rather
// than the changed shape.
TEST(Document, NestedUpdatesFireEachNotificationOnce) {
    TdtpDocument doc;
    TdtpShape* a = AddShape(doc, 1, 1, 1, 1);
    int changed = 0, selection = 0, focus = 0;
    TdtpShape* changedWith = a;
    doc.OnShapeChanged = [&](TdtpShape* s) {
        ++changed;
        changedWith = s;
    };
    doc.OnSelectionChanged = [&] { ++selection; };
    doc.OnFocusShape = [&](TdtpShape*) { ++focus; };
    doc.BeginUpdate();
    doc.BeginUpdate();
    a->SetName("x");
    a->SetDocLeft(5);
    doc.AddToSelection(a);
    doc.EndUpdate();
    // After the inner EndUpdate the nesting is still one deep, so nothing has fired yet.
    EXPECT_EQ(changed + selection + focus, 0);
    doc.EndUpdate();
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(changedWith, nullptr);
    EXPECT_EQ(selection, 1);
    EXPECT_EQ(focus, 1);
    // Each End call without a matching Begin throws an EdtpError that names the pair.
    EXPECT_EQ(ErrorOf([&] { doc.EndUpdate(); }), "EndUpdate called more often than BeginUpdate");
    EXPECT_EQ(ErrorOf([&] { doc.EndUndo(); }), "EndUndo called more often than BeginUndo");
    EXPECT_EQ(ErrorOf([&] { doc.EndPrinting(); }), "EndPrinting called more often than BeginPrinting");
    doc.BeginPrinting();
    EXPECT_TRUE(doc.IsPrinting());
    doc.EndPrinting();
    EXPECT_FALSE(doc.IsPrinting());
}

// A guard's closing call never throws out of its destructor: a nesting
// mismatch is reported as a warning, also while an exception unwinds, and
// End() lets the failure reach a caller who wants it.
TEST(Document, GuardsReportMismatchesInsteadOfThrowing) {
    TdtpDocument doc;
    std::vector<std::string> warnings;
    // Mismatches are collected through OnWarning. Each guard below is closed by hand first, so the
    // guard's own closing call underflows.
    doc.OnWarning = [&](const std::string& w) { warnings.push_back(w); };
    {
        TUpdateGuard g(doc);
        doc.EndUpdate(); // closed by hand: the guard's own close underflows
    }
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("EndUpdate called more often than BeginUpdate"), std::string::npos) << warnings[0];
    // The guard's destructor runs while the runtime_error unwinds. Because it reports instead of
    // throwing, the original exception reaches EXPECT_THROW; a second throw during unwinding would
    // end the program.
    EXPECT_THROW(
        {
            TUndoGroup g(doc);
            doc.EndUndo();
            throw std::runtime_error("while editing");
        },
        std::runtime_error);
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_NE(warnings[1].find("EndUndo called more often than BeginUndo"), std::string::npos);
    {
        TUpdateGuard g(doc);
        doc.EndUpdate();
        // End() throws the underflow to the caller and marks the guard as ended, so its destructor
        // adds no second warning.
        EXPECT_THROW(g.End(), EdtpError);
    } // already ended: nothing more to report
    EXPECT_EQ(warnings.size(), 2u);
    EXPECT_EQ(doc.UpdateNestCount(), 0);

    TdtpShape lone; // without a document the report goes to stderr
    {
        TShapeUpdateGuard g(lone);
        lone.EndUpdate();
    }
    // The shape's own update count is also back at zero after the mismatch.
    EXPECT_EQ(lone.UpdateCount(), 0);
}

// Between BeginWorking and EndWorking, Undo, New and DeleteSelectedShapes throw the busy error and
// change nothing. After EndWorking the same Undo returns DocLeft from 7 to 1.
TEST(Document, BusyGuardRefusesCommands) {
    TdtpDocument doc;
    TdtpShape* a = AddShape(doc, 1, 1, 1, 1);
    a->SetDocLeft(7);
    // The move to 7 must leave an undo entry for the later Undo to revert.
    ASSERT_GT(doc.UndoCount(), 0);
    doc.BeginWorking();
    const std::string busy = "Threading error (working already)";
    EXPECT_EQ(ErrorOf([&] { doc.Undo(); }), busy);
    EXPECT_FLOAT_EQ(a->DocLeft(), 7);
    EXPECT_EQ(ErrorOf([&] { doc.New(); }), busy);
    EXPECT_EQ(ErrorOf([&] { doc.DeleteSelectedShapes(); }), busy);
    EXPECT_EQ(doc.ShapeCount(), 1);
    doc.EndWorking();
    doc.Undo();
    EXPECT_FLOAT_EQ(a->DocLeft(), 1);
}

TEST(Document, UndoRedoOfPropertiesAndGroups) {
    TdtpDocument doc;
    TdtpShape* a = AddShape(doc, 10, 10, 5, 5);
    // Clearing the history drops the shape's creation, so the next Undo reverts only the DocLeft
    // change.
    doc.UndoClear();
    a->SetDocLeft(20);
    doc.Undo();
    EXPECT_FLOAT_EQ(a->DocLeft(), 10);
    doc.Redo();
    EXPECT_FLOAT_EQ(a->DocLeft(), 20);
    doc.Undo();
    a->SetDocTop(30); // a new action forgets the redo history
    EXPECT_EQ(doc.RedoCount(), 0);

    // Move, resize and rotate in one step undo as one.
    doc.UndoClear();
    // The combined call records one entry. One Undo restores bounds (10,30)-(15,35) and angle 0
    // and leaves the stack empty.
    a->SetDocBoundsAndAngle(1, 2, 3, 4, 45);
    doc.Undo();
    EXPECT_EQ(a->DocRect(), TFloatRect(10, 30, 15, 35));
    EXPECT_FLOAT_EQ(a->DocAngle(), 0);
    EXPECT_EQ(doc.UndoCount(), 0);

    // Repeated changes with the same old value merge.
    doc.UndoClear();
    a->SetMasterAlpha(100);
    a->SetDocLeft(10);
    a->SetDocLeft(10.5f);
    doc.UndoClear();
    a->SetDocTop(31);
    a->SetDocTop(32);
    EXPECT_EQ(doc.UndoCount(), 2); // different old values: both kept
    doc.UndoClear();
    // A slider drag: the application marks every step.
    for (int i = 0; i < 20; ++i) {
        // Marking every step before the change keeps the 20 changes as one entry. One Undo then
        // returns DocLeft to 10.5, its value before the drag.
        doc.NextUndoNoRepeatedPropertyChange();
        a->SetDocLeft(float(12 + i));
    }
    EXPECT_EQ(doc.UndoCount(), 1);
    doc.Undo();
    EXPECT_FLOAT_EQ(a->DocLeft(), 10.5f);
}

TEST(Document, UndoOfDeleteRestoresShapesAtTheirIndexes) {
    TdtpDocument doc;
    for (int i = 0; i < 5; ++i) AddShape(doc, float(i), 0, 1, 1, "s" + std::to_string(i));
    doc.UndoClear();
    // Selection goes through each shape's SetSelected rather than through the document.
    for (int i : {1, 2, 4}) doc.Shapes(i)->SetSelected(true);
    doc.BeginUndo();
    // Deleting shapes 1, 2 and 4 inside one undo group makes a single entry. Undo puts each shape
    // back at its old index, so the names read s0 to s4 in order again, and Redo deletes the same
    // three.
    doc.DeleteSelectedShapes();
    doc.EndUndo();
    EXPECT_EQ(doc.ShapeCount(), 2);
    doc.Undo();
    ASSERT_EQ(doc.ShapeCount(), 5);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(doc.Shapes(i)->Name(), "s" + std::to_string(i));
    doc.Redo();
    EXPECT_EQ(doc.ShapeCount(), 2);
}

TEST(Document, RenderAtScreenResolution) {
    TdtpDocument doc;
    // With render at screen resolution on, RenderDpm follows ScreenDpm, here 4.
    doc.SetRenderAtScreenRes(true);
    doc.SetScreenDpm(4);
    EXPECT_FLOAT_EQ(doc.RenderDpm(), 4);
    // Setting RenderDPI still changes RenderDpm, to 600 / 25.4 = 23.622047 px/mm, and reading the
    // DPI back gives 600.
    doc.SetRenderDPI(600);
    EXPECT_NEAR(doc.RenderDpm(), 23.622047, 1e-5);
    EXPECT_NEAR(doc.RenderDPI(), 600, 1e-3);
}

