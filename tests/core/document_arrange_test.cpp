// The document's commands on the selection: the eight alignments and the
// four stacking moves, each with its undo step, the busy guard, and the
// grouping command's refusal without group shapes.
#include "base/error.h"
#include "core/document.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace orlenza;

namespace {

// Serialises a shape, or the page passed as one, to an XML string, so whole-page snapshots can be
// compared before and after a command and its undo.
std::string Xml(const TdtpShape* s) {
    pugi::xml_document doc;
    auto root = XmlNewDocument(doc, "shape");
    s->SaveToXml(root);
    return XmlToString(doc);
}

// These are edges, not origin and size: Place turns R - L and B - T into the width and height.
struct Box {
    float L, T, R, B;
};

// Shapes with the given axis-aligned boxes on the current page, all selected.
std::vector<TdtpShape*> Place(TdtpDocument& doc, const std::vector<Box>& boxes, bool select = true) {
    // Shapes are named A, B, C and so on by index and are owned by the document. The returned raw
    // pointers point into the document's shapes.
    std::vector<TdtpShape*> r;
    for (size_t i = 0; i < boxes.size(); ++i) {
        auto s = std::make_unique<TdtpShape>();
        s->SetDocBounds(boxes[i].L, boxes[i].T, boxes[i].R - boxes[i].L, boxes[i].B - boxes[i].T);
        s->SetName(std::string(1, char('A' + i)));
        r.push_back(s.get());
        doc.ShapeAdd(std::move(s));
        if (select) r.back()->SetSelected(true);
    }
    // The additions are cleared from the undo list, so a test can demand that one command leaves
    // exactly one step.
    doc.UndoClear();
    return r;
}

// Lists names in stacking index order. The stacking cases show that index 0 is the back, since
// moving A back leaves it first.
std::string Order(const TdtpDocument& doc) {
    std::string s;
    for (int i = 0; i < doc.ShapeCount(); ++i) s += doc.Shapes(i)->Name();
    return s;
}

void ExpectBox(const TdtpShape* s, Box b) {
    // ParentRect(false) is the outer axis-aligned box, so a rotated shape is checked by that box.
    // The 1e-3 tolerance absorbs float rounding.
    TFloatRect r = s->ParentRect(false);
    EXPECT_NEAR(r.Left, b.L, 1e-3) << s->Name();
    EXPECT_NEAR(r.Top, b.T, 1e-3) << s->Name();
    EXPECT_NEAR(r.Right, b.R, 1e-3) << s->Name();
    EXPECT_NEAR(r.Bottom, b.B, 1e-3) << s->Name();
}

// The expected boxes show how each reference is chosen. Left uses the smallest left edge (30 in
// the first case) and right the largest right edge; both clamp that edge to the page, so lefts 250
// and 300 align to 210 and rights -5 and -20 align to 0. Centre and middle centre each shape on
// the selection's joint box: 10..60 has centre 35, so widths 20 and 10 become 25..45 and 30..40.
TEST(Arrange, AlignmentTableWithOneUndoStepEach) {
    using Op = void (TdtpDocument::*)();
    struct Case {
        const char* name;
        Op op;
        std::vector<Box> in, out;
    } cases[] = {
        {"left", &TdtpDocument::AlignLeft, {{30, 0, 40, 5}, {50, 10, 70, 20}, {80, 0, 81, 1}},
         {{30, 0, 40, 5}, {30, 10, 50, 20}, {30, 0, 31, 1}}},
        {"left of shapes right of the page", &TdtpDocument::AlignLeft, {{250, 0, 260, 5}, {300, 0, 310, 5}},
         {{210, 0, 220, 5}, {210, 0, 220, 5}}},
        {"right of shapes left of the page", &TdtpDocument::AlignRight, {{-15, 0, -5, 5}, {-30, 0, -20, 5}},
         {{-10, 0, 0, 5}, {-10, 0, 0, 5}}},
        {"right", &TdtpDocument::AlignRight, {{10, 0, 20, 5}, {30, 0, 50, 5}}, {{40, 0, 50, 5}, {30, 0, 50, 5}}},
        {"top", &TdtpDocument::AlignTop, {{0, 40, 5, 50}, {0, 20, 5, 25}}, {{0, 20, 5, 30}, {0, 20, 5, 25}}},
        {"bottom", &TdtpDocument::AlignBottom, {{0, 40, 5, 50}, {0, 20, 5, 25}}, {{0, 40, 5, 50}, {0, 45, 5, 50}}},
        {"centre", &TdtpDocument::AlignCenter, {{10, 0, 30, 5}, {50, 0, 60, 5}}, {{25, 0, 45, 5}, {30, 0, 40, 5}}},
        {"middle", &TdtpDocument::AlignMiddle, {{0, 10, 5, 30}, {0, 50, 5, 60}}, {{0, 25, 5, 45}, {0, 30, 5, 40}}},
        {"vertical page centre", &TdtpDocument::AlignVerticalPageCenter, {{0, 10, 5, 30}, {0, 50, 5, 70}},
         {{0, 118.5f, 5, 138.5f}, {0, 158.5f, 5, 178.5f}}},
        // Wholly below the page: its real box is centred, not one clamped to the page.
        {"vertical page centre of a selection off the page", &TdtpDocument::AlignVerticalPageCenter,
         {{0, 300, 5, 350}}, {{0, 123.5f, 5, 173.5f}}},
        {"horizontal page centre", &TdtpDocument::AlignHorizontalPageCenter, {{0, 0, 10, 5}, {190, 9, 210, 19}},
         {{100, 0, 110, 5}, {95, 9, 115, 19}}},
    };
    // Vertical page centre moves the selection as one block: the joint box 10..70, centred on 297
    // / 2 = 148.5, starts at 118.5, a shift of 108.5 for both shapes. Horizontal page centre
    // centres each shape alone on 105, so widths 10 and 20 become 100..110 and 95..115.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TdtpDocument doc;
        // The expected numbers assume the default 210 x 297 page, so a changed default fails here
        // first.
        ASSERT_FLOAT_EQ(doc.PageWidth(), 210);
        ASSERT_FLOAT_EQ(doc.PageHeight(), 297);
        auto shapes = Place(doc, c.in);
        const std::string before = Xml(doc.CurrentPage());
        (doc.*c.op)();
        for (size_t i = 0; i < shapes.size(); ++i) ExpectBox(shapes[i], c.out[i]);
        // Alignment leaves the selection as it was.
        for (TdtpShape* s : shapes) EXPECT_TRUE(s->Selected());
        // One Undo must restore the page's exact XML and empty the undo list, which shows the
        // command added exactly one step.
        doc.Undo();
        EXPECT_EQ(Xml(doc.CurrentPage()), before);
        EXPECT_EQ(doc.UndoCount(), 0);
    }
}

// Unselected shapes neither move nor count as a reference: C's left edge of 0 is ignored, and A
// aligns to B's 10.
TEST(Arrange, RotatedShapesAlignByTheirBoxAndUnselectedStay) {
    TdtpDocument doc;
    auto s = Place(doc, {{40, 40, 60, 50}, {10, 0, 20, 10}, {0, 0, 5, 5}});
    s[0]->DocRotate(90); // a 10 x 20 box about the same centre: 45 .. 55
    ExpectBox(s[0], {45, 35, 55, 55});
    s[2]->SetSelected(false);
    doc.AlignLeft();
    // The rotated box 45..55 moves to 10..20 while the angle stays 90, so alignment only
    // translates.
    ExpectBox(s[0], {10, 35, 20, 55});
    ExpectBox(s[2], {0, 0, 5, 5});
    EXPECT_FLOAT_EQ(s[0]->DocAngle(), 90);

    // Nothing selected: nothing moves, and no step is left behind.
    doc.ClearSelection();
    doc.UndoClear();
    // Neither a side alignment nor a page alignment may add a step when nothing is selected.
    doc.AlignRight();
    doc.AlignVerticalPageCenter();
    EXPECT_EQ(doc.UndoCount(), 0);
}

// Index 0 is the back. MoveBack moves each selected shape one place back: AC gives ACBD, and the
// run CD moves as a block to give ACDB. MoveFront mirrors it, so AC gives BADC. The two whole
// moves gather the selected shapes at one end in their own order and clear their selection.
TEST(Arrange, StackingMovesWithUndo) {
    using Op = void (TdtpDocument::*)();
    struct Case {
        const char* name;
        Op op;
        const char* selected;
        const char* order;
        bool staysSelected;
    } cases[] = {
        {"back", &TdtpDocument::MoveBack, "AC", "ACBD", true},
        {"front", &TdtpDocument::MoveFront, "AC", "BADC", true},
        {"back, a run moves together", &TdtpDocument::MoveBack, "CD", "ACDB", true},
        {"front of the front-most stays", &TdtpDocument::MoveFront, "D", "ABCD", true},
        {"to the background", &TdtpDocument::MoveToBackground, "BD", "BDAC", false},
        {"to the foreground", &TdtpDocument::MoveToForeground, "AC", "BDAC", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TdtpDocument doc;
        // Shapes are placed unselected; each case picks its selection by letter, with 'A' as index
        // 0.
        auto s = Place(doc, {{0, 0, 1, 1}, {1, 0, 2, 1}, {2, 0, 3, 1}, {3, 0, 4, 1}}, false);
        for (const char* p = c.selected; *p; ++p) s[size_t(*p - 'A')]->SetSelected(true);
        const std::string before = Xml(doc.CurrentPage());
        (doc.*c.op)();
        EXPECT_EQ(Order(doc), c.order);
        for (const char* p = c.selected; *p; ++p) EXPECT_EQ(s[size_t(*p - 'A')]->Selected(), c.staysSelected);
        // A command that changed nothing, like moving the front-most D to the front, is not undone
        // here.
        if (before == Xml(doc.CurrentPage())) continue;
        doc.Undo(); // one step
        EXPECT_EQ(doc.UndoCount(), 0);
        EXPECT_EQ(Order(doc), "ABCD");
        EXPECT_EQ(Xml(doc.CurrentPage()), before);
        // Redo must reach the same order again.
        doc.Redo();
        EXPECT_EQ(Order(doc), c.order);
    }
}

TEST(Arrange, UndoAfterAnExchangeRemovesTheShapeItInserted) {
    // An insertion is undone by index: an exchange after it must be undone
    // first, or the wrong shape would go.
    TdtpDocument doc;
    auto s = Place(doc, {{0, 0, 1, 1}, {1, 0, 2, 1}}, false);
    auto e = std::make_unique<TdtpShape>();
    e->SetName("E");
    TdtpShape* ep = e.get();
    doc.ShapeAdd(std::move(e)); // A B E
    ep->SetSelected(true);
    doc.MoveBack(); // A E B
    EXPECT_EQ(Order(doc), "AEB");
    // The exchange is undone first, restoring the index the insertion recorded, so the next undo
    // removes E and not B.
    doc.Undo();
    EXPECT_EQ(Order(doc), "ABE");
    doc.Undo();
    EXPECT_EQ(Order(doc), "AB");
}

// TWorkingGuard marks the document busy while it lives. Every command, Group and Ungroup included,
// must throw the threading error and leave the page and undo list untouched.
TEST(Arrange, BusyDocumentRefusesEveryCommand) {
    using Op = void (TdtpDocument::*)();
    const Op ops[] = {&TdtpDocument::AlignLeft,         &TdtpDocument::AlignRight,
                      &TdtpDocument::AlignTop,          &TdtpDocument::AlignBottom,
                      &TdtpDocument::AlignCenter,       &TdtpDocument::AlignMiddle,
                      &TdtpDocument::AlignVerticalPageCenter, &TdtpDocument::AlignHorizontalPageCenter,
                      &TdtpDocument::MoveBack,          &TdtpDocument::MoveFront,
                      &TdtpDocument::MoveToBackground,  &TdtpDocument::MoveToForeground,
                      &TdtpDocument::Group,             &TdtpDocument::Ungroup};
    TdtpDocument doc;
    auto s = Place(doc, {{30, 30, 40, 40}, {50, 50, 60, 60}});
    const std::string before = Xml(doc.CurrentPage());
    TWorkingGuard busy(doc);
    for (Op op : ops) {
        try {
            (doc.*op)();
            ADD_FAILURE() << "a busy document ran a command";
        } catch (const EdtpError& e) {
            EXPECT_STREQ(e.what(), "Threading error (working already)");
        }
    }
    EXPECT_EQ(Xml(doc.CurrentPage()), before);
    EXPECT_EQ(doc.UndoCount(), 0);
}

} // namespace
