// Dragging the brightness track bar of the effect frame on a full-page A4
// photo (a 12-megapixel JPEG): each step writes the brightness through the
// frame's drag (not recorded for undo) and re-renders the shape's cache as
// the view would at 300 dpi, once at the drag's preview resolution (a
// quarter) and once at full resolution for comparison.
#include "core/document.h"
#include "core/page.h"
#include "core/property_model.h"
#include "effects/bright_contr_effect.h"
#include "images/image_codecs.h"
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
    std::string photo;
    TFixture() {
        RegisterEngineClasses();
        dir = fs::temp_directory_path() / ("orlenza_bench_props_" + std::to_string(::getpid()));
        fs::create_directories(dir);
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

void DragBench(benchmark::State& st, bool preview) {
    TdtpDocument doc;
    doc.EnableUndo();
    doc.SetDefaultPageWidth(210);
    doc.SetDefaultPageHeight(297);
    auto s = std::make_unique<TdtpCropBitmap>();
    TdtpCropBitmap* shape = s.get();
    doc.CurrentPage()->ShapeAdd(std::move(s));
    shape->SetName("Photo");
    shape->SetDocBounds(0, 0, 210, 297);
    shape->Image().LoadFromFile(Fixture().photo, 210, 297, 300);
    shape->EffectAdd(std::make_unique<TdtpBrightContrEffect>());
    auto* fx = static_cast<TdtpBrightContrEffect*>(shape->Effects(0));

    TDeviceContext dc;
    dc.DeviceType = dtScreen;
    dc.ActualDpm = 0.1f; // a small target: the cache is what is measured
    dc.CacheDpm = kDpm;
    TBitmap32 target(32, 32);
    auto render = [&] { shape->Render(target, TFloatRect(0, 0, 210, 297), false, dc); };
    render(); // the image decoded once, as on screen

    TSliderDrag drag;
    drag.Begin(&doc, {shape}, [&] { return double(fx->Brightness()); },
               [&](double v) { fx->SetBrightness(float(v)); }, preview);
    int step = 0;
    for (auto _ : st) {
        drag.Move(double(step++ % 200) - 100); // every step a new value
        render();
    }
    drag.End(fx->Brightness());
    st.counters["cache_Mpx"] = shape->CacheDIB() ? double(shape->CacheDIB()->PixelCount()) / 1e6 : 0;
}

void BM_BrightnessDragStepPreview(benchmark::State& st) { DragBench(st, true); }
void BM_BrightnessDragStepFull(benchmark::State& st) { DragBench(st, false); }
BENCHMARK(BM_BrightnessDragStepPreview)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BrightnessDragStepFull)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
