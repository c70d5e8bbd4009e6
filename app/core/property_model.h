#pragma once
// What the property frames of the side panel show and write, without
// widgets: the shapes a frame edits (every selected shape, the focused one
// first, because the controls are filled from the first), lengths in the
// display unit with its rounding, the "various" state of a value that
// differs between the targets, the gate of the numeric edits (typing does
// not apply each keystroke), the spin steps, and writing one value into
// every target of a matching class as one undo step.
//
// The window's frames (app/ui/property_frames.h) are thin: they read these
// values into their controls and hand every change back to these functions.
#include "base/types.h"
#include "core/display_units.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orlenza {

class TdtpDocument;
class TdtpShape;

// What new text shapes take (the text frames change it): font and size.
struct TTextDefaults {
    std::string FontName = "Tahoma";
    double FontHeightPts = 28.0;
};
// What new polygons, ellipses, rectangles, stars and colour backgrounds
// take (the polygon frame changes it).
struct TPolygonDefaults {
    uint32_t FillAlpha = 255;
    bool UseFill = true;
    bool UseOutline = true;
    TColor FillColor = TColor(0xFF0000); // blue ($00BBGGRR)
    TColor OutlineColor = TColor(0);
    float OutlineWidth = 0.5f;
};

// Gives a new shape the defaults: a text its font and size, a closed
// polygon (rectangle, ellipse, triangle, star, rounded rectangle, colour
// background) its fill and outline. Lines and freehand drawings keep theirs.
void ApplyShapeDefaults(TdtpShape& shape, const TTextDefaults& text, const TPolygonDefaults& polygon);

// Rounds to the given number of decimals, halves to the even neighbour.
// A value within a relative 2.676624113359375e-19 of the half counts as the
// half. Values that are not finite come back unchanged.
double DecimalRound(double value, int decimals);

// A length of the model (millimetres) as the editors show it, and a value
// typed in the display unit as millimetres; both rounded to the unit's decimals.
double LengthToDisplay(const TDisplayUnits& units, double mm);
double LengthFromDisplay(const TDisplayUnits& units, double value);

// The shapes a frame edits: the selected shapes in document order, with the
// focused shape swapped into the first place when it is selected elsewhere.
std::vector<TdtpShape*> FrameTargets(const TdtpDocument& doc);

// The value all targets share, or nothing ("various", the editor is
// emptied) when one differs; nothing for no targets either.
std::optional<double> CommonValue(const std::vector<TdtpShape*>& targets,
                                  const std::function<double(const TdtpShape&)>& value);

// The geometry frame's fields.
enum TGeometryField : uint8_t { gfLeft, gfTop, gfWidth, gfHeight, gfAngle, gfAlpha };

// A field's value as the editor shows it: lengths in the display unit
// (rounded), the angle in degrees, the alpha 0..255; nothing when the
// targets differ.
std::optional<double> GeometryValue(const std::vector<TdtpShape*>& targets, TGeometryField field,
                                    const TDisplayUnits& units);

// Writes a value typed in the editor (display unit, degrees or alpha) into
// every target, inside one undo step and one update of the document.
// Lengths outside (-1000, 1000) and angles outside [-360, 360] are ignored
// (false); 360 and -360 mean 0. A star takes a width or height for both
// sides. False without targets.
bool ApplyGeometry(TdtpDocument& doc, const std::vector<TdtpShape*>& targets, TGeometryField field, double value,
                   const TDisplayUnits& units);

// The step of a geometry editor's spin buttons: the page's grid size with
// snapping on, else 1; lengths step by that over the unit's factor, the
// angle by the step itself, the alpha by 1.
double GeometryStep(const TdtpDocument& doc, TGeometryField field, const TDisplayUnits& units);

// Whether the geometry editors are shown: not for the old background ("tlo").
bool GeometryEditable(const TdtpShape& shape);

// The alpha label: the value, or the "Various" text when the targets differ.
std::string AlphaLabel(const std::vector<TdtpShape*>& targets, const std::string& various);

// The frame's title with its count: "Shape (2 items)" from the caption and
// the pattern ("(%d items)"); the bare caption for one target.
std::string FrameTitle(const std::string& caption, const std::string& countPattern, int count);

// A numeric editor's gate. Keys other than Up, Down and Enter only type
// (the value is not applied); those three apply it. The editor's change and
// leave events apply only while nothing has been typed since the last apply.
class TNumericEditGate {
public:
    enum TKey : uint8_t { nkOther, nkUp, nkDown, nkEnter };
    // A key pressed in the editor: true when the value is to be applied now.
    bool KeyPress(TKey key) {
        FDontChange = key == nkOther;
        return !FDontChange;
    }
    // The editor's change or leave event: true when it may apply.
    bool MayApply() const { return !FDontChange; }
    // A refill of the editor from the shapes (the typed text is gone).
    void Reset() { FDontChange = false; }
    bool Typing() const { return FDontChange; }

private:
    bool FDontChange = false;
};

// Runs fn for every target that is a T, inside one undo step and one
// document update (the frames' pattern for every control); nothing without
// targets or for a document that is not there. Returns how many targets took it.
template <class T>
int ApplyToTargets(TdtpDocument* doc, const std::vector<TdtpShape*>& targets, const std::function<void(T&)>& fn);

// The non-template core of ApplyToTargets.
int ApplyToEach(TdtpDocument* doc, const std::vector<TdtpShape*>& targets,
                const std::function<bool(TdtpShape&)>& fn);

template <class T>
int ApplyToTargets(TdtpDocument* doc, const std::vector<TdtpShape*>& targets, const std::function<void(T&)>& fn) {
    return ApplyToEach(doc, targets, [&](TdtpShape& s) {
        T* t = dynamic_cast<T*>(&s);
        if (t) fn(*t);
        return t != nullptr;
    });
}

// A slider drag as one undo step: the values of the drag are shown without
// being recorded (Begin ... Move ... End), and End puts the value back as
// it was at the start and writes the last one through the recorded setter,
// so undo returns to the start in one step whatever the number of targets.
// While the drag runs, shapes render at preview resolution when asked.
class TSliderDrag {
public:
    // write(value) sets the value on every target; read() gives the value to
    // restore (called once at Begin). shapes get Preview while dragging.
    void Begin(TdtpDocument* doc, std::vector<TdtpShape*> previewShapes, std::function<double()> read,
               std::function<void(double)> write, bool preview);
    bool Active() const { return FActive; }
    // A value during the drag: written without recording.
    void Move(double value);
    // The drag ends at value: one recorded step (none when the value is the
    // starting one).
    void End(double value);
    // Abandons a drag (the frame goes away): the start value comes back
    // without recording.
    void Cancel();

private:
    void Unrecorded(double value);
    void SetPreview(bool on);
    TdtpDocument* FDoc = nullptr;
    std::vector<int> FRefs; // session references of the preview shapes
    std::function<void(double)> FWrite;
    double FStart = 0;
    bool FActive = false, FPreview = false;
};

} // namespace orlenza
