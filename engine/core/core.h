#pragma once
// Module core: the page model. It owns the shape base and the shape tree
// (TdtpShape), pages (TdtpPage), the document (TdtpDocument) with its settings
// and events, undo and redo, the clipboard form, document loading and saving,
// rendering through shape caches, printing, and the process-wide class
// registries. Shape classes declare their persisted and undoable properties
// in a property table (base/property.h; TShapePropertyTable in core/shape.h).
// The document reaches the view that shows it only through IDocumentScreen
// (core/document_screen.h), which the editing module's view state implements.
// May include: base, raster, images.
#include "core/document.h"
#include "core/page.h"
#include "core/render.h"
#include "core/shape.h"
