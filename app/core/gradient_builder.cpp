/*
 * Keeps the gradient builder's two marker bars, converts marker lefts to stop positions and
 * opacities to greys and back, and reads and writes gradient templates. A TGradBar holds its two
 * end markers at indices 0 and 1; the constructor, Remove and SetStops keep that rule, and Stops
 * relies on it. Inner markers follow in the order they were made. TGradBuilderModel fills both
 * bars from an effect's stops, preset, custom palette or two colours, and stores them back as
 * colour-stop lists. A template is parsed in full into optional values before any is applied, so a
 * value that is missing or out of range leaves the effect's own.
 */
#include "core/gradient_builder.h"

#include "base/error.h"
#include "base/numbers.h"
#include "base/xmlcodec.h"
#include "core/companion_file.h"
#include "images/resource.h"
#include "project/file_beside.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numeric>

namespace orlenza {

namespace {

constexpr const char* kFirst = "FirstPoint";
constexpr const char* kLast = "LastPoint";
constexpr const char* kTemplateRoot = "Gradient";

// Keeps a left inside the bar, 0..397.
int ClampLeft(int left) { return std::clamp(left, kGradFirstLeft, kGradLastLeft); }

// An opaque grey with all three channels v, v clamped to 0..255: Grey(153) is 0xFF999999.
TColor32 Grey(int v) {
    const uint32_t c = uint32_t(std::clamp(v, 0, 255));
    return 0xFF000000u | c << 16 | c << 8 | c;
}

} // namespace

// Example: position 0.5 gives round(200) + 3 = 203, 0 gives 3, and 1 gives 403, clamped to 397; a
// NaN or infinity is taken as 0.
int GradStopLeft(double position) {
    if (!std::isfinite(position)) position = 0;
    return ClampLeft(RoundInt(std::clamp(position, 0.0, 1.0) * kGradBarLength) + 3);
}

// The inverse of GradStopLeft: left 203 gives 0.5, and lefts below 3 or above 403 are clamped to 0
// and 1.
double GradLeftPosition(int left) { return std::clamp((left - 3) / double(kGradBarLength), 0.0, 1.0); }

// Example: 40 per cent gives 255 - round(102) = 153; 100 per cent gives black and 0 gives white; a
// value that is not finite is taken as 100.
TColor32 OpacityMarkerColor(double percent) {
    if (!std::isfinite(percent)) percent = 100;
    return Grey(255 - RoundInt(std::clamp(percent, 0.0, 100.0) * 2.55));
}

// Only the red channel is read: red 153 gives 102 / 2.55 = 40.
double OpacityMarkerPercent(TColor32 grey) { return (255 - int(RedComponent(grey))) / 2.55; }

// ---------------------------------------------------------------- bar

TGradBar::TGradBar(TColor32 first, TColor32 last) {
    FMarkers.push_back({kFirst, kGradFirstLeft, first});
    FMarkers.push_back({kLast, kGradLastLeft, last});
}

int TGradBar::IndexOf(const std::string& name) const {
    for (int i = 0; i < Count(); ++i)
        if (FMarkers[size_t(i)].Name == name) return i;
    return -1;
}

int TGradBar::Add(int left, TColor32 color) {
    // FNext only grows, so names stay distinct after removals; only SetStops resets it.
    FMarkers.push_back({"centrum" + std::to_string(FNext++), ClampLeft(left), color});
    return Count() - 1;
}

bool TGradBar::Move(int i, int left) {
    // End markers are known by name and never move; an inner marker is clamped, not refused, when
    // left is out of range.
    if (i < 0 || i >= Count() || FMarkers[size_t(i)].IsEnd()) return false;
    FMarkers[size_t(i)].Left = ClampLeft(left);
    return true;
}

bool TGradBar::Remove(int i) {
    if (i < 0 || i >= Count() || FMarkers[size_t(i)].IsEnd()) return false;
    FMarkers.erase(FMarkers.begin() + i);
    return true;
}

bool TGradBar::SetColor(int i, TColor32 color) {
    // Unlike Move and Remove, this works on end markers too.
    if (i < 0 || i >= Count()) return false;
    FMarkers[size_t(i)].Color = color;
    return true;
}

bool TGradBar::SetLocation(int i, int location) {
    // Computed in 64 bits: the edit may hold anything.
    const int64_t left = std::clamp<int64_t>(int64_t(location) * 4 + 3, kGradFirstLeft, kGradLastLeft);
    return Move(i, int(left));
}

int TGradBar::MarkerAt(int x) const {
    // Example: with an inner marker at left 0 made after FirstPoint at left 0, x = 3 hits both and
    // the inner one wins; an end marker found after an inner one never replaces it.
    int found = -1;
    for (int i = 0; i < Count(); ++i) {
        const TGradMarker& m = FMarkers[size_t(i)];
        if (x < m.Left || x >= m.Left + kGradMarkerWidth) continue;
        // Later markers lie on top; inner ones over the ends.
        if (found < 0 || !m.IsEnd() || FMarkers[size_t(found)].IsEnd()) found = i;
    }
    return found;
}

std::vector<TGradSegment> TGradBar::Segments() const {
    std::vector<int> order(FMarkers.size());
    std::iota(order.begin(), order.end(), 0);
    // stable_sort keeps markers with equal lefts in index order, so end markers come before inner
    // markers at the same left.
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return FMarkers[size_t(a)].Left < FMarkers[size_t(b)].Left; });
    std::vector<TGradSegment> out;
    // n markers give n - 1 segments; two markers at the same left give a segment of width 0.
    for (size_t k = 0; k + 1 < order.size(); ++k) {
        const TGradMarker& a = FMarkers[size_t(order[k])];
        const TGradMarker& b = FMarkers[size_t(order[k + 1])];
        out.push_back({a.Color, b.Color, a.Left, b.Left - a.Left});
    }
    return out;
}

TdtpColorStopList TGradBar::Stops() const {
    TdtpColorStopList list;
    // Indices 0 and 1 are the end markers, placed at positions 0 and 1 whatever their lefts.
    list.AddStop(FMarkers[0].Color, 0);
    for (const TGradMarker& m : FMarkers)
        if (!m.IsEnd()) list.AddStop(m.Color, GradLeftPosition(m.Left));
    list.AddStop(FMarkers[1].Color, 1);
    return list;
}

void TGradBar::SetStops(const TdtpColorStopList& stops) {
    // Keeps the end markers and drops every inner one.
    FMarkers.resize(2);
    FNext = 1;
    const int n = stops.Count();
    if (n < 2) return;
    FMarkers[0].Color = stops[0].Color;
    FMarkers[1].Color = stops[n - 1].Color;
    // Example: four stops give centrum1 and centrum2 from stops 1 and 2, and FNext ends at 3.
    for (int i = 1; i + 1 < n; ++i) {
        FMarkers.push_back({"centrum" + std::to_string(i), GradStopLeft(stops[i].Position), stops[i].Color});
        FNext = i + 1;
    }
}

// ---------------------------------------------------------------- model

void TGradBuilderModel::FillFromEffect(const TdtpGradientEffect& e) {
    TdtpColorStopList colors;
    TdtpColorStopList alpha;
    // A colour-stop effect with fewer than two stops falls through to the two-colour branch.
    if (e.PaletteMethod() == pmColorStops && e.Stops().Count() >= 2) {
        colors = e.Stops();
        alpha = e.StopsAlpha();
    } else if (e.PaletteMethod() == pmPreset && e.Preset() >= 0 && e.Preset() < kPresetCount) {
        if (e.Preset() == kPresetRainbow) {
            // The spectrum in nine steps.
            TdtpGradientPalette p;
            SpectrumPalette(p);
            // Samples the palette at indices 0, 127, 255, ..., 1023, at positions 0, 1/8, ..., 1.
            for (int i = 0; i <= 8; ++i) colors.AddStop(p[size_t(i * 1023 / 8)], i / 8.0);
        } else {
            // No opacity stops are added, so the opacity bar keeps its black ends, which read as
            // 100 per cent.
            AddPresetStops(e.Preset(), colors);
        }
    } else if (e.PaletteMethod() == pmCustom) {
        // A stored palette in seventeen steps.
        const TdtpGradientPalette& p = e.CustomPalette();
        for (int i = 0; i <= 16; ++i) {
            const TColor32 c = p[size_t(i * 1023 / 16)];
            // Colours are made opaque and their alpha moves to the opacity bar: alpha 255 gives
            // grey 0, which reads as 100 per cent.
            colors.AddStop(c | 0xFF000000u, i / 16.0);
            alpha.AddStop(Grey(255 - int(c >> 24)), i / 16.0);
        }
    } else {
        colors.AddStop(e.Color1() | 0xFF000000u, 0);
        colors.AddStop(e.Color2() | 0xFF000000u, 1);
        alpha.AddStop(Grey(255 - int(e.Color1() >> 24)), 0);
        alpha.AddStop(Grey(255 - int(e.Color2() >> 24)), 1);
    }
    // Both bars are rebuilt with default ends first, because SetStops leaves the end colours alone
    // when given fewer than two stops.
    Colors = TGradBar(0xFFFFFFFFu, 0xFF000000u);
    Opacity = TGradBar(0xFF000000u, 0xFF000000u);
    Colors.SetStops(colors);
    Opacity.SetStops(alpha);
}

void TGradBuilderModel::StoreToEffect(TdtpGradientEffect& e) const {
    e.SetStopLists(Colors.Stops(), Opacity.Stops());
    e.SetPaletteMethod(pmColorStops);
}

TdtpGradientPalette TGradBuilderModel::Palette() const {
    TdtpGradientPalette p{};
    // Every entry starts as the first colour marker's colour; StopsToPalette and then
    // AlphaStopsToPalette fill it in that order.
    p.fill(Colors.Marker(0).Color);
    Colors.Stops().StopsToPalette(p);
    Opacity.Stops().AlphaStopsToPalette(p);
    return p;
}

// ---------------------------------------------------------------- templates

namespace {

bool StartsLikeXml(std::string_view b) {
    // Skips a UTF-8 byte order mark and leading white space; empty input is not XML.
    if (b.substr(0, 3) == "\xEF\xBB\xBF") b.remove_prefix(3);
    size_t i = 0;
    while (i < b.size() && (b[i] == ' ' || b[i] == '\t' || b[i] == '\r' || b[i] == '\n')) ++i;
    return i < b.size() && b[i] == '<';
}

// A colour as the effect writes it ("$" and hexadecimal digits) or as an
// integer (decimal, or negative for a signed 32-bit writer).
std::optional<TColor32> ParseColor32(TXmlNode parent, const char* name) {
    TXmlNode n = parent.child(name);
    if (!n) return std::nullopt;
    const std::string t = NodeText(n);
    std::optional<int64_t> v = ParseInt(t);
    // Example: -1 and 4294967295 both give 0xFFFFFFFF; anything outside INT32_MIN..UINT32_MAX
    // gives none.
    if (!v || *v < INT32_MIN || *v > int64_t(UINT32_MAX)) return std::nullopt;
    return TColor32(uint32_t(int64_t(*v)));
}

std::optional<int> ParseIndex(TXmlNode parent, const char* name, int count) {
    TXmlNode n = parent.child(name);
    if (!n) return std::nullopt;
    std::optional<int64_t> v = ParseInt(NodeText(n));
    // Only 0..count - 1 is accepted.
    if (!v || *v < 0 || *v >= count) return std::nullopt;
    return int(*v);
}

std::optional<int> ParseName(TXmlNode parent, const char* name, int (*lookup)(const std::string&)) {
    TXmlNode n = parent.child(name);
    if (!n) return std::nullopt;
    const int i = lookup(NodeText(n));
    if (i < 0) return std::nullopt;
    return i;
}

// A stop list whose every stop is whole: a colour and a finite position in
// 0..1; none when any is not (the list is the template's or nothing).
std::optional<TdtpColorStopList> ParseStops(TXmlNode parent, const char* name) {
    TXmlNode n = parent.child(name);
    if (!n) return std::nullopt;
    // A list element with no Stop children gives an empty list, not none.
    TdtpColorStopList list;
    for (TXmlNode s = n.child("Stop"); s; s = s.next_sibling("Stop")) {
        // More stops than kMaxStops reject the whole list rather than cutting it short.
        if (list.Count() >= TdtpColorStopList::kMaxStops) return std::nullopt;
        std::optional<int64_t> c = ParseInt(s.attribute("Color").value());
        std::optional<double> p = ParseFloat(s.attribute("Position").value());
        if (!c || *c < INT32_MIN || *c > int64_t(UINT32_MAX)) return std::nullopt;
        if (!p || !std::isfinite(*p) || *p < 0 || *p > 1) return std::nullopt;
        list.Append(TColor32(uint32_t(int64_t(*c))), *p);
    }
    return list;
}

std::optional<TdtpGradientPalette> ParsePalette(TXmlNode parent) {
    TXmlNode n = parent.child("Palette");
    if (!n) return std::nullopt;
    TdtpGradientPalette p{};
    size_t i = 0;
    for (TXmlNode c = n.child("C"); c; c = c.next_sibling("C")) {
        if (i >= p.size()) return std::nullopt;
        std::optional<int64_t> v = ParseInt(NodeText(c));
        if (!v || *v < INT32_MIN || *v > int64_t(UINT32_MAX)) return std::nullopt;
        p[i++] = TColor32(uint32_t(int64_t(*v)));
    }
    // Exactly p.size() colours are required: one too many or too few gives none.
    if (i != p.size()) return std::nullopt;
    return p;
}

} // namespace

void ReadGradientTemplate(std::string_view bytes, TdtpGradientEffect& e, const std::string& what) {
    // The size is checked before any parsing.
    if (int64_t(bytes.size()) > kMaxGradientTemplate) RaiseError("The file is damaged: " + what + " (too large)");
    if (!StartsLikeXml(bytes)) RaiseError("The file is damaged: " + what + " (not XML)");
    pugi::xml_document doc;
    TXmlNode root = ParseCompanionXml(bytes, kTemplateRoot, doc, what);

    // Everything is read before anything is set: a template either applies
    // what it holds or (when it is not a template) nothing.
    const auto color1 = ParseColor32(root, "Color1");
    const auto color2 = ParseColor32(root, "Color2");
    const auto direction = ParseName(root, "Direction", DirectionIndex);
    const auto fill = ParseName(root, "FillMethod", FillMethodIndex);
    // Accepts palette methods 0..pmCustom.
    const auto method = ParseIndex(root, "PaletteMethod", pmCustom + 1);
    const auto preset = ParseName(root, "Preset", PresetIndex);
    const auto stops = ParseStops(root, "ColorStops");
    const auto alpha = ParseStops(root, "AlphaStops");
    const auto palette = ParsePalette(root);

    if (color1) e.SetColor1(*color1);
    if (color2) e.SetColor2(*color2);
    if (direction) e.SetDirection(*direction);
    if (fill) e.SetFillMethod(*fill);
    if (preset) e.SetPreset(*preset);
    // When the template holds only one of the lists, the effect's other list is passed back
    // unchanged.
    if (stops || alpha) e.SetStopLists(stops ? *stops : e.Stops(), alpha ? *alpha : e.StopsAlpha());
    // A custom palette only with its 1024 colours: without them the method stays.
    if (method && (*method != pmCustom || palette)) {
        e.SetPaletteMethod(*method);
        // Set after the method; palette is present here whenever the method is pmCustom.
        if (*method == pmCustom) e.SetCustomPalette(*palette);
    }
}

void LoadGradientTemplate(const std::string& fileName, TdtpGradientEffect& e) {
    if (!RegularFileExists(fileName)) RaiseError(FormatMsg("File does not exist: %s", fileName));
    std::error_code ec;
    const auto size = std::filesystem::file_size(fileName, ec);
    if (ec) RaiseError(FormatMsg("Cannot read %s", fileName));
    // Checked before reading, so a large file is never loaded.
    if (int64_t(size) > kMaxGradientTemplate) RaiseError("The file is damaged: " + fileName + " (too large)");
    FILE* f = std::fopen(fileName.c_str(), "rb");
    if (!f) RaiseError(FormatMsg("Cannot read %s", fileName));
    std::string data(size_t(size), '\0');
    // An empty file skips fread; a file that shrank after file_size gives fewer bytes, and the
    // resize below keeps only those.
    const size_t got = size ? std::fread(data.data(), 1, data.size(), f) : 0;
    const bool bad = std::ferror(f);
    std::fclose(f);
    if (bad) RaiseError(FormatMsg("Cannot read %s", fileName));
    data.resize(got);
    ReadGradientTemplate(data, e, fileName);
}

std::string WriteGradientTemplate(const TdtpGradientEffect& e) {
    pugi::xml_document doc;
    TXmlNode root = XmlNewDocument(doc, kTemplateRoot);
    // Colours are written as unsigned decimals through int64_t, which ParseColor32 reads back.
    WriteString(root, "Color1", IntToStr(int64_t(e.Color1())));
    WriteString(root, "Color2", IntToStr(int64_t(e.Color2())));
    // A direction or fill method without a name is left out, so reading the template back keeps
    // the effect's own.
    if (const char* d = DirectionName(e.Direction())) WriteString(root, "Direction", d);
    if (const char* f = FillMethodName(e.FillMethod())) WriteString(root, "FillMethod", f);
    WriteInt(root, "PaletteMethod", int(e.PaletteMethod()));
    // Only the current palette method's data is written: the preset name, the two stop lists or
    // the custom palette.
    if (e.PaletteMethod() == pmPreset)
        if (const char* p = PresetName(e.Preset())) WriteString(root, "Preset", p);
    if (e.PaletteMethod() == pmColorStops) {
        e.Stops().SaveToXml(root.append_child("ColorStops"));
        e.StopsAlpha().SaveToXml(root.append_child("AlphaStops"));
    }
    if (e.PaletteMethod() == pmCustom) {
        TXmlNode p = root.append_child("Palette");
        for (TColor32 c : e.CustomPalette()) p.append_child("C").text().set(IntToStr(int64_t(c)).c_str());
    }
    return XmlToString(doc);
}

void SaveGradientTemplate(const std::string& fileName, const TdtpGradientEffect& e) {
    const std::string text = WriteGradientTemplate(e);
    TFileBeside out(fileName);
    // An empty text skips the write; a short write raises before Commit, so Commit is reached only
    // after everything was written.
    if (!text.empty() && std::fwrite(text.data(), 1, text.size(), out.File()) != text.size())
        RaiseError(FormatMsg("Cannot write %s", fileName));
    out.Commit();
}

} // namespace orlenza
