// Metafile cliparts: a typical clipart of a few thousand records (a
// flower-and-leaves drawing of filled Bézier paths with outlines, polygons,
// ellipses, a clipped group, a bitmap and a line of text) 100 mm wide,
// played into its cache at 300 dpi with the shape's four-fold oversampling
// (a 4724-pixel square), through the shape as the page does (cache, effect
// chain, the mapping onto a 300-dpi target), and the playback alone into a
// bitmap of that size. The yardstick (the same file
// exported to PNG at that size by Inkscape's command line) runs in
// bench/metafile_clipart.sh.
#include "core/document.h"
#include "core/page.h"
#include "metafile/metafile.h"

#include <benchmark/benchmark.h>
#include <uemf.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

using namespace orlenza;

namespace {

// The clipart: 10,000 x 10,000 reference pixels over a 100 mm frame.
std::vector<uint8_t> Clipart() {
    const std::string path = "/tmp/orlenza_bench_clipart_" + std::to_string(::getpid()) + ".emf";
    EMFTRACK* et = nullptr;
    EMFHANDLES* eht = nullptr;
    emf_start(path.c_str(), 1 << 20, 1 << 20, &et);
    emf_htable_create(256, 256, &eht);
    auto add = [&](char* r) { emf_append(reinterpret_cast<U_ENHMETARECORD*>(r), et, U_REC_FREE); };
    auto R = [](int l, int t, int r, int b) { return rectl_set(pointl_set(l, t), pointl_set(r, b)); };
    add(U_EMRHEADER_set(R(0, 0, 9999, 9999), R(0, 0, 10000, 10000), nullptr, 0, nullptr, sizel_set(10000, 10000),
                        sizel_set(1000, 1000), 0));
    add(U_EMRSETPOLYFILLMODE_set(U_WINDING));
    uint32_t pen = 0, brush = 0;
    unsigned seed = 12345;
    auto rnd = [&](int n) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 8) % unsigned(n));
    };
    // Petals and leaves: filled and outlined Bézier paths (6 records each:
    // pen, brush, selects, the path, its fill and stroke, deletions).
    for (int i = 0; i < 600; ++i) {
        const double a = i * 0.0105, r = 1000 + 3500 * ((i * 37) % 100) / 100.0;
        const int cx = 5000 + int(r * std::cos(a * 6)), cy = 5000 + int(r * std::sin(a * 6));
        add(createpen_set(&pen, eht, logpen_set(U_PS_SOLID | U_PS_GEOMETRIC, point32_set(8 + rnd(30), 0),
                                                colorref3_set(uint8_t(rnd(80)), uint8_t(rnd(80)), uint8_t(rnd(80))))));
        add(createbrushindirect_set(&brush, eht, logbrush_set(U_BS_SOLID,
                                                               colorref3_set(uint8_t(128 + rnd(128)), uint8_t(rnd(256)),
                                                                             uint8_t(rnd(128))),
                                                               0)));
        add(selectobject_set(pen, eht));
        add(selectobject_set(brush, eht));
        add(U_EMRBEGINPATH_set());
        add(U_EMRMOVETOEX_set(pointl_set(cx, cy)));
        const int s = 300 + rnd(700);
        U_POINTL c[6] = {{cx + s, cy - s / 2}, {cx + s, cy + s / 2}, {cx, cy + s},
                         {cx - s, cy + s / 2}, {cx - s, cy - s / 2}, {cx, cy}};
        add(U_EMRPOLYBEZIERTO_set(R(0, 0, 0, 0), 6, c));
        add(U_EMRCLOSEFIGURE_set());
        add(U_EMRENDPATH_set());
        add(U_EMRSTROKEANDFILLPATH_set(R(0, 0, 0, 0)));
        add(deleteobject_set(&pen, eht));
        add(deleteobject_set(&brush, eht));
    }
    // Stems and veins: poly-lines; seeds: ellipses; a hatched, clipped group.
    add(createpen_set(&pen, eht, logpen_set(U_PS_SOLID, point32_set(20, 0), colorref3_set(20, 90, 20))));
    add(selectobject_set(pen, eht));
    for (int i = 0; i < 300; ++i) {
        // A vein wanders from a random place in steps of up to 3 mm.
        U_POINTL p[12];
        p[0] = {rnd(10000), rnd(10000)};
        for (int k = 1; k < 12; ++k) p[k] = {p[k - 1].x + rnd(600) - 300, p[k - 1].y + rnd(600) - 300};
        add(U_EMRPOLYLINE_set(R(0, 0, 0, 0), 12, p));
    }
    add(createbrushindirect_set(&brush, eht, logbrush_set(U_BS_SOLID, colorref3_set(240, 200, 40), 0)));
    add(selectobject_set(brush, eht));
    for (int i = 0; i < 400; ++i) {
        const int x = rnd(9800), y = rnd(9800), d = 40 + rnd(160);
        add(U_EMRELLIPSE_set(R(x, y, x + d, y + d)));
    }
    add(U_EMRSAVEDC_set());
    add(U_EMRINTERSECTCLIPRECT_set(R(1000, 7000, 4000, 9500)));
    add(createbrushindirect_set(&brush, eht, logbrush_set(U_BS_HATCHED, colorref3_set(60, 60, 160), U_HS_DIAGCROSS)));
    add(selectobject_set(brush, eht));
    add(U_EMRSETBKMODE_set(U_TRANSPARENT));
    for (int i = 0; i < 100; ++i) {
        U_POINTL p[5];
        for (int k = 0; k < 5; ++k) p[k] = {500 + rnd(4000), 6500 + rnd(3500)};
        add(U_EMRPOLYGON_set(R(0, 0, 0, 0), 5, p));
    }
    add(U_EMRRESTOREDC_set(-1));
    // A small bitmap (a 64 x 64 gradient) stretched over a corner.
    {
        U_BITMAPINFOHEADER bh = bitmapinfoheader_set(64, 64, 1, 24, U_BI_RGB, 64 * 64 * 3, 0, 0, 0, 0);
        PU_BITMAPINFO bi = bitmapinfo_set(bh, nullptr);
        std::vector<char> px(64 * 64 * 3);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                px[size_t(3 * (y * 64 + x))] = char(x * 4);
                px[size_t(3 * (y * 64 + x) + 1)] = char(y * 4);
                px[size_t(3 * (y * 64 + x) + 2)] = char(128);
            }
        add(U_EMRSTRETCHDIBITS_set(R(0, 0, 0, 0), pointl_set(8000, 8000), pointl_set(1800, 1800), pointl_set(0, 0),
                                   pointl_set(64, 64), U_DIB_RGB_COLORS, U_SRCCOPY, bi, uint32_t(px.size()), px.data()));
        free(bi);
    }
    add(U_EMREOF_set(0, nullptr, et));
    emf_finish(et, eht);
    emf_free(&et);
    emf_htable_free(&eht);
    std::ifstream f(path, std::ios::binary);
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(f), {}};
    std::remove(path.c_str());
    // Where the yardstick script finds the same file.
    if (const char* out = std::getenv("ORLENZA_BENCH_CLIPART_OUT")) {
        std::ofstream o(out, std::ios::binary);
        o.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    return bytes;
}

const std::vector<uint8_t>& ClipartBytes() {
    static const std::vector<uint8_t> bytes = Clipart();
    return bytes;
}

constexpr float kDpm300 = 11.811024f;

// The shape on a page, its cache rebuilt at 300 dpi each time.
void BM_MetafileShapeCache300dpi(benchmark::State& state) {
    RegisterCoreShapeClasses();
    RegisterMetafileShapeClasses();
    TdtpDocument doc;
    auto owned = NewMetafileShapeFromBytes(ClipartBytes(), "clipart.emf");
    TdtpExposedMetafile* s = owned.get();
    doc.CurrentPage()->ShapeAdd(std::move(owned));
    s->SetDocBounds(0, 0, 100, 100);
    TBitmap32 target(int(100 * kDpm300), int(100 * kDpm300));
    // On the screen at 300 dpi: the shape keeps a cache four times finer.
    TDeviceContext dc;
    dc.DeviceType = dtScreen;
    dc.ActualDpm = dc.CacheDpm = kDpm300;
    dc.ForceResolution = true;
    for (auto _ : state) {
        // Invalidated as a change does it: the cache is drawn anew (its
        // memory kept, as the engine keeps it for a cache of the same size).
        s->Regenerate();
        s->Render(target, TFloatRect(0, 0, 100, 100), true, dc);
        benchmark::DoNotOptimize(target.Bits());
    }
    state.counters["cache_px"] = s->CacheDIB() ? double(s->CacheDIB()->Width()) : 0;
    state.counters["records"] = double(s->Picture()->Info().RecordCount);
}
BENCHMARK(BM_MetafileShapeCache300dpi)->Unit(benchmark::kMillisecond)->UseRealTime();

// The records alone into a cleared 4724-pixel square, and the clearing
// alone (to tell the two apart on this machine).
void BM_MetafilePlayback4724(benchmark::State& state) {
    TMetafilePicture p(ClipartBytes());
    TBitmap32 b(4724, 4724);
    for (auto _ : state) {
        b.Clear(0);
        p.Play(b, TFloatRect(0, 0, 4724, 4724));
        benchmark::DoNotOptimize(b.Bits());
    }
}
BENCHMARK(BM_MetafilePlayback4724)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Clear4724(benchmark::State& state) {
    TBitmap32 b(4724, 4724);
    for (auto _ : state) {
        b.Clear(0);
        benchmark::DoNotOptimize(b.Bits());
    }
}
BENCHMARK(BM_Clear4724)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
