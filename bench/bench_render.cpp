// Page rendering: an A4 page at 300 dpi with 12 photos (12-megapixel JPEGs,
// half of them rotated), from a freshly opened document (caches cold) and as
// a repaint after one photo moved (caches warm); and an export of a 30 x 45 cm
// page with 6 photos at 600 dpi in strips, with the process's peak memory.
#include "core/document.h"
#include "core/page.h"
#include "core/render.h"
#include "images/image_codecs.h"
#include "shapes/bitmap_shape.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <unistd.h>

using namespace orlenza;
namespace fs = std::filesystem;

namespace {

struct TFixture {
    fs::path dir;
    std::string photo, a4, poster;
    TFixture() {
        // Shape classes are registered before any document is built or loaded.
        RegisterCoreShapeClasses();
        RegisterBitmapShapeClasses();
        // The process id keeps concurrent runs out of each other's folder. The destructor removes
        // the folder when the static fixture is destroyed at exit.
        dir = fs::temp_directory_path() / ("orlenza_bench_render_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        // A 4000 x 3000 photo with detail everywhere (JPEG quality 90).
        TBitmap32 b(4000, 3000);
        for (int y = 0; y < 3000; ++y) {
            TColor32* p = b.ScanLine(y);
            // The first two channels ramp across x and y (x = 3999 gives 254), and the third is
            // the low byte of x ^ y.
            for (int x = 0; x < 4000; ++x)
                p[x] = Color32(uint8_t(x * 255 / 4000), uint8_t(y * 255 / 3000), uint8_t((x ^ y) & 255));
        }
        photo = (dir / "photo.jpg").string();
        TBytes d = EncodeJpeg(b, 90, false);
        std::ofstream(photo, std::ios::binary).write(reinterpret_cast<const char*>(d.data()), std::streamsize(d.size()));
        a4 = (dir / "a4.dat").string();
        poster = (dir / "poster.dat").string();
        // A4 gets 3 x 4 = 12 photos and the 300 x 450 poster gets 2 x 3 = 6.
        MakeDocument(a4, 210, 297, 3, 4);
        MakeDocument(poster, 300, 450, 2, 3);
    }
    ~TFixture() { fs::remove_all(dir); }

    // cols x rows photos on one page, every other one turned by 10 degrees.
    void MakeDocument(const std::string& file, float w, float h, int cols, int rows) {
        TdtpDocument doc;
        doc.SetDefaultPageWidth(w);
        doc.SetDefaultPageHeight(h);
        TdtpPage* page = doc.CurrentPage();
        // Each photo is inset 3 on every side of its cell: on A4, 70 x 74.25 cells hold 64 x 68.25
        // photos.
        float cw = w / cols, ch = h / rows;
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) {
                auto s = std::make_unique<TdtpCropBitmap>();
                TdtpCropBitmap* p = s.get();
                // Moving the unique_ptr into the page does not move the shape, so p stays usable.
                page->ShapeAdd(std::move(s));
                p->SetName("Photo");
                p->SetDocBounds(c * cw + 3, r * ch + 3, cw - 6, ch - 6);
                p->Image().LoadFromFile(photo, w, h, 300);
                // An odd r + c picks a checkerboard, so half of the photos are turned.
                if ((r + c) % 2) p->DocRotate(10);
            }
        doc.SaveToFile(file);
    }
};

TFixture& Fixture() {
    static TFixture f;
    return f;
}

// The whole page as the screen shows it at 300 dpi.
void PaintPage(TdtpDocument& doc, TBitmap32& buffer) {
    TdtpPage* p = doc.CurrentPage();
    TPoint a(0, 0);
    // 11.811024 dots per mm is 300 dpi: 210 mm gives 2480 pixels and 297 mm truncates to 3507. The
    // dpm must already be set by OpenAtScreen300.
    TPoint b(int(p->DocWidth() * doc.ScreenDpm()), int(p->DocHeight() * doc.ScreenDpm()));
    doc.PaintScreen(buffer, TRect(a.X, a.Y, b.X, b.Y));
}

void OpenAtScreen300(TdtpDocument& doc, const std::string& file) {
    doc.LoadFromFile(file);
    doc.SetScreenDpm(11.811024f);
    doc.SetRenderDpm(11.811024f);
    doc.SetViewStyle(vsNormal);
    doc.CurrentPage()->AdjustLeftTop(0, 0);
}

void BM_RenderA4Cold(benchmark::State& state) {
    auto& f = Fixture();
    TBitmap32 buffer;
    for (auto _ : state) {
        // Loading and destroying the document are paused out, so only the paint is timed.
        state.PauseTiming();
        auto doc = std::make_unique<TdtpDocument>();
        OpenAtScreen300(*doc, f.a4);
        state.ResumeTiming();
        PaintPage(*doc, buffer);
        state.PauseTiming();
        doc.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RenderA4Cold)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RenderA4WarmAfterMove(benchmark::State& state) {
    auto& f = Fixture();
    TdtpDocument doc;
    OpenAtScreen300(doc, f.a4);
    TBitmap32 buffer;
    // A first paint outside the loop fills the caches, so the loop measures repaints.
    PaintPage(doc, buffer);
    TdtpShape* moved = doc.CurrentPage()->GetShape(4);
    float x = moved->DocLeft();
    int i = 0;
    for (auto _ : state) {
        // i alternates odd and even, so the shape moves between x + 1 and x and every repaint
        // follows a real move.
        moved->SetDocLeft(x + float(++i % 2));
        PaintPage(doc, buffer);
    }
}
BENCHMARK(BM_RenderA4WarmAfterMove)->Unit(benchmark::kMillisecond);

void BM_ExportPoster600(benchmark::State& state) {
    auto& f = Fixture();
    for (auto _ : state) {
        TdtpDocument doc;
        doc.LoadFromFile(f.poster);
        int64_t rows = 0;
        // 600 / 25.4 ≈ 23.62 dots per mm, so the poster is about 7087 x 10630 pixels; rows sums
        // the strip heights.
        doc.CurrentPage()->RenderStrips(600 / 25.4f, dtPrinter, kPrintToFileBandLimit,
                                        [&](const TBitmap32& strip, int) { rows += strip.Height(); });
        benchmark::DoNotOptimize(rows);
    }
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    // On Linux ru_maxrss is in kilobytes, so dividing by 1024 gives megabytes. It is the peak of
    // the whole process, including the fixture and earlier benchmarks.
    state.counters["peak_MB"] = double(ru.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_ExportPoster600)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
