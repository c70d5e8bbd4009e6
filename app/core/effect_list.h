#pragma once
// The effect frame's lists without widgets: the effects a shape shows in its
// "installed" list, the effect classes the "available" list offers, their
// display names, and the list commands (add, remove, up, down) mapped to
// the effects they concern.
//
// Some effects of a shape are kept out of the list because other controls
// own them: the photo's colour adjustment (the image-library effect) and its
// transparent colour (the transparency effect), and a colour-proofing effect
// at the end of the list. Each list entry carries the real position of its
// effect, so an entry finds its effect wherever hidden effects sit.
//
// Display names come from one table keyed by effect class: each class has
// its language constant, so an effect always shows under its own name,
// whatever order the classes are registered or listed in.
#include <string>
#include <vector>

namespace orlenza {

class TdtpEffect;
class TdtpEffectShape;
class TLanguages;
struct TEffectClassHolder;

// The inlay that edits an effect class.
enum TInlayKind : uint8_t {
    ikNone,
    ikBrightContr,
    ikHslAdjust,
    ikShadow,
    ikFrame,
    ikGradient,
    ikTexture,
    ikSepia,
    ikReflect,
    ikMask,
    ikBlur,
    ikWhite,
    ikNoise,
    ikBevel,
    ikMotionBlur,
    ikSharpen,
};

// One row of the table of effect classes the frame knows.
struct TEffectDisplay {
    const char* ClassName;   // "TdtpShadowEffect"
    const char* LanguageKey; // "effShadow"
    TInlayKind Inlay;
};
const std::vector<TEffectDisplay>& EffectDisplayTable();
// The row of a class name; nullptr for a class without one.
const TEffectDisplay* FindEffectDisplay(const std::string& className);
TInlayKind InlayFor(const TdtpEffect* effect);

// The name a person sees for an effect class: its language text; "effect N"
// (N the list position) for a class without a row.
std::string EffectDisplayName(const std::string& className, int position, const TLanguages* languages);

// Effects other controls own: the image-library and transparency effects.
bool IsHiddenEffect(const TdtpEffect& effect);
// The colour-proofing effect (kept last in the list by the window).
bool IsProofEffect(const TdtpEffect& effect);

struct TInstalledEffect {
    int Index = -1;        // the effect's real position in the shape's list
    std::string ClassName;
    bool Enabled = true;
};
// The installed list: every effect but the hidden ones and a proofing effect at the end.
std::vector<TInstalledEffect> InstalledEffects(const TdtpEffectShape& shape);
// The real position of list entry `entry`; -1 outside the list.
int EffectIndexOfEntry(const TdtpEffectShape& shape, int entry);
// The entry of a real position; -1 for a hidden effect or one not there.
int EntryOfEffectIndex(const TdtpEffectShape& shape, int index);

struct TAvailableEffect {
    std::string ClassName;
    const TEffectClassHolder* Class = nullptr;
};
// The published effect classes in the registry's order.
std::vector<TAvailableEffect> AvailableEffects();

// Adds an effect of the class, before a trailing proofing effect, else at the
// end, as one undo step. Returns the new effect's entry in the installed
// list, or -1 when nothing was added (no class, or the mask, which comes
// with its picture from the library instead).
int AddEffectEntry(TdtpEffectShape& shape, const TEffectClassHolder* cls);
// Deletes the effect of an entry (one undo step); false outside the list.
bool RemoveEffectEntry(TdtpEffectShape& shape, int entry);
// Exchanges the effect of an entry with the one of the entry above (below);
// returns the entry that holds it afterwards, or -1 when it cannot move.
int MoveEffectEntry(TdtpEffectShape& shape, int entry, int delta);
// Ticks or unticks an entry (the effect's Enabled), one undo step.
bool SetEffectEntryEnabled(TdtpEffectShape& shape, int entry, bool enabled);

// The frame's buttons for a list of `count` entries.
struct TEffectButtons {
    bool RemoveEnabled = false, UpEnabled = false, DownEnabled = false;
    bool SaveVisible = true, SaveEnabled = false;
    bool SaveTextFxVisible = false, SaveTextFxEnabled = false;
};
// Up and down also need a neighbour of the selected entry (-1: none selected).
TEffectButtons EffectButtons(int count, int selected, bool textShape);

} // namespace orlenza
