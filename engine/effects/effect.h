#pragma once
// TdtpEffect: the base of every raster effect a shape carries. An effect
// belongs to one effect shape's list (TdtpEffectShape, effect_shape.h), runs
// over the shape's freshly painted cache when the chain runs, may widen the
// shape's margins (curbs) for what it draws outside the shape, and records
// its own property changes for undo through its shape.
//
// Writing an effect: derive from TdtpEffect (or from TdtpPixelEffect when the
// effect changes pixels in place, row by row), declare the persisted
// properties once in a property table over TdtpEffect (base/property.h), give
// each property a setter that goes through ChangeValue, override Apply and,
// when the effect draws outside the shape, AdjustCurbs. Register the class in
// RegisterEffectClasses (effect_registry.cpp). For example:
//
//   class TdtpGlowEffect : public TdtpEffect {
//   public:
//       const char* ClassName() const override { return "TdtpGlowEffect"; }
//       std::unique_ptr<TdtpEffect> NewInstance() const override { return std::make_unique<TdtpGlowEffect>(); }
//       static const TEffectPropertyTable& Properties();
//       const TEffectPropertyTable& PropertyTable() const override { return Properties(); }
//       float Radius() const { return FRadius; }
//       void SetRadius(float v) { ChangeValue(FRadius, v, "Radius", ecMargins); }
//       void Apply(TEffectRun& run) override;
//       void AdjustCurbs(float& l, float& t, float& r, float& b) const override;
//   private:
//       float FRadius = 2;
//   };
//   // Properties(): P::Float<&TdtpGlowEffect::FRadius>("Radius", 2).Undoable<&TdtpGlowEffect::SetRadius>()
//
// Its "Radius" is then saved, loaded, recorded for undo and replayed by
// SetPropertyByName without further code.
#include "base/property.h"
#include "base/types.h"
#include "base/xmlcodec.h"
#include "core/device.h"
#include "raster/bitmap32.h"

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orlenza {

class TdtpEffect;
class TdtpEffectShape;
class TdtpResource;

// The property tables of the effect classes: each class declares its
// persisted and undoable properties once, in Properties().
using TEffectProperty = TProperty<TdtpEffect>;
using TEffectPropertyTable = TPropertyTable<TdtpEffect>;

// What one run of an effect works on. The chain builds it; an effect applied
// on its own (ApplyTo) gets one for the whole bitmap.
struct TEffectRun {
    TBitmap32& Bitmap;
    // ActualDpm is the cache's resolution: millimetres times ActualDpm are pixels.
    const TDeviceContext& DC;
    // Pixels outside this rectangle have alpha 0. An effect that can make
    // such pixels visible widens it; effects that leave transparent pixels
    // alone may confine their work to it.
    TRect Content;
    // The shape's own rectangle (0, 0)-(DocWidth, DocHeight) in the bitmap's
    // pixels (the whole bitmap when applied on its own).
    TFloatRect ShapeRect;
    // The bitmap named by the effect's Source while the chain runs (the
    // shape's painting before any effect, or the result of an earlier
    // effect); nullptr for none.
    const TBitmap32* Source = nullptr;

    double Dpm() const { return double(DC.ActualDpm); }
    // Millimetres to pixels at the run's resolution (not rounded).
    double Pixels(double mm) const { return mm * Dpm(); }
};

// What a setter changes besides the value (ChangeValue).
enum TEffectChange : uint8_t {
    ecPixels,   // the effect's pixels: Prepare, Refresh, the shape's Changed
    ecMargins,  // as ecPixels, and the margins: the old area is invalidated first
    ecStoreOnly // stored and recorded for undo, nothing redrawn (values only shown by editors)
};

class TdtpEffect {
public:
    TdtpEffect();
    virtual ~TdtpEffect();
    TdtpEffect(const TdtpEffect&) = delete;
    TdtpEffect& operator=(const TdtpEffect&) = delete;

    // The persistent class name ("TdtpShadowEffect").
    virtual const char* ClassName() const { return "TdtpEffect"; }
    // Virtual constructor: a fresh instance of the same class with its defaults.
    virtual std::unique_ptr<TdtpEffect> NewInstance() const { return std::make_unique<TdtpEffect>(); }
    // The class name without its first four and last six characters
    // ("TdtpShadowEffect" gives "Shadow"); classes with another name override it.
    virtual std::string EffectName() const { return EffectNameOf(ClassName()); }
    static std::string EffectNameOf(std::string_view className);

    // --- state ---
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool v);
    // -2 none, -1 the shape's painting before any effect, n >= 0 the result
    // of effect n of the same list.
    int Source() const { return FSource; }
    void SetSource(int v);
    TdtpEffectShape* Parent() const { return FParent; }
    virtual void SetParent(TdtpEffectShape* parent) { FParent = parent; }
    // Position in the parent's list; -1 without parent.
    int Index() const;
    // Set while the chain runs when a later effect reads this one's result.
    bool Preserve() const { return FPreserve; }
    void SetPreserve(bool v) { FPreserve = v; }
    // Copy of the bitmap right after this effect ran (only while the chain runs).
    TBitmap32* ResultDIB() const { return FResultDIB.get(); }
    void SetResultDIB(std::unique_ptr<TBitmap32> b) { FResultDIB = std::move(b); }

    // --- work ---
    // Invalidates the parent's screen area (before a change of the margins).
    virtual void BeforeChange();
    // The effect's work on run.Bitmap. The base does nothing.
    virtual void Apply(TEffectRun& run);
    // Applies the effect on its own to a whole bitmap (tests, previews).
    void ApplyTo(TBitmap32& bitmap, const TDeviceContext& dc);
    // Rebuilds what is derived from the properties (tables, palettes).
    virtual void Prepare() {}
    // Enlarges the margins (millimetres) by what the effect draws outside
    // the shape's rectangle.
    virtual void AdjustCurbs(float& /*left*/, float& /*top*/, float& /*right*/, float& /*bottom*/) const {}
    // From here on the chain draws on its layer (an enabled bitmap frame).
    virtual bool StartsLayer() const { return false; }
    // Whether Apply reads run.Source (the chain then keeps the copy named by
    // Source); only effects that replace pixels by another bitmap's do.
    virtual bool ReadsSource() const { return false; }
    // Whether Apply keeps run.Content true by itself: it leaves pixels
    // outside it transparent, or widens it to what it drew. For any other
    // effect the chain takes the whole bitmap as content afterwards.
    virtual bool MaintainsContent() const { return false; }

    // --- undo and persistence ---
    // Applies an undo text to a property of the table ("Enabled", "Source"
    // and each class's own); false for a name the table does not know.
    virtual bool SetPropertyByName(const std::string& name, const std::string& value);
    static const TEffectPropertyTable& Properties();
    virtual const TEffectPropertyTable& PropertyTable() const { return Properties(); }
    // The archive streams the effect's resources use.
    virtual void AddArchiveResourceNames(std::vector<std::string>& /*names*/) const {}
    // Points references to archive streams at new names (a pasted copy).
    virtual void RenameArchiveResources(const std::map<std::string, std::string>& /*oldToNew*/) {}
    // The resources the effect owns (pictures of frames, masks, textures).
    virtual void CollectResources(std::vector<TdtpResource*>& /*out*/) {}
    // Reads the table's elements (defaults for missing ones).
    virtual void LoadFromXml(TXmlNode node);
    // Writes "ClassName", "Enabled", "Source" and the class's own elements.
    virtual void SaveToXml(TXmlNode node) const;
    // The parent's Refresh: cache dropped, margins recomputed, area invalidated.
    virtual void Refresh();
    // Every saved property copied through the XML form (Prepare not called).
    void Assign(const TdtpEffect& source);
    void NextUndoNoRepeatedPropertyChange();

protected:
    // The change protocol of every property setter: nothing for an unchanged
    // value (floats compared exactly); else BeforeChange for margins, the old
    // value recorded for undo, the value stored, and EffectChanged.
    template <class T, class V>
    bool ChangeValue(T& field, V value, const char* name, TEffectChange change = ecPixels) {
        T v = T(value);
        if (field == v) return false;
        if (change == ecMargins) BeforeChange();
        UndoAddProperty(name);
        field = v;
        if (change != ecStoreOnly) EffectChanged();
        return true;
    }
    // Records the current value of a table property (its undo text).
    void UndoAddProperty(const char* name);
    // Records an effect-property command with the effect's index.
    void RecordPropertyChange(const std::string& prop, const std::string& oldValueText);
    // Prepare, Refresh, and the parent's Changed.
    void EffectChanged();

    bool FEnabled = true;
    TdtpEffectShape* FParent = nullptr;
    int FSource = -2;
    bool FPreserve = false;
    std::unique_ptr<TBitmap32> FResultDIB;
};

// Values from files and editors: finite and within [-limit, limit] (NaN
// gives 0). Sizes of effects are bounded by the largest paper.
constexpr float kMaxEffectMillimetres = 10000.0f;
inline float SaneMillimetres(double v) {
    if (!std::isfinite(v)) return 0;
    if (v > kMaxEffectMillimetres) return kMaxEffectMillimetres;
    if (v < -kMaxEffectMillimetres) return -kMaxEffectMillimetres;
    return float(v);
}

} // namespace orlenza
