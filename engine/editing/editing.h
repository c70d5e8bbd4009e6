#pragma once
// Module editing: the document as the user works on it. It owns the view
// state (TdtpViewState: zoom, scroll, window origin, viewer modes, the edited
// and dragged shapes, interaction settings), and will own the input state
// machine, selection handles and their hit testing, rulers, guides and
// snapping. It is the only engine module that talks to the window
// (IDocumentHost, editing/host.h); the document sees its view state through
// IDocumentScreen. Shapes keep what the model answers: their body hit tests
// (GetHitTestInfoAt, HitTestCache read the shape's cache) and their class's
// InsertCursor number; the handles (their geometry, painters and
// HitTestHandles) and whatever acts on mouse and keys belong here.
// May include: base, raster, images, core, effects, shapes, text.
#include "editing/host.h"
#include "editing/view_state.h"
#include "editing/handles.h"
#include "editing/viewer.h"
