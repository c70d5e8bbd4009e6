// Effects at 300 dpi: a whole cache rebuild of a 10 x 15 cm and of an A4
// photo with a shadow blurred by 5 mm (beside the same photo without it);
// the shadow's blur alone on the A4 cache, and the same blur by the vips
// command-line tool (run as a program, never linked: its "gaussblur" at the
// equivalent sigma, less a "copy" of the same file for the program's start
// and its file I/O; skipped when vips is not installed); the colour key and
// the reflection on an A4 buffer beside a plain copy of it.
#include "core/document.h"
#include "core/page.h"
#include "effects/bevel_effect.h"
#include "effects/motion_blur_effect.h"
#include "effects/noise_effect.h"
#include "effects/reflection_effect.h"
#include "effects/sharpen_effect.h"
#include "effects/shadow_effect.h"
#include "effects/transparent_effect.h"
#include "images/image_codecs.h"
#include "project/engine_setup.h"
#include "raster/scratch.h"
#include "raster/shadow.h"
#include "raster/stack_blur.h"
#include "shapes/bitmap_shape.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace orlenza;
namespace fs = std::filesystem;

namespace {

constexpr float kDpm = 11.811024f; // 300 dpi
constexpr float kBlurMm = 5.0f;

struct TFixture {
    fs::path dir;
    std::string photo;
    TFixture() {
        RegisterEngineClasses();
        dir = fs::temp_directory_path() / ("orlenza_bench_effects_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        // A 12-megapixel photo with detail everywhere (JPEG quality 90).
        TBitmap32 b(4000, 3000);
        for (int y = 0; y < 3000; ++y) {
            TColor32* p = b.ScanLine(y);
            for (int x = 0; x < 4000; ++x)
                p[x] = Color32(uint8_t(x * 255 / 4000), uint8_t(y * 255 / 3000), uint8_t((x ^ y) & 255));
        }
        photo = (dir / "photo.jpg").string();
        TBytes d = EncodeJpeg(b, 90, false);
        std::ofstream(photo, std::ios::binary).write(reinterpret_cast<const char*>(d.data()), std::streamsize(d.size()));
    }
    ~TFixture() { fs::remove_all(dir); }
};

TFixture& Fixture() {
    static TFixture f;
    return f;
}

// A page of w x h mm holding one photo that fills it, with or without a shadow.
struct TPhotoPage {
    TdtpDocument doc;
    TdtpCropBitmap* shape = nullptr;
    TPhotoPage(float w, float h, bool shadow) {
        doc.SetDefaultPageWidth(w + 40);
        doc.SetDefaultPageHeight(h + 40);
        TdtpPage* page = doc.CurrentPage();
        auto s = std::make_unique<TdtpCropBitmap>();
        shape = s.get();
        page->ShapeAdd(std::move(s));
        shape->SetName("Photo");
        shape->SetDocBounds(20, 20, w, h);
        shape->Image().LoadFromFile(Fixture().photo, w + 40, h + 40, 300);
        if (shadow) {
            auto e = std::make_unique<TdtpShadowEffect>();
            e->SetDeltaS(2);
            e->SetBlur(kBlurMm);
            shape->EffectAdd(std::move(e));
        }
        Rebuild(); // the image decoded once, as on screen
    }
    // A full cache rebuild (painting and the effect chain) at 300 dpi after
    // a change (the invalidated cache lends its memory, as after an edit);
    // the target is small, so mapping the cache onto it costs next to nothing.
    int64_t Rebuild() {
        TBitmap32 target(32, 32);
        TDeviceContext dc;
        dc.DeviceType = dtScreen;
        dc.ActualDpm = 0.1f;
        dc.CacheDpm = kDpm;
        dc.ForceResolution = true;
        shape->InvalidateChain();
        shape->Render(target, TFloatRect(0, 0, 400, 400), false, dc);
        return shape->CacheDIB() ? shape->CacheDIB()->PixelCount() : 0;
    }
};

void RebuildBench(benchmark::State& st, float w, float h, bool shadow) {
    TPhotoPage page(w, h, shadow);
    int64_t pixels = 0;
    for (auto _ : st) pixels = page.Rebuild();
    st.counters["cache_Mpx"] = double(pixels) / 1e6;
}

void BM_Photo10x15NoShadow(benchmark::State& st) { RebuildBench(st, 100, 150, false); }
void BM_Photo10x15Shadow5mm(benchmark::State& st) { RebuildBench(st, 100, 150, true); }
void BM_PhotoA4NoShadow(benchmark::State& st) { RebuildBench(st, 210, 297, false); }
void BM_PhotoA4Shadow5mm(benchmark::State& st) { RebuildBench(st, 210, 297, true); }
BENCHMARK(BM_Photo10x15NoShadow)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Photo10x15Shadow5mm)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PhotoA4NoShadow)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PhotoA4Shadow5mm)->Unit(benchmark::kMillisecond)->UseRealTime();

// The A4 shadow's cache: 210 x 297 mm with its margins, in pixels.
struct TA4Levels {
    int w, h, s;
    std::vector<int32_t> levels;
    TA4Levels() {
        TPhotoPage page(210, 297, true);
        w = page.shape->CacheDIB()->Width();
        h = page.shape->CacheDIB()->Height();
        s = int(std::nearbyint(kBlurMm * kDpm));
        levels.assign(size_t(w) * h, 0);
        // The photo's silhouette shifted by the shadow's offset.
        int x0 = int(std::ceil(page.shape->CurbLeft() * kDpm)), y0 = int(std::ceil(page.shape->CurbTop() * kDpm));
        int dx = int(std::nearbyint(2 * kDpm));
        for (int y = y0 + dx; y < std::min(h, y0 + dx + int(297 * kDpm)); ++y)
            for (int x = x0 + dx; x < std::min(w, x0 + dx + int(210 * kDpm)); ++x) levels[size_t(y) * w + x] = 65280;
    }
};

TA4Levels& A4Levels() {
    static TA4Levels l;
    return l;
}

void BM_ShadowBlur5mmA4Cache(benchmark::State& st) {
    TA4Levels& a = A4Levels();
    std::vector<int32_t> work(a.levels.size());
    for (auto _ : st) {
        st.PauseTiming();
        std::memcpy(work.data(), a.levels.data(), work.size() * 4);
        st.ResumeTiming();
        ShadowBlurLevels(work.data(), a.w, a.h, a.s);
        benchmark::ClobberMemory();
    }
    st.counters["box"] = a.s;
}
BENCHMARK(BM_ShadowBlur5mmA4Cache)->Unit(benchmark::kMillisecond)->UseRealTime();

// The vips yardstick: the same silhouette as an 8-bit image in vips's own
// format, blurred by the vips program at the sigma of four box passes of
// width S (each box adds (S^2 - 1) / 12 to the variance).
bool HaveVips() { return std::system("vips --version >/dev/null 2>&1") == 0; }

std::string VipsInput() {
    static std::string path = [] {
        TA4Levels& a = A4Levels();
        std::string pgm = (Fixture().dir / "a4.pgm").string();
        std::ofstream f(pgm, std::ios::binary);
        f << "P5\n" << a.w << " " << a.h << "\n255\n";
        std::string row(size_t(a.w), '\0');
        for (int y = 0; y < a.h; ++y) {
            for (int x = 0; x < a.w; ++x) row[size_t(x)] = char(a.levels[size_t(y) * a.w + x] >> 8);
            f.write(row.data(), std::streamsize(row.size()));
        }
        f.close();
        std::string v = (Fixture().dir / "a4.v").string();
        if (std::system(("vips copy '" + pgm + "' '" + v + "'").c_str()) != 0) return std::string();
        return v;
    }();
    return path;
}

void RunVips(benchmark::State& st, const std::string& op) {
    if (!HaveVips() || VipsInput().empty()) {
        st.SkipWithError("the vips program is not installed (./orlenza.sh bench installs libvips-tools)");
        return;
    }
    std::string out = (Fixture().dir / "out.v").string();
    std::string cmd = "vips " + op + " '" + VipsInput() + "' '" + out + "'";
    if (op == "gaussblur") {
        double s = A4Levels().s;
        cmd += " " + std::to_string(std::sqrt((s * s - 1) / 3.0));
    }
    for (auto _ : st)
        if (std::system(cmd.c_str()) != 0) {
            st.SkipWithError(("failed: " + cmd).c_str());
            return;
        }
}

void BM_VipsGaussblurA4Cache(benchmark::State& st) { RunVips(st, "gaussblur"); }
void BM_VipsCopyA4Cache(benchmark::State& st) { RunVips(st, "copy"); }
BENCHMARK(BM_VipsGaussblurA4Cache)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VipsCopyA4Cache)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---------------------------------------------------------------- A4 buffer

constexpr int kW = 2480, kH = 3508;

// A photo-like A4 buffer: opaque, a white border to key out, transparent
// margins below for the reflection.
TBitmap32& PageA4() {
    static TBitmap32 b = [] {
        TBitmap32 t(kW, kH);
        uint32_t s = 12345;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                s ^= s << 13;
                s ^= s >> 17;
                s ^= s << 5;
                TColor32 c = (s & 0x00FFFFFFu) | 0xFF000000u;
                if (x < 100 || y < 100) c = 0xFFFFFFFFu;
                if (y >= kH / 2) c = 0x00FFFFFFu;
                t.SetPixel(x, y, c);
            }
        return t;
    }();
    return b;
}

void BM_CopyA4(benchmark::State& st) {
    TBitmap32& src = PageA4();
    TBitmap32 dst(kW, kH);
    for (auto _ : st) {
        std::memcpy(dst.Bits(), src.Bits(), size_t(src.PixelCount()) * 4);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CopyA4)->Unit(benchmark::kMillisecond)->UseRealTime();

template <class E>
void EffectOnA4(benchmark::State& st, E& effect) {
    TBitmap32 work(kW, kH);
    TDeviceContext dc;
    dc.ActualDpm = dc.CacheDpm = kDpm;
    for (auto _ : st) {
        st.PauseTiming();
        std::memcpy(work.Bits(), PageA4().Bits(), size_t(work.PixelCount()) * 4);
        st.ResumeTiming();
        effect.ApplyTo(work, dc);
        benchmark::ClobberMemory();
    }
}

void BM_TransparencyKeyA4(benchmark::State& st) {
    TdtpTransparentEffect e;
    e.SetTransColor(0xFFFFFF);
    e.SetTolerance(20);
    EffectOnA4(st, e);
}
void BM_ReflectionA4(benchmark::State& st) {
    TdtpReflectionEffect e;
    EffectOnA4(st, e);
}
BENCHMARK(BM_TransparencyKeyA4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReflectionA4)->Unit(benchmark::kMillisecond)->UseRealTime();

// ------------------------------------------------ blur family on the A4 buffer

// The stack blur of radius 20 on the A4 buffer, beside the vips program's
// gaussblur of the same four-band buffer at the tent's sigma, sqrt(r (r + 2) / 6)
// (less the vips program's copy of the same file, run as its own benchmark).
constexpr int kBlurRadius = 20;

void BM_StackBlur20A4(benchmark::State& st) {
    TBitmap32 work(kW, kH);
    for (auto _ : st) {
        st.PauseTiming();
        std::memcpy(work.Bits(), PageA4().Bits(), size_t(work.PixelCount()) * 4);
        st.ResumeTiming();
        StackBlur(work, kBlurRadius);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_StackBlur20A4)->Unit(benchmark::kMillisecond)->UseRealTime();

std::string VipsRgbaInput() {
    static std::string path = [] {
        std::string raw = (Fixture().dir / "a4.rgba").string();
        std::ofstream f(raw, std::ios::binary);
        f.write(reinterpret_cast<const char*>(PageA4().Bits()), std::streamsize(PageA4().PixelCount() * 4));
        f.close();
        std::string v = (Fixture().dir / "a4rgba.v").string();
        std::string cmd = "vips rawload '" + raw + "' '" + v + "' " + std::to_string(kW) + " " + std::to_string(kH) + " 4";
        if (std::system(cmd.c_str()) != 0) return std::string();
        return v;
    }();
    return path;
}

void RunVipsRgba(benchmark::State& st, bool blur) {
    if (!HaveVips() || VipsRgbaInput().empty()) {
        st.SkipWithError("the vips program is not installed (./orlenza.sh bench installs libvips-tools)");
        return;
    }
    std::string out = (Fixture().dir / "out4.v").string();
    std::string cmd = "vips " + std::string(blur ? "gaussblur" : "copy") + " '" + VipsRgbaInput() + "' '" + out + "'";
    if (blur) cmd += " " + std::to_string(std::sqrt(kBlurRadius * (kBlurRadius + 2) / 6.0));
    for (auto _ : st)
        if (std::system(cmd.c_str()) != 0) {
            st.SkipWithError(("failed: " + cmd).c_str());
            return;
        }
}
void BM_VipsGaussblurA4Rgba(benchmark::State& st) { RunVipsRgba(st, true); }
void BM_VipsCopyA4Rgba(benchmark::State& st) { RunVipsRgba(st, false); }
BENCHMARK(BM_VipsGaussblurA4Rgba)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VipsCopyA4Rgba)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SharpenA4(benchmark::State& st) {
    TdtpSharpenEffect e;
    EffectOnA4(st, e);
}
void BM_BevelA4(benchmark::State& st) {
    TdtpBevelEffect e;
    EffectOnA4(st, e);
}
void BM_MotionBlur50A4(benchmark::State& st) {
    TdtpMotionBlurEffect e;
    e.SetBlur(50);
    e.SetAzimuth(30);
    EffectOnA4(st, e);
}
void BM_NoiseA4(benchmark::State& st) {
    TdtpNoiseEffect e;
    EffectOnA4(st, e);
}
BENCHMARK(BM_SharpenA4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BevelA4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MotionBlur50A4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NoiseA4)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
