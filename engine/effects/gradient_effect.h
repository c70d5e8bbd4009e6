#pragma once
// TdtpGradientEffect: fills the shape with a colour gradient, keeping its
// silhouette (the replacement base decides per pixel how strongly). The
// palette of 1024 colours comes from two colours, a preset, colour and
// opacity stops, or a stored custom palette, mapped by the fill method
// (there, back, there and back, back and there); the direction lays it
// across the whole cache, margins included: horizontally, vertically,
// diagonally, in square bands from a corner or from the centre. The palette
// is built lazily: every change clears it and the next run rebuilds it.
#include "effects/gradient_palette.h"
#include "effects/replacement_effect.h"

#include <vector>

namespace orlenza {

enum TdtpGradientDirection : uint8_t {
    gdHorizontal,
    gdVertical,
    gdDiagonalUp,
    gdDiagonalDown,
    gdFromLeftTop,
    gdFromRightTop,
    gdFromLeftBottom,
    gdFromRightBottom,
    gdFromCenter
};

class TdtpGradientEffect : public TdtpReplacementEffect {
public:
    TdtpGradientEffect();

    const char* ClassName() const override { return "TdtpGradientEffect"; }
    std::unique_ptr<TdtpEffect> NewInstance() const override { return std::make_unique<TdtpGradientEffect>(); }

    TColor32 Color1() const { return FColor1; }
    void SetColor1(TColor32 v) { ChangeValue(FColor1, v, "Color1"); }
    TColor32 Color2() const { return FColor2; }
    void SetColor2(TColor32 v) { ChangeValue(FColor2, v, "Color2"); }
    // An index into DirectionNames(); any other value fills with Color1.
    int Direction() const { return FDirection; }
    void SetDirection(int v) { ChangeValue(FDirection, v, "Direction"); }
    // An index into FillMethodNames(); any other value draws as 0.
    int FillMethod() const { return FFillMethod; }
    void SetFillMethod(int v) { ChangeValue(FFillMethod, v, "FillMethod"); }
    // Switching to pmCustom keeps the palette last built as the custom one.
    TdtpPaletteMethodType PaletteMethod() const { return FPaletteMethod; }
    void SetPaletteMethod(int v);
    // An index into PresetNames(); any other value draws two colours.
    int Preset() const { return FPreset; }
    void SetPreset(int v) { ChangeValue(FPreset, v, "Preset"); }

    // The stop lists; after changing them in place call StopsChanged. A build
    // with a preset refills Stops with the preset's.
    TdtpColorStopList& Stops() { return FStops; }
    TdtpColorStopList& StopsAlpha() { return FStopsAlpha; }
    const TdtpColorStopList& Stops() const { return FStops; }
    const TdtpColorStopList& StopsAlpha() const { return FStopsAlpha; }
    void StopsChanged() { EffectChanged(); }
    // Both lists at once, recorded for undo (the gradient builder's result).
    void SetStopLists(const TdtpColorStopList& stops, const TdtpColorStopList& alpha);
    // Both lists as one text ("colour stops|opacity stops", the undo text)
    // and back (recorded for undo like SetStopLists).
    std::string StopListsText() const;
    void SetStopListsText(const std::string& text);
    // The palette used by pmCustom (read from and written to files).
    const TdtpGradientPalette& CustomPalette() const { return FCustomPalette; }
    void SetCustomPalette(const TdtpGradientPalette& p);

    // The palette drawn with; BuildPalette makes it from the properties.
    bool HasPalette() const { return FHasPalette; }
    const TdtpGradientPalette& Palette() const { return FPalette; }
    void BuildPalette();

    // The colour index of every pixel of a w x h bitmap, row by row (what the
    // direction lays out; the fill maps of the tests and previews). Empty
    // for a size of 0.
    std::vector<int> FillMap(int w, int h) const;

    void Prepare() override { FHasPalette = false; }
    void Apply(TEffectRun& run) override;
    void LoadFromXml(TXmlNode node) override;

    static const TEffectPropertyTable& Properties();
    const TEffectPropertyTable& PropertyTable() const override { return Properties(); }

private:
    static bool IsPreset(const TdtpEffect& e);
    static bool IsStops(const TdtpEffect& e);
    static bool IsCustom(const TdtpEffect& e);
    void StorePaletteMethod(int v);

    TColor32 FColor1 = 0xFFFFFFFFu;
    TColor32 FColor2 = 0xFF000000u;
    int FDirection = gdHorizontal;
    int FFillMethod = 0;
    bool FHasPalette = false;
    TdtpGradientPalette FPalette{};
    TdtpPaletteMethodType FPaletteMethod = pmTwoColors;
    int FPreset = 0;
    TdtpColorStopList FStops, FStopsAlpha;
    TdtpGradientPalette FCustomPalette{};
    TdtpGradientPalette FWork{}; // the palette before the fill method, as last built
};

} // namespace orlenza
