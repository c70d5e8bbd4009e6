// TdtpEffectShape: the effect chain, run over a freshly painted cache before
// it is mirrored or flipped.
#include "base/numbers.h"
#include "effects/effect_shape.h"
#include "raster/blend.h"
#include "raster/workerpool.h"

#include <algorithm>
#include <cmath>

namespace orlenza {

namespace {

// The chain's copies live only while it runs, also when an effect throws.
struct TChainCleanup {
    const std::vector<std::unique_ptr<TdtpEffect>>& Effects;
    ~TChainCleanup() {
        for (auto& e : Effects) {
            e->SetPreserve(false);
            e->SetResultDIB(nullptr);
        }
    }
};

// The source an effect at index i reads: -1 (the painting before any
// effect) or an earlier effect's index; everything else is none (-2).
int ValidSource(const TdtpEffect& e, int i) {
    int s = e.Source();
    return (s == -1 || (s >= 0 && s < i)) ? s : -2;
}

TRect Clip(const TRect& r, const TBitmap32& b) { return IntersectRect(r, b.BoundsRect()); }

// Layer pixels merged over the bitmap, inside the layer's content (pixels
// outside have alpha 0, which the merge rule leaves alone).
void MergeLayer(const TBitmap32& layer, TBitmap32& bitmap, const TRect& area) {
    TRect r = Clip(area, bitmap);
    if (r.IsEmpty()) return;
    ParallelRows(r.Top, r.Bottom, [&](int y) {
        MergeLine(layer.PixelPtr(r.Left, y), bitmap.PixelPtr(r.Left, y), r.Width(), 255);
    });
    bitmap.Changed();
}

} // namespace

TFloatRect TdtpEffectShape::ShapeRectInCache() const {
    TFloatPoint a = ShapeToFloat({0, 0}), b = ShapeToFloat({FDocWidth, FDocHeight});
    return TFloatRect(std::min(a.X, b.X), std::min(a.Y, b.Y), std::max(a.X, b.X), std::max(a.Y, b.Y));
}

TRect TdtpEffectShape::PaintedArea(const TBitmap32& cache) const { return cache.BoundsRect(); }

void TdtpEffectShape::PostProcess(TBitmap32& bitmap, const TDeviceContext& device) {
    RunEffectChain(bitmap, device);
    TdtpShape::PostProcess(bitmap, device);
}

void TdtpEffectShape::RunEffectChain(TBitmap32& bitmap, const TDeviceContext& device) {
    if (FEffects.empty() || bitmap.Empty()) return;
    TChainCleanup cleanup{FEffects};
    const int n = EffectCount();

    // 1. The copies later effects read. Only enabled effects that read a
    //    source run, so only they ask for copies.
    std::unique_ptr<TBitmap32> original;
    for (int i = 0; i < n; ++i) {
        TdtpEffect& e = *FEffects[size_t(i)];
        if (!e.Enabled() || !e.ReadsSource()) continue;
        int s = ValidSource(e, i);
        if (s == -1 && !original) original = std::make_unique<TBitmap32>(bitmap);
        else if (s >= 0) FEffects[size_t(s)]->SetPreserve(true);
    }

    const TFloatRect shapeRect = ShapeRectInCache();
    TRect content = Clip(PaintedArea(bitmap), bitmap);
    // 2. The layer: made when the first enabled bitmap frame is met.
    std::unique_ptr<TBitmap32> layer;
    TRect layerContent;
    bool onLayer = false;

    for (int i = 0; i < n; ++i) {
        TdtpEffect& e = *FEffects[size_t(i)];
        if (e.Enabled()) {
            if (e.StartsLayer()) onLayer = true;
            const TBitmap32* source = nullptr;
            switch (int s = ValidSource(e, i)) {
            case -2:
                break;
            case -1:
                source = original.get();
                break;
            default:
                source = FEffects[size_t(s)]->ResultDIB();
                break;
            }
            if (onLayer && e.EffectName() != "Mask") {
                if (!layer) {
                    layer = std::make_unique<TBitmap32>(bitmap.Width(), bitmap.Height());
                    layer->Clear(0x00FF00FFu);
                }
                TEffectRun run{*layer, device, layerContent, shapeRect, source};
                e.Apply(run);
                layerContent = e.MaintainsContent() ? Clip(run.Content, *layer) : layer->BoundsRect();
                MergeLayer(*layer, bitmap, layerContent);
                content = UnionRect(content, layerContent);
            } else {
                TEffectRun run{bitmap, device, content, shapeRect, source};
                e.Apply(run);
                content = e.MaintainsContent() ? Clip(run.Content, bitmap) : bitmap.BoundsRect();
            }
        }
        if (e.Preserve()) e.SetResultDIB(std::make_unique<TBitmap32>(bitmap));
    }
}

} // namespace orlenza
