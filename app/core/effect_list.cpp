/*
 * Keeps the effect frame's list logic apart from its widgets. One table gives each effect class
 * its language key and inlay. Listed decides which of a shape's effects appear, so every list
 * entry maps to a real effect index and back through the two counting functions. Each list command
 * resolves entries to real indices first, then changes the shape inside a TListStep undo and
 * update bracket.
 */
#include "core/effect_list.h"

#include "core/document.h"
#include "core/language.h"
#include "effects/cmyk_effect.h"
#include "effects/effect_registry.h"
#include "effects/effect_shape.h"
#include "effects/image_filter_effect.h"
#include "effects/mask_effect.h"
#include "effects/transparent_effect.h"

#include <memory>

namespace orlenza {

// Built once on first call and shared. Lookups scan it in order, comparing class names exactly.
const std::vector<TEffectDisplay>& EffectDisplayTable() {
    static const std::vector<TEffectDisplay> table = {
        {"TdtpMaskEffect", "effMask", ikMask},
        {"TdtpBrightContrEffect", "effBrightnessContrast", ikBrightContr},
        {"TdtpHSLAdjustEffect", "effHSLAdjustment", ikHslAdjust},
        {"TdtpSepiaEffect", "effSepia", ikSepia},
        {"TdtpShadowEffect", "effShadow", ikShadow},
        {"TdtpFrameEffect", "effFrame", ikFrame},
        {"TdtpGradientEffect", "effGradient", ikGradient},
        {"TdtpTextureEffect", "effTexture", ikTexture},
        {"TdtpReflectionEffect", "effReflection", ikReflect},
        {"TdtpBlurEffect", "effBlur", ikBlur},
        {"TdtpWhiteBalanceEffect", "effWhiteBalance", ikWhite},
        {"TdtpNoiseEffect", "effNoise", ikNoise},
        {"TdtpBevelEffect", "effBevel", ikBevel},
        {"TdtpMotionBlurEffect", "effMotionBlur", ikMotionBlur},
        {"TdtpSharpenEffect", "effSharpen", ikSharpen},
    };
    return table;
}

const TEffectDisplay* FindEffectDisplay(const std::string& className) {
    for (const TEffectDisplay& d : EffectDisplayTable())
        if (className == d.ClassName) return &d;
    return nullptr;
}

// A null effect, or a class without a row, gets no inlay.
TInlayKind InlayFor(const TdtpEffect* effect) {
    if (!effect) return ikNone;
    const TEffectDisplay* d = FindEffectDisplay(effect->ClassName());
    return d ? d->Inlay : ikNone;
}

// A missing language table or an empty text falls back to "effect N", with N the position exactly
// as the caller passed it.
std::string EffectDisplayName(const std::string& className, int position, const TLanguages* languages) {
    if (const TEffectDisplay* d = FindEffectDisplay(className)) {
        std::string text = languages ? languages->Text(d->LanguageKey) : std::string();
        if (!text.empty()) return text;
    }
    return "effect " + std::to_string(position);
}

bool IsHiddenEffect(const TdtpEffect& effect) {
    return dynamic_cast<const TdtpImageEnEffect*>(&effect) || dynamic_cast<const TdtpTransparentEffect*>(&effect);
}

bool IsProofEffect(const TdtpEffect& effect) { return dynamic_cast<const TdtpCMYKEffect*>(&effect) != nullptr; }

namespace {

// A proofing effect is hidden only when it is the last effect; one in any other position is
// listed. A missing effect is never listed.
bool Listed(const TdtpEffectShape& shape, int index) {
    const TdtpEffect* e = shape.Effects(index);
    if (!e || IsHiddenEffect(*e)) return false;
    return !(index == shape.EffectCount() - 1 && IsProofEffect(*e));
}

} // namespace

std::vector<TInstalledEffect> InstalledEffects(const TdtpEffectShape& shape) {
    std::vector<TInstalledEffect> out;
    for (int i = 0; i < shape.EffectCount(); ++i)
        if (Listed(shape, i)) {
            const TdtpEffect* e = shape.Effects(i);
            out.push_back({i, e->ClassName(), e->Enabled()});
        }
    return out;
}

// Counts entry down once per listed effect. With effects [image-library, Shadow, Blur], entry 1
// skips index 0 and returns index 2.
int EffectIndexOfEntry(const TdtpEffectShape& shape, int entry) {
    if (entry < 0) return -1;
    for (int i = 0; i < shape.EffectCount(); ++i)
        if (Listed(shape, i) && entry-- == 0) return i;
    return -1;
}

// The entry is the number of listed effects before index. In the example above, index 2 gives
// entry 1.
int EntryOfEffectIndex(const TdtpEffectShape& shape, int index) {
    if (!Listed(shape, index)) return -1;
    int entry = 0;
    for (int i = 0; i < index; ++i) entry += Listed(shape, i) ? 1 : 0;
    return entry;
}

// Registry rows without a class are skipped.
std::vector<TAvailableEffect> AvailableEffects() {
    std::vector<TAvailableEffect> out;
    for (const TPublishedEffect& p : ListPublishedEffects())
        if (p.Class) out.push_back({p.Class->FClassName, p.Class});
    return out;
}

namespace {

// The shape's document's undo step around a list command (none without a document).
struct TListStep {
    // Opens the undo step before the update bracket; the destructor closes them in the same order.
    explicit TListStep(TdtpEffectShape& s) : doc(s.Document()) {
        if (doc) {
            doc->BeginUndo();
            doc->BeginUpdate();
        }
    }
    // Exceptions are swallowed here because a destructor that throws during unwinding would end
    // the program.
    ~TListStep() {
        if (!doc) return;
        try {
            doc->EndUndo();
            doc->EndUpdate();
        } catch (...) {
        }
    }
    TdtpDocument* doc;
};

} // namespace

// The inner block closes the undo step before the new effect's entry is worked out.
int AddEffectEntry(TdtpEffectShape& shape, const TEffectClassHolder* cls) {
    if (!cls || cls->FClassName == "TdtpMaskEffect") return -1;
    TdtpEffect* added = nullptr;
    {
        TListStep step(shape);
        const int n = shape.EffectCount();
        // Inserting at n - 1 keeps a trailing proofing effect last.
        if (n > 0 && IsProofEffect(*shape.Effects(n - 1))) added = shape.EffectInsertClass(n - 1, cls);
        else added = shape.EffectAddClass(cls);
    }
    return added ? EntryOfEffectIndex(shape, shape.EffectIndexOf(added)) : -1;
}

bool RemoveEffectEntry(TdtpEffectShape& shape, int entry) {
    const int index = EffectIndexOfEntry(shape, entry);
    if (index < 0) return false;
    TListStep step(shape);
    shape.EffectDelete(index);
    return true;
}

// Both entries are resolved before anything changes, so a move past either end of the list returns
// -1 and leaves the shape untouched. Real positions are exchanged, so hidden effects between them
// stay where they are. For example, with a hidden effect at index 1, entries 0 and 1 exchange
// indices 0 and 2.
int MoveEffectEntry(TdtpEffectShape& shape, int entry, int delta) {
    const int from = EffectIndexOfEntry(shape, entry);
    const int to = EffectIndexOfEntry(shape, entry + delta);
    if (from < 0 || to < 0 || delta == 0) return -1;
    TListStep step(shape);
    shape.EffectExchange(from, to);
    return entry + delta;
}

bool SetEffectEntryEnabled(TdtpEffectShape& shape, int entry, bool enabled) {
    TdtpEffect* e = shape.Effects(EffectIndexOfEntry(shape, entry));
    if (!e) return false;
    TListStep step(shape);
    e->SetEnabled(enabled);
    return true;
}

// Worked case: count 3 with selected 2 enables Remove and Up but not Down. A selected value of -1
// enables neither Up nor Down.
TEffectButtons EffectButtons(int count, int selected, bool textShape) {
    TEffectButtons b;
    const bool any = count > 0;
    const bool sel = selected >= 0 && selected < count;
    b.RemoveEnabled = any && sel;
    b.UpEnabled = count >= 2 && sel && selected > 0;
    b.DownEnabled = count >= 2 && sel && selected + 1 < count;
    b.SaveTextFxVisible = textShape;
    b.SaveTextFxEnabled = textShape && any;
    b.SaveVisible = !b.SaveTextFxVisible;
    b.SaveEnabled = any;
    return b;
}

} // namespace orlenza
