// Document model benchmarks: XML form of a page with 1,000 shapes.
#include "base/storage.h"
#include "base/streams.h"
#include "core/document.h"

#include <benchmark/benchmark.h>

using namespace orlenza;

namespace {

// Turns undo off while adding n shapes and back on afterwards. Each shape is placed by i % 200
// across and i / 200 rows down, 10.5 mm apart, so 1000 shapes fill five rows; i = 437, for
// example, sits at left 37, top 21 and angle 77.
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

// Each iteration builds a new XML tree and serialises it to text, so both steps are timed. The
// "bytes" counter keeps the text size from the last iteration.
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

// The page text is built once, before the timed loop. Each iteration then parses it into a fresh
// document with undo off, so only parsing and loading are measured.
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
        // Marks the page modified before every save, so each round trip has the page to write, as
        // it would after an edit.
        doc.CurrentPage()->SetModified(true);
        doc.SaveToStream(ms);
        ms.SetPosition(0);
        TdtpDocument back;
        back.LoadFromStream(ms);
        benchmark::DoNotOptimize(back.CurrentPage()->ShapeCount());
    }
}
BENCHMARK(BM_DocumentSaveLoadArchive)->Unit(benchmark::kMillisecond);

// A 25-page document, saved, reopened; one page changes and it is saved
// again: only that page and the index may be rewritten into the archive.
void BM_SaveAfterOnePageChanged(benchmark::State& state) {
    TdtpDocument doc;
    // Builds 25 pages of 40 shapes each, then saves the document once to give the archive that
    // every iteration reopens.
    doc.SetPageCount(25);
    for (int p = 0; p < 25; ++p) {
        doc.SetCurrentPageIndex(p);
        FillPage(doc, 40);
    }
    TMemoryStream saved;
    doc.SaveToStream(saved);
    int64_t written = 0, pageBytes = 0, total = 0;
    for (auto _ : state) {
        // Reopening the archive and making the edit are kept out of the timing. Only the save that
        // follows is measured.
        state.PauseTiming();
        saved.SetPosition(0);
        TdtpDocument back;
        back.LoadFromStream(saved);
        back.SetCurrentPageIndex(12);
        // Moving the first shape by 1 mm is enough to change the current page.
        back.Shapes(0)->SetDocLeft(back.Shapes(0)->DocLeft() + 1);
        // Reads the archive's write count before the save, so that "written" holds only the bytes
        // this save added.
        int64_t before = back.Archive()->StreamBytesWritten();
        state.ResumeTiming();
        TMemoryStream out;
        back.SaveToStream(out);
        written = back.Archive()->StreamBytesWritten() - before;
        pageBytes = back.Archive()->StreamSize(PageStreamName(13)) + back.Archive()->StreamSize("Index.xml");
        total = out.Size();
    }
    state.counters["bytes_written"] = double(written);
    state.counters["page_and_index_bytes"] = double(pageBytes);
    state.counters["archive_bytes"] = double(total);
}
BENCHMARK(BM_SaveAfterOnePageChanged)->Unit(benchmark::kMillisecond);

} // namespace
