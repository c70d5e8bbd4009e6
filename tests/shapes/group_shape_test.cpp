// Groups and placeholders: the document's Group and Ungroup commands (order,
// places and angles, selection, one undo step each, archive streams kept),
// the placeholder's children with and without its text, ShowPlaceholder,
// and placeholders loading back as placeholders.
#include "shapes/group_shape.h"

#include "base/storage.h"
#include "shapes/polygon_shape.h"
#include "shape_test_util.h"

#include <gtest/gtest.h>

#include <map>

namespace orlenza {
namespace {

using test::XmlOf;

// A shape that keeps bytes in an archive stream of its own.
class TStreamShape : public TdtpShape {
public:
    const char* ClassName() const override { return "TTestStreamShape"; }
    std::unique_ptr<TdtpShape> NewInstance() const override { return std::make_unique<TStreamShape>(); }
    std::string FStream;
    void SaveToXml(TXmlNode node) const override {
        TdtpShape::SaveToXml(node);
        WriteString(node, "Stream", FStream);
    }
    void LoadFromXml(TXmlNode node) override {
        TdtpShape::LoadFromXml(node);
        FStream = ReadString(node, "Stream", "");
    }
    void AddArchiveResourceNames(std::vector<std::string>& names) const override {
        TdtpShape::AddArchiveResourceNames(names);
        if (!FStream.empty()) names.push_back(FStream);
    }
};

struct Registered {
    Registered() {
        test::RegisterShapes();
        RegisterShapeClass("TTestStreamShape", &MakeShape<TStreamShape>);
    }
} const registered;

std::string Order(const TdtpDocument& doc) {
    std::string s;
    for (int i = 0; i < doc.ShapeCount(); ++i) s += doc.Shapes(i)->Name().empty() ? "*" : doc.Shapes(i)->Name();
    return s;
}

// Ten named shapes A .. J on the page, each 10 mm wide, at x = 10 i.
std::vector<TdtpShape*> Ten(TdtpDocument& doc) {
    std::vector<TdtpShape*> r;
    for (int i = 0; i < 10; ++i) {
        auto s = std::make_unique<TdtpRectangleShape>();
        s->SetName(std::string(1, char('A' + i)));
        s->SetDocBounds(float(10 * i), float(5 * i), 10, 8);
        r.push_back(s.get());
        doc.ShapeAdd(std::move(s));
    }
    doc.UndoClear();
    return r;
}

TEST(Group, GroupKeepsTheStackingOrderAndTakesTheLowestPlace) {
    TdtpDocument doc;
    auto s = Ten(doc);
    for (int i : {2, 5, 7}) s[size_t(i)]->SetSelected(true);
    doc.Group();
    EXPECT_EQ(Order(doc), "AB*DEGIJ");
    TdtpShape* g = doc.Shapes(2);
    EXPECT_STREQ(g->ClassName(), "TdtpGroupShape");
    EXPECT_EQ(doc.FocusedShape(), g);
    EXPECT_TRUE(g->Selected());
    EXPECT_EQ(doc.SelectionCount(), 1);
    ASSERT_EQ(g->ShapeCount(), 3);
    EXPECT_EQ(g->GetShape(0)->Name() + g->GetShape(1)->Name() + g->GetShape(2)->Name(), "CFH");
    // The group is the union of the shapes; they stay where they were on the page.
    EXPECT_EQ(g->DocRect(), TFloatRect(20, 10, 80, 43));
    TFloatPoint origin = g->ShapeToParent(g->GetShape(1)->ShapeToParent({0, 0}));
    EXPECT_NEAR(origin.X, 50, 1e-4);
    EXPECT_NEAR(origin.Y, 25, 1e-4);
    for (auto& c : g->ShapeList()) {
        EXPECT_FALSE(c->AllowSelect());
        EXPECT_FALSE(c->Selected());
    }

    // A single selected shape makes a group of one; nothing selected, nothing.
    doc.ClearSelection();
    s[0]->SetSelected(true);
    doc.Group();
    EXPECT_EQ(doc.Shapes(0)->ShapeCount(), 1);
    doc.ClearSelection();
    int before = doc.ShapeCount();
    doc.Group();
    EXPECT_EQ(doc.ShapeCount(), before);
}

TEST(Group, UngroupPutsChildrenWhereTheyAppeared) {
    struct Case {
        float groupAngle, childAngle, wantAngle;
        TFloatPoint want;
    } cases[] = {{90, 0, 90, {10, 15}}, {300, 100, 40, {0, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.groupAngle);
        TdtpDocument doc;
        auto g = std::make_unique<TdtpGroupShape>();
        auto child = std::make_unique<TdtpRectangleShape>();
        child->SetDocBounds(5, 0, 10, 10);
        child->SetDocAngle(c.childAngle);
        child->SetAllowSelect(false);
        g->ShapeAdd(std::move(child));
        g->SetDocBoundsAndAngle(10, 20, 30, 30, c.groupAngle);
        TdtpGroupShape* gp = g.get();
        doc.ShapeAdd(std::move(g));
        gp->SetSelected(true);
        TdtpShape* kid = gp->GetShape(0);
        TFloatPoint seen = kid->ShapeToDoc({3, 4});
        doc.Ungroup();
        ASSERT_EQ(doc.ShapeCount(), 1);
        EXPECT_EQ(doc.Shapes(0), kid);
        EXPECT_NEAR(kid->DocAngle(), c.wantAngle, 1e-3);
        if (c.groupAngle == 90) {
            EXPECT_NEAR(kid->DocLeft(), c.want.X, 1e-4);
            EXPECT_NEAR(kid->DocTop(), c.want.Y, 1e-4);
        }
        // The picture does not move.
        TFloatPoint now = kid->ShapeToDoc({3, 4});
        EXPECT_NEAR(now.X, seen.X, 1e-3);
        EXPECT_NEAR(now.Y, seen.Y, 1e-3);
        EXPECT_TRUE(kid->AllowSelect());
        EXPECT_TRUE(kid->Selected());
    }
}

TEST(Group, UngroupReleasesEverySelectedGroupOnce) {
    TdtpDocument doc;
    auto s = Ten(doc);
    s[1]->SetSelected(true);
    s[2]->SetSelected(true);
    doc.Group(); // A (BC) D ...
    doc.ClearSelection();
    doc.Shapes(0)->SetSelected(true);
    doc.Shapes(1)->SetSelected(true);
    doc.Group(); // (A(BC)) D ...
    doc.ClearSelection();
    doc.Shapes(1)->SetSelected(true);
    doc.Shapes(2)->SetSelected(true);
    doc.Group(); // (A(BC)) (DE) F ...
    ASSERT_EQ(Order(doc), "**FGHIJ");
    doc.Shapes(0)->SetSelected(true);
    doc.Shapes(1)->SetSelected(true);
    doc.Ungroup();
    // Both released; the inner group (BC) came out whole.
    EXPECT_EQ(Order(doc), "A*DEFGHIJ");
    EXPECT_EQ(doc.Shapes(1)->ShapeCount(), 2);
    EXPECT_EQ(doc.SelectionCount(), 4);
}

TEST(Group, GroupAndUngroupAreOneUndoStepEach) {
    TdtpDocument doc;
    auto s = Ten(doc);
    s[3]->SetDocAngle(30);
    s[6]->SetDocAngle(275);
    doc.UndoClear();
    for (int i : {1, 3, 6}) s[size_t(i)]->SetSelected(true);
    const std::string start = XmlOf(*doc.CurrentPage());
    doc.Group();
    const std::string grouped = XmlOf(*doc.CurrentPage());
    doc.Ungroup();
    const std::string ungrouped = XmlOf(*doc.CurrentPage());
    // Group then Ungroup: every shape back at its place and angle.
    for (TdtpShape* x : s) {
        ASSERT_EQ(x->Parent(), doc.CurrentPage());
        int i = x->Name()[0] - 'A';
        EXPECT_NEAR(x->DocLeft(), 10 * i, 1e-3) << x->Name();
        EXPECT_NEAR(x->DocTop(), 5 * i, 1e-3) << x->Name();
    }
    EXPECT_NEAR(s[3]->DocAngle(), 30, 1e-3);
    EXPECT_NEAR(s[6]->DocAngle(), 275, 1e-3);
    EXPECT_EQ(Order(doc), "ABDGCEFHIJ");

    for (int round = 0; round < 2; ++round) {
        doc.Undo(); // the whole Ungroup
        EXPECT_EQ(XmlOf(*doc.CurrentPage()), grouped);
        doc.Undo(); // the whole Group
        EXPECT_EQ(XmlOf(*doc.CurrentPage()), start);
        EXPECT_EQ(doc.UndoCount(), 0);
        doc.Redo();
        EXPECT_EQ(XmlOf(*doc.CurrentPage()), grouped);
        doc.Redo();
        EXPECT_EQ(XmlOf(*doc.CurrentPage()), ungrouped);
    }
}

TEST(Group, ArchiveStreamsStayThroughGroupingAndUndo) {
    TdtpDocument doc;
    auto sh = std::make_unique<TStreamShape>();
    sh->SetDocBounds(10, 10, 20, 20);
    sh->FStream = doc.Archive()->GetUniqueStreamName(".dat");
    doc.ArchiveWriteStream(sh->FStream, "photo bytes");
    const std::string name = sh->FStream;
    TdtpShape* p = sh.get();
    doc.ShapeAdd(std::move(sh));
    doc.UndoClear();
    p->SetSelected(true);
    doc.Group();
    EXPECT_EQ(doc.ArchiveReadStream(name), "photo bytes");
    doc.Ungroup();
    EXPECT_EQ(doc.ArchiveReadStream(name), "photo bytes");
    doc.Undo();
    doc.Undo();
    EXPECT_EQ(doc.ArchiveReadStream(name), "photo bytes");
    doc.Redo();
    EXPECT_EQ(doc.ArchiveReadStream(name), "photo bytes");
    // Deleting the shape for real deletes its stream.
    doc.Shapes(0)->SetSelected(true);
    doc.DeleteSelectedShapes();
    EXPECT_FALSE(doc.ArchiveStreamExists(name));
}

TEST(Placeholder, ChildrenClearShowAndLoad) {
    {
        TdtpPlaceHolder ph;
        EXPECT_EQ(ph.DocRect(), TFloatRect(0, 0, 40, 30));
        ASSERT_EQ(ph.ShapeCount(), 1); // no text module here
        auto* r = dynamic_cast<TdtpRectangleShape*>(ph.GetShape(0));
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->FillColor(), 0xFFFFFF);
        EXPECT_EQ(r->OutlineColor(), 0xFFFFFF);
        EXPECT_EQ(r->OutlineWidth(), 0);
        EXPECT_TRUE(r->AutoCreated());
        EXPECT_EQ(r->Anchors(), TShapeAnchors({saSizeXProp, saSizeYProp, saLeftLock, saTopLock}));
        EXPECT_TRUE(ph.IsGroup() && ph.IsPlaceholder());
    }
    // With the text module's hint text: its box 2 mm inside the rectangle.
    SetPlaceholderTextFactory([]() -> std::unique_ptr<TdtpShape> {
        auto t = std::make_unique<TdtpShape>();
        t->SetName("hint");
        return t;
    });
    TdtpPlaceHolder ph;
    SetPlaceholderTextFactory(nullptr);
    ASSERT_EQ(ph.ShapeCount(), 2);
    EXPECT_EQ(ph.GetShape(1)->DocRect(), TFloatRect(2, 2, 38, 28));
    EXPECT_TRUE(ph.GetShape(1)->AutoCreated());
    EXPECT_EQ(ph.DocRect(), TFloatRect(0, 0, 40, 30));
    ph.ShapeAdd(std::make_unique<TdtpShape>());
    ph.Clear();
    EXPECT_EQ(ph.ShapeCount(), 2);

    // A shape carrying a placeholder shows and hides it; one whose first
    // child is something else is left alone.
    TdtpShape owner;
    owner.CreatePlaceholder();
    ASSERT_TRUE(owner.GetShape(0)->IsPlaceholder());
    owner.ShowPlaceholder(false);
    EXPECT_FALSE(owner.GetShape(0)->Visible());
    owner.ShowPlaceholder(true);
    EXPECT_TRUE(owner.GetShape(0)->Visible());
    TdtpShape other;
    other.ShapeAdd(std::make_unique<TdtpGroupShape>());
    other.ShowPlaceholder(false);
    EXPECT_TRUE(other.GetShape(0)->Visible());

    // Stored and loaded back, the placeholder is one again and its children
    // are reused, not doubled.
    const std::string xml = XmlOf(owner);
    auto copy = test::FromXml(xml);
    ASSERT_EQ(copy->ShapeCount(), 1);
    ASSERT_TRUE(copy->GetShape(0)->IsPlaceholder());
    EXPECT_EQ(copy->GetShape(0)->ShapeCount(), 1);
    EXPECT_EQ(XmlOf(*copy), xml);
}

} // namespace
} // namespace orlenza
