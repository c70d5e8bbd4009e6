// Text files dropped onto the page: any bytes from the user's disk. Whatever
// they hold, decoding gives well-formed text in the memo's own line breaks
// (CR LF only, no other control characters, surrogates in pairs), and the
// memo made of it lays out on a page and is undone again.
#include "core/text_drop.h"
#include "core/document.h"
#include "core/page.h"
#include "project/engine_setup.h"
#include "text/utf16.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "../app/core/text_drop.cpp"

// fontconfig keeps its configuration, read once when the memo looks up its
// face, until the process ends.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orlenza;
    static bool registered = [] {
        RegisterEngineClasses();
        return true;
    }();
    (void)registered;
    const std::u16string text = DecodeDroppedText(std::string_view(reinterpret_cast<const char*>(data), size));
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c == u'\r' && (i + 1 >= text.size() || text[i + 1] != u'\n')) std::abort();
        if (c == u'\n' && (i == 0 || text[i - 1] != u'\r')) std::abort();
        if (c < 32 && c != u'\r' && c != u'\n') std::abort();
        if (Utf16IsHighSurrogate(c) && (i + 1 >= text.size() || !Utf16IsLowSurrogate(text[i + 1]))) std::abort();
        if (Utf16IsLowSurrogate(c) && (i == 0 || !Utf16IsHighSurrogate(text[i - 1]))) std::abort();
    }
    // Laying a memo out costs far more than decoding: only short texts.
    if (size > 2048) return 0;
    TdtpDocument doc;
    doc.SetDefaultPageWidth(100);
    doc.SetDefaultPageHeight(80);
    doc.SetPageCount(1);
    TdtpPage* page = doc.Pages(0);
    doc.UndoClear();
    if (PlaceTextMemo(doc, *page, text, {float(size % 90), float(size % 70)})) {
        if (page->ShapeCount() != 1) std::abort();
        doc.Undo();
        if (page->ShapeCount() != 0) std::abort();
    }
    return 0;
}
