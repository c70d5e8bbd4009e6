// The layers panel's model: captions, fitting, selection in step with the
// document, the three marks and the permissions behind them, Check All, a
// page that changes under the list, and the icon cache.
#include "core/layer_model.h"

#include "core/document.h"
#include "core/language.h"
#include "core/page.h"
#include "project/engine_setup.h"
#include "shapes/polygon_shape.h"
#include "text/text_base_shape.h"

#include <gtest/gtest.h>

namespace orlenza {
namespace {

TLayerTexts EnglishTexts() {
    static TLanguages lang;
    return [](std::string_view c) { return lang.Text(c); };
}

class Layers : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterEngineClasses();
        doc.SetDefaultPageWidth(150);
        doc.SetDefaultPageHeight(100);
        doc.SetPageCount(2);
        doc.SetCurrentPageIndex(0);
        page = doc.Pages(0);
    }
    TdtpShape* Add(const char* cls, const char* name = "", TdtpPage* on = nullptr) {
        auto s = CreateShapeByClassName(cls);
        s->SetName(name);
        s->SetDocBounds(10, 10, 40, 20);
        TdtpShape* raw = s.get();
        (on ? on : page)->ShapeAdd(std::move(s));
        return raw;
    }
    std::vector<bool> DocSelection() const {
        std::vector<bool> v;
        for (int i = 0; i < page->ShapeCount(); ++i) v.push_back(page->GetShape(i)->Selected());
        return v;
    }
    TdtpDocument doc;
    TdtpPage* page = nullptr;
    TLayerModel model{doc, EnglishTexts()};
};

TEST_F(Layers, CaptionsFollowTheClassTable) {
    const struct {
        const char* Class;
        const char* Name;
        const char* Caption;
    } cases[] = {
        {"TdtpEllipseShape", "", "Ellipse 0"},
        {"TdtpRectangleShape", "", "Rectangle 1"},
        {"TdtpRoundRectShape", "", "Rounded Rectangle 2"},
        {"TdtpTriangleShape", "", "Triangle 3"},
        {"TdtpLineShape", "", "Line 4"},
        {"TdtpStarShape", "", "Star 5"},
        {"TdtpBitmapShape", "", "Add Image 6"},
        {"TdtpCropBitmap", "Photo", "Photo 7"},
        {"TdtpCropBitmap", "Clipart", "Clipart 8"},
        // Exact classes only: a snapping photo is no cropping photo.
        {"TdtpSnapBitmap", "Photo", "Shapes 9"},
        {"TdtpExposedMetafile", "Clipart", "Add Metafile 10"},
        {"TdtpGroupShape", "", "Shapes 11"},
        {"TdtpFreehandShape", "", "Shapes 12"},
        // The background by its name, whatever its class, without an index.
        {"TdtpCropBitmap", "BackGr", "Background"},
        {"TdtpRectangleShape", "tlo", "Background"},
    };
    for (auto& c : cases) Add(c.Class, c.Name);
    model.Rebuild();
    ASSERT_EQ(model.Count(), int(std::size(cases)));
    for (int i = 0; i < model.Count(); ++i) {
        EXPECT_EQ(model.Entry(i).Caption, cases[i].Caption) << cases[i].Class << " " << cases[i].Name;
        EXPECT_FALSE(model.Entry(i).IsText);
    }
}

TEST_F(Layers, TextShapesShowTheirTextOnOneLine) {
    for (const char* cls : {"TdtpPolygonText", "TdtpPolygonMemo", "TdtpTextShape", "TdtpCurvedText"}) {
        auto* t = dynamic_cast<TdtpTextBaseShape*>(Add(cls));
        ASSERT_NE(t, nullptr) << cls;
        t->SetTextUtf8("Happy\r\nbirthday \xC3\xA9");
    }
    model.Rebuild();
    for (int i = 0; i < model.Count(); ++i) {
        EXPECT_TRUE(model.Entry(i).IsText);
        EXPECT_EQ(model.Entry(i).Caption, "Happy birthday \xC3\xA9");
    }
}

TEST(LayerCaptionFit, CutsToTheLongestPrefixThatFits) {
    // Fixed metrics: every character (of any byte length) is 10 pixels wide.
    auto width = [](std::string_view s) {
        int n = 0;
        for (char c : s) n += (uint8_t(c) & 0xC0) != 0x80;
        return n * 10;
    };
    const struct {
        const char* Caption;
        int Label, Entry;
        const char* Shown;
    } cases[] = {
        {"Photo 12", 100, 200, "Photo 12"}, // 80 wide in 100: whole
        {"Photo 12", 80, 200, "Photo 12"},  // a label as wide as the text shows it whole
        {"Photo 12", 79, 200, "Phot..."},   // "Photo..." is 80, not less than 79
        {"Photo 12", 35, 200, "P..."},        // nothing fits: the first character
        {"Photo 12", 10, 200, "P..."},
        {"Photo 12", 300, 200, "P..."},       // a label wider than its entry counts as 0
        {"\xC3\xA9t\xC3\xA9 2", 45, 200, "\xC3\xA9..."}, // whole characters, not bytes
        {"", 0, 200, ""},
    };
    for (auto& c : cases)
        EXPECT_EQ(FitLayerCaption(c.Caption, c.Label, c.Entry, width), c.Shown)
            << c.Caption << " in " << c.Label;
}

TEST_F(Layers, AnEmptyPageGivesAnEmptyList) {
    model.Rebuild();
    EXPECT_EQ(model.Count(), 0);
    EXPECT_TRUE(model.InStep());
    EXPECT_EQ(model.ItemIndex(), -1);
    model.Click(0, false); // nothing there: nothing happens
    EXPECT_EQ(model.SelectionCount(), 0);
    doc.SetModified(false);
    model.CheckAllLocked(true);
    EXPECT_EQ(doc.SelectionCount(), 0);
}

TEST_F(Layers, ClicksSelectInStepWithTheDocument) {
    for (int i = 0; i < 4; ++i) Add("TdtpRectangleShape");
    model.Rebuild();
    model.Click(1, false);
    model.Click(3, true); // Shift adds
    model.Click(0, true);
    EXPECT_EQ(model.Selection(), (std::vector<int>{1, 3, 0}));
    EXPECT_EQ(DocSelection(), (std::vector<bool>{true, true, false, true}));
    EXPECT_EQ(doc.FocusedShape(), page->GetShape(0));
    EXPECT_EQ(model.ItemIndex(), 0);

    model.Click(3, true); // Shift on a selected entry unselects only it
    EXPECT_EQ(model.Selection(), (std::vector<int>{1, 0}));
    EXPECT_EQ(DocSelection(), (std::vector<bool>{true, true, false, false}));

    model.Click(1, false); // a plain click narrows the selection to that entry
    EXPECT_EQ(model.Selection(), (std::vector<int>{1}));
    EXPECT_EQ(DocSelection(), (std::vector<bool>{false, true, false, false}));
    EXPECT_EQ(doc.FocusedShape(), page->GetShape(1));

    // The document's selection comes back into the panel, the order of the
    // entries already selected kept.
    page->GetShape(2)->SetSelected(true);
    page->GetShape(0)->SetSelected(true);
    model.FollowDocumentSelection();
    EXPECT_EQ(model.Selection(), (std::vector<int>{1, 0, 2}));
    doc.ClearSelection();
    model.FollowDocumentSelection();
    EXPECT_EQ(model.SelectionCount(), 0);
    EXPECT_FALSE(model.Entry(1).Selected);
}

TEST_F(Layers, ALockedOrHiddenEntryIsSelectedInThePanelOnly) {
    Add("TdtpRectangleShape");
    Add("TdtpRectangleShape");
    model.Rebuild();
    model.SetLocked(0, true);
    model.SetVisibility(1, false);
    model.Click(0, false);
    model.Click(1, true);
    EXPECT_EQ(model.SelectionCount(), 2);
    EXPECT_EQ(doc.SelectionCount(), 0);
    model.FollowDocumentSelection(); // the document never selects them: the panel's choice stays
    EXPECT_TRUE(model.Entry(0).Selected);
}

TEST_F(Layers, MarksMapToPermissions) {
    struct Perms {
        bool Select, Delete, Edit, Move, Resize, Rotate;
        bool operator==(const Perms&) const = default;
    };
    auto perms = [](const TdtpShape* s) {
        return Perms{s->AllowSelect(), s->AllowDelete(), s->AllowEdit(), s->AllowMove(), s->AllowResize(),
                     s->AllowRotate()};
    };
    const struct {
        const char* Name;
        bool LockedMark;
        bool OutlinedMark;
        bool Set; // mark set (from a shape free of locks) or cleared (from a fully locked one)
        Perms After;
    } cases[] = {
        {"Photo", true, false, true, {false, false, false, true, true, true}},
        {"Photo", true, false, false, {true, true, true, false, false, false}},
        {"Photo", false, true, true, {true, true, true, false, false, false}},
        {"Photo", false, true, false, {false, false, false, true, true, true}},
        // An older background: unlocking leaves it not editable; clearing its
        // outlined mark makes it selectable and leaves it unmovable.
        {"tlo", true, false, false, {true, true, false, false, false, false}},
        {"tlo", false, true, false, {true, false, false, false, false, false}},
        // The background of this version has no exception.
        {"BackGr", true, false, false, {true, true, true, false, false, false}},
        {"BackGr", false, true, false, {false, false, false, true, true, true}},
    };
    for (auto& c : cases) {
        page->ShapeClear();
        TdtpShape* s = Add("TdtpRectangleShape", c.Name);
        s->SetAllowSelect(c.Set);
        s->SetAllowDelete(c.Set);
        s->SetAllowEdit(c.Set);
        s->SetAllowMove(c.Set);
        s->SetAllowResize(c.Set);
        s->SetAllowRotate(c.Set);
        model.Rebuild();
        doc.SetModified(false);
        if (c.LockedMark) model.ToggleLocked(0);
        else model.ToggleOutlined(0);
        EXPECT_EQ(perms(s), c.After) << c.Name << (c.LockedMark ? " locked " : " outlined ") << c.Set;
        EXPECT_EQ(model.Entry(0).Locked, !s->AllowSelect());
        EXPECT_EQ(model.Entry(0).Outlined, !s->AllowMove());
        EXPECT_TRUE(doc.Modified());
        EXPECT_TRUE(page->Modified());
    }
}

TEST_F(Layers, VisibilityAndLockingTakeTheShapeOutOfTheSelection) {
    TdtpShape* a = Add("TdtpRectangleShape");
    TdtpShape* b = Add("TdtpRectangleShape");
    a->SetSelected(true);
    b->SetSelected(true);
    model.Rebuild();
    model.ToggleVisibility(0);
    EXPECT_FALSE(a->Visible());
    EXPECT_FALSE(a->Selected());
    EXPECT_FALSE(model.Entry(0).Visibility);
    model.ToggleLocked(1);
    EXPECT_FALSE(b->Selected());
    EXPECT_TRUE(model.Entry(1).Locked);
    model.ToggleVisibility(0);
    EXPECT_TRUE(a->Visible());
}

TEST_F(Layers, CheckAllSetsEveryShapeAndMarksTheProjectModified) {
    for (int i = 0; i < 3; ++i) Add("TdtpEllipseShape");
    model.Rebuild();
    doc.SetModified(false);
    page->SetModified(false);
    model.CheckAllOutlined(true);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(page->GetShape(i)->AllowMove());
        EXPECT_FALSE(page->GetShape(i)->AllowResize());
        EXPECT_FALSE(page->GetShape(i)->AllowRotate());
        EXPECT_TRUE(model.Entry(i).Outlined);
    }
    EXPECT_TRUE(doc.Modified());
    EXPECT_TRUE(page->Modified());
    doc.SetModified(false);
    model.CheckAllLocked(true);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(model.Entry(i).Locked);
    EXPECT_TRUE(doc.Modified());
    model.CheckAllLocked(false);
    model.CheckAllOutlined(false);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(page->GetShape(i)->AllowSelect());
        EXPECT_TRUE(page->GetShape(i)->AllowMove());
        EXPECT_FALSE(model.Entry(i).Locked || model.Entry(i).Outlined);
    }
}

TEST_F(Layers, APageChangedUnderThePanelIsReListed) {
    TdtpShape* a = Add("TdtpRectangleShape");
    TdtpShape* b = Add("TdtpEllipseShape");
    Add("TdtpStarShape");
    model.Rebuild();
    ASSERT_TRUE(model.InStep());

    // Re-stacked: entries still reach their own shapes by reference.
    page->ShapeExchange(0, 1);
    EXPECT_FALSE(model.InStep());
    EXPECT_EQ(model.ShapeOf(0), a);
    model.ToggleLocked(0);
    EXPECT_FALSE(a->AllowSelect());
    EXPECT_TRUE(b->AllowSelect());

    // Deleted: the entry reaches nothing and does nothing.
    page->ShapeDelete(page->ShapeIndexOf(a));
    EXPECT_EQ(model.ShapeOf(0), nullptr);
    model.ToggleVisibility(0);
    EXPECT_TRUE(model.Resync());
    ASSERT_EQ(model.Count(), 2);
    EXPECT_EQ(model.Entry(0).Caption, "Ellipse 0");
    EXPECT_EQ(model.Entry(1).Caption, "Star 1");
    EXPECT_FALSE(model.Resync());

    // Same count, other shapes: another page.
    Add("TdtpRectangleShape", "", doc.Pages(1));
    Add("TdtpRectangleShape", "", doc.Pages(1));
    doc.SetCurrentPageIndex(1);
    EXPECT_FALSE(model.InStep());
    EXPECT_EQ(model.ShapeOf(0), nullptr);
    model.Click(0, false); // the old list selects nothing on the new page
    EXPECT_EQ(doc.SelectionCount(), 0);
    model.FollowDocumentSelection(); // a document event re-lists
    EXPECT_TRUE(model.InStep());
    EXPECT_EQ(model.Entry(0).Caption, "Rectangle 0");
}

TEST_F(Layers, IconsAreRenderedSmallAndCachedUntilTheShapeChanges) {
    auto* r = dynamic_cast<TdtpPolygonShape*>(Add("TdtpRectangleShape"));
    ASSERT_NE(r, nullptr);
    r->SetDocBounds(10, 10, 80, 20); // 4 : 1
    r->SetUseFill(true);
    r->SetUseOutline(false);
    r->SetFillAlpha(255);
    r->SetFillColor(0x0000FF); // red ($00BBGGRR)
    TLayerIconCache cache(doc);
    const TBitmap32& icon = cache.Icon(*r);
    ASSERT_EQ(icon.Width(), kLayerIconSize);
    ASSERT_EQ(icon.Height(), kLayerIconSize);
    // Proportions kept, centred: a 30 x 7.5 band across the middle.
    EXPECT_EQ(icon.Pixel(15, 15), 0xFFFF0000u);
    EXPECT_EQ(AlphaComponent(icon.Pixel(15, 2)), 0u);
    EXPECT_EQ(AlphaComponent(icon.Pixel(15, 27)), 0u);
    EXPECT_TRUE(cache.Has(r->SessionRef()));
    r->SetFillColor(0xFF0000); // blue
    EXPECT_FALSE(cache.Has(r->SessionRef()));
    EXPECT_EQ(cache.Icon(*r).Pixel(15, 15), 0xFF0000FFu);
    page->ShapeDelete(0);
    EXPECT_EQ(cache.Size(), 0);

    // A translucent shape paints through a cache: the icon leaves none behind
    // (a page image taking any cache would show a 30-pixel one), and keeps
    // the one the view made.
    TdtpShape* e = Add("TdtpEllipseShape");
    e->SetMasterAlpha(128);
    ASSERT_TRUE(e->MustCache());
    cache.Icon(*e);
    EXPECT_EQ(e->CacheDIB(), nullptr);
    auto viewImage = e->ExportToBitmap(400, 200, 0, dtScreen);
    const TBitmap32* viewCache = e->CacheDIB();
    ASSERT_NE(viewCache, nullptr);
    e->SetDocLeft(20); // moved: a new icon, the same cache
    cache.Icon(*e);
    EXPECT_EQ(e->CacheDIB(), viewCache);
}

} // namespace
} // namespace orlenza
