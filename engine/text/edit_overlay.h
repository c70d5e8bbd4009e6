#pragma once
// The caret and the selection of a text being edited in place, painted by
// the view over the page (they are not part of the shape's cache, so the
// caret can blink without repainting the page).
//
// The view calls PaintTextEditOverlay from its overlay painting with a
// canvas that shows part of its client area: canvas pixel (x, y) is client
// pixel (x + origin.X, y + origin.Y), the pixels ShapeToScreen gives. It
// blinks the caret by calling again with caretVisible toggled every
// TextCaretBlinkMs (the selection is painted either way).
#include "base/types.h"
#include "raster/bitmap32.h"

#include <vector>

namespace orlenza {

class TdtpTextBaseShape;

constexpr int TextCaretBlinkMs = 400;
// The caret's pen (dark blue), combined with what lies below as
// not (pen xor below), so it shows on any background; 2 pixels wide.
constexpr TColor32 TextCaretPen = 0xFF000080u;
constexpr double TextCaretWidth = 2;
// The selection: a diagonal hatch in mid grey, one line every 8 pixels.
constexpr TColor32 TextSelectionHatch = 0xFF808080u;
constexpr int TextSelectionHatchStep = 8;

// One quadrilateral in client pixels (corners in order).
using TTextOverlayQuad = std::vector<TFloatPoint>;

struct TTextEditOverlayGeometry {
    // The caret: a line from Top to Bottom (one line spacing down from the
    // caret position). Valid is false without caret positions.
    bool CaretValid = false;
    TFloatPoint CaretTop, CaretBottom;
    // One quadrilateral per run of selected characters within one line.
    std::vector<TTextOverlayQuad> Selection;
};

// Where the caret and the selection of the shape lie in client pixels
// (mirrored and flipped with the shape's picture). Empty while the shape is
// not being edited.
TTextEditOverlayGeometry TextEditOverlayGeometry(TdtpTextBaseShape& shape);

// Paints the selection hatch and, when caretVisible, the caret into the
// canvas (see above for origin). Nothing while the shape is not edited.
void PaintTextEditOverlay(TdtpTextBaseShape& shape, TBitmap32& canvas, TPoint origin, bool caretVisible);

} // namespace orlenza
