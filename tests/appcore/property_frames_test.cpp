// The property frames' model: display units and their rounding, the shapes a
// frame edits (focused first) and their "various" values, geometry written
// to every target in one undo step, the numeric edits' gate and spin steps,
// slider drags as one undo step, every inlay control's mapping, and the
// effect list (display names by class, entries at the effects' real
// positions around hidden effects).
#include "core/effect_list.h"
#include "core/inlay_controls.h"
#include "core/property_model.h"

#include "core/document.h"
#include "core/language.h"
#include "core/page.h"
#include "effects/bright_contr_effect.h"
#include "effects/cmyk_effect.h"
#include "effects/effect_registry.h"
#include "effects/image_filter_effect.h"
#include "effects/shadow_effect.h"
#include "effects/transparent_effect.h"
#include "project/engine_setup.h"
#include "shapes/bitmap_shape.h"
#include "shapes/line_shape.h"
#include "shapes/polygon_shape.h"
#include "text/text_shape.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace orlenza;

namespace {

class PropertyFrames : public ::testing::Test {
protected:
    // Registers the engine classes and turns undo recording on, since several tests count or undo
    // steps.
    void SetUp() override {
        RegisterEngineClasses();
        doc.EnableUndo();
        ASSERT_TRUE(doc.UndoEnabled());
    }
    // Adds a shape of type T owned by the document, then sets its bounds with top 10 and height
    // 40, so shapes of equal width differ only in left; the returned pointer is borrowed from the
    // document.
    template <class T>
    T* Add(float left, float width) {
        auto s = std::make_unique<T>();
        T* p = s.get();
        doc.ShapeAdd(std::move(s));
        p->SetDocBounds(left, 10, width, 40);
        return p;
    }
    TdtpDocument doc;
};

} // namespace

TEST(DisplayUnits, DecimalRoundAndConversion) {
    struct Case {
        double value;
        int decimals;
        double expected;
    } cases[] = {
        {0.125, 2, 0.12}, {0.375, 2, 0.38}, {2.5, 0, 2}, {3.5, 0, 4}, {-2.5, 0, -2}, {1.2345, 3, 1.234},
        {1.23451, 3, 1.235}, {12.3456, 2, 12.35}, {0, 2, 0},
    };
    // Ties round to the even last digit: 0.125 at 2 decimals gives 0.12, 0.375 gives 0.38, 2.5
    // gives 2 and -2.5 gives -2, while 1.23451 lies above the tie and goes up to 1.235.
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(DecimalRound(c.value, c.decimals), c.expected) << c.value;
    // NaN passes through unchanged.
    EXPECT_TRUE(std::isnan(DecimalRound(NAN, 2)));

    const TDisplayUnits cm = DisplayUnitsFor(duCentimetres), mm = DisplayUnitsFor(duMillimetres),
                        in = DisplayUnitsFor(duInches);
    // Lengths are held in millimetres: 123.456 mm is 12.3456 cm, shown at two decimals as 12.35;
    // inches show three decimals, so 100 mm is 3.937.
    EXPECT_DOUBLE_EQ(LengthToDisplay(cm, 123.456), 12.35);
    EXPECT_DOUBLE_EQ(LengthToDisplay(mm, 123.456), 123.46);
    EXPECT_DOUBLE_EQ(LengthToDisplay(in, 25.4), 1.0);
    EXPECT_DOUBLE_EQ(LengthToDisplay(in, 100), 3.937);
    // Back-conversion only scales: 1.234 cm is 12.34 mm and 1.5 in is 38.1 mm.
    EXPECT_DOUBLE_EQ(LengthFromDisplay(cm, 1.234), 12.34);
    EXPECT_DOUBLE_EQ(LengthFromDisplay(in, 1.5), 38.1);
}

TEST_F(PropertyFrames, TargetsFocusedFirstAndVariousValues) {
    auto* a = Add<TdtpRectangleShape>(0, 30);
    auto* b = Add<TdtpRectangleShape>(50, 30);
    auto* c = Add<TdtpEllipseShape>(100, 45);
    // Nothing selected means no targets.
    EXPECT_TRUE(FrameTargets(doc).empty());
    doc.AddToSelection(a);
    doc.AddToSelection(b);
    doc.AddToSelection(c);
    doc.SetFocusedShape(c);
    // The focused shape always comes first: with c focused the order is c, b, a; with a focused,
    // a, b, c.
    EXPECT_EQ(FrameTargets(doc), (std::vector<TdtpShape*>{c, b, a}));
    doc.SetFocusedShape(a);
    EXPECT_EQ(FrameTargets(doc), (std::vector<TdtpShape*>{a, b, c}));

    const TDisplayUnits cm = DisplayUnitsFor(duCentimetres);
    // a and b are 30 mm wide (3.0 cm) and 10 mm from the top (1.0 cm) but have lefts 0 and 50, so
    // left has no common value; c is 45 mm wide, so the width of all three has none either.
    const std::vector<TdtpShape*> ab{a, b}, abc{a, b, c};
    // Same width in both, different left: the left edit is emptied.
    EXPECT_EQ(GeometryValue(ab, gfWidth, cm), 3.0);
    EXPECT_EQ(GeometryValue(ab, gfTop, cm), 1.0);
    EXPECT_FALSE(GeometryValue(ab, gfLeft, cm));
    EXPECT_FALSE(GeometryValue(abc, gfWidth, cm));
    // Widths that differ below the shown decimals count as the same.
    b->SetDocWidth(30.0001f);
    // 30.0001 mm is 3.00001 cm, which rounds to 3.00 at two decimals, the same as a.
    EXPECT_EQ(GeometryValue(ab, gfWidth, cm), 3.0);
    // The alpha label says "Various" when an alpha differs.
    EXPECT_EQ(AlphaLabel(ab, "Various"), "255");
    // Alpha starts at 255 on both; after b changes, only a single-shape list gets a number.
    b->SetMasterAlpha(100);
    EXPECT_EQ(AlphaLabel(ab, "Various"), "Various");
    EXPECT_EQ(AlphaLabel({b}, "Various"), "100");
    // A count of 1 gives the bare title; otherwise the filled-in format follows after a space.
    EXPECT_EQ(FrameTitle("Shape", "(%d items)", 2), "Shape (2 items)");
    EXPECT_EQ(FrameTitle("Shape", "(%d items)", 1), "Shape");

    // The old background's geometry is not offered.
    a->SetName("tlo");
    // A shape named "tlo" has its geometry locked; others stay editable.
    EXPECT_FALSE(GeometryEditable(*a));
    EXPECT_TRUE(GeometryEditable(*b));
}

TEST_F(PropertyFrames, GeometryWritesEveryTargetInOneUndoStep) {
    auto* a = Add<TdtpRectangleShape>(0, 30);
    auto* b = Add<TdtpRectangleShape>(50, 60);
    auto* star = Add<TdtpStarShape>(100, 20);
    const TDisplayUnits cm = DisplayUnitsFor(duCentimetres);
    const int before = doc.UndoCount();

    // 4.5 cm into both selected shapes; one undo puts both back.
    ASSERT_TRUE(ApplyGeometry(doc, {a, b}, gfWidth, 4.5, cm));
    // 4.5 cm becomes 45 mm on both shapes, and a single Undo restores 30 and 60 and removes
    // exactly one step.
    EXPECT_FLOAT_EQ(a->DocWidth(), 45);
    EXPECT_FLOAT_EQ(b->DocWidth(), 45);
    doc.Undo();
    EXPECT_FLOAT_EQ(a->DocWidth(), 30);
    EXPECT_FLOAT_EQ(b->DocWidth(), 60);
    EXPECT_EQ(doc.UndoCount(), before);

    // A star takes one size for both sides.
    ASSERT_TRUE(ApplyGeometry(doc, {star}, gfHeight, 3, cm));
    // Setting a star's height sets its width too.
    EXPECT_FLOAT_EQ(star->DocWidth(), 30);
    EXPECT_FLOAT_EQ(star->DocHeight(), 30);

    // Angles: 360 and -360 are 0; outside the range nothing happens.
    ASSERT_TRUE(ApplyGeometry(doc, {a}, gfAngle, 30, cm));
    EXPECT_FLOAT_EQ(a->DocAngle(), 30);
    // 360 is stored as 0.
    ASSERT_TRUE(ApplyGeometry(doc, {a}, gfAngle, 360, cm));
    EXPECT_FLOAT_EQ(a->DocAngle(), 0);
    const int n = doc.UndoCount();
    // A 400-degree angle, a 1000 mm left, NaN and an empty target list are each refused and leave
    // the undo count as it was.
    EXPECT_FALSE(ApplyGeometry(doc, {a}, gfAngle, 400, cm));
    EXPECT_FALSE(ApplyGeometry(doc, {a}, gfLeft, 1000, DisplayUnitsFor(duMillimetres)));
    EXPECT_FALSE(ApplyGeometry(doc, {a}, gfLeft, NAN, cm));
    EXPECT_FALSE(ApplyGeometry(doc, {}, gfLeft, 1, cm));
    EXPECT_EQ(doc.UndoCount(), n);

    // Left in inches, rounded to the unit's decimals in millimetres.
    ASSERT_TRUE(ApplyGeometry(doc, {a, b}, gfLeft, 1.5, DisplayUnitsFor(duInches)));
    // 1.5 in is 38.1 mm, written to both shapes.
    EXPECT_FLOAT_EQ(a->DocLeft(), 38.1f);
    EXPECT_FLOAT_EQ(b->DocLeft(), 38.1f);
    // Alpha is applied through the same entry point, taking the value as given.
    ASSERT_TRUE(ApplyGeometry(doc, {a, b}, gfAlpha, 128, cm));
    EXPECT_EQ(b->MasterAlpha(), 128u);
}

TEST_F(PropertyFrames, NewShapesTakeTheDefaults) {
    TTextDefaults text;
    text.FontName = "DejaVu Sans";
    text.FontHeightPts = 36;
    TPolygonDefaults poly;
    poly.UseFill = false;
    poly.FillColor = 0x00FF00;
    poly.OutlineWidth = 2;
    TdtpEllipseShape ellipse;
    // An ellipse takes the polygon defaults: fill switch, fill colour and outline width.
    ApplyShapeDefaults(ellipse, text, poly);
    EXPECT_FALSE(ellipse.UseFill());
    EXPECT_EQ(ellipse.FillColor(), 0x00FF00);
    EXPECT_FLOAT_EQ(ellipse.OutlineWidth(), 2);
    TdtpTextShape t;
    // A text shape takes the text defaults; the font height is compared within a tolerance.
    ApplyShapeDefaults(t, text, poly);
    EXPECT_EQ(t.GetFontName(), "DejaVu Sans");
    EXPECT_NEAR(t.FontHeightPts(), 36, 1e-6);
    // A line keeps its own look.
    TdtpLineShape line;
    // A line keeps the outline width and fill switch of a fresh line.
    const float width = line.OutlineWidth();
    ApplyShapeDefaults(line, text, poly);
    EXPECT_FLOAT_EQ(line.OutlineWidth(), width);
    EXPECT_TRUE(line.UseFill() == TdtpLineShape().UseFill());
}

TEST_F(PropertyFrames, SpinStepsAndTypingGate) {
    const TDisplayUnits cm = DisplayUnitsFor(duCentimetres);
    // With a 5 mm grid and snap off, width steps by 0.1 cm and angle by 1 degree; with snap on,
    // width steps by the grid (0.5 cm, or 5 in millimetres) and angle by 5.
    doc.CurrentPage()->SetGridSize(5);
    doc.SetSnapToGrid(false);
    EXPECT_DOUBLE_EQ(GeometryStep(doc, gfWidth, cm), 0.1);
    EXPECT_DOUBLE_EQ(GeometryStep(doc, gfAngle, cm), 1);
    doc.SetSnapToGrid(true);
    EXPECT_DOUBLE_EQ(GeometryStep(doc, gfWidth, cm), 0.5);
    EXPECT_DOUBLE_EQ(GeometryStep(doc, gfLeft, DisplayUnitsFor(duMillimetres)), 5);
    EXPECT_DOUBLE_EQ(GeometryStep(doc, gfAngle, cm), 5);

    // Typing holds the value back until Enter or an arrow key.
    TNumericEditGate g;
    // The gate starts open; any other key closes it and returns false; Enter or an arrow opens it
    // and returns true; Reset opens it.
    EXPECT_TRUE(g.MayApply());
    EXPECT_FALSE(g.KeyPress(TNumericEditGate::nkOther));
    EXPECT_FALSE(g.KeyPress(TNumericEditGate::nkOther));
    EXPECT_FALSE(g.MayApply()); // leaving the field now applies nothing
    EXPECT_TRUE(g.KeyPress(TNumericEditGate::nkEnter));
    EXPECT_TRUE(g.MayApply());
    g.KeyPress(TNumericEditGate::nkOther);
    EXPECT_TRUE(g.KeyPress(TNumericEditGate::nkUp));
    g.KeyPress(TNumericEditGate::nkOther);
    g.Reset();
    EXPECT_TRUE(g.MayApply());
}

TEST_F(PropertyFrames, SliderDragIsOneUndoStep) {
    auto* a = Add<TdtpRectangleShape>(0, 30);
    auto* b = Add<TdtpRectangleShape>(50, 30);
    std::vector<TdtpShape*> targets{a, b};
    const int before = doc.UndoCount();
    // Reads the first target's alpha as the drag's start value and writes through ApplyGeometry,
    // which records its own undo step when called directly.
    TSliderDrag drag;
    auto read = [&] { return double(a->MasterAlpha()); };
    auto write = [&](double v) { ApplyGeometry(doc, targets, gfAlpha, v, TDisplayUnits()); };

    // Two drags over both shapes: two steps, each back to where it began.
    drag.Begin(&doc, targets, read, write, true);
    // Begin puts the targets into preview until End.
    EXPECT_TRUE(a->Preview());
    for (int v : {250, 200, 150}) drag.Move(v);
    EXPECT_EQ(b->MasterAlpha(), 150u);
    // Moves write to both shapes at once but record no undo step.
    EXPECT_EQ(doc.UndoCount(), before); // nothing recorded while dragging
    drag.End(100);
    EXPECT_FALSE(a->Preview());
    EXPECT_EQ(a->MasterAlpha(), 100u);
    EXPECT_EQ(b->MasterAlpha(), 100u);
    drag.Begin(&doc, targets, read, write, true);
    for (int v : {90, 80}) drag.Move(v);
    drag.End(70);
    // Each Undo goes back to that drag's starting value: 100, then the original 255.
    doc.Undo();
    EXPECT_EQ(a->MasterAlpha(), 100u);
    EXPECT_EQ(b->MasterAlpha(), 100u);
    doc.Undo();
    EXPECT_EQ(a->MasterAlpha(), 255u);
    EXPECT_EQ(b->MasterAlpha(), 255u);
    EXPECT_EQ(doc.UndoCount(), before);

    // A drag back to its start records nothing; a cancelled one restores.
    drag.Begin(&doc, targets, read, write, false);
    drag.Move(10);
    drag.End(255);
    // Ending at the value the drag began with (255) records nothing.
    EXPECT_EQ(doc.UndoCount(), before);
    drag.Begin(&doc, targets, read, write, false);
    drag.Move(10);
    // Cancel writes the start value back and records nothing.
    drag.Cancel();
    EXPECT_EQ(a->MasterAlpha(), 255u);
    EXPECT_EQ(doc.UndoCount(), before);
}

// Worked cases: brightness 500 gives 100 and -1000 gives -200; hue 250 gives 0.25; 254 dpi gives
// 10 dots per millimetre; the mono check box writes the opposite of its state; the gradient source
// 1 gives -1 and 3 gives 1; motion-blur knob 30 gives azimuth 60.
TEST(InlayControls, ControlToPropertyMapping) {
    RegisterEngineClasses();
    struct Case {
        TInlayKind kind;
        const char* effectClass;
        const char* control;
        double value;
        const char* property;
        double expected;
    } cases[] = {
        {ikBrightContr, "TdtpBrightContrEffect", "trbBrightness", 500, "Brightness", 100},
        {ikBrightContr, "TdtpBrightContrEffect", "trbBrightness", -1000, "Brightness", -200},
        {ikBrightContr, "TdtpBrightContrEffect", "trbContrast", 0, "Contrast", 1},
        {ikBrightContr, "TdtpBrightContrEffect", "trbContrast", 1000, "Contrast", 4},
        {ikBrightContr, "TdtpBrightContrEffect", "trbContrast", -500, "Contrast", 0.25},
        {ikHslAdjust, "TdtpHSLAdjustEffect", "trbHue", 250, "Hue", 0.25},
        {ikHslAdjust, "TdtpHSLAdjustEffect", "trbSaturation", -400, "Saturation", -0.4},
        {ikHslAdjust, "TdtpHSLAdjustEffect", "trbLightness", 1000, "Lightness", 1},
        {ikShadow, "TdtpShadowEffect", "trbIntensity", 700, "Intensity", 1.4},
        {ikShadow, "TdtpShadowEffect", "trbBlur", 200, "Blur", 3},
        {ikShadow, "TdtpShadowEffect", "edSize", 25, "DeltaS", 2.5},
        {ikShadow, "TdtpShadowEffect", "knbDirection", 45, "DeltaX", 1},
        {ikShadow, "TdtpShadowEffect", "knbDirection", 45, "DeltaY", -1},
        {ikShadow, "TdtpShadowEffect", "knbDirection", 45, "DeltaA", 45},
        {ikShadow, "TdtpShadowEffect", "knbDirection", 90, "DeltaX", 1},
        {ikShadow, "TdtpShadowEffect", "knbDirection", 90, "DeltaY", 0},
        {ikShadow, "TdtpShadowEffect", "knbDirection", 0, "DeltaX", 0},
        {ikShadow, "TdtpShadowEffect", "knbDirection", 0, "DeltaY", -1},
        {ikShadow, "TdtpShadowEffect", "knbDirection", -90, "DeltaX", -1},
        {ikShadow, "TdtpShadowEffect", "knbDirection", -90, "DeltaY", 0},
        {ikShadow, "TdtpShadowEffect", "knbDirection", 180, "DeltaX", 0},
        {ikShadow, "TdtpShadowEffect", "knbDirection", 180, "DeltaY", 1},
        {ikFrame, "TdtpFrameEffect", "edFrameWidth", 4.5, "FrameWidth", 4.5},
        {ikFrame, "TdtpFrameEffect", "trbFillAlpha", 128, "FillAlpha", 128},
        {ikGradient, "TdtpGradientEffect", "rgPalette", 1, "PaletteMethod", 1},
        {ikGradient, "TdtpGradientEffect", "cbDirection", 3, "Direction", 3},
        {ikGradient, "TdtpGradientEffect", "rgReplace", 4, "Replace", 4},
        {ikGradient, "TdtpGradientEffect", "cbSource", 1, "Source", -1},
        {ikGradient, "TdtpGradientEffect", "cbSource", 3, "Source", 1},
        {ikTexture, "TdtpTextureEffect", "edDpi", 254, "RenderDpm", 10},
        {ikTexture, "TdtpTextureEffect", "chkTiled", 0, "Tiled", 0},
        {ikTexture, "TdtpTextureEffect", "edOffsetX", -3, "OffsetX", -3},
        {ikSepia, "TdtpSepiaEffect", "trbDepth", 100, "Depth", 100},
        {ikReflect, "TdtpReflectionEffect", "trbHue", -40, "DeltaY", -40},
        {ikReflect, "TdtpReflectionEffect", "trbSaturation", 7, "DeltaX", 7},
        {ikReflect, "TdtpReflectionEffect", "trbLightness", 60, "DeltaZ", 60},
        {ikBlur, "TdtpBlurEffect", "trbDepth", 12, "Blur", 12},
        {ikWhite, "TdtpWhiteBalanceEffect", "rgWhite", 1, "Blur", 1},
        {ikWhite, "TdtpWhiteBalanceEffect", "rgWhite", 0, "Blur", 0},
        {ikNoise, "TdtpNoiseEffect", "trbDepth", 300, "Amount", 300},
        {ikNoise, "TdtpNoiseEffect", "chkMono", 1, "TypeNoise", 0},
        {ikNoise, "TdtpNoiseEffect", "chkMono", 0, "TypeNoise", 1},
        {ikBevel, "TdtpBevelEffect", "knbAzimuth", -60, "Azimuth", -60},
        {ikBevel, "TdtpBevelEffect", "sDepth1", 9, "Depth", 9},
        {ikBevel, "TdtpBevelEffect", "sElevation1", 2.5, "Elevation", 2.5},
        {ikBevel, "TdtpBevelEffect", "trbDepth", 40, "Blur", 40},
        {ikMotionBlur, "TdtpMotionBlurEffect", "knbDirection", 30, "Azimuth", 60},
        {ikMotionBlur, "TdtpMotionBlurEffect", "knbDirection", -30, "Azimuth", -60},
        {ikMotionBlur, "TdtpMotionBlurEffect", "knbDirection", -30, "AzimuthK", -30},
        {ikMotionBlur, "TdtpMotionBlurEffect", "trbDepth", 15, "Blur", 15},
        {ikSharpen, "TdtpSharpenEffect", "trbDepth", 8, "Sharpen", 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.control) + " of " + c.effectClass);
        // Each case builds its own effect by class name, so writes never carry over between cases.
        std::unique_ptr<TdtpEffect> e = CreateEffectByClassName(c.effectClass);
        EXPECT_EQ(InlayFor(e.get()), c.kind);
        const TInlayControl* ctl = FindInlayControl(c.kind, c.control);
        ASSERT_NE(ctl, nullptr);
        ctl->Write(*e, c.value);
        auto text = e->PropertyTable().UndoText(*e, c.property);
        ASSERT_TRUE(text.has_value());
        const double got = *text == "True" ? 1 : *text == "False" ? 0 : std::stod(*text);
        // Boolean properties come back as "True" or "False", read here as 1 and 0.
        EXPECT_NEAR(got, c.expected, 1e-5);
        // The control shows the value it wrote.
        EXPECT_NEAR(ctl->Read(*e), c.value, 1e-4);
    }

    // Every track bar reads back every position it can write, and its mirror
    // edit shows the property's own value.
    for (int k = ikBrightContr; k <= ikSharpen; ++k)
        for (const TInlayControl& c : InlayControls(TInlayKind(k))) {
            // Only track bars are checked, each at its minimum, maximum and a rounded third of
            // their sum.
            if (c.Type != ctSlider) continue;
            std::unique_ptr<TdtpEffect> e;
            // Uses the last effect class in the display table whose inlay matches.
            for (const TEffectDisplay& d : EffectDisplayTable())
                if (d.Inlay == k) e = CreateEffectByClassName(d.ClassName);
            ASSERT_TRUE(e);
            for (double p : {c.Min, c.Max, std::round((c.Min + c.Max) / 3)}) {
                c.Write(*e, p);
                EXPECT_EQ(c.Read(*e), p) << c.Name << " of inlay " << k;
                if (c.ToMirror) {
                    EXPECT_NEAR(c.FromMirror(c.ToMirror(p)), p, 1e-6) << c.Name;
                }
            }
        }
    const TInlayControl* b = FindInlayControl(ikBrightContr, "trbBrightness");
    // The brightness mirror shows the property's value: position -500 gives -100, the same factor
    // of 5 as the write.
    EXPECT_DOUBLE_EQ(b->ToMirror(-500), -100);
    EXPECT_DOUBLE_EQ(FindInlayControl(ikBrightContr, "trbContrast")->ToMirror(1000), 4);
    EXPECT_EQ(FindInlayControl(ikShadow, "knbDirection")->Label(45), "45\xC2\xB0");

    // The gradient offers its preset list with a preset palette, its colours with two colours.
    std::unique_ptr<TdtpEffect> g = CreateEffectByClassName("TdtpGradientEffect");
    const TInlayControl* preset = FindInlayControl(ikGradient, "cbPreset");
    const TInlayControl* color1 = FindInlayControl(ikGradient, "pnlColor1");
    // With the default palette method the preset list is off and the colour panel on; writing 1 to
    // the palette choice swaps both.
    EXPECT_FALSE(preset->EnabledWhen(*g));
    EXPECT_TRUE(color1->EnabledWhen(*g));
    FindInlayControl(ikGradient, "rgPalette")->Write(*g, 1);
    EXPECT_TRUE(preset->EnabledWhen(*g));
    EXPECT_FALSE(color1->EnabledWhen(*g));
    // An alpha track bar keeps the colour; a colour keeps the alpha.
    color1->Write(*g, double(0x80123456u));
    FindInlayControl(ikGradient, "trbAlpha1")->Write(*g, 255);
    // Colour 0x80123456 has alpha 0x80; writing 255 to the alpha bar gives 0xFF123456, the colour
    // bytes kept.
    EXPECT_EQ(uint32_t(color1->Read(*g)), 0xFF123456u);
}

TEST(InlayControls, KnobsAndToleranceLabel) {
    struct Knob {
        double value, dx, dy;
        int label;
    } knobs[] = {{90, 1, 0, 0}, {45, 1, -1, 45}, {0, 0, -1, 90}, {-90, -1, 0, 180}, {180, 0, 1, -90},
                 {135, 1, 1, -45}, {-135, -1, 1, -135}, {67.5, 1, -0.5, 22}};
    // The label is 90 minus the knob value, wrapped and truncated: -135 gives 225, wrapped to
    // -135; 67.5 gives 22.5, shown as 22.
    for (const Knob& k : knobs) {
        const TShadowDirection d = ShadowDirection(k.value);
        EXPECT_DOUBLE_EQ(d.DeltaX, k.dx) << k.value;
        EXPECT_DOUBLE_EQ(d.DeltaY, k.dy) << k.value;
        EXPECT_EQ(d.Label, k.label) << k.value;
    }
    // Motion blur: knob 0 is azimuth 90 and 90 is 0; knob -1 labels -89.
    EXPECT_EQ(MotionDirection(0).Azimuth, 90);
    EXPECT_EQ(MotionDirection(90).Azimuth, 0);
    EXPECT_EQ(MotionDirection(-1).Label, -89);
    struct Tol {
        int pos;
        const char* text;
    } tols[] = {{0, "0%"}, {1, "0%"}, {2, "1%"}, {125, "50%"}, {250, "100%"}, {251, "100%"}, {255, "100%"}};
    // The label is pos × 100 / 250, rounded and capped at 100%: 2 gives 0.8, shown as 1%; 255
    // would be 102 and shows 100%.
    for (const Tol& t : tols) EXPECT_EQ(ToleranceLabel(t.pos), t.text) << t.pos;
}

TEST(EffectList, DisplayNamesByClass) {
    RegisterEngineClasses();
    TLanguages lang;
    // Every published class shows under its own name, however the
    // registry orders them (the texture effect is "Texture", the one after
    // it "Reflection").
    const std::vector<TAvailableEffect> available = AvailableEffects();
    // Names depend on the class name; the index shows only in the fallback for an unknown class,
    // as in "effect 3".
    ASSERT_EQ(available.size(), EffectDisplayTable().size());
    for (size_t i = 0; i < available.size(); ++i) {
        std::unique_ptr<TdtpEffect> e = available[i].Class->Create();
        EXPECT_EQ(EffectDisplayName(available[i].ClassName, int(i), &lang),
                  lang.Text(EffectLanguageKey(e->EffectName())))
            << available[i].ClassName;
    }
    EXPECT_EQ(EffectDisplayName("TdtpTextureEffect", 7, &lang), "Texture");
    EXPECT_EQ(EffectDisplayName("TdtpReflectionEffect", 8, &lang), "Reflection");
    EXPECT_EQ(EffectDisplayName("TdtpSomeFutureEffect", 3, &lang), "effect 3");
    // No effect, no inlay.
    EXPECT_EQ(InlayFor(nullptr), ikNone);
}

TEST_F(PropertyFrames, EffectEntriesAtRealPositions) {
    // Of four effects only shadow and brightness are listed, so entry 0 is effect index 2 and
    // effect 3 is entry 1; hidden effect 1 has no entry, and entry 2 is out of range, both -1.
    auto* photo = Add<TdtpCropBitmap>(0, 30);
    photo->EffectAdd(std::make_unique<TdtpImageEnEffect>());
    photo->EffectAdd(std::make_unique<TdtpTransparentEffect>());
    photo->EffectAdd(std::make_unique<TdtpShadowEffect>());
    photo->EffectAdd(std::make_unique<TdtpBrightContrEffect>());
    auto classes = [&] {
        std::vector<std::string> out;
        for (const TInstalledEffect& e : InstalledEffects(*photo)) out.push_back(e.ClassName);
        return out;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(classes(), (V{"TdtpShadowEffect", "TdtpBrightContrEffect"}));
    EXPECT_EQ(EffectIndexOfEntry(*photo, 0), 2);
    EXPECT_EQ(EntryOfEffectIndex(*photo, 3), 1);
    EXPECT_EQ(EntryOfEffectIndex(*photo, 1), -1);
    EXPECT_EQ(EffectIndexOfEntry(*photo, 2), -1);

    // Removing the first listed entry deletes the shape's third effect.
    const int before = doc.UndoCount();
    // Removing entry 0 removes effect index 2, leaving three effects with brightness moved down to
    // index 2; one Undo brings the shadow back.
    ASSERT_TRUE(RemoveEffectEntry(*photo, 0));
    EXPECT_EQ(photo->EffectCount(), 3);
    EXPECT_EQ(std::string(photo->Effects(2)->ClassName()), "TdtpBrightContrEffect");
    doc.Undo();
    EXPECT_EQ(doc.UndoCount(), before);
    EXPECT_EQ(classes(), (V{"TdtpShadowEffect", "TdtpBrightContrEffect"}));

    // A hidden effect between listed ones stays where it is when they move.
    photo->EffectExchange(1, 2); // shadow, transparency, brightness
    // After the exchange the order is image, shadow, transparency, brightness, so entry 1 is index
    // 3.
    EXPECT_EQ(EffectIndexOfEntry(*photo, 1), 3);
    // Moving entry 1 up returns its new entry 0; the two listed effects trade slots and the hidden
    // transparency stays at index 2.
    EXPECT_EQ(MoveEffectEntry(*photo, 1, -1), 0);
    EXPECT_EQ(classes(), (V{"TdtpBrightContrEffect", "TdtpShadowEffect"}));
    EXPECT_EQ(std::string(photo->Effects(2)->ClassName()), "TdtpTransparentEffect");
    // Moves past either end return -1.
    EXPECT_EQ(MoveEffectEntry(*photo, 0, -1), -1);
    EXPECT_EQ(MoveEffectEntry(*photo, 1, 1), -1);
    // Disabling goes by entry, here effect index 3.
    ASSERT_TRUE(SetEffectEntryEnabled(*photo, 1, false));
    EXPECT_FALSE(InstalledEffects(*photo)[1].Enabled);

    // A new effect goes before a proofing effect at the end and is listed last.
    photo->EffectAdd(std::make_unique<TdtpCMYKEffect>());
    // The CMYK effect is not listed, so there are still two entries.
    EXPECT_EQ(InstalledEffects(*photo).size(), 2u);
    const TEffectClassHolder* blur = FindEffectClass("TdtpBlurEffect");
    // Blur is inserted before the CMYK effect and becomes entry 2, the last.
    EXPECT_EQ(AddEffectEntry(*photo, blur), 2);
    EXPECT_EQ(std::string(photo->Effects(photo->EffectCount() - 1)->ClassName()), "TdtpCMYKEffect");
    EXPECT_EQ(classes().back(), "TdtpBlurEffect");
    // The mask is not added from the list (it comes with its picture).
    EXPECT_EQ(AddEffectEntry(*photo, FindEffectClass("TdtpMaskEffect")), -1);
    // A null class is refused as well.
    EXPECT_EQ(AddEffectEntry(*photo, nullptr), -1);
}

TEST(EffectList, Buttons) {
    struct Case {
        int count, selected;
        bool text;
        bool remove, up, down, saveVisible, save, fxVisible, fx;
    } cases[] = {
        {0, -1, false, false, false, false, true, false, false, false},
        {1, 0, false, true, false, false, true, true, false, false},
        {3, 0, false, true, false, true, true, true, false, false},
        {3, 1, false, true, true, true, true, true, false, false},
        {3, 2, true, true, true, false, false, true, true, true},
        {0, -1, true, false, false, false, false, false, true, false},
    };
    // Remove needs a selection, up needs one above row 0 and down one above the last row; save
    // shows only for non-text and fx-save only for text, each enabled when the list has entries.
    for (const Case& c : cases) {
        const TEffectButtons b = EffectButtons(c.count, c.selected, c.text);
        EXPECT_EQ(b.RemoveEnabled, c.remove) << c.count << "/" << c.selected;
        EXPECT_EQ(b.UpEnabled, c.up) << c.count << "/" << c.selected;
        EXPECT_EQ(b.DownEnabled, c.down) << c.count << "/" << c.selected;
        EXPECT_EQ(b.SaveVisible, c.saveVisible);
        EXPECT_EQ(b.SaveEnabled, c.save);
        EXPECT_EQ(b.SaveTextFxVisible, c.fxVisible);
        EXPECT_EQ(b.SaveTextFxEnabled, c.fx);
    }
}
