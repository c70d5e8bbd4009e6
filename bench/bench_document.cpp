// Document model benchmarks: XML form of a page with 1,000 shapes.
#include "core/document.h"
#include "core/streams.h"

#include <benchmark/benchmark.h>

using namespace orlenza;

namespace {

void FillPage(TdtpDocument& doc, int n) {
    doc.DisableUndo();
    for (int i = 0; i < n; ++i) {
        auto s = std::make_unique<TdtpShape>();
        s->SetDocBounds(float(i % 200), float(i / 200) * 10.5f, 12.25f, 7.5f);
        s->SetDocAngle(float(i % 360));
        s->SetName("shape " + std::to_string(i));
        doc.ShapeAdd(std::move(s));
    }
    doc.EnableUndo();
}

void BM_PageSaveXml(benchmark::State& state) {
    TdtpDocument doc;
    FillPage(doc, 1000);
    size_t bytes = 0;
    for (auto _ : state) {
        pugi::xml_document x;
        auto root = XmlNewDocument(x, "Page");
        doc.CurrentPage()->SaveToXml(root);
        std::string text = XmlToString(x);
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_PageSaveXml)->Unit(benchmark::kMillisecond);

void BM_PageLoadXml(benchmark::State& state) {
    RegisterCoreShapeClasses();
    TdtpDocument doc;
    FillPage(doc, 1000);
    pugi::xml_document x;
    auto root = XmlNewDocument(x, "Page");
    doc.CurrentPage()->SaveToXml(root);
    std::string text = XmlToString(x);
    for (auto _ : state) {
        TdtpDocument target;
        target.DisableUndo();
        pugi::xml_document in;
        XmlFromString(in, text);
        target.CurrentPage()->LoadFromXml(in.document_element());
        benchmark::DoNotOptimize(target.CurrentPage()->ShapeCount());
    }
}
BENCHMARK(BM_PageLoadXml)->Unit(benchmark::kMillisecond);

void BM_DocumentSaveLoadArchive(benchmark::State& state) {
    TdtpDocument doc;
    FillPage(doc, 1000);
    for (auto _ : state) {
        TMemoryStream ms;
        doc.CurrentPage()->SetModified(true);
        doc.SaveToStream(ms);
        ms.SetPosition(0);
        TdtpDocument back;
        back.LoadFromStream(ms);
        benchmark::DoNotOptimize(back.CurrentPage()->ShapeCount());
    }
}
BENCHMARK(BM_DocumentSaveLoadArchive)->Unit(benchmark::kMillisecond);

} // namespace
