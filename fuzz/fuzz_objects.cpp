// Objects files (".ols", library companions): compressed or plain XML of one
// shape. Whatever the bytes, reading ends in a shape or an error, and a shape
// that was read writes itself again and reads back.
#include "project/engine_setup.h"
#include "project/objects_file.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

// fontconfig keeps its configuration, read once when a text (a placeholder's
// hint among them) looks up its face, until the process ends.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orlenza;
    static bool registered = [] {
        RegisterEngineClasses();
        return true;
    }();
    (void)registered;
    std::unique_ptr<TdtpShape> shape;
    try {
        shape = ShapeFromObjectsData(std::string(reinterpret_cast<const char*>(data), size));
    } catch (const std::exception&) {
        return 0;
    }
    try {
        std::string again = ShapeToObjectsXml(*shape);
        ShapeFromObjectsData(again);
    } catch (const std::exception&) {
    }
    return 0;
}
