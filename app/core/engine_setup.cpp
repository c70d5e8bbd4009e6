/*
 * Fills the process's shape-class registries once: std::call_once makes repeated or concurrent
 * calls run the registration a single time.
 */
#include "core/engine_setup.h"

#include "core/shape.h"
#include "images/bitmap_shape.h"

#include <mutex>

namespace orlenza {

void RegisterEngineClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterCoreShapeClasses();
        RegisterBitmapShapeClasses();
    });
}

} // namespace orlenza
