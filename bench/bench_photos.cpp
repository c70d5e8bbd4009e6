// The photo checks and the automatic layout: checking the resolution of
// every photo of a project of the largest size a document has (25 pages)
// with 100 photos, as many as 50 pages of two (opened from its file; on
// each page two photos embedded and two kept as external 12-megapixel
// files), against opening the same project the editor's way, which reads
// every external file; and the packing of 30 photos onto one page.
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

// 25 pages of 150 x 100 mm; on each two embedded photos (1200 x 800) and
// two external ones (4000 x 3000, eight files shared round the pages).
const std::string& HundredPhotoProject() {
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
        doc.SetPageCount(kMaxPageCount);
        for (int p = 0; p < kMaxPageCount; ++p) {
            TdtpPage* page = doc.Pages(p);
            for (int k = 0; k < 4; ++k) {
                auto shape = std::make_unique<TdtpCropBitmap>();
                TdtpCropBitmap* s = shape.get();
                page->ShapeAdd(std::move(shape));
                s->SetName("Photo");
                const bool inside = k % 2 == 0;
                s->SetStorage(inside ? rsEmbedded : rsExternal);
                s->SetDocBounds(k % 2 ? 80 : 5, k < 2 ? 5 : 52, 65, 43);
                s->Image().LoadFromFile(inside ? embedded : external[size_t(p * 2 + k) % external.size()], 150, 100,
                                        300);
            }
        }
        const std::string file = dir + "/hundred.olt";
        SaveProjectFile(doc, file);
        return file;
    }();
    return path;
}

void CheckHundredPhotos(benchmark::State& state) {
    const std::string& file = HundredPhotoProject();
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
BENCHMARK(CheckHundredPhotos)->Unit(benchmark::kMillisecond)->MinTime(2);

// The same check after opening the pages as the editor does (every external
// file read and reduced to its page): the cost the header-only route saves.
void CheckHundredPhotosOpenedForEditing(benchmark::State& state) {
    const std::string& file = HundredPhotoProject();
    for (auto _ : state) {
        TdtpDocument doc;
        LoadProjectFile(doc, file);
        benchmark::DoNotOptimize(CheckDocumentPhotos(doc, TResolutionLimits{}).size());
    }
}
BENCHMARK(CheckHundredPhotosOpenedForEditing)->Unit(benchmark::kMillisecond)->Iterations(2);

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
