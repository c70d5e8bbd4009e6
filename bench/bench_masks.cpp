// Masks and frames at 300 dpi: a whole cache rebuild of a 10 x 15 cm and of
// an A4 photo carrying an ellipse mask softened by a feather, a picture frame
// (a PNG with a transparent window) and a 5 mm shadow, beside the same photo
// without effects; the pieces of that chain on the A4 cache alone (the two
// masks, the frame).
#include "core/document.h"
#include "core/page.h"
#include "effects/feather_mask.h"
#include "effects/frame_effect.h"
#include "effects/mask_effect.h"
#include "effects/polygon_mask.h"
#include "effects/shadow_effect.h"
#include "images/image_codecs.h"
#include "raster/blur.h"
#include "raster/coverage.h"
#include "project/engine_setup.h"
#include "shapes/bitmap_shape.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace orlenza;
namespace fs = std::filesystem;

namespace {

constexpr float kDpm = 11.811024f; // 300 dpi

struct TFixture {
    fs::path dir;
    std::string photo, frame;
    TFixture() {
        RegisterEngineClasses();
        dir = fs::temp_directory_path() / ("orlenza_bench_masks_" + std::to_string(::getpid()));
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
        // A 1200 x 1600 frame picture as the library ships them: a textured
        // border of 120 pixels, a soft inner edge, a transparent window.
        TBitmap32 f(1200, 1600);
        for (int y = 0; y < 1600; ++y)
            for (int x = 0; x < 1200; ++x) {
                const int edge = std::min(std::min(x, y), std::min(1199 - x, 1599 - y));
                const int a = edge < 120 ? 255 : edge < 136 ? 255 - (edge - 120) * 16 : 0;
                f.SetPixel(x, y, a ? Color32(uint8_t(90 + (x * 7 ^ y * 3) % 60), 60, 30, uint8_t(std::max(a, 0))) : 0);
            }
        frame = (dir / "frame.png").string();
        TBytes fp = EncodePng(f, 6, true, false);
        std::ofstream(frame, std::ios::binary).write(reinterpret_cast<const char*>(fp.data()), std::streamsize(fp.size()));
    }
    ~TFixture() { fs::remove_all(dir); }
};

TFixture& Fixture() {
    static TFixture f;
    return f;
}

enum TChain { chNone, chFull, chMasks, chFrame };

// A page holding one photo of w x h mm with the chosen effects.
struct TPhotoPage {
    TdtpDocument doc;
    TdtpCropBitmap* shape = nullptr;
    TPhotoPage(float w, float h, TChain chain) {
        doc.SetDefaultPageWidth(w + 40);
        doc.SetDefaultPageHeight(h + 40);
        auto s = std::make_unique<TdtpCropBitmap>();
        shape = s.get();
        doc.CurrentPage()->ShapeAdd(std::move(s));
        shape->SetName("Photo");
        shape->SetDocBounds(20, 20, w, h);
        shape->Image().LoadFromFile(Fixture().photo, w + 40, h + 40, 300);
        if (chain == chFull || chain == chMasks) {
            auto m = std::make_unique<TdtpMaskEffect>();
            m->MaskAdd<TdtpPolygonMask>();
            m->MaskAdd<TdtpFeatherMask>()->SetFeather(0.02f);
            shape->EffectAdd(std::move(m));
        }
        if (chain == chFull || chain == chFrame) {
            auto f = std::make_unique<TdtpFrameEffect>();
            TdtpFrameEffect* p = f.get();
            shape->EffectAdd(std::move(f));
            p->LoadFrameFromFile(Fixture().frame);
        }
        if (chain == chFull) {
            auto e = std::make_unique<TdtpShadowEffect>();
            e->SetDeltaS(2);
            e->SetBlur(5);
            shape->EffectAdd(std::move(e));
        }
        Rebuild(); // pictures decoded once, as on screen
    }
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

void RebuildBench(benchmark::State& st, float w, float h, TChain chain) {
    TPhotoPage page(w, h, chain);
    int64_t pixels = 0;
    for (auto _ : st) pixels = page.Rebuild();
    st.counters["cache_Mpx"] = double(pixels) / 1e6;
}

void BM_Masks10x15Plain(benchmark::State& st) { RebuildBench(st, 100, 150, chNone); }
void BM_Masks10x15MaskFrameShadow(benchmark::State& st) { RebuildBench(st, 100, 150, chFull); }
void BM_MasksA4Plain(benchmark::State& st) { RebuildBench(st, 210, 297, chNone); }
void BM_MasksA4MaskFrameShadow(benchmark::State& st) { RebuildBench(st, 210, 297, chFull); }
void BM_MasksA4EllipseFeatherOnly(benchmark::State& st) { RebuildBench(st, 210, 297, chMasks); }
void BM_MasksA4PictureFrameOnly(benchmark::State& st) { RebuildBench(st, 210, 297, chFrame); }
BENCHMARK(BM_Masks10x15Plain)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Masks10x15MaskFrameShadow)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MasksA4Plain)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MasksA4MaskFrameShadow)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MasksA4EllipseFeatherOnly)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MasksA4PictureFrameOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

// The feathered edge of an A4 ellipse's coverage (the mask chain's feather,
// radius 2 % of the long side) beside the same blur run as level images
// (32-bit values, a transposition before and after the column pass).
TByteMap A4EllipseCoverage() {
    const int w = 2480, h = 3508;
    TByteMap m(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double u = (x + 0.5) / w * 2 - 1, v = (y + 0.5) / h * 2 - 1;
            m.ScanLine(y)[x] = u * u + v * v <= 1 ? 255 : 0;
        }
    return m;
}
constexpr double kFeatherRadius = 3508 * 0.02;

void BM_FeatherCoverageA4(benchmark::State& st) {
    TByteMap alpha = A4EllipseCoverage(), out;
    for (auto _ : st) FeatherCoverage(alpha, out, kFeatherRadius);
}
void BM_FeatherLevelsA4(benchmark::State& st) {
    TByteMap alpha = A4EllipseCoverage(), out(alpha.Width(), alpha.Height());
    std::vector<int32_t> levels(size_t(alpha.Width()) * size_t(alpha.Height()));
    for (auto _ : st) {
        for (size_t i = 0; i < levels.size(); ++i) levels[i] = int32_t(alpha.Bits()[i]) << 8;
        FeatherBlurLevels(levels.data(), alpha.Width(), alpha.Height(), kFeatherRadius);
        for (size_t i = 0; i < levels.size(); ++i) out.Bits()[i] = FeatherEdgeValue(uint8_t(std::min(levels[i] >> 8, 255)));
    }
}
BENCHMARK(BM_FeatherCoverageA4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FeatherLevelsA4)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
