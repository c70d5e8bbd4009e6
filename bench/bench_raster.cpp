// Raster kernels over an A4 page at 300 dpi (2480 x 3508), each to be read
// against BM_MemcpyA4, a plain copy of the same buffer in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "raster/bitmap32.h"
#include "raster/bitmaputils.h"
#include "raster/blend.h"
#include "raster/blur.h"
#include "raster/polygon.h"
#include "raster/resample.h"
#include "raster/sampler.h"
#include "raster/workerpool.h"

#ifdef ORLENZA_HAVE_CAIRO
#include <cairo.h>
#endif

using namespace orlenza;

namespace {

constexpr int kW = 2480, kH = 3508;

// Fills every pixel from one 32-bit shift-xor state, so the same seed always gives the same page.
// Each value is masked with andMask first and then orMask forces bits on: FillNoise(b, 5,
// 0x80000000u, 0x00FFFFFFu) keeps 24 random low bits under a top byte of 0x80.
void FillNoise(TBitmap32& b, uint32_t seed, uint32_t orMask = 0, uint32_t andMask = 0xFFFFFFFFu) {
    uint32_t s = seed * 2654435761u + 1;
    TColor32* p = b.Bits();
    for (int64_t i = 0; i < b.PixelCount(); ++i) {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        p[i] = (s & andMask) | orMask;
    }
}

// A page of noise, alpha included.
TBitmap32& PageA() {
    // Built on the first call only and then shared, and its callers reach it before their timed
    // loops, so the fill is never measured.
    static TBitmap32 b = [] {
        TBitmap32 t(kW, kH);
        FillNoise(t, 1);
        return t;
    }();
    return b;
}

void BM_MemcpyA4(benchmark::State& st) {
    // 2480 x 3508 = 8,699,840 pixels, so each copy moves 34,799,360 bytes; the source holds a
    // constant and the destination starts zeroed.
    std::vector<uint32_t> a(size_t(kW) * kH, 0x12345678u), b(size_t(kW) * kH);
    for (auto _ : st) {
        std::memcpy(b.data(), a.data(), a.size() * 4);
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
    // Counts only the bytes copied, one buffer per iteration, so the reported rate is the copy
    // bandwidth that the other kernels are read against.
    st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(a.size()) * 4);
}
// Wall-clock time rather than the main thread's CPU time, so work done on other threads counts
// too.
BENCHMARK(BM_MemcpyA4)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ClearA4(benchmark::State& st) {
    TBitmap32 b(kW, kH);
    for (auto _ : st) {
        b.Clear(0xFF123456u);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ClearA4)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CopyA4(benchmark::State& st) {
    TBitmap32& src = PageA();
    TBitmap32 dst(kW, kH);
    for (auto _ : st) {
        dst.Assign(src);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CopyA4)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LevelsA4(benchmark::State& st) {
    TBitmap32 b(kW, kH);
    // The bitmap is not refilled inside the loop, so from the second iteration on the kernel runs
    // on its own output.
    FillNoise(b, 2);
    for (auto _ : st) {
        AlphaToLevels(&b, 1.0);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_LevelsA4)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LevelsToColorA4(benchmark::State& st) {
    TBitmap32 b(kW, kH);
    // Keeps only the low 17 bits with the top byte zero: a state of 0x12345678 becomes 0x00005678.
    FillNoise(b, 2, 0, 0x0001FFFFu);
    for (auto _ : st) {
        LevelsToColor(&b, 0xFF000000u);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_LevelsToColorA4)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LookupTableA4(benchmark::State& st) {
    TBitmap32 b(kW, kH);
    FillNoise(b, 3, 0xFF000000u);
    uint8_t lut[256];
    // Reverses each channel value: lut[0] = 255 and lut[200] = 55; a second pass over the same
    // bitmap maps 55 back to 200.
    for (int i = 0; i < 256; ++i) lut[i] = uint8_t(255 - i);
    for (auto _ : st) {
        ApplyLut(&b, lut, lut, lut);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_LookupTableA4)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ColorKeyA4(benchmark::State& st) {
    TBitmap32 b(kW, kH);
    FillNoise(b, 4, 0xFF000000u);
    for (auto _ : st) {
        ApplyColorKey(&b, 0xFFFFFFFFu, 20);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ColorKeyA4)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MergeHalfTransparentA4(benchmark::State& st) {
    TBitmap32 src(kW, kH), dst(kW, kH);
    FillNoise(src, 5, 0x80000000u, 0x00FFFFFFu);
    FillNoise(dst, 6, 0xFF000000u);
    for (auto _ : st) {
        MergeDraw(&src, &dst, 0, 0, 255);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MergeHalfTransparentA4)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ShadowBlurR20A4(benchmark::State& st) {
    TBitmap32 b(kW, kH);
    FillNoise(b, 7);
    AlphaToLevels(&b, 1.0);
    for (auto _ : st) {
        ShadowBlur(&b, 20);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ShadowBlurR20A4)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LanczosDownscale6000x4000(benchmark::State& st) {
    TBitmap32 src(6000, 4000);
    FillNoise(src, 8, 0xFF000000u);
    // 2480 x 1653 keeps the source's 3:2 shape: 4000 * 2480 / 6000 = 1653.3.
    TBitmap32 dst(2480, 1653);
    for (auto _ : st) {
        ResampleBitmap(src, dst, sfLanczos);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_LanczosDownscale6000x4000)->Unit(benchmark::kMillisecond)->UseRealTime();

// An opaque page (a photo) and a page of random alpha (every pixel through
// the general blend and merge steps).
void SamplerRot30(benchmark::State& st, bool opaque) {
    // Top byte forced to 0xFF on every pixel; the translucent variant takes PageA instead, whose
    // top byte stays random.
    static TBitmap32 photo = [] {
        TBitmap32 t(kW, kH);
        FillNoise(t, 9, 0xFF000000u);
        return t;
    }();
    TBitmap32& map = opaque ? photo : PageA();
    TAffineMap t;
    t.Rotate(30);
    // Destination: the bounding box of the turned page.
    double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
    // π/6 is the 30 degrees of the name: dw = ceil(2480·0.866 + 3508·0.5) = ceil(3901.7) = 3902
    // and dh = ceil(2480·0.5 + 3508·0.866) = ceil(4278.02) = 4279.
    int dw = int(std::ceil(kW * c + kH * s)), dh = int(std::ceil(kW * s + kH * c));
    // Shifts along x by kH·sin 30° = 1754 pixels.
    t.Translate(kH * s, 0);
    TBitmap32 dst(dw, dh);
    dst.Clear(0xFFFFFFFFu);
    TdtpMapSampler sm;
    // The sampler is configured once. Each iteration then samples the whole source rectangle into
    // the same dst, which is not cleared again.
    sm.SetOverSampling(2);
    sm.SetDest(&dst);
    sm.SetMap(&map);
    sm.SetTransform(t);
    for (auto _ : st) {
        sm.SampleRect(TFloatRect(0, 0, kW, kH));
        benchmark::ClobberMemory();
    }
}
void BM_SamplerBilinearOS2Rot30A4(benchmark::State& st) { SamplerRot30(st, true); }
BENCHMARK(BM_SamplerBilinearOS2Rot30A4)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_SamplerBilinearOS2Rot30A4Translucent(benchmark::State& st) { SamplerRot30(st, false); }
BENCHMARK(BM_SamplerBilinearOS2Rot30A4Translucent)->Unit(benchmark::kMillisecond)->UseRealTime();

TPolyLine EllipsePoints() {
    // About one point per 3 pixels of the outline.
    TPolyLine p;
    int n = 4000;
    // Equal angle steps around an ellipse centred on the page with radii 1240 and 1754, so it
    // touches all four edges. i stops at n - 1, which leaves the closing edge to join the last
    // point to the first.
    for (int i = 0; i < n; ++i)
        p.emplace_back(float(kW / 2.0 + kW / 2.0 * std::cos(2 * M_PI * i / n)),
                       float(kH / 2.0 + kH / 2.0 * std::sin(2 * M_PI * i / n)));
    return p;
}

void BM_EllipseFillA4(benchmark::State& st) {
    TBitmap32 dst(kW, kH);
    dst.Clear(0xFFFFFFFFu);
    // A single convex contour, so the winding rule covers the same pixels that even-odd would.
    TPolyPolygon p{EllipsePoints()};
    for (auto _ : st) {
        PolyPolygonFill(dst, p, 0xFF2050A0u, pfWinding);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_EllipseFillA4)->Unit(benchmark::kMillisecond)->UseRealTime();

// The yardstick of the fills: the rows of the same ellipse's inside written
// with a plain memory fill, no coverage at all.
void BM_EllipseCoveredAreaMemFillA4(benchmark::State& st) {
    TBitmap32 dst(kW, kH);
    dst.Clear(0xFFFFFFFFu);
    std::vector<std::pair<int, int>> spans(kH);
    for (int y = 0; y < kH; ++y) {
        // v is the row centre's offset from the middle scaled to radius 1, and h is the half-width
        // at that row. For the top row v = -1753.5 / 1754 and h ≈ 29.6, giving [1210, 1270).
        // std::max keeps rounding from handing sqrt a negative number.
        double v = (y + 0.5 - kH / 2.0) / (kH / 2.0);
        double h = kW / 2.0 * std::sqrt(std::max(0.0, 1 - v * v));
        spans[size_t(y)] = {int(std::lround(kW / 2.0 - h)), int(std::lround(kW / 2.0 + h))};
    }
    for (auto _ : st) {
        for (int y = 0; y < kH; ++y) {
            TColor32* row = dst.ScanLine(y);
            // std::fill stops before the second index; the spans are built before the loop, so
            // only the writes are timed.
            std::fill(row + spans[size_t(y)].first, row + spans[size_t(y)].second, 0xFF2050A0u);
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_EllipseCoveredAreaMemFillA4)->Unit(benchmark::kMillisecond)->UseRealTime();

#ifdef ORLENZA_HAVE_CAIRO
void BM_CairoEllipseFillA4(benchmark::State& st) {
    cairo_surface_t* surf = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kW, kH);
    cairo_t* cr = cairo_create(surf);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0x20 / 255.0, 0x50 / 255.0, 0xA0 / 255.0);
    for (auto _ : st) {
        cairo_save(cr);
        cairo_translate(cr, kW / 2.0, kH / 2.0);
        cairo_scale(cr, kW / 2.0, kH / 2.0);
        cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
        // The path is not part of cairo's saved state, so the ellipse built under the scaled
        // matrix survives the restore.
        cairo_restore(cr);
        // cairo_fill consumes the path, so each iteration builds it again.
        cairo_fill(cr);
        cairo_surface_flush(surf);
        benchmark::ClobberMemory();
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surf);
}
BENCHMARK(BM_CairoEllipseFillA4)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same polygon as ours, for a like-for-like comparison.
void BM_CairoEllipsePolygonFillA4(benchmark::State& st) {
    cairo_surface_t* surf = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kW, kH);
    cairo_t* cr = cairo_create(surf);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0x20 / 255.0, 0x50 / 255.0, 0xA0 / 255.0);
    TPolyLine p = EllipsePoints();
    for (auto _ : st) {
        cairo_move_to(cr, p[0].X, p[0].Y);
        // The path is rebuilt from all 4,000 points every iteration, so its construction is timed
        // with the fill. Cairo's default fill rule is winding, like pfWinding above.
        for (size_t i = 1; i < p.size(); ++i) cairo_line_to(cr, p[i].X, p[i].Y);
        cairo_close_path(cr);
        cairo_fill(cr);
        cairo_surface_flush(surf);
        benchmark::ClobberMemory();
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surf);
}
BENCHMARK(BM_CairoEllipsePolygonFillA4)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

} // namespace
