// Page guides: hit testing with its millimetre tolerance, the colour
// complement, moving and deleting by dragging off the page, new guides from
// the rulers, grid snapping, and reading "PageGuides" without trusting "Cnt".
#include "base/xmlcodec.h"
#include "core/document.h"
#include "core/page.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace orlenza;

TEST(PageGuides, HitTestingAndColour) {
    TdtpPageGuides g;
    g.Append({{50, 0}, {50, 297}});  // vertical
    g.Append({{0, 100}, {210, 100}}); // horizontal
    g.Append({{50.1f, 0}, {50.1f, 297}});
    struct Case {
        TFloatPoint p;
        int index;
    } cases[] = {
        {{50.2f, 10}, 0},   // 0.2 mm beside the first: picked, before the third
        {{50.3f, 10}, 2},   // 0.3 mm beside the first, 0.2 mm beside the third
        {{50.4f, 10}, -1},  // 0.3 mm beside the third
        {{49.7f, 10}, -1},  // 0.3 mm: missed
        {{50, -0.2f}, 0},   // just above its start, within the tolerance
        {{50, -0.3f}, -1},  //
        {{120, 100.24f}, 1},
        {{120, 99.7f}, -1},
        {{210.2f, 100}, 1}, // past its end, within the tolerance
    };
    for (const Case& c : cases) {
        int index = 7;
        const TdtpGuide* hit = g.GuideByPoint(c.p, index);
        EXPECT_EQ(index, c.index) << c.p.X << "," << c.p.Y;
        EXPECT_EQ(hit, g.GuideByIndex(c.index));
    }
    EXPECT_EQ(g.GuideByIndex(3), nullptr);
    g.DeleteGuideByIndex(-1);
    g.DeleteGuideByIndex(3);
    EXPECT_EQ(g.GuideCount(), 3);

    // Stretched to a new page size.
    g.UpdateAllGuides(148, 210);
    EXPECT_EQ(g.Guides()[0].EndPoint.Y, 210);
    EXPECT_EQ(g.Guides()[1].EndPoint.X, 148);
    EXPECT_EQ(g.Guides()[1].StartPoint.X, 0);

    // New guides: both points at the origin but for the marking coordinate.
    EXPECT_TRUE(g.GuideByIndex(g.AddGuide(true))->Horizontal());
    EXPECT_TRUE(g.GuideByIndex(g.AddGuide(false))->Vertical());

    // The colour is kept complemented; reading shows one of the eight pure
    // colours.
    EXPECT_EQ(g.GuideColor(), 0x0000FF); // a new list shows red
    struct Colour {
        TColor set, stored, read;
    } colours[] = {{0x0000FF, 0xFFFF00, 0x0000FF},
                   {0x808080, 0xFFFFFF, 0x000000},
                   {0x818181, 0x000000, 0xFFFFFF},
                   {0x20C090, 0xFF0000, 0x00FFFF}}; // $00BBGGRR: only blue is at most 128
    for (const Colour& c : colours) {
        g.SetGuideColor(c.set);
        EXPECT_EQ(g.StoredColor(), c.stored) << std::hex << c.set;
        EXPECT_EQ(g.GuideColor(), c.read) << std::hex << c.set;
    }
}

TEST(PageGuides, MovingNewAndExistingGuides) {
    TdtpDocument doc; // an A4 page
    TdtpPage* page = doc.CurrentPage();
    page->SetModified(false);

    // A guide from the top ruler follows the pointer and stays when let go
    // on the page (its edges included), spanning the page's width.
    for (float y : {100.f, 0.f, 297.f}) {
        page->StartNewGuide(true);
        page->MoveSelectedGuide({30, y});
        page->FinishGuideMove({30, y});
    }
    ASSERT_EQ(page->PageGuides().GuideCount(), 3);
    const TdtpGuide g0 = page->PageGuides().Guides()[0];
    EXPECT_EQ(g0.StartPoint.X, 0);
    EXPECT_EQ(g0.EndPoint.X, 210);
    EXPECT_EQ(g0.StartPoint.Y, 100);
    EXPECT_TRUE(page->Modified());
    EXPECT_FALSE(page->SelectedGuideIsMoving());
    EXPECT_EQ(page->SelectedGuideIndex(), -1);

    // Let go above or below the page, or left or right of it: deleted again.
    for (auto [horizontal, p] : {std::pair{true, TFloatPoint(30, -0.5f)}, std::pair{true, TFloatPoint(30, 297.5f)},
                                 std::pair{false, TFloatPoint(-1, 50)}, std::pair{false, TFloatPoint(210.5f, 50)}}) {
        page->StartNewGuide(horizontal);
        page->MoveSelectedGuide(p);
        page->FinishGuideMove(p);
        EXPECT_EQ(page->PageGuides().GuideCount(), 3) << p.X << "," << p.Y;
    }
    // A ruler click without a move leaves no guide behind.
    page->StartNewGuide(false);
    page->FinishGuideMove({0, 0});
    EXPECT_EQ(page->PageGuides().GuideCount(), 3);

    // A new guide dragged over an existing one moves the new one only.
    page->StartNewGuide(true);
    page->MoveSelectedGuide({30, 100});
    page->MoveSelectedGuide({30, 150});
    page->FinishGuideMove({30, 150});
    ASSERT_EQ(page->PageGuides().GuideCount(), 4);
    EXPECT_EQ(page->PageGuides().Guides()[0].StartPoint.Y, 100);
    EXPECT_EQ(page->PageGuides().Guides()[3].StartPoint.Y, 150);

    // An existing guide picked 0.2 mm beside it, moved, and dragged off the
    // page to delete it; a press beside every guide picks nothing.
    EXPECT_FALSE(page->StartGuideMove({30, 120}));
    EXPECT_FALSE(page->SelectedGuideIsMoving());
    ASSERT_TRUE(page->StartGuideMove({30, 150.2f}));
    EXPECT_EQ(page->SelectedGuideIndex(), 3);
    page->MoveSelectedGuide({30, 160});
    page->FinishGuideMove({30, 160});
    EXPECT_EQ(page->PageGuides().Guides()[3].StartPoint.Y, 160);
    ASSERT_TRUE(page->StartGuideMove({30, 160}));
    page->MoveSelectedGuide({30, 400});
    page->FinishGuideMove({30, 400});
    EXPECT_EQ(page->PageGuides().GuideCount(), 3);
    // A move without a selected guide does nothing.
    page->MoveSelectedGuide({30, 10});
    EXPECT_EQ(page->PageGuides().Guides()[0].StartPoint.Y, 100);
}

TEST(PageGuides, GridSnapping) {
    TdtpDocument doc;
    TdtpPage* page = doc.CurrentPage();
    doc.SetDefaultGridSize(5);
    struct Case {
        float in, out;
    } cases[] = {{7.5f, 10}, {12.5f, 10}, {2.4f, 0}, {2.6f, 5}, {-7.5f, -10}, {-2.5f, 0}, {1e30f, 1e30f}};
    for (const Case& c : cases) {
        TFloatPoint p = page->AdjustToGrid({c.in, c.in});
        EXPECT_FLOAT_EQ(p.X, c.out) << c.in;
        EXPECT_FLOAT_EQ(p.Y, c.out) << c.in;
    }
    // A shape's point snaps to the page grid through its own space.
    auto s = std::make_unique<TdtpShape>();
    s->SetDocBounds(1, 1, 10, 10);
    TdtpShape* shape = s.get();
    doc.ShapeAdd(std::move(s));
    TFloatPoint q = shape->AdjustToGrid({1.2f, 3.7f}); // page (2.2, 4.7)
    EXPECT_NEAR(q.X, -1, 1e-5);
    EXPECT_NEAR(q.Y, 4, 1e-5);
    doc.SetDefaultGridSize(0);
    q = page->AdjustToGrid({7.3f, 2.1f});
    EXPECT_FLOAT_EQ(q.X, 7.3f);
    EXPECT_FLOAT_EQ(q.Y, 2.1f);
}

TEST(PageGuides, XmlReadsTheGuidesPresent) {
    struct Case {
        const char* xml;
        std::vector<float> xs; // StartPoint.X of the guides read, in order
    } cases[] = {
        {"<Cnt>2</Cnt><0><SPX>5</SPX><EPX>5</EPX><EPY>297</EPY></0><1><SPX>7</SPX><EPX>7</EPX><EPY>9</EPY></1>",
         {5, 7}},
        {"<Cnt>0</Cnt><0><SPX>5</SPX><EPX>5</EPX><EPY>297</EPY></0>", {5}},            // too small a count
        {"<Cnt>2000000000</Cnt><0><SPX>5</SPX><EPX>5</EPX><EPY>297</EPY></0>", {5}},   // too large
        {"<1><SPX>7</SPX><EPX>7</EPX><EPY>1</EPY></1><0><SPX>5</SPX><EPX>5</EPX><EPY>1</EPY></0>", {5, 7}},
        {"<3><SPX>8</SPX><EPX>8</EPX><EPY>1</EPY></3><x><SPX>1</SPX></x><2a/>", {8}},
        {"", {}},
    };
    for (const Case& c : cases) {
        pugi::xml_document d;
        const std::string text = std::string("<Page><PageGuides>") + c.xml + "</PageGuides></Page>";
        XmlFromString(d, text);
        TdtpPage page;
        page.LoadFromXml(d.document_element());
        std::vector<float> xs;
        for (const TdtpGuide& g : page.PageGuides().Guides()) xs.push_back(g.StartPoint.X);
        EXPECT_EQ(xs, c.xs) << c.xml;
    }
}
