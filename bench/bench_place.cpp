// Dropping a 24-megapixel JPEG onto a 10 x 15 cm page: the placement (import
// reduction with DCT-scaled decoding, the shape put below the frame, one undo
// step) and the first screen rendering of the page that shows it, at the
// resample qualities of the fastest and the finest setting. Beside it the
// same photo decoded whole, the cost a placement without reduction would have,
// and the interface thread's share when the window reads the picture beside it.
#include "core/document.h"
#include "core/page.h"
#include "core/place_items.h"
#include "images/image_codecs.h"
#include "images/resource.h"
#include "project/engine_setup.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <string>

using namespace orlenza;

namespace {

// A 6000 x 4000 photo-like JPEG, written once.
const std::string& BigJpeg() {
    static const std::string path = [] {
        std::string p = "/tmp/orlenza_bench_place_24mp.jpg";
        TBitmap32 b(6000, 4000);
        std::mt19937 rng(7);
        for (int y = 0; y < b.Height(); ++y) {
            TColor32* row = b.ScanLine(y);
            for (int x = 0; x < b.Width(); ++x) {
                const double fx = double(x) / b.Width(), fy = double(y) / b.Height();
                const int n = int(rng() % 9) - 4;
                auto c = [](double v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); };
                row[x] = Color32(c(128 + 100 * std::sin(fx * 7 + fy * 3) + n), c(120 + 90 * std::cos(fx * 4 - fy * 5) + n),
                                 c(110 + 80 * std::sin((fx + fy) * 9) + n));
            }
        }
        TBytes bytes = EncodeJpeg(b, 90, false);
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return p;
    }();
    return path;
}

void DropAndShow(benchmark::State& state) {
    RegisterEngineClasses();
    const std::string& file = BigJpeg();
    TPlaceOptions options;
    options.Quality = int(state.range(0));
    for (auto _ : state) {
        TdtpDocument doc;
        doc.SetDefaultPageWidth(150);
        doc.SetDefaultPageHeight(100);
        doc.SetPageCount(1);
        doc.SetCurrentPageIndex(0);
        TLibraryDrop drop;
        drop.Kind = pkPhoto;
        drop.FileName = file;
        TdtpShape* s = DropLibraryItem(doc, *doc.Pages(0), drop, options);
        // What the window shows of it: the page at about 100 dpi.
        auto shown = doc.Pages(0)->ExportToBitmap(591, 394, 0, dtScreen);
        benchmark::DoNotOptimize(s);
        benchmark::DoNotOptimize(shown.get());
    }
}
BENCHMARK(DropAndShow)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

// The share of the interface thread when the window has read the picture
// beside it (files over 2 MB): placing the imported picture and showing it.
void PlaceImportedAndShow(benchmark::State& state) {
    RegisterEngineClasses();
    const std::string& file = BigJpeg();
    TPlaceOptions options;
    options.Quality = int(state.range(0));
    std::unique_ptr<TdtpDocument> doc;
    for (auto _ : state) {
        // The document of the last round goes and the picture is read,
        // outside the measured time.
        state.PauseTiming();
        doc = std::make_unique<TdtpDocument>();
        doc->SetDefaultPageWidth(150);
        doc->SetDefaultPageHeight(100);
        doc->SetPageCount(1);
        doc->SetCurrentPageIndex(0);
        TImportedFile imported = ImportPlacedPicture(file, 150, 100, doc->RenderDPI(), options);
        state.ResumeTiming();
        TLibraryDrop drop;
        drop.Kind = pkPhoto;
        drop.FileName = file;
        drop.Imported = &imported;
        TdtpShape* s = DropLibraryItem(*doc, *doc->Pages(0), drop, options);
        auto shown = doc->Pages(0)->ExportToBitmap(591, 394, 0, dtScreen);
        benchmark::DoNotOptimize(s);
        benchmark::DoNotOptimize(shown.get());
    }
}
BENCHMARK(PlaceImportedAndShow)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

void DecodeWhole(benchmark::State& state) {
    std::ifstream in(BigJpeg(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (auto _ : state) {
        TBitmap32 b;
        DecodeImage(TByteSpan(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), b);
        benchmark::DoNotOptimize(b.Width());
    }
}
BENCHMARK(DecodeWhole)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
