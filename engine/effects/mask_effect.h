#pragma once
// TdtpMaskEffect: cuts a shape to a form. It holds an ordered list of masks
// (mask.h); when it runs, the cache's alpha is taken out as a byte map, each
// enabled mask paints its coverage into a fresh map relative to the shape's
// own rectangle in the cache (the view), the coverage is combined with the
// alpha by the mask's operation (raster/coverage.h), and the result goes
// back into the alpha. Colours are never changed. The chain never moves a
// mask onto the layer of a bitmap frame, so masks always cut the photo and
// whatever was merged onto it before them.
//
// Masks are saved as one "Mask" element each (attribute "Index", 1-based,
// not read back) after the effect's own values; a mask of a class the
// program does not know loads as one that covers nothing and writes its
// element back unchanged.
#include "effects/effect.h"
#include "effects/mask.h"
#include "effects/mask_registry.h"

#include <memory>
#include <vector>

namespace orlenza {

// Most masks one effect keeps from a file; further "Mask" elements are left
// out (the editor offers a handful).
constexpr int kMaxMasksPerEffect = 256;

class TdtpMaskEffect : public TdtpEffect {
public:
    TdtpMaskEffect();
    ~TdtpMaskEffect() override;
    const char* ClassName() const override { return "TdtpMaskEffect"; }
    std::unique_ptr<TdtpEffect> NewInstance() const override { return std::make_unique<TdtpMaskEffect>(); }

    // --- the list ---
    int MaskCount() const { return int(FMasks.size()); }
    // The mask at index; nullptr outside 0 .. MaskCount - 1.
    TdtpMask* Masks(int index) const;
    // Appends the mask (the effect becomes its parent) and redraws; its
    // index, or -1 for no mask.
    int MaskAdd(std::unique_ptr<TdtpMask> mask);
    // A new mask of the class with Enabled set, appended; nullptr for no class.
    TdtpMask* MaskAddClass(const TMaskClassHolder* cls, bool enabled = true);
    template <class T>
    T* MaskAdd(bool enabled = true) {
        auto m = std::make_unique<T>();
        m->SetEnabled(enabled);
        T* p = m.get();
        MaskAdd(std::move(m));
        return p;
    }
    // Deletes (and frees) the mask at index; nothing out of range.
    void MaskDelete(int index);
    // Exchanges two masks; nothing when equal or out of range.
    void MaskExchange(int index1, int index2);

    // Every enabled mask in list order: the coverage painted into a cleared
    // work map, then map := CombineMaps(map, coverage, map, operation), so
    // each mask sees the alpha the earlier ones left.
    virtual void PaintMasks(TByteMap& map, const TRect& view);
    // Nothing: masks stay separate.
    virtual void FlattenMasks() {}
    // A mask's values changed: redraw (margins included).
    void MaskChanged(TdtpMask& mask);

    // The shape's rectangle in the cache's pixels: its corners rounded.
    static TRect ViewOf(const TFloatRect& shapeRect);
    void Apply(TEffectRun& run) override;
    // Every mask's margins, enabled or not.
    void AdjustCurbs(float& left, float& top, float& right, float& bottom) const override;
    void AddArchiveResourceNames(std::vector<std::string>& names) const override;
    void RenameArchiveResources(const std::map<std::string, std::string>& oldToNew) override;
    void CollectResources(std::vector<TdtpResource*>& out) override;
    static const TEffectPropertyTable& Properties();
    const TEffectPropertyTable& PropertyTable() const override { return Properties(); }

private:
    void LoadMasks(TXmlNode node);
    void SaveMasks(TXmlNode node) const;

    std::vector<std::unique_ptr<TdtpMask>> FMasks;
};

} // namespace orlenza
