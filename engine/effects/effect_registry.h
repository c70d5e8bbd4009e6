#pragma once
// The process-wide registry of effect classes: effects are created from
// their stored class names (files, undo, clipboard) and the published ones
// are offered to the user, in registration order, by their display names.
// Filled once at start (RegisterEffectClasses), only read afterwards.
#include <memory>
#include <string>
#include <vector>

namespace orlenza {

class TdtpEffect;

using TdtpEffectFactory = std::unique_ptr<TdtpEffect> (*)();

struct TEffectClassHolder {
    TdtpEffectFactory FClass = nullptr;
    std::string FClassName;
    bool FIsPublished = false;
    // A new instance with the class's defaults.
    std::unique_ptr<TdtpEffect> Create() const;
};

template <class T>
std::unique_ptr<TdtpEffect> MakeEffect() {
    return std::make_unique<T>();
}

// Appends a class; nothing when a class of that name is registered already.
void RegisterEffectClass(const std::string& className, TdtpEffectFactory factory, bool isPublished);
template <class T>
void RegisterEffectClass(bool isPublished) {
    RegisterEffectClass(T().ClassName(), &MakeEffect<T>, isPublished);
}
// The entry of exactly that class name (case matters); nullptr when none.
const TEffectClassHolder* FindEffectClass(const std::string& className);
// The entry of that class name, or TdtpEffect's when none matches.
TEffectClassHolder GetEffectClass(const std::string& className);
// An effect of the named class. A name no registered class has gives an
// effect that keeps the element it is loaded from and writes it back
// unchanged (TdtpUnknownEffect), so effects of other versions survive.
std::unique_ptr<TdtpEffect> CreateEffectByClassName(const std::string& className);

// A published effect as the effect panel offers it.
struct TPublishedEffect {
    // The effect's EffectName ("Shadow", "Brightness/Contrast").
    std::string Name;
    // The language-file constant of its display name ("effShadow").
    std::string LanguageKey;
    const TEffectClassHolder* Class = nullptr;
};
// The published classes in registration order.
std::vector<TPublishedEffect> ListPublishedEffects();
// "eff" followed by the letters and digits of an effect name.
std::string EffectLanguageKey(const std::string& effectName);

// Registers every effect class of the engine in the order the effect panel
// lists them (idempotent), and TdtpEffectShape as a shape class.
void RegisterEffectClasses();

} // namespace orlenza
