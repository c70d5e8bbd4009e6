#pragma once
// TdtpEffectShape: a shape that carries an ordered list of raster effects.
// After the shape has painted its cache, the effects run over it one after
// the other (the chain, effect_chain.cpp), and only then is the cache
// mirrored or flipped and mapped onto the page. The effects' margins widen
// the cache; the list is saved as one "Effect" element per effect after the
// shape's own elements; adding, inserting, deleting, reordering and changing
// effects are undoable.
//
// The chain in short: effects before an enabled bitmap frame work on the
// shape's own pixels; from that frame on, every enabled effect other than a
// mask draws on a layer that is merged over the bitmap after each of them
// (a shadow of the frame falls onto the photo). An effect whose Source names
// the shape's painting before any effect (-1) or an earlier effect's result
// (0 .. its own index - 1) finds that bitmap in its run; any other Source
// reads as none.
#include "core/shape.h"
#include "effects/effect.h"
#include "effects/effect_registry.h"

#include <memory>
#include <string>
#include <vector>

namespace orlenza {

class TdtpEffectShape : public TdtpShape {
public:
    TdtpEffectShape();
    ~TdtpEffectShape() override;

    const char* ClassName() const override { return "TdtpEffectShape"; }
    std::unique_ptr<TdtpShape> NewInstance() const override { return std::make_unique<TdtpEffectShape>(); }

    // --- the list ---
    int EffectCount() const { return int(FEffects.size()); }
    // The effect at index, nullptr outside 0 .. EffectCount - 1.
    TdtpEffect* Effects(int index) const;
    const std::vector<std::unique_ptr<TdtpEffect>>& EffectList() const { return FEffects; }
    // Appends; records the step that deletes it again. -1 (and nothing done)
    // for no effect. Returns the new index.
    int EffectAdd(std::unique_ptr<TdtpEffect> effect);
    // Inserts at 0 <= index <= EffectCount (recorded like EffectAdd); an
    // index out of range frees the effect and changes nothing. Returns the
    // index, or -1.
    int EffectInsert(int index, std::unique_ptr<TdtpEffect> effect);
    // A new instance of the class with Enabled set, appended or inserted;
    // the effect, or nullptr for no class.
    TdtpEffect* EffectAddClass(const TEffectClassHolder* cls, bool enabled = true);
    TdtpEffect* EffectInsertClass(int index, const TEffectClassHolder* cls, bool enabled = true);
    // Deletes (and frees) the effect at index; records the step that
    // re-inserts it with its values and resources. Nothing out of range.
    void EffectDelete(int index);
    // EffectDelete of the effect's index; the index, or -1 when absent.
    int EffectRemove(TdtpEffect* effect);
    // Exchanges two effects; recorded, so that undo exchanges them back.
    void EffectExchange(int index1, int index2);
    // Position in the list; -1 for nullptr or when absent.
    int EffectIndexOf(const TdtpEffect* effect) const;
    // The first effect of class T or of a class derived from it.
    template <class T>
    T* EffectByClass() const {
        for (auto& e : FEffects)
            if (auto* t = dynamic_cast<T*>(e.get())) return t;
        return nullptr;
    }
    template <class T>
    bool HasEffect() const {
        return EffectByClass<T>() != nullptr;
    }
    // The first effect whose class name is className.
    TdtpEffect* EffectByClassName(const std::string& className) const;

    // --- shape overrides ---
    // Mirrored, flipped, or any effect enabled.
    bool HasEffects() const override;
    // Empties the list (freeing the effects), then the inherited Clear.
    void Clear() override;
    void AddArchiveResourceNames(std::vector<std::string>& names) const override;
    void RenameArchiveResources(const std::map<std::string, std::string>& oldToNew) override;
    // Every effect's margins in list order, then the inherited step (which
    // swaps them for a mirrored or flipped shape).
    void ValidateCurbSizes(float& left, float& top, float& right, float& bottom) const override;
    // "Effect": one element per effect (attribute "Index", 1-based, written
    // for information only).
    static const TShapePropertyTable& Properties();
    const TShapePropertyTable& PropertyTable() const override { return Properties(); }
    // Undo and redo of the effect commands; the rest goes to the base.
    bool PerformCommand(const TdtpCommand& cmd) override;
    // Runs the effect chain over the fresh cache, then mirrors and flips.
    void PostProcess(TBitmap32& bitmap, const TDeviceContext& device) override;

    // Records the undo step of an effect's property change ("%d.%s" of the
    // effect's index and the property name, the old value as text).
    void RecordEffectPropertyChange(const TdtpEffect& effect, const std::string& prop, const std::string& oldValue);

    // Text shapes: soft effects (blur, motion blur) work on the whole cache,
    // edges included, instead of keeping the shape's outline.
    virtual bool IsTextShape() const { return false; }

    // Runs the effect chain over bitmap (the shape's fresh painting, with
    // the shape's transform set as painting left it).
    void RunEffectChain(TBitmap32& bitmap, const TDeviceContext& device);

protected:
    // Where painting may have put visible pixels in the cache (the first
    // content rectangle of the chain). The base says the whole bitmap;
    // shapes that know better narrow it.
    virtual TRect PaintedArea(const TBitmap32& cache) const;
    // The shape's own rectangle in the cache's pixels while painting.
    TFloatRect ShapeRectInCache() const;

private:
    void RecordEffectCommand(TdtpCommandType type, const std::string& prop, const std::string& value,
                             std::string stream = {});
    // Appends without recording (loading).
    void AppendLoaded(std::unique_ptr<TdtpEffect> effect);
    void LoadEffects(TXmlNode node);
    void SaveEffects(TXmlNode node) const;

    std::vector<std::unique_ptr<TdtpEffect>> FEffects;
};

// Registers TdtpEffectShape as a shape class.
void RegisterEffectShapeClasses();

} // namespace orlenza
