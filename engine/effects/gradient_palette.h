#pragma once
// Gradient palettes: 1024 colours from two colours, from one of 24 named
// presets (one of them the visible spectrum) or from colour stops with
// separate opacity stops; the stop lists and their XML form; the names of the
// directions and fill methods. The gradient effect draws with these, and
// gradient templates and the gradient builder read and write the same stops.
#include "base/xmlcodec.h"
#include "raster/bitmap32.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orlenza {

constexpr int kGradientPaletteSize = 1024;
using TdtpGradientPalette = std::array<TColor32, kGradientPaletteSize>;

enum TdtpPaletteMethodType : uint8_t { pmTwoColors, pmPreset, pmColorStops, pmCustom };

// Each of the four channels, alpha included: round((1 - t) c1 + t c2).
TColor32 MixColors(TColor32 c1, TColor32 c2, double t);

struct TdtpColorStop {
    double Position = 0; // 0..1 along the gradient
    TColor32 Color = 0;
};

// An ordered list of stops. Opacity stops keep the opacity in the red channel
// of their colour, as 255 - red.
class TdtpColorStopList {
public:
    // Lists read from files hold at most this many stops (the palette has no
    // more positions to give them).
    static constexpr int kMaxStops = kGradientPaletteSize;

    int Count() const { return int(FStops.size()); }
    const TdtpColorStop& operator[](int i) const { return FStops[size_t(i)]; }
    const std::vector<TdtpColorStop>& Stops() const { return FStops; }
    void Clear() { FStops.clear(); }
    // Inserts before the first stop whose position is larger, so the list
    // stays ordered and equal positions keep their order of arrival. A
    // position that is not finite counts as 0. Returns the new index.
    int AddStop(TColor32 color, double position);
    // Appends without sorting (files keep their order).
    void Append(TColor32 color, double position);
    bool operator==(const TdtpColorStopList& o) const;

    // One "Stop" child per stop, with the attributes "Color" (decimal) and
    // "Position" (float); LoadFromXml replaces the list by the node's stops
    // in file order (missing attributes 0; at most kMaxStops).
    void SaveToXml(TXmlNode node) const;
    void LoadFromXml(TXmlNode node);
    // A compact text form for undo records: "color:position" per stop,
    // separated by ';' (colours decimal, positions with full precision).
    // FromText replaces the list; text that is not of this form gives the
    // stops read up to the fault (at most kMaxStops).
    std::string ToText() const;
    void FromText(std::string_view text);

    // The colours along the stops into all 1024 entries; nothing with fewer
    // than two stops.
    void StopsToPalette(TdtpGradientPalette& palette) const;
    // The opacities along the stops into the alpha bytes; colours kept.
    void AlphaStopsToPalette(TdtpGradientPalette& palette) const;

private:
    template <class Store>
    void Walk(TdtpGradientPalette& palette, bool opacity, Store store) const;
    std::vector<TdtpColorStop> FStops;
};

// The opaque colour of light of this wavelength (nanometres), dimmed towards
// both ends of the visible range; black outside 380..780.
TColor32 SpectrumColor(double wavelength);

// Presets: 24 named palettes, "Rainbow" (15) the spectrum, the others stops.
constexpr int kPresetCount = 24;
constexpr int kPresetRainbow = 15;
const char* PresetName(int index);
// The preset's stops added to list (nothing for "Rainbow" or an index out of range).
void AddPresetStops(int index, TdtpColorStopList& list);

// Directions and fill methods by index; nullptr out of range.
constexpr int kDirectionCount = 9;
constexpr int kFillMethodCount = 4;
const char* DirectionName(int index);
const char* FillMethodName(int index);
// The name lists (kDirectionCount, kFillMethodCount and kPresetCount entries).
const char* const* DirectionNames();
const char* const* FillMethodNames();
const char* const* PresetNames();
// The index of a name (compared exactly), -1 when it is none of them.
int DirectionIndex(const std::string& name);
int FillMethodIndex(const std::string& name);
int PresetIndex(const std::string& name);

// Palette builders.
void TwoColorPalette(TColor32 c1, TColor32 c2, TdtpGradientPalette& palette);
void SpectrumPalette(TdtpGradientPalette& palette);
// out[i] := work[...] by fill method: 0 as is, 1 reversed, 2 there and back,
// 3 back and there; anything else as 0.
void ApplyFillMethod(const TdtpGradientPalette& work, int fillMethod, TdtpGradientPalette& out);

} // namespace orlenza
