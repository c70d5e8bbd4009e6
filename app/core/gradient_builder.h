#pragma once
// The gradient builder's model, apart from its window: two bars of markers
// (colour stops and opacity stops) 400 pixels long, the segments between
// neighbouring markers that the preview is drawn from, the way markers map
// to a gradient effect's stop lists and back, and gradient templates
// (".qvg" files).
//
// A bar always holds its two end markers, "FirstPoint" at left 0 and
// "LastPoint" at left 397; they cannot move or be deleted. Inner markers are
// named "centrum" + a number. A stop at position p (0..1) stands at left
// round(p * 400) + 3, and a marker's location, as the window shows it, is
// left div 4. On the opacity bar a marker is grey: each channel is
// 255 - round(opacity * 2.55) for an opacity in per cent, so its red channel
// gives the opacity as 255 - red, as the effect's opacity stops keep it.
//
// Templates come from the program's folder and from wherever the user picks
// them: they are untrusted. A template is bounded (kMaxGradientTemplate
// bytes), and a value it lacks, or holds in a form that is not understood
// (an unknown name, a number out of range, a stop list beyond the palette's
// size), leaves the effect's own value as it was.
#include "effects/gradient_effect.h"

#include <string>
#include <string_view>
#include <vector>

namespace orlenza {

constexpr int kGradBarLength = 400;
constexpr int kGradFirstLeft = 0;
constexpr int kGradLastLeft = 397;
constexpr int kGradMarkerWidth = 8;
// The largest template read.
constexpr int64_t kMaxGradientTemplate = int64_t(1) << 20;

struct TGradMarker {
    std::string Name;
    int Left = 0;
    TColor32 Color = 0xFF000000u;
    bool IsEnd() const { return Name == "FirstPoint" || Name == "LastPoint"; }
};

// A stretch of the bar between two markers that are neighbours in left order.
struct TGradSegment {
    TColor32 StartColor = 0, EndColor = 0;
    int Left = 0;  // where it starts
    int Width = 0; // in pixels
};

// Where a stop of position p stands, and the position of a marker's left.
int GradStopLeft(double position);
double GradLeftPosition(int left);
// The opacity marker's grey for an opacity in per cent (0..100) and back.
TColor32 OpacityMarkerColor(double percent);
double OpacityMarkerPercent(TColor32 grey);

class TGradBar {
public:
    // The two end markers in these colours.
    TGradBar(TColor32 first, TColor32 last);

    int Count() const { return int(FMarkers.size()); }
    const TGradMarker& Marker(int i) const { return FMarkers[size_t(i)]; }
    // The index of the marker named so, -1 when none.
    int IndexOf(const std::string& name) const;

    // A new inner marker at left (kept inside the bar); its index.
    int Add(int left, TColor32 color);
    // Inner markers only (false for an end marker or a bad index); left is
    // kept inside the bar.
    bool Move(int i, int left);
    bool Remove(int i);
    bool SetColor(int i, TColor32 color);
    // The location edit: left div 4, and an inner marker moved to location * 4 + 3.
    int Location(int i) const { return Marker(i).Left / 4; }
    bool SetLocation(int i, int location);
    // The marker under x (the topmost of those whose 8 pixels cover x; an
    // inner marker before an end marker), -1 when none.
    int MarkerAt(int x) const;

    // Consecutive markers in left order (equal lefts in the order they were made).
    std::vector<TGradSegment> Segments() const;
    // The markers as stops: the end markers at 0 and 1, inner markers at the
    // position of their left, ordered.
    TdtpColorStopList Stops() const;
    // Replaces the markers by stops: the end markers take the first and last
    // stop's colours (endColor when given: the opacity bar's black ends), and
    // every stop i between them becomes "centrum" + i at its left. Fewer than
    // two stops leave the end markers' colours as they were.
    void SetStops(const TdtpColorStopList& stops);

private:
    std::vector<TGradMarker> FMarkers;
    int FNext = 1;
};

// The builder's two bars.
struct TGradBuilderModel {
    TGradBar Colors{0xFFFFFFFFu, 0xFF000000u};
    TGradBar Opacity{0xFF000000u, 0xFF000000u};

    // From what the effect draws: its stops when it has two or more, else the
    // preset's stops, the spectrum or the two colours (their alphas as opacity).
    void FillFromEffect(const TdtpGradientEffect& e);
    // Into the effect: both stop lists and the colour-stops palette method.
    // The caller brackets it as one undo step.
    void StoreToEffect(TdtpGradientEffect& e) const;
    // The 1024 colours the bars give (colours and opacities), fill method 0.
    TdtpGradientPalette Palette() const;
};

// Reads a template into the effect (see above). Raises EdtpError "The file
// is damaged: <what> (...)" for bytes that are not a template at all; the
// effect is then unchanged. The caller brackets the change as one undo step.
void ReadGradientTemplate(std::string_view bytes, TdtpGradientEffect& e,
                          const std::string& what = "gradient template");
void LoadGradientTemplate(const std::string& fileName, TdtpGradientEffect& e);
// The effect's gradient as a template (plain XML, root "Gradient").
std::string WriteGradientTemplate(const TdtpGradientEffect& e);
// Written through a temporary file in the target's folder (the target is
// replaced only when all was written).
void SaveGradientTemplate(const std::string& fileName, const TdtpGradientEffect& e);

} // namespace orlenza
