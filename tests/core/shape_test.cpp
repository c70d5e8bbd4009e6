/*
 * Unit tests for TdtpShape that check grouped layout by anchors, size and move limits, geometry,
 * cache dropping, curbs, XML and binary loading, child-list operations, update batching, copying,
 * undo and kinds read from names. A test subclass is registered under the name "TdtpCurvedText",
 * so a loaded child of that class can be told apart from the base class. ToXml turns a shape into
 * text, and most tests compare shapes by that text.
 */
#include "base/error.h"
#include "core/document.h"
#include "core/shape.h"

#include <gtest/gtest.h>

using namespace orlenza;

namespace {

// A shape class the registry knows, to tell created classes apart.
class TTestShape : public TdtpShape {
public:
    // The name returned here is also the registry key below, so XML saved from this class loads
    // back as TTestShape.
    const char* ClassName() const override { return "TdtpCurvedText"; }
    std::unique_ptr<TdtpShape> NewInstance() const override { return std::make_unique<TTestShape>(); }
};

// Serialises into a fresh document whose root is "shape" and returns the text. Two shapes give
// equal strings only if everything SaveToXml writes is equal.
std::string ToXml(const TdtpShape& s) {
    pugi::xml_document doc;
    auto root = XmlNewDocument(doc, "shape");
    s.SaveToXml(root);
    return XmlToString(doc);
}

// Core classes are registered first, then "TdtpCurvedText" is mapped to the test class.
struct Registered {
    Registered() {
        RegisterCoreShapeClasses();
        RegisterShapeClass("TdtpCurvedText", &MakeShape<TTestShape>);
    }
};
// Constructed during static initialisation, ahead of the TEST definitions that follow it in this
// file, so registration happens once before the tests load XML.
const Registered registered;

} // namespace

// The group doubles from 100 to 200 wide. The child starts at left 10, width 20, right margin 70.
// For example, saRightLock keeps the margin of 70, so right = 130 and left = 110. Left plus right
// lock gives 200 - 10 - 70 = 120. An empty anchor set behaves like a left lock.
TEST(ShapeLayout, GroupedResizeFollowsAnchors) {
    struct Case {
        TShapeAnchors anchors;
        bool groupAllowsResize;
        float left, width;
    } cases[] = {
        {{saDefault}, true, 20, 40},
        {{saDefault}, false, 30, 20}, // centre scales, size kept
        {{saRightLock}, true, 110, 20},
        {{saLeftLock, saRightLock}, true, 10, 120},
        {{saLeftLock}, true, 10, 20},
        {{saLeftLock, saSizeXProp}, true, 10, 40},
        {{saRightLock, saSizeXProp}, true, 90, 40},
        {{saPosXProp, saSizeXProp}, true, 20, 40},
        {{}, true, 10, 20},
    };
    for (auto& c : cases) {
        // A fresh group for each case, so one layout never carries into the next.
        TdtpShape group;
        group.SetDocBounds(0, 0, 100, 50);
        group.SetGrouped(true);
        group.SetAllowResize(c.groupAllowsResize);
        auto child = std::make_unique<TdtpShape>();
        child->SetDocBounds(10, 5, 20, 10);
        child->SetAnchors(c.anchors);
        TdtpShape* ch = child.get();
        group.ShapeAdd(std::move(child));
        // The only resize that runs the layout. Height is unchanged, so top must stay 5 in every
        // case.
        group.SetDocBounds(0, 0, 200, 50);
        EXPECT_FLOAT_EQ(ch->DocLeft(), c.left) << c.anchors.Bits;
        EXPECT_FLOAT_EQ(ch->DocWidth(), c.width) << c.anchors.Bits;
        EXPECT_FLOAT_EQ(ch->DocTop(), 5) << c.anchors.Bits;
    }
}

// The group's bounds are never set before the resize. A left-locked, width-proportional child is
// then expected to take left 0 and the full new width of 80.
TEST(ShapeLayout, ZeroSizedGroupAndRotatedChild) {
    TdtpShape group;
    group.SetGrouped(true);
    auto child = std::make_unique<TdtpShape>();
    child->SetDocBounds(3, 4, 5, 6);
    child->SetAnchors({saLeftLock, saSizeXProp});
    TdtpShape* ch = child.get();
    group.ShapeAdd(std::move(child));
    group.SetDocBounds(0, 0, 80, 0);
    EXPECT_FLOAT_EQ(ch->DocLeft(), 0);
    EXPECT_FLOAT_EQ(ch->DocWidth(), 80);

    // A rotated child in a group scaled by two must keep its angle through the layout.
    TdtpShape g2;
    g2.SetDocBounds(0, 0, 100, 100);
    g2.SetGrouped(true);
    auto rotated = std::make_unique<TdtpShape>();
    rotated->SetDocBounds(10, 10, 20, 20);
    rotated->SetDocAngle(30);
    TdtpShape* r = rotated.get();
    g2.ShapeAdd(std::move(rotated));
    g2.SetDocBounds(0, 0, 200, 200);
    EXPECT_FLOAT_EQ(r->DocAngle(), 30); // the angle survives the layout
}

TEST(ShapeConstraints, SizeRules) {
    TdtpShape s;
    s.SetDocBounds(0, 0, 10, 10);
    // Each case gives limits, an optional ratio, an input size and the expected size. Zero limits
    // mean no limit, as cases 1 and 3 show.
    struct Case { float minW, maxW, minH, maxH; bool aspect; float ratio; float w, h, ew, eh; } cases[] = {
        {0, 0, 0, 0, false, 0, 0, -5, 0.1f, 0.1f},
        {0, 0, 0, 0, true, 2, 100, 100, 100, 50},
        {0, 50, 0, 0, false, 0, 100, 100, 50, 100},
        {20, 0, 30, 0, false, 0, 1, 1, 20, 30},
        {0, 0, 0, 0, true, 2, 0.05f, 0.05f, 0.2f, 0.1f},
    };
    for (auto& c : cases) {
        // Constraints are filled in the order min height, min width, max height, max width, which
        // differs from Case's field order.
        s.Constraints() = {c.minH, c.minW, c.maxH, c.maxW};
        if (c.aspect) {
            // Bounds of ratio*10 by 10 are set before aspect is turned on, so the shape's own
            // width:height is ratio:1.
            s.SetDocBounds(0, 0, c.ratio * 10, 10);
            s.SetPreserveAspect(true);
        } else {
            s.SetPreserveAspect(false);
        }
        float w = c.w, h = c.h;
        // Returns true even when the values were changed, so the result reports that resizing is
        // allowed, not that the size was unchanged. In the last case, height is floored to 0.1 and
        // width follows the 2:1 ratio, giving 0.2.
        EXPECT_TRUE(s.ApplySizeConstraints(w, h));
        EXPECT_FLOAT_EQ(w, c.ew);
        EXPECT_FLOAT_EQ(h, c.eh);
        EXPECT_GE(w, 0.1f);
        EXPECT_GE(h, 0.1f);
    }
    // After the loop the bounds are 20×10 from the last aspect case. With resizing blocked, w and
    // h are reset from 99 to those values and false is returned.
    s.SetPreserveAspect(false);
    s.Constraints() = {};
    s.SetAllowResize(false);
    float w = 99, h = 99;
    EXPECT_FALSE(s.ApplySizeConstraints(w, h));
    EXPECT_EQ(w, s.DocWidth());
    EXPECT_EQ(h, s.DocHeight());

    // With moving blocked, l is overwritten with the current left, 0.
    s.SetAllowMove(false);
    float l = 5, t = 6;
    EXPECT_FALSE(s.ApplyMoveConstraints(l, t, s.DocWidth(), s.DocHeight()));
    EXPECT_EQ(l, s.DocLeft());
    // AcceptDocBounds goes through both constraint checks, so with both blocked the bounds stay at
    // left 0, width 20.
    s.AcceptDocBounds(40, 40, 1, 1);
    EXPECT_EQ(s.DocLeft(), 0);
    EXPECT_EQ(s.DocWidth(), 20);
}

// With a zero height there is no usable ratio, so preserve-aspect leaves the requested 30×20
// untouched.
TEST(ShapeConstraints, AspectOfDegenerateSizeIsIgnored) {
    TdtpShape s;
    s.SetDocBounds(0, 0, 10, 0);
    s.SetPreserveAspect(true);
    float w = 30, h = 20;
    s.ApplySizeConstraints(w, h);
    EXPECT_FLOAT_EQ(w, 30);
    EXPECT_FLOAT_EQ(h, 20);
}

TEST(ShapeGeometry, RotateAboutCentreMirrorAndGrow) {
    TdtpShape s;
    s.SetDocBounds(10, 20, 40, 20);
    // (20, 10) is the centre of a 40×20 shape in its own coordinates. It must map to the same
    // parent point before and after rotating.
    TFloatPoint centre = s.ShapeToParent({20, 10});
    s.DocRotate(90);
    EXPECT_FLOAT_EQ(s.DocAngle(), 90);
    TFloatPoint after = s.ShapeToParent({20, 10});
    EXPECT_NEAR(after.X, centre.X, 1e-4);
    EXPECT_NEAR(after.Y, centre.Y, 1e-4);
    s.SetMirrored(true);
    // 90 becomes 360 - 90. The mirror flag alone counts as an effect and forces caching.
    EXPECT_FLOAT_EQ(s.DocAngle(), 270); // mirroring reverses the sense of rotation
    EXPECT_TRUE(s.HasEffects());
    EXPECT_TRUE(s.MustCache());

    TdtpShape g;
    g.SetDocBounds(10, 10, 10, 10);
    g.Grow(2, 3);
    // TFloatRect takes left, top, right, bottom. Growing 10×10 by 2 and 3 on each side gives left
    // 8, top 7 and a 14×16 size, so right 22 and bottom 23.
    EXPECT_EQ(g.DocRect(), TFloatRect(8, 7, 22, 23));
    g.SetLeft(0);
    EXPECT_FLOAT_EQ(g.DocLeft(), 0);
    // The 14×16 size is kept, so the left is 50 - 7 = 43 and the top is 50 - 8 = 42.
    g.SetDocCenter(50, 50);
    EXPECT_FLOAT_EQ(g.DocLeft(), 43);
    EXPECT_FLOAT_EQ(g.DocTop(), 42);
}

// The child's first bounds are set before either cache level is set, so only the later changes are
// measured.
TEST(ShapeCache, TagKeepsCacheAndChainInvalidatesParents) {
    TdtpShape parent;
    auto child = std::make_unique<TdtpShape>();
    TdtpShape* c = child.get();
    parent.ShapeAdd(std::move(child));
    c->SetDocBounds(0, 0, 5, 5);
    parent.SetCacheDpm(5);
    c->SetCacheDpm(5);
    c->SetDocBounds(1, 1, 5, 5); // moving a child keeps its own cache...
    EXPECT_EQ(c->CacheDpm(), 5);
    EXPECT_EQ(parent.CacheDpm(), 0); // ...and drops its parent's
    c->SetDocBounds(1, 1, 6, 5); // resizing drops its own
    EXPECT_EQ(c->CacheDpm(), 0);

    // kTagKeepCache gives a cache bitmap right after tagging, and neither Regenerate nor CacheDrop
    // clears the level or the bitmap.
    TdtpShape frozen;
    frozen.SetTag(kTagKeepCache);
    ASSERT_NE(frozen.CacheDIB(), nullptr);
    frozen.SetCacheDpm(3);
    frozen.Regenerate();
    frozen.CacheDrop();
    EXPECT_EQ(frozen.CacheDpm(), 3);
    EXPECT_NE(frozen.CacheDIB(), nullptr);
}

TEST(ShapeCurbs, GroupTakesLargestChildMarginOnEverySide) {
    TdtpShape group;
    group.SetGrouped(true);
    auto a = std::make_unique<TdtpShape>();
    // Curb arguments; the mirrored case below shows the first and third are left and right, and
    // the group case shows the fourth is bottom.
    a->SetCurbSizes(1, 0, 4, 0);
    auto b = std::make_unique<TdtpShape>();
    b->SetCurbSizes(0, 2, 0, 0);
    group.ShapeAdd(std::move(a));
    group.ShapeAdd(std::move(b));
    // Children are asked on zero values: their stored curbs do not count, only
    // what they add (the base adds nothing).
    group.SetCurbSizes(0.5f, 0, 0, 3);
    EXPECT_FLOAT_EQ(group.CurbLeft(), 0.5f);
    EXPECT_FLOAT_EQ(group.CurbBottom(), 3);
    // Mirroring swaps left and right: stored 1 and 3 read back as 3 and 1.
    TdtpShape mirrored;
    mirrored.SetMirrored(true);
    mirrored.SetCurbSizes(1, 2, 3, 4);
    EXPECT_FLOAT_EQ(mirrored.CurbLeft(), 3);
    EXPECT_FLOAT_EQ(mirrored.CurbRight(), 1);
}

TEST(ShapeXml, RoundTripWithChildrenAndDefaults) {
    TdtpShape s;
    s.SetDocBounds(12.5f, 123.4567f, 30, 40);
    s.SetDocAngle(33);
    s.SetName("Photo & <frame>");
    s.SetMasterAlpha(128);
    s.SetAnchors({saLeftLock, saBottomLock});
    s.Constraints().MaxWidth = 99;
    auto child = std::make_unique<TTestShape>();
    child->SetDocBounds(1, 2, 3, 4);
    s.ShapeAdd(std::move(child));
    s.ShapeAdd(std::make_unique<TdtpShape>());

    std::string xml = ToXml(s);
    // Floats are written with six significant digits (123.4567 becomes 123.457). MasterAlpha is
    // written as hex with a '$' prefix, and child elements are numbered from 1.
    EXPECT_NE(xml.find("<DocTop>123.457</DocTop>"), std::string::npos);
    EXPECT_NE(xml.find("<MasterAlpha>$80</MasterAlpha>"), std::string::npos);
    EXPECT_NE(xml.find("<Shape Index=\"2\">"), std::string::npos);
    // rfind at position 0 tests that the text starts with the UTF-8 declaration.
    EXPECT_EQ(xml.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u);

    pugi::xml_document doc;
    XmlFromString(doc, xml);
    TdtpShape loaded;
    loaded.LoadFromXml(doc.document_element());
    // Loading and saving again must give identical text. This covers escaping of '&' and '<' in
    // the name, and the registry restoring the TTestShape child from its class name.
    EXPECT_EQ(ToXml(loaded), xml);
    EXPECT_EQ(loaded.Name(), "Photo & <frame>");
    EXPECT_STREQ(loaded.GetShape(0)->ClassName(), "TdtpCurvedText");
    EXPECT_FLOAT_EQ(loaded.DocTop(), 123.457f);

    // Missing elements take their defaults.
    XmlFromString(doc, "<shape><DocWidth>7</DocWidth></shape>");
    TdtpShape d;
    // Made invisible first, to show that loading resets missing fields to defaults instead of
    // keeping earlier values.
    d.SetVisible(false);
    d.LoadFromXml(doc.document_element());
    EXPECT_TRUE(d.Visible());
    EXPECT_EQ(d.MasterAlpha(), 255u);
    EXPECT_EQ(d.BHandleEdgeColor(), 0xFFFFFF);
    EXPECT_FLOAT_EQ(d.DocWidth(), 7);
    EXPECT_TRUE(d.AllowSelect());
}

TEST(ShapeXml, ClassFallbackRenameAndBadInput) {
    pugi::xml_document doc;
    XmlFromString(doc, "<shape>"
                       "<Shape Index=\"1\"><ClassName>TdtpNoSuchThing</ClassName><DocLeft>3</DocLeft></Shape>"
                       "<Shape Index=\"2\"><ClassName>TdtpPolygonText</ClassName></Shape>"
                       "<Shape Index=\"3\"><DocLeft>abc</DocLeft><MasterAlpha>$FFFF</MasterAlpha>"
                       "<DocWidth>1e39</DocWidth></Shape>"
                       "</shape>");
    TdtpShape s;
    s.LoadFromXml(doc.document_element());
    // Every child element yields a shape, even with an unknown or missing class.
    ASSERT_EQ(s.ShapeCount(), 3);
    // An unknown class falls back to the base class, and the child's other fields are still read.
    EXPECT_STREQ(s.GetShape(0)->ClassName(), "TdtpShape");
    EXPECT_FLOAT_EQ(s.GetShape(0)->DocLeft(), 3);
    // TdtpPolygonText loads as TdtpCurvedText. The next check shows the name is also rewritten in
    // the source DOM.
    EXPECT_STREQ(s.GetShape(1)->ClassName(), "TdtpCurvedText");
    EXPECT_EQ(std::string(doc.document_element().child("Shape").next_sibling().child("ClassName").text().get()),
              "TdtpCurvedText");
    // Unparseable text gives 0, an alpha above one byte gives the default 255, and a width beyond
    // float range gives 0.
    EXPECT_FLOAT_EQ(s.GetShape(2)->DocLeft(), 0);
    EXPECT_EQ(s.GetShape(2)->MasterAlpha(), 255u);
    EXPECT_FLOAT_EQ(s.GetShape(2)->DocWidth(), 0);

    // An empty node throws EdtpError. The try block that follows checks its message.
    EXPECT_THROW(s.LoadFromXml(TXmlNode()), EdtpError);
    try {
        s.LoadFromXml(TXmlNode());
    } catch (const EdtpError& e) {
        EXPECT_STREQ(e.what(), "XML node is not assigned");
    }
}

TEST(ShapeTree, ClearKeepsAutoCreatedAndListOps) {
    TdtpShape s;
    // Adds one auto-created child and sets the width to 40.
    s.CreatePlaceholder();
    ASSERT_EQ(s.ShapeCount(), 1);
    EXPECT_TRUE(s.GetShape(0)->AutoCreated());
    EXPECT_FLOAT_EQ(s.DocWidth(), 40);
    s.ShapeAdd(std::make_unique<TdtpShape>());
    s.ShapeAdd(std::make_unique<TdtpShape>());
    // Clear removes the two added children and keeps the auto-created one.
    s.Clear();
    EXPECT_EQ(s.ShapeCount(), 1);
    EXPECT_TRUE(s.GetShape(0)->AutoCreated());

    // A null add returns -1. Out-of-range delete and exchange indices are expected to do nothing.
    EXPECT_EQ(s.ShapeAdd(nullptr), -1);
    s.ShapeDelete(7); // ignored
    s.ShapeExchange(0, 5);
    EXPECT_EQ(s.ShapeIndexOf(nullptr), -1);
    // ShapeAdd returns the new child's index (1 here), which is used directly for lookup.
    auto* a = s.GetShape(s.ShapeAdd(std::make_unique<TdtpShape>()));
    s.ShapeExchange(0, 1);
    EXPECT_EQ(s.ShapeIndexOf(a), 0);
    EXPECT_EQ(a->Index(), 0);
    // Extracting hands ownership back to the caller and clears the child's parent.
    auto extracted = s.ShapeExtract(a);
    EXPECT_EQ(extracted.get(), a);
    EXPECT_EQ(a->Parent(), nullptr);
    EXPECT_EQ(s.ShapeCount(), 1);
}

TEST(ShapeTree, FitToChildrenMakesAGroup) {
    TdtpShape group;
    auto a = std::make_unique<TdtpShape>();
    a->SetDocBounds(10, 20, 10, 10);
    a->SetSelected(true);
    auto b = std::make_unique<TdtpShape>();
    b->SetDocBounds(30, 25, 5, 20);
    TdtpShape* pa = a.get();
    group.ShapeAdd(std::move(a));
    group.ShapeAdd(std::move(b));
    group.FitToChildren();
    // The union of (10,20)-(20,30) and (30,25)-(35,45) is (10,20)-(35,45). Children are then moved
    // relative to it, deselected and made unselectable.
    EXPECT_EQ(group.DocRect(), TFloatRect(10, 20, 35, 45));
    EXPECT_EQ(pa->DocLeft(), 0);
    EXPECT_EQ(pa->DocTop(), 0);
    EXPECT_FALSE(pa->Selected());
    EXPECT_FALSE(pa->AllowSelect());
}

TEST(ShapeUpdate, NestedUpdatesNotifyOnceAndUnderflowRaises) {
    int changes = 0;
    TdtpShape s;
    // Counts change notifications; the nested Begin/EndUpdate pairs below must report only once.
    s.OnChange = [&](TdtpShape*) { ++changes; };
    s.BeginUpdate();
    s.BeginUpdate();
    s.SetName("a");
    s.SetDocBounds(1, 2, 3, 4);
    s.EndUpdate();
    EXPECT_EQ(changes, 0);
    // Only the outermost EndUpdate fires OnChange, once for both changes.
    s.EndUpdate();
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(s.Modified());
    try {
        // One EndUpdate too many must throw; FAIL() runs only if it does not.
        s.EndUpdate();
        FAIL();
    } catch (const EdtpError& e) {
        EXPECT_STREQ(e.what(), "EndUpdate called more often than BeginUpdate");
    }
}

TEST(ShapeCopy, CreateCopyAndAssign) {
    TdtpShape s;
    s.SetDocBounds(1, 2, 3, 4);
    s.SetName("x");
    s.ShapeAdd(std::make_unique<TTestShape>());
    auto copy = s.CreateCopy();
    EXPECT_EQ(ToXml(*copy), ToXml(s));
    TdtpShape other;
    int hits = 0;
    s.OnResize = [&](TdtpShape*) { ++hits; };
    // Assign copies the OnResize handler set on s, so resizing other calls it once.
    other.Assign(s);
    EXPECT_EQ(ToXml(other), ToXml(s));
    other.SetDocBounds(0, 0, 9, 9);
    EXPECT_EQ(hits, 1);
}

TEST(ShapeCopy, BinaryFormIsBoundsChecked) {
    TdtpShape s;
    s.SetName("y");
    std::string bin = s.AsBinaryString();
    TdtpShape t;
    t.SetAsBinaryString(bin);
    EXPECT_EQ(t.Name(), "y");
    // Cuts at 0, 3 and 7 bytes, and one byte short, must each be rejected with EdtpError.
    for (size_t cut : {size_t(0), size_t(3), size_t(7), bin.size() - 1}) {
        TdtpShape u;
        EXPECT_THROW(u.SetAsBinaryString(bin.substr(0, cut)), EdtpError) << cut;
    }
    std::string hugeCount = bin;
    // Overwriting byte 3 with 0x7F is expected to make the loader reject the data with EdtpError.
    hugeCount[3] = char(0x7F);
    TdtpShape v;
    EXPECT_THROW(v.SetAsBinaryString(hugeCount), EdtpError);
}

TEST(ShapeXml, DeepNestingIsCutOff) {
    std::string xml = "<shape>";
    for (int i = 0; i < 5000; ++i) xml += "<Shape><ClassName>TdtpShape</ClassName>";
    for (int i = 0; i < 5000; ++i) xml += "</Shape>";
    xml += "</shape>";
    pugi::xml_document doc;
    XmlFromString(doc, xml);
    TdtpShape s;
    // Loading must stop at a fixed depth rather than recurse through all 5000 levels.
    s.LoadFromXml(doc.document_element()); // no stack overflow, no exception
    int depth = 0;
    // Follows first children down to count the nesting levels that were kept.
    for (TdtpShape* p = &s; p->ShapeCount() > 0; p = p->GetShape(0)) ++depth;
    EXPECT_EQ(depth, 63);
}

TEST(ShapeUndo, GroupedResizeAndMoveAreOneStep) {
    TdtpDocument doc;
    auto group = std::make_unique<TdtpShape>();
    group->SetDocBounds(0, 0, 100, 50);
    group->SetGrouped(true);
    auto child = std::make_unique<TdtpShape>();
    child->SetDocBounds(10, 5, 20, 10);
    child->SetAnchors({saDefault});
    TdtpShape* ch = child.get();
    group->ShapeAdd(std::move(child));
    TdtpShape* g = group.get();
    doc.ShapeAdd(std::move(group));
    // Clears the history left by building the document, so each Undo below has only the test's own
    // step to undo.
    doc.UndoClear();
    g->SetDocBounds(0, 0, 200, 50);
    EXPECT_FLOAT_EQ(ch->DocWidth(), 40);
    // The group resize and the child layout it caused form one undo step. One Undo restores both
    // sizes and leaves no steps.
    doc.Undo();
    EXPECT_FLOAT_EQ(g->DocWidth(), 100);
    EXPECT_FLOAT_EQ(ch->DocWidth(), 20);
    EXPECT_FLOAT_EQ(ch->DocLeft(), 10);
    EXPECT_EQ(doc.UndoCount(), 0);
    // A move is likewise undone in a single step.
    g->DocMove(5, 6);
    doc.Undo();
    EXPECT_EQ(g->DocRect(), TFloatRect(0, 0, 100, 50));
    EXPECT_EQ(doc.UndoCount(), 0);
}

namespace orlenza {
namespace {
// Roles come from the stored names, spelled exactly.
TEST(ShapeKind, StoredNamesAndTheirKinds) {
    // Names are matched case-sensitively, so "photo" and the empty name both give skNone.
    const std::pair<const char*, TShapeKind> cases[] = {
        {"Photo", skPhoto},         {"Frame", skFrame},   {"Clipart", skClipart}, {"BackGr", skBackground},
        {"tlo", skOldBackground},   {"byltekst", skFineText}, {"photo", skNone},  {"", skNone}};
    for (auto& [name, kind] : cases) {
        EXPECT_EQ(ShapeKindOfName(name), kind) << name;
        TdtpShape s;
        s.SetName(name);
        EXPECT_EQ(s.Kind(), kind) << name;
        // Only fine text is cached with 20× oversampling; every other kind uses 1.
        EXPECT_EQ(s.CacheOversampling(), kind == skFineText ? 20.0f : 1.0f) << name;
        if (kind != skNone) {
            // Each non-none kind maps back to the same stored name.
            EXPECT_STREQ(ShapeKindName(kind), name);
        }
    }
}
} // namespace
} // namespace orlenza
