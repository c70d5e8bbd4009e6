#pragma once
// Module editing: the document as the user works on it. It owns the view
// state (zoom, scroll, window origin), viewer modes and the input state
// machine, selection handles and their hit testing, rulers, guides and
// snapping, and the interaction settings. It is the only engine module that
// drives the host interface for input.
// May include: base, raster, images, core, effects, shapes, text.
