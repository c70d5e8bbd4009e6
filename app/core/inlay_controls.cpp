/*
 * Builds, once per inlay kind, a list of control descriptions that each tie a widget's value to
 * one effect property through plain function pointers. Build switches on the kind and assembles
 * the controls with small factory helpers (Slider, Number, Other, FileButton, Mirrored). The READ
 * and WRITE lambdas inside them cast the generic effect to its concrete class and convert between
 * units. InlayControls builds every kind's list on first use into a static table and hands out
 * references into it, so the pointers FindInlayControl returns stay valid. Free helpers turn knob
 * angles into shadow offsets and motion-blur azimuths, and format tolerance labels.
 */
#include "core/inlay_controls.h"

#include "base/numbers.h"
#include "effects/bevel_effect.h"
#include "effects/blur_effect.h"
#include "effects/bright_contr_effect.h"
#include "effects/frame_effect.h"
#include "effects/gradient_effect.h"
#include "effects/gradient_palette.h"
#include "effects/hsl_adjust_effect.h"
#include "effects/mask.h"
#include "effects/mask_effect.h"
#include "effects/motion_blur_effect.h"
#include "effects/noise_effect.h"
#include "effects/reflection_effect.h"
#include "effects/sepia_effect.h"
#include "effects/shadow_effect.h"
#include "effects/sharpen_effect.h"
#include "effects/texture_effect.h"
#include "effects/white_balance_effect.h"

#include <algorithm>
#include <cmath>

namespace orlenza {

namespace {

// Reads and writes through the effect's own class; a control of another
// inlay never reaches a foreign class, but a mismatch reads 0 and writes nothing.
template <class E>
const E* As(const TdtpEffect& e) {
    // The pointer form of dynamic_cast yields nullptr rather than throwing, so every caller tests
    // the result before touching the effect.
    return dynamic_cast<const E*>(&e);
}
template <class E>
E* As(TdtpEffect& e) {
    // The non-const overload serves the writers and file loaders, which change the effect.
    return dynamic_cast<E*>(&e);
}

// The lambda captures nothing, so it converts to the plain function pointer stored in
// TInlayControl::Read; expr sees `e` as the cast effect and runs only when the cast succeeds. A
// macro argument with a comma outside parentheses would be split by the preprocessor.
#define READ(E, expr) [](const TdtpEffect& fx) -> double { const E* e = As<E>(fx); return e ? double(expr) : 0.0; }
// Like READ, this is captureless so it fits TInlayControl::Write; stmt may use `e` and the control
// value `v`, and is skipped entirely for a foreign effect class.
#define WRITE(E, stmt) [](TdtpEffect& fx, double v) { if (E* e = As<E>(fx)) { stmt; } }

// Rounds a converted property to the integer position a track bar shows, e.g. brightness 30 gives
// 30 / 200 * 1000 = 150.
double Pos(double v) { return double(RoundInt(v)); }

// Decimals and Step keep their defaults (0 and 1), so positions are whole numbers; preview is true
// unless a caller passes false, as the alpha and fill sliders do.
TInlayControl Slider(const char* name, const char* caption, double lo, double hi, double (*read)(const TdtpEffect&),
                     void (*write)(TdtpEffect&, double), bool preview = true) {
    TInlayControl c;
    c.Type = ctSlider;
    c.Name = name;
    c.Caption = caption;
    c.Min = lo;
    c.Max = hi;
    c.Read = read;
    c.Write = write;
    c.Preview = preview;
    return c;
}

// Works on a copy and adds the edit beside a track bar: `to` turns a position into the edit's
// unit, `from` turns it back, and both must agree with the slider's own Read/Write mapping or the
// bar and the edit show different values.
TInlayControl Mirrored(TInlayControl c, double lo, double hi, int decimals, double (*to)(double),
                       double (*from)(double)) {
    c.ToMirror = to;
    c.FromMirror = from;
    c.MirrorMin = lo;
    c.MirrorMax = hi;
    c.MirrorDecimals = decimals;
    return c;
}

// Unlike Slider, this sets Decimals and Step and leaves Preview false.
TInlayControl Number(const char* name, const char* caption, double lo, double hi, int decimals, double step,
                     double (*read)(const TdtpEffect&), void (*write)(TdtpEffect&, double)) {
    TInlayControl c;
    c.Type = ctNumber;
    c.Name = name;
    c.Caption = caption;
    c.Min = lo;
    c.Max = hi;
    c.Decimals = decimals;
    c.Step = step;
    c.Read = read;
    c.Write = write;
    return c;
}

// For controls without a range argument: a knob gets a fixed -180..180 range, a tick box 0..1 (Min
// stays 0), and every other type keeps 0..0; the choices are moved in, so the list is built once.
TInlayControl Other(TInlayControlType type, const char* name, const char* caption,
                    double (*read)(const TdtpEffect&), void (*write)(TdtpEffect&, double),
                    std::vector<std::string> choices = {}) {
    TInlayControl c;
    c.Type = type;
    c.Name = name;
    c.Caption = caption;
    c.Read = read;
    c.Write = write;
    c.Choices = std::move(choices);
    if (type == ctKnob) {
        c.Min = -180;
        c.Max = 180;
    }
    if (type == ctCheck) c.Max = 1;
    return c;
}

// Read and Write stay null; the window calls only WriteFile, with the chosen path.
TInlayControl FileButton(const char* name, const char* caption, void (*load)(TdtpEffect&, const std::string&)) {
    TInlayControl c;
    c.Type = ctFile;
    c.Name = name;
    c.Caption = caption;
    c.WriteFile = load;
    return c;
}

// The white balance's colour counts only when balancing at a colour.
TInlayControl WhiteColor() {
    // Blur() == 1 is the same test rgWhite uses for its second choice, so the colour is offered
    // exactly when that choice is shown.
    TInlayControl c = Other(ctColor, "pnlColor", "prpWhiteColor", READ(TdtpWhiteBalanceEffect, uint32_t(e->Color())),
                            WRITE(TdtpWhiteBalanceEffect, e->SetColor(TColor(uint32_t(v)))));
    c.EnabledWhen = [](const TdtpEffect& fx) {
        const auto* e = As<TdtpWhiteBalanceEffect>(fx);
        return e && e->Blur() == 1;
    };
    c.ScreenPick = true;
    return c;
}

// A null entry becomes an empty string instead of being skipped, so each choice's index still
// matches the value the effect stores.
std::vector<std::string> Names(const char* const* list, int count) {
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) out.emplace_back(list[i] ? list[i] : "");
    return out;
}

// Shared by the gradient and texture inlays; the index in this list is the value passed to
// SetReplace.
const std::vector<std::string> kReplace = {"R", "G", "B", "Alpha", "Any"};

// Keeps the colour's low 24 bits and puts the rounded, clamped alpha in the top byte: 0x80112233
// with alpha 300 gives 0xFF112233, with alpha -5 gives 0x00112233.
uint32_t WithAlpha(TColor32 c, double alpha) {
    const uint32_t a = uint32_t(std::clamp(RoundInt(alpha), 0, 255));
    return (uint32_t(c) & 0x00FFFFFFu) | (a << 24);
}

// Returns a fresh list whose order is the display order; ikNone and any value the switch does not
// list fall through to the empty list at the end.
std::vector<TInlayControl> Build(TInlayKind kind) {
    switch (kind) {
    case ikBrightContr:
        // Brightness maps positions -1000..1000 linearly to -200..200, so position 500 writes 100.
        // Contrast writes (p / 1000 + 1) squared, so -1000, 0 and 1000 give 0, 1 and 4; reading
        // takes the square root after clamping a negative contrast to 0, so 2.25 reads back as
        // position 500.
        return {
            Mirrored(Slider("trbBrightness", "prpBrightness", -1000, 1000,
                            READ(TdtpBrightContrEffect, Pos(e->Brightness() / 200.0 * 1000)),
                            WRITE(TdtpBrightContrEffect, e->SetBrightness(float(v / 1000 * 200)))),
                     -200, 200, 1, [](double p) { return p / 1000 * 200; }, [](double v) { return v / 200 * 1000; }),
            Mirrored(Slider("trbContrast", "prpContrast", -1000, 1000,
                            READ(TdtpBrightContrEffect,
                                 Pos((std::sqrt(std::max(0.0f, e->Contrast())) - 1) * 1000)),
                            WRITE(TdtpBrightContrEffect, e->SetContrast(float((v / 1000 + 1) * (v / 1000 + 1))))),
                     0, 4, 2, [](double p) { return (p / 1000 + 1) * (p / 1000 + 1); },
                     [](double v) { return (std::sqrt(std::max(0.0, v)) - 1) * 1000; }),
        };
    // Each property is the position divided by 1000 (250 gives 0.25); the identity mirror with 0
    // decimals shows the raw position in the edit.
    case ikHslAdjust: {
        auto mirror = [](TInlayControl c) {
            return Mirrored(c, -1000, 1000, 0, [](double p) { return p; }, [](double v) { return v; });
        };
        return {
            mirror(Slider("trbHue", "prpHue", -1000, 1000, READ(TdtpHSLAdjustEffect, Pos(e->Hue() * 1000)),
                          WRITE(TdtpHSLAdjustEffect, e->SetHue(float(v / 1000))))),
            mirror(Slider("trbSaturation", "prpSaturation", -1000, 1000,
                          READ(TdtpHSLAdjustEffect, Pos(e->Saturation() * 1000)),
                          WRITE(TdtpHSLAdjustEffect, e->SetSaturation(float(v / 1000))))),
            mirror(Slider("trbLightness", "prpLightness", -1000, 1000,
                          READ(TdtpHSLAdjustEffect, Pos(e->Lightness() * 1000)),
                          WRITE(TdtpHSLAdjustEffect, e->SetLightness(float(v / 1000))))),
        };
    }
    case ikShadow: {
        // Writing stores the knob angle itself in DeltaA and the offsets derived from it by
        // ShadowDirection; reading returns DeltaA, so the knob shows the stored angle rather than
        // one recomputed from the offsets.
        TInlayControl knob = Other(ctKnob, "knbDirection", "prpDirection", READ(TdtpShadowEffect, e->DeltaA()),
                                   WRITE(TdtpShadowEffect, {
                                       const TShadowDirection d = ShadowDirection(v);
                                       e->SetDeltaX(float(d.DeltaX));
                                       e->SetDeltaY(float(d.DeltaY));
                                       e->SetDeltaA(RoundInt(v));
                                   }));
        // The label is ShadowDirection's converted angle, not the raw knob value: knob 0 is
        // labelled 90.
        knob.Label = [](double v) { return std::to_string(ShadowDirection(v).Label) + "\xC2\xB0"; };
        // Intensity maps 0..1000 to 0..2 and blur 1..1000 to 0.015..15, so the blur never reaches
        // 0 from the bar; the size edit is in tenths, so 25 writes 2.5.
        return {
            Other(ctColor, "pnlColor", "prpColor", READ(TdtpShadowEffect, uint32_t(e->Color())),
                  WRITE(TdtpShadowEffect, e->SetColor(TColor(uint32_t(v))))),
            Slider("trbIntensity", "prpIntensity", 0, 1000, READ(TdtpShadowEffect, Pos(e->Intensity() / 2 * 1000)),
                   WRITE(TdtpShadowEffect, e->SetIntensity(float(v / 1000 * 2)))),
            Slider("trbBlur", "prpBlur", 1, 1000, READ(TdtpShadowEffect, Pos(e->Blur() / 15 * 1000)),
                   WRITE(TdtpShadowEffect, e->SetBlur(float(v / 1000 * 15)))),
            Number("edSize", "prpSize", 0, 50, 0, 1, READ(TdtpShadowEffect, Pos(e->DeltaS() * 10)),
                   WRITE(TdtpShadowEffect, e->SetDeltaS(float(v * 0.1)))),
            knob,
        };
    }
    case ikFrame:
        // Width, spacing and radius are edited in steps of 0.5 with one decimal; the fill opacity
        // slider is not previewed, and the clear button has no reader and ignores its value.
        return {
            Other(ctColor, "pnlFrameColor", "prpFrameColor", READ(TdtpFrameEffect, uint32_t(e->FrameColor())),
                  WRITE(TdtpFrameEffect, e->SetFrameColor(TColor(uint32_t(v))))),
            Number("edFrameWidth", "prpFrameWidth", 0, 100, 1, 0.5, READ(TdtpFrameEffect, e->FrameWidth()),
                   WRITE(TdtpFrameEffect, e->SetFrameWidth(float(v)))),
            Number("edFrameSpacing", "prpFrameSpacing", 0, 100, 1, 0.5, READ(TdtpFrameEffect, e->FrameSpacing()),
                   WRITE(TdtpFrameEffect, e->SetFrameSpacing(float(v)))),
            Number("edFrameRadius", "prpFrameRadius", 0, 100, 1, 0.5, READ(TdtpFrameEffect, e->FrameRadius()),
                   WRITE(TdtpFrameEffect, e->SetFrameRadius(float(v)))),
            Other(ctColor, "pnlFillColor", "prpFillColor", READ(TdtpFrameEffect, uint32_t(e->FillColor())),
                  WRITE(TdtpFrameEffect, e->SetFillColor(TColor(uint32_t(v))))),
            Slider("trbFillAlpha", "prpFillAlpha", 0, 255, READ(TdtpFrameEffect, e->FillAlpha()),
                   WRITE(TdtpFrameEffect, e->SetFillAlpha(RoundInt(v))), false),
            FileButton("btnLoadFrame", "prpLoadFrame",
                       [](TdtpEffect& fx, const std::string& file) {
                           // The file callback gets only the generic effect, so it casts again and
                           // does nothing for another class.
                           if (auto* e = As<TdtpFrameEffect>(fx)) e->LoadFrameFromFile(file);
                       }),
            Other(ctButton, "btnClearFrame", "prpClearFrame", nullptr, WRITE(TdtpFrameEffect, {
                      (void)v;
                      e->ClearFrame();
                  })),
        };
    case ikGradient: {
        // Both tests answer false for an effect that is not a gradient, which disables the
        // controls they guard.
        auto twoColors = [](const TdtpEffect& fx) {
            const auto* e = As<TdtpGradientEffect>(fx);
            return e && e->PaletteMethod() == pmTwoColors;
        };
        auto preset = [](const TdtpEffect& fx) {
            const auto* e = As<TdtpGradientEffect>(fx);
            return e && e->PaletteMethod() == pmPreset;
        };
        TInlayControl c1 = Other(ctColor, "pnlColor1", "prpColor1", READ(TdtpGradientEffect, uint32_t(e->Color1())),
                                 WRITE(TdtpGradientEffect, e->SetColor1(TColor32(uint32_t(v)))));
        // Argb marks these colours as carrying their own alpha in the top byte, which the alpha
        // sliders below read and write.
        c1.Argb = true;
        TInlayControl c2 = Other(ctColor, "pnlColor2", "prpColor2", READ(TdtpGradientEffect, uint32_t(e->Color2())),
                                 WRITE(TdtpGradientEffect, e->SetColor2(TColor32(uint32_t(v)))));
        c2.Argb = true;
        // "Custom" opens the gradient builder, which sets the stops palette itself.
        TInlayControl palette = Other(
            ctChoice, "rgPalette", "prpPalette",
            READ(TdtpGradientEffect, e->PaletteMethod() == pmPreset ? 1 : e->PaletteMethod() == pmTwoColors ? 0 : 2),
            WRITE(TdtpGradientEffect, if (v < 2) e->SetPaletteMethod(v >= 1 ? pmPreset : pmTwoColors)),
            {"prpTwoColors", "prpPresetPalette", "prpCustomPalette"});
        // Reading maps pmTwoColors to 0, pmPreset to 1 and any other method to 2. The writer
        // ignores 2, so only the builder changes the method to a custom one, and a cancelled
        // builder leaves the old value to be shown again.
        palette.Dialog = kGradientBuilderDialog;
        palette.DialogValue = 2;
        std::vector<std::string> presets;
        // Each preset's list text is its language key; a preset without a name gives an empty key
        // but keeps its place, so the index still equals Preset().
        for (int i = 0; i < kPresetCount; ++i) presets.push_back(PresetNameKey(i));
        // No Read and no Write: pressing the button only opens the named window, which changes the
        // effect itself.
        auto dialogButton = [](const char* name, const char* caption, const char* dialog) {
            TInlayControl b = Other(ctButton, name, caption, nullptr, nullptr);
            b.Dialog = dialog;
            return b;
        };
        // The alpha sliders read the colour's top byte and write back through WithAlpha, which
        // keeps the RGB part. The source list is offset by 2: Source() -2 shows index 0, -1 index
        // 1, and 0 index 2.
        std::vector<TInlayControl> v = {
            palette,
            dialogButton("btnGradientBuilder", "prpGradientBuilder", kGradientBuilderDialog),
            Other(ctChoice, "cbPreset", "prpPreset", READ(TdtpGradientEffect, e->Preset()),
                  WRITE(TdtpGradientEffect, e->SetPreset(RoundInt(v))), presets),
            c1,
            Slider("trbAlpha1", "prpAlpha1", 0, 255, READ(TdtpGradientEffect, uint32_t(e->Color1()) >> 24),
                   WRITE(TdtpGradientEffect, e->SetColor1(TColor32(WithAlpha(e->Color1(), v)))), false),
            c2,
            Slider("trbAlpha2", "prpAlpha2", 0, 255, READ(TdtpGradientEffect, uint32_t(e->Color2()) >> 24),
                   WRITE(TdtpGradientEffect, e->SetColor2(TColor32(WithAlpha(e->Color2(), v)))), false),
            Other(ctChoice, "cbDirection", "prpGradDirection", READ(TdtpGradientEffect, e->Direction()),
                  WRITE(TdtpGradientEffect, e->SetDirection(RoundInt(v))), Names(DirectionNames(), kDirectionCount)),
            Other(ctChoice, "cbFillMethod", "prpFillMethod", READ(TdtpGradientEffect, e->FillMethod()),
                  WRITE(TdtpGradientEffect, e->SetFillMethod(RoundInt(v))),
                  Names(FillMethodNames(), kFillMethodCount)),
            Other(ctChoice, "rgReplace", "prpReplace", READ(TdtpGradientEffect, int(e->Replace())),
                  WRITE(TdtpGradientEffect, e->SetReplace(RoundInt(v))), kReplace),
            Other(ctSource, "cbSource", "prpSource", READ(TdtpGradientEffect, e->Source() + 2),
                  WRITE(TdtpGradientEffect, e->SetSource(RoundInt(v) - 2))),
            dialogButton("btnLoadGradient", "prpLoadGradient", kLoadGradientDialog),
            dialogButton("btnSaveGradient", "prpSaveGradient", kSaveGradientDialog),
        };
        // The preset list with a preset palette, the colours with two colours.
        for (TInlayControl& c : v) {
            // The guards are attached by name after the list is built, so a control renamed above
            // must be renamed here too or it silently stays always enabled.
            const std::string n = c.Name;
            if (n == "cbPreset") c.EnabledWhen = preset;
            if (n == "pnlColor1" || n == "pnlColor2" || n == "trbAlpha1" || n == "trbAlpha2") c.EnabledWhen = twoColors;
        }
        return v;
    }
    case ikTexture:
        // The resolution edit shows dots per inch while the effect stores dots per millimetre:
        // 11.811 per mm reads as 300, and writing 300 stores 300 / 25.4.
        return {
            Other(ctChoice, "rgReplace", "prpReplace", READ(TdtpTextureEffect, int(e->Replace())),
                  WRITE(TdtpTextureEffect, e->SetReplace(RoundInt(v))), kReplace),
            Number("edOffsetX", "prpOffsetX", -1000, 1000, 1, 1, READ(TdtpTextureEffect, e->OffsetX()),
                   WRITE(TdtpTextureEffect, e->SetOffsetX(float(v)))),
            Number("edOffsetY", "prpOffsetY", -1000, 1000, 1, 1, READ(TdtpTextureEffect, e->OffsetY()),
                   WRITE(TdtpTextureEffect, e->SetOffsetY(float(v)))),
            Number("edDpi", "prpDpi", 10, 2400, 0, 10, READ(TdtpTextureEffect, Pos(e->RenderDpm() * 25.4)),
                   WRITE(TdtpTextureEffect, e->SetRenderDpm(float(v / 25.4)))),
            Other(ctCheck, "chkTiled", "prpTiled", READ(TdtpTextureEffect, e->Tiled() ? 1 : 0),
                  WRITE(TdtpTextureEffect, e->SetTiled(v != 0))),
            FileButton("btnTexture", "prpLoadTexture",
                       [](TdtpEffect& fx, const std::string& file) {
                           // Same pattern as the frame loader: a foreign effect class ignores the
                           // chosen file.
                           if (auto* e = As<TdtpTextureEffect>(fx)) e->LoadTextureFromFile(file);
                       }),
            Other(ctSource, "cbSource", "prpSource", READ(TdtpTextureEffect, e->Source() + 2),
                  WRITE(TdtpTextureEffect, e->SetSource(RoundInt(v) - 2))),
        };
    case ikSepia:
        // Depth is a whole number from 0 to 255, rounded on write.
        return {Slider("trbDepth", "prpDepth", 0, 255, READ(TdtpSepiaEffect, e->Depth()),
                       WRITE(TdtpSepiaEffect, e->SetDepth(RoundInt(v))))};
    case ikReflect:
        // Reuses the HSL slider names with other captions; lookups are per kind, so they do not
        // clash. The offset is a float rounded on read, while height and fade are whole numbers.
        return {
            Slider("trbHue", "prpReflectOffset", -100, 100, READ(TdtpReflectionEffect, Pos(e->DeltaY())),
                   WRITE(TdtpReflectionEffect, e->SetDeltaY(float(v)))),
            Slider("trbSaturation", "prpReflectHeight", 1, 20, READ(TdtpReflectionEffect, e->DeltaX()),
                   WRITE(TdtpReflectionEffect, e->SetDeltaX(RoundInt(v)))),
            Slider("trbLightness", "prpReflectFade", 1, 100, READ(TdtpReflectionEffect, e->DeltaZ()),
                   WRITE(TdtpReflectionEffect, e->SetDeltaZ(RoundInt(v)))),
        };
    case ikMask:
        // Reads only the first mask's flag but writes every mask's, so mixed masks show the first
        // one's state; with no masks it reads 0 and writing changes nothing.
        return {Other(ctCheck, "chkInvert", "prpInvert",
                      READ(TdtpMaskEffect, e->MaskCount() > 0 && e->Masks(0)->FlipAlphaChannel() ? 1 : 0),
                      WRITE(TdtpMaskEffect, {
                          for (int i = 0; i < e->MaskCount(); ++i) e->Masks(i)->SetFlipAlphaChannel(v != 0);
                      }))};
    case ikBlur:
        // Blur is a whole number from 0 to 20, rounded on write.
        return {Slider("trbDepth", "prpBlur", 0, 20, READ(TdtpBlurEffect, e->Blur()),
                       WRITE(TdtpBlurEffect, e->SetBlur(RoundInt(v))))};
    case ikWhite:
        // The Blur property serves as the mode: 1 reads as index 1 (balance at a colour), any
        // other value as index 0, and writing any index of 1 or more stores 1.
        return {
            Other(ctChoice, "rgWhite", "prpWhiteBalance", READ(TdtpWhiteBalanceEffect, e->Blur() == 1 ? 1 : 0),
                  WRITE(TdtpWhiteBalanceEffect, e->SetBlur(v >= 1 ? 1 : 0)), {"prpAutoWhite", "prpWhiteAtColor"}),
            WhiteColor(),
        };
    case ikNoise:
        // The tick means TypeNoise 0: ticking writes 0, unticking writes 1, and any other stored
        // type reads as unticked.
        return {
            Slider("trbDepth", "prpAmount", 0, 400, READ(TdtpNoiseEffect, e->Amount()),
                   WRITE(TdtpNoiseEffect, e->SetAmount(RoundInt(v)))),
            Other(ctCheck, "chkMono", "prpMonochromatic", READ(TdtpNoiseEffect, e->TypeNoise() == 0 ? 1 : 0),
                  WRITE(TdtpNoiseEffect, e->SetTypeNoise(v != 0 ? 0 : 1))),
        };
    case ikBevel: {
        // Azimuth is stored as given and read back rounded; the label is the same rounded value,
        // unlike the shadow and motion knobs, which convert it.
        TInlayControl knob = Other(ctKnob, "knbAzimuth", "prpDirection", READ(TdtpBevelEffect, Pos(e->Azimuth())),
                                   WRITE(TdtpBevelEffect, e->SetAzimuth(float(v))));
        knob.Label = [](double v) { return std::to_string(RoundInt(v)) + "\xC2\xB0"; };
        return {
            knob,
            Number("sDepth1", "prpBevelDepth", 0, 100, 0, 1, READ(TdtpBevelEffect, e->Depth()),
                   WRITE(TdtpBevelEffect, e->SetDepth(RoundInt(v)))),
            Number("sElevation1", "prpElevation", 0, 50, 1, 0.5, READ(TdtpBevelEffect, e->Elevation()),
                   WRITE(TdtpBevelEffect, e->SetElevation(float(v)))),
            Slider("trbDepth", "prpBlur", 0, 100, READ(TdtpBevelEffect, e->Blur()),
                   WRITE(TdtpBevelEffect, e->SetBlur(RoundInt(v)))),
        };
    }
    case ikMotionBlur: {
        // Writes the converted azimuth and also the raw knob value in AzimuthK; reading returns
        // AzimuthK, so the dial returns to where the user left it.
        TInlayControl knob = Other(ctKnob, "knbDirection", "prpDirection", READ(TdtpMotionBlurEffect, e->AzimuthK()),
                                   WRITE(TdtpMotionBlurEffect, {
                                       e->SetAzimuth(MotionDirection(v).Azimuth);
                                       e->SetAzimuthK(RoundInt(v));
                                   }));
        // The label is MotionDirection's converted angle: knob 0 is labelled 90.
        knob.Label = [](double v) { return std::to_string(MotionDirection(v).Label) + "\xC2\xB0"; };
        return {
            knob,
            Slider("trbDepth", "prpBlur", 0, 20, READ(TdtpMotionBlurEffect, e->Blur()),
                   WRITE(TdtpMotionBlurEffect, e->SetBlur(RoundInt(v)))),
        };
    }
    case ikSharpen:
        // Sharpen is a whole number from 0 to 20, rounded on write.
        return {Slider("trbDepth", "prpSharpen", 0, 20, READ(TdtpSharpenEffect, e->Sharpen()),
                       WRITE(TdtpSharpenEffect, e->SetSharpen(RoundInt(v))))};
    // ikNone leaves the switch and gets the empty list below.
    case ikNone: break;
    }
    return {};
}

#undef READ
#undef WRITE

} // namespace

// The static is built once, on the first call, with one list per kind pushed in enum order; a kind
// outside ikNone..ikSharpen is clamped to the nearer end, so too small a value gets ikNone's empty
// list and too large a value gets sharpen's. The table is never changed afterwards, so references
// into it stay valid.
const std::vector<TInlayControl>& InlayControls(TInlayKind kind) {
    static const std::vector<std::vector<TInlayControl>> all = [] {
        std::vector<std::vector<TInlayControl>> v;
        for (int k = ikNone; k <= ikSharpen; ++k) v.push_back(Build(TInlayKind(k)));
        return v;
    }();
    return all[size_t(std::clamp(int(kind), int(ikNone), int(ikSharpen)))];
}

// Linear search of the kind's list; it returns the first control with that name, as a pointer into
// the static table.
const TInlayControl* FindInlayControl(TInlayKind kind, const std::string& name) {
    for (const TInlayControl& c : InlayControls(kind))
        if (name == c.Name) return &c;
    return nullptr;
}

// Returns the language key of the first display entry whose inlay is this kind, and an empty
// string when no entry matches.
const char* InlayTitleKey(TInlayKind kind) {
    for (const TEffectDisplay& d : EffectDisplayTable())
        if (d.Inlay == kind) return d.LanguageKey;
    return "";
}

// Knob 90 gives t 0, offsets (1, 0) and label 0; knob 0 gives t 90, offsets (0, -1) and label 90;
// knob -90 gives t 180, offsets (-1, 0); knob 180 or -180 gives t -90, offsets (0, 1). Knob 45
// gives t 45 and raw offsets 0.5 and -0.5, which the doubling turns into (1, -1).
TShadowDirection ShadowDirection(double knob) {
    const double a = 90 - knob;
    // The knob's -180..180 gives a in -90..270; the wrap brings it into -180..180.
    const double t = a > 180 ? a - 360 : a;
    // dx is 1 at t 0, falls to 0 at t ±90 and reaches -1 at t ±180.
    double dx = t >= 0 ? 1 - t / 90 : t / 90 + 1;
    double dy;
    // dy is 0 at t 0, -1 at t 90 and +1 at t -90, then returns to 0 at t ±180.
    if (t > -90 && t < 90) dy = -t / 90;
    else if (t <= -90) dy = t / 90 + 2;
    else dy = t / 90 - 2;
    TShadowDirection d;
    // Doubling, then clamping to -1..1, keeps one offset at full length for every angle within 45
    // degrees of an axis.
    d.DeltaX = std::clamp(dx * 2, -1.0, 1.0);
    d.DeltaY = std::clamp(dy * 2, -1.0, 1.0);
    d.Label = RoundInt(t);
    return d;
}

TMotionDirection MotionDirection(double knob) {
    // Positive knobs map to 90 - knob and negative ones to -knob - 90: knob 0 gives 90, 90 gives
    // 0, 180 gives -90, -90 gives 0 and -180 gives 90; the rounded angle is both the azimuth and
    // the label.
    const double angle = knob >= 0 ? 90 - knob : -knob - 90;
    return {RoundInt(angle), RoundInt(angle)};
}

std::string PresetNameKey(int index) {
    const char* name = PresetName(index);
    // A preset named Fire gives the key prpPresetFire, which the built-in texts list; a null name
    // gives an empty key.
    return name ? std::string("prpPreset") + name : std::string();
}

std::string ToleranceLabel(int position) {
    if (position <= 0) return "0%";
    if (position > 250) return "100%";
    // Position 100 gives 100 / 250 * 100 = 40, shown as 40%, and position 250 reaches 100% through
    // this formula.
    return std::to_string(RoundInt(position / 250.0 * 100)) + "%";
}

} // namespace orlenza
