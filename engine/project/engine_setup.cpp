#include "project/engine_setup.h"

#include "core/shape.h"
#include "images/resource.h"
#include "raster/workerpool.h"
#include "shapes/bitmap_shape.h"

#include <mutex>

namespace orlenza {

void RegisterEngineClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterCoreShapeClasses();
        RegisterBitmapShapeClasses();
    });
}

TEngineSession::TEngineSession() {
    RegisterEngineClasses();
    TWorkerPool::Startup();
    TdtpResourceThread::Start();
}

TEngineSession::~TEngineSession() {
    TdtpResourceThread::Stop();
    TWorkerPool::Shutdown();
}

} // namespace orlenza
