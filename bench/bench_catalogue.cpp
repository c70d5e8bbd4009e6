// The content library's speed goals:
//   - first visit of a folder of 100 large JPEGs (10 to 24 megapixels, no
//     embedded preview): every thumbnail shown within 4 s, the first within
//     300 ms (counter first_ms); a second visit, from the catalogue, 150 ms;
//   - keyword search over a catalogue of 20,000 file records: 50 ms;
//   - scanning 10,000 unchanged files: 1 s.
// The fixture pictures are made here (three photo-like masters, linked under
// many names) in the system's temporary folder and kept between runs.
#include "core/catalogue.h"
#include "core/catalogue_scanner.h"
#include "core/catalogue_search.h"
#include "core/library_loader.h"
#include "images/image_codecs.h"
#include "raster/bitmap32.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QThread>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

using namespace orlenza;
namespace fs = std::filesystem;

namespace {

QCoreApplication& App() {
    static int argc = 1;
    static char name[] = "bench_catalogue";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

fs::path Base() { return fs::temp_directory_path() / "orlenza-bench-catalogue"; }

// A photo-like picture: smooth light, some texture, a little noise, so it
// encodes to the size a camera's JPEG has.
void WritePhoto(const fs::path& path, int w, int h, uint32_t seed) {
    if (fs::exists(path)) return;
    TBitmap32 b(w, h);
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y) {
        TColor32* row = b.ScanLine(y);
        const double fy = double(y) / h;
        for (int x = 0; x < w; ++x) {
            const double fx = double(x) / w;
            const int n = int(rng() % 24) - 12;
            const int r = int(120 + 90 * std::sin(fx * 7 + seed) * fy) + n;
            const int g = int(110 + 80 * std::cos(fy * 9 + fx * 3)) + n;
            const int bl = int(100 + 100 * fx * (1 - fy)) + n;
            row[x] = Color32(uint8_t(std::clamp(r, 0, 255)), uint8_t(std::clamp(g, 0, 255)),
                             uint8_t(std::clamp(bl, 0, 255)));
        }
    }
    TBytes bytes = EncodeJpeg(b, 90, false);
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// "big": 100 names for three masters of 24, 16 and 10 megapixels.
std::string BigFolder() {
    static const std::string dir = [] {
        const fs::path masters = Base() / "masters";
        WritePhoto(masters / "24mp.jpg", 6000, 4000, 1);
        WritePhoto(masters / "16mp.jpg", 4928, 3264, 2);
        WritePhoto(masters / "10mp.jpg", 3872, 2592, 3);
        const fs::path big = Base() / "big";
        fs::create_directories(big);
        const char* names[] = {"24mp.jpg", "16mp.jpg", "10mp.jpg"};
        for (int i = 0; i < 100; ++i) {
            char n[32];
            std::snprintf(n, sizeof n, "photo%03d.jpg", i);
            if (!fs::exists(big / n)) fs::create_hard_link(masters / names[i % 3], big / n);
        }
        return big.string() + "/";
    }();
    return dir;
}

// "many": folders x 100 names for one small JPEG.
std::string ManyFolder(const char* name, int folders) {
    const fs::path root = Base() / name;
    const fs::path master = Base() / "masters" / "small.jpg";
    if (!fs::exists(master)) {
        TBitmap32 b(64, 48);
        b.Clear(Color32(90, 140, 200));
        TBytes bytes = EncodeJpeg(b, 80, false);
        fs::create_directories(master.parent_path());
        std::ofstream(master, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    for (int f = 0; f < folders; ++f) {
        const fs::path d = root / ("folder" + std::to_string(f));
        fs::create_directories(d);
        for (int i = 0; i < 100; ++i) {
            const fs::path p = d / ("picture" + std::to_string(i) + ".jpg");
            if (!fs::exists(p)) fs::create_hard_link(master, p);
        }
    }
    return root.string() + "/";
}

void FreshCatalogue(const std::string& file) {
    for (const char* s : {"", "-wal", "-shm"}) fs::remove(file + s);
}

// Shows the big folder through the loader; the time until every thumbnail
// is there, and until the first.
double Fill(TCatalogue& cat, const std::string& folder, double* firstMs) {
    TLibraryLoader loader(cat);
    QElapsedTimer t;
    double first = -1;
    QObject::connect(&loader, &TLibraryLoader::thumbnailReady, [&](int) {
        if (first < 0) first = t.nsecsElapsed() / 1e6;
    });
    QEventLoop loop;
    QObject::connect(&loader, &TLibraryLoader::finished, &loop, &QEventLoop::quit);
    t.start();
    loader.ShowFolder(QFile::decodeName(QByteArray::fromStdString(folder)));
    if (loader.Busy()) loop.exec(); // waits, as the window's own loop does
    const double all = t.nsecsElapsed() / 1e9;
    if (loader.ReadyCount() != 100) throw std::runtime_error("not every thumbnail was made");
    if (firstMs) *firstMs = first;
    return all;
}

void BM_FirstVisit100LargeJpegs(benchmark::State& state) {
    App();
    const std::string folder = BigFolder();
    const std::string db = (Base() / "first.adb").string();
    double firstSum = 0;
    int n = 0;
    for (auto _ : state) {
        FreshCatalogue(db);
        TCatalogue cat;
        cat.Open(db, false);
        double first = 0;
        state.SetIterationTime(Fill(cat, folder, &first));
        firstSum += first;
        ++n;
    }
    state.counters["first_ms"] = firstSum / std::max(1, n);
}
BENCHMARK(BM_FirstVisit100LargeJpegs)->UseManualTime()->MeasureProcessCPUTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// The yardstick for the first visit: the same 100 files only read and
// decoded at 1/8 on as many threads as the loader uses, nothing else.
void BM_BareDecode100LargeJpegs(benchmark::State& state) {
    const std::string folder = BigFolder();
    std::vector<std::string> files;
    for (auto& e : fs::directory_iterator(folder)) files.push_back(e.path().string());
    std::sort(files.begin(), files.end());
    const int threads = std::max(1, QThread::idealThreadCount());
    for (auto _ : state) {
        std::atomic<size_t> next{0};
        auto work = [&] {
            std::vector<uint8_t> buf;
            for (size_t k; (k = next.fetch_add(1)) < files.size();) {
                std::ifstream in(files[k], std::ios::binary);
                buf.assign(std::istreambuf_iterator<char>(in), {});
                TBitmap32 b;
                TDecodeOptions o;
                o.RequestWidth = o.RequestHeight = 60;
                DecodeImage(buf, b, o);
                benchmark::DoNotOptimize(b.Bits());
            }
        };
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; ++t) pool.emplace_back(work);
        for (auto& t : pool) t.join();
    }
}
BENCHMARK(BM_BareDecode100LargeJpegs)->MeasureProcessCPUTime()->UseRealTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_SecondVisit100LargeJpegs(benchmark::State& state) {
    App();
    const std::string folder = BigFolder();
    const std::string db = (Base() / "second.adb").string();
    FreshCatalogue(db);
    TCatalogue cat;
    cat.Open(db, false);
    Fill(cat, folder, nullptr); // the first visit fills the catalogue
    for (auto _ : state) state.SetIterationTime(Fill(cat, folder, nullptr));
}
BENCHMARK(BM_SecondVisit100LargeJpegs)->UseManualTime()->Unit(benchmark::kMillisecond);

// A catalogue of 200 folders x 100 files with keywords; 1 file in 50
// carries both "beach" and "sunset".
void BM_KeywordSearch20000(benchmark::State& state) {
    const std::string root = ManyFolder("search", 200);
    const std::string db = (Base() / "search.adb").string();
    TCatalogue cat;
    cat.Open(db, false);
    TCatalogueScanner scanner(cat);
    if (cat.FileCount() != 20000) {
        scanner.CheckTree(root);
        // "sunset" only on the chosen ones; "beach" also elsewhere.
        const char* words[] = {"sea", "mountain", "family", "city", "forest", "beach", "dawn", "snow", "lake"};
        std::mt19937 rng(7);
        TCatalogue::TTransaction tx(cat);
        int i = 0;
        for (const std::string& f : cat.FolderNames()) {
            for (TFileRecord& r : cat.FilesOf(*cat.FindFolder(f), true)) {
                std::string k = ++i % 50 == 0 ? "beach;sunset" : std::string(words[rng() % 9]) + ";" + words[rng() % 9];
                cat.PutFile(r.TableId, r.Path, r.Stamp, k, r.Thumb);
            }
        }
        tx.Commit();
    }
    size_t hits = 0;
    for (auto _ : state) {
        std::vector<TFileRecord> found = SearchCatalogue(scanner, root, TTagMatcher("beach+SUNSET"), true);
        hits = found.size();
        benchmark::DoNotOptimize(found);
    }
    if (hits != 400) state.SkipWithError("wrong number of hits");
    state.counters["records"] = double(cat.FileCount());
}
BENCHMARK(BM_KeywordSearch20000)->Unit(benchmark::kMillisecond);

// The yardstick for the search: only listing the 20,000 files with their
// stamps, which the search must do to see changes, on one thread.
void BM_ListTree20000(benchmark::State& state) {
    const std::string root = ManyFolder("search", 200);
    size_t n = 0;
    for (auto _ : state) {
        n = 0;
        for (int f = 0; f < 200; ++f) n += ListKnownFiles(root + "folder" + std::to_string(f)).size();
    }
    if (n != 20000) state.SkipWithError("wrong number of files");
}
BENCHMARK(BM_ListTree20000)->Unit(benchmark::kMillisecond);

void BM_ScanUnchanged10000(benchmark::State& state) {
    const std::string root = ManyFolder("scan", 100);
    const std::string db = (Base() / "scan.adb").string();
    TCatalogue cat;
    cat.Open(db, false);
    TCatalogueScanner scanner(cat);
    scanner.CheckTree(root);
    int64_t updated = 0;
    for (auto _ : state) updated += scanner.CheckTree(root).Updated;
    if (updated != 0 || cat.FileCount() != 10000) state.SkipWithError("files were not recognised as unchanged");
}
BENCHMARK(BM_ScanUnchanged10000)->Unit(benchmark::kMillisecond);

} // namespace
