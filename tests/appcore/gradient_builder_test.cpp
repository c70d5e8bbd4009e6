// The gradient builder's markers (where stops stand, what moves, what the
// preview is made of), their way into a gradient effect and back as one undo
// step, and gradient templates: good, truncated and hostile files.
#include "core/gradient_builder.h"

#include "base/error.h"
#include "core/document.h"
#include "core/page.h"
#include "effects/effect_shape.h"
#include "project/engine_setup.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <fstream>

namespace orlenza {
namespace {

TdtpColorStopList List(std::initializer_list<std::pair<double, TColor32>> stops) {
    TdtpColorStopList l;
    for (auto [p, c] : stops) l.Append(c, p);
    return l;
}

TEST(GradBuilder, MarkerPositionsAndLocations) {
    // Where a stop of position p stands; the ends are kept inside the bar.
    struct Case {
        double position;
        int left;
    } cases[] = {{0, 3}, {0.25, 103}, {0.5, 203}, {0.99, 397}, {1, 397}, {-1, 3}, {std::nan(""), 3}};
    for (const Case& c : cases) EXPECT_EQ(GradStopLeft(c.position), c.left) << c.position;
    EXPECT_DOUBLE_EQ(GradLeftPosition(203), 0.5);
    EXPECT_DOUBLE_EQ(GradLeftPosition(0), 0);

    TGradBar bar(0xFFFFFFFFu, 0xFF000000u);
    ASSERT_EQ(bar.Count(), 2);
    EXPECT_EQ(bar.Marker(0).Name, "FirstPoint");
    EXPECT_EQ(bar.Marker(0).Left, 0);
    EXPECT_EQ(bar.Marker(1).Name, "LastPoint");
    EXPECT_EQ(bar.Marker(1).Left, 397);
    // The ends neither move nor go.
    EXPECT_FALSE(bar.Move(0, 100));
    EXPECT_FALSE(bar.Remove(1));
    EXPECT_FALSE(bar.SetLocation(1, 10));
    EXPECT_EQ(bar.Marker(1).Left, 397);

    const int a = bar.Add(250, 0xFFFF0000u);
    const int b = bar.Add(5000, 0xFF00FF00u);
    EXPECT_EQ(bar.Marker(a).Name, "centrum1");
    EXPECT_EQ(bar.Marker(b).Name, "centrum2");
    EXPECT_EQ(bar.Marker(b).Left, 397);
    // The location edit: left div 4, and back to location * 4 + 3.
    EXPECT_EQ(bar.Location(a), 62);
    ASSERT_TRUE(bar.SetLocation(a, 25));
    EXPECT_EQ(bar.Marker(a).Left, 103);
    EXPECT_TRUE(bar.SetLocation(b, 2000000000)); // a silly number in the edit
    EXPECT_EQ(bar.Marker(b).Left, 397);
    ASSERT_TRUE(bar.Move(b, 300));

    // Segments run in left order between neighbours and cover the bar.
    const std::vector<TGradSegment> s = bar.Segments();
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[0].Left, 0);
    EXPECT_EQ(s[0].Width, 103);
    EXPECT_EQ(s[0].StartColor, 0xFFFFFFFFu);
    EXPECT_EQ(s[0].EndColor, 0xFFFF0000u);
    EXPECT_EQ(s[1].EndColor, 0xFF00FF00u);
    EXPECT_EQ(s[2].Left + s[2].Width, 397);
    EXPECT_EQ(s[2].EndColor, 0xFF000000u);

    // Hit testing prefers the inner marker lying over an end.
    ASSERT_TRUE(bar.Move(a, 2));
    EXPECT_EQ(bar.MarkerAt(4), a);
    EXPECT_EQ(bar.MarkerAt(400), 1);
    EXPECT_EQ(bar.MarkerAt(200), -1);
    ASSERT_TRUE(bar.Remove(a));
    EXPECT_EQ(bar.Count(), 3);
}

TEST(GradBuilder, OpacityMarkersAreGrey) {
    EXPECT_EQ(OpacityMarkerColor(100), 0xFF000000u);
    EXPECT_EQ(OpacityMarkerColor(0), 0xFFFFFFFFu);
    EXPECT_EQ(OpacityMarkerColor(40), 0xFF999999u); // 255 - 102
    EXPECT_NEAR(OpacityMarkerPercent(0xFF999999u), 40, 1e-9);
}

class GradBuilderEffect : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterEngineClasses();
        doc.SetDefaultPageWidth(100);
        doc.SetDefaultPageHeight(100);
        doc.SetPageCount(1);
        auto s = std::make_unique<TdtpEffectShape>();
        shape = s.get();
        doc.Pages(0)->ShapeAdd(std::move(s));
        shape->EffectAdd(std::make_unique<TdtpGradientEffect>());
        fx = static_cast<TdtpGradientEffect*>(shape->Effects(0));
        doc.UndoClear();
    }
    TdtpDocument doc;
    TdtpEffectShape* shape = nullptr;
    TdtpGradientEffect* fx = nullptr;
};

TEST_F(GradBuilderEffect, MarkersFromTheEffectAndBackAsOneUndoStep) {
    // Two colours: their alphas become the opacity ends.
    fx->SetColor1(0x80FF0000u);
    doc.UndoClear();
    TGradBuilderModel m;
    m.FillFromEffect(*fx);
    EXPECT_EQ(m.Colors.Marker(0).Color, 0xFFFF0000u);
    EXPECT_EQ(m.Opacity.Marker(0).Color, 0xFF7F7F7Fu);
    EXPECT_EQ(m.Opacity.Marker(1).Color, 0xFF000000u);

    // A preset gives its stops as inner markers.
    fx->SetPaletteMethod(pmPreset);
    fx->SetPreset(3); // Daybreak: 0, 0.5, 1
    m.FillFromEffect(*fx);
    ASSERT_EQ(m.Colors.Count(), 3);
    EXPECT_EQ(m.Colors.Marker(2).Name, "centrum1");
    EXPECT_EQ(m.Colors.Marker(2).Left, 203);

    m.Colors.SetColor(2, 0xFF00FF00u);
    m.Opacity.Add(103, OpacityMarkerColor(0));
    const std::string before = fx->StopListsText();
    doc.UndoClear();
    {
        TUndoGroup undo(doc);
        m.StoreToEffect(*fx);
    }
    EXPECT_EQ(fx->PaletteMethod(), pmColorStops);
    ASSERT_EQ(fx->Stops().Count(), 3);
    EXPECT_DOUBLE_EQ(fx->Stops()[1].Position, 0.5);
    EXPECT_EQ(fx->Stops()[1].Color, 0xFF00FF00u);
    ASSERT_EQ(fx->StopsAlpha().Count(), 3);
    EXPECT_DOUBLE_EQ(fx->StopsAlpha()[1].Position, 0.25);
    // What the effect draws is what the builder previews.
    fx->BuildPalette();
    EXPECT_EQ(fx->Palette(), m.Palette());
    EXPECT_EQ(fx->Palette()[0] >> 24, 255u);
    EXPECT_LT(fx->Palette()[256] >> 24, 5u); // transparent a quarter of the way along

    // Back again, markers and method, in one step.
    doc.Undo();
    EXPECT_EQ(fx->PaletteMethod(), pmPreset);
    EXPECT_EQ(fx->StopListsText(), before);
    EXPECT_EQ(doc.UndoCount(), 0);
}

TEST_F(GradBuilderEffect, TemplatesRoundTrip) {
    fx->SetDirection(gdFromCenter);
    fx->SetFillMethod(2);
    fx->SetStopLists(List({{0, 0xFF102030u}, {0.3, 0xFFFFFF00u}, {1, 0xFF0000FFu}}),
                     List({{0, 0xFF000000u}, {1, 0xFFFFFFFFu}}));
    fx->SetPaletteMethod(pmColorStops);
    const std::string text = WriteGradientTemplate(*fx);
    EXPECT_NE(text.find("<Gradient>"), std::string::npos);

    TdtpGradientEffect g;
    ReadGradientTemplate(text, g);
    EXPECT_EQ(g.Direction(), gdFromCenter);
    EXPECT_EQ(g.FillMethod(), 2);
    EXPECT_EQ(g.PaletteMethod(), pmColorStops);
    EXPECT_EQ(g.Stops(), fx->Stops());
    EXPECT_EQ(g.StopsAlpha(), fx->StopsAlpha());
    EXPECT_EQ(g.Color1(), fx->Color1());

    // A preset and a custom palette travel too.
    fx->SetPaletteMethod(pmPreset);
    fx->SetPreset(8);
    ReadGradientTemplate(WriteGradientTemplate(*fx), g);
    EXPECT_EQ(g.PaletteMethod(), pmPreset);
    EXPECT_EQ(g.Preset(), 8);
    TdtpGradientPalette p{};
    for (size_t i = 0; i < p.size(); ++i) p[i] = 0xFF000000u | uint32_t(i);
    fx->SetPaletteMethod(pmCustom);
    fx->SetCustomPalette(p);
    ReadGradientTemplate(WriteGradientTemplate(*fx), g);
    EXPECT_EQ(g.PaletteMethod(), pmCustom);
    EXPECT_EQ(g.CustomPalette(), p);

    // Through a file, and a file without its root element.
    test::TTempFolder tmp;
    const std::string file = tmp / "a.qvg";
    SaveGradientTemplate(file, *fx);
    TdtpGradientEffect h;
    LoadGradientTemplate(file, h);
    EXPECT_EQ(h.CustomPalette(), p);
    TdtpGradientEffect bare;
    ReadGradientTemplate("<Direction>Vertical</Direction><Color2>$FF00FF00</Color2>", bare);
    EXPECT_EQ(bare.Direction(), gdVertical);
    EXPECT_EQ(bare.Color2(), 0xFF00FF00u);
}

TEST_F(GradBuilderEffect, HostileTemplatesKeepTheCurrentValues) {
    fx->SetDirection(gdDiagonalUp);
    fx->SetFillMethod(1);
    fx->SetColor1(0xFF112233u);
    fx->SetStopLists(List({{0, 0xFF000000u}, {1, 0xFFFFFFFFu}}), {});
    fx->SetPaletteMethod(pmColorStops);
    const std::string stops = fx->StopListsText();
    const std::string many = [] {
        std::string s = "<Gradient><ColorStops>";
        for (int i = 0; i < 1100; ++i) s += "<Stop Color=\"1\" Position=\"0.5\"/>";
        return s + "</ColorStops></Gradient>";
    }();
    // Files that hold nothing usable: each leaves every value as it was.
    const std::string kept[] = {
        "<Gradient><Direction>Sideways</Direction><FillMethod>col1 to col2</FillMethod></Gradient>",
        "<Gradient><PaletteMethod>9</PaletteMethod><Color1>red</Color1></Gradient>",
        "<Gradient><PaletteMethod>3</PaletteMethod></Gradient>", // custom without its palette
        "<Gradient><Color1>99999999999</Color1><Preset>Sunrise</Preset></Gradient>",
        "<Gradient><ColorStops><Stop Color=\"1\" Position=\"nan\"/></ColorStops></Gradient>",
        "<Gradient><ColorStops><Stop Color=\"1\" Position=\"2\"/></ColorStops></Gradient>",
        "<Gradient><Palette><C>1</C></Palette><PaletteMethod>3</PaletteMethod></Gradient>",
        many,
    };
    for (const std::string& t : kept) {
        ReadGradientTemplate(t, *fx);
        EXPECT_EQ(fx->Direction(), gdDiagonalUp) << t;
        EXPECT_EQ(fx->FillMethod(), 1) << t;
        EXPECT_EQ(fx->Color1(), 0xFF112233u) << t;
        EXPECT_EQ(fx->PaletteMethod(), pmColorStops) << t;
        EXPECT_EQ(fx->StopListsText(), stops) << t.substr(0, 80);
    }
    // Bytes that are no template at all are refused, and change nothing.
    const std::string refused[] = {
        "",
        "Color1=5",
        "<Gradient><Direction>Vertical</Direction>", // truncated
        "<Gradient><Direction>Vertical</Dir",
        std::string(size_t(kMaxGradientTemplate) + 1, ' '),
    };
    for (const std::string& t : refused) {
        EXPECT_THROW(ReadGradientTemplate(t, *fx), EdtpError) << t.substr(0, 60);
        EXPECT_EQ(fx->Direction(), gdDiagonalUp);
    }
    EXPECT_THROW(LoadGradientTemplate("/nonexistent/x.qvg", *fx), EdtpError);
}

} // namespace
} // namespace orlenza
