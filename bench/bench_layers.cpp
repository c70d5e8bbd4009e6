// Showing the layers panel of a page with 100 shapes (25 photos of
// 1200 x 800 pixels, half of them with a shadow, 25 rectangles, 25 ellipses
// and 25 texts): the list made, every icon rendered and the rows filled.
// First time: a new panel, no icon rendered yet (the page itself has been
// shown, so its shapes' screen caches exist; the "Cold" variant drops them
// too). Cached: the same panel listing the page again. Goals: at most 150 ms
// the first time, 20 ms with the icons cached.
#include "core/document.h"
#include "core/language.h"
#include "core/layer_model.h"
#include "core/page.h"
#include "effects/effect_shape.h"
#include "effects/shadow_effect.h"
#include "images/image_codecs.h"
#include "project/engine_setup.h"
#include "shapes/bitmap_shape.h"
#include "shapes/polygon_shape.h"
#include "text/text_base_shape.h"
#include "ui/layers_panel.h"

#include <QApplication>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

using namespace orlenza;

namespace {

QApplication& App() {
    static int argc = 1;
    static char name[] = "bench_layers";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    return app;
}

struct TPage100 {
    TdtpDocument Doc;
    TLanguages Languages;
    TPage100() {
        RegisterEngineClasses();
        const std::string photo = (std::filesystem::temp_directory_path() / "bench_layers_photo.jpg").string();
        {
            TBitmap32 b(1200, 800);
            for (int y = 0; y < 800; ++y)
                for (int x = 0; x < 1200; ++x) b.ScanLine(y)[x] = Color32(uint8_t(x / 5), uint8_t(y / 4), 120);
            TBytes jpeg = EncodeJpeg(b, 85, false);
            std::ofstream(photo, std::ios::binary)
                .write(reinterpret_cast<const char*>(jpeg.data()), std::streamsize(jpeg.size()));
        }
        Doc.SetDefaultPageWidth(300);
        Doc.SetDefaultPageHeight(200);
        Doc.SetPageCount(1);
        Doc.SetCurrentPageIndex(0);
        TdtpPage* page = Doc.Pages(0);
        for (int i = 0; i < 100; ++i) {
            const float x = float(i % 10) * 30, y = float(i / 10) * 20;
            std::unique_ptr<TdtpShape> s;
            switch (i % 4) {
            case 0: {
                auto p = std::make_unique<TdtpCropBitmap>();
                p->SetName("Photo");
                p->SetStorage(rsEmbedded);
                p->Image().LoadFromFile(photo, 300, 200, 300);
                s = std::move(p);
                break;
            }
            case 1:
            case 2: {
                std::unique_ptr<TdtpPolygonShape> p;
                if (i % 4 == 1) p = std::make_unique<TdtpRectangleShape>();
                else p = std::make_unique<TdtpEllipseShape>();
                p->SetUseFill(true);
                p->SetFillAlpha(255);
                p->SetFillColor(TColor(0x102030 * (i + 1)));
                s = std::move(p);
                break;
            }
            default:
                s = CreateShapeByClassName("TdtpPolygonText");
                dynamic_cast<TdtpTextBaseShape*>(s.get())->SetTextUtf8("Text number " + std::to_string(i));
                break;
            }
            TdtpShape* raw = s.get();
            page->ShapeAdd(std::move(s));
            raw->SetDocBounds(x, y, 28, 18);
            if (i % 8 == 0) {
                auto shadow = std::make_unique<TdtpShadowEffect>();
                shadow->SetEnabled(true);
                shadow->SetDeltaS(2);
                shadow->SetDeltaX(1);
                shadow->SetDeltaY(1);
                shadow->SetBlur(2);
                dynamic_cast<TdtpEffectShape*>(raw)->EffectAdd(std::move(shadow));
            }
        }
        WarmScreenCaches();
    }
    // The page as the view has shown it: every cached shape at the screen's
    // resolution.
    void WarmScreenCaches() {
        TBitmap32 screen(1200, 800);
        Doc.Pages(0)->PrintScreen(screen, TRect(0, 0, 1200, 800), true, 0);
    }
    void DropCaches() {
        TdtpPage* page = Doc.Pages(0);
        for (int i = 0; i < page->ShapeCount(); ++i) page->GetShape(i)->CacheDrop();
    }
};

TPage100& Page() {
    static TPage100 p;
    return p;
}

void ShowPanel(TLayersPanel& panel) {
    panel.resize(280, 600);
    panel.show();
    panel.Sync();
}

void BM_Layers100FirstTime(benchmark::State& state) {
    App();
    TPage100& p = Page();
    for (auto _ : state) {
        TLayersPanel panel(p.Doc, p.Languages);
        ShowPanel(panel);
        benchmark::DoNotOptimize(panel.List()->topLevelItemCount());
        state.PauseTiming();
        if (panel.List()->topLevelItemCount() != 100) state.SkipWithError("not 100 rows");
        panel.hide();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Layers100FirstTime)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_Layers100FirstTimeCold(benchmark::State& state) {
    App();
    TPage100& p = Page();
    for (auto _ : state) {
        state.PauseTiming();
        p.DropCaches();
        state.ResumeTiming();
        TLayersPanel panel(p.Doc, p.Languages);
        ShowPanel(panel);
        benchmark::DoNotOptimize(panel.List()->topLevelItemCount());
        state.PauseTiming();
        panel.hide();
        state.ResumeTiming();
    }
    p.WarmScreenCaches();
}
BENCHMARK(BM_Layers100FirstTimeCold)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Layers100Cached(benchmark::State& state) {
    App();
    TPage100& p = Page();
    TLayersPanel panel(p.Doc, p.Languages);
    ShowPanel(panel);
    for (auto _ : state) {
        // Listed again from scratch (as when the tab is shown), icons from the cache.
        panel.ApplyLanguage();
        panel.Sync();
        benchmark::DoNotOptimize(panel.List()->topLevelItemCount());
    }
}
BENCHMARK(BM_Layers100Cached)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
