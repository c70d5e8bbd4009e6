// The view's input state machine under any sequence of presses, moves,
// releases, double clicks, keys, clipboard commands, insertions, deletions,
// undo and lost mouse grabs (the bytes are the script). With the sanitizers
// it shows that no freed shape is touched; after every step the drag's undo
// group must be closed whenever no button is down and no shape is edited in
// place.
#include "core/document.h"
#include "core/page.h"
#include "editing/view_state.h"
#include "editing/viewer.h"
#include "project/engine_setup.h"
#include "shapes/freehand_shape.h"
#include "shapes/line_shape.h"
#include "shapes/polygon_shape.h"
#include "text/trans_form_text.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

using namespace orlenza;

// fontconfig keeps its configuration, read once when a text looks up its
// face, until the process ends.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }

namespace {

struct THost : IDocumentHost {
    TPoint ClientSize() const override { return {400, 300}; }
    void InvalidateRect(const TRect*) override {}
    // Deferred as a window's event loop defers them: run after the step.
    void PostCall(std::function<void()> fn) override { posted.push_back(std::move(fn)); }
    void RunPosted() {
        for (int round = 0; round < 8 && !posted.empty(); ++round) {
            auto calls = std::move(posted);
            posted.clear();
            for (auto& fn : calls) fn();
        }
        posted.clear();
    }
    std::vector<std::function<void()>> posted;
    int StartTimer(int, std::function<void()> fn) override {
        timer = std::move(fn);
        return 7;
    }
    void StopTimer(int) override { timer = nullptr; }
    std::function<void()> timer;
};

std::unique_ptr<TdtpShape> NewShape(uint8_t kind) {
    std::unique_ptr<TdtpShape> s;
    // Lines and projective texts have point handles of their own.
    switch (kind % 5) {
    case 0: s = std::make_unique<TdtpShape>(); break;
    case 1: s = std::make_unique<TdtpRectangleShape>(); break;
    case 2: s = std::make_unique<TdtpFreehandShape>(); break;
    case 3: s = std::make_unique<TdtpLineShape>(); break;
    default: s = std::make_unique<TdtpProjectiveText>(); break;
    }
    s->SetDocBounds(0, 0, 5 + kind % 40, 5 + kind % 30);
    return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool once = [] {
        RegisterEngineClasses();
        return true;
    }();
    (void)once;
    if (size < 4 || size > 4096) return 0;
    THost host;
    TdtpDocument doc;
    TdtpViewState view(doc, &host);
    TdtpViewer& v = view.Viewer();
    uint64_t now = 0;
    v.TickCount = [&] { return now; };
    doc.SetHotzoneScrolling(TdtpHZScrollingType(data[0] % 3));
    for (int i = 0; i < 5; ++i) {
        auto s = NewShape(uint8_t(i * 7));
        TdtpShape* p = s.get();
        doc.ShapeAdd(std::move(s));
        p->SetDocBounds(float(i * 25), float(i * 15), 30, 20);
    }
    doc.UndoClear();
    bool down = false;
    size_t i = 0;
    auto next = [&]() -> uint8_t { return i < size ? data[i++] : 0; };
    while (i + 3 <= size) {
        uint8_t op = next();
        TdtpMouseEvent e;
        e.X = float(next()) * 1.7f - 20;
        e.Y = float(next()) * 1.3f - 20;
        e.Shift = TShiftState((op >> 4) & (ssShift | ssAlt | ssCtrl));
        now += op & 0x3F;
        switch (op & 15) {
        case 0: case 1:
            e.Shift |= ssLeft;
            v.MouseDown(e);
            down = true;
            break;
        case 2: case 3: case 4:
            if (down) e.Shift |= ssLeft;
            v.MouseMove(e);
            break;
        case 5:
            v.MouseUp(e);
            down = false;
            break;
        case 6:
            e.Shift |= ssLeft;
            v.DoubleClick(e);
            v.MouseUp(e);
            down = false;
            break;
        case 7: {
            static const uint16_t keys[] = {vkEscape, vkLeft, vkDelete, vkTab, vkF2, vkReturn, vkSpace, 116};
            TdtpKeyEvent k;
            k.Key = keys[(op >> 4) % 8];
            v.KeyDown(k);
            break;
        }
        case 8:
            if (doc.ShapeCount() > 0) doc.ShapeDelete(int(e.X > 0 ? unsigned(e.X) : 0u) % doc.ShapeCount());
            break;
        case 9:
            if (op & 0x10) v.InsertShapeByClick(NewShape(op));
            else v.InsertShapeByDrag(NewShape(op));
            break;
        case 10:
            if (doc.UndoNestCount() == 0 && view.State() != vsDrag) doc.Undo();
            break;
        case 11:
            v.CaptureLost();
            down = false;
            break;
        case 12:
            v.HotzoneTick();
            break;
        case 13:
            if (doc.ShapeCount() < 12) doc.ShapeAdd(NewShape(op));
            break;
        case 14:
            // The window's clipboard commands, which a text edited in place takes.
            if (op & 0x80) v.TextCommand(TdtpTextCommand((op >> 4) % 5));
            else v.Wheel((op >> 4) % 3 - 1, op & 0x40);
            break;
        default:
            doc.SetStepAngle(float((op >> 4) % 4 * 15));
            doc.SetSnapToGrid(op & 0x20);
            break;
        }
        host.RunPosted();
        if (!down && view.State() != vsEdit && doc.UndoNestCount() != 0) std::abort();
    }
    return 0;
}
