// The main window's command states after a command: the facts read from a
// page of 200 shapes (half of them selected) and the whole state table
// computed from them. Goal: at most 1 ms.
#include "core/action_rules.h"

#include "core/document.h"
#include "core/page.h"
#include "project/engine_setup.h"
#include "shapes/bitmap_shape.h"
#include "shapes/polygon_shape.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace orlenza;

namespace {

void Fill(TdtpDocument& doc, int shapes) {
    for (int i = 0; i < shapes; ++i) {
        std::unique_ptr<TdtpShape> s;
        if (i % 2) s = std::make_unique<TdtpCropBitmap>();
        else s = std::make_unique<TdtpRectangleShape>();
        TdtpShape* raw = s.get();
        doc.ShapeAdd(std::move(s));
        raw->SetName(i == 0 ? "BackGr" : i % 2 ? "Photo" : "Clipart");
        raw->SetDocBounds(float(i % 20) * 10, float(i / 20) * 10, 9, 9);
    }
    for (int i = 1; i < shapes; i += 2) doc.AddToSelection(doc.Shapes(i));
}

void BM_ActionStates200Shapes(benchmark::State& state) {
    RegisterEngineClasses();
    TdtpDocument doc;
    Fill(doc, 200);
    for (auto _ : state) {
        TActionFacts f;
        FactsFromDocument(doc, f);
        auto states = ComputeActionStates(f);
        benchmark::DoNotOptimize(states.data());
    }
}
BENCHMARK(BM_ActionStates200Shapes)->Unit(benchmark::kMicrosecond);

} // namespace
