// Loads a document from arbitrary bytes, touches every page, checks its
// photos' resolution (their pictures' headers) and saves it again (every
// engine class registered: photos with their effect lists).
#include "base/streams.h"
#include "core/document.h"
#include "project/engine_setup.h"
#include "project/photo_check.h"

#include <cstddef>
#include <cstdint>
#include <exception>

// fontconfig keeps its configuration, read once when a text (a placeholder's
// hint among them) looks up its face, until the process ends.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orlenza;
    static bool registered = [] {
        RegisterEngineClasses(); // photos and their effects load as themselves
        return true;
    }();
    (void)registered;
    TdtpDocument doc;
    try {
        TMemoryStream in(reinterpret_cast<const char*>(data), size);
        doc.LoadFromStream(in);
    } catch (const std::exception&) {
        return 0;
    }
    try {
        for (int i = 0; i < doc.PageCount() && i < 64; ++i) doc.SetCurrentPageIndex(i);
        if (doc.PageCount() <= 64) (void)CheckDocumentPhotos(doc, TResolutionLimits{});
        TMemoryStream out;
        doc.SaveToStream(out);
    } catch (const std::exception&) {
    }
    return 0;
}
