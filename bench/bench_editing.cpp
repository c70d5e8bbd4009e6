// Editing with the mouse: dragging one of 12 photos on an A4 page, each
// mouse move followed by the repaint of what it invalidated (the caches are
// warm: a move only maps them anew), beside the repaint of the whole view
// for comparison; and the hover hit test over 100 shapes, half of them
// turned (hit through their caches).
#include "core/document.h"
#include "core/page.h"
#include "editing/view_state.h"
#include "editing/viewer.h"
#include "images/image_codecs.h"
#include "raster/bitmap32.h"
#include "shapes/bitmap_shape.h"
#include "shapes/polygon_shape.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace orlenza;
namespace fs = std::filesystem;

namespace {

// A window that remembers what it has to repaint.
struct THost : IDocumentHost {
    TRect dirty;
    TPoint ClientSize() const override { return {1000, 900}; }
    void InvalidateRect(const TRect* r) override { dirty = r ? UnionRect(dirty, *r) : TRect(0, 0, 1000, 900); }
    void PostCall(std::function<void()> fn) override { fn(); }
    int StartTimer(int, std::function<void()>) override { return 1; }
    void StopTimer(int) override {}
};

struct TPhotoPage {
    fs::path dir;
    TdtpDocument doc;
    THost host;
    std::unique_ptr<TdtpViewState> view;
    TPhotoPage() {
        RegisterCoreShapeClasses();
        RegisterBitmapShapeClasses();
        dir = fs::temp_directory_path() / ("orlenza_bench_editing_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        TBitmap32 b(4000, 3000);
        for (int y = 0; y < 3000; ++y) {
            TColor32* p = b.ScanLine(y);
            for (int x = 0; x < 4000; ++x)
                p[x] = Color32(uint8_t(x * 255 / 4000), uint8_t(y * 255 / 3000), uint8_t((x ^ y) & 255));
        }
        std::string photo = (dir / "photo.jpg").string();
        TBytes d = EncodeJpeg(b, 90, false);
        std::ofstream(photo, std::ios::binary).write(reinterpret_cast<const char*>(d.data()), std::streamsize(d.size()));
        TdtpPage* page = doc.CurrentPage();
        float cw = 210.0f / 3, ch = 297.0f / 4;
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 3; ++c) {
                auto s = std::make_unique<TdtpCropBitmap>();
                TdtpCropBitmap* p = s.get();
                page->ShapeAdd(std::move(s));
                p->SetName("Photo");
                p->SetDocBounds(c * cw + 3, r * ch + 3, cw - 6, ch - 6);
                p->Image().LoadFromFile(photo, 210, 297, 300);
                if ((r + c) % 2) p->DocRotate(10);
            }
        view = std::make_unique<TdtpViewState>(doc, &host);
        Paint(TRect(0, 0, 1000, 900)); // caches warm
        fs::remove_all(dir);
    }
    TBitmap32 buffer;
    void Paint(const TRect& r) {
        if (r.IsEmpty()) return;
        buffer.SetSize(0, 0);
        view->PaintScreen(buffer, r);
    }
    TdtpMouseEvent At(float x, float y, TShiftState s) {
        TFloatPoint p = view->DocToScreen(doc.CurrentPage()->ShapeToDoc({x, y}));
        TdtpMouseEvent e;
        e.X = p.X;
        e.Y = p.Y;
        e.Shift = s;
        return e;
    }
};

TPhotoPage& Page() {
    static TPhotoPage p;
    return p;
}

// One mouse move of a body drag and the repaint of what it invalidated.
void BM_DragRepaintFromCaches(benchmark::State& state) {
    TPhotoPage& f = Page();
    TdtpViewer& v = f.view->Viewer();
    TdtpShape* photo = f.doc.Shapes(4); // in the middle, turned
    float x = photo->DocLeft() + 20, y = photo->DocTop() + 20;
    v.MouseDown(f.At(x, y, ssLeft));
    v.MouseMove(f.At(x + 3, y, ssLeft));
    int i = 0;
    for (auto _ : state) {
        float dx = float(i % 20 < 10 ? i % 10 : 10 - i % 10); // back and forth
        ++i;
        f.host.dirty = {};
        v.MouseMove(f.At(x + 3 + dx, y + dx / 2, ssLeft));
        f.Paint(f.host.dirty);
        benchmark::DoNotOptimize(f.buffer.Bits());
    }
    v.MouseUp(f.At(x, y, 0));
    f.doc.Undo();
}
BENCHMARK(BM_DragRepaintFromCaches)->Unit(benchmark::kMillisecond);

// The whole view repainted from the caches, for comparison.
void BM_FullViewRepaint(benchmark::State& state) {
    TPhotoPage& f = Page();
    for (auto _ : state) {
        f.Paint(TRect(0, 0, 1000, 900));
        benchmark::DoNotOptimize(f.buffer.Bits());
    }
}
BENCHMARK(BM_FullViewRepaint)->Unit(benchmark::kMillisecond);

// Hovering over a page of 100 shapes (rectangles, every other one turned
// and so hit through its cache), a few of them selected.
void BM_HoverHitTest(benchmark::State& state) {
    TdtpDocument doc;
    THost host;
    TdtpViewState view(doc, &host);
    TdtpPage* page = doc.CurrentPage();
    for (int i = 0; i < 100; ++i) {
        auto s = std::make_unique<TdtpRectangleShape>();
        TdtpShape* p = s.get();
        page->ShapeAdd(std::move(s));
        p->SetDocBounds(float(i % 10) * 20 + 2, float(i / 10) * 28 + 2, 16, 22);
        if (i % 2) p->DocRotate(15);
        if (i % 17 == 0) p->SetSelected(true);
    }
    TBitmap32 buffer;
    view.PaintScreen(buffer, TRect(0, 0, 1000, 900));
    TdtpViewer& v = view.Viewer();
    uint32_t seed = 1;
    for (auto _ : state) {
        seed = seed * 1664525u + 1013904223u;
        TdtpMouseEvent e;
        e.X = float(seed % 800);
        e.Y = float((seed >> 12) % 900);
        v.MouseMove(e);
        benchmark::DoNotOptimize(v.Cursor());
    }
}
BENCHMARK(BM_HoverHitTest)->Unit(benchmark::kMicrosecond);

} // namespace
