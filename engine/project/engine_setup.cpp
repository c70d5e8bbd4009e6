/*
 * Sets up the engine's process-wide state. A guarded function registers every module's shape
 * classes only once. A session object registers them, then starts the raster worker pool and the
 * resource thread, and stops both when it is destroyed.
 */
#include "project/engine_setup.h"

#include "core/shape.h"
#include "effects/effect_registry.h"
#include "images/resource.h"
#include "metafile/metafile_shape.h"
#include "raster/workerpool.h"
#include "shapes/bitmap_shape.h"
#include "shapes/freehand_shape.h"
#include "shapes/group_shape.h"
#include "shapes/line_shape.h"
#include "shapes/polygon_shape.h"
#include "text/text.h"

#include <mutex>

namespace orlenza {

void RegisterEngineClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterCoreShapeClasses();
        RegisterEffectClasses();
        RegisterGroupShapeClasses();
        RegisterPolygonShapeClasses();
        RegisterLineShapeClasses();
        RegisterFreehandShapeClasses();
        RegisterBitmapShapeClasses();
        RegisterTextClasses();
        RegisterMetafileShapeClasses();
    });
}

TEngineSession::TEngineSession() {
    RegisterEngineClasses();
    TWorkerPool::Startup();
    TdtpResourceThread::Start();
}

TEngineSession::~TEngineSession() {
    // Stopped in the reverse of the start order.
    TdtpResourceThread::Stop();
    TWorkerPool::Shutdown();
}

} // namespace orlenza
