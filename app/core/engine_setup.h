#pragma once
// The process-wide registries the program fills at start: every shape class
// a project can hold must be known before a project is opened, or its shapes
// would load as plain shapes and be lost on the next save.
namespace orlenza {

// Registers the shape classes of every engine module present (idempotent).
void RegisterEngineClasses();

} // namespace orlenza
