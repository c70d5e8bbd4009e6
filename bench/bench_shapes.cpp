// Vector shapes painting into their cache: an A4 ellipse at 300 dpi filled,
// then filled with a 2 mm outline, each to be read against the plain memory
// fill of the ellipse's inside in the same run; and the recording of one
// freehand stroke of 5,000 points.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "core/device.h"
#include "core/document.h"
#include "project/engine_setup.h"
#include "raster/bitmap32.h"
#include "shapes/freehand_shape.h"
#include "shapes/polygon_shape.h"

using namespace orlenza;

namespace {

constexpr double kDpm = 300 / 25.4;
constexpr float kPageW = 210, kPageH = 297;

int Px(float mm) { return int(std::ceil(mm * kDpm)); }

// The ellipse's inside, row by row, with a plain memory fill.
void BM_ShapeEllipseCoveredAreaMemFillA4(benchmark::State& st) {
    const int w = Px(kPageW), h = Px(kPageH);
    TBitmap32 dst(w, h);
    std::vector<std::pair<int, int>> spans(static_cast<size_t>(h));
    for (int y = 0; y < h; ++y) {
        double v = (y + 0.5 - h / 2.0) / (h / 2.0);
        double half = w / 2.0 * std::sqrt(std::max(0.0, 1 - v * v));
        spans[size_t(y)] = {int(std::lround(w / 2.0 - half)), int(std::lround(w / 2.0 + half))};
    }
    for (auto _ : st) {
        for (int y = 0; y < h; ++y) {
            TColor32* row = dst.ScanLine(y);
            std::fill(row + spans[size_t(y)].first, row + spans[size_t(y)].second, 0xFF2050A0u);
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ShapeEllipseCoveredAreaMemFillA4)->Unit(benchmark::kMillisecond)->UseRealTime();

void EllipseA4(benchmark::State& st, float outline) {
    RegisterEngineClasses();
    TdtpEllipseShape e;
    e.SetDocBounds(0, 0, kPageW, kPageH);
    e.SetFillColor(0xA05020);
    e.SetUseOutline(outline > 0);
    e.SetOutlineWidth(outline);
    TdtpMatrix m;
    m.A = m.D = kDpm;
    e.SetTransformMatrix(m);
    TBitmap32 dst(Px(kPageW), Px(kPageH));
    TDeviceContext dc;
    // Points and raster polygons are built once, as for a cache repainted
    // at the same size; the loop measures the painting.
    e.PaintDIB(dst, dc);
    for (auto _ : st) {
        e.PaintDIB(dst, dc);
        benchmark::ClobberMemory();
    }
}
void BM_ShapeEllipseFillA4(benchmark::State& st) { EllipseA4(st, 0); }
BENCHMARK(BM_ShapeEllipseFillA4)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_ShapeEllipseFillOutline2mmA4(benchmark::State& st) { EllipseA4(st, 2); }
BENCHMARK(BM_ShapeEllipseFillOutline2mmA4)->Unit(benchmark::kMillisecond)->UseRealTime();

// One stroke of 5,000 (and 1,250, to show the cost is linear) points recorded into a new drawing on a page, each
// point 0.6 mm from the last along a spiral: the drawing's rectangle grows
// with nearly every point.
void BM_FreehandStroke(benchmark::State& st) {
    const int n = int(st.range(0));
    RegisterEngineClasses();
    for (auto _ : st) {
        TdtpDocument doc;
        auto s = std::make_unique<TdtpFreehandShape>();
        TdtpFreehandShape* f = s.get();
        doc.ShapeAdd(std::move(s));
        f->Edit();
        double a = 0, r = 5;
        for (int i = 0; i < n; ++i) {
            f->RecordPoint(f->DocToShape(TFloatPoint(float(100 + r * std::cos(a)), float(150 + r * std::sin(a)))));
            a += 0.6 / r;
            r += 0.02;
        }
        f->EditClose(true);
        benchmark::DoNotOptimize(f->PointsBounds());
    }
}
BENCHMARK(BM_FreehandStroke)->Arg(1250)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
