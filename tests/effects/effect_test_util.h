#pragma once
// Small fixtures of the effect tests: a shape that paints a known pattern,
// effects that leave recognisable marks, and a few helpers.
#include "base/xmlcodec.h"
#include "core/document.h"
#include "core/page.h"
#include "effects/effect_registry.h"
#include "effects/effect_shape.h"
#include "effects/pixel_effect.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

namespace orlenza::test {

// Paints its rectangle in FColor, except the left half of the first row in
// FMark, so that mirroring and flipping show.
class TPaintedShape : public TdtpEffectShape {
public:
    const char* ClassName() const override { return "TtstPaintedShape"; }
    std::unique_ptr<TdtpShape> NewInstance() const override { return std::make_unique<TPaintedShape>(); }
    TColor32 FColor = 0xFF204080u, FMark = 0xFFFF0000u;
    void PaintDIB(TBitmap32& bitmap, const TDeviceContext&) override {
        TRect r = CanvasRect();
        for (int y = std::max(r.Top, 0); y < std::min(r.Bottom, bitmap.Height()); ++y)
            for (int x = std::max(r.Left, 0); x < std::min(r.Right, bitmap.Width()); ++x)
                bitmap.SetPixel(x, y, (y == r.Top && x < (r.Left + r.Right) / 2) ? FMark : FColor);
    }
};

// Writes FColor into the pixel FIndex-th from the left of the first row of
// the shape's rectangle (its "slot"), keeps a margin of FRight mm on the
// right, and has a float, a margin-changing and a store-only property.
class TStampEffect : public TdtpEffect {
public:
    const char* ClassName() const override { return "TtstStampEffect"; }
    std::unique_ptr<TdtpEffect> NewInstance() const override { return std::make_unique<TStampEffect>(); }
    static const TEffectPropertyTable& Properties() {
        using P = TEffectProperty;
        using E = TStampEffect;
        static const TEffectPropertyTable t(&TdtpEffect::Properties(), {
            P::Color<&E::FStamp>("Stamp", 0).Undoable<&E::SetStamp>(),
            P::Int<&E::FSlot>("Slot", 0).Range(0, 1000).Undoable<&E::SetSlot>(),
            P::Float<&E::FRight>("Right", 0).Range(-10000, 10000).Undoable<&E::SetRight>(),
            P::Float<&E::FAmount>("Amount", 0).Undoable<&E::SetAmount>(),
            P::Int<&E::FNote>("Note", 0).Undoable<&E::SetNote>(),
        });
        return t;
    }
    const TEffectPropertyTable& PropertyTable() const override { return Properties(); }
    void SetStamp(TColor v) { ChangeValue(FStamp, v, "Stamp"); }
    void SetSlot(int v) { ChangeValue(FSlot, v, "Slot"); }
    void SetRight(float v) { ChangeValue(FRight, v, "Right", ecMargins); }
    void SetAmount(float v) { ChangeValue(FAmount, v, "Amount"); }
    void SetNote(int v) { ChangeValue(FNote, v, "Note", ecStoreOnly); }
    void AdjustCurbs(float&, float&, float& r, float&) const override { r += std::max(0.0f, FRight); }
    void Apply(TEffectRun& run) override {
        ++Runs;
        SeenSource = run.Source;
        if (run.Source) SourcePixel = run.Source->Pixel(0, 0);
        int x = int(run.ShapeRect.Left) + FSlot, y = int(run.ShapeRect.Top);
        run.Bitmap.SetPixel(x, y, Color32(FStamp));
        run.Content = UnionRect(run.Content, TRect(x, y, x + 1, y + 1));
    }
    bool MaintainsContent() const override { return true; }
    bool ReadsSource() const override { return FReads; }
    void Prepare() override { ++Prepares; }

    TColor FStamp = 0;
    int FSlot = 0;
    float FRight = 0, FAmount = 0;
    int FNote = 0;
    bool FReads = false;
    int Runs = 0, Prepares = 0;
    const TBitmap32* SeenSource = nullptr;
    TColor32 SourcePixel = 0;
};

// Starts the chain's layer, like a bitmap frame: fills the shape's first row
// on whatever it is given with FStamp.
class TLayerEffect : public TStampEffect {
public:
    const char* ClassName() const override { return "TtstLayerEffect"; }
    std::unique_ptr<TdtpEffect> NewInstance() const override { return std::make_unique<TLayerEffect>(); }
    bool StartsLayer() const override { return true; }
    std::string EffectName() const override { return "Frame"; }
};

// Named "Mask": works on the bitmap even after a layer was started.
class TMaskLikeEffect : public TStampEffect {
public:
    const char* ClassName() const override { return "TtstMaskEffect"; }
    std::unique_ptr<TdtpEffect> NewInstance() const override { return std::make_unique<TMaskLikeEffect>(); }
    std::string EffectName() const override { return "Mask"; }
};

// Inverts the colour of visible pixels; the pixel loop belongs to the base.
class TInvertEffect : public TdtpPixelEffect {
public:
    const char* ClassName() const override { return "TtstInvertEffect"; }
    std::unique_ptr<TdtpEffect> NewInstance() const override { return std::make_unique<TInvertEffect>(); }
    mutable std::atomic<int64_t> Touched{0};

protected:
    void ProcessRow(TColor32* p, int count, int, int, const TEffectRun&) const override {
        Touched += count;
        for (int i = 0; i < count; ++i)
            if (p[i] >> 24) p[i] ^= 0x00FFFFFFu;
    }
};

inline void RegisterTestEffects() {
    static const bool once = [] {
        RegisterEffectClasses();
        RegisterCoreShapeClasses();
        RegisterShapeClass("TtstPaintedShape", &MakeShape<TPaintedShape>);
        RegisterEffectClass<TStampEffect>(true);
        RegisterEffectClass<TLayerEffect>(false);
        RegisterEffectClass<TMaskLikeEffect>(false);
        RegisterEffectClass<TInvertEffect>(false);
        return true;
    }();
    (void)once;
}

template <class T>
T* AddEffect(TdtpEffectShape& shape, bool enabled = true) {
    auto e = std::make_unique<T>();
    e->SetEnabled(enabled);
    T* p = e.get();
    shape.EffectAdd(std::move(e));
    return p;
}

// The XML of a page (what a save writes for it).
inline std::string PageXml(const TdtpPage& page) {
    pugi::xml_document x;
    TXmlNode root = XmlNewDocument(x, "page");
    page.SaveToXml(root);
    return XmlToString(x);
}

inline std::string ShapeXml(const TdtpShape& s) {
    pugi::xml_document x;
    TXmlNode root = XmlNewDocument(x, "shape");
    s.SaveToXml(root);
    return XmlToString(x);
}

// A device context whose caches have `dpm` pixels per millimetre.
inline TDeviceContext CacheContext(float dpm, TDeviceType type = dtPrinter) {
    TDeviceContext dc;
    dc.DeviceType = type;
    dc.ActualDpm = dc.CacheDpm = dpm;
    dc.ForceResolution = true;
    return dc;
}

// Renders the shape into a scratch target so that its cache is built, and
// returns the cache.
inline const TBitmap32& BuildCache(TdtpShape& s, float dpm) {
    TBitmap32 target(8, 8);
    TDeviceContext dc = CacheContext(dpm);
    s.CacheDrop();
    s.Render(target, TFloatRect(-1000, -1000, 1000, 1000), false, dc);
    static TBitmap32 empty;
    return s.CacheDIB() ? *s.CacheDIB() : empty;
}

} // namespace orlenza::test
