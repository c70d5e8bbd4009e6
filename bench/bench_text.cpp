// Texts: a memo of 150 words laid out (word wrap in a 120 mm box) and
// painted at 300 dpi with its glyphs cached, in Arial's metric-compatible
// face; the same layout alone; and the first drawing of the text in a fresh
// document (every glyph loaded and flattened once), beside the cached one.
#include "core/document.h"
#include "core/page.h"
#include "text/text.h"

#include <benchmark/benchmark.h>

using namespace orlenza;

namespace {

std::u16string Words150() {
    static const char16_t* words[] = {u"photo", u"album", u"summer", u"beach", u"family", u"holiday", u"sunset",
                                      u"mountain", u"river", u"friends", u"birthday", u"garden", u"żółw", u"été"};
    std::u16string t;
    for (int i = 0; i < 150; ++i) {
        if (i) t += (i % 25 == 0) ? u"\r\n" : u" ";
        t += words[(i * 7) % 14];
    }
    return t;
}

struct TMemo {
    TdtpDocument doc;
    TdtpPolygonMemo* memo = nullptr;
    TBitmap32 target;
    TDeviceContext dc;
    TMemo() {
        RegisterCoreShapeClasses();
        RegisterTextClasses();
        doc.SetDefaultPageWidth(210);
        doc.SetDefaultPageHeight(297);
        auto m = std::make_unique<TdtpPolygonMemo>();
        memo = m.get();
        doc.CurrentPage()->ShapeAdd(std::move(m));
        memo->SetDocBounds(20, 20, 120, 100);
        memo->SetFontHeight(5);
        memo->SetWordWrap(true);
        memo->SetText(Words150());
        dc.DeviceType = dtTransparent;
        dc.ActualDpm = dc.CacheDpm = 11.811024f;
        dc.ForceResolution = true;
        target.SetSize(int(160 * 11.811024), int(160 * 11.811024));
    }
    void LayoutAndPaint() {
        memo->Relayout();
        target.Clear(0);
        memo->Render(target, TFloatRect(0, 0, 160, 160), false, dc);
    }
};

void BM_Memo150WordsLayoutAndPaint300dpi(benchmark::State& state) {
    TMemo m;
    m.LayoutAndPaint(); // glyphs cached
    for (auto _ : state) m.LayoutAndPaint();
    state.counters["lines"] = m.memo->SpanCount();
}
BENCHMARK(BM_Memo150WordsLayoutAndPaint300dpi)->Unit(benchmark::kMillisecond);

void BM_Memo150WordsLayoutOnly(benchmark::State& state) {
    TMemo m;
    m.LayoutAndPaint();
    for (auto _ : state) m.memo->Relayout();
}
BENCHMARK(BM_Memo150WordsLayoutOnly)->Unit(benchmark::kMillisecond);

void BM_Memo150WordsFirstDrawingInAFreshDocument(benchmark::State& state) {
    for (auto _ : state) {
        TMemo m; // new document: a new font manager, nothing cached
        m.LayoutAndPaint();
    }
}
BENCHMARK(BM_Memo150WordsFirstDrawingInAFreshDocument)->Unit(benchmark::kMillisecond);

} // namespace
