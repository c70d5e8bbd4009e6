#pragma once
// The controls of the effect inlays as data: for every inlay, its controls
// in order, each with its range and the mapping between the control's value
// (a track bar's position, a number, a tick, a colour, a list index) and the
// effect's property. The window builds an inlay's widgets from its row of
// this table and writes through Write; tests check the mappings here.
//
// A track bar may have a number edit beside it that mirrors it in the
// property's own unit (ToMirror / FromMirror); a knob has a label (Label).
#include "core/effect_list.h"

#include <string>
#include <vector>

namespace orlenza {

class TdtpEffect;

enum TInlayControlType : uint8_t {
    ctSlider, // a track bar (integer positions)
    ctNumber, // a number edit with Decimals
    ctCheck,  // a tick box (0 or 1)
    ctColor,  // a colour button (the value is the colour as TColor or TColor32 bits)
    ctChoice, // a list of Choices (the value is the index)
    ctKnob,   // a direction dial (degrees) with a label
    ctSource, // the list of what the effect reads: none, the shape, effect 1, 2, ...
    ctButton, // a command button (Write gets 0)
    ctFile,   // a button that asks for a picture file (WriteFile gets its path)
};

struct TInlayControl {
    TInlayControlType Type = ctSlider;
    const char* Name = "";    // the control's object name ("trbBrightness")
    const char* Caption = ""; // language constant of its label ("" none)
    double Min = 0, Max = 0;
    int Decimals = 0;
    double Step = 1;
    // The control's value from the effect, and the effect's property from it.
    double (*Read)(const TdtpEffect&) = nullptr;
    void (*Write)(TdtpEffect&, double) = nullptr;
    // A track bar's mirror edit: its value from the position and back.
    double (*ToMirror)(double position) = nullptr;
    double (*FromMirror)(double value) = nullptr;
    double MirrorMin = 0, MirrorMax = 0;
    int MirrorDecimals = 0;
    // A knob's label from its value.
    std::string (*Label)(double value) = nullptr;
    // Texts of a choice (language constants or literal names).
    std::vector<std::string> Choices;
    // Shape renders at preview resolution while the track bar is pressed.
    bool Preview = false;
    // A colour that carries its own alpha (TColor32) instead of a BGR TColor.
    bool Argb = false;
    // Whether the control is offered for the effect's present values
    // (nullptr: always).
    bool (*EnabledWhen)(const TdtpEffect&) = nullptr;
    // A file button's work with the chosen file.
    void (*WriteFile)(TdtpEffect&, const std::string&) = nullptr;
    // A colour that may also be picked from the screen (a button beside it);
    // the effect is off while the user picks, so the screen shows the
    // picture without it.
    bool ScreenPick = false;
    // A window the frame opens on the effect (the frame's context knows it
    // by this name): a button opens it when pressed, a choice when
    // DialogValue is chosen. The window writes the effect itself; when it
    // is cancelled the control shows the effect's value again.
    const char* Dialog = nullptr;
    int DialogValue = -1;
};

// The windows of the gradient inlay.
constexpr const char* kGradientBuilderDialog = "GradientBuilder";
constexpr const char* kLoadGradientDialog = "LoadGradient";
constexpr const char* kSaveGradientDialog = "SaveGradient";
// The language constant of a gradient preset's name ("prpPreset" + its name).
std::string PresetNameKey(int index);

// The controls of an inlay, in the order they are shown (empty for ikNone).
const std::vector<TInlayControl>& InlayControls(TInlayKind kind);
// The control of that name, nullptr when the inlay has none.
const TInlayControl* FindInlayControl(TInlayKind kind, const std::string& name);
// The language constant of an inlay's title.
const char* InlayTitleKey(TInlayKind kind);

// The shadow's direction knob: a value in degrees to the offsets.
struct TShadowDirection {
    double DeltaX = 0, DeltaY = 0;
    int Label = 0; // the angle shown beside the knob
};
TShadowDirection ShadowDirection(double knob);
// The motion blur's knob: Azimuth and the label.
struct TMotionDirection {
    int Azimuth = 0;
    int Label = 0;
};
TMotionDirection MotionDirection(double knob);

// The tolerance label of a photo's transparent colour: "0%" at 0, "100%"
// above 250, else the position as a percentage of 250.
std::string ToleranceLabel(int position);

} // namespace orlenza
