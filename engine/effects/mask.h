#pragma once
// TdtpMask: the base of the masks a mask effect holds (mask_effect.h). A mask
// paints its coverage of the shape's cache (a byte map of the cache's size,
// 0 hidden .. 255 kept) relative to the shape's own rectangle in the cache
// (the view), so masks follow the shape whatever its margins; the effect
// combines that coverage with the shape's alpha by the mask's Operation
// (raster/coverage.h). Colours are never changed.
//
// The base paints nothing, so its coverage is 0 (255 with FlipAlphaChannel):
// a mask of a class the program does not know (unknown_mask.h) cuts the
// shape away. Mask setters store a changed value and redraw the shape
// (MaskChanged); they record no undo step.
//
// Writing a mask: derive from TdtpMask (or TdtpPositionMask for a mask placed
// in fractions of the view), declare the persisted properties in a property
// table over TdtpMask, override PaintMask (paint, then call the inherited
// PaintMask last, which applies the flip) and register the class in
// RegisterMaskClasses (mask_registry.cpp).
#include "base/property.h"
#include "base/types.h"
#include "base/xmlcodec.h"
#include "raster/bytemap.h"
#include "raster/coverage.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orlenza {

class TdtpMask;
class TdtpMaskEffect;
class TdtpResource;

using TMaskProperty = TProperty<TdtpMask>;
using TMaskPropertyTable = TPropertyTable<TdtpMask>;

// Fractions of the view that masks are placed with, as read from files:
// finite and within [-limit, limit].
constexpr float kMaxMaskFraction = 1000.0f;

class TdtpMask {
public:
    TdtpMask();
    virtual ~TdtpMask();
    TdtpMask(const TdtpMask&) = delete;
    TdtpMask& operator=(const TdtpMask&) = delete;

    // The persistent class name ("TdtpFeatherMask").
    virtual const char* ClassName() const { return "TdtpMask"; }
    // Virtual constructor: a fresh instance of the same class with its defaults.
    virtual std::unique_ptr<TdtpMask> NewInstance() const { return std::make_unique<TdtpMask>(); }
    // The class name without its first four characters ("FeatherMask").
    std::string MaskName() const { return MaskNameOf(ClassName()); }
    static std::string MaskNameOf(std::string_view className);

    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool v) { ChangeValue(FEnabled, v); }
    // The coverage is inverted (255 - value) after it is painted.
    bool FlipAlphaChannel() const { return FFlipAlphaChannel; }
    void SetFlipAlphaChannel(bool v) { ChangeValue(FFlipAlphaChannel, v); }
    TdtpMaskOperation Operation() const { return FOperation; }
    void SetOperation(TdtpMaskOperation v);
    TdtpMaskEffect* Parent() const { return FParent; }
    void SetParent(TdtpMaskEffect* p) { FParent = p; }

    // Paints the mask's coverage into map (the size of the cache, cleared to
    // 0 by the caller); alphaMap is the shape's alpha as the masks before
    // this one left it; view is the shape's rectangle in the cache's pixels.
    // The base inverts map when FlipAlphaChannel is set; subclasses paint
    // first and call it last.
    virtual void PaintMask(TByteMap& map, const TByteMap& alphaMap, const TRect& view);
    // Redraws the shape: the owning effect's EffectChanged.
    virtual void MaskChanged();
    // Margins (millimetres of the shape) the mask needs beyond the shape.
    virtual void AdjustCurbs(float& /*left*/, float& /*top*/, float& /*right*/, float& /*bottom*/) const {}
    // The archive streams of the mask's resources, and their renaming (a
    // pasted copy).
    virtual void AddArchiveResourceNames(std::vector<std::string>& /*names*/) const {}
    virtual void RenameArchiveResources(const std::map<std::string, std::string>& /*oldToNew*/) {}
    // The resources the mask owns.
    virtual void CollectResources(std::vector<TdtpResource*>& /*out*/) {}

    // "ClassName", "Enabled", "FlipAlphaChannel", "Operation" and the
    // class's own elements, each written always.
    static const TMaskPropertyTable& Properties();
    virtual const TMaskPropertyTable& PropertyTable() const { return Properties(); }
    virtual void LoadFromXml(TXmlNode node);
    virtual void SaveToXml(TXmlNode node) const;

protected:
    // Stores a changed value and calls MaskChanged; false for the same value
    // (floats compared exactly).
    template <class T, class V>
    bool ChangeValue(T& field, V value) {
        T v = T(value);
        if (field == v) return false;
        field = v;
        MaskChanged();
        return true;
    }

    bool FEnabled = true;
    TdtpMaskEffect* FParent = nullptr;
    bool FFlipAlphaChannel = false;
    TdtpMaskOperation FOperation = moMultiply;
};

// A mask fraction from a file or an editor: finite (NaN gives 0) and within
// [-kMaxMaskFraction, kMaxMaskFraction].
float SaneMaskFraction(double v);

} // namespace orlenza
