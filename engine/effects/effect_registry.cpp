/*
 * Keeps one process-wide list of effect classes, each holding a factory, a class name and a
 * published flag, guarded by one mutex and filled by RegisterEffectClasses under a once flag.
 * Lookups compare class names exactly and hand out pointers into a deque, whose elements keep
 * their addresses as it grows. Creating by name falls back to a plain TdtpEffect for that class's
 * own name, then to TdtpUnknownEffect carrying the unknown name. The published list keeps
 * registration order and takes each display name from a temporary instance.
 */
#include "effects/effect_registry.h"

#include "effects/alpha_to_color_effect.h"
#include "effects/bevel_effect.h"
#include "effects/blur_effect.h"
#include "effects/bright_contr_effect.h"
#include "effects/cmyk_effect.h"
#include "effects/effect.h"
#include "effects/effect_shape.h"
#include "effects/frame_effect.h"
#include "effects/gradient_effect.h"
#include "effects/hsl_adjust_effect.h"
#include "effects/image_filter_effect.h"
#include "effects/mask_effect.h"
#include "effects/mask_registry.h"
#include "effects/motion_blur_effect.h"
#include "effects/noise_effect.h"
#include "effects/reflection_effect.h"
#include "effects/sepia_effect.h"
#include "effects/shadow_effect.h"
#include "effects/sharpen_effect.h"
#include "effects/texture_effect.h"
#include "effects/transparent_effect.h"
#include "effects/unknown_effect.h"
#include "effects/white_balance_effect.h"

#include <cctype>
#include <deque>
#include <mutex>

namespace orlenza {

namespace {

// Function-local statics are built on first use, whatever order static initialisation across files
// runs in.
std::mutex& RegistryMutex() {
    static std::mutex m;
    return m;
}
// A deque: entries keep their addresses as the list grows.
std::deque<TEffectClassHolder>& Registry() {
    static std::deque<TEffectClassHolder> r;
    return r;
}

// The fallback GetEffectClass returns. It is not in the registry, so FindEffectClass never finds
// it and ListPublishedEffects never lists it.
const TEffectClassHolder& BaseClass() {
    static const TEffectClassHolder h{&MakeEffect<TdtpEffect>, "TdtpEffect", false};
    return h;
}

} // namespace

// An entry with no factory, such as a default-constructed holder, still creates a plain
// TdtpEffect.
std::unique_ptr<TdtpEffect> TEffectClassHolder::Create() const {
    return FClass ? FClass() : std::make_unique<TdtpEffect>();
}

// The first registration of a name wins; a later one with the same name is ignored, whatever its
// published flag. A null factory is dropped before the lock is taken.
void RegisterEffectClass(const std::string& className, TdtpEffectFactory factory, bool isPublished) {
    if (!factory) return;
    std::lock_guard lock(RegistryMutex());
    for (auto& h : Registry())
        if (h.FClassName == className) return;
    Registry().push_back({factory, className, isPublished});
}

// The returned pointer outlives the lock because deque push_back never moves existing entries, and
// nothing here removes any.
const TEffectClassHolder* FindEffectClass(const std::string& className) {
    std::lock_guard lock(RegistryMutex());
    for (auto& h : Registry())
        if (h.FClassName == className) return &h;
    return nullptr;
}

// A copy, so the caller cannot alter the registry through it.
TEffectClassHolder GetEffectClass(const std::string& className) {
    if (const TEffectClassHolder* h = FindEffectClass(className)) return *h;
    return BaseClass();
}

std::unique_ptr<TdtpEffect> CreateEffectByClassName(const std::string& className) {
    if (const TEffectClassHolder* h = FindEffectClass(className)) return h->Create();
    // Reached only while TdtpEffect itself is not registered, as before RegisterEffectClasses has
    // run.
    if (className == "TdtpEffect") return std::make_unique<TdtpEffect>();
    return std::make_unique<TdtpUnknownEffect>(className);
}

// Example: "Brightness/Contrast" gives "effBrightnessContrast". Reading bytes as unsigned char
// keeps isalnum defined for bytes above 127.
std::string EffectLanguageKey(const std::string& effectName) {
    std::string k = "eff";
    for (unsigned char c : effectName)
        if (std::isalnum(c)) k += char(c);
    return k;
}

std::vector<TPublishedEffect> ListPublishedEffects() {
    std::vector<TPublishedEffect> out;
    std::lock_guard lock(RegistryMutex());
    for (auto& h : Registry()) {
        if (!h.FIsPublished) continue;
        // Each display name comes from a fresh instance, created and freed while the registry lock
        // is held.
        std::string name = h.Create()->EffectName();
        out.push_back({name, EffectLanguageKey(name), &h});
    }
    return out;
}

void RegisterEffectClasses() {
    static std::once_flag once;
    // A second call, even from another thread, does nothing; the duplicate check in
    // RegisterEffectClass would also drop repeats.
    std::call_once(once, [] {
        // The effect panel offers the published classes in this order; each
        // effect family adds its line at its place.
        RegisterEffectClass<TdtpMaskEffect>(true);
        RegisterEffectClass<TdtpTransparentEffect>(false);
        RegisterEffectClass<TdtpBrightContrEffect>(true);
        RegisterEffectClass<TdtpHSLAdjustEffect>(true);
        RegisterEffectClass<TdtpSepiaEffect>(true);
        RegisterEffectClass<TdtpCMYKEffect>(false);
        RegisterEffectClass<TdtpShadowEffect>(true);
        RegisterEffectClass<TdtpFrameEffect>(true);
        RegisterEffectClass<TdtpEffect>(false);
        RegisterEffectClass<TdtpGradientEffect>(true);
        RegisterEffectClass<TdtpAlphaToColorEffect>(false);
        RegisterEffectClass<TdtpTextureEffect>(true);
        RegisterEffectClass<TdtpReflectionEffect>(true);
        RegisterEffectClass<TdtpBlurEffect>(true);
        RegisterEffectClass<TdtpWhiteBalanceEffect>(true);
        RegisterEffectClass<TdtpNoiseEffect>(true);
        RegisterEffectClass<TdtpBevelEffect>(true);
        RegisterEffectClass<TdtpMotionBlurEffect>(true);
        RegisterEffectClass<TdtpSharpenEffect>(true);
        RegisterEffectClass<TdtpImageEnEffect>(false);
        RegisterEffectShapeClasses();
        RegisterMaskClasses();
    });
}

} // namespace orlenza
