/*
 * Holds the process-wide mask class registry behind one mutex. Registration appends a factory
 * under its class name, and lookups return pointers into the registry's entries. Creation falls
 * back to a plain TdtpMask or to an unknown mask when a name has no entry.
 */
#include "effects/mask_registry.h"

#include "effects/bitmap_mask.h"
#include "effects/feather_mask.h"
#include "effects/mask.h"
#include "effects/polygon_mask.h"
#include "effects/unknown_mask.h"

#include <deque>
#include <mutex>

namespace orlenza {

namespace {

std::mutex& RegistryMutex() {
    static std::mutex m;
    return m;
}
// A deque: entries keep their addresses as the list grows.
std::deque<TMaskClassHolder>& Registry() {
    static std::deque<TMaskClassHolder> r;
    return r;
}

} // namespace

std::unique_ptr<TdtpMask> TMaskClassHolder::Create() const {
    // An entry without a factory creates a plain TdtpMask.
    return FClass ? FClass() : std::make_unique<TdtpMask>();
}

void RegisterMaskClass(const std::string& className, TdtpMaskFactory factory, bool isPublished) {
    if (!factory) return;
    std::lock_guard lock(RegistryMutex());
    // The first registration of a name wins, and later ones with the same name are dropped.
    for (auto& h : Registry())
        if (h.FClassName == className) return;
    Registry().push_back({factory, className, isPublished});
}

const TMaskClassHolder* FindMaskClass(const std::string& className) {
    std::lock_guard lock(RegistryMutex());
    // The pointer is used after the lock is released. It stays valid because push_back on a deque
    // keeps the addresses of existing entries.
    for (auto& h : Registry())
        if (h.FClassName == className) return &h;
    return nullptr;
}

TMaskClassHolder GetMaskClass(const std::string& className) {
    if (const TMaskClassHolder* h = FindMaskClass(className)) return *h;
    // For an unmatched name, a holder for TdtpMask is built on the spot and is not stored in the
    // registry.
    return {&MakeMask<TdtpMask>, "TdtpMask", false};
}

std::unique_ptr<TdtpMask> CreateMaskByClassName(const std::string& className) {
    if (const TMaskClassHolder* h = FindMaskClass(className)) return h->Create();
    // TdtpMask is recognised even before registration, so it never loads as an unknown mask.
    if (className == "TdtpMask") return std::make_unique<TdtpMask>();
    return std::make_unique<TdtpUnknownMask>(className);
}

std::vector<const TMaskClassHolder*> ListPublishedMasks() {
    std::vector<const TMaskClassHolder*> out;
    std::lock_guard lock(RegistryMutex());
    for (auto& h : Registry())
        if (h.FIsPublished) out.push_back(&h);
    return out;
}

void RegisterMaskClasses() {
    static std::once_flag once;
    // call_once means that a second call, or calls from several threads at once, register nothing
    // more.
    std::call_once(once, [] {
        RegisterMaskClass<TdtpMask>(false);
        RegisterMaskClass<TdtpFeatherMask>(true);
        RegisterMaskClass<TdtpBitmapMask>(true);
        RegisterMaskClass<TdtpPolygonMask>(true);
    });
}

} // namespace orlenza
