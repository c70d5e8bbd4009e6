// Colour adjustment and replacement effects on an A4 page at 300 dpi
// (2480 x 3508 pixels) beside a plain copy of the same buffer in the same
// run: brightness/contrast (a look-up table), sepia, the HSL adjustment,
// the CMYK soft proof (when the system has its profiles), a full-page
// gradient in a few directions and a tiled texture.
#include "effects/bright_contr_effect.h"
#include "effects/cmyk_effect.h"
#include "effects/effect_shape.h"
#include "effects/gradient_effect.h"
#include "effects/hsl_adjust_effect.h"
#include "effects/sepia_effect.h"
#include "effects/texture_effect.h"
#include "project/engine_setup.h"

#include <benchmark/benchmark.h>

#include <cstring>

using namespace orlenza;

namespace {

constexpr float kDpm = 11.811024f; // 300 dpi
constexpr int kW = 2480, kH = 3508;

// A photo-like A4 buffer: opaque pixels of every colour.
const TBitmap32& PageA4() {
    static const TBitmap32 b = [] {
        TBitmap32 t(kW, kH);
        uint32_t s = 12345;
        for (int64_t i = 0; i < t.PixelCount(); ++i) {
            s ^= s << 13;
            s ^= s >> 17;
            s ^= s << 5;
            t.Bits()[i] = (s & 0x00FFFFFFu) | 0xFF000000u;
        }
        return t;
    }();
    return b;
}

void BM_CopyA4(benchmark::State& st) {
    const TBitmap32& src = PageA4();
    TBitmap32 dst(kW, kH);
    for (auto _ : st) {
        std::memcpy(dst.Bits(), src.Bits(), size_t(src.PixelCount()) * 4);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CopyA4)->Unit(benchmark::kMillisecond)->UseRealTime();

// The effect over a fresh copy of the page each time (the copy not timed).
void EffectOnA4(benchmark::State& st, TdtpEffect& effect) {
    RegisterEngineClasses();
    TBitmap32 work(kW, kH);
    TDeviceContext dc;
    dc.ActualDpm = dc.CacheDpm = kDpm;
    effect.Prepare();
    for (auto _ : st) {
        st.PauseTiming();
        std::memcpy(work.Bits(), PageA4().Bits(), size_t(work.PixelCount()) * 4);
        st.ResumeTiming();
        effect.ApplyTo(work, dc);
        benchmark::ClobberMemory();
    }
}

void BM_BrightContrA4(benchmark::State& st) {
    TdtpBrightContrEffect e;
    e.SetBrightness(12);
    e.SetContrast(1.3f);
    EffectOnA4(st, e);
}
void BM_SepiaA4(benchmark::State& st) {
    TdtpSepiaEffect e;
    EffectOnA4(st, e);
}
void BM_HslAdjustA4(benchmark::State& st) {
    TdtpHSLAdjustEffect e;
    e.SetHue(0.3f);
    e.SetSaturation(0.1f);
    e.SetLightness(-0.05f);
    EffectOnA4(st, e);
}
void BM_CmykProofA4(benchmark::State& st) {
    TProofProfiles p = DefaultProofProfiles();
    TdtpCMYKEffect e;
    e.Setsrcprofile(p.Source);
    e.Setdestprofile(p.Destination);
    if (!e.TransformReady()) {
        st.SkipWithError("no sRGB and CMYK profiles installed");
        return;
    }
    EffectOnA4(st, e);
}
BENCHMARK(BM_BrightContrA4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SepiaA4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HslAdjustA4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CmykProofA4)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GradientA4(benchmark::State& st) {
    TdtpGradientEffect e;
    e.SetDirection(int(st.range(0)));
    e.SetPaletteMethod(pmPreset);
    e.SetPreset(PresetIndex("Ocean"));
    EffectOnA4(st, e);
}
BENCHMARK(BM_GradientA4)
    ->Arg(gdHorizontal)
    ->Arg(gdVertical)
    ->Arg(gdDiagonalUp)
    ->Arg(gdFromCenter)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_TextureA4(benchmark::State& st) {
    // A 256 x 256 picture tiled at 150 dpi (twice its size at 300).
    static TBitmap32 picture = [] {
        TBitmap32 t(256, 256);
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x) t.SetPixel(x, y, Color32(uint8_t(x), uint8_t(y), uint8_t(x ^ y)));
        return t;
    }();
    // The texture draws only for an effect on a shape; ApplyTo alone is
    // enough for its tile loop when it has a parent, so it is run on a
    // stand-in shape.
    RegisterEngineClasses();
    TdtpEffectShape shape;
    shape.SetDocBounds(0, 0, kW / kDpm, kH / kDpm);
    auto owned = std::make_unique<TdtpTextureEffect>();
    TdtpTextureEffect* e = owned.get();
    shape.EffectAdd(std::move(owned));
    e->Texture().SetBitmap(&picture);
    EffectOnA4(st, *e);
}
BENCHMARK(BM_TextureA4)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
