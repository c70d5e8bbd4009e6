/*
 * Implements the behaviour every mask class shares: inverting the painted coverage when
 * FlipAlphaChannel is set, passing a mask's changes on to its owning effect, and loading and
 * saving XML by walking the class's chain of property tables. Each table in the chain reads or
 * writes only its own entries. It also limits the fractions that are read from files.
 */
#include "effects/mask.h"

#include "base/error.h"
#include "effects/mask_effect.h"

#include <algorithm>
#include <cmath>

namespace orlenza {

TdtpMask::TdtpMask() = default;
TdtpMask::~TdtpMask() = default;

// The four-character prefix is dropped, so "TdtpFeatherMask" gives "FeatherMask". A name of four
// characters or fewer gives an empty string instead of an out-of-range substr.
std::string TdtpMask::MaskNameOf(std::string_view className) {
    return std::string(className.size() > 4 ? className.substr(4) : std::string_view());
}

void TdtpMask::SetOperation(TdtpMaskOperation v) {
    // A value of kMaskOperationCount or more returns here, so the stored operation is left
    // unchanged.
    if (int(v) >= kMaskOperationCount) return;
    ChangeValue(FOperation, v);
}

void TdtpMask::PaintMask(TByteMap& map, const TByteMap& /*alphaMap*/, const TRect& /*view*/) {
    // An empty map, or no flip, leaves the coverage as painted. Otherwise every byte of the map is
    // inverted, so 0 becomes 255 and 200 becomes 55.
    if (map.Empty() || !FFlipAlphaChannel) return;
    uint8_t* p = map.Bits();
    // The product is taken in size_t, so the pixel count of a large map cannot overflow int.
    const size_t n = size_t(map.Width()) * size_t(map.Height());
    for (size_t i = 0; i < n; ++i) p[i] = uint8_t(255 - p[i]);
}

void TdtpMask::MaskChanged() {
    // A mask that has not yet been added to an effect has no parent, so its changes redraw
    // nothing.
    if (FParent) FParent->MaskChanged(*this);
}

const TMaskPropertyTable& TdtpMask::Properties() {
    using P = TMaskProperty;
    using M = TdtpMask;
    static const TMaskPropertyTable table(nullptr, {
        P::Custom("ClassName", [](const M& m, TXmlNode n) { WriteString(n, "ClassName", m.ClassName()); }, nullptr),
        P::Bool<&M::FEnabled>("Enabled", false),
        P::Bool<&M::FFlipAlphaChannel>("FlipAlphaChannel", false),
        // An operation outside the table reads as the nearest one.
        P::Int<&M::FOperation>("Operation", 0).Range(0, kMaskOperationCount - 1),
    });
    return table;
}

void TdtpMask::LoadFromXml(TXmlNode node) {
    // A null node raises an error instead of leaving the mask at its defaults.
    if (!node) RaiseError("XML node is not assigned");
    for (const TMaskPropertyTable* t : PropertyTable().Chain()) t->LoadOwn(*this, node);
}

void TdtpMask::SaveToXml(TXmlNode node) const {
    for (const TMaskPropertyTable* t : PropertyTable().Chain()) t->SaveOwn(*this, node);
}

// Infinity and NaN both give 0. Any other value is clamped, so 1500 reads as 1000 and -2000 as
// -1000.
float SaneMaskFraction(double v) {
    if (!std::isfinite(v)) return 0;
    return float(std::clamp(v, -double(kMaxMaskFraction), double(kMaxMaskFraction)));
}

} // namespace orlenza
