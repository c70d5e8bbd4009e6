// Companion files of library pictures (effect styles, text effects, objects
// files): plain or zlib-compressed XML from the user's folders. The first
// byte picks the kind; the rest is the file. Whatever the bytes, reading
// ends in an error or a root that is applied to a photo and a text shape
// on a page (and the change undone again).
#include "core/companion_file.h"
#include "core/place_items.h"
#include "core/document.h"
#include "core/page.h"
#include "project/engine_setup.h"
#include "shapes/bitmap_shape.h"
#include "text/polygon_text.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <new>
#include <string_view>

#include "../app/core/companion_file.cpp"
#include "../app/core/place_items.cpp"

// fontconfig keeps its configuration, read once when the text shape looks up
// its face, until the process ends.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orlenza;
    static bool registered = [] {
        RegisterEngineClasses();
        return true;
    }();
    (void)registered;
    if (size < 1) return 0;
    const int kind = data[0] % 3;
    std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    const char* roots[] = {kStyleRoot, kTextEffectRoot, kObjectsRoot};
    pugi::xml_document x;
    TXmlNode root;
    try {
        root = ParseCompanionXml(bytes, roots[kind], x);
    } catch (const EdtpError&) {
        return 0;
    }
    TdtpDocument doc;
    doc.SetDefaultPageWidth(100);
    doc.SetDefaultPageHeight(80);
    doc.SetPageCount(1);
    TdtpPage* page = doc.Pages(0);
    auto photo = std::make_unique<TdtpCropBitmap>();
    TdtpShape* p = photo.get();
    page->ShapeAdd(std::move(photo));
    auto text = std::make_unique<TdtpPolygonText>();
    TdtpShape* t = text.get();
    page->ShapeAdd(std::move(text));
    doc.UndoClear();
    try {
        if (kind == 0) {
            ApplyEffectStyle(*p, root);
        } else if (kind == 1) {
            ApplyTextEffect(*t, root);
        } else {
            InsertObjectsShape(*page, root, {kNoPoint, kNoPoint});
        }
        doc.Undo();
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
    }
    return 0;
}
