/*
 * Binds each setting to an ini section and key through one table of member pointers, so loading,
 * saving and clamping all walk the same list. Load reads each key with the current value as its
 * fallback and then clamps. Save clamps a copy, forces two fixed values and writes every key. The
 * two Apply functions clamp their own copy before passing values on, so out-of-range values never
 * reach the document or the view. ProofProfiles fills empty profile paths from those found on the
 * system.
 */
#include "core/app_settings.h"

#include "base/numbers.h"
#include "core/document.h"
#include "editing/view_state.h"
#include "core/ini_file.h"
#include "effects/cmyk_effect.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace orlenza {

namespace {
using S = TAppSettings;
// A range of 0 to 0 makes Min equal Max, which Clamp reads as "no range".
constexpr double kNoRange = 0;
} // namespace

// A function-local static, built on the first call. Entries without limits default to Min = Max =
// 0 and are never clamped; the limits are in the field's own units.
const std::vector<TSettingBinding>& SettingBindings() {
    static const std::vector<TSettingBinding> table = {
        {"Render", "PrintQuality", &S::PrintQuality, 0, 3},
        {"Render", "RenderDPI", &S::RenderDPI, 70, 600},
        {"Render", "ResampleMethod", &S::ResampleMethod, 0, 3},
        {"Render", "AutoPageUpdate", &S::AutoPageUpdate},
        {"Render", "RenderAtScreenRes", &S::RenderAtScreenRes},
        {"Render", "Performance", &S::Performance, 0, 1},
        {"Selection", "MultiSelectMethod", &S::MultiSelectMethod, 0, 1},
        {"View", "HotzoneScrolling", &S::HotzoneScrolling, 0, 2},
        {"View", "Themes", &S::Themes},
        {"View", "Language", &S::Language},
        {"View", "Language2", &S::Language2, 0, 65535},
        {"View", "HUE", &S::HUE, 0, 360},
        {"View", "Saturation", &S::Saturation, -100, 100},
        {"View", "ConnectDB", &S::ConnectDB},
        {"View", "CMorINCH", &S::CMorINCH},
        {"View", "ShowBleeds", &S::ShowBleeds},
        {"View", "ShowGrid", &S::ShowGrid},
        {"View", "GridSize", &S::GridSize, kNoRange, kNoRange}, // 0 or 1..15, see Clamp
        {"View", "SnapGrid", &S::SnapGrid},
        {"View", "ShowRulers", &S::ShowRulers},
        {"View", "ShowGuides", &S::ShowGuides},
        {"View", "RulerUnits", &S::RulerUnits, -1, 3},
        {"View", "ParserColor", &S::ParserColor},
        {"View", "printerdefault", &S::printerdefault, -1, INT_MAX},
        {"View", "printername", &S::printername},
        {"View", "marginx", &S::marginx, -20, 20},
        {"View", "marginy", &S::marginy, -20, 20},
        {"View", "ThumbnailSize", &S::ThumbnailSize, 0, 80},
        {"View", "ResizeWidth", &S::ResizeWidth, 1, 65535},
        {"View", "ResizeHeight", &S::ResizeHeight, 1, 65535},
        {"View", "ResizeQuality", &S::ResizeQuality, 0, 100},
        {"View", "Storage", &S::Storage},
        {"File", "srphoto", &S::srphoto},
        {"File", "spphoto", &S::spphoto},
        {"File", "srframe", &S::srframe},
        {"File", "spframe", &S::spframe},
        {"File", "srback", &S::srback},
        {"File", "spback", &S::spback},
        {"File", "srmask", &S::srmask},
        {"File", "spmask", &S::spmask},
        {"File", "srclip", &S::srclip},
        {"File", "spclip", &S::spclip},
        {"Paper", "PaperSizeName", &S::PaperSizeName},
        {"Paper", "PaperOrientation", &S::PaperOrientation},
        {"Paper", "PaperCustomName", &S::PaperCustomName},
        {"Proof", "SourceProfile", &S::ProofSourceProfile},
        {"Proof", "CMYKProfile", &S::ProofCMYKProfile},
        {"Check", "LowResolutionDpi", &S::LowResolutionDpi, 50, 1200},
        {"Check", "PoorResolutionDpi", &S::PoorResolutionDpi, 25, 1200},
    };
    return table;
}

// The loop clamps only ranged int and double fields. Bools, strings and GridSize are skipped, and
// GridSize is handled afterwards. Examples: HUE 400 becomes 360, Saturation -150 becomes -100,
// GridSize -3 becomes 0, 0.5 becomes 1 and 20 becomes 15. The Poor rule runs last, after both
// limits are clamped: Low 200 with Poor 300 gives Poor 200.
void TAppSettings::Clamp() {
    for (const TSettingBinding& b : SettingBindings()) {
        // Min == Max marks a binding without a range.
        if (b.Min == b.Max) continue;
        if (auto pi = std::get_if<int S::*>(&b.Field)) {
            int& v = this->**pi;
            // The value is clamped as a double so that INT_MAX and negative limits compare exactly
            // before converting back.
            v = int(std::clamp<double>(v, b.Min, b.Max));
        } else if (auto pd = std::get_if<double S::*>(&b.Field)) {
            double& v = this->**pd;
            v = ClampF(v, b.Min, b.Max);
        }
    }
    // The grid size edit offers 1 to 15 mm; 0 (or less) means it was never set.
    if (!(GridSize > 0)) GridSize = 0;
    else GridSize = ClampF(GridSize, 1, 15);
    // "Poor" is the worse of the two verdicts: never above the warning line.
    PoorResolutionDpi = std::min(PoorResolutionDpi, LowResolutionDpi);
}

void TAppSettings::Load(const TIniFile& ini) {
    for (const TSettingBinding& b : SettingBindings()) {
        // std::visit dispatches on the type of the member pointer. Each read passes the current
        // value as its default, so a missing key leaves the field unchanged.
        std::visit(
            [&](auto field) {
                using T = std::remove_reference_t<decltype(this->*field)>;
                T& v = this->*field;
                if constexpr (std::is_same_v<T, int>) v = ini.ReadInteger(b.Section, b.Key, v);
                else if constexpr (std::is_same_v<T, double>) v = ini.ReadFloat(b.Section, b.Key, v);
                else if constexpr (std::is_same_v<T, bool>) v = ini.ReadBool(b.Section, b.Key, v);
                else v = ini.ReadString(b.Section, b.Key, v);
            },
            b.Field);
    }
    // Clamping after reading keeps the ranges even when the file was edited by hand.
    Clamp();
}

void TAppSettings::Save(TIniFile& ini) const {
    // A copy is saved, so saving never changes this object; what reaches the file is always the
    // clamped values.
    TAppSettings s = *this;
    s.Clamp();
    // These two are fixed in the program; the file records them for older readers.
    s.PrintQuality = 3;
    s.AutoPageUpdate = true;
    for (const TSettingBinding& b : SettingBindings()) {
        std::visit(
            [&](auto field) {
                using T = std::remove_cvref_t<decltype(s.*field)>;
                const T& v = s.*field;
                if constexpr (std::is_same_v<T, int>) ini.WriteInteger(b.Section, b.Key, v);
                else if constexpr (std::is_same_v<T, double>) ini.WriteFloat(b.Section, b.Key, v);
                else if constexpr (std::is_same_v<T, bool>) ini.WriteBool(b.Section, b.Key, v);
                else ini.WriteString(b.Section, b.Key, v);
            },
            b.Field);
    }
}

void ApplySettingsToView(const TAppSettings& in, TdtpViewState& view) {
    TAppSettings s = in;
    s.Clamp();
    // MultiSelectMethod 0 gives msmCtrl, and 1, the only other value after clamping to 0..1, gives
    // msmSimple.
    view.SetMultiSelectMethod(s.MultiSelectMethod == 0 ? msmCtrl : msmSimple);
}

void ApplySettingsToDocument(const TAppSettings& in, TdtpDocument& doc) {
    TAppSettings s = in;
    s.Clamp();
    // After clamping, PrintQuality is within 0..3 and HotzoneScrolling within 0..2 when they are
    // cast to their enums.
    doc.SetPrintQuality(TPrintQualityType(s.PrintQuality));
    doc.SetRenderDPI(float(s.RenderDPI));
    // Automatic page update is always switched on, whatever AutoPageUpdate holds.
    doc.SetAutoPageUpdate(true);
    doc.SetHotzoneScrolling(TdtpHZScrollingType(s.HotzoneScrolling));
    doc.SetRenderAtScreenRes(s.RenderAtScreenRes);
    doc.SetPerformance(s.Performance == 0 ? dpMemoryOverSpeed : dpSpeedOverMemory);
    // ShowGrid only chooses between the grid helper and none; dots and pattern are never set from
    // here.
    doc.SetHelperMethod(s.ShowGrid ? hmGrid : hmNone);
    doc.SetSnapToGrid(s.SnapGrid);
    doc.SetGuidesVisible(s.ShowGuides);
    // A grid size that was never chosen leaves the document's own default.
    if (s.GridSize > 0) doc.SetDefaultGridSize(float(s.GridSize));
}

// Each path falls back on its own: a set source profile with an empty CMYK one takes the system's
// CMYK profile. DefaultProofProfiles is called even when both are set.
TProofProfiles ProofProfiles(const TAppSettings& s) {
    TProofProfiles found = DefaultProofProfiles();
    TProofProfiles p;
    p.Source = s.ProofSourceProfile.empty() ? found.Source : s.ProofSourceProfile;
    p.Destination = s.ProofCMYKProfile.empty() ? found.Destination : s.ProofCMYKProfile;
    return p;
}

} // namespace orlenza
