// The rulers' layout on a fake font (6 pixels per character, 10 high): label
// steps, subdivisions and long ticks for the four unit and resolution cases,
// label texts with and without the minus sign, where labels, ticks, the
// scale strip, the hair line and the corner's unit text go.
#include "editing/ruler_layout.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace orlenza;

namespace {

TRulerFontMetrics FakeFont() {
    return {[](const std::string& s) { return int(s.size()) * 6; }, [](const std::string&) { return 10; }};
}

std::vector<std::string> Texts(const TRulerLayout& l) {
    std::vector<std::string> r;
    for (const auto& x : l.Labels) r.push_back(x.Text);
    return r;
}

} // namespace

TEST(RulerLayout, StepsForUnitsAndResolutions) {
    struct Case {
        TRulerUnits unit;
        double dpm;
        double labelStep;
        int subdivisions, longEvery;
        double tickMm; // millimetres between ticks
    } cases[] = {
        {ruMilli, 3.543307, 10, 10, 5, 1},
        {ruMilli, 11.811024, 5, 10, 2, 0.5},
        {ruCenti, 11.811024, 1, 10, 5, 1},
        {ruInch, 3.543307, 1, 16, 4, 25.4 / 16},
        {ruPixel, 3.543307, 50, 10, 2, 5 / 3.543307},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << RulerUnitText(c.unit) << " at " << c.dpm);
        TRulerParams p;
        p.Units = c.unit;
        p.ScreenDpm = c.dpm;
        p.Width = 400;
        const TRulerLayout l = LayoutRuler(p, FakeFont());
        EXPECT_DOUBLE_EQ(l.LabelStep, c.labelStep);
        EXPECT_EQ(l.Subdivisions, c.subdivisions);
        EXPECT_EQ(l.LongTickEvery, c.longEvery);
        ASSERT_GE(l.Ticks.size(), 3u);
        const double tickPx = c.tickMm * c.dpm;
        EXPECT_NEAR(l.Ticks[2].Pos - l.Ticks[1].Pos, tickPx, 1);
        EXPECT_NEAR(l.Ticks.back().Pos, tickPx * double(l.Ticks.size() - 1), 1);
        // The first ticks from the page's origin, and a long tick under every label.
        EXPECT_TRUE(l.Ticks[0].Long);
        EXPECT_EQ(l.Ticks[1].Long, c.longEvery == 1);
        for (const TRulerLabel& lab : l.Labels) {
            if (lab.Pos > p.Width) continue; // the last label may lie past the end
            bool under = false;
            for (const TRulerTick& t : l.Ticks) under |= t.Pos == lab.Pos && t.Long;
            EXPECT_TRUE(under) << lab.Text;
        }
    }
}

TEST(RulerLayout, PlacesOfTheMarksOnEachSide) {
    TRulerParams p; // millimetres at 90 dpi: labels every 10 mm = 35.43 px
    p.Units = ruMilli;
    p.Width = 200;
    p.Height = 33;
    TRulerLayout l = LayoutRuler(p, FakeFont());
    EXPECT_EQ(l.Strip, TRect(2, 16, 198, 25));
    ASSERT_EQ(Texts(l), (std::vector<std::string>{"0", "10", "20", "30", "40", "50", "60"}));
    EXPECT_EQ(l.Labels[1].Pos, 35);
    EXPECT_EQ(l.Labels[1].At, TPoint(35 - 6, 15));
    EXPECT_EQ(l.Ticks[5].From, TPoint(18, 32)); // 5 mm: long
    EXPECT_EQ(l.Ticks[5].To, TPoint(18, 25));
    EXPECT_EQ(l.Ticks[6].To, TPoint(21, 27)); // 6 mm: short
    EXPECT_EQ(RulerHairLineRect(p, l.TextHeight, 50, hlsLine), TRect(49, 16, 50, 25));
    EXPECT_EQ(RulerHairLineRect(p, l.TextHeight, 50, hlsRect), TRect(1, 16, 50, 25));
    EXPECT_EQ(RulerHairLineRect(p, l.TextHeight, -1, hlsLine), TRect());

    // The left ruler: the scale runs downwards, text rotated upwards.
    p.Direction = rdLeft;
    p.Width = 33;
    p.Height = 200;
    p.Flat = true;
    l = LayoutRuler(p, FakeFont());
    EXPECT_EQ(l.Strip, TRect(17, 1, 25, 199));
    EXPECT_EQ(l.Labels[1].At, TPoint(16, 35 + 6));
    EXPECT_EQ(l.Ticks[5].From, TPoint(32, 18));
    EXPECT_EQ(l.Ticks[5].To, TPoint(25, 18));
    EXPECT_EQ(RulerHairLineRect(p, 10, 50, hlsLine), TRect(17, 49, 25, 50));

    // The bottom and right rulers mirror them.
    p.Direction = rdBottom;
    p.Width = 200;
    p.Height = 33;
    l = LayoutRuler(p, FakeFont());
    EXPECT_EQ(l.Strip, TRect(1, 8, 199, 17));
    EXPECT_EQ(l.Labels[1].At, TPoint(29, 8));
    EXPECT_EQ(l.Ticks[5].To, TPoint(18, 7));
    p.Direction = rdRight;
    p.Width = 33;
    p.Height = 200;
    l = LayoutRuler(p, FakeFont());
    EXPECT_EQ(l.Strip, TRect(8, 1, 16, 199));
    EXPECT_EQ(l.Labels[1].At, TPoint(17, 29));
    EXPECT_EQ(l.Ticks[6].To, TPoint(5, 21));
}

TEST(RulerLayout, MinusSignLeftOfTheOrigin) {
    TRulerParams p;
    p.Units = ruMilli;
    p.Width = 150;
    p.Offset = -80; // the page starts 80 pixels into the ruler
    TRulerLayout l = LayoutRuler(p, FakeFont());
    EXPECT_EQ(Texts(l), (std::vector<std::string>{"-30", "-20", "-10", "0", "10", "20"}));
    EXPECT_EQ(l.Labels[3].Pos, 80);
    p.ShowMinus = false;
    l = LayoutRuler(p, FakeFont());
    EXPECT_EQ(Texts(l), (std::vector<std::string>{"30", "20", "10", "0", "10", "20"}));
    // Degenerate scales draw nothing rather than loop.
    p.ScreenDpm = 0;
    EXPECT_TRUE(LayoutRuler(p, FakeFont()).Ticks.empty());
    p.ScreenDpm = 1e-300;
    EXPECT_TRUE(LayoutRuler(p, FakeFont()).Ticks.empty());
    EXPECT_EQ(RulerRound(2.5), 3);
    EXPECT_EQ(RulerRound(-2.7), -2);
}

TEST(RulerLayout, Corner) {
    struct Case {
        TCornerPos pos;
        TRect across, along;
        TPoint text;
    } cases[] = {
        {cpLeftTop, TRect(8, 7, 22, 16), TRect(8, 8, 16, 22), TPoint(10, 7)},
        {cpRightTop, TRect(2, 7, 16, 16), TRect(8, 8, 16, 22), TPoint(4, 8)},
        {cpLeftBottom, TRect(8, 8, 22, 17), TRect(8, 2, 16, 16), TPoint(10, 8)},
        {cpRightBottom, TRect(2, 8, 16, 17), TRect(8, 2, 16, 16), TPoint(4, 8)},
    };
    for (const Case& c : cases) {
        const TRulerCornerLayout l = LayoutRulerCorner(24, 24, false, c.pos, ruMilli, FakeFont());
        EXPECT_EQ(l.Across, c.across) << int(c.pos);
        EXPECT_EQ(l.Along, c.along) << int(c.pos);
        EXPECT_EQ(l.TextAt, c.text) << int(c.pos);
        EXPECT_EQ(l.Text, "mm");
    }
    EXPECT_EQ(LayoutRulerCorner(24, 24, false, cpLeftTop, ruNone, FakeFont()).Text, "");
    EXPECT_STREQ(RulerUnitHint(ruInch), "inch");
}
