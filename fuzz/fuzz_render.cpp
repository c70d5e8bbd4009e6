// Loads a document from arbitrary bytes and renders its first pages the ways
// the program does: a small export in strips, the screen paint, a thumbnail,
// a print through a bitmap target, and hit tests on every shape.
#include "base/streams.h"
#include "core/document.h"
#include "core/page.h"
#include "core/render.h"
#include "project/engine_setup.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>

// fontconfig keeps its configuration, read once when a text (a placeholder's
// hint among them) looks up its face, until the process ends.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orlenza;
    static bool registered = [] {
        RegisterEngineClasses(); // photos with shadows, reflections, colour keys
        return true;
    }();
    (void)registered;
    TdtpDocument doc;
    doc.OnWarning = [](const std::string&) {};
    try {
        TMemoryStream in(reinterpret_cast<const char*>(data), size);
        doc.LoadFromStream(in);
    } catch (const std::exception&) {
        return 0;
    }
    for (int i = 0; i < doc.PageCount() && i < 3; ++i) {
        try {
            doc.SetCurrentPageIndex(i);
            TdtpPage* page = doc.Pages(i);
            page->LoadPageAsNeeded();
            float side = std::max(page->DocWidth(), page->DocHeight());
            float dpm = side > 0 ? std::min(2.0f, 128.0f / side) : 1.0f;
            page->RenderStrips(dpm, dtPrinter, 4096, [](const TBitmap32&, int) {});
            doc.SetScreenDpm(dpm);
            doc.SetRenderDpm(dpm);
            TBitmap32 buffer;
            doc.PaintScreen(buffer, TRect(0, 0, 160, 160));
            for (int k = 0; k < page->ShapeCount() && k < 32; ++k) {
                TdtpShape* s = page->GetShape(k);
                s->GetHitTestInfoAt({20, 20});
                TdtpShape* hit = nullptr;
                s->GetHitTestInfoDblClickAt({40, 60}, hit);
            }
            page->BuildThumbnail();
            auto t = page->GetThumbNail24Bit(32, 0);
            TBitmap32 sheet(40, 60);
            TBitmapPrinterTarget target(sheet);
            page->Print(target, sheet.BoundsRect(), 0, 1, true, false);
        } catch (const std::exception&) {
        }
    }
    return 0;
}
