/*
 * Builds 1024-entry gradient palettes and keeps the colour and opacity stop lists they come from.
 * Both kinds of stop are walked by one shared routine that mixes neighbouring stops with
 * MixColors, storing either whole colours or only the alpha bytes. Two-colour and spectrum
 * palettes fill every entry directly. ApplyFillMethod then remaps a finished palette into a second
 * array, and the name tables and presets are looked up by index or by exact name. Opacity must be
 * applied after the colours, because it keeps the RGB already in each entry.
 */
#include "effects/gradient_palette.h"

#include "base/numbers.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

namespace orlenza {

// Mixes the four bytes separately, so alpha blends like the colours. Each result is rounded and
// clamped, which keeps a t outside 0..1 from spilling into the next byte. Example: channel 0 and
// 255 at t = 0.25 gives 63.75, stored as 64.
TColor32 MixColors(TColor32 c1, TColor32 c2, double t) {
    TColor32 out = 0;
    for (int s = 0; s < 32; s += 8) {
        double v = (1 - t) * double((c1 >> s) & 255) + t * double((c2 >> s) & 255);
        out |= TColor32(std::clamp(RoundInt(v), 0, 255)) << s;
    }
    return out;
}

// ---------------------------------------------------------------- stops

namespace {
// Infinite or NaN positions become 0, so stored positions are always finite and compare
// predictably in AddStop and operator==.
double SanePosition(double p) { return std::isfinite(p) ? p : 0.0; }
} // namespace

int TdtpColorStopList::AddStop(TColor32 color, double position) {
    position = SanePosition(position);
    size_t i = 0;
    while (i < FStops.size() && !(FStops[i].Position > position)) ++i;
    FStops.insert(FStops.begin() + ptrdiff_t(i), TdtpColorStop{position, color});
    return int(i);
}

void TdtpColorStopList::Append(TColor32 color, double position) {
    FStops.push_back(TdtpColorStop{SanePosition(position), color});
}

// Order counts, so an appended unsorted list differs from its sorted copy even with the same
// stops.
bool TdtpColorStopList::operator==(const TdtpColorStopList& o) const {
    if (FStops.size() != o.FStops.size()) return false;
    for (size_t i = 0; i < FStops.size(); ++i)
        if (FStops[i].Position != o.FStops[i].Position || FStops[i].Color != o.FStops[i].Color) return false;
    return true;
}

void TdtpColorStopList::SaveToXml(TXmlNode node) const {
    for (const TdtpColorStop& s : FStops) {
        TXmlNode e = node.append_child("Stop");
        // Colours are widened to 64 bits before writing, so they come out as non-negative decimals
        // rather than negative signed values.
        e.append_attribute("Color") = IntToStr(int64_t(s.Color)).c_str();
        e.append_attribute("Position") = FloatToXml(s.Position).c_str();
    }
}

void TdtpColorStopList::LoadFromXml(TXmlNode node) {
    FStops.clear();
    // Count is checked before each stop, so Stop children past kMaxStops are ignored.
    for (TXmlNode e = node.child("Stop"); e && Count() < kMaxStops; e = e.next_sibling("Stop")) {
        // Colours are unsigned; a writer that used signed 32-bit numbers is read the same.
        std::optional<int64_t> c = ParseInt(e.attribute("Color").value());
        // Negative values from a signed writer wrap through the 64-bit cast, so -1 reads as
        // 0xFFFFFFFF. Anything outside INT32_MIN..UINT32_MAX, or text that does not parse, gives
        // colour 0.
        TColor32 color = c && *c >= INT32_MIN && *c <= UINT32_MAX ? TColor32(uint32_t(int64_t(*c))) : 0;
        std::optional<double> p = ParseFloat(e.attribute("Position").value());
        Append(color, p ? *p : 0.0);
    }
}

std::string TdtpColorStopList::ToText() const {
    std::string out;
    for (const TdtpColorStop& s : FStops) {
        if (!out.empty()) out += ';';
        out += IntToStr(int64_t(s.Color));
        out += ':';
        out += FloatToUndo(s.Position);
    }
    return out;
}

void TdtpColorStopList::FromText(std::string_view text) {
    FStops.clear();
    while (!text.empty() && Count() < kMaxStops) {
        // find returns npos when no ';' remains, and min turns that into the text's end, so the
        // last item runs to the end.
        const size_t end = std::min(text.find(';'), text.size());
        const std::string_view item = text.substr(0, end);
        // Drops the item and its ';'. A trailing ';' leaves the text empty and ends the loop,
        // while ";;" yields an empty item with no colon and stops reading.
        text.remove_prefix(std::min(end + 1, text.size()));
        const size_t colon = item.find(':');
        if (colon == std::string_view::npos) return;
        std::optional<int64_t> c = ParseInt(item.substr(0, colon));
        std::optional<double> p = ParseFloat(item.substr(colon + 1));
        // Unlike LoadFromXml, negative colours are refused here. Each refusal keeps the stops
        // already read.
        if (!c || !p || *c < 0 || *c > UINT32_MAX) return;
        Append(TColor32(uint32_t(*c)), *p);
    }
}

template <class Store>
void TdtpColorStopList::Walk(TdtpGradientPalette& palette, bool opacity, Store store) const {
    const int n = Count();
    // With no stops or one stop, the palette is left untouched and keeps its earlier contents.
    if (n < 2) return;
    auto colorOf = [&](int i) {
        TColor32 c = FStops[size_t(i)].Color;
        // An opacity stop becomes its colour with alpha set to 255 minus its red, so a red of 0
        // means fully opaque.
        return opacity ? SetAlpha(c, 255 - int(RedComponent(c))) : c;
    };
    // p and q bound the current segment and k is the next stop to bring in. They only move
    // forward, so the walk relies on the list being ordered by position.
    int p = 0, q = 1, k = 2;
    for (int j = 0; j < kGradientPaletteSize; ++j) {
        // Entry j sits at j/1023, so entry 0 is at 0 and entry 1023 exactly at 1. The value is
        // rounded to float before it is compared with stop positions.
        const float g = float(double(j) * (1.0 / 1023.0));
        // Advances while the entry lies past q, possibly skipping several close stops at once. It
        // halts at the last stop, so later entries keep mixing towards that stop.
        while (double(g) > FStops[size_t(q)].Position && k < n) {
            p = q;
            q = k++;
        }
        const double span = FStops[size_t(q)].Position - FStops[size_t(p)].Position;
        // Coincident stops give a span of 0. The factor 1 then still yields a clamped t rather
        // than a division by zero.
        const double f = span > 0 ? 1.0 / span : 1.0;
        // Clamping gives entries before the first stop the first colour and entries after the last
        // stop the last colour. Example: with black at 0 and white at 1, entry 512 has t ≈
        // 0.50049, so each channel is 127.6, stored as 128.
        const double t = ClampF((double(g) - FStops[size_t(p)].Position) * f, 0.0, 1.0);
        store(palette[size_t(j)], MixColors(colorOf(p), colorOf(q), t));
    }
}

void TdtpColorStopList::StopsToPalette(TdtpGradientPalette& palette) const {
    Walk(palette, false, [](TColor32& d, TColor32 c) { d = c; });
}

void TdtpColorStopList::AlphaStopsToPalette(TdtpGradientPalette& palette) const {
    // Only the alpha byte of the mix is kept and the RGB already in each entry stays, so the
    // colours must be built first.
    Walk(palette, true, [](TColor32& d, TColor32 c) { d = (d & 0x00FFFFFFu) | (c & 0xFF000000u); });
}

// ---------------------------------------------------------------- spectrum

TColor32 SpectrumColor(double l) {
    // Non-finite wavelengths return opaque black at once instead of passing through the ranges.
    if (!std::isfinite(l)) return 0xFF000000u;
    // Bands are chosen by the truncated wavelength, but the ramps use the exact value, so 439.9
    // still falls in the first band with a small red.
    const int w = TruncInt(l);
    double r = 0, g = 0, b = 0;
    if (w >= 380 && w <= 439) {
        r = (440 - l) / 60;
        b = 1;
    } else if (w >= 440 && w <= 489) {
        g = (l - 440) / 50;
        b = 1;
    } else if (w >= 490 && w <= 509) {
        g = 1;
        b = (510 - l) / 20;
    } else if (w >= 510 && w <= 579) {
        r = (l - 510) / 70;
        g = 1;
    } else if (w >= 580 && w <= 644) {
        r = 1;
        g = (645 - l) / 65;
    } else if (w >= 645 && w <= 780) {
        r = 1;
    }
    // f dims the colour towards both ends: 0.3 at 380 rising to 1 at 420, 1 up to 700, then
    // falling to 0.3 at 780.
    double f = 0;
    if (w >= 380 && w <= 419) f = 0.3 + 0.7 * (l - 380) / 40;
    else if (w >= 420 && w <= 700) f = 1;
    else if (w >= 701 && w <= 780) f = 0.3 + 0.7 * (780 - l) / 80;
    auto channel = [&](double c) {
        // A zero channel stays exactly 0. Others get f times the channel, raised to 0.8 and scaled
        // to 255. Example: 580 nm gives red 1 and green 1 at full f, so 255, 255, 0.
        if (c == 0) return uint8_t(0);
        double v = f * c;
        return uint8_t(std::clamp(RoundInt(255 * (v > 0 ? std::pow(v, 0.8) : 0.0)), 0, 255));
    };
    return Color32(channel(r), channel(g), channel(b));
}

void SpectrumPalette(TdtpGradientPalette& palette) {
    // Steps of 0.390625 nm span 400 nm over 1024 entries, so entry 0 is 380 nm and entry 1023 is
    // about 779.6 nm, all inside the lit range.
    for (int i = 0; i < kGradientPaletteSize; ++i) palette[size_t(i)] = SpectrumColor(380 + 0.390625 * i);
}

void TwoColorPalette(TColor32 c1, TColor32 c2, TdtpGradientPalette& palette) {
    for (int i = 0; i < kGradientPaletteSize; ++i)
        palette[size_t(i)] = MixColors(c1, c2, double(i) * (1.0 / 1023.0));
}

// out must be a different array from work, or entries of work read later would already be
// overwritten.
void ApplyFillMethod(const TdtpGradientPalette& work, int fillMethod, TdtpGradientPalette& out) {
    for (int i = 0; i < kGradientPaletteSize; ++i) {
        int k = i;
        switch (fillMethod) {
        case 1: k = 1023 - i; break;
        // There and back: i = 0 and 1023 read entry 0, and the middle entries 511 and 512 read
        // 1022, so entry 1023 of work is never used.
        case 2: k = 1023 - std::abs(1023 - 2 * i); break;
        // Back and there mirrors case 2: it reads 1023 at both ends and 1 at the middle.
        case 3: k = std::abs(1023 - 2 * i); break;
        default: break;
        }
        out[size_t(i)] = work[size_t(k)];
    }
}

// ---------------------------------------------------------------- names and presets

namespace {

const char* const kDirections[kDirectionCount] = {"Horizontal",   "Vertical",     "DiagonalUp",
                                                  "DiagonalDown", "FromLeftTop",  "FromRightTop",
                                                  "FromLeftBottom", "FromRightBottom", "FromCenter"};
const char* const kFillMethods[kFillMethodCount] = {"Col1 to Col2", "Col2 to Col1", "Col1-Col2-Col1",
                                                    "Col2-Col1-Col2"};

// Preset stops are plain RGB, and AddPresetStops turns them into colours with Color32.
struct TPresetStop {
    double Position;
    uint8_t R, G, B;
};
struct TPreset {
    const char* Name;
    std::vector<TPresetStop> Stops;
};

// Built on the first call and shared afterwards. "Rainbow" has no stops, and its place must stay
// at kPresetRainbow with kPresetCount entries in all.
const std::vector<TPreset>& Presets() {
    static const std::vector<TPreset> p = {
        {"EarlySunset", {{0, 0, 0, 130}, {0.34, 122, 0, 133}, {0.6, 170, 0, 110}, {0.87, 255, 0, 0}, {1, 255, 126, 0}}},
        {"LateSunset",
         {{0, 0, 0, 0}, {0.2, 26, 0, 64}, {0.45, 42, 0, 64}, {0.74, 118, 0, 64}, {0.82, 190, 55, 34}, {1, 255, 191, 0}}},
        {"Nightfall", {{0, 0, 0, 0}, {0.5, 16, 22, 166}, {0.7, 16, 22, 166}, {0.86, 110, 6, 212}, {1, 139, 60, 147}}},
        {"Daybreak", {{0, 94, 158, 255}, {0.5, 152, 200, 249}, {1, 255, 235, 250}}},
        {"Horizon",
         {{0, 218, 234, 244}, {0.13, 118, 144, 185}, {0.18, 131, 166, 194}, {0.52, 255, 255, 255},
          {0.58, 129, 49, 46}, {0.71, 187, 79, 76}, {0.94, 233, 216, 210}, {1, 88, 42, 32}}},
        {"Desert",
         {{0, 252, 159, 201}, {0.13, 248, 176, 73}, {0.19, 248, 176, 73}, {0.63, 254, 230, 241},
          {0.69, 198, 10, 75}, {0.81, 183, 68, 130}, {1, 248, 176, 73}}},
        {"Ocean", {{0, 3, 212, 168}, {0.25, 31, 214, 220}, {1, 0, 92, 191}}},
        {"CalmWater",
         {{0, 204, 204, 255}, {0.17, 154, 204, 255}, {0.36, 153, 102, 255}, {0.59, 203, 154, 255},
          {0.81, 164, 204, 255}, {1, 204, 204, 255}}},
        {"Fire", {{0, 255, 242, 0}, {0.72, 243, 3, 1}, {1, 79, 8, 8}}},
        {"Fog", {{0, 132, 136, 196}, {0.53, 212, 222, 255}, {0.83, 212, 222, 255}, {1, 150, 171, 148}}},
        {"Moss", {{0, 221, 235, 207}, {0.5, 162, 188, 118}, {1, 21, 107, 19}}},
        {"Peacock",
         {{0, 51, 153, 255}, {0.16, 0, 204, 204}, {0.46, 150, 154, 254}, {0.59, 51, 105, 151},
          {0.7, 50, 61, 193}, {0.81, 17, 112, 254}, {1, 0, 102, 153}}},
        {"Wheat",
         {{0, 251, 234, 199}, {0.16, 254, 231, 241}, {0.37, 250, 199, 125}, {0.61, 251, 171, 127},
          {0.81, 251, 213, 163}, {1, 254, 230, 239}}},
        {"Parchment", {{0, 255, 239, 209}, {0.55, 243, 236, 212}, {0.75, 230, 222, 196}, {1, 209, 195, 159}}},
        {"Mahogany", {{0, 214, 178, 156}, {0.5, 190, 124, 76}, {0.75, 146, 75, 33}, {1, 104, 49, 19}}},
        {"Rainbow", {}},
        {"RainbowII",
         {{0, 255, 51, 153}, {0.23, 255, 102, 51}, {0.48, 255, 248, 2}, {0.8, 4, 163, 150}, {1, 51, 102, 255}}},
        {"Gold",
         {{0, 230, 220, 172}, {0.12, 230, 214, 136}, {0.3, 200, 173, 78}, {0.45, 229, 214, 136},
          {0.77, 200, 174, 80}, {1, 229, 219, 170}}},
        {"Gold2",
         {{0, 250, 227, 172}, {0.13, 190, 147, 43}, {0.63, 250, 227, 173}, {0.67, 189, 146, 45},
          {0.69, 132, 95, 24}, {0.79, 151, 122, 55}, {1, 250, 227, 183}}},
        {"Brass",
         {{0, 132, 87, 0}, {0.14, 253, 166, 0}, {0.28, 132, 87, 0}, {0.42, 253, 166, 0}, {0.58, 132, 87, 0},
          {0.72, 253, 166, 0}, {0.87, 132, 87, 0}, {1, 253, 166, 0}}},
        {"Chrome",
         {{0, 254, 254, 254}, {0.16, 38, 38, 38}, {0.18, 253, 253, 253}, {0.42, 101, 101, 101},
          {0.54, 207, 207, 207}, {0.66, 203, 203, 203}, {0.76, 37, 37, 37}, {0.79, 253, 253, 253},
          {1, 129, 129, 129}}},
        {"ChromeII",
         {{0, 203, 203, 203}, {0.13, 95, 95, 95}, {0.21, 95, 95, 95}, {0.61, 255, 255, 255},
          {0.63, 239, 239, 239}, {0.69, 43, 43, 43}, {1, 234, 234, 234}}},
        {"Silver",
         {{0, 255, 255, 255}, {0.32, 126, 133, 151}, {0.47, 228, 228, 228}, {0.85, 126, 133, 150},
          {1, 228, 228, 228}}},
        {"Sapphire",
         {{0, 0, 1, 131}, {0.14, 0, 70, 254}, {0.28, 0, 1, 131}, {0.42, 0, 70, 254}, {0.56, 0, 1, 131},
          {0.7, 0, 70, 254}, {0.84, 0, 1, 131}, {1, 0, 70, 254}}},
    };
    return p;
}

// Returns the first exact, case-sensitive match.
int IndexOf(const char* const* names, int count, const std::string& name) {
    for (int i = 0; i < count; ++i)
        if (name == names[i]) return i;
    return -1;
}

} // namespace

const char* PresetName(int index) {
    return index >= 0 && index < kPresetCount ? Presets()[size_t(index)].Name : nullptr;
}

// Adds to whatever the list already holds, and AddStop keeps the merged list ordered by position.
void AddPresetStops(int index, TdtpColorStopList& list) {
    if (index < 0 || index >= kPresetCount) return;
    for (const TPresetStop& s : Presets()[size_t(index)].Stops)
        list.AddStop(Color32(s.R, s.G, s.B), s.Position);
}

const char* const* DirectionNames() { return kDirections; }
const char* const* FillMethodNames() { return kFillMethods; }
const char* const* PresetNames() {
    // Filled once from Presets on the first call, so the returned pointer stays valid afterwards.
    static const auto names = [] {
        std::array<const char*, kPresetCount> n{};
        for (int i = 0; i < kPresetCount; ++i) n[size_t(i)] = Presets()[size_t(i)].Name;
        return n;
    }();
    return names.data();
}

const char* DirectionName(int index) { return index >= 0 && index < kDirectionCount ? kDirections[index] : nullptr; }
const char* FillMethodName(int index) {
    return index >= 0 && index < kFillMethodCount ? kFillMethods[index] : nullptr;
}
int DirectionIndex(const std::string& name) { return IndexOf(kDirections, kDirectionCount, name); }
int FillMethodIndex(const std::string& name) { return IndexOf(kFillMethods, kFillMethodCount, name); }
// A case-sensitive linear search through the preset names.
int PresetIndex(const std::string& name) {
    for (int i = 0; i < kPresetCount; ++i)
        if (name == Presets()[size_t(i)].Name) return i;
    return -1;
}

} // namespace orlenza
