#pragma once
// The process-wide registry of mask classes, apart from the effect registry
// and built the same way: masks are created from their stored class names
// (files, undo, clipboard), and the published ones are offered to the user.
// Filled once at start (RegisterMaskClasses), only read afterwards.
#include <memory>
#include <string>
#include <vector>

namespace orlenza {

class TdtpMask;

using TdtpMaskFactory = std::unique_ptr<TdtpMask> (*)();

struct TMaskClassHolder {
    TdtpMaskFactory FClass = nullptr;
    std::string FClassName;
    bool FIsPublished = false;
    // A new instance with the class's defaults.
    std::unique_ptr<TdtpMask> Create() const;
};

template <class T>
std::unique_ptr<TdtpMask> MakeMask() {
    return std::make_unique<T>();
}

// Appends a class; nothing when a class of that name is registered already.
void RegisterMaskClass(const std::string& className, TdtpMaskFactory factory, bool isPublished);
template <class T>
void RegisterMaskClass(bool isPublished) {
    RegisterMaskClass(T().ClassName(), &MakeMask<T>, isPublished);
}
// The entry of exactly that class name (case matters); nullptr when none.
const TMaskClassHolder* FindMaskClass(const std::string& className);
// The entry of that class name, or TdtpMask's when none matches.
TMaskClassHolder GetMaskClass(const std::string& className);
// A mask of the named class. A name no registered class has gives a mask
// that paints like a plain TdtpMask but keeps the element it is loaded from
// and writes it back unchanged (TdtpUnknownMask), so masks of other versions
// survive a save.
std::unique_ptr<TdtpMask> CreateMaskByClassName(const std::string& className);
// The published classes in registration order.
std::vector<const TMaskClassHolder*> ListPublishedMasks();

// Registers TdtpMask (not published), TdtpFeatherMask, TdtpBitmapMask and
// TdtpPolygonMask (published), in that order (idempotent).
void RegisterMaskClasses();

} // namespace orlenza
