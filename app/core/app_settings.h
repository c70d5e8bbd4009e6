#pragma once
// The user settings of the main window ("OrlenzaFrame.ini"): every key bound
// to one variable, its default and its valid range. Reading a missing key
// keeps the variable's value, so the values a TAppSettings starts with are
// the defaults for a missing file; values out of range are clamped, values
// that do not parse keep the default.
#include <string>
#include <variant>
#include <vector>

namespace orlenza {

class TIniFile;
class TdtpDocument;
class TdtpViewState;

constexpr const char* kSettingsFileName = "OrlenzaFrame.ini";

struct TAppSettings {
    // [Render]
    int PrintQuality = 3;
    double RenderDPI = 300; // the document's current value until read
    int ResampleMethod = 0; // 0 "Fast, low quality" ... 3 "Superhigh (slow)"
    bool AutoPageUpdate = true;
    bool RenderAtScreenRes = false;
    int Performance = 0;
    // [Selection]
    int MultiSelectMethod = 1;
    // [View]
    int HotzoneScrolling = 0;
    std::string Themes;   // current skin name until read
    std::string Language; // name of language 1 until read
    int Language2 = 1033; // current language identifier until read
    int HUE = 0;
    int Saturation = 0;
    bool ConnectDB = false;
    bool CMorINCH = false;
    bool ShowBleeds = false;
    bool ShowGrid = false;
    double GridSize = 0; // 0 = never chosen; otherwise 1 ... 15
    bool SnapGrid = false;
    bool ShowRulers = true;
    bool ShowGuides = true;
    int RulerUnits = -1; // the rulers' unit chosen in their corner; -1: that of the property editors
    int ParserColor = 0;
    int printerdefault = 0;
    std::string printername; // the chosen printer by name (its index changes as printers come and go)
    double marginx = 0, marginy = 0;
    int ThumbnailSize = 0;
    int ResizeWidth = 600, ResizeHeight = 400;
    int ResizeQuality = 95;
    bool Storage = false; // "Storage External": photos kept outside the project file
    // [File]: library folder-tree root (sr) and selected folder (sp) per tab
    std::string srphoto, spphoto, srframe, spframe, srback, spback, srmask, spmask, srclip, spclip;
    // [Paper]
    std::string PaperSizeName, PaperOrientation, PaperCustomName;
    // [Proof]: the colour profiles of the CMYK soft proof: the one the
    // pictures are in and the printing (CMYK output) one. Empty: the
    // profiles found on the system (ProofProfiles).
    std::string ProofSourceProfile, ProofCMYKProfile;
    // [Check]: a photo printed below LowResolutionDpi is marked and listed
    // before export and print; below PoorResolutionDpi it is called poor.
    double LowResolutionDpi = 200, PoorResolutionDpi = 150;

    // Reads every bound key (missing keys keep the current values) and clamps.
    void Load(const TIniFile& ini);
    // Writes every bound key.
    void Save(TIniFile& ini) const;
    // Brings every value into its valid range.
    void Clamp();

    // The engine's resample quality for the chosen method (4 - index).
    int ResampleQuality() const { return 4 - ResampleMethod; }
};

// The soft proof's profile paths: the settings' where given, else the
// profiles installed on the system (either may be empty when there are none).
struct TProofProfiles;
TProofProfiles ProofProfiles(const TAppSettings& s);

// One bound key: where it lives in the file, which variable it sets, and
// the range a number is clamped to.
struct TSettingBinding {
    const char* Section;
    const char* Key;
    std::variant<int TAppSettings::*, double TAppSettings::*, bool TAppSettings::*, std::string TAppSettings::*>
        Field;
    double Min = 0, Max = 0; // Min == Max: no range
};
const std::vector<TSettingBinding>& SettingBindings();

// Applies the settings to the document (after reading and after a project is
// opened): print quality, render resolution, automatic page update on,
// hot-zone scrolling, render at screen resolution, performance, grid helper,
// snap to grid and the default grid size.
void ApplySettingsToDocument(const TAppSettings& s, TdtpDocument& doc);
// Applies the settings of the window's view of the document (multi-select:
// how shapes are added to the selection).
void ApplySettingsToView(const TAppSettings& s, TdtpViewState& view);

} // namespace orlenza
