#pragma once
// Paper formats of a project: the six fixed photo formats and the custom
// format taken from the user's paper table, in one of two orientations, and
// the change of a project's paper, which resizes the page and rescales every
// shape of every page to the new size.
//
// TPaperFormats is the state behind the main window's paper controls (the
// seven format buttons "sformat1" ... "sformat7", the orientation buttons
// "sori1" and "sori2", the paper box with the custom papers, the custom
// label and the size label), without widgets, so the window, the CLI and
// the tests drive the same code. The first orientation keeps a format's
// width and height as listed, the second swaps them.
//
// While the restore flag is not 0 (a project or the start-up state is being
// restored), applying a format resizes the current page but leaves the
// shapes alone and does not record the orientation. Otherwise every page
// takes the new size and each shape's Rescale runs with the factors of its
// page; the undo history is cleared afterwards, since its records hold the
// old absolute positions.
#include "core/display_units.h"
#include "core/paper_table.h"
#include "core/project_session.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace orlenza {

class TdtpDocument;

struct TFixedPaper {
    const char* Name;    // the button: "sformat1" ...
    const char* Caption; // "10 x 15"
    float Width, Height; // millimetres, as listed (first orientation)
};

constexpr int kFixedPaperCount = 6;
constexpr int kCustomFormat = 7; // "sformat7"
extern const TFixedPaper kFixedPapers[kFixedPaperCount];

// "sformat1" ... "sformat7" (any case) -> 1 ... 7; anything else 0.
int PaperFormatIndex(std::string_view name);
std::string PaperFormatName(int index);
// "sori1", "sori2" (any case) -> 1, 2; anything else 0.
int PaperOrientationIndex(std::string_view name);
std::string PaperOrientationName(int index);

// A length in display units rounded to `decimals` (halves to even) and
// written in its shortest form: 152.4, 6, 15.
std::string PaperLengthText(double mm, double factor, int decimals);
// The caption of a fixed format in the display unit: "152.4 x 101.6 (mm)",
// "6\" x 4\"", "15 x 10 (cm)".
std::string FixedFormatCaption(const TFixedPaper& paper, const TDisplayUnits& units);
// The custom label as the captions update writes it (the unit's decimals):
// "209.97 x 297.01 (mm)", "8.267\" x 11.693\"", "21 x 29.7 (cm)".
std::string CustomFormatCaption(double widthMm, double heightMm, const TDisplayUnits& units);
// The custom label as choosing a paper writes it: "209.97mm x 297.01mm",
// "8.267\" x 11.693\"", "21cm x 29.7cm".
std::string PaperBoxCaption(double widthMm, double heightMm, const TDisplayUnits& units);
// The page size in pixels at 300 dots per inch: "1800 x 1200".
std::string PixelSizeText(double widthMm, double heightMm);

// Rescales a project to a new paper size: every page becomes width x height
// and the shapes of each page are rescaled by the page's own factors
// (oldSizes[i] is page i's size before; a page whose old size is not
// positive and finite keeps its shapes as they are). Reports ptCreate2
// progress per shape. Returns the number of shapes rescaled.
int RescalePages(TdtpDocument& doc, float width, float height, const std::vector<std::pair<float, float>>& oldSizes);

class TPaperFormats {
public:
    // doc and choice (the paper kept in projects and settings) outlive this.
    TPaperFormats(TdtpDocument& doc, TPaperChoice& choice);

    // The paper table of the paper box (may be none, or closed).
    void SetTable(TPaperTable* table) { FTable = table; }
    TPaperTable* Table() const { return FTable; }

    // --- state ---
    float CustomWidth = 0, CustomHeight = 0; // millimetres, the paper chosen in the box
    float BaseWidth = 0, BaseHeight = 0;     // the format last pressed, before orientation
    // 0 normally; 1 while a project or the start-up state is restored; 2 while
    // the window is created.
    int RestoreFlag = 0;
    int PressedFormat() const { return FFormat; }   // 0 none, 1 ... 7
    int Orientation() const { return FOrientation; } // 1 or 2
    bool CustomValid() const;
    const TPaperChoice& Choice() const { return FChoice; }

    // --- paper box ---
    const std::vector<TPaperRow>& BoxRows() const { return FBoxRows; }
    int BoxIndex() const { return FBoxIndex; }
    std::string BoxText() const;
    // Refills the box from the table in table order, keeping the item index
    // (an index beyond the new end selects none).
    void RefillBox();
    // Selects an item and runs the paper box change.
    void SelectBoxIndex(int index);
    // Selects the first item of that name and runs the change; false (and
    // nothing selected) when the box has no such paper.
    bool SelectBoxName(const std::string& name);
    // Reads the selected row again from the table: the custom size and the
    // custom label; with the custom format pressed and a new size, applies it.
    void PaperBoxChange();

    // --- commands ---
    // Applies format 1 ... 7, or with 0 only the orientation, to the current
    // page and (restore flag 0) rescales the project. Raises EdtpError, with
    // nothing changed, when the format has no valid size (a custom format
    // without a chosen paper) or the document is busy.
    void ApplyPaperFormat(int format);
    // The orientation buttons: the button goes down, its name is recorded
    // (restore flag 0), and the format is applied again.
    void ClickOrientation(int orientation);
    // Puts an orientation button down without applying anything (scripts
    // that press a format next).
    void SetOrientationDown(int orientation);
    // Shapes rescaled by the last ApplyPaperFormat.
    int RescaledShapes() const { return FRescaled; }

    // --- captions ---
    const TDisplayUnits& Units() const { return FUnits; }
    void SetUnits(const TDisplayUnits& units);
    // The caption of format button 1 ... 6 in the display unit.
    std::string FormatCaption(int format) const;
    const std::string& CustomLabel() const { return FCustomLabel; }
    const std::string& SizeLabel() const { return FSizeLabel; }
    void UpdateFormatCaptions();

    // --- the window's steps ---
    // Start-up with the choice from the settings: fills the box, selects the
    // saved custom paper, presses the saved format (default "sformat2"; also
    // when the saved one cannot be applied) and orientation (default "sori1").
    // The restore flag is 1 meanwhile and 0 afterwards.
    void StartUp();
    // After a project was opened (its choice already in Choice()): a custom
    // paper the table lacks is added with the document's default page size
    // in "mm"; then the paper, format and orientation are restored without
    // rescaling.
    void RestoreFromProject();
    // After a new project was made: its page takes the present paper.
    void ApplyToNewProject();
    // Before saving: the custom name is the box text while the custom format
    // is pressed, else empty.
    void RefreshCustomName();

    // --- events ---
    // Any state the controls show changed.
    std::function<void()> OnChanged;
    // A rescale begins (true) or ends (false): the window hides its view.
    std::function<void(bool)> OnRescale;

private:
    void Changed();
    void ShowProjectPage();
    bool FormatSize(int format, float& w, float& h) const;

    TdtpDocument& FDoc;
    TPaperChoice& FChoice;
    TPaperTable* FTable = nullptr;
    int FFormat = 0;
    int FOrientation = 1;
    std::vector<TPaperRow> FBoxRows;
    int FBoxIndex = -1;
    TDisplayUnits FUnits = DisplayUnitsFor(duMillimetres);
    std::string FCustomLabel, FSizeLabel;
    bool FApplying = false;
    int FRescaled = 0;
};

} // namespace orlenza
