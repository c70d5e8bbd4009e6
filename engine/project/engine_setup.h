#pragma once
// The process-wide registries and threads the program sets up at start: every
// shape class a project can hold must be known before a project is opened, or
// its shapes would load as plain shapes and be lost on the next save.
namespace orlenza {

// Registers the shape classes of every engine module present (idempotent).
void RegisterEngineClasses();

// For the lifetime of a program: registers the classes, starts the raster
// worker pool and the low-priority resource thread, and stops both again.
class TEngineSession {
public:
    TEngineSession();
    ~TEngineSession();
    TEngineSession(const TEngineSession&) = delete;
    TEngineSession& operator=(const TEngineSession&) = delete;
};

} // namespace orlenza
