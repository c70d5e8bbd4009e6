// The photo checks and the automatic layout: checking the resolution of
// every photo of a 50-page project (opened from its file; one photo per page
// embedded, one kept as an external 12-megapixel file) against opening the
// same project the editor's way, which reads every external file; and the
// packing of 30 photos onto one page.
#include "core/document.h"
#include "core/page.h"
#include "images/image_codecs.h"
#include "project/auto_layout.h"
#include "project/engine_setup.h"
#include "project/photo_check.h"
#include "project/project_file.h"
#include "shapes/bitmap_shape.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

using namespace orlenza;

namespace {

void WriteJpeg(const std::string& path, int w, int h, uint32_t seed) {
    TBitmap32 b(w, h);
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y) {
        TColor32* row = b.ScanLine(y);
        for (int x = 0; x < w; ++x) row[x] = Color32(uint8_t(x * 255 / w), uint8_t(y * 255 / h), uint8_t(rng() % 64));
    }
    TBytes bytes = EncodeJpeg(b, 85, false);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// 50 pages of 150 x 100 mm; on each an embedded photo (1200 x 800) and an
// external one (4000 x 3000, eight files shared round the pages).
const std::string& FiftyPageProject() {
    static const std::string path = [] {
        RegisterEngineClasses();
        const std::string dir = "/tmp/orlenza_bench_photos";
        std::filesystem::create_directories(dir);
        const std::string embedded = dir + "/embedded.jpg";
        WriteJpeg(embedded, 1200, 800, 1);
        std::vector<std::string> external;
        for (int i = 0; i < 8; ++i) {
            external.push_back(dir + "/external" + std::to_string(i) + ".jpg");
            WriteJpeg(external.back(), 4000, 3000, uint32_t(10 + i));
        }
        TdtpDocument doc;
        doc.SetDefaultPageWidth(150);
        doc.SetDefaultPageHeight(100);
        doc.SetPageCount(50);
        for (int p = 0; p < 50; ++p) {
            TdtpPage* page = doc.Pages(p);
            for (int k = 0; k < 2; ++k) {
                auto shape = std::make_unique<TdtpCropBitmap>();
                TdtpCropBitmap* s = shape.get();
                page->ShapeAdd(std::move(shape));
                s->SetName("Photo");
                s->SetStorage(k == 0 ? rsEmbedded : rsExternal);
                s->SetDocBounds(k == 0 ? 5 : 80, 10, 65, 80);
                s->Image().LoadFromFile(k == 0 ? embedded : external[size_t(p) % external.size()], 150, 100, 300);
            }
        }
        const std::string file = dir + "/fifty.olt";
        SaveProjectFile(doc, file);
        return file;
    }();
    return path;
}

void CheckFiftyPages(benchmark::State& state) {
    const std::string& file = FiftyPageProject();
    size_t photos = 0;
    for (auto _ : state) {
        TdtpDocument doc;
        doc.SetDeferExternalStreams(true);
        LoadProjectFile(doc, file);
        photos = CheckDocumentPhotos(doc, TResolutionLimits{}).size();
        benchmark::DoNotOptimize(photos);
    }
    state.counters["photos"] = double(photos);
}
BENCHMARK(CheckFiftyPages)->Unit(benchmark::kMillisecond)->MinTime(2);

// The same check after opening the pages as the editor does (every external
// file read and reduced to its page): the cost the header-only route saves.
void CheckFiftyPagesOpenedForEditing(benchmark::State& state) {
    const std::string& file = FiftyPageProject();
    for (auto _ : state) {
        TdtpDocument doc;
        LoadProjectFile(doc, file);
        benchmark::DoNotOptimize(CheckDocumentPhotos(doc, TResolutionLimits{}).size());
    }
}
BENCHMARK(CheckFiftyPagesOpenedForEditing)->Unit(benchmark::kMillisecond)->Iterations(2);

void PackThirtyPhotos(benchmark::State& state) {
    std::mt19937 rng(3);
    std::vector<TLayoutItem> items;
    for (int i = 0; i < 30; ++i) items.push_back({int(1000 + rng() % 4000), int(1000 + rng() % 4000)});
    TAutoLayoutOptions o;
    o.Mode = state.range(0) ? almFill : almFit;
    o.MinDpi = 200;
    for (auto _ : state) benchmark::DoNotOptimize(PackPhotos(items, 210, 297, o).Fill);
}
BENCHMARK(PackThirtyPhotos)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
