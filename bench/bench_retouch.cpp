// One step of a retouch brush stroke on a 24-megapixel photo (6000 x 4000):
// the pointer moves 16 pixels and the stroke lays its dabs along the way,
// saving the tiles it touches for undo. A step must follow the pointer
// (16 ms). Brushes of radius 20 and 150 (the largest), for the cheapest
// tool (darken), the neighbourhood tool (blur) and clone.
#include "core/retouch_session.h"

#include <benchmark/benchmark.h>

using namespace orlenza;

namespace {

const TBitmap32& Photo() {
    static const TBitmap32 b = [] {
        TBitmap32 p(6000, 4000);
        for (int y = 0; y < p.Height(); ++y) {
            TColor32* row = p.ScanLine(y);
            for (int x = 0; x < p.Width(); ++x) row[x] = Color32(uint8_t(x), uint8_t(y), uint8_t(x ^ y));
        }
        return p;
    }();
    return b;
}

void StrokeStep(benchmark::State& st) {
    const auto tool = TRetouchTool(st.range(0));
    TDab dab;
    dab.Tool = tool;
    dab.Brush.Radius = int(st.range(1));
    dab.Brush.Feather = 80;
    dab.Brush.Opacity = 60;
    TRetouchSession s(Photo());
    s.SetCloneSource(TPoint(1000, 1000));
    float x = 2000, y = 1500;
    s.BeginStroke(dab, {x, y});
    int steps = 0;
    for (auto _ : st) {
        x += 16;
        if (x > 5000) {
            // A new stroke further down, as a user would paint row by row
            // (its start is a step too).
            x = 2000;
            y += 40;
            if (y > 3500) y = 1500;
            s.EndStroke();
            s.BeginStroke(dab, {x, y});
        } else {
            benchmark::DoNotOptimize(s.StrokeTo({x, y}));
        }
        ++steps;
    }
    s.EndStroke();
    st.counters["undo_MB"] = double(s.UndoBytes()) / (1 << 20);
}

} // namespace

BENCHMARK(StrokeStep)
    ->ArgNames({"tool", "radius"})
    ->Args({rtDarken, 20})
    ->Args({rtDarken, 150})
    ->Args({rtBlur, 20})
    ->Args({rtBlur, 150})
    ->Args({rtClone, 150})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
