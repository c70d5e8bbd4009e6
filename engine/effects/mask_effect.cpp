/*
 * Keeps a mask effect's owned list of masks and applies them to a run's bitmap. Apply copies the
 * cache's alpha into a byte map, PaintMasks lets each enabled mask paint and combine its coverage
 * in list order, and the result is written back as alpha. Each list edit calls BeforeChange first,
 * then Refresh and EffectChanged afterwards. Every mask that is added or loaded gets this effect
 * as its parent, so its own changes come back through MaskChanged. Margins, resources and archive
 * names are forwarded to each mask in list order.
 */
#include "effects/mask_effect.h"

#include "base/numbers.h"
#include "raster/workerpool.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace orlenza {

TdtpMaskEffect::TdtpMaskEffect() = default;
TdtpMaskEffect::~TdtpMaskEffect() = default;

TdtpMask* TdtpMaskEffect::Masks(int index) const {
    // An out-of-range index gives nullptr instead of indexing the vector.
    return index >= 0 && index < MaskCount() ? FMasks[size_t(index)].get() : nullptr;
}

int TdtpMaskEffect::MaskAdd(std::unique_ptr<TdtpMask> mask) {
    if (!mask) return -1;
    // BeforeChange runs while the list is still unchanged.
    BeforeChange();
    mask->SetParent(this);
    FMasks.push_back(std::move(mask));
    Refresh();
    EffectChanged();
    return MaskCount() - 1;
}

TdtpMask* TdtpMaskEffect::MaskAddClass(const TMaskClassHolder* cls, bool enabled) {
    if (!cls) return nullptr;
    // Enabled is set before MaskAdd gives the mask a parent, so this call redraws nothing.
    std::unique_ptr<TdtpMask> m = cls->Create();
    m->SetEnabled(enabled);
    TdtpMask* p = m.get();
    MaskAdd(std::move(m));
    // The pointer is owned by the list and stays valid only until that mask is deleted.
    return p;
}

void TdtpMaskEffect::MaskDelete(int index) {
    if (index < 0 || index >= MaskCount()) return;
    BeforeChange();
    // Erasing the entry also frees the mask, because the list holds it by unique_ptr.
    FMasks.erase(FMasks.begin() + index);
    Refresh();
    EffectChanged();
}

void TdtpMaskEffect::MaskExchange(int index1, int index2) {
    // Equal or out-of-range indices return before BeforeChange, so they record nothing.
    if (index1 == index2 || index1 < 0 || index2 < 0 || index1 >= MaskCount() || index2 >= MaskCount()) return;
    BeforeChange();
    std::swap(FMasks[size_t(index1)], FMasks[size_t(index2)]);
    Refresh();
    EffectChanged();
}

void TdtpMaskEffect::MaskChanged(TdtpMask&) {
    // A feather's margins follow its radius: the old area goes first.
    BeforeChange();
    EffectChanged();
}

void TdtpMaskEffect::PaintMasks(TByteMap& map, const TRect& view) {
    if (map.Empty()) return;
    TByteMap work;
    for (auto& m : FMasks) {
        if (!m->Enabled()) continue;
        // The work map is resized and zeroed for each mask, because PaintMask expects a cleared
        // map the size of the cache.
        work.SetSize(map.Width(), map.Height());
        work.Clear(0);
        m->PaintMask(work, map, view);
        // map is both an input and the output here, so the next mask's alphaMap already holds this
        // combined result.
        CombineMaps(&map, &work, &map, m->Operation());
    }
}

TRect TdtpMaskEffect::ViewOf(const TFloatRect& r) {
    // Edges are clamped to plus or minus 2^29 so that rounding stays within int, and non-finite
    // edges become 0. For example, a Right of 1e12 gives 536870912.
    constexpr double lim = double(1 << 29);
    auto edge = [&](double v) { return RoundInt(std::clamp(std::isfinite(v) ? v : 0.0, -lim, lim)); };
    return TRect(edge(r.Left), edge(r.Top), edge(r.Right), edge(r.Bottom));
}

void TdtpMaskEffect::Apply(TEffectRun& run) {
    if (!FParent) return;
    TBitmap32& b = run.Bitmap;
    if (b.Empty()) return;
    bool any = false;
    for (auto& m : FMasks) any = any || m->Enabled();
    if (!any) return;
    const int w = b.Width(), h = b.Height();
    TByteMap alpha(w, h);
    ParallelRows(0, h, [&](int y) {
        const TColor32* s = b.ScanLine(y);
        uint8_t* d = alpha.ScanLine(y);
        // The top byte of a pixel is its alpha, so 0x80FF0000 gives 128.
        for (int x = 0; x < w; ++x) d[x] = uint8_t(s[x] >> 24);
    });
    PaintMasks(alpha, ViewOf(run.ShapeRect));
    ParallelRows(0, h, [&](int y) {
        TColor32* d = b.ScanLine(y);
        const uint8_t* s = alpha.ScanLine(y);
        // Only the alpha byte is replaced. The colour bits are kept, even where the alpha drops to
        // 0.
        for (int x = 0; x < w; ++x) d[x] = (d[x] & 0x00FFFFFFu) | (TColor32(s[x]) << 24);
    });
    b.Changed();
}

void TdtpMaskEffect::AdjustCurbs(float& left, float& top, float& right, float& bottom) const {
    // Every mask takes part in list order, enabled or not, and each one sees the margins the
    // earlier masks left.
    for (auto& m : FMasks) m->AdjustCurbs(left, top, right, bottom);
}

void TdtpMaskEffect::AddArchiveResourceNames(std::vector<std::string>& names) const {
    for (auto& m : FMasks) m->AddArchiveResourceNames(names);
}

void TdtpMaskEffect::RenameArchiveResources(const std::map<std::string, std::string>& oldToNew) {
    for (auto& m : FMasks) m->RenameArchiveResources(oldToNew);
}

void TdtpMaskEffect::CollectResources(std::vector<TdtpResource*>& out) {
    for (auto& m : FMasks) m->CollectResources(out);
}

void TdtpMaskEffect::LoadMasks(TXmlNode node) {
    // Loading replaces the whole list, and elements beyond kMaxMasksPerEffect are skipped.
    FMasks.clear();
    for (TXmlNode e = node.child("Mask"); e && MaskCount() < kMaxMasksPerEffect; e = e.next_sibling("Mask")) {
        // The class is looked up by name from the registry, so a class that has not been
        // registered yet loads as an unknown mask.
        std::unique_ptr<TdtpMask> m = CreateMaskByClassName(ReadString(e, "ClassName"));
        m->SetParent(this);
        m->LoadFromXml(e);
        FMasks.push_back(std::move(m));
    }
}

void TdtpMaskEffect::SaveMasks(TXmlNode node) const {
    int i = 0;
    for (auto& m : FMasks) {
        TXmlNode e = node.append_child("Mask");
        // The count starts at 1, so the first element gets Index 1.
        e.append_attribute("Index").set_value(++i);
        m->SaveToXml(e);
    }
}

const TEffectPropertyTable& TdtpMaskEffect::Properties() {
    using P = TEffectProperty;
    using E = TdtpEffect;
    // The masks are stored through a single custom entry placed after TdtpEffect's own properties.
    static const TEffectPropertyTable table(&TdtpEffect::Properties(), {
        P::Custom(
            "Mask", [](const E& e, TXmlNode n) { static_cast<const TdtpMaskEffect&>(e).SaveMasks(n); },
            [](E& e, TXmlNode n) { static_cast<TdtpMaskEffect&>(e).LoadMasks(n); }),
    });
    return table;
}

} // namespace orlenza
